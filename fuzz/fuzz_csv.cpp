// Alvo libFuzzer: decodificação, detector de separador e leitor de CSV (bytes como vêm do disco).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "importadores/csv.h"
#include "importadores/texto_arquivo.h"

// Strict UTF-8 decoding may refuse the input, but the steps after it must cope with whatever bytes
// arrive: an exception there, or a field that still holds a line break, stops the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    using namespace quillora::importadores;
    const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
    try {
        (void)decodificar(bytes, Codificacao::utf8);
    } catch (const ErroCodificacao&) {
    }
    const std::string texto = decodificar(bytes, Codificacao::utf8_ou_windows1252);
    // substr clamps the count, so a text shorter than 8000 bytes is taken whole.
    const char sep = detectar_separador(std::string_view(texto).substr(0, 8000));
    for (const auto& registro : ler_csv(texto, sep)) {
        for (const auto& campo : registro) {
            if (campo.find('\n') != std::string::npos || campo.find('\r') != std::string::npos) __builtin_trap();
        }
    }
    (void)primeira_linha(texto);
    return 0;
}
