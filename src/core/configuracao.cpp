#include "core/configuracao.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/caminhos.h"
#include "core/texto.h"

namespace quillora {

namespace fs = std::filesystem;

namespace {

struct Chave {
    const char* nome;
    const char* ambiente;
    std::string Configuracao::*campo;
};

const Chave kChaves[] = {
    {"site_ajuda", "QUILLORA_SITE_AJUDA", &Configuracao::site_ajuda},
    {"host_bcb", "QUILLORA_HOST_BCB", &Configuracao::host_bcb},
    {"host_yahoo", "QUILLORA_HOST_YAHOO", &Configuracao::host_yahoo},
    {"host_yahoo_reserva", "QUILLORA_HOST_YAHOO_RESERVA", &Configuracao::host_yahoo_reserva},
    {"host_tesouro", "QUILLORA_HOST_TESOURO", &Configuracao::host_tesouro},
    {"ca_bundle", "QUILLORA_CA_BUNDLE", &Configuracao::ca_bundle},
    {"admin_senha_hash", "QUILLORA_ADMIN_SENHA_HASH", &Configuracao::admin_senha_hash},
};

}  // namespace

fs::path arquivo_configuracao(const fs::path& base_dir) {
    const char* v = std::getenv("QUILLORA_CONFIG");
    if (v && *v) return caminho_utf8(v);
    return base_dir / "quillora.conf";
}

Configuracao Configuracao::carregar(const fs::path& arquivo) {
    Configuracao c = carregar_arquivo(arquivo);
    for (const auto& k : kChaves) {
        const char* v = std::getenv(k.ambiente);
        if (v) c.*(k.campo) = v;
    }
    return c;
}

Configuracao Configuracao::carregar_arquivo(const fs::path& arquivo) {
    Configuracao c;
    std::ifstream in(arquivo, std::ios::binary);
    std::string linha;
    while (in && std::getline(in, linha)) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        const std::string limpa = aparar(linha);
        if (limpa.empty() || limpa[0] == '#') continue;
        const size_t igual = limpa.find('=');
        if (igual == std::string::npos) continue;
        const std::string chave = aparar(limpa.substr(0, igual));
        const std::string valor = aparar(limpa.substr(igual + 1));
        for (const auto& k : kChaves)
            if (chave == k.nome) c.*(k.campo) = valor;
    }
    return c;
}

void Configuracao::salvar(const fs::path& arquivo) const {
    std::ostringstream out;
    out << "# Configurações desta instalação do Quillora (chave=valor).\n";
    for (const auto& k : kChaves) out << k.nome << '=' << this->*(k.campo) << '\n';
    const fs::path tmp = arquivo.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) throw std::runtime_error("Não foi possível gravar " + texto_utf8(tmp));
        f << out.str();
        f.flush();
        if (!f) throw std::runtime_error("Não foi possível gravar " + texto_utf8(tmp));
    }
    std::error_code ec;
    fs::rename(tmp, arquivo, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw std::runtime_error("Não foi possível gravar " + texto_utf8(arquivo));
    }
}

}  // namespace quillora
