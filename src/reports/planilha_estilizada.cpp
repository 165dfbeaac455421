// A pasta de trabalho estilizada dos relatórios, sobre a libxlsxwriter.
//
// Os formatos nascem uma vez por pasta (a biblioteca os guarda na pasta e os reaproveita em cada
// célula): criar um por célula multiplicaria o arquivo de estilos e o tempo da exportação geral.
#include "reports/planilha_estilizada.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "core/caminhos.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"

namespace quillora::relatorios {

namespace {

// Colours are 0xRRGGBB values, the form the library takes: 0x1F2A44 means red 1F, green 2A, blue
// 44.
constexpr std::uint32_t COR_TITULO_FUNDO = 0x1F2A44;
constexpr std::uint32_t COR_TITULO_TEXTO = 0xF5D76E;
constexpr std::uint32_t COR_BORDA = 0xD9D9D9;
constexpr std::uint32_t COR_ZEBRA = 0xF2F4F8;
constexpr std::uint32_t COR_AVISO = 0x808080;
constexpr std::uint32_t COR_RESUMO_TITULO = 0xD4AF37;
// The cell keeps a plain number and this pattern only changes how it shows, so comprimento_medido
// has to measure the same shape by hand; change one and the other must follow.
constexpr const char* FORMATO_MOEDA = "R$ #,##0.00";
// O maior texto que uma célula guarda; um texto maior é cortado em vez de sumir da célula.
constexpr std::size_t MAX_TEXTO_CELULA = 32767;

struct CorStatus {
    std::string_view status;
    std::uint32_t fundo;
    std::uint32_t texto;
};
// A position in this table is also the position in Formatos::status, and the match on the status
// text is exact. A text that is not listed simply keeps the ordinary row style.
constexpr std::array<CorStatus, 6> CORES_STATUS_XLSX{{{"Quitada", 0xC6EFCE, 0x1E7145},
                                                      {"Paga", 0xC6EFCE, 0x1E7145},
                                                      {"Pendente", 0xFFF2CC, 0x9C6500},
                                                      {"Atrasada", 0xFFC7CE, 0x9C0006},
                                                      {"Parcial", 0xDDEBF7, 0x1F4E78},
                                                      {"Estimada", 0xE4E4E4, 0x595959}}};

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 are the ones that start a
// character. "Mês" takes 4 bytes and counts as 3.
std::size_t pontos_de_codigo(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Text the library can store: valid UTF-8 and within the cell limit.
std::string texto_gravavel(std::string_view s) {
    std::string r = utf8_valido(s) ? std::string(s) : codificar_utf8(decodificar_utf8(s));
    // The library refuses a longer string with an error code, and conferir would turn that into a
    // failed export, so the text is cut beforehand.
    if (pontos_de_codigo(r) > MAX_TEXTO_CELULA) {
        std::size_t n = 0;
        std::size_t i = 0;
        for (; i < r.size(); ++i) {
            // n++ runs only on a byte that starts a character, because && stops earlier on the
            // others. The loop therefore breaks on the first byte of character 32768, and the
            // resize below never splits a character.
            if ((static_cast<unsigned char>(r[i]) & 0xC0) != 0x80 && n++ == MAX_TEXTO_CELULA) break;
        }
        r.resize(i);
    }
    return r;
}

// The text as the cell will hold it: the string itself when it can go as is (the common case, with
// no copy), else a mended copy kept in reserva.
const char* texto_da_celula(const std::string& s, std::string& reserva) {
    // A text never has more characters than bytes, so a byte length within the limit proves the
    // character count is too, without counting. A longer byte length proves nothing, and
    // texto_gravavel counts properly.
    if (s.size() <= MAX_TEXTO_CELULA) {
        const bool ascii =
            std::all_of(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
        // The returned pointer belongs to s here and to reserva below, so it holds only until
        // either string changes.
        if (ascii || utf8_valido(s)) return s.c_str();
    }
    reserva = texto_gravavel(s);
    return reserva.c_str();
}

std::string texto_simples(double v) {
    if (!std::isfinite(v)) return fmt::format("{}", v);
    std::string s = fmt::format("{}", v);
    // Whole values are made to read as decimals, so 5.0 measures as "5.0" and not "5". A text that
    // already has a point or an exponent is left alone.
    if (v == std::floor(v) && std::abs(v) < 1e16 && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::string nome_aba_cortado(std::string_view nome) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < nome.size(); ++i) {
        // Same cut as in texto_gravavel: the function returns on the byte that starts the 32nd
        // character, so the 31 before it stay whole.
        if ((static_cast<unsigned char>(nome[i]) & 0xC0) != 0x80 && n++ == LXW_SHEETNAME_MAX)
            return std::string(nome.substr(0, i));
    }
    return std::string(nome);
}

std::size_t comprimento_medido(const ValorCelula& valor, bool moeda) {
    if (std::holds_alternative<std::monostate>(valor)) return 0;
    if (const auto* s = std::get_if<std::string>(&valor)) return pontos_de_codigo(*s);
    // Integers are widened so that a money column can hold either numeric type and still go
    // through one measuring path.
    const double v = std::holds_alternative<std::int64_t>(valor) ? static_cast<double>(std::get<std::int64_t>(valor))
                                                                 : std::get<double>(valor);
    if (!std::isfinite(v)) return 0;  // a célula sai vazia
    if (!moeda) {
        // An integer outside a money column is measured from its own digits, not from the double,
        // which cannot represent very large integers exactly.
        if (const auto* i = std::get_if<std::int64_t>(&valor)) return fmt::format("{}", *i).size();
        return texto_simples(v).size();
    }
    // "R$ " + sinal + dígitos com vírgula a cada três + ".00".
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.2f", v);
    if (n <= 0) return 0;
    const std::string_view s(buf, static_cast<std::size_t>(n));
    const bool negativo = s.front() == '-';
    const std::size_t digitos = s.find('.') - (negativo ? 1 : 0);
    // Worked example: -1234.5 prints as "-1234.50", so digitos is 4 and the sum is 3 + 1 + 4 + 1 +
    // 3 = 12, the length of "R$ -1,234.50". With three digits, (3 - 1) / 3 gives 0 and no comma is
    // counted.
    return 3 + (negativo ? 1 : 0) + digitos + (digitos - 1) / 3 + 3;
}

std::vector<int> larguras_colunas(const TabelaAba& tabela) {
    // The headings decide how many columns are measured; cells beyond them in a longer row are
    // ignored here, although nova_aba_estilizada still writes them.
    const std::size_t n = tabela.cabecalhos.size();
    std::vector<std::size_t> maior(n, 0);
    std::vector<bool> moeda(n, false);
    for (const int c : tabela.colunas_moeda)
        if (c >= 0 && static_cast<std::size_t>(c) < n) moeda[static_cast<std::size_t>(c)] = true;
    // Starting from the heading means a column of short values is still measured for its title.
    for (std::size_t c = 0; c < n; ++c) maior[c] = pontos_de_codigo(tabela.cabecalhos[c]);
    for (const auto& linha : tabela.linhas)
        for (std::size_t c = 0; c < std::min(n, linha.size()); ++c)
            maior[c] = std::max(maior[c], comprimento_medido(linha[c], moeda[c]));
    std::vector<int> r(n);
    // The length is capped before the cast so that it fits an int, and the upper bound is raised
    // to at least the minimum because std::clamp needs ordered bounds. With the defaults 8 and 52,
    // a longest text of 2 gives 8, 10 gives 13 and 60 gives 52.
    for (std::size_t c = 0; c < n; ++c)
        r[c] = std::clamp(static_cast<int>(std::min<std::size_t>(maior[c], 100000)) + 3, tabela.largura_min,
                          std::max(tabela.largura_min, tabela.largura_max));
    return r;
}

// ---------------------------------------------------------------------------------------------
// A pasta
// ---------------------------------------------------------------------------------------------

struct PastaEstilizada::Formatos {
    // These pointers are borrowed: the workbook owns the formats and releases them with itself, so
    // they must not be freed here or used after fechar().
    lxw_format* titulo = nullptr;
    lxw_format* base = nullptr;
    lxw_format* zebra = nullptr;
    lxw_format* moeda = nullptr;
    lxw_format* moeda_zebra = nullptr;
    // Parallel to CORES_STATUS_XLSX: entry i carries the colours of status i.
    std::array<lxw_format*, CORES_STATUS_XLSX.size()> status{};
    lxw_format* total_rotulo = nullptr;
    lxw_format* total_fundo = nullptr;
    lxw_format* total_moeda = nullptr;
    lxw_format* aviso = nullptr;
    lxw_format* resumo_titulo = nullptr;
    lxw_format* resumo_chave = nullptr;
};

namespace {

// Each call registers a new format in the workbook, which the caller then goes on to specialise.
// It is meant for the constructor, not for use per cell.
lxw_format* com_borda(lxw_workbook* wb) {
    lxw_format* f = workbook_add_format(wb);
    format_set_border(f, LXW_BORDER_THIN);
    format_set_border_color(f, COR_BORDA);
    return f;
}

void preencher(lxw_format* f, std::uint32_t cor) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, cor);
}

void letra_de_titulo(lxw_format* f) {
    format_set_bold(f);
    format_set_font_color(f, COR_TITULO_TEXTO);
    format_set_font_size(f, 11);
}

[[noreturn]] void falha_da_biblioteca() {
    throw ErroValidacao(
        "Não consegui montar a planilha (falta memória ou espaço na pasta temporária?). Nada foi "
        "gravado.");
}

// Turns a library error code into an exception, so one refused write abandons the whole export
// instead of leaving a silent gap in a sheet.
void conferir(lxw_error e) {
    if (e != LXW_NO_ERROR) falha_da_biblioteca();
}

// A biblioteca escreve um número infinito ou indefinido como "INF"/"NAN", que nenhum leitor
// aceita (o Excel "repara" a pasta, outros recusam o arquivo): a célula sai vazia, com o estilo.
void escrever_numero(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, double v, lxw_format* f) {
    conferir(std::isfinite(v) ? worksheet_write_number(ws, r, c, v, f) : worksheet_write_blank(ws, r, c, f));
}

}  // namespace

PastaEstilizada::PastaEstilizada(const std::filesystem::path& arquivo)
    : f_(std::make_unique<Formatos>()), arquivo_(arquivo) {
    const std::string nome = texto_utf8(arquivo);
    // Linha a linha direto para o arquivo temporário da biblioteca, com os textos em linha: as
    // abas já chegam em ordem, e guardar as 300 mil células de uma loja grande numa árvore (e os
    // textos num índice compartilhado) era boa parte do tempo da exportação geral.
    // Os temporários da biblioteca vão para a pasta do próprio destino, que já aceitou o nosso; a
    // pasta temporária padrão do sistema nem sempre aceita (no Windows, tmpfile() tenta a raiz).
    pasta_temporarios_ = arquivo.parent_path().empty() ? std::string(".") : texto_utf8(arquivo.parent_path());
    // Value initialisation leaves the options not set below at zero, which the library reads as
    // its defaults.
    lxw_workbook_options opcoes{};
    // This mode keeps just the current row in memory, so each sheet must be filled from top to
    // bottom: once a later row has been started, an earlier one can no longer be written.
    opcoes.constant_memory = LXW_TRUE;
    opcoes.tmpdir = pasta_temporarios_.data();
    wb_ = workbook_new_opt(nome.c_str(), &opcoes);
    // When a constructor throws, the destructor does not run; with wb_ null there is no workbook
    // left to release.
    if (!wb_) falha_da_biblioteca();
    Formatos& f = *f_;
    f.titulo = com_borda(wb_);
    preencher(f.titulo, COR_TITULO_FUNDO);
    letra_de_titulo(f.titulo);
    format_set_align(f.titulo, LXW_ALIGN_CENTER);
    format_set_align(f.titulo, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(f.titulo);
    f.base = com_borda(wb_);
    f.zebra = com_borda(wb_);
    preencher(f.zebra, COR_ZEBRA);
    f.moeda = com_borda(wb_);
    format_set_num_format(f.moeda, FORMATO_MOEDA);
    f.moeda_zebra = com_borda(wb_);
    format_set_num_format(f.moeda_zebra, FORMATO_MOEDA);
    preencher(f.moeda_zebra, COR_ZEBRA);
    // Status formats follow the order of the colour table, so the index found while matching a
    // cell's text can be used directly on this array.
    for (std::size_t i = 0; i < CORES_STATUS_XLSX.size(); ++i) {
        f.status[i] = com_borda(wb_);
        preencher(f.status[i], CORES_STATUS_XLSX[i].fundo);
        format_set_bold(f.status[i]);
        format_set_font_color(f.status[i], CORES_STATUS_XLSX[i].texto);
    }
    f.total_rotulo = com_borda(wb_);
    preencher(f.total_rotulo, COR_TITULO_FUNDO);
    letra_de_titulo(f.total_rotulo);
    // Has no font settings because it is used just for the blank cells of the total row, which
    // carry the dark band across.
    f.total_fundo = com_borda(wb_);
    preencher(f.total_fundo, COR_TITULO_FUNDO);
    f.total_moeda = com_borda(wb_);
    preencher(f.total_moeda, COR_TITULO_FUNDO);
    letra_de_titulo(f.total_moeda);
    format_set_num_format(f.total_moeda, FORMATO_MOEDA);
    f.aviso = workbook_add_format(wb_);
    format_set_italic(f.aviso);
    format_set_font_color(f.aviso, COR_AVISO);
    f.resumo_titulo = workbook_add_format(wb_);
    format_set_bold(f.resumo_titulo);
    format_set_font_size(f.resumo_titulo, 14);
    format_set_font_color(f.resumo_titulo, COR_RESUMO_TITULO);
    f.resumo_chave = workbook_add_format(wb_);
    format_set_bold(f.resumo_chave);
}

// fechar() clears wb_ before closing, so a workbook that was closed is not released a second time
// here.
PastaEstilizada::~PastaEstilizada() {
    // Sem fechar(), a pasta não vai ao disco: só a memória da biblioteca é devolvida.
    if (wb_) lxw_workbook_free(wb_);
}

void PastaEstilizada::escrever_resumo(std::string_view titulo, std::string_view rotulo_periodo,
                                      std::string_view identidade,
                                      const std::vector<std::pair<std::string, std::string>>& extras) {
    // The library refuses a repeated sheet name and returns null, so this can be called once per
    // workbook, and no table may be called "Resumo".
    lxw_worksheet* ws = workbook_add_worksheet(wb_, "Resumo");
    if (!ws) falha_da_biblioteca();
    worksheet_set_column(ws, 0, 0, 26, nullptr);
    worksheet_set_column(ws, 1, 1, 46, nullptr);
    conferir(worksheet_write_string(ws, 0, 0, texto_gravavel(fmt::format("Quillora -- {}", titulo)).c_str(),
                                    f_->resumo_titulo));
    const MomentoLocal m = agora_local();
    std::vector<std::pair<std::string, std::string>> linhas{
        {"Gerado por", std::string(identidade)},
        {"Período", std::string(rotulo_periodo)},
        {"Gerado em", fmt::format("{:02d}/{:02d}/{:04d} {:02d}:{:02d}", m.dia, m.mes, m.ano, m.hora, m.minuto)}};
    linhas.insert(linhas.end(), extras.begin(), extras.end());
    // Row indexes count from 0: the title is in row 0, row 1 stays blank and the key/value pairs
    // start in the third row of the sheet.
    lxw_row_t r = 2;
    for (const auto& [chave, valor] : linhas) {
        conferir(worksheet_write_string(ws, r, 0, texto_gravavel(chave).c_str(), f_->resumo_chave));
        conferir(worksheet_write_string(ws, r, 1, texto_gravavel(valor).c_str(), nullptr));
        ++r;
    }
}

void PastaEstilizada::nova_aba_estilizada(const TabelaAba& tabela,
                                          const std::function<void(std::size_t)>& a_cada_linhas) {
    const Formatos& f = *f_;
    // Two tables whose names share their first 31 characters would collide after the cut, and the
    // second would fail to be added.
    const std::string nome = nome_aba_cortado(tabela.nome);
    lxw_worksheet* ws = workbook_add_worksheet(wb_, nome.c_str());
    if (!ws) falha_da_biblioteca();
    const auto ncol = static_cast<lxw_col_t>(tabela.cabecalhos.size());
    std::vector<bool> moeda(ncol, false);
    for (const int c : tabela.colunas_moeda)
        if (c >= 0 && static_cast<lxw_col_t>(c) < ncol) moeda[static_cast<std::size_t>(c)] = true;

    // The height is set before the headings are written, while row 0 is still the current row of
    // the row-by-row mode.
    worksheet_set_row(ws, 0, 26, nullptr);
    for (lxw_col_t c = 0; c < ncol; ++c)
        conferir(worksheet_write_string(ws, 0, c, texto_gravavel(tabela.cabecalhos[c]).c_str(), f.titulo));
    worksheet_freeze_panes(ws, 1, 0);

    // Measuring goes over the whole table once before the data rows are written, so a large sheet
    // is traversed twice.
    const auto larguras = larguras_colunas(tabela);
    for (lxw_col_t c = 0; c < ncol; ++c) worksheet_set_column(ws, c, c, larguras[c], nullptr);

    // An empty table still gets its headings and widths. The notice takes the place of the first
    // data row, and neither the callback nor the total row follows.
    if (tabela.linhas.empty()) {
        if (!tabela.aviso_vazio.empty())
            conferir(worksheet_write_string(ws, 1, 0, texto_gravavel(tabela.aviso_vazio).c_str(), f.aviso));
        return;
    }

    std::vector<double> somas(ncol, 0.0);
    std::string reserva;
    std::size_t feitas = 0;
    for (const auto& linha : tabela.linhas) {
        // The headings occupy index 0, so the first data row has index 1, which is row 2 on screen
        // and gets the zebra shade.
        const auto r = static_cast<lxw_row_t>(feitas + 1);
        const bool par = (r + 1) % 2 == 0;  // número da linha na planilha (2, 4, 6 ...)
        for (lxw_col_t c = 0; c < static_cast<lxw_col_t>(linha.size()); ++c) {
            const ValorCelula& v = linha[c];
            // A row may be longer than the headings; testing c < ncol first keeps moeda and somas
            // from being indexed past their end.
            const bool eh_moeda = c < ncol && moeda[c];
            lxw_format* fmt_celula = eh_moeda ? (par ? f.moeda_zebra : f.moeda) : (par ? f.zebra : f.base);
            // With coluna_status at -1 no column matches. A known status replaces the zebra or
            // money format altogether.
            if (static_cast<int>(c) == tabela.coluna_status) {
                if (const auto* s = std::get_if<std::string>(&v)) {
                    for (std::size_t i = 0; i < CORES_STATUS_XLSX.size(); ++i)
                        if (CORES_STATUS_XLSX[i].status == *s) fmt_celula = f.status[i];
                }
            }
            if (const auto* s = std::get_if<std::string>(&v)) {
                // reserva is shared by all the cells, so the pointer from texto_da_celula is good
                // just until the next call.
                conferir(worksheet_write_string(ws, r, c, texto_da_celula(*s, reserva), fmt_celula));
            } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
                escrever_numero(ws, r, c, static_cast<double>(*i), fmt_celula);
                if (eh_moeda) somas[c] += static_cast<double>(*i);
            } else if (const auto* d = std::get_if<double>(&v)) {
                escrever_numero(ws, r, c, *d, fmt_celula);
                // Values that escrever_numero leaves blank are also left out of the sum, so one of
                // them does not turn the total into infinity or NaN.
                if (eh_moeda && std::isfinite(*d)) somas[c] += *d;
            } else {
                // The format is what makes the empty cell exist: the library ignores a blank
                // written without one, and the zebra stripe would have a hole.
                conferir(worksheet_write_blank(ws, r, c, fmt_celula));
            }
        }
        ++feitas;
        if (a_cada_linhas && feitas % 500 == 0) a_cada_linhas(feitas);
    }
    // Reports the final count even when it was just reported: 1000 rows give 500, 1000 and 1000
    // again, while 120 rows give 120 once.
    if (a_cada_linhas) a_cada_linhas(feitas);

    if (!tabela.linha_total || tabela.colunas_moeda.empty()) return;
    // One row past the data: three data rows use indexes 1 to 3 and the total goes to index 4.
    const auto r = static_cast<lxw_row_t>(tabela.linhas.size() + 1);
    conferir(worksheet_write_string(ws, r, 0, "TOTAL", f.total_rotulo));
    // Starts at 1 because the label takes column 0, so a money column placed first would have no
    // visible total.
    for (lxw_col_t c = 1; c < ncol; ++c) {
        if (moeda[c])
            escrever_numero(ws, r, c, somas[c], f.total_moeda);
        else
            conferir(worksheet_write_blank(ws, r, c, f.total_fundo));
    }
}

void PastaEstilizada::fechar() {
    lxw_workbook* wb = wb_;
    // Cleared before the close because workbook_close releases the workbook even when it reports
    // an error; otherwise the destructor would release it again. No sheet may be added from here
    // on.
    wb_ = nullptr;
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR)
        throw ErroValidacao(
            fmt::format("Não consegui gravar a planilha em {}. Confira se a pasta existe, se há espaço "
                        "no disco e se o arquivo não está aberto em outro programa.",
                        texto_utf8(arquivo_)));
}

}  // namespace quillora::relatorios
