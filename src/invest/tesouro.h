// Preços e taxas dos títulos do Tesouro Direto publicados no portal de dados abertos do Tesouro
// Transparente: descrição do conjunto de dados, escolha dos arquivos CSV, leitura tolerante dos
// cabeçalhos e números, filtro da data mais recente e as duas regras de pontuação que ligam um
// investimento da família a um título publicado.
//
// Sem estado; as funções de rede podem rodar na thread do trabalhador online. O cache dos títulos
// fica na loja (tabela tesouro_titulos).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "invest/json.h"

namespace quillora {

struct Configuracao;

// Um título como publicado (e como guardado no cache).
struct TituloTesouro {
    std::string nome;
    std::string vencimento;  // texto publicado, dd/mm/aaaa
    std::string data_base;   // texto publicado
    double taxa = 0;         // taxa de compra, % a.a.
    double preco = 0;        // preço unitário de compra, R$
    std::string fonte = "Tesouro Transparente";
    std::string atualizado_em;  // só no cache
};

// Returns the resource addresses worth trying, in order (CSV-looking ones, else every one).
std::vector<std::string> recursos_candidatos_tesouro(const nlohmann::json& pacote);
// Returns ';' when the first 3000 characters hold at least as many semicolons as commas, else ','.
char escolher_delimitador(std::string_view texto);
// Returns the records of a CSV text (quoted fields, doubled quotes, CRLF or LF).
std::vector<std::vector<std::string>> ler_csv(std::string_view texto, char delimitador);
// Returns the titles of a published CSV text (header row, aliases; rows without name skipped).
std::vector<TituloTesouro> ler_csv_tesouro(std::string_view texto);
// Returns the number of a published text ("1.234,56", "6,12%", "R$ 15.000,00", "12.5"); 0 when
// empty or unreadable.
double _numero_tesouro(std::string_view texto);
// Returns the date of the first 10 characters in dd/mm/yyyy, yyyy-mm-dd, dd-mm-yyyy or
// yyyy/mm/dd, or nothing.
std::optional<std::chrono::year_month_day> _data_tesouro_para_date(std::string_view texto);
// Returns only the titles of the latest base date (all of them when no date parses).
std::vector<TituloTesouro> filtrar_ultima_data(std::vector<TituloTesouro> titulos);
// Sorts by (nome, vencimento, data_base) as texts.
void ordenar_titulos(std::vector<TituloTesouro>& titulos);

// Returns the titles of the dataset (latest date only by default), sorted; raises ErroRede
// "Não consegui buscar Tesouro Direto agora: ..." when none was found and a file failed.
std::vector<TituloTesouro> buscar_titulos_tesouro_direto(const Configuracao& config, bool somente_ultima_data = true);

// Returns the first run of four digits starting "20" or "19" in the texts joined by blanks, or "".
std::string _ano_no_texto(std::initializer_list<std::string_view> textos);
// Returns true when the published title name fits the Tesouro type (Selic, Prefixado, IPCA+).
bool titulo_do_tipo(std::string_view tipo, std::string_view nome_titulo);
// Returns the score of a cached title for a lot (type, name, maturity text).
int pontuar_titulo_cache(std::string_view tipo, std::string_view nome_lote, std::string_view vencimento_lote,
                         const TituloTesouro& titulo);
// Returns the best cached title for the lot when it scores 70 or more (titles in name, maturity
// order; ties keep the first); nothing for types not beginning "Tesouro".
std::optional<TituloTesouro> escolher_titulo_cache(std::string_view tipo, std::string_view nome_lote,
                                                   std::string_view vencimento_lote,
                                                   const std::vector<TituloTesouro>& titulos);
// Returns the score of a title for the rate contracted on the date (year as found in the typed texts).
long long pontuar_titulo_contratado(std::string_view tipo, std::string_view ano, std::chrono::year_month_day data_alvo,
                                    const TituloTesouro& titulo);
// Returns the title whose base date best fits the application date, when its score is above 0.
std::optional<TituloTesouro> escolher_titulo_contratado(std::string_view tipo, std::string_view nome,
                                                        std::string_view vencimento, std::string_view data_aplicacao,
                                                        const std::vector<TituloTesouro>& titulos);
// Fetches all titles of all dates and returns the best for the application date; nothing when the
// fetch fails or no title fits.
std::optional<TituloTesouro> buscar_taxa_tesouro_contratada(const Configuracao& config, std::string_view tipo,
                                                            std::string_view nome, std::string_view vencimento,
                                                            std::string_view data_aplicacao);

}  // namespace quillora
