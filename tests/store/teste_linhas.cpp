// As listas de colunas dos leitores de linha contra o esquema que a loja cria de verdade: uma
// coluna nova esquecida no leitor, uma renomeada ou fora de ordem aparece aqui, com o nome da
// tabela, antes de virar um campo lido da posição errada.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "store/linhas.h"
#include "store/loja_teste.h"

namespace quillora {
namespace {

std::vector<std::string> separar(std::string_view lista) {
    std::vector<std::string> nomes;
    std::stringstream entrada{std::string(lista)};
    std::string nome;
    while (std::getline(entrada, nome, ',')) {
        const auto ini = nome.find_first_not_of(' ');
        const auto fim = nome.find_last_not_of(' ');
        if (ini != std::string::npos) nomes.push_back(nome.substr(ini, fim - ini + 1));
    }
    return nomes;
}

class Linhas : public teste::LojaTeste {};

TEST_F(Linhas, CadaLeitorLeTodasAsColunasDaTabelaNaOrdemDoEsquema) {
    SQLite::Database db(arquivo().string());
    for (const auto& leitor : interno::LEITORES_DE_TABELA) {
        SCOPED_TRACE(std::string(leitor.tabela));
        const auto fora = separar(leitor.fora_do_registro);
        std::vector<std::string> esquema;
        SQLite::Statement st(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
        st.bind(1, std::string(leitor.tabela));
        while (st.executeStep()) {
            const std::string nome = st.getColumn(0).getString();
            if (std::find(fora.begin(), fora.end(), nome) == fora.end()) esquema.push_back(nome);
        }
        ASSERT_FALSE(esquema.empty()) << "a loja não criou a tabela";
        EXPECT_EQ(separar(leitor.colunas), esquema);
    }
}

}  // namespace
}  // namespace quillora
