/*
 * Reads stored or typed date text into year_month_day values, does month and invoice arithmetic on
 * them and writes the results back as text. Parsing advances one position through the text with
 * ler_numero, and each step then checks the separator found there. Month steps go through
 * mes_seguinte and mes_anterior, which let data_ajustada clamp the day to the month's length. Bad
 * text gives an empty optional in the optional-returning functions, while the month steps on
 * stored dates throw ErroValor and day validation throws ErroValidacao. Month results are checked
 * against years 1 to 9999 before formatting, because formatar_iso does no range check itself.
 */
#include "core/datas.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"

namespace quillora {

using namespace std::chrono;

namespace {

bool digito(char c) {
    // The cast is needed because isdigit is undefined for negative values, which UTF-8 bytes above
    // 127 become where char is signed.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Lê um inteiro de min..max dígitos a partir de pos; avança pos.
std::optional<int> ler_numero(std::string_view s, size_t& pos, size_t min_dig, size_t max_dig) {
    // The start is kept so that pos - ini counts the digits read. With the callers' limit of 4
    // digits, v stays at or below 9999 and cannot overflow.
    size_t ini = pos;
    int v = 0;
    while (pos < s.size() && digito(s[pos]) && pos - ini < max_dig) {
        v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    // pos has already moved past the digits when this fails, so a caller must give up on the text
    // and not retry from pos.
    if (pos - ini < min_dig) return std::nullopt;
    // A digit left over after max_dig means the number is too long. "20245-01-01" is refused here
    // instead of being read as 2024 with a stray 5.
    if (pos < s.size() && digito(s[pos])) return std::nullopt;
    return v;
}

std::string so_digitos(std::string_view s) {
    std::string d;
    for (char c : s)
        if (digito(c)) d.push_back(c);
    return d;
}

// Um dia de fatura digitado: o valor para comparar e o dia para pôr num mês.
struct DiaFatura {
    std::string digitos;  // sem zeros à esquerda ("" quando é zero)
    int ajustado = 0;     // o mesmo número, limitado a 99: qualquer dia além de 31 vai ao fim do mês
};

std::optional<DiaFatura> dia_de_texto(std::optional<std::string_view> texto) {
    if (!texto) return std::nullopt;
    std::string d = so_digitos(*texto);
    if (d.empty()) return std::nullopt;
    const size_t primeiro = d.find_first_not_of('0');
    // Only zeros were typed: the default value has ajustado 0, which the invoice functions reject
    // with their "< 1" tests.
    if (primeiro == std::string::npos) return DiaFatura{};
    d = d.substr(primeiro);
    // The length is tested before stoi, so a very long number cannot overflow: "007" gives 7, "45"
    // stays 45 and "150" gives 99.
    const int ajustado = d.size() > 2 ? 99 : std::stoi(d);
    return DiaFatura{d, ajustado};
}

// Compara dois dias pelo número inteiro que foi digitado (de qualquer tamanho): o limite a 99
// só serve para pôr o dia num mês, não para decidir qual dos dois vem antes.
bool menor_ou_igual(const DiaFatura& a, const DiaFatura& b) {
    // Without leading zeros, the longer number is the larger, so "9" comes before "10". At equal
    // length, text order is numeric order, and no conversion can overflow.
    if (a.digitos.size() != b.digitos.size()) return a.digitos.size() < b.digitos.size();
    return a.digitos <= b.digitos;
}

// Os anos que uma data guardada (AAAA-MM-DD, com quatro dígitos) pode ter.
bool no_calendario(year_month_day d) {
    return d.year() >= year{1} && d.year() <= year{9999};
}

year_month_day mes_seguinte(year_month_day d, int dia) {
    // Arithmetic on year_month carries the year: December 2024 plus one month is January 2025. The
    // day of d is ignored; dia is the one wanted, clamped afterwards, so 31 asked from January
    // 2023 gives 2023-02-28.
    const year_month ym = year_month{d.year(), d.month()} + months{1};
    return data_ajustada(static_cast<int>(ym.year()), static_cast<int>(static_cast<unsigned>(ym.month())), dia);
}

year_month_day mes_anterior(year_month_day d, int dia) {
    const year_month ym = year_month{d.year(), d.month()} - months{1};
    return data_ajustada(static_cast<int>(ym.year()), static_cast<int>(static_cast<unsigned>(ym.month())), dia);
}

int dia_de(year_month_day d) {
    return static_cast<int>(static_cast<unsigned>(d.day()));
}
int mes_de(year_month_day d) {
    return static_cast<int>(static_cast<unsigned>(d.month()));
}
int ano_de(year_month_day d) {
    return static_cast<int>(d.year());
}

// Uma data de ano 10000 (ou 0) seria gravada com cinco dígitos (ou zero) e nunca mais lida.
year_month_day dentro_do_calendario(year_month_day d) {
    if (!no_calendario(d)) throw ErroValor(FORA_DO_CALENDARIO);
    return d;
}

}  // namespace

int _ultimo_dia_mes(int ano, int mes) {
    // The "last" date resolves leap years: 2024 and 2 give 29, 2023 and 2 give 28. mes must be 1
    // to 12, since day() is unspecified for an invalid month.
    const year_month_day_last u{year{ano}, month_day_last{month{static_cast<unsigned>(mes)}}};
    return static_cast<int>(static_cast<unsigned>(u.day()));
}

year_month_day data_ajustada(int ano, int mes, int dia) {
    const int ultimo = _ultimo_dia_mes(ano, mes);
    // Zero or a negative day becomes 1, and anything past the end becomes the last day, which is
    // how the 99 of dia_de_texto reaches the month end.
    const int d = std::clamp(dia, 1, ultimo);
    return year_month_day{year{ano}, month{static_cast<unsigned>(mes)}, day{static_cast<unsigned>(d)}};
}

year_month_day somar_dias(year_month_day data, int dias) {
    // Going through a count of days makes month and year ends carry: 2024-02-28 plus 2 days is
    // 2024-03-01. The resulting year is not checked here.
    return year_month_day{sys_days{data} + days{dias}};
}

int dias_entre(year_month_day a, year_month_day b) {
    return static_cast<int>((sys_days{b} - sys_days{a}).count());
}

std::optional<year_month_day> ler_data_iso(std::string_view texto) {
    // Everything from the first 'T' on is dropped unread, so the time part is not validated.
    const size_t t = texto.find('T');
    if (t != std::string_view::npos) texto = texto.substr(0, t);
    size_t pos = 0;
    const auto a = ler_numero(texto, pos, 4, 4);
    if (!a || pos >= texto.size() || texto[pos] != '-') return std::nullopt;
    ++pos;
    const auto m = ler_numero(texto, pos, 1, 2);
    if (!m || pos >= texto.size() || texto[pos] != '-') return std::nullopt;
    ++pos;
    const auto d = ler_numero(texto, pos, 1, 2);
    // Trailing text is refused, as in "2024-03-05 10:00". Year 0 needs its own test because chrono
    // counts it as a valid year and ok() would let it pass.
    if (!d || pos != texto.size() || *a < 1) return std::nullopt;
    const year_month_day ymd{year{*a}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
    // ok() rejects days and months that do not exist, such as 2023-02-29 or month 13.
    if (!ymd.ok()) return std::nullopt;
    return ymd;
}

std::string formatar_iso(year_month_day data) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", ano_de(data), mes_de(data), dia_de(data));
    return buf;
}

std::string iso_para_br(std::string_view data_iso) {
    if (data_iso.empty()) return "";
    std::string_view parte = data_iso;
    const size_t t = parte.find('T');
    if (t != std::string_view::npos) parte = parte.substr(0, t);
    const auto d = ler_data_iso(parte);
    if (!d) return std::string(parte);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", dia_de(*d), mes_de(*d), ano_de(*d));
    return buf;
}

std::string data_br_para_iso(std::string_view data_br) {
    std::string s = aparar(data_br);
    if (s.empty()) return "";
    const std::string d = so_digitos(s);
    // Exactly eight digits are rebuilt with slashes, whatever stood between them: "05032024" and
    // "05-03-2024" both become "05/03/2024". Other counts are parsed as typed, so "5/3/2024" still
    // works.
    if (d.size() == 8) s = d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 4);
    size_t pos = 0;
    const auto dia = ler_numero(s, pos, 1, 2);
    if (!dia || pos >= s.size() || s[pos] != '/') throw ErroValor("Data inválida: " + std::string(data_br));
    ++pos;
    const auto mes = ler_numero(s, pos, 1, 2);
    if (!mes || pos >= s.size() || s[pos] != '/') throw ErroValor("Data inválida: " + std::string(data_br));
    ++pos;
    const auto ano = ler_numero(s, pos, 4, 4);
    if (!ano || pos != s.size() || *ano < 1) throw ErroValor("Data inválida: " + std::string(data_br));
    const year_month_day ymd{year{*ano}, month{static_cast<unsigned>(*mes)}, day{static_cast<unsigned>(*dia)}};
    if (!ymd.ok()) throw ErroValor("Data inválida: " + std::string(data_br));
    return formatar_iso(ymd);
}

std::string formatar_data_texto(std::string_view texto) {
    std::string d = so_digitos(texto);
    // Digits beyond the eighth are dropped, then slashes appear as the text grows: "05" stays,
    // "0503" becomes "05/03" and "05032" becomes "05/03/2".
    if (d.size() > 8) d.resize(8);
    if (d.size() <= 2) return d;
    if (d.size() <= 4) return d.substr(0, 2) + "/" + d.substr(2);
    return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4);
}

std::string formatar_dia_texto(std::string_view texto) {
    std::string d = so_digitos(texto);
    if (d.size() > 2) d.resize(2);
    return d;
}

std::string validar_dia_fatura(std::string_view texto, std::string_view campo) {
    const std::string d = formatar_dia_texto(texto);
    if (d.empty()) return "";
    // stoi cannot fail or overflow here, since formatar_dia_texto leaves one or two digits. "05"
    // returns as "5", and "00" is refused below.
    const int v = std::stoi(d);
    if (v < 1 || v > 31) throw ErroValidacao(std::string(campo) + " precisa ser um dia entre 1 e 31.");
    return std::to_string(v);
}

std::string data_fatura_por_dia(std::string_view dia_txt, std::optional<year_month_day> ref) {
    const std::string dia = validar_dia_fatura(dia_txt, "Vencimento da fatura");
    if (dia.empty()) return hoje_iso();
    const year_month_day r = ref.value_or(hoje());
    const int d = std::stoi(dia);
    if (d > dia_de(r)) return formatar_iso(data_ajustada(ano_de(r), mes_de(r), d));
    // A day equal to or before the day of ref goes to the next month: ref 2024-03-10 with day 10
    // gives 2024-04-10.
    const year_month_day proxima = mes_seguinte(r, d);
    // Checked here and not through dentro_do_calendario, so that this refusal is an ErroValidacao
    // like the one for a bad day.
    if (!no_calendario(proxima)) throw ErroValidacao(FORA_DO_CALENDARIO);
    return formatar_iso(proxima);
}

std::optional<int> dias_ate(std::string_view data_iso) {
    const auto d = ler_data_iso(data_iso);
    if (!d) return std::nullopt;
    return dias_entre(hoje(), *d);
}

std::string somar_um_mes(std::string_view data_iso) {
    const auto d = ler_data_iso(data_iso);
    if (!d) throw ErroValor("Data inválida: " + std::string(data_iso));
    // The day is kept and only clamped, so 2024-01-31 gives 2024-02-29, and a further month gives
    // 2024-03-29.
    return formatar_iso(dentro_do_calendario(mes_seguinte(*d, dia_de(*d))));
}

std::string subtrair_um_mes(std::string_view data_iso) {
    const auto d = ler_data_iso(data_iso);
    if (!d) throw ErroValor("Data inválida: " + std::string(data_iso));
    return formatar_iso(dentro_do_calendario(mes_anterior(*d, dia_de(*d))));
}

std::string proximo_vencimento_recorrente(std::string_view data_iso) {
    const auto d = ler_data_iso(data_iso);
    if (!d) throw ErroValor("Data inválida: " + std::string(data_iso));
    // A date on the last day of its month asks for day 31, which the clamp turns into the next
    // month's end: 2024-02-29 gives 2024-03-31, where somar_um_mes would give 2024-03-29.
    const int dia = dia_de(*d) == _ultimo_dia_mes(ano_de(*d), mes_de(*d)) ? 31 : dia_de(*d);
    return formatar_iso(dentro_do_calendario(mes_seguinte(*d, dia)));
}

std::optional<std::string> data_fechamento_da_fatura(std::string_view vencimento_iso,
                                                     std::optional<std::string_view> dia_fechamento) {
    if (vencimento_iso.empty()) return std::nullopt;
    const auto fech = dia_de_texto(dia_fechamento);
    if (!fech || fech->ajustado < 1) return std::nullopt;
    const auto venc = ler_data_iso(vencimento_iso);
    if (!venc) return std::nullopt;
    // A closing day before the due day falls in the same month; otherwise it belongs to the month
    // before. Due on 2024-03-10, closing day 3 gives 2024-03-03, while 10 gives 2024-02-10 and 25
    // gives 2024-02-25.
    if (fech->ajustado < dia_de(*venc))
        return formatar_iso(data_ajustada(ano_de(*venc), mes_de(*venc), fech->ajustado));
    const year_month_day fechamento = mes_anterior(*venc, fech->ajustado);
    if (!no_calendario(fechamento)) return std::nullopt;
    return formatar_iso(fechamento);
}

std::optional<std::string> calcular_vencimento_fatura_para_compra(std::string_view data_compra_iso,
                                                                  std::optional<std::string_view> dia_fechamento,
                                                                  std::optional<std::string_view> dia_vencimento) {
    if (data_compra_iso.empty()) return std::nullopt;
    const auto fech = dia_de_texto(dia_fechamento);
    const auto venc = dia_de_texto(dia_vencimento);
    if (!fech || !venc || fech->ajustado < 1 || venc->ajustado < 1) return std::nullopt;
    const auto compra = ler_data_iso(data_compra_iso);
    if (!compra) return std::nullopt;
    // Finds the closing that takes the purchase, then the due date after it. A purchase on
    // 2024-03-28 with closing 25 and due 5 misses the March closing, goes to April's, and is due
    // on 2024-05-05.
    const year_month_day fechamento_mes = data_ajustada(ano_de(*compra), mes_de(*compra), fech->ajustado);
    year_month_day mes_fechamento = fechamento_mes;
    // A purchase on the closing day itself still enters that invoice. Day 1 is only a placeholder,
    // since just the year and month of mes_fechamento are used from here on.
    if (sys_days{*compra} > sys_days{fechamento_mes}) mes_fechamento = mes_seguinte(*compra, 1);
    year_month_day base = mes_fechamento;
    // A due day not after the closing day can only fall in the following month. The typed numbers
    // are compared because 120 and 150 would both be 99 once limited.
    if (menor_ou_igual(*venc, *fech)) base = mes_seguinte(mes_fechamento, 1);
    // Must come before formatting: a purchase in December 9999 can push base into year 10000.
    if (!no_calendario(base)) return std::nullopt;
    return formatar_iso(data_ajustada(ano_de(base), mes_de(base), venc->ajustado));
}

}  // namespace quillora
