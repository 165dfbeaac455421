/*
 * Derives, formats and checks password hashes as text, for user logins and for the administrator
 * password kept in the settings. Both current forms go through the same PBKDF2 derivation and
 * differ in where the salt lives: user hashes take it as a separate argument, while the
 * administrator hash embeds it between the count and the key. Checking parses the stored text,
 * derives again with the stored count and compares hex with hex. Malformed stored text yields a
 * plain "no match", whereas a failed derivation while creating a hash throws.
 */
#include "users/senhas.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/configuracao.h"
#include "core/erros.h"
#include "core/texto.h"

namespace quillora {

namespace {

// Each byte becomes two digits, high half first: 0xA7 gives "a7". The default lower case matters
// because stored keys are compared as text.
std::string para_hex(const unsigned char* bytes, std::size_t n, bool maiusculo = false) {
    const char* digitos = maiusculo ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digitos[bytes[i] >> 4]);
        s.push_back(digitos[bytes[i] & 0x0F]);
    }
    return s;
}

// Deriva a chave PBKDF2 em hex; std::nullopt quando o OpenSSL recusa (contagem inválida).
std::optional<std::string> derivar_pbkdf2(std::string_view senha, std::string_view salt, int iteracoes) {
    // ler_inteiro accepts "0" and "-5", so a stored count like that stops here and the verifiers
    // report no match.
    if (iteracoes < 1) return std::nullopt;
    std::array<unsigned char, 32> chave{};
    const int ok = PKCS5_PBKDF2_HMAC(senha.data(), static_cast<int>(senha.size()),
                                     reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                                     iteracoes, EVP_sha256(), static_cast<int>(chave.size()), chave.data());
    if (ok != 1) return std::nullopt;
    return para_hex(chave.data(), chave.size());
}

// Comparação em tempo constante para textos do mesmo tamanho (o tamanho não é segredo).
bool iguais_tempo_constante(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads a.size() bytes from both sides, so unequal lengths must leave first.
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<int> ler_inteiro(std::string_view texto) {
    int valor = 0;
    const char* fim = texto.data() + texto.size();
    const auto [p, ec] = std::from_chars(texto.data(), fim, valor);
    // The whole text must be a number that fits an int: "600000x" stops before the end and an
    // overflowing value sets ec, so both give nullopt.
    if (ec != std::errc() || p != fim || texto.empty()) return std::nullopt;
    return valor;
}

}  // namespace

std::string hash_senha(std::string_view senha, std::string_view salt, int iteracoes) {
    const auto chave = derivar_pbkdf2(senha, salt, iteracoes);
    if (!chave) throw std::runtime_error("Falha ao calcular o hash da senha.");
    return std::string(PREFIXO_PBKDF2) + std::to_string(iteracoes) + "$" + *chave;
}

std::string hash_senha_antigo(std::string_view senha, std::string_view salt) {
    std::string entrada;
    entrada.reserve(salt.size() + senha.size());
    entrada.append(salt);
    entrada.append(senha);
    std::array<unsigned char, SHA256_DIGEST_LENGTH> d{};
    SHA256(reinterpret_cast<const unsigned char*>(entrada.data()), entrada.size(), d.data());
    return para_hex(d.data(), d.size());
}

VerificacaoSenha verificar_senha(std::string_view senha, std::string_view salt, std::string_view password_hash,
                                 int iteracoes_alvo) {
    VerificacaoSenha r;
    if (password_hash.starts_with(PREFIXO_PBKDF2)) {
        // Partes: prefixo, contagem, chave (a chave é tudo o que vem depois do segundo "$").
        const std::string_view resto = password_hash.substr(PREFIXO_PBKDF2.size());
        const std::size_t cifrao = resto.find('$');
        if (cifrao == std::string_view::npos) return r;
        const auto iteracoes = ler_inteiro(resto.substr(0, cifrao));
        // The ceiling is checked before deriving, so an excessive stored count costs no hashing
        // time.
        if (!iteracoes || *iteracoes > PBKDF2_ITERACOES_MAX) return r;
        const std::string_view guardada = resto.substr(cifrao + 1);
        const auto chave = derivar_pbkdf2(senha, salt, *iteracoes);
        if (!chave) return r;
        r.confere = iguais_tempo_constante(*chave, guardada);
        // Rehashing is asked for only after a match, when the typed password is known to be right.
        // With a target of 600000, a matching hash of 100000 iterations sets it and one of 600000
        // does not.
        r.precisa_rehash = r.confere && *iteracoes < iteracoes_alvo;
        return r;
    }
    // Any stored text without the PBKDF2 prefix is treated as the older form, and a match there
    // requests a rehash whatever the target is.
    r.confere = iguais_tempo_constante(hash_senha_antigo(senha, salt), password_hash);
    r.precisa_rehash = r.confere;
    return r;
}

