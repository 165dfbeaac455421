// Gravação durável de arquivos que entram no lugar de outros.
//
// Renomear um temporário por cima do arquivo de verdade só é seguro quando os bytes do
// temporário já estão no disco antes da renomeação, e a própria renomeação (a entrada da pasta)
// também: sem isso, uma queda de energia logo depois pode deixar o arquivo novo curto ou vazio,
// mesmo com a renomeação "feita". Toda cópia ou importação que troca um arquivo de dados passa por
// aqui.
#pragma once

#include <filesystem>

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

}  // namespace quillora
