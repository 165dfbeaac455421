// Importador do extrato da conta Nubank em CSV.
#include "importadores/nubank_extrato_csv.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "core/texto.h"
#include "importadores/csv.h"
#include "importadores/texto_arquivo.h"

namespace quillora::importadores::nubank_extrato_csv {

namespace {

// Turns a bank account statement CSV into records, classifying each row by how its description
// begins. The import maps the normalised headings to columns, decides once for the whole file
// whether the identifier column can serve as the record key, and then handles the rows in order.
// The prefix table supplies a label, and the label decides whether the row becomes a paid expense
// or a movement. The sign of a movement comes from the amount in the file, not from the direction
// in the table. A row with no known prefix is still kept, with a warning, while one with a missing
// or unreadable field is skipped.
struct Prefixo {
    const char* prefixo;
    const char* rotulo;
    const char* direcao;
};

// Saídas primeiro, depois entradas; o primeiro prefixo que casa vence.
constexpr Prefixo PREFIXOS[] = {
    {"compra no debito", "Compra no débito", "saida"},
    {"debito em conta", "Débito em conta", "saida"},
    {"transferencia enviada", "Pix enviado", "saida"},
    {"aplicacao rdb", "Aplicação RDB", "saida"},
    {"pagamento de fatura", "Pagamento de fatura", "saida"},
    {"compra de acoes", "Compra de investimento (ações)", "saida"},
    {"compra de bdr", "Compra de investimento (BDR)", "saida"},
    {"compra de etf", "Compra de investimento (ETF)", "saida"},
    {"compra de fii", "Compra de investimento (FII)", "saida"},
    {"compra de cripto", "Compra de investimento (cripto)", "saida"},
    {"credito em conta", "Crédito em conta", "entrada"},
    {"transferencia recebida", "Pix recebido", "entrada"},
    {"resgate rdb", "Resgate RDB", "entrada"},
    {"reembolso recebido", "Reembolso Pix", "entrada"},
    {"valor adicionado", "Valor adicionado (Pix no crédito)", "entrada"},
};

// Rótulos que são compra com o cartão de débito: viram despesa já paga.
const std::set<std::string> CATEGORIAS_COMPRA_CARTAO{"Compra no débito"};

// Número decimal simples com ponto e sinal opcional ("-27.50", "1500", "+3.1").
std::optional<double> ler_decimal(std::string_view t) {
    std::size_t i = 0;
    bool negativo = false;
    // The sign is consumed here and kept apart from the digits, so a second sign reaches the
    // rejection in the loop.
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negativo = t[i++] == '-';
    std::string numero;
    bool ponto = false;
    bool digito = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            digito = true;
        } else if (c == '.' && !ponto) {
            ponto = true;
        } else {
            // One unexpected character refuses the whole text, with no attempt to guess
            // separators: "27,50" and "1.234.56" both give nothing.
            return std::nullopt;
        }
        numero.push_back(c);
    }
    // Refuses text made only of a sign or a point, such as "-" or ".".
    if (!digito) return std::nullopt;
    const double v = std::strtod(numero.c_str(), nullptr);
    // A run of digits too long for a double comes back as infinity and is treated as unreadable.
    if (!std::isfinite(v)) return std::nullopt;
    return negativo && v != 0.0 ? -v : v;  // "-0.00" é zero, sem sinal
}

// Counts code points, not bytes, so an accented letter is never cut in half: "ação" has 6 bytes
// but counts as 4. Text within the limit is returned unchanged.
std::string cortar_caracteres(const std::string& t, std::size_t n) {
    std::u32string cps = decodificar_utf8(t);
    if (cps.size() <= n) return t;
    cps.resize(n);
    return codificar_utf8(cps);
}

}  // namespace

// Headings and descriptions both go through this one function, which is why the expected column
// names and the table prefixes are written in lower case without accents. An entry added with an
// accent would not match.
std::string _normalizar(std::string_view texto) {
    return normalizar_comparacao(texto);
}

