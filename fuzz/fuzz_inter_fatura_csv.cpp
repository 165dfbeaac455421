// Alvo libFuzzer: a fatura do cartão Inter em CSV, do reconhecimento à leitura inteira.
#include <cstddef>
#include <cstdint>

#include "alvo_importador.h"
#include "importadores/inter_fatura_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    namespace imp = quillora::importadores::inter_fatura_csv;
    static const auto caminho = quillora::fuzz::arquivo_do_alvo("fatura_inter.csv");
    quillora::fuzz::exercitar(caminho, dados, tamanho, imp::detectar, imp::importar);
    return 0;
}
