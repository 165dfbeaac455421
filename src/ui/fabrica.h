// Fábrica de widgets: cabeçalho de tela com o cartão do usuário, botão padrão, botões de
// período, realce de cartões, campos rotulados (texto, data com máscara e calendário, dia do
// mês), combos, o seletor de data, a tabela padrão sobre o modelo de linhas e o popup padrão de
// tela cheia. Toda tela e todo popup da
// janela principal são montados só com estas peças, para terem o mesmo visual, o mesmo teclado
// e o mesmo som de clique. Só na thread da interface.
//
// Os campos são as próprias "variáveis" de texto: quem chama lê e escreve pelo widget devolvido
// (QLineEdit::text / setText, QComboBox::currentText).
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/modelo_linhas.h"
#include "ui/tema.h"

class QComboBox;
class QDialog;
class QFrame;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QPaintEvent;
class QResizeEvent;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace quillora {

struct Caminhos;

// What the header's user card shows.
struct CartaoUsuario {
    std::string display_name;
    std::string username;
    std::string profile_photo;
};

// Returns the card name: display name, else internal key, else "Usuário", trimmed.
QString nome_do_cartao(const CartaoUsuario& u);

// Returns the initials of a name: first letter of each of the first two words, upper-cased;
// "U" when there is no word.
QString iniciais_do_nome(const QString& nome);

// Label and button pairs of one group of period buttons, in display order.
using GrupoBotoes = std::vector<std::pair<QString, QPushButton*>>;

// A modal popup made by popup_base: the window and the layout below its top bar.
struct Popup {
    QDialog* janela = nullptr;
    QVBoxLayout* corpo = nullptr;
};

class Fabrica {
public:
    // janela owns the picker and popups (they stay over it); caminhos gives the window icon
    // (may be null); click plays the click sound (may be empty: silent).
    Fabrica(QWidget* janela, const Caminhos* caminhos, std::function<void()> click = {});

    // Sets what the user card shows and what a click on it does (gets the card as anchor).
    void definir_usuario(CartaoUsuario usuario, std::function<void(QWidget* ancora)> ao_clicar_cartao);

    // Adds the header row (title, optional subtitle, user card) to the top of area's vertical
    // layout (created when missing); returns the header.
    QWidget* titulo(QWidget* area, const QString& texto, const QString& subtitulo = {});

    // Returns a flat button, not yet placed, with hover colour cor; pressing it plays the click
    // sound, then runs cmd.
    QPushButton* botao(QWidget* parent, const QString& texto, std::function<void()> cmd,
                       std::string_view cor = COR_AZUL);

    // Marks the button labelled selecionado active (gold) and the others inactive.
    static void ativar_botao_periodo(const GrupoBotoes& botoes, const QString& selecionado);

    // Hover highlight for a card and its labels; restores the background found now.
    static void aplicar_hover_card(QFrame* frame, const std::vector<QWidget*>& labels = {});

    // Labelled one-line input in parent's grid (label at row, col; input at row + 1); with
    // data, a date input with the dd/mm/yyyy mask and a calendar button beside it.
    QLineEdit* entry(QWidget* parent, const QString& label, int row, int col, int width = 22, bool data = false);

    // Labelled money input: the input and, under it in the same cell, the line that shows live
    // the amount as it will be read (leitura_dinheiro). Returns the input; previa_dinheiro gives
    // the line.
    QLineEdit* entry_dinheiro(QWidget* parent, const QString& label, int row, int col, int width = 22);

    // Labelled combo box with the options; read-only unless normal.
    QComboBox* combo(QWidget* parent, const QString& label, const QStringList& values, int row, int col, int width = 22,
                     bool normal = false);

    // Labelled day-of-month input (keeps the first two digits).
    QLineEdit* entry_dia(QWidget* parent, const QString& label, int row, int col, int width = 12);

    // Opens the modal date picker for the field (month of its date, else the current month);
    // a day press writes dd/mm/yyyy into the field and closes the picker. Returns the picker.
    QDialog* abrir_calendario(QLineEdit* campo);

