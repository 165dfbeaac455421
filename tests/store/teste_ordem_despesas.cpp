// A lista completa de despesas guarda a ordem de urgência entre chamadas enquanto nada muda; uma
// mudança por esta conexão, por outra conexão ou a virada do dia tem de aparecer na lista seguinte.
// A lista leve (a da tela de despesas) dá as mesmas despesas, na mesma ordem e com as mesmas contas.
#include <optional>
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

// Confere a lista leve linha a linha contra a lista completa: ids, textos (NULL continua NULL),
// números e o que se deve em cada uma.
void conferir_iguais(const ListaDespesasLeve& leve, const std::vector<Despesa>& completa) {
    ASSERT_EQ(leve.linhas.size(), completa.size());
    const auto texto = [&leve](const ListaDespesasLeve::Texto& t) -> std::optional<std::string> {
        if (t.nulo) return std::nullopt;
        return std::string(leve.texto(t));
    };
    for (std::size_t i = 0; i < completa.size(); ++i) {
        const auto& l = leve.linhas[i];
        const Despesa& d = completa[i];
        SCOPED_TRACE(d.nome);
        EXPECT_EQ(l.id, d.id);
        EXPECT_EQ(texto(l.nome), d.nome);
        EXPECT_EQ(texto(l.categoria), d.categoria);
        EXPECT_EQ(l.valor_total, d.valor_total);
        EXPECT_EQ(l.valor_pago, d.valor_pago);
        EXPECT_EQ(l.juros_dia, d.juros_dia);
        EXPECT_EQ(texto(l.vencimento), d.vencimento);
        EXPECT_EQ(texto(l.status), d.status);
        EXPECT_EQ(texto(l.cartao_nome), d.cartao_nome);
        EXPECT_EQ(texto(l.data_pagamento), d.data_pagamento);
        EXPECT_EQ(texto(l.atualizado_em), d.atualizado_em);
        EXPECT_EQ(texto(l.conta_vinculada), d.conta_vinculada);
        const FigurasDespesa a = Banco::calcular_despesa(leve, l), b = Banco::calcular_despesa(d);
        EXPECT_EQ(a.dias, b.dias);
        EXPECT_EQ(a.juros, b.juros);
        EXPECT_EQ(a.a_pagar, b.a_pagar);
        EXPECT_EQ(a.status, b.status);
    }
}

TEST_F(OrdemDespesas, ListaLeveTemAsMesmasDespesasNaMesmaOrdemDaCompleta) {
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 1000);
    banco->adicionar_cartao({.nome = "Roxinho", .limite = 5000, .banco_vinculado = "Ana - Nubank"});
    banco->adicionar_despesa({.nome = "Aluguel",
                              .categoria = "Boleto",
                              .total = 900,
                              .venc = "2026-03-30",
                              .conta_vinculada = "Ana - Nubank"});
    banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 80, .venc = "2026-03-01", .juros = 0.5});
    banco->adicionar_despesa(
        {.nome = "Mercado", .categoria = "Cartão", .total = 250, .venc = "2026-03-15", .cartao = "Roxinho"});
    banco->adicionar_despesa({.nome = "Doação", .categoria = "Diversos", .total = 30});
    banco->adicionar_despesa(
        {.nome = "Escola", .categoria = "Boleto", .total = 600, .pago = 600, .venc = "2026-03-05"});
    banco->adicionar_despesa({.nome = "Gás", .categoria = "Boleto", .total = 120, .pago = 20, .venc = "2026-06-01"});
    banco->adicionar_despesa({.nome = "Feira", .categoria = "Diversos", .total = 40, .venc = "2026-03-12"});
    banco->adicionar_despesa({.nome = "Água", .categoria = "Água", .total = 50, .venc = "2026-03-12"});
    // O que outro programa ou uma versão antiga deixou: um vencimento que não é data, um texto
    // vazio no lugar de NULL e status guardados que a atualização tem de corrigir.
    sql("UPDATE despesas SET vencimento = 'amanhã' WHERE nome = 'Feira'");
    sql("UPDATE despesas SET categoria = '', vencimento = '' WHERE nome = 'Doação'");
    sql("UPDATE despesas SET status = 'Pendente' WHERE nome IN ('Luz', 'Escola')");

    const auto guardada = banco->listar_despesas_leve();
    const ListaDespesasLeve& primeira = *guardada;
    ASSERT_FALSE(primeira.linhas.empty());
    EXPECT_EQ(primeira.texto(primeira.linhas.front().status), "Atrasada") << "os status foram atualizados antes";
    conferir_iguais(primeira, banco->listar_despesas());
    const auto de_novo = banco->listar_despesas_leve();
    EXPECT_EQ(banco->listar_despesas_leve(), de_novo) << "sem mudança, a mesma lista";
    conferir_iguais(*de_novo, banco->listar_despesas());

    // Depois de mudanças por outra conexão e por esta, e da virada do dia, as duas seguem juntas.
    sql("UPDATE despesas SET vencimento = '2026-03-11' WHERE nome = 'Aluguel'");
    conferir_iguais(*banco->listar_despesas_leve(), banco->listar_despesas());
    banco->quitar_despesa(8 /* Água */, 50, "Saldo em conta", std::string("Ana - Nubank"));
    conferir_iguais(*banco->listar_despesas_leve(), banco->listar_despesas());
    fixar_relogio("2026-03-20T08:00:00");
    const auto depois = banco->listar_despesas_leve();
    EXPECT_EQ(depois->hoje_dia, primeira.hoje_dia + 10);
    conferir_iguais(*depois, banco->listar_despesas());

    sql("DELETE FROM despesas");
    EXPECT_TRUE(banco->listar_despesas_leve()->linhas.empty());
}

}  // namespace
}  // namespace quillora