std::optional<std::pair<std::string, std::string>> _achar_prefixo(std::string_view alvo_normalizado) {
    // The scan stops at the first match. No current entry is the beginning of another, so order
    // starts to matter only if a shorter prefix such as "compra" is added: it would have to come
    // after the longer ones.
    for (const auto& p : PREFIXOS) {
        if (comeca_com(alvo_normalizado, p.prefixo)) return std::pair<std::string, std::string>{p.rotulo, p.direcao};
    }
    return std::nullopt;
}

bool detectar(const std::filesystem::path& caminho) {
    if (!termina_com(minusculas(caminho.string()), ".csv")) return false;
    const auto texto = ler_texto_inicial(caminho, Codificacao::utf8);
    if (!texto) return false;
    std::vector<std::string> nomes;
    // Normalising each name lets "Descrição" in the file match the expected "descricao".
    for (const auto& p : dividir(aparar_campo(primeira_linha(*texto)), ",")) nomes.push_back(_normalizar(p));
    for (const auto& c : COLUNAS_ESPERADAS) {
        if (std::find(nomes.begin(), nomes.end(), c) == nomes.end()) return false;
    }
    return true;
}

Leitura importar(const std::filesystem::path& caminho, const Progresso& progresso) {
    validar_arquivo_generico(caminho, EXTENSOES_PERMITIDAS);
    std::string texto;
    try {
        texto = decodificar(ler_bytes(caminho), Codificacao::utf8);
    } catch (const ErroCodificacao& e) {
        throw ArquivoInvalido(fmt::format("Não consegui ler o arquivo como texto (encoding): {}", e.what()));
    }
    std::vector<RegistroCsv> registros = ler_csv(texto);
    // Done before the emptiness test, so a file of nothing but empty records is refused like an
    // empty one.
    std::erase_if(registros, [](const RegistroCsv& r) { return r.empty(); });
    if (registros.empty()) throw ArquivoInvalido("Arquivo CSV vazio ou sem cabeçalho.");

    std::map<std::string, std::size_t> colunas;  // nome normalizado → coluna (o último vence)
    for (std::size_t i = 0; i < registros[0].size(); ++i) colunas[_normalizar(registros[0][i])] = i;
    // Only date, amount and description are required; the identifier column is optional and looked
    // up further down.
    for (const auto& c : COLUNAS_ESPERADAS) {
        if (!colunas.contains(c)) {
            throw ArquivoInvalido(
                "Este arquivo não parece ser um extrato de conta Nubank -- esperava as colunas Data, Valor e "
                "Descrição e não encontrei.");
        }
    }
    // Trims the cell and gives an empty string when the row is too short, so the checks below
    // treat an absent cell and a blank one alike.
    auto campo = [](const RegistroCsv& r, std::size_t i) { return i < r.size() ? aparar_campo(r[i]) : std::string(); };
    // The subscript would insert column 0 for an absent name; the check above guarantees that
    // these three names exist.
    const std::size_t col_data = colunas["data"];
    const std::size_t col_valor = colunas["valor"];
    const std::size_t col_desc = colunas["descricao"];

    // O extrato traz um identificador por movimento: quando ele existe em toda linha e não se
    // repete, é a chave do registro (duas corridas iguais no mesmo dia continuam sendo duas).
    std::optional<std::size_t> col_id;
    if (const auto it = colunas.find("identificador"); it != colunas.end()) {
        std::unordered_set<std::string> vistos;
        // A file with only the heading has no identifiers to judge, so it starts as false.
        bool unicos = registros.size() > 1;
        for (std::size_t i = 1; i < registros.size() && unicos; ++i) {
            const std::string id = campo(registros[i], it->second);
            // One blank or repeated identifier rules the column out for the whole file, and the
            // loop stops there. With identifiers a, b, a the third insert fails, col_id stays
            // unset and every record gets an empty key.
            unicos = !id.empty() && vistos.insert(id).second;
        }
        if (unicos) col_id = it->second;
    }

    Leitura saida;
    saida.lancamentos.reserve(registros.size());
    AvisoProgresso aviso_progresso(progresso, registros.size() - 1);
    for (std::size_t i = 1; i < registros.size(); ++i) {
        // Called before any skip, so ignored rows also advance the progress and cancelling can
        // take effect on any row.
        aviso_progresso.passo(i - 1);
        // Position among the non-empty records, with the heading as 1; the limit below counts the
        // heading as well.
        const std::size_t n = i + 1;
        if (n > LINHAS_MAXIMAS) {
            saida.avisos.emplace_back("Arquivo truncado em 50.000 linhas por segurança.");
            break;
        }
        const RegistroCsv& r = registros[i];
        const std::string data_bruta = campo(r, col_data);
        const std::string valor_bruto = campo(r, col_valor);
        const std::string desc_bruta = campo(r, col_desc);
        // Missing fields are caught before parsing, so that a blank cell and an unreadable one
        // produce different warnings.
        if (data_bruta.empty() || valor_bruto.empty() || desc_bruta.empty()) {
            saida.avisos.push_back(fmt::format("Linha {}: sem data, valor ou descrição, ignorada.", n));
            continue;
        }
        const auto data = ler_data_dia_mes_ano(data_bruta);
        if (!data) {
            saida.avisos.push_back(fmt::format("Linha {}: data '{}' não reconhecida, ignorada.", n, data_bruta));
            continue;
        }
        const auto valor = ler_decimal(valor_bruto);
        if (!valor) {
            saida.avisos.push_back(fmt::format("Linha {}: valor '{}' não reconhecido, ignorada.", n, valor_bruto));
            continue;
        }
        // The absolute value applies the same limit to money leaving and money entering.
        if (std::fabs(*valor) > VALOR_MAXIMO_IMPORTADO) {
            saida.avisos.push_back(fmt::format(
                "Linha {}: valor '{}' acima do limite de R$ 999.999.999.999,99, ignorada.", n, valor_bruto));
            continue;
        }
        std::string descricao = sanitizar_texto(desc_bruta);
        // The key stays empty when the identifiers were ruled out for the file, and each branch
        // below stores it as it is.
        const std::string chave = col_id ? chave_por_identificador(FONTE, campo(r, *col_id)) : std::string();
        // The prefix is sought in the raw description, normalised on its own; the cleaned copy is
        // only for storing and showing.
        const auto prefixo = _achar_prefixo(_normalizar(desc_bruta));
        if (!prefixo) {
            // Has to be built before the record, which moves the description away. Only the
            // warning is cut to 60 characters; the record keeps the full text.
            saida.avisos.push_back(
                fmt::format("Linha {}: '{}' tem data e valor mas nenhuma categoria conhecida -- gravado como "
                            "\"Lançamento não identificado\", revise manualmente.",
                            n, cortar_caracteres(descricao, 60)));
            saida.lancamentos.emplace_back(CamposLancamento{.tipo = "movimentacao",
                                                            .descricao = std::move(descricao),
                                                            .valor = *valor,
                                                            .data = *data,
                                                            .fonte = FONTE,
                                                            .categoria = "Lançamento não identificado",
                                                            .origem_import_id = chave});
        } else if (CATEGORIAS_COMPRA_CARTAO.contains(prefixo->first)) {
            // Tudo no extrato já aconteceu: compra no débito entra como despesa paga, nunca em aberto.
            saida.lancamentos.emplace_back(CamposLancamento{.tipo = "despesa",
                                                            .descricao = std::move(descricao),
                                                            .valor = std::fabs(*valor),
                                                            .data = *data,
                                                            .fonte = FONTE,
                                                            .categoria = "Cartão",
                                                            .origem_import_id = chave,
                                                            .pago = true});
        } else {
            // The amount keeps the sign of the file, so a sent transfer of "-50.00" stays -50.00,
            // whereas the debit purchase above stores "-27.50" as 27.50 because an expense is held
            // as a positive amount.
            saida.lancamentos.emplace_back(CamposLancamento{.tipo = "movimentacao",
                                                            .descricao = std::move(descricao),
                                                            .valor = *valor,
                                                            .data = *data,
                                                            .fonte = FONTE,
                                                            .categoria = prefixo->first,
                                                            .origem_import_id = chave});
        }
    }
    // Needs the finished list, so it must stay after the loop.
    marcar_ocorrencias(saida.lancamentos);
    // Also reached when the row limit ends the loop early, but not when an exception leaves the
    // function.
    aviso_progresso.fim();
    return saida;
}

}  // namespace quillora::importadores::nubank_extrato_csv
