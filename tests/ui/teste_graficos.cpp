// Gráficos: as regras de itens e afinamento, os testes de acerto com cliques reais, a seleção
// que sobrevive ao redesenho e o fim das animações quando chega um desenho novo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cmath>
#include <numbers>

#include "comum/espera_qt.h"
#include "ui/graficos.h"
#include "ui/tema.h"

using namespace quillora;

namespace {

// Feeds fixed lists and generated day series to the chart widgets and checks what they compute,
// rather than comparing pixels. Each widget test sizes a chart, calls desenhar with the animation
// on or off, and then reads back geometry, selection, text or animation state; clicks are aimed
// with the chart's own geometry, so it must be read after resize and desenhar. The thinning and
// grouping rules are tested directly as functions, without a widget. The grab calls compare
// nothing: they only force a paint in states such as an empty chart or a single point.
std::vector<ItemGrafico> itens(std::initializer_list<double> valores) {
    std::vector<ItemGrafico> r;
    int i = 0;
    for (double v : valores) r.push_back({QStringLiteral("Item %1").arg(i++), v, QStringLiteral("#22c55e")});
    return r;
}

// Row i is worth 100 + i, so a balance tells which row survived thinning: 104 is row 4. Months
// have 28 days, which keeps every date valid: row 30 gives 30 / 28 = 1 and 30 % 28 = 2, so
// 2026-02-03. From row 336 on the dates start again at 2026-01-01.
std::vector<PontoEvolucao> serie(int n) {
    std::vector<PontoEvolucao> r;
    for (int i = 0; i < n; ++i) {
        char data[16];
        std::snprintf(data, sizeof data, "2026-%02d-%02d", 1 + i / 28 % 12, 1 + i % 28);
        r.push_back({data, 100.0 + i, 50.0, 200.0, std::nullopt});
    }
    // The last field stays null, so the net value has to be worked out by the chart unless a test
    // fills it in.
    return r;
}

// Ponto no meio do anel, no ângulo dado (graus no sentido horário a partir do meio-dia).
QPoint ponto_no_anel(const GraficoPizza& g, double angulo) {
    // The radius halfway between hole and rim leaves room for the cut to whole pixels below.
    const auto geo = g.geometria();
    const double r = (geo.raio_externo + geo.raio_interno) / 2;
    // Cosine and sine start at three o'clock, and with y growing downwards they already turn
    // clockwise, so taking off 90 degrees is enough to start at noon: 0 becomes -90, straight up.
    const double rad = (angulo - 90.0) * std::numbers::pi / 180.0;
    return QPoint(static_cast<int>(geo.centro.x() + r * std::cos(rad)),
                  static_cast<int>(geo.centro.y() + r * std::sin(rad)));
}

}  // namespace

// Each channel is multiplied, cut to a whole number and capped at 255: 0x80 is 128, 128 * 1.45 =
// 185.6, which gives 185 or b9, while ff stays ff. Text that isn't in the # form comes back
// unchanged.
TEST(Graficos, ClarearEEscurecerCores) {
    EXPECT_EQ(ajustar_cor(QStringLiteral("#ff8000"), 1.45), QStringLiteral("#ffb900"));
    EXPECT_EQ(ajustar_cor(QStringLiteral("#22c55e"), 0.4), QStringLiteral("#0d4e25"));
    EXPECT_EQ(ajustar_cor(QStringLiteral("red"), 0.5), QStringLiteral("red"));
    EXPECT_EQ(dinheiro_curto(-500), QStringLiteral("-500,00"));
    EXPECT_EQ(dinheiro_curto(1234.5), QStringLiteral("1.234,50"));
}

// Zero and negative values get no slice, so a list with nothing positive comes out empty. Seven
// items fit as they are; with eight, the six largest stay in descending order and the rest are
// summed into a seventh.
TEST(Graficos, AnelFicaComSeteFatiasOuJuntaOsMenores) {
    EXPECT_TRUE(itens_do_anel(itens({0, -3, 0})).empty());
    EXPECT_EQ(itens_do_anel(itens({1, 2, 3, 4, 5, 6, 7})).size(), 7u);
    const auto oito = itens_do_anel(itens({8, 1, 7, 2, 6, 3, 5, 4}));
    ASSERT_EQ(oito.size(), 7u);
    EXPECT_EQ(oito[0].valor, 8);
    EXPECT_EQ(oito[5].valor, 3);
    EXPECT_EQ(oito[6].nome, QStringLiteral("Outros menores"));
    EXPECT_EQ(oito[6].valor, 3) << "soma dos dois menores (1 + 2)";
    EXPECT_EQ(oito[6].cor, QStringLiteral("#94a3b8"));
    // Empates mantêm a ordem de entrada.
    const auto empate = itens_do_anel({{QStringLiteral("a"), 5, {}}, {QStringLiteral("b"), 5, {}}});
    EXPECT_EQ(empate[0].nome, QStringLiteral("a"));
}

