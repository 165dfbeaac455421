// Dados de um período, rótulos de mês e o texto de quem gerou o relatório.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/caminhos.h"
#include "reports/apoio_relatorios.h"
#include "reports/dados_relatorio.h"
#include "users/auth_manager.h"

namespace quillora::teste {
namespace {

using namespace relatorios;

// Checks how a report's data is gathered for a date range, from month labels to the filtered lists
// and totals, and how its author line is worded. The month tests need no store; the others start
// with an empty one under a clock stopped at 10 March 2026. They add rows through the store's own
// calls, then use raw SQL to force dates and states, and finally read the result back. The SQL
// must run before the report data is built, since the lists are compared as they stood at that
// call.
bool tem_id(const std::vector<DespesaComFiguras>& lista, std::int64_t id) {
    return std::any_of(lista.begin(), lista.end(), [&](const DespesaComFiguras& d) { return d.row.id == id; });
}

TEST(MesesDoRelatorio, RotulosELimitesDosMeses) {
    struct Caso {
        std::string rotulo, inicio, fim;
    };
    // The February cases cover the leap year rule: 2028 is divisible by 4, 2100 by 100 but not by
    // 400, and 2000 by 400. Year 0999 checks that the leading zero survives in both directions.
    for (const Caso& c : std::vector<Caso>{{"Fevereiro 2028", "2028-02-01", "2028-02-29"},
                                           {"Fevereiro 2100", "2100-02-01", "2100-02-28"},
                                           {"Fevereiro 2000", "2000-02-01", "2000-02-29"},
                                           {"Março 2026", "2026-03-01", "2026-03-31"},
                                           {"Dezembro 0999", "0999-12-01", "0999-12-31"}}) {
        EXPECT_EQ(_mes_ano_para_iso(c.rotulo), std::make_pair(c.inicio, c.fim)) << c.rotulo;
        EXPECT_EQ(_mes_ano_br(c.inicio), c.rotulo == "Dezembro 0999" ? "Dezembro 0999" : c.rotulo);
    }
    // Labels must match exactly: capital letter, cedilla, a single space and a numeric year.
    // Anything else throws instead of picking a month.
    for (const std::string ruim : {"fevereiro 2028", "Fevereiro", "Fevereiro 20x8", "", "Marco 2026", "Março  2026"})
        EXPECT_THROW(_mes_ano_para_iso(ruim), ErroValidacao) << ruim;
    EXPECT_EQ(_mes_ano_br("2026-03-10T09:30:00"), "Março 2026");
    // The reverse conversion doesn't throw on a date it can't read; it returns an empty label, so
    // callers have to handle that.
    EXPECT_EQ(_mes_ano_br("10/03/2026"), "");
    EXPECT_EQ(_mes_ano_br(""), "");
}

TEST(MesesDoRelatorio, OpcoesVaoDe36MesesAntesA18Depois) {
    // This test has no store fixture, so it stops the clock itself; the list is built around the
    // current month.
    RelogioParado relogio("2026-03-10");
    const auto opcoes = _opcoes_mes_ano();
    // 36 months back, the current one and 18 ahead make 55, which puts the current month at index
    // 36.
    ASSERT_EQ(opcoes.size(), 55u);
    EXPECT_EQ(opcoes.front(), "Março 2023");
    EXPECT_EQ(opcoes[36], "Março 2026");
    EXPECT_EQ(opcoes.back(), "Setembro 2027");
    // Virada de ano no meio da lista.
    EXPECT_EQ(_opcoes_mes_ano(1, 1), (std::vector<std::string>{"Fevereiro 2026", "Março 2026", "Abril 2026"}));
}

using DadosDoPeriodo = LojaRelatorio;

TEST_F(DadosDoPeriodo, IntervaloDeMesesComDados) {
    // With no data, both ends fall back to the current month rather than to empty labels.
    EXPECT_EQ(_intervalo_meses_com_dados(*banco), std::make_pair(std::string("Março 2026"), std::string("Março 2026")));
    banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 10, .venc = "2024-05-10"});
    banco->adicionar_despesa({.nome = "Água", .categoria = "Água", .total = 10, .venc = "2025-01-10"});
    banco->adicionar_investimento({.tipo = "CDB", .nome = "CDB X", .valor_aplicado = 100, .taxa_anual = 10});
    sql("UPDATE investimentos SET data_aplicacao = '2027-01-02'");
    // Um texto de data curto não conta como mês.
    sql("INSERT INTO movimentacoes(tipo, descricao, valor, data_movimento, criado_em) "
        "VALUES ('X', 'curta', 1, '2020-1', '2026-03-10T09:30:00')");
    // The start comes from the older expense's due date and the end from the investment's
    // application date, so the range spans several tables.
    EXPECT_EQ(_intervalo_meses_com_dados(*banco),
              std::make_pair(std::string("Maio 2024"), std::string("Janeiro 2027")));
}

