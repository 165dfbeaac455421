// Configurações da instalação: endereço do site de ajuda, servidores dos serviços de cotação,
// pacote de certificados e o hash da senha de administrador.
//
// Ficam num arquivo de texto "quillora.conf" ao lado do programa (linhas chave=valor, UTF-8,
// "#" começa um comentário). Variáveis de ambiente QUILLORA_* sobrepõem cada chave (usadas pelos
// testes); QUILLORA_CONFIG aponta outro arquivo. Não existe senha embutida: sem hash
// configurado, o painel de administração fica fechado.
#pragma once

#include <filesystem>
#include <string>

namespace quillora {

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

    // Returns the settings read from the file (missing file: defaults), then the environment.
    static Configuracao carregar(const std::filesystem::path& arquivo);

    // Returns the settings of the file alone (missing file: defaults), without the environment;
    // used by tools that rewrite the file, so that overrides of the moment are not persisted.
    static Configuracao carregar_arquivo(const std::filesystem::path& arquivo);

    // Writes every setting to the file, replacing it atomically; raises std::runtime_error when
    // the file cannot be written.
    void salvar(const std::filesystem::path& arquivo) const;
};

// Returns the settings file of the installation: QUILLORA_CONFIG when set, else base/quillora.conf.
std::filesystem::path arquivo_configuracao(const std::filesystem::path& base_dir);

}  // namespace quillora
