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
#include "store/banco.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"
#include "ui/tela_despesas.h"
#include "ui/tema.h"

using namespace quillora;

namespace {

constexpr const char* AGORA = "2026-03-10T09:30:00";

std::string dia(int deslocamento) {
    using namespace std::chrono;
    return formatar_iso(year_month_day(sys_days(year{2026} / 3 / 10) + days(deslocamento)));
}

struct Ambiente {
    teste::PastaTemp pasta{"ql_bench_despesas"};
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
        Banco(arquivo).set_config("app_version_instalada", APP_VERSION);
    }

    static void gerar(const std::filesystem::path& arquivo) {
        SQLite::Database db(arquivo.string(), SQLite::OPEN_READWRITE);
        SQLite::Transaction t(db);
        std::mt19937 rng(42);
        auto sorteio = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
        std::vector<std::string> contas, cartoes;
        SQLite::Statement conta(db,
                                "INSERT INTO saldos(nome, titular_nome, banco_nome, tipo, valor, criado_em, "
                                "atualizado_em) VALUES (?, ?, ?, 'Banco', ?, ?, ?)");
        SQLite::Statement cartao(db,
                                 "INSERT INTO cartoes(nome, limite_total, fechamento, vencimento, banco_vinculado, "
                                 "criado_em, atualizado_em, tipo) VALUES (?, 50000, '3', '10', ?, ?, ?, ?)");
        for (int i = 0; i < 30; ++i) {
            const std::string titular = "Pessoa " + std::to_string(i % 6);
            contas.push_back(titular + " - Banco " + std::to_string(i));
            conta.bind(1, contas.back());
            conta.bind(2, titular);
            conta.bind(3, "Banco " + std::to_string(i));
            conta.bind(4, 1000.0 * (i + 1));
            conta.bind(5, AGORA);
            conta.bind(6, AGORA);
            conta.exec();
            conta.reset();
            for (const char* tipo : {"Físico", "Virtual"}) {
                cartoes.push_back(contas.back() + " - " + tipo);
                cartao.bind(1, cartoes.back());
                cartao.bind(2, contas.back());
                cartao.bind(3, AGORA);
                cartao.bind(4, AGORA);
                cartao.bind(5, tipo);
                cartao.exec();
                cartao.reset();
            }
        }
        SQLite::Statement despesa(db,
                                  "INSERT INTO despesas(nome, categoria, valor_total, valor_pago, vencimento, status, "
                                  "prioridade, juros_dia, cartao_nome, conta_vinculada, criado_em, atualizado_em) "
                                  "VALUES (?, ?, ?, ?, ?, ?, 'Média', ?, ?, ?, ?, ?)");
        const char* categorias[] = {"Boleto", "Luz", "Água", "Internet", "Diversos"};
        for (int i = 0; i < 20000; ++i) {
            const bool no_cartao = i % 3 == 0;
            const bool paga = i % 4 == 0;
            const double total = 20.0 + sorteio(0, 200000) / 100.0;
            despesa.bind(1, "Despesa " + std::to_string(i));
            despesa.bind(2, no_cartao ? "Cartão" : categorias[i % 5]);
            despesa.bind(3, total);
            despesa.bind(4, paga ? total : 0.0);
            despesa.bind(5, dia(sorteio(-1500, 120)));
            despesa.bind(6, paga ? "Quitada" : "Pendente");
            despesa.bind(7, no_cartao ? 0.0 : 0.033);
            if (no_cartao) {
                despesa.bind(8, cartoes[static_cast<std::size_t>(sorteio(0, 59))]);
                despesa.bind(9, "");
            } else {
                despesa.bind(8);
                despesa.bind(9, i % 2 ? contas[static_cast<std::size_t>(sorteio(0, 29))] : std::string());
            }
            despesa.bind(10, AGORA);
            despesa.bind(11, AGORA);
            despesa.exec();
            despesa.reset();
        }
        t.commit();
    }
};

Ambiente& ambiente() {
    static Ambiente a;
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
