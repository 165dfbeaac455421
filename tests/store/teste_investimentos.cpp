// Lotes de investimento na loja: validação, tipos de rentabilidade, ordem de exibição, valores
// bruto e líquido, recálculo, RDB agregado, cotação de BDR, grupos, somas por conta e o total.
#include <cmath>

#include "invest/regras.h"
#include "store/banco.h"
#include "store/loja_teste.h"

namespace quillora {
namespace {

// Fixture for investment lots: cdb and acao insert a lot through the store and return its id, and
// lote reads the stored row back. The expected figures hold for a store whose current day is
// 2026-03-10, the date the snapshot is looked up under, so a CDB dated 2025-03-10 is exactly one
// year old.
class Investimentos : public teste::LojaTeste {
protected:
    // taxa is read according to rent: 100 with "% do CDI" means the full CDI, while 12 with "% ao
    // ano" means 12 % a year. An empty conta leaves the lot without a linked account.
    std::int64_t cdb(double aplicado, std::string data, std::string rent = "% do CDI", double taxa = 100,
                     std::string conta = "") {
        return banco->adicionar_investimento({.tipo = "CDB",
                                              .nome = "CDB Banco X",
                                              .valor_aplicado = aplicado,
                                              .taxa_anual = taxa,
                                              .data_aplicacao = std::move(data),
                                              .rentabilidade_tipo = std::move(rent),
                                              .conta_vinculada = std::move(conta)});
    }
    // The ticker also serves as the name, and valor_aplicado is left out on purpose: the store
    // derives it from quantity times average price, so 10 at 30 becomes 300.
    std::int64_t acao(std::string tipo, std::string ticker, double qtd, double pm, std::string data = "2026-01-05",
                      std::string conta = "") {
        return banco->adicionar_investimento({.tipo = std::move(tipo),
                                              .nome = ticker,
                                              .ticker = ticker,
                                              .quantidade = qtd,
                                              .preco_medio = pm,
                                              .data_aplicacao = std::move(data),
                                              .conta_vinculada = std::move(conta)});
    }
    // Returns a copy of the row, so a test has to call it again after a change to see new values.
    // With an unknown id, value() throws and the test fails there.
    Investimento lote(std::int64_t id) { return banco->obter_investimento(id).value(); }
};

TEST_F(Investimentos, CdbNoCdiUmAno) {
    // Both indicators come before the lot because this test asks for no recalculation: the row
    // read back must already carry the estimate made with them.
    banco->set_indicador("cdi_anual", 10.65);
    banco->set_indicador("selic_anual", 14.9);
    const auto id = cdb(1000, "2025-03-10");
    const auto l = lote(id);
    // 100 % of a 10.65 % CDI over exactly one year turns 1000 into 1106.50.
    EXPECT_NEAR(l.valor_atual, 1106.50, 1e-9);
    EXPECT_NEAR(l.rendimento_bruto_estimado, 106.50, 1e-9);
    // At 365 days the regressive table charges 17.5 %, and only on the gain: 106.50 × 0.175 =
    // 18.6375, which leaves 1087.8625 net. IOF plays no part after the first 30 days.
    EXPECT_NEAR(l.imposto_estimado, 106.50 * 0.175, 1e-9);
    EXPECT_DOUBLE_EQ(l.taxa_atual, 10.65);
    // The comparison is the lot's rate minus the Selic, here -4.25, so a negative number means the
    // lot pays less than the Selic.
    EXPECT_NEAR(l.selic_comparacao, 10.65 - 14.9, 1e-12);
    EXPECT_EQ(l.rentabilidade_tipo, "% do CDI");
    EXPECT_EQ(l.classe_tributaria, "Renda fixa com IR regressivo e IOF");
    EXPECT_EQ(l.criado_por, "Ana");
    EXPECT_EQ(l.observacao, aviso_tributario_investimento("CDB"));
    EXPECT_NEAR(banco->investimento_valor_atual(l), 1106.50 - 106.50 * 0.175, 1e-9);
    // O total da loja é o líquido dos lotes, e a foto do dia também.
    EXPECT_NEAR(banco->totais().investimentos, 1087.8625, 1e-9);
    EXPECT_NEAR(numero("SELECT investimento_total FROM historico WHERE data = '2026-03-10'"), 1087.8625, 1e-9);
}

TEST_F(Investimentos, ValidacoesNaoGravamNada) {
    // Each entry breaks one rule so that its message can be told apart. A name made of spaces
    // counts as missing, and -5 must get the message about negatives, not the one asking for an
    // applied amount.
    const struct {
        DadosInvestimento dados;
        const char* mensagem;
    } casos[] = {
        {{.tipo = "CDB", .nome = "  ", .valor_aplicado = 10}, "Informe o nome do investimento."},
        {{.tipo = "Ação BR", .nome = "Petrobras", .quantidade = 10, .preco_medio = 30},
         "Para bolsa/cripto, informe o ticker/código. Ex: PETR4, MXRF11, AAPL34, AAPL, BTC."},
        {{.tipo = "CDB", .nome = "CDB"}, "Informe o valor aplicado em renda fixa/Tesouro."},
        {{.tipo = "Tesouro Direto", .nome = "Selic"}, "Informe o valor aplicado em renda fixa/Tesouro."},
        {{.tipo = "CDB", .nome = "CDB", .valor_aplicado = -5},
         "Quantidade, preço médio e valor aplicado não podem ser negativos."},
    };
    for (const auto& c : casos) EXPECT_EQ(erro([&] { banco->adicionar_investimento(c.dados); }), c.mensagem);
    // Counted after all the refusals, so a single row left behind by any of them would show here.
    EXPECT_EQ(contar("investimentos"), 0);
    // Editar um CDB para valor 0 é aceito.
    const auto id = cdb(1000, "2026-01-01");
    // The edit replaces the stored amount instead of merging: valor_aplicado is omitted, so its
    // default 0 overwrites the 1000. Adding the same data would be refused.
    banco->atualizar_investimento(id, {.tipo = "CDB", .nome = "CDB zerado", .data_aplicacao = "2026-01-01"});
    EXPECT_DOUBLE_EQ(lote(id).valor_aplicado, 0);
    EXPECT_EQ(erro([&] { banco->atualizar_investimento(99, {.tipo = "CDB", .nome = "x"}); }),
              "Investimento não encontrado.");
}

TEST_F(Investimentos, TiposDeRentabilidadeForcados) {
    // Inclusion and edit have different defaults for a blank type: a CDB gets "% do CDI" when
    // added but "% ao ano" when edited, and "Outro" goes from "Manual" to "% ao ano". Tesouro and
    // FII ignore what was typed and keep their online type in both paths.
    const struct {
        const char* tipo;
        const char* dado;
        const char* esperado_inclusao;
        const char* esperado_edicao;
    } casos[] = {
        {"CDB", "", "% do CDI", "% ao ano"},
        {"CDB", "Cotação online", "% do CDI", "% do CDI"},
        {"CDB", "% ao mês", "% ao mês", "% ao mês"},
        {"Tesouro IPCA+ / Híbrido", "% ao ano", "Tesouro Direto online", "Tesouro Direto online"},
        {"FII", "Manual", "Cotação online", "Cotação online"},
        {"Outro", "", "Manual", "% ao ano"},
    };
    for (const auto& c : casos) {
        // One set of data has to pass validation for every type in the table. The ticker satisfies
        // FII, and quantity 1 at price 10 stands in for the applied amount that fixed income
        // requires.
        DadosInvestimento d{.tipo = c.tipo,
                            .nome = "X",
                            .ticker = "XPTO11",
                            .quantidade = 1,
                            .preco_medio = 10,
                            .rentabilidade_tipo = c.dado};
        const auto id = banco->adicionar_investimento(d);
        EXPECT_EQ(lote(id).rentabilidade_tipo, c.esperado_inclusao) << c.tipo << " / " << c.dado;
        // Sends the original d again, not the type the inclusion stored, so a blank type reaches
        // the edit still blank and gets the edit's own default.
        banco->atualizar_investimento(id, d);
        EXPECT_EQ(lote(id).rentabilidade_tipo, c.esperado_edicao) << c.tipo << " / " << c.dado;
    }
    // Renda fixa guarda ticker vazio? Não: o ticker digitado fica em maiúsculas, como veio.
    EXPECT_EQ(lote(1).ticker, "XPTO11");
}

TEST_F(Investimentos, OrdemDeExibicaoERenumeracao) {
    // Lots go in out of display order and with a lowercase ticker, so the expected list can come
    // neither from insertion order nor from the text as typed.
    acao("Ação BR", "petr4", 10, 30);
    acao("FII", "MXRF11", 10, 10);
    cdb(500, "2026-01-01");
    banco->adicionar_investimento({.tipo = "Outro", .nome = "Consórcio", .valor_aplicado = 100});
    banco->adicionar_investimento({.tipo = "Tesouro Direto", .nome = "Selic", .valor_aplicado = 100});
    acao("Ação BR", "BBAS3", 5, 20);
    std::vector<std::string> nomes;
    // Lots without a ticker are identified by name, which lets one list cover fixed income and
    // stocks. Types are grouped first, then BBAS3 precedes PETR4 although it was added last.
    for (const auto& l : banco->listar_investimentos()) nomes.push_back(l.ticker.empty() ? l.nome : l.ticker);
    EXPECT_EQ(nomes, (std::vector<std::string>{"CDB Banco X", "Selic", "MXRF11", "BBAS3", "PETR4", "Consórcio"}));
    // Deleting closes the gap: six lots with ids 1 to 6 become 1 to 5. An id kept from before a
    // deletion may therefore point to another lot.
    banco->excluir_investimento(2);
    std::vector<std::int64_t> ids;
    for (const auto& l : banco->listar_investimentos()) ids.push_back(l.id);
    // The listing follows display order, not id order, so the ids are sorted before the
    // comparison.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}

TEST_F(Investimentos, ValorBrutoDosLotes) {
    const auto id = acao("Ação BR", "PETR4", 10, 30);
    // With preco_atual at zero the gross value has to fall back to cotacao_atual: 10 × 35 = 350.
    sql("UPDATE investimentos SET preco_atual = 0, cotacao_atual = 35 WHERE id = 1");
    EXPECT_DOUBLE_EQ(banco->investimento_valor_bruto(lote(id)), 350);
    // Renda variável com lucro: 15 % de IR sobre o ganho.
    EXPECT_DOUBLE_EQ(banco->investimento_valor_atual(lote(id)), 350 - 50 * 0.15);

    // Works on a copy in memory to walk the remaining fallbacks without touching the row: no
    // quantity gives valor_atual, 1200, and with that at zero too the applied 300 is used.
    Investimento sem_qtd = lote(id);
    sem_qtd.quantidade = 0;
    sem_qtd.valor_atual = 1200;
    EXPECT_DOUBLE_EQ(banco->investimento_valor_bruto(sem_qtd), 1200);
    sem_qtd.valor_atual = 0;
    EXPECT_DOUBLE_EQ(banco->investimento_valor_bruto(sem_qtd), 300);

    // Renda fixa sem valor guardado: estimativa na hora da leitura.
    banco->set_indicador("cdi_anual", 10.65);
    const auto c = cdb(1000, "2025-03-10");
    // Id 2 is the CDB just added, the second lot in this test. Clearing its stored value forces
    // the estimate to be made on reading.
    sql("UPDATE investimentos SET valor_atual = 0 WHERE id = 2");
    EXPECT_NEAR(banco->investimento_valor_bruto(lote(c)), 1106.50, 1e-9);
}

TEST_F(Investimentos, RecalculaTodosComIndicadoresNovos) {
    // The CDB is added before the CDI is set, so the 1106.50 below must come from the
    // recalculation.
    const auto id = cdb(1000, "2025-03-10");
    banco->adicionar_investimento({.tipo = "Outro", .nome = "Consórcio", .valor_aplicado = 100});
    banco->set_indicador("cdi_anual", 10.65);
    // Two lots exist but the count is 1, because "Outro" is not recalculated.
    EXPECT_EQ(banco->recalcular_todos_investimentos(), 1);
    EXPECT_NEAR(lote(id).valor_atual, 1106.50, 1e-9);
}

TEST_F(Investimentos, OutroNuncaRecalculado) {
    const auto id = banco->adicionar_investimento(
        {.tipo = "Outro", .nome = "Consórcio", .valor_aplicado = 100, .observacao = "minha"});
    // False tells the caller that nothing was recalculated; the user's own note must survive, not
    // be replaced by the tax notice.
    EXPECT_FALSE(banco->recalcular_investimento(lote(id)));
    EXPECT_EQ(lote(id).observacao, "minha");
    EXPECT_EQ(lote(id).classe_tributaria, "Manual/Revisar contador");
    // No tax is taken off a manual lot, so its net value equals the 100 applied.
    EXPECT_DOUBLE_EQ(banco->investimento_valor_atual(lote(id)), 100);
}

TEST_F(Investimentos, SemTaxaUsaSelicEAvisa) {
    banco->set_indicador("selic_anual", 10);
    // A rate of 0 counts as no rate at all, not as zero yield: the Selic of 10 % takes over and
    // one year gives 1100.
    const auto id = cdb(1000, "2025-03-10", "% do CDI", 0);
    const auto l = lote(id);
    EXPECT_NEAR(l.valor_atual, 1100, 1e-9);
    EXPECT_NE(l.observacao.find("ATENÇÃO: este investimento está sem rentabilidade cadastrada, então o valor está "
                                "sendo estimado pela SELIC (10.00% a.a.)"),
              std::string::npos)
        << l.observacao;
}

TEST_F(Investimentos, PosicaoAgregadaDeRdb) {
    banco->ajustar_investimento_rdb("Nubank", -100, "2026-03-01");  // resgate sem posição: nada
    EXPECT_EQ(contar("investimentos"), 0);
    // The first positive amount creates the position; later calls for the same account add to or
    // subtract from that row.
    banco->ajustar_investimento_rdb("Nubank", 500, "2026-03-01");
    auto l = lote(1);
    EXPECT_EQ(l.nome, "RDB - Nubank");
    EXPECT_EQ(l.tipo, "CDB");
    EXPECT_EQ(l.conta_vinculada, "Nubank");
    EXPECT_DOUBLE_EQ(l.quantidade, 1);
    EXPECT_EQ(l.rentabilidade_tipo, "% do CDI");
    banco->ajustar_investimento_rdb("Nubank", 200, "2026-03-05");
    EXPECT_DOUBLE_EQ(lote(1).valor_aplicado, 700);
    // Quantity stays at 1, so the average price has to carry the whole applied amount and rises
    // with it: 500 + 200 = 700.
    EXPECT_DOUBLE_EQ(lote(1).preco_medio, 700);
    // Withdrawing 800 from 700 stops at zero instead of going negative, and the emptied row is
    // kept.
    banco->ajustar_investimento_rdb("Nubank", -800, "2026-03-06");
    l = lote(1);
    EXPECT_DOUBLE_EQ(l.valor_aplicado, 0);
    EXPECT_DOUBLE_EQ(l.quantidade, 1);
    EXPECT_EQ(contar("investimentos"), 1);
}

TEST_F(Investimentos, CotacaoDeBdrForaDeEscala) {
    const auto id = acao("BDR", "AAPL34", 10, 106);
    // A quote of 435 is about four times the average price of 106, so it is divided by 4 to 108.75
    // before being stored. The 10 units are then worth 1087.50, and the note records the factor.
    banco->atualizar_cotacao_investimento(id, 435, "Yahoo AAPL34.SA BRL");
    const auto l = lote(id);
    EXPECT_DOUBLE_EQ(l.cotacao_atual, 108.75);
    EXPECT_DOUBLE_EQ(l.preco_atual, 108.75);
    EXPECT_DOUBLE_EQ(l.valor_atual, 1087.5);
    EXPECT_NE(l.observacao.find("ajustada por fator 4."), std::string::npos);
    EXPECT_EQ(l.fonte_atualizacao, "Yahoo AAPL34.SA BRL");
    EXPECT_DOUBLE_EQ(l.taxa_atual, 15);
    banco->atualizar_cotacao_investimento(99, 1);  // id inexistente: nada
}

TEST_F(Investimentos, GruposContasETotal) {
    // The two PETR4 lots differ in the case of the ticker, and must still merge into one group: 15
    // units and 10 × 30 + 5 × 32 = 460.
    acao("Ação BR", "PETR4", 10, 30, "2026-01-05", "Itaú");
    acao("Ação BR", "petr4", 5, 32, "2026-02-05", "Itaú");
    acao("FII", "MXRF11", 100, 10, "2026-01-05");
    cdb(5000, "2026-03-10", "% ao ano", 12, "Nubank");
    const auto grupos = banco->investimentos_agrupados();
    ASSERT_EQ(grupos.size(), 3u);
    EXPECT_EQ(grupos[0].ticker, "PETR4");
    EXPECT_DOUBLE_EQ(grupos[0].quantidade, 15);
    EXPECT_DOUBLE_EQ(grupos[0].aplicado, 460);
    // The filter takes the group's name, "FIIs", not the lot type "FII".
    EXPECT_EQ(banco->investimentos_agrupados("FIIs").size(), 1u);

    const auto contas = banco->investimentos_por_conta();
    ASSERT_EQ(contas.size(), 3u);
    // Accounts come with the largest value first: 5000, 1000, 460. Lots without an account share
    // one entry of their own.
    EXPECT_EQ(contas[0].first, "Nubank");
    EXPECT_EQ(contas[1].first, "Sem conta vinculada");
    EXPECT_EQ(contas[2].first, "Itaú");
    // The total equals the applied amounts because no lot has a gain yet: the stocks have no quote
    // and the CDB was applied today, so there is no tax to take off.
    EXPECT_DOUBLE_EQ(banco->total_investimentos_atual(), 460 + 1000 + 5000);

    // "Ação" also finds lots of type "Ação BR", and spaces and case in the ticker are ignored. The
    // oldest lot must come first.
    const auto fifo = banco->lotes_investimento_fifo("Ação", " Petr4 ");
    ASSERT_EQ(fifo.size(), 2u);
    EXPECT_EQ(fifo[0].data_aplicacao, "2026-01-05");
    EXPECT_EQ(banco->aplicacoes_investimento("Ação BR", "petr4", "").size(), 2u);
    EXPECT_EQ(banco->aplicacoes_investimento("CDB", "", "CDB Banco X").size(), 1u);
    // Unlike tickers, names are compared with case, so the lowercase name finds nothing.
    EXPECT_EQ(banco->aplicacoes_investimento("CDB", "", "cdb banco x").size(), 0u);
}

}  // namespace
}  // namespace quillora

namespace quillora {
namespace {

class AplicarDoSaldo : public teste::LojaTeste {};

TEST_F(AplicarDoSaldo, DebitaIncluiERegistraOuNadaMuda) {
    // One cent short of the 1000 to be applied, to test the limit of the balance check.
    banco->adicionar_saldo("Nubank", "Banco", 999.99);
    const DadosInvestimento cdb{.tipo = "CDB", .nome = "CDB Nubank", .valor_aplicado = 1000, .taxa_anual = 100};
    EXPECT_EQ(erro([&] { banco->aplicar_investimento_de_saldo("Nubank", cdb, "Aplicação em CDB Nubank", "CDB", ""); }),
              "Saldo insuficiente em Nubank. Disponível: R$ 999,99");
    EXPECT_EQ(erro([&] { banco->aplicar_investimento_de_saldo("Inter", cdb, "x", "x", ""); }),
              "Banco de origem não encontrado.");
    // A inclusão recusa (sem nome): o débito é desfeito.
    DadosInvestimento sem_nome = cdb;
    sem_nome.nome = "";
    // 500 fits the balance, so the call gets past that check and fails on the missing name, which
    // is what puts the undo to the test.
    sem_nome.valor_aplicado = 500;
    EXPECT_EQ(erro([&] { banco->aplicar_investimento_de_saldo("Nubank", sem_nome, "x", "x", ""); }),
              "Informe o nome do investimento.");
    EXPECT_DOUBLE_EQ(banco->obter_saldo_por_nome("Nubank")->valor, 999.99);
    EXPECT_EQ(contar("investimentos"), 0);

    DadosInvestimento ok = cdb;
    ok.valor_aplicado = 500;
    const auto id = banco->aplicar_investimento_de_saldo("Nubank", ok, "Aplicação em CDB Nubank", "CDB Nubank",
                                                         "Valor saiu do saldo e foi lançado em investimentos.");
    EXPECT_NEAR(banco->obter_saldo_por_nome("Nubank")->valor, 499.99, 1e-9);
    // ok has no linked account, so the store must have filled it in from the bank that paid.
    EXPECT_EQ(banco->obter_investimento(id)->conta_vinculada, "Nubank");
    EXPECT_EQ(texto("SELECT descricao FROM movimentacoes WHERE tipo = 'Aplicação em investimento'"),
              "Aplicação em CDB Nubank");
    EXPECT_EQ(numero("SELECT valor FROM movimentacoes WHERE tipo = 'Aplicação em investimento'"), 500);
}

}  // namespace
}  // namespace quillora
