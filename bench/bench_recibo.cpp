// Tempo de gerar o recibo em PDF (uma e duas vias), com a gravação durável no disco, ao lado de
// um PDF mínimo da mesma biblioteca (uma página, as duas fontes, o fundo e um texto, salvo na
// memória): o piso do que a libharu custa para abrir, montar e fechar um documento.
#include <benchmark/benchmark.h>

#include <hpdf.h>

#include <string>

#include "comum/pasta_temp.h"
#include "reports/recibo.h"

namespace {

using namespace quillora;

DadosRecibo dados(const char* vias) {
    DadosRecibo d;
    d.empresa = "Distribuidora Paulista de Alimentos e Bebidas Ltda";
    d.empresa_doc = "12.345.678/0001-90";
    d.recibo = "0042";
    d.talao = "7";
    d.referente = "Distribuição de lucros de agosto de 2026, conforme ata da reunião dos sócios realizada em 28/08";
    d.valor = "1.234.567,89";
    d.desconto = "234,56";
    d.conta = "Itaú - conta corrente 12345-6";
    d.favorecido = "Maria Conceição da Silva";
    d.favorecido_doc = "123.456.789-00";
    d.documento = "RG 12.345.678-9";
    d.orgao = "SSP/SP";
    d.localidade = "São Paulo";
    d.data = "01/09/2026 14:30";
    d.observacao = "Pagamento em espécie, entregue em mãos ao recebedor na sede da empresa";
    d.vias = vias;
    d.valor_num = 1234567.89;
    d.desconto_num = 234.56;
    d.liquido_num = 1234333.33;
    return d;
}

void BM_recibo(benchmark::State& state) {
    teste::PastaTemp pasta("ql_bench_recibo");
    const DadosRecibo d = dados(state.range(0) == 1 ? "1" : "2");
    const auto caminho = pasta / "recibo.pdf";
    for (auto _ : state) gerar_pdf_recibo_lucros(caminho, d, "Ana Souza");
    state.counters["vias"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_recibo)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_pdf_minimo_libharu(benchmark::State& state) {
    for (auto _ : state) {
        HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
        HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
        HPDF_Page pagina = HPDF_AddPage(pdf);
        HPDF_Font normal = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
        HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
        HPDF_Page_SetWidth(pagina, 595.28f);
        HPDF_Page_SetHeight(pagina, 841.89f);
        HPDF_Page_Rectangle(pagina, 0, 0, 595.28f, 841.89f);
        HPDF_Page_Fill(pagina);
        HPDF_Page_BeginText(pagina);
        HPDF_Page_SetFontAndSize(pagina, normal, 10);
        HPDF_Page_TextOut(pagina, 28, 10, "Recibo");
        HPDF_Page_EndText(pagina);
        HPDF_SaveToStream(pdf);
        benchmark::DoNotOptimize(HPDF_GetStreamSize(pdf));
        HPDF_Free(pdf);
    }
}
BENCHMARK(BM_pdf_minimo_libharu)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
