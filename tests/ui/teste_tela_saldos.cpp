// Tela de contas e saldos sobre uma loja real: tabela, barra de pagamentos programados e
// histórico; formulário de conta com a prévia do título; sacar/transferir com a prévia;
// investir um saldo (que fica intacto quando a inclusão falha); resumo por titular e detalhes
// com o saldo numa data.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <fstream>
#include <iterator>

#include "core/relogio.h"
#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/modelo_linhas.h"
#include "ui/quillora_app.h"
#include "ui/tela_saldos.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

// Drives the accounts screen of a window opened over a real store. The fixture seeds the store
// through a callback and then shows the screen. Tests act on widgets found by object name, and
// check three things: the text on screen, the last message recorded in the dialog double, and the
// values read back from the store. A successful save or deletion redraws the screen, so table
// pointers must be fetched again afterwards. The expected dates depend on a clock that stands at
// 10 March 2026, 09:30.
struct TelaSaldos : JanelaSobreLoja {
    explicit TelaSaldos(const std::function<void(Banco&)>& preparar = {})
        : JanelaSobreLoja(preparar,
                          {.pessoas = {{"Ana Lima", "senha-ana"}, {"Beto", "senha-beto"}}, .novidades_vistas = true}) {
        app->mostrar_saldos();
    }
    // Looks the table up on each call instead of keeping a pointer, because a redraw replaces the
    // content that owned the previous one.
    QTableView* contas() { return filho<QTableView>(app->conteudo(), "tabela_contas"); }
    // Searches whatever screen is currently shown, so the same helper also presses buttons on the
    // home panel once a test has switched to it.
    void apertar(const char* botao) { filho<QPushButton>(app->conteudo(), botao)->click(); }
    // The open popup of this name (closed ones are deleted first).
    QDialog* popup(const char* nome) {
        // deleteLater only queues the deletion, so findChild could still return a popup that has
        // already been closed. A null receiver flushes the pending deletions of all objects, which
        // makes a null result mean that no such popup is left.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return app->findChild<QDialog*>(QString::fromUtf8(nome));
    }
    // Accounts are addressed by their internal name, built as "holder - bank", for example "Ana -
    // Nubank".
    double saldo(const std::string& nome) { return app->db().saldo_disponivel(nome); }
};

