// A tela "Importar fatura" sobre uma loja real, com o escolhedor de arquivos respondido com os
// arquivos de exemplo dos importadores: grupos de cartão (dígitos digitados, dígitos vindos do
// arquivo, cartão criado pelo formulário), extrato só de compras no débito, conta do extrato e o
// saldo, nada novo para gravar, desfazer a última confirmação e o histórico.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/erros.h"
#include "core/valores.h"
#include "importadores/registro.h"
#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/modelo_linhas.h"
#include "ui/quillora_app.h"
#include "ui/trabalho_em_fundo.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

// Builds the path of a sample file from the QUILLORA_DADOS_TESTE directory. With the variable set
// to "/x", "a.csv" becomes "/x/importadores/a.csv". A missing variable is reported with EXPECT,
// which does not stop the function, so the fallback to "." below is what keeps a null pointer out
// of std::string.
std::string dados(const std::string& nome) {
    const char* base = std::getenv("QUILLORA_DADOS_TESTE");
    EXPECT_NE(base, nullptr) << "QUILLORA_DADOS_TESTE não definida";
    return std::string(base ? base : ".") + "/importadores/" + nome;
}

// Compared as a whole against column 6 of the table of entries, so any change to the wording on
// the screen has to be repeated here.
const QString JA_IMPORTADO = QStringLiteral("Já importado antes (será ignorado)");

// Uma conta com um cartão de final 1234 e outro de final 4321.
void contas_e_cartoes(Banco& b) {
    // The cards below and the later balance lookups refer to this account as "Ana - Nubank", the
    // two first arguments joined. The balance of 1000.0 is the starting point that the balance
    // tests compare with or add to.
    b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0);
    // The name is left empty, so the tests ask the store for it through cartao_de instead of
    // spelling it out. The digits are what tells the two cards apart: 1234 is the one typed by
    // hand in most tests, 4321 is the one that the Inter invoice brings.
    b.adicionar_cartao({.nome = "",
                        .limite = 5000.0,
                        .fechamento = "3",
                        .vencimento = "10",
                        .banco_vinculado = "Ana - Nubank",
                        .ultimos_digitos = "1234"});
    b.adicionar_cartao({.nome = "",
                        .limite = 5000.0,
                        .fechamento = "3",
                        .vencimento = "10",
                        .banco_vinculado = "Ana - Nubank",
                        .ultimos_digitos = "4321",
                        .tipo = "Virtual"});
}

// Each test builds its own window over its own prepared store and lands directly on the import
// screen. The helpers look widgets up by object name at the moment of the call and keep no
// pointers, so they can still be used after the screen has changed its content.
struct Janela : JanelaSobreLoja {
    // The function given as preparar fills the store; it goes to the base class, so the data is in
    // place before the import screen is opened in the body. Tests that need other data, such as an
    // account without cards, pass their own function.
    explicit Janela(const std::function<void(Banco&)>& preparar = contas_e_cartoes)
        : JanelaSobreLoja(preparar, OpcoesJanela{.novidades_vistas = true}) {
        app->mostrar_importar_fatura();
    }
    QWidget* tela() { return app->conteudo(); }
    template <class T>
    T* w(const char* nome) {
        return filho<T>(tela(), nome);
    }
    ModeloLinhas* lancamentos() { return modelo_de(w<QTableView>("importar_tabela")); }
    ModeloLinhas* historico() { return modelo_de(w<QTableView>("importar_historico")); }
    QString resumo() { return w<QLabel>("importar_resumo")->text(); }
    // The digits must belong to a registered card, because the result of the lookup is
    // dereferenced directly.
    std::string cartao_de(const std::string& digitos) { return db().buscar_cartao_por_digitos(digitos)->nome; }

    // Answers the file chooser with the files, presses "Escolher arquivo(s)" and waits for the
    // analysis (the progress window gone and the summary changed).
    bool escolher(const std::vector<std::string>& nomes) {
        // Turns sample file names into full paths, keeping their order; the order matters to tests
        // that expect rows or card groups to follow the files.
        std::vector<std::string> caminhos;
        for (const auto& n : nomes) caminhos.push_back(dados(n));
        return escolher_caminhos(caminhos);
    }
    bool escolher_caminhos(const std::vector<std::string>& caminhos) {
        // The answer has to be queued before the click, since the chooser asks for it while the
        // click is being handled. The summary and the number of dialogs are also recorded
        // beforehand, so that the wait below compares with the state before this choice.
        t.dialogos.respostas_arquivos.push_back(caminhos);
        const QString antes = resumo();
        const std::size_t chamadas = t.dialogos.chamadas.size();
        w<QPushButton>("importar_escolher")->click();
        return esperar_ate([&] {
            // One more dialog is the chooser itself. After that, either the summary has changed or
            // a second dialog has appeared, such as the warning about unreadable files. With 3
            // calls before the click, 4 means that the chooser was answered and 5 that something
            // else was shown. The second condition covers a choice that leaves the summary with
            // the same text.
            return !dialogo_aberto("popup_progresso") && t.dialogos.chamadas.size() > chamadas &&
                   (resumo() != antes || t.dialogos.chamadas.size() > chamadas + 1);
        });
    }
    // Presses "Confirmar importação" answering yes and waits for the final message.
    bool confirmar(const std::string& titulo_final = "Importação concluída") {
        // Queued first because the question consumes it during the click. The wait then looks at
        // the title of the latest dialog, so a refusal such as "Cartões pendentes" makes it time
        // out and return false, and the ASSERT_TRUE in the caller stops the test.
        t.dialogos.respostas_sim_nao.push_back(true);
        w<QPushButton>("importar_confirmar")->click();
        return esperar_ate([&] { return t.dialogos.ultima().titulo == titulo_final; });
    }
    // The widgets of card group i.
    QWidget* grupo(int i) { return w<QWidget>(QStringLiteral("grupo_cartao_%1").arg(i).toUtf8().constData()); }
};

// Searches for a plain QWidget and casts it afterwards, so a missing widget and one that is not a
// label both give an empty string. The comparison in the test then fails with a readable message
// instead of dereferencing null. The group itself must not be null, which is why the tests assert
// it first.
QString texto_de(QWidget* grupo, const char* nome) {
    if (auto* l = qobject_cast<QLabel*>(grupo->findChild<QWidget*>(QString::fromUtf8(nome)))) return l->text();
    return {};
}

}  // namespace

