// Cópias de segurança: escrita pela cópia online do SQLite, nomes com data e motivo, e a poda que
// deixa só as mais novas de cada tipo.
#include "store/copias.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/caminhos.h"
#include "core/erros.h"
#include "core/relogio.h"

namespace quillora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MARCA_DIARIA = "diaria_";
constexpr std::string_view MARCA_ANTES = "antes-";

std::string nome_motivo(MotivoCopia m) {
    switch (m) {
        case MotivoCopia::restauracao:
            return "restauracao";
        case MotivoCopia::migracao:
            return "migracao";
        case MotivoCopia::importacao:
            return "importacao";
    }
    return "operacao";
}

std::string rotulo_motivo(std::string_view m) {
    if (m == "restauracao") return "antes da restauração de um backup";
    if (m == "migracao") return "antes da atualização do banco";
    if (m == "importacao") return "antes de uma importação";
    return "antes de " + std::string(m);
}

std::string base_de(const fs::path& banco) {
    return texto_utf8(banco.stem());
}

bool so_digitos(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A pasta é criada só para o dono; se já existia, volta a ser só dele.
void preparar_pasta(const fs::path& pasta) {
    std::error_code ec;
    fs::create_directories(pasta, ec);
    if (ec || !fs::is_directory(pasta, ec))
        throw ErroValidacao("Não consegui criar a pasta de cópias de segurança \"" + texto_utf8(pasta) + "\".");
#ifndef _WIN32
    fs::permissions(pasta, fs::perms::owner_all, fs::perm_options::replace, ec);
#endif
}

// Uma cópia reconhecida pelo nome: a chave ordena da mais velha para a mais nova.
struct NomeCopia {
    bool diaria = false;
    std::string motivo;
    std::string chave;   // AAAA-MM-DD ou AAAAMMDD-HHMMSS-NNNN
    std::string quando;  // para mostrar: AAAA-MM-DD ou AAAA-MM-DD HH:MM:SS
};

std::optional<NomeCopia> interpretar_nome(const std::string& nome, const std::string& base) {
    const std::string prefixo = base + "_";
    if (nome.size() <= prefixo.size() + 3 || nome.compare(0, prefixo.size(), prefixo) != 0) return std::nullopt;
    if (nome.compare(nome.size() - 3, 3, ".db") != 0) return std::nullopt;
    std::string_view resto(nome);
    resto = resto.substr(prefixo.size(), resto.size() - prefixo.size() - 3);
    NomeCopia n;
    if (resto.substr(0, MARCA_DIARIA.size()) == MARCA_DIARIA) {
        const std::string_view d = resto.substr(MARCA_DIARIA.size());
        if (d.size() != 10 || d[4] != '-' || d[7] != '-' || !so_digitos(d.substr(0, 4)) ||
            !so_digitos(d.substr(5, 2)) || !so_digitos(d.substr(8, 2)))
            return std::nullopt;
        n.diaria = true;
        n.motivo = "diária";
        n.chave = std::string(d);
        n.quando = std::string(d);
        return n;
    }
    if (resto.substr(0, MARCA_ANTES.size()) != MARCA_ANTES) return std::nullopt;
    resto.remove_prefix(MARCA_ANTES.size());
    const auto sep = resto.find('_');
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    const std::string_view motivo = resto.substr(0, sep);
    if (!std::all_of(motivo.begin(), motivo.end(), [](unsigned char c) { return std::islower(c) != 0; }))
        return std::nullopt;
    std::string_view carimbo = resto.substr(sep + 1);
    if (carimbo.size() < 15 || carimbo[8] != '-' || !so_digitos(carimbo.substr(0, 8)) ||
        !so_digitos(carimbo.substr(9, 6)))
        return std::nullopt;
    std::string seq = "0001";
    if (carimbo.size() > 15) {
        const std::string_view n_txt = carimbo.substr(16);
        if (carimbo[15] != '-' || !so_digitos(n_txt) || n_txt.size() > 4) return std::nullopt;
        seq = std::string(4 - n_txt.size(), '0') + std::string(n_txt);
    }
    carimbo = carimbo.substr(0, 15);
    n.motivo = rotulo_motivo(motivo);
    n.chave = std::string(carimbo) + "-" + seq;
    const std::string c(carimbo);
    n.quando = c.substr(0, 4) + "-" + c.substr(4, 2) + "-" + c.substr(6, 2) + " " + c.substr(9, 2) + ":" +
               c.substr(11, 2) + ":" + c.substr(13, 2);
    return n;
}

// Apaga as cópias mais velhas do tipo dado até sobrarem `manter`; a que acabou de ser escrita
// nunca sai (com o relógio atrasado ela pareceria a mais velha).
void podar(const fs::path& pasta, const std::string& base, bool diarias, int manter, const fs::path& nova) {
    std::vector<std::pair<std::string, fs::path>> achadas;
    std::error_code ec;
    for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string nome = texto_utf8(it->path().filename());
        // Sobras de uma cópia interrompida (queda de energia, processo morto) desta loja.
        if (nome.compare(0, base.size() + 1, base + "_") == 0 &&
            (nome.ends_with(".db.parcial") || nome.ends_with(".db.parcial-journal"))) {
            std::error_code ec_rm;
            fs::remove(it->path(), ec_rm);
            continue;
        }
        const auto n = interpretar_nome(nome, base);
        if (!n || n->diaria != diarias || it->path().filename() == nova.filename()) continue;
        achadas.emplace_back(n->chave, it->path());
    }
    std::sort(achadas.begin(), achadas.end());
    const auto sobra = static_cast<std::size_t>(std::max(0, manter - 1));
    while (achadas.size() > sobra) {
        fs::remove(achadas.front().second, ec);
        achadas.erase(achadas.begin());
    }
}

