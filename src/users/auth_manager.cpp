/*
 * Keeps accounts, their people, password hashes and recovery codes in one SQLite store and decides
 * who gets in. An account (contas) has a login name, a data file and a limit of people; its people
 * (acessos) share that login name and are told apart by password, so passwords must differ within
 * an account. The constructor opens the store, creates the tables and runs two migrations before
 * other methods can touch it. A login finds the account, checks the password against its people,
 * and returns the person joined with the account. Refusals are thrown as ErroValidacao, with text
 * for the user.
 */
#include "users/auth_manager.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <exception>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "store/trava_conta.h"

namespace quillora {

namespace fs = std::filesystem;

namespace {

// Texts are shared so that different checks can give one answer: MSG_CONTA_EXISTE covers a taken
// login name, a taken data file and a hit on a unique index.
constexpr const char* MSG_SENHA_EM_USO =
    "Essa senha já está em uso por outro acesso desta conta. Escolha uma senha diferente.";
constexpr const char* MSG_SENHA_CURTA = "A senha precisa ter pelo menos 4 caracteres.";
constexpr const char* MSG_NOVA_SENHA_CURTA = "A nova senha precisa ter pelo menos 4 caracteres.";
constexpr const char* MSG_NAO_COINCIDEM = "As senhas não coincidem.";
constexpr const char* MSG_CONTA_EXISTE = "Esse nome de conta já existe.";
constexpr const char* MSG_CONTA_NAO_ENCONTRADA = "Conta não encontrada.";
constexpr const char* MSG_USUARIO_NAO_ENCONTRADO = "Usuário não encontrado.";
constexpr const char* MSG_SENHA_INCORRETA = "Senha incorreta.";
constexpr const char* MSG_NOME_CURTO = "O nome da conta precisa ter pelo menos 3 caracteres.";
constexpr const char* MSG_NOME_EXIBICAO = "Digite o nome de exibição.";
constexpr const char* MSG_CODIGO_INVALIDO = "Código inválido ou já usado.";
constexpr const char* MSG_CONTA_RECUPERACAO = "Não encontrei essa conta.";
constexpr const char* MSG_IDENTIFICACAO_RECUPERACAO = "Não encontrei esse nome de identificação nesta conta.";

// ler_pessoa reads these columns by position, so both must change together. The LEFT JOIN keeps a
// person whose account row is missing; the COALESCE calls then give an empty path, a limit of 5
// and an empty login name.
constexpr const char* SELECT_PESSOA =
    "SELECT a.id, a.username, a.nome_identificacao, COALESCE(a.profile_photo, ''), a.criado_em,"
    " a.conta_id, COALESCE(c.db_path, ''), COALESCE(c.limite_acessos, 5),"
    " COALESCE(c.nome_login, '') FROM acessos a LEFT JOIN contas c ON c.id = a.conta_id"
    " WHERE a.username = ?";

// Expects q to stand on a row of SELECT_PESSOA and does not step it.
RegistroPessoa ler_pessoa(const Caminhos& caminhos, SQLite::Statement& q) {
    RegistroPessoa p;
    p.id = q.getColumn(0).getInt64();
    p.username = q.getColumn(1).getString();
    p.nome_identificacao = q.getColumn(2).getString();
    p.profile_photo = q.getColumn(3).getString();
    p.criado_em = q.getColumn(4).getString();
    p.conta_id = q.getColumn(5).getInt64();
    p.db_path = q.getColumn(6).getString();
    p.limite_acessos = q.getColumn(7).getInt();
    p.nome_login = q.getColumn(8).getString();
    p.display_name = p.nome_identificacao;
    // The stored path is replaced by the one the account really uses, so callers get a resolved
    // path and not the raw column. An account without a login name falls back to the person's
    // username, which is why both fields are read first.
    p.db_path = texto_utf8(banco_da_conta(caminhos, p.db_path, p.nome_login.empty() ? p.username : p.nome_login));
    return p;
}

// Column 1 of table_info is the column name. A table that does not exist yields no rows, and so
// false.
bool tem_coluna(SQLite::Database& db, const std::string& tabela, const std::string& coluna) {
    SQLite::Statement q(db, "PRAGMA table_info(" + tabela + ")");  // nome fixo, nunca do usuário
    while (q.executeStep())
        if (q.getColumn(1).getString() == coluna) return true;
    return false;
}

// SQLite shares this primary code among unique, not-null and other constraints. The callers bind a
// value to each required column, so for them a hit means a duplicate.
bool violou_unicidade(const SQLite::Exception& e) {
    return e.getErrorCode() == SQLITE_CONSTRAINT;
}

// Lê um inteiro digitado ("+3" também); um número grande demais continua sendo um inteiro e
// vira um valor fora de 1 a 10, para cair na mensagem de faixa e não na de texto inválido.
std::optional<int> inteiro_de_texto(std::string_view texto) {
    std::string t = aparar(texto);
    // from_chars does not accept a leading plus, so one is dropped; "++3" still starts with a plus
    // afterwards and is refused.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty() || t[0] == '+') return std::nullopt;
    long long v = 0;
    const char* fim = t.data() + t.size();
    const auto [p, ec] = std::from_chars(t.data(), fim, v);
    // This test comes before the range test because from_chars consumes all the digits even on
    // overflow. "12x" stops early and is refused here, while "99999999999999999999" reaches the
    // end and goes on to the range case.
    if (p != fim) return std::nullopt;
    if (ec == std::errc::result_out_of_range)
        return t[0] == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    if (ec != std::errc()) return std::nullopt;
    // A plain cast would wrap: 4294967301 would become 5 and pass as a valid limit. Clamped, it
    // becomes the largest int and fails the range check.
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Lê "AAAA-MM-DDTHH:MM:SS" (aceita espaço no lugar do T e frações de segundo, como gravavam
// versões antigas) e devolve segundos desde a época, tratando a hora local como ingênua.
std::optional<std::int64_t> segundos_de_momento(std::string_view t) {
    // The length test comes first because the fixed positions that follow are read without further
    // bounds checks.
    if (t.size() < 19 || (t[10] != 'T' && t[10] != ' ') || t[4] != '-' || t[7] != '-' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    // Reads n characters from position ini and demands that all of them be used, so "3x" is
    // refused and not read as 3.
    auto num = [&](std::size_t ini, std::size_t n) -> std::optional<int> {
        int v = 0;
        const auto [p, ec] = std::from_chars(t.data() + ini, t.data() + ini + n, v);
        if (ec != std::errc() || p != t.data() + ini + n) return std::nullopt;
        return v;
    };
    const auto a = num(0, 4), m = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    // Second 60 is let through for leap seconds; 10:20:60 then counts the same as 10:21:00.
    if (!a || !m || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
    // The fraction is checked for digits and then dropped. Any other ending, such as "Z" or an
    // hour offset, gives nullopt, since the time is read without a zone.
    if (t.size() > 19) {
        if (t[19] != '.') return std::nullopt;
        for (std::size_t i = 20; i < t.size(); ++i)
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year(*a), std::chrono::month(static_cast<unsigned>(*m)),
                                          std::chrono::day(static_cast<unsigned>(*d))};
    // Catches dates that have the right shape but do not exist, such as month 13 or 30 February;
    // the conversion to days needs a valid date.
    if (!ymd.ok()) return std::nullopt;
    const std::int64_t dias = std::chrono::sys_days(ymd).time_since_epoch().count();
    // For "1970-01-02T01:01:01" this is 1 * 86400 + 3600 + 60 + 1 = 90061. The results serve for
    // differences between two local times, not as real UTC instants.
    return dias * 86400 + *h * 3600 + *mi * 60 + *s;
}

}  // namespace

// Folds "." and ".." by text alone, without following links: "/d/x/../y.db" becomes "/d/y.db". If
// the current folder cannot be read, the path is normalised as given and may stay relative.
fs::path normal_absoluto(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    if (ec) a = p;
    return a.lexically_normal();
}

// Decides whether a path stored in an account may be used: it must be absolute, be named
// financeiro_*.db in any letter case, and sit directly in the data folder. A subfolder fails,
// because the parent is compared and not a prefix.
bool banco_na_pasta_de_dados(const Caminhos& caminhos, const fs::path& banco) {
    if (banco.empty() || !banco.is_absolute()) return false;
    // Normalised before the parent is taken, so "/data/../other/financeiro_a.db" is judged by
    // "/other" and not by how it is spelled.
    const fs::path b = banco.lexically_normal();
    const std::string nome = minusculas(texto_utf8(b.filename()));
    if (!comeca_com(nome, "financeiro_") || !termina_com(nome, ".db")) return false;
    fs::path pasta = normal_absoluto(caminhos.data_dir);
    // A folder written with a trailing separator has an empty last part and would not equal a
    // parent_path, which has none; "/data/" becomes "/data".
    if (pasta.filename().empty()) pasta = pasta.parent_path();
    if (b.parent_path() == pasta) return true;
    // A mesma pasta escrita de outro jeito (atalho, maiúsculas no Windows).
    std::error_code ec;
    // equivalent asks the file system and needs the folders to exist, so it runs only after the
    // text comparison has failed. An error counts as a different folder.
    const bool mesma = fs::equivalent(b.parent_path(), pasta, ec);
    return !ec && mesma;
}

// Picks the data file of an account: the stored path if it passes the folder test, otherwise the
// default file for the reserve name. An empty result means that neither was usable, and callers
// must test for it before touching the disk.
fs::path banco_da_conta(const Caminhos& caminhos, std::string_view db_path, std::string_view nome_reserva) {
    if (!db_path.empty()) {
        const fs::path gravado = caminho_utf8(db_path);
        if (banco_na_pasta_de_dados(caminhos, gravado)) return gravado;
    }
    // A blank name cannot lead to a default file, so the answer is empty instead of a path shared
    // by all nameless accounts.
    if (aparar(nome_reserva).empty()) return {};
    return normal_absoluto(caminhos.caminho_banco_usuario(nome_reserva));
}

// Uma pessoa da conta a conferir: a senha decide quem entra.
struct AuthManager::Candidato {
    std::int64_t id = 0;
    std::string username;
    // Salts are kept per person, so one typed password needs a separate derivation for each
    // candidate.
    std::string salt;
    std::string password_hash;
};

// The order matters: folder, private file, connection, wait time, tables, migrations. If a step
// throws, no object exists. The hash parameters are kept both for new hashes and as the target
// that tells when an old hash should be redone.
AuthManager::AuthManager(const Caminhos& caminhos, ParametrosHash parametros)
    : caminhos_(caminhos), parametros_(parametros) {
    std::error_code ec;
    if (caminhos_.users_db.has_parent_path() && !fs::exists(caminhos_.users_db.parent_path(), ec)) {
        try {
            criar_pasta_privada(caminhos_.users_db.parent_path());
        } catch (const fs::filesystem_error&) {
            // A abertura logo abaixo diz o que falhou, com o caminho.
        }
    }
    // Nasce privado ao usuário; o diário e o WAL do SQLite seguem o modo do arquivo.
    criar_arquivo_privado(caminhos_.users_db);
    try {
        // FULLMUTEX serialises single calls on this connection. It does not keep two threads'
        // transactions apart, because both would be working inside the same one.
        db_ = std::make_unique<SQLite::Database>(texto_utf8(caminhos_.users_db),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX);
    } catch (const SQLite::Exception&) {
        // A mensagem do SQLite não diz qual arquivo; o relatório de erro precisa dizer.
        std::throw_with_nested(
            std::runtime_error("Não foi possível abrir o banco de usuários " + texto_utf8(caminhos_.users_db)));
    }
    // Várias janelas abrem a loja ao mesmo tempo: espera o outro terminar em vez de falhar.
    db_->setBusyTimeout(5000);
    try {
        // The migrations need the tables, and the first one creates accounts with an empty login
        // name that the second then fills in, so these calls cannot be swapped.
        criar_esquema();
        migrar_formato_antigo();
        migrar_nomes_login();
    } catch (const SQLite::Exception& e) {
        // Outra janela segurou a loja além da espera: a pessoa lê isso, não "database is locked".
        if (erro_de_banco_ocupado(e)) throw ErroValidacao(std::string(MENSAGEM_BANCO_EM_USO));
        throw;
    }
}

// Defined where SQLite::Database is a complete type, which unique_ptr needs to destroy the
// connection.
AuthManager::~AuthManager() = default;

// Runs at each opening, so each statement must do nothing when its table, column or index is
// already there. A failure halfway rolls everything back.
void AuthManager::criar_esquema() {
    SQLite::Transaction t(*db_);
    db_->exec(
        "CREATE TABLE IF NOT EXISTS usuarios (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " username TEXT UNIQUE NOT NULL, display_name TEXT NOT NULL, salt TEXT NOT NULL,"
        " password_hash TEXT NOT NULL, db_path TEXT NOT NULL, profile_photo TEXT DEFAULT '',"
        " criado_em TEXT NOT NULL)");
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a column added later needs
    // its own step. Without the test, ALTER would fail with a duplicate column on the next
    // opening.
    if (!tem_coluna(*db_, "usuarios", "profile_photo"))
        db_->exec("ALTER TABLE usuarios ADD COLUMN profile_photo TEXT DEFAULT ''");
    db_->exec(
        "CREATE TABLE IF NOT EXISTS recuperacao (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " username TEXT NOT NULL, codigo TEXT NOT NULL, usado INTEGER DEFAULT 0,"
        " criado_em TEXT NOT NULL)");
    db_->exec(
        "CREATE TABLE IF NOT EXISTS contas (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " db_path TEXT NOT NULL, limite_acessos INTEGER NOT NULL DEFAULT 5,"
        " nome_login TEXT DEFAULT '', criado_em TEXT NOT NULL)");
    if (!tem_coluna(*db_, "contas", "nome_login"))
        db_->exec("ALTER TABLE contas ADD COLUMN nome_login TEXT DEFAULT ''");
    // The index is partial so that several accounts may have no login name. It compares exact
    // text; ignoring letter case is left to the queries. It must follow the ALTER above, since it
    // names that column.
    db_->exec(
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_contas_nome_login ON contas(nome_login)"
        " WHERE nome_login IS NOT NULL AND nome_login <> ''");
    // username is unique across the whole store, not per account, and is the key by which the
    // recovery tables refer to a person. Those tables declare no reference, so deleting a person
    // must clear them by hand.
    db_->exec(
        "CREATE TABLE IF NOT EXISTS acessos (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " conta_id INTEGER NOT NULL REFERENCES contas(id), username TEXT UNIQUE NOT NULL,"
        " nome_identificacao TEXT NOT NULL, salt TEXT NOT NULL, password_hash TEXT NOT NULL,"
        " profile_photo TEXT DEFAULT '', criado_em TEXT NOT NULL)");
    // Códigos errados seguidos de cada pessoa (a linha de username '' conta os códigos digitados
    // sem dizer de quem são). Tabela nova, à parte: versões anteriores abrem a loja sem notar.
    db_->exec(
        "CREATE TABLE IF NOT EXISTS recuperacao_tentativas (username TEXT PRIMARY KEY,"
        " erros INTEGER NOT NULL DEFAULT 0, ultimo_erro TEXT NOT NULL DEFAULT '')");
    t.commit();
}

// Turns each old usuarios row into an account with one person and a limit of 5, keeping username,
// salt and hash so the old password still works. The old row stays where it is; usernames already
// present in acessos are skipped.
void AuthManager::migrar_formato_antigo() {
    SQLite::Transaction t(*db_);
    // The loop inserts into acessos while this query is still being stepped. username is unique in
    // usuarios, so a new row can exclude only the old row just handled, not one still to come.
    SQLite::Statement q(*db_,
                        "SELECT username, display_name, salt, password_hash, db_path,"
                        " COALESCE(profile_photo, ''), criado_em FROM usuarios u"
                        " WHERE NOT EXISTS (SELECT 1 FROM acessos a WHERE a.username = u.username)"
                        " ORDER BY id");
    SQLite::Statement conta(*db_,
                            "INSERT INTO contas (db_path, limite_acessos, nome_login, criado_em)"
                            " VALUES (?, 5, '', ?)");
    SQLite::Statement pessoa(*db_,
                             "INSERT INTO acessos (conta_id, username, nome_identificacao, salt,"
                             " password_hash, profile_photo, criado_em) VALUES (?,?,?,?,?,?,?)");
    while (q.executeStep()) {
        // A statement that has been stepped must be reset before SQLite accepts new values for it.
        conta.reset();
        conta.bind(1, q.getColumn(4).getString());
        conta.bind(2, q.getColumn(6).getString());
        conta.exec();
        pessoa.reset();
        // Must be read right after the account insert and before the person insert, which would
        // replace it with the id of the person.
        pessoa.bind(1, db_->getLastInsertRowid());
        pessoa.bind(2, q.getColumn(0).getString());
        pessoa.bind(3, q.getColumn(1).getString());
        pessoa.bind(4, q.getColumn(2).getString());
        pessoa.bind(5, q.getColumn(3).getString());
        pessoa.bind(6, q.getColumn(5).getString());
        pessoa.bind(7, q.getColumn(6).getString());
        pessoa.exec();
    }
    t.commit();
}

// Gives each account without a login name the username of its first person. Accounts go in id
// order and the check sees names written earlier in this transaction: if accounts 3 and 7 start
// with "Ana" and "ana", 3 gets the name and 7 stays without.
void AuthManager::migrar_nomes_login() {
    SQLite::Transaction t(*db_);
    SQLite::Statement contas(*db_,
                             "SELECT c.id, (SELECT a.username FROM acessos a WHERE a.conta_id = c.id"
                             " ORDER BY a.criado_em, a.id LIMIT 1) FROM contas c"
                             " WHERE c.nome_login IS NULL OR c.nome_login = '' ORDER BY c.id");
    SQLite::Statement ocupado(*db_,
                              "SELECT 1 FROM contas WHERE id <> ? AND nome_login <> ''"
                              " AND LOWER(nome_login) = LOWER(?)");
    SQLite::Statement gravar(*db_, "UPDATE contas SET nome_login = ? WHERE id = ?");
    while (contas.executeStep()) {
        if (contas.getColumn(1).isNull()) continue;  // conta sem pessoas
        const std::int64_t id = contas.getColumn(0).getInt64();
        const std::string nome = contas.getColumn(1).getString();
        if (nome.empty()) continue;
        ocupado.reset();
        ocupado.bind(1, id);
        ocupado.bind(2, nome);
        if (ocupado.executeStep()) continue;  // entra pelo login por chave interna
        gravar.reset();
        gravar.bind(1, nome);
        gravar.bind(2, id);
        gravar.exec();
    }
    t.commit();
}

// Ignores letter case, so "Ana" finds "ana". Empty login names are left out, so a blank entry does
// not match a nameless account, and the lowest id wins if two names differ only in case.
std::optional<std::int64_t> AuthManager::conta_por_nome_login(std::string_view nome_login) {
    SQLite::Statement q(*db_,
                        "SELECT id FROM contas WHERE nome_login <> '' AND LOWER(nome_login) = "
                        "LOWER(?) ORDER BY id LIMIT 1");
    q.bind(1, std::string(nome_login));
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getInt64();
}

// The order by id matters: primeira_que_confere returns the lowest index that matches, which is
// therefore the person with the lowest id.
std::vector<AuthManager::Candidato> AuthManager::pessoas_da_conta(std::int64_t conta_id,
                                                                  std::optional<std::int64_t> exceto) {
    SQLite::Statement q(*db_,
                        "SELECT id, username, salt, password_hash FROM acessos WHERE conta_id = ?"
                        " ORDER BY id");
    q.bind(1, conta_id);
    std::vector<Candidato> r;
    while (q.executeStep()) {
        Candidato c{q.getColumn(0).getInt64(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                    q.getColumn(3).getString()};
        // Leaves out the person whose password is being changed, so that setting the same password
        // again is not refused as taken by someone else.
        if (exceto && c.id == *exceto) continue;
        r.push_back(std::move(c));
    }
    return r;
}

// Cada conferência custa um PBKDF2 inteiro; numa conta de dez pessoas, conferir uma depois da
// outra multiplicaria a espera do login por dez. As conferências rodam então em paralelo (no
// máximo uma por núcleo). As threads pegam os índices em ordem crescente e ninguém começa um
// índice acima de um acerto já achado, de modo que o resultado é sempre o menor índice que
// confere, o mesmo da conferência em sequência.
std::optional<std::size_t> AuthManager::primeira_que_confere(const std::vector<Candidato>& candidatos,
                                                             std::string_view senha, VerificacaoSenha* resultado) {
    const std::size_t n = candidatos.size();
    if (n == 0) return std::nullopt;
    const int alvo = parametros_.iteracoes;
    // Sized before the threads start, so each one writes to its own element and no lock or
    // reallocation is involved.
    std::vector<VerificacaoSenha> resultados(n);
    std::atomic<std::size_t> proximo{0};
    // The value n stands for "no match yet", one past the last valid index.
    std::atomic<std::size_t> acerto{n};
    std::exception_ptr erro;
    std::atomic<bool> falhou{false};
    // Suppose index 2 matches first: acerto drops from n to 2 and a thread that draws 3 stops, but
    // one already busy with 1 finishes its check. If 1 matches too, acerto drops to 1, as it would
    // in sequence.
    auto trabalhar = [&] {
        for (;;) {
            const std::size_t i = proximo.fetch_add(1);
            if (i >= n || i > acerto.load()) return;
            try {
                resultados[i] = verificar_senha(senha, candidatos[i].salt, candidatos[i].password_hash, alvo);
            } catch (...) {
                // An exception leaving a thread would end the program, so it is carried out
                // through erro. The exchange lets just the first failing thread write it, and it
                // is read after the join, so it needs no lock.
                if (!falhou.exchange(true)) erro = std::current_exception();
                return;
            }
            if (resultados[i].confere) {
                std::size_t atual = acerto.load();
                // On failure compare_exchange_weak reloads atual, and the loop ends once i is no
                // longer lower. A plain store could overwrite a match at 1 with a later one at 2.
                while (i < atual && !acerto.compare_exchange_weak(atual, i)) {
                }
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown; at least one worker is needed.
    const unsigned nucleos = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t n_threads = std::min<std::size_t>(n, nucleos);
    if (n_threads <= 1) {
        trabalhar();
    } else {
        std::vector<std::jthread> threads;
        // The current thread is a worker too, so one fewer is created: ten people on four cores
        // make three new threads plus this one.
        threads.reserve(n_threads - 1);
        try {
            for (std::size_t k = 1; k < n_threads; ++k) threads.emplace_back(trabalhar);
        } catch (const std::system_error&) {
            // Sem threads novas o login fica só mais lento: a thread atual confere o resto.
        }
        trabalhar();
    }  // as jthreads se juntam aqui
    // Read only after the join, when no thread can still write. An error wins even if another
    // candidate matched, because a lower index may have been left unchecked.
    if (falhou) std::rethrow_exception(erro);
    const std::size_t i = acerto.load();
    if (i >= n) return std::nullopt;
    // Filled on a match only. It tells the caller whether the stored hash should be redone;
    // callers that just want a yes or no pass null.
    if (resultado) *resultado = resultados[i];
    return i;
}

// Within an account the password alone says who is logging in. With two equal ones the person with
// the lower id would get in each time and the other could not be reached.
void AuthManager::exigir_senha_livre(std::int64_t conta_id, std::optional<std::int64_t> exceto,
                                     std::string_view senha) {
    const auto outros = pessoas_da_conta(conta_id, exceto);
    if (primeira_que_confere(outros, senha, nullptr)) throw ErroValidacao(MSG_SENHA_EM_USO);
}

// Renews a hash made with other parameters, at the one moment when the plain password is at hand.
// The salt stays the same, so just the hash column changes.
void AuthManager::refazer_hash_se_preciso(std::int64_t acesso_id, std::string_view senha, std::string_view salt,
                                          std::string_view hash_antigo, const VerificacaoSenha& v) {
    if (!v.confere || !v.precisa_rehash) return;
    const std::string novo = hash_senha(senha, salt, parametros_.iteracoes);
    // Só troca se ninguém mudou a senha entre a conferência e aqui. A senha já conferiu: se a
    // loja estiver ocupada agora, a pessoa entra assim mesmo e a troca fica para o próximo login.
    try {
        // The old hash in the WHERE clause is the guard: if the password was changed meanwhile, no
        // row matches and the newer hash is left alone.
        SQLite::Statement q(*db_, "UPDATE acessos SET password_hash = ? WHERE id = ? AND password_hash = ?");
        q.bind(1, novo);
        q.bind(2, acesso_id);
        q.bind(3, std::string(hash_antigo));
        q.exec();
    } catch (const SQLite::Exception&) {
    }
}

// Makes the internal key of a person, which is separate from the account's login name. The lookup
// and the later insert are not one step, so the UNIQUE column on username stays the final check.
std::string AuthManager::gerar_username() {
    SQLite::Statement q(*db_, "SELECT 1 FROM acessos WHERE username = ?");
    for (int tentativa = 0; tentativa < 20; ++tentativa) {
        const std::string nome = "acesso_" + hex_aleatorio(8);
        q.reset();
        q.bind(1, nome);
        if (!q.executeStep()) return nome;
    }
    throw ErroValidacao("Não consegui gerar um identificador interno único. Tente de novo.");
}

// Text that is not a number gives the default of 5, but a number out of range is passed on and
// refused: "abc" creates an account for five, "50" is an error.
std::int64_t AuthManager::criar_usuario(std::string_view display_name, std::string_view nome_login,
                                        std::string_view senha, std::string_view confirmar_senha,
                                        std::string_view limite) {
    return criar_usuario(display_name, nome_login, senha, confirmar_senha, inteiro_de_texto(limite).value_or(5));
}

// Checks the input, makes sure the data file has no other owner, derives the hash, and then
// inserts the account and its first person together. Returns the id of the account, not of the
// person.
std::int64_t AuthManager::criar_usuario(std::string_view display_name, std::string_view nome_login,
                                        std::string_view senha, std::string_view confirmar_senha, int limite_acessos) {
    const std::string nome = aparar(display_name);
    if (nome.empty()) throw ErroValidacao(MSG_NOME_EXIBICAO);
    // Stored in lower case, and the data file name is derived from this same form.
    const std::string login = minusculas(aparar(nome_login));
    if (contar_caracteres(login) < 3) throw ErroValidacao(MSG_NOME_CURTO);
    if (contar_caracteres(senha) < 4) throw ErroValidacao(MSG_SENHA_CURTA);
    if (senha != confirmar_senha) throw ErroValidacao(MSG_NAO_COINCIDEM);
    if (limite_acessos < 1 || limite_acessos > 10)
        throw ErroValidacao("O número de acessos da conta precisa ser entre 1 e 10.");
    const std::string db_path = texto_utf8(caminhos_.caminho_banco_usuario(login));
    {
        // Tests the path as well as the name, so a different name that leads to the same stored
        // file is refused too.
        SQLite::Statement q(*db_,
                            "SELECT 1 FROM contas WHERE (nome_login <> '' AND LOWER(nome_login) ="
                            " LOWER(?)) OR db_path = ?");
        q.bind(1, login);
        q.bind(2, db_path);
        if (q.executeStep()) throw ErroValidacao(MSG_CONTA_EXISTE);
    }
    {
        // Uma conta cujo caminho gravado está fora da pasta de dados abre o banco padrão do nome
        // dela: esse arquivo já tem dona, e uma conta nova nele veria os dados da outra.
        SQLite::Statement q(*db_,
                            "SELECT c.db_path, COALESCE(c.nome_login, ''), (SELECT a.username FROM acessos a WHERE "
                            "a.conta_id = c.id ORDER BY a.criado_em, a.id LIMIT 1) FROM contas c");
        const fs::path novo = normal_absoluto(caminho_utf8(db_path));
        // Example: a nameless account whose first person is "bia" and whose stored path lies
        // outside the data folder uses the default file of "bia". A new account "bia" passes the
        // query above, but is caught here because both resolve to one path.
        while (q.executeStep()) {
            const std::string nome_login_dela = q.getColumn(1).getString();
            const std::string primeira = q.getColumn(2).isNull() ? std::string() : q.getColumn(2).getString();
            const fs::path usado = banco_da_conta(caminhos_, q.getColumn(0).isNull() ? "" : q.getColumn(0).getString(),
                                                  nome_login_dela.empty() ? primeira : nome_login_dela);
            if (!usado.empty() && normal_absoluto(usado) == novo) throw ErroValidacao(MSG_CONTA_EXISTE);
        }
    }
    // The derivation is slow on purpose, so it is done before the transaction opens and does not
    // keep other windows waiting for the write lock.
    const std::string salt = gerar_salt();
    const std::string hash = hash_senha(senha, salt, parametros_.iteracoes);
    const std::string username = gerar_username();
    const std::string agora = agora_iso();
    try {
        // Both rows go in or neither does: an exception leaves the scope without a commit, and the
        // destructor of t rolls back. An account without people could not be entered.
        SQLite::Transaction t(*db_);
        SQLite::Statement c(*db_,
                            "INSERT INTO contas (db_path, limite_acessos, nome_login, criado_em)"
                            " VALUES (?,?,?,?)");
        c.bind(1, db_path);
        c.bind(2, limite_acessos);
        c.bind(3, login);
        c.bind(4, agora);
        c.exec();
        // Read before the person insert changes it; it links the person to the account and is also
        // the return value.
        const std::int64_t conta_id = db_->getLastInsertRowid();
        SQLite::Statement p(*db_,
                            "INSERT INTO acessos (conta_id, username, nome_identificacao, salt,"
                            " password_hash, profile_photo, criado_em) VALUES (?,?,?,?,?,'',?)");
        p.bind(1, conta_id);
        p.bind(2, username);
        p.bind(3, nome);
        p.bind(4, salt);
        p.bind(5, hash);
        p.bind(6, agora);
        p.exec();
        t.commit();
        return conta_id;
    } catch (const SQLite::Exception& e) {
        // Another window may have taken the name after the checks above. The index then refuses
        // the insert, and the user reads the usual message.
        if (violou_unicidade(e)) throw ErroValidacao(MSG_CONTA_EXISTE);
        throw;
    }
}

// Tests the limit twice: first cheaply, to answer before the slow password checks, and again under
// the write lock, where the answer counts.
void AuthManager::adicionar_acesso(std::int64_t conta_id, std::string_view nome_identificacao, std::string_view senha,
                                   std::string_view confirmar_senha) {
    const std::string nome = aparar(nome_identificacao);
    if (nome.empty()) throw ErroValidacao("Digite o nome de identificação do acesso (ex.: Papai, Mamãe...).");
    if (contar_caracteres(senha) < 4) throw ErroValidacao(MSG_SENHA_CURTA);
    if (senha != confirmar_senha) throw ErroValidacao(MSG_NAO_COINCIDEM);
    // Reads limit and count in one statement so that they belong together; nullopt means the
    // account does not exist. The statement ends with the lambda, so no read stays open when the
    // transaction begins.
    auto limite_e_quantos = [&]() -> std::optional<std::pair<int, int>> {
        SQLite::Statement q(*db_,
                            "SELECT limite_acessos, (SELECT COUNT(*) FROM acessos WHERE conta_id ="
                            " contas.id) FROM contas WHERE id = ?");
        q.bind(1, conta_id);
        if (!q.executeStep()) return std::nullopt;
        return std::pair{q.getColumn(0).getInt(), q.getColumn(1).getInt()};
    };
    const auto antes = limite_e_quantos();
    if (!antes) throw ErroValidacao(MSG_CONTA_NAO_ENCONTRADA);
    const std::string msg_limite = "Essa conta já atingiu o limite de " + std::to_string(antes->first) + " acessos.";
    if (antes->second >= antes->first) throw ErroValidacao(msg_limite);
    exigir_senha_livre(conta_id, std::nullopt, senha);
    const std::string salt = gerar_salt();
    const std::string hash = hash_senha(senha, salt, parametros_.iteracoes);
    const std::string username = gerar_username();

    // As conferências acima levam tempo; outra janela pode ter mudado a conta nesse meio.
    SQLite::Transaction t(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    const auto agora_conta = limite_e_quantos();
    if (!agora_conta) throw ErroValidacao(MSG_CONTA_NAO_ENCONTRADA);
    if (agora_conta->second >= agora_conta->first)
        throw ErroValidacao("Essa conta já atingiu o limite de " + std::to_string(agora_conta->first) + " acessos.");
    SQLite::Statement p(*db_,
                        "INSERT INTO acessos (conta_id, username, nome_identificacao, salt,"
                        " password_hash, profile_photo, criado_em) VALUES (?,?,?,?,?,'',?)");
    p.bind(1, conta_id);
    p.bind(2, username);
    p.bind(3, nome);
    p.bind(4, salt);
    p.bind(5, hash);
    p.bind(6, agora_iso());
    p.exec();
    t.commit();
}

// Oldest first, with the id settling equal times. An unknown account gives an empty list, not an
// error.
std::vector<AcessoConta> AuthManager::listar_acessos(std::int64_t conta_id) {
    SQLite::Statement q(*db_,
                        "SELECT id, username, nome_identificacao, COALESCE(profile_photo, ''),"
                        " criado_em FROM acessos WHERE conta_id = ? ORDER BY criado_em, id");
    q.bind(1, conta_id);
    std::vector<AcessoConta> r;
    while (q.executeStep()) {
        AcessoConta a;
        a.id = q.getColumn(0).getInt64();
        a.username = q.getColumn(1).getString();
        a.nome_identificacao = q.getColumn(2).getString();
        a.display_name = a.nome_identificacao;
        a.profile_photo = q.getColumn(3).getString();
        a.criado_em = q.getColumn(4).getString();
        r.push_back(std::move(a));
    }
    return r;
}

// The count is read under the write lock, so two windows removing the last two people cannot both
// see 2 and leave the account empty.
void AuthManager::remover_acesso(std::int64_t acesso_id) {
    SQLite::Transaction t(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement q(*db_,
                        "SELECT username, (SELECT COUNT(*) FROM acessos b WHERE b.conta_id ="
                        " a.conta_id) FROM acessos a WHERE a.id = ?");
    q.bind(1, acesso_id);
    if (!q.executeStep()) throw ErroValidacao("Acesso não encontrado.");
    const std::string username = q.getColumn(0).getString();
    if (q.getColumn(1).getInt() <= 1) throw ErroValidacao("Não é possível remover o último acesso da conta.");
    // These tables know the person only by username, so they are cleared while the username is at
    // hand and in the same transaction as the person.
    for (const char* sql :
         {"DELETE FROM recuperacao WHERE username = ?", "DELETE FROM recuperacao_tentativas WHERE username = ?"}) {
        SQLite::Statement codigos(*db_, sql);
        codigos.bind(1, username);
        codigos.exec();
    }
    SQLite::Statement pessoa(*db_, "DELETE FROM acessos WHERE id = ?");
    pessoa.bind(1, acesso_id);
    pessoa.exec();
    t.commit();
}

// Unlike account creation, unreadable text is an error here: falling back to a default would
// silently change an existing limit.
void AuthManager::alterar_limite_acessos(std::int64_t conta_id, std::string_view novo_limite) {
    const auto v = inteiro_de_texto(novo_limite);
    if (!v) throw ErroValidacao("Limite inválido.");
    alterar_limite_acessos(conta_id, *v);
}

void AuthManager::alterar_limite_acessos(std::int64_t conta_id, int novo_limite) {
    if (novo_limite < 1 || novo_limite > 10) throw ErroValidacao("O limite precisa ser entre 1 e 10.");
    SQLite::Transaction t(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    // The outer query on contas is what tells a missing account (no row) from an account without
    // people (a row with 0).
    SQLite::Statement q(*db_,
                        "SELECT (SELECT COUNT(*) FROM acessos WHERE conta_id = contas.id)"
                        " FROM contas WHERE id = ?");
    q.bind(1, conta_id);
    if (!q.executeStep()) throw ErroValidacao(MSG_CONTA_NAO_ENCONTRADA);
    const int n = q.getColumn(0).getInt();
    // Equality is allowed: with 4 people, 4 is accepted and closes the account to new ones, while
    // 3 is refused. The lock keeps the count from growing before the update.
    if (novo_limite < n)
        throw ErroValidacao("Não é possível reduzir abaixo dos " + std::to_string(n) +
                            " acessos que já existem nessa conta.");
    SQLite::Statement u(*db_, "UPDATE contas SET limite_acessos = ? WHERE id = ?");
    u.bind(1, novo_limite);
    u.bind(2, conta_id);
    u.exec();
    t.commit();
}

// Tries three routes: if no account has the name, the entry is taken as a username; if one has it,
// its people are checked; if none of them matches, an old nameless account with that username gets
// a try.
RegistroPessoa AuthManager::login_por_senha(std::string_view nome_login, std::string_view senha) {
    const std::string nome = aparar(nome_login);
    if (nome.empty() || senha.empty()) throw ErroValidacao("Preencha o nome da conta e a senha.");
    const auto conta = conta_por_nome_login(nome);
    if (!conta) return login(nome_login, senha);
    const auto pessoas = pessoas_da_conta(*conta, std::nullopt);
    VerificacaoSenha v;
    const auto i = primeira_que_confere(pessoas, senha, &v);
    if (!i) {
        // Uma pessoa migrada do formato antigo cujo nome já era o login de outra conta ficou numa
        // conta sem nome de login; ela entra pelo próprio nome antigo, como antes.
        const auto antiga = obter_usuario(minusculas(nome));
        // This route is kept to accounts without a login name, since those with one are reached
        // through it. A failure here is swallowed so that the user reads the same wrong-password
        // message; database errors still go out.
        if (antiga && antiga->nome_login.empty()) {
            try {
                return conferir_pessoa(antiga->username, senha);
            } catch (const ErroValidacao&) {
            }
        }
        throw ErroValidacao(MSG_SENHA_INCORRETA);
    }
    const Candidato& c = pessoas[*i];
    // Uses the salt and hash that were just checked, not a fresh read, so the guard inside
    // compares against what the password really matched.
    refazer_hash_se_preciso(c.id, senha, c.salt, c.password_hash, v);
    // The candidate holds just the login fields; the full record, with the account's resolved data
    // file, is read again by username.
    auto p = obter_usuario(c.username);
    if (!p) throw ErroValidacao(MSG_USUARIO_NAO_ENCONTRADO);  // removida neste instante
    return *p;
}

// Checks one person by exact username and is shared by login, validar_senha and the old-account
// route of login_por_senha.
RegistroPessoa AuthManager::conferir_pessoa(std::string_view username, std::string_view senha) {
    SQLite::Statement q(*db_, "SELECT id, username, salt, password_hash FROM acessos WHERE username = ?");
    q.bind(1, std::string(username));
    if (!q.executeStep()) throw ErroValidacao(MSG_USUARIO_NAO_ENCONTRADO);
    const Candidato c{q.getColumn(0).getInt64(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                      q.getColumn(3).getString()};
    // The row has been copied into c, so the read is ended before the slow password check instead
    // of staying open during it.
    q.reset();
    const VerificacaoSenha v = verificar_senha(senha, c.salt, c.password_hash, parametros_.iteracoes);
    if (!v.confere) throw ErroValidacao(MSG_SENHA_INCORRETA);
    refazer_hash_se_preciso(c.id, senha, c.salt, c.password_hash, v);
    auto p = obter_usuario(c.username);
    if (!p) throw ErroValidacao(MSG_USUARIO_NAO_ENCONTRADO);
    return *p;
}

// Lower-cases the typed name before an exact lookup, whereas validar_senha passes the stored key
// through with its case intact.
RegistroPessoa AuthManager::login(std::string_view usuario, std::string_view senha) {
    const std::string nome = minusculas(aparar(usuario));
    if (nome.empty() || senha.empty()) throw ErroValidacao("Preencha usuário e senha.");
    return conferir_pessoa(nome, senha);
}

RegistroPessoa AuthManager::validar_senha(std::string_view username, std::string_view senha) {
    // A chave vem do registro da pessoa, exatamente como gravada (lojas antigas podem ter maiúsculas).
    return conferir_pessoa(aparar(username), senha);
}

std::optional<RegistroPessoa> AuthManager::obter_usuario(std::string_view username) {
    SQLite::Statement q(*db_, SELECT_PESSOA);
    q.bind(1, std::string(username));
    if (!q.executeStep()) return std::nullopt;
    return ler_pessoa(caminhos_, q);
}

// Finds the person, stores a new code and writes it to a file. Returns the path of that file; the
// code itself is not returned. The row is committed before the file is written, so a failed write
// still leaves that code in the table.
fs::path AuthManager::pedir_recuperacao_por_identificacao(std::string_view nome_login,
                                                          std::string_view nome_identificacao) {
    const std::string login = aparar(nome_login);
    const std::string ident = aparar(nome_identificacao);
    // A blank name skips the lookup and gets the same answer as an unknown account.
    const auto conta = login.empty() ? std::nullopt : conta_por_nome_login(login);
    if (!conta) throw ErroValidacao(MSG_CONTA_RECUPERACAO);
    // If two people of an account share an identification name, the lowest id is taken;
    // pessoa_da_recuperacao follows the same rule, so request and use point to the same person.
    SQLite::Statement q(*db_,
                        "SELECT username, nome_identificacao FROM acessos WHERE conta_id = ? AND"
                        " LOWER(nome_identificacao) = LOWER(?) ORDER BY id LIMIT 1");
    q.bind(1, *conta);
    q.bind(2, ident);
    if (!q.executeStep()) throw ErroValidacao(MSG_IDENTIFICACAO_RECUPERACAO);
    const std::string username = q.getColumn(0).getString();
    const std::string nome_guardado = q.getColumn(1).getString();
    q.reset();

    // Kept in upper case because redefinir upper-cases what is typed before it compares.
    std::string codigo = maiusculas(hex_aleatorio(4));
    {
        SQLite::Transaction t(*db_, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement ins(*db_,
                              "INSERT INTO recuperacao (username, codigo, usado, criado_em)"
                              " VALUES (?, ?, 0, ?)");
        ins.bind(1, username);
        ins.bind(2, codigo);
        ins.bind(3, agora_iso());
        ins.exec();
        // Só os códigos mais novos valem: pedir muitos não multiplica as chances de quem chuta.
        SQLite::Statement velhos(*db_,
                                 "DELETE FROM recuperacao WHERE username = ?1 AND COALESCE(usado, 0) = 0 AND id NOT IN"
                                 " (SELECT id FROM recuperacao WHERE username = ?1 AND COALESCE(usado, 0) = 0"
                                 " ORDER BY id DESC LIMIT ?2)");
        velhos.bind(1, username);
        velhos.bind(2, RECUPERACAO_CODIGOS_VIVOS);
        velhos.exec();
        t.commit();
    }

    // Built from the typed names, so asking again with the same spelling replaces the earlier
    // file.
    const fs::path arquivo = caminhos_.recovery_dir / caminho_utf8("recuperar_" + limpar_nome_arquivo(login) + "_" +
                                                                   limpar_nome_arquivo(ident) + ".txt");
    const std::string conteudo = "QUILLORA - RECUPERAÇÃO DE SENHA\n" + std::string(42, '=') +
                                 "\n\nNome da conta: " + login + "\nNome de identificação: " + nome_guardado +
                                 "\nCódigo de recuperação: " + codigo + "\n";
    // Grava ao lado e troca de uma vez: um arquivo pela metade nunca fica no lugar do anterior.
    std::error_code ec;
    if (!fs::exists(caminhos_.recovery_dir, ec)) {
        try {
            criar_pasta_privada(caminhos_.recovery_dir);
        } catch (const fs::filesystem_error&) {
            // A gravação logo abaixo falha e diz onde.
        }
    }
    // The temporary file sits in the same folder, so the rename stays within one file system and
    // does not need a copy.
    fs::path tmp = arquivo;
    tmp += ".tmp";
    // Clears what an interrupted write may have left, so the private file is created anew and does
    // not inherit the permissions of the old one.
    fs::remove(tmp, ec);
    // O código vale uma senha: o arquivo é só de quem o pediu.
    criar_arquivo_privado(tmp);
    bool ok = false;
    {
        // The inner block closes the stream before the rename, which Windows may refuse on an open
        // file. Flushing before the state is read brings out errors, such as a full disk, that
        // buffering would hide.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (f) {
            f << conteudo;
            f.flush();
            ok = static_cast<bool>(f);
        }
    }
    if (ok) {
        fs::rename(tmp, arquivo, ec);
        ok = !ec;
    }
    if (!ok) {
        // A second error code keeps the one from the rename, which still goes into the message.
        std::error_code ignorado;
        fs::remove(tmp, ignorado);
        throw ErroValidacao("Não consegui gravar o arquivo do código de recuperação:\n" + texto_utf8(arquivo) +
                            (ec ? "\n\nErro: " + ec.message() : std::string()));
    }
    return arquivo;
}

// Tells "not said" from "wrong": if either name is blank the result is nullopt and the reset goes
// on without a person, but names that match nothing throw.
std::optional<std::string> AuthManager::pessoa_da_recuperacao(std::string_view nome_login,
                                                              std::string_view nome_identificacao) {
    const std::string login = aparar(nome_login);
    const std::string ident = aparar(nome_identificacao);
    if (login.empty() || ident.empty()) return std::nullopt;
    const auto conta = conta_por_nome_login(login);
    if (!conta) throw ErroValidacao(MSG_CONTA_RECUPERACAO);
    SQLite::Statement q(*db_,
                        "SELECT username FROM acessos WHERE conta_id = ? AND"
                        " LOWER(nome_identificacao) = LOWER(?) ORDER BY id LIMIT 1");
    q.bind(1, *conta);
    q.bind(2, ident);
    if (!q.executeStep()) throw ErroValidacao(MSG_IDENTIFICACAO_RECUPERACAO);
    return q.getColumn(0).getString();
}

// Returns quietly if the key has no row or has fewer errors than the limit. The count is not
// lowered when a wait ends, so the next wrong code starts a new one.
void AuthManager::exigir_fim_da_espera(const std::string& chave) {
    SQLite::Statement q(*db_, "SELECT erros, ultimo_erro FROM recuperacao_tentativas WHERE username = ?");
    q.bind(1, chave);
    if (!q.executeStep() || q.getColumn(0).getInt() < RECUPERACAO_TENTATIVAS) return;
    const auto ultimo = segundos_de_momento(q.getColumn(1).getString());
    q.reset();
    const auto agora = segundos_de_momento(agora_iso());
    if (!ultimo || !agora) return;
    if (*agora < *ultimo) {
        // O relógio voltou: a espera recomeça agora, em vez de durar até ele alcançar o erro.
        SQLite::Statement u(*db_, "UPDATE recuperacao_tentativas SET ultimo_erro = ? WHERE username = ?");
        // Written outside a transaction, so the new starting time is kept although the method
        // throws right after.
        u.bind(1, agora_iso());
        u.bind(2, chave);
        u.exec();
        throw ErroValidacao(MSG_RECUPERACAO_ESPERA);
    }
    // The test is strict: once exactly RECUPERACAO_ESPERA_SEGUNDOS have passed, a new try is
    // allowed.
    if (*agora - *ultimo < RECUPERACAO_ESPERA_SEGUNDOS) throw ErroValidacao(MSG_RECUPERACAO_ESPERA);
}

// Throws on every path, and redefinir relies on that: after this call there is no row for it to
// read. It must run outside a transaction, or the exception would roll the count back.
void AuthManager::registrar_codigo_errado(const std::string& chave) {
    // The first error creates the row with 1; later ones add 1 and renew the time. The error that
    // reaches RECUPERACAO_TENTATIVAS already answers with the wait message, those before it with
    // the invalid-code one.
    SQLite::Statement u(*db_,
                        "INSERT INTO recuperacao_tentativas (username, erros, ultimo_erro) VALUES (?1, 1, ?2)"
                        " ON CONFLICT(username) DO UPDATE SET erros = erros + 1, ultimo_erro = ?2");
    u.bind(1, chave);
    u.bind(2, agora_iso());
    u.exec();
    SQLite::Statement q(*db_, "SELECT erros FROM recuperacao_tentativas WHERE username = ?");
    q.bind(1, chave);
    // A partir do limite, cada código errado faz esperar de novo (e a pessoa fica sabendo já).
    if (q.executeStep() && q.getColumn(0).getInt() >= RECUPERACAO_TENTATIVAS)
        throw ErroValidacao(MSG_RECUPERACAO_ESPERA);
    throw ErroValidacao(MSG_CODIGO_INVALIDO);
}

// The order decides what costs a try. Form mistakes and unknown names are refused before the code
// is looked up and count as nothing; an unmatched code is counted. The code is spent last, so a
// refusal in between leaves it usable.
void AuthManager::redefinir(std::string_view codigo, std::string_view nova_senha, std::string_view confirmar_senha,
                            std::string_view nome_login, std::string_view nome_identificacao) {
    const std::string cod = maiusculas(aparar(codigo));
    if (contar_caracteres(nova_senha) < 4) throw ErroValidacao(MSG_NOVA_SENHA_CURTA);
    if (nova_senha != confirmar_senha) throw ErroValidacao(MSG_NAO_COINCIDEM);
    const std::optional<std::string> pessoa = pessoa_da_recuperacao(nome_login, nome_identificacao);
    // Quem não diz de quem é o código tem um contador só para todos.
    const std::string chave = pessoa.value_or("");
    exigir_fim_da_espera(chave);
    // Vale só um dos códigos mais novos ainda não usados da pessoa (de quem foi dita, quando foi).
    SQLite::Statement q(*db_,
                        "SELECT r.id, r.username, r.criado_em FROM recuperacao r WHERE r.codigo = ?1 AND"
                        " COALESCE(r.usado, 0) = 0 AND (?2 IS NULL OR r.username = ?2) AND r.id IN"
                        " (SELECT v.id FROM recuperacao v WHERE v.username = r.username AND COALESCE(v.usado, 0) = 0"
                        " ORDER BY v.id DESC LIMIT ?3) ORDER BY r.criado_em DESC, r.id DESC LIMIT 1");
    q.bind(1, cod);
    // Without a person, NULL is bound, which makes the ?2 IS NULL branch accept codes of anyone.
    if (pessoa)
        q.bind(2, *pessoa);
    else
        q.bind(2);
    q.bind(3, RECUPERACAO_CODIGOS_VIVOS);
    if (!q.executeStep()) {
        // Ends the read before the counter is written.
        q.reset();
        registrar_codigo_errado(chave);
    }
    const std::int64_t id_codigo = q.getColumn(0).getInt64();
    const std::string username = q.getColumn(1).getString();
    const auto emitido = segundos_de_momento(q.getColumn(2).getString());
    q.reset();
    // Um código certo não passa por cima da espera de quem ele é.
    if (!pessoa) exigir_fim_da_espera(username);
    // The age is inclusive: a code exactly RECUPERACAO_VALIDADE_MINUTOS old still passes, and one
    // second more expires it. An unreadable issue time counts as expired.
    const auto agora = segundos_de_momento(agora_iso());
    // Emitido "no futuro" (relógio atrasado depois, ou linha plantada) também não vale.
    if (!emitido || !agora || *agora < *emitido || *agora - *emitido > RECUPERACAO_VALIDADE_MINUTOS * 60)
        throw ErroValidacao("Código expirado. Peça um novo -- ele vale por " +
                            std::to_string(RECUPERACAO_VALIDADE_MINUTOS) + " minutos.");
    // Turns the username kept with the code into ids, and notices if the person was removed after
    // asking for it.
    SQLite::Statement p(*db_, "SELECT id, conta_id FROM acessos WHERE username = ?");
    p.bind(1, username);
    if (!p.executeStep()) throw ErroValidacao("Esse acesso não existe mais.");
    const std::int64_t acesso_id = p.getColumn(0).getInt64();
    const std::int64_t conta_id = p.getColumn(1).getInt64();
    p.reset();
    // The person is left out of the check, so they may choose their old password again. Done
    // before the transaction because it derives a hash for each other person.
    exigir_senha_livre(conta_id, acesso_id, nova_senha);
    const std::string salt = gerar_salt();
    const std::string hash = hash_senha(nova_senha, salt, parametros_.iteracoes);

    SQLite::Transaction t(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    // O código é gasto na mesma transação: duas janelas com o mesmo código não o usam duas vezes.
    SQLite::Statement gastar(*db_,
                             "UPDATE recuperacao SET usado = 1 WHERE id = ? AND"
                             " COALESCE(usado, 0) = 0");
    gastar.bind(1, id_codigo);
    // exec returns the number of changed rows; 0 means another window spent the code first, and
    // the throw undoes the transaction before the password is touched.
    if (gastar.exec() != 1) throw ErroValidacao(MSG_CODIGO_INVALIDO);
    SQLite::Statement u(*db_, "UPDATE acessos SET salt = ?, password_hash = ? WHERE id = ?");
    u.bind(1, salt);
    u.bind(2, hash);
    u.bind(3, acesso_id);
    // If the person vanished during the derivation, the rollback also takes back the spending of
    // the code.
    if (u.exec() != 1) throw ErroValidacao("Esse acesso não existe mais.");
    // Clears the counter of the code's owner, so earlier mistakes do not count after a success.
    // The shared counter under the empty key is not the owner's and stays.
    SQLite::Statement zerar(*db_, "DELETE FROM recuperacao_tentativas WHERE username = ?");
    zerar.bind(1, username);
    zerar.exec();
    t.commit();
}

// An absent value means "leave as it is". An empty photo is accepted and clears the stored one,
// while a name that is blank after trimming is refused.
RegistroPessoa AuthManager::atualizar_perfil(std::string_view username, std::optional<std::string> display_name,
                                             std::optional<std::string> profile_photo) {
    const auto atual = obter_usuario(username);
    if (!atual) throw ErroValidacao(MSG_USUARIO_NAO_ENCONTRADO);
    std::string nome = atual->nome_identificacao;
    if (display_name) {
        nome = aparar(*display_name);
        if (nome.empty()) throw ErroValidacao(MSG_NOME_EXIBICAO);
    }
    const std::string foto = profile_photo ? *profile_photo : atual->profile_photo;
    SQLite::Statement u(*db_, "UPDATE acessos SET nome_identificacao = ?, profile_photo = ? WHERE id = ?");
    u.bind(1, nome);
    u.bind(2, foto);
    u.bind(3, atual->id);
    u.exec();
    // Read again so that the caller gets the record as stored, and so that a person removed in the
    // meantime is reported instead of returned.
    auto novo = obter_usuario(username);
    if (!novo) throw ErroValidacao(MSG_USUARIO_NAO_ENCONTRADO);
    return *novo;
}

// Sets a password without asking for the old one or for a code, but still keeps it unique within
// the account. A new salt goes with it, so salt and hash must be written in the same update.
void AuthManager::redefinir_admin(std::string_view username, std::string_view nova_senha,
                                  std::string_view confirmar_senha) {
    if (contar_caracteres(nova_senha) < 4) throw ErroValidacao(MSG_NOVA_SENHA_CURTA);
    if (nova_senha != confirmar_senha) throw ErroValidacao(MSG_NAO_COINCIDEM);
    const auto pessoa = obter_usuario(username);
    if (!pessoa) throw ErroValidacao(MSG_USUARIO_NAO_ENCONTRADO);
    exigir_senha_livre(pessoa->conta_id, pessoa->id, nova_senha);
    const std::string salt = gerar_salt();
    const std::string hash = hash_senha(nova_senha, salt, parametros_.iteracoes);
    SQLite::Statement u(*db_, "UPDATE acessos SET salt = ?, password_hash = ? WHERE id = ?");
    u.bind(1, salt);
    u.bind(2, hash);
    u.bind(3, pessoa->id);
    // No changed row means the person was removed while the hash was being derived.
    if (u.exec() != 1) throw ErroValidacao(MSG_USUARIO_NAO_ENCONTRADO);
}

// Gives db_path exactly as stored, unlike ler_pessoa, which resolves it. Nameless accounts sort
// first, because their name is read as an empty string.
std::vector<ResumoConta> AuthManager::listar_contas() {
    SQLite::Statement q(*db_,
                        "SELECT c.id, COALESCE(c.nome_login, ''), c.db_path, c.limite_acessos,"
                        " c.criado_em, (SELECT COUNT(*) FROM acessos a WHERE a.conta_id = c.id)"
                        " FROM contas c ORDER BY COALESCE(c.nome_login, ''), c.id");
    std::vector<ResumoConta> r;
    while (q.executeStep()) {
        ResumoConta c;
        c.id = q.getColumn(0).getInt64();
        c.nome_login = q.getColumn(1).getString();
        c.db_path = q.getColumn(2).getString();
        c.limite_acessos = q.getColumn(3).getInt();
        c.criado_em = q.getColumn(4).getString();
        c.qtd_acessos = q.getColumn(5).getInt();
        r.push_back(std::move(c));
    }
    return r;
}

// Trims the name but keeps its letter case, unlike account creation, and returns the form that was
// stored. The data file path is not changed, so the file may go on bearing the earlier name.
std::string AuthManager::renomear_conta_login(std::int64_t conta_id, std::string_view novo_nome_login) {
    const std::string nome = aparar(novo_nome_login);
    if (contar_caracteres(nome) < 3) throw ErroValidacao(MSG_NOME_CURTO);
    const std::string msg_existe = "Já existe outra conta com o nome de login \"" + nome + "\".";
    try {
        SQLite::Transaction t(*db_, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement existe(*db_, "SELECT 1 FROM contas WHERE id = ?");
        existe.bind(1, conta_id);
        if (!existe.executeStep()) throw ErroValidacao(MSG_CONTA_NAO_ENCONTRADA);
        // The account itself is left out, so changing just the case, from "ana" to "Ana", is
        // allowed.
        SQLite::Statement outra(*db_,
                                "SELECT 1 FROM contas WHERE id <> ? AND nome_login <> '' AND"
                                " LOWER(nome_login) = LOWER(?)");
        outra.bind(1, conta_id);
        outra.bind(2, nome);
        if (outra.executeStep()) throw ErroValidacao(msg_existe);
        SQLite::Statement u(*db_, "UPDATE contas SET nome_login = ? WHERE id = ?");
        u.bind(1, nome);
        u.bind(2, conta_id);
        u.exec();
        t.commit();
    } catch (const SQLite::Exception& e) {
        if (violou_unicidade(e)) throw ErroValidacao(msg_existe);
        throw;
    }
    return nome;
}

// Removes the rows in one transaction and touches the disk only after the commit, since a rollback
// could not bring a file back. Returns the resolved data file, or the stored path if none could be
// resolved.
fs::path AuthManager::excluir_conta_admin(std::int64_t conta_id, bool apagar_banco) {
    std::string db_path;
    fs::path caminho;
    bool compartilhado = false;
    {
        SQLite::Transaction t(*db_, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement q(*db_,
                            "SELECT c.db_path, COALESCE(c.nome_login, ''), (SELECT a.username FROM acessos a WHERE "
                            "a.conta_id = c.id ORDER BY a.criado_em, a.id LIMIT 1) FROM contas c WHERE c.id = ?");
        q.bind(1, conta_id);
        if (!q.executeStep()) throw ErroValidacao(MSG_CONTA_NAO_ENCONTRADA);
        db_path = q.getColumn(0).getString();
        const std::string nome_login = q.getColumn(1).getString();
        const std::string primeira = q.getColumn(2).isNull() ? std::string() : q.getColumn(2).getString();
        // Resolved before the deletes, because a nameless account needs the username of its first
        // person to find its file.
        caminho = banco_da_conta(caminhos_, db_path, nome_login.empty() ? primeira : nome_login);
        q.reset();
        // These come before the people are deleted: their subqueries read acessos and would find
        // nothing afterwards.
        for (const char* sql : {"DELETE FROM recuperacao WHERE username IN (SELECT username FROM"
                                " acessos WHERE conta_id = ?)",
                                "DELETE FROM recuperacao_tentativas WHERE username IN (SELECT username FROM"
                                " acessos WHERE conta_id = ?)"}) {
            SQLite::Statement codigos(*db_, sql);
            codigos.bind(1, conta_id);
            codigos.exec();
        }
        SQLite::Statement pessoas(*db_, "DELETE FROM acessos WHERE conta_id = ?");
        pessoas.bind(1, conta_id);
        pessoas.exec();
        SQLite::Statement conta(*db_, "DELETE FROM contas WHERE id = ?");
        conta.bind(1, conta_id);
        conta.exec();
        // Um arquivo que ainda é o banco de outra conta não é apagado junto.
        if (!caminho.empty()) {
            // Runs after the account's own row is gone, so a match can only belong to another
            // account. The loop stops at the first one.
            SQLite::Statement outras(*db_, "SELECT db_path FROM contas");
            while (!compartilhado && outras.executeStep()) {
                const std::string p = outras.getColumn(0).getString();
                compartilhado = !p.empty() && normal_absoluto(caminho_utf8(p)) == caminho;
            }
        }
        t.commit();
    }
    // O caminho gravado só é apagado quando é um banco da pasta de dados; fora dela, o que
    // se apaga é o banco que a conta de fato usava (o padrão do nome dela).
    if (apagar_banco && !caminho.empty() && !compartilhado) {
        std::error_code ec;
        if (fs::exists(caminho, ec)) {
            // By now the rows are gone for good, so a failure here has to tell the user that the
            // account was removed and just the file remains.
            fs::remove(caminho, ec);
            if (ec)
                throw ErroValidacao("Conta removida, mas não consegui apagar o banco de dados:\n" +
                                    texto_utf8(caminho) + "\n\nErro: " + ec.message());
            // Diário e WAL órfãos seriam reaplicados a um banco novo com o mesmo nome.
            for (const char* sufixo : {"-wal", "-shm", "-journal"}) {
                std::error_code ignorado;
                fs::path lado = caminho;
                lado += sufixo;
                // Errors are ignored one by one: these side files often do not exist, and one that
                // cannot be removed should not stop the others.
                fs::remove(lado, ignorado);
            }
        }
    }
    return caminho.empty() ? caminho_utf8(db_path) : caminho;
}

}  // namespace quillora
