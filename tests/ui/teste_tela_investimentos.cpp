// A tela de investimentos sobre uma loja de verdade: aviso de taxa zerada, campos por tipo,
// ticker normalizado, agrupamento e exclusão dos lotes de uma linha, validações do formulário,
// aplicação com saldo numa só transação, prévia do resgate, histórico do ativo, termo da busca
// online e as buscas em segundo plano contra o servidor HTTPS local (cancelar larga o resultado,
// mas o que a tarefa gravou fica).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "invest/servidor_teste.h"
#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/graficos.h"
#include "ui/modelo_linhas.h"
#include "ui/quillora_app.h"
#include "ui/trabalho_em_fundo.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

// The rate goes into both taxa_anual and rentabilidade_valor, so passing 0 yields a fixed income
// lot with no return set at all. Lots built with the same name and maturity are shown as one row,
// so a test that wants separate rows must vary one of them.
DadosInvestimento cdb(const std::string& nome, double valor, const std::string& venc = "2028-01-01",
                      double taxa = 100) {
    return {.tipo = "CDB",
            .nome = nome,
            .valor_aplicado = valor,
            .taxa_anual = taxa,
            .vencimento = venc,
            .data_aplicacao = "2026-01-05",
            .rentabilidade_tipo = "% do CDI",
            .rentabilidade_valor = taxa,
            .conta_vinculada = "Nubank"};
}

// The average price is derived from the total, so 5 units for 52 give 10.40 each. qtd must not be
// zero, as the division would store an infinite price.
DadosInvestimento fii(const std::string& ticker, double qtd, double valor, const std::string& data) {
    return {.tipo = "FII",
            .nome = ticker,
            .ticker = ticker,
            .quantidade = qtd,
            .preco_medio = valor / qtd,
            .valor_aplicado = valor,
            .data_aplicacao = data,
            .rentabilidade_tipo = "Cotação online",
            .conta_vinculada = "Inter"};
}

// Accepting the term here keeps its question from opening with the screen and shifting the dialog
// counts. The Nubank balance is one cent short of 1000, which AplicarComSaldoUmaTransacao uses as
// its refusal case. Inter, though added second, is the account the form offers by default.
void contas(Banco& b) {
    b.set_config("investimentos_termo_aceito", "1");
    b.adicionar_saldo("Nubank", "Banco", 999.99);
    b.adicionar_saldo("Inter", "Banco", 5000.0);
}

// The store as preparar leaves it, with the screen's one-time tutorial already seen (it would
// open over the screen 450 ms after it is drawn).
std::function<void(Banco&)> tutorial_visto(std::function<void(Banco&)> preparar) {
    // The lambda owns its own copy of preparar, so it stays valid after the caller's function
    // object is gone. The flag is written first, which lets preparar override it, and an empty
    // preparar is accepted.
    return [preparar = std::move(preparar)](Banco& b) {
        b.set_config("tutorial_investimentos_v1_07_visto", "1");
        if (preparar) preparar(b);
    };
}

// Wraps the window and its store for one test. The accessors look widgets up by object name under
// the current content area at each call, so they still find the right ones after mostrar() draws
// the screen again; a pointer kept by a test does not get that protection.
struct Tela {
    JanelaSobreLoja j;
    explicit Tela(const std::function<void(Banco&)>& preparar = contas, OpcoesJanela op = {})
        : j(tutorial_visto(preparar), op) {
        // With op.abrir off there is no window yet and the drawing is skipped. The online fixture
        // relies on this: it sets the service addresses first, then calls j.abrir() and mostrar()
        // itself.
        if (j.app) mostrar();
    }
    // Draws the screen and waits for its layout to show it (the keyboard only reaches what is shown).
    void mostrar() {
        j.app->mostrar_investimentos();
        EXPECT_TRUE(esperar_ate([this] { return w<QWidget>("rolagem_investimentos")->isVisible(); }));
    }
    QWidget* area() { return j.app->conteudo(); }
    template <class T>
    T* w(const char* nome) {
        return filho<T>(area(), nome);
    }
    QPushButton* botao(const char* nome) { return w<QPushButton>(nome); }
    ModeloLinhas* posicoes() { return modelo_de(w<QTableView>("tabela_investimentos")); }
    void selecionar(int linha) {
        auto* t = w<QTableView>("tabela_investimentos");
        t->setFocus();
        t->selectRow(linha);
    }
    // Compares the whole text of the name column and returns the first match. A grouped row
    // therefore has to be asked for with its suffix, as in "MXRF11 (2 lotes)". The result is -1
    // when nothing matches, so it should be checked before being used as a row.
    int linha_com_nome(const QString& nome) {
        for (int i = 0; i < posicoes()->rowCount(); ++i)
            if (posicoes()->texto(i, 2) == nome) return i;
        return -1;
    }
    DialogosRoteirizados& dialogos() { return j.t.dialogos; }
    // Searches the whole history of dialogs and not just the latest, which makes it fit for
    // polling while background work finishes. For the same reason an earlier dialog of the same
    // type and title also satisfies it.
    bool mostrou(const std::string& tipo, const std::string& titulo) {
        return std::any_of(dialogos().chamadas.begin(), dialogos().chamadas.end(),
                           [&](const auto& c) { return c.tipo == tipo && c.titulo == titulo; });
    }
};

TEST(TelaInvestimentos, AvisoDeTaxaZeradaNomeiaQuatroEContaOResto) {
    Tela s([](Banco& b) {
        contas(b);
        // Six zero-rate lots go in out of order: the banner must sort them, name the first four
        // and count 6 - 4 = 2 more. The lot added after them has a rate of 100 and must not enter
        // that count.
        for (const char* n : {"F", "B", "E", "A", "D", "C"}) b.adicionar_investimento(cdb(n, 100, "2028-01-01", 0));
        b.adicionar_investimento(cdb("Com taxa", 100));
    });
    auto* banner = s.w<QLabel>("banner_sem_taxa");
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->text(),
              QStringLiteral("Defina a rentabilidade destes investimentos de renda fixa para eles renderem "
                             "automaticamente (estão com 0%): A, B, C, D e mais 2.  →  selecione e clique em "
                             "\"Editar\"."));
}

