// Importador OFX: extratos e faturas de cartão em SGML (1.x) e XML (2.x), com os vícios dos arquivos
// que os bancos exportam de verdade.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comum/pasta_temp.h"
#include "importadores/apoio.h"
#include "importadores/ofx.h"
#include "importadores/registro.h"

using namespace quillora::importadores;
using quillora::teste::dados_importadores;
using quillora::teste::gravar_arquivo;
using quillora::teste::mensagem_de;
using quillora::teste::PastaTemp;

namespace {

// Checks the OFX importer from raw bytes to stored entries, first with sample bank files and then
// with texts built in the tests. transacao makes one transaction, extrato_sgml wraps it in a
// complete account statement, the test writes it to a temporary folder and the importer reads it
// back. resumo turns each resulting entry into one line of text, so whole imports are compared as
// lists, in order. Keys, warnings and exception messages are checked separately, because resumo
// leaves them out. The last test goes through the importer registry instead of calling the
// importer directly.
std::filesystem::path exemplo(const std::string& nome) {
    return dados_importadores() / "ofx" / nome;
}

// Um registro numa linha, com o que a tela e a loja usam dele.
std::string resumo(const Lancamento& l) {
    // std::to_string writes six decimals, so 45.9 appears as "45.900000" in the expected texts.
    // The optional parts below are added only when set, so an expected line without "pago" or
    // "abate" also asserts that the flag is off.
    std::string s = l.tipo + "|" + l.descricao + "|" + std::to_string(l.valor) + "|" + l.data + "|" + l.categoria;
    if (!l.cartao_nome.empty()) s += "|cartão " + l.cartao_nome;
    if (l.parcelado) s += "|parcela " + std::to_string(l.parcela_atual) + "/" + std::to_string(l.parcelas_total);
    if (l.pago) s += "|pago";
    if (l.abate_fatura) s += "|abate";
    return s;
}

std::vector<std::string> resumos(const Leitura& l) {
    std::vector<std::string> r;
    for (const auto& x : l.lancamentos) r.push_back(resumo(x));
    return r;
}

// A key computed from the entry's data has 24 lowercase hex digits. One built from the bank's
// FITID starts with "ofx:", whose "o" and "x" aren't hex digits, so the two kinds can't be
// confused.
bool chave_calculada(const std::string& chave) {
    return chave.size() == 24 && chave.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Um extrato de conta em SGML com as transações dadas (cada uma já com <STMTTRN>).
std::string extrato_sgml(const std::string& transacoes, const std::string& conta = "98765-4") {
    return "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nCHARSET:1252\n\n<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<STMTRS>\n"
           "<CURDEF>BRL\n<BANKACCTFROM>\n<ACCTID>" +
           conta + "\n</BANKACCTFROM>\n<BANKTRANLIST>\n" + transacoes +
           "</BANKTRANLIST>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
}

std::string transacao(const std::string& data, const std::string& valor, const std::string& fitid,
                      const std::string& memo) {
    // The fields are left unclosed, as SGML allows, and end at the line break. OTHER gives no
    // direction, so the sign of the amount alone decides between expense and credit. An empty
    // fitid still writes the FITID mark, with nothing after it.
    return "<STMTTRN>\n<TRNTYPE>OTHER\n<DTPOSTED>" + data + "\n<TRNAMT>" + valor + "\n<FITID>" + fitid + "\n<MEMO>" +
           memo + "\n</STMTTRN>\n";
}

// Only the end of the warning: the tests put the count in front. The count has to be a std::string
// there, since two char pointers can't be joined with +.
constexpr const char* AVISO_FITID_FIM =
    " lançamento(s) sem FITID único no arquivo (vazio ou repetido): a conferência de duplicatas deles foi feita por "
    "data, descrição e valor.";
constexpr const char* AVISO_SEM_CATEGORIA_FIM =
    " lançamento(s) do extrato entraram sem categoria automática -- a descrição não bate palavra-chave nenhuma. Eles "
    "entram como despesa paga em 'Diversos' (ou movimentação, se o valor era crédito). Dá pra confirmar assim mesmo "
    "e categorizar depois.";

TEST(Ofx, ExtratoSgmlEmWindows1252) {
    const Leitura l = ofx::importar(exemplo("extrato_sgml_1252.ofx"));
    // Expenses come out positive and paid, because the money has already left the account. Entries
    // that match no keyword fall into "Diversos" instead of being refused.
    EXPECT_EQ(resumos(l),
              (std::vector<std::string>{
                  "despesa|Compra com Cartão - 03/08 12:00 PADARIA PÃO QUENTE|45.900000|2026-08-03|Cartão|pago",
                  "movimentacao|Pix recebido de MARIA JOSÉ|1500.000000|2026-08-04|Pix recebido",
                  "despesa|Tarifa Pacote Serviços|32.500000|2026-08-05|Cartão|pago",
                  "despesa|Cheque compensado (cheque 000123)|300.000000|2026-08-10|Diversos|pago",
                  "despesa|Déb. automático CONTA DE LUZ|89.990000|2026-08-12|Cartão|pago",
                  "despesa|SUPERMERCADO BOM PREÇO|1.234000|2026-08-15|Diversos|pago",
              }));
    // The order is fixed: balance, FITID, category. The 3 counts the entries at positions 2, 3 and
    // 4, which get a computed key below; the 2 counts the entries left in "Diversos", the cheque
    // and the supermarket.
    EXPECT_EQ(l.avisos, (std::vector<std::string>{"Saldo final do extrato em 31/08/2026: R$ 2.301,60.",
                                                  std::string("3") + AVISO_FITID_FIM,
                                                  std::string("2") + AVISO_SEM_CATEGORIA_FIM}));
    // FITID único vira a chave do banco com a conta; o vazio e o repetido ("000000" duas vezes) não.
    ASSERT_EQ(l.lancamentos.size(), 6u);
    // The bank key is the source, the account number and the FITID joined by colons. One bad FITID
    // elsewhere in the file doesn't take this key away from entries whose own FITID is unique.
    EXPECT_EQ(l.lancamentos[0].origem_import_id, "ofx:98765-4:2026080301");
    EXPECT_EQ(l.lancamentos[1].origem_import_id, "ofx:98765-4:2026080401");
    EXPECT_TRUE(chave_calculada(l.lancamentos[2].origem_import_id)) << l.lancamentos[2].origem_import_id;
    EXPECT_TRUE(chave_calculada(l.lancamentos[3].origem_import_id));
    EXPECT_TRUE(chave_calculada(l.lancamentos[4].origem_import_id));
    EXPECT_EQ(l.lancamentos[5].origem_import_id, "ofx:98765-4:2026081501");
    for (const auto& r : l.lancamentos) EXPECT_EQ(r.fonte, "ofx");
}

TEST(Ofx, ExtratoXmlEmUtf8) {
    const Leitura l = ofx::importar(exemplo("extrato_xml_utf8.ofx"));
    // 23h30 de Brasília continua no dia 5; 03h00 GMT do dia 6 é o dia 6 do arquivo.
    EXPECT_EQ(resumos(l), (std::vector<std::string>{
                              "movimentacao|PIX ENVIADO JOÃO & FILHOS LTDA|-150.000000|2026-08-05|Pix enviado",
                              "movimentacao|RENDIMENTO POUPANÇA|42.170000|2026-08-06|Rendimento",
                              "despesa|24H ITAU|200.000000|2026-08-07|Cartão|pago",
                              "despesa|LOJA ÉDEN|59.900000|2026-08-09|Diversos|pago",
                          }));
    // No FITID warning appears here, so a warning that would count zero is left out rather than
    // written. The single uncategorised entry is LOJA ÉDEN.
    EXPECT_EQ(l.avisos, (std::vector<std::string>{"Saldo final do extrato em 31/08/2026: R$ -1.234,56.",
                                                  std::string("1") + AVISO_SEM_CATEGORIA_FIM}));
    EXPECT_EQ(l.lancamentos.at(0).origem_import_id, "ofx:123456:A1B2C3-0001");
}

TEST(Ofx, FaturaDeCartaoSgml) {
    const Leitura l = ofx::importar(exemplo("fatura_cartao_sgml.ofx"));
    // Card entries carry the last four digits as the card name and are never marked paid here: the
    // purchase is settled by the invoice. Credits come out positive with the abate flag. "POSTO
    // 24/7" keeps its name and gets no instalment, although 24/7 has the shape of one.
    EXPECT_EQ(resumos(l),
              (std::vector<std::string>{
                  "despesa|MAGAZINE CENTRO|399.000000|2026-08-02|Cartão|cartão 4321|parcela 3/10",
                  "despesa|STREAMING PLUS|55.900000|2026-08-03|Cartão|cartão 4321",
                  "despesa|LOJA ESPORTES|120.000000|2026-08-04|Cartão|cartão 4321|parcela 2/6",
                  "despesa|POSTO 24/7|24.700000|2026-08-05|Cartão|cartão 4321",
                  "movimentacao|PAGAMENTO RECEBIDO|1500.000000|2026-08-10|Pagamento de fatura|cartão 4321|abate",
                  "movimentacao|ESTORNO STREAMING PLUS|55.900000|2026-08-12|Crédito/estorno|cartão 4321|abate",
              }));
    // Card purchases get the category "Cartão" even when no keyword matches, so the warning about
    // missing categories doesn't apply.
    EXPECT_EQ(l.avisos, (std::vector<std::string>{"Saldo final do extrato em 31/08/2026: R$ -1.234,56."}));
    // As parcelas da mesma compra em faturas seguintes se acham pelo grupo.
    EXPECT_EQ(l.lancamentos.at(0).grupo_parcelamento.size(), 12u);
    // A number that the bank already masked goes into the key as it came, spaces included.
    EXPECT_EQ(l.lancamentos.at(0).origem_import_id, "ofx:5162 XXXX XXXX 4321:cc-0001");
}

TEST(Ofx, FaturaLatin1SoComValoresPositivos) {
    // A direção vem do TRNTYPE quando o banco grava tudo positivo; o número do cartão, que veio
    // inteiro, não fica por extenso na chave.
    const Leitura l = ofx::importar(exemplo("fatura_cartao_latin1.qfx"));
    // All amounts in the file are positive, so the sign can't separate the two purchases from the
    // payment; only DEBIT and CREDIT can.
    EXPECT_EQ(resumos(l),
              (std::vector<std::string>{
                  "despesa|FARMÁCIA SÃO JOÃO|89.900000|2026-09-01|Cartão|cartão 9876",
                  "despesa|ELETRO LAR|250.000000|2026-09-02|Cartão|cartão 9876|parcela 1/4",
                  "movimentacao|PAGAMENTO EFETUADO|300.000000|2026-09-05|Pagamento de fatura|cartão 9876|abate",
              }));
    EXPECT_EQ(l.avisos, (std::vector<std::string>{
                            "O extrato do cartão da conta ************9876 traz os valores sem o sinal do formato: a "
                            "direção de cada lançamento veio do tipo (DEBIT saída, CREDIT entrada). Confira os "
                            "lançamentos antes de confirmar."}));
    // Twelve asterisks and the last four digits replace the full card number, the same form the
    // warning above shows. The key is stored with the entry, so the number must be masked before
    // the key is built.
    EXPECT_EQ(l.lancamentos.at(0).origem_import_id, "ofx:************9876:9001");
}

TEST(Ofx, FaturaComOSinalTrocado) {
    // Compras positivas e pagamento negativo: a maioria dos DEBIT positiva diz que o arquivo inverteu
    // o sinal, e o tipo sem direção (OTHER) troca junto.
    const std::string texto =
        "OFXHEADER:100\n<OFX><CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CCACCTFROM><ACCTID>1234</CCACCTFROM>"
        "<BANKTRANLIST>"
        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20260801<TRNAMT>50.00<FITID>1<MEMO>LOJA A</STMTTRN>"
        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20260802<TRNAMT>30.00<FITID>2<MEMO>LOJA B</STMTTRN>"
        "<STMTTRN><TRNTYPE>OTHER<DTPOSTED>20260803<TRNAMT>12.00<FITID>3<MEMO>ANUIDADE</STMTTRN>"
        "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20260805<TRNAMT>-80.00<FITID>4<MEMO>PAGAMENTO RECEBIDO</STMTTRN>"
        "</BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>";
    PastaTemp pasta("ql_ofx_sinal");
    gravar_arquivo(pasta / "fatura.ofx", texto);
    const Leitura l = ofx::importar(pasta / "fatura.ofx");
    // Both DEBIT amounts, 50 and 30, are positive, so the signs of the whole invoice are flipped.
    // ANUIDADE, with +12 and type OTHER, thus becomes an expense of 12, and the payment of -80
    // becomes a credit of 80. Flipping by type alone would leave ANUIDADE as a credit.
    EXPECT_EQ(resumos(l),
              (std::vector<std::string>{
                  "despesa|LOJA A|50.000000|2026-08-01|Cartão|cartão 1234",
                  "despesa|LOJA B|30.000000|2026-08-02|Cartão|cartão 1234",
                  "despesa|ANUIDADE|12.000000|2026-08-03|Cartão|cartão 1234",
                  "movimentacao|PAGAMENTO RECEBIDO|80.000000|2026-08-05|Pagamento de fatura|cartão 1234|abate",
              }));
    // Only the number of warnings is fixed here: one notice for the whole invoice, not one for
    // each entry.
    EXPECT_EQ(l.avisos.size(), 1u);
}

// Os vícios de uma transação, cada um num extrato de uma transação só: o registro que sai dela ou o
// aviso que a recusa.
TEST(Ofx, ViciosDeUmaTransacao) {
    // esperado plays two parts: a text that starts with "Linha" is the warning that refuses the
    // transaction, and anything else is the resumo of the entry it must produce.
    struct Caso {
        const char* nome;
        std::string stmttrn;
        std::string esperado;
    };
    const std::string LINHA = "Linha 15: ";
    // A lone dot is a decimal point, so "-1.234" is 1.234, but with a comma after it the dot
    // groups thousands and "-1.234,56" is 1234.56. "1.234.567" fits neither reading and is
    // refused. The two 400-digit amounts go past the range of a double: the tiny one counts as
    // zero, the huge one as above the limit, and the warning quotes just its first 40 characters,
    // "-1" and 38 zeros.
    const std::vector<Caso> casos{
        {"só o dia", transacao("20260805", "-10.00", "f", "PADARIA"),
         "despesa|PADARIA|10.000000|2026-08-05|Diversos|pago"},
        {"hora, milissegundos e zona de Brasília", transacao("20260805235959.999[-3:BRT]", "-10.00", "f", "PADARIA"),
         "despesa|PADARIA|10.000000|2026-08-05|Diversos|pago"},
        {"zona com dois dígitos", transacao("20260805120000[-03:EST]", "-10.00", "f", "PADARIA"),
         "despesa|PADARIA|10.000000|2026-08-05|Diversos|pago"},
        {"zona GMT", transacao("20260805000000[0:GMT]", "-10.00", "f", "PADARIA"),
         "despesa|PADARIA|10.000000|2026-08-05|Diversos|pago"},
        {"vírgula decimal", transacao("20260805", "-1234,56", "f", "PADARIA"),
         "despesa|PADARIA|1234.560000|2026-08-05|Diversos|pago"},
        {"ponto é sempre o decimal", transacao("20260805", "-1.234", "f", "PADARIA"),
         "despesa|PADARIA|1.234000|2026-08-05|Diversos|pago"},
        {"milhar e vírgula decimal", transacao("20260805", "-1.234,56", "f", "PADARIA"),
         "despesa|PADARIA|1234.560000|2026-08-05|Diversos|pago"},
        {"sinal de mais", transacao("20260805", "+10.00", "f", "DOC 123"),
         "movimentacao|DOC 123|10.000000|2026-08-05|Lançamento não identificado"},
        {"linhas em branco, tabulações e espaços entre as marcas",
         "<STMTTRN>\n\n\t<TRNTYPE> DEBIT \r\n\n   <DTPOSTED>  20260805  \r\n<TRNAMT>\t-10.00\t\n\n<FITID> f \n"
         "<MEMO>   PADARIA   CENTRAL   \n\n</STMTTRN>\n",
         "despesa|PADARIA CENTRAL|10.000000|2026-08-05|Diversos|pago"},
        {"campos fechados no SGML",
         "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20260805</DTPOSTED><TRNAMT>-10.00</TRNAMT><FITID>f</FITID>"
         "<NAME>PADARIA</NAME></STMTTRN>\n",
         "despesa|PADARIA|10.000000|2026-08-05|Diversos|pago"},
        {"entidades e referências numéricas",
         transacao("20260805", "-10.00", "f", "A &amp; B &lt;C&gt; caf&#233; &#xE7; &desconhecida;"),
         "despesa|A & B <C> café ç &desconhecida;|10.000000|2026-08-05|Diversos|pago"},
        {"fórmula de planilha neutralizada", transacao("20260805", "-10.00", "f", "=HIPERLINK(\"x\")"),
         "despesa|'=HIPERLINK(\"x\")|10.000000|2026-08-05|Diversos|pago"},
        {"o NAME diz mais e o MEMO classifica",
         "<STMTTRN><DTPOSTED>20260805<TRNAMT>-10.00<FITID>f<NAME>PADARIA CENTRAL LTDA<MEMO>COMPRA</STMTTRN>\n",
         "despesa|PADARIA CENTRAL LTDA|10.000000|2026-08-05|Cartão|pago"},
        {"favorecido no lugar do NAME",
         "<STMTTRN><DTPOSTED>20260805<TRNAMT>-10.00<FITID>f<PAYEE><NAME>LOJA DO BAIRRO<ADDR1>RUA A, 1</PAYEE>"
         "</STMTTRN>\n",
         "despesa|LOJA DO BAIRRO|10.000000|2026-08-05|Diversos|pago"},
        {"DTUSER quando falta DTPOSTED", "<STMTTRN><DTUSER>20260806<TRNAMT>-10.00<FITID>f<MEMO>PADARIA</STMTTRN>\n",
         "despesa|PADARIA|10.000000|2026-08-06|Diversos|pago"},
        {"tarifa que volta é crédito", transacao("20260805", "5.00", "f", "TARIFA BANCARIA"),
         "movimentacao|TARIFA BANCARIA|5.000000|2026-08-05|Crédito/estorno"},
        {"tipo diz o que a descrição não diz",
         "<STMTTRN><TRNTYPE>SRVCHG<DTPOSTED>20260805<TRNAMT>-7.00<FITID>f<MEMO>CESTA B</STMTTRN>\n",
         "despesa|CESTA B|7.000000|2026-08-05|Cartão|pago"},
        {"linha de saldo do banco", transacao("20260805", "2500.00", "f", "SALDO ANTERIOR"),
         LINHA + "linha de saldo do banco ('SALDO ANTERIOR'), ignorada."},
        {"saldo espaçado de valor zero", transacao("20260805", "0.00", "f", "S A L D O"),
         LINHA + "linha de saldo do banco ('S A L D O'), ignorada."},
        {"loja cujo nome começa por saldo", transacao("20260805", "-10.00", "f", "SALDOS E RETALHOS"),
         "despesa|SALDOS E RETALHOS|10.000000|2026-08-05|Diversos|pago"},
        {"dia que não existe", transacao("20260230", "-10.00", "f", "PADARIA"),
         LINHA + "data '20260230' não existe no calendário, ignorada."},
        {"data em outra forma", transacao("05/08/2026", "-10.00", "f", "PADARIA"),
         LINHA + "data '05/08/2026' não reconhecida, ignorada."},
        {"sem data", "<STMTTRN><TRNAMT>-10.00<FITID>f<MEMO>PADARIA</STMTTRN>\n",
         LINHA + "transação sem data (DTPOSTED), ignorada."},
        {"sem valor", transacao("20260805", "", "f", "PADARIA"), LINHA + "transação sem valor (TRNAMT), ignorada."},
        {"valor ilegível", transacao("20260805", "12a", "f", "PADARIA"),
         LINHA + "valor '12a' não reconhecido, ignorada."},
        {"valor ambíguo", transacao("20260805", "1.234.567", "f", "PADARIA"),
         LINHA + "valor '1.234.567' não reconhecido, ignorada."},
        {"valor acima do limite", transacao("20260805", "-1000000000000.00", "f", "PADARIA"),
         LINHA + "valor '-1000000000000.00' acima do limite de R$ 999.999.999.999,99, ignorada."},
        {"valor zero", transacao("20260805", "0.00", "f", "PADARIA"), LINHA + "transação de valor zero, ignorada."},
        {"valor pequeno demais para o double", transacao("20260805", "-0." + std::string(400, '0') + "1", "f", "X"),
         LINHA + "transação de valor zero, ignorada."},
        {"valor grande demais para o double", transacao("20260805", "-1" + std::string(400, '0'), "f", "X"),
         LINHA + "valor '-1" + std::string(38, '0') + "' acima do limite de R$ 999.999.999.999,99, ignorada."},
    };
    PastaTemp pasta("ql_ofx_vicios");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case overwrites the same file, so nothing but its content changes from one to the
        // next.
        const auto arquivo = pasta / "extrato.ofx";
        gravar_arquivo(arquivo, extrato_sgml(c.stmttrn));
        const Leitura l = ofx::importar(arquivo);
        // Decides by the prefix of the expected text, so no expected entry may begin with "Linha".
        if (c.esperado.starts_with("Linha")) {
            EXPECT_TRUE(l.lancamentos.empty());
            ASSERT_FALSE(l.avisos.empty());
            // The refusal must be the first warning; others may follow it without failing the
            // case.
            EXPECT_EQ(l.avisos.front(), c.esperado);
        } else {
            // A failed ASSERT leaves the whole test, so the remaining cases wouldn't run. The
            // first warning is printed to show why the transaction was refused.
            ASSERT_EQ(l.lancamentos.size(), 1u) << (l.avisos.empty() ? "" : l.avisos.front());
            EXPECT_EQ(resumo(l.lancamentos[0]), c.esperado);
            // Each file holds one transaction, so "f" is unique in it and the bank key is used.
            // The damaged fields must not change the key.
            EXPECT_EQ(l.lancamentos[0].origem_import_id, "ofx:98765-4:f");
        }
    }
}

TEST(Ofx, CodificacaoPelosBytesENaoPeloCabecalho) {
    // Há bancos que declaram um CHARSET e gravam outro: vale o que os bytes são.
    const std::string utf8 =
        "FARM\xC3\x81"
        "CIA S\xC3\x83O JO\xC3\x83O";
    // Split after \xC1 because the "C" of "CIA" is a hex digit and would be read as part of the
    // escape. C1 can't occur in valid UTF-8, and C3 followed by the letter O isn't valid either,
    // so these bytes can be told from UTF-8 without looking at the header.
    const std::string cp1252 =
        "FARM\xC1"
        "CIA S\xC3O JO\xC3O";
    auto corpo = [](const std::string& stmttrn) {
        const std::string x = extrato_sgml(stmttrn);
        // Drops the header that extrato_sgml writes, CHARSET:1252 included, so that a case can put
        // its own declaration in front of the same body.
        return x.substr(x.find("<OFX>"));
    };
    struct Caso {
        const char* nome;
        std::string bytes;
    };
    const std::vector<Caso> casos{
        {"1252 declarado, UTF-8 gravado", extrato_sgml(transacao("20260805", "-1.00", "f", utf8))},
        {"UTF-8 declarado, 1252 gravado",
         "OFXHEADER:100\nENCODING:UTF-8\nCHARSET:NONE\n\n" + corpo(transacao("20260805", "-1.00", "f", cp1252))},
        {"USASCII declarado, Latin-1 gravado",
         "OFXHEADER:100\nENCODING:USASCII\nCHARSET:NONE\n\n" + corpo(transacao("20260805", "-1.00", "f", cp1252))},
        {"UTF-8 com marca de ordem de bytes", "\xEF\xBB\xBF" + extrato_sgml(transacao("20260805", "-1.00", "f", utf8))},
    };
    PastaTemp pasta("ql_ofx_codificacao");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        gravar_arquivo(pasta / "x.ofx", c.bytes);
        const Leitura l = ofx::importar(pasta / "x.ofx");
        ASSERT_EQ(l.lancamentos.size(), 1u);
        // The four files differ in declared and real encoding, yet one description is expected
        // from all. Following the header instead of the bytes would garble the accents or reject
        // the text.
        EXPECT_EQ(l.lancamentos[0].descricao, "FARMÁCIA SÃO JOÃO");
    }
}

