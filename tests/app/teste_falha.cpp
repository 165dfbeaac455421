/*
 * Checks what is left for the user when startup fails: the text made from an exception, the file
 * it is saved in and the dialog that points to that file. The first test gives a nested exception
 * to relatorio_erro. The second runs gravar_arquivo_erro on real temporary folders and hands the
 * path it returned to texto_dialogo_erro, so the dialog must name the file that was really
 * written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/falha.h"
#include "comum/pasta_temp.h"
#include "core/caminhos.h"
#include "core/erros.h"

using namespace quillora;
namespace fs = std::filesystem;

namespace {

std::string ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::exception_ptr erro_aninhado() {
    try {
        try {
            throw ErroValidacao("banco de usuários ilegível");
        } catch (...) {
            // Has to run inside this catch: it attaches the exception being handled, the
            // ErroValidacao, to the new runtime_error, and that link is the chain the test looks
            // for in the report.
            std::throw_with_nested(std::runtime_error("Não foi possível montar a janela de login"));
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

TEST(FalhaPartida, RelatorioTemTipoMensagemECadeia) {
    const std::string r = relatorio_erro(erro_aninhado());
    const auto externo = r.find("std::runtime_error: Não foi possível montar a janela de login");
    const auto causa = r.find("quillora::ErroValidacao: banco de usuários ilegível");
    // ASSERT rather than EXPECT, because comparing the two positions below means nothing if either
    // text is missing.
    ASSERT_NE(externo, std::string::npos) << r;
    ASSERT_NE(causa, std::string::npos) << r;
    EXPECT_LT(externo, causa);
    EXPECT_NE(r.find("causado por"), std::string::npos);
#if defined(__GLIBC__)
    EXPECT_NE(r.find("Pilha de chamadas"), std::string::npos) << r;
#endif
}

TEST(FalhaPartida, ArquivoNaPastaDoProgramaOuNaDeDados) {
    const teste::PastaTemp pasta("ql_falha");
    const fs::path raiz = pasta.caminho();
    fs::create_directories(raiz / "app");
    fs::create_directories(raiz / "dados");

    const Caminhos normal = Caminhos::em(raiz / "app", raiz / "dados");
    const fs::path escrito = gravar_arquivo_erro(normal, "relatório 1");
    EXPECT_EQ(escrito, raiz / "app" / "erro_quillora.txt");
    EXPECT_EQ(ler(escrito), "relatório 1");
    EXPECT_EQ(ler(gravar_arquivo_erro(normal, "relatório 2")), "relatório 2");  // substitui o anterior

    // Pasta do programa impossível de usar (é um arquivo): o relatório vai para a pasta de dados.
    { std::ofstream(raiz / "nao_e_pasta") << "x"; }
    const Caminhos bloqueado = Caminhos::em(raiz / "nao_e_pasta", raiz / "dados");
    const fs::path alternativo = gravar_arquivo_erro(bloqueado, "relatório 3");
    EXPECT_EQ(alternativo, raiz / "dados" / "erro_quillora.txt");
    EXPECT_EQ(ler(alternativo), "relatório 3");

    EXPECT_EQ(texto_dialogo_erro(alternativo),
              "O app encontrou um erro ao iniciar.\n\nDetalhes salvos em:\n" + alternativo.string());
}
