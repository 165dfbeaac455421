// Alvo de fuzzing da descoberta de dados antigos: a entrada é um arquivo SQLite qualquer, posto
// como usuarios.db e como financeiro_<conta>.db na pasta Documentos de uma pasta pessoal de
// mentira. A descoberta conta os registros dos candidatos, copia os que servem para a pasta de
// dados e corrige os caminhos do formato antigo, como na partida do programa. Nada pode escapar
// (a descoberta nunca interrompe a partida) e nenhum sanitizador pode acusar.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "app/descoberta.h"
#include "core/caminhos.h"

namespace {

namespace fs = std::filesystem;

const fs::path& raiz() {
    static const fs::path p = fs::temp_directory_path() / ("ql_fuzz_descoberta_" + std::to_string(getpid()));
    return p;
}

void gravar(const fs::path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
    std::error_code ec;
    fs::remove_all(raiz(), ec);
    const fs::path home = raiz() / "home";
    fs::create_directories(home / "Documents");
    gravar(home / "Documents" / "usuarios.db", bytes);
    gravar(home / "Documents" / "financeiro_casa.db", bytes);

    // A descoberta também olha as pastas acima da pasta do programa (até oito níveis): com ela
    // bem funda na pasta de trabalho, a busca inteira fica lá dentro e nunca sai pelo disco.
    const fs::path app = raiz() / "1/2/3/4/5/6/7/8/app";
    const quillora::Caminhos caminhos = quillora::Caminhos::em(app, home / ".quillora");
    quillora::AmbienteDescoberta ambiente;
    ambiente.home = home;
    ambiente.pasta_atual = app;
    ambiente.limite_busca = std::chrono::milliseconds(200);
    ambiente.profundidade_busca = 2;
    quillora::contar_usuarios_db(home / "Documents" / "usuarios.db");
    quillora::contar_registros_financeiro(home / "Documents" / "financeiro_casa.db");
    quillora::preparar_dados_locais(caminhos, ambiente);
    fs::remove_all(raiz(), ec);
    return 0;
}
