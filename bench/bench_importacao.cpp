// Tempos dos lotes de importação na loja, a 5 mil e a 50 mil registros: a busca das chaves de um
// arquivo contra uma loja que já guarda o mesmo tanto de linhas importadas, a gravação de um lote
// inteiro (com parcelas projetadas) numa transação, e ao lado, na mesma execução, a inserção crua
// do mesmo número de linhas no SQLite (laço de comando preparado e a ferramenta sqlite3 carregando
// um CSV numa transação), para a razão entre as duas.
//
//   cmake --preset bench && cmake --build --preset bench --target bench_importacao
//   build/bench/bench/bench_importacao --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comum/pasta_temp.h"
#include "core/relogio.h"
#include "importadores/base.h"
#include "store/banco.h"

using namespace quillora;
using importadores::CamposLancamento;
using importadores::Lancamento;

namespace {

constexpr const char* AGORA = "2026-03-10T09:30:00";

std::string dia(int i) {
    return "2026-0" + std::to_string(1 + i % 9) + "-" + (i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1);
}

// Uma fatura de cartão de n linhas: 1 em 20 é parcela 3 de 6 (projeta 5 parcelas), 1 em 20 é
// movimento (pagamento, estorno), o resto são compras à vista.
std::vector<Lancamento> arquivo(int n, const std::string& prefixo) {
    std::vector<Lancamento> l;
    l.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        CamposLancamento c{.tipo = "despesa",
                           .descricao = prefixo + " compra " + std::to_string(i),
                           .valor = 10.0 + i % 500,
                           .data = dia(i),
                           .fonte = "nubank_csv",
                           .cartao_nome = "Ana - Nubank - Físico",
                           .vencimento_fatura = "2026-10-15"};
        if (i % 20 == 7) {
            c.parcelado = true;
            c.parcela_atual = 3;
            c.parcelas_total = 6;
        } else if (i % 20 == 13) {
            c.tipo = "movimentacao";
            c.categoria = "Crédito/estorno";
            c.valor = -c.valor;
        }
        l.emplace_back(std::move(c));
    }
    return l;
}

teste::PastaTemp& pasta() {
    static teste::PastaTemp p("ql_bench_importacao");
    return p;
}

// Loja vazia (só a conta e o cartão), montada uma vez.
const std::filesystem::path& loja_vazia() {
    static const std::filesystem::path p = [] {
        fixar_relogio(AGORA);
        auto arquivo_loja = pasta() / "vazia" / "financeiro_bench.db";
        std::filesystem::create_directories(arquivo_loja.parent_path());
        Banco b(arquivo_loja);
        b.adicionar_saldo("Ana", "Nubank", "Banco", 1000);
        b.adicionar_cartao({.limite = 1e9, .banco_vinculado = "Ana - Nubank"});
        return arquivo_loja;
    }();
    return p;
}

// Loja que já guarda um arquivo de n registros importado.
const std::filesystem::path& loja_com(int n) {
    static std::map<int, std::filesystem::path> lojas;
    auto& p = lojas[n];
    if (p.empty()) {
        p = pasta() / ("com_" + std::to_string(n)) / "financeiro_bench.db";
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::copy_file(loja_vazia(), p);
        Banco b(p);
        b.gravar_importacao(arquivo(n, "antigo"), "nubank_csv", "antigo.csv");
    }
    return p;
}

