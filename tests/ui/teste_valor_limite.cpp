// Valor gigantesco digitado nos formulários: recusado com a mensagem do limite, nada gravado e o
// formulário continua aberto para a pessoa corrigir.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/quillora_app.h"
#include "ui/tela_despesas.h"
#include "ui/tela_saldos.h"

using namespace quillora;
using namespace quillora::teste;

// Enters an enormous amount in three different forms and expects the same refusal from each one. A
// table of cases says how to open each form, which field takes the amount, which button saves and
// what else must be filled in. One loop runs them against the same window and store, so each popup
// is closed before the next opens. The store is compared with its seeded contents only at the end,
// which covers the three attempts together.
TEST(ValorDigitado, GiganteERecusadoNosFormulariosSemGravarNada) {
    JanelaSobreLoja j(
        [](Banco& b) {
            // Two accounts, so the transfer form opens with both an origin and a destination.
            b.adicionar_saldo("Ana", "Nubank", "Banco", 100.0);
            b.adicionar_saldo("Ana", "Inter", "Banco", 5.0);
        },
        {.pessoas = {{"Ana", "senha-ana"}}, .novidades_vistas = true});
    auto& app = j.app;
    auto& t = j.t;

    const struct {
        const char* nome;
        std::function<QDialog*()> abrir;
        const char* campo_valor;
        const char* salvar;
        // Fills in the other required fields, leaving the amount as the only reason to refuse. The
        // transfer needs nothing here.
        std::function<void(QDialog*)> preencher;
    } casos[] = {
        {"conta nova", [&] { return popup_saldo(*app); }, "conta_saldo", "conta_salvar",
         [](QDialog* p) {
             filho<QComboBox>(p, "conta_titular")->setEditText(QStringLiteral("Bia"));
             filho<QComboBox>(p, "conta_banco")->setEditText(QStringLiteral("Itaú"));
         }},
        {"despesa", [&] { return popup_despesa(*app); }, "campo_total", "botao_salvar_despesa",
         [](QDialog* p) { filho<QLineEdit>(p, "campo_nome")->setText(QStringLiteral("Luz")); }},
        {"transferência", [&] { return popup_sacar_transferir_saldo(*app); }, "transf_valor", "transf_confirmar",
         [](QDialog*) {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // QPointer turns null if the form is destroyed, which makes the later check for an open
        // form reliable.
        QPointer<QDialog> p = c.abrir();
        ASSERT_TRUE(p);
        c.preencher(p);
        auto* valor = filho<QLineEdit>(p, c.campo_valor);
        valor->setFocus();
        valor->clear();
        // 1e308 still fits in a double, so it is read as a finite number and has to be stopped by
        // the limit itself.
        teclar(valor, QStringLiteral("1e308"));
        // Only the account form has this label, so the other cases skip the check.
        if (auto* resumo = p->findChild<QLabel*>(QStringLiteral("conta_resumo"))) {
            EXPECT_EQ(resumo->text(), QStringLiteral("Bia - Itaú • Banco • valor acima do limite"));
        }
        // Errors accumulate across the cases, so the count is compared with its value just before
        // the click.
        const auto erros = t.dialogos.contar("erro");
        filho<QPushButton>(p, c.salvar)->click();
        ASSERT_EQ(t.dialogos.contar("erro"), erros + 1);
        EXPECT_EQ(t.dialogos.ultima().texto, "Valor acima do limite permitido (R$ 999.999.999.999,99).");
        EXPECT_FALSE(p.isNull()) << "o formulário continua aberto";
        if (p) p->close();
    }
    EXPECT_EQ(app->db().listar_saldos().size(), 2u);
    EXPECT_DOUBLE_EQ(app->db().saldo_disponivel("Ana - Nubank"), 100.0);
    EXPECT_DOUBLE_EQ(app->db().saldo_disponivel("Ana - Inter"), 5.0);
    EXPECT_TRUE(app->db().listar_despesas().empty());
}