// Before any file is chosen there is nothing to confirm and no confirmation to undo, so both
// buttons must start disabled.
TEST(TelaImportar, ComecaVaziaComHistoricoEBotoesDesligados) {
    Janela j;
    EXPECT_EQ(j.resumo(), QStringLiteral("Escolha um arquivo para começar."));
    EXPECT_EQ(j.w<RotuloValor>("importar_arquivo")->texto_inteiro(), QStringLiteral("Nenhum arquivo selecionado."));
    EXPECT_FALSE(j.w<QPushButton>("importar_confirmar")->isEnabled());
    EXPECT_FALSE(j.w<QPushButton>("importar_desfazer")->isEnabled());
    // Os widgets da tela aparecem no laço de eventos seguinte ao desenho.
    QTRY_VERIFY(j.w<QWidget>("importar_caixa_cartoes")->isVisible());
    // isVisibleTo tells whether the box would be shown if the screen were, so unlike isVisible
    // above it gives the answer without waiting for the event loop.
    EXPECT_FALSE(j.w<QWidget>("importar_caixa_conta")->isVisibleTo(j.tela()));
    EXPECT_EQ(j.w<QLabel>("importar_sem_cartoes")->text(),
              QStringLiteral("Nenhum cartão pra revisar ainda -- escolha um arquivo com despesas."));
    // Cancelar o escolhedor não muda nada.
    j.w<QPushButton>("importar_escolher")->click();
    // No answer was queued for the chooser, which stands for a cancel. The call is still recorded,
    // and this shows that the button did open the chooser.
    EXPECT_EQ(j.t.dialogos.ultima().tipo, "abrir_arquivos");
    EXPECT_EQ(j.resumo(), QStringLiteral("Escolha um arquivo para começar."));
}

// Follows one invoice through the whole cycle: analysis, refusal while the card is unresolved,
// digits that pick the card, confirmation, stored result and a second analysis that finds
// everything already imported. The steps depend on each other, so their order cannot be changed.
TEST(TelaImportar, FaturaNubankDigitosDigitadosEscolhemOCartaoEConfirmaGrava) {
    Janela j;
    ASSERT_TRUE(j.escolher({"Nubank_2026-09-08.csv"}));
    EXPECT_EQ(j.w<RotuloValor>("importar_arquivo")->texto_inteiro(), QStringLiteral("Nubank_2026-09-08.csv"));
    ModeloLinhas* m = j.lancamentos();
    ASSERT_GT(m->rowCount(), 0);
    // QString::arg replaces every occurrence of %1 at once, so found and new must both equal the
    // row count. With 12 rows the text has to say 12 found, 12 new and 0 imported before.
    EXPECT_TRUE(j.resumo().startsWith(QStringLiteral("1 arquivo(s) analisado(s)  |  %1 lançamento(s) encontrado(s)  |  "
                                                     "%1 novo(s)  |  0 já importado(s) antes")
                                          .arg(m->rowCount())))
        << j.resumo().toStdString();
    for (int i = 0; i < m->rowCount(); ++i) EXPECT_EQ(m->texto(i, 6), QStringLiteral("Novo"));
    // A compra "Parcela 2/3" e a "3/3" chegam sem as anteriores: o aviso diz que elas serão estimadas.
    EXPECT_TRUE(
        j.w<QLabel>("importar_avisos")
            ->toolTip()
            .contains(QStringLiteral("Nubank_2026-09-08.csv: 2 compra(s) parcelada(s) sem as parcelas anteriores "
                                     "no arquivo: as parcelas que faltam serão lançadas como estimadas.")))
        << j.w<QLabel>("importar_avisos")->toolTip().toStdString();
    // The button is enabled by the presence of new entries alone; the cards are checked when it is
    // pressed, as the refusal further down shows.
    EXPECT_TRUE(j.w<QPushButton>("importar_confirmar")->isEnabled());

    // Um só grupo, sem cartão no arquivo, e nenhuma caixa de conta (só há despesas e pagamentos da fatura).
    QWidget* g = j.grupo(0);
    ASSERT_TRUE(g);
    // Uses findChild directly because null is the expected result here: one file without card
    // digits must produce exactly one group.
    EXPECT_EQ(j.tela()->findChild<QWidget*>(QStringLiteral("grupo_cartao_1")), nullptr);
    EXPECT_FALSE(j.w<QWidget>("importar_caixa_conta")->isVisibleTo(j.tela()));
    EXPECT_EQ(g->findChild<RotuloValor*>(QStringLiteral("grupo_rotulo"))->texto_inteiro(),
              QStringLiteral("Cartão não identificado no arquivo"));
    auto* digitos = g->findChild<QLineEdit*>(QStringLiteral("grupo_digitos"));
    auto* combo = g->findChild<QComboBox*>(QStringLiteral("grupo_cartao"));
    EXPECT_EQ(digitos->text(), QString());
    EXPECT_EQ(texto_de(g, "grupo_status"), QStringLiteral("Preencha os 4 últimos dígitos"));
    // The entry for creating a card has to stay last, because the test that creates one reaches it
    // with the End key.
    EXPECT_EQ(combo->itemText(combo->count() - 1), QStringLiteral("+ Criar cartão novo..."));

    // Sem os cartões resolvidos nada é gravado.
    j.w<QPushButton>("importar_confirmar")->click();
    // Read right after the click without waiting, so the refusal has to be shown before any
    // background work starts.
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Cartões pendentes");
    EXPECT_TRUE(j.db().listar_importacoes().empty());

    // Typing the fourth digit is enough: the screen finds the card by its digits, selects it in
    // the combo and turns the status to OK, without touching the combo.
    teclar(digitos, QStringLiteral("1234"));
    EXPECT_EQ(combo->currentText(), QString::fromStdString(j.cartao_de("1234")));
    EXPECT_EQ(texto_de(g, "grupo_status"), QStringLiteral("OK"));

    ASSERT_TRUE(j.confirmar());
    // The report is the last dialog and the question is the one before it, hence size() - 2.
    // Another dialog opened between the two would shift this index.
    const std::string pergunta = j.t.dialogos.chamadas[j.t.dialogos.chamadas.size() - 2].texto;
    EXPECT_EQ(pergunta, "Vai gravar " + std::to_string(m->rowCount()) +
                            " lançamento(s) novo(s), de 1 arquivo(s). Dá pra desfazer logo em seguida se algo estiver "
                            "errado. Continuar?");
    const std::string relatorio = j.t.dialogos.ultima().texto;
    EXPECT_NE(relatorio.find("gravadas, de 1 arquivo(s)."), std::string::npos) << relatorio;
    EXPECT_NE(relatorio.find("parcela(s) futura(s) foram projetadas automaticamente"), std::string::npos) << relatorio;
    // This file has only card entries, so no account was involved and the report must not mention
    // a balance.
    EXPECT_EQ(relatorio.find("Saldo de"), std::string::npos) << relatorio;
    EXPECT_TRUE(
        relatorio.ends_with("Se algo estiver errado, use \"Desfazer última importação\" logo abaixo (desfaz "
                            "todos os arquivos desta confirmação)."));
    const auto lotes = j.db().listar_importacoes();
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].arquivo_nome, "Nubank_2026-09-08.csv");
    EXPECT_EQ(lotes[0].fonte, "nubank_csv");
    // As despesas caem no cartão escolhido.
    const auto d = j.db().listar_despesas();
    ASSERT_FALSE(d.empty());
    // value_or turns an expense without a card into an empty name, which fails the comparison with
    // the name of the expense in the message instead of throwing. The loop also covers the
    // projected future installments, since they are listed with the other expenses.
    for (const auto& x : d) EXPECT_EQ(x.cartao_nome.value_or(""), j.cartao_de("1234")) << x.nome;
    EXPECT_FALSE(j.w<QPushButton>("importar_confirmar")->isEnabled());
    EXPECT_TRUE(j.w<QPushButton>("importar_desfazer")->isEnabled());
    ASSERT_EQ(j.historico()->rowCount(), 1);
    EXPECT_EQ(j.historico()->texto(0, 5), QStringLiteral("Ativa"));

    // Analisar de novo: tudo em cinza, nada a confirmar.
    j.w<QPushButton>("importar_analisar")->click();
    // The analysis runs in the background, so the loop below is only meaningful once the progress
    // window is gone and the first row shows its new status.
    QTRY_VERIFY(!dialogo_aberto("popup_progresso") && j.lancamentos()->texto(0, 6) == JA_IMPORTADO);
    for (int i = 0; i < j.lancamentos()->rowCount(); ++i) {
        EXPECT_EQ(j.lancamentos()->texto(i, 6), JA_IMPORTADO);
        EXPECT_EQ(j.lancamentos()->data(j.lancamentos()->index(i, 0), Qt::ForegroundRole).value<QColor>(),
                  QColor(0x94, 0xa3, 0xb8));
    }
    EXPECT_FALSE(j.w<QPushButton>("importar_confirmar")->isEnabled());
}

