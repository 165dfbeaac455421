// Janela de login e seus diálogos, dirigidos pelo teclado e pelo mouse sobre uma loja de
// usuários real numa pasta temporária.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <fstream>
#include <regex>
#include <sstream>

#include "comum/relogio_parado.h"
#include "core/avisos_partida.h"
#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/fluxo.h"
#include "ui/login_window.h"
#include "ui/quillora_app.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

// Drives the login window, account creation, password recovery and the admin panel with simulated
// keys and clicks. Each test builds an AmbienteTeste, whose dialog service takes its replies from
// lists such as respostas_sim_nao and respostas_texto and records every message in chamadas, so
// replies must be set before the action that asks for them. Tests with FluxoInterface go on to the
// main window; most others build a LoginWindow alone. Windows may disappear only when the event
// loop runs, so the tests poll with the QTRY macros or watch a QPointer.
std::string ler_arquivo(const std::string& caminho) {
    std::ifstream f(caminho);
    std::stringstream ss;
    // A file that can't be opened gives an empty string, and the code search in the recovery tests
    // then stops at its ASSERT.
    ss << f.rdbuf();
    return ss.str();
}

// Replaces the content of a field through key events, so whatever the window does on typing also
// runs. The clear matters because tests reuse fields: without it the second password would be
// appended to the wrong one.
void digitar(QLineEdit* e, const QString& texto) {
    e->setFocus();
    e->clear();
    teclar(e, texto);
}

}  // namespace

// TearDown runs even when an ASSERT leaves the test early, so a window left open by one test isn't
// found by the next one's search through the top-level windows.
class Login : public ::testing::Test {
protected:
    void TearDown() override { fechar_janelas(); }
};

// Everyone in an account shares its name, so the password alone decides who enters: senha-beto has
// to open the window as Beto, though Ana was registered first.
TEST_F(Login, SegundaPessoaEntraComSuaSenhaEVeSeuNomeNoCabecalho) {
    AmbienteTeste t;
    t.criar_conta("casa silva", {{"Ana", "senha-ana"}, {"Beto", "senha-beto"}});
    FluxoInterface fluxo(t.amb);
    fluxo.iniciar(false);
    LoginWindow* login = fluxo.login();
    ASSERT_TRUE(login);
    QTRY_VERIFY(login->isVisible());

    // Senha errada: erro e a janela continua.
    digitar(login->campo_nome(), QStringLiteral("Casa Silva"));
    digitar(login->campo_senha(), QStringLiteral("nada"));
    QTest::keyClick(login->campo_senha(), Qt::Key_Return);
    // The message is recorded during the key press, so no waiting is needed. ASSERT stops here
    // because the lines below read the last message.
    ASSERT_EQ(t.dialogos.contar("erro"), 1u);
    EXPECT_EQ(t.dialogos.ultima().titulo, "Erro no login");
    EXPECT_EQ(t.dialogos.ultima().texto, "Senha incorreta.");
    // No main window may exist after a refusal, not even a hidden one.
    EXPECT_FALSE(fluxo.app());

    digitar(login->campo_senha(), QStringLiteral("senha-beto"));
    QTest::keyClick(login->campo_senha(), Qt::Key_Return);
    ASSERT_TRUE(fluxo.app());
    // The old login window goes away a little after the main one appears, so this polls instead of
    // checking at once.
    QTRY_VERIFY(fluxo.login() == nullptr);
    auto* nome = filho<QLabel>(fluxo.app()->conteudo(), "nome_usuario");
    ASSERT_TRUE(nome);
    EXPECT_EQ(nome->text(), QStringLiteral("Beto"));
    EXPECT_EQ(fluxo.app()->windowTitle(), QStringLiteral("Quillora - Beto"));
    // Title and header are only text; this checks that the store itself was opened for Beto.
    EXPECT_EQ(fluxo.app()->db().usuario_atual(), "Beto");

    // Sair para login volta para uma janela de login nova, sem fade.
    fluxo.app()->sair_para_login();
    QTRY_VERIFY(fluxo.login() != nullptr);
    EXPECT_FALSE(fluxo.app());
    QTRY_VERIFY(fluxo.login()->isVisible());
}

