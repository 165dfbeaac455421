// Exportação e importação do arquivo .dp.
//
// O .dp vem de fora e é tratado como hostil: só se procuram os dois membros de nome fixo (nenhum
// caminho de dentro do ZIP é seguido), o tamanho declarado é conferido antes de ler e o que se
// extrai é contado nos bytes realmente produzidos, parando assim que passa do declarado ou do
// teto. O banco extraído só substitui o local depois de conferido e de copiado o antigo.
#include "users/backup.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "core/arquivos.h"
#include "core/avisos_partida.h"
#include "core/caminhos.h"
#include "core/erros.h"
#include "core/registro_falhas.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "importadores/zip_seguro.h"
#include "store/banco.h"
#include "store/copias.h"
#include "store/trava_conta.h"
#include "users/auth_manager.h"
#include "users/senhas.h"

namespace quillora {

namespace fs = std::filesystem;

namespace {

constexpr const char* MEMBRO_MANIFESTO = "manifest.json";
constexpr const char* MEMBRO_BANCO = "financeiro.db";
constexpr const char* FORMATO_DP = "quillora_dp";

const char* const MSG_INVALIDO = "Esse arquivo não parece ser um backup válido do Quillora (.dp).";
const char* const MSG_NAO_E_QUILLORA = "Esse arquivo não é um backup do Quillora.";
const char* const MSG_SEM_NOME = "Backup sem nome de conta -- arquivo corrompido.";
const char* const MSG_SEM_ACESSOS = "Esse backup não tem nenhum acesso -- arquivo corrompido.";
const char* const MSG_BANCO_RUIM =
    "O banco de dados financeiro desse backup está danificado ou não é um banco do Quillora. Nada foi alterado.";
const char* const MSG_GRANDE_DEMAIS =
    "Esse backup tem um conteúdo maior do que o declarado ou grande demais -- arquivo corrompido. Nada foi alterado.";

// Tabelas que todo banco financeiro aberto pelo programa tem desde a primeira abertura.
constexpr std::array<const char*, 4> TABELAS_FINANCEIRAS = {"saldos", "despesas", "cartoes", "historico"};

std::string aspas(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string texto_momento(const MomentoLocal& m) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", m.ano, m.mes, m.dia, m.hora, m.minuto, m.segundo);
    return buf;
}

// Hora local de modificação de um arquivo, no segundo, como YYYY-MM-DDTHH:MM:SS.
std::string modificacao_local(const fs::path& arquivo) {
    const auto ft = fs::last_write_time(arquivo);
    const auto sys = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(ft));
    const std::time_t t = std::chrono::system_clock::to_time_t(sys);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return texto_momento(MomentoLocal{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

// Lê um momento local no formato ISO (data, data e hora com "T" ou espaço, segundos e frações
// opcionais) e devolve YYYY-MM-DDTHH:MM:SS; nada quando o texto não é um momento.
std::optional<std::string> normalizar_momento(std::string_view texto) {
    const std::string s = aparar(texto);
    MomentoLocal m;
    if (s.size() < 10) return std::nullopt;
    auto num = [&](std::size_t pos, std::size_t n, int& out) {
        if (pos + n > s.size()) return false;
        int v = 0;
        for (std::size_t i = pos; i < pos + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + (s[i] - '0');
        }
        out = v;
        return true;
    };
    if (!num(0, 4, m.ano) || s[4] != '-' || !num(5, 2, m.mes) || s[7] != '-' || !num(8, 2, m.dia)) return std::nullopt;
    if (s.size() > 10) {
        if ((s[10] != 'T' && s[10] != ' ') || !num(11, 2, m.hora) || s.size() < 16 || s[13] != ':' ||
            !num(14, 2, m.minuto))
            return std::nullopt;
        std::size_t pos = 16;
        if (s.size() > pos) {
            if (s[pos] != ':' || !num(pos + 1, 2, m.segundo)) return std::nullopt;
            pos += 3;
            if (s.size() > pos) {
                if (s[pos] != '.') return std::nullopt;
                for (std::size_t i = pos + 1; i < s.size(); ++i)
                    if (s[i] < '0' || s[i] > '9') return std::nullopt;
                if (s.size() == pos + 1) return std::nullopt;
            }
        }
    }
    const std::chrono::year_month_day ymd{std::chrono::year{m.ano}, std::chrono::month{static_cast<unsigned>(m.mes)},
                                          std::chrono::day{static_cast<unsigned>(m.dia)}};
    if (!ymd.ok() || m.hora > 23 || m.minuto > 59 || m.segundo > 59) return std::nullopt;
    return texto_momento(m);
}

// ---- banco de usuários ------------------------------------------------------------------------

std::unique_ptr<SQLite::Database> abrir_usuarios(const Caminhos& caminhos) {
    std::error_code ec;
    if (!fs::exists(caminhos.users_db, ec)) return nullptr;
    auto db = std::make_unique<SQLite::Database>(texto_utf8(caminhos.users_db), SQLite::OPEN_READWRITE);
    db->setBusyTimeout(5000);
    return db;
}

struct ContaLocal {
    std::int64_t id = 0;
    std::string nome_login;
    int limite_acessos = 5;
    std::string db_path;
};

std::string coluna_texto(const SQLite::Column& c) {
    return c.isNull() ? std::string() : c.getString();
}

std::optional<ContaLocal> conta_por_id(SQLite::Database& db, std::int64_t id) {
    SQLite::Statement q(db, "SELECT id, nome_login, limite_acessos, db_path FROM contas WHERE id = ?");
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    return ContaLocal{q.getColumn(0).getInt64(), coluna_texto(q.getColumn(1)), q.getColumn(2).getInt(),
                      coluna_texto(q.getColumn(3))};
}

// Conta local com o nome de login dado (mesma regra de comparação do login: LOWER do SQLite).
std::optional<std::int64_t> conta_por_nome(SQLite::Database& db, std::string_view nome) {
    SQLite::Statement q(db,
                        "SELECT id FROM contas WHERE nome_login IS NOT NULL AND nome_login <> '' AND "
                        "LOWER(nome_login) = LOWER(?) ORDER BY id LIMIT 1");
    q.bind(1, std::string(nome));
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getInt64();
}

// Outra conta (que não a do nome do backup) cujo banco é o arquivo de destino: o gravado nela ou,
// quando o gravado está fora da pasta de dados, o que ela de fato abre (o padrão do nome dela).
std::optional<ContaLocal> dona_do_destino(const Caminhos& caminhos, SQLite::Database& db, const fs::path& destino,
                                          std::optional<std::int64_t> conta_do_nome) {
    SQLite::Statement q(db,
                        "SELECT c.id, c.nome_login, c.limite_acessos, c.db_path, (SELECT a.username FROM acessos a "
                        "WHERE a.conta_id = c.id ORDER BY a.criado_em, a.id LIMIT 1) FROM contas c ORDER BY c.id");
    while (q.executeStep()) {
        ContaLocal c{q.getColumn(0).getInt64(), coluna_texto(q.getColumn(1)), q.getColumn(2).getInt(),
                     coluna_texto(q.getColumn(3))};
        if (conta_do_nome && c.id == *conta_do_nome) continue;
        if (!c.db_path.empty() && mesmo_arquivo(caminho_utf8(c.db_path), destino)) return c;
        const fs::path usado =
            banco_da_conta(caminhos, c.db_path, c.nome_login.empty() ? coluna_texto(q.getColumn(4)) : c.nome_login);
        if (!usado.empty() && mesmo_arquivo(usado, destino)) return c;
    }
    return std::nullopt;
}

std::string mensagem_outra_conta(const fs::path& destino, const ContaLocal& dona) {
    const std::string nome = dona.nome_login.empty() ? std::string("(sem nome)") : dona.nome_login;
    return "O arquivo de dados dessa conta (" + texto_utf8(destino) +
           ") já é o banco de outra conta deste computador (" + aspas(nome) +
           "). Importar apagaria os dados dela, então nada foi alterado.";
}

std::string mensagem_mesma_conta() {
    return "Esse backup é da MESMA conta em que você está logado agora -- não dá pra substituir o banco enquanto "
           "está em uso. Saia (\"Sair para login\") e importe de novo.";
}

// ---- leitura do ZIP ---------------------------------------------------------------------------

struct FechaZip {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using Zip = std::unique_ptr<zip_t, FechaZip>;

struct FechaMembro {
    void operator()(zip_file_t* f) const {
        if (f) zip_fclose(f);
    }
};

Zip abrir_zip(const fs::path& arquivo) {
    int erro = 0;
    zip_t* z = zip_open(texto_utf8(arquivo).c_str(), ZIP_RDONLY, &erro);
    if (!z) {
        throw ErroValidacao("Não consegui abrir o arquivo como ZIP: " + importadores::motivo_zip(erro));
    }
    return Zip(z);
}

struct Membros {
    zip_uint64_t manifesto = 0;
    zip_uint64_t banco = 0;
};

Membros localizar_membros(zip_t* z) {
    const zip_int64_t m = zip_name_locate(z, MEMBRO_MANIFESTO, 0);
    const zip_int64_t b = zip_name_locate(z, MEMBRO_BANCO, 0);
    if (m < 0 || b < 0) throw ErroValidacao(MSG_INVALIDO);
    return Membros{static_cast<zip_uint64_t>(m), static_cast<zip_uint64_t>(b)};
}

// Tamanho declarado de um membro; recusa o que passa do teto antes de ler qualquer byte.
zip_uint64_t tamanho_declarado(zip_t* z, zip_uint64_t indice, std::uint64_t teto) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, indice, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) throw ErroValidacao(MSG_INVALIDO);
    if (st.size > teto) throw ErroValidacao(MSG_GRANDE_DEMAIS);
    return st.size;
}

// Lê um membro em blocos, entregando-os a `destino`; recusa assim que os bytes produzidos passam
// do tamanho declarado (o teto já foi conferido contra ele) e quando produzem menos.
void extrair_membro(zip_t* z, zip_uint64_t indice, std::uint64_t teto,
                    const std::function<void(const char*, std::size_t)>& destino) {
    const zip_uint64_t declarado = tamanho_declarado(z, indice, teto);
    std::unique_ptr<zip_file_t, FechaMembro> f(zip_fopen_index(z, indice, 0));
    if (!f) throw ErroValidacao("Não consegui ler o backup: " + importadores::motivo_zip(zip_get_error(z)));
    std::vector<char> buf(64 * 1024);
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), buf.data(), buf.size());
        if (n < 0) throw ErroValidacao(std::string("Não consegui ler o backup: ") + zip_file_strerror(f.get()));
        if (n == 0) break;
        total += static_cast<zip_uint64_t>(n);
        if (total > declarado) throw ErroValidacao(MSG_GRANDE_DEMAIS);
        destino(buf.data(), static_cast<std::size_t>(n));
    }
    if (total != declarado) throw ErroValidacao(MSG_INVALIDO);
}

