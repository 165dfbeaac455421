#include "ui/fluxo.h"

#include <QApplication>
#include <QEvent>
#include <memory>

#include "core/caminhos.h"
#include "store/trava_conta.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/login_window.h"
#include "ui/quillora_app.h"

namespace quillora {

FluxoInterface::FluxoInterface(AmbienteInterface& ambiente, QObject* parent) : QObject(parent), ambiente_(ambiente) {}

FluxoInterface::~FluxoInterface() {
    delete app_.data();
    delete login_.data();
}

void FluxoInterface::iniciar(bool usar_fade) {
    mostrar_login(usar_fade);
}

void FluxoInterface::mostrar_login(bool usar_fade) {
    auto* janela = new LoginWindow(ambiente_, usar_fade);
    login_ = janela;
    janela->definir_ao_entrar([this](const RegistroPessoa& pessoa) { entrar(pessoa); });
    connect(janela, &LoginWindow::fechada, this, [this, janela] {
        if (login_ == janela && !app_) sair();
    });
}

void FluxoInterface::ligar(QuilloraApp* app) {
    connect(app, &QuilloraApp::pediu_login, this, [this] { voltar_ao_login(); });
    connect(app, &QuilloraApp::pediu_saida, this, [this] { sair(); });
    connect(app, &QuilloraApp::pediu_troca_de_pessoa, this,
            [this](const RegistroPessoa& outra) { trocar_pessoa(outra); });
}

void FluxoInterface::entrar(const RegistroPessoa& pessoa) {
    // A janela de login só sai de cena depois que a principal ficou pronta: se a montagem
    // falhar, a exceção volta ao login, que mostra o erro e continua aberto. Uma conta aberta
    // por outra instância do programa para aqui, com a mensagem da trava.
    std::unique_ptr<TravaConta> trava;
    if (!pessoa.db_path.empty()) trava = TravaConta::adquirir(caminho_utf8(pessoa.db_path));
    auto app = std::make_unique<QuilloraApp>(pessoa, ambiente_);
    ligar(app.get());
    app_ = app.release();
    trava_conta_ = std::move(trava);
    if (login_) {
        LoginWindow* velho = login_;
        login_ = nullptr;
        velho->hide();
        velho->deleteLater();
    }
}

void FluxoInterface::trocar_pessoa(const RegistroPessoa& pessoa) {
    // A trava nova (a mesma, quando a conta é a mesma) é pedida antes de a velha sair: a conta
    // nunca fica destravada no meio da troca.
    std::unique_ptr<TravaConta> trava;
    try {
        if (!pessoa.db_path.empty()) trava = TravaConta::adquirir(caminho_utf8(pessoa.db_path));
    } catch (...) {
        ambiente_.dialogos->erro(
            app_, "Erro",
            texto_da_falha(ambiente_.caminhos.migration_log, "trocar de pessoa", std::current_exception()));
        return;
    }
    // A janela velha e a sua loja saem antes de a nova abrir a dela. Quem pede a troca o faz de
    // fora do tratamento de eventos da janela velha (o fim da transição, um temporizador), por
    // isso ela pode ser destruída já.
    fechar_janela_principal();
    try {
        auto app = std::make_unique<QuilloraApp>(pessoa, ambiente_);
        ligar(app.get());
        app_ = app.release();
        trava_conta_ = std::move(trava);
    } catch (...) {
        if (ambiente_.registrar_falha) {
            try {
                ambiente_.registrar_falha(std::current_exception());
            } catch (...) {
            }
        }
        ambiente_.dialogos->erro(
            nullptr, "Erro",
            texto_da_falha(ambiente_.caminhos.migration_log, "abrir a conta", std::current_exception()));
        trava_conta_.reset();
        abrir_login_ou_sair();
    }
}

void FluxoInterface::fechar_janela_principal() {
    QuilloraApp* velho = app_;
    app_ = nullptr;
    if (!velho) return;
    try {
        velho->hide();
        delete velho;
    } catch (...) {
        // Uma falha ao destruir a janela velha não impede a próxima de abrir.
    }
}

void FluxoInterface::voltar_ao_login() {
    // A janela principal e a sua loja saem antes de o login abrir; depois, em qualquer caso, o login.
    fechar_janela_principal();
    trava_conta_.reset();
    abrir_login_ou_sair();
}

void FluxoInterface::abrir_login_ou_sair() {
    // Sem a loja de usuários não há janela de login a abrir. A exceção não pode escapar para o laço
    // de eventos (que derrubaria o programa), e sem janela nenhuma o programa não pode ficar vivo e
    // invisível: a pessoa lê o que houve e o programa termina, com os dados como estavam.
    try {
        mostrar_login(false);
    } catch (...) {
        if (ambiente_.registrar_falha) {
            try {
                ambiente_.registrar_falha(std::current_exception());
            } catch (...) {
            }
        }
        ambiente_.dialogos->erro(
            nullptr, "Erro",
            "Não consegui abrir a janela de login; o Quillora vai fechar.\n" +
                texto_da_falha(ambiente_.caminhos.migration_log, "abrir a janela de login", std::current_exception(),
                               "Erro inesperado; nenhum dado foi perdido."));
        sair();
    }
}

void FluxoInterface::sair() {
    if (app_) {
        QuilloraApp* velho = app_;
        app_ = nullptr;
        velho->hide();
        velho->deleteLater();
    }
    trava_conta_.reset();
    if (login_) {
        LoginWindow* velho = login_;
        login_ = nullptr;
        velho->hide();
        velho->deleteLater();
    }
    emit terminou();
}

int executar_interface(const Caminhos& caminhos, const Configuracao& config,
                       std::function<void(std::exception_ptr)> registrar_falha) {
    DialogosQt dialogos;
    ServicosSistemaQt servicos;
    AmbienteInterface ambiente{caminhos, config, &dialogos, &servicos, {}, std::move(registrar_falha)};
    // O fluxo decide quando o programa termina: entre o login e a janela principal há um
    // instante sem janela visível, que não pode encerrar o laço.
    QApplication::setQuitOnLastWindowClosed(false);
    FluxoInterface fluxo(ambiente);
    QObject::connect(
        &fluxo, &FluxoInterface::terminou, qApp, [] { QApplication::quit(); }, Qt::QueuedConnection);
    fluxo.iniciar(true);
    const int codigo = QApplication::exec();
    // A janela principal apagada no último instante (fechar o programa) sai agora, antes do
    // ambiente e da aplicação: ela espera as suas tarefas em segundo plano pararem.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return codigo;
}

}  // namespace quillora
