/*
 * Flushes files and folders to the disk, renames one file over another so that the change survives
 * a power cut, and holds an exclusive lock for as long as an object lives. The rename builds on
 * both flushes: contents first, then the rename, then the destination's folder entry. Errors in
 * the contents or the rename are thrown with the system's code, while a folder that cannot be
 * flushed is ignored. The lock is tied to an open descriptor or handle, so moving the object hands
 * it over and destroying it releases it.
 */
#include "core/arquivos.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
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
    // errno is saved before close, which may overwrite it.
    const int erro = r == 0 ? 0 : errno;
    ::close(fd);
    return erro;
}
#endif

}  // namespace

void sincronizar_arquivo(const fs::path& arquivo) {
#ifdef _WIN32
    // FlushFileBuffers needs a handle with write access, hence GENERIC_WRITE though nothing is
    // written here.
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
    // A bare file name has an empty parent_path, so "." stands in for it; the catch keeps a failed
    // path allocation from ending the program through noexcept.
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

std::optional<TravaArquivo> TravaArquivo::tentar(const fs::path& arquivo) {
    TravaArquivo t;
#ifdef _WIN32
    HANDLE h = CreateFileW(arquivo.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    // Um byte muito além do fim: não cruza com as travas do SQLite nem impede ler o arquivo.
    OVERLAPPED ov{};
    ov.Offset = 0;
    ov.OffsetHigh = 0x7FFFFFF0;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
        CloseHandle(h);
        return std::nullopt;
    }
    t.handle_ = h;
#else
    const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // LOCK_NB makes a held lock fail at once instead of waiting. flock belongs to this particular
    // open, so a second attempt on the same file fails even inside this process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    t.fd_ = fd;
#endif
    return t;
}

TravaArquivo::TravaArquivo(TravaArquivo&& outra) noexcept {
#ifdef _WIN32
    handle_ = outra.handle_;
    outra.handle_ = nullptr;
#else
    fd_ = outra.fd_;
    // -1 marks the source as empty; otherwise its destructor would close the descriptor and drop
    // the lock just moved.
    outra.fd_ = -1;
#endif
}

TravaArquivo& TravaArquivo::operator=(TravaArquivo&& outra) noexcept {
    // Without this test, a self-move would release the lock it is meant to keep.
    if (this != &outra) {
        soltar();
#ifdef _WIN32
        handle_ = outra.handle_;
        outra.handle_ = nullptr;
#else
        fd_ = outra.fd_;
        outra.fd_ = -1;
#endif
    }
    return *this;
}

TravaArquivo::~TravaArquivo() {
    soltar();
}

void TravaArquivo::soltar() noexcept {
#ifdef _WIN32
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    // 0 is a valid descriptor, so only negative values mean "no lock".
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
}

}  // namespace quillora
