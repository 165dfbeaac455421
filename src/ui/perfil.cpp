// O perfil da pessoa logada e as pessoas da conta: editar nome e foto (a foto é copiada para a
// pasta de perfis), os acessos da família (adicionar, remover, limite) e a troca de pessoa com a
// senha dela, que termina na transição de partículas e numa janela principal nova. Toda regra
// das contas fica no AuthManager; cada popup abre a sua instância dele.
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "core/arquivos.h"
#include "core/caminhos.h"
#include "core/erros.h"
#include "core/registro_falhas.h"
#include "core/texto.h"
#include "core/valores.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/janela.h"
#include "ui/login_window.h"
#include "ui/quillora_app.h"
#include "ui/teclado.h"
#include "users/auth_manager.h"
#include "users/backup.h"

namespace quillora {

namespace fs = std::filesystem;

namespace {

using apoio::q;
using apoio::rotulo;

// A display name made only of blanks counts as missing and falls back to the login name.
QString nome_mostrado(const std::string& display_name, const std::string& username) {
    const std::string nome = aparar(display_name);
    return q(nome.empty() ? username : nome);
}

// Extensão da cópia da foto: a do arquivo escolhido em caixa baixa, ".png" quando não há. Uma
// extensão fora do comum (símbolos, comprida demais) também vira ".png": o nome da cópia nunca
// depende de caracteres vindos de fora.
std::string extensao_da_foto(const fs::path& origem) {
    std::string ext = minusculas(texto_utf8(origem.extension()));
    // The dot is counted, so one to seven characters may follow it. "foto.JPEG" gives ".jpeg",
    // while a bare dot or no extension gives ".png".
    if (ext.size() < 2 || ext.size() > 8) return ".png";
    for (std::size_t i = 1; i < ext.size(); ++i) {
        const char c = ext[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return ".png";
    }
    return ext;
}

// Turns the error code into a Portuguese reason. Comparing with std::errc uses the portable
// conditions, so the same tests serve the different native codes of each system.
std::string motivo_da_copia(const fs::filesystem_error& e) {
    if (e.code() == std::errc::no_such_file_or_directory) return "o arquivo escolhido não existe mais.";
    if (e.code() == std::errc::permission_denied)
        return "sem permissão para ler a foto ou para gravar na pasta de perfis.";
    if (e.code() == std::errc::no_space_on_device) return "não há espaço livre no disco.";
    if (e.code() == std::errc::is_a_directory) return "o item escolhido é uma pasta, não uma foto.";
    // O texto do sistema vem em inglês; ele já foi para o registro de falhas.
    return "o sistema recusou a cópia (o detalhe foi anotado no registro de falhas).";
}

// Copia a foto para a pasta de perfis (por um temporário ao lado e uma renomeação, de modo que
// uma cópia interrompida nunca deixa a foto anterior pela metade) e devolve o caminho da cópia.
fs::path copiar_foto(const Caminhos& caminhos, const std::string& username, const fs::path& origem) {
    // The folder has to exist before the temporary copy is written into it.
    criar_pasta_privada(caminhos.profile_dir);
    // The name depends on the login name and extension alone, so a new photo of the same type
    // replaces the previous one. If cleaning leaves "ana" unchanged, "praia.PNG" becomes
    // "ana_perfil.png".
    const fs::path destino =
        caminhos.profile_dir / caminho_utf8(limpar_nome_arquivo(username) + "_perfil" + extensao_da_foto(origem));
    // Raised as filesystem_error, like a failure of the copy itself, so that the caller can word
    // both through motivo_da_copia.
    if (!fs::exists(origem))
        throw fs::filesystem_error("copiar foto", origem, std::make_error_code(std::errc::no_such_file_or_directory));
    if (fs::is_directory(origem))
        throw fs::filesystem_error("copiar foto", origem, std::make_error_code(std::errc::is_a_directory));
    // Um item especial (um pipe, um dispositivo) deixaria a leitura esperando para sempre.
    if (!fs::is_regular_file(origem)) throw ErroValidacao("o item escolhido não é um arquivo de imagem.");
    // The person may pick the very photo already in the profile folder. It is then returned as it
    // is, with no copy of a file onto itself.
    if (fs::exists(destino) && fs::equivalent(origem, destino)) return destino;
    // "Todos os arquivos" deixa escolher qualquer coisa: o que não abre como imagem não entra na
    // pasta de perfis nem vira a foto (a prévia e o cabeçalho mostrariam só as iniciais, sem dizer
    // por quê).
    if (!QImageReader(q(texto_utf8(origem))).canRead())
        throw ErroValidacao("o arquivo escolhido não é uma imagem que o Quillora consiga abrir.");
    // The temporary stays in the same folder, hence on the same volume, where a rename can replace
    // the destination in one step. For "ana_perfil.png" it is "ana_perfil.png.copiando".
    fs::path temp = destino;
    temp += ".copiando";
    std::error_code ignorado;
    try {
        fs::copy_file(origem, temp, fs::copy_options::overwrite_existing);
        renomear_duravel(temp, destino);
    } catch (...) {
        // The overload with an error code does not throw on a failed removal, so the original
        // error is the one that reaches the caller.
        fs::remove(temp, ignorado);
        throw;
    }
    return destino;
}

// Rótulo com as iniciais de quem não tem foto.
void mostrar_iniciais(QLabel* l, const QString& nome, int pontos) {
    // A QLabel shows either a picture or text, so the old picture goes before the initials are
    // set.
    l->setPixmap(QPixmap());
    l->setText(iniciais_do_nome(nome));
    l->setFont(fonte(pontos, true));
    l->setAlignment(Qt::AlignCenter);
    pintar(l, COR_DOURADO, COR_TEXTO_ATIVO);
}

// Rearranges ISO text by position: "2024-03-05T14:30:59" becomes "05/03/2024 14:30" and
// "2024-03-05" becomes "05/03/2024". Text without dashes at positions 4 and 7 is returned
// unchanged, and a time cut short before the minutes is left out.
std::string data_hora(const std::string& iso) {
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return iso;
    std::string t = iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
    if (iso.size() >= 16) t += " " + iso.substr(11, 5);
    return t;
}

// Campo rotulado como os da janela de login: rótulo fraco em cima, entrada larga e, para senha,
// o botão que a mostra por alguns segundos.
QLineEdit* campo_como_login(QWidget* pai, QVBoxLayout* caixa, const QString& texto, bool senha) {
    caixa->addWidget(rotulo(pai, texto, 9, false, COR_TEXTO_FRACO));
    auto* linha = new QHBoxLayout();
    auto* e = new QLineEdit(pai);
    e->setFont(fonte(12));
    pintar(e, COR_CARD_2, COR_TEXTO);
    linha->addWidget(e, 1);
    if (senha) {
        e->setEchoMode(QLineEdit::Password);
        auto* mostrar = new QPushButton(QStringLiteral("Mostrar"), pai);
        mostrar->setObjectName(QStringLiteral("mostrar_senha"));
        mostrar->setFlat(true);
        // Otherwise Enter inside a dialog could press this button instead of the main one.
        mostrar->setAutoDefault(false);
        // Clicking it leaves the cursor in the password field, and Tab goes straight from one
        // field to the next.
        mostrar->setFocusPolicy(Qt::NoFocus);
        mostrar->setFont(fonte(9, true));
        pintar_botao(mostrar, {COR_CARD_2, COR_DOURADO_CLARO, COR_HOVER, COR_DOURADO_CLARO}, "6px 10px");
        QPointer<QLineEdit> pe(e);
        QPointer<QPushButton> pm(mostrar);
        QObject::connect(mostrar, &QPushButton::clicked, e, [pe, pm] {
            if (!pe || !pm) return;
            pe->setEchoMode(QLineEdit::Normal);
            pm->setText(QStringLiteral("Ocultar"));
            // The field is the timer's context, so the pending call is dropped if the field is
            // destroyed first. The button is checked on its own inside.
            QTimer::singleShot(LoginWindow::atraso_ocultar_ms, pe, [pe, pm] {
                if (pe) pe->setEchoMode(QLineEdit::Password);
                if (pm) pm->setText(QStringLiteral("Mostrar"));
            });
        });
        linha->addWidget(mostrar);
    }
    caixa->addLayout(linha);
    return e;
}

// Janela da transição da troca de pessoa: partículas que andam, o logo (ou o monograma) e os
// dois textos, desenhados a cada passo.
class TransicaoTroca final : public QWidget {
public:
    // Prepares the window but starts nothing: the caller runs semear, shows it and then calls
    // comecar. ao_terminar is kept until the last step of passo.
    TransicaoTroca(const QPixmap& logo, QString nome, std::function<void()> ao_terminar)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool),
          nome_(std::move(nome)),
          ao_terminar_(std::move(ao_terminar)) {
        setObjectName(QStringLiteral("transicao_troca"));
        // The window owns itself: close() in passo is what gets it deleted, so the creator keeps
        // no pointer after a normal start.
        setAttribute(Qt::WA_DeleteOnClose);
        // Nada da janela velha recebe clique ou tecla enquanto ela sai: uma pergunta aberta por
        // ela agora ainda estaria na tela (com o seu laço de eventos) quando a janela fosse destruída.
        setWindowModality(Qt::ApplicationModal);
        // Starts fully transparent so that showing it does not flash; passo raises the opacity.
        setWindowOpacity(0.0);
        // Só encolhe: um logo menor que 150 x 150 fica do seu tamanho.
        logo_ = logo;
        if (logo.width() > 150 || logo.height() > 150)
            logo_ = logo.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // comecar runs one step at once and the timer runs 45 more, so the transition takes about
        // 45 x 22 = 990 ms.
        relogio_.setInterval(22);
        QObject::connect(&relogio_, &QTimer::timeout, this, [this] { passo(); });
    }

    // Sets the window size and scatters 95 particles over it. It must come before comecar, since
    // passo only moves the particles that already exist.
    void semear(QSize tamanho) {
        resize(tamanho);
        // Repeated entries act as weights: radius 1 and radius 2 each come up two times in five,
        // radius 3 once in five.
        static constexpr int RAIOS[5] = {1, 1, 2, 2, 3};
        static constexpr std::string_view CORES[4] = {COR_DOURADO, COR_DOURADO_CLARO, "#ffffff", "#7dd3fc"};
        QRandomGenerator* r = QRandomGenerator::global();
        particulas_.clear();
        for (int i = 0; i < 95; ++i) {
            Particula p;
            // bounded needs a limit above zero, so an empty size is treated as one pixel.
            p.x = r->bounded(std::max(1, tamanho.width()));
            p.y = r->bounded(std::max(1, tamanho.height()));
            p.raio = RAIOS[r->bounded(5)];
            p.cor = qcolor(CORES[r->bounded(4)]);
            // Horizontal speed falls between -1.4 and 1.4 pixels per step. Vertical speed falls
            // between -0.6 and 0.8, so the cloud drifts slightly downwards on average.
            p.vx = -1.4 + 2.8 * r->generateDouble();
            p.vy = -0.6 + 1.4 * r->generateDouble();
            particulas_.push_back(p);
        }
    }

    // Passo 0 agora; os outros a cada 22 ms.
    void comecar() {
        // Without this direct call the first visible frame would wait for the first timer tick.
        passo();
        relogio_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // An exception must not leave an event handler, because Qt does not support throwing
        // through its event loop. A failed frame is simply left incomplete.
        try {
            QPainter pt(this);
            pt.setRenderHint(QPainter::Antialiasing);
            pt.fillRect(rect(), qcolor(COR_FUNDO));
            pt.setPen(Qt::NoPen);
            for (const Particula& p : particulas_) {
                pt.setBrush(p.cor);
                pt.drawEllipse(QPointF(p.x, p.y), p.raio, p.raio);
            }
            const QPoint c = rect().center();
            if (!logo_.isNull()) {
                // The logo is centred across the window with its middle 58 pixels above the
                // centre, leaving the lower half to the two texts.
                pt.drawPixmap(c.x() - logo_.width() / 2, c.y() - 58 - logo_.height() / 2, logo_);
            } else {
                pt.setFont(fonte(54, true));
                pt.setPen(qcolor(COR_DOURADO_CLARO));
                // With no logo the monogram fills a box of 120 pixels that ends at the centre
                // line, so it takes about the same place.
                pt.drawText(QRect(0, c.y() - 120, width(), 120), Qt::AlignCenter, QStringLiteral("QL"));
            }
            pt.setFont(fonte(28, true));
            pt.setPen(qcolor(COR_TEXTO));
            pt.drawText(QRect(0, c.y() + 5, width(), 60), Qt::AlignCenter, QStringLiteral("Trocando perfil"));
            pt.setFont(fonte(12));
            pt.setPen(qcolor(COR_TEXTO_FRACO));
            pt.drawText(QRect(0, c.y() + 60, width(), 30), Qt::AlignCenter, QStringLiteral("Entrando como ") + nome_);
        } catch (...) {
        }
    }

private:
    // One step of the animation: fades in, moves each particle by its speed and asks for a
    // repaint. The last step stops the timer, closes the window and hands control to ao_terminar.
    void passo() {
        // Uma falha da animação só a encerra: a troca continua.
        try {
            // Opacity rises by a sixteenth per step: 0.0625 at step 0, 0.9375 at step 14, then
            // held at 0.96.
            setWindowOpacity(std::min(0.96, (passo_ + 1) / 16.0));
            for (Particula& p : particulas_) {
                p.x += p.vx;
                p.y += p.vy;
            }
            update();
        } catch (...) {
            // Jumps to the last step, so the test below fails at once and the switch goes ahead.
            passo_ = 45;
        }
        // The old value is compared and then incremented, so steps 0 to 44 return here and step 45
        // goes on to the end.
        if (passo_++ < 45) return;
        relogio_.stop();
        // The callback is moved to a local before close(), so running it no longer depends on this
        // window, and clearing the member keeps it from running twice.
        auto fim = std::move(ao_terminar_);
        ao_terminar_ = nullptr;
        close();
        if (fim) fim();
    }

    struct Particula {
        double x = 0, y = 0, vx = 0, vy = 0;
        int raio = 1;
        QColor cor;
    };
    std::vector<Particula> particulas_;
    QPixmap logo_;
    QString nome_;
    std::function<void()> ao_terminar_;
    QTimer relogio_;
    // Number of the step about to run, from 0 to 45.
    int passo_ = 0;
};

}  // namespace

// Returns a square picture of the given side, or a null one for a blank path, a size of zero or
// less, a missing file, an unreadable image or any exception. Callers test for null and draw the
// initials instead.
QPixmap QuilloraApp::carregar_foto_perfil_tk(const std::string& caminho, int tamanho) {
    try {
        if (aparar(caminho).empty() || tamanho <= 0) return {};
        const QString arquivo = q(caminho);
        if (!fs::is_regular_file(caminho_utf8(caminho))) return {};
        QImage img(arquivo);
        if (img.isNull()) return {};
        // The whole photo is fitted in without cropping. At size 86, a 400 x 200 photo becomes 86
        // x 43 and is drawn from y = (86 - 43) / 2 = 21, with the card colour filling the bands.
        img = img.convertToFormat(QImage::Format_RGB32)
                  .scaled(tamanho, tamanho, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmap quadro(tamanho, tamanho);
        quadro.fill(qcolor(COR_CARD_PREMIUM));
        QPainter pt(&quadro);
        pt.drawImage((tamanho - img.width()) / 2, (tamanho - img.height()) / 2, img);
        return quadro;
    } catch (...) {
        return {};
    }
}

// ---- Editar usuário ----

QDialog* QuilloraApp::popup_editar_perfil() {
    // Choosing a photo copies it straight away and changes only the path shared by the handlers;
    // the profile itself is written when the save button runs. The dialog is returned to the
    // caller while its buttons work through guarded pointers.
    Popup p = fabrica_.popup_base(QStringLiteral("Editar usuário"));
    QDialog* janela = p.janela;
    janela->setObjectName(QStringLiteral("popup_editar_perfil"));
    janela->resize(640, 440);
    auto* cabeca = rotulo(janela, QStringLiteral("Editar usuário"), 22, true, COR_DOURADO_CLARO);
    p.corpo->addWidget(cabeca);
    auto* explica = rotulo(janela,
                           QStringLiteral("Altere o nome de exibição e a foto do perfil. O nome de login continua "
                                          "seguro e não aparece no cartão superior."),
                           10, false, COR_TEXTO_FRACO);
    explica->setWordWrap(true);
    p.corpo->addWidget(explica);

    auto* form = new QWidget(janela);
    pintar(form, COR_CARD);
    QLineEdit* nome = fabrica_.entry(form, QStringLiteral("Nome de exibição"), 0, 0, 34);
    nome->setObjectName(QStringLiteral("perfil_nome"));
    nome->setText(nome_mostrado(user_.display_name, user_.username));
    // The grid is the one fabrica_.entry installs on form. The code below needs it to be a
    // QGridLayout, because the cast gives null for any other layout.
    auto* grade = qobject_cast<QGridLayout*>(form->layout());
    auto* previa = new QLabel(form);
    previa->setObjectName(QStringLiteral("perfil_previa"));
    previa->setAlignment(Qt::AlignCenter);
    // The size comes from the font metrics and is fixed, so the form does not shift when a picture
    // replaces the initials.
    previa->setFixedSize(previa->fontMetrics().averageCharWidth() * 18 + 24, previa->fontMetrics().height() * 6);
    grade->addWidget(previa, 0, 1, 3, 1, Qt::AlignCenter);
    // Shared by the preview, the photo button and the save button, which outlive this function. It
    // starts with the current photo, so saving without choosing another keeps it.
    auto foto = std::make_shared<std::string>(user_.profile_photo);
    QPointer<QLabel> pprevia(previa);
    QPointer<QLineEdit> pnome(nome);
    // Draws the photo when it loads and otherwise the initials of the name now in the field, not
    // of the saved one. It runs at opening and after each photo chosen.
    auto desenhar_previa = [pprevia, pnome, foto] {
        if (!pprevia || !pnome) return;
        const QPixmap imagem = carregar_foto_perfil_tk(*foto, 86);
        if (!imagem.isNull()) {
            pprevia->setText({});
            pprevia->setPixmap(imagem);
            pintar(pprevia, COR_CARD_2, COR_TEXTO);
        } else {
            mostrar_iniciais(pprevia, pnome->text(), 22);
        }
    };
    desenhar_previa();
    QPointer<QDialog> pj(janela);
    auto* escolher = fabrica_.botao(
        form, QStringLiteral("Escolher foto do Windows"),
        [this, pj, foto, desenhar_previa] {
            if (!pj) return;
            const auto escolhido = dialogos().abrir_arquivo(
                pj, "Escolher foto do perfil", "Imagens (*.png *.jpg *.jpeg *.webp *.bmp);;Todos os arquivos (*)");
            // Cancelling the file choice keeps the current photo.
            if (!escolhido || escolhido->empty()) return;
            try {
                *foto = texto_utf8(copiar_foto(ambiente_.caminhos, user_.username, caminho_utf8(*escolhido)));
            } catch (const fs::filesystem_error& e) {
                // The message below gives only a short reason, so the full system detail is logged
                // first. *foto is assigned after a successful copy, so on failure the earlier path
                // stays.
                registrar_falha(ambiente_.caminhos.migration_log, "tela: copiar a foto do perfil",
                                descrever_excecao(std::current_exception()));
                erro();
                dialogos().erro(pj, "Erro", "Não consegui copiar a foto:\n" + motivo_da_copia(e));
                return;
            } catch (...) {
                erro();
                dialogos().erro(pj, "Erro",
                                "Não consegui copiar a foto:\n" +
                                    texto_da_falha(*this, "copiar a foto do perfil", std::current_exception()));
                return;
            }
            desenhar_previa();
        },
        COR_DOURADO);
    escolher->setObjectName(QStringLiteral("perfil_escolher_foto"));
    grade->addWidget(escolher, 2, 0, Qt::AlignLeft);
    grade->setColumnStretch(0, 1);
    p.corpo->addWidget(form);

    auto* salvar = fabrica_.botao(
        janela, QStringLiteral("Salvar perfil"),
        [this, pj, pnome, foto] {
            if (!pj || !pnome) return;
            RegistroPessoa novo;
            // The new record comes out through novo, which is meaningful only when ok is true. On
            // failure the popup stays open with the typed name and chosen photo.
            const bool ok = tentar_na_tela(
                *this, pj,
                [&] {
                    // Created inside the guarded step, so a failure while opening the account data
                    // is handled like a failure to save.
                    AuthManager auth(ambiente_.caminhos, ambiente_.hash);
                    novo = auth.atualizar_perfil(user_.username, pnome->text().toStdString(), *foto);
                },
                "salvar o perfil");
            if (!ok) return;
            // The user in memory is updated before any redraw, so the screens below are built with
            // the new name and photo.
            atualizar_usuario_local(novo);
            positivo();
            pj->close();
            animar_fade_conteudo();
            // Redraws the balances screen if it was the active one; from any other screen the
            // person goes to the start screen.
            if (menu_ativo_.contains(QStringLiteral("Saldos")))
                desenhar_tela([this] { mostrar_saldos(); });
            else
                desenhar_tela([this] { mostrar_inicio(); });
        },
        COR_VERDE);
    salvar->setObjectName(QStringLiteral("perfil_salvar"));
    salvar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    p.corpo->addWidget(salvar);
    p.corpo->addStretch(1);
    nome->setFocus();
    return janela;
}

// ---- Acessos da família ----

QDialog* QuilloraApp::popup_gerenciar_acessos() {
    // An account id of 0 means no account is known. The result is then null, so the caller must
    // test it before using the dialog.
    if (user_.conta_id == 0) {
        erro();
        dialogos().erro(this, "Erro", "Não foi possível identificar a conta.");
        return nullptr;
    }
    // The handlers keep this copy, so they all act on the account the popup was opened for.
    const std::int64_t conta = user_.conta_id;
    Popup p = fabrica_.popup_base(QStringLiteral("Gerenciar acessos da família"));
    QDialog* janela = p.janela;
    janela->setObjectName(QStringLiteral("popup_acessos"));
    p.corpo->addWidget(rotulo(janela, QStringLiteral("Acessos da família"), 18, true, COR_DOURADO_CLARO));
    auto* explica = rotulo(janela,
                           QStringLiteral("Cada acesso é um nome + senha próprios. Todos compartilham os mesmos dados "
                                          "financeiros -- não existe área privada por acesso."),
                           10, false, COR_TEXTO_FRACO);
    explica->setWordWrap(true);
    p.corpo->addWidget(explica);
    auto* contagem = rotulo(janela, {}, 10, true, COR_TEXTO);
    contagem->setObjectName(QStringLiteral("acessos_contagem"));
    p.corpo->addWidget(contagem);
    QTableView* tabela = nova_tabela(janela,
                                     {{QStringLiteral("ID"), 55},
                                      {QStringLiteral("Nome de identificação"), 300},
                                      {QStringLiteral("Criado em"), 220}},
                                     {.linhas_visiveis = 8});
    tabela->setObjectName(QStringLiteral("acessos_tabela"));
    colunas_com_sobra(tabela);
    p.corpo->addWidget(tabela, 1);

    // O que a última leitura achou: quantas pessoas e o limite (nada quando a conta não foi lida).
    struct Estado {
        int qtd = 0;
        // Empty also when the account does not appear in the list read.
        std::optional<int> limite;
    };
    // The handlers share one Estado: recarregar writes it, and the add and limit actions read it
    // without another query.
    auto estado = std::make_shared<Estado>();
    QPointer<QDialog> pj(janela);
    QPointer<QTableView> pt(tabela);
    QPointer<QLabel> pc(contagem);
    // Reads the accesses and the limit again and refreshes the shared state, the count and the
    // table together. It runs at opening and after each change, so the three stay in step.
    auto recarregar = [this, conta, estado, pt, pc] {
        std::vector<AcessoConta> acessos;
        std::optional<int> limite;
        passo_opcional_da_tela(*this, "acessos da família", [&] {
            AuthManager auth(ambiente_.caminhos, ambiente_.hash);
            acessos = auth.listar_acessos(conta);
            // The limit is not part of the access list, so it is looked up in the account
            // summaries by id.
            for (const ResumoConta& c : auth.listar_contas())
                if (c.id == conta) limite = c.limite_acessos;
        });
        estado->qtd = static_cast<int>(acessos.size());
        estado->limite = limite;
        // Three accesses under a limit of five read "3 de 5 acessos usados"; with the limit
        // unknown they read "3 de ? acessos usados".
        if (pc)
            pc->setText(QStringLiteral("%1 de %2 acessos usados")
                            .arg(estado->qtd)
                            .arg(limite ? QString::number(*limite) : QStringLiteral("?")));
        if (!pt) return;
        std::vector<ModeloLinhas::Linha> linhas;
        for (const AcessoConta& a : acessos)
            linhas.push_back({a.id, {QVariant::fromValue(a.id), q(a.nome_identificacao), q(data_hora(a.criado_em))}});
        // Each row carries the access id apart from the visible cells, and definir replaces all
        // rows with a single reset.
        modelo_de(pt)->definir(std::move(linhas));
    };
    recarregar();

    auto adicionar = [this, conta, estado, pj, recarregar] {
        if (!pj) return;
        // A quick check on the last values read, made before the person fills in a form. With an
        // unknown limit the form opens, and adicionar_acesso gives the final answer.
        if (estado->limite && estado->qtd >= *estado->limite) {
            dialogos().aviso(pj, "Limite atingido",
                             "Essa conta já tem " + std::to_string(*estado->limite) +
                                 " acessos (o máximo escolhido na criação). Aumente o limite abaixo antes de "
                                 "adicionar mais.");
            return;
        }
        auto* d = new QDialog(pj);
        d->setObjectName(QStringLiteral("janela_adicionar_acesso"));
        // The dialog is shown without waiting for it, so it has to delete itself on closing.
        // Closing the parent window's dialog object also ends it, since pj is its parent.
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setModal(true);
        d->setWindowTitle(QStringLiteral("Adicionar acesso"));
        d->resize(420, 420);
        pintar(d, COR_CARD);
        configurar_icone_janela(d, ambiente_.caminhos);
        auto* caixa = new QVBoxLayout(d);
        caixa->setContentsMargins(24, 20, 24, 20);
        caixa->addWidget(rotulo(d, QStringLiteral("Novo acesso"), 16, true, COR_DOURADO_CLARO));
        QLineEdit* nome =
            campo_como_login(d, caixa, QStringLiteral("Nome de identificação (ex.: Papai, Mamãe)"), false);
        nome->setObjectName(QStringLiteral("acesso_nome"));
        QLineEdit* senha =
            campo_como_login(d, caixa, QStringLiteral("Senha (diferente das outras já cadastradas)"), true);
        senha->setObjectName(QStringLiteral("acesso_senha"));
        QLineEdit* confirmar = campo_como_login(d, caixa, QStringLiteral("Confirmar senha"), true);
        confirmar->setObjectName(QStringLiteral("acesso_confirmar"));
        caixa->addStretch(1);
        QPointer<QDialog> pd(d);
        auto* botao = fabrica_.botao(
            d, QStringLiteral("Adicionar"),
            [this, conta, pd, nome, senha, confirmar, recarregar] {
                // nome, senha and confirmar are plain pointers. They are children of the same
                // dialog, so this one test covers them too.
                if (!pd) return;
                const bool ok = tentar_na_tela(
                    *this, pd,
                    [&] {
                        AuthManager auth(ambiente_.caminhos, ambiente_.hash);
                        auth.adicionar_acesso(conta, nome->text().toStdString(), senha->text().toStdString(),
                                              confirmar->text().toStdString());
                    },
                    "adicionar o acesso");
                // A refused access leaves the form open with its fields filled, ready to be
                // corrected.
                if (!ok) return;
                // Shown before the close because the message uses this dialog as its parent.
                dialogos().informacao(pd, "Sucesso", "Acesso adicionado.");
                pd->close();
                recarregar();
            },
            COR_VERDE);
        botao->setObjectName(QStringLiteral("acesso_adicionar"));
        botao->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        marcar_botao_principal(botao);
        caixa->addWidget(botao);
        FiltroTeclado::Acoes teclas;
        teclas.escape = [pd] {
            if (pd) pd->close();
        };
        new FiltroTeclado(d, teclas);
        // show() returns at once; the rest of the work happens in the button's handler, not after
        // this line.
        d->show();
        d->raise();
        nome->setFocus();
    };

    // Used by both the button and the table's delete action, so the checks and the confirmation
    // live here and not in the callers.
    auto remover = [this, pj, pt, recarregar] {
        if (!pj || !pt) return;
        const std::vector<std::int64_t> ids = ids_selecionados(pt);
        if (ids.empty()) {
            dialogos().aviso(pj, "Atenção", "Selecione um acesso.");
            return;
        }
        if (!dialogos().pergunta_sim_nao(pj, "Confirmar",
                                         "Remover este acesso? A pessoa não vai mais conseguir entrar com ele."))
            return;
        tentar_na_tela(
            *this, pj,
            [&] {
                AuthManager auth(ambiente_.caminhos, ambiente_.hash);
                // One access is removed per confirmation: the first of the selected ids, even if
                // several rows are selected.
                auth.remover_acesso(ids.front());
            },
            "remover o acesso");
        // Runs after a failure as well, so the table shows what is stored and not what was
        // attempted.
        recarregar();
    };

    auto limite = [this, conta, estado, pj, recarregar] {
        if (!pj) return;
        // When the limit could not be read, the question starts from 5. The dialog receives 1 and
        // 10 as its bounds.
        const int atual = estado->limite.value_or(5);
        const auto novo = dialogos().pedir_inteiro(
            pj, "Limite de acessos", "Limite atual: " + std::to_string(atual) + ". Novo limite (1 a 10):", atual, 1,
            10);
        // Nothing returned means the person cancelled, so the limit stays as it was.
        if (!novo) return;
        tentar_na_tela(
            *this, pj,
            [&] {
                AuthManager auth(ambiente_.caminhos, ambiente_.hash);
                auth.alterar_limite_acessos(conta, *novo);
            },
            "alterar o limite de acessos");
        recarregar();
    };

    auto* botoes = new QHBoxLayout();
    // One entry per button: nome is the widget's object name, texto is the caption and rodar is
    // the action. The entries are temporary, so each action is handed to fabrica_.botao before the
    // loop moves on.
    struct Acao {
        const char* nome;
        QString texto;
        std::string_view fundo, texto_cor;
        std::function<void()> rodar;
    };
    for (const Acao& a :
         {Acao{"acessos_adicionar", QStringLiteral("Adicionar acesso"), COR_VERDE, COR_PRETO, adicionar},
          Acao{"acessos_remover", QStringLiteral("Remover selecionado"), COR_VERMELHO, COR_TEXTO, remover},
          Acao{"acessos_limite", QStringLiteral("Alterar limite de acessos"), COR_DOURADO, COR_PRETO, limite}}) {
        auto* b = fabrica_.botao(janela, a.texto, a.rodar, COR_HOVER);
        b->setObjectName(QString::fromUtf8(a.nome));
        // Replaces the colours given at creation, which allow no separate text colour for each
        // button.
        pintar_botao(b, {a.fundo, a.texto_cor, COR_HOVER, COR_TEXTO});
        botoes->addWidget(b);
    }
    botoes->addStretch(1);
    auto* fechar = fabrica_.botao(
        janela, QStringLiteral("Fechar"),
        [pj] {
            if (pj) pj->close();
        },
        COR_HOVER);
    fechar->setObjectName(QStringLiteral("acessos_fechar"));
    pintar_botao(fechar, {COR_CINZA, COR_TEXTO, COR_HOVER, COR_TEXTO});
    botoes->addWidget(fechar);
    p.corpo->addLayout(botoes);
    // Deleting from the table goes through the same selection check and confirmation as the
    // button.
    anexar_acao_apagar(tabela, remover);
    return janela;
}

// ---- Trocar de perfil ----

QDialog* QuilloraApp::popup_trocar_perfil() {
    // The list is read before the popup is created, so a failed read returns null without showing
    // a half-built window. A user with no account skips the read and sees the text for no other
    // profile.
    std::vector<AcessoConta> outros;
    if (user_.conta_id != 0) {
        const bool ok = tentar_na_tela(
            *this, this,
            [&] {
                AuthManager auth(ambiente_.caminhos, ambiente_.hash);
                // The current person is left out by id, so another person with the same display
                // name still appears.
                for (AcessoConta& a : auth.listar_acessos(user_.conta_id))
                    if (a.id != user_.id) outros.push_back(std::move(a));
            },
            "listar os perfis da conta");
        if (!ok) return nullptr;
    }
    Popup p = fabrica_.popup_base(QStringLiteral("Trocar de perfil"));
    QDialog* janela = p.janela;
    janela->setObjectName(QStringLiteral("popup_trocar_perfil"));
    janela->resize(820, 520);
    p.corpo->addWidget(rotulo(janela, QStringLiteral("Escolha um perfil"), 24, true, COR_DOURADO_CLARO));
    auto* explica = rotulo(janela,
                           QStringLiteral("Escolha outro perfil da casa. O perfil atual não aparece nesta lista para "
                                          "evitar pedir senha à toa."),
                           10, false, COR_TEXTO_FRACO);
    explica->setWordWrap(true);
    p.corpo->addWidget(explica);
    if (outros.empty()) {
        auto* nada =
            rotulo(janela, QStringLiteral("Não há outro perfil cadastrado para trocar."), 13, true, COR_TEXTO_FRACO);
        nada->setObjectName(QStringLiteral("trocar_nenhum"));
        p.corpo->addWidget(nada);
        p.corpo->addStretch(1);
        return janela;
    }
    auto* rolagem = new QScrollArea(janela);
    rolagem->setWidgetResizable(true);
    rolagem->setFrameShape(QFrame::NoFrame);
    auto* grade_w = new QWidget();
    pintar(grade_w, COR_CARD);
    auto* grade = new QGridLayout(grade_w);
    grade->setSpacing(12);
    // Equal stretch gives the four columns the same share of the width, even when the last row is
    // not full.
    for (int c = 0; c < 4; ++c) grade->setColumnStretch(c, 1);
    QPointer<QDialog> pj(janela);
    int i = 0;
    for (const AcessoConta& a : outros) {
        // O cartão é um botão: o clique em qualquer ponto dele e o Enter com o foco nele trocam.
        auto* cartao = new QPushButton(grade_w);
        cartao->setObjectName(QStringLiteral("perfil_%1").arg(q(a.username)));
        cartao->setFlat(true);
        cartao->setAutoDefault(false);
        cartao->setCursor(Qt::PointingHandCursor);
        cartao->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; }"
                                             "QPushButton:focus, QPushButton:hover { border: 1px solid %3; }")
                                  .arg(qcor(COR_CARD_2), qcor(COR_BORDA), qcor(COR_DOURADO)));
        auto* v = new QVBoxLayout(cartao);
        v->setContentsMargins(10, 12, 10, 12);
        auto* imagem = new QLabel(cartao);
        // Without this the picture would take the mouse events, and a click on it would not reach
        // the card's button.
        imagem->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString nome = nome_mostrado(a.display_name, a.username);
        const QPixmap foto = carregar_foto_perfil_tk(a.profile_photo, 74);
        if (!foto.isNull()) {
            imagem->setPixmap(foto);
        } else {
            mostrar_iniciais(imagem, nome, 20);
            // Measured after mostrar_iniciais has set the larger font; the metrics of the default
            // font would give too small a box.
            imagem->setFixedSize(imagem->fontMetrics().averageCharWidth() * 4 + 24, imagem->fontMetrics().height() * 2);
        }
        v->addWidget(imagem, 0, Qt::AlignHCenter);
        auto* rotulo_nome = new QLabel(texto_quebravel(nome), cartao);
        rotulo_nome->setAttribute(Qt::WA_TransparentForMouseEvents);
        rotulo_nome->setFont(fonte(11, true));
        rotulo_nome->setWordWrap(true);
        // Quebra aos 140 px, como pede o cartão: sem a largura fixa, o rótulo quebrável fica com a
        // largura que o layout estima e parte até um nome curto como "Beto Souza".
        rotulo_nome->setFixedWidth(140);
        rotulo_nome->setAlignment(Qt::AlignCenter);
        rotulo_nome->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(qcor(COR_TEXTO)));
        v->addWidget(rotulo_nome, 0, Qt::AlignHCenter);
        // A QPushButton takes its size hint from its own text and icon, not from a layout placed
        // inside it. The minimum height keeps the picture and name from being cut.
        cartao->setMinimumHeight(v->sizeHint().height());
        // The login name is copied into the handler because a refers to outros, which is gone once
        // this function returns.
        connect(cartao, &QPushButton::clicked, this, [this, pj, username = a.username] {
            if (pj) pj->close();
            // Depois do clique: a troca pode pedir senha e refazer a janela.
            QTimer::singleShot(0, this, [this, username] { trocar_para_usuario(username); });
        });
        // Cards fill rows of four from left to right: the sixth card, i = 5, goes to row 1, column
        // 1.
        grade->addWidget(cartao, i / 4, i % 4);
        ++i;
    }
    // An empty row below the last card takes the spare height and keeps the cards together at the
    // top. With five cards they use rows 0 and 1, and row 2 stretches.
    grade->setRowStretch(i / 4 + 1, 1);
    rolagem->setWidget(grade_w);
    p.corpo->addWidget(rolagem, 1);
    return janela;
}

