// Leitor de CSV dos arquivos de banco e detector do separador.
//
// Aspas '"' delimitam um campo; aspas dobradas dentro dele são uma aspa; uma quebra de linha dentro
// de um campo entre aspas vira um espaço (a descrição "PADARIA\nCENTRAL" nunca cola as palavras).
// Uma linha vazia é um registro vazio; quem lê decide se ela conta. Quebras CR, LF e CRLF. O texto
// já chega decodificado (texto_arquivo.h). Funções puras, seguras para qualquer thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::importadores {

using RegistroCsv = std::vector<std::string>;

// Returns every record of the CSV text, in order; an empty line is an empty record. A quote left
// open runs to the end of the text (its content is kept).
std::vector<RegistroCsv> ler_csv(std::string_view texto, char separador = ',');

// Returns the separator among ',', ';', TAB and '|' that splits the sample's lines most
// consistently; when that does not decide, ';' if the sample holds more ';' than ',', else ','.
char detectar_separador(std::string_view amostra);

}  // namespace quillora::importadores
