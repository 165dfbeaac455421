// A lista completa de despesas guarda a ordem de urgência entre chamadas enquanto nada muda; uma
// mudança por esta conexão, por outra conexão ou a virada do dia tem de aparecer na lista seguinte.
#include <string>
#include <vector>

#include "store/loja_teste.h"

namespace quillora {
namespace {

class OrdemDespesas : public teste::LojaTeste {
protected:
    std::vector<std::string> nomes() {
        std::vector<std::string> r;
        for (const auto& d : banco->listar_despesas()) r.push_back(d.nome);
        return r;
    }
};

TEST_F(OrdemDespesas, ListaSeguinteVeMudancaDeQualquerLado) {
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 1000);
    banco->adicionar_despesa({.nome = "Aluguel", .categoria = "Boleto", .total = 900, .venc = "2026-03-30"});
    banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 80, .venc = "2026-03-25"});
    banco->adicionar_despesa({.nome = "Água", .categoria = "Água", .total = 50, .venc = "2026-03-12"});
    EXPECT_EQ(nomes(), (std::vector<std::string>{"Água", "Luz", "Aluguel"}));
    EXPECT_EQ(nomes(), (std::vector<std::string>{"Água", "Luz", "Aluguel"}));  // da ordem guardada

    // Outra conexão (outro programa, um backup restaurado) muda um vencimento.
    sql("UPDATE despesas SET vencimento = '2026-03-11' WHERE nome = 'Aluguel'");
    EXPECT_EQ(nomes(), (std::vector<std::string>{"Aluguel", "Água", "Luz"}));

    // Esta conexão paga uma: ela vai para o fim, como quitada.
    banco->quitar_despesa(2 /* Luz */, 80, "Saldo em conta", std::string("Ana - Nubank"));
    EXPECT_EQ(nomes().back(), "Luz");

    // Dias depois a água vence e passa para as atrasadas, à frente de tudo.
    fixar_relogio("2026-03-13T08:00:00");
    EXPECT_EQ(nomes(), (std::vector<std::string>{"Aluguel", "Água", "Luz"}));
    const auto lista = banco->listar_despesas();
    EXPECT_EQ(lista[0].status, "Atrasada");
    EXPECT_EQ(lista[1].status, "Atrasada");
}

}  // namespace
}  // namespace quillora