// Asks for the other person's password and starts the transition only when it is accepted. A call
// made while a switch is already running is ignored.
void QuilloraApp::trocar_para_usuario(const std::string& username) {
    if (trocando_pessoa_) return;
    // Both names are trimmed and put in lower case before comparing, so " Ana " and "ana" are the
    // same person.
    const std::string chave = minusculas(aparar(username));
    if (chave == minusculas(aparar(user_.username))) {
        dialogos().informacao(this, "Perfil atual", "Você já está usando este perfil.");
        return;
    }
    auto senha = dialogos().pedir_texto(this, "Senha do perfil", "Digite a senha deste perfil:", {}, true);
    // Cancelling gives no value and ends here. An empty password is still a value and goes on to
    // validar_senha.
    if (!senha) return;
    RegistroPessoa novo;
    const bool ok = tentar_na_tela(
        *this, this,
        [&] {
            AuthManager auth(ambiente_.caminhos, ambiente_.hash);
            novo = auth.validar_senha(chave, *senha);
        },
        "trocar de perfil");
    // A senha não fica na memória da janela além do necessário.
    std::fill(senha->begin(), senha->end(), '\0');
    // A refused password leaves the current person in place, and no flag has been set yet, so
    // another attempt can follow.
    if (!ok) return;
    transicao_troca(novo);
}

