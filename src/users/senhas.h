// Hash de senhas: a forma atual (PBKDF2-HMAC-SHA256) e a forma antiga (SHA-256 de sal + senha),
// que ainda é aceita para que quem veio de uma versão antiga consiga entrar e tenha o hash
// trocado no login seguinte. Também guarda a senha de administrador da instalação, que fica
// só como hash salgado no arquivo de configurações.
//
// Funções puras, seguras para qualquer thread (o AuthManager confere vários hashes ao mesmo tempo).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillora {

struct Configuracao;

// Iterações do PBKDF2 na forma atual. Hashes com menos iterações são refeitos no próximo login.
inline constexpr int PBKDF2_ITERACOES = 600000;

// Maior custo aceito num hash guardado: acima disso uma só conferência levaria minutos, então um
// hash assim (vindo de um arquivo adulterado) nunca confere.
inline constexpr int PBKDF2_ITERACOES_MAX = 2000000;

// Prefixo da forma atual do hash.
inline constexpr std::string_view PREFIXO_PBKDF2 = "pbkdf2_sha256$";

// Resultado de uma conferência de senha.
struct VerificacaoSenha {
    bool confere = false;
    // A senha confere mas o hash guardado é fraco (forma antiga ou poucas iterações).
    bool precisa_rehash = false;
};

// Returns the current-form hash "pbkdf2_sha256$<iteracoes>$<64 hex>" of the password with the
// salt text as PBKDF2 salt; raises std::runtime_error when the hash cannot be computed.
std::string hash_senha(std::string_view senha, std::string_view salt, int iteracoes = PBKDF2_ITERACOES);

// Returns whether the password matches the stored hash (either form, compared in constant time)
// and whether it needs a rehash (a match below iteracoes_alvo, or a match in the older form).
VerificacaoSenha verificar_senha(std::string_view senha, std::string_view salt, std::string_view password_hash,
                                 int iteracoes_alvo = PBKDF2_ITERACOES);

// Returns the older-form hash: SHA-256 of the salt text followed by the password, in hex.
std::string hash_senha_antigo(std::string_view senha, std::string_view salt);

// Returns n bytes from the system's secure random source as lower-case hexadecimal digits;
// raises std::runtime_error when the source fails.
std::string hex_aleatorio(int n_bytes);

// Returns a new salt: 32 lower-case hexadecimal digits (16 secure random bytes).
std::string gerar_salt();

// Returns the number of characters (code points) of a UTF-8 text.
std::size_t contar_caracteres(std::string_view texto);

// Returns the administrator hash of a password: "pbkdf2_sha256$<iteracoes>$<salt>$<64 hex>".
std::string criar_hash_senha_admin(std::string_view senha, int iteracoes = PBKDF2_ITERACOES);

// Returns true when the installation has an administrator password (the panel opens only then).
bool senha_admin_configurada(const Configuracao& config);

// Returns true when the password (as typed, not trimmed) matches the installation's administrator
// hash; false when none is configured, the password is empty or the hash is malformed.
bool verificar_senha_admin(const Configuracao& config, std::string_view senha);

// Validates the new administrator password and stores its hash in the settings file (other
// settings of the file kept); raises ErroValidacao with the user message when the password is
// shorter than 4 characters or differs from the confirmation, std::runtime_error when the file
// cannot be written.
void gravar_senha_admin(const std::filesystem::path& arquivo, std::string_view senha, std::string_view confirmar_senha,
                        int iteracoes = PBKDF2_ITERACOES);

}  // namespace quillora
