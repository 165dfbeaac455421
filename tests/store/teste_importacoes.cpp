// Lotes de importação: parcelas projetadas e reconciliadas, desfazer, duplicatas entre arquivos,
// tudo ou nada diante de uma falha de verdade no meio do lote, e a história da conta que soma o
// saldo depois de um extrato.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "importadores/base.h"
#include "loja_teste.h"

namespace quillora::teste {
namespace {

using importadores::CamposLancamento;
using importadores::Lancamento;

// Runs import batches against a store: the three builders below make the entries,
// gravar_importacao writes them as a batch, and the store's own queries or direct SQL show what
// reached the tables. The batch id it returns links the later steps, since undoing a batch and
// bringing a balance up to date both take it. Order matters within a test: the clock, balances and
// cards are set up first, and later batches lean on rows left by earlier ones. For failures and
// cancellations, text copies of six tables taken before and after must be equal.
class Importacoes : public LojaTeste {
protected:
    // Uma linha por registro de cada tabela que um lote pode tocar: duas fotos iguais querem dizer
    // que nada ficou para trás.
    std::string foto_da_loja() {
        // A second connection, opened on the file itself, sees what was committed there and not
        // the state held by the store object.
        SQLite::Database db(arquivo().string());
        std::string foto;
        // A table name can't be a bound parameter, so it is joined into the SQL, from this fixed
        // list. Ordering by rowid makes two reads of unchanged tables give the same text.
        for (const char* tabela : {"despesas", "movimentacoes", "investimentos", "importacoes", "saldos", "cartoes"}) {
            SQLite::Statement st(db, std::string("SELECT * FROM ") + tabela + " ORDER BY rowid");
            foto += std::string("[") + tabela + "]\n";
            while (st.executeStep()) {
                // NULL gets its own mark so that a column going from NULL to an empty string, or
                // back, still changes the text.
                for (int c = 0; c < st.getColumnCount(); ++c)
                    foto += (st.getColumn(c).isNull() ? std::string("<NULL>") : st.getColumn(c).getString()) + "|";
                foto += "\n";
            }
        }
        return foto;
    }
    // Installments of one purchase, sorted by number. In a complete series, index n - 1 holds
    // installment n; once one is missing, the later ones move down. A null group is read as "", so
    // an empty argument would bring back the expenses without a group.
    std::vector<Despesa> serie(const std::string& grupo) {
        std::vector<Despesa> r;
        for (const auto& d : banco->listar_despesas())
            if (d.grupo_parcelamento.value_or("") == grupo) r.push_back(d);
        std::sort(r.begin(), r.end(),
                  [](const Despesa& a, const Despesa& b) { return a.parcela_atual < b.parcela_atual; });
        return r;
    }
};

// Description, purchase date, card and the total of ten stay fixed, while number, amount and due
// date vary. The tests need this: installment 3 at 250 and installment 4 at 260 must still fall in
// the same group.
Lancamento compra_parcelada(int atual, double valor, const std::string& vencimento) {
    return Lancamento(CamposLancamento{.tipo = "despesa",
                                       .descricao = "Geladeira",
                                       .valor = valor,
                                       .data = "2026-06-15",
                                       .fonte = "nubank_csv",
                                       .categoria = "Eletro",
                                       .cartao_nome = "Ana - Nubank - Físico",
                                       .parcelado = true,
                                       .parcela_atual = atual,
                                       .parcelas_total = 10,
                                       .vencimento_fatura = vencimento});
}

// The amount carries its sign: money going out is negative, as with -300 for a payment. The two
// ends may stay empty, and the tests that depend on the account fill them in.
Lancamento movimento(const std::string& descricao, double valor, const std::string& categoria,
                     const std::string& origem = "", const std::string& destino = "") {
    return Lancamento(CamposLancamento{.tipo = "movimentacao",
                                       .descricao = descricao,
                                       .valor = valor,
                                       .data = "2026-03-05",
                                       .fonte = "nubank_extrato_csv",
                                       .categoria = categoria,
                                       .origem = origem,
                                       .destino = destino});
}

// Unlike movimento, an expense takes a positive amount. It is marked as paid and has no card or
// due date; the balance test expects it to be stored as settled on this same date, 2026-03-06.
Lancamento compra_no_debito(const std::string& descricao, double valor) {
    return Lancamento(CamposLancamento{.tipo = "despesa",
                                       .descricao = descricao,
                                       .valor = valor,
                                       .data = "2026-03-06",
                                       .fonte = "nubank_extrato_csv",
                                       .categoria = "Mercado",
                                       .pago = true});
}

TEST_F(Importacoes, ParcelaTresDeDezProjetaASerieEAQuatroDoMesSeguinteReconcilia) {
    // The date decides which projected installments are already past. On 1 September those due 8
    // July and 8 August are behind, and the one due 8 September is still open.
    fixar_relogio("2026-09-01T10:00:00");
    const auto r1 = banco->gravar_importacao({compra_parcelada(3, 250, "2026-09-08")}, "nubank_csv", "fatura_set.csv");
    EXPECT_EQ(r1.quantidade_despesas, 1);
    // Ten installments less the one in the file: two before it and seven after it.
    EXPECT_EQ(r1.quantidade_estimadas, 9);
    EXPECT_EQ(r1.quantidade_reconciliadas, 0);
    // Built with an empty due date and still the group of the stored series, so the due date has
    // no part in it.
    const std::string grupo = compra_parcelada(3, 250, "").grupo_parcelamento;
    // Must stop here if it fails: with an empty group, serie would return unrelated expenses and
    // the checks below would mean nothing.
    ASSERT_FALSE(grupo.empty());

    struct Esperado {
        int n;
        const char* vencimento;
        const char* status;
        bool estimado;
    };
    // Due dates are counted from installment 3, due 2026-09-08, one month per step. Installment 1
    // is two months back, 2026-07-08, and installment 10 is seven months ahead, 2027-04-08, across
    // the turn of the year.
    const Esperado esperado[] = {
        {1, "2026-07-08", "Quitada", true},   {2, "2026-08-08", "Quitada", true},  {3, "2026-09-08", "Pendente", false},
        {4, "2026-10-08", "Pendente", true},  {5, "2026-11-08", "Pendente", true}, {6, "2026-12-08", "Pendente", true},
        {7, "2027-01-08", "Pendente", true},  {8, "2027-02-08", "Pendente", true}, {9, "2027-03-08", "Pendente", true},
        {10, "2027-04-08", "Pendente", true},
    };
    auto s = serie(grupo);
    // Guards the fixed indexes used below, up to s[9].
    ASSERT_EQ(s.size(), 10u);
    for (const auto& e : esperado) {
        const auto& d = s[static_cast<size_t>(e.n - 1)];
        EXPECT_EQ(d.parcela_atual, e.n);
        EXPECT_EQ(d.vencimento.value_or(""), e.vencimento) << e.n;
        EXPECT_EQ(d.status, e.status) << e.n;
        EXPECT_EQ(d.estimado, e.estimado) << e.n;
        // Projected rows belong to the batch that created them, which is what lets undoing it
        // remove the whole series at the end of the test.
        EXPECT_EQ(d.importacao_id, r1.importacao_id) << e.n;
        EXPECT_EQ(d.parcelas_total, 10);
        // As parcelas já vencidas contam como pagas na data do vencimento delas.
        const bool paga = std::string(e.status) == "Quitada";
        EXPECT_DOUBLE_EQ(d.valor_pago, paga ? 250 : 0) << e.n;
        EXPECT_EQ(d.data_pagamento.value_or(""), paga ? e.vencimento : "") << e.n;
    }
    // Projected keys are built on the key of the real installment, here at index 2. Earlier ones
    // add _ant and their number, later ones _est and their number, so installment 1 ends in _ant1
    // and installment 10 in _est10.
    const std::string chave3 = s[2].origem_import_id;
    EXPECT_EQ(s[0].origem_import_id, chave3 + "_ant1");
    EXPECT_EQ(s[9].origem_import_id, chave3 + "_est10");
    // The history counts the real expense and leaves out the nine projected ones.
    EXPECT_EQ(banco->listar_importacoes().at(0).quantidade_despesas, 1);

    // O arquivo do mês seguinte traz a parcela 4: a estimada vira real no mesmo lugar.
    fixar_relogio("2026-10-01T10:00:00");
    // Kept to prove that the projected row is updated in place, not deleted and inserted again
    // under a new id.
    const auto id4 = s[3].id;
    // The amount goes from 250 to 260 on purpose: reconciling has to find the row without relying
    // on an equal amount, and the new amount must reach the installments still ahead.
    const auto r2 = banco->gravar_importacao({compra_parcelada(4, 260, "2026-10-08")}, "nubank_csv", "fatura_out.csv");
    EXPECT_EQ(r2.quantidade_despesas, 0);
    EXPECT_EQ(r2.quantidade_reconciliadas, 1);
    // Installments 5 to 10 already exist from the first batch, so nothing is projected again.
    EXPECT_EQ(r2.quantidade_estimadas, 0);
    // The history now has two batches, newest first. A reconciled installment counts as an expense
    // there, although the returned summary gives it a separate counter and leaves
    // quantidade_despesas at 0.
    EXPECT_EQ(banco->listar_importacoes().at(0).quantidade_despesas, 1);
    s = serie(grupo);
    ASSERT_EQ(s.size(), 10u);
    EXPECT_EQ(s[3].id, id4);
    EXPECT_FALSE(s[3].estimado);
    // The row changes owner: it now belongs to the second batch, so undoing that batch deletes it
    // instead of turning it back into an estimate.
    EXPECT_EQ(s[3].importacao_id, r2.importacao_id);
    EXPECT_EQ(s[3].origem_import_id, compra_parcelada(4, 260, "2026-10-08").origem_import_id);
    EXPECT_DOUBLE_EQ(s[3].valor_total, 260);
    for (int n = 5; n <= 10; ++n) EXPECT_DOUBLE_EQ(s[static_cast<size_t>(n - 1)].valor_total, 260) << n;
    // A real de antes e as estimadas já quitadas ficam como estavam.
    for (int n = 1; n <= 3; ++n) EXPECT_DOUBLE_EQ(s[static_cast<size_t>(n - 1)].valor_total, 250) << n;

    // Desfazer o segundo lote leva a parcela 4 embora de vez; o resto da série fica.
    banco->desfazer_importacao(r2.importacao_id);
    // Nine rows remain and index 3 now holds installment 5, so the checks below look for
    // installment numbers instead of positions.
    s = serie(grupo);
    ASSERT_EQ(s.size(), 9u);
    EXPECT_TRUE(std::none_of(s.begin(), s.end(), [](const Despesa& d) { return d.parcela_atual == 4; }));
    EXPECT_FALSE(banco->buscar_parcela_por_grupo(grupo, 4));
    EXPECT_EQ(banco->buscar_parcela_por_grupo(grupo, 5)->estimado, true);
    EXPECT_FALSE(banco->buscar_parcela_por_grupo("", 5));
    // An undone batch stays in the history with a mark. That is how a second attempt gets a
    // different message from an id that never existed, such as 999.
    EXPECT_TRUE(banco->listar_importacoes().at(0).desfeito);
    EXPECT_EQ(erro([&] { banco->desfazer_importacao(r2.importacao_id); }), "Essa importação já foi desfeita antes.");
    EXPECT_EQ(erro([&] { banco->desfazer_importacao(999); }), "Importação não encontrada.");

    // Desfazer o primeiro tira a série inteira.
    banco->desfazer_importacao(r1.importacao_id);
    EXPECT_TRUE(serie(grupo).empty());
}

TEST_F(Importacoes, ParcelasPosterioresGuardamODiaCortadoPeloMesCurto) {
    auto l = compra_parcelada(1, 50, "2026-01-31");
    l.parcelas_total = 4;
    // A group set by hand replaces the computed one, so the series can be found by a known name.
    l.grupo_parcelamento = "grupo-curto";
    banco->gravar_importacao({l}, "nubank_csv", "f.csv");
    const auto s = serie("grupo-curto");
    ASSERT_EQ(s.size(), 4u);
    // Once February cuts the day it stays cut: 31 January gives 28 February, then 28 March and 28
    // April, not 31 March and 30 April.
    EXPECT_EQ(s[1].vencimento.value_or(""), "2026-02-28");
    EXPECT_EQ(s[2].vencimento.value_or(""), "2026-03-28");
    EXPECT_EQ(s[3].vencimento.value_or(""), "2026-04-28");
}

TEST_F(Importacoes, DuplicatasEntreDoisArquivosEmQualquerQuantidade) {
    // Mais chaves do que cabem numa consulta, para que os blocos de busca se emendem.
    std::vector<Lancamento> primeiro;
    // Text and amount both change with i, from -1 to -1234, so that no two entries share a key.
    for (int i = 0; i < 1234; ++i) primeiro.push_back(movimento("Pix " + std::to_string(i), -1.0 - i, "Pix"));
    primeiro.push_back(compra_no_debito("Padaria", 12.5));
    banco->gravar_importacao(primeiro, "nubank_extrato_csv", "extrato_jan.csv");

    // O segundo arquivo repete metade do primeiro e traz linhas novas.
    std::vector<std::string> chaves{"", ""};
    std::vector<std::string> esperadas;
    // With 1235 entries the even indexes run from 0 to 1234, which makes 618 keys. The last of
    // them is already the expense added at the end.
    for (size_t i = 0; i < primeiro.size(); i += 2) {
        chaves.push_back(primeiro[i].origem_import_id);
        esperadas.push_back(primeiro[i].origem_import_id);
    }
    // The loop has taken this key too, so it is now in both lists twice. The search must cope with
    // the repeat, and the expected list drops it below.
    chaves.push_back(primeiro.back().origem_import_id);  // a despesa também conta
    esperadas.push_back(primeiro.back().origem_import_id);
    for (int i = 0; i < 700; ++i) chaves.push_back(movimento("Novo " + std::to_string(i), 3, "Pix").origem_import_id);
    chaves.push_back(chaves[2]);  // repetida na própria lista
    const auto achadas = banco->verificar_duplicatas_import(chaves);
    // The comparison goes element by element, so the expected keys must be sorted and free of
    // repeats: 619 entries come down to 618.
    std::sort(esperadas.begin(), esperadas.end());
    esperadas.erase(std::unique(esperadas.begin(), esperadas.end()), esperadas.end());
    EXPECT_EQ(std::vector<std::string>(achadas.begin(), achadas.end()), esperadas);
    EXPECT_TRUE(banco->verificar_duplicatas_import({}).empty());
    // Empty keys are ignored, never matched: an entry without a key can't count as already
    // imported.
    EXPECT_TRUE(banco->verificar_duplicatas_import({""}).empty());

    // Apagar o lote do histórico não apaga as linhas: as chaves continuam achadas.
    const auto lote = banco->listar_importacoes().at(0).id;
    // Unlike undoing, this removes the batch from the history and leaves its rows in place, no
    // longer tied to any batch.
    banco->excluir_importacao_historico(lote);
    EXPECT_TRUE(banco->listar_importacoes().empty());
    EXPECT_EQ(contar("movimentacoes WHERE importacao_id IS NOT NULL"), 0);
    // Rows keep their origin key after losing the batch. The 1234 are the movements; the expense
    // lives in the other table.
    EXPECT_EQ(contar("movimentacoes WHERE origem_import_id <> ''"), 1234);
    EXPECT_EQ(banco->verificar_duplicatas_import(chaves).size(), esperadas.size());
    // The batch record is really gone, so the answer is "not found" and not "already undone".
    EXPECT_EQ(erro([&] { banco->excluir_importacao_historico(lote); }), "Importação não encontrada.");
}

TEST_F(Importacoes, ListaOsUltimosLotesDoMaisNovo) {
    // Fifteen batches are more than the ten asked for below, so the cut can be seen.
    for (int i = 1; i <= 15; ++i)
        banco->gravar_importacao({movimento("M" + std::to_string(i), i, "Pix")}, "nubank_extrato_csv",
                                 "extrato_" + std::to_string(i) + ".csv");
    // Zero and a negative limit behave like ten; they don't mean "no rows" or "no limit".
    for (int limite : {10, 0, -1}) {
        const auto lista = banco->listar_importacoes(limite);
        ASSERT_EQ(lista.size(), 10u) << limite;
        // Ids in this new store run from 1 to 15, so the ten newest are 15 down to 6.
        EXPECT_EQ(lista.front().id, 15);
        EXPECT_EQ(lista.back().id, 6);
    }
    const auto l = banco->listar_importacoes(1).at(0);
    EXPECT_EQ(l.arquivo_nome, "extrato_15.csv");
    EXPECT_EQ(l.fonte, "nubank_extrato_csv");
    EXPECT_EQ(l.quantidade_movimentacoes, 1);
    EXPECT_EQ(l.executado_em, AGORA);
    EXPECT_EQ(l.executado_por, "Ana");
    EXPECT_FALSE(l.desfeito);
}

TEST_F(Importacoes, MovimentosInvestimentosRdbECreditosDeFatura) {
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 1000);
    banco->adicionar_cartao({.limite = 5000, .banco_vinculado = "Ana - Nubank"});
    const std::string cartao = "Ana - Nubank - Físico";
    auto compra = Lancamento(CamposLancamento{.tipo = "despesa",
                                              .descricao = "Mercado",
                                              .valor = 300,
                                              .data = "2026-02-20",
                                              .fonte = "nubank_csv",
                                              .categoria = "",
                                              .cartao_nome = cartao,
                                              .vencimento_fatura = "2026-03-15"});
    // The credit is tied to the card by name and marked as reducing its invoice. The copy without
    // a card, below, has the same mark but no invoice to reach.
    auto pagamento = movimento("Pagamento recebido", -300, "");
    pagamento.cartao_nome = cartao;
    pagamento.abate_fatura = true;
    auto pagamento_sem_cartao = movimento("Pagamento recebido", -50, "");
    pagamento_sem_cartao.abate_fatura = true;
    auto cdb = Lancamento(CamposLancamento{.tipo = "investimento",
                                           .descricao = "CDB Banco X",
                                           .valor = 2000,
                                           .data = "2026-03-01",
                                           .fonte = "nubank_extrato_csv",
                                           .conta_vinculada = "Ana - Nubank",
                                           .tipo_investimento = "CDB"});
    // Same data as the CDB with a type that needs a ticker, which is left empty.
    auto acao_sem_ticker = cdb;
    acao_sem_ticker.descricao = "Ações sem código";
    acao_sem_ticker.tipo_investimento = "Ação";
    // The payment comes ahead of the purchase it settles, so the credit can only work if it is
    // applied once the purchases are in the store.
    const auto r = banco->gravar_importacao(
        {pagamento, compra, cdb, cdb, acao_sem_ticker, movimento("Aplicação", -1500, "Aplicação RDB", "Ana - Nubank"),
         movimento("Aplicação", -700, "Aplicação RDB", "Externo"), pagamento_sem_cartao},
        "nubank_csv", "C:\\Users\\ana\\Downloads/fatura.csv");
    EXPECT_EQ(r.quantidade_despesas, 1);
    // Two payments and two applications. The RDB investment created from one application does not
    // enter the investment counter, which stays at 1 for the CDB.
    EXPECT_EQ(r.quantidade_movimentacoes, 4);
    // O mesmo CDB duas vezes entra uma; o tipo que pede código fica de fora sem derrubar o arquivo.
    EXPECT_EQ(r.quantidade_investimentos, 1);
    // Amounts are compared with a small tolerance: 2000.004 still matches the stored 2000, while
    // 2000.02 below does not.
    const auto similar = banco->investimento_existe_similar("CDB Banco X", "CDB", "", 2000.004, "2026-03-01");
    ASSERT_TRUE(similar);
    EXPECT_EQ(similar->conta_vinculada, "Ana - Nubank");
    EXPECT_FALSE(banco->investimento_existe_similar("CDB Banco X", "CDB", "", 2000.02, "2026-03-01"));
    // RDB só para a conta da família, nunca para "Externo".
    EXPECT_EQ(contar("investimentos WHERE nome = 'RDB - Ana - Nubank' AND valor_aplicado = 1500"), 1);
    EXPECT_EQ(contar("investimentos WHERE nome LIKE 'RDB - Externo%'"), 0);
    // O pagamento vem antes da compra no arquivo e mesmo assim a quita; sem cartão, nada se abate.
    const auto d = banco->listar_despesas().at(0);
    // The purchase arrived with a card and an empty category, and the store filled the category
    // in.
    EXPECT_EQ(d.categoria, "Cartão");
    EXPECT_EQ(d.status, "Quitada");
    EXPECT_DOUBLE_EQ(d.valor_pago, 300);
    const auto m = banco->listar_movimentacoes(120, "Pagamento recebido");
    ASSERT_EQ(m.size(), 2u);
    // The entry had no category, so the type names the invoice payment. The prefix "Importação - "
    // is what com_sinal relies on to know that the amount already has its sign.
    EXPECT_EQ(m[0].tipo, "Importação - Pagamento de fatura");
    // The reference is the source of the entry itself, not the "nubank_csv" given for the batch.
    EXPECT_EQ(m[0].referencia, "nubank_extrato_csv");
    EXPECT_EQ(m[0].observacao, "Importado de fatura.csv");
    // Só o nome do arquivo vai para a loja, nunca a pasta de quem importou.
    EXPECT_EQ(banco->listar_importacoes().at(0).arquivo_nome, "fatura.csv");
    EXPECT_EQ(m[0].data_movimento, "2026-03-05");
    // The sign from the file is kept in the stored movement.
    EXPECT_LT(m[0].valor, 0);
    // O lote não mexe no saldo.
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Nubank"), 1000);
}

TEST_F(Importacoes, RegistroQueALojaNaoAceitaRecusaOArquivoInteiroNomeandoALinha) {
    const auto antes = foto_da_loja();
    // One cent above the highest amount accepted, 999,999,999,999.99.
    auto grande = movimento("Herança", 1e12, "Pix");
    auto data_ruim = compra_no_debito("Feira", 10);
    data_ruim.data = "2026-02-31";
    auto parcela_ruim = compra_parcelada(5, 10, "2026-04-10");
    parcela_ruim.parcelas_total = 3;
    const struct {
        Lancamento l;
        const char* mensagem;
    } casos[] = {
        {grande, "Lançamento 2 (\"Herança\"): Valor acima do limite permitido (R$ 999.999.999.999,99)."},
        {data_ruim, "Lançamento 2 (\"Feira\"): data inválida \"2026-02-31\"."},
        {parcela_ruim, "Lançamento 2 (\"Geladeira\"): parcela 5/3 inválida."},
    };
    // The good entry goes first in each batch. The bad one is therefore number 2 in the message,
    // counting from 1, and an "Ok" row left behind would show up in the comparison of the tables.
    for (const auto& c : casos) {
        EXPECT_EQ(erro([&] { banco->gravar_importacao({movimento("Ok", 1, "Pix"), c.l}, "x", "x.csv"); }), c.mensagem);
        EXPECT_EQ(foto_da_loja(), antes) << c.mensagem;
    }
    // No limite exato, entra.
    EXPECT_EQ(
        banco->gravar_importacao({movimento("Limite", -999999999999.99, "Pix")}, "x", "x.csv").quantidade_movimentacoes,
        1);
}

TEST_F(Importacoes, FalhaOuCancelamentoNoMeioNaoDeixaNadaDoLote) {
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 1000);
    banco->adicionar_cartao({.limite = 5000, .banco_vinculado = "Ana - Nubank"});
    const std::string cartao = "Ana - Nubank - Físico";
    // An older open expense on the same card, due after installment 3. It shows whether a failed
    // batch also takes back changes to rows that it did not create.
    banco->adicionar_despesa(
        {.nome = "Compra antiga", .categoria = "Cartão", .total = 200, .venc = "2026-03-15", .cartao = cartao});
    auto pagamento = movimento("Pagamento recebido", -200, "");
    pagamento.cartao_nome = cartao;
    pagamento.abate_fatura = true;
    auto cdb = Lancamento(CamposLancamento{.tipo = "investimento",
                                           .descricao = "CDB Banco X",
                                           .valor = 2000,
                                           .data = "2026-03-01",
                                           .fonte = "nubank_extrato_csv",
                                           .tipo_investimento = "CDB"});
    // These four entries reach investments, movements, a projected series and the credit on an
    // older expense; the 600 purchases make the batch long enough to be stopped midway, 604
    // entries in total.
    std::vector<Lancamento> arquivo_lote{cdb, movimento("Aplicação", -1500, "Aplicação RDB", "Ana - Nubank"),
                                         compra_parcelada(3, 100, "2026-03-08"), pagamento};
    for (int i = 0; i < 600; ++i) arquivo_lote.push_back(compra_no_debito("Compra " + std::to_string(i), 1 + i));
    // Taken after the setup, so the balance, the card and the old purchase must also come back
    // unchanged.
    const auto antes = foto_da_loja();
    auto copias = [&] {
        std::error_code ec;
        // With an error code, a folder that can't be opened gives an end iterator instead of an
        // exception, so the count is zero while there are no copies yet.
        return std::distance(std::filesystem::directory_iterator(pasta / "backups", ec),
                             std::filesystem::directory_iterator());
    };
    const auto copias_antes = copias();

