// Alvo libFuzzer: conferência do ZIP de uma planilha e leitura limitada de todos os membros.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "alvo_importador.h"
#include "importadores/base.h"
#include "importadores/zip_seguro.h"

// Puts each input on disk, since the ZIP code takes a path, then validates it and reads member by
// member; a refused member does not stop the rest.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    using namespace quillora::importadores;
    static const auto caminho = quillora::fuzz::arquivo_do_alvo("planilha.xlsx");
    {
        // The enclosing block closes the stream, flushing the bytes before the path is used again.
        std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(dados), static_cast<std::streamsize>(tamanho));
    }
    try {
        validar_zip_seguro(caminho);
        constexpr std::size_t LIMITE = 4u * 1048576u;
        ZipSeguro zip(caminho, LIMITE);
        for (const auto& nome : zip.membros()) {
            try {
                (void)zip.ler(nome, LIMITE);
            } catch (const ArquivoInvalido&) {
            }
            (void)resolver_alvo_zip("xl", nome);
        }
        // Exactly 4194304 passes, one more aborts; a trap, unlike an exception, cannot be caught
        // below.
        if (zip.descomprimidos() > LIMITE) __builtin_trap();
    } catch (const ArquivoInvalido&) {
    }
    return 0;
}
