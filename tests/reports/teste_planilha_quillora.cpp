// Releitura da planilha geral: de volta para a mesma loja não cria nada; para outra loja traz o
// que falta, respeita as contas desmarcadas e não mexe em saldos que já existem; tudo ou nada.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "reports/apoio_relatorios.h"
#include "reports/planilha_estilizada.h"
#include "reports/planilhas.h"

namespace quillora::teste {
namespace {

using namespace relatorios;

// Fixture for the round trip from store to workbook and back. It relies on the base class for
// banco, the store under test, and pasta, the folder that receives the files.
class ReleituraPlanilha : public LojaRelatorio {
protected:
    // Uma família com duas contas, um cartão, despesas com e sem cartão, investimentos e
    // movimentações, e a exportação geral dela.
    std::filesystem::path exportar() {
        // The account names used further down are built from holder and bank joined by " - ". The
        // card, the investment and the transfer refer to the accounts by that text, so changing a
        // name here means changing it in those calls and in the expectations of the tests.
        banco->adicionar_saldo("Ana", "Nubank", "Banco", 500);
        banco->adicionar_saldo("Bia", "Inter", "Banco", 200);
        banco->adicionar_cartao(
            {.nome = "Roxinho", .limite = 5000, .banco_vinculado = "Ana - Nubank", .ultimos_digitos = "1234"});
        // This expense names a card and no account; its account comes from the one linked to the
        // card. The next expense has neither, which gives the tests one row tied to an account and
        // one tied to none.
        banco->adicionar_despesa(
            {.nome = "Mercado", .categoria = "Cartão", .total = 300.5, .venc = "2026-03-15", .cartao = "Roxinho"});
        banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 90, .venc = "2026-03-20"});
        banco->adicionar_investimento({.tipo = "CDB",
                                       .nome = "CDB Bia",
                                       .valor_aplicado = 1000,
                                       .taxa_anual = 10,
                                       .conta_vinculada = "Bia - Inter"});
        // With no linked account, this investment cannot be excluded by unchecking an account,
        // unlike the one before it.
        banco->adicionar_investimento({.tipo = "Outro", .nome = "Cofre", .valor_aplicado = 50});
        // The transfer must run before the export: it takes the first account from 500 to 475, the
        // balance that another store is later expected to receive.
        banco->transferir_saldo("Ana - Nubank", "Bia - Inter", 25);
        const auto arquivo = pasta / "geral.xlsx";
        // Both due dates fall inside March, so both expenses reach the workbook. The request
        // leaves out the identity and the account filter, so the export covers every account.
        gerar_xlsx_relatorio(*banco, {.caminho = arquivo, .inicio_iso = "2026-03-01", .fim_iso = "2026-03-31"});
        return arquivo;
    }
    // Opens its own connection to the given file, so it can count in a store other than banco and
    // sees what was really committed, not what a Banco object holds in memory.
    int contar_em(const std::filesystem::path& db, const std::string& consulta) {
        SQLite::Database d(db.string());
        return d.execAndGet(consulta).getInt();
    }
};

