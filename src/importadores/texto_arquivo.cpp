// Decodificação dos arquivos de banco: UTF-8, UTF-16 com marca e a reserva Windows-1252.
#include "importadores/texto_arquivo.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/texto.h"
#include "importadores/base.h"

namespace quillora::importadores {

namespace {

// 0x80–0x9F do Windows-1252; as cinco posições sem caractere ficam com o código de controle igual.
constexpr char16_t CP1252_ALTO[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Posição do primeiro byte que não forma UTF-8 válido, ou npos.
std::size_t primeiro_invalido(std::string_view b) {
    std::size_t i = 0;
    const std::size_t n = b.size();
    while (i < n) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and break the
        // range tests below.
        const auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the number of continuation bytes, its own payload bits and the
        // smallest code point that needs this length.
        std::size_t extra = 0;
        char32_t minimo = 0;
        char32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, minimo = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, minimo = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, minimo = 0x10000, cp = c & 0x07;
        } else {
            // A continuation byte with no lead (0x80 to 0xBF), or 0xF8 and above, cannot start a
            // character.
            return i;
        }
        // The last byte of the sequence sits at i + extra, so a character cut off by the end of
        // the data is reported at its lead byte.
        if (i + extra >= n) return i;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(b[i + k]);
            if ((d & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode limit. Example: C1 81
        // decodes to 0x41, below the minimum of 0x80 for two bytes, so it is invalid.
        if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
        i += extra + 1;
    }
    return std::string_view::npos;
}

// Expects the bytes after the mark. In strict mode the first bad unit throws; otherwise each one
// becomes U+FFFD and the conversion goes on.
std::string utf16_para_utf8(std::string_view b, bool little_endian, bool estrito) {
    std::string saida;
    saida.reserve(b.size());
    auto unidade = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(b[i]);
        const auto c = static_cast<unsigned char>(b[i + 1]);
        return static_cast<char16_t>(little_endian ? (a | (c << 8)) : ((a << 8) | c));
    };
    auto invalido = [&](std::size_t pos) {
        if (estrito) throw ErroCodificacao(fmt::format("sequência UTF-16 inválida na posição {}", pos));
        anexar_utf8(saida, 0xFFFD);
    };
    std::size_t i = 0;
    for (; i + 1 < b.size(); i += 2) {
        const char16_t u = unidade(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 < b.size()) {
                const char16_t v = unidade(i + 2);
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    // Each half of the pair carries 10 bits. Example: D83D DE00 gives 0x10000 +
                    // (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2 skips the low half,
                    // which the loop would otherwise report as unpaired.
                    anexar_utf8(saida, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00));
                    i += 2;
                    continue;
                }
            }
            // Only the high half is consumed, so the unit after it is still read on its own.
            invalido(i);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            invalido(i);
        } else {
            anexar_utf8(saida, u);
        }
    }
    if (i < b.size()) invalido(i);  // byte solto no fim
    return saida;
}

}  // namespace

// Splits the code point into 6-bit groups behind a lead byte that tells the length. Example:
// 0x20AC becomes E2 82 AC. Nothing is checked here, so a surrogate would be written as three
// invalid bytes.
void anexar_utf8(std::string& saida, char32_t cp) {
    if (cp < 0x80) {
        saida.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        saida.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        saida.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        saida.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        saida.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        saida.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        saida.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        saida.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        saida.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        saida.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string ler_bytes(const std::filesystem::path& caminho) {
    // Cleared so that the message cannot show the reason of an older failure; when opening sets no
    // reason, ENOENT stands in.
    errno = 0;
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo) {
        throw ArquivoInvalido(
            fmt::format("Não consegui ler o arquivo: {}", std::strerror(errno != 0 ? errno : ENOENT)));
    }
    std::string bytes;
    std::error_code ec;
    const auto tamanho = std::filesystem::file_size(caminho, ec);
    // The size only avoids reallocations; if it cannot be read, the loop below still reads the
    // file.
    if (!ec) bytes.reserve(static_cast<std::size_t>(tamanho));
    char bloco[64 * 1024];
    // A short last block makes read fail but still leaves bytes to append. Example: 70,000 bytes
    // arrive as 65,536 and then 4,464, and the next pass gets 0 and ends the loop.
    while (arquivo.read(bloco, sizeof bloco) || arquivo.gcount() > 0) {
        bytes.append(bloco, static_cast<std::size_t>(arquivo.gcount()));
    }
    if (arquivo.bad()) throw ArquivoInvalido(fmt::format("Não consegui ler o arquivo: {}", std::strerror(errno)));
    return bytes;
}

std::string ler_inicio(const std::filesystem::path& caminho, std::size_t maximo) {
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo) return {};
    std::string bytes(maximo, '\0');
    arquivo.read(bytes.data(), static_cast<std::streamsize>(maximo));
    bytes.resize(static_cast<std::size_t>(arquivo.gcount()));
    return bytes;
}

