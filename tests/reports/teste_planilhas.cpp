// As planilhas de relatório, abertas pelo openpyxl: estilo das abas, seleção e ordem das linhas
// de cada relatório, cancelamento e falha sem arquivo pela metade.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/valores.h"
#include "importadores/xlsx.h"
#include "reports/apoio_relatorios.h"
#include "reports/planilha_estilizada.h"
#include "reports/planilhas.h"

namespace quillora::teste {
namespace {

using namespace relatorios;

// Keeps the order of the workbook, so comparing the result checks the position of the sheets as
// well as their names.
std::vector<std::string> nomes_das_abas(const Json& pasta) {
    std::vector<std::string> r;
    for (const auto& a : pasta["abas"]) r.push_back(a["nome"]);
    return r;
}

// Gathers the cells of the first line in the order the description lists them, which lets a test
// compare the whole header at once.
std::vector<std::string> titulos(const Json& aba_json) {
    std::vector<std::string> r;
    for (const auto& c : aba_json["celulas"])
        if (c["linha"] == 1) r.push_back(c["valor"]);
    return r;
}

// Valores de uma coluna nas linhas de dados, de cima para baixo.
std::vector<std::string> coluna(const Json& aba_json, int col) {
    // Stops at the total row by looking at the first column, whichever column was requested,
    // because the total has another text or nothing elsewhere. A missing cell comes back as an
    // empty string and keeps its place. On a sheet without data, the first column returns the
    // notice text, so those tests read the cell directly.
    std::vector<std::string> r;
    for (int l = 2; l <= aba_json["max_linha"].get<int>(); ++l) {
        const std::string v = valor(aba_json, l, col);
        if (valor(aba_json, l, 1) == "TOTAL") break;
        r.push_back(v);
    }
    return r;
}

// Writes a small workbook and checks it through an independent reader, so that a mistake shared by
// the program's own writer and reader cannot hide.
TEST(PastaEstilizada, EstiloDasAbasDeTabelaEDoResumo) {
    // The stopped clock makes the generation time in the summary predictable: 10/03/2026 09:30.
    RelogioParado relogio("2026-03-10T09:30:00");
    PastaTemp pasta("ql_estilo");
    const auto arquivo = pasta / "estilo.xlsx";
    {
        // The block makes sure the writer is finished and destroyed before the file is opened for
        // reading.
        PastaEstilizada p(arquivo);
        p.escrever_resumo("Teste", "01/03/2026 a 31/03/2026", "Ana, usuário família", {{"Chave", "Valor"}});
        p.nova_aba_estilizada({.nome = "Vazia", .cabecalhos = {"A", "Valor"}, .colunas_moeda = {1}});
        // The data is chosen for the limits: a 50-character title for the maximum width, text
        // inside the money column for the total, a known and an unknown status for the colours,
        // and an empty cell for the border. Column indexes here start at zero, while the checks
        // below count cells from one.
        p.nova_aba_estilizada({.nome = "Tabela",
                               .cabecalhos = {std::string(50, 'x'), "Valor", "Status", "Nº"},
                               .linhas = {{std::string("ab"), 1234.5, std::string("Atrasada"), std::int64_t{7}},
                                          {std::string("cd"), std::string("texto"), std::string("Outro"), {}}},
                               .colunas_moeda = {1},
                               .coluna_status = 2});
        // Spreadsheet programs accept at most 31 characters in a sheet name, so this one has to be
        // cut or the file would be rejected.
        p.nova_aba_estilizada({.nome = "Um nome de aba com mais de trinta e um caracteres", .cabecalhos = {"X"}});
        p.fechar();
    }
    const Json d = descrever_planilha(arquivo);
    // ASSERT, because the lines below dereference the sheets found by name.
    ASSERT_EQ(nomes_das_abas(d),
              (std::vector<std::string>{"Resumo", "Vazia", "Tabela", "Um nome de aba com mais de trin"}));

    const Json& resumo = *aba(d, "Resumo");
    EXPECT_EQ(valor(resumo, 1, 1), "Quillora -- Teste");
    EXPECT_TRUE((*celula(resumo, 1, 1))["negrito"]);
    EXPECT_EQ((*celula(resumo, 1, 1))["tamanho"], 14.0);
    EXPECT_EQ((*celula(resumo, 1, 1))["cor"], "D4AF37");
    // The second line is left blank between the title and the pairs, so there is no cell at all.
    EXPECT_EQ(celula(resumo, 2, 1), nullptr);
    const std::vector<std::pair<std::string, std::string>> esperado{{"Gerado por", "Ana, usuário família"},
                                                                    {"Período", "01/03/2026 a 31/03/2026"},
                                                                    {"Gerado em", "10/03/2026 09:30"},
                                                                    {"Chave", "Valor"}};
    for (std::size_t i = 0; i < esperado.size(); ++i) {
        const int l = static_cast<int>(i) + 3;
        EXPECT_EQ(valor(resumo, l, 1), esperado[i].first);
        EXPECT_EQ(valor(resumo, l, 2), esperado[i].second);
        EXPECT_TRUE((*celula(resumo, l, 1))["negrito"]) << l;
    }
    EXPECT_EQ(largura(resumo, 1), 26);
    EXPECT_EQ(largura(resumo, 2), 46);

    // Aba sem linhas: títulos, o aviso em A2 e nenhuma linha de total.
    const Json& vazia = *aba(d, "Vazia");
    EXPECT_EQ(valor(vazia, 2, 1), "Nada neste período.");
    EXPECT_TRUE((*celula(vazia, 2, 1))["italico"]);
    EXPECT_EQ((*celula(vazia, 2, 1))["cor"], "808080");
    EXPECT_EQ(vazia["max_linha"], 2);
    // Freezing at A2 keeps the titles in view while scrolling, even on a sheet with nothing to
    // scroll.
    EXPECT_EQ(vazia["congelado"], "A2");

    const Json& t = *aba(d, "Tabela");
    const Json& titulo = *celula(t, 1, 2);
    EXPECT_EQ(titulo["fundo"], "1F2A44");
    EXPECT_EQ(titulo["cor"], "F5D76E");
    EXPECT_TRUE(titulo["negrito"]);
    EXPECT_EQ(titulo["tamanho"], 11.0);
    EXPECT_TRUE(titulo["centro"]);
    EXPECT_TRUE(titulo["quebra"]);
    EXPECT_EQ(titulo["borda"], "thin");
    EXPECT_EQ(titulo["cor_borda"], "D9D9D9");
    EXPECT_EQ(t["congelado"], "A2");
    EXPECT_EQ(t["altura_linha1"], 26.0);
    // Linha 2 (par) zebrada, linha 3 sem fundo; dinheiro como número no formato.
    const Json& dinheiro2 = *celula(t, 2, 2);
    // The type matters as much as the look: money stored as text would not add up in the
    // spreadsheet program.
    EXPECT_EQ(dinheiro2["tipo"], "numero");
    EXPECT_EQ(dinheiro2["valor"], 1234.5);
    EXPECT_EQ(dinheiro2["formato"], "R$ #,##0.00");
    EXPECT_EQ(dinheiro2["fundo"], "F2F4F8");
    // A JSON null here means that the cell has no fill of its own.
    EXPECT_EQ((*celula(t, 3, 1))["fundo"], nullptr);
    EXPECT_EQ((*celula(t, 3, 1))["borda"], "thin");
    EXPECT_EQ((*celula(t, 3, 4))["borda"], "thin");  // célula vazia dada na linha também tem borda
    EXPECT_EQ((*celula(t, 2, 4))["tipo"], "numero");
    // Status conhecido pinta por cima da zebra; desconhecido fica com a linha.
    EXPECT_EQ((*celula(t, 2, 3))["fundo"], "FFC7CE");
    EXPECT_EQ((*celula(t, 2, 3))["cor"], "9C0006");
    EXPECT_TRUE((*celula(t, 2, 3))["negrito"]);
    EXPECT_EQ((*celula(t, 3, 3))["fundo"], nullptr);
    // Total logo depois dos dados: só os números da coluna de dinheiro somam.
    EXPECT_EQ(valor(t, 4, 1), "TOTAL");
    EXPECT_EQ((*celula(t, 4, 1))["cor"], "F5D76E");
    // The column holds 1234.5 and the word "texto"; the word is ignored instead of breaking the
    // sum.
    EXPECT_EQ((*celula(t, 4, 2))["valor"], 1234.5);
    EXPECT_EQ((*celula(t, 4, 2))["formato"], "R$ #,##0.00");
    EXPECT_TRUE((*celula(t, 4, 2))["negrito"]);
    EXPECT_EQ((*celula(t, 4, 3))["fundo"], "1F2A44");
    EXPECT_EQ(valor(t, 4, 3), "");
    // Larguras: título de 50 caracteres para no teto 52; texto de 2 caracteres sobe ao piso 8;
    // dinheiro medido como "R$ 1,234.50" (11 + 3).
    EXPECT_EQ(largura(t, 1), 52);
    // The width is the longest measured text plus 3, kept between 8 and 52. The first column would
    // be 50 + 3 = 53 and is held at 52; the last would be 2 + 3 = 5 and rises to 8.
    EXPECT_EQ(largura(t, 2), 14);
    EXPECT_EQ(largura(t, 4), 8);
}

// Um número infinito ou indefinido (uma conta de rentabilidade sobre quase nada, um dado estragado
// na loja) não pode estragar a pasta: o leitor independente abre o arquivo, a célula fica vazia e
// o total soma só o resto.
TEST(PastaEstilizada, NumeroNaoFinitoSaiVazioSemEstragarAPasta) {
    PastaTemp pasta("ql_nao_finito");
    const auto arquivo = pasta / "nao_finito.xlsx";
    {
        PastaEstilizada p(arquivo);
        // The infinity sits in the money column, where it could spoil the total, and the other two
        // bad values sit in an ordinary column, so both paths are covered.
        p.nova_aba_estilizada({.nome = "T",
                               .cabecalhos = {"Nome", "Valor", "Taxa"},
                               .linhas = {{std::string("a"), std::numeric_limits<double>::infinity(),
                                           std::numeric_limits<double>::quiet_NaN()},
                                          {std::string("b"), 5.0, -std::numeric_limits<double>::infinity()}},
                               .colunas_moeda = {1}});
        p.fechar();
    }
    const Json d = descrever_planilha(arquivo);
    // Stops here if the description has no list of sheets, since the next line depends on it.
    ASSERT_TRUE(d.contains("abas"));
    const Json& t = *aba(d, "T");
    EXPECT_EQ(valor(t, 2, 2), "");
    EXPECT_EQ(valor(t, 2, 3), "");
    EXPECT_EQ(valor(t, 3, 3), "");
    // The cell loses its value and keeps the money format, so the column still looks uniform.
    EXPECT_EQ((*celula(t, 2, 2))["formato"], "R$ #,##0.00");
    EXPECT_EQ(valor(t, 4, 1), "TOTAL");
    // Had the infinity entered the sum, the total would not be 5.
    EXPECT_EQ((*celula(t, 4, 2))["valor"], 5.0);
}

// Measures the text as it is shown, not the raw number: 1234.5 as money is "R$ 1,234.50", which
// has 11 characters, and zero is "R$ 0.00", with 7.
TEST(PastaEstilizada, MedidaDasLarguras) {
    struct Caso {
        ValorCelula v;
        bool moeda;
        std::size_t n;
    };
    // "Março" measures 5 although it takes 6 bytes in UTF-8: the count is of characters, or
    // accented columns would come out too wide.
    for (const Caso& c : std::vector<Caso>{{1234.5, true, 11},
                                           {-1234567.891, true, 16},  // "R$ -1,234,567.89"
                                           {0.0, true, 7},
                                           {999.999, true, 11},  // arredonda para "R$ 1,000.00"
                                           {std::int64_t{12}, false, 2},
                                           {std::string("Março"), false, 5},
                                           {std::monostate{}, false, 0}})
        EXPECT_EQ(comprimento_medido(c.v, c.moeda), c.n);
    // The cut also counts characters. The result has 31 of them but 33 bytes, so a cut by bytes
    // would end earlier and could split an accented letter.
    EXPECT_EQ(nome_aba_cortado("Movimentações de investimento do mês"), "Movimentações de investimento d");
}

// ---------------------------------------------------------------------------------------------
// Os quatro relatórios
// ---------------------------------------------------------------------------------------------

class Relatorios : public LojaRelatorio {
protected:
    // The common request for the four reports: March 2026, with an empty filter standing for all
    // accounts. A test that needs another period or a progress callback changes the returned copy.
    PedidoPlanilha pedido(const std::string& nome, std::string filtro = "") {
        return {.caminho = pasta / nome,
                .inicio_iso = "2026-03-01",
                .fim_iso = "2026-03-31",
                .conta_filtro = std::move(filtro),
                .identidade = "Ana, usuário família"};
    }
    // Gives each of two accounts its own card. An expense that names a card therefore belongs to
    // that card's account, which is how the account filter is exercised without stating an account
    // on the expense.
    void com_cartao() {
        banco->adicionar_saldo("Ana", "Nubank", "Banco", 500);
        banco->adicionar_saldo("Bia", "Inter", "Banco", 200);
        banco->adicionar_cartao(
            {.nome = "Roxinho", .limite = 5000, .banco_vinculado = "Ana - Nubank", .ultimos_digitos = "1234"});
        banco->adicionar_cartao(
            {.nome = "Laranja", .limite = 5000, .banco_vinculado = "Bia - Inter", .ultimos_digitos = "9876"});
    }
};

// Pagar uma conta grava a movimentação com valor positivo: no "Por mês" ela é saída, não entrada,
// e a transferência entre duas contas da casa não entra nem sai (como na tela de movimentações).
TEST_F(Relatorios, PorMesContaPagamentoComoSaidaESemTransferenciaEntreContas) {
    com_cartao();  // entradas de saldo: 500 e 200
    // As the first expense in an empty store it receives id 1, the number that the payment below
    // relies on.
    banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 90, .venc = "2026-03-08"});
    banco->quitar_despesa(1, 90, "Saldo em conta", "Ana - Nubank");
    banco->transferir_saldo("Ana - Nubank", "Bia - Inter", 50);
    gerar_xlsx_relatorio(*banco, pedido("geral.xlsx"));
    const Json d = descrever_planilha(pasta / "geral.xlsx");
    const Json& mes = *aba(d, "Por mês");
    ASSERT_EQ(coluna(mes, 1), (std::vector<std::string>{"Março 2026"}));
    // 500 + 200 come in and 90 goes out, leaving 610. If the transfer of 50 were counted on both
    // sides, the result would be 750 and 140 with the same difference of 610, so the entry and
    // exit columns have to be checked separately.
    EXPECT_DOUBLE_EQ((*celula(mes, 2, 2))["valor"].get<double>(), 700.0);
    EXPECT_DOUBLE_EQ((*celula(mes, 2, 3))["valor"].get<double>(), 90.0);
    EXPECT_DOUBLE_EQ((*celula(mes, 2, 4))["valor"].get<double>(), 610.0);
}

