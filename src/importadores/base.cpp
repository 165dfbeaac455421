// Registro importado, conferências de arquivo, limpeza de texto, valores em reais, parcelas e chaves.
#include "importadores/base.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <re2/re2.h>
#include <utf8proc.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/texto.h"
#include "importadores/zip_seguro.h"

namespace quillora::importadores {

namespace {

// SHA-256 com o algoritmo buscado uma vez e um contexto por thread: a busca implícita a cada
// chamada custava mais que o próprio resumo numa fatura de 50 mil linhas.
std::string sha256_hex(std::string_view texto, std::size_t caracteres) {
    // Function-local static, so the fetch runs once even when threads race for it, and the handle
    // is kept until the process ends. A failed fetch leaves null here for good, and from then on
    // each call throws at the check below.
    static EVP_MD* const algoritmo = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // Each thread owns its context and frees it on exit. EVP_DigestInit_ex2 restarts it on each
    // call, so nothing from the previous digest leaks into the next.
    thread_local std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (algoritmo == nullptr || ctx == nullptr || EVP_DigestInit_ex2(ctx.get(), algoritmo, nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), texto.data(), texto.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &tamanho) != 1) {
        throw std::runtime_error("SHA-256 indisponível na biblioteca de criptografia");
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string saida;
    saida.reserve(tamanho * 2);
    for (unsigned int i = 0; i < tamanho; ++i) {
        saida.push_back(HEX[digest[i] >> 4]);
        saida.push_back(HEX[digest[i] & 0xF]);
    }
    // The count is in hex digits, not bytes: 24 keeps 96 bits of the 256. The min matters because
    // resize would pad with NUL characters if more than the 64 available were asked for.
    saida.resize(std::min(caracteres, saida.size()));
    return saida;
}

// Acrescenta o número em decimal, sem formatação de biblioteca no caminho quente.
void anexar_inteiro(std::string& s, long long n) {
    // The longest long long, "-9223372036854775808", takes 20 characters, so to_chars cannot run
    // out of room and its error code needs no test.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    s.append(buf, r.ptr);
}

bool espaco_ascii(char c) {
    // 0x1C to 0x1F count as white space too, as in Python's str.isspace, the rule eh_espaco is
    // declared to follow. The ASCII short paths and the Unicode paths must agree on this set, or
    // blanks would be handled differently just because a text has an accent.
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
}

bool so_ascii(std::string_view t) {
    // The cast is needed where char is signed: a byte such as 0xC3 would be negative there and
    // would pass as ASCII. Empty text gives true.
    return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Acrescenta o texto aparado e em caixa baixa; texto só ASCII (quase todo campo de banco) não
// passa pelas tabelas Unicode.
void anexar_minusculas(std::string& s, std::string_view t) {
    // Trimming comes before the ASCII test, so a field whose only non-ASCII part is a no-break
    // space at one end still takes the short path.
    const std::string aparado = aparar_campo(t);
    if (!so_ascii(aparado)) {
        s += minusculas(aparado);
        return;
    }
    for (char c : aparado) s.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
}

// Acrescenta a descrição como entra nas chaves: aparada, em caixa baixa, espaços internos reduzidos a um.
void anexar_descricao_de_chave(std::string& s, std::string_view descricao) {
    if (!so_ascii(descricao)) {
        // Uma decodificação só: caixa baixa Unicode, espaços Unicode reduzidos a um, pontas aparadas.
        std::u32string saida;
        saida.reserve(descricao.size());
        // A blank is only remembered here and written when the next visible character arrives, so
        // runs shrink to one and both ends vanish without a separate trim: "  LOJA   X " gives
        // "loja x". The ASCII branch below works the same way.
        bool espaco = false;
        for (char32_t cp : decodificar_utf8(descricao)) {
            if (eh_espaco(cp)) {
                espaco = true;
                continue;
            }
            if (espaco && !saida.empty()) saida.push_back(U' ');
            espaco = false;
            saida.push_back(static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
        }
        s += codificar_utf8(saida);
        return;
    }
    // The buffer may already hold earlier fields of the key, so "nothing written yet" is measured
    // from this position. Testing s.empty() instead would let a leading blank in after the "|".
    const std::size_t inicio = s.size();
    bool espaco = false;
    for (char c : descricao) {
        if (espaco_ascii(c)) {
            espaco = true;
            continue;
        }
        if (espaco && s.size() > inicio) s.push_back(' ');
        espaco = false;
        s.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
}

std::string nome_do_arquivo(const std::filesystem::path& caminho) {
    return caminho.filename().string();
}

}  // namespace

// The base is moved in first, so the body reads the fields already in place. A key supplied by the
// caller is kept; only empty ones are derived, and the group only for an entry marked parcelado.
Lancamento::Lancamento(CamposLancamento campos) : CamposLancamento(std::move(campos)) {
    if (origem_import_id.empty()) {
        origem_import_id =
            gerar_origem_import_id(fonte, cartao_nome, descricao, data, valor, parcela_atual, parcelas_total);
    }
    if (grupo_parcelamento.empty() && parcelado) {
        grupo_parcelamento = gerar_grupo_parcelamento_estavel(fonte, cartao_nome, descricao, parcelas_total);
    }
}

void validar_arquivo_generico(const std::filesystem::path& caminho, const std::set<std::string>& extensoes_permitidas) {
    // With an error_code, is_regular_file returns false instead of throwing, so a missing path, a
    // folder and an unreadable location all end in the same ArquivoInvalido.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(caminho, ec)) throw ArquivoInvalido("Arquivo não encontrado.");

    const std::string nome = nome_do_arquivo(caminho);
    const auto ponto = nome.rfind('.');
    // The extension keeps its dot and is lower-cased for the lookup, so the set must hold entries
    // like ".xlsx": "Fatura.XLSX" matches it. A name without a dot is looked up as empty text.
    const std::string extensao = ponto == std::string::npos ? std::string() : nome.substr(ponto);
    if (!extensoes_permitidas.contains(minusculas(extensao))) {
        std::string lista;
        for (const auto& e : extensoes_permitidas) {  // std::set já vem em ordem
            if (!lista.empty()) lista += ", ";
            lista += e;
        }
        throw ArquivoInvalido(
            fmt::format("Extensão '{}' não é aceita para este tipo de importação (esperado: {}).", extensao, lista));
    }

    const auto bytes = std::filesystem::file_size(caminho, ec);
    // This test must come before the size is used: on failure file_size returns the largest
    // possible value, which would be reported as a huge file.
    if (ec) throw ArquivoInvalido(fmt::format("Não consegui ler o arquivo: {}", ec.message()));
    const double tamanho_mb = static_cast<double>(bytes) / 1048576.0;
    if (tamanho_mb > TAMANHO_MAXIMO_MB) {
        throw ArquivoInvalido(
            fmt::format("Arquivo tem {:.1f} MB, acima do limite de {} MB para importação de fatura. Se isso for "
                        "esperado, avise antes de forçar.",
                        tamanho_mb, TAMANHO_MAXIMO_MB));
    }
}

void validar_zip_seguro(const std::filesystem::path& caminho) {
    char assinatura[4] = {};
    std::size_t lidos = 0;
    {
        // A stream is not bound to set errno when opening fails, so it is cleared first; a zero
        // afterwards means no reason was given, and ENOENT stands in for it.
        errno = 0;
        std::ifstream arquivo(caminho, std::ios::binary);
        if (!arquivo) {
            const int erro = errno != 0 ? errno : ENOENT;
            throw ArquivoInvalido(fmt::format("Não consegui ler o arquivo: {}", std::strerror(erro)));
        }
        arquivo.read(assinatura, sizeof assinatura);
        lidos = static_cast<std::size_t>(arquivo.gcount());
    }
    // The count is tested too, so an empty or one-byte file is refused here with a clear message
    // instead of reaching zip_open.
    if (lidos < 2 || assinatura[0] != 'P' || assinatura[1] != 'K') {
        throw ArquivoInvalido("Arquivo não é um .xlsx válido (não é um zip OOXML).");
    }

    int erro = 0;
    zip_t* zip = zip_open(caminho.string().c_str(), ZIP_RDONLY, &erro);
    if (zip == nullptr) {
        throw ArquivoInvalido(fmt::format("Arquivo .xlsx corrompido ou inválido: {}", motivo_zip(erro)));
    }
    // Closes the archive on every way out, including the throws in the loop. zip_discard is used
    // because it drops the handle without writing anything to the file.
    std::unique_ptr<zip_t, decltype(&zip_discard)> guarda(zip, &zip_discard);

    constexpr zip_uint64_t LIMITE = static_cast<zip_uint64_t>(XLSX_DESCOMPRIMIDO_MAXIMO_MB) * 1048576u;
    zip_uint64_t total = 0;
    const zip_int64_t membros = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < membros; ++i) {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &info) != 0) {
            throw ArquivoInvalido(
                fmt::format("Arquivo .xlsx corrompido ou inválido: {}", motivo_zip(zip_get_error(zip))));
        }
        // info.valid tells which fields libzip filled in; without a name the entry is treated as
        // nameless and matches no macro test. Lower-casing makes "xl/vbaProject.bin" match, while
        // "printerSettings1.bin" passes because both conditions must hold.
        const std::string nome = (info.valid & ZIP_STAT_NAME) && info.name ? minusculas(info.name) : std::string();
        if (termina_com(nome, ".bin") && nome.find("vba") != std::string::npos) {
            throw ArquivoInvalido(
                "Este arquivo parece ter macro (VBA) embutida -- importação de planilha com macro não é permitida.");
        }
        const zip_uint64_t declarado = (info.valid & ZIP_STAT_SIZE) ? info.size : 0;
        // Total never exceeds LIMITE when an iteration starts, and a larger single entry is
        // replaced by LIMITE + 1 instead of being added. The sum therefore stays within twice the
        // limit and cannot wrap round to a small number.
        total = declarado > LIMITE ? LIMITE + 1 : total + declarado;
        if (total > LIMITE) {
            throw ArquivoInvalido(
                "Arquivo descomprime para um tamanho suspeito de grande -- recusado por segurança (possível zip "
                "bomb).");
        }
    }
}

namespace {

// Expects text already trimmed, since only the first character decides. "=", "+" and "@" always
// count; "-" counts unless digits, points and commas alone follow it: "-12,50" gives false, "-A1"
// and "-1-2" give true.
bool perigo_de_formula(std::string_view t) {
    if (t.empty() || (t[0] != '=' && t[0] != '+' && t[0] != '-' && t[0] != '@')) return false;
    if (t[0] != '-') return true;
    // "-12,50" e "- 3.000,00" são números negativos, não fórmulas: ficam como vieram.
    std::size_t i = 1;
    while (i < t.size() && espaco_ascii(t[i])) ++i;
    if (i == t.size()) return true;
    for (; i < t.size(); ++i) {
        if (!((t[i] >= '0' && t[i] <= '9') || t[i] == '.' || t[i] == ',')) return true;
    }
    return false;
}

}  // namespace

// Both paths follow the same steps: filter, trim, quote if it looks like a formula, cut. The short
// one can skip the filter because printable ASCII and TAB hold nothing it would remove. A change
// to one must be mirrored in the other.
std::string sanitizar_texto(std::string_view texto, std::size_t max_len) {
    // Caminho curto para o caso comum, texto ASCII imprimível (TAB incluído): sem decodificar.
    if (std::all_of(texto.begin(), texto.end(), [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; })) {
        std::size_t ini = 0, fim = texto.size();
        while (ini < fim && espaco_ascii(texto[ini])) ++ini;
        while (fim > ini && espaco_ascii(texto[fim - 1])) --fim;
        const std::string_view t = texto.substr(ini, fim - ini);
        std::string saida;
        // The apostrophe goes in before the cut, so it counts towards max_len and is not the part
        // that gets lost.
        if (perigo_de_formula(t)) saida.push_back('\'');
        saida.append(t);
        if (saida.size() > max_len) saida.resize(max_len);
        return saida;
    }
    std::u32string cps = decodificar_utf8(texto);
    std::u32string limpo;
    limpo.reserve(cps.size());
    for (char32_t cp : cps) {
        // Blank and TAB must be let through before the category test, which would drop them as ZS
        // and CC. Other separators are removed, not replaced: "LOJA", a line feed and "X" give
        // "LOJAX".
        if (cp == U' ' || cp == U'\t') {
            limpo.push_back(cp);
            continue;
        }
        switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
            case UTF8PROC_CATEGORY_CC:
            case UTF8PROC_CATEGORY_CF:
            case UTF8PROC_CATEGORY_CS:
            case UTF8PROC_CATEGORY_CO:
            case UTF8PROC_CATEGORY_CN:
            case UTF8PROC_CATEGORY_ZL:
            case UTF8PROC_CATEGORY_ZP:
            case UTF8PROC_CATEGORY_ZS:
                break;
            default:
                limpo.push_back(cp);
        }
    }
    std::size_t ini = 0;
    std::size_t fim = limpo.size();
    while (ini < fim && eh_espaco(limpo[ini])) ++ini;
    while (fim > ini && eh_espaco(limpo[fim - 1])) --fim;
    // Trimming and the formula test work on the filtered text because an invisible character could
    // come first: with a byte order mark before "=A1", the "=" is only in front once the mark is
    // gone.
    limpo = limpo.substr(ini, fim - ini);

