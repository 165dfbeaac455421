/*
 * Turns key presses into actions on the widget that has focus. FiltroTeclado watches the whole
 * application, checks window, modifiers and focus, then calls a shared command for Ctrl+A and
 * Ctrl+C or a replaceable callback for Enter, Space, Escape and Delete. Fields and tables carry
 * their own Enter or Delete action as a named child object, which the attach functions create and
 * the key handlers look up. A true result means the key was consumed and the widget never receives
 * it; false lets Qt deliver it as usual.
 */
#include "ui/teclado.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <vector>

namespace quillora {

namespace {

// Guarda a ação de apagar anexada a uma tabela; vive como filho dela e morre com ela.
class AcaoApagar : public QObject {
public:
    AcaoApagar(QObject* dono, std::function<void()> acao) : QObject(dono), acao_(std::move(acao)) {
        // Lookups must use this exact name: the class declares no Q_OBJECT, so its type alone does
        // not tell it apart from other direct children.
        setObjectName(QStringLiteral("_delete_callback"));
    }
    void executar() const {
        if (acao_) acao_();
    }

private:
    std::function<void()> acao_;
};

bool eh_botao_de_apertar(QObject* o) {
    return qobject_cast<QPushButton*>(o) != nullptr || qobject_cast<QToolButton*>(o) != nullptr;
}

// Guarda a ação que Enter dispara num campo; vive como filho dele.
class AcaoEnter : public QObject {
public:
    AcaoEnter(QObject* dono, std::function<void()> acao) : QObject(dono), acao_(std::move(acao)) {
        setObjectName(QStringLiteral("_enter_callback"));
    }
    void executar() const {
        if (acao_) acao_();
    }

private:
    std::function<void()> acao_;
};

// Em ordem de prioridade: salvar e confirmar vêm antes de criar, para que o Enter num formulário
// grave o formulário e não abra o cadastro secundário que fica ao lado.
constexpr const char* PALAVRAS_CONFIRMAR[] = {"salvar", "confirmar", "gerar", "login", "criar"};

// Accepts the null that a failed cast gives. A button inside a hidden panel is refused, while one
// in a window not yet shown still counts.
bool apertavel(QPushButton* b, QWidget* nivel) {
    return b && b->isEnabled() && b->isVisibleTo(nivel->window());
}

// The two views share no base method for hidden columns, so each needs its own cast; other views
// count as showing all columns.
bool coluna_oculta(const QAbstractItemView* v, int c) {
    if (auto* t = qobject_cast<const QTableView*>(v)) return t->isColumnHidden(c);
    if (auto* t = qobject_cast<const QTreeView*>(v)) return t->isColumnHidden(c);
    return false;
}

}  // namespace

bool confirmar_espaco(QWidget* foco) {
    if (foco && eh_botao_de_apertar(foco) && foco->isEnabled()) {
        static_cast<QAbstractButton*>(foco)->click();
        return true;
    }
    return false;
}

// Tries the focused button, then the field's own action, then the buttons around it. Space ends
// after the first step, so a space typed in a text field still reaches it.
bool confirmar_acao(QWidget* foco, int tecla) {
    if (!foco) return false;
    if (confirmar_espaco(foco)) return true;
    if (tecla != Qt::Key_Return && tecla != Qt::Key_Enter) return false;
    // O campo (ou a caixa editável que o contém) com ação própria: uma busca roda a busca.
    for (QWidget* w = foco; w; w = w->parentWidget()) {
        if (auto* acao = w->findChild<AcaoEnter*>(QStringLiteral("_enter_callback"), Qt::FindDirectChildrenOnly)) {
            acao->executar();
            return true;
        }
        // Climbs only out of a combo box's inner editor: from the editor to the combo, then stops.
        // An action attached to any other container is not picked up.
        if (!qobject_cast<QComboBox*>(w->parentWidget())) break;
    }
    // Looks at direct child buttons one level at a time, so the group nearest the focus wins, even
    // over a marked button further out. Stopping at the window keeps Enter in a dialog from
    // pressing a button of its parent window.
    for (QWidget* nivel = foco; nivel; nivel = nivel->parentWidget()) {
        std::vector<QPushButton*> botoes;
        for (QObject* filho : nivel->children()) {
            auto* b = qobject_cast<QPushButton*>(filho);
            if (apertavel(b, nivel)) botoes.push_back(b);
        }
        for (QPushButton* b : botoes) {
            if (b->property("q_principal").toBool()) {
                b->click();
                return true;
            }
        }
        // Words form the outer loop so that their priority beats button order: with "Criar
        // categoria" placed before "Salvar dados", "salvar" is tried first and the second button
        // is pressed.
        for (const char* palavra : PALAVRAS_CONFIRMAR) {
            for (QPushButton* b : botoes) {
                if (b->text().toLower().contains(QLatin1String(palavra))) {
                    b->click();
                    return true;
                }
            }
        }
        if (nivel->isWindow()) break;
    }
    return false;
}

void anexar_acao_enter(QWidget* campo, std::function<void()> acao) {
    if (!campo) return;
    // Removes the earlier action so the field holds at most one. An empty function still consumes
    // Enter, because the lookup finds the object.
    delete campo->findChild<AcaoEnter*>(QStringLiteral("_enter_callback"), Qt::FindDirectChildrenOnly);
    new AcaoEnter(campo, std::move(acao));
}

void marcar_botao_principal(QPushButton* botao) {
    if (botao) botao->setProperty("q_principal", true);
}

void anexar_acao_apagar(QAbstractItemView* tabela, std::function<void()> acao) {
    if (!tabela) return;
    delete tabela->findChild<AcaoApagar*>(QStringLiteral("_delete_callback"), Qt::FindDirectChildrenOnly);
    new AcaoApagar(tabela, std::move(acao));
}

bool apagar_selecionado(QWidget* foco) {
    auto* tabela = qobject_cast<QAbstractItemView*>(foco);
    // Covers focus on the table's viewport. A cell editor is a child of that viewport, not of the
    // table, so Delete keeps erasing text while a cell is being edited.
    if (!tabela && foco) tabela = qobject_cast<QAbstractItemView*>(foco->parentWidget());
    if (!tabela) return false;
    auto* acao = tabela->findChild<AcaoApagar*>(QStringLiteral("_delete_callback"), Qt::FindDirectChildrenOnly);
    if (!acao) return false;
    acao->executar();
    return true;
}

// Returns true for a supported widget even if nothing could be selected, as in a combo box without
// an editor. With tornar_editavel, a read-only text box stays editable afterwards.
bool comando_ctrl_a(QWidget* alvo, bool tornar_editavel) {
    if (!alvo) return false;
    if (auto* v = qobject_cast<QAbstractItemView*>(alvo)) {
        v->selectAll();
        return true;
    }
    if (auto* t = qobject_cast<QTextEdit*>(alvo)) {
        if (tornar_editavel && t->isReadOnly()) t->setReadOnly(false);
        t->selectAll();
        return true;
    }
    if (auto* t = qobject_cast<QPlainTextEdit*>(alvo)) {
        if (tornar_editavel && t->isReadOnly()) t->setReadOnly(false);
        t->selectAll();
        return true;
    }
    if (auto* c = qobject_cast<QComboBox*>(alvo)) {
        if (c->lineEdit()) c->lineEdit()->selectAll();
        return true;
    }
    if (auto* e = qobject_cast<QLineEdit*>(alvo)) {
        e->selectAll();
        e->end(true);
        e->selectAll();
        return true;
    }
    return false;
}

QString texto_copia_tabela(const QAbstractItemView* tabela) {
    if (!tabela || !tabela->model() || !tabela->selectionModel()) return {};
    // Only rows selected across their full width are returned; a few loose cells give an empty
    // text.
    const QModelIndexList linhas = tabela->selectionModel()->selectedRows();
    if (linhas.isEmpty()) return {};
    const QAbstractItemModel* m = tabela->model();
    QList<int> colunas;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (!coluna_oculta(tabela, c)) colunas.push_back(c);
    }
    QStringList saida;
    QStringList titulos;
    for (int c : colunas) {
        QString t = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // Sem título, vale o identificador da coluna (guardado no papel de usuário do cabeçalho).
        if (t.isEmpty()) t = m->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
        // Last resort is the zero-based model index, so an untitled first column is headed "0".
        if (t.isEmpty()) t = QString::number(c);
        titulos.push_back(t);
    }
    saida.push_back(titulos.join(QLatin1Char('\t')));
    // For visible columns Data and Valor and one row, the result is "Data", tab, "Valor", newline,
    // then the two values split by a tab. Passing the row's parent keeps nested tree rows correct.
    for (const QModelIndex& linha : linhas) {
        QStringList valores;
        for (int c : colunas)
            valores.push_back(m->index(linha.row(), c, linha.parent()).data(Qt::DisplayRole).toString());
        saida.push_back(valores.join(QLatin1Char('\t')));
    }
    return saida.join(QLatin1Char('\n'));
}