TEST(TelaInvestimentos, TickerNormalizadoECamposPorTipo) {
    Tela s;
    auto* tipo = s.w<QComboBox>("inv_tipo");
    auto* nome = s.w<QLineEdit>("inv_nome");
    auto* ticker = s.w<QComboBox>("inv_ticker");
    auto* rent = s.w<QComboBox>("inv_rentabilidade");
    auto* taxa = s.w<QLineEdit>("inv_taxa");
    auto* venc = s.w<QLineEdit>("inv_vencimento");
    // CDB: ticker e cotas desligados, taxa padrão 100.
    EXPECT_FALSE(ticker->isEnabled());
    EXPECT_EQ(taxa->text(), QStringLiteral("100"));

    tipo->setCurrentText(QStringLiteral("FII"));
    // The type change alone replaces the CDB default of 100 by 0, since the return of a listed
    // asset comes from its quote and the rate field is switched off.
    EXPECT_EQ(taxa->text(), QStringLiteral("0"));
    EXPECT_EQ(rent->currentText(), QStringLiteral("Cotação online"));
    EXPECT_FALSE(venc->isEnabled());
    EXPECT_FALSE(taxa->isEnabled());
    EXPECT_TRUE(ticker->isEnabled());
    EXPECT_TRUE(s.w<QLabel>("dica_investimento")->text().startsWith(QStringLiteral("Bolsa/B3:")));
    EXPECT_TRUE(ticker->findText(QStringLiteral("MXRF11")) >= 0);

    tipo->setCurrentText(QStringLiteral("Ação BR"));
    nome->setFocus();
    // QLineEdit emits textEdited for keystrokes but not for setText, so swapping teclar for
    // setText here could exercise a different path. The code typed as a name is upper-cased and
    // copied to the ticker.
    teclar(nome, QStringLiteral("petr4"));
    EXPECT_EQ(ticker->currentText(), QStringLiteral("PETR4"));
    EXPECT_EQ(nome->text(), QStringLiteral("PETR4"));

    // Outro tipo limpa o ticker; de volta à bolsa, o código vai no campo do ticker.
    tipo->setCurrentText(QStringLiteral("CDB"));
    // The name is emptied so the next step can show the opposite direction: with no name present,
    // the ticker typed as "mxrf11.sa" loses its suffix, is upper-cased and fills the name too.
    nome->clear();
    tipo->setCurrentText(QStringLiteral("FII"));
    ASSERT_EQ(ticker->currentText(), QString());
    ticker->setFocus();
    teclar(ticker->lineEdit(), QStringLiteral("mxrf11.sa"));
    EXPECT_EQ(ticker->currentText(), QStringLiteral("MXRF11"));
    EXPECT_EQ(nome->text(), QStringLiteral("MXRF11"));

    // Tesouro: o tipo de rentabilidade é fixo e o rótulo da taxa muda.
    tipo->setCurrentText(QStringLiteral("Tesouro Selic / Pós-fixado"));
    EXPECT_EQ(rent->currentText(), QStringLiteral("Tesouro Direto online"));
    EXPECT_FALSE(rent->isEnabled());

    // O 100 padrão do CDB não vira taxa contratada de 100% a.a.; uma taxa digitada fica.
    for (const auto& [digitada, esperada] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("100"), QStringLiteral("0")}, {QStringLiteral("12,5"), QStringLiteral("12,5")}}) {
        // Returning to CDB first makes the later switch a real change in each round, because a
        // QComboBox emits no change signal when it is set to the item it already shows.
        tipo->setCurrentText(QStringLiteral("CDB"));
        taxa->setText(digitada);
        tipo->setCurrentText(QStringLiteral("Tesouro IPCA+ / Híbrido"));
        EXPECT_EQ(taxa->text(), esperada);
    }
    // Cancelling restores the form's defaults, so the popup opened next starts from the CDB rate
    // of 100 and not from the 12,5 left by the loop. The popup then has to apply the same 100 to 0
    // rule on its own fields.
    s.botao("botao_cancelar_edicao")->click();
    s.botao("botao_aplicar_saldo")->click();
    QDialog* p = nullptr;
    // The assignment sits inside the condition so that each poll looks the dialog up again. When
    // the wait succeeds, p already holds the open popup.
    QTRY_VERIFY((p = dialogo_aberto("popup_aplicar_saldo")) != nullptr);
    auto* taxa_popup = filho<QLineEdit>(p, "aplicar_taxa");
    EXPECT_EQ(taxa_popup->text(), QStringLiteral("100"));
    filho<QComboBox>(p, "aplicar_tipo")->setCurrentText(QStringLiteral("Tesouro Prefixado / Pré-fixado"));
    EXPECT_EQ(taxa_popup->text(), QStringLiteral("0"));
}

TEST(TelaInvestimentos, TrocarDeModoGuardaOQueFoiDigitadoEAjudaAbre) {
    Tela s;
    s.w<QLineEdit>("inv_nome")->setText(QStringLiteral("CDB meio digitado"));
    s.botao("modo_graficos")->click();
    // isHidden() reports the widget's own state, whereas isVisible() would also depend on its
    // parents being shown. That makes it the right question for areas that the mode buttons switch
    // on and off.
    EXPECT_TRUE(s.w<QWidget>("area_operacoes")->isHidden());
    EXPECT_FALSE(s.w<QWidget>("area_graficos")->isHidden());
    EXPECT_FALSE(s.w<QWidget>("filtro_conta")->isHidden());
    s.botao("modo_operacoes")->click();
    EXPECT_EQ(s.w<QLineEdit>("inv_nome")->text(), QStringLiteral("CDB meio digitado"));
    s.botao("botao_ajuda_investimentos")->click();
    EXPECT_EQ(s.dialogos().ultima().titulo, "Ajuda de investimentos");
    EXPECT_TRUE(s.dialogos().ultima().texto.starts_with("Como preencher:"));
}

TEST(TelaInvestimentos, LotesDoMesmoAtivoViramUmaLinhaEVencimentosDiferentesNao) {
    Tela s([](Banco& b) {
        contas(b);
        // Four lots must give three rows. The two MXRF11 lots merge into 10 + 5 = 15 units and 100
        // + 52 = 152 applied, while the CDBs share a name but mature in different years and stay
        // apart.
        b.adicionar_investimento(fii("MXRF11", 10, 100, "2026-01-10"));
        b.adicionar_investimento(fii("MXRF11", 5, 52, "2026-02-10"));
        b.adicionar_investimento(cdb("CDB Banco", 1000, "2027-01-01"));
        b.adicionar_investimento(cdb("CDB Banco", 2000, "2029-01-01"));
    });
    ModeloLinhas* m = s.posicoes();
    ASSERT_EQ(m->rowCount(), 3);
    const int fii_linha = s.linha_com_nome(QStringLiteral("MXRF11 (2 lotes)"));
    ASSERT_GE(fii_linha, 0);
    EXPECT_EQ(m->texto(fii_linha, 5), QStringLiteral("2 aplicações"));
    EXPECT_EQ(m->texto(fii_linha, 6), QStringLiteral("15"));
    EXPECT_EQ(m->valor(fii_linha, 7).toDouble(), 152.0);
    EXPECT_EQ(m->texto(fii_linha, 4), QStringLiteral("Inter"));
    // Os dois CDBs vêm primeiro (ordem por tipo), um por vencimento.
    EXPECT_EQ(m->texto(0, 2), QStringLiteral("CDB Banco"));
    EXPECT_EQ(m->texto(1, 2), QStringLiteral("CDB Banco"));
    EXPECT_EQ(m->texto(0, 15), QStringLiteral("01/01/2027"));
    EXPECT_EQ(m->texto(1, 15), QStringLiteral("01/01/2029"));
    // The summary adds all lots, merged or not: 152 + 1000 + 2000 = 3152.
    EXPECT_TRUE(s.w<QLabel>("resumo_investimentos")->text().startsWith(QStringLiteral("Aplicado: R$ 3.152,00 | ")));

    // O filtro esconde linhas e deixa os gráficos como estavam.
    auto* anel = s.w<GraficoPizza>("grafico_total_tipo");
    // There are two slices, one for CDB and one for FII. Filtering by Inter leaves a single row in
    // the table, so a chart that followed the filter would drop to one slice and fail the
    // comparison.
    const auto antes = anel->itens().size();
    s.w<QComboBox>("filtro_conta")->setCurrentText(QStringLiteral("Inter"));
    EXPECT_EQ(m->rowCount(), 1);
    EXPECT_EQ(anel->itens().size(), antes);
    EXPECT_EQ(antes, 2u);
}