// The password is right, so the user store accepts the login and the failure comes later, while
// the main window is being built. The flow must then drop the half-made window, show the error,
// record one failure and leave a login window in use.
TEST_F(Login, FalhaAoMontarAJanelaPrincipalVoltaAoLogin) {
    AmbienteTeste t;
    t.criar_conta("casa", {{"Ana", "senha-ana"}});
    // A loja financeira da conta não é um banco SQLite: a janela principal não consegue abrir.
    {
        // The block closes the stream, so the text is already on disk when the login tries to open
        // the file as a database.
        std::ofstream lixo(t.amb.caminhos.caminho_banco_usuario("casa"));
        lixo << "isto não é um banco de dados, só texto comum ocupando o lugar do arquivo";
    }
    FluxoInterface fluxo(t.amb);
    fluxo.iniciar(false);
    digitar(fluxo.login()->campo_nome(), QStringLiteral("casa"));
    digitar(fluxo.login()->campo_senha(), QStringLiteral("senha-ana"));
    QTest::mouseClick(filho<QPushButton>(fluxo.login(), "login_entrar"), Qt::LeftButton);
    EXPECT_FALSE(fluxo.app());
    ASSERT_TRUE(fluxo.login()) << "a pessoa continua no login";
    EXPECT_EQ(t.dialogos.ultima().tipo, "erro");
    EXPECT_EQ(t.dialogos.ultima().titulo, "Erro no login");
    // The wording comes from the failure underneath, so the test only asks that there is some.
    EXPECT_FALSE(t.dialogos.ultima().texto.empty());
    EXPECT_EQ(t.falhas_registradas, 1);
    // The window may be hidden during the attempt, so its return to the screen is awaited.
    QTRY_VERIFY(fluxo.login() && fluxo.login()->isVisible());
}

