// Leitor de xlsx: planilhas escritas por outros programas (openpyxl, LibreOffice, montadas à mão
// por tests/dados/xlsx/gerar.py) e pacotes hostis montados aqui mesmo com a libzip.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "comum/pasta_temp.h"
#include "importadores/xlsx.h"

namespace fs = std::filesystem;
using namespace quillora;
using quillora::teste::PastaTemp;

namespace {

// Without the environment variable the path is relative, so the tests must then be run from the
// directory that contains tests/dados.
std::string fixture(const std::string& nome) {
    const char* dados = std::getenv("QUILLORA_DADOS_TESTE");
    return (fs::path(dados ? dados : "tests/dados") / "xlsx" / nome).string();
}

// Row and column count from 1, as in a sheet. Anything outside the stored cells gives a shared
// blank, because rows end at their last value and have different lengths. The result refers into
// p, so p must outlive its use.
const CelulaXlsx& cel(const PlanilhaXlsx& p, std::size_t linha, std::size_t coluna) {
    static const CelulaXlsx vazia;
    // Zero has to be ruled out first, since linha - 1 would wrap round to a huge unsigned index.
    if (linha == 0 || linha > p.linhas.size()) return vazia;
    const auto& l = p.linhas[linha - 1];
    return coluna == 0 || coluna > l.size() ? vazia : l[coluna - 1];
}

// Writes a one-sheet workbook whose parts are given as XML text.
class PacoteTeste {
public:
    // Takes the content of sheetData, not a whole sheet; a test that needs other markup around it
    // replaces the sheet part through parte. The package has no styles and no shared strings until
    // a test adds them.
    explicit PacoteTeste(std::string aba) {
        partes_ = {
            {"_rels/.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
            {"xl/workbook.xml",
             "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"Aba\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
             "</workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "</Relationships>"},
            {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + std::move(aba) + "</sheetData></worksheet>"},
        };
    }
    // Replaces the part of that name or appends a new one, so a name occurs once in the package.
    // Returning the object lets calls be chained on a temporary within one expression.
    PacoteTeste& parte(std::string nome, std::string xml) {
        for (auto& p : partes_)
            if (p.first == nome) {
                p.second = std::move(xml);
                return *this;
            }
        partes_.emplace_back(std::move(nome), std::move(xml));
        return *this;
    }
    // Can be called again on the same path: the old file is discarded. Loops rely on this when
    // each case writes to the default name.
    std::string gravar(const fs::path& pasta, const std::string& nome = "teste.xlsx") const {
        const std::string caminho = (pasta / nome).string();
        int erro = 0;
        zip_t* z = zip_open(caminho.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
        if (!z) throw std::runtime_error("zip_open");
        for (const auto& [n, xml] : partes_) {
            // libzip keeps a pointer to the text and reads it in zip_close. The bytes belong to
            // partes_, which outlives this call even when the package is a temporary.
            zip_source_t* s = zip_source_buffer(z, xml.data(), xml.size(), 0);
            if (zip_file_add(z, n.c_str(), s, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip_file_add");
        }
        // The file is written at this point, so the path is returned after the close has
        // succeeded.
        if (zip_close(z) != 0) throw std::runtime_error("zip_close");
        return caminho;
    }

private:
    // A vector and not a map, so that the entries are written in the order in which they were
    // given.
    std::vector<std::pair<std::string, std::string>> partes_;
};

// Both bounds are included. Each cell holds its own row number, so a lost or shifted row shows in
// the value: row 3 has A3 with 3.
std::string linhas_numeradas(std::size_t de, std::size_t ate) {
    std::string s;
    for (std::size_t i = de; i <= ate; ++i)
        s += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i) +
             "</v></c></row>";
    return s;
}

// Opens the workbook and reads every sheet, because some errors come up in the constructor and
// others not until a sheet is read. An empty result means that all of it was read. Exceptions
// other than ErroXlsx pass through and fail the test.
std::string mensagem_de(const std::string& caminho, LimitesXlsx limites = {}) {
    try {
        LeitorXlsx l(caminho, limites);
        for (std::size_t i = 0; i < l.abas().size(); ++i) (void)l.ler_aba(i);
    } catch (const ErroXlsx& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(LeitorXlsx, PlanilhaDoOpenpyxlComTabelaNaSegundaAba) {
    LeitorXlsx l(fixture("openpyxl_extrato.xlsx"));
    ASSERT_EQ(l.abas(), (std::vector<std::string>{"Capa", "Lançamentos"}));
    const PlanilhaXlsx p = l.ler_aba(1);
    EXPECT_EQ(p.nome, "Lançamentos");
    EXPECT_FALSE(p.truncada);
    // Rows missing from the file are filled in as empty ones, so the index in linhas is the row
    // number less one.
    ASSERT_EQ(p.linhas.size(), 9u);
    EXPECT_EQ(texto_celula(cel(p, 1, 2)), "Descrição");

    EXPECT_EQ(cel(p, 2, 1).tipo, TipoCelula::data);
    EXPECT_EQ(data_iso(cel(p, 2, 1)), "2026-08-10");
    EXPECT_EQ(texto_celula(cel(p, 2, 2)), "Mercado Pão & Cia");
    EXPECT_EQ(cel(p, 2, 3).tipo, TipoCelula::numero);  // "R$" between quotes is no date
    EXPECT_DOUBLE_EQ(cel(p, 2, 3).numero, -152.37);
    EXPECT_EQ(cel(p, 2, 4).tipo, TipoCelula::booleano);
    // Booleans are turned into the words a Portuguese spreadsheet shows.
    EXPECT_EQ(texto_celula(cel(p, 2, 4)), "VERDADEIRO");
    EXPECT_EQ(cel(p, 2, 5).tipo, TipoCelula::data_hora);
    EXPECT_EQ(data_hora_iso(cel(p, 2, 5)), "2026-08-10T14:30:05");
    // The same cell as the line above: asking for the date drops the time.
    EXPECT_EQ(data_iso(cel(p, 2, 5)), "2026-08-10");
    // A moment at midnight keeps its time part, because the cell format says date and time even
    // though the serial has no fraction.
    EXPECT_EQ(data_hora_iso(cel(p, 3, 5)), "2026-08-11T00:00:00");
    EXPECT_EQ(texto_celula(cel(p, 3, 4)), "FALSO");

    // Row 4: no description, amount in C, nothing after it.
    EXPECT_EQ(cel(p, 4, 2).tipo, TipoCelula::vazia);
    // Rows are not padded to the width of the sheet; this one stops at C although others reach E.
    EXPECT_EQ(p.linhas[3].size(), 3u);
    // Rows 5 to 7 do not exist in the file; the sparse row 8 keeps B and E in place.
    EXPECT_TRUE(p.linhas[4].empty() && p.linhas[5].empty() && p.linhas[6].empty());
    EXPECT_EQ(cel(p, 8, 1).tipo, TipoCelula::vazia);
    EXPECT_EQ(texto_celula(cel(p, 8, 2)), "linha esparsa");
    // A whole number is written without decimals.
    EXPECT_EQ(texto_celula(cel(p, 8, 5)), "42");
    // A long date with quoted words and a locale tag, and a currency tag that is no date.
    EXPECT_EQ(data_iso(cel(p, 9, 1)), "2026-12-31");
    EXPECT_EQ(cel(p, 9, 3).tipo, TipoCelula::numero);
}

TEST(LeitorXlsx, PlanilhaDoLibreOfficeComFormulasGuardadas) {
    LeitorXlsx l(fixture("libreoffice_fatura.xlsx"));
    ASSERT_EQ(l.abas(), (std::vector<std::string>{"Resumo", "Por Fatura"}));
    const PlanilhaXlsx p = l.ler_aba(1);
    ASSERT_EQ(p.linhas.size(), 3u);
    EXPECT_EQ(texto_celula(cel(p, 1, 3)), "Valor");
    EXPECT_EQ(data_iso(cel(p, 2, 1)), "2026-09-05");
    EXPECT_EQ(texto_celula(cel(p, 2, 2)), "anuidade");
    EXPECT_EQ(texto_celula(cel(p, 3, 2)), "anuidade");  // the same shared string, twice
    EXPECT_DOUBLE_EQ(cel(p, 2, 3).numero, 35.5);
    EXPECT_DOUBLE_EQ(cel(p, 2, 4).numero, 71.0);  // =C2*2, its stored result
    // A blank between filled cells is kept as a cell of its own, so the formula result in D3 does
    // not slide into C.
    EXPECT_EQ(cel(p, 3, 3).tipo, TipoCelula::vazia);
    EXPECT_EQ(texto_celula(cel(p, 3, 4)), "anuidade extra");  // text result of a formula
    EXPECT_EQ(data_iso(cel(p, 3, 1)), "2026-09-06");
    // The first sheet is read on its own, shared strings and all.
    EXPECT_EQ(texto_celula(cel(l.ler_aba(0), 1, 1)), "Fatura do cartão");
}

TEST(LeitorXlsx, PacoteMontadoAMaoComTodosOsTiposDeCelula) {
    LeitorXlsx l(fixture("manual_variado.xlsx"));
    ASSERT_EQ(l.abas(), (std::vector<std::string>{"Notas & avisos", "Dados"}));
    // The sheet returned by ler_aba lives until the end of the full expression, so the reference
    // that cel returns into it is still valid here.
    EXPECT_EQ(texto_celula(cel(l.ler_aba(0), 1, 1)), "simples");
    const PlanilhaXlsx p = l.ler_aba(1);
    ASSERT_EQ(p.linhas.size(), 9u);
    // Rows and cells without references follow each other.
    EXPECT_EQ(texto_celula(cel(p, 1, 1)), "em linha");
    EXPECT_EQ(texto_celula(cel(p, 1, 2)), "rico");          // inline rich text
    EXPECT_EQ(texto_celula(cel(p, 1, 3)), "negado junto");  // runs joined, phonetic run left out
    EXPECT_EQ(texto_celula(cel(p, 1, 4)), "quebra\rlinha e _x000D_ literal");
    EXPECT_EQ(cel(p, 2, 1).tipo, TipoCelula::erro);
    // The error keeps its code as text, while the type tells it from a string with the same
    // letters.
    EXPECT_EQ(texto_celula(cel(p, 2, 1)), "#DIV/0!");
    EXPECT_EQ(texto_celula(cel(p, 2, 2)), "em linha!");
    EXPECT_EQ(cel(p, 2, 3).tipo, TipoCelula::booleano);
    // False is stored as 0.0 in the same field as numbers, so code that reads numero must look at
    // tipo first.
    EXPECT_EQ(cel(p, 2, 3).numero, 0.0);
    EXPECT_EQ(p.linhas[1].size(), 3u);  // a formula never calculated holds no value
    EXPECT_TRUE(p.linhas[2].empty() && p.linhas[3].empty() && p.linhas[5].empty());

    EXPECT_EQ(cel(p, 5, 1).tipo, TipoCelula::data);
    EXPECT_EQ(data_iso(cel(p, 5, 1)), "2026-09-05");
    EXPECT_EQ(cel(p, 5, 2).tipo, TipoCelula::data);  // yyyy\-mm\-dd: a date, fraction of the day kept
    EXPECT_EQ(data_iso(cel(p, 5, 2)), "2026-09-05");
    EXPECT_EQ(data_hora_iso(cel(p, 5, 2)), "2026-09-05T18:00:00");
    EXPECT_EQ(cel(p, 5, 3).tipo, TipoCelula::numero);  // "dia" 0: the d is quoted
    EXPECT_EQ(cel(p, 5, 4).tipo, TipoCelula::hora);
    // A time has no day to show, so this form gives the time alone.
    EXPECT_EQ(data_hora_iso(cel(p, 5, 4)), "14:30:00");

    // The blank in A7 is no value, but it still has to hold its place because D7 is filled.
    ASSERT_EQ(p.linhas[6].size(), 4u);  // a styled blank in A7 is no value
    EXPECT_EQ(cel(p, 7, 1).tipo, TipoCelula::vazia);
    EXPECT_DOUBLE_EQ(cel(p, 7, 4).numero, -0.0015);
    EXPECT_EQ(cel(p, 9, 1).tipo, TipoCelula::data_hora);
    EXPECT_EQ(data_hora_iso(cel(p, 9, 1)), "2026-02-28T08:15:00");
    EXPECT_EQ(texto_celula(cel(p, 9, 2)), "-10");
}

TEST(LeitorXlsx, SeriaisDeDataNosDoisSistemas) {
    {
        LeitorXlsx l(fixture("manual_1904.xlsx"));
        const PlanilhaXlsx p = l.ler_aba(0);
        // In the 1904 system day 0 is 1 January 1904, and its serials run 1462 lower than those of
        // the 1900 system. Reading this file with the wrong base would move each date by about
        // four years.
        EXPECT_EQ(data_iso(cel(p, 1, 1)), "1904-01-01");
        EXPECT_EQ(data_iso(cel(p, 1, 2)), "2026-09-05");
    }
    LeitorXlsx l(fixture("manual_1900_bordas.xlsx"));
    const PlanilhaXlsx p = l.ler_aba(0);
    // 60 is the 29 February 1900 that never was: it stays a number rather than become a date.
    const std::vector<std::pair<TipoCelula, std::string>> esperado = {
        {TipoCelula::data, "1900-01-01"}, {TipoCelula::data, "1900-02-28"}, {TipoCelula::numero, "60"},
        {TipoCelula::data, "1900-03-01"}, {TipoCelula::data, "9999-12-31"}, {TipoCelula::numero, "2958466"},
        {TipoCelula::numero, "-3"},
    };
    // In the 1900 system serial 1 is 1 January 1900, 59 is 28 February and 61 is 1 March. Serial
    // 2958465 is the last day of 9999, so the next number, like the negative one, stays a number.
    for (std::size_t i = 0; i < esperado.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cel(p, 1, i + 1).tipo, esperado[i].first);
        // One function serves both outcomes: dates come out in ISO form, numbers as plain digits.
        EXPECT_EQ(texto_celula(cel(p, 1, i + 1)), esperado[i].second);
    }
}

TEST(LeitorXlsx, FormatosPropriosDeDataEHora) {
    PastaTemp pasta;
    struct Caso {
        const char* formato;
        TipoCelula tipo;
    };
    // Letters that are quoted, escaped, set after an underscore or inside a colour or locale tag
    // do not count, so the d in [Red] and the m in 0.0_m make no date. [h] is the exception among
    // brackets, as it means elapsed hours. The letter m alone is ambiguous: mmmm is a month, while
    // mm next to ss means minutes.
    const std::vector<Caso> casos = {
        {"dd/mm/yyyy", TipoCelula::data}, {"d-mmm-yy", TipoCelula::data},
        {"mmmm", TipoCelula::data},       {"dd/mm/yyyy hh:mm", TipoCelula::data_hora},
        {"h:mm AM/PM", TipoCelula::hora}, {"[h]:mm:ss", TipoCelula::hora},
        {"mm:ss", TipoCelula::hora},      {"[Red]dd/mm/yyyy", TipoCelula::data},
        {"#,##0.00", TipoCelula::numero}, {"\"R$\" #,##0.00;[Red]-\"R$\" #,##0.00", TipoCelula::numero},
        {"0.00\\d", TipoCelula::numero},  {"#,##0_);(#,##0)", TipoCelula::numero},
        {"0.0_m", TipoCelula::numero},    {"[$-416]General", TipoCelula::numero},
        {"@", TipoCelula::numero},
    };
    // Style 0 is taken by the General format, which shifts the cases by one: casos[0] is style 1.
    std::string fmts, xfs = "<xf numFmtId=\"0\"/>", aba = "<row r=\"1\">";
    for (std::size_t i = 0; i < casos.size(); ++i) {
        std::string codigo;
        // The format goes into an attribute, so its quotes must be escaped. Other characters are
        // copied as they are; a new case with & or < would need the same treatment.
        for (const char* c = casos[i].formato; *c; ++c)
            codigo += *c == '"' ? std::string("&quot;") : std::string(1, *c);
        // Ids from 200 up lie clear of the built-in formats, so the code given here is the one
        // that decides.
        fmts += "<numFmt numFmtId=\"" + std::to_string(200 + i) + "\" formatCode=\"" + codigo + "\"/>";
        xfs += "<xf numFmtId=\"" + std::to_string(200 + i) + "\"/>";
        // The serial has both a day and half a day of time, and it is the same in each cell, so
        // the type can come from the format alone.
        aba += "<c s=\"" + std::to_string(i + 1) + "\"><v>46270.5</v></c>";
    }
    aba += "</row>";
    // No relationship points to the styles part, so the test also depends on the reader finding it
    // under its usual name.
    const auto caminho = PacoteTeste(aba)
                             .parte("xl/styles.xml", "<styleSheet><numFmts>" + fmts + "</numFmts><cellXfs>" + xfs +
                                                         "</cellXfs></styleSheet>")
                             .gravar(pasta.caminho());
    LeitorXlsx l(caminho);
    const PlanilhaXlsx p = l.ler_aba(0);
    for (std::size_t i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(casos[i].formato);
        EXPECT_EQ(cel(p, 1, i + 1).tipo, casos[i].tipo);
    }
}

TEST(LeitorXlsx, LimiteDeLinhasMarcaOCorteSemContarLinhasVazias) {
    PastaTemp pasta;
    LimitesXlsx limites;
    // Small enough to check by hand; the last block tests the default.
    limites.linhas = 4;
    {
        // Content under the bound: cut and flagged.
        LeitorXlsx l(PacoteTeste(linhas_numeradas(1, 6)).gravar(pasta.caminho(), "a.xlsx"), limites);
        // Six rows against a bound of four: rows 5 and 6 hold values, so the cut loses something
        // and must be flagged.
        const PlanilhaXlsx p = l.ler_aba(0);
        EXPECT_TRUE(p.truncada);
        ASSERT_EQ(p.linhas.size(), 4u);
        EXPECT_EQ(texto_celula(cel(p, 4, 1)), "4");
    }
    {
        // Exactly at the bound, followed only by formatted empty rows: nothing was left out.
        const auto aba = linhas_numeradas(1, 4) + "<row r=\"5\"/><row r=\"6\"><c r=\"A6\" s=\"0\"/></row>";
        LeitorXlsx l(PacoteTeste(aba).gravar(pasta.caminho(), "b.xlsx"), limites);
        const PlanilhaXlsx p = l.ler_aba(0);
        // The flag means that content was lost, not that more row elements followed. Row 6 even
        // has a styled cell, but no value.
        EXPECT_FALSE(p.truncada);
        EXPECT_EQ(p.linhas.size(), 4u);
    }
    {
        // The default keeps a heading plus 50,000 rows.
        LeitorXlsx l(PacoteTeste(linhas_numeradas(1, 50'002)).gravar(pasta.caminho(), "c.xlsx"));
        const PlanilhaXlsx p = l.ler_aba(0);
        EXPECT_TRUE(p.truncada);
        // Of 50,002 rows one is dropped.
        ASSERT_EQ(p.linhas.size(), 50'001u);
        EXPECT_EQ(texto_celula(cel(p, 50'001, 1)), "50001");
    }
}

TEST(LeitorXlsx, LinhasForaDeOrdemECelulasRepetidasFicamNoLugar) {
    PastaTemp pasta;
    // Row 3 comes in two pieces with row 1 between them. The second piece adds A3 and writes over
    // B3, so the later value 4 wins over 1, and the reference decides the place, not the order in
    // the file.
    const auto aba =
        "<row r=\"3\"><c r=\"B3\"><v>1</v></c></row><row r=\"1\"><c r=\"C1\"><v>2</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><v>4</v></c></row>";
    LeitorXlsx l(PacoteTeste(aba).gravar(pasta.caminho()));
    const PlanilhaXlsx p = l.ler_aba(0);
    // Row 2 is absent from the XML and is filled in as empty.
    ASSERT_EQ(p.linhas.size(), 3u);
    EXPECT_EQ(texto_celula(cel(p, 1, 3)), "2");
    EXPECT_EQ(texto_celula(cel(p, 3, 1)), "3");
    EXPECT_EQ(texto_celula(cel(p, 3, 2)), "4");
}

TEST(LeitorXlsx, CelulaNaUltimaColunaPossivel) {
    PastaTemp pasta;
    LeitorXlsx l(PacoteTeste("<row r=\"1\"><c r=\"XFD1\" t=\"inlineStr\"><is><t>fim</t></is></c></row>")
                     .gravar(pasta.caminho()));
    const PlanilhaXlsx p = l.ler_aba(0);
    // XFD is column 24 × 676 + 6 × 26 + 4 = 16384. The row is padded with blanks from A up to it.
    ASSERT_EQ(p.linhas[0].size(), 16384u);
    EXPECT_EQ(texto_celula(p.linhas[0].back()), "fim");
}

TEST(LeitorXlsx, PacotesCorrompidosSaoRecusadosComMensagemClara) {
    PastaTemp pasta;
    struct Caso {
        const char* nome;
        // The package is held by value, so the cases can be built first and written to disk one by
        // one in the loop.
        PacoteTeste pacote;
        // A fragment is enough, which leaves the wording around it free to change.
        const char* trecho;
    };
    // Adds a relationship to the shared strings, which the default package lacks.
    const std::string rels_textos =
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rS\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    std::vector<Caso> casos;
    // XFE is column 16385, one past the last that exists.
    casos.push_back({"coluna além de XFD", PacoteTeste("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"),
                     "referência de célula 'XFE1' inválida"});
    casos.push_back(
        {"referência sem número", PacoteTeste("<row r=\"1\"><c r=\"A1B\"><v>1</v></c></row>"), "referência de célula"});
    casos.push_back(
        {"número de linha inválido", PacoteTeste("<row r=\"-2\"><c><v>1</v></c></row>"), "número de linha inválido"});
    // The last row is 1048576, two to the power of twenty, so this is the first number out of
    // range.
    casos.push_back({"linha além da última possível", PacoteTeste("<row r=\"1048577\"><c><v>1</v></c></row>"),
                     "número de linha inválido"});
    // The package has no shared strings, so any index into them points at nothing.
    casos.push_back({"texto compartilhado inexistente", PacoteTeste("<row><c t=\"s\"><v>5</v></c></row>"),
                     "texto compartilhado inexistente"});
    casos.push_back({"XML quebrado na aba", PacoteTeste("<row><c><v>1</v></row>"), "XML inválido"});
    // The tags are properly nested but the text stops before they are closed. That is reported as
    // incomplete, apart from the mismatched tags of the case above.
    casos.push_back({"aba sem fim",
                     PacoteTeste("<row><c><v>1</v></c></row>")
                         .parte("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1</v></c>"),
                     "incompleto"});
    // The workbook still lists the sheet, but its rId1 no longer leads to a part; the message
    // gives the sheet's name.
    casos.push_back({"aba ausente", PacoteTeste("").parte("xl/_rels/workbook.xml.rels", "<Relationships/>"),
                     "A aba 'Aba' não foi encontrada"});
    // The part exists under the right name, but its root is not a workbook.
    casos.push_back({"sem pasta de trabalho", PacoteTeste("").parte("xl/workbook.xml", "<outra/>"),
                     "não encontrei a pasta de trabalho"});
    casos.push_back({"textos quebrados",
                     PacoteTeste("<row><c t=\"s\"><v>0</v></c></row>")
                         .parte("xl/_rels/workbook.xml.rels", rels_textos)
                         .parte("xl/sharedStrings.xml", "<sst><si><t>a</si></sst>"),
                     "tabela de textos"});
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The cases share one file name. Each reader is destroyed inside mensagem_de before the
        // next case writes over the file.
        const auto msg = mensagem_de(c.pacote.gravar(pasta.caminho()));
        EXPECT_NE(msg.find(c.trecho), std::string::npos) << msg;
    }
    // Not a ZIP at all.
    const auto texto = (pasta.caminho() / "texto.xlsx").string();
    {
        // Written directly, because PacoteTeste can produce nothing but a zip.
        std::FILE* f = std::fopen(texto.c_str(), "w");
        std::fputs("Data;Valor\n", f);
        std::fclose(f);
    }
    EXPECT_NE(mensagem_de(texto).find("não é um .xlsx válido"), std::string::npos);
}

TEST(LeitorXlsx, CaminhoQueSobeParaForaDoPacoteERecusado) {
    EXPECT_NE(mensagem_de(fixture("hostil_fuga.xlsx")).find("fora do pacote"), std::string::npos);
    // Leaving through a scheme or a drive letter is refused too.
    PastaTemp pasta;
    // Three forms that do not begin with a plain relative name: a scheme, a drive letter, and a
    // climb written with backslashes. They get the message for an invalid path, while the fixture
    // above gets the one for leaving the package.
    for (const char* alvo : {"file:///etc/passwd", "C:/Windows/win.ini", "..\\..\\x.xml"}) {
        SCOPED_TRACE(alvo);
        const auto caminho = PacoteTeste("")
                                 .parte("xl/_rels/workbook.xml.rels",
                                        std::string("<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                                    "Target=\"") +
                                            alvo + "\"/></Relationships>")
                                 .gravar(pasta.caminho());
        EXPECT_NE(mensagem_de(caminho).find("caminho inválido"), std::string::npos);
    }
}

TEST(LeitorXlsx, EntidadesDeclaradasNuncaSaoExpandidas) {
    LeitorXlsx l(fixture("hostil_entidade.xlsx"));
    const PlanilhaXlsx p = l.ler_aba(0);
    const std::string t = texto_celula(cel(p, 1, 1));
    // Neither the replacement text of the entity nor the content of a system file may turn up in
    // the cell.
    EXPECT_EQ(t.find("EXPANDIDO"), std::string::npos) << t;
    EXPECT_EQ(t.find("root:"), std::string::npos) << t;
    // The first and last letters must survive, so the workbook is still read and the entity alone
    // is left out.
    EXPECT_EQ(t.front(), 'a');
    EXPECT_EQ(t.back(), 'b');
}

TEST(LeitorXlsx, MembroQueMenteOTamanhoParaPelosBytesInflados) {
    // The sheet declares 100 bytes and inflates to 4 MB.
    LimitesXlsx limites;
    // Above the declared 100 bytes and below the 4 MB that really come out, so the refusal can
    // come only from counting inflated bytes.
    limites.bytes_planilha = 1024 * 1024;
    EXPECT_NE(mensagem_de(fixture("hostil_tamanho_mentido.xlsx"), limites)
                  .find("passa de 1 MB descomprimido -- recusado por segurança"),
              std::string::npos);
    // The shared strings have their own bound.
    PastaTemp pasta;
    std::string sst = "<sst>";
    // Each item is 44 bytes, so 5,000 of them make about 220,000, well over the 65,536 allowed
    // below.
    for (int i = 0; i < 5000; ++i) sst += "<si><t>texto compartilhado repetido</t></si>";
    sst += "</sst>";
    // Puts the sheet bound back to its default, so the shared strings are the one part under a
    // tight limit.
    limites = {};
    limites.bytes_textos = 64 * 1024;
    const auto caminho =
        PacoteTeste("<row><c t=\"s\"><v>0</v></c></row>").parte("xl/sharedStrings.xml", sst).gravar(pasta.caminho());
    EXPECT_NE(mensagem_de(caminho, limites).find("'xl/sharedStrings.xml' passa de"), std::string::npos);
    // The same file passes with the default limits, which shows that the bound refused it and not
    // some flaw in the package.
    EXPECT_EQ(mensagem_de(caminho), "");
}

TEST(LeitorXlsx, UmaLinhaGrandeDemaisERecusadaAntesDeVirarDom) {
    PastaTemp pasta;
    std::string linha = "<row r=\"1\">";
    // Neither half reaches 4 MB alone; together they make 5.6 MB. The row also has far more cells
    // than the 16,384 possible columns, yet the message must be the one about size, which shows
    // that this check comes first.
    for (int i = 0; i < 700'000; ++i) linha += "<c/>";  // 2.8 MB of empty cells, 2.8 MB more below
    linha += std::string(2'800'000, ' ') + "</row>";
    EXPECT_NE(
        mensagem_de(PacoteTeste(linha).gravar(pasta.caminho())).find("tem uma linha ou um texto com mais de 4 MB"),
        std::string::npos);
}

TEST(LeitorXlsx, CelulasDemaisSaoRecusadas) {
    PastaTemp pasta;
    LimitesXlsx limites;
    // Blanks used as padding count too. BXX is column 2 × 676 + 24 × 26 + 24 = 2000, so row 2
    // alone takes twice the allowance.
    limites.celulas = 1000;
    // Two cells in the file, but the second sits 2,000 columns away.
    const auto caminho =
        PacoteTeste("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"BXX2\"><v>1</v></c></row>")
            .gravar(pasta.caminho());
    EXPECT_NE(mensagem_de(caminho, limites).find("células demais"), std::string::npos);
    // With the default limit the same sparse sheet is accepted.
    EXPECT_EQ(mensagem_de(caminho), "");
}

TEST(LeitorXlsx, FragmentosGrandesNaoPerdemNemDuplicamLinhas) {
    // More than a fragment of XML, with rows of varied size, a self-closed row and a long text:
    // every row must arrive once, in its place.
    PastaTemp pasta;
    std::string aba;
    const std::string longo(2'500'000, 'x');  // one item larger than a whole fragment
    for (int i = 1; i <= 30'000; ++i) {
        // A row closed in its own tag has no end tag to look for. Mistaking the next row's end for
        // its own would swallow row 17001.
        if (i == 17'000) {
            aba += "<row r=\"17000\"/>";
            continue;
        }
        // Values sit in column B and equal the row number, so a row lost or read twice shows up as
        // a wrong text at its index.
        aba += "<row r=\"" + std::to_string(i) + "\"><c r=\"B" + std::to_string(i) + "\" t=\"inlineStr\"><is><t>" +
               (i == 20'000 ? longo : std::to_string(i)) + "</t></is></c></row>";
    }
    LeitorXlsx l(PacoteTeste(aba).gravar(pasta.caminho()));
    const PlanilhaXlsx p = l.ler_aba(0);
    ASSERT_EQ(p.linhas.size(), 30'000u);
    for (int i = 1; i <= 30'000; ++i) {
        const std::string t = texto_celula(cel(p, static_cast<std::size_t>(i), 2));
        const std::string esperado = i == 17'000 ? "" : i == 20'000 ? longo : std::to_string(i);
        // Stops at the first mismatch, as one lost row could otherwise report thousands of
        // failures. The plain comparison also keeps the 2.5 MB text out of the message.
        if (t != esperado) {
            ADD_FAILURE() << "linha " << i;
            break;
        }
    }
}

TEST(LeitorXlsx, PreambuloGrandeAntesDosDadosAtravessaBlocos) {
    // Column widths fill more than two inflated blocks before the data starts, and the writer
    // uses a namespace prefix: the start of the data must be found across block boundaries.
    PastaTemp pasta;
    std::string aba = "<x:worksheet xmlns:x=\"urn:x\"><x:cols>";
    for (int i = 1; i <= 20'000; ++i)
        aba += "<x:col min=\"" + std::to_string(i) + "\" max=\"" + std::to_string(i) + "\" width=\"9\"/>";
    // The first data row is number 2, so the reader also has to fill in an empty row 1.
    aba += "</x:cols><x:sheetData><x:row r=\"2\"><x:c r=\"B2\"><x:v>7</x:v></x:c></x:row></x:sheetData>";
    // More elements follow the data, and none of them may be taken for rows.
    aba += "<x:mergeCells><x:mergeCell ref=\"A1:B1\"/></x:mergeCells></x:worksheet>";
    // The whole sheet part is replaced, because the constructor would wrap the text in a worksheet
    // element without the prefix.
    LeitorXlsx l(PacoteTeste("").parte("xl/worksheets/sheet1.xml", aba).gravar(pasta.caminho()));
    const PlanilhaXlsx p = l.ler_aba(0);
    ASSERT_EQ(p.linhas.size(), 2u);
    EXPECT_EQ(texto_celula(cel(p, 2, 2)), "7");
}

TEST(LeitorXlsx, ListaDeAbasSemLerAsAbas) {
    // Gives the same names in the same order as abas() does for this workbook in the test further
    // up.
    EXPECT_EQ(listar_abas_xlsx(fixture("libreoffice_fatura.xlsx")), (std::vector<std::string>{"Resumo", "Por Fatura"}));
}
