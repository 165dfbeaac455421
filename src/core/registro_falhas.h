// O registro de falhas: um arquivo de texto na pasta de dados onde vão, com data, hora e etapa,
// os passos opcionais que falharam sem impedir a operação (registro de movimentação, fotos, sons,
// passos de investimento) e os erros inesperados que a tela resumiu em português. A pessoa nunca
// lê inglês na tela; quem investiga um problema lê este arquivo.
// Pode ser chamado de qualquer thread: cada linha é escrita numa só chamada, sob uma trava.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillora {

// Appends "[AAAA-MM-DD HH:MM:SS] etapa: detalhe" to the log file (creating its folder); never throws
// and does nothing when log is empty.
void registrar_falha(const std::filesystem::path& log, std::string_view etapa, std::string_view detalhe) noexcept;

// Returns a readable description of an exception (type and what(), nested exceptions included).
std::string descrever_excecao(std::exception_ptr e);

// Runs an optional step. When it throws, the failure is written to the log under etapa and false is
// returned; the caller goes on without the step.
template <class F>
bool passo_opcional(const std::filesystem::path& log, std::string_view etapa, F&& f) noexcept {
    try {
        f();
        return true;
    } catch (...) {
        registrar_falha(log, etapa, descrever_excecao(std::current_exception()));
        return false;
    }
}

}  // namespace quillora
