#include "core/configuracao.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/arquivos.h"
#include "core/caminhos.h"
#include "core/registro_falhas.h"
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
    const std::string v = variavel_ambiente("QUILLORA_CONFIG");
    if (!v.empty()) return caminho_utf8(v);
    return base_dir / "quillora.conf";
}

namespace {

// O arquivo inteiro é lido de uma vez, mas nunca além do teto: um arquivo enorme (ou um
// dispositivo sem fim apontado por QUILLORA_CONFIG) não segura a partida.
struct TextoConfiguracao {
    bool existe = false;
    bool grande_demais = false;
    std::string texto;
};

TextoConfiguracao ler_texto_configuracao(const fs::path& arquivo) {
    TextoConfiguracao r;
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) return r;
    r.existe = true;
    r.texto.resize(CONFIGURACAO_MAX_BYTES + 1);
    in.read(r.texto.data(), static_cast<std::streamsize>(r.texto.size()));
    r.texto.resize(static_cast<std::size_t>(in.gcount()));
    if (r.texto.size() > CONFIGURACAO_MAX_BYTES) {
        r.grande_demais = true;
        r.texto.clear();
    }
    return r;
}

// Uma linha chave=valor já aparada; nada para comentários, linhas sem "=" e linhas longas demais.
std::optional<std::pair<std::string, std::string>> chave_valor(std::string_view linha) {
    if (linha.size() > CONFIGURACAO_MAX_LINHA) return std::nullopt;
    const std::string limpa = aparar(linha);
    if (limpa.empty() || limpa[0] == '#') return std::nullopt;
    const size_t igual = limpa.find('=');
    if (igual == std::string::npos) return std::nullopt;
    return std::make_pair(aparar(limpa.substr(0, igual)), aparar(limpa.substr(igual + 1)));
}

// As linhas do texto como estão (com o "\r" de um fim de linha do Windows); `fim_com_quebra`
// diz se o texto terminava numa quebra de linha.
std::vector<std::string_view> linhas_de(std::string_view texto, bool* fim_com_quebra = nullptr) {
    std::vector<std::string_view> r;
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        std::size_t fim = texto.find('\n', inicio);
        if (fim == std::string_view::npos) fim = texto.size();
        r.push_back(texto.substr(inicio, fim - inicio));
        inicio = fim + 1;
    }
    if (fim_com_quebra) *fim_com_quebra = !texto.empty() && texto.back() == '\n';
    return r;
}

std::string_view sem_cr(std::string_view linha) {
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    return linha;
}

Configuracao de_texto(std::string_view texto) {
    Configuracao c;
    for (const std::string_view linha : linhas_de(texto)) {
        const auto kv = chave_valor(sem_cr(linha));
        if (!kv) continue;
        for (const auto& k : kChaves)
            if (kv->first == k.nome) c.*(k.campo) = kv->second;
    }
    return c;
}

[[noreturn]] void falha_gravar(const fs::path& arquivo, const std::string& motivo = {}) {
    throw std::runtime_error("Não foi possível gravar " + texto_utf8(arquivo) + (motivo.empty() ? "" : ": " + motivo));
}

#ifndef _WIN32
// Grava o texto num temporário ao lado do arquivo, com o modo dado, e o põe no lugar por
// renomeação, com o conteúdo e a pasta levados ao disco antes e depois.
void gravar_atomico(const fs::path& alvo, const std::string& texto, std::optional<mode_t> modo) {
    fs::path tmp = alvo;
    tmp += ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, modo.value_or(0666));
    if (fd < 0) falha_gravar(tmp);
    // O modo pedido vale mesmo com outra umask; um disco sem permissões Unix recusa, e tudo bem.
    if (modo) (void)::fchmod(fd, *modo);
    bool ok = true;
    std::size_t feito = 0;
    while (ok && feito < texto.size()) {
        const ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
        if (n <= 0)
            ok = false;
        else
            feito += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    std::error_code ec;
    if (ok) fs::rename(tmp, alvo, ec);
    if (!ok || ec) {
        fs::remove(tmp, ec);
        falha_gravar(alvo);
    }
    sincronizar_pasta(alvo.parent_path().empty() ? fs::path(".") : alvo.parent_path());
}
#else
void gravar_atomico(const fs::path& alvo, const std::string& texto, std::optional<int>) {
    fs::path tmp = alvo;
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) falha_gravar(tmp);
        f << texto;
        f.flush();
        if (!f) falha_gravar(tmp);
    }
    std::error_code ec;
    fs::rename(tmp, alvo, ec);
    if (ec) {
        fs::remove(tmp, ec);
        falha_gravar(alvo);
    }
}
#endif

}  // namespace

