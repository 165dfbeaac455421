// Telas das despesas sobre uma loja real: lista com filtros, cores e prévia; formulário com a
// fatura da compra no cartão e a estimativa das parcelas; pagamento parcial; exclusão em lote;
// próximas faturas.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "comum/cobrancas_teste.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/fabrica.h"
#include "ui/modelo_linhas.h"
#include "ui/quillora_app.h"
#include "ui/tela_despesas.h"
#include "ui/tema.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

struct Janela : JanelaSobreLoja {
    using JanelaSobreLoja::JanelaSobreLoja;
    // Searched again on each call under the current content, so a test that has caused a redraw
    // should ask for the table anew rather than keep an old pointer.
    QTableView* tabela() { return filho<QTableView>(app->conteudo(), "tabela_despesas"); }
    // Null if the view held another kind of model, and the callers do not check, so the screen
    // must set the ModeloLinhas directly on the view.
    ModeloLinhas* modelo() { return dynamic_cast<ModeloLinhas*>(tabela()->model()); }
    // Names (raw value of column "Despesa") of the rows shown, in order.
    QStringList nomes() {
        QStringList r;
        for (int i = 0; i < modelo()->rowCount(); ++i) r << modelo()->valor(i, 1).toString();
        return r;
    }
    // Row of the first expense shown with this name, or -1 when no row has it. With repeated names
    // the later ones cannot be reached, so the seeds that use it give distinct names.
    int linha_de(const QString& nome) { return static_cast<int>(nomes().indexOf(nome)); }
};

// Seeds an account with 2000 and a card that closes on day 3 and is due on day 10. The invoice
// tests rest on those days: a purchase on 05/03 goes to the invoice due 10/04, one on 02/03 to the
// invoice due 10/03. juros_parcelado is a monthly percentage, so 2.0 means 2.00% a month.
void preparar_cartao(Banco& b, double juros_parcelado = 0.0) {
    b.adicionar_saldo("Ana", "Nubank", "Banco", 2000.0);
    b.adicionar_cartao({.nome = "Nubank Físico",
                        .limite = 5000.0,
                        .juros_parcelado = juros_parcelado,
                        .fechamento = "3",
                        .vencimento = "10",
                        .banco_vinculado = "Ana - Nubank"});
}

// Replaces the whole content of a field. teclar alone continues from the text already there, so
// without the clear a second value would be joined to the first. Clearing also makes the form
// react to an empty field for a moment before the new text arrives.
void digitar(QLineEdit* e, const QString& texto) {
    e->clear();
    teclar(e, texto);
}

}  // namespace

// One expense for each situation the list can colour, followed by the filters over the same seven
// rows. The due dates are chosen around 10/03/2026 and the amounts so that each preview total can
// come from one set of expenses only.
TEST(TelaDespesas, CoresSituacoesFiltrosEPrevia) {
    Janela j([](Banco& b) {
        preparar_cartao(b);
        b.adicionar_saldo("Beto", "Itaú", "Banco", 0.0);
        b.adicionar_cartao({.nome = "Itaú Virtual",
                            .limite = 800.0,
                            .fechamento = "20",
                            .vencimento = "27",
                            .banco_vinculado = "Beto - Itaú"});
        b.adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 100.0, .venc = "2026-03-05"});
        b.adicionar_despesa({.nome = "Água", .categoria = "Água", .total = 80.0, .venc = "2026-03-15"});
        b.adicionar_despesa({.nome = "Escola", .categoria = "Boleto", .total = 900.0, .venc = "2026-03-25"});
        // Fully paid, with the earliest due date of all. Its place at the end of the list
        // therefore comes from being paid and not from its date.
        b.adicionar_despesa({.nome = "IPTU", .categoria = "IPTU", .total = 300.0, .pago = 300.0, .venc = "2026-03-01"});
        b.adicionar_despesa({.nome = "Mercado",
                             .categoria = "Cartão",
                             .total = 250.0,
                             .venc = "2026-04-10",
                             .cartao = "Nubank Físico"});
        // Partly paid: 100 of the 120 is still open, and that is the part the April preview adds.
        b.adicionar_despesa({.nome = "Jogo",
                             .categoria = "Cartão",
                             .total = 120.0,
                             .pago = 20.0,
                             .venc = "2026-04-27",
                             .cartao = "Itaú Virtual"});
        // Linked straight to the account, with no card between them, so the account filter has to
        // find both this kind of link and the one that goes through a card.
        b.adicionar_despesa({.nome = "Presente",
                             .categoria = "Diversos",
                             .total = 60.0,
                             .venc = "2026-04-02",
                             .conta_vinculada = "Ana - Nubank"});
    });
    QuilloraApp& app = j.app.operator*();
    app.mostrar_despesas();
    EXPECT_EQ(filho<QLabel>(app.conteudo(), "titulo_tela")->text(), QStringLiteral("Despesas e dívidas"));
    ASSERT_EQ(j.modelo()->rowCount(), 7);
    EXPECT_EQ(j.nomes().last(), QStringLiteral("IPTU")) << "a paga vai por último";

    // One expected row of the table: the situation text, the background and text colours of the
    // name cell, and the payment column.
    struct Caso {
        const char* nome;
        const char* situacao;
        const char* fundo;
        const char* texto;
        const char* pagamento;
    };
    // Days are counted from 10/03/2026: Luz was due on 05/03 and is 5 days late, Água on 15/03 has
    // 5 days left, Escola on 25/03 has 15. Mercado is 31 days away and shows no count. The paid
    // IPTU shows the fixed current day as its payment date.
    const Caso casos[] = {
        {"Luz", "Atrasada 5 dia(s)", "#fecaca", "#7f1d1d", "Ainda não pago"},
        {"Água", "Vence em 5 dia(s)", "#fef3c7", "#713f12", "Ainda não pago"},
        {"Escola", "Vence em 15 dia(s)", "#bfdbfe", "#1e3a8a", "Ainda não pago"},
        {"Mercado", "Longe", "#f8fafc", "#0f172a", "Ainda não pago"},
        {"IPTU", "Paga", "#bbf7d0", "#14532d", "10/03/2026"},
    };
    for (const Caso& c : casos) {
        // The names hold accents in narrow strings, so they go through fromUtf8 before being
        // compared with the text in the model.
        const int l = j.linha_de(QString::fromUtf8(c.nome));
        // Stops here when the name is missing, because -1 would make the cell checks below
        // meaningless.
        ASSERT_GE(l, 0) << c.nome;
        EXPECT_EQ(j.modelo()->texto(l, 9), QString::fromUtf8(c.situacao)) << c.nome;
        EXPECT_EQ(j.modelo()->texto(l, 8), QString::fromUtf8(c.pagamento)) << c.nome;
        const QModelIndex i = j.modelo()->index(l, 1);
        EXPECT_EQ(i.data(Qt::BackgroundRole).value<QBrush>().color().name(), QLatin1String(c.fundo)) << c.nome;
        EXPECT_EQ(i.data(Qt::ForegroundRole).value<QBrush>().color().name(), QLatin1String(c.texto)) << c.nome;
    }
    const int mercado = j.linha_de(QStringLiteral("Mercado"));
    EXPECT_EQ(j.modelo()->texto(mercado, 10), QStringLiteral("Ana - Nubank")) << "a conta vem do cartão";
    EXPECT_EQ(j.modelo()->texto(mercado, 6), QStringLiteral("R$ 250,00"));
    EXPECT_EQ(j.modelo()->texto(mercado, 7), QStringLiteral("10/04/2026"));
    // Mês que vem (abril): Mercado 250 + Jogo 100 em aberto + Presente 60.
    auto* previa = filho<QLabel>(app.conteudo(), "previa_despesas");
    // The four expenses due in March stay out of the total, the overdue one included: the preview
    // covers the month after the current one, not everything still open.
    EXPECT_EQ(previa->text(), QStringLiteral("Prévia de gastos de Abril 2026: R$ 410,00"));

    // Grupo Cartão com um cartão escolhido e a conta filtrada: só as compras daquele cartão,
    // e a prévia ainda soma todos os grupos da conta.
    auto* grupo = filho<QComboBox>(app.conteudo(), "filtro_grupo");
    auto* extra = filho<QComboBox>(app.conteudo(), "filtro_extra");
    auto* conta = filho<QComboBox>(app.conteudo(), "filtro_conta");
    // The second filter has nothing to narrow while the group is "Todas".
    EXPECT_FALSE(extra->isEnabled());
    grupo->setCurrentText(QStringLiteral("Cartão"));
    EXPECT_EQ(filho<QLabel>(app.conteudo(), "rotulo_filtro_extra")->text(), QStringLiteral("Cartão:"));
    // One entry that does not filter, plus the two cards.
    EXPECT_EQ(extra->count(), 3);
    // Both have the same situation, so the nearer due date, 10/04 against 27/04, comes first.
    EXPECT_EQ(j.nomes(), (QStringList{QStringLiteral("Mercado"), QStringLiteral("Jogo")}));
    extra->setCurrentText(QStringLiteral("Nubank Físico"));
    conta->setCurrentText(QStringLiteral("Ana - Nubank"));
    EXPECT_EQ(j.nomes(), QStringList{QStringLiteral("Mercado")});
    // 250 from the card purchase plus 60 from Presente, which the group filter hides from the
    // table. Jogo drops out because its card belongs to the other account.
    EXPECT_EQ(previa->text(), QStringLiteral("Prévia de gastos de Abril 2026 (Ana - Nubank): R$ 310,00"));

    // Boleto lembra o tipo escolhido; Outros só Diversos.
    conta->setCurrentText(QStringLiteral("Todas"));
    grupo->setCurrentText(QStringLiteral("Boleto"));
    // The Boleto group takes in categories such as Luz, Água and IPTU, not only the category
    // called Boleto. Unpaid rows follow their due date and the paid one closes the list.
    EXPECT_EQ(j.nomes(), (QStringList{QStringLiteral("Luz"), QStringLiteral("Água"), QStringLiteral("Escola"),
                                      QStringLiteral("IPTU")}));
    extra->setCurrentText(QStringLiteral("Água"));
    EXPECT_EQ(j.nomes(), QStringList{QStringLiteral("Água")});
    grupo->setCurrentText(QStringLiteral("Outros"));
    EXPECT_EQ(j.nomes(), QStringList{QStringLiteral("Presente")});
    // The choice made for Boleto is not carried into this group, but it is not lost either: going
    // back to Boleto brings "Água" back, and the table is already filtered by it.
    EXPECT_EQ(extra->currentText(), QStringLiteral("Todos"));
    grupo->setCurrentText(QStringLiteral("Boleto"));
    EXPECT_EQ(extra->currentText(), QStringLiteral("Água"));
    EXPECT_EQ(j.nomes(), QStringList{QStringLiteral("Água")});

    // A busca só vale no "Filtrar".
    grupo->setCurrentText(QStringLiteral("Todas"));
    teclar(filho<QLineEdit>(app.conteudo(), "filtro_busca"), QStringLiteral("merc"));
    // Still seven rows: typing alone leaves the table as it was until the button is pressed.
    EXPECT_EQ(j.modelo()->rowCount(), 7);
    QTest::mouseClick(filho<QPushButton>(app.conteudo(), "botao_filtrar"), Qt::LeftButton);
    EXPECT_EQ(j.nomes(), QStringList{QStringLiteral("Mercado")});
}