std::optional<std::string> ler_texto_inicial(const std::filesystem::path& caminho, Codificacao codificacao,
                                             std::size_t maximo) {
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo) return std::nullopt;
    // One byte beyond the limit tells a longer file from one of exactly `maximo` bytes, which is
    // not cut.
    std::string bytes(maximo + 1, '\0');
    arquivo.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (arquivo.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(arquivo.gcount()));
    const bool cortado = bytes.size() > maximo;
    if (cortado) bytes.resize(maximo);
    const bool utf16 =
        bytes.size() >= 2 &&
        ((static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) ||
         (static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF));
    try {
        // UTF-16 is decoded before looking for the line break, because a 0x0A byte may be half of
        // another character. The lenient mode is used because a pair split by the cut would throw
        // in strict mode.
        if (cortado && utf16) {
            // Unidade de 16 bits inteira; o que sobrar de um par cortado vira U+FFFD no fim.
            bytes.resize(bytes.size() & ~static_cast<std::size_t>(1));
            std::string texto = decodificar(bytes, Codificacao::utf8_ou_windows1252);
            const auto quebra = texto.find_last_of("\r\n");
            if (quebra != std::string::npos) texto.resize(quebra + 1);
            return texto;
        }
        if (cortado) {
            // CR and LF never occur inside a multi-byte UTF-8 character, so cutting right after
            // one leaves the last character whole.
            const auto quebra = bytes.find_last_of("\r\n");
            if (quebra != std::string::npos) bytes.resize(quebra + 1);
        }
        return decodificar(bytes, codificacao);
    } catch (const ErroCodificacao&) {
        return std::nullopt;
    }
}

std::string windows1252_para_utf8(std::string_view bytes) {
    std::string saida;
    saida.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            saida.push_back(ch);
        } else if (c < 0xA0) {
            anexar_utf8(saida, CP1252_ALTO[c - 0x80]);
        } else {
            // From 0xA0 up the byte equals its code point: 0xE9 is U+00E9, written as C3 A9.
            anexar_utf8(saida, c);
        }
    }
    return saida;
}

std::string decodificar(std::string_view bytes, Codificacao codificacao) {
    // The marks are tested first, since FF and FE are never valid in UTF-8. Marked UTF-16 does not
    // fall back to Windows-1252; in lenient mode its bad units become U+FFFD.
    const bool estrito = codificacao == Codificacao::utf8;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return utf16_para_utf8(bytes.substr(2), true, estrito);
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        return utf16_para_utf8(bytes.substr(2), false, estrito);
    }
    // Removed before the check, so the position in the error message counts from after the mark.
    if (comeca_com(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    const std::size_t invalido = primeiro_invalido(bytes);
    if (invalido == std::string_view::npos) return std::string(bytes);
    if (estrito) {
        throw ErroCodificacao(fmt::format("o byte 0x{:02x} na posição {} não é UTF-8 válido",
                                          static_cast<unsigned char>(bytes[invalido]), invalido));
    }
    // One invalid byte switches the whole text, so a valid C3 A9 elsewhere in it comes out as two
    // characters.
    return windows1252_para_utf8(bytes);
}

// The result is a view into `texto`, which must outlive it. It is empty when the text starts with
// a line break.
std::string_view primeira_linha(std::string_view texto) {
    const auto fim = texto.find_first_of("\r\n");
    return fim == std::string_view::npos ? texto : texto.substr(0, fim);
}

}  // namespace quillora::importadores
