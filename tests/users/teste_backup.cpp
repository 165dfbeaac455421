// Backup da conta inteira (.dp): formato do arquivo, ida e volta entre dois computadores, as
// recusas da importação e a garantia de que um backup ruim nunca estraga os dados locais.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comum/pasta_temp.h"
#include "core/arquivos.h"
#include "core/caminhos.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "store/banco.h"
#include "users/auth_manager.h"
#include "users/backup.h"

namespace quillora {
namespace {

namespace fs = std::filesystem;
using teste::PastaTemp;

// Shared by three refusals with the same wording: a zip without manifest.json, one without
// financeiro.db, and one whose manifest is not parseable JSON.
const char* const MSG_INVALIDO = "Esse arquivo não parece ser um backup válido do Quillora (.dp).";

// 1000 iterations keep account creation and login quick. It is far below the 100,000 minimum an
// import accepts by default, so a backup of accounts hashed this way needs limites_rapidos().
constexpr ParametrosHash kRapido{1000};
// As contas criadas com kRapido têm hashes baratos; estes limites aceitam o backup delas.
LimitesBackup limites_rapidos() {
    // Only the lower bound on iterations changes, and the other limits keep their defaults. The
    // same limits have to go to both analisar_backup_dp and aplicar_importacao.
    LimitesBackup l;
    l.iteracoes_min = kRapido.iteracoes;
    return l;
}

// Banco financeiro criado pelo próprio programa (a importação só aceita um que abre), com `n` saldos.
// É criado numa pasta à parte e copiado: a abertura deixa a trava da conta ao lado da loja.
void criar_banco_financeiro(const fs::path& arquivo, int n, const std::string& marca = "local") {
    // The template lives in its own temporary folder, so whatever opening it leaves behind never
    // shows up in the exact directory listings the tests compare.
    const PastaTemp molde{"ql_molde"};
    { Banco criar(molde / "financeiro_molde.db"); }
    // With no copy options, copy_file throws if the target already exists, so arquivo must be a
    // new path in an existing folder.
    fs::copy_file(molde / "financeiro_molde.db", arquivo);
    // The flag has no OPEN_CREATE, so a failed copy surfaces here as an error instead of as a new
    // empty database.
    SQLite::Database db(texto_utf8(arquivo), SQLite::OPEN_READWRITE);
    // One transaction covers all the inserts, which matters for the test that asks for 3000 rows.
    // Leaving without the commit would roll everything back.
    SQLite::Transaction tr(db);
    for (int i = 0; i < n; ++i) {
        SQLite::Statement q(db,
                            "INSERT INTO saldos (nome, valor, criado_em, atualizado_em) VALUES (?, ?, "
                            "'2025-01-01T08:00:00', '2025-01-01T08:00:00')");
        q.bind(1, marca + " " + std::to_string(i));
        // Row i gets the value 10.5 * i, so the rows hold 0, 10.5, 21 and so on. Together with
        // marca and n this makes the files of different calls differ in their bytes, which is how
        // tests tell local data from backup data.
        q.bind(2, 10.5 * i);
        q.exec();
    }
    tr.commit();
}

// Binary mode keeps the bytes exact on platforms that translate line ends. A file that cannot be
// opened gives an empty string, not an exception.
std::string ler_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Replaces the whole content. The stream closes when the function returns, so a caller can read or
// import the file right after the call.
void gravar_bytes(const fs::path& p, const std::string& s) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << s;
}

// Muda a hora de modificação de um arquivo para um momento local YYYY-MM-DDTHH:MM:SS.
void definir_modificacao(const fs::path& p, const std::string& momento) {
    // sscanf fills the calendar numbers as written, and the lines after it shift them to what
    // std::tm expects: "2026-03-10T09:30:00" becomes tm_year 126 and tm_mon 2.
    std::tm tm{};
    std::sscanf(momento.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                &tm.tm_sec);
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // -1 lets mktime work out daylight saving for that date. A fixed 0 would move summer dates by
    // an hour in zones that observe it.
    tm.tm_isdst = -1;
    const auto sys = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    // File times use their own clock with its own epoch, so the system time has to be converted
    // before it is stored.
    fs::last_write_time(p, std::chrono::file_clock::from_sys(sys));
}

// Writes the row directly, so tests can store states such as an empty name or a db_path outside
// the data folder. The contas table must already exist, which SetUp sees to. The returned rowid
// serves as the account id for inserir_acesso and for the logged-in account arguments.
std::int64_t inserir_conta(const Caminhos& c, const std::string& nome, const fs::path& db_path, int limite = 5) {
    SQLite::Database db(texto_utf8(c.users_db), SQLite::OPEN_READWRITE);
    SQLite::Statement q(db,
                        "INSERT INTO contas (db_path, limite_acessos, nome_login, criado_em) VALUES (?, ?, ?, "
                        "'2025-01-01T08:00:00')");
    q.bind(1, texto_utf8(db_path));
    q.bind(2, limite);
    q.bind(3, nome);
    q.exec();
    return db.getLastInsertRowid();
}

// Salt, photo and creation date are fixed. The salt and the 2025-01-02 date reappear in the
// expected manifest, while the photo has no field there, so it does not travel in the backup.
void inserir_acesso(const Caminhos& c, std::int64_t conta, const std::string& username, const std::string& nome,
                    const std::string& hash) {
    SQLite::Database db(texto_utf8(c.users_db), SQLite::OPEN_READWRITE);
    SQLite::Statement q(db,
                        "INSERT INTO acessos (conta_id, username, nome_identificacao, salt, password_hash, "
                        "profile_photo, criado_em) VALUES (?, ?, ?, 'ab12', ?, 'foto.png', '2025-01-02T10:00:00')");
    q.bind(1, conta);
    q.bind(2, username);
    q.bind(3, nome);
    q.bind(4, hash);
    q.exec();
}

struct Acesso {
    std::string username, nome, salt, hash, criado_em;
    std::int64_t conta_id;
};

// Returns the people of all accounts in the order they were inserted. Tests index the result
// directly and use its size to notice a person added or lost anywhere in the user database.
std::vector<Acesso> acessos(const Caminhos& c) {
    SQLite::Database db(texto_utf8(c.users_db), SQLite::OPEN_READONLY);
    SQLite::Statement q(db,
                        "SELECT username, nome_identificacao, salt, password_hash, criado_em, conta_id FROM acessos "
                        "ORDER BY id");
    std::vector<Acesso> r;
    while (q.executeStep())
        r.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                     q.getColumn(3).getString(), q.getColumn(4).getString(), q.getColumn(5).getInt64()});
    return r;
}

// Directory iteration has no guaranteed order, hence the sort. Tests compare the whole list, so a
// leftover temporary, journal or dated copy makes them fail without having to be looked for by
// name.
std::vector<std::string> arquivos_da_pasta(const fs::path& pasta) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(pasta)) r.push_back(texto_utf8(e.path().filename()));
    std::sort(r.begin(), r.end());
    return r;
}

