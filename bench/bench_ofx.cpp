// Tempo de importar um extrato de conta e uma fatura de cartão em OFX de 5 mil e de 50 mil
// transações.
//
// Os arquivos imitam os de um banco: SGML com cabeçalho, uma marca por linha, datas com hora e zona,
// um valor em cada dez com vírgula decimal, descrições variadas no MEMO (e às vezes também no NAME),
// FITIDs únicos com um em vinte vazio (chave calculada) e, na fatura, um décimo das compras em
// parcelas e alguns pagamentos. Ao lado, o piso: ler os bytes, decodificar e percorrer as marcas,
// sem montar registro.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "comum/pasta_temp.h"
#include "importadores/ofx.h"
#include "importadores/texto_arquivo.h"

namespace {

using namespace quillora;

const char* const LOJAS[] = {"PADARIA CENTRAL", "APP TRANSPORTE",    "MERCADO BOM PRECO", "FARMACIA SAO JOAO",
                             "POSTO 24H",       "PIX ENVIADO MARIA", "LIVRARIA CULTURA",  "RESTAURANTE SABOR"};

std::string ofx(bool cartao, int transacoes) {
    std::string t =
        "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
        "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n";
    t += cartao ? "<CREDITCARDMSGSRSV1>\r\n<CCSTMTTRNRS>\r\n<CCSTMTRS>\r\n<CURDEF>BRL\r\n<CCACCTFROM>\r\n"
                  "<ACCTID>5162XXXXXXXX4321\r\n</CCACCTFROM>\r\n"
                : "<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n<STMTRS>\r\n<CURDEF>BRL\r\n<BANKACCTFROM>\r\n<BANKID>001\r\n"
                  "<ACCTID>98765-4\r\n</BANKACCTFROM>\r\n";
    t += "<BANKTRANLIST>\r\n<DTSTART>20260801\r\n<DTEND>20260831\r\n";
    t.reserve(static_cast<std::size_t>(transacoes) * 190);
    for (int i = 0; i < transacoes; ++i) {
        const int dia = 1 + i % 28;
        const std::string data = "202608" + std::string(dia < 10 ? "0" : "") + std::to_string(dia);
        const bool credito = i % 25 == 7;
        std::string memo = LOJAS[i % 8];
        if (cartao && i % 10 == 3) memo += " PARC " + std::to_string(1 + i % 9) + "/10";
        memo += " " + std::to_string(i % 500);
        if (cartao && credito) memo = "PAGAMENTO RECEBIDO";
        std::string valor = (credito ? "" : "-") + std::to_string(10 + i % 900) + (i % 10 == 1 ? ",90" : ".90");
        t += "<STMTTRN>\r\n<TRNTYPE>";
        t += credito ? "CREDIT" : "DEBIT";
        t += "\r\n<DTPOSTED>" + data + "1200" + std::to_string(10 + i % 50) + "[-3:BRT]\r\n<TRNAMT>" + valor +
             "\r\n<FITID>";
        if (i % 20 != 9) t += "2026" + std::to_string(100000 + i);
        t += "\r\n";
        if (i % 4 == 0) t += "<NAME>" + memo.substr(0, 12) + "\r\n";
        t += "<MEMO>" + memo + "\r\n</STMTTRN>\r\n";
    }
    t += "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>1234.56\r\n<DTASOF>20260831\r\n</LEDGERBAL>\r\n";
    t += cartao ? "</CCSTMTRS>\r\n</CCSTMTTRNRS>\r\n</CREDITCARDMSGSRSV1>\r\n</OFX>\r\n"
                : "</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
    return t;
}

// Arquivos gerados uma vez por tamanho, numa pasta temporária que dura o programa todo.
const std::filesystem::path& arquivo(bool cartao, int transacoes) {
    static teste::PastaTemp pasta{"ql_bench_ofx"};
    static std::map<std::string, std::filesystem::path> feitos;
    const std::string nome = std::string(cartao ? "fatura_" : "extrato_") + std::to_string(transacoes) + ".ofx";
    auto& p = feitos[nome];
    if (p.empty()) {
        p = pasta / nome;
        std::ofstream(p, std::ios::binary) << ofx(cartao, transacoes);
    }
    return p;
}

void BM_extrato_ofx_importar(benchmark::State& estado) {
    const auto& p = arquivo(false, static_cast<int>(estado.range(0)));
    for (auto _ : estado) {
        auto l = importadores::ofx::importar(p);
        benchmark::DoNotOptimize(l);
    }
    estado.SetItemsProcessed(estado.iterations() * estado.range(0));
}
BENCHMARK(BM_extrato_ofx_importar)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_fatura_ofx_importar(benchmark::State& estado) {
    const auto& p = arquivo(true, static_cast<int>(estado.range(0)));
    for (auto _ : estado) {
        auto l = importadores::ofx::importar(p);
        benchmark::DoNotOptimize(l);
    }
    estado.SetItemsProcessed(estado.iterations() * estado.range(0));
}
BENCHMARK(BM_fatura_ofx_importar)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Piso: ler os bytes, decodificar e percorrer as marcas do extrato, sem montar registro nenhum.
void BM_so_ler_ofx(benchmark::State& estado) {
    const auto& p = arquivo(false, static_cast<int>(estado.range(0)));
    for (auto _ : estado) {
        const std::string texto =
            importadores::decodificar(importadores::ler_bytes(p), importadores::Codificacao::utf8_ou_windows1252);
        auto d = importadores::ofx::_ler_documento(texto);  // aponta para o texto, que vive até o fim da volta
        benchmark::DoNotOptimize(d);
    }
    estado.SetItemsProcessed(estado.iterations() * estado.range(0));
}
BENCHMARK(BM_so_ler_ofx)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
