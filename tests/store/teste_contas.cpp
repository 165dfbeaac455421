// Contas, transferências, retiradas, âncoras de saldo, pagamentos programados e movimentações.
#include "store/loja_teste.h"

#include "core/erros.h"

using namespace quillora;
using quillora::teste::LojaTeste;

namespace {
// Adds nothing to the base fixture; it only names the group. The tests lean on the inherited open
// store in banco and on helpers such as erro, contar, sql and reabrir. Expected texts like
// "10/03/2026 às 09:30" also rely on the clock being fixed before each body runs.
class Contas : public LojaTeste {};
}  // namespace

// The same holder and bank must land on one row: adding 100, then 50, then 0 leaves a single
// account with 150, whose type is the one given last.
TEST_F(Contas, AdicionarCriaSomaERegistraMovimentacoes) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 100);
    auto c = banco->obter_saldo_por_nome("Ana - Inter");
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->valor, 100);
    EXPECT_EQ(c->criado_por, "Ana");
    banco->adicionar_saldo("Ana", "Inter", "Banco", 50);
    // Adding zero still changes the type from Banco to Empresa but records no movement, which is
    // why only two movements are expected below.
    banco->adicionar_saldo("Ana", "Inter", "Empresa", 0);
    c = banco->obter_saldo_por_nome("Ana - Inter");
    EXPECT_DOUBLE_EQ(c->valor, 150);
    EXPECT_EQ(c->tipo, "Empresa");
    const auto movs = banco->listar_movimentacoes();
    ASSERT_EQ(movs.size(), 2u);
    // The listing is newest first, so index 1 is the opening balance and index 0 the later
    // addition of 50.
    EXPECT_EQ(movs[1].tipo, "Entrada de saldo");
    EXPECT_EQ(movs[1].origem, "Cadastro inicial");
    EXPECT_EQ(movs[1].descricao, "Saldo inicial de Ana - Inter");
    EXPECT_EQ(movs[0].origem, "Adição manual");
    EXPECT_DOUBLE_EQ(movs[0].valor, 50);
    EXPECT_EQ(movs[0].observacao, "Saldo somado à conta Ana - Inter.");
    EXPECT_EQ(contar("saldos"), 1);
    EXPECT_DOUBLE_EQ(banco->totais().saldo, 150);

    // Cash needs neither holder nor bank. The type is typed without an accent and in lower case,
    // yet both the account name and its bank come out as "Dinheiro físico".
    banco->adicionar_saldo("", "", "dinheiro fisico", 20);
    c = banco->obter_saldo_por_nome("Dinheiro físico");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->banco_nome, "Dinheiro físico");
    // Forma antiga de três valores: o nome vira o banco.
    banco->adicionar_saldo("Caixa", "Banco", 5);
    EXPECT_EQ(banco->obter_saldo_por_nome("Caixa")->banco_nome, "Caixa");
}

// The refusals are checked by message and then by row counts, so a check that ran only after the
// insert, without undoing it, would fail here. A bank made only of spaces counts as empty, even
// for the Empresa type.
TEST_F(Contas, AdicionarRecusaSemGravarNada) {
    struct Caso {
        const char *titular, *banco, *tipo;
        double valor;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"Ana", "", "Banco", 10, "Digite ou escolha o banco da conta."},
        {"Ana", "Inter", "Banco", -1, "O saldo inicial não pode ser negativo."},
        {"Ana", "   ", "Empresa", 10, "Digite ou escolha o banco da conta."},
    };
    for (const auto& c : casos)
        EXPECT_EQ(erro([&] { banco->adicionar_saldo(c.titular, c.banco, c.tipo, c.valor); }), c.mensagem);
    EXPECT_EQ(contar("saldos"), 0);
    EXPECT_EQ(contar("movimentacoes"), 0);
}

