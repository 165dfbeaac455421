// Despesas: figuras, status, ordem de urgência, adicionar, parcelar, editar, recorrência, copiar,
// excluir e pagar.
#include <functional>
#include <map>
#include <set>

#include "comum/cobrancas_teste.h"
#include "core/erros.h"
#include "store/loja_teste.h"

using namespace quillora;
using quillora::teste::LojaTeste;

namespace {
// Empty on purpose: it gives the suite its name while banco, erro, contar and the clock helpers
// come from LojaTeste. GoogleTest builds a new fixture object per test, and the tests rely on
// starting with no expenses, for example when they expect a count of 0 or address a row as id 2.
class Despesas : public LojaTeste {};
}  // namespace

// Follows one overdue bill through interest, a partial payment that changes its daily rate, a day
// passing and the final payment. The steps build on each other, so changing one amount shifts the
// figures expected below it. The first expected value fixes the starting day: due on 2026-02-28
// and 10 days late means today is 2026-03-10.
TEST_F(Despesas, JurosDeAtrasoEPagamentoParcialDoExemplo) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 2000);
    const auto id = banco->adicionar_despesa(
        {.nome = "Empréstimo", .categoria = "Empréstimo", .total = 1000, .venc = "2026-02-28", .juros = 0.1});
    // calcular_despesa is static and works on the struct it receives plus the current day. Here
    // juros is a percentage per day: 1000 × 0.1% × 10 days = 10, so 1010 is owed.
    auto f = Banco::calcular_despesa(*banco->obter_despesa(id));
    // dias counts towards the due date and goes negative once it has passed, while dias_atraso
    // carries the same distance as a positive number.
    EXPECT_EQ(f.dias, -10);
    EXPECT_EQ(f.dias_atraso, 10);
    EXPECT_DOUBLE_EQ(f.juros, 10);
    EXPECT_DOUBLE_EQ(f.a_pagar, 1010);
    EXPECT_EQ(f.status, "Atrasada");

    // A partial payment first adds the accrued interest to the total, 1000 + 10 = 1010, and then
    // records the 500. The last argument replaces the daily rate: 15 becomes 15 / 30 = 0.5 in
    // juros_dia.
    banco->quitar_despesa(id, 500, "Saldo em conta", "Ana - Inter", std::nullopt, 15);
    auto d = *banco->obter_despesa(id);
    EXPECT_DOUBLE_EQ(d.valor_total, 1010);
    EXPECT_DOUBLE_EQ(d.valor_pago, 500);
    EXPECT_EQ(d.status, "Parcial");
    EXPECT_DOUBLE_EQ(d.juros_dia, 0.5);
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 1500);

    fixar_relogio("2026-03-11T10:00:00");
    // Works on the copy d read before the clock moved, so the change in the figures comes from the
    // new day alone. The open base is 1010 - 500 = 510, and the new rate applies to the full 11
    // days since the original due date: 510 × 0.5% × 11 = 28.05.
    f = Banco::calcular_despesa(d);
    EXPECT_DOUBLE_EQ(f.base_aberta, 510);
    EXPECT_EQ(f.dias_atraso, 11);
    EXPECT_NEAR(f.juros, 28.05, 1e-9);
    EXPECT_NEAR(f.a_pagar, 538.05, 1e-9);
    // A atualização de status marca de novo como atrasada.
    EXPECT_EQ(banco->listar_despesas()[0].status, "Atrasada");

    // Pagar mais do que o devido paga só o devido.
    banco->quitar_despesa(id, 5000, "Saldo em conta", "Ana - Inter");
    // d is a copy and does not follow the database, so it has to be read again after the payment.
    d = *banco->obter_despesa(id);
    EXPECT_EQ(d.status, "Quitada");
    EXPECT_EQ(d.data_pagamento, "2026-03-11");
    EXPECT_DOUBLE_EQ(d.juros_dia, 0);
    // The account loses the 538.05 owed and not the 5000 asked for, which is more than the 1500 it
    // held.
    EXPECT_NEAR(banco->saldo_disponivel("Ana - Inter"), 1500 - 538.05, 1e-9);
    // A settled expense has nothing left to pay, so even a valid amount such as 1 is refused. erro
    // gives back the message of the exception thrown by the call, or an empty string when the call
    // succeeds.
    EXPECT_EQ(erro([&] { banco->quitar_despesa(id, 1); }), "Valor inválido.");
    EXPECT_EQ(erro([&] { banco->quitar_despesa(77, 1); }), "Despesa não encontrada.");
}

// Checks the status rules on a Despesa built in memory, with no row behind it. The dates sit one
// day either side of 2026-03-10, so a boundary that slips by one day shows up here.
TEST_F(Despesas, FigurasDoDiaEStatusCalculado) {
    Despesa d;
    d.valor_total = 100;
    d.vencimento = "2026-03-09";
    EXPECT_EQ(Banco::calcular_despesa(d).status, "Atrasada");
    // No daily rate was set, so being late costs nothing: the status and the interest are
    // independent.
    EXPECT_DOUBLE_EQ(Banco::calcular_despesa(d).juros, 0);
    // The due day itself still counts as on time; an expense turns late on the day after.
    d.vencimento = "2026-03-10";
    EXPECT_EQ(Banco::calcular_despesa(d).dias, 0);
    EXPECT_EQ(Banco::calcular_despesa(d).status, "Pendente");
    // A date that cannot be read must not throw. It yields no day count, and the status can still
    // be worked out from the amounts, as the next check shows.
    d.vencimento = "lixo";
    EXPECT_FALSE(Banco::calcular_despesa(d).dias);
    d.valor_pago = 100;
    EXPECT_EQ(Banco::calcular_despesa(d).status, "Quitada");
    // Order of precedence: fully paid wins over late, and late wins over partially paid. The same
    // 10 out of 100 gives Atrasada when due yesterday and Parcial when due tomorrow, while 100 out
    // of 100 is Quitada even with a due date in 2020.
    EXPECT_EQ(Banco::status_calculado(100, 10, "2026-03-09"), "Atrasada");
    EXPECT_EQ(Banco::status_calculado(100, 10, "2026-03-11"), "Parcial");
    EXPECT_EQ(Banco::status_calculado(100, 0, ""), "Pendente");
    EXPECT_EQ(Banco::status_calculado(100, 100, "2020-01-01"), "Quitada");
}

