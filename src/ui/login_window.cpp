/*
 * Shows the login screen and opens the dialogs reached from it: new account, password recovery,
 * help and the administration panel. The button handlers read the fields, call the AuthManager
 * held in auth_ and turn exceptions into messages through ambiente_.dialogos, leaving the window
 * or dialog open so the person can try again. A successful login passes the person to the
 * ao_entrar_ callback. The dialogs are shown modal without blocking, so their work goes on in
 * lambdas tied to the dialog, and creating an account or resetting a password ends by putting the
 * account name back in the login field.
 */
#include "ui/login_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "core/avisos_partida.h"
#include "core/caminhos.h"
#include "store/trava_conta.h"
#include "ui/ajuda.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/fabrica.h"
#include "ui/janela.h"
#include "ui/modelo_linhas.h"
#include "ui/teclado.h"
#include "ui/tema.h"
#include "users/senhas.h"

namespace quillora {

// Milliseconds a revealed password stays readable. It is static, so one value serves every
// password field, and it is read at each click: with 5000, clicks at 0 s and 3 s schedule masking
// at 5 s and 8 s.
int LoginWindow::atraso_ocultar_ms = 5000;

namespace {

using apoio::q;
using apoio::s;
std::string aspas(const std::string& t) {
    return "\"" + t + "\"";
}

QPushButton* botao_login(QWidget* parent, const QString& texto, const CoresBotao& cores, int pontos = 10,
                         const char* nome = nullptr) {
    auto* b = new QPushButton(texto, parent);
    b->setFlat(true);
    // Inside a QDialog, Qt makes push buttons auto-default, and Enter would then press one of
    // them. Both settings are turned off so that Enter is left to the keyboard filter.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(fonte(pontos, true));
    pintar_botao(b, cores, "9px 14px");
    if (nome) b->setObjectName(QString::fromUtf8(nome));
    return b;
}

// Prepares a modal dialog but neither shows it nor gives it a layout; the caller does both.
// Closing the dialog deletes it, so a pointer kept by a caller must not be used after that.
QDialog* novo_dialogo(QWidget* dono, const QString& titulo, QSize tamanho, QSize minimo, const Caminhos& caminhos,
                      const char* nome) {
    auto* d = new QDialog(dono);
    d->setObjectName(QString::fromUtf8(nome));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setModal(true);
    d->setWindowTitle(titulo);
    d->resize(tamanho);
    // A default QSize is invalid, so callers that pass {} get a dialog without a minimum of its
    // own.
    if (minimo.isValid()) d->setMinimumSize(minimo);
    pintar(d, COR_CARD);
    configurar_icone_janela(d, caminhos);
    // Esc fecha (comportamento do QDialog); espaço aperta o botão com foco; Enter não dispara nada.
    FiltroTeclado::Acoes acoes;
    acoes.enter = [](QWidget*, int) { return false; };
    acoes.espaco = [](QWidget* foco) { return confirmar_espaco(foco); };
    new FiltroTeclado(d, acoes);
    return d;
}

QLabel* cabecalho(QWidget* parent, const QString& texto, int pontos = 22) {
    auto* l = new QLabel(texto, parent);
    l->setFont(fonte(pontos, true));
    pintar(l, COR_CARD, COR_DOURADO_CLARO);
    return l;
}

QLabel* texto_fraco(QWidget* parent, const QString& texto, int pontos = 9) {
    auto* l = new QLabel(texto, parent);
    l->setFont(fonte(pontos));
    l->setWordWrap(true);
    // O rótulo leva o fundo de quem o contém: dentro do bloco de cada pessoa (mais claro que o
    // cartão) um fundo fixo de cartão desenhava uma faixa escura atrás de cada rótulo.
    const std::string fundo = parent ? parent->property("q_fundo").toString().toStdString() : std::string();
    pintar(l, fundo.empty() ? std::string(COR_CARD) : fundo, COR_TEXTO_FRACO);
    return l;
}

// Returns the widget's vertical layout, creating it when there is none. The widget must not carry
// another kind of layout, because Qt does not replace a layout that is already installed.
QVBoxLayout* coluna_de(QWidget* w) {
    auto* l = qobject_cast<QVBoxLayout*>(w->layout());
    if (!l) l = new QVBoxLayout(w);
    return l;
}

QTableView* tabela(QWidget* parent, std::vector<Coluna> colunas, const char* nome) {
    QTableView* t = nova_tabela(parent, std::move(colunas));
    t->setObjectName(QString::fromUtf8(nome));
    return t;
}

// Gives -1 when nothing is selected, which the callers test before they use the row; with several
// rows selected, the first of the list is taken.
int primeira_linha_selecionada(QTableView* t) {
    const std::vector<int> linhas = linhas_selecionadas(t);
    return linhas.empty() ? -1 : linhas.front();
}

// The stored text of a cell of the row (a name as it is kept, never the placeholder shown for an
// empty one).
std::string guardado(QTableView* t, int linha, int coluna) {
    return modelo_de(t)->valor(linha, coluna).toString().toStdString();
}

}  // namespace

// The order of the steps matters. The pictures are loaded before montar, which adds the logo only
// if its pixmap is filled, and auth_ exists before any button can be pressed. The window stays
// transparent until one of the two timers at the end brings it in.
LoginWindow::LoginWindow(AmbienteInterface& ambiente, bool usar_fade) : QWidget(nullptr), ambiente_(ambiente) {
    // 1. Escondida e transparente, com ícone, título e tamanho.
    setObjectName(QStringLiteral("janela_login"));
    setWindowOpacity(0.0);
    configurar_icone_janela(this, ambiente_.caminhos);
    setWindowTitle(q(APP_TITLE));
    resize(900, 620);
    pintar(this, COR_FUNDO);
    aplicar_tema(*qApp);
    // The maximised flag is added to the current state with an OR, so other state flags are kept.
    QTimer::singleShot(80, this, [this] { setWindowState(windowState() | Qt::WindowMaximized); });

    // 2. Teclas: Enter entra, espaço aperta o botão com foco; Ctrl+A e Ctrl+C no programa inteiro.
    FiltroTeclado::Acoes acoes;
    acoes.enter = [this](QWidget*, int) {
        login();
        return true;
    };
    acoes.espaco = [](QWidget* foco) { return confirmar_espaco(foco); };
    acoes.ctrl_global = true;
    acoes.ctrl_a_torna_editavel = true;
    new FiltroTeclado(this, acoes);

    // 3. Loja de usuários.
    auth_ = std::make_unique<AuthManager>(ambiente_.caminhos, ambiente_.hash);

    // 4. Logo e fundo, se existirem.
    try {
        const QString logo = q(texto_utf8(ambiente_.caminhos.logo_path));
        const QString fundo = q(texto_utf8(ambiente_.caminhos.background_path));
        if (QFile::exists(logo))
            logo_pix_ = QPixmap(logo).scaled(92, 92, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (QFile::exists(fundo)) fundo_ = QPixmap(fundo);
    } catch (...) {
        // Null pixmaps are a valid state: montar then leaves the logo out and atualizar_bg returns
        // at once. A failure with either picture clears both.
        logo_pix_ = QPixmap();
        fundo_ = QPixmap();
    }

    // 5 e 6. Interface, com o fundo acompanhando o tamanho da janela.
    montar();
    // The window filters its own events, so eventFilter sees its Resize events and redraws the
    // background.
    installEventFilter(this);

    // 7. Avisos deixados pela partida (dados encontrados em outra pasta, importação desfeita):
    //    mostrados uma vez, depois que a janela aparece.
    QTimer::singleShot(usar_fade ? 400 : 50, this, [this] {
        for (const AvisoPartida& aviso : retirar_avisos_partida(ambiente_.caminhos))
            ambiente_.dialogos->informacao(this, aviso.titulo, aviso.texto);
    });

    // 8. Entrada suave, ou direto quando volta da janela principal.
    if (usar_fade) {
        QTimer::singleShot(180, this, [this] { fade_in_janela(this, true); });
    } else {
        // This path skips fade_in_janela, so it has to undo the zero opacity set at the start by
        // itself; without that the window would be shown but invisible. It also raises the window
        // and puts the keyboard in the name field.
        QTimer::singleShot(1, this, [this] {
            setWindowOpacity(1.0);
            showMaximized();
            raise();
            activateWindow();
            if (nome_) nome_->setFocus();
        });
    }
}

// Deletes the direct children here, while auth_ is still alive. Left to QWidget's destructor, they
// would go only after this class's members were destroyed, and the handlers of an open dialog
// refer to those members. Each child takes its own descendants with it, so the direct ones are
// enough.
LoginWindow::~LoginWindow() {
    // Os diálogos abertos usam a loja de usuários: saem antes dela.
    for (QObject* filho : findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly)) delete filho;
}

// Accepts the close without asking anything and then emits fechada, leaving what follows to
// whoever is connected to the signal.
void LoginWindow::closeEvent(QCloseEvent* evento) {
    evento->accept();
    emit fechada();
}

// Only reacts to the window's own Resize and does not consume it: the event goes on to the base
// class like any other.
bool LoginWindow::eventFilter(QObject* alvo, QEvent* evento) {
    if (alvo == this && evento->type() == QEvent::Resize) atualizar_bg();
    return QWidget::eventFilter(alvo, evento);
}

// Creates the background label on the first call that has a picture and reuses it afterwards. The
// label ignores the mouse, so clicks are not caught by the picture.
void LoginWindow::atualizar_bg() {
    if (fundo_.isNull()) return;
    try {
        if (!fundo_label_) {
            fundo_label_ = new QLabel(this);
            fundo_label_->setObjectName(QStringLiteral("fundo_login"));
            fundo_label_->setAttribute(Qt::WA_TransparentForMouseEvents);
            fundo_label_->show();
        }
        // The picture never gets smaller than 900 by 620: a window 800 wide and 700 high gets one
        // of 900 by 700, with the excess cut off at the window's edge.
        const QSize alvo(std::max(width(), 900), std::max(height(), 620));
        // Scales from the untouched original each time; scaling the previous result would lose
        // quality with every resize. The proportions are given up so that the whole area is
        // covered.
        fundo_label_->setPixmap(fundo_.scaled(alvo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        fundo_label_->setGeometry(0, 0, alvo.width(), alvo.height());
        // The label is created after the login card and would otherwise be stacked above it.
        fundo_label_->lower();
    } catch (...) {
    }
}

// Appends a caption and a text field to the parent's vertical layout and returns the field, which
// the caller names. The parent should have its layout set up beforehand if it wants its own
// margins. botao_mostrar has an effect only on masked fields.
QLineEdit* LoginWindow::input(QWidget* parent, const QString& label, bool mascarado, bool botao_mostrar) {
    QVBoxLayout* col = coluna_de(parent);
    col->addWidget(texto_fraco(parent, label, 9));
    auto* linha = new QHBoxLayout();
    auto* e = new QLineEdit(parent);
    e->setFont(fonte(12));
    pintar(e, COR_CARD_2, COR_TEXTO);
    linha->addWidget(e, 1);
    if (mascarado) {
        e->setEchoMode(QLineEdit::Password);
        if (botao_mostrar) {
            auto* mostrar = botao_login(parent, QStringLiteral("Mostrar"),
                                        {COR_CARD_2, COR_DOURADO_CLARO, COR_HOVER, COR_DOURADO_CLARO}, 9);
            mostrar->setObjectName(QStringLiteral("mostrar_senha"));
            // The lambdas hold guarded pointers because the dialog can be closed while the masking
            // timer is still running. The field is the timer's context, so its destruction cancels
            // the timer; the button is a separate object and is checked on its own.
            QPointer<QLineEdit> pe(e);
            QPointer<QPushButton> pm(mostrar);
            connect(mostrar, &QPushButton::clicked, e, [pe, pm] {
                if (!pe || !pm) return;
                pe->setEchoMode(QLineEdit::Normal);
                pm->setText(QStringLiteral("Ocultar"));
                // Cada toque mascara de novo depois do seu próprio prazo, mesmo que tenha havido outro.
                QTimer::singleShot(atraso_ocultar_ms, pe, [pe, pm] {
                    if (pe) pe->setEchoMode(QLineEdit::Password);
                    if (pm) pm->setText(QStringLiteral("Mostrar"));
                });
            });
            linha->addWidget(mostrar);
        }
    }
    col->addLayout(linha);
    return e;
}

// Builds the card with the fields and buttons. It runs once, from the constructor, after the logo
// was loaded, and it fills in nome_ and senha_, which the login and the dialogs use later.
void LoginWindow::montar() {
    auto* grade = new QGridLayout(this);
    // Only the outer rows and columns stretch, so they share the spare room equally and the
    // fixed-size card in the middle cell stays centred.
    grade->setRowStretch(0, 1);
    grade->setRowStretch(2, 1);
    grade->setColumnStretch(0, 1);
    grade->setColumnStretch(2, 1);
    auto* cartao = new QFrame(this);
    cartao->setObjectName(QStringLiteral("cartao_login"));
    cartao->setFixedSize(520, 585);
    pintar(cartao, COR_CARD, {}, COR_BORDA);
    grade->addWidget(cartao, 1, 1);
    auto* v = new QVBoxLayout(cartao);
    v->setContentsMargins(34, 12, 34, 22);
    v->setSpacing(6);

    auto* topo = new QHBoxLayout();
    topo->addStretch(1);
    auto* ajuda = botao_login(cartao, QStringLiteral("?"),
                              {COR_CARD_2, COR_DOURADO_CLARO, COR_HOVER, COR_DOURADO_CLARO}, 12, "login_interrogacao");
    connect(ajuda, &QPushButton::clicked, this, [this] { ajuda_uso(); });
    topo->addWidget(ajuda);
    v->addLayout(topo);
    if (!logo_pix_.isNull()) {
        auto* logo = new QLabel(cartao);
        logo->setPixmap(logo_pix_);
        logo->setAlignment(Qt::AlignCenter);
        pintar(logo, COR_CARD);
        v->addWidget(logo);
    }
    auto* nome = new QLabel(QStringLiteral("Quillora"), cartao);
    nome->setFont(fonte(27, true));
    nome->setAlignment(Qt::AlignCenter);
    pintar(nome, COR_CARD, COR_DOURADO_CLARO);
    v->addWidget(nome);
    auto* sub = texto_fraco(cartao, QStringLiteral("Acesse sua conta financeira local"), 10);
    sub->setAlignment(Qt::AlignCenter);
    v->addWidget(sub);
    v->addSpacing(10);
    nome_ = input(cartao, QStringLiteral("Nome da conta"));
    nome_->setObjectName(QStringLiteral("login_nome"));
    senha_ = input(cartao, QStringLiteral("Senha"), true);
    senha_->setObjectName(QStringLiteral("login_senha"));
    v->addSpacing(10);

    auto* l1 = new QHBoxLayout();
    auto* entrar = botao_login(cartao, QStringLiteral("Login"), {COR_DOURADO, COR_PRETO, COR_DOURADO_CLARO, COR_PRETO},
                               11, "login_entrar");
    auto* criar = botao_login(cartao, QStringLiteral("Criar conta"),
                              {COR_VERDE, COR_PRETO, COR_VERDE_PRESSIONADO, COR_PRETO}, 11, "login_criar");
    l1->addWidget(entrar, 1);
    l1->addWidget(criar, 1);
    v->addLayout(l1);
    auto* l2 = new QHBoxLayout();
    auto* recuperar = botao_login(cartao, QStringLiteral("Recuperar senha"),
                                  {COR_CARD_2, COR_TEXTO, COR_AZUL, COR_PRETO}, 10, "login_recuperar");
    auto* usuarios = botao_login(cartao, QStringLiteral("Ver usuários"),
                                 {COR_CARD_2, COR_TEXTO, COR_DOURADO_CLARO, COR_PRETO}, 10, "login_usuarios");
    l2->addWidget(recuperar, 1);
    l2->addWidget(usuarios, 1);
    v->addLayout(l2);
    auto* suporte = botao_login(cartao, QStringLiteral("Ajuda e suporte"),
                                {"#0f1b2d", COR_TEXTO_FRACO, COR_HOVER, COR_TEXTO}, 9, "login_suporte");
    v->addWidget(suporte);
    v->addStretch(1);

    connect(entrar, &QPushButton::clicked, this, [this] { login(); });
    connect(criar, &QPushButton::clicked, this, [this] { criar_conta(); });
    connect(recuperar, &QPushButton::clicked, this, [this] { recuperar_senha(); });
    connect(usuarios, &QPushButton::clicked, this, [this] { admin_usuarios(); });
    connect(suporte, &QPushButton::clicked, this, [this] { ajuda_uso(); });
}

QDialog* LoginWindow::ajuda_uso() {
    return abrir_janela_ajuda(this, *ambiente_.dialogos, *ambiente_.servicos, ambiente_.config.site_ajuda, {},
                              &ambiente_.caminhos);
}

// Works in two stages with separate handlers, so the message tells a refused login from an account
// that was accepted but could not be opened. The second stage runs only with the person returned
// by the first.
void LoginWindow::login() {
    RegistroPessoa pessoa;
    try {
        pessoa = auth_->login_por_senha(s(nome_->text()), s(senha_->text()));
    } catch (...) {
        ambiente_.dialogos->erro(this, "Erro no login",
                                 texto_da_falha(ambiente_.caminhos.migration_log, "entrar", std::current_exception()));
        return;
    }
    try {
        // The callback is optional; with none set, a correct login has no further effect here.
        if (ao_entrar_) ao_entrar_(pessoa);
    } catch (...) {
        // A janela principal não abriu: o erro fica no arquivo e a pessoa continua aqui, lendo o
        // motivo (a conta aberta em outra janela, por exemplo).
        if (ambiente_.registrar_falha) {
            // A failure while recording the error is swallowed so that the person still gets the
            // message below. Once this inner handler ends, std::current_exception() refers again
            // to the error from ao_entrar_, which is the one shown.
            try {
                ambiente_.registrar_falha(std::current_exception());
            } catch (...) {
            }
        }
        ambiente_.dialogos->erro(
            this, "Erro no login",
            texto_da_falha(ambiente_.caminhos.migration_log, "abrir a conta", std::current_exception()));
    }
}

// ---- Criar conta ----

QDialog* LoginWindow::criar_conta() {
    QDialog* d = novo_dialogo(this, QStringLiteral("Criar conta"), {560, 700}, {520, 480}, ambiente_.caminhos,
                              "dialogo_criar_conta");
    auto* v = new QVBoxLayout(d);
    v->setContentsMargins(24, 18, 24, 18);
    v->addWidget(cabecalho(d, QStringLiteral("Criar conta")));
    QLineEdit* nome = input(d, QStringLiteral("Nome da conta (compartilhado pela família)"));
    nome->setObjectName(QStringLiteral("conta_nome"));
    v->addWidget(texto_fraco(d, QStringLiteral("Quantas pessoas vão usar (1 a 10)")));
    v->addWidget(texto_fraco(
        d,
        QStringLiteral(
            "Todo mundo entra com o mesmo nome de conta -- é a SENHA que identifica quem é quem. Preencha uma "
            "senha diferente para cada pessoa abaixo. Dá pra adicionar mais gente depois, na tela de "
            "perfil, até esse limite."),
        8));
    auto* qtd = new QComboBox(d);
    qtd->setObjectName(QStringLiteral("conta_qtd"));
    for (int i = 1; i <= 10; ++i) qtd->addItem(QString::number(i));
    v->addWidget(qtd, 0, Qt::AlignLeft);

    auto* rolagem = new QScrollArea(d);
    rolagem->setWidgetResizable(true);
    // Created without a parent because the scroll area takes ownership of it in setWidget.
    auto* blocos = new QWidget();
    blocos->setObjectName(QStringLiteral("blocos_pessoas"));
    pintar(blocos, COR_CARD);
    new QVBoxLayout(blocos);
    rolagem->setWidget(blocos);
    v->addWidget(rolagem, 1);

    QPointer<QWidget> pb(blocos);
    // Rebuilds the blocks from scratch for the chosen number of people. What was typed in the old
    // blocks goes away with them, even if the number ends up the same.
    auto reconstruir = [this, pb, qtd] {
        if (!pb) return;
        auto* caixa = qobject_cast<QVBoxLayout*>(pb->layout());
        // Taking an item out of a layout does not delete its widget, so both are deleted here. The
        // stretch at the end has no widget, and deleting its null pointer does nothing.
        while (QLayoutItem* item = caixa->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const int n = qtd->currentText().toInt();
        // Numbers the people from 1 without gaps; salvar_conta stops at the first number it does
        // not find. All three fields of a person are created together, which it also counts on.
        for (int i = 1; i <= n; ++i) {
            auto* bloco = new QFrame(pb);
            bloco->setObjectName(QStringLiteral("bloco_pessoa_%1").arg(i));
            pintar(bloco, COR_CARD_2, {}, COR_BORDA);
            auto* bv = new QVBoxLayout(bloco);
            auto* titulo = new QLabel(QStringLiteral("Pessoa %1").arg(i), bloco);
            titulo->setFont(fonte(10, true));
            pintar(titulo, COR_CARD_2, COR_DOURADO_CLARO);
            bv->addWidget(titulo);
            input(bloco, QStringLiteral("Nome de identificação (ex.: Papai, Mamãe)"))
                ->setObjectName(QStringLiteral("pessoa_%1_nome").arg(i));
            input(bloco, QStringLiteral("Senha"), true, false)->setObjectName(QStringLiteral("pessoa_%1_senha").arg(i));
            input(bloco, QStringLiteral("Confirmar senha"), true, false)
                ->setObjectName(QStringLiteral("pessoa_%1_confirmar").arg(i));
            caixa->addWidget(bloco);
        }
        caixa->addStretch(1);
    };
    // The first block is built by hand, since activated is emitted only when the person picks an
    // entry. The combo box starts on its first entry, 1, so the dialog opens with a single block.
    reconstruir();
    connect(qtd, &QComboBox::activated, d, reconstruir);

    auto* botoes = new QHBoxLayout();
    auto* cancelar =
        botao_login(d, QStringLiteral("Cancelar"), {COR_CINZA, COR_TEXTO, COR_HOVER, COR_TEXTO}, 10, "conta_cancelar");
    auto* confirmar = botao_login(d, QStringLiteral("Confirmar criação"),
                                  {COR_VERDE, COR_PRETO, COR_VERDE_PRESSIONADO, COR_PRETO}, 10, "conta_confirmar");
    botoes->addWidget(cancelar);
    botoes->addStretch(1);
    botoes->addWidget(confirmar);
    v->addLayout(botoes);
    connect(cancelar, &QPushButton::clicked, d, &QDialog::close);
    connect(confirmar, &QPushButton::clicked, d, [this, d] { salvar_conta(d); });
    d->show();
    return d;
}

// Collects the people from the dialog, checks for an old database under the same name and creates
// the account. On a refusal or an error it returns with the dialog still open, so the typed data
// can be corrected.
void LoginWindow::salvar_conta(QDialog* d) {
    Dialogos& dlg = *ambiente_.dialogos;
    struct Pessoa {
        std::string nome, senha, confirmar;
    };
    std::vector<Pessoa> pessoas;
    // The loop has no count of its own: with three blocks it finds pessoa_1_nome to pessoa_3_nome
    // and ends because pessoa_4_nome does not exist.
    for (int i = 1;; ++i) {
        auto* nome = d->findChild<QLineEdit*>(QStringLiteral("pessoa_%1_nome").arg(i));
        if (!nome) break;
        pessoas.push_back({s(nome->text()),
                           s(d->findChild<QLineEdit*>(QStringLiteral("pessoa_%1_senha").arg(i))->text()),
                           s(d->findChild<QLineEdit*>(QStringLiteral("pessoa_%1_confirmar").arg(i))->text())});
    }
    // Guards the access to pessoas[0] further down, which needs at least one person.
    if (pessoas.empty()) {
        dlg.erro(d, "Erro", "Escolha quantas pessoas vão usar a conta.");
        return;
    }
    const QString login_digitado = d->findChild<QLineEdit*>(QStringLiteral("conta_nome"))->text();
    const std::string login_aparado = s(login_digitado.trimmed());
    std::error_code ec;
    // The file is looked up by the trimmed, lower-case name, while the question shows the name
    // trimmed but with its capitals: " Ana " looks for the database of "ana" and displays "Ana".
    // The error_code overload does not throw when the check fails; it answers false, and no
    // question is asked. An empty name skips the check and goes on to criar_usuario.
    if (!login_aparado.empty() &&
        std::filesystem::exists(ambiente_.caminhos.caminho_banco_usuario(s(login_digitado.trimmed().toLower())), ec)) {
        const std::string texto =
            "Já existe um banco de dados financeiro salvo com o nome " + aspas(login_aparado) +
            " -- provavelmente de uma conta apagada antes (o app mantém o arquivo por segurança ao apagar uma conta, "
            "pra dar pra recuperar).\n\n"
            "Se continuar, a conta nova vai REAPROVEITAR todos os dados antigos (saldos, despesas, investimentos, "
            "movimentações) em vez de começar do zero.\n\n"
            "Quer continuar e reaproveitar esses dados? Escolha " +
            aspas("Não") + " pra cancelar e usar outro nome de conta.";
        if (!dlg.pergunta_sim_nao(d, "Já existem dados salvos com esse nome", texto)) return;
    }
    try {
        // The first person creates the account, which also receives the number of people as its
        // last argument. The id that comes back is what attaches the others, so the loop starts at
        // 1.
        const auto conta_id = auth_->criar_usuario(pessoas[0].nome, s(login_digitado), pessoas[0].senha,
                                                   pessoas[0].confirmar, static_cast<int>(pessoas.size()));
        for (std::size_t i = 1; i < pessoas.size(); ++i)
            auth_->adicionar_acesso(conta_id, pessoas[i].nome, pessoas[i].senha, pessoas[i].confirmar);
    } catch (...) {
        dlg.erro(d, "Erro",
                 texto_da_falha(ambiente_.caminhos.migration_log, "criar a conta", std::current_exception()));
        return;
    }
    dlg.informacao(d, "Sucesso", "Conta criada com sucesso.");
    nome_->setText(login_digitado.trimmed().toLower());
    d->close();
    // O nome já está no login: falta só a senha, e o teclado vai direto para ela.
    senha_->setFocus();
}

// ---- Recuperar senha ----

QDialog* LoginWindow::recuperar_senha() {
    QDialog* d = novo_dialogo(this, QStringLiteral("Recuperar senha"), {520, 560}, {500, 520}, ambiente_.caminhos,
                              "dialogo_recuperar");
    auto* v = new QVBoxLayout(d);
    v->setContentsMargins(24, 18, 24, 18);
    v->addWidget(cabecalho(d, QStringLiteral("Recuperar senha")));
    v->addWidget(texto_fraco(d, QStringLiteral("1) Gere o código. 2) Digite o código e a nova senha."), 10));
    QLineEdit* conta = input(d, QStringLiteral("Nome da conta"));
    conta->setObjectName(QStringLiteral("rec_nome"));
    // Starts from the name already typed on the login screen, trimmed and in lower case, to save
    // typing it twice.
    conta->setText(nome_->text().trimmed().toLower());
    QLineEdit* ident = input(d, QStringLiteral("Seu nome de identificação (ex.: Papai, Mamãe)"));
    ident->setObjectName(QStringLiteral("rec_identificacao"));
    QLineEdit* codigo = input(d, QStringLiteral("Código de recuperação"));
    codigo->setObjectName(QStringLiteral("rec_codigo"));
    QLineEdit* nova = input(d, QStringLiteral("Nova senha"), true);
    nova->setObjectName(QStringLiteral("rec_nova"));
    QLineEdit* confirmar = input(d, QStringLiteral("Confirmar nova senha"), true);
    confirmar->setObjectName(QStringLiteral("rec_confirmar"));
    auto* botoes = new QHBoxLayout();
    auto* gerar = botao_login(d, QStringLiteral("Gerar código"), {COR_DOURADO, COR_PRETO, COR_DOURADO_CLARO, COR_PRETO},
                              10, "rec_gerar");
    auto* redefinir = botao_login(d, QStringLiteral("Redefinir senha"),
                                  {COR_VERDE, COR_PRETO, COR_VERDE_PRESSIONADO, COR_PRETO}, 10, "rec_redefinir");
    botoes->addWidget(gerar, 1);
    botoes->addWidget(redefinir, 1);
    v->addLayout(botoes);
    v->addStretch(1);

    // The dialog is the connection's context and also the parent of the captured fields, so the
    // raw pointers are valid whenever the lambda can run.
    connect(gerar, &QPushButton::clicked, d, [this, d, conta, ident] {
        // Declared outside the try because the path is needed after it, for the message and for
        // opening the file.
        std::filesystem::path arquivo;
        try {
            arquivo = auth_->pedir_recuperacao_por_identificacao(s(conta->text()), s(ident->text()));
        } catch (...) {
            ambiente_.dialogos->erro(d, "Erro",
                                     texto_da_falha(ambiente_.caminhos.migration_log, "gerar o código de recuperação",
                                                    std::current_exception()));
            return;
        }
        ambiente_.dialogos->informacao(d, "Código gerado",
                                       "Código criado com sucesso.\n\nArquivo salvo em:\n" + texto_utf8(arquivo));
        try {
            ambiente_.servicos->abrir_arquivo(texto_utf8(arquivo));
        } catch (...) {
            // Abrir o arquivo é uma gentileza: o caminho já foi mostrado.
        }
    });
    connect(redefinir, &QPushButton::clicked, d, [this, d, conta, ident, codigo, nova, confirmar] {
        try {
            // Com a conta e o nome preenchidos, o código vale só para essa pessoa, e os códigos
            // errados contam para ela (depois de vários seguidos, ela espera um pouco).
            auth_->redefinir(s(codigo->text()), s(nova->text()), s(confirmar->text()), s(conta->text()),
                             s(ident->text()));
        } catch (...) {
            ambiente_.dialogos->erro(
                d, "Erro",
                texto_da_falha(ambiente_.caminhos.migration_log, "redefinir a senha", std::current_exception()));
            // Leaves the dialog open with its fields filled in, so a mistyped code or password can
            // be corrected.
            return;
        }
        ambiente_.dialogos->informacao(d, "Sucesso", "Senha redefinida com sucesso.");
        // Copies the account name to the login screen before closing, so only the new password has
        // to be typed there.
        nome_->setText(conta->text().trimmed().toLower());
        d->close();
        senha_->setFocus();
    });
    d->show();
    return d;
}

// ---- Administração ----

QDialog* LoginWindow::admin_usuarios() {
    Dialogos& dlg = *ambiente_.dialogos;
    // Sem senha configurada o painel fica fechado: não existe senha embutida no programa.
    if (!senha_admin_configurada(ambiente_.config)) {
        dlg.erro(this, "Acesso negado",
                 "Nenhuma senha ADM foi configurada nesta instalação, então o painel de contas fica fechado.\n"
                 "Quem instalou o programa pode definir uma com a ferramenta quillora-admin.");
        return nullptr;
    }
    const auto senha = dlg.pedir_texto(this, "Senha ADM", "Digite a senha ADM:", "", true);
    // Cancelling the prompt ends quietly; only a wrong password brings an error message.
    if (!senha) return nullptr;
    if (!verificar_senha_admin(ambiente_.config, *senha)) {
        dlg.erro(this, "Acesso negado", "Senha ADM incorreta.");
        return nullptr;
    }

    QDialog* d =
        novo_dialogo(this, QStringLiteral("Contas cadastradas"), {920, 560}, {}, ambiente_.caminhos, "painel_contas");
    auto* v = new QVBoxLayout(d);
    v->setContentsMargins(22, 18, 22, 18);
    v->addWidget(cabecalho(d, QStringLiteral("Contas cadastradas")));
    v->addWidget(texto_fraco(
        d,
        q("Cada linha é uma conta/família (o nome que se digita no login) -- não uma pessoa. Selecione uma conta e "
          "clique em " +
          aspas("Gerenciar pessoas") +
          " pra ver, redefinir senha ou remover cada pessoa dentro dela. Por segurança, as senhas não aparecem: "
          "ficam criptografadas."),
        9));
    // The column order is a contract with the code below: recarregar fills the values in this same
    // order, and guardado reads the account name from column 1.
    QTableView* t = tabela(d,
                           {{.titulo = QStringLiteral("ID"), .largura = 55, .formato = Formato::Inteiro},
                            {.titulo = QStringLiteral("Nome da conta"),
                             .largura = 180,
                             .dica = true,
                             .vazio = QStringLiteral("(sem nome)")},
                            {.titulo = QStringLiteral("Pessoas"), .largura = 70, .formato = Formato::Inteiro},
                            {.titulo = QStringLiteral("Banco de dados"), .largura = 380, .dica = true},
                            {.titulo = QStringLiteral("Criado em"), .largura = 160}},
                           "tabela_contas");
    v->addWidget(t, 1);
    // Replaces all the rows with a fresh list from auth_. The id is stored on the row itself
    // besides being shown in the first column, and the actions take it from there. An empty name
    // becomes a null value, which leaves the cell to its placeholder.
    auto recarregar = [this, t] {
        std::vector<ModeloLinhas::Linha> linhas;
        for (const auto& c : auth_->listar_contas())
            linhas.push_back(
                {.id = c.id,
                 .valores = {QVariant::fromValue<qlonglong>(c.id),
                             c.nome_login.empty() ? QVariant() : QVariant(q(c.nome_login)),
                             QVariant::fromValue<qlonglong>(c.qtd_acessos), q(c.db_path), q(c.criado_em)}});
        modelo_de(t)->definir(std::move(linhas));
    };
    recarregar();

    // Shows the notice itself when nothing is selected, so the actions only have to return on a
    // negative row. Capturing dlg by reference stays valid after this function returns, because it
    // refers to the object behind ambiente_.dialogos and not to a local one.
    auto selecionada = [&dlg, d, t]() -> int {
        const int r = primeira_linha_selecionada(t);
        if (r < 0) dlg.aviso(d, "Atenção", "Selecione uma conta.");
        return r;
    };
    auto gerenciar = [this, d, t, selecionada, recarregar] {
        const int r = selecionada();
        if (r < 0) return;
        // Hands over recarregar so that removing a person also refreshes the number of people
        // shown in this panel.
        gerenciar_pessoas(d, modelo_de(t)->id(r), recarregar);
    };
    auto renomear = [this, &dlg, d, t, selecionada, recarregar] {
        const int r = selecionada();
        if (r < 0) return;
        const std::string atual = guardado(t, r, 1);
        const auto novo = dlg.pedir_texto(d, "Renomear conta de login",
                                          "Novo nome de login desta conta (é o que todo mundo da família digita pra "
                                          "entrar).\nAs senhas continuam identificando cada pessoa, e nenhum dado é "
                                          "perdido.\n\nNome atual: " +
                                              atual,
                                          atual);
        if (!novo) return;
        const QString aparado = q(*novo).trimmed();
        // An empty name or one equal to the current name counts as giving up and makes no call.
        // Both sides are trimmed, so "Silva " against "Silva" is no change, but the comparison
        // respects capitals: "silva" against "Silva" is sent on as a new name.
        if (aparado.isEmpty() || aparado == q(atual).trimmed()) return;
        try {
            auth_->renomear_conta_login(modelo_de(t)->id(r), s(aparado));
        } catch (...) {
            dlg.erro(d, "Erro",
                     texto_da_falha(ambiente_.caminhos.migration_log, "renomear a conta", std::current_exception()));
            return;
        }
        recarregar();
        dlg.informacao(d, "Conta renomeada",
                       "Agora entre com o nome " + aspas(s(aparado)) + " (a senha de cada pessoa continua a mesma).");
    };
    auto apagar = [this, &dlg, d, t, selecionada, recarregar] {
        const int r = selecionada();
        if (r < 0) return;
        // The name is read before the deletion, since recarregar replaces the rows and the index r
        // would then point to another account or to none.
        const std::string nome = guardado(t, r, 1);
        if (!dlg.pergunta_sim_nao(d, "Apagar conta e todos os dados?",
                                  "Apagar a conta '" + nome +
                                      "' (todas as pessoas dela) e TODO o banco de dados financeiro dela (saldos, "
                                      "despesas, investimentos, movimentações)?\n\nEssa ação é PERMANENTE e não pode "
                                      "ser desfeita pelo app. Se quiser manter uma cópia, faça backup antes."))
            return;
        // Kept outside the try because the final message shows the path returned by the deletion.
        std::filesystem::path caminho;
        try {
            caminho = auth_->excluir_conta_admin(modelo_de(t)->id(r), true);
        } catch (...) {
            dlg.erro(d, "Erro",
                     texto_da_falha(ambiente_.caminhos.migration_log, "apagar a conta", std::current_exception()));
            return;
        }
        recarregar();
        dlg.informacao(d, "Conta apagada",
                       "Conta '" + nome + "' e seu banco de dados foram apagados.\n(" + texto_utf8(caminho) + ")");
    };

    auto* botoes = new QHBoxLayout();
    auto* atualizar = botao_login(d, QStringLiteral("Atualizar lista"), {COR_CARD_2, COR_TEXTO, COR_HOVER, COR_TEXTO},
                                  10, "admin_atualizar");
    auto* pessoas = botao_login(d, QStringLiteral("Gerenciar pessoas"),
                                {COR_DOURADO, COR_PRETO, COR_DOURADO_CLARO, COR_PRETO}, 10, "admin_pessoas");
    auto* ren = botao_login(d, QStringLiteral("Renomear conta"), {COR_AZUL, COR_PRETO, COR_HOVER, COR_TEXTO}, 10,
                            "admin_renomear");
    auto* apg = botao_login(d, QStringLiteral("Apagar conta"), {COR_VERMELHO, COR_TEXTO, COR_HOVER, COR_TEXTO}, 10,
                            "admin_apagar");
    auto* fechar =
        botao_login(d, QStringLiteral("Fechar"), {COR_CINZA, COR_TEXTO, COR_HOVER, COR_TEXTO}, 10, "admin_fechar");
    for (QPushButton* b : {atualizar, pessoas, ren, apg}) botoes->addWidget(b);
    botoes->addStretch(1);
    botoes->addWidget(fechar);
    v->addLayout(botoes);
    connect(atualizar, &QPushButton::clicked, d, recarregar);
    connect(pessoas, &QPushButton::clicked, d, gerenciar);
    connect(ren, &QPushButton::clicked, d, renomear);
    connect(apg, &QPushButton::clicked, d, apagar);
    connect(fechar, &QPushButton::clicked, d, &QDialog::close);
    connect(t, &QTableView::doubleClicked, d, gerenciar);
    // Gives the table's own delete action the same lambda as the button, so the confirmation is
    // asked on both ways.
    anexar_acao_apagar(t, apagar);
    d->show();
    return d;
}

// Lists the people of one account and lets the administrator reset a password or remove a person.
// The dialog is a child of the panel and is destroyed with it, so the panel's table that
// recarregar_painel refreshes outlives this dialog's handlers.
QDialog* LoginWindow::gerenciar_pessoas(QDialog* painel, std::int64_t conta_id,
                                        const std::function<void()>& recarregar_painel) {
    Dialogos& dlg = *ambiente_.dialogos;
    QDialog* d = novo_dialogo(painel, QStringLiteral("Gerenciar pessoas"), {640, 440}, {}, ambiente_.caminhos,
                              "dialogo_pessoas");
    auto* v = new QVBoxLayout(d);
    v->setContentsMargins(22, 18, 22, 18);
    v->addWidget(cabecalho(d, QStringLiteral("Pessoas desta conta"), 16));
    // A quarta coluna, escondida, guarda o usuário de cada pessoa (o que a senha nova identifica).
    QTableView* t = tabela(d,
                           {{.titulo = QStringLiteral("ID"), .largura = 55, .formato = Formato::Inteiro},
                            {.titulo = QStringLiteral("Nome de identificação"), .largura = 280, .dica = true},
                            {.titulo = QStringLiteral("Criado em"), .largura = 200},
                            {.titulo = QStringLiteral("Usuário")}},
                           "tabela_pessoas");
    t->setColumnHidden(3, true);
    t->setMinimumHeight(31 * 8 + 32);
    v->addWidget(t, 1);
    // Fills the columns in the order declared above. The username goes in the hidden one, index 3,
    // where redefinir looks it up.
    auto recarregar = [this, t, conta_id] {
        std::vector<ModeloLinhas::Linha> linhas;
        for (const auto& a : auth_->listar_acessos(conta_id))
            linhas.push_back({.id = a.id,
                              .valores = {QVariant::fromValue<qlonglong>(a.id), q(a.nome_identificacao), q(a.criado_em),
                                          q(a.username)}});
        modelo_de(t)->definir(std::move(linhas));
    };
    recarregar();
    auto selecionada = [&dlg, d, t]() -> int {
        const int r = primeira_linha_selecionada(t);
        if (r < 0) dlg.aviso(d, "Atenção", "Selecione uma pessoa.");
        return r;
    };
    auto redefinir = [this, &dlg, d, t, selecionada] {
        const int r = selecionada();
        if (r < 0) return;
        // Name and username are copied out of the row before the prompts open, so the messages and
        // the change refer to the person selected at the click.
        const std::string nome = guardado(t, r, 1);
        const std::string username = guardado(t, r, 3);
        const auto nova = dlg.pedir_texto(d, "Nova senha", "Nova senha para " + nome + ":", "", true);
        // Cancelling or leaving the first prompt empty stops without a message.
        if (!nova || nova->empty()) return;
        // A cancelled confirmation becomes an empty text and still goes forward; the two passwords
        // are not compared here but passed together to redefinir_admin.
        const std::string confirmar =
            dlg.pedir_texto(d, "Confirmar senha", "Confirme a nova senha:", "", true).value_or("");
        try {
            // Covers a person who no longer exists although the row is still listed.
            if (!auth_->obter_usuario(username)) {
                dlg.erro(d, "Erro", "Pessoa não encontrada.");
                return;
            }
            auth_->redefinir_admin(username, *nova, confirmar);
        } catch (...) {
            dlg.erro(d, "Erro",
                     texto_da_falha(ambiente_.caminhos.migration_log, "redefinir a senha", std::current_exception()));
            return;
        }
        dlg.informacao(d, "Sucesso", "Senha de " + nome + " redefinida.");
    };
    // Keeps its own copy of recarregar_painel: the parameter is a reference, and the lambda runs
    // long after this function has returned.
    auto remover = [this, &dlg, d, t, selecionada, recarregar, recarregar_painel] {
        const int r = selecionada();
        if (r < 0) return;
        const std::string nome = guardado(t, r, 1);
        if (!dlg.pergunta_sim_nao(d, "Confirmar", "Remover '" + nome + "' desta conta?")) return;
        try {
            auth_->remover_acesso(modelo_de(t)->id(r));
        } catch (...) {
            dlg.erro(d, "Erro",
                     texto_da_falha(ambiente_.caminhos.migration_log, "remover a pessoa", std::current_exception()));
            return;
        }
        // Both lists change with a removal: this one loses a row and the panel's count of people
        // goes down. Resetting a password changes no column shown, so redefinir reloads nothing.
        recarregar();
        // The callback may be empty, and calling an empty std::function throws.
        if (recarregar_painel) recarregar_painel();
    };
    auto* botoes = new QHBoxLayout();
    auto* red = botao_login(d, QStringLiteral("Redefinir senha"),
                            {COR_DOURADO, COR_PRETO, COR_DOURADO_CLARO, COR_PRETO}, 10, "pessoas_redefinir");
    auto* rem = botao_login(d, QStringLiteral("Remover pessoa"), {COR_VERMELHO, COR_TEXTO, COR_HOVER, COR_TEXTO}, 10,
                            "pessoas_remover");
    auto* fechar =
        botao_login(d, QStringLiteral("Fechar"), {COR_CINZA, COR_TEXTO, COR_HOVER, COR_TEXTO}, 10, "pessoas_fechar");
    botoes->addWidget(red);
    botoes->addWidget(rem);
    botoes->addStretch(1);
    botoes->addWidget(fechar);
    v->addLayout(botoes);
    connect(red, &QPushButton::clicked, d, redefinir);
    connect(rem, &QPushButton::clicked, d, remover);
    connect(fechar, &QPushButton::clicked, d, &QDialog::close);
    anexar_acao_apagar(t, remover);
    d->show();
    return d;
}

}  // namespace quillora
