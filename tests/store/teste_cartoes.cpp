// Cartões: nomes gerados, limite compartilhado pela conta, verificação de limite, créditos de
// fatura, resumo, edição e exclusão.
#include "core/erros.h"
#include "store/loja_teste.h"

using namespace quillora;
using quillora::teste::LojaTeste;

namespace {

// Tests cards on a store with one account, Ana - Nubank, and two cards on it, one physical and one
// virtual, that share a limit of 5000. Purchases go in as ordinary expenses tied to a card by its
// name, and the tests then read limits, summaries and paid amounts back through Banco. Card names
// are generated from account, type and digits, so changes to a card can rename it and its expenses
// must follow. Stores start empty, so expense ids follow the order of the purchases, and several
// tests rely on that.
class Cartoes : public LojaTeste {
protected:
    // The base SetUp must run first, since it creates banco. The physical card is given its
    // account in lower case and still ends up under the stored spelling, as its generated name
    // shows.
    void SetUp() override {
        LojaTeste::SetUp();
        banco->adicionar_saldo("Ana", "Nubank", "Banco", 0);
        fisico = banco->adicionar_cartao({.limite = 5000, .banco_vinculado = "ana - nubank"});
        virtual_ = banco->adicionar_cartao({.limite = 5000, .banco_vinculado = "Ana - Nubank", .tipo = "Virtual"});
    }
    // The default due date falls after the fixed day of 2026-03-10. Going through
    // adicionar_despesa means the limit check applies, so this throws when the purchase does not
    // fit.
    void compra(const std::string& cartao, double valor, const std::string& venc = "2026-04-15") {
        banco->adicionar_despesa(
            {.nome = "Compra", .categoria = "Cartão", .total = valor, .venc = venc, .cartao = cartao});
    }
    // Names that adicionar_cartao is expected to generate: the account, then the type. They double
    // as the key linking an expense to its card.
    static constexpr const char* FISICO = "Ana - Nubank - Físico";
    static constexpr const char* VIRTUAL = "Ana - Nubank - Virtual";
    std::int64_t fisico = 0, virtual_ = 0;
};

}  // namespace

