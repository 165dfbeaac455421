// Totais, foto diária, dívidas numa data, dívidas agrupadas e série histórica.
#include <chrono>

#include "core/datas.h"
#include "core/erros.h"
#include "store/loja_teste.h"

using namespace quillora;
using quillora::teste::LojaTeste;
using namespace std::chrono;

namespace {

// Checks the figures the store works out from its tables: totals, the daily history row, debts as
// of a date, debts by group and the history series. The tests write rows through `banco` or
// straight through `sql`, then compare the results with sums done by hand. Expected dates and
// interest depend on the fixed clock, 10 March 2026 unless a test moves it, so a clock change has
// to come before the writes or reads it should affect.
class Totais_ : public LojaTeste {
protected:
    // The parse result is dereferenced unchecked, so callers must pass a valid ISO date.
    static year_month_day dia(const char* iso) { return *ler_data_iso(iso); }
};

}  // namespace

TEST_F(Totais_, TotaisDeUmaFamiliaEFotoDoDia) {
    const auto t0 = banco->totais();
    EXPECT_EQ(t0.saldo + t0.dividas + t0.investimentos + t0.limite_total + t0.limite_disponivel + t0.liquido, 0.0);
    // Even with nothing registered, the day already has its history row at this point; the later
    // count relies on that.
    EXPECT_EQ(contar("historico"), 1);

    banco->adicionar_saldo("Ana", "Nubank", "Banco", 1000);
    banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 300, .venc = "2026-03-20"});
    banco->adicionar_cartao({.limite = 2000, .banco_vinculado = "Ana - Nubank"});
    // Both cards hang on the same account and share one limit, so the total stays 2000 instead of
    // becoming 4000.
    banco->adicionar_cartao({.limite = 2000, .banco_vinculado = "Ana - Nubank", .tipo = "Virtual"});
    banco->adicionar_despesa({.nome = "Mercado",
                              .categoria = "Cartão",
                              .total = 500,
                              .venc = "2026-04-10",
                              .cartao = "Ana - Nubank - Virtual"});
    // Um lote aplicado entra pelo valor aplicado enquanto não há valor líquido.
    sql("INSERT INTO investimentos(tipo, nome, valor_aplicado, criado_em) VALUES ('CDB', 'CDB X', 250, 'x')");
    const auto t = banco->totais();
    EXPECT_DOUBLE_EQ(t.saldo, 1000);
    // Debts are 300 for Luz plus 500 on the card. Only the card part eats into the limit, which
    // leaves 2000 - 500 = 1500.
    EXPECT_DOUBLE_EQ(t.dividas, 800);
    EXPECT_DOUBLE_EQ(t.limite_total, 2000);
    EXPECT_DOUBLE_EQ(t.limite_disponivel, 1500);
    // Net is balance minus debts, 1000 - 800 = 200; the 250 invested is reported apart and does
    // not enter it.
    EXPECT_DOUBLE_EQ(t.liquido, 200);
    EXPECT_DOUBLE_EQ(t.investimentos, 250);

    // A second photo on the same day must update the existing row, so the count stays at 1 while
    // the values become the new ones.
    banco->snapshot();
    EXPECT_EQ(contar("historico"), 1);
    EXPECT_DOUBLE_EQ(numero("SELECT divida_total FROM historico WHERE data = '2026-03-10'"), 800);
    EXPECT_DOUBLE_EQ(numero("SELECT limite_disponivel FROM historico"), 1500);
    EXPECT_DOUBLE_EQ(numero("SELECT investimento_total FROM historico"), 250);
    EXPECT_DOUBLE_EQ(numero("SELECT situacao_liquida FROM historico"), 200);
}

