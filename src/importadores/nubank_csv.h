// Fatura do cartão Nubank exportada em CSV ("date,title,amount", valores no formato brasileiro,
// positivo = compra, negativo = pagamento ou estorno dentro da fatura).
//
// O arquivo não diz qual cartão é: a tela pergunta. O vencimento vem do nome do arquivo, que o banco
// dá pela data de vencimento ("Nubank_2026-09-08.csv"). Só lê o arquivo; nunca grava.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "importadores/base.h"

namespace quillora::importadores::nubank_csv {

inline constexpr const char* FONTE = "nubank_csv";
inline const std::set<std::string> EXTENSOES_PERMITIDAS{".csv"};
inline const std::vector<std::string> COLUNAS_ESPERADAS{"date", "title", "amount"};

// Returns true when the path ends in ".csv" and its first line names date, title and amount (any
// case, any order); false on any read problem.
bool detectar(const std::filesystem::path& caminho);

// Returns the invoice's records and warnings in file order; raises ArquivoInvalido when the file as
// a whole cannot be used and ImportacaoCancelada when `progresso` says stop.
Leitura importar(const std::filesystem::path& caminho, const Progresso& progresso = {});

// Returns the due date read from the file name (first AAAA-MM-DD in it), or "" when there is none,
// it is not a real date or it precedes the latest purchase date.
std::string _inferir_vencimento_fatura(const std::filesystem::path& caminho,
                                       const std::vector<std::string>& datas_compras);

}  // namespace quillora::importadores::nubank_csv