    if (!limpo.empty() && (limpo[0] == U'=' || limpo[0] == U'+' || limpo[0] == U'-' || limpo[0] == U'@')) {
        // "-12,50" e "- 3.000,00" são números negativos, não fórmulas: ficam como vieram.
        bool negativo = limpo[0] == U'-';
        std::size_t i = 1;
        while (negativo && i < limpo.size() && eh_espaco(limpo[i])) ++i;
        // A "-" with nothing after it is not a number, so it gets the apostrophe, just as in
        // perigo_de_formula.
        if (negativo && i == limpo.size()) negativo = false;
        for (; negativo && i < limpo.size(); ++i) {
            const char32_t c = limpo[i];
            if (!((c >= U'0' && c <= U'9') || c == U'.' || c == U',')) negativo = false;
        }
        if (!negativo) limpo.insert(limpo.begin(), U'\'');
    }
    // The cut counts code points before encoding, so it cannot split a multi-byte character; the
    // result in bytes may be longer than max_len.
    if (limpo.size() > max_len) limpo.resize(max_len);
    return codificar_utf8(limpo);
}

bool eh_ultimos_digitos_validos(std::string_view texto) {
    const std::string t = aparar_campo(texto);
    return t.size() == 4 && std::all_of(t.begin(), t.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Strips symbols, takes the sign off, settles which separator is decimal, then converts. "R$
// 1.234,56-" becomes "1.234,56-", then negative "1.234,56", then "1234.56", and gives -1234.56.
// The state tells a blank field, an unreadable one and one over the limit apart.
ValorLido ler_valor_brl(std::string_view texto) {
    // Numa passada: tira "R$", espaços e espaços sem quebra; o menos tipográfico vira "-".
    const std::string t = aparar_campo(texto);
    std::string s;
    s.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == ' ') continue;
        if ((c == 'R' || c == 'r') && i + 1 < t.size() && t[i + 1] == '$') {
            ++i;
            continue;
        }
        if (c == '\xC2' && t.compare(i, 2, "\xC2\xA0") == 0) {
            ++i;
            continue;
        }
        // U+2212 takes three bytes in UTF-8: two are skipped here and the loop's own increment
        // skips the third.
        if (c == '\xE2' && t.compare(i, 3, "\xE2\x88\x92") == 0) {
            s.push_back('-');
            i += 2;
            continue;
        }
        s.push_back(c);
    }
    // Text made only of "R$" and blanks also counts as empty, while a sign with no digits, such as
    // "-" or "()", is unreadable further down.
    if (s.empty()) return {EstadoValor::vazio, 0.0};

    // O sinal pode vir em qualquer ponta: "-10,00", "R$ -10,00", "10,00-" ou "(10,00)".
    bool negativo = false;
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
        negativo = true;
        s = s.substr(1, s.size() - 2);
    }
    if (!s.empty() && s.front() == '+') s.erase(0, 1);
    std::size_t ini = 0;
    while (ini < s.size() && s[ini] == '-') ++ini;
    // Signs do not cancel out: "(-10,00)" and "--10,00" are both -10, since each mark only sets
    // the flag.
    if (ini > 0) negativo = true;
    s.erase(0, ini);
    if (!s.empty() && s.back() == '-') {
        negativo = true;
        s.pop_back();
    }
    if (s.empty()) return {EstadoValor::ilegivel, 0.0};

    const auto virgulas = std::count(s.begin(), s.end(), ',');
    const auto pontos = std::count(s.begin(), s.end(), '.');
    if (virgulas > 0 && pontos > 0) {
        s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
        std::replace(s.begin(), s.end(), ',', '.');
    } else if (virgulas > 0) {
        std::replace(s.begin(), s.end(), ',', '.');
    } else if (pontos > 0) {
        // Valor de banco tem centavos: "1.234" e "1.234.567" são milhares, "12.5" e "12.50" são decimais.
        bool milhares = true;
        std::size_t pos = s.find('.');
        // A thousands number starts with one to three digits and not with a lone zero, so ".500",
        // "0.125" and "1234.567" keep their point as decimal.
        if (pos == 0 || pos > 3 || (pos == 1 && s[0] == '0')) milhares = false;
        while (milhares && pos != std::string::npos) {
            const auto prox = s.find('.', pos + 1);
            const auto fim = prox == std::string::npos ? s.size() : prox;
            // Each group after a point needs exactly three digits. "1.234.56" fails on the last
            // one, keeps both points and is then refused by the single-point check.
            if (fim - pos - 1 != 3) milhares = false;
            pos = prox;
        }
        if (milhares) s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
    }
    // Só dígitos com no máximo um ponto decimal seguido de dígito: "1e5", "inf" e "nan" não são dinheiro.
    const auto ponto = s.find('.');
    // Also refuses a trailing separator ("12,") and repeated commas ("1,234,567"), which have
    // become points by now. A lone "." stops here too, so s.front() below never sees an empty
    // string.
    if (ponto != std::string::npos && (ponto + 1 == s.size() || s.find('.', ponto + 1) != std::string::npos)) {
        return {EstadoValor::ilegivel, 0.0};
    }
    for (char c : s) {
        if (c != '.' && (c < '0' || c > '9')) return {EstadoValor::ilegivel, 0.0};
    }
    if (s.front() == '.') s.insert(s.begin(), '0');
    double valor = 0.0;
    const auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), valor);
    if (erro == std::errc::result_out_of_range) return {EstadoValor::acima_do_limite, 0.0};
    if (erro != std::errc() || fim != s.data() + s.size()) return {EstadoValor::ilegivel, 0.0};
    // The sign was taken off earlier, so valor is a magnitude and one comparison covers both
    // directions.
    if (valor > VALOR_MAXIMO_IMPORTADO) return {EstadoValor::acima_do_limite, negativo ? -valor : valor};
    // "-0,00" é zero: um zero negativo viraria uma despesa de "-0,00" na tela.
    return {EstadoValor::lido, negativo && valor != 0.0 ? -valor : valor};
}

