// Alvo de fuzzing do leitor de xlsx. Uma entrada que começa por "PK" é o arquivo inteiro (pacote
// ZIP, relações, partes); qualquer outra é o XML das partes separado por bytes 0x01 (aba, textos
// compartilhados, estilos, pasta de trabalho), empacotado aqui num ZIP válido, para que o fuzzer
// chegue ao XML sem ter de acertar um ZIP. Só ErroXlsx pode sair; qualquer outra coisa é falha.
//
// Sementes: as planilhas de tests/dados/xlsx (entram pelo caminho do arquivo inteiro). Para rodar:
//   fuzz_xlsx -max_total_time=300 -rss_limit_mb=1024 -max_len=65536 <pasta de corpus> tests/dados/xlsx
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "importadores/xlsx.h"

namespace {

const std::string& arquivo_de_trabalho() {
    static const std::string p =
        (std::filesystem::temp_directory_path() / ("ql_fuzz_xlsx_" + std::to_string(getpid()) + ".xlsx")).string();
    return p;
}

void gravar_bruto(std::string_view bytes) {
    std::ofstream f(arquivo_de_trabalho(), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool gravar_pacote(std::string_view bytes) {
    std::vector<std::string> partes(4);
    std::size_t i = 0;
    for (char c : bytes) {
        if (c == '\x01' && i + 1 < partes.size()) {
            ++i;
            continue;
        }
        partes[i] += c;
    }
    if (partes[3].empty())
        partes[3] =
            "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" r:id=\"rId1\"/><sheet name=\"B\" r:id=\"rId9\"/>"
            "</sheets></workbook>";
    const std::vector<std::pair<const char*, std::string>> membros = {
        {"xl/workbook.xml", partes[3]},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "</Relationships>"},
        {"xl/worksheets/sheet1.xml", partes[0]},
        {"xl/sharedStrings.xml", partes[1]},
        {"xl/styles.xml", partes[2]},
    };
    int erro = 0;
    zip_t* z = zip_open(arquivo_de_trabalho().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) return false;
    for (const auto& [nome, xml] : membros) {
        zip_source_t* s = zip_source_buffer(z, xml.data(), xml.size(), 0);
        if (!s || zip_file_add(z, nome, s, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
    if (bytes.substr(0, 2) == "PK") {
        gravar_bruto(bytes);
    } else if (!gravar_pacote(bytes)) {
        return 0;
    }
    // Tetos pequenos: o fuzzer explora os caminhos de recusa sem gastar memória.
    quillora::LimitesXlsx limites;
    limites.bytes_planilha = 1024 * 1024;
    limites.bytes_textos = 256 * 1024;
    limites.bytes_outros = 256 * 1024;
    limites.celulas = 100'000;
    limites.linhas = 2'000;
    try {
        quillora::LeitorXlsx leitor(arquivo_de_trabalho(), limites);
        for (std::size_t i = 0; i < leitor.abas().size(); ++i) {
            try {
                const quillora::PlanilhaXlsx p = leitor.ler_aba(i);
                for (const auto& linha : p.linhas)
                    for (const auto& c : linha) (void)quillora::texto_celula(c);
            } catch (const quillora::ErroXlsx&) {
            }
        }
    } catch (const quillora::ErroXlsx&) {
    }
    return 0;
}