// Follows the whole path of a new account: number of people, one block for each, confirmation, and
// then what the user store really holds.
TEST_F(Login, CriarContaComTresPessoas) {
    AmbienteTeste t;
    LoginWindow login(t.amb, false);
    login.show();
    // A janela abre com o foco no nome da conta.
    QTRY_VERIFY(login.focusWidget() == login.campo_nome());
    QTest::mouseClick(filho<QPushButton>(&login, "login_criar"), Qt::LeftButton);
    QDialog* d = dialogo_aberto("dialogo_criar_conta");
    ASSERT_TRUE(d);
    // The spaces and capitals are deliberate: the account is stored trimmed and in lower case, as
    // the login field shows at the end.
    digitar(filho<QLineEdit>(d, "conta_nome"), QStringLiteral("  Família Souza "));
    auto* qtd = filho<QComboBox>(d, "conta_qtd");
    // Duas pessoas, algo digitado, depois três: os blocos voltam vazios.
    qtd->setFocus();
    // Each Down key moves one item, from 1 to 2 and later to 3, and every change rebuilds the
    // blocks of people.
    QTest::keyClick(qtd, Qt::Key_Down);
    ASSERT_EQ(qtd->currentText(), QStringLiteral("2"));
    digitar(filho<QLineEdit>(d, "pessoa_2_nome"), QStringLiteral("rascunho"));
    QTest::keyClick(qtd, Qt::Key_Down);
    ASSERT_EQ(qtd->currentText(), QStringLiteral("3"));
    // Os blocos velhos só somem quando o laço de eventos os apaga.
    QTRY_VERIFY(d->findChild<QLineEdit*>(QStringLiteral("pessoa_3_nome")) &&
                d->findChildren<QLineEdit*>(QStringLiteral("pessoa_2_nome")).size() == 1);
    // Looked up only after the wait above, when a single field has this name; before that the
    // search could return the old block's field, still holding the draft.
    EXPECT_TRUE(filho<QLineEdit>(d, "pessoa_2_nome")->text().isEmpty());
    // Os rótulos do bloco de cada pessoa têm o fundo do bloco, sem faixa do cartão atrás deles.
    QWidget* bloco = filho<QLineEdit>(d, "pessoa_3_nome")->parentWidget();
    const auto rotulos = bloco->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_GE(rotulos.size(), 3);
    for (QLabel* r : rotulos) EXPECT_EQ(r->property("q_fundo"), bloco->property("q_fundo")) << r->text().toStdString();
    const char* nomes[] = {"Papai", "Mamãe", "Léo"};
    for (int i = 1; i <= 3; ++i) {
        // The temporary byte array lives until the end of the whole statement, so the pointer
        // stays valid during the search. Keeping constData() in a variable would leave it
        // dangling.
        digitar(filho<QLineEdit>(d, QStringLiteral("pessoa_%1_nome").arg(i).toUtf8().constData()),
                QString::fromUtf8(nomes[i - 1]));
        const QString senha = QStringLiteral("senha%1").arg(i);
        digitar(filho<QLineEdit>(d, QStringLiteral("pessoa_%1_senha").arg(i).toUtf8().constData()), senha);
        digitar(filho<QLineEdit>(d, QStringLiteral("pessoa_%1_confirmar").arg(i).toUtf8().constData()), senha);
    }
    // Enter no diálogo não entra nem confirma.
    QTest::keyClick(filho<QLineEdit>(d, "pessoa_3_confirmar"), Qt::Key_Return);
    // No recorded call means that Enter ran neither the validation, which would show an error, nor
    // the creation, which would show success.
    EXPECT_TRUE(t.dialogos.chamadas.empty());
    // Taken before the click, because a successful confirmation deletes the dialog and d can't be
    // used after that.
    QPointer<QDialog> pd(d);
    QTest::mouseClick(filho<QPushButton>(d, "conta_confirmar"), Qt::LeftButton);
    ASSERT_EQ(t.dialogos.ultima().titulo, "Sucesso") << t.dialogos.ultima().texto;
    EXPECT_EQ(t.dialogos.ultima().texto, "Conta criada com sucesso.");
    QTRY_VERIFY(pd.isNull());
    EXPECT_EQ(login.campo_nome()->text(), QStringLiteral("família souza"));
    // Com o nome preenchido, o próximo passo é a senha: o foco já está nela.
    QTRY_VERIFY2(login.focusWidget() == filho<QLineEdit>(&login, "login_senha"),
                 login.focusWidget() ? qPrintable(login.focusWidget()->objectName()) : "sem foco");
    const auto contas = login.auth().listar_contas();
    ASSERT_EQ(contas.size(), 1u);
    // The three people fill the limit, which was set by the number chosen in the dialog.
    EXPECT_EQ(contas[0].qtd_acessos, 3);
    EXPECT_EQ(contas[0].limite_acessos, 3);
    const auto pessoas = login.auth().listar_acessos(contas[0].id);
    // People come back in the order of the blocks, so index 1 is the second one typed.
    EXPECT_EQ(pessoas[1].nome_identificacao, "Mamãe");
    // The name as first typed, with accent and capitals, still finds the account, and the third
    // password leads to the third person.
    EXPECT_EQ(login.auth().login_por_senha("Família Souza", "senha3").nome_identificacao, "Léo");
}