TEST_F(Contas, NomesEstranhosSaoGuardadosComoDigitados) {
    // The samples cover both kinds of quotes, SQL text, four-byte characters, a long name ending
    // in a multibyte letter, and the LIKE wildcards % and _. With no holder given, the account
    // name is just the bank, so each sample can be looked up as typed.
    const std::string nomes[] = {"O'Brien \"Zé\"", "Robert'); DROP TABLE saldos;--", "Conta 💰 poupança 🐷",
                                 std::string(320, 'x') + "ç", "100% _curinga_"};
    for (const auto& n : nomes) banco->adicionar_saldo("", n, "Banco", 1);
    for (const auto& n : nomes) {
        ASSERT_TRUE(banco->conta_existe(n)) << n;
        EXPECT_EQ(banco->obter_saldo_por_nome(n)->banco_nome, n);
    }
    EXPECT_EQ(contar("saldos"), 5);
    // O mesmo vale para despesas e para o cartão gerado a partir de uma conta assim.
    for (const auto& n : nomes) banco->adicionar_despesa({.nome = n, .categoria = "Diversos", .total = 1});
    // The name doubles as the search filter here, and at(0) throws when nothing matches, so
    // quotes, emoji and wildcards must also survive the search path.
    for (const auto& n : nomes) EXPECT_EQ(banco->listar_despesas(n).at(0).nome, n);
    // The card is given no name, so it takes the linked account's name plus " - Físico"; the quote
    // and semicolon in nomes[1] must pass through that derivation unchanged.
    const auto cid = banco->adicionar_cartao({.limite = 10, .banco_vinculado = nomes[1]});
    EXPECT_EQ(banco->obter_cartao(cid)->nome, nomes[1] + " - Físico");
    // Um filtro com curingas do LIKE não é interpretado como SQL.
    EXPECT_EQ(banco->listar_movimentacoes(120, "DROP TABLE").size(), 1u);
}

// Renaming an account follows references that hold exactly the account name: the card's linked
// bank and the card name of the old expense. A longer text that merely starts with it, such as
// "Ana - Inter - Físico", stays as it was.
TEST_F(Contas, RenomearLevaCartoesEDespesasERecusaNomeRepetido) {
    const auto id = banco->adicionar_saldo("Ana", "Inter", "Banco", 100);
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 0);
    banco->adicionar_cartao({.limite = 1000, .banco_vinculado = "Ana - Inter"});
    banco->adicionar_despesa(
        {.nome = "Compra", .categoria = "Cartão", .total = 10, .venc = "2026-04-01", .cartao = "Ana - Inter - Físico"});
    // Despesa antiga que guardou o nome da conta como cartão.
    sql("INSERT INTO despesas(nome, categoria, valor_total, status, prioridade, cartao_nome, criado_em, "
        "atualizado_em) VALUES ('Antiga', 'Cartão', 5, 'Pendente', 'Média', 'Ana - Inter', 'x', 'x')");
    banco->adicionar_despesa({.nome = "Boleto", .categoria = "Boleto", .total = 10, .conta_vinculada = "Ana - Inter"});
    banco->atualizar_saldo(id, "Ana", "Itaú", "Banco", 70);
    EXPECT_FALSE(banco->conta_existe("Ana - Inter"));
    // The spaces around the name are deliberate: the balance lookup trims them before matching.
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel(" Ana - Itaú "), 70);
    EXPECT_EQ(banco->listar_cartoes()[0].banco_vinculado, "Ana - Itaú");
    EXPECT_EQ(texto("SELECT cartao_nome FROM despesas WHERE nome = 'Antiga'"), "Ana - Itaú");
    EXPECT_EQ(texto("SELECT cartao_nome FROM despesas WHERE nome = 'Compra'"), "Ana - Inter - Físico");
    // A conta vinculada de despesas sem cartão guarda o texto antigo.
    EXPECT_EQ(texto("SELECT conta_vinculada FROM despesas WHERE nome = 'Boleto'"), "Ana - Inter");
    // "Ana - Nubank" already belongs to another row, so the rename must be refused rather than
    // merge the two accounts.
    EXPECT_EQ(erro([&] { banco->atualizar_saldo(id, "Ana", "Nubank", "Banco", 1); }),
              "Já existe uma conta com esse usuário e banco.");
    EXPECT_EQ(erro([&] { banco->atualizar_saldo(99, "Ana", "X", "Banco", 1); }), "Conta/saldo não encontrado.");
    EXPECT_EQ(erro([&] { banco->atualizar_saldo(id, "Ana", "X", "Banco", -1); }),
              "O saldo atual não pode ser negativo.");
    // The refused calls carried the values 1 and -1; the balance still being 70 shows that none of
    // them was partly applied.
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Itaú"), 70);
}

