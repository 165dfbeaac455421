// Menu do usuário, perfil, acessos da família, troca de pessoa, backup da conta pelo menu e os
// tutoriais, sobre lojas reais e diálogos roteirizados.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <chrono>
#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/caminhos.h"
#include "core/valores.h"
#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/fluxo.h"
#include "ui/login_window.h"
#include "ui/quillora_app.h"
#include "users/auth_manager.h"
#include "users/backup.h"

using namespace quillora;
using namespace quillora::teste;
namespace fs = std::filesystem;

namespace {

// Two people in one account, for the tests that switch profiles. The news flag keeps the guidance
// windows from opening over the window under test; the test of the self-opening tutorial sets it
// to false.
OpcoesJanela duas_pessoas() {
    OpcoesJanela o;
    o.pessoas = {{"Ana Lima", "senha-ana"}, {"Beto Souza", "senha-beto"}};
    o.novidades_vistas = true;
    return o;
}

OpcoesJanela uma_pessoa() {
    OpcoesJanela o;
    o.novidades_vistas = true;
    return o;
}

// Looks among the top-level widgets of any kind, not just dialogs, since the profile transition is
// checked this way. Hidden windows are passed over because a closed one can stay in the list until
// it is deleted.
QWidget* dialogo_ou_janela(const char* nome) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(nome) && w->isVisible()) return w;
    return nullptr;
}

// Usernames are not given by the tests, so this finds one by the person's shown name within the
// account. It opens its own AuthManager on the same files; without a match the result is an empty
// string.
std::string username_de(JanelaSobreLoja& j, const std::string& nome) {
    AuthManager auth(j.t.amb.caminhos, j.t.amb.hash);
    for (const auto& a : auth.listar_acessos(j.pessoa.conta_id))
        if (a.nome_identificacao == nome) return a.username;
    return {};
}

// Writes PNG data whatever the extension, so "outra.jpg" below holds a PNG. The 40x20 size isn't
// square, which the centring test relies on. ASSERT_TRUE returns from this function alone, which
// is why it must return void; the calling test goes on.
void salvar_imagem(const fs::path& arquivo, Qt::GlobalColor cor) {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(cor);
    ASSERT_TRUE(img.save(QString::fromStdString(texto_utf8(arquivo)), "PNG"));
}

// A conta com as senhas no menor custo que um arquivo de backup aceita (o custo barato dos outros
// testes seria recusado na importação), a loja preparada e as janelas de orientação já vistas.
RegistroPessoa conta_para_backup(AmbienteTeste& t, const std::string& login,
                                 const std::vector<std::pair<std::string, std::string>>& pessoas,
                                 const std::function<void(Banco&)>& preparar = {}) {
    // Must come before the account is created: the cost is used when the passwords are hashed.
    t.amb.hash.iteracoes = LimitesBackup{}.iteracoes_min;
    t.criar_conta(login, pessoas);
    AuthManager auth(t.amb.caminhos, t.amb.hash);
    // The first person in the list is the one logged in, so the list can't be empty. The record
    // returned carries the path of the account's store, opened next and out of scope again before
    // a window uses it.
    RegistroPessoa p = auth.login_por_senha(login, pessoas.front().second);
    Banco b(caminho_utf8(p.db_path));
    b.set_config("app_version_instalada", APP_VERSION);
    b.set_config("tutorial_1_0_final_visto", "1");
    if (preparar) preparar(b);
    return p;
}

}  // namespace

TEST(MenuUsuario, SeteEntradasNaOrdemDentroDaTelaEFechaAoClicarFora) {
    JanelaSobreLoja j({}, uma_pessoa());
    QuilloraApp& app = *j.app;
    // Positions below are computed from the window's final geometry, so the test waits for
    // maximizing and the fade-in to end. Opacity is compared with 0.999 because an animated double
    // may not land on exactly 1.
    QTRY_VERIFY(app.isMaximized() && app.windowOpacity() >= 0.999);
    QWidget* cartao = filho<QWidget>(app.conteudo(), "cartao_usuario");
    QPointer<QWidget> menu = app.mostrar_menu_usuario(cartao);
    QTRY_VERIFY(menu && menu->isVisible() && menu->windowOpacity() >= 0.999);
    QStringList textos;
    for (QPushButton* b : menu->findChildren<QPushButton*>()) textos << b->text();
    EXPECT_EQ(textos, (QStringList{"Editar usuário", "Gerenciar acessos da família", "Trocar de perfil",
                                   "Exportar conta completa (.dp)", "Importar conta completa (.dp)", "Sair para login",
                                   "Sair do app"}));
    EXPECT_EQ(menu->size(), QSize(260, 350));
    const QRect tela = app.screen()->geometry();
    const QPoint canto = cartao->mapToGlobal(QPoint(cartao->width(), cartao->height()));
    // The menu's right edge lines up with the card's, so its left edge is the corner minus the
    // width of 260, kept 8 pixels from either side of the screen (268 = 260 + 8). A corner at x =
    // 200 would give -60 and becomes 8.
    const int x_esperado = std::clamp(canto.x() - 260, 8, tela.width() - 268);
    EXPECT_EQ(menu->x(), x_esperado);
    // Six pixels under the card, but no lower than the screen height minus 398: the menu's height
    // of 350 plus 48 pixels left free below.
    EXPECT_EQ(menu->y(), std::clamp(canto.y() + 6, 8, tela.height() - 398));

    // Um clique fora fecha o menu.
    QTest::mouseClick(app.windowHandle(), Qt::LeftButton, {}, QPoint(300, 300));
    QTRY_VERIFY(menu.isNull() || !menu->isVisible());

    // Com a janela encostada no canto inferior direito, o menu continua inteiro na tela.
    app.setWindowState(Qt::WindowNoState);
    // Puts the window's corner about 200 pixels from the right edge and 100 from the bottom, so
    // most of it is off the screen. The null passed next leaves the menu without a card to line up
    // with, and the limits must still hold.
    app.setGeometry(tela.right() - 200, tela.bottom() - 100, 1100, 680);
    menu = app.mostrar_menu_usuario(nullptr);
    QTRY_VERIFY(menu && menu->isVisible());
    EXPECT_LE(menu->x(), tela.width() - 268);
    EXPECT_LE(menu->y(), tela.height() - 398);
    EXPECT_GE(menu->x(), 8);
    menu->close();
}

