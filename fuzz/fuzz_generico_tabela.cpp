// Alvo libFuzzer: o importador genérico de tabelas, pelo caminho do CSV e pelo da planilha xlsx.
#include <cstddef>
#include <cstdint>

#include "alvo_importador.h"
#include "importadores/generico_tabela.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    namespace imp = quillora::importadores::generico_tabela;
    // O primeiro byte escolhe o leitor; o resto é o arquivo.
    if (tamanho == 0) return 0;
    static const auto csv = quillora::fuzz::arquivo_do_alvo("tabela.csv");
    static const auto xlsx = quillora::fuzz::arquivo_do_alvo("tabela.xlsx");
    quillora::fuzz::exercitar((dados[0] & 1) ? xlsx : csv, dados + 1, tamanho - 1, imp::detectar, imp::importar);
    return 0;
}