// Search text reorders the account options without removing any. Matches come first and the rest
// follow, so the list keeps all three accounts for any of the searches tried.
TEST_F(Contas, OrdemDeBuscaEResolucaoDeTextoDigitado) {
    banco->adicionar_saldo("Bruno", "Caixa", "Banco", 0);
    banco->adicionar_saldo("Ana", "Inter", "Banco", 0);
    banco->adicionar_saldo("Carla", "Ana Bank", "Banco", 0);
    EXPECT_EQ(banco->opcoes_contas_para_cartao(),
              (std::vector<std::string>{"Ana - Inter", "Bruno - Caixa", "Carla - Ana Bank"}));
    // Alphabetical order alone would put Bruno before Carla. "ana" also occurs inside "Carla - Ana
    // Bank", which lifts it above "Bruno - Caixa", the one account without a match.
    EXPECT_EQ(banco->opcoes_contas_para_cartao("ana"),
              (std::vector<std::string>{"Ana - Inter", "Carla - Ana Bank", "Bruno - Caixa"}));
    EXPECT_EQ(banco->opcoes_contas_para_cartao("cai"),
              (std::vector<std::string>{"Bruno - Caixa", "Ana - Inter", "Carla - Ana Bank"}));
    EXPECT_EQ(banco->resolver_nome_saldo("ana - inter"), "Ana - Inter");
    EXPECT_EQ(banco->resolver_nome_saldo("  carla - ána bank "), "Carla - Ana Bank");
    // Text that matches nothing still resolves to the first account of the alphabetical list,
    // while empty text resolves to nothing. Callers therefore cannot take a non-empty result as
    // proof of a match.
    EXPECT_EQ(banco->resolver_nome_saldo("zzz"), "Ana - Inter");
    EXPECT_EQ(banco->resolver_nome_saldo(""), "");
    EXPECT_EQ(banco->listar_titulares_contas(), (std::vector<std::string>{"Ana", "Bruno", "Carla"}));
    banco->adicionar_saldo("ANA", "Itaú", "Banco", 0);
    // Holders are compared without regard to case, so "ana" finds the banks stored under both
    // "Ana" and "ANA".
    EXPECT_EQ(banco->listar_bancos_por_titular("ana"), (std::vector<std::string>{"Inter", "Itaú"}));
    // An unknown holder does not give an empty list: it falls back to the banks of all four
    // accounts.
    EXPECT_EQ(banco->listar_bancos_por_titular("Ninguém").size(), 4u);
    const auto resumo = banco->resumo_saldos_por_titular();
    // Four accounts give four rows, so the spellings "Ana" and "ANA" are not merged in this
    // summary, unlike in the bank lookup above.
    ASSERT_EQ(resumo.size(), 4u);
    EXPECT_EQ(resumo[0].titular, "Ana");
}