TEST(TelaInvestimentos, DeleteApagaExatamenteOsLotesDaLinha) {
    Tela s([](Banco& b) {
        contas(b);
        b.adicionar_investimento(cdb("A", 100));
        b.adicionar_investimento(cdb("B", 100));
        b.adicionar_investimento(fii("MXRF11", 10, 100, "2026-01-10"));
        // C is inserted between the two MXRF11 lots on purpose of the check: a deletion that took
        // neighbouring lots, or counted on the grouped lots being adjacent, would remove C and
        // leave one MXRF11 behind.
        b.adicionar_investimento(cdb("C", 100));
        b.adicionar_investimento(fii("MXRF11", 5, 50, "2026-02-10"));
    });
    const int linha = s.linha_com_nome(QStringLiteral("MXRF11 (2 lotes)"));
    ASSERT_GE(linha, 0);
    s.selecionar(linha);
    s.dialogos().respostas_sim_nao.push_back(true);
    s.dialogos().respostas_sim_nao.push_back(true);  // uma segunda pergunta não deve existir
    QTest::keyClick(s.w<QTableView>("tabela_investimentos"), Qt::Key_Delete);
    // One question covers both lots of the row. The spare answer queued above means that a
    // question per lot would be accepted and show up here as a count of 2.
    EXPECT_EQ(s.dialogos().contar("pergunta"), 1u);
    const auto p = std::find_if(s.dialogos().chamadas.begin(), s.dialogos().chamadas.end(),
                                [](const auto& c) { return c.tipo == "pergunta"; });
    EXPECT_EQ(p->texto, "Excluir 2 lote(s)/aplicação(ões) selecionado(s)?");
    std::vector<std::string> nomes;
    for (const auto& i : s.j.db().listar_investimentos()) nomes.push_back(i.nome);
    // Sorting makes the comparison independent of the order in which the store lists the lots.
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(s.posicoes()->rowCount(), 3);
}

TEST(TelaInvestimentos, SalvarValidaEGravaComEnter) {
    Tela s;
    auto* data = s.w<QLineEdit>("inv_data");
    auto* nome = s.w<QLineEdit>("inv_nome");
    auto* valor = s.w<QLineEdit>("inv_valor");
    nome->setText(QStringLiteral("CDB Caixa"));
    valor->setText(QStringLiteral("1.500,00"));
    data->setText(QStringLiteral("11/03/2026"));  // amanhã no relógio do teste
    s.botao("botao_salvar_investimento")->click();
    EXPECT_EQ(s.dialogos().ultima().tipo, "erro");
    EXPECT_EQ(s.dialogos().ultima().texto, "A data da aplicação não pode ser maior que hoje.");
    EXPECT_EQ(nome->text(), QStringLiteral("CDB Caixa"));  // o formulário fica como estava
    EXPECT_TRUE(s.j.db().listar_investimentos().empty());

    // Uma ação sem cotas.
    s.w<QComboBox>("inv_tipo")->setCurrentText(QStringLiteral("Ação BR"));
    s.w<QComboBox>("inv_ticker")->setEditText(QStringLiteral("PETR4"));
    // The test's clock stands at 10/03/2026, so this date is valid and the save gets past the date
    // check to the one on missing units.
    data->setText(QStringLiteral("09/03/2026"));
    s.botao("botao_salvar_investimento")->click();
    EXPECT_EQ(s.dialogos().ultima().texto,
              "Para FII, ações, ETF, BDR ou cripto, informe a quantidade/cotas. O valor aplicado pode ficar vazio para "
              "o app tentar buscar a cotação.");

    s.w<QComboBox>("inv_tipo")->setCurrentText(QStringLiteral("CDB"));
    // The name is set again after the passage through a stock type, and the date of 09/03 is still
    // in place, so the unreadable value is the one thing left to refuse. Only the field name is
    // looked for in the message, leaving its wording free.
    nome->setText(QStringLiteral("CDB Caixa"));
    valor->setText(QStringLiteral("abc"));
    s.botao("botao_salvar_investimento")->click();
    EXPECT_EQ(s.dialogos().ultima().tipo, "erro");
    EXPECT_NE(s.dialogos().ultima().texto.find("Valor aplicado"), std::string::npos);

    // The value uses the Brazilian format, with a dot for thousands and a comma for decimals, and
    // must be stored as 1500.0. Return in the name field has to take the same route as the save
    // button.
    valor->setText(QStringLiteral("1.500,00"));
    nome->setFocus();
    QTest::keyClick(nome, Qt::Key_Return);
    EXPECT_EQ(s.dialogos().ultima().titulo, "Pronto");
    EXPECT_EQ(s.dialogos().ultima().texto, "Investimento salvo.");
    const auto lotes = s.j.db().listar_investimentos();
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].nome, "CDB Caixa");
    EXPECT_DOUBLE_EQ(lotes[0].valor_aplicado, 1500.0);
    EXPECT_EQ(lotes[0].conta_vinculada, "Inter");  // a primeira conta da lista
    EXPECT_EQ(nome->text(), QString());            // o formulário volta ao padrão

    // Editar e salvar atualiza o mesmo lote.
    s.selecionar(0);
    // Entering edit mode changes what the save button does: the outcome is "Investimento
    // atualizado." instead of "Investimento salvo.", and the first lot carries the new name.
    s.botao("botao_editar_investimento")->click();
    EXPECT_EQ(nome->text(), QStringLiteral("CDB Caixa"));
    nome->setText(QStringLiteral("CDB Caixa 2028"));
    s.botao("botao_salvar_investimento")->click();
    EXPECT_EQ(s.dialogos().ultima().texto, "Investimento atualizado.");
    EXPECT_EQ(s.j.db().listar_investimentos().at(0).nome, "CDB Caixa 2028");
}

// Um vencimento inválido que sobrou do CDB não trava o salvamento de um FII, onde o campo está
// desligado e não entra no lote.
TEST(TelaInvestimentos, VencimentoDesligadoNaoTravaOSalvamento) {
    Tela s;
    // 31 February does not exist, so this text would be refused if it were read. It is typed while
    // the form is still on CDB, and the change to FII then disables the field without the test
    // clearing it.
    s.w<QLineEdit>("inv_vencimento")->setText(QStringLiteral("31/02/2027"));
    s.w<QComboBox>("inv_tipo")->setCurrentText(QStringLiteral("FII"));
    ASSERT_FALSE(s.w<QLineEdit>("inv_vencimento")->isEnabled());
    s.w<QComboBox>("inv_ticker")->setEditText(QStringLiteral("MXRF11"));
    s.w<QLineEdit>("inv_quantidade")->setText(QStringLiteral("10"));
    s.w<QLineEdit>("inv_valor")->setText(QStringLiteral("100"));
    s.botao("botao_salvar_investimento")->click();
    ASSERT_EQ(s.dialogos().ultima().texto, "Investimento salvo.");
    const auto lotes = s.j.db().listar_investimentos();
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].vencimento, "");
}