// Um .dp montado à mão, para os casos que a exportação nunca produziria.
void montar_zip(const fs::path& destino, const std::vector<std::pair<std::string, std::string>>& membros) {
    int erro = 0;
    // ZIP_TRUNCATE discards an earlier archive at the same path, so a test can rebuild the same
    // .dp name inside a loop.
    zip_t* z = zip_open(texto_utf8(destino).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    ASSERT_NE(z, nullptr);
    for (const auto& [nome, conteudo] : membros) {
        // The final 0 means libzip neither owns nor frees the buffer. It reads the bytes only when
        // the archive is closed, so membros must stay alive and unchanged until zip_close.
        zip_source_t* s = zip_source_buffer(z, conteudo.data(), conteudo.size(), 0);
        ASSERT_GE(zip_file_add(z, nome.c_str(), s, ZIP_FL_ENC_UTF_8), 0);
    }
    // The archive is written to disk here. Until this call succeeds there is no file for a test to
    // import.
    ASSERT_EQ(zip_close(z), 0);
}

// Builds a valid manifest with a limit of 3 and one person whose hash cost of 600000 lies within
// the default bounds. The name is pasted in without JSON escaping, so it must not hold quotes or
// backslashes.
std::string manifesto(const std::string& nome, const std::string& gerado_em = "2026-03-10T09:30:00") {
    std::string m = R"({"formato": "quillora_dp", "versao": 1, "nome_login": ")" + nome + R"(", "limite_acessos": 3,)";
    // An empty date leaves the field out altogether, which sends an import over an existing
    // account straight to the confirmation question, whatever the date of the local file.
    if (!gerado_em.empty()) m += R"( "gerado_em": ")" + gerado_em + R"(",)";
    m += R"( "acessos": [{"username": "acesso_0011223344556677", "nome_identificacao": "Papai", "salt": "s1",)"
         R"( "password_hash": "pbkdf2_sha256$600000$aa", "criado_em": "2025-05-05T05:05:05"}]})";
    return m;
}

// Dois computadores: cada um com sua pasta de dados e seu banco de usuários.
class BackupDp : public ::testing::Test {
protected:
    // The fixed clock makes gerado_em, the account creation date and the names of dated copies
    // predictable enough to compare as exact text.
    void SetUp() override {
        fixar_relogio("2026-03-10T09:30:00");
        origem = Caminhos::em(pasta / "app", pasta / "dados_a");
        destino = Caminhos::em(pasta / "app", pasta / "dados_b");
        for (const Caminhos* c : {&origem, &destino}) {
            fs::create_directories(c->data_dir);
            // The object is built only for its effect of creating usuarios.db with its tables, and
            // it is gone at the end of each pass. inserir_conta and inserir_acesso depend on those
            // tables.
            AuthManager esquema(*c, kRapido);  // o banco de usuários de verdade, com seu esquema
        }
    }
    // googletest runs this even when a fatal assertion ended the test early, so the fixed time
    // does not leak into the next test.
    void TearDown() override { liberar_relogio(); }

    // A conta "Casa Silva" no computador de origem, com duas pessoas e 7 saldos.
    std::int64_t conta_de_origem() {
        // The path comes from the account name, "casa silva" giving financeiro_casa_silva.db, and
        // the same rule applied to the other data folder gives the import target.
        const fs::path banco = origem.caminho_banco_usuario("casa silva");
        criar_banco_financeiro(banco, 7, "origem");
        // A limit of 4 differs from the helper's default of 5 and from the 3 in manifesto(), so a
        // test that finds 4 after the import knows it came from this account.
        const auto id = inserir_conta(origem, "casa silva", banco, 4);
        inserir_acesso(origem, id, "acesso_00000000000000a1", "Papai", "pbkdf2_sha256$600000$1111");
        // This hash has no algorithm prefix. It covers the older form, which must cross from one
        // computer to the other unchanged.
        inserir_acesso(origem, id, "acesso_00000000000000a2", "Mamãe", "9fbe2ffdb6bf8ba1");
        return id;
    }

    // Runs the two export steps in order: preparar_exportacao resolves the account, its database
    // and the suggested name, then gravar_exportacao writes the archive. The file lands beside the
    // two data folders, not inside them, so their listings stay comparable.
    fs::path exportar(std::int64_t conta) {
        const InfoExportacao info = preparar_exportacao(origem, conta);
        const fs::path arquivo = pasta / info.nome_arquivo_sugerido;
        gravar_exportacao(origem, info, arquivo);
        return arquivo;
    }

    // Root of everything a test writes: both data folders, the .dp files and the scratch
    // databases.
    PastaTemp pasta{"ql_backup"};
    Caminhos origem, destino;
};

TEST_F(BackupDp, ArquivoTemOsDoisMembrosNaOrdemComManifestoExato) {
    const auto id = conta_de_origem();
    const fs::path arquivo = exportar(id);
    // The space in the account name becomes an underscore in the suggested file name.
    EXPECT_EQ(arquivo.filename(), "casa_silva.dp");

    int erro = 0;
    zip_t* z = zip_open(texto_utf8(arquivo).c_str(), ZIP_RDONLY, &erro);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip_get_num_entries(z, 0), 2);
    EXPECT_STREQ(zip_get_name(z, 0, 0), "manifest.json");
    EXPECT_STREQ(zip_get_name(z, 1, 0), "financeiro.db");
    // Filled by archive index, so membros[0] is the manifest and membros[1] the database, matching
    // the two names checked just above.
    std::string membros[2];
    for (zip_uint64_t i = 0; i < 2; ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(z, i, 0, &st), 0);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
        zip_file_t* f = zip_fopen_index(z, i, 0);
        // st.size is the uncompressed size, so the buffer fits the whole member and a single
        // zip_fread must return exactly that many bytes.
        membros[i].resize(st.size);
        ASSERT_EQ(zip_fread(f, membros[i].data(), st.size), static_cast<zip_int64_t>(st.size));
        zip_fclose(f);
    }
    // Closes the archive without writing, since it was only read.
    zip_discard(z);

    // The comparison is on the raw text, so it fixes the order of the keys, the two-space
    // indentation, the accented name written as plain UTF-8 instead of an escape, and the absence
    // of a final line break.
    const std::string esperado =
        "{\n"
        "  \"formato\": \"quillora_dp\",\n"
        "  \"versao\": 1,\n"
        "  \"nome_login\": \"casa silva\",\n"
        "  \"limite_acessos\": 4,\n"
        "  \"gerado_em\": \"2026-03-10T09:30:00\",\n"
        "  \"acessos\": [\n"
        "    {\n"
        "      \"username\": \"acesso_00000000000000a1\",\n"
        "      \"nome_identificacao\": \"Papai\",\n"
        "      \"salt\": \"ab12\",\n"
        "      \"password_hash\": \"pbkdf2_sha256$600000$1111\",\n"
        "      \"criado_em\": \"2025-01-02T10:00:00\"\n"
        "    },\n"
        "    {\n"
        "      \"username\": \"acesso_00000000000000a2\",\n"
        "      \"nome_identificacao\": \"Mamãe\",\n"
        "      \"salt\": \"ab12\",\n"
        "      \"password_hash\": \"9fbe2ffdb6bf8ba1\",\n"
        "      \"criado_em\": \"2025-01-02T10:00:00\"\n"
        "    }\n"
        "  ]\n"
        "}";
    EXPECT_EQ(membros[0], esperado);
    // The database travels byte for byte, so an export that rewrote or compacted the file would
    // fail here.
    EXPECT_EQ(membros[1], ler_bytes(origem.caminho_banco_usuario("casa silva")));
    // Nada de arquivo parcial sobrando ao lado do backup.
    for (const auto& nome : arquivos_da_pasta(pasta.caminho())) EXPECT_EQ(nome.find(".parcial_"), std::string::npos);
}

TEST_F(BackupDp, IdaEVoltaCriaAContaComTodasAsPessoasNoOutroComputador) {
    const fs::path arquivo = exportar(conta_de_origem());
    // "outra" stands for the name of the logged-in account and nullopt for its unknown id. Neither
    // matches the backup, so the same-account refusal does not apply.
    const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "outra", std::nullopt);
    ASSERT_EQ(a.situacao, SituacaoBackup::pronto_para_importar);
    // The target is derived from the account name in the manifest and the data folder of this
    // computer. The path used on the origin computer plays no part.
    EXPECT_EQ(a.destino, destino.caminho_banco_usuario("casa silva"));

    const std::string msg = aplicar_importacao(destino, a, std::nullopt);
    EXPECT_EQ(msg,
              "Conta \"casa silva\" importada com sucesso. Saia (\"Sair para login\") e entre com um dos acessos "
              "dela pra ver os dados.");
    EXPECT_EQ(ler_bytes(a.destino), ler_bytes(origem.caminho_banco_usuario("casa silva")));

    SQLite::Database db(texto_utf8(destino.users_db), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT id, nome_login, limite_acessos, db_path, criado_em FROM contas");
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(1).getString(), "casa silva");
    EXPECT_EQ(q.getColumn(2).getInt(), 4);
    // The row stores an absolute path, so the expected value has to be made absolute as well.
    EXPECT_EQ(q.getColumn(3).getString(), texto_utf8(fs::absolute(a.destino)));
    // The account does not keep the 2025-01-01 creation date it had on the origin computer, which
    // is not in the manifest. The people do keep theirs, as the check on pessoas[1] shows.
    EXPECT_EQ(q.getColumn(4).getString(), "2026-03-10T09:30:00");
    const auto pessoas = acessos(destino);
    ASSERT_EQ(pessoas.size(), 2U);
    EXPECT_EQ(pessoas[0].username, "acesso_00000000000000a1");
    EXPECT_EQ(pessoas[1].nome, "Mamãe");
    EXPECT_EQ(pessoas[1].hash, "9fbe2ffdb6bf8ba1");
    EXPECT_EQ(pessoas[1].criado_em, "2025-01-02T10:00:00");
    // The people must point at the row just created here, because the account id of the origin
    // computer means nothing in this user database.
    EXPECT_EQ(pessoas[0].conta_id, q.getColumn(0).getInt64());
    // Nenhum temporário ficou na pasta de dados.
    EXPECT_EQ(arquivos_da_pasta(destino.data_dir),
              (std::vector<std::string>{"financeiro_casa_silva.db", "usuarios.db"}));
}

