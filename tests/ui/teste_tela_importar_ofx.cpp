// Uma fatura de cartão OFX pela tela "Importar fatura", como a pessoa faria: escolher o arquivo, ver
// o cartão achado pelos dígitos da conta, confirmar, desfazer, gravar de novo e analisar outra vez
// sem nada novo.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <cstdlib>
#include <string>

#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/modelo_linhas.h"
#include "ui/quillora_app.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

// EXPECT_NE records the failure but lets the function go on, so the fallback to "." is what keeps
// std::string from being built from a null pointer when the variable is not set.
std::string exemplo_ofx(const std::string& nome) {
    const char* base = std::getenv("QUILLORA_DADOS_TESTE");
    EXPECT_NE(base, nullptr) << "QUILLORA_DADOS_TESTE não definida";
    return std::string(base ? base : ".") + "/importadores/ofx/" + nome;
}

// The card is registered without a name, so the test reads back whatever name the store holds
// instead of assuming one. Its banco_vinculado repeats the person and bank of the balance added
// just before. The digits 4321 are what the statement's account must match.
void conta_com_cartao_4321(Banco& b) {
    b.adicionar_saldo("Ana", "Itaú", "Banco", 1000.0);
    b.adicionar_cartao({.nome = "",
                        .limite = 5000.0,
                        .fechamento = "3",
                        .vencimento = "10",
                        .banco_vinculado = "Ana - Itaú",
                        .ultimos_digitos = "4321"});
}

}  // namespace

TEST(TelaImportarOfx, FaturaDoCartaoConfirmadaReanalisadaEDesfeita) {
    JanelaSobreLoja j(conta_com_cartao_4321, OpcoesJanela{.novidades_vistas = true});
    j.app->mostrar_importar_fatura();
    QWidget* tela = j.app->conteudo();
    auto* resumo = filho<QLabel>(tela, "importar_resumo");
    auto* tabela = modelo_de(filho<QTableView>(tela, "importar_tabela"));

    // Answers are queued before the click that consumes them, because the scripted dialogs reply
    // while the click is being handled.
    j.t.dialogos.respostas_arquivos.push_back({exemplo_ofx("fatura_cartao_sgml.ofx")});
    const QString antes = resumo->text();
    filho<QPushButton>(tela, "importar_escolher")->click();
    // Both conditions are needed: before the progress popup opens the first is already true, and
    // only the changed summary shows that the analysis has delivered something.
    QTRY_VERIFY(!dialogo_aberto("popup_progresso") && resumo->text() != antes);
    ASSERT_EQ(tabela->rowCount(), 6) << resumo->text().toStdString();
    for (int i = 0; i < tabela->rowCount(); ++i) EXPECT_EQ(tabela->texto(i, 6), QStringLiteral("Novo"));

    // Os dígitos vieram do ACCTID e escolheram o cartão cadastrado.
    auto* grupo = filho<QWidget>(tela, "grupo_cartao_0");
    ASSERT_TRUE(grupo);
    EXPECT_EQ(grupo->findChild<QLineEdit*>(QStringLiteral("grupo_digitos"))->text(), QStringLiteral("4321"));
    const std::string cartao = j.db().buscar_cartao_por_digitos("4321")->nome;
    EXPECT_EQ(grupo->findChild<QComboBox*>(QStringLiteral("grupo_cartao"))->currentText(),
              QString::fromStdString(cartao));

    j.t.dialogos.respostas_sim_nao.push_back(true);
    filho<QPushButton>(tela, "importar_confirmar")->click();
    QTRY_VERIFY(j.t.dialogos.ultima().titulo == "Importação concluída");
    const auto lotes = j.db().listar_importacoes();
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].fonte, "ofx");
    EXPECT_EQ(lotes[0].arquivo_nome, "fatura_cartao_sgml.ofx");
    bool achou_parcelada = false;
    // Each stored expense must sit on the matched card, while one MAGAZINE CENTRO purchase at
    // instalment 3 is enough to show that the instalment number was read from the file.
    for (const auto& d : j.db().listar_despesas()) {
        EXPECT_EQ(d.cartao_nome.value_or(""), cartao) << d.nome;
        if (d.nome == "MAGAZINE CENTRO" && d.parcela_atual == 3) achou_parcelada = true;
    }
    EXPECT_TRUE(achou_parcelada);

    // Desfeita a confirmação, o arquivo volta a ser novo; gravado de novo, uma nova análise não acha
    // nada a importar.
    j.t.dialogos.respostas_sim_nao.push_back(true);
    filho<QPushButton>(tela, "importar_desfazer")->click();
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Desfeito") << j.t.dialogos.ultima().texto;
    EXPECT_TRUE(j.db().listar_despesas().empty());
    // Waits on row 0 and then checks the rest, so the expected status has to be the same for the
    // whole table.
    auto analisar_de_novo = [&](const QString& situacao) {
        filho<QPushButton>(tela, "importar_analisar")->click();
        QTRY_VERIFY(!dialogo_aberto("popup_progresso") && tabela->texto(0, 6) == situacao);
        for (int i = 0; i < tabela->rowCount(); ++i) EXPECT_EQ(tabela->texto(i, 6), situacao);
    };
    analisar_de_novo(QStringLiteral("Novo"));
    j.t.dialogos.respostas_sim_nao.push_back(true);
    filho<QPushButton>(tela, "importar_confirmar")->click();
    // The undone batch stays in the list of imports, so the count goes from 1 to 2 here although
    // the expenses of only one batch remain.
    QTRY_VERIFY(j.db().listar_importacoes().size() == 2u);
    analisar_de_novo(QStringLiteral("Já importado antes (será ignorado)"));
    EXPECT_FALSE(filho<QPushButton>(tela, "importar_confirmar")->isEnabled());
}