double parse_valor_brl(std::string_view texto) {
    const ValorLido lido = ler_valor_brl(texto);
    // Blank, unreadable and over-limit texts all turn into 0.0; a caller that must tell them apart
    // from a real zero needs ler_valor_brl.
    return lido.estado == EstadoValor::lido ? lido.valor : 0.0;
}

double parse_valor_brl(double valor) {
    return valor;
}

std::string gerar_origem_import_id(std::string_view fonte, std::string_view cartao_nome, std::string_view descricao,
                                   std::string_view data, double valor, int parcela_atual, int parcelas_total) {
    // "-0.00" e "0.00" são o mesmo valor: a chave não pode depender do sinal de um zero.
    const double v = valor == 0.0 ? 0.0 : valor;
    // Um só texto por thread, reaproveitado: numa fatura de 50 mil linhas as alocações pesavam.
    thread_local std::string texto;
    // Clearing keeps the capacity for the next call and removes the previous key, which would
    // otherwise be hashed along with this one. The digest input looks like "fonte|cartao|loja
    // x|2024-03-05|12.50|2|5"; changing the order, separators or number format changes every key.
    texto.clear();
    anexar_minusculas(texto, fonte);
    texto += '|';
    anexar_minusculas(texto, cartao_nome);
    texto += '|';
    anexar_descricao_de_chave(texto, descricao);
    texto += '|';
    texto += data;
    texto += '|';
    // Duas casas com arredondamento exato do valor binário (o mesmo de "%.2f").
    char buf[400];
    // The largest double has 309 integer digits, so with sign, point and two decimals 313
    // characters are enough.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    texto.append(buf, r.ec == std::errc() ? r.ptr : buf);
    texto += '|';
    anexar_inteiro(texto, parcela_atual);
    texto += '|';
    anexar_inteiro(texto, parcelas_total);
    return sha256_hex(texto, 24);
}

