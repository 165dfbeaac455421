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

}  // namespace
}  // namespace quillora