// Clears first, so the selection ends up being exactly the given rows. Select adds to what is
// already selected, which is what lets {0, 2} build a selection with a gap, and Rows widens the
// column 0 index to the whole row.
void selecionar(QTableView* t, std::initializer_list<int> linhas) {
    t->clearSelection();
    for (int r : linhas)
        t->selectionModel()->select(t->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Returns the display text of a row in model column order. In the accounts table that is ID,
// holder, bank, internal name, type and value, so at(3) is the internal name and at(5) the
// formatted balance.
QStringList linha(QTableView* t, int r) {
    QStringList v;
    for (int c = 0; c < t->model()->columnCount(); ++c) v << t->model()->index(r, c).data().toString();
    return v;
}

}  // namespace

TEST(TelaSaldos, TabelaBarraDePagamentosHistoricoEExclusao) {
    // The payments are defined with the later date first, so the bar can only pass by sorting on
    // date. The blank description must fall back to the generic "Pagamento programado" label.
    TelaSaldos s([](Banco& b) {
        b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0);
        b.adicionar_saldo("Beto", "Inter", "Empresa", 50.0);
        b.adicionar_saldo("", "Caixa", "Outros", 10.0);
        b.definir_pagamento_programado("Beto - Inter", true, 300.0, "2026-04-05", "  ");
        b.definir_pagamento_programado("Ana - Nubank", true, 4500.0, "2026-03-28", "Holerite");
        // Takes 100 from the 1000 in Ana - Nubank, which is why the table row below shows R$
        // 900,00.
        b.transferir_saldo("Ana - Nubank", "Beto - Inter", 100.0, "aluguel");
    });
    QWidget* c = s.app->conteudo();
    EXPECT_EQ(filho<QLabel>(c, "titulo_tela")->text(), QStringLiteral("Contas e saldos"));
    EXPECT_EQ(s.app->menu_ativo(), QStringLiteral("Saldos"));
    EXPECT_EQ(filho<QLabel>(c, "texto_pagamentos")->text(),
              QStringLiteral("📅 Próximo pagamento programado: Holerite: R$ 4.500,00 em 28/03/2026 (Ana - Nubank)  •  "
                             "Pagamento programado: R$ 300,00 em 05/04/2026 (Beto - Inter)"));
    QTableView* t = s.contas();
    // The account without a holder sorts ahead of the named ones, so the order is Caixa, Ana -
    // Nubank, Beto - Inter, and Ana sits in row 1. The ID in column 0 is skipped by mid(1).
    ASSERT_EQ(t->model()->rowCount(), 3);
    // A ordem da loja (titular, banco, nome).
    EXPECT_EQ(linha(t, 1).mid(1), (QStringList{"Ana", "Nubank", "Ana - Nubank", "Banco", "R$ 900,00"}));
    auto* hist = filho<QTableView>(c, "tabela_historico_banco");
    // Three additions plus one transfer make four rows. The two scheduled payments leave no entry
    // in the history.
    ASSERT_EQ(hist->model()->rowCount(), 4) << "os três saldos adicionados e a transferência";
    // Row 0 is the transfer, the last operation performed, so the history lists the newest entry
    // first.
    EXPECT_EQ(linha(hist, 0), (QStringList{"2026-03-10 09:30", "Transferência entre contas",
                                           "Transferência de Ana - Nubank para Beto - Inter", "R$ 100,00",
                                           "Ana - Nubank", "Beto - Inter", "aluguel"}));

    // Sem seleção: cada botão avisa do seu jeito; duplo clique e Enter não fazem nada.
    const std::pair<const char*, const char*> avisos[] = {
        {"saldos_detalhes", "Selecione uma conta para ver os detalhes."},
        {"saldos_editar", "Selecione uma conta/saldo."},
        {"saldos_excluir", "Selecione um ou mais saldos."},
        {"saldos_investir", "Selecione a conta de onde sairá o investimento."},
    };
    // Each pass compares the latest dialog with its own text, so a button that stayed silent would
    // be caught by the message left over from the previous one.
    for (const auto& [botao, texto] : avisos) {
        s.apertar(botao);
        EXPECT_EQ(s.t.dialogos.ultima().tipo, "aviso") << botao;
        EXPECT_EQ(s.t.dialogos.ultima().texto, texto);
    }
    QTest::keyClick(t, Qt::Key_Return);
    EXPECT_EQ(s.popup("popup_detalhes_conta"), nullptr);

    // Ctrl+C copia os títulos e as linhas selecionadas, separados por tabulação.
    selecionar(t, {0, 2});
    t->setFocus();
    QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
    const QStringList copiado = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    // One header line plus the two selected rows. The unselected row 1 must not be copied.
    ASSERT_EQ(copiado.size(), 3);
    EXPECT_EQ(copiado[0], QStringLiteral("ID\tUsuário da conta\tBanco\tConta interna\tTipo\tValor"));

    // Delete com duas linhas: pergunta com N = 2; "Não" mantém tudo, "Sim" apaga as duas.
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_EQ(s.t.dialogos.ultima().texto, "Excluir 2 saldos selecionados?");
    EXPECT_EQ(s.app->db().listar_saldos().size(), 3u);
    // Queues a single "Yes", to be used by the next question. It has to be pushed before the key
    // press, because the dialog is answered during the keyClick call.
    s.t.dialogos.respostas_sim_nao.push_back(true);
    selecionar(t, {0, 2});
    QTest::keyClick(t, Qt::Key_Delete);
    const auto restam = s.app->db().listar_saldos();
    ASSERT_EQ(restam.size(), 1u);
    // Rows 0 and 2 were Caixa and Beto - Inter, so only the middle account may survive. Deleting
    // by a shifting row position instead of by identity would show up here.
    EXPECT_EQ(restam[0].nome, "Ana - Nubank");
    EXPECT_EQ(s.contas()->model()->rowCount(), 1) << "a tela foi redesenhada";

    // Uma linha: a pergunta no singular.
    selecionar(s.contas(), {0});
    s.apertar("saldos_excluir");
    EXPECT_EQ(s.t.dialogos.ultima().texto, "Excluir saldo selecionado?");
}