std::string gerar_grupo_parcelamento_estavel(std::string_view fonte, std::string_view cartao_nome,
                                             std::string_view descricao, int parcelas_total) {
    // Date, amount and current instalment are left out on purpose of the result: instalments 1/5
    // and 2/5 of a purchase must give the same group, so only what they share goes in.
    std::string texto;
    anexar_minusculas(texto, fonte);
    texto += '|';
    anexar_minusculas(texto, cartao_nome);
    texto += '|';
    anexar_descricao_de_chave(texto, descricao);
    texto += '|';
    anexar_inteiro(texto, parcelas_total);
    return sha256_hex(texto, 12);
}

std::string chave_por_identificador(std::string_view fonte, std::string_view identificador) {
    const std::string bruto = aparar_campo(identificador);
    // The cleaned text is used as it stands only when cleaning changed nothing. An identifier that
    // starts with "=" gains an apostrophe, differs from bruto and so goes to the digest.
    const std::string id = sanitizar_texto(bruto, TAMANHO_MAXIMO_CHAVE);
    // Espaço para o sufixo de ocorrência ("#123456") sem passar do limite. Identificador longo ou
    // com caracteres que a limpeza tiraria vira o resumo do texto inteiro: dois identificadores que
    // só diferem no fim continuam diferentes.
    if (id == bruto && fonte.size() + 1 + id.size() <= TAMANHO_MAXIMO_CHAVE - 8) return fmt::format("{}:{}", fonte, id);
    return fmt::format("{}:{}", fonte, sha256_hex(bruto, 40));
}