TEST_F(ReleituraPlanilha, DeVoltaParaAMesmaLojaNaoCriaNada) {
    // Categoria e tipo vazios na loja (vindos de versões antigas) não viram duplicatas na volta.
    sql("INSERT INTO despesas(nome, categoria, valor_total, vencimento, status, prioridade, criado_em, atualizado_em) "
        "VALUES ('Antiga', '', 10, '2026-03-12', 'Pendente', 'Média', '2026-01-01', '2026-01-01')");
    sql("INSERT INTO movimentacoes(tipo, descricao, valor, data_movimento, criado_em) "
        "VALUES ('', 'Sem tipo', 3, '2026-03-05', '2026-03-05T10:00:00')");
    // The export comes after the two direct inserts so that their rows are in the workbook too:
    // the expense above plus the two created by exportar make the three expected below.
    const auto arquivo = exportar();
    // The baseline is taken after exportar, which itself adds rows, and before the import.
    // Movements are counted rather than written as a fixed number because other operations, such
    // as adding a balance, record movements of their own.
    const int despesas = contar("despesas"), movimentos = contar("movimentacoes"),
              investimentos = contar("investimentos"), contas = contar("saldos"), cartoes = contar("cartoes");

    // Sem quem gerou no pedido, o resumo diz a pessoa da loja.
    EXPECT_EQ(valor(*aba(descrever_planilha(arquivo), "Resumo"), 3, 2), "Ana, usuário família");

    // Analysis and writing are separate steps: this call reads the workbook and sorts the accounts
    // into new and existing, and its result is what the writing step receives.
    const AnalisePlanilha a = banco->analisar_planilha_quillora(arquivo);
    EXPECT_TRUE(a.saldos_novos.empty());
    // ASSERT and not EXPECT, because the next line indexes the vector and would read out of bounds
    // if it were empty.
    ASSERT_EQ(a.saldos_existentes.size(), 2u);
    EXPECT_EQ(a.saldos_existentes[0].nome, "Ana - Nubank");
    EXPECT_EQ(a.despesas.size(), 3u);
    EXPECT_EQ(a.investimentos.size(), 2u);
    EXPECT_EQ(a.movimentacoes.size(), static_cast<std::size_t>(movimentos));

    // The empty set means that no account was unchecked, so everything skipped below was skipped
    // for already being in the store.
    const ResumoPlanilha r = banco->gravar_planilha_quillora(a, {});
    // The counters cannot be negative, so a sum of zero proves that each one is zero.
    EXPECT_EQ(r.contas_criadas + r.despesas_novas + r.investimentos_novos + r.movimentacoes_novas + r.cartoes_criados,
              0);
    EXPECT_EQ(r.despesas_puladas, 3);
    EXPECT_EQ(r.investimentos_pulados, 2);
    EXPECT_EQ(r.movimentacoes_puladas, movimentos);
    // The tables are counted again because the summary is only what the import reports; these
    // lines check what it did.
    EXPECT_EQ(contar("despesas"), despesas);
    EXPECT_EQ(contar("movimentacoes"), movimentos);
    EXPECT_EQ(contar("investimentos"), investimentos);
    EXPECT_EQ(contar("saldos"), contas);
    EXPECT_EQ(contar("cartoes"), cartoes);
}

