// quillora.conf: o leitor com tetos de tamanho e a regravação que a ferramenta de administração
// faz (comentários, chaves desconhecidas, ordem, fins de linha, permissões e atalhos preservados).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "comum/pasta_temp.h"
#include "core/configuracao.h"

using namespace quillora;
namespace fs = std::filesystem;
using teste::PastaTemp;

namespace {

std::string ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void gravar(const fs::path& p, const std::string& texto) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << texto;
}

}  // namespace

TEST(ConfiguracaoLeitura, ArquivoEnormeEIgnoradoComNotaNoRegistro) {
    PastaTemp t;
    const fs::path arq = t / "quillora.conf";
    const fs::path log = t / "falhas.log";
    // 300 MB numa linha só, esparso: a chave no começo não pode valer, nem o arquivo ser lido todo.
    gravar(arq, "host_bcb=servidor.plantado\n");
    fs::resize_file(arq, 300ull * 1024 * 1024);
    const Configuracao c = Configuracao::carregar(arq, log);
    EXPECT_EQ(c.host_bcb, "api.bcb.gov.br");
    EXPECT_EQ(Configuracao::carregar_arquivo(arq).host_bcb, "api.bcb.gov.br");
    const std::string nota = ler(log);
    EXPECT_NE(nota.find("quillora.conf tem mais de 64 KiB e foi ignorado"), std::string::npos) << nota;

    // Regravar um arquivo assim é recusado, e ele fica como estava.
    Configuracao nova;
    nova.admin_senha_hash = "pbkdf2_sha256$600000$aa$bb";
    EXPECT_THROW(nova.salvar(arq), std::runtime_error);
    EXPECT_EQ(fs::file_size(arq), 300ull * 1024 * 1024);
}

TEST(ConfiguracaoLeitura, TetosDeArquivoEDeLinha) {
    PastaTemp t;
    const fs::path arq = t / "quillora.conf";
    struct Caso {
        const char* nome;
        std::string texto;
        std::string host_bcb;
    };
    const std::string chave = "host_bcb=no.limite\n";
    const Caso casos[] = {
        // Exatamente no teto de 64 KiB: lido, até a última linha.
        {"arquivo no teto", std::string(CONFIGURACAO_MAX_BYTES - chave.size() - 1, '#') + "\n" + chave, "no.limite"},
        // Um byte além: ignorado por inteiro.
        {"arquivo acima do teto", std::string(CONFIGURACAO_MAX_BYTES - chave.size(), '#') + "\n" + chave,
         "api.bcb.gov.br"},
        // Uma linha longa demais é pulada; as outras valem.
        {"linha longa", "host_bcb=" + std::string(CONFIGURACAO_MAX_LINHA, 'a') + "\nhost_tesouro=t.local\n",
         "api.bcb.gov.br"},
        {"linha no teto", "host_bcb=" + std::string(CONFIGURACAO_MAX_LINHA - 9, 'b') + "\n",
         std::string(CONFIGURACAO_MAX_LINHA - 9, 'b')},
    };
    for (const Caso& caso : casos) {
        gravar(arq, caso.texto);
        const Configuracao c = Configuracao::carregar_arquivo(arq);
        EXPECT_EQ(c.host_bcb, caso.host_bcb) << caso.nome;
    }
    EXPECT_EQ(Configuracao::carregar_arquivo(arq).host_tesouro, "www.tesourotransparente.gov.br");
    gravar(arq, casos[2].texto);
    EXPECT_EQ(Configuracao::carregar_arquivo(arq).host_tesouro, "t.local");
}

TEST(ConfiguracaoRegravacao, MantemComentariosChavesDesconhecidasOrdemEFinsDeLinha) {
    struct Caso {
        const char* nome;
        std::string antes;
        std::string depois;
    };
    const Caso casos[] = {
        {"comentários e desconhecidas",
         "# servidor da casa\nhost_bcb = 127.0.0.1:8443  \nminha_chave=fica\n\n# senha\nadmin_senha_hash=velho\n"
         "lixo sem igual\n",
         "# servidor da casa\nhost_bcb = 127.0.0.1:8443  \nminha_chave=fica\n\n# senha\nadmin_senha_hash=novo\n"
         "lixo sem igual\n"},
        {"fim de linha do Windows", "site_ajuda=https://a\r\nadmin_senha_hash=velho\r\n# fim\r\n",
         "site_ajuda=https://a\r\nadmin_senha_hash=novo\r\n# fim\r\n"},
        {"chave ausente vai para o fim", "# só comentário\nhost_bcb=127.0.0.1:8443",
         "# só comentário\nhost_bcb=127.0.0.1:8443\nadmin_senha_hash=novo\n"},
        {"chave repetida: todas mudam", "admin_senha_hash=a\nadmin_senha_hash=b\n",
         "admin_senha_hash=novo\nadmin_senha_hash=novo\n"},
        {"arquivo vazio", "", "# Configurações desta instalação do Quillora (chave=valor).\nadmin_senha_hash=novo\n"},
    };
    PastaTemp t;
    for (const Caso& caso : casos) {
        // Como a ferramenta faz: lê o arquivo, troca o hash e regrava.
        gravar(t / "quillora.conf", caso.antes);
        Configuracao c = Configuracao::carregar_arquivo(t / "quillora.conf");
        c.admin_senha_hash = "novo";
        EXPECT_EQ(c.regravar_texto(caso.antes), caso.depois) << caso.nome;
        // Regravar o resultado não muda mais nada.
        EXPECT_EQ(c.regravar_texto(caso.depois), caso.depois) << caso.nome;
        c.salvar(t / "quillora.conf");
        EXPECT_EQ(ler(t / "quillora.conf"), caso.depois) << caso.nome;
    }
}

#ifndef _WIN32
TEST(ConfiguracaoRegravacao, MantemAsPermissoesESegueOAtalho) {
    PastaTemp t;
    const fs::path real = t / "etc" / "quillora.conf";
    fs::create_directories(real.parent_path());
    gravar(real, "# da instalação\nadmin_senha_hash=velho\n");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const fs::path atalho = t / "quillora.conf";
    fs::create_symlink(fs::path("etc") / "quillora.conf", atalho);

    Configuracao c = Configuracao::carregar_arquivo(atalho);
    c.admin_senha_hash = "novo";
    c.salvar(atalho);
    EXPECT_TRUE(fs::is_symlink(atalho));
    EXPECT_EQ(fs::read_symlink(atalho), fs::path("etc") / "quillora.conf");
    EXPECT_EQ(ler(real), "# da instalação\nadmin_senha_hash=novo\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Nenhum temporário sobra ao lado do arquivo nem do atalho.
    EXPECT_FALSE(fs::exists(t / "etc" / "quillora.conf.tmp"));
    EXPECT_FALSE(fs::exists(t / "quillora.conf.tmp"));

    // Um atalho para um arquivo que ainda não existe: o arquivo nasce onde ele aponta.
    const fs::path solto = t / "solto.conf";
    fs::create_symlink(t / "etc" / "novo.conf", solto);
    c.salvar(solto);
    EXPECT_TRUE(fs::is_symlink(solto));
    EXPECT_EQ(Configuracao::carregar_arquivo(t / "etc" / "novo.conf").admin_senha_hash, "novo");
}
#endif