struct Conexao {
    sqlite3* db = nullptr;
    ~Conexao() {
        if (db) sqlite3_close(db);
    }
};

// Copia todas as páginas de origem para o arquivo destino pela cópia online. Ocupado por outra
// conexão, tenta de novo por alguns segundos. Devolve o código do SQLite (SQLITE_OK no sucesso).
int copiar_paginas(sqlite3* origem, const fs::path& destino, std::string& detalhe) {
    Conexao d;
    int rc = sqlite3_open_v2(texto_utf8(destino).c_str(), &d.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        detalhe = d.db ? sqlite3_errmsg(d.db) : sqlite3_errstr(rc);
        return rc;
    }
    sqlite3_backup* b = sqlite3_backup_init(d.db, "main", origem, "main");
    if (!b) {
        detalhe = sqlite3_errmsg(d.db);
        return sqlite3_errcode(d.db);
    }
    for (int tentativa = 0;; ++tentativa) {
        rc = sqlite3_backup_step(b, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && tentativa < 50) {
            sqlite3_sleep(100);
            continue;
        }
        break;
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        detalhe = sqlite3_errstr(rc);
        return rc;
    }
    rc = sqlite3_errcode(d.db);
    if (rc != SQLITE_OK) detalhe = sqlite3_errmsg(d.db);
    return rc;
}

std::string erro_copia(const fs::path& pasta, const std::string& detalhe) {
    return "Não consegui gravar a cópia de segurança da conta em \"" + texto_utf8(pasta) + "\" (" + detalhe + ").";
}

// Leva o arquivo ".parcial" ao nome final, só do dono.
void finalizar(const fs::path& parcial, const fs::path& final_) {
    std::error_code ec;
#ifndef _WIN32
    fs::permissions(parcial, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
#endif
    fs::rename(parcial, final_, ec);
    if (ec) {
        fs::remove(parcial, ec);
        throw ErroValidacao(erro_copia(final_.parent_path(), "não deu para dar o nome final à cópia"));
    }
}

fs::path com_sufixo(fs::path p, std::string_view sufixo) {
    p += std::string(sufixo);
    return p;
}

// Escreve a cópia de uma conexão aberta em final_; sem sucesso, apaga o parcial e lança.
void gravar_de_conexao(sqlite3* origem, const fs::path& final_) {
    const fs::path parcial = com_sufixo(final_, ".parcial");
    std::error_code ec;
    fs::remove(parcial, ec);
    std::string detalhe;
    if (copiar_paginas(origem, parcial, detalhe) != SQLITE_OK) {
        fs::remove(parcial, ec);
        fs::remove(com_sufixo(parcial, "-journal"), ec);
        throw ErroValidacao(erro_copia(final_.parent_path(), detalhe));
    }
    finalizar(parcial, final_);
}

// Nome livre para uma cópia de antes de uma operação, agora.
fs::path nome_antes(const fs::path& pasta, const fs::path& banco, MotivoCopia motivo) {
    const MomentoLocal m = agora_local();
    char carimbo[32];
    std::snprintf(carimbo, sizeof carimbo, "%04d%02d%02d-%02d%02d%02d", m.ano, m.mes, m.dia, m.hora, m.minuto,
                  m.segundo);
    const std::string raiz = base_de(banco) + "_antes-" + nome_motivo(motivo) + "_" + carimbo;
    // Várias no mesmo segundo ganham -2, -3...: sempre acima da maior que existe, mesmo depois de
    // a poda ter apagado as primeiras, para que a ordem dos nomes siga a ordem em que saíram.
    int maior = 0;
    std::error_code ec;
    for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = texto_utf8(it->path().filename());
        if (nome.compare(0, raiz.size(), raiz) != 0) continue;
        const std::string resto = nome.substr(raiz.size());
        if (resto == ".db") {
            maior = std::max(maior, 1);
        } else if (resto.size() > 4 && resto[0] == '-' && resto.compare(resto.size() - 3, 3, ".db") == 0) {
            const std::string n = resto.substr(1, resto.size() - 4);
            if (so_digitos(n) && n.size() <= 4) maior = std::max(maior, std::stoi(n));
        }
    }
    if (maior == 0) return pasta / caminho_utf8(raiz + ".db");
    return pasta / caminho_utf8(raiz + "-" + std::to_string(maior + 1) + ".db");
}

}  // namespace