// Covers both directions of the link between digits and card. The file brings 4321, which selects
// the second card without typing; picking another card in the combo then has to rewrite the digits
// field.
TEST(TelaImportar, FaturaInterChegaComOsDigitosEOCartaoJaEscolhido) {
    Janela j;
    ASSERT_TRUE(j.escolher({"fatura_inter_agosto.csv"}));
    QWidget* g = j.grupo(0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->findChild<RotuloValor*>(QStringLiteral("grupo_rotulo"))->texto_inteiro(),
              QStringLiteral("Como veio no arquivo: '4321'"));
    EXPECT_EQ(g->findChild<QLineEdit*>(QStringLiteral("grupo_digitos"))->text(), QStringLiteral("4321"));
    EXPECT_EQ(g->findChild<QComboBox*>(QStringLiteral("grupo_cartao"))->currentText(),
              QString::fromStdString(j.cartao_de("4321")));
    EXPECT_EQ(texto_de(g, "grupo_status"), QStringLiteral("OK"));

    // Escolher outro cartão traz os dígitos dele.
    auto* combo = g->findChild<QComboBox*>(QStringLiteral("grupo_cartao"));
    // The key goes to the combo as a user would press it. Home selects the first entry, which is
    // the card ending in 1234, so the choice passes through the same signals as a real one.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    EXPECT_EQ(combo->currentText(), QString::fromStdString(j.cartao_de("1234")));
    EXPECT_EQ(g->findChild<QLineEdit*>(QStringLiteral("grupo_digitos"))->text(), QStringLiteral("1234"));
    EXPECT_EQ(texto_de(g, "grupo_status"), QStringLiteral("OK"));
}

TEST(TelaImportar, CartaoCriadoPeloFormularioResolveOGrupo) {
    // The store has an account but no cards, so no digits can match and the group can be resolved
    // only by creating a card.
    Janela j([](Banco& b) { b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0); });
    ASSERT_TRUE(j.escolher({"Nubank_2026-09-08.csv"}));
    QWidget* g = j.grupo(0);
    ASSERT_TRUE(g);
    teclar(g->findChild<QLineEdit*>(QStringLiteral("grupo_digitos")), QStringLiteral("7777"));
    EXPECT_EQ(texto_de(g, "grupo_status"), QStringLiteral("Escolha o cartão (ou crie um novo)"));
    auto* combo = g->findChild<QComboBox*>(QStringLiteral("grupo_cartao"));
    combo->setFocus();
    // End moves to the last entry, "+ Criar cartão novo...", and selecting it is what opens the
    // form.
    QTest::keyClick(combo, Qt::Key_End);
    QDialog* p = nullptr;
    // The assignment is inside the condition so that each poll looks for the window again and p
    // ends up holding the one that was found.
    QTRY_VERIFY((p = dialogo_aberto("popup_cartao")) != nullptr);
    // The digits typed in the group must be carried over to the form; otherwise the new card could
    // be saved without matching the group that asked for it.
    EXPECT_EQ(filho<QLineEdit>(p, "campo_digitos")->text(), QStringLiteral("7777"));
    teclar(filho<QLineEdit>(p, "campo_limite"), QStringLiteral("3000"));
    teclar(filho<QLineEdit>(p, "campo_fechamento"), QStringLiteral("3"));
    teclar(filho<QLineEdit>(p, "campo_vencimento"), QStringLiteral("10"));
    teclar(filho<QComboBox>(p, "campo_conta")->lineEdit(), QStringLiteral("Ana - Nubank"));
    QTest::mouseClick(filho<QPushButton>(p, "botao_salvar_cartao"), Qt::LeftButton);
    // Saving closes the circle: the group picks up the new card by itself, with no digits typed
    // again.
    QTRY_VERIFY(texto_de(g, "grupo_status") == QStringLiteral("OK"));
    EXPECT_EQ(combo->currentText(), QString::fromStdString(j.cartao_de("7777")));
}

// Debit purchases need a card but no account, so the statement must show a single unidentified
// group and keep the account box hidden, even though the file is an account statement.
TEST(TelaImportar, ExtratoSoDeComprasNoDebitoMostraSoACaixaDeCartao) {
    Janela j;
    ASSERT_TRUE(j.escolher({"NU_extrato_so_debito.csv"}));
    EXPECT_EQ(j.lancamentos()->rowCount(), 3);
    EXPECT_TRUE(j.w<QWidget>("importar_caixa_cartoes")->isVisibleTo(j.tela()));
    EXPECT_FALSE(j.w<QWidget>("importar_caixa_conta")->isVisibleTo(j.tela()));
    QWidget* g = j.grupo(0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->findChild<RotuloValor*>(QStringLiteral("grupo_rotulo"))->texto_inteiro(),
              QStringLiteral("Cartão não identificado no arquivo"));
    EXPECT_EQ(j.tela()->findChild<QWidget*>(QStringLiteral("grupo_cartao_1")), nullptr);
}

