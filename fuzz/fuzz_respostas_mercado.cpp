// Alvo libFuzzer: respostas JSON dos serviços de mercado (série do Banco Central, gráfico de
// cotações com preço, fechamentos e dividendos, descrição do conjunto de dados do Tesouro).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "invest/cotacoes.h"
#include "invest/http.h"
#include "invest/tesouro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const std::string bytes(reinterpret_cast<const char*>(dados), tamanho);
    const auto j = nlohmann::json::parse(quillora::descartar_utf8_invalido(bytes), nullptr, false);
    if (j.is_discarded()) return 0;
    using namespace std::chrono;
    (void)quillora::ler_bloco_preco(j);
    (void)quillora::ler_fechamento_mais_proximo(j, year_month_day{year{2026}, March, day{7}});
    (void)quillora::ler_dividendos(j);
    (void)quillora::recursos_candidatos_tesouro(j);
    try {
        (void)quillora::ler_serie_bcb(j);
    } catch (const quillora::ErroRede&) {
    }
    return 0;
}
