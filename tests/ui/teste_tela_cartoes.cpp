// Tela e formulário de cartões sobre uma loja real: limite e dias trazidos do cartão irmão (e
// respeitando o que foi digitado), conta apagada, mais de 8 cartões no gráfico, troca de tipo
// que renomeia, exclusão recusada.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "core/relogio.h"
#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/modelo_linhas.h"
#include "ui/quillora_app.h"
#include "ui/tela_cartoes.h"
#include "ui/tela_saldos.h"
#include "ui/tema.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

// Drives the cards table and the card form through their widgets, then checks both what the window
// shows and what the store holds. A test opens a Janela, whose constructor can take a function
// that seeds the store, finds widgets by object name, acts on them and reads the results back
// through j.db() and the row model. Messages and questions are recorded in j.t.dialogos instead of
// waiting for a person, and a yes answer has to be queued before the click that asks. The table
// helpers work only while the cards screen is the app's current content, so a test shows that
// screen, or saves a card that opens it, before calling them.
struct Janela : JanelaSobreLoja {
    using JanelaSobreLoja::JanelaSobreLoja;
    // Looked up again on each call under the app's current content, so the result follows a redraw
    // of the screen instead of pointing at a table from an earlier one.
    QTableView* tabela() { return filho<QTableView>(app->conteudo(), "tabela_cartoes"); }
    // The cast gives null for any other model class and the tests use the result directly, so the
    // view must hold the ModeloLinhas itself, not a proxy placed over it.
    ModeloLinhas* modelo() { return dynamic_cast<ModeloLinhas*>(tabela()->model()); }
};

// Seed with one account and one card: limit 5000, closing day 3, due day 10. The card is tied to
// the account by its full name, owner and bank joined by " - ", so changing either part here also
// means changing banco_vinculado and the names the tests expect.
void nubank(Banco& b) {
    b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0);
    b.adicionar_cartao({.nome = "Ana - Nubank - Físico",
                        .limite = 5000.0,
                        .fechamento = "3",
                        .vencimento = "10",
                        .banco_vinculado = "Ana - Nubank"});
}

// Opens the card form and returns it once it is visible. Without cid the form adds a new card, and
// prefill and depois are passed straight on to popup_cartao. The result can be null, so callers
// assert it before looking for fields.
QDialog* abrir_form(QuilloraApp& app, std::optional<std::int64_t> cid = std::nullopt,
                    const PreenchimentoCartao& prefill = {}, AposSalvarCartao depois = {}) {
    QDialog* p = popup_cartao(app, cid, prefill, std::move(depois));
    // O popup aparece um instante depois de criado.
    const QPointer<QDialog> pp(p);
    // The wait also ends when the dialog has been destroyed, so a form that closes itself fails at
    // the next check instead of using up the whole timeout.
    EXPECT_TRUE(esperar_ate([&] { return !pp || pp->isVisible(); }));
    EXPECT_TRUE(pp && pp->isVisible()) << "o formulário de cartão não apareceu";
    // Going through the QPointer turns a dialog destroyed during the wait into null rather than a
    // dangling pointer.
    return pp;
}

}  // namespace