// O cartão escolhido some (apagado noutra tela) antes da confirmação: nada é gravado.
TEST(TelaImportar, CartaoApagadoDepoisDaEscolhaNaoDeixaConfirmar) {
    Janela j;
    ASSERT_TRUE(j.escolher({"NU_extrato_so_debito.csv"}));
    QWidget* g = j.grupo(0);
    ASSERT_TRUE(g);
    teclar(g->findChild<QLineEdit*>(QStringLiteral("grupo_digitos")), QStringLiteral("1234"));
    ASSERT_EQ(texto_de(g, "grupo_status"), QStringLiteral("OK"));
    // The group already shows OK from the moment the digits were typed. Deleting the card straight
    // in the store leaves that status outdated, so the confirmation has to look the card up again
    // instead of relying on what is displayed.
    j.db().excluir_cartao(j.db().buscar_cartao_por_digitos("1234")->id);
    j.w<QPushButton>("importar_confirmar")->click();
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Cartões pendentes");
    // g is still the widget found before the click, so the refusal must update the existing group
    // in place rather than rebuild it.
    EXPECT_EQ(texto_de(g, "grupo_status"), QStringLiteral("Cartão não encontrado -- escolha outro"));
    EXPECT_TRUE(j.db().listar_importacoes().empty());
    EXPECT_TRUE(j.db().listar_despesas().empty());
}

TEST(TelaImportar, ConfirmarComTudoJaImportadoDizNadaParaImportar) {
    Janela j;
    ASSERT_TRUE(j.escolher({"NU_extrato_so_debito.csv"}));
    EXPECT_TRUE(j.w<QPushButton>("importar_confirmar")->isEnabled());
    // O mesmo arquivo foi gravado depois da análise: confirmar não grava de novo.
    const auto lido = importadores::importar_arquivo(caminho_utf8(dados("NU_extrato_so_debito.csv")));
    auto registros = lido.lancamentos;
    // Writing straight to the store skips the card groups of the screen, so the card name that a
    // confirmation would have filled in is set here by hand.
    for (auto& l : registros) l.cartao_nome = j.cartao_de("1234");
    // The screen still shows these entries as new, since its analysis came before this write. The
    // confirmation has to compare with the store once more to notice it.
    j.db().gravar_importacao(registros, lido.fonte, "NU_extrato_so_debito.csv");
    teclar(j.grupo(0)->findChild<QLineEdit*>(QStringLiteral("grupo_digitos")), QStringLiteral("1234"));
    const std::size_t perguntas = j.t.dialogos.contar("pergunta");
    j.w<QPushButton>("importar_confirmar")->click();
    EXPECT_EQ(j.t.dialogos.ultima().tipo, "informacao");
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Nada para importar");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Todos os lançamentos já tinham sido importados antes.");
    // With nothing to write there must be no yes or no question, so the count stays the same. The
    // single batch below is the one written by the test itself.
    EXPECT_EQ(j.t.dialogos.contar("pergunta"), perguntas);
    // A second batch here, even an empty one, would mean that the confirmation had recorded
    // something.
    EXPECT_EQ(j.db().listar_importacoes().size(), 1u);
    EXPECT_EQ(j.lancamentos()->texto(0, 6), JA_IMPORTADO);
}

// O extrato com entradas, saídas e compras no débito, com a caixa do saldo marcada ou não.
TEST(TelaImportar, SaldoDaContaSoMudaComACaixaMarcada) {
    for (const bool marcada : {false, true}) {
        SCOPED_TRACE(marcada ? "marcada" : "desmarcada");
        // A new window for each case gives a new store, so both cases start from the balance of
        // 1000.0.
        Janela j;
        ASSERT_TRUE(j.escolher({"NU_extrato_agosto.csv"}));
        EXPECT_TRUE(j.w<QWidget>("importar_caixa_conta")->isVisibleTo(j.tela()));
        EXPECT_TRUE(
            j.w<QLabel>("importar_variacao")
                ->text()
                .startsWith(QStringLiteral("Variação de saldo nos lançamentos novos (soma de entradas e saídas): ")));
        auto* caixa = j.w<QCheckBox>("importar_atualizar_saldo");
        EXPECT_TRUE(caixa->isChecked());
        // The box starts checked, so one click unchecks it and the other case leaves it alone.
        if (!marcada) caixa->click();
        // The card is resolved first so that the account is the one thing still pending when the
        // confirmation is refused.
        teclar(j.grupo(0)->findChild<QLineEdit*>(QStringLiteral("grupo_digitos")), QStringLiteral("1234"));

        // Sem a conta nada é gravado.
        j.w<QPushButton>("importar_confirmar")->click();
        EXPECT_EQ(j.t.dialogos.ultima().titulo, "Conta pendente");
        EXPECT_TRUE(j.db().listar_importacoes().empty());

        // Enter na conta completa o nome digitado, sem abrir o cadastro de conta ao lado.
        QLineEdit* conta = j.w<QComboBox>("importar_conta")->lineEdit();
        conta->setFocus();
        // The typed text differs in case from the account name and is not its beginning, so
        // completing it to "Ana - Nubank" shows that the match looks inside the name and ignores
        // case.
        teclar(conta, QStringLiteral("nubank"));
        QTest::keyClick(conta, Qt::Key_Return);
        EXPECT_EQ(conta->text(), QStringLiteral("Ana - Nubank"));
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_NE(w->objectName(), QStringLiteral("popup_saldo")) << "Enter abriu o cadastro de conta";
        ASSERT_TRUE(j.confirmar());
        const std::string relatorio = j.t.dialogos.ultima().texto;
        const double saldo = j.db().obter_saldo_por_nome("Ana - Nubank")->valor;
        if (marcada) {
            // Checks just that the balance moved and that the report quotes the stored value. The
            // exact amount is worked out in the last test of the file.
            EXPECT_NE(saldo, 1000.0);
            EXPECT_NE(relatorio.find("Saldo de \"Ana - Nubank\" atualizado para " + dinheiro(saldo) + "."),
                      std::string::npos)
                << relatorio;
        } else {
            // An exact comparison of doubles is right here because the stored value must not have
            // been touched at all.
            EXPECT_EQ(saldo, 1000.0);
            EXPECT_EQ(relatorio.find("Saldo de"), std::string::npos) << relatorio;
        }
        // As movimentações do extrato ficam ligadas à conta escolhida.
        bool alguma_na_conta = false;
        // One linked entry is enough, as origin or as destination. This is checked in both cases:
        // leaving the balance alone must not stop the entries from being linked to the account.
        for (const auto& mv : j.db().listar_movimentacoes(100))
            alguma_na_conta |= mv.origem == "Ana - Nubank" || mv.destino == "Ana - Nubank";
        EXPECT_TRUE(alguma_na_conta);
    }
}

