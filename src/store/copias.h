// Cópias de segurança da loja financeira na pasta "backups" da pasta de dados.
//
// Uma família também se engana: restaura o backup errado, importa o arquivo do mês errado. Antes
// de cada passo que troca ou mexe muito numa loja (restauração de um backup, atualização do
// esquema, lote de importação) e na primeira abertura de cada dia, uma cópia completa da loja vai
// para backups/. As cópias saem pela cópia online do SQLite, que lê a loja de uma vez só e por
// isso é coerente mesmo com outra conexão usando o arquivo. Ficam as 7 diárias e as 5 de antes de
// uma operação mais novas de cada loja; a pasta e as cópias são só do dono (0700/0600 no POSIX).
//
// Nomes: "financeiro_x_diaria_AAAA-MM-DD.db" e "financeiro_x_antes-<motivo>_AAAAMMDD-HHMMSS.db"
// (com "-2", "-3"... quando duas saem no mesmo segundo). Uma cópia é escrita ao lado com
// ".parcial" e só ganha o nome final quando está completa.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace quillora {

inline constexpr int COPIAS_DIARIAS_MANTIDAS = 7;
inline constexpr int COPIAS_ANTES_MANTIDAS = 5;

// Why a copy was taken before an operation.
enum class MotivoCopia : int { restauracao, migracao, importacao };

// One copy found in the backups folder.
struct CopiaSeguranca {
    std::filesystem::path arquivo;
    bool diaria = false;
    std::string motivo;  // "diária", "antes da restauração de um backup", ...
    std::string quando;  // AAAA-MM-DD (diária) ou AAAA-MM-DD HH:MM:SS
    std::uintmax_t bytes = 0;
};

// Returns the backups folder of a store: the "backups" folder beside the store file.
std::filesystem::path pasta_copias_de(const std::filesystem::path& banco);

// Writes a copy of the store file banco into pasta before an operation and keeps only the newest
// COPIAS_ANTES_MANTIDAS such copies of that store; returns the copy's path, or an empty path when
// banco does not exist. A file SQLite cannot read is copied byte for byte. Raises ErroValidacao
// when the copy cannot be written (no partial copy is left).
std::filesystem::path copiar_antes_de(const std::filesystem::path& banco, const std::filesystem::path& pasta,
                                      MotivoCopia motivo);

// Writes into pasta a copy of the open store origem (file banco) named for the operation and prunes
// as copiar_antes_de; the connection must have no open transaction. Raises ErroValidacao on failure.
std::filesystem::path copiar_conexao_antes_de(sqlite3* origem, const std::filesystem::path& banco,
                                              const std::filesystem::path& pasta, MotivoCopia motivo);

// Writes today's daily copy of the open store origem (file banco) into pasta unless it already
// exists, keeping the newest COPIAS_DIARIAS_MANTIDAS; returns true when a copy was written. Raises
// ErroValidacao on failure.
bool copiar_diaria(sqlite3* origem, const std::filesystem::path& banco, const std::filesystem::path& pasta);

// Returns the copies of the store file banco found in pasta, newest first (other stores' copies
// and unrelated files are left out).
std::vector<CopiaSeguranca> listar_copias(const std::filesystem::path& banco, const std::filesystem::path& pasta);

}  // namespace quillora