TEST(TelaSaldos, FormularioCriaContaComPreviaEPagamentoProgramado) {
    // Carla holds an account but is not one of the people registered by the fixture, so she
    // separates the two sources of the holder list.
    TelaSaldos s([](Banco& b) { b.adicionar_saldo("Carla", "Itaú", "Banco", 5.0); });
    s.apertar("saldos_adicionar");
    QDialog* p = s.popup("popup_saldo");
    ASSERT_TRUE(p);
    EXPECT_EQ(filho<QLabel>(p, "popup_titulo")->text(), QStringLiteral("Adicionar conta / saldo"));
    auto* titular = filho<QComboBox>(p, "conta_titular");
    QStringList opcoes;
    for (int i = 0; i < titular->count(); ++i) opcoes << titular->itemText(i);
    // The list merges the registered people (Ana Lima and Beto) with holders found in the store
    // (Carla), which puts Carla at index 2.
    EXPECT_EQ(opcoes, (QStringList{"Ana Lima", "Beto", "Carla"})) << "titulares e pessoas da conta, em ordem";
    auto* resumo = filho<QLabel>(p, "conta_resumo");
    EXPECT_TRUE(resumo->text().isEmpty());

    // Escolher a titular da lista traz o banco dela.
    titular->setCurrentIndex(2);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // has to emit it by hand to trigger the bank lookup.
    emit titular->activated(2);
    EXPECT_EQ(filho<QComboBox>(p, "conta_banco")->currentText(), QStringLiteral("Itaú"));
    EXPECT_EQ(resumo->text(), QStringLiteral("Carla - Itaú • Banco • R$ 0,00"));

    // Empties the editable text first, otherwise the typed name would be mixed with "Carla".
    titular->setEditText(QString());
    teclar(titular->lineEdit(), QStringLiteral("Ana Lima"));
    auto* banco = filho<QComboBox>(p, "conta_banco");
    banco->setEditText(QStringLiteral("Nubank"));
    auto* saldo = filho<QLineEdit>(p, "conta_saldo");
    // Text that is not a number must show up in the preview as invalid rather than being read as
    // zero.
    saldo->setText(QStringLiteral("abc"));
    EXPECT_EQ(resumo->text(), QStringLiteral("Ana Lima - Nubank • Banco • valor inválido"));
    // Brazilian notation: the dot groups thousands and the comma marks decimals, so this is
    // 1500.5, the value checked in the store after saving.
    saldo->setText(QStringLiteral("1.500,50"));
    EXPECT_EQ(resumo->text(), QStringLiteral("Ana Lima - Nubank • Banco • R$ 1.500,50"));

    // Pagamento marcado com data ilegível: erro e nada gravado.
    filho<QCheckBox>(p, "conta_programar")->setChecked(true);
    filho<QLineEdit>(p, "conta_pagamento_valor")->setText(QStringLiteral("3000"));
    // February has no day 31, so the date cannot be read. The account data itself is valid, which
    // leaves the date as the reason for the refusal.
    filho<QLineEdit>(p, "conta_pagamento_data")->setText(QStringLiteral("31/02"));
    filho<QPushButton>(p, "conta_salvar")->click();
    EXPECT_EQ(s.t.dialogos.ultima().tipo, "erro");
    // The account must not exist either: a bad payment date blocks the whole save, not just the
    // payment part.
    EXPECT_FALSE(s.app->db().obter_saldo_por_nome("Ana Lima - Nubank"));
    EXPECT_EQ(s.popup("popup_saldo"), p) << "o popup continua aberto";

    // Corrects the date in the same popup and saves again, which shows that a refused save leaves
    // the form usable with its other fields intact.
    filho<QLineEdit>(p, "conta_pagamento_data")->setText(QStringLiteral("05/04/2026"));
    filho<QPushButton>(p, "conta_salvar")->click();
    const auto nova = s.app->db().obter_saldo_por_nome("Ana Lima - Nubank");
    ASSERT_TRUE(nova);
    EXPECT_DOUBLE_EQ(nova->valor, 1500.5);
    EXPECT_TRUE(nova->proximo_pagamento_ativo);
    EXPECT_DOUBLE_EQ(nova->proximo_pagamento_valor, 3000.0);
    EXPECT_EQ(nova->proximo_pagamento_data.value_or(""), "2026-04-05");
    // The test never fills in a description, so "Holerite" is what the form supplies by itself.
    EXPECT_EQ(nova->proximo_pagamento_descricao, "Holerite");
    EXPECT_EQ(s.contas()->model()->rowCount(), 2) << "a tela de saldos foi redesenhada";

    // Editar: valores guardados em texto simples; marcado sem data desliga o pagamento.
    selecionar(s.contas(), {0});
    s.apertar("saldos_editar");
    QDialog* e = s.popup("popup_saldo");
    ASSERT_TRUE(e);
    EXPECT_EQ(filho<QLabel>(e, "popup_titulo")->text(), QStringLiteral("Editar conta / saldo"));
    // When editing, amounts come back with a decimal dot and no grouping, unlike the "1.500,50"
    // that was typed. The form must accept both notations, since this text is saved again below.
    EXPECT_EQ(filho<QLineEdit>(e, "conta_saldo")->text(), QStringLiteral("1500.5"));
    EXPECT_EQ(filho<QLineEdit>(e, "conta_pagamento_valor")->text(), QStringLiteral("3000.0"));
    EXPECT_EQ(filho<QLineEdit>(e, "conta_pagamento_data")->text(), QStringLiteral("05/04/2026"));
    EXPECT_TRUE(filho<QCheckBox>(e, "conta_programar")->isChecked());
    // Leaves the checkbox ticked and removes only the date. The save is accepted, but the payment
    // is switched off while the stored date stays as it was.
    filho<QLineEdit>(e, "conta_pagamento_data")->clear();
    filho<QPushButton>(e, "conta_salvar")->click();
    const auto editada = s.app->db().obter_saldo_por_nome("Ana Lima - Nubank");
    ASSERT_TRUE(editada);
    EXPECT_FALSE(editada->proximo_pagamento_ativo);
    EXPECT_EQ(editada->proximo_pagamento_data.value_or(""), "2026-04-05") << "o resto fica guardado";
}

