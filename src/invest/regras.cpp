/*
 * Turns what is known of a position (type, amount applied, gross value, date) into tax and income
 * estimates, warning texts and a rescaled BDR quote. Type texts pass through
 * normalizar_tipo_investimento before they are compared, so older spellings reach the same branch
 * as current ones. For fixed income, estimar_valor_renda_fixa compounds the amount up to today and
 * hands the gross value to calcular_impostos_renda_fixa, which derives both tax percentages from
 * the days held. No state is kept between calls; the same arguments give another result only when
 * hoje() moves on.
 */
#include "invest/regras.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "core/datas.h"
#include "core/relogio.h"
#include "core/texto.h"

namespace quillora {

// Matching is exact, accents and capitals included, and an unlisted text passes through trimmed,
// so callers must expect values outside TIPOS_INVESTIMENTO. None of the mapped results is itself
// an older spelling, so normalising them a second time changes nothing.
std::string normalizar_tipo_investimento(std::string_view tipo) {
    if (tipo.empty()) return "Outro";
    std::string t = aparar(tipo);
    if (t == "Ação" || t == "Acao") return "Ação BR";
    if (t == "FIIs") return "FII";
    if (t == "Tesouro Direto") return "Tesouro Selic / Pós-fixado";
    if (t == "Outros") return "Outro";
    return t;
}

bool eh_tesouro(std::string_view tipo) {
    return comeca_com(normalizar_tipo_investimento(tipo), "Tesouro");
}

bool eh_renda_fixa(std::string_view tipo) {
    const std::string t = normalizar_tipo_investimento(tipo);
    // The prefix test takes in the three Tesouro types and also any other text that begins with
    // "Tesouro".
    return t == "CDB" || comeca_com(t, "Tesouro");
}

bool eh_renda_variavel(std::string_view tipo) {
    const std::string t = normalizar_tipo_investimento(tipo);
    return t == "Ação BR" || t == "Ação exterior" || t == "FII" || t == "ETF" || t == "BDR" || t == "Cripto";
}

int dias_desde(std::string_view data_iso) {
    if (data_iso.empty()) return 0;
    // Cutting to 10 characters lets a date followed by a time be read too: "2024-03-15T10:30"
    // counts as "2024-03-15".
    const auto data = ler_data_iso(data_iso.substr(0, std::min<size_t>(10, data_iso.size())));
    if (!data) return 0;
    return std::max(0, dias_entre(*data, hoje()));
}

// Each limit belongs to the lower bracket: day 180 still pays 22.5 and day 181 pays 20.
double aliquota_ir_renda_fixa(int dias) {
    dias = std::max(0, dias);
    if (dias <= 180) return 22.5;
    if (dias <= 360) return 20.0;
    if (dias <= 720) return 17.5;
    return 15.0;
}

double percentual_iof(int dias) {
    dias = std::max(0, dias);
    // This test also keeps the index in range: the table has 29 entries, so only days 1 to 29 may
    // reach it. Day 10 reads index 9, which is 66; day 29 reads the last one, 3.
    if (dias == 0 || dias >= 30) return 0.0;
    return IOF_REGRESSIVO[static_cast<size_t>(dias - 1)];
}

namespace {

// Replaces NaN and infinity by zero, so that one bad input does not spread through every field of
// an estimate.
double ou_zero(double v) {
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace

// Example: 1000 applied 10 days ago and worth 1100 gives a gain of 100, IOF of 66, IR of 22.5% on
// the remaining 34, which is 7.65, and a net value of 1026.35.
EstimativaImpostos calcular_impostos_renda_fixa(double aplicado, double bruto, std::string_view data_aplicacao) {
    aplicado = ou_zero(aplicado);
    bruto = ou_zero(bruto);
    EstimativaImpostos e;
    const int dias = dias_desde(data_aplicacao);
    e.dias = dias;
    e.valor_bruto = bruto;
    e.iof_percentual = percentual_iof(dias);
    e.ir_percentual = aliquota_ir_renda_fixa(dias);
    const double ganho = bruto - aplicado;
    if (ganho <= 0) {
        // Sem ganho não há imposto; o líquido é o próprio bruto, mesmo abaixo do aplicado.
        e.valor_liquido = bruto;
        e.rendimento_bruto = ganho;
        e.rendimento_liquido = ganho;
        return e;
    }
    e.iof = ganho * *e.iof_percentual / 100.0;
    // IR is charged on the gain left after IOF, so iof has to be computed first.
    e.ir = std::max(0.0, ganho - e.iof) * e.ir_percentual / 100.0;
    e.valor_liquido = std::max(0.0, bruto - e.iof - e.ir);
    e.rendimento_bruto = ganho;
    e.rendimento_liquido = e.valor_liquido - aplicado;
    return e;
}

double aliquota_ir_renda_variavel(std::string_view tipo) {
    return normalizar_tipo_investimento(tipo) == "FII" ? 20.0 : 15.0;
}

// A loss pays no tax but still shows as negative income, because only the taxable gain is clamped
// to zero. Example for "FII": 1000 that became 1200 pays 20% of 200, which is 40, leaving 1160
// net.
EstimativaImpostos calcular_impostos_renda_variavel(std::string_view tipo, double aplicado, double bruto) {
    aplicado = ou_zero(aplicado);
    bruto = ou_zero(bruto);
    EstimativaImpostos e;
    e.ir_percentual = aliquota_ir_renda_variavel(tipo);
    const double ganho = std::max(0.0, bruto - aplicado);
    e.valor_bruto = bruto;
    e.ir = ganho * e.ir_percentual / 100.0;
    e.valor_liquido = bruto - e.ir;
    e.rendimento_bruto = bruto - aplicado;
    e.rendimento_liquido = e.valor_liquido - aplicado;
    return e;
}

EstimativaImpostos estimar_valor_renda_fixa(double aplicado, std::string_view data_aplicacao,
                                            std::string_view rentabilidade_tipo, double rentabilidade_valor,
                                            double cdi_anual, double selic_anual) {
    aplicado = ou_zero(aplicado);
    rentabilidade_valor = ou_zero(rentabilidade_valor);
    cdi_anual = ou_zero(cdi_anual);
    selic_anual = ou_zero(selic_anual);
    const int dias = dias_desde(data_aplicacao);
    const std::string tipo = aparar(rentabilidade_tipo);
    double taxa = 0;
    // Every branch brings the rate to percent per year. With a CDI of 10, 110 "% do CDI" gives 11;
    // 1 "% ao mês" compounds over 12 months to about 12.68. Types not listed here are taken as
    // already annual.
    if (tipo == "% do CDI") {
        taxa = cdi_anual * rentabilidade_valor / 100.0;
    } else if (tipo == "% ao mês") {
        taxa = (std::pow(1.0 + rentabilidade_valor / 100.0, 12.0) - 1.0) * 100.0;
    } else if (tipo == "Tesouro Direto online") {
        // A Selic rate filled in here is not marked as estimated, since the flag is set only when
        // the rate is still zero below.
        taxa = rentabilidade_valor != 0 ? rentabilidade_valor : selic_anual;
    } else {
        taxa = rentabilidade_valor;
    }
    bool estimada = false;
    if (taxa == 0) {
        // Sem taxa cadastrada a posição ficaria parada; usa a taxa de mercado e avisa.
        taxa = selic_anual != 0 ? selic_anual : cdi_anual;
        estimada = taxa > 0;
    }
    // Growth is compounded over calendar days on a 365-day year: 1000 at 10% becomes 1100 after
    // 365 days. With zero days the factor is 1, so a future or unreadable date leaves the amount
    // unchanged.
    const double bruto =
        taxa != 0 ? aplicado * std::pow(1.0 + taxa / 100.0, static_cast<double>(dias) / 365.0) : aplicado;
    EstimativaImpostos e = calcular_impostos_renda_fixa(aplicado, bruto, data_aplicacao);
    e.taxa_anual_usada = taxa;
    e.taxa_e_estimada = estimada;
    return e;
}

// Compounds rather than multiplies: 0.05% a day over 252 days gives about 13.42%, not 12.6%.
double taxa_diaria_para_anual(double taxa_diaria, int dias_uteis) {
    if (!std::isfinite(taxa_diaria)) return 0.0;
    return (std::pow(1.0 + taxa_diaria / 100.0, dias_uteis) - 1.0) * 100.0;
}

namespace {

// Arredonda ao inteiro mais próximo; meios vão para o par (2,5 dá 2; 3,5 dá 4).
double arredondar_par(double x) {
    const double piso = std::floor(x);
    const double resto = x - piso;
    if (resto > 0.5) return piso + 1;
    if (resto < 0.5) return piso;
    return std::fmod(piso, 2.0) == 0 ? piso : piso + 1;
}

}  // namespace

// Example: a quote of 100 against an average price of 10 has ratio 10, so it is divided by 10 and
// returned with the note. A quote of 20 has ratio 2, below the 2.5 floor, and is returned as it
// came.
std::pair<double, std::string> ajustar_cotacao_bdr_suspeita(double cotacao, double preco_medio, double valor_aplicado,
                                                            double quantidade) {
    if (!std::isfinite(cotacao) || !std::isfinite(preco_medio) || !std::isfinite(valor_aplicado) ||
        !std::isfinite(quantidade))
        return {cotacao, ""};
    double referencia = preco_medio;
    // Without an average price the reference is the cost per unit: 500 applied in 50 units gives
    // 10.
    if (!(referencia > 0) && quantidade > 0 && valor_aplicado > 0) referencia = valor_aplicado / quantidade;
    if (!(cotacao > 0) || !(referencia > 0)) return {cotacao, ""};
    const double razao = cotacao / referencia;
    if (razao >= 2.5 && razao <= 20.0) {
        const double divisor = arredondar_par(razao);
        if (divisor >= 2) {
            const double ajustada = cotacao / divisor;
            if (ajustada >= 0.35 * referencia && ajustada <= 1.85 * referencia) {
                return {ajustada, fmt::format("BDR: cotação online parecia fora de escala; ajustada por fator {}.",
                                              static_cast<long long>(divisor))};
            }
        }
    }
    return {cotacao, ""};
}

// The strings returned must stay equal to entries of TIPOS_TRIBUTACAO_INVEST, as nothing ties the
// two together at compile time.
std::string tributacao_padrao_por_tipo(std::string_view tipo_bruto) {
    const std::string tipo = normalizar_tipo_investimento(tipo_bruto);
    if (eh_renda_fixa(tipo)) return "Renda fixa com IR regressivo e IOF";
    if (tipo == "FII") return "FII - rendimentos geralmente isentos; venda tributável";
    if (tipo == "Ação BR" || tipo == "Ação exterior" || tipo == "ETF" || tipo == "BDR")
        return "Renda variável - ações/ETF/BDR";
    if (tipo == "Cripto") return "Cripto - revisar regra vigente";
    return "Manual/Revisar contador";
}

// Shares the type tests of tributacao_padrao_por_tipo but splits the variable-income group, giving
// BDR and foreign shares their own texts. A new type needs a branch in both functions, or it falls
// to the generic text.
std::string aviso_tributario_investimento(std::string_view tipo_bruto) {
    const std::string tipo = normalizar_tipo_investimento(tipo_bruto);
    if (eh_renda_fixa(tipo))
        return "Estimativa: valor bruto, IOF regressivo até 30 dias e IR regressivo sobre o rendimento. Conferir "
               "informe da corretora antes de declarar.";
    if (tipo == "FII")
        return "FII: rendimento pode ser isento quando cumprir regras; lucro na venda é tributável. Conferir informe "
               "e notas de corretagem.";
    if (tipo == "BDR")
        return "BDR: cotação em R$; dividendos/ganhos podem ter regras específicas. Conferir informe da corretora, "
               "câmbio e contador.";
    if (tipo == "Ação BR" || tipo == "ETF")
        return "Renda variável: imposto depende de venda, lucro/prejuízo, limite mensal, compensação e DARF. "
               "Conferir notas.";
    if (tipo == "Ação exterior")
        return "Ativo exterior: valor convertido para R$ quando possível; imposto/câmbio precisam ser revisados com "
               "informe oficial.";
    if (tipo == "Cripto")
        return "Cripto: imposto depende do total vendido no mês e regra vigente. Revisar antes de declarar.";
    return "Controle informativo. Revisar antes de declarar.";
}

}  // namespace quillora