TEST_F(Relatorios, ExportacaoGeralAbasColunasEFiltro) {
    // The scenario has one expense on each card and one, due before the period, with neither card
    // nor account. That is enough to tell apart ordering, filtering and the inclusion of older
    // open debts.
    com_cartao();
    banco->adicionar_despesa(
        {.nome = "Mercado", .categoria = "Cartão", .total = 300, .venc = "2026-03-15", .cartao = "Roxinho"});
    banco->adicionar_despesa(
        {.nome = "Livro", .categoria = "Cartão", .total = 40, .venc = "2026-03-05", .cartao = "Laranja"});
    banco->adicionar_despesa(
        {.nome = "Luz", .categoria = "Luz", .total = 90, .venc = "2026-02-10"});  // aberta de antes
    banco->adicionar_investimento(
        {.tipo = "CDB", .nome = "CDB X", .valor_aplicado = 1000, .taxa_anual = 10, .conta_vinculada = "Ana - Nubank"});
    banco->transferir_saldo("Ana - Nubank", "Bia - Inter", 50);

    // The space and the accent in the file name also check that the path survives non-ASCII
    // characters.
    gerar_xlsx_relatorio(*banco, pedido("relatório geral.xlsx"));
    const Json d = descrever_planilha(pasta / "relatório geral.xlsx");
    // The order is part of the contract, since this test reads the expenses sheet by position
    // further down.
    ASSERT_EQ(nomes_das_abas(d),
              (std::vector<std::string>{"Resumo", "Despesas", "Saldos", "Investimentos", "Por mês", "Movimentações"}));
    const Json& resumo = *aba(d, "Resumo");
    EXPECT_EQ(valor(resumo, 1, 1), "Quillora -- Relatório geral exportado");
    EXPECT_EQ(valor(resumo, 4, 2), "01/03/2026 a 31/03/2026");
    EXPECT_EQ(valor(resumo, 6, 1), "Contas incluídas");
    EXPECT_EQ(valor(resumo, 6, 2), "Todas");

    const Json& desp = *aba(d, "Despesas");
    EXPECT_EQ(titulos(desp),
              (std::vector<std::string>{"ID", "Nome", "Categoria", "Valor total", "Valor pago", "Vencimento", "Mês",
                                        "Status", "Conta", "Cartão", "Últimos dígitos", "Parcelado", "Parcela atual",
                                        "Parcelas total", "Criado por"}));
    // Ordem por (conta, vencimento): sem conta primeiro, depois "Ana - Nubank", "Bia - Inter".
    EXPECT_EQ(coluna(desp, 2), (std::vector<std::string>{"Luz", "Mercado", "Livro"}));
    // The account shown is the one linked to the card; without a card the cell stays empty, and
    // the empty text sorts before the others.
    EXPECT_EQ(coluna(desp, 9), (std::vector<std::string>{"", "Ana - Nubank", "Bia - Inter"}));
    EXPECT_EQ(coluna(desp, 11), (std::vector<std::string>{"", "1234", "9876"}));
    EXPECT_EQ(coluna(desp, 7), (std::vector<std::string>{"Fevereiro 2026", "Março 2026", "Março 2026"}));
    EXPECT_EQ((*celula(desp, 3, 4))["tipo"], "numero");
    EXPECT_EQ((*celula(desp, 3, 1))["tipo"], "numero");
    EXPECT_EQ(valor(desp, 5, 1), "TOTAL");
    EXPECT_EQ((*celula(desp, 5, 4))["valor"], 430.0);

    const Json& mes = *aba(d, "Por mês");
    EXPECT_EQ(coluna(mes, 1), (std::vector<std::string>{"Fevereiro 2026", "Março 2026"}));
    // A aberta de fevereiro traz o mês dela; em março, as duas compras abertas e as movimentações.
    EXPECT_EQ(coluna(mes, 6), (std::vector<std::string>{"90", "340"}));
    // February gets a row of its own because of its open debt, even though it lies before the
    // requested period; March has 300 + 40 = 340 open.
    EXPECT_EQ(coluna(mes, 5), (std::vector<std::string>{"0", "0"}));
    const double entradas = (*celula(mes, 3, 2))["valor"], saidas = (*celula(mes, 3, 3))["valor"];
    EXPECT_GT(entradas + saidas, 0.0);
    // The balance is checked against the other two columns instead of a fixed amount, so the test
    // holds whatever movements the setup operations record.
    EXPECT_DOUBLE_EQ((*celula(mes, 3, 4))["valor"].get<double>(), entradas - saidas);
    const Json& mov = *aba(d, "Movimentações");
    EXPECT_EQ(titulos(mov), (std::vector<std::string>{"Data", "Mês", "Tipo", "Descrição", "Valor", "Origem", "Destino",
                                                      "Criado por"}));
    EXPECT_GE(linhas_de_dados(mov), 1);
    const Json& inv = *aba(d, "Investimentos");
    EXPECT_EQ(valor(inv, 2, 1), "CDB X");
    EXPECT_EQ((*celula(inv, 2, 9))["tipo"], "numero");

    // Com uma conta: só o que é dela, e o resumo diz qual.
    gerar_xlsx_relatorio(*banco, pedido("ana.xlsx", "Ana - Nubank"));
    const Json a = descrever_planilha(pasta / "ana.xlsx");
    EXPECT_EQ(valor(*aba(a, "Resumo"), 6, 1), "Conta filtrada");
    EXPECT_EQ(valor(*aba(a, "Resumo"), 6, 2), "Ana - Nubank");
    // The expense without a card has no account and leaves the filtered export, and the one on the
    // other card belongs to the other account.
    EXPECT_EQ(coluna(*aba(a, "Despesas"), 2), (std::vector<std::string>{"Mercado"}));
    EXPECT_EQ(coluna(*aba(a, "Saldos"), 3), (std::vector<std::string>{"Nubank"}));
    EXPECT_EQ(linhas_de_dados(*aba(a, "Investimentos")), 1);

    // O leitor do próprio programa abre a exportação.
    LeitorXlsx leitor((pasta / "relatório geral.xlsx").string());
    // Checks the other direction: what the program writes it can also read back. The sheet index
    // starts at zero, so 1 is the expenses sheet that follows the summary.
    EXPECT_EQ(leitor.abas().size(), 6u);
    EXPECT_EQ(leitor.ler_aba(1).linhas.size(), 5u);  // títulos, 3 despesas, total
}

