// Leitura das cobranças que a família recebe para pagar: o boleto bancário (linha digitável de 47
// dígitos ou código de barras de 44), a conta de consumo ou tributo (linha de 48 dígitos ou código
// de barras de 44 começando com 8) e o Pix "copia e cola". Cada forma traz os seus dígitos
// verificadores (ou o CRC do Pix): uma linha que não confere é recusada com a mensagem de qual
// trecho está errado, para a pessoa conferir a digitação antes de a despesa nascer com valor ou
// vencimento trocados. Funções puras; "hoje" vem de quem chama.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

enum class TipoCobranca { boleto_bancario, arrecadacao, pix };

// What a line says about the bill, and what the expense form suggests from it.
struct Cobranca {
    TipoCobranca tipo = TipoCobranca::boleto_bancario;
    // What the expense keeps and the expenses screen copies back: the typed line (47 or 48
    // digits; a bar code is turned into its line) or the Pix code as pasted.
    std::string linha;
    std::string codigo_barras;                              // 44 dígitos; vazio no Pix
    std::optional<std::int64_t> valor_centavos;             // nada: o valor é digitado pela pessoa
    std::optional<std::chrono::year_month_day> vencimento;  // nada: sem vencimento na linha
    // Boleto bancário.
    std::string banco_codigo;  // 3 dígitos
    std::string banco_nome;    // da tabela de bancos, ou "Banco NNN"
    int fator_vencimento = 0;
    // Conta de consumo ou tributo.
    int segmento = 0;
    std::string segmento_nome;
    // Pix.
    std::string recebedor;
    std::string cidade;
    std::string txid;  // vazio quando o código não identifica a transação ("***")
    std::string chave;
    // Sugestões para a despesa.
    std::string nome_sugerido;
    std::string categoria;  // uma de TIPOS_DESPESA
};

// Returns what the bank boleto, collection slip or Pix code says. Blanks, dots, hyphens and line
// breaks between the digits are ignored; raises ErroValidacao with a Portuguese message naming
// the wrong character, length, block or check digit. The due date of a bank boleto is the one
// of its factor's candidate dates nearest to hoje.
Cobranca ler_cobranca(std::string_view texto, std::chrono::year_month_day hoje);

// Returns true while the text has only digits and the punctuation ler_cobranca ignores, and fewer
// digits than the shortest form (44): someone still typing the line, not a wrong one.
bool linha_incompleta(std::string_view texto);

// Returns the bank's usual name for a 3-digit code, or "Banco " + the code when unknown.
std::string nome_do_banco(std::string_view codigo);

}  // namespace quillora
