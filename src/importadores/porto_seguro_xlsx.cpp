// Importador da fatura do cartão Porto Seguro em planilha.
#include "importadores/porto_seguro_xlsx.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

#include "core/texto.h"
#include "importadores/xlsx.h"
#include "importadores/zip_seguro.h"

namespace quillora::importadores::porto_seguro_xlsx {

namespace {

// O workbook.xml de uma fatura tem poucos kB; este teto só protege o reconhecimento.
constexpr std::size_t LIMITE_WORKBOOK = 8u * 1024 * 1024;

std::string minusculas_ascii(std::string_view t) {
    std::string s(t);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Aparado e em minúsculas; os acentos ficam ("cartão" não vira "cartao").
std::string normalizar(std::string_view t) {
    return minusculas(aparar(t));
}

bool contem_nome_preferido(std::string_view nome) {
    // Só letras ASCII formam "por fatura": baixar as ASCII basta e não depende de UTF-8 válido.
    return minusculas_ascii(nome).find(NOME_ABA_PREFERIDA) != std::string::npos;
}

std::string_view nome_local(const char* nome) {
    std::string_view n(nome);
    const auto p = n.rfind(':');
    return p == std::string_view::npos ? n : n.substr(p + 1);
}

// Procura em todo o documento um elemento <sheet> cujo nome tenha "por fatura".
struct ProcuraAba : pugi::xml_tree_walker {
    bool achou = false;
    bool for_each(pugi::xml_node& no) override {
        if (no.type() != pugi::node_element || nome_local(no.name()) != "sheet") return true;
        if (contem_nome_preferido(no.attribute("name").value())) achou = true;
        return !achou;
    }
};

const CelulaXlsx& celula(const std::vector<CelulaXlsx>& linha, std::size_t coluna) {
    static const CelulaXlsx vazia;
    return coluna < linha.size() ? linha[coluna] : vazia;
}

bool vazia(const CelulaXlsx& c) {
    return c.tipo == TipoCelula::vazia || aparar_campo(texto_celula(c)).empty();
}

bool digitos(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Como a data de uma linha foi lida: a data ISO, ou o texto que não deu data.
struct DataLida {
    std::optional<std::string> iso;
    std::string bruta;
    bool forma_de_data = false;  // parece data (dd/mm/aaaa, aaaa-mm-dd) mas não existe no calendário
};

// Célula de data ou data e hora dá seu dia; um texto "05/09/2026", "5/9/26" ou "2026-09-05"
// (com ou sem hora depois) dá a data que escreve, se ela existir. Qualquer outra coisa não é data:
// um registro nunca leva adiante uma data fora de AAAA-MM-DD.
DataLida ler_data(const CelulaXlsx& c) {
    DataLida d;
    d.bruta = aparar_campo(texto_celula(c));
    // Uma célula de data chega aqui como AAAA-MM-DD (com a hora depois de um "T") e passa pela mesma
    // conferência do calendário que um texto: um serial absurdo não vira data.
    const bool celula_de_data = c.tipo == TipoCelula::data || c.tipo == TipoCelula::data_hora;
    if (!celula_de_data && c.tipo != TipoCelula::texto) return d;
    d.forma_de_data = celula_de_data;
    std::string_view t = d.bruta;
    if (const auto p = t.find_first_of(" T"); p != std::string_view::npos) t = t.substr(0, p);
    if (t.size() == 10 && t[4] == '-' && t[7] == '-' && digitos(t.substr(0, 4)) && digitos(t.substr(5, 2)) &&
        digitos(t.substr(8, 2))) {
        d.forma_de_data = true;
        d.iso = data_iso_valida(std::stoi(std::string(t.substr(0, 4))), std::stoi(std::string(t.substr(5, 2))),
                                std::stoi(std::string(t.substr(8, 2))));
        return d;
    }
    static const RE2 DIA_MES_ANO("\\d{1,2}/\\d{1,2}/(?:\\d{2}|\\d{4})");
    if (RE2::FullMatch(t, DIA_MES_ANO)) {
        d.forma_de_data = true;
        d.iso = ler_data_dia_mes_ano(t, '/');
    }
    return d;
}

ValorLido ler_valor(const CelulaXlsx& c) {
    switch (c.tipo) {
        case TipoCelula::vazia:
            return {};
        case TipoCelula::numero: {
            if (!std::isfinite(c.numero)) return {EstadoValor::ilegivel, 0.0};
            if (std::fabs(c.numero) > VALOR_MAXIMO_IMPORTADO) return {EstadoValor::acima_do_limite, 0.0};
            return {EstadoValor::lido, parse_valor_brl(c.numero)};
        }
        case TipoCelula::texto:
            return ler_valor_brl(c.texto);
        default:
            return {EstadoValor::ilegivel, 0.0};
    }
}

// Número de parcela de uma célula: número (a fração é cortada) ou texto só de dígitos; fora de
// 0–999 ou qualquer outra coisa não é parcela.
std::optional<int> inteiro_da_celula(const CelulaXlsx& c) {
    if (c.tipo == TipoCelula::numero) {
        if (!std::isfinite(c.numero) || c.numero < 0.0 || c.numero >= 1000.0) return std::nullopt;
        return static_cast<int>(std::trunc(c.numero));
    }
    if (c.tipo == TipoCelula::texto) {
        const std::string t = aparar_campo(c.texto);
        if (digitos(t) && t.size() <= 3) return std::stoi(t);
    }
    return std::nullopt;
}

// O valor como aparece num aviso: número com duas casas (nunca "1e+13"), texto aparado.
std::string valor_para_aviso(const CelulaXlsx& c) {
    if (c.tipo == TipoCelula::numero && std::isfinite(c.numero)) return fmt::format("{:.2f}", c.numero);
    return aparar_campo(texto_celula(c));
}

}  // namespace

std::size_t _achar_aba_por_fatura(const std::vector<std::string>& abas) {
    for (std::size_t i = 0; i < abas.size(); ++i) {
        if (contem_nome_preferido(aparar(abas[i]))) return i;
    }
    throw ArquivoInvalido(
        "Não encontrei uma aba \"Por Fatura\" nesta planilha -- este adaptador só lê essa aba (a \"Por cartão\" "
        "tem os mesmos lançamentos duplicados, agrupados diferente).");
}

std::string _cartao_do_subtotal(const std::string& texto) {
    static const RE2 SUBTOTAL_CARTAO("(?i)subtotal\\s*-\\s*cart(?:ão|ao)\\s*(\\S+)");
    std::string cartao;
    if (!RE2::PartialMatch(texto, SUBTOTAL_CARTAO, &cartao)) return {};
    return aparar_campo(cartao);
}

bool detectar(const std::filesystem::path& caminho) {
    const std::string nome = caminho.string();
    if (nome.size() < 5 || minusculas_ascii(std::string_view(nome).substr(nome.size() - 5)) != ".xlsx") return false;
    try {
        validar_zip_seguro(caminho);
        ZipSeguro zip(caminho, LIMITE_WORKBOOK);
        if (!zip.contem("xl/workbook.xml")) return false;
        const std::string xml = zip.ler("xl/workbook.xml", LIMITE_WORKBOOK);
        // parse_minimal não decodifica referências de caractere: os nomes valem como escritos.
        pugi::xml_document doc;
        if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_minimal)) return false;
        ProcuraAba procura;
        doc.traverse(procura);
        return procura.achou;
    } catch (const std::exception&) {
        return false;
    }
}

Leitura importar(const std::filesystem::path& caminho, const Progresso& progresso) {
    validar_arquivo_generico(caminho, EXTENSOES_PERMITIDAS);
    validar_zip_seguro(caminho);

    LimitesXlsx limites;
    limites.linhas = LINHAS_MAXIMAS;  // as linhas contam do topo da aba, a partir de 1
    PlanilhaXlsx aba;
    {
        std::optional<LeitorXlsx> leitor;
        try {
            leitor.emplace(caminho.string(), limites);
        } catch (const ErroXlsx& e) {
            throw ArquivoInvalido(
                fmt::format("Não consegui abrir o .xlsx (arquivo corrompido ou inválido): {}", e.what()));
        }
        const std::size_t indice = _achar_aba_por_fatura(leitor->abas());
        try {
            aba = leitor->ler_aba(indice);
        } catch (const ErroXlsx& e) {
            throw ArquivoInvalido(
                fmt::format("Não consegui abrir o .xlsx (arquivo corrompido ou inválido): {}", e.what()));
        }
    }

    Leitura saida;
    saida.lancamentos.reserve(aba.linhas.size());
    AvisoProgresso aviso_progresso(progresso, aba.linhas.size());
    std::string cartao;
    std::string vencimento;
    for (std::size_t i = 0; i < aba.linhas.size(); ++i) {
        aviso_progresso.passo(i);
        const std::size_t n = i + 1;
        const std::vector<CelulaXlsx>& linha = aba.linhas[i];
        const CelulaXlsx& a = celula(linha, 0);
        const CelulaXlsx& c = celula(linha, 2);
        std::string descricao = sanitizar_texto(texto_celula(celula(linha, 1)));
        if (descricao.empty() && vazia(a) && vazia(c)) continue;  // linha em branco entre os meses
        const std::string normalizada = normalizar(descricao);

        if (normalizada == "total") {
            // Um "Total" abre a fatura de outro mês: o cartão do subtotal do mês anterior não vale mais
            // (o pagamento logo abaixo não é daquele cartão).
            cartao.clear();
            vencimento.clear();
            if (!vazia(a)) {
                const DataLida d = ler_data(a);
                if (d.iso) {
                    vencimento = *d.iso;
                } else {
                    saida.avisos.push_back(fmt::format(
                        "Linha {}: vencimento '{}' não reconhecido; os lançamentos deste mês ficam sem vencimento.", n,
                        d.bruta));
                }
            }
            continue;
        }
        if (std::string digitos_cartao = _cartao_do_subtotal(descricao); !digitos_cartao.empty()) {
            cartao = std::move(digitos_cartao);
            continue;
        }
        if (descricao.empty()) {
            // Sem descrição não há o que mostrar; se a linha tem data, ela não some calada (as linhas de
            // título do topo só têm texto na coluna A).
            if (ler_data(a).iso) saida.avisos.push_back(fmt::format("Linha {}: sem descrição, ignorada.", n));
            continue;
        }

        if (vazia(a)) {
            saida.avisos.push_back(fmt::format("Linha {}: lançamento '{}' sem data, ignorado.", n, descricao));
            continue;
        }
        const DataLida data = ler_data(a);
        if (!data.iso) {
            saida.avisos.push_back(
                data.forma_de_data
                    ? fmt::format("Linha {}: data '{}' não existe no calendário, ignorada.", n, data.bruta)
                    : fmt::format("Linha {}: data '{}' não reconhecida, ignorada.", n, data.bruta));
            continue;
        }
        const ValorLido valor = ler_valor(c);
        if (valor.estado == EstadoValor::acima_do_limite) {
            saida.avisos.push_back(fmt::format(
                "Linha {}: valor '{}' acima do limite de R$ 999.999.999.999,99, ignorada.", n, valor_para_aviso(c)));
            continue;
        }
        if (valor.estado != EstadoValor::lido) {
            saida.avisos.push_back(
                fmt::format("Linha {}: valor '{}' não reconhecido, ignorada.", n, valor_para_aviso(c)));
            continue;
        }

        if (normalizada == "pagamento" || valor.valor < 0) {
            // Numa fatura, valor negativo é crédito (pagamento ou estorno), diga o texto o que disser.
            saida.lancamentos.emplace_back(CamposLancamento{.tipo = "movimentacao",
                                                            .descricao = std::move(descricao),
                                                            .valor = valor.valor,
                                                            .data = *data.iso,
                                                            .fonte = FONTE,
                                                            .categoria = "Pagamento de fatura",
                                                            .cartao_nome = cartao,
                                                            .vencimento_fatura = vencimento,
                                                            .abate_fatura = true});
            continue;
        }
        int atual = inteiro_da_celula(celula(linha, 3)).value_or(1);
        int total = inteiro_da_celula(celula(linha, 4)).value_or(1);
        // "5/3" ou "0/10" não é parcela: a compra fica à vista.
        if (total < 2 || atual < 1 || atual > total) atual = total = 1;
        saida.lancamentos.emplace_back(CamposLancamento{.tipo = "despesa",
                                                        .descricao = std::move(descricao),
                                                        .valor = valor.valor,
                                                        .data = *data.iso,
                                                        .fonte = FONTE,
                                                        .categoria = "Cartão",
                                                        .cartao_nome = cartao,
                                                        .parcelado = total > 1,
                                                        .parcela_atual = atual,
                                                        .parcelas_total = total,
                                                        .vencimento_fatura = vencimento});
    }
    if (aba.truncada) saida.avisos.emplace_back("Planilha truncada em 50.000 linhas por segurança.");
    marcar_ocorrencias(saida.lancamentos);
    aviso_progresso.fim();
    return saida;
}

}  // namespace quillora::importadores::porto_seguro_xlsx
