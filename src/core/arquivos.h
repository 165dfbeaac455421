// Gravação durável de arquivos que entram no lugar de outros.
//
// Renomear um temporário por cima do arquivo de verdade só é seguro quando os bytes do
// temporário já estão no disco antes da renomeação, e a própria renomeação (a entrada da pasta)
// também: sem isso, uma queda de energia logo depois pode deixar o arquivo novo curto ou vazio,
// mesmo com a renomeação "feita". Toda cópia ou importação que troca um arquivo de dados passa por
// aqui.
#pragma once

#include <filesystem>
#include <optional>

namespace quillora {

// Flushes the file's contents to the disk; raises std::filesystem::filesystem_error when the file
// cannot be opened or flushed.
void sincronizar_arquivo(const std::filesystem::path& arquivo);

// Flushes a folder's entries (new names, renames) to the disk; a no-op where the system does
// that on its own (Windows). Failures are ignored: some file systems do not sync folders.
void sincronizar_pasta(const std::filesystem::path& pasta) noexcept;

// Flushes origem, renames it over destino (replacing it) and flushes destino's folder; raises
// std::filesystem::filesystem_error when the flush or the rename fails (destino is then
// untouched).
void renomear_duravel(const std::filesystem::path& origem, const std::filesystem::path& destino);

// Exclusive lock a process holds on one of its own temporary files while it works on it, so that
// the start-up cleaning of another window never removes a file still in use. The system drops
// the lock when the process ends (a crash leaves the file free to clean). It is independent of
// SQLite's own locks on the same file.
class TravaArquivo {
public:
    // Returns the lock on an existing file, or nothing when another process holds it or the file
    // cannot be opened.
    static std::optional<TravaArquivo> tentar(const std::filesystem::path& arquivo);

    TravaArquivo(TravaArquivo&& outra) noexcept;
    TravaArquivo& operator=(TravaArquivo&& outra) noexcept;
    TravaArquivo(const TravaArquivo&) = delete;
    TravaArquivo& operator=(const TravaArquivo&) = delete;
    ~TravaArquivo();

private:
    TravaArquivo() = default;
    void soltar() noexcept;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace quillora
