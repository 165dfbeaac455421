// Fatura do cartão e extrato da conta Nubank em CSV.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comum/pasta_temp.h"
#include "importadores/apoio.h"
#include "importadores/nubank_csv.h"
#include "importadores/nubank_extrato_csv.h"

using namespace quillora::importadores;
using quillora::teste::dados_importadores;
using quillora::teste::gravar_arquivo;
using quillora::teste::mensagem_de;
using quillora::teste::PastaTemp;

namespace {

// Runs the card invoice and account statement CSV importers on sample files and on small files
// written to a temporary folder, then compares the entries, warnings and exception messages that
// come back. A row that can't be used is expected to leave a warning and let the others through,
// while a file that can't be used as a whole is expected to throw. Recognition is checked apart
// from import, since it answers with false instead of an exception and accepts some headers that
// import refuses. conteudo returns raw bytes, so a sample can be rewritten under another name
// unchanged.
std::string conteudo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

}  // namespace

TEST(NubankFatura, ArquivoDeExemplo) {
    const Leitura l = nubank_csv::importar(dados_importadores() / "Nubank_2026-09-08.csv");
    // The whole list is compared, so an extra warning, a missing one or a changed order fails. The
    // numbers are lines of the file, not positions among the accepted entries.
    EXPECT_EQ(l.avisos, (std::vector<std::string>{
                            "Linha 11: data '2026-02-30' não existe no calendário, ignorada.",
                            "Linha 12: data '23/08/2026' não está em formato ISO, ignorada.",
                            "Linha 14: sem data ou descrição, ignorada.",
                            "Linha 15: valor '1.000.000.000.000,00' acima do limite de R$ 999.999.999.999,99, "
                            "ignorada.",
                        }));
    // Must stay an ASSERT: the checks below index up to position 9, which would read past the end
    // of a shorter list.
    ASSERT_EQ(l.lancamentos.size(), 10u);
    for (const auto& r : l.lancamentos) {
        EXPECT_EQ(r.vencimento_fatura, "2026-09-08");
        EXPECT_EQ(r.fonte, "nubank_csv");
        EXPECT_EQ(r.cartao_nome, "");
    }
    const auto& loja = l.lancamentos[1];
    EXPECT_EQ(loja.tipo, "despesa");
    EXPECT_EQ(loja.descricao, "Loja Centro");
    EXPECT_DOUBLE_EQ(loja.valor, 89.90);
    EXPECT_TRUE(loja.parcelado);
    EXPECT_EQ(loja.parcela_atual, 2);
    EXPECT_EQ(loja.parcelas_total, 3);
    // The group key takes the total of 3 but not the current instalment 2, so instalment 3/3 of
    // the same purchase on the next invoice lands in the same group.
    EXPECT_EQ(loja.grupo_parcelamento, gerar_grupo_parcelamento_estavel("nubank_csv", "", "Loja Centro", 3));

    // Duas corridas iguais no mesmo dia: duas despesas, a segunda com sufixo de ocorrência.
    EXPECT_EQ(l.lancamentos[2].origem_import_id,
              gerar_origem_import_id("nubank_csv", "", "APP Transporte", "2026-08-05", 18.90, 1, 1));
    // The first occurrence keeps the plain key and only the repeat gets "#2". Reading the same
    // file again therefore gives the same two keys, and neither ride hides the other.
    EXPECT_EQ(l.lancamentos[3].origem_import_id, l.lancamentos[2].origem_import_id + "#2");

    const auto& pagamento = l.lancamentos[4];
    EXPECT_EQ(pagamento.tipo, "movimentacao");
    // A movement keeps the sign it has in the file, while an expense such as loja above is stored
    // as a positive amount. Code that adds up both has to look at tipo first.
    EXPECT_DOUBLE_EQ(pagamento.valor, -1250.0);
    EXPECT_EQ(pagamento.categoria, "Pagamento de fatura");
    EXPECT_TRUE(pagamento.abate_fatura);
    // Valor negativo é crédito mesmo quando a descrição diz "compra"; "estornada" é estorno.
    EXPECT_EQ(l.lancamentos[5].tipo, "movimentacao");
    EXPECT_EQ(l.lancamentos[5].categoria, "Crédito/estorno");
    EXPECT_TRUE(l.lancamentos[5].abate_fatura);
    EXPECT_EQ(l.lancamentos[6].categoria, "Crédito/estorno");

    EXPECT_EQ(l.lancamentos[7].descricao, "iFood - NuPay");
    EXPECT_EQ(l.lancamentos[7].parcela_atual, 3);
    EXPECT_DOUBLE_EQ(l.lancamentos[8].valor, 1234.0);  // "1.234" de banco é mil duzentos e trinta e quatro
    EXPECT_EQ(l.lancamentos[9].tipo, "despesa");
    // A zero amount is still an entry in the invoice CSV. It is neither dropped nor turned into a
    // credit, which takes a negative value.
    EXPECT_DOUBLE_EQ(l.lancamentos[9].valor, 0.0);
}

