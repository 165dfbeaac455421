// Uma conta aberta por outra instância do programa (um processo de verdade), a trava mantida na
// troca de pessoa e a lista de cópias de segurança na ajuda da janela principal.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "comum/outro_processo.h"
#include "core/relogio.h"
#include "store/banco.h"
#include "store/copias.h"
#include "store/trava_conta.h"
#include "teste_comum_ui.h"
#include "ui/ajuda.h"
#include "ui/fluxo.h"
#include "ui/login_window.h"
#include "ui/quillora_app.h"
#include "users/auth_manager.h"

using namespace quillora;
using namespace quillora::teste;
namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
// Checks how login copes with an account or a users database held elsewhere, how long an account
// stays locked, and how the help text lists backup copies. The lock tests run a helper program as
// a separate process, to hold the lock or to try for it, and read its output or exit code. The
// login tests create the account "casa", start FluxoInterface, type name and password, press
// Enter, then look at fluxo.app() and the scripted dialogs. The help window test makes its copies
// under a stopped clock that it moves by hand.
const std::string AJUDANTE = QUILLORA_AJUDANTE_TRAVA;
#endif

// Replaces what the field holds: it is emptied before the keys are sent, so a second call does not
// append to the first text.
void digitar(QLineEdit* e, const QString& texto) {
    e->setFocus();
    e->clear();
    teclar(e, texto);
}

// Enter in the password field; when the main window opens, waits until the login window is really
// gone (its start-up timers use the test's environment, which ends with the test).
void confirmar_login(FluxoInterface& fluxo) {
    // Taken before Enter, while the login window is sure to be the current one. The QPointer turns
    // null once the window is destroyed, and that is what the wait below looks for.
    QPointer<LoginWindow> login = fluxo.login();
    QTest::keyClick(login->campo_senha(), Qt::Key_Return);
    // A refused login skips the wait and returns quietly, so callers check fluxo.app() themselves.
    if (fluxo.app()) {
        QTRY_VERIFY(login.isNull());
    }
}

class ContaAberta : public ::testing::Test {
protected:
    // Runs after the test body has returned, when its local environment and flow are already
    // destroyed; it deals with the windows that outlived them.
    void TearDown() override { fechar_janelas(); }
};

}  // namespace

#ifndef _WIN32
TEST_F(ContaAberta, SegundaInstanciaOuveNoLoginQueAContaJaEstaAberta) {
    AmbienteTeste t;
    t.criar_conta("casa", {{"Ana", "senha-ana"}});
    const fs::path loja = t.amb.caminhos.caminho_banco_usuario("casa");
    OutroProcesso outra(AJUDANTE, {"segurar", loja.string()});
    // The helper prints "pronto" once it is ready. Without this wait the login below could run
    // first and find the account free.
    ASSERT_EQ(outra.ler_linha(), "pronto");

    FluxoInterface fluxo(t.amb);
    fluxo.iniciar(false);
    digitar(fluxo.login()->campo_nome(), QStringLiteral("casa"));
    digitar(fluxo.login()->campo_senha(), QStringLiteral("senha-ana"));
    QTest::keyClick(fluxo.login()->campo_senha(), Qt::Key_Return);
    EXPECT_FALSE(fluxo.app());
    ASSERT_TRUE(fluxo.login());
    // Asserted before ultima() is read, so the title and text below belong to a dialog that was
    // really shown.
    ASSERT_EQ(t.dialogos.contar("erro"), 1u);
    EXPECT_EQ(t.dialogos.ultima().titulo, "Erro no login");
    EXPECT_EQ(t.dialogos.ultima().texto, MENSAGEM_CONTA_JA_ABERTA);

    // A outra janela fechou (aqui, morta de vez): a mesma tentativa entra.
    outra.matar();
    // Name and password are not typed again: the refused attempt must have left both fields filled
    // for this Enter to work.
    confirmar_login(fluxo);
    ASSERT_TRUE(fluxo.app());
    // Still one error, the one from the first attempt.
    EXPECT_EQ(t.dialogos.contar("erro"), 1u);
}

#endif  // _WIN32

