// Campos de dinheiro que mostram o valor como será lido (e avisam quando "5.000" vira cinco
// reais), Enter que grava o formulário e roda as buscas, movimentações pela direção real do
// dinheiro e o popup de pagamento que começa na conta da despesa e fala a língua do tipo dela.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <functional>

#include "comum/cobrancas_teste.h"
#include "core/relogio.h"
#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/quillora_app.h"
#include "ui/tela_cartoes.h"
#include "ui/tela_despesas.h"
#include "ui/tela_movimentacoes.h"
#include "ui/tela_saldos.h"
#include "ui/tema.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

// A janela sobre a loja preparada, sem novidades nem tutoriais por abrir.
struct Janela : JanelaSobreLoja {
    // The wrapper lambda holds preparar by reference, and the default argument is a temporary, so
    // the lambda may only be called while the base constructor runs. A copy kept for later would
    // point to a dead object.
    explicit Janela(const std::function<void(Banco&)>& preparar = {})
        : JanelaSobreLoja(
              [&preparar](Banco& b) {
                  // Written before preparar runs, so a test can still overwrite this key in its
                  // own preparation. An empty std::function tests as false, which is why Janela j;
                  // works with no preparation at all.
                  b.set_config("tutorial_investimentos_v1_07_visto", "1");
                  if (preparar) preparar(b);
              },
              {.novidades_vistas = true}) {}
};

// Shared starting store. Titular and bank become the account name "Ana - Nubank" or "Beto -
// Inter", and the tests look accounts up by that text. Several expectations depend on these exact
// amounts and on there being one card and one expense, so changing anything here means checking
// the tables below.
void duas_contas_e_cartao(Banco& b) {
    b.adicionar_saldo("Ana", "Nubank", "Banco", 2000.0);
    b.adicionar_saldo("Beto", "Inter", "Banco", 500.0);
    b.adicionar_cartao(
        {.nome = "", .limite = 3000.0, .fechamento = "3", .vencimento = "10", .banco_vinculado = "Ana - Nubank"});
    // The only expense, reached as id 1 by the payment cases. It is linked to the second account
    // on purpose: a payment popup that simply picked the first account in the list would be
    // caught.
    b.adicionar_despesa(
        {.nome = "Luz", .categoria = "Luz", .total = 212.35, .venc = "2026-03-20", .conta_vinculada = "Beto - Inter"});
}

// The apply-with-balance popup of the investments screen.
QDialog* popup_aplicar(QuilloraApp& a) {
    // The button belongs to the investments screen, so that screen must be shown before the
    // search. If the button or the popup is missing the result is null, and the callers stop at
    // their ASSERT_TRUE.
    a.mostrar_investimentos();
    if (auto* b = a.conteudo()->findChild<QPushButton*>(QStringLiteral("botao_aplicar_saldo"))) b->click();
    return a.findChild<QDialog*>(QStringLiteral("popup_aplicar_saldo"));
}

// Focus is set first so the key press arrives as it would from a user already in the field. The
// main Return key is sent, not the keypad Enter.
void apertar_enter(QWidget* w) {
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
}

}  // namespace

