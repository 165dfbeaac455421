// Descoberta de dados de versões anteriores, antes que alguém abra o banco de usuários.
//
// Versões antigas guardavam usuarios.db e financeiro_*.db ao lado do executável ou em pastas
// escolhidas pelo usuário; hoje tudo vive na pasta de dados. A cada partida procuramos esses
// arquivos em pastas prováveis (e, quando a pasta de dados parece vazia ou incompleta, nos discos
// locais, com limite de tempo e de profundidade) e os copiamos para a pasta de dados onde o banco
// em uso falta ou está vazio, sem nunca apagar nem mover a origem nem trocar um banco com dados;
// guardamos uma cópia datada de todo arquivo preenchido e registramos cada passo no log de
// migração. Antes disso, uma importação de backup interrompida é desfeita e as sobras de
// temporários saem. Nada aqui interrompe a partida.
//
// O ambiente lido (pasta pessoal, variáveis do Windows, discos, limite da busca) chega por
// AmbienteDescoberta, para que os testes apontem tudo para pastas temporárias. Roda na thread
// da partida, antes da janela de login.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace quillora {

struct Caminhos;

// O que a descoberta lê do sistema, reunido num valor.
struct AmbienteDescoberta {
    std::filesystem::path home;
    std::filesystem::path pasta_atual;
    std::optional<std::filesystem::path> appdata;
    std::optional<std::filesystem::path> localappdata;
    std::optional<std::filesystem::path> userprofile;
    std::vector<std::filesystem::path> discos;  // raízes dos discos locais (fora do Windows: a pasta pessoal)
    std::chrono::milliseconds limite_busca{14000};
    int profundidade_busca = 7;
    // Quanto esperar por um banco que outra janela está gravando antes de dá-lo como ocupado.
    std::chrono::milliseconds espera_ocupado{3000};

    // Returns the environment of this process (home folder, APPDATA, LOCALAPPDATA, USERPROFILE,
    // drives C: to Z: that exist on Windows, the home folder elsewhere); never raises.
    static AmbienteDescoberta do_sistema();
};

// Rolls back an import cut in the middle and removes the program's leftovers, then looks for
// older users and financial stores and copies them into the data folder where the live store is
// missing or empty (never over one with logins or records, nor over one that could not be read:
// a richer file elsewhere only earns a one-time notice for the login window); never raises (it
// logs its own failures to the migration log).
void preparar_dados_locais(const Caminhos& caminhos);

// The same, with the environment given.
void preparar_dados_locais(const Caminhos& caminhos, const AmbienteDescoberta& ambiente);

// Returns the number of logins of a users store (rows of acessos, else of usuarios, else 0; 0 for
// a missing or unreadable file).
long long contar_usuarios_db(const std::filesystem::path& arquivo);

// Returns the number of records of a financial store (rows of saldos, despesas, cartoes and
// historico, each when present; 0 for a missing or unreadable file).
long long contar_registros_financeiro(const std::filesystem::path& arquivo);

// Returns every usuarios.db and financeiro_*.db found under the roots (top-down, at most
// `profundidade` levels below each root, skipping system, program, temporary and build folders),
// stopping when `limite` has passed.
std::vector<std::filesystem::path> buscar_dbs_recursivo(const std::vector<std::filesystem::path>& raizes,
                                                        std::chrono::milliseconds limite, int profundidade);

}  // namespace quillora
