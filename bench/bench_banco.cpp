// Tempos da loja financeira sobre lojas geradas do tamanho de uma família com anos de uso:
// 20 mil despesas (pagas, abertas, atrasadas, de cartão e parceladas), 60 cartões em 30 contas,
// 5 mil movimentações e cinco anos de fotos diárias; e a mesma família com dez vezes as despesas
// (200 mil, dez anos de extratos importados).
//
// Ao lado das leituras da loja ficam as leituras cruas que elas precisam (o SELECT das mesmas
// colunas direto no sqlite3, sem montar registro nenhum), medidas na mesma execução: a razão entre
// as duas é o que se compara, porque o tempo absoluto varia com a carga da máquina.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/bench_banco --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "comum/pasta_temp.h"
#include "core/datas.h"
#include "core/relogio.h"
#include "store/banco.h"

using namespace quillora;

namespace {

constexpr const char* AGORA = "2026-03-10T09:30:00";

std::string dia_texto(int deslocamento) {
    using namespace std::chrono;
    const auto d = sys_days(year{2026} / 3 / 10) + days(deslocamento);
    return formatar_iso(year_month_day(d));
}

// Monta cada loja (20 mil ou 200 mil despesas) uma vez por execução do programa; cada benchmark
// abre a sua conexão quando precisa.
std::filesystem::path gerar_loja(int n_despesas) {
    static teste::PastaTemp pasta("ql_bench_banco");
    {
        fixar_relogio(AGORA);
        auto p = pasta / ("financeiro_bench_" + std::to_string(n_despesas) + ".db");
        { Banco b(p); }
        SQLite::Database db(p.string(), SQLite::OPEN_READWRITE);
        SQLite::Transaction t(db);
        std::mt19937 rng(42);
        auto sorteio = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
        std::vector<std::string> cartoes;
        {
            SQLite::Statement conta(db,
                                    "INSERT INTO saldos(nome, titular_nome, banco_nome, tipo, valor, criado_em, "
                                    "atualizado_em) VALUES (?, ?, ?, 'Banco', ?, ?, ?)");
            SQLite::Statement cartao(db,
                                     "INSERT INTO cartoes(nome, limite_total, fechamento, vencimento, banco_vinculado, "
                                     "criado_em, atualizado_em, tipo) VALUES (?, 50000, '3', '10', ?, ?, ?, ?)");
            for (int i = 0; i < 30; ++i) {
                const std::string titular = "Pessoa " + std::to_string(i % 6);
                const std::string banco = "Banco " + std::to_string(i);
                const std::string nome = titular + " - " + banco;
                conta.bind(1, nome);
                conta.bind(2, titular);
                conta.bind(3, banco);
                conta.bind(4, 1000.0 * (i + 1));
                conta.bind(5, AGORA);
                conta.bind(6, AGORA);
                conta.exec();
                conta.reset();
                for (const char* tipo : {"Físico", "Virtual"}) {
                    const std::string nc = nome + " - " + tipo;
                    cartoes.push_back(nc);
                    cartao.bind(1, nc);
                    cartao.bind(2, nome);
                    cartao.bind(3, AGORA);
                    cartao.bind(4, AGORA);
                    cartao.bind(5, tipo);
                    cartao.exec();
                    cartao.reset();
                }
            }
        }
        {
            SQLite::Statement d(db,
                                "INSERT INTO despesas(nome, categoria, valor_total, valor_pago, vencimento, status, "
                                "prioridade, juros_dia, cartao_nome, data_pagamento, parcelado, parcelas_total, "
                                "parcela_atual, grupo_parcelamento, criado_em, atualizado_em) "
                                "VALUES (?, ?, ?, ?, ?, ?, 'Média', ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (int i = 0; i < n_despesas; ++i) {
                const int tipo = i % 10;  // 0-5 pagas, 6 atrasada, 7-8 aberta, 9 parcela
                const int venc = tipo <= 5 ? sorteio(-1800, -1) : (tipo == 6 ? sorteio(-60, -1) : sorteio(0, 365));
                const double total = sorteio(10, 3000) + 0.37;
                const bool no_cartao = i % 3 == 0;
                const bool paga = tipo <= 5;
                d.bind(1, "Despesa " + std::to_string(i));
                d.bind(2, no_cartao ? "Cartão" : "Boleto");
                d.bind(3, total);
                d.bind(4, paga ? total : (tipo == 7 ? total / 3 : 0.0));
                d.bind(5, dia_texto(venc));
                d.bind(6, paga ? "Quitada" : (tipo == 6 ? "Atrasada" : (tipo == 7 ? "Parcial" : "Pendente")));
                d.bind(7, tipo == 6 ? 0.033 : 0.0);
                if (no_cartao)
                    d.bind(8, cartoes[static_cast<size_t>(i) % cartoes.size()]);
                else
                    d.bind(8);
                if (paga)
                    d.bind(9, dia_texto(venc));
                else
                    d.bind(9);
                d.bind(10, tipo == 9 ? 1 : 0);
                d.bind(11, tipo == 9 ? 12 : 1);
                d.bind(12, tipo == 9 ? 1 + i % 12 : 1);
                if (tipo == 9)
                    d.bind(13, "grupo" + std::to_string(i / 120));
                else
                    d.bind(13);
                const std::string criado = dia_texto(std::min(venc, 0) - sorteio(0, 30)) + "T10:00:00";
                d.bind(14, criado);
                d.bind(15, criado);
                d.exec();
                d.reset();
            }
        }
        {
            SQLite::Statement m(db,
                                "INSERT INTO movimentacoes(tipo, descricao, valor, origem, destino, data_movimento, "
                                "criado_em) VALUES ('Transferência entre contas', ?, ?, 'Pessoa 0 - Banco 0', "
                                "'Pessoa 1 - Banco 1', ?, ?)");
            for (int i = 0; i < 5000; ++i) {
                const std::string dia = dia_texto(-sorteio(0, 1800));
                m.bind(1, "Movimento " + std::to_string(i));
                m.bind(2, 10.0 + i);
                m.bind(3, dia);
                m.bind(4, dia + "T12:00:00");
                m.exec();
                m.reset();
            }
        }
        {
            SQLite::Statement h(
                db,
                "INSERT OR REPLACE INTO historico(data, saldo_total, divida_total, investimento_total, "
                "limite_total, limite_disponivel, situacao_liquida) VALUES (?, ?, ?, 0, 1500000, ?, ?)");
            for (int i = 0; i < 5 * 365 + 1; ++i) {
                h.bind(1, dia_texto(-i));
                h.bind(2, 400000.0 + i);
                h.bind(3, 90000.0);
                h.bind(4, 1400000.0);
                h.bind(5, 310000.0 + i);
                h.exec();
                h.reset();
            }
        }
        t.commit();
        return p;
    }
}

const std::filesystem::path& loja_gerada(int n_despesas = 20000) {
    static std::map<int, std::filesystem::path> lojas;
    auto it = lojas.find(n_despesas);
    if (it == lojas.end()) it = lojas.emplace(n_despesas, gerar_loja(n_despesas)).first;
    return it->second;
}

// Percorre um SELECT lendo cada coluna do jeito mais barato (ponteiro e tamanho dos textos,
// números direto), sem montar nada; devolve uma soma para o compilador não descartar a leitura.
double leitura_crua(sqlite3* db, const char* sql, const char* parametro = nullptr) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (parametro) sqlite3_bind_text(st, 1, parametro, -1, SQLITE_STATIC);
    double soma = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
                case SQLITE_TEXT:
                    soma += static_cast<double>(sqlite3_column_bytes(st, i)) +
                            static_cast<unsigned char>(sqlite3_column_text(st, i)[0]);
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    soma += sqlite3_column_double(st, i);
            }
        }
    }
    sqlite3_finalize(st);
    return soma;
}