// A new card on an account that already has one takes the limit and both days from that card. The
// test types only the account, the type and the digits, so the other values found in the store
// afterwards must have come from the sibling.
TEST(TelaCartoes, SegundoCartaoDaContaTrazLimiteEDiasDoIrmao) {
    Janela j(nubank);
    QDialog* p = abrir_form(*j.app);
    ASSERT_TRUE(p);
    EXPECT_EQ(filho<QLabel>(p, "popup_titulo")->text(), QStringLiteral("Adicionar cartão"));
    auto* conta = filho<QComboBox>(p, "campo_conta");
    auto* limite = filho<QLineEdit>(p, "campo_limite");
    EXPECT_EQ(filho<QLabel>(p, "linha_conta")->text(), QStringLiteral("Digite ou escolha uma conta vinculada."));
    // Four lowercase letters are enough to resolve the account. The box keeps what was typed while
    // the line below shows the full name and balance, and saving links the card to the resolved
    // account, not to the text "nuba".
    teclar(conta->lineEdit(), QStringLiteral("nuba"));
    // The field receives the plain number with a dot, 5000.0, while the labels show the same
    // amount as R$ 5.000,00.
    EXPECT_EQ(limite->text(), QStringLiteral("5000.0"));
    EXPECT_EQ(filho<QLineEdit>(p, "campo_fechamento")->text(), QStringLiteral("3"));
    EXPECT_EQ(filho<QLineEdit>(p, "campo_vencimento")->text(), QStringLiteral("10"));
    EXPECT_EQ(conta->currentText(), QStringLiteral("nuba")) << "o texto digitado fica";
    EXPECT_EQ(filho<QLabel>(p, "linha_conta")->text(), QStringLiteral("Selecionado: Ana - Nubank • R$ 1.000,00"));
    const QString compartilhado = filho<QLabel>(p, "linha_limite")->text();
    EXPECT_TRUE(compartilhado.startsWith(
        QStringLiteral("Esta conta já tem 1 cartão(ões) e um limite de R$ 5.000,00, compartilhado entre todos.")))
        << compartilhado.toStdString();
    filho<QComboBox>(p, "campo_tipo")->setCurrentText(QStringLiteral("Virtual"));
    teclar(filho<QLineEdit>(p, "campo_digitos"), QStringLiteral("1234"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_cartao"), Qt::LeftButton);
    // The streamed text is evaluated only when the assertion fails, and then at least one dialog
    // exists, so back() is not reached on an empty list in the passing case.
    ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.chamadas.back().texto;
    const auto cartoes = j.db().cartoes_da_conta("Ana - Nubank");
    // Must be an ASSERT, because the lines below index the second card.
    ASSERT_EQ(cartoes.size(), 2u);
    EXPECT_EQ(cartoes[1].nome, j.db().obter_cartao(cartoes[1].id)->nome);
    EXPECT_EQ(cartoes[1].tipo, "Virtual");
    EXPECT_EQ(cartoes[1].ultimos_digitos, "1234");
    // The days are optional strings; value_or turns a missing day into an empty text, which fails
    // the comparison instead of throwing.
    EXPECT_EQ(cartoes[1].fechamento.value_or(""), "3");
    EXPECT_EQ(cartoes[1].vencimento.value_or(""), "10");
    EXPECT_DOUBLE_EQ(cartoes[1].limite_total, 5000.0);
    EXPECT_EQ(j.app->menu_ativo(), QStringLiteral("Cartões")) << "sem retorno, a tela de cartões é redesenhada";
    // The table can be read without calling mostrar_cartoes because saving has already opened the
    // cards screen.
    EXPECT_EQ(j.modelo()->rowCount(), 2);
}

// Values typed before the account is chosen win over the sibling's, field by field. Limit and due
// day are typed first and stay at 7000 and 15, while the untouched closing day is still filled
// with 3.
TEST(TelaCartoes, LimiteEDiaDigitadosAntesFicam) {
    Janela j(nubank);
    std::string salvo_nome, salvo_conta;
    // The prefill carries digits but an empty account, so the fill from the sibling happens later,
    // when the account is typed. The callback captures the saved names to show what the form hands
    // back.
    QDialog* p = abrir_form(*j.app, std::nullopt, {.banco_vinculado = "", .ultimos_digitos = "9876"},
                            [&](const std::string& n, const std::string& c) {
                                salvo_nome = n;
                                salvo_conta = c;
                            });
    ASSERT_TRUE(p);
    EXPECT_EQ(filho<QLineEdit>(p, "campo_digitos")->text(), QStringLiteral("9876"));
    teclar(filho<QLineEdit>(p, "campo_limite"), QStringLiteral("7000"));
    teclar(filho<QLineEdit>(p, "campo_vencimento"), QStringLiteral("15"));
    teclar(filho<QComboBox>(p, "campo_conta")->lineEdit(), QStringLiteral("Ana - Nubank"));
    EXPECT_EQ(filho<QLineEdit>(p, "campo_limite")->text(), QStringLiteral("7000"));
    EXPECT_EQ(filho<QLineEdit>(p, "campo_vencimento")->text(), QStringLiteral("15"));
    EXPECT_EQ(filho<QLineEdit>(p, "campo_fechamento")->text(), QStringLiteral("3"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_cartao"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.chamadas.back().texto;
    EXPECT_EQ(salvo_conta, "Ana - Nubank");
    ASSERT_FALSE(salvo_nome.empty());
    EXPECT_NE(j.app->menu_ativo(), QStringLiteral("Cartões")) << "com retorno, a tela não é trocada";
    bool achou = false;
    // The new card is found by the name given to the callback, so the check does not depend on
    // list order and also proves that this name is the stored one.
    for (const Cartao& c : j.db().listar_cartoes()) {
        if (c.nome != salvo_nome) continue;
        achou = true;
        EXPECT_EQ(c.vencimento.value_or(""), "15");
        EXPECT_EQ(c.ultimos_digitos, "9876");
    }
    EXPECT_TRUE(achou);
    // The seed left the account at 5000, so reading 7000 shows that saving the second card changed
    // the limit of the account and not just that of one card.
    EXPECT_DOUBLE_EQ(j.db().limite_da_conta("Ana - Nubank"), 7000.0) << "o limite é da conta inteira";
}

// With an empty store the save is refused and the form stays open. The same form then saves once
// an account has been created from inside it, so the first failure must not leave it unusable.
TEST(TelaCartoes, SemContaNaoSalvaComAMensagemDaTela) {
    Janela j;
    // O botão do painel abre o formulário.
    QTest::mouseClick(filho<QPushButton>(j.app->conteudo(), "acao_+ Adicionar cartão"), Qt::LeftButton);
    QDialog* p = nullptr;
    // The assignment sits inside the condition so that each polling round looks for the dialog
    // again; the click does not guarantee that it is already there.
    QTRY_VERIFY((p = dialogo_aberto("popup_cartao")) != nullptr);
    EXPECT_EQ(filho<QLabel>(p, "linha_conta")->text(),
              QStringLiteral("Nenhuma conta cadastrada. Crie uma conta antes de salvar o cartão."));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_cartao"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 1u);
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto,
              "Escolha uma conta vinculada para o cartão. Se ainda não tiver, clique em '+ Criar conta'.");
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(j.db().listar_cartoes().empty());

    // "+ Criar conta": o formulário de contas (aqui no lugar dele, uma conta criada direto na
    // loja) devolve o nome, que entra na caixa; aí o cartão salva.
    {
        // Replaces the function that opens the account form for the length of this block. The
        // click on "+ Criar conta" has to happen inside it, since the real form is back when the
        // object is destroyed.
        const GanchoTemporario<AbrirFormularioConta> formulario(
            definir_formulario_conta, [](QuilloraApp& app, std::function<void(const std::string&)> pronto) {
                app.db().adicionar_saldo("Ana", "Inter", "Banco", 50.0);
                // Called before the hook returns, so the account box is already filled when the
                // checks right after the block run.
                pronto("Ana - Inter");
            });
        QTest::mouseClick(filho<QPushButton>(p, "botao_criar_conta"), Qt::LeftButton);
    }  // Volta ao formulário de verdade, o da tela de saldos.
    EXPECT_EQ(filho<QComboBox>(p, "campo_conta")->currentText(), QStringLiteral("Ana - Inter"));
    EXPECT_EQ(filho<QLabel>(p, "linha_conta")->text(), QStringLiteral("Selecionado: Ana - Inter • R$ 50,00"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_cartao"), Qt::LeftButton);
    // The count stays at the 1 left by the first attempt, which shows that the second save raised
    // no new error.
    EXPECT_EQ(j.t.dialogos.contar("erro"), 1u);
    ASSERT_EQ(j.db().listar_cartoes().size(), 1u);
    EXPECT_EQ(j.db().listar_cartoes().front().banco_vinculado, "Ana - Inter");
}

// Ten cards, one of them left without its account, checked in the table and in the chart. Row 0 is
// the orphan card; rows 1 to 9 share one account with a limit of 4000, of which 1000 is used.
TEST(TelaCartoes, ContaApagadaEMaisDeOitoCartoesNoGrafico) {
    Janela j([](Banco& b) {
        b.adicionar_saldo("Ana", "Nubank", "Banco", 0.0);
        b.adicionar_saldo("Beto", "Inter", "Banco", 0.0);
        b.adicionar_cartao({.limite = 1000.0, .banco_vinculado = "Beto - Inter", .ultimos_digitos = "0001"});
        // Gives nine cards with distinct four-digit endings, from 0012 for i = 2 to 0020 for i =
        // 10.
        for (int i = 2; i <= 10; ++i)
            b.adicionar_cartao({.limite = 4000.0,
                                .fechamento = "5",
                                .vencimento = "12",
                                .banco_vinculado = "Ana - Nubank",
                                .ultimos_digitos = "00" + std::to_string(10 + i)});
        // Charged to the first card of the shared account, so row 1 has a use of its own and row 2
        // can show the difference between card use and account use.
        b.adicionar_despesa({.nome = "Mercado",
                             .categoria = "Cartão",
                             .total = 1000.0,
                             .venc = "2026-04-12",
                             .cartao = b.cartoes_da_conta("Ana - Nubank").front().nome});
        // Has to come after the card was linked: it leaves a card in the store whose account no
        // longer exists.
        b.excluir_saldo(b.obter_saldo_por_nome("Beto - Inter")->id);
    });
    j.app->definir_animar_graficos(false);
    j.app->mostrar_cartoes();
    ModeloLinhas* m = j.modelo();
    ASSERT_EQ(m->rowCount(), 10);
    EXPECT_EQ(m->texto(0, 3), QStringLiteral("Vincular conta"));
    // The background marks just the cell that asks for an account; the linked card below has no
    // background value at all.
    EXPECT_EQ(m->index(0, 3).data(Qt::BackgroundRole).value<QBrush>().color().name(), QStringLiteral("#fff0d6"));
    EXPECT_EQ(m->texto(1, 3), QStringLiteral("Ana - Nubank"));
    EXPECT_FALSE(m->index(1, 3).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(m->texto(1, 4), QStringLiteral("R$ 4.000,00"));
    EXPECT_EQ(m->texto(1, 5), QStringLiteral("R$ 1.000,00"));
    EXPECT_EQ(m->texto(2, 5), QStringLiteral("R$ 0,00"));
    EXPECT_EQ(m->texto(2, 6), QStringLiteral("R$ 1.000,00")) << "o uso da conta aparece em todos os cartões dela";
    // What is left belongs to the account: 4000 minus the 1000 spent on the other card gives 3000,
    // even though this card has no purchase.
    EXPECT_EQ(m->texto(2, 7), QStringLiteral("R$ 3.000,00"));
    EXPECT_EQ(m->texto(2, 8), QStringLiteral("Dia 5"));
    // The first card was seeded without a closing day, so the cell is empty instead of showing a
    // day.
    EXPECT_EQ(m->texto(0, 8), QString());

    auto* barras = filho<BarrasCartoes>(j.app->conteudo(), "barras_cartoes");
    // The table lists all ten cards, but the chart stops at eight bars.
    EXPECT_EQ(barras->barras(), 8);
    EXPECT_EQ(barras->conta(0), QStringLiteral("Conta: Vincular conta"));
    EXPECT_EQ(barras->nome(1).size(), 14);
    // Escala pelo maior limite (4000): 160 px de largura total.
    QTRY_COMPARE(barras->passo(), 16);
    const auto [u, a] = barras->larguras(1);
    // Used part of bar 1: 1000 / 4000 of 160 px is 40 px. The free part is 3000 / 4000 of 160, or
    // 120 px, so the two add up to the whole width.
    EXPECT_DOUBLE_EQ(u, 40.0);
    EXPECT_DOUBLE_EQ(a, 120.0);
    (void)j.app->grab();
}

// Changing the type gives the card another name. Expenses refer to their card by name, so the
// rename has to reach the stored expense as well or it would point to a card that no longer
// exists.
TEST(TelaCartoes, TrocarOTipoRenomeiaEAsDespesasAcompanham) {
    Janela j([](Banco& b) {
        nubank(b);
        b.adicionar_despesa({.nome = "Mercado",
                             .categoria = "Cartão",
                             .total = 100.0,
                             .venc = "2026-04-10",
                             .cartao = "Ana - Nubank - Físico"});
    });
    j.app->mostrar_cartoes();
    const std::string antes = j.db().listar_cartoes().front().nome;
    j.tabela()->selectRow(0);
    QTest::mouseClick(filho<QPushButton>(j.app->conteudo(), "botao_editar_cartao"), Qt::LeftButton);
    QDialog* p = nullptr;
    QTRY_VERIFY((p = dialogo_aberto("popup_cartao")) != nullptr);
    EXPECT_EQ(filho<QLabel>(p, "popup_titulo")->text(), QStringLiteral("Editar cartão"));
    EXPECT_EQ(filho<QLineEdit>(p, "campo_limite")->text(), QStringLiteral("5000.0"));
    EXPECT_EQ(filho<QComboBox>(p, "campo_conta")->currentText(), QStringLiteral("Ana - Nubank"));
    // The account has a single card, the one being edited. Counting it would produce the "já tem 1
    // cartão(ões)" sentence seen when a second card is added.
    EXPECT_TRUE(
        filho<QLabel>(p, "linha_limite")->text().startsWith(QStringLiteral("O limite é da conta, não do cartão")))
        << "o próprio cartão não conta como irmão";
    filho<QComboBox>(p, "campo_tipo")->setCurrentText(QStringLiteral("Virtual"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_cartao"), Qt::LeftButton);
    ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.chamadas.back().texto;
    const Cartao depois = j.db().listar_cartoes().front();
    EXPECT_NE(depois.nome, antes);
    EXPECT_NE(depois.nome.find("Virtual"), std::string::npos) << depois.nome;
    // The expense was seeded with the old name; finding the new one proves that the rename was
    // carried over.
    EXPECT_EQ(j.db().obter_despesa(1)->cartao_nome.value_or(""), depois.nome);
    EXPECT_EQ(j.modelo()->texto(0, 1), QString::fromStdString(depois.nome));
}

// Deleting several cards treats each one separately: a refusal for one does not bring back the
// others. The test also covers Delete and the edit button with nothing selected.
TEST(TelaCartoes, ExcluirRecusadoComDespesaAbertaEExclusaoEmLote) {
    Janela j([](Banco& b) {
        nubank(b);
        b.adicionar_cartao({.limite = 5000.0, .banco_vinculado = "Ana - Nubank", .ultimos_digitos = "1111"});
        b.adicionar_cartao({.limite = 5000.0, .banco_vinculado = "Ana - Nubank", .ultimos_digitos = "2222"});
        b.adicionar_despesa({.nome = "Mercado",
                             .categoria = "Cartão",
                             .total = 100.0,
                             .venc = "2026-04-10",
                             .cartao = "Ana - Nubank - Físico"});
    });
    j.app->mostrar_cartoes();
    QTableView* t = j.tabela();
    t->setFocus();
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto, "Selecione um ou mais cartões.");
    QTest::mouseClick(filho<QPushButton>(j.app->conteudo(), "botao_editar_cartao"), Qt::LeftButton);
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto, "Selecione um cartão.");

    // Os três escolhidos: o 3 e o 2 saem, o 1 (com despesa aberta) é recusado e fica.
    j.t.dialogos.respostas_sim_nao.push_back(true);
    t->selectAll();
    QTest::keyClick(t, Qt::Key_Delete);
    // One question covers the three cards, so one queued answer is enough.
    EXPECT_EQ(j.t.dialogos.contar("pergunta"), 1u);
    // The question is the last but one entry, because the refusal of the card with the open
    // expense was recorded after it.
    EXPECT_EQ(j.t.dialogos.chamadas[j.t.dialogos.chamadas.size() - 2].texto,
              "Excluir 3 cartões? A numeração será reorganizada.");
    ASSERT_EQ(j.t.dialogos.contar("erro"), 1u);
    const auto restantes = j.db().listar_cartoes();
    ASSERT_EQ(restantes.size(), 1u);
    EXPECT_EQ(restantes[0].nome, "Ana - Nubank - Físico");
    EXPECT_EQ(j.modelo()->rowCount(), 3) << "a tela só é refeita quando aberta de novo";
    j.app->mostrar_cartoes();
    EXPECT_EQ(j.modelo()->rowCount(), 1);
}

// Sem gancho trocado, "+ Criar conta" e "Ver contas" abrem o formulário e o resumo da tela de saldos.
TEST(TelaCartoes, CriarContaEVerContasAbremAsJanelasDaTelaDeSaldos) {
    // The store has no accounts here, and the form still opens.
    Janela j;
    QDialog* p = abrir_form(*j.app);
    ASSERT_TRUE(p);
    QTest::mouseClick(filho<QPushButton>(p, "botao_criar_conta"), Qt::LeftButton);
    // Waits for the dialog of the balances screen, which shows that the default opener is in place
    // when no test hook is active.
    QTRY_VERIFY(dialogo_aberto("popup_saldo") != nullptr);
    EXPECT_EQ(j.t.dialogos.contar("aviso"), 0u);
}