TEST_F(Contas, TransferenciaERetirada) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 100);
    banco->adicionar_saldo("Bia", "Itaú", "Banco", 0);
    struct Caso {
        const char *origem, *destino;
        double valor;
        const char* mensagem;
    };
    // The same-account check ignores case and accents, so "ana - ínter" equals "Ana - Inter". A
    // partial name such as "Ana" is refused instead of being resolved to the nearest account. The
    // last case exceeds the balance by a single cent.
    const Caso recusas[] = {
        {"", "Bia - Itaú", 1, "Escolha a conta de origem."},
        {"Ana - Inter", " ", 1, "Escolha a conta de destino."},
        {"Ana - Inter", "ana - ínter", 1, "Não é possível transferir para a mesma conta."},
        {"Ana - Inter", "Bia - Itaú", 0, "Valor precisa ser maior que zero."},
        {"Ana", "Bia - Itaú", 1, "Conta de origem não encontrada."},
        {"Ana - Inter", "Bia", 1, "Conta de destino não encontrada."},
        {"Ana - Inter", "Bia - Itaú", 100.01, "Saldo insuficiente em Ana - Inter. Disponível: R$ 100,00"},
    };
    for (const auto& c : recusas)
        EXPECT_EQ(erro([&] { banco->transferir_saldo(c.origem, c.destino, c.valor); }), c.mensagem) << c.mensagem;
    // The one movement is Ana's opening balance: Bia's account opened with zero and recorded none,
    // and no refused transfer left a trace.
    EXPECT_EQ(contar("movimentacoes"), 1);

    // Moving the entire balance is allowed, since the limit is inclusive: 100 out of 100 leaves
    // exactly zero.
    banco->transferir_saldo(" Ana - Inter ", "Bia - Itaú", 100);
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 0);
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Bia - Itaú"), 100);
    auto m = banco->listar_movimentacoes(1)[0];
    EXPECT_EQ(m.tipo, "Transferência entre contas");
    EXPECT_EQ(m.descricao, "Transferência de Ana - Inter para Bia - Itaú");
    EXPECT_EQ(m.observacao, "Transferência realizada em 10/03/2026 às 09:30");
    EXPECT_EQ(m.criado_por, "Ana");

    EXPECT_EQ(erro([&] { banco->sacar_em_dinheiro("Bia - Itaú", 100.5); }),
              "Saldo insuficiente em Bia - Itaú. Disponível: R$ 100,00");
    banco->sacar_em_dinheiro("Bia - Itaú", 40, "  feira ");
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Bia - Itaú"), 60);
    m = banco->listar_movimentacoes(1)[0];
    EXPECT_EQ(m.destino, "Fora do aplicativo");
    EXPECT_EQ(m.observacao, "Retirada da conta em dinheiro para: feira");
    // A withdrawal leaves the application, so the total drops from 100 to 60, whereas a transfer
    // only moves money between accounts.
    EXPECT_DOUBLE_EQ(banco->totais().saldo, 60);
}

// A declared balance is tied to a date. The one with the latest date sets the current balance,
// whatever the order of registration: 1000 for 2026 is registered first and survives the later
// call that declares 200 for 2022.
TEST_F(Contas, AncorasDeSaldo) {
    const auto id = banco->adicionar_saldo("Ana", "Inter", "Banco", 50);
    banco->registrar_saldo_historico(id, "2026-03-31", 1000, "extrato");
    banco->registrar_saldo_historico(id, "2022-01-31", 200);
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 1000);
    // The three parts are the value, the date of the declared balance used, and the creation date,
    // filled only when the account did not exist yet. For 2024-06-30 the latest declaration not
    // after that day is 2022-01-31, hence 200.
    auto [v, d, c] = banco->saldo_na_data(id, "2024-06-30");
    EXPECT_DOUBLE_EQ(v, 200);
    EXPECT_EQ(d, "2022-01-31");
    EXPECT_FALSE(c);
    // Antes do extrato mais antigo o saldo é desconhecido: a conta já existia no banco em 2022,
    // antes de ser cadastrada aqui.
    auto [v2, d2, c2] = banco->saldo_na_data(id, "2021-12-31");
    EXPECT_DOUBLE_EQ(v2, 1000);
    EXPECT_FALSE(d2);
    EXPECT_FALSE(c2);
    EXPECT_DOUBLE_EQ(banco->saldo_na_data(99, "2024-01-01").valor, 0);
    // Reescrever a mesma data troca o valor; um saldo negativo declarado é aceito.
    banco->registrar_saldo_historico(id, "2026-03-31", -25.5, "extrato 2");
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), -25.5);
    const auto lista = banco->listar_saldo_historico(id);
    // Three registrations leave two rows, because the second one for 2026-03-31 replaced the
    // first. They are listed from the oldest date to the newest.
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0].data, "2022-01-31");
    EXPECT_EQ(lista[1].fonte, "extrato 2");
    EXPECT_EQ(erro([&] { banco->registrar_saldo_historico(id, "31/03/2026", 1); }), "Data do saldo inválida.");
}

