// Utilitários de texto UTF-8: aparar, caixa baixa, espaços e conversões simples.
// Funções puras, seguras para qualquer thread. Bytes inválidos viram U+FFFD.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Returns the text without leading and trailing white space (ASCII and Unicode spaces).
std::string aparar(std::string_view texto);

// Returns the text lower-cased code point by code point (Unicode simple case mapping).
std::string minusculas(std::string_view texto);

// Returns the text upper-cased code point by code point (Unicode simple case mapping).
std::string maiusculas(std::string_view texto);

// Returns the text with every run of white space turned into one blank (no trimming).
std::string colapsar_espacos(std::string_view texto);

// Returns true for a white-space code point (as Python's str.isspace would).
bool eh_espaco(char32_t cp);

// Returns the code points of a UTF-8 text; invalid bytes become U+FFFD.
std::u32string decodificar_utf8(std::string_view texto);

// Returns the UTF-8 text of the code points.
std::string codificar_utf8(std::u32string_view cps);

// Returns the text with its compatibility decomposition (NFKD) and the combining marks removed.
std::string remover_acentos_nfkd(std::string_view texto);

// Returns the text in Unicode composed form (NFC).
std::string compor_nfc(std::string_view texto);

// Returns true when the text is valid UTF-8.
bool utf8_valido(std::string_view texto);

// Returns the text converted from Latin-1 (ISO-8859-1) to UTF-8.
std::string latin1_para_utf8(std::string_view texto);

// Returns the pieces of the text split at each occurrence of sep (empty pieces kept).
std::vector<std::string> dividir(std::string_view texto, std::string_view sep);

// Returns the text with every occurrence of de replaced by para.
std::string substituir_tudo(std::string_view texto, std::string_view de, std::string_view para);

// Returns true when texto starts (ends) with the prefix (suffix).
bool comeca_com(std::string_view texto, std::string_view prefixo);
bool termina_com(std::string_view texto, std::string_view sufixo);

}  // namespace quillora