TEST(NubankFatura, VencimentoPeloNomeDoArquivo) {
    PastaTemp pasta;
    // The same bytes are saved under each name below, so a difference in the due date can only
    // come from the file name.
    const std::string bytes = conteudo(dados_importadores() / "Nubank_2026-09-08.csv");
    const struct {
        const char* nome;
        const char* vencimento;
    } casos[] = {
        {"Nubank_2026-09-08.csv", "2026-09-08"},
        {"Nubank_2026-08-23.csv", "2026-08-23"},  // igual à última compra: aceito
        {"fatura.csv", ""},
        {"Nubank_2026-08-01.csv", ""},  // antes da última compra
        {"Nubank_2026-02-30.csv", ""},  // data impossível
    };
    // The last purchase is on 2026-08-23. A name with that date is accepted and one with
    // 2026-08-01 is not, so the comparison includes equality. A name that gives no usable date
    // costs only the due date: the entries are still imported, with the field empty.
    for (const auto& c : casos) {
        gravar_arquivo(pasta / c.nome, bytes);
        const Leitura l = nubank_csv::importar(pasta / c.nome);
        // Without this check an empty result would pass, because the loop below would have nothing
        // to compare.
        ASSERT_FALSE(l.lancamentos.empty());
        for (const auto& r : l.lancamentos) EXPECT_EQ(r.vencimento_fatura, c.vencimento) << c.nome;
    }
}

TEST(NubankFatura, ReconhecimentoERecusas) {
    PastaTemp pasta;
    gravar_arquivo(pasta / "maiusculas.csv", "DATE,TITLE,AMOUNT\n2026-08-01,X,\"1,00\"\n");
    // Byte order mark, columns in another order, spaces around a name and CRLF line ends, all at
    // once. The literal is split after \xBF because a hex escape takes as many hex digits as
    // follow, and the "a" of "amount" is one.
    gravar_arquivo(pasta / "ordem.csv",
                   "\xEF\xBB\xBF"
                   "amount, title ,date\r\n\"1,00\",X,2026-08-01\r\n");
    gravar_arquivo(pasta / "aspas.csv", "\"date\",\"title\",\"amount\"\n");
    gravar_arquivo(pasta / "latin1.csv", "date,title,amount\n2026-08-01,Padaria S\xE3o Jo\xE3o,\"1,00\"\n");
    gravar_arquivo(pasta / "vazio.csv", "");
    // The header is a good one, so only the extension can make recognition fail here.
    gravar_arquivo(pasta / "fatura.txt", "date,title,amount\n");

    EXPECT_TRUE(nubank_csv::detectar(pasta / "maiusculas.csv"));
    EXPECT_TRUE(nubank_csv::detectar(pasta / "ordem.csv"));
    EXPECT_FALSE(nubank_csv::detectar(pasta / "aspas.csv"));
    EXPECT_FALSE(nubank_csv::detectar(pasta / "vazio.csv"));
    EXPECT_FALSE(nubank_csv::detectar(pasta / "fatura.txt"));
    // A file that can't be opened is simply not recognised; no exception may leave detectar.
    EXPECT_FALSE(nubank_csv::detectar(pasta / "nao_existe.csv"));

    // Reconhecer ignora a caixa; ler não.
    EXPECT_EQ(mensagem_de([&] { nubank_csv::importar(pasta / "maiusculas.csv"); }),
              "Este arquivo não parece ser uma fatura Nubank -- esperava as colunas date,title,amount e não "
              "encontrei.");
    // Columns are found by name, not by position: amount comes first here and still reads as 1.0.
    // The quotes keep the comma of "1,00" from splitting the field.
    const Leitura ordem = nubank_csv::importar(pasta / "ordem.csv");
    ASSERT_EQ(ordem.lancamentos.size(), 1u);
    EXPECT_DOUBLE_EQ(ordem.lancamentos[0].valor, 1.0);
    // rfind with position 0 works as a "starts with" test: it gives 0 when the message opens with
    // this text and npos otherwise. The detail after the colon is left out of the comparison.
    EXPECT_EQ(mensagem_de([&] {
                  nubank_csv::importar(pasta / "latin1.csv");
              }).rfind("Não consegui ler o arquivo como texto (encoding): ", 0),
              0u);
    // Both sides are cut at 40 bytes, not characters: "ã" takes two in UTF-8, so the cut falls
    // just after "fatura ". Only the opening of the message is fixed for an empty file.
    EXPECT_EQ(mensagem_de([&] { nubank_csv::importar(pasta / "vazio.csv"); }).substr(0, 40),
              std::string("Este arquivo não parece ser uma fatura Nubank").substr(0, 40));
}

