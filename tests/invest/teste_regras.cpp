// Regras de tributação e rendimento: fronteiras das tabelas, os exemplos numéricos de referência
// e a correção de escala de BDR.
#include <gtest/gtest.h>

#include <cmath>

#include "core/relogio.h"
#include "invest/regras.h"

namespace quillora {
namespace {

// Pins down the tax and yield rules by calling them with hand-worked inputs and comparing exact
// results. The functions under test take a start date and measure it against the program clock, so
// the fixture stops that clock at 10 March 2026 before each test and releases it afterwards. Every
// expected day count, tax bracket and growth figure below depends on that date.
class Regras : public ::testing::Test {
protected:
    void SetUp() override { fixar_relogio("2026-03-10T09:30:00"); }
    void TearDown() override { liberar_relogio(); }
};

TEST_F(Regras, NormalizaTiposEFamilias) {
    // Empty text gets the default type, while text made only of blanks is trimmed to nothing and
    // gets none.
    EXPECT_EQ(normalizar_tipo_investimento(""), "Outro");
    EXPECT_EQ(normalizar_tipo_investimento("   "), "");
    EXPECT_EQ(normalizar_tipo_investimento(" Ação "), "Ação BR");
    EXPECT_EQ(normalizar_tipo_investimento("Acao"), "Ação BR");
    EXPECT_EQ(normalizar_tipo_investimento("FIIs"), "FII");
    EXPECT_EQ(normalizar_tipo_investimento("Tesouro Direto"), "Tesouro Selic / Pós-fixado");
    EXPECT_EQ(normalizar_tipo_investimento("Outros"), "Outro");
    // A type outside the alias table passes through unchanged instead of becoming "Outro".
    EXPECT_EQ(normalizar_tipo_investimento("Debênture"), "Debênture");
    for (const auto t : {"CDB", "Tesouro Selic / Pós-fixado", "Tesouro IPCA+ / Híbrido", "Tesouro Direto"})
        EXPECT_TRUE(eh_renda_fixa(t)) << t;
    for (const auto t : {"Ação BR", "Ação exterior", "FII", "ETF", "BDR", "Cripto", "Acao"})
        EXPECT_TRUE(eh_renda_variavel(t)) << t;
    // The two families don't cover everything: a type can belong to neither, so "not fixed income"
    // must not be read as "variable income".
    for (const auto t : {"Outro", "Debênture", ""}) EXPECT_FALSE(eh_renda_fixa(t) || eh_renda_variavel(t)) << t;
}

TEST_F(Regras, DiasDesdeNuncaNegativo) {
    EXPECT_EQ(dias_desde("2026-02-28"), 10);
    // Calendar dates are compared, not elapsed hours: 23:59 to 09:30 is under ten full days, yet
    // the result stays 10.
    EXPECT_EQ(dias_desde("2026-02-28T23:59:00"), 10);
    EXPECT_EQ(dias_desde("2026-03-20"), 0);  // aplicação futura
    EXPECT_EQ(dias_desde(""), 0);
    // A date in another format gives 0 days rather than an error, the same answer as an investment
    // made today.
    EXPECT_EQ(dias_desde("28/02/2026"), 0);
}

TEST_F(Regras, FronteirasDeIofEIr) {
    // Day 0 has no IOF, day 1 has the highest rate, and the charge ends at day 30.
    const struct {
        int dias;
        double iof;
    } iof[] = {{-3, 0}, {0, 0}, {1, 96}, {10, 66}, {15, 50}, {29, 3}, {30, 0}, {400, 0}};
    for (const auto& c : iof) EXPECT_DOUBLE_EQ(percentual_iof(c.dias), c.iof) << c.dias;
    const struct {
        int dias;
        double ir;
    } ir[] = {{-1, 22.5}, {0, 22.5}, {180, 22.5}, {181, 20}, {360, 20}, {361, 17.5}, {720, 17.5}, {721, 15}};
    // The upper limit of each bracket is inclusive: day 180 still pays 22.5 and day 181 drops to
    // 20.
    for (const auto& c : ir) EXPECT_DOUBLE_EQ(aliquota_ir_renda_fixa(c.dias), c.ir) << c.dias;
}

TEST_F(Regras, ImpostosRendaFixaDezDias) {
    const auto e = calcular_impostos_renda_fixa(1000, 1010, "2026-02-28");
    EXPECT_EQ(e.dias, 10);
    // IOF comes off first: 66 % of the gain of 10 is 6.60. IR then applies to what remains, 22.5 %
    // of 3.40 = 0.765, leaving 1010 - 6.60 - 0.765 = 1002.635.
    EXPECT_NEAR(e.iof, 6.60, 1e-12);
    EXPECT_NEAR(e.ir, 0.765, 1e-12);
    EXPECT_NEAR(e.valor_liquido, 1002.635, 1e-9);
    EXPECT_NEAR(e.rendimento_liquido, 2.635, 1e-9);
    EXPECT_DOUBLE_EQ(*e.iof_percentual, 66);
    EXPECT_DOUBLE_EQ(e.ir_percentual, 22.5);

    // Posição abaixo do aplicado: sem imposto, líquido = bruto.
    const auto perda = calcular_impostos_renda_fixa(1000, 980, "2026-02-28");
    EXPECT_DOUBLE_EQ(perda.valor_liquido, 980);
    EXPECT_DOUBLE_EQ(perda.iof + perda.ir, 0);
    EXPECT_DOUBLE_EQ(perda.rendimento_bruto, -20);
    EXPECT_DOUBLE_EQ(perda.rendimento_liquido, -20);
    // The rate for the day count is still reported on a loss, although the amount charged is zero.
    EXPECT_DOUBLE_EQ(*perda.iof_percentual, 66);
}

TEST_F(Regras, ImpostosRendaVariavel) {
    const auto perda = calcular_impostos_renda_variavel("Ação BR", 1000, 900);
    EXPECT_DOUBLE_EQ(perda.ir, 0);
    EXPECT_DOUBLE_EQ(perda.valor_liquido, 900);
    EXPECT_DOUBLE_EQ(perda.rendimento_bruto, -100);
    // Days and IOF stay unset for variable income, so read the optionals only after checking them.
    EXPECT_FALSE(perda.dias.has_value());
    EXPECT_FALSE(perda.iof_percentual.has_value());
    const auto fii = calcular_impostos_renda_variavel("FIIs", 1000, 1100);
    EXPECT_DOUBLE_EQ(fii.ir, 20);
    EXPECT_DOUBLE_EQ(fii.valor_liquido, 1080);
    EXPECT_DOUBLE_EQ(aliquota_ir_renda_variavel("Cripto"), 15);
}

TEST_F(Regras, CrescimentoRendaFixa) {
    // 100 % do CDI a 10,65 % a.a. por 365 dias.
    const auto cdb = estimar_valor_renda_fixa(1000, "2025-03-10", "% do CDI", 100, 10.65, 14.9);
    // Exactly one year has passed, so gross is 1000 x 1.1065.
    EXPECT_NEAR(cdb.valor_bruto, 1106.50, 1e-9);
    EXPECT_DOUBLE_EQ(*cdb.taxa_anual_usada, 10.65);
    EXPECT_FALSE(*cdb.taxa_e_estimada);
    EXPECT_DOUBLE_EQ(cdb.ir_percentual, 17.5);

    const auto mes = estimar_valor_renda_fixa(1000, "2025-03-10", "% ao mês", 1);
    // Monthly rates compound: 1.01^12 - 1 is 12.6825 %, not 12 %.
    EXPECT_NEAR(*mes.taxa_anual_usada, 12.6825, 1e-4);

    // Sem CDI, cai para a Selic e marca como estimado.
    const auto sub = estimar_valor_renda_fixa(1000, "2025-03-10", " % do CDI ", 100, 0, 10);
    EXPECT_DOUBLE_EQ(*sub.taxa_anual_usada, 10);
    EXPECT_TRUE(*sub.taxa_e_estimada);
    EXPECT_NEAR(sub.valor_bruto, 1100, 1e-9);

    const auto tesouro = estimar_valor_renda_fixa(1000, "2025-03-10", "Tesouro Direto online", 0, 9, 12);
    // With both rates given, this index takes the Selic (12) over the CDI (9), and that doesn't
    // count as an estimate.
    EXPECT_DOUBLE_EQ(*tesouro.taxa_anual_usada, 12);
    EXPECT_FALSE(*tesouro.taxa_e_estimada);

    const auto parado = estimar_valor_renda_fixa(1000, "2025-03-10", "Manual", 0, 0, 0);
    EXPECT_DOUBLE_EQ(parado.valor_bruto, 1000);
    EXPECT_FALSE(*parado.taxa_e_estimada);

    const auto futuro = estimar_valor_renda_fixa(1000, "2027-01-01", "% ao ano", 12);
    EXPECT_EQ(futuro.dias, 0);
    EXPECT_DOUBLE_EQ(futuro.valor_bruto, 1000);
}

TEST_F(Regras, TaxaDiariaParaAnual) {
    // The daily rate is a percentage compounded over 252 business days: 1.00040168^252 is about
    // 1.1065.
    EXPECT_NEAR(taxa_diaria_para_anual(0.040168), 10.65, 0.005);
    EXPECT_DOUBLE_EQ(taxa_diaria_para_anual(0), 0);
    EXPECT_DOUBLE_EQ(taxa_diaria_para_anual(std::nan("")), 0);
}

TEST_F(Regras, CorrecaoDeEscalaBdr) {
    auto [cot, nota] = ajustar_cotacao_bdr_suspeita(435, 106);
    // 435 / 106 is about 4.1, which rounds to factor 4, and 435 / 4 = 108.75.
    EXPECT_DOUBLE_EQ(cot, 108.75);
    EXPECT_EQ(nota, "BDR: cotação online parecia fora de escala; ajustada por fator 4.");
    // Referência pelo aplicado / quantidade quando não há preço médio.
    std::tie(cot, nota) = ajustar_cotacao_bdr_suspeita(435, 0, 1060, 10);
    EXPECT_DOUBLE_EQ(cot, 108.75);
    // Razão acima de 20, abaixo de 2,5, ou sem referência: mantém.
    for (const auto& [q, pm] : {std::pair{3000.0, 106.0}, {250.0, 106.0}, {435.0, 0.0}, {-5.0, 106.0}}) {
        // The ratios here are 3000 / 106 = 28.3 and 250 / 106 = 2.36, one on each side of the
        // accepted range.
        std::tie(cot, nota) = ajustar_cotacao_bdr_suspeita(q, pm);
        EXPECT_DOUBLE_EQ(cot, q);
        EXPECT_EQ(nota, "");
    }
    // Meio vai para o par: 2,5 dá 2 (250/2 = 125 está dentro de 0,35..1,85 x 100).
    std::tie(cot, nota) = ajustar_cotacao_bdr_suspeita(250, 100);
    EXPECT_DOUBLE_EQ(cot, 125);
    EXPECT_EQ(nota, "BDR: cotação online parecia fora de escala; ajustada por fator 2.");
    std::tie(cot, nota) = ajustar_cotacao_bdr_suspeita(350, 100);
    // 3.5 rounds to 4, giving 350 / 4 = 87.5; truncating would have given factor 3.
    EXPECT_DOUBLE_EQ(cot, 87.5);
}

TEST_F(Regras, ClassesEAvisos) {
    // The alias is normalised before the class is chosen.
    EXPECT_EQ(tributacao_padrao_por_tipo("Tesouro Direto"), "Renda fixa com IR regressivo e IOF");
    EXPECT_EQ(tributacao_padrao_por_tipo("FII"), "FII - rendimentos geralmente isentos; venda tributável");
    EXPECT_EQ(tributacao_padrao_por_tipo("BDR"), "Renda variável - ações/ETF/BDR");
    EXPECT_EQ(tributacao_padrao_por_tipo("Cripto"), "Cripto - revisar regra vigente");
    EXPECT_EQ(tributacao_padrao_por_tipo("Outro"), "Manual/Revisar contador");
    EXPECT_EQ(aviso_tributario_investimento("ETF"),
              "Renda variável: imposto depende de venda, lucro/prejuízo, limite mensal, compensação e DARF. "
              "Conferir notas.");
    EXPECT_EQ(aviso_tributario_investimento("Qualquer"), "Controle informativo. Revisar antes de declarar.");
}

}  // namespace
}  // namespace quillora