TEST_F(DadosDoPeriodo, AbertasPagasEDoPeriodo) {
    // Aberta e vencida muito antes do período: só em abertas.
    const auto antiga =
        banco->adicionar_despesa({.nome = "Antiga", .categoria = "Boleto", .total = 50, .venc = "2025-01-05"});
    // Quitada dentro do período, vencendo depois dele: paga e do período (a data de pagamento é a de referência).
    const auto paga =
        banco->adicionar_despesa({.nome = "Paga", .categoria = "Boleto", .total = 80, .venc = "2026-05-20"});
    // Payment is written directly so that it falls in February, while the clock stands in March.
    sql("UPDATE despesas SET valor_pago = 80, status = 'Quitada', data_pagamento = '2026-02-15' WHERE id = " +
        std::to_string(paga));
    // Quitada antes do período: em nenhuma das três.
    const auto velha =
        banco->adicionar_despesa({.nome = "Velha", .categoria = "Boleto", .total = 30, .venc = "2026-02-10"});
    sql("UPDATE despesas SET valor_pago = 30, status = 'Quitada', data_pagamento = '2026-01-20' WHERE id = " +
        std::to_string(velha));
    const DadosRelatorio d = _dados_relatorio_financeiro(*banco, "2026-02-01", "2026-02-28");
    // The full expense list ignores the period; only the other lists are filtered.
    EXPECT_EQ(d.despesas.size(), 3u);
    EXPECT_TRUE(tem_id(d.abertas, antiga));
    EXPECT_FALSE(tem_id(d.despesas_periodo, antiga));
    EXPECT_TRUE(tem_id(d.pagas_periodo, paga));
    EXPECT_TRUE(tem_id(d.despesas_periodo, paga));
    EXPECT_FALSE(tem_id(d.abertas, paga));
    // This expense falls due on 10 February, inside the period, but was paid on 20 January. For a
    // settled expense the payment date decides, so it stays out.
    for (const auto* lista : {&d.abertas, &d.pagas_periodo, &d.despesas_periodo}) EXPECT_FALSE(tem_id(*lista, velha));
    // Only the 80 paid in February counts; the 30 paid in January doesn't.
    EXPECT_DOUBLE_EQ(d.totais.pago_periodo, 80);
    EXPECT_DOUBLE_EQ(d.totais.dividas_abertas_total, 50);
}

TEST_F(DadosDoPeriodo, ProventoContaSoAsCotasDeAntesDoPagamento) {
    banco->adicionar_saldo("A", "Banco", 100);
    // The two lots fall on either side of the dividend's dates, so only the first may earn it.
    for (const char* data : {"2026-01-10", "2026-02-20"})
        banco->adicionar_investimento({.tipo = "FII",
                                       .nome = "Maxi Renda",
                                       .ticker = "MXRF11",
                                       .quantidade = 100,
                                       .preco_medio = 10,
                                       .data_aplicacao = data,
                                       .conta_vinculada = "A"});
    // The ticker is given in lower case and must still find the lots stored as MXRF11.
    banco->registrar_provento("mxrf11", "Maxi Renda", "2026-02-10", "2026-02-15", 0.50);
    const DadosRelatorio d = _dados_relatorio_financeiro(*banco, "2026-02-01", "2026-02-28");
    ASSERT_EQ(d.proventos.size(), 1u);
    EXPECT_DOUBLE_EQ(d.proventos[0].quantidade, 100);
    EXPECT_DOUBLE_EQ(d.proventos[0].valor_por_cota, 0.50);
    // 100 shares x 0.50 = 50.00; counting the later lot too would give 100.00.
    EXPECT_DOUBLE_EQ(d.proventos[0].total, 50.00);
    EXPECT_DOUBLE_EQ(d.totais.proventos_periodo, 50.00);
    // Fora do período não entra.
    EXPECT_TRUE(_dados_relatorio_financeiro(*banco, "2026-03-01", "2026-03-31").proventos.empty());
}

TEST_F(DadosDoPeriodo, InvestimentoSemValorAplicadoTemRentabilidadeZero) {
    banco->adicionar_investimento({.tipo = "CDB", .nome = "CDB X", .valor_aplicado = 100, .taxa_anual = 10});
    sql("UPDATE investimentos SET valor_aplicado = 0");
    const DadosRelatorio d = _dados_relatorio_financeiro(*banco, "2026-03-01", "2026-03-31");
    ASSERT_EQ(d.invest_calc.size(), 1u);
    // A return relative to zero applied has no defined value, so it is held at exactly 0 instead
    // of infinity or NaN.
    EXPECT_EQ(d.invest_calc[0].rent, 0.0);
    EXPECT_DOUBLE_EQ(d.totais.invest_resultado, d.totais.invest_liquido - d.totais.invest_aplicado);
}