// Uma conexão só de leitura com o mesmo cache da conexão da loja, para as leituras cruas.
std::unique_ptr<SQLite::Database> conexao_crua(int n_despesas) {
    auto db = std::make_unique<SQLite::Database>(loja_gerada(n_despesas).string());
    db->exec("PRAGMA cache_size = -32000");
    return db;
}

// As colunas de cada despesa, na ordem do registro.
constexpr const char* SELECT_DESPESAS =
    "SELECT id, nome, categoria, valor_total, valor_pago, vencimento, status, prioridade, juros_dia, cartao_nome, "
    "permanente, data_pagamento, parcelado, parcelas_total, parcela_atual, grupo_parcelamento, "
    "juros_parcelado_mes, criado_em, atualizado_em, estimado, conta_vinculada, criado_por, atualizado_por, "
    "origem_import_id, importacao_id FROM despesas ORDER BY id";

void BM_abrir(benchmark::State& state) {
    const auto& p = loja_gerada();
    fixar_relogio(AGORA);
    for (auto _ : state) {
        Banco b(p);
        benchmark::DoNotOptimize(&b);
    }
}

void BM_listar_despesas(benchmark::State& state) {
    Banco b(loja_gerada(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(b.listar_despesas());
}

// O limite de listar_despesas: ler as 25 colunas de todas as despesas.
void BM_listar_despesas_leitura_crua(benchmark::State& state) {
    const auto db = conexao_crua(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(leitura_crua(db->getHandle(), SELECT_DESPESAS));
}

// O que qualquer leitura que devolva a lista de registros paga além do SQLite: um vetor novo de
// registros Despesa, cada um preenchido em sequência com os textos de uma despesa de verdade (das
// primeiras mil, que cabem no cache, para não medir a leitura da origem) e depois liberado, como
// faz quem chama listar_despesas.
void BM_listar_despesas_so_registros(benchmark::State& state) {
    Banco b(loja_gerada(static_cast<int>(state.range(0))));
    std::vector<Despesa> modelos = b.listar_despesas();
    const std::size_t n = modelos.size();
    modelos.resize(1000);
    for (auto _ : state) {
        std::vector<Despesa> lista(n);
        for (std::size_t i = 0; i < n; ++i) lista[i] = modelos[i % modelos.size()];
        benchmark::DoNotOptimize(lista.data());
    }
}

// Com uma escrita antes de cada lista (fora do tempo): a ordem guardada não serve e a lista lê
// tudo de novo.
void BM_listar_despesas_depois_de_mudar(benchmark::State& state) {
    Banco b(loja_gerada(static_cast<int>(state.range(0))));
    long long i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.set_config("bench_mudanca", ++i);
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.listar_despesas());
    }
}

void BM_totais(benchmark::State& state) {
    Banco b(loja_gerada(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(b.totais());
}

// Com uma escrita antes de cada soma (fora do tempo): os totais guardados não servem.
void BM_totais_depois_de_mudar(benchmark::State& state) {
    Banco b(loja_gerada(static_cast<int>(state.range(0))));
    long long i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.set_config("bench_mudanca", ++i);
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.totais());
    }
}

void BM_serie_historica_1825(benchmark::State& state) {
    Banco b(loja_gerada(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(b.serie_historica(1825));
}

// Com uma escrita antes de cada série (fora do tempo): a série confere os status, refaz a foto do
// dia e relê as dívidas abertas.
void BM_serie_historica_1825_depois_de_mudar(benchmark::State& state) {
    Banco b(loja_gerada(static_cast<int>(state.range(0))));
    long long i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.set_config("bench_mudanca", ++i);
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.serie_historica(1825));
    }
}

// O limite da série depois de uma escrita: as colunas que a conferência dos status, a foto do dia
// (gastos em aberto) e a série (fotos do período, dívidas abertas) leem, cruas.
void BM_serie_historica_1825_depois_de_mudar_leitura_crua(benchmark::State& state) {
    const auto db = conexao_crua(static_cast<int>(state.range(0)));
    const std::string inicio = dia_texto(-1824);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            leitura_crua(db->getHandle(),
                         "SELECT id, valor_total, valor_pago, vencimento, juros_dia, status, permanente FROM despesas "
                         "WHERE status <> 'Quitada'"));
        benchmark::DoNotOptimize(leitura_crua(db->getHandle(),
                                              "SELECT id, cartao_nome, valor_total, valor_pago, vencimento, "
                                              "juros_dia FROM despesas WHERE status <> 'Quitada'"));
        benchmark::DoNotOptimize(leitura_crua(db->getHandle(),
                                              "SELECT data, saldo_total, investimento_total, limite_disponivel "
                                              "FROM historico WHERE date(data) >= date(?)",
                                              inicio.c_str()));
        benchmark::DoNotOptimize(
            leitura_crua(db->getHandle(),
                         "SELECT valor_total, valor_pago, juros_dia, vencimento, criado_em, data_pagamento, status, "
                         "atualizado_em, COALESCE(cartao_nome, '') <> '' FROM despesas WHERE valor_total > "
                         "COALESCE(valor_pago, 0)"));
    }
}

