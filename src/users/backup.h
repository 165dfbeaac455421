// Arquivo de backup da conta inteira (.dp): um ZIP com o manifesto JSON (a conta e os acessos,
// com as senhas só em hash) e a cópia do banco financeiro da conta.
//
// A exportação e a importação são divididas em duas etapas para que a tela faça suas perguntas
// entre a análise e a gravação:
//   exportar: preparar_exportacao -> (diálogo de salvar, confirmação, commit do Banco aberto)
//             -> gravar_exportacao
//   importar: analisar_backup_dp -> (mostrar a mensagem ou perguntar, conforme a situação)
//             -> aplicar_importacao
// Nada é gravado na análise. A importação nunca perde os dados locais: o banco extraído é
// conferido num arquivo temporário da pasta de dados e só então entra no lugar por renomeação
// atômica, depois de guardada uma cópia datada do banco que ele substitui; um diário na pasta de
// dados cobre o intervalo entre essa troca e a gravação dos acessos, para que a próxima partida
// desfaça uma importação que uma queda cortou no meio.
//
// Funções livres, sem estado; cada uma abre sua própria conexão com o banco de usuários e a
// fecha antes de voltar. Devem rodar na thread da interface, como o restante das contas.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/avisos_partida.h"
#include "users/senhas.h"

