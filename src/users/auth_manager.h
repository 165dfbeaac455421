// Loja de usuários: contas de login (famílias), as pessoas de cada conta, códigos de
// recuperação de senha e a tabela do formato antigo (uma pessoa por login), de onde a loja se
// migra sozinha a cada abertura.
//
// Uma conta tem um nome de login que todos da casa digitam; quem entra é decidido só pela senha,
// por isso duas pessoas da mesma conta nunca têm a mesma senha. Cada operação valida antes e não
// grava nada quando uma regra falha (ErroValidacao com a mensagem para o usuário); o que passa é
// gravado e confirmado na hora, de modo que outras instâncias abertas enxergam a mudança.
//
// Threads: uma instância é usada por uma thread só (cada janela abre a sua). Por dentro, a
// conferência das senhas das pessoas de uma conta roda em várias threads ao mesmo tempo, sem
// tocar no banco.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/caminhos.h"
#include "users/senhas.h"

namespace SQLite {
class Database;
}

namespace quillora {

// Minutos de validade de um código de recuperação.
inline constexpr int RECUPERACAO_VALIDADE_MINUTOS = 30;
// Códigos ainda não usados que valem ao mesmo tempo para uma pessoa (os mais novos).
inline constexpr int RECUPERACAO_CODIGOS_VIVOS = 3;
// Códigos errados seguidos depois dos quais a pessoa espera antes da próxima tentativa.
inline constexpr int RECUPERACAO_TENTATIVAS = 5;
inline constexpr int RECUPERACAO_ESPERA_SEGUNDOS = 30;
inline constexpr const char* MSG_RECUPERACAO_ESPERA =
    "Muitas tentativas com código errado. Aguarde 30 segundos e tente de novo.";

// Custo do hash das senhas gravadas por uma instância. O padrão é o de produção; só os testes
// e os benchmarks montam um valor menor.
struct ParametrosHash {
    int iteracoes = PBKDF2_ITERACOES;
};

// A pessoa que entrou (ou que foi consultada), com os dados da sua conta.
struct RegistroPessoa {
    std::int64_t id = 0;
    std::string username;            // chave interna, nunca mostrada
    std::string nome_identificacao;  // nome mostrado
    std::string profile_photo;       // vazio quando não há foto
    std::string criado_em;
    std::int64_t conta_id = 0;
    std::string db_path;  // loja financeira da conta
    int limite_acessos = 5;
    std::string nome_login;    // vazio quando a conta não tem nome de login
    std::string display_name;  // igual a nome_identificacao
};

// Uma pessoa na lista de acessos de uma conta.
struct AcessoConta {
    std::int64_t id = 0;
    std::string username;
    std::string nome_identificacao;
    std::string display_name;  // igual a nome_identificacao
    std::string profile_photo;
    std::string criado_em;
};

// Uma conta na lista do painel de administração.
struct ResumoConta {
    std::int64_t id = 0;
    std::string nome_login;  // vazio quando não há
    std::string db_path;
    int limite_acessos = 5;
    std::string criado_em;
    int qtd_acessos = 0;
};

// Returns the financial store an account really uses: its recorded db_path when that is a
// "financeiro_*.db" directly inside the data folder; otherwise (a path elsewhere, planted or left
// by a data folder that moved) the default store of nome_reserva (the login name, or the
// person's internal key when the account has none) in the data folder; empty when there is no
// name to fall back on. A path read from the users store never reaches anything outside the data
// folder.
std::filesystem::path banco_da_conta(const Caminhos& caminhos, std::string_view db_path, std::string_view nome_reserva);

// Returns true when the path is a "financeiro_*.db" file name directly inside the data folder.
bool banco_na_pasta_de_dados(const Caminhos& caminhos, const std::filesystem::path& banco);

class AuthManager {
public:
    // Opens (creating when missing) the users store of caminhos.users_db, creates the schema and
    // runs both migrations from the older layout; raises SQLite::Exception when the file cannot
    // be opened and ErroValidacao(MENSAGEM_BANCO_EM_USO) when another connection holds it past the
    // wait. New hashes use parametros.iteracoes (production: PBKDF2_ITERACOES).
    explicit AuthManager(const Caminhos& caminhos, ParametrosHash parametros = {});
    ~AuthManager();
    AuthManager(const AuthManager&) = delete;
    AuthManager& operator=(const AuthManager&) = delete;

    // Creates an account (login name lower-cased) with its first person; returns the account id;
    // raises ErroValidacao on a missing name, short name or password, mismatch, limit outside
    // 1 to 10, or an existing login name or store path.
    std::int64_t criar_usuario(std::string_view display_name, std::string_view nome_login, std::string_view senha,
                               std::string_view confirmar_senha, int limite_acessos = 5);
    // Same, with the limit as typed text (anything that is not an integer counts as 5).
    std::int64_t criar_usuario(std::string_view display_name, std::string_view nome_login, std::string_view senha,
                               std::string_view confirmar_senha, std::string_view limite_acessos);

    // Adds a person to the account; raises ErroValidacao on a missing name, short password,
    // mismatch, unknown account, full account or a password another person already uses.
    void adicionar_acesso(std::int64_t conta_id, std::string_view nome_identificacao, std::string_view senha,
                          std::string_view confirmar_senha);

