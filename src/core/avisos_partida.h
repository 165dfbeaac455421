// Avisos que a partida deixa para a janela de login mostrar uma vez.
//
// O que acontece antes da primeira janela (a procura por dados antigos, a recuperação de uma
// importação interrompida) não tem onde falar com a pessoa; fica anotado num arquivo pequeno da
// pasta de dados, que a janela de login lê e apaga ao abrir.
#pragma once

#include <string>
#include <vector>

namespace quillora {

struct Caminhos;

inline constexpr const char* NOME_ARQUIVO_AVISOS = "avisos_pendentes.txt";

struct AvisoPartida {
    std::string titulo;
    std::string texto;
};

// Appends a notice for the next login window; failures are ignored (the notice is a courtesy,
// the migration log keeps the facts).
void registrar_aviso_partida(const Caminhos& caminhos, const AvisoPartida& aviso) noexcept;

// Returns the pending notices in the order they were recorded and removes them, so each one is
// shown once; nothing when there are none or the file cannot be read.
std::vector<AvisoPartida> retirar_avisos_partida(const Caminhos& caminhos);

}  // namespace quillora
