// Fatura do cartão Banco Inter em CSV e a escolha do importador de um arquivo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comum/pasta_temp.h"
#include "core/relogio.h"
#include "importadores/apoio.h"
#include "importadores/inter_fatura_csv.h"
#include "importadores/registro.h"

using namespace quillora::importadores;
using quillora::teste::dados_importadores;
using quillora::teste::gravar_arquivo;
using quillora::teste::mensagem_de;
using quillora::teste::PastaTemp;

namespace {

const std::string CABECALHO = "\"Descricao\",\"Data\",\"Cartao\",\"Lançamento\",\"Categoria\",\"Tipo\",\"Valor\"\n";

// Builds one row in the order of CABECALHO. The shop name goes under "Lançamento", while
// "Descricao" and "Categoria" stay empty. Values are quoted but not escaped, so a quote inside one
// would break the row.
std::string compra(const std::string& data, const std::string& desc, const std::string& tipo,
                   const std::string& valor) {
    return "\"\",\"" + data + "\",\"5300 **** 9876\",\"" + desc + "\",\"\",\"" + tipo + "\",\"" + valor + "\"\n";
}

}  // namespace

TEST(InterFatura, ArquivoDeExemplo) {
    const Leitura l = inter_fatura_csv::importar(dados_importadores() / "fatura_inter_agosto.csv");
    // An impossible date and a missing description each drop their row with a warning, while the
    // other six entries of the file are kept.
    EXPECT_EQ(l.avisos, (std::vector<std::string>{"Linha 9: data '30/02/2026' não existe no calendário, ignorada.",
                                                  "Linha 12: sem descrição, ignorada."}));
    ASSERT_EQ(l.lancamentos.size(), 6u);
    // The card and the due date belong to the whole bill, so each entry must carry the same ones,
    // including the payment and the credit.
    for (const auto& r : l.lancamentos) {
        EXPECT_EQ(r.cartao_nome, "4321");
        EXPECT_EQ(r.vencimento_fatura, "2026-09-15");
        EXPECT_EQ(r.fonte, "inter_fatura_csv");
    }
    const auto& app = l.lancamentos[0];
    EXPECT_EQ(app.tipo, "despesa");
    EXPECT_EQ(app.descricao, "APP Transporte");
    EXPECT_DOUBLE_EQ(app.valor, 25.90);
    EXPECT_EQ(app.data, "2026-08-26");
    EXPECT_FALSE(app.parcelado);

    const auto& loja = l.lancamentos[1];
    EXPECT_EQ(loja.descricao, "LOJA ONLINE COM");
    EXPECT_DOUBLE_EQ(loja.valor, 60.0);
    EXPECT_TRUE(loja.parcelado);
    EXPECT_EQ(loja.parcela_atual, 1);
    EXPECT_EQ(loja.parcelas_total, 3);
    // The group key is made from source, card, description and total of instalments. The current
    // number is not an input, so 1 of 3 and 2 of 3 of this purchase fall into the same group.
    EXPECT_EQ(loja.grupo_parcelamento,
              gerar_grupo_parcelamento_estavel("inter_fatura_csv", "4321", "LOJA ONLINE COM", 3));

    const auto& pagamento = l.lancamentos[2];
    EXPECT_EQ(pagamento.tipo, "movimentacao");
    // A payment is stored as a positive 1200.0, with abate_fatura telling that it reduces the
    // bill. The generic importer instead keeps a bill payment negative, so the sign cannot be read
    // the same way for both sources.
    EXPECT_DOUBLE_EQ(pagamento.valor, 1200.0);
    EXPECT_EQ(pagamento.categoria, "Pagamento de fatura");
    EXPECT_TRUE(pagamento.abate_fatura);
    EXPECT_EQ(l.lancamentos[3].categoria, "Crédito/estorno");

    EXPECT_EQ(l.lancamentos[4].data, "2026-08-12");  // ano "26" é 2026, nunca o ano 26
    EXPECT_DOUBLE_EQ(l.lancamentos[4].valor, 1234.0);
    // "Parcela 5/3" não é parcela.
    EXPECT_FALSE(l.lancamentos[5].parcelado);
    EXPECT_TRUE(l.lancamentos[5].grupo_parcelamento.empty());
}