TEST_F(Cartoes, LimiteCompartilhadoPelaConta) {
    compra(FISICO, 1000);
    // Both cards report the account's figures: a purchase on the physical one leaves 4000 on the
    // virtual one too.
    for (const char* c : {FISICO, VIRTUAL}) {
        const auto l = banco->limite_cartao(c);
        EXPECT_DOUBLE_EQ(l.limite, 5000);
        EXPECT_DOUBLE_EQ(l.usado, 1000);
        EXPECT_DOUBLE_EQ(l.disponivel, 4000);
    }
    EXPECT_DOUBLE_EQ(banco->limite_total_compartilhado(), 5000);
    // gasto_cartao counts a card's own purchases, so the virtual card has 0, while
    // gasto_conta_cartoes adds up the cards of the account.
    EXPECT_DOUBLE_EQ(banco->gasto_cartao(VIRTUAL), 0);
    EXPECT_DOUBLE_EQ(banco->gasto_conta_cartoes("Ana - Nubank"), 1000);
    // The virtual card has no purchases, yet 4500 is refused because 1000 of the shared 5000 is
    // already used.
    EXPECT_EQ(erro([&] { compra(VIRTUAL, 4500); }),
              "Limite insuficiente na conta Ana - Nubank -- ele é compartilhado pelos 2 cartões dela.\n"
              "Disponível: R$ 4.000,00\nNecessário: R$ 4.500,00");
    EXPECT_EQ(erro([&] { banco->limite_cartao("Nenhum"); }), "Cartão não encontrado.");

    // Editar o limite do virtual leva o físico junto; abaixo do uso é recusado.
    banco->atualizar_cartao(virtual_, {.limite = 6000, .banco_vinculado = "Ana - Nubank", .tipo = "Virtual"});
    EXPECT_DOUBLE_EQ(banco->obter_cartao(fisico)->limite_total, 6000);
    EXPECT_EQ(banco->obter_cartao(virtual_)->nome, VIRTUAL);
    EXPECT_EQ(
        erro([&] {
            banco->atualizar_cartao(virtual_, {.limite = 900, .banco_vinculado = "Ana - Nubank", .tipo = "Virtual"});
        }),
        "Os cartões dessa conta já têm R$ 1.000,00 em uso. O limite compartilhado não pode ficar menor que isso.");
    EXPECT_DOUBLE_EQ(banco->obter_cartao(fisico)->limite_total, 6000);
    EXPECT_EQ(erro([&] { banco->atualizar_cartao(99, {.limite = 10, .banco_vinculado = "Ana - Nubank"}); }),
              "Cartão não encontrado.");
    // The refused edit asked for a limit of 10. Still finding 6000 shows that an unknown id is
    // rejected before the new limit reaches the other cards of the account.
    EXPECT_DOUBLE_EQ(banco->obter_cartao(fisico)->limite_total, 6000);

    // Editar a própria despesa não a conta duas vezes.
    const auto id = banco->listar_despesas("Compra")[0].id;
    // The limit is 6000 and this expense already uses 1000 of it. Counting it against itself would
    // leave 5000 and refuse the new total; leaving it out gives exactly 6000, which is accepted.
    // An empty string means nothing was thrown.
    EXPECT_EQ(erro([&] {
                  banco->atualizar_despesa(id,
                                           {.nome = "Compra", .categoria = "Cartão", .total = 6000, .cartao = FISICO});
              }),
              "");
    // Um cartão só, sem conta compartilhada: mensagem do cartão.
    banco->adicionar_saldo("Bia", "Itaú", "Banco", 0);
    banco->adicionar_cartao({.limite = 100, .banco_vinculado = "Bia - Itaú"});
    EXPECT_EQ(erro([&] { compra("Bia - Itaú - Físico", 150); }),
              "Limite insuficiente no cartão Bia - Itaú - Físico.\nDisponível: R$ 100,00\nNecessário: R$ 150,00");
    EXPECT_EQ(banco->limite_por_conta(),
              (std::vector<std::pair<std::string, double>>{{"Ana - Nubank", 6000}, {"Bia - Itaú", 100}}));
    const auto resumo = banco->resumo_cartoes();
    ASSERT_EQ(resumo.size(), 3u);
    EXPECT_DOUBLE_EQ(resumo[0].usado_no_cartao, 6000);
    // usado is the account's use, so the virtual card shows 6000 without a purchase of its own,
    // while usado_no_cartao holds a single card's share.
    EXPECT_DOUBLE_EQ(resumo[1].usado, 6000);
    EXPECT_DOUBLE_EQ(resumo[1].disponivel, 0);
    EXPECT_EQ(resumo[1].tipo, "Virtual");
}

