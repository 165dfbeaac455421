#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/caminhos.h"
#include "core/configuracao.h"

using namespace quillora;
namespace fs = std::filesystem;

namespace {

// Pasta temporária que some ao fim do teste.
struct PastaTemp {
    fs::path p;
    PastaTemp() {
        p = fs::temp_directory_path() / ("ql_core_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                         "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(p);
    }
    ~PastaTemp() {
        std::error_code ec;
        fs::remove_all(p, ec);
    }
};

}  // namespace

TEST(Caminhos, ArquivoDoBancoPorNomeDeLogin) {
    const Caminhos c = Caminhos::em("/app", "/dados");
    EXPECT_EQ(c.caminho_banco_usuario("  Maria-Clara  ").filename(), "financeiro_maria-clara.db");
    EXPECT_EQ(c.caminho_banco_usuario("!!!").filename(), "financeiro_usuario.db");
    EXPECT_EQ(c.caminho_banco_usuario("a   b").filename(), "financeiro_a_b.db");
    EXPECT_EQ(c.caminho_banco_usuario("Casa Silva"), fs::path("/dados") / "financeiro_casa_silva.db");
    EXPECT_EQ(c.recovery_dir, fs::path("/dados") / "recuperacao_senha");
    EXPECT_EQ(c.logo_path, fs::path("/app") / "assets" / "logo.png");
}

TEST(Caminhos, PastaDeDadosSegueAppdataOuHome) {
    PastaTemp t;
    const char* antigo_appdata = std::getenv("APPDATA");
    const std::string guardado = antigo_appdata ? antigo_appdata : "";
    setenv("APPDATA", t.p.c_str(), 1);
    EXPECT_EQ(pasta_dados_app(), t.p / "Quillora");
    setenv("APPDATA", "", 1);
    EXPECT_EQ(pasta_dados_app(), pasta_home() / ".quillora");
    unsetenv("APPDATA");
    EXPECT_EQ(pasta_dados_app(), pasta_home() / ".quillora");
    if (antigo_appdata) setenv("APPDATA", guardado.c_str(), 1);

    const Caminhos c = Caminhos::em(t.p / "app", t.p / "dados");
    c.criar_pastas();
    c.criar_pastas();
    EXPECT_TRUE(fs::is_directory(c.recovery_dir));
    EXPECT_TRUE(fs::is_directory(c.profile_dir));
}

TEST(Configuracao, ArquivoEVariaveisDeAmbiente) {
    PastaTemp t;
    const fs::path arq = t.p / "quillora.conf";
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
    setenv("QUILLORA_HOST_TESOURO", "localhost:9", 1);
    EXPECT_EQ(Configuracao::carregar(arq).host_tesouro, "localhost:9");
    unsetenv("QUILLORA_HOST_TESOURO");
    lida.admin_senha_hash = "pbkdf2$abc";
    lida.salvar(arq);
    EXPECT_EQ(Configuracao::carregar(arq).admin_senha_hash, "pbkdf2$abc");
    EXPECT_EQ(Configuracao::carregar(arq).host_bcb, "127.0.0.1:8443");
}