// Cada pessoa entra no outro computador com a mesma senha de antes, sob o nome do backup.
TEST_F(BackupDp, PessoasEntramComAsMesmasSenhasDepoisDaImportacao) {
    std::int64_t id = 0;
    {
        // This test goes through AuthManager instead of inserting rows by hand, because it needs
        // real salts and hashes that a later login can verify.
        AuthManager auth(origem, kRapido);
        id = auth.criar_usuario("Papai", "Casa Silva", "senha-um", "senha-um", 3);
        auth.adicionar_acesso(id, "Mamãe", "senha-dois", "senha-dois");
    }
    // criar_banco_financeiro refuses an existing target, so this call also shows that creating the
    // account had not yet made its financial database.
    criar_banco_financeiro(origem.caminho_banco_usuario("casa silva"), 3);
    AuthManager auth_a(origem, kRapido);
    const RegistroPessoa papai = auth_a.login_por_senha("casa silva", "senha-um");
    // This overload takes the record of the logged-in person. The next check confirms that it
    // leads back to the same account id.
    const InfoExportacao info = preparar_exportacao(origem, papai);
    EXPECT_EQ(info.conta_id, id);
    const fs::path arquivo = pasta / info.nome_arquivo_sugerido;
    gravar_exportacao(origem, info, arquivo);
    // No próprio computador, logado na conta: recusado.
    EXPECT_EQ(analisar_backup_dp(origem, arquivo, papai, limites_rapidos()).situacao, SituacaoBackup::mesma_conta);

    // Built before the import on purpose: the logins below must find the imported people through
    // an object that already existed.
    AuthManager auth_b(destino, kRapido);
    // An empty RegistroPessoa stands for nobody logged in, as when importing from the login
    // screen.
    const AnaliseBackup a = analisar_backup_dp(destino, arquivo, RegistroPessoa{}, limites_rapidos());
    ASSERT_EQ(a.situacao, SituacaoBackup::pronto_para_importar);
    aplicar_importacao(destino, a, RegistroPessoa{}, limites_rapidos());
    // The upper-case name must still find "casa silva", and the password is checked against the
    // salt and hash that came in the backup.
    const RegistroPessoa mamae = auth_b.login_por_senha("CASA SILVA", "senha-dois");
    EXPECT_EQ(mamae.nome_identificacao, "Mamãe");
    EXPECT_EQ(mamae.db_path, texto_utf8(fs::absolute(destino.caminho_banco_usuario("casa silva"))));
    EXPECT_EQ(mamae.limite_acessos, 3);
    EXPECT_EQ(auth_b.login_por_senha("casa silva", "senha-um").nome_identificacao, "Papai");
    // A password that belongs to neither person must still fail, so the successes above cannot
    // come from a login that accepts anything.
    EXPECT_THROW(auth_b.login_por_senha("casa silva", "senha-tres"), ErroValidacao);
}

TEST_F(BackupDp, ExportacaoRecusaContaDesconhecidaOuSemBanco) {
    // The inner catch checks the text and throws again, so EXPECT_THROW still sees the exception
    // and confirms its type.
    EXPECT_THROW(
        {
            try {
                preparar_exportacao(origem, std::nullopt);
            } catch (const ErroValidacao& e) {
                EXPECT_STREQ(e.what(), "Não consegui identificar a conta atual.");
                throw;
            }
        },
        ErroValidacao);
    try {
        // The contas table is empty at this point, so 99 cannot be an existing id.
        preparar_exportacao(origem, 99);
        // FAIL returns from the test instead of throwing, so the catch below does not swallow it.
        FAIL();
    } catch (const ErroValidacao& e) {
        EXPECT_STREQ(e.what(), "Conta não encontrada.");
    }
    // The account row is there but its database file was never created, which separates this
    // message from the one for an unknown account.
    const auto id = inserir_conta(origem, "sem banco", origem.caminho_banco_usuario("sem banco"));
    try {
        preparar_exportacao(origem, id);
        FAIL();
    } catch (const ErroValidacao& e) {
        EXPECT_STREQ(e.what(), "Arquivo de dados financeiros não encontrado.");
    }
    // Salvar o backup por cima do próprio banco da conta destruiria os dados.
    const auto id2 = conta_de_origem();
    const InfoExportacao info = preparar_exportacao(origem, id2);
    const std::string antes = ler_bytes(info.banco);
    // The target here is the very file being exported. The comparison after it proves that the
    // refusal comes before a single byte of the database is overwritten.
    EXPECT_THROW(gravar_exportacao(origem, info, info.banco), ErroValidacao);
    EXPECT_EQ(ler_bytes(info.banco), antes);
}

TEST_F(BackupDp, FalhaDoDiscoAoGravarFalaPortuguesEDeixaODetalheNoRegistro) {
    // O destino é uma pasta com conteúdo: a troca do temporário pelo destino falha no sistema, que
    // explica em inglês. A pessoa lê português; o texto do sistema fica no registro de falhas.
    const InfoExportacao info = preparar_exportacao(origem, conta_de_origem());
    const fs::path destino_pasta = pasta / "backup.dp";
    // The inner folder makes the target non-empty, so the system cannot replace it with the
    // finished temporary file.
    fs::create_directories(destino_pasta / "dentro");
    try {
        gravar_exportacao(origem, info, destino_pasta);
        ADD_FAILURE() << "gravou por cima de uma pasta";
    } catch (const ErroValidacao& e) {
        EXPECT_EQ(std::string(e.what()), "Não consegui gravar o backup em " + texto_utf8(destino_pasta) +
                                             ": falha inesperada do sistema; o detalhe foi anotado no registro "
                                             "de falhas.");
    }
    // The failed export must leave whatever occupied the target path as it was.
    EXPECT_TRUE(fs::is_directory(destino_pasta / "dentro"));
    // The detail goes to the file at migration_log. The two searches below look for the step that
    // failed and for the type of the system exception, neither of which appears in the message
    // shown to the person.
    std::ifstream f(origem.migration_log);
    const std::string registro((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(registro.find("backup: gravar o arquivo exportado: "), std::string::npos) << registro;
    EXPECT_NE(registro.find("filesystem_error"), std::string::npos) << registro;
}

TEST_F(BackupDp, ContaSemNomeSugereUsuarioDpESeuBackupERecusado) {
    const fs::path banco = origem.data_dir / "financeiro_ana.db";
    criar_banco_financeiro(banco, 1);
    const auto id = inserir_conta(origem, "", banco);
    inserir_acesso(origem, id, "ana", "Ana", "h");
    // Exporting an account without a name works and falls back to the name "usuario". The manifest
    // still carries the empty name, and that is what the import refuses.
    const fs::path arquivo = exportar(id);
    EXPECT_EQ(arquivo.filename(), "usuario.dp");
    try {
        analisar_backup_dp(destino, arquivo, "", std::nullopt);
        FAIL();
    } catch (const ErroValidacao& e) {
        EXPECT_STREQ(e.what(), "Backup sem nome de conta -- arquivo corrompido.");
    }
}

// Arquivos que não são backups: cada um recusado com a sua mensagem, sem nada gravado.
TEST_F(BackupDp, ArquivosInvalidosSaoRecusadosComAMensagemCerta) {
    // A database the program can open goes into the bad archives, so each refusal is due to the
    // missing member or the manifest and not to the financial data.
    std::string banco_valido;
    {
        const fs::path tmp = pasta / "valido.db";
        criar_banco_financeiro(tmp, 2);
        banco_valido = ler_bytes(tmp);
    }
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, std::string>> membros;
        std::string mensagem;
    };
    // The cases follow the checks of the analysis: both members present, readable JSON, the right
    // formato, a name left after trimming and at least one person. Three spaces count as no name,
    // and an empty acessos list as corruption.
    const std::vector<Caso> casos = {
        {"sem_manifesto", {{"financeiro.db", banco_valido}}, MSG_INVALIDO},
        {"sem_banco", {{"manifest.json", manifesto("casa")}}, MSG_INVALIDO},
        {"json_quebrado", {{"manifest.json", "{\"formato\": "}, {"financeiro.db", banco_valido}}, MSG_INVALIDO},
        {"outro_formato",
         {{"manifest.json", R"({"formato": "outro", "nome_login": "casa"})"}, {"financeiro.db", banco_valido}},
         "Esse arquivo não é um backup do Quillora."},
        {"nome_em_branco",
         {{"manifest.json", manifesto("   ")}, {"financeiro.db", banco_valido}},
         "Backup sem nome de conta -- arquivo corrompido."},
        {"sem_acessos",
         {{"manifest.json", R"({"formato": "quillora_dp", "nome_login": "casa", "acessos": []})"},
          {"financeiro.db", banco_valido}},
         "Esse backup não tem nenhum acesso -- arquivo corrompido."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const fs::path arquivo = pasta / (std::string(c.nome) + ".dp");
        montar_zip(arquivo, c.membros);
        try {
            analisar_backup_dp(destino, arquivo, "", std::nullopt);
            // ADD_FAILURE records the problem and lets the loop go on, so one accepted archive
            // does not hide the result of the cases after it.
            ADD_FAILURE() << "aceitou";
        } catch (const ErroValidacao& e) {
            EXPECT_EQ(e.what(), c.mensagem);
        }
    }
    gravar_bytes(pasta / "texto.dp", "isto não é um zip");
    try {
        analisar_backup_dp(destino, pasta / "texto.dp", "", std::nullopt);
        ADD_FAILURE() << "aceitou";
    } catch (const ErroValidacao& e) {
        EXPECT_STREQ(e.what(), "Não consegui abrir o arquivo como ZIP: não é um arquivo ZIP");
    }
    // Only the user database created by SetUp may be present, so no refused archive left an
    // extracted file behind.
    EXPECT_EQ(arquivos_da_pasta(destino.data_dir), (std::vector<std::string>{"usuarios.db"}));
}

TEST_F(BackupDp, BackupDaContaLogadaERecusadoMesmoMaisNovo) {
    const fs::path arquivo = exportar(conta_de_origem());
    const fs::path banco = destino.caminho_banco_usuario("casa silva");
    criar_banco_financeiro(banco, 3);
    // The local file is dated 2020 and the backup 2026. By date alone the backup would win, so the
    // result shows that being logged in to the account takes priority over the dates.
    definir_modificacao(banco, "2020-01-01T00:00:00");
    const auto id = inserir_conta(destino, "casa silva", banco);
    const std::string antes = ler_bytes(banco);
    // Pelo nome do registro da pessoa (qualquer caixa) e, sem nome, pelo banco de usuários.
    for (const auto& [nome, conta] :
         {std::pair<std::string, std::optional<std::int64_t>>{"CASA Silva", std::nullopt}, {"", id}}) {
        // The first pass recognises the account by name regardless of case. In the second the name
        // is empty and the id leads to the stored name.
        const AnaliseBackup a = analisar_backup_dp(destino, arquivo, nome, conta);
        EXPECT_EQ(a.situacao, SituacaoBackup::mesma_conta);
        EXPECT_EQ(a.mensagem,
                  "Esse backup é da MESMA conta em que você está logado agora -- não dá pra substituir o banco "
                  "enquanto está em uso. Saia (\"Sair para login\") e importe de novo.");
        // In the first pass conta is nullopt, so the refusal rests on the situation recorded in
        // the analysis and not on the id of the logged-in account.
        EXPECT_THROW(aplicar_importacao(destino, a, conta), ErroValidacao);
    }
    // Mesmo uma análise forjada como "pronta" é barrada na aplicação.
    AnaliseBackup forjada = analisar_backup_dp(destino, arquivo, "", std::nullopt);
    // Changing the field by hand imitates a caller that ignores the analysis. aplicar_importacao
    // is then given the logged-in id and has to refuse on its own checks.
    forjada.situacao = SituacaoBackup::pronto_para_importar;
    EXPECT_THROW(aplicar_importacao(destino, forjada, id), ErroValidacao);
    EXPECT_EQ(ler_bytes(banco), antes);
}

// A data do backup contra a do banco local decide entre "Nada a atualizar" e a pergunta.
TEST_F(BackupDp, DataDoBackupContraADoBancoLocal) {
    // The name "casa" maps to the same file for the account row, the local database and every
    // archive in the loop, so only gerado_em varies between the cases.
    const fs::path banco = destino.caminho_banco_usuario("casa");
    criar_banco_financeiro(banco, 3);
    inserir_conta(destino, "casa", banco);
    struct Caso {
        std::string gerado_em;
        SituacaoBackup esperado;
    };
    // The local file is dated 09:30:00. A backup from 09:29:59 or the same second counts as not
    // newer, and 09:30:01 is the first that leads to the question.
    const std::vector<Caso> casos = {
        {"2026-03-10T09:29:59", SituacaoBackup::nada_a_atualizar},
        {"2026-03-10T09:30:00", SituacaoBackup::nada_a_atualizar},  // igual no segundo
        {"2026-03-10T09:30:01", SituacaoBackup::precisa_confirmar},
        {"", SituacaoBackup::precisa_confirmar},  // sem gerado_em: direto para a pergunta
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.gerado_em);
        // Set again on each pass, so every case is compared with the same whole second whatever
        // happened to the file before.
        definir_modificacao(banco, "2026-03-10T09:30:00");
        const fs::path arquivo = pasta / "casa.dp";
        // The archive holds the very bytes of the local database, which shows that the decision
        // rests on the date and not on a comparison of contents.
        montar_zip(arquivo, {{"manifest.json", manifesto("casa", c.gerado_em)}, {"financeiro.db", ler_bytes(banco)}});
        const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "outra", std::nullopt);
        EXPECT_EQ(a.situacao, c.esperado);
        if (c.esperado == SituacaoBackup::nada_a_atualizar) {
            EXPECT_EQ(a.titulo, "Nada a atualizar");
            EXPECT_EQ(a.mensagem,
                      "Já existe uma conta \"casa\" aqui, com dados iguais ou mais recentes do que esse backup. Nada "
                      "foi alterado.");
            // An analysis that found nothing to update cannot be applied, even if the caller
            // tries.
            EXPECT_THROW(aplicar_importacao(destino, a, std::nullopt), ErroValidacao);
        } else {
            EXPECT_EQ(a.titulo, "Conta já existe aqui");
        }
    }
}

