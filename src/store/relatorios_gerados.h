// Registro de um relatório gerado (tabela relatorios_gerados). As operações ficam na primeira
// seção de store/banco.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// Um relatório gerado (tabela relatorios_gerados).
struct RelatorioGerado {
    std::int64_t id = 0;
    std::string tipo;
    std::string caminho;
    std::optional<std::string> periodo_inicio;
    std::optional<std::string> periodo_fim;
    std::string criado_em;
};

}  // namespace quillora
