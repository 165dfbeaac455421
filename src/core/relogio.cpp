/*
 * Gives the current local moment, from the system clock or from a fixed moment held in g_fixo. The
 * date and text functions build on agora_local, so fixing the clock changes them all until
 * liberar_relogio is called. g_mutex guards each access to g_fixo.
 */
#include "core/relogio.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/erros.h"

namespace quillora {

namespace {

std::mutex g_mutex;
std::optional<MomentoLocal> g_fixo;

MomentoLocal momento_real() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    // The two platform functions take their arguments in opposite order; both fill the caller's
    // own tm.
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
    return MomentoLocal{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

MomentoLocal agora_local() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The value is copied while the lock is held, so a concurrent release cannot invalidate
        // it.
        if (g_fixo) return *g_fixo;
    }
    return momento_real();
}

std::chrono::year_month_day hoje() {
    const auto m = agora_local();
    return std::chrono::year_month_day{std::chrono::year{m.ano}, std::chrono::month{static_cast<unsigned>(m.mes)},
                                       std::chrono::day{static_cast<unsigned>(m.dia)}};
}

std::string hoje_iso() {
    const auto m = agora_local();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", m.ano, m.mes, m.dia);
    return buf;
}

std::string agora_iso() {
    // One snapshot supplies every field, so the date and time cannot come from two sides of
    // midnight.
    const auto m = agora_local();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", m.ano, m.mes, m.dia, m.hora, m.minuto, m.segundo);
    return buf;
}

void fixar_relogio(const std::string& momento_iso) {
    MomentoLocal m;
    int lidos = 0;
    char sep = 0;
    // Ten characters can only be the date form; the time then keeps its zero defaults, which is
    // midnight.
    if (momento_iso.size() == 10) {
        lidos = std::sscanf(momento_iso.c_str(), "%4d-%2d-%2d", &m.ano, &m.mes, &m.dia);
        if (lidos != 3) throw ErroValor("Momento inválido: " + momento_iso);
    } else {
        lidos = std::sscanf(momento_iso.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &m.ano, &m.mes, &m.dia, &sep, &m.hora,
                            &m.minuto, &m.segundo);
        // The separator counts as one of the seven items read, and a space is accepted as well as
        // 'T'.
        if (lidos != 7 || (sep != 'T' && sep != ' ')) throw ErroValor("Momento inválido: " + momento_iso);
    }
    const std::chrono::year_month_day ymd{std::chrono::year{m.ano}, std::chrono::month{static_cast<unsigned>(m.mes)},
                                          std::chrono::day{static_cast<unsigned>(m.dia)}};
    if (!ymd.ok() || m.hora < 0 || m.hora > 23 || m.minuto < 0 || m.minuto > 59 || m.segundo < 0 || m.segundo > 59)
        throw ErroValor("Momento inválido: " + momento_iso);
    // The lock is taken only after all checks, so refused text leaves the earlier clock setting as
    // it was.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fixo = m;
}

void liberar_relogio() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fixo.reset();
}

}  // namespace quillora
