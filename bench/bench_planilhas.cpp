// Exportação geral da loja de referência (20 mil despesas, 5 mil movimentações) num período que
// pega tudo, ao lado de um laço cru da libxlsxwriter que escreve as mesmas células sem estilo
// nenhum: a razão entre os dois é o custo do que o programa põe em volta (leitura da loja,
// seleção, ordem, larguras, formatos, temporário e renomeação).
//
// As células do laço cru são as da própria exportação, lidas de volta uma vez pelo leitor do
// programa, para que os dois escrevam exatamente o mesmo conteúdo.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <memory>
#include <string>
#include <vector>

#include "importadores/xlsx.h"
#include "loja_referencia.h"
#include "reports/dados_relatorio.h"
#include "reports/planilhas.h"

namespace {

using namespace quillora;

constexpr const char* INICIO = "2021-01-01";
constexpr const char* FIM = "2026-12-31";

struct Cenario {
    referencia::AmbienteReferencia amb{"ql_bench_planilhas"};
    std::unique_ptr<Banco> banco;
    std::filesystem::path arquivo;
    // Abas lidas da exportação: nome e células (texto ou número) de cada linha.
    struct Celula {
        bool numero = false;
        double valor = 0.0;
        std::string texto;
    };
    struct Aba {
        std::string nome;
        std::vector<std::vector<Celula>> linhas;
    };
    std::vector<Aba> abas;

    Cenario() {
        banco = std::make_unique<Banco>(amb.amb.caminhos.caminho_banco_usuario("bench"));
        arquivo = amb.pasta / "geral.xlsx";
        exportar();
        LeitorXlsx leitor(arquivo.string());
        for (std::size_t i = 0; i < leitor.abas().size(); ++i) {
            const PlanilhaXlsx p = leitor.ler_aba(i);
            Aba a{p.nome, {}};
            for (const auto& linha : p.linhas) {
                std::vector<Celula> cs;
                for (const auto& c : linha)
                    cs.push_back(c.tipo == TipoCelula::numero ? Celula{true, c.numero, {}}
                                                              : Celula{false, 0.0, texto_celula(c)});
                a.linhas.push_back(std::move(cs));
            }
            abas.push_back(std::move(a));
        }
    }
    void exportar() {
        relatorios::gerar_xlsx_relatorio(
            *banco, {.caminho = arquivo, .inicio_iso = INICIO, .fim_iso = FIM, .identidade = "Pessoa Bench"});
    }
};

Cenario& cenario() {
    static Cenario c;
    return c;
}

void BM_exportacao_geral(benchmark::State& state) {
    Cenario& c = cenario();
    for (auto _ : state) c.exportar();
    std::size_t celulas = 0;
    for (const auto& a : c.abas)
        for (const auto& l : a.linhas) celulas += l.size();
    state.counters["celulas"] = static_cast<double>(celulas);
}
BENCHMARK(BM_exportacao_geral)->Unit(benchmark::kMillisecond)->UseRealTime();

// Só a leitura da loja que a exportação faz antes de escrever.
void BM_dados_do_periodo(benchmark::State& state) {
    Cenario& c = cenario();
    for (auto _ : state) {
        auto d = relatorios::_dados_relatorio_financeiro(*c.banco, INICIO, FIM);
        auto m = c.banco->listar_movimentacoes(50000, "", std::string(INICIO), std::string(FIM));
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_dados_do_periodo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_libxlsxwriter_cru(benchmark::State& state) {
    Cenario& c = cenario();
    const std::string destino = (c.amb.pasta / "cru.xlsx").string();
    for (auto _ : state) {
        lxw_workbook* wb = workbook_new(destino.c_str());
        for (const auto& a : c.abas) {
            lxw_worksheet* ws = workbook_add_worksheet(wb, a.nome.c_str());
            for (std::size_t r = 0; r < a.linhas.size(); ++r)
                for (std::size_t col = 0; col < a.linhas[r].size(); ++col) {
                    const auto& cel = a.linhas[r][col];
                    const auto rr = static_cast<lxw_row_t>(r);
                    const auto cc = static_cast<lxw_col_t>(col);
                    if (cel.numero)
                        worksheet_write_number(ws, rr, cc, cel.valor, nullptr);
                    else if (!cel.texto.empty())
                        worksheet_write_string(ws, rr, cc, cel.texto.c_str(), nullptr);
                }
        }
        workbook_close(wb);
    }
}
BENCHMARK(BM_libxlsxwriter_cru)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
