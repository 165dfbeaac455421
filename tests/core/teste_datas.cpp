/*
 * Checks conversion between ISO and day/month/year text, masks for typed digits, month arithmetic,
 * and the due and closing dates of card bills. Unusable input ends differently depending on the
 * function: the text comes back unchanged, an exception is thrown, or the result is nullopt. Tests
 * on RelogioFixo freeze the shared clock, while the bill tests outside it pass their reference
 * date, so results do not depend on the day of the run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"

using namespace quillora;
using namespace std::chrono;

namespace {

// Fixes the shared clock before the test body and releases it in TearDown, which gtest runs even
// after a failed assertion, so the frozen time does not leak into later tests.
class RelogioFixo : public ::testing::Test {
protected:
    void SetUp() override { fixar_relogio("2026-03-10T09:30:00"); }
    void TearDown() override { liberar_relogio(); }
};

// The chrono constructors for month and day take unsigned, hence the casts; the result is not
// checked for being a real date.
year_month_day ymd(int a, int m, int d) {
    return year_month_day{year{a}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
}

}  // namespace

TEST(Datas, ConversoesEntreAsFormas) {
    EXPECT_EQ(iso_para_br("2026-03-05T10:11:12"), "05/03/2026");
    EXPECT_EQ(iso_para_br("2026-3-5"), "05/03/2026");
    // Text that is not a real date, such as 30 February or year 0000, comes back untouched instead
    // of throwing.
    EXPECT_EQ(iso_para_br("lixo"), "lixo");
    EXPECT_EQ(iso_para_br("2026-02-30"), "2026-02-30");
    EXPECT_EQ(iso_para_br(""), "");
    EXPECT_EQ(iso_para_br("0000-01-01"), "0000-01-01");
    EXPECT_EQ(data_br_para_iso("5/3/2026"), "2026-03-05");
    EXPECT_EQ(data_br_para_iso("05032026"), "2026-03-05");
    EXPECT_EQ(data_br_para_iso(" 05-03-2026 "), "2026-03-05");
    EXPECT_EQ(data_br_para_iso("05.03.2026"), "2026-03-05");
    EXPECT_EQ(data_br_para_iso(""), "");
    // In this direction bad text throws, unlike iso_para_br; only the empty string passes through
    // as empty. ISO order and two-digit years are refused too.
    for (const char* ruim : {"31/02/2026", "2026-03-05", "5/3/26", "abc", "1/1/2026x", "00/01/2026", "01/01/0000"})
        EXPECT_THROW(data_br_para_iso(ruim), ErroValor) << ruim;
}

TEST(Datas, Mascaras) {
    EXPECT_EQ(formatar_data_texto("0"), "0");
    EXPECT_EQ(formatar_data_texto("05"), "05");
    // A slash appears only once a digit follows it: "05" stays as it is, and "053" becomes "05/3".
    // Digits past the eighth are dropped.
    EXPECT_EQ(formatar_data_texto("053"), "05/3");
    EXPECT_EQ(formatar_data_texto("0503"), "05/03");
    EXPECT_EQ(formatar_data_texto("05032"), "05/03/2");
    EXPECT_EQ(formatar_data_texto("05/03/2026999"), "05/03/2026");
    EXPECT_EQ(formatar_dia_texto("a1b2c3"), "12");
    EXPECT_EQ(formatar_dia_texto("x"), "");
}

TEST(Datas, DiaDaFatura) {
    EXPECT_EQ(validar_dia_fatura("05", "Fechamento"), "5");
    EXPECT_EQ(validar_dia_fatura("", "Fechamento"), "");
    // Only the first two digits count, so "315" is accepted as 31, while "32" is out of range.
    EXPECT_EQ(validar_dia_fatura("315", "Fechamento"), "31");
    try {
        validar_dia_fatura("32", "Vencimento da fatura");
        FAIL();
    } catch (const ErroValidacao& e) {
        EXPECT_STREQ(e.what(), "Vencimento da fatura precisa ser um dia entre 1 e 31.");
    }
    EXPECT_THROW(validar_dia_fatura("0", "X"), ErroValidacao);
}

TEST(Datas, AritmeticaDeMeses) {
    EXPECT_EQ(somar_um_mes("2026-01-31"), "2026-02-28");
    EXPECT_EQ(somar_um_mes("2024-01-31"), "2024-02-29");
    EXPECT_EQ(somar_um_mes("2026-12-15"), "2027-01-15");
    // somar_um_mes keeps the day number and shortens it only when the next month lacks it, so 28
    // February gives 28 March.
    EXPECT_EQ(somar_um_mes("2026-02-28"), "2026-03-28");
    EXPECT_EQ(subtrair_um_mes("2026-03-31"), "2026-02-28");
    EXPECT_EQ(subtrair_um_mes("2026-01-15"), "2025-12-15");
    EXPECT_THROW(somar_um_mes("2026-13-01"), ErroValor);
    // 1900 is divisible by 100 but not by 400, so it is not a leap year; 2000 is.
    EXPECT_EQ(_ultimo_dia_mes(1900, 2), 28);
    EXPECT_EQ(_ultimo_dia_mes(2000, 2), 29);
    EXPECT_EQ(_ultimo_dia_mes(2026, 4), 30);
    EXPECT_EQ(proximo_vencimento_recorrente("2026-01-31"), "2026-02-28");
    // A due date on the last day of its month stays on the last day, so 28 February goes to 31
    // March. 30 January is not a month end and is merely shortened to 28 February.
    EXPECT_EQ(proximo_vencimento_recorrente("2026-02-28"), "2026-03-31");
    EXPECT_EQ(proximo_vencimento_recorrente("2026-01-30"), "2026-02-28");
    EXPECT_EQ(proximo_vencimento_recorrente("2026-01-15"), "2026-02-15");
    EXPECT_EQ(proximo_vencimento_recorrente("2026-04-30"), "2026-05-31");
}

TEST(Datas, AritmeticaDeMesesNaoSaiDosAnos0001a9999) {
    // O último e o primeiro mês do calendário ainda andam para dentro dele.
    EXPECT_EQ(somar_um_mes("9999-11-30"), "9999-12-30");
    EXPECT_EQ(subtrair_um_mes("0001-02-28"), "0001-01-28");
    EXPECT_EQ(proximo_vencimento_recorrente("9999-11-30"), "9999-12-31");
    // Um passo para fora seria gravado como 10000-01-15 ou 0000-12-15, que nada mais lê.
    const std::function<std::string()> fora[] = {
        [] { return somar_um_mes("9999-12-15"); },
        [] { return subtrair_um_mes("0001-01-15"); },
        [] { return proximo_vencimento_recorrente("9999-12-31"); },
        [] { return proximo_vencimento_recorrente("9999-12-15"); },
    };
    // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the test at
    // the first one.
    for (const auto& f : fora) {
        try {
            const std::string r = f();
            ADD_FAILURE() << "deu " << r;
        } catch (const ErroValor& e) {
            EXPECT_STREQ(e.what(), FORA_DO_CALENDARIO);
        }
    }
    // O próximo vencimento pelo dia também: em dezembro de 9999 não há mês seguinte.
    EXPECT_EQ(data_fatura_por_dia("20", ymd(9999, 12, 10)), "9999-12-20");
    // Day 5 has already passed on 10 December, so the next one would fall in January 10000. The
    // message is the same as in the month steps, but the exception caught here is ErroValidacao.
    try {
        data_fatura_por_dia("5", ymd(9999, 12, 10));
        ADD_FAILURE() << "sem erro";
    } catch (const ErroValidacao& e) {
        EXPECT_STREQ(e.what(), FORA_DO_CALENDARIO);
    }
}

TEST_F(RelogioFixo, HojeVemDoRelogioUnico) {
    EXPECT_EQ(hoje_iso(), "2026-03-10");
    EXPECT_EQ(agora_iso(), "2026-03-10T09:30:00");
    EXPECT_EQ(dias_ate("2026-03-10"), 0);
    EXPECT_EQ(dias_ate("2026-03-15"), 5);
    // The count is signed: 28 February is ten days before the fixed 10 March. Unreadable text
    // gives nullopt, because 0 already means today.
    EXPECT_EQ(dias_ate("2026-02-28"), -10);
    EXPECT_EQ(dias_ate("nada"), std::nullopt);
    EXPECT_EQ(data_fatura_por_dia("10"), "2026-04-10");
    EXPECT_EQ(data_fatura_por_dia(""), "2026-03-10");
}

TEST(Datas, FaturaPorDia) {
    // The due day must come strictly after the reference date, so day 10 asked on the 10th moves
    // to April.
    EXPECT_EQ(data_fatura_por_dia("10", ymd(2026, 3, 10)), "2026-04-10");
    EXPECT_EQ(data_fatura_por_dia("31", ymd(2026, 2, 10)), "2026-02-28");
    EXPECT_EQ(data_fatura_por_dia("31", ymd(2026, 12, 15)), "2026-12-31");
    EXPECT_EQ(data_fatura_por_dia("5", ymd(2026, 12, 15)), "2027-01-05");
    for (const char* ruim : {"0", "32"}) {
        try {
            data_fatura_por_dia(ruim, ymd(2026, 1, 1));
            FAIL() << ruim;
        } catch (const ErroValidacao& e) {
            EXPECT_STREQ(e.what(), "Vencimento da fatura precisa ser um dia entre 1 e 31.");
        }
    }
}

TEST(Datas, CalendarioDaFatura) {
    // A purchase on the closing day still enters that bill; one day later it goes to the next. A
    // due day not greater than the closing day falls in the month after closing. For 26 January
    // with closing 25 and due 5, the bill closes on 25 February and is due on 5 March.
    const struct {
        const char* compra;
        const char* fech;
        const char* venc;
        const char* esperado;
    } casos[] = {
        {"2026-09-05", "8", "15", "2026-09-15"},  {"2026-09-08", "8", "15", "2026-09-15"},
        {"2026-09-09", "8", "15", "2026-10-15"},  {"2026-08-20", "31", "8", "2026-09-08"},
        {"2026-09-30", "31", "8", "2026-10-08"},  {"2026-01-26", "25", "5", "2026-03-05"},
        {"2026-04-10", "10", "10", "2026-05-10"}, {"2026-12-20", "10", "20", "2027-01-20"},
        {"2026-01-31", "30", "31", "2026-02-28"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(calcular_vencimento_fatura_para_compra(c.compra, c.fech, c.venc), c.esperado) << c.compra;
    EXPECT_EQ(calcular_vencimento_fatura_para_compra("", "8", "15"), std::nullopt);
    EXPECT_EQ(calcular_vencimento_fatura_para_compra("2026-09-05", "", "15"), std::nullopt);
    EXPECT_EQ(calcular_vencimento_fatura_para_compra("2026-09-05", std::nullopt, "15"), std::nullopt);
    EXPECT_EQ(calcular_vencimento_fatura_para_compra("ruim", "8", "15"), std::nullopt);

    // Dias de três ou mais dígitos caem no fim do mês, mas a comparação entre fechamento e
    // vencimento usa o número digitado: 456 vem depois de 100, então a fatura vence no mês em
    // que fecha (e não no seguinte, como se os dois fossem 99).
    const struct {
        // "0100" must compare as 100, not by its length as text. The twenty-digit pair exceeds a
        // signed 64-bit integer and differs only in the last digit, so the comparison has to be
        // exact.
        const char* fech;
        const char* venc;
        const char* esperado;
    } grandes[] = {
        {"100", "456", "2026-03-31"},
        {"456", "100", "2026-04-30"},
        {"100", "100", "2026-04-30"},
        {"100", "99", "2026-04-30"},
        {"99", "100", "2026-03-31"},
        {"0100", "456", "2026-03-31"},
        {"31", "100", "2026-03-31"},
        {"100", "5", "2026-04-05"},
        {"12345678901234567890", "12345678901234567891", "2026-03-31"},
    };
    for (const auto& c : grandes)
        EXPECT_EQ(calcular_vencimento_fatura_para_compra("2026-03-15", c.fech, c.venc), c.esperado)
            << c.fech << " / " << c.venc;

    // Faturas que fechariam ou venceriam fora dos anos 0001 a 9999 não têm data.
    EXPECT_EQ(calcular_vencimento_fatura_para_compra("9999-12-05", "10", "20"), "9999-12-20");
    // This bill closes on 10 December, but due day 5 pushes it into January 10000. In the next
    // case the purchase comes after closing, so the closing itself would leave the calendar.
    EXPECT_EQ(calcular_vencimento_fatura_para_compra("9999-12-05", "10", "5"), std::nullopt);
    EXPECT_EQ(calcular_vencimento_fatura_para_compra("9999-12-20", "10", "25"), std::nullopt);
    EXPECT_EQ(data_fechamento_da_fatura("0001-01-20", "10"), "0001-01-10");
    // Day 10 has not arrived by 5 January, so the closing would belong to December of year 0000.
    EXPECT_EQ(data_fechamento_da_fatura("0001-01-05", "10"), std::nullopt);

    EXPECT_EQ(data_fechamento_da_fatura("2026-09-15", "8"), "2026-09-08");
    EXPECT_EQ(data_fechamento_da_fatura("2026-03-08", "31"), "2026-02-28");
    // Closing is searched backwards and must precede the due date. Day 30 shortened to February
    // would land on the due date itself, so the answer is 30 January; equal days likewise go back
    // a month.
    EXPECT_EQ(data_fechamento_da_fatura("2026-02-28", "30"), "2026-01-30");
    EXPECT_EQ(data_fechamento_da_fatura("2026-05-10", "10"), "2026-04-10");
    EXPECT_EQ(data_fechamento_da_fatura("2026-09-15", "1234567890"), "2026-08-31");
    EXPECT_EQ(data_fechamento_da_fatura("", "8"), std::nullopt);
    EXPECT_EQ(data_fechamento_da_fatura("2026-09-15", std::nullopt), std::nullopt);
    EXPECT_EQ(data_fechamento_da_fatura("ruim", "8"), std::nullopt);
}
