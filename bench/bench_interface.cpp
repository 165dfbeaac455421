// Tempos da interface sobre uma loja do tamanho de uma família com anos de uso (30 contas,
// 60 cartões, 20 mil despesas, 5 mil movimentações, cinco anos de fotos diárias): montar a
// janela principal com o painel desenhado, trocar o período do painel e pintar um quadro de
// cada animação de gráfico. A troca de período e as leituras dela também rodam sobre a mesma
// família com 200 mil despesas. Roda na plataforma offscreen.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/bench_interface --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>

#include "comum/pasta_temp.h"
#include "core/datas.h"
#include "core/relogio.h"
#include "loja_referencia.h"
#include "store/banco.h"
#include "ui/dialogos.h"
#include "ui/graficos.h"
#include "ui/quillora_app.h"
#include "ui/tema.h"

using namespace quillora;

namespace {

using referencia::AGORA;
using referencia::dia;
using Ambiente = referencia::AmbienteReferencia;

Ambiente& ambiente(int n_despesas = 20000) {
    static std::map<int, std::unique_ptr<Ambiente>> ambientes;
    auto& a = ambientes[n_despesas];
    if (!a) a = std::make_unique<Ambiente>("ql_bench_ui", n_despesas);
    return *a;
}

// Janela principal do login até o painel pintado (a loja abre, migra, tira a foto do dia e o
// painel lê totais e a série do mês).
void BM_janela_principal_com_painel(benchmark::State& state) {
    Ambiente& a = ambiente();
    QImage tela(1280, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QuilloraApp app(a.pessoa, a.amb);
        app.resize(1280, 760);
        QPainter p(&tela);
        app.render(&p);
        benchmark::DoNotOptimize(tela.bits());
    }
}
BENCHMARK(BM_janela_principal_com_painel)->Unit(benchmark::kMillisecond);

// Troca de período no painel: os dois gráficos lidos e pintados de novo.
void BM_troca_de_periodo(benchmark::State& state) {
    Ambiente& a = ambiente(static_cast<int>(state.range(0)));
    QuilloraApp app(a.pessoa, a.amb);
    app.resize(1280, 760);
    QImage tela(1280, 760, QImage::Format_ARGB32_Premultiplied);
    const char* periodos[] = {"periodo_1 ano", "periodo_5 anos", "periodo_3 meses", "periodo_Mês atual"};
    std::size_t i = 0;
    for (auto _ : state) {
        auto* b = app.conteudo()->findChild<QPushButton*>(QString::fromUtf8(periodos[i++ % 4]));
        b->click();
        QPainter p(&tela);
        app.conteudo()->render(&p);
        benchmark::DoNotOptimize(tela.bits());
    }
}
BENCHMARK(BM_troca_de_periodo)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// As leituras da loja que uma troca de período faz, separadas da pintura.
void BM_leituras_do_periodo(benchmark::State& state) {
    Ambiente& a = ambiente(static_cast<int>(state.range(1)));
    Banco b(caminho_utf8(a.pessoa.db_path));
    const int dias = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.serie_historica(dias));
        benchmark::DoNotOptimize(b.totais());
    }
}
BENCHMARK(BM_leituras_do_periodo)->ArgsProduct({{10, 365, 1825}, {20000, 200000}})->Unit(benchmark::kMillisecond);

void BM_totais(benchmark::State& state) {
    Ambiente& a = ambiente();
    Banco b(caminho_utf8(a.pessoa.db_path));
    for (auto _ : state) benchmark::DoNotOptimize(b.totais());
}
BENCHMARK(BM_totais)->Unit(benchmark::kMillisecond);

std::vector<PontoEvolucao> serie(int n) {
    std::vector<PontoEvolucao> r;
    for (int i = 0; i < n; ++i)
        r.push_back({dia(i - n), 1000.0 + i * 3, 400.0 + (i % 17) * 9, 3000.0 - i, std::nullopt});
    return r;
}

// Um quadro de animação de cada gráfico, pintado no tamanho em que aparece nas telas.
template <class G, class Desenhar>
void quadro(benchmark::State& state, int w, int h, Desenhar desenhar) {
    G g;
    g.resize(w, h);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    desenhar(g);
    for (auto _ : state) {
        QPainter p(&img);
        g.render(&p);
        benchmark::DoNotOptimize(img.bits());
    }
    g.parar_animacao();
}

void BM_quadro_evolucao(benchmark::State& state) {
    quadro<GraficoEvolucao>(state, 1000, 315,
                            [](GraficoEvolucao& g) { g.desenhar(serie(1825), 1825, "5 anos", true); });
}
BENCHMARK(BM_quadro_evolucao)->Unit(benchmark::kMicrosecond);

void BM_quadro_linha_220_pontos(benchmark::State& state) {
    quadro<GraficoLinha>(state, 1000, 400, [](GraficoLinha& g) { g.desenhar(serie(1825), true); });
}
BENCHMARK(BM_quadro_linha_220_pontos)->Unit(benchmark::kMicrosecond);

void BM_quadro_brilho_anel(benchmark::State& state) {
    quadro<GraficoPizza>(state, 420, 280, [](GraficoPizza& g) {
        std::vector<ItemGrafico> itens;
        for (int i = 0; i < 12; ++i)
            itens.push_back({QStringLiteral("Conta %1").arg(i), 100.0 + i * 37, qcor(cor_da_paleta(PALETA_SALDOS, i))});
        g.desenhar(QStringLiteral("Saldo por conta/local"), itens, true);
    });
}
BENCHMARK(BM_quadro_brilho_anel)->Unit(benchmark::kMicrosecond);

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
