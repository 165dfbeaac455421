// Leitor de CSV, detector de separador e decodificação dos arquivos de banco.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "importadores/csv.h"
#include "importadores/texto_arquivo.h"

using namespace quillora::importadores;
using Registros = std::vector<RegistroCsv>;

// A quote opens a quoted field only at its start; in "ab\"c" it is plain text. Characters after
// the closing quote are appended, and an unclosed quote runs to the end of the input. A line break
// inside quotes becomes one space, even when it is CR LF. An empty line is a record with no
// fields, whereas a quoted empty string is one with a single empty field. The final line break
// adds no record.
TEST(Csv, AspasQuebrasELinhasVazias) {
    const struct {
        const char* texto;
        Registros esperado;
    } casos[] = {
        {"a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"a,b\r1,2", {{"a", "b"}, {"1", "2"}}},
        {"\"x,y\",\"diz \"\"oi\"\"\"\n", {{"x,y", "diz \"oi\""}}},
        {"\"PADARIA\nCENTRAL\",1\n", {{"PADARIA CENTRAL", "1"}}},
        {"\"PADARIA\r\nCENTRAL\",1\r\n", {{"PADARIA CENTRAL", "1"}}},
        {"a\n\nb\n", {{"a"}, {}, {"b"}}},
        {",,\n", {{"", "", ""}}},
        {"\"\"\n", {{""}}},
        {"ab\"c,d\n", {{"ab\"c", "d"}}},
        {"\"ab\"cd,e\n", {{"abcd", "e"}}},
        {"\"aberta,sem fim", {{"aberta,sem fim"}}},
        {"", {}},
        {"sem quebra no fim", {{"sem quebra no fim"}}},
    };
    for (const auto& c : casos) EXPECT_EQ(ler_csv(c.texto), c.esperado) << c.texto;
    EXPECT_EQ(ler_csv("a;\"b;c\";d", ';'), (Registros{{"a", "b;c", "d"}}));
}

TEST(Csv, DetectaSeparador) {
    EXPECT_EQ(detectar_separador("Data;Histórico;Valor\n05/08/2026;PADARIA;-12,50\n06/08/2026;Pix;100,00\n"), ';');
    // The quoted amounts contain commas that do not separate columns.
    EXPECT_EQ(detectar_separador("date,title,amount\n2026-08-05,Padaria,\"12,50\"\n2026-08-06,Uber,\"8,00\"\n"), ',');
    // Each data line also has a decimal comma, which must not beat the TAB that is in every line.
    EXPECT_EQ(detectar_separador("Data\tValor\tDescricao\n05/08/2026\t-12,50\tPADARIA\n"), '\t');
    EXPECT_EQ(detectar_separador("Data|Valor|Descricao\n05/08/2026|-12,50|PADARIA\n06/08/2026|1,00|X\n"), '|');
    // Linhas de título antes do cabeçalho e amostra cortada no meio de uma linha.
    EXPECT_EQ(detectar_separador("Extrato de conta\nAgencia 0001, Conta 12345\n\nData;Descricao;Valor;Saldo\n"
                                 "01/08/2026;SALDO ANTERIOR;;1.000,00\n02/08/2026;PIX, ENVIADO;-10,00;990,00\n"
                                 "03/08/2026;TAR"),
              ';');
    // Sem como decidir: vale a contagem de ';' contra ','.
    EXPECT_EQ(detectar_separador("uma linha só"), ',');
    // One line gives no consistency to measure, so the plain count decides: one ';' against no
    // ','.
    EXPECT_EQ(detectar_separador("a;b"), ';');
}

// A byte order mark overrides the requested encoding, so UTF-16 is decoded even when UTF-8 was
// asked for. The mark itself never reaches the result.
TEST(Decodificacao, Utf8BomUtf16EWindows1252) {
    EXPECT_EQ(decodificar("\xEF\xBB\xBF"
                          "Descrição",
                          Codificacao::utf8),
              "Descrição");
    // "Descrição" em UTF-16 LE e BE com marca.
    const std::string le(
        "\xFF\xFE"
        "D\0e\0s\0c\0r\0i\0\xE7\0\xE3\0o\0",
        20);
    // The length is explicit because the text contains zero bytes, at which a plain literal would
    // end: 2 bytes of mark plus 9 letters of 2 bytes make 20.
    const std::string be(
        "\xFE\xFF"
        "\0D\0e\0s\0c\0r\0i\0\xE7\0\xE3\0o",
        20);
    EXPECT_EQ(decodificar(le, Codificacao::utf8), "Descrição");
    EXPECT_EQ(decodificar(be, Codificacao::utf8_ou_windows1252), "Descrição");
    // Par substituto (emoji) em UTF-16 LE.
    EXPECT_EQ(decodificar(std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), Codificacao::utf8), "\xF0\x9F\x98\x80");
    // Half of a surrogate pair on its own is an error, as is the odd trailing byte in the next
    // case.
    EXPECT_THROW(decodificar(std::string("\xFF\xFE\x00\xDE", 4), Codificacao::utf8), ErroCodificacao);
    EXPECT_THROW(decodificar(std::string("\xFF\xFE"
                                         "a",
                                         3),
                             Codificacao::utf8),
                 ErroCodificacao);

    // Windows-1252: acentos do Latin-1 e os sinais que só ele tem (travessão, euro, aspas curvas).
    const std::string cp1252 =
        "Lan\xE7"
        "amento \x96 \x80 \x93ok\x94";
    EXPECT_EQ(decodificar(cp1252, Codificacao::utf8_ou_windows1252), "Lançamento – € “ok”");
    // The same bytes fail under strict UTF-8; falling back to Windows-1252 happens only when the
    // caller chose it.
    EXPECT_THROW(decodificar(cp1252, Codificacao::utf8), ErroCodificacao);
    // UTF-8 truncado no fim, sobrelongo e substituto codificado não são UTF-8.
    for (const std::string& ruim : {std::string("abc\xC3"), std::string("\xC0\xAF"), std::string("\xED\xA0\x80")}) {
        EXPECT_THROW(decodificar(ruim, Codificacao::utf8), ErroCodificacao);
    }
    try {
        decodificar("ab\xE7", Codificacao::utf8);
    } catch (const ErroCodificacao& e) {
        // Positions count bytes from zero: 'a' is 0, 'b' is 1, and the bad byte is 2.
        EXPECT_STREQ(e.what(), "o byte 0xe7 na posição 2 não é UTF-8 válido");
    }
    // The carriage return is dropped together with the line feed; text with no line break comes
    // back whole.
    EXPECT_EQ(primeira_linha("a,b\r\nc"), "a,b");
    EXPECT_EQ(primeira_linha("só"), "só");
}