TEST(InterFatura, Windows1252ComVencimentoNoAnoSeguinte) {
    const Leitura l = inter_fatura_csv::importar(dados_importadores() / "fatura_inter_dezembro_1252.csv");
    EXPECT_TRUE(l.avisos.empty());
    ASSERT_EQ(l.lancamentos.size(), 2u);
    // The en dash exists in Windows-1252 but not in Latin-1, where that byte is a control
    // character. Finding it in the text shows which of the two tables was used.
    EXPECT_EQ(l.lancamentos[0].descricao, "PADARIA SÃO JOÃO – CENTRO");
    EXPECT_EQ(l.lancamentos[0].cartao_nome, "8765");
    EXPECT_EQ(l.lancamentos[0].vencimento_fatura, "2027-01-05");
    EXPECT_EQ(l.lancamentos[1].descricao, "AÇOUGUE");
    EXPECT_EQ(l.lancamentos[1].parcela_atual, 2);
}

TEST(InterFatura, VencimentoECartaoDasLinhasDeTitulo) {
    const std::vector<RegistroCsv> cab{{"Descricao", "Data", "Cartao", "Lançamento", "Categoria", "Tipo", "Valor"}};
    // Puts the real header in front of the title rows, as in a parsed file. It works on a copy of
    // cab, so rows of one case do not leak into the next.
    auto com = [&](std::vector<RegistroCsv> extra) {
        auto linhas = cab;
        linhas.insert(linhas.end(), extra.begin(), extra.end());
        return linhas;
    };
    using P = std::pair<std::string, std::string>;
    // The row has no year, so it comes from the purchases. 5 January 2026 would lie before the
    // purchase of 20 July 2026, so the due date moves to 2027.
    EXPECT_EQ(inter_fatura_csv::_extrair_vencimento_e_cartao(com({{"Vencimento", "05/01"}}), {"2026-07-20"}),
              (P{"2027-01-05", ""}));
    // 31/02 gives an empty due date, but the search goes on and still finds the card in the next
    // row. The two results do not depend on each other.
    EXPECT_EQ(inter_fatura_csv::_extrair_vencimento_e_cartao(
                  com({{"Vencimento", "31/02"}, {"Cartão Principal", "1234"}}), {"2026-01-10"}),
              (P{"", "1234"}));
    // A due date on the same day as the latest purchase stays in that year; the step to the next
    // year needs a due date strictly earlier.
    EXPECT_EQ(
        inter_fatura_csv::_extrair_vencimento_e_cartao(com({{"Vencimento", "10/08"}}), {"2026-08-10", "2026-08-02"}),
        (P{"2026-08-10", ""}));
    // Um final que não termina o texto não é o cartão; o último que casa vale.
    EXPECT_EQ(inter_fatura_csv::_extrair_vencimento_e_cartao(
                  com({{"Cartão Principal", "1111 final"}, {"Cartão Adicional", "**** 2222"}}), {}),
              (P{"", "2222"}));
    EXPECT_EQ(inter_fatura_csv::_extrair_vencimento_e_cartao(com({{"Cartão", "4321 9"}}), {}), (P{"", ""}));
    // Sem compras, o ano é o de hoje.
    quillora::fixar_relogio("2030-03-01T10:00:00");
    EXPECT_EQ(inter_fatura_csv::_extrair_vencimento_e_cartao(com({{"Vencimento", "15/04"}}), {}),
              (P{"2030-04-15", ""}));
    // The fixed clock is shared by the whole process, so it has to be released here or later tests
    // would run in 2030.
    quillora::liberar_relogio();
}

