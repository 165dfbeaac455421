// O caminho das janelas: login, depois a janela principal da pessoa que entrou e, em "Sair para
// login", de volta ao login; fechar a última janela encerra o laço de eventos. Uma falha ao
// montar a janela principal é mostrada, vai para o arquivo de erro e devolve a pessoa ao login,
// sem processo invisível e sem perder dados. Só na thread da interface.
//
// O fluxo segura a trava da conta aberta (TravaConta) enquanto houver uma janela principal dela:
// na troca de pessoa a janela e a sua loja são refeitas, e a trava continua, para que outra
// instância do programa não entre na conta no meio da troca.
#pragma once

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>

#include "ui/ambiente.h"

namespace quillora {

class LoginWindow;
class QuilloraApp;
class TravaConta;

class FluxoInterface : public QObject {
    Q_OBJECT
public:
    explicit FluxoInterface(AmbienteInterface& ambiente, QObject* parent = nullptr);
    ~FluxoInterface() override;

    // Opens the login window; raises when the users store cannot be opened.
    void iniciar(bool usar_fade = true);

    LoginWindow* login() const { return login_; }
    QuilloraApp* app() const { return app_; }

    // Replaces the main window with one for another person of the same account; the account's lock
    // stays held throughout. A window that cannot be built sends the person back to the login.
    void trocar_pessoa(const RegistroPessoa& pessoa);

signals:
    // The last window was closed or the person chose to leave the program.
    void terminou();

private:
    void mostrar_login(bool usar_fade);
    // Connects the main window's requests (login, leave, switch person) to this flow.
    void ligar(QuilloraApp* app);
    void entrar(const RegistroPessoa& pessoa);
    void voltar_ao_login();
    // Opens the login window; when it cannot be built, says so and ends the program.
    void abrir_login_ou_sair();
    // Hides and destroys the main window (with its store) at once; the caller must not be inside
    // one of its event handlers.
    void fechar_janela_principal();
    void sair();

    AmbienteInterface& ambiente_;
    QPointer<LoginWindow> login_;
    QPointer<QuilloraApp> app_;
    std::unique_ptr<TravaConta> trava_conta_;
};

// Runs the program's windows on the running QApplication (login, main window, back to login)
// until the last one closes, and returns the event loop's exit code. registrar_falha writes the
// error file of a failure that was shown and survived (a main window that could not be built).
// Raises when the first window cannot be built.
int executar_interface(const Caminhos& caminhos, const Configuracao& config,
                       std::function<void(std::exception_ptr)> registrar_falha = {});

}  // namespace quillora
