// Proventos: registro único, crédito só nas contas que tinham o ativo na data, eventos futuros,
// total recebido e o dinheiro de proventos movido por transferências e retiradas.
#include "store/banco.h"
#include "store/loja_teste.h"

namespace quillora {
namespace {

// Fixture for dividends: two accounts start with 100 each and hold lots of the same FII bought on
// different dates. The purchase date therefore decides which account a payment reaches.
class Proventos : public teste::LojaTeste {
protected:
    void SetUp() override {
        LojaTeste::SetUp();
        banco->adicionar_saldo("A", "Banco", 100);
        banco->adicionar_saldo("B", "Banco", 100);
        lote(100, "2026-02-10", "A");
        lote(50, "2026-03-10", "B");  // comprado hoje: fora do provento pago ontem
    }
    // Adds lots that differ only in quantity, date and account, the three things that decide who
    // is credited and how much.
    void lote(double qtd, std::string data, std::string conta) {
        banco->adicionar_investimento({.tipo = "FII",
                                       .nome = "Maxi Renda",
                                       .ticker = "MXRF11",
                                       .quantidade = qtd,
                                       .preco_medio = 10,
                                       .data_aplicacao = std::move(data),
                                       .conta_vinculada = std::move(conta)});
    }
    // The account must exist, since the optional is read without a check; a test for a missing
    // account queries the store directly.
    double saldo(const std::string& conta) { return banco->obter_saldo_por_nome(conta)->valor; }
};

TEST_F(Proventos, CreditaSoQuemTinhaNaData) {
    banco->registrar_provento(" mxrf11 ", "Maxi Renda", "2026-03-09", "2026-03-09", 0.10);
    banco->registrar_provento("MXRF11", "Maxi Renda", "2026-03-09", "2026-03-09", 0.10000001);  // repetido
    ASSERT_EQ(contar("proventos"), 1);
    // 100 units at 0.10 add 10 to the initial 100. The repeated event, with a value different only
    // in the eighth decimal, must not credit again.
    EXPECT_NEAR(saldo("A"), 110, 1e-9);
    EXPECT_DOUBLE_EQ(saldo("B"), 100);
    EXPECT_EQ(texto("SELECT conta_destino FROM proventos"), "A");
    EXPECT_EQ(numero("SELECT creditado_saldo FROM proventos"), 1);
    EXPECT_EQ(texto("SELECT criado_por FROM proventos"), "Ana");
    EXPECT_EQ(texto("SELECT observacao FROM movimentacoes WHERE tipo = 'Provento recebido'"),
              "Provento creditado automaticamente em A. Valor por cota/ação: R$ 0,10 | Data: 09/03/2026");
    EXPECT_NEAR(banco->saldo_proventos_conta("A"), 10, 1e-9);
    EXPECT_NEAR(banco->total_proventos_recebidos(), 10, 1e-9);

    // Evento da semana que vem: registrado, sem crédito, fora do total.
    banco->registrar_provento("MXRF11", "", "2026-03-17", "", 0.2);
    EXPECT_EQ(contar("proventos"), 2);
    EXPECT_NEAR(saldo("A"), 110, 1e-9);
    // The flag stays at 0 until the event is paid, which keeps it apart from the credited one.
    EXPECT_EQ(numero("SELECT creditado_saldo FROM proventos WHERE valor = 0.2"), 0);
    EXPECT_NEAR(banco->total_proventos_recebidos(), 10, 1e-9);
    const auto lista = banco->listar_proventos();
    ASSERT_EQ(lista.size(), 2u);
    // The latest payment date comes first, so the future event heads the list. No source was
    // given, and "online" is the default.
    EXPECT_EQ(lista[0].data_pagamento, "2026-03-17");
    EXPECT_EQ(lista[0].status, "Previsto");
    EXPECT_EQ(lista[0].fonte, "online");
    // The argument limits how many events are returned.
    EXPECT_EQ(banco->listar_proventos(1).size(), 1u);

    // Valor zero ou ticker vazio: nada.
    banco->registrar_provento("MXRF11", "", "2026-03-01", "", 0);
    banco->registrar_provento(" ", "", "2026-03-01", "", 1);
    EXPECT_EQ(contar("proventos"), 2);
}

TEST_F(Proventos, ContaQueNaoExisteMaisNaoRecebe) {
    lote(10, "2026-01-01", "Conta Fechada");
    lote(20, "2026-01-01", "");  // sem conta: entra no total, não recebe
    banco->registrar_provento("MXRF11", "", "2026-03-09", "2026-03-09", 1.0);
    // The destination lists the accounts of the lots that held the asset, even one that no longer
    // exists and gets no credit.
    EXPECT_EQ(texto("SELECT conta_destino FROM proventos"), "A, Conta Fechada");
    EXPECT_NEAR(saldo("A"), 200, 1e-9);
    EXPECT_FALSE(banco->obter_saldo_por_nome("Conta Fechada"));
    // 100 + 10 + 20 units at 1.00 give 130; B's 50 units were bought after the payment date and
    // stay out.
    EXPECT_NEAR(banco->total_proventos_recebidos(), 130, 1e-9);
}

TEST_F(Proventos, TransferenciasERetiradas) {
    banco->registrar_provento("MXRF11", "", "2026-03-09", "2026-03-09", 0.10);
    // Moves both records together: dividends go from 10 to 6 in A and from 0 to 4 in B, and the
    // real balances become 106 and 104.
    banco->transferir_proventos("A", "B", 4);
    EXPECT_NEAR(banco->saldo_proventos_conta("A"), 6, 1e-9);
    EXPECT_NEAR(banco->saldo_proventos_conta("B"), 4, 1e-9);
    EXPECT_NEAR(saldo("A"), 106, 1e-9);
    EXPECT_NEAR(saldo("B"), 104, 1e-9);
    EXPECT_EQ(texto("SELECT observacao FROM movimentacoes WHERE tipo = 'Transferência de proventos'"),
              "Transferência de proventos realizada em 10/03/2026 às 09:30");
    const auto contas = banco->contas_com_proventos_recebidos();
    ASSERT_EQ(contas.size(), 2u);
    EXPECT_EQ(contas[0].first, "A");

    // Each refusal must leave the balances alone, since the cases share the 6.00 left in A. Asking
    // for 7 fails although A really holds 106, and "a" counts as the same account as "A".
    const struct {
        const char* origem;
        const char* destino;
        double valor;
        const char* mensagem;
    } transf[] = {
        {"", "B", 1, "Escolha a conta de origem dos proventos."},
        {"A", " ", 1, "Escolha a conta de destino."},
        {"A", "a", 1, "Não é possível transferir proventos para a mesma conta."},
        {"A", "B", 0, "Valor precisa ser maior que zero."},
        {"A", "B", 7, "Saldo de proventos insuficiente em A. Disponível: R$ 6,00"},
        {"A", "Z", 1, "Conta de origem ou destino não encontrada."},
    };
    for (const auto& c : transf)
        EXPECT_EQ(erro([&] { banco->transferir_proventos(c.origem, c.destino, c.valor); }), c.mensagem) << c.origem;
    EXPECT_EQ(erro([&] { banco->sacar_proventos_em_dinheiro("A", 7); }),
              "Saldo de proventos insuficiente em A. Disponível: R$ 6,00");
    // Proventos registrados, mas o dinheiro real já saiu da conta.
    sql("UPDATE saldos SET valor = 2 WHERE nome = 'A'");
    // 5 fits the 6.00 of dividends but not the 2.00 really in the account, so both limits are
    // checked and each has its own message.
    EXPECT_EQ(erro([&] { banco->sacar_proventos_em_dinheiro("A", 5); }),
              "A conta A tem proventos registrados, mas o saldo real atual é menor. Disponível na conta: R$ 2,00");
    banco->sacar_proventos_em_dinheiro("A", 1.5, "  ");
    // The withdrawal lowers both numbers by 1.50: the real balance from 2 to 0.50 and the
    // dividends from 6 to 4.50. The blank note becomes "sem observação".
    EXPECT_NEAR(saldo("A"), 0.5, 1e-9);
    EXPECT_NEAR(banco->saldo_proventos_conta("A"), 4.5, 1e-9);
    EXPECT_EQ(texto("SELECT observacao FROM movimentacoes WHERE tipo = 'Retirada de proventos'"),
              "Retirada de proventos em dinheiro para: sem observação");
    EXPECT_EQ(texto("SELECT destino FROM movimentacoes WHERE tipo = 'Retirada de proventos'"), "Fora do aplicativo");
    // An empty account name gives zero instead of an error.
    EXPECT_DOUBLE_EQ(banco->saldo_proventos_conta(""), 0);
}

}  // namespace
}  // namespace quillora