TEST_F(BackupDp, SubstituicaoGuardaCopiaDatadaDoBancoLocalETrocaAsPessoas) {
    const fs::path arquivo = exportar(conta_de_origem());
    const fs::path banco = destino.caminho_banco_usuario("casa silva");
    criar_banco_financeiro(banco, 2, "antigo");
    // Older than the backup's gerado_em of 2026-03-10, so the analysis has to ask for confirmation
    // instead of answering that nothing needs updating.
    definir_modificacao(banco, "2026-01-01T12:00:00");
    const std::string antigo = ler_bytes(banco);
    // The stored name differs in case, the stored path names a file that does not exist and the
    // limit is 2. The import must still find this account, then correct the path and the limit.
    const auto id = inserir_conta(destino, "Casa Silva", destino.data_dir / "qualquer.db", 2);
    inserir_acesso(destino, id, "acesso_local", "Vovó", "x");

    // Moved after the export, so the stamp in the copy's name can only come from the moment of the
    // import and not from the date of the backup.
    fixar_relogio("2026-03-11T14:15:16");
    const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "", std::nullopt);
    ASSERT_EQ(a.situacao, SituacaoBackup::precisa_confirmar);
    EXPECT_EQ(a.mensagem,
              "Já existe uma conta \"casa silva\" neste computador, mas esse backup é mais novo. Importar vai "
              "SUBSTITUIR os dados locais dessa conta pelos do backup (os acessos/senhas atuais dela também serão "
              "trocados pelos do backup). Continuar?");
    aplicar_importacao(destino, a, std::nullopt);

    // The copy takes the full name of the database plus the import time, so 2026-03-11T14:15:16
    // becomes .backup_20260311_141516.
    const fs::path copia = destino.data_dir / "financeiro_casa_silva.db.backup_20260311_141516";
    ASSERT_TRUE(fs::exists(copia));
    EXPECT_EQ(ler_bytes(copia), antigo);
    EXPECT_EQ(ler_bytes(banco), ler_bytes(origem.caminho_banco_usuario("casa silva")));
    const auto pessoas = acessos(destino);
    ASSERT_EQ(pessoas.size(), 2U);
    // The existing row is updated and not recreated, so its id stays the same while the people
    // attached to it change.
    EXPECT_EQ(pessoas[0].conta_id, id);
    EXPECT_EQ(pessoas[0].nome, "Papai");
    SQLite::Database db(texto_utf8(destino.users_db), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT limite_acessos FROM contas").getInt(), 4);
    EXPECT_EQ(db.execAndGet("SELECT db_path FROM contas").getString(), texto_utf8(fs::absolute(banco)));
    // The spelling of the name already used on this computer is kept, although the manifest says
    // "casa silva".
    EXPECT_EQ(db.execAndGet("SELECT nome_login FROM contas").getString(), "Casa Silva");

    // Uma segunda importação no mesmo segundo não apaga a primeira cópia.
    AnaliseBackup de_novo = a;
    // The clock is still fixed, so this import wants the copy name already taken. It has to pick
    // the _2 suffix and leave the first copy, the only one with the original data, intact.
    aplicar_importacao(destino, de_novo, std::nullopt);
    EXPECT_EQ(ler_bytes(copia), antigo);
    EXPECT_TRUE(fs::exists(destino.data_dir / "financeiro_casa_silva.db.backup_20260311_141516_2"));
}

// Um banco corrompido ou que não é do programa dentro do backup deixa os dados locais como estavam.
TEST_F(BackupDp, BancoDoBackupDanificadoNaoTocaOsDadosLocais) {
    const fs::path banco = destino.caminho_banco_usuario("casa");
    criar_banco_financeiro(banco, 5, "local");
    definir_modificacao(banco, "2026-01-01T12:00:00");
    const auto id = inserir_conta(destino, "casa", banco);
    inserir_acesso(destino, id, "acesso_local", "Vovó", "x");
    const std::string antes = ler_bytes(banco);

    // Being a real SQLite file, it passes a check of the file format alone. It has to be refused
    // for lacking the financial tables.
    std::string truncado = ler_bytes(origem.users_db);  // um SQLite, mas sem as tabelas financeiras
    std::string danificado = antes;
    // Changes every seventh byte from offset 200 on. The 100-byte SQLite header stays intact, so
    // the file still looks like a database and the damage has to be found in its pages.
    for (std::size_t i = 200; i < danificado.size(); i += 7) danificado[i] = static_cast<char>(danificado[i] ^ 0x5a);
    for (const std::string& conteudo : {std::string("lixo"), truncado, danificado}) {
        const fs::path arquivo = pasta / "ruim.dp";
        // Leaving out gerado_em makes each archive reach the confirmation stage, so the refusal
        // happens while applying.
        montar_zip(arquivo, {{"manifest.json", manifesto("casa", "")}, {"financeiro.db", conteudo}});
        const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "", std::nullopt);
        // The analysis does not judge the contents of the database. Even the plain text "lixo"
        // gets this far, and only aplicar_importacao extracts and checks it.
        ASSERT_EQ(a.situacao, SituacaoBackup::precisa_confirmar);
        try {
            aplicar_importacao(destino, a, std::nullopt);
            ADD_FAILURE() << "aceitou";
        } catch (const ErroValidacao& e) {
            EXPECT_STREQ(e.what(),
                         "O banco de dados financeiro desse backup está danificado ou não é um banco do Quillora. "
                         "Nada foi alterado.");
        }
        EXPECT_EQ(ler_bytes(banco), antes);
        EXPECT_EQ(acessos(destino).size(), 1U);
        // The list has no dated copy and no temporary, so the database is checked before the local
        // file is copied or replaced, or everything made on the way is removed.
        EXPECT_EQ(arquivos_da_pasta(destino.data_dir), (std::vector<std::string>{"financeiro_casa.db", "usuarios.db"}));
    }
}

