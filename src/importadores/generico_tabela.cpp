// Importador genérico de tabelas em CSV ou xlsx.
#include "importadores/generico_tabela.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "core/texto.h"
#include "importadores/csv.h"
#include "importadores/texto_arquivo.h"
#include "importadores/xlsx.h"

namespace quillora::importadores::generico_tabela {

namespace {

// Ties one internal field name to the headings that stand for it. The headings are compared with
// text that has been through _normalizar, so a new entry must be lower case, without accents and
// with single blanks, or it can't match.
struct Sinonimos {
    // This is the key under which the column is stored in Colunas; importar looks the columns up
    // by the same literals ("data", "valor", "debito"...), so renaming one here means renaming it
    // there too.
    const char* campo;
    std::vector<std::string> nomes;
};

// Campos na ordem em que são tentados; dentro de cada campo, os sinônimos na ordem de preferência.
const std::vector<Sinonimos>& sinonimos() {
    // Built on the first call and shared afterwards, which is why the function can hand out a
    // reference. The order of the fields matters in the substring pass of _casar_coluna: "valor do
    // lancamento" contains both "valor" and "lancamento" and goes to valor because that field
    // comes earlier.
    static const std::vector<Sinonimos> lista{
        {"data",
         {"data", "date", "dia", "data lancamento", "data do lancamento", "data lanc", "data movimento",
          "data da movimentacao", "data compra", "data da compra", "data transacao", "data da transacao", "competencia",
          "data operacao"}},
        {"valor",
         {"valor", "amount", "value", "quantia", "montante", "valor r$", "valor (r$)", "valor lancamento",
          "valor da transacao", "vlr", "valor total"}},
        {"descricao",
         {"descricao", "description", "title", "titulo", "historico", "historico da conta", "lancamento",
          "estabelecimento", "detalhe", "detalhes", "memo", "observacao", "descricao do lancamento", "nome"}},
        {"debito", {"debito", "debit", "saida", "saidas", "valor debito", "pagamentos"}},
        {"credito", {"credito", "credit", "entrada", "entradas", "valor credito", "recebimentos"}},
        {"identificador", {"identificador", "id", "id transacao", "codigo", "documento", "nsu", "autenticacao"}},
        {"parcela", {"parcela", "parcelas", "installment", "parcelamento"}},
        {"cartao", {"cartao", "cartao final", "final do cartao", "final", "card", "ultimos digitos"}},
    };
    return lista;
}

// Como uma frase precisa casar: em qualquer lugar, começando numa fronteira de palavra, terminando
// numa, ou as duas coisas.
enum class Casamento { qualquer, inicio, fim, inteira };

// A phrase with no mode given matches in the middle of a word too. That lets a stem such as
// "transferencia enviad" cover both the masculine and feminine endings.
struct Frase {
    const char* texto;
    Casamento casamento = Casamento::qualquer;
};

// One classification rule: if one of its phrases is found in the description, the record takes
// this category and type.
struct ClassePalavras {
    std::vector<Frase> frases;
    // Reaches the final record for movements. An expense is stored by importar as "Cartão" or
    // "Diversos" instead, whatever is written here.
    const char* categoria;
    const char* tipo;
    // Matters for expenses read from a card invoice; in an account statement importar marks
    // expenses as paid regardless of this flag.
    bool pago;
};

// The order of the rules is part of their meaning, because _classificar stops at the first hit.
// Specific phrases must stay above general ones: "compra no debito" comes before "compra", and
// "juros sobre" (a yield) before "juros" (a charge). The phrases are written as _normalizar leaves
// text, lower case and without accents.
const std::vector<ClassePalavras>& palavras_chave() {
    using enum Casamento;
    static const std::vector<ClassePalavras> lista{
        {{{"compra no debito"}}, "Compra no débito", "despesa", true},
        {{{"debito automatico"}}, "Débito automático", "despesa", true},
        {{{"debito em conta"}}, "Débito em conta", "despesa", true},
        {{{"pix enviad", inicio}, {"enviado pelo pix"}, {"enviada pelo pix"}, {"transferencia enviada pelo pix"}},
         "Pix enviado",
         "movimentacao",
         false},
        {{{"pix recebid", inicio}, {"recebido pelo pix"}, {"recebida pelo pix"}, {"transferencia recebida pelo pix"}},
         "Pix recebido",
         "movimentacao",
         false},
        {{{"transferencia enviad"}, {"ted enviad", inicio}, {"doc enviad", inicio}},
         "Transferência enviada",
         "movimentacao",
         false},
        {{{"transferencia recebid"}, {"ted recebid", inicio}, {"doc recebid", inicio}},
         "Transferência recebida",
         "movimentacao",
         false},
        {{{"pagamento de fatura"}, {"pagamento recebido"}, {"pagamento efetuado"}, {"pagto fatura"}},
         "Pagamento de fatura",
         "movimentacao",
         false},
        {{{"estorno"}, {"reembolso"}, {"devolucao"}}, "Crédito/estorno", "movimentacao", false},
        {{{"resgate"}}, "Resgate RDB", "movimentacao", false},
        {{{"aplicacao"}}, "Aplicação RDB", "movimentacao", false},
        {{{"compra de acoes"},
          {"compra de bdr"},
          {"compra de etf"},
          {"compra de fii"},
          {"compra de cripto"},
          {"compra de titulo"}},
         "Compra de investimento",
         "movimentacao",
         false},
        {{{"rendimento"}, {"juros sobre"}, {"remuneracao"}}, "Rendimento", "movimentacao", false},
        {{{"credito em conta"}, {"deposito"}}, "Crédito em conta", "movimentacao", false},
        {{{"boleto", inteira}}, "Boleto", "despesa", true},
        {{{"saque"}}, "Saque", "despesa", true},
        {{{"anuidade"}}, "Anuidade", "despesa", false},
        {{{"mensalidade"}, {"tarifa"}, {"taxa de"}}, "Tarifa/mensalidade", "despesa", true},
        {{{"juros"}, {"multa"}, {"iof", inteira}, {"encargo"}, {"mora"}}, "Juros/encargo", "despesa", false},
        {{{"compra", fim}, {"compras", inteira}}, "Compra", "despesa", false},
    };
    return lista;
}

// Letra ou dígito (bytes acima de 127 são parte de uma letra acentuada em UTF-8).
bool eh_de_palavra(char c) {
    // Plain char may be signed, in which case bytes above 127 would be negative and the test
    // against 0x80 would fail; the cast avoids that.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Looks at successive occurrences of the phrase until one respects the word boundaries that its
// mode asks for.
bool casa_frase(std::string_view texto, const Frase& f) {
    const std::string_view frase = f.texto;
    const bool quer_inicio = f.casamento == Casamento::inicio || f.casamento == Casamento::inteira;
    const bool quer_fim = f.casamento == Casamento::fim || f.casamento == Casamento::inteira;
    // A rejected occurrence does not end the search. With "iof" as a whole word in "biofarma iof",
    // the hit at position 1 fails because "b" precedes it, the search resumes at position 2 and
    // the hit at position 9 is accepted.
    for (std::size_t pos = texto.find(frase); pos != std::string_view::npos; pos = texto.find(frase, pos + 1)) {
        const std::size_t fim = pos + frase.size();
        if (quer_inicio && pos > 0 && eh_de_palavra(texto[pos - 1])) continue;
        if (quer_fim && fim < texto.size() && eh_de_palavra(texto[fim])) continue;
        return true;
    }
    return false;
}

// Só dígitos ASCII, entre 1 e `maximo` deles.
std::optional<int> inteiro_curto(std::string_view t, std::size_t maximo) {
    // The length limit also protects the arithmetic below: up to nine digits fit in a 32-bit int,
    // so a caller must not pass a larger maximum. Signs and blanks are refused, as they are not
    // digits.
    if (t.empty() || t.size() > maximo) return std::nullopt;
    int v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Returns the ISO date of "a<sep>b<sep>c" read in the given order, whether it had that shape.
struct FormaData {
    // Describes one way of writing a date: the separator, whether the year or the day comes first,
    // and the exact number of year digits. The month is in the middle in both orders.
    char separador;
    bool ano_primeiro;
    std::size_t digitos_ano;
};

// A text fits at most one of these shapes, since they differ in separator, in the side of the year
// or in its length. "2026/08/05" fails the two day-first shapes with "/" (its last part is not
// four digits long, and its first part is too long for a day) and is taken by the last one.
// Day-first is the reading given to "05/08/2026": 5 August.
constexpr FormaData FORMAS_DATA[] = {
    {'/', false, 4}, {'-', true, 4}, {'-', false, 4}, {'.', false, 4}, {'/', false, 2}, {'/', true, 4},
};

// Splits the text at the two separators and checks the shape before the calendar. An empty result
// with forma_valida false means "not this shape", which lets _converter_data try the next one.
DataLida ler_forma(std::string_view t, const FormaData& forma) {
    const auto p1 = t.find(forma.separador);
    if (p1 == std::string_view::npos) return {};
    const auto p2 = t.find(forma.separador, p1 + 1);
    // Exactly two separators are required, so "1/2/3/2026" is refused instead of being read in
    // part.
    if (p2 == std::string_view::npos || t.find(forma.separador, p2 + 1) != std::string_view::npos) return {};
    const std::string_view a = t.substr(0, p1), b = t.substr(p1 + 1, p2 - p1 - 1), c = t.substr(p2 + 1);
    const std::string_view ano_txt = forma.ano_primeiro ? a : c;
    const std::string_view dia_txt = forma.ano_primeiro ? c : a;
    // The year must have the exact length, while day and month may have one or two digits. This is
    // what tells "05/08/26" from "05/08/2026".
    if (ano_txt.size() != forma.digitos_ano) return {};
    const auto ano = inteiro_curto(ano_txt, forma.digitos_ano);
    const auto mes = inteiro_curto(b, 2);
    const auto dia = inteiro_curto(dia_txt, 2);
    if (!ano || !mes || !dia) return {};
    const int ano_completo = forma.digitos_ano == 2 ? ano_de_dois_digitos(*ano) : *ano;
    // A date with the right shape that doesn't exist, such as "31/02/2026", comes back as an empty
    // text with forma_valida true. The importer relies on this pair to give the warning about the
    // calendar instead of the one about an unrecognised date.
    return {data_iso_valida(ano_completo, *mes, *dia).value_or(""), true};
}

// Used on a date cell that could not be read: with a digit in it the row deserves a warning,
// without one it is taken for a title or footnote and dropped silently.
bool tem_digito(std::string_view t) {
    return std::any_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Texto de parcela em qualquer lugar: "3/10", "3 / 10", "3 de 10".
const RE2& padrao_parcela() {
    // Compiled once and shared. Each number is limited to three digits, which keeps the later
    // std::stoi calls within range.
    static const RE2 re(R"((\d{1,3})\s*(?:/|\s+de\s+)\s*(\d{1,3}))");
    return re;
}

// Final do cartão citado na descrição: "final 1234", "**** 1234", "terminado em 1234", "final nº 1234".
const RE2& padrao_cartao() {
    // The closing word boundary refuses a longer number: "final 12345" gives no card rather than
    // "1234". The boundary before "final" likewise keeps "semifinal 2024" from matching. The byte
    // escapes are the UTF-8 forms of the bullet and of the ordinal and degree signs.
    static const RE2 re(
        "(?i)(?:\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2|\\*{4}|\\bfinalizado(?:\\s*em)?|\\bfinal(?:\\s*em)?|"
        "\\bterminad[oa]\\s+em)\\s*n?(?:\xC2\xBA|o|\xC2\xB0|\\.)?\\s*(\\d{4})\\b");
    return re;
}

// Os quatro dígitos de uma célula de cartão cujo único trecho de dígitos tem exatamente quatro.
std::optional<std::string> digitos_do_cartao(std::string_view t) {
    // Counts runs of digits as well as the digits. "**** 1234" has one run of four and gives
    // "1234"; "12 34" also has four digits but in two runs, and "12345" is one run of five, so
    // both give nothing.
    std::string digitos;
    int trechos = 0;
    bool em_trecho = false;
    for (char c : t) {
        const bool d = c >= '0' && c <= '9';
        if (d) {
            if (!em_trecho) ++trechos;
            digitos.push_back(c);
        }
        em_trecho = d;
    }
    if (trechos != 1 || digitos.size() != 4) return std::nullopt;
    return digitos;
}

// Tira das pontas espaços, "-", "–" e "|" (o que sobra de "LOJA - final 1234").
std::string aparar_separadores(std::string_view t) {
    // The dash takes three bytes in UTF-8, so it is compared and removed as a unit; removing
    // single bytes would leave a broken character behind.
    static const std::string_view TRAVESSAO = "\xE2\x80\x93";
    bool mudou = true;
    // Each turn takes at most one separator from each end, and the loop goes on until a turn
    // removes nothing, so mixed endings such as " - |" disappear whole.
    while (mudou && !t.empty()) {
        mudou = false;
        if (t.front() == ' ' || t.front() == '-' || t.front() == '|' || t.front() == '\t') {
            t.remove_prefix(1);
            mudou = true;
        } else if (t.starts_with(TRAVESSAO)) {
            t.remove_prefix(TRAVESSAO.size());
            mudou = true;
        }
        // The front step may have consumed the last character, and back() on an empty view is
        // undefined.
        if (t.empty()) break;
        if (t.back() == ' ' || t.back() == '-' || t.back() == '|' || t.back() == '\t') {
            t.remove_suffix(1);
            mudou = true;
        } else if (t.ends_with(TRAVESSAO)) {
            t.remove_suffix(TRAVESSAO.size());
            mudou = true;
        }
    }
    return std::string(t);
}

// Expects normalised text and accepts the word only at the start and as a whole word: "total da
// fatura" and "saldo: 10" are summaries, "totalpass" is not. "subtotal" needs its own entry
// because it doesn't begin with "total".
bool eh_linha_de_resumo(std::string_view normalizada) {
    for (std::string_view palavra : {"total", "subtotal", "saldo", "resumo", "limite"}) {
        if (normalizada.starts_with(palavra) &&
            (normalizada.size() == palavra.size() || !eh_de_palavra(normalizada[palavra.size()])))
            return true;
    }
    return false;
}

// Gives a cell by field name and hides two kinds of absence: a column that the header lacks and a
// row shorter than the header. Both yield the same static empty cell, so callers need no check.
// Otherwise the reference points into the row and lives as long as the row does.
const Celula& celula(const LinhaTabela& linha, const Colunas& colunas, const char* campo) {
    static const Celula VAZIA;
    const auto it = colunas.find(campo);
    if (it == colunas.end() || it->second >= linha.size()) return VAZIA;
    return linha[it->second];
}

// A typed date or number makes the row count as filled even if its text is blank. A row with no
// cells is empty as well, since all_of is true for an empty range.
bool linha_vazia(const LinhaTabela& linha) {
    return std::all_of(linha.begin(), linha.end(),
                       [](const Celula& c) { return !c.data && !c.numero && aparar_campo(c.texto).empty(); });
}

// Até tantos números de linha numa lista de aviso; o resto vira "e mais N".
std::string listar_linhas(const std::vector<std::size_t>& linhas) {
    // Keeps a warning short for a file with many such rows: 23 numbers are shown as the first 20
    // followed by " e mais 3".
    constexpr std::size_t MOSTRADAS = 20;
    std::string s;
    for (std::size_t i = 0; i < linhas.size() && i < MOSTRADAS; ++i) {
        if (i > 0) s += ", ";
        s += std::to_string(linhas[i]);
    }
    if (linhas.size() > MOSTRADAS) s += fmt::format(" e mais {}", linhas.size() - MOSTRADAS);
    return s;
}

// "50031" → "50.031".
std::string com_milhares(std::size_t n) {
    std::string s = std::to_string(n);
    // Inserts from right to left, so the positions still to be visited don't shift: "1234567"
    // becomes "1234.567" and then "1.234.567". The test i > 3 prevents a leading dot for three
    // digits or fewer.
    for (std::size_t i = s.size(); i > 3; i -= 3) s.insert(i - 3, 1, '.');
    return s;
}

std::string valor_como_texto(const Celula& c) {
    // Número da planilha por extenso: "1e+13" não diz nada a quem lê o aviso.
    return c.numero ? fmt::format("{:.2f}", *c.numero) : aparar_campo(c.texto);
}

// Valor de uma célula: o número guardado pela planilha ou o texto lido como dinheiro.
ValorLido valor_da_celula(const Celula& c) {
    if (c.numero) {
        // Must come before the limit test: a comparison with NaN is false, so NaN would pass the
        // limit and be taken as a read value.
        if (!std::isfinite(*c.numero)) return {EstadoValor::ilegivel, 0.0};
        if (std::fabs(*c.numero) > VALOR_MAXIMO_IMPORTADO) return {EstadoValor::acima_do_limite, *c.numero};
        return {EstadoValor::lido, *c.numero};
    }
    return _converter_valor(c.texto);
}

// Uma linha lida, antes de saber se o arquivo é extrato ou fatura.
struct LinhaLida {
    // Keeps a row between the two passes of importar. The meaning of its sign depends on the whole
    // file, so no record can be built until the last row has been read.
    std::size_t numero;
    std::string data;
    // Still has the sign found in the file, or credit minus debit when it came from those two
    // columns.
    double valor;
    std::string descricao;
    // Normalised from the raw description, before the instalment suffix and the card ending are
    // taken off, so classification sees the full wording.
    std::string normalizada;
    bool parcelado;
    int parcela_atual;
    int parcelas_total;
    std::string cartao;
    std::string identificador;
};

}  // namespace

std::string _normalizar(std::string_view texto) {
    return normalizar_comparacao(texto);
}

// Claims no file: the answer is false for whatever path it gets, and the file isn't opened.
bool detectar(const std::filesystem::path&) {
    return false;
}

Tabela _ler_linhas_csv(const std::filesystem::path& caminho) {
    std::string texto;
    try {
        texto = decodificar(ler_bytes(caminho), Codificacao::utf8_ou_windows1252);
    } catch (const ErroCodificacao& e) {
        // Turns the decoding error into ArquivoInvalido, the type whose message is shown to the
        // user as it stands.
        throw ArquivoInvalido(fmt::format("Não consegui ler o arquivo como texto (encoding): {}", e.what()));
    }
    // The first 8000 bytes are enough to choose the separator. The cut may fall inside a line,
    // which detectar_separador handles by leaving out the incomplete last line when there are
    // others.
    const char separador = detectar_separador(std::string_view(texto).substr(0, 8000));
    Tabela t;
    std::vector<RegistroCsv> registros = ler_csv(texto, separador);
    t.linhas.reserve(registros.size());
    t.numeros.reserve(registros.size());
    for (std::size_t i = 0; i < registros.size(); ++i) {
        LinhaTabela linha;
        linha.reserve(registros[i].size());
        for (auto& campo : registros[i]) linha.push_back(Celula{std::move(campo)});
        t.linhas.push_back(std::move(linha));
        // Numbers the records from 1 and counts blank ones too, so warnings point to the line seen
        // in an editor as long as no quoted field earlier in the file contains a line break.
        t.numeros.push_back(i + 1);
    }
    return t;
}

// Reads the tabs one by one and returns the one whose header recognises the most, with its row
// numbers and warnings.
Tabela _ler_linhas_xlsx(const std::filesystem::path& caminho) {
    // Runs before the workbook is opened, so a file that declares too much uncompressed content is
    // refused before its sheets are expanded.
    validar_zip_seguro(caminho);
    try {
        // Cabe o preâmbulo antes do cabeçalho e ainda os 50.000 lançamentos abaixo dele.
        LimitesXlsx limites;
        // The rows searched for a header and the header itself must not use up the allowance for
        // records, hence the sum rather than LINHAS_MAXIMAS alone.
        limites.linhas = LINHAS_MAXIMAS + LINHAS_PROCURA_CABECALHO + 1;
        LeitorXlsx leitor(caminho.string(), limites);
        std::optional<Tabela> melhor;
        long long melhor_pontos = -1;
        bool alguma_com_linhas = false;
        for (std::size_t a = 0; a < leitor.abas().size(); ++a) {
            const PlanilhaXlsx aba = leitor.ler_aba(a);
            Tabela t;
            t.linhas.reserve(aba.linhas.size());
            for (std::size_t i = 0; i < aba.linhas.size(); ++i) {
                LinhaTabela linha;
                linha.reserve(aba.linhas[i].size());
                for (const CelulaXlsx& c : aba.linhas[i]) {
                    // The text is kept beside the typed value because header matching works on
                    // text. For the rows below, the date or number wins, which avoids reading a
                    // formatted text back.
                    Celula cel{texto_celula(c)};
                    if (c.tipo == TipoCelula::data || c.tipo == TipoCelula::data_hora) cel.data = data_iso(c);
                    if (c.tipo == TipoCelula::numero) cel.numero = c.numero;
                    linha.push_back(std::move(cel));
                }
                t.linhas.push_back(std::move(linha));
                t.numeros.push_back(i + 1);
            }
            if (aba.truncada) {
                t.avisos.push_back(fmt::format(
                    "A aba '{}' passa de {} linhas: só as primeiras foram lidas, o resto ficou de fora por segurança.",
                    sanitizar_texto(aba.nome, 60), com_milhares(limites.linhas)));
            }
            // Must be noted before the table is moved into melhor further down.
            if (!t.linhas.empty()) alguma_com_linhas = true;
            const auto [cabecalho, colunas] = _achar_cabecalho(t.linhas);
            // One recognised column is worth 1000 rows: a tab with 4 columns and 30 rows scores
            // 4030 and beats one with 3 columns and 900 rows, at 3900. A tab without a header gets
            // -1, which can't exceed the starting -1, so melhor holds nothing but tabs with a
            // header.
            const long long pontos =
                cabecalho ? static_cast<long long>(colunas.size()) * 1000 + static_cast<long long>(t.linhas.size())
                          : -1;
            // The strict comparison keeps the earlier tab on a tie. Warnings travel inside the
            // table, so those of tabs not chosen are dropped with them.
            if (pontos > melhor_pontos) {
                melhor_pontos = pontos;
                melhor = std::move(t);
            }
        }
        if (melhor) return std::move(*melhor);
        Tabela vazia;
        // Há linhas mas nenhum cabeçalho: devolve uma linha qualquer para a recusa certa.
        if (alguma_com_linhas) {
            // This placeholder row is not blank, so importar gets past its empty-file test, finds
            // no header and reports the missing columns. Without it, a workbook full of unrelated
            // data would be called empty.
            vazia.linhas.push_back(LinhaTabela{Celula{"-"}});
            vazia.numeros.push_back(1);
        }
        return vazia;
    } catch (const ErroXlsx& e) {
        throw ArquivoInvalido(fmt::format("Não consegui abrir a planilha: {}", e.what()));
    }
}

std::optional<std::string> _casar_coluna(std::string_view nome) {
    if (nome.empty()) return std::nullopt;
    // The exact pass goes over the whole list before any substring is tried. "valor debito" is
    // thus recognised as debito; by substring it would fall to valor, which comes earlier.
    for (const auto& s : sinonimos()) {
        if (std::find(s.nomes.begin(), s.nomes.end(), nome) != s.nomes.end()) return std::string(s.campo);
    }
    for (const auto& s : sinonimos()) {
        for (const auto& n : s.nomes) {
            // Short names such as "id", "dia" and "nsu" take part in the exact pass alone. Inside
            // other words they would hit by accident: "cidade" contains "id".
            if (n.size() >= 4 && nome.find(n) != std::string_view::npos) return std::string(s.campo);
        }
    }
    return std::nullopt;
}

// Picks, among the first rows, the one that names the most fields, which skips the title and
// account lines banks put above the table. Gives no row and no columns when none qualifies.
std::pair<std::optional<std::size_t>, Colunas> _achar_cabecalho(const std::vector<LinhaTabela>& linhas) {
    std::optional<std::size_t> melhor;
    Colunas melhores;
    for (std::size_t i = 0; i < linhas.size() && i < LINHAS_PROCURA_CABECALHO; ++i) {
        Colunas colunas;
        for (std::size_t c = 0; c < linhas[i].size(); ++c) {
            // emplace doesn't replace an existing entry, so when two headings map to the same
            // field the leftmost column is used.
            if (const auto campo = _casar_coluna(_normalizar(linhas[i][c].texto))) colunas.emplace(*campo, c);
        }
        // A date and some form of amount are the minimum for a header; a row that merely mentions
        // "data" in a sentence does not qualify.
        const bool qualifica = colunas.contains("data") &&
                               (colunas.contains("valor") || colunas.contains("debito") || colunas.contains("credito"));
        // On equal counts the earlier row stays, because the comparison is strict.
        if (qualifica && (!melhor || colunas.size() > melhores.size())) {
            melhor = i;
            melhores = std::move(colunas);
        }
    }
    return {melhor, melhor ? melhores : Colunas{}};
}

DataLida _converter_data(std::string_view valor) {
    std::string t = aparar_campo(valor);
    // Drops a time written after a blank: "05/08/2026 14:30" is read as "05/08/2026".
    if (const auto espaco = t.find(' '); espaco != std::string::npos) t.resize(espaco);
    // "2026-08-05T14:30:00": a hora do formato ISO vem colada à data por um "T".
    if (t.size() > 11 && t[4] == '-' && t[7] == '-' && t[10] == 'T') t.resize(10);
    if (t.empty()) return {};
    for (const auto& forma : FORMAS_DATA) {
        const DataLida lida = ler_forma(t, forma);
        // Stops at the first shape that fits, even if the date does not exist, so the caller
        // learns that the text was a date and was wrong.
        if (lida.forma_valida) return lida;
    }
    return {};
}

namespace {

// Extratos de vários bancos marcam a direção com uma letra depois do número ("150,00 D",
// "1.234,56C"): débito é dinheiro que saiu (negativo), crédito o que entrou. Devolve o texto sem a
// letra e o sinal que ela pede (0 quando não há letra).
std::pair<std::string_view, int> letra_de_direcao(std::string_view valor) {
    while (!valor.empty() && (valor.back() == ' ' || valor.back() == '\t')) valor.remove_suffix(1);
    if (valor.size() < 2) return {valor, 0};
    const char letra = valor.back();
    // D gives -1 and C gives 1 in either case; another ending leaves the text as it came.
    const int sinal = (letra == 'D' || letra == 'd') ? -1 : (letra == 'C' || letra == 'c') ? 1 : 0;
    if (sinal == 0) return {valor, 0};
    std::string_view resto = valor.substr(0, valor.size() - 1);
    while (!resto.empty() && resto.back() == ' ') resto.remove_suffix(1);
    // The letter counts as a direction only straight after a digit, blanks aside. "150,00 D" gives
    // "150,00" and -1, while a text such as "ABD" is returned whole with 0.
    if (resto.empty() || !std::isdigit(static_cast<unsigned char>(resto.back()))) return {valor, 0};
    // The returned view points into the caller's text and must not outlive it.
    return {resto, sinal};
}

ValorLido ler_com_separadores(std::string_view valor) {
    // Com vírgula e ponto, o último dos dois é o decimal: "1.234,56" é brasileiro, mas "1,234.56" (planilha
    // exportada em inglês) tem vírgulas de milhar, que saem antes da leitura comum.
    const auto ultima_virgula = valor.rfind(',');
    const auto ultimo_ponto = valor.rfind('.');
    // In "1,234.56" the comma is at 1 and the dot at 5, so the commas go and "1234.56" is read. In
    // "1.234,56" the comma comes last and the text passes through unchanged.
    if (ultima_virgula != std::string_view::npos && ultimo_ponto != std::string_view::npos &&
        ultimo_ponto > ultima_virgula) {
        std::string sem_virgulas(valor);
        std::erase(sem_virgulas, ',');
        return ler_valor_brl(sem_virgulas);
    }
    return ler_valor_brl(valor);
}

}  // namespace

ValorLido _converter_valor(std::string_view valor) {
    const auto [numero, sinal] = letra_de_direcao(valor);
    ValorLido lido = ler_com_separadores(numero);
    // The letter overrides a sign already in the text: "-150,00 D" stays -150 instead of turning
    // positive. Unreadable and over-limit results keep their state untouched.
    if (sinal != 0 && lido.estado == EstadoValor::lido) lido.valor = sinal * std::abs(lido.valor);
    return lido;
}

// Takes text already normalised and returns the first rule that hits, or nothing when the
// description has no known phrase, as with a bare shop name.
std::optional<Classe> _classificar(std::string_view texto) {
    for (const auto& classe : palavras_chave()) {
        for (const auto& f : classe.frases) {
            if (casa_frase(texto, f)) return Classe{classe.categoria, classe.tipo, classe.pago};
        }
    }
    return std::nullopt;
}

// Works in two passes. The first turns rows into LinhaLida and collects warnings; then the signs
// of the whole file decide between statement and invoice, and the second builds the records.
// Refused files raise ArquivoInvalido and a cancelled reading raises ImportacaoCancelada, with
// nothing returned in either case.
Leitura importar(const std::filesystem::path& caminho, const Progresso& progresso) {
    validar_arquivo_generico(caminho, EXTENSOES_PERMITIDAS);
    const bool eh_xlsx = termina_com(minusculas(caminho.string()), ".xlsx");
    Tabela tabela = eh_xlsx ? _ler_linhas_xlsx(caminho) : _ler_linhas_csv(caminho);
    // Checked before the header so that a blank file gets its own message; a table with no rows at
    // all also passes this test.
    if (std::all_of(tabela.linhas.begin(), tabela.linhas.end(), linha_vazia))
        throw ArquivoInvalido("O arquivo está vazio.");

    const auto [cabecalho, colunas] = _achar_cabecalho(tabela.linhas);
    if (!cabecalho) {
        throw ArquivoInvalido(
            "Não encontrei as colunas necessárias neste arquivo. Preciso de pelo menos uma coluna de DATA e uma de "
            "VALOR (a de descrição é muito recomendada). Os nomes podem variar (Data/Date/Dia, "
            "Valor/Amount/Débito/Crédito, Descrição/Histórico/Lançamento) e a ordem não importa -- mas alguma delas "
            "precisa existir no cabeçalho.");
    }

    // A debit, credit or balance column settles that the file is an account statement, whatever
    // the signs say. Balance headings have no entry among the synonyms, so the header row is
    // scanned for them here.
    bool coluna_de_extrato = colunas.contains("debito") || colunas.contains("credito");
    for (const Celula& c : tabela.linhas[*cabecalho]) {
        const std::string n = _normalizar(c.texto);
        if (n.starts_with("saldo") || n == "balance") coluna_de_extrato = true;
    }

    Leitura saida = {{}, std::move(tabela.avisos)};
    std::vector<LinhaLida> lidas;
    std::vector<std::size_t> linhas_de_resumo;
    const bool tem_valor = colunas.contains("valor");
    const bool tem_deb_cred = colunas.contains("debito") || colunas.contains("credito");
    // Counts the rows below the header, blank ones included. It can't go below zero, as the header
    // is itself one of the rows.
    const std::size_t total = tabela.linhas.size() - *cabecalho - 1;
    AvisoProgresso aviso_progresso(progresso, total);
    for (std::size_t i = *cabecalho + 1; i < tabela.linhas.size(); ++i) {
        // Placed ahead of the continue statements so that skipped rows also advance the progress.
        aviso_progresso.passo(i - *cabecalho - 1);
        const LinhaTabela& linha = tabela.linhas[i];
        const std::size_t n = tabela.numeros[i];
        if (linha_vazia(linha)) continue;
        // The limit applies to accepted rows, not to rows seen. Stopping here still lets the rows
        // already read become records.
        if (lidas.size() >= LINHAS_MAXIMAS) {
            saida.avisos.emplace_back("Arquivo truncado em 50.000 lançamentos por segurança.");
            break;
        }

        const Celula& cel_data = celula(linha, colunas, "data");
        std::string data;
        if (cel_data.data) {
            data = *cel_data.data;
        } else {
            const std::string bruta = aparar_campo(cel_data.texto);
            const DataLida lida = _converter_data(bruta);
            // Shape recognised but no such day, as in "31/02/2026"; the row is skipped with a
            // warning of its own.
            if (lida.forma_valida && lida.iso.empty()) {
                saida.avisos.push_back(fmt::format("Linha {}: data '{}' não existe no calendário, ignorada.", n,
                                                   sanitizar_texto(bruta, 40)));
                continue;
            }
            if (lida.iso.empty()) {
                // Sem nada que pareça data (notas de rodapé, linhas de título): não é lançamento.
                if (tem_digito(bruta)) {
                    saida.avisos.push_back(
                        fmt::format("Linha {}: data '{}' não reconhecida, ignorada.", n, sanitizar_texto(bruta, 40)));
                }
                continue;
            }
            data = lida.iso;
        }

        const std::string desc_bruta = aparar_campo(celula(linha, colunas, "descricao").texto);
        const std::string normalizada = _normalizar(desc_bruta);
        // Comes after the date test, so summary rows without a date have already been dropped, and
        // the list reported later holds those that had one.
        if (eh_linha_de_resumo(normalizada)) {
            linhas_de_resumo.push_back(n);
            continue;
        }

        std::optional<double> valor;
        bool acima = false;
        // Remembers the offending text for the warning. If it stays empty, the row is reported as
        // having no value rather than an unreadable one.
        std::string valor_texto;
        if (tem_valor) {
            const Celula& c = celula(linha, colunas, "valor");
            const ValorLido v = valor_da_celula(c);
            if (v.estado == EstadoValor::lido) valor = v.valor;
            if (v.estado == EstadoValor::acima_do_limite) acima = true, valor_texto = valor_como_texto(c);
            if (v.estado == EstadoValor::ilegivel) valor_texto = valor_como_texto(c);
        }
        // Debit and credit are consulted when the value column is absent, blank or unreadable. A
        // value over the limit doesn't fall through, so the row is refused for that reason.
        if (!valor && !acima && tem_deb_cred) {
            const Celula& cd = celula(linha, colunas, "debito");
            const Celula& cc = celula(linha, colunas, "credito");
            const ValorLido d = valor_da_celula(cd);
            const ValorLido c = valor_da_celula(cc);
            if (d.estado == EstadoValor::acima_do_limite) acima = true, valor_texto = valor_como_texto(cd);
            if (c.estado == EstadoValor::acima_do_limite) acima = true, valor_texto = valor_como_texto(cc);
            if (d.estado == EstadoValor::ilegivel) valor_texto = valor_como_texto(cd);
            if (c.estado == EstadoValor::ilegivel) valor_texto = valor_como_texto(cc);
            const double deb = d.estado == EstadoValor::lido ? d.valor : 0.0;
            const double cred = c.estado == EstadoValor::lido ? c.valor : 0.0;
            if (!acima && (deb != 0.0 || cred != 0.0)) {
                // The debit loses its own sign first, so 50,00 and -50,00 in that column both give
                // -50. A credit of 200 alone gives 200. If both are zero the row is left without a
                // value and is skipped.
                valor = cred - std::fabs(deb);
                // Checked again because the two parts may be within the limit separately and
                // exceed it together, for instance a large negative credit with a large debit.
                if (std::fabs(*valor) > VALOR_MAXIMO_IMPORTADO) acima = true, valor.reset();
            }
        }
        if (acima) {
            saida.avisos.push_back(
                fmt::format("Linha {}: valor '{}' acima do limite de R$ 999.999.999.999,99, ignorada.", n,
                            sanitizar_texto(valor_texto, 40)));
            continue;
        }
        if (!valor) {
            saida.avisos.push_back(valor_texto.empty() ? fmt::format("Linha {}: sem valor, ignorada.", n)
                                                       : fmt::format("Linha {}: valor '{}' não reconhecido, ignorada.",
                                                                     n, sanitizar_texto(valor_texto, 40)));
            continue;
        }

        std::string descricao = sanitizar_texto(desc_bruta);
        if (descricao.empty()) descricao = "Lançamento";

        bool parcelado = false;
        int atual = 1, total_parcelas = 1;
        const std::string parcela_txt = aparar_campo(celula(linha, colunas, "parcela").texto);
        re2::StringPiece partes[3];
        // A cell that matches here settles the question even when its numbers are implausible:
        // with "5/3" the record stays a single payment and the description is not searched for a
        // suffix.
        if (!parcela_txt.empty() &&
            padrao_parcela().Match(parcela_txt, 0, parcela_txt.size(), RE2::UNANCHORED, partes, 3)) {
            const int a = std::stoi(std::string(partes[1]));
            const int t = std::stoi(std::string(partes[2]));
            // "5/3" não é parcela: a atual vai de 1 ao total.
            if (t > 1 && a >= 1 && a <= t) parcelado = true, atual = a, total_parcelas = t;
        } else {
            auto [sem_sufixo, a, t] = extrair_parcela(descricao);
            if (t > 1) parcelado = true, atual = a, total_parcelas = t, descricao = std::move(sem_sufixo);
            if (descricao.empty()) descricao = "Lançamento";
        }

        std::string cartao;
        // The card column has priority. When it yields four digits, a card ending mentioned in the
        // description stays there.
        if (const auto d = digitos_do_cartao(aparar_campo(celula(linha, colunas, "cartao").texto))) {
            cartao = *d;
        } else {
            re2::StringPiece m[2];
            if (padrao_cartao().Match(descricao, 0, descricao.size(), RE2::UNANCHORED, m, 2)) {
                // Copied at once because the match points into the buffer of descricao, which is
                // replaced a few lines below.
                cartao = std::string(m[1]);
                // Position of the match within the description. For "LOJA - final 1234" it is 7,
                // what remains is "LOJA - ", and trimming the separators leaves "LOJA".
                const std::size_t ini = static_cast<std::size_t>(m[0].data() - descricao.data());
                std::string resto = descricao.substr(0, ini) + descricao.substr(ini + m[0].size());
                resto = aparar_separadores(resto);
                descricao = resto.empty() ? "Lançamento" : resto;
            }
        }

        lidas.push_back(LinhaLida{n, std::move(data), *valor, std::move(descricao), normalizada, parcelado, atual,
                                  total_parcelas, std::move(cartao),
                                  aparar_campo(celula(linha, colunas, "identificador").texto)});
    }

    if (!linhas_de_resumo.empty()) {
        saida.avisos.push_back(fmt::format("{} linha(s) de saldo, total ou resumo não entraram (linha(s) {}).",
                                           linhas_de_resumo.size(), listar_linhas(linhas_de_resumo)));
    }

    // Extrato ou fatura. Sem coluna de débito, crédito ou saldo, os sinais decidem: na fatura as
    // compras são positivas e só pagamentos e estornos vêm negativos; num extrato as saídas, que
    // são a maioria, vêm negativas.
    bool extrato = coluna_de_extrato;
    if (!extrato) {
        std::size_t negativos = 0, positivos = 0;
        for (const auto& l : lidas) {
            if (l.valor < 0) ++negativos;
            if (l.valor > 0) ++positivos;
        }
        // Zero amounts count for neither side and a tie means invoice. With 30 positive and 2
        // negative rows the file is read as an invoice.
        extrato = negativos > positivos;
    }

    // Identificador só vale como chave quando não se repete no arquivo: bancos põem "000000" em
    // tarifas, IOF e juros.
    bool identificador_confiavel = colunas.contains("identificador");
    if (identificador_confiavel) {
        // The set holds views into the strings of lidas, so lidas must not be changed while it
        // exists. Blank identifiers are ignored, but one repeated value disqualifies the column
        // for the whole file.
        std::unordered_set<std::string_view> vistos;
        for (const auto& l : lidas) {
            if (!l.identificador.empty() && !vistos.insert(l.identificador).second) {
                identificador_confiavel = false;
                break;
            }
        }
    }

    std::size_t nao_classificados = 0;
    saida.lancamentos.reserve(lidas.size());
    for (auto& l : lidas) {
        // An empty key asks Lancamento to compute one from the fields of the record, which covers
        // both an unreliable column and a row with a blank identifier.
        const std::string chave = identificador_confiavel && !l.identificador.empty()
                                      ? chave_por_identificador(FONTE, l.identificador)
                                      : std::string();
        std::optional<Classe> classe = _classificar(l.normalizada);
        if (!classe) {
            ++nao_classificados;
            // The same sign means opposite things in the two kinds of file: +200 is money in on a
            // statement and a purchase on an invoice. A zero is an expense on a statement and a
            // movement on an invoice.
            const bool movimento = extrato ? l.valor > 0 : l.valor <= 0;
            classe = Classe{"Lançamento não identificado", movimento ? "movimentacao" : "despesa", false};
        } else if (classe->tipo == "despesa" && (extrato ? l.valor > 0 : l.valor < 0)) {
            // Dinheiro que volta ("COMPRA ESTORNADA" negativa na fatura) é crédito, diga a palavra o que disser.
            classe = Classe{"Crédito/estorno", "movimentacao", false};
        }
        if (classe->tipo == "despesa") {
            // Recognises the fallback by its category text, which must remain identical to the one
            // assigned above.
            const bool identificada = classe->categoria != "Lançamento não identificado";
            // Expenses are stored as positive amounts, whichever sign the file used; the direction
            // is now carried by tipo.
            saida.lancamentos.emplace_back(CamposLancamento{.tipo = "despesa",
                                                            .descricao = std::move(l.descricao),
                                                            .valor = std::fabs(l.valor),
                                                            .data = std::move(l.data),
                                                            .fonte = FONTE,
                                                            .categoria = identificada ? "Cartão" : "Diversos",
                                                            .cartao_nome = std::move(l.cartao),
                                                            .parcelado = l.parcelado,
                                                            .parcela_atual = l.parcela_atual,
                                                            .parcelas_total = l.parcelas_total,
                                                            .origem_import_id = chave,
                                                            // No extrato tudo já aconteceu: débito é pago.
                                                            .pago = extrato || classe->pago});
        } else {
            // Movements keep their sign and the category of the rule. The instalment fields and
            // pago are left at their defaults.
            saida.lancamentos.emplace_back(CamposLancamento{.tipo = "movimentacao",
                                                            .descricao = std::move(l.descricao),
                                                            .valor = l.valor,
                                                            .data = std::move(l.data),
                                                            .fonte = FONTE,
                                                            .categoria = classe->categoria,
                                                            .cartao_nome = std::move(l.cartao),
                                                            .origem_import_id = chave});
        }
    }
    // Runs once the records are complete and in file order, because the suffix depends on that
    // order. Two identical purchases on the same day get the same computed key, and the second one
    // receives "#2" so that it isn't taken for a repeat of the first.
    marcar_ocorrencias(saida.lancamentos);

    if (nao_classificados > 0) {
        saida.avisos.push_back(fmt::format(
            "{} lançamento(s) entraram sem categoria automática -- a descrição era só o nome do estabelecimento, que "
            "não bate palavra-chave nenhuma. Isso é normal em fatura de cartão: eles entram como despesa em "
            "'Diversos' (ou movimentação, se o valor era crédito). Dá pra confirmar assim mesmo e categorizar depois.",
            nao_classificados));
    }
    if (saida.lancamentos.empty()) {
        saida.avisos.emplace_back(
            "Reconheci o cabeçalho, mas nenhuma linha tinha data e valor válidos ao mesmo tempo. Confira se a planilha "
            "tem mesmo os lançamentos (e não só um resumo).");
    }
    // Reports the full total even when the reading stopped at the limit. The callback can still
    // cancel at this point, in which case the exception discards the result.
    aviso_progresso.fim();
    return saida;
}

}  // namespace quillora::importadores::generico_tabela
