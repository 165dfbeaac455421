// Importador da fatura do cartão Nubank em CSV.
#include "importadores/nubank_csv.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <optional>

#include "core/texto.h"
#include "importadores/csv.h"
#include "importadores/texto_arquivo.h"

namespace quillora::importadores::nubank_csv {

namespace {

// Turns a card invoice CSV into records, one row at a time, with a warning for each row it has to
// skip. The import finds the columns by their heading names and makes two passes over the rows.
// The first only collects valid dates, because the due date taken from the file name is checked
// against the latest of them; the second builds the records, which all carry that one due date.
// Detection is a lighter look at the first line alone. Dates must pass the shape check before the
// calendar check, which reads digits at fixed positions.
bool tem_forma_iso(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    // Skips positions 4 and 7, already known to be hyphens. Only the shape is judged: "2026-13-45"
    // passes here and is refused by iso_valida.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (t[i] < '0' || t[i] > '9') return false;
    }
    return true;
}

// Só para texto que já tem a forma AAAA-MM-DD.
std::optional<std::string> iso_valida(std::string_view t) {
    // Subtracts '0' without checking for a digit, hence the need for the shape check first. In
    // "2026-09-08", num(5, 2) gives 9.
    auto num = [&](std::size_t ini, std::size_t n) {
        int v = 0;
        for (std::size_t i = ini; i < ini + n; ++i) v = v * 10 + (t[i] - '0');
        return v;
    };
    return data_iso_valida(num(0, 4), num(5, 2), num(8, 2));
}

// A column that was not found or a row too short to reach it gives an empty string, so short rows
// end in the missing-field warning instead of an out-of-range read.
std::string campo(const RegistroCsv& r, std::optional<std::size_t> i) {
    return i && *i < r.size() ? r[*i] : std::string();
}

}  // namespace

bool detectar(const std::filesystem::path& caminho) {
    if (!termina_com(minusculas(caminho.string()), ".csv")) return false;
    const auto texto = ler_texto_inicial(caminho, Codificacao::utf8);
    if (!texto) return false;
    std::vector<std::string> nomes;
    for (const auto& p : dividir(minusculas(aparar_campo(primeira_linha(*texto))), ","))
        nomes.push_back(aparar_campo(p));
    // Looks for each expected name among those present, so extra columns do not prevent a match.
    for (const auto& c : COLUNAS_ESPERADAS) {
        if (std::find(nomes.begin(), nomes.end(), c) == nomes.end()) return false;
    }
    return true;
}

std::string _inferir_vencimento_fatura(const std::filesystem::path& caminho,
                                       const std::vector<std::string>& datas_compras) {
    static const RE2 DATA("(\\d{4})-(\\d{2})-(\\d{2})");
    const std::string nome = caminho.stem().string();
    int ano = 0, mes = 0, dia = 0;
    // Takes the leftmost match anywhere in the stem: "Nubank_2026-09-08" gives 2026, 9 and 8. If
    // that match is not a real date the result is empty, and no later match is tried.
    if (!RE2::PartialMatch(nome, DATA, &ano, &mes, &dia)) return {};
    const auto candidata = data_iso_valida(ano, mes, dia);
    if (!candidata) return {};
    if (!datas_compras.empty()) {
        // Text order equals date order only for AAAA-MM-DD strings, so the caller must pass
        // nothing else. With a latest date of 2026-09-10, a file named 2026-09-08 yields no due
        // date; an equal date is accepted.
        const auto ultima = *std::max_element(datas_compras.begin(), datas_compras.end());
        if (*candidata < ultima) return {};  // vencimento não vem antes das compras da fatura
    }
    return *candidata;
}