// Runs the reader directly, without a window, and checks three things for each input: the number,
// the ambiguity flag and the exact preview text.
TEST(CampoDinheiro, PreviaUsaOLeitorEAvisaDoPontoDeMilhar) {
    struct Caso {
        const char* digitado;
        // Empty means the reader refuses the text. That differs from an empty field, which reads
        // as 0.
        std::optional<double> valor;
        bool ambiguo;
        const char* texto;
    };
    // The warning is expected only when a single dot is followed by exactly three digits and there
    // is no comma: "5.000" reads as 5 and warns, while "12.5" and "1.2345" read as decimals
    // without a warning. "5,000" also gives 5, but the comma leaves no doubt. In "5.000,00" the
    // comma settles that the dot separates thousands. The minus sign and the "R$ " prefix do not
    // change the rule.
    const Caso casos[] = {
        {"5.000", 5.0, true,
         "= R$ 5,00 — o ponto foi lido como vírgula decimal; para R$ 5.000,00 digite 5000 ou 5.000,00"},
        {"R$ 12.500", 12.5, true,
         "= R$ 12,50 — o ponto foi lido como vírgula decimal; para R$ 12.500,00 digite 12500 ou 12.500,00"},
        {"-1.000", -1.0, true,
         "= R$ -1,00 — o ponto foi lido como vírgula decimal; para R$ -1.000,00 digite -1000 ou -1.000,00"},
        {"5000", 5000.0, false, "= R$ 5.000,00"},
        {"5.000,00", 5000.0, false, "= R$ 5.000,00"},
        {"12.5", 12.5, false, "= R$ 12,50"},
        {"1.2345", 1.2345, false, "= R$ 1,23"},
        {"5,000", 5.0, false, "= R$ 5,00"},
        {"", 0.0, false, "= R$ 0,00"},
        {"abc", std::nullopt, false, "= valor inválido (use só números, como 1500 ou 1.500,00)"},
        // Só dígitos, mas acima do limite: a prévia fala do limite, como o salvar falará.
        {"1000000000000", std::nullopt, false, "= Valor acima do limite permitido (R$ 999.999.999.999,99)."},
        {"-999.999.999.999,99", -999999999999.99, false, "= R$ -999.999.999.999,99"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.digitado);
        const LeituraDinheiro l = leitura_dinheiro(QString::fromUtf8(c.digitado));
        EXPECT_EQ(l.valor.has_value(), c.valor.has_value());
        // A mismatch in the previous EXPECT does not stop the test, so both optionals are checked
        // again before being dereferenced.
        if (l.valor && c.valor) {
            EXPECT_DOUBLE_EQ(*l.valor, *c.valor);
            // A prévia usa o mesmo leitor que grava.
            EXPECT_DOUBLE_EQ(*l.valor, parse_valor(c.digitado));
        }
        EXPECT_EQ(l.ambiguo, c.ambiguo);
        EXPECT_EQ(l.texto, QString::fromUtf8(c.texto));
    }
}

