// Pequenas peças comuns às telas e popups: a conversão de textos entre a loja (UTF-8) e o Qt,
// textos de dinheiro e de números guardados, rótulos coloridos, opções de combos e o único jeito
// de mostrar a falha de uma ação (tentar_na_tela e texto_da_falha; também a janela de login e a
// ajuda, que não têm janela principal, passam por texto_da_falha).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/valores.h"
#include "ui/fabrica.h"
#include "ui/tema.h"

class QLayout;
class QWidget;

namespace quillora {

class QuilloraApp;

// Runs f and says so when it fails. A refusal of ours (ErroValidacao, ErroValor) is shown as it
// is, under "Erro" with the error sound. Anything else (a SQLite or file-system error, no memory)
// is never shown raw: the person reads, in Portuguese, that acao could not be done and that
// nothing was saved, and the detail goes to the failure log of the window under "tela: acao".
// falha, when given, replaces that first line (for actions that may stop halfway, where
// "nothing was saved" would not be true). Returns true when f finished.
bool tentar_na_tela(QuilloraApp& app, QWidget* dono, const std::function<void()>& f,
                    std::string_view acao = "concluir a operação", std::string_view falha = {});

// The text to show, in a label or a dialog, for the failure e caught while doing acao: the message
// of our own refusals as it is; for anything else the detail goes to the failure log and the text
// is the Portuguese summary below. tentar_na_tela shows this text.
std::string texto_da_falha(QuilloraApp& app, std::string_view acao, std::exception_ptr e, std::string_view falha = {});
// The same for windows without a main window (login, help), writing to the failure log at log (an
// empty path: nothing is written and the text does not point to a log).
std::string texto_da_falha(const std::filesystem::path& log, std::string_view acao, std::exception_ptr e,
                           std::string_view falha = {});

// Runs an optional read of a screen (suggestions, a preview, a side table) and returns whether it
// finished; the screen goes on without it otherwise. A refusal of ours is expected there and
// dropped; any other failure goes to the failure log under "tela: etapa".
bool passo_opcional_da_tela(QuilloraApp& app, std::string_view etapa, const std::function<void()>& f);

// The text shown for an unexpected failure: the first line ("Não foi possível <acao>. Nada foi
// gravado." unless falha is given) and, when there is a log, a line saying the detail is there.
std::string mensagem_falha_inesperada(std::string_view acao, std::string_view falha,
                                      const std::string& nome_arquivo_log);

// Empties a layout that a panel rebuilds: its widgets are hidden at once and deleted on the next
// turn of the event loop (one of them may be the sender of the click being handled); inner layouts
// are emptied the same way.
void esvaziar_layout(QLayout* l);

}  // namespace quillora

namespace quillora::apoio {

inline QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string s(const QString& t) {
    return t.toStdString();
}
inline QString qd(double v) {
    return q(dinheiro(v));
}

// A stored number as plain text, the way the forms show it for editing ("5000.0", "12.5").
inline QString texto_numero(double v) {
    if (!std::isfinite(v)) return QStringLiteral("0.0");
    QString t = QString::number(v, 'f', QLocale::FloatingPointShortest);
    if (!t.contains(QLatin1Char('.'))) t += QStringLiteral(".0");
    return t;
}

// A number with two decimals and a decimal comma, no group separator ("1010,00").
inline QString texto_virgula(double v) {
    return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Sets a label's text and colour over the popup background.
inline void linha(QLabel* l, const QString& texto, std::string_view cor, std::string_view fundo = COR_CARD) {
    l->setText(texto);
    pintar(l, fundo, cor);
}

inline QLabel* rotulo(QWidget* pai, const QString& texto, int pontos, bool negrito, std::string_view cor,
                      std::string_view fundo = COR_CARD) {
    auto* l = new QLabel(texto, pai);
    l->setFont(fonte(pontos, negrito));
    pintar(l, fundo, cor);
    return l;
}

inline QStringList lista(const std::vector<std::string>& v, const QStringList& antes = {}) {
    QStringList r = antes;
    for (const auto& x : v) r << q(x);
    return r;
}

// Replaces a combo's options keeping (or setting) the edit text.
inline void trocar_opcoes(QComboBox* c, const QStringList& opcoes, const QString& texto) {
    const QSignalBlocker b(c);
    c->clear();
    c->addItems(opcoes);
    if (c->isEditable()) {
        c->setEditText(texto);
    } else {
        const int i = c->findText(texto);
        c->setCurrentIndex(i >= 0 ? i : 0);
    }
}

}  // namespace quillora::apoio
