// Fábrica de widgets e comandos de teclado dirigidos como o usuário: digitando, clicando,
// apertando Enter e espaço nos widgets reais.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <fstream>

#include "comum/espera_qt.h"
#include "comum/pasta_temp.h"
#include "comum/relogio_parado.h"
#include "core/relogio.h"
#include "ui/dialogos.h"
#include "ui/fabrica.h"
#include "ui/teclado.h"
#include "ui/tema.h"

using namespace quillora;

namespace {

// Drives the widget factory, the Qt dialogs and the keyboard filter through real widgets, using
// simulated clicks and keys. Janela supplies a window with a layout, a Fabrica on top of it and a
// counter fed by the factory's click callback. Tests that send input through it first add their
// widgets to the layout and then call mostrar, because focus and clicks need a window on screen.
// Colours are read back from the q_fundo and q_texto properties, except in the check box test,
// which looks at pixels. Dialogs that block their caller are answered by a timer started
// beforehand.
struct Janela {
    QWidget w;
    int cliques = 0;
    // Must stay declared after w, whose address it receives: members are built in this order and
    // destroyed in reverse, so the factory goes before its window. The callback holds this, so a
    // Janela has to stay where it was built.
    Fabrica fab{&w, nullptr, [this] { ++cliques; }};
    Janela() {
        w.resize(800, 600);
        new QVBoxLayout(&w);
    }
    // Shows the window and makes it the active one, so that setFocus on a field takes effect and
    // keys reach it. windowHandle() is null until the native window exists, hence the check before
    // isExposed(). A timeout is reported as a failure but the test goes on.
    void mostrar() {
        w.show();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(quillora::teste::esperar_ate([this] { return w.windowHandle() && w.windowHandle()->isExposed(); }))
            << "a janela de teste nunca apareceu";
    }
};

// Looks for visible dialogs because a closed one can stay among the top-level widgets until it is
// deleted. Returns null when no date picker is open.
QDialog* seletor_aberto() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("seletor_data") && w->isVisible()) return qobject_cast<QDialog*>(w);
    }
    return nullptr;
}

}  // namespace

// Uma caixa de marcar pintada com o fundo do cartão (como nos formulários) ainda mostra o
// quadradinho desmarcado: o fundo da folha de estilo não pode ir para ele.
TEST(Fabrica, CaixaDeMarcarPintadaMostraOQuadradinhoDesmarcado) {
    for (const auto fundo : {COR_CARD, COR_CARD_2, COR_FUNDO}) {
        SCOPED_TRACE(std::string(fundo));
        QWidget pai;
        pintar(&pai, fundo);
        auto* caixa = new QCheckBox(QStringLiteral("Programar próximo pagamento"), &pai);
        pintar(caixa, fundo, COR_TEXTO);
        caixa->adjustSize();
        // The box sits at the parent's origin and the parent takes its size, so the indicator
        // rectangle, given in the box's coordinates, also fits the grabbed image of the parent.
        pai.resize(caixa->size());
        const QImage img = pai.grab().toImage();
        QStyleOptionButton opcao;
        // Copies the box's state, size and palette into the option; the style needs them to work
        // out where the indicator is drawn.
        opcao.initFrom(caixa);
        const QRect quadrado = caixa->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opcao, caixa);
        // An empty rectangle would leave the loops without a pixel, and the failure would then
        // seem to be about colour.
        ASSERT_FALSE(quadrado.isEmpty());
        const QColor cor_fundo = qcolor(fundo);
        // Largest lightness difference from the background, on QColor's 0 to 255 scale. One clear
        // pixel, such as the indicator's border, is enough: on a background of lightness 30, a
        // pixel of 91 differs by 61 and passes.
        int maior = 0;
        for (int y = quadrado.top(); y <= quadrado.bottom(); ++y)
            for (int x = quadrado.left(); x <= quadrado.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                maior = std::max(maior, std::abs(c.lightness() - cor_fundo.lightness()));
            }
        EXPECT_GT(maior, 60) << "o quadradinho se confunde com o fundo";
    }
}