void BM_verificar_duplicatas(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Banco b(loja_com(n));
    // O arquivo novo repete metade do antigo.
    std::vector<std::string> chaves;
    const auto antigo = arquivo(n, "antigo"), novo = arquivo(n, "novo");
    for (int i = 0; i < n; ++i) chaves.push_back((i % 2 ? antigo : novo)[static_cast<size_t>(i)].origem_import_id);
    size_t achadas = 0;
    for (auto _ : state) {
        achadas = b.verificar_duplicatas_import(chaves).size();
        benchmark::DoNotOptimize(achadas);
    }
    state.counters["achadas"] = static_cast<double>(achadas);
}
BENCHMARK(BM_verificar_duplicatas)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_gravar_importacao(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto lancamentos = arquivo(n, "novo");
    int rodada = 0;
    ResumoGravacao r;
    for (auto _ : state) {
        state.PauseTiming();
        const auto p = pasta() / ("gravar_" + std::to_string(n) + "_" + std::to_string(rodada++)) / "financeiro.db";
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::copy_file(loja_vazia(), p);
        auto b = std::make_unique<Banco>(p);
        state.ResumeTiming();
        r = b->gravar_importacao(lancamentos, "nubank_csv", "fatura.csv");
        state.PauseTiming();
        b.reset();
        std::filesystem::remove_all(p.parent_path());
        state.ResumeTiming();
    }
    state.counters["despesas"] = r.quantidade_despesas;
    state.counters["estimadas"] = r.quantidade_estimadas;
    state.counters["movimentos"] = r.quantidade_movimentacoes;
}
BENCHMARK(BM_gravar_importacao)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* SQL_TABELA_CRUA =
    "CREATE TABLE crua (id INTEGER PRIMARY KEY, nome TEXT, categoria TEXT, valor_total REAL, vencimento TEXT, "
    "status TEXT, cartao_nome TEXT, criado_em TEXT, origem_import_id TEXT, importacao_id INTEGER)";

// O mesmo número de linhas, em uma transação, por um comando preparado reaproveitado.
void BM_sqlite_cru_preparado(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto lancamentos = arquivo(n, "novo");
    int rodada = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto p = pasta() / ("cru_" + std::to_string(n) + "_" + std::to_string(rodada++) + ".db");
        state.ResumeTiming();
        {
            SQLite::Database db(p.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec(SQL_TABELA_CRUA);
            SQLite::Transaction t(db);
            SQLite::Statement st(db, "INSERT INTO crua VALUES (NULL, ?, 'Cartão', ?, ?, 'Pendente', ?, ?, ?, 1)");
            for (const auto& l : lancamentos) {
                st.bind(1, l.descricao);
                st.bind(2, l.valor);
                st.bind(3, l.vencimento_fatura);
                st.bind(4, l.cartao_nome);
                st.bind(5, AGORA);
                st.bind(6, l.origem_import_id);
                st.exec();
                st.reset();
            }
            t.commit();
        }
        state.PauseTiming();
        std::filesystem::remove(p);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_sqlite_cru_preparado)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A ferramenta sqlite3 lendo um CSV das mesmas linhas e inserindo numa transação (o processo
// inteiro: abrir, criar a tabela, ler, inserir, confirmar).
void BM_sqlite3_cli_csv(benchmark::State& state) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
        state.SkipWithError("sqlite3 não instalado");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const auto csv = pasta() / ("linhas_" + std::to_string(n) + ".csv");
    const auto script = pasta() / ("carga_" + std::to_string(n) + ".sql");
    {
        std::ofstream f(csv);
        for (const auto& l : arquivo(n, "novo"))
            f << "\"" << l.descricao << "\",Cartão," << l.valor << "," << l.vencimento_fatura << ",Pendente,\""
              << l.cartao_nome << "\"," << AGORA << "," << l.origem_import_id << ",1\n";
        std::ofstream s(script);
        s << "CREATE TABLE crua (nome TEXT, categoria TEXT, valor_total REAL, vencimento TEXT, status TEXT, "
             "cartao_nome TEXT, criado_em TEXT, origem_import_id TEXT, importacao_id INTEGER);\n"
             "BEGIN;\n.import --csv '"
          << csv.string() << "' crua\nCOMMIT;\n";
    }
    int rodada = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto db = pasta() / ("cli_" + std::to_string(n) + "_" + std::to_string(rodada++) + ".db");
        // Só caminhos da pasta temporária do próprio benchmark chegam ao comando.
        const std::string comando = "sqlite3 '" + db.string() + "' < '" + script.string() + "'";
        state.ResumeTiming();
        if (std::system(comando.c_str()) != 0) state.SkipWithError("sqlite3 falhou");
        state.PauseTiming();
        std::filesystem::remove(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_sqlite3_cli_csv)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
