// Alvo libFuzzer: o importador genérico de tabelas, pelo caminho do CSV e pelo da planilha xlsx.
#include <cstddef>
#include <cstdint>

#include "alvo_importador.h"
#include "importadores/generico_tabela.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    namespace imp = quillora::importadores::generico_tabela;
    // Um pacote ZIP vai pelo leitor de planilhas; o resto, pelo de CSV. Assim as sementes de cada
    // tipo chegam ao leitor certo sem byte de escolha na frente.
    static const auto csv = quillora::fuzz::arquivo_do_alvo("tabela.csv");
    static const auto xlsx = quillora::fuzz::arquivo_do_alvo("tabela.xlsx");
    const bool zip = tamanho >= 2 && dados[0] == 'P' && dados[1] == 'K';
    quillora::fuzz::exercitar(zip ? xlsx : csv, dados, tamanho, imp::detectar, imp::importar);
    return 0;
}