    // Returns the standard modal popup (maximised, "Voltar" and the title on top, Escape
    // closes, Enter and space confirm), faded in 45 ms later.
    Popup popup_base(const QString& title);

    // Plays the click sound (nothing when silent).
    void click() const;

    QWidget* janela() const { return janela_; }

private:
    QGridLayout* grade_de(QWidget* parent);
    QLabel* rotulo_campo(QWidget* parent, const QString& texto);

    QPointer<QWidget> janela_;
    const Caminhos* caminhos_;
    std::function<void()> click_;
    CartaoUsuario usuario_;
    std::function<void(QWidget*)> ao_clicar_cartao_;
};

// How a typed amount will be read: the number (nothing when unreadable), whether the text has
// the form where a lone dot followed by three digits ("5.000") is read as a decimal point, and
// the preview text ("= R$ 5,00", with the warning and how to type the thousands form).
struct LeituraDinheiro {
    std::optional<double> valor;
    bool ambiguo = false;
    QString texto;
};
LeituraDinheiro leitura_dinheiro(const QString& digitado);

// Returns the preview line of an input made by entry_dinheiro, or null.
QLabel* previa_dinheiro(const QLineEdit* campo);

// A one-line label for an amount that never loses digits: when the width it gets is too small,
// the font shrinks (down to minimo points) and, below that, the text is drawn elided with the
// whole text in the tooltip (text() stays whole). Use definir_texto to change the text.
class RotuloValor final : public QLabel {
public:
    // modo says which part goes when the text is elided: ElideMiddle keeps an amount at the end.
    RotuloValor(const QString& texto, int pontos, bool negrito, QWidget* pai, int minimo = 8,
                Qt::TextElideMode modo = Qt::ElideRight);
    void definir_texto(const QString& texto);
    const QString& texto_inteiro() const { return inteiro_; }
    // True while the text is drawn elided.
    bool abreviado() const { return !abreviado_.isEmpty(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void ajustar();
    QString inteiro_;
    QString abreviado_;
    int pontos_;
    int minimo_;
    bool negrito_;
    Qt::TextElideMode modo_;
};

// Returns the text with invisible break points inside very long words (a 300-letter account
// name), so that a word-wrapped label can break them instead of widening its window.
QString texto_quebravel(const QString& texto);

// Keeps a combo box from growing with its longest option: it asks for width caracteres wide and
// shows the whole current text in its tooltip.
void conter_combo(QComboBox* c, int caracteres = 22);

// A table whose columns share the spare width: the widths set now (or at its first showing)
// are the proportions; a viewport wider than their sum widens every column, a narrower one
// keeps them (the table scrolls).
void colunas_com_sobra(QTableView* tabela);

// Calls entrou / saiu when the mouse enters / leaves w, and clicou on a left click (which it
// then consumes); failures inside them are ignored (visual effects are optional).
void observar_mouse(QWidget* w, std::function<void()> entrou, std::function<void()> saiu,
                    std::function<void()> clicou = {});

// Sets a table view's look: rows 31 px, bold headings, whole-row multi-selection.
void estilizar_tabela(QWidget* tabela);

// How nova_tabela sizes the view.
struct OpcoesTabela {
    int linhas_visiveis = 0;      // minimum height in rows (0: no minimum)
    bool esticar_ultima = false;  // the last column takes the width left over
};

// Returns a styled, read-only table view over a new ModeloLinhas of the columns (the model is a
// child of the view), each column at its width.
QTableView* nova_tabela(QWidget* pai, std::vector<Coluna> colunas, OpcoesTabela opcoes = {});

// Returns the model of a table made by nova_tabela (null for another view).
ModeloLinhas* modelo_de(QTableView* tabela);

// Returns the selected shown rows of the table in ascending order.
std::vector<int> linhas_selecionadas(QTableView* tabela);

// Returns the ids of the selected rows of a table made by nova_tabela, in table order.
std::vector<std::int64_t> ids_selecionados(QTableView* tabela);

}  // namespace quillora
