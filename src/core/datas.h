// Datas: ISO (AAAA-MM-DD) guardada, dd/mm/aaaa mostrada, máscaras de digitação, aritmética de
// meses com ajuste ao fim do mês e o calendário de faturas de cartão. Funções puras; "hoje"
// vem do relógio único (core/relogio.h).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// Message of the month arithmetic when a result would leave the years 0001 to 9999.
inline constexpr const char* FORA_DO_CALENDARIO = "A data ficaria fora do calendário (anos 0001 a 9999).";

// Returns the date of a stored text YYYY-MM-DD (month and day with one or two digits; a
// date-time counts by its date part), or nothing when it is not a real date.
std::optional<std::chrono::year_month_day> ler_data_iso(std::string_view texto);

// Returns the stored form YYYY-MM-DD of a date.
std::string formatar_iso(std::chrono::year_month_day data);

// Returns the shown date dd/mm/yyyy; "" for empty; unreadable text comes back unchanged.
std::string iso_para_br(std::string_view data_iso);

// Returns the stored date of a typed dd/mm/yyyy (8 digits are accepted in any dress);
// "" for empty; raises ErroValor for anything else.
std::string data_br_para_iso(std::string_view data_br);

// Returns the typed text masked as a partial dd/mm/yyyy.
std::string formatar_data_texto(std::string_view texto);

// Returns at most the first two digits of the typed text.
std::string formatar_dia_texto(std::string_view texto);

// Returns the day without leading zero, or "" when no digit was typed; raises ErroValidacao
// "{campo} precisa ser um dia entre 1 e 31." for a day outside 1 to 31.
std::string validar_dia_fatura(std::string_view texto, std::string_view campo);

// Returns the first date with the typed day strictly after ref (today when absent); an empty
// day gives today; raises ErroValidacao as validar_dia_fatura with "Vencimento da fatura", or
// FORA_DO_CALENDARIO when that date would fall after the year 9999.
std::string data_fatura_por_dia(std::string_view dia_txt,
                                std::optional<std::chrono::year_month_day> ref = std::nullopt);

// Returns the days from today to the date (negative in the past), or nothing for bad text.
std::optional<int> dias_ate(std::string_view data_iso);

// Returns the days from a to b (b - a).
int dias_entre(std::chrono::year_month_day a, std::chrono::year_month_day b);

// Returns the same day one month later (earlier), clamped; raises ErroValor for a bad date or,
// with FORA_DO_CALENDARIO, for a result outside the years 0001 to 9999.
std::string somar_um_mes(std::string_view data_iso);
std::string subtrair_um_mes(std::string_view data_iso);

// Returns the length of the month (28 to 31).
int _ultimo_dia_mes(int ano, int mes);

// Returns the next monthly occurrence; month ends stay on month ends; raises ErroValor as
// somar_um_mes.
std::string proximo_vencimento_recorrente(std::string_view data_iso);

// Returns the closing date of the invoice due on vencimento_iso, or nothing (also when it would
// fall before the year 0001).
std::optional<std::string> data_fechamento_da_fatura(std::string_view vencimento_iso,
                                                     std::optional<std::string_view> dia_fechamento);

// Returns the due date of the invoice a purchase falls into, or nothing (also when it would fall
// after the year 9999). Days compare by the whole number typed; beyond 31 they mean month end.
std::optional<std::string> calcular_vencimento_fatura_para_compra(std::string_view data_compra_iso,
                                                                  std::optional<std::string_view> dia_fechamento,
                                                                  std::optional<std::string_view> dia_vencimento);

// Returns the date with the day clamped to the month's length.
std::chrono::year_month_day data_ajustada(int ano, int mes, int dia);

// Returns the date plus (minus) a number of days.
std::chrono::year_month_day somar_dias(std::chrono::year_month_day data, int dias);

}  // namespace quillora