TEST(CampoDinheiro, TodoFormularioComDinheiroMostraAPrevia) {
    Janela j(duas_contas_e_cartao);
    struct Caso {
        const char* formulario;
        std::function<QDialog*(QuilloraApp&)> abrir;
        // Object names of the money fields in that form. A form that gains a money field is only
        // covered once its name is added here.
        std::vector<const char*> campos;
    };
    // Most openers are wrapped in lambdas because they need extra arguments or are also called
    // with other argument lists in this file. popup_aplicar already has the expected signature and
    // goes in directly.
    const std::vector<Caso> casos = {
        {"conta", [](QuilloraApp& a) { return popup_saldo(a); }, {"conta_saldo", "conta_pagamento_valor"}},
        {"cartão", [](QuilloraApp& a) { return popup_cartao(a); }, {"campo_limite"}},
        {"despesa", [](QuilloraApp& a) { return popup_despesa(a); }, {"campo_total", "campo_pago"}},
        {"pagamento", [](QuilloraApp& a) { return popup_quitar(a, 1); }, {"campo_valor_pago"}},
        {"transferência", [](QuilloraApp& a) { return popup_sacar_transferir_saldo(a); }, {"transf_valor"}},
        {"investir", [](QuilloraApp& a) { return popup_investir_saldo(a, "Ana - Nubank"); }, {"investir_valor"}},
        {"aplicar com saldo", popup_aplicar, {"aplicar_valor"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.formulario);
        QDialog* p = c.abrir(*j.app);
        ASSERT_TRUE(p);
        ASSERT_TRUE(esperar_ate([p] { return p->isVisible(); }));
        for (const char* nome : c.campos) {
            SCOPED_TRACE(nome);
            auto* campo = filho<QLineEdit>(p, nome);
            ASSERT_TRUE(campo);
            QLabel* previa = previa_dinheiro(campo);
            ASSERT_TRUE(previa);
            // The label puts a non-breaking space after "R$". Turning it into an ordinary space
            // lets the expected texts below be written with plain spaces.
            auto texto = [previa] { return previa->text().replace(QChar(0xA0), QLatin1Char(' ')); };
            // Some fields open already filled, as the payment one does, and "2.500" has to be the
            // whole content for the warning to appear.
            campo->clear();
            teclar(campo, QStringLiteral("2.500"));
            EXPECT_TRUE(texto().startsWith(QStringLiteral("= R$ 2,50 — o ponto foi lido como vírgula decimal")))
                << texto().toStdString();
            // The colour is read from the q_texto property: yellow while the dot is ambiguous, and
            // back to the faint colour once "2500" replaces it. The second check proves that the
            // warning is also removed.
            EXPECT_EQ(previa->property("q_texto").toString(), qcor(COR_AMARELO));
            // In Qt, setText emits textChanged but not textEdited, so this step also requires the
            // preview to follow values set by code.
            campo->setText(QStringLiteral("2500"));
            EXPECT_EQ(texto(), QStringLiteral("= R$ 2.500,00"));
            EXPECT_EQ(previa->property("q_texto").toString(), qcor(COR_TEXTO_FRACO));
        }
        // One window serves all the cases, so each popup is closed before the next one opens.
        p->close();
    }
}

// The ambiguous reading warns but does not block saving: "5.000" is previewed as R$ 5,00 and the
// card must be stored with a limit of 5.0, not 5000.
TEST(CampoDinheiro, LimiteDigitadoComPontoGravaOQueAPreviaMostra) {
    Janela j([](Banco& b) { b.adicionar_saldo("Ana", "Nubank", "Banco", 100.0); });
    QDialog* p = popup_cartao(*j.app, std::nullopt, {.banco_vinculado = "Ana - Nubank", .ultimos_digitos = ""});
    ASSERT_TRUE(p);
    auto* limite = filho<QLineEdit>(p, "campo_limite");
    teclar(limite, QStringLiteral("5.000"));
    EXPECT_TRUE(previa_dinheiro(limite)->text().startsWith(QStringLiteral("= R$\u00A05,00 — ")));
    filho<QPushButton>(p, "botao_salvar_cartao")->click();
    ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.ultima().texto;
    ASSERT_EQ(j.db().listar_cartoes().size(), 1u);
    EXPECT_DOUBLE_EQ(j.db().listar_cartoes().front().limite_total, 5.0) << "o que a prévia mostrou";
}

// Enter em qualquer campo do formulário grava o formulário, nunca o cadastro secundário ao lado.
TEST(EnterNosFormularios, GravaOFormularioEmVezDeAbrirOCadastroAoLado) {
    struct Caso {
        const char* formulario;
        std::function<QDialog*(QuilloraApp&)> abrir;
        const char* campo;
        QString valor;
        // Reads the result from the store rather than from the popup, so a form that closes
        // without saving still fails.
        std::function<bool(Banco&)> gravou;
    };
    // Each check measures a change from the starting store: a second expense or card, 2000 - 100 =
    // 1900 left in Ana's account, or expense 1 settled because 212,35 is its full total.
    const std::vector<Caso> casos = {
        {"despesa", [](QuilloraApp& a) { return popup_despesa(a); }, "campo_total", QStringLiteral("99,90"),
         [](Banco& b) { return b.listar_despesas().size() == 2; }},
        {"despesa pela linha do boleto", [](QuilloraApp& a) { return popup_despesa(a); }, "campo_linha_digitavel",
         QString::fromStdString(linha_boleto(barras_boleto("341", 1396, 4550))),
         [](Banco& b) {
             // The new expense takes id 2, after the one from the preparation. No total is filled
             // in for this case, so 45.5 has to come from the 4550 cents carried by the boleto
             // line. The value is exact in binary, which makes the == comparison reliable.
             const auto d = b.obter_despesa(2);
             return d && d->valor_total == 45.5 && d->linha_digitavel.size() == 47;
         }},
        {"cartão",
         [](QuilloraApp& a) {
             return popup_cartao(a, std::nullopt, {.banco_vinculado = "Beto - Inter", .ultimos_digitos = ""});
         },
         "campo_limite", QStringLiteral("800"), [](Banco& b) { return b.listar_cartoes().size() == 2; }},
        {"conta", [](QuilloraApp& a) { return popup_saldo(a); }, "conta_saldo", QStringLiteral("10"),
         [](Banco& b) { return b.obter_saldo_por_nome("Carla - Itaú").has_value(); }},
        {"investir", [](QuilloraApp& a) { return popup_investir_saldo(a, "Ana - Nubank"); }, "investir_valor",
         QStringLiteral("100"), [](Banco& b) { return b.saldo_disponivel("Ana - Nubank") == 1900.0; }},
        {"pagamento", [](QuilloraApp& a) { return popup_quitar(a, 1); }, "campo_valor_pago", QStringLiteral("212,35"),
         [](Banco& b) { return b.obter_despesa(1)->status == "Quitada"; }},
        {"aplicar com saldo", popup_aplicar, "aplicar_valor", QStringLiteral("100"),
         [](Banco& b) { return b.saldo_disponivel("Ana - Nubank") == 1900.0 && b.listar_investimentos().size() == 1; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.formulario);
        // A new window and store for each case, since the counts and balances expected above
        // assume that nothing was saved before.
        Janela j(duas_contas_e_cartao);
        QDialog* p = c.abrir(*j.app);
        ASSERT_TRUE(p);
        ASSERT_TRUE(esperar_ate([p] { return p->isVisible(); }));
        // The same filling code serves every form: findChild returns null for a field that the
        // form does not have, and the step is skipped. These are the other values a form needs
        // before it accepts the save, such as Carla and Itaú for the new account.
        if (auto* nome = p->findChild<QLineEdit*>(QStringLiteral("campo_nome"))) nome->setText(QStringLiteral("Gás"));
        if (auto* t = p->findChild<QComboBox*>(QStringLiteral("conta_titular")))
            t->setEditText(QStringLiteral("Carla"));
        if (auto* b = p->findChild<QComboBox*>(QStringLiteral("conta_banco"))) b->setEditText(QStringLiteral("Itaú"));
        if (auto* n = p->findChild<QLineEdit*>(QStringLiteral("investir_nome"))) n->setText(QStringLiteral("CDB X"));
        auto* campo = filho<QLineEdit>(p, c.campo);
        ASSERT_TRUE(campo);
        campo->setText(c.valor);
        apertar_enter(campo);
        EXPECT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.ultima().texto;
        EXPECT_TRUE(c.gravou(j.db()));
        // The label comparison limits each check to one form, because popup_cartao is itself the
        // form under test in the card case. Renaming a case label would silently switch its check
        // off.
        EXPECT_FALSE(dialogo_aberto("popup_cartao") && std::string(c.formulario) == "despesa")
            << "Enter abriu o cadastro de cartão";
        EXPECT_FALSE(dialogo_aberto("popup_saldo") && std::string(c.formulario) == "cartão")
            << "Enter abriu o cadastro de conta";
    }
}

// Quem abre um popup e já aperta Enter (o pagamento vem preenchido com o valor a pagar) fala com o
// formulário, não com o "Voltar" do topo, que fechava o popup sem gravar nada.
TEST(EnterNosFormularios, LogoAoAbrirOFocoEstaNoFormularioENaoNoVoltar) {
    struct Caso {
        const char* formulario;
        std::function<QDialog*(QuilloraApp&)> abrir;
        std::function<bool(Banco&)> gravou;
    };
    // Only the payment opens complete enough to be saved at once. The other two always pass
    // gravou, and what is checked for them is the error with the popup still open.
    const std::vector<Caso> casos = {
        {"pagamento", [](QuilloraApp& a) { return popup_quitar(a, 1); },
         [](Banco& b) { return b.obter_despesa(1)->status == "Quitada"; }},
        {"despesa", [](QuilloraApp& a) { return popup_despesa(a); }, [](Banco&) { return true; }},
        {"conta", [](QuilloraApp& a) { return popup_saldo(a); }, [](Banco&) { return true; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.formulario);
        Janela j(duas_contas_e_cartao);
        // QPointer becomes null if the popup is destroyed when it closes after saving, so the
        // later p && test does not touch a deleted object.
        QPointer<QDialog> p = c.abrir(*j.app);
        ASSERT_TRUE(p);
        // Focus may arrive after the popup becomes visible, so both are awaited before asking
        // which widget has it.
        ASSERT_TRUE(esperar_ate([p] { return p && p->isVisible() && p->focusWidget(); }));
        QWidget* foco = p->focusWidget();
        EXPECT_NE(foco->objectName().toStdString(), "popup_voltar");
        QTest::keyClick(foco, Qt::Key_Return);
        EXPECT_TRUE(c.gravou(j.db()));
        // Um formulário vazio fica aberto com o erro; o pagamento gravado fecha o seu.
        if (j.t.dialogos.contar("erro") > 0)
            EXPECT_TRUE(p && p->isVisible());
        else
            EXPECT_EQ(std::string(c.formulario), "pagamento");
    }
}

TEST(EnterNasBuscas, RodaABuscaDaCaixa) {
    // Ana's opening balance and the transfer make the two movements expected below. Beto's zero
    // balance creates none.
    Janela j([](Banco& b) {
        b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0);
        b.adicionar_saldo("Beto", "Inter", "Banco", 0.0);
        b.transferir_saldo("Ana - Nubank", "Beto - Inter", 100.0);
        b.adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 100.0, .venc = "2026-03-20"});
        b.adicionar_despesa({.nome = "Internet", .categoria = "Internet", .total = 90.0, .venc = "2026-03-20"});
    });
    // Finds the table and its model again on every call, so no pointer is kept while screens
    // change or searches reload.
    auto linhas = [&](const char* tabela) { return filho<QTableView>(j.app->conteudo(), tabela)->model()->rowCount(); };
    j.app->mostrar_movimentacoes();
    ASSERT_EQ(linhas("tabela_movimentacoes"), 2);
    auto* busca = filho<QLineEdit>(j.app->conteudo(), "mov_busca");
    busca->setText(QStringLiteral("transfer"));
    EXPECT_EQ(linhas("tabela_movimentacoes"), 2) << "digitar sozinho não busca";
    apertar_enter(busca);
    EXPECT_EQ(linhas("tabela_movimentacoes"), 1);

    j.app->mostrar_despesas();
    ASSERT_EQ(linhas("tabela_despesas"), 2);
    auto* filtro = filho<QLineEdit>(j.app->conteudo(), "filtro_busca");
    // Lower case on purpose: "luz" must find "Luz" and leave out "Internet".
    filtro->setText(QStringLiteral("luz"));
    apertar_enter(filtro);
    EXPECT_EQ(linhas("tabela_despesas"), 1);
    EXPECT_FALSE(dialogo_aberto("popup_despesa")) << "Enter na busca não abre uma despesa nova";
}