// The target store already holds one of the two exported accounts, with a different balance, which
// exercises both the creation of an account and the preservation of an existing one in a single
// import.
TEST_F(ReleituraPlanilha, OutraLojaRecebeOQueFaltaSemTocarSaldos) {
    const auto arquivo = exportar();
    const auto outro_db = pasta / "financeiro_outra.db";
    Banco outra(outro_db);
    // The current user differs from whoever created the exported rows. That is what gives meaning
    // to the later query on criado_por: the author must come from the workbook, not from the
    // person importing.
    outra.definir_usuario_atual("Caio");
    outra.adicionar_saldo("Bia", "Inter", "Banco", 7);  // já existe aqui, com outro saldo

    const AnalisePlanilha a = outra.analisar_planilha_quillora(arquivo);
    ASSERT_EQ(a.saldos_novos.size(), 1u);
    EXPECT_EQ(a.saldos_novos[0].nome, "Ana - Nubank");
    // 500 minus the 25 transferred. The exported balance already includes the movements, so
    // writing them afterwards must not move it; the same 475 is checked again after the import.
    EXPECT_DOUBLE_EQ(a.saldos_novos[0].valor, 475);
    ASSERT_EQ(a.saldos_existentes.size(), 1u);
    // A análise não grava nada.
    EXPECT_EQ(contar_em(outro_db, "SELECT count(*) FROM saldos"), 1);

    // A caixa da conta existente desmarcada (em outra caixa de letras) pula os investimentos dela.
    const ResumoPlanilha r = outra.gravar_planilha_quillora(a, {"  BIA - INTER "});
    // Only the missing account counts as created; the other one was found by name. The unchecked
    // name was passed with extra spaces and in capitals, so the match ignores both.
    EXPECT_EQ(r.contas_criadas, 1);
    // The investment without an account goes in, and the one linked to the unchecked account is
    // the one skipped.
    EXPECT_EQ(r.investimentos_novos, 1);
    EXPECT_EQ(r.investimentos_pulados, 1);
    // Neither expense depends on the unchecked account: one is tied to the other account through
    // its card, and the other has no account at all.
    EXPECT_EQ(r.despesas_novas, 2);
    EXPECT_GE(r.movimentacoes_novas, 1);
    // The balance stays at the 7 this store already had, whatever the workbook says about the same
    // account.
    EXPECT_DOUBLE_EQ(outra.obter_saldo_por_nome("Bia - Inter")->valor, 7);
    EXPECT_DOUBLE_EQ(outra.obter_saldo_por_nome("Ana - Nubank")->valor, 475);
    // The application date is the day of the import on the fixed clock. This matters for repeated
    // imports, because the date takes part in deciding whether an investment is already there.
    EXPECT_EQ(contar_em(outro_db,
                        "SELECT count(*) FROM investimentos WHERE nome = 'Cofre' AND data_aplicacao = "
                        "'2026-03-10' AND quantidade = 1 AND valor_aplicado = 50"),
              1);
    // Comparing with the summary, instead of a fixed number, ties the two together: each movement
    // reported as new must carry the import note and the original author. The movement rows this
    // store made on its own lack the note and stay out of the count.
    EXPECT_EQ(contar_em(outro_db,
                        "SELECT count(*) FROM movimentacoes WHERE observacao = 'Importado de planilha "
                        "Quillora' AND criado_por = 'Ana'"),
              r.movimentacoes_novas);
    // The card name, total and due date must survive the trip together on the same row, so a
    // single query checks all of them.
    EXPECT_EQ(contar_em(outro_db,
                        "SELECT count(*) FROM despesas WHERE nome = 'Mercado' AND cartao_nome = 'Roxinho' "
                        "AND valor_total = 300.5 AND vencimento = '2026-03-15'"),
              1);

    // De novo no mesmo dia: nada; num dia seguinte, os investimentos entram outra vez.
    const ResumoPlanilha r2 = outra.gravar_planilha_quillora(outra.analisar_planilha_quillora(arquivo), {});
    // The sum is 1 and not 0 because this time no account is unchecked, so the investment left out
    // of the first import is finally accepted.
    EXPECT_EQ(r2.contas_criadas + r2.despesas_novas + r2.movimentacoes_novas + r2.investimentos_novos, 1);
    EXPECT_EQ(r2.investimentos_novos, 1);  // o da conta desmarcada da primeira vez
    // One day later both investments count as new, since their date is the day of the import.
    // Expenses and movements carry their own dates from the workbook, so they are still recognised
    // and nothing is duplicated.
    fixar_relogio("2026-03-11T08:00:00");
    const ResumoPlanilha r3 = outra.gravar_planilha_quillora(outra.analisar_planilha_quillora(arquivo), {});
    EXPECT_EQ(r3.investimentos_novos, 2);
    EXPECT_EQ(r3.despesas_novas + r3.movimentacoes_novas, 0);
}