TEST(TelaInvestimentos, AplicarComSaldoUmaTransacao) {
    Tela s;
    // Editando um lote não se aplica.
    s.j.db().adicionar_investimento(cdb("X", 10));
    s.mostrar();
    s.selecionar(0);
    s.botao("botao_editar_investimento")->click();
    s.botao("botao_aplicar_saldo")->click();
    EXPECT_EQ(s.dialogos().ultima().texto, "Para aplicar usando saldo, cancele a edição e lance uma nova aplicação.");
    EXPECT_EQ(dialogo_aberto("popup_aplicar_saldo"), nullptr);
    // Without leaving edit mode the next click would meet the same refusal and the popup would
    // never open.
    s.botao("botao_cancelar_edicao")->click();

    s.botao("botao_aplicar_saldo")->click();
    QDialog* p = nullptr;
    QTRY_VERIFY((p = dialogo_aberto("popup_aplicar_saldo")) != nullptr);
    auto* banco = filho<QComboBox>(p, "aplicar_banco");
    banco->setEditText(QStringLiteral("Nubank"));
    filho<QLineEdit>(p, "aplicar_nome")->setText(QStringLiteral("CDB Nubank"));
    filho<QLineEdit>(p, "aplicar_valor")->setText(QStringLiteral("1000"));
    // 1000 against 999.99 fails by one cent. The refusal must leave the balance as it was, add no
    // lot beside X and keep the popup open, which is also why p can go on being used for the
    // second attempt.
    filho<QPushButton>(p, "aplicar_confirmar")->click();
    EXPECT_EQ(s.dialogos().ultima().texto, "Saldo insuficiente em Nubank. Disponível: R$ 999,99");
    EXPECT_DOUBLE_EQ(s.j.db().obter_saldo_por_nome("Nubank")->valor, 999.99);
    EXPECT_EQ(s.j.db().listar_investimentos().size(), 1u);
    ASSERT_NE(dialogo_aberto("popup_aplicar_saldo"), nullptr);

    // Um CDB sem quantidade entra com 1 cota; o saldo cai e a movimentação conta a história.
    filho<QLineEdit>(p, "aplicar_valor")->setText(QStringLiteral("400"));
    filho<QLineEdit>(p, "aplicar_quantidade")->setText(QStringLiteral("0"));
    filho<QPushButton>(p, "aplicar_confirmar")->click();
    EXPECT_EQ(s.dialogos().ultima().titulo, "Pronto");
    EXPECT_EQ(s.dialogos().ultima().texto, "Aplicação registrada e R$ 400,00 descontado de Nubank.");
    QTRY_VERIFY(dialogo_aberto("popup_aplicar_saldo") == nullptr);
    // 999.99 - 400 is 599.99 on paper, but the binary subtraction need not land on exactly the
    // double written here, hence the small tolerance.
    EXPECT_NEAR(s.j.db().obter_saldo_por_nome("Nubank")->valor, 599.99, 1e-9);
    const auto lotes = s.j.db().listar_investimentos();
    const auto novo = std::find_if(lotes.begin(), lotes.end(), [](const auto& i) { return i.nome == "CDB Nubank"; });
    ASSERT_NE(novo, lotes.end());
    EXPECT_DOUBLE_EQ(novo->quantidade, 1.0);
    EXPECT_EQ(novo->conta_vinculada, "Nubank");
    // The limit of 5 matters for the last check of this test: with more movements than that in the
    // store, movs.size() would stop at 5 whatever the table shows.
    const auto movs = s.j.db().listar_movimentacoes_investimentos(5);
    ASSERT_FALSE(movs.empty());
    EXPECT_EQ(movs[0].tipo, "Aplicação em investimento");
    EXPECT_EQ(movs[0].descricao, "Aplicação em CDB Nubank");
    EXPECT_EQ(movs[0].observacao,
              "Data da aplicação: 10/03/2026 | Tipo: CDB | Valor bruto aplicado: R$ 400,00 | Saldo anterior: R$ "
              "999,99 | Saldo após aplicação: R$ 599,99");
    EXPECT_EQ(s.w<QTableView>("tabela_mov_investimentos")->model()->rowCount(), static_cast<int>(movs.size()));
}

TEST(TelaInvestimentos, PreviaDoResgateECampoDuplo) {
    Tela s([](Banco& b) {
        contas(b);
        b.adicionar_investimento(fii("MXRF11", 10, 100, "2026-01-10"));
    });
    s.selecionar(0);
    s.botao("botao_resgatar")->click();
    QDialog* p = nullptr;
    QTRY_VERIFY((p = dialogo_aberto("popup_resgatar")) != nullptr);
    auto* previa = filho<QLabel>(p, "resgatar_previa");
    EXPECT_EQ(previa->text(), QStringLiteral("Digite o valor líquido desejado ou a quantidade para simular."));
    EXPECT_EQ(filho<QComboBox>(p, "resgatar_destino")->currentText(), QStringLiteral("Inter"));
    auto* qtd = filho<QLineEdit>(p, "resgatar_quantidade");
    qtd->setFocus();
    // The lot holds 10 units for 100, so 4 units at 10 each are previewed as R$ 40,00 gross.
    teclar(qtd, QStringLiteral("4"));
    EXPECT_TRUE(previa->text().startsWith(QStringLiteral("Estimativa FIFO: bruto R$ 40,00")));
    auto* valor = filho<QLineEdit>(p, "resgatar_valor");
    valor->setFocus();
    teclar(valor, QStringLiteral("10"));
    EXPECT_EQ(previa->text(), QStringLiteral("Preencha valor líquido OU quantidade, não os dois ao mesmo tempo."));
    // The conflict is refused before any confirmation is asked, which the count of zero questions
    // proves. The dialog's wording differs slightly from the preview's, so the two texts are
    // checked separately.
    filho<QPushButton>(p, "resgatar_confirmar")->click();
    EXPECT_EQ(s.dialogos().ultima().texto, "Preencha apenas valor OU quantidade, não os dois ao mesmo tempo.");
    EXPECT_EQ(s.dialogos().contar("pergunta"), 0u);
    // With the quantity gone, the 10 left in the value field drives the preview. clear() is not a
    // keystroke, so the preview has to follow programmatic changes as well.
    qtd->clear();
    EXPECT_TRUE(previa->text().startsWith(QStringLiteral("Para cair líquido R$ 10,00")));
    // The value field still holds 10, so both fields are filled again, yet the preview complains
    // of the unreadable quantity: that check comes before the one for two filled fields.
    qtd->setText(QStringLiteral("x"));
    EXPECT_NE(previa->text().indexOf(QStringLiteral("Não consegui ler")), -1);

    // Confirmado: 4 cotas saem e o líquido cai na conta.
    valor->clear();
    qtd->setText(QStringLiteral("4"));
    s.dialogos().respostas_sim_nao.push_back(true);
    // Only growth of the balance is required, since the net amount is not pinned down here; the
    // units are exact, 10 - 4 = 6.
    const double antes = s.j.db().obter_saldo_por_nome("Inter")->valor;
    filho<QPushButton>(p, "resgatar_confirmar")->click();
    EXPECT_EQ(s.dialogos().ultima().titulo, "Resgate concluído");
    EXPECT_NEAR(s.j.db().listar_investimentos().at(0).quantidade, 6.0, 1e-9);
    EXPECT_GT(s.j.db().obter_saldo_por_nome("Inter")->valor, antes);
}

