// Tempos das telas de despesas e de cartões sobre uma loja grande (30 contas, 60 cartões,
// 20 mil despesas entre pagas, abertas, atrasadas e de cartão): desenhar a tela de despesas,
// trocar um filtro, abrir as próximas faturas e desenhar a tela de cartões. Cada medida inclui
// as leituras da loja e a pintura da área de conteúdo. Plataforma offscreen.
//
//   cmake --preset bench && cmake --build --preset bench --target bench_telas_despesas
//   build/bench/bench/bench_telas_despesas --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPainter>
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

Ambiente& ambiente() {
    static Ambiente a{"ql_bench_despesas"};
    return a;
}

void pintar_conteudo(QuilloraApp& app, QImage& tela) {
    QPainter p(&tela);
    app.conteudo()->render(&p);
    benchmark::DoNotOptimize(tela.bits());
}

// A tela de despesas do clique no menu até a área pintada (20 mil linhas no modelo).
void BM_tela_despesas(benchmark::State& state) {
    Ambiente& a = ambiente();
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
BENCHMARK(BM_tela_despesas)->Unit(benchmark::kMillisecond);

// Troca do grupo (e com ela a recarga da tabela) e a pintura.
void BM_troca_de_filtro(benchmark::State& state) {
    Ambiente& a = ambiente();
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
BENCHMARK(BM_troca_de_filtro)->ArgName("conta")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
