// Tempos das telas de despesas e de cartões sobre uma loja grande (30 contas, 60 cartões,
// 20 mil despesas entre pagas, abertas, atrasadas e de cartão, e a mesma família com 200 mil
// despesas): desenhar a tela de despesas, trocar um filtro, a memória que a tela ocupa, abrir as
// próximas faturas e desenhar a tela de cartões. Cada medida inclui as leituras da loja e a
// pintura da área de conteúdo. Plataforma offscreen.
//
//   cmake --preset bench && cmake --build --preset bench --target bench_telas_despesas
//   build/bench/bench/bench_telas_despesas --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
//
// A medida de memória vale rodada sozinha, num processo novo (o que outras medidas liberaram antes
// seria reaproveitado e esconderia o custo):
//
//   build/bench/bench/bench_telas_despesas --benchmark_filter='memoria/200000'

#include <benchmark/benchmark.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <malloc.h>
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <fstream>
#include <random>

#include "comum/pasta_temp.h"
#include "core/datas.h"
#include "core/relogio.h"
#include "loja_referencia.h"
#include "store/banco.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"
#include "ui/tela_despesas.h"
#include "ui/tema.h"

using namespace quillora;

namespace {

using referencia::AGORA;
using referencia::dia;
using Ambiente = referencia::AmbienteReferencia;

// The reference store with n expenses (20,000 or 200,000), made on first use.
Ambiente& ambiente(std::int64_t n = 20000) {
    if (n == 200000) {
        static Ambiente grande{"ql_bench_despesas_200k", 200000};
        return grande;
    }
    static Ambiente a{"ql_bench_despesas"};
    return a;
}

// Resident memory of the process in kB (Linux).
double memoria_residente_kb() {
    std::ifstream f("/proc/self/statm");
    long paginas_total = 0, residentes = 0;
    f >> paginas_total >> residentes;
    return static_cast<double>(residentes) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

void pintar_conteudo(QuilloraApp& app, QImage& tela) {
    QPainter p(&tela);
    app.conteudo()->render(&p);
    benchmark::DoNotOptimize(tela.bits());
}

// A tela de despesas do clique no menu até a área pintada (20 mil ou 200 mil linhas no modelo).
void BM_tela_despesas(benchmark::State& state) {
    Ambiente& a = ambiente(state.range(0));
    QuilloraApp app(a.pessoa, a.amb);
    app.resize(1280, 760);
    QImage tela(1280, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        app.mostrar_despesas();
        pintar_conteudo(app, tela);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_tela_despesas)->ArgName("despesas")->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A mesma tela logo depois de uma escrita (fora do tempo): nada do que a loja guardou serve, e a
// tela relê todas as despesas.
void BM_tela_despesas_depois_de_mudar(benchmark::State& state) {
    Ambiente& a = ambiente(state.range(0));
    QuilloraApp app(a.pessoa, a.amb);
    app.resize(1280, 760);
    QImage tela(1280, 760, QImage::Format_ARGB32_Premultiplied);
    long long i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app.db().set_config("bench_mudanca", ++i);
        state.ResumeTiming();
        app.mostrar_despesas();
        pintar_conteudo(app, tela);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_tela_despesas_depois_de_mudar)
    ->ArgName("despesas")
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

// Só a leitura que a tela faz da loja (listar_despesas), para separar o custo da loja do da tela.
void BM_leitura_da_loja(benchmark::State& state) {
    Ambiente& a = ambiente(state.range(0));
    Banco b(caminho_utf8(a.pessoa.db_path));
    for (auto _ : state) benchmark::DoNotOptimize(b.listar_despesas("", "Todas", "Todos"));
}
BENCHMARK(BM_leitura_da_loja)->ArgName("despesas")->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A leitura enxuta que a tela faz hoje (listar_despesas_leve): as colunas que ela mostra, em ordem
// de urgência, com os textos num bloco só. Com uma escrita antes de cada leitura (fora do tempo),
// para medir a leitura e não a lista guardada; a ordem de urgência também é refeita.
void BM_leitura_leve_da_loja(benchmark::State& state) {
    Ambiente& a = ambiente(state.range(0));
    Banco b(caminho_utf8(a.pessoa.db_path));
    long long i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.set_config("bench_mudanca", ++i);
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.listar_despesas_leve());
    }
}
BENCHMARK(BM_leitura_leve_da_loja)->ArgName("despesas")->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// O piso da leitura enxuta: o SELECT das mesmas 12 colunas direto no sqlite3_stmt, lendo cada
// coluna (ponteiro e tamanho dos textos, números) sem guardar nada, numa conexão com o mesmo cache
// da loja.
void BM_leitura_crua_da_tela(benchmark::State& state) {
    Ambiente& a = ambiente(state.range(0));
    SQLite::Database db(a.pessoa.db_path, SQLite::OPEN_READONLY);
    db.exec("PRAGMA cache_size = -32000");
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db.getHandle(),
                           "SELECT id, valor_total, valor_pago, vencimento, juros_dia, status, nome, categoria, "
                           "cartao_nome, data_pagamento, atualizado_em, conta_vinculada FROM despesas ORDER BY id",
                           -1, &st, nullptr);
        double soma = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < 12; ++i) {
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
        benchmark::DoNotOptimize(soma);
    }
}
BENCHMARK(BM_leitura_crua_da_tela)->ArgName("despesas")->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Memória que a tela de despesas desenhada ocupa além da janela vazia, por despesa: a medida é a
// memória residente do processo antes e depois da tela, com a memória livre devolvida ao sistema
// antes de cada leitura.
void BM_memoria_tela_despesas(benchmark::State& state) {
    Ambiente& a = ambiente(state.range(0));
    QImage tela(1280, 760, QImage::Format_ARGB32_Premultiplied);
    double kb = 0.0;
    for (auto _ : state) {
        QuilloraApp app(a.pessoa, a.amb);
        app.resize(1280, 760);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        malloc_trim(0);
        const double antes = memoria_residente_kb();
        app.mostrar_despesas();
        pintar_conteudo(app, tela);
        malloc_trim(0);
        kb = memoria_residente_kb() - antes;
    }
    state.counters["kB_por_despesa"] = kb / static_cast<double>(state.range(0));
    state.counters["MB_total"] = kb / 1024.0;
}
BENCHMARK(BM_memoria_tela_despesas)
    ->Name("memoria")
    ->ArgName("despesas")
    ->Arg(20000)
    ->Arg(200000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Troca do grupo (ou da conta) sobre as linhas já lidas e a pintura.
void BM_troca_de_filtro(benchmark::State& state) {
    Ambiente& a = ambiente(state.range(1));
    QuilloraApp app(a.pessoa, a.amb);
    app.resize(1280, 760);
    app.mostrar_despesas();
    QImage tela(1280, 760, QImage::Format_ARGB32_Premultiplied);
    auto* grupo = app.conteudo()->findChild<QComboBox*>(QStringLiteral("filtro_grupo"));
    auto* conta = app.conteudo()->findChild<QComboBox*>(QStringLiteral("filtro_conta"));
    const char* grupos[] = {"Cartão", "Boleto", "Outros", "Todas"};
    std::size_t i = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            grupo->setCurrentText(QString::fromUtf8(grupos[i++ % 4]));
        } else {
            conta->setCurrentIndex(static_cast<int>(i++ % 3));
        }
        pintar_conteudo(app, tela);
    }
}
BENCHMARK(BM_troca_de_filtro)
    ->ArgNames({"conta", "despesas"})
    ->ArgsProduct({{0, 1}, {20000, 200000}})
    ->Unit(benchmark::kMillisecond);

// O popup das próximas faturas com os 60 cartões.
void BM_proximas_faturas(benchmark::State& state) {
    Ambiente& a = ambiente();
    QuilloraApp app(a.pessoa, a.amb);
    for (auto _ : state) {
        QDialog* p = popup_proximas_faturas(app);
        benchmark::DoNotOptimize(p);
        state.PauseTiming();
        p->close();
        delete p;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_proximas_faturas)->Unit(benchmark::kMillisecond);

// A tela de cartões (60 cartões) com o primeiro quadro do gráfico.
void BM_tela_cartoes(benchmark::State& state) {
    Ambiente& a = ambiente();
    QuilloraApp app(a.pessoa, a.amb);
    app.resize(1280, 760);
    QImage tela(1280, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        app.mostrar_cartoes();
        pintar_conteudo(app, tela);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_tela_cartoes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    aplicar_tema(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