TEST(DirecaoDasMovimentacoes, PeloTipoPeloSinalEPelasContasDaCasa) {
    using D = DirecaoMovimentacao;
    // The household's own accounts. A name outside this set, such as "Holerite" or "CDB", is not
    // one of them.
    const std::set<std::string> contas{"Ana - Nubank", "Beto - Inter"};
    struct Caso {
        const char* tipo;
        double valor;
        const char* origem;
        const char* destino;
        D direcao;
    };
    // The sign alone is not enough, because withdrawals and payments are recorded as positive
    // amounts. Known types give the direction themselves, so an investment counts as between
    // accounts even though "CDB" is not in the set. "Importação - Pix" goes either way, -150 out
    // and 300 in, and the last two rows differ in whether the destination is an own account.
    const Caso casos[] = {
        {"Entrada de saldo", 100, "Cadastro inicial", "Ana - Nubank", D::Entrada},
        {"Pagamento programado", 3000, "Holerite", "Ana - Nubank", D::Entrada},
        {"Retirada em dinheiro", 150, "Ana - Nubank", "Fora do aplicativo", D::Saida},
        {"Retirada de proventos", 20, "Ana - Nubank", "Fora do aplicativo", D::Saida},
        {"Pagamento de despesa", 80, "Ana - Nubank", "Fora do aplicativo", D::Saida},
        {"Transferência entre contas", 200, "Ana - Nubank", "Beto - Inter", D::EntreContas},
        {"Aplicação em investimento", 500, "Ana - Nubank", "CDB", D::EntreContas},
        {"Importação - Pix", -150, "Ana - Nubank", "", D::Saida},
        {"Importação - Pix", 300, "", "Ana - Nubank", D::Entrada},
        {"Transferência", 50, "Ana - Nubank", "Beto - Inter", D::EntreContas},
        {"Quitação de boleto", 40, "Ana - Nubank", "", D::Saida},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tipo) + " " + std::to_string(c.valor));
        Movimentacao mv;
        mv.tipo = c.tipo;
        mv.valor = c.valor;
        mv.origem = c.origem;
        mv.destino = c.destino;
        const D d = direcao_movimentacao(mv, contas);
        EXPECT_EQ(d, c.direcao);
        const double v = valor_com_direcao(mv, d);
        // Only outflows may be negative: a withdrawal recorded as 150 turns negative, an import
        // already at -150 must not flip to positive, and transfers keep their positive value.
        EXPECT_EQ(v < 0, d == D::Saida) << v;
    }
}

