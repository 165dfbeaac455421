// Alvo de fuzzing do leitor de linhas de boleto, contas de consumo e Pix copia e cola: o texto
// vem colado pela pessoa de qualquer lugar. Só ErroValidacao pode sair; uma linha aceita tem de ser
// lida de novo, a partir do que a despesa guarda, com o mesmo resultado.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/boleto.h"
#include "core/erros.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    using namespace std::chrono;
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    const year_month_day hoje{2026y / December / 21};
    quillora::Cobranca c;
    try {
        c = quillora::ler_cobranca(texto, hoje);
    } catch (const quillora::ErroValidacao&) {
        return 0;
    }
    const quillora::Cobranca de_novo = quillora::ler_cobranca(c.linha, hoje);
    if (de_novo.linha != c.linha || de_novo.codigo_barras != c.codigo_barras ||
        de_novo.valor_centavos != c.valor_centavos || de_novo.vencimento != c.vencimento ||
        de_novo.nome_sugerido != c.nome_sugerido || de_novo.categoria != c.categoria)
        std::abort();
    if (c.tipo != quillora::TipoCobranca::pix && c.codigo_barras.size() != 44) std::abort();
    if (c.valor_centavos && *c.valor_centavos <= 0) std::abort();
    return 0;
}