// Fixes which date places a debt in the period: the due date for those still open and the payment
// date for those already paid.
TEST_F(Relatorios, DividasSeparaPagasEAbertasPeloPeriodo) {
    com_cartao();
    // Returns the id as text because the callers join it straight into the SQL updates below.
    const auto id = [&](const char* nome, const char* venc) {
        return std::to_string(banco->adicionar_despesa(
            {.nome = nome, .categoria = "Cartão", .total = 100, .venc = venc, .cartao = "Roxinho"}));
    };
    id("Aberta no período", "2026-03-20");
    const auto paga_antes = id("Paga antes", "2026-03-25");
    // Due inside the period but paid in February, so it appears in neither sheet. The update is
    // made directly in the table so that the payment date can be chosen freely.
    sql("UPDATE despesas SET valor_pago = 100, status = 'Quitada', data_pagamento = '2026-02-20' WHERE id = " +
        paga_antes);
    const auto paga_dentro = id("Paga dentro, vence depois", "2026-06-10");
    // The opposite case: due in June and paid on 5 March, so it belongs among the paid ones of
    // this period.
    sql("UPDATE despesas SET valor_pago = 100, status = 'Quitada', data_pagamento = '2026-03-05' WHERE id = " +
        paga_dentro);
    id("Aberta depois", "2026-04-10");
    banco->adicionar_despesa({.nome = "Sem cartão", .categoria = "Luz", .total = 10, .venc = "2026-03-10"});

    gerar_xlsx_dividas(*banco, pedido("dividas.xlsx"));
    const Json d = descrever_planilha(pasta / "dividas.xlsx");
    ASSERT_EQ(nomes_das_abas(d), (std::vector<std::string>{"Resumo", "Dívidas em aberto", "Dívidas pagas"}));
    // The debt due in April is out of the period. The one without an account comes first.
    EXPECT_EQ(coluna(*aba(d, "Dívidas em aberto"), 2), (std::vector<std::string>{"Sem cartão", "Aberta no período"}));
    EXPECT_EQ(coluna(*aba(d, "Dívidas pagas"), 2), (std::vector<std::string>{"Paga dentro, vence depois"}));
    EXPECT_EQ(coluna(*aba(d, "Dívidas pagas"), 11), (std::vector<std::string>{"Quitada"}));
    const Json& resumo = *aba(d, "Resumo");
    EXPECT_EQ(valor(resumo, 6, 2), "Todas");
    EXPECT_EQ(valor(resumo, 7, 1), "Total em aberto no período");
    // 100 from the card purchase plus 10 from the debt without a card; the line after it has the
    // 100 paid inside the period.
    EXPECT_EQ(valor(resumo, 7, 2), dinheiro(110.0));
    EXPECT_EQ(valor(resumo, 8, 2), dinheiro(100.0));

    // Filtro por conta: a despesa sem cartão (sem conta) sai.
    gerar_xlsx_dividas(*banco, pedido("dividas_ana.xlsx", "Ana - Nubank"));
    const Json f = descrever_planilha(pasta / "dividas_ana.xlsx");
    EXPECT_EQ(coluna(*aba(f, "Dívidas em aberto"), 2), (std::vector<std::string>{"Aberta no período"}));
}