TEST(TelaInvestimentos, EnterNoResgateConfirma) {
    Tela s([](Banco& b) {
        contas(b);
        b.adicionar_investimento(fii("MXRF11", 10, 100, "2026-01-10"));
    });
    s.selecionar(0);
    s.botao("botao_resgatar")->click();
    QDialog* p = nullptr;
    QTRY_VERIFY((p = dialogo_aberto("popup_resgatar")) != nullptr);
    QTRY_VERIFY(p->isVisible());
    auto* qtd = filho<QLineEdit>(p, "resgatar_quantidade");
    qtd->setFocus();
    teclar(qtd, QStringLiteral("4"));
    s.dialogos().respostas_sim_nao.push_back(true);
    // Return in the quantity field must lead to the same question as the confirm button. The
    // queued yes answers it, and the 6 units left show that the redemption ran once and not twice.
    QTest::keyClick(qtd, Qt::Key_Return);
    EXPECT_EQ(s.dialogos().ultima().titulo, "Resgate concluído") << s.dialogos().ultima().texto;
    EXPECT_NEAR(s.j.db().listar_investimentos().at(0).quantidade, 6.0, 1e-9);
}

// O resgate que zera um lote renumera os ids: o lote que estava em edição não pode ser trocado por
// outro na hora de salvar.
TEST(TelaInvestimentos, ResgateQueApagaLoteDesfazAEdicao) {
    Tela s([](Banco& b) {
        contas(b);
        // The order of insertion matters. If the ids run 1 for MXRF11, 2 for X and 3 for Y,
        // emptying the first lot turns X into 1 and Y into 2. An edit still holding id 2 would
        // then save "Novo" over Y, and the final list would be Novo and X instead of all three.
        b.adicionar_investimento(fii("MXRF11", 10, 100, "2026-01-10"));
        b.adicionar_investimento(cdb("X", 100));
        b.adicionar_investimento(cdb("Y", 100));
    });
    auto* nome = s.w<QLineEdit>("inv_nome");
    s.selecionar(s.linha_com_nome(QStringLiteral("X")));
    s.botao("botao_editar_investimento")->click();
    ASSERT_EQ(nome->text(), QStringLiteral("X"));
    s.selecionar(s.linha_com_nome(QStringLiteral("MXRF11")));
    s.botao("botao_resgatar")->click();
    QDialog* p = nullptr;
    QTRY_VERIFY((p = dialogo_aberto("popup_resgatar")) != nullptr);
    // All 10 units are redeemed, which is what removes the lot; a partial redemption would leave
    // it in place.
    filho<QLineEdit>(p, "resgatar_quantidade")->setText(QStringLiteral("10"));
    s.dialogos().respostas_sim_nao.push_back(true);
    filho<QPushButton>(p, "resgatar_confirmar")->click();
    ASSERT_EQ(s.dialogos().ultima().titulo, "Resgate concluído") << s.dialogos().ultima().texto;
    EXPECT_EQ(nome->text(), QString()) << "a edição ficou apontando para um id que mudou";
    nome->setText(QStringLiteral("Novo"));
    s.w<QLineEdit>("inv_valor")->setText(QStringLiteral("50"));
    s.botao("botao_salvar_investimento")->click();
    // This wording is the one for a new lot. "Investimento atualizado." would mean that the form
    // was still in edit mode.
    EXPECT_EQ(s.dialogos().ultima().texto, "Investimento salvo.");
    std::vector<std::string> nomes;
    for (const auto& i : s.j.db().listar_investimentos()) nomes.push_back(i.nome);
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"Novo", "X", "Y"}));
}

TEST(TelaInvestimentos, HistoricoListaOsLotesDoAtivo) {
    Tela s([](Banco& b) {
        contas(b);
        // The lots share name and maturity and differ only in value, so the table shows them as
        // one row. The history opened from that row has to split them again into three, under a
        // title without the lot count.
        for (double v : {100.0, 200.0, 300.0}) b.adicionar_investimento(cdb("CDB Inter", v));
    });
    ASSERT_EQ(s.posicoes()->rowCount(), 1);
    s.selecionar(0);
    s.botao("botao_historico_ativo")->click();
    QDialog* h = nullptr;
    QTRY_VERIFY((h = dialogo_aberto("historico_ativo")) != nullptr);
    EXPECT_EQ(h->windowTitle(), QStringLiteral("Histórico - CDB Inter"));
    EXPECT_EQ(filho<QTableView>(h, "tabela_historico_ativo")->model()->rowCount(), 3);
}

// O tutorial da tela abre sozinho um instante depois de ela aparecer, e só na primeira vez.
TEST(TelaInvestimentos, TutorialDaTelaAbreDepoisDeDesenhadaEUmaVezSo) {
    OpcoesJanela op;
    op.novidades_vistas = true;
    // Uses JanelaSobreLoja directly because Tela marks the tutorial as already seen before the
    // window opens.
    JanelaSobreLoja j(contas, op);
    j.app->mostrar_investimentos();
    // No events are processed between the drawing and this line, so a timer started by the screen
    // cannot have fired yet.
    EXPECT_EQ(dialogo_aberto("janela_tutorial"), nullptr) << "o tutorial espera a tela ser desenhada";
    QDialog* tutorial = nullptr;
    QTRY_VERIFY((tutorial = dialogo_aberto("janela_tutorial")) != nullptr);
    EXPECT_TRUE(tutorial->windowTitle().startsWith(QStringLiteral("Tutorial de Investimentos - Quillora ")));
    EXPECT_EQ(filho<QLabel>(tutorial, "tutorial_titulo")->text(), QStringLiteral("1/5 • Aplicar"));
    // A QPointer turns null when its object is destroyed, so the wait after Escape checks that the
    // dialog was really deleted and not merely hidden. It also avoids touching a dangling pointer.
    QPointer<QDialog> pt(tutorial);
    QTest::keyClick(tutorial, Qt::Key_Escape);
    QTRY_VERIFY(pt.isNull());
    EXPECT_EQ(j.db().get_config("tutorial_investimentos_v1_07_visto"), "1");
    EXPECT_EQ(j.app->mostrar_tutorial_investimentos_contextual(), nullptr);
}

// No popup de aplicar, o que o tipo desliga não vai para o lote: o ticker e as cotas que sobraram de
// um FII não grudam num CDB ou num "Outro".
TEST(TelaInvestimentos, AplicarIgnoraCamposQueOTipoDesligou) {
    for (const char* tipo : {"CDB", "Outro"}) {
        SCOPED_TRACE(tipo);
        // Each round gets a window and a store of its own, so finding exactly one lot holds for
        // the second type too.
        Tela s;
        s.w<QComboBox>("inv_tipo")->setCurrentText(QStringLiteral("FII"));
        s.botao("botao_aplicar_saldo")->click();
        QDialog* p = nullptr;
        QTRY_VERIFY((p = dialogo_aberto("popup_aplicar_saldo")) != nullptr);
        auto* ticker = filho<QComboBox>(p, "aplicar_ticker");
        EXPECT_FALSE(ticker->currentText().isEmpty()) << "o FII já vem com a primeira sugestão";
        // The 10 is entered while the type is still FII and stays behind when the type changes.
        // The lot must end up with 1 unit, the value used when no quantity applies, and with no
        // ticker.
        filho<QLineEdit>(p, "aplicar_quantidade")->setText(QStringLiteral("10"));
        filho<QComboBox>(p, "aplicar_tipo")->setCurrentText(QString::fromUtf8(tipo));
        EXPECT_FALSE(ticker->isEnabled());
        filho<QLineEdit>(p, "aplicar_nome")->setText(QStringLiteral("Reserva"));
        filho<QLineEdit>(p, "aplicar_valor")->setText(QStringLiteral("200"));
        filho<QPushButton>(p, "aplicar_confirmar")->click();
        ASSERT_EQ(s.dialogos().ultima().titulo, "Pronto") << s.dialogos().ultima().texto;
        const auto lotes = s.j.db().listar_investimentos();
        ASSERT_EQ(lotes.size(), 1u);
        EXPECT_EQ(lotes[0].ticker, "");
        EXPECT_DOUBLE_EQ(lotes[0].quantidade, 1.0);
        EXPECT_EQ(s.j.db().listar_movimentacoes_investimentos(1).at(0).descricao, "Aplicação em Reserva");
    }
}

