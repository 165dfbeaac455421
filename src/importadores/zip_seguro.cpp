// Membros de ZIP lidos com limite pelos bytes realmente descomprimidos.
#include "importadores/zip_seguro.h"

#include <fmt/format.h>
#include <zip.h>

#include <memory>

#include "core/texto.h"
#include "importadores/base.h"

namespace quillora::importadores {

namespace {

constexpr const char* GRANDE_DEMAIS =
    "Arquivo descomprime para um tamanho suspeito de grande -- recusado por segurança (possível zip bomb).";

}  // namespace

// Returns a lower-case clause with no final period, because callers append it to their own prefix,
// as in "Arquivo .xlsx corrompido ou inválido: ...". Codes that mean the same to the user share
// one text; a code without a case keeps its number in the message.
std::string motivo_zip(int codigo) {
    switch (codigo) {
        case ZIP_ER_NOZIP:
            return "não é um arquivo ZIP";
        case ZIP_ER_INCONS:
        case ZIP_ER_CRC:
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
            return "o conteúdo está danificado";
        case ZIP_ER_EOF:
            return "o arquivo acaba antes do fim (cópia incompleta?)";
        case ZIP_ER_NOENT:
            return "o arquivo não existe";
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_TELL:
            return "não foi possível ler o arquivo no disco";
        case ZIP_ER_WRITE:
        case ZIP_ER_CLOSE:
        case ZIP_ER_RENAME:
        case ZIP_ER_TMPOPEN:
        case ZIP_ER_REMOVE:
            return "a gravação no disco falhou (disco cheio ou sem permissão?)";
        case ZIP_ER_MEMORY:
            return "memória insuficiente";
        case ZIP_ER_COMPNOTSUPP:
            return "usa uma compressão que o Quillora não lê";
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return "está protegido por senha";
        case ZIP_ER_MULTIDISK:
            return "está dividido em vários volumes";
        default:
            return fmt::format("falha {} do leitor de ZIP", codigo);
    }
}

// A null error becomes ZIP_ER_INTERNAL, which has no case of its own and so takes the numbered
// default text.
std::string motivo_zip(const zip_error* erro) {
    return motivo_zip(erro ? zip_error_code_zip(erro) : ZIP_ER_INTERNAL);
}

// Either leaves an open archive in zip_ or throws ArquivoInvalido, so the other methods use zip_
// without testing it.
ZipSeguro::ZipSeguro(const std::filesystem::path& caminho, std::size_t limite_total) : limite_total_(limite_total) {
    int erro = 0;
    zip_ = zip_open(caminho.string().c_str(), ZIP_RDONLY, &erro);
    if (zip_ == nullptr)
        throw ArquivoInvalido(fmt::format("Arquivo .xlsx corrompido ou inválido: {}", motivo_zip(erro)));
}

ZipSeguro::~ZipSeguro() {
    // zip_discard closes the archive without writing anything back, unlike zip_close.
    if (zip_ != nullptr) zip_discard(zip_);
}

std::vector<std::string> ZipSeguro::membros() const {
    std::vector<std::string> nomes;
    const zip_int64_t n = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* nome = zip_get_name(zip_, static_cast<zip_uint64_t>(i), 0);
        // Entries whose name libzip does not return are skipped, so a position in this list is not
        // necessarily the entry's index in the archive.
        if (nome != nullptr) nomes.emplace_back(nome);
    }
    return nomes;
}

bool ZipSeguro::contem(std::string_view nome) const {
    return zip_name_locate(zip_, std::string(nome).c_str(), 0) >= 0;
}

// Inflates one member block by block into memory. A missing member, a read error or an exceeded
// limit throws, and the partial text is never returned.
std::string ZipSeguro::ler(std::string_view nome, std::size_t limite) {
    const std::string nome_txt(nome);
    const zip_int64_t indice = zip_name_locate(zip_, nome_txt.c_str(), 0);
    if (indice < 0) {
        throw ArquivoInvalido(fmt::format("Arquivo .xlsx corrompido ou inválido: falta a parte '{}'", nome_txt));
    }
    zip_file_t* membro = zip_fopen_index(zip_, static_cast<zip_uint64_t>(indice), 0);
    if (membro == nullptr) {
        throw ArquivoInvalido(fmt::format("Arquivo .xlsx corrompido ou inválido: {}", motivo_zip(zip_get_error(zip_))));
    }
    // Closes the member on every way out, including the throws inside the loop.
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> guarda(membro, &zip_fclose);

    // O tamanho declarado não é usado nem para reservar memória: só o que sai do inflador conta.
    std::string saida;
    char bloco[64 * 1024];
    for (;;) {
        const zip_int64_t lidos = zip_fread(membro, bloco, sizeof bloco);
        if (lidos < 0) {
            throw ArquivoInvalido(
                fmt::format("Arquivo .xlsx corrompido ou inválido: {}", motivo_zip(zip_file_get_error(membro))));
        }
        if (lidos == 0) break;
        const auto n = static_cast<std::size_t>(lidos);
        // Both limits are tested before the block is counted or appended, and reaching one exactly
        // is allowed. With limite 100000 and full blocks, the first 65536 bytes are kept and the
        // second block would make 131072, so it throws. descomprimidos_ runs over the object's
        // whole life: reading the same member twice counts twice.
        if (saida.size() + n > limite || descomprimidos_ + n > limite_total_) throw ArquivoInvalido(GRANDE_DEMAIS);
        descomprimidos_ += n;
        saida.append(bloco, n);
    }
    return saida;
}

// Turns a target into a member name without a leading slash: "xl" with "worksheets/a.xml" gives
// "xl/worksheets/a.xml", while "/xl/b.xml" ignores the folder and gives "xl/b.xml". Whether that
// member exists is not checked here.
std::optional<std::string> resolver_alvo_zip(std::string_view pasta_da_parte, std::string_view alvo) {
    if (alvo.empty() || alvo.find('\\') != std::string_view::npos || alvo.find(':') != std::string_view::npos) {
        return std::nullopt;  // "http://...", "file:...", "C:..." ou caminho do Windows
    }
    const auto barra = alvo.rfind('/');
    const std::string_view ultimo = barra == std::string_view::npos ? alvo : alvo.substr(barra + 1);
    // Must be tested on the raw target: the loop below drops empty and "." segments, so
    // "worksheets/" would otherwise pass as "xl/worksheets".
    if (ultimo.empty() || ultimo == "." || ultimo == "..") return std::nullopt;  // pasta, não parte
    std::string caminho;
    if (alvo.front() == '/') {
        caminho = std::string(alvo.substr(1));
    } else {
        caminho = std::string(pasta_da_parte);
        if (!caminho.empty() && caminho.back() != '/') caminho += '/';
        caminho += alvo;
    }
    std::vector<std::string> partes;
    for (const auto& p : dividir(caminho, "/")) {
        if (p.empty() || p == ".") continue;
        // Covers the joined path, so a ".." in pasta_da_parte is refused too.
        if (p == "..") return std::nullopt;  // nunca sobe de pasta, nem dentro do próprio arquivo
        partes.push_back(p);
    }
    if (partes.empty()) return std::nullopt;
    std::string nome;
    for (const auto& p : partes) {
        if (!nome.empty()) nome += '/';
        nome += p;
    }
    return nome;
}

}  // namespace quillora::importadores
