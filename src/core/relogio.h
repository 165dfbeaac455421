// O relógio único do programa: "hoje" e "agora" em hora local.
//
// Tudo que precisa da data de hoje passa por aqui, para que os testes possam fixar o instante
// (fixar_relogio) sem depender do dia em que rodam. Seguro para qualquer thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quillora {

// Local date and time to the second.
struct MomentoLocal {
    int ano = 1970;
    int mes = 1;
    int dia = 1;
    int hora = 0;
    int minuto = 0;
    int segundo = 0;
};

// Returns the current local moment (or the fixed one, when a test fixed it).
MomentoLocal agora_local();

// Returns today's local date (or the fixed one).
std::chrono::year_month_day hoje();

// Returns today's local date as YYYY-MM-DD.
std::string hoje_iso();

// Returns the local date and time as YYYY-MM-DDTHH:MM:SS.
std::string agora_iso();

// Fixes the clock at a moment given as YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS; raises ErroValor when
// the text is not such a moment. Meant for tests and benchmarks.
void fixar_relogio(const std::string& momento_iso);

// Returns the clock to the real local time.
void liberar_relogio();

}  // namespace quillora
