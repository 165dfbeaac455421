// Desempenho dos investimentos: atualização online de uma carteira de 100 ações contra o servidor
// HTTPS local com 200 ms de latência por pedido, e a estimativa de resgate de um ativo com 500
// lotes (roda a cada tecla do diálogo de resgate).
#include <benchmark/benchmark.h>

#include <memory>

#include "comum/pasta_temp.h"
#include "invest/servidor_teste.h"
#include "store/banco.h"

namespace quillora {
namespace {

using nlohmann::json;

std::string fmt_ticker(int i) {
    const std::string n = std::to_string(i);
    // Pads the number to three digits, so 7 gives "ACAO007" and 42 gives "ACAO042". The index must
    // stay between 0 and 999: with four digits the unsigned subtraction wraps around and the
    // string constructor throws.
    return "ACAO" + std::string(3 - n.size(), '0') + n;
}

void BM_AtualizacaoOnline100Acoes(benchmark::State& state) {
    teste::ServidorHttps servidor(200);
    servidor.rotas(json::array({{{"caminho", "/dados/serie/bcdata.sgs.1178/"}, {"arquivo", "bcb_1178.json"}},
                                {{"caminho", "/dados/serie/bcdata.sgs.12/"}, {"arquivo", "bcb_12.json"}},
                                {{"caminho", "/ckan/api/3/action/package_show"}, {"arquivo", "tesouro_pacote.json"}},
                                {{"caminho", "/tesouro/download/"}, {"arquivo", "tesouro_titulos.csv"}},
                                {{"caminho", "/v8/finance/chart/"}, {"arquivo", "yahoo_preco.json"}}}));
    // Declared before the store, so the folder is destroyed after it.
    teste::PastaTemp pasta("ql_bench");
    Banco banco(pasta / "financeiro_bench.db");
    banco.definir_configuracao_mercado(servidor.configuracao());
    for (int i = 0; i < 100; ++i) {
        // A distinct ticker for each of the 100 lots, so no two share a symbol.
        const std::string ticker = fmt_ticker(i);
        banco.adicionar_investimento({.tipo = "Ação BR",
                                      .nome = ticker,
                                      .ticker = ticker,
                                      .quantidade = 10,
                                      .preco_medio = 20,
                                      .data_aplicacao = "2026-01-05"});
    }
    int atualizados = 0;
    // Each pass overwrites the count, so the counter below reports the last one.
    for (auto _ : state) atualizados = banco.atualizar_investimentos_online().atualizados;
    state.counters["lotes_atualizados"] = atualizados;
}

void BM_EstimativaResgate500Lotes(benchmark::State& state) {
    teste::PastaTemp pasta("ql_bench");
    Banco banco(pasta / "financeiro_bench.db");
    banco.set_indicador("cdi_anual", 10.65);
    const bool acoes = state.range(0) == 1;
    for (int i = 0; i < 500; ++i) {
        // The month cycles through 1 to 12 with a leading zero below 10: i = 8 gives "2025-09-10"
        // and i = 9 gives "2025-10-10". The 500 lots therefore share 12 dates, and insertion order
        // is not date order.
        const std::string data = "2025-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-10";
        if (acoes)
            banco.adicionar_investimento({.tipo = "Ação BR",
                                          .nome = "Petro",
                                          .ticker = "PETR4",
                                          .quantidade = 10,
                                          .preco_medio = 20.0 + i % 7,
                                          .data_aplicacao = data});
        else
            banco.adicionar_investimento({.tipo = "CDB",
                                          .nome = "CDB Banco X",
                                          .valor_aplicado = 1000,
                                          .taxa_anual = 100,
                                          .data_aplicacao = data});
    }
    // Takes the first lot added to the new store to have id 1, as the estimate below does. The
    // price of 31.2 is above every purchase price, which runs from 20 to 26.
    if (acoes) banco.atualizar_cotacao_investimento(1, 31.2);
    // Shares are redeemed by quantity and CDBs by amount, with the other argument left at zero.
    // Both ask for half of what was put in: 2500 of 5000 shares, or 250000 of 500000 applied.
    const double pedido = acoes ? 0 : 250000;
    const double qtd = acoes ? 2500 : 0;
    for (auto _ : state) benchmark::DoNotOptimize(banco.estimar_resgate_investimento_fifo(1, pedido, qtd));
}

}  // namespace
}  // namespace quillora

// Wall-clock time is needed because waiting on the server's latency uses almost no CPU time.
BENCHMARK(quillora::BM_AtualizacaoOnline100Acoes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Argument 0 runs the CDB case and 1 the shares case.
BENCHMARK(quillora::BM_EstimativaResgate500Lotes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