// Refused input must leave no trace. The table runs first against an empty expenses table and a
// balance of 150, and both are checked afterwards, so a check that ran after a write would be
// caught.
TEST_F(Despesas, AdicionarValidaAntesDeGravar) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 150);
    // Pairs one input with the exact text the user should see. Fields left out of dados take their
    // defaults, so an entry spells out just what matters to its case.
    struct Caso {
        DadosDespesa dados;
        const char* mensagem;
    };
    // An entry has to break one rule and satisfy those checked before it, or another message would
    // come back. Paying 200 exceeds the balance of 150, whereas the later entries pay 20, which
    // would fit, so their refusal can come only from the missing or unknown source. The category
    // cartao, without accent or capital, must be recognised as Cartão.
    const Caso casos[] = {
        {{.nome = "Compra", .categoria = "cartao", .total = 10},
         "Categoria Cartão exige um cartão relacionado. Escolha um cartão ou crie um novo antes de salvar."},
        {{.nome = "  ", .categoria = "Luz", .total = 10}, "Digite o nome."},
        {{.nome = "Luz", .categoria = "Luz", .total = 0}, "Digite o valor total."},
        {{.nome = "Luz", .categoria = "Luz", .total = -5}, "O valor total deve ser positivo."},
        {{.nome = "Luz", .categoria = "Luz", .total = 10, .cartao = "Inexistente"}, "Cartão não encontrado."},
        {{.nome = "Luz", .categoria = "Luz", .total = 10, .venc = "10/03/2026"}, "Data de vencimento inválida."},
        {{.nome = "Luz",
          .categoria = "Luz",
          .total = 300,
          .pago = 200,
          .forma_pago = "Saldo em conta",
          .saldo_pago = "Ana - Inter"},
         "Saldo insuficiente para registrar o valor já pago."},
        {{.nome = "Luz", .categoria = "Luz", .total = 300, .pago = 20, .forma_pago = "Saldo em conta"},
         "Escolha de qual saldo saiu o valor já pago."},
        {{.nome = "Luz",
          .categoria = "Luz",
          .total = 300,
          .pago = 20,
          .forma_pago = "Saldo em conta",
          .saldo_pago = "Outra"},
         "Saldo não encontrado."},
        {{.nome = "Luz", .categoria = "Luz", .total = 300, .pago = 20, .forma_pago = "Cartão de débito"},
         "Escolha qual cartão de débito foi usado."},
        {{.nome = "Luz", .categoria = "Luz", .total = 300, .pago = 20, .forma_pago = "Cartão de crédito"},
         "Escolha qual cartão de crédito pagou o valor já pago."},
    };
    for (const auto& c : casos) EXPECT_EQ(erro([&] { banco->adicionar_despesa(c.dados); }), c.mensagem);
    // No row from the whole table was stored, and the 150 is intact even though one entry tried to
    // take 200 from it.
    EXPECT_EQ(contar("despesas"), 0);
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 150);
    // Editar recusa a mesma categoria sem cartão.
    const auto id = banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 10});
    EXPECT_EQ(erro([&] { banco->atualizar_despesa(id, {.nome = "Luz", .categoria = "Cartão", .total = 10}); }),
              "Categoria Cartão exige um cartão relacionado. Escolha um cartão ou crie um novo antes de salvar.");
    // The data is valid here, so the refusal comes from the id, which does not exist.
    EXPECT_EQ(erro([&] { banco->atualizar_despesa(99, {.nome = "Luz", .categoria = "Luz", .total = 10}); }),
              "Despesa não encontrada.");
}

// Shows where the money goes when an expense is created already partly paid: an account and a
// debit card lower the balance, while a credit card creates a second expense to be paid later.
TEST_F(Despesas, OrigemDoValorJaPago) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 150);
    banco->adicionar_cartao({.limite = 1000, .vencimento = "15", .banco_vinculado = "Ana - Inter"});
    // The card is created without a name; the tests refer to it by its linked account followed by
    // Físico.
    const std::string cartao = "Ana - Inter - Físico";
    banco->adicionar_despesa({.nome = "Água",
                              .categoria = "Água",
                              .total = 100,
                              .pago = 40,
                              .forma_pago = "Saldo em conta",
                              .saldo_pago = "Ana - Inter"});
    // 150 - 40 = 110: what leaves is the amount already paid, not the expense total of 100.
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 110);
    banco->adicionar_despesa({.nome = "Gás",
                              .categoria = "Diversos",
                              .total = 100,
                              .pago = 10,
                              .forma_pago = "Cartão de débito",
                              .cartao_pago = cartao});
    // The debit card draws on the account it is linked to, so the 10 comes out of the same
    // balance: 110 - 10 = 100.
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 100);
    banco->adicionar_despesa({.nome = "Net",
                              .categoria = "Internet",
                              .total = 100,
                              .pago = 30,
                              .prio = "Alta",
                              .forma_pago = "Cartão de crédito",
                              .cartao_pago = cartao});
    // The credit payment of 30 shows up as an expense of its own, found here by the prefix of its
    // name. It takes the priority of the expense it paid and falls due on the card's day 15, which
    // is still ahead in the current month.
    const auto lista = banco->listar_despesas("Pagamento no cartão");
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].nome, "Pagamento no cartão - Net");
    EXPECT_EQ(lista[0].categoria, "Cartão");
    EXPECT_EQ(lista[0].vencimento, "2026-03-15");
    EXPECT_EQ(lista[0].prioridade, "Alta");
    EXPECT_DOUBLE_EQ(lista[0].valor_total, 30);
    // Net is also part of the name of the expense created for the card, so the text alone would
    // match both. Category and status narrow it to the original, which stays Parcial with 30 of
    // 100 paid.
    EXPECT_EQ(banco->listar_despesas("Net", "Internet", "Parcial").size(), 1u);
}