// A bill has no record of its own in this setup: each row of the sheet comes from grouping the
// purchases of one card in one month.
TEST_F(Relatorios, FaturasPorMesComStatusEDuasLinhasMaisTotal) {
    com_cartao();
    // Março: uma parcela paga (100) e uma projetada (200): paga 100 de 300, "Parcial".
    banco->adicionar_despesa(
        {.nome = "Compra 1/2", .categoria = "Cartão", .total = 100, .venc = "2026-03-10", .cartao = "Roxinho"});
    const auto proj = banco->adicionar_despesa(
        {.nome = "Compra 2/2", .categoria = "Cartão", .total = 200, .venc = "2026-03-10", .cartao = "Roxinho"});
    // Abril: só projetada e sem pagamento: "Estimada". Maio: fora do período.
    const auto abril = banco->adicionar_despesa(
        {.nome = "Compra abril", .categoria = "Cartão", .total = 50, .venc = "2026-04-10", .cartao = "Roxinho"});
    // The projected mark and the payment are written straight to the table, which gives the exact
    // mix of states the two statuses need.
    sql("UPDATE despesas SET estimado = 1 WHERE id IN (" + std::to_string(proj) + ", " + std::to_string(abril) + ")");
    sql("UPDATE despesas SET valor_pago = 100, status = 'Quitada' WHERE nome = 'Compra 1/2'");
    banco->adicionar_despesa(
        {.nome = "Maio", .categoria = "Cartão", .total = 70, .venc = "2026-05-10", .cartao = "Roxinho"});

    auto p = pedido("faturas.xlsx");
    // The end moves to 30 April so that two months enter; the purchase due on 10 May is then the
    // one that must stay out.
    p.fim_iso = "2026-04-30";
    gerar_xlsx_faturas(*banco, p);
    const Json d = descrever_planilha(pasta / "faturas.xlsx");
    ASSERT_EQ(nomes_das_abas(d), (std::vector<std::string>{"Resumo", "Faturas por mês"}));
    const Json& t = *aba(d, "Faturas por mês");
    EXPECT_EQ(titulos(t), (std::vector<std::string>{"Conta", "Cartão", "Mês", "Total da fatura", "Pago", "Em aberto",
                                                    "Itens", "Status"}));
    EXPECT_EQ(coluna(t, 3), (std::vector<std::string>{"Março 2026", "Abril 2026"}));
    EXPECT_EQ(coluna(t, 8), (std::vector<std::string>{"Parcial", "Estimada"}));
    // Each status has its own fill, so the two rows differ in colour as well as in text.
    EXPECT_EQ((*celula(t, 2, 8))["fundo"], "DDEBF7");
    EXPECT_EQ((*celula(t, 3, 8))["fundo"], "E4E4E4");
    // March joins two purchases in one row, and April has a single one.
    EXPECT_EQ(coluna(t, 7), (std::vector<std::string>{"2", "1"}));
    // Total na linha 4: "TOTAL", as três somas e o resto vazio.
    EXPECT_EQ(valor(t, 4, 1), "TOTAL");
    // 300 from March plus 50 from April. With 100 paid, 250 remain open, so the three totals agree
    // with one another.
    EXPECT_EQ((*celula(t, 4, 4))["valor"], 350.0);
    EXPECT_EQ((*celula(t, 4, 5))["valor"], 100.0);
    EXPECT_EQ((*celula(t, 4, 6))["valor"], 250.0);
    for (const int c : {2, 3, 7, 8}) EXPECT_EQ(valor(t, 4, c), "") << c;
    // Nothing is written after the total, so the May purchase did not leave a stray row either.
    EXPECT_EQ(t["max_linha"], 4);

    // Com outra conta: nenhuma fatura, só o aviso.
    gerar_xlsx_faturas(*banco, pedido("faturas_bia.xlsx", "Bia - Inter"));
    const Json b = descrever_planilha(pasta / "faturas_bia.xlsx");
    EXPECT_EQ(valor(*aba(b, "Faturas por mês"), 2, 1), "Nada neste período.");
}