TEST(NubankFatura, ArquivoGrandeComAcentosReconhecido) {
    // O reconhecimento lê só o começo; um "ã" cortado no fim desse pedaço não é erro de codificação.
    PastaTemp pasta;
    // The rows that follow have a fixed length, so 0, 1 or 2 extra bytes in the first title move
    // the rest of the text and make a fixed cut fall on three neighbouring bytes.
    for (std::size_t deslocamento = 0; deslocamento < 3; ++deslocamento) {
        std::string texto = "date,title,amount\n2026-08-01," + std::string(deslocamento, 'x') + ",\"1,00\"\n";
        while (texto.size() < 200 * 1024) texto += "2026-08-01,São João São João São João,\"1,00\"\n";
        const auto caminho = pasta / ("grande" + std::to_string(deslocamento) + ".csv");
        gravar_arquivo(caminho, texto);
        EXPECT_TRUE(nubank_csv::detectar(caminho)) << deslocamento;
    }
}

TEST(NubankExtrato, Utf16GrandeReconhecidoPeloComeco) {
    // Extrato em UTF-16 maior que o pedaço lido no reconhecimento: o corte cai no meio de uma
    // unidade ou de um par substituto e o cabeçalho continua reconhecido.
    PastaTemp pasta;
    for (std::size_t deslocamento = 0; deslocamento < 3; ++deslocamento) {
        // Each extra x is one UTF-16 unit, so the text after it moves by two bytes. The size test
        // below also counts units: 100 * 1024 of them make more than 200 KiB on disk.
        std::u16string texto = u"Data,Valor,Identificador,Descrição\n01/08/2026,-1.00,id" +
                               std::u16string(deslocamento, u'x') + u",Compra no débito\n";
        while (texto.size() < 100 * 1024) texto += u"01/08/2026,-1.00,x,Compra no débito \U0001F600\n";
        // FF FE marks little-endian order, so the loop must write the low byte of each unit first.
        // The emoji U+1F600 is the pair D83D DE00 and goes out as 3D D8 00 DE.
        std::string bytes = "\xFF\xFE";
        for (char16_t u : texto) {
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        }
        const auto caminho = pasta / ("utf16_" + std::to_string(deslocamento) + ".csv");
        gravar_arquivo(caminho, bytes);
        EXPECT_TRUE(nubank_extrato_csv::detectar(caminho)) << deslocamento;
    }
}

TEST(NubankFatura, LimiteDeLinhasEProgresso) {
    PastaTemp pasta;
    std::string texto = "date,title,amount\n";
    for (int i = 0; i < 50001; ++i) texto += "2026-08-01,Loja " + std::to_string(i) + ",\"1,00\"\n";
    gravar_arquivo(pasta / "grande.csv", texto);

    std::size_t chamadas = 0, ultimo = 0, total_visto = 0;
    // Returning true lets the import go on. The counter may repeat a value but must not go back,
    // or a progress bar fed by it would jump.
    const Leitura l = nubank_csv::importar(pasta / "grande.csv", [&](std::size_t feitos, std::size_t total) {
        ++chamadas;
        EXPECT_GE(feitos, ultimo);
        ultimo = feitos;
        total_visto = total;
        return true;
    });
    // The limit of 50,000 lines includes the header: the file has 50,002 lines, the first 50,000
    // are read, and one of those holds the column names.
    EXPECT_EQ(l.lancamentos.size(), 49999u);
    EXPECT_EQ(l.avisos, std::vector<std::string>{"Arquivo truncado em 50.000 linhas por segurança."});
    // More than 100 calls for about 50,000 rows means one at least every 500 rows on average,
    // often enough to show progress and to notice a cancel.
    EXPECT_GT(chamadas, 100u);
    EXPECT_EQ(ultimo, total_visto);  // a última chamada diz que acabou

    std::size_t antes_de_parar = 0;
    // A callback that returns false must end the import with ImportacaoCancelada, not with a
    // partial result.
    EXPECT_THROW(nubank_csv::importar(pasta / "grande.csv",
                                      [&](std::size_t feitos, std::size_t) {
                                          antes_de_parar = feitos;
                                          return feitos < 1000;
                                      }),
                 ImportacaoCancelada);
    // The callback first says no at 1000 or more. Staying under 2000 shows that the next report
    // came within 1000 rows and that no later call raised the counter after the refusal.
    EXPECT_LT(antes_de_parar, 2000u);
}

