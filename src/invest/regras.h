// Regras de tributação e rendimento dos investimentos: tipos e famílias, tipos de
// rentabilidade, classes de tributação, IOF e IR regressivos, IR da renda variável, estimativa
// de crescimento da renda fixa, taxa diária em anual, correção de escala de cotações de BDR e os
// textos de aviso de cada tipo.
//
// São estimativas para o controle da própria família. Nada aqui toca a loja, a rede ou a tela, e
// nada é arredondado: quem mostra ou guarda dinheiro arredonda. Funções puras, seguras em qualquer
// thread (a única leitura externa é "hoje", do relógio único).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillora {

inline constexpr std::array<std::string_view, 11> TIPOS_INVESTIMENTO{"CDB",
                                                                     "Tesouro Selic / Pós-fixado",
                                                                     "Tesouro Prefixado / Pré-fixado",
                                                                     "Tesouro IPCA+ / Híbrido",
                                                                     "Ação BR",
                                                                     "Ação exterior",
                                                                     "FII",
                                                                     "ETF",
                                                                     "BDR",
                                                                     "Cripto",
                                                                     "Outro"};

inline constexpr std::array<std::string_view, 6> RENTABILIDADE_TIPOS{
    "% do CDI", "% ao ano", "% ao mês", "Tesouro Direto online", "Cotação online", "Manual"};

inline constexpr std::array<std::string_view, 6> TIPOS_TRIBUTACAO_INVEST{
    "Renda fixa com IR regressivo e IOF",
    "Renda variável - ações/ETF/BDR",
    "FII - rendimentos geralmente isentos; venda tributável",
    "Cripto - revisar regra vigente",
    "Isento/Não tributável",
    "Manual/Revisar contador"};

// Percentual do rendimento cobrado como IOF por dias corridos de aplicação; índice 0 é o dia 1.
inline constexpr std::array<int, 29> IOF_REGRESSIVO{96, 93, 90, 86, 83, 80, 76, 73, 70, 66, 63, 60, 56, 53, 50,
                                                    46, 43, 40, 36, 33, 30, 26, 23, 20, 16, 13, 10, 6,  3};

// Estimativa de impostos de um resgate (ou do valor atual de uma posição).
struct EstimativaImpostos {
    std::optional<int> dias;  // só renda fixa
    double valor_bruto = 0;
    double valor_liquido = 0;
    double rendimento_bruto = 0;
    double rendimento_liquido = 0;
    double iof = 0;
    double ir = 0;
    std::optional<double> iof_percentual;  // só renda fixa
    double ir_percentual = 0;
    std::optional<double> taxa_anual_usada;  // só na estimativa de crescimento
    std::optional<bool> taxa_e_estimada;     // só na estimativa de crescimento
};

// Returns the canonical type: empty gives "Outro"; older spellings are mapped; others trimmed.
std::string normalizar_tipo_investimento(std::string_view tipo);
// Returns true for "CDB" and the types beginning "Tesouro" (after normalisation).
bool eh_renda_fixa(std::string_view tipo);
// Returns true for "Ação BR", "Ação exterior", "FII", "ETF", "BDR" and "Cripto".
bool eh_renda_variavel(std::string_view tipo);
// Returns true when the normalised type begins with "Tesouro".
bool eh_tesouro(std::string_view tipo);

// Returns whole days from the date (first 10 characters, yyyy-mm-dd) to today; 0 when negative,
// empty or unreadable.
int dias_desde(std::string_view data_iso);

// Returns the fixed-income IR percent for the days held (negative days count as 0).
double aliquota_ir_renda_fixa(int dias);
// Returns the IOF percent for the days held: the table below 30 days, else 0.
double percentual_iof(int dias);
// Returns the fixed-income tax estimate of a position applied on the date.
EstimativaImpostos calcular_impostos_renda_fixa(double aplicado, double bruto, std::string_view data_aplicacao);

// Returns the variable-income IR percent: 20 for "FII", 15 for every other type.
double aliquota_ir_renda_variavel(std::string_view tipo);
// Returns the variable-income tax estimate (no days, no IOF).
EstimativaImpostos calcular_impostos_renda_variavel(std::string_view tipo, double aplicado, double bruto);

// Returns the fixed-income growth estimate with its taxes, the annual rate used and whether a
// market rate was substituted for a missing one.
EstimativaImpostos estimar_valor_renda_fixa(double aplicado, std::string_view data_aplicacao,
                                            std::string_view rentabilidade_tipo, double rentabilidade_valor,
                                            double cdi_anual = 0, double selic_anual = 0);

// Returns the annual rate in percent of a daily rate in percent over the business days; 0 when
// the input is not a number.
double taxa_diaria_para_anual(double taxa_diaria, int dias_uteis = 252);

// Returns (quote to use, note): a BDR quote 2.5 to 20 times the reference price is divided by
// the rounded ratio when that lands near the reference; otherwise the quote and an empty note.
std::pair<double, std::string> ajustar_cotacao_bdr_suspeita(double cotacao, double preco_medio = 0,
                                                            double valor_aplicado = 0, double quantidade = 0);

// Returns the default taxation class of the type.
std::string tributacao_padrao_por_tipo(std::string_view tipo);
// Returns the tax warning text shown for the type.
std::string aviso_tributario_investimento(std::string_view tipo);

}  // namespace quillora
