// Janela principal sobre uma loja financeira real: painel com os cinco cartões, menu e sua
// regra de entrada ativa, faixa de troca de telas, teclas, notas da versão e a tela de gráficos.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>

#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "core/relogio.h"
#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/quillora_app.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

// Two people, the real clock, and the window opened by the test itself (abrir()).
struct JanelaTeste : JanelaSobreLoja {
    // With abrir set to false, building the fixture only prepares the store and the people. A test
    // can therefore still put files on disk, as the background test does, before its own call to
    // abrir() builds the window.
    explicit JanelaTeste(const std::function<void(Banco&)>& preparar = {})
        : JanelaSobreLoja(preparar, {.pessoas = {{"Ana Lima", "senha-ana"}, {"Beto", "senha-beto"}},
                                     .relogio = std::nullopt,
                                     .abrir = false}) {}
};

// Counts direct children of the content area that are visible, so a strip that is already hidden
// but still waiting to be destroyed adds 0.
int faixas(QWidget* conteudo) {
    int n = 0;
    for (QWidget* w : conteudo->findChildren<QWidget*>(QStringLiteral("faixa_transicao"), Qt::FindDirectChildrenOnly))
        n += w->isVisible() ? 1 : 0;
    return n;
}

}  // namespace

// The seed data drives the later checks: a balance of 100 against an expense of 250 makes the net
// position negative (100 - 250 = -150), which is what turns its value red. The 2099 due date keeps
// the expense from falling due under the real clock.
TEST(JanelaPrincipal, PainelMostraOsCincoCartoesOcultos) {
    JanelaTeste j([](Banco& b) {
        b.adicionar_saldo("Ana", "Nubank", "Banco", 100.0);
        b.adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 250.0, .venc = "2099-01-10"});
    });
    QuilloraApp& app = j.abrir();
    // A janela do tamanho da menor tela que o programa atende.
    app.setWindowState(Qt::WindowNoState);
    // The minimum is lowered before resizing, because Qt would otherwise clamp the resize to a
    // larger minimum. boundedTo works per dimension: a minimum of 1366x700 would become 1280x700.
    app.setMinimumSize(app.minimumSize().boundedTo(QSize(1280, 720)));
    app.resize(1280, 720);
    QWidget* c = app.conteudo();
    EXPECT_EQ(filho<QLabel>(c, "titulo_tela")->text(), QStringLiteral("Painel Quillora"));
    EXPECT_EQ(app.menu_ativo(), QStringLiteral("Início"));
    const char* ids[] = {"saldo_total", "limite_total", "investimentos_totais", "dividas_totais", "situacao_liquida"};
    const char* titulos[] = {"Saldo total", "Limite total", "Investimentos totais", "Dívidas totais",
                             "Situação líquida total"};
    for (int i = 0; i < 5; ++i) {
        // The object name is built from the id, for example card_saldo_total. The bytes behind
        // constData() belong to a temporary that lives until the end of this full expression, so
        // the pointer is valid during the lookup but must not be stored.
        auto* card = filho<QWidget>(c, QStringLiteral("card_%1").arg(QLatin1String(ids[i])).toUtf8().constData());
        ASSERT_TRUE(card);
        // Os cartões têm ao menos 112 px e crescem juntos quando a linha de detalhe quebra.
        EXPECT_GE(card->height(), 112);
        // Every card is compared with the first one, so a single card growing alone fails here
        // even if it is above the minimum height.
        EXPECT_EQ(card->height(), filho<QWidget>(c, "card_saldo_total")->height());
        auto* titulo = filho<QLabel>(card, "titulo_card");
        EXPECT_EQ(titulo->text(), QString::fromUtf8(titulos[i]));
        // O título aparece inteiro ao lado do botão: cada palavra cabe na largura e as linhas na
        // altura (nada de "Investiment…").
        for (const QString& palavra : titulo->text().split(QLatin1Char(' ')))
            EXPECT_LE(titulo->fontMetrics().horizontalAdvance(palavra), titulo->contentsRect().width()) << titulos[i];
        // heightForWidth gives the height the wrapped text needs at the label's current width. If
        // it exceeds the real height, the last line is cut off.
        EXPECT_LE(titulo->heightForWidth(titulo->width()), titulo->height()) << titulos[i];
        EXPECT_EQ(
            filho<QLabel>(card, QStringLiteral("valor_%1").arg(QLatin1String(ids[i])).toUtf8().constData())->text(),
            QStringLiteral("••••••••"));
    }
    EXPECT_EQ(filho<QLabel>(c, "detalhe_saldo_total")->text(),
              QStringLiteral("Soma de todas as contas da família • Proventos R$ 0,00"));
    // Situação líquida negativa fica vermelha.
    EXPECT_EQ(filho<QLabel>(c, "valor_situacao_liquida")->property("q_texto").toString(), qcor(COR_VERMELHO));
    // Mostrar um cartão não mostra os outros.
    auto* olho = filho<QPushButton>(c, "mostrar_saldo_total");
    // The same button toggles the value: the first click shows R$ 100,00 and changes the label to
    // Ocultar, the second brings the mask back.
    QTest::mouseClick(olho, Qt::LeftButton);
    EXPECT_EQ(filho<QLabel>(c, "valor_saldo_total")->text(), QStringLiteral("R$ 100,00"));
    EXPECT_EQ(olho->text(), QStringLiteral("Ocultar"));
    EXPECT_EQ(filho<QLabel>(c, "valor_dividas_totais")->text(), QStringLiteral("••••••••"));
    QTest::mouseClick(olho, Qt::LeftButton);
    EXPECT_EQ(filho<QLabel>(c, "valor_saldo_total")->text(), QStringLiteral("••••••••"));
    // Os gráficos do painel foram desenhados com o período "Mês atual" marcado.
    auto* anel = filho<GraficoPizza>(c, "grafico_saldo_divida");
    EXPECT_EQ(anel->titulo(), QStringLiteral("Saldo x dívida - Mês atual"));
    EXPECT_EQ(anel->itens().size(), 2u);
    EXPECT_EQ(filho<QPushButton>(c, "periodo_Mês atual")->property("q_fundo").toString(), qcor(COR_DOURADO));
    (void)app.grab();
}

