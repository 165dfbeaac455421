// Extratos de conta e faturas de cartão em OFX, o formato que todo banco brasileiro exporta.
//
// Lê as duas famílias do formato com um leitor próprio e tolerante: a 1.x (cabeçalho
// "OFXHEADER:100" e marcas de campo que nunca se fecham) e a 2.x (XML com "<?OFX ...?>"). Não há DTD,
// nem entidades externas, nem nada buscado fora do arquivo: "<!DOCTYPE ...>" é pulado sem ser lido e
// só as cinco entidades do XML e as referências numéricas viram caracteres. O arquivo passa antes
// pelas conferências de todo importador (tamanho, extensão) e o conteúdo precisa ter a cara de OFX.
//
// Extrato de conta (BANKMSGSRSV1) vira movimentações com o sinal do arquivo e compras pagas; fatura
// de cartão (CREDITCARDMSGSRSV1) vira despesas do cartão e créditos que abatem a fatura. A
// descrição, a categoria e o tipo seguem as palavras-chave do importador genérico; a chave de cada
// lançamento é o FITID do banco quando ele identifica a transação sozinho (o número de um cartão
// que o banco manda inteiro entra nela mascarado, só com os quatro últimos dígitos). Só lê; nunca
// grava. Funções puras, seguras para qualquer thread.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "importadores/base.h"

namespace quillora::importadores::ofx {

inline constexpr const char* FONTE = "ofx";
inline const std::set<std::string> EXTENSOES_PERMITIDAS{".ofx", ".qfx"};

// Uma transação (STMTTRN) como o arquivo a escreveu: textos aparados, que apontam para o texto lido
// (ou, quando havia entidade a trocar, para a cópia decodificada guardada no documento).
struct TransacaoOfx {
    std::size_t linha = 0;    // linha do arquivo onde a transação começa (1 = primeira)
    std::string_view tipo{};  // TRNTYPE
    std::string_view data{};  // DTPOSTED
    std::string_view data_usuario{};
    std::string_view valor{};  // TRNAMT
    std::string_view fitid{};
    std::string_view numero_cheque{};
    std::string_view nome{};  // NAME (ou o nome do favorecido, PAYEE)
    std::string_view memo{};
};

// Um extrato (STMTRS) ou uma fatura de cartão (CCSTMTRS) do arquivo.
struct ExtratoOfx {
    bool cartao = false;
    std::string_view conta{};  // ACCTID
    std::string_view moeda{};  // CURDEF
    std::string_view saldo_valor{};
    std::string_view saldo_data{};
    std::vector<TransacaoOfx> transacoes;
};

// O que o leitor tirou do arquivo. Os textos apontam para o texto lido, que precisa durar tanto
// quanto o documento.
struct DocumentoOfx {
    std::vector<ExtratoOfx> extratos;
    bool truncado = false;                  // havia mais de LINHAS_MAXIMAS transações; as demais ficaram de fora
    std::deque<std::string> decodificados;  // valores que tinham entidades, já com os caracteres
};

// Returns true when the file name ends in ".ofx" or ".qfx" (any case); the content is judged by
// importar, which explains in Portuguese what is wrong with a file that only looks like OFX.
bool detectar(const std::filesystem::path& caminho);

// Returns the statement's or invoice's records and warnings in file order; raises ArquivoInvalido
// when the file as a whole cannot be used and ImportacaoCancelada when `progresso` says stop.
Leitura importar(const std::filesystem::path& caminho, const Progresso& progresso = {});

// Returns the statements of an OFX text already decoded to UTF-8 (the text must outlive the
// result); raises ArquivoInvalido when it has neither the OFX header nor an <OFX> element first.
DocumentoOfx _ler_documento(std::string_view texto);

// Como uma data OFX foi lida.
struct DataOfx {
    std::string iso{};          // AAAA-MM-DD, vazio quando não leu
    bool forma_valida = false;  // começa por oito dígitos (mesmo que o dia não exista)
};

// Returns the local date of an OFX date-time ("20260805", "20260805143000.000[-3:BRT]") as written,
// whatever its time and zone say.
DataOfx _ler_data(std::string_view texto);

// Returns the amount of an OFX amount: point or comma as the decimal mark, optional sign; a text
// with both marks takes the last one as decimal.
ValorLido _ler_valor(std::string_view texto);

}  // namespace quillora::importadores::ofx