TEST_F(DadosDoPeriodo, MovimentacoesDeInvestimentoDoPeriodo) {
    struct Linha {
        const char* tipo;
        const char* descricao;
        const char* data;
    };
    // Each row tests one condition: a match in the type, a match in the description only, a
    // missing accent, a matching text dated before the period, and an unrelated payment.
    for (const Linha& l : std::vector<Linha>{{"Aplicação em investimento", "CDB", "2026-03-02"},
                                             {"Transferência", "RESGATE do CDB", "2026-03-03"},
                                             {"Transferência", "aplicacao sem acento", "2026-03-04"},
                                             {"INVESTIMENTO", "x", "2026-02-27"},
                                             {"Pagamento", "Luz", "2026-03-05"}})
        sql(std::string("INSERT INTO movimentacoes(tipo, descricao, valor, data_movimento, criado_em) VALUES ('") +
            l.tipo + "', '" + l.descricao + "', 1, '" + l.data + "', '" + l.data + "T10:00:00')");
    const DadosRelatorio d = _dados_relatorio_financeiro(*banco, "2026-03-01", "2026-03-31");
    std::vector<std::string> descricoes;
    // Descriptions are collected in the order returned, so the comparison checks sorting as well
    // as filtering.
    for (const auto& m : d.mov_inv) descricoes.push_back(m.descricao);
    // "Aplicação" só com acento; letras de A a Z sem caixa; mais novas primeiro.
    EXPECT_EQ(descricoes, (std::vector<std::string>{"RESGATE do CDB", "CDB"}));
}

TEST_F(DadosDoPeriodo, LeituraQueFalhaDeixaAParteVaziaEUmaLinhaNoRegistroDeFalhas) {
    // O relatório sai sem as movimentações quando a leitura delas falha, mas a falha não some: o
    // registro de falhas da loja diz qual parte ficou de fora.
    const auto log = pasta / "falhas.log";
    // The log path has to be set before the failing read, or there would be nothing to inspect
    // afterwards.
    banco->definir_log_falhas(log);
    // This row would match the filter, so an empty result below can only come from the failed
    // read.
    sql("INSERT INTO movimentacoes(tipo, descricao, valor, data_movimento, criado_em) VALUES "
        "('Aplicação em investimento', 'CDB', 1, '2026-03-02', '2026-03-02T10:00:00')");
    // Renaming the table makes the query itself fail in SQLite while the store stays open.
    sql("ALTER TABLE movimentacoes RENAME TO movimentacoes_antigas");
    EXPECT_TRUE(movimentacoes_de_investimento(*banco, "2026-03-01", "2026-03-31").empty());
    std::ifstream f(log);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string registro((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(registro.find("relatório: movimentações de investimento do período: "), std::string::npos) << registro;
    EXPECT_NE(registro.find("movimentacoes"), std::string::npos) << "o detalhe do SQLite vai junto: " << registro;
}

TEST_F(DadosDoPeriodo, QuemGerouORelatorio) {
    RegistroPessoa alice;
    alice.display_name = " Alice ";
    alice.nome_login = "silva";
    // The display name is trimmed before it is joined to the login.
    EXPECT_EQ(identidade_texto_relatorio(&alice, *banco), "Alice, usuário silva");
    alice.nome_login.clear();
    EXPECT_EQ(identidade_texto_relatorio(&alice, *banco), "Alice, usuário família");
    // Without a person record, the name comes from the store's current user.
    EXPECT_EQ(identidade_texto_relatorio(nullptr, *banco), "Ana, usuário família");
    banco->definir_usuario_atual("  ");
    // A blank current user leaves no name to show, so the whole text shrinks to the generic word.
    EXPECT_EQ(identidade_texto_relatorio(nullptr, *banco), "usuário");

    // Sem o nome de login no registro, a loja de usuários diz o da conta.
    const Caminhos caminhos = Caminhos::em(pasta / "app", pasta / "dados");
    std::filesystem::create_directories(caminhos.data_dir);
    AuthManager auth(caminhos, ParametrosHash{1000});
    // The login in the record was cleared above, so "silva" can now come only from the account
    // this id points to.
    alice.conta_id = auth.criar_usuario("Alice", "silva", "senha-alice-1", "senha-alice-1");
    EXPECT_EQ(identidade_texto_relatorio(&alice, *banco, &auth), "Alice, usuário silva");
    // An id with no account behind it falls back to the family wording instead of failing.
    alice.conta_id = 999;
    EXPECT_EQ(identidade_texto_relatorio(&alice, *banco, &auth), "Alice, usuário família");
}

}  // namespace
}  // namespace quillora::teste
