#include "core/arquivos.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quillora {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void falhar(const char* o_que, const fs::path& p, int codigo) {
    throw fs::filesystem_error(o_que, p, std::error_code(codigo, std::system_category()));
}

#ifndef _WIN32
// fsync de um descritor aberto só para isso; EINTR é repetido.
int sincronizar_caminho(const fs::path& p, int modo) {
    int fd = -1;
    do {
        fd = ::open(p.c_str(), modo | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    int r = 0;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    const int erro = r == 0 ? 0 : errno;
    ::close(fd);
    return erro;
}
#endif

}  // namespace

void sincronizar_arquivo(const fs::path& arquivo) {
#ifdef _WIN32
    HANDLE h = CreateFileW(arquivo.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) falhar("abrir para gravar no disco", arquivo, static_cast<int>(GetLastError()));
    const BOOL ok = FlushFileBuffers(h);
    const DWORD erro = ok ? 0 : GetLastError();
    CloseHandle(h);
    if (!ok) falhar("gravar no disco", arquivo, static_cast<int>(erro));
#else
    if (const int erro = sincronizar_caminho(arquivo, O_RDONLY); erro != 0) falhar("gravar no disco", arquivo, erro);
#endif
}

void sincronizar_pasta(const fs::path& pasta) noexcept {
#ifndef _WIN32
    try {
        (void)sincronizar_caminho(pasta.empty() ? fs::path(".") : pasta, O_RDONLY | O_DIRECTORY);
    } catch (...) {
    }
#else
    (void)pasta;  // MoveFileExW com MOVEFILE_WRITE_THROUGH já espera a entrada chegar ao disco.
#endif
}

void renomear_duravel(const fs::path& origem, const fs::path& destino) {
    sincronizar_arquivo(origem);
#ifdef _WIN32
    if (!MoveFileExW(origem.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        falhar("renomear", origem, static_cast<int>(GetLastError()));
#else
    fs::rename(origem, destino);
    sincronizar_pasta(destino.parent_path());
#endif
}

}  // namespace quillora
