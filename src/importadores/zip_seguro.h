// Leitura de membros de um ZIP vindo de fora (planilhas .xlsx), com limite pelos bytes que a
// descompressão de fato produz.
//
// O diretório de um ZIP declara o tamanho descomprimido de cada membro, mas nada obriga o arquivo a
// dizer a verdade: um membro pode declarar 10 bytes e inflar gigabytes. Por isso validar_zip_seguro
// (que só lê o diretório) não basta; quem lê um membro conta o que sai do inflador e para no limite.
// Caminhos lidos de dentro do arquivo (alvos de relações) só são resolvidos como nomes de membros
// deste mesmo ZIP, nunca como caminhos do disco. Um objeto por thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_error;

namespace quillora::importadores {

// Returns, in Portuguese, what a libzip error code means ("não é um arquivo ZIP"): the library's
// own text is in English and would otherwise reach the person inside our refusals.
std::string motivo_zip(int codigo);
// The same for the error an archive or one of its members has recorded.
std::string motivo_zip(const zip_error* erro);

class ZipSeguro {
public:
    // Opens the archive read-only; raises ArquivoInvalido "Arquivo .xlsx corrompido ou inválido: {e}"
    // when its directory cannot be read. limite_total bounds the bytes inflated by all reads together.
    explicit ZipSeguro(const std::filesystem::path& caminho, std::size_t limite_total);
    ~ZipSeguro();
    ZipSeguro(const ZipSeguro&) = delete;
    ZipSeguro& operator=(const ZipSeguro&) = delete;

    // Returns the member names in directory order.
    std::vector<std::string> membros() const;

    // Returns true when a member has exactly this name.
    bool contem(std::string_view nome) const;

    // Returns the inflated bytes of the member; raises ArquivoInvalido when it is missing, damaged,
    // or inflates beyond `limite` bytes or beyond what is left of the archive's total budget.
    std::string ler(std::string_view nome, std::size_t limite);

    // Returns the bytes inflated so far by all reads.
    std::size_t descomprimidos() const { return descomprimidos_; }

private:
    struct zip* zip_ = nullptr;
    std::size_t limite_total_;
    std::size_t descomprimidos_ = 0;
};

// Returns the member name a relationship target points to, resolved against the folder of the part
// that names it ("xl/" for "worksheets/sheet1.xml"; a leading "/" means the archive root), or nothing
// when the target leaves the archive (an address with a scheme, "..", a drive letter, a backslash
// path or an empty name).
std::optional<std::string> resolver_alvo_zip(std::string_view pasta_da_parte, std::string_view alvo);

}  // namespace quillora::importadores
