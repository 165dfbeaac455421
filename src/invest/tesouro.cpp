/*
 * Fetches the Tesouro Direto price and rate table and finds in it the bond that corresponds to a
 * user's position. The fetch asks the catalogue for the dataset, tries its files in turn, and
 * parses the first usable CSV into TituloTesouro rows, optionally cut to the latest base date,
 * then sorted. Two selectors work on such rows: escolher_titulo_cache looks for the same bond by
 * name and maturity, while escolher_titulo_contratado looks for the row whose base date best fits
 * the day of purchase. Both score each row, keep the highest and reject weak results. Unreadable
 * numbers become 0 and unreadable dates become nullopt, so one bad cell does not stop the parse.
 */
#include "invest/tesouro.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/configuracao.h"
#include "core/datas.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "invest/http.h"
#include "invest/regras.h"

namespace quillora {

using nlohmann::json;

namespace {

constexpr std::string_view ID_CONJUNTO = "taxas-dos-titulos-ofertados-pelo-tesouro-direto";
// Bounds the wait when files fail one after another, as each attempt has its own 25-second limit.
constexpr size_t MAX_CANDIDATOS = 5;

// Lets maturities be compared whatever their separators: "15/05/2035" and "15-05-2035" both give
// "15052035".
std::string so_digitos(std::string_view s) {
    std::string d;
    for (const char c : s)
        if (c >= '0' && c <= '9') d.push_back(c);
    return d;
}

std::string texto_de(const json& obj, const char* chave) {
    const auto it = obj.find(chave);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool contem(std::string_view texto, std::string_view parte) {
    return texto.find(parte) != std::string_view::npos;
}

// The parts must not be negative, because month and day are cast to unsigned; callers discard the
// -1 of a failed read first. ok() rejects days that do not exist, such as 31 February.
std::optional<std::chrono::year_month_day> montar_data(int a, int m, int d) {
    const std::chrono::year_month_day ymd{std::chrono::year{a}, std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;
    return ymd;
}

}  // namespace

// Keeps the order of the package, which is the order in which the files are tried. A package
// without the expected structure gives an empty list instead of an exception.
std::vector<std::string> recursos_candidatos_tesouro(const json& pacote) {
    std::vector<std::string> csv;
    std::vector<std::string> todos;
    if (!pacote.is_object()) return csv;
    const auto result = pacote.find("result");
    if (result == pacote.end() || !result->is_object()) return csv;
    const auto recursos = result->find("resources");
    if (recursos == result->end() || !recursos->is_array()) return csv;
    for (const json& r : *recursos) {
        if (!r.is_object()) continue;
        const std::string url = texto_de(r, "url");
        if (url.empty()) continue;
        todos.push_back(url);
        const std::string formato = minusculas(texto_de(r, "format"));
        const std::string url_min = minusculas(url);
        // The format field alone is not relied on: an address ending in ".csv" or containing
        // "download" also qualifies. When nothing qualifies, every address is returned, so there
        // is still something to try.
        if (contem(formato, "csv") || termina_com(url_min, ".csv") || contem(url_min, "download")) csv.push_back(url);
    }
    return csv.empty() ? todos : csv;
}

// Counts both separators in the first 3000 characters. In a semicolon file with decimal commas,
// "a;b;c" followed by "1,5;2,5;3" has four semicolons against two commas, so ';' wins. A tie,
// including no separator at all, also gives ';'.
char escolher_delimitador(std::string_view texto) {
    size_t pv = 0;
    size_t v = 0;
    size_t caracteres = 0;
    for (size_t i = 0; i < texto.size() && caracteres < 3000; ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if ((c & 0xC0u) == 0x80u) continue;  // continuação de um caractere UTF-8
        ++caracteres;
        if (c == ';')
            ++pv;
        else if (c == ',')
            ++v;
    }
    return pv >= v ? ';' : ',';
}

// Reads one byte at a time, with entre_aspas telling whether separators and line breaks are plain
// content. algo records that the current line had something in it, so that a blank line is skipped
// while a line holding only a separator yields two empty fields. Comparing bytes is sound for
// UTF-8, since the bytes of multi-byte characters never equal an ASCII separator.
std::vector<std::vector<std::string>> ler_csv(std::string_view texto, char delim) {
    std::vector<std::vector<std::string>> linhas;
    std::vector<std::string> linha;
    std::string campo;
    bool entre_aspas = false;
    bool algo = false;
    for (size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (entre_aspas) {
            if (c == '"') {
                // A doubled quote inside a quoted field stands for one literal quote; the extra
                // increment keeps the second one from closing the field.
                if (i + 1 < texto.size() && texto[i + 1] == '"') {
                    campo.push_back('"');
                    ++i;
                } else {
                    entre_aspas = false;
                }
            } else {
                campo.push_back(c);
            }
            continue;
        }
        // A quote opens a quoted field only at its start; in the middle of a field, as in 5"x, it
        // is kept as text.
        if (c == '"' && campo.empty()) {
            entre_aspas = true;
            algo = true;
        } else if (c == delim) {
            linha.push_back(std::move(campo));
            campo.clear();
            algo = true;
        } else if (c == '\n' || c == '\r') {
            // Takes CR LF as a single line end; a lone CR or LF ends the line as well.
            if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
            if (algo || !campo.empty()) {
                linha.push_back(std::move(campo));
                linhas.push_back(std::move(linha));
            }
            campo.clear();
            linha.clear();
            algo = false;
        } else {
            campo.push_back(c);
            algo = true;
        }
    }
    // Emits the last line when the text does not end in a line break, or when a quoted field was
    // never closed.
    if (algo || !campo.empty()) {
        linha.push_back(std::move(campo));
        linhas.push_back(std::move(linha));
    }
    return linhas;
}

// Reads Brazilian and plain notation: "R$ 1.234,56" becomes 1234.56 and "10.5" stays 10.5. Dots
// are dropped as thousands separators only when a comma is present. The result 0 also stands for
// empty or unreadable text, so callers cannot tell those from a real zero.
double _numero_tesouro(std::string_view texto) {
    std::string s;
    const std::string bruto = substituir_tudo(substituir_tudo(texto, "%", ""), "R$", "");
    for (const char c : bruto)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') s.push_back(c);
    s = aparar(s);  // espaços não ASCII (NBSP) também saem
    if (s.empty()) return 0;
    if (contem(s, ",")) {
        s = substituir_tudo(s, ".", "");
        s = substituir_tudo(s, ",", ".");
    }
    char* fim = nullptr;
    const double v = std::strtod(s.c_str(), &fim);
    // The whole text must be consumed, so "12abc" gives 0 and not 12.
    if (fim != s.c_str() + s.size() || !std::isfinite(v)) return 0;
    return v;
}

std::optional<std::chrono::year_month_day> _data_tesouro_para_date(std::string_view texto) {
    const std::string t = aparar(texto).substr(0, 10);
    // The fixed length is what makes the direct indexing below valid. Anything after the tenth
    // character, such as a time, has already been cut off.
    if (t.size() != 10) return std::nullopt;
    auto num = [&](size_t ini, size_t n) -> int {
        int v = 0;
        for (size_t i = ini; i < ini + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    // dd/mm/yyyy, yyyy-mm-dd, dd-mm-yyyy, yyyy/mm/dd, nessa ordem.
    if (t[2] == '/' && t[5] == '/') {
        const int d = num(0, 2), m = num(3, 2), a = num(6, 4);
        if (d >= 0 && m >= 0 && a >= 0)
            if (auto r = montar_data(a, m, d)) return r;
    }
    if (t[4] == '-' && t[7] == '-') {
        const int a = num(0, 4), m = num(5, 2), d = num(8, 2);
        if (d >= 0 && m >= 0 && a >= 0)
            if (auto r = montar_data(a, m, d)) return r;
    }
    if (t[2] == '-' && t[5] == '-') {
        const int d = num(0, 2), m = num(3, 2), a = num(6, 4);
        if (d >= 0 && m >= 0 && a >= 0)
            if (auto r = montar_data(a, m, d)) return r;
    }
    if (t[4] == '/' && t[7] == '/') {
        const int a = num(0, 4), m = num(5, 2), d = num(8, 2);
        if (d >= 0 && m >= 0 && a >= 0)
            if (auto r = montar_data(a, m, d)) return r;
    }
    return std::nullopt;
}

// Columns are located by header name, so their order in the file does not matter. A text without a
// known name column yields no titles, which makes buscar_titulos_tesouro_direto move on to the
// next file.
std::vector<TituloTesouro> ler_csv_tesouro(std::string_view texto) {
    const auto linhas = ler_csv(texto, escolher_delimitador(texto));
    std::vector<TituloTesouro> titulos;
    if (linhas.empty()) return titulos;
    std::vector<std::string> cabecalho;
    for (const auto& h : linhas[0]) cabecalho.push_back(minusculas(aparar(h)));
    auto coluna = [&](std::initializer_list<std::string_view> apelidos) -> std::optional<size_t> {
        // Aliases are searched in the order listed, so an earlier alias wins even if a later one
        // matches a column further to the left.
        for (const auto apelido : apelidos) {
            const std::string alvo = minusculas(apelido);
            for (size_t i = 0; i < cabecalho.size(); ++i)
                if (cabecalho[i] == alvo) return i;
        }
        return std::nullopt;
    };
    const auto c_nome = coluna({"Tipo Titulo", "Tipo Título", "Titulo", "Título", "Nome"});
    const auto c_venc = coluna({"Data Vencimento", "Vencimento"});
    const auto c_base = coluna({"Data Base", "Data"});
    const auto c_taxa = coluna({"Taxa Compra Manha", "Taxa Compra Manhã", "Taxa Compra", "Taxa"});
    const auto c_preco =
        coluna({"PU Compra Manha", "PU Compra Manhã", "Preco Unitario Compra", "Preço Compra", "PU Compra"});
    for (size_t l = 1; l < linhas.size(); ++l) {
        const auto& linha = linhas[l];
        auto campo = [&](const std::optional<size_t>& c) -> std::string {
            // Covers both an absent column and a row shorter than the header, giving empty text in
            // either case.
            return c && *c < linha.size() ? aparar(linha[*c]) : std::string();
        };
        TituloTesouro t;
        t.nome = campo(c_nome);
        if (t.nome.empty()) continue;
        t.vencimento = campo(c_venc);
        t.data_base = campo(c_base);
        t.taxa = _numero_tesouro(campo(c_taxa));
        t.preco = _numero_tesouro(campo(c_preco));
        titulos.push_back(std::move(t));
    }
    return titulos;
}

// Compares parsed dates because day-first text does not sort by time: "31/12/2023" would come
// after "02/01/2024". Once one date is readable, rows without a readable date are dropped; if none
// is, the list comes back whole.
std::vector<TituloTesouro> filtrar_ultima_data(std::vector<TituloTesouro> titulos) {
    std::optional<std::chrono::sys_days> ultima;
    for (const auto& t : titulos)
        if (const auto d = _data_tesouro_para_date(t.data_base)) {
            const std::chrono::sys_days sd{*d};
            if (!ultima || sd > *ultima) ultima = sd;
        }
    if (!ultima) return titulos;
    std::vector<TituloTesouro> saida;
    for (auto& t : titulos) {
        const auto d = _data_tesouro_para_date(t.data_base);
        if (d && std::chrono::sys_days{*d} == *ultima) saida.push_back(std::move(t));
    }
    return saida;
}

// The keys are compared as text, so maturities written day first are not in calendar order. The
// order matters later, because the selectors keep the first of equally scored rows.
void ordenar_titulos(std::vector<TituloTesouro>& titulos) {
    std::stable_sort(titulos.begin(), titulos.end(), [](const TituloTesouro& a, const TituloTesouro& b) {
        return std::tie(a.nome, a.vencimento, a.data_base) < std::tie(b.nome, b.vencimento, b.data_base);
    });
}

// A failure while reading the catalogue reaches the caller directly, whereas a failing file is
// only remembered and the next one tried. The error is raised only if no file gave titles; when
// the files were readable but empty, or none was listed, the result is an empty list.
std::vector<TituloTesouro> buscar_titulos_tesouro_direto(const Configuracao& config, bool somente_ultima_data) {
    const std::string url =
        url_https(config.host_tesouro, "/ckan/api/3/action/package_show?id=" + codificar_url(ID_CONJUNTO));
    const json pacote = http_get_json(config, url, 15);
    const auto candidatos = recursos_candidatos_tesouro(pacote);
    std::vector<TituloTesouro> titulos;
    std::string ultimo_erro;
    for (size_t i = 0; i < candidatos.size() && i < MAX_CANDIDATOS; ++i) {
        try {
            titulos = ler_csv_tesouro(http_get_text(config, candidatos[i], 25));
        } catch (const std::exception& e) {
            ultimo_erro = e.what();
            continue;
        }
        if (!titulos.empty()) break;
    }
    if (titulos.empty()) {
        if (!ultimo_erro.empty()) throw ErroRede("Não consegui buscar Tesouro Direto agora: " + ultimo_erro);
        return titulos;
    }
    if (somente_ultima_data) titulos = filtrar_ultima_data(std::move(titulos));
    ordenar_titulos(titulos);
    return titulos;
}

std::string _ano_no_texto(std::initializer_list<std::string_view> textos) {
    std::string junto;
    for (const auto t : textos) {
        // The space keeps digits at the end of one text from joining those of the next into a
        // false year.
        if (!junto.empty()) junto.push_back(' ');
        junto += t;
    }
    // The first match wins, so a year in the name takes precedence over one in the maturity:
    // "Tesouro IPCA+ 2035" with "15/05/2040" gives "2035".
    for (size_t i = 0; i + 4 <= junto.size(); ++i) {
        const bool prefixo = (junto[i] == '2' && junto[i + 1] == '0') || (junto[i] == '1' && junto[i + 1] == '9');
        if (prefixo && std::isdigit(static_cast<unsigned char>(junto[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(junto[i + 3])))
            return junto.substr(i, 4);
    }
    return "";
}

// A type that begins with "Tesouro" but is not one of the three canonical ones matches no title.
bool titulo_do_tipo(std::string_view tipo_bruto, std::string_view nome_titulo) {
    const std::string tipo = normalizar_tipo_investimento(tipo_bruto);
    const std::string nome = maiusculas(nome_titulo);
    if (tipo == "Tesouro Selic / Pós-fixado") return contem(nome, "SELIC");
    if (tipo == "Tesouro Prefixado / Pré-fixado") return contem(nome, "PREFIXADO") || contem(nome, "PREFIX");
    if (tipo == "Tesouro IPCA+ / Híbrido") return contem(nome, "IPCA");
    return false;
}

// Example: a lot "Tesouro IPCA+ 2035" due "15/05/2035", against the priced title "Tesouro IPCA+"
// of the same date, scores 80 + 45 for the year + 20 for the name + 18 + 30 for the maturity + 5
// for the price, 198 in all.
int pontuar_titulo_cache(std::string_view tipo, std::string_view nome_lote, std::string_view vencimento_lote,
                         const TituloTesouro& titulo) {
    if (!titulo_do_tipo(tipo, titulo.nome)) return -999;
    const std::string nome_up = maiusculas(aparar(nome_lote));
    const std::string venc_up = maiusculas(aparar(vencimento_lote));
    const std::string ano = _ano_no_texto({nome_up, venc_up});
    int pontos = 80;
    // A year that is known but not found cancels the base of 80; name and price then add up to
    // just 25, under the 70 that escolher_titulo_cache requires. With no year in the lot, the base
    // stands.
    if (!ano.empty()) pontos += contem(titulo.vencimento, ano) || contem(titulo.nome, ano) ? 45 : -80;
    const std::string titulo_up = maiusculas(titulo.nome);
    // An empty lot name has to be excluded, because an empty text is found inside any other and
    // would earn the 20 points.
    if (!nome_up.empty() && (contem(nome_up, titulo_up) || contem(titulo_up, nome_up))) pontos += 20;
    const std::string dig_lote = so_digitos(vencimento_lote);
    const std::string dig_titulo = so_digitos(titulo.vencimento);
    if (!dig_lote.empty() && !dig_titulo.empty()) {
        auto ultimos4 = [](const std::string& s) { return s.size() > 4 ? s.substr(s.size() - 4) : s; };
        if (ultimos4(dig_lote) == ultimos4(dig_titulo)) pontos += 18;
        if (dig_lote == dig_titulo) pontos += 30;
    }
    if (titulo.preco > 0) pontos += 5;
    return pontos;
}

std::optional<TituloTesouro> escolher_titulo_cache(std::string_view tipo, std::string_view nome_lote,
                                                   std::string_view vencimento_lote,
                                                   const std::vector<TituloTesouro>& titulos) {
    if (!eh_tesouro(tipo)) return std::nullopt;
    const TituloTesouro* melhor = nullptr;
    int melhor_pontos = 0;
    for (const auto& t : titulos) {
        const int p = pontuar_titulo_cache(tipo, nome_lote, vencimento_lote, t);
        // The first row is taken whatever its score, even -999, so the threshold after the loop is
        // what rejects it.
        if (!melhor || p > melhor_pontos) {
            melhor = &t;
            melhor_pontos = p;
        }
    }
    if (!melhor || melhor_pontos < 70) return std::nullopt;
    return *melhor;
}

// Unlike the cache score, type and year are strict filters here, and the base date dominates the
// rest. With a year match, a row 2 days before the target gets 1000 + 500 + 299998, while one a
// day after gets 1000 + 500 + 99999, so an earlier row beats a later one at any realistic
// distance.
long long pontuar_titulo_contratado(std::string_view tipo, std::string_view ano, std::chrono::year_month_day data_alvo,
                                    const TituloTesouro& titulo) {
    constexpr long long FORA = -999999;
    const auto base = _data_tesouro_para_date(titulo.data_base);
    if (!base) return FORA;
    if (!titulo_do_tipo(tipo, titulo.nome)) return FORA;
    long long pontos = 1000;
    if (!ano.empty()) {
        if (!contem(titulo.vencimento, ano) && !contem(titulo.nome, ano)) return FORA;
        pontos += 500;
    }
    const long long d = dias_entre(*base, data_alvo);
    if (d >= 0)
        pontos += 300000 - std::min<long long>(d, 300000);
    else
        pontos += 100000 - std::min<long long>(-d, 100000);
    // These bonuses are measured against days: a row with both rate and price beats one with
    // neither that is up to 29 days closer on the same side of the target.
    if (titulo.taxa != 0) pontos += 20;
    if (titulo.preco > 0) pontos += 10;
    return pontos;
}

std::optional<TituloTesouro> escolher_titulo_contratado(std::string_view tipo_bruto, std::string_view nome,
                                                        std::string_view vencimento, std::string_view data_aplicacao,
                                                        const std::vector<TituloTesouro>& titulos) {
    const std::string tipo = normalizar_tipo_investimento(tipo_bruto);
    const std::string ano = _ano_no_texto({nome, vencimento});
    // An empty or unreadable purchase date falls back to today, which favours the most recent
    // rows.
    const auto alvo = _data_tesouro_para_date(data_aplicacao).value_or(hoje());
    const TituloTesouro* melhor = nullptr;
    long long melhor_pontos = 0;
    for (const auto& t : titulos) {
        const long long p = pontuar_titulo_contratado(tipo, ano, alvo, t);
        if (!melhor || p > melhor_pontos) {
            melhor = &t;
            melhor_pontos = p;
        }
    }
    // Accepted rows score at least 1000, so this discards only the case where every row was ruled
    // out.
    if (!melhor || melhor_pontos <= 0) return std::nullopt;
    return *melhor;
}

std::optional<TituloTesouro> buscar_taxa_tesouro_contratada(const Configuracao& config, std::string_view tipo,
                                                            std::string_view nome, std::string_view vencimento,
                                                            std::string_view data_aplicacao) {
    std::vector<TituloTesouro> titulos;
    try {
        // The full history is requested because the row sought belongs to the purchase date, not
        // to the latest one. Each call therefore goes through the whole fetch and parse.
        titulos = buscar_titulos_tesouro_direto(config, false);
    } catch (const std::exception&) {
        // Failures end as nullopt, so the caller sees a network error and the lack of a matching
        // title as the same result.
        return std::nullopt;
    }
    return escolher_titulo_contratado(tipo, nome, vencimento, data_aplicacao, titulos);
}

}  // namespace quillora
