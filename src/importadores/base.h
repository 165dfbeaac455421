// O que todo importador de arquivo de banco compartilha: o registro importado (Lancamento), o erro
// de arquivo recusado (ArquivoInvalido), as conferências feitas antes de abrir o conteúdo, a
// limpeza do texto vindo do arquivo, a leitura de valores em reais, a separação do sufixo de
// parcela e as duas chaves que tornam a reimportação idempotente.
//
// Todo arquivo de banco chega de fora e é tratado como hostil. Nada aqui grava na loja; as funções
// são puras (ou só leem o arquivo pedido) e seguras para qualquer thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/erros.h"

namespace quillora::importadores {

inline constexpr int TAMANHO_MAXIMO_MB = 15;
inline constexpr std::size_t LINHAS_MAXIMAS = 50000;
inline constexpr std::size_t TAMANHO_MAXIMO_CAMPO = 300;
inline constexpr int XLSX_DESCOMPRIMIDO_MAXIMO_MB = 200;
// Maior valor aceito numa linha importada: acima disso a linha é recusada com aviso.
inline constexpr double VALOR_MAXIMO_IMPORTADO = 999999999999.99;
// Maior comprimento de uma chave de deduplicação (com o sufixo de ocorrência).
inline constexpr std::size_t TAMANHO_MAXIMO_CHAVE = 120;

// Arquivo recusado por inteiro; what() é a mensagem em português que a tela mostra sem alterar.
class ArquivoInvalido : public ErroValor {
public:
    using ErroValor::ErroValor;
};

// A leitura foi interrompida a pedido de quem chamou (o retorno de progresso disse false).
class ImportacaoCancelada : public std::runtime_error {
public:
    ImportacaoCancelada() : std::runtime_error("Importação cancelada.") {}
};

// Called between records with (records read so far, records in the file); returning false cancels
// the import, which then raises ImportacaoCancelada and returns nothing.
using Progresso = std::function<bool(std::size_t feitos, std::size_t total)>;

// Campos de um registro importado, na ordem em que a tela e a loja os conhecem. Os cinco primeiros
// são obrigatórios; os demais têm padrão. Monte-os e entregue a Lancamento, que completa as chaves.
struct CamposLancamento {
    std::string tipo{};  // "despesa", "movimentacao" ou "investimento"
    std::string descricao{};
    double valor = 0.0;
    std::string data{};  // AAAA-MM-DD
    std::string fonte{};
    std::string categoria = "Cartão";
    std::string cartao_nome{};
    bool parcelado = false;
    int parcela_atual = 1;
    int parcelas_total = 1;
    std::string grupo_parcelamento{};
    std::string origem_import_id{};
    std::string origem{};
    std::string destino{};
    bool pago = false;
    std::string conta_vinculada{};
    std::string tipo_investimento{};
    std::string vencimento_fatura{};
    bool abate_fatura = false;
};

// Registro importado. As chaves são calculadas uma vez, na construção, a partir do cartão que o
// arquivo trouxe: quando a tela troca cartao_nome pelo nome do cartão escolhido, elas não mudam,
// e o mesmo arquivo importado de novo dá as mesmas chaves qualquer que seja o cartão escolhido.
struct Lancamento : CamposLancamento {
    // Builds the record; an empty origem_import_id gets the computed key and an instalment record
    // without grupo_parcelamento gets the group key.
    explicit Lancamento(CamposLancamento campos);
};

// Resumo de um arquivo analisado.
struct ResultadoImportacao {
    std::vector<Lancamento> lancamentos;
    std::vector<std::string> avisos;
    std::string fonte;
    std::string arquivo;
};

// O que um importador devolve: os registros e os avisos, na ordem do arquivo.
struct Leitura {
    std::vector<Lancamento> lancamentos;
    std::vector<std::string> avisos;
};

// Raises ArquivoInvalido when the path is not a regular file, its extension is not in the set
// (lower case, with the dot) or it is larger than TAMANHO_MAXIMO_MB.
void validar_arquivo_generico(const std::filesystem::path& caminho, const std::set<std::string>& extensoes_permitidas);

// Raises ArquivoInvalido when the file is not a ZIP, holds a macro project or declares more than
// XLSX_DESCOMPRIMIDO_MAXIMO_MB uncompressed; reads the directory only.
void validar_zip_seguro(const std::filesystem::path& caminho);

// Returns the text without non-printable characters (TAB kept), trimmed, with an apostrophe in
// front of a would-be spreadsheet formula, cut to max_len characters.
std::string sanitizar_texto(std::string_view texto, std::size_t max_len = TAMANHO_MAXIMO_CAMPO);

// Returns true when the trimmed text is exactly four digits.
bool eh_ultimos_digitos_validos(std::string_view texto);

// Como um texto de dinheiro foi lido.
enum class EstadoValor { lido, vazio, ilegivel, acima_do_limite };
struct ValorLido {
    EstadoValor estado = EstadoValor::vazio;
    double valor = 0.0;
};

// Returns the amount of a Brazilian money text ("R$ 1.234,56", "-R$ 10,00", "R$ -10,00", "10,00-",
// "(10,00)", "1.234" = 1234) with how it was read; above VALOR_MAXIMO_IMPORTADO it says so.
ValorLido ler_valor_brl(std::string_view texto);

// Returns the amount of a money text, or 0.0 when it cannot be read or exceeds the bound.
double parse_valor_brl(std::string_view texto);
// Returns the number unchanged.
double parse_valor_brl(double valor);

// Returns the 24-character de-duplication key of one record.
std::string gerar_origem_import_id(std::string_view fonte, std::string_view cartao_nome, std::string_view descricao,
                                   std::string_view data, double valor, int parcela_atual, int parcelas_total);

// Returns the 12-character key shared by every instalment of one purchase.
std::string gerar_grupo_parcelamento_estavel(std::string_view fonte, std::string_view cartao_nome,
                                             std::string_view descricao, int parcelas_total);

// Returns the key of a record whose file carries its own unique identifier: "{fonte}:{id}", or,
// when that would be longer than TAMANHO_MAXIMO_CHAVE, "{fonte}:" and a digest of the identifier.
std::string chave_por_identificador(std::string_view fonte, std::string_view identificador);

// Gives the n-th (n ≥ 2) record of a file whose key repeats an earlier record's key the suffix
// "#n"; the first keeps the plain key, so what earlier imports stored still matches.
void marcar_ocorrencias(std::vector<Lancamento>& lancamentos);

// Returns (title without its instalment suffix, current, total); (title, 1, 1) when there is none
// or it is implausible.
std::tuple<std::string, int, int> extrair_parcela(std::string_view titulo);

// Returns the calendar date of day, month and year as ISO text, or nothing when it does not exist
// (31/02, 29/02 of a common year, year outside 1–9999).
std::optional<std::string> data_iso_valida(int ano, int mes, int dia);

// Returns the four-digit year of a year written with two digits (00–68 → 2000–2068,
// 69–99 → 1969–1999).
int ano_de_dois_digitos(int ano);

// Returns the date of "d/m/aaaa" or "d/m/aa" (one or two digits for day and month) as ISO text, or
// nothing when it is not such a text or not a real date.
std::optional<std::string> ler_data_dia_mes_ano(std::string_view texto, char separador = '/');

// Returns the text without leading and trailing white space (as aparar does), without decoding it
// when its ends are plain ASCII: the common case for every field of a bank file.
std::string aparar_campo(std::string_view texto);

// Returns the text with NFKD decomposition, combining marks removed, white space runs made one
// blank, trimmed and lower-cased (how headings and descriptions are compared).
std::string normalizar_comparacao(std::string_view texto);

// Avisa o progresso a cada tantos registros e no fim; levanta ImportacaoCancelada quando o
// retorno pede para parar.
class AvisoProgresso {
public:
    AvisoProgresso(const Progresso& progresso, std::size_t total) : progresso_(progresso), total_(total) {}
    // Reports `feitos` every few records; raises ImportacaoCancelada when cancelled.
    void passo(std::size_t feitos) {
        if (progresso_ && (feitos % 256 == 0)) informar(feitos);
    }
    // Reports the end of the reading (all records done); raises ImportacaoCancelada when cancelled.
    void fim() {
        if (progresso_) informar(total_);
    }

private:
    void informar(std::size_t feitos) {
        if (!progresso_(feitos, total_)) throw ImportacaoCancelada();
    }
    const Progresso& progresso_;
    std::size_t total_;
};

}  // namespace quillora::importadores
