// Tempos da interface sobre uma loja do tamanho de uma família com anos de uso (30 contas,
// 60 cartões, 20 mil despesas, 5 mil movimentações, cinco anos de fotos diárias): montar a
// janela principal com o painel desenhado, trocar o período do painel e pintar um quadro de
// cada animação de gráfico. Roda na plataforma offscreen.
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
#include <random>

#include "comum/pasta_temp.h"
#include "core/datas.h"
#include "core/relogio.h"
#include "store/banco.h"
#include "ui/dialogos.h"
#include "ui/graficos.h"
#include "ui/quillora_app.h"
#include "ui/tema.h"

using namespace quillora;

namespace {

constexpr const char* AGORA = "2026-03-10T09:30:00";

std::string dia(int deslocamento) {
    using namespace std::chrono;
    return formatar_iso(year_month_day(sys_days(year{2026} / 3 / 10) + days(deslocamento)));
}

struct Ambiente {
    teste::PastaTemp pasta{"ql_bench_ui"};
    DialogosRoteirizados dialogos;
    ServicosSistemaGravados servicos;
    AmbienteInterface amb;
    RegistroPessoa pessoa;

    Ambiente() {
        fixar_relogio(AGORA);
        amb.caminhos = Caminhos::em(pasta.caminho(), pasta / "dados");
        amb.caminhos.criar_pastas();
        amb.dialogos = &dialogos;
        amb.servicos = &servicos;
        amb.hash.iteracoes = 1000;
        const auto arquivo = amb.caminhos.caminho_banco_usuario("bench");
        { Banco b(arquivo); }
        gerar(arquivo);
        pessoa.username = "acesso_bench";
        pessoa.display_name = pessoa.nome_identificacao = "Pessoa Bench";
        pessoa.db_path = texto_utf8(arquivo);
        pessoa.conta_id = 1;
        // A versão já gravada evita as notas da versão no meio das medições.
        Banco(arquivo).set_config("app_version_instalada", APP_VERSION);
    }

    static void gerar(const std::filesystem::path& arquivo) {
        SQLite::Database db(arquivo.string(), SQLite::OPEN_READWRITE);
        SQLite::Transaction t(db);
        std::mt19937 rng(42);
        auto sorteio = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
        std::vector<std::string> cartoes;
        SQLite::Statement conta(
            db,
            "INSERT INTO saldos(nome, titular_nome, banco_nome, tipo, valor, criado_em, atualizado_em)"
            " VALUES (?, ?, ?, 'Banco', ?, ?, ?)");
        SQLite::Statement cartao(db,
                                 "INSERT INTO cartoes(nome, limite_total, fechamento, vencimento, banco_vinculado, "
                                 "criado_em, atualizado_em, tipo) VALUES (?, 50000, '3', '10', ?, ?, ?, ?)");
        for (int i = 0; i < 30; ++i) {
            const std::string titular = "Pessoa " + std::to_string(i % 6);
            const std::string nome = titular + " - Banco " + std::to_string(i);
            conta.bind(1, nome);
            conta.bind(2, titular);
            conta.bind(3, "Banco " + std::to_string(i));
            conta.bind(4, 1000.0 * (i + 1));
            conta.bind(5, AGORA);
            conta.bind(6, AGORA);
            conta.exec();
            conta.reset();
            for (const char* tipo : {"Físico", "Virtual"}) {
                cartoes.push_back(nome + " - " + tipo);
                cartao.bind(1, cartoes.back());
                cartao.bind(2, nome);
                cartao.bind(3, AGORA);
                cartao.bind(4, AGORA);
                cartao.bind(5, tipo);
                cartao.exec();
                cartao.reset();
            }
        }
        SQLite::Statement despesa(db,
                                  "INSERT INTO despesas(nome, categoria, valor_total, valor_pago, vencimento, status, "
                                  "prioridade, juros_dia, cartao_nome, criado_em, atualizado_em) "
                                  "VALUES (?, ?, ?, ?, ?, ?, 'Média', ?, ?, ?, ?)");
        for (int i = 0; i < 20000; ++i) {
            const bool no_cartao = i % 3 == 0;
            const bool paga = i % 4 == 0;
            const double total = 20.0 + sorteio(0, 200000) / 100.0;
            despesa.bind(1, "Despesa " + std::to_string(i));
            despesa.bind(2, no_cartao ? "Cartão" : "Boleto");
            despesa.bind(3, total);
            despesa.bind(4, paga ? total : 0.0);
            despesa.bind(5, dia(sorteio(-1500, 120)));
            despesa.bind(6, paga ? "Quitada" : "Pendente");
            despesa.bind(7, no_cartao ? 0.0 : 0.033);
            if (no_cartao) {
                despesa.bind(8, cartoes[static_cast<std::size_t>(sorteio(0, 59))]);
            } else {
                despesa.bind(8);
            }
            despesa.bind(9, AGORA);
            despesa.bind(10, AGORA);
            despesa.exec();
            despesa.reset();
        }
        SQLite::Statement mov(db,
                              "INSERT INTO movimentacoes(tipo, descricao, valor, data_movimento, criado_em) "
                              "VALUES ('Transferência', ?, ?, ?, ?)");
        for (int i = 0; i < 5000; ++i) {
            mov.bind(1, "Movimento " + std::to_string(i));
            mov.bind(2, sorteio(1, 100000) / 100.0);
            mov.bind(3, dia(-sorteio(0, 1800)));
            mov.bind(4, AGORA);
            mov.exec();
            mov.reset();
        }
        SQLite::Statement foto(db,
                               "INSERT OR REPLACE INTO historico(data, saldo_total, divida_total, investimento_total, "
                               "limite_total, limite_disponivel, situacao_liquida) VALUES (?, ?, ?, 0, 3000000, ?, ?)");
        for (int i = 1825; i >= 1; --i) {
            const double saldo = 400000.0 + sorteio(-50000, 50000);
            const double divida = 200000.0 + sorteio(-40000, 40000);
            foto.bind(1, dia(-i));
            foto.bind(2, saldo);
            foto.bind(3, divida);
            foto.bind(4, 3000000.0 - divida);
            foto.bind(5, saldo - divida);
            foto.exec();
            foto.reset();
        }
        t.commit();
    }
};

Ambiente& ambiente() {
    static Ambiente a;
    return a;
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
    Ambiente& a = ambiente();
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
BENCHMARK(BM_troca_de_periodo)->Unit(benchmark::kMillisecond);

// As leituras da loja que uma troca de período faz, separadas da pintura.
void BM_leituras_do_periodo(benchmark::State& state) {
    Ambiente& a = ambiente();
    Banco b(caminho_utf8(a.pessoa.db_path));
    const int dias = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.serie_historica(dias));
        benchmark::DoNotOptimize(b.totais());
    }
}
BENCHMARK(BM_leituras_do_periodo)->Arg(10)->Arg(365)->Arg(1825)->Unit(benchmark::kMillisecond);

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
