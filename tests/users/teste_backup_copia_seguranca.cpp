// A restauração de um backup sobre uma conta que já existe: antes de trocar a loja, uma cópia dela
// vai para backups/; e uma conta aberta em outra instância do programa não é trocada por baixo.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>

#include "comum/outro_processo.h"
#include "comum/pasta_temp.h"
#include "core/caminhos.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "store/banco.h"
#include "store/copias.h"
#include "store/trava_conta.h"
#include "users/auth_manager.h"
#include "users/backup.h"

namespace quillora {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact on platforms that translate line endings, which matters both
// for packing a database into the zip and for comparing files. A file that can't be opened yields
// an empty string, not an error.
std::string ler_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A loja local fica com data de 1º de janeiro, antes do backup.
void envelhecer(const fs::path& p) {
    using namespace std::chrono;
    // sys_days counts in UTC, so this is midnight UTC on 1 January 2026, over two months before
    // the fixed clock and the manifest's gerado_em.
    const sys_seconds primeiro{sys_days{year{2026} / January / 1}};
    fs::last_write_time(p, file_clock::from_sys(primeiro));
}

// COALESCE turns the NULL that SUM gives for an empty table into 0. Opening read-only means a
// missing file throws instead of being created empty.
double saldo_em(const fs::path& arquivo) {
    SQLite::Database db(texto_utf8(arquivo), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT COALESCE(SUM(valor), 0) FROM saldos").getDouble();
}

class RestauracaoComCopia : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy's file name is checked down to the second, so the clock has to be fixed before
        // anything else runs; TearDown releases it.
        fixar_relogio("2026-03-10T09:30:00");
        caminhos = Caminhos::em(pasta / "app", pasta / "dados");
        fs::create_directories(caminhos.data_dir);
        AuthManager auth(caminhos, ParametrosHash{1000});
        auth.criar_usuario("Ana", "casa", "senha-ana-1", "senha-ana-1", 3);
        local = caminhos.caminho_banco_usuario("casa");
        {
            // The inner scope destroys the Banco before envelhecer runs, so closing it can't move
            // the file date forward again.
            Banco b(local);
            b.adicionar_saldo("Ana", "Nubank", "Banco", 42.0);
        }
        envelhecer(local);
        // O backup: uma loja de verdade, mais nova, com outro saldo.
        const fs::path outra = pasta / "financeiro_backup.db";
        {
            Banco b(outra);
            b.adicionar_saldo("Ana", "Inter", "Banco", 7.0);
        }
        arquivo = pasta / "casa.dp";
        // The login matches the local account, while the username belongs to the backup alone,
        // which lets a test tell imported accesses from local ones.
        const std::string manifesto =
            R"({"formato": "quillora_dp", "versao": 1, "nome_login": "casa", "limite_acessos": 3,)"
            R"( "gerado_em": "2026-03-10T09:30:00", "acessos": [{"username": "acesso_0011223344556677",)"
            R"( "nome_identificacao": "Ana", "salt": "s1", "password_hash": "pbkdf2_sha256$600000$aa",)"
            R"( "criado_em": "2025-05-05T05:05:05"}]})";
        const std::string banco = ler_bytes(outra);
        int erro = 0;
        zip_t* z = zip_open(texto_utf8(arquivo).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
        ASSERT_NE(z, nullptr);
        // With a last argument of 0, zip_source_buffer neither copies nor frees the data, and
        // libzip reads it only in zip_close. Both strings must therefore outlive that call.
        for (const auto& [nome, conteudo] :
             {std::pair{"manifest.json", &manifesto}, std::pair{"financeiro.db", &banco}})
            ASSERT_GE(zip_file_add(z, nome, zip_source_buffer(z, conteudo->data(), conteudo->size(), 0), 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    void TearDown() override { liberar_relogio(); }

    teste::PastaTemp pasta{"ql_restauracao"};
    Caminhos caminhos;
    fs::path local, arquivo;
};

}  // namespace

TEST_F(RestauracaoComCopia, LojaSubstituidaGanhaAntesUmaCopiaEmBackups) {
    // The login casa already exists locally, so the analysis asks for confirmation; calling
    // aplicar_importacao with that same result goes ahead with the replacement.
    const AnaliseBackup a = analisar_backup_dp(caminhos, arquivo, "", std::nullopt);
    ASSERT_EQ(a.situacao, SituacaoBackup::precisa_confirmar) << a.mensagem;
    aplicar_importacao(caminhos, a, std::nullopt);
    EXPECT_DOUBLE_EQ(saldo_em(local), 7.0);

    std::vector<CopiaSeguranca> antes;
    // Daily copies may share the folder, so they are filtered out before counting.
    for (const auto& c : listar_copias(local, caminhos.backups_dir))
        if (!c.diaria) antes.push_back(c);
    ASSERT_EQ(antes.size(), 1u);
    // The name joins the login casa with the fixed time: 2026-03-10T09:30:00 becomes
    // 20260310-093000.
    EXPECT_EQ(antes[0].arquivo.filename().string(), "financeiro_casa_antes-restauracao_20260310-093000.db");
    EXPECT_DOUBLE_EQ(saldo_em(antes[0].arquivo), 42.0) << "a cópia guarda a loja que foi substituída";
}

#ifndef _WIN32
TEST_F(RestauracaoComCopia, ContaAbertaEmOutraInstanciaNaoESubstituida) {
    // The helper must report "pronto" before the test goes on, otherwise the import could race
    // with its opening of the account. The object lives until the end of the test.
    teste::OutroProcesso outra(QUILLORA_AJUDANTE_TRAVA, {"segurar", local.string()});
    ASSERT_EQ(outra.ler_linha(), "pronto");
    envelhecer(local);  // a abertura na outra instância gravou a foto do dia
    // Taken after the helper's own writes, so any later difference would come from the import.
    const std::string bytes = ler_bytes(local);
    const AnaliseBackup a = analisar_backup_dp(caminhos, arquivo, "", std::nullopt);
    ASSERT_EQ(a.situacao, SituacaoBackup::precisa_confirmar) << a.mensagem;
    try {
        aplicar_importacao(caminhos, a, std::nullopt);
        ADD_FAILURE() << "a restauração passou por cima da conta aberta";
    } catch (const ErroValidacao& e) {
        EXPECT_EQ(e.what(), MENSAGEM_CONTA_JA_ABERTA);
    }
    EXPECT_EQ(ler_bytes(local), bytes);
    SQLite::Database db(texto_utf8(caminhos.users_db), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT nome_identificacao FROM acessos").getString(), "Ana");
    // A refused import must leave the access database alone too: Ana remains and the manifest's
    // username was never inserted.
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM acessos WHERE username = 'acesso_0011223344556677'").getInt(), 0);
}
#endif  // _WIN32

}  // namespace quillora