// Covers how an instalment purchase splits its total, its already paid amount and its due dates,
// and how the card limit is checked against the whole series.
TEST_F(Despesas, ParcelasAtravessandoFevereiro) {
    fixar_relogio("2026-12-01T10:00:00");
    banco->adicionar_saldo("Ana", "Inter", "Banco", 0);
    banco->adicionar_cartao({.limite = 5000, .banco_vinculado = "Ana - Inter"});
    const auto ids = banco->adicionar_despesa_parcelada_cartao("TV", "Cartão", 1000, 500, "2027-01-31", "Média",
                                                               "Ana - Inter - Físico", 3);
    ASSERT_EQ(ids.size(), 3u);
    const char* nomes[] = {"TV (1/3)", "TV (2/3)", "TV (3/3)"};
    // Each date comes from the previous one and not from the first: 31 January is cut to 28
    // February, and March then keeps day 28 instead of going back to 31.
    const char* vencs[] = {"2027-01-31", "2027-02-28", "2027-03-28"};
    // The 500 already paid fills the instalments in order: 333.33 settles the first, the remaining
    // 166.67 goes to the second and the third gets nothing. That also explains the three statuses
    // below.
    const double pagos[] = {1000.0 / 3, 500 - 1000.0 / 3, 0};
    const char* status[] = {"Quitada", "Parcial", "Pendente"};
    std::set<std::string> grupos;
    for (int k = 0; k < 3; ++k) {
        // k stays an int because it is compared with the int instalment fields; the cast avoids a
        // signed index into the vector.
        const auto d = *banco->obter_despesa(ids[static_cast<size_t>(k)]);
        EXPECT_EQ(d.nome, nomes[k]);
        EXPECT_EQ(d.vencimento, vencs[k]);
        EXPECT_DOUBLE_EQ(d.valor_total, 1000.0 / 3);
        EXPECT_DOUBLE_EQ(d.valor_pago, pagos[k]);
        EXPECT_EQ(d.status, status[k]);
        EXPECT_TRUE(d.parcelado);
        EXPECT_EQ(d.parcelas_total, 3);
        EXPECT_EQ(d.parcela_atual, k + 1);
        EXPECT_EQ(d.cartao_nome, "Ana - Inter - Físico");
        // The set keeps distinct values, so a size of 1 means the three rows share one group. A
        // row without a group would add an empty string and fail the size or length check.
        grupos.insert(d.grupo_parcelamento.value_or(""));
    }
    ASSERT_EQ(grupos.size(), 1u);
    EXPECT_EQ(grupos.begin()->size(), 12u);
    EXPECT_EQ(grupos.begin()->find_first_not_of("0123456789abcdef"), std::string::npos);
    // The card rule applies here too: an empty card name and an unknown one give different
    // messages, so both are tried.
    EXPECT_EQ(erro([&] { banco->adicionar_despesa_parcelada_cartao("X", "Cartão", 10, 0, "", "Média", "", 3); }),
              "Para parcelar uma despesa de categoria Cartão, escolha um cartão relacionado.");
    EXPECT_EQ(erro([&] { banco->adicionar_despesa_parcelada_cartao("X", "Cartão", 10, 0, "", "Média", "Nada", 3); }),
              "Cartão não encontrado.");
    // O limite comporta só a primeira parcela (4.000 de 4.000 disponíveis): a compra inteira é
    // recusada, e nenhuma parcela fica gravada.
    const auto antes = contar("despesas");
    const std::string msg = erro([&] {
        banco->adicionar_despesa_parcelada_cartao("Sofá", "Cartão", 12000, 0, "2027-01-10", "Média",
                                                  "Ana - Inter - Físico", 3);
    });
    // Matches fragments because the message holds other text as well. The amount needed is the
    // full 12.000,00 and not the 4.000,00 of the first instalment, which shows what the limit was
    // compared with.
    EXPECT_NE(msg.find("Limite insuficiente"), std::string::npos) << msg;
    EXPECT_NE(msg.find("Necessário: R$ 12.000,00"), std::string::npos) << msg;
    EXPECT_EQ(contar("despesas"), antes);
}

// Settling a recurring expense creates the next one, a month later. The clock is moved to January
// so that day 31 has to be cut to fit February.
TEST_F(Despesas, RecorrenteGeraUmaProximaOcorrencia) {
    fixar_relogio("2026-01-20T10:00:00");
    const auto id = banco->adicionar_despesa(
        {.nome = "IPTU", .categoria = "IPTU", .total = 200, .venc = "2026-01-31", .permanente = true});
    banco->quitar_despesa(id, 200, "Saldo em conta");
    auto proxima = banco->listar_despesas("IPTU", "Todas", "Pendente");
    ASSERT_EQ(proxima.size(), 1u);
    EXPECT_EQ(proxima[0].vencimento, "2026-02-28");
    // The new occurrence must be recurring as well, or the chain would end after one month.
    EXPECT_TRUE(proxima[0].permanente);
    // Pagar de novo editando não cria uma segunda.
    banco->atualizar_despesa(
        id, {.nome = "IPTU", .categoria = "IPTU", .total = 200, .pago = 100, .venc = "2026-01-31", .permanente = true});
    // The edit before this one lowers the paid amount to 100, which reopens the expense, and this
    // one settles it again. The row count stays at 2, the original and the one occurrence created
    // by the first payment.
    banco->atualizar_despesa(
        id, {.nome = "IPTU", .categoria = "IPTU", .total = 200, .pago = 200, .venc = "2026-01-31", .permanente = true});
    EXPECT_EQ(contar("despesas"), 2);
    EXPECT_EQ(banco->obter_despesa(id)->data_pagamento, "2026-01-20");
}