    // The first trigger lets the table reach 300 rows, old purchase included, and aborts the next
    // insert; a full batch would reach 611. The second aborts when the store updates the batch
    // record.
    const struct {
        const char* caso;
        const char* gatilho;  // SQL montado pelo teste, nunca por dado de fora
        int cancelar_em;      // chamada de progresso que pede para parar (-1: nunca)
    } casos[] = {
        {"falha na 300ª despesa",
         "CREATE TRIGGER falha BEFORE INSERT ON despesas WHEN (SELECT count(*) FROM despesas) >= 300 "
         "BEGIN SELECT RAISE(ABORT, 'falha provocada'); END",
         -1},
        {"falha depois dos créditos de fatura",
         "CREATE TRIGGER falha BEFORE UPDATE ON importacoes BEGIN SELECT RAISE(ABORT, 'falha provocada'); END", -1},
        {"cancelado no meio", "", 2},
        {"cancelado no fim", "", 3},
    };
    for (const auto& c : casos) {
        if (*c.gatilho) sql(c.gatilho);
        int chamadas = 0;
        // Returning false asks the import to stop. Calls are counted from 0, so with cancelar_em
        // at 2 the first two go on and the third stops; -1 is never reached.
        importadores::Progresso progresso = [&](std::size_t, std::size_t total) {
            EXPECT_EQ(total, arquivo_lote.size());
            return chamadas++ != c.cancelar_em;
        };
        bool falhou = false;
        try {
            banco->gravar_importacao(arquivo_lote, "nubank_extrato_csv", "extrato.csv", progresso);
        } catch (const importadores::ImportacaoCancelada&) {
            // A cancellation counts only in the cases that asked for one. Other exceptions must
            // carry the trigger's text, and finishing without an exception leaves falhou false, so
            // an unrelated error can't pass for the expected one.
            falhou = c.cancelar_em >= 0;
        } catch (const std::exception& e) {
            falhou = std::string(e.what()).find("falha provocada") != std::string::npos;
        }
        EXPECT_TRUE(falhou) << c.caso;
        EXPECT_EQ(foto_da_loja(), antes) << c.caso;
        // The cases share one trigger name, and a trigger left in place would also break the cases
        // after it.
        if (*c.gatilho) sql("DROP TRIGGER falha");
    }
    // Cada tentativa tirou antes a sua cópia da loja.
    EXPECT_GT(copias(), copias_antes);

