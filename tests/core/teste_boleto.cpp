// Leitura de boletos, contas de consumo e Pix. As linhas são montadas pelo teste a partir das
// partes (comum/cobrancas_teste.h); os dígitos do montador são conferidos antes contra exemplos
// conhecidos dos três cálculos, para que um engano igual nos dois lados não passe.
#include <gtest/gtest.h>

#include <string>

#include "comum/cobrancas_teste.h"
#include "core/boleto.h"
#include "core/erros.h"

using namespace quillora;
using namespace quillora::teste;
using namespace std::chrono;

namespace {

// Takes plain ints and does not check the date: year_month_day stores impossible parts as given,
// so a mistyped day in a table is compared as it stands and not reported.
year_month_day ymd(int a, int m, int d) {
    return year_month_day{year{a}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
}

// Handed to the reader as today, so the expected due dates do not move with the machine's clock.
// It matters because one due date factor can stand for two dates, and today decides between them.
const year_month_day HOJE = ymd(2026, 12, 21);

// A mensagem de recusa de uma linha, ou "" quando ela foi aceita.
std::string recusa(const std::string& linha, year_month_day hoje = HOJE) {
    // Only ErroValidacao counts as a refusal; any other exception leaves the helper and fails the
    // test. Acceptance gives an empty string, so a test that searches the result for a piece of
    // message also fails when the line was accepted.
    try {
        ler_cobranca(linha, hoje);
    } catch (const ErroValidacao& e) {
        return e.what();
    }
    return {};
}

// Raises one digit by 1, with 9 wrapping to 0, so the result differs from the input and is still a
// digit. The position counts from 0 and must hold a digit. The string comes in by value, which
// leaves the caller's correct line for the next check.
std::string trocar_digito(std::string s, size_t pos) {
    s[pos] = static_cast<char>('0' + (s[pos] - '0' + 1) % 10);
    return s;
}

}  // namespace

TEST(Cobranca, MontadorDoTesteConfereComExemplosConhecidos) {
    // From the last digit, doubling every other one: 2+7+7+9+6+7+4+9+9+7 = 67, and 10 - 7 gives 3.
    EXPECT_EQ(dv_mod10("7992739871"), 3);  // exemplo clássico de Luhn
    // Ten digits use the weights 2 to 9 and then 2 and 3 again, which add up to 49. 5 x 49 = 245
    // leaves 3 when divided by 11, and 11 - 3 = 8. The restart of the weights after the eighth
    // digit is part of what these two lines check.
    EXPECT_EQ(dv_mod11_arrecadacao("5555555555"), 8);
    EXPECT_EQ(resto_mod11("5555555555"), 3);
    EXPECT_EQ(crc16("123456789"), 0x29B1);  // valor de conferência do CRC-16/CCITT-FALSE
}

// Each row is built once as a barcode, turned into the typed line, and read in both forms. Both
// readings must give the same fields, so the reader has to convert between the forms without
// losing anything.
TEST(Cobranca, BoletoBancarioLeValorVencimentoEBancoNasDuasFormas) {
    struct Caso {
        const char* nome;
        std::string banco;
        int fator;
        std::int64_t centavos;
        year_month_day hoje;
        std::optional<year_month_day> vencimento;
        std::string banco_nome;
    };
    // The factor counts days from 1000 to 9999 and then starts again at 1000, so it repeats every
    // 9000 days. Factor 1000 is 2000-07-03 or 2025-02-22. Factor 4567 is 2010-04-09 or 2034-11-29:
    // read on 2022-01-01 the earlier date is nearer, read in December 2026 the later one is.
    const Caso casos[] = {
        {"primeiro fator", "341", 1000, 15075, ymd(2000, 6, 20), ymd(2000, 7, 3), "Itaú"},
        {"último dia antes do recomeço", "001", 9999, 100, ymd(2025, 2, 10), ymd(2025, 2, 21), "Banco do Brasil"},
        {"fator 1000 depois do recomeço", "237", 1000, 99999, ymd(2025, 3, 1), ymd(2025, 2, 22), "Bradesco"},
        {"recomeço, fator comum", "104", 1234, 123456, ymd(2025, 10, 1), ymd(2025, 10, 14), "Caixa"},
        {"boleto de antes do recomeço que vence depois dele", "422", 1010, 30000, ymd(2025, 1, 15), ymd(2025, 3, 4),
         "Safra"},
        {"boleto vencido pouco antes do recomeço, lido depois", "422", 9990, 30000, ymd(2025, 3, 10), ymd(2025, 2, 12),
         "Safra"},
        {"boleto vencido não pula para o ciclo seguinte", "260", 9999, 5000, HOJE, ymd(2025, 2, 21), "Nubank"},
        {"a data mais perto de hoje, antiga", "077", 4567, 1, ymd(2022, 1, 1), ymd(2010, 4, 9), "Inter"},
        {"a data mais perto de hoje, futura", "077", 4567, 1, HOJE, ymd(2034, 11, 29), "Inter"},
        {"fator 0: sem vencimento", "033", 0, 25000, HOJE, std::nullopt, "Santander"},
        {"valor 0: a pessoa digita", "756", 1500, 0, HOJE, ymd(2026, 7, 7), "Sicoob"},
        {"banco fora da tabela", "999", 2000, 4200, HOJE, ymd(2027, 11, 19), "Banco 999"},
        {"valor máximo", "748", 1100, 9999999999, HOJE, ymd(2025, 6, 2), "Sicredi"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string barras = barras_boleto(c.banco, c.fator, c.centavos);
        const std::string linha = linha_boleto(barras);
        // Three fields with their check digits, the general digit, then factor and amount: 10 + 11
        // + 11 + 1 + 14 = 47. A line of another size would make the checks below pointless.
        ASSERT_EQ(linha.size(), 47u);
        for (const std::string& entrada : {linha, barras}) {
            SCOPED_TRACE(entrada);
            const Cobranca r = ler_cobranca(entrada, c.hoje);
            EXPECT_EQ(r.tipo, TipoCobranca::boleto_bancario);
            EXPECT_EQ(r.linha, linha) << "o código de barras vira a linha digitável";
            EXPECT_EQ(r.codigo_barras, barras);
            EXPECT_EQ(r.banco_codigo, c.banco);
            EXPECT_EQ(r.banco_nome, c.banco_nome);
            EXPECT_EQ(r.nome_sugerido, "Boleto " + c.banco_nome);
            EXPECT_EQ(r.categoria, "Boleto");
            EXPECT_EQ(r.fator_vencimento, c.fator);
            EXPECT_EQ(r.vencimento, c.vencimento);
            // A zero amount in the barcode must come back as an empty optional, not as 0, so that
            // callers can tell "not stated" from a real value.
            if (c.centavos == 0)
                EXPECT_FALSE(r.valor_centavos);
            else
                EXPECT_EQ(r.valor_centavos, c.centavos);
        }
    }
}

TEST(Cobranca, PontuacaoDaLinhaImpressaEhIgnorada) {
    const std::string l = linha_boleto(barras_boleto("341", 1500, 12345));
    // Como o banco imprime: 34191.23455 67890.123453 67890.123453 1 15000000012345
    const std::string impressa = l.substr(0, 5) + "." + l.substr(5, 5) + " " + l.substr(10, 5) + "." + l.substr(15, 6) +
                                 "\n" + l.substr(21, 5) + "." + l.substr(26, 6) + "\t" + l.substr(32, 1) + "\xC2\xA0" +
                                 l.substr(33) + "\r\n";
    // Dots, spaces, a line feed, a tab, a carriage return and a non-breaking space all have to go.
    // The last one is two bytes in UTF-8 (C2 A0), so dropping single-byte blanks alone would not
    // be enough.
    EXPECT_EQ(ler_cobranca(impressa, HOJE).linha, l);
    const std::string conta = linha_arrecadacao(barras_arrecadacao(3, '6', 8990));
    std::string com_hifens;
    // Each block takes 12 positions of the line: 11 digits, then its check digit, printed after a
    // hyphen. For b = 1 that is indexes 12 to 22 and then 23.
    for (size_t b = 0; b < 4; ++b) com_hifens += conta.substr(b * 12, 11) + "-" + conta.substr(b * 12 + 11, 1) + " ";
    EXPECT_EQ(ler_cobranca(com_hifens, HOJE).linha, conta);
}

TEST(Cobranca, BoletoComDigitoErradoDizQualTrechoNaoConfere) {
    const std::string barras = barras_boleto("001", 1200, 5000);
    const std::string linha = linha_boleto(barras);
    // Indexes count from 0 and messages from 1, so index 9 is digit 10, the check digit closing
    // the first field. Indexes 20 and 31 close the other two. Index 32 is the general digit, which
    // belongs to no field, so only the general check can object to it.
    EXPECT_NE(recusa(trocar_digito(linha, 9)).find("1º campo da linha digitável (dígitos 1 a 10)"), std::string::npos);
    EXPECT_NE(recusa(trocar_digito(linha, 20)).find("2º campo da linha digitável (dígitos 11 a 21)"),
              std::string::npos);
    EXPECT_NE(recusa(trocar_digito(linha, 31)).find("3º campo da linha digitável (dígitos 22 a 32)"),
              std::string::npos);
    EXPECT_NE(recusa(trocar_digito(linha, 32)).find("dígito verificador geral (dígito 33"), std::string::npos);
    EXPECT_NE(recusa(trocar_digito(barras, 4)).find("dígito verificador geral (5º dígito)"), std::string::npos);
    // The builder computes the check digits with currency 0 already in place, so they all match
    // and only the currency rule is left to refuse the line.
    EXPECT_NE(recusa(linha_boleto(barras_boleto("001", 1200, 5000, "1234567890123456789012345", '0')))
                  .find("código da moeda (4º dígito) é 0"),
              std::string::npos);
}

// Cada dígito trocado de uma linha: nos três primeiros campos o dígito do campo sempre pega; no
// dígito geral e no 5º campo só o módulo 11 confere, e os raros restos que ele não distingue
// (0, 10 e 11 dão todos 1) passam — o teste calcula quais são por conta própria.
TEST(Cobranca, LinhaComUmDigitoTrocadoEhRecusadaSalvoOQueOModulo11NaoDistingue) {
    const std::string linha = linha_boleto(barras_boleto("237", 2345, 1234567, "9876543210987654321098765"));
    int aceitas = 0;
    for (size_t pos = 0; pos < linha.size(); ++pos) {
        for (int novo = 0; novo <= 9; ++novo) {
            if (novo == linha[pos] - '0') continue;
            std::string l = linha;
            l[pos] = static_cast<char>('0' + novo);
            SCOPED_TRACE(l);
            const std::string msg = recusa(l);
            // Indexes 0 to 31 are the three fields with their check digits. Modulo 10 catches any
            // single change there, because doubling a digit and adding up the result gives ten
            // different values for the ten digits.
            if (pos < 32) {
                EXPECT_NE(msg.find("campo da linha digitável"), std::string::npos);
                continue;
            }
            // Undoes linha_boleto to get the barcode without its general digit: bank and currency,
            // factor and amount from the end of the line, then the 25 free digits. The field check
            // digits at indexes 9, 20 and 31 are skipped. That makes 4 + 14 + 5 + 10 + 10 = 43
            // digits.
            const std::string sem_dv =
                l.substr(0, 4) + l.substr(33, 14) + l.substr(4, 5) + l.substr(10, 10) + l.substr(21, 10);
            // One changed digit always changes the remainder, as no weight from 2 to 9 times a
            // difference from 1 to 9 is a multiple of 11. The general digit stays the same only
            // when both remainders are among 0, 1 and 10, which are all written as 1.
            const bool confere = dv_mod11_boleto(sem_dv) == l[32] - '0';
            EXPECT_EQ(msg.empty(), confere) << msg;
            if (confere) ++aceitas;
        }
    }
    // The count covers only indexes 32 to 46: 15 positions with 9 changes each, 135 tries.
    EXPECT_LT(aceitas, 15) << "quase toda troca é apanhada";
}

TEST(Cobranca, ContaDeConsumoDeCadaSegmentoComOsDoisModulos) {
    struct Caso {
        int segmento;
        const char* nome;
        const char* categoria;
    };
    const Caso segmentos[] = {
        {1, "Prefeitura", "IPTU"},
        {2, "Água e saneamento", "Água"},
        {3, "Energia elétrica e gás", "Luz"},
        {4, "Telecomunicações", "Telefone"},
        {5, "Órgão governamental", "Diversos"},
        {6, "Carnê", "Boleto"},
        {7, "Multa de trânsito", "Diversos"},
        {9, "Conta de arrecadação", "Diversos"},
    };
    for (const Caso& s : segmentos) {
        // Both identifiers carry an amount in cents, but 6 uses modulo 10 and 8 uses modulo 11,
        // for the block digits and the general digit alike. Running each segment with both covers
        // the two calculations.
        for (char identificador : {'6', '8'}) {
            SCOPED_TRACE(std::string(s.nome) + " identificador " + identificador);
            const std::string barras = barras_arrecadacao(s.segmento, identificador, 1234567);
            const std::string linha = linha_arrecadacao(barras);
            for (const std::string& entrada : {linha, barras}) {
                const Cobranca r = ler_cobranca(entrada, HOJE);
                EXPECT_EQ(r.tipo, TipoCobranca::arrecadacao);
                EXPECT_EQ(r.linha, linha);
                EXPECT_EQ(r.codigo_barras, barras);
                EXPECT_EQ(r.segmento, s.segmento);
                EXPECT_EQ(r.nome_sugerido, s.nome);
                EXPECT_EQ(r.categoria, s.categoria);
                EXPECT_EQ(r.valor_centavos, 1234567);
                EXPECT_FALSE(r.vencimento) << "a conta não traz vencimento que o programa saiba ler";
            }
        }
    }
}

TEST(Cobranca, ContaComQuantidadeDeReferenciaOuValorZeroDeixaOValorParaAPessoa) {
    // With 7 and 9 the 11-digit field is filled with 1234, yet no amount may come out of it. The
    // pair again covers both moduli, 7 with modulo 10 and 9 with modulo 11.
    for (char identificador : {'7', '9'})
        EXPECT_FALSE(ler_cobranca(linha_arrecadacao(barras_arrecadacao(5, identificador, 1234)), HOJE).valor_centavos)
            << identificador;
    EXPECT_FALSE(ler_cobranca(barras_arrecadacao(2, '8', 0), HOJE).valor_centavos);
}

TEST(Cobranca, ContaComDigitoErradoDizQualBlocoNaoConfere) {
    for (char identificador : {'6', '8'}) {
        SCOPED_TRACE(identificador);
        const std::string barras = barras_arrecadacao(4, identificador, 7990);
        const std::string linha = linha_arrecadacao(barras);
        for (size_t b = 0; b < 4; ++b) {
            // The last digit of block b sits at b * 12 + 11, so only that block stops matching.
            // For b = 1 it is index 23, and the message must speak of block 2, digits 13 to 24.
            const std::string msg = recusa(trocar_digito(linha, b * 12 + 11));
            EXPECT_NE(msg.find(std::to_string(b + 1) + "º bloco da linha (dígitos " + std::to_string(b * 12 + 1) +
                               " a " + std::to_string(b * 12 + 12) + ")"),
                      std::string::npos)
                << msg;
        }
        // O dígito geral trocado com o dígito do 1º bloco refeito: só a conferência geral pega.
        std::string l = trocar_digito(linha, 3);
        // The general digit, at index 3, lies inside the first block. Without a new block digit at
        // index 11 the block check would refuse the line first, and the general check would never
        // be reached.
        const std::string bloco = l.substr(0, 11);
        l[11] = ch(identificador == '6' ? dv_mod10(bloco) : dv_mod11_arrecadacao(bloco));
        EXPECT_NE(recusa(l).find("dígito verificador geral (4º dígito)"), std::string::npos) << recusa(l);
        // The 44-digit form has no block digits, so here changing index 3 is enough.
        EXPECT_NE(recusa(trocar_digito(barras, 3)).find("dígito verificador geral (4º dígito)"), std::string::npos);
    }
    // Index 2 is the identifier, which decides the modulus. Changing 6 to 5 also breaks the first
    // block's modulo 10 digit, but the message must name the identifier, the real cause.
    EXPECT_NE(
        recusa(linha_arrecadacao(barras_arrecadacao(1, '6', 10)).replace(2, 1, "5")).find("identificador de valor"),
        std::string::npos);
    std::string nao_comeca_com_8 = linha_arrecadacao(barras_arrecadacao(1, '6', 10));
    nao_comeca_com_8[0] = '7';
    EXPECT_NE(recusa(nao_comeca_com_8).find("começa com 8"), std::string::npos);
}

TEST(Cobranca, PixComESemValor) {
    const Cobranca com = ler_cobranca(pix_simples("150.90"), HOJE);
    EXPECT_EQ(com.tipo, TipoCobranca::pix);
    EXPECT_EQ(com.valor_centavos, 15090);
    EXPECT_EQ(com.recebedor, "Maria da Silva");
    EXPECT_EQ(com.cidade, "Curitiba");
    EXPECT_EQ(com.txid, "PEDIDO42");
    EXPECT_EQ(com.chave, "maria@example.com");
    EXPECT_EQ(com.nome_sugerido, "Pix Maria da Silva");
    EXPECT_EQ(com.categoria, "Boleto");
    EXPECT_EQ(com.linha, pix_simples("150.90"));
    EXPECT_FALSE(com.vencimento);

    // The builder writes field sizes in characters: the name has 18 characters but 19 bytes,
    // because of the "ã". A reader that took 18 as bytes would cut the name short and start the
    // next field one byte early.
    const Cobranca sem = ler_cobranca(pix_simples("", "Padaria Pão Quente", "São Paulo", "***"), HOJE);
    EXPECT_FALSE(sem.valor_centavos);
    EXPECT_EQ(sem.recebedor, "Padaria Pão Quente") << "tamanhos contados em caracteres, com acentos";
    EXPECT_EQ(sem.cidade, "São Paulo");
    EXPECT_EQ(sem.txid, "") << "*** é a falta de identificador";

    // The decimal part is optional and may have a single digit: "10" is 1000 cents, and "0.5" is
    // 50 cents, not 5.
    for (const auto& [valor, centavos] : std::vector<std::pair<std::string, std::int64_t>>{{"10", 1000}, {"0.5", 50}})
        EXPECT_EQ(ler_cobranca(pix_simples(valor), HOJE).valor_centavos, centavos) << valor;

    // Colado de um e-mail: quebrado em linhas e com espaços em volta.
    const std::string p = pix_simples("12.00");
    EXPECT_EQ(ler_cobranca("  " + p.substr(0, 40) + "\r\n" + p.substr(40) + "\n", HOJE).linha, p);
}

TEST(Cobranca, PixAlteradoOuQueNaoEhPixEhRecusado) {
    std::string p = pix_simples("150.90");
    std::string crc_errado = p;
    // Picks a character other than the one already there, so the CRC is wrong whatever its last
    // digit was.
    crc_errado.back() = crc_errado.back() == '0' ? '1' : '0';
    EXPECT_NE(recusa(crc_errado).find("CRC"), std::string::npos);
    std::string valor_trocado = p;
    // The new amount has the same 6 characters, so every field size still fits and only the CRC
    // can show the change.
    valor_trocado.replace(valor_trocado.find("150.90"), 6, "950.90");
    EXPECT_NE(recusa(valor_trocado).find("CRC"), std::string::npos) << "um valor mudado à mão não passa";
    // Ten characters take away the whole CRC field, which has 8, and the last two of the txid.
    EXPECT_NE(recusa(p.substr(0, p.size() - 10)).find("Pix"), std::string::npos);
    // From here on the texts come from pix(), which appends a matching CRC. The refusal therefore
    // has to come from the content: a different identifier in field 26, a comma in the amount, or
    // currency 840 where pix_simples writes 986.
    EXPECT_NE(recusa(pix({{26, tlv(0, "com.exemplo.outro") + tlv(1, "x")}, {59, "Loja"}})).find("não é um Pix"),
              std::string::npos);
    EXPECT_NE(recusa(pix({{26, tlv(0, "br.gov.bcb.pix")}, {54, "12,50"}})).find("não é um valor válido"),
              std::string::npos);
    EXPECT_NE(recusa(pix({{26, tlv(0, "br.gov.bcb.pix")}, {53, "840"}})).find("não é em reais"), std::string::npos);
}

TEST(Cobranca, EntradaQueNaoEhLinhaDizOQueEstaErrado) {
    const std::string l = linha_boleto(barras_boleto("341", 1500, 100));
    // Positions in messages count from 1: after 20 digits the "x" is the 21st character. The whole
    // text is compared, so rewording the message means changing this test too.
    EXPECT_EQ(recusa(l.substr(0, 20) + "x" + l.substr(20)),
              "A linha tem um caractere que não é número: \"x\" (posição 21). Use só os números da linha digitável ou "
              "do código de barras.");
    EXPECT_NE(recusa("R$ " + l).find("\"R\" (posição 1)"), std::string::npos);
    // "é" takes two bytes, and the message must quote the whole letter, not its first byte.
    EXPECT_NE(recusa("é" + l).find("\"é\" (posição 1)"), std::string::npos);
    EXPECT_NE(recusa(l.substr(0, 46)).find("A linha tem 46 números"), std::string::npos);
    // One digit more makes 48, the size of a utility bill line. It is then judged as one, and
    // fails because it starts with 3 and not 8.
    EXPECT_NE(recusa(l + "1").find("começa com 8"), std::string::npos);
    EXPECT_NE(recusa(" \n ").find("Cole ou digite"), std::string::npos);
}

TEST(Cobranca, LinhaIncompletaEhSoAQueAindaEstaSendoDigitada) {
    const std::string l = linha_boleto(barras_boleto("341", 1500, 100));
    EXPECT_TRUE(linha_incompleta(""));
    // Separators do not count as digits or as errors: this is 25 digits and a dot.
    EXPECT_TRUE(linha_incompleta(l.substr(0, 5) + "." + l.substr(5, 20)));
    EXPECT_TRUE(linha_incompleta(l.substr(0, 43)));
    EXPECT_FALSE(linha_incompleta(l.substr(0, 44))) << "44 números já formam um código de barras";
    // 45 digits are on the way from 44 to 47, yet the answer must stay false once 44 has been
    // reached.
    EXPECT_FALSE(linha_incompleta(l.substr(0, 45)));
    // A letter ends the "still typing" state at once, however short the text, since more digits
    // would not make it valid.
    EXPECT_FALSE(linha_incompleta(l.substr(0, 10) + "x"));
    // The first 30 characters of a Pix already include "br.gov.bcb", so it does not count as a
    // line of digits in progress.
    EXPECT_FALSE(linha_incompleta(pix_simples("1.00").substr(0, 30)));
}

// Linhas calculadas à parte, por um roteiro que só conhece as posições e os pesos do padrão dos
// bancos e das empresas (nada do montador de comum/cobrancas_teste.h nem do leitor), e coladas
// aqui prontas: um engano igual no montador e no leitor não passa por elas. Entre os casos estão
// os restos do módulo 11 que têm regra própria: 0 e 1 no dígito geral do boleto (dão 1) e 0, 1 e
// 10 nas contas (0, 0 e 1).
TEST(Cobranca, LinhasCalculadasForaDoProgramaSaoLidasComoEsperado) {
    struct Caso {
        const char* entrada;
        TipoCobranca tipo;
        std::optional<std::int64_t> centavos;
        std::optional<year_month_day> vencimento;
        const char* nome;
        const char* linha;  // o que a despesa guarda; nullptr: a própria entrada
    };
    using T = TipoCobranca;
    // To read a boleto row by hand, skip the first 32 digits. In the first one, what follows is
    // general digit 1, factor 9999 and amount 0000000001: one cent, due on 2025-02-21. Rows given
    // as 44-digit barcodes also state the line expected from them.
    const Caso casos[] = {
        // Boletos: último dia do primeiro ciclo de fatores, primeiro do segundo, datas comuns.
        {"00190000090000000000000000000000199990000000001", T::boleto_bancario, 1, ymd(2025, 2, 21),
         "Boleto Banco do Brasil", nullptr},
        {"00191999900000000010000000000000000000000000", T::boleto_bancario, 1, ymd(2025, 2, 21),
         "Boleto Banco do Brasil", "00190000090000000000000000000000199990000000001"},
        {"34191090080000000000000000000018210000000000100", T::boleto_bancario, 100, ymd(2025, 2, 22), "Boleto Itaú",
         nullptr},
        {"34192100000000001001090000000000000000000001", T::boleto_bancario, 100, ymd(2025, 2, 22), "Boleto Itaú",
         "34191090080000000000000000000018210000000000100"},
        {"23795555566666677777788888999997113430000123456", T::boleto_bancario, 123456, ymd(2026, 1, 31),
         "Boleto Bradesco", nullptr},
        {"10490123455678901234356789012343100000000000000", T::boleto_bancario, std::nullopt, std::nullopt,
         "Boleto Caixa", nullptr},
        {"75699999939999999999099999999990117519999999999", T::boleto_bancario, 9999999999, ymd(2027, 3, 15),
         "Boleto Sicoob", nullptr},
        {"03391111141111111111511111111115199470000000005", T::boleto_bancario, 5, ymd(2024, 12, 31),
         "Boleto Santander", nullptr},
        {"42290000150000200003200004000055114780000000003", T::boleto_bancario, 3, ymd(2026, 6, 15), "Boleto Safra",
         nullptr},
        {"42291147800000000070000100002000030000400005", T::boleto_bancario, 7, ymd(2026, 6, 15), "Boleto Safra",
         "42290000150000200003200004000055114780000000007"},
        {"42290000150000200003200004000055914780000000016", T::boleto_bancario, 16, ymd(2026, 6, 15), "Boleto Safra",
         nullptr},
        // Contas: cada identificador de valor, valor zero e o maior valor de 11 dígitos.
        {"816200000015234500420018234567890129345678901231", T::arrecadacao, 12345, std::nullopt, "Prefeitura",
         nullptr},
        {"828400000009000700420010234567890128345678901235", T::arrecadacao, 7, std::nullopt, "Água e saneamento",
         nullptr},
        {"83820000010000000420012345678901234567890123", T::arrecadacao, 100000, std::nullopt, "Energia elétrica e gás",
         "838200000100000000420018234567890128345678901235"},
        {"846000000006000000420018234567890129345678901231", T::arrecadacao, std::nullopt, std::nullopt,
         "Telecomunicações", nullptr},
        {"869500000008050000420014234567890128345678901235", T::arrecadacao, std::nullopt, std::nullopt, "Carnê",
         nullptr},
        {"857899999992999900420012234567890129345678901231", T::arrecadacao, std::nullopt, std::nullopt,
         "Órgão governamental", nullptr},
        {"828000000001000600420019234567890128345678901235", T::arrecadacao, 6, std::nullopt, "Água e saneamento",
         nullptr},
        {"82800000000000300420012345678901234567890123", T::arrecadacao, 3, std::nullopt, "Água e saneamento",
         "828000000001000300420013234567890128345678901235"},
        {"828100000003000900420014234567890128345678901235", T::arrecadacao, 9, std::nullopt, "Água e saneamento",
         nullptr},
        // Pix: GUI em maiúsculas e centavo; sem valor e sem identificador; sem o campo 01 e com zeros
        // à esquerda no valor.
        {"00020101021226330014BR.GOV.BCB.PIX01111234567890152040000530398654040.015802BR5913FULANO DE TAL6008BRASILIA"
         "62100506ABC1236304DE9C",
         T::pix, 1, std::nullopt, "Pix FULANO DE TAL", nullptr},
        {"00020101021126340014br.gov.bcb.pix0112chave@ex.com5204000053039865802BR5904Joao6006Recife62070503***630452C7",
         T::pix, std::nullopt, std::nullopt, "Pix Joao", nullptr},
        {"00020126230014br.gov.bcb.pix0101k53039865409001234.505802BR5901A6001B63048D78", T::pix, 123450, std::nullopt,
         "Pix A", nullptr},
        // Tamanhos contados em bytes, como alguns geradores fazem, com acentos no nome, na cidade e no
        // identificador.
        {"00020101021126360014br.gov.bcb.pix0114+5541999990000520400005303986540525.005802BR5919Padaria Pão Quente6010"
         "São José62130509PEDIDOÇ16304D74A",
         T::pix, 2500, std::nullopt, "Pix Padaria Pão Quente", nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.entrada);
        const Cobranca r = ler_cobranca(c.entrada, HOJE);
        EXPECT_EQ(r.tipo, c.tipo);
        EXPECT_EQ(r.valor_centavos, c.centavos);
        EXPECT_EQ(r.vencimento, c.vencimento);
        EXPECT_EQ(r.nome_sugerido, c.nome);
        EXPECT_EQ(r.linha, c.linha ? c.linha : c.entrada);
        // Only the row with sizes in bytes gets here. Its name field says 19 for the same "Padaria
        // Pão Quente" that the builder writes as 18, so the reader must accept both ways of
        // counting. Miscounting would shift the fields after it, which is why city, txid and key
        // are checked too.
        if (c.tipo == T::pix && r.recebedor.starts_with("Padaria")) {
            EXPECT_EQ(r.cidade, "São José");
            EXPECT_EQ(r.txid, "PEDIDOÇ1");
            EXPECT_EQ(r.chave, "+5541999990000");
        }
    }
}
