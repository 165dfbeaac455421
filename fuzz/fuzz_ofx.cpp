// Alvo libFuzzer: extratos e faturas OFX, do reconhecimento à leitura inteira (SGML e XML).
#include <cstddef>
#include <cstdint>

#include "alvo_importador.h"
#include "importadores/ofx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    namespace imp = quillora::importadores::ofx;
    static const auto caminho = quillora::fuzz::arquivo_do_alvo("extrato.ofx");
    quillora::fuzz::exercitar(caminho, dados, tamanho, imp::detectar, imp::importar);
    return 0;
}