// Checks that choosing a period redraws without animation while the opening animation is still on.
// The clicks must come right after abrir(): once the flag has gone off by itself, a chart standing
// still would prove nothing.
TEST(JanelaPrincipal, PeriodoDesenhaSemAnimacaoMesmoNoPrimeiroSegundo) {
    {
        // The stopped clock covers only this block, so it is gone before the window opens on the
        // real clock. On the first day of March the current month spans a single day, the shortest
        // case for this period.
        const RelogioParado relogio("2026-03-01T10:00:00");
        EXPECT_EQ(dias_do_periodo(QStringLiteral("Mês atual")), 1);
    }
    JanelaTeste j([](Banco& b) { b.adicionar_saldo("Ana", "Nubank", "Banco", 100.0); });
    QuilloraApp& app = j.abrir();
    ASSERT_TRUE(app.animar_graficos()) << "a abertura anima";
    auto* evolucao = filho<GraficoEvolucao>(app.conteudo(), "grafico_evolucao");
    EXPECT_TRUE(filho<GraficoPizza>(app.conteudo(), "grafico_saldo_divida")->animando());
    EXPECT_TRUE(evolucao->animando());
    QTest::mouseClick(filho<QPushButton>(app.conteudo(), "periodo_3 meses"), Qt::LeftButton);
    // This pointer was taken before the click, so the chart must be redrawn in place and not
    // replaced by a new widget. Both charts were animating a moment ago, which makes the stop an
    // effect of the click.
    EXPECT_FALSE(evolucao->animando());
    EXPECT_FALSE(filho<GraficoPizza>(app.conteudo(), "grafico_saldo_divida")->animando());
    EXPECT_TRUE(app.animar_graficos()) << "o estado anterior do sinal volta";
    EXPECT_EQ(filho<QPushButton>(app.conteudo(), "periodo_3 meses")->property("q_fundo").toString(), qcor(COR_DOURADO));
    EXPECT_EQ(filho<QPushButton>(app.conteudo(), "periodo_Mês atual")->property("q_fundo").toString(),
              qcor(COR_CARD_2));
    // The opening flag ends on its own after a while, so this waits instead of checking at once.
    QTRY_VERIFY(!app.animar_graficos());
}

