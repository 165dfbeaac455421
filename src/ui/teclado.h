// Comandos de teclado comuns a todas as janelas: Enter e espaço confirmam, Delete apaga o que
// está selecionado numa tabela, Ctrl+A seleciona tudo e Ctrl+C copia linhas de tabela como texto
// separado por tabulações. Cada janela instala um FiltroTeclado com as teclas que lhe cabem.
// Só na thread da interface.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAbstractItemView;
class QKeyEvent;
class QPushButton;
class QWidget;

namespace quillora {

// Enter / keypad Enter / space on the widget that has the focus. A focused push button is
// pressed. For Enter only: an input with its own Enter action (anexar_acao_enter) runs it;
// otherwise, among the direct children of the focused widget, then of each parent upward, the
// button marked as its form's main one (marcar_botao_principal) is pressed, else the first whose
// text contains "salvar", then "confirmar", "gerar", "login", "criar" (in that priority within
// each level, so a form's save button wins over a secondary create button beside it). Returns
// true when something ran (the key stops).
bool confirmar_acao(QWidget* foco, int tecla);

// Attaches the action that Enter runs in this input (a search box runs its search); for an
// editable combo box, attach to the combo.
void anexar_acao_enter(QWidget* campo, std::function<void()> acao);

// Marks the button that Enter presses in its form when its text has none of the save words.
void marcar_botao_principal(QPushButton* botao);

// Presses the focused push button (space in the login window); returns true when it did.
bool confirmar_espaco(QWidget* foco);

// Attaches the delete action that Delete runs on a table view.
void anexar_acao_apagar(QAbstractItemView* tabela, std::function<void()> acao);

// Runs the delete action attached to the focused table view; returns true when there was one.
bool apagar_selecionado(QWidget* foco);

// Ctrl+A: selects all rows of a table, all text of a text box or a one-line input / combo
// (cursor at the end). With tornar_editavel, a read-only text box becomes editable first (the
// login window's rule). Returns true when the key was handled.
bool comando_ctrl_a(QWidget* alvo, bool tornar_editavel = false);

// Returns the clipboard text of a table's selected rows: the headings, then one line per row
// in selection order, tab-separated, lines joined by line feeds; empty when nothing is selected.
QString texto_copia_tabela(const QAbstractItemView* tabela);

// Ctrl+C: a table with selected rows replaces the clipboard with texto_copia_tabela; an input,
// combo or text box copies its selection. Returns true when the key was handled.
bool comando_copiar(QWidget* alvo);

// Event filter installed on the application that routes the keys of one top-level window.
// Ctrl+A and Ctrl+C are application-wide when global is on.
class FiltroTeclado : public QObject {
    Q_OBJECT
public:
    struct Acoes {
        // Enter and keypad Enter; returns true when handled. Default: confirmar_acao.
        std::function<bool(QWidget* foco, int tecla)> enter;
        // Space; returns true when handled. Default: confirmar_acao.
        std::function<bool(QWidget* foco)> espaco;
        // Escape; none means the key is left alone.
        std::function<void()> escape;
        // Delete; default apagar_selecionado.
        std::function<bool(QWidget* foco)> apagar;
        bool ctrl_global = false;
        bool ctrl_a_torna_editavel = false;
    };

    // Serves janela (and only it) with the given actions; the filter is a child of janela.
    FiltroTeclado(QWidget* janela, Acoes acoes);
    ~FiltroTeclado() override;

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    QPointer<QWidget> janela_;
    Acoes acoes_;
};

}  // namespace quillora