bool comando_copiar(QWidget* alvo) {
    if (!alvo) return false;
    if (auto* v = qobject_cast<QAbstractItemView*>(alvo)) {
        const QString texto = texto_copia_tabela(v);
        // With no full row selected the clipboard keeps its content, yet the key is still
        // consumed, so the view's built-in copy does not run.
        if (!texto.isEmpty()) QApplication::clipboard()->setText(texto);
        return true;
    }
    if (auto* t = qobject_cast<QTextEdit*>(alvo)) {
        t->copy();
        return true;
    }
    if (auto* t = qobject_cast<QPlainTextEdit*>(alvo)) {
        t->copy();
        return true;
    }
    if (auto* c = qobject_cast<QComboBox*>(alvo)) {
        // An editable combo copies just the selected part of its text; a fixed one copies the
        // whole current entry.
        if (c->lineEdit()) {
            c->lineEdit()->copy();
        } else {
            QApplication::clipboard()->setText(c->currentText());
        }
        return true;
    }
    if (auto* e = qobject_cast<QLineEdit*>(alvo)) {
        e->copy();
        return true;
    }
    return false;
}

FiltroTeclado::FiltroTeclado(QWidget* janela, Acoes acoes)
    : QObject(janela), janela_(janela), acoes_(std::move(acoes)) {
    // Defaults fill only the callbacks left empty. Escape gets none, so an unset one passes
    // through to the widget.
    if (!acoes_.enter) acoes_.enter = [](QWidget* foco, int tecla) { return confirmar_acao(foco, tecla); };
    if (!acoes_.espaco) acoes_.espaco = [](QWidget* foco) { return confirmar_acao(foco, Qt::Key_Space); };
    if (!acoes_.apagar) acoes_.apagar = [](QWidget* foco) { return apagar_selecionado(foco); };
    qApp->installEventFilter(this);
}