    // Sem a falha, o mesmo arquivo grava tudo o que as tentativas desfizeram, como o lote 1.
    const auto r = banco->gravar_importacao(arquivo_lote, "nubank_extrato_csv", "extrato.csv");
    // The four failed attempts used up no batch id.
    EXPECT_EQ(r.importacao_id, 1);
    EXPECT_EQ(r.quantidade_investimentos, 1);
    // The old purchase, the ten installments of the series and the 600 debit purchases: 611 rows.
    EXPECT_EQ(contar("despesas"), 1 + 10 + 600);
    EXPECT_EQ(contar("investimentos WHERE nome = 'RDB - Ana - Nubank'"), 1);
    // O pagamento de 200 quita primeiro a parcela 3 (vence antes) e paga o resto da compra antiga.
    EXPECT_EQ(texto("SELECT status FROM despesas WHERE parcela_atual = 3 AND estimado = 0"), "Quitada");
    // Installment 3 takes 100 of the 200 paid, which leaves 100 for a purchase of 200: it stays
    // half paid.
    EXPECT_DOUBLE_EQ(numero("SELECT valor_pago FROM despesas WHERE nome = 'Compra antiga'"), 100);
}

// Sentido do dinheiro de cada movimentação para a conta: as do extrato já guardam o sinal.
double com_sinal(const Movimentacao& m, const std::string& conta) {
    // Searching backwards from position 0 tests for a prefix. An amount from a statement is used
    // as it is, so -200.5 counts as -200.5; the account only has to be at one of the two ends.
    if (m.tipo.rfind("Importação - ", 0) == 0) return (m.origem == conta || m.destino == conta) ? m.valor : 0.0;
    // These types store a positive amount, so the sign comes from the side the account is on: out
    // when it is the origin, in when it is the destination.
    if (m.tipo == "Pagamento de despesa" || m.tipo == "Saída de saldo") return m.origem == conta ? -m.valor : 0.0;
    if (m.tipo == "Entrada de saldo") return m.destino == conta ? m.valor : 0.0;
    // A type not handled above fails the test instead of silently dropping out of the sum.
    ADD_FAILURE() << "tipo sem sentido conhecido: " << m.tipo;
    return 0;
}