// A coluna das cotas nunca mostra notação científica: frações de cripto leem como se escrevem.
TEST(TelaInvestimentos, QuantidadeDaLinhaSemNotacaoCientifica) {
    // Six significant digits, the default of streams and %g, would print the first case as 5e-05
    // and the last as 1.23457e+08, and would cut 0.12345678 to 0.123457.
    const std::vector<std::pair<double, QString>> casos{{0.00005, QStringLiteral("0.00005")},
                                                        {0.12345678, QStringLiteral("0.12345678")},
                                                        {1234.5, QStringLiteral("1234.5")},
                                                        {123456789, QStringLiteral("123456789")}};
    Tela s([&](Banco& b) {
        contas(b);
        // Each case gets its own name and ticker, C0 to C3, or the lots could merge into one row
        // and their units be summed.
        for (std::size_t i = 0; i < casos.size(); ++i)
            b.adicionar_investimento({.tipo = "Cripto",
                                      .nome = "C" + std::to_string(i),
                                      .ticker = "C" + std::to_string(i),
                                      .quantidade = casos[i].first,
                                      .valor_aplicado = 100,
                                      .data_aplicacao = "2026-01-05",
                                      .conta_vinculada = "Inter"});
    });
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const int linha = s.linha_com_nome(QStringLiteral("C%1").arg(i));
        ASSERT_GE(linha, 0);
        EXPECT_EQ(s.posicoes()->texto(linha, 6), casos[i].second);
    }
}

TEST(TelaInvestimentos, SemTermoOsBotoesOnlinePerguntamENadaFazem) {
    // This store lacks the accepted term that contas() writes, so the question appears as soon as
    // the screen opens. No answer is queued, and it counts as a refusal: the setting ends as "0".
    // The two buttons then ask once each, 1 + 2 = 3, without starting a task.
    Tela s([](Banco& b) { b.adicionar_saldo("Inter", "Banco", 10.0); });
    EXPECT_EQ(s.dialogos().contar("pergunta"), 1u);  // na abertura
    EXPECT_EQ(s.j.db().get_config("investimentos_termo_aceito"), "0");
    s.botao("botao_buscar_tesouro")->click();
    s.botao("botao_atualizar_online")->click();
    EXPECT_EQ(s.dialogos().contar("pergunta"), 3u);
    EXPECT_EQ(s.dialogos().ultima().titulo, "Termo de investimentos");
    EXPECT_EQ(dialogo_aberto("progresso_online"), nullptr);
    EXPECT_EQ(tarefas_em_fundo_ativas(), 0);
}

// A máquina do trabalho em segundo plano por si: a tarefa roda fora da thread da interface, a
// conclusão volta nela, e fechar a janela (pelo botão ou pelo X) larga o resultado.
TEST(TrabalhoEmFundo, ConclusaoNaThreadDaInterfaceEFecharLargaOResultado) {
    JanelaSobreLoja j;
    for (const bool fechar_pelo_x : {false, true}) {
        SCOPED_TRACE(fechar_pelo_x ? "fechando a janela" : "sem cancelar");
        // The task captures these flags by value through shared_ptr because it goes on running
        // after its window is closed. The completion captures locals by reference instead, so the
        // loop body must not end before the completion has been received.
        auto liberar = std::make_shared<std::atomic<bool>>(false);
        auto thread_da_tarefa = std::make_shared<std::atomic<bool>>(false);
        bool concluiu = false, concluiu_na_interface = false;
        const int antes = conclusoes_em_fundo_recebidas();
        QDialog* janela = executar_online_em_thread<int>(
            j.app.get(), QStringLiteral("Teste"),
            [liberar, thread_da_tarefa] {
                // The task spins until it is released, which guarantees that it is still running
                // when the window is closed below.
                thread_da_tarefa->store(QThread::currentThread() != qApp->thread());
                while (!liberar->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return 7;
            },
            [&](std::optional<int> r, std::exception_ptr erro, QDialog* d, QProgressBar* barra) {
                // An empty optional compares unequal to 7, so this is true only for a delivered
                // result with no exception.
                concluiu = r == 7 && !erro;
                concluiu_na_interface = QThread::currentThread() == qApp->thread();
                encerrar_progresso(d, barra);
            });
        ASSERT_NE(janela, nullptr);
        EXPECT_TRUE(janela->isVisible());
        EXPECT_EQ(janela->windowModality(), Qt::ApplicationModal);
        QPointer<QDialog> pj(janela);
        if (fechar_pelo_x) janela->close();
        liberar->store(true);
        // The counter also rises for a result that is thrown away. In the closed case the callback
        // never runs, so this is the event left to wait for.
        QTRY_VERIFY(conclusoes_em_fundo_recebidas() > antes);
        EXPECT_TRUE(thread_da_tarefa->load());
        EXPECT_EQ(concluiu, !fechar_pelo_x);
        EXPECT_TRUE(fechar_pelo_x || concluiu_na_interface);
        // The dialog must be destroyed on both paths: through encerrar_progresso when the task
        // completes, and through close() when the window is dismissed.
        QTRY_VERIFY(pj.isNull());
    }
}

// Os testes que vão à rede usam o servidor HTTPS local, um por grupo.
class TelaInvestimentosOnline : public ::testing::Test {
protected:
    // The server is created once for the group and its pointer is static, so srv() may be called
    // only between this and TearDownTestSuite. The tests share it, so each one sets its routes
    // before acting.
    static void SetUpTestSuite() { servidor_ = std::make_unique<ServidorHttps>(); }
    static void TearDownTestSuite() { servidor_.reset(); }
    static const ServidorHttps& srv() { return *servidor_; }
    static nlohmann::json rota(std::string caminho, std::string arquivo) {
        return {{"caminho", std::move(caminho)}, {"arquivo", std::move(arquivo)}};
    }
    static nlohmann::json rotas_tesouro() {
        // nlohmann::json reads a brace list of pairs that begin with a string as an object and
        // other lists as an array. The outer list holds objects, so the result is an array to
        // which tests can push_back further routes.
        return {rota("/ckan/api/3/action/package_show", "tesouro_pacote.json"),
                {{"caminho", "/tesouro/download/"}, {"arquivo", "tesouro_titulos.csv"}, {"tipo", "text/csv"}}};
    }
    // The window over a store seeded by preparar, with the services pointing at the local server.
    std::unique_ptr<Tela> abrir(const std::function<void(Banco&)>& preparar = contas) {
        OpcoesJanela op;
        // The order is essential: the store is prepared without a window, the local server's
        // settings are put in the environment, and only then does the window open. Opening it
        // first would let it start with settings that do not point at the local server.
        op.abrir = false;
        auto s = std::make_unique<Tela>(preparar, op);
        s->j.t.amb.config = srv().configuracao();
        s->j.abrir();
        s->mostrar();
        return s;
    }
    static inline std::unique_ptr<ServidorHttps> servidor_;
};

TEST_F(TelaInvestimentosOnline, TesouroComNomeDeAnoGuardaONomeDoTitulo) {
    // O arquivo do Tesouro demora: enquanto a busca roda, a janelinha aparece e a janela segue viva.
    nlohmann::json r = {rota("/ckan/api/3/action/package_show", "tesouro_pacote.json"),
                        {{"caminho", "/tesouro/download/"},
                         {"arquivo", "tesouro_titulos.csv"},
                         {"tipo", "text/csv"},
                         {"atraso_ms", 600}}};
    srv().rotas(r);
    auto s = abrir();
    s->w<QComboBox>("inv_tipo")->setCurrentText(QStringLiteral("Tesouro Selic / Pós-fixado"));
    s->w<QLineEdit>("inv_nome")->setText(QStringLiteral("2029"));
    s->w<QLineEdit>("inv_valor")->setText(QStringLiteral("1000"));
    s->w<QLineEdit>("inv_data")->setText(QStringLiteral("06/03/2026"));
    bool janelinha_durante_a_busca = false;
    QTimer relogio;
    // The save click below does not return until the search is over, so the waiting window can be
    // seen only from a timer. Its ticks arrive only if the screen keeps processing events while it
    // waits.
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        if (QDialog* d = dialogo_aberto("janela_espera"))
            janelinha_durante_a_busca = d->windowTitle() == "Buscando Tesouro";
    });
    relogio.start(20);
    s->botao("botao_salvar_investimento")->click();
    relogio.stop();
    EXPECT_TRUE(janelinha_durante_a_busca) << "a janela não processou eventos durante a busca";
    EXPECT_EQ(dialogo_aberto("janela_espera"), nullptr);
    ASSERT_EQ(s->dialogos().ultima().titulo, "Pronto") << s->dialogos().ultima().texto;
    const auto lotes = s->j.db().listar_investimentos();
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].nome, "Tesouro Selic 01/03/2029");
    EXPECT_EQ(lotes[0].vencimento, "2029-03-01");
    EXPECT_DOUBLE_EQ(lotes[0].taxa_anual, 0.0512);

    // Sem título achado e sem taxa digitada, nada é gravado.
    srv().rotas(nlohmann::json::array());
    s->w<QComboBox>("inv_tipo")->setCurrentText(QStringLiteral("Tesouro IPCA+ / Híbrido"));
    s->w<QLineEdit>("inv_nome")->setText(QStringLiteral("2045"));
    s->w<QLineEdit>("inv_valor")->setText(QStringLiteral("1000"));
    s->w<QLineEdit>("inv_taxa")->setText(QStringLiteral("0"));
    s->botao("botao_salvar_investimento")->click();
    EXPECT_EQ(s->dialogos().ultima().texto,
              "Não achei automaticamente a taxa contratada desse Tesouro na data informada. Digite a taxa manualmente "
              "em 'Taxa/percentual' e salve novamente.");
    EXPECT_EQ(s->j.db().listar_investimentos().size(), 1u);
}