// Covers what a person may type that the exporter would not write: numbers as text, blank cells,
// padded dates, short rows and sheet names in another letter case.
TEST_F(ReleituraPlanilha, LinhasEscritasAMao) {
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 500);
    banco->adicionar_saldo("Bia", "Inter", "Banco", 10);
    const auto arquivo = pasta / "mao.xlsx";
    {
        // The inner block ends the writer's life before the workbook is read, and fechar has to
        // come first for the file to be complete.
        PastaEstilizada p(arquivo);
        // Each row has a purpose: text in the instalment cells and blank status and author; an
        // expense settled without a payment date; one belonging to the account that will be
        // unchecked; one without a name; and one that stops before the due date. The money columns
        // are counted from zero, so 2 and 3 are the total and the paid value.
        p.nova_aba_estilizada({.nome = "Despesas",
                               .cabecalhos = {"Nome", "Categoria", "Valor total", "Valor pago", "Vencimento", "Status",
                                              "Cartão", "Últimos dígitos", "Parcelado", "Parcela atual",
                                              "Parcelas total", "Criado por", "Titular da conta", "Banco da conta"},
                               .linhas = {{std::string("Geladeira"), std::string("Cartão"), 900.0, 0.0,
                                           std::string("2026-04-10"), std::string(""), std::string("Novo cartão"),
                                           std::string("5555"), std::string("SIM"), std::string("2"), std::string("x"),
                                           std::string(""), std::string("Ana"), std::string("Nubank")},
                                          {std::string("Quitada"),
                                           std::string("Boleto"),
                                           40.0,
                                           40.0,
                                           std::string(" 2026-02-01 "),
                                           std::string("Quitada"),
                                           {},
                                           {},
                                           std::string("Não"),
                                           std::int64_t{3},
                                           std::int64_t{5},
                                           std::string("Zé"),
                                           {},
                                           {}},
                                          {std::string("Da Bia"),
                                           std::string("Luz"),
                                           5.0,
                                           0.0,
                                           std::string("2026-04-01"),
                                           {},
                                           {},
                                           {},
                                           {},
                                           {},
                                           {},
                                           {},
                                           std::string("Bia"),
                                           std::string("Inter")},
                                          {std::string(""), std::string("Luz"), 5.0, 0.0, std::string("2026-04-01")},
                                          {std::string("Sem data"), std::string("Luz"), 5.0}},
                               .colunas_moeda = {2, 3}});
        // A sheet with titles and no rows gets a notice in its first data row. The reader must not
        // take that text for an investment.
        p.nova_aba_estilizada({.nome = "Investimentos",
                               .cabecalhos = {"Nome", "Ticker", "Tipo", "Conta vinculada", "Aplicado"},
                               .colunas_moeda = {4}});
        // The name has spaces around it and starts in lower case, yet it must still be recognised
        // as the movements sheet. There are also no origin or destination columns, so their
        // absence has to be tolerated.
        p.nova_aba_estilizada({.nome = " movimentações ",
                               .cabecalhos = {"Data", "Tipo", "Descrição", "Valor"},
                               .linhas = {{std::string("2026-03-01"), {}, std::string("Pix"), 12.0},
                                          {std::string("2026-03-01"), {}, std::string("Pix"), 12.004}},
                               .colunas_moeda = {3}});
        p.fechar();
    }
    // The analysis keeps even the rows that cannot be saved, which is why five expenses appear;
    // the choice of what to store belongs to the writing step.
    const AnalisePlanilha a = banco->analisar_planilha_quillora(arquivo);
    EXPECT_EQ(a.despesas.size(), 5u);      // a linha TOTAL fica de fora
    EXPECT_TRUE(a.investimentos.empty());  // só o aviso de aba vazia
    EXPECT_EQ(a.movimentacoes.size(), 2u);
    const ResumoPlanilha r = banco->gravar_planilha_quillora(a, {"Bia - Inter"});
    // Of the five rows, two are stored, one is skipped for its account, and two are left out of
    // both counters for lacking a name or a due date.
    EXPECT_EQ(r.despesas_novas, 2);
    EXPECT_EQ(r.despesas_puladas, 1);  // a da conta desmarcada; as sem nome ou data não contam
    // The digits 5555 match no card in the store, so the expense brings its card along.
    EXPECT_EQ(r.cartoes_criados, 1);
    EXPECT_EQ(r.investimentos_novos + r.investimentos_pulados, 0);
    EXPECT_EQ(r.movimentacoes_novas, 1);  // a segunda é igual à primeira a menos de um centavo
    EXPECT_EQ(r.movimentacoes_puladas, 1);
    // A separate connection reads the rows as stored. The file name has to match the one the
    // fixture uses for banco.
    SQLite::Database db((pasta / "financeiro_teste.db").string());
    SQLite::Statement g(db,
                        "SELECT parcelado, parcela_atual, parcelas_total, status, criado_por, prioridade FROM despesas "
                        "WHERE nome = 'Geladeira'");
    // A column can only be read after a step that returned a row, so the test stops here if the
    // expense was not stored.
    ASSERT_TRUE(g.executeStep());
    // "SIM" in capitals counts as yes.
    EXPECT_EQ(g.getColumn(0).getInt(), 1);
    // Both the text "2" and the text "x" end up as 1. The second expense, whose cells hold real
    // integers, keeps its 3 and 5.
    EXPECT_EQ(g.getColumn(1).getInt(), 1);
    EXPECT_EQ(g.getColumn(2).getInt(), 1);
    // Blank or absent cells take defaults: the empty status becomes "Pendente", and the priority,
    // which has no column in this sheet, becomes "Média".
    EXPECT_EQ(g.getColumn(3).getString(), "Pendente");
    EXPECT_EQ(g.getColumn(4).getString(), "Ana");
    EXPECT_EQ(g.getColumn(5).getString(), "Média");
    SQLite::Statement q(db,
                        "SELECT status, data_pagamento IS NULL, vencimento, parcela_atual, parcelas_total, criado_por "
                        "FROM despesas WHERE nome = 'Quitada'");
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(0).getString(), "Quitada");
    // The expense stays settled and its payment date stays null; the import does not make up a
    // date the workbook lacks.
    EXPECT_EQ(q.getColumn(1).getInt(), 1);
    // The spaces typed around the date are gone, which matters because dates are compared as text.
    EXPECT_EQ(q.getColumn(2).getString(), "2026-02-01");
    EXPECT_EQ(q.getColumn(3).getInt(), 3);
    EXPECT_EQ(q.getColumn(4).getInt(), 5);
    EXPECT_EQ(q.getColumn(5).getString(), "Zé");
    const auto cartao = banco->buscar_cartao_por_digitos("5555");
    ASSERT_TRUE(cartao);
    EXPECT_EQ(cartao->nome, "Novo cartão");
    // The linked account is put together from the holder and bank columns of the expense row. The
    // sheet says nothing about a limit, so the card starts with zero.
    EXPECT_EQ(cartao->banco_vinculado, "Ana - Nubank");
    EXPECT_EQ(cartao->limite_total, 0);
    SQLite::Statement m(db, "SELECT tipo, origem FROM movimentacoes WHERE descricao = 'Pix'");
    ASSERT_TRUE(m.executeStep());
    // The blank type is replaced by a default text, while the absent origin stays empty.
    EXPECT_EQ(m.getColumn(0).getString(), "Movimentação");
    EXPECT_EQ(m.getColumn(1).getString(), "");
}

