// Extrato da conta Nubank exportado em CSV ("Data,Valor,Identificador,Descrição", valores já com
// sinal e ponto decimal, negativo = dinheiro saindo da conta).
//
// Cada linha é classificada pelo começo da descrição (tabela de prefixos abaixo). Compra no débito
// vira despesa já paga; o resto vira movimentação com o sinal do arquivo. Só lê; nunca grava.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "importadores/base.h"

namespace quillora::importadores::nubank_extrato_csv {

inline constexpr const char* FONTE = "nubank_extrato_csv";
inline const std::set<std::string> EXTENSOES_PERMITIDAS{".csv"};
inline const std::vector<std::string> COLUNAS_ESPERADAS{"data", "valor", "descricao"};

// Returns true when the path ends in ".csv" and its first line, normalised, names data, valor and
// descricao; false on any read problem.
bool detectar(const std::filesystem::path& caminho);

// Returns the statement's records and warnings in file order; raises ArquivoInvalido when the file
// as a whole cannot be used and ImportacaoCancelada when `progresso` says stop.
Leitura importar(const std::filesystem::path& caminho, const Progresso& progresso = {});

// Returns the text decomposed (NFKD), without combining marks, trimmed and lower-cased.
std::string _normalizar(std::string_view texto);

// Returns (category label, "saida" or "entrada") of the first prefix the normalised description
// starts with, or nothing.
std::optional<std::pair<std::string, std::string>> _achar_prefixo(std::string_view alvo_normalizado);

}  // namespace quillora::importadores::nubank_extrato_csv