// Um membro que declara poucos bytes e infla muito mais é recusado ao passar do declarado.
TEST_F(BackupDp, MembroQueInflaAlemDoDeclaradoERecusado) {
    const fs::path arquivo = pasta / "bomba.dp";
    // Four mebibytes of zeros compress to very little, so the archive is small while the member
    // inflates to 4194304 bytes.
    montar_zip(arquivo, {{"manifest.json", manifesto("casa")}, {"financeiro.db", std::string(4 << 20, '\0')}});
    // Reescreve o tamanho descompactado do membro no cabeçalho local e no diretório central.
    std::string bytes = ler_bytes(arquivo);
    // ZIP stores its numbers with the low byte first. The inner casts to unsigned char stop bytes
    // above 127 from being extended as negative values.
    auto u16 = [&](std::size_t p) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[p])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[p + 1])) << 8;
    };
    // Writes the four bytes low first: 1000 is 0x3e8, so the bytes become e8 03 00 00.
    auto escrever32 = [&](std::size_t p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[p + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    int remendos = 0;
    // The bound keeps the fixed fields read below inside the buffer, since the larger of the two
    // headers takes 46 bytes before the name begins.
    for (std::size_t p = 0; p + 46 < bytes.size(); ++p) {
        // In a local header the name length is at offset 26, the name at 30 and the uncompressed
        // size at 22. Comparing the name as well leaves the manifest's header alone.
        if (bytes.compare(p, 4, "PK\x03\x04") == 0 && bytes.compare(p + 30, u16(p + 26), "financeiro.db") == 0) {
            escrever32(p + 22, 1000);
            ++remendos;
        } else if (bytes.compare(p, 4, "PK\x01\x02") == 0 && bytes.compare(p + 46, u16(p + 28), "financeiro.db") == 0) {
            // The central directory holds the size a second time, at offset 24. Both places get
            // the same value, so the two headers agree on the false 1000 bytes.
            escrever32(p + 24, 1000);
            ++remendos;
        }
    }
    // Exactly one local and one central header must have been changed. Another count would mean
    // the archive is not laid out as expected and the rest would test something else.
    ASSERT_EQ(remendos, 2);
    gravar_bytes(arquivo, bytes);

    // The declared 1000 bytes are within the limits, so the analysis lets the archive through. The
    // excess shows only while the member is being inflated during the import.
    const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "", std::nullopt);
    try {
        aplicar_importacao(destino, a, std::nullopt);
        ADD_FAILURE() << "aceitou";
    } catch (const ErroValidacao& e) {
        EXPECT_STREQ(e.what(),
                     "Esse backup tem um conteúdo maior do que o declarado ou grande demais -- arquivo corrompido. "
                     "Nada foi alterado.");
    }
    // The part already extracted when the limit was reached must be gone too.
    EXPECT_EQ(arquivos_da_pasta(destino.data_dir), (std::vector<std::string>{"usuarios.db"}));
    EXPECT_TRUE(acessos(destino).empty());

    // Tamanhos declarados acima dos tetos são recusados antes de ler: manifesto e banco.
    const fs::path honesto = pasta / "grande.dp";
    montar_zip(honesto, {{"manifest.json", manifesto("casa")}, {"financeiro.db", std::string(5000, 'x')}});
    // The first limit is for the manifest and the second for the database. Here the database
    // declares 5000 bytes against a ceiling of 4000, while the manifest fits easily.
    EXPECT_THROW(analisar_backup_dp(destino, honesto, "", std::nullopt, LimitesBackup{1024 * 1024, 4000}),
                 ErroValidacao);
    // Now the roles are reversed: 5000 bytes fit in 1 MiB, but the manifest is longer than 100
    // bytes.
    EXPECT_THROW(analisar_backup_dp(destino, honesto, "", std::nullopt, LimitesBackup{100, 1 << 20}), ErroValidacao);
}

TEST_F(BackupDp, DestinoQueEBancoDeOutraContaERecusado) {
    // A conta "casa" foi renomeada para "antiga": o arquivo financeiro_casa.db continua sendo dela.
    const fs::path banco = destino.caminho_banco_usuario("casa");
    criar_banco_financeiro(banco, 4);
    inserir_conta(destino, "antiga", banco);
    const std::string antes = ler_bytes(banco);
    const fs::path arquivo = pasta / "casa.dp";
    // The 2030 date makes the backup newer than the local file, so the refusal cannot be explained
    // by the dates.
    montar_zip(arquivo, {{"manifest.json", manifesto("casa", "2030-01-01T00:00:00")}, {"financeiro.db", antes}});
    const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "", std::nullopt);
    ASSERT_EQ(a.situacao, SituacaoBackup::destino_de_outra_conta);
    // The message names the account that owns the file, so the person knows which data would have
    // been lost.
    EXPECT_NE(a.mensagem.find("\"antiga\""), std::string::npos);
    AnaliseBackup forjada = a;
    // With the situation changed by hand, aplicar_importacao has to look up the owner of the
    // target file again in the user database.
    forjada.situacao = SituacaoBackup::pronto_para_importar;
    EXPECT_THROW(aplicar_importacao(destino, forjada, std::nullopt), ErroValidacao);
    EXPECT_EQ(ler_bytes(banco), antes);
    SQLite::Database db(texto_utf8(destino.users_db), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM contas").getInt(), 1);
}

// Uma conta cujo caminho gravado ficou fora da pasta de dados (pasta que mudou de lugar) abre o
// banco padrão do nome dela: um backup de outro nome que cai no mesmo arquivo não o substitui.
TEST_F(BackupDp, DestinoQueEBancoUsadoPorOutraContaERecusado) {
    const fs::path banco = destino.caminho_banco_usuario("casa");
    criar_banco_financeiro(banco, 4);
    // The stored path lies outside the data folder, so comparing stored paths with the target
    // would find no owner. The account has to be matched through the default file of its name.
    const auto id = inserir_conta(destino, "casa", pasta / "pasta_antiga" / "financeiro_casa.db");
    inserir_acesso(destino, id, "acesso_local", "Vovó", "x");
    const std::string antes = ler_bytes(banco);
    const fs::path arquivo = pasta / "casa_excl.dp";
    // "Casa!" is a different account name, but it leads to the same financeiro_casa.db once
    // reduced to a file name.
    montar_zip(arquivo, {{"manifest.json", manifesto("Casa!", "2030-01-01T00:00:00")}, {"financeiro.db", antes}});
    const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "", std::nullopt);
    ASSERT_EQ(a.situacao, SituacaoBackup::destino_de_outra_conta);
    EXPECT_NE(a.mensagem.find("\"casa\""), std::string::npos);
    AnaliseBackup forjada = a;
    // The other possible forged value is used here: a confirmed replacement must not get past the
    // ownership check either.
    forjada.situacao = SituacaoBackup::precisa_confirmar;
    EXPECT_THROW(aplicar_importacao(destino, forjada, std::nullopt), ErroValidacao);
    EXPECT_EQ(ler_bytes(banco), antes);
    EXPECT_EQ(acessos(destino).size(), 1U);
    EXPECT_EQ(arquivos_da_pasta(destino.data_dir), (std::vector<std::string>{"financeiro_casa.db", "usuarios.db"}));
}

TEST_F(BackupDp, ChaveInternaDeOutraContaDesfazTudo) {
    const fs::path outro = destino.caminho_banco_usuario("vizinho");
    criar_banco_financeiro(outro, 1);
    const auto vizinho = inserir_conta(destino, "vizinho", outro);
    // This is the username that manifesto() gives to its only person, so importing "casa" would
    // need a key that already belongs to the neighbour.
    inserir_acesso(destino, vizinho, "acesso_0011223344556677", "Fulano", "h");
    const fs::path banco = destino.caminho_banco_usuario("casa");
    criar_banco_financeiro(banco, 2);
    inserir_conta(destino, "casa", banco);
    const std::string antes = ler_bytes(banco);

    const fs::path arquivo = pasta / "casa.dp";
    std::string novo;
    {
        const fs::path tmp = pasta / "novo.db";
        // Nine rows against the local two make the files differ, so a database swapped in and not
        // put back would show in the byte comparison.
        criar_banco_financeiro(tmp, 9);
        novo = ler_bytes(tmp);
    }
    montar_zip(arquivo, {{"manifest.json", manifesto("casa", "")}, {"financeiro.db", novo}});
    const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "", std::nullopt);
    try {
        aplicar_importacao(destino, a, std::nullopt);
        ADD_FAILURE() << "aceitou";
    } catch (const ErroValidacao& e) {
        // The person is identified by the visible name from the backup and not by the internal key
        // that collided.
        EXPECT_STREQ(e.what(),
                     "O acesso \"Papai\" desse backup já existe em outra conta deste computador. Nada foi "
                     "alterado.");
    }
    EXPECT_EQ(ler_bytes(banco), antes);
    EXPECT_EQ(acessos(destino).size(), 1U);
    // The account "casa" existed, yet no dated copy remains in the folder: undoing the import also
    // clears what it had set aside.
    EXPECT_EQ(arquivos_da_pasta(destino.data_dir),
              (std::vector<std::string>{"financeiro_casa.db", "financeiro_vizinho.db", "usuarios.db"}));
}

