// Valores gigantescos: recusados por toda operação da loja que recebe um valor, e, quando já estão
// gravados (de antes do limite ou de outro programa), a loja continua abrindo.
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/valores.h"
#include "loja_teste.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

// Exercises the ceiling on money values from two sides. First, a table of operations is run
// against one open store, and each must fail with the same message and leave the tables as they
// were. Then oversized values are written by direct SQL, which bypasses those checks, and the
// store must still open, record the day and keep its totals finite. The second test depends on
// order: close the store, change the rows, then reopen.
class LimiteValores : public LojaTeste {};

// The whole text is compared, so a case that fails for some other reason, such as an unknown
// account, does not count as a refusal by the limit.
const std::string LIMITE = "Valor acima do limite permitido (R$ 999.999.999.999,99).";

}  // namespace

TEST_F(LimiteValores, CadaOperacaoComValorRecusaOGiganteSemGravarNada) {
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 1000.0);
    // Ten below the ceiling, so adding 20, an acceptable amount in itself, would end 10 above it.
    // This tests the resulting balance and not just the argument.
    banco->adicionar_saldo("Bia", "Inter", "Banco", VALOR_MAXIMO - 10.0);
    banco->adicionar_cartao({.limite = 2000, .fechamento = "5", .vencimento = "12", .banco_vinculado = "Ana - Nubank"});
    const int despesas = contar("despesas"), cartoes = contar("cartoes"), investimentos = contar("investimentos");
    // The sum also guards the transfer: had Ana been debited before Bia's credit was refused, it
    // would be 20 lower.
    const double saldo = numero("SELECT SUM(valor) FROM saldos");

    // The cases share one store and run in order. The negative payment of -1e300 shows that the
    // limit applies to magnitude, not only to large positive numbers.
    const struct {
        const char* nome;
        std::function<void()> f;
    } casos[] = {
        {"conta nova", [&] { banco->adicionar_saldo("Caio", "Itaú", "Banco", 1e308); }},
        {"conta editada", [&] { banco->atualizar_saldo(1, "Ana", "Nubank", "Banco", 1e13); }},
        {"soma num saldo", [&] { banco->somar_saldo("Ana - Nubank", 1e308, "Banco"); }},
        {"soma que passaria do limite", [&] { banco->somar_saldo("Bia - Inter", 20.0, "Banco"); }},
        {"transferência que passaria do limite", [&] { banco->transferir_saldo("Ana - Nubank", "Bia - Inter", 20.0); }},
        {"despesa", [&] { banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 1e308}); }},
        {"despesa com pago gigante",
         [&] { banco->adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 10, .pago = -1e300}); }},
        {"cartão",
         [&] {
             banco->adicionar_cartao(
                 {.limite = 1e308, .fechamento = "5", .vencimento = "12", .banco_vinculado = "Ana - Nubank"});
         }},
        {"investimento",
         [&] { banco->adicionar_investimento({.tipo = "CDB", .nome = "CDB X", .valor_aplicado = 1e308}); }},
        {"investimento por quantidade e preço",
         [&] {
             // Each factor is below the ceiling, but the product, 1e7 × 1e7 = 1e14, is above it,
             // so the derived cost has to be checked too.
             banco->adicionar_investimento({.tipo = "CDB", .nome = "CDB X", .quantidade = 1e7, .preco_medio = 1e7});
         }},
        {"pagamento programado",
         [&] { banco->definir_pagamento_programado("Ana - Nubank", true, 1e308, "2026-04-01", "Salário"); }},
    };
    for (const auto& c : casos) EXPECT_EQ(erro(c.f), LIMITE) << c.nome;
    EXPECT_EQ(contar("despesas"), despesas);
    EXPECT_EQ(contar("cartoes"), cartoes);
    EXPECT_EQ(contar("investimentos"), investimentos);
    EXPECT_DOUBLE_EQ(numero("SELECT SUM(valor) FROM saldos"), saldo);
    // SUM gives NULL when it has no non-null value to add, hence the COALESCE; zero means that no
    // scheduled payment was switched on.
    EXPECT_EQ(numero("SELECT COALESCE(SUM(proximo_pagamento_ativo), 0) FROM saldos"), 0.0);

    // O maior valor aceito ainda passa.
    EXPECT_EQ(erro([&] { banco->adicionar_saldo("Caio", "Itaú", "Banco", VALOR_MAXIMO); }), "");
}

TEST_F(LimiteValores, LojaComValoresGigantesJaGravadosContinuaAbrindo) {
    // Dois saldos de 1e308 somam infinito; duas dívidas de 1e308 (uma com juros) também, e saldo
    // menos dívida dá NaN: antes, a foto do dia batia no NOT NULL e a conta nunca mais abria.
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 10.0);
    banco->adicionar_saldo("Bia", "Inter", "Banco", 10.0);
    // The rows start with small values because the store would refuse giant ones here; the SQL
    // below inflates them. This debt is already overdue, so its interest is added to the total as
    // well.
    banco->adicionar_despesa(
        {.nome = "Dívida", .categoria = "Empréstimo", .total = 10, .venc = "2026-01-10", .juros = 1.0});
    banco->adicionar_despesa({.nome = "Outra", .categoria = "Boleto", .total = 10, .venc = "2026-04-10"});
    // The store is closed before the rows change, so that reopening it meets the giant values from
    // the start.
    banco.reset();
    sql("UPDATE saldos SET valor = 1e308");
    sql("UPDATE despesas SET valor_total = 1e308");
    // The date is already past on the fixture's clock, so this payment is due as soon as the store
    // opens.
    sql("UPDATE saldos SET proximo_pagamento_ativo = 1, proximo_pagamento_valor = 1e308, "
        "proximo_pagamento_data = '2026-03-01' WHERE id = 1");
    // Without a row for the day, opening has to write a new one from the overflowing totals, which
    // is the step under test.
    sql("DELETE FROM historico");

    ASSERT_NO_THROW(reabrir());
    EXPECT_EQ(contar("historico"), 1);
    for (const char* coluna : {"saldo_total", "divida_total", "situacao_liquida", "limite_disponivel"}) {
        const double v = numero(std::string("SELECT ") + coluna + " FROM historico");
        // Only finiteness is required, not a particular figure, since an infinity or NaN is what
        // must not reach the table.
        EXPECT_TRUE(std::isfinite(v)) << coluna;
    }
    // O pagamento programado gigante não entrou no saldo (que viraria infinito).
    EXPECT_DOUBLE_EQ(numero("SELECT valor FROM saldos WHERE id = 1"), 1e308);
    ASSERT_NO_THROW(reabrir()) << "e abre de novo";

    // The log is read after both openings and must mention the day's record, so the trouble leaves
    // a trace instead of passing silently.
    std::ifstream log(pasta / "quillora_migracao.log");
    std::stringstream conteudo;
    conteudo << log.rdbuf();
    EXPECT_NE(conteudo.str().find("foto do dia"), std::string::npos) << conteudo.str();
}