TEST(InterFatura, CabecalhoECodificacao) {
    PastaTemp pasta;
    // The due date row is padded to seven fields like the purchases, since title rows share the
    // table with them.
    const std::string linhas = "\"Vencimento\",\"15/09\",\"\",\"\",\"\",\"\",\"\"\n" +
                               compra("26/08/2026", "PADARIA SÃO JOÃO", "Compra à vista", "-R$ 10,00");
    gravar_arquivo(pasta / "utf8.csv", CABECALHO + linhas);
    gravar_arquivo(pasta / "sem_cedilha.csv", "DESCRICAO,DATA,CARTAO,LANCAMENTO,CATEGORIA,TIPO,VALOR,EXTRA\n" +
                                                  compra("26/08/2026", "X", "Compra à vista", "-R$ 10,00"));
    gravar_arquivo(pasta / "outra_ordem.csv",
                   "\"Data\",\"Descricao\",\"Cartao\",\"Lançamento\",\"Categoria\",\"Tipo\","
                   "\"Valor\"\n");
    // Mesmo conteúdo em Latin-1: lido igual ao UTF-8.
    std::string latin1 = CABECALHO + linhas;
    for (const auto& [de, para] : {std::pair<std::string, std::string>{"ç", "\xE7"}, {"Ã", "\xC3"}, {"à", "\xE0"}}) {
        // Each two-byte UTF-8 letter becomes one Latin-1 byte. The loop ends because the byte put
        // in is not followed by one that forms the searched pair again: the 0xC3 written for "Ã"
        // stands before an "O".
        for (std::size_t p; (p = latin1.find(de)) != std::string::npos;) latin1.replace(p, de.size(), para);
    }
    gravar_arquivo(pasta / "latin1.csv", latin1);
    gravar_arquivo(pasta / "vazio.csv", "");
    gravar_arquivo(pasta / "so_resumo.csv", CABECALHO + "\"Total\",\"\",\"\",\"\",\"\",\"\",\"R$ 0,00\"\n");

    // Upper case, a missing cedilla, no quotes and an extra column at the end are all accepted.
    // Swapping the first two columns is not, so the order is part of the recognition.
    EXPECT_TRUE(inter_fatura_csv::detectar(pasta / "utf8.csv"));
    EXPECT_TRUE(inter_fatura_csv::detectar(pasta / "sem_cedilha.csv"));
    EXPECT_TRUE(inter_fatura_csv::detectar(pasta / "latin1.csv"));
    EXPECT_FALSE(inter_fatura_csv::detectar(pasta / "outra_ordem.csv"));
    EXPECT_FALSE(inter_fatura_csv::detectar(pasta / "vazio.csv"));

    const Leitura a = inter_fatura_csv::importar(pasta / "utf8.csv");
    const Leitura b = inter_fatura_csv::importar(pasta / "latin1.csv");
    ASSERT_EQ(a.lancamentos.size(), 1u);
    ASSERT_EQ(b.lancamentos.size(), 1u);
    EXPECT_EQ(b.lancamentos[0].descricao, "PADARIA SÃO JOÃO");
    // The id has to come from the decoded text. Calculated from the raw bytes, the same bill saved
    // in another encoding would produce a different key for the same purchase.
    EXPECT_EQ(a.lancamentos[0].origem_import_id, b.lancamentos[0].origem_import_id);

    EXPECT_EQ(mensagem_de([&] { inter_fatura_csv::importar(pasta / "vazio.csv"); }), "O arquivo está vazio.");
    EXPECT_EQ(mensagem_de([&] { inter_fatura_csv::importar(pasta / "outra_ordem.csv"); }),
              "Este arquivo não parece ser uma fatura do Banco Inter -- esperava as colunas "
              "Descricao,Data,Cartao,Lançamento,Categoria,Tipo,Valor e não encontrei.");
    // A known header with no dated row is not refused: the result is empty, with one warning. A
    // wrong header, as in the case above, throws.
    const Leitura resumo = inter_fatura_csv::importar(pasta / "so_resumo.csv");
    EXPECT_TRUE(resumo.lancamentos.empty());
    EXPECT_EQ(resumo.avisos, std::vector<std::string>{
                                 "Reconheci o cabeçalho como fatura Inter, mas nenhuma linha tinha data de compra "
                                 "válida. Confira se o arquivo tem mesmo os lançamentos (e não só o resumo)."});
}