// Contrasts paying from an account with paying by debit card through quitar_despesa. The refused
// attempts come first on the same expense, so the balance checked after the valid payment also
// shows that they took nothing.
TEST_F(Despesas, PagarComCartaoDeDebitoLancaNoCartaoSemMexerNoSaldo) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 500);
    banco->adicionar_cartao({.limite = 1000, .banco_vinculado = "Ana - Inter"});
    const auto id = banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 120, .venc = "2026-03-20"});
    EXPECT_EQ(erro([&] { banco->quitar_despesa(id, 120, "Cartão de débito"); }), "Escolha o cartão.");
    EXPECT_EQ(erro([&] { banco->quitar_despesa(id, 120, "Saldo em conta", "Nada"); }), "Saldo não encontrado.");
    // An empty message means the payment went through: 500 - 120 = 380.
    EXPECT_EQ(erro([&] { banco->quitar_despesa(id, 120, "Saldo em conta", "Ana - Inter"); }), "");
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 380);
    const auto id2 = banco->adicionar_despesa({.nome = "Gás", .categoria = "Diversos", .total = 80});
    // A card name is not accepted where an account is expected, even though the card exists and is
    // linked to that account.
    EXPECT_EQ(erro([&] { banco->quitar_despesa(id2, 80, "Saldo em conta", "Ana - Inter - Físico"); }),
              "Saldo não encontrado.");
    // Asking for 1000 succeeds with 380 in the account because the amount is first cut to the 80
    // owed; 300 remains.
    EXPECT_EQ(erro([&] { banco->quitar_despesa(id2, 1000, "Saldo em conta", "Ana - Inter"); }), "");
    const auto id3 = banco->adicionar_despesa({.nome = "Água", .categoria = "Água", .total = 60});
    banco->quitar_despesa(id3, 60, "Cartão de débito", std::nullopt, "Ana - Inter - Físico");
    // The balance is unchanged by the debit payment of 60. This differs from an amount marked as
    // already paid by debit when the expense is created, which does lower the balance, as
    // OrigemDoValorJaPago checks.
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 300);
    // The 60 is recorded as a new expense tied to the card, filed under Diversos rather than under
    // the category of the bill it paid.
    const auto lancada = banco->listar_despesas("Pagamento no cartão - Água");
    ASSERT_EQ(lancada.size(), 1u);
    EXPECT_EQ(lancada[0].categoria, "Diversos");
    EXPECT_EQ(lancada[0].cartao_nome, "Ana - Inter - Físico");
    EXPECT_EQ(lancada[0].vencimento, "2026-03-10");  // cartão sem dia de vencimento: hoje
    EXPECT_EQ(banco->obter_despesa(id3)->status, "Quitada");
}

// The expenses are added in an order unlike the expected one, so the list can match only by being
// sorted. Their ids follow insertion, 1 for Paga up to 5 for Atrasada, and the calls below use
// those numbers directly.
TEST_F(Despesas, OrdemDeUrgenciaCopiaEExclusaoComRenumeracao) {
    banco->adicionar_despesa({.nome = "Paga", .categoria = "Luz", .total = 10, .pago = 10, .venc = "2026-03-01"});
    banco->adicionar_despesa({.nome = "Em 30 dias", .categoria = "Luz", .total = 10, .venc = "2026-04-09"});
    banco->adicionar_despesa({.nome = "Sem data", .categoria = "Luz", .total = 10});
    banco->adicionar_despesa({.nome = "Em 3 dias", .categoria = "Luz", .total = 10, .venc = "2026-03-13"});
    banco->adicionar_despesa({.nome = "Atrasada", .categoria = "Luz", .total = 10, .venc = "2026-03-01"});
    std::vector<std::string> ordem;
    for (const auto& d : banco->listar_despesas()) ordem.push_back(d.nome);
    // Late comes first, then the nearest due date, then no date, and paid last. Paga has the same
    // due date as Atrasada, so it is the payment that sends it to the end.
    EXPECT_EQ(ordem, (std::vector<std::string>{"Atrasada", "Em 3 dias", "Em 30 dias", "Sem data", "Paga"}));
    EXPECT_EQ(banco->obter_despesa(5)->status, "Atrasada");

    const auto copia = banco->copiar_despesa(2);
    // A copy moves one month ahead by default, 2026-04-09 to 2026-05-09; passing false keeps the
    // original date.
    EXPECT_EQ(banco->obter_despesa(copia)->vencimento, "2026-05-09");
    EXPECT_EQ(banco->obter_despesa(banco->copiar_despesa(2, false))->vencimento, "2026-04-09");
    EXPECT_EQ(erro([&] { banco->copiar_despesa(99); }), "Despesa não encontrada.");

    // Deleting closes the gap in the numbering, so the rows after it change id: Sem data goes from
    // 3 to 2. An id saved before a deletion must not be used after it.
    banco->excluir_despesa(2);
    std::vector<std::pair<std::int64_t, std::string>> ids;
    for (const auto& d : banco->listar_despesas()) ids.emplace_back(d.id, d.nome);
    // The list comes in order of urgency; sorting the pairs puts them in id order so that
    // positions can be checked.
    std::sort(ids.begin(), ids.end());
    // Five expenses plus two copies minus one deletion makes 6, numbered 1 to 6 without gaps.
    EXPECT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids[1].second, "Sem data");
    EXPECT_EQ(ids.back().first, 6);
    // The next id continues from the renumbered rows. Without that, the new row would get 8, since
    // seven had been created before.
    EXPECT_EQ(banco->adicionar_despesa({.nome = "Nova", .categoria = "Luz", .total = 1}), 7);
}

// Pagar o que resta (ou um crédito de fatura que cobre o aberto) quita exatamente: 0,40 + 1,01 em
// ponto flutuante fica um fio abaixo de 1,41 e deixaria a despesa "Parcial" para sempre.
TEST(DespesasRestoFlutuante, PagarOuCreditarORestoQuita) {
    quillora::teste::PastaTemp pasta;
    quillora::fixar_relogio("2026-03-10T09:00:00");
    // This test does not use the fixture, so it opens its own database and sets its own clock. b
    // is declared after pasta and is therefore destroyed first, before the folder that holds its
    // file.
    quillora::Banco b(pasta / "f.db");
    b.adicionar_saldo("Ana", "Inter", "Banco", 100.0);
    const auto id =
        b.adicionar_despesa({.nome = "Conta", .categoria = "Boleto", .total = 1.41, .pago = 0.40, .venc = "2026-3-20"});
    const auto lida = b.obter_despesa(id);
    ASSERT_TRUE(lida && lida->vencimento);
    EXPECT_EQ(*lida->vencimento, "2026-03-20");  // guardado sempre como AAAA-MM-DD
    b.quitar_despesa(id, 5.0, "Saldo em conta", "Ana - Inter");
    const auto paga = b.obter_despesa(id);
    // Stops before the dereferences below, since reading an empty optional is undefined.
    ASSERT_TRUE(paga);
    EXPECT_EQ(paga->status, "Quitada");
    // Compares exactly and not with a tolerance: settling must leave paid and total as the same
    // number, or later subtractions would again find a tiny remainder.
    EXPECT_EQ(paga->valor_pago, paga->valor_total);
    // The fixed clock is set by a free function and does not go away with b, so it has to be
    // released explicitly.
    quillora::liberar_relogio();
}