TEST(TelaSaldos, ContaEmDinheiroFisicoPreencheOBanco) {
    // The bank is left empty on purpose: for physical cash the type takes its place, giving the
    // name "Beto - Dinheiro físico" used in the lookup below.
    TelaSaldos s([](Banco& b) { b.adicionar_saldo("Beto", "", "Dinheiro físico", 50.0); });
    std::string salvo;
    // Passing an id opens the form in edit mode, and the callback receives the saved name. The
    // callback writes to salvo by reference, so salvo must stay alive until the save has happened.
    QDialog* p = popup_saldo(
        *s.app, [&](const std::string& nome) { salvo = nome; },
        s.app->db().obter_saldo_por_nome("Beto - Dinheiro físico")->id);
    ASSERT_TRUE(p);
    auto* tipo = filho<QComboBox>(p, "conta_tipo");
    auto* banco = filho<QComboBox>(p, "conta_banco");
    EXPECT_EQ(tipo->currentText(), QStringLiteral("Dinheiro físico"));
    EXPECT_EQ(banco->itemText(0), QStringLiteral("Dinheiro físico"));
    // Moves away from cash and blanks the bank, so that the switch back has something to fill in.
    // Without this step the check would pass on the text that was already there.
    tipo->setCurrentText(QStringLiteral("Banco"));
    banco->setEditText(QString());
    tipo->setCurrentText(QStringLiteral("Dinheiro físico"));
    EXPECT_EQ(banco->currentText(), QStringLiteral("Dinheiro físico"));
    EXPECT_EQ(filho<QLabel>(p, "conta_resumo")->text(),
              QStringLiteral("Beto - Dinheiro físico • Dinheiro físico • R$ 50,00"));
    // Editing replaces the balance: 50 becomes 80, not 130. Saving through the add form sums
    // instead, as the test on adding to an existing account shows.
    filho<QLineEdit>(p, "conta_saldo")->setText(QStringLiteral("80"));
    filho<QPushButton>(p, "conta_salvar")->click();
    EXPECT_EQ(salvo, "Beto - Dinheiro físico") << "com callback, ela recebe o nome salvo";
    EXPECT_DOUBLE_EQ(s.saldo("Beto - Dinheiro físico"), 80.0);
}

TEST(TelaSaldos, TransferirESacarComPrevia) {
    TelaSaldos s([](Banco& b) {
        b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0);
        b.adicionar_saldo("Beto", "Inter", "Banco", 0.0);
    });
    s.apertar("saldos_transferir");
    QDialog* p = s.popup("popup_transferir");
    ASSERT_TRUE(p);
    auto* previa = filho<QLabel>(p, "transf_previa");
    auto* valor = filho<QLineEdit>(p, "transf_valor");
    // With two accounts the popup opens with a usable pair already chosen, so the test only has to
    // enter the amount.
    EXPECT_EQ(filho<QComboBox>(p, "transf_origem")->currentText(), QStringLiteral("Ana - Nubank"));
    EXPECT_EQ(filho<QComboBox>(p, "transf_destino")->currentText(), QStringLiteral("Beto - Inter"));
    valor->setText(QStringLiteral("300"));
    // The preview is computed from the form alone: 1000 available minus 300 gives 700, and nothing
    // has been written to the store yet.
    EXPECT_EQ(previa->text(), QStringLiteral("Saldo em conta • Origem: Ana - Nubank • Destino: Beto - Inter • Saldo "
                                             "disponível: R$ 1.000,00 • Após transferência: R$ 700,00"));
    // The colour is read from the q_texto property of the label, which lets the test check it
    // without painting anything.
    EXPECT_EQ(previa->property("q_texto").toString(), qcor(COR_TEXTO));

    // Acima do disponível: prévia vermelha com a linha a mais, e a loja recusa.
    valor->setText(QStringLiteral("5000"));
    // 1000 minus 5000 gives -4000. The preview keeps the negative result and adds the warning line
    // instead of hiding the figure.
    const QString acima =
        QString::fromUtf8("Após transferência: R$ -4.000,00\nValor acima do disponível para esta origem.");
    EXPECT_TRUE(previa->text().endsWith(acima)) << previa->text().toStdString();
    EXPECT_EQ(previa->property("q_texto").toString(), qcor(COR_VERMELHO));
    // The warning does not disable the button, so the confirmation reaches the refusal. The
    // balance must still be 1000 afterwards.
    filho<QPushButton>(p, "transf_confirmar")->click();
    EXPECT_EQ(s.t.dialogos.ultima().tipo, "erro");
    // Matches only one word of the message, so the test does not depend on the rest of the
    // wording.
    EXPECT_NE(s.t.dialogos.ultima().texto.find("insuficiente"), std::string::npos) << s.t.dialogos.ultima().texto;
    EXPECT_DOUBLE_EQ(s.saldo("Ana - Nubank"), 1000.0);

    // Sacar: o destino fica desligado e a prévia fala da retirada.
    auto* acao = filho<QComboBox>(p, "transf_acao");
    acao->setCurrentText(QStringLiteral("Sacar em dinheiro"));
    // Zero is the boundary of the "greater than zero" rule and must be refused for a withdrawal as
    // well.
    valor->setText(QStringLiteral("0"));
    EXPECT_FALSE(filho<QComboBox>(p, "transf_destino")->isEnabled());
    filho<QPushButton>(p, "transf_confirmar")->click();
    EXPECT_EQ(s.t.dialogos.ultima().texto, "Valor precisa ser maior que zero.");
    // The same popup goes on after the refusals: 1000 minus 50 previews 950, which is also the
    // stored balance after confirming.
    valor->setText(QStringLiteral("50"));
    EXPECT_EQ(previa->text(),
              QStringLiteral("Saldo em conta • Retirada em dinheiro de Ana - Nubank • Saldo disponível: "
                             "R$ 1.000,00 • Após retirada: R$ 950,00"));
    filho<QPushButton>(p, "transf_confirmar")->click();
    EXPECT_EQ(s.t.dialogos.ultima().titulo, "Pronto");
    EXPECT_EQ(s.t.dialogos.ultima().texto, "Retirada registrada: R$ 50,00 de Ana - Nubank.");
    EXPECT_DOUBLE_EQ(s.saldo("Ana - Nubank"), 950.0);

    // Transferir de verdade.
    s.apertar("saldos_transferir");
    // Retries while events are processed until the popup is found, and stores it in p, because the
    // earlier value belongs to the popup used for the withdrawal.
    QTRY_VERIFY((p = s.popup("popup_transferir")) != nullptr);
    filho<QLineEdit>(p, "transf_valor")->setText(QStringLiteral("300"));
    filho<QPushButton>(p, "transf_confirmar")->click();
    EXPECT_EQ(s.t.dialogos.ultima().texto, "Transferência concluída: R$ 300,00 de Ana - Nubank para Beto - Inter.");
    // The withdrawal had left 950, so sending 300 leaves 650, and Beto goes from 0 to 300.
    EXPECT_DOUBLE_EQ(s.saldo("Ana - Nubank"), 650.0);
    EXPECT_DOUBLE_EQ(s.saldo("Beto - Inter"), 300.0);
    EXPECT_EQ(linha(s.contas(), 0).at(5), QStringLiteral("R$ 650,00")) << "a tela foi redesenhada";
}