TEST(JanelaPrincipal, MenuAtivoTrocaDeTelaComUmaSoFaixa) {
    JanelaTeste j;
    QuilloraApp& app = j.abrir();
    int cliques = 0;
    // The comparison yields 0 or 1, so other sounds leave the counter alone. The counter is
    // captured by reference and is read again after Esc to show that the key added nothing.
    app.definir_tocador([&](const std::string& nome) { cliques += nome == "click"; });
    QTest::mouseClick(filho<QPushButton>(&app, "menu_Saldos"), Qt::LeftButton);
    // This second click follows at once, while the strip of the first change may still be showing.
    // The button name carries the BETA suffix, but menu_ativo() reports the entry without it.
    QTest::mouseClick(filho<QPushButton>(&app, "menu_Relatórios BETA"), Qt::LeftButton);
    EXPECT_EQ(cliques, 2);
    EXPECT_EQ(app.menu_ativo(), QStringLiteral("Relatórios"));
    EXPECT_TRUE(filho<QPushButton>(&app, "menu_Relatórios BETA")->property("q_ativo").toBool());
    EXPECT_FALSE(filho<QPushButton>(&app, "menu_Saldos")->property("q_ativo").toBool());
    EXPECT_EQ(filho<QLabel>(app.conteudo(), "titulo_tela")->text(), QStringLiteral("Relatórios • BETA"));
    EXPECT_TRUE(filho<QWidget>(app.conteudo(), "tela_relatorios"));
    // A faixa da primeira troca some no passo seguinte: nunca há duas na tela, até a última acabar.
    int mais_faixas = 0;
    // QTRY_VERIFY evaluates this again on each poll: it first records the highest number of strips
    // seen, then tests whether none is left. The outer parentheses keep the comma operator from
    // splitting the macro argument.
    QTRY_VERIFY(((mais_faixas = std::max(mais_faixas, faixas(app.conteudo()))), faixas(app.conteudo()) == 0));
    // A maximum of 0 would mean that no strip was ever seen, and 2 that the two changes
    // overlapped.
    EXPECT_EQ(mais_faixas, 1);

    // Esc volta ao painel sem som e sem faixa.
    QTest::keyClick(filho<QWidget>(app.conteudo(), "titulo_tela"), Qt::Key_Escape);
    EXPECT_EQ(app.menu_ativo(), QStringLiteral("Início"));
    EXPECT_EQ(cliques, 2);
    EXPECT_EQ(faixas(app.conteudo()), 0);
}

