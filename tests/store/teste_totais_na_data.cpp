// As leituras de uma data que o painel e os relatórios podem pedir: saldo e limite (que só existem
// como valor de agora), limite disponível (limite menos as dívidas de cartão daquela data) e o
// histórico de um período, que é a série histórica com outro nome.
#include <chrono>

#include "core/datas.h"
#include "store/loja_teste.h"

namespace quillora {
namespace {

using namespace std::chrono;

class TotaisNaData : public teste::LojaTeste {
protected:
    static year_month_day dia(const char* iso) { return *ler_data_iso(iso); }
    void SetUp() override {
        LojaTeste::SetUp();
        banco->adicionar_saldo("Ana", "Nubank", "Banco", 1000);
        banco->adicionar_saldo("Beto", "Inter", "Banco", 250);
        // Dois cartões da mesma conta dividem um limite; o cartão de outra conta tem o seu.
        banco->adicionar_cartao({.limite = 2000, .banco_vinculado = "Ana - Nubank"});
        banco->adicionar_cartao({.limite = 2000, .banco_vinculado = "Ana - Nubank", .tipo = "Virtual"});
        banco->adicionar_cartao({.nome = "Loja", .limite = 500, .banco_vinculado = "Beto - Inter"});
    }
};

// Os totais são guardados entre chamadas enquanto nada muda; uma escrita por outra conexão, por
// esta ou a virada do dia (que faz uma despesa vencer e cobrar juros) aparece na chamada seguinte.
TEST_F(TotaisNaData, TotaisVeemMudancasDeQualquerLado) {
    EXPECT_DOUBLE_EQ(banco->totais().saldo, 1250);
    sql("UPDATE saldos SET valor = 2000 WHERE nome = 'Ana - Nubank'");
    EXPECT_DOUBLE_EQ(banco->totais().saldo, 2250);
    banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 100, .venc = "2026-03-11", .juros = 1});
    EXPECT_DOUBLE_EQ(banco->totais().dividas, 100);
    fixar_relogio("2026-03-13T08:00:00");
    EXPECT_DOUBLE_EQ(banco->totais().dividas, 102);
}

TEST_F(TotaisNaData, SaldoELimiteSaoOsDeAgoraEmQualquerData) {
    for (const char* data : {"2026-03-10", "2025-01-01", "2027-12-31"}) {
        SCOPED_TRACE(data);
        EXPECT_DOUBLE_EQ(banco->saldo_na_data_aproximado(dia(data)), 1250);
        EXPECT_DOUBLE_EQ(banco->limite_total_na_data(dia(data)), 2500);
    }
}

TEST_F(TotaisNaData, LimiteDisponivelTiraSoAsDividasDeCartaoDaquelaData) {
    fixar_relogio("2026-03-05T08:00:00");
    banco->adicionar_despesa(
        {.nome = "Mercado", .categoria = "Cartão", .total = 300, .venc = "2026-04-10", .cartao = "Loja"});
    fixar_relogio(AGORA);
    banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 80, .venc = "2026-03-20"});
    EXPECT_DOUBLE_EQ(banco->limite_disponivel_na_data(dia("2026-03-04")), 2500);  // antes da compra
    EXPECT_DOUBLE_EQ(banco->limite_disponivel_na_data(dia("2026-03-10")), 2200);  // a conta de luz não conta
}

TEST_F(TotaisNaData, HistoricoDoPeriodoEhASerieHistorica) {
    sql("INSERT INTO historico(data, saldo_total, divida_total, situacao_liquida) VALUES ('2026-03-01', 40, 0, 40)");
    const auto periodo = banco->historico_periodo(30);
    const auto serie = banco->serie_historica(30);
    ASSERT_EQ(periodo.size(), 2u);
    ASSERT_EQ(periodo.size(), serie.size());
    for (size_t i = 0; i < periodo.size(); ++i) {
        EXPECT_EQ(periodo[i].data, serie[i].data);
        EXPECT_DOUBLE_EQ(periodo[i].saldo_total, serie[i].saldo_total);
        EXPECT_DOUBLE_EQ(periodo[i].limite_total, serie[i].limite_total);
    }
    EXPECT_EQ(periodo[0].data, "2026-03-01");
    EXPECT_DOUBLE_EQ(periodo[1].saldo_total, 1250);
}

