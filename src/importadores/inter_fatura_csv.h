// Fatura do cartão Banco Inter exportada em CSV.
//
// O arquivo tem sinais ao contrário do Nubank (negativo = compra, positivo = pagamento ou estorno),
// a descrição na quarta coluna ("Lançamento"; a primeira, "Descricao", vem vazia nas compras), a
// parcela na coluna "Tipo", o vencimento numa linha de título como dia/mês sem ano e os 4 últimos
// dígitos do cartão numa linha "Cartão Principal" (a coluna "Cartao" de cada compra traz outro
// número). Só lê o arquivo; nunca grava.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "importadores/base.h"
#include "importadores/csv.h"

namespace quillora::importadores::inter_fatura_csv {

inline constexpr const char* FONTE = "inter_fatura_csv";
inline const std::set<std::string> EXTENSOES_PERMITIDAS{".csv"};
inline const std::vector<std::string> _CABECALHO_ESPERADO{"descricao", "data", "cartao", "lancamento",
                                                          "categoria", "tipo", "valor"};

// Returns true when the path ends in ".csv" and the first seven cells of its first record,
// normalised, are the expected heading in order; false on any read problem.
bool detectar(const std::filesystem::path& caminho);

// Returns the invoice's records and warnings in file order; raises ArquivoInvalido when the file as
// a whole cannot be used and ImportacaoCancelada when `progresso` says stop.
Leitura importar(const std::filesystem::path& caminho, const Progresso& progresso = {});

// Returns every CSV record of the file (UTF-8, or Windows-1252 when it is not valid UTF-8).
std::vector<RegistroCsv> _ler_linhas(const std::filesystem::path& caminho);

// Returns (due date as ISO or "", card digits or "") from the first six records; the year of the
// due date comes from the latest purchase date (next year when the due month is earlier).
std::pair<std::string, std::string> _extrair_vencimento_e_cartao(const std::vector<RegistroCsv>& linhas,
                                                                 const std::vector<std::string>& datas_compras);

}  // namespace quillora::importadores::inter_fatura_csv