// Opening the store is what triggers the credit, so each reabrir stands for one start of the
// program. One opening pays at most one overdue instalment, even when several are due.
TEST_F(Contas, PagamentoProgramadoCreditaUmaVezPorAbertura) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 0);
    banco->definir_pagamento_programado("Ana - Inter", true, 3000, "2026-01-31", "  Holerite ");
    // One day before the due date, opening must credit nothing.
    fixar_relogio("2026-01-30T08:00:00");
    reabrir();
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 0);
    fixar_relogio("2026-03-10T08:00:00");
    reabrir();
    auto c = banco->obter_saldo_por_nome("Ana - Inter");
    EXPECT_DOUBLE_EQ(c->valor, 3000);
    // January 31 moves to February 28 because February is shorter, and that date is still behind
    // the clock, so the next opening pays again.
    EXPECT_EQ(c->proximo_pagamento_data, "2026-02-28");
    const auto m = banco->listar_movimentacoes(1)[0];
    EXPECT_EQ(m.tipo, "Pagamento programado");
    EXPECT_EQ(m.descricao, "Holerite -- Ana - Inter");
    EXPECT_EQ(m.origem, "Holerite");
    EXPECT_EQ(m.criado_por, "");
    reabrir();
    c = banco->obter_saldo_por_nome("Ana - Inter");
    EXPECT_DOUBLE_EQ(c->valor, 6000);
    // The date returns to the 31st instead of staying on the 28th, so the originally chosen day is
    // remembered through a short month.
    EXPECT_EQ(c->proximo_pagamento_data, "2026-03-31");
    // The next date, March 31, is now ahead of the clock at March 10, so a further opening leaves
    // 6000 untouched.
    reabrir();
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 6000);
    // Desligar guarda valor e data.
    banco->definir_pagamento_programado("Ana - Inter", false, 0, "", "");
    c = banco->obter_saldo_por_nome("Ana - Inter");
    EXPECT_FALSE(c->proximo_pagamento_ativo);
    EXPECT_DOUBLE_EQ(c->proximo_pagamento_valor, 3000);
}

TEST_F(Contas, PagamentoProgramadoDoUltimoMesCreditaEDesliga) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 0);
    banco->definir_pagamento_programado("Ana - Inter", true, 100, "9999-12-15", "Holerite");
    fixar_relogio("9999-12-20T08:00:00");
    reabrir();
    auto c = banco->obter_saldo_por_nome("Ana - Inter");
    EXPECT_DOUBLE_EQ(c->valor, 100);
    EXPECT_FALSE(c->proximo_pagamento_ativo) << "não há janeiro de 10000 para programar";
    EXPECT_EQ(c->proximo_pagamento_data, "9999-12-15");
    EXPECT_EQ(banco->listar_movimentacoes(1).at(0).tipo, "Pagamento programado");
    // The stored date is still in the past, so only the switched-off flag keeps this opening from
    // crediting a second time.
    reabrir();
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 100);
}

// The opening balance takes id 1 and the two investment movements ids 2 and 3; the id checks and
// the date change made through SQL depend on this order of calls.
TEST_F(Contas, ListagemEExclusaoDeMovimentacoes) {
    banco->adicionar_saldo("Ana", "Inter", "Banco", 100);
    banco->registrar_movimentacao("Aplicação em investimento", "Aplicação em CDB", 10, "Ana - Inter", "CDB");
    banco->registrar_movimentacao("Resgate de investimento", "Resgate FIFO de CDB", 5);
    sql("UPDATE movimentacoes SET data_movimento = '2026-01-15' WHERE id = 1");
    EXPECT_EQ(banco->listar_movimentacoes().front().id, 3);
    EXPECT_EQ(banco->listar_movimentacoes().back().id, 1);
    // With id 1 moved to January 15, a start date of February 1 leaves ids 2 and 3, and an end
    // date of January 31 leaves only id 1.
    EXPECT_EQ(banco->listar_movimentacoes(120, "", "2026-02-01").size(), 2u);
    EXPECT_EQ(banco->listar_movimentacoes(120, "", std::nullopt, "2026-01-31").size(), 1u);
    EXPECT_EQ(banco->listar_movimentacoes(120, "cdb").size(), 2u);
    EXPECT_EQ(banco->listar_movimentacoes_investimentos().size(), 2u);
    EXPECT_EQ(banco->excluir_movimentacoes({}), 0);
    // The result counts rows really removed: id 77 does not exist, so three ids give 2.
    EXPECT_EQ(banco->excluir_movimentacoes({1, 2, 77}), 2);
    banco->excluir_movimentacao(3);
    EXPECT_EQ(contar("movimentacoes"), 0);
    // Movements are a log. Neither registering nor deleting one touches the account, so the
    // balance is still 100 with the log empty.
    EXPECT_DOUBLE_EQ(banco->saldo_disponivel("Ana - Inter"), 100);
}