// A série soma as dívidas de cada dia por varredura; cada ponto tem de dar o mesmo que a conta
// dívida por dívida daquele dia: despesas criadas no meio do período, pagas no meio dele, vencidas
// com juros, sem vencimento, de cartão e com juros negativos (que a conta corta em zero).
TEST_F(TotaisNaData, SerieDaAsMesmasDividasQueAContaDeCadaDia) {
    const auto linha = [&](const std::string& valores) {
        sql("INSERT INTO despesas(nome, categoria, valor_total, valor_pago, vencimento, juros_dia, cartao_nome, "
            "data_pagamento, status, prioridade, criado_em, atualizado_em) VALUES (" +
            valores + ", 'Pendente', 'Média', 'x', 'x')");
    };
    linha("'Antiga', 'Boleto', 300, 0, '2026-01-05', 0.5, NULL, NULL");
    linha("'Nova', 'Luz', 80.37, 10, '2026-03-01', 1, NULL, NULL");
    linha("'Paga no meio', 'Água', 50, 0, '2026-02-10', 2, NULL, '2026-02-25'");
    linha("'Sem data', 'Diversos', 40, 0, NULL, 3, NULL, NULL");
    linha("'No cartão', 'Cartão', 120.1, 0, '2026-02-20', 0.2, 'Loja', NULL");
    linha("'Cartão depois', 'Cartão', 60, 0, '2026-04-10', 0, 'Loja', NULL");
    linha("'Juros negativos', 'Diversos', 100, 0, '2026-01-01', -3, NULL, NULL");
    sql("UPDATE despesas SET criado_em = '2026-02-15T10:00:00' WHERE nome IN ('Nova', 'Cartão depois')");
    sql("UPDATE despesas SET criado_em = '2025-12-01T10:00:00' WHERE criado_em = 'x'");
    // Fotos sem limite disponível guardado: o ponto usa o limite de agora menos as dívidas de cartão.
    for (int d = 1; d <= 28; ++d)
        sql("INSERT OR REPLACE INTO historico(data, saldo_total, divida_total, situacao_liquida, limite_disponivel) "
            "VALUES ('2026-02-" +
            std::string(d < 10 ? "0" : "") + std::to_string(d) + "', 1, 0, 1, NULL)");

    const auto pontos = banco->serie_historica(60);
    ASSERT_GE(pontos.size(), 28u);
    const double limite = banco->limite_total_compartilhado();
    for (const auto& p : pontos) {
        SCOPED_TRACE(p.data);
        const auto d = dia(p.data.c_str());
        EXPECT_NEAR(p.divida_total, banco->dividas_na_data(d), 1e-9);
        if (p.data != "2026-03-10") {
            EXPECT_NEAR(p.limite_total, limite - banco->dividas_na_data(d, true), 1e-9);
        }
    }
    // Uma escrita depois da série aparece na próxima chamada (as dívidas guardadas são relidas).
    banco->adicionar_despesa({.nome = "Mais uma", .categoria = "Luz", .total = 5, .venc = "2026-03-20"});
    EXPECT_NEAR(banco->serie_historica(60).back().divida_total, banco->dividas_na_data(dia("2026-03-10")), 1e-9);
}

// As dívidas agrupadas guardam a leitura entre trocas de período; cada período recorta de novo e
// uma escrita (desta conexão ou de outra) aparece na chamada seguinte.
TEST_F(TotaisNaData, DividasAgrupadasRecortamCadaPeriodoEVeemMudancas) {
    banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 80, .venc = "2026-03-20"});
    sql("INSERT INTO despesas(nome, categoria, valor_total, valor_pago, vencimento, status, prioridade, criado_em, "
        "atualizado_em) VALUES ('Velha', 'Luz', 20, 0, '2025-06-01', 'Pendente', 'Média', '2025-05-01', 'x')");
    sql("INSERT INTO despesas(nome, categoria, valor_total, valor_pago, vencimento, status, prioridade, criado_em, "
        "atualizado_em, data_pagamento) VALUES ('Paga há tempo', 'Água', 30, 0, '2025-06-01', 'Pendente', "
        "'Média', '2025-05-01', 'x', '2025-07-01')");
    using Grupos = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(banco->dividas_agrupadas(), (Grupos{{"Luz", 100}, {"Água", 30}}));
    EXPECT_EQ(banco->dividas_agrupadas(30), (Grupos{{"Luz", 100}}));  // a paga em julho fica fora
    EXPECT_EQ(banco->dividas_agrupadas(), (Grupos{{"Luz", 100}, {"Água", 30}}));

    sql("UPDATE despesas SET valor_total = 500 WHERE nome = 'Paga há tempo'");
    EXPECT_EQ(banco->dividas_agrupadas(), (Grupos{{"Água", 500}, {"Luz", 100}}));
    banco->adicionar_despesa(
        {.nome = "Mercado", .categoria = "Cartão", .total = 40, .venc = "2026-04-10", .cartao = "Loja"});
    EXPECT_EQ(banco->dividas_agrupadas(30), (Grupos{{"Luz", 100}, {"Cartão - Beto - Inter", 40}}));
}

}  // namespace
}  // namespace quillora