// Juros de um dia de atraso sobre 100 a 0,333 % dão 100,333 a pagar; o formulário de pagamento
// propõe 100,33. Esse pagamento quita (o que sobra é menos de meio centavo, que nenhuma tela mostra),
// e a conta perde o que foi digitado; um centavo a menos ainda é pagamento parcial.
TEST_F(Despesas, PagamentoQueDeixaMenosDeMeioCentavoQuita) {
    // Against 100.333 owed, the first case leaves 0.003, below half a cent, the second leaves
    // nothing and the third leaves 0.013, which is still a debt.
    const struct {
        double pago;
        const char* status;
    } casos[] = {{100.33, "Quitada"}, {100.333, "Quitada"}, {100.32, "Parcial"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.pago);
        // Each case gets its own account, so its balance starts at 500 untouched by the others.
        // The name is built from the same to_string text given to adicionar_saldo below;
        // formatting it in another way would make the account unknown.
        const std::string conta = "Ana - Banco " + std::to_string(c.pago);
        banco->adicionar_saldo("Ana", "Banco " + std::to_string(c.pago), "Banco", 500);
        const auto id = banco->adicionar_despesa(
            {.nome = "Gás", .categoria = "Boleto", .total = 100, .venc = "2026-03-09", .juros = 0.333});
        ASSERT_NEAR(Banco::calcular_despesa(*banco->obter_despesa(id)).a_pagar, 100.333, 1e-9);
        banco->quitar_despesa(id, c.pago, "Saldo em conta", conta, std::nullopt, 0);
        const auto d = *banco->obter_despesa(id);
        EXPECT_EQ(d.status, c.status);
        // Wrapping in std::string compares the text; comparing two const char pointers would
        // compare addresses.
        if (std::string(c.status) == "Quitada") {
            EXPECT_EQ(d.valor_pago, d.valor_total);
            EXPECT_DOUBLE_EQ(d.juros_dia, 0);
        }
        // The account loses what was typed, 500 - 100.33 = 399.67, and not the 100.333 that was
        // owed.
        EXPECT_DOUBLE_EQ(banco->saldo_disponivel(conta), 500 - c.pago);
    }
}

TEST_F(Despesas, ValorJaPagoAcimaDoTotalRecusadoSemGravarNada) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 500);
    banco->adicionar_cartao({.limite = 1000, .banco_vinculado = "Ana - Inter"});
    const auto luz = banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 50, .venc = "2026-03-20"});
    // Counted after the setup, because the luz expense is already stored and opening balances
    // leave movements of their own. What is checked later is that these numbers do not change.
    const auto despesas = contar("despesas");
    const auto movimentos = contar("movimentacoes");
    const std::string msg = "O valor já pago não pode ser maior que o valor total.";
    // Lambdas have distinct types, so std::function gives them a common one for the array. The
    // account holds 500 and the card has a limit of 1000, enough for the 80 in these cases, so a
    // refusal cannot come from lack of funds.
    const std::function<void()> casos[] = {
        // R$ 80 de uma conta numa conta de R$ 50: R$ 30 sairiam da conta sem estar em lugar nenhum.
        [&] {
            banco->adicionar_despesa({.nome = "Água",
                                      .categoria = "Água",
                                      .total = 50,
                                      .pago = 80,
                                      .forma_pago = "Saldo em conta",
                                      .saldo_pago = "Ana - Inter"});
        },
        [&] {
            banco->adicionar_despesa({.nome = "Água",
                                      .categoria = "Água",
                                      .total = 50,
                                      .pago = 80,
                                      .forma_pago = "Cartão de débito",
                                      .cartao_pago = "Ana - Inter - Físico"});
        },
        [&] {
            banco->adicionar_despesa({.nome = "Água",
                                      .categoria = "Água",
                                      .total = 50,
                                      .pago = 80,
                                      .forma_pago = "Cartão de crédito",
                                      .cartao_pago = "Ana - Inter - Físico"});
        },
        [&] {
            // One cent above the total is enough to be refused; the tolerance of half a cent does
            // not reach this far.
            banco->adicionar_despesa(
                {.nome = "Tênis", .categoria = "Cartão", .total = 50, .pago = 50.01, .cartao = "Ana - Inter - Físico"});
        },
        [&] { banco->atualizar_despesa(luz, {.nome = "Luz", .categoria = "Luz", .total = 50, .pago = 80}); },
        [&] { banco->adicionar_despesa_parcelada_cartao("TV", "Diversos", 100, 150, "2026-04-10", "Média", "", 3); },
        [&] {
            // The same amounts as the case before it, now with a card, where the category and the
            // limit are checked as well; the message must still be the one about the paid amount.
            banco->adicionar_despesa_parcelada_cartao("TV", "Cartão", 100, 150, "2026-04-10", "Média",
                                                      "Ana - Inter - Físico", 3);
        },
        [&] { banco->adicionar_despesa_parcelada_cartao("TV", "Diversos", 100, 150, "2026-04-10", "Média", "", 1); },
    };
    // The index in the failure text tells which entry failed, since the expected message is the
    // same for the whole array.
    for (size_t i = 0; i < std::size(casos); ++i) EXPECT_EQ(erro(casos[i]), msg) << "caso " << i;
    EXPECT_EQ(contar("despesas"), despesas);
    EXPECT_EQ(contar("movimentacoes"), movimentos);
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 500);
    EXPECT_DOUBLE_EQ(banco->obter_despesa(luz)->valor_pago, 0);

    // Baixar o total para menos do que já foi pago também deixaria dinheiro sem dono.
    banco->quitar_despesa(luz, 30, "Saldo em conta", "Ana - Inter");
    EXPECT_EQ(
        erro([&] { banco->atualizar_despesa(luz, {.nome = "Luz", .categoria = "Luz", .total = 20, .pago = 30}); }),
        msg);
    // The refused edit tried to lower the total to 20 with 30 already paid; the stored total is
    // still 50.
    EXPECT_DOUBLE_EQ(banco->obter_despesa(luz)->valor_total, 50);
    // Pago igual ao total é uma despesa quitada, aceita nos dois caminhos.
    EXPECT_EQ(
        erro([&] { banco->atualizar_despesa(luz, {.nome = "Luz", .categoria = "Luz", .total = 30, .pago = 30}); }), "");
    EXPECT_EQ(banco->obter_despesa(luz)->status, "Quitada");
    const auto gas = banco->adicionar_despesa({.nome = "Gás",
                                               .categoria = "Diversos",
                                               .total = 40,
                                               .pago = 40,
                                               .forma_pago = "Saldo em conta",
                                               .saldo_pago = "Ana - Inter"});
    EXPECT_EQ(banco->obter_despesa(gas)->status, "Quitada");
    // 500 - 30 paid on luz - 40 on gas = 430. The edit that settled luz by lowering its total to
    // 30 moved no money.
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 430);
}

