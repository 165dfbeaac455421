// Valores de dinheiro, leitura de valores digitados, comparação de nomes, títulos de contas
// e as listas fixas que os formulários oferecem. Funções puras, sem estado.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace quillora {

inline constexpr std::array<std::string_view, 3> TIPOS_CONTA{"Banco", "Empresa", "Outros"};
inline constexpr std::array<std::string_view, 12> TIPOS_DESPESA{"Boleto", "Cartão", "Empréstimo", "INSS",
                                                                "IPTU",   "IPVA",   "Imposto PJ", "Internet",
                                                                "Água",   "Luz",    "Telefone",   "Diversos"};
inline constexpr std::array<std::string_view, 4> STATUS_DESPESA{"Pendente", "Parcial", "Quitada", "Atrasada"};
inline constexpr std::array<std::string_view, 4> PRIORIDADES{"Baixa", "Média", "Alta", "Urgente"};
inline constexpr std::array<std::string_view, 3> FORMAS_PAGAMENTO{"Saldo em conta", "Cartão de crédito",
                                                                  "Cartão de débito"};
inline constexpr std::array<std::string_view, 12> MESES_PT_RELATORIO{"Janeiro",  "Fevereiro", "Março",    "Abril",
                                                                     "Maio",     "Junho",     "Julho",    "Agosto",
                                                                     "Setembro", "Outubro",   "Novembro", "Dezembro"};

inline constexpr std::string_view TIPO_DINHEIRO_FISICO = "Dinheiro físico";

// Returns the money text of an amount ("R$ 1.234,56"), rounding the binary value to cents.
std::string dinheiro(double valor);
// Returns the money text of a numeric text with a decimal point; unreadable text counts as 0.
std::string dinheiro(std::string_view valor);
inline std::string dinheiro(const char* valor) {
    return dinheiro(std::string_view(valor ? valor : ""));
}
inline std::string dinheiro(const std::string& valor) {
    return dinheiro(std::string_view(valor));
}
std::string dinheiro(std::nullptr_t);
template <typename T>
requires std::is_integral_v<T> std::string dinheiro(T valor) {
    return dinheiro(static_cast<double>(valor));
}
// Returns the money text of an optional amount; nothing counts as 0.
std::string dinheiro(std::optional<double> valor);

// The largest amount the program takes in, typed or handed to the store: above it sums of a few
// amounts stop being exact to the cent, and beyond that they overflow to infinity.
inline constexpr double VALOR_MAXIMO = 999999999999.99;
inline constexpr std::string_view MENSAGEM_VALOR_ACIMA_DO_LIMITE =
    "Valor acima do limite permitido (R$ 999.999.999.999,99).";

// Returns true when the amount is a finite number whose size is at most VALOR_MAXIMO.
bool valor_dentro_do_limite(double valor);

// Raises ErroValidacao("Valor inválido.") for NaN and ErroValidacao(MENSAGEM_VALOR_ACIMA_DO_LIMITE)
// for an infinite amount or one whose size exceeds VALOR_MAXIMO (either sign).
void exigir_valor_no_limite(double valor);

// Returns the amount of a typed text (R$ 1.234,56 / 12,5 / 12.5); nothing or blank gives 0;
// raises ErroValor when the text is not a number and ErroValidacao (MENSAGEM_VALOR_ACIMA_DO_LIMITE)
// when its size exceeds VALOR_MAXIMO.
double parse_valor(std::optional<std::string_view> txt);

// Returns the comparison key of a name: trimmed, lower-cased, accents folded, single blanks.
std::string normalizar_texto_busca(std::string_view texto);

// Returns "holder - bank", or whichever of the two is non-empty (bank first), or "".
std::string montar_nome_conta(std::string_view titular, std::string_view banco);

// Returns true when the account type is the cash type "Dinheiro físico" (any case or accents).
bool tipo_dinheiro_fisico(std::string_view tipo);

// Returns "Dinheiro físico" for the cash type and "" for every other type.
std::string banco_padrao_por_tipo(std::string_view tipo);

// Returns the title (stored unique name) of an account from its holder, bank and type.
std::string texto_titulo_conta(std::string_view titular, std::string_view banco,
                               std::optional<std::string_view> tipo = std::nullopt);

// Fields of an account record as used by texto_conta_com_saldo; any of them may be missing.
struct RegistroContaTexto {
    std::optional<std::string> titular_nome;
    std::optional<std::string> banco_nome;
    std::optional<std::string> nome;
    std::optional<double> valor;
};

// Returns "holder - bank • R$ 250,00" (or the stored name as base); without a balance, the name.
std::string texto_conta_com_saldo(const RegistroContaTexto& row);

// Returns a file-name-safe word (a-z, 0-9, "_" and "-"), or "usuario" when nothing is left.
std::string limpar_nome_arquivo(std::string_view texto);

}  // namespace quillora