TEST(TelaImportar, DesfazerUltimaRemoveOQueAConfirmacaoGravou) {
    Janela j;
    ASSERT_TRUE(j.escolher({"NU_extrato_so_debito.csv", "fatura_inter_agosto.csv"}));
    EXPECT_EQ(j.w<RotuloValor>("importar_arquivo")->texto_inteiro(), QStringLiteral("2 arquivos selecionados"));
    // Only the debit statement needs digits. The Inter invoice brings 4321, which matches a
    // registered card, so its group is already resolved.
    teclar(j.grupo(0)->findChild<QLineEdit*>(QStringLiteral("grupo_digitos")), QStringLiteral("1234"));
    ASSERT_TRUE(j.confirmar());
    // One confirmation writes one batch per file, and the undo below has to treat the two as a
    // unit.
    EXPECT_EQ(j.db().listar_importacoes().size(), 2u);
    EXPECT_FALSE(j.db().listar_despesas().empty());

    // Um arquivo que não pôde ser lido depois disso não tira o desfazer da confirmação.
    ASSERT_TRUE(j.escolher({"zip_minimo.zip"}));
    // The wait in escolher may end at the warning dialog, before the summary is updated, so the
    // text is polled instead of compared once.
    QTRY_COMPARE(j.resumo(),
                 QStringLiteral("Nenhum arquivo pôde ser reconhecido -- escolha manualmente o formato acima."));
    EXPECT_TRUE(j.w<QPushButton>("importar_desfazer")->isEnabled());

    // "Não" não desfaz nada.
    j.w<QPushButton>("importar_desfazer")->click();
    // No answer was queued, so the question is answered with no and stays the last dialog, with
    // nothing reported after it.
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Desfazer importação");
    EXPECT_EQ(j.t.dialogos.ultima().texto,
              "Isso remove todos os lançamentos gravados pelos 2 arquivo(s) da última confirmação. Se atualizou uma "
              "parcela futura que já estava projetada, ela também será removida. Continuar?");
    EXPECT_FALSE(j.db().listar_despesas().empty());

    j.t.dialogos.respostas_sim_nao.push_back(true);
    j.w<QPushButton>("importar_desfazer")->click();
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Desfeito");
    EXPECT_TRUE(j.db().listar_despesas().empty());
    EXPECT_FALSE(j.w<QPushButton>("importar_desfazer")->isEnabled());
    // Undoing removes the entries but keeps the rows of the history, which only change state.
    ASSERT_EQ(j.historico()->rowCount(), 2);
    EXPECT_EQ(j.historico()->texto(0, 5), QStringLiteral("Desfeita"));
    EXPECT_EQ(j.historico()->texto(1, 5), QStringLiteral("Desfeita"));
}

TEST(TelaImportar, ArquivoIlegivelNaoParaOsOutros) {
    Janela j;
    // The unreadable file comes first on purpose: the second one can only be analysed if the
    // failure does not stop the loop over the files.
    ASSERT_TRUE(j.escolher({"zip_minimo.zip", "extrato_sem_saldo.csv"}));
    QTRY_VERIFY(j.resumo().startsWith(QStringLiteral("1 arquivo(s) analisado(s)")));
    bool avisou = false;
    // Searches all the recorded dialogs instead of trusting the position of the warning. The flag
    // makes the test fail when the warning is absent, since the check inside the loop would then
    // be skipped.
    for (const auto& c : j.t.dialogos.chamadas) {
        if (c.titulo != "Alguns arquivos não puderam ser lidos") continue;
        avisou = true;
        EXPECT_TRUE(c.texto.starts_with("Os seguintes arquivos foram ignorados:\n\nzip_minimo.zip: ")) << c.texto;
    }
    EXPECT_TRUE(avisou);
    // Um banco sem leitor próprio: o aviso do reconhecimento genérico vem antes dos outros.
    EXPECT_TRUE(j.w<QLabel>("importar_avisos")
                    ->text()
                    .contains(QStringLiteral("extrato_sem_saldo.csv: li este arquivo pelo reconhecimento genérico de "
                                             "colunas")))
        << j.w<QLabel>("importar_avisos")->text().toStdString();
    EXPECT_TRUE(j.w<QLabel>("importar_avisos")->toolTip().startsWith(QStringLiteral("extrato_sem_saldo.csv: li este")));

    // Nenhum arquivo lido.
    ASSERT_TRUE(j.escolher({"zip_minimo.zip"}));
    QTRY_COMPARE(j.resumo(),
                 QStringLiteral("Nenhum arquivo pôde ser reconhecido -- escolha manualmente o formato acima."));
    // A choice in which no file could be read clears the table of the previous analysis. This
    // differs from a cancelled reading, which must leave the earlier rows in place.
    EXPECT_EQ(j.lancamentos()->rowCount(), 0);
    EXPECT_FALSE(j.w<QPushButton>("importar_confirmar")->isEnabled());
    EXPECT_FALSE(j.w<QWidget>("importar_caixa_cartoes")->isVisibleTo(j.tela()));
    EXPECT_FALSE(j.w<QWidget>("importar_caixa_conta")->isVisibleTo(j.tela()));
}

// Dois lotes gravados antes de a tela abrir: um ativo, um já desfeito.
void dois_lotes(Banco& b) {
    // Prepares the history without using the screen. The history lists the newest batch first, so
    // back() below is the oldest one, the debit statement. The screen then shows the Inter invoice
    // as "Ativa" in row 0 and the statement as "Desfeita" in row 1.
    contas_e_cartoes(b);
    for (const char* nome : {"NU_extrato_so_debito.csv", "fatura_inter_agosto.csv"}) {
        auto lido = importadores::importar_arquivo(caminho_utf8(dados(nome)));
        // Both files go to the card 1234, including the invoice that names 4321, because the card
        // choice does not matter to the tests that use these batches.
        for (auto& l : lido.lancamentos) l.cartao_nome = b.buscar_cartao_por_digitos("1234")->nome;
        b.gravar_importacao(lido.lancamentos, lido.fonte, nome);
    }
    b.desfazer_importacao(b.listar_importacoes().back().id);
}