std::string hex_aleatorio(int n_bytes) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(n_bytes));
    if (n_bytes > 0 && RAND_bytes(bytes.data(), n_bytes) != 1)
        throw std::runtime_error("O gerador de números aleatórios do sistema falhou.");
    return para_hex(bytes.data(), bytes.size());
}

std::string gerar_salt() {
    return hex_aleatorio(16);
}

std::size_t contar_caracteres(std::string_view texto) {
    return decodificar_utf8(texto).size();
}

std::string criar_hash_senha_admin(std::string_view senha, int iteracoes) {
    // The salt is hexadecimal, so it cannot contain the "$" that separates the fields when the
    // hash is split again.
    const std::string salt = gerar_salt();
    const auto chave = derivar_pbkdf2(senha, salt, iteracoes);
    if (!chave) throw std::runtime_error("Falha ao calcular o hash da senha.");
    return std::string(PREFIXO_PBKDF2) + std::to_string(iteracoes) + "$" + salt + "$" + *chave;
}

bool senha_admin_configurada(const Configuracao& config) {
    // Um valor malformado não conta como senha configurada: o painel diria que abre, mas nenhuma
    // senha conferiria nunca.
    const std::string h = aparar(config.admin_senha_hash);
    if (!std::string_view(h).starts_with(PREFIXO_PBKDF2)) return false;
    const std::vector<std::string> partes = dividir(std::string_view(h).substr(PREFIXO_PBKDF2.size()), "$");
    if (partes.size() != 3 || partes[1].empty()) return false;
    const auto iteracoes = ler_inteiro(partes[0]);
    // A 32-byte key takes 64 hex digits. Upper case is refused because the derived key is written
    // in lower case and would never equal it.
    const bool chave_hex =
        partes[2].size() == 64 && partes[2].find_first_not_of("0123456789abcdef") == std::string::npos;
    return iteracoes && *iteracoes >= 1 && *iteracoes <= PBKDF2_ITERACOES_MAX && chave_hex;
}

bool verificar_senha_admin(const Configuracao& config, std::string_view senha) {
    const std::string_view h = config.admin_senha_hash;
    if (senha.empty() || !h.starts_with(PREFIXO_PBKDF2)) return false;
    const std::vector<std::string> partes = dividir(h.substr(PREFIXO_PBKDF2.size()), "$");
    if (partes.size() != 3 || partes[1].empty()) return false;
    const auto iteracoes = ler_inteiro(partes[0]);
    if (!iteracoes || *iteracoes > PBKDF2_ITERACOES_MAX) return false;
    const auto chave = derivar_pbkdf2(senha, partes[1], *iteracoes);
    return chave && iguais_tempo_constante(*chave, partes[2]);
}

void gravar_senha_admin(const std::filesystem::path& arquivo, std::string_view senha, std::string_view confirmar_senha,
                        int iteracoes) {
    // Characters are counted, not bytes: "ação" has 6 bytes in UTF-8 but 4 characters, so it
    // passes. Both checks come before the file is loaded, so a refused password leaves it
    // untouched.
    if (contar_caracteres(senha) < 4) throw ErroValidacao("A senha precisa ter pelo menos 4 caracteres.");
    if (senha != confirmar_senha) throw ErroValidacao("As senhas não coincidem.");
    // Só o arquivo: sobreposições do ambiente valem para a execução, não devem ser gravadas.
    Configuracao config = Configuracao::carregar_arquivo(arquivo);
    config.admin_senha_hash = criar_hash_senha_admin(senha, iteracoes);
    config.salvar(arquivo);
}

}  // namespace quillora