TEST(TelaSaldos, SemContasSoAvisaEPainelAbreOFormulario) {
    TelaSaldos vazio;
    vazio.apertar("saldos_transferir");
    EXPECT_EQ(vazio.t.dialogos.ultima().tipo, "aviso");
    EXPECT_EQ(vazio.t.dialogos.ultima().texto, "Cadastre uma conta/saldo antes de sacar ou transferir.");
    // The warning replaces the popup: without accounts there is no origin to choose, so nothing
    // opens.
    EXPECT_EQ(vazio.popup("popup_transferir"), nullptr);
    // O botão do painel abre o mesmo formulário de conta.
    vazio.app->mostrar_inicio();
    // The button's object name carries its visible label, so changing the label on the panel
    // breaks this lookup.
    vazio.apertar("acao_+ Adicionar saldo");
    QDialog* p = vazio.popup("popup_saldo");
    ASSERT_TRUE(p);
    // A new account starts from zero rather than from an empty field.
    EXPECT_EQ(filho<QLineEdit>(p, "conta_saldo")->text(), QStringLiteral("0"));
}

TEST(TelaSaldos, ProventosSemDinheiroEsvaziaAsCaixas) {
    TelaSaldos s([](Banco& b) { b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0); });
    QDialog* p = popup_sacar_transferir_saldo(*s.app);
    // The only account is taken as the origin and is not offered as its own destination, hence the
    // empty list.
    ASSERT_TRUE(p);
    // Uma conta só: nenhum destino, e a loja recusa a transferência.
    EXPECT_EQ(filho<QComboBox>(p, "transf_destino")->count(), 0);
    filho<QLineEdit>(p, "transf_valor")->setText(QStringLiteral("10"));
    filho<QPushButton>(p, "transf_confirmar")->click();
    EXPECT_EQ(s.t.dialogos.ultima().texto, "Escolha a conta de destino.");

    // Ana has 1000 in the account but no income recorded, so changing the kind of balance must
    // empty both boxes and not keep the old choice on display.
    filho<QComboBox>(p, "transf_origem_tipo")->setCurrentText(QStringLiteral("Saldo de proventos"));
    EXPECT_TRUE(filho<QComboBox>(p, "transf_origem")->currentText().isEmpty());
    EXPECT_EQ(filho<QComboBox>(p, "transf_origem")->count(), 0);
    EXPECT_TRUE(filho<QComboBox>(p, "transf_destino")->currentText().isEmpty());
    auto* previa = filho<QLabel>(p, "transf_previa");
    EXPECT_TRUE(previa->text().startsWith(QStringLiteral("Nenhuma conta possui saldo de proventos disponível.")));
    EXPECT_EQ(previa->property("q_texto").toString(), qcor(COR_AMARELO));
    filho<QPushButton>(p, "transf_confirmar")->click();
    EXPECT_EQ(s.t.dialogos.ultima().tipo, "erro");
    // Origin and destination are both missing at this point, and the message about the origin is
    // the one that comes up.
    EXPECT_EQ(s.t.dialogos.ultima().texto, "Escolha uma conta de origem válida.");
    EXPECT_DOUBLE_EQ(s.saldo("Ana - Nubank"), 1000.0);
}

