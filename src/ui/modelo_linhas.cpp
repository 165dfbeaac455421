/*
 * Serves table rows to Qt views either from a vector the model owns or from a shared read-only
 * source, with the source taking precedence while it is set. A filter is stored as a list of row
 * numbers, so filtering moves no data. A position asked for from outside goes through
 * numero_mostrado to become a row number before values, colours or ids are read. Changing the
 * rows, source or filter runs inside a model reset, which makes views discard their indexes.
 * Values stay raw and become text only on request, through formatar_celula.
 */
#include "ui/modelo_linhas.h"

#include <QBrush>
#include <QDate>
#include <stdexcept>
#include <string>

#include "core/datas.h"
#include "core/valores.h"

namespace quillora {

// The order of the checks matters: an invalid value gives the column's empty text first, so a
// custom formatter never receives one. A custom formatter, when present, takes precedence over the
// column's fixed format.
QString formatar_celula(const Coluna& coluna, const QVariant& valor) {
    if (!valor.isValid()) return coluna.vazio;
    if (coluna.formatar) return coluna.formatar(valor);
    switch (coluna.formato) {
        case Formato::Dinheiro:
            return QString::fromStdString(dinheiro(valor.toDouble()));
        case Formato::Data: {
            // A null QDate can sit inside a valid QVariant and pass the check at the top, so
            // validity is tested again here. Padding gives 5 March 2024 as 05/03/2024.
            if (valor.typeId() == QMetaType::QDate) {
                const QDate d = valor.toDate();
                return d.isValid() ? QStringLiteral("%1/%2/%3")
                                         .arg(d.day(), 2, 10, QLatin1Char('0'))
                                         .arg(d.month(), 2, 10, QLatin1Char('0'))
                                         .arg(d.year(), 4, 10, QLatin1Char('0'))
                                   : coluna.vazio;
            }
            return QString::fromStdString(iso_para_br(valor.toString().toStdString()));
        }
        // A value that cannot be converted to a number shows as 0, not as the empty text.
        case Formato::Inteiro:
            return QString::number(valor.toLongLong());
        case Formato::Texto:
            break;
    }
    return valor.toString();
}

// Default for sources without colours: the empty result makes data() return an invalid QVariant,
// and the view keeps its own colour.
CorOpcional FonteLinhas::cor_texto(std::size_t) const {
    return {};
}

CorOpcional FonteLinhas::cor_fundo(std::size_t) const {
    return {};
}

ModeloLinhas::ModeloLinhas(std::vector<Coluna> colunas, QObject* pai)
    : QAbstractTableModel(pai), colunas_(std::move(colunas)) {}

void ModeloLinhas::definir(std::vector<Linha> linhas, const std::function<bool(const Linha&)>& mostrar) {
    beginResetModel();
    // The source must go before escolher runs, because total() asks it first and would count its
    // rows instead of the new ones.
    fonte_.reset();
    linhas_ = std::move(linhas);
    if (mostrar)
        escolher([this, &mostrar](std::size_t k) { return mostrar(linhas_[k]); });
    else
        escolher({});
    endResetModel();
}

// Drops the owned rows and shares ownership of the source. A null source leaves an empty table,
// since total() then falls back to the cleared vector.
void ModeloLinhas::definir_fonte(std::shared_ptr<const FonteLinhas> fonte,
                                 const std::function<bool(std::size_t)>& mostrar) {
    beginResetModel();
    linhas_.clear();
    linhas_.shrink_to_fit();
    fonte_ = std::move(fonte);
    escolher(mostrar);
    endResetModel();
}

// Each call tests all rows again and replaces the previous filter; an empty function shows
// everything. With a source, a full Linha is built for each row tested, so filtrar_por_numero is
// cheaper when the row number is enough.
void ModeloLinhas::filtrar(const std::function<bool(const Linha&)>& mostrar) {
    beginResetModel();
    if (mostrar && fonte_)
        escolher([this, &mostrar](std::size_t k) { return mostrar(linha_de(k)); });
    else if (mostrar)
        escolher([this, &mostrar](std::size_t k) { return mostrar(linhas_[k]); });
    else
        escolher({});
    endResetModel();
}

void ModeloLinhas::filtrar_por_numero(const std::function<bool(std::size_t)>& mostrar) {
    beginResetModel();
    escolher(mostrar);
    endResetModel();
}

void ModeloLinhas::escolher(const std::function<bool(std::size_t)>& mostrar) {
    mostradas_.clear();
    // Kept apart from the list so that a filter accepting nothing shows no rows, whereas no filter
    // shows all of them without building a list. With five rows and a filter accepting 1 and 4,
    // mostradas_ is {1, 4}.
    filtrado_ = static_cast<bool>(mostrar);
    if (filtrado_) {
        const std::size_t n = total();
        for (std::size_t k = 0; k < n; ++k)
            if (mostrar(k)) mostradas_.push_back(static_cast<int>(k));
    }
    mostradas_.shrink_to_fit();
}

std::size_t ModeloLinhas::total() const {
    return fonte_ ? fonte_->quantidade() : linhas_.size();
}

// Turns a visible position into a row number, or nothing when out of range. With mostradas_
// holding {1, 4}, position 1 gives 4 and position 2 gives nothing.
std::optional<std::size_t> ModeloLinhas::numero_mostrado(int i) const {
    if (i < 0 || i >= rowCount()) return std::nullopt;
    return static_cast<std::size_t>(filtrado_ ? mostradas_[static_cast<std::size_t>(i)] : i);
}

// Expects k already checked by the caller. An owned row may have fewer values than there are
// columns; the missing cells come back invalid and display as the column's empty text.
QVariant ModeloLinhas::valor_de(std::size_t k, int coluna) const {
    if (fonte_) return fonte_->valor(k, coluna);
    const Linha& l = linhas_[k];
    const auto c = static_cast<std::size_t>(coluna);
    return c < l.valores.size() ? l.valores[c] : QVariant();
}

CorOpcional ModeloLinhas::cor_texto_de(std::size_t k) const {
    return fonte_ ? fonte_->cor_texto(k) : linhas_[k].texto;
}

CorOpcional ModeloLinhas::cor_fundo_de(std::size_t k) const {
    return fonte_ ? fonte_->cor_fundo(k) : linhas_[k].fundo;
}

ModeloLinhas::Linha ModeloLinhas::linha_de(std::size_t k) const {
    if (!fonte_) return linhas_[k];
    Linha l{fonte_->id(k), {}, fonte_->cor_texto(k), fonte_->cor_fundo(k)};
    l.valores.reserve(colunas_.size());
    for (int c = 0; c < columnCount(); ++c) l.valores.push_back(fonte_->valor(k, c));
    return l;
}

// Throws on a bad position, as id() does, while valor() and texto() return an empty result
// instead.
ModeloLinhas::Linha ModeloLinhas::linha(int i) const {
    const auto k = numero_mostrado(i);
    if (!k) throw std::out_of_range("linha fora da tabela");
    return linha_de(*k);
}

std::int64_t ModeloLinhas::id(int i) const {
    const auto k = numero_mostrado(i);
    if (!k) throw std::out_of_range("linha fora da tabela");
    return fonte_ ? fonte_->id(*k) : linhas_[*k].id;
}

QVariant ModeloLinhas::valor(int i, int coluna) const {
    const auto k = numero_mostrado(i);
    if (!k || coluna < 0 || coluna >= columnCount()) return {};
    return valor_de(*k, coluna);
}

QString ModeloLinhas::texto(int i, int coluna) const {
    const auto k = numero_mostrado(i);
    if (!k || coluna < 0 || coluna >= columnCount()) return {};
    return formatar_celula(colunas_[static_cast<std::size_t>(coluna)], valor_de(*k, coluna));
}

int ModeloLinhas::rowCount(const QModelIndex& pai) const {
    // Rows have no children, so a valid parent must report zero or tree-aware views would descend
    // into cells.
    if (pai.isValid()) return 0;
    return static_cast<int>(filtrado_ ? mostradas_.size() : total());
}

int ModeloLinhas::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : static_cast<int>(colunas_.size());
}