// The angles come from the shares: 300 of 400 covers 0 to 270 degrees, so 45 falls in slice 0 and
// 300 in slice 1.
TEST(Graficos, AnelAcertaFatiasELegendaComCliques) {
    GraficoPizza g;
    g.resize(600, 300);
    g.show();
    int cliques = 0;
    g.definir_click([&] { ++cliques; });
    // 75 % e 25 %: a fatia 0 vai do meio-dia até as nove horas no sentido horário.
    g.desenhar(
        QStringLiteral("Saldo"),
        {{QStringLiteral("A"), 300, QStringLiteral("#22c55e")}, {QStringLiteral("B"), 100, QStringLiteral("#ef4444")}},
        false);
    EXPECT_EQ(g.fatia_em(ponto_no_anel(g, 45)), 0);
    EXPECT_EQ(g.fatia_em(ponto_no_anel(g, 300)), 1);
    EXPECT_EQ(g.fatia_em(g.geometria().centro), std::nullopt) << "clique no furo";
    const auto geo = g.geometria();
    // Going right from the centre is 90 degrees, inside slice 0, so only the distance decides
    // between this hit and the miss at 11 pixels.
    EXPECT_EQ(g.fatia_em(geo.centro + QPointF(geo.raio_externo + 9, 0)), 0) << "até 10 px fora ainda acerta";
    EXPECT_EQ(g.fatia_em(geo.centro + QPointF(geo.raio_externo + 11, 0)), std::nullopt);

    QTest::mouseClick(&g, Qt::LeftButton, {}, ponto_no_anel(g, 300));
    EXPECT_EQ(g.selecionado(), 1);
    EXPECT_EQ(cliques, 1);
    // The drawing was made without animation, so the movement seen here can only come from the
    // click.
    EXPECT_TRUE(g.animando()) << "selecionar acende o brilho";
    EXPECT_EQ(g.texto_detalhe(), QStringLiteral("B: R$ 100,00 • 25.00%"));
    QTest::mouseClick(&g, Qt::LeftButton, {}, g.geometria().centro.toPoint());
    EXPECT_EQ(g.selecionado(), 1) << "o furo não seleciona";
    // Linha da legenda do item 0.
    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(static_cast<int>(geo.x_legenda + 40), 58));
    EXPECT_EQ(g.selecionado(), 0);
    (void)g.grab();
}

// The selection is kept by index. Index 2 still exists after an equal redraw, but not with two
// items, and then it falls back to 0 instead of pointing past the end.
TEST(Graficos, AnelGuardaSelecaoEZeraQuandoSomeAFatia) {
    GraficoPizza g;
    g.resize(600, 300);
    g.desenhar(QStringLiteral("x"), itens({5, 4, 3}), false);
    g.selecionar(2);
    g.desenhar(QStringLiteral("x"), itens({5, 4, 3}), false);
    EXPECT_EQ(g.selecionado(), 2) << "redesenho no mesmo gráfico mantém a fatia";
    g.desenhar(QStringLiteral("x"), itens({5, 4}), false);
    EXPECT_EQ(g.selecionado(), 0);
    g.desenhar(QStringLiteral("x"), itens({0, 0}), false);
    EXPECT_TRUE(g.sem_dados());
    EXPECT_EQ(g.fatia_em(QPointF(100, 100)), std::nullopt);
    (void)g.grab();
}