TEST(TelaSaldos, InvestirSaldoNumaSoTransacao) {
    TelaSaldos s([](Banco& b) { b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0); });
    selecionar(s.contas(), {0});
    s.apertar("saldos_investir");
    QDialog* p = s.popup("popup_investir");
    ASSERT_TRUE(p);
    EXPECT_EQ(filho<QLabel>(p, "investir_origem")->text(),
              QStringLiteral("Origem: Ana - Nubank | Disponível: R$ 1.000,00"));
    // The date starts as today according to the test clock.
    EXPECT_EQ(filho<QLineEdit>(p, "investir_data")->text(), QStringLiteral("10/03/2026"));
    auto* codigo = filho<QComboBox>(p, "investir_codigo");
    EXPECT_EQ(codigo->findText(QStringLiteral("MXRF11")) >= 0, true);
    auto* valor = filho<QLineEdit>(p, "investir_valor");
    auto* salvar = filho<QPushButton>(p, "investir_salvar");
    auto* tipo = filho<QComboBox>(p, "investir_tipo");

    // One refused attempt: the field contents to enter and the message expected in return.
    struct Caso {
        const char* tipo;
        const char* nome;
        const char* valor;
        const char* data;
        std::string mensagem;  // vazio: a mensagem da própria loja
    };
    // The cases sit right at the limits: 1000,01 is one cent above the balance of 1000,00, and
    // 11/03 is one day after today. The FII case has a name but no ticker, which that type
    // requires.
    const Caso recusas[] = {
        {"CDB", "CDB X", "0", "10/03/2026", "Valor precisa ser maior que zero."},
        {"CDB", "CDB X", "1000,01", "10/03/2026", "Saldo insuficiente. Disponível: R$ 1.000,00"},
        {"CDB", "CDB X", "100", "11/03/2026", "A data da aplicação não pode ser maior que hoje."},
        {"FII", "Fundo imobiliário", "100", "10/03/2026",
         "Informe ou selecione o ticker/código do ativo. Ex.: MXRF11, PETR4, IVVB11, AAPL34."},
        {"CDB", "", "400", "", ""},  // sem nome: a inclusão recusa dentro da transação
    };
    for (const Caso& c : recusas) {
        tipo->setCurrentText(QString::fromUtf8(c.tipo));
        filho<QLineEdit>(p, "investir_nome")->setText(QString::fromUtf8(c.nome));
        valor->setText(QString::fromUtf8(c.valor));
        filho<QLineEdit>(p, "investir_data")->setText(QString::fromUtf8(c.data));
        // Remembers the number of dialogs so that each attempt must add exactly one. Comparing the
        // text alone could be satisfied by a message from an earlier attempt.
        const auto antes = s.t.dialogos.chamadas.size();
        salvar->click();
        ASSERT_EQ(s.t.dialogos.chamadas.size(), antes + 1) << c.valor;
        EXPECT_EQ(s.t.dialogos.ultima().tipo, "erro");
        if (!c.mensagem.empty()) {
            EXPECT_EQ(s.t.dialogos.ultima().texto, c.mensagem);
        }
        // Checked after each refusal, together with the empty investment list. In the last case
        // 400 is within the balance, so the debit has to be undone along with the failed
        // insertion.
        EXPECT_DOUBLE_EQ(s.saldo("Ana - Nubank"), 1000.0) << "o saldo fica intacto";
        EXPECT_TRUE(s.app->db().listar_investimentos().empty());
    }

    // The loop left the date field blank and nothing here fills it in again, so this successful
    // save also covers an application without a typed date.
    tipo->setCurrentText(QStringLiteral("CDB"));
    filho<QLineEdit>(p, "investir_nome")->setText(QStringLiteral("CDB Banco X"));
    valor->setText(QStringLiteral("400"));
    salvar->click();
    EXPECT_EQ(s.t.dialogos.ultima().titulo, "Pronto");
    EXPECT_EQ(s.t.dialogos.ultima().texto, "Saldo investido e lançado em investimentos.");
    // 1000 minus 400 leaves 600, and the same 400 appears as the applied value of a single lot
    // linked to the source account.
    EXPECT_DOUBLE_EQ(s.saldo("Ana - Nubank"), 600.0);
    const auto lotes = s.app->db().listar_investimentos();
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].nome, "CDB Banco X");
    EXPECT_EQ(lotes[0].conta_vinculada, "Ana - Nubank");
    EXPECT_DOUBLE_EQ(lotes[0].valor_aplicado, 400.0);
    const auto movs = s.app->db().listar_movimentacoes(5);
    ASSERT_FALSE(movs.empty());
    // Entry 0 is the latest movement, so the application is recorded after the entry for adding
    // the account.
    EXPECT_EQ(movs[0].tipo, "Aplicação em investimento");
    EXPECT_EQ(movs[0].descricao, "Aplicação em CDB Banco X");
    EXPECT_EQ(movs[0].observacao, "Valor saiu do saldo e foi lançado em investimentos.");
    EXPECT_EQ(linha(s.contas(), 0).at(5), QStringLiteral("R$ 600,00"));
}

