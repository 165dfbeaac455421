// Captura de falhas na partida: grava o relatório do erro num arquivo e avisa o usuário.
#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace quillora {

struct Caminhos;

// Returns the full report of an exception: its type, its message and the chain of nested
// exceptions that led to it, outermost first.
std::string relatorio_erro(const std::exception_ptr& erro);

// Returns the call stack recorded at the most recent throw on this thread (glibc only; "" elsewhere).
std::string pilha_ultima_excecao();

// Writes the report to the program folder's error file, falling back to the data folder and
// then to the system's temporary folder when that cannot be written. Returns the path written,
// or an empty path when nothing could be written.
std::filesystem::path gravar_arquivo_erro(const Caminhos& caminhos, const std::string& relatorio);

// Returns the text of the start-up error dialog for the given error file.
std::string texto_dialogo_erro(const std::filesystem::path& arquivo);

// Writes the error file and shows the dialog "Erro ao abrir o Quillora"; when the dialog cannot
// be shown, prints "Erro ao abrir. Veja: <arquivo>" on the standard output.
void capturar_falha_partida(const Caminhos& caminhos, const std::exception_ptr& erro, bool pode_mostrar_dialogo);

}  // namespace quillora