TEST_F(Cartoes, NomesGeradosEValidacao) {
    // The plain name is taken by the card from SetUp, so a number is added.
    EXPECT_EQ(banco->gerar_nome_cartao("Ana - Nubank"), "Ana - Nubank - Físico (2)");
    // Passing the card's own id leaves it out of the clash check; otherwise editing a card would
    // rename it to (2).
    EXPECT_EQ(banco->gerar_nome_cartao("Ana - Nubank", "Físico", "", fisico), FISICO);
    // Spaces are trimmed, an empty type becomes Físico, and the digits make the name distinct
    // without a number.
    EXPECT_EQ(banco->gerar_nome_cartao(" Ana - Nubank ", "", "0113"), "Ana - Nubank - Físico 0113");
    const auto segundo = banco->adicionar_cartao({.limite = 5000, .banco_vinculado = "Ana - Nubank"});
    EXPECT_EQ(banco->obter_cartao(segundo)->nome, "Ana - Nubank - Físico (2)");
    banco->atualizar_cartao(segundo, {.limite = 5000, .fechamento = "08", .banco_vinculado = "Ana - Nubank"});
    EXPECT_EQ(banco->obter_cartao(segundo)->nome, "Ana - Nubank - Físico (2)");
    // The day is stored as a number without its leading zero, so 08 becomes 8.
    EXPECT_EQ(banco->obter_cartao(segundo)->fechamento, "8");

    struct Caso {
        DadosCartao dados;
        const char* mensagem;
    };
    // Each case breaks one rule: no account, three digits, a letter among the digits, and days 32
    // and 0, just outside the range 1 to 31.
    const Caso casos[] = {
        {{.limite = 1},
         "Escolha uma conta vinculada para o cartão. Se ainda não tiver conta, clique em '+ Criar conta'."},
        {{.limite = 1, .banco_vinculado = "Ana - Nubank", .ultimos_digitos = "113"},
         "Os últimos dígitos do cartão devem ser 4 números (ex.: 0113)."},
        {{.limite = 1, .banco_vinculado = "Ana - Nubank", .ultimos_digitos = "01a3"},
         "Os últimos dígitos do cartão devem ser 4 números (ex.: 0113)."},
        {{.limite = 1, .fechamento = "32", .banco_vinculado = "Ana - Nubank"},
         "Fechamento da fatura precisa ser um dia entre 1 e 31."},
        {{.limite = 1, .vencimento = "0", .banco_vinculado = "Ana - Nubank"},
         "Vencimento da fatura precisa ser um dia entre 1 e 31."},
    };
    const auto antes = contar("cartoes");
    for (const auto& c : casos) EXPECT_EQ(erro([&] { banco->adicionar_cartao(c.dados); }), c.mensagem);
    EXPECT_EQ(contar("cartoes"), antes);
    // Dígitos vazios são aceitos; um texto digitado se resolve na conta mais parecida.
    const auto id = banco->adicionar_cartao({.limite = 5000, .banco_vinculado = "nubank", .ultimos_digitos = "0113"});
    EXPECT_EQ(banco->obter_cartao(id)->banco_vinculado, "Ana - Nubank");
    EXPECT_EQ(banco->buscar_cartao_por_digitos(" 0113 ")->id, id);
    // Cards without digits exist here, but an empty search must not match one of them.
    EXPECT_FALSE(banco->buscar_cartao_por_digitos(""));
    // Two cards from SetUp, the (2) card and the one ending in 0113. The refused cases added none.
    EXPECT_EQ(banco->cartoes_da_conta("Ana - Nubank").size(), 4u);
}

TEST_F(Cartoes, RenomearCartaoLevaAsDespesasEExclusaoRenumera) {
    compra(FISICO, 100);
    banco->atualizar_cartao(fisico, {.limite = 5000, .banco_vinculado = "Ana - Nubank", .ultimos_digitos = "4321"});
    // The expense stores the card's name, so a rename that skipped it would cut the purchase off
    // from its card.
    EXPECT_EQ(banco->listar_despesas("Compra")[0].cartao_nome, "Ana - Nubank - Físico 4321");
    EXPECT_EQ(erro([&] { banco->excluir_cartao(fisico); }),
              "Esse cartão tem despesas abertas. Quite ou edite as despesas antes de excluir.");
    banco->quitar_despesa(banco->listar_despesas("Compra")[0].id, 100, "Saldo em conta");
    banco->excluir_cartao(fisico);
    const auto cartoes = banco->listar_cartoes();
    ASSERT_EQ(cartoes.size(), 1u);
    // The virtual card was created second and moves to id 1 after the deletion, so ids saved
    // earlier, such as virtual_, no longer apply.
    EXPECT_EQ(cartoes[0].id, 1);
    EXPECT_EQ(cartoes[0].nome, VIRTUAL);
    // The settled expense keeps the name of the deleted card as part of its record.
    EXPECT_EQ(banco->listar_despesas("Compra")[0].cartao_nome, "Ana - Nubank - Físico 4321");
}