TEST(MenuUsuario, SairParaLoginFechaOMenuAntesENaoDerrubaAJanela) {
    JanelaSobreLoja j({}, uma_pessoa());
    int pediu = 0;
    QObject::connect(j.app.get(), &QuilloraApp::pediu_login, [&] { ++pediu; });
    QPointer<QWidget> menu = j.app->mostrar_menu_usuario(nullptr);
    QTRY_VERIFY(menu && menu->isVisible());
    QTest::mouseClick(filho<QPushButton>(menu, "menu_sair_login"), Qt::LeftButton);
    // The click has been delivered and its handler has returned, yet nothing was emitted. Emitting
    // inside the handler could let a receiver destroy the window while its button is still on the
    // call stack.
    EXPECT_EQ(pediu, 0) << "o pedido sai do laço de eventos, não do meio do clique";
    QTRY_COMPARE(pediu, 1);
    EXPECT_TRUE(menu.isNull() || !menu->isVisible());
}

TEST(MenuUsuario, SairParaLoginSemALojaDeUsuariosAvisaETerminaEmVezDeDerrubar) {
    AmbienteTeste t;
    t.criar_conta("casa", {{"Ana Lima", "senha-ana"}});
    FluxoInterface fluxo(t.amb);
    int terminou = 0;
    QObject::connect(&fluxo, &FluxoInterface::terminou, [&] { ++terminou; });
    fluxo.iniciar(false);
    QPointer<LoginWindow> login = fluxo.login();
    login->campo_nome()->setText(QStringLiteral("casa"));
    login->campo_senha()->setText(QStringLiteral("senha-ana"));
    login->login();
    QTRY_VERIFY(login.isNull() && fluxo.app());
    // A loja de usuários some enquanto a janela principal está aberta (no lugar dela, uma pasta).
    fs::remove(t.amb.caminhos.users_db);
    // A missing file could simply be created again on opening. A directory with that name can't be
    // opened as a database, so the return to login is sure to fail.
    fs::create_directory(t.amb.caminhos.users_db);
    fluxo.app()->sair_para_login();
    QTRY_COMPARE(terminou, 1);
    // After the failure the flow holds neither window, and it ends once instead of leaving a
    // program running with nothing on screen. The message is compared by its beginning, as the
    // cause follows on the next line.
    EXPECT_FALSE(fluxo.app());
    EXPECT_FALSE(fluxo.login());
    ASSERT_EQ(t.dialogos.contar("erro"), 1u);
    EXPECT_EQ(t.dialogos.ultima().texto.rfind("Não consegui abrir a janela de login; o Quillora vai fechar.\n", 0), 0u)
        << t.dialogos.ultima().texto;
}

TEST(MenuUsuario, TecladoEscFechaEEnterRodaAEntradaComFoco) {
    JanelaSobreLoja j({}, uma_pessoa());
    QPointer<QWidget> menu = j.app->mostrar_menu_usuario(nullptr);
    // Keys go to the focused widget, so the test waits until focus is on a child of the menu.
    // focusWidget() can be null during the opening, hence the check before its parent is read.
    QTRY_VERIFY(menu && menu->isVisible() && QApplication::focusWidget() &&
                QApplication::focusWidget()->parentWidget() == menu.data());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(menu.isNull() || !menu->isVisible());
    menu = j.app->mostrar_menu_usuario(nullptr);
    QTRY_VERIFY(menu && menu->isVisible() && QApplication::focusWidget() &&
                QApplication::focusWidget()->parentWidget() == menu.data());
    EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), QStringLiteral("Editar usuário"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(dialogo_aberto("popup_editar_perfil") != nullptr);
    EXPECT_TRUE(menu.isNull() || !menu->isVisible());
}

TEST(TrocarPerfil, ContaDeUmaPessoaSoNaoTemOutroPerfil) {
    JanelaSobreLoja j({}, uma_pessoa());
    QPointer<QDialog> p = j.app->popup_trocar_perfil();
    ASSERT_TRUE(p);
    EXPECT_EQ(filho<QLabel>(p, "trocar_nenhum")->text(), QStringLiteral("Não há outro perfil cadastrado para trocar."));
    // E pedir o próprio perfil não pede senha.
    j.app->trocar_para_usuario("  " + j.pessoa.username + " ");
    // The username was passed with spaces around it, so it is trimmed before being compared with
    // the current one. The notice comes with no password prompt.
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Perfil atual");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Você já está usando este perfil.");
    EXPECT_EQ(j.t.dialogos.contar("texto"), 0u);
}