std::string ler_membro_texto(zip_t* z, zip_uint64_t indice, std::uint64_t teto) {
    std::string texto;
    extrair_membro(z, indice, teto, [&](const char* p, std::size_t n) { texto.append(p, n); });
    return texto;
}

// Arquivo temporário apagado ao sair do escopo, a menos que tenha sido levado embora.
class Temporario {
public:
    explicit Temporario(fs::path p) : caminho_(std::move(p)) {}
    ~Temporario() {
        if (caminho_.empty()) return;
        std::error_code ec;
        fs::remove(caminho_, ec);
        for (const char* lado : {"-journal", "-wal", "-shm"}) {
            fs::path extra = caminho_;
            extra += lado;
            fs::remove(extra, ec);
        }
    }
    Temporario(const Temporario&) = delete;
    Temporario& operator=(const Temporario&) = delete;
    const fs::path& caminho() const { return caminho_; }
    void soltar() { caminho_.clear(); }

private:
    fs::path caminho_;
};

// ---- conferência do banco que veio no backup ----------------------------------------------------
//
// O banco de um .dp é um arquivo SQLite de qualquer origem. Antes de qualquer consulta que
// execute algo dele, a conexão ganha limites baixos (textos, colunas, profundidade de expressões),
// gatilhos e visões desligados e o modo defensivo; depois, o esquema é comparado com o que o
// próprio programa cria: um gatilho, uma visão, um índice que não é nosso (um índice sobre uma
// expressão faz a conferência calcular qualquer coisa) ou uma tabela desconhecida recusa o
// arquivo. Só então roda o integrity_check, que um contador de passos interrompe.

// O esquema que o programa cria num banco financeiro novo: tabelas (com as colunas da chave
// primária, que uma migração não consegue acrescentar) e índices (com o SQL de cada um).
struct EsquemaReferencia {
    std::map<std::string, std::vector<std::string>> tabelas;
    std::map<std::string, std::vector<std::string>> colunas;
    std::map<std::string, std::string> indices;
};

std::string sql_normalizado(std::string_view sql) {
    std::string r;
    bool espaco = false;
    for (char ch : sql) {
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
            espaco = true;
            continue;
        }
        if (espaco && !r.empty()) r += ' ';
        espaco = false;
        r += ch;
    }
    return r;
}

std::vector<std::string> colunas_da_chave(SQLite::Database& db, const std::string& tabela) {
    std::vector<std::string> r;
    SQLite::Statement q(db, "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk");
    q.bind(1, tabela);
    while (q.executeStep()) r.push_back(q.getColumn(0).getString());
    return r;
}