// O limite da série: as fotos do período e as colunas das dívidas em aberto, lidas cruas.
void BM_serie_historica_1825_leitura_crua(benchmark::State& state) {
    const auto db = conexao_crua(static_cast<int>(state.range(0)));
    const std::string inicio = dia_texto(-1824);
    for (auto _ : state) {
        benchmark::DoNotOptimize(leitura_crua(db->getHandle(),
                                              "SELECT data, saldo_total, investimento_total, limite_disponivel "
                                              "FROM historico WHERE date(data) >= date(?)",
                                              inicio.c_str()));
        benchmark::DoNotOptimize(
            leitura_crua(db->getHandle(),
                         "SELECT valor_total, valor_pago, juros_dia, vencimento, criado_em, data_pagamento, status, "
                         "atualizado_em, COALESCE(cartao_nome, '') <> '' FROM despesas WHERE valor_total > "
                         "COALESCE(valor_pago, 0)"));
    }
}

void BM_excluir_despesa_renumerando(benchmark::State& state) {
    Banco b(loja_gerada());
    for (auto _ : state) {
        // A primeira despesa: todas as outras 19 999 mudam de id.
        b.excluir_despesa(1);
        state.PauseTiming();
        b.adicionar_despesa({.nome = "Reposta", .categoria = "Boleto", .total = 10, .venc = "2026-05-01"});
        state.ResumeTiming();
    }
}

void BM_adicionar_despesa(benchmark::State& state) {
    Banco b(loja_gerada());
    for (auto _ : state)
        b.adicionar_despesa({.nome = "Nova",
                             .categoria = "Cartão",
                             .total = 10,
                             .venc = "2026-04-10",
                             .cartao = "Pessoa 0 - Banco 0 - Físico"});
}

}  // namespace

BENCHMARK(BM_abrir)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_listar_despesas)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_listar_despesas_depois_de_mudar)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_listar_despesas_leitura_crua)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_listar_despesas_so_registros)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_totais)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_totais_depois_de_mudar)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_serie_historica_1825)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_serie_historica_1825_depois_de_mudar)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_serie_historica_1825_depois_de_mudar_leitura_crua)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_serie_historica_1825_leitura_crua)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_excluir_despesa_renumerando)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_adicionar_despesa)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

namespace {
void BM_atualizar_status(benchmark::State& state) {
    Banco b(loja_gerada());
    for (auto _ : state) b.atualizar_status();
}
}  // namespace
BENCHMARK(BM_atualizar_status)->Unit(benchmark::kMillisecond);