TEST(DirecaoDasMovimentacoes, RetiradaESaidaETransferenciaFicaAParte) {
    Janela j([](Banco& b) {
        b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0);
        b.adicionar_saldo("Beto", "Inter", "Banco", 0.0);
        b.sacar_em_dinheiro("Ana - Nubank", 150.0, "feira");
        b.transferir_saldo("Ana - Nubank", "Beto - Inter", 200.0);
    });
    // The summary must add up as 1000 - 150 = 850. The 200 moved between own accounts is reported
    // apart and enters neither the inflows, the outflows nor the net amount.
    j.app->mostrar_movimentacoes();
    EXPECT_EQ(filho<QLabel>(j.app->conteudo(), "mov_resumo")->text(),
              QStringLiteral("3 movimentação(ões)  |  Entradas: R$ 1.000,00  |  Saídas: R$ -150,00  |  Líquido: "
                             "R$ 850,00  |  Entre contas próprias: R$ 200,00"));
    QAbstractItemModel* m = filho<QTableView>(j.app->conteudo(), "tabela_movimentacoes")->model();
    // The row is found by its type in column 1, so the test does not depend on the sort order. If
    // nothing matches, -1 makes the ASSERT_GE stop before the index is used.
    int retirada = -1;
    for (int i = 0; i < m->rowCount(); ++i)
        if (m->index(i, 1).data().toString() == QStringLiteral("Retirada em dinheiro")) retirada = i;
    ASSERT_GE(retirada, 0);
    EXPECT_EQ(m->index(retirada, 3).data().toString(), QStringLiteral("R$ -150,00"));
    EXPECT_EQ(m->index(retirada, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#991b1b")));
    // O que fica guardado não muda: a retirada continua positiva no registro.
    for (const Movimentacao& mv : j.db().listar_movimentacoes(10)) EXPECT_GT(mv.valor, 0) << mv.tipo;
}

TEST(PopupPagamento, ComecaNaContaDaDespesaEFalaDeJurosDeAtrasoNumaContaComum) {
    Janela j(duas_contas_e_cartao);
    QDialog* p = popup_quitar(*j.app, 1);
    ASSERT_TRUE(p);
    EXPECT_EQ(filho<QComboBox>(p, "campo_conta")->currentText(), QStringLiteral("Beto - Inter"));
    auto* rotativo = filho<QLineEdit>(p, "campo_rotativo");
    // The label is reached by its place in the grid, row 2 and column 1, so rearranging the
    // popup's layout requires updating this position.
    auto* grade = qobject_cast<QGridLayout*>(rotativo->parentWidget()->layout());
    ASSERT_TRUE(grade);
    auto* rotulo = qobject_cast<QLabel*>(grade->itemAtPosition(2, 1)->widget());
    ASSERT_TRUE(rotulo);
    EXPECT_EQ(rotulo->text(), QStringLiteral("Juros de atraso do que ficar em aberto (% ao mês)"));
    auto* dica = filho<QLabel>(p, "dica_rotativo");
    // The account is an ordinary one, so the hint must not use credit card words, even though the
    // widget names contain "rotativo".
    EXPECT_FALSE(dica->text().contains(QStringLiteral("rotativo")));
    // Paying 100 of 212.35 leaves 112.35 open, and the hint has to recalculate as soon as the
    // field changes.
    filho<QLineEdit>(p, "campo_valor_pago")->setText(QStringLiteral("100"));
    EXPECT_TRUE(dica->text().startsWith(QStringLiteral("Pagamento parcial: vão sobrar R$ 112,35 em aberto.")));
    EXPECT_FALSE(dica->text().contains(QStringLiteral("fatura"))) << dica->text().toStdString();
}

TEST(FormularioDespesa, TotalNegativoDizQueODeveSerPositivo) {
    Janela j;
    QDialog* p = popup_despesa(*j.app);
    ASSERT_TRUE(p);
    filho<QLineEdit>(p, "campo_nome")->setText(QStringLiteral("Água"));
    // "-5" is a readable number, so the refusal has to come from the rule about positive totals
    // and not from the invalid number message. The name is filled in so that a missing name cannot
    // be the error reported.
    filho<QLineEdit>(p, "campo_total")->setText(QStringLiteral("-5"));
    filho<QPushButton>(p, "botao_salvar_despesa")->click();
    EXPECT_EQ(j.t.dialogos.ultima().tipo, "erro");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "O valor total deve ser positivo.");
    EXPECT_TRUE(j.db().listar_despesas().empty());
}
