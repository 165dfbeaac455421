// Tempo de importar uma fatura de cartão em CSV de 5 mil e de 50 mil linhas.
//
// O arquivo imita uma fatura real: descrições variadas, um décimo das compras em parcelas, alguns
// créditos e corridas repetidas no mesmo dia (que ganham sufixo de ocorrência). Ao lado, o custo
// só de ler os bytes e separar o CSV, o piso de qualquer importador sobre o mesmo arquivo.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "comum/pasta_temp.h"
#include "importadores/csv.h"
#include "importadores/inter_fatura_csv.h"
#include "importadores/nubank_csv.h"
#include "importadores/texto_arquivo.h"

namespace {

using namespace quillora;

const char* const LOJAS[] = {"Padaria Central", "APP Transporte", "Mercado Bom Preço", "Farmácia São João",
                             "Posto Shell 24h", "iFood - NuPay",  "Livraria Cultura",  "Restaurante Sabor"};

std::string fatura_nubank(int linhas) {
    std::string t = "date,title,amount\n";
    t.reserve(static_cast<std::size_t>(linhas) * 48);
    for (int i = 0; i < linhas; ++i) {
        const int dia = 1 + i % 28;
        const std::string data = "2026-08-" + std::string(dia < 10 ? "0" : "") + std::to_string(dia);
        std::string titulo = LOJAS[i % 8];
        if (i % 10 == 3) titulo += " - Parcela " + std::to_string(1 + i % 9) + "/10";
        if (i % 97 != 5) titulo += " " + std::to_string(i % 500);  // algumas linhas se repetem
        const std::string valor = i % 50 == 7 ? "\"-1.250,00\"" : "\"" + std::to_string(10 + i % 900) + ",90\"";
        t += data + "," + titulo + "," + valor + "\n";
    }
    return t;
}

std::string fatura_inter(int linhas) {
    std::string t =
        "\"Descricao\",\"Data\",\"Cartao\",\"Lançamento\",\"Categoria\",\"Tipo\",\"Valor\"\n"
        "\"Cartão Principal\",\"•••• •••• •••• 4321\",\"\",\"\",\"\",\"\",\"\"\n"
        "\"Vencimento\",\"15/09\",\"\",\"\",\"\",\"\",\"\"\n";
    for (int i = 0; i < linhas; ++i) {
        const int dia = 1 + i % 28;
        const std::string data = std::string(dia < 10 ? "0" : "") + std::to_string(dia) + "/08/2026";
        const std::string tipo = i % 10 == 3 ? "Parcela " + std::to_string(1 + i % 9) + "/10" : "Compra à vista";
        const std::string valor = i % 50 == 7 ? "R$ 1.250,00" : "-R$ " + std::to_string(10 + i % 900) + ",90";
        t += "\"\",\"" + data + "\",\"5300 **** **** 9876\",\"" + LOJAS[i % 8] + " " + std::to_string(i % 500) +
             "\",\"COMPRAS\",\"" + tipo + "\",\"" + valor + "\"\n";
    }
    return t;
}

// Arquivos gerados uma vez por tamanho, numa pasta temporária que dura o programa todo.
const std::filesystem::path& arquivo(const std::string& tipo, int linhas) {
    static teste::PastaTemp pasta{"ql_bench_importadores"};
    static std::map<std::string, std::filesystem::path> feitos;
    const std::string nome = tipo + "_" + std::to_string(linhas) + ".csv";
    auto& p = feitos[nome];
    if (p.empty()) {
        p = pasta / (tipo == "nubank" ? "Nubank_2026-09-08_" + std::to_string(linhas) + ".csv" : nome);
        std::ofstream f(p, std::ios::binary);
        f << (tipo == "nubank" ? fatura_nubank(linhas) : fatura_inter(linhas));
    }
    return p;
}

void BM_fatura_nubank_importar(benchmark::State& estado) {
    const auto& p = arquivo("nubank", static_cast<int>(estado.range(0)));
    for (auto _ : estado) {
        auto l = importadores::nubank_csv::importar(p);
        benchmark::DoNotOptimize(l);
    }
    estado.SetItemsProcessed(estado.iterations() * estado.range(0));
}
BENCHMARK(BM_fatura_nubank_importar)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_fatura_inter_importar(benchmark::State& estado) {
    const auto& p = arquivo("inter", static_cast<int>(estado.range(0)));
    for (auto _ : estado) {
        auto l = importadores::inter_fatura_csv::importar(p);
        benchmark::DoNotOptimize(l);
    }
    estado.SetItemsProcessed(estado.iterations() * estado.range(0));
}
BENCHMARK(BM_fatura_inter_importar)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Piso: ler os bytes, decodificar e separar o CSV, sem montar registro nenhum.
void BM_so_ler_csv(benchmark::State& estado) {
    const auto& p = arquivo("nubank", static_cast<int>(estado.range(0)));
    for (auto _ : estado) {
        auto r = importadores::ler_csv(
            importadores::decodificar(importadores::ler_bytes(p), importadores::Codificacao::utf8));
        benchmark::DoNotOptimize(r);
    }
    estado.SetItemsProcessed(estado.iterations() * estado.range(0));
}
BENCHMARK(BM_so_ler_csv)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
