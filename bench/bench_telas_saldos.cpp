// Tempos das telas de saldos e de movimentações sobre a loja de uma família com anos de uso
// (30 contas, 60 cartões, 20 mil despesas, 5 mil movimentações, cinco anos de fotos diárias):
// desenhar a tela de movimentações com as suas 2 000 linhas e pintá-la, buscar nela, e desenhar
// a tela de contas e saldos. Roda na plataforma offscreen.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/bench_telas_saldos --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <cstdlib>
#include <random>

#include "comum/pasta_temp.h"
#include "core/datas.h"
#include "core/relogio.h"
#include "loja_referencia.h"
#include "store/banco.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"
#include "ui/tema.h"

using namespace quillora;

namespace {

using referencia::AGORA;
using referencia::dia;
using Ambiente = referencia::AmbienteReferencia;

Ambiente& ambiente() {
    static Ambiente a{"ql_bench_saldos"};
    return a;
}

// Desenha a tela pedida e pinta a área de conteúdo inteira, como o usuário a vê.
template <class Abrir>
void tela(benchmark::State& state, Abrir abrir, const char* tabela) {
    Ambiente& a = ambiente();
    QuilloraApp app(a.pessoa, a.amb);
    app.resize(1280, 760);
    app.show();
    QImage img(1050, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        abrir(app);
        QPainter p(&img);
        app.conteudo()->render(&p);
        benchmark::DoNotOptimize(img.bits());
        // As telas anteriores saem por deleteLater; apagá-las conta no tempo de cada troca.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Quantas linhas a tabela principal mostrou (confere que a medida é a da tela cheia).
    if (auto* t = app.conteudo()->findChild<QTableView*>(QString::fromUtf8(tabela)))
        state.counters["linhas"] = t->model()->rowCount();
}

// A tela de movimentações com "Todo o período": 2 000 linhas lidas, somadas e pintadas.
void BM_tela_movimentacoes_2000_linhas(benchmark::State& state) {
    tela(
        state, [](QuilloraApp& app) { app.mostrar_movimentacoes(); }, "tabela_movimentacoes");
}
BENCHMARK(BM_tela_movimentacoes_2000_linhas)->Unit(benchmark::kMillisecond);

// Uma busca digitada e "Buscar": a consulta filtrada e a tabela pintada de novo.
void BM_busca_movimentacoes(benchmark::State& state) {
    Ambiente& a = ambiente();
    QuilloraApp app(a.pessoa, a.amb);
    app.resize(1280, 760);
    app.show();
    app.mostrar_movimentacoes();
    auto* busca = app.conteudo()->findChild<QLineEdit*>(QStringLiteral("mov_busca"));
    auto* buscar = app.conteudo()->findChild<QPushButton*>(QStringLiteral("mov_buscar"));
    QImage img(1050, 760, QImage::Format_ARGB32_Premultiplied);
    const QString termos[] = {QStringLiteral("Movimento 1"), QString(), QStringLiteral("49")};
    std::size_t i = 0;
    for (auto _ : state) {
        busca->setText(termos[i++ % 3]);
        buscar->click();
        QPainter p(&img);
        app.conteudo()->render(&p);
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_busca_movimentacoes)->Unit(benchmark::kMillisecond);

// A tela de contas e saldos: 30 contas, a barra de pagamentos e as 35 últimas movimentações.
void BM_tela_saldos(benchmark::State& state) {
    tela(
        state, [](QuilloraApp& app) { app.mostrar_saldos(); }, "tabela_contas");
}
BENCHMARK(BM_tela_saldos)->Unit(benchmark::kMillisecond);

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