// As caixas de digitar e o seletor de arquivos desenhados pelo Qt não têm tradução carregada: os
// botões que a pessoa vê têm de sair em português mesmo assim.
TEST(DialogosQt, CaixasDeDigitarEOSeletorDeArquivosTemBotoesEmPortugues) {
    DialogosQt dialogos;
    teste::PastaTemp pasta("ql_dialogos");
    std::vector<QStringList> vistos;
    QTimer vigia;
    vigia.setInterval(5);
    // The dialog calls below do not return until their dialog closes, but the dialog's own event
    // loop keeps this timer firing. Each tick notes the visible buttons of an open input or file
    // dialog and rejects it, which lets the blocked call return.
    QObject::connect(&vigia, &QTimer::timeout, [&vistos] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* caixa = qobject_cast<QDialog*>(w);
            if (!caixa || !caixa->isVisible()) continue;
            if (!qobject_cast<QInputDialog*>(caixa) && !qobject_cast<QFileDialog*>(caixa)) continue;
            QStringList textos;
            for (QPushButton* b : caixa->findChildren<QPushButton*>()) {
                if (!b->isVisible()) continue;
                // The ampersand marks the shortcut letter and is not shown, so it is removed
                // before the texts are compared.
                textos << b->text().remove(QLatin1Char('&'));
                // Na caixa de digitar, o OK aceita o valor inicial (um número dentro do intervalo).
                if (qobject_cast<QInputDialog*>(caixa) && b->text() == QStringLiteral("OK") && !b->isEnabled())
                    textos << QStringLiteral("OK desligado");
            }
            vistos.push_back(textos);
            // Rejecting stands for a person who cancels; that is why the five calls below are
            // expected to return nothing.
            caixa->reject();
        }
    });
    // Started before the first dialog call; otherwise nothing would close that dialog and the test
    // would hang.
    vigia.start();
    EXPECT_FALSE(dialogos.pedir_texto(nullptr, "Senha do perfil", "Digite a senha deste perfil:", "", true));
    EXPECT_FALSE(dialogos.pedir_inteiro(nullptr, "Limite de acessos", "Novo limite (1 a 10):", 5, 1, 10));
    EXPECT_FALSE(dialogos.abrir_arquivo(nullptr, "Escolher", "Planilhas (*.xlsx)", pasta.caminho().string()));
    EXPECT_TRUE(dialogos.abrir_arquivos(nullptr, "Escolher", "CSV (*.csv)", pasta.caminho().string()).empty());
    EXPECT_FALSE(dialogos.salvar_arquivo(nullptr, "Salvar", "PDF (*.pdf)", (pasta / "recibo.pdf").string()));
    // Two input boxes and three file choosers, each noted once. A different count means that a
    // dialog was missed or seen twice.
    ASSERT_EQ(vistos.size(), 5u);
    for (const QStringList& textos : vistos) {
        SCOPED_TRACE(textos.join(QLatin1Char('|')).toStdString());
        EXPECT_TRUE(textos.contains(QStringLiteral("Cancelar")));
        EXPECT_FALSE(textos.contains(QStringLiteral("Cancel")));
        EXPECT_FALSE(textos.contains(QStringLiteral("Open")) || textos.contains(QStringLiteral("Save")));
        EXPECT_FALSE(textos.contains(QStringLiteral("OK desligado")));
    }
}