EsquemaReferencia montar_esquema_referencia() {
    std::error_code ec;
    const fs::path pasta = fs::temp_directory_path() / caminho_utf8("quillora_esquema_" + hex_aleatorio(6));
    fs::create_directories(pasta);
    struct Limpa {
        fs::path p;
        ~Limpa() {
            std::error_code e;
            fs::remove_all(p, e);
        }
    } limpa{pasta};
    const fs::path arquivo = pasta / "financeiro_referencia.db";
    { Banco criar(arquivo); }
    EsquemaReferencia r;
    SQLite::Database db(texto_utf8(arquivo), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT type, name, COALESCE(sql, '') FROM sqlite_master");
    while (q.executeStep()) {
        const std::string tipo = q.getColumn(0).getString();
        const std::string nome = q.getColumn(1).getString();
        if (tipo == "table") r.tabelas[nome] = {};
        if (tipo == "index") r.indices[nome] = sql_normalizado(q.getColumn(2).getString());
    }
    for (auto& [nome, chave] : r.tabelas) {
        chave = colunas_da_chave(db, nome);
        SQLite::Statement c(db, "SELECT name FROM pragma_table_info(?)");
        c.bind(1, nome);
        while (c.executeStep()) r.colunas[nome].push_back(c.getColumn(0).getString());
    }
    return r;
}

const EsquemaReferencia& esquema_referencia() {
    static const EsquemaReferencia esquema = montar_esquema_referencia();
    return esquema;
}

void limitar_conexao(sqlite3* h) {
    sqlite3_limit(h, SQLITE_LIMIT_LENGTH, 8 * 1024 * 1024);
    sqlite3_limit(h, SQLITE_LIMIT_SQL_LENGTH, 1024 * 1024);
    sqlite3_limit(h, SQLITE_LIMIT_COLUMN, 200);
    sqlite3_limit(h, SQLITE_LIMIT_EXPR_DEPTH, 100);
    sqlite3_limit(h, SQLITE_LIMIT_COMPOUND_SELECT, 10);
    sqlite3_limit(h, SQLITE_LIMIT_VDBE_OP, 250000);
    sqlite3_limit(h, SQLITE_LIMIT_FUNCTION_ARG, 16);
    sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(h, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000);
    sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, 100);
    sqlite3_limit(h, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
    sqlite3_limit(h, SQLITE_LIMIT_WORKER_THREADS, 0);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

std::string nome_curto(const std::string& nome) {
    return nome.size() > 60 ? nome.substr(0, 60) + "…" : nome;
}

[[noreturn]] void recusar_esquema(const char* o_que, const std::string& nome) {
    throw ErroValidacao("O banco de dados financeiro desse backup tem " + std::string(o_que) + " (" +
                        aspas(nome_curto(nome)) +
                        ") que o Quillora não cria -- o arquivo pode ter sido adulterado. Nada foi alterado.");
}

// Tabelas de controle que o próprio SQLite cria (autoincremento e estatísticas do ANALYZE).
const std::set<std::string> TABELAS_DO_SQLITE = {"sqlite_sequence", "sqlite_stat1", "sqlite_stat2", "sqlite_stat3",
                                                 "sqlite_stat4"};

// Recusa o que o programa não cria; as tabelas de controle do próprio SQLite passam.
void conferir_esquema(SQLite::Database& db) {
    const EsquemaReferencia& ref = esquema_referencia();
    struct Objeto {
        std::string tipo, nome, sql;
    };
    std::vector<Objeto> objetos;
    {
        SQLite::Statement q(db, "SELECT type, name, COALESCE(sql, '') FROM sqlite_master");
        while (q.executeStep())
            objetos.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString()});
    }
    // Gatilhos e visões nunca são nossos: recusados antes de qualquer outra coisa.
    for (const Objeto& o : objetos) {
        if (o.tipo == "trigger") recusar_esquema("um gatilho", o.nome);
        if (o.tipo == "view") recusar_esquema("uma visão", o.nome);
    }
    for (const char* tabela : TABELAS_FINANCEIRAS) {
        const bool tem = std::any_of(objetos.begin(), objetos.end(),
                                     [&](const Objeto& o) { return o.tipo == "table" && o.nome == tabela; });
        if (!tem) throw ErroValidacao(MSG_BANCO_RUIM);
    }
    for (const Objeto& o : objetos) {
        if (o.tipo == "index") {
            if (comeca_com(o.nome, "sqlite_autoindex_") && o.sql.empty()) continue;
            const auto it = ref.indices.find(o.nome);
            if (it == ref.indices.end() || it->second != sql_normalizado(o.sql)) recusar_esquema("um índice", o.nome);
            continue;
        }
        if (o.tipo != "table") recusar_esquema("um objeto", o.nome);
        // O tipo de verdade vem do próprio SQLite, não do texto do esquema (que pode esconder um
        // VIRTUAL atrás de um comentário): nem as tabelas de controle podem ser virtuais, e o
        // programa só cria tabelas comuns, com rowid (sem ele os ids novos nunca seriam gerados).
        {
            SQLite::Statement q(db, "SELECT type, wr FROM pragma_table_list WHERE schema = 'main' AND name = ?");
            q.bind(1, o.nome);
            if (!q.executeStep() || q.getColumn(0).getString() != "table" || q.getColumn(1).getInt() != 0)
                recusar_esquema("uma tabela", o.nome);
        }
        if (TABELAS_DO_SQLITE.contains(o.nome)) continue;
        const auto it = ref.tabelas.find(o.nome);
        if (it == ref.tabelas.end()) recusar_esquema("uma tabela", o.nome);
        // Uma tabela com o nome certo mas sem as colunas da chave nunca abriria. Uma coluna gerada
        // seria calculada a cada leitura, e uma obrigatória sem valor padrão que o programa não
        // conhece faria falhar toda gravação nessa tabela.
        std::vector<std::string> tem;
        {
            SQLite::Statement q(db,
                                "SELECT name, \"notnull\", dflt_value IS NULL, pk, hidden FROM pragma_table_xinfo(?)");
            q.bind(1, o.nome);
            const std::vector<std::string>& conhecidas = ref.colunas.at(o.nome);
            while (q.executeStep()) {
                const std::string coluna = q.getColumn(0).getString();
                const bool nossa = std::find(conhecidas.begin(), conhecidas.end(), coluna) != conhecidas.end();
                const bool obrigatoria =
                    q.getColumn(1).getInt() != 0 && q.getColumn(2).getInt() != 0 && q.getColumn(3).getInt() == 0;
                if (q.getColumn(4).getInt() != 0 || (!nossa && obrigatoria)) recusar_esquema("uma tabela", o.nome);
                tem.push_back(coluna);
            }
        }
        for (const std::string& coluna : it->second)
            if (std::find(tem.begin(), tem.end(), coluna) == tem.end()) recusar_esquema("uma tabela", o.nome);
    }
}

// Passos da máquina do SQLite entre duas chamadas do contador.
constexpr int PASSOS_POR_CHAMADA = 1000;

// Confere que o arquivo é um banco SQLite íntegro, só com o esquema do programa; recusa com a
// mensagem para o usuário.
void conferir_banco_do_backup(const fs::path& arquivo, const LimitesBackup& limites) {
    std::error_code ec;
    const std::uintmax_t tamanho = fs::file_size(arquivo, ec);
    // Trabalho permitido à conferência: proporcional ao tamanho do arquivo, com folga.
    struct Contador {
        std::uint64_t chamadas = 0;
        std::uint64_t limite = 0;
    } contador{0,
               limites.passos_conferencia > 0 ? limites.passos_conferencia : 100000 + (ec ? 0 : tamanho / 4096) * 20};
    try {
        SQLite::Database db(texto_utf8(arquivo), SQLite::OPEN_READONLY);
        limitar_conexao(db.getHandle());
        conferir_esquema(db);
        sqlite3_progress_handler(
            db.getHandle(), PASSOS_POR_CHAMADA,
            [](void* p) -> int {
                auto* c = static_cast<Contador*>(p);
                return ++c->chamadas > c->limite ? 1 : 0;
            },
            &contador);
        SQLite::Statement q(db, "PRAGMA integrity_check");
        if (!q.executeStep() || q.getColumn(0).getString() != "ok") throw ErroValidacao(MSG_BANCO_RUIM);
        if (q.executeStep()) throw ErroValidacao(MSG_BANCO_RUIM);
    } catch (const ErroValidacao&) {
        throw;
    } catch (const std::exception&) {
        if (contador.chamadas > contador.limite)
            throw ErroValidacao(
                "A conferência do banco de dados desse backup passou do limite de trabalho -- o arquivo pode ter "
                "sido adulterado. Nada foi alterado.");
        throw ErroValidacao(MSG_BANCO_RUIM);
    }
}

