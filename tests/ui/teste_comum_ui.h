// Peças comuns dos testes de interface: um ambiente com pastas temporárias, diálogos
// roteirizados, serviços gravados e hash de senha barato, e funções para achar widgets.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <memory>

#include "comum/pasta_temp.h"
#include "core/caminhos.h"
#include "ui/ambiente.h"
#include "ui/dialogos.h"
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

// Closes every top-level window left by a test (dialogs are deleted on close).
inline void fechar_janelas() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) w->close();
    }
    QApplication::processEvents();
}

}  // namespace quillora::teste