    // Returns the people of the account in order of creation.
    std::vector<AcessoConta> listar_acessos(std::int64_t conta_id);

    // Removes a person and their recovery codes; raises ErroValidacao when unknown or when it is
    // the account's only person.
    void remover_acesso(std::int64_t acesso_id);

    // Sets the account's limit of people; raises ErroValidacao when outside 1 to 10, below the
    // current head count, or when the account is unknown.
    void alterar_limite_acessos(std::int64_t conta_id, int novo_limite);
    // Same, with the limit as typed text ("Limite inválido." when it is not an integer).
    void alterar_limite_acessos(std::int64_t conta_id, std::string_view novo_limite);

    // Returns the person of the account whose password this is (first in id order), upgrading
    // a weak hash; falls back to login() when no account has that login name; raises
    // ErroValidacao on empty fields or a wrong password.
    RegistroPessoa login_por_senha(std::string_view nome_login, std::string_view senha);

    // Returns the person with this internal key when the password matches (weak hash upgraded);
    // raises ErroValidacao on empty fields, an unknown person or a wrong password.
    RegistroPessoa login(std::string_view usuario, std::string_view senha);

    // Returns the person when the password is theirs (used to switch person); raises
    // ErroValidacao on an unknown person or a wrong password.
    RegistroPessoa validar_senha(std::string_view username, std::string_view senha);

    // Issues a recovery code for the person and writes it to a file in the recovery folder;
    // returns the file's path; only the person's RECUPERACAO_CODIGOS_VIVOS newest unused codes
    // stay (older ones are deleted). Raises ErroValidacao on an unknown account or person, or
    // when the file cannot be written (the code then stays issued).
    std::filesystem::path pedir_recuperacao_por_identificacao(std::string_view nome_login,
                                                              std::string_view nome_identificacao);

    // Sets a new password with a recovery code and spends the code. With a login name and an
    // identification name, the code must be one of that person's (unknown account or person:
    // the messages of pedir_recuperacao_por_identificacao); without them, any person's. Raises
    // ErroValidacao on a short password, mismatch, unknown or used code, a code issued in the
    // future or expired, vanished person or a password in use. After RECUPERACAO_TENTATIVAS wrong
    // codes in a row (counted per person, or together when no person is named, and kept in the
    // store), every try within RECUPERACAO_ESPERA_SEGUNDOS of the last wrong code is refused
    // with MSG_RECUPERACAO_ESPERA, and so is each further wrong code; a success clears the count.
    void redefinir(std::string_view codigo, std::string_view nova_senha, std::string_view confirmar_senha,
                   std::string_view nome_login = {}, std::string_view nome_identificacao = {});

    // Returns the person with this internal key, or nothing.
    std::optional<RegistroPessoa> obter_usuario(std::string_view username);

    // Changes the shown name and/or the photo path (nothing given: unchanged); returns the fresh
    // record; raises ErroValidacao on an unknown person or an empty name.
    RegistroPessoa atualizar_perfil(std::string_view username, std::optional<std::string> display_name,
                                    std::optional<std::string> profile_photo);

    // Administrator reset of a person's password; raises ErroValidacao on a short password,
    // mismatch, unknown person or a password in use.
    void redefinir_admin(std::string_view username, std::string_view nova_senha, std::string_view confirmar_senha);

    // Returns every account (also those without people) with its head count, by login name, id.
    std::vector<ResumoConta> listar_contas();

    // Renames the account's login name (case kept); returns the new name; raises ErroValidacao on
    // a short name, unknown account or a name another account has.
    std::string renomear_conta_login(std::int64_t conta_id, std::string_view novo_nome_login);

    // Deletes the account, its people and their codes, then optionally its store file; returns
    // the store path; raises ErroValidacao on an unknown account or when the file cannot be
    // deleted (the account stays deleted).
    std::filesystem::path excluir_conta_admin(std::int64_t conta_id, bool apagar_banco = false);

private:
    struct Candidato;
    std::vector<Candidato> pessoas_da_conta(std::int64_t conta_id, std::optional<std::int64_t> exceto);
    std::optional<std::size_t> primeira_que_confere(const std::vector<Candidato>& candidatos, std::string_view senha,
                                                    VerificacaoSenha* resultado);
    void exigir_senha_livre(std::int64_t conta_id, std::optional<std::int64_t> exceto, std::string_view senha);
    void refazer_hash_se_preciso(std::int64_t acesso_id, std::string_view senha, std::string_view salt,
                                 std::string_view hash_antigo, const VerificacaoSenha& v);
    RegistroPessoa conferir_pessoa(std::string_view username, std::string_view senha);
    std::string gerar_username();
    std::optional<std::string> pessoa_da_recuperacao(std::string_view nome_login, std::string_view nome_identificacao);
    void exigir_fim_da_espera(const std::string& chave);
    [[noreturn]] void registrar_codigo_errado(const std::string& chave);
    std::optional<std::int64_t> conta_por_nome_login(std::string_view nome_login);
    void criar_esquema();
    void migrar_formato_antigo();
    void migrar_nomes_login();

    Caminhos caminhos_;
    ParametrosHash parametros_;
    std::unique_ptr<SQLite::Database> db_;
};

}  // namespace quillora