TEST_F(Relatorios, InvestimentosAbasEFiltroDosProventos) {
    // In this shorter form the account has no holder and its name is the bare text given, which is
    // why the filter below is just "B".
    banco->adicionar_saldo("A", "Banco", 100);
    banco->adicionar_saldo("B", "Banco", 100);
    banco->adicionar_investimento({.tipo = "FII",
                                   .nome = "Maxi Renda",
                                   .ticker = "MXRF11",
                                   .quantidade = 100,
                                   .preco_medio = 10,
                                   .data_aplicacao = "2026-01-10",
                                   .conta_vinculada = "A"});
    banco->adicionar_investimento(
        {.tipo = "CDB", .nome = "CDB B", .valor_aplicado = 500, .taxa_anual = 10, .conta_vinculada = "B"});
    // The payment is registered by ticker and as an amount per unit, without naming an account;
    // its link to account A comes from the position that holds the ticker.
    banco->registrar_provento("MXRF11", "Maxi Renda", "2026-03-02", "2026-03-05", 0.10);

    gerar_xlsx_investimentos(*banco, pedido("inv.xlsx"));
    const Json d = descrever_planilha(pasta / "inv.xlsx");
    ASSERT_EQ(nomes_das_abas(d),
              (std::vector<std::string>{"Resumo", "Posições", "Transações", "Proventos", "Saldos em conta"}));
    EXPECT_EQ(linhas_de_dados(*aba(d, "Posições")), 2);
    const Json& prov = *aba(d, "Proventos");
    // Of the two dates registered, the sheet shows the second one.
    EXPECT_EQ(valor(prov, 2, 1), "2026-03-05");
    EXPECT_EQ(valor(prov, 2, 2), "MXRF11");
    // 0.10 for each of the 100 units held gives 10.
    EXPECT_EQ((*celula(prov, 2, 6))["valor"], 10.0);
    EXPECT_EQ(valor(*aba(d, "Resumo"), 7, 1), "Total aplicado (posições atuais)");
    // 100 units at 10 make 1000, plus the 500 of the other investment.
    EXPECT_EQ(valor(*aba(d, "Resumo"), 7, 2), dinheiro(1500.0));

    gerar_xlsx_investimentos(*banco, pedido("inv_b.xlsx", "B"));
    const Json b = descrever_planilha(pasta / "inv_b.xlsx");
    EXPECT_EQ(coluna(*aba(b, "Posições"), 1), (std::vector<std::string>{"CDB B"}));
    // The income belongs to a ticker held in account A, so filtering by B leaves this sheet with
    // the notice alone.
    EXPECT_EQ(valor(*aba(b, "Proventos"), 2, 1), "Nada neste período.");
    EXPECT_EQ(coluna(*aba(b, "Saldos em conta"), 2), (std::vector<std::string>{"B"}));
}

