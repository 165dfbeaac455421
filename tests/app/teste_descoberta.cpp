// Descoberta de dados antigos sobre árvores de pastas temporárias: um computador novo com os
// arquivos antigos ao lado do programa, a decisão da busca profunda, a escolha do melhor banco
// e a estabilidade de uma segunda partida.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/descoberta.h"
#include "comum/pasta_temp.h"
#include "core/avisos_partida.h"
#include "core/caminhos.h"
#include "core/relogio.h"
#include "users/backup.h"

namespace quillora {
namespace {

namespace fs = std::filesystem;
using teste::PastaTemp;

std::string ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void definir_modificacao(const fs::path& p, int ano, int mes, int dia) {
    std::tm tm{};
    tm.tm_year = ano - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&tm))));
}

// Banco financeiro com `n` registros espalhados pelas tabelas contadas.
void criar_financeiro(const fs::path& arquivo, int n, const std::string& marca = "x") {
    fs::create_directories(arquivo.parent_path());
    SQLite::Database db(texto_utf8(arquivo), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(
        "CREATE TABLE saldos (id INTEGER PRIMARY KEY, nome TEXT); CREATE TABLE despesas (id INTEGER PRIMARY KEY, d "
        "TEXT); CREATE TABLE cartoes (id INTEGER PRIMARY KEY, nome TEXT); CREATE TABLE historico (id INTEGER "
        "PRIMARY KEY, data TEXT); CREATE TABLE config (chave TEXT, valor TEXT);");
    const char* tabelas[] = {"saldos", "despesas", "cartoes", "historico"};
    for (int i = 0; i < n; ++i) {
        SQLite::Statement q(db, std::string("INSERT INTO ") + tabelas[i % 4] + " VALUES (NULL, ?)");
        q.bind(1, marca + std::to_string(i));
        q.exec();
    }
    db.exec("INSERT INTO config VALUES ('nao', 'conta')");
}

// usuarios.db no formato antigo (uma pessoa por login).
void criar_usuarios_antigo(const fs::path& arquivo, const std::vector<std::pair<std::string, std::string>>& linhas) {
    fs::create_directories(arquivo.parent_path());
    SQLite::Database db(texto_utf8(arquivo), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(
        "CREATE TABLE usuarios (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE NOT NULL, display_name "
        "TEXT NOT NULL, salt TEXT NOT NULL, password_hash TEXT NOT NULL, db_path TEXT NOT NULL, criado_em TEXT NOT "
        "NULL)");
    for (const auto& [usuario, db_path] : linhas) {
        SQLite::Statement q(db,
                            "INSERT INTO usuarios (username, display_name, salt, password_hash, db_path, "
                            "criado_em) VALUES (?, ?, 's', 'h', ?, '2024-01-01T00:00:00')");
        q.bind(1, usuario);
        q.bind(2, usuario);
        q.bind(3, db_path);
        q.exec();
    }
}

// usuarios.db no formato atual: uma conta por (nome, banco) com uma pessoa cada.
void criar_usuarios_atual(const fs::path& arquivo, const std::vector<std::pair<std::string, fs::path>>& contas) {
    SQLite::Database db(texto_utf8(arquivo), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(
        "CREATE TABLE contas (id INTEGER PRIMARY KEY AUTOINCREMENT, db_path TEXT NOT NULL, limite_acessos INTEGER "
        "NOT NULL DEFAULT 5, nome_login TEXT DEFAULT '', criado_em TEXT NOT NULL);"
        "CREATE TABLE acessos (id INTEGER PRIMARY KEY AUTOINCREMENT, conta_id INTEGER NOT NULL, username TEXT "
        "UNIQUE NOT NULL, nome_identificacao TEXT NOT NULL, salt TEXT NOT NULL, password_hash TEXT NOT NULL, "
        "profile_photo TEXT DEFAULT '', criado_em TEXT NOT NULL);");
    for (const auto& [nome, banco] : contas) {
        SQLite::Statement c(db, "INSERT INTO contas (db_path, nome_login, criado_em) VALUES (?, ?, 'x')");
        c.bind(1, texto_utf8(banco));
        c.bind(2, nome);
        c.exec();
        SQLite::Statement a(db,
                            "INSERT INTO acessos (conta_id, username, nome_identificacao, salt, password_hash, "
                            "criado_em) VALUES (?, ?, ?, 's', 'h', 'x')");
        a.bind(1, db.getLastInsertRowid());
        a.bind(2, "acesso_" + nome);
        a.bind(3, nome);
        a.exec();
    }
}

std::map<std::string, std::string> db_paths_antigos(const fs::path& usuarios) {
    SQLite::Database db(texto_utf8(usuarios), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT username, db_path FROM usuarios");
    std::map<std::string, std::string> r;
    while (q.executeStep()) r[q.getColumn(0).getString()] = q.getColumn(1).getString();
    return r;
}

std::vector<std::string> linhas_do_log(const Caminhos& c) {
    std::vector<std::string> r;
    std::ifstream f(c.migration_log);
    for (std::string l; std::getline(f, l);) r.push_back(l);
    return r;
}

// Nome, tamanho e hora de tudo numa árvore (menos o log e o arquivo de caminhos).
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> fotografia(const fs::path& raiz) {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> r;
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
        const std::string nome = e.path().filename().string();
        if (nome == "quillora_migracao.log" || nome == NOME_ARQUIVO_CAMINHOS) continue;
        r[fs::relative(e.path(), raiz).string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
    }
    return r;
}

// Um computador de mentira: o programa oito pastas abaixo da raiz (para que as pastas-pai
// procuradas fiquem dentro da árvore), pasta pessoal, APPDATA e pasta atual próprias.
class Descoberta : public ::testing::Test {
protected:
    void SetUp() override {
        fixar_relogio("2026-03-10T09:30:00");
        fs::path base = raiz.caminho();
        for (const char* p : {"1", "2", "3", "4", "5", "6", "7", "8", "app"}) base /= p;
        for (const char* p : {"home", "appdata", "atual"}) fs::create_directories(raiz / p);
        fs::create_directories(base);
        c = Caminhos::em(base, raiz / "appdata" / "Quillora");
        amb.home = raiz / "home";
        amb.pasta_atual = raiz / "atual";
        amb.appdata = raiz / "appdata";
        amb.discos = {amb.home};
        amb.limite_busca = std::chrono::seconds(30);
    }
    void TearDown() override { liberar_relogio(); }

    void rodar() { preparar_dados_locais(c, amb); }

    PastaTemp raiz{"ql_descoberta"};
    Caminhos c;
    AmbienteDescoberta amb;
};

TEST_F(Descoberta, ComputadorNovoComArquivosAntigosAoLadoDoPrograma) {
    const fs::path usuarios_antigo = c.base_dir / "usuarios.db";
    const fs::path ana_antiga = c.base_dir / "financeiro_ana.db";
    // ana gravou um caminho de Windows que não existe aqui; beto, o caminho real ao lado do programa.
    criar_usuarios_antigo(usuarios_antigo,
                          {{"ana", "C:\\Programa\\financeiro_ana.db"}, {"beto", texto_utf8(c.base_dir / "beto.db")}});
    criar_financeiro(ana_antiga, 3, "ana");
    criar_financeiro(c.base_dir / "beto.db", 2, "beto");
    definir_modificacao(usuarios_antigo, 2024, 5, 1);
    definir_modificacao(ana_antiga, 2024, 5, 2);
    const auto origem_antes = fotografia(c.base_dir);
    const std::string bytes_ana = ler(ana_antiga);

    rodar();

    ASSERT_TRUE(fs::exists(c.users_db));
    EXPECT_TRUE(fs::is_directory(c.recovery_dir));
    EXPECT_TRUE(fs::is_directory(c.profile_dir));
    const fs::path ana_nova = c.data_dir / "financeiro_ana.db";
    EXPECT_EQ(ler(ana_nova), bytes_ana);
    EXPECT_EQ(fs::last_write_time(ana_nova), fs::last_write_time(ana_antiga));
    EXPECT_EQ(ler(c.data_dir / "financeiro_beto.db"), ler(c.base_dir / "beto.db"));
    const auto caminhos = db_paths_antigos(c.users_db);
    EXPECT_EQ(caminhos.at("ana"), texto_utf8(ana_nova));
    EXPECT_EQ(caminhos.at("beto"), texto_utf8(c.data_dir / "financeiro_beto.db"));
    // As origens ficam intactas: mesmos arquivos, tamanhos e horas (e nenhum diário ao lado).
    EXPECT_EQ(fotografia(c.base_dir), origem_antes);
    EXPECT_EQ(db_paths_antigos(usuarios_antigo).at("ana"), "C:\\Programa\\financeiro_ana.db");

    const std::string ts = "[2026-03-10 09:30:00] ";
    const std::vector<std::string> esperado = {
        ts + "Iniciando verificação/migração de dados.",
        ts + "Busca recursiva encontrou 2 arquivo(s) de banco.",
        ts + "Pastas verificadas: 12 | busca profunda: True",
        ts + "usuarios.db migrado: " + texto_utf8(usuarios_antigo) + " -> " + texto_utf8(c.users_db),
        ts + "Banco financeiro migrado: " + texto_utf8(ana_antiga) + " -> " + texto_utf8(ana_nova) + " | registros 3",
        ts + "Banco financeiro migrado: " + texto_utf8(c.base_dir / "beto.db") + " -> " +
            texto_utf8(c.data_dir / "financeiro_beto.db") + " | registros 2",
        ts + "Migração/verificação finalizada.",
    };
    EXPECT_EQ(linhas_do_log(c), esperado);

    const std::string caminhos_txt =
        "QUILLORA - CAMINHOS DE DADOS\n================================\n\n"
        "Pasta do aplicativo: " +
        texto_utf8(c.base_dir) + "\nPasta oficial dos dados: " + texto_utf8(c.data_dir) +
        "\nBanco de usuários: " + texto_utf8(c.users_db) + "\nLog de migração: " + texto_utf8(c.migration_log) +
        "\n\nSe precisar recuperar dados antigos, procure por usuarios.db e "
        "financeiro_*.db.\n";
    EXPECT_EQ(ler(c.data_dir / NOME_ARQUIVO_CAMINHOS), caminhos_txt);
    EXPECT_EQ(ler(c.base_dir / NOME_ARQUIVO_CAMINHOS), caminhos_txt);
}

TEST_F(Descoberta, SegundaPartidaNaoMudaNada) {
    criar_usuarios_antigo(c.base_dir / "usuarios.db", {{"ana", "financeiro_ana.db"}});
    criar_financeiro(c.base_dir / "financeiro_ana.db", 4);
    criar_financeiro(amb.home / "Desktop" / "financeiro_casa.db", 6);
    rodar();
    const auto dados = fotografia(c.data_dir);
    const auto programa = fotografia(c.base_dir);
    const auto casa = fotografia(amb.home);
    const std::size_t linhas = linhas_do_log(c).size();

    fixar_relogio("2026-03-10T09:31:00");
    rodar();
    EXPECT_EQ(fotografia(c.data_dir), dados);
    EXPECT_EQ(fotografia(c.base_dir), programa);
    EXPECT_EQ(fotografia(amb.home), casa);
    const auto log = linhas_do_log(c);
    ASSERT_GT(log.size(), linhas);
    for (std::size_t i = linhas; i < log.size(); ++i) {
        EXPECT_EQ(log[i].find("migrado"), std::string::npos) << log[i];
        EXPECT_EQ(log[i].find("Backup"), std::string::npos) << log[i];
    }
    EXPECT_EQ(log.back(), "[2026-03-10 09:31:00] Migração/verificação finalizada.");
}

// A busca profunda só roda quando a pasta de dados parece vazia ou incompleta.
TEST_F(Descoberta, BuscaProfundaSoQuandoFaltaAlgo) {
    const fs::path escondido = amb.home / "a" / "b" / "financeiro_perdido.db";
    criar_financeiro(escondido, 1);
    struct Caso {
        const char* nome;
        int registros_casa;  // -1: banco ausente
        bool usuarios_vazio;
        bool profunda;
    };
    const std::vector<Caso> casos = {
        {"tudo_em_ordem", 5, false, false},
        {"banco_sem_registros", 0, false, true},
        {"banco_ausente", -1, false, true},
        {"usuarios_sem_ninguem", 5, true, true},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        fs::remove_all(c.data_dir);
        fs::create_directories(c.data_dir);
        const fs::path casa = c.data_dir / "financeiro_casa.db";
        if (k.registros_casa >= 0) criar_financeiro(casa, k.registros_casa);
        criar_usuarios_atual(c.users_db, k.usuarios_vazio
                                             ? std::vector<std::pair<std::string, fs::path>>{}
                                             : std::vector<std::pair<std::string, fs::path>>{{"casa", casa}});
        rodar();
        const auto log = linhas_do_log(c);
        const std::string decisao = std::string("busca profunda: ") + (k.profunda ? "True" : "False");
        bool viu = false, buscou = false;
        for (const auto& l : log) {
            viu = viu || l.find(decisao) != std::string::npos;
            buscou = buscou || l.find("Busca recursiva encontrou") != std::string::npos;
        }
        EXPECT_TRUE(viu);
        EXPECT_EQ(buscou, k.profunda);
        EXPECT_EQ(fs::exists(c.data_dir / "financeiro_perdido.db"), k.profunda);
    }
}

// Uma cópia mais completa em outra pasta (a área de trabalho, Downloads, Documentos) nunca
// substitui um banco em uso que tem registros: os dois ficam como estão e a pessoa é avisada uma
// vez, na janela de login, de onde está o outro arquivo. Um banco vazio, sim, é preenchido.
TEST_F(Descoberta, CopiaMaisCompletaEmOutraPastaNaoSubstituiOBancoEmUso) {
    const fs::path local = c.data_dir / "financeiro_casa.db";
    const fs::path copia = c.data_dir / "financeiro_casa.db.backup_20260310_093000";
    struct Caso {
        const char* pasta;
        int n_local;
        int n_fora;
        bool preenche;
        bool avisa;
    };
    const std::vector<Caso> casos = {
        {"Desktop", 10, 12, false, true},    {"Downloads", 10, 12, false, true}, {"Documents", 10, 12, false, true},
        {"Documents", 12, 10, false, false}, {"Downloads", 0, 12, true, false},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.pasta) + " " + std::to_string(k.n_local) + " x " + std::to_string(k.n_fora));
        fs::remove_all(c.data_dir);
        fs::remove_all(amb.home);
        const fs::path fora = amb.home / k.pasta / "financeiro_casa.db";
        criar_financeiro(local, k.n_local, "local");
        criar_financeiro(fora, k.n_fora, "fora");
        const std::string antes_local = ler(local), antes_fora = ler(fora);
        rodar();
        EXPECT_EQ(ler(local), k.preenche ? antes_fora : antes_local);
        EXPECT_EQ(fs::exists(copia), k.preenche);
        EXPECT_EQ(ler(fora), antes_fora);
        const auto avisos = retirar_avisos_partida(c);
        ASSERT_EQ(avisos.size(), k.avisa ? 1U : 0U);
        if (k.avisa) {
            EXPECT_EQ(avisos[0].titulo, "Dados encontrados em outra pasta");
            EXPECT_NE(avisos[0].texto.find(texto_utf8(fora)), std::string::npos);
            EXPECT_NE(avisos[0].texto.find(texto_utf8(local)), std::string::npos);
            // Uma vez só: a próxima partida encontra o mesmo arquivo e não avisa de novo.
            fixar_relogio("2026-03-10T09:31:00");
            rodar();
            EXPECT_TRUE(retirar_avisos_partida(c).empty());
            EXPECT_EQ(ler(local), antes_local);
            fixar_relogio("2026-03-10T09:30:00");
        }
    }
}

// Bancos de usuários: quando o atual falta, vence o de mais logins e, no empate, o modificado
// por último; um atual com logins nunca é trocado, só gera o aviso.
TEST_F(Descoberta, EscolhaDoBancoDeUsuarios) {
    const fs::path velho = c.base_dir / "usuarios.db";
    const fs::path novo = amb.home / "Documents" / "usuarios.db";
    criar_usuarios_antigo(velho, {{"ana", "a"}, {"beto", "b"}});
    criar_usuarios_antigo(novo, {{"caio", "c"}, {"duda", "d"}});
    definir_modificacao(velho, 2025, 1, 1);
    definir_modificacao(novo, 2025, 6, 1);
    rodar();
    EXPECT_EQ(db_paths_antigos(c.users_db).count("caio"), 1U);
    EXPECT_TRUE(retirar_avisos_partida(c).empty());

    // Um usuarios.db de três logins salvo em Downloads (por uma página qualquer) não entra.
    const fs::path baixado = amb.home / "Downloads" / "usuarios.db";
    criar_usuarios_antigo(baixado, {{"eva", "e"}, {"fabio", "f"}, {"gil", "g"}});
    const std::string antes = ler(c.users_db);
    fixar_relogio("2026-03-10T11:00:00");
    rodar();
    EXPECT_EQ(ler(c.users_db), antes);
    EXPECT_FALSE(fs::exists(c.data_dir / "usuarios.db.backup_20260310_110000"));
    const auto avisos = retirar_avisos_partida(c);
    ASSERT_EQ(avisos.size(), 1U);
    EXPECT_NE(avisos[0].texto.find(texto_utf8(baixado)), std::string::npos);
}

// Um banco em uso que não deu para ler (travado por outra janela, danificado) nunca é tratado
// como vazio: fica como está, mesmo com um candidato de muitos logins ou registros por perto.
TEST_F(Descoberta, BancoEmUsoIlegivelNuncaESubstituido) {
    amb.espera_ocupado = std::chrono::milliseconds(50);
    const fs::path casa = c.data_dir / "financeiro_casa.db";
    enum class Como { travado, danificado };
    struct Caso {
        const char* nome;
        bool usuarios;  // o banco ilegível é o de usuários (senão, o financeiro)
        Como como;
    };
    const std::vector<Caso> casos = {
        {"usuarios_travado", true, Como::travado},
        {"usuarios_danificado", true, Como::danificado},
        {"financeiro_travado", false, Como::travado},
        {"financeiro_danificado", false, Como::danificado},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        fs::remove_all(c.data_dir);
        fs::remove_all(amb.home);
        fs::create_directories(c.data_dir);
        criar_financeiro(casa, 5, "local");
        criar_usuarios_atual(c.users_db, {{"casa", casa}});
        criar_usuarios_antigo(amb.home / "Downloads" / "usuarios.db",
                              {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}});
        criar_financeiro(amb.home / "Desktop" / "financeiro_casa.db", 50, "fora");
        const fs::path alvo = k.usuarios ? c.users_db : casa;
        if (k.como == Como::danificado) {
            std::string bytes = ler(alvo);
            for (std::size_t i = 0; i < 100; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
            std::ofstream(alvo, std::ios::binary | std::ios::trunc) << bytes;
        }
        const std::string antes = ler(alvo);
        {
            // Outra conexão segura o arquivo com uma trava exclusiva durante toda a partida.
            std::unique_ptr<SQLite::Database> trava;
            if (k.como == Como::travado) {
                trava = std::make_unique<SQLite::Database>(texto_utf8(alvo), SQLite::OPEN_READWRITE);
                trava->exec("BEGIN EXCLUSIVE");
            }
            rodar();
        }
        EXPECT_EQ(ler(alvo), antes);
        for (const auto& e : fs::directory_iterator(c.data_dir))
            EXPECT_EQ(e.path().filename().string().find(".backup_"), std::string::npos) << e.path();
        const auto log = linhas_do_log(c);
        const std::string motivo = k.como == Como::travado ? "em uso por outra janela" : "danificado ou ilegível";
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return l.find("não pôde ser lido (" + motivo + "); nada foi substituído: " + texto_utf8(alvo)) !=
                   std::string::npos;
        }));
    }
}

