// A pasta de trabalho com o estilo dos relatórios: a aba "Resumo" e as abas de tabela (títulos
// em azul-escuro com letras douradas, linha de títulos congelada, linhas zebradas, dinheiro como
// número no formato "R$ #,##0.00", cores de status, linha de total, aviso de aba vazia e larguras
// medidas pelo texto mais longo de cada coluna).
//
// Quem usa é src/reports/planilhas.cpp; o cabeçalho fica à vista para os testes medirem as
// larguras sem abrir um arquivo. Uma PastaEstilizada é de uma thread só.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct lxw_workbook;

namespace quillora::relatorios {

// O valor de uma célula: vazia, texto, inteiro ou número.
using ValorCelula = std::variant<std::monostate, std::string, std::int64_t, double>;
using LinhaTabela = std::vector<ValorCelula>;

// Uma aba de tabela. As colunas contam de 0.
struct TabelaAba {
    std::string nome{};
    std::vector<std::string> cabecalhos{};
    std::vector<LinhaTabela> linhas{};
    std::vector<int> colunas_moeda{};
    int coluna_status = -1;  // -1: nenhuma
    int largura_min = 8;
    int largura_max = 52;
    bool linha_total = true;
    std::string aviso_vazio = "Nada neste período.";
};

// Returns the name cut to its first 31 characters (code points, never splitting one).
std::string nome_aba_cortado(std::string_view nome);

// Returns how many characters the value measures: money as "R$ 1,234.50" (comma thousands, point
// decimals, two decimals), texts by their characters, numbers by their plain form.
std::size_t comprimento_medido(const ValorCelula& valor, bool moeda);

// Returns the width of each heading column: the longest measured text plus 3, kept between the
// table's minimum and maximum.
std::vector<int> larguras_colunas(const TabelaAba& tabela);

// A pasta de trabalho em escrita. Nada vai ao disco antes de fechar().
class PastaEstilizada {
public:
    // Starts an empty workbook (no sheet) to be written at arquivo; raises ErroValidacao when the
    // xlsx writer cannot start.
    explicit PastaEstilizada(const std::filesystem::path& arquivo);
    ~PastaEstilizada();
    PastaEstilizada(const PastaEstilizada&) = delete;
    PastaEstilizada& operator=(const PastaEstilizada&) = delete;

    // Adds the "Resumo" sheet: title, who made it, period, when, then the extra key/value rows.
    void escrever_resumo(std::string_view titulo, std::string_view rotulo_periodo, std::string_view identidade,
                         const std::vector<std::pair<std::string, std::string>>& extras);

    // Adds a styled table sheet; a_cada_linhas, when given, is called every few hundred rows with
    // the rows written so far (it may throw to stop the export).
    void nova_aba_estilizada(const TabelaAba& tabela, const std::function<void(std::size_t)>& a_cada_linhas = {});

    // Writes the file; raises ErroValidacao when it cannot be written. Without a call, the
    // destructor still finishes the library's work (the caller removes what it wrote).
    void fechar();

    struct Formatos;

private:
    lxw_workbook* wb_ = nullptr;
    std::unique_ptr<Formatos> f_;
    std::filesystem::path arquivo_;
    std::string pasta_temporarios_;  // a biblioteca guarda o ponteiro até fechar
};

}  // namespace quillora::relatorios
