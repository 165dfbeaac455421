// O modelo de tabela só de leitura de todas as telas: cada linha tem o seu id e guarda o valor
// cru de cada célula (número para dinheiro, data, inteiro, texto), com cor de texto e de fundo
// por linha; cada coluna diz o título, a largura, o alinhamento e como o valor vira texto. O
// texto só é montado quando a tabela pede uma célula à vista, então duzentas mil linhas custam
// os valores e nada mais; uma tela de listas enormes pode guardar as linhas do seu jeito
// (FonteLinhas), e então nem os valores são montados antes de a vista pedir. Ids, filtros e
// testes leem o valor cru (PapelValor, PapelId), nunca o texto mostrado. Só na thread da
// interface.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillora {

// Data roles beyond Qt's own: the raw value of a cell and the id of its row.
enum PapelModelo : int {
    PapelValor = Qt::UserRole,
    PapelId,
};

// How a column turns its raw value into text.
enum class Formato {
    Texto,     // the value's own text
    Dinheiro,  // a double as money ("R$ 1.234,56")
    Data,      // a QDate, or ISO text, as dd/mm/yyyy (text that is not a date is shown as it is)
    Inteiro,   // a whole number
};

struct Coluna {
    QString titulo = {};
    int largura = 100;  // pixels
    Formato formato = Formato::Texto;
    Qt::Alignment alinhamento = Qt::AlignCenter;
    bool dica = false;   // the tooltip repeats the cell text (long texts cut by the column)
    QString vazio = {};  // text of a cell without a value
    std::function<QString(const QVariant&)> formatar = {};  // when set, replaces formato
};

// A row colour that may be absent, in 8 bytes (a QColor with an optional flag takes 20, and a table
// of two hundred thousand rows holds two per row).
class CorOpcional {
public:
    CorOpcional() = default;
    CorOpcional(std::nullopt_t) {}                                                   // like std::nullopt: no colour
    CorOpcional(const QColor& cor) : rgba_(cor.rgba()), definida_(cor.isValid()) {}  // implicit, as a QColor is given
    explicit operator bool() const { return definida_; }
    QColor cor() const { return QColor::fromRgba(rgba_); }

private:
    QRgb rgba_ = 0;
    bool definida_ = false;
};

// Rows a screen keeps in its own compact form (for lists of hundreds of thousands of rows): the
// model asks for a row's id, a cell's raw value or the row's colours only when the view or a caller
// needs them, so nothing per row is built up front. Rows are numbered 0 to quantidade() - 1, in
// the order the table shows them when nothing is filtered.
class FonteLinhas {
public:
    virtual ~FonteLinhas() = default;
    // Returns the number of rows.
    virtual std::size_t quantidade() const = 0;
    // Returns the id of a row (0 <= linha < quantidade(), as in every call below).
    virtual std::int64_t id(std::size_t linha) const = 0;
    // Returns the raw value of a cell, as a Linha would hold it (empty for no value).
    virtual QVariant valor(std::size_t linha, int coluna) const = 0;
    // Returns the text and background colours of a row; none (the default) keeps the table's.
    virtual CorOpcional cor_texto(std::size_t linha) const;
    virtual CorOpcional cor_fundo(std::size_t linha) const;
};

// Returns the text the column shows for the value (vazio when the value is invalid).
QString formatar_celula(const Coluna& coluna, const QVariant& valor);

class ModeloLinhas final : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Linha {
        std::int64_t id = 0;
        std::vector<QVariant> valores = {};  // one per column; missing ones are empty
        CorOpcional texto = {};              // text colour; none keeps the table's
        CorOpcional fundo = {};              // background; none keeps the table's
    };

    explicit ModeloLinhas(std::vector<Coluna> colunas, QObject* pai = nullptr);

    // Replaces every row at once and shows those for which mostrar is true (every row when mostrar
    // is empty). One reset, so the view redraws once.
    void definir(std::vector<Linha> linhas, const std::function<bool(const Linha&)>& mostrar = {});
    // Shows only the rows held for which mostrar is true, in their order (every row when mostrar
    // is empty); mostrar is called once per row, in order, and nothing is read or formatted
    // again. One reset.
    void filtrar(const std::function<bool(const Linha&)>& mostrar);

    // Takes the rows from fonte instead (the rows given to definir are dropped) and shows those
    // whose number passes mostrar (every row when mostrar is empty). One reset.
    void definir_fonte(std::shared_ptr<const FonteLinhas> fonte, const std::function<bool(std::size_t)>& mostrar = {});
    // Shows only the rows held (or of the source) whose number passes mostrar, in their order
    // (every row when mostrar is empty); mostrar is called once per row, in order. One reset.
    void filtrar_por_numero(const std::function<bool(std::size_t)>& mostrar);

    // Rows given to definir, shown or not, in their order (none while the rows come from a source).
    const std::vector<Linha>& todas() const { return linhas_; }
    // Number of rows held or of the source, shown or not.
    std::size_t total() const;
    // Shown row i (0 <= i < rowCount()), as a copy (built from the source when there is one).
    Linha linha(int i) const;
    // Id of shown row i; raises std::out_of_range outside the table.
    std::int64_t id(int i) const;
    // Raw value of a shown cell; empty outside the table.
    QVariant valor(int i, int coluna) const;
    // Text the table shows in a cell; "" outside the table.
    QString texto(int i, int coluna) const;
    const std::vector<Coluna>& colunas() const { return colunas_; }

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void escolher(const std::function<bool(std::size_t)>& mostrar);
    // Number among all rows of shown row i; nothing outside the table.
    std::optional<std::size_t> numero_mostrado(int i) const;
    QVariant valor_de(std::size_t numero, int coluna) const;
    CorOpcional cor_texto_de(std::size_t numero) const;
    CorOpcional cor_fundo_de(std::size_t numero) const;
    Linha linha_de(std::size_t numero) const;

    std::vector<Coluna> colunas_;
    std::vector<Linha> linhas_;
    std::shared_ptr<const FonteLinhas> fonte_;
    // Indices of the shown rows when a filter is on; without a filter every row is shown and
    // this stays empty (no index per row to keep).
    std::vector<int> mostradas_;
    bool filtrado_ = false;
};

}  // namespace quillora