// For a card purchase the date in the form is the day of the purchase, and what gets stored is the
// due date of the invoice it falls into. The test moves that date across the closing day and reads
// the limit line each time, then saves.
TEST(TelaDespesas, CompraDepoisDoFechamentoCaiNaFaturaSeguinte) {
    Janela j([](Banco& b) { preparar_cartao(b); });
    QDialog* p = popup_despesa(*j.app);
    ASSERT_TRUE(p);
    QTRY_VERIFY(p->isVisible());
    auto* categoria = filho<QComboBox>(p, "campo_categoria");
    auto* limite = filho<QLabel>(p, "linha_limite");
    EXPECT_EQ(limite->text(), QStringLiteral("Escolha um cartão para ver o limite disponível."));
    digitar(filho<QLineEdit>(p, "campo_nome"), QStringLiteral("Tênis"));
    digitar(filho<QLineEdit>(p, "campo_total"), QStringLiteral("300"));
    categoria->setCurrentText(QStringLiteral("Cartão"));
    EXPECT_EQ(filho<QComboBox>(p, "campo_cartao")->currentText(), QStringLiteral("Nubank Físico"))
        << "o primeiro cartão entra sozinho";
    // The interest field of an ordinary expense is not offered once the category is a card
    // purchase.
    EXPECT_FALSE(filho<QLineEdit>(p, "campo_juros")->isVisible());
    auto* venc = filho<QLineEdit>(p, "campo_vencimento");
    venc->setText(QStringLiteral("05/03/2026"));
    // 05/03 is after the closing on day 3, so the purchase moves to the April invoice. The limit
    // is free in full, and 5000 - 300 leaves 4700.
    EXPECT_EQ(limite->text(), QStringLiteral("Cai na fatura que vence 10/04/2026 | Limite livre: R$ 5.000,00 | "
                                             "A lançar: R$ 300,00 | Após salvar: R$ 4.700,00"));
    EXPECT_EQ(limite->property("q_texto").toString(), qcor(COR_VERDE));
    venc->setText(QStringLiteral("02/03/2026"));
    // One day before the closing, the same purchase still enters the March invoice.
    EXPECT_TRUE(limite->text().startsWith(QStringLiteral("Cai na fatura que vence 10/03/2026 | ")));
    venc->setText(QStringLiteral("05/03/2026"));
    digitar(filho<QLineEdit>(p, "campo_total"), QStringLiteral("6000"));
    // 6000 is above the free limit of 5000, and the line turns red while typing, before any
    // attempt to save.
    EXPECT_EQ(limite->property("q_texto").toString(), qcor(COR_VERMELHO));
    // Back to an amount that fits, since the save below has to succeed.
    digitar(filho<QLineEdit>(p, "campo_total"), QStringLiteral("300"));

    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
    const auto d = j.db().obter_despesa(1);
    ASSERT_TRUE(d);
    // The typed 05/03 is not what is kept: the store holds the due date of the invoice.
    EXPECT_EQ(d->vencimento.value_or(""), "2026-04-10");
    EXPECT_EQ(d->cartao_nome.value_or(""), "Nubank Físico");
    EXPECT_EQ(j.sucessos, 1);
    // Saving opens the expenses screen, which is why the table can be read on the next line
    // without showing it first.
    EXPECT_EQ(j.app->menu_ativo(), QStringLiteral("Despesas"));
    EXPECT_EQ(j.modelo()->texto(0, 7), QStringLiteral("10/04/2026"));
}