// Covers the ways an export can end badly: cancelled at different moments, aimed at a folder that
// does not exist, or asked for with the dates reversed. In none of them may a partial file appear
// or an earlier export be lost.
TEST_F(Relatorios, CanceladaOuSemPastaNaoDeixaArquivo) {
    // Linhas bastantes para o progresso ser chamado no meio da aba de despesas.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
        "INSERT INTO despesas(nome, categoria, valor_total, vencimento, status, prioridade, criado_em, atualizado_em) "
        "SELECT 'D' || i, 'Luz', 1, '2026-03-10', 'Pendente', 'Média', '2026-03-01T10:00:00', '2026-03-01T10:00:00' "
        "FROM n");
    const auto destino = pasta / "geral.xlsx";
    {
        // The destination already exists with known content, and the block closes it before the
        // export starts. If the writer opened the destination directly, this content would be lost
        // at the first cancellation.
        std::ofstream antigo(destino);
        antigo << "anterior";
    }
    // 0.0 cancels at the first call, 0.5 in the middle of the work and 0.95 close to the end, when
    // nearly everything has been produced.
    for (const double parar_em : {0.0, 0.5, 0.95}) {
        auto p = pedido("geral.xlsx");
        int chamadas = 0;
        // Returning false asks for the cancellation. For 0.5, calls below half return true and the
        // first one at or above it returns false.
        p.progresso = [&](double f) {
            ++chamadas;
            return f < parar_em;
        };
        EXPECT_THROW(gerar_xlsx_relatorio(*banco, p), PlanilhaCancelada) << parar_em;
        // Guards against a cancellation thrown for some other reason, without the callback having
        // been consulted.
        EXPECT_GE(chamadas, 1);
        std::ifstream lido(destino);
        std::string conteudo((std::istreambuf_iterator<char>(lido)), {});
        // The old content must be intact, which shows that the destination is replaced only when
        // the new workbook is ready.
        EXPECT_EQ(conteudo, "anterior") << parar_em;
        // Nada além do arquivo anterior e da loja ficou na pasta.
        for (const auto& e : std::filesystem::directory_iterator(pasta.caminho()))
            EXPECT_TRUE(e.path().filename() == "geral.xlsx" ||
                        e.path().filename().string().rfind("financeiro_", 0) == 0 || e.path().filename() == "backups")
                << e.path();
    }
    // O progresso chega ao fim numa exportação inteira, sempre crescendo.
    auto p = pedido("geral.xlsx");
    std::vector<double> passos;
    p.progresso = [&](double f) {
        passos.push_back(f);
        return true;
    };
    gerar_xlsx_relatorio(*banco, p);
    ASSERT_FALSE(passos.empty());
    // The exact 1.0 is expected, so a caller can rely on it to close a progress bar.
    EXPECT_EQ(passos.back(), 1.0);
    // is_sorted accepts equal neighbours, so a repeated value passes and only a step backwards
    // fails.
    EXPECT_TRUE(std::is_sorted(passos.begin(), passos.end()));
    // The same path that survived the cancellations now holds the complete workbook, so a
    // successful export does replace an existing file.
    EXPECT_EQ(LeitorXlsx(destino.string()).ler_aba(1).linhas.size(), 1202u);  // títulos, 1200, total

    auto sem_pasta = pedido("x.xlsx");
    // The parent folder is missing, and the export is expected to report that instead of creating
    // it.
    sem_pasta.caminho = pasta / "nao_existe" / "x.xlsx";
    try {
        gerar_xlsx_faturas(*banco, sem_pasta);
        ADD_FAILURE() << "gravou numa pasta que não existe";
    } catch (const ErroValidacao& e) {
        // Only the beginning is compared, since the rest of the message varies with the path and
        // the cause.
        EXPECT_EQ(std::string(e.what()).rfind("Não consegui gravar a planilha em ", 0), 0u) << e.what();
    }
    auto invertido = pedido("y.xlsx");
    // The start falls one day after the end of the period. The request is refused, and the line
    // after the exception checks that no file was left behind.
    invertido.inicio_iso = "2026-04-01";
    EXPECT_THROW(gerar_xlsx_dividas(*banco, invertido), ErroValidacao);
    EXPECT_FALSE(std::filesystem::exists(pasta / "y.xlsx"));
}