QVariant ModeloLinhas::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || indice.model() != this) return {};
    const auto k = numero_mostrado(indice.row());
    if (!k || indice.column() >= columnCount()) return {};
    const Coluna& c = colunas_[static_cast<std::size_t>(indice.column())];
    switch (papel) {
        case Qt::DisplayRole:
            return formatar_celula(c, valor_de(*k, indice.column()));
        case Qt::ToolTipRole:
            if (c.dica) return formatar_celula(c, valor_de(*k, indice.column()));
            return {};
        case PapelValor:
            return valor_de(*k, indice.column());
        case PapelId:
            // The cast fixes the stored type as qlonglong, since std::int64_t is a different type
            // on some platforms.
            return QVariant::fromValue<qlonglong>(fonte_ ? fonte_->id(*k) : linhas_[*k].id);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(c.alinhamento | Qt::AlignVCenter);
        case Qt::ForegroundRole: {
            const CorOpcional cor = cor_texto_de(*k);
            return cor ? QVariant(QBrush(cor.cor())) : QVariant();
        }
        case Qt::BackgroundRole: {
            const CorOpcional cor = cor_fundo_de(*k);
            return cor ? QVariant(QBrush(cor.cor())) : QVariant();
        }
        default:
            return {};
    }
}

QVariant ModeloLinhas::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || secao < 0 || secao >= columnCount()) return {};
    if (papel == Qt::DisplayRole) return colunas_[static_cast<std::size_t>(secao)].titulo;
    if (papel == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

QHash<int, QByteArray> ModeloLinhas::roleNames() const {
    // Starts from the base names so that the standard roles remain reachable by name beside the
    // two added here.
    QHash<int, QByteArray> r = QAbstractTableModel::roleNames();
    r.insert(PapelValor, QByteArrayLiteral("valor"));
    r.insert(PapelId, QByteArrayLiteral("id"));
    return r;
}

}  // namespace quillora
