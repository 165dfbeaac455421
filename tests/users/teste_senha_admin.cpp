// Senha de administrador da instalação: hash salgado no arquivo de configurações, gravado pela
// ferramenta quillora-admin e conferido pelo painel de administração.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "comum/pasta_temp.h"
#include "core/caminhos.h"
#include "core/configuracao.h"
#include "core/erros.h"
#include "users/senhas.h"

namespace quillora {
namespace {

std::string ler(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(SenhaAdmin, GravaSoOHashEConfereComoDigitada) {
    teste::PastaTemp pasta;
    const auto arquivo = pasta / "quillora.conf";
    std::ofstream(arquivo) << "site_ajuda=https://ajuda.exemplo\nhost_bcb=bcb.local\n";

    Configuracao vazia;
    EXPECT_FALSE(senha_admin_configurada(vazia));
    EXPECT_FALSE(verificar_senha_admin(vazia, "qualquer"));  // nenhuma configurada
    EXPECT_FALSE(verificar_senha_admin(vazia, ""));

    EXPECT_EQ(
        [&] {
            try {
                gravar_senha_admin(arquivo, "abc", "abc", 1000);
            } catch (const ErroValidacao& e) {
                return std::string(e.what());
            }
            return std::string();
        }(),
        "A senha precisa ter pelo menos 4 caracteres.");
    EXPECT_THROW(gravar_senha_admin(arquivo, "abcd", "abce", 1000), ErroValidacao);

    gravar_senha_admin(arquivo, " Adm Forte ", " Adm Forte ", 1000);
    const std::string texto = ler(arquivo);
    EXPECT_EQ(texto.find("Adm Forte"), std::string::npos);  // nunca em claro
    const Configuracao c = Configuracao::carregar_arquivo(arquivo);
    EXPECT_EQ(c.site_ajuda, "https://ajuda.exemplo");  // o resto do arquivo fica
    EXPECT_EQ(c.host_bcb, "bcb.local");
    EXPECT_TRUE(senha_admin_configurada(c));
    EXPECT_TRUE(verificar_senha_admin(c, " Adm Forte "));
    EXPECT_FALSE(verificar_senha_admin(c, "Adm Forte"));  // sem aparar
    EXPECT_FALSE(verificar_senha_admin(c, ""));

    // Dois hashes da mesma senha têm sais diferentes.
    const std::string h1 = criar_hash_senha_admin("mesma", 1000);
    EXPECT_NE(h1, criar_hash_senha_admin("mesma", 1000));
    Configuracao ruim;
    for (const std::string& h : {std::string("pbkdf2_sha256$1000$") + "semchave", std::string("pbkdf2_sha256$x$aa$bb"),
                                 std::string("texto")}) {
        ruim.admin_senha_hash = h;
        EXPECT_FALSE(verificar_senha_admin(ruim, "mesma")) << h;
    }
}

// Um hash de administrador malformado não conta como senha configurada (o painel diria que
// abre e nenhuma senha conferiria), nem um de custo absurdo (cada tentativa levaria minutos).
TEST(SenhaAdmin, HashMalformadoNaoContaComoConfigurado) {
    const std::string valido = criar_hash_senha_admin("segredo", 1000);
    const std::string chave = valido.substr(valido.rfind('$') + 1);
    const std::string salt = "0123456789abcdef0123456789abcdef";
    struct Caso {
        std::string hash;
        bool configurada;
    };
    const std::vector<Caso> casos = {
        {valido, true},
        {"  " + valido + "  ", true},
        {"pbkdf2_sha256$x$" + salt + "$" + chave, false},
        {"pbkdf2_sha256$0$" + salt + "$" + chave, false},
        {"pbkdf2_sha256$2000001$" + salt + "$" + chave, false},
        {"pbkdf2_sha256$2147483648$" + salt + "$" + chave, false},
        {"pbkdf2_sha256$1000$" + salt + "$" + chave.substr(1), false},
        {"pbkdf2_sha256$1000$" + salt + "$" + std::string(64, 'Z'), false},
        {"pbkdf2_sha256$1000$$" + chave, false},
    };
    for (const Caso& k : casos) {
        Configuracao c;
        c.admin_senha_hash = k.hash;
        EXPECT_EQ(senha_admin_configurada(c), k.configurada) << k.hash;
    }
    // Uma senha de pessoa guardada com custo acima do teto nunca confere (e não custa minutos).
    EXPECT_FALSE(verificar_senha("x", "s", "pbkdf2_sha256$2147483647$" + chave).confere);
}

#if defined(QUILLORA_ADMIN_EXE) && !defined(_WIN32)
// Roda a ferramenta construída, lendo a senha da entrada padrão; devolve o código de saída.
int rodar_ferramenta(const std::filesystem::path& arquivo, const std::string& entrada) {
    const std::string cmd = std::string("\"") + QUILLORA_ADMIN_EXE + "\" --senha-stdin --arquivo \"" +
                            texto_utf8(arquivo) + "\" > /dev/null 2>&1";
    FILE* p = popen(cmd.c_str(), "w");
    if (!p) return -1;
    std::fputs(entrada.c_str(), p);
    const int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(SenhaAdmin, FerramentaDefineETrocaASenha) {
    teste::PastaTemp pasta;
    const auto arquivo = pasta / "quillora.conf";
    EXPECT_EQ(rodar_ferramenta(arquivo, "curta\ndiferente\n"), 1);
    EXPECT_FALSE(std::filesystem::exists(arquivo));

    // Com um arquivo já existente, troca o hash e mantém o resto (CR LF aceito na entrada).
    std::ofstream(arquivo) << "site_ajuda=https://ajuda.exemplo\nadmin_senha_hash=antigo\n";
    ASSERT_EQ(rodar_ferramenta(arquivo, "Senha Adm 1\r\nSenha Adm 1\r\n"), 0);
    const Configuracao c = Configuracao::carregar_arquivo(arquivo);
    EXPECT_EQ(c.site_ajuda, "https://ajuda.exemplo");
    EXPECT_TRUE(c.admin_senha_hash.starts_with("pbkdf2_sha256$600000$"));
    EXPECT_TRUE(verificar_senha_admin(c, "Senha Adm 1"));
}

// A ferramenta regrava só a linha do hash: comentários, chaves que ela não conhece, a ordem, o
// modo do arquivo e o atalho que aponta para ele ficam como o administrador deixou.
TEST(SenhaAdmin, FerramentaMantemOArquivoComoOAdministradorDeixou) {
    teste::PastaTemp pasta;
    const auto real = pasta / "quillora.conf.real";
    const std::string antes =
        "# Servidores da casa\nhost_bcb = 127.0.0.1:8443\nchave_futura=valor\n\nadmin_senha_hash=antigo\n# fim\n";
    std::ofstream(real) << antes;
    std::filesystem::permissions(
        real,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read,
        std::filesystem::perm_options::replace);
    const auto atalho = pasta / "quillora.conf";
    std::filesystem::create_symlink(real, atalho);

    ASSERT_EQ(rodar_ferramenta(atalho, "Senha Adm 2\nSenha Adm 2\n"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(atalho));
    const std::string depois = ler(real);
    const auto linha_hash = depois.find("admin_senha_hash=pbkdf2_sha256$600000$");
    ASSERT_NE(linha_hash, std::string::npos) << depois;
    EXPECT_EQ(depois.substr(0, linha_hash), "# Servidores da casa\nhost_bcb = 127.0.0.1:8443\nchave_futura=valor\n\n");
    EXPECT_TRUE(depois.ends_with("\n# fim\n")) << depois;
    EXPECT_EQ(
        std::filesystem::status(real).permissions() & std::filesystem::perms::mask,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
    EXPECT_TRUE(verificar_senha_admin(Configuracao::carregar_arquivo(atalho), "Senha Adm 2"));
}
#endif

}  // namespace
}  // namespace quillora