TEST(NubankExtrato, ArquivoDeExemploUtf8ComMarcaEUtf16) {
    // Both encodings must give identical entries and warnings, so one set of expectations serves
    // the two files. SCOPED_TRACE tells which of them failed.
    for (const char* nome : {"NU_extrato_agosto.csv", "NU_extrato_utf16.csv"}) {
        SCOPED_TRACE(nome);
        EXPECT_TRUE(nubank_extrato_csv::detectar(dados_importadores() / nome));
        const Leitura l = nubank_extrato_csv::importar(dados_importadores() / nome);
        EXPECT_EQ(l.avisos, (std::vector<std::string>{
                                "Linha 7: 'Ajuste misterioso do banco' tem data e valor mas nenhuma categoria "
                                "conhecida -- gravado como \"Lançamento não identificado\", revise manualmente.",
                                "Linha 8: data '31/02/2026' não reconhecida, ignorada.",
                                "Linha 9: valor '-1.500,00' não reconhecido, ignorada.",
                            }));
        ASSERT_EQ(l.lancamentos.size(), 7u);
        const auto& credito = l.lancamentos[0];
        EXPECT_EQ(credito.tipo, "movimentacao");
        EXPECT_EQ(credito.categoria, "Crédito em conta");
        EXPECT_DOUBLE_EQ(credito.valor, 1500.25);
        EXPECT_EQ(credito.data, "2026-08-01");

        // Compra no débito: despesa já paga, valor absoluto; cada uma com o identificador do arquivo.
        for (int i : {1, 2}) {
            const auto& compra = l.lancamentos[static_cast<std::size_t>(i)];
            EXPECT_EQ(compra.tipo, "despesa");
            EXPECT_EQ(compra.categoria, "Cartão");
            EXPECT_TRUE(compra.pago);
            EXPECT_DOUBLE_EQ(compra.valor, 27.50);
            EXPECT_EQ(compra.cartao_nome, "");
        }
        // The two purchases have the same amount, but the identifier from the file already tells
        // them apart, so no "#2" is added.
        EXPECT_EQ(l.lancamentos[1].origem_import_id, "nubank_extrato_csv:66a1f0c2-0002");
        EXPECT_EQ(l.lancamentos[2].origem_import_id, "nubank_extrato_csv:66a1f0c2-0003");

        EXPECT_EQ(l.lancamentos[3].categoria, "Aplicação RDB");
        EXPECT_DOUBLE_EQ(l.lancamentos[3].valor, -1000.0);
        EXPECT_EQ(l.lancamentos[4].categoria, "Pix enviado");
        EXPECT_EQ(l.lancamentos[4].data, "2026-08-04");  // ano "26" é 2026
        EXPECT_EQ(l.lancamentos[5].categoria, "Lançamento não identificado");
        EXPECT_DOUBLE_EQ(l.lancamentos[5].valor, 12.0);
        // Quebra de linha dentro do campo vira espaço; a descrição não cola as palavras.
        EXPECT_EQ(l.lancamentos[6].descricao, "Transferência recebida pelo Pix - Bruno");
        EXPECT_EQ(l.lancamentos[6].categoria, "Pix recebido");
        for (const auto& r : l.lancamentos) {
            EXPECT_FALSE(r.parcelado);
            EXPECT_FALSE(r.abate_fatura);
            EXPECT_EQ(r.vencimento_fatura, "");
            // Written as "not an expense, or paid", which is how "an expense implies paid" looks
            // as a boolean. Movements pass whatever their pago says.
            EXPECT_TRUE(r.tipo != "despesa" || r.pago) << r.descricao;  // extrato: débito nunca em aberto
        }
    }
}

