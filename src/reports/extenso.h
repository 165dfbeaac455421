// Valores por extenso em português do Brasil, para o campo "Valor por extenso" do recibo e para a
// tela de relatórios, que preenche o campo quando a pessoa o deixa vazio.
//
// O texto é só o número, em minúsculas e sem a palavra da moeda ("mil duzentos e trinta e quatro",
// não "... reais"): quem chama põe a primeira letra em maiúscula e imprime o texto ao lado do valor
// em dinheiro, que já diz a moeda. Funções puras, seguras para qualquer thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// As tabelas de palavras ficam num espaço de nomes próprio: nomes tão comuns quanto "dezenas"
// soltos em quillora seriam sombreados por qualquer variável local de mesmo nome.
namespace extenso {

// Palavras de 0 a 19.
inline constexpr std::array<std::string_view, 20> especiais{
    "zero", "um",   "dois", "três",  "quatro",   "cinco",  "seis",      "sete",      "oito",    "nove",
    "dez",  "onze", "doze", "treze", "quatorze", "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};

// Dezenas de 20 a 90: o índice é a dezena menos 2 (vinte no índice 0).
inline constexpr std::array<std::string_view, 8> dezenas{"vinte",    "trinta",  "quarenta", "cinquenta",
                                                         "sessenta", "setenta", "oitenta",  "noventa"};

// Centenas de 100 a 900: o índice é a centena menos 1 ("cem" no índice 0; de 101 a 199 a palavra é
// "cento", que não está na tabela).
inline constexpr std::array<std::string_view, 9> centenas{"cem",          "duzentos",   "trezentos",
                                                          "quatrocentos", "quinhentos", "seiscentos",
                                                          "setecentos",   "oitocentos", "novecentos"};

}  // namespace extenso

// Returns the words of an integer from 0 to 999 ("vinte e um", "cento e quinze", "cem"); raises
// std::out_of_range for any other integer.
std::string ate_999(int n);

// Returns the amount rounded to whole reais (halves to the even neighbour) in lower-case words,
// without a currency word: thousands, millions, billions and trillions joined as written in
// Brazil ("mil e um", "um milhão duzentos mil e trezentos"); a negative amount starts with
// "menos". Nothing and NaN count as 0. Raises ErroValidacao (MENSAGEM_VALOR_ACIMA_DO_LIMITE) for an
// infinite amount or one whose size exceeds VALOR_MAXIMO.
std::string numero_por_extenso_reais(std::optional<double> valor);

}  // namespace quillora