TEST_F(ContaAberta, BancoDeUsuariosPresoPorOutraJanelaDaMensagemEmPortuguesNoLogin) {
    AmbienteTeste t;
    t.criar_conta("casa", {{"Ana", "senha-ana"}});
    FluxoInterface fluxo(t.amb);
    // The flow starts before the database is locked, so it is the login attempt that meets the
    // lock.
    fluxo.iniciar(false);
    // Outra instância no meio de uma gravação longa do banco de usuários, além da espera.
    SQLite::Database outra(texto_utf8(t.amb.caminhos.users_db), SQLite::OPEN_READWRITE);
    // This thread holds the transaction, so nothing can release it while the Enter below is
    // handled: the login has to give up by itself and show the message.
    outra.exec("BEGIN EXCLUSIVE");
    digitar(fluxo.login()->campo_nome(), QStringLiteral("casa"));
    digitar(fluxo.login()->campo_senha(), QStringLiteral("senha-ana"));
    QTest::keyClick(fluxo.login()->campo_senha(), Qt::Key_Return);
    EXPECT_FALSE(fluxo.app());
    ASSERT_EQ(t.dialogos.contar("erro"), 1u);
    EXPECT_EQ(t.dialogos.ultima().texto, MENSAGEM_BANCO_EM_USO);
    outra.exec("ROLLBACK");
    confirmar_login(fluxo);
    EXPECT_TRUE(fluxo.app());
}

#ifndef _WIN32
TEST_F(ContaAberta, TrocaDePessoaMantemAContaTravadaESairParaOLoginSolta) {
    AmbienteTeste t;
    t.criar_conta("casa", {{"Ana", "senha-ana"}, {"Beto", "senha-beto"}});
    const fs::path loja = t.amb.caminhos.caminho_banco_usuario("casa");
    RegistroPessoa beto;
    {
        AuthManager auth(t.amb.caminhos, t.amb.hash);
        // Beto's record is fetched up front because the switch signal below carries it; the block
        // closes the AuthManager before the flow starts.
        beto = auth.login_por_senha("casa", "senha-beto");
    }
    FluxoInterface fluxo(t.amb);
    fluxo.iniciar(false);
    digitar(fluxo.login()->campo_nome(), QStringLiteral("casa"));
    digitar(fluxo.login()->campo_senha(), QStringLiteral("senha-ana"));
    confirmar_login(fluxo);
    ASSERT_TRUE(fluxo.app());
    // The helper tries to take the lock and answers with its exit code: 3 while the program holds
    // the account, 0 at the end of this test when it is free.
    EXPECT_EQ(rodar(AJUDANTE, {"tentar", loja.string()}), 3);

    QPointer<QuilloraApp> velha = fluxo.app();
    // Emitted directly, in place of a person choosing Beto on the screen. The flow must have the
    // new window ready when the signal returns.
    emit velha->pediu_troca_de_pessoa(beto);
    ASSERT_TRUE(fluxo.app());
    EXPECT_NE(fluxo.app(), velha.data());
    EXPECT_EQ(fluxo.app()->db().usuario_atual(), "Beto");
    EXPECT_EQ(rodar(AJUDANTE, {"tentar", loja.string()}), 3) << "no meio da troca";
    // The lock is tried both before and after the old window is destroyed, because its store
    // closing must not drop the lock that the new window still needs.
    QTRY_VERIFY(velha.isNull());
    EXPECT_EQ(rodar(AJUDANTE, {"tentar", loja.string()}), 3) << "janela velha e sua loja já saíram";

    velha = fluxo.app();
    fluxo.app()->sair_para_login();
    // The lock is expected to fall with the window, so the helper is asked after the window is
    // gone.
    QTRY_VERIFY(velha.isNull());
    EXPECT_EQ(rodar(AJUDANTE, {"tentar", loja.string()}), 0) << "sem janela da conta, a trava caiu";
}

#endif  // _WIN32