TEST(InterFatura, ArquivoGrandeReconhecidoPeloComeco) {
    // O reconhecimento lê só o começo do arquivo; o corte não pode cair no meio de um "Ç" e fazer
    // o cabeçalho UTF-8 ser lido como Windows-1252.
    PastaTemp pasta;
    for (std::size_t deslocamento = 0; deslocamento < 4; ++deslocamento) {
        // Cada deslocamento empurra o ponto de corte para outro byte dos caracteres de duas unidades.
        std::string texto =
            CABECALHO + compra("01/08/2026", std::string(deslocamento, 'x'), "Compra à vista", "-R$ 1,00");
        // The file is grown to at least 200 KB so that it is longer than the part read for
        // recognition. The long runs of "Ç" make it likely that the cut meets a two-byte letter,
        // and the shifts cover both halves of the pair.
        while (texto.size() < 200 * 1024)
            texto += compra("01/08/2026", "ÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇ", "Compra à vista", "-R$ 1,00");
        const auto caminho = pasta / ("grande" + std::to_string(deslocamento) + ".csv");
        gravar_arquivo(caminho, texto);
        EXPECT_TRUE(inter_fatura_csv::detectar(caminho)) << deslocamento;
    }
    // The literal is split after \xE7 because the "a" that follows is a hex digit and would be
    // taken into the escape.
    std::string latin1 =
        "\"Descricao\",\"Data\",\"Cartao\",\"Lan\xE7"
        "amento\",\"Categoria\",\"Tipo\",\"Valor\"\n";
    while (latin1.size() < 200 * 1024) latin1 += "\"\",\"01/08/2026\",\"1\",\"A\xC7OUGUE\",\"\",\"\",\"-R$ 1,00\"\n";
    gravar_arquivo(pasta / "latin1.csv", latin1);
    // The other side of the same rule: a lone 0xE7 in the header is not valid UTF-8, so tolerance
    // for a letter cut at the end must not hide it.
    EXPECT_TRUE(inter_fatura_csv::detectar(pasta / "latin1.csv"));
}

TEST(InterFatura, ValoresQueNaoEntramCalados) {
    PastaTemp pasta;
    gravar_arquivo(pasta / "f.csv", CABECALHO + compra("01/08/2026", "A", "Compra à vista", "abc") +
                                        compra("02/08/2026", "B", "Compra à vista", "") +
                                        compra("03/08/2026", "C", "Compra à vista", "-R$ 1.000.000.000.000,00") +
                                        compra("04/08/2026", "D", "Compra à vista", "R$ -10,00") +
                                        compra("05/08/2026", "E", "Compra à vista", "10,00-"));
    const Leitura l = inter_fatura_csv::importar(pasta / "f.csv");
    EXPECT_EQ(l.avisos, (std::vector<std::string>{
                            "Linha 2: valor 'abc' não reconhecido, ignorada.",
                            "Linha 3: valor '' não reconhecido, ignorada.",
                            "Linha 4: valor '-R$ 1.000.000.000.000,00' acima do limite de R$ 999.999.999.999,99, "
                            "ignorada.",
                        }));
    ASSERT_EQ(l.lancamentos.size(), 2u);
    // In this format the minus marks a purchase, so "R$ -10,00" and "10,00-" must both be read as
    // negative and then stored as positive 10.0. Missing the sign would turn the expense into a
    // credit.
    EXPECT_EQ(l.lancamentos[0].tipo, "despesa");  // sinal depois do "R$" ainda é compra
    EXPECT_DOUBLE_EQ(l.lancamentos[0].valor, 10.0);
    EXPECT_EQ(l.lancamentos[1].tipo, "despesa");
}

