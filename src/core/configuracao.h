// Configurações da instalação: endereço do site de ajuda, servidores dos serviços de cotação,
// pacote de certificados e o hash da senha de administrador.
//
// Ficam num arquivo de texto "quillora.conf" ao lado do programa (linhas chave=valor, UTF-8,
// "#" começa um comentário). Variáveis de ambiente QUILLORA_* sobrepõem cada chave (usadas pelos
// testes); QUILLORA_CONFIG aponta outro arquivo. Não existe senha embutida: sem hash
// configurado, o painel de administração fica fechado.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillora {

// Tetos da leitura: um arquivo maior é ignorado por inteiro e uma linha mais longa, pulada
// (nenhuma configuração legítima chega perto deles).
inline constexpr std::size_t CONFIGURACAO_MAX_BYTES = 64 * 1024;
inline constexpr std::size_t CONFIGURACAO_MAX_LINHA = 4096;

struct Configuracao {
    std::string site_ajuda;
    std::string host_bcb = "api.bcb.gov.br";
    std::string host_yahoo = "query1.finance.yahoo.com";
    std::string host_yahoo_reserva = "query2.finance.yahoo.com";
    std::string host_tesouro = "www.tesourotransparente.gov.br";
    // Vazio: usa o repositório de certificados do sistema.
    std::string ca_bundle;
    // Hash salgado da senha de administrador (formato de users/senhas); vazio quando não há.
    std::string admin_senha_hash;

    // Returns the settings read from the file (missing file: defaults), then the environment. A
    // file over CONFIGURACAO_MAX_BYTES is ignored (defaults), with a note in log_falhas; lines
    // over CONFIGURACAO_MAX_LINHA are skipped.
    static Configuracao carregar(const std::filesystem::path& arquivo, const std::filesystem::path& log_falhas = {});

    // Returns the settings of the file alone (missing or oversized file: defaults), without the
    // environment; used by tools that rewrite the file, so that overrides of the moment are not
    // persisted.
    static Configuracao carregar_arquivo(const std::filesystem::path& arquivo);

    // Returns texto_atual with these settings: known keys get their new value where they stand,
    // comments, unknown keys, blank lines and their order are kept, and settings missing from
    // the text are appended when they differ from the defaults.
    std::string regravar_texto(std::string_view texto_atual) const;

    // Rewrites the file with these settings (regravar_texto of its current text), atomically
    // through a temporary file beside it, keeping its permissions; a symbolic link is followed
    // and its target rewritten. Raises std::runtime_error when the file cannot be written or the
    // current file is over CONFIGURACAO_MAX_BYTES (left untouched).
    void salvar(const std::filesystem::path& arquivo) const;
};

// Returns the settings file of the installation: QUILLORA_CONFIG when set, else base/quillora.conf.
std::filesystem::path arquivo_configuracao(const std::filesystem::path& base_dir);

}  // namespace quillora