namespace {

// Sentido de cada tipo de movimentação para a conta que aparece nela: quem lê o registro decide
// pelo tipo (e, entre contas da família, pelo lado em que a conta está).
double com_sinal(const Movimentacao& m, const std::string& conta) {
    // Just the types with a fixed direction belong here; a transfer depends on the side and is
    // handled before the lookup.
    static const std::map<std::string, int> sentido = {
        {"Entrada de saldo", +1},     {"Pagamento programado", +1}, {"Pagamento de despesa", -1},
        {"Retirada em dinheiro", -1}, {"Saída de saldo", -1},
    };
    if (m.tipo == "Transferência entre contas") {
        // The same transfer of 150 counts as -150 for the account it leaves and +150 for the one
        // it reaches.
        if (m.origem == conta) return -m.valor;
        if (m.destino == conta) return m.valor;
        return 0;
    }
    const auto it = sentido.find(m.tipo);
    if (it == sentido.end()) {
        // A type missing from the map fails the test instead of being skipped, so a new kind of
        // movement needs a direction here. ADD_FAILURE lets the function go on and return a value,
        // which the fatal ASSERT macros cannot do in a function that is not void.
        ADD_FAILURE() << "tipo sem sentido conhecido: " << m.tipo;
        return 0;
    }
    EXPECT_GT(m.valor, 0) << m.tipo << ": o valor guardado é sempre positivo";
    // O lado da conta concorda com o sentido: quem perde dinheiro é a origem.
    EXPECT_EQ(it->second < 0 ? m.origem : m.destino, conta) << m.tipo << " " << m.descricao;
    // The sign comes from the map alone, which is why the stored amount has to be positive: a
    // payment of 30 gives -1 × 30 = -30.
    return it->second * m.valor;
}

}  // namespace

// Runs the different ways of changing a balance on two accounts and then rebuilds both balances
// from their movements alone. Code that changes a balance without recording a movement, or records
// it twice, makes the sums differ.
TEST_F(Despesas, TodaMudancaDeSaldoDeixaMovimentacaoQueSomaOSaldo) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 1000);
    banco->adicionar_saldo("Beto", "Nubank", "Banco", 300);
    banco->adicionar_cartao({.limite = 2000, .banco_vinculado = "Beto - Nubank"});
    const std::string ana = "Ana - Inter", beto = "Beto - Nubank";

    // Já pago no cadastro, pela conta e pelo débito.
    const auto agua = banco->adicionar_despesa({.nome = "Água",
                                                .categoria = "Água",
                                                .total = 100,
                                                .pago = 30,
                                                .venc = "2026-03-25",
                                                .forma_pago = "Saldo em conta",
                                                .saldo_pago = ana});
    banco->adicionar_despesa({.nome = "Gás",
                              .categoria = "Diversos",
                              .total = 45,
                              .pago = 45,
                              .forma_pago = "Cartão de débito",
                              .cartao_pago = "Beto - Nubank - Físico"});
    // Pagamento parcial e depois o resto, pedindo mais do que falta (só o que falta sai).
    banco->quitar_despesa(agua, 20, "Saldo em conta", ana);
    // 30 and 20 of the 100 were already paid, so 50 leaves the account out of the 500 requested.
    banco->quitar_despesa(agua, 500, "Saldo em conta", ana);
    // Editar o valor pago não move dinheiro; quitar por edição também não.
    const auto luz = banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 80, .venc = "2026-03-30"});
    banco->atualizar_despesa(luz, {.nome = "Luz", .categoria = "Luz", .total = 80, .pago = 80, .venc = "2026-03-30"});
    // Uma conta recorrente paga por inteiro.
    const auto net = banco->adicionar_despesa(
        {.nome = "Internet", .categoria = "Internet", .total = 99.9, .venc = "2026-03-15", .permanente = true});
    banco->quitar_despesa(net, 99.9, "Saldo em conta", beto);
    // O resto da vida da conta: transferência, saque, correção manual nos dois sentidos, salário.
    banco->transferir_saldo(ana, beto, 150);
    banco->sacar_em_dinheiro(ana, 40);
    // A manual correction sets the final balance and the movement records the difference. Beto
    // goes from 305.10 to 250, an outflow of 55.10, and Ana, in the next line, from 710 to 800, an
    // inflow of 90.
    banco->atualizar_saldo(banco->obter_saldo_por_nome(beto)->id, "Beto", "Nubank", "Banco", 250);
    banco->atualizar_saldo(banco->obter_saldo_por_nome(ana)->id, "Ana", "Inter", "Banco", 800);
    // The scheduled date is today, so the 500 is already part of the balance expected below: 800 +
    // 500 = 1300.
    banco->definir_pagamento_programado(ana, true, 500, "2026-03-10", "Salário");
    reabrir();

    EXPECT_DOUBLE_EQ(banco->saldo_disponivel(ana), 1300);
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel(beto), 250);
    // The sum starts at zero, so it reaches the balance only if the opening amounts, 1000 and 300,
    // were recorded as movements too.
    for (const auto& conta : {ana, beto}) {
        double soma = 0;
        for (const auto& m : banco->listar_movimentacoes_da_conta(conta)) soma += com_sinal(m, conta);
        // Amounts such as 99.9 have no exact binary form, so the added-up value is compared with a
        // small tolerance.
        EXPECT_NEAR(soma, banco->saldo_disponivel(conta), 1e-9) << conta;
    }

    // Cada pagamento fica escrito como os demais movimentos do programa.
    const auto pagamentos = banco->listar_movimentacoes(120, "Pagamento de despesa");
    // Three payments for the water, one for the gas and one for the internet. The light bill
    // settled by editing adds none. The list comes newest first, and the positions used below
    // depend on that.
    ASSERT_EQ(pagamentos.size(), 5u);
    const auto& resto = pagamentos[1];  // o resto da água (a Internet veio depois)
    EXPECT_EQ(resto.tipo, "Pagamento de despesa");
    EXPECT_EQ(resto.descricao, "Água");
    EXPECT_DOUBLE_EQ(resto.valor, 50);
    EXPECT_EQ(resto.origem, ana);
    EXPECT_EQ(resto.destino, "Fora do aplicativo");
    EXPECT_EQ(resto.data_movimento, "2026-03-10");
    EXPECT_EQ(resto.criado_por, "Ana");
    EXPECT_EQ(resto.observacao, "Pagamento que quitou a despesa.");
    // The note is written after the payment of 20: 100 - 30 - 20 = 50 still to pay.
    EXPECT_EQ(pagamentos[2].observacao, "Pagamento parcial; ainda faltam R$ 50,00.");
    // A debit payment names the linked account as its origin, not the card, which is what lets the
    // movement count towards that account's balance.
    EXPECT_EQ(pagamentos[3].origem, beto);
    EXPECT_EQ(pagamentos[3].descricao, "Gás");
}