// Um banco em uso que nem dá para examinar (aqui um atalho que aponta para si mesmo) não conta
// como ausente: a cópia de fora não entra no lugar dele.
TEST_F(Descoberta, BancoQueNaoDaParaExaminarNaoContaComoAusente) {
    amb.espera_ocupado = std::chrono::milliseconds(50);
    const fs::path casa = c.data_dir / "financeiro_casa.db";
    fs::create_directories(c.data_dir);
    criar_usuarios_atual(c.users_db, {{"casa", casa}});
    criar_financeiro(amb.home / "Desktop" / "financeiro_casa.db", 50, "fora");
    fs::create_symlink(casa, casa);
    rodar();
    ASSERT_TRUE(fs::is_symlink(casa));
    EXPECT_EQ(fs::read_symlink(casa), casa);
    const auto log = linhas_do_log(c);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
        return l.find("não pôde ser lido (danificado ou ilegível); nada foi substituído: " + texto_utf8(casa)) !=
               std::string::npos;
    }));
}

// A partida seguinte a uma queda no meio de uma importação desfaz a troca do banco (os acessos
// não chegaram a ser gravados), tira as sobras da extração e deixa o aviso para a janela de login.
TEST_F(Descoberta, PartidaDesfazImportacaoInterrompidaELimpaSobras) {
    const fs::path casa = c.data_dir / "financeiro_casa.db";
    criar_financeiro(casa, 5, "local");
    criar_usuarios_atual(c.users_db, {{"casa", casa}});
    const std::string antes = ler(casa);
    const fs::path copia = fazer_copia_datada(casa);
    const fs::path backup = raiz / "backup.db";
    criar_financeiro(backup, 9, "backup");
    fs::copy_file(backup, casa, fs::copy_options::overwrite_existing);
    gravar_diario_importacao(c.data_dir / NOME_DIARIO_IMPORTACAO, {casa, copia, "casa", "acessos do backup"});
    const fs::path sobra = c.data_dir / "financeiro.db.importando_00112233aabb";
    fs::copy_file(backup, sobra);

    rodar();

    EXPECT_EQ(ler(casa), antes);
    EXPECT_FALSE(fs::exists(c.data_dir / NOME_DIARIO_IMPORTACAO));
    EXPECT_FALSE(fs::exists(sobra));
    const auto avisos = retirar_avisos_partida(c);
    ASSERT_EQ(avisos.size(), 1U);
    EXPECT_EQ(avisos[0].titulo, "Importação interrompida");
    const auto log = linhas_do_log(c);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.find("] Importação interrompida: ") != std::string::npos;
    }));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
        return l.find("Sobra removida: " + texto_utf8(sobra)) != std::string::npos;
    }));
}

