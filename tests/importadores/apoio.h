// Apoio dos testes de importação: arquivos escritos na hora e a pasta de exemplos.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "importadores/base.h"

namespace quillora::teste {

inline void gravar_arquivo(const std::filesystem::path& caminho, std::string_view bytes) {
    std::ofstream f(caminho, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Pasta dos arquivos de exemplo dos importadores (tests/dados/importadores).
inline std::filesystem::path dados_importadores() {
    const char* base = std::getenv("QUILLORA_DADOS_TESTE");
    return std::filesystem::path(base ? base : "tests/dados") / "importadores";
}

// Returns the message of the ArquivoInvalido that acao raises, or "(nenhum erro)".
inline std::string mensagem_de(auto&& acao) {
    try {
        acao();
    } catch (const importadores::ArquivoInvalido& e) {
        return e.what();
    }
    return "(nenhum erro)";
}

}  // namespace quillora::teste