fs::path pasta_copias_de(const fs::path& banco) {
    const fs::path pasta = banco.parent_path();
    return (pasta.empty() ? fs::path(".") : pasta) / "backups";
}

fs::path copiar_conexao_antes_de(sqlite3* origem, const fs::path& banco, const fs::path& pasta, MotivoCopia motivo) {
    preparar_pasta(pasta);
    const fs::path destino = nome_antes(pasta, banco, motivo);
    gravar_de_conexao(origem, destino);
    podar(pasta, base_de(banco), false, COPIAS_ANTES_MANTIDAS, destino);
    return destino;
}

fs::path copiar_antes_de(const fs::path& banco, const fs::path& pasta, MotivoCopia motivo) {
    std::error_code ec;
    if (!fs::is_regular_file(banco, ec)) return {};
    preparar_pasta(pasta);
    const fs::path destino = nome_antes(pasta, banco, motivo);
    Conexao origem;
    std::string detalhe;
    int rc = sqlite3_open_v2(texto_utf8(banco).c_str(), &origem.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(origem.db, 5000);
        const fs::path parcial = com_sufixo(destino, ".parcial");
        rc = copiar_paginas(origem.db, parcial, detalhe);
        if (rc == SQLITE_OK) {
            finalizar(parcial, destino);
        } else {
            fs::remove(parcial, ec);
            fs::remove(com_sufixo(parcial, "-journal"), ec);
        }
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw ErroValidacao(erro_copia(pasta, "o banco está em uso"));
    if (rc != SQLITE_OK) {
        // Um arquivo que o SQLite não lê (estragado, de outro programa) é exatamente o que não pode
        // sumir sem cópia: vai byte a byte.
        const fs::path parcial = com_sufixo(destino, ".parcial");
        fs::copy_file(banco, parcial, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            fs::remove(parcial, ec);
            throw ErroValidacao(erro_copia(pasta, ec.message()));
        }
        finalizar(parcial, destino);
    }
    podar(pasta, base_de(banco), false, COPIAS_ANTES_MANTIDAS, destino);
    return destino;
}

bool copiar_diaria(sqlite3* origem, const fs::path& banco, const fs::path& pasta) {
    const fs::path destino =
        pasta / caminho_utf8(base_de(banco) + "_" + std::string(MARCA_DIARIA) + hoje_iso() + ".db");
    std::error_code ec;
    if (fs::exists(destino, ec)) return false;
    preparar_pasta(pasta);
    gravar_de_conexao(origem, destino);
    podar(pasta, base_de(banco), true, COPIAS_DIARIAS_MANTIDAS, destino);
    return true;
}

std::vector<CopiaSeguranca> listar_copias(const fs::path& banco, const fs::path& pasta) {
    std::vector<std::pair<std::string, CopiaSeguranca>> achadas;
    const std::string base = base_de(banco);
    std::error_code ec;
    for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto n = interpretar_nome(texto_utf8(it->path().filename()), base);
        if (!n) continue;
        CopiaSeguranca c;
        c.arquivo = it->path();
        c.diaria = n->diaria;
        c.motivo = n->motivo;
        c.quando = n->quando;
        c.bytes = it->file_size(ec);
        if (ec) c.bytes = 0;
        // Diárias e de antes de operações na mesma ordem: a data vem primeiro nas duas chaves.
        achadas.emplace_back(n->quando + (n->diaria ? "" : n->chave), std::move(c));
    }
    std::sort(achadas.begin(), achadas.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<CopiaSeguranca> lista;
    lista.reserve(achadas.size());
    for (auto& [chave, c] : achadas) lista.push_back(std::move(c));
    return lista;
}

}  // namespace quillora