// Fixes the criteria by which an import decides that a row already exists. Looser criteria would
// drop legitimate rows, and stricter ones would duplicate them at each import.
TEST_F(ReleituraPlanilha, BuscasDeSemelhantes) {
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 500);
    banco->adicionar_cartao({.nome = "Roxinho", .limite = 900, .banco_vinculado = "Ana - Nubank"});
    // The ids are kept so that the table can demand the exact row found, not just that some row
    // was found.
    const auto com_cartao = banco->adicionar_despesa(
        {.nome = "Mercado", .categoria = "Cartão", .total = 100, .venc = "2026-03-15", .cartao = "Roxinho"});
    const auto sem_cartao =
        banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 50, .venc = "2026-03-20"});
    struct CasoDespesa {
        const char *nome, *categoria;
        double total;
        const char *venc, *cartao;
        std::int64_t achada;  // 0: nenhuma
    };
    // Each row changes one field of a stored expense. On the total, a difference of 0.009 still
    // matches and one of 0.01 no longer does. Name, category, date and card must be equal, letter
    // case included, and an empty card matches only an expense without a card.
    for (const CasoDespesa& c :
         std::vector<CasoDespesa>{{"Mercado", "Cartão", 100.009, "2026-03-15", "Roxinho", com_cartao},
                                  {"Mercado", "Cartão", 100.01, "2026-03-15", "Roxinho", 0},
                                  {"Mercado", "Cartão", 100, "2026-03-15", "", 0},
                                  {"Mercado", "Cartão", 100, "2026-03-16", "Roxinho", 0},
                                  {"mercado", "Cartão", 100, "2026-03-15", "Roxinho", 0},
                                  {"Luz", "Luz", 49.995, "2026-03-20", "", sem_cartao},
                                  {"Luz", "Água", 50, "2026-03-20", "", 0}}) {
        const auto d = banco->despesa_existe_similar(c.nome, c.categoria, c.total, c.venc, c.cartao);
        EXPECT_EQ(d ? d->id : 0, c.achada) << c.nome << " " << c.total << " " << c.venc << " '" << c.cartao << "'";
    }
    // A direct insert gives full control over sign, type and date, with no side effect on
    // balances.
    sql("INSERT INTO movimentacoes(tipo, descricao, valor, data_movimento, criado_em) "
        "VALUES ('Pix', 'Aluguel', -1200, '2026-03-05', '2026-03-05T10:00:00')");
    struct CasoMov {
        const char* descricao;
        double valor;
        const char *data, *tipo;
        bool achada;
    };
    // The sign counts: 1200 does not match -1200, or an entry could be taken for an exit of the
    // same size. An empty type is a value to compare and not a wildcard.
    for (const CasoMov& c : std::vector<CasoMov>{{"Aluguel", -1200.004, "2026-03-05", "Pix", true},
                                                 {"Aluguel", 1200, "2026-03-05", "Pix", false},
                                                 {"Aluguel", -1200, "2026-03-06", "Pix", false},
                                                 {"Aluguel", -1200, "2026-03-05", "", false}}) {
        const auto m = banco->movimentacao_existe_similar(c.descricao, c.valor, c.data, c.tipo);
        EXPECT_EQ(m.has_value(), c.achada) << c.valor << " " << c.data << " '" << c.tipo << "'";
        // The guard avoids reading an empty optional in the rows where nothing should be found.
        if (m) {
            EXPECT_EQ(m->descricao, "Aluguel");
        }
    }
}

