/*
 * Turns answers from the Central Bank series service and the chart quote service into rates,
 * prices, closes and dividends. The work is split in two: the ler_ functions only interpret an
 * already parsed JSON answer, while the functions that take a Configuracao build the URL, fetch it
 * with http_get_json and hand the answer to a reader. Symbols pass through normalizar_ticker_yahoo
 * before they reach a URL. The quote lookups try the primary host and then the reserve one,
 * gathering the error texts for the case where neither gives a price. No state is kept between
 * calls.
 */
#include "invest/cotacoes.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "core/configuracao.h"
#include "core/datas.h"
#include "core/texto.h"
#include "invest/http.h"
#include "invest/regras.h"

namespace quillora {

using nlohmann::json;

namespace {

// Lê um número de texto como o serviço do Banco Central manda ("0,040168" ou "10.65").
std::optional<double> numero_de_texto(std::string texto) {
    // Trimming comes first because the check below demands that strtod consume the whole text, so
    // a trailing blank would reject a good number.
    texto = aparar(texto);
    for (char& c : texto)
        if (c == ',') c = '.';
    if (texto.empty()) return std::nullopt;
    char* fim = nullptr;
    const double v = std::strtod(texto.c_str(), &fim);
    // A partly read text counts as unreadable, not as a shorter number: "1.234,56" becomes
    // "1.234.56", strtod stops at the second point, and the result is nothing instead of 1.234.
    // The isfinite test drops "inf" and "nan", which strtod accepts.
    if (fim != texto.c_str() + texto.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Walks chart, then result, then its first element, and returns null as soon as one of them is
// missing or has another type, so the readers treat an odd answer as no data. The pointer leads
// into resposta and is valid only while that object lives.
const json* resultado_chart(const json& resposta) {
    if (!resposta.is_object()) return nullptr;
    const auto chart = resposta.find("chart");
    if (chart == resposta.end() || !chart->is_object()) return nullptr;
    const auto result = chart->find("result");
    if (result == chart->end() || !result->is_array() || result->empty()) return nullptr;
    const json& primeiro = (*result)[0];
    return primeiro.is_object() ? &primeiro : nullptr;
}

// A missing or non-text currency gives an empty string, which never equals "USD", so such a price
// is left unconverted by the quote functions.
std::string moeda_de(const json& meta) {
    const auto m = meta.find("currency");
    return m != meta.end() && m->is_string() ? m->get<std::string>() : std::string();
}

// Carimbo de tempo Unix de uma resposta, só dentro de uma faixa sensata (anos 1900 a 2200): um
// número enorme ou fracionário vindo de fora não pode virar conversão indefinida nem data inválida.
std::optional<long long> carimbo(const json& v) {
    if (!v.is_number()) return std::nullopt;
    // The value is checked as a double before the cast, because converting an out-of-range double
    // to an integer is undefined behaviour.
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < -2208988800.0 || d > 7258118400.0) return std::nullopt;
    // The cast drops the fraction: 1700000000.9 becomes 1700000000.
    return static_cast<long long>(d);
}

// The symbol is escaped on its own, before callers append the query, so that its characters cannot
// be read as URL syntax: "BRL=X" becomes "BRL%3DX".
std::string caminho_chart(std::string_view simbolo) {
    return "/v8/finance/chart/" + codificar_url(simbolo);
}

std::string juntar_erros(const std::vector<std::string>& erros) {
    std::string texto;
    // Keeps only the last two messages: with three errors a, b and c, ini is 1 and the text is "b;
    // c". An empty list gives an empty text.
    const size_t ini = erros.size() > 2 ? erros.size() - 2 : 0;
    for (size_t i = ini; i < erros.size(); ++i) {
        if (!texto.empty()) texto += "; ";
        texto += erros[i];
    }
    return texto;
}

}  // namespace

// Uses the reentrant conversions, since plain localtime shares one static buffer between threads.
// The Windows function takes its arguments in the opposite order and returns 0 on success. On
// failure the result is a zeroed date whose ok() is false, which callers must test before using
// the day.
std::chrono::year_month_day dia_local(long long unix_segundos) {
    const auto t = static_cast<std::time_t>(unix_segundos);
    std::tm tm{};
#ifdef _WIN32
    if (localtime_s(&tm, &t) != 0) return {};
#else
    if (!localtime_r(&t, &tm)) return {};
#endif
    // The C structure counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is
    // January 2024.
    return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

long long meia_noite_local(std::chrono::year_month_day dia) {
    std::tm tm{};
    tm.tm_year = static_cast<int>(dia.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(dia.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(dia.day()));
    // A negative value makes mktime work out whether daylight saving applies on that day. Left at
    // 0, it would assume standard time and give an instant shifted from local midnight during
    // summer time.
    tm.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&tm));
}

// Only the last element of the array is read. An empty array is the one case that returns without
// a value; a last element with no readable value raises instead, so callers can tell no data from
// a bad answer.
std::pair<std::optional<double>, std::string> ler_serie_bcb(const json& resposta) {
    if (!resposta.is_array()) throw ErroRede("Resposta inesperada da série do Banco Central.");
    if (resposta.empty()) return {std::nullopt, ""};
    const json& ultimo = resposta.back();
    if (!ultimo.is_object()) throw ErroRede("Resposta inesperada da série do Banco Central.");
    std::string data;
    // The date is only informative, so its absence leaves the text empty and does not reject the
    // value.
    if (const auto d = ultimo.find("data"); d != ultimo.end() && d->is_string()) data = d->get<std::string>();
    const auto v = ultimo.find("valor");
    std::optional<double> valor;
    // The value may come as text, with a decimal comma or point, or as a JSON number. Any other
    // type leaves valor empty and leads to the error below.
    if (v != ultimo.end() && v->is_string())
        valor = numero_de_texto(v->get<std::string>());
    else if (v != ultimo.end() && v->is_number())
        valor = v->get<double>();
    if (!valor) throw ErroRede("Valor ilegível na série do Banco Central.");
    return {valor, data};
}

std::pair<std::optional<double>, std::string> bcb_ultimo_valor(const Configuracao& config, int codigo_serie) {
    const std::string url = url_https(
        config.host_bcb, fmt::format("/dados/serie/bcdata.sgs.{}/dados/ultimos/1?formato=json", codigo_serie));
    return ler_serie_bcb(http_get_json(config, url, 12));
}

ResultadoIndicadores buscar_indicadores_online(const Configuracao& config) {
    ResultadoIndicadores r;
    // Each indicator has its own try block, so a failure in the Selic lookup becomes a message and
    // the CDI is still fetched.
    try {
        auto [selic, data] = bcb_ultimo_valor(config, 1178);
        // The second series is asked only when the first answered with nothing or zero. If the
        // first request raises, control goes straight to the catch and the second is not tried.
        if (!selic || *selic == 0) std::tie(selic, data) = bcb_ultimo_valor(config, 4189);
        // An absent, zero or negative rate adds neither an indicator nor a message.
        if (selic && *selic > 0) {
            r.indicadores.push_back({"selic_anual", *selic, "BCB SGS - " + data});
            r.mensagens.push_back(fmt::format("Selic: {:.2f}% a.a.", *selic));
        }
    } catch (const std::exception& e) {
        r.mensagens.push_back(std::string("Selic não atualizada: ") + e.what());
    }
    try {
        const auto [diario, data] = bcb_ultimo_valor(config, 12);
        if (diario) {
            // The series value is a daily rate, so it is annualised over 252 days. The unconverted
            // daily figure is kept in the indicator's text beside its date.
            const double anual = taxa_diaria_para_anual(*diario, 252);
            r.indicadores.push_back(
                {"cdi_anual", anual, fmt::format("BCB SGS 12 - {} | diário {:.4f}%", data, *diario)});
            r.mensagens.push_back(fmt::format("CDI estimado: {:.2f}% a.a.", anual));
        }
    } catch (const std::exception& e) {
        r.mensagens.push_back(std::string("CDI não atualizado: ") + e.what());
    }
    return r;
}

std::pair<std::optional<double>, std::string> ler_bloco_preco(const json& resposta) {
    const json* res = resultado_chart(resposta);
    if (!res) return {std::nullopt, ""};
    const auto meta = res->find("meta");
    if (meta == res->end() || !meta->is_object()) return {std::nullopt, ""};
    const std::string moeda = moeda_de(*meta);
    // The fields are tried in order of preference and a zero counts as missing: a market price of
    // 0 with a previousClose of 12.5 returns 12.5. When none serves, the currency is still
    // returned, without a price.
    for (const char* chave : {"regularMarketPrice", "previousClose", "chartPreviousClose"}) {
        const auto v = meta->find(chave);
        if (v != meta->end() && v->is_number()) {
            const double p = v->get<double>();
            if (p != 0 && std::isfinite(p)) return {p, moeda};
        }
    }
    return {std::nullopt, moeda};
}

// Makes a single attempt against a single host and lets network errors through; trying another
// host is left to the caller.
std::pair<std::optional<double>, std::string> yahoo_chart_preco(const Configuracao& config, std::string_view simbolo,
                                                                int timeout_s, std::string_view host) {
    const std::string_view h = host.empty() ? std::string_view(config.host_yahoo) : host;
    const std::string url = url_https(h, caminho_chart(simbolo) + "?range=5d&interval=1d");
    return ler_bloco_preco(http_get_json(config, url, timeout_s));
}

// Zero stands for an unknown rate, whether the request failed or brought no price. Callers must
// test for it before multiplying, or the price would become 0.
double obter_usd_brl(const Configuracao& config) {
    try {
        const auto [preco, moeda] = yahoo_chart_preco(config, "BRL=X", 10, config.host_yahoo);
        return preco.value_or(0.0);
    } catch (const std::exception&) {
        return 0.0;
    }
}

// Adds the suffix the service expects for the type, without doubling one already there: "PETR4" as
// "Ação BR" gives "PETR4.SA" and "PETR4.SA" stays as it is. A "Cripto" ticker gets "-USD" unless
// it already names a pair with a hyphen, so "BTC" becomes "BTC-USD" and "BTC-EUR" is kept. Other
// types pass through unchanged.
std::string normalizar_ticker_yahoo(std::string_view ticker, std::string_view tipo_bruto) {
    const std::string t = maiusculas(aparar(ticker));
    if (t.empty()) return "";
    const std::string tipo = normalizar_tipo_investimento(tipo_bruto);
    if (tipo == "Ação BR" || tipo == "FII" || tipo == "ETF" || tipo == "BDR")
        return termina_com(t, ".SA") ? t : t + ".SA";
    if (tipo == "Cripto") return t.find('-') != std::string::npos ? t : t + "-USD";
    return t;
}

ResultadoCotacao obter_cotacao_yahoo(const Configuracao& config, std::string_view ticker, std::string_view tipo_bruto) {
    const std::string simbolo = normalizar_ticker_yahoo(ticker, tipo_bruto);
    if (simbolo.empty()) return {std::nullopt, ""};
    const std::string tipo = normalizar_tipo_investimento(tipo_bruto);
    std::vector<std::string> erros;
    // The first host that yields a price ends the search. A failure is recorded and the next host
    // tried.
    for (const std::string* host : {&config.host_yahoo, &config.host_yahoo_reserva}) {
        std::pair<std::optional<double>, std::string> r;
        try {
            r = yahoo_chart_preco(config, simbolo, 12, *host);
        } catch (const std::exception& e) {
            erros.emplace_back(e.what());
            continue;
        }
        // A host that answered without a price is not an error, so nothing is recorded. If both do
        // this, the final text is empty.
        if (!r.first) continue;
        const double preco = *r.first;
        const std::string& moeda = r.second;
        if (tipo == "Ação exterior" && maiusculas(moeda) == "USD") {
            const double taxa = obter_usd_brl(config);
            // A price of 100 at a rate of 5.25 returns 525. If the rate is unknown, the function
            // falls through and returns the price in its original currency, which the text names.
            if (taxa != 0) return {preco * taxa, fmt::format("Yahoo {} convertido por USD/BRL {:.4f}", simbolo, taxa)};
        }
        return {preco, aparar(fmt::format("Yahoo {} {}", simbolo, moeda))};
    }
    return {std::nullopt, juntar_erros(erros)};
}

// Timestamps and closes are parallel arrays: entry i of one belongs to entry i of the other. One
// pass keeps the best candidate so far and skips entries without a usable time or close. The
// result holds its own copies, so it may outlive resposta.
std::optional<FechamentoProximo> ler_fechamento_mais_proximo(const json& resposta, std::chrono::year_month_day data) {
    const json* res = resultado_chart(resposta);
    if (!res) return std::nullopt;
    const auto ts = res->find("timestamp");
    if (ts == res->end() || !ts->is_array()) return std::nullopt;
    const json* fechamentos = nullptr;
    if (const auto ind = res->find("indicators"); ind != res->end() && ind->is_object()) {
        if (const auto q = ind->find("quote"); q != ind->end() && q->is_array() && !q->empty() && (*q)[0].is_object()) {
            if (const auto c = (*q)[0].find("close"); c != (*q)[0].end() && c->is_array()) fechamentos = &*c;
        }
    }
    if (!fechamentos) return std::nullopt;
    std::string moeda;
    if (const auto meta = res->find("meta"); meta != res->end() && meta->is_object()) moeda = moeda_de(*meta);
    std::optional<FechamentoProximo> melhor;
    int melhor_distancia = 0;
    // Stopping at the shorter array avoids reading past its end when the lengths differ.
    const size_t n = std::min(ts->size(), fechamentos->size());
    for (size_t i = 0; i < n; ++i) {
        const json& t = (*ts)[i];
        const json& c = (*fechamentos)[i];
        const auto instante = carimbo(t);
        // The service's list can hold null closes; these are skipped, so the nearest day that has
        // a close wins.
        if (!instante || !c.is_number()) continue;
        const double fech = c.get<double>();
        if (!std::isfinite(fech)) continue;
        const auto dia = dia_local(*instante);
        if (!dia.ok()) continue;
        const int distancia = std::abs(dias_entre(data, dia));
        // Days before and after the date weigh the same, and a tie goes to the earlier one: for
        // day 10 with closes on days 9 and 11, day 9 is chosen whatever the order of the entries.
        // Of two entries on the same day the first stays, since the comparison is strict.
        const bool mais_perto =
            !melhor || distancia < melhor_distancia ||
            (distancia == melhor_distancia && std::chrono::sys_days{dia} < std::chrono::sys_days{melhor->dia});
        if (mais_perto) {
            melhor = FechamentoProximo{fech, dia, moeda};
            melhor_distancia = distancia;
        }
    }
    return melhor;
}

ResultadoCotacao obter_cotacao_yahoo_data(const Configuracao& config, std::string_view ticker,
                                          std::string_view tipo_bruto, std::string_view data_iso, int timeout_s) {
    const std::string simbolo = normalizar_ticker_yahoo(ticker, tipo_bruto);
    const std::string data_txt = aparar(data_iso);
    if (simbolo.empty() || data_txt.empty()) return {std::nullopt, ""};
    // Only the first ten characters are parsed, so a date followed by a time is also accepted.
    const auto data = ler_data_iso(data_txt.substr(0, std::min<size_t>(10, data_txt.size())));
    if (!data) return {std::nullopt, ""};
    const std::string tipo = normalizar_tipo_investimento(tipo_bruto);
    // The window reaches five days to each side, so that weekends and holidays still leave a close
    // to choose. The end is midnight of the sixth day so that the fifth is covered whole: day 10
    // asks from the start of day 5 to the end of day 15.
    const long long p1 = meia_noite_local(somar_dias(*data, -5));
    const long long p2 = meia_noite_local(somar_dias(*data, 6));
    const std::string caminho =
        caminho_chart(simbolo) + fmt::format("?period1={}&period2={}&interval=1d&events=history", p1, p2);
    std::vector<std::string> erros;
    for (const std::string* host : {&config.host_yahoo, &config.host_yahoo_reserva}) {
        std::optional<FechamentoProximo> f;
        try {
            f = ler_fechamento_mais_proximo(http_get_json(config, url_https(*host, caminho), timeout_s), *data);
        } catch (const std::exception& e) {
            erros.emplace_back(e.what());
            continue;
        }
        if (!f) continue;
        std::string texto =
            aparar(fmt::format("Yahoo histórico {} {} em {}", simbolo, f->moeda, iso_para_br(formatar_iso(f->dia))));
        double valor = f->fechamento;
        if (tipo == "Ação exterior" && maiusculas(f->moeda) == "USD") {
            const double taxa = obter_usd_brl(config);
            // Value and text change together: with no rate, the close stays in dollars and the
            // text says nothing of a conversion.
            if (taxa != 0) {
                valor *= taxa;
                texto += fmt::format(" convertido por USD/BRL {:.4f}", taxa);
            }
        }
        return {valor, texto};
    }
    return {std::nullopt, juntar_erros(erros)};
}

// Tells two cases apart: nothing when the answer has no chart result, and an empty list when it
// has one but reports no dividends. Bad entries are skipped one by one without losing the rest.
// The list follows the order of the JSON object's keys and is not sorted here.
std::optional<std::vector<EventoDividendo>> ler_dividendos(const json& resposta) {
    const json* res = resultado_chart(resposta);
    if (!res) return std::nullopt;
    std::vector<EventoDividendo> eventos;
    const auto ev = res->find("events");
    if (ev == res->end() || !ev->is_object()) return eventos;
    const auto div = ev->find("dividends");
    if (div == ev->end() || !div->is_object()) return eventos;
    for (const auto& [chave, item] : div->items()) {
        if (!item.is_object()) continue;
        const auto d = item.find("date");
        const auto a = item.find("amount");
        if (d == item.end() || a == item.end() || !a->is_number()) continue;
        const auto instante = carimbo(*d);
        const double valor = a->get<double>();
        // The negated comparison also rejects NaN, which a plain test for zero or less would let
        // through.
        if (!instante || !(valor > 0) || !std::isfinite(valor)) continue;
        const auto dia = dia_local(*instante);
        if (dia.ok()) eventos.push_back({formatar_iso(dia), valor});
    }
    return eventos;
}

std::optional<std::vector<EventoDividendo>> buscar_dividendos_yahoo(const Configuracao& config, std::string_view ticker,
                                                                    std::string_view tipo) {
    const std::string simbolo = normalizar_ticker_yahoo(ticker, tipo);
    // Without a symbol there is nothing to ask, so the result is an empty list, not the "no chart
    // result" value.
    if (simbolo.empty()) return std::vector<EventoDividendo>{};
    const std::string caminho = caminho_chart(simbolo) + "?range=5y&interval=1d&events=div%7Csplit";
    json resposta;
    try {
        resposta = http_get_json(config, url_https(config.host_yahoo, caminho), 14);
    } catch (const std::exception&) {
        // This request is outside the try block, so its failure reaches the caller. Only an
        // exception leads here: a primary answer that parses but has no chart result is not asked
        // again.
        resposta = http_get_json(config, url_https(config.host_yahoo_reserva, caminho), 14);
    }
    return ler_dividendos(resposta);
}

}  // namespace quillora