TEST_F(Totais_, DividasNumaData) {
    // The expense has to be created on 5 March, because its creation day decides from when it
    // counts as debt. The clock then returns to the usual day for the reads.
    fixar_relogio("2026-03-05T08:00:00");
    const auto id =
        banco->adicionar_despesa({.nome = "Boleto", .categoria = "Boleto", .total = 300, .venc = "2026-03-11"});
    fixar_relogio(AGORA);
    EXPECT_DOUBLE_EQ(banco->dividas_na_data(dia("2026-03-10")), 300);
    EXPECT_DOUBLE_EQ(banco->dividas_na_data(dia("2026-03-05")), 300);
    // One day before creation the expense does not exist yet, hence zero.
    EXPECT_DOUBLE_EQ(banco->dividas_na_data(dia("2026-03-04")), 0);
    // Com juros, a dívida de uma data depois do vencimento inclui o atraso até ela.
    banco->adicionar_despesa(
        {.nome = "Multa", .categoria = "Diversos", .total = 100, .venc = "2026-03-08", .juros = 1});
    // The 300 is not due until the 11th and has no interest. The fine was due on the 8th, so two
    // days late turn 100 into 102.
    EXPECT_DOUBLE_EQ(banco->dividas_na_data(dia("2026-03-10")), 300 + 102);
    // The flag restricts the sum to card debts, and neither expense is on a card.
    EXPECT_DOUBLE_EQ(banco->dividas_na_data(dia("2026-03-10"), true), 0);
    banco->quitar_despesa(id, 300, "Saldo em conta");
    // Paga hoje, a despesa some de todas as datas; a multa conta desde o vencimento, com juros até a data.
    EXPECT_DOUBLE_EQ(banco->dividas_na_data(dia("2026-03-05")), 0);
    EXPECT_DOUBLE_EQ(banco->dividas_na_data(dia("2026-03-08")), 100);
    EXPECT_DOUBLE_EQ(banco->dividas_na_data(dia("2026-03-10")), 102);
    // Interest is simple: twelve days after the 8th add 12 to the original 100, with no interest
    // on interest.
    EXPECT_DOUBLE_EQ(banco->dividas_na_data(dia("2026-03-20")), 112);
    // Id 2 is the fine, the second expense inserted; ten days late give 110.
    EXPECT_DOUBLE_EQ(Banco::_calcular_despesa_na_data(*banco->obter_despesa(2), dia("2026-03-18")), 110);
    // A timestamp is reduced to its day, blank text gives no date, and text that is not ISO gives
    // the fallback passed in.
    EXPECT_EQ(Banco::_data_row(std::string("2026-03-18T10:00:00")), dia("2026-03-18"));
    EXPECT_FALSE(Banco::_data_row(std::string(" ")));
    EXPECT_EQ(Banco::_data_row(std::string("18/03/2026"), dia("2020-01-01")), dia("2020-01-01"));
}

TEST_F(Totais_, DividasAgrupadasPorContaDoCartaoECategoria) {
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 0);
    banco->adicionar_cartao({.limite = 5000, .banco_vinculado = "Ana - Nubank"});
    banco->adicionar_cartao({.limite = 5000, .banco_vinculado = "Ana - Nubank", .tipo = "Virtual"});
    // The first card was created without a type, yet it is addressed here with the "Físico"
    // suffix.
    banco->adicionar_despesa(
        {.nome = "A", .categoria = "Cartão", .total = 100, .venc = "2026-04-10", .cartao = "Ana - Nubank - Físico"});
    banco->adicionar_despesa(
        {.nome = "B", .categoria = "Cartão", .total = 50, .venc = "2026-04-10", .cartao = "Ana - Nubank - Virtual"});
    banco->adicionar_despesa({.nome = "Conta de água", .categoria = "Água", .total = 80});
    // The spaces around the category must be trimmed, or this 90 would form a second group instead
    // of joining the 80 to make 170.
    banco->adicionar_despesa({.nome = "Outra água", .categoria = " Água ", .total = 90});
    // Fully paid, so nothing is left to owe and the Luz group must not show up at all.
    banco->adicionar_despesa({.nome = "Paga", .categoria = "Luz", .total = 500, .pago = 500});
    sql("INSERT INTO despesas(nome, categoria, valor_total, status, prioridade, criado_em, atualizado_em) "
        "VALUES ('Sem', '', 10, 'Pendente', 'Média', '2026-03-01', 'x')");
    // Groups come largest first. Both cards fall under their account, 100 + 50 = 150, and an empty
    // category gets a label of its own.
    EXPECT_EQ(banco->dividas_agrupadas(), (std::vector<std::pair<std::string, double>>{
                                              {"Água", 170}, {"Cartão - Ana - Nubank", 150}, {"Sem categoria", 10}}));
    // Com período, uma despesa criada no futuro fica de fora.
    sql("UPDATE despesas SET criado_em = '2026-04-01T00:00:00' WHERE nome = 'Outra água'");
    // Without the future 90, Água drops to 80, so the card group with 150 moves to the front.
    EXPECT_DOUBLE_EQ(banco->dividas_agrupadas(30)[0].second, 150);
}