// Goes through four kinds of refusal: a file that is not a workbook, text where a number is
// needed, too many rows, and a workbook with none of the expected sheets. The analysis itself
// refuses all of them, before anything could be written.
TEST_F(ReleituraPlanilha, ArquivoRuimOuNumeroInvalidoNaoGravaNada) {
    const auto ruim = pasta / "ruim.xlsx";
    // The stream is a temporary, destroyed at the end of this statement, so the text is on disk
    // before the next call opens the file.
    std::ofstream(ruim) << "isto não é uma planilha";
    try {
        banco->analisar_planilha_quillora(ruim);
        ADD_FAILURE() << "aceitou um arquivo que não é planilha";
    } catch (const ErroValidacao& e) {
        // rfind with position 0 tests for a prefix. Only the fixed part is compared, because the
        // text after the colon depends on the cause of the failure.
        EXPECT_EQ(
            std::string(e.what()).rfind("Não consegui abrir essa planilha (arquivo corrompido ou inválido?): ", 0), 0u)
            << e.what();
    }
    const auto texto = pasta / "texto.xlsx";
    {
        PastaEstilizada p(texto);
        // This amount is text in Brazilian notation and must be accepted, as must "R$ 10,00" in
        // the next sheet; otherwise the error would point to one of them and not to "dez reais".
        p.nova_aba_estilizada({.nome = "Saldos",
                               .cabecalhos = {"Titular", "Banco", "Tipo", "Valor"},
                               .linhas = {{std::string("Ana"), std::string("Nubank"), {}, std::string("1.234,50")}}});
        p.nova_aba_estilizada({.nome = "Despesas",
                               .cabecalhos = {"Nome", "Valor total", "Vencimento"},
                               .linhas = {{std::string("Luz"), std::string("R$ 10,00"), std::string("2026-03-01")},
                                          {std::string("Água"), std::string("dez reais"), std::string("2026-03-01")}}});
        p.fechar();
    }
    try {
        banco->analisar_planilha_quillora(texto);
        ADD_FAILURE() << "aceitou um valor que não é número";
    } catch (const ErroValidacao& e) {
        EXPECT_STREQ(e.what(),
                     "Na aba \"Despesas\", linha 3, a coluna \"Valor total\" tem \"dez reais\", que não é um número. "
                     "Nada foi importado.");
    }
    // The balances sheet was valid and came before the error, and still nothing from it is in the
    // store.
    EXPECT_EQ(contar("saldos"), 0);

    // Uma aba com mais linhas do que a releitura aceita é recusada inteira, não lida pela metade.
    const auto grande = pasta / "grande.xlsx";
    {
        PastaEstilizada p(grande);
        // The total row is switched off so that the sheet has exactly the number of data rows
        // given below.
        TabelaAba t{.nome = "Movimentações", .cabecalhos = {"Data"}, .linha_total = false};
        // One row above the limit of 200 thousand, the smallest excess that must be refused.
        t.linhas.assign(200'001, LinhaTabela{std::string("2026-03-01")});
        p.nova_aba_estilizada(t);
        p.fechar();
    }
    try {
        banco->analisar_planilha_quillora(grande);
        ADD_FAILURE() << "aceitou uma aba acima do teto de linhas";
    } catch (const ErroValidacao& e) {
        EXPECT_STREQ(e.what(),
                     "A aba \"Movimentações\" passa de 200 mil linhas, mais do que dá para importar de uma vez. "
                     "Divida a planilha e importe as partes. Nada foi importado.");
    }

    // Uma planilha qualquer, sem nenhuma das abas da exportação, é recusada em vez de "importar nada".
    const auto outra = pasta / "outra.xlsx";
    {
        PastaEstilizada p(outra);
        // Even with a summary sheet in place, the workbook is refused: that sheet alone does not
        // identify a general export.
        p.escrever_resumo("Outra coisa", "", "", {});
        p.nova_aba_estilizada({.nome = "Planilha1",
                               .cabecalhos = {"Nome", "Valor"},
                               .linhas = {{std::string("Luz"), 10.0}},
                               .colunas_moeda = {1}});
        p.fechar();
    }
    try {
        banco->analisar_planilha_quillora(outra);
        ADD_FAILURE() << "aceitou uma planilha sem as abas da exportação";
    } catch (const ErroValidacao& e) {
        EXPECT_NE(std::string(e.what()).find("não parece uma exportação geral do Quillora"), std::string::npos)
            << e.what();
    }
}

// Forces an error near the end of the import, when most of the data has already gone in, to prove
// that everything runs in a single transaction.
TEST_F(ReleituraPlanilha, FalhaNoMeioDesfazTudo) {
    const auto arquivo = exportar();
    // The store starts with no rows and no account is added to it, so any count above zero at the
    // end can only be something the failed import left behind.
    Banco outra(pasta / "financeiro_outra.db");
    const AnalisePlanilha a = outra.analisar_planilha_quillora(arquivo);
    // As movimentações são a última etapa: uma recusa do SQLite nelas tem de levar junto contas,
    // cartões, despesas e investimentos já gravados.
    {
        // Write mode has to be requested, since the library opens read-only by default. The
        // trigger is saved in the database file, so it also applies to the connection that outra
        // already has open.
        SQLite::Database db((pasta / "financeiro_outra.db").string(), SQLite::OPEN_READWRITE);
        // The condition on the note limits the refusal to movements written by the import; rows
        // with any other note would still pass.
        db.exec(
            "CREATE TRIGGER recusa BEFORE INSERT ON movimentacoes WHEN NEW.observacao = 'Importado de planilha "
            "Quillora' BEGIN SELECT RAISE(ABORT, 'recusada'); END");
    }
    // Any exception will do, because what matters here is the state of the store afterwards.
    EXPECT_ANY_THROW(outra.gravar_planilha_quillora(a, {}));
    const auto db = pasta / "financeiro_outra.db";
    for (const char* t : {"saldos", "cartoes", "despesas", "investimentos", "movimentacoes"})
        EXPECT_EQ(contar_em(db, std::string("SELECT count(*) FROM ") + t), 0) << t;
}

}  // namespace
}  // namespace quillora::teste