// Dates are stored as text with a four-digit year, so a month after December 9999 has no valid
// form. Depending on the operation, that next date is left out with a notice or the whole request
// is refused.
TEST_F(Despesas, FimDoCalendarioNaoGravaDatasDeCincoDigitos) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 1000);
    // Recorrente vencendo no último mês possível: o pagamento vale, o mês seguinte não existe.
    const auto iptu = banco->adicionar_despesa(
        {.nome = "IPTU", .categoria = "IPTU", .total = 100, .venc = "9999-12-15", .permanente = true});
    std::string aviso;
    // The two results are kept apart: an exception would mean the payment failed, while the
    // returned text is a notice about a payment that did go through. The lambda captures by
    // reference so that aviso survives it.
    EXPECT_EQ(erro([&] { aviso = banco->quitar_despesa(iptu, 100, "Saldo em conta", "Ana - Inter"); }), "");
    EXPECT_EQ(aviso,
              "Pagamento registrado. A próxima ocorrência desta despesa recorrente venceria depois do ano 9999 e não "
              "foi criada.");
    EXPECT_EQ(banco->obter_despesa(iptu)->status, "Quitada");
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 900);
    // Quitar pela edição (e a atualização de status) também segue sem criar nada.
    const auto taxa = banco->adicionar_despesa(
        {.nome = "Taxa", .categoria = "Diversos", .total = 10, .venc = "9999-12-31", .permanente = true});
    EXPECT_EQ(erro([&] {
                  banco->atualizar_despesa(taxa, {.nome = "Taxa",
                                                  .categoria = "Diversos",
                                                  .total = 10,
                                                  .pago = 10,
                                                  .venc = "9999-12-31",
                                                  .permanente = true});
              }),
              "");
    // Called for its side effect and not its result: listing refreshes the stored statuses, and
    // that must not create an occurrence either. The count of 2 is iptu and taxa alone.
    banco->listar_despesas();
    EXPECT_EQ(contar("despesas"), 2);
    // Um pagamento comum devolve aviso vazio.
    const auto luz = banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 10, .permanente = true});
    EXPECT_EQ(banco->quitar_despesa(luz, 10), "");

    // Copiar para o mês seguinte também não tem para onde ir.
    EXPECT_EQ(erro([&] { banco->copiar_despesa(iptu); }),
              "O mês seguinte passaria do ano 9999: a cópia não foi criada.");

    // Parcelas: duas a partir de novembro cabem (nov e dez); três sairiam do calendário e a série
    // inteira é recusada antes de gravar qualquer uma.
    const auto antes = contar("despesas");
    // The third instalment would fall in January 10000. The first two would fit, so the count
    // below checks that the series was not stored in part.
    EXPECT_EQ(erro([&] {
                  banco->adicionar_despesa_parcelada_cartao("TV", "Diversos", 300, 0, "9999-11-15", "Média", "", 3);
              }),
              "As parcelas passariam do ano 9999. Escolha um vencimento anterior ou menos parcelas.");
    EXPECT_EQ(contar("despesas"), antes);
    const auto ids =
        banco->adicionar_despesa_parcelada_cartao("Sofá", "Diversos", 300, 0, "9999-11-30", "Média", "", 2);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(banco->obter_despesa(ids[1])->vencimento, "9999-12-30");
    // A five-digit year gives 11 characters, as in 10000-01-15, and would be counted here. Rows
    // with no due date are left out when the column is NULL, because in SQL the length of NULL
    // compared with 10 is not true.
    EXPECT_EQ(numero("SELECT count(*) FROM despesas WHERE length(vencimento) <> 10"), 0);
}

