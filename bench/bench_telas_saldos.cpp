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
#include "store/banco.h"
#include "ui/dialogos.h"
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
    teste::PastaTemp pasta{"ql_bench_saldos"};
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