void QuilloraApp::transicao_troca(const RegistroPessoa& novo) {
    // Set before the animation starts, so trocar_para_usuario refuses a second switch until this
    // one ends. concluir clears it if this window survives.
    trocando_pessoa_ = true;
    QPointer<QuilloraApp> eu(this);
    // Holds its own copy of novo, because the transition calls it about a second after this
    // function has returned and the reference may no longer be valid.
    auto concluir = [eu, novo] {
        // Quem fechou a janela no meio da transição saiu do programa: não há troca a fazer.
        if (!eu || eu->saindo_para_outra_janela_) return;
        // Set before the signal, so code that runs while the signal is handled can already see
        // that this window is leaving for another one. It also makes a repeated call of concluir
        // return early.
        eu->saindo_para_outra_janela_ = true;
        emit eu->pediu_troca_de_pessoa(novo);
        // O fluxo destrói esta janela ao trocar. Se ela ainda existe, a troca foi recusada (a conta
        // da outra pessoa presa por outra instância, por exemplo) e a pessoa atual continua: fechar
        // a janela volta a encerrar o programa e uma nova troca volta a pedir a senha.
        if (eu) {
            eu->saindo_para_outra_janela_ = false;
            eu->trocando_pessoa_ = false;
        }
    };
    TransicaoTroca* tela = nullptr;
    try {
        // O logo do menu lateral já vem reduzido; a transição o quer maior, do arquivo.
        QPixmap logo;
        const QString arquivo = q(texto_utf8(ambiente_.caminhos.logo_path));
        // When there is no logo file the pixmap stays null, and the transition paints its monogram
        // instead.
        if (fs::is_regular_file(ambiente_.caminhos.logo_path)) logo.load(arquivo);
        tela = new TransicaoTroca(logo, nome_mostrado(novo.display_name, novo.username), concluir);
        // Covers the current window but never goes below 900 x 560, which leaves room for the logo
        // and both texts.
        tela->semear(QSize(std::max(900, width()), std::max(560, height())));
        tela->move(frameGeometry().topLeft());
        tela->show();
        tela->raise();
        tela->comecar();
    } catch (...) {
        // Sem a animação a troca acontece do mesmo jeito.
        delete tela;
        // The transition is deleted first, so its timer cannot call concluir a second time.
        // Deleting is harmless when the failure came before the window existed, since tela is then
        // null.
        concluir();
    }
}

}  // namespace quillora
