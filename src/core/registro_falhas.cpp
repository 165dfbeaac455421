/*
 * Turns exceptions into one readable text and appends timed lines to the failure log. Writing
 * happens under one process-wide lock, and any exception on the way is swallowed so that logging
 * cannot stop the caller.
 */
#include "core/registro_falhas.h"

#include <fmt/format.h>

#include <fstream>
#include <mutex>
#include <typeinfo>

#include "core/relogio.h"

namespace quillora {

namespace {

std::mutex& trava_log() {
    // A local static is built on first use, so logging works even during the start-up of other
    // static objects.
    static std::mutex m;
    return m;
}

void descrever(const std::exception& e, std::string& saida, int nivel) {
    if (nivel > 0) saida += " <- ";
    saida += e.what();
    try {
        // Throws the nested exception, if there is one, so that the handler below appends it as
        // "outer <- inner". The level limit stops the recursion after nine messages.
        std::rethrow_if_nested(e);
    } catch (const std::exception& interna) {
        if (nivel < 8) descrever(interna, saida, nivel + 1);
    } catch (...) {
        saida += " <- (exceção desconhecida)";
    }
}

}  // namespace

std::string descrever_excecao(std::exception_ptr e) {
    if (!e) return "(sem exceção)";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        std::string r = fmt::format("[{}] ", typeid(x).name());
        descrever(x, r, 0);
        return r;
    } catch (...) {
        return "(exceção desconhecida)";
    }
}

void registrar_falha(const std::filesystem::path& log, std::string_view etapa, std::string_view detalhe) noexcept {
    if (log.empty()) return;
    // O próprio registro é opcional: se o disco recusar, a operação segue sem ele.
    try {
        const auto m = agora_local();
        std::string linha = fmt::format("[{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}] {}: {}\n", m.ano, m.mes, m.dia,
                                        m.hora, m.minuto, m.segundo, etapa, detalhe);
        const std::lock_guard<std::mutex> g(trava_log());
        // With an error code, a folder that cannot be created does not throw; the open then fails
        // and the write has no effect.
        std::error_code ec;
        if (log.has_parent_path()) std::filesystem::create_directories(log.parent_path(), ec);
        std::ofstream f(log, std::ios::app | std::ios::binary);
        f << linha;
    } catch (...) {
    }
}

}  // namespace quillora