TEST(TelaImportar, ExcluirDoHistoricoPerguntaSegundoOLote) {
    Janela j(dois_lotes);
    ModeloLinhas* h = j.historico();
    ASSERT_EQ(h->rowCount(), 2);
    EXPECT_EQ(h->texto(0, 1), QStringLiteral("inter_fatura_csv"));
    EXPECT_EQ(h->texto(0, 2), QStringLiteral("fatura_inter_agosto.csv"));
    EXPECT_EQ(h->texto(0, 0).size(), 16);
    EXPECT_EQ(h->texto(0, 5), QStringLiteral("Ativa"));
    EXPECT_EQ(h->texto(1, 5), QStringLiteral("Desfeita"));
    // O que a tela decide com a linha vem do valor guardado (desfeito ou não), não da palavra.
    EXPECT_EQ(h->valor(0, 5), QVariant(false));
    EXPECT_EQ(h->valor(1, 5), QVariant(true));
    auto* tabela = j.w<QTableView>("importar_historico");

    // No row is selected yet, so the button has to answer with a warning and not with the
    // question.
    j.w<QPushButton>("importar_excluir")->click();
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Atenção");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Selecione uma importação na lista.");

    // O lote desfeito: a pergunta não fala dos lançamentos, e a linha some (Delete na tabela).
    tabela->selectRow(1);
    // The key is delivered to the table, so it needs the focus as well as a selected row for
    // Delete to act like the button.
    tabela->setFocus();
    j.t.dialogos.respostas_sim_nao.push_back(true);
    QTest::keyClick(tabela, Qt::Key_Delete);
    bool perguntou = false;
    // The question may be followed by other dialogs, so it is looked up by title. perguntou guards
    // against the loop passing without having found it.
    for (const auto& c : j.t.dialogos.chamadas) {
        if (c.titulo != "Excluir importação") continue;
        perguntou = true;
        EXPECT_EQ(c.texto, "Isso remove essa importação da lista de histórico. Continuar?");
    }
    EXPECT_TRUE(perguntou);
    ASSERT_EQ(h->rowCount(), 1);
    EXPECT_EQ(h->texto(0, 5), QStringLiteral("Ativa"));
    // Removing the undone batch must leave the expenses of the active one. The check for more than
    // zero also gives meaning to the later one that expects none.
    const auto despesas = j.db().listar_despesas().size();
    EXPECT_GT(despesas, 0u);

    // "Só desfazer" mantém a linha, marcada como desfeita; desfazer de novo é recusado.
    tabela->selectRow(0);
    j.t.dialogos.respostas_sim_nao.push_back(true);
    j.w<QPushButton>("importar_so_desfazer")->click();
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Desfeito");
    EXPECT_TRUE(j.db().listar_despesas().empty());
    ASSERT_EQ(h->rowCount(), 1);
    EXPECT_EQ(h->texto(0, 5), QStringLiteral("Desfeita"));
    // The row is selected again before the second attempt, which is refused with an error and
    // leaves the batch as it was.
    tabela->selectRow(0);
    j.t.dialogos.respostas_sim_nao.push_back(true);
    j.w<QPushButton>("importar_so_desfazer")->click();
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Erro");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Essa importação já foi desfeita antes.");
}

// Counterpart of the undone batch above: for an active one the question has to warn that the
// entries go too. No expenses may remain afterwards, because the other batch had already been
// undone before the screen opened.
TEST(TelaImportar, ExcluirLoteAtivoApagaOsLancamentos) {
    Janela j(dois_lotes);
    auto* tabela = j.w<QTableView>("importar_historico");
    tabela->selectRow(0);
    j.t.dialogos.respostas_sim_nao.push_back(true);
    j.w<QPushButton>("importar_excluir")->click();
    bool perguntou = false;
    for (const auto& c : j.t.dialogos.chamadas) {
        if (c.titulo != "Excluir importação") continue;
        perguntou = true;
        EXPECT_EQ(c.texto,
                  "Isso remove essa importação da lista de histórico e apaga os lançamentos (despesas/movimentações) "
                  "que ela gravou. Continuar?");
    }
    EXPECT_TRUE(perguntou);
    EXPECT_EQ(j.historico()->rowCount(), 1);
    EXPECT_TRUE(j.db().listar_despesas().empty());
}

// A janela de progresso: cancelar pára o trabalho, o erro do trabalho chega ao fim, e fechar a
// janela principal no meio espera a thread parar sem chamar o fim.
TEST(TrabalhoEmFundo, CancelarErroEJanelaFechadaNoMeio) {
    Janela j;
    struct Caso {
        const char* nome;
        bool lancar;
    };
    for (const Caso c : {Caso{"cancelado", false}, Caso{"com erro", true}}) {
        SCOPED_TRACE(c.nome);
        bool fim = false;
        std::exception_ptr recebido;
        // Copied into a local that the job captures by value, because the job runs on another
        // thread. The final function captures fim and recebido by reference, so they must outlive
        // it; the wait on fim below ensures that.
        const bool lancar = c.lancar;
        // QPointer turns null when the dialog is destroyed, so the checks below can accept a
        // window that is either hidden or already deleted.
        QPointer<QDialog> p = executar_com_progresso(
            *j.app, QStringLiteral("Trabalhando..."),
            [lancar](Andamento& a) {
                if (lancar) throw ErroValidacao("Arquivo recusado.");
                a.dizer("Lendo extrato.csv (1 de 1)...");
                a.passo(3, 10);
                while (!a.cancelado()) std::this_thread::yield();
            },
            [&](std::exception_ptr e) {
                fim = true;
                recebido = e;
            });
        if (!lancar) {
            // Waiting for the text shows that a message sent by the job has reached the window,
            // and that the job is running when it is cancelled.
            QTRY_VERIFY(p && p->isVisible() &&
                        filho<QLabel>(p, "progresso_texto")->text() == QStringLiteral("Lendo extrato.csv (1 de 1)..."));
            EXPECT_FALSE(fim);
            filho<QPushButton>(p, "progresso_cancelar")->click();
        }
        QTRY_VERIFY(fim);
        QTRY_VERIFY(!p || !p->isVisible());
        // The final function is called in both cases. A cancelled job hands it a null
        // exception_ptr, and a job that threw hands over its exception.
        EXPECT_EQ(recebido != nullptr, lancar);
    }

    bool chamado = false;
    executar_com_progresso(
        *j.app, QStringLiteral("Trabalhando..."),
        [](Andamento& a) {
            while (!a.cancelado()) std::this_thread::yield();
        },
        [&](std::exception_ptr) { chamado = true; });
    QTRY_VERIFY(dialogo_aberto("popup_progresso") != nullptr);
    // Destroys the main window while the job is still spinning. The job leaves its loop only when
    // cancelado() becomes true, so the destruction has to cancel it and wait; otherwise the test
    // would hang or leave a thread running. The final function must not be called, as it would
    // work with a window that no longer exists.
    j.app.reset();
    EXPECT_FALSE(chamado);
}

