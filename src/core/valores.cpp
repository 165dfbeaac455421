// O texto de dinheiro arredonda o valor binário (printf "%.2f" faz exatamente isso, com empate
// exato indo para o par), e só depois troca os separadores para a forma brasileira.
#include "core/valores.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/erros.h"
#include "core/texto.h"

namespace quillora {

namespace {

// A potência de dez do primeiro dígito não nulo de um número já validado (1e-400 dá -400,
// 12.5e3 dá 4); o expoente é lido com saturação, porque pode ter qualquer tamanho.
long long ordem_decimal(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    long long ordem = 0;
    bool achou = false;
    long long inteiros = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        if (achou || s[i] != '0') {
            achou = true;
            ++inteiros;
        }
    }
    if (achou) ordem = inteiros - 1;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (long long pos = -1; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, --pos) {
            if (!achou && s[i] != '0') {
                achou = true;
                ordem = pos;
            }
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool negativo = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        long long expoente = 0;
        constexpr long long teto = 1'000'000'000'000LL;
        for (; i < s.size(); ++i) expoente = std::min(teto, expoente * 10 + (s[i] - '0'));
        ordem += negativo ? -expoente : expoente;
    }
    return ordem;
}

// Lê um número decimal simples: sinal opcional, dígitos, fração opcional e expoente opcional.
std::optional<double> ler_decimal(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digitos = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) {
        ++i;
        ++digitos;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            ++digitos;
        }
    }
    if (digitos == 0) return std::nullopt;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            ++exp;
        }
        if (exp == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    // from_chars não depende do locale do processo (o Qt instala o do sistema, que no Brasil usa
    // vírgula decimal) e não aceita o "+" inicial, que já foi validado acima.
    const char* ini = s.data();
    if (*ini == '+') ++ini;
    double v = 0.0;
    const auto [fim, ec] = std::from_chars(ini, s.data() + s.size(), v);
    if (fim != s.data() + s.size()) return std::nullopt;
    // Fora da faixa pode ser grande demais (erro) ou pequeno demais: um número tão perto de zero
    // que nenhum double o representa ainda é um número, e vale zero (com o sinal digitado).
    if (ec == std::errc::result_out_of_range && ordem_decimal(s) < 0) return s[0] == '-' ? -0.0 : 0.0;
    if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::string dinheiro(double valor) {
    if (!std::isfinite(valor)) valor = 0.0;
    // to_chars arredonda o valor binário exato (empate exato vai para o par) e ignora o locale.
    char buf[400];
    const auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed, 2);
    if (ec != std::errc()) return "R$ 0,00";
    std::string s(buf, fim);
    bool negativo = false;
    if (!s.empty() && s[0] == '-') {
        negativo = true;
        s.erase(0, 1);
    }
    const size_t ponto = s.find('.');
    const std::string inteiro = s.substr(0, ponto);
    const std::string frac = ponto == std::string::npos ? "00" : s.substr(ponto + 1);
    std::string agrupado;
    const size_t n = inteiro.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) agrupado.push_back('.');
        agrupado.push_back(inteiro[i]);
    }
    return std::string("R$ ") + (negativo ? "-" : "") + agrupado + "," + frac;
}

std::string dinheiro(std::string_view valor) {
    const auto lido = ler_decimal(aparar(valor));
    return dinheiro(lido.value_or(0.0));
}

std::string dinheiro(std::nullptr_t) {
    return dinheiro(0.0);
}

std::string dinheiro(std::optional<double> valor) {
    return dinheiro(valor.value_or(0.0));
}

double parse_valor(std::optional<std::string_view> txt) {
    if (!txt) return 0.0;
    std::string s = aparar(*txt);
    s = substituir_tudo(s, "R$", "");
    std::string sem_brancos;
    for (char32_t cp : decodificar_utf8(s)) {
        if (!eh_espaco(cp)) sem_brancos += codificar_utf8(std::u32string(1, cp));
    }
    s = sem_brancos;
    if (s.empty()) return 0.0;
    if (s.find(',') != std::string::npos && s.find('.') != std::string::npos) {
        s = substituir_tudo(s, ".", "");
        s = substituir_tudo(s, ",", ".");
    } else {
        s = substituir_tudo(s, ",", ".");
    }
    const auto v = ler_decimal(s);
    if (!v) throw ErroValor("Valor inválido: " + std::string(*txt));
    exigir_valor_no_limite(*v);
    return *v;
}

bool valor_dentro_do_limite(double valor) {
    return std::fabs(valor) <= VALOR_MAXIMO;  // falso também para NaN
}