// A database file exists under the name but no account does, so creating one would take over old
// data. The dialog has to ask first, and a No must leave the user store empty and the dialog open
// with what was typed.
TEST_F(Login, ContaComBancoAntigoPerguntaENaoCriaNadaComNao) {
    AmbienteTeste t;
    { std::ofstream(t.amb.caminhos.caminho_banco_usuario("casa")) << ""; }
    LoginWindow login(t.amb, false);
    QDialog* d = login.criar_conta();
    // The question quotes the name trimmed but with its capital letter, as the person wrote it,
    // while the file is looked up under the lower-case name.
    digitar(filho<QLineEdit>(d, "conta_nome"), QStringLiteral(" Casa "));
    digitar(filho<QLineEdit>(d, "pessoa_1_nome"), QStringLiteral("Ana"));
    digitar(filho<QLineEdit>(d, "pessoa_1_senha"), QStringLiteral("1234"));
    digitar(filho<QLineEdit>(d, "pessoa_1_confirmar"), QStringLiteral("1234"));
    // Set before the click, since the question is answered while the click is still being handled.
    t.dialogos.respostas_sim_nao = {false};
    QTest::mouseClick(filho<QPushButton>(d, "conta_confirmar"), Qt::LeftButton);
    ASSERT_EQ(t.dialogos.ultima().tipo, "pergunta");
    EXPECT_EQ(t.dialogos.ultima().titulo, "Já existem dados salvos com esse nome");
    EXPECT_NE(t.dialogos.ultima().texto.find("com o nome \"Casa\" -- provavelmente"), std::string::npos);
    EXPECT_TRUE(login.auth().listar_contas().empty());
    EXPECT_TRUE(d->isVisible());
    // Erro de validação fica no diálogo.
    digitar(filho<QLineEdit>(d, "pessoa_1_confirmar"), QStringLiteral("4321"));
    // With Yes ready, a question can't be what stops the creation: the refusal has to come from
    // the differing passwords.
    t.dialogos.respostas_sim_nao = {true};
    QTest::mouseClick(filho<QPushButton>(d, "conta_confirmar"), Qt::LeftButton);
    EXPECT_EQ(t.dialogos.ultima().titulo, "Erro");
    EXPECT_EQ(t.dialogos.ultima().texto, "As senhas não coincidem.");
    EXPECT_TRUE(d->isVisible());
}

// Goes through recovery as a person would: ask for a code, read it from the file the program
// opens, and type it back with a new password.
TEST_F(Login, RecuperarSenhaComOCodigoDoArquivo) {
    AmbienteTeste t;
    t.criar_conta("casa", {{"Ana", "senha-ana"}, {"Beto", "senha-beto"}});
    LoginWindow login(t.amb, false);
    login.campo_nome()->setText(QStringLiteral("  CASA "));
    QTest::mouseClick(filho<QPushButton>(&login, "login_recuperar"), Qt::LeftButton);
    QDialog* d = dialogo_aberto("dialogo_recuperar");
    ASSERT_TRUE(d);
    // The name typed in the login window is carried over already trimmed and in lower case.
    EXPECT_EQ(filho<QLineEdit>(d, "rec_nome")->text(), QStringLiteral("casa"));
    // Written in lower case to show that the person Beto is found whatever the capitals.
    digitar(filho<QLineEdit>(d, "rec_identificacao"), QStringLiteral("beto"));
    QTest::mouseClick(filho<QPushButton>(d, "rec_gerar"), Qt::LeftButton);
    ASSERT_EQ(t.dialogos.ultima().titulo, "Código gerado") << t.dialogos.ultima().texto;
    // The environment records the path that would have been opened, and this is how the test
    // learns where the code was written.
    ASSERT_EQ(t.servicos.arquivos_abertos.size(), 1u);
    const std::string arquivo = t.servicos.arquivos_abertos[0];
    EXPECT_EQ(t.dialogos.ultima().texto, "Código criado com sucesso.\n\nArquivo salvo em:\n" + arquivo);
    std::smatch m;
    // Kept in a variable because the match only points into this text; the string has to outlive
    // m.
    const std::string conteudo = ler_arquivo(arquivo);
    ASSERT_TRUE(std::regex_search(conteudo, m, std::regex("Código de recuperação: ([0-9A-F]{8})")));
    // The file has the code in capitals and it is typed in lower case, so both forms must be
    // accepted.
    digitar(filho<QLineEdit>(d, "rec_codigo"), QString::fromStdString(m[1].str()).toLower());
    digitar(filho<QLineEdit>(d, "rec_nova"), QStringLiteral("nova-senha"));
    digitar(filho<QLineEdit>(d, "rec_confirmar"), QStringLiteral("nova-senha"));
    QPointer<QDialog> pd(d);
    QTest::mouseClick(filho<QPushButton>(d, "rec_redefinir"), Qt::LeftButton);
    EXPECT_EQ(t.dialogos.ultima().titulo, "Sucesso");
    EXPECT_EQ(t.dialogos.ultima().texto, "Senha redefinida com sucesso.");
    QTRY_VERIFY(pd.isNull());
    // The new password must lead to Beto and not to Ana, which proves that only the chosen
    // person's password was changed to it.
    EXPECT_EQ(login.auth().login_por_senha("casa", "nova-senha").nome_identificacao, "Beto");
}