// A redraw without animation must leave the final state at once: glow frame -1, factor and
// progress 1.0. The checks after each wait then catch a timer of the earlier drawing that kept
// running.
TEST(Graficos, DesenhoNovoEncerraAnimacoes) {
    GraficoPizza anel;
    anel.resize(600, 300);
    anel.desenhar(QStringLiteral("x"), itens({5, 4}), true);
    EXPECT_TRUE(anel.animando());
    EXPECT_EQ(anel.frame_brilho(), 0);
    anel.desenhar(QStringLiteral("x"), itens({5, 4}), false);
    EXPECT_FALSE(anel.animando());
    EXPECT_EQ(anel.frame_brilho(), -1);

    GraficoEvolucao evo;
    evo.resize(900, 320);
    evo.desenhar(serie(30), 30, QStringLiteral("1 mês"), true);
    EXPECT_TRUE(evo.animando());
    // Read before the event loop runs again, so the animation can't have finished yet.
    EXPECT_LT(evo.fator(), 1.0);
    evo.desenhar(serie(30), 30, QStringLiteral("3 meses"), false);
    EXPECT_FALSE(evo.animando());
    EXPECT_EQ(evo.fator(), 1.0);
    // Um gráfico igual, animado depois, termina a animação inteira: quando ele acaba, um quadro
    // velho do primeiro já teria chegado.
    {
        GraficoEvolucao testemunha;
        testemunha.resize(900, 320);
        testemunha.desenhar(serie(30), 30, QStringLiteral("1 mês"), true);
        QTRY_VERIFY(!testemunha.animando());
    }
    EXPECT_EQ(evo.fator(), 1.0) << "nenhum quadro velho pinta depois do desenho novo";

    GraficoLinha linha;
    linha.resize(900, 360);
    linha.desenhar(serie(40), true);
    EXPECT_TRUE(linha.animando());
    linha.desenhar(serie(40), false);
    EXPECT_FALSE(linha.animando());
    EXPECT_EQ(linha.progresso(), 1.0);
    // Frame 0 tells a cancelled animation from a finished one, since a line chart that animates to
    // its end stops at frame 8.
    EXPECT_EQ(linha.frame(), 0);
    {
        // The same wait as for the bars: this one's full run gives any leftover frame of linha
        // time to arrive.
        GraficoLinha testemunha;
        testemunha.resize(900, 360);
        testemunha.desenhar(serie(40), true);
        QTRY_VERIFY(!testemunha.animando());
    }
    EXPECT_EQ(linha.frame(), 0);
    EXPECT_EQ(linha.progresso(), 1.0);
}

// The counterpart of the cancelled case: with no new drawing, each animation has to stop by its
// own timer and leave its end values behind.
TEST(Graficos, AnimacoesTerminamSozinhas) {
    GraficoPizza anel;
    anel.resize(600, 300);
    anel.desenhar(QStringLiteral("x"), itens({5, 4}), true);
    QTRY_VERIFY(!anel.animando());
    EXPECT_EQ(anel.frame_brilho(), -1);
    GraficoEvolucao evo;
    evo.desenhar(serie(10), 30, {}, true);
    QTRY_VERIFY(!evo.animando());
    EXPECT_EQ(evo.fator(), 1.0);
    GraficoLinha linha;
    linha.desenhar(serie(10), true);
    QTRY_VERIFY(!linha.animando());
    EXPECT_EQ(linha.frame(), 8);
    EXPECT_EQ(linha.progresso(), 1.0);
}

// The last row is added whenever the step skips it, so the chart ends on the newest value. With 30
// rows the step of 4 takes rows 0 to 28, and row 29, worth 129, is appended.
TEST(Graficos, AfinamentoDaEvolucaoEDaLinha) {
    // 30 linhas até 90 dias: de 4 em 4 (8 pontos) mais a última.
    auto pts = afinar_pontos_evolucao(serie(30), 30);
    ASSERT_EQ(pts.size(), 9u);
    EXPECT_EQ(pts[1].saldo_total, 104);
    EXPECT_EQ(pts.back().saldo_total, 129);
    // Acima de 90 dias o alvo é 12: de 30 em 30 (13 pontos) mais a última.
    EXPECT_EQ(afinar_pontos_evolucao(serie(365), 365).size(), 14u);
    // A long period doesn't thin by itself: 20 rows pass whole even under 365 days.
    EXPECT_EQ(afinar_pontos_evolucao(serie(20), 365).size(), 20u);
    EXPECT_EQ(afinar_pontos_evolucao(serie(5), 30).size(), 5u);
    EXPECT_TRUE(afinar_pontos_evolucao({}, 30).empty());

    // The sizes fit a whole-number step of rows / 220: 439 / 220 = 1 keeps every row, and 1000 /
    // 220 = 4 takes rows 0 to 996 before adding row 999.
    EXPECT_EQ(afinar_pontos_linha(serie(220)).size(), 220u);
    EXPECT_EQ(afinar_pontos_linha(serie(439)).size(), 439u) << "221 a 439 linhas vão inteiras";
    const auto mil = afinar_pontos_linha(serie(1000));
    ASSERT_EQ(mil.size(), 251u) << "de 4 em 4 (250) mais a última";
    EXPECT_EQ(mil[1].saldo_total, 104);
    EXPECT_EQ(mil.back().saldo_total, 1099);
}