TEST(InterFatura, LimiteDeLancamentos) {
    PastaTemp pasta;
    std::string texto = CABECALHO;
    // One row over the limit. The entry that is cut leaves a single warning, and this importer
    // adds no count of rows without a category.
    for (int i = 0; i < 50001; ++i)
        texto += compra("01/08/2026", "LOJA " + std::to_string(i), "Compra à vista", "-R$ 1,00");
    gravar_arquivo(pasta / "grande.csv", texto);
    const Leitura l = inter_fatura_csv::importar(pasta / "grande.csv");
    EXPECT_EQ(l.lancamentos.size(), 50000u);
    EXPECT_EQ(l.avisos, std::vector<std::string>{"Arquivo truncado em 50.000 lançamentos por segurança."});
}

TEST(Registro, OrdemDeReconhecimento) {
    PastaTemp pasta;
    gravar_arquivo(pasta / "outro_banco.csv", "Data;Histórico;Valor\n05/08/2026;PADARIA;-12,50\n");
    const struct {
        std::filesystem::path caminho;
        const char* fonte;
    } casos[] = {
        {dados_importadores() / "Nubank_2026-09-08.csv", "nubank_csv"},
        {dados_importadores() / "NU_extrato_agosto.csv", "nubank_extrato_csv"},
        {dados_importadores() / "NU_extrato_utf16.csv", "nubank_extrato_csv"},
        {dados_importadores() / "fatura_inter_agosto.csv", "inter_fatura_csv"},
        {dados_importadores() / "fatura_inter_dezembro_1252.csv", "inter_fatura_csv"},
        // Salva de novo sem aspas, a fatura Inter parece um extrato Nubank: é ele quem reconhece primeiro.
        {dados_importadores() / "fatura_inter_sem_aspas.csv", "nubank_extrato_csv"},
    };
    for (const auto& c : casos) {
        const Adaptador* a = detectar_adaptador(c.caminho);
        // Needed before a->fonte is read below; a null adapter ends the test instead of crashing
        // it.
        ASSERT_NE(a, nullptr) << c.caminho;
        EXPECT_STREQ(a->fonte, c.fonte) << c.caminho;
    }
    EXPECT_EQ(detectar_adaptador(pasta / "outro_banco.csv"), adaptador_generico());
    // A path that does not exist goes to the generic adapter as well, so detection does not throw
    // and the failure is left to the import.
    EXPECT_EQ(detectar_adaptador(pasta / "nao_existe.csv"), adaptador_generico());
    const auto& ordem = adaptadores_dedicados();
    // Fixes the first three places and leaves room for more importers after them. The order
    // matters because the bill without quotes is recognised by the second adapter before the third
    // gets to see it.
    ASSERT_GE(ordem.size(), 3u);
    EXPECT_STREQ(ordem[0].fonte, "nubank_csv");
    EXPECT_STREQ(ordem[1].fonte, "nubank_extrato_csv");
    EXPECT_STREQ(ordem[2].fonte, "inter_fatura_csv");
}

