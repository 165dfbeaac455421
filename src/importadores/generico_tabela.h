// Importador genérico de tabelas: extrato ou fatura de qualquer banco em CSV ou xlsx.
//
// Não supõe nomes nem ordem de colunas: acha o cabeçalho entre as primeiras linhas pelos sinônimos
// de cada campo (data, valor ou débito e crédito, descrição, identificador, parcela, cartão),
// converte as muitas formas de data e valor dos bancos e classifica cada linha por palavras-chave
// da descrição. O que nenhuma palavra explica entra como "Lançamento não identificado" e é contado
// num aviso, nunca adivinhado. Nunca reconhece um arquivo sozinho: só lê o que nenhum importador
// dedicado reconheceu. Só lê; nunca grava.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "importadores/base.h"

namespace quillora::importadores::generico_tabela {

inline constexpr const char* FONTE = "generico_tabela";
inline const std::set<std::string> EXTENSOES_PERMITIDAS{".csv", ".xlsx"};
inline constexpr std::size_t LINHAS_PROCURA_CABECALHO = 30;

// Uma célula da tabela: o texto e, quando a planilha guardou data ou número, esse valor.
struct Celula {
    std::string texto{};
    std::optional<std::string> data{};  // AAAA-MM-DD de uma célula de data da planilha
    std::optional<double> numero{};     // número guardado pela planilha
};
using LinhaTabela = std::vector<Celula>;

// Uma tabela lida, com o número de linha do arquivo de cada linha e o que foi deixado de fora.
struct Tabela {
    std::vector<LinhaTabela> linhas;
    std::vector<std::size_t> numeros;  // número da linha no arquivo (1 = primeira)
    std::vector<std::string> avisos;   // cortes feitos na leitura
};

// Mapeamento campo → coluna do cabeçalho achado.
using Colunas = std::map<std::string, std::size_t>;

// Always false: the generic importer only reads what no dedicated importer recognised.
bool detectar(const std::filesystem::path& caminho);

// Returns the table's records and warnings in file order; raises ArquivoInvalido when the file as
// a whole cannot be used and ImportacaoCancelada when `progresso` says stop.
Leitura importar(const std::filesystem::path& caminho, const Progresso& progresso = {});

// Returns the text decomposed (NFKD), without combining marks, blanks collapsed, trimmed, lower case.
std::string _normalizar(std::string_view texto);

// Returns the CSV file's rows (UTF-8 or Windows-1252, separator detected).
Tabela _ler_linhas_csv(const std::filesystem::path& caminho);

// Returns the rows of the workbook's sheet that best looks like a table; raises ArquivoInvalido
// when the file is not a readable workbook.
Tabela _ler_linhas_xlsx(const std::filesystem::path& caminho);

// Returns the field a normalised heading cell stands for, or nothing.
std::optional<std::string> _casar_coluna(std::string_view nome_normalizado);

// Returns the heading row's index among the first LINHAS_PROCURA_CABECALHO rows and its columns,
// or (nothing, empty) when no row has a date column and an amount, debit or credit column.
std::pair<std::optional<std::size_t>, Colunas> _achar_cabecalho(const std::vector<LinhaTabela>& linhas);

// Como uma data foi lida: o texto não tem forma de data, ou tem mas o dia não existe.
struct DataLida {
    std::string iso{};          // AAAA-MM-DD, vazio quando não leu
    bool forma_valida = false;  // casou uma das formas de data (mesmo que o dia não exista)
};

// Returns the ISO date of a date text (a time part after the first blank is dropped) and whether
// it had the shape of a date at all.
DataLida _converter_data(std::string_view valor);

// Returns the amount of a money text, with how it was read (sign anywhere, "1.234" = 1234).
ValorLido _converter_valor(std::string_view valor);

// Classificação de uma descrição por palavra-chave.
struct Classe {
    std::string categoria;
    std::string tipo;  // "despesa" ou "movimentacao"
    bool pago = false;
};

// Returns the first keyword class found in the normalised description, or nothing.
std::optional<Classe> _classificar(std::string_view descricao_normalizada);

}  // namespace quillora::importadores::generico_tabela
