/*
 * Serves ready-made text rows to a Qt view through the QAbstractTableModel interface. definir
 * swaps in the whole row list, and the view then asks rowCount, columnCount and data for the cells
 * it paints. Column count follows cabecalhos_, while a row may hold fewer cells, which then read
 * as empty text.
 */
#include "ui/modelo_linhas_cores.h"

#include <QBrush>

namespace quillora {

// cabecalhos_ is declared before alinhamentos_, so it already holds the moved list when its size
// is read here.
ModeloLinhasCores::ModeloLinhasCores(QStringList cabecalhos, QObject* parent)
    : QAbstractTableModel(parent),
      cabecalhos_(std::move(cabecalhos)),
      alinhamentos_(static_cast<std::size_t>(cabecalhos_.size()), Qt::AlignCenter) {}

// The swap sits between the two reset calls because views must drop their old indexes before the
// rows change.
void ModeloLinhasCores::definir(std::vector<Linha> linhas) {
    beginResetModel();
    linhas_ = std::move(linhas);
    endResetModel();
}

// Negative or too large positions give an empty string, as does a column beyond a short row.
QString ModeloLinhasCores::celula(int linha, int coluna) const {
    if (linha < 0 || static_cast<std::size_t>(linha) >= linhas_.size()) return {};
    const QStringList& c = linhas_[static_cast<std::size_t>(linha)].celulas;
    return coluna >= 0 && coluna < c.size() ? c[coluna] : QString();
}

void ModeloLinhasCores::alinhar(int coluna, Qt::Alignment alinhamento) {
    if (coluna >= 0 && static_cast<std::size_t>(coluna) < alinhamentos_.size())
        alinhamentos_[static_cast<std::size_t>(coluna)] = alinhamento;
}

int ModeloLinhasCores::rowCount(const QModelIndex& pai) const {
    // A valid parent means a child of a cell; a flat table has none.
    return pai.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int ModeloLinhasCores::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : static_cast<int>(cabecalhos_.size());
}

QVariant ModeloLinhasCores::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || static_cast<std::size_t>(indice.row()) >= linhas_.size()) return {};
    const Linha& l = linhas_[static_cast<std::size_t>(indice.row())];
    switch (papel) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return indice.column() < l.celulas.size() ? l.celulas[indice.column()] : QString();
        case Qt::BackgroundRole:
            return l.fundo ? QVariant(QBrush(*l.fundo)) : QVariant();
        case Qt::ForegroundRole:
            return l.texto ? QVariant(QBrush(*l.texto)) : QVariant();
        case Qt::TextAlignmentRole:
            // Vertical centring is added to the column's choice: AlignLeft becomes left and
            // vertically centred.
            return QVariant::fromValue(alinhamentos_[static_cast<std::size_t>(indice.column())] | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant ModeloLinhasCores::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || secao < 0 || secao >= cabecalhos_.size()) return {};
    if (papel == Qt::DisplayRole) return cabecalhos_[secao];
    if (papel == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

}  // namespace quillora
