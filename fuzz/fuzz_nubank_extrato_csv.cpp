// Alvo libFuzzer: o extrato da conta Nubank em CSV, do reconhecimento à leitura inteira.
#include <cstddef>
#include <cstdint>

#include "alvo_importador.h"
#include "importadores/nubank_extrato_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    namespace imp = quillora::importadores::nubank_extrato_csv;
    static const auto caminho = quillora::fuzz::arquivo_do_alvo("NU_extrato.csv");
    quillora::fuzz::exercitar(caminho, dados, tamanho, imp::detectar, imp::importar);
    return 0;
}