void marcar_ocorrencias(std::vector<Lancamento>& lancamentos) {
    // As chaves guardadas no mapa são as das primeiras ocorrências, que nunca mudam aqui.
    std::unordered_map<std::string_view, int> vistas;
    vistas.reserve(lancamentos.size());
    for (auto& l : lancamentos) {
        // A new key starts at 0 and becomes 1, so the first entry stays as it is; three equal keys
        // end as k, k#2 and k#3, in list order. The map views the entries' own strings, so the
        // vector must not grow or be reordered inside this loop.
        const int n = ++vistas[l.origem_import_id];
        if (n > 1) {
            l.origem_import_id += '#';
            anexar_inteiro(l.origem_import_id, n);
        }
    }
}

std::tuple<std::string, int, int> extrair_parcela(std::string_view titulo) {
    const std::string t = aparar_campo(titulo);
    // O sufixo termina num dígito e tem "/" ou "de": sem isso, nem vale rodar a expressão.
    if (t.empty() || t.back() < '0' || t.back() > '9' ||
        (t.find('/') == std::string::npos && t.find("de") == std::string::npos && t.find("DE") == std::string::npos &&
         t.find("De") == std::string::npos && t.find("dE") == std::string::npos)) {
        return {t, 1, 1};
    }
    // Compiled once. A dash, en dash or bar must precede the numbers: "LOJA X - Parcela 2/5" gives
    // 2 and 5, "LOJA X 2/5" does not match. Case is ignored, hence the four spellings of "de" in
    // the quick test above.
    static const RE2 SUFIXO(
        "(?i)\\s*(?:-|–|\\|)\\s*(?:parcela\\s+|parc\\.?\\s*|p\\.?\\s*)?(\\d{1,3})\\s*(?:/"
        "|\\s+de\\s+)\\s*(\\d{1,3})\\s*$");
    // The match pieces point into t, so t must stay unchanged until the prefix has been cut out of
    // it.
    re2::StringPiece entrada(t);
    re2::StringPiece partes[3];
    if (!SUFIXO.Match(entrada, 0, t.size(), RE2::UNANCHORED, partes, 3)) return {t, 1, 1};
    const int atual = std::stoi(std::string(partes[1]));
    const int total = std::stoi(std::string(partes[2]));
    // Pairs that cannot be an instalment leave the title whole: "LOJA - 12/05" has 12 above 5. The
    // pattern allows at most three digits, so stoi cannot overflow.
    if (total < 2 || atual < 1 || atual > total) return {t, 1, 1};

    std::string antes = t.substr(0, static_cast<std::size_t>(partes[0].data() - t.data()));
    auto eh_borda = [](std::string_view s, std::size_t& n) {
        if (comeca_com(s, "–")) {
            // The en dash is three bytes in UTF-8 and has to be removed whole; taking one byte
            // would leave invalid text behind.
            n = 3;
            return true;
        }
        if (!s.empty() && (s[0] == ' ' || s[0] == '-' || s[0] == '|' || s[0] == '\t')) {
            n = 1;
            return true;
        }
        return false;
    };
    std::size_t n = 0;
    while (!antes.empty() && eh_borda(antes, n)) antes.erase(0, n);
    while (!antes.empty()) {
        if (termina_com(antes, "–")) {
            antes.resize(antes.size() - 3);
        } else if (antes.back() == ' ' || antes.back() == '-' || antes.back() == '|' || antes.back() == '\t') {
            antes.pop_back();
        } else {
            break;
        }
    }
    // A title that is nothing but the suffix, such as "- 2/5", keeps its full text as description,
    // yet the numbers read are still returned.
    if (antes.empty()) return {t, atual, total};
    return {antes, atual, total};
}