TEST_F(Despesas, ParcelamentoEntraInteiroOuNada) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 0);
    banco->adicionar_cartao({.limite = 3000, .banco_vinculado = "Ana - Inter"});
    // Qualquer falha no meio da série (aqui o arquivo recusa a terceira linha) desfaz as anteriores.
    sql("CREATE TRIGGER recusa_terceira BEFORE INSERT ON despesas WHEN NEW.nome LIKE '% (3/4)' "
        "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
    // The name of the third row, Geladeira (3/4), matches the trigger, so two rows have been
    // inserted when the error arrives. Whether something is thrown is what counts, since the text
    // comes from the database and not from the program's own messages.
    EXPECT_ANY_THROW(banco->adicionar_despesa_parcelada_cartao("Geladeira", "Cartão", 2000, 0, "2026-04-10", "Média",
                                                               "Ana - Inter - Físico", 4));
    // Both the rows and the card limit must be back to where they were, which requires the series
    // to run as one transaction.
    EXPECT_EQ(contar("despesas"), 0);
    EXPECT_DOUBLE_EQ(banco->limite_cartao("Ana - Inter - Físico").disponivel, 3000);
    sql("DROP TRIGGER recusa_terceira");
    // Sem a falha a mesma série entra toda, e o limite cobre a compra inteira até o último centavo.
    const auto ids = banco->adicionar_despesa_parcelada_cartao("Geladeira", "Cartão", 3000, 0, "2026-04-10", "Média",
                                                               "Ana - Inter - Físico", 7);
    EXPECT_EQ(ids.size(), 7u);
    EXPECT_EQ(contar("despesas"), 7);
    // The purchase equals the limit, so it must be accepted and leave nothing. 3000 / 7 has no
    // exact value and the seven shares may add up a hair off, hence the tolerance.
    EXPECT_NEAR(banco->limite_cartao("Ana - Inter - Físico").disponivel, 0, 1e-9);
}

// A linha do boleto é da conta daquele mês: a despesa a guarda e a edição a troca, mas a cópia para
// o mês seguinte e a próxima ocorrência de uma conta recorrente paga nascem sem ela (o boleto do
// mês que vem é outro, e pagar o antigo de novo seria pagar em dobro).
TEST_F(Despesas, LinhaDigitavelFicaNaDespesaMasNaoPassaParaCopiaNemProximaOcorrencia) {
    // Kept in a variable because the input below wraps it in spaces, while the stored value must
    // equal it without them.
    const std::string linha = "34191234556789012345367890123453115000000012345";
    const auto id = banco->adicionar_despesa({.nome = "Condomínio",
                                              .categoria = "Boleto",
                                              .total = 123.45,
                                              .venc = "2026-03-20",
                                              .permanente = true,
                                              .linha_digitavel = "  " + linha + " "});
    EXPECT_EQ(banco->obter_despesa(id)->linha_digitavel, linha);
    EXPECT_EQ(banco->listar_despesas()[0].linha_digitavel, linha);

    banco->quitar_despesa(id, 123.45);
    EXPECT_EQ(banco->obter_despesa(id)->linha_digitavel, linha) << "a conta paga guarda a linha que pagou";
    const auto todas = banco->listar_despesas();
    ASSERT_EQ(todas.size(), 2u);
    // Picks the new occurrence by its id and not by its position, so the test does not depend on
    // the list order. It is a reference into todas, which has to stay alive while it is used.
    const Despesa& proxima = todas[0].id == id ? todas[1] : todas[0];
    EXPECT_EQ(proxima.vencimento, "2026-04-20");
    EXPECT_EQ(proxima.linha_digitavel, "");

    // The source of this copy still holds its line, so the empty value in the copy shows that
    // copying drops it.
    const auto copia = banco->copiar_despesa(id, true);
    EXPECT_EQ(banco->obter_despesa(copia)->linha_digitavel, "");

    auto d = *banco->obter_despesa(copia);
    const std::string conta = teste::linha_arrecadacao(teste::barras_arrecadacao(6, '7', 14359));
    // An edit takes the complete set of fields, which is why name, category, total and date are
    // passed again from the copy read above.
    banco->atualizar_despesa(copia, {.nome = d.nome,
                                     .categoria = d.categoria,
                                     .total = d.valor_total,
                                     .venc = *d.vencimento,
                                     .linha_digitavel = conta});
    EXPECT_EQ(banco->obter_despesa(copia)->linha_digitavel, conta);
    // The line is simply left out here, so it takes its empty default and replaces the stored one.
    // An edit overwrites rather than merges: a caller that wants to keep the line must send it
    // again.
    banco->atualizar_despesa(copia, {.nome = d.nome, .categoria = d.categoria, .total = 1, .venc = *d.vencimento});
    EXPECT_EQ(banco->obter_despesa(copia)->linha_digitavel, "") << "apagar a linha no formulário apaga na loja";

    // Um carnê parcelado: o boleto colado é o da primeira parcela, e as outras terão os seus.
    const std::string carne = teste::linha_arrecadacao(teste::barras_arrecadacao(6, '6', 10000));
    // The pasted line carries a leading space and a trailing line break, and both must be removed
    // before it is stored.
    const auto serie = banco->adicionar_despesa_parcelada_cartao("Carnê da loja", "Boleto", 300, 0, "2026-05-10",
                                                                 "Média", "", 3, false, "", " " + carne + "\n");
    ASSERT_EQ(serie.size(), 3u);
    EXPECT_EQ(banco->obter_despesa(serie[0])->linha_digitavel, carne);
    EXPECT_EQ(banco->obter_despesa(serie[1])->linha_digitavel, "");
    EXPECT_EQ(banco->obter_despesa(serie[2])->linha_digitavel, "");
    // With a single instalment the same function still returns one id, and that row is also the
    // first, so it keeps the line.
    const auto sozinha = banco->adicionar_despesa_parcelada_cartao("Carnê à vista", "Boleto", 100, 0, "2026-05-10",
                                                                   "Média", "", 1, false, "", carne);
    ASSERT_EQ(sozinha.size(), 1u);
    EXPECT_EQ(banco->obter_despesa(sozinha[0])->linha_digitavel, carne);
}
