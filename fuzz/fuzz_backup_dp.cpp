// Alvo de fuzzing do leitor de .dp: o ZIP inteiro (abertura, membros, tamanhos, manifesto) e,
// separadamente, o texto do manifesto. Só ErroValidacao pode sair; qualquer outra coisa é falha.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/erros.h"
#include "users/backup.h"

namespace {

const std::filesystem::path& arquivo_de_trabalho() {
    static const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("ql_fuzz_dp_" + std::to_string(getpid()) + ".dp");
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
    try {
        quillora::interpretar_manifesto_dp(bytes);
    } catch (const quillora::ErroValidacao&) {
    }
    {
        std::ofstream f(arquivo_de_trabalho(), std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    try {
        // Tetos pequenos: o fuzzer explora o caminho de recusa sem gastar memória.
        quillora::ler_manifesto_dp(arquivo_de_trabalho(), quillora::LimitesBackup{64 * 1024, 1024 * 1024});
    } catch (const quillora::ErroValidacao&) {
    }
    return 0;
}