std::optional<std::string> data_iso_valida(int ano, int mes, int dia) {
    if (ano < 1 || ano > 9999 || mes < 1 || mes > 12 || dia < 1 || dia > 31) return std::nullopt;
    const std::chrono::year_month_day d{std::chrono::year{ano}, std::chrono::month{static_cast<unsigned>(mes)},
                                        std::chrono::day{static_cast<unsigned>(dia)}};
    // Catches days the range test lets through: 31 April, or 29 February in 2023 but not in 2024.
    if (!d.ok()) return std::nullopt;
    std::string iso = "0000-00-00";
    // Fills the year from the last digit back, so short years keep their leading zeros: 987 gives
    // "0987".
    for (int i = 3, a = ano; i >= 0; --i, a /= 10) iso[static_cast<std::size_t>(i)] = static_cast<char>('0' + a % 10);
    iso[5] = static_cast<char>('0' + mes / 10);
    iso[6] = static_cast<char>('0' + mes % 10);
    iso[8] = static_cast<char>('0' + dia / 10);
    iso[9] = static_cast<char>('0' + dia % 10);
    return iso;
}

int ano_de_dois_digitos(int ano) {
    // The same pivot as POSIX strptime: 68 gives 2068 and 69 gives 1969.
    return ano <= 68 ? 2000 + ano : 1900 + ano;
}