// Por fim, o banco precisa abrir como o login vai abri-lo (migrações, pagamentos programados,
// retrato do dia): uma tabela do programa sem colunas que nenhuma migração acrescenta passaria
// por tudo acima e deixaria a conta importada sem abrir. A prova é feita numa cópia, numa pasta
// própria fora da pasta de dados (a abertura deixa ao lado da loja a trava e a cópia do dia), e
// tudo sai no fim: o banco que entra no lugar é o do backup, byte a byte.
// The reason to show at the end of a backup message for a failure of the disk or of SQLite: in
// Portuguese, because their own text is in English and says nothing to the person; that text goes
// to the failure log under "backup: etapa". Our own refusals keep their message. Called from the
// catch block of e (the log takes the exception being handled).
std::string motivo_anotado(const Caminhos& caminhos, std::string_view etapa, const std::exception& e) {
    if (dynamic_cast<const ErroValidacao*>(&e) || dynamic_cast<const ErroValor*>(&e)) return e.what();
    registrar_falha(caminhos.migration_log, "backup: " + std::string(etapa),
                    descrever_excecao(std::current_exception()));
    if (erro_de_banco_ocupado(e)) return std::string(MENSAGEM_BANCO_EM_USO);
    if (const auto* s = dynamic_cast<const SQLite::Exception*>(&e)) {
        switch (s->getErrorCode() & 0xff) {
            case SQLITE_FULL:
                return "o disco está cheio";
            case SQLITE_READONLY:
            case SQLITE_PERM:
            case SQLITE_CANTOPEN:
                return "sem permissão para gravar o banco de dados";
            case SQLITE_IOERR:
                return "erro de leitura ou gravação no disco";
            default:
                return "o banco de dados recusou a gravação";
        }
    }
    if (const auto* s = dynamic_cast<const std::system_error*>(&e)) {
        const std::error_code c = s->code();
        if (c == std::errc::no_space_on_device) return "o disco está cheio";
        if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted ||
            c == std::errc::read_only_file_system)
            return "sem permissão para gravar nessa pasta";
        if (c == std::errc::no_such_file_or_directory) return "a pasta ou o arquivo não existe mais";
        if (c == std::errc::device_or_resource_busy || c == std::errc::text_file_busy)
            return "o arquivo está aberto em outro programa";
        if (c == std::errc::io_error) return "erro de leitura ou gravação no disco";
    }
    return "falha inesperada do sistema; o detalhe foi anotado no registro de falhas";
}

void conferir_que_abre(const Caminhos& caminhos, const fs::path& extraido) {
    const fs::path pasta = fs::temp_directory_path() / caminho_utf8("quillora_prova_" + hex_aleatorio(6));
    struct Limpa {
        fs::path p;
        ~Limpa() {
            std::error_code e;
            fs::remove_all(p, e);
        }
    } limpa{pasta};
    const fs::path prova = pasta / "financeiro_prova.db";
    try {
        fs::create_directories(pasta);
        fs::copy_file(extraido, prova);
    } catch (const std::exception& e) {
        throw ErroValidacao("Não consegui preparar a conferência do banco desse backup (" +
                            motivo_anotado(caminhos, "preparar a conferência", e) + "). Nada foi alterado.");
    }
    try {
        Banco abrir(prova);
    } catch (const std::exception&) {
        throw ErroValidacao(MSG_BANCO_RUIM);
    }
}

fs::path com_sufixo(const fs::path& p, std::string_view sufixo) {
    fs::path r = p;
    r += caminho_utf8(sufixo);
    return r;
}

// Um banco local que ficou com diário pendente (queda no meio de uma gravação) é recuperado pelo
// próprio SQLite ao abrir; sem isso, o diário antigo seria aplicado sobre o banco restaurado.
void recuperar_diario_pendente(const fs::path& banco) {
    std::error_code ec;
    const bool pendente = fs::exists(com_sufixo(banco, "-journal"), ec) || fs::exists(com_sufixo(banco, "-wal"), ec);
    if (!pendente) return;
    try {
        SQLite::Database db(texto_utf8(banco), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        SQLite::Statement q(db, "SELECT COUNT(*) FROM sqlite_master");
        q.executeStep();
    } catch (const std::exception&) {
        // O teste abaixo decide.
    }
    if (fs::exists(com_sufixo(banco, "-journal"), ec) || fs::exists(com_sufixo(banco, "-wal"), ec))
        throw ErroValidacao(
            "O banco de dados local dessa conta parece estar em uso (há uma gravação pendente). Feche o programa "
            "onde ele estiver aberto e tente de novo. Nada foi alterado.");
}

std::string numero_com_pontos(long long n) {
    std::string s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), ".");
    return s;
}

// O backup não pode trazer mais pessoas do que a conta admite, nem hashes de custo absurdo: o
// custo de cada um é pago a cada login, por pessoa (um de 2^31 iterações leva minutos). Hashes
// da forma antiga (sem prefixo) passam e são refeitos no login, como sempre.
void conferir_acessos_backup(const ManifestoDp& m, const LimitesBackup& limites) {
    if (m.acessos.size() > static_cast<std::size_t>(m.limite_acessos))
        throw ErroValidacao("Esse backup traz " + std::to_string(m.acessos.size()) +
                            " acessos, mais do que o limite da conta (" + std::to_string(m.limite_acessos) +
                            ") -- arquivo corrompido. Nada foi alterado.");
    for (const AcessoBackup& p : m.acessos) {
        const std::string_view h = p.password_hash;
        if (!h.starts_with(PREFIXO_PBKDF2)) continue;
        const std::string_view resto = h.substr(PREFIXO_PBKDF2.size());
        const std::size_t cifrao = resto.find('$');
        const std::string_view contagem = resto.substr(0, cifrao == std::string_view::npos ? 0 : cifrao);
        long long n = -1;
        if (!contagem.empty() && contagem.size() <= 9 &&
            contagem.find_first_not_of("0123456789") == std::string_view::npos)
            n = std::stoll(std::string(contagem));
        if (n < limites.iteracoes_min || n > limites.iteracoes_max) {
            const std::string quem = p.nome_identificacao.empty() ? std::string("sem nome") : p.nome_identificacao;
            throw ErroValidacao("A senha do acesso " + aspas(quem) +
                                " desse backup está gravada com um custo que o Quillora não aceita (deve ficar entre " +
                                numero_com_pontos(limites.iteracoes_min) + " e " +
                                numero_com_pontos(limites.iteracoes_max) +
                                " iterações) -- arquivo corrompido ou adulterado. Nada foi alterado.");
        }
    }
}

ManifestoDp ler_manifesto_aberto(zip_t* z, const Membros& membros, const LimitesBackup& limites) {
    const std::string texto = ler_membro_texto(z, membros.manifesto, limites.manifesto_max);
    ManifestoDp m = interpretar_manifesto_dp(texto);
    conferir_acessos_backup(m, limites);
    // O banco é conferido já aqui pelo tamanho declarado, para recusar antes de qualquer pergunta.
    tamanho_declarado(z, membros.banco, limites.banco_max);
    return m;
}

std::optional<std::string> texto_json(const nlohmann::json& obj, const char* chave) {
    const auto it = obj.find(chave);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

int limite_json(const nlohmann::json& obj) {
    const auto it = obj.find("limite_acessos");
    long long v = 0;
    if (it != obj.end()) {
        if (it->is_number_integer()) {
            v = it->get<long long>();
        } else if (it->is_number_float()) {
            const double d = it->get<double>();
            if (d > -1e6 && d < 1e6) v = static_cast<long long>(d);
        } else if (it->is_string()) {
            const std::string s = aparar(it->get<std::string>());
            if (!s.empty() && s.size() < 7 && s.find_first_not_of("0123456789") == std::string::npos) v = std::stoll(s);
        }
    }
    if (v == 0) v = 1;
    return static_cast<int>(std::clamp<long long>(v, 1, 10));
}

}  // namespace

// ---- utilidades de arquivo ----------------------------------------------------------------------

bool mesmo_arquivo(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const fs::path aa = fs::absolute(a, ec).lexically_normal();
    const fs::path bb = fs::absolute(b, ec).lexically_normal();
    if (aa == bb) return true;
    ec.clear();
    const bool eq = fs::equivalent(a, b, ec);
    return !ec && eq;
}

fs::path nome_copia_datada(const fs::path& arquivo, const MomentoLocal& q) {
    char buf[96];
    std::snprintf(buf, sizeof buf, ".backup_%04d%02d%02d_%02d%02d%02d", q.ano, q.mes, q.dia, q.hora, q.minuto,
                  q.segundo);
    return com_sufixo(arquivo, buf);
}