TEST(TelaSaldos, DetalhesComSaldoNaDataEResumoPorTitular) {
    TelaSaldos s([](Banco& b) {
        const auto id = b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0);
        b.adicionar_saldo("Ana", "Inter", "Banco", 20.0);
        b.adicionar_saldo("beto", "Caixa", "Banco", 5.0);
        // The statement value takes over as the balance: 1000 becomes 800, and the transfer of 100
        // leaves the 700 shown in the details.
        b.registrar_saldo_historico(id, "2026-01-31", 800.0, "extrato");
        b.transferir_saldo("Ana - Nubank", "Ana - Inter", 100.0);
        // Does not involve Ana - Nubank, so it must not appear in that account's movements. It
        // leaves Ana - Inter with 20 + 100 - 10 = 110 and beto - Caixa with 5 + 10 = 15.
        b.transferir_saldo("Ana - Inter", "beto - Caixa", 10.0);
    });
    // Enter na tabela abre os detalhes da primeira selecionada.
    QTableView* t = s.contas();
    ASSERT_EQ(linha(t, 1).at(3), QStringLiteral("Ana - Nubank"));
    selecionar(t, {1});
    QTest::keyClick(t, Qt::Key_Return);
    QDialog* p = s.popup("popup_detalhes_conta");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Detalhes da conta - Ana - Nubank"));
    EXPECT_EQ(filho<QLabel>(p, "linha_conta")->text(),
              QStringLiteral("Titular: Ana • Banco/descrição: Nubank • Tipo: Banco • Saldo atual: R$ 700,00"));
    auto* resultado = filho<QLabel>(p, "resultado_consulta");
    // The result is filled in as soon as the popup opens, before the button is pressed, and names
    // the statement it came from.
    EXPECT_EQ(resultado->text(), QStringLiteral("R$ 800,00 (segundo extrato de 31/01/2026)"));
    auto* data = filho<QLineEdit>(p, "data_consulta");
    auto* consultar = filho<QPushButton>(p, "botao_consultar");
    // Falls before the only statement, so there is nothing to anchor the answer. The current
    // balance is given instead, and the text says it is an estimate.
    data->setText(QStringLiteral("01/01/2026"));
    consultar->click();
    EXPECT_EQ(resultado->text(),
              QStringLiteral("R$ 700,00 (estimado pelo saldo atual -- sem extrato daquela época importado)"));
    data->setText(QStringLiteral("99/99"));
    consultar->click();
    EXPECT_EQ(resultado->text(), QStringLiteral("Data inválida."));
    auto* ancoras = filho<QTableView>(p, "tabela_ancoras");
    ASSERT_EQ(ancoras->model()->rowCount(), 1);
    EXPECT_EQ(linha(ancoras, 0), (QStringList{"31/01/2026", "R$ 800,00", "extrato"}));
    // Só a movimentação que passa por esta conta.
    auto* movs = filho<QTableView>(p, "tabela_movimentos_conta");
    ASSERT_GE(movs->model()->rowCount(), 2);
    EXPECT_EQ(linha(movs, 0).at(4), QStringLiteral("Ana - Nubank")) << "a transferência, a mais nova";
    // The name may be in any column, since the account can be origin or destination, so the whole
    // row is joined before searching.
    for (int i = 0; i < movs->model()->rowCount(); ++i)
        EXPECT_TRUE(linha(movs, i).join(QLatin1Char('|')).contains(QStringLiteral("Ana - Nubank")));
    // QPointer becomes null when the dialog is destroyed, which may happen only after the click
    // returns. The wait therefore proves that closing really deletes it.
    const QPointer<QDialog> detalhes(p);
    filho<QPushButton>(p, "botao_fechar")->click();
    QTRY_VERIFY(detalhes.isNull());

    // Uma conta sem extratos, cadastrada hoje: antes disso não havia nada nela.
    QDialog* inter = popup_detalhes_conta(*s.app, "Ana - Inter");
    ASSERT_TRUE(inter);
    // Differs from the estimate above: with no statement at all and a date before the account was
    // registered, the answer is zero and the creation date is given as the reason.
    filho<QLineEdit>(inter, "data_consulta")->setText(QStringLiteral("01/01/2020"));
    filho<QPushButton>(inter, "botao_consultar")->click();
    EXPECT_EQ(filho<QLabel>(inter, "resultado_consulta")->text(),
              QStringLiteral("R$ 0,00 (conta criada em 10/03/2026)"));
    filho<QPushButton>(inter, "botao_fechar")->click();

    // An empty or unknown name yields a null pointer, so callers must check the result before
    // using it.
    EXPECT_EQ(popup_detalhes_conta(*s.app, ""), nullptr);
    EXPECT_EQ(popup_detalhes_conta(*s.app, "Não existe"), nullptr);
    EXPECT_EQ(s.t.dialogos.ultima().texto, "Conta não encontrada.");

    QDialog* r = popup_resumo_contas_por_pessoa(*s.app);
    auto* tr = filho<QTableView>(r, "tabela_resumo_pessoas");
    // Each holder gets a TOTAL row followed by one row per account: 1 + 2 for Ana and 1 + 1 for
    // beto. Ana's total is 700 + 110 = 810.
    ASSERT_EQ(tr->model()->rowCount(), 5);
    EXPECT_EQ(linha(tr, 0), (QStringList{"Ana", "TOTAL", "", "R$ 810,00"}));
    EXPECT_EQ(linha(tr, 3), (QStringList{"beto", "TOTAL", "", "R$ 15,00"}));
    // The holder column is blank on account rows, because the TOTAL row above already names the
    // person.
    EXPECT_EQ(linha(tr, 4), (QStringList{"", "Caixa", "Banco", "R$ 15,00"}));
}

