// Partida do programa: pastas, descoberta de dados antigos, identificador do Windows e a
// primeira janela, com a captura de qualquer falha que escape dela.
#pragma once

namespace quillora {

// Sets the Windows application user-model identifier; does nothing elsewhere; never fails.
void configurar_app_id_windows();

// Runs the whole program and returns its exit code.
int executar_programa(int argc, char** argv);

}  // namespace quillora
