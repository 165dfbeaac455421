// Leitura de uma planilha xlsx genérica de 8 colunas (5.000 e 50.000 linhas) pelo leitor do
// programa, ao lado do openpyxl em modo somente leitura lendo o mesmo arquivo.
//
// As planilhas são escritas uma vez pela libxlsxwriter (textos compartilhados, datas com formato,
// como um banco exportaria). O pico de memória é medido num processo à parte (o próprio
// programa com --ler, que informa o seu VmHWM), para não contar a memória de quem escreveu a
// planilha.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "comum/pasta_temp.h"
#include "importadores/xlsx.h"

namespace {

using namespace quillora;

const char* const CATEGORIAS[] = {"Mercado", "Transporte", "Saúde", "Lazer", "Moradia", "Educação"};

void escrever_planilha(const std::string& caminho, int linhas) {
    lxw_workbook* wb = workbook_new(caminho.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Extrato");
    lxw_format* data = workbook_add_format(wb);
    format_set_num_format(data, "dd/mm/yyyy");
    lxw_format* dinheiro = workbook_add_format(wb);
    format_set_num_format(dinheiro, "#,##0.00");
    const char* cab[] = {"Data", "Descrição", "Valor", "Categoria", "Documento", "Conta", "Saldo", "Observação"};
    for (int c = 0; c < 8; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), cab[c], nullptr);
    double saldo = 10'000.0;
    for (int i = 1; i <= linhas; ++i) {
        const auto r = static_cast<lxw_row_t>(i);
        lxw_datetime dt{2026, 1 + (i % 12), 1 + (i % 28), 0, 0, 0.0};
        worksheet_write_datetime(ws, r, 0, &dt, data);
        const std::string desc =
            "Compra no estabelecimento " + std::to_string(i % 5000) + " - loja " + std::to_string(i % 97);
        worksheet_write_string(ws, r, 1, desc.c_str(), nullptr);
        const double valor = -((i * 37) % 100'000) / 100.0;
        saldo += valor;
        worksheet_write_number(ws, r, 2, valor, dinheiro);
        worksheet_write_string(ws, r, 3, CATEGORIAS[i % 6], nullptr);
        worksheet_write_number(ws, r, 4, 100'000 + i, nullptr);
        worksheet_write_string(ws, r, 5, i % 2 ? "Conta corrente" : "Poupança", nullptr);
        worksheet_write_number(ws, r, 6, saldo, dinheiro);
        worksheet_write_string(ws, r, 7, i % 10 == 0 ? "conferir" : "", nullptr);
    }
    workbook_close(wb);
}

struct Planilhas {
    teste::PastaTemp pasta{"ql_bench_xlsx"};
    std::map<int, std::string> por_linhas;
};

const std::string& planilha(int linhas) {
    static Planilhas p;
    auto& c = p.por_linhas[linhas];
    if (c.empty()) {
        c = (p.pasta / ("extrato_" + std::to_string(linhas) + ".xlsx")).string();
        escrever_planilha(c, linhas);
    }
    return c;
}

std::size_t ler_tudo(const std::string& caminho) {
    LeitorXlsx l(caminho);
    const PlanilhaXlsx p = l.ler_aba(0);
    std::size_t n = 0;
    for (const auto& linha : p.linhas) n += linha.size();
    return n;
}

// Peak resident memory of this process in MB, from the kernel's high-water mark of the current
// address space (VmHWM). getrusage would not do in the child: its figure survives exec and would
// carry the benchmark process that spawned it.
double pico_mb_proprio() {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen("/proc/self/status", "r"), std::fclose);
    char linha[256];
    while (f && std::fgets(linha, sizeof linha, f.get()))
        if (std::strncmp(linha, "VmHWM:", 6) == 0) return std::atof(linha + 6) / 1024.0;
    return -1;
}

std::string programa_atual() {
    char b[4096];
    const ssize_t n = readlink("/proc/self/exe", b, sizeof b - 1);
    return n > 0 ? std::string(b, static_cast<std::size_t>(n)) : std::string();
}

void BM_ler_xlsx(benchmark::State& state) {
    const int linhas = static_cast<int>(state.range(0));
    const std::string& caminho = planilha(linhas);
    std::size_t celulas = 0;
    for (auto _ : state) celulas = ler_tudo(caminho);
    state.counters["celulas"] = static_cast<double>(celulas);
    const std::string cmd = programa_atual() + " --ler " + caminho;
    std::unique_ptr<FILE, int (*)(FILE*)> f(popen(cmd.c_str(), "r"), pclose);
    double pico = -1;
    if (!f || std::fscanf(f.get(), "%lf", &pico) != 1) pico = -1;
    state.counters["pico_MB"] = pico;
}
BENCHMARK(BM_ler_xlsx)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file read by openpyxl (read_only=True, values_only=True): the script times only the
// read, not the start of Python.
const char* const SCRIPT_OPENPYXL = R"(
import sys, time, openpyxl
t = time.perf_counter()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
n = 0
for linha in wb.worksheets[0].iter_rows(values_only=True):
    n += len(linha)
wb.close()
print((time.perf_counter() - t) * 1000.0, n)
)";

void BM_openpyxl_somente_leitura(benchmark::State& state) {
    const std::string& caminho = planilha(static_cast<int>(state.range(0)));
    const std::string cmd = "/usr/bin/python3 -c '" + std::string(SCRIPT_OPENPYXL) + "' " + caminho;
    for (auto _ : state) {
        std::unique_ptr<FILE, int (*)(FILE*)> f(popen(cmd.c_str(), "r"), pclose);
        double ms = -1;
        long celulas = 0;
        if (!f || std::fscanf(f.get(), "%lf %ld", &ms, &celulas) != 2) {
            state.SkipWithError("python3-openpyxl indisponível");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        state.counters["celulas"] = static_cast<double>(celulas);
    }
}
BENCHMARK(BM_openpyxl_somente_leitura)
    ->Arg(5'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--ler") == 0) {
        if (ler_tudo(argv[2]) == 0) return 1;
        std::printf("%.1f\n", pico_mb_proprio());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
