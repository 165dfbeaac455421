// Alvo libFuzzer: a fatura do cartão Nubank em CSV, do reconhecimento à leitura inteira.
#include <cstddef>
#include <cstdint>

#include "alvo_importador.h"
#include "importadores/nubank_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    namespace imp = quillora::importadores::nubank_csv;
    static const auto caminho = quillora::fuzz::arquivo_do_alvo("Nubank_2026-09-08.csv");
    quillora::fuzz::exercitar(caminho, dados, tamanho, imp::detectar, imp::importar);
    return 0;
}