namespace quillora {

struct Caminhos;
struct MomentoLocal;
struct RegistroPessoa;

// Textos fixos dos diálogos que a tela mostra em volta da exportação e da importação.
inline constexpr std::string_view TITULO_DIALOGO_EXPORTAR_DP = "Exportar conta completa (.dp)";
inline constexpr std::string_view TITULO_DIALOGO_IMPORTAR_DP = "Importar conta completa (.dp)";
inline constexpr std::string_view TIPO_ARQUIVO_DP = "Backup Quillora";
inline constexpr std::string_view PADRAO_ARQUIVO_DP = "*.dp";
inline constexpr std::string_view TITULO_CONFIRMAR_EXPORTACAO_DP = "Exportar conta completa";
inline constexpr std::string_view TEXTO_CONFIRMAR_EXPORTACAO_DP =
    "Esse arquivo vai conter TODOS os dados financeiros e os acessos (senha em hash, não em texto puro, mas ainda "
    "assim sensível) dessa conta -- é o que permite abrir tudo em outro computador. Trate como um arquivo pessoal, "
    "não mande por canal público. Continuar?";

// Limites de leitura de um .dp vindo de fora (contados nos bytes realmente produzidos) e o
// custo aceito para os hashes de senha que ele traz (cada login paga esse custo por pessoa).
struct LimitesBackup {
    std::uint64_t manifesto_max = 1024 * 1024;            // 1 MiB
    std::uint64_t banco_max = 4ULL * 1024 * 1024 * 1024;  // 4 GiB
    int iteracoes_min = 100000;
    int iteracoes_max = PBKDF2_ITERACOES_MAX;
    // Trabalho máximo da conferência do banco (em milhares de passos do SQLite); 0: proporcional
    // ao tamanho do arquivo, com folga para um banco honesto.
    std::uint64_t passos_conferencia = 0;
};

// O que a tela precisa para o diálogo de salvar e para gravar o arquivo.
struct InfoExportacao {
    std::int64_t conta_id = 0;
    std::string nome_login;
    int limite_acessos = 5;
    std::filesystem::path banco;           // arquivo do banco financeiro da conta
    std::string nome_arquivo_sugerido;     // limpar_nome_arquivo(nome_login) + ".dp"
    std::filesystem::path pasta_sugerida;  // "Documents" da pasta pessoal
};

// Returns what the export needs; raises ErroValidacao "Não consegui identificar a conta atual."
// (no account id), "Conta não encontrada." or "Arquivo de dados financeiros não encontrado.".
InfoExportacao preparar_exportacao(const Caminhos& caminhos, std::optional<std::int64_t> conta_id);

// The same for the logged-in person (their conta_id; 0 counts as no account).
InfoExportacao preparar_exportacao(const Caminhos& caminhos, const RegistroPessoa& atual);

// Writes the .dp file at destino (replacing it only once the new file is complete). The open
// Banco of the account must have committed its changes before this call. Raises ErroValidacao
// with the reason when the file cannot be written.
void gravar_exportacao(const Caminhos& caminhos, const InfoExportacao& info, const std::filesystem::path& destino);

// Returns the manifest text of an account as it goes into the file (ordered keys, two-space
// indent, UTF-8 unescaped, no final line feed). Raises ErroValidacao "Conta não encontrada.".
std::string montar_manifesto_dp(const Caminhos& caminhos, std::int64_t conta_id);

// Mensagem de sucesso mostrada em "Pronto" depois da exportação.
std::string mensagem_exportacao_pronta(const std::filesystem::path& destino);

// Uma pessoa como veio no manifesto (campos ausentes ficam vazios).
struct AcessoBackup {
    std::optional<std::string> username;
    std::string nome_identificacao;
    std::string salt;
    std::string password_hash;
    std::optional<std::string> criado_em;
};

// Manifesto já lido e conferido.
struct ManifestoDp {
    std::string nome_login;  // aparado
    int limite_acessos = 1;  // inteiro, 1 quando ausente ou zero, limitado a 1..10
    std::optional<std::string> gerado_em;
    std::vector<AcessoBackup> acessos;
};

// Desfecho da análise: o que a tela faz a seguir.
enum class SituacaoBackup {
    mesma_conta,             // "Erro": o backup é da conta logada; nada a fazer
    destino_de_outra_conta,  // "Erro": o arquivo de destino é o banco de outra conta local
    nada_a_atualizar,        // "Nada a atualizar": informação; nada a fazer
    precisa_confirmar,       // "Conta já existe aqui": perguntar; Sim -> aplicar_importacao
    pronto_para_importar,    // aplicar_importacao direto
};

struct AnaliseBackup {
    SituacaoBackup situacao = SituacaoBackup::pronto_para_importar;
    std::string titulo;    // título do diálogo da situação (vazio em pronto_para_importar)
    std::string mensagem;  // texto do diálogo (vazio em pronto_para_importar)
    std::filesystem::path arquivo;
    ManifestoDp manifesto;
    std::filesystem::path destino;  // caminho_banco_usuario do nome do backup
    std::optional<std::int64_t> conta_local_id;
};

// Reads a .dp file and returns its manifest; raises ErroValidacao when the file is not a ZIP,
// lacks a member ("Esse arquivo não parece ser um backup válido do Quillora (.dp)."), is not a
// backup of this program ("Esse arquivo não é um backup do Quillora.") or has no login name
// ("Backup sem nome de conta -- arquivo corrompido.").
ManifestoDp ler_manifesto_dp(const std::filesystem::path& arquivo, const LimitesBackup& limites = {});

// Reads manifest text (already out of the archive); raises ErroValidacao as above.
ManifestoDp interpretar_manifesto_dp(std::string_view texto);

// Returns the analysis of a .dp file against this computer's accounts, writing nothing.
// nome_login_atual / conta_id_atual identify the logged-in account (the name is looked up by
// id when empty). Raises ErroValidacao as ler_manifesto_dp.
AnaliseBackup analisar_backup_dp(const Caminhos& caminhos, const std::filesystem::path& arquivo,
                                 std::string_view nome_login_atual, std::optional<std::int64_t> conta_id_atual,
                                 const LimitesBackup& limites = {});

// The same for the logged-in person (their nome_login and conta_id).
AnaliseBackup analisar_backup_dp(const Caminhos& caminhos, const std::filesystem::path& arquivo,
                                 const RegistroPessoa& atual, const LimitesBackup& limites = {});

// Restores the analysed backup (situations precisa_confirmar, after a Yes, and
// pronto_para_importar) and returns the success message for "Pronto". The account checks are
// made again; raises ErroValidacao, with local data untouched, when the backup's store is not an
// intact financial store, a person's internal key belongs to another local account, the target
// store belongs to another account, or a file cannot be written.
std::string aplicar_importacao(const Caminhos& caminhos, const AnaliseBackup& analise,
                               std::optional<std::int64_t> conta_id_atual, const LimitesBackup& limites = {});

// The same for the logged-in person.
std::string aplicar_importacao(const Caminhos& caminhos, const AnaliseBackup& analise, const RegistroPessoa& atual,
                               const LimitesBackup& limites = {});

// Diário de uma importação em curso, gravado na pasta de dados antes de o banco do backup tomar o
// lugar do local e apagado quando os acessos da conta foram gravados.
inline constexpr const char* NOME_DIARIO_IMPORTACAO = "importacao_em_andamento.txt";

struct DiarioImportacao {
    std::filesystem::path destino;  // banco da conta na pasta de dados
    std::filesystem::path copia;    // cópia datada do banco anterior (vazio: não havia banco)
    std::string nome_login;
    std::string impressao_acessos;  // resumo dos acessos que a importação grava
};

// Writes the import journal durably (temporary file, flush, rename); raises
// std::filesystem::filesystem_error.
void gravar_diario_importacao(const std::filesystem::path& diario, const DiarioImportacao& d);

// Returns a digest of the people of the account with this login name (internal keys, salts and
// hashes, in key order) as the import journal records it; empty when there is no such account.
std::string impressao_acessos_conta(const Caminhos& caminhos, std::string_view nome_login);

// At start: when an import was cut between placing the store and writing the account's people,
// puts the previous store back from its dated copy (or removes the store when the account had
// none) and returns the notice for the login window; when the people were written, just drops the
// journal. Nothing when there is no journal, or another window is importing right now. Raises on
// a failure to read the users store or to copy (the journal then stays for the next start).
std::optional<AvisoPartida> recuperar_importacao_interrompida(const Caminhos& caminhos);

// At start: removes the program's own leftovers of interrupted imports, copies and exports
// (financeiro.db.importando_*, *.copiando_* and their -wal/-shm/-journal in the data folder; the
// *.parcial_* file an export noted in the data folder) that no live process holds (each owner
// keeps a lock on its temporary file while it works); returns what was removed. Never raises.
std::vector<std::filesystem::path> limpar_sobras_de_backup(const Caminhos& caminhos);

// Returns the time-stamped backup name of a file: its full name + ".backup_" + YYYYMMDD_HHMMSS.
std::filesystem::path nome_copia_datada(const std::filesystem::path& arquivo, const MomentoLocal& quando);

// Copies origem over destino keeping the modification time, through a temporary file beside
// destino and a rename, so an interrupted copy never leaves a half-written destino. Raises
// std::filesystem::filesystem_error.
void copiar_mantendo_datas(const std::filesystem::path& origem, const std::filesystem::path& destino);

// Makes the time-stamped copy of an existing file (a free name: a suffix _2, _3... is added when
// a copy of the same second exists) and returns its path; raises std::filesystem::filesystem_error.
std::filesystem::path fazer_copia_datada(const std::filesystem::path& arquivo);

// Returns true when a and b name the same file (equal absolute paths, or the same file on disk).
bool mesmo_arquivo(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quillora