void copiar_mantendo_datas(const fs::path& origem, const fs::path& destino) {
    const fs::path temp = com_sufixo(destino, ".copiando_" + hex_aleatorio(4));
    Temporario guarda(temp);
    {
        std::ifstream entrada(origem, std::ios::binary);
        if (!entrada) throw fs::filesystem_error("copiar", origem, std::make_error_code(std::errc::io_error));
        std::ofstream saida(temp, std::ios::binary | std::ios::trunc);
        if (!saida) throw fs::filesystem_error("copiar", temp, std::make_error_code(std::errc::io_error));
        // Travado enquanto é escrito: a limpeza da partida de outra janela não o apaga.
        const auto trava = TravaArquivo::tentar(temp);
        std::vector<char> buf(256 * 1024);
        while (entrada) {
            entrada.read(buf.data(), static_cast<std::streamsize>(buf.size()));
            if (entrada.gcount() > 0) saida.write(buf.data(), entrada.gcount());
        }
        if (entrada.bad()) throw fs::filesystem_error("copiar", origem, std::make_error_code(std::errc::io_error));
        saida.close();
        if (!saida) throw fs::filesystem_error("copiar", temp, std::make_error_code(std::errc::io_error));
        fs::last_write_time(temp, fs::last_write_time(origem));
        renomear_duravel(temp, destino);
    }
    guarda.soltar();
}

fs::path fazer_copia_datada(const fs::path& arquivo) {
    const fs::path base = nome_copia_datada(arquivo, agora_local());
    fs::path alvo = base;
    std::error_code ec;
    // Duas cópias no mesmo segundo não podem se sobrepor: a segunda ganha um sufixo.
    for (int i = 2; fs::exists(alvo, ec) && i < 1000; ++i) alvo = com_sufixo(base, "_" + std::to_string(i));
    if (fs::exists(alvo, ec))
        throw fs::filesystem_error("cópia datada", arquivo, std::make_error_code(std::errc::file_exists));
    copiar_mantendo_datas(arquivo, alvo);
    return alvo;
}

// ---- sobras e diário da importação ------------------------------------------------------------

namespace {

bool so_hex(std::string_view s, std::size_t n) {
    return s.size() == n &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Nome do próprio programa: <base><marca><n dígitos hex>, opcionalmente seguido de -wal/-shm/-journal.
bool nome_temporario(std::string nome, std::string_view marca, std::size_t n_hex, std::string* base = nullptr) {
    for (const char* lado : {"-wal", "-shm", "-journal"}) {
        if (termina_com(nome, lado)) {
            nome.resize(nome.size() - std::string_view(lado).size());
            break;
        }
    }
    const auto pos = nome.rfind(marca);
    if (pos == std::string::npos || pos == 0) return false;
    if (!so_hex(std::string_view(nome).substr(pos + marca.size()), n_hex)) return false;
    if (base) *base = nome;
    return true;
}

std::string impressao_acessos(SQLite::Database& db, std::int64_t conta_id) {
    SQLite::Statement q(db, "SELECT username, salt, password_hash FROM acessos WHERE conta_id = ? ORDER BY username");
    q.bind(1, conta_id);
    std::string tudo;
    while (q.executeStep()) {
        for (int i = 0; i < 3; ++i) {
            tudo += coluna_texto(q.getColumn(i));
            tudo += '\x1f';
        }
        tudo += '\x1e';
    }
    return hash_senha_antigo(tudo, "");
}

constexpr const char* CABECALHO_DIARIO = "quillora_importacao 1";

void gravar_diario_importacao(const fs::path& diario, const fs::path& destino, const std::optional<fs::path>& copia,
                              const std::string& nome_login, const std::string& impressao) {
    DiarioImportacao d{destino, copia.value_or(fs::path()), nome_login, impressao};
    gravar_diario_importacao(diario, d);
}

// Anota o temporário de uma exportação enquanto ele existe.
class AnotacaoExportacao {
public:
    AnotacaoExportacao(const Caminhos& c, const fs::path& temporario)
        : nota_(c.data_dir / caminho_utf8("exportacao_" + hex_aleatorio(4) + ".pendente")) {
        try {
            std::ofstream f(nota_, std::ios::binary | std::ios::trunc);
            f << texto_utf8(fs::absolute(temporario));
            f.close();
            trava_ = TravaArquivo::tentar(nota_);
        } catch (...) {
        }
    }
    ~AnotacaoExportacao() {
        std::error_code ec;
        fs::remove(nota_, ec);
        trava_.reset();
    }
    AnotacaoExportacao(const AnotacaoExportacao&) = delete;
    AnotacaoExportacao& operator=(const AnotacaoExportacao&) = delete;

private:
    fs::path nota_;
    std::optional<TravaArquivo> trava_;
};

std::optional<std::string> ler_pequeno(const fs::path& p, std::uintmax_t teto) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    if (ec || n > teto) return std::nullopt;
    std::ifstream f(p, std::ios::binary);
    std::string s(static_cast<std::size_t>(n), '\0');
    if (!f.read(s.data(), static_cast<std::streamsize>(s.size()))) return std::nullopt;
    return s;
}

}  // namespace

void gravar_diario_importacao(const fs::path& diario, const DiarioImportacao& d) {
    const fs::path temp = com_sufixo(diario, ".novo");
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << CABECALHO_DIARIO << "\ndestino=" << texto_utf8(d.destino) << "\ncopia=" << texto_utf8(d.copia)
          << "\nnome_login=" << d.nome_login << "\nacessos=" << d.impressao_acessos << "\n";
        f.close();
        if (!f) throw fs::filesystem_error("diário da importação", diario, std::make_error_code(std::errc::io_error));
    }
    renomear_duravel(temp, diario);
}

std::string impressao_acessos_conta(const Caminhos& caminhos, std::string_view nome_login) {
    auto db = abrir_usuarios(caminhos);
    if (!db) return {};
    const auto conta = conta_por_nome(*db, nome_login);
    return conta ? impressao_acessos(*db, *conta) : std::string();
}

std::optional<AvisoPartida> recuperar_importacao_interrompida(const Caminhos& caminhos) {
    const fs::path diario = caminhos.data_dir / NOME_DIARIO_IMPORTACAO;
    std::error_code ec;
    if (!fs::exists(diario, ec)) return std::nullopt;
    DiarioImportacao d;
    bool valido = false;
    if (const auto texto = ler_pequeno(diario, 64 * 1024)) {
        const std::vector<std::string> linhas = dividir(*texto, "\n");
        valido = !linhas.empty() && linhas[0] == CABECALHO_DIARIO;
        for (const std::string& l : linhas) {
            const auto igual = l.find('=');
            if (igual == std::string::npos) continue;
            const std::string chave = l.substr(0, igual), valor = l.substr(igual + 1);
            if (chave == "destino") d.destino = caminho_utf8(valor);
            if (chave == "copia") d.copia = caminho_utf8(valor);
            if (chave == "nome_login") d.nome_login = valor;
            if (chave == "acessos") d.impressao_acessos = valor;
        }
    }
    // Só arquivos que a própria importação usa: o banco da pasta de dados e a cópia datada dele.
    const std::string prefixo_copia = texto_utf8(d.destino) + ".backup_";
    valido = valido && !d.nome_login.empty() && banco_na_pasta_de_dados(caminhos, d.destino) &&
             mesmo_arquivo(d.destino, caminhos.caminho_banco_usuario(d.nome_login)) &&
             (d.copia.empty() ||
              (d.copia.parent_path() == d.destino.parent_path() && comeca_com(texto_utf8(d.copia), prefixo_copia)));
    if (!valido) {
        fs::remove(diario, ec);
        return std::nullopt;
    }

    // A importação segura o banco de usuários do começo do diário até gravar os acessos: com a
    // trava na mão, ninguém está no meio de uma.
    auto db = abrir_usuarios(caminhos);
    if (!db) return std::nullopt;
    SQLite::Transaction tr(*db, SQLite::TransactionBehavior::IMMEDIATE);
    if (!fs::exists(diario, ec)) return std::nullopt;
    const auto conta = conta_por_nome(*db, d.nome_login);
    if (conta && impressao_acessos(*db, *conta) == d.impressao_acessos) {
        // Os acessos chegaram a ser gravados: a importação terminou, só o diário ficou.
        fs::remove(diario, ec);
        return std::nullopt;
    }
    for (const char* lado : {"-wal", "-shm", "-journal"}) fs::remove(com_sufixo(d.destino, lado), ec);
    if (!d.copia.empty()) {
        if (!fs::is_regular_file(d.copia, ec)) {
            fs::remove(diario, ec);
            return AvisoPartida{"Importação interrompida",
                                "A importação do backup da conta " + aspas(d.nome_login) +
                                    " foi interrompida e a cópia dos dados anteriores não foi encontrada (" +
                                    texto_utf8(d.copia) + "). Confira os dados dessa conta."};
        }
        copiar_mantendo_datas(d.copia, d.destino);
    } else {
        fs::remove(d.destino, ec);
    }
    fs::remove(diario, ec);
    sincronizar_pasta(caminhos.data_dir);
    return AvisoPartida{"Importação interrompida",
                        "A importação do backup da conta " + aspas(d.nome_login) +
                            " foi interrompida antes de terminar (o programa fechou no meio). Os dados que essa conta "
                            "tinha antes foram restaurados; importe o backup de novo, se quiser."};
}