TEST(TelaSaldos, ProventosDeUmaContaEInvestirPelaTelaDeInvestimentos) {
    TelaSaldos s([](Banco& b) {
        b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0);
        b.adicionar_saldo("Beto", "Inter", "Banco", 0.0);
        // Income is tracked through movements linked to the account, so this entry alone gives Ana
        // - Nubank 40 in income available to transfer.
        b.registrar_movimentacao("Provento recebido", "Rendimento MXRF11", 40.0, "MXRF11", "Ana - Nubank");
    });
    QDialog* p = popup_sacar_transferir_saldo(*s.app);
    ASSERT_TRUE(p);
    filho<QComboBox>(p, "transf_origem_tipo")->setCurrentText(QStringLiteral("Saldo de proventos"));
    filho<QLineEdit>(p, "transf_valor")->setText(QStringLiteral("10"));
    EXPECT_EQ(filho<QLabel>(p, "transf_previa")->text(),
              QStringLiteral("Saldo de proventos • Origem: Ana - Nubank • Destino: Beto - Inter • Proventos "
                             "disponíveis: R$ 40,00 • Após transferência: R$ 30,00"));
    filho<QPushButton>(p, "transf_confirmar")->click();
    EXPECT_EQ(s.t.dialogos.ultima().texto,
              "Transferência de proventos concluída: R$ 10,00 de Ana - Nubank para Beto - Inter.");
    // 40 minus the 10 transferred leaves 30, the same figure the preview had announced.
    EXPECT_DOUBLE_EQ(s.app->db().saldo_proventos_conta("Ana - Nubank"), 30.0);

    // "Investir este saldo" leva à tela de investimentos com a explicação.
    p = popup_sacar_transferir_saldo(*s.app);
    ASSERT_TRUE(p);
    filho<QComboBox>(p, "transf_acao")->setCurrentText(QStringLiteral("Investir este saldo"));
    EXPECT_TRUE(filho<QLabel>(p, "transf_previa")
                    ->text()
                    .startsWith(QStringLiteral("Saldo em conta • Para investir, escolha a conta Ana - Nubank na área "
                                               "de Investimentos > Aplicar usando saldo da conta.")));
    // This action moves no money: confirming only shows the explanation and switches to the
    // investments screen.
    filho<QPushButton>(p, "transf_confirmar")->click();
    EXPECT_EQ(s.t.dialogos.ultima().titulo, "Investir saldo");
    EXPECT_EQ(s.app->menu_ativo(), QStringLiteral("Investimentos"));
}

TEST(TelaSaldos, AdicionarAContaExistenteMantemOPagamentoProgramado) {
    TelaSaldos s([](Banco& b) {
        b.adicionar_saldo("Carla", "Itaú", "Banco", 5.0);
        b.definir_pagamento_programado("Carla - Itaú", true, 4000.0, "2026-04-05", "Holerite");
    });
    // Called without an id, so this is the add form even though the account typed below already
    // exists.
    QDialog* p = popup_saldo(*s.app);
    ASSERT_TRUE(p);
    filho<QComboBox>(p, "conta_titular")->setEditText(QStringLiteral("Carla"));
    filho<QComboBox>(p, "conta_banco")->setEditText(QStringLiteral("Itaú"));
    filho<QLineEdit>(p, "conta_saldo")->setText(QStringLiteral("10"));
    filho<QPushButton>(p, "conta_salvar")->click();
    const auto c = s.app->db().obter_saldo_por_nome("Carla - Itaú");
    ASSERT_TRUE(c);
    // The name matches an existing account, so the typed amount is added to it: 5 + 10 = 15. The
    // single row checked at the end shows that no duplicate was created.
    EXPECT_DOUBLE_EQ(c->valor, 15.0);
    EXPECT_TRUE(c->proximo_pagamento_ativo) << "o formulário de adicionar não mostra o pagamento; ele continua";
    EXPECT_EQ(s.app->db().listar_saldos().size(), 1u);
}

// Uma leitura opcional da tela que falha (o histórico do banco, aqui sem a sua tabela) não derruba a
// tela nem abre aviso: a tabela fica vazia e a falha vai para o registro.
TEST(TelaSaldos, HistoricoQueNaoPodeSerLidoFicaVazioEVaiParaORegistro) {
    TelaSaldos s([](Banco& b) { b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0); });
    {
        // Opens a second connection to the same database file, behind the application's back. The
        // inner block closes it before the screen is drawn again.
        SQLite::Database raw(s.pessoa.db_path, SQLite::OPEN_READWRITE);
        raw.exec("ALTER TABLE movimentacoes RENAME TO movimentacoes_fora");
    }
    // Draws the screen again so that the history is read with its table gone. The accounts come
    // from another table and must still be listed.
    s.app->mostrar_saldos();
    EXPECT_EQ(s.t.dialogos.contar("erro"), 0u);
    EXPECT_EQ(s.contas()->model()->rowCount(), 1);
    EXPECT_EQ(filho<QTableView>(s.app->conteudo(), "tabela_historico_banco")->model()->rowCount(), 0);
    std::ifstream f(s.t.amb.caminhos.migration_log, std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    // The log must carry both the label of the reading that failed and the table name, so the
    // cause can be found even though nobody saw a message.
    EXPECT_NE(log.find("tela: histórico do banco"), std::string::npos) << log;
    EXPECT_NE(log.find("movimentacoes"), std::string::npos) << log;
}
