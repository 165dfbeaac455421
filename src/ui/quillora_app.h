// A janela principal depois do login: uma por pessoa logada, dona da loja financeira aberta da
// conta, com o menu lateral fixo à esquerda e a área de conteúdo à direita, onde uma tela por
// vez é desenhada. Aqui ficam também a troca de telas (com a faixa que marca a troca), a imagem
// de fundo, os sons opcionais, os comandos de teclado de toda a janela, a checagem das notas da
// versão e as operações de gráfico que as telas chamam. Só na thread da interface.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/ambiente.h"
#include "ui/fabrica.h"
#include "ui/graficos.h"

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillora {

class Banco;
class AuthManager;

class QuilloraApp : public QWidget {
    Q_OBJECT
public:
    // Builds the window for the person (hidden, opacity 0; fades in 180 ms later). Raises when
    // the financial store of user.db_path cannot be opened (ErroValidacao with its message).
    QuilloraApp(RegistroPessoa user, AmbienteInterface& ambiente);
    ~QuilloraApp() override;

    const RegistroPessoa& user() const { return user_; }
    Banco& db() { return *db_; }
    // The same store for a task on a worker thread: the task keeps it open until it ends, even
    // when this window goes away first.
    std::shared_ptr<Banco> db_compartilhado() const { return db_; }
    // The users store, or null when it could not be opened.
    AuthManager* auth() { return auth_.get(); }
    Fabrica& fabrica() { return fabrica_; }
    AmbienteInterface& ambiente() { return ambiente_; }
    Dialogos& dialogos() { return *ambiente_.dialogos; }
    // The content area where screens draw (its layout is a QVBoxLayout).
    QWidget* conteudo() const { return conteudo_; }

    // Adds one side-menu entry.
    void botao_menu(const QString& texto, std::function<void()> cmd);
    // Marks the entries whose text equals, ends with or contains texto as active.
    void set_menu(const QString& texto);
    const QString& menu_ativo() const { return menu_ativo_; }
    // Runs a menu entry as a press does: click, animation on, set_menu, the screen, the sweep,
    // animation off 1100 ms later.
    void acionar_menu(const QString& texto);
    // Empties the content area (except the background picture).
    void limpar();
    // Starts the sweep strip that marks a screen switch.
    void animar_fade_conteudo();
    // Fits the background picture to the content area (at least 1000 by 700).
    void atualizar_bg();
    // Counter of the latest sweep.
    int fade_conteudo_token() const { return fade_conteudo_token_; }

    // Sounds: silent unless a player was given (no playback ships with the program).
    void tocar(const std::string& nome);
    void click() { tocar("click"); }
    void positivo() { tocar("success"); }
    void erro() { tocar("error"); }
    // Installs a player for the sounds (tests count the calls); empty means silent.
    void definir_tocador(std::function<void(const std::string&)> tocador) { tocador_ = std::move(tocador); }

    bool animar_graficos() const { return animar_graficos_; }
    void definir_animar_graficos(bool ligado) { animar_graficos_ = ligado; }

    // Identification names of the people of the current login account, in order of addition,
    // blanks left out; empty when the users store is closed, no account or on failure.
    std::vector<std::string> nomes_pessoas_da_conta();

    // Shows the release notes once when another version last opened this store.
    void mostrar_status_atualizacao_se_necessario();
    // Opens the release-notes window (automatico from the start-up check).
    QDialog* mostrar_notas_atualizacao(bool automatico, const std::string& versao_anterior = {});
    // Opens the first-use tutorial unless seen (switches screens as it goes); returns it or null.
    QDialog* mostrar_tutorial_inicial();
    // Opens a one-time tutorial unless chave reads "1" (or cannot be read); returns it, the one of
    // that title already open, or null.
    QDialog* mostrar_tutorial_contextual(const std::string& chave, const QString& titulo_janela,
                                         const std::vector<std::pair<QString, QString>>& passos);
    QDialog* mostrar_tutorial_investimentos_contextual();
    QDialog* mostrar_tutorial_relatorios_contextual();
    // Opens the help window.
    QDialog* ajuda_uso();

    // Screens of the side menu.
    void mostrar_inicio();
    void mostrar_graficos();
    void mostrar_saldos();
    void mostrar_despesas();
    void mostrar_cartoes();
    void mostrar_movimentacoes();
    void mostrar_importar_fatura();
    void mostrar_relatorios();
    void mostrar_investimentos();
    // Whether the investments screen may fetch online data: yes when accepted before, otherwise
    // asks (the answer is stored; a no asks again next time).
    bool aceitar_termo_investimentos();
    // The help dialog of the investments screen.
    void mostrar_ajuda_investimentos();
    // The user menu under the header's card (or near the top right corner without one).
    QWidget* mostrar_menu_usuario(QWidget* ancora);

    // Profile, people of the account and switching person (each popup returns its window, or
    // null when it did not open).
    QDialog* popup_editar_perfil();
    QDialog* popup_gerenciar_acessos();
    QDialog* popup_trocar_perfil();
    // Asks that person's password and, when it is right, switches after the transition.
    void trocar_para_usuario(const std::string& username);
    // Merges a fresh person record into the window's and refreshes the header's card.
    void atualizar_usuario_local(const RegistroPessoa& novo_user);
    // Square picture of a profile photo on COR_CARD_PREMIUM, or a null pixmap.
    static QPixmap carregar_foto_perfil_tk(const std::string& caminho, int tamanho = 38);
    // Whole-account backup file actions of the user menu.
    void exportar_conta_dp();
    void importar_conta_dp();

    // Chart operations used by the screens.
    void grafico_barras_animado(GraficoBarras* canvas, const QString& titulo, const std::vector<ItemGrafico>& itens);
    void grafico_pizza_animado(GraficoPizza* canvas, const QString& titulo, const std::vector<ItemGrafico>& itens);
    void grafico_pizza_saldo_divida_periodo(GraficoPizza* canvas, int dias, const QString& rotulo_periodo = {});
    void grafico_barras_inicio(GraficoEvolucao* canvas, int dias, const QString& rotulo_periodo = {});
    void grafico_linha_historico(GraficoLinha* canvas, int dias);

    // Leaves for the login window / ends the program (the flow decides what comes next).
    void sair_para_login();
    void sair_do_app();

signals:
    void pediu_login();
    void pediu_saida();
    // The person chose another person of the same account (password already checked); the flow
    // rebuilds the main window for that record, keeping the account's lock.
    void pediu_troca_de_pessoa(const quillora::RegistroPessoa& pessoa);

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    struct EntradaMenu {
        QString texto;
        QPushButton* botao = nullptr;
        bool ativo = false;
    };

    void desenhar_tela(const std::function<void()>& tela);
    void montar_layout();
    void estilo();
    void carregar_assets();
    void pintar_entrada(EntradaMenu& e, bool mouse_em_cima);
    void periodo_inicio(const QString& rotulo, int dias, bool animar);
    void periodo_graficos(const QString& rotulo, int dias, bool animar);
    void passo_fade(int token, int i, QPointer<QWidget> faixa);
    void transicao_troca(const RegistroPessoa& novo);
    std::vector<PontoEvolucao> serie(int dias);

    RegistroPessoa user_;
    AmbienteInterface& ambiente_;
    std::shared_ptr<Banco> db_;
    std::unique_ptr<AuthManager> auth_;
    Fabrica fabrica_;
    std::vector<EntradaMenu> menu_botoes_;
    QString menu_ativo_;
    std::function<void(const std::string&)> tocador_;
    std::map<std::string, std::string> sons_;
    QPixmap logo_;
    QPixmap fundo_;
    QPointer<QLabel> fundo_label_;
    QWidget* menu_ = nullptr;
    QVBoxLayout* menu_layout_ = nullptr;
    QWidget* conteudo_ = nullptr;
    bool animar_graficos_ = false;
    int fade_conteudo_token_ = 0;
    bool saindo_para_outra_janela_ = false;
    bool trocando_pessoa_ = false;
    // Estado das telas de painel e de gráficos enquanto estão à mostra.
    GrupoBotoes periodos_;
    QPointer<QLabel> rotulo_periodo_;
};

// Returns the days a period button passes on ("Mês atual" is today's day of the month).
int dias_do_periodo(const QString& rotulo);

}  // namespace quillora
