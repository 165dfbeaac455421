// Conferência do ZIP de uma planilha antes de abrir e leitura de membros com limite pelos bytes
// realmente descomprimidos.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "comum/pasta_temp.h"
#include "importadores/apoio.h"
#include "importadores/base.h"
#include "importadores/zip_seguro.h"

using namespace quillora::importadores;
using quillora::teste::gravar_arquivo;
using quillora::teste::mensagem_de;
using quillora::teste::PastaTemp;

namespace {

// libzip keeps a pointer to each content buffer (the last argument 0 leaves ownership here) and
// reads it during zip_close, so the strings in membros must live until then. A failed ASSERT
// returns from this helper alone; the calling test goes on.
void montar_zip(const std::filesystem::path& caminho, const std::vector<std::pair<std::string, std::string>>& membros) {
    int erro = 0;
    zip_t* z = zip_open(caminho.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    ASSERT_NE(z, nullptr);
    for (const auto& [nome, conteudo] : membros) {
        zip_source_t* fonte = zip_source_buffer(z, conteudo.data(), conteudo.size(), 0);
        ASSERT_GE(zip_file_add(z, nome.c_str(), fonte, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

std::string ler_tudo(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Reescreve no arquivo o tamanho descomprimido declarado de todos os membros (cabeçalho local e
// diretório central), como faz um arquivo que mente sobre o próprio tamanho.
void mentir_tamanho(const std::filesystem::path& caminho, std::uint32_t declarado) {
    std::string b = ler_tudo(caminho);
    auto escrever = [&](std::size_t pos) { std::memcpy(b.data() + pos, &declarado, 4); };
    // The furthest write ends at i + 28, so the margin of 30 bytes, the fixed part of a local
    // header, keeps it inside the buffer. The scan looks at raw bytes, so member contents must not
    // hold these signatures.
    for (std::size_t i = 0; i + 30 <= b.size(); ++i) {
        // The uncompressed size is at offset 22 of a local header and at 24 of a directory entry.
        // Both copies are changed so that they agree; the compressed sizes and the data stay as
        // they were.
        if (b.compare(i, 4, "PK\x03\x04") == 0) escrever(i + 22);
        if (b.compare(i, 4, "PK\x01\x02") == 0) escrever(i + 24);
    }
    gravar_arquivo(caminho, b);
}

constexpr const char* BOMBA =
    "Arquivo descomprime para um tamanho suspeito de grande -- recusado por segurança (possível zip bomb).";

}  // namespace

TEST(ValidarZip, AssinaturaMacroETamanhoDeclarado) {
    PastaTemp pasta;
    const auto ok = pasta / "ok.xlsx";
    montar_zip(ok, {{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"}});
    EXPECT_NO_THROW(validar_zip_seguro(ok));

    const auto macro = pasta / "macro.xlsx";
    montar_zip(macro, {{"xl/workbook.xml", "<workbook/>"}, {"xl/vbaProject.bin", "x"}});
    // The content is a single 'x', so it is the part name that gives the macro away.
    EXPECT_EQ(mensagem_de([&] { validar_zip_seguro(macro); }),
              "Este arquivo parece ter macro (VBA) embutida -- importação de planilha com macro não é permitida.");

    gravar_arquivo(pasta / "texto.xlsx", "Data;Valor\n");
    EXPECT_EQ(mensagem_de([&] { validar_zip_seguro(pasta / "texto.xlsx"); }),
              "Arquivo não é um .xlsx válido (não é um zip OOXML).");
    // One byte is shorter than the ZIP signature, so the check must also cope with a short read.
    gravar_arquivo(pasta / "p.xlsx", "P");
    EXPECT_EQ(mensagem_de([&] { validar_zip_seguro(pasta / "p.xlsx"); }),
              "Arquivo não é um .xlsx válido (não é um zip OOXML).");
    gravar_arquivo(pasta / "quebrado.xlsx", "PK\x03\x04 lixo que não é diretório");
    // O motivo vem em português: o texto da biblioteca de ZIP é em inglês.
    EXPECT_EQ(mensagem_de([&] { validar_zip_seguro(pasta / "quebrado.xlsx"); }),
              "Arquivo .xlsx corrompido ou inválido: não é um arquivo ZIP");
    // rfind with position 0 returning 0 means "starts with"; the text after the prefix is left
    // open.
    EXPECT_EQ(
        mensagem_de([&] { validar_zip_seguro(pasta / "nao_existe.xlsx"); }).rfind("Não consegui ler o arquivo: ", 0),
        0u);

    // Dois membros que declaram 120 MB cada: a soma passa de 200 MB sem nada ser descomprimido.
    const auto declarado_grande = pasta / "grande.xlsx";
    montar_zip(declarado_grande, {{"a.xml", "a"}, {"b.xml", "b"}});
    // 120 × 1048576 = 125829120 fits the 32-bit field, and two such members declare 240 MB while
    // really holding one byte each.
    mentir_tamanho(declarado_grande, 120u * 1048576u);
    EXPECT_EQ(mensagem_de([&] { validar_zip_seguro(declarado_grande); }), BOMBA);
}

TEST(ZipSeguro, ParaPelosBytesDescomprimidosMesmoComTamanhoMentiroso) {
    PastaTemp pasta;
    const auto caminho = pasta / "mentira.xlsx";
    const std::string zeros(5u * 1048576u, '0');
    montar_zip(caminho, {{"xl/worksheets/sheet1.xml", zeros}});
    mentir_tamanho(caminho, 10);
    // O diretório diz 10 bytes, então a conferência que só lê o diretório deixa passar...
    EXPECT_NO_THROW(validar_zip_seguro(caminho));
    // ...e quem lê o membro para no limite pelo que o inflador produziu.
    ZipSeguro zip(caminho, 200u * 1048576u);
    // The member limit of 1 MiB stops this read, far below the 200 MiB total given to the
    // constructor. The 20 bytes compared are "Arquivo descomprime ", so the rest of the wording
    // may differ.
    EXPECT_EQ(mensagem_de([&] { zip.ler("xl/worksheets/sheet1.xml", 1048576u); }).substr(0, 20),
              std::string(BOMBA).substr(0, 20));
    EXPECT_LE(zip.descomprimidos(), 1048576u);
}

TEST(ZipSeguro, OrcamentoTotalValeParaTodosOsMembros) {
    PastaTemp pasta;
    const auto caminho = pasta / "tres.xlsx";
    const std::string mega(1048576u, 'x');
    montar_zip(caminho, {{"a.xml", mega}, {"b.xml", mega}, {"c.xml", mega}});
    // a.xml and b.xml use 2 MiB and leave 10 bytes, so c.xml fails on the total although its 1 MiB
    // is within its own 2 MiB limit.
    ZipSeguro zip(caminho, 2u * 1048576u + 10u);
    EXPECT_EQ(zip.membros(), (std::vector<std::string>{"a.xml", "b.xml", "c.xml"}));
    EXPECT_TRUE(zip.contem("b.xml"));
    EXPECT_FALSE(zip.contem("B.XML"));
    EXPECT_EQ(zip.ler("a.xml", 2u * 1048576u), mega);
    EXPECT_EQ(zip.ler("b.xml", 2u * 1048576u), mega);
    EXPECT_EQ(mensagem_de([&] { zip.ler("c.xml", 2u * 1048576u); }), BOMBA);
    // A missing part gets its own message, even after the budget has run out for c.xml.
    EXPECT_EQ(mensagem_de([&] { zip.ler("d.xml", 10u); }),
              "Arquivo .xlsx corrompido ou inválido: falta a parte 'd.xml'");
}

TEST(ZipSeguro, AlvosDeRelacaoNuncaSaemDoArquivo) {
    EXPECT_EQ(resolver_alvo_zip("xl", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(resolver_alvo_zip("xl/", "./worksheets//sheet2.xml"), "xl/worksheets/sheet2.xml");
    EXPECT_EQ(resolver_alvo_zip("xl", "/xl/worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    for (const char* alvo : {"../../etc/passwd", "worksheets/../../x.xml", "/../x", "file:///etc/passwd",
                             "http://exemplo.com/a.xml", "C:/Windows/win.ini", "..\\x.xml", "", "/", "."}) {
        // Landing inside the ZIP is not enough: from "xl", "worksheets/../../x.xml" would end at
        // "x.xml" in the root and is still refused. Targets that name no part, such as "" and ".",
        // give no value either.
        EXPECT_FALSE(resolver_alvo_zip("xl", alvo).has_value()) << alvo;
    }
}