// Sem pasta pedida, o seletor de abrir não começa na pasta do programa: começa nos downloads (ou
// na pasta do usuário) e, depois de uma escolha, na pasta do último arquivo escolhido.
TEST(DialogosQt, SeletorDeAbrirComecaNosDownloadsEDepoisNaUltimaPasta) {
    DialogosQt dialogos;
    teste::PastaTemp pasta("ql_dialogos");
    const std::string arquivo = (pasta / "extrato.csv").string();
    // The file has to exist, since a chooser for opening files does not accept a missing one. The
    // temporary stream closes it at the end of this statement.
    std::ofstream(arquivo) << "data,valor\n";
    std::vector<QString> pastas;
    QTimer vigia;
    vigia.setInterval(5);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* caixa = qobject_cast<QFileDialog*>(w);
            if (!caixa || !caixa->isVisible()) continue;
            pastas.push_back(caixa->directory().absolutePath());
            // The first chooser picks the file, which gives the program a last folder to remember;
            // the second is cancelled after its starting folder is noted.
            if (pastas.size() == 1) {
                caixa->selectFile(QString::fromStdString(arquivo));
                // accept() is protected in QFileDialog but public in QDialog, hence the cast. The
                // call is virtual, so QFileDialog's own version still runs and handles the
                // selected file.
                static_cast<QDialog*>(caixa)->accept();
            } else {
                caixa->reject();
            }
        }
    });
    vigia.start();
    EXPECT_EQ(dialogos.abrir_arquivo(nullptr, "Escolher", "CSV (*.csv)", ""), arquivo);
    // Goes through the same DialogosQt object and again asks for no folder, so the starting folder
    // comes from the choice made above, even though this is the chooser for several files.
    EXPECT_TRUE(dialogos.abrir_arquivos(nullptr, "Escolher", "CSV (*.csv)", "").empty());
    ASSERT_EQ(pastas.size(), 2u);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString esperada = QDir(downloads).exists() ? downloads : QDir::homePath();
    // Canonical paths resolve symbolic links, so a folder reached by two different routes still
    // compares equal.
    EXPECT_EQ(QDir(pastas[0]).canonicalPath(), QDir(esperada).canonicalPath());
    EXPECT_EQ(QDir(pastas[1]).canonicalPath(), QDir(QString::fromStdString(pasta.caminho().string())).canonicalPath());
}

// Sobre um quadro COR_CARD_2 (os cartões dos relatórios, o período), o botão não pode ter a cor do
// quadro (sumia, só o texto solto) e os rótulos dos campos não podem trazer o fundo do cartão (uma
// faixa escura atrás de cada um).
TEST(Fabrica, BotaoERotulosSobreQuadroClaroNemSomemNemFazemFaixa) {
    for (const auto fundo : {COR_CARD, COR_CARD_2}) {
        SCOPED_TRACE(std::string(fundo));
        Janela j;
        auto* quadro = new QWidget(&j.w);
        pintar(quadro, fundo);
        auto* miolo = new QWidget(quadro);  // um contêiner sem pintura entre o quadro e os campos
        QPushButton* b = j.fab.botao(miolo, QStringLiteral("Gerar relatório"), {});
        // The button gets its colour when it is created, so it can be checked without being in a
        // layout or on screen.
        EXPECT_NE(b->property("q_fundo").toString(), qcor(fundo));
        j.fab.entry(miolo, QStringLiteral("Conta"), 0, 0);
        j.fab.entry_dinheiro(miolo, QStringLiteral("Valor"), 0, 1);
        // The test gave miolo no layout: the grid comes from the factory's field methods, which
        // put the labels in row 0 and the fields below them.
        auto* grade = qobject_cast<QGridLayout*>(miolo->layout());
        ASSERT_TRUE(grade);
        for (int col = 0; col < 2; ++col)
            EXPECT_EQ(grade->itemAtPosition(0, col)->widget()->property("q_fundo").toString(), qcor(fundo));
        auto* previa = miolo->findChild<QLabel*>(QStringLiteral("previa_dinheiro"));
        ASSERT_TRUE(previa);
        EXPECT_EQ(previa->property("q_fundo").toString(), qcor(fundo));
    }
}

TEST(Fabrica, CartaoDoUsuarioMostraNomeEIniciais) {
    struct Caso {
        CartaoUsuario u;
        const char* nome;
        const char* iniciais;
    };
    // The first text of the user wins if it is not blank, then the second with its outer spaces
    // removed, then "Usuário". The initials are the capitals of the first two words: "maria clara
    // souza" gives "MC", and "beto" gives "B".
    const Caso casos[] = {
        {{"maria clara souza", "acesso_1", ""}, "maria clara souza", "MC"},
        {{"   ", "", ""}, "Usuário", "U"},
        {{"", "  beto ", ""}, "beto", "B"},
    };
    for (const auto& c : casos) {
        Janela j;
        int clicado = 0;
        // Set before titulo, which builds the header holding the name and avatar labels that are
        // looked up below.
        j.fab.definir_usuario(c.u, [&](QWidget*) { ++clicado; });
        j.fab.titulo(&j.w, QStringLiteral("Painel"), QStringLiteral("sub"));
        auto* nome = j.w.findChild<QLabel*>(QStringLiteral("nome_usuario"));
        auto* avatar = j.w.findChild<QLabel*>(QStringLiteral("avatar_usuario"));
        ASSERT_TRUE(nome && avatar);
        EXPECT_EQ(nome->text(), QString::fromUtf8(c.nome));
        EXPECT_EQ(avatar->text(), QString::fromUtf8(c.iniciais));
        j.mostrar();
        QTest::mouseClick(nome, Qt::LeftButton);
        EXPECT_EQ(clicado, 1);
    }
}

