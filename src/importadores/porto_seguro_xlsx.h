// Fatura do cartão Porto Seguro exportada em planilha (.xlsx).
//
// A pasta traz duas abas com as mesmas compras agrupadas de jeitos diferentes: "Por cartão" e
// "Por Fatura". Só a "Por Fatura" é lida: é ela que traz o vencimento de cada fatura, e ler as duas
// importaria cada compra duas vezes. Nela, uma linha "Total" abre o bloco de um mês (sua data é o
// vencimento), uma linha "Subtotal - cartão 1234" diz de que cartão são as linhas seguintes, e as
// colunas D e E trazem a parcela e o número de parcelas. Só lê o arquivo; nunca grava.
#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "importadores/base.h"

namespace quillora::importadores::porto_seguro_xlsx {

inline constexpr const char* FONTE = "porto_seguro_xlsx";
inline const std::set<std::string> EXTENSOES_PERMITIDAS{".xlsx"};
inline constexpr const char* NOME_ABA_PREFERIDA = "por fatura";

// Returns true when the path ends in ".xlsx", the ZIP passes validar_zip_seguro and some sheet name
// in its xl/workbook.xml, trimmed and lower-cased, contains "por fatura"; false on any read problem.
// Reads only the workbook part, not the sheets.
bool detectar(const std::filesystem::path& caminho);

// Returns the invoice's records and warnings in sheet order; raises ArquivoInvalido when the file as
// a whole cannot be used and ImportacaoCancelada when `progresso` says stop.
Leitura importar(const std::filesystem::path& caminho, const Progresso& progresso = {});

// Returns the position of the first sheet whose trimmed, lower-cased name contains "por fatura";
// raises ArquivoInvalido when there is none.
std::size_t _achar_aba_por_fatura(const std::vector<std::string>& abas);

// Returns the card digits of a card subtotal text ("Subtotal - cartão 1234" anywhere in it,
// ignoring case), or "" when the text is not one.
std::string _cartao_do_subtotal(const std::string& texto);

}  // namespace quillora::importadores::porto_seguro_xlsx
