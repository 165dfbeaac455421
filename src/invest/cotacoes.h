// Leitores da série temporal do Banco Central (Selic e CDI) e do serviço de gráficos de cotações
// (preço atual, fechamento perto de uma data, dólar e eventos de dividendos).
//
// Os servidores vêm da Configuracao da instalação; o serviço de cotações tem um servidor principal
// e um de reserva. Funções sem estado, seguras para várias threads. As de cotação nunca lançam:
// uma falha termina em (nada, textos dos erros).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "invest/json.h"

namespace quillora {

struct Configuracao;

// Resultado de uma cotação: com preço, o texto nomeia a fonte; sem, traz os últimos erros.
struct ResultadoCotacao {
    std::optional<double> preco;
    std::string texto;
};

// Um indicador pronto para a tabela indicadores.
struct Indicador {
    std::string chave;
    double valor = 0;
    std::string texto;
};

// Indicadores buscados e as mensagens para o usuário, na ordem Selic, CDI.
struct ResultadoIndicadores {
    std::vector<Indicador> indicadores;
    std::vector<std::string> mensagens;
};

// Um evento de dividendo por cota/ação, com o dia local do carimbo de tempo.
struct EventoDividendo {
    std::string data_iso;
    double valor = 0;
};

// Returns (last value, its date text) of a series answer; (nothing, "") for an empty array;
// raises ErroRede when the answer is not an array of {data, valor} or the value is unreadable.
std::pair<std::optional<double>, std::string> ler_serie_bcb(const nlohmann::json& resposta);
// Returns (last value, date) of the SGS series; raises ErroRede/ErroCertificado on failure.
std::pair<std::optional<double>, std::string> bcb_ultimo_valor(const Configuracao& config, int codigo_serie);
// Returns the Selic and CDI indicators and their messages; never raises.
ResultadoIndicadores buscar_indicadores_online(const Configuracao& config);

// Returns (price, currency) of the price block of a chart answer; (nothing, "") without data.
std::pair<std::optional<double>, std::string> ler_bloco_preco(const nlohmann::json& resposta);
// Returns (price, currency) of the symbol from one host (primary when empty); raises on failure.
std::pair<std::optional<double>, std::string> yahoo_chart_preco(const Configuracao& config, std::string_view simbolo,
                                                                int timeout_s = 12, std::string_view host = {});
// Returns reais per US dollar from the primary host, 0 on any failure.
double obter_usd_brl(const Configuracao& config);
// Returns the service symbol of a ticker for the type (".SA", "-USD" suffixes).
std::string normalizar_ticker_yahoo(std::string_view ticker, std::string_view tipo);
// Returns the current quote, primary host then fallback; never raises.
ResultadoCotacao obter_cotacao_yahoo(const Configuracao& config, std::string_view ticker, std::string_view tipo);

// Close chosen from a history answer: the day nearest the date (ties: the earlier day).
struct FechamentoProximo {
    double fechamento = 0;
    std::chrono::year_month_day dia;
    std::string moeda;
};
// Returns the close nearest the date in a chart answer, or nothing when it holds no close.
std::optional<FechamentoProximo> ler_fechamento_mais_proximo(const nlohmann::json& resposta,
                                                             std::chrono::year_month_day data);
// Returns the close nearest the ISO date, primary host then fallback; never raises.
ResultadoCotacao obter_cotacao_yahoo_data(const Configuracao& config, std::string_view ticker, std::string_view tipo,
                                          std::string_view data_iso, int timeout_s = 12);

// Returns the dividend events of a chart answer (entries with a date and a positive amount), or
// nothing when the answer has no chart result.
std::optional<std::vector<EventoDividendo>> ler_dividendos(const nlohmann::json& resposta);
// Returns the dividend events of five years for the ticker; asks the fallback host only when the
// primary request fails and raises the fallback's failure.
std::optional<std::vector<EventoDividendo>> buscar_dividendos_yahoo(const Configuracao& config, std::string_view ticker,
                                                                    std::string_view tipo);

// Returns the local calendar day of a Unix time stamp (a day that is not ok() when out of range).
std::chrono::year_month_day dia_local(long long unix_segundos);
// Returns the Unix seconds of local midnight of the day.
long long meia_noite_local(std::chrono::year_month_day dia);

}  // namespace quillora
