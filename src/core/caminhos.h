// Pastas e nomes fixos de arquivos do programa.
//
// Os caminhos são calculados uma vez na partida (Caminhos::calcular) e entregues a quem
// precisa deles; nenhum módulo lê um caminho global por conta própria. Os testes montam um
// Caminhos próprio apontando para pastas temporárias (Caminhos::em).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillora {

inline constexpr std::string_view APP_TITLE = "Quillora - Controle Financeiro Offline";
inline constexpr std::string_view APP_VERSION = "1.8.1 BETA";
inline constexpr std::string_view APP_ID_WINDOWS = "Veltrano.Quillora";
inline constexpr std::string_view NOME_ARQUIVO_ERRO = "erro_quillora.txt";
inline constexpr std::string_view NOME_ARQUIVO_CAMINHOS = "CAMINHO_DADOS_QUILLORA.txt";

// Returns a path from UTF-8 text (portable: on Windows the text is not taken as the ANSI page).
std::filesystem::path caminho_utf8(std::string_view texto);

// Returns the UTF-8 text of a path.
std::string texto_utf8(const std::filesystem::path& caminho);

// Returns the UTF-8 value of an environment variable, or "" when it is not set (on Windows it
// is read in UTF-16, so accented user names survive).
std::string variavel_ambiente(const char* nome);

// Returns true when the environment variable is set (even to an empty value).
bool variavel_definida(const char* nome);

// Returns the user's home folder (USERPROFILE on Windows, HOME elsewhere).
std::filesystem::path pasta_home();

// Returns the program folder: QUILLORA_PASTA_APP when set; the executable's folder when it ships
// an "assets" folder; the source tree when run from a development build; else the executable's.
std::filesystem::path pasta_do_app();

// Returns APPDATA/Quillora when APPDATA is set and not empty, else ~/.quillora.
std::filesystem::path pasta_dados_app();

// Returns ~/Documents/Quillora Relatórios (created when missing), or the home folder when it
// cannot be created.
std::filesystem::path pasta_relatorios_app();

// Creates the folder (and missing parents) and makes it private to the user (0700 outside
// Windows, where the per-user APPDATA already is; a file system that refuses modes keeps its
// own); raises std::filesystem::filesystem_error when the folder cannot be created.
void criar_pasta_privada(const std::filesystem::path& pasta);

// Creates the file, empty and private to the user (0600 outside Windows), when it does not exist
// yet, so that SQLite or a writer that opens it next keeps that mode; never raises (the writer
// then creates it as usual).
void criar_arquivo_privado(const std::filesystem::path& arquivo) noexcept;

// Every folder and fixed file of one run of the program.
struct Caminhos {
    std::filesystem::path base_dir;
    std::filesystem::path data_dir;
    std::filesystem::path assets_dir;
    std::filesystem::path recovery_dir;
    std::filesystem::path profile_dir;
    // Safety copies of the financial stores (daily and before risky operations), private to the
    // user; created when the first copy is written.
    std::filesystem::path backups_dir;
    std::filesystem::path users_db;
    std::filesystem::path migration_log;
    std::filesystem::path logo_path;
    std::filesystem::path background_path;
    std::filesystem::path click_sound;
    std::filesystem::path success_sound;
    std::filesystem::path error_sound;
    std::filesystem::path icon_path;
    std::filesystem::path arquivo_erro;
    // Folder where the reports screen's save dialogs open. Empty in a real run: then it is the
    // user's Documents folder (pasta_relatorios_app, looked up on each use); a run built with em()
    // keeps it under its own data folder, so tests and tools never touch the user's documents.
    std::filesystem::path relatorios_dir;

    // Returns the paths of this run (program folder and data folder by the rules above).
    static Caminhos calcular();

    // Returns the paths for a given program folder and data folder (tests, tools).
    static Caminhos em(const std::filesystem::path& base, const std::filesystem::path& dados);

    // Returns the financial store path of a login name: data folder / financeiro_<nome>.db.
    std::filesystem::path caminho_banco_usuario(std::string_view username) const;

    // Returns the folder for the reports' save dialogs, created when missing (pasta_relatorios_app
    // when relatorios_dir is empty; the data folder when relatorios_dir cannot be created).
    std::filesystem::path pasta_relatorios() const;

    // Creates the data, recovery and profile folders, private to the user (and the assets folder
    // when possible); raises std::filesystem::filesystem_error when the data folders cannot be
    // created.
    void criar_pastas() const;
};

// Returns "financeiro_" + limpar_nome_arquivo(username) + ".db" (file name only).
std::string nome_arquivo_banco_usuario(std::string_view username);

}  // namespace quillora
