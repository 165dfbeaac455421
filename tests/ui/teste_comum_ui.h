// Peças comuns dos testes de interface: um ambiente com pastas temporárias, diálogos
// roteirizados, serviços gravados e hash de senha barato; a janela principal sobre uma loja
// preparada; ajustes de teste que voltam sozinhos; esperas por condição e funções para achar widgets.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "comum/espera_qt.h"
#include "comum/pasta_temp.h"
#include "comum/relogio_parado.h"
#include "core/caminhos.h"
#include "core/relogio.h"
#include "store/banco.h"
#include "ui/ambiente.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"
#include "users/auth_manager.h"
#include "users/senhas.h"

namespace quillora::teste {

// Iterações baixas só para os testes: o custo real não muda o que as janelas fazem.
inline constexpr int ITERACOES_TESTE = 1000;

struct AmbienteTeste {
    PastaTemp pasta{"ql_ui"};
    DialogosRoteirizados dialogos;
    ServicosSistemaGravados servicos;
    AmbienteInterface amb;
    int falhas_registradas = 0;

    explicit AmbienteTeste(const std::string& senha_admin = {}) {
        amb.caminhos = Caminhos::em(pasta.caminho(), pasta / "dados");
        amb.caminhos.criar_pastas();
        amb.config.site_ajuda = "https://ajuda.exemplo";
        if (!senha_admin.empty()) amb.config.admin_senha_hash = criar_hash_senha_admin(senha_admin, ITERACOES_TESTE);
        amb.dialogos = &dialogos;
        amb.servicos = &servicos;
        amb.hash.iteracoes = ITERACOES_TESTE;
        amb.registrar_falha = [this](std::exception_ptr) { ++falhas_registradas; };
    }

    // Creates an account through the users store; returns its id.
    std::int64_t criar_conta(const std::string& login,
                             const std::vector<std::pair<std::string, std::string>>& pessoas) {
        AuthManager auth(amb.caminhos, amb.hash);
        const auto id = auth.criar_usuario(pessoas[0].first, login, pessoas[0].second, pessoas[0].second,
                                           static_cast<int>(pessoas.size()) + 2);
        for (std::size_t i = 1; i < pessoas.size(); ++i)
            auth.adicionar_acesso(id, pessoas[i].first, pessoas[i].second, pessoas[i].second);
        return id;
    }
};

// Returns the visible top-level dialog with this object name, or null.
inline QDialog* dialogo_aberto(const char* nome) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(nome) && w->isVisible()) return qobject_cast<QDialog*>(w);
    }
    return nullptr;
}

// Returns the child with this object name, failing the test when missing.
template <class T>
T* filho(QObject* pai, const char* nome) {
    T* w = pai ? pai->findChild<T*>(QString::fromUtf8(nome)) : nullptr;
    if (!w) ADD_FAILURE() << "widget não encontrado: " << nome;
    return w;
}

// Types the text into the widget as key presses (also letters outside ASCII, which QTest's
// key clicks do not know).
inline void teclar(QWidget* w, const QString& texto) {
    for (const QChar ch : texto) {
        if (ch.unicode() < 128) {
            QTest::keyClick(w, ch.toLatin1());
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &release);
        }
    }
}

// Closes every top-level window left by a test and waits until the ones deleted on close are gone,
// so the next test never finds them among the top-level widgets.
inline void fechar_janelas() {
    std::vector<QPointer<QWidget>> apagadas;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->testAttribute(Qt::WA_DeleteOnClose)) apagadas.emplace_back(w);
        if (w->isVisible()) w->close();
    }
    const bool sumiram = esperar_ate([&] {
        for (const auto& w : apagadas)
            if (w) return false;
        return true;
    });
    EXPECT_TRUE(sumiram) << "uma janela fechada não foi apagada";
}

// Sets a test-only global (a delay, a hook) for one scope and puts the old value back when the
// scope ends, also when an assertion ends the test half-way: a failing test never leaves its
// setting to the next one.
template <class T>
class AjusteTemporario {
public:
    AjusteTemporario(T& ajuste, T valor) : ajuste_(ajuste), antigo_(std::exchange(ajuste, std::move(valor))) {}
    ~AjusteTemporario() { ajuste_ = std::move(antigo_); }
    AjusteTemporario(const AjusteTemporario&) = delete;
    AjusteTemporario& operator=(const AjusteTemporario&) = delete;

private:
    T& ajuste_;
    T antigo_;
};

// The same for a global kept behind a setter that returns the value it replaced.
template <class T>
class GanchoTemporario {
public:
    using Trocar = T (*)(T);
    GanchoTemporario(Trocar trocar, T novo) : trocar_(trocar), antigo_(trocar(std::move(novo))) {}
    ~GanchoTemporario() { trocar_(std::move(antigo_)); }
    GanchoTemporario(const GanchoTemporario&) = delete;
    GanchoTemporario& operator=(const GanchoTemporario&) = delete;

private:
    Trocar trocar_;
    T antigo_;
};

// How the main window over a prepared store is set up (see JanelaSobreLoja).
struct OpcoesJanela {
    // The people of the account "casa"; the first one logs in.
    std::vector<std::pair<std::string, std::string>> pessoas{{"Ana Lima", "senha-ana"}};
    // The program's clock, stopped at this moment while the window lives (nullopt: the real clock).
    std::optional<std::string> relogio = "2026-03-10T09:30:00";
    // Marks this version's release notes and the tutorial as seen, so no popup opens by itself.
    bool novidades_vistas = false;
    // Opens the window in the constructor; otherwise call abrir().
    bool abrir = true;
};

// The main window of a real account over a real financial store: the account is created through
// the users store, preparar seeds the store before the window opens, and the success sounds the
// window plays are counted.
struct JanelaSobreLoja {
private:
    // First member: the clock starts before everything else and is released after everything
    // else, also when the constructor throws half-way.
    std::optional<RelogioParado> relogio_;

public:
    AmbienteTeste t;
    RegistroPessoa pessoa;
    std::unique_ptr<QuilloraApp> app;
    int sucessos = 0;

    explicit JanelaSobreLoja(const std::function<void(Banco&)>& preparar = {}, const OpcoesJanela& opcoes = {}) {
        if (opcoes.relogio) relogio_.emplace(*opcoes.relogio);
        t.criar_conta("casa", opcoes.pessoas);
        AuthManager auth(t.amb.caminhos, t.amb.hash);
        pessoa = auth.login_por_senha("casa", opcoes.pessoas.front().second);
        if (preparar || opcoes.novidades_vistas) {
            Banco b(caminho_utf8(pessoa.db_path));
            if (opcoes.novidades_vistas) {
                b.set_config("app_version_instalada", APP_VERSION);
                b.set_config("tutorial_1_0_final_visto", "1");
            }
            if (preparar) preparar(b);
        }
        if (opcoes.abrir) abrir();
    }
    ~JanelaSobreLoja() {
        app.reset();
        fechar_janelas();
    }
    JanelaSobreLoja(const JanelaSobreLoja&) = delete;
    JanelaSobreLoja& operator=(const JanelaSobreLoja&) = delete;

    QuilloraApp& abrir() {
        app = std::make_unique<QuilloraApp>(pessoa, t.amb);
        app->definir_tocador([this](const std::string& som) { sucessos += som == "success"; });
        app->show();
        return *app;
    }
    Banco& db() { return app->db(); }
};

}  // namespace quillora::teste
