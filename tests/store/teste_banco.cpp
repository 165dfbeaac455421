// Abertura, esquema, migrações, renumeração, configurações, relatórios e indicadores.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "comum/pasta_temp.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "store/banco.h"

using namespace quillora;
namespace fs = std::filesystem;

namespace {

// Exercises Banco against real SQLite files in a temporary folder, from creating and migrating a
// store to refusing unusable files, renumbering ids and sharing one store between threads. Many
// tests alternate two routes to the same path: a raw SQLite connection builds a situation or reads
// back what was stored, and Banco opens the file and acts on it. The inner braces matter, because
// they close one side before the other starts. No Banco is opened by the fixture itself, so a test
// can prepare the file before the first open. The clock is fixed for each test because opening a
// store records a snapshot under the current day.
class BancoTeste : public ::testing::Test {
protected:
    // Must run before a Banco is opened: the historico row written on opening takes its date from
    // this clock, and tests look it up as 2026-03-10.
    void SetUp() override { fixar_relogio("2026-03-10T09:30:00"); }
    void TearDown() override { liberar_relogio(); }
    // Gives the path only. The file does not exist until a Banco, or a raw connection with
    // OPEN_CREATE, makes it.
    fs::path arquivo() const { return pasta / "financeiro.db"; }
    // googletest builds a new fixture object for each test, so this member gives each one its own
    // folder and no store is carried over.
    teste::PastaTemp pasta;
};

// Binary mode avoids newline translation, so two results can be compared byte for byte to prove
// that a refused file was left alone.
std::string ler_tudo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

// Pins the schema of a new store, column order included, since comparing vectors also compares
// positions. A migrated store keeps another order: titular_nome is third in saldos here but
// seventh in the test below. Code that reads these tables should therefore go by column name, not
// by position.
TEST_F(BancoTeste, LojaNovaTemTodasAsTabelasEColunasEmOrdem) {
    Banco banco(arquivo());
    const std::vector<std::pair<std::string, std::vector<std::string>>> esperado = {
        {"saldos",
         {"id", "nome", "titular_nome", "banco_nome", "tipo", "valor", "criado_em", "atualizado_em",
          "proximo_pagamento_ativo", "proximo_pagamento_valor", "proximo_pagamento_data", "proximo_pagamento_descricao",
          "criado_por", "atualizado_por"}},
        {"despesas",
         {"id",
          "nome",
          "categoria",
          "valor_total",
          "valor_pago",
          "vencimento",
          "status",
          "prioridade",
          "juros_dia",
          "cartao_nome",
          "permanente",
          "data_pagamento",
          "parcelado",
          "parcelas_total",
          "parcela_atual",
          "grupo_parcelamento",
          "juros_parcelado_mes",
          "criado_em",
          "atualizado_em",
          "estimado",
          "conta_vinculada",
          "criado_por",
          "atualizado_por",
          "origem_import_id",
          "importacao_id",
          "linha_digitavel"}},
        {"cartoes",
         {"id", "nome", "limite_total", "juros_mes", "juros_parcelado_mes", "fechamento", "vencimento",
          "banco_vinculado", "criado_em", "atualizado_em", "ultimos_digitos", "tipo", "criado_por", "atualizado_por"}},
        {"relatorios_gerados", {"id", "tipo", "caminho", "periodo_inicio", "periodo_fim", "criado_em"}},
        {"proventos",
         {"id", "ticker", "nome", "data_com", "data_pagamento", "valor", "status", "fonte", "conta_destino",
          "creditado_saldo", "criado_em", "atualizado_em", "criado_por", "atualizado_por"}},
        {"investimentos",
         {"id",
          "tipo",
          "nome",
          "ticker",
          "quantidade",
          "preco_medio",
          "valor_aplicado",
          "taxa_anual",
          "vencimento",
          "data_aplicacao",
          "conta_vinculada",
          "cotacao_atual",
          "atualizado_em",
          "criado_em",
          "rentabilidade_tipo",
          "rentabilidade_valor",
          "preco_atual",
          "valor_atual",
          "rendimento_bruto_estimado",
          "rendimento_liquido_estimado",
          "imposto_estimado",
          "iof_estimado",
          "observacao",
          "fonte_atualizacao",
          "classe_tributaria",
          "selic_comparacao",
          "taxa_atual",
          "criado_por",
          "atualizado_por"}},
        {"config", {"chave", "valor"}},
        {"indicadores", {"chave", "valor", "texto", "atualizado_em"}},
        {"tesouro_titulos", {"id", "nome", "vencimento", "taxa", "preco", "data_base", "fonte", "atualizado_em"}},
        {"movimentacoes",
         {"id", "tipo", "descricao", "valor", "origem", "destino", "referencia", "data_movimento", "criado_em",
          "observacao", "criado_por", "atualizado_por", "origem_import_id", "importacao_id"}},
        {"historico",
         {"data", "saldo_total", "divida_total", "investimento_total", "limite_total", "limite_disponivel",
          "situacao_liquida"}},
        {"saldo_historico", {"id", "saldo_id", "data", "valor", "fonte", "criado_em"}},
        {"importacoes",
         {"id", "fonte", "arquivo_nome", "quantidade_despesas", "quantidade_movimentacoes", "quantidade_duplicadas",
          "executado_em", "executado_por", "desfeito", "quantidade_investimentos"}},
    };
    // The table name is streamed so that a mismatch says which table it came from, and EXPECT lets
    // the loop go on to the remaining tables.
    for (const auto& [tabela, colunas] : esperado) EXPECT_EQ(banco.cols(tabela), colunas) << tabela;

    // SQLiteCpp opens read-only by default, so these checks cannot alter the store while banco
    // still has it open.
    SQLite::Database db(arquivo().string());
    // Opening alone has already written one snapshot, dated by the fixed clock, with totals of
    // zero because the store has no data yet.
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM historico").getInt(), 1);
    EXPECT_EQ(db.execAndGet("SELECT data FROM historico").getString(), "2026-03-10");
    EXPECT_EQ(db.execAndGet("SELECT saldo_total + divida_total + investimento_total + limite_total + "
                            "limite_disponivel + situacao_liquida FROM historico")
                  .getDouble(),
              0.0);
    // Opening writes no default settings. A missing key is answered by the default that the caller
    // of get_config passes.
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM config").getInt(), 0);
    // Abrir de novo não muda nada (migrações idempotentes).
    Banco outra(arquivo());
    // Both Banco objects are alive here, so a second open within the same process succeeds. The
    // unchanged list shows that the second pass did not add a column again.
    EXPECT_EQ(outra.cols("saldos"), esperado[0].second);
}

// Builds a store with older, narrower tables by hand and lets Banco migrate it. Columns must be
// added after the existing ones, old rows must survive with usable values, and the tables that are
// absent are not created here by hand.
TEST_F(BancoTeste, SaldosAntigosGanhamColunasNoFimEGuardamOsDados) {
    {
        // OPEN_CREATE is needed because no Banco has made the file yet. The closing brace ends
        // this connection before Banco migrates the file.
        SQLite::Database db(arquivo().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(
            "CREATE TABLE saldos (id INTEGER PRIMARY KEY AUTOINCREMENT, nome TEXT UNIQUE NOT NULL, valor REAL "
            "DEFAULT 0, criado_em TEXT NOT NULL, atualizado_em TEXT NOT NULL)");
        db.exec("INSERT INTO saldos(nome, valor, criado_em, atualizado_em) VALUES ('Nubank', 120.5, 'a', 'b')");
        // The semicolon and SQL word in the name, and the negative balance, check that migration
        // treats stored values as plain data and keeps them as they are.
        db.exec("INSERT INTO saldos(nome, valor, criado_em, atualizado_em) VALUES ('Caixa; DROP', -3, 'c', 'd')");
        // Despesas e cartões de uma versão anterior, sem as colunas das migrações.
        db.exec(
            "CREATE TABLE despesas (id INTEGER PRIMARY KEY AUTOINCREMENT, nome TEXT NOT NULL, categoria TEXT NOT "
            "NULL, valor_total REAL NOT NULL, valor_pago REAL DEFAULT 0, vencimento TEXT, status TEXT NOT NULL, "
            "prioridade TEXT NOT NULL, juros_dia REAL DEFAULT 0, cartao_nome TEXT)");
        db.exec(
            "INSERT INTO despesas(nome, categoria, valor_total, valor_pago, vencimento, status, prioridade) "
            "VALUES ('Luz', 'Luz', 80, 0, '2026-03-20', 'Pendente', 'Média')");
        db.exec(
            "CREATE TABLE historico (data TEXT PRIMARY KEY, saldo_total REAL NOT NULL, divida_total REAL NOT "
            "NULL, situacao_liquida REAL NOT NULL)");
        // The values are matched by position to the four old columns: date, balance 10, debt 5,
        // net position 5.
        db.exec("INSERT INTO historico VALUES ('2026-03-01', 10, 5, 5)");
    }
    Banco banco(arquivo());
    // The five original columns keep their places and nine are appended, giving the same fourteen
    // names as a new store in a different order.
    EXPECT_EQ(banco.cols("saldos"),
              (std::vector<std::string>{"id", "nome", "valor", "criado_em", "atualizado_em", "tipo", "titular_nome",
                                        "banco_nome", "proximo_pagamento_ativo", "proximo_pagamento_valor",
                                        "proximo_pagamento_data", "proximo_pagamento_descricao", "criado_por",
                                        "atualizado_por"}));
    const auto contas = banco.listar_saldos();
    ASSERT_EQ(contas.size(), 2u);
    for (const auto& c : contas) {
        EXPECT_EQ(c.tipo, "Banco");
        EXPECT_EQ(c.titular_nome, "");
        // This value comes from each row's own name, so it cannot be a constant column default;
        // the migration has to fill it row by row.
        EXPECT_EQ(c.banco_nome, c.nome);
    }
    EXPECT_DOUBLE_EQ(banco.saldo_disponivel("Nubank"), 120.5);
    EXPECT_DOUBLE_EQ(banco.saldo_disponivel("Caixa; DROP"), -3);
    const auto d = banco.obter_despesa(1);
    // ASSERT stops the test here if the expense is missing, since the next lines dereference the
    // optional.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->nome, "Luz");
    EXPECT_DOUBLE_EQ(d->valor_total, 80);
    // Rows older than instalments read as a single payment, 1 of 1 in total, not as zero
    // instalments.
    EXPECT_EQ(d->parcelas_total, 1);
    EXPECT_EQ(d->conta_vinculada, "");
    EXPECT_EQ(banco.cols("historico").back(), "limite_disponivel");
    // A foto antiga fica; a de hoje é acrescentada.
    SQLite::Database db(arquivo().string());
    EXPECT_EQ(db.execAndGet("SELECT saldo_total FROM historico WHERE data = '2026-03-01'").getDouble(), 10.0);
    // 80 is the one open expense, Luz, with a total of 80 and nothing paid. The date is the
    // primary key of historico, so today's row sits beside the one from 2026-03-01.
    EXPECT_DOUBLE_EQ(db.execAndGet("SELECT divida_total FROM historico WHERE data = '2026-03-10'").getDouble(), 80.0);
}

// A loja de uma versão que ainda não guardava a linha do boleto: a coluna entra no fim, as
// despesas continuam lá, e uma versão antiga que grava com a sua lista de colunas segue gravando.
TEST_F(BancoTeste, LojaSemLinhaDigitavelGanhaAColunaNoFim) {
    {
        Banco banco(arquivo());
        banco.adicionar_despesa({.nome = "Água", .categoria = "Água", .total = 64.3, .venc = "2026-03-25"});
    }
    {
        SQLite::Database db(arquivo().string(), SQLite::OPEN_READWRITE);
        // Turns a current store back into an older one. With this column gone importacao_id is the
        // last, which is why it is expected just before linha_digitavel after the migration.
        db.exec("ALTER TABLE despesas DROP COLUMN linha_digitavel");
    }
    {
        Banco banco(arquivo());
        const auto colunas = banco.cols("despesas");
        EXPECT_EQ(colunas.back(), "linha_digitavel");
        EXPECT_EQ(colunas[colunas.size() - 2], "importacao_id");
        const auto d = banco.obter_despesa(1);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->nome, "Água");
        EXPECT_DOUBLE_EQ(d->valor_total, 64.3);
        // The expense saved before the column existed reads as empty text, so callers need no
        // separate case for it.
        EXPECT_EQ(d->linha_digitavel, "");
    }
    {
        SQLite::Database db(arquivo().string(), SQLite::OPEN_READWRITE);
        // Leaves out linha_digitavel and several other columns, as an older writer would. This
        // works only while columns added later accept being omitted, so a new NOT NULL column
        // without a default would break it.
        db.exec(
            "INSERT INTO despesas(nome, categoria, valor_total, status, prioridade, criado_em, atualizado_em) "
            "VALUES ('Gás', 'Luz', 30, 'Pendente', 'Média', 'x', 'x')");
    }
    Banco banco(arquivo());
    EXPECT_EQ(banco.obter_despesa(2)->linha_digitavel, "");
    EXPECT_EQ(banco.cols("despesas").back(), "linha_digitavel");
}

// Covers both forms of a missing bank name, empty text and NULL. The first Banco is opened and
// closed at once just to create the tables.
TEST_F(BancoTeste, ContaComBancoVazioRecebeONomeAoAbrir) {
    { Banco banco(arquivo()); }
    {
        SQLite::Database db(arquivo().string(), SQLite::OPEN_READWRITE);
        db.exec(
            "INSERT INTO saldos(nome, banco_nome, criado_em, atualizado_em) VALUES ('Carteira', '', 'x', 'x'), "
            "('Outra', NULL, 'x', 'x')");
    }
    // The fill happens on opening, so rows inserted by the raw connection are corrected by this
    // new open.
    Banco banco(arquivo());
    EXPECT_EQ(banco.obter_saldo_por_nome("Carteira")->banco_nome, "Carteira");
    EXPECT_EQ(banco.obter_saldo_por_nome("Outra")->banco_nome, "Outra");
}

TEST_F(BancoTeste, ArquivoQueNaoESqliteERecusadoSemSerTocado) {
    const auto p = arquivo();
    {
        std::ofstream f(p, std::ios::binary);
        // The text does not start with the SQLite file signature, and the padding makes it longer
        // than a database header, so the refusal is not just about a short or empty file.
        f << "isto não é um banco; DROP TABLE saldos;\n" << std::string(5000, 'x');
    }
    const auto antes = ler_tudo(p);
    try {
        Banco banco(p);
        // Reached only when the constructor did not throw. FAIL records the failure and returns
        // from the test.
        FAIL() << "abriu um arquivo que não é SQLite";
    } catch (const ErroValidacao& e) {
        // Looks for a fragment of the message, so the text around it may change without breaking
        // the test.
        EXPECT_NE(std::string(e.what()).find("não é um banco de dados SQLite válido"), std::string::npos);
    }
    // Equal bytes show that the check comes before any write; the next line also rules out a
    // journal left beside the file.
    EXPECT_EQ(ler_tudo(p), antes);
    EXPECT_FALSE(fs::exists(p.string() + "-journal"));
}

TEST_F(BancoTeste, ArquivoSomenteLeituraERecusadoSemSerTocado) {
    const auto p = arquivo();
    {
        Banco banco(p);
        banco.set_config("x", "1");
    }
    {
        // Uma loja antiga, sem as colunas novas: abrir com escrita iria migrá-la.
        SQLite::Database db(p.string(), SQLite::OPEN_READWRITE);
        // Gives the opening something to write. With a complete schema the bytes might stay equal
        // simply because there was nothing to migrate.
        db.exec("DROP TABLE importacoes");
    }
    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto antes = ler_tudo(p);
    try {
        Banco banco(p);
        FAIL() << "abriu um arquivo somente leitura";
    } catch (const ErroValidacao& e) {
        EXPECT_NE(std::string(e.what()).find("somente para leitura"), std::string::npos);
    }
    EXPECT_EQ(ler_tudo(p), antes);
    // Restores write access before the test ends, since Windows refuses to delete a file marked
    // read-only.
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
}

// Ids must become 1..n in their existing order, and the AUTOINCREMENT counter must follow. The raw
// connection stays open across later renumerar calls, so it must hold no unfinished statement or
// transaction at those points.
TEST_F(BancoTeste, RenumerarCompactaIdsEAcertaOContador) {
    Banco banco(arquivo());
    {
        SQLite::Database db(arquivo().string(), SQLite::OPEN_READWRITE);
        for (int id : {3, 7, 9})
            db.exec(
                "INSERT INTO despesas(id, nome, categoria, valor_total, status, prioridade, criado_em, "
                "atualizado_em) VALUES (" +
                std::to_string(id) + ", 'd" + std::to_string(id) + "', 'Boleto', 1, 'Pendente', 'Média', 'x', 'x')");
    }
    banco.renumerar("despesas");
    SQLite::Database db(arquivo().string(), SQLite::OPEN_READWRITE);
    std::vector<std::pair<int, std::string>> linhas;
    // The loop steps this statement to its end, which releases its read lock. A half-read SELECT
    // could block the later renumerar, which writes through another connection.
    SQLite::Statement st(db, "SELECT id, nome FROM despesas ORDER BY id");
    while (st.executeStep()) linhas.emplace_back(st.getColumn(0).getInt(), st.getColumn(1).getString());
    // The names show that rows moved rather than being rebuilt: 3, 7 and 9 became 1, 2 and 3 with
    // their own data.
    EXPECT_EQ(linhas, (std::vector<std::pair<int, std::string>>{{1, "d3"}, {2, "d7"}, {3, "d9"}}));
    db.exec(
        "INSERT INTO despesas(nome, categoria, valor_total, status, prioridade, criado_em, atualizado_em) "
        "VALUES ('nova', 'Boleto', 1, 'Pendente', 'Média', 'x', 'x')");
    // Without resetting the counter the next id would be 10, one above the old maximum of 9.
    EXPECT_EQ(db.getLastInsertRowid(), 4);

    db.exec("DELETE FROM despesas");
    // An empty table is a case of its own: the counter has to go back so that the next insert gets
    // id 1.
    banco.renumerar("despesas");
    db.exec(
        "INSERT INTO despesas(nome, categoria, valor_total, status, prioridade, criado_em, atualizado_em) "
        "VALUES ('primeira', 'Boleto', 1, 'Pendente', 'Média', 'x', 'x')");
    EXPECT_EQ(db.getLastInsertRowid(), 1);
    // Renumbering is not open to every table name; saldos is refused with a validation error.
    EXPECT_THROW(banco.renumerar("saldos"), ErroValidacao);

    // Trechos longos descem num comando só; ids negativos de um arquivo editado à mão também se acertam.
    db.exec("DELETE FROM despesas");
    std::vector<int> ids;
    for (int id = 1; id <= 50; ++id)
        if (id != 10) ids.push_back(id);
    ids.push_back(100);
    // The list is now -4, 1 to 9, 11 to 50 and 100, which is 51 rows. Renumbering must move ids
    // both ways: -4 takes 1, 1 to 9 rise to 2 to 10, 11 to 50 stay, and 100 drops to 51. Moving 1
    // up before 2 has left would hit the primary key.
    ids.insert(ids.begin(), -4);
    for (int id : ids)
        db.exec(
            "INSERT INTO despesas(id, nome, categoria, valor_total, status, prioridade, criado_em, atualizado_em) "
            "VALUES (" +
            std::to_string(id) + ", 'd" + std::to_string(id) +
            "', 'Boleto', 1, 'Pendente', 'Média', "
            "'x', 'x')");
    banco.renumerar("despesas");
    SQLite::Statement todos(db, "SELECT id, nome FROM despesas ORDER BY id");
    size_t k = 0;
    while (todos.executeStep()) {
        EXPECT_EQ(todos.getColumn(0).getInt(), static_cast<int>(k + 1));
        EXPECT_EQ(todos.getColumn(1).getString(), "d" + std::to_string(ids[k]));
        ++k;
    }
    // A lost row would merely end the loop early, so the count is checked as well.
    EXPECT_EQ(k, ids.size());
    // Without -4 there are 50 rows: 1 to 9 stay, 11 to 50 drop by one to 10 to 49, and 100 becomes
    // 50. That is where d11 at id 10 and d100 at id 50 come from.
    ids.erase(ids.begin());
    db.exec("DELETE FROM despesas");
    for (int id : ids)
        db.exec(
            "INSERT INTO despesas(id, nome, categoria, valor_total, status, prioridade, criado_em, atualizado_em) "
            "VALUES (" +
            std::to_string(id) + ", 'd" + std::to_string(id) +
            "', 'Boleto', 1, 'Pendente', 'Média', "
            "'x', 'x')");
    banco.renumerar("despesas");
    EXPECT_EQ(db.execAndGet("SELECT nome FROM despesas WHERE id = 10").getString(), "d11");
    EXPECT_EQ(db.execAndGet("SELECT nome FROM despesas WHERE id = 50").getString(), "d100");
    // Reads the counter directly. The explicit insert of id 100 had raised it to 100, so 50 proves
    // it was lowered.
    EXPECT_EQ(db.execAndGet("SELECT seq FROM sqlite_sequence WHERE name = 'despesas'").getInt(), 50);
}

TEST_F(BancoTeste, ConfiguracoesIndicadoresERelatorios) {
    Banco banco(arquivo());
    EXPECT_EQ(banco.get_config("tutorial_1_0_final_visto", "0"), "0");
    // An integer is accepted but comes back as text, here "1".
    banco.set_config("tutorial_1_0_final_visto", 1);
    EXPECT_EQ(banco.get_config("tutorial_1_0_final_visto", "0"), "1");
    banco.set_config("app_version_instalada", "1.8.1 BETA");
    banco.set_config("app_version_instalada", "'; DROP TABLE config; --");
    // The second write replaced the first under the same key, and the SQL inside the value was
    // stored as text without being run.
    EXPECT_EQ(banco.get_config("app_version_instalada"), "'; DROP TABLE config; --");

    EXPECT_DOUBLE_EQ(banco.get_indicador("selic_anual", 5), 5.0);
    banco.set_indicador("selic_anual", 10.75, "BCB 2026-03-09");
    EXPECT_DOUBLE_EQ(banco.get_indicador("selic_anual", 5), 10.75);
    EXPECT_EQ(banco.get_indicador_texto("selic_anual"), "BCB 2026-03-09");
    EXPECT_EQ(banco.get_indicador_texto("cdi_anual", "nada"), "nada");
    {
        SQLite::Database db(arquivo().string(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO indicadores(chave, valor, texto) VALUES ('cdi_anual', NULL, NULL)");
    }
    // The default covers a missing row, not a NULL one. The key exists here, so the value reads as
    // 0.0 and the text as empty, and neither 5 nor x is returned.
    EXPECT_DOUBLE_EQ(banco.get_indicador("cdi_anual", 5), 0.0);
    EXPECT_EQ(banco.get_indicador_texto("cdi_anual", "x"), "");

    for (int i = 1; i <= 85; ++i) banco.registrar_relatorio("Relatório mensal", "/tmp/r" + std::to_string(i) + ".xlsx");
    const auto lista = banco.listar_relatorios();
    // Without an argument the list stops at 80 entries, newest first: of 85 reports, ids 85 down
    // to 6 remain. ASSERT protects the front and back calls that follow.
    ASSERT_EQ(lista.size(), 80u);
    EXPECT_EQ(lista.front().id, 85);
    EXPECT_EQ(lista.back().id, 6);
    EXPECT_FALSE(lista.front().periodo_inicio);
    banco.registrar_relatorio("Anual", "/tmp/a.xlsx", "2026-01-01", "2026-12-31");
    EXPECT_EQ(banco.listar_relatorios(1).front().periodo_fim, "2026-12-31");
    // 86 is the id of the Anual report just added, so removing it puts 85 first again.
    banco.excluir_relatorio(86);
    EXPECT_EQ(banco.listar_relatorios(1).front().id, 85);
}

// Runs expense inserts in one thread against transfers and totals in the other, on a single Banco.
// The end figures come out right only if no multi-step operation is mixed with another.
TEST_F(BancoTeste, UsoDeDuasThreadsNaoIntercalaOperacoes) {
    Banco banco(arquivo());
    banco.adicionar_saldo("Ana", "Inter", "Banco", 1000);
    banco.adicionar_saldo("Ana", "Itaú", "Banco", 0);
    // A thread de trabalho usa a mesma conexão enquanto a principal transfere e lê totais.
    std::thread trabalhador([&] {
        for (int i = 0; i < 40; ++i)
            banco.adicionar_despesa({.nome = "T" + std::to_string(i), .categoria = "Luz", .total = 1});
    });
    for (int i = 0; i < 40; ++i) {
        // 40 transfers of 0.5 move exactly 20, and 0.5 has an exact binary form, so no rounding
        // builds up. The two balances still add up to 1000.
        banco.transferir_saldo("Ana - Inter", "Ana - Itaú", 0.5);
        (void)banco.totais();
    }
    // Must come before the checks, which need the 40 inserts finished, and before the thread
    // object is destroyed, because a thread still joinable then ends the program.
    trabalhador.join();
    EXPECT_EQ(banco.listar_despesas().size(), 40u);
    EXPECT_DOUBLE_EQ(banco.saldo_disponivel("Ana - Itaú"), 20);
    const auto t = banco.totais();
    EXPECT_DOUBLE_EQ(t.dividas, 40);
    EXPECT_DOUBLE_EQ(t.saldo, 1000);
}

#ifndef _WIN32
// Uma loja nova é só do usuário, e o diário que o SQLite abre ao lado dela herda esse modo.
TEST_F(BancoTeste, LojaNovaEODiarioDelaSaoPrivadosAoUsuario) {
    // Keeps just the permission bits, so the result can be compared with an octal mode.
    auto modo = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::mask); };
    {
        Banco banco(arquivo());
        banco.adicionar_saldo("Carteira", "Dinheiro", 10);
    }
    EXPECT_EQ(modo(arquivo()), 0600u);
    SQLite::Database db(arquivo().string(), SQLite::OPEN_READWRITE);
    db.exec("BEGIN IMMEDIATE");
    // The journal appears once a page is changed, so BEGIN alone would not be enough. The
    // transaction stays open while its mode is read, and ROLLBACK then undoes the change.
    db.exec("UPDATE saldos SET valor = valor + 1");
    const fs::path diario = arquivo().string() + "-journal";
    ASSERT_TRUE(fs::exists(diario));
    EXPECT_EQ(modo(diario), 0600u);
    db.exec("ROLLBACK");
}
#endif
