/*
 * Checks the Portuguese spelling of whole numbers and of money amounts against tables of inputs
 * and expected texts. The tests go from the small range of ate_999 up to numero_por_extenso_reais,
 * where rounding, sign, missing values and the joining of thousands, millions and billions come
 * in. Whole strings are compared, so a wrong accent, space or "e" is enough to fail a row. The
 * last test covers amounts beyond VALOR_MAXIMO, which end in a validation error instead of a text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/erros.h"
#include "core/valores.h"
#include "reports/extenso.h"

using namespace quillora;

TEST(Ate999, PalavrasDasUnidadesDezenasECentenas) {
    const struct {
        int n;
        const char* esperado;
    } casos[] = {
        {0, "zero"},
        {1, "um"},
        {10, "dez"},
        {14, "quatorze"},
        {16, "dezesseis"},
        {17, "dezessete"},
        {19, "dezenove"},
        {20, "vinte"},
        {21, "vinte e um"},
        {55, "cinquenta e cinco"},
        {90, "noventa"},
        {99, "noventa e nove"},
        {100, "cem"},
        {101, "cento e um"},
        {110, "cento e dez"},
        {115, "cento e quinze"},
        {199, "cento e noventa e nove"},
        {200, "duzentos"},
        {340, "trezentos e quarenta"},
        {503, "quinhentos e três"},
        {999, "novecentos e noventa e nove"},
    };
    // The number is streamed into the message because the loop shares one assertion; without it a
    // failure would not tell which row broke.
    for (const auto& c : casos) EXPECT_EQ(ate_999(c.n), c.esperado) << c.n;
}

// The two values are the nearest neighbours of the accepted range, so an off-by-one in either
// bound shows up here.
TEST(Ate999, RecusaNumerosForaDeZeroANovecentosENoventaENove) {
    EXPECT_THROW(ate_999(-1), std::out_of_range);
    EXPECT_THROW(ate_999(1000), std::out_of_range);
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding comes before the split into
// groups, so 1999.5 becomes 2000 and reads "dois mil". A value that rounds to zero from below,
// such as -0.4, must not carry "menos".
TEST(NumeroPorExtenso, ArredondaParaReaisInteirosComEmpateNoPar) {
    const struct {
        std::optional<double> valor;
        const char* esperado;
    } casos[] = {
        {120.5, "cento e vinte"},
        {0.4, "zero"},
        {2.5, "dois"},
        {3.5, "quatro"},
        {0.5, "zero"},
        {1.5, "dois"},
        {120.51, "cento e vinte e um"},
        {1999.5, "dois mil"},
        {std::nullopt, "zero"},
        {std::numeric_limits<double>::quiet_NaN(), "zero"},
        {-0.4, "zero"},
        {-5.0, "menos cinco"},
        {-1200.0, "menos mil e duzentos"},
    };
    // The -1 serves only the failure message, where an absent value has nothing to print.
    for (const auto& c : casos) EXPECT_EQ(numero_por_extenso_reais(c.valor), c.esperado) << c.valor.value_or(-1);
}

// O "e" entre grupos só aparece antes do último grupo, e só quando ele é menor que cem ou uma
// centena redonda; "mil" vai sem "um"; milhão e bilhão só no singular para um.
TEST(NumeroPorExtenso, MilharesMilhoesEBilhoes) {
    const struct {
        double valor;
        const char* esperado;
    } casos[] = {
        {1000, "mil"},
        {1001, "mil e um"},
        {1020, "mil e vinte"},
        {1100, "mil e cem"},
        {1101, "mil cento e um"},
        {1200, "mil e duzentos"},
        {1234, "mil duzentos e trinta e quatro"},
        {2000, "dois mil"},
        {21000, "vinte e um mil"},
        {100000, "cem mil"},
        {101000, "cento e um mil"},
        {999999, "novecentos e noventa e nove mil novecentos e noventa e nove"},
        {1000000, "um milhão"},
        {1000001, "um milhão e um"},
        {1001000, "um milhão e mil"},
        {1000100, "um milhão e cem"},
        {1200300, "um milhão duzentos mil e trezentos"},
        {1250000, "um milhão duzentos e cinquenta mil"},
        {2500000, "dois milhões e quinhentos mil"},
        {1234567, "um milhão duzentos e trinta e quatro mil quinhentos e sessenta e sete"},
        {1000000000, "um bilhão"},
        {3000000000, "três bilhões"},
        {2000001000, "dois bilhões e mil"},
        {1002003004, "um bilhão dois milhões três mil e quatro"},
        {999999999999.0,
         "novecentos e noventa e nove bilhões novecentos e noventa e nove milhões novecentos e noventa e nove mil "
         "novecentos e noventa e nove"},
        {VALOR_MAXIMO, "um trilhão"},
    };
    // Two rows show the rule at work: 1200300 ends in 300, a round hundred, so "e" precedes it;
    // 1250000 ends in the group 250, neither below one hundred nor round, so there is no "e"
    // before it.
    for (const auto& c : casos) EXPECT_EQ(numero_por_extenso_reais(c.valor), c.esperado) << c.valor;
}

TEST(NumeroPorExtenso, RecusaValoresAlemDoLimiteDoPrograma) {
    // VALOR_MAXIMO itself is accepted in the table above, so the limit is inclusive. Infinity is
    // refused like any excess, whereas NaN reads as zero.
    for (const double v : {VALOR_MAXIMO * 10, -VALOR_MAXIMO * 10, std::numeric_limits<double>::infinity()}) {
        try {
            numero_por_extenso_reais(v);
            // Reached only when nothing was thrown; without it, a silent acceptance would pass the
            // test.
            ADD_FAILURE() << v;
        } catch (const ErroValidacao& e) {
            EXPECT_EQ(std::string(e.what()), MENSAGEM_VALOR_ACIMA_DO_LIMITE);
        }
    }
}