TEST(Graficos, EvolucaoMostraDetalhesDoPeriodoClicado) {
    GraficoEvolucao g;
    g.resize(900, 320);
    g.show();
    auto linhas = serie(3);
    // A stored net value wins over the subtraction: this row shows 7.50, not 101 - 50 = 51, while
    // row 0, left null, shows 100 - 50 = 50.
    linhas[1].situacao_liquida = 7.5;
    g.desenhar(linhas, 30, QStringLiteral("Mês atual"), false);
    EXPECT_EQ(g.texto_info(), QStringLiteral("Clique em uma barra ou ponto para ver os detalhes aqui"));
    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(static_cast<int>(g.centro_x(1)), 150));
    EXPECT_EQ(g.texto_info(), QStringLiteral("02/01/2026 • Saldo R$ 101,00 • Dívidas R$ 50,00 • Líquido R$ 7,50"));
    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(static_cast<int>(g.centro_x(0)), 150));
    EXPECT_EQ(g.texto_info(), QStringLiteral("01/01/2026 • Saldo R$ 100,00 • Dívidas R$ 50,00 • Líquido R$ 50,00"));
    (void)g.grab();
    g.desenhar({}, 30, {}, false);
    EXPECT_TRUE(g.sem_dados());
    (void)g.grab();
}

// No quadro estreito da janela de 1280 pixels, a dica (e os detalhes do período clicado) não
// passam por cima do "Período selecionado" nem saem do quadro.
TEST(Graficos, DicaDaEvolucaoNaoSobrepoeOPeriodo) {
    for (const int largura : {560, 620, 900}) {
        SCOPED_TRACE(largura);
        GraficoEvolucao g;
        g.resize(largura, 315);
        g.show();
        g.desenhar(serie(3), 30, QStringLiteral("Mês atual"), false);
        for (const bool clicado : {false, true}) {
            // Chooses the period by index, so the layout check doesn't depend on where a click
            // lands.
            if (clicado) g.mostrar_periodo(1);
            const QRectF info = g.area_info();
            EXPECT_FALSE(info.intersects(g.area_periodo())) << g.texto_info().toStdString();
            EXPECT_GE(info.left(), 0);
            EXPECT_LE(info.right(), largura);
        }
    }
}

TEST(Graficos, LinhaDestacaSerieClicada) {
    GraficoLinha g;
    g.resize(900, 360);
    g.show();
    g.desenhar(serie(5), false);
    // Halfway between two points of series 2, so the click has to hit the segment and not a
    // marker. That series is flat at 200, well away from the balances of 100 to 104.
    const QPointF meio = (g.posicao(2, 1) + g.posicao(2, 2)) / 2;
    QTest::mouseClick(&g, Qt::LeftButton, {}, meio.toPoint());
    ASSERT_EQ(g.serie_destacada(), 2);
    // The text gives the date of the last row, 05/01, although the click fell between the second
    // and third.
    EXPECT_EQ(g.texto_info(), QStringLiteral("Limite disponível: R$ 200,00 em 05/01/2026"));
    (void)g.grab();
    // Um desenho novo esquece o destaque.
    g.desenhar(serie(1), false);
    // The new drawing has a single row, so the grab below also paints a line with no segment to
    // draw.
    EXPECT_FALSE(g.serie_destacada());
    (void)g.grab();
    g.desenhar({}, false);
    EXPECT_TRUE(g.sem_dados());
}

// Height follows the absolute value, and both bars stand on the same base line, so 500 and -500
// differ only in colour.
TEST(Graficos, BarrasNegativasSobemComoPositivas) {
    GraficoBarras g;
    g.resize(600, 300);
    g.desenhar(QStringLiteral("Carteira"), {{QStringLiteral("A"), 500, QStringLiteral("#22c55e")},
                                            {QStringLiteral("B"), -500, QStringLiteral("#ef4444")}});
    EXPECT_FALSE(g.sem_dados());
    EXPECT_DOUBLE_EQ(g.retangulo_barra(0).height(), g.retangulo_barra(1).height());
    EXPECT_DOUBLE_EQ(g.retangulo_barra(0).bottom(), g.retangulo_barra(1).bottom());
    (void)g.grab();
    // A list of zeros counts as no data just like an empty list.
    g.desenhar(QStringLiteral("x"), itens({0, 0}));
    EXPECT_TRUE(g.sem_dados());
    g.desenhar(QStringLiteral("x"), {});
    EXPECT_TRUE(g.sem_dados());
    (void)g.grab();
}