// The number of instalments and the checkbox follow each other: 3 ticks the box, 1 unticks it. The
// estimate shows the card's interest, but the expenses saved split the plain total, so the two
// amounts differ on purpose in the checks.
TEST(TelaDespesas, TresParcelasMarcamACaixaEEstimamComJurosDoCartao) {
    Janela j([](Banco& b) { preparar_cartao(b, 2.0); });
    QDialog* p = popup_despesa(*j.app);
    ASSERT_TRUE(p);
    QTRY_VERIFY(p->isVisible());
    digitar(filho<QLineEdit>(p, "campo_nome"), QStringLiteral("TV"));
    filho<QComboBox>(p, "campo_categoria")->setCurrentText(QStringLiteral("Cartão"));
    digitar(filho<QLineEdit>(p, "campo_total"), QStringLiteral("1000"));
    auto* parcelado = filho<QCheckBox>(p, "campo_parcelado");
    auto* estimativa = filho<QLabel>(p, "linha_estimativa");
    EXPECT_FALSE(parcelado->isChecked());
    EXPECT_EQ(estimativa->text(),
              QStringLiteral("Marque parcelado pra dividir o valor total automaticamente entre as parcelas."));
    digitar(filho<QLineEdit>(p, "campo_parcelas"), QStringLiteral("3"));
    EXPECT_TRUE(parcelado->isChecked());
    // The figures agree with 1000 x 1.02 x 1.02 = 1040.40, which divided by three gives 346.80.
    EXPECT_EQ(estimativa->text(), QStringLiteral("Estimativa: 3x de R$ 346,80 | Total com juros: R$ 1.040,40 | "
                                                 "Juros parcelado: 2.00% a.m."));
    digitar(filho<QLineEdit>(p, "campo_parcelas"), QStringLiteral("1"));
    EXPECT_FALSE(parcelado->isChecked());
    digitar(filho<QLineEdit>(p, "campo_parcelas"), QStringLiteral("3"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.chamadas.back().texto;
    double soma = 0.0;
    // Each instalment is an expense of its own, with ids 1 to 3 in an empty store.
    for (int id = 1; id <= 3; ++id) {
        const auto d = j.db().obter_despesa(id);
        ASSERT_TRUE(d) << id;
        // A third of 1000 does not fit in whole cents. The tolerance of 0.011 allows one
        // instalment to carry the spare cent, as in 333.33 + 333.33 + 333.34.
        EXPECT_NEAR(d->valor_total, 1000.0 / 3, 0.011) << "parcelas sem juros";
        EXPECT_TRUE(d->parcelado);
        soma += d->valor_total;
    }
    // Whatever way the cents are spread, the instalments must add up to the typed total. A
    // rounding error in the split, or interest added to it, would show here.
    EXPECT_NEAR(soma, 1000.0, 0.001);
    EXPECT_FALSE(j.db().obter_despesa(4));
}

// The payment dialog recalculates on each change of amount or payment form. A full payment keeps
// the revolving interest field locked; a partial one unlocks it and says how much stays open. The
// bill is 1010 and the account has 2000.
TEST(TelaDespesas, PagamentoParcialLiberaORotativoEDizQuantoSobra) {
    Janela j([](Banco& b) {
        b.adicionar_saldo("Ana", "Nubank", "Banco", 2000.0);
        b.adicionar_despesa({.nome = "Fatura", .categoria = "Boleto", .total = 1010.0, .venc = "2026-03-20"});
    });
    j.app->mostrar_despesas();
    int chamadas = 0;
    // Expense 1 is the only one seeded. The callback counts how many times the dialog reports a
    // finished payment.
    QDialog* p = popup_quitar(*j.app, 1, [&] { ++chamadas; });
    ASSERT_TRUE(p);
    QTRY_VERIFY(p->isVisible());
    EXPECT_EQ(filho<QLabel>(p, "resumo_quitar")->text(),
              QStringLiteral("Valor original: R$ 1.010,00 | Pago: R$ 0,00 | Juros atual: R$ 0,00 | Precisa pagar: "
                             "R$ 1.010,00"));
    auto* valor = filho<QLineEdit>(p, "campo_valor_pago");
    auto* rotativo = filho<QLineEdit>(p, "campo_rotativo");
    auto* restante = filho<QLabel>(p, "linha_restante");
    auto* dica = filho<QLabel>(p, "dica_rotativo");
    // The field starts with the whole amount due, written with a decimal comma.
    EXPECT_EQ(valor->text(), QStringLiteral("1010,00"));
    EXPECT_FALSE(rotativo->isEnabled());
    EXPECT_EQ(dica->text(),
              QStringLiteral("Pagamento integral: não fica saldo em aberto, então não entra juros de rotativo."));
    // The balance meant here is that of the account after the payment, 2000 - 1010 = 990, and not
    // what is left of the bill.
    EXPECT_EQ(restante->text(), QStringLiteral("Saldo restante atualizado: R$ 990,00"));

    digitar(valor, QStringLiteral("abc"));
    // Text that is not a number is reported in the line itself, with no dialog opened.
    EXPECT_EQ(restante->text(), QStringLiteral("Saldo restante atualizado: valor inválido."));
    digitar(valor, QStringLiteral("500"));
    EXPECT_TRUE(rotativo->isEnabled());
    // Left open on the bill: 1010 - 500 = 510. The line checked next shows the account side of the
    // same payment, 2000 - 500 = 1500.
    EXPECT_TRUE(dica->text().startsWith(QStringLiteral("Pagamento parcial: vão sobrar R$ 510,00 em aberto.")));
    EXPECT_EQ(restante->text(), QStringLiteral("Saldo restante atualizado: R$ 1.500,00"));
    // Com limite de cartão e nenhum cartão: a mensagem da loja.
    filho<QComboBox>(p, "campo_forma")->setCurrentText(QStringLiteral("Cartão de crédito"));
    EXPECT_EQ(restante->text(), QStringLiteral("Cartão não encontrado."));
    EXPECT_EQ(restante->property("q_texto").toString(), qcor(COR_VERMELHO));
    // The change to credit card served only to show the message, as the store has no card. Without
    // going back, the payment below could not be confirmed from the account.
    filho<QComboBox>(p, "campo_forma")->setCurrentText(QStringLiteral("Saldo em conta"));

    digitar(rotativo, QStringLiteral("8"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_confirmar_pagamento"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.chamadas.back().texto;
    // Exactly one call: the attempts with an invalid amount and with a missing card did not report
    // anything.
    EXPECT_EQ(chamadas, 1);
    const auto d = j.db().obter_despesa(1);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->valor_pago, 500.0);
    // The bill stays as a partly paid expense, with the 500 recorded on it and taken from the
    // account.
    EXPECT_EQ(d->status, "Parcial");
    EXPECT_DOUBLE_EQ(j.db().obter_saldo_por_nome("Ana - Nubank")->valor, 1500.0);
}

// Paying a recurring expense normally leads to the next one, but December 9999 has no next month
// within four-digit years. The payment must still go through, with a notice in place of a new
// expense.
TEST(TelaDespesas, PagarARecorrenteDoUltimoMesDizQueNaoHaProxima) {
    Janela j([](Banco& b) {
        b.adicionar_saldo("Ana", "Nubank", "Banco", 500.0);
        // With permanente set, the occurrence after 15/12/9999 would fall in January of the year
        // 10000.
        b.adicionar_despesa(
            {.nome = "IPTU", .categoria = "IPTU", .total = 120.0, .venc = "9999-12-15", .permanente = true});
    });
    j.app->mostrar_despesas();
    int chamadas = 0;
    QDialog* p = popup_quitar(*j.app, 1, [&] { ++chamadas; });
    ASSERT_TRUE(p);
    QTRY_VERIFY(p->isVisible());
    filho<QComboBox>(p, "campo_forma")->setCurrentText(QStringLiteral("Saldo em conta"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_confirmar_pagamento"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.chamadas.back().texto;
    EXPECT_EQ(chamadas, 1);
    // A notice and not an error: the payment itself was completed.
    ASSERT_EQ(j.t.dialogos.contar("informacao"), 1u);
    EXPECT_EQ(j.t.dialogos.ultima().texto,
              "Pagamento registrado. A próxima ocorrência desta despesa recorrente venceria depois do ano 9999 e não "
              "foi criada.");
    EXPECT_EQ(j.db().obter_despesa(1)->status, "Quitada");
    // No second expense exists, which confirms what the notice says.
    EXPECT_FALSE(j.db().obter_despesa(2));
}

// Deleting a group asks once for all of them, and a "no" leaves everything in place. The rows that
// remain get consecutive ids again, so an id kept from before the deletion may belong to another
// expense afterwards.
TEST(TelaDespesas, ExcluirTresPerguntaUmaVezEApagaAsEscolhidas) {
    Janela j([](Banco& b) {
        const char* nomes[] = {"A", "B", "C", "D", "E"};
        // The due dates run from 11/03 to 15/03, which makes the order in the table the same as
        // the order of the ids: row 0 is id 1 and so on.
        int dia = 11;
        for (const char* n : nomes)
            b.adicionar_despesa(
                {.nome = n, .categoria = "Boleto", .total = 10.0, .venc = "2026-03-" + std::to_string(dia++)});
    });
    j.app->mostrar_despesas();
    QTableView* t = j.tabela();
    ASSERT_EQ(j.nomes(), (QStringList{"A", "B", "C", "D", "E"}));

    // Nada escolhido: aviso.
    t->setFocus();
    QTest::keyClick(t, Qt::Key_Delete);
    ASSERT_EQ(j.t.dialogos.contar("aviso"), 1u);
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto, "Selecione uma ou mais despesas.");

    // "Não" mantém tudo; "Sim" apaga B, C e E.
    for (int linha : {1, 2, 4})
        t->selectionModel()->select(j.modelo()->index(linha, 1),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // No answer was queued, so the question counts as refused.
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto, "Excluir 3 despesas? A numeração será reorganizada.");
    EXPECT_EQ(j.nomes().size(), 5);
    // Used up by the next question only; the one further down is again answered with no.
    j.t.dialogos.respostas_sim_nao.push_back(true);
    for (int linha : {1, 2, 4})
        t->selectionModel()->select(j.modelo()->index(linha, 1),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_EQ(j.t.dialogos.contar("pergunta"), 2u);
    // Rows 1, 2 and 4 were B, C and E.
    EXPECT_EQ(j.nomes(), (QStringList{"A", "D"}));
    EXPECT_EQ(j.db().obter_despesa(1)->nome, "A");
    // D had id 4. With B and C gone from below it, it moves down to 2, and nothing answers to id 3
    // any more.
    EXPECT_EQ(j.db().obter_despesa(2)->nome, "D");
    EXPECT_FALSE(j.db().obter_despesa(3));

    // Uma só: a pergunta no singular; editar sem escolha avisa.
    t->clearSelection();
    QTest::mouseClick(filho<QPushButton>(j.app->conteudo(), "botao_editar_despesa"), Qt::LeftButton);
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto, "Selecione uma despesa.");
    t->selectRow(0);
    QTest::mouseClick(filho<QPushButton>(j.app->conteudo(), "botao_excluir_despesa"), Qt::LeftButton);
    // A single expense has its own wording, without a number. The unanswered question deletes
    // nothing.
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto, "Excluir despesa? A numeração será reorganizada.");
}

// Copying creates the same expense one month later, and editing starts from the stored values. A
// date that does not exist is refused and the stored one is left alone.
TEST(TelaDespesas, EditarECopiarParaOProximoMes) {
    Janela j([](Banco& b) {
        b.adicionar_despesa(
            {.nome = "Internet", .categoria = "Internet", .total = 99.9, .venc = "2026-03-20", .juros = 0.5});
    });
    j.app->mostrar_despesas();
    j.tabela()->selectRow(0);
    QTest::mouseClick(filho<QPushButton>(j.app->conteudo(), "botao_copiar_despesa"), Qt::LeftButton);
    ASSERT_EQ(j.modelo()->rowCount(), 2);
    // The copy of 20/03 is due on 20/04 and takes the next free id.
    EXPECT_EQ(j.db().obter_despesa(2)->vencimento.value_or(""), "2026-04-20");

    // Selected again because copying refreshed the list; the edit button works on the current
    // selection.
    j.tabela()->selectRow(0);
    QDialog* p = nullptr;
    QTest::mouseClick(filho<QPushButton>(j.app->conteudo(), "botao_editar_despesa"), Qt::LeftButton);
    QTRY_VERIFY((p = dialogo_aberto("popup_despesa")) != nullptr);
    EXPECT_EQ(filho<QLabel>(p, "popup_titulo")->text(), QStringLiteral("Editar despesa"));
    // Amounts come into the form as plain numbers with a dot, while the next input uses a comma.
    // Both forms have to be accepted, and 120,50 ends up as 120.5.
    EXPECT_EQ(filho<QLineEdit>(p, "campo_total")->text(), QStringLiteral("99.9"));
    EXPECT_EQ(filho<QLineEdit>(p, "campo_juros")->text(), QStringLiteral("0.5"));
    EXPECT_EQ(filho<QLineEdit>(p, "campo_vencimento")->text(), QStringLiteral("20/03/2026"));
    digitar(filho<QLineEdit>(p, "campo_total"), QStringLiteral("120,50"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.chamadas.back().texto;
    EXPECT_DOUBLE_EQ(j.db().obter_despesa(1)->valor_total, 120.5);
    // Changing the amount must not touch the date, which travels from the store's format to
    // dd/mm/yyyy in the form and back.
    EXPECT_EQ(j.db().obter_despesa(1)->vencimento.value_or(""), "2026-03-20");

    // Data ilegível: o erro de leitura, nada gravado.
    p = popup_despesa(*j.app, 1);
    QTRY_VERIFY(p->isVisible());
    // February has no day 31. The form stays open with what was typed, and the expense keeps
    // 20/03.
    filho<QLineEdit>(p, "campo_vencimento")->setText(QStringLiteral("31/02/2026"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
    EXPECT_EQ(j.t.dialogos.contar("erro"), 1u);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(j.db().obter_despesa(1)->vencimento.value_or(""), "2026-03-20");
}

// Purchases are gathered into invoices, one row per month here, with the purchases listed in the
// last column. The seeds cover an overdue month, a normal one and one made only of an estimated
// expense, and these three cases get different text colours.
TEST(TelaDespesas, ProximasFaturasPorMesComProjetadasEmCinza) {
    Janela j([](Banco& b) {
        preparar_cartao(b);
        b.adicionar_saldo("Beto", "Itaú", "Banco", 0.0);
        b.adicionar_cartao({.nome = "Itaú Virtual",
                            .limite = 800.0,
                            .fechamento = "20",
                            .vencimento = "27",
                            .banco_vinculado = "Beto - Itaú",
                            .ultimos_digitos = "4321"});
        b.adicionar_despesa({.nome = "Mercado",
                             .categoria = "Cartão",
                             .total = 250.0,
                             .venc = "2026-03-05",
                             .cartao = "Nubank Físico"});
        b.adicionar_despesa({.nome = "Farmácia",
                             .categoria = "Cartão",
                             .total = 50.0,
                             .venc = "2026-03-10",
                             .cartao = "Nubank Físico"});
        b.adicionar_despesa(
            {.nome = "Jogo", .categoria = "Cartão", .total = 120.0, .venc = "2026-04-27", .cartao = "Itaú Virtual"});
        b.adicionar_despesa(
            {.nome = "Curso", .categoria = "Cartão", .total = 90.0, .venc = "2026-05-10", .cartao = "Nubank Físico"});
    });
    {
        // The estimated flag is written straight into the file, as the seed does not set it. The
        // block closes this connection before the dialog reads the store.
        SQLite::Database raw(j.pessoa.db_path, SQLite::OPEN_READWRITE);
        raw.exec("UPDATE despesas SET estimado = 1 WHERE nome = 'Curso'");
    }
    QDialog* p = popup_proximas_faturas(*j.app);
    ASSERT_TRUE(p);
    auto* t = filho<QTableView>(p, "tabela_faturas");
    auto* m = dynamic_cast<ModeloLinhas*>(t->model());
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(
        filho<QLabel>(p, "faturas_info")->text(),
        QStringLiteral("2 cartão(ões):   Nubank Físico (fecha 3, vence 10)   |   Itaú Virtual (fecha 20, vence 27)"));
    // The March invoice adds 250 and 50 from two purchases. Its due date is the 05/03 of Mercado
    // and not the 10/03 of Farmácia, which is why it counts as overdue on 10/03. The closing date
    // is day 3 of the same month.
    const QStringList marco{QStringLiteral("Março 2026"),
                            QStringLiteral("03/03/2026"),
                            QStringLiteral("05/03/2026"),
                            QStringLiteral("Vencida"),
                            QStringLiteral("R$ 300,00"),
                            QStringLiteral("2"),
                            QStringLiteral("Mercado: R$ 250,00 | Farmácia: R$ 50,00")};
    // Collects the whole first row so that one comparison covers all columns and a failure prints
    // them together.
    QStringList primeira;
    for (int c = 0; c < m->columnCount(); ++c) primeira << m->texto(0, c);
    EXPECT_EQ(primeira, marco);
    EXPECT_EQ(m->linha(0).texto.cor().name(), qcor(COR_VERMELHO));
    // The digits come before the name while invoices of several cards are mixed. The purchases of
    // the other card have no prefix because that card was seeded without digits.
    EXPECT_EQ(m->texto(1, 6), QStringLiteral("[4321] Jogo: R$ 120,00"));
    // From 10/03 to 27/04: 21 days to the end of March plus 27 in April make 48.
    EXPECT_EQ(m->texto(1, 3), QStringLiteral("Vence em 48d"));
    EXPECT_EQ(m->linha(1).texto.cor().name(), QStringLiteral("#0f172a"));
    EXPECT_EQ(m->texto(2, 6), QStringLiteral("Curso (estimado): R$ 90,00"));
    EXPECT_EQ(m->linha(2).texto.cor().name(), QStringLiteral("#94a3b8"));

    auto* conta = filho<QComboBox>(p, "faturas_conta");
    conta->setCurrentText(QStringLiteral("Beto - Itaú"));
    // The rows are filtered inside the open dialog, on the same model, so m can go on being used.
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->texto(0, 6), QStringLiteral("Jogo: R$ 120,00")) << "um cartão só: sem os dígitos";
}

// With no cards the dialog shows a sentence and does not build a table at all, so code that looks
// for one has to expect null.
TEST(TelaDespesas, ProximasFaturasSemCartoes) {
    Janela j;
    QDialog* p = popup_proximas_faturas(*j.app);
    EXPECT_EQ(filho<QLabel>(p, "faturas_vazio")->text(), QStringLiteral("Nenhum cartão cadastrado ainda."));
    EXPECT_EQ(p->findChild<QTableView*>(), nullptr);
}

// The card category needs a card, and an empty store has none to offer. The limit line says so
// while the form is being filled in, and the save is refused with a longer message.
TEST(TelaDespesas, CategoriaCartaoSemCartaoNaoSalva) {
    Janela j;
    QDialog* p = popup_despesa(*j.app);
    QTRY_VERIFY(p->isVisible());
    digitar(filho<QLineEdit>(p, "campo_nome"), QStringLiteral("Tênis"));
    digitar(filho<QLineEdit>(p, "campo_total"), QStringLiteral("300"));
    filho<QComboBox>(p, "campo_categoria")->setCurrentText(QStringLiteral("Cartão"));
    auto* limite = filho<QLabel>(p, "linha_limite");
    // Elsewhere the first card is chosen automatically on this category. Here the box stays empty
    // and the line turns red at once.
    EXPECT_EQ(limite->text(),
              QStringLiteral("Categoria Cartão: escolha um cartão relacionado ou clique em '+ Criar cartão'."));
    EXPECT_EQ(limite->property("q_texto").toString(), qcor(COR_VERMELHO));
    // Um cartão que não existe não tem limite para mostrar.
    filho<QComboBox>(p, "campo_cartao")->setEditText(QStringLiteral("Inexistente"));
    EXPECT_EQ(limite->text(), QStringLiteral("Não consegui calcular o limite deste cartão."));
    // Emptied again so that the save is refused for lack of a card and not because the typed one
    // does not exist.
    filho<QComboBox>(p, "campo_cartao")->setEditText({});
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 1u);
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto,
              "Categoria Cartão exige um cartão relacionado. Escolha um cartão ou clique em '+ Criar cartão'.");
    EXPECT_TRUE(p->isVisible());
    EXPECT_FALSE(j.db().obter_despesa(1));
}

// An amount already paid makes the form ask where the money came from, and saving takes it out of
// that account. Two accounts are needed to show that the chosen one pays, not the one suggested
// first.
TEST(TelaDespesas, ValorJaPagoSaiDaContaEscolhida) {
    Janela j([](Banco& b) {
        preparar_cartao(b);
        b.adicionar_saldo("Beto", "Itaú", "Banco", 500.0);
    });
    // O botão do painel abre o mesmo formulário.
    QTest::mouseClick(filho<QPushButton>(j.app->conteudo(), "acao_+ Adicionar despesa"), Qt::LeftButton);
    QDialog* p = nullptr;
    QTRY_VERIFY((p = dialogo_aberto("popup_despesa")) != nullptr);
    EXPECT_EQ(filho<QLabel>(p, "popup_titulo")->text(), QStringLiteral("Adicionar despesa"));
    auto* forma = filho<QComboBox>(p, "campo_forma_pago");
    auto* conta = filho<QComboBox>(p, "campo_conta_usada");
    auto* cartao = filho<QComboBox>(p, "campo_cartao_usado");
    EXPECT_FALSE(forma->isVisible()) << "sem valor já pago, o bloco fica escondido";
    EXPECT_FALSE(filho<QLabel>(p, "titulo_pagamento")->isVisible());
    digitar(filho<QLineEdit>(p, "campo_nome"), QStringLiteral("Conserto"));
    digitar(filho<QLineEdit>(p, "campo_total"), QStringLiteral("300"));
    digitar(filho<QLineEdit>(p, "campo_pago"), QStringLiteral("100"));
    // The payment block appears as soon as there is an amount paid. Account and card share the
    // space: paying from a balance shows the account, a debit card shows the card box instead.
    EXPECT_TRUE(forma->isVisible());
    EXPECT_TRUE(conta->isVisible());
    EXPECT_FALSE(cartao->isVisible());
    EXPECT_EQ(conta->currentText(), QStringLiteral("Ana - Nubank")) << "a primeira conta";
    forma->setCurrentText(QStringLiteral("Cartão de débito"));
    EXPECT_FALSE(conta->isVisible());
    EXPECT_TRUE(cartao->isVisible());
    // Returning to the balance brings the account box back into use before it is changed on the
    // next line.
    forma->setCurrentText(QStringLiteral("Saldo em conta"));
    conta->setEditText(QStringLiteral("Beto - Itaú"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.chamadas.back().texto;
    const auto d = j.db().obter_despesa(1);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->valor_pago, 100.0);
    // The form was saved without touching the priority, so this is its default.
    EXPECT_EQ(d->prioridade, "Média");
    // 500 - 100 = 400 on the chosen account; the suggested one keeps its 2000 in the next check.
    EXPECT_DOUBLE_EQ(j.db().obter_saldo_por_nome("Beto - Itaú")->valor, 400.0);
    EXPECT_DOUBLE_EQ(j.db().obter_saldo_por_nome("Ana - Nubank")->valor, 2000.0);
}

// Parcelas acima do limite: a compra inteira é conferida antes, e nada fica gravado pela metade.
// E o cartão posto sozinho ao escolher "Cartão" já entra na estimativa com a taxa dele.
TEST(TelaDespesas, ParceladaAcimaDoLimiteNaoGravaNadaEEstimativaSegueOCartao) {
    // The limit of 500 is small on purpose. One instalment of 300 would fit, so saving them one
    // after another could store the first before a later one was refused.
    Janela j([](Banco& b) {
        b.adicionar_saldo("Ana", "Nubank", "Banco", 2000.0);
        b.adicionar_cartao({.nome = "Nubank Físico",
                            .limite = 500.0,
                            .juros_parcelado = 2.0,
                            .fechamento = "3",
                            .vencimento = "10",
                            .banco_vinculado = "Ana - Nubank"});
    });
    QDialog* p = popup_despesa(*j.app);
    ASSERT_TRUE(p);
    QTRY_VERIFY(p->isVisible());
    digitar(filho<QLineEdit>(p, "campo_nome"), QStringLiteral("TV"));
    digitar(filho<QLineEdit>(p, "campo_total"), QStringLiteral("1000"));
    // The number of instalments comes before the category, so the estimate already exists when the
    // card is filled in and has to be recalculated with the card's 2% rate.
    digitar(filho<QLineEdit>(p, "campo_parcelas"), QStringLiteral("3"));
    filho<QComboBox>(p, "campo_categoria")->setCurrentText(QStringLiteral("Cartão"));
    EXPECT_EQ(
        filho<QLabel>(p, "linha_estimativa")->text(),
        QStringLiteral("Estimativa: 3x de R$ 346,80 | Total com juros: R$ 1.040,40 | Juros parcelado: 2.00% a.m."));
    digitar(filho<QLineEdit>(p, "campo_total"), QStringLiteral("900"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 1u);
    // The message names the whole purchase of 900 and not an instalment of 300, which shows that
    // the total was compared with the limit.
    EXPECT_NE(j.t.dialogos.chamadas.back().texto.find("R$ 900,00"), std::string::npos)
        << j.t.dialogos.chamadas.back().texto;
    EXPECT_FALSE(j.db().obter_despesa(1));
    EXPECT_TRUE(p->isVisible());
}

namespace {

// Returns the file byte for byte; binary mode avoids line-ending conversion, and the stream-buffer
// iterators do not skip spaces. A file that cannot be opened gives an empty string, so a search
// for text in a log that was never created simply finds nothing.
std::string ler_arquivo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

// Uma falha que não é recusa nossa (aqui o SQLite recusando a gravação por um gatilho, com a
// mensagem dele em inglês) não aparece crua: a pessoa lê em português o que falhou e que nada foi
// gravado, o popup continua aberto e o detalhe vai para o registro de falhas.
TEST(TelaDespesas, FalhaInesperadaAoGravarApareceEmPortuguesEVaiParaORegistro) {
    // One way of making a write fail. gatilho is the SQL event to block, acao the words that both
    // the dialog and the log must use, abrir prepares a form that is ready to save, and botao is
    // the button that starts the write.
    struct Caso {
        const char* gatilho;
        const char* acao;
        std::function<QDialog*(Janela&)> abrir;
        const char* botao;
    };
    const Caso casos[] = {
        {"BEFORE INSERT ON despesas", "salvar a despesa",
         [](Janela& j) {
             QDialog* p = popup_despesa(*j.app);
             digitar(filho<QLineEdit>(p, "campo_nome"), QStringLiteral("Luz"));
             digitar(filho<QLineEdit>(p, "campo_total"), QStringLiteral("80"));
             return p;
         },
         "botao_salvar_despesa"},
        {"BEFORE UPDATE ON despesas", "registrar o pagamento",
         [](Janela& j) {
             // Added while the form is being prepared, so it is in the store before the trigger
             // exists; only the later click meets the failure.
             j.db().adicionar_despesa({.nome = "Fatura", .categoria = "Boleto", .total = 100.0, .venc = "2026-03-20"});
             QDialog* p = popup_quitar(*j.app, 1);
             digitar(filho<QLineEdit>(p, "campo_valor_pago"), QStringLiteral("100"));
             return p;
         },
         "botao_confirmar_pagamento"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.acao);
        // A fresh store for each case, so the trigger of the first one does not reach the second.
        Janela j([](Banco& b) { b.adicionar_saldo("Ana", "Nubank", "Banco", 2000.0); });
        j.app->mostrar_despesas();
        QDialog* p = c.abrir(j);
        ASSERT_TRUE(p);
        QTRY_VERIFY(p->isVisible());
        // Read after the form is open and before the click, as the reference for showing that
        // nothing changed.
        const auto antes = j.db().listar_despesas("", "Todas", "Todos");
        {
            SQLite::Database raw(j.pessoa.db_path, SQLite::OPEN_READWRITE);
            // RAISE(ABORT) makes SQLite reject the statement with this text. The English wording
            // is easy to recognise: it may appear in the log but not in the dialog.
            raw.exec(std::string("CREATE TRIGGER falha_forjada ") + c.gatilho +
                     " BEGIN SELECT RAISE(ABORT, 'disk write refused by test trigger'); END");
        }
        QTest::mouseClick(filho<QPushButton>(p, c.botao), Qt::LeftButton);

        ASSERT_EQ(j.t.dialogos.contar("erro"), 1u);
        const auto falha = j.t.dialogos.ultima();
        EXPECT_EQ(falha.titulo, "Erro");
        // The comparison is on the whole text, so any piece of the database message that leaked
        // into the dialog would fail here.
        EXPECT_EQ(falha.texto, "Não foi possível " + std::string(c.acao) +
                                   ". Nada foi gravado.\nO detalhe técnico foi anotado no registro de falhas "
                                   "(quillora_migracao.log, na pasta de dados).");
        EXPECT_TRUE(p->isVisible()) << "o que foi digitado continua no popup";
        const std::string log = ler_arquivo(j.t.amb.caminhos.migration_log);
        // The log entry carries the action as well as the technical message, so it can be matched
        // with what the person saw.
        EXPECT_NE(log.find("tela: " + std::string(c.acao)), std::string::npos) << log;
        EXPECT_NE(log.find("disk write refused by test trigger"), std::string::npos) << log;

        const auto depois = j.db().listar_despesas("", "Todas", "Todos");
        // Must stop on a different size, because the loop reads both lists with the same index.
        ASSERT_EQ(depois.size(), antes.size());
        for (std::size_t i = 0; i < antes.size(); ++i) EXPECT_DOUBLE_EQ(depois[i].valor_pago, antes[i].valor_pago);
        // For the payment this matters most: the money must not leave the account when the expense
        // could not be updated.
        EXPECT_DOUBLE_EQ(j.db().obter_saldo_por_nome("Ana - Nubank")->valor, 2000.0);
    }
}

// Uma recusa nossa aparece como é e não suja o registro de falhas.
TEST(TelaDespesas, RecusaApareceComoEEnaoVaiParaORegistro) {
    Janela j;
    QDialog* p = popup_despesa(*j.app);
    QTRY_VERIFY(p->isVisible());
    digitar(filho<QLineEdit>(p, "campo_nome"), QStringLiteral("Luz"));
    // The form itself can explain this text as an invalid amount, so the message is shown as it
    // is, without the sentence about the log.
    digitar(filho<QLineEdit>(p, "campo_total"), QStringLiteral("abc"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 1u);
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Valor inválido: abc");
    // Passes both when the log has other entries and when it does not exist, since a missing file
    // reads as empty text.
    EXPECT_EQ(ler_arquivo(j.t.amb.caminhos.migration_log).find("tela: "), std::string::npos);
}

// A busca escolhe entre as linhas já lidas, e acha exatamente o que a busca da loja acha para o
// mesmo texto (caixa das letras A a Z, '%' e '_' como curingas, espaços das pontas ignorados).
TEST(TelaDespesas, BuscaNasLinhasLidasAchaOMesmoQueALoja) {
    // The names mix accents, letter case, a literal percent sign, a literal underscore and a
    // four-byte character. All expenses have the same amount and date, so the search decides which
    // rows appear.
    Janela j([](Banco& b) {
        for (const char* nome :
             {"Água", "Luz", "Mercado", "Mercearia", "IPTU", "50% do aluguel", "Cão_Ração", "ação", "Pizza 🍕 sexta"})
            b.adicionar_despesa({.nome = nome, .categoria = "Boleto", .total = 10.0, .venc = "2026-03-20"});
    });
    j.app->mostrar_despesas();
    auto* busca = filho<QLineEdit>(j.app->conteudo(), "filtro_busca");
    auto* filtrar = filho<QPushButton>(j.app->conteudo(), "botao_filtrar");
    // For example, "m_rc" finds Mercado and Mercearia, "me%ia" only Mercearia, and "c__o" the
    // "cado" in Mercado. "á" and "Á" are separate searches because case is ignored only from A to
    // Z. "a _ s" must match the pizza name and "a __ s" must not, which fails if bytes are counted
    // instead of characters.
    const char* buscas[] = {"merc", "MERC", "m_rc", "me%ia", "%", "_", "ua", "50%", "o_r", "á", "Á", "ÁGUA", "ÇÃO",
                            "  luz ", "x", "",
                            // '_' é um caractere inteiro, também um de quatro bytes.
                            "a _ s", "a __ s", "🍕", "c_o", "c__o"};
    for (const char* b : buscas) {
        busca->setText(QString::fromUtf8(b));
        QTest::mouseClick(filtrar, Qt::LeftButton);
        QStringList da_loja;
        // The store is the reference: the list expected is whatever its own search returns,
        // trimmed here because the screen ignores spaces at the ends.
        for (const Despesa& d : j.db().listar_despesas(aparar(b), "Todas", "Todos"))
            da_loja << QString::fromStdString(d.nome);
        // Compares the order too, not just the set of names.
        EXPECT_EQ(j.nomes(), da_loja) << "busca: '" << b << "'";
    }
}

// Cada filtro e o "Filtrar" mostram o que a loja tem agora: o que esta janela gravou, o que outro
// programa gravou no mesmo arquivo e as contas de um dia novo. Sem nada novo, a tabela fica como
// está, com a seleção.
TEST(TelaDespesas, FiltrosMostramOQueALojaTemAgora) {
    // Each step changes what the screen depends on in a different way, without telling the screen,
    // and then uses a filter: a write through the app's own store, a write from another
    // connection, no change at all, and a new day.
    Janela j([](Banco& b) {
        b.adicionar_despesa({.nome = "Luz", .categoria = "Boleto", .total = 10.0, .venc = "2026-03-20"});
    });
    j.app->mostrar_despesas();
    auto* grupo = filho<QComboBox>(j.app->conteudo(), "filtro_grupo");
    auto* filtrar = filho<QPushButton>(j.app->conteudo(), "botao_filtrar");

    j.db().adicionar_despesa({.nome = "Água", .categoria = "Boleto", .total = 10.0, .venc = "2026-03-21"});
    // Both expenses belong to this group, so the new row can only come from reading the store
    // again.
    grupo->setCurrentText(QStringLiteral("Boleto"));
    EXPECT_EQ(j.nomes(), (QStringList{QStringLiteral("Luz"), QStringLiteral("Água")})) << "gravada por esta janela";

    {
        // A separate connection to the same file, closed at the end of the block, as another
        // program would do it.
        SQLite::Database outra(j.pessoa.db_path, SQLite::OPEN_READWRITE);
        outra.exec("UPDATE despesas SET nome = 'Luz de março' WHERE nome = 'Luz'");
    }
    QTest::mouseClick(filtrar, Qt::LeftButton);
    EXPECT_EQ(j.nomes(), (QStringList{QStringLiteral("Luz de março"), QStringLiteral("Água")}))
        << "gravada por outro programa";

    j.tabela()->selectRow(1);
    QTest::mouseClick(filtrar, Qt::LeftButton);
    // Rebuilding the table would lose the selection, so an unchanged store must leave the rows
    // alone.
    EXPECT_EQ(linhas_selecionadas(j.tabela()), std::vector<int>{1}) << "nada mudou: a seleção fica";

    // O dia seguinte ao vencimento da luz: atrasada, e por isso agora antes da água.
    fixar_relogio("2026-03-21T08:00:00");
    QTest::mouseClick(filtrar, Qt::LeftButton);
    EXPECT_EQ(j.nomes(), (QStringList{QStringLiteral("Luz de março"), QStringLiteral("Água")}));
    // On 21/03 the expense due on 20/03 is one day late and the one due on 21/03 has zero days
    // left. Nothing was written to the expenses; the clock alone changed the text.
    EXPECT_EQ(j.modelo()->texto(0, 9), QStringLiteral("Atrasada 1 dia(s)"));
    EXPECT_EQ(j.modelo()->texto(1, 9), QStringLiteral("Vence em 0 dia(s)"));
    EXPECT_EQ(j.db().obter_despesa(1)->status, "Atrasada") << "a recarga atualiza os status guardados";
}

// Outro programa apagou uma despesa do mesmo arquivo, e as de id maior desceram um número: o id que
// a tabela mostrava para uma linha agora é de outra despesa. Nada é apagado (nem pago, nem
// editado) por ele; a lista volta a mostrar o que há e a pessoa escolhe de novo. Uma gravação que
// não troca as despesas de lugar (um pagamento) não atrapalha a ação.
TEST(TelaDespesas, AcaoSobreListaAntigaNaoPegaOutraDespesa) {
    // Three expenses with ids 1 to 3, acted on through rows that were read before another program
    // changed them.
    Janela j([](Banco& b) {
        for (const char* nome : {"Luz", "Água", "Gás"})
            b.adicionar_despesa({.nome = nome, .categoria = "Boleto", .total = 10.0, .venc = "2026-03-20"});
    });
    j.app->mostrar_despesas();
    // Opens, writes and closes on each call, so the change is complete in the file before the
    // screen is used again.
    auto escrever_em_outro_programa = [&](const char* sql) {
        SQLite::Database outra(j.pessoa.db_path, SQLite::OPEN_READWRITE);
        outra.exec(sql);
    };
    // Picks the row by the name the table still shows, which is how a person would choose it, and
    // lets the screen work out the id behind it.
    auto excluir = [&](const char* nome) {
        j.tabela()->clearSelection();
        j.tabela()->selectRow(j.linha_de(QString::fromUtf8(nome)));
        QTest::mouseClick(filho<QPushButton>(j.app->conteudo(), "botao_excluir_despesa"), Qt::LeftButton);
    };
    // Luz disappears, Água goes from 2 to 1 and Gás from 3 to 2, the same renumbering the app does
    // after a deletion. The table still holds the old ids.
    escrever_em_outro_programa("DELETE FROM despesas WHERE id = 1; UPDATE despesas SET id = id - 1 WHERE id > 1");
    // Not used by the first attempt, which stops before asking; it stays in the queue and answers
    // the second one.
    j.t.dialogos.respostas_sim_nao.push_back(true);
    excluir("Gás");  // a tabela ainda diz id 3, que não existe mais
    ASSERT_EQ(j.t.dialogos.contar("aviso"), 1u);
    EXPECT_EQ(j.t.dialogos.ultima().texto,
              "A lista de despesas mudou desde que foi mostrada (outra janela gravou nela). Confira as despesas "
              "escolhidas e tente de novo.");
    EXPECT_EQ(j.t.dialogos.contar("pergunta"), 0u);
    // The refused action has already reloaded the list, so the next attempt works with the current
    // ids.
    EXPECT_EQ(j.nomes(), (QStringList{QStringLiteral("Água"), QStringLiteral("Gás")}));
    EXPECT_EQ(j.db().listar_despesas().size(), 2u);

    // Another program writes again, but ids and names stay as shown. The deletion goes ahead, so a
    // changed file is not enough to refuse an action.
    escrever_em_outro_programa("UPDATE despesas SET valor_pago = 4 WHERE nome = 'Água'");
    excluir("Gás");
    EXPECT_EQ(j.t.dialogos.contar("pergunta"), 1u);
    ASSERT_EQ(j.db().listar_despesas().size(), 1u);
    EXPECT_EQ(j.db().listar_despesas()[0].nome, "Água");
    EXPECT_EQ(j.nomes(), QStringList{QStringLiteral("Água")});

    // The id is still right this time and only the name differs. That also counts as a changed
    // list, and the payment dialog does not open.
    escrever_em_outro_programa("UPDATE despesas SET nome = 'Água de abril'");
    j.tabela()->selectRow(0);
    QTest::mouseClick(filho<QPushButton>(j.app->conteudo(), "botao_quitar"), Qt::LeftButton);
    EXPECT_EQ(j.t.dialogos.contar("aviso"), 2u);
    EXPECT_EQ(dialogo_aberto("popup_quitar"), nullptr);
    EXPECT_EQ(j.nomes(), QStringList{QStringLiteral("Água de abril")});
}

// A tela aberta de um dia para o outro passa sozinha para as contas do dia novo: dias até o
// vencimento, atrasadas e o mês da prévia.
TEST(TelaDespesas, JanelaAbertaDeUmDiaParaOOutro) {
    // Luz is due within the month and Gás in May, so both the day count and the month of the
    // preview change when the clock moves to April.
    Janela j([](Banco& b) {
        b.adicionar_despesa({.nome = "Luz", .categoria = "Boleto", .total = 100.0, .venc = "2026-03-20"});
        b.adicionar_despesa({.nome = "Gás", .categoria = "Boleto", .total = 50.0, .venc = "2026-05-10"});
    });
    j.app->mostrar_despesas();
    auto* previa = filho<QLabel>(j.app->conteudo(), "previa_despesas");
    // On 10/03 the preview looks at April, where nothing is due.
    EXPECT_EQ(previa->text(), QStringLiteral("Prévia de gastos de Abril 2026: R$ 0,00"));
    EXPECT_EQ(j.modelo()->texto(j.linha_de(QStringLiteral("Luz")), 9), QStringLiteral("Vence em 10 dia(s)"));

    fixar_relogio("2026-04-01T00:00:05");
    // The screen checks the clock by this timer. Ten milliseconds instead of its normal interval
    // lets the check happen within the time the next line waits.
    filho<QTimer>(j.app->conteudo(), "relogio_despesas")->setInterval(10);
    // No widget is touched between the clock change and this check, so the timer alone must have
    // updated the screen.
    QTRY_COMPARE(previa->text(), QStringLiteral("Prévia de gastos de Maio 2026: R$ 50,00"));
    // From 20/03 to 01/04 are 12 days.
    EXPECT_EQ(j.modelo()->texto(j.linha_de(QStringLiteral("Luz")), 9), QStringLiteral("Atrasada 12 dia(s)"));
    EXPECT_EQ(j.modelo()->texto(j.linha_de(QStringLiteral("Luz")), 6), QStringLiteral("R$ 100,00"));
}

// Numa janela estreita os filtros quebram a linha sem separar um rótulo da sua caixa, e "Próximas
// faturas" fica na ponta direita, alinhada com a tabela.
TEST(TelaDespesas, FiltrosQuebramSemSepararRotuloDaCaixa) {
    // The long account name makes the account filter ask for more width, which puts pressure on
    // the row of filters.
    Janela j([](Banco& b) { b.adicionar_saldo("Ana", "Conta com um nome bem comprido", "Banco", 0.0); });
    for (const QSize tamanho : {QSize(1280, 720), QSize(1366, 768), QSize(1920, 1080)}) {
        j.app->resize(tamanho);
        j.app->mostrar_despesas();
        QWidget* c = j.app->conteudo();
        auto* faturas = filho<QPushButton>(c, "botao_proximas_faturas");
        QTRY_VERIFY(faturas->isVisible() && j.tabela()->isVisible());
        // Position inside the content area. The widgets have different parents, so their own
        // coordinates could not be compared.
        const auto canto = [c](QWidget* w) { return w->mapTo(c, QPoint(0, 0)); };
        // Right edge against right edge. It is retried because the layout may still be settling
        // after the resize.
        QTRY_COMPARE(canto(faturas).x() + faturas->width(), canto(j.tabela()).x() + j.tabela()->width());
        for (const char* nome : {"filtro_busca", "filtro_grupo", "filtro_extra", "filtro_conta"}) {
            QWidget* caixa = filho<QWidget>(c, nome);
            const auto* par = caixa->parentWidget();
            // Each box shares a small parent with its label. Only direct children are searched, so
            // a label nested deeper inside another widget is not taken by mistake.
            auto* rotulo = par->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_TRUE(rotulo) << nome;
            // Equal vertical centres mean that label and box are on the same line. Comparing the
            // tops would fail whenever their heights differ.
            EXPECT_EQ(canto(rotulo).y() + rotulo->height() / 2, canto(caixa).y() + caixa->height() / 2)
                << nome << " em " << tamanho.width();
            EXPECT_LT(canto(rotulo).x(), canto(caixa).x()) << nome;
        }
    }
}

// Enter na tabela edita a primeira despesa escolhida, como o clique duplo.
TEST(TelaDespesas, EnterNaTabelaEditaAEscolhida) {
    Janela j([](Banco& b) {
        for (const char* nome : {"Luz", "Água"})
            b.adicionar_despesa({.nome = nome, .categoria = "Boleto", .total = 10.0, .venc = "2026-03-20"});
    });
    j.app->mostrar_despesas();
    QTableView* t = j.tabela();
    t->setFocus();
    // With nothing selected, Enter gives the same warning as the edit button.
    QTest::keyClick(t, Qt::Key_Return);
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Selecione uma despesa.");
    t->selectRow(j.linha_de(QStringLiteral("Água")));
    QTest::keyClick(t, Qt::Key_Return);
    QDialog* p = nullptr;
    QTRY_VERIFY((p = dialogo_aberto("popup_despesa")) != nullptr);
    EXPECT_EQ(filho<QLabel>(p, "popup_titulo")->text(), QStringLiteral("Editar despesa"));
    // The second expense was selected, so opening the first one regardless of the selection would
    // fail here.
    EXPECT_EQ(filho<QLineEdit>(p, "campo_nome")->text(), QStringLiteral("Água"));
}

// Um popup fechado sem salvar deixa a lista como a loja está ao fechar (outro programa gravou
// enquanto ele estava aberto), sem aplicar uma busca que só foi digitada.
TEST(TelaDespesas, FecharOPopupSemSalvarMostraOQueALojaTem) {
    Janela j([](Banco& b) {
        b.adicionar_despesa({.nome = "Luz", .categoria = "Boleto", .total = 10.0, .venc = "2026-03-20"});
    });
    j.app->mostrar_despesas();
    // Typed but not confirmed with "Filtrar". If closing the form applied it, "gas" would match
    // nothing and the list would be empty.
    teclar(filho<QLineEdit>(j.app->conteudo(), "filtro_busca"), QStringLiteral("gas"));
    QTest::mouseClick(filho<QPushButton>(j.app->conteudo(), "botao_nova_despesa"), Qt::LeftButton);
    QDialog* p = nullptr;
    QTRY_VERIFY((p = dialogo_aberto("popup_despesa")) != nullptr);
    {
        // The change happens while the form is open, so the table behind it is out of date when
        // the form closes.
        SQLite::Database outra(j.pessoa.db_path, SQLite::OPEN_READWRITE);
        outra.exec("UPDATE despesas SET nome = 'Luz de março'");
    }
    QTest::mouseClick(filho<QPushButton>(p, "popup_voltar"), Qt::LeftButton);
    // Two things at once: the new name proves that the list was read again, and the row being
    // there at all proves that the pending search was left out.
    QTRY_COMPARE(j.nomes(), QStringList{QStringLiteral("Luz de março")});
}

// Excluir várias despesas que falha no meio não diz que nada foi gravado: diz que nem todas saíram,
// e a lista recarregada mostra as que ficaram.
TEST(TelaDespesas, ExclusaoEmLoteQueFalhaNoMeioDizOQueFicou) {
    Janela j([](Banco& b) {
        for (const char* nome : {"Luz", "Água", "Gás"})
            b.adicionar_despesa({.nome = nome, .categoria = "Boleto", .total = 10.0, .venc = "2026-03-20"});
    });
    {
        SQLite::Database raw(j.pessoa.db_path, SQLite::OPEN_READWRITE);
        // Blocks the deletion of Luz only, so the same batch has one expense that goes and one
        // that fails.
        raw.exec(
            "CREATE TRIGGER falha_forjada BEFORE DELETE ON despesas WHEN OLD.nome = 'Luz' "
            "BEGIN SELECT RAISE(ABORT, 'delete refused by test trigger'); END");
    }
    j.app->mostrar_despesas();
    QTableView* t = j.tabela();
    // Ids 1 and 3 are chosen; Água, id 2, is left out and must survive in any case.
    for (const char* nome : {"Luz", "Gás"})
        t->selectionModel()->select(j.modelo()->index(j.linha_de(QString::fromUtf8(nome)), 1),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    j.t.dialogos.respostas_sim_nao.push_back(true);
    QTest::mouseClick(filho<QPushButton>(j.app->conteudo(), "botao_excluir_despesa"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 1u);
    EXPECT_EQ(j.t.dialogos.ultima().texto,
              "Não foi possível excluir todas as despesas escolhidas; a lista mostra as que ficaram.\nO detalhe "
              "técnico foi anotado no registro de falhas (quillora_migracao.log, na pasta de dados).");
    // Gás is gone although Luz failed: the batch is not undone as a whole, which is why the
    // message cannot say that nothing was saved.
    EXPECT_EQ(j.nomes(), (QStringList{QStringLiteral("Luz"), QStringLiteral("Água")}));
    EXPECT_NE(ler_arquivo(j.t.amb.caminhos.migration_log).find("delete refused by test trigger"), std::string::npos);
}

// Colar (Ctrl+V) a linha de cada tipo de cobrança no formulário: valor, vencimento, nome e
// categoria aparecem antes de salvar, continuam editáveis, e a despesa guarda a linha. Hoje é
// 10/03/2026; o fator 1396 do boleto cai em 25/03/2026 (depois do recomeço dos fatores).
TEST(TelaDespesas, ColarLinhaPreencheOFormularioEADespesaGuardaALinha) {
    // The helper takes the amount in cents, so 12345 is R$ 123,45.
    const std::string boleto = linha_boleto(barras_boleto("341", 1396, 12345));
    const std::string conta = linha_arrecadacao(barras_arrecadacao(3, '8', 8990));
    const std::string pix = pix_simples("150.90");
    // One kind of bill: the text as copied, what each field must show after pasting it, and what
    // must be stored.
    struct Caso {
        std::string colado;  // como a pessoa copia: a linha impressa, quebrada em linhas
        const char* nome;
        const char* categoria;
        const char* total;
        double valor;
        const char* vencimento;
        const char* resumo;
        // The code without the separators and line breaks of the copied text.
        std::string guardada;
    };
    // The boleto is pasted with a dot after the fifth digit, a line break after the twenty-first
    // and another at the end; the utility bill with a hyphen after the eleventh. The Pix text goes
    // in unchanged. Only the boleto carries a due date, so the other two keep the current day,
    // 10/03/2026.
    const Caso casos[] = {
        {boleto.substr(0, 5) + "." + boleto.substr(5, 16) + "\n" + boleto.substr(21) + "\n", "Boleto Itaú", "Boleto",
         "123,45", 123.45, "25/03/2026", "Boleto Itaú: valor R$ 123,45, vence 25/03/2026.", boleto},
        {conta.substr(0, 11) + "-" + conta.substr(11), "Energia elétrica e gás", "Luz", "89,90", 89.90, "10/03/2026",
         "Energia elétrica e gás: valor R$ 89,90, sem vencimento na linha (confira a data).", conta},
        {pix, "Pix Maria da Silva", "Boleto", "150,90", 150.90, "10/03/2026",
         "Pix Maria da Silva (Curitiba): valor R$ 150,90.", pix},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Janela j;
        QDialog* p = popup_despesa(*j.app);
        ASSERT_TRUE(p);
        QTRY_VERIFY(p->isVisible());
        auto* campo = filho<QLineEdit>(p, "campo_linha_digitavel");
        auto* resumo = filho<QLabel>(p, "resumo_linha_digitavel");
        auto* nome = filho<QLineEdit>(p, "campo_nome");
        auto* total = filho<QLineEdit>(p, "campo_total");
        // The test goes through the system clipboard and Ctrl+V, the same way a person pastes,
        // instead of setting the text of the field.
        QApplication::clipboard()->setText(QString::fromStdString(c.colado));
        campo->setFocus();
        QTest::keyClick(campo, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(resumo->text(), QString::fromUtf8(c.resumo));
        EXPECT_EQ(resumo->property("q_texto").toString(), qcor(COR_VERDE));
        EXPECT_EQ(nome->text(), QString::fromUtf8(c.nome));
        // The category depends on the kind of bill: the electricity bill becomes Luz, the other
        // two Boleto.
        EXPECT_EQ(filho<QComboBox>(p, "campo_categoria")->currentText(), QString::fromUtf8(c.categoria));
        EXPECT_EQ(total->text(), QString::fromUtf8(c.total));
        EXPECT_EQ(filho<QLineEdit>(p, "campo_vencimento")->text(), QString::fromUtf8(c.vencimento));
        // O valor preenchido mostra, como o digitado, quanto será guardado.
        EXPECT_TRUE(total->parentWidget()
                        ->findChild<QLabel*>(QStringLiteral("previa_dinheiro"))
                        ->text()
                        .contains(QString::fromUtf8(c.total)));

        // Tudo continua editável: o nome digitado é o que vale.
        digitar(nome, QStringLiteral("Conta do mês"));
        QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
        ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.chamadas.back().texto;
        const auto d = j.db().obter_despesa(1);
        ASSERT_TRUE(d);
        // The name changed after pasting is the one stored, while line and amount still come from
        // the pasted text.
        EXPECT_EQ(d->nome, "Conta do mês");
        // The stored line is the plain one, although the field received it with punctuation and
        // line breaks.
        EXPECT_EQ(d->linha_digitavel, c.guardada);
        EXPECT_DOUBLE_EQ(d->valor_total, c.valor);
    }
}

// Uma linha com um dígito errado diz qual trecho não confere e não mexe em campo nenhum; salvar
// com ela é recusado sem gravar nada. Um nome já digitado não é trocado pela sugestão.
TEST(TelaDespesas, LinhaQueNaoConfereNaoPreencheNemSalva) {
    // The wrong line goes through three stages in the same form: half typed, complete but not
    // matching, and corrected. Name and amount are typed beforehand to show which of them each
    // stage may change.
    Janela j;
    QDialog* p = popup_despesa(*j.app);
    ASSERT_TRUE(p);
    QTRY_VERIFY(p->isVisible());
    auto* campo = filho<QLineEdit>(p, "campo_linha_digitavel");
    auto* resumo = filho<QLabel>(p, "resumo_linha_digitavel");
    auto* nome = filho<QLineEdit>(p, "campo_nome");
    auto* total = filho<QLineEdit>(p, "campo_total");
    digitar(nome, QStringLiteral("Escola"));
    digitar(total, QStringLiteral("10"));
    std::string ruim = linha_boleto(barras_boleto("237", 1396, 50000));
    // Index 15 is the 16th digit, inside the second field, digits 11 to 21. Adding one breaks its
    // check digit, and 9 turns into 0 so that the character is still a digit.
    ruim[15] = ruim[15] == '9' ? '0' : static_cast<char>(ruim[15] + 1);
    // No meio da digitação a mensagem só conta os números, sem o vermelho do erro.
    digitar(campo, QString::fromStdString(ruim.substr(0, 20)));
    EXPECT_TRUE(resumo->text().startsWith(QStringLiteral("A linha tem 20 números."))) << resumo->text().toStdString();
    // An unfinished line is not an error yet, so it gets the weak text colour; red is left for a
    // complete line that does not match.
    EXPECT_EQ(resumo->property("q_texto").toString(), qcor(COR_TEXTO_FRACO));
    EXPECT_EQ(total->text(), QStringLiteral("10"));
    digitar(campo, QString::fromStdString(ruim));
    EXPECT_EQ(resumo->text(), QStringLiteral("O 2º campo da linha digitável (dígitos 11 a 21) não confere com o seu "
                                             "dígito verificador. Confira a digitação."));
    EXPECT_EQ(resumo->property("q_texto").toString(), qcor(COR_VERMELHO));
    EXPECT_EQ(nome->text(), QStringLiteral("Escola"));
    EXPECT_EQ(total->text(), QStringLiteral("10"));
    // Still the date the form opened with: a line that does not match fills in nothing.
    EXPECT_EQ(filho<QLineEdit>(p, "campo_vencimento")->text(), QStringLiteral("10/03/2026"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 1u);
    // The refusal repeats the sentence already shown under the field, so both places must use the
    // same text.
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto, resumo->text().toStdString());
    EXPECT_FALSE(j.db().obter_despesa(1));

    // Corrigida a linha, o nome digitado fica e o resto vem dela.
    digitar(campo, QString::fromStdString(linha_boleto(barras_boleto("237", 1396, 50000))));
    EXPECT_EQ(nome->text(), QStringLiteral("Escola"));
    // The amount in the line replaces the typed 10, since a valid line that carries an amount
    // decides it. The name is only a suggestion, so the typed one stays.
    EXPECT_EQ(total->text(), QStringLiteral("500,00"));
    EXPECT_EQ(filho<QComboBox>(p, "campo_categoria")->currentText(), QStringLiteral("Boleto"));
}

// Uma linha sem valor e sem vencimento não deixa nos campos o que a linha anterior pôs: nem a de
// outro boleto colado antes, nem a dos 44 primeiros números de uma linha digitada à mão, que por
// acaso formam um código de barras válido (o campo livre abaixo foi escolhido para isso). O que a
// pessoa digitou fica.
TEST(TelaDespesas, LinhaSemValorNemVencimentoNaoDeixaOsDaLinhaAnterior) {
    // The form has to remember which values came from a line. Those go back to their starting
    // state when the next line brings none; values typed by the person stay.
    Janela j;
    QDialog* p = popup_despesa(*j.app);
    ASSERT_TRUE(p);
    QTRY_VERIFY(p->isVisible());
    auto* campo = filho<QLineEdit>(p, "campo_linha_digitavel");
    auto* total = filho<QLineEdit>(p, "campo_total");
    auto* venc = filho<QLineEdit>(p, "campo_vencimento");
    auto* nome = filho<QLineEdit>(p, "campo_nome");
    // Kept as the reference for an amount field that no line has filled.
    const QString total_antes = total->text();

    campo->setText(QString::fromStdString(linha_boleto(barras_boleto("341", 1396, 12345))));
    EXPECT_EQ(total->text(), QStringLiteral("123,45"));
    EXPECT_EQ(venc->text(), QStringLiteral("25/03/2026"));
    // With zero for factor and amount, the line has neither a due date nor a value.
    campo->setText(QString::fromStdString(linha_boleto(barras_boleto("104", 0, 0))));
    EXPECT_EQ(total->text(), total_antes);
    EXPECT_EQ(venc->text(), QStringLiteral("10/03/2026"));
    // The earlier name was a suggestion too, so the new line may replace it.
    EXPECT_EQ(nome->text(), QStringLiteral("Boleto Caixa"));

    const QString digitada =
        QString::fromStdString(linha_boleto(barras_boleto("341", 0, 0, "4911862527601895559797114")));
    // Stops after 44 digits, the length of a bar code, which the form accepts as a complete code
    // before the line is finished.
    digitar(campo, digitada.left(44));
    // Checks that the chosen number really causes the situation. If the first 44 digits were not
    // accepted as a code, the rest of this part would pass without testing anything.
    ASSERT_NE(total->text(), total_antes) << "os 44 primeiros números formam um código de barras";
    ASSERT_NE(venc->text(), QStringLiteral("10/03/2026"));
    // Continues from the text already in the field; digitar would start again from nothing.
    teclar(campo, digitada.mid(44));
    EXPECT_EQ(filho<QLabel>(p, "resumo_linha_digitavel")->text(),
              QStringLiteral("Boleto Itaú: sem valor na linha (digite o valor total), sem vencimento "
                             "na linha (confira a data)."));
    // The amount and date read from the partial number are gone once the full line turns out to
    // have neither.
    EXPECT_EQ(total->text(), total_antes);
    EXPECT_EQ(venc->text(), QStringLiteral("10/03/2026"));
    EXPECT_EQ(nome->text(), QStringLiteral("Boleto Itaú"));

    // Valor e data digitados pela pessoa depois de uma linha não saem com a linha seguinte.
    campo->setText(QString::fromStdString(linha_boleto(barras_boleto("001", 1400, 5000))));
    // Typed over values that a line had just filled in. From here on they belong to the person,
    // and the next line, without value or date, must leave them alone.
    digitar(total, QStringLiteral("48"));
    digitar(venc, QStringLiteral("01/04/2026"));
    campo->setText(QString::fromStdString(linha_boleto(barras_boleto("237", 0, 0))));
    EXPECT_EQ(total->text(), QStringLiteral("48"));
    EXPECT_EQ(venc->text(), QStringLiteral("01/04/2026"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.chamadas.back().texto;
    const auto d = j.db().obter_despesa(1);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->valor_total, 48.0);
    EXPECT_EQ(d->vencimento.value_or(""), "2026-04-01");
    // The stored line is the last one entered, even though amount and date were typed by hand.
    EXPECT_EQ(d->linha_digitavel, linha_boleto(barras_boleto("237", 0, 0)));
}

// Um carnê colado e parcelado no formulário: a primeira parcela guarda a linha, as outras não.
TEST(TelaDespesas, CarneParceladoGuardaALinhaSoNaPrimeiraParcela) {
    // A bill of R$ 300,00 is pasted and then split in three by the instalments field.
    Janela j;
    QDialog* p = popup_despesa(*j.app);
    ASSERT_TRUE(p);
    QTRY_VERIFY(p->isVisible());
    const std::string carne = linha_arrecadacao(barras_arrecadacao(6, '6', 30000));
    filho<QLineEdit>(p, "campo_linha_digitavel")->setText(QString::fromStdString(carne));
    digitar(filho<QLineEdit>(p, "campo_parcelas"), QStringLiteral("3"));
    // Without the ticked box a single expense would be saved and the checks on instalments would
    // have nothing to look at.
    ASSERT_TRUE(filho<QCheckBox>(p, "campo_parcelado")->isChecked());
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.chamadas.back().texto;
    const auto primeira = j.db().obter_despesa(1);
    ASSERT_TRUE(primeira);
    // The name suggested by the line gets the number of the instalment at the end.
    EXPECT_EQ(primeira->nome, "Carnê (1/3)");
    EXPECT_EQ(primeira->linha_digitavel, carne);
    // The line pays one bill. Repeating it in the later instalments would offer the same code for
    // payment again.
    for (std::int64_t id : {2, 3}) {
        const auto d = j.db().obter_despesa(id);
        ASSERT_TRUE(d) << id;
        EXPECT_EQ(d->linha_digitavel, "") << d->nome;
    }
}

// Na hora de pagar: a linha guardada volta para a área de transferência pelo botão e pelo menu do
// botão direito, que escolhe a linha sob o cursor. Editar a despesa mostra o que a linha traz sem
// mexer no que foi guardado.
TEST(TelaDespesas, CopiarLinhaDigitavelPeloBotaoEPeloMenu) {
    // Three expenses: id 1 with a boleto line, id 2 without any, id 3 with a Pix code. The last
    // two make it possible to tell the selected row from the row under the cursor.
    const std::string boleto = linha_boleto(barras_boleto("001", 1396, 7000));
    const std::string pix = pix_simples("");
    Janela j([&](Banco& b) {
        b.adicionar_despesa(
            {.nome = "Escola", .categoria = "Boleto", .total = 70.0, .venc = "2026-03-25", .linha_digitavel = boleto});
        b.adicionar_despesa({.nome = "Feira", .categoria = "Diversos", .total = 40.0, .venc = "2026-03-12"});
        b.adicionar_despesa(
            {.nome = "Diarista", .categoria = "Boleto", .total = 150.0, .venc = "2026-04-30", .linha_digitavel = pix});
    });
    j.app->mostrar_despesas();
    QTableView* tabela = j.tabela();
    auto* botao = filho<QPushButton>(j.app->conteudo(), "botao_copiar_linha");
    EXPECT_EQ(botao->text(), QStringLiteral("Copiar linha digitável"));
    // A marker text: as long as it is in the clipboard, nothing has been copied.
    QApplication::clipboard()->setText(QStringLiteral("intocado"));
    tabela->clearSelection();
    botao->click();
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto, "Selecione uma despesa.");

    tabela->selectRow(j.linha_de(QStringLiteral("Escola")));
    botao->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(boleto));
    EXPECT_EQ(j.sucessos, 1);

    tabela->selectRow(j.linha_de(QStringLiteral("Feira")));
    botao->click();
    // An expense without a line gives a warning and leaves the clipboard as it was, so an older
    // code is not overwritten with empty text.
    EXPECT_EQ(j.t.dialogos.chamadas.back().tipo, "aviso");
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto, "Esta despesa não tem linha digitável guardada.");
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(boleto)) << "nada copiado por cima";

    // Botão direito sobre o Pix, com a Feira ainda selecionada.
    const QRect celula = tabela->visualRect(j.modelo()->index(j.linha_de(QStringLiteral("Diarista")), 1));
    // The event is built by hand and sent to the viewport, whose coordinates visualRect uses. The
    // global position has to match, as it says where the menu belongs on screen.
    QContextMenuEvent clique(QContextMenuEvent::Mouse, celula.center(),
                             tabela->viewport()->mapToGlobal(celula.center()));
    QApplication::sendEvent(tabela->viewport(), &clique);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = tabela->findChild<QMenu*>(QStringLiteral("menu_despesa"))) != nullptr && menu->isVisible());
    // The right click moved the selection from id 2 to id 3, because the row under the cursor was
    // not part of it.
    EXPECT_EQ(ids_selecionados(tabela), std::vector<std::int64_t>{3});
    auto* acao = menu->findChild<QAction*>(QStringLiteral("acao_copiar_linha"));
    ASSERT_TRUE(acao);
    EXPECT_EQ(acao->text(), QStringLiteral("Copiar linha digitável"));
    acao->trigger();
    // The action was triggered from code, so the menu has to be closed here.
    menu->close();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(pix));

    // Com várias linhas escolhidas, o menu copia a que está sob o cursor, sem desfazer a seleção.
    QTRY_VERIFY(!tabela->findChild<QMenu*>(QStringLiteral("menu_despesa")));
    // The Pix code is already in the clipboard from the step above. Without the marker, the check
    // at the end could pass with nothing copied.
    QApplication::clipboard()->setText(QStringLiteral("intocado"));
    tabela->selectAll();
    QApplication::sendEvent(tabela->viewport(), &clique);
    QTRY_VERIFY((menu = tabela->findChild<QMenu*>(QStringLiteral("menu_despesa"))) != nullptr && menu->isVisible());
    // A right click on a row that is already selected keeps the other rows selected, but the copy
    // takes just the row under the cursor.
    EXPECT_EQ(ids_selecionados(tabela).size(), 3u);
    menu->findChild<QAction*>(QStringLiteral("acao_copiar_linha"))->trigger();
    menu->close();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(pix));

    // O formulário de edição mostra a linha guardada e o que ela diz, sem trocar o que foi digitado.
    QDialog* p = popup_despesa(*j.app, 1);
    ASSERT_TRUE(p);
    QTRY_VERIFY(p->isVisible());
    EXPECT_EQ(filho<QLineEdit>(p, "campo_linha_digitavel")->text(), QString::fromStdString(boleto));
    EXPECT_EQ(filho<QLabel>(p, "resumo_linha_digitavel")->text(),
              QStringLiteral("Boleto Banco do Brasil: valor R$ 70,00, vence 25/03/2026."));
    // The stored line would suggest another name, so finding "Escola" shows that opening the form
    // does not apply the line again.
    EXPECT_EQ(filho<QLineEdit>(p, "campo_nome")->text(), QStringLiteral("Escola"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_despesa"), Qt::LeftButton);
    // Saving an unchanged form must not lose or rewrite the line.
    EXPECT_EQ(j.db().obter_despesa(1)->linha_digitavel, boleto);

    // Outro programa apagou a Escola, e o Pix desceu para o id 2: o menu sobre a linha do Pix, que
    // ainda diz id 3, não copia nada de outra despesa.
    QTRY_VERIFY(!dialogo_aberto("popup_despesa"));
    // Saving redrew the screen, so the table is fetched again before it is used.
    tabela = j.tabela();
    {
        SQLite::Database outra(j.pessoa.db_path, SQLite::OPEN_READWRITE);
        // Deletes id 1 and moves the others down, so the Pix expense is now id 2 while its row in
        // the table still says 3.
        outra.exec("DELETE FROM despesas WHERE id = 1; UPDATE despesas SET id = id - 1 WHERE id > 1");
    }
    QApplication::clipboard()->setText(QStringLiteral("intocado"));
    QTRY_VERIFY(tabela->isVisible());
    // The cell is measured again on the new table; the rectangle from before belonged to the old
    // one.
    const QRect do_pix = tabela->visualRect(j.modelo()->index(j.linha_de(QStringLiteral("Diarista")), 1));
    QContextMenuEvent sobre_o_pix(QContextMenuEvent::Mouse, do_pix.center(),
                                  tabela->viewport()->mapToGlobal(do_pix.center()));
    QApplication::sendEvent(tabela->viewport(), &sobre_o_pix);
    QTRY_VERIFY((menu = tabela->findChild<QMenu*>(QStringLiteral("menu_despesa"))) != nullptr && menu->isVisible());
    menu->findChild<QAction*>(QStringLiteral("acao_copiar_linha"))->trigger();
    menu->close();
    // The marker is still there: nothing was copied for an id that no longer matches the row
    // shown.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("intocado"));
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto,
              "A lista de despesas mudou desde que foi mostrada (outra janela gravou nela). Confira as despesas "
              "escolhidas e tente de novo.");
    // The refusal also reloads the list, now without the deleted expense.
    EXPECT_EQ(j.nomes(), (QStringList{QStringLiteral("Feira"), QStringLiteral("Diarista")}));
}
