// A busca online em segundo plano nunca vive mais que a janela que a pediu: com o servidor lento
// no meio da atualização (cancelada uma vez e pedida de novo), sair para o login, trocar de pessoa
// ou fechar o programa espera as tarefas pararem, fecha a loja daquela janela e solta a conta para
// outra instância na hora, sem esperar a rede.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "comum/outro_processo.h"
#include "invest/servidor_teste.h"
#include "store/banco.h"
#include "store/trava_conta.h"
#include "teste_comum_ui.h"
#include "ui/fluxo.h"
#include "ui/login_window.h"
#include "ui/quillora_app.h"
#include "ui/trabalho_em_fundo.h"
#include "users/auth_manager.h"

using namespace quillora;
using namespace quillora::teste;
namespace fs = std::filesystem;

namespace {

const std::string AJUDANTE = QUILLORA_AJUDANTE_TRAVA;

class FimDasTarefas : public ::testing::Test {
protected:
    static void SetUpTestSuite() { servidor_ = std::make_unique<ServidorHttps>(); }
    static void TearDownTestSuite() { servidor_.reset(); }
    void TearDown() override { fechar_janelas(); }
    static const ServidorHttps& srv() { return *servidor_; }
    static inline std::unique_ptr<ServidorHttps> servidor_;
};

// Starts the online update from the investments screen and cancels its progress window; the task
// goes on, waiting for the slow server.
void atualizar_e_cancelar(QuilloraApp& app) {
    app.conteudo()->findChild<QPushButton*>(QStringLiteral("botao_atualizar_online"))->click();
    QDialog* prog = dialogo_aberto("progresso_online");
    ASSERT_NE(prog, nullptr);
    filho<QPushButton>(prog, "progresso_cancelar")->click();
}

// The routes of the test server: the Central Bank takes longer than any test, so only stopping the
// requests ends the update.
nlohmann::json rotas_com_banco_central_lento() {
    return nlohmann::json::array(
        {{{"caminho", "/ckan/api/3/action/package_show"}, {"arquivo", "tesouro_pacote.json"}},
         {{"caminho", "/tesouro/download/"}, {"arquivo", "tesouro_titulos.csv"}, {"tipo", "text/csv"}},
         {{"caminho", "/dados/serie/"}, {"arquivo", "bcb_1178.json"}, {"atraso_ms", 40000}}});
}

// Points the market services at the test server and makes the account "casa" (Ana and Beto) with
// the online term accepted and nothing that opens by itself; returns Beto's record.
RegistroPessoa preparar_conta(AmbienteTeste& t, const ServidorHttps& srv) {
    const Configuracao servicos = srv.configuracao();
    t.amb.config.host_bcb = servicos.host_bcb;
    t.amb.config.host_yahoo = servicos.host_yahoo;
    t.amb.config.host_yahoo_reserva = servicos.host_yahoo_reserva;
    t.amb.config.host_tesouro = servicos.host_tesouro;
    t.amb.config.ca_bundle = servicos.ca_bundle;
    t.criar_conta("casa", {{"Ana", "senha-ana"}, {"Beto", "senha-beto"}});
    AuthManager auth(t.amb.caminhos, t.amb.hash);
    RegistroPessoa beto = auth.login_por_senha("casa", "senha-beto");
    Banco b(caminho_utf8(beto.db_path));
    b.set_config("app_version_instalada", APP_VERSION);
    b.set_config("tutorial_1_0_final_visto", "1");
    b.set_config("tutorial_investimentos_v1_07_visto", "1");
    b.set_config("investimentos_termo_aceito", "1");
    b.adicionar_saldo("Inter", "Banco", 100.0);
    return beto;
}

struct Saida {
    const char* nome;
    std::function<void(FluxoInterface&, const RegistroPessoa& outra)> sair;
    bool conta_livre;
};

TEST_F(FimDasTarefas, JanelaQueSaiEsperaAsBuscasEFechaALojaSemEsperarARede) {
    srv().rotas(rotas_com_banco_central_lento());
    const std::vector<Saida> saidas{
        {"sair para o login", [](FluxoInterface& f, const RegistroPessoa&) { f.app()->sair_para_login(); }, true},
        {"trocar de pessoa",
         [](FluxoInterface& f, const RegistroPessoa& outra) { emit f.app()->pediu_troca_de_pessoa(outra); }, false},
        {"fechar o programa pelo X", [](FluxoInterface& f, const RegistroPessoa&) { f.app()->close(); }, true},
    };
    for (const Saida& saida : saidas) {
        SCOPED_TRACE(saida.nome);
        AmbienteTeste t;
        const RegistroPessoa beto = preparar_conta(t, srv());
        const fs::path loja = caminho_utf8(beto.db_path);

        FluxoInterface fluxo(t.amb);
        fluxo.iniciar(false);
        fluxo.login()->campo_nome()->setText(QStringLiteral("casa"));
        fluxo.login()->campo_senha()->setText(QStringLiteral("senha-ana"));
        QPointer<LoginWindow> login = fluxo.login();
        QTest::keyClick(fluxo.login()->campo_senha(), Qt::Key_Return);
        ASSERT_TRUE(fluxo.app());
        QTRY_VERIFY(login.isNull());
        fluxo.app()->mostrar_investimentos();

        // Uma atualização cancelada ainda na rede quando a próxima começa: duas tarefas vivas.
        atualizar_e_cancelar(*fluxo.app());
        atualizar_e_cancelar(*fluxo.app());
        ASSERT_EQ(tarefas_em_fundo_ativas(), 2);
        const std::weak_ptr<Banco> loja_da_janela = fluxo.app()->db_compartilhado();
        QPointer<QuilloraApp> velha = fluxo.app();

        saida.sair(fluxo, beto);
        QTRY_VERIFY(velha.isNull());
        EXPECT_EQ(tarefas_em_fundo_ativas(), 0) << "uma busca sobreviveu à janela";
        EXPECT_TRUE(loja_da_janela.expired()) << "a loja da janela fechada continua aberta";
        EXPECT_EQ(rodar(AJUDANTE, {"tentar", loja.string()}), saida.conta_livre ? 0 : 3);
        if (fluxo.app()) {
            // A janela nova da troca usa a sua própria loja, sozinha.
            EXPECT_EQ(fluxo.app()->db().usuario_atual(), "Beto");
            fluxo.app()->db().set_config("depois_da_troca", "1");
            EXPECT_EQ(fluxo.app()->db().get_config("depois_da_troca"), "1");
        }
    }
}

// O fim de verdade do programa: o laço de eventos da aplicação termina com a janela fechada pelo X
// no meio de duas buscas, e quando executar_interface volta nenhuma tarefa ficou viva (a aplicação,
// os destrutores globais e a saída do processo vêm logo depois).
TEST_F(FimDasTarefas, FecharOProgramaNoMeioDaBuscaNaoDeixaTarefaViva) {
    srv().rotas(rotas_com_banco_central_lento());
    AmbienteTeste t;
    preparar_conta(t, srv());
    int etapa = 0;
    int vivas_antes_de_fechar = -1;
    QTimer roteiro;
    QObject::connect(&roteiro, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* login = qobject_cast<LoginWindow*>(w); login && etapa == 0) {
                etapa = 1;
                login->campo_nome()->setText(QStringLiteral("casa"));
                login->campo_senha()->setText(QStringLiteral("senha-ana"));
                QTest::keyClick(login->campo_senha(), Qt::Key_Return);
                return;
            }
            if (auto* app = qobject_cast<QuilloraApp*>(w); app && etapa == 1) {
                etapa = 2;
                app->mostrar_investimentos();
                atualizar_e_cancelar(*app);
                atualizar_e_cancelar(*app);
                vivas_antes_de_fechar = tarefas_em_fundo_ativas();
                app->close();
                return;
            }
        }
    });
    roteiro.start(20);
    // Sem janela a pessoa não teria como sair: se o roteiro não chegar ao fim, o laço termina assim.
    QTimer teto;
    teto.setSingleShot(true);
    QObject::connect(&teto, &QTimer::timeout, [] { QApplication::quit(); });
    teto.start(TETO_ESPERA_MS);
    const int codigo = executar_interface(t.amb.caminhos, t.amb.config);
    roteiro.stop();
    teto.stop();
    QApplication::setQuitOnLastWindowClosed(true);
    EXPECT_EQ(codigo, 0);
    EXPECT_EQ(etapa, 2);
    EXPECT_EQ(vivas_antes_de_fechar, 2);
    EXPECT_EQ(tarefas_em_fundo_ativas(), 0) << "uma busca sobreviveu ao fim do programa";
}

}  // namespace