// Quem chuta códigos para uma pessoa é freado: no quinto errado seguido o diálogo diz para
// esperar, e nem o código certo passa enquanto a espera dura.
TEST_F(Login, RecuperarSenhaComCodigosErradosPedeParaEsperar) {
    // Relógio parado: a espera de 30 segundos não passa enquanto o teste digita.
    teste::RelogioParado relogio("2026-03-10T10:00:00");
    AmbienteTeste t;
    t.criar_conta("casa", {{"Ana", "senha-ana"}, {"Beto", "senha-beto"}});
    LoginWindow login(t.amb, false);
    login.campo_nome()->setText(QStringLiteral("casa"));
    QTest::mouseClick(filho<QPushButton>(&login, "login_recuperar"), Qt::LeftButton);
    QDialog* d = dialogo_aberto("dialogo_recuperar");
    ASSERT_TRUE(d);
    digitar(filho<QLineEdit>(d, "rec_identificacao"), QStringLiteral("Beto"));
    QTest::mouseClick(filho<QPushButton>(d, "rec_gerar"), Qt::LeftButton);
    ASSERT_EQ(t.servicos.arquivos_abertos.size(), 1u);
    std::smatch m;
    const std::string conteudo = ler_arquivo(t.servicos.arquivos_abertos[0]);
    ASSERT_TRUE(std::regex_search(conteudo, m, std::regex("Código de recuperação: ([0-9A-F]{8})")));
    const std::string certo = m[1].str();
    // Almost always 00000000, but the real code is random and could be that very value; then the
    // other constant is used, so the guess is wrong in every run.
    const std::string errado = certo == "00000000" ? "00000001" : "00000000";
    digitar(filho<QLineEdit>(d, "rec_nova"), QStringLiteral("nova-senha"));
    digitar(filho<QLineEdit>(d, "rec_confirmar"), QStringLiteral("nova-senha"));
    const std::string espera = "Muitas tentativas com código errado. Aguarde 30 segundos e tente de novo.";
    // The first four tries, i from 0 to 3, get the ordinary refusal. The fifth, i = 4, already
    // brings the request to wait, not the sixth.
    for (int i = 0; i < 5; ++i) {
        digitar(filho<QLineEdit>(d, "rec_codigo"), QString::fromStdString(errado));
        QTest::mouseClick(filho<QPushButton>(d, "rec_redefinir"), Qt::LeftButton);
        EXPECT_EQ(t.dialogos.ultima().titulo, "Erro");
        // The explicit std::string gives both sides of the choice the same type as espera.
        EXPECT_EQ(t.dialogos.ultima().texto, i < 4 ? std::string("Código inválido ou já usado.") : espera) << i;
    }
    digitar(filho<QLineEdit>(d, "rec_codigo"), QString::fromStdString(certo));
    QTest::mouseClick(filho<QPushButton>(d, "rec_redefinir"), Qt::LeftButton);
    // The right code gets the same message as a wrong one, so the reply doesn't reveal that it was
    // right.
    EXPECT_EQ(t.dialogos.ultima().texto, espera);
    EXPECT_TRUE(d->isVisible());
    // The old password still works, so none of the refused attempts changed anything.
    EXPECT_EQ(login.auth().login_por_senha("casa", "senha-beto").nome_identificacao, "Beto");
}

