// Montagem de linhas de boleto, de contas de consumo e de códigos Pix a partir das suas partes,
// com os dígitos verificadores e o CRC calculados aqui mesmo (escritos à parte do leitor, e
// conferidos contra exemplos conhecidos em teste_boleto.cpp). Assim os testes não dependem de
// linhas copiadas de lugar nenhum e podem errar um dígito de propósito.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace quillora::teste {

// Luhn: dobra um algarismo sim, outro não, a partir do último.
inline int dv_mod10(const std::string& s) {
    int soma = 0;
    const int n = static_cast<int>(s.size());
    for (int i = 0; i < n; ++i) {
        int v = s[static_cast<size_t>(n - 1 - i)] - '0';
        if (i % 2 == 0) v *= 2;
        soma += v / 10 + v % 10;
    }
    return soma % 10 == 0 ? 0 : 10 - soma % 10;
}

inline int resto_mod11(const std::string& s) {
    static const int pesos[] = {2, 3, 4, 5, 6, 7, 8, 9};
    int soma = 0;
    const int n = static_cast<int>(s.size());
    for (int i = 0; i < n; ++i) soma += (s[static_cast<size_t>(n - 1 - i)] - '0') * pesos[i % 8];
    return soma % 11;
}

// Dígito geral do boleto bancário: 0, 10 e 11 viram 1.
inline int dv_mod11_boleto(const std::string& s) {
    const int r = 11 - resto_mod11(s);
    return (r == 0 || r == 10 || r == 11) ? 1 : r;
}

// Arrecadação: restos 0 e 1 dão 0.
inline int dv_mod11_arrecadacao(const std::string& s) {
    const int r = resto_mod11(s);
    return r < 2 ? 0 : 11 - r;
}

inline std::string com_zeros(std::int64_t v, int largura) {
    std::string t = std::to_string(v);
    return std::string(static_cast<size_t>(largura) - t.size(), '0') + t;
}

inline char ch(int d) {
    return static_cast<char>('0' + d);
}

// Código de barras de boleto bancário (44) com o dígito geral na 5ª posição.
inline std::string barras_boleto(const std::string& banco, int fator, std::int64_t centavos,
                                 const std::string& livre = "1234567890123456789012345", char moeda = '9') {
    const std::string sem_dv = banco + moeda + com_zeros(fator, 4) + com_zeros(centavos, 10) + livre;
    return sem_dv.substr(0, 4) + ch(dv_mod11_boleto(sem_dv)) + sem_dv.substr(4);
}

// Linha digitável (47) de um código de barras de boleto bancário.
inline std::string linha_boleto(const std::string& barras) {
    std::string c1 = barras.substr(0, 4) + barras.substr(19, 5);
    std::string c2 = barras.substr(24, 10);
    std::string c3 = barras.substr(34, 10);
    return c1 + ch(dv_mod10(c1)) + c2 + ch(dv_mod10(c2)) + c3 + ch(dv_mod10(c3)) + barras[4] + barras.substr(5, 14);
}

// Código de barras de conta de consumo ou tributo (44): 8, segmento, identificador de valor, dígito
// geral, valor (11) e 29 dígitos da empresa.
inline std::string barras_arrecadacao(int segmento, char identificador, std::int64_t centavos,
                                      const std::string& empresa = "00010203040506070809101112131") {
    const std::string sem_dv = std::string("8") + ch(segmento) + identificador + com_zeros(centavos, 11) + empresa;
    const bool mod10 = identificador == '6' || identificador == '7';
    const int dv = mod10 ? dv_mod10(sem_dv) : dv_mod11_arrecadacao(sem_dv);
    return sem_dv.substr(0, 3) + ch(dv) + sem_dv.substr(3);
}

// Linha (48) de uma conta: os quatro blocos de 11 do código de barras, cada um com o seu dígito.
inline std::string linha_arrecadacao(const std::string& barras) {
    const bool mod10 = barras[2] == '6' || barras[2] == '7';
    std::string linha;
    for (size_t b = 0; b < 4; ++b) {
        const std::string bloco = barras.substr(b * 11, 11);
        linha += bloco + ch(mod10 ? dv_mod10(bloco) : dv_mod11_arrecadacao(bloco));
    }
    return linha;
}

inline std::uint16_t crc16(const std::string& s) {
    std::uint32_t crc = 0xFFFF;
    for (unsigned char c : s) {
        for (int b = 7; b >= 0; --b) {
            const bool topo = ((crc >> 15) & 1) != (((c >> b) & 1) != 0);
            crc = (crc << 1) & 0xFFFF;
            if (topo) crc ^= 0x1021;
        }
    }
    return static_cast<std::uint16_t>(crc);
}

// Um campo id + tamanho (em caracteres) + valor.
inline std::string tlv(int id, const std::string& valor) {
    size_t n = 0;
    for (unsigned char c : valor)
        if ((c & 0xC0) != 0x80) ++n;
    return com_zeros(id, 2) + com_zeros(static_cast<std::int64_t>(n), 2) + valor;
}

// Pix "copia e cola" com os campos dados (entre o 00 e o CRC) e o CRC do fim.
inline std::string pix(const std::vector<std::pair<int, std::string>>& campos) {
    std::string p = tlv(0, "01");
    for (const auto& [id, valor] : campos) p += tlv(id, valor);
    p += "6304";
    char crc[5];
    std::snprintf(crc, sizeof crc, "%04X", crc16(p));
    return p + crc;
}

// Pix estático comum: chave, valor (vazio: sem valor), nome, cidade e txid.
inline std::string pix_simples(const std::string& valor, const std::string& nome = "Maria da Silva",
                               const std::string& cidade = "Curitiba", const std::string& txid = "PEDIDO42") {
    std::vector<std::pair<int, std::string>> campos{
        {1, "11"}, {26, tlv(0, "br.gov.bcb.pix") + tlv(1, "maria@example.com")}, {52, "0000"}, {53, "986"}};
    if (!valor.empty()) campos.emplace_back(54, valor);
    campos.emplace_back(58, "BR");
    campos.emplace_back(59, nome);
    campos.emplace_back(60, cidade);
    campos.emplace_back(62, tlv(5, txid));
    return pix(campos);
}

}  // namespace quillora::teste
