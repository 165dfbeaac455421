/*
 * Works out where the program keeps its resources, data and reports, and creates the folders it
 * needs. Environment variables come first, then the executable's location or the user's home, with
 * the current folder as the last resort. Caminhos::calcular feeds the program and data folders
 * into Caminhos::em, which derives the other paths by joining names without touching the disk.
 * Folders appear on disk only through criar_pastas and the report folder lookups, so criar_pastas
 * has to run before anything writes to the data folder.
 */
#include "core/caminhos.h"

#include <cstdlib>
#include <system_error>

#include "core/valores.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifndef QUILLORA_PASTA_FONTES
#define QUILLORA_PASTA_FONTES ""
#endif

namespace quillora {

namespace fs = std::filesystem;

namespace {

std::string variavel(const char* nome) {
    return variavel_ambiente(nome);
}

fs::path pasta_do_executavel() {
#ifdef _WIN32
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return fs::current_path();
    // Cuts the buffer to the n characters written; the leftover zeros would otherwise become part
    // of the path.
    buf.resize(n);
    return fs::path(buf).parent_path();
#else
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path();
    return exe.parent_path();
#endif
}

}  // namespace

std::string variavel_ambiente(const char* nome) {
#ifdef _WIN32
    // Widens the name one char at a time, which is right only for ASCII variable names.
    const std::wstring wnome(nome, nome + std::char_traits<char>::length(nome));
    const wchar_t* v = _wgetenv(wnome.c_str());
    if (!v) return {};
    return texto_utf8(fs::path(std::wstring(v)));
#else
    const char* v = std::getenv(nome);
    // Unset and empty both come back as ""; a caller that must tell them apart, as
    // Configuracao::carregar does, asks variavel_definida first.
    return v ? std::string(v) : std::string();
#endif
}

bool variavel_definida(const char* nome) {
#ifdef _WIN32
    const std::wstring wnome(nome, nome + std::char_traits<char>::length(nome));
    return _wgetenv(wnome.c_str()) != nullptr;
#else
    return std::getenv(nome) != nullptr;
#endif
}

fs::path caminho_utf8(std::string_view texto) {
    // The char8_t copy is what makes the path constructor read the bytes as UTF-8.
    const std::u8string u8(reinterpret_cast<const char8_t*>(texto.data()), texto.size());
    return fs::path(u8);
}

std::string texto_utf8(const fs::path& caminho) {
    const std::u8string u8 = caminho.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

fs::path pasta_home() {
#ifdef _WIN32
    const std::string perfil = variavel("USERPROFILE");
    if (!perfil.empty()) return caminho_utf8(perfil);
#else
    const std::string home = variavel("HOME");
    if (!home.empty()) return caminho_utf8(home);
    // Reached when HOME is unset or empty. getpwuid returns storage it may reuse, so the folder is
    // copied into a path at once.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
#endif
    return fs::current_path();
}

fs::path pasta_do_app() {
    const std::string forcada = variavel("QUILLORA_PASTA_APP");
    // Made absolute so that a later change of the current folder cannot move the program folder.
    if (!forcada.empty()) return fs::absolute(caminho_utf8(forcada));
    const fs::path exe = pasta_do_executavel();
    std::error_code ec;
    if (fs::is_directory(exe / "assets", ec)) return exe;
    const fs::path fontes = caminho_utf8(QUILLORA_PASTA_FONTES);
    if (!fontes.empty() && fs::is_directory(fontes / "src", ec)) return fontes;
    return exe;
}

fs::path pasta_dados_app() {
    // APPDATA is honoured on every platform, not only on Windows. Without it, a home of /home/ana
    // gives /home/ana/.quillora.
    const std::string appdata = variavel("APPDATA");
    if (!appdata.empty()) return fs::absolute(caminho_utf8(appdata) / "Quillora");
    return fs::absolute(pasta_home() / ".quillora");
}

fs::path pasta_relatorios_app() {
    const fs::path home = pasta_home();
    const fs::path pasta = home / "Documents" / caminho_utf8("Quillora Relatórios");
    std::error_code ec;
    fs::create_directories(pasta, ec);
    if (ec) return home;
    return pasta;
}

Caminhos Caminhos::em(const fs::path& base, const fs::path& dados) {
    Caminhos c;
    c.base_dir = base;
    c.data_dir = dados;
    c.assets_dir = base / "assets";
    c.recovery_dir = dados / "recuperacao_senha";
    c.profile_dir = dados / "perfis";
    c.backups_dir = dados / "backups";
    c.users_db = dados / "usuarios.db";
    c.migration_log = dados / "quillora_migracao.log";
    c.logo_path = c.assets_dir / "logo.png";
    c.background_path = c.assets_dir / "background.png";
    c.click_sound = c.assets_dir / "click.mp3";
    c.success_sound = c.assets_dir / "success.mp3";
    c.error_sound = c.assets_dir / "error.mp3";
    c.icon_path = c.assets_dir / "icone_ql.ico";
    c.arquivo_erro = base / caminho_utf8(NOME_ARQUIVO_ERRO);
    c.relatorios_dir = dados / "relatorios";
    return c;
}

Caminhos Caminhos::calcular() {
    Caminhos c = em(pasta_do_app(), pasta_dados_app());
    // An empty folder is the signal that sends pasta_relatorios to pasta_relatorios_app on each
    // call; keeping the value from em would put reports under the data folder.
    c.relatorios_dir.clear();
    return c;
}

fs::path Caminhos::pasta_relatorios() const {
    if (relatorios_dir.empty()) return pasta_relatorios_app();
    std::error_code ec;
    fs::create_directories(relatorios_dir, ec);
    return ec ? data_dir : relatorios_dir;
}

std::string nome_arquivo_banco_usuario(std::string_view username) {
    return "financeiro_" + limpar_nome_arquivo(username) + ".db";
}

fs::path Caminhos::caminho_banco_usuario(std::string_view username) const {
    return data_dir / caminho_utf8(nome_arquivo_banco_usuario(username));
}

void criar_pasta_privada(const fs::path& pasta) {
    fs::create_directories(pasta);
#ifndef _WIN32
    // Senhas em hash, códigos de recuperação e as finanças da casa: só o dono da pasta entra.
    // Vale também para uma pasta criada aberta por uma versão anterior.
    // Um disco sem permissões Unix (FAT, alguns compartilhamentos) recusa a troca: a pasta serve
    // do mesmo jeito, e o programa não deixa de abrir por isso.
    std::error_code ec;
    // Replaces the whole mode instead of adding bits: a folder found at 0755 ends at 0700.
    fs::permissions(pasta, fs::perms::owner_all, fs::perm_options::replace, ec);
#endif
}

void criar_arquivo_privado(const fs::path& arquivo) noexcept {
#ifndef _WIN32
    // O_EXCL makes the call fail when the file already exists, so its content and mode stay
    // untouched. The mode is given at creation, leaving no moment when others could open the file.
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) ::close(fd);
#else
    (void)arquivo;
#endif
}

void Caminhos::criar_pastas() const {
    // A pasta de recursos pode estar num local só de leitura (programa instalado): não é fatal.
    std::error_code ec;
    fs::create_directories(assets_dir, ec);
    // Comes before its subfolders: creating a child also creates missing parents, but
    // criar_pasta_privada sets the mode only on the folder it is given.
    criar_pasta_privada(data_dir);
    criar_pasta_privada(recovery_dir);
    criar_pasta_privada(profile_dir);
}

}  // namespace quillora