std::vector<fs::path> limpar_sobras_de_backup(const Caminhos& caminhos) {
    std::vector<fs::path> apagados;
    std::error_code ec;
    std::vector<fs::path> entradas;
    for (fs::directory_iterator it(caminhos.data_dir, ec), fim; !ec && it != fim; it.increment(ec))
        entradas.push_back(it->path());
    auto apagar = [&](const fs::path& p) {
        std::error_code e;
        if (fs::is_regular_file(fs::symlink_status(p, e)) && fs::remove(p, e)) apagados.push_back(p);
    };
    // Sem dono: ninguém segura a trava (o dono, vivo, a segura do começo ao fim).
    auto sem_dono = [](const fs::path& p) { return TravaArquivo::tentar(p).has_value(); };
    for (const fs::path& p : entradas) {
        try {
            const std::string nome = texto_utf8(p.filename());
            std::string base;
            if (nome_temporario(nome, ".importando_", 12, &base) || nome_temporario(nome, ".copiando_", 8, &base)) {
                const fs::path principal = p.parent_path() / caminho_utf8(base);
                if (principal == p) {
                    if (sem_dono(p)) apagar(p);
                } else if (!fs::exists(principal, ec) || sem_dono(principal)) {
                    // -wal/-shm/-journal de um temporário que já não existe (ou sem dono).
                    apagar(p);
                }
                continue;
            }
            if (comeca_com(nome, "exportacao_") && termina_com(nome, ".pendente")) {
                const auto trava = TravaArquivo::tentar(p);
                if (!trava) continue;
                if (const auto alvo = ler_pequeno(p, 8192)) {
                    const fs::path temp = caminho_utf8(*alvo);
                    if (temp.is_absolute() && nome_temporario(texto_utf8(temp.filename()), ".parcial_", 8))
                        apagar(temp);
                }
                apagar(p);
            }
        } catch (...) {
            // Uma sobra que não deu para examinar fica para a próxima partida.
        }
    }
    return apagados;
}

// ---- exportação -------------------------------------------------------------------------------

InfoExportacao preparar_exportacao(const Caminhos& caminhos, std::optional<std::int64_t> conta_id) {
    if (!conta_id) throw ErroValidacao("Não consegui identificar a conta atual.");
    auto db = abrir_usuarios(caminhos);
    if (!db) throw ErroValidacao("Conta não encontrada.");
    const auto conta = conta_por_id(*db, *conta_id);
    if (!conta) throw ErroValidacao("Conta não encontrada.");
    std::error_code ec;
    // Só um banco da pasta de dados entra no backup (o caminho gravado pode ter sido plantado).
    const fs::path banco = banco_da_conta(caminhos, conta->db_path, conta->nome_login);
    if (banco.empty() || !fs::is_regular_file(banco, ec))
        throw ErroValidacao("Arquivo de dados financeiros não encontrado.");
    InfoExportacao info;
    info.conta_id = conta->id;
    info.nome_login = conta->nome_login;
    info.limite_acessos = conta->limite_acessos;
    info.banco = banco;
    info.nome_arquivo_sugerido = limpar_nome_arquivo(conta->nome_login) + ".dp";
    info.pasta_sugerida = pasta_home() / "Documents";
    return info;
}

std::string montar_manifesto_dp(const Caminhos& caminhos, std::int64_t conta_id) {
    auto db = abrir_usuarios(caminhos);
    if (!db) throw ErroValidacao("Conta não encontrada.");
    const auto conta = conta_por_id(*db, conta_id);
    if (!conta) throw ErroValidacao("Conta não encontrada.");
    nlohmann::ordered_json m;
    m["formato"] = FORMATO_DP;
    m["versao"] = 1;
    m["nome_login"] = conta->nome_login;
    m["limite_acessos"] = conta->limite_acessos;
    m["gerado_em"] = agora_iso();
    nlohmann::ordered_json lista = nlohmann::ordered_json::array();
    SQLite::Statement q(*db,
                        "SELECT username, nome_identificacao, salt, password_hash, criado_em FROM acessos "
                        "WHERE conta_id = ? ORDER BY rowid");
    q.bind(1, conta_id);
    while (q.executeStep()) {
        nlohmann::ordered_json a;
        a["username"] = coluna_texto(q.getColumn(0));
        a["nome_identificacao"] = coluna_texto(q.getColumn(1));
        a["salt"] = coluna_texto(q.getColumn(2));
        a["password_hash"] = coluna_texto(q.getColumn(3));
        a["criado_em"] = coluna_texto(q.getColumn(4));
        lista.push_back(std::move(a));
    }
    m["acessos"] = std::move(lista);
    try {
        return m.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        throw ErroValidacao("Os dados da conta têm texto inválido (não UTF-8); não consegui gerar o backup.");
    }
}

std::string mensagem_exportacao_pronta(const fs::path& destino) {
    return "Conta exportada com sucesso:\n" + texto_utf8(destino);
}