Configuracao Configuracao::carregar(const fs::path& arquivo, const fs::path& log_falhas) {
    Configuracao c;
    const TextoConfiguracao lido = ler_texto_configuracao(arquivo);
    if (lido.grande_demais)
        registrar_falha(log_falhas, "configurações",
                        texto_utf8(arquivo) + " tem mais de " + std::to_string(CONFIGURACAO_MAX_BYTES / 1024) +
                            " KiB e foi ignorado; valem os padrões");
    else
        c = de_texto(lido.texto);
    for (const auto& k : kChaves)
        if (variavel_definida(k.ambiente)) c.*(k.campo) = variavel_ambiente(k.ambiente);
    return c;
}

Configuracao Configuracao::carregar_arquivo(const fs::path& arquivo) {
    return de_texto(ler_texto_configuracao(arquivo).texto);
}

std::string Configuracao::regravar_texto(std::string_view texto_atual) const {
    bool quebra_final = false;
    const std::vector<std::string_view> linhas = linhas_de(texto_atual, &quebra_final);
    const Configuracao padrao;
    std::string saida;
    std::vector<bool> presente(std::size(kChaves), false);
    // Linhas conhecidas trocam de valor onde estão; comentários, chaves desconhecidas e linhas
    // que o leitor ignora ficam exatamente como estavam, na mesma ordem.
    for (const std::string_view linha : linhas) {
        std::string nova(linha);
        if (const auto kv = chave_valor(sem_cr(linha))) {
            for (std::size_t i = 0; i < std::size(kChaves); ++i) {
                if (kv->first != kChaves[i].nome) continue;
                presente[i] = true;
                // A linha trocada guarda o fim de linha que tinha.
                if (kv->second != this->*(kChaves[i].campo))
                    nova =
                        kv->first + '=' + this->*(kChaves[i].campo) + (sem_cr(linha).size() < linha.size() ? "\r" : "");
            }
        }
        saida += nova;
        saida += '\n';
    }
    if (!linhas.empty() && !quebra_final) {
        // O arquivo terminava sem quebra de linha: só ganha uma se algo for acrescentado.
        saida.pop_back();
    }
    bool acrescentou = false;
    for (std::size_t i = 0; i < std::size(kChaves); ++i) {
        const std::string& valor = this->*(kChaves[i].campo);
        if (presente[i] || valor == padrao.*(kChaves[i].campo)) continue;
        if (!acrescentou && !saida.empty() && saida.back() != '\n') saida += '\n';
        if (saida.empty()) saida = "# Configurações desta instalação do Quillora (chave=valor).\n";
        acrescentou = true;
        saida += std::string(kChaves[i].nome) + '=' + valor + '\n';
    }
    return saida;
}

void Configuracao::salvar(const fs::path& arquivo) const {
    // Um atalho é seguido até o arquivo de verdade, que é regravado no lugar dele (ao lado dele);
    // um atalho para um arquivo que ainda não existe também: o arquivo nasce onde ele aponta.
    std::error_code ec;
    fs::path alvo = arquivo;
    for (int saltos = 0; fs::is_symlink(alvo, ec); ++saltos) {
        if (saltos == 40) falha_gravar(arquivo, "atalhos demais em sequência");
        const fs::path destino = fs::read_symlink(alvo, ec);
        if (ec) falha_gravar(arquivo, "o atalho não pôde ser lido");
        alvo = destino.is_absolute() ? destino : alvo.parent_path() / destino;
    }
    const TextoConfiguracao atual = ler_texto_configuracao(alvo);
    if (atual.grande_demais)
        falha_gravar(arquivo, "o arquivo atual tem mais de " + std::to_string(CONFIGURACAO_MAX_BYTES / 1024) +
                                  " KiB e não parece um arquivo de configurações; nada foi alterado");
    const std::string texto = regravar_texto(atual.texto);
#ifndef _WIN32
    std::optional<mode_t> modo;
    struct stat st {};
    if (atual.existe && ::stat(alvo.c_str(), &st) == 0) modo = st.st_mode & 07777;
    gravar_atomico(alvo, texto, modo);
#else
    gravar_atomico(alvo, texto, std::nullopt);
#endif
}

}  // namespace quillora