TEST_F(ContaAberta, AjudaDaJanelaPrincipalListaAsCopiasComDataETamanho) {
    RelogioParado relogio("2026-12-20T08:00:00");
    AmbienteTeste t;
    t.criar_conta("casa", {{"Ana", "senha-ana"}});
    RegistroPessoa ana;
    {
        AuthManager auth(t.amb.caminhos, t.amb.hash);
        ana = auth.login_por_senha("casa", "senha-ana");
    }
    const fs::path loja = caminho_utf8(ana.db_path);
    {
        Banco b(loja);
        b.adicionar_saldo("Ana", "Nubank", "Banco", 10.0);
    }
    // A new day begins, so the next opening makes the daily copy.
    relogio.mover("2026-12-21T10:15:00");
    {
        Banco b(loja);  // primeira abertura do dia: cópia diária
        b.copiar_antes_de(MotivoCopia::restauracao);
    }
    const auto copias = listar_copias(loja, t.amb.caminhos.backups_dir);
    // Both copies date from the 21st, one daily and one made on request; the opening on the 20th
    // left none.
    ASSERT_EQ(copias.size(), 2u);

    auto app = std::make_unique<QuilloraApp>(ana, t.amb);
    QPointer<QDialog> ajuda = app->ajuda_uso();
    ASSERT_TRUE(ajuda);
    const QString texto = ajuda->findChild<QTextEdit*>(QStringLiteral("texto_ajuda"))->toPlainText();
    EXPECT_TRUE(texto.startsWith(QStringLiteral("O Quillora é um controle financeiro offline para Windows.")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Cópias de segurança:"))) << texto.toStdString();
    // Rounds up to whole KB as the help text does: 1024 bytes give 1 KB and 1025 give 2 KB. It
    // fits copies in the KB range, since smaller ones are shown in bytes and larger ones in MB.
    auto kb = [&](bool diaria) {
        for (const auto& c : copias)
            if (c.diaria == diaria) return QStringLiteral("%1 KB").arg((c.bytes + 1023) / 1024);
        return QString();
    };
    EXPECT_TRUE(
        texto.contains(QStringLiteral("• 21/12/2026 às 10:15 — antes da restauração de um backup — ") + kb(false)))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("• 21/12/2026 — diária — ") + kb(true))) << texto.toStdString();
    EXPECT_LT(texto.indexOf(QStringLiteral("às 10:15")), texto.indexOf(QStringLiteral("— diária —")))
        << "a mais nova primeiro";
    ajuda->close();
    app.reset();

    // Sobre o login não há conta: a ajuda não fala de cópias.
    QWidget dono;
    QPointer<QDialog> do_login = abrir_janela_ajuda(&dono, t.dialogos, t.servicos, "", {});
    EXPECT_FALSE(do_login->findChild<QTextEdit*>(QStringLiteral("texto_ajuda"))
                     ->toPlainText()
                     .contains(QStringLiteral("Cópias de segurança")));
    do_login->close();
}

TEST(TextoCopias, TamanhosLegiveisENenhumaCopiaAinda) {
    const fs::path pasta = "/dados/backups";
    EXPECT_TRUE(texto_copias_seguranca({}, pasta).endsWith(QStringLiteral("• Ainda não há cópias desta conta.")));
    std::vector<CopiaSeguranca> copias(3);
    copias[0] = {"a", true, "diária", "2026-12-21", 512};
    copias[1] = {"b", true, "diária", "2026-12-20", 1536};
    // 5 MB plus 300 KB is 5 + 300/1024, about 5.29, shown as "5,3 MB" with a decimal comma. The
    // 1536 bytes above are 1.5 KB and round up to 2 KB. The seconds in 07:05:09 are dropped.
    copias[2] = {"c", false, "antes de uma importação", "2026-12-19 07:05:09", 5u * 1024 * 1024 + 300 * 1024};
    const QString t = texto_copias_seguranca(copias, pasta);
    EXPECT_TRUE(t.contains(QStringLiteral("• 21/12/2026 — diária — 512 bytes")));
    EXPECT_TRUE(t.contains(QStringLiteral("• 20/12/2026 — diária — 2 KB")));
    EXPECT_TRUE(t.contains(QStringLiteral("• 19/12/2026 às 07:05 — antes de uma importação — 5,3 MB")));
    EXPECT_TRUE(t.contains(QStringLiteral("/dados/backups")));
}