void gravar_exportacao(const Caminhos& caminhos, const InfoExportacao& info, const fs::path& destino) {
    if (mesmo_arquivo(destino, info.banco) || mesmo_arquivo(destino, caminhos.users_db))
        throw ErroValidacao("Escolha outro nome para o backup: esse é um dos arquivos de dados do programa.");
    std::error_code ec;
    if (!fs::is_regular_file(info.banco, ec)) throw ErroValidacao("Arquivo de dados financeiros não encontrado.");
    const std::string manifesto = montar_manifesto_dp(caminhos, info.conta_id);

    // O arquivo é montado ao lado do destino e só então toma o lugar dele: um backup anterior com
    // o mesmo nome não se perde se a gravação falhar no meio. O nome do temporário fica anotado
    // na pasta de dados enquanto ele existe, para que a próxima partida apague o que uma queda
    // deixar para trás.
    Temporario temp(com_sufixo(destino, ".parcial_" + hex_aleatorio(4)));
    AnotacaoExportacao anotacao(caminhos, temp.caminho());
    int erro = 0;
    zip_t* z = zip_open(texto_utf8(temp.caminho()).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) throw ErroValidacao("Não consegui criar o arquivo de backup em " + texto_utf8(destino) + ".");
    Zip guarda(z);
    auto falha = [&](const std::string& o_que) {
        throw ErroValidacao("Não consegui gravar o backup (" + o_que +
                            "): " + importadores::motivo_zip(zip_get_error(z)));
    };
    zip_source_t* fonte_m = zip_source_buffer(z, manifesto.data(), manifesto.size(), 0);
    if (!fonte_m) falha(MEMBRO_MANIFESTO);
    const zip_int64_t im = zip_file_add(z, MEMBRO_MANIFESTO, fonte_m, ZIP_FL_ENC_UTF_8);
    if (im < 0) {
        zip_source_free(fonte_m);
        falha(MEMBRO_MANIFESTO);
    }
    zip_source_t* fonte_b = zip_source_file(z, texto_utf8(info.banco).c_str(), 0, 0);
    if (!fonte_b) falha(MEMBRO_BANCO);
    const zip_int64_t ib = zip_file_add(z, MEMBRO_BANCO, fonte_b, ZIP_FL_ENC_UTF_8);
    if (ib < 0) {
        zip_source_free(fonte_b);
        falha(MEMBRO_BANCO);
    }
    for (zip_int64_t i : {im, ib})
        if (zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 0) != 0) falha("compressão");
    if (zip_close(z) != 0) falha("fechamento");
    guarda.release();
    try {
        renomear_duravel(temp.caminho(), destino);
    } catch (const std::exception& e) {
        throw ErroValidacao("Não consegui gravar o backup em " + texto_utf8(destino) + ": " +
                            motivo_anotado(caminhos, "gravar o arquivo exportado", e) + ".");
    }
    temp.soltar();
}

// ---- importação -------------------------------------------------------------------------------

ManifestoDp interpretar_manifesto_dp(std::string_view texto) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(texto.begin(), texto.end());
    } catch (const nlohmann::json::exception&) {
        throw ErroValidacao(MSG_INVALIDO);
    }
    if (!j.is_object()) throw ErroValidacao(MSG_INVALIDO);
    if (texto_json(j, "formato") != std::optional<std::string>(FORMATO_DP)) throw ErroValidacao(MSG_NAO_E_QUILLORA);
    ManifestoDp m;
    m.nome_login = aparar(texto_json(j, "nome_login").value_or(""));
    if (m.nome_login.empty()) throw ErroValidacao(MSG_SEM_NOME);
    m.limite_acessos = limite_json(j);
    m.gerado_em = texto_json(j, "gerado_em");
    const auto it = j.find("acessos");
    if (it == j.end() || !it->is_array() || it->empty()) throw ErroValidacao(MSG_SEM_ACESSOS);
    for (const auto& a : *it) {
        if (!a.is_object()) throw ErroValidacao(MSG_INVALIDO);
        AcessoBackup p;
        p.username = texto_json(a, "username");
        if (p.username && aparar(*p.username).empty()) p.username.reset();
        p.nome_identificacao = texto_json(a, "nome_identificacao").value_or("");
        p.salt = texto_json(a, "salt").value_or("");
        p.password_hash = texto_json(a, "password_hash").value_or("");
        p.criado_em = texto_json(a, "criado_em");
        m.acessos.push_back(std::move(p));
    }
    return m;
}

ManifestoDp ler_manifesto_dp(const fs::path& arquivo, const LimitesBackup& limites) {
    Zip z = abrir_zip(arquivo);
    const Membros membros = localizar_membros(z.get());
    return ler_manifesto_aberto(z.get(), membros, limites);
}

AnaliseBackup analisar_backup_dp(const Caminhos& caminhos, const fs::path& arquivo, std::string_view nome_login_atual,
                                 std::optional<std::int64_t> conta_id_atual, const LimitesBackup& limites) {
    AnaliseBackup a;
    a.arquivo = arquivo;
    a.manifesto = ler_manifesto_dp(arquivo, limites);
    const std::string& nome = a.manifesto.nome_login;
    a.destino = caminhos.caminho_banco_usuario(nome);

    auto db = abrir_usuarios(caminhos);
    std::string atual = aparar(nome_login_atual);
    if (atual.empty() && conta_id_atual && db) {
        if (const auto c = conta_por_id(*db, *conta_id_atual)) atual = aparar(c->nome_login);
    }
    if (!atual.empty() && minusculas(atual) == minusculas(nome)) {
        a.situacao = SituacaoBackup::mesma_conta;
        a.titulo = "Erro";
        a.mensagem = mensagem_mesma_conta();
        return a;
    }
    if (db) {
        a.conta_local_id = conta_por_nome(*db, nome);
        if (a.conta_local_id && conta_id_atual && *a.conta_local_id == *conta_id_atual) {
            a.situacao = SituacaoBackup::mesma_conta;
            a.titulo = "Erro";
            a.mensagem = mensagem_mesma_conta();
            return a;
        }
        if (const auto dona = dona_do_destino(caminhos, *db, a.destino, a.conta_local_id)) {
            a.situacao = SituacaoBackup::destino_de_outra_conta;
            a.titulo = "Erro";
            a.mensagem = mensagem_outra_conta(a.destino, *dona);
            return a;
        }
    }
    std::error_code ec;
    if (fs::exists(a.destino, ec)) {
        const std::optional<std::string> gerado =
            a.manifesto.gerado_em ? normalizar_momento(*a.manifesto.gerado_em) : std::nullopt;
        if (gerado && *gerado <= modificacao_local(a.destino)) {
            a.situacao = SituacaoBackup::nada_a_atualizar;
            a.titulo = "Nada a atualizar";
            a.mensagem = "Já existe uma conta " + aspas(nome) +
                         " aqui, com dados iguais ou mais recentes do que esse backup. Nada foi alterado.";
        } else {
            a.situacao = SituacaoBackup::precisa_confirmar;
            a.titulo = "Conta já existe aqui";
            a.mensagem = "Já existe uma conta " + aspas(nome) +
                         " neste computador, mas esse backup é mais novo. Importar vai SUBSTITUIR os dados locais "
                         "dessa conta pelos do backup (os acessos/senhas atuais dela também serão trocados pelos do "
                         "backup). Continuar?";
        }
        return a;
    }
    a.situacao = SituacaoBackup::pronto_para_importar;
    return a;
}