TEST(Ofx, ArquivosRecusadosPorInteiro) {
    const std::string NAO_E_OFX =
        "Este arquivo não parece ser um extrato OFX: não encontrei o cabeçalho OFXHEADER nem o elemento <OFX> no "
        "começo dele. Confira se é mesmo o arquivo exportado pelo banco.";
    // For a file that is OFX but holds neither of the two message sets that can be imported. It is
    // kept apart from the message above so the user knows the format was recognised.
    const std::string SEM_EXTRATO =
        "Este arquivo OFX não traz extrato de conta nem fatura de cartão (BANKMSGSRSV1 ou CREDITCARDMSGSRSV1). "
        "Extratos de investimento e arquivos só de cadastro não são importados.";
    struct Caso {
        const char* nome;
        std::string bytes;
        std::string mensagem;
    };
    // The length 8 given to the string that starts with "PK" is needed: without it the text would
    // end at the first zero byte. That case and the HTML page both contain <OFX>, which shows that
    // finding the mark somewhere isn't enough. The .txt case has valid content and is refused for
    // its extension alone.
    const std::vector<Caso> casos{
        {"extrato.ofx", "Data;Valor;Descricao\n05/08/2026;-10,00;PADARIA\n", NAO_E_OFX},
        {"planilha.ofx", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "<OFX>", NAO_E_OFX},
        {"pagina.ofx", "<html><body><OFX></body></html>", NAO_E_OFX},
        {"vazio.qfx", "", NAO_E_OFX},
        {"extrato.txt", extrato_sgml(transacao("20260805", "-1.00", "f", "X")),
         "Extensão '.txt' não é aceita para este tipo de importação (esperado: .ofx, .qfx)."},
        {"cadastro.ofx",
         "OFXHEADER:100\n<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</STATUS></SONRS></SIGNONMSGSRSV1></OFX>",
         SEM_EXTRATO},
        {"investimentos.ofx",
         "<?xml version=\"1.0\"?><OFX><INVSTMTMSGSRSV1><INVSTMTTRNRS><INVSTMTRS><INVTRANLIST><BUYSTOCK>"
         "<TOTAL>-10.00</TOTAL></BUYSTOCK></INVTRANLIST></INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1></OFX>",
         SEM_EXTRATO},
    };
    PastaTemp pasta("ql_ofx_recusas");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The name of each case is also the file name, because the extension takes part in the
        // decision.
        gravar_arquivo(pasta / c.nome, c.bytes);
        EXPECT_EQ(mensagem_de([&] { ofx::importar(pasta / c.nome); }), c.mensagem);
    }
    // A missing file has its own message, so it isn't reported as a file that fails to look like
    // OFX.
    EXPECT_EQ(mensagem_de([&] { ofx::importar(pasta / "nao_existe.ofx"); }), "Arquivo não encontrado.");
}

