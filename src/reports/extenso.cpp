// Os grupos de três algarismos seguem a norma da escrita brasileira: "mil" sozinho, sem "um"
// antes; "milhão", "bilhão" e "trilhão" no singular só para um; e o "e" entre grupos aparece uma
// vez só, antes do último grupo não nulo, quando esse grupo é menor que cem ou uma centena
// redonda ("mil e cem", "mil e vinte", mas "mil cento e um" e "mil duzentos e trinta e quatro").
// Entre os grupos maiores não vai conjunção nem vírgula ("um milhão duzentos mil e trezentos").
#include "reports/extenso.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/erros.h"
#include "core/valores.h"

namespace quillora {

namespace {

// Arredonda para inteiro com empate indo para o par (2,5 dá 2; 3,5 dá 4), sem depender do modo
// de arredondamento corrente do processador.
double arredondar_par(double v) {
    const double piso = std::floor(v);
    const double resto = v - piso;
    if (resto > 0.5) return piso + 1.0;
    if (resto < 0.5) return piso;
    return std::fmod(piso, 2.0) == 0.0 ? piso : piso + 1.0;
}

struct Escala {
    std::string_view singular;
    std::string_view plural;
};

// Nome de cada grupo de três algarismos a partir dos milhões (índice 0: milhões). O limite de
// valores do programa cabe em trilhões com folga (999.999.999.999,99 arredonda para um trilhão).
constexpr std::array<Escala, 3> ESCALAS{{{"milhão", "milhões"}, {"bilhão", "bilhões"}, {"trilhão", "trilhões"}}};

std::string palavras_do_grupo(int grupo, size_t posicao) {
    if (posicao == 0) return ate_999(grupo);
    if (posicao == 1) return grupo == 1 ? std::string("mil") : ate_999(grupo) + " mil";
    const Escala& e = ESCALAS.at(posicao - 2);
    return ate_999(grupo) + " " + std::string(grupo == 1 ? e.singular : e.plural);
}

std::string palavras_do_inteiro(long long n) {
    if (n == 0) return std::string(extenso::especiais[0]);
    std::vector<int> grupos;  // do menos significativo para o mais
    for (; n > 0; n /= 1000) grupos.push_back(static_cast<int>(n % 1000));

    size_t ultimo = 0;  // o grupo não nulo de menor ordem
    while (grupos[ultimo] == 0) ++ultimo;

    std::string texto;
    for (size_t i = grupos.size(); i-- > 0;) {
        if (grupos[i] == 0) continue;
        if (!texto.empty()) {
            const bool com_e = i == ultimo && (grupos[i] < 100 || grupos[i] % 100 == 0);
            texto += com_e ? " e " : " ";
        }
        texto += palavras_do_grupo(grupos[i], i);
    }
    return texto;
}

}  // namespace

std::string ate_999(int n) {
    if (n < 0 || n > 999) throw std::out_of_range("ate_999: número fora de 0 a 999");
    if (n < 20) return std::string(extenso::especiais[static_cast<size_t>(n)]);
    if (n < 100) {
        std::string dezena(extenso::dezenas[static_cast<size_t>(n / 10 - 2)]);
        if (n % 10 == 0) return dezena;
        return dezena + " e " + std::string(extenso::especiais[static_cast<size_t>(n % 10)]);
    }
    if (n == 100) return std::string(extenso::centenas[0]);
    const std::string centena =
        n < 200 ? std::string("cento") : std::string(extenso::centenas[static_cast<size_t>(n / 100 - 1)]);
    if (n % 100 == 0) return centena;
    return centena + " e " + ate_999(n % 100);
}

std::string numero_por_extenso_reais(std::optional<double> valor) {
    if (!valor || std::isnan(*valor)) return palavras_do_inteiro(0);
    exigir_valor_no_limite(*valor);
    const double inteiro = arredondar_par(*valor);
    const long long n = static_cast<long long>(std::fabs(inteiro));
    if (n == 0) return palavras_do_inteiro(0);  // -0,4 é zero, não "menos zero"
    return (inteiro < 0 ? "menos " : "") + palavras_do_inteiro(n);
}

}  // namespace quillora