TEST(BuscaRecursiva, ProfundidadePastasIgnoradasEPrazo) {
    PastaTemp raiz("ql_busca");
    auto arquivo = [&](const fs::path& rel) {
        fs::create_directories((raiz.caminho() / rel).parent_path());
        std::ofstream(raiz.caminho() / rel) << "x";
        return raiz.caminho() / rel;
    };
    const fs::path fundo7 = arquivo("1/2/3/4/5/6/7/financeiro_fundo.db");
    arquivo("1/2/3/4/5/6/7/8/financeiro_fundo_demais.db");
    const fs::path maiusculo = arquivo("Sub/USUARIOS.DB");
    arquivo("build/financeiro_build.db");
    arquivo("buildings/usuarios.db");  // o teste é de trecho do caminho: também fica de fora
    arquivo("x/node_modules/financeiro_n.db");
    arquivo("u/AppData/Local/Temp/financeiro_temp.db");  // a regra usa "\\": vale para "/" também
    arquivo("x/outro.db");
    arquivo("x/financeiro_quase.db.backup_20260101_000000");
    // As cópias de segurança do próprio programa não são bancos de outra conta.
    arquivo("dados/backups/financeiro_casa_diaria_2026-12-21.db");
    arquivo("dados/backups/financeiro_casa_antes-importacao_20261221-064300.db");
    arquivo("dados/backups/financeiro_casa_antes-restauracao_20261221-064300-2.db");
    const fs::path parecido = arquivo("x/financeiro_diaria.db");  // conta chamada "diaria": é banco

    auto achados = buscar_dbs_recursivo({raiz.caminho(), raiz.caminho() / "Sub", raiz.caminho() / "nao_existe"},
                                        std::chrono::seconds(30), 7);
    std::sort(achados.begin(), achados.end());
    std::vector<fs::path> esperado = {fundo7, maiusculo, parecido};
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(achados, esperado);
    EXPECT_TRUE(buscar_dbs_recursivo({raiz.caminho()}, std::chrono::milliseconds(0), 7).empty());
}

TEST(ContadoresDeBancos, ArquivoAusenteOuIlegivelContaZero) {
    PastaTemp raiz("ql_contar");
    EXPECT_EQ(contar_usuarios_db(raiz / "nao_existe.db"), 0);
    EXPECT_EQ(contar_registros_financeiro(raiz / "nao_existe.db"), 0);
    std::ofstream(raiz / "lixo.db") << "lixo";
    EXPECT_EQ(contar_usuarios_db(raiz / "lixo.db"), 0);
    EXPECT_EQ(contar_registros_financeiro(raiz / "lixo.db"), 0);
    criar_financeiro(raiz / "f.db", 9);
    EXPECT_EQ(contar_registros_financeiro(raiz / "f.db"), 9);
    criar_usuarios_atual(raiz / "u.db", {{"a", "x"}, {"b", "y"}});
    EXPECT_EQ(contar_usuarios_db(raiz / "u.db"), 2);
}

}  // namespace
}  // namespace quillora
