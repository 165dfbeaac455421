// Abertura da loja, esquema completo, migrações, configurações, renumeração de ids, registro de
// relatórios e indicadores de mercado.
//
// Antes de qualquer migração a loja confere que o arquivo existente é um banco SQLite e que pode
// ser escrito: um arquivo de outro programa ou somente leitura é recusado sem ser tocado.
#include "store/banco.h"

#include <sqlite3.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "core/caminhos.h"
#include "core/datas.h"
#include "core/erros.h"
#include "core/registro_falhas.h"
#include "core/relogio.h"
#include "store/banco_interno.h"
#include "store/copias.h"
#include "store/trava_conta.h"

namespace quillora {

namespace fs = std::filesystem;

using namespace interno;

// ---------------------------------------------------------------------------------------------
// Transação e foto após mudança
// ---------------------------------------------------------------------------------------------

Banco::Transacao::Transacao(Banco& banco) : banco_(banco) {
    banco_.db().exec("SAVEPOINT quillora");
    ++banco_.profundidade_transacao_;
}

Banco::Transacao::~Transacao() {
    if (!ativa_) return;
    // Um destrutor não tem a quem avisar: a falha vai para o registro, e a conexão desfaz a
    // transação ao fechar.
    banco_.passo_opcional("desfazer transação", [this] {
        banco_.db().exec("ROLLBACK TO quillora");
        banco_.db().exec("RELEASE quillora");
    });
    if (--banco_.profundidade_transacao_ == 0) banco_.snapshot_pendente_ = false;
}

void Banco::Transacao::confirmar() {
    if (!ativa_) return;
    // A foto do dia entra na mesma transação da mudança: as duas ficam gravadas juntas, com uma
    // só ida ao disco.
    if (banco_.profundidade_transacao_ == 1 && banco_.snapshot_pendente_) {
        banco_.snapshot_pendente_ = false;
        banco_.snapshot();
    }
    banco_.db().exec("RELEASE quillora");
    ativa_ = false;
    --banco_.profundidade_transacao_;
}

void Banco::snapshot_apos_mudanca() {
    if (profundidade_transacao_ > 0)
        snapshot_pendente_ = true;
    else
        snapshot();
}

// ---------------------------------------------------------------------------------------------
// Abertura
// ---------------------------------------------------------------------------------------------

namespace {

fs::path pasta_da_loja(const fs::path& banco) {
    const fs::path pasta = banco.parent_path();
    return pasta.empty() ? fs::path(".") : pasta;
}

std::string mensagem_nao_sqlite(const fs::path& p) {
    return "Não foi possível abrir o arquivo financeiro \"" + texto_utf8(p) +
           "\": ele não é um banco de dados SQLite válido. O arquivo não foi alterado.";
}

std::string mensagem_somente_leitura(const fs::path& p) {
    return "Não foi possível abrir o arquivo financeiro \"" + texto_utf8(p) +
           "\": ele está somente para leitura. Libere a gravação do arquivo e tente de novo.";
}

bool sem_permissao_de_escrita(const fs::path& p) {
    std::error_code ec;
    const auto perms = fs::status(p, ec).permissions();
    if (ec) return false;
    const auto escrita = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (perms & escrita) == fs::perms::none;
}

std::string mensagem_pasta_somente_leitura(const fs::path& p) {
    return "Não foi possível abrir o arquivo financeiro \"" + texto_utf8(p) + "\": a pasta \"" +
           texto_utf8(pasta_da_loja(p)) +
           "\" está somente para leitura, e nada do que você fizesse poderia ser gravado. Libere a gravação da "
           "pasta e tente de novo.";
}

// Uma pasta sem nenhum bit de gravação conta como somente leitura mesmo para o administrador (como
// o arquivo acima); além disso um arquivo de teste de fato criado e apagado pega o que os bits não
// mostram: disco montado só para leitura, permissões do Windows, pasta de outra pessoa.
bool pasta_sem_gravacao(const fs::path& pasta) {
    std::error_code ec;
    if (!fs::exists(pasta, ec)) return false;  // o SQLite diz o que falta
    if (sem_permissao_de_escrita(pasta)) return true;
    std::random_device rd;
    const fs::path sonda = pasta / (".quillora_gravacao_" + std::to_string(rd()) + ".tmp");
    bool gravou = false;
    {
        std::ofstream f(sonda, std::ios::binary | std::ios::trunc);
        gravou = static_cast<bool>(f);
    }
    fs::remove(sonda, ec);
    return !gravou;
}

bool tem_tabelas(SQLite::Database& db) {
    return db.execAndGet("SELECT count(*) FROM sqlite_master WHERE type = 'table'").getInt() > 0;
}

int versao_esquema(SQLite::Database& db) {
    return db.execAndGet("PRAGMA schema_version").getInt();
}

}  // namespace

Banco::Banco(const fs::path& db_path) : caminho_(db_path) {
    auto trava = travar();
    std::error_code ec;
    const std::string nome = texto_utf8(db_path);
    const bool existe = fs::exists(db_path, ec);
    if (existe) {
        if (!fs::is_regular_file(db_path, ec)) throw ErroValidacao(mensagem_nao_sqlite(db_path));
        // As permissões contam mesmo quando o processo poderia passar por cima delas (um
        // administrador): quem tirou a gravação do arquivo quer que ele fique como está.
        if (sem_permissao_de_escrita(db_path)) throw ErroValidacao(mensagem_somente_leitura(db_path));
    }
    // O SQLite cria o diário de cada transação ao lado da loja: numa pasta sem gravação a loja
    // abriria e só falharia na primeira mudança, com a pessoa já digitando.
    if (pasta_sem_gravacao(pasta_da_loja(db_path))) throw ErroValidacao(mensagem_pasta_somente_leitura(db_path));
    // Uma conta só abre num processo por vez; a trava vem antes de qualquer leitura.
    trava_conta_ = TravaConta::adquirir(db_path);
    try {
        if (existe) {
            db_ = std::make_unique<SQLite::Database>(nome, SQLite::OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
            db_->setBusyTimeout(ESPERA_BANCO_OCUPADO_MS);
            if (sqlite3_db_readonly(db_->getHandle(), "main") == 1) {
                db_.reset();
                throw ErroValidacao(mensagem_somente_leitura(db_path));
            }
            try {
                // Lê a primeira página: um arquivo que não é SQLite falha aqui, antes de qualquer escrita.
                db_->execAndGet("PRAGMA schema_version");
                (void)db_->execAndGet("SELECT count(*) FROM sqlite_master").getInt();
            } catch (const SQLite::Exception& e) {
                const int codigo = e.getErrorCode();
                if (codigo == SQLITE_NOTADB || codigo == SQLITE_CORRUPT) {
                    db_.reset();
                    throw ErroValidacao(mensagem_nao_sqlite(db_path));
                }
                throw;
            }
        } else {
            // Nasce privado ao usuário; o diário e o WAL do SQLite seguem o modo do arquivo.
            criar_arquivo_privado(db_path);
            db_ = std::make_unique<SQLite::Database>(
                nome, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
            db_->setBusyTimeout(ESPERA_BANCO_OCUPADO_MS);
        }
        // O mutex da loja já serializa todo uso da conexão (NOMUTEX evita um segundo trinco por
        // chamada de coluna). Um cache maior que o padrão de 2 MB guarda a tabela de despesas inteira:
        // renumerar mexe em quase todas as páginas dela.
        db_->exec("PRAGMA cache_size = -32000");
        // A cópia do dia sai antes de qualquer mudança da abertura (pagamentos programados, foto).
        if (existe && tem_tabelas(*db_))
            passo_opcional("cópia diária",
                           [&] { copiar_diaria(db_->getHandle(), caminho_, pasta_copias_de(caminho_)); });
        criar();
    } catch (const SQLite::Exception& e) {
        // Outra janela (ou outro programa) segurou a loja além da espera: em português, sem o
        // "database is locked" do SQLite.
        if (erro_de_banco_ocupado(e)) {
            db_.reset();
            throw ErroValidacao(std::string(MENSAGEM_BANCO_EM_USO));
        }
        throw;
    }
}

Banco::~Banco() = default;

std::string Banco::usuario_atual() const {
    auto trava = travar();
    return usuario_atual_;
}

void Banco::definir_usuario_atual(std::string nome) {
    auto trava = travar();
    usuario_atual_ = std::move(nome);
}

// ---------------------------------------------------------------------------------------------
// Esquema
// ---------------------------------------------------------------------------------------------

namespace {

constexpr const char* SQL_SALDOS =
    "CREATE TABLE IF NOT EXISTS saldos ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, nome TEXT UNIQUE NOT NULL, titular_nome TEXT DEFAULT '', "
    "banco_nome TEXT DEFAULT '', tipo TEXT DEFAULT 'Banco', valor REAL DEFAULT 0, criado_em TEXT NOT NULL, "
    "atualizado_em TEXT NOT NULL)";

constexpr const char* SQL_DESPESAS =
    "CREATE TABLE IF NOT EXISTS despesas ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, nome TEXT NOT NULL, categoria TEXT NOT NULL, "
    "valor_total REAL NOT NULL, valor_pago REAL DEFAULT 0, vencimento TEXT, status TEXT NOT NULL, "
    "prioridade TEXT NOT NULL, juros_dia REAL DEFAULT 0, cartao_nome TEXT, permanente INTEGER DEFAULT 0, "
    "data_pagamento TEXT, parcelado INTEGER DEFAULT 0, parcelas_total INTEGER DEFAULT 1, "
    "parcela_atual INTEGER DEFAULT 1, grupo_parcelamento TEXT, juros_parcelado_mes REAL DEFAULT 0, "
    "criado_em TEXT NOT NULL, atualizado_em TEXT NOT NULL)";

constexpr const char* SQL_CARTOES =
    "CREATE TABLE IF NOT EXISTS cartoes ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, nome TEXT UNIQUE NOT NULL, limite_total REAL DEFAULT 0, "
    "juros_mes REAL DEFAULT 0, juros_parcelado_mes REAL DEFAULT 0, fechamento TEXT, vencimento TEXT, "
    "banco_vinculado TEXT DEFAULT '', criado_em TEXT NOT NULL, atualizado_em TEXT NOT NULL)";

constexpr const char* SQL_RELATORIOS =
    "CREATE TABLE IF NOT EXISTS relatorios_gerados ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, tipo TEXT NOT NULL, caminho TEXT NOT NULL, periodo_inicio TEXT, "
    "periodo_fim TEXT, criado_em TEXT NOT NULL)";

constexpr const char* SQL_PROVENTOS =
    "CREATE TABLE IF NOT EXISTS proventos ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, ticker TEXT NOT NULL, nome TEXT, data_com TEXT, "
    "data_pagamento TEXT, valor REAL DEFAULT 0, status TEXT DEFAULT 'Previsto', fonte TEXT DEFAULT '', "
    "conta_destino TEXT DEFAULT '', creditado_saldo INTEGER DEFAULT 0, criado_em TEXT NOT NULL, "
    "atualizado_em TEXT NOT NULL)";

constexpr const char* SQL_INVESTIMENTOS =
    "CREATE TABLE IF NOT EXISTS investimentos ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, tipo TEXT NOT NULL, nome TEXT NOT NULL, ticker TEXT, "
    "quantidade REAL DEFAULT 0, preco_medio REAL DEFAULT 0, valor_aplicado REAL DEFAULT 0, "
    "taxa_anual REAL DEFAULT 0, vencimento TEXT, data_aplicacao TEXT, conta_vinculada TEXT DEFAULT '', "
    "cotacao_atual REAL DEFAULT 0, atualizado_em TEXT, criado_em TEXT NOT NULL)";

constexpr const char* SQL_CONFIG = "CREATE TABLE IF NOT EXISTS config (chave TEXT PRIMARY KEY, valor TEXT)";

constexpr const char* SQL_INDICADORES =
    "CREATE TABLE IF NOT EXISTS indicadores ("
    "chave TEXT PRIMARY KEY, valor REAL DEFAULT 0, texto TEXT DEFAULT '', atualizado_em TEXT)";

constexpr const char* SQL_TESOURO =
    "CREATE TABLE IF NOT EXISTS tesouro_titulos ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, nome TEXT NOT NULL, vencimento TEXT, taxa REAL DEFAULT 0, "
    "preco REAL DEFAULT 0, data_base TEXT, fonte TEXT DEFAULT '', atualizado_em TEXT NOT NULL)";

constexpr const char* SQL_MOVIMENTACOES =
    "CREATE TABLE IF NOT EXISTS movimentacoes ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, tipo TEXT NOT NULL, descricao TEXT NOT NULL, valor REAL DEFAULT 0, "
    "origem TEXT DEFAULT '', destino TEXT DEFAULT '', referencia TEXT DEFAULT '', data_movimento TEXT NOT NULL, "
    "criado_em TEXT NOT NULL, observacao TEXT DEFAULT '')";

constexpr const char* SQL_HISTORICO =
    "CREATE TABLE IF NOT EXISTS historico ("
    "data TEXT PRIMARY KEY, saldo_total REAL NOT NULL, divida_total REAL NOT NULL, "
    "investimento_total REAL DEFAULT 0, limite_total REAL DEFAULT 0, limite_disponivel REAL DEFAULT 0, "
    "situacao_liquida REAL NOT NULL)";

constexpr const char* SQL_SALDO_HISTORICO =
    "CREATE TABLE IF NOT EXISTS saldo_historico ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, saldo_id INTEGER NOT NULL REFERENCES saldos(id), "
    "data TEXT NOT NULL, valor REAL NOT NULL, fonte TEXT DEFAULT '', criado_em TEXT NOT NULL, "
    "UNIQUE(saldo_id, data))";

constexpr const char* SQL_IMPORTACOES =
    "CREATE TABLE IF NOT EXISTS importacoes ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, fonte TEXT NOT NULL, arquivo_nome TEXT NOT NULL, "
    "quantidade_despesas INTEGER DEFAULT 0, quantidade_movimentacoes INTEGER DEFAULT 0, "
    "quantidade_duplicadas INTEGER DEFAULT 0, executado_em TEXT NOT NULL, executado_por TEXT DEFAULT '', "
    "desfeito INTEGER DEFAULT 0)";

}  // namespace

std::vector<std::string> Banco::cols(std::string_view tabela) {
    auto trava = travar();
    std::vector<std::string> nomes;
    SQLite::Statement st(db(), "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    st.bind(1, std::string(tabela));
    while (st.executeStep()) nomes.push_back(st.getColumn(0).getString());
    return nomes;
}

void Banco::adicionar_coluna_se_faltar(std::string_view tabela, std::string_view coluna, std::string_view definicao) {
    // Só recebe nomes fixos escritos neste arquivo; nada vindo de fora chega a este ALTER.
    const auto existentes = cols(tabela);
    if (std::find(existentes.begin(), existentes.end(), coluna) != existentes.end()) return;
    db().exec("ALTER TABLE " + std::string(tabela) + " ADD COLUMN " + std::string(coluna) + " " +
              std::string(definicao));
}

void Banco::criar_tabelas() {
    db().exec(SQL_SALDOS);
    db().exec(SQL_DESPESAS);
    db().exec(SQL_CARTOES);
    db().exec(SQL_RELATORIOS);
    db().exec(SQL_PROVENTOS);
    db().exec(SQL_INVESTIMENTOS);
    adicionar_coluna_se_faltar("investimentos", "data_aplicacao", "TEXT");
    adicionar_coluna_se_faltar("investimentos", "conta_vinculada", "TEXT DEFAULT ''");
    db().exec(SQL_CONFIG);
    db().exec(SQL_INDICADORES);
    db().exec(SQL_TESOURO);
    db().exec(SQL_MOVIMENTACOES);
    db().exec(SQL_HISTORICO);
    db().exec(SQL_SALDO_HISTORICO);
}

void Banco::criar() {
    auto trava = travar();
    // Uma loja que a abertura vai atualizar ganha antes uma cópia. Para saber se vai, o esquema é
    // criado e migrado numa transação que só é confirmada se não mexeu no esquema (a loja em dia:
    // a abertura de sempre, sem custo a mais). Se mexeu, ela é desfeita (o SQLite desfaz ALTER e
    // CREATE junto com a transação), a cópia sai e a atualização roda de verdade.
    bool atualizar = true;
    if (profundidade_transacao_ == 0 && tem_tabelas(db())) {
        const int antes = versao_esquema(db());
        Transacao ensaio(*this);
        criar_tabelas();
        migrar();
        if (versao_esquema(db()) == antes) {
            ensaio.confirmar();
            atualizar = false;
        }
    }
    if (atualizar) {
        if (profundidade_transacao_ == 0 && tem_tabelas(db()))
            passo_opcional("cópia antes da atualização do banco", [&] { copiar_antes_de(MotivoCopia::migracao); });
        {
            Transacao t(*this);
            criar_tabelas();
            t.confirmar();
        }
        migrar();
    }
    verificar_proximos_pagamentos();
    snapshot();
}

void Banco::migrar() {
    auto trava = travar();
    Transacao t(*this);
    auto add = [this](std::string_view tabela, std::string_view coluna, std::string_view def) {
        adicionar_coluna_se_faltar(tabela, coluna, def);
    };
    // 1. Contas: tipo, titular e banco.
    add("saldos", "tipo", "TEXT DEFAULT 'Banco'");
    add("saldos", "titular_nome", "TEXT DEFAULT ''");
    add("saldos", "banco_nome", "TEXT DEFAULT ''");
    // 2. Contas antigas sem banco passam a mostrar o próprio nome como banco.
    // Reescrita cosmética: se falhar, a conta continua utilizável com o banco vazio.
    passo_opcional("migração: banco das contas antigas", [this] {
        db().exec("UPDATE saldos SET banco_nome = nome WHERE banco_nome IS NULL OR banco_nome = ''");
    });
    // 3. Pagamento programado.
    add("saldos", "proximo_pagamento_ativo", "INTEGER DEFAULT 0");
    add("saldos", "proximo_pagamento_valor", "REAL DEFAULT 0");
    add("saldos", "proximo_pagamento_data", "TEXT");
    add("saldos", "proximo_pagamento_descricao", "TEXT DEFAULT ''");
    // 4. Despesas: recorrência, parcelas, estimativa e conta vinculada.
    add("despesas", "permanente", "INTEGER DEFAULT 0");
    add("despesas", "data_pagamento", "TEXT");
    add("despesas", "parcelado", "INTEGER DEFAULT 0");
    add("despesas", "parcelas_total", "INTEGER DEFAULT 1");
    add("despesas", "parcela_atual", "INTEGER DEFAULT 1");
    add("despesas", "grupo_parcelamento", "TEXT");
    add("despesas", "juros_parcelado_mes", "REAL DEFAULT 0");
    add("despesas", "estimado", "INTEGER DEFAULT 0");
    add("despesas", "conta_vinculada", "TEXT DEFAULT ''");
    // 5. Cartões.
    add("cartoes", "banco_vinculado", "TEXT DEFAULT ''");
    add("cartoes", "juros_parcelado_mes", "REAL DEFAULT 0");
    add("cartoes", "ultimos_digitos", "TEXT DEFAULT ''");
    add("cartoes", "tipo", "TEXT DEFAULT 'Físico'");
    // 6. Proventos.
    add("proventos", "conta_destino", "TEXT DEFAULT ''");
    add("proventos", "creditado_saldo", "INTEGER DEFAULT 0");
    // 7. Investimentos.
    add("investimentos", "conta_vinculada", "TEXT DEFAULT ''");
    // 8. Tabelas que lojas antigas podem não ter.
    db().exec(SQL_RELATORIOS);
    db().exec(SQL_INVESTIMENTOS);
    db().exec(SQL_CONFIG);
    db().exec(SQL_INDICADORES);
    db().exec(SQL_TESOURO);
    db().exec(SQL_MOVIMENTACOES);
    // 9. Estimativas dos investimentos.
    add("investimentos", "rentabilidade_tipo", "TEXT DEFAULT ''");
    add("investimentos", "rentabilidade_valor", "REAL DEFAULT 0");
    add("investimentos", "preco_atual", "REAL DEFAULT 0");
    add("investimentos", "valor_atual", "REAL DEFAULT 0");
    add("investimentos", "rendimento_bruto_estimado", "REAL DEFAULT 0");
    add("investimentos", "rendimento_liquido_estimado", "REAL DEFAULT 0");
    add("investimentos", "imposto_estimado", "REAL DEFAULT 0");
    add("investimentos", "iof_estimado", "REAL DEFAULT 0");
    add("investimentos", "observacao", "TEXT DEFAULT ''");
    add("investimentos", "fonte_atualizacao", "TEXT DEFAULT ''");
    add("investimentos", "classe_tributaria", "TEXT DEFAULT ''");
    add("investimentos", "selic_comparacao", "REAL DEFAULT 0");
    add("investimentos", "taxa_atual", "REAL DEFAULT 0");
    add("investimentos", "conta_vinculada", "TEXT DEFAULT ''");
    // 10. Histórico com investimentos e limites.
    add("historico", "investimento_total", "REAL DEFAULT 0");
    add("historico", "limite_total", "REAL DEFAULT 0");
    add("historico", "limite_disponivel", "REAL DEFAULT 0");
    // 11. Carimbos de tempo em tabelas antigas.
    for (const char* tabela : {"saldos", "despesas", "cartoes"}) {
        add(tabela, "criado_em", "TEXT DEFAULT ''");
        add(tabela, "atualizado_em", "TEXT DEFAULT ''");
    }
    // 12. Quem criou e quem mudou.
    for (const char* tabela : {"despesas", "investimentos", "proventos", "movimentacoes", "saldos", "cartoes"}) {
        add(tabela, "criado_por", "TEXT DEFAULT ''");
        add(tabela, "atualizado_por", "TEXT DEFAULT ''");
    }
    // 13. Origem de importação.
    for (const char* tabela : {"despesas", "movimentacoes"}) {
        add(tabela, "origem_import_id", "TEXT DEFAULT ''");
        add(tabela, "importacao_id", "INTEGER");
    }
    // 14. Lotes de importação.
    db().exec(SQL_IMPORTACOES);
    add("importacoes", "quantidade_investimentos", "INTEGER DEFAULT 0");
    // 15. Índices das buscas da importação: as chaves de um arquivo inteiro contra tudo o que já
    // veio de arquivos, e as parcelas de uma série. Parciais: só as linhas importadas entram.
    db().exec(
        "CREATE INDEX IF NOT EXISTS idx_despesas_origem_import ON despesas(origem_import_id) "
        "WHERE origem_import_id <> ''");
    db().exec(
        "CREATE INDEX IF NOT EXISTS idx_movimentacoes_origem_import ON movimentacoes(origem_import_id) "
        "WHERE origem_import_id <> ''");
    db().exec(
        "CREATE INDEX IF NOT EXISTS idx_despesas_grupo_parcela ON despesas(grupo_parcelamento, parcela_atual) "
        "WHERE grupo_parcelamento <> ''");
    // 16. Linha digitável do boleto de cada conta. Sempre a última: versões anteriores do programa
    // abrem a loja e só não veem a coluna.
    add("despesas", "linha_digitavel", "TEXT DEFAULT ''");
    t.confirmar();
}

fs::path Banco::copiar_antes_de(MotivoCopia motivo) {
    auto trava = travar();
    // A cópia online lê a loja pela própria conexão: no meio de uma transação ela veria a mudança
    // pela metade (ou seria recusada).
    if (profundidade_transacao_ > 0) throw std::logic_error("copiar_antes_de chamada dentro de uma transação");
    return copiar_conexao_antes_de(db().getHandle(), caminho_, pasta_copias_de(caminho_), motivo);
}

// ---------------------------------------------------------------------------------------------
// Renumeração
// ---------------------------------------------------------------------------------------------

void Banco::renumerar(std::string_view tabela) {
    auto trava = travar();
    // Só estas tabelas têm ids que são posições; o nome vai para o SQL, então a lista é fechada.
    if (tabela != "despesas" && tabela != "cartoes" && tabela != "investimentos")
        throw ErroValidacao("Tabela sem renumeração: " + std::string(tabela) + ".");
    const std::string t(tabela);
    std::vector<std::int64_t> ids;
    {
        SQLite::Statement st(db(), "SELECT id FROM " + t + " ORDER BY id");
        while (st.executeStep()) ids.push_back(st.getColumn(0).getInt64());
    }
    const auto n = static_cast<std::int64_t>(ids.size());
    Transacao tr(*this);
    SQLite::Statement up(db(), "UPDATE " + t + " SET id = ? WHERE id = ?");
    auto mover = [&up](std::int64_t de, std::int64_t para) {
        up.bind(1, para);
        up.bind(2, de);
        up.exec();
        up.reset();
    };
    if (n > 0 && ids.front() >= 1) {
        // Com ids positivos em ordem crescente, o k-ésimo id é >= k e o lugar k está sempre livre
        // quando chega a vez dele: um só passe, e só nas linhas que de fato mudam. Cada trecho de ids
        // seguidos com o mesmo deslocamento desce num só UPDATE (depois de excluir uma despesa, o
        // trecho é o resto da tabela inteiro).
        SQLite::Statement trecho(db(), "UPDATE " + t + " SET id = id - ? WHERE id BETWEEN ? AND ?");
        size_t k = 0;
        while (k < ids.size()) {
            const std::int64_t desloc = ids[k] - static_cast<std::int64_t>(k + 1);
            size_t fim = k;
            while (fim + 1 < ids.size() && ids[fim + 1] - static_cast<std::int64_t>(fim + 2) == desloc) ++fim;
            if (desloc != 0) {
                bool feito = false;
                if (fim - k >= 8) {
                    try {
                        trecho.bind(1, desloc);
                        trecho.bind(2, ids[k]);
                        trecho.bind(3, ids[fim]);
                        trecho.exec();
                        feito = true;
                    } catch (const SQLite::Exception& e) {
                        // O SQLite não promete a ordem das linhas dentro de um UPDATE; se ele esbarrar
                        // num id ainda ocupado, o comando é desfeito sozinho e o trecho vai linha a linha.
                        if (e.getErrorCode() != SQLITE_CONSTRAINT) throw;
                    }
                    trecho.tryReset();
                }
                if (!feito)
                    for (size_t j = k; j <= fim; ++j) mover(ids[j], static_cast<std::int64_t>(j + 1));
            }
            k = fim + 1;
        }
    } else if (n > 0) {
        // Ids zero ou negativos (arquivo editado à mão): desvio por valores acima de todos os existentes.
        std::int64_t maior = 0;
        for (auto id : ids) maior = std::max(maior, std::abs(id));
        for (std::int64_t j = 1; j <= n; ++j) mover(ids[static_cast<size_t>(j - 1)], maior + j);
        for (std::int64_t j = 1; j <= n; ++j) mover(maior + j, j);
    }
    {
        SQLite::Statement del(db(), "DELETE FROM sqlite_sequence WHERE name = ?");
        del.bind(1, t);
        del.exec();
    }
    if (n > 0) {
        SQLite::Statement ins(db(), "INSERT INTO sqlite_sequence(name, seq) VALUES (?, ?)");
        ins.bind(1, t);
        ins.bind(2, n);
        ins.exec();
    }
    tr.confirmar();
}

// ---------------------------------------------------------------------------------------------
// Configurações
// ---------------------------------------------------------------------------------------------

std::string Banco::get_config(std::string_view chave, std::string_view padrao) {
    auto trava = travar();
    SQLite::Statement st(db(), "SELECT valor FROM config WHERE chave = ?");
    st.bind(1, std::string(chave));
    if (!st.executeStep()) return std::string(padrao);
    return texto(st.getColumn(0));
}

void Banco::set_config(std::string_view chave, std::string_view valor) {
    auto trava = travar();
    Transacao t(*this);
    SQLite::Statement st(db(),
                         "INSERT INTO config(chave, valor) VALUES (?, ?) "
                         "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor");
    st.bind(1, std::string(chave));
    st.bind(2, std::string(valor));
    st.exec();
    t.confirmar();
}

void Banco::set_config(std::string_view chave, long long valor) {
    set_config(chave, std::to_string(valor));
}

// ---------------------------------------------------------------------------------------------
// Relatórios gerados
// ---------------------------------------------------------------------------------------------

std::int64_t Banco::registrar_relatorio(std::string_view tipo, std::string_view caminho,
                                        std::optional<std::string> inicio, std::optional<std::string> fim) {
    auto trava = travar();
    Transacao t(*this);
    SQLite::Statement st(db(),
                         "INSERT INTO relatorios_gerados(tipo, caminho, periodo_inicio, periodo_fim, criado_em) "
                         "VALUES (?, ?, ?, ?, ?)");
    st.bind(1, std::string(tipo));
    st.bind(2, std::string(caminho));
    ligar(st, 3, inicio);
    ligar(st, 4, fim);
    st.bind(5, agora_iso());
    st.exec();
    const auto id = db().getLastInsertRowid();
    t.confirmar();
    return id;
}

std::vector<RelatorioGerado> Banco::listar_relatorios(int limite) {
    auto trava = travar();
    if (limite <= 0) limite = 80;
    std::vector<RelatorioGerado> lista;
    SQLite::Statement st(
        db(), std::string("SELECT ") + COLUNAS_RELATORIO + " FROM relatorios_gerados ORDER BY id DESC LIMIT ?");
    st.bind(1, limite);
    while (st.executeStep()) lista.push_back(ler_relatorio(st));
    return lista;
}

void Banco::excluir_relatorio(std::int64_t relatorio_id) {
    auto trava = travar();
    Transacao t(*this);
    SQLite::Statement st(db(), "DELETE FROM relatorios_gerados WHERE id = ?");
    st.bind(1, relatorio_id);
    st.exec();
    t.confirmar();
}

// ---------------------------------------------------------------------------------------------
// Indicadores de mercado
// ---------------------------------------------------------------------------------------------

void Banco::set_indicador(std::string_view chave, double valor, std::string_view texto_ind) {
    auto trava = travar();
    Transacao t(*this);
    SQLite::Statement st(db(),
                         "INSERT INTO indicadores(chave, valor, texto, atualizado_em) VALUES (?, ?, ?, ?) "
                         "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor, texto = excluded.texto, "
                         "atualizado_em = excluded.atualizado_em");
    st.bind(1, std::string(chave));
    st.bind(2, valor);
    st.bind(3, std::string(texto_ind));
    st.bind(4, agora_iso());
    st.exec();
    t.confirmar();
}

double Banco::get_indicador(std::string_view chave, double padrao) {
    auto trava = travar();
    double valor = padrao;
    passo_opcional("leitura do indicador " + std::string(chave), [&] {
        SQLite::Statement st(db(), "SELECT valor FROM indicadores WHERE chave = ?");
        st.bind(1, std::string(chave));
        if (st.executeStep()) valor = numero(st.getColumn(0));
    });
    return valor;
}

std::string Banco::get_indicador_texto(std::string_view chave, std::string_view padrao) {
    auto trava = travar();
    std::string valor(padrao);
    passo_opcional("leitura do indicador " + std::string(chave), [&] {
        SQLite::Statement st(db(), "SELECT texto FROM indicadores WHERE chave = ?");
        st.bind(1, std::string(chave));
        if (st.executeStep()) valor = texto(st.getColumn(0));
    });
    return valor;
}

}  // namespace quillora