TEST(Ofx, NadaDeDtdNemEntidadeExterna) {
    // A declaração é pulada sem ser lida: a entidade não vira o conteúdo de arquivo nenhum.
    PastaTemp pasta("ql_ofx_dtd");
    const auto segredo = pasta / "segredo.txt";
    // The file really exists and can be read, so an entity that was resolved would put SEGREDO in
    // the description and fail the test.
    gravar_arquivo(segredo, "SEGREDO");
    // The second entity refers to the first three times, which covers nested expansion as well as
    // the external file.
    const std::string ofx_xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE OFX [\n  <!ENTITY xxe SYSTEM \"file://" + segredo.string() +
        "\">\n  <!ENTITY bomba \"&xxe;&xxe;&xxe;\">\n]>\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM>"
        "<ACCTID>1</ACCTID></BANKACCTFROM><BANKTRANLIST><STMTTRN><DTPOSTED>20260805</DTPOSTED><TRNAMT>-1.00</TRNAMT>"
        "<FITID>a</FITID><MEMO>&xxe; &bomba;</MEMO></STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    gravar_arquivo(pasta / "x.ofx", ofx_xml);
    const Leitura l = ofx::importar(pasta / "x.ofx");
    ASSERT_EQ(l.lancamentos.size(), 1u);
    // The references stay as plain text, just like &desconhecida; among the single-transaction
    // cases: a name outside the known entities is kept, not deleted and not looked up.
    EXPECT_EQ(l.lancamentos[0].descricao, "&xxe; &bomba;");
}

TEST(Ofx, VariosExtratosNoMesmoArquivoETransacoesSemFechamento) {
    // Conta e cartão no mesmo arquivo, os FITIDs de cada conta começando do 1, o SGML sem nenhum
    // </STMTTRN>: cada transação fica com a sua conta e a sua chave.
    const std::string texto =
        "OFXHEADER:100\n<OFX>\n<BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>111</BANKACCTFROM>\n"
        "<BANKTRANLIST>\n<STMTTRN><DTPOSTED>20260805<TRNAMT>-10.00<FITID>1<MEMO>PADARIA\n"
        "<STMTTRN><DTPOSTED>20260806<TRNAMT>-20.00<FITID>2<MEMO>PADARIA\n"
        "</BANKTRANLIST></STMTRS></STMTTRNRS>\n<STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>222</BANKACCTFROM>\n"
        "<BANKTRANLIST>\n<STMTTRN><DTPOSTED>20260805<TRNAMT>-10.00<FITID>1<MEMO>PADARIA\n"
        "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1>\n"
        "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CCACCTFROM><ACCTID>****1234</CCACCTFROM>\n"
        "<BANKTRANLIST>\n<STMTTRN><DTPOSTED>20260807<TRNAMT>-30.00<FITID>1<MEMO>PADARIA\n"
        "</BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>\n</OFX>\n";
    PastaTemp pasta("ql_ofx_varios");
    gravar_arquivo(pasta / "tudo.ofx", texto);
    const Leitura l = ofx::importar(pasta / "tudo.ofx");
    // Without </STMTTRN>, a transaction has to end at the next <STMTTRN> or at the end of the
    // list; otherwise entries would merge and the count would drop. Only the card purchase lacks
    // "pago", so the rule for paid follows the statement that each transaction came from.
    EXPECT_EQ(resumos(l), (std::vector<std::string>{
                              "despesa|PADARIA|10.000000|2026-08-05|Diversos|pago",
                              "despesa|PADARIA|20.000000|2026-08-06|Diversos|pago",
                              "despesa|PADARIA|10.000000|2026-08-05|Diversos|pago",
                              "despesa|PADARIA|30.000000|2026-08-07|Cartão|cartão 1234",
                          }));
    std::vector<std::string> chaves;
    for (const auto& r : l.lancamentos) chaves.push_back(r.origem_import_id);
    // FITID 1 appears three times, but once per account, so uniqueness is counted within each
    // account. The first and third entries have the same date, amount and description, and only
    // the account number keeps their keys apart.
    EXPECT_EQ(chaves, (std::vector<std::string>{"ofx:111:1", "ofx:111:2", "ofx:222:1", "ofx:****1234:1"}));
}

TEST(Ofx, LimiteDeTransacoesEProgresso) {
    std::string transacoes;
    // The <= is deliberate: it writes one transaction more than the limit, with FITIDs 0 to 50000.
    for (std::size_t i = 0; i <= LINHAS_MAXIMAS; ++i)
        transacoes += "<STMTTRN><DTPOSTED>20260805<TRNAMT>-1.00<FITID>" + std::to_string(i) + "<MEMO>X\n";
    PastaTemp pasta("ql_ofx_limite");
    gravar_arquivo(pasta / "grande.ofx", extrato_sgml(transacoes));
    std::size_t ultimo = 0, total = 0;
    const Leitura l = ofx::importar(pasta / "grande.ofx", [&](std::size_t feitos, std::size_t de) {
        // The comma operator stores both values in one statement. Only the last report survives,
        // and it is compared with the totals below.
        ultimo = feitos, total = de;
        return true;
    });
    // The limit counts transactions, so all 50,000 fit. In the CSV invoice it counts lines, and
    // the header uses one of them.
    EXPECT_EQ(l.lancamentos.size(), LINHAS_MAXIMAS);
    // FITID 49999 is the last one within the limit, so the start of the file is kept and the
    // excess is cut from the end.
    EXPECT_EQ(l.lancamentos.back().origem_import_id, "ofx:98765-4:49999");
    ASSERT_FALSE(l.avisos.empty());
    EXPECT_EQ(l.avisos.front(), "Arquivo truncado em 50.000 lançamentos por segurança.");
    EXPECT_EQ(ultimo, LINHAS_MAXIMAS);
    // The total reported is the number that will really be imported, not the 50,001 found;
    // otherwise progress would stop short of the end.
    EXPECT_EQ(total, LINHAS_MAXIMAS);
    // A refusal on the first call is enough to cancel, even before any progress has been shown.
    EXPECT_THROW(ofx::importar(pasta / "grande.ofx", [](std::size_t, std::size_t) { return false; }),
                 ImportacaoCancelada);
}

TEST(Ofx, PeloRegistroDosImportadores) {
    PastaTemp pasta("ql_ofx_registro");
    // The extension is in capitals because banks export it both ways; recognition must not depend
    // on its case.
    const auto arquivo = pasta / "EXTRATO_AGOSTO.OFX";
    const std::string texto = extrato_sgml(transacao("20260805", "-10.00", "", "PADARIA"));
    gravar_arquivo(arquivo, texto);
    const Adaptador* a = detectar_adaptador(arquivo);
    // Detection returns a pointer, which must be checked before fonte is read through it.
    ASSERT_NE(a, nullptr);
    // fonte is a C string here, so EXPECT_STREQ compares the characters; EXPECT_EQ would compare
    // two addresses.
    EXPECT_STREQ(a->fonte, "ofx");
    gravar_arquivo(pasta / "extrato.qfx", texto);
    EXPECT_STREQ(detectar_adaptador(pasta / "extrato.qfx")->fonte, "ofx");
    gravar_arquivo(pasta / "extrato.csv", texto);
    // The same OFX bytes under .csv must go to another adapter, so content alone isn't enough for
    // the OFX importer to claim a file.
    EXPECT_STRNE(detectar_adaptador(pasta / "extrato.csv")->fonte, "ofx");

    const ResultadoImportacao r = importar_arquivo(arquivo);
    EXPECT_EQ(r.fonte, "ofx");
    ASSERT_EQ(r.lancamentos.size(), 1u);
    // Sem FITID a chave é a calculada, e o mesmo arquivo lido de novo dá a mesma chave.
    EXPECT_TRUE(chave_calculada(r.lancamentos[0].origem_import_id));
    // Stable keys are what let a second import of the same statement find the entries already
    // stored. A key that used the time or a random number would fail here.
    EXPECT_EQ(importar_arquivo(arquivo).lancamentos[0].origem_import_id, r.lancamentos[0].origem_import_id);
    // The text built by extrato_sgml has no balance, so the FITID warning moves up to first place.
    EXPECT_EQ(r.avisos.front(), std::string("1") + AVISO_FITID_FIM);

    // Um .ofx que não é OFX recebe a explicação do importador OFX, não a recusa da extensão pelo genérico.
    gravar_arquivo(pasta / "falso.ofx", "Data;Valor\n05/08/2026;10,00\n");
    // Only the opening words are compared. They show that the .ofx extension led to the OFX
    // importer even though the content is plain CSV.
    EXPECT_TRUE(mensagem_de([&] { importar_arquivo(pasta / "falso.ofx"); }).starts_with("Este arquivo não parece"));
}

}  // namespace