TEST(TrocarPerfil, SenhaErradaOuCanceladaMantemAPessoaAtual) {
    JanelaSobreLoja j({}, duas_pessoas());
    int trocas = 0;
    QObject::connect(j.app.get(), &QuilloraApp::pediu_troca_de_pessoa, [&] { ++trocas; });
    QPointer<QDialog> p = j.app->popup_trocar_perfil();
    ASSERT_TRUE(p);
    // Cards carry the username in their object name, which is how the test finds the second
    // person's card and confirms that there is none for the current one.
    const std::string beto = username_de(j, "Beto Souza");
    auto* cartao = filho<QPushButton>(p, ("perfil_" + beto).c_str());
    ASSERT_TRUE(cartao);
    EXPECT_FALSE(p->findChild<QPushButton*>(QString::fromStdString("perfil_" + j.pessoa.username)))
        << "o perfil atual não aparece";
    // Um nome curto cabe numa linha do cartão (a quebra é só para nomes de mais de 140 px).
    QTRY_VERIFY(p->isVisible() && p->windowOpacity() >= 0.999);
    QLabel* nome_cartao = nullptr;
    for (QLabel* l : cartao->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Beto Souza")) nome_cartao = l;
    ASSERT_TRUE(nome_cartao);
    EXPECT_LT(nome_cartao->height(), 2 * nome_cartao->fontMetrics().lineSpacing());
    // Scripted answers are used up one per prompt. This one is taken by the click below; the later
    // direct call finds none left, which counts as cancelling.
    j.t.dialogos.respostas_texto = {std::string("senha-errada")};
    QTest::mouseClick(cartao, Qt::LeftButton);
    QTRY_COMPARE(j.t.dialogos.contar("erro"), 1u);
    EXPECT_EQ(j.t.dialogos.chamadas.front().titulo, "Senha do perfil");
    EXPECT_EQ(j.t.dialogos.chamadas.front().texto, "Digite a senha deste perfil:");
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Erro");
    EXPECT_EQ(j.t.dialogos.ultima().texto.find("senha-errada"), std::string::npos);
    // Cancelar o pedido de senha também não faz nada.
    j.app->trocar_para_usuario(beto);
    EXPECT_EQ(j.t.dialogos.contar("erro"), 1u);
    EXPECT_FALSE(dialogo_ou_janela("transicao_troca")) << "sem senha certa, nenhuma transição começa";
    EXPECT_EQ(trocas, 0);
    EXPECT_EQ(j.app->user().username, j.pessoa.username);
    EXPECT_EQ(j.app->db().usuario_atual(), "Ana Lima");
}

TEST(TrocarPerfil, TrocaRecusadaDepoisDaTransicaoDeixaAJanelaUtilizavel) {
    // Sem ninguém que refaça a janela (como quando o fluxo não consegue a trava da outra conta), a
    // pessoa atual continua: pode trocar de novo e fechar a janela encerra o programa.
    JanelaSobreLoja j({}, duas_pessoas());
    int trocas = 0, saidas = 0;
    QObject::connect(j.app.get(), &QuilloraApp::pediu_troca_de_pessoa, [&] { ++trocas; });
    QObject::connect(j.app.get(), &QuilloraApp::pediu_saida, [&] { ++saidas; });
    const std::string beto = username_de(j, "Beto Souza");
    j.t.dialogos.respostas_texto = {std::string("senha-beto")};
    j.app->trocar_para_usuario(beto);
    QTRY_COMPARE(trocas, 1);
    QTRY_VERIFY(!dialogo_ou_janela("transicao_troca"));
    // No scripted answer is left, so this attempt ends as a cancelled prompt. The count of two
    // prompts shows that the first attempt left no state blocking a new one.
    j.app->trocar_para_usuario(beto);
    EXPECT_EQ(j.t.dialogos.contar("texto"), 2u) << "a segunda troca pede a senha de novo";
    j.app->close();
    EXPECT_EQ(saidas, 1);
}

TEST(TrocarPerfil, SenhaCertaPassaPelaTransicaoEAJanelaVelhaSaiAntesDaNova) {
    AmbienteTeste t;
    t.criar_conta("casa", {{"Ana Lima", "senha-ana"}, {"Beto Souza", "senha-beto"}});
    {
        // The inner block lets go of the store before the flow opens it. Version and tutorial are
        // marked as seen so that no guidance window covers the clicks.
        AuthManager auth(t.amb.caminhos, t.amb.hash);
        Banco b(caminho_utf8(auth.login_por_senha("casa", "senha-ana").db_path));
        b.set_config("app_version_instalada", APP_VERSION);
        b.set_config("tutorial_1_0_final_visto", "1");
    }
    FluxoInterface fluxo(t.amb);
    fluxo.iniciar(false);
    QPointer<LoginWindow> login = fluxo.login();
    login->campo_nome()->setText(QStringLiteral("casa"));
    login->campo_senha()->setText(QStringLiteral("senha-ana"));
    login->login();
    QTRY_VERIFY(login.isNull());
    QPointer<QuilloraApp> velha = fluxo.app();
    ASSERT_TRUE(velha);
    QTRY_VERIFY(velha->isVisible() && velha->windowHandle());
    // A janela velha (e a sua loja) sai antes de a nova nascer: ao ser destruída, o fluxo ainda não
    // tem janela nenhuma.
    bool destruida = false;
    // Starts as the old window, not null, so the null check at the end can pass only if the
    // destroyed handler ran and found the flow without a window.
    QuilloraApp* app_na_saida = velha.data();
    QObject::connect(velha.data(), &QObject::destroyed, [&] {
        destruida = true;
        app_na_saida = fluxo.app();
    });
    QPointer<QDialog> p = velha->popup_trocar_perfil();
    QPushButton* cartao = nullptr;
    // The current profile has no card, so with two people the one button found is the second
    // person's. The name prefix separates it from the dialog's other buttons.
    for (QPushButton* b : p->findChildren<QPushButton*>())
        if (b->objectName().startsWith(QLatin1String("perfil_"))) cartao = b;
    ASSERT_TRUE(cartao);
    t.dialogos.respostas_texto = {std::string("senha-beto")};
    QTest::keyClick(cartao, Qt::Key_Return);
    QWidget* transicao = nullptr;
    QTRY_VERIFY((transicao = dialogo_ou_janela("transicao_troca")) != nullptr);
    // Durante a transição a janela velha não atende mais: o botão da versão não abre as notas.
    auto* versao = filho<QPushButton>(velha.data(), "menu_versao");
    // Sent to the window at the button's position, not to the button, so Qt delivers it as it
    // would a user's click and whatever covers or blocks the window takes part.
    QTest::mouseClick(velha->windowHandle(), Qt::LeftButton, {}, versao->mapTo(velha.data(), versao->rect().center()));
    EXPECT_FALSE(dialogo_aberto("janela_notas")) << "um clique chegou à janela que está saindo";
    // Once the old window is deleted its QPointer reads null, so the first half of the condition
    // is what demands a new window; the second keeps the old one from passing meanwhile.
    QTRY_VERIFY(fluxo.app() && fluxo.app() != velha.data());
    EXPECT_TRUE(destruida);
    EXPECT_EQ(app_na_saida, nullptr);
    EXPECT_EQ(fluxo.app()->user().display_name, "Beto Souza");
    EXPECT_EQ(fluxo.app()->db().usuario_atual(), "Beto Souza");
    EXPECT_EQ(t.dialogos.contar("erro"), 0u);
}

TEST(AcessosFamilia, LimiteAtingidoAntesDeQualquerJanelaDepoisAdicionaRemoveEMudaOLimite) {
    JanelaSobreLoja j({}, uma_pessoa());
    {
        AuthManager auth(j.t.amb.caminhos, j.t.amb.hash);
        auth.alterar_limite_acessos(j.pessoa.conta_id, 1);
    }
    QPointer<QDialog> p = j.app->popup_gerenciar_acessos();
    ASSERT_TRUE(p);
    EXPECT_EQ(filho<QLabel>(p, "acessos_contagem")->text(), QStringLiteral("1 de 1 acessos usados"));
    QTest::mouseClick(filho<QPushButton>(p, "acessos_adicionar"), Qt::LeftButton);
    EXPECT_EQ(j.t.dialogos.ultima().tipo, "aviso");
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Limite atingido");
    EXPECT_EQ(j.t.dialogos.ultima().texto,
              "Essa conta já tem 1 acessos (o máximo escolhido na criação). Aumente o "
              "limite abaixo antes de adicionar mais.");
    EXPECT_FALSE(dialogo_aberto("janela_adicionar_acesso"));

    // Limite: o prompt mostra o atual; 3 passa a valer.
    j.t.dialogos.respostas_inteiro = {3};
    QTest::mouseClick(filho<QPushButton>(p, "acessos_limite"), Qt::LeftButton);
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Limite de acessos");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Limite atual: 1. Novo limite (1 a 10):");
    EXPECT_EQ(filho<QLabel>(p, "acessos_contagem")->text(), QStringLiteral("1 de 3 acessos usados"));

    // Adicionar: uma senha que não confere fica na janela pequena; a certa fecha e recarrega.
    QTest::mouseClick(filho<QPushButton>(p, "acessos_adicionar"), Qt::LeftButton);
    QDialog* d = nullptr;
    QTRY_VERIFY((d = dialogo_aberto("janela_adicionar_acesso")) != nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Adicionar acesso"));
    filho<QLineEdit>(d, "acesso_nome")->setText(QStringLiteral("Beto"));
    filho<QLineEdit>(d, "acesso_senha")->setText(QStringLiteral("senha-beto"));
    filho<QLineEdit>(d, "acesso_confirmar")->setText(QStringLiteral("outra-coisa"));
    // Return in the confirmation field submits the form. A mismatch gives an error and keeps the
    // form, whose pointer is used again for the second attempt; hence the ASSERT that it is still
    // open.
    QTest::keyClick(filho<QLineEdit>(d, "acesso_confirmar"), Qt::Key_Return);
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Erro");
    ASSERT_TRUE(dialogo_aberto("janela_adicionar_acesso"));
    filho<QLineEdit>(d, "acesso_confirmar")->setText(QStringLiteral("senha-beto"));
    QTest::keyClick(filho<QLineEdit>(d, "acesso_confirmar"), Qt::Key_Return);
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Sucesso");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Acesso adicionado.");
    QTRY_VERIFY(!dialogo_aberto("janela_adicionar_acesso"));
    EXPECT_EQ(filho<QLabel>(p, "acessos_contagem")->text(), QStringLiteral("2 de 3 acessos usados"));
    auto* tabela = filho<QTableView>(p, "acessos_tabela");
    ASSERT_EQ(modelo_de(tabela)->rowCount(), 2);
    EXPECT_EQ(modelo_de(tabela)->texto(1, 1), QStringLiteral("Beto"));
    {
        AuthManager auth(j.t.amb.caminhos, j.t.amb.hash);
        // People in an account share the login name; the password decides who enters. Logging in
        // as the new person proves that the access was stored, not just shown in the table.
        EXPECT_EQ(auth.login_por_senha("casa", "senha-beto").display_name, "Beto");
    }

    // Remover: sem seleção, o aviso; com seleção e "Não", nada; com "Sim", sai.
    QTest::mouseClick(filho<QPushButton>(p, "acessos_remover"), Qt::LeftButton);
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Atenção");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Selecione um acesso.");
    // Row 1 is the person just added. With no scripted answer the confirmation counts as "Não", so
    // the row stays; the second attempt queues a yes and selects the row again.
    tabela->selectRow(1);
    QTest::mouseClick(filho<QPushButton>(p, "acessos_remover"), Qt::LeftButton);
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Confirmar");
    EXPECT_EQ(modelo_de(tabela)->rowCount(), 2);
    j.t.dialogos.respostas_sim_nao = {true};
    tabela->selectRow(1);
    QTest::mouseClick(filho<QPushButton>(p, "acessos_remover"), Qt::LeftButton);
    EXPECT_EQ(modelo_de(tabela)->rowCount(), 1);
    // A última pessoa da conta não sai: o erro da loja aparece e ela continua.
    j.t.dialogos.respostas_sim_nao = {true};
    tabela->selectRow(0);
    QTest::mouseClick(filho<QPushButton>(p, "acessos_remover"), Qt::LeftButton);
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Erro");
    EXPECT_EQ(modelo_de(tabela)->rowCount(), 1);
}

