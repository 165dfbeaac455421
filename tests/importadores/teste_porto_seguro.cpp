// Fatura do cartão Porto Seguro em planilha: as pastas de exemplo escritas pelo openpyxl
// (tests/dados/importadores/gerar_porto_seguro.py) e pacotes mínimos montados aqui com a libzip.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "comum/pasta_temp.h"
#include "importadores/apoio.h"
#include "importadores/porto_seguro_xlsx.h"
#include "importadores/registro.h"

namespace fs = std::filesystem;
using namespace quillora::importadores;
using quillora::teste::dados_importadores;
using quillora::teste::gravar_arquivo;
using quillora::teste::mensagem_de;
using quillora::teste::PastaTemp;

namespace {

// Célula de uma linha montada à mão: texto em linha, número, ou vazia.
struct Cel {
    // The default makes Cel() a hole in the row: aba_xml writes no cell element for it, yet it
    // still takes up its column.
    enum class Tipo { vazia, texto, numero } tipo = Tipo::vazia;
    // Held in the form that goes into the XML: raw text for texto, formatted digits for numero,
    // nothing for vazia.
    std::string valor;
    Cel() = default;
    // Left implicit so that rows can be written as brace lists such as {"01/08/2026", "A", 1.0}. A
    // literal "" lands here and gives a text cell with no text, which is not the same as Cel().
    Cel(const char* t) : tipo(Tipo::texto), valor(t) {}
    // The default format gives the shortest digits that read back to the same double, so 46270.0
    // is written as 46270. Zeros in the tables are spelled 0.0 because a literal 0 is also a null
    // pointer constant and would fit both constructors.
    Cel(double v) : tipo(Tipo::numero), valor(fmt::format("{}", v)) {}
};
using Linha = std::vector<Cel>;

// Escapes the two characters that may not stand raw in element text. Quotes pass through, so the
// result does not suit an attribute value.
std::string xml_escapado(const std::string& t) {
    std::string s;
    for (char c : t) {
        if (c == '&')
            s += "&amp;";
        else if (c == '<')
            s += "&lt;";
        else
            s += c;
    }
    return s;
}

// References come from the vector indexes, with rows counted from 1: the second element of linhas
// is row 2, the number the importer quotes in its warnings. An empty vector still gives a
// well-formed sheet with no rows.
std::string aba_xml(const std::vector<Linha>& linhas) {
    std::string s = "<worksheet><sheetData>";
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        s += "<row r=\"" + n + "\">";
        for (std::size_t j = 0; j < linhas[i].size(); ++j) {
            const Cel& c = linhas[i][j];
            // One letter per column, so this holds for A to Z, 26 cells at most. The third cell of
            // the second row becomes C2.
            const std::string ref = std::string(1, static_cast<char>('A' + j)) + n;
            // A vazia cell matches neither branch. The cells after it keep their letters because
            // the reference comes from j: a row with Cel() in fourth place and 4.0 in fifth has an
            // E cell and no D.
            if (c.tipo == Cel::Tipo::texto)
                s += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + xml_escapado(c.valor) + "</t></is></c>";
            else if (c.tipo == Cel::Tipo::numero)
                s += "<c r=\"" + ref + "\"><v>" + c.valor + "</v></c>";
        }
        s += "</row>";
    }
    return s + "</sheetData></worksheet>";
}

