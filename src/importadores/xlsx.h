// Leitor de planilhas xlsx, próprio do programa, sobre libzip e pugixml.
//
// Lê o que os importadores precisam de uma pasta de trabalho escrita por qualquer programa: a
// lista de abas na ordem da pasta, e de cada aba as células com seus valores guardados (textos
// compartilhados ou em linha, números, booleanos, resultados de fórmula, erros, datas e horas
// reconhecidas pelo formato numérico). Não avalia fórmulas nem segue vínculos externos.
//
// O arquivo vem de fora e é tratado como hostil: cada membro é inflado em fluxo e contado pelos
// bytes que de fato saem do descompressor (nunca pelo tamanho que o ZIP declara), os caminhos
// lidos de dentro do pacote só apontam para membros do próprio pacote, o XML nunca expande
// entidades, e o número de células guardadas tem teto. Toda recusa é ErroXlsx com mensagem em
// português para o usuário.
//
// Thread-safety: um LeitorXlsx é de uma thread só; leitores diferentes são independentes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/erros.h"

struct zip;

namespace quillora {

// Refusal of a workbook by the reader; what() is the message for the user.
class ErroXlsx : public ErroValidacao {
public:
    using ErroValidacao::ErroValidacao;
};

// Bounds of one read. The defaults fit a bank's workbook with room to spare. The row bound counts
// rows from the top of the sheet; an importer whose heading sits below a preamble raises it by
// that many rows, and tells the user when PlanilhaXlsx::truncada says rows were left out.
struct LimitesXlsx {
    std::uint64_t bytes_planilha = 64ull * 1024 * 1024;  // inflated bytes of one sheet member
    std::uint64_t bytes_textos = 32ull * 1024 * 1024;    // inflated bytes of the shared strings
    std::uint64_t bytes_outros = 8ull * 1024 * 1024;     // workbook, relationships, styles
    std::size_t celulas = 2'000'000;                     // cells kept from one sheet, blanks included
    std::size_t linhas = 50'001;  // rows kept from one sheet, by row number: a heading plus 50,000
};

enum class TipoCelula : std::uint8_t { vazia, numero, texto, booleano, data, data_hora, hora, erro };

// One cell. `numero` holds the number, the boolean as 0/1, and for data/data_hora the days since
// 1899-12-30 (whichever date system the workbook uses), for hora the fraction of the day.
// `texto` holds the text of texto and erro cells ("#N/A"); it points into the sheet (or the
// workbook's shared strings) and lives as long as the PlanilhaXlsx it came from.
struct CelulaXlsx {
    TipoCelula tipo = TipoCelula::vazia;
    double numero = 0.0;
    std::string_view texto;
};

// One sheet as read. linhas[i] is row i + 1 of the sheet; each row ends at its last cell with a
// value, and the sheet at its last such row. `truncada` says that cells with a value exist below
// the row bound and were left out.
struct PlanilhaXlsx {
    std::string nome;
    std::vector<std::vector<CelulaXlsx>> linhas;
    bool truncada = false;

    PlanilhaXlsx() = default;
    PlanilhaXlsx(PlanilhaXlsx&&) noexcept = default;
    PlanilhaXlsx& operator=(PlanilhaXlsx&&) noexcept = default;
    PlanilhaXlsx(const PlanilhaXlsx&) = delete;  // the cells point into the storage below
    PlanilhaXlsx& operator=(const PlanilhaXlsx&) = delete;

    // Storage of the texts the cells point to (deque: appending never moves older texts).
    std::deque<std::string> textos_proprios;
    std::shared_ptr<const void> textos_compartilhados;
};

// Returns the date of a data/data_hora cell as YYYY-MM-DD; "" for any other cell.
std::string data_iso(const CelulaXlsx& celula);

// Returns YYYY-MM-DDTHH:MM:SS for data/data_hora, HH:MM:SS for hora; "" for any other cell.
std::string data_hora_iso(const CelulaXlsx& celula);

// Returns the cell as text: numbers in their shortest exact form (1060, 12.5), booleans
// "VERDADEIRO"/"FALSO", dates as data_iso, date-times and times as data_hora_iso, "" when empty.
std::string texto_celula(const CelulaXlsx& celula);

// Returns the sheet names of the workbook in workbook order; raises ErroXlsx when the file is
// not a readable workbook.
std::vector<std::string> listar_abas_xlsx(const std::string& caminho);

// An open workbook: sheet list, styles and the workbook's date system are read on opening; the
// shared strings on the first sheet read.
class LeitorXlsx {
public:
    // Opens the workbook; raises ErroXlsx when it is not a readable xlsx.
    explicit LeitorXlsx(const std::string& caminho, LimitesXlsx limites = {});
    ~LeitorXlsx();
    LeitorXlsx(const LeitorXlsx&) = delete;
    LeitorXlsx& operator=(const LeitorXlsx&) = delete;

    // Returns the sheet names in workbook order.
    const std::vector<std::string>& abas() const { return nomes_; }

    // Returns the sheet at that position of abas(); raises ErroXlsx when its part is missing,
    // corrupt or over a bound, or std::out_of_range for a position past the end.
    PlanilhaXlsx ler_aba(std::size_t indice);

    struct Interno;

private:
    std::unique_ptr<Interno> d_;
    std::vector<std::string> nomes_;
};

}  // namespace quillora
