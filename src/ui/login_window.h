// A janela de login: a primeira do programa e a que volta depois de "Sair para login". Dela a
// família entra com o nome da conta e a senha de uma pessoa, cria uma conta nova com até dez
// pessoas, recupera uma senha com o código gravado num arquivo local e, atrás da senha de
// administrador da instalação, lista, renomeia e apaga contas e cuida das pessoas de cada uma.
// Toda a regra das contas está no AuthManager; aqui ficam as janelas, os textos e as teclas.
// Só na thread da interface.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/ambiente.h"

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillora {

class LoginWindow : public QWidget {
    Q_OBJECT
public:
    // Builds the window (hidden; faded in 180 ms later with usar_fade, else shown at once 1 ms
    // later). Raises when the users store cannot be opened.
    explicit LoginWindow(AmbienteInterface& ambiente, bool usar_fade = true);
    ~LoginWindow() override;

    // Called with the person after a successful login; may raise (the window then shows the
    // error under "Erro no login" and stays).
    void definir_ao_entrar(std::function<void(const RegistroPessoa&)> ao_entrar) { ao_entrar_ = std::move(ao_entrar); }

    // The login action over the two fields.
    void login();
    // The three dialogs (non-blocking; each returns its window, or null when not opened).
    QDialog* criar_conta();
    QDialog* recuperar_senha();
    QDialog* admin_usuarios();
    // The help window.
    QDialog* ajuda_uso();

    // Labelled input used here and in the dialogs; with mascarado the text is hidden and, with
    // botao_mostrar, a "Mostrar" button shows it for a while.
    QLineEdit* input(QWidget* parent, const QString& label, bool mascarado = false, bool botao_mostrar = true);

    AuthManager& auth() { return *auth_; }
    QLineEdit* campo_nome() const { return nome_; }
    QLineEdit* campo_senha() const { return senha_; }

    // How long a password stays shown after "Mostrar" (5 s; tests shorten it).
    static int atraso_ocultar_ms;

signals:
    // The person closed the login window (not emitted when a login hands over to the main window).
    void fechada();

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    void montar();
    void atualizar_bg();
    void salvar_conta(QDialog* dialogo);
    QDialog* gerenciar_pessoas(QDialog* painel, std::int64_t conta_id, const std::function<void()>& recarregar_painel);

    AmbienteInterface& ambiente_;
    std::unique_ptr<AuthManager> auth_;
    std::function<void(const RegistroPessoa&)> ao_entrar_;
    QLineEdit* nome_ = nullptr;
    QLineEdit* senha_ = nullptr;
    QPointer<QLabel> fundo_label_;
    QPixmap fundo_;
    QPixmap logo_pix_;
};

}  // namespace quillora