TEST_F(Totais_, SerieHistoricaSoComDiasGuardados) {
    sql("INSERT INTO historico(data, saldo_total, divida_total, situacao_liquida, limite_disponivel, "
        "investimento_total) VALUES ('2026-02-28', 500, 999, 0, 40, 7)");
    // A row whose date cannot be read must be skipped without spoiling the series.
    sql("INSERT INTO historico(data, saldo_total, divida_total, situacao_liquida, limite_disponivel) "
        "VALUES ('lixo', 1, 1, 1, 1)");
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 1000);
    // Created on 20 February and still open, this bill was already owed on the 28th, which is why
    // that point shows 300 in place of the stored 999.
    sql("INSERT INTO despesas(nome, categoria, valor_total, vencimento, status, prioridade, criado_em, "
        "atualizado_em) VALUES ('Boleto', 'Boleto', 300, '2026-03-30', 'Pendente', 'Média', '2026-02-20T08:00:00', "
        "'x')");

    const auto pontos = banco->serie_historica(30);
    ASSERT_EQ(pontos.size(), 2u);
    EXPECT_EQ(pontos[0].data, "2026-02-28");
    EXPECT_DOUBLE_EQ(pontos[0].saldo_total, 500);
    EXPECT_DOUBLE_EQ(pontos[0].divida_total, 300);  // recalculada, não a guardada
    EXPECT_DOUBLE_EQ(pontos[0].limite_total, 40);
    EXPECT_DOUBLE_EQ(pontos[0].investimento_total, 7);
    // Net is also recomputed, 500 - 300, ignoring the stored 0.
    EXPECT_DOUBLE_EQ(pontos[0].situacao_liquida, 200);
    EXPECT_EQ(pontos[1].data, "2026-03-10");
    EXPECT_DOUBLE_EQ(pontos[1].saldo_total, 1000);
    // A five-day window leaves out 28 February, so only today remains.
    EXPECT_EQ(banco->serie_historica(5).size(), 1u);

    // Acima de 370 dias a amostra é semanal a partir do início, mais hoje (28/02 não cai na amostra).
    const auto inicio = sys_days(dia("2026-03-10")) - days(399);
    const auto semana2 = year_month_day(inicio + days(14));
    const auto fora = year_month_day(inicio + days(15));
    sql("INSERT INTO historico(data, saldo_total, divida_total, situacao_liquida) VALUES ('" + formatar_iso(semana2) +
        "', 1, 0, 1), ('" + formatar_iso(fora) + "', 2, 0, 2)");
    const auto longa = banco->serie_historica(400);
    std::vector<std::string> datas;
    for (const auto& p : longa) datas.push_back(p.data);
    EXPECT_EQ(datas, (std::vector<std::string>{formatar_iso(semana2), "2026-03-10"}));
    // Uma linha antiga sem limite disponível cai no limite atual menos as dívidas de cartão do dia.
    EXPECT_DOUBLE_EQ(longa[0].limite_total, 0);
}

// A série pula a atualização quando nada mudou, mas não pode deixar passar uma escrita (desta ou
// de outra conexão) nem a virada do dia.
TEST_F(Totais_, SerieHistoricaAtualizaDepoisDeMudancaOuDeOutroDia) {
    const auto id = banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 100.0, .venc = "2026-03-11"});
    EXPECT_DOUBLE_EQ(banco->serie_historica(10).back().divida_total, 100.0);
    // Nothing changed since the previous call, so this exercises the path that skips the update.
    EXPECT_DOUBLE_EQ(banco->serie_historica(10).back().divida_total, 100.0);
    sql("UPDATE despesas SET valor_total = 250 WHERE id = " + std::to_string(id));  // outra conexão
    EXPECT_DOUBLE_EQ(banco->serie_historica(10).back().divida_total, 250.0);
    fixar_relogio("2026-03-12T08:00:00");
    // The result is ignored on purpose: the call itself must refresh the status, now that the bill
    // due on the 11th is a day late.
    banco->serie_historica(10);
    EXPECT_EQ(banco->obter_despesa(id)->status, "Atrasada");
}
