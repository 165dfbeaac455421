// Importador genérico de tabelas: extratos e faturas de bancos sem importador próprio.
#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "comum/pasta_temp.h"
#include "importadores/apoio.h"
#include "importadores/generico_tabela.h"
#include "importadores/registro.h"

using namespace quillora::importadores;
using quillora::teste::mensagem_de;
namespace gt = quillora::importadores::generico_tabela;
using quillora::teste::dados_importadores;
using quillora::teste::gravar_arquivo;
using quillora::teste::PastaTemp;

namespace {

// Starts with a space because the tests put the row count in front, as in "4" +
// AVISO_SEM_CATEGORIA. Warning lists are compared whole and in order, so this text has to match
// the importer's byte for byte.
const std::string AVISO_SEM_CATEGORIA =
    " lançamento(s) entraram sem categoria automática -- a descrição era só o nome do estabelecimento, que não "
    "bate palavra-chave nenhuma. Isso é normal em fatura de cartão: eles entram como despesa em 'Diversos' (ou "
    "movimentação, se o valor era crédito). Dá pra confirmar assim mesmo e categorizar depois.";

// Carries no count, so it is expected as it stands. It follows the summary-row warning when a
// header was found but no row became an entry.
const std::string AVISO_NENHUM =
    "Reconheci o cabeçalho, mas nenhuma linha tinha data e valor válidos ao mesmo tempo. Confira se a planilha tem "
    "mesmo os lançamentos (e não só um resumo).";

// Writes a one-sheet workbook named "Extrato" with the given rows of sheet XML.
void gravar_xlsx(const std::filesystem::path& caminho, const std::string& linhas) {
    // The parts form a chain: _rels/.rels points to xl/workbook.xml, whose r:id "rId1" must equal
    // the Id in workbook.xml.rels, and that Target is relative to xl/. Renaming one link without
    // the other cuts the path to sheet1.xml.
    const std::vector<std::pair<std::string, std::string>> partes{
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"Extrato\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
         "</workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "</Relationships>"},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + linhas + "</sheetData></worksheet>"},
    };
    int erro = 0;
    // ZIP_CREATE accepts a path that does not exist yet, and ZIP_TRUNCATE drops the content of one
    // that does, so old parts cannot mix with the new ones.
    zip_t* z = zip_open(caminho.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    // A failed ASSERT leaves the enclosing function with a plain return, which is why this helper
    // has to return void. Here it keeps a null archive out of the loop below.
    ASSERT_NE(z, nullptr);
    for (const auto& [nome, xml] : partes) {
        // The final 0 tells libzip not to free the buffer, and the bytes are read at zip_close.
        // The loop therefore binds references into partes, which outlives the close; a copy made
        // per iteration would be gone by then.
        zip_source_t* fonte = zip_source_buffer(z, xml.data(), xml.size(), 0);
        ASSERT_GE(zip_file_add(z, nome.c_str(), fonte, ZIP_FL_OVERWRITE), 0);
    }
    // libzip writes the archive to disk at this point, so the path can be imported only after this
    // call succeeds.
    ASSERT_EQ(zip_close(z), 0);
}

// Row `n` of sheet XML with inline texts.
std::string linha_xlsx(std::size_t n, const std::vector<std::string>& textos) {
    // The row number is explicit, which lets a test place its header on row 30, while the column
    // follows from the order of textos. Texts enter the XML unescaped, so callers must not pass &
    // or <.
    std::string s = "<row r=\"" + std::to_string(n) + "\">";
    for (const auto& t : textos) s += "<c t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
    return s + "</row>";
}

// Calls that keep the default name share one path, so a second call in the same test replaces the
// first table, while the Leitura already returned stays usable. The extension in nome matters:
// Recusas passes "tabela.txt" to get a refusal.
Leitura ler_texto(const PastaTemp& pasta, const std::string& texto, const std::string& nome = "tabela.csv") {
    gravar_arquivo(pasta / nome, texto);
    return gt::importar(pasta / nome);
}

}  // namespace

TEST(GenericoTabela, Constantes) {
    EXPECT_STREQ(gt::FONTE, "generico_tabela");
    EXPECT_EQ(gt::EXTENSOES_PERMITIDAS, (std::set<std::string>{".csv", ".xlsx"}));
    // detectar turns down a file that importar reads in ExtratoDoBancoEmWindows1252. The generic
    // importer does not claim it by itself; the registry hands over a file when no dedicated
    // importer recognises it.
    EXPECT_FALSE(gt::detectar(dados_importadores() / "extrato_banco_1252.csv"));
}

TEST(GenericoTabela, ConverterValor) {
    const struct {
        // Some literals are split right after an escape such as \x92 or \xA0 because a hex escape
        // takes in the hex digits that follow it. Joined, the first digits of the amount would
        // become part of the escape.
        const char* texto;
        EstadoValor estado;
        double valor;
    } casos[] = {
        {"(1.234,56)", EstadoValor::lido, -1234.56},
        {"1.234,56-", EstadoValor::lido, -1234.56},
        {"\xE2\x88\x92"
         "1234.56",
         EstadoValor::lido, -1234.56},
        {"R$ -10,00", EstadoValor::lido, -10.0},
        {"-R$ 10,00", EstadoValor::lido, -10.0},
        {"10,00-", EstadoValor::lido, -10.0},
        {"(10,00)", EstadoValor::lido, -10.0},
        {"R$\xC2\xA0"
         "1.234,56",
         EstadoValor::lido, 1234.56},
        {"1234.56", EstadoValor::lido, 1234.56},
        // Vírgula de milhar e ponto decimal (extratos exportados em inglês): vale o sinal que vem por último.
        {"1,234.56", EstadoValor::lido, 1234.56},
        {"-1,234,567.89", EstadoValor::lido, -1234567.89},
        {"(R$ 1,234.56)", EstadoValor::lido, -1234.56},
        // Valor de banco tem centavos: ponto com três dígitos depois é milhar.
        {"1.234", EstadoValor::lido, 1234.0},
        // Letra de direção dos extratos: D saiu, C entrou.
        {"150,00 D", EstadoValor::lido, -150.0},
        {"1.234,56C", EstadoValor::lido, 1234.56},
        {"R$ 12,30 d ", EstadoValor::lido, -12.30},
        {"D", EstadoValor::ilegivel, 0.0},
        {"12a", EstadoValor::ilegivel, 0.0},
        {"1e5", EstadoValor::ilegivel, 0.0},
        {"", EstadoValor::vazio, 0.0},
        {"   ", EstadoValor::vazio, 0.0},
        {"1.000.000.000.000,00", EstadoValor::acima_do_limite, 1e12},
        {"999.999.999.999,99", EstadoValor::lido, 999999999999.99},
    };
    for (const auto& c : casos) {
        const ValorLido v = gt::_converter_valor(c.texto);
        EXPECT_EQ(v.estado, c.estado) << c.texto;
        // The number is also compared for acima_do_limite, where the parsed 1e12 still comes back.
        // For ilegivel and vazio the 0.0 in the table is a filler that is not checked.
        if (c.estado != EstadoValor::ilegivel && c.estado != EstadoValor::vazio) {
            EXPECT_DOUBLE_EQ(v.valor, c.valor) << c.texto;
        }
    }
}

TEST(GenericoTabela, ConverterData) {
    // Day comes before month unless the year leads. Two-digit years turn at 69: "01/01/68" is 2068
    // and "01/01/69" is 1969. A time after the date is dropped, but a stray letter as in
    // "2026-08-05x" spoils the whole text.
    const struct {
        const char* texto;
        const char* iso;
        // Separates two failures that both leave iso empty. "31/02/2026" looks like a date, so
        // forma is true and the import can warn about the calendar; "Total" does not look like
        // one, so forma is false.
        bool forma;
    } casos[] = {
        {"05/08/2026", "2026-08-05", true},
        {"5/8/2026", "2026-08-05", true},
        {"2026-08-05", "2026-08-05", true},
        {"05-08-2026", "2026-08-05", true},
        {"05.08.2026", "2026-08-05", true},
        {"2026/08/05", "2026-08-05", true},
        {"05/08/26 14:30", "2026-08-05", true},
        {"  05/08/2026 00:00:00 ", "2026-08-05", true},
        // Data e hora no formato ISO, como exportam aplicativos em inglês.
        {"2026-08-05T14:30:00", "2026-08-05", true},
        {"2026-08-05T14:30:00Z", "2026-08-05", true},
        {"01/01/68", "2068-01-01", true},
        {"01/01/69", "1969-01-01", true},
        {"31/12/99", "1999-12-31", true},
        {"01/01/00", "2000-01-01", true},
        // Forma de data mas dia que não existe: avisado, nunca vira registro.
        {"31/02/2026", "", true},
        {"29/02/2026", "", true},
        {"29/02/2024", "2024-02-29", true},
        {"13/13/2026", "", true},
        {"2026-08-05x", "", false},
        {"05/08/202", "", false},
        {"Total", "", false},
        {"", "", false},
    };
    for (const auto& c : casos) {
        const gt::DataLida d = gt::_converter_data(c.texto);
        EXPECT_EQ(d.iso, c.iso) << c.texto;
        EXPECT_EQ(d.forma_valida, c.forma) << c.texto;
    }
}

TEST(GenericoTabela, CasarColuna) {
    // The names are given in lower case and without accents, the form this function is tested
    // with. A narrower match wins over a wider one: "valor debito" is debito although it contains
    // "valor", and "data lancamento" is data although "lancamento" alone is descricao.
    const struct {
        const char* nome;
        const char* campo;  // "" = nenhum
    } casos[] = {
        {"data", "data"},
        {"data lancamento", "data"},
        {"historico", "descricao"},
        {"lancamento", "descricao"},
        {"valor (r$)", "valor"},
        {"valor debito", "debito"},
        {"documento", "identificador"},
        {"final do cartao", "cartao"},
        // Por conter um sinônimo de quatro letras ou mais.
        {"data da compra no exterior", "data"},
        {"valor em reais", "valor"},
        {"saldo", ""},
        {"id", "identificador"},
        {"rapido", ""},  // "id" é curto demais para casar dentro de outra palavra
        {"", ""},
    };
    for (const auto& c : casos) {
        const auto campo = gt::_casar_coluna(c.nome);
        // value_or turns a missing match into "", which is how the table writes "no field".
        // "saldo" ends up there, yet a balance column still matters to the import, as
        // FaturaSemColunaDeSaldo shows.
        EXPECT_EQ(campo.value_or(""), c.campo) << c.nome;
    }
}

TEST(GenericoTabela, Classificar) {
    // Several inputs contain more than one keyword, so precedence is under test: "estorno de
    // tarifa" is a credit and not a fee, and "compra no debito" beats plain "compra". Reordering
    // the rules can change these results without breaking the simpler cases.
    const struct {
        const char* texto;
        const char* categoria;  // "" = nenhuma
        const char* tipo;
        // This is the answer for the text alone. The import may override it: "iof" is unpaid here,
        // while the IOF row of a bank statement ends up paid in ExtratoDoBancoEmWindows1252.
        bool pago;
    } casos[] = {
        {"compra no debito - padaria", "Compra no débito", "despesa", true},
        {"transferencia enviada pelo pix - ana", "Pix enviado", "movimentacao", false},
        {"pix recebido joao", "Pix recebido", "movimentacao", false},
        {"spix enviado", "", "", false},  // "pix enviad" precisa começar uma palavra
        {"pagamento recebido", "Pagamento de fatura", "movimentacao", false},
        {"estorno de tarifa", "Crédito/estorno", "movimentacao", false},
        {"compra de acoes itsa4", "Compra de investimento", "movimentacao", false},
        {"pagamento boleto luz", "Boleto", "despesa", true},
        {"boletos", "", "", false},
        {"iof", "Juros/encargo", "despesa", false},
        {"iofx", "", "", false},
        {"aluguel moradia", "Juros/encargo", "despesa", false},  // "mora" casa dentro da palavra
        {"tarifa pacote servicos", "Tarifa/mensalidade", "despesa", true},
        {"compra estornada loja x", "Compra", "despesa", false},
        {"compras parceladas", "Compra", "despesa", false},
        {"compradores", "", "", false},
        {"padaria central", "", "", false},
    };
    for (const auto& c : casos) {
        const auto classe = gt::_classificar(c.texto);
        // An ASSERT and not an EXPECT, because the fields read below need a value. If presence and
        // expectation disagree, the test ends here instead of dereferencing an empty result.
        ASSERT_EQ(classe.has_value(), *c.categoria != '\0') << c.texto;
        if (!classe) continue;
        EXPECT_EQ(classe->categoria, c.categoria) << c.texto;
        EXPECT_EQ(classe->tipo, c.tipo) << c.texto;
        EXPECT_EQ(classe->pago, c.pago) << c.texto;
    }
}

TEST(GenericoTabela, FaturaSemColunaDeSaldo) {
    PastaTemp pasta;
    // With no balance, debit or credit column, the signs decide. One outflow out of two rows is no
    // majority, so the table is read as a card bill, where -12,50 is a credit: it becomes
    // movimentacao and keeps its minus.
    const Leitura l = ler_texto(
        pasta, "Data;Histórico;Valor\n05/08/2026;PADARIA CENTRAL;-12,50\n06/08/2026;Pix recebido de Ana;100,00\n");
    ASSERT_EQ(l.lancamentos.size(), 2u);
    EXPECT_EQ(l.lancamentos[0].tipo, "movimentacao");
    EXPECT_EQ(l.lancamentos[0].categoria, "Lançamento não identificado");
    EXPECT_DOUBLE_EQ(l.lancamentos[0].valor, -12.50);
    EXPECT_EQ(l.lancamentos[1].tipo, "movimentacao");
    EXPECT_EQ(l.lancamentos[1].categoria, "Pix recebido");
    EXPECT_DOUBLE_EQ(l.lancamentos[1].valor, 100.0);
    // The count is 1 and not 2 because "Pix recebido de Ana" matches a keyword; the bakery row is
    // the one without a category.
    EXPECT_EQ(l.avisos, std::vector<std::string>{"1" + AVISO_SEM_CATEGORIA});

    // Com a coluna de saldo é extrato: a compra vira despesa já paga.
    const Leitura e = ler_texto(pasta,
                                "Data;Histórico;Valor;Saldo\n05/08/2026;PADARIA CENTRAL;-12,50;87,50\n06/08/2026;Pix "
                                "recebido de Ana;100,00;187,50\n");
    // The same two rows with one extra column change meaning: -12,50 is now money spent, stored as
    // a positive 12.50 under despesa. The sign of valor therefore has to be read together with
    // tipo.
    ASSERT_EQ(e.lancamentos.size(), 2u);
    EXPECT_EQ(e.lancamentos[0].tipo, "despesa");
    EXPECT_EQ(e.lancamentos[0].categoria, "Diversos");
    EXPECT_DOUBLE_EQ(e.lancamentos[0].valor, 12.50);
    EXPECT_TRUE(e.lancamentos[0].pago);
    EXPECT_EQ(e.lancamentos[1].categoria, "Pix recebido");
}

TEST(GenericoTabela, ExtratoReconhecidoPelosSinais) {
    // Sem débito, crédito nem saldo, mas as saídas negativas são a maioria: é conta, não cartão.
    const Leitura l = gt::importar(dados_importadores() / "extrato_sem_saldo.csv");
    ASSERT_EQ(l.lancamentos.size(), 4u);
    // Index 2 is left out because it is the one inflow, checked below as 3000.0. The other three
    // are outflows, three of four, which is the majority that makes the table a statement.
    for (std::size_t i : {0u, 1u, 3u}) {
        EXPECT_EQ(l.lancamentos[i].tipo, "despesa") << i;
        EXPECT_EQ(l.lancamentos[i].categoria, "Diversos") << i;
        EXPECT_TRUE(l.lancamentos[i].pago) << i;
        EXPECT_GT(l.lancamentos[i].valor, 0.0) << i;
    }
    EXPECT_EQ(l.lancamentos[2].tipo, "movimentacao");
    EXPECT_DOUBLE_EQ(l.lancamentos[2].valor, 3000.0);
    // The count covers the inflow as well: movimentacao rows without a keyword are reported
    // together with the expenses in "Diversos".
    EXPECT_EQ(l.avisos, std::vector<std::string>{"4" + AVISO_SEM_CATEGORIA});
}

TEST(GenericoTabela, ExtratoDoBancoEmWindows1252) {
    const Leitura l = gt::importar(dados_importadores() / "extrato_banco_1252.csv");
    // Warnings about single rows come first, in file order, then one line that gathers the summary
    // rows 6 and 10, then the category count. The numbers are lines of the file, so titles above
    // the header count too.
    EXPECT_EQ(l.avisos, (std::vector<std::string>{
                            "Linha 13: data '31/02/2026' não existe no calendário, ignorada.",
                            "Linha 15: valor '1.000.000.000.000,00' acima do limite de R$ 999.999.999.999,99, "
                            "ignorada.",
                            "Linha 16: sem valor, ignorada.",
                            "2 linha(s) de saldo, total ou resumo não entraram (linha(s) 6, 10).",
                            "2" + AVISO_SEM_CATEGORIA,
                        }));
    ASSERT_EQ(l.lancamentos.size(), 6u);
    const auto& tarifa = l.lancamentos[0];
    EXPECT_EQ(tarifa.descricao, "TARIFA PACOTE SERVIÇOS");
    EXPECT_EQ(tarifa.tipo, "despesa");
    // The category stored is not the one _classificar gives: "tarifa pacote servicos" is
    // "Tarifa/mensalidade" there and arrives here as "Cartão". The import maps it in a later step.
    EXPECT_EQ(tarifa.categoria, "Cartão");
    EXPECT_DOUBLE_EQ(tarifa.valor, 32.90);
    EXPECT_TRUE(tarifa.pago);
    const auto& iof = l.lancamentos[1];
    EXPECT_EQ(iof.descricao, "IOF");
    EXPECT_TRUE(iof.pago);  // no extrato o débito já aconteceu, mesmo de juros e encargos
    const auto& pix = l.lancamentos[2];
    EXPECT_EQ(pix.data, "2026-08-02");
    EXPECT_EQ(pix.tipo, "movimentacao");
    EXPECT_EQ(pix.categoria, "Pix recebido");
    EXPECT_DOUBLE_EQ(pix.valor, 1234.56);
    EXPECT_EQ(l.lancamentos[3].data, "2026-08-03");
    EXPECT_EQ(l.lancamentos[3].descricao, "PADARIA CENTRAL");
    EXPECT_EQ(l.lancamentos[3].categoria, "Diversos");
    EXPECT_DOUBLE_EQ(l.lancamentos[3].valor, 12.50);
    const auto& deposito = l.lancamentos[5];
    EXPECT_EQ(deposito.categoria, "Crédito em conta");
    EXPECT_DOUBLE_EQ(deposito.valor, 1234.0);

    // "000000" se repete nas tarifas: o documento não serve de chave, e as duas padarias iguais
    // continuam sendo duas (a segunda ganha o sufixo de ocorrência).
    for (const auto& r : l.lancamentos) EXPECT_FALSE(r.origem_import_id.starts_with("generico_tabela:"));
    // The first of two equal rows keeps the plain calculated key, and the second gets the same key
    // plus "#2". Without the suffix both purchases would share one id.
    EXPECT_EQ(l.lancamentos[4].origem_import_id, l.lancamentos[3].origem_import_id + "#2");
}

TEST(GenericoTabela, FaturaComMarcaDeOrdemESinaisEmQualquerLugar) {
    const Leitura l = gt::importar(dados_importadores() / "fatura_generica_bom.csv");
    // An impossible date and an unreadable amount each cost one row with its own warning, and the
    // rest of the file still loads. Of the ten entries kept, seven have no category.
    EXPECT_EQ(l.avisos, (std::vector<std::string>{
                            "Linha 14: data '29/02/2026' não existe no calendário, ignorada.",
                            "Linha 15: valor '12a' não reconhecido, ignorada.",
                            "7" + AVISO_SEM_CATEGORIA,
                        }));
    ASSERT_EQ(l.lancamentos.size(), 10u);
    const auto& app = l.lancamentos[0];
    EXPECT_EQ(app.descricao, "APP TRANSPORTE");
    EXPECT_EQ(app.cartao_nome, "4321");
    EXPECT_EQ(app.tipo, "despesa");
    EXPECT_EQ(app.categoria, "Diversos");
    // On a card bill a purchase is not paid yet, unlike on a statement, where the same kind of row
    // comes out with pago set.
    EXPECT_FALSE(app.pago);
    EXPECT_DOUBLE_EQ(app.valor, 18.90);
    EXPECT_EQ(l.lancamentos[1].origem_import_id, app.origem_import_id + "#2");

    const auto& loja = l.lancamentos[2];
    EXPECT_TRUE(loja.parcelado);
    EXPECT_EQ(loja.parcela_atual, 2);
    EXPECT_EQ(loja.parcelas_total, 3);
    const auto& mercado = l.lancamentos[3];
    EXPECT_EQ(mercado.descricao, "MERCADO BOM PREÇO");
    EXPECT_EQ(mercado.parcela_atual, 1);
    EXPECT_EQ(mercado.parcelas_total, 4);
    EXPECT_DOUBLE_EQ(mercado.valor, 1234.56);

    // Credits on a bill become movimentacao and keep the minus, so the table lists -1250.0 and not
    // 1250.0. Purchases on the same bill, such as the 18.90 above, are positive.
    const struct {
        std::size_t i;
        const char* categoria;
        double valor;
    } creditos[] = {
        {4, "Pagamento de fatura", -1250.0},
        // Negativa na fatura é crédito, mesmo com "compra" na descrição.
        {5, "Crédito/estorno", -45.0},
        {6, "Lançamento não identificado", -10.0},
        {7, "Lançamento não identificado", -10.0},
    };
    for (const auto& c : creditos) {
        EXPECT_EQ(l.lancamentos[c.i].tipo, "movimentacao") << c.i;
        EXPECT_EQ(l.lancamentos[c.i].categoria, c.categoria) << c.i;
        EXPECT_DOUBLE_EQ(l.lancamentos[c.i].valor, c.valor) << c.i;
    }
    EXPECT_EQ(l.lancamentos[8].descricao, "ANUIDADE");
    EXPECT_EQ(l.lancamentos[8].categoria, "Cartão");
    // "5/3" na coluna de parcela não é parcela.
    EXPECT_EQ(l.lancamentos[9].descricao, "LIVRARIA");
    // The current instalment cannot exceed the total, so 5 of 3 is dropped and the entry falls
    // back to a single payment with parcelas_total 1. The row itself is kept.
    EXPECT_FALSE(l.lancamentos[9].parcelado);
    EXPECT_EQ(l.lancamentos[9].parcelas_total, 1);
}

TEST(GenericoTabela, CabecalhoDepoisDeTitulosEColunasEmQualquerOrdem) {
    PastaTemp pasta;
    // Three title lines come before the header, and the date is the last column. "Lançamento"
    // alone serves as the description. The amounts carry no sign: the column they stand in tells
    // that 50,00 went out and 2.500,00 came in.
    const Leitura l =
        ler_texto(pasta,
                  "Extrato\nConta 123\nPeríodo agosto\nLançamento;Débito;Crédito;Data\nMERCADO;50,00;;05/08/2026\n"
                  "SALARIO;;2.500,00;06/08/2026\n");
    ASSERT_EQ(l.lancamentos.size(), 2u);
    EXPECT_EQ(l.lancamentos[0].descricao, "MERCADO");
    EXPECT_EQ(l.lancamentos[0].tipo, "despesa");  // extrato: débito é despesa paga
    EXPECT_DOUBLE_EQ(l.lancamentos[0].valor, 50.0);
    EXPECT_TRUE(l.lancamentos[0].pago);
    EXPECT_DOUBLE_EQ(l.lancamentos[1].valor, 2500.0);

    // Cabeçalho na linha 31 fica fora da procura; na 30 ainda é achado.
    std::string preambulo;
    for (int i = 0; i < 29; ++i) preambulo += "título " + std::to_string(i) + "\n";
    const Leitura na_30 = ler_texto(pasta, preambulo + "Data;Valor\n05/08/2026;10,00\n");
    ASSERT_EQ(na_30.lancamentos.size(), 1u);
    EXPECT_EQ(na_30.lancamentos[0].descricao, "Lançamento");  // sem coluna de descrição
    EXPECT_NE(mensagem_de([&] {
                  ler_texto(pasta, preambulo + "mais um\nData;Valor\n05/08/2026;10,00\n");
              }).find("Não encontrei as colunas necessárias"),
              std::string::npos);
}

TEST(GenericoTabela, Recusas) {
    PastaTemp pasta;
    EXPECT_EQ(mensagem_de([&] { ler_texto(pasta, ""); }), "O arquivo está vazio.");
    // Line breaks alone count as an empty file, with the same message as zero bytes, and not as a
    // table whose header could not be found.
    EXPECT_EQ(mensagem_de([&] { ler_texto(pasta, "\r\n\r\n"); }), "O arquivo está vazio.");
    EXPECT_EQ(mensagem_de([&] { ler_texto(pasta, "Nome;Idade\nAna;30\n"); }),
              "Não encontrei as colunas necessárias neste arquivo. Preciso de pelo menos uma coluna de DATA e uma de "
              "VALOR (a de descrição é muito recomendada). Os nomes podem variar (Data/Date/Dia, "
              "Valor/Amount/Débito/Crédito, Descrição/Histórico/Lançamento) e a ordem não importa -- mas alguma delas "
              "precisa existir no cabeçalho.");
    // "(nenhum erro)" stands for a call that threw nothing, so this accepts whatever message the
    // refusal of a .txt carries. The content is a valid header, which leaves the extension as the
    // reason.
    EXPECT_NE(mensagem_de([&] { ler_texto(pasta, "Data;Valor\n", "tabela.txt"); }), "(nenhum erro)");
    // Pasta de trabalho sem nada escrito em aba nenhuma.
    std::filesystem::copy_file(dados_importadores() / "zip_minimo.zip", pasta / "vazia.xlsx");
    // The workbook is copied under an .xlsx name because .zip is not among EXTENSOES_PERMITIDAS.
    // With no text in it, it gets the same refusal as an empty CSV.
    EXPECT_EQ(mensagem_de([&] { gt::importar(pasta / "vazia.xlsx"); }), "O arquivo está vazio.");
    // Um ZIP que não é planilha.
    {
        int erro = 0;
        zip_t* z = zip_open((pasta / "nao_planilha.xlsx").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
        ASSERT_NE(z, nullptr);
        static const char LEIA[] = "isto não é uma planilha";
        // sizeof counts the terminating NUL, hence the - 1. The array is static and libzip is told
        // not to free it, so it is still valid when zip_close reads it.
        zip_source_t* fonte = zip_source_buffer(z, LEIA, sizeof LEIA - 1, 0);
        ASSERT_GE(zip_file_add(z, "leia.txt", fonte, ZIP_FL_OVERWRITE), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    const std::string m = mensagem_de([&] { gt::importar(pasta / "nao_planilha.xlsx"); });
    // Just the start of the message is fixed, since the reason that follows the colon is not part
    // of this test. The streamed m shows the full text if the check fails.
    EXPECT_TRUE(m.starts_with("Não consegui abrir a planilha: ")) << m;
}

TEST(GenericoTabela, SoCabecalhoOuSoResumo) {
    PastaTemp pasta;
    // The "Total" row has a valid date and amount, so its description is what keeps it out.
    // Imported, it would count the same money twice.
    const Leitura l = ler_texto(pasta, "Data;Descrição;Valor\n31/08/2026;Total;100,00\n");
    EXPECT_TRUE(l.lancamentos.empty());
    // Two warnings are expected: one says which line was set aside, the other that the table gave
    // no entry at all. The result is an empty reading, not an error.
    EXPECT_EQ(l.avisos, (std::vector<std::string>{"1 linha(s) de saldo, total ou resumo não entraram (linha(s) 2).",
                                                  AVISO_NENHUM}));
}

TEST(GenericoTabela, IdentificadorSoQuandoUnico) {
    PastaTemp pasta;
    // The two rows differ in nothing but the ID column. Since its values are unique in the file,
    // each becomes the key behind the "generico_tabela:" prefix, and no "#2" is needed. The
    // amounts are quoted because the comma is the delimiter.
    const Leitura l = ler_texto(pasta,
                                "Data,Descrição,Valor,ID\n05/08/2026,UBER,\"10,00\",a1b2c3d4-e5f6-0001\n"
                                "05/08/2026,UBER,\"10,00\",a1b2c3d4-e5f6-0002\n");
    ASSERT_EQ(l.lancamentos.size(), 2u);
    EXPECT_EQ(l.lancamentos[0].origem_import_id, "generico_tabela:a1b2c3d4-e5f6-0001");
    EXPECT_EQ(l.lancamentos[1].origem_import_id, "generico_tabela:a1b2c3d4-e5f6-0002");

    // Repetido no arquivo, o identificador não vale: cada linha fica com a chave calculada.
    const Leitura r = ler_texto(pasta,
                                "Data,Descrição,Valor,Documento\n05/08/2026,IOF,\"1,00\",000000\n"
                                "06/08/2026,JUROS,\"2,00\",000000\n");
    ASSERT_EQ(r.lancamentos.size(), 2u);
    // "000000" would give both rows one id. With the column set aside, the keys are calculated
    // from the rows, which differ in date, description and amount.
    EXPECT_NE(r.lancamentos[0].origem_import_id, r.lancamentos[1].origem_import_id);
    EXPECT_FALSE(r.lancamentos[0].origem_import_id.starts_with("generico_tabela:"));
}

TEST(GenericoTabela, CartaoNaColunaOuNaDescricao) {
    PastaTemp pasta;
    const Leitura l = ler_texto(pasta,
                                "Data;Descrição;Valor;Cartão\n"
                                "05/08/2026;LOJA A;10,00;**** 1111\n"
                                "05/08/2026;LOJA B - final 2222;10,00;\n"
                                "05/08/2026;LOJA C | Cartão terminado em 3333;10,00;\n"
                                "05/08/2026;LOJA D final nº 4444;10,00;\n"
                                "05/08/2026;\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2 5555 - LOJA E;10,00;\n"
                                "05/08/2026;LOJA F final 66667;10,00;12 3456\n");
    ASSERT_EQ(l.lancamentos.size(), 6u);
    // When the digits come from the description, they are cut out with the words that introduce
    // them, so "LOJA B - final 2222" becomes "LOJA B". In row C the word "Cartão" stays behind.
    const struct {
        const char* descricao;
        const char* cartao;
    } esperado[] = {
        {"LOJA A", "1111"}, {"LOJA B", "2222"},         {"LOJA C | Cartão", "3333"}, {"LOJA D", "4444"},
        {"LOJA E", "5555"}, {"LOJA F final 66667", ""},  // cinco dígitos não são final de cartão; a coluna tem dois
                                                         // trechos
    };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(l.lancamentos[i].descricao, esperado[i].descricao) << i;
        EXPECT_EQ(l.lancamentos[i].cartao_nome, esperado[i].cartao) << i;
    }
}

TEST(GenericoTabela, LimiteDeLancamentosNaoContaOCabecalho) {
    PastaTemp pasta;
    std::string texto = "Relatório\nData;Descrição;Valor\n";
    for (int i = 0; i < 50000; ++i) texto += "05/08/2026;LOJA " + std::to_string(i) + ";1,00\n";
    // A title and a header stand above exactly 50,000 rows. No truncation warning may appear,
    // which shows that the limit counts entries and not lines of the file.
    const Leitura cheio = ler_texto(pasta, texto);
    EXPECT_EQ(cheio.lancamentos.size(), 50000u);
    EXPECT_EQ(cheio.avisos, std::vector<std::string>{"50000" + AVISO_SEM_CATEGORIA});

    const Leitura cortado = ler_texto(pasta, texto + "06/08/2026;LOJA X;1,00\n");
    EXPECT_EQ(cortado.lancamentos.size(), 50000u);
    // One row more is enough for the warning. The count without category stays at 50,000 because
    // the row that was cut never became an entry.
    EXPECT_EQ(cortado.avisos, (std::vector<std::string>{"Arquivo truncado em 50.000 lançamentos por segurança.",
                                                        "50000" + AVISO_SEM_CATEGORIA}));
}

TEST(GenericoTabela, PlanilhaComATabelaNaSegundaAba) {
    const Leitura l = gt::importar(dados_importadores() / "tabela_segunda_aba.xlsx");
    EXPECT_EQ(l.avisos, (std::vector<std::string>{
                            "Linha 9: valor '10000000000000.00' acima do limite de R$ 999.999.999.999,99, ignorada.",
                            "1 linha(s) de saldo, total ou resumo não entraram (linha(s) 8).",
                            "1" + AVISO_SEM_CATEGORIA,
                        }));
    ASSERT_EQ(l.lancamentos.size(), 3u);
    EXPECT_EQ(l.lancamentos[0].data, "2026-08-01");
    EXPECT_EQ(l.lancamentos[0].descricao, "SUPERMERCADO");
    EXPECT_EQ(l.lancamentos[0].cartao_nome, "9876");
    EXPECT_EQ(l.lancamentos[0].tipo, "despesa");
    EXPECT_DOUBLE_EQ(l.lancamentos[0].valor, 250.4);
    EXPECT_EQ(l.lancamentos[1].data, "2026-08-02");  // data e hora da planilha
    EXPECT_EQ(l.lancamentos[1].categoria, "Pix enviado");
    // A Pix sent is movimentacao and keeps its minus, while the purchase above is despesa and
    // positive.
    EXPECT_DOUBLE_EQ(l.lancamentos[1].valor, -80.0);
    EXPECT_EQ(l.lancamentos[2].data, "2026-08-05");  // texto com ano de dois dígitos
    EXPECT_EQ(l.lancamentos[2].categoria, "Rendimento");
    EXPECT_DOUBLE_EQ(l.lancamentos[2].valor, 1234.56);
}

TEST(GenericoTabela, CancelamentoPeloProgresso) {
    PastaTemp pasta;
    std::string texto = "Data;Valor\n";
    for (int i = 0; i < 1000; ++i) texto += "05/08/2026;1,00\n";
    gravar_arquivo(pasta / "t.csv", texto);
    std::size_t ultimo_total = 0;
    // A callback that returns false makes importar throw ImportacaoCancelada instead of returning
    // the rows read so far.
    EXPECT_THROW(gt::importar(pasta / "t.csv",
                              [&](std::size_t, std::size_t total) {
                                  ultimo_total = total;
                                  return false;
                              }),
                 ImportacaoCancelada);
    // The total passed to the callback is the 1,000 data rows without the header. Since it started
    // at 0, this also proves the callback ran before the exception.
    EXPECT_EQ(ultimo_total, 1000u);
}

TEST(GenericoTabela, RegistroCaiNoGenerico) {
    PastaTemp pasta;
    gravar_arquivo(pasta / "outro_banco.csv", "Data;Histórico;Valor\n05/08/2026;PADARIA;-12,50\n");
    const Adaptador* g = adaptador_generico();
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->fonte, "generico_tabela");
    // Compares pointers: the registry has to return the generic adapter itself, not an equal copy.
    EXPECT_EQ(detectar_adaptador(pasta / "outro_banco.csv"), g);
    const ResultadoImportacao r = importar_arquivo(pasta / "outro_banco.csv");
    EXPECT_EQ(r.fonte, "generico_tabela");
    ASSERT_EQ(r.lancamentos.size(), 1u);
    // The single row is negative, so outflows are the majority and the table is a statement.
    // FaturaSemColunaDeSaldo has the same header with one inflow added, and there the purchase
    // becomes a credit.
    EXPECT_EQ(r.lancamentos[0].tipo, "despesa");  // só saída: extrato, a compra já foi paga
    EXPECT_TRUE(r.lancamentos[0].pago);
    EXPECT_DOUBLE_EQ(r.lancamentos[0].valor, 12.50);
    // Sem dono e sem cabeçalho: a recusa do genérico chega inteira.
    gravar_arquivo(pasta / "lixo.csv", "a;b\n1;2\n");
    EXPECT_TRUE(mensagem_de([&] { importar_arquivo(pasta / "lixo.csv"); }).starts_with("Não encontrei as colunas"));
}

TEST(GenericoTabela, PlanilhaGrandeSoAvisaQuandoCorta) {
    PastaTemp pasta;
    // Cabeçalho na linha 30, depois de um preâmbulo: os 50.000 lançamentos abaixo dele cabem inteiros.
    std::string linhas;
    for (std::size_t i = 1; i < 30; ++i) linhas += linha_xlsx(i, {"Relatório"});
    linhas += linha_xlsx(30, {"Data", "Descrição", "Valor"});
    // Rows 31 to 50,030 are exactly 50,000 entries. They are all identical and must all survive,
    // so repetition alone is no reason to drop a row.
    for (std::size_t i = 31; i <= 50'030; ++i) linhas += linha_xlsx(i, {"05/08/2026", "LOJA", "1,00"});
    gravar_xlsx(pasta / "cheia.xlsx", linhas);
    const Leitura cheia = gt::importar(pasta / "cheia.xlsx");
    EXPECT_EQ(cheia.lancamentos.size(), 50000u);
    EXPECT_EQ(cheia.avisos, std::vector<std::string>{"50000" + AVISO_SEM_CATEGORIA});

    // Linhas além do teto da aba: o corte é dito, e o dos lançamentos também.
    for (std::size_t i = 50'031; i <= 50'040; ++i) linhas += linha_xlsx(i, {"06/08/2026", "LOJA", "1,00"});
    gravar_xlsx(pasta / "grande.xlsx", linhas);
    const Leitura grande = gt::importar(pasta / "grande.xlsx");
    EXPECT_EQ(grande.lancamentos.size(), 50000u);
    // The sheet is read up to row 50,031. Minus the 30 rows down to the header, that leaves 50,001
    // entries, one over the limit, so both cuts are reported: the sheet first, then the entries.
    EXPECT_EQ(grande.avisos,
              (std::vector<std::string>{
                  "A aba 'Extrato' passa de 50.031 linhas: só as primeiras foram lidas, o resto ficou de fora por "
                  "segurança.",
                  "Arquivo truncado em 50.000 lançamentos por segurança.",
                  "50000" + AVISO_SEM_CATEGORIA,
              }));
}
