// Resgate pelos lotes mais antigos primeiro: valores de referência, limites de disponibilidade,
// modo por quantidade, impostos por família, e que a estimativa não grava e o resgate é tudo ou nada.
#include <cmath>

#include "store/banco.h"
#include "store/loja_teste.h"

namespace quillora {
namespace {

// Checks how a redemption is split across the lots of an asset, taxed and credited to an account.
// The tests build positions, ask for an estimate that gives a fraction per lot with its taxes, and
// in some cases go on to redeem and read the result back from the tables. The CDB figures need the
// fixture's clock to stand at 2026-03-10, because the lot's age decides both its yield and its
// tax. Ids are renumbered when a lot disappears, so an id taken before a redemption may point
// elsewhere afterwards.
class Resgate : public teste::LojaTeste {
protected:
    // Um CDB de 1000 aplicado há 10 dias que vale 1010 bruto (líquido 1002,635).
    std::int64_t cdb_dez_dias() {
        // The rate is worked backwards from a round result: 36.5 is 365 / 10, so ten days at this
        // yearly rate compound to exactly 1.01 and 1000 becomes 1010. Moving the clock or the
        // application date shifts the figures below.
        const double taxa = (std::pow(1.01, 36.5) - 1) * 100;
        return banco->adicionar_investimento({.tipo = "CDB",
                                              .nome = "CDB Banco X",
                                              .valor_aplicado = 1000,
                                              .taxa_anual = taxa,
                                              .data_aplicacao = "2026-02-28",
                                              .rentabilidade_tipo = "% ao ano"});
    }
    // The cost is not passed in: it follows from quantity times average price, so 5 at 10 is worth
    // 50. The quote needs a second call because that call takes the id. Lots created with the same
    // type and ticker are redeemed together.
    std::int64_t acao(std::string tipo, std::string ticker, double qtd, double pm, std::string data, double cot) {
        const auto id = banco->adicionar_investimento({.tipo = std::move(tipo),
                                                       .nome = ticker,
                                                       .ticker = ticker,
                                                       .quantidade = qtd,
                                                       .preco_medio = pm,
                                                       .data_aplicacao = std::move(data)});
        banco->atualizar_cotacao_investimento(id, cot);
        return id;
    }
};

// The full net value comes from a gain of 10: IOF on the tenth day takes 66 %, or 6.60, and IR
// takes 22.5 % of the remaining 3.40, or 0.765, which leaves 1010 - 7.365 = 1002.635.
TEST_F(Resgate, LiquidoDeQuinhentosDoCdb) {
    const auto id = cdb_dez_dias();
    EXPECT_NEAR(banco->investimento_valor_bruto(*banco->obter_investimento(id)), 1010, 1e-9);
    const auto est = banco->estimar_resgate_investimento_fifo(id, 500);
    EXPECT_NEAR(est.disponivel_liquido, 1002.635, 1e-9);
    ASSERT_EQ(est.partes.size(), 1u);
    // 500 / 1002.635 = 0.49869 of the lot. The same fraction scales the rest: gross 1010 gives
    // 503.67, IOF 6.60 gives 3.29 and IR 0.765 gives 0.38.
    EXPECT_NEAR(est.partes[0].frac, 0.49869, 1e-5);
    EXPECT_NEAR(est.bruto, 503.67, 0.005);
    EXPECT_NEAR(est.iof, 3.29, 0.005);
    EXPECT_NEAR(est.ir, 0.38, 0.005);
    EXPECT_NEAR(est.liquido_calculado, 500, 1e-9);
    EXPECT_EQ(contar("movimentacoes"), 0);  // a estimativa não grava

    const auto r = banco->resgatar_investimento_fifo(id, 500, 0, "Conta Nova");
    EXPECT_DOUBLE_EQ(r.liquido, 500);
    // No such account exists beforehand, so the redemption itself has to create it, with the
    // credit as its balance.
    EXPECT_DOUBLE_EQ(numero("SELECT valor FROM saldos WHERE nome = 'Conta Nova'"), 500.0);
    EXPECT_EQ(texto("SELECT tipo FROM saldos WHERE nome = 'Conta Nova'"), "Banco");
    const auto l = banco->obter_investimento(1).value();
    // Capital falls by its own share, 1000 × 0.49869 = 498.69, not by the gross 503.67, which also
    // carries yield.
    EXPECT_NEAR(l.valor_aplicado, 501.31, 0.005);
    ASSERT_EQ(r.lotes.size(), 1u);
    // With a start position of 0, rfind matches only at the beginning of the text, so this is a
    // prefix check.
    EXPECT_EQ(r.lotes[0].rfind("#1 28/02/2026 bruto R$ 503,67 capital R$ 498,69", 0), 0u) << r.lotes[0];
    EXPECT_EQ(texto("SELECT tipo FROM movimentacoes"), "Resgate de investimento");
    EXPECT_EQ(texto("SELECT descricao FROM movimentacoes"), "Resgate FIFO de CDB Banco X");
    EXPECT_EQ(texto("SELECT referencia FROM movimentacoes"), "1");
    const std::string nota = texto("SELECT observacao FROM movimentacoes");
    EXPECT_EQ(nota.rfind("Líquido solicitado: R$ 500,00 | Bruto necessário: R$ 503,67", 0), 0u) << nota;
    EXPECT_NE(nota.find(" | Destino: Conta Nova | Lotes: #1 28/02/2026"), std::string::npos) << nota;
}

TEST_F(Resgate, DisponibilidadeNoModoValor) {
    const auto id = cdb_dez_dias();
    EXPECT_EQ(erro([&] { banco->estimar_resgate_investimento_fifo(id, 1002.70); }),
              "Valor insuficiente no ativo. Disponível líquido estimado: R$ 1.002,63");
    EXPECT_EQ(erro([&] { banco->estimar_resgate_investimento_fifo(id); }),
              "Digite o valor líquido desejado ou a quantidade/cotas.");
    EXPECT_EQ(erro([&] { banco->estimar_resgate_investimento_fifo(7, 10); }), "Investimento não encontrado.");
    // The CDB was created without a quantity, so asking by quantity finds nothing to redeem even
    // though the lot has value.
    EXPECT_EQ(erro([&] { banco->estimar_resgate_investimento_fifo(id, 0, 1); }),
              "Quantidade insuficiente. Disponível: 0.00000000");
    // This is half a cent above the 1002.635 available and still passes, while 1002.70 is refused:
    // the check allows a small tolerance. The lot is then used up and its row goes away instead of
    // staying with a remnant.
    const auto r = banco->resgatar_investimento_fifo(id, 1002.64, 0, "Conta");
    EXPECT_DOUBLE_EQ(r.liquido, 1002.64);
    EXPECT_EQ(contar("investimentos"), 0);
}

TEST_F(Resgate, DozeCotasDeLotesDeDezECinco) {
    // This unrelated asset takes id 1 and must survive. The newer lot gets id 2 and the older one
    // id 3, so only sorting by date, not by id, puts 3 first.
    banco->adicionar_investimento({.tipo = "CDB", .nome = "Outro ativo", .valor_aplicado = 50});
    acao("FII", "MXRF11", 5, 10, "2026-02-01", 11);
    acao("FII", "MXRF11", 10, 9, "2026-01-01", 11);
    // Quantidade e valor juntos: vale a quantidade.
    const auto est = banco->estimar_resgate_investimento_fifo(2, 1, 12);
    ASSERT_EQ(est.partes.size(), 2u);
    EXPECT_EQ(est.partes[0].id, 3);
    EXPECT_DOUBLE_EQ(est.partes[0].frac, 1);
    EXPECT_EQ(est.partes[1].id, 2);
    // Lot 3 gives all its 10 units, and the missing 2 come from the 5 of lot 2: 2 / 5 = 0.4.
    EXPECT_NEAR(est.partes[1].frac, 0.4, 1e-12);
    EXPECT_DOUBLE_EQ(est.qtd, 12);
    // FII: 20 % de IR sobre o ganho (90 -> 110 e 20 -> 22).
    EXPECT_NEAR(est.ir, (20 + 2) * 0.2, 1e-9);

    banco->resgatar_investimento_fifo(2, 0, 12, "Corretora");
    EXPECT_EQ(contar("investimentos"), 2);
    const auto restante = banco->obter_investimento(2).value();  // ids refeitos 1..n
    EXPECT_EQ(restante.data_aplicacao, "2026-02-01");
    EXPECT_NEAR(restante.quantidade, 3, 1e-12);
    // The three units left keep their average price of 10, so their cost is 30.
    EXPECT_NEAR(restante.valor_aplicado, 30, 1e-9);
    EXPECT_NEAR(restante.preco_medio, 10, 1e-9);
    EXPECT_NEAR(numero("SELECT valor FROM saldos WHERE nome = 'Corretora'"), 12 * 11 - 4.4, 1e-9);
    EXPECT_NE(texto("SELECT observacao FROM movimentacoes").find("Líquido solicitado: por quantidade"),
              std::string::npos);
}

TEST_F(Resgate, ImpostosPorFamilia) {
    // Ação no prejuízo: sem IR, líquido = bruto.
    const auto id = acao("Ação BR", "PETR4", 10, 30, "2026-01-01", 25);
    auto est = banco->estimar_resgate_investimento_fifo(id, 0, 10);
    EXPECT_DOUBLE_EQ(est.ir, 0);
    EXPECT_DOUBLE_EQ(est.liquido, 250);
    // "Outro" paga 15 % sobre o ganho no resgate.
    const auto outro = banco->adicionar_investimento({.tipo = "Outro", .nome = "Consórcio", .valor_aplicado = 100});
    // The current value is written straight to the table: a gain of 20 pays 3 of tax, which leaves
    // 117 net. Redeeming 50 then carries 50 / 117 of that tax, about 1.28.
    sql("UPDATE investimentos SET valor_atual = 120 WHERE id = " + std::to_string(outro));
    est = banco->estimar_resgate_investimento_fifo(outro, 50);
    EXPECT_NEAR(est.disponivel_liquido, 117, 1e-9);
    EXPECT_NEAR(est.ir, 3 * 50 / 117.0, 1e-9);
}

TEST_F(Resgate, FalhaNaoMudaNada) {
    const auto id = cdb_dez_dias();
    banco->adicionar_saldo("Conta", "Banco", 10);
    // Counted after the account is created, so anything that step records does not disturb the
    // comparison.
    const int movimentos = contar("movimentacoes");
    EXPECT_EQ(erro([&] { banco->resgatar_investimento_fifo(id, 500, 0, "  "); }), "Escolha o banco de destino.");
    const auto l = banco->obter_investimento(id).value();
    EXPECT_DOUBLE_EQ(l.valor_aplicado, 1000);
    EXPECT_EQ(contar("movimentacoes"), movimentos);
    EXPECT_DOUBLE_EQ(numero("SELECT valor FROM saldos WHERE nome = 'Conta'"), 10);
    // Here the destination is valid and the amount is what fails, so the refusal comes from the
    // other check; the capital must still be whole.
    EXPECT_EQ(erro([&] { banco->resgatar_investimento_fifo(id, 2000, 0, "Conta"); }),
              "Valor insuficiente no ativo. Disponível líquido estimado: R$ 1.002,63");
    EXPECT_DOUBLE_EQ(banco->obter_investimento(id)->valor_aplicado, 1000);
}

}  // namespace
}  // namespace quillora