FiltroTeclado::~FiltroTeclado() {
    // The application object may already be gone when the window is destroyed.
    if (qApp) qApp->removeEventFilter(this);
}

bool FiltroTeclado::eventFilter(QObject* alvo, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress || !janela_) return false;
    auto* w = qobject_cast<QWidget*>(alvo);
    // Qt first hands the key to the native window object, which is not a widget; skipping it
    // avoids acting twice on one press.
    if (!w) return false;
    auto* tecla = static_cast<QKeyEvent*>(evento);
    const bool nesta_janela = w->window() == janela_;
    // The numeric keypad's Enter carries this modifier and would otherwise fail the no-modifier
    // test below.
    const auto mods = tecla->modifiers() & ~Qt::KeypadModifier;
    // O foco real decide; quando nada tem foco, vale o widget que recebeu a tecla.
    QWidget* foco = QApplication::focusWidget();
    if (!foco || foco->window() != w->window()) foco = w;

    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // ctrl_global extends only these shortcuts to the application's other windows; the
        // remaining keys act in this window alone.
        if (!acoes_.ctrl_global && !nesta_janela) return false;
        if (tecla->key() == Qt::Key_A) return comando_ctrl_a(foco, acoes_.ctrl_a_torna_editavel);
        if (tecla->key() == Qt::Key_C) return comando_copiar(foco);
        return false;
    }
    // Shift is tolerated, so Shift+Enter acts like Enter, while Alt combinations go on to the
    // widget.
    if (!nesta_janela || (mods != Qt::NoModifier && mods != Qt::ShiftModifier)) return false;
    switch (tecla->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return acoes_.enter && acoes_.enter(foco, tecla->key());
        case Qt::Key_Space:
            return acoes_.espaco && acoes_.espaco(foco);
        case Qt::Key_Escape:
            if (!acoes_.escape) return false;
            acoes_.escape();
            return true;
        case Qt::Key_Delete:
            return acoes_.apagar && acoes_.apagar(foco);
        default:
            return false;
    }
}

}  // namespace quillora
