// Alvo de fuzzing do leitor de quillora.conf e da regravação que a ferramenta de administração
// faz: o arquivo é lido com os tetos de tamanho, regravado com um hash novo, e a regravação tem de
// ser lida de volta com o mesmo conteúdo e ser estável (regravar de novo não muda nada).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/configuracao.h"

namespace {

const std::filesystem::path& arquivo_de_trabalho() {
    static const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("ql_fuzz_conf_" + std::to_string(getpid()) + ".conf");
    return p;
}

bool iguais(const quillora::Configuracao& a, const quillora::Configuracao& b) {
    return a.site_ajuda == b.site_ajuda && a.host_bcb == b.host_bcb && a.host_yahoo == b.host_yahoo &&
           a.host_yahoo_reserva == b.host_yahoo_reserva && a.host_tesouro == b.host_tesouro &&
           a.ca_bundle == b.ca_bundle && a.admin_senha_hash == b.admin_senha_hash;
}

void gravar(const std::string_view texto) {
    std::ofstream f(arquivo_de_trabalho(), std::ios::binary | std::ios::trunc);
    f.write(texto.data(), static_cast<std::streamsize>(texto.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    gravar(texto);
    quillora::Configuracao c = quillora::Configuracao::carregar_arquivo(arquivo_de_trabalho());
    if (tamanho > quillora::CONFIGURACAO_MAX_BYTES) return 0;

    c.admin_senha_hash = "pbkdf2_sha256$100000$00ff$11ee";
    const std::string regravado = c.regravar_texto(texto);
    gravar(regravado);
    if (!iguais(quillora::Configuracao::carregar_arquivo(arquivo_de_trabalho()), c)) std::abort();
    if (c.regravar_texto(regravado) != regravado) std::abort();
    // Através da gravação de verdade (atômica, mantendo o modo), numa entrada a cada oito: a ida
    // ao disco custa mais que todo o resto.
    if (tamanho % 8 != 0) return 0;
    c.host_bcb = "bcb.fuzz.invalid";
    gravar(texto);
    c.salvar(arquivo_de_trabalho());
    if (!iguais(quillora::Configuracao::carregar_arquivo(arquivo_de_trabalho()), c)) std::abort();
    return 0;
}
