// Alvo libFuzzer: a fatura Porto Seguro em planilha, do reconhecimento à leitura inteira. Uma
// entrada que começa por "PK" é o arquivo inteiro; qualquer outra é o XML da aba "Por Fatura" e,
// depois de um byte 0x01, o dos textos compartilhados, empacotados aqui num xlsx válido para que o
// fuzzer chegue às linhas da fatura sem ter de acertar um ZIP.
//
// Sementes: as planilhas porto_seguro_*.xlsx de tests/dados/importadores.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "alvo_importador.h"
#include "importadores/porto_seguro_xlsx.h"

namespace {

// Returns the bytes of a workbook with one sheet "Por Fatura" holding the given XML parts, or ""
// when libzip cannot write it.
std::string empacotar(std::string_view bytes) {
    std::string aba(bytes), textos;
    if (const auto p = bytes.find('\x01'); p != std::string_view::npos) {
        aba = std::string(bytes.substr(0, p));
        textos = std::string(bytes.substr(p + 1));
    }
    const std::vector<std::pair<const char*, std::string>> membros = {
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Por cartão\" r:id=\"rId2\"/>"
         "<sheet name=\"Por Fatura\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"x/worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", aba},
        {"xl/worksheets/sheet2.xml", "<worksheet/>"},
        {"xl/sharedStrings.xml", textos},
    };
    static const auto pacote = quillora::fuzz::arquivo_do_alvo("pacote.zip");
    int erro = 0;
    zip_t* z = zip_open(pacote.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) return {};
    for (const auto& [nome, xml] : membros) {
        zip_source_t* s = zip_source_buffer(z, xml.data(), xml.size(), 0);
        if (!s || zip_file_add(z, nome, s, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(s);
            zip_discard(z);
            return {};
        }
    }
    if (zip_close(z) != 0) return {};
    std::ifstream f(pacote, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    namespace imp = quillora::importadores::porto_seguro_xlsx;
    static const auto caminho = quillora::fuzz::arquivo_do_alvo("fatura_porto.xlsx");
    const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
    if (bytes.substr(0, 2) == "PK") {
        quillora::fuzz::exercitar(caminho, dados, tamanho, imp::detectar, imp::importar);
        return 0;
    }
    const std::string pacote = empacotar(bytes);
    if (pacote.empty()) return 0;
    quillora::fuzz::exercitar(caminho, reinterpret_cast<const uint8_t*>(pacote.data()), pacote.size(), imp::detectar,
                              imp::importar);
    return 0;
}
