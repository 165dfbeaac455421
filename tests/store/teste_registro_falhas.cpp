// Passos opcionais que falham de verdade no arquivo (tabela sumida, gatilho que recusa a escrita):
// a operação principal se completa e o registro de falhas ganha uma linha com data, hora e o nome
// do passo. Sem isso a falha some em silêncio e ninguém descobre por que o extrato ficou sem a
// movimentação.
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "store/banco.h"
#include "store/loja_teste.h"

namespace quillora {
namespace {

class RegistroFalhas : public teste::LojaTeste {
protected:
    std::filesystem::path log() const { return pasta / "falhas.log"; }
    std::string conteudo_log() const {
        std::ifstream f(log(), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(RegistroFalhas, PassoOpcionalQueFalhaDeixaAOperacaoFeitaEUmaLinhaNoRegistro) {
    struct Caso {
        const char* nome;
        std::function<void(Banco&)> preparo;
        const char* quebra;  // SQL que faz o passo opcional falhar
        std::function<void(Banco&)> operacao;
        const char* etapa;
    };
    const Caso casos[] = {
        {"transferência sem a tabela de movimentações",
         [](Banco& b) {
             b.adicionar_saldo("Nubank", "Banco", 100);
             b.adicionar_saldo("Inter", "Banco", 0);
         },
         "ALTER TABLE movimentacoes RENAME TO movimentacoes_antigas",
         [](Banco& b) {
             b.transferir_saldo("Nubank", "Inter", 30);
             EXPECT_DOUBLE_EQ(b.saldo_disponivel("Nubank"), 70);
             EXPECT_DOUBLE_EQ(b.saldo_disponivel("Inter"), 30);
         },
         "registro de movimentação"},
        {"resgate com as estimativas recusadas",
         [](Banco& b) {
             b.adicionar_investimento({.tipo = "CDB",
                                       .nome = "CDB Banco X",
                                       .valor_aplicado = 1000,
                                       .taxa_anual = 12,
                                       .data_aplicacao = "2026-02-28"});
         },
         "CREATE TRIGGER sem_estimativa BEFORE UPDATE OF rendimento_bruto_estimado ON investimentos "
         "BEGIN SELECT RAISE(ABORT, 'estimativa recusada'); END",
         [](Banco& b) {
             const auto r = b.resgatar_investimento_fifo(1, 400, 0, "Conta Nova");
             EXPECT_DOUBLE_EQ(r.liquido, 400);
             EXPECT_DOUBLE_EQ(b.saldo_disponivel("Conta Nova"), 400);
             EXPECT_LT(b.obter_investimento(1).value().valor_aplicado, 700);
         },
         "recálculo do lote 1 depois do resgate"},
        {"lista de proventos sem a tabela", [](Banco&) {}, "DROP TABLE proventos",
         [](Banco& b) { EXPECT_TRUE(b.listar_proventos().empty()); }, "lista de proventos"},
        {"indicador sem a tabela", [](Banco&) {}, "DROP TABLE indicadores",
         [](Banco& b) { EXPECT_DOUBLE_EQ(b.get_indicador("selic", 10.5), 10.5); }, "leitura do indicador selic"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        banco.reset();  // cada caso numa loja nova
        for (const char* sufixo : {"", "-wal", "-shm"}) std::filesystem::remove(arquivo().string() + sufixo);
        reabrir();
        banco->definir_log_falhas(log());
        std::filesystem::remove(log());
        c.preparo(*banco);
        sql(c.quebra);
        c.operacao(*banco);
        const std::string registro = conteudo_log();
        const auto pos = registro.find(std::string("] ") + c.etapa + ": ");
        ASSERT_NE(pos, std::string::npos) << registro;
        // Data e hora do relógio do programa abrem a linha.
        const auto inicio = registro.rfind('\n', pos);
        EXPECT_EQ(registro.substr(inicio == std::string::npos ? 0 : inicio + 1, 18), "[2026-03-10 09:30:") << registro;
    }
}

TEST_F(RegistroFalhas, SemArquivoDefinidoVaiParaOLogAoLadoDaLoja) {
    sql("ALTER TABLE movimentacoes RENAME TO movimentacoes_antigas");
    banco->adicionar_saldo("Nubank", "Banco", 100);
    banco->sacar_em_dinheiro("Nubank", 40);
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Nubank"), 60);
    std::ifstream f(pasta / "quillora_migracao.log");
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_NE(s.str().find("] registro de movimentação: "), std::string::npos) << s.str();
    EXPECT_NE(s.str().find("movimentacoes"), std::string::npos) << "o detalhe diz o que o SQLite recusou";
}

}  // namespace
}  // namespace quillora