// Um banco de backup com algo que o programa não cria é recusado antes de qualquer conferência:
// um gatilho (apagaria os saldos no próximo retrato do dia), uma visão com nome de tabela, um
// índice sobre uma expressão (faz a conferência calcular qualquer coisa), uma tabela estranha ou
// uma tabela nossa sem a coluna da chave. O que o próprio SQLite cria passa.
TEST_F(BackupDp, EsquemaQueOProgramaNaoCriaERecusado) {
    const fs::path banco = destino.caminho_banco_usuario("casa");
    criar_banco_financeiro(banco, 3, "local");
    definir_modificacao(banco, "2026-01-01T12:00:00");
    const auto id = inserir_conta(destino, "casa", banco);
    inserir_acesso(destino, id, "acesso_local", "Vovó", "x");
    const std::string antes = ler_bytes(banco);
    struct Caso {
        const char* nome;
        const char* sql;
        const char* recusa;  // trecho da mensagem; nullptr: aceito
    };
    // The refused cases add something that runs or computes on use, or change a table so that the
    // program could not use it. The required column exigida, for example, has no default, so an
    // insert that does not know it would fail. Extra data that does not get in the way passes:
    // statistics tables and a nullable column.
    const std::vector<Caso> casos = {
        {"gatilho", "CREATE TRIGGER zera AFTER INSERT ON historico BEGIN DELETE FROM saldos; END;", "um gatilho"},
        {"visao", "DROP TABLE cartoes; CREATE VIEW cartoes AS SELECT 1 AS id;", "uma visão"},
        {"indice_expressao", "CREATE INDEX pesado ON saldos (length(nome) * 2);", "um índice"},
        {"indice_parcial", "CREATE INDEX parcial ON saldos (nome) WHERE valor > 0;", "um índice"},
        {"tabela_estranha", "CREATE TABLE extra (x);", "uma tabela"},
        {"tabela_sem_chave", "DROP TABLE cartoes; CREATE TABLE cartoes (nome TEXT);", "uma tabela"},
        {"sem_rowid",
         "DROP TABLE cartoes; CREATE TABLE cartoes (id INTEGER PRIMARY KEY, nome TEXT UNIQUE NOT NULL, "
         "limite_total REAL DEFAULT 0, juros_mes REAL DEFAULT 0, juros_parcelado_mes REAL DEFAULT 0, "
         "fechamento TEXT, vencimento TEXT, banco_vinculado TEXT DEFAULT '', criado_em TEXT NOT NULL, "
         "atualizado_em TEXT NOT NULL) WITHOUT ROWID;",
         "uma tabela"},
        {"coluna_gerada", "ALTER TABLE saldos ADD COLUMN pesado BLOB GENERATED ALWAYS AS (zeroblob(50000000));",
         "uma tabela"},
        {"coluna_obrigatoria_estranha",
         "DROP TABLE historico; CREATE TABLE historico (data TEXT PRIMARY KEY, saldo_total REAL NOT NULL, "
         "divida_total REAL NOT NULL, situacao_liquida REAL NOT NULL, exigida TEXT NOT NULL);",
         "uma tabela"},
        // Uma tabela virtual com o nome das estatísticas do SQLite (e as tabelas internas dela
        // com nomes que começam igual), montada direto no esquema.
        {"virtual_disfarcada",
         "CREATE VIRTUAL TABLE vt USING fts4(tbl, idx, stat); PRAGMA writable_schema = ON; "
         "UPDATE sqlite_master SET name = replace(name, 'vt', 'sqlite_stat1'), "
         "tbl_name = replace(tbl_name, 'vt', 'sqlite_stat1'), sql = replace(sql, 'vt', 'sqlite_stat1') "
         "WHERE tbl_name LIKE 'vt%'; PRAGMA writable_schema = OFF;",
         "uma tabela"},
        // config já tem a chave primária em texto, que o SQLite guarda num autoíndice.
        {"estatisticas_e_autoindice", "ANALYZE;", nullptr},
        {"coluna_estranha_opcional", "ALTER TABLE saldos ADD COLUMN apelido TEXT;", nullptr},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        const fs::path tmp = pasta / (std::string(k.nome) + ".db");
        criar_banco_financeiro(tmp, 4, "backup");
        {
            SQLite::Database db(texto_utf8(tmp), SQLite::OPEN_READWRITE);
            // The change is made through SQLite in a block of its own, so the connection is closed
            // before the file is read into the archive.
            db.exec(k.sql);
        }
        const fs::path arquivo = pasta / (std::string(k.nome) + ".dp");
        montar_zip(arquivo, {{"manifest.json", manifesto("casa", "")}, {"financeiro.db", ler_bytes(tmp)}});
        const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "", std::nullopt);
        ASSERT_EQ(a.situacao, SituacaoBackup::precisa_confirmar);
        // Accepted cases must stay at the end of the list. They replace the local database and
        // leave a dated copy, after which the comparisons with antes and with the two-file listing
        // would fail for a refused case.
        if (!k.recusa) {
            aplicar_importacao(destino, a, std::nullopt);
            EXPECT_EQ(ler_bytes(banco), ler_bytes(tmp));
            continue;
        }
        try {
            aplicar_importacao(destino, a, std::nullopt);
            ADD_FAILURE() << "aceitou";
        } catch (const ErroValidacao& e) {
            const std::string msg = e.what();
            // The kind of object is inserted into a fixed sentence, such as "tem um gatilho que o
            // Quillora não cria", so the two searches check the parts around it separately.
            EXPECT_NE(msg.find(std::string("O banco de dados financeiro desse backup tem ") + k.recusa),
                      std::string::npos)
                << msg;
            EXPECT_NE(msg.find("que o Quillora não cria -- o arquivo pode ter sido adulterado. Nada foi alterado."),
                      std::string::npos)
                << msg;
        }
        EXPECT_EQ(ler_bytes(banco), antes);
        EXPECT_EQ(acessos(destino).size(), 1U);
        EXPECT_EQ(arquivos_da_pasta(destino.data_dir), (std::vector<std::string>{"financeiro_casa.db", "usuarios.db"}));
    }
}

// A conferência de integridade para quando passa do trabalho permitido: um banco grande com um
// limite pequeno é recusado com a mensagem própria, sem tocar nos dados locais.
TEST_F(BackupDp, ConferenciaParaAoPassarDoLimiteDeTrabalho) {
    const fs::path tmp = pasta / "grande.db";
    criar_banco_financeiro(tmp, 3000, "muitos");
    const fs::path arquivo = pasta / "grande.dp";
    montar_zip(arquivo, {{"manifest.json", manifesto("casa")}, {"financeiro.db", ler_bytes(tmp)}});
    LimitesBackup apertado;
    // The smallest budget, against 3000 rows, makes the integrity check run out of allowed work
    // well before it finishes.
    apertado.passos_conferencia = 1;
    const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "", std::nullopt, apertado);
    try {
        aplicar_importacao(destino, a, std::nullopt, apertado);
        ADD_FAILURE() << "aceitou";
    } catch (const ErroValidacao& e) {
        EXPECT_STREQ(e.what(),
                     "A conferência do banco de dados desse backup passou do limite de trabalho -- o arquivo pode ter "
                     "sido adulterado. Nada foi alterado.");
    }
    EXPECT_EQ(arquivos_da_pasta(destino.data_dir), (std::vector<std::string>{"usuarios.db"}));
    // Com o limite normal, o mesmo arquivo entra.
    aplicar_importacao(destino, analisar_backup_dp(destino, arquivo, "", std::nullopt), std::nullopt);
    EXPECT_EQ(ler_bytes(destino.caminho_banco_usuario("casa")), ler_bytes(tmp));
}

// O banco que o programa cria de verdade (com todas as tabelas e migrações) passa na conferência.
TEST_F(BackupDp, BancoCriadoPeloProgramaPassaNaConferencia) {
    const fs::path tmp = pasta / "real" / "financeiro_real.db";
    // A folder of its own keeps whatever opening the database creates beside it apart from the
    // other test files.
    fs::create_directories(tmp.parent_path());
    { Banco criar(tmp); }
    const fs::path arquivo = pasta / "real.dp";
    montar_zip(arquivo, {{"manifest.json", manifesto("casa")}, {"financeiro.db", ler_bytes(tmp)}});
    const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "", std::nullopt);
    aplicar_importacao(destino, a, std::nullopt);
    EXPECT_EQ(ler_bytes(destino.caminho_banco_usuario("casa")), ler_bytes(tmp));
}