TEST_F(Cartoes, CreditoDeFaturaComVencimentoConhecido) {
    compra(FISICO, 1000, "2026-08-15");
    compra(FISICO, 800, "2026-09-15");
    compra(FISICO, 300, "2026-10-15");
    // The sign is ignored: 1200 settles the 1000 of August, the remaining 200 goes to September,
    // and October stays untouched.
    banco->aplicar_credito_fatura(FISICO, -1200, "2026-09-10", "2026-09-15");
    auto lista = banco->listar_despesas("Compra");
    ASSERT_EQ(lista.size(), 3u);
    // Sorted by id, which is creation order, so the checks do not depend on how listar_despesas
    // orders its result.
    std::sort(lista.begin(), lista.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    EXPECT_EQ(lista[0].status, "Quitada");
    EXPECT_EQ(lista[0].data_pagamento, "2026-09-10");
    EXPECT_EQ(lista[0].atualizado_por, "Ana");
    EXPECT_DOUBLE_EQ(lista[1].valor_pago, 200);
    EXPECT_EQ(lista[1].status, "Parcial");
    EXPECT_DOUBLE_EQ(lista[2].valor_pago, 0);

    // Só a fatura de setembro (e a seguinte) em aberto: um pagamento dessa fatura não reduz nada.
    banco->aplicar_credito_fatura(FISICO, 500, "2026-09-10", "2026-09-15");
    // With August settled, the second payment leaves September at 200, although the first one had
    // spilled over into it.
    EXPECT_DOUBLE_EQ(banco->obter_despesa(lista[1].id)->valor_pago, 200);
}

TEST_F(Cartoes, EstornoComESemVencimentoDaFatura) {
    compra(FISICO, 100, "2026-08-15");
    compra(FISICO, 100, "2026-09-15");
    compra(FISICO, 100, "2026-10-15");
    // Estorno com vencimento: primeiro a própria fatura, depois as anteriores, nunca as seguintes.
    banco->aplicar_credito_fatura(FISICO, 150, "2026-09-01", "2026-09-15", false);
    EXPECT_DOUBLE_EQ(banco->obter_despesa(2)->valor_pago, 100);
    EXPECT_DOUBLE_EQ(banco->obter_despesa(1)->valor_pago, 50);
    // August has just 50 left to take. The other 450 is dropped and not carried into October.
    banco->aplicar_credito_fatura(FISICO, 500, "2026-09-01", "2026-09-15", false);
    EXPECT_DOUBLE_EQ(banco->obter_despesa(1)->valor_pago, 100);
    EXPECT_DOUBLE_EQ(banco->obter_despesa(3)->valor_pago, 0);

    // Sem vencimento: todas, da mais antiga; um resto de menos de meio centavo é descartado.
    compra(FISICO, 100, "2026-11-15");
    // October takes 100, and the 0.004 left over is too small to reach the November purchase.
    banco->aplicar_credito_fatura(FISICO, 100.004, "2026-09-01");
    EXPECT_DOUBLE_EQ(banco->obter_despesa(3)->valor_pago, 100);
    EXPECT_DOUBLE_EQ(banco->obter_despesa(4)->valor_pago, 0);
    banco->aplicar_credito_fatura(FISICO, 30, "2026-09-01");
    EXPECT_DOUBLE_EQ(banco->obter_despesa(4)->valor_pago, 30);
    // An empty card name and a zero amount are both ignored without an error.
    banco->aplicar_credito_fatura("", 30, "2026-09-01");
    banco->aplicar_credito_fatura(FISICO, 0, "2026-09-01");
    EXPECT_DOUBLE_EQ(banco->obter_despesa(4)->valor_pago, 30);
}

TEST_F(Cartoes, CartaoSemContaDeUmaLojaAntigaEContaExcluida) {
    // Cartões sem conta só vêm de versões antigas; o limite deles entra no total e numa linha própria.
    sql("INSERT INTO cartoes(nome, limite_total, banco_vinculado, criado_em, atualizado_em) "
        "VALUES ('Antigo', 700, '', 'x', 'x')");
    // A card without an account has a limit of its own: 700 less this 200 leaves 500, which joins
    // the untouched 5000 in the total of 5500.
    compra("Antigo", 200);
    EXPECT_DOUBLE_EQ(banco->limite_total_compartilhado(), 5700);
    EXPECT_EQ(banco->limite_por_conta(),
              (std::vector<std::pair<std::string, double>>{{"Ana - Nubank", 5000}, {"Sem conta vinculada", 700}}));
    const auto l = banco->limite_cartao("Antigo");
    EXPECT_DOUBLE_EQ(l.disponivel, 500);
    EXPECT_DOUBLE_EQ(banco->totais().limite_disponivel, 5500);
    // Excluir a conta deixa os cartões com o nome guardado, ainda agrupados por ele.
    banco->excluir_saldo(banco->obter_saldo_por_nome("Ana - Nubank")->id);
    EXPECT_FALSE(banco->conta_existe("Ana - Nubank"));
    EXPECT_EQ(banco->cartoes_da_conta("Ana - Nubank").size(), 2u);
    // Cards are grouped by the stored account name, so the shared limit still counts once, as 5000
    // and not 10000, after the account is gone.
    EXPECT_DOUBLE_EQ(banco->limite_da_conta("Ana - Nubank"), 5000);
}
