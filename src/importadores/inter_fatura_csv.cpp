// Importador da fatura do cartão Banco Inter em CSV.
#include "importadores/inter_fatura_csv.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "core/relogio.h"
#include "core/texto.h"
#include "importadores/texto_arquivo.h"

namespace quillora::importadores::inter_fatura_csv {

namespace {

// An empty text gives false, so a caller that gets true can convert the digits at once. Only ASCII
// 0 to 9 count.
bool digitos(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Data de compra: dd/mm/aaaa (ou dd/mm/aa, lido como os demais importadores leem dois dígitos).
struct DataCompra {
    // Numbers as written in the cell, with the year already in four digits. Nothing here says the
    // day exists: 31/02/2024 fits in this struct, and data_iso_valida decides later.
    int dia = 0, mes = 0, ano = 0;
};
// Checks the shape only, not the calendar. That split lets importar skip a row without a date
// silently, yet warn about a row whose date has the right shape but an impossible day.
std::optional<DataCompra> forma_data_compra(std::string_view t) {
    // Must come first: with 8 or 10 characters, positions 2 and 5 and the cut at 6 are all within
    // the text, and the year part has exactly two or four characters.
    if (t.size() != 10 && t.size() != 8) return std::nullopt;
    if (t[2] != '/' || t[5] != '/') return std::nullopt;
    const auto d = t.substr(0, 2), m = t.substr(3, 2), a = t.substr(6);
    if (!digitos(d) || !digitos(m) || !digitos(a)) return std::nullopt;
    auto num = [](std::string_view x) {
        int v = 0;
        for (char c : x) v = v * 10 + (c - '0');
        return v;
    };
    int ano = num(a);
    if (a.size() == 2) ano = ano_de_dois_digitos(ano);
    return DataCompra{num(d), num(m), ano};
}

// Only the file's side is normalised, so the expected names must already be in the form
// normalizar_comparacao returns. Extra columns to the right are accepted; a missing or reordered
// one is not.
bool cabecalho_confere(const std::vector<RegistroCsv>& linhas) {
    if (linhas.empty() || linhas[0].size() < _CABECALHO_ESPERADO.size()) return false;
    for (std::size_t i = 0; i < _CABECALHO_ESPERADO.size(); ++i) {
        if (normalizar_comparacao(linhas[0][i]) != _CABECALHO_ESPERADO[i]) return false;
    }
    return true;
}

// Cada sequência de "-", ".", ",", "*" e espaços (os do ASCII e os Unicode) vira um espaço só.
std::string trocar_separadores(std::string_view t) {
    // A Unicode blank takes several bytes in UTF-8, so it can only be recognised after decoding.
    // Pure ASCII text skips this and is handled byte by byte below.
    if (std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        // Espaço Unicode (o sem quebra do "UBER TRIP" salvo por planilha) também separa: a limpeza
        // que vem depois o apagaria e colaria as palavras.
        std::u32string saida;
        bool em_seq = false;
        for (char32_t c : decodificar_utf8(t)) {
            const bool sep = c == U'-' || c == U'.' || c == U',' || c == U'*' || eh_espaco(c);
            // Only the first separator of a run writes a blank: in "UBER *TRIP" the space writes
            // it and the "*" adds nothing, giving "UBER TRIP".
            if (sep && !em_seq) saida.push_back(U' ');
            if (!sep) saida.push_back(c);
            em_seq = sep;
        }
        return codificar_utf8(saida);
    }
    std::string s;
    s.reserve(t.size());
    bool em_sequencia = false;
    for (char c : t) {
        const bool sep = c == '-' || c == '.' || c == ',' || c == '*' ||
                         eh_espaco(static_cast<char32_t>(static_cast<unsigned char>(c)));
        if (sep) {
            if (!em_sequencia) s.push_back(' ');
            em_sequencia = true;
        } else {
            s.push_back(c);
            em_sequencia = false;
        }
    }
    return s;
}

std::vector<RegistroCsv> ler_texto(const std::string& bytes) {
    return ler_csv(decodificar(bytes, Codificacao::utf8_ou_windows1252));
}

}  // namespace

std::vector<RegistroCsv> _ler_linhas(const std::filesystem::path& caminho) {
    return ler_texto(ler_bytes(caminho));
}

// The extension is tested first, in any letter case, so other files are never opened. The heading
// test is the same one importar applies, which keeps the two in agreement.
bool detectar(const std::filesystem::path& caminho) {
    if (!termina_com(minusculas(caminho.string()), ".csv")) return false;
    const auto texto = ler_texto_inicial(caminho, Codificacao::utf8_ou_windows1252);
    if (!texto) return false;
    return cabecalho_confere(ler_csv(*texto));
}

// The file gives the due date as day and month only, so the year is worked out from the purchase
// dates, which must be in AAAA-MM-DD form. Due date and card are found independently: either may
// come back empty without affecting the other.
std::pair<std::string, std::string> _extrair_vencimento_e_cartao(const std::vector<RegistroCsv>& linhas,
                                                                 const std::vector<std::string>& datas_compras) {
    // Takes the last four digits even when other characters follow them: "**** 1234 " gives 1234,
    // and "12345678" gives 5678.
    static const RE2 FINAL_CARTAO("(\\d{4})\\D*$");
    std::optional<std::pair<int, int>> dia_mes;
    std::string cartao;
    for (std::size_t i = 0; i < std::min<std::size_t>(6, linhas.size()); ++i) {
        const RegistroCsv& r = linhas[i];
        if (r.empty() || r.size() < 2) continue;
        const std::string rotulo = normalizar_comparacao(r[0]);
        const std::string segundo = aparar_campo(r[1]);
        if (rotulo == "vencimento") {
            // Accepts exactly dd/mm. The digit tests also protect std::stoi, which throws on text
            // that is not a number.
            if (segundo.size() == 5 && segundo[2] == '/' && digitos(segundo.substr(0, 2)) &&
                digitos(segundo.substr(3, 2))) {
                dia_mes = {std::stoi(segundo.substr(0, 2)), std::stoi(segundo.substr(3, 2))};
            }
        } else if (rotulo.find("cartao") != std::string::npos) {
            std::string d;
            if (RE2::PartialMatch(segundo, FINAL_CARTAO, &d)) cartao = d;
        }
    }
    if (!dia_mes) return {std::string(), cartao};
    int ano = 0;
    if (!datas_compras.empty()) {
        // Compras de dezembro numa fatura que vence em janeiro: o vencimento é do ano seguinte.
        const std::string ultima = *std::max_element(datas_compras.begin(), datas_compras.end());
        ano = std::stoi(ultima.substr(0, 4));
        // With a latest purchase on 2024-12-28 and a due date of 10/01, 1 < 12 moves the year to
        // 2025. With a due date of 10/12 the year stays 2024.
        if (dia_mes->second < std::stoi(ultima.substr(5, 2))) ++ano;
    } else {
        ano = static_cast<int>(hoje().year());
    }
    // The calendar check needs the year found above, since 29/02 exists only in leap years. An
    // impossible date becomes an empty due date, not an error.
    const auto data = data_iso_valida(ano, dia_mes->second, dia_mes->first);
    return {data.value_or(std::string()), cartao};
}

// Reads the rows twice: the first pass collects purchase dates, because the due date derived from
// them goes into every record built by the second. An unusable file throws; a bad row only costs
// that row.
Leitura importar(const std::filesystem::path& caminho, const Progresso& progresso) {
    validar_arquivo_generico(caminho, EXTENSOES_PERMITIDAS);
    const std::vector<RegistroCsv> linhas = _ler_linhas(caminho);
    if (linhas.empty()) throw ArquivoInvalido("O arquivo está vazio.");
    if (!cabecalho_confere(linhas)) {
        throw ArquivoInvalido(
            "Este arquivo não parece ser uma fatura do Banco Inter -- esperava as colunas "
            "Descricao,Data,Cartao,Lançamento,Categoria,Tipo,Valor e não encontrei.");
    }

    std::vector<std::string> datas_compras;
    for (std::size_t i = 1; i < linhas.size(); ++i) {
        if (linhas[i].size() < 7) continue;
        if (const auto d = forma_data_compra(aparar_campo(linhas[i][1]))) {
            // Impossible dates are left out without a warning here, as the second pass reports
            // them.
            if (const auto iso = data_iso_valida(d->ano, d->mes, d->dia)) datas_compras.push_back(*iso);
        }
    }
    const auto [vencimento, cartao] = _extrair_vencimento_e_cartao(linhas, datas_compras);

    static const RE2 PARCELA("(?i)parcela\\s+(\\d{1,3})\\s*/\\s*(\\d{1,3})");
    Leitura saida;
    saida.lancamentos.reserve(linhas.size());
    // The subtraction cannot wrap around, because an empty file has already thrown.
    AvisoProgresso aviso_progresso(progresso, linhas.size() - 1);
    for (std::size_t i = 1; i < linhas.size(); ++i) {
        aviso_progresso.passo(i - 1);
        const std::size_t n = i + 1;
        // The limit counts accepted records, not rows read, so skipped rows do not use it up.
        if (saida.lancamentos.size() >= LINHAS_MAXIMAS) {
            saida.avisos.emplace_back("Arquivo truncado em 50.000 lançamentos por segurança.");
            break;
        }
        const RegistroCsv& r = linhas[i];
        if (r.size() < 7) continue;  // linhas de cartão, vencimento, em branco e total
        const std::string data_bruta = aparar_campo(r[1]);
        const auto forma = forma_data_compra(data_bruta);
        if (!forma) continue;
        const auto data = data_iso_valida(forma->ano, forma->mes, forma->dia);
        if (!data) {
            saida.avisos.push_back(
                fmt::format("Linha {}: data '{}' não existe no calendário, ignorada.", n, data_bruta));
            continue;
        }
        // Emptiness is tested after the clean-up, so a description made only of separators, such
        // as "***", also counts as missing.
        std::string descricao = sanitizar_texto(aparar_campo(trocar_separadores(r[3])));
        if (descricao.empty()) {
            saida.avisos.push_back(fmt::format("Linha {}: sem descrição, ignorada.", n));
            continue;
        }
        const ValorLido lido = ler_valor_brl(r[6]);
        if (lido.estado == EstadoValor::acima_do_limite) {
            saida.avisos.push_back(fmt::format(
                "Linha {}: valor '{}' acima do limite de R$ 999.999.999.999,99, ignorada.", n, aparar_campo(r[6])));
            continue;
        }
        if (lido.estado == EstadoValor::vazio || lido.estado == EstadoValor::ilegivel) {
            // Linha com data de compra nunca some calada.
            saida.avisos.push_back(
                fmt::format("Linha {}: valor '{}' não reconhecido, ignorada.", n, aparar_campo(r[6])));
            continue;
        }
        // Zero is dropped without a warning. The unreadable cases have already left the loop, so
        // this is a zero really read from the file.
        if (lido.valor == 0.0) continue;

        int atual = 1, total = 1;
        bool parcelado = false;
        if (r[5].find('/') != std::string::npos && RE2::PartialMatch(r[5], PARCELA, &atual, &total)) {
            // "Parcela 2/10" is an instalment; "Parcela 1/1" is not, since its total is 1.
            parcelado = total > 1 && atual >= 1 && atual <= total;
        } else {
            atual = total = 1;
        }
        // The sign alone separates the two kinds: positive amounts reduce the bill, negative ones
        // are purchases.
        if (lido.valor > 0) {
            // Must be worked out before descricao is moved into the record below. The stem matches
            // both "estorno" and "estornado".
            const bool estorno = normalizar_comparacao(descricao).find("estorn") != std::string::npos;
            saida.lancamentos.emplace_back(
                CamposLancamento{.tipo = "movimentacao",
                                 .descricao = std::move(descricao),
                                 .valor = lido.valor,
                                 .data = *data,
                                 .fonte = FONTE,
                                 .categoria = estorno ? "Crédito/estorno" : "Pagamento de fatura",
                                 .cartao_nome = cartao,
                                 .vencimento_fatura = vencimento,
                                 .abate_fatura = true});
        } else {
            // The sign has done its job, so a purchase of -45.90 is stored as 45.90.
            saida.lancamentos.emplace_back(CamposLancamento{.tipo = "despesa",
                                                            .descricao = std::move(descricao),
                                                            .valor = std::fabs(lido.valor),
                                                            .data = *data,
                                                            .fonte = FONTE,
                                                            .categoria = "Cartão",
                                                            .cartao_nome = cartao,
                                                            .parcelado = parcelado,
                                                            .parcela_atual = atual,
                                                            .parcelas_total = total,
                                                            .vencimento_fatura = vencimento});
        }
    }
    // A matching heading without any record is still a valid result: the caller gets an empty list
    // and this warning, not an exception.
    if (saida.lancamentos.empty()) {
        saida.avisos.emplace_back(
            "Reconheci o cabeçalho como fatura Inter, mas nenhuma linha tinha data de compra válida. Confira se o "
            "arquivo tem mesmo os lançamentos (e não só o resumo).");
    }
    // Runs once on the finished list, which is in file order and no longer holds the rows skipped
    // above.
    marcar_ocorrencias(saida.lancamentos);
    aviso_progresso.fim();
    return saida;
}

}  // namespace quillora::importadores::inter_fatura_csv
