// Boleto bancário, conta de consumo/tributo e Pix "copia e cola".
//
// Boleto bancário, código de barras (44): banco (3), moeda (1), dígito geral (1), fator de
// vencimento (4), valor em centavos (10), campo livre (25). A linha digitável (47) reparte o mesmo
// conteúdo em cinco campos: banco, moeda e o começo do campo livre; o meio do campo livre; o fim
// do campo livre (os três com dígito próprio, módulo 10); o dígito geral (módulo 11 sobre o código
// de barras); fator e valor.
//
// Conta de consumo ou tributo, código de barras (44): 8, segmento, identificador de valor, dígito
// geral, valor (11) e o resto da empresa. A linha (48) são quatro blocos de 11 dígitos do código de
// barras, cada um seguido do seu dígito. O identificador de valor diz o módulo de todos os
// dígitos (6 e 7: módulo 10; 8 e 9: módulo 11) e se o valor é em reais (6 e 8) ou uma quantidade
// de referência (7 e 9), que o programa não converte.
//
// Pix: campos id (2) + tamanho (2) + valor, o último sendo o CRC16 do que vem antes dele.
#include "core/boleto.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "core/erros.h"

namespace quillora {

namespace {

using namespace std::chrono;

bool eh_digito(char c) {
    return c >= '0' && c <= '9';
}

int digito(char c) {
    return c - '0';
}

// Módulo 10: da direita para a esquerda, pesos 2, 1, 2, 1...; um produto de dois algarismos
// conta a soma deles.
int modulo10(std::string_view numeros) {
    int soma = 0;
    int peso = 2;
    for (auto it = numeros.rbegin(); it != numeros.rend(); ++it) {
        int p = digito(*it) * peso;
        soma += p > 9 ? p - 9 : p;
        peso = peso == 2 ? 1 : 2;
    }
    return (10 - soma % 10) % 10;
}

// Soma do módulo 11: da direita para a esquerda, pesos de 2 a 9, recomeçando em 2.
int resto_modulo11(std::string_view numeros) {
    int soma = 0;
    int peso = 2;
    for (auto it = numeros.rbegin(); it != numeros.rend(); ++it) {
        soma += digito(*it) * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    return soma % 11;
}

// O dígito geral do boleto bancário nunca é 0: os restos que dariam 0, 10 ou 11 viram 1.
int modulo11_boleto(std::string_view numeros) {
    const int dv = 11 - resto_modulo11(numeros);
    return dv >= 10 ? 1 : dv;
}

// Na arrecadação os restos 0 e 1 dão o dígito 0.
int modulo11_arrecadacao(std::string_view numeros) {
    const int resto = resto_modulo11(numeros);
    return resto <= 1 ? 0 : 11 - resto;
}

std::int64_t numero_de(std::string_view numeros) {
    std::int64_t v = 0;
    for (char c : numeros) v = v * 10 + digito(c);
    return v;
}

std::string ordinal(int n) {
    return std::to_string(n) + "º";
}

// Comprimento em caracteres de um texto UTF-8 (os bytes de continuação não contam).
std::size_t caracteres(std::string_view texto) {
    return static_cast<std::size_t>(std::count_if(
        texto.begin(), texto.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Só os dígitos da linha. Espaços, pontos, hífens e quebras de linha são a pontuação com que
// bancos e empresas imprimem a linha (e que um PDF copiado traz, inclusive o espaço rígido);
// qualquer outra coisa é erro de digitação ou texto colado a mais, e a pessoa precisa ver onde.
std::string so_digitos(std::string_view texto) {
    std::string d;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (eh_digito(c)) {
            d.push_back(c);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '.' || c == '-') continue;
        if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < texto.size() &&
            static_cast<unsigned char>(texto[i + 1]) == 0xA0) {
            ++i;
            continue;
        }
        // O caractere inteiro (UTF-8) na mensagem, e a posição contada em caracteres.
        std::size_t fim = i + 1;
        while (fim < texto.size() && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80) ++fim;
        throw ErroValidacao("A linha tem um caractere que não é número: \"" + std::string(texto.substr(i, fim - i)) +
                            "\" (posição " + std::to_string(caracteres(texto.substr(0, i)) + 1) +
                            "). Use só os números da linha digitável ou do código de barras.");
    }
    return d;
}

// ---- Bancos ----

struct BancoConhecido {
    std::string_view codigo;
    std::string_view nome;
};

constexpr std::array<BancoConhecido, 36> BANCOS{{
    {"001", "Banco do Brasil"},
    {"003", "Banco da Amazônia"},
    {"004", "Banco do Nordeste"},
    {"021", "Banestes"},
    {"033", "Santander"},
    {"037", "Banpará"},
    {"041", "Banrisul"},
    {"047", "Banese"},
    {"070", "BRB"},
    {"077", "Inter"},
    {"085", "Ailos"},
    {"104", "Caixa"},
    {"136", "Unicred"},
    {"197", "Stone"},
    {"208", "BTG Pactual"},
    {"212", "Banco Original"},
    {"218", "BS2"},
    {"237", "Bradesco"},
    {"246", "ABC Brasil"},
    {"260", "Nubank"},
    {"290", "PagBank"},
    {"318", "BMG"},
    {"323", "Mercado Pago"},
    {"336", "C6 Bank"},
    {"341", "Itaú"},
    {"364", "Efí"},
    {"380", "PicPay"},
    {"389", "Mercantil do Brasil"},
    {"403", "Cora"},
    {"422", "Safra"},
    {"623", "Banco Pan"},
    {"633", "Rendimento"},
    {"655", "Banco BV"},
    {"707", "Daycoval"},
    {"748", "Sicredi"},
    {"756", "Sicoob"},
}};

// ---- Boleto bancário ----

// O fator conta dias desde 07/10/1997. Ao chegar a 9999 (21/02/2025) recomeçou em 1000 no dia
// seguinte: cada ciclo depois do primeiro tem 9000 dias, e o mesmo fator cai em datas 9000 dias
// distantes. Fica a data mais perto de hoje (boletos são de semanas ou meses, nunca de décadas);
// num empate, a mais nova. Os fatores abaixo de 1000 só existiram no primeiro ciclo.
year_month_day data_do_fator(int fator, year_month_day hoje) {
    const sys_days base = sys_days{1997y / October / 7};
    const sys_days dia_hoje{hoje};
    sys_days melhor = base + days{fator};
    if (fator >= 1000) {
        for (sys_days candidato = melhor + days{9000}; candidato <= sys_days{9999y / December / 31};
             candidato += days{9000}) {
            const auto distancia = [&](sys_days d) { return d > dia_hoje ? d - dia_hoje : dia_hoje - d; };
            if (distancia(candidato) <= distancia(melhor)) melhor = candidato;
            if (candidato > dia_hoje) break;
        }
    }
    return year_month_day{melhor};
}

std::string linha_do_boleto(const std::string& barras) {
    std::string c1 = barras.substr(0, 4) + barras.substr(19, 5);
    std::string c2 = barras.substr(24, 10);
    std::string c3 = barras.substr(34, 10);
    c1.push_back(static_cast<char>('0' + modulo10(c1)));
    c2.push_back(static_cast<char>('0' + modulo10(c2)));
    c3.push_back(static_cast<char>('0' + modulo10(c3)));
    return c1 + c2 + c3 + barras.substr(4, 1) + barras.substr(5, 14);
}

Cobranca boleto_do_codigo_de_barras(const std::string& barras, std::string_view onde_geral, year_month_day hoje) {
    std::string sem_dv = barras.substr(0, 4) + barras.substr(5);
    if (digito(barras[4]) != modulo11_boleto(sem_dv))
        throw ErroValidacao("O dígito verificador geral (" + std::string(onde_geral) +
                            ") não confere com o resto da linha. Confira a digitação.");
    if (barras[3] != '9')
        throw ErroValidacao("O código da moeda (4º dígito) é " + barras.substr(3, 1) +
                            ": só boletos em reais (código 9) são aceitos.");
    Cobranca c;
    c.tipo = TipoCobranca::boleto_bancario;
    c.codigo_barras = barras;
    c.linha = linha_do_boleto(barras);
    c.banco_codigo = barras.substr(0, 3);
    c.banco_nome = nome_do_banco(c.banco_codigo);
    c.fator_vencimento = static_cast<int>(numero_de(std::string_view(barras).substr(5, 4)));
    if (c.fator_vencimento > 0) c.vencimento = data_do_fator(c.fator_vencimento, hoje);
    if (const auto v = numero_de(std::string_view(barras).substr(9, 10)); v > 0) c.valor_centavos = v;
    c.nome_sugerido = "Boleto " + c.banco_nome;
    c.categoria = "Boleto";
    return c;
}

Cobranca ler_linha_boleto(const std::string& d, year_month_day hoje) {
    struct Campo {
        std::size_t inicio, tamanho;  // o dígito verificador é o último do campo
    };
    constexpr Campo campos[] = {{0, 10}, {10, 11}, {21, 11}};
    for (int i = 0; i < 3; ++i) {
        const Campo& c = campos[i];
        const std::string_view campo = std::string_view(d).substr(c.inicio, c.tamanho);
        if (digito(campo.back()) != modulo10(campo.substr(0, c.tamanho - 1)))
            throw ErroValidacao("O " + ordinal(i + 1) + " campo da linha digitável (dígitos " +
                                std::to_string(c.inicio + 1) + " a " + std::to_string(c.inicio + c.tamanho) +
                                ") não confere com o seu dígito verificador. Confira a digitação.");
    }
    const std::string barras =
        d.substr(0, 4) + d.substr(32, 1) + d.substr(33, 14) + d.substr(4, 5) + d.substr(10, 10) + d.substr(21, 10);
    return boleto_do_codigo_de_barras(barras, "dígito 33, o 4º campo", hoje);
}

// ---- Conta de consumo ou tributo ----

struct Segmento {
    std::string_view nome;
    std::string_view categoria;
};

Segmento segmento_de(int s) {
    switch (s) {
        case 1:
            return {"Prefeitura", "IPTU"};
        case 2:
            return {"Água e saneamento", "Água"};
        case 3:
            return {"Energia elétrica e gás", "Luz"};
        case 4:
            return {"Telecomunicações", "Telefone"};
        case 5:
            return {"Órgão governamental", "Diversos"};
        case 6:
            return {"Carnê", "Boleto"};
        case 7:
            return {"Multa de trânsito", "Diversos"};
        default:
            return {"Conta de arrecadação", "Diversos"};
    }
}

// Identificador de valor 6 ou 7: módulo 10; 8 ou 9: módulo 11. Outro número não é uma conta.
bool modulo10_na_arrecadacao(char identificador) {
    if (identificador < '6' || identificador > '9')
        throw ErroValidacao("O 3º dígito (identificador de valor) é " + std::string(1, identificador) +
                            ", mas numa conta de consumo ou tributo ele é 6, 7, 8 ou 9. Confira a digitação.");
    return identificador == '6' || identificador == '7';
}

int dv_arrecadacao(std::string_view numeros, bool mod10) {
    return mod10 ? modulo10(numeros) : modulo11_arrecadacao(numeros);
}

Cobranca arrecadacao_do_codigo_de_barras(const std::string& barras, std::string linha, std::string_view onde_geral) {
    const bool mod10 = modulo10_na_arrecadacao(barras[2]);
    if (digito(barras[3]) != dv_arrecadacao(barras.substr(0, 3) + barras.substr(4), mod10))
        throw ErroValidacao("O dígito verificador geral (" + std::string(onde_geral) +
                            ") não confere com o resto da linha. Confira a digitação.");
    Cobranca c;
    c.tipo = TipoCobranca::arrecadacao;
    c.codigo_barras = barras;
    if (linha.empty()) {
        for (int b = 0; b < 4; ++b) {
            const std::string bloco = barras.substr(static_cast<std::size_t>(b) * 11, 11);
            linha += bloco;
            linha.push_back(static_cast<char>('0' + dv_arrecadacao(bloco, mod10)));
        }
    }
    c.linha = std::move(linha);
    c.segmento = digito(barras[1]);
    const Segmento s = segmento_de(c.segmento);
    c.segmento_nome = std::string(s.nome);
    c.categoria = std::string(s.categoria);
    c.nome_sugerido = c.segmento_nome;
    // Só 6 e 8 trazem o valor em reais; 7 e 9 trazem uma quantidade (de um índice, por exemplo).
    const bool em_reais = barras[2] == '6' || barras[2] == '8';
    if (const auto v = numero_de(std::string_view(barras).substr(4, 11)); em_reais && v > 0) c.valor_centavos = v;
    return c;
}

Cobranca ler_linha_arrecadacao(const std::string& d) {
    if (d[0] != '8')
        throw ErroValidacao(
            "Uma linha de 48 dígitos é de conta de consumo ou tributo e começa com 8; esta começa com " +
            d.substr(0, 1) + ". Confira a digitação.");
    const bool mod10 = modulo10_na_arrecadacao(d[2]);
    std::string barras;
    for (int b = 0; b < 4; ++b) {
        const std::size_t inicio = static_cast<std::size_t>(b) * 12;
        const std::string bloco = d.substr(inicio, 11);
        if (digito(d[inicio + 11]) != dv_arrecadacao(bloco, mod10))
            throw ErroValidacao("O " + ordinal(b + 1) + " bloco da linha (dígitos " + std::to_string(inicio + 1) +
                                " a " + std::to_string(inicio + 12) +
                                ") não confere com o seu dígito verificador. Confira a digitação.");
        barras += bloco;
    }
    return arrecadacao_do_codigo_de_barras(barras, d, "4º dígito");
}

// ---- Pix ----

struct CampoTlv {
    int id = 0;
    std::string_view valor;
};

// Os campos de um texto TLV, ou nada quando a estrutura não fecha. O tamanho é contado em
// caracteres; alguns geradores o contam em bytes, o que só muda algo com acentos.
std::optional<std::vector<CampoTlv>> campos_tlv(std::string_view texto, bool em_bytes) {
    std::vector<CampoTlv> campos;
    std::size_t i = 0;
    while (i < texto.size()) {
        if (texto.size() - i < 4) return std::nullopt;
        const std::string_view cab = texto.substr(i, 4);
        if (!std::all_of(cab.begin(), cab.end(), eh_digito)) return std::nullopt;
        const int id = digito(cab[0]) * 10 + digito(cab[1]);
        std::size_t falta = static_cast<std::size_t>(digito(cab[2]) * 10 + digito(cab[3]));
        std::size_t fim = i + 4;
        while (falta > 0) {
            if (fim >= texto.size()) return std::nullopt;
            ++fim;
            if (!em_bytes)
                while (fim < texto.size() && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80) ++fim;
            --falta;
        }
        campos.push_back({id, texto.substr(i + 4, fim - i - 4)});
        i = fim;
    }
    return campos;
}

// Campos de um modelo aninhado; um modelo malformado não tem campos.
std::vector<CampoTlv> subcampos(std::string_view valor) {
    if (auto c = campos_tlv(valor, false)) return *c;
    return campos_tlv(valor, true).value_or(std::vector<CampoTlv>{});
}

std::optional<std::string_view> campo(const std::vector<CampoTlv>& campos, int id) {
    for (const CampoTlv& c : campos)
        if (c.id == id) return c.valor;
    return std::nullopt;
}

std::uint16_t crc16_ccitt(std::string_view dados) {
    std::uint16_t crc = 0xFFFF;
    for (char ch : dados) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(ch) << 8);
        for (int b = 0; b < 8; ++b) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::string minusculas(std::string_view t) {
    std::string r(t);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string aparado(std::string_view t) {
    const auto ini = t.find_first_not_of(" \t");
    if (ini == std::string_view::npos) return {};
    return std::string(t.substr(ini, t.find_last_not_of(" \t") - ini + 1));
}

// Valor do Pix: "123.45", "10" ou "10.5" (ponto decimal, no máximo dois decimais).
std::optional<std::int64_t> centavos_pix(std::string_view v) {
    const auto ponto = v.find('.');
    const std::string_view inteiro = v.substr(0, ponto);
    const std::string_view decimais = ponto == std::string_view::npos ? std::string_view{} : v.substr(ponto + 1);
    const bool ok = !inteiro.empty() && inteiro.size() <= 13 && decimais.size() <= 2 &&
                    (ponto == std::string_view::npos || !decimais.empty()) &&
                    std::all_of(inteiro.begin(), inteiro.end(), eh_digito) &&
                    std::all_of(decimais.begin(), decimais.end(), eh_digito);
    if (!ok) return std::nullopt;
    std::int64_t c = numero_de(inteiro) * 100;
    if (!decimais.empty()) c += digito(decimais[0]) * 10 + (decimais.size() > 1 ? digito(decimais[1]) : 0);
    return c;
}

Cobranca ler_pix(std::string_view texto) {
    // Um código longo colado de um e-mail ou PDF chega quebrado em linhas; os espaços de dentro
    // (no nome do recebedor) fazem parte do código e do CRC.
    std::string codigo;
    for (char c : texto)
        if (c != '\r' && c != '\n') codigo.push_back(c);
    codigo = aparado(codigo);

    auto campos = campos_tlv(codigo, false);
    if (!campos) campos = campos_tlv(codigo, true);
    const char* incompleto = "O código Pix está incompleto ou foi alterado: copie o código inteiro de novo.";
    if (!campos || campos->empty()) throw ErroValidacao(incompleto);
    if (campos->front().id != 0 || campos->front().valor != "01") throw ErroValidacao(incompleto);
    if (campos->back().id != 63 || campos->back().valor.size() != 4)
        throw ErroValidacao(
            "O código Pix não termina com o seu código de conferência (CRC): copie o código inteiro de "
            "novo.");
    const std::string_view crc_lido = campos->back().valor;
    const std::string_view conferido = std::string_view(codigo).substr(0, codigo.size() - 4);
    char esperado[5];
    const std::uint16_t crc = crc16_ccitt(conferido);
    static const char* hex = "0123456789ABCDEF";
    for (int k = 0; k < 4; ++k) esperado[k] = hex[(crc >> (12 - 4 * k)) & 0xF];
    esperado[4] = '\0';
    std::string lido(crc_lido);
    for (char& c : lido)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (lido != esperado)
        throw ErroValidacao(
            "O código de conferência (CRC) do Pix não confere: o código foi alterado ou copiado pela "
            "metade. Copie o código inteiro de novo.");

    Cobranca c;
    c.tipo = TipoCobranca::pix;
    c.linha = codigo;
    bool eh_pix = false;
    for (const CampoTlv& f : *campos) {
        if (f.id < 26 || f.id > 51) continue;
        const auto sub = subcampos(f.valor);
        const auto gui = campo(sub, 0);
        if (!gui || minusculas(*gui) != "br.gov.bcb.pix") continue;
        eh_pix = true;
        if (const auto chave = campo(sub, 1)) c.chave = std::string(*chave);
    }
    if (!eh_pix) throw ErroValidacao("Este código de pagamento não é um Pix.");
    if (const auto moeda = campo(*campos, 53); moeda && *moeda != "986")
        throw ErroValidacao("O código Pix não é em reais (moeda " + std::string(*moeda) + ").");
    if (const auto valor = campo(*campos, 54)) {
        const auto centavos = centavos_pix(*valor);
        if (!centavos)
            throw ErroValidacao("O valor do código Pix (\"" + std::string(*valor) + "\") não é um valor válido.");
        if (*centavos > 0) c.valor_centavos = *centavos;
    }
    c.recebedor = aparado(campo(*campos, 59).value_or(""));
    c.cidade = aparado(campo(*campos, 60).value_or(""));
    if (const auto adicional = campo(*campos, 62)) {
        const auto sub = subcampos(*adicional);
        const std::string txid = aparado(campo(sub, 5).value_or(""));
        if (txid != "***") c.txid = txid;
    }
    c.nome_sugerido = c.recebedor.empty() ? std::string("Pix") : "Pix " + c.recebedor;
    c.categoria = "Boleto";
    return c;
}

bool parece_pix(std::string_view texto) {
    const auto ini = texto.find_first_not_of(" \t\r\n");
    if (ini == std::string_view::npos || texto.substr(ini, 4) != "0002") return false;
    return std::any_of(texto.begin(), texto.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

std::string nome_do_banco(std::string_view codigo) {
    for (const BancoConhecido& b : BANCOS)
        if (b.codigo == codigo) return std::string(b.nome);
    return "Banco " + std::string(codigo);
}

bool linha_incompleta(std::string_view texto) {
    if (parece_pix(texto)) return false;
    try {
        return so_digitos(texto).size() < 44;
    } catch (const ErroValidacao&) {
        return false;
    }
}

Cobranca ler_cobranca(std::string_view texto, year_month_day hoje) {
    if (parece_pix(texto)) return ler_pix(texto);
    const std::string d = so_digitos(texto);
    if (d.empty()) throw ErroValidacao("Cole ou digite a linha digitável, o código de barras ou o código Pix.");
    switch (d.size()) {
        case 47:
            return ler_linha_boleto(d, hoje);
        case 48:
            return ler_linha_arrecadacao(d);
        case 44:
            if (d[0] == '8') return arrecadacao_do_codigo_de_barras(d, {}, "4º dígito");
            return boleto_do_codigo_de_barras(d, "5º dígito", hoje);
        default:
            throw ErroValidacao("A linha tem " + std::to_string(d.size()) +
                                " números. A linha digitável de um boleto tem 47, a de uma conta de consumo ou "
                                "tributo tem 48 e o código de barras tem 44. Confira se faltou ou sobrou algum.");
    }
}

}  // namespace quillora