std::string aplicar_importacao(const Caminhos& caminhos, const AnaliseBackup& analise,
                               std::optional<std::int64_t> conta_id_atual, const LimitesBackup& limites) {
    if (analise.situacao != SituacaoBackup::precisa_confirmar &&
        analise.situacao != SituacaoBackup::pronto_para_importar)
        throw ErroValidacao(analise.mensagem.empty() ? std::string("Nada foi alterado.") : analise.mensagem);
    const ManifestoDp& m = analise.manifesto;
    const fs::path destino = caminhos.caminho_banco_usuario(m.nome_login);
    conferir_acessos_backup(m, limites);

    auto db = abrir_usuarios(caminhos);
    if (!db) throw ErroValidacao("Banco de usuários não encontrado. Nada foi alterado.");

    // 1. O banco do backup vai para um temporário da pasta de dados e é conferido lá.
    fs::create_directories(caminhos.data_dir);
    Temporario temp(caminhos.data_dir / caminho_utf8(std::string(MEMBRO_BANCO) + ".importando_" + hex_aleatorio(6)));
    // Travado até o fim: a limpeza da partida de outra janela só apaga temporários sem dono.
    std::optional<TravaArquivo> trava_temp;
    {
        Zip z = abrir_zip(analise.arquivo);
        const Membros membros = localizar_membros(z.get());
        std::ofstream saida(temp.caminho(), std::ios::binary | std::ios::trunc);
        if (!saida) throw ErroValidacao("Não consegui gravar na pasta de dados: " + texto_utf8(caminhos.data_dir));
        trava_temp = TravaArquivo::tentar(temp.caminho());
        extrair_membro(z.get(), membros.banco, limites.banco_max,
                       [&](const char* p, std::size_t n) { saida.write(p, static_cast<std::streamsize>(n)); });
        saida.close();
        if (!saida) throw ErroValidacao("Não consegui gravar na pasta de dados: " + texto_utf8(caminhos.data_dir));
    }
    conferir_banco_do_backup(temp.caminho(), limites);
    // A conferência só leu; um banco em modo WAL deixa -wal e -shm vazios ao lado do temporário.
    for (const char* lado : {"-wal", "-shm"}) {
        std::error_code ignorado;
        fs::remove(com_sufixo(temp.caminho(), lado), ignorado);
    }
    conferir_que_abre(caminhos, temp.caminho());

    // 2. As contas são conferidas de novo dentro da transação (a tela pode ter demorado na pergunta).
    SQLite::Transaction tr(*db, SQLite::TransactionBehavior::IMMEDIATE);
    const std::optional<std::int64_t> conta_local = conta_por_nome(*db, m.nome_login);
    if (conta_id_atual) {
        const auto atual = conta_por_id(*db, *conta_id_atual);
        if ((conta_local && *conta_local == *conta_id_atual) ||
            (atual && !atual->db_path.empty() && mesmo_arquivo(caminho_utf8(atual->db_path), destino)))
            throw ErroValidacao(mensagem_mesma_conta());
    }
    if (const auto dona = dona_do_destino(caminhos, *db, destino, conta_local))
        throw ErroValidacao(mensagem_outra_conta(destino, *dona));

    const std::string agora = agora_iso();
    const std::string caminho_destino = texto_utf8(fs::absolute(destino));
    std::int64_t conta_id = 0;
    if (conta_local) {
        conta_id = *conta_local;
        SQLite::Statement up(*db, "UPDATE contas SET limite_acessos = ?, db_path = ? WHERE id = ?");
        up.bind(1, m.limite_acessos);
        up.bind(2, caminho_destino);
        up.bind(3, conta_id);
        up.exec();
        SQLite::Statement rec(*db,
                              "DELETE FROM recuperacao WHERE username IN (SELECT username FROM acessos WHERE "
                              "conta_id = ?)");
        rec.bind(1, conta_id);
        rec.exec();
        SQLite::Statement del(*db, "DELETE FROM acessos WHERE conta_id = ?");
        del.bind(1, conta_id);
        del.exec();
    } else {
        SQLite::Statement ins(
            *db, "INSERT INTO contas (db_path, limite_acessos, nome_login, criado_em) VALUES (?, ?, ?, ?)");
        ins.bind(1, caminho_destino);
        ins.bind(2, m.limite_acessos);
        ins.bind(3, m.nome_login);
        ins.bind(4, agora);
        ins.exec();
        conta_id = db->getLastInsertRowid();
    }
    for (const AcessoBackup& p : m.acessos) {
        std::string username = p.username.value_or("");
        if (username.empty()) username = hex_aleatorio(8);
        SQLite::Statement ja(*db, "SELECT 1 FROM acessos WHERE username = ?");
        ja.bind(1, username);
        if (ja.executeStep()) {
            const std::string quem = p.nome_identificacao.empty() ? std::string("sem nome") : p.nome_identificacao;
            throw ErroValidacao("O acesso " + aspas(quem) +
                                " desse backup já existe em outra conta deste computador. Nada foi alterado.");
        }
        SQLite::Statement ins(*db,
                              "INSERT INTO acessos (conta_id, username, nome_identificacao, salt, password_hash, "
                              "profile_photo, criado_em) VALUES (?, ?, ?, ?, ?, '', ?)");
        ins.bind(1, conta_id);
        ins.bind(2, username);
        ins.bind(3, p.nome_identificacao);
        ins.bind(4, p.salt);
        ins.bind(5, p.password_hash);
        ins.bind(6, p.criado_em.value_or(agora));
        ins.exec();
    }

    // 3. O banco local que vai ser substituído ganha uma cópia datada; só então o novo entra no
    //    lugar, por renomeação. Sem cópia, nada é substituído.
    std::error_code ec;
    std::optional<fs::path> copia;
    std::unique_ptr<TravaConta> trava_destino;
    if (fs::exists(destino, ec)) {
        // Uma conta aberta em outra janela não é trocada por baixo dela; a trava fica até o fim.
        trava_destino = TravaConta::adquirir(destino);
        recuperar_diario_pendente(destino);
        try {
            copiar_antes_de(destino, caminhos.backups_dir, MotivoCopia::restauracao);
            copia = fazer_copia_datada(destino);
        } catch (const std::exception& e) {
            throw ErroValidacao("Não consegui guardar uma cópia do banco local antes de substituí-lo (" +
                                motivo_anotado(caminhos, "cópia antes de restaurar", e) + "). Nada foi alterado.");
        }
    }
    // O diário da importação vai para o disco antes da troca: uma queda entre a troca do banco e
    // a gravação dos acessos é desfeita na próxima partida, a partir da cópia datada.
    const fs::path diario = caminhos.data_dir / NOME_DIARIO_IMPORTACAO;
    try {
        gravar_diario_importacao(diario, destino, copia, m.nome_login, impressao_acessos(*db, conta_id));
    } catch (const std::exception& e) {
        throw ErroValidacao("Não consegui gravar na pasta de dados (" +
                            motivo_anotado(caminhos, "diário da restauração", e) + "). Nada foi alterado.");
    }
    try {
        renomear_duravel(temp.caminho(), destino);
    } catch (const std::exception& e) {
        fs::remove(diario, ec);
        throw ErroValidacao("Não consegui colocar o banco do backup no lugar: " +
                            motivo_anotado(caminhos, "colocar o banco no lugar", e) + ". Nada foi alterado.");
    }
    temp.soltar();
    try {
        tr.commit();
        fs::remove(diario, ec);
        sincronizar_pasta(caminhos.data_dir);
    } catch (const std::exception& e) {
        // As contas não mudaram: o banco local volta ao que era, a partir da cópia datada.
        // Se nem isso der certo, o diário fica: a próxima partida tenta de novo.
        std::error_code ec2;
        bool desfeito = true;
        if (copia) {
            try {
                copiar_mantendo_datas(*copia, destino);
            } catch (const std::exception&) {
                desfeito = false;
            }
        } else {
            fs::remove(destino, ec2);
            desfeito = !ec2;
        }
        if (desfeito) fs::remove(diario, ec2);
        throw ErroValidacao("Não consegui gravar os acessos da conta: " +
                            motivo_anotado(caminhos, "gravar os acessos", e) + ". Nada foi alterado.");
    }
    return "Conta " + aspas(m.nome_login) +
           " importada com sucesso. Saia (\"Sair para login\") e entre com um dos "
           "acessos dela pra ver os dados.";
}

// ---- atalhos com o registro da pessoa logada ----------------------------------------------------

namespace {
std::optional<std::int64_t> conta_do_registro(const RegistroPessoa& p) {
    return p.conta_id > 0 ? std::optional<std::int64_t>(p.conta_id) : std::nullopt;
}
}  // namespace

InfoExportacao preparar_exportacao(const Caminhos& caminhos, const RegistroPessoa& atual) {
    return preparar_exportacao(caminhos, conta_do_registro(atual));
}

AnaliseBackup analisar_backup_dp(const Caminhos& caminhos, const fs::path& arquivo, const RegistroPessoa& atual,
                                 const LimitesBackup& limites) {
    return analisar_backup_dp(caminhos, arquivo, atual.nome_login, conta_do_registro(atual), limites);
}

std::string aplicar_importacao(const Caminhos& caminhos, const AnaliseBackup& analise, const RegistroPessoa& atual,
                               const LimitesBackup& limites) {
    return aplicar_importacao(caminhos, analise, conta_do_registro(atual), limites);
}

}  // namespace quillora