// Covers the admin panel from its password to its actions: refused entry, then renaming an account
// and removing a person from it.
TEST_F(Login, PainelAdministrativoRecusaSenhaErrada) {
    AmbienteTeste t("adm-correta");
    t.criar_conta("casa", {{"Ana", "senha-ana"}});
    LoginWindow login(t.amb, false);
    // Errada, vazia e cancelada: nenhuma abre o painel; cancelar não mostra nada.
    t.dialogos.respostas_texto = {std::string("adm-errada"), std::string(""), std::nullopt};
    // Each click uses up one reply, in order: wrong, empty and cancelled. That gives three prompts
    // but only two errors, because nullopt stands for cancelling.
    for (int i = 0; i < 3; ++i) QTest::mouseClick(filho<QPushButton>(&login, "login_usuarios"), Qt::LeftButton);
    EXPECT_EQ(t.dialogos.contar("texto"), 3u);
    EXPECT_EQ(t.dialogos.contar("erro"), 2u);
    for (const auto& c : t.dialogos.chamadas) {
        if (c.tipo == "texto") {
            EXPECT_EQ(c.titulo, "Senha ADM");
            EXPECT_EQ(c.texto, "Digite a senha ADM:");
        } else {
            EXPECT_EQ(c.titulo, "Acesso negado");
            EXPECT_EQ(c.texto, "Senha ADM incorreta.");
        }
    }
    EXPECT_FALSE(dialogo_aberto("painel_contas"));

    // Com a senha certa a lista aparece; renomear para o mesmo nome não faz nada.
    t.dialogos.chamadas.clear();
    // The calls were cleared just before, so the messages checked from here on belong to the
    // opened panel.
    t.dialogos.respostas_texto = {std::string("adm-correta")};
    QDialog* painel = login.admin_usuarios();
    ASSERT_TRUE(painel);
    auto* tabela = filho<QTableView>(painel, "tabela_contas");
    ASSERT_EQ(tabela->model()->rowCount(), 1);
    // Column 1 has the account name and column 2 the number of people.
    EXPECT_EQ(tabela->model()->index(0, 1).data().toString(), QStringLiteral("casa"));
    EXPECT_EQ(tabela->model()->index(0, 2).data().toString(), QStringLiteral("1"));
    // Clicked with no row selected: the panel must warn and not ask for a name.
    QTest::mouseClick(filho<QPushButton>(painel, "admin_renomear"), Qt::LeftButton);
    EXPECT_EQ(t.dialogos.ultima().tipo, "aviso");
    EXPECT_EQ(t.dialogos.ultima().texto, "Selecione uma conta.");
    tabela->selectRow(0);
    // Trimmed, this equals the current name, so the only new call is the prompt itself: no error
    // about a repeated name and no success message.
    t.dialogos.respostas_texto = {std::string("  casa ")};
    const auto antes = t.dialogos.chamadas.size();
    QTest::mouseClick(filho<QPushButton>(painel, "admin_renomear"), Qt::LeftButton);
    EXPECT_EQ(t.dialogos.chamadas.size(), antes + 1) << "só o pedido do nome, nada depois";
    t.dialogos.respostas_texto = {std::string(" lar doce ")};
    QTest::mouseClick(filho<QPushButton>(painel, "admin_renomear"), Qt::LeftButton);
    EXPECT_EQ(t.dialogos.ultima().titulo, "Conta renomeada");
    EXPECT_EQ(t.dialogos.ultima().texto,
              "Agora entre com o nome \"lar doce\" (a senha de cada pessoa continua a mesma).");
    // The table has to show the new name, trimmed, without the panel being opened again.
    EXPECT_EQ(tabela->model()->index(0, 1).data().toString(), QStringLiteral("lar doce"));

    // Pessoas: remover a única é recusado com a mensagem da loja.
    tabela->selectRow(0);
    // This acts on the selected row, which is why the row is selected again after the renaming.
    QTest::mouseClick(filho<QPushButton>(painel, "admin_pessoas"), Qt::LeftButton);
    QDialog* pessoas = dialogo_aberto("dialogo_pessoas");
    ASSERT_TRUE(pessoas);
    auto* tp = filho<QTableView>(pessoas, "tabela_pessoas");
    ASSERT_EQ(tp->model()->rowCount(), 1);
    tp->selectRow(0);
    // The confirmation is answered with Yes, so the refusal comes from the rule that an account
    // keeps at least one person.
    t.dialogos.respostas_sim_nao = {true};
    tp->setFocus();
    QTest::keyClick(tp, Qt::Key_Delete);
    EXPECT_EQ(t.dialogos.ultima().titulo, "Erro");
    EXPECT_EQ(t.dialogos.ultima().texto, "Não é possível remover o último acesso da conta.");
}

