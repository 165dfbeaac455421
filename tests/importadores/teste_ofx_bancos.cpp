// Importador OFX diante de arquivos escritos à mão como os bancos brasileiros exportam: cabeçalhos de
// cada jeito, número do documento em todo CHECKNUM, conta com dígito, cartão identificado por um
// código interno, extrato todo positivo com tarifas.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "comum/pasta_temp.h"
#include "importadores/apoio.h"
#include "importadores/ofx.h"

using namespace quillora::importadores;
using quillora::teste::gravar_arquivo;
using quillora::teste::PastaTemp;

namespace {

std::string resumo(const Lancamento& l) {
    std::string s = l.tipo + "|" + l.descricao + "|" + std::to_string(l.valor) + "|" + l.data + "|" + l.categoria;
    if (!l.cartao_nome.empty()) s += "|cartão " + l.cartao_nome;
    if (l.parcelado) s += "|parcela " + std::to_string(l.parcela_atual) + "/" + std::to_string(l.parcelas_total);
    if (l.pago) s += "|pago";
    if (l.abate_fatura) s += "|abate";
    return s;
}

Leitura ler(const std::string& nome, const std::string& bytes) {
    PastaTemp pasta("ql_ofx_bancos");
    gravar_arquivo(pasta / nome, bytes);
    return ofx::importar(pasta / nome);
}

std::vector<std::string> resumos(const Leitura& l) {
    std::vector<std::string> r;
    for (const auto& x : l.lancamentos) r.push_back(resumo(x));
    return r;
}

bool chave_calculada(const std::string& chave) {
    return chave.size() == 24 && chave.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Extrato de conta corrente em SGML, Windows-1252, linhas terminadas em CRLF, com o número do
// documento repetido no CHECKNUM de toda transação, como fazem vários bancos grandes.
const std::string EXTRATO_CONTA_CORRENTE =
    "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
    "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n"
    "<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n"
    "<DTSERVER>20261130120000[-3:BRT]\r\n<LANGUAGE>POR\r\n<FI>\r\n<ORG>BANCO\r\n<FID>0341\r\n</FI>\r\n</SONRS>\r\n"
    "</SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n<TRNUID>1001\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n"
    "</STATUS>\r\n<STMTRS>\r\n<CURDEF>BRL\r\n<BANKACCTFROM>\r\n<BANKID>0341\r\n<BRANCHID>1234\r\n<ACCTID>12345-6\r\n"
    "<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<DTSTART>20261101\r\n<DTEND>20261130\r\n"
    "<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>20261102100000[-03:EST]\r\n<TRNAMT>-1234.56\r\n"
    "<FITID>20261102001\r\n<CHECKNUM>20261102001\r\n<MEMO>PIX ENVIADO JO\xC3O\r\n</STMTTRN>\r\n"
    "<STMTTRN>\r\n<TRNTYPE>CREDIT\r\n<DTPOSTED>20261103\r\n<TRNAMT>1500,00\r\n<FITID>\r\n<CHECKNUM>7781\r\n"
    "<MEMO>TED RECEBIDA EMPRESA X\r\n</STMTTRN>\r\n"
    "<STMTTRN>\r\n<TRNTYPE>FEE\r\n<DTPOSTED>20261105000000[-3:BRT]\r\n<TRNAMT>-12,90\r\n<FITID>20261105001\r\n"
    "<CHECKNUM>000000\r\n<MEMO>TARIFA PACOTE SERVI\xC7OS\r\n</STMTTRN>\r\n"
    "<STMTTRN>\r\n<TRNTYPE>CHECK\r\n<DTPOSTED>20261110\r\n<TRNAMT>-300.00\r\n<FITID>20261110001\r\n"
    "<CHECKNUM>850012\r\n<MEMO>CHEQUE COMPENSADO\r\n</STMTTRN>\r\n"
    "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>2345.67\r\n<DTASOF>20261130[-3:BRT]\r\n</LEDGERBAL>\r\n"
    "<AVAILBAL>\r\n<BALAMT>9999.99\r\n<DTASOF>20261130\r\n</AVAILBAL>\r\n"
    "</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";

TEST(OfxBancos, ChequeSoNoTipoChequeEContaComDigito) {
    const Leitura l = ler("extrato.ofx", EXTRATO_CONTA_CORRENTE);
    // O número do documento que o banco põe em todo CHECKNUM não entra na descrição; só o do cheque.
    EXPECT_EQ(resumos(l), (std::vector<std::string>{
                              "movimentacao|PIX ENVIADO JOÃO|-1234.560000|2026-11-02|Pix enviado",
                              "movimentacao|TED RECEBIDA EMPRESA X|1500.000000|2026-11-03|Transferência recebida",
                              "despesa|TARIFA PACOTE SERVIÇOS|12.900000|2026-11-05|Cartão|pago",
                              "despesa|CHEQUE COMPENSADO (cheque 850012)|300.000000|2026-11-10|Diversos|pago",
                          }));
    ASSERT_EQ(l.lancamentos.size(), 4u);
    EXPECT_EQ(l.lancamentos[0].origem_import_id, "ofx:12345-6:20261102001");
    EXPECT_TRUE(chave_calculada(l.lancamentos[1].origem_import_id));
    EXPECT_EQ(l.lancamentos[3].origem_import_id, "ofx:12345-6:20261110001");
    // O saldo disponível (AVAILBAL) não é o saldo final.
    ASSERT_FALSE(l.avisos.empty());
    EXPECT_EQ(l.avisos.front(), "Saldo final do extrato em 30/11/2026: R$ 2.345,67.");
    EXPECT_EQ(l.avisos.size(), 3u);  // e os da linha sem FITID e do cheque sem categoria
}

// Fatura de cartão cujo ACCTID é o código interno da conta (um identificador com letras), não o
// número do cartão: os quatro dígitos do fim não são o final do cartão.
TEST(OfxBancos, FinalDoCartaoSoDeNumeroDeCartao) {
    struct Caso {
        const char* conta;
        const char* final_esperado;
        const char* chave_conta;
    };
    const std::vector<Caso> casos{
        {"5a2f7c1e-3b4d-4e8f-9a0b-1c2d3e4f5678", "", "5a2f7c1e-3b4d-4e8f-9a0b-1c2d3e4f5678"},
        {"c0ffee1234", "", "c0ffee1234"},
        {"5162 **** **** 4321", "4321", "5162 **** **** 4321"},
        {"XXXXXXXXXXXX4321", "4321", "XXXXXXXXXXXX4321"},
        {"5162.xxxx.xxxx.4321", "4321", "5162.xxxx.xxxx.4321"},
        {"4111111111119876", "9876", "************9876"},
        {"4111 1111 1111 9876", "9876", "**** **** **** 9876"},
        {"4321", "4321", "4321"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.conta);
        const Leitura l =
            ler("fatura.ofx", std::string("OFXHEADER:100\n<OFX><CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS>"
                                          "<CCACCTFROM><ACCTID>") +
                                  c.conta +
                                  "</CCACCTFROM><BANKTRANLIST><STMTTRN><TRNTYPE>DEBIT"
                                  "<DTPOSTED>20261105<TRNAMT>-89.90<FITID>a1<MEMO>Loja - Parcela 3/10"
                                  "</STMTTRN></BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS>"
                                  "</CREDITCARDMSGSRSV1></OFX>");
        ASSERT_EQ(l.lancamentos.size(), 1u);
        EXPECT_EQ(l.lancamentos[0].cartao_nome, c.final_esperado);
        EXPECT_EQ(l.lancamentos[0].origem_import_id, std::string("ofx:") + c.chave_conta + ":a1");
        EXPECT_EQ(l.lancamentos[0].parcela_atual, 3);
        EXPECT_EQ(l.lancamentos[0].parcelas_total, 10);
    }
}

// Extrato com todos os valores positivos e a direção só no TRNTYPE: a tarifa, o saque e a compra
// no débito são saídas mesmo sem nenhum valor negativo no arquivo; o rendimento é entrada.
TEST(OfxBancos, ExtratoTodoPositivoComTiposDeSaida) {
    const std::string texto =
        "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nCHARSET:1252\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>"
        "<BANKACCTFROM><BRANCHID>0001<ACCTID>1300099-1</BANKACCTFROM><BANKTRANLIST>"
        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20261101<TRNAMT>100.00<FITID>1<MEMO>PADARIA</STMTTRN>"
        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20261102<TRNAMT>50.00<FITID>2<MEMO>MERCADO</STMTTRN>"
        "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20261103<TRNAMT>900.00<FITID>3<MEMO>SALARIO</STMTTRN>"
        "<STMTTRN><TRNTYPE>FEE<DTPOSTED>20261104<TRNAMT>19.90<FITID>4<MEMO>CESTA B</STMTTRN>"
        "<STMTTRN><TRNTYPE>ATM<DTPOSTED>20261105<TRNAMT>200.00<FITID>5<MEMO>24H</STMTTRN>"
        "<STMTTRN><TRNTYPE>INT<DTPOSTED>20261106<TRNAMT>3.21<FITID>6<MEMO>REMUN</STMTTRN>"
        "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    const Leitura l = ler("extrato.ofx", texto);
    EXPECT_EQ(resumos(l), (std::vector<std::string>{
                              "despesa|PADARIA|100.000000|2026-11-01|Diversos|pago",
                              "despesa|MERCADO|50.000000|2026-11-02|Diversos|pago",
                              "movimentacao|SALARIO|900.000000|2026-11-03|Lançamento não identificado",
                              "despesa|CESTA B|19.900000|2026-11-04|Cartão|pago",
                              "despesa|24H|200.000000|2026-11-05|Cartão|pago",
                              "movimentacao|REMUN|3.210000|2026-11-06|Rendimento",
                          }));
}

// OFX 2 em XML com marca de ordem de bytes, declarações, STATUS fechado, o mesmo FITID em duas
// transações diferentes e o mesmo FITID em duas transações idênticas, NAME curto que classifica e
// MEMO longo que descreve.
TEST(OfxBancos, Xml2ComFitidRepetidoEBom) {
    const std::string texto =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
        "<?OFX OFXHEADER=\"200\" VERSION=\"220\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\r\n"
        "<OFX>\r\n  <SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>"
        "<DTSERVER>20261130</DTSERVER><LANGUAGE>POR</LANGUAGE></SONRS></SIGNONMSGSRSV1>\r\n"
        "  <BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>\r\n"
        "    <STMTRS><CURDEF>BRL</CURDEF><BANKACCTFROM><BANKID>077</BANKID><BRANCHID>0001-9</BRANCHID>"
        "<ACCTID>1234567-8</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>\r\n"
        "      <BANKTRANLIST><DTSTART>20261101</DTSTART><DTEND>20261130</DTEND>\r\n"
        "        <STMTTRN><TRNTYPE>PAYMENT</TRNTYPE><DTPOSTED>20261105235959.000[-3:BRT]</DTPOSTED>"
        "<TRNAMT>-45.00</TRNAMT><FITID>pix-77</FITID><NAME>Pix enviado</NAME>"
        "<MEMO>Maria das Graças Fonseca</MEMO></STMTTRN>\r\n"
        "        <STMTTRN><TRNTYPE>PAYMENT</TRNTYPE><DTPOSTED>20261106</DTPOSTED><TRNAMT>-60.00</TRNAMT>"
        "<FITID>pix-77</FITID><NAME>Pix enviado</NAME><MEMO>Maria das Graças Fonseca</MEMO></STMTTRN>\r\n"
        "        <STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20261107</DTPOSTED><TRNAMT>-9.90</TRNAMT>"
        "<FITID>x</FITID><MEMO>CAFE DA ESQUINA</MEMO></STMTTRN>\r\n"
        "        <STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20261107</DTPOSTED><TRNAMT>-9.90</TRNAMT>"
        "<FITID>x</FITID><MEMO>CAFE DA ESQUINA</MEMO></STMTTRN>\r\n"
        "      </BANKTRANLIST>\r\n"
        "      <LEDGERBAL><BALAMT>-15.30</BALAMT><DTASOF>20261130120000[-3:BRT]</DTASOF></LEDGERBAL>\r\n"
        "    </STMTRS></STMTTRNRS></BANKMSGSRSV1>\r\n</OFX>\r\n";
    const Leitura l = ler("extrato.ofx", texto);
    EXPECT_EQ(resumos(l), (std::vector<std::string>{
                              "movimentacao|Maria das Graças Fonseca|-45.000000|2026-11-05|Pix enviado",
                              "movimentacao|Maria das Graças Fonseca|-60.000000|2026-11-06|Pix enviado",
                              "despesa|CAFE DA ESQUINA|9.900000|2026-11-07|Diversos|pago",
                              "despesa|CAFE DA ESQUINA|9.900000|2026-11-07|Diversos|pago",
                          }));
    ASSERT_EQ(l.lancamentos.size(), 4u);
    // Nenhum FITID repetido vira chave do banco; as duas compras idênticas não colidem.
    for (const auto& r : l.lancamentos) EXPECT_EQ(r.origem_import_id.find("ofx:"), std::string::npos);
    EXPECT_NE(l.lancamentos[0].origem_import_id, l.lancamentos[1].origem_import_id);
    EXPECT_EQ(l.lancamentos[3].origem_import_id, l.lancamentos[2].origem_import_id + "#2");
    ASSERT_FALSE(l.avisos.empty());
    EXPECT_EQ(l.avisos.front(), "Saldo final do extrato em 30/11/2026: R$ -15,30.");
    EXPECT_TRUE(l.avisos.at(1).starts_with("4 lançamento(s) sem FITID único")) << l.avisos.at(1);
}

// As formas de parcela que as faturas de cartão escrevem, com e sem separador; o que não é parcela
// fica como veio.
TEST(OfxBancos, ParcelasNaFaturaDeCartao) {
    struct Caso {
        const char* memo;
        const char* descricao;
        int atual, total;
    };
    const std::vector<Caso> casos{
        {"MAGAZINE PARC 03/10", "MAGAZINE", 3, 10},
        {"MAGAZINE PARC03/10", "MAGAZINE", 3, 10},
        {"MAGAZINE 03/10", "MAGAZINE", 3, 10},
        {"MAGAZINE - 3/10", "MAGAZINE", 3, 10},
        {"Loja Parcela 2 de 6", "Loja", 2, 6},
        {"ANUIDADE DIFERENCIADA 04/12", "ANUIDADE DIFERENCIADA", 4, 12},
        {"POSTO 24/7", "POSTO 24/7", 1, 1},
        {"LOJA 03/01", "LOJA 03/01", 1, 1},
        {"LOJA PARC 00/05", "LOJA PARC 00/05", 1, 1},
        {"CURSO 01/01", "CURSO 01/01", 1, 1},
        {"03/10", "03/10", 1, 1},
    };
    std::string trs;
    for (std::size_t i = 0; i < casos.size(); ++i)
        trs += "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20261105<TRNAMT>-10.00<FITID>" + std::to_string(i) + "<MEMO>" +
               casos[i].memo + "</STMTTRN>";
    const Leitura l = ler("fatura.ofx",
                          "OFXHEADER:100\n<OFX><CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CCACCTFROM><ACCTID>4321"
                          "</CCACCTFROM><BANKTRANLIST>" +
                              trs + "</BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>");
    ASSERT_EQ(l.lancamentos.size(), casos.size());
    for (std::size_t i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(casos[i].memo);
        const Lancamento& r = l.lancamentos[i];
        EXPECT_EQ(r.descricao, casos[i].descricao);
        EXPECT_EQ(r.parcela_atual, casos[i].atual);
        EXPECT_EQ(r.parcelas_total, casos[i].total);
        EXPECT_EQ(r.parcelado, casos[i].total > 1);
    }
    // Parcelas da mesma compra em faturas seguintes se acham pelo grupo, que não depende da forma.
    EXPECT_EQ(l.lancamentos[0].grupo_parcelamento, l.lancamentos[2].grupo_parcelamento);
}

// Quando o sinal do arquivo vale e quando o tipo manda: cada extrato dá os valores com sinal que
// saem dele, na ordem.
TEST(OfxBancos, SinalDoArquivoOuDoTipo) {
    struct Caso {
        const char* nome;
        bool cartao;
        std::vector<std::pair<std::string, std::string>> linhas;  // TRNTYPE, TRNAMT
        std::vector<double> esperado;  // extrato: com sinal; fatura: negativo = crédito que abate
        bool aviso;
    };
    const std::vector<Caso> casos{
        {"banco que marca tudo como DEBIT, com o sinal certo e mais entradas que saídas",
         false,
         {{"DEBIT", "100.00"}, {"DEBIT", "80.00"}, {"DEBIT", "-30.00"}},
         {100, 80, -30},
         false},
        {"um DEBIT positivo perdido entre linhas sem tipo",
         false,
         {{"DEBIT", "20.00"}, {"OTHER", "-50.00"}, {"OTHER", "-30.00"}, {"OTHER", "1000.00"}},
         {20, -50, -30, 1000},
         false},
        {"extrato todo positivo",
         false,
         {{"DEBIT", "10.00"}, {"CREDIT", "20.00"}, {"OTHER", "5.00"}},
         {-10, 20, 5},
         true},
        {"fatura com o sinal trocado e pagamento CREDIT negativo",
         true,
         {{"DEBIT", "50.00"}, {"OTHER", "12.00"}, {"CREDIT", "-80.00"}},
         {50, 12, -80},
         true},
        {"fatura com o sinal trocado e pagamento sem tipo",
         true,
         {{"DEBIT", "50.00"}, {"DEBIT", "30.00"}, {"OTHER", "-80.00"}},
         {50, 30, -80},
         true},
        {"fatura no formato", true, {{"DEBIT", "-50.00"}, {"CREDIT", "80.00"}}, {50, -80}, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string trs;
        for (std::size_t i = 0; i < c.linhas.size(); ++i)
            trs += "<STMTTRN><TRNTYPE>" + c.linhas[i].first + "<DTPOSTED>20261105<TRNAMT>" + c.linhas[i].second +
                   "<FITID>" + std::to_string(i) + "<MEMO>LINHA " + std::to_string(i) + "</STMTTRN>";
        const std::string bloco = c.cartao ? "CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CCACCTFROM"
                                           : "BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM";
        const std::string fim =
            c.cartao ? "</CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>" : "</STMTRS></STMTTRNRS></BANKMSGSRSV1>";
        const Leitura l =
            ler("x.ofx", "OFXHEADER:100\n<OFX><" + bloco + "><ACCTID>4321</" + bloco.substr(bloco.rfind('<') + 1) +
                             "><BANKTRANLIST>" + trs + "</BANKTRANLIST>" + fim + "</OFX>");
        std::vector<double> valores;
        for (const auto& r : l.lancamentos) {
            if (c.cartao)
                valores.push_back(r.abate_fatura ? -r.valor : r.valor);
            else
                valores.push_back(r.tipo == "despesa" ? -r.valor : r.valor);
        }
        EXPECT_EQ(valores, c.esperado);
        const bool avisou = std::any_of(l.avisos.begin(), l.avisos.end(), [](const std::string& a) {
            return a.find("sem o sinal do formato") != a.npos;
        });
        EXPECT_EQ(avisou, c.aviso);
    }
}

// Arquivo UTF-8 em que o banco cortou o NAME em 32 bytes no meio de um "Ç": o resto do arquivo
// continua lido como UTF-8 (sem "Ã§" no lugar dos acentos), só o pedaço quebrado sai.
TEST(OfxBancos, Utf8ComNomeCortadoNoMeioDeUmCaractere) {
    const std::string nome_cortado = "PANIFICADORA E CONFEITARIA BRA\xC3";  // 31 bytes + meio "Ç"
    const std::string texto =
        "OFXHEADER:100\nDATA:OFXSGML\nENCODING:UTF-8\nCHARSET:NONE\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>"
        "<BANKACCTFROM><ACCTID>55-1</BANKACCTFROM><BANKTRANLIST>"
        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20261101<TRNAMT>-8.50<FITID>1<NAME>" +
        nome_cortado +
        "</STMTTRN>"
        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20261102<TRNAMT>-20.00<FITID>2<NAME>FARM\xC3\x81"
        "CIA S\xC3\x83O JO\xC3\x83O</STMTTRN>"
        "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20261103<TRNAMT>10.00<FITID>3<NAME>PIX RECEBIDO JOS\xC3\x89</STMTTRN>"
        "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    const Leitura l = ler("extrato.ofx", texto);
    ASSERT_EQ(l.lancamentos.size(), 3u);
    EXPECT_EQ(l.lancamentos[0].descricao, "PANIFICADORA E CONFEITARIA BRA");
    EXPECT_EQ(l.lancamentos[1].descricao, "FARMÁCIA SÃO JOÃO");
    EXPECT_EQ(l.lancamentos[2].descricao, "PIX RECEBIDO JOSÉ");
}

// Fatura toda positiva e com todo TRNTYPE OTHER: compras não viram créditos; o pagamento e o
// estorno, que a descrição identifica, continuam abatendo a fatura.
TEST(OfxBancos, FaturaTodaPositivaSemTipo) {
    std::string trs;
    int i = 0;
    for (const char* m : {"SUPERMERCADO DIA", "FARMACIA POPULAR", "PAGAMENTO RECEBIDO", "ESTORNO FARMACIA POPULAR"})
        trs += "<STMTTRN><TRNTYPE>OTHER<DTPOSTED>20261105<TRNAMT>25.00<FITID>" + std::to_string(++i) + "<MEMO>" + m +
               "</STMTTRN>";
    const Leitura l = ler("fatura.ofx",
                          "OFXHEADER:100\n<OFX><CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CCACCTFROM><ACCTID>4321"
                          "</CCACCTFROM><BANKTRANLIST>" +
                              trs + "</BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>");
    EXPECT_EQ(resumos(l),
              (std::vector<std::string>{
                  "despesa|SUPERMERCADO DIA|25.000000|2026-11-05|Cartão|cartão 4321",
                  "despesa|FARMACIA POPULAR|25.000000|2026-11-05|Cartão|cartão 4321",
                  "movimentacao|PAGAMENTO RECEBIDO|25.000000|2026-11-05|Pagamento de fatura|cartão 4321|abate",
                  "movimentacao|ESTORNO FARMACIA POPULAR|25.000000|2026-11-05|Crédito/estorno|cartão 4321|abate",
              }));
    ASSERT_EQ(l.avisos.size(), 1u);
    EXPECT_TRUE(l.avisos[0].starts_with("A fatura do cartão 4321 traz todos os valores positivos")) << l.avisos[0];
}

}  // namespace