// Uma tabela do programa sem colunas que nenhuma migração repõe passa pelos nomes e pela
// integridade, mas a conta nunca abriria: a importação recusa sem tocar nos dados locais. Um
// banco de versão antiga, sem uma coluna que a abertura acrescenta, continua entrando e abre.
TEST_F(BackupDp, BancoQueNaoAbririaERecusado) {
    const fs::path banco = destino.caminho_banco_usuario("casa");
    criar_banco_financeiro(banco, 3, "local");
    definir_modificacao(banco, "2026-01-01T12:00:00");
    const auto id = inserir_conta(destino, "casa", banco);
    inserir_acesso(destino, id, "acesso_local", "Vovó", "x");
    const std::string antes = ler_bytes(banco);
    // Each change leaves a well-formed SQLite file with every expected table name present. Only
    // trying the columns the program reads can reveal that the account would not open.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"despesas_sem_colunas", "DROP TABLE despesas; CREATE TABLE despesas (id INTEGER PRIMARY KEY AUTOINCREMENT);"},
        {"saldos_sem_valor", "ALTER TABLE saldos DROP COLUMN valor;"},
        // Achado pelo fuzzing da importação: um só byte trocado no nome de uma coluna que o programa lê.
        {"coluna_renomeada", "ALTER TABLE despesas RENAME COLUMN valor_pago TO valorp_ago;"},
    };
    for (const auto& [nome, sql] : casos) {
        SCOPED_TRACE(nome);
        const fs::path tmp = pasta / (nome + ".db");
        criar_banco_financeiro(tmp, 2, "backup");
        // The connection is a temporary that closes at the end of this statement, so ler_bytes
        // below reads the finished file.
        SQLite::Database(texto_utf8(tmp), SQLite::OPEN_READWRITE).exec(sql);
        const fs::path arquivo = pasta / (nome + ".dp");
        montar_zip(arquivo, {{"manifest.json", manifesto("casa", "")}, {"financeiro.db", ler_bytes(tmp)}});
        const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "", std::nullopt);
        try {
            aplicar_importacao(destino, a, std::nullopt);
            ADD_FAILURE() << "aceitou";
        } catch (const ErroValidacao& e) {
            EXPECT_STREQ(e.what(),
                         "O banco de dados financeiro desse backup está danificado ou não é um banco do Quillora. "
                         "Nada foi alterado.");
        }
        EXPECT_EQ(ler_bytes(banco), antes);
        EXPECT_EQ(acessos(destino).size(), 1U);
        EXPECT_EQ(arquivos_da_pasta(destino.data_dir), (std::vector<std::string>{"financeiro_casa.db", "usuarios.db"}));
    }

    const fs::path antigo = pasta / "antigo.db";
    criar_banco_financeiro(antigo, 2, "antigo");
    // conta_vinculada stands for a column that older databases lack and that opening adds, unlike
    // the columns removed in the refused cases.
    SQLite::Database(texto_utf8(antigo), SQLite::OPEN_READWRITE)
        .exec("ALTER TABLE despesas DROP COLUMN conta_vinculada;");
    const fs::path arquivo = pasta / "antigo.dp";
    montar_zip(arquivo, {{"manifest.json", manifesto("casa", "")}, {"financeiro.db", ler_bytes(antigo)}});
    aplicar_importacao(destino, analisar_backup_dp(destino, arquivo, "", std::nullopt), std::nullopt);
    // The import puts the old file in place exactly as it came. The check that it would open does
    // not leave its changes in the imported copy.
    EXPECT_EQ(ler_bytes(banco), ler_bytes(antigo));
    // Opening it for real shows that the accepted file is usable and that its two balances
    // survive.
    Banco aberto(banco);
    EXPECT_EQ(aberto.listar_saldos().size(), 2U);
}

// Custo do hash de cada pessoa entre 100.000 e 2.000.000 iterações (a forma antiga, sem prefixo,
// passa e é refeita no login), e nunca mais pessoas do que o limite da conta.
TEST_F(BackupDp, CustoDasSenhasENumeroDePessoasSaoLimitados) {
    const fs::path tmp = pasta / "b.db";
    criar_banco_financeiro(tmp, 2);
    const std::string banco = ler_bytes(tmp);
    // Person i is named "P" followed by i, which lets the expected message point at the right one.
    // The creation date is left out, and accepted cases show that it may be missing.
    auto pessoa = [](int i, const std::string& hash) {
        return R"({"username": "acesso_p)" + std::to_string(i) + R"(", "nome_identificacao": "P)" + std::to_string(i) +
               R"(", "salt": "s", "password_hash": ")" + hash + R"("})";
    };
    // Builds an archive with the given limit and one person per hash. Each call overwrites
    // limites.dp, so a returned path is valid only until the next call.
    auto montar = [&](int limite, const std::vector<std::string>& hashes) {
        std::string m = R"({"formato": "quillora_dp", "nome_login": "casa", "limite_acessos": )" +
                        std::to_string(limite) + R"(, "acessos": [)";
        for (std::size_t i = 0; i < hashes.size(); ++i) m += (i ? ", " : "") + pessoa(static_cast<int>(i), hashes[i]);
        m += "]}";
        const fs::path arquivo = pasta / "limites.dp";
        montar_zip(arquivo, {{"manifest.json", m}, {"financeiro.db", banco}});
        return arquivo;
    };
    const std::string chave(64, 'a');
    const std::string antigo = "9fbe2ffdb6bf8ba19a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    struct Caso {
        std::string hash;
        bool aceito;
    };
    // Both ends of the range are tested with their neighbours: 100000 and 2000000 pass, 99999 and
    // 2000001 do not. 2147483648 is one more than a signed 32-bit integer holds, so it must be
    // refused and not wrap around. A prefixed hash without its third part is refused, while an
    // empty one passes as the unprefixed form.
    const std::vector<Caso> casos = {
        {"pbkdf2_sha256$100000$" + chave, true},
        {"pbkdf2_sha256$2000000$" + chave, true},
        {"pbkdf2_sha256$99999$" + chave, false},
        {"pbkdf2_sha256$2000001$" + chave, false},
        {"pbkdf2_sha256$2147483648$" + chave, false},
        {"pbkdf2_sha256$-600000$" + chave, false},
        {"pbkdf2_sha256$seiscentos$" + chave, false},
        {"pbkdf2_sha256$600000", false},
        {antigo, true},
        {"", true},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.hash);
        // The first person always has a valid hash and the case goes second, so every person has
        // to be checked and the message must name "P1".
        const fs::path arquivo = montar(5, {"pbkdf2_sha256$600000$" + chave, k.hash});
        if (k.aceito) {
            // There is no account "casa" here and accepted archives are only analysed, never
            // applied, so the situation stays the same for every case.
            EXPECT_EQ(analisar_backup_dp(destino, arquivo, "", std::nullopt).situacao,
                      SituacaoBackup::pronto_para_importar);
            continue;
        }
        try {
            analisar_backup_dp(destino, arquivo, "", std::nullopt);
            ADD_FAILURE() << "aceitou";
        } catch (const ErroValidacao& e) {
            EXPECT_STREQ(e.what(),
                         "A senha do acesso \"P1\" desse backup está gravada com um custo que o Quillora não aceita "
                         "(deve ficar entre 100.000 e 2.000.000 iterações) -- arquivo corrompido ou adulterado. Nada "
                         "foi alterado.");
        }
    }
    // Seis pessoas numa conta de limite 5; uma análise forjada também não passa na aplicação.
    const std::vector<std::string> seis(6, antigo);
    try {
        analisar_backup_dp(destino, montar(5, seis), "", std::nullopt);
        ADD_FAILURE() << "aceitou";
    } catch (const ErroValidacao& e) {
        EXPECT_STREQ(e.what(),
                     "Esse backup traz 6 acessos, mais do que o limite da conta (5) -- arquivo corrompido. Nada foi "
                     "alterado.");
    }
    // A limit of 10 admits the six people. Lowering it to 5 in the finished analysis forces
    // aplicar_importacao to count them again.
    AnaliseBackup forjada = analisar_backup_dp(destino, montar(10, seis), "", std::nullopt);
    forjada.manifesto.limite_acessos = 5;
    EXPECT_THROW(aplicar_importacao(destino, forjada, std::nullopt), ErroValidacao);
    EXPECT_EQ(arquivos_da_pasta(destino.data_dir), (std::vector<std::string>{"usuarios.db"}));
    EXPECT_TRUE(acessos(destino).empty());
}