TEST_F(TelaInvestimentosOnline, AcaoSemValorBuscaACotacaoDaDataAtrasDaJanelinha) {
    // json::array is spelled out because a brace list with a single element may be taken for the
    // element itself rather than for an array holding it.
    srv().rotas(nlohmann::json::array(
        {{{"caminho", "/v8/finance/chart/PETR4.SA"}, {"arquivo", "yahoo_historico.json"}, {"atraso_ms", 400}}}));
    auto s = abrir();
    s->w<QComboBox>("inv_tipo")->setCurrentText(QStringLiteral("Ação BR"));
    s->w<QComboBox>("inv_ticker")->setEditText(QStringLiteral("petr4.sa"));
    s->w<QLineEdit>("inv_quantidade")->setText(QStringLiteral("10"));
    s->w<QLineEdit>("inv_valor")->setText(QStringLiteral("0"));
    // 07/03/2026 is a Saturday, so there is no close for that day and the last one before it
    // applies. The name is never typed and has to come from the ticker, which is stored without
    // the suffix used in the request.
    s->w<QLineEdit>("inv_data")->setText(QStringLiteral("07/03/2026"));
    bool janelinha = false, pediu_fechar = false;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        if (QDialog* d = dialogo_aberto("janela_espera")) {
            janelinha = janelinha || d->windowTitle() == "Buscando cotação";
            // O X da janela principal no meio da espera não a fecha com o salvamento ainda no meio.
            if (!pediu_fechar) {
                // The flag is raised before close() is called, so later ticks do not try again.
                // close() returns false when the window refuses to close.
                pediu_fechar = true;
                EXPECT_FALSE(s->j.app->close());
            }
        }
    });
    relogio.start(20);
    s->botao("botao_salvar_investimento")->click();
    relogio.stop();
    EXPECT_TRUE(janelinha);
    EXPECT_TRUE(pediu_fechar);
    EXPECT_TRUE(s->j.app->isVisible());
    ASSERT_EQ(s->dialogos().ultima().texto, "Investimento salvo.");
    const auto lotes = s->j.db().listar_investimentos();
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].ticker, "PETR4");
    EXPECT_EQ(lotes[0].nome, "PETR4");
    EXPECT_DOUBLE_EQ(lotes[0].valor_aplicado, 322.5);  // 10 cotas a R$ 32,25, o fechamento de 06/03
}

TEST_F(TelaInvestimentosOnline, TesouroAplicadoComSaldoFicaSemCotas) {
    srv().rotas(rotas_tesouro());
    auto s = abrir();
    // Type and date are set in the form, not in the popup, which takes them over when it opens.
    // The account is not chosen either, so the money leaves the default one: 5000 - 500 = 4500 in
    // Inter.
    s->w<QComboBox>("inv_tipo")->setCurrentText(QStringLiteral("Tesouro Selic / Pós-fixado"));
    s->w<QLineEdit>("inv_data")->setText(QStringLiteral("06/03/2026"));
    s->botao("botao_aplicar_saldo")->click();
    QDialog* p = nullptr;
    QTRY_VERIFY((p = dialogo_aberto("popup_aplicar_saldo")) != nullptr);
    EXPECT_FALSE(filho<QLineEdit>(p, "aplicar_quantidade")->isEnabled());
    filho<QLineEdit>(p, "aplicar_nome")->setText(QStringLiteral("2029"));
    filho<QLineEdit>(p, "aplicar_valor")->setText(QStringLiteral("500"));
    filho<QPushButton>(p, "aplicar_confirmar")->click();
    ASSERT_EQ(s->dialogos().ultima().titulo, "Pronto") << s->dialogos().ultima().texto;
    const auto lotes = s->j.db().listar_investimentos();
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].nome, "Tesouro Selic 01/03/2029");
    // Unlike a CDB, which gets 1 unit when none is given, a Tesouro lot keeps 0.
    EXPECT_DOUBLE_EQ(lotes[0].quantidade, 0.0);
    EXPECT_EQ(lotes[0].rentabilidade_tipo.value_or(""), "Tesouro Direto online");
    EXPECT_DOUBLE_EQ(s->j.db().obter_saldo_por_nome("Inter")->valor, 4500.0);
}