TEST_F(Contas, SaldoAntesDeACriacaoDaContaEZero) {
    // A conta é cadastrada hoje (10/03/2026) com R$ 500.
    const auto id = banco->adicionar_saldo("Ana", "Inter", "Banco", 500);
    // The boundary is the creation day itself: March 9 gives 0 together with the creation date,
    // while March 10 already gives 500 without it. An unreadable date falls back to the current
    // balance.
    const struct {
        const char* data;
        double valor;
        std::optional<std::string> criada_em;
    } casos[] = {
        {"2020-01-01", 0, "2026-03-10"},   {"2026-03-09", 0, "2026-03-10"},  {"2026-03-10", 500, std::nullopt},
        {"2027-01-01", 500, std::nullopt}, {"data ruim", 500, std::nullopt},
    };
    for (const auto& c : casos) {
        const auto r = banco->saldo_na_data(id, c.data);
        EXPECT_DOUBLE_EQ(r.valor, c.valor) << c.data;
        EXPECT_EQ(r.criada_em, c.criada_em) << c.data;
        EXPECT_FALSE(r.ancora) << c.data;
    }
    // Um extrato de depois do cadastro não muda o que havia antes dele.
    banco->registrar_saldo_historico(id, "2026-03-31", 800, "extrato");
    EXPECT_EQ(banco->saldo_na_data(id, "2020-01-01").criada_em, "2026-03-10");
    EXPECT_DOUBLE_EQ(banco->saldo_na_data(id, "2020-01-01").valor, 0);
    // Uma loja antiga sem data de criação legível responde como antes (o saldo atual).
    sql("UPDATE saldos SET criado_em = '' WHERE id = " + std::to_string(id));
    // The 800 comes from the statement registered above, which had replaced 500 as the current
    // balance.
    EXPECT_DOUBLE_EQ(banco->saldo_na_data(id, "2020-01-01").valor, 800);
    EXPECT_FALSE(banco->saldo_na_data(id, "2020-01-01").criada_em);
}

// A manual correction is logged as the difference, always positive, with the type giving the
// direction: 100 to 70 is an outflow of 30, and 70 to 95.5 an inflow of 25.5. Origin and
// destination swap sides accordingly.
TEST_F(Contas, CorrigirOSaldoAMaoFicaRegistrado) {
    const auto id = banco->adicionar_saldo("Ana", "Inter", "Banco", 100);
    banco->atualizar_saldo(id, "Ana", "Inter", "Banco", 70);
    auto m = banco->listar_movimentacoes(1).at(0);
    EXPECT_EQ(m.tipo, "Saída de saldo");
    EXPECT_EQ(m.descricao, "Saldo ajustado em Ana - Inter");
    EXPECT_DOUBLE_EQ(m.valor, 30);
    EXPECT_EQ(m.origem, "Ana - Inter");
    EXPECT_EQ(m.destino, "Ajuste manual");
    EXPECT_EQ(m.observacao, "Saldo da conta Ana - Inter corrigido de R$ 100,00 para R$ 70,00.");
    // Para cima, com troca de nome: a entrada vai para o nome novo.
    banco->atualizar_saldo(id, "Ana", "Itaú", "Banco", 95.5);
    m = banco->listar_movimentacoes(1).at(0);
    EXPECT_EQ(m.tipo, "Entrada de saldo");
    EXPECT_DOUBLE_EQ(m.valor, 25.5);
    EXPECT_EQ(m.origem, "Ajuste manual");
    EXPECT_EQ(m.destino, "Ana - Itaú");
    // Só trocar o tipo, sem mexer no saldo, não é movimento.
    const auto antes = contar("movimentacoes");
    banco->atualizar_saldo(id, "Ana", "Itaú", "Empresa", 95.5);
    EXPECT_EQ(contar("movimentacoes"), antes);
}