Leitura importar(const std::filesystem::path& caminho, const Progresso& progresso) {
    validar_arquivo_generico(caminho, EXTENSOES_PERMITIDAS);
    std::string texto;
    try {
        // A decoding failure is rethrown as ArquivoInvalido, the error the caller is promised for
        // a file that cannot be used.
        texto = decodificar(ler_bytes(caminho), Codificacao::utf8);
    } catch (const ErroCodificacao& e) {
        throw ArquivoInvalido(fmt::format("Não consegui ler o arquivo como texto (encoding): {}", e.what()));
    }
    std::vector<RegistroCsv> registros = ler_csv(texto);
    std::erase_if(registros, [](const RegistroCsv& r) { return r.empty(); });  // linha vazia não conta

    constexpr const char* NAO_E_FATURA =
        "Este arquivo não parece ser uma fatura Nubank -- esperava as colunas date,title,amount e não encontrei.";
    if (registros.empty()) throw ArquivoInvalido(NAO_E_FATURA);
    std::optional<std::size_t> col_data, col_titulo, col_valor;
    // When a heading name appears twice, the first column with it wins.
    for (std::size_t i = 0; i < registros[0].size(); ++i) {
        const std::string nome = aparar_campo(registros[0][i]);
        if (nome == "date" && !col_data) col_data = i;
        if (nome == "title" && !col_titulo) col_titulo = i;
        if (nome == "amount" && !col_valor) col_valor = i;
    }
    if (!col_data || !col_titulo || !col_valor) throw ArquivoInvalido(NAO_E_FATURA);

    std::vector<std::string> datas_compras;
    // Takes in every row with a real date, including credits and rows the main loop later drops
    // for another reason, such as a missing title.
    for (std::size_t i = 1; i < registros.size(); ++i) {
        const std::string d = aparar_campo(campo(registros[i], col_data));
        if (tem_forma_iso(d) && iso_valida(d)) datas_compras.push_back(d);
    }
    // Todas as compras de uma fatura vencem no mesmo dia, qualquer que seja a data da compra.
    const std::string vencimento = _inferir_vencimento_fatura(caminho, datas_compras);

    Leitura saida;
    saida.lancamentos.reserve(registros.size());
    // The heading is not counted as work; the subtraction cannot wrap because an empty list was
    // refused above.
    AvisoProgresso aviso_progresso(progresso, registros.size() - 1);
    for (std::size_t i = 1; i < registros.size(); ++i) {
        aviso_progresso.passo(i - 1);
        // Position among the non-empty records, with the heading as 1, so the first data row is
        // reported as 2. The limit below therefore counts the heading too.
        const std::size_t n = i + 1;
        if (n > LINHAS_MAXIMAS) {
            saida.avisos.emplace_back("Arquivo truncado em 50.000 linhas por segurança.");
            break;
        }
        const RegistroCsv& r = registros[i];
        const std::string data = aparar_campo(campo(r, col_data));
        // Cleaned before the test for emptiness, so a title that cleaning leaves blank counts as
        // missing.
        std::string titulo = sanitizar_texto(campo(r, col_titulo));
        if (data.empty() || titulo.empty()) {
            saida.avisos.push_back(fmt::format("Linha {}: sem data ou descrição, ignorada.", n));
            continue;
        }
        // Shape and calendar are tested apart to give different warnings: "08/09/2026" fails here,
        // "2026-02-30" fails in the next test.
        if (!tem_forma_iso(data)) {
            saida.avisos.push_back(fmt::format("Linha {}: data '{}' não está em formato ISO, ignorada.", n, data));
            continue;
        }
        if (!iso_valida(data)) {
            saida.avisos.push_back(fmt::format("Linha {}: data '{}' não existe no calendário, ignorada.", n, data));
            continue;
        }
        const std::string valor_bruto = campo(r, col_valor);
        const ValorLido lido = ler_valor_brl(valor_bruto);
        if (lido.estado == EstadoValor::acima_do_limite) {
            saida.avisos.push_back(
                fmt::format("Linha {}: valor '{}' acima do limite de R$ 999.999.999.999,99, ignorada.", n,
                            aparar_campo(valor_bruto)));
            continue;
        }
        // Any state other than lido becomes 0.0, which is not below zero, so such a row is
        // recorded as an expense of zero.
        const double valor = lido.estado == EstadoValor::lido ? lido.valor : 0.0;
        auto [sem_sufixo, atual, total] = extrair_parcela(titulo);

        if (valor < 0) {
            // Valor negativo na fatura é crédito (pagamento ou estorno), diga a descrição o que disser.
            const bool estorno = normalizar_comparacao(titulo).find("estorn") != std::string::npos;
            // The amount stays negative and abate_fatura marks it as reducing the invoice. The
            // refund test uses the normalised title and the stem "estorn", which covers both
            // "Estorno" and "estornado".
            saida.lancamentos.emplace_back(
                CamposLancamento{.tipo = "movimentacao",
                                 .descricao = std::move(sem_sufixo),
                                 .valor = valor,
                                 .data = data,
                                 .fonte = FONTE,
                                 .categoria = estorno ? "Crédito/estorno" : "Pagamento de fatura",
                                 .vencimento_fatura = vencimento,
                                 .abate_fatura = true});
        } else {
            // Only a total above 1 marks the purchase as split into instalments.
            saida.lancamentos.emplace_back(CamposLancamento{.tipo = "despesa",
                                                            .descricao = std::move(sem_sufixo),
                                                            .valor = valor,
                                                            .data = data,
                                                            .fonte = FONTE,
                                                            .categoria = "Cartão",
                                                            .parcelado = total > 1,
                                                            .parcela_atual = atual,
                                                            .parcelas_total = total,
                                                            .vencimento_fatura = vencimento});
        }
    }
    // Works on the whole list, so it has to follow the last record added.
    marcar_ocorrencias(saida.lancamentos);
    aviso_progresso.fim();
    return saida;
}

}  // namespace quillora::importadores::nubank_csv
