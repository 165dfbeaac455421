// Alvo libFuzzer: o arquivo CSV de preços e taxas do Tesouro Direto (bytes como chegam da rede).
#include <cstddef>
#include <cstdint>
#include <string>

#include "invest/http.h"
#include "invest/tesouro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    std::string bytes(reinterpret_cast<const char*>(dados), tamanho);
    const std::string texto = quillora::decodificar_texto(std::move(bytes));
    auto titulos = quillora::ler_csv_tesouro(texto);
    titulos = quillora::filtrar_ultima_data(std::move(titulos));
    quillora::ordenar_titulos(titulos);
    for (const auto& t : titulos) {
        (void)quillora::pontuar_titulo_cache("Tesouro Selic / Pós-fixado", "Tesouro Selic 2029", "01/03/2029", t);
        (void)quillora::_data_tesouro_para_date(t.data_base);
    }
    return 0;
}