// A mesma fatura baixada duas vezes (o mesmo nome, noutra pasta) e escolhida junto: a cópia aparece
// toda em cinza, avisada, e só o primeiro arquivo grava; as duas compras iguais do mesmo dia dentro
// do primeiro arquivo continuam sendo duas.
TEST(TelaImportar, DuasCopiasDaMesmaFaturaNaoGravamEmDobro) {
    Janela j;
    const std::string original = dados("Nubank_2026-09-08.csv");
    std::filesystem::create_directories(j.t.pasta / "baixados");
    // The copy keeps the file name and changes only the folder, so the repetition has to be
    // recognised by content, and the warning below names the same file twice.
    const std::string copia = texto_utf8(j.t.pasta / "baixados" / "Nubank_2026-09-08.csv");
    std::filesystem::copy_file(caminho_utf8(original), caminho_utf8(copia));

    ASSERT_TRUE(j.escolher_caminhos({original}));
    const int linhas = j.lancamentos()->rowCount();
    ASSERT_GT(linhas, 0);
    // The first choice serves as a reference. section(..., 1) keeps what follows "Soma dos novos",
    // so the sum can be compared later while the counts before it differ.
    const QString soma_sozinho = j.resumo().section(QStringLiteral("Soma dos novos"), 1);

    ASSERT_TRUE(j.escolher_caminhos({original, copia}));
    ModeloLinhas* m = j.lancamentos();
    // The rows follow the order of the files: with 10 entries per file, rows 0 to 9 belong to the
    // original and rows 10 to 19 to the copy.
    ASSERT_EQ(m->rowCount(), 2 * linhas);
    int iguais_no_primeiro = 0;
    for (int i = 0; i < linhas; ++i) {
        EXPECT_EQ(m->texto(i, 6), QStringLiteral("Novo")) << i;
        // Adds 1 for each matching row. Two equal purchases inside one file are real ones, so both
        // must stay new; only repetitions across files are left out.
        iguais_no_primeiro += m->texto(i, 1) == QStringLiteral("APP Transporte");
    }
    EXPECT_EQ(iguais_no_primeiro, 2);
    for (int i = linhas; i < 2 * linhas; ++i) {
        EXPECT_EQ(m->texto(i, 6), QStringLiteral("Em outro arquivo (será ignorado)")) << i;
        EXPECT_EQ(m->data(m->index(i, 0), Qt::ForegroundRole).value<QColor>(), QColor(0x94, 0xa3, 0xb8)) << i;
    }
    // Chained calls to arg fill %1 with the total and %2 with the new ones, so 10 entries per file
    // would read 20 found and 10 new. The copy does not count as imported before, since nothing
    // has been stored yet.
    EXPECT_TRUE(j.resumo().startsWith(QStringLiteral("2 arquivo(s) analisado(s)  |  %1 lançamento(s) encontrado(s)  |  "
                                                     "%2 novo(s)  |  0 já importado(s) antes")
                                          .arg(2 * linhas)
                                          .arg(linhas)))
        << j.resumo().toStdString();
    EXPECT_EQ(j.resumo().section(QStringLiteral("Soma dos novos"), 1), soma_sozinho);
    const QString avisos = j.w<QLabel>("importar_avisos")->toolTip();
    EXPECT_TRUE(avisos.contains(QStringLiteral("Nubank_2026-09-08.csv: %1 lançamento(s) repetido(s) de "
                                               "Nubank_2026-09-08.csv, escolhido(s) junto: fica(m) de fora para não "
                                               "entrar em dobro.")
                                    .arg(linhas)))
        << avisos.toStdString();

    // Neither copy carries card digits, and filling in this single group is enough to resolve the
    // cards of both.
    teclar(j.grupo(0)->findChild<QLineEdit*>(QStringLiteral("grupo_digitos")), QStringLiteral("1234"));
    ASSERT_TRUE(j.confirmar());
    EXPECT_EQ(j.t.dialogos.chamadas[j.t.dialogos.chamadas.size() - 2].texto,
              "Vai gravar " + std::to_string(linhas) +
                  " lançamento(s) novo(s), de 2 arquivo(s). Dá pra desfazer logo em seguida se algo estiver errado. "
                  "Continuar?");
    const auto lotes = j.db().listar_importacoes();
    // The question speaks of 2 files, yet only one batch is written, because the copy has no new
    // entries left. The sum of its expenses and transactions must equal the entries of one file.
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].quantidade_despesas + lotes[0].quantidade_movimentacoes, linhas);

    // Depois de gravado, as duas cópias aparecem como já importadas.
    j.w<QPushButton>("importar_analisar")->click();
    QTRY_VERIFY(!dialogo_aberto("popup_progresso") && m->texto(0, 6) == JA_IMPORTADO);
    for (int i = 0; i < 2 * linhas; ++i) EXPECT_EQ(m->texto(i, 6), JA_IMPORTADO) << i;
    EXPECT_FALSE(j.w<QPushButton>("importar_confirmar")->isEnabled());
}

// Um dos dois lotes da última confirmação desfeito (ou apagado) pelo histórico: "Desfazer última
// importação" continua valendo para o outro, sem tentar desfazer de novo o que já foi desfeito.
TEST(TelaImportar, LoteDesfeitoPeloHistoricoSaiDaUltimaConfirmacao) {
    // The same scenario runs for both ways of removing a batch through the history: one keeps the
    // row as undone, the other deletes it. The remaining batch must stay undoable in either case.
    for (const char* botao : {"importar_so_desfazer", "importar_excluir"}) {
        SCOPED_TRACE(botao);
        Janela j;
        ASSERT_TRUE(j.escolher({"NU_extrato_so_debito.csv", "fatura_inter_agosto.csv"}));
        teclar(j.grupo(0)->findChild<QLineEdit*>(QStringLiteral("grupo_digitos")), QStringLiteral("1234"));
        ASSERT_TRUE(j.confirmar());
        ASSERT_EQ(j.historico()->rowCount(), 2);
        auto* tabela = j.w<QTableView>("importar_historico");
        tabela->selectRow(0);
        j.t.dialogos.respostas_sim_nao.push_back(true);
        j.w<QPushButton>(botao)->click();
        ASSERT_NE(j.t.dialogos.ultima().titulo, "Erro") << j.t.dialogos.ultima().texto;
        EXPECT_TRUE(j.w<QPushButton>("importar_desfazer")->isEnabled());

        j.t.dialogos.respostas_sim_nao.push_back(true);
        j.w<QPushButton>("importar_desfazer")->click();
        // With one batch left, the question uses its singular wording, without a number of files.
        // This shows that the batch removed through the history no longer belongs to the last
        // confirmation.
        EXPECT_EQ(j.t.dialogos.chamadas[j.t.dialogos.chamadas.size() - 2].texto,
                  "Isso remove todos os lançamentos gravados pela última confirmação. Se atualizou uma parcela futura "
                  "que já estava projetada, ela também será removida. Continuar?");
        EXPECT_EQ(j.t.dialogos.ultima().titulo, "Desfeito") << j.t.dialogos.ultima().texto;
        EXPECT_TRUE(j.db().listar_despesas().empty());
        EXPECT_FALSE(j.w<QPushButton>("importar_desfazer")->isEnabled());
        // The history has two rows when the batch was only undone and one when it was deleted, so
        // the loop accepts both and checks just the state.
        for (int i = 0; i < j.historico()->rowCount(); ++i)
            EXPECT_EQ(j.historico()->texto(i, 5), QStringLiteral("Desfeita"));
    }
}

