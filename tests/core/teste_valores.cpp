/*
 * Pins down how amounts, search text, account titles and file names are turned into text or read
 * back. Formatting and parsing are tested apart because they differ on bad input: dinheiro shows
 * zero for text it cannot read, while parse_valor throws. Most tests walk a table of inputs and
 * expected results, and stream the input into the assertion so a failure names its row. The locale
 * test changes state of the whole process, so a scope guard puts it back for the tests that run
 * later.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <optional>
#include <string>

#include "comum/ambiente.h"
#include "core/erros.h"
#include "core/valores.h"

using namespace quillora;

// Rounding works on the stored binary value, not on the decimal typed here. 2.675 and 1.005 are
// stored slightly below the tie and go down, 999.995 slightly above and carries into the
// thousands. 0.125 is exact in binary, a true tie, and goes to the even digit: 0,12. The sign
// survives rounding to zero, so -0.004 gives "R$ -0,00".
TEST(Dinheiro, ArredondaOValorBinarioEAgrupaMilhares) {
    const struct {
        double valor;
        const char* esperado;
    } casos[] = {
        {1234567.891, "R$ 1.234.567,89"},
        {0.0, "R$ 0,00"},
        {-1234.5, "R$ -1.234,50"},
        {2.675, "R$ 2,67"},
        {999.995, "R$ 1.000,00"},
        {1.005, "R$ 1,00"},
        {-0.004, "R$ -0,00"},
        {0.125, "R$ 0,12"},
        {100.0, "R$ 100,00"},
        {1000.0, "R$ 1.000,00"},
        {999999.999, "R$ 1.000.000,00"},
    };
    for (const auto& c : casos) EXPECT_EQ(dinheiro(c.valor), c.esperado) << c.valor;
}

namespace {

// Devolve o locale do C ao sair do escopo, mesmo quando uma verificação encerra o teste.
class LocaleRestaurado {
public:
    // A null second argument only asks for the current locale. The name must be copied into a
    // string at once, because a later setlocale call may overwrite the buffer the returned pointer
    // refers to.
    LocaleRestaurado() : antigo_(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleRestaurado() { std::setlocale(LC_ALL, antigo_.c_str()); }
    // A copy would restore the locale a second time, at the end of some other scope.
    LocaleRestaurado(const LocaleRestaurado&) = delete;
    LocaleRestaurado& operator=(const LocaleRestaurado&) = delete;

private:
    std::string antigo_;
};

}  // namespace

TEST(Dinheiro, NaoDependeDoLocaleDoProcesso) {
    // O Qt instala o locale do sistema; no Brasil a vírgula é o separador decimal do C, e strtod ou
    // printf passariam a ler e escrever "1234,5".
    LocaleRestaurado restaura;
#ifdef QUILLORA_PASTA_LOCALES
    // O build gera o pt_BR nesta pasta: o teste não depende dos locales instalados na máquina.
    const teste::VariavelTemporaria locpath("LOCPATH", std::string(QUILLORA_PASTA_LOCALES));
    // LOCPATH has to be in place before setlocale runs, since the C library consults it while
    // loading the locale.
    const char* nome = "pt_BR.UTF-8";
#else
    const char* nome = "pt-BR";
#endif
    // Fatal on purpose: under the plain "C" locale the checks below would pass without showing
    // anything.
    ASSERT_NE(std::setlocale(LC_ALL, nome), nullptr)
        << "não foi possível ativar o locale " << nome << "; sem ele este teste não prova nada";
    // The name being accepted is not enough; the decimal sign must really have become a comma for
    // the rest to count.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(dinheiro(1234.5), "R$ 1.234,50");
    // The text form takes a dot as decimal sign even though the active locale now expects a comma.
    EXPECT_EQ(dinheiro("1234.5"), "R$ 1.234,50");
    EXPECT_EQ(dinheiro("-0.125"), "R$ -0,12");
    EXPECT_DOUBLE_EQ(parse_valor(std::string_view("12,5")), 12.5);
    EXPECT_DOUBLE_EQ(parse_valor(std::string_view("12.5")), 12.5);
    EXPECT_DOUBLE_EQ(parse_valor(std::string_view("R$ 1.234,56")), 1234.56);
}

TEST(Dinheiro, InteirosEValoresEnormes) {
    EXPECT_EQ(dinheiro(0), "R$ 0,00");
    EXPECT_EQ(dinheiro(-15), "R$ -15,00");
    EXPECT_EQ(dinheiro(nullptr), "R$ 0,00");
    // 1e300 is not exactly a power of ten in binary, so its middle digits are noise. Only the
    // start, the cents and the length are checked; 301 digits make one leading digit and 100
    // groups of three, hence 100 dots.
    const std::string enorme = dinheiro(1e300);
    EXPECT_EQ(enorme.substr(0, 7), "R$ 1.00");
    EXPECT_EQ(enorme.substr(enorme.size() - 3), ",00");
    EXPECT_EQ(enorme.size(), 3 + 301 + 100 + 3);  // "R$ ", 301 dígitos, 100 pontos, ",00"
}

// Text here must use a dot for decimals. "12,5" shows as zero, although parse_valor reads the same
// text as 12.5, so typed input should go through parse_valor first.
TEST(Dinheiro, AceitaTextoNumericoOuNada) {
    EXPECT_EQ(dinheiro(std::nullopt), "R$ 0,00");
    EXPECT_EQ(dinheiro(""), "R$ 0,00");
    EXPECT_EQ(dinheiro("1234.5"), "R$ 1.234,50");
    EXPECT_EQ(dinheiro("12,5"), "R$ 0,00");
    EXPECT_EQ(dinheiro("abc"), "R$ 0,00");
    EXPECT_EQ(dinheiro(" -7 "), "R$ -7,00");
}

// A comma decides how dots are read. With one present, dots are dropped and the comma becomes the
// decimal sign, so "1,234.56" turns into 1.23456. Without one the dot is the decimal sign, so
// "1.234" stays 1.234. Blank text, or a lone "R$", counts as zero rather than as an error.
TEST(ParseValor, FormasBrasileiraEPonto) {
    const struct {
        const char* texto;
        double esperado;
    } casos[] = {
        {"R$ 1.234,56", 1234.56},
        {" R$1 . 234 , 56 ", 1234.56},
        {"1,5", 1.5},
        {"1.5", 1.5},
        {"-R$ 10", -10.0},
        {"1,234.56", 1.23456},
        {"1.234", 1.234},
        {"", 0.0},
        {"   ", 0.0},
        {"R$", 0.0},
        {"1e3", 1000.0},
        {"+2", 2.0},
    };
    for (const auto& c : casos) EXPECT_DOUBLE_EQ(parse_valor(std::string_view(c.texto)), c.esperado) << c.texto;
    EXPECT_DOUBLE_EQ(parse_valor(std::nullopt), 0.0);
}

// "nan", "inf" and "0x10" are forms strtod would accept, so they need an explicit refusal. "1e"
// lacks its exponent digits, and "." has no digit at all.
TEST(ParseValor, TextoQueNaoENumeroEErro) {
    for (const char* ruim : {"abc", "1,2,3", "1..2", "--1", "nan", "inf", "0x10", "1e", "."})
        EXPECT_THROW(parse_valor(std::string_view(ruim)), ErroValor) << ruim;
}

TEST(ParseValor, LimiteDeValorNasDuasPontas) {
    // O maior valor aceito passa exato; um centavo acima, ou qualquer valor enorme, é recusado
    // com a mensagem que a tela mostra sem mudar.
    EXPECT_DOUBLE_EQ(parse_valor(std::string_view("R$ 999.999.999.999,99")), VALOR_MAXIMO);
    EXPECT_DOUBLE_EQ(parse_valor(std::string_view("-999999999999,99")), -VALOR_MAXIMO);
    for (const char* grande : {"1e308", "999.999.999.999,995", "1.000.000.000.000,00", "-1e13", "1e300"}) {
        try {
            parse_valor(std::string_view(grande));
            ADD_FAILURE() << grande << " foi aceito";
        } catch (const ErroValidacao& e) {
            EXPECT_STREQ(e.what(), "Valor acima do limite permitido (R$ 999.999.999.999,99).") << grande;
        }
    }
}

// Every ordered comparison with NaN is false, so a test that only asks "is it above the maximum?"
// would let NaN through. Both functions have to refuse it.
TEST(LimiteDeValor, NaoFinitosForaDoLimite) {
    EXPECT_TRUE(valor_dentro_do_limite(0.0));
    EXPECT_TRUE(valor_dentro_do_limite(-VALOR_MAXIMO));
    EXPECT_FALSE(valor_dentro_do_limite(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(valor_dentro_do_limite(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_THROW(exigir_valor_no_limite(std::numeric_limits<double>::quiet_NaN()), ErroValidacao);
    EXPECT_THROW(exigir_valor_no_limite(-std::numeric_limits<double>::infinity()), ErroValidacao);
    EXPECT_NO_THROW(exigir_valor_no_limite(VALOR_MAXIMO));
}

// 2e-324 is less than half the smallest double, about 4.9e-324, so it becomes zero. "0,001e312"
// equals 1e309, beyond the largest double, about 1.8e308. The huge exponents check that the
// exponent itself may overflow an integer without changing either outcome.
TEST(ParseValor, PequenoDemaisEZeroGrandeDemaisEErro) {
    // Abaixo do menor double o número arredonda para zero; acima do maior não há o que guardar.
    for (const char* quase_zero :
         {"1e-400", "-1e-400", "0,5e-400", "2e-324", "0.000000001e-320", "123e-99999999999999999999"}) {
        // Starts away from zero so that the check below proves the call really produced the zero.
        double v = 1.0;
        EXPECT_NO_THROW(v = parse_valor(std::string_view(quase_zero))) << quase_zero;
        EXPECT_EQ(v, 0.0) << quase_zero;
    }
    // Subnormal but still representable: it must keep its value and not be flushed to zero with
    // the cases above.
    EXPECT_DOUBLE_EQ(parse_valor(std::string_view("1e-310")), 1e-310);
    for (const char* enorme : {"1e400", "-1e400", "0,001e312", "1e99999999999999999999"})
        EXPECT_THROW(parse_valor(std::string_view(enorme)), ErroValor) << enorme;
}

TEST(NormalizarTextoBusca, MinusculasSemAcentoEUmBrancoSo) {
    EXPECT_EQ(normalizar_texto_busca("  ÁGUA\t\t  Conta   ÇÃO  "), "agua conta cao");
    // The no-break space between the words counts as a blank and comes out as an ordinary space.
    EXPECT_EQ(normalizar_texto_busca("JOSÉ  Ñandú\u00a0Über"), "jose nandu uber");
    EXPECT_EQ(normalizar_texto_busca("Dinheiro Físico"), "dinheiro fisico");
    EXPECT_EQ(normalizar_texto_busca(""), "");
    EXPECT_EQ(normalizar_texto_busca("Jose\u0301 CAFE\u0301"), "jose cafe");  // acento combinante
    // Bytes que não são UTF-8 não derrubam a comparação.
    EXPECT_FALSE(normalizar_texto_busca("a\xff"
                                        "b")
                     .empty());
}

// The account type matters only when it means cash, compared without regard to case or accents. It
// then supplies the bank part in its standard spelling, even over a bank typed as "Dinheiro
// Fisico". Any other type adds nothing, and an empty part takes its " - " away with it.
TEST(NomesDeConta, TitulosEDinheiroFisico) {
    EXPECT_EQ(texto_titulo_conta("", "", "DINHEIRO FISICO"), "Dinheiro físico");
    EXPECT_EQ(texto_titulo_conta("Ana", "", "dinheiro físico"), "Ana - Dinheiro físico");
    EXPECT_EQ(texto_titulo_conta("Ana", "Dinheiro Fisico", "Dinheiro físico"), "Ana - Dinheiro físico");
    EXPECT_EQ(texto_titulo_conta("Ana", "Itaú", "Banco"), "Ana - Itaú");
    EXPECT_EQ(texto_titulo_conta("Ana", "", "Banco"), "Ana");
    EXPECT_EQ(texto_titulo_conta(" Ana ", " Nubank ", std::nullopt), "Ana - Nubank");
    EXPECT_EQ(montar_nome_conta("", "Inter"), "Inter");
    EXPECT_EQ(montar_nome_conta("", ""), "");
    EXPECT_EQ(banco_padrao_por_tipo("dinheiro FÍSICO"), "Dinheiro físico");
    EXPECT_EQ(banco_padrao_por_tipo("Banco"), "");
}

TEST(NomesDeConta, TextoComSaldo) {
    // Holder and bank win over the third text; "x" appears nowhere in the result.
    EXPECT_EQ(texto_conta_com_saldo({"Alice", "Nubank", "x", 250.0}), "Alice - Nubank • R$ 250,00");
    // The third text is the fallback once holder and bank are both blank.
    EXPECT_EQ(texto_conta_com_saldo({"", "", "Reserva", 1.5}), "Reserva • R$ 1,50");
    // The balance alone decides whether the bullet is written: 0.0 is a balance and shows, while a
    // missing one leaves just the name.
    EXPECT_EQ(texto_conta_com_saldo({std::nullopt, std::nullopt, std::nullopt, 0.0}), " • R$ 0,00");
    EXPECT_EQ(texto_conta_com_saldo({"Alice", "Nubank", "Alice - Nubank", std::nullopt}), "Alice - Nubank");
    EXPECT_EQ(texto_conta_com_saldo({}), "");
}

// Characters outside the accepted set become underscores, runs collapse into one, and underscores
// at the ends are trimmed. "ÁÉÍ" therefore has nothing left and falls back to "usuario", as empty
// text does. Accented letters are replaced, not stripped of their accent: "João" gives "jo_o".
TEST(LimparNomeArquivo, SoLetrasDigitosESeparadores) {
    const struct {
        const char* texto;
        const char* esperado;
    } casos[] = {
        {"João", "jo_o"},
        {"  Maria-Clara ", "maria-clara"},
        {"!!!", "usuario"},
        {"a   b", "a_b"},
        {"Casa Silva", "casa_silva"},
        {"__x__y__", "x_y"},
        {"", "usuario"},
        {"ÁÉÍ", "usuario"},
    };
    for (const auto& c : casos) EXPECT_EQ(limpar_nome_arquivo(c.texto), c.esperado) << c.texto;
}
