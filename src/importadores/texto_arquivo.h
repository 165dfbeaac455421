// Bytes de um arquivo de banco transformados em texto UTF-8.
//
// Os bancos exportam em UTF-8 (às vezes com marca de ordem de bytes), em UTF-16 com marca, ou no
// Windows-1252 dos programas antigos. Quem pede a leitura escolhe se aceita a reserva de um byte
// por caractere (Windows-1252: cobre o Latin-1 e ainda mantém "–", "€" e as aspas curvas) ou se um
// byte inválido recusa o arquivo. Funções puras, seguras para qualquer thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillora::importadores {

// O texto não é UTF-8 (nem UTF-16 com marca) válido; what() diz onde, em português.
class ErroCodificacao : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Codificacao {
    utf8,                 // UTF-8 (ou UTF-16 com marca); byte inválido levanta ErroCodificacao
    utf8_ou_windows1252,  // UTF-8 (ou UTF-16 com marca); se não for válido, Windows-1252
};

// Returns the whole file's bytes; raises ArquivoInvalido "Não consegui ler o arquivo: {e}" on a
// read failure. Callers run validar_arquivo_generico first, which bounds the size.
std::string ler_bytes(const std::filesystem::path& caminho);

// Returns at most `maximo` bytes from the start of the file, or nothing on a read failure (for the
// cheap recognition tests).
std::string ler_inicio(const std::filesystem::path& caminho, std::size_t maximo);

// Returns the decoded text of the first bytes of the file (at most `maximo`), cut after its last
// complete line when the file is longer, or nothing on a read or decoding failure. For the cheap
// recognition tests, which must not read a whole file nor mistake a cut character for a bad one.
std::optional<std::string> ler_texto_inicial(const std::filesystem::path& caminho, Codificacao codificacao,
                                             std::size_t maximo = 64 * 1024);

// Returns the bytes as UTF-8 text without the byte-order mark; UTF-16 with a mark is converted.
// Raises ErroCodificacao when `codificacao` is utf8 and the bytes are not valid.
std::string decodificar(std::string_view bytes, Codificacao codificacao);

// Appends the code point to the text as UTF-8 (the caller guarantees a valid code point).
void anexar_utf8(std::string& saida, char32_t cp);

// Returns the Windows-1252 bytes as UTF-8 text.
std::string windows1252_para_utf8(std::string_view bytes);

// Returns the first line of the text (up to the first CR or LF), without the line break.
std::string_view primeira_linha(std::string_view texto);

}  // namespace quillora::importadores