// Uma queda entre a troca do banco e a gravação dos acessos: o diário ficou, o banco local já é o
// do backup e os acessos ainda são os antigos. A próxima partida volta o banco ao que era, a
// partir da cópia datada, e deixa o aviso; se os acessos chegaram a ser gravados, só o diário sai.
TEST_F(BackupDp, ImportacaoInterrompidaEDesfeitaNaPartidaSeguinte) {
    const fs::path banco = destino.caminho_banco_usuario("casa");
    criar_banco_financeiro(banco, 5, "local");
    const auto id = inserir_conta(destino, "casa", banco);
    inserir_acesso(destino, id, "acesso_local", "Vovó", "x");
    const std::string antes = ler_bytes(banco);
    const fs::path diario = destino.data_dir / NOME_DIARIO_IMPORTACAO;

    // O estado que a queda deixa.
    const fs::path copia = fazer_copia_datada(banco);
    const fs::path tmp = pasta / "backup.db";
    criar_banco_financeiro(tmp, 9, "backup");
    gravar_bytes(banco, ler_bytes(tmp));
    // The fields are the database replaced, its dated copy, the account name and a summary of the
    // people the import was going to write. This text matches no real summary, so the recovery
    // concludes that the people were never saved.
    gravar_diario_importacao(diario, {banco, copia, "casa", "resumo dos acessos do backup"});

    const auto aviso = recuperar_importacao_interrompida(destino);
    ASSERT_TRUE(aviso);
    EXPECT_EQ(aviso->titulo, "Importação interrompida");
    EXPECT_NE(aviso->texto.find("\"casa\""), std::string::npos);
    EXPECT_EQ(ler_bytes(banco), antes);
    EXPECT_FALSE(fs::exists(diario));
    EXPECT_EQ(acessos(destino).size(), 1U);
    // The first call removed the journal, so a later start finds nothing to recover and gives no
    // notice twice.
    EXPECT_FALSE(recuperar_importacao_interrompida(destino));

    // Conta que não existia antes: o banco trocado sai, não fica órfão à espera de outra conta.
    const fs::path novo = destino.caminho_banco_usuario("nova");
    gravar_bytes(novo, ler_bytes(tmp));
    // The empty copy path says there was no database before the import, so undoing means deleting
    // the file instead of restoring it.
    gravar_diario_importacao(diario, {novo, {}, "nova", "resumo"});
    ASSERT_TRUE(recuperar_importacao_interrompida(destino));
    EXPECT_FALSE(fs::exists(novo));

    // Os acessos foram gravados (a queda veio depois): nada volta.
    gravar_bytes(banco, ler_bytes(tmp));
    // The summary now equals that of the people stored for "casa", which tells the recovery that
    // the import got to its end.
    gravar_diario_importacao(diario, {banco, copia, "casa", impressao_acessos_conta(destino, "casa")});
    EXPECT_FALSE(recuperar_importacao_interrompida(destino));
    // The file keeps the nine-row backup content even though the journal names a copy, because a
    // finished import must not be undone.
    EXPECT_EQ(ler_bytes(banco), ler_bytes(tmp));
    EXPECT_FALSE(fs::exists(diario));

    // Um diário que aponta para fora da pasta de dados é descartado sem tocar em nada.
    const fs::path fora = pasta / "documento.txt";
    gravar_bytes(fora, "meu documento");
    // With no copy named, a recovery that followed the path blindly would delete the document, as
    // it did with the new account's database above.
    gravar_diario_importacao(diario, {fora, {}, "casa", "resumo"});
    EXPECT_FALSE(recuperar_importacao_interrompida(destino));
    EXPECT_EQ(ler_bytes(fora), "meu documento");
    EXPECT_FALSE(fs::exists(diario));
}

// Uma importação completa não deixa diário, e o resumo gravado nele confere com os acessos.
TEST_F(BackupDp, ImportacaoCompletaNaoDeixaDiario) {
    const fs::path arquivo = exportar(conta_de_origem());
    const AnaliseBackup a = analisar_backup_dp(destino, arquivo, "", std::nullopt);
    aplicar_importacao(destino, a, std::nullopt);
    EXPECT_FALSE(fs::exists(destino.data_dir / NOME_DIARIO_IMPORTACAO));
    EXPECT_FALSE(impressao_acessos_conta(destino, "casa silva").empty());
    // On one side the people were inserted by hand and on the other by the import. Equal summaries
    // mean that the data they cover arrived complete.
    EXPECT_EQ(impressao_acessos_conta(destino, "casa silva"), impressao_acessos_conta(origem, "casa silva"));
}

// Sobras de extrações, cópias e exportações interrompidas saem na partida: só os nomes do próprio
// programa, e só as que nenhuma janela viva segura (quem trabalha num temporário o mantém travado).
TEST_F(BackupDp, SobrasDoProgramaSaemNaPartida) {
    const fs::path d = destino.data_dir;
    // Returns the path it was given, so files can be created right inside the table of cases.
    auto criar = [](const fs::path& p, const std::string& conteudo = "x") {
        gravar_bytes(p, conteudo);
        return p;
    };
    const fs::path fora = pasta / "exportacoes";
    fs::create_directories(fora);
    // An unfinished export stays wherever the person chose to save it, outside the data folder.
    // The cleanup learns of it only through a .pendente note holding its full path.
    const fs::path parcial = criar(fora / "casa.dp.parcial_0a1b2c3d");
    const fs::path documento = criar(fora / "documento.txt");
    const fs::path em_uso = criar(d / "financeiro.db.importando_ba9876543210");
    const fs::path parcial_em_uso = criar(fora / "outra.dp.parcial_99999999");
    const fs::path nota_em_uso = criar(d / "exportacao_44ee55ff.pendente", texto_utf8(parcial_em_uso));
    // Outra janela no meio de uma extração e de uma exportação.
    const auto trava_importacao = TravaArquivo::tentar(em_uso);
    // The lock is on the note and not on the partial file. That has to be enough to spare both
    // while the export is still running.
    const auto trava_exportacao = TravaArquivo::tentar(nota_em_uso);
    ASSERT_TRUE(trava_importacao && trava_exportacao);

    // The flag says whether the file must disappear. A -wal or -shm file follows its main
    // temporary: it stays while that one is locked, and goes when it is free or no longer exists.
    // The note pointing at documento is removed, but the document stays because its name is not
    // that of a partial export.
    const std::vector<std::pair<fs::path, bool>> casos = {
        {criar(d / "financeiro.db.importando_0123456789ab"), true},
        {criar(d / "financeiro.db.importando_0123456789ab-wal"), true},
        {em_uso, false},
        {criar(d / "financeiro.db.importando_ba9876543210-shm"), false},
        {criar(d / "financeiro.db.importando_ffffffffffff-wal"), true},  // o principal já não existe
        {criar(d / "financeiro_casa.db.copiando_00112233"), true},
        {criar(d / "financeiro_casa.db"), false},
        {criar(d / "financeiro_casa.db.backup_20260101_000000"), false},
        {criar(d / "notas.importando_xyz"), false},
        {criar(d / "exportacao_00aa11bb.pendente", texto_utf8(parcial)), true},
        {parcial, true},
        {criar(d / "exportacao_22cc33dd.pendente", texto_utf8(documento)), true},
        {documento, false},  // a nota não aponta um temporário do programa
        {nota_em_uso, false},
        {parcial_em_uso, false},
    };
    // Both locks are still held here and last until the end of the test, as another open window
    // would hold them.
    const auto apagados = limpar_sobras_de_backup(destino);
    for (const auto& [arquivo, sai] : casos) EXPECT_EQ(fs::exists(arquivo), !sai) << arquivo;
    // Seven cases are marked true, and the returned list has to include the partial export found
    // outside the data folder.
    EXPECT_EQ(apagados.size(), 7U);
}

// Um db_path plantado no banco de usuários (apontando um documento) nunca entra no backup.
TEST_F(BackupDp, CaminhoDeBancoForaDaPastaDeDadosNaoEntraNoBackup) {
    const fs::path documento = pasta / "documento_pessoal.db";
    criar_banco_financeiro(documento, 1, "segredo");
    const auto id = inserir_conta(origem, "casa", documento);
    // The stored path is outside the data folder and the account's default file does not exist
    // yet, so there is no database to export.
    EXPECT_THROW(preparar_exportacao(origem, id), ErroValidacao);
    const fs::path proprio = origem.caminho_banco_usuario("casa");
    criar_banco_financeiro(proprio, 2, "casa");
    // Nothing changed in the user database between the two calls. Once the default file exists it
    // is exported in place of the stored path, so the document is never chosen.
    EXPECT_EQ(preparar_exportacao(origem, id).banco, fs::absolute(proprio).lexically_normal());
}

TEST(ManifestoDp, CamposAusentesOuEstranhos) {
    // Odd values are normalised instead of refused: the name is trimmed, a limit of 0 rises to 1,
    // an empty username counts as absent and a numeric salt becomes an empty string.
    const ManifestoDp m = interpretar_manifesto_dp(
        R"({"formato": "quillora_dp", "nome_login": "  Casa  ", "limite_acessos": 0,)"
        R"( "acessos": [{"username": "", "salt": 5}, {"nome_identificacao": "Bia", "criado_em": "x"}]})");
    EXPECT_EQ(m.nome_login, "Casa");
    EXPECT_EQ(m.limite_acessos, 1);
    EXPECT_FALSE(m.gerado_em);
    ASSERT_EQ(m.acessos.size(), 2U);
    EXPECT_FALSE(m.acessos[0].username);
    EXPECT_EQ(m.acessos[0].salt, "");
    EXPECT_EQ(m.acessos[1].nome_identificacao, "Bia");
    // The limit ends up between 1 and 10: 99 becomes 10 and -2 becomes 1. A number in quotes is
    // read as a number, 2.9 loses its fraction and null falls back to 1.
    for (const auto& [texto, limite] : std::vector<std::pair<std::string, int>>{
             {"7", 7}, {"\"3\"", 3}, {"99", 10}, {"-2", 1}, {"2.9", 2}, {"null", 1}}) {
        // The single empty object is enough to satisfy the rule that a backup needs at least one
        // person.
        const auto mm = interpretar_manifesto_dp(R"({"formato": "quillora_dp", "nome_login": "a", "limite_acessos": )" +
                                                 texto + R"(, "acessos": [{}]})");
        EXPECT_EQ(mm.limite_acessos, limite) << texto;
    }
}

}  // namespace
}  // namespace quillora