TEST_F(Importacoes, SaldoPeloExtratoFechaComAHistoriaDaConta) {
    const std::string conta = "Ana - Nubank", outra = "Beto - Inter";
    for (const auto& [titular, banco_nome, ancora] : {std::tuple{"Ana", "Nubank", 1000.0}, {"Beto", "Inter", 100.0}}) {
        const auto id = banco->adicionar_saldo(titular, banco_nome, "Banco", 0);
        // The anchor comes before the March entries, so they add to it. The previous balance
        // checked below is this 1000, not the 0 the account was created with.
        banco->registrar_saldo_historico(id, "2026-02-28", ancora, "extrato");
    }
    // O extrato como a tela o entrega: entradas com a conta no destino, saídas com ela na origem.
    const auto r = banco->gravar_importacao({movimento("Salário", 3000, "Salário", "Externo", conta),
                                             movimento("Pix enviado", -200.5, "Pix", conta, "Externo"),
                                             movimento("Aplicação", -500, "Aplicação RDB", conta, "Externo"),
                                             compra_no_debito("Mercado", 150.25), compra_no_debito("Farmácia", 49.75)},
                                            "nubank_extrato_csv", "extrato_mar.csv");
    // Compra no débito de um extrato já aconteceu: paga, nunca em aberto.
    for (const auto& d : banco->listar_despesas()) {
        EXPECT_EQ(d.status, "Quitada") << d.nome;
        EXPECT_DOUBLE_EQ(d.valor_pago, d.valor_total) << d.nome;
        EXPECT_EQ(d.data_pagamento.value_or(""), "2026-03-06") << d.nome;
    }
    // The same batch is given twice and must count once. Debit purchases name no account, so this
    // call is what charges them to one, writing their payments as movements.
    const auto saldo = banco->atualizar_saldo_pelo_extrato(conta, {r.importacao_id, r.importacao_id});
    EXPECT_DOUBLE_EQ(saldo.anterior, 1000);
    // The variation is 2099.5, and 1000 plus 2099.5 gives the 3099.5 below.
    EXPECT_DOUBLE_EQ(saldo.variacao, 3000 - 200.5 - 500 - 150.25 - 49.75);
    EXPECT_DOUBLE_EQ(saldo.novo, 3099.5);
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel(conta), 3099.5);
    // Acertar o saldo não é um segundo movimento: nenhum ajuste repete o que o extrato já disse.
    EXPECT_EQ(contar("movimentacoes WHERE tipo IN ('Entrada de saldo', 'Saída de saldo')"), 0);

    // Um extrato que levaria a conta abaixo de zero: o que falta até zero fica como ajuste.
    const auto r2 = banco->gravar_importacao({movimento("Boleto", -300, "Pix", outra, "Externo")}, "nubank_extrato_csv",
                                             "extrato_beto.csv");
    // 100 less 300 would be -200. The balance stops at 0, and the missing 200 goes in as the
    // single "Entrada de saldo" counted below.
    EXPECT_DOUBLE_EQ(banco->atualizar_saldo_pelo_extrato(outra, {r2.importacao_id}).novo, 0);
    EXPECT_EQ(contar("movimentacoes WHERE tipo = 'Entrada de saldo'"), 1);

    // Opened again so that the sums come from what was stored, not from anything held in memory.
    reabrir();
    for (const auto& [nome, ancora] : {std::pair{conta, 1000.0}, {outra, 100.0}}) {
        double soma = ancora;
        for (const auto& m : banco->listar_movimentacoes_da_conta(nome)) soma += com_sinal(m, nome);
        // Anchor plus signed movements must give the balance: 100 - 300 + 200 = 0 for the second
        // account. Adding doubles one by one can leave a tiny difference, hence the tolerance.
        EXPECT_NEAR(soma, banco->saldo_disponivel(nome), 1e-9) << nome;
    }
    // Desfazer o extrato leva junto os pagamentos que o acerto escreveu.
    banco->desfazer_importacao(r.importacao_id);
    EXPECT_EQ(contar("movimentacoes WHERE tipo = 'Pagamento de despesa'"), 0);

    // Each call has one thing wrong: first an unknown account with a valid batch, then a known
    // account with a batch already undone.
    EXPECT_EQ(erro([&] { banco->atualizar_saldo_pelo_extrato("Ninguém", {r2.importacao_id}); }),
              "Conta/saldo não encontrado.");
    EXPECT_EQ(erro([&] { banco->atualizar_saldo_pelo_extrato(conta, {r.importacao_id}); }),
              "Essa importação já foi desfeita antes.");
}

}  // namespace
}  // namespace quillora::teste