// Cancelar na janela de progresso, na leitura e na gravação de um arquivo grande: a leitura
// cancelada deixa a tela com a análise anterior (o rótulo do arquivo inclusive) e a gravação
// cancelada não deixa nada na loja.
TEST(TelaImportar, CancelarLeituraOuGravacaoNaoMudaNada) {
    Janela j;
    // The file has 40000 purchases so that reading and writing are still in progress when the
    // cancel button is pressed. The amounts are quoted because they use a decimal comma, which
    // would otherwise split the column.
    const std::string grande = texto_utf8(j.t.pasta / "fatura_grande.csv");
    {
        // The inner block closes the file before the screen reads it. Binary mode keeps the line
        // endings as plain "\n" on every platform.
        std::ofstream f(caminho_utf8(grande), std::ios::binary);
        f << "date,title,amount\n";
        for (int i = 0; i < 40000; ++i) f << "2026-08-01,Compra " << i << ",\"1,00\"\n";
    }
    // Does not wait: the progress window must already be open when the click that starts the work
    // returns. The ASSERT leaves only this lambda, not the test that calls it.
    const auto cancelar_progresso = [] {
        QDialog* p = dialogo_aberto("popup_progresso");
        ASSERT_NE(p, nullptr);
        filho<QPushButton>(p, "progresso_cancelar")->click();
    };

    ASSERT_TRUE(j.escolher({"Nubank_2026-09-08.csv"}));
    const int linhas = j.lancamentos()->rowCount();
    const QString resumo = j.resumo();
    // escolher cannot be used here, because it waits for the summary to change and a cancelled
    // reading must leave it as it was.
    j.t.dialogos.respostas_arquivos.push_back({grande});
    j.w<QPushButton>("importar_escolher")->click();
    cancelar_progresso();
    QTRY_VERIFY(!dialogo_aberto("popup_progresso"));
    EXPECT_EQ(j.w<RotuloValor>("importar_arquivo")->texto_inteiro(), QStringLiteral("Nubank_2026-09-08.csv"));
    EXPECT_EQ(j.lancamentos()->rowCount(), linhas);
    EXPECT_EQ(j.resumo(), resumo);
    // "Analisar de novo" lê o arquivo que a tabela mostra, não o da escolha cancelada.
    j.w<QPushButton>("importar_analisar")->click();
    QTRY_VERIFY(!dialogo_aberto("popup_progresso"));
    EXPECT_EQ(j.lancamentos()->rowCount(), linhas);

    ASSERT_TRUE(j.escolher_caminhos({grande}));
    ASSERT_EQ(j.lancamentos()->rowCount(), 40000);
    teclar(j.grupo(0)->findChild<QLineEdit*>(QStringLiteral("grupo_digitos")), QStringLiteral("1234"));
    // confirmar is avoided because it waits for the final message, while here the progress window
    // has to be cancelled in between.
    j.t.dialogos.respostas_sim_nao.push_back(true);
    j.w<QPushButton>("importar_confirmar")->click();
    cancelar_progresso();
    QTRY_VERIFY(j.t.dialogos.ultima().titulo == "Importação cancelada");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Nada foi gravado.");
    // Neither a batch nor an expense may remain, so a cancelled write leaves no partial result.
    // The confirm button stays enabled for another attempt, and there is still nothing to undo.
    EXPECT_TRUE(j.db().listar_importacoes().empty());
    EXPECT_TRUE(j.db().listar_despesas().empty());
    EXPECT_TRUE(j.w<QPushButton>("importar_confirmar")->isEnabled());
    EXPECT_FALSE(j.w<QPushButton>("importar_desfazer")->isEnabled());
}

// O extrato da conta e a fatura do cartão escolhidos juntos: o saldo da conta muda só pelo extrato,
// a variação mostrada é a mesma do extrato sozinho, e as compras da fatura que os estornos dela
// quitam ao gravar não viram saídas da conta.
TEST(TelaImportar, FaturaJuntoComOExtratoNaoMexeNoSaldoDaConta) {
    Janela j;
    const auto variacao = [&] { return j.w<QLabel>("importar_variacao")->text(); };
    ASSERT_TRUE(j.escolher({"NU_extrato_agosto.csv"}));
    const QString so_extrato = variacao();
    // Works out the expected balance from the table itself: expenses are subtracted and other
    // entries added, using the raw number from valor and not the formatted text. For example, an
    // expense of 50 and an income of 200 would give 1000 - 50 + 200 = 1150, shown as a variation
    // of 150.
    double esperado = 1000.0;
    for (int i = 0; i < j.lancamentos()->rowCount(); ++i)
        esperado += j.lancamentos()->texto(i, 5) == QStringLiteral("Despesa") ? -j.lancamentos()->valor(i, 2).toDouble()
                                                                              : j.lancamentos()->valor(i, 2).toDouble();
    ASSERT_GT(esperado, 0.0);
    EXPECT_EQ(so_extrato, QStringLiteral("Variação de saldo nos lançamentos novos (soma de entradas e saídas): %1")
                              .arg(QString::fromStdString(dinheiro(esperado - 1000.0))));

    ASSERT_TRUE(j.escolher({"NU_extrato_agosto.csv", "Nubank_2026-09-08.csv"}));
    // Adding the invoice brings many more rows, but they belong to the card, so the variation must
    // keep exactly the same text.
    EXPECT_EQ(variacao(), so_extrato);
    teclar(j.grupo(0)->findChild<QLineEdit*>(QStringLiteral("grupo_digitos")), QStringLiteral("1234"));
    j.w<QComboBox>("importar_conta")->setEditText(QStringLiteral("Ana - Nubank"));
    ASSERT_TRUE(j.confirmar());
    ASSERT_EQ(j.db().listar_importacoes().size(), 2u);
    // A fatura quitou compras dela mesma com os estornos (senão o teste não mostraria nada).
    bool quitada_na_fatura = false;
    // Looks for the one purchase known to be settled by a refund in this invoice. Without it, the
    // balance check below would pass without having covered the case.
    for (const auto& d : j.db().listar_despesas())
        quitada_na_fatura |= d.nome == "Padaria Central" && d.status == "Quitada";
    EXPECT_TRUE(quitada_na_fatura);
    // The balance is a sum of doubles, so a difference below half a cent is accepted. A settled
    // invoice purchase counted as money leaving the account would exceed it.
    EXPECT_NEAR(j.db().obter_saldo_por_nome("Ana - Nubank")->valor, esperado, 0.005);
    EXPECT_NE(j.t.dialogos.ultima().texto.find("Saldo de \"Ana - Nubank\" atualizado para " + dinheiro(esperado) + "."),
              std::string::npos)
        << j.t.dialogos.ultima().texto;
}
