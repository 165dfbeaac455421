// A janela principal: construção na ordem certa, menu lateral, área de conteúdo com a imagem de
// fundo, a faixa que marca a troca de telas, sons opcionais e a checagem das notas da versão.
// As telas de painel e gráficos ficam em tela_inicio.cpp.
#include "ui/quillora_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "core/registro_falhas.h"
#include "core/texto.h"
#include "store/banco.h"
#include "ui/ajuda.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/janela.h"
#include "ui/teclado.h"

namespace quillora {

namespace {

using apoio::q;

std::string nome_assinatura(const RegistroPessoa& u) {
    for (const std::string& s : {u.display_name, u.username}) {
        if (!aparar(s).empty()) return s;
    }
    return {};
}

}  // namespace

QuilloraApp::QuilloraApp(RegistroPessoa user, AmbienteInterface& ambiente)
    : QWidget(nullptr),
      user_(std::move(user)),
      ambiente_(ambiente),
      fabrica_(this, &ambiente.caminhos, [this] { click(); }) {
    // 1. Criada escondida e transparente, com o ícone.
    setObjectName(QStringLiteral("quillora_app"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowOpacity(0.0);
    configurar_icone_janela(this, ambiente_.caminhos);

    // 2. A loja financeira da conta (sem ela não há janela) e a loja de usuários (opcional).
    db_ = std::make_shared<Banco>(caminho_utf8(user_.db_path));
    db_->definir_usuario_atual(nome_assinatura(user_));
    db_->definir_configuracao_mercado(ambiente_.config);
    db_->definir_log_falhas(ambiente_.caminhos.migration_log);
    if (!passo_opcional(ambiente_.caminhos.migration_log, "janela: abrir a loja de usuários",
                        [&] { auth_ = std::make_unique<AuthManager>(ambiente_.caminhos, ambiente_.hash); }))
        auth_.reset();
    fabrica_.definir_usuario({user_.display_name, user_.username, user_.profile_photo},
                             [this](QWidget* ancora) { mostrar_menu_usuario(ancora); });

    // 3. Título, tamanho e fundo.
    setWindowTitle(QStringLiteral("Quillora - %1").arg(QString::fromStdString(user_.display_name)));
    resize(1280, 760);
    // O mínimo de 1100 x 680 não passa do que a tela oferece: num notebook de 1366 x 768 a 125 %
    // sobram cerca de 1093 x 580 pontos, e a janela tem de caber neles.
    QSize minimo(1100, 680);
    if (const QScreen* tela = QGuiApplication::primaryScreen())
        minimo = minimo.boundedTo(tela->availableGeometry().size());
    setMinimumSize(minimo);
    pintar(this, COR_FUNDO);
    QTimer::singleShot(80, this, [this] { setWindowState(windowState() | Qt::WindowMaximized); });

    // 4. Teclas da janela; Ctrl+A e Ctrl+C valem no programa inteiro.
    FiltroTeclado::Acoes acoes;
    acoes.escape = [this] { desenhar_tela([this] { mostrar_inicio(); }); };
    acoes.ctrl_global = true;
    new FiltroTeclado(this, acoes);

    // 5. Gráficos animados na abertura; recursos, estilo, layout e o painel inicial.
    animar_graficos_ = true;
    carregar_assets();
    estilo();
    montar_layout();
    mostrar_inicio();

    // 6. Entrada suave, notas da versão, fim da animação dos gráficos e o tutorial.
    QTimer::singleShot(180, this, [this] { fade_in_janela(this, true); });
    QTimer::singleShot(800, this, [this] { mostrar_status_atualizacao_se_necessario(); });
    QTimer::singleShot(1100, this, [this] { animar_graficos_ = false; });
    QTimer::singleShot(1650, this, [this] { mostrar_tutorial_inicial(); });
}

QuilloraApp::~QuilloraApp() {
    // Os filhos saem antes dos membros: os tratadores de mouse e de clique dos widgets usam o
    // menu, a fábrica e a loja, que precisam continuar vivos enquanto algum widget existir.
    for (QObject* filho : findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly)) delete filho;
}

void QuilloraApp::estilo() {
    aplicar_tema(*qApp);
}

void QuilloraApp::carregar_assets() {
    // Sons: o programa não traz um tocador; sem ele, nenhum som é carregado e tudo fica mudo.
    sons_.clear();
    // Imagens: cada uma só se o arquivo existir; qualquer falha deixa as duas de fora.
    try {
        const QString logo = QString::fromStdString(texto_utf8(ambiente_.caminhos.logo_path));
        const QString fundo = QString::fromStdString(texto_utf8(ambiente_.caminhos.background_path));
        if (QFile::exists(logo)) {
            QPixmap p(logo);
            if (!p.isNull()) logo_ = p.scaled(92, 92, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        if (QFile::exists(fundo)) {
            QImage img(fundo);
            if (!img.isNull()) fundo_ = QPixmap::fromImage(img.convertToFormat(QImage::Format_RGB32));
        }
    } catch (...) {
        logo_ = QPixmap();
        fundo_ = QPixmap();
    }
}

void QuilloraApp::montar_layout() {
    auto* raiz = new QHBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    // Menu lateral de largura fixa.
    menu_ = new QFrame(this);
    menu_->setObjectName(QStringLiteral("menu_lateral"));
    menu_->setFixedWidth(230);
    pintar(menu_, COR_MENU);
    menu_layout_ = new QVBoxLayout(menu_);
    menu_layout_->setContentsMargins(0, 18, 0, 14);
    menu_layout_->setSpacing(2);
    if (!logo_.isNull()) {
        auto* logo = new QLabel(menu_);
        logo->setObjectName(QStringLiteral("menu_logo"));
        logo->setPixmap(logo_);
        logo->setAlignment(Qt::AlignCenter);
        pintar(logo, COR_MENU);
        menu_layout_->addWidget(logo);
    }
    auto* nome = new QLabel(QStringLiteral("Quillora"), menu_);
    nome->setFont(fonte(22, true));
    nome->setAlignment(Qt::AlignCenter);
    pintar(nome, COR_MENU, COR_DOURADO_CLARO);
    menu_layout_->addWidget(nome);
    menu_layout_->addSpacing(14);

    botao_menu(QStringLiteral("Início"), [this] { mostrar_inicio(); });
    botao_menu(QStringLiteral("Saldos"), [this] { mostrar_saldos(); });
    botao_menu(QStringLiteral("Despesas"), [this] { mostrar_despesas(); });
    botao_menu(QStringLiteral("Cartões"), [this] { mostrar_cartoes(); });
    botao_menu(QStringLiteral("Movimentações"), [this] { mostrar_movimentacoes(); });
    botao_menu(QStringLiteral("Importar fatura"), [this] { mostrar_importar_fatura(); });
    botao_menu(QStringLiteral("Gráficos"), [this] { mostrar_graficos(); });
    botao_menu(QStringLiteral("Relatórios BETA"), [this] { mostrar_relatorios(); });
    botao_menu(QStringLiteral("Investimentos BETA"), [this] { mostrar_investimentos(); });
    botao_menu(QStringLiteral("Ajuda"), [this] { ajuda_uso(); });
    menu_layout_->addStretch(1);

    // Rodapé: arquivo aberto, site e versão.
    auto* arquivo = new QLabel(
        QStringLiteral("Arquivo:\n%1").arg(QString::fromStdString(texto_utf8(caminho_utf8(user_.db_path).filename()))),
        menu_);
    arquivo->setObjectName(QStringLiteral("menu_arquivo"));
    arquivo->setFont(fonte(8));
    arquivo->setWordWrap(true);
    arquivo->setFixedWidth(190);
    pintar(arquivo, COR_MENU, COR_RODAPE);
    menu_layout_->addWidget(arquivo, 0, Qt::AlignHCenter);
    auto* site = new QLabel(QStringLiteral("Conheça meu trabalho"), menu_);
    site->setObjectName(QStringLiteral("menu_site"));
    site->setFont(fonte(8, false, true));
    site->setCursor(Qt::PointingHandCursor);
    pintar(site, COR_MENU, COR_AZUL);
    observar_mouse(site, {}, {}, [this] { ambiente_.servicos->abrir_endereco(ambiente_.config.site_ajuda); });
    menu_layout_->addWidget(site, 0, Qt::AlignHCenter);
    auto* versao = new QPushButton(QStringLiteral("v%1").arg(q(APP_VERSION)), menu_);
    versao->setObjectName(QStringLiteral("menu_versao"));
    versao->setFlat(true);
    versao->setAutoDefault(false);
    versao->setCursor(Qt::PointingHandCursor);
    versao->setFont(fonte(7, true));
    pintar_botao(versao, {COR_CARD_2, COR_DOURADO_CLARO, COR_DOURADO, COR_TEXTO_ATIVO}, "3px 8px");
    connect(versao, &QPushButton::clicked, this, [this] { mostrar_notas_atualizacao(false); });
    menu_layout_->addWidget(versao, 0, Qt::AlignHCenter);
    raiz->addWidget(menu_);

    // Área de conteúdo.
    conteudo_ = new QWidget(this);
    conteudo_->setObjectName(QStringLiteral("conteudo"));
    pintar(conteudo_, COR_FUNDO);
    auto* caixa = new QVBoxLayout(conteudo_);
    caixa->setContentsMargins(0, 0, 0, 12);
    caixa->setSpacing(10);
    conteudo_->installEventFilter(this);
    raiz->addWidget(conteudo_, 1);
}

void QuilloraApp::pintar_entrada(EntradaMenu& e, bool mouse_em_cima) {
    std::string_view fundo = COR_MENU, texto = COR_TEXTO;
    if (e.ativo) {
        fundo = COR_ATIVO;
        texto = COR_DOURADO_CLARO;
    } else if (mouse_em_cima) {
        fundo = COR_HOVER;
        texto = COR_DOURADO_CLARO;
    }
    pintar_botao(e.botao, {fundo, texto, COR_CARD_2, COR_DOURADO_CLARO}, "10px 20px", "text-align: left;");
}

void QuilloraApp::botao_menu(const QString& texto, std::function<void()> cmd) {
    auto* b = new QPushButton(texto, menu_);
    b->setObjectName(QStringLiteral("menu_%1").arg(texto));
    b->setFlat(true);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(fonte(11));
    menu_botoes_.push_back({texto, b, false});
    pintar_entrada(menu_botoes_.back(), false);
    auto achar = [this, b]() -> EntradaMenu* {
        for (auto& e : menu_botoes_) {
            if (e.botao == b) return &e;
        }
        return nullptr;
    };
    observar_mouse(
        b,
        [this, achar] {
            if (auto* e = achar(); e && !e->ativo) pintar_entrada(*e, true);
        },
        [this, achar] {
            if (auto* e = achar(); e && !e->ativo) pintar_entrada(*e, false);
        });
    connect(b, &QPushButton::clicked, this, [this, texto, cmd = std::move(cmd)] {
        click();
        animar_graficos_ = true;
        set_menu(texto);
        desenhar_tela(cmd);
        animar_fade_conteudo();
        QTimer::singleShot(1100, this, [this] { animar_graficos_ = false; });
    });
    menu_layout_->addWidget(b);
}

void QuilloraApp::desenhar_tela(const std::function<void()>& tela) {
    // Uma leitura da loja que falha ao desenhar vira um aviso; a janela continua de pé.
    tentar_na_tela(*this, this, tela, "abrir a tela");
}

void QuilloraApp::acionar_menu(const QString& texto) {
    for (auto& e : menu_botoes_) {
        if (e.texto == texto) {
            e.botao->click();
            return;
        }
    }
}

void QuilloraApp::set_menu(const QString& texto) {
    menu_ativo_ = texto;
    for (auto& e : menu_botoes_) {
        e.ativo = !texto.isEmpty() && (e.texto == texto || e.texto.endsWith(texto) || e.texto.contains(texto));
        e.botao->setProperty("q_ativo", e.ativo);
        pintar_entrada(e, false);
    }
}

void QuilloraApp::limpar() {
    periodos_.clear();
    if (auto* caixa = conteudo_->layout()) {
        while (QLayoutItem* item = caixa->takeAt(0)) delete item;
    }
    // Os widgets saem da árvore já (ninguém mais os acha) e são destruídos depois: quem pediu a
    // troca de tela pode ser um botão desta mesma tela, ainda no meio do seu clique.
    for (QWidget* w : conteudo_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == fundo_label_) continue;
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    }
    if (!fundo_.isNull() && !fundo_label_) {
        fundo_label_ = new QLabel(conteudo_);
        fundo_label_->setObjectName(QStringLiteral("fundo_conteudo"));
        fundo_label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        fundo_label_->show();
        atualizar_bg();
    }
    if (fundo_label_) fundo_label_->lower();
}

void QuilloraApp::atualizar_bg() {
    if (fundo_.isNull() || !fundo_label_) return;
    try {
        const QSize alvo(std::max(conteudo_->width(), 1000), std::max(conteudo_->height(), 700));
        fundo_label_->setPixmap(fundo_.scaled(alvo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        fundo_label_->setGeometry(0, 0, alvo.width(), alvo.height());
        fundo_label_->lower();
    } catch (...) {
    }
}

bool QuilloraApp::eventFilter(QObject* alvo, QEvent* evento) {
    if (alvo == conteudo_ && evento->type() == QEvent::Resize) atualizar_bg();
    return QWidget::eventFilter(alvo, evento);
}

void QuilloraApp::animar_fade_conteudo() {
    const int token = ++fade_conteudo_token_;
    QPointer<QWidget> faixa;
    try {
        auto* f = new QFrame(conteudo_);
        faixa = f;
        f->setObjectName(QStringLiteral("faixa_transicao"));
        f->setAttribute(Qt::WA_TransparentForMouseEvents);
        pintar(f, COR_FUNDO);
        auto* azul = new QFrame(f);
        azul->setObjectName(QStringLiteral("barra_azul"));
        pintar(azul, COR_AZUL);
        auto* ouro = new QFrame(f);
        ouro->setObjectName(QStringLiteral("barra_dourada"));
        pintar(ouro, COR_DOURADO_CLARO);
        f->setGeometry(0, 0, std::max(1, conteudo_->width()), 6);
        f->show();
        f->raise();
        passo_fade(token, 0, faixa);
    } catch (...) {
        delete faixa.data();
    }
}

void QuilloraApp::passo_fade(int token, int i, QPointer<QWidget> faixa) {
    if (!faixa) return;
    try {
        if (token != fade_conteudo_token_) {
            delete faixa.data();
            return;
        }
        const int w = std::max(1, conteudo_->width());
        faixa->setGeometry(0, 0, w, 6);
        const int x = -260 + (w + 390) * i / 28;
        if (auto* azul = faixa->findChild<QFrame*>(QStringLiteral("barra_azul"))) azul->setGeometry(x, 0, 150, 6);
        if (auto* ouro = faixa->findChild<QFrame*>(QStringLiteral("barra_dourada")))
            ouro->setGeometry(x + 160, 0, 85, 6);
        faixa->raise();
        if (i >= 28) {
            delete faixa.data();
            return;
        }
        QTimer::singleShot(12, this, [this, token, i, faixa] { passo_fade(token, i + 1, faixa); });
    } catch (...) {
        delete faixa.data();
    }
}

void QuilloraApp::tocar(const std::string& nome) {
    // Som é opcional: nunca falha e nunca espera.
    if (tocador_)
        passo_opcional(ambiente_.caminhos.migration_log, "janela: tocar o som " + nome, [&] { tocador_(nome); });
}

std::vector<std::string> QuilloraApp::nomes_pessoas_da_conta() {
    std::vector<std::string> nomes;
    if (!auth_ || user_.conta_id == 0) return nomes;
    const bool ok = passo_opcional_da_tela(*this, "nomes das pessoas da conta", [&] {
        for (const auto& a : auth_->listar_acessos(user_.conta_id)) {
            if (!aparar(a.nome_identificacao).empty()) nomes.push_back(a.nome_identificacao);
        }
    });
    if (!ok) return {};
    return nomes;
}

void QuilloraApp::mostrar_status_atualizacao_se_necessario() {
    std::string anterior;
    bool igual = false;
    const bool ok = passo_opcional_da_tela(*this, "versão instalada", [&] {
        anterior = db_->get_config("app_version_instalada", "");
        igual = anterior == APP_VERSION;
        if (!igual) db_->set_config("app_version_instalada", APP_VERSION);
    });
    if (!ok || igual) return;
    // Loja nova (ou de antes desta configuração existir): nada a anunciar.
    if (anterior.empty()) return;
    mostrar_notas_atualizacao(true, anterior);
}

QDialog* QuilloraApp::mostrar_notas_atualizacao(bool automatico, const std::string& versao_anterior) {
    return abrir_notas_atualizacao(this, dialogos(), automatico, versao_anterior, &ambiente_.caminhos);
}

QDialog* QuilloraApp::ajuda_uso() {
    AcoesAjuda acoes;
    acoes.zerar_tutorial = [this] { db_->set_config("tutorial_1_0_final_visto", "0"); };
    acoes.mostrar_tutorial = [this] { mostrar_tutorial_inicial(); };
    acoes.banco = db_->caminho();
    return abrir_janela_ajuda(this, dialogos(), *ambiente_.servicos, ambiente_.config.site_ajuda, acoes,
                              &ambiente_.caminhos);
}

void QuilloraApp::sair_para_login() {
    saindo_para_outra_janela_ = true;
    // O fluxo destrói esta janela ao ouvir o pedido: ele sai do laço de eventos, nunca do meio do
    // clique de um botão dela.
    QTimer::singleShot(0, this, [this] { emit pediu_login(); });
}

void QuilloraApp::atualizar_usuario_local(const RegistroPessoa& novo_user) {
    const std::string db_path = user_.db_path;
    user_ = novo_user;
    if (user_.db_path.empty()) user_.db_path = db_path;
    if (user_.display_name.empty()) user_.display_name = user_.nome_identificacao;
    db_->definir_usuario_atual(nome_assinatura(user_));
    fabrica_.definir_usuario({user_.display_name, user_.username, user_.profile_photo},
                             [this](QWidget* ancora) { mostrar_menu_usuario(ancora); });
    const std::string nome = aparar(user_.display_name).empty() ? user_.username : user_.display_name;
    setWindowTitle(QStringLiteral("Quillora - %1").arg(q(nome)));
}

void QuilloraApp::sair_do_app() {
    saindo_para_outra_janela_ = true;
    emit pediu_saida();
}

void QuilloraApp::closeEvent(QCloseEvent* evento) {
    if (!saindo_para_outra_janela_) {
        saindo_para_outra_janela_ = true;
        emit pediu_saida();
    }
    evento->accept();
}

}  // namespace quillora
