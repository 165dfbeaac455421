/*
 * Builds two modal windows, one for help and one for release notes, along with the Portuguese
 * texts they show. Each opener creates a dialog that deletes itself on close, fills it through the
 * shared button and text box helpers, shows it without blocking and returns the pointer. The help
 * body is a fixed text, extended with a list of backup copies when the caller supplies a database
 * path. The buttons run later, from the event loop, so what their handlers capture has to stay
 * valid until then. The two openers differ on failure: the notes window catches its own
 * construction errors and falls back to a simple message, while the help window handles errors
 * only inside its tutorial button.
 */
#include "ui/ajuda.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "core/caminhos.h"
#include "core/registro_falhas.h"
#include "store/copias.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/janela.h"
#include "ui/tema.h"

namespace quillora {

namespace {

using apoio::q;

// Auto-default is turned off because a push button inside a QDialog has it on by default, and
// Enter would then press one of these buttons. The dono passed in becomes the Qt parent and frees
// the button.
QPushButton* botao_janela(QWidget* dono, const QString& texto, std::string_view fundo, std::string_view cor_texto) {
    auto* b = new QPushButton(texto, dono);
    b->setFlat(true);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(fonte(10, true));
    pintar_botao(b, {fundo, cor_texto, COR_HOVER, COR_TEXTO});
    return b;
}

// The minimum height comes from the font metrics, so the font has to be set before it is computed.
// With a line spacing of 18 pixels, 16 lines give 18 * 16 + 12 = 300 pixels. The text goes in as
// plain text, so characters such as < are shown and not read as markup.
QTextEdit* caixa_texto(QWidget* dono, const QString& texto, int pontos, int linhas) {
    auto* t = new QTextEdit(dono);
    t->setReadOnly(true);
    t->setLineWrapMode(QTextEdit::WidgetWidth);
    t->setFont(fonte(pontos));
    t->setPlainText(texto);
    t->setMinimumHeight(t->fontMetrics().lineSpacing() * linhas + 12);
    pintar(t, COR_CARD_2, COR_TEXTO);
    return t;
}

}  // namespace

// The text ends without a line break; the help window adds a blank line itself before appending
// the list of copies.
QString texto_ajuda() {
    return QStringLiteral(
        "O Quillora é um controle financeiro offline para Windows. Tudo o que você cadastra fica guardado "
        "neste computador, na pasta de dados do programa; nada é enviado para a internet.\n\n"
        "Contas e saldos:\n"
        "• Cadastre um saldo para cada pessoa e banco (ou dinheiro físico).\n"
        "• Transferências, saques e recebimentos ficam registrados em Movimentações.\n"
        "• Recebimentos agendados entram no saldo na data marcada.\n\n"
        "Cartões:\n"
        "• Todo cartão novo precisa estar vinculado a uma conta.\n"
        "• Cartões da mesma conta (físico e virtual) dividem o mesmo limite.\n"
        "• Dias de fechamento e vencimento definem em qual fatura cada compra cai.\n\n"
        "Despesas:\n"
        "• Registre boletos, compras no cartão, parcelamentos e despesas mensais recorrentes.\n"
        "• A categoria Cartão exige escolher um cartão.\n"
        "• Pagamentos parciais e juros por dia de atraso são calculados automaticamente.\n\n"
        "Investimentos e relatórios:\n"
        "• Aplicações, resgates e proventos ficam ligados à conta de origem.\n"
        "• Cotações e taxas são buscadas na internet só quando você pede.\n"
        "• Os relatórios geram planilhas do Excel por período de meses e o recibo de rendimentos em PDF.\n"
        "• Os valores de impostos são apenas uma estimativa de apoio.\n\n"
        "Atalhos úteis:\n"
        "• Ctrl + A: seleciona tudo em um campo ou tabela.\n"
        "• Ctrl + C: copia o texto ou as linhas selecionadas de uma tabela.\n"
        "• Ctrl + V: cola.\n"
        "• Ctrl + X: recorta.\n"
        "• Delete: apaga os itens selecionados nas tabelas que permitem.\n"
        "• Enter: confirma o formulário aberto; Esc volta ao início.\n\n"
        "Segurança:\n"
        "• As senhas ficam guardadas apenas de forma criptografada.\n"
        "• Cada pessoa da família entra com a própria senha no mesmo nome de conta.\n"
        "• Faça backup da conta pelo menu do perfil de vez em quando.");
}

namespace {

// AAAA-MM-DD[ HH:MM:SS] como dd/mm/aaaa[ HH:MM].
QString data_da_copia(const std::string& quando) {
    // Shorter strings come back unchanged, which also keeps the substr calls below inside the
    // string. The pieces are cut by position with no check that they are digits: "2024-03-05
    // 14:30:00" becomes "05/03/2024 às 14:30", and the time is left out when there are fewer than
    // 16 characters.
    if (quando.size() < 10) return q(quando);
    QString t = q(quando.substr(8, 2) + "/" + quando.substr(5, 2) + "/" + quando.substr(0, 4));
    if (quando.size() >= 16) t += QStringLiteral(" às ") + q(quando.substr(11, 5));
    return t;
}

// Picks the unit by size: 1023 stays "1023 bytes", and 1572864 becomes "1,5 MB". QString::number
// always writes a point as the decimal mark, hence the swap for a comma.
QString tamanho(std::uintmax_t bytes) {
    if (bytes < 1024) return QStringLiteral("%1 bytes").arg(bytes);
    // Kilobytes are rounded up: 1024 gives 1 KB and 1025 gives 2 KB. Just under one megabyte this
    // reads "1024 KB".
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
    QString mb = QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
    mb.replace(QLatin1Char('.'), QLatin1Char(','));
    return mb + QStringLiteral(" MB");
}

}  // namespace

QString texto_copias_seguranca(const std::vector<CopiaSeguranca>& copias, const std::filesystem::path& pasta) {
    // The folder is filled in last. Chained arg calls search the text again each time, so a folder
    // name containing something like %2 would be altered if another arg followed it.
    QString t = QStringLiteral(
                    "Cópias de segurança:\n"
                    "• O Quillora guarda sozinho uma cópia desta conta na primeira abertura de cada dia (ficam as %1 "
                    "últimas) e antes de restaurar um backup, atualizar o banco ou importar arquivos (ficam as %2 "
                    "últimas).\n"
                    "• Pasta das cópias: %3\n")
                    .arg(COPIAS_DIARIAS_MANTIDAS)
                    .arg(COPIAS_ANTES_MANTIDAS)
                    .arg(q(texto_utf8(pasta)));
    // The header already ends with a line break, so this sentence and the joined list both start
    // on a line of their own.
    if (copias.empty()) return t + QStringLiteral("• Ainda não há cópias desta conta.");
    QStringList linhas;
    // Lines keep the order of the vector received; nothing is sorted here. The three values go
    // into a single arg call, which replaces them in one pass, so a percent sign in the reason is
    // left alone.
    for (const CopiaSeguranca& c : copias)
        linhas << QStringLiteral("• %1 — %2 — %3").arg(data_da_copia(c.quando), q(c.motivo), tamanho(c.bytes));
    return t + linhas.join(QLatin1Char('\n'));
}

// This text is a fixed literal, while the window that shows it takes its version number from
// APP_VERSION. Changing that constant changes the titles but not these notes.
QString texto_notas_atualizacao() {
    return QStringLiteral(
        "O que mudou nesta versão:\n\n"
        "Cartões e faturas:\n"
        "• Limite, dia de fechamento e dia de vencimento são preenchidos a partir de outro cartão da mesma conta.\n"
        "• Despesas no cartão são lançadas pela data da compra, e a fatura é calculada sozinha.\n"
        "• Cada conta mostra as próximas faturas dos seus cartões.\n"
        "• Cartões físicos e virtuais da mesma conta dividem um só limite.\n\n"
        "Despesas:\n"
        "• Parcelamentos sem cartão, com uma conta vinculada opcional.\n"
        "• Nova categoria Empréstimo.\n"
        "• Despesas recorrentes criam a do mês seguinte quando a atual é paga, nunca mais de uma em aberto, "
        "e o dia 31 continua no fim do mês.\n"
        "• Cores pelo vencimento e um botão de calendário em todo campo de data.\n\n"
        "Contas e limite:\n"
        "• O painel inicial tem cinco cartões: saldo, limite, investimentos, dívidas e situação líquida "
        "(saldo menos dívidas).\n"
        "• Novo tipo de conta Empresa e até 10 pessoas por conta da família.\n\n"
        "Investimentos:\n"
        "• O resgate sugere a conta que fez a aplicação.\n\n"
        "Importação de fatura:\n"
        "• Novos importadores do Banco Inter e da Porto Seguro.\n\n"
        "Relatórios e backup:\n"
        "• As exportações vão para a pasta Documentos\\Quillora Relatórios, com a hora no nome de cada arquivo.\n"
        "• Exportação e importação da conta inteira (.dp) no menu do perfil.\n\n"
        "Observação importante:\n"
        "• Os valores de impostos são só um apoio: confira sempre com os informes oficiais.");
}

// dialogos and servicos are kept by reference in the button handlers, so both must outlive the
// window. caminhos may be null and is read only during this call; the handlers use a copy of the
// log path.
QDialog* abrir_janela_ajuda(QWidget* dono, Dialogos& dialogos, ServicosSistema& servicos, const std::string& site_ajuda,
                            AcoesAjuda acoes, const Caminhos* caminhos) {
    auto* j = new QDialog(dono);
    j->setObjectName(QStringLiteral("janela_ajuda"));
    // Closing destroys the dialog, so a caller must not use the returned pointer after that
    // without a guard such as QPointer.
    j->setAttribute(Qt::WA_DeleteOnClose);
    j->setModal(true);
    j->setWindowTitle(QStringLiteral("Ajuda - Quillora"));
    j->resize(680, 540);
    j->setMinimumSize(620, 500);
    pintar(j, COR_CARD);
    if (caminhos) configurar_icone_janela(j, *caminhos);
    auto* raiz = new QVBoxLayout(j);
    raiz->setContentsMargins(22, 18, 22, 18);
    auto* cabeca = new QLabel(QStringLiteral("Como usar o Quillora"), j);
    cabeca->setFont(fonte(24, true));
    pintar(cabeca, COR_CARD, COR_DOURADO_CLARO);
    raiz->addWidget(cabeca);
    // Without caminhos the log path is empty, and that empty path is what the calls below receive.
    const std::filesystem::path log = caminhos ? caminhos->migration_log : std::filesystem::path();
    QString corpo = texto_ajuda();
    // An empty database path means there is no open account to list copies for, and the help shows
    // only the fixed text.
    if (!acoes.banco.empty()) {
        // Sem a lista a ajuda continua útil.
        passo_opcional(log, "ajuda: lista das cópias de segurança", [&] {
            const auto pasta = pasta_copias_de(acoes.banco);
            // The whole addition is built before it is appended, so if listing the copies throws,
            // corpo still holds the complete help text.
            corpo += QStringLiteral("\n\n") + texto_copias_seguranca(listar_copias(acoes.banco, pasta), pasta);
        });
    }
    // The box receives the text here, so the optional list must already be in corpo.
    auto* texto = caixa_texto(j, corpo, 11, 16);
    texto->setObjectName(QStringLiteral("texto_ajuda"));
    raiz->addWidget(texto, 1);
    auto* linha = new QHBoxLayout();
    auto* site = botao_janela(j, QStringLiteral("Abrir site oficial"), COR_DOURADO, COR_PRETO);
    site->setObjectName(QStringLiteral("ajuda_site"));
    auto* repetir = botao_janela(j, QStringLiteral("Repetir tutorial"), COR_CARD_2, COR_TEXTO);
    repetir->setObjectName(QStringLiteral("ajuda_repetir_tutorial"));
    auto* fechar = botao_janela(j, QStringLiteral("Fechar"), COR_CINZA, COR_TEXTO);
    fechar->setObjectName(QStringLiteral("ajuda_fechar"));
    for (QPushButton* b : {site, repetir, fechar}) linha->addWidget(b, 1);
    raiz->addLayout(linha);

    // The address is copied because the click comes after this function has returned. Using j as
    // context drops the connection when the dialog is destroyed.
    QObject::connect(site, &QPushButton::clicked, j, [&servicos, site_ajuda] { servicos.abrir_endereco(site_ajuda); });
    QObject::connect(fechar, &QPushButton::clicked, j, &QDialog::close);
    // Both pointers turn null if their widget is destroyed, so the handler can test them instead
    // of touching freed memory.
    QPointer<QDialog> pj(j);
    QPointer<QWidget> pdono(dono);
    QObject::connect(repetir, &QPushButton::clicked, j, [pj, pdono, &dialogos, acoes, log] {
        try {
            // The reset runs before the window closes. If it throws, the help is still open and
            // serves as parent for the error message, and the tutorial is not scheduled.
            if (acoes.zerar_tutorial) acoes.zerar_tutorial();
            // With WA_DeleteOnClose, close only schedules the deletion for the event loop, so this
            // handler and its captures remain usable for the lines below.
            if (pj) pj->close();
            if (acoes.mostrar_tutorial) {
                // O temporizador pertence ao dono: a ajuda já terá sido destruída quando ele disparar.
                QObject* contexto = pdono ? static_cast<QObject*>(pdono.data()) : qApp;
                // The callback is copied into the timer because the click handler dies with the
                // dialog. If the context object is destroyed within the 150 ms, the call is
                // dropped. The surrounding try has ended by the time it fires, so its catch does
                // not cover the tutorial itself.
                QTimer::singleShot(150, contexto, [mostrar = acoes.mostrar_tutorial, log] {
                    passo_opcional(log, "ajuda: repetir o tutorial", mostrar);
                });
            }
        } catch (...) {
            // O motivo vem depois dos dois-pontos: a recusa nossa como é; uma falha inesperada, em
            // português, com o detalhe no registro.
            dialogos.erro(pj, "Erro",
                          "Não consegui abrir o tutorial novamente:\n" +
                              texto_da_falha(log, "abrir o tutorial novamente", std::current_exception(),
                                             "Erro inesperado; nada foi alterado."));
        }
    });
    // show returns at once, unlike exec; the modal flag is what blocks the other windows while the
    // help is open.
    j->show();
    j->raise();
    return j;
}

QDialog* abrir_notas_atualizacao(QWidget* dono, Dialogos& dialogos, bool automatico, const std::string& versao_anterior,
                                 const Caminhos* caminhos) {
    // Declared outside the try so that the catch can delete a half-built window. It stays null if
    // creating the dialog itself throws, and deleting null does nothing.
    QDialog* j = nullptr;
    try {
        j = new QDialog(dono);
        j->setObjectName(QStringLiteral("janela_notas"));
        j->setAttribute(Qt::WA_DeleteOnClose);
        j->setModal(true);
        j->setWindowTitle(QStringLiteral("Notas da atualização - Quillora %1").arg(q(APP_VERSION)));
        j->resize(720, 560);
        j->setMinimumSize(660, 520);
        pintar(j, COR_FUNDO);
        if (caminhos) configurar_icone_janela(j, *caminhos);
        auto* raiz = new QVBoxLayout(j);
        raiz->setContentsMargins(14, 14, 14, 14);
        auto* cartao = new QFrame(j);
        pintar(cartao, COR_CARD, {}, COR_BORDA);
        raiz->addWidget(cartao);
        auto* corpo = new QVBoxLayout(cartao);
        corpo->setContentsMargins(20, 18, 20, 18);
        auto* topo = new QHBoxLayout();
        auto* logo = new QLabel(cartao);
        logo->setObjectName(QStringLiteral("notas_logo"));
        QPixmap imagem;
        // The pixmap stays null when there are no paths, the file does not exist or the image
        // cannot be loaded; all three cases lead to the badge below.
        if (caminhos) {
            const QString arquivo = QString::fromStdString(texto_utf8(caminhos->logo_path));
            if (QFile::exists(arquivo)) imagem.load(arquivo);
        }
        if (!imagem.isNull()) {
            // The aspect ratio is kept inside a 76 by 76 box: a 200 by 100 image becomes 76 by 38.
            logo->setPixmap(imagem.scaled(76, 76, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            logo->setProperty("q_emblema", false);
        } else {
            // Sem logo: um selo dourado com as iniciais do produto.
            logo->setText(QStringLiteral("QL"));
            // The font must be set before the width is measured. An average character width of 12
            // gives a badge 12 * 4 + 24 = 72 pixels wide.
            logo->setFont(fonte(18, true));
            logo->setAlignment(Qt::AlignCenter);
            logo->setFixedSize(logo->fontMetrics().averageCharWidth() * 4 + 24, 56);
            pintar(logo, COR_DOURADO, COR_TEXTO_ATIVO);
            logo->setProperty("q_emblema", true);
        }
        topo->addWidget(logo, 0, Qt::AlignTop);
        auto* textos = new QVBoxLayout();
        auto* titulo = new QLabel(QStringLiteral("Quillora %1").arg(q(APP_VERSION)), cartao);
        titulo->setFont(fonte(22, true));
        pintar(titulo, COR_CARD, COR_DOURADO_CLARO);
        QString sub =
            automatico ? QStringLiteral("Atualização instalada com sucesso") : QStringLiteral("Notas da versão");
        // The previous version is shown only after an automatic update; when the notes are opened
        // by hand it is ignored, even if given.
        if (automatico && !versao_anterior.empty())
            sub += QStringLiteral(" • versão anterior: %1").arg(QString::fromStdString(versao_anterior));
        auto* subtitulo = new QLabel(sub, cartao);
        subtitulo->setObjectName(QStringLiteral("notas_subtitulo"));
        subtitulo->setFont(fonte(10));
        pintar(subtitulo, COR_CARD, COR_TEXTO_FRACO);
        textos->addWidget(titulo);
        textos->addWidget(subtitulo);
        topo->addLayout(textos, 1);
        corpo->addLayout(topo);
        auto* texto = caixa_texto(cartao, texto_notas_atualizacao(), 10, 14);
        texto->setObjectName(QStringLiteral("texto_notas"));
        corpo->addWidget(texto, 1);
        auto* fechar = botao_janela(cartao, QStringLiteral("Fechar"), COR_DOURADO, COR_TEXTO_ATIVO);
        fechar->setObjectName(QStringLiteral("notas_fechar"));
        QObject::connect(fechar, &QPushButton::clicked, j, &QDialog::close);
        corpo->addWidget(fechar, 0, Qt::AlignRight);
        // Forces the layout to settle before the window is shown, so the width and height used for
        // centring already respect the size constraints.
        j->layout()->activate();
        // Centres over the owner: an owner at x 100 and 1000 wide, with a 720 wide window, gives
        // 100 + 280 / 2 = 240. When the owner is smaller than the window, max keeps the offset at
        // 0 and the window starts at the owner's edge. Without an owner the position is not set
        // here.
        if (dono) {
            const QRect g = dono->frameGeometry();
            const int x = g.x() + std::max(0, (g.width() - j->width()) / 2);
            const int y = g.y() + std::max(0, (g.height() - j->height()) / 2);
            j->move(x, y);
        }
        j->show();
        j->raise();
        return j;
    } catch (...) {
        // The window goes away before the message appears, since a modal dialog already on screen
        // would otherwise remain behind it. The message therefore uses dono as parent, and the
        // current exception can still be read inside this catch.
        delete j;
        const std::filesystem::path log = caminhos ? caminhos->migration_log : std::filesystem::path();
        dialogos.informacao(
            dono, "Notas da atualização",
            "Quillora " + std::string(APP_VERSION) + "\n\nNão consegui abrir a janela completa de notas.\n" +
                texto_da_falha(log, "abrir a janela completa de notas", std::current_exception(), "Erro inesperado."));
        // Callers must accept null: it means the notes were replaced by the short message.
        return nullptr;
    }
}

}  // namespace quillora
