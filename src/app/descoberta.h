// Descoberta de dados de versões anteriores, antes que alguém abra o banco de usuários.
#pragma once

namespace quillora {

struct Caminhos;

// Looks for older users and financial stores and copies the best ones into the data folder;
// never raises (it logs its own failures to the migration log).
void preparar_dados_locais(const Caminhos& caminhos);

}  // namespace quillora