TEST(Fabrica, BotaoTocaCliqueEPeriodoAtivoIgnoraMouse) {
    Janela j;
    int rodou = 0;
    auto* a = j.fab.botao(
        &j.w, QStringLiteral("1 mês"), [&] { ++rodou; }, COR_DOURADO);
    auto* b = j.fab.botao(
        &j.w, QStringLiteral("3 meses"), [&] { ++rodou; }, COR_DOURADO);
    j.w.layout()->addWidget(a);
    j.w.layout()->addWidget(b);
    j.mostrar();
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_EQ(rodou, 1);
    // One press runs both the button's own action and the factory's click callback, once each.
    EXPECT_EQ(j.cliques, 1);

    // Marks the button whose label equals the second argument as active and the others in the list
    // as inactive.
    Fabrica::ativar_botao_periodo({{QStringLiteral("1 mês"), a}, {QStringLiteral("3 meses"), b}},
                                  QStringLiteral("1 mês"));
    EXPECT_EQ(a->property("q_fundo").toString(), qcor(COR_DOURADO));
    EXPECT_EQ(a->property("q_texto").toString(), qcor(COR_TEXTO_ATIVO));
    // Enter and Leave are sent by hand, so the result does not depend on where the real mouse
    // pointer is.
    QEvent entrar(QEvent::Enter);
    QApplication::sendEvent(a, &entrar);
    EXPECT_EQ(a->property("q_fundo").toString(), qcor(COR_DOURADO)) << "o botão ativo mantém o dourado";
    QApplication::sendEvent(b, &entrar);
    EXPECT_EQ(b->property("q_fundo").toString(), qcor(COR_DOURADO)) << "o inativo ganha a cor de destaque";
    // Hover and active share the golden background, so the text colour is what tells the two
    // states apart.
    EXPECT_EQ(b->property("q_texto").toString(), qcor(COR_TEXTO_HOVER));
    QEvent sair(QEvent::Leave);
    QApplication::sendEvent(b, &sair);
    // After the pointer leaves, an inactive period button rests at COR_CARD_2, although it was
    // created with COR_DOURADO.
    EXPECT_EQ(b->property("q_fundo").toString(), qcor(COR_CARD_2));
}

TEST(Fabrica, CampoDeDataAplicaMascaraAoDigitar) {
    struct Caso {
        const char* digitado;
        const char* esperado;
    };
    // The mask keeps digits, at most eight, and puts slashes after the second and the fourth.
    // "ab1c2x" leaves "12", and "0503202612" is cut to 05032026 and shown as 05/03/2026.
    const Caso casos[] = {
        {"05032026", "05/03/2026"}, {"ab1c2x", "12"}, {"1203", "12/03"}, {"0503202612", "05/03/2026"}};
    for (const auto& c : casos) {
        Janela j;
        auto* form = new QWidget(&j.w);
        j.w.layout()->addWidget(form);
        // The last argument turns the plain field into a date field with the mask.
        QLineEdit* e = j.fab.entry(form, QStringLiteral("Data"), 0, 0, 22, true);
        j.mostrar();
        e->setFocus();
        QTest::keyClicks(e, QString::fromUtf8(c.digitado));
        EXPECT_EQ(e->text().toStdString(), c.esperado) << c.digitado;
        // The mask rewrites the text while the person types; a cursor left in the middle would put
        // the next digit in the wrong place.
        EXPECT_EQ(e->cursorPosition(), e->text().size());
        // Rótulo na célula de cima, campo na de baixo.
        auto* grade = qobject_cast<QGridLayout*>(form->layout());
        ASSERT_TRUE(grade);
        auto* rotulo = qobject_cast<QLabel*>(grade->itemAtPosition(0, 0)->widget());
        ASSERT_TRUE(rotulo);
        EXPECT_EQ(rotulo->text(), QStringLiteral("Data"));
    }
}