TEST(NubankExtrato, CabecalhosEIdentificadorRepetido) {
    PastaTemp pasta;
    // Capitals and missing accents in the header are accepted by the statement importer for
    // reading too, unlike the invoice importer, which only recognises capitals.
    gravar_arquivo(pasta / "caps.csv", "DATA,VALOR,IDENTIFICADOR,DESCRICAO\n05/08/2026,-10.00,a,Debito em conta X\n");
    gravar_arquivo(pasta / "aspas.csv", "\"Data\",\"Valor\",\"Identificador\",\"Descrição\"\n");
    gravar_arquivo(pasta / "falta.csv", "Data,Valor,Identificador\n05/08/2026,-10.00,a\n");
    gravar_arquivo(pasta / "vazio.csv", "\n\n");
    // Identificador que se repete não serve de chave: volta a chave calculada com ocorrência.
    gravar_arquivo(pasta / "repetido.csv",
                   "Data,Valor,Identificador,Descrição\n05/08/2026,-9.90,000000,Débito em conta tarifa\n"
                   "05/08/2026,-9.90,000000,Débito em conta tarifa\n");

    EXPECT_TRUE(nubank_extrato_csv::detectar(pasta / "caps.csv"));
    const Leitura caps = nubank_extrato_csv::importar(pasta / "caps.csv");
    ASSERT_EQ(caps.lancamentos.size(), 1u);
    EXPECT_EQ(caps.lancamentos[0].categoria, "Débito em conta");
    EXPECT_EQ(caps.lancamentos[0].tipo, "movimentacao");
    EXPECT_FALSE(nubank_extrato_csv::detectar(pasta / "aspas.csv"));
    // A quoted header has to be turned down by both importers, so that neither claims the file.
    EXPECT_FALSE(nubank_csv::detectar(pasta / "aspas.csv"));
    EXPECT_EQ(mensagem_de([&] { nubank_extrato_csv::importar(pasta / "falta.csv"); }),
              "Este arquivo não parece ser um extrato de conta Nubank -- esperava as colunas Data, Valor e Descrição e "
              "não encontrei.");
    EXPECT_EQ(mensagem_de([&] { nubank_extrato_csv::importar(pasta / "vazio.csv"); }),
              "Arquivo CSV vazio ou sem cabeçalho.");

    const Leitura rep = nubank_extrato_csv::importar(pasta / "repetido.csv");
    ASSERT_EQ(rep.lancamentos.size(), 2u);
    // The expected key is built from the normalised values: the date in ISO form and the amount
    // with its minus sign. Changing either form would change the keys of entries already stored.
    const auto simples =
        gerar_origem_import_id("nubank_extrato_csv", "", "Débito em conta tarifa", "2026-08-05", -9.90, 1, 1);
    EXPECT_EQ(rep.lancamentos[0].origem_import_id, simples);
    EXPECT_EQ(rep.lancamentos[1].origem_import_id, simples + "#2");
}

TEST(NubankExtrato, Prefixos) {
    const struct {
        const char* descricao;
        const char* rotulo;
    } casos[] = {
        {"Compra no débito - PADARIA", "Compra no débito"},
        {"  TRANSFERÊNCIA ENVIADA pelo Pix", "Pix enviado"},
        {"Resgate RDB", "Resgate RDB"},
        {"Reembolso recebido pelo Pix", "Reembolso Pix"},
        {"Valor adicionado na conta por cartão de crédito", "Valor adicionado (Pix no crédito)"},
        {"Compra de FII XPML11", "Compra de investimento (FII)"},
    };
    for (const auto& c : casos) {
        // The text must go through _normalizar before the lookup. That is what lets the second
        // case match in spite of its leading spaces, capitals and accent.
        const auto p = nubank_extrato_csv::_achar_prefixo(nubank_extrato_csv::_normalizar(c.descricao));
        // Must stop here when nothing matched, since reading p->first from an empty optional is
        // undefined behaviour.
        ASSERT_TRUE(p.has_value()) << c.descricao;
        EXPECT_EQ(p->first, c.rotulo);
    }
    EXPECT_FALSE(nubank_extrato_csv::_achar_prefixo("pagamento de boleto").has_value());
}

TEST(NubankExtrato, ZeroComSinalEZero) {
    PastaTemp pasta;
    gravar_arquivo(pasta / "zero.csv",
                   "Data,Valor,Identificador,Descrição\n05/08/2026,-0.00,a,Débito em conta ajuste\n");
    const Leitura l = nubank_extrato_csv::importar(pasta / "zero.csv");
    ASSERT_EQ(l.lancamentos.size(), 1u);
    // -0.0 compares equal to 0.0, so a plain comparison wouldn't notice the sign. It would still
    // show up as "-0.00" when the amount is printed.
    EXPECT_FALSE(std::signbit(l.lancamentos[0].valor));
}