TEST(Registro, QuemSoDaAvisoPassaAVez) {
    // O extrato Nubank reconhece a fatura sem aspas mas só tira avisos dela; a fatura Inter lê.
    const auto caminho = dados_importadores() / "fatura_inter_sem_aspas.csv";
    // Recognising a file is not enough to keep it: an adapter that returns warnings but no entries
    // passes the file on. Here fonte differs from what detectar_adaptador gives for the same path.
    const ResultadoImportacao r = importar_arquivo(caminho);
    EXPECT_EQ(r.fonte, "inter_fatura_csv");
    EXPECT_EQ(r.arquivo, caminho.string());
    ASSERT_EQ(r.lancamentos.size(), 2u);
    EXPECT_EQ(r.lancamentos[0].descricao, "APP Transporte");
    EXPECT_EQ(r.lancamentos[0].cartao_nome, "4321");
    EXPECT_EQ(r.lancamentos[1].parcelas_total, 3);

    // Quem reconhece e lê fica com o arquivo.
    const ResultadoImportacao nu = importar_arquivo(dados_importadores() / "Nubank_2026-09-08.csv");
    EXPECT_EQ(nu.fonte, "nubank_csv");
    EXPECT_EQ(nu.lancamentos.size(), 10u);

    // Ninguém tira registros: ficam os avisos do primeiro que reconheceu.
    PastaTemp pasta;
    gravar_arquivo(pasta / "so_lixo.csv", "Data,Valor,Descrição\nx,y,z\n");
    const ResultadoImportacao lixo = importar_arquivo(pasta / "so_lixo.csv");
    EXPECT_EQ(lixo.fonte, "nubank_extrato_csv");
    EXPECT_TRUE(lixo.lancamentos.empty());
    // The later attempts leave no trace: neither their warnings nor a refusal from the generic
    // importer replaces the first adapter's answer.
    EXPECT_EQ(lixo.avisos, std::vector<std::string>{"Linha 2: data 'x' não reconhecida, ignorada."});

    // A recusa de quem reconheceu chega inteira.
    gravar_arquivo(pasta / "caps.csv", "DATE,TITLE,AMOUNT\n2026-08-01,X,\"1,00\"\n");
    // The header in capitals is recognised by an adapter that then refuses it. That exception has
    // to reach the caller instead of sending the file to the next importer.
    EXPECT_EQ(mensagem_de([&] { importar_arquivo(pasta / "caps.csv"); }).substr(0, 30),
              std::string("Este arquivo não parece ser uma fatura Nubank").substr(0, 30));
}

TEST(Registro, CancelamentoNaoViraPassagemDeVez) {
    // Cancelar no meio é decisão de quem chamou: não é "só avisos" nem recusa, e nenhum outro
    // importador é tentado depois.
    PastaTemp pasta;
    std::string texto = CABECALHO;
    for (int i = 0; i < 2000; ++i)
        texto += compra("01/08/2026", "LOJA " + std::to_string(i), "Compra à vista", "-R$ 1,00");
    gravar_arquivo(pasta / "f.csv", texto);
    int chamadas = 0;
    EXPECT_THROW(importar_arquivo(pasta / "f.csv",
                                  [&](std::size_t, std::size_t) {
                                      ++chamadas;
                                      return false;
                                  }),
                 ImportacaoCancelada);
    // One call means that the first false stopped everything. Had another importer been tried
    // after the cancellation, it would have asked the callback again and the count would be
    // higher.
    EXPECT_EQ(chamadas, 1);
}

TEST(InterFatura, EspacoSemQuebraSeparaPalavrasDaDescricao) {
    // Planilha que salvou a fatura com espaço sem quebra (U+00A0) ou tabulação vertical entre as palavras.
    PastaTemp pasta;
    gravar_arquivo(pasta / "f.csv", CABECALHO + compra("01/08/2026", "UBER\xC2\xA0TRIP", "Compra à vista", "-R$ 5,00") +
                                        compra("02/08/2026", "POSTO\vIPIRANGA", "Compra à vista", "-R$ 9,00"));
    const Leitura l = inter_fatura_csv::importar(pasta / "f.csv");
    ASSERT_EQ(l.lancamentos.size(), 2u);
    // The special space has to become an ordinary one. Deleting it would join the words into
    // "UBERTRIP", and keeping it would make the same shop look like two different texts.
    EXPECT_EQ(l.lancamentos[0].descricao, "UBER TRIP");
    EXPECT_EQ(l.lancamentos[1].descricao, "POSTO IPIRANGA");
}