// A second account, sitio, is there to show that deleting casa leaves the other one alone.
TEST_F(Login, ApagarContaPeloPainelApagaOBanco) {
    AmbienteTeste t("adm");
    t.criar_conta("casa", {{"Ana", "senha-ana"}});
    t.criar_conta("sitio", {{"Bia", "senha-bia"}});
    // The path is taken before the deletion, because the final message quotes it and the file's
    // absence is checked with it.
    const auto banco = t.amb.caminhos.caminho_banco_usuario("casa");
    { std::ofstream(banco) << ""; }
    LoginWindow login(t.amb, false);
    t.dialogos.respostas_texto = {std::string("adm")};
    QDialog* painel = login.admin_usuarios();
    ASSERT_TRUE(painel);
    auto* tabela = filho<QTableView>(painel, "tabela_contas");
    ASSERT_EQ(tabela->model()->rowCount(), 2);
    // Row 0 is casa. The Delete key goes to the table, so it needs both the selection and the
    // focus.
    tabela->selectRow(0);
    tabela->setFocus();
    // "Não" na confirmação não apaga nada.
    t.dialogos.respostas_sim_nao = {false};
    QTest::keyClick(tabela, Qt::Key_Delete);
    EXPECT_EQ(t.dialogos.ultima().titulo, "Apagar conta e todos os dados?");
    EXPECT_EQ(tabela->model()->rowCount(), 2);
    // The row is still selected after the No, so the same key asks again and this time goes ahead.
    t.dialogos.respostas_sim_nao = {true};
    QTest::keyClick(tabela, Qt::Key_Delete);
    EXPECT_EQ(t.dialogos.ultima().titulo, "Conta apagada");
    EXPECT_EQ(t.dialogos.ultima().texto,
              "Conta 'casa' e seu banco de dados foram apagados.\n(" + texto_utf8(banco) + ")");
    EXPECT_EQ(tabela->model()->rowCount(), 1);
    EXPECT_EQ(tabela->model()->index(0, 1).data().toString(), QStringLiteral("sitio"));
    // Removing the row isn't enough: the account's database file must be gone too, or a new
    // account named casa would find the old data.
    EXPECT_FALSE(std::filesystem::exists(banco));
}

// With no admin password set, there is nothing to compare a typed one with. The panel refuses
// before asking, so an empty reply can't open it, and admin_usuarios returns null.
TEST_F(Login, SemSenhaAdmConfiguradaOPainelFicaFechado) {
    AmbienteTeste t;
    LoginWindow login(t.amb, false);
    EXPECT_FALSE(login.admin_usuarios());
    EXPECT_EQ(t.dialogos.contar("texto"), 0u) << "nem chega a pedir a senha";
    EXPECT_EQ(t.dialogos.ultima().titulo, "Acesso negado");
    EXPECT_NE(t.dialogos.ultima().texto.find("Nenhuma senha ADM foi configurada nesta instalação"), std::string::npos);
}