// Grava um pacote xlsx mínimo com as partes dadas (nome, XML).
void gravar_zip(const fs::path& caminho, const std::vector<std::pair<std::string, std::string>>& partes) {
    int erro = 0;
    // ZIP_TRUNCATE drops whatever the path held before, which lets AbaCortadaAvisa write
    // grande.xlsx twice without keeping old parts.
    zip_t* z = zip_open(caminho.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) throw std::runtime_error("zip_open");
    for (const auto& [nome, xml] : partes) {
        // The last argument 0 tells libzip not to free the buffer, and the bytes are not copied
        // either. They are read in zip_close, so partes must stay alive until then; binding by
        // reference in the loop matters, as a per-iteration copy would be gone by that time.
        zip_source_t* s = zip_source_buffer(z, xml.data(), xml.size(), 0);
        // Once added, the source belongs to the archive, which is why nothing frees it here.
        if (zip_file_add(z, nome.c_str(), s, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip_file_add");
    }
    // This is where the archive is really written to disk, so a write failure shows up here and
    // not in the loop.
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
}

// Pasta de uma aba só, com o workbook.xml dado (o nome da aba entra nele como escrito).
fs::path gravar_pasta(const fs::path& caminho, const std::string& workbook, const std::string& aba) {
    // The parts form a chain: the root relationships name the workbook, its sheet carries r:id
    // rId1, and the workbook's relationships turn rId1 into worksheets/sheet1.xml, relative to
    // xl/. A workbook that is to be imported must therefore use rId1. Tests that call just
    // detectar may pass an empty aba.
    gravar_zip(caminho,
               {{"_rels/.rels",
                 "<Relationships><Relationship Id=\"r1\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/>"
                 "</Relationships>"},
                {"xl/workbook.xml", workbook},
                {"xl/_rels/workbook.xml.rels",
                 "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                 "</Relationships>"},
                {"xl/worksheets/sheet1.xml", aba}});
    return caminho;
}

// The name goes into the attribute unescaped, on purpose for the case that writes a space as a
// character reference. Other callers must pass a name that is already valid there.
std::string workbook_com(const std::string& nome_aba_xml) {
    return "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"" + nome_aba_xml +
           "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

// Uses a sheet name the importer accepts, so tests built on it can concentrate on the rows.
fs::path gravar_fatura(const fs::path& caminho, const std::vector<Linha>& linhas) {
    return gravar_pasta(caminho, workbook_com("Por Fatura"), aba_xml(linhas));
}

// Evaluated during static initialisation, so dados_importadores() runs before anything main sets
// up and must not depend on it.
const fs::path FATURA = dados_importadores() / "porto_seguro_fatura.xlsx";

}  // namespace

TEST(PortoSeguro, FaturaDeExemplo) {
    const Leitura l = porto_seguro_xlsx::importar(FATURA);
    // The whole list is compared, so an extra warning or a changed order fails as well. The
    // numbers are sheet rows, not record indexes.
    EXPECT_EQ(l.avisos, (std::vector<std::string>{
                            "Linha 22: data '31/02/2026' não existe no calendário, ignorada.",
                            "Linha 23: lançamento 'SEM DATA' sem data, ignorado.",
                            "Linha 24: valor '10000000000000.00' acima do limite de R$ 999.999.999.999,99, ignorada.",
                            "Linha 26: valor 'abc' não reconhecido, ignorada.",
                        }));

    // An empty cartao or vencimento means that the record must have none, not that the field is
    // left unchecked.
    struct Esperado {
        const char* tipo;
        const char* descricao;
        double valor;
        const char* data;
        const char* cartao;
        const char* vencimento;
        // An undivided purchase is 1 of 1, which is also what the unusable pair 5/3 falls back to.
        int atual, total;
    };
    // Só a aba "Por Fatura": nada da "Por cartão" se repete; as linhas de título, "Total",
    // subtotais e em branco não viram registro.
    const std::vector<Esperado> esperados{
        {"movimentacao", "Pagamento", -1200.00, "2026-07-28", "", "2026-08-05", 1, 1},
        {"despesa", "POSTO 24/7", 150.00, "2026-07-10", "1234", "2026-08-05", 1, 1},
        {"despesa", "LOJA DE MOVEIS", 300.00, "2026-07-12", "1234", "2026-08-05", 2, 10},
        // O pagamento vem antes do primeiro subtotal do mês: não herda o cartão do mês anterior.
        {"movimentacao", "PAGAMENTO", -450.00, "2026-08-27", "", "2026-09-05", 1, 1},
        {"despesa", "anuidade", 35.00, "2026-08-10", "1234", "2026-09-05", 1, 1},
        {"despesa", "LOJA DE MOVEIS", 300.00, "2026-08-12", "1234", "2026-09-05", 3, 10},
        {"despesa", "APP TRANSPORTE", 18.90, "2026-08-15", "1234", "2026-09-05", 1, 1},
        {"despesa", "APP TRANSPORTE", 18.90, "2026-08-15", "1234", "2026-09-05", 1, 1},
        // Valor negativo numa fatura é crédito, diga o texto "compra" ou não.
        {"movimentacao", "COMPRA ESTORNADA LOJA X", -45.00, "2026-08-16", "1234", "2026-09-05", 1, 1},
        // O cartão adicional: cada linha fica com o cartão do seu subtotal.
        {"despesa", "FARMACIA POPULAR", 42.10, "2026-08-18", "5678", "2026-09-05", 1, 1},
        {"despesa", "PADARIA DO BAIRRO", 12.50, "2026-08-21", "5678", "2026-09-05", 1, 1},
        // Parcela "5/3" não é parcela.
        {"despesa", "CURSO ONLINE", 99.00, "2026-08-23", "5678", "2026-09-05", 1, 1},
    };
    // Must be an ASSERT: the loop indexes l.lancamentos by the size of the other vector and would
    // run past the end of a shorter list.
    ASSERT_EQ(l.lancamentos.size(), esperados.size());
    for (std::size_t i = 0; i < esperados.size(); ++i) {
        const Lancamento& r = l.lancamentos[i];
        const Esperado& e = esperados[i];
        // The checks below share their lines between all the records, so the description is what
        // tells which record failed.
        SCOPED_TRACE(e.descricao);
        EXPECT_EQ(r.tipo, e.tipo);
        EXPECT_EQ(r.descricao, e.descricao);
        EXPECT_DOUBLE_EQ(r.valor, e.valor);
        EXPECT_EQ(r.data, e.data);
        EXPECT_EQ(r.cartao_nome, e.cartao);
        EXPECT_EQ(r.vencimento_fatura, e.vencimento);
        EXPECT_EQ(r.parcela_atual, e.atual);
        EXPECT_EQ(r.parcelas_total, e.total);
        // Derived from the total alone: 2 of 10 is in instalments, 1 of 1 is not.
        EXPECT_EQ(r.parcelado, e.total > 1);
        EXPECT_EQ(r.fonte, "porto_seguro_xlsx");
        // The conversion to std::string makes this compare text; == between two char pointers
        // would compare addresses. In this invoice the type settles both the abate_fatura flag and
        // the category.
        const bool credito = std::string(e.tipo) == "movimentacao";
        EXPECT_EQ(r.abate_fatura, credito);
        EXPECT_EQ(r.categoria, credito ? "Pagamento de fatura" : "Cartão");
    }
    // As duas parcelas da mesma compra, em meses diferentes, ficam no mesmo grupo.
    EXPECT_FALSE(l.lancamentos[2].grupo_parcelamento.empty());
    // Indexes 2 and 5 are instalments 2 and 3 of 10 of LOJA DE MOVEIS. The check that the group is
    // not empty comes first, since two empty groups would also be equal.
    EXPECT_EQ(l.lancamentos[2].grupo_parcelamento, l.lancamentos[5].grupo_parcelamento);
    // Sharing a group must not mean sharing an import id, or the second instalment would pass for
    // a repeat of the first.
    EXPECT_NE(l.lancamentos[2].origem_import_id, l.lancamentos[5].origem_import_id);
    // Duas corridas iguais no mesmo dia: a segunda não é tomada por duplicata da primeira.
    EXPECT_EQ(l.lancamentos[7].origem_import_id, l.lancamentos[6].origem_import_id + "#2");
    // Index 1 is POSTO 24/7: the fraction in its name must not be read as an instalment, so it has
    // no group.
    EXPECT_TRUE(l.lancamentos[1].grupo_parcelamento.empty());
}

TEST(PortoSeguro, EscolhaDaAba) {
    struct Caso {
        std::vector<std::string> abas;
        // Zero-based index of the sheet to read; nullopt means the call must fail with the refusal
        // text below.
        std::optional<std::size_t> escolhida;
    };
    // The match ignores letter case and surrounding spaces and takes the expression inside a
    // longer name, but the space between the two words is required: "Porfatura" is refused.
    // Position decides between several candidates, not the closeness of the match.
    const std::vector<Caso> casos{
        {{"Por cartão", "Por Fatura"}, 1},
        {{"  POR FATURA  "}, 0},
        {{"Capa", "Resumo por fatura 2026", "Por Fatura"}, 1},  // a primeira que tem a expressão
        {{"Por cartão"}, std::nullopt},
        {{"Porfatura", "Fatura"}, std::nullopt},
        {{}, std::nullopt},
    };
    // Compared in full, and for both routes: the direct call with a list of names and the import
    // of a real workbook.
    const std::string recusa =
        "Não encontrei uma aba \"Por Fatura\" nesta planilha -- este adaptador só lê essa aba (a \"Por cartão\" tem "
        "os mesmos lançamentos duplicados, agrupados diferente).";
    for (const auto& c : casos) {
        // The empty list is one of the cases, so abas[0] may be read only after this test.
        SCOPED_TRACE(c.abas.empty() ? "(sem abas)" : c.abas[0]);
        if (c.escolhida) {
            EXPECT_EQ(porto_seguro_xlsx::_achar_aba_por_fatura(c.abas), *c.escolhida);
        } else {
            EXPECT_EQ(mensagem_de([&] { porto_seguro_xlsx::_achar_aba_por_fatura(c.abas); }), recusa);
        }
    }

    // Pastas reais: a primeira aba com "por fatura" no nome é a lida, não a "Por Fatura" que vem depois.
    const Leitura resumo = porto_seguro_xlsx::importar(dados_importadores() / "porto_seguro_resumo.xlsx");
    ASSERT_EQ(resumo.lancamentos.size(), 1u);
    EXPECT_EQ(resumo.lancamentos[0].descricao, "MERCADO");
    EXPECT_EQ(resumo.lancamentos[0].cartao_nome, "4321");
    EXPECT_EQ(resumo.lancamentos[0].vencimento_fatura, "2026-10-05");
    // The importer has to pass the refusal on unchanged, without wrapping it in the text used for
    // damaged files.
    EXPECT_EQ(mensagem_de([] { porto_seguro_xlsx::importar(dados_importadores() / "porto_seguro_por_cartao.xlsx"); }),
              recusa);
}

// Each refused file is built to fail for one reason. detectar has to answer false for all of them,
// including the path that does not exist; an exception would fail the test.
TEST(PortoSeguro, Reconhecimento) {
    PastaTemp pasta;
    // No rows at all: recognition goes by the sheet name, not by what the sheet holds.
    const fs::path minimo = gravar_fatura(pasta.caminho() / "minimo.xlsx", {});
    // The same bytes under two names. The upper-case extension is accepted, while the .csv copy is
    // refused although its content is a valid workbook.
    fs::copy_file(FATURA, pasta.caminho() / "FATURA.XLSX");
    fs::copy_file(FATURA, pasta.caminho() / "fatura.csv");
    // The reverse case: the right extension on plain text.
    gravar_arquivo(pasta.caminho() / "texto.xlsx", "Data;Descrição;Valor\n");
    gravar_zip(pasta.caminho() / "sem_workbook.xlsx", {{"xl/outra.xml", "<a/>"}});
    // The sheet name matches, so the macro part is what refuses it. Its content is a single
    // letter, which shows that the presence of the part is enough.
    gravar_zip(pasta.caminho() / "macro.xlsx",
               {{"xl/workbook.xml", workbook_com("Por Fatura")}, {"xl/vbaProject.bin", "x"}});
    // The sheet element is prefixed, has no r:id, and its worksheet part is empty, so a true
    // answer has to come from the workbook's names without reading the sheet.
    gravar_pasta(pasta.caminho() / "prefixo.xlsx",
                 "<x:workbook xmlns:x=\"urn:x\"><x:sheets><x:sheet name=\"Por Fatura\"/></x:sheets></x:workbook>", "");
    // O nome vale como está escrito no XML, sem decodificar referências de caractere.
    gravar_pasta(pasta.caminho() / "referencia.xlsx", workbook_com("Por&#32;Fatura"), "");
    gravar_pasta(pasta.caminho() / "outro_banco.xlsx", workbook_com("Extrato"), "");

    const std::vector<std::pair<fs::path, bool>> casos{
        {FATURA, true},
        {minimo, true},
        {pasta.caminho() / "FATURA.XLSX", true},
        {dados_importadores() / "porto_seguro_resumo.xlsx", true},
        {pasta.caminho() / "prefixo.xlsx", true},
        {dados_importadores() / "porto_seguro_por_cartao.xlsx", false},
        {pasta.caminho() / "fatura.csv", false},
        {pasta.caminho() / "texto.xlsx", false},
        {pasta.caminho() / "sem_workbook.xlsx", false},
        {pasta.caminho() / "macro.xlsx", false},
        {pasta.caminho() / "referencia.xlsx", false},
        {pasta.caminho() / "outro_banco.xlsx", false},
        {pasta.caminho() / "nao_existe.xlsx", false},
    };
    for (const auto& [caminho, esperado] : casos) {
        // The path is added to the message because the cases carry no name of their own.
        EXPECT_EQ(porto_seguro_xlsx::detectar(caminho), esperado) << caminho;
    }
}

TEST(PortoSeguro, LinhasDeBorda) {
    struct Caso {
        // Written as row 2, below a heading row that the loop supplies. Its cells are date,
        // description, amount, instalment and number of instalments.
        Linha linha;
        // Esperado: um registro (data, valor, parcela atual, total, tipo) ou o aviso da linha 2.
        const char* data;
        // Keeps the sign of the cell. The limit is inclusive: 999999999999.99 is imported, one
        // trillion is refused. The warning quotes a text amount as typed but a numeric one with
        // two decimals, so -1e13 appears as -10000000000000.00.
        double valor;
        // Fractions are cut, so 3.7 of 10.2 gives 3 of 10, and digits stored as text count too. A
        // blank D with 4 in E means 1 of 4. Pairs that make no sense, such as 5 of 3, 0 of 10 or
        // 1e300 of 1e300, become 1 of 1 without a warning.
        int atual, total;
        // Either the sign or the text can make a movimentacao: -R$ 10,00 described as A is one,
        // and so is a positive 10 described as Pagamento, which stays positive.
        const char* tipo;
        // When set, the row must give no record and exactly this warning, and the other fields are
        // not read. When null, the import must give no warning at all.
        const char* aviso;
    };
    // The number 46270 is refused as a date because aba_xml writes no cell style, so nothing marks
    // it as one. Well-formed dates that the calendar lacks get a different warning from text that
    // is no date.
    const std::vector<Caso> casos{
        // Anos de dois dígitos: 00–68 neste século, 69–99 no anterior.
        {{"01/02/00", "A", 1.0}, "2000-02-01", 1.0, 1, 1, "despesa", nullptr},
        {{"01/02/68", "A", 1.0}, "2068-02-01", 1.0, 1, 1, "despesa", nullptr},
        {{"1/2/69", "A", 1.0}, "1969-02-01", 1.0, 1, 1, "despesa", nullptr},
        {{"01/02/99", "A", 1.0}, "1999-02-01", 1.0, 1, 1, "despesa", nullptr},
        {{"2026-08-05", "A", 1.0}, "2026-08-05", 1.0, 1, 1, "despesa", nullptr},
        {{"29/02/2024", "A", 1.0}, "2024-02-29", 1.0, 1, 1, "despesa", nullptr},
        {{"29/02/2025", "A", 1.0},
         nullptr,
         0,
         0,
         0,
         nullptr,
         "Linha 2: data '29/02/2025' não existe no calendário, ignorada."},
        {{"2026-02-30", "A", 1.0},
         nullptr,
         0,
         0,
         0,
         nullptr,
         "Linha 2: data '2026-02-30' não existe no calendário, ignorada."},
        {{"ontem", "A", 1.0}, nullptr, 0, 0, 0, nullptr, "Linha 2: data 'ontem' não reconhecida, ignorada."},
        {{46270.0, "A", 1.0}, nullptr, 0, 0, 0, nullptr, "Linha 2: data '46270' não reconhecida, ignorada."},
        {{"01/08/2026", "", 1.0}, nullptr, 0, 0, 0, nullptr, "Linha 2: sem descrição, ignorada."},
        // Parcela pelas colunas D e E.
        {{"01/08/2026", "A", 1.0, 3.0, 10.0}, "2026-08-01", 1.0, 3, 10, "despesa", nullptr},
        {{"01/08/2026", "A", 1.0, 3.7, 10.2}, "2026-08-01", 1.0, 3, 10, "despesa", nullptr},
        {{"01/08/2026", "A", 1.0, "3", "10"}, "2026-08-01", 1.0, 3, 10, "despesa", nullptr},
        {{"01/08/2026", "A", 1.0, Cel(), 4.0}, "2026-08-01", 1.0, 1, 4, "despesa", nullptr},
        {{"01/08/2026", "A", 1.0, 5.0, 3.0}, "2026-08-01", 1.0, 1, 1, "despesa", nullptr},
        {{"01/08/2026", "A", 1.0, 0.0, 10.0}, "2026-08-01", 1.0, 1, 1, "despesa", nullptr},
        {{"01/08/2026", "A", 1.0, 1.0, 1.0}, "2026-08-01", 1.0, 1, 1, "despesa", nullptr},
        {{"01/08/2026", "A", 1.0, 1e300, 1e300}, "2026-08-01", 1.0, 1, 1, "despesa", nullptr},
        // Valores em texto e no limite.
        {{"01/08/2026", "A", "R$ 1.234,56"}, "2026-08-01", 1234.56, 1, 1, "despesa", nullptr},
        {{"01/08/2026", "A", "-R$ 10,00"}, "2026-08-01", -10.0, 1, 1, "movimentacao", nullptr},
        {{"01/08/2026", "Pagamento", 10.0}, "2026-08-01", 10.0, 1, 1, "movimentacao", nullptr},
        {{"01/08/2026", "A", 999999999999.99}, "2026-08-01", 999999999999.99, 1, 1, "despesa", nullptr},
        {{"01/08/2026", "A", "R$ 1.000.000.000.000,00"},
         nullptr,
         0,
         0,
         0,
         nullptr,
         "Linha 2: valor 'R$ 1.000.000.000.000,00' acima do limite de R$ 999.999.999.999,99, ignorada."},
        {{"01/08/2026", "A", -1e13},
         nullptr,
         0,
         0,
         0,
         nullptr,
         "Linha 2: valor '-10000000000000.00' acima do limite de R$ 999.999.999.999,99, ignorada."},
        {{"01/08/2026", "A"}, nullptr, 0, 0, 0, nullptr, "Linha 2: valor '' não reconhecido, ignorada."},
    };
    PastaTemp pasta;
    int i = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE("caso " + std::to_string(i));
        // The increment happens here, after the trace has used i, so the trace and the file name
        // carry the same number.
        const fs::path caminho = pasta.caminho() / ("caso" + std::to_string(i++) + ".xlsx");
        // The heading supplies the due date for the row below it and puts the case on row 2, the
        // number in the expected warnings.
        gravar_fatura(caminho, {{"05/09/2026", "Total", 1.0, "Parcela", "Quantidade"}, c.linha});
        const Leitura l = porto_seguro_xlsx::importar(caminho);
        if (c.aviso) {
            EXPECT_TRUE(l.lancamentos.empty());
            EXPECT_EQ(l.avisos, std::vector<std::string>{c.aviso});
            // A refused case has null texts and no record, so the checks below would index an
            // empty list.
            continue;
        }
        EXPECT_TRUE(l.avisos.empty()) << (l.avisos.empty() ? "" : l.avisos[0]);
        ASSERT_EQ(l.lancamentos.size(), 1u);
        const Lancamento& r = l.lancamentos[0];
        EXPECT_EQ(r.data, c.data);
        EXPECT_DOUBLE_EQ(r.valor, c.valor);
        EXPECT_EQ(r.parcela_atual, c.atual);
        EXPECT_EQ(r.parcelas_total, c.total);
        EXPECT_EQ(r.parcelado, c.total > 1);
        EXPECT_EQ(r.tipo, c.tipo);
        // Taken from the heading and not from the row's own date, so it is the same even for the
        // purchase dated 1969.
        EXPECT_EQ(r.vencimento_fatura, "2026-09-05");
    }
}

// The importer carries two values down the sheet: the due date from the last "Total" row and the
// card from the last subtotal row. The rows here change them one at a time.
TEST(PortoSeguro, VencimentoECartaoDosBlocos) {
    PastaTemp pasta;
    const fs::path caminho =
        gravar_fatura(pasta.caminho() / "blocos.xlsx", {
                                                           {"01/07/2026", "Antes de tudo", 1.0},
                                                           {"junho", "Total", 1.0},
                                                           {"02/07/2026", "Sem vencimento", 2.0},
                                                           {Cel(), "Total do cartão: Subtotal -cartao9999", 3.0},
                                                           {"03/07/2026", "Cartão colado", 3.0},
                                                           {Cel(), "SUBTOTAL  -  CARTÃO   5678  ", 4.0},
                                                           {"04/07/2026", "Adicional", 4.0},
                                                       });
    const Leitura l = porto_seguro_xlsx::importar(caminho);
    // One warning for the heading, none for the rows under it, which are still imported.
    EXPECT_EQ(l.avisos, std::vector<std::string>{"Linha 2: vencimento 'junho' não reconhecido; os lançamentos "
                                                 "deste mês ficam sem vencimento."});
    // Seven rows, less one "Total" and two subtotals, leave four records.
    ASSERT_EQ(l.lancamentos.size(), 4u);
    // Antes do primeiro "Total" não há vencimento; antes do primeiro subtotal, não há cartão.
    EXPECT_EQ(l.lancamentos[0].vencimento_fatura, "");
    EXPECT_EQ(l.lancamentos[0].cartao_nome, "");
    EXPECT_EQ(l.lancamentos[1].vencimento_fatura, "");
    EXPECT_EQ(l.lancamentos[1].cartao_nome, "");
    // The subtotal is recognised without accent or space before the digits, and although its text
    // begins with "Total".
    EXPECT_EQ(l.lancamentos[2].cartao_nome, "9999");
    // The later subtotal replaces the card, and capitals, the accent and extra spaces do not get
    // in the way.
    EXPECT_EQ(l.lancamentos[3].cartao_nome, "5678");
}

TEST(PortoSeguro, AbaCortadaAvisa) {
    PastaTemp pasta;
    // The last size that fits and the first that does not. There is no heading row, so each row is
    // a record and counts towards the limit.
    for (const std::size_t linhas : {std::size_t{50000}, std::size_t{50001}}) {
        SCOPED_TRACE(linhas);
        // Identical rows give identical base ids, which leaves the counter as the one thing that
        // tells them apart.
        std::vector<Linha> aba(linhas, Linha{"01/08/2026", "APP TRANSPORTE", 18.9});
        const fs::path caminho = gravar_fatura(pasta.caminho() / "grande.xlsx", aba);
        const Leitura l = porto_seguro_xlsx::importar(caminho);
        EXPECT_EQ(l.lancamentos.size(), 50000u);
        if (linhas > 50000) {
            EXPECT_EQ(l.avisos, std::vector<std::string>{"Planilha truncada em 50.000 linhas por segurança."});
        } else {
            EXPECT_TRUE(l.avisos.empty());
        }
        // The first occurrence keeps the plain id and the second gets #2, so record 50,000 ends in
        // #50000. The row cut off does not enter the count.
        EXPECT_EQ(l.lancamentos.back().origem_import_id, l.lancamentos.front().origem_import_id + "#50000");
    }
}

TEST(PortoSeguro, ArquivosRecusados) {
    PastaTemp pasta;
    // Begins with the signature of a zip entry but has no archive behind it. The space after \x04
    // is needed, as a hex escape swallows any hex digits that follow.
    gravar_arquivo(pasta.caminho() / "quebrado.xlsx", "PK\x03\x04 isto não é um zip");
    gravar_zip(pasta.caminho() / "sem_partes.xlsx", {{"xl/outra.xml", "<a/>"}});
    gravar_zip(pasta.caminho() / "macro.xlsx",
               {{"xl/workbook.xml", workbook_com("Por Fatura")}, {"xl/vbaProject.bin", "x"}});
    fs::copy_file(FATURA, pasta.caminho() / "fatura.csv");

    const std::string corrompido = mensagem_de([&] { porto_seguro_xlsx::importar(pasta.caminho() / "quebrado.xlsx"); });
    // Checks the fixed opening alone, leaving the detail after the colon free to vary.
    EXPECT_TRUE(corrompido.starts_with("Arquivo .xlsx corrompido ou inválido: ")) << corrompido;
    const std::string sem_partes =
        mensagem_de([&] { porto_seguro_xlsx::importar(pasta.caminho() / "sem_partes.xlsx"); });
    // This one is a readable zip that lacks the workbook, so it gets a different message from a
    // broken archive.
    EXPECT_TRUE(sem_partes.starts_with("Não consegui abrir o .xlsx (arquivo corrompido ou inválido): ")) << sem_partes;
    EXPECT_EQ(mensagem_de([&] { porto_seguro_xlsx::importar(pasta.caminho() / "macro.xlsx"); }),
              "Este arquivo parece ter macro (VBA) embutida -- importação de planilha com macro não é permitida.");
    // The copy is a valid invoice, so the extension is the sole ground for refusal.
    EXPECT_EQ(mensagem_de([&] { porto_seguro_xlsx::importar(pasta.caminho() / "fatura.csv"); }),
              "Extensão '.csv' não é aceita para este tipo de importação (esperado: .xlsx).");
}

TEST(PortoSeguro, CancelamentoERegistro) {
    // A progress callback that returns false ends the import with an exception, not with a partial
    // result.
    EXPECT_THROW(porto_seguro_xlsx::importar(FATURA, [](std::size_t, std::size_t) { return false; }),
                 ImportacaoCancelada);

    const auto& ordem = adaptadores_dedicados();
    // Guards the index below. The position is part of the contract checked here: this adapter is
    // fourth in the list.
    ASSERT_GE(ordem.size(), 4u);
    EXPECT_STREQ(ordem[3].fonte, "porto_seguro_xlsx");
    const Adaptador* a = detectar_adaptador(FATURA);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->fonte, "porto_seguro_xlsx");
    // A workbook the dedicated adapter turns down goes to the generic one. The pointers are
    // compared, so it must be the very same object.
    EXPECT_EQ(detectar_adaptador(dados_importadores() / "porto_seguro_por_cartao.xlsx"), adaptador_generico());
    const ResultadoImportacao r = importar_arquivo(FATURA);
    EXPECT_EQ(r.fonte, "porto_seguro_xlsx");
    // The same twelve records as in FaturaDeExemplo, this time reached through detection.
    EXPECT_EQ(r.lancamentos.size(), 12u);
}
