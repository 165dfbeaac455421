// Apoio dos alvos de importadores: cada entrada vira um arquivo temporário (os importadores leem
// caminhos) que passa pelo reconhecimento e pela leitura inteira; recusas esperadas não contam.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "importadores/base.h"

namespace quillora::fuzz {

// Returns a per-process file path with the given name in the temporary folder.
inline std::filesystem::path arquivo_do_alvo(const std::string& nome) {
    static const std::filesystem::path pasta = [] {
        auto p = std::filesystem::temp_directory_path() / ("quillora_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return pasta / nome;
}

// Writes the input to `caminho` and runs detectar and importar on it; importar's refusals are
// expected, any other exception or a record that breaks its own rules is a fault.
template <typename Detectar, typename Importar>
void exercitar(const std::filesystem::path& caminho, const uint8_t* dados, size_t tamanho, Detectar detectar,
               Importar importar) {
    {
        std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(dados), static_cast<std::streamsize>(tamanho));
    }
    (void)detectar(caminho);
    try {
        const importadores::Leitura l = importar(caminho, importadores::Progresso{});
        for (const auto& r : l.lancamentos) {
            if (r.data.size() != 10 || r.origem_import_id.empty()) __builtin_trap();
            if (r.tipo == "despesa" && r.valor < 0) __builtin_trap();
            if (r.valor > importadores::VALOR_MAXIMO_IMPORTADO || r.valor < -importadores::VALOR_MAXIMO_IMPORTADO)
                __builtin_trap();
            if (r.origem_import_id.size() > importadores::TAMANHO_MAXIMO_CHAVE) __builtin_trap();
        }
    } catch (const importadores::ArquivoInvalido&) {
    }
}

}  // namespace quillora::fuzz