void exigir_valor_no_limite(double valor) {
    if (std::isnan(valor)) throw ErroValidacao("Valor inválido.");
    if (!valor_dentro_do_limite(valor)) throw ErroValidacao(std::string(MENSAGEM_VALOR_ACIMA_DO_LIMITE));
}

std::string normalizar_texto_busca(std::string_view texto) {
    // NFC primeiro: um "é" colado como "e" + acento combinante vira a letra composta da tabela.
    const std::string base = minusculas(aparar(compor_nfc(texto)));
    std::u32string saida;
    for (char32_t cp : decodificar_utf8(base)) {
        switch (cp) {
            case U'á':
            case U'à':
            case U'ã':
            case U'â':
            case U'ä':
                cp = U'a';
                break;
            case U'é':
            case U'è':
            case U'ê':
            case U'ë':
                cp = U'e';
                break;
            case U'í':
            case U'ì':
            case U'î':
            case U'ï':
                cp = U'i';
                break;
            case U'ó':
            case U'ò':
            case U'õ':
            case U'ô':
            case U'ö':
                cp = U'o';
                break;
            case U'ú':
            case U'ù':
            case U'û':
            case U'ü':
                cp = U'u';
                break;
            case U'ç':
                cp = U'c';
                break;
            case U'ñ':
                cp = U'n';
                break;
            default:
                break;
        }
        saida.push_back(cp);
    }
    return colapsar_espacos(codificar_utf8(saida));
}

std::string montar_nome_conta(std::string_view titular, std::string_view banco) {
    const std::string t = aparar(titular);
    const std::string b = aparar(banco);
    if (!t.empty() && !b.empty()) return t + " - " + b;
    if (!b.empty()) return b;
    return t;
}

bool tipo_dinheiro_fisico(std::string_view tipo) {
    return normalizar_texto_busca(tipo) == "dinheiro fisico";
}

std::string banco_padrao_por_tipo(std::string_view tipo) {
    return tipo_dinheiro_fisico(tipo) ? std::string(TIPO_DINHEIRO_FISICO) : std::string();
}

std::string texto_titulo_conta(std::string_view titular, std::string_view banco, std::optional<std::string_view> tipo) {
    const std::string t = aparar(titular);
    const std::string b = aparar(banco);
    std::string tp = tipo ? aparar(*tipo) : std::string();
    if (!tipo) tp = "Banco";
    if (tipo_dinheiro_fisico(tp) &&
        (b.empty() || normalizar_texto_busca(b) == normalizar_texto_busca(TIPO_DINHEIRO_FISICO))) {
        if (t.empty()) return std::string(TIPO_DINHEIRO_FISICO);
        return t + " - " + std::string(TIPO_DINHEIRO_FISICO);
    }
    return montar_nome_conta(t, b);
}

std::string texto_conta_com_saldo(const RegistroContaTexto& row) {
    if (!row.valor) return row.nome.value_or("");
    const std::string t = aparar(row.titular_nome.value_or(""));
    const std::string b = aparar(row.banco_nome.value_or(""));
    std::string base;
    if (!t.empty() && !b.empty()) {
        base = t + " - " + b;
    } else if (!t.empty() || !b.empty()) {
        base = t.empty() ? b : t;
    } else {
        base = row.nome.value_or("");
        if (base.empty()) base = montar_nome_conta(row.titular_nome.value_or(""), row.banco_nome.value_or(""));
    }
    return base + " • " + dinheiro(*row.valor);
}

std::string limpar_nome_arquivo(std::string_view texto) {
    // Caixa baixa Unicode antes do filtro: alguns caracteres viram letras ASCII (K do Kelvin).
    const std::string base = minusculas(aparar(texto));
    std::string saida;
    bool em_troca = false;
    for (unsigned char c : base) {
        const unsigned char l = static_cast<unsigned char>(std::tolower(c));
        const bool permitido = (c < 0x80) && ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '_' || l == '-');
        if (permitido && l != '_') {
            saida.push_back(static_cast<char>(l));
            em_troca = false;
        } else {
            if (!em_troca) saida.push_back('_');
            em_troca = true;
        }
    }
    // Um "_" digitado vira parte de uma corrida de "_" e colapsa junto com as trocas.
    size_t ini = saida.find_first_not_of('_');
    if (ini == std::string::npos) return "usuario";
    size_t fim = saida.find_last_not_of('_');
    return saida.substr(ini, fim - ini + 1);
}

}  // namespace quillora