std::optional<std::string> ler_data_dia_mes_ano(std::string_view texto, char separador) {
    const std::string t = aparar_campo(texto);
    const auto partes = dividir(t, std::string_view(&separador, 1));
    if (partes.size() != 3) return std::nullopt;
    auto so_digitos = [](const std::string& s, std::size_t minimo, std::size_t maximo) {
        return s.size() >= minimo && s.size() <= maximo &&
               std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
    };
    // Checking length and digits first is what keeps the stoi calls below from throwing. With "/"
    // as separator, "5/3/24" gives "2024-03-05"; a three-digit year is refused.
    if (!so_digitos(partes[0], 1, 2) || !so_digitos(partes[1], 1, 2)) return std::nullopt;
    int ano = 0;
    if (so_digitos(partes[2], 4, 4)) {
        ano = std::stoi(partes[2]);
    } else if (so_digitos(partes[2], 2, 2)) {
        ano = ano_de_dois_digitos(std::stoi(partes[2]));
    } else {
        return std::nullopt;
    }
    return data_iso_valida(ano, std::stoi(partes[1]), std::stoi(partes[0]));
}

std::string aparar_campo(std::string_view texto) {
    std::size_t ini = 0, fim = texto.size();
    while (ini < fim && espaco_ascii(texto[ini])) ++ini;
    while (fim > ini && espaco_ascii(texto[fim - 1])) --fim;
    const std::string_view t = texto.substr(ini, fim - ini);
    // Uma ponta fora do ASCII pode ser espaço Unicode (sem quebra, fino...): essa vai pelo caminho completo.
    if (!t.empty() && (static_cast<unsigned char>(t.front()) >= 0x80 || static_cast<unsigned char>(t.back()) >= 0x80)) {
        return aparar(t);
    }
    return std::string(t);
}

std::string normalizar_comparacao(std::string_view texto) {
    // Trimming comes last because colapsar_espacos leaves one blank at each end: "  São   PAULO "
    // ends as "sao paulo".
    return aparar(colapsar_espacos(minusculas(remover_acentos_nfkd(texto))));
}

}  // namespace quillora::importadores
