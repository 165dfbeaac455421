/*
 * Checks how the data folder and the paths under it are derived, how the folders are created and
 * closed to others, and how the configuration combines defaults, file and environment. Path tests
 * build their Caminhos from explicit roots, and tests that write to disk work under a PastaTemp.
 * Environment changes sit in their own blocks, so one case does not reach the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "comum/ambiente.h"
#include "comum/pasta_temp.h"
#include "core/caminhos.h"
#include "core/configuracao.h"

using namespace quillora;
namespace fs = std::filesystem;

using teste::PastaTemp;
using teste::VariavelTemporaria;

TEST(Caminhos, ArquivoDoBancoPorNomeDeLogin) {
    const Caminhos c = Caminhos::em("/app", "/dados");
    // The login is trimmed and lowercased but keeps its hyphen; with no usable character left, the
    // name falls back to "usuario".
    EXPECT_EQ(c.caminho_banco_usuario("  Maria-Clara  ").filename(), "financeiro_maria-clara.db");
    EXPECT_EQ(c.caminho_banco_usuario("!!!").filename(), "financeiro_usuario.db");
    EXPECT_EQ(c.caminho_banco_usuario("a   b").filename(), "financeiro_a_b.db");
    EXPECT_EQ(c.caminho_banco_usuario("Casa Silva"), fs::path("/dados") / "financeiro_casa_silva.db");
    EXPECT_EQ(c.recovery_dir, fs::path("/dados") / "recuperacao_senha");
    EXPECT_EQ(c.logo_path, fs::path("/app") / "assets" / "logo.png");
}

TEST(Caminhos, PastaDeDadosSegueAppdataOuHome) {
    PastaTemp t;
    {
        VariavelTemporaria appdata("APPDATA", t.caminho().string());
        EXPECT_EQ(pasta_dados_app(), t.caminho() / "Quillora");
    }
    {
        // An empty APPDATA has to count as unset, since appending to an empty path would give a
        // folder relative to the working directory.
        VariavelTemporaria appdata("APPDATA", std::string());
        EXPECT_EQ(pasta_dados_app(), pasta_home() / ".quillora");
    }
    {
        VariavelTemporaria appdata("APPDATA", std::nullopt);
        EXPECT_EQ(pasta_dados_app(), pasta_home() / ".quillora");
    }

    const Caminhos c = Caminhos::em(t / "app", t / "dados");
    c.criar_pastas();
    // The second call finds the folders already there and must still succeed.
    c.criar_pastas();
    EXPECT_TRUE(fs::is_directory(c.recovery_dir));
    EXPECT_TRUE(fs::is_directory(c.profile_dir));
}

#ifndef _WIN32
TEST(Caminhos, PastasDeDadosSaoPrivadasAoUsuario) {
    PastaTemp t;
    auto modo = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::mask); };
    const Caminhos nova = Caminhos::em(t / "app", t / "nova");
    nova.criar_pastas();
    // Uma pasta de dados criada aberta por uma versão anterior também é fechada.
    const Caminhos antiga = Caminhos::em(t / "app", t / "antiga");
    fs::create_directories(antiga.data_dir);
    // Replacing the mode sets 0777 exactly, whatever the umask took away at creation.
    fs::permissions(antiga.data_dir, fs::perms::all, fs::perm_options::replace);
    antiga.criar_pastas();
    for (const Caminhos* c : {&nova, &antiga})
        for (const fs::path& p : {c->data_dir, c->recovery_dir, c->profile_dir}) EXPECT_EQ(modo(p), 0700u) << p;
}
#endif

TEST(Configuracao, ArquivoEVariaveisDeAmbiente) {
    PastaTemp t;
    const fs::path arq = t / "quillora.conf";
    // The file does not exist yet, so this load yields the defaults.
    Configuracao padrao = Configuracao::carregar(arq);
    EXPECT_EQ(padrao.host_bcb, "api.bcb.gov.br");
    EXPECT_TRUE(padrao.admin_senha_hash.empty());
    {
        std::ofstream f(arq);
        f << "# comentário\n host_bcb = 127.0.0.1:8443 \nsite_ajuda=https://exemplo.invalid/ajuda\nlixo\n";
    }
    Configuracao lida = Configuracao::carregar(arq);
    EXPECT_EQ(lida.host_bcb, "127.0.0.1:8443");
    EXPECT_EQ(lida.site_ajuda, "https://exemplo.invalid/ajuda");
    {
        // The file has no host_tesouro, so this shows the variable beating the default only.
        VariavelTemporaria host("QUILLORA_HOST_TESOURO", "localhost:9");
        EXPECT_EQ(Configuracao::carregar(arq).host_tesouro, "localhost:9");
    }
    lida.admin_senha_hash = "pbkdf2$abc";
    lida.salvar(arq);
    EXPECT_EQ(Configuracao::carregar(arq).admin_senha_hash, "pbkdf2$abc");
    EXPECT_EQ(Configuracao::carregar(arq).host_bcb, "127.0.0.1:8443");
}