TEST_F(Login, BotaoMostrarSenhaMascaraDeNovoDepoisDoPrazo) {
    // The delay is a static member of LoginWindow, so it is shortened before the first click
    // starts the wait; 50 ms keeps the test quick.
    const AjusteTemporario curto(LoginWindow::atraso_ocultar_ms, 50);
    AmbienteTeste t;
    LoginWindow login(t.amb, false);
    auto* mostrar = filho<QPushButton>(&login, "mostrar_senha");
    QTest::mouseClick(mostrar, Qt::LeftButton);
    EXPECT_EQ(login.campo_senha()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(mostrar->text(), QStringLiteral("Ocultar"));
    {
        // O segundo toque traz um prazo que nunca vence durante o teste: se ele adiasse o do
        // primeiro, a senha não voltaria a ser mascarada.
        const AjusteTemporario longo(LoginWindow::atraso_ocultar_ms, 24 * 3600 * 1000);
        QTest::mouseClick(mostrar, Qt::LeftButton);
    }
    // Fields and button go back together: the wait ends when the password is masked, and the label
    // must have changed by then.
    QTRY_COMPARE(login.campo_senha()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(mostrar->text(), QStringLiteral("Mostrar"));
}

// executar_interface only returns when the event loop ends, so nothing written after the call
// could close the window; a timer does it from inside.
TEST_F(Login, FecharOLoginEncerraOLacoDeEventos) {
    AmbienteTeste t;
    // Fecha a janela de login assim que ela aparece, de dentro do laço de eventos do programa.
    QTimer fechar;
    QObject::connect(&fechar, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Hidden windows are skipped, so the timer keeps firing every 10 ms until the login is
            // really on screen.
            if (w->objectName() == QLatin1String("janela_login") && w->isVisible()) w->close();
        }
    });
    fechar.start(10);
    EXPECT_EQ(executar_interface(t.amb.caminhos, t.amb.config), 0);
    fechar.stop();
    // This setting belongs to the whole application, which the tests share, so it is put back to
    // Qt's default for the ones that follow.
    QApplication::setQuitOnLastWindowClosed(true);
    // Visibility isn't asked here, unlike in the timer: a window that was closed but still exists
    // counts as open, so the wait below only ends when it is destroyed.
    const auto login_aberto = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("janela_login")) return true;
        return false;
    };
    QTRY_VERIFY(!login_aberto());
}

TEST_F(Login, EscFechaOsDialogosEEnterNoLoginEntra) {
    AmbienteTeste t;
    LoginWindow login(t.amb, false);
    // Both dialogs are created before the first pass, so the first one has to close with Esc while
    // the other is still open.
    for (QDialog* d : {login.criar_conta(), login.recuperar_senha()}) {
        QPointer<QDialog> pd(d);
        // A dialog may have no focused field yet; the key then goes to the dialog itself.
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
        QTRY_VERIFY(pd.isNull());
    }
    // Enter com o foco num botão qualquer da janela de login também tenta entrar.
    auto* criar = filho<QPushButton>(&login, "login_criar");
    // A focused button could take Enter as its own click. The login error for empty fields, with
    // no creation dialog on screen, shows that the window handled the key instead.
    criar->setFocus();
    QTest::keyClick(criar, Qt::Key_Return);
    EXPECT_EQ(t.dialogos.ultima().titulo, "Erro no login");
    EXPECT_EQ(t.dialogos.ultima().texto, "Preencha o nome da conta e a senha.");
    EXPECT_FALSE(dialogo_aberto("dialogo_criar_conta"));
}

// Os avisos que a partida deixou (dados encontrados em outra pasta, importação desfeita) aparecem
// uma vez, pelo serviço de diálogos, quando a janela de login abre.
TEST_F(Login, AvisosDaPartidaAparecemUmaVez) {
    // The notices are registered before any window exists, as happens at startup, and have to wait
    // in the data folder until a login window reads them.
    AmbienteTeste t;
    registrar_aviso_partida(t.amb.caminhos, {"Dados encontrados em outra pasta", "Outro arquivo:\n/casa/usuarios.db"});
    registrar_aviso_partida(t.amb.caminhos, {"Importação interrompida", "A conta \"casa\" voltou ao que era."});
    {
        LoginWindow login(t.amb, false);
        login.show();
        // They come after show, from the event loop, so the count is awaited. The checks below
        // also fix the order: first registered, first shown.
        QTRY_COMPARE(t.dialogos.chamadas.size(), std::size_t{2});
        EXPECT_EQ(t.dialogos.chamadas[0].tipo, "informacao");
        EXPECT_EQ(t.dialogos.chamadas[0].titulo, "Dados encontrados em outra pasta");
        EXPECT_EQ(t.dialogos.chamadas[0].texto, "Outro arquivo:\n/casa/usuarios.db");
        EXPECT_EQ(t.dialogos.chamadas[1].titulo, "Importação interrompida");
    }
    // Lidos, os avisos saíram da pasta de dados: a próxima janela de login não tem o que repetir.
    EXPECT_FALSE(std::filesystem::exists(t.amb.caminhos.data_dir / NOME_ARQUIVO_AVISOS));
    // Closing the window must not show them again, so the count is still two.
    EXPECT_EQ(t.dialogos.chamadas.size(), 2U);
}