TEST(Fabrica, CampoDeDiaGuardaDoisDigitosEComboRespeitaModo) {
    Janela j;
    auto* form = new QWidget(&j.w);
    j.w.layout()->addWidget(form);
    QLineEdit* dia = j.fab.entry_dia(form, QStringLiteral("Dia"), 0, 0);
    QComboBox* fixo = j.fab.combo(form, QStringLiteral("Tipo"), {QStringLiteral("A"), QStringLiteral("B")}, 0, 1);
    // The last argument makes the combo editable; without it, as in the one above, a person can
    // just pick from the list. It goes in row 2 because a label and its field take two rows.
    QComboBox* livre = j.fab.combo(form, QStringLiteral("Livre"), {QStringLiteral("A")}, 2, 0, 22, true);
    j.mostrar();
    // The letter is dropped and the third digit does not fit: of 3, x, 1 and 5, the field keeps
    // "31".
    QTest::keyClicks(dia, QStringLiteral("3x15"));
    EXPECT_EQ(dia->text(), QStringLiteral("31"));
    EXPECT_FALSE(fixo->isEditable());
    EXPECT_TRUE(livre->isEditable());
}

TEST(Fabrica, CalendarioEscolheDiaENavegaMeses) {
    // Fixes today at 10 March 2026, which decides both the month shown for an empty field and the
    // day painted gold.
    const teste::RelogioParado relogio("2026-03-10T09:00:00");
    Janela j;
    auto* form = new QWidget(&j.w);
    j.w.layout()->addWidget(form);
    QLineEdit* e = j.fab.entry(form, QStringLiteral("Data"), 0, 0, 22, true);
    j.mostrar();
    auto* botao_cal = form->findChild<QPushButton*>(QStringLiteral("botao_calendario"));
    ASSERT_TRUE(botao_cal);
    QTest::mouseClick(botao_cal, Qt::LeftButton);
    // The picker is modal but does not block its opener: the click returns with the dialog open,
    // so no timer is needed to drive it.
    QDialog* cal = seletor_aberto();
    ASSERT_TRUE(cal);
    EXPECT_TRUE(cal->isModal());
    auto* mes = cal->findChild<QLabel*>(QStringLiteral("cal_mes"));
    EXPECT_EQ(mes->text(), QStringLiteral("Março 2026"));
    auto* hoje_b = cal->findChild<QPushButton*>(QStringLiteral("cal_dia_10"));
    auto* outro = cal->findChild<QPushButton*>(QStringLiteral("cal_dia_11"));
    EXPECT_EQ(hoje_b->property("q_fundo").toString(), qcor(COR_DOURADO));
    EXPECT_EQ(outro->property("q_fundo").toString(), qcor(COR_CARD_2));
    QTest::mouseClick(cal->findChild<QPushButton*>(QStringLiteral("cal_dia_5")), Qt::LeftButton);
    // Day 5 is written with two digits, in the same form that the date mask produces.
    EXPECT_EQ(e->text(), QStringLiteral("05/03/2026"));
    QTRY_VERIFY(seletor_aberto() == nullptr);

    // Campo com data de janeiro: voltar um mês mostra dezembro do ano anterior.
    e->setText(QStringLiteral("20/01/2025"));
    QTest::mouseClick(botao_cal, Qt::LeftButton);
    cal = seletor_aberto();
    ASSERT_TRUE(cal);
    mes = cal->findChild<QLabel*>(QStringLiteral("cal_mes"));
    EXPECT_EQ(mes->text(), QStringLiteral("Janeiro 2025"));
    QTest::mouseClick(cal->findChild<QPushButton*>(QStringLiteral("cal_anterior")), Qt::LeftButton);
    // The same label is read after the click, so moving between months must change its text and
    // not replace the widget.
    EXPECT_EQ(mes->text(), QStringLiteral("Dezembro 2024"));
    EXPECT_TRUE(cal->findChild<QPushButton*>(QStringLiteral("cal_dia_31")));
    QTest::mouseClick(cal->findChild<QPushButton*>(QStringLiteral("cal_proximo")), Qt::LeftButton);
    QTest::mouseClick(cal->findChild<QPushButton*>(QStringLiteral("cal_proximo")), Qt::LeftButton);
    EXPECT_EQ(mes->text(), QStringLiteral("Fevereiro 2025"));
    // February 2025 has 28 days. January did have a day 29, so this also shows that the previous
    // month's buttons are no longer found in the dialog.
    EXPECT_FALSE(cal->findChild<QPushButton*>(QStringLiteral("cal_dia_29")));
    cal->close();
    EXPECT_EQ(e->text(), QStringLiteral("20/01/2025")) << "fechar sem escolher não muda o campo";
}