TEST(NomeSugerido, TiposEFiltro) {
    // The time is part of the name: 14:35 becomes "1435h", which tells apart exports of the same
    // period made at different times.
    RelogioParado relogio("2026-03-10T14:35:00");
    // "Todas" and the empty filter of the next case give the same piece of the name. Only the
    // general export carries the program's name in front.
    EXPECT_EQ(nome_sugerido_planilha(TipoPlanilha::geral, "Todas", "2026-03-01", "2026-03-31"),
              "quillora_geral_todas_contas_2026-03-01_a_2026-03-31_1435h.xlsx");
    EXPECT_EQ(nome_sugerido_planilha(TipoPlanilha::faturas, "", "2026-03-01", "2026-03-31"),
              "faturas_todas_contas_2026-03-01_a_2026-03-31_1435h.xlsx");
    const std::string com_conta =
        nome_sugerido_planilha(TipoPlanilha::dividas, "Ana - Nubank", "2026-03-01", "2026-03-31");
    // The expected text goes through the same cleaning function, so the test fixes where the
    // account enters the name without repeating the cleaning rules.
    EXPECT_EQ(com_conta, "dividas_" + limpar_nome_arquivo("Ana - Nubank") + "_2026-03-01_a_2026-03-31_1435h.xlsx");
}

}  // namespace
}  // namespace quillora::teste