TEST(EditarPerfil, FotoEscolhidaDuasVezesENomeNovoNoCabecalhoENoTitulo) {
    JanelaSobreLoja j({}, uma_pessoa());
    const fs::path fotos = j.t.pasta / "fotos";
    fs::create_directories(fotos);
    salvar_imagem(fotos / "eu.PNG", Qt::red);
    salvar_imagem(fotos / "de novo.png", Qt::green);
    salvar_imagem(fotos / "outra.jpg", Qt::blue);
    QPointer<QDialog> p = j.app->popup_editar_perfil();
    ASSERT_TRUE(p);
    EXPECT_EQ(filho<QLineEdit>(p, "perfil_nome")->text(), QStringLiteral("Ana Lima"));
    EXPECT_EQ(filho<QLabel>(p, "perfil_previa")->text(), QStringLiteral("AL"));
    auto escolher = [&](const fs::path& f) {
        j.t.dialogos.respostas_arquivo = {texto_utf8(f)};
        QTest::mouseClick(filho<QPushButton>(p, "perfil_escolher_foto"), Qt::LeftButton);
    };
    // Sorted because directory_iterator gives entries in no fixed order, and the lists are
    // compared whole.
    auto arquivos = [&] {
        std::vector<std::string> r;
        for (const auto& e : fs::directory_iterator(j.t.amb.caminhos.profile_dir))
            r.push_back(texto_utf8(e.path().filename()));
        std::sort(r.begin(), r.end());
        return r;
    };
    const std::string base = limpar_nome_arquivo(j.pessoa.username) + "_perfil";
    escolher(fotos / "eu.PNG");
    escolher(fotos / "de novo.png");
    // Both sources become the same target, as the name comes from the username and the extension
    // is lowered: "eu.PNG" and "de novo.png" both end as base + ".png". A different extension adds
    // a second file and the earlier one stays.
    EXPECT_EQ(arquivos(), (std::vector<std::string>{base + ".png"})) << "mesma extensão: um arquivo só";
    EXPECT_FALSE(filho<QLabel>(p, "perfil_previa")->pixmap().isNull());
    escolher(fotos / "outra.jpg");
    EXPECT_EQ(arquivos(), (std::vector<std::string>{base + ".jpg", base + ".png"}));
    // Cancelar a escolha não muda nada; um arquivo que sumiu dá o erro da cópia.
    j.t.dialogos.respostas_arquivo = {std::nullopt};
    QTest::mouseClick(filho<QPushButton>(p, "perfil_escolher_foto"), Qt::LeftButton);
    escolher(fotos / "sumiu.png");
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Erro");
    EXPECT_EQ(j.t.dialogos.ultima().texto.rfind("Não consegui copiar a foto:\n", 0), 0u) << j.t.dialogos.ultima().texto;
    // Um arquivo que não é imagem (pela opção "Todos os arquivos") é recusado e não toma o lugar
    // da cópia de mesma extensão.
    std::ofstream(fotos / "lista.png") << "não é imagem";
    escolher(fotos / "lista.png");
    EXPECT_EQ(j.t.dialogos.ultima().texto,
              "Não consegui copiar a foto:\no arquivo escolhido não é uma imagem que o Quillora consiga abrir.");
    EXPECT_EQ(arquivos(), (std::vector<std::string>{base + ".jpg", base + ".png"}));
    // The earlier copy still opens as an image, so the refusal came before anything was written
    // over it.
    EXPECT_FALSE(QImage(QString::fromStdString(texto_utf8(j.t.amb.caminhos.profile_dir / (base + ".png")))).isNull());
#ifndef _WIN32
    // Um pipe com nome de foto não trava a janela esperando dados.
    ASSERT_EQ(::mkfifo(texto_utf8(fotos / "pipe.png").c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and none exists here. The kind of
    // file has to be known before an ordinary open is tried.
    escolher(fotos / "pipe.png");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Não consegui copiar a foto:\no item escolhido não é um arquivo de imagem.");
    EXPECT_EQ(arquivos(), (std::vector<std::string>{base + ".jpg", base + ".png"}));
#endif

    // Nome vazio: o erro da loja e o popup continua aberto.
    filho<QLineEdit>(p, "perfil_nome")->setText(QStringLiteral("  "));
    QTest::mouseClick(filho<QPushButton>(p, "perfil_salvar"), Qt::LeftButton);
    // Two spaces count as an empty name. A failed save leaves the popup open, so the same field
    // can be filled again below.
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Erro");
    EXPECT_FALSE(p.isNull());
    filho<QLineEdit>(p, "perfil_nome")->setText(QStringLiteral("Ana Maria"));
    QTest::keyClick(filho<QLineEdit>(p, "perfil_nome"), Qt::Key_Return);
    QTRY_VERIFY(p.isNull());
    EXPECT_EQ(j.sucessos, 1);
    EXPECT_EQ(j.app->windowTitle(), QStringLiteral("Quillora - Ana Maria"));
    EXPECT_EQ(j.app->user().profile_photo, texto_utf8(j.t.amb.caminhos.profile_dir / (base + ".jpg")));
    // Looks the label up anew on each try instead of keeping a pointer, and tests for null, since
    // the header may be rebuilt while events run.
    QTRY_VERIFY(j.app->conteudo()->findChild<QLabel*>(QStringLiteral("nome_usuario")) &&
                j.app->conteudo()->findChild<QLabel*>(QStringLiteral("nome_usuario"))->text() ==
                    QStringLiteral("Ana Maria"));
    EXPECT_FALSE(filho<QLabel>(j.app->conteudo(), "avatar_usuario")->pixmap().isNull()) << "a foto no cabeçalho";
    EXPECT_EQ(j.app->db().usuario_atual(), "Ana Maria");
    AuthManager auth(j.t.amb.caminhos, j.t.amb.hash);
    EXPECT_EQ(auth.obter_usuario(j.pessoa.username)->display_name, "Ana Maria");
}

TEST(FotoPerfil, QuadradoCentradoOuNada) {
    PastaTemp pasta;
    salvar_imagem(pasta / "larga.png", Qt::red);
    const QPixmap p = QuilloraApp::carregar_foto_perfil_tk(texto_utf8(pasta / "larga.png"), 38);
    ASSERT_EQ(p.size(), QSize(38, 38));
    const QImage img = p.toImage();
    // A 40x20 picture scaled to fit 38 wide is 19 high, which leaves 9 or 10 rows above and below.
    // The centre pixel falls on the picture and the top one on the card colour that fills the
    // rest.
    EXPECT_EQ(img.pixelColor(19, 19), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(19, 0), qcolor(COR_CARD_PREMIUM)) << "40x20 encolhida para 38x19, centrada";
    // An empty path, a missing file and a file that isn't an image each give a null pixmap, so a
    // caller can check isNull() to fall back.
    EXPECT_TRUE(QuilloraApp::carregar_foto_perfil_tk("", 38).isNull());
    EXPECT_TRUE(QuilloraApp::carregar_foto_perfil_tk(texto_utf8(pasta / "nao_existe.png"), 38).isNull());
    std::ofstream(pasta / "texto.png") << "não é imagem";
    EXPECT_TRUE(QuilloraApp::carregar_foto_perfil_tk(texto_utf8(pasta / "texto.png"), 38).isNull());
}

TEST(BackupPeloMenu, ExportarEImportarNumaPastaNovaEntraComAsSenhasAntigas) {
    PastaTemp fora("ql_dp");
    // Lives outside both data folders so that it survives the first environment, which is
    // destroyed at the end of the block below.
    const fs::path arquivo = fora / "casa.dp";
    {
        AmbienteTeste t;
        const RegistroPessoa ana =
            conta_para_backup(t, "casa", {{"Ana Lima", "senha-ana"}, {"Beto Souza", "senha-beto"}},
                              [](Banco& b) { b.adicionar_saldo("Ana", "Nubank", "Banco", 123.45); });
        auto app = std::make_unique<QuilloraApp>(ana, t.amb);
        // Cancelar o diálogo e dizer "Não" à pergunta não gravam nada.
        t.dialogos.respostas_arquivo = {std::nullopt};
        // The cancelled file dialog is the last one recorded, which shows that no question
        // followed. The next attempt picks a name but has no answer for the question, which counts
        // as "Não".
        app->exportar_conta_dp();
        EXPECT_EQ(t.dialogos.ultima().tipo, "salvar_arquivo");
        EXPECT_EQ(t.dialogos.ultima().titulo, "Exportar conta completa (.dp)");
        t.dialogos.respostas_arquivo = {texto_utf8(fora / "casa")};
        app->exportar_conta_dp();
        EXPECT_EQ(t.dialogos.ultima().titulo, "Exportar conta completa");
        EXPECT_FALSE(fs::exists(arquivo));
        t.dialogos.respostas_arquivo = {texto_utf8(fora / "casa")};
        t.dialogos.respostas_sim_nao = {true};
        app->exportar_conta_dp();
        EXPECT_EQ(t.dialogos.ultima().titulo, "Pronto");
        EXPECT_EQ(t.dialogos.ultima().texto, mensagem_exportacao_pronta(arquivo));
        ASSERT_TRUE(fs::exists(arquivo)) << "a extensão .dp entra quando falta";

        // O backup da própria conta logada é recusado, sem pergunta.
        t.dialogos.respostas_arquivo = {texto_utf8(arquivo)};
        t.dialogos.respostas_sim_nao = {true};
        app->importar_conta_dp();
        EXPECT_EQ(t.dialogos.ultima().titulo, "Erro");
        EXPECT_NE(t.dialogos.ultima().texto.find("MESMA conta"), std::string::npos) << t.dialogos.ultima().texto;
        // One question comes from the refused export and one from the accepted export. The import
        // had a yes queued that was not used, since the account check stops it before asking.
        EXPECT_EQ(t.dialogos.contar("pergunta"), 2u) << "só as duas da exportação";
    }
    // Outro computador: outra pasta de dados, sem a conta, com outra família logada.
    AmbienteTeste outro;
    const RegistroPessoa vera = conta_para_backup(outro, "vizinho", {{"Vera", "senha-vera"}});
    auto app = std::make_unique<QuilloraApp>(vera, outro.amb);
    int sucessos = 0;
    // Adds one for the "success" sound and zero for others. The player belongs to the window, so
    // the second window further down has to be given it again.
    app->definir_tocador([&](const std::string& som) { sucessos += som == "success"; });
    outro.dialogos.respostas_arquivo = {texto_utf8(arquivo)};
    app->importar_conta_dp();
    ASSERT_EQ(outro.dialogos.ultima().titulo, "Pronto") << outro.dialogos.ultima().texto;
    EXPECT_EQ(outro.dialogos.chamadas.front().titulo, "Importar conta completa (.dp)");
    EXPECT_EQ(outro.dialogos.ultima().texto,
              "Conta \"casa\" importada com sucesso. Saia (\"Sair para login\") e "
              "entre com um dos acessos dela pra ver os dados.");
    EXPECT_EQ(sucessos, 1);
    app.reset();
    AuthManager auth(outro.amb.caminhos, outro.amb.hash);
    // The password hashes travel in the file: both people enter with their old passwords on a data
    // folder that never had the account, and land in the same one.
    const RegistroPessoa ana = auth.login_por_senha("casa", "senha-ana");
    const RegistroPessoa beto = auth.login_por_senha("casa", "senha-beto");
    EXPECT_EQ(ana.display_name, "Ana Lima");
    EXPECT_EQ(beto.display_name, "Beto Souza");
    EXPECT_EQ(ana.conta_id, beto.conta_id);
    {
        Banco restaurado(caminho_utf8(ana.db_path));
        ASSERT_EQ(restaurado.listar_saldos().size(), 1u);
        EXPECT_DOUBLE_EQ(restaurado.listar_saldos().front().valor, 123.45);
    }

    // De novo o mesmo arquivo: a conta local é tão nova quanto ele, nada a atualizar.
    app = std::make_unique<QuilloraApp>(vera, outro.amb);
    app->definir_tocador([&](const std::string& som) { sucessos += som == "success"; });
    outro.dialogos.respostas_arquivo = {texto_utf8(arquivo)};
    app->importar_conta_dp();
    EXPECT_EQ(outro.dialogos.ultima().tipo, "informacao");
    EXPECT_EQ(outro.dialogos.ultima().titulo, "Nada a atualizar");
    // Com a loja local mais velha que o backup vem a pergunta; "Não" deixa tudo como estava.
    const fs::path loja = caminho_utf8(ana.db_path);
    // Moves the local store 400 days back so the backup becomes the newer one. The time is then
    // read again, because the file system may round it and the comparison below is exact.
    fs::last_write_time(loja, fs::last_write_time(loja) - std::chrono::hours(24 * 400));
    const auto antes = fs::last_write_time(loja);
    outro.dialogos.respostas_arquivo = {texto_utf8(arquivo)};
    app->importar_conta_dp();
    EXPECT_EQ(outro.dialogos.ultima().tipo, "pergunta");
    EXPECT_EQ(outro.dialogos.ultima().titulo, "Conta já existe aqui");
    EXPECT_EQ(fs::last_write_time(loja), antes);
    EXPECT_EQ(sucessos, 1) << "nenhuma das duas importou";
}

TEST(TutorialInicial, PularNoPrimeiroPassoOuFinalizarNoSextoGravamUmEVoltamAoInicio) {
    for (const bool pular : {true, false}) {
        SCOPED_TRACE(pular ? "pular no passo 1" : "finalizar no passo 6");
        OpcoesJanela o = uma_pessoa();
        // Sets the tutorial flag back to "0" over the default of already seen. A new window and
        // store are built on each turn of the loop, so the first ending can't affect the second.
        JanelaSobreLoja j([](Banco& b) { b.set_config("tutorial_1_0_final_visto", "0"); }, o);
        QuilloraApp& app = *j.app;
        QPointer<QDialog> tut = app.mostrar_tutorial_inicial();
        ASSERT_TRUE(tut);
        EXPECT_EQ(tut->windowTitle(),
                  QStringLiteral("Tutorial Quillora %1").arg(QString::fromUtf8(APP_VERSION.data())));
        EXPECT_EQ(filho<QLabel>(tut, "tutorial_titulo")->text(), QStringLiteral("1/6 • Bem-vindo"));
        EXPECT_TRUE(filho<QLabel>(tut, "tutorial_texto")
                        ->text()
                        .startsWith(QStringLiteral("Bem-vindo ao Quillora, Ana Lima!")));
        EXPECT_FALSE(filho<QPushButton>(tut, "tutorial_voltar")->isEnabled());
        if (pular) {
            QTest::mouseClick(filho<QPushButton>(tut, "tutorial_pular"), Qt::LeftButton);
        } else {
            auto* avancar = filho<QPushButton>(tut, "tutorial_avancar");
            const std::vector<std::pair<QString, QString>> esperado{
                {QStringLiteral("2/6 • Início"), QStringLiteral("Início")},
                {QStringLiteral("3/6 • Contas e saldos"), QStringLiteral("Saldos")},
                {QStringLiteral("4/6 • Cartões"), QStringLiteral("Cartões")},
                {QStringLiteral("5/6 • Despesas"), QStringLiteral("Despesas")},
                {QStringLiteral("6/6 • Gráficos"), QStringLiteral("Gráficos")}};
            for (const auto& [titulo, menu] : esperado) {
                QTest::keyClick(avancar, Qt::Key_Return);
                EXPECT_EQ(filho<QLabel>(tut, "tutorial_titulo")->text(), titulo);
                EXPECT_EQ(app.menu_ativo(), menu);
            }
            EXPECT_EQ(avancar->text(), QStringLiteral("Finalizar"));
            // One step back turns "Finalizar" into "Avançar" again. From 5/6 the first of the two
            // clicks below returns to 6/6 and the second finishes.
            QTest::mouseClick(filho<QPushButton>(tut, "tutorial_voltar"), Qt::LeftButton);
            EXPECT_EQ(filho<QLabel>(tut, "tutorial_titulo")->text(), QStringLiteral("5/6 • Despesas"));
            EXPECT_EQ(avancar->text(), QStringLiteral("Avançar"));
            QTest::mouseClick(avancar, Qt::LeftButton);
            QTest::mouseClick(avancar, Qt::LeftButton);
        }
        QTRY_VERIFY(tut.isNull());
        // Skipping and finishing end the same way: flag at "1", the first screen active again and
        // a null result when the tutorial is requested once more.
        EXPECT_EQ(app.db().get_config("tutorial_1_0_final_visto"), "1");
        QTRY_COMPARE(app.menu_ativo(), QStringLiteral("Início"));
        EXPECT_FALSE(app.mostrar_tutorial_inicial()) << "visto: não abre de novo";
    }
}

TEST(TutorialInicial, AbreSozinhoNaPrimeiraVezERepetirPelaAjudaReabre) {
    OpcoesJanela o = uma_pessoa();
    o.novidades_vistas = false;
    // The version is already recorded but the tutorial flag isn't set, so the tutorial is the
    // window that opens by itself.
    JanelaSobreLoja j([](Banco& b) { b.set_config("app_version_instalada", APP_VERSION); }, o);
    QDialog* tut = nullptr;
    QTRY_VERIFY((tut = dialogo_aberto("janela_tutorial")) != nullptr);
    tut->close();
    QTRY_VERIFY(!dialogo_aberto("janela_tutorial"));
    EXPECT_EQ(j.app->db().get_config("tutorial_1_0_final_visto"), "1") << "fechar a janela também conta";
    QPointer<QDialog> ajuda = j.app->ajuda_uso();
    QTest::mouseClick(filho<QPushButton>(ajuda, "ajuda_repetir_tutorial"), Qt::LeftButton);
    // The flag is "1" by now, so reopening from the help has to get past the check that stops the
    // normal request. The help window closes on the way.
    QTRY_VERIFY(dialogo_aberto("janela_tutorial") != nullptr);
    EXPECT_TRUE(ajuda.isNull());
}

TEST(TutorialContextual, UmaVezPorChaveEFecharGrava) {
    JanelaSobreLoja j({}, uma_pessoa());
    QPointer<QDialog> inv = j.app->mostrar_tutorial_investimentos_contextual();
    ASSERT_TRUE(inv);
    EXPECT_EQ(j.app->mostrar_tutorial_investimentos_contextual(), inv.data()) << "pedido de novo: a mesma janela";
    EXPECT_EQ(inv->size(), QSize(700, 360));
    EXPECT_DOUBLE_EQ(inv->windowOpacity(), 1.0);
    EXPECT_EQ(filho<QLabel>(inv, "tutorial_titulo")->text(), QStringLiteral("1/5 • Aplicar"));
    EXPECT_EQ(filho<QLabel>(inv, "tutorial_dica")->text(),
              QStringLiteral("Este tutorial aparece só uma vez. Você pode rever pela Ajuda."));
    const QString menu_antes = j.app->menu_ativo();
    QTest::mouseClick(filho<QPushButton>(inv, "tutorial_avancar"), Qt::LeftButton);
    EXPECT_EQ(j.app->menu_ativo(), menu_antes) << "os passos não trocam de tela";
    // Escape is pressed on step 2 of 5, so leaving halfway is enough to write the key, and the
    // next request returns null.
    QTest::keyClick(inv, Qt::Key_Escape);
    QTRY_VERIFY(inv.isNull());
    EXPECT_EQ(j.db().get_config("tutorial_investimentos_v1_07_visto"), "1");
    EXPECT_FALSE(j.app->mostrar_tutorial_investimentos_contextual());
    // The second argument is the value returned when the key doesn't exist, so this passes whether
    // the key is missing or stored as "0".
    EXPECT_EQ(j.db().get_config("tutorial_relatorios_v1_07_visto", "0"), "0") << "cada tutorial tem a sua chave";
    QPointer<QDialog> rel = j.app->mostrar_tutorial_relatorios_contextual();
    ASSERT_TRUE(rel);
    EXPECT_EQ(filho<QLabel>(rel, "tutorial_titulo")->text(), QStringLiteral("1/4 • Período por mês"));
    rel->close();
}