TEST(Teclado, EnterApertaOSalvarIrmaoEEspacoDigitaBranco) {
    Janela j;
    auto* form = new QWidget(&j.w);
    j.w.layout()->addWidget(form);
    QLineEdit* nome = j.fab.entry(form, QStringLiteral("Nome"), 0, 0);
    int salvou = 0, cancelou = 0;
    // Added before the save button and placed beside it, so Enter cannot simply press the first
    // button it finds; the text "Salvar conta" has to matter.
    auto* cancelar = j.fab.botao(&j.w, QStringLiteral("Cancelar"), [&] { ++cancelou; });
    auto* salvar = j.fab.botao(&j.w, QStringLiteral("Salvar conta"), [&] { ++salvou; });
    j.w.layout()->addWidget(cancelar);
    j.w.layout()->addWidget(salvar);
    new FiltroTeclado(&j.w, {});
    j.mostrar();
    nome->setFocus();
    QTest::keyClicks(nome, QStringLiteral("Ana"));
    // The filter also uses Space to press buttons, so a Space in a text field must still reach the
    // field and type a blank.
    QTest::keyClick(nome, Qt::Key_Space);
    QTest::keyClicks(nome, QStringLiteral("Lima"));
    EXPECT_EQ(nome->text(), QStringLiteral("Ana Lima"));
    EXPECT_EQ(salvou, 0);
    QTest::keyClick(nome, Qt::Key_Return);
    EXPECT_EQ(salvou, 1);
    // The keypad Enter has its own key code, separate from Return, and must press the same button.
    QTest::keyClick(nome, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(salvou, 2);
    EXPECT_EQ(cancelou, 0);
    // Espaço num botão com foco aperta esse botão.
    cancelar->setFocus();
    QTest::keyClick(cancelar, Qt::Key_Space);
    EXPECT_EQ(cancelou, 1);
    EXPECT_EQ(salvou, 2);
}

TEST(Teclado, CopiarLinhasDaTabelaEApagarSelecionado) {
    Janela j;
    auto* tabela = new QTableView(&j.w);
    tabela->setObjectName(QStringLiteral("tabela"));
    auto* modelo = new QStandardItemModel(3, 2, tabela);
    modelo->setHorizontalHeaderLabels({QStringLiteral("Conta"), QStringLiteral("Valor")});
    const char* dados[3][2] = {{"Ana - Nubank", "R$ 10,00"}, {"Beto - Inter", "R$ 20,00"}, {"Caixa", "R$ 30,00"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) modelo->setItem(r, c, new QStandardItem(QString::fromUtf8(dados[r][c])));
    tabela->setModel(modelo);
    estilizar_tabela(tabela);
    j.w.layout()->addWidget(tabela);
    int apagou = 0;
    // The action runs on Delete; the counter shows how many times it was called.
    anexar_acao_apagar(tabela, [&] { ++apagou; });
    FiltroTeclado::Acoes acoes;
    acoes.ctrl_global = true;
    new FiltroTeclado(&j.w, acoes);
    j.mostrar();
    tabela->setFocus();

    // A known text goes on the clipboard first, so a copy with nothing selected would show up as a
    // change.
    QApplication::clipboard()->setText(QStringLiteral("intocado"));
    QTest::keyClick(tabela, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("intocado")) << "sem seleção nada é copiado";

    // Select adds to the current selection without clearing it, and Rows widens the single index
    // to its whole row.
    tabela->selectionModel()->select(modelo->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tabela->selectionModel()->select(modelo->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(tabela, Qt::Key_C, Qt::ControlModifier);
    const QString copiado = QApplication::clipboard()->text();
    EXPECT_EQ(copiado.split(QLatin1Char('\n')).size(), 3);
    // The header comes first, then the rows in the order they were selected, not in table order:
    // row 2 was chosen before row 0, so "Caixa" precedes "Ana - Nubank". Columns are split by tabs
    // and there is no line break at the end.
    EXPECT_EQ(copiado, QStringLiteral("Conta\tValor\nCaixa\tR$ 30,00\nAna - Nubank\tR$ 10,00"));

    QTest::keyClick(tabela, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(tabela->selectionModel()->selectedRows().size(), 3);

    QTest::keyClick(tabela, Qt::Key_Delete);
    // With three rows selected the action still runs once; it is not repeated for each row.
    EXPECT_EQ(apagou, 1);
}

TEST(Teclado, PopupFechaComEscSemTocarNaJanelaDeBaixo) {
    Janela j;
    int escape_principal = 0;
    FiltroTeclado::Acoes acoes;
    acoes.escape = [&] { ++escape_principal; };
    new FiltroTeclado(&j.w, acoes);
    j.mostrar();
    Popup p = j.fab.popup_base(QStringLiteral("Novo saldo"));
    ASSERT_TRUE(p.janela && p.corpo);
    // The popup is deleted after it closes, so a QPointer follows it; p.janela itself would be
    // left dangling.
    QPointer<QDialog> pp(p.janela);
    EXPECT_TRUE(p.janela->isModal());
    QTRY_VERIFY(p.janela->isVisible());
    // Waits until the popup is fully opaque, so that Escape arrives once its opening is over.
    QTRY_COMPARE(p.janela->windowOpacity(), 1.0);
    auto* titulo = p.janela->findChild<QLabel*>(QStringLiteral("popup_titulo"));
    EXPECT_EQ(titulo->text(), QStringLiteral("Novo saldo"));
    QTest::keyClick(p.janela, Qt::Key_Escape);
    QTRY_VERIFY(pp.isNull());
    // Escape closed the popup without running the main window's action. The same key sent to the
    // main window afterwards does run it, which shows that the action was connected all along.
    EXPECT_EQ(escape_principal, 0);
    QTest::keyClick(&j.w, Qt::Key_Escape);
    EXPECT_EQ(escape_principal, 1);
}

TEST(Teclado, CtrlASelecionaTudoEOLoginTornaTextoEditavel) {
    QTextEdit texto;
    texto.setPlainText(QStringLiteral("linha um\nlinha dois"));
    texto.setReadOnly(true);
    // Called directly, without a filter or a visible window. The result tells whether the widget
    // was handled: true for the text and line fields here, false for the button at the end.
    EXPECT_TRUE(comando_ctrl_a(&texto));
    EXPECT_TRUE(texto.isReadOnly()) << "na janela principal o texto continua só de leitura";
    // Sizes are compared because selectedText() gives a paragraph separator where the plain text
    // has a line break. Both count 19 characters: 8, the break, and 10.
    EXPECT_EQ(texto.textCursor().selectedText().size(), texto.toPlainText().size());
    // The second argument asks for the login behaviour, which also lifts read-only from the text.
    EXPECT_TRUE(comando_ctrl_a(&texto, true));
    EXPECT_FALSE(texto.isReadOnly());
    QLineEdit campo(QStringLiteral("R$ 10,00"));
    campo.setCursorPosition(0);
    EXPECT_TRUE(comando_ctrl_a(&campo));
    EXPECT_EQ(campo.selectedText(), QStringLiteral("R$ 10,00"));
    // The cursor starts at 0 and must finish at the end of the selection.
    EXPECT_EQ(campo.cursorPosition(), campo.text().size());
    QPushButton botao(QStringLiteral("Salvar"));
    EXPECT_FALSE(comando_ctrl_a(&botao)) << "outros widgets seguem o caminho normal";
}