TEST(JanelaPrincipal, CtrlCComDuasLinhasCopiaTresLinhas) {
    JanelaTeste j;
    QuilloraApp& app = j.abrir();
    // Empties the screen first, so the table is added to a bare content area. The table belongs to
    // that area and the model to the table, so both go away with it.
    app.limpar();
    auto* tabela = new QTableView(app.conteudo());
    auto* modelo = new QStandardItemModel(3, 2, tabela);
    modelo->setHorizontalHeaderLabels({QStringLiteral("Nome"), QString()});
    // The second column has an empty visible header and keeps its name under Qt::UserRole. The
    // copied text must fall back to that name, hence "valor" in the expected first line.
    modelo->setHeaderData(1, Qt::Horizontal, QStringLiteral("valor"), Qt::UserRole);
    for (int r = 0; r < 3; ++r) {
        modelo->setItem(r, 0, new QStandardItem(QStringLiteral("linha %1").arg(r)));
        modelo->setItem(r, 1, new QStandardItem(QStringLiteral("%1,00").arg(r)));
    }
    tabela->setModel(modelo);
    app.conteudo()->layout()->addWidget(tabela);
    tabela->show();
    tabela->setFocus();
    tabela->selectionModel()->select(modelo->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Select without Clear adds to the selection, so row 0 stays selected. The Rows flag extends
    // the index in column 0 to the whole row, which brings the second column into the copy.
    tabela->selectionModel()->select(modelo->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(tabela, Qt::Key_C, Qt::ControlModifier);
    // Two selected rows plus the header give three lines, with tabs between columns and no line
    // break at the end. Row 2 was not selected and must be absent.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Nome\tvalor\nlinha 0\t0,00\nlinha 1\t1,00"));
}

TEST(JanelaPrincipal, NotasDaVersaoAparecemUmaVezQuandoAVersaoMuda) {
    {
        // Loja nova: nenhuma nota, e a versão fica gravada.
        JanelaTeste j;
        QuilloraApp& app = j.abrir();
        // Called directly instead of waiting for the window's timer. With no version stored there
        // is nothing to compare with, so the current one is recorded silently.
        app.mostrar_status_atualizacao_se_necessario();
        EXPECT_FALSE(dialogo_aberto("janela_notas"));
        EXPECT_EQ(app.db().get_config("app_version_instalada"), std::string(APP_VERSION));
    }
    // The older version is written before the window opens, so the check made by its timer finds a
    // difference.
    JanelaTeste j([](Banco& b) { b.set_config("app_version_instalada", "1.7.0"); });
    QuilloraApp& app = j.abrir();
    // O temporizador da janela faz a checagem 800 ms depois de abrir.
    QTRY_VERIFY(dialogo_aberto("janela_notas") != nullptr);
    QDialog* notas = dialogo_aberto("janela_notas");
    EXPECT_EQ(filho<QLabel>(notas, "notas_subtitulo")->text(),
              QStringLiteral("Atualização instalada com sucesso • versão anterior: 1.7.0"));
    notas->close();
    // The dialog must be gone before the next check, otherwise the old one would be found and
    // taken for a second showing.
    QTRY_VERIFY(dialogo_aberto("janela_notas") == nullptr);
    app.mostrar_status_atualizacao_se_necessario();
    EXPECT_FALSE(dialogo_aberto("janela_notas")) << "só uma vez";
    EXPECT_EQ(app.db().get_config("app_version_instalada"), std::string(APP_VERSION));
}

TEST(JanelaPrincipal, PessoasDaContaSemNomesEmBranco) {
    JanelaTeste j;
    QuilloraApp& app = j.abrir();
    EXPECT_EQ(app.nomes_pessoas_da_conta(), (std::vector<std::string>{"Ana Lima", "Beto"}));
    // The avatar shows initials: "Ana Lima" gives A and L.
    EXPECT_EQ(filho<QLabel>(app.conteudo(), "avatar_usuario")->text(), QStringLiteral("AL"));
}

TEST(JanelaPrincipal, FundoCobreAoMenosMilPorSetecentos) {
    JanelaTeste j;
    // QImage::save does not create folders, so the directory has to exist first. The image must
    // also be in place before abrir().
    std::filesystem::create_directories(j.t.amb.caminhos.assets_dir);
    // At 64x48 the image is far below 1000x700, so the later size check can pass only if it has
    // been enlarged.
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    ASSERT_TRUE(img.save(QString::fromStdString(texto_utf8(j.t.amb.caminhos.background_path))));
    QuilloraApp& app = j.abrir();
    app.resize(1100, 680);
    auto* fundo = filho<QLabel>(app.conteudo(), "fundo_conteudo");
    ASSERT_TRUE(fundo);
    // The requested window height is 680, so a pixmap at least 700 high cannot come from merely
    // matching the window.
    QTRY_VERIFY(fundo->pixmap().width() >= 1000 && fundo->pixmap().height() >= 700);
    // Trocar de tela mantém o fundo por baixo de tudo.
    app.mostrar_graficos();
    EXPECT_EQ(app.conteudo()->findChildren<QLabel*>(QStringLiteral("fundo_conteudo")).size(), 1);
    // Qt stacks siblings in child order, so index 0 is the bottom. Finding the pointer taken
    // before the change also shows that the label itself was kept.
    EXPECT_EQ(app.conteudo()->children().indexOf(fundo), 0) << "o fundo fica embaixo";
}

TEST(JanelaPrincipal, TelaDeGraficosDesenhaOsCincoGraficos) {
    JanelaTeste j([](Banco& b) {
        b.adicionar_saldo("Ana", "Nubank", "Banco", 300.0);
        b.adicionar_saldo("Beto", "Inter", "Banco", 100.0);
    });
    QuilloraApp& app = j.abrir();
    QTest::mouseClick(filho<QPushButton>(&app, "menu_Gráficos"), Qt::LeftButton);
    QWidget* c = app.conteudo();
    EXPECT_EQ(filho<QLabel>(c, "titulo_tela")->text(), QStringLiteral("Gráficos Quillora"));
    EXPECT_EQ(filho<QLabel>(c, "rotulo_periodo")->text(), QStringLiteral("Período: 1 mês"));
    auto* saldos = filho<GraficoPizza>(c, "anel_saldos");
    // ASSERT stops the test here if the slices are missing, which keeps the itens()[0] access
    // below within range.
    ASSERT_EQ(saldos->itens().size(), 2u);
    EXPECT_EQ(saldos->titulo(), QStringLiteral("Saldo por conta/local"));
    EXPECT_EQ(saldos->itens()[0].cor, qcor(PALETA_SALDOS[0]));
    EXPECT_TRUE(filho<GraficoPizza>(c, "anel_investimentos")->sem_dados());
    EXPECT_TRUE(filho<GraficoPizza>(c, "anel_dividas")->sem_dados());
    // Slice 1 is selected before the period changes, and the same pointer is read afterwards, so
    // the ring has to survive the change along with its selection.
    saldos->selecionar(1);
    QTest::mouseClick(filho<QPushButton>(c, "periodo_6 meses"), Qt::LeftButton);
    EXPECT_EQ(filho<QLabel>(c, "rotulo_periodo")->text(), QStringLiteral("Período: 6 meses"));
    EXPECT_EQ(saldos->selecionado(), 1) << "a fatia escolhida sobrevive à troca de período";
    EXPECT_FALSE(filho<GraficoLinha>(c, "linha_historico")->animando());
    (void)app.grab();
}

TEST(JanelaPrincipal, BotoesDoPainelAbremSeusPopups) {
    JanelaTeste j;
    QuilloraApp& app = j.abrir();
    QTest::mouseClick(filho<QPushButton>(app.conteudo(), "acao_+ Adicionar despesa"), Qt::LeftButton);
    QDialog* popup = nullptr;
    QTRY_VERIFY((popup = dialogo_aberto("popup_despesa")) != nullptr);
    EXPECT_EQ(filho<QLabel>(popup, "popup_titulo")->text(), QStringLiteral("Adicionar despesa"));
    // QPointer becomes null when the dialog is destroyed, so the wait below checks real
    // destruction and not just hiding.
    QPointer<QDialog> pp(popup);
    QTest::keyClick(popup, Qt::Key_Escape);
    QTRY_VERIFY(pp.isNull());
    EXPECT_EQ(app.menu_ativo(), QStringLiteral("Início")) << "Esc no popup não mexe na tela de baixo";

    // Um botão da própria tela que troca de tela (o botão some no meio do seu clique e só é
    // destruído depois, sem derrubar nada).
    const QPointer<QPushButton> detalhes = filho<QPushButton>(app.conteudo(), "acao_Detalhes dos cartões");
    QTest::mouseClick(detalhes, Qt::LeftButton);
    EXPECT_EQ(app.menu_ativo(), QStringLiteral("Cartões"));
    EXPECT_EQ(filho<QLabel>(app.conteudo(), "titulo_tela")->text(), QStringLiteral("Cartões"));
    // The click returns with the button possibly still alive, as its deletion is deferred, so the
    // test waits for the event loop to carry it out.
    QTRY_VERIFY(detalhes.isNull());

    // O cartão do usuário abre o menu, que já deixa sair para o login.
    int pediu = 0;
    QObject::connect(&app, &QuilloraApp::pediu_login, [&] { ++pediu; });
    QTest::mouseClick(filho<QLabel>(app.conteudo(), "nome_usuario"), Qt::LeftButton);
    QWidget* menu = nullptr;
    // The menu is a popup window, so it is looked up through QApplication and not among the
    // children of the content. The null test comes first because the other conditions use the
    // pointer.
    QTRY_VERIFY((menu = QApplication::activePopupWidget()) != nullptr &&
                menu->objectName() == QLatin1String("menu_usuario") && menu->isVisible());
    QTest::mouseClick(filho<QPushButton>(menu, "menu_sair_login"), Qt::LeftButton);
    QTRY_COMPARE(pediu, 1);
}

TEST(JanelaPrincipal, AjudaRepeteOTutorialPelaConfiguracao) {
    // Starting from "1" makes the later "0" meaningful: it can only come from the repeat button.
    JanelaTeste j([](Banco& b) { b.set_config("tutorial_1_0_final_visto", "1"); });
    QuilloraApp& app = j.abrir();
    QTest::mouseClick(filho<QPushButton>(&app, "menu_Ajuda"), Qt::LeftButton);
    EXPECT_EQ(app.menu_ativo(), QStringLiteral("Ajuda"));
    QDialog* ajuda = dialogo_aberto("janela_ajuda");
    ASSERT_TRUE(ajuda);
    QTest::mouseClick(filho<QPushButton>(ajuda, "ajuda_site"), Qt::LeftButton);
    EXPECT_EQ(j.t.servicos.enderecos_abertos, (std::vector<std::string>{"https://ajuda.exemplo"}));
    QPointer<QDialog> pa(ajuda);
    QTest::mouseClick(filho<QPushButton>(ajuda, "ajuda_repetir_tutorial"), Qt::LeftButton);
    QTRY_VERIFY(pa.isNull());
    EXPECT_EQ(app.db().get_config("tutorial_1_0_final_visto"), "0");
    // O botão da versão no rodapé abre as notas sem ser automático.
    QTest::mouseClick(filho<QPushButton>(&app, "menu_versao"), Qt::LeftButton);
    QDialog* notas = dialogo_aberto("janela_notas");
    ASSERT_TRUE(notas);
    EXPECT_EQ(filho<QLabel>(notas, "notas_subtitulo")->text(), QStringLiteral("Notas da versão"));
}

TEST(JanelaPrincipal, FalhaDaLojaAoDesenharViraAvisoEAJanelaContinua) {
    JanelaTeste j;
    QuilloraApp& app = j.abrir();
    {
        // Outra conexão estraga a loja por baixo da janela: a série histórica deixa de existir.
        SQLite::Database db(j.pessoa.db_path, SQLite::OPEN_READWRITE);
        // The connection closes at the end of this block, before the click, so the failure comes
        // from the missing table and not from a lock held here.
        db.exec("DROP TABLE historico");
    }
    QTest::mouseClick(filho<QPushButton>(&app, "menu_Gráficos"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 1u);
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Erro");
    // Moving on to another screen after the error shows that the failed drawing left the menu and
    // the content area usable.
    QTest::mouseClick(filho<QPushButton>(&app, "menu_Saldos"), Qt::LeftButton);
    EXPECT_EQ(filho<QLabel>(app.conteudo(), "titulo_tela")->text(), QStringLiteral("Contas e saldos"));
    EXPECT_TRUE(app.isVisible());
}

TEST(JanelaPrincipal, MouseSobreOMenuRealcaSoAsEntradasInativas) {
    JanelaTeste j;
    QuilloraApp& app = j.abrir();
    auto* inicio = filho<QPushButton>(&app, "menu_Início");
    auto* saldos = filho<QPushButton>(&app, "menu_Saldos");
    EXPECT_EQ(inicio->property("q_fundo").toString(), qcor(COR_ATIVO));
    // sendEvent delivers at once and does not take ownership, so events on the stack can be reused
    // and the colours checked without waiting.
    QEvent entrar(QEvent::Enter), sair(QEvent::Leave);
    QApplication::sendEvent(inicio, &entrar);
    EXPECT_EQ(inicio->property("q_fundo").toString(), qcor(COR_ATIVO));
    QApplication::sendEvent(saldos, &entrar);
    EXPECT_EQ(saldos->property("q_fundo").toString(), qcor(COR_HOVER));
    EXPECT_EQ(saldos->property("q_texto").toString(), qcor(COR_DOURADO_CLARO));
    QApplication::sendEvent(saldos, &sair);
    EXPECT_EQ(saldos->property("q_fundo").toString(), qcor(COR_MENU));
    EXPECT_EQ(saldos->property("q_texto").toString(), qcor(COR_TEXTO));
    // "Investimentos" acende a entrada "Investimentos BETA".
    app.set_menu(QStringLiteral("Investimentos"));
    EXPECT_EQ(filho<QPushButton>(&app, "menu_Investimentos BETA")->property("q_fundo").toString(), qcor(COR_ATIVO));
    // Activating another entry must also return the previous one to the normal menu colour, or two
    // would look active.
    EXPECT_EQ(inicio->property("q_fundo").toString(), qcor(COR_MENU));
}