TEST_F(TelaInvestimentosOnline, BuscarTesouroMostraOResultadoERecarrega) {
    auto r = rotas_tesouro();
    r.push_back(rota("/dados/serie/bcdata.sgs.1178/", "bcb_1178.json"));
    r.push_back(rota("/dados/serie/bcdata.sgs.12/", "bcb_12.json"));
    srv().rotas(r);
    auto s = abrir();
    s->botao("botao_buscar_tesouro")->click();
    // The click only starts the background task, so the outcome is polled for. The progress dialog
    // is waited for separately, because it may still be closing when the message is recorded.
    QTRY_VERIFY(s->mostrou("informacao", "Tesouro/Selic/CDI"));
    EXPECT_EQ(s->dialogos().ultima().texto,
              "Selic: 14.90% a.a.\nCDI estimado: 10.65% a.a.\nTítulos do Tesouro salvos em cache: 4");
    QTRY_VERIFY(dialogo_aberto("progresso_online") == nullptr);
    // The indicators line is rebuilt from what was stored, which shows that the screen reloaded
    // after the message and not just the dialog.
    EXPECT_TRUE(
        s->w<QLabel>("linha_indicadores")->text().startsWith(QStringLiteral("Selic: 14.90% a.a. | CDI: 10.65")));
}

TEST_F(TelaInvestimentosOnline, FalhaDoTesouroViraErroComOTextoDaRede) {
    // The package listing works and the download then answers 500, so the failure happens in the
    // second step. The error must carry the network layer's own text, including the host, and no
    // success message may appear.
    srv().rotas(nlohmann::json::array(
        {rota("/ckan/", "tesouro_pacote.json"), {{"caminho", "/tesouro/"}, {"status", 500}, {"corpo", ""}}}));
    auto s = abrir();
    s->botao("botao_buscar_tesouro")->click();
    QTRY_VERIFY(s->mostrou("erro", "Erro"));
    EXPECT_EQ(s->dialogos().ultima().texto,
              "Não consegui buscar Tesouro Direto agora: O serviço " + srv().host() + " respondeu HTTP 500.");
    EXPECT_FALSE(s->mostrou("informacao", "Tesouro/Selic/CDI"));
}

TEST_F(TelaInvestimentosOnline, CancelarLargaOResultadoMasAsGravacoesFicam) {
    nlohmann::json r = rotas_tesouro();
    // O Banco Central demora: dá tempo de cancelar com a tarefa no meio.
    r.push_back({{"caminho", "/dados/serie/bcdata.sgs.1178/"}, {"arquivo", "bcb_1178.json"}, {"atraso_ms", 1500}});
    r.push_back(rota("/dados/serie/bcdata.sgs.12/", "bcb_12.json"));
    srv().rotas(r);
    auto s = abrir();
    // Read before the click, so that the wait further down cannot miss a conclusion that arrives
    // early.
    const int recebidas = conclusoes_em_fundo_recebidas();
    s->botao("botao_atualizar_online")->click();
    // The progress dialog is opened within the click itself, so no wait is needed before looking
    // it up.
    QDialog* prog = dialogo_aberto("progresso_online");
    ASSERT_NE(prog, nullptr);
    EXPECT_EQ(prog->windowTitle(), QStringLiteral("Atualizando investimentos online"));
    QPointer<QDialog> pp(prog);
    filho<QPushButton>(prog, "progresso_cancelar")->click();
    EXPECT_TRUE(pp.isNull() || !pp->isVisible());  // fecha na hora, sem esperar a tarefa
    // A pessoa segue trabalhando enquanto a tarefa largada ainda espera a rede: a gravação da tela e
    // as da tarefa passam pela mesma loja, uma operação de cada vez.
    EXPECT_EQ(tarefas_em_fundo_ativas(), 1);
    s->w<QLineEdit>("inv_nome")->setText(QStringLiteral("CDB durante a busca"));
    s->w<QLineEdit>("inv_valor")->setText(QStringLiteral("300"));
    s->botao("botao_salvar_investimento")->click();
    EXPECT_EQ(s->dialogos().ultima().texto, "Investimento salvo.");
    // Once the abandoned task has reported, neither its summary nor an error may be shown. The
    // indicator of 14.90 proves that its writes were kept, and the lot saved meanwhile is still
    // the only one.
    QTRY_VERIFY(conclusoes_em_fundo_recebidas() > recebidas);
    EXPECT_EQ(s->j.db().listar_investimentos().size(), 1u);
    EXPECT_FALSE(s->mostrou("informacao", "Atualização online"));
    EXPECT_FALSE(s->mostrou("erro", "Erro"));
    EXPECT_DOUBLE_EQ(s->j.db().get_indicador("selic_anual"), 14.90);
    EXPECT_EQ(tarefas_em_fundo_ativas(), 0);
}

// Enquanto a rede demora, a janela segue viva: o laço de eventos da interface roda com a tarefa no
// meio e a janela de progresso aberta.
TEST_F(TelaInvestimentosOnline, JanelaSegueVivaEnquantoARedeDemora) {
    nlohmann::json r = rotas_tesouro();
    r.push_back({{"caminho", "/dados/serie/bcdata.sgs.1178/"}, {"arquivo", "bcb_1178.json"}, {"atraso_ms", 800}});
    r.push_back(rota("/dados/serie/bcdata.sgs.12/", "bcb_12.json"));
    srv().rotas(r);
    auto s = abrir();
    bool viva_durante_a_busca = false;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        // Both facts are sampled in the same tick: the task is running and its window is open.
        // Ticks come every 10 ms against a delay of 800 ms, and once true the flag is not reset.
        if (tarefas_em_fundo_ativas() == 1 && dialogo_aberto("progresso_online")) viva_durante_a_busca = true;
    });
    relogio.start(10);
    s->botao("botao_buscar_tesouro")->click();
    QTRY_VERIFY(s->mostrou("informacao", "Tesouro/Selic/CDI"));
    relogio.stop();
    EXPECT_TRUE(viva_durante_a_busca);
    QTRY_VERIFY(dialogo_aberto("progresso_online") == nullptr);
}

TEST_F(TelaInvestimentosOnline, AtualizarTudoSemCancelarMostraOResumo) {
    nlohmann::json r = rotas_tesouro();
    r.push_back(rota("/dados/serie/bcdata.sgs.1178/", "bcb_1178.json"));
    r.push_back(rota("/dados/serie/bcdata.sgs.12/", "bcb_12.json"));
    srv().rotas(r);
    auto s = abrir();
    s->botao("botao_atualizar_online")->click();
    // The store holds accounts but no lots, so the summary reports 0 for both counts. Only its
    // beginning is compared, which leaves the rest of the text open.
    QTRY_VERIFY(s->mostrou("informacao", "Atualização online"));
    EXPECT_TRUE(
        s->dialogos().ultima().texto.starts_with("Investimentos atualizados: 0. Proventos encontrados/atualizados: 0."))
        << s->dialogos().ultima().texto;
}

}  // namespace
