// Descoberta e migração dos dados de versões anteriores.
//
// Regras que valem para tudo abaixo: a descoberta só preenche um banco que falta ou que está
// vazio; um banco em uso com logins ou registros nunca é trocado (uma cópia velha esquecida em
// Documentos, ou um usuarios.db baixado por uma página qualquer, apagaria os dados de hoje), e um
// que não deu para ler (travado por outra janela, danificado) também não: não ler não é estar
// vazio. Um arquivo mais completo em outra pasta vira um aviso, uma vez, na janela de login.
// Nenhuma origem é apagada ou movida; todo arquivo preenchido ganha antes uma cópia datada, e
// sem essa cópia não há troca; as cópias passam por um temporário, vão para o disco e só então
// entram no lugar, para que uma queda no meio não deixe um banco pela metade na pasta de dados.
#include "app/descoberta.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "core/avisos_partida.h"
#include "core/caminhos.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "users/auth_manager.h"
#include "users/backup.h"

namespace quillora {

namespace fs = std::filesystem;

namespace {

// Pastas que a busca profunda não visita (teste de trecho do caminho, com "\" como separador).
constexpr std::string_view IGNORADAS[] = {".git",
                                          "$Recycle.Bin",
                                          "Program Files",
                                          "site-packages",
                                          "AppData\\Local\\Temp",
                                          "Program Files (x86)",
                                          "System Volume Information",
                                          "dist",
                                          "build",
                                          "Windows",
                                          "_internal",
                                          "ProgramData",
                                          "__pycache__",
                                          "node_modules"};

constexpr std::string_view PASTAS_HOME[] = {"Desktop",
                                            "Área de Trabalho",
                                            "Downloads",
                                            "Documents",
                                            "Documentos",
                                            "OneDrive",
                                            "OneDrive/Desktop",
                                            "OneDrive/Área de Trabalho",
                                            "OneDrive/Documentos",
                                            "OneDrive/Documents"};

// Arquivos mais completos de que a pessoa já foi avisada (um por linha), para avisar uma vez só.
constexpr const char* NOME_ARQUIVO_AVISADOS = "descoberta_avisados.txt";

constexpr std::string_view PASTAS_DISCO[] = {"ControleFinanceiro", "Quillora", "Projetos", "Downloads"};

using Log = std::function<void(const std::string&)>;

// Linha do log: "[YYYY-MM-DD HH:MM:SS] mensagem". Falhas ao gravar são ignoradas.
void gravar_log(const Caminhos& c, const std::string& msg) {
    try {
        std::error_code ec;
        fs::create_directories(c.data_dir, ec);
        const MomentoLocal m = agora_local();
        char quando[96];
        std::snprintf(quando, sizeof quando, "[%04d-%02d-%02d %02d:%02d:%02d] ", m.ano, m.mes, m.dia, m.hora, m.minuto,
                      m.segundo);
        std::ofstream f(c.migration_log, std::ios::binary | std::ios::app);
        f << quando << msg << '\n';
    } catch (...) {
    }
}

std::string t(const fs::path& p) {
    return texto_utf8(p);
}

// Caminho absoluto, normalizado e sem separador final, para comparar pastas.
fs::path normalizar(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    if (ec) a = p;
    a = a.lexically_normal();
    if (a.filename().empty() && a.has_relative_path()) a = a.parent_path();
    return a;
}

bool eh_pasta(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool existe(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

void adicionar_pasta(std::vector<fs::path>& lista, const fs::path& p) {
    if (!eh_pasta(p)) return;
    const fs::path n = normalizar(p);
    for (const fs::path& q : lista)
        if (q == n) return;
    lista.push_back(n);
}

bool tabela_existe(SQLite::Database& db, const char* nome) {
    SQLite::Statement q(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    q.bind(1, nome);
    return q.executeStep();
}

long long contar_linhas(SQLite::Database& db, const char* tabela) {
    // O nome da tabela vem de uma lista fixa deste arquivo, nunca de fora.
    SQLite::Statement q(db, std::string("SELECT COUNT(*) FROM \"") + tabela + "\"");
    q.executeStep();
    return q.getColumn(0).getInt64();
}

// Espera padrão por um banco que outra janela está gravando.
constexpr std::chrono::milliseconds ESPERA_PADRAO{3000};

std::unique_ptr<SQLite::Database> abrir_leitura(const fs::path& arquivo,
                                                std::chrono::milliseconds espera = ESPERA_PADRAO) {
    std::error_code ec;
    if (!fs::is_regular_file(arquivo, ec)) return nullptr;
    auto db = std::make_unique<SQLite::Database>(t(arquivo), SQLite::OPEN_READONLY);
    db->setBusyTimeout(static_cast<int>(espera.count()));
    return db;
}

// O que se sabe de um banco antes de decidir se ele pode ser preenchido: um banco que não deu
// para ler (ocupado por outra janela ou danificado) nunca é tratado como vazio.
enum class Estado { ausente, vazio, com_dados, ocupado, danificado };

struct Leitura {
    Estado estado = Estado::ausente;
    long long n = 0;
    bool legivel() const { return estado == Estado::vazio || estado == Estado::com_dados; }
};

Estado estado_da_falha(const SQLite::Exception& e) {
    const int codigo = e.getErrorCode() & 0xff;
    return codigo == SQLITE_BUSY || codigo == SQLITE_LOCKED ? Estado::ocupado : Estado::danificado;
}

template <typename Contar>
Leitura ler_banco(const fs::path& arquivo, std::chrono::milliseconds espera, Contar contar) {
    std::error_code ec;
    const auto st = fs::status(arquivo, ec);
    // Só falta o que o sistema diz que não existe: um caminho que não deu para examinar (erro de
    // leitura, atalho em laço) está lá e não pode ser coberto por uma cópia.
    if (st.type() == fs::file_type::not_found) return {Estado::ausente, 0};
    if (ec || !fs::is_regular_file(st)) return {Estado::danificado, 0};
    try {
        auto db = abrir_leitura(arquivo, espera);
        if (!db) return {Estado::danificado, 0};
        // Lê o cabeçalho já aqui: um arquivo que não é SQLite falha antes de contar.
        (void)db->execAndGet("PRAGMA schema_version");
        const long long n = contar(*db);
        return {n > 0 ? Estado::com_dados : Estado::vazio, n};
    } catch (const SQLite::Exception& e) {
        return {estado_da_falha(e), 0};
    } catch (...) {
        return {Estado::danificado, 0};
    }
}

bool tabela_existe(SQLite::Database& db, const char* nome);
long long contar_linhas(SQLite::Database& db, const char* tabela);
long long logins_de(SQLite::Database& db);
long long registros_de(SQLite::Database& db);

Leitura ler_usuarios(const fs::path& arquivo, std::chrono::milliseconds espera) {
    return ler_banco(arquivo, espera, logins_de);
}

Leitura ler_financeiro(const fs::path& arquivo, std::chrono::milliseconds espera) {
    return ler_banco(arquivo, espera, registros_de);
}

long long logins_de(SQLite::Database& db) {
    if (tabela_existe(db, "acessos")) return contar_linhas(db, "acessos");
    if (tabela_existe(db, "usuarios")) return contar_linhas(db, "usuarios");
    return 0;
}

long long registros_de(SQLite::Database& db) {
    long long total = 0;
    for (const char* tabela : {"saldos", "despesas", "cartoes", "historico"})
        if (tabela_existe(db, tabela)) total += contar_linhas(db, tabela);
    return total;
}

const char* motivo(Estado e) {
    return e == Estado::ocupado ? "em uso por outra janela" : "danificado ou ilegível";
}

// As cópias de segurança que o próprio programa guarda em backups/ ("financeiro_x_diaria_AAAA-MM-DD.db",
// "financeiro_x_antes-<motivo>_AAAAMMDD-HHMMSS.db") também começam com "financeiro_": sem esta
// regra, uma busca profunda numa pasta de dados ainda vazia copiava cada uma delas para a pasta
// de dados como se fosse o banco de outra conta.
bool eh_copia_do_programa(const std::string& n) {
    auto digitos = [](std::string_view t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
    };
    const std::string_view miolo = std::string_view(n).substr(0, n.size() - 3);  // sem ".db"
    constexpr std::size_t PREFIXO = 11;                                          // "financeiro_"
    if (const auto p = miolo.rfind("_diaria_"); p != std::string_view::npos && p > PREFIXO) {
        const std::string_view d = miolo.substr(p + 8);
        return d.size() == 10 && d[4] == '-' && d[7] == '-' && digitos(d.substr(0, 4)) && digitos(d.substr(5, 2)) &&
               digitos(d.substr(8, 2));
    }
    if (const auto p = miolo.find("_antes-"); p != std::string_view::npos && p > PREFIXO) {
        const std::string_view resto = miolo.substr(p + 7);
        const auto sep = resto.find('_');
        if (sep == std::string_view::npos || sep == 0) return false;
        const std::string_view c = resto.substr(sep + 1);
        if (c.size() < 15 || c[8] != '-' || !digitos(c.substr(0, 8)) || !digitos(c.substr(9, 6))) return false;
        return c.size() == 15 || (c[15] == '-' && digitos(c.substr(16)));
    }
    return false;
}

bool eh_banco_financeiro(const std::string& nome) {
    const std::string n = minusculas(nome);
    return comeca_com(n, "financeiro_") && termina_com(n, ".db") && !eh_copia_do_programa(n);
}

bool ignorada(const fs::path& p) {
    const std::string s = substituir_tudo(t(p), "/", "\\");
    for (std::string_view item : IGNORADAS)
        if (s.find(item) != std::string::npos) return true;
    return false;
}

// Nome do arquivo de um caminho gravado por uma versão antiga (pode ter "\" de Windows).
std::string nome_do_arquivo(const std::string& caminho) {
    const auto pos = caminho.find_last_of("/\\");
    return pos == std::string::npos ? caminho : caminho.substr(pos + 1);
}

bool mesmo_conteudo(const fs::path& a, const fs::path& b) {
    std::error_code ec1, ec2;
    const auto ta = fs::file_size(a, ec1);
    const auto tb = fs::file_size(b, ec2);
    if (ec1 || ec2 || ta != tb) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    std::vector<char> ba(64 * 1024), bb(64 * 1024);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount()) return false;
        if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    }
    return fa.eof() && fb.eof();
}

// Conteúdo de um arquivo pequeno, ou nada quando não dá para ler.
std::optional<std::string> ler_texto(const fs::path& arquivo) {
    std::error_code ec;
    const auto tamanho = fs::file_size(arquivo, ec);
    if (ec || tamanho > 1024 * 1024) return std::nullopt;
    std::string s(static_cast<std::size_t>(tamanho), '\0');
    std::ifstream f(arquivo, std::ios::binary);
    if (!f.read(s.data(), static_cast<std::streamsize>(s.size()))) return std::nullopt;
    return s;
}

class Descoberta {
public:
    Descoberta(const Caminhos& c, const AmbienteDescoberta& amb) : c_(c), amb_(amb) {}

    void executar();

private:
    void log(const std::string& msg) const { gravar_log(c_, msg); }
    void avisar_mais_completo(const char* tipo, const fs::path& candidato, const fs::path& em_uso) const;
    void recuperar_e_limpar() const;
    bool precisa_busca_profunda() const;
    std::vector<fs::path> pastas_busca_basicas() const;
    std::vector<fs::path> pastas_busca_legado(bool profunda) const;
    std::optional<fs::path> fazer_backup(const fs::path& caminho) const;
    bool copiar_banco_financeiro_melhor(const fs::path& origem, const fs::path& destino) const;
    void migrar_usuarios_db(const std::vector<fs::path>& pastas) const;
    void migrar_financeiros(const std::vector<fs::path>& pastas) const;
    void corrigir_usuarios_antigos(const std::vector<fs::path>& pastas) const;
    void salvar_arquivo_caminhos() const;

    const Caminhos& c_;
    const AmbienteDescoberta& amb_;
};

bool Descoberta::precisa_busca_profunda() const {
    try {
        if (ler_usuarios(c_.users_db, amb_.espera_ocupado).n == 0) return true;
        auto db = abrir_leitura(c_.users_db, amb_.espera_ocupado);
        if (!db) return true;
        auto sem_dados = [espera = amb_.espera_ocupado](const fs::path& banco) {
            return !existe(banco) || ler_financeiro(banco, espera).n == 0;
        };
        if (tabela_existe(*db, "acessos")) {
            SQLite::Statement q(*db,
                                "SELECT COALESCE(c.db_path, ''), COALESCE(c.nome_login, ''), a.username FROM acessos a "
                                "LEFT JOIN contas c ON c.id = a.conta_id");
            while (q.executeStep()) {
                // O mesmo banco que o login abriria: um caminho de fora da pasta de dados não conta.
                const std::string nome_login = q.getColumn(1).getString();
                const fs::path banco = banco_da_conta(c_, q.getColumn(0).getString(),
                                                      nome_login.empty() ? q.getColumn(2).getString() : nome_login);
                if (banco.empty() || sem_dados(banco)) return true;
            }
            return false;
        }
        if (tabela_existe(*db, "usuarios")) {
            SQLite::Statement q(*db, "SELECT username FROM usuarios");
            while (q.executeStep())
                if (sem_dados(c_.caminho_banco_usuario(q.getColumn(0).getString()))) return true;
            return false;
        }
        return true;
    } catch (...) {
        return true;
    }
}

std::vector<fs::path> Descoberta::pastas_busca_basicas() const {
    std::vector<fs::path> lista;
    adicionar_pasta(lista, c_.data_dir);
    adicionar_pasta(lista, c_.base_dir);
    adicionar_pasta(lista, amb_.pasta_atual);
    fs::path pai = normalizar(c_.base_dir);
    for (int i = 0; i < 8; ++i) {
        pai = pai.parent_path();
        adicionar_pasta(lista, pai);
    }
    for (std::string_view sub : PASTAS_HOME) adicionar_pasta(lista, amb_.home / caminho_utf8(sub));
    for (const auto& var : {amb_.appdata, amb_.localappdata, amb_.userprofile}) {
        if (!var || var->empty()) continue;
        adicionar_pasta(lista, *var);
        adicionar_pasta(lista, *var / "Quillora");
    }
    for (const fs::path& disco : amb_.discos)
        for (std::string_view sub : PASTAS_DISCO) adicionar_pasta(lista, disco / caminho_utf8(sub));
    return lista;
}

std::vector<fs::path> Descoberta::pastas_busca_legado(bool profunda) const {
    std::vector<fs::path> pastas = pastas_busca_basicas();
    if (!profunda) return pastas;
    std::vector<fs::path> raizes = pastas;
    raizes.insert(raizes.end(), amb_.discos.begin(), amb_.discos.end());
    const auto achados = buscar_dbs_recursivo(raizes, amb_.limite_busca, amb_.profundidade_busca);
    log("Busca recursiva encontrou " + std::to_string(achados.size()) + " arquivo(s) de banco.");
    for (const fs::path& arquivo : achados) adicionar_pasta(pastas, arquivo.parent_path());
    return pastas;
}

std::optional<fs::path> Descoberta::fazer_backup(const fs::path& caminho) const {
    try {
        const fs::path copia = fazer_copia_datada(caminho);
        log("Backup criado: " + t(copia));
        return copia;
    } catch (const std::exception& e) {
        log("Falha ao criar backup de " + t(caminho) + ": " + e.what());
        return std::nullopt;
    }
}

// Avisa uma vez, na janela de login, de um arquivo que parece mais completo do que o que está em
// uso: a descoberta não troca dados em uso (uma cópia velha ou plantada apagaria os de hoje),
// mas a pessoa precisa saber onde está o outro arquivo.
void Descoberta::avisar_mais_completo(const char* tipo, const fs::path& candidato, const fs::path& em_uso) const {
    log("Arquivo mais completo encontrado, nada foi substituído: " + t(candidato) + " (em uso: " + t(em_uso) + ")");
    std::error_code ec;
    const auto tamanho = fs::file_size(candidato, ec);
    const auto quando = fs::last_write_time(candidato, ec);
    const std::string chave = t(normalizar(candidato)) + "|" + std::to_string(tamanho) + "|" +
                              std::to_string(quando.time_since_epoch().count());
    const fs::path vistos = c_.data_dir / NOME_ARQUIVO_AVISADOS;
    const std::string ja = ler_texto(vistos).value_or("");
    if (("\n" + ja).find("\n" + chave + "\n") != std::string::npos) return;
    try {
        std::ofstream f(vistos, std::ios::binary | std::ios::app);
        f << chave << '\n';
    } catch (...) {
    }
    registrar_aviso_partida(
        c_,
        {"Dados encontrados em outra pasta",
         std::string("Encontrei outro arquivo de ") + tipo + " que parece ter mais dados do que o que está em uso:\n" +
             t(candidato) + "\n\nNada foi alterado: o Quillora continua usando " + t(em_uso) +
             ".\nSe aquele outro arquivo for o certo, feche o Quillora e copie-o para a pasta de dados (guarde "
             "antes uma cópia do atual)."});
}

bool Descoberta::copiar_banco_financeiro_melhor(const fs::path& origem, const fs::path& destino) const {
    if (!existe(origem)) return false;
    if (mesmo_arquivo(origem, destino)) return true;
    // Só um banco de verdade entra na pasta de dados (um caminho gravado pode apontar qualquer arquivo).
    const Leitura fonte = ler_financeiro(origem, amb_.espera_ocupado);
    if (!fonte.legivel()) return false;
    const Leitura alvo = ler_financeiro(destino, amb_.espera_ocupado);
    if (alvo.estado == Estado::ocupado || alvo.estado == Estado::danificado) {
        log("Banco financeiro em uso não pôde ser lido (" + std::string(motivo(alvo.estado)) +
            "); nada foi substituído: " + t(destino));
        return false;
    }
    if (alvo.estado == Estado::com_dados) {
        if (fonte.n > alvo.n) avisar_mais_completo("dados financeiros", origem, destino);
        return false;
    }
    // Copiar um arquivo idêntico só empilharia cópias datadas a cada partida.
    if (alvo.estado == Estado::vazio && mesmo_conteudo(origem, destino)) return false;
    try {
        fs::create_directories(destino.parent_path());
        if (alvo.estado != Estado::ausente && !fazer_backup(destino)) return false;
        copiar_mantendo_datas(origem, destino);
        log("Banco financeiro migrado: " + t(origem) + " -> " + t(destino) + " | registros " + std::to_string(fonte.n));
        return true;
    } catch (const std::exception& e) {
        log("Falha ao copiar banco financeiro " + t(origem) + " -> " + t(destino) + ": " + e.what());
        return false;
    }
}

void Descoberta::migrar_usuarios_db(const std::vector<fs::path>& pastas) const {
    std::optional<fs::path> melhor;
    long long melhor_n = -1;
    fs::file_time_type melhor_t{};
    for (const fs::path& pasta : pastas) {
        const fs::path candidato = pasta / "usuarios.db";
        std::error_code ec;
        if (!fs::is_regular_file(candidato, ec) || mesmo_arquivo(candidato, c_.users_db)) continue;
        const Leitura l = ler_usuarios(candidato, amb_.espera_ocupado);
        if (!l.legivel()) continue;
        const auto quando = fs::last_write_time(candidato, ec);
        if (!melhor || l.n > melhor_n || (l.n == melhor_n && quando > melhor_t)) {
            melhor = candidato;
            melhor_n = l.n;
            melhor_t = quando;
        }
    }
    if (!melhor) return;
    const Leitura atual = ler_usuarios(c_.users_db, amb_.espera_ocupado);
    switch (atual.estado) {
        case Estado::ocupado:
        case Estado::danificado:
            log("Banco de usuários em uso não pôde ser lido (" + std::string(motivo(atual.estado)) +
                "); nada foi substituído: " + t(c_.users_db));
            return;
        case Estado::com_dados:
            if (melhor_n > atual.n) avisar_mais_completo("usuários", *melhor, c_.users_db);
            return;
        case Estado::vazio:
            if (melhor_n == 0 || mesmo_conteudo(*melhor, c_.users_db) || !fazer_backup(c_.users_db)) return;
            break;
        case Estado::ausente:
            break;
    }
    copiar_mantendo_datas(*melhor, c_.users_db);
    log("usuarios.db migrado: " + t(*melhor) + " -> " + t(c_.users_db));
}

void Descoberta::migrar_financeiros(const std::vector<fs::path>& pastas) const {
    for (const fs::path& pasta : pastas) {
        // A lista vem antes das cópias: copiar para a pasta de dados enquanto ela é listada
        // poderia fazer um arquivo novo aparecer (ou não) no meio da listagem.
        std::vector<fs::path> candidatos;
        std::error_code ec;
        for (fs::directory_iterator it(pasta, fs::directory_options::skip_permission_denied, ec), fim; !ec && it != fim;
             it.increment(ec)) {
            std::error_code ec2;
            if (it->is_regular_file(ec2) && eh_banco_financeiro(t(it->path().filename())))
                candidatos.push_back(it->path());
        }
        for (const fs::path& origem : candidatos)
            copiar_banco_financeiro_melhor(origem, c_.data_dir / origem.filename());
    }
}

void Descoberta::corrigir_usuarios_antigos(const std::vector<fs::path>& pastas) const {
    SQLite::Database db(t(c_.users_db), SQLite::OPEN_READWRITE);
    db.setBusyTimeout(5000);
    struct Linha {
        long long id;
        std::string username;
        std::string db_path;
    };
    std::vector<Linha> linhas;
    {
        SQLite::Statement q(db, "SELECT id, username, db_path FROM usuarios ORDER BY id");
        while (q.executeStep()) {
            const auto p = q.getColumn(2);
            linhas.push_back({q.getColumn(0).getInt64(), q.getColumn(1).getString(), p.isNull() ? "" : p.getString()});
        }
    }
    SQLite::Transaction tr(db);
    for (const Linha& l : linhas) {
        const fs::path alvo = c_.caminho_banco_usuario(l.username);
        const std::string nome_gravado = l.db_path.empty() ? t(alvo.filename()) : nome_do_arquivo(l.db_path);
        const std::string nome_padrao = "financeiro_" + limpar_nome_arquivo(l.username) + ".db";
        std::vector<fs::path> candidatos;
        if (!l.db_path.empty()) candidatos.push_back(caminho_utf8(l.db_path));
        std::vector<fs::path> onde = pastas;
        onde.push_back(c_.data_dir);
        for (const fs::path& pasta : onde) {
            candidatos.push_back(pasta / caminho_utf8(nome_gravado));
            candidatos.push_back(pasta / caminho_utf8(nome_padrao));
        }
        candidatos.push_back(alvo);

        std::optional<fs::path> vencedor;
        long long vencedor_n = -1;
        for (const fs::path& cand : candidatos) {
            std::error_code ec;
            if (!fs::is_regular_file(cand, ec)) continue;
            const long long n = ler_financeiro(cand, amb_.espera_ocupado).n;
            if (n > vencedor_n) {
                vencedor = cand;
                vencedor_n = n;
            }
        }
        if (vencedor) copiar_banco_financeiro_melhor(*vencedor, alvo);
        // Só grava quando muda: uma segunda partida não deve tocar no banco de usuários.
        SQLite::Statement up(db, "UPDATE usuarios SET db_path = ? WHERE id = ? AND db_path IS NOT ?");
        const std::string novo = t(alvo);
        up.bind(1, novo);
        up.bind(2, static_cast<std::int64_t>(l.id));
        up.bind(3, novo);
        up.exec();
    }
    tr.commit();
}

void Descoberta::salvar_arquivo_caminhos() const {
    const std::string texto = "QUILLORA - CAMINHOS DE DADOS\n" + std::string(32, '=') +
                              "\n\nPasta do aplicativo: " + t(c_.base_dir) +
                              "\nPasta oficial dos dados: " + t(c_.data_dir) +
                              "\nBanco de usuários: " + t(c_.users_db) + "\nLog de migração: " + t(c_.migration_log) +
                              "\n\nSe precisar recuperar dados antigos, procure por usuarios.db e financeiro_*.db.\n";
    for (const fs::path& pasta : {c_.data_dir, c_.base_dir}) {
        try {
            const fs::path arquivo = pasta / caminho_utf8(NOME_ARQUIVO_CAMINHOS);
            if (ler_texto(arquivo) == texto) continue;
            std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
            f << texto;
        } catch (...) {
        }
    }
}

// Antes de olhar qualquer banco: uma importação cortada no meio volta ao que era, e as sobras de
// temporários do programa saem da pasta de dados.
void Descoberta::recuperar_e_limpar() const {
    try {
        if (const auto aviso = recuperar_importacao_interrompida(c_)) {
            log("Importação interrompida: " + aviso->texto);
            registrar_aviso_partida(c_, *aviso);
        }
    } catch (const std::exception& e) {
        log(std::string("Falha ao recuperar uma importação interrompida: ") + e.what());
    }
    for (const fs::path& sobra : limpar_sobras_de_backup(c_)) log("Sobra removida: " + t(sobra));
}

void Descoberta::executar() {
    std::error_code ec;
    for (const fs::path& p : {c_.data_dir, c_.recovery_dir, c_.profile_dir}) fs::create_directories(p, ec);
    log("Iniciando verificação/migração de dados.");
    recuperar_e_limpar();

    const bool profunda = precisa_busca_profunda();
    const std::vector<fs::path> pastas = pastas_busca_legado(profunda);
    log("Pastas verificadas: " + std::to_string(pastas.size()) + " | busca profunda: " + (profunda ? "True" : "False"));

    migrar_usuarios_db(pastas);
    migrar_financeiros(pastas);

    bool tem_tabela_antiga = false;
    if (existe(c_.users_db)) {
        try {
            auto db = abrir_leitura(c_.users_db, amb_.espera_ocupado);
            tem_tabela_antiga = db && tabela_existe(*db, "usuarios");
        } catch (const std::exception&) {
            tem_tabela_antiga = false;
        }
    }
    if (!tem_tabela_antiga) {
        salvar_arquivo_caminhos();
        return;
    }
    corrigir_usuarios_antigos(pastas);
    salvar_arquivo_caminhos();
    log("Migração/verificação finalizada.");
}

std::optional<fs::path> variavel_caminho(const char* nome) {
    const std::string v = variavel_ambiente(nome);
    if (v.empty()) return std::nullopt;
    return caminho_utf8(v);
}

}  // namespace

AmbienteDescoberta AmbienteDescoberta::do_sistema() {
    AmbienteDescoberta a;
    try {
        a.home = pasta_home();
        std::error_code ec;
        a.pasta_atual = fs::current_path(ec);
        a.appdata = variavel_caminho("APPDATA");
        a.localappdata = variavel_caminho("LOCALAPPDATA");
        a.userprofile = variavel_caminho("USERPROFILE");
#ifdef _WIN32
        for (char letra = 'C'; letra <= 'Z'; ++letra) {
            const fs::path raiz = std::string(1, letra) + ":\\";
            if (fs::exists(raiz, ec)) a.discos.push_back(raiz);
        }
#else
        a.discos.push_back(a.home);
#endif
    } catch (...) {
    }
    return a;
}

long long contar_usuarios_db(const fs::path& arquivo) {
    return ler_usuarios(arquivo, ESPERA_PADRAO).n;
}

long long contar_registros_financeiro(const fs::path& arquivo) {
    return ler_financeiro(arquivo, ESPERA_PADRAO).n;
}

std::vector<fs::path> buscar_dbs_recursivo(const std::vector<fs::path>& raizes, std::chrono::milliseconds limite,
                                           int profundidade) {
    using relogio = std::chrono::steady_clock;
    const auto prazo = relogio::now() + limite;
    std::vector<fs::path> lista;
    for (const fs::path& r : raizes) adicionar_pasta(lista, r);

    std::vector<fs::path> achados;
    std::set<fs::path> vistos;
    bool esgotado = false;
    // Percurso de cima para baixo, sem seguir atalhos de pasta (que podem formar ciclos).
    std::function<void(const fs::path&, int)> visitar = [&](const fs::path& pasta, int nivel) {
        if (esgotado) return;
        if (relogio::now() >= prazo) {
            esgotado = true;
            return;
        }
        if (nivel > profundidade || ignorada(pasta)) return;
        std::vector<fs::path> subpastas;
        std::error_code ec;
        for (fs::directory_iterator it(pasta, fs::directory_options::skip_permission_denied, ec), fim; !ec && it != fim;
             it.increment(ec)) {
            std::error_code ec2;
            if (it->is_symlink(ec2)) continue;
            if (it->is_directory(ec2)) {
                subpastas.push_back(it->path());
            } else if (it->is_regular_file(ec2)) {
                const std::string nome = minusculas(t(it->path().filename()));
                // Raízes aninhadas (uma pasta e a pasta-pai dela) veem o mesmo arquivo: conta uma vez.
                if ((nome == "usuarios.db" || eh_banco_financeiro(nome)) && vistos.insert(it->path()).second)
                    achados.push_back(it->path());
            }
        }
        for (const fs::path& sub : subpastas) visitar(sub, nivel + 1);
    };
    for (const fs::path& raiz : lista) {
        if (esgotado || relogio::now() >= prazo) break;
        try {
            visitar(raiz, 0);
        } catch (...) {
            // Falha ao percorrer uma raiz: segue para a próxima.
        }
    }
    return achados;
}

void preparar_dados_locais(const Caminhos& caminhos, const AmbienteDescoberta& ambiente) {
    try {
        Descoberta(caminhos, ambiente).executar();
    } catch (const std::exception& e) {
        gravar_log(caminhos, std::string("Erro geral na migração: ") + e.what());
    } catch (...) {
        gravar_log(caminhos, "Erro geral na migração: erro desconhecido");
    }
}

void preparar_dados_locais(const Caminhos& caminhos) {
    try {
        preparar_dados_locais(caminhos, AmbienteDescoberta::do_sistema());
    } catch (...) {
    }
}

}  // namespace quillora
