#include "ui/modelo_linhas.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

#include "ui/fabrica.h"

namespace quillora {

ModeloLinhas::ModeloLinhas(QStringList cabecalhos, std::vector<Qt::Alignment> alinhamentos, QObject* pai)
    : QAbstractTableModel(pai), cabecalhos_(std::move(cabecalhos)), alinhamentos_(std::move(alinhamentos)) {}

void ModeloLinhas::definir(std::vector<Linha> linhas) {
    beginResetModel();
    linhas_ = std::move(linhas);
    endResetModel();
}

int ModeloLinhas::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int ModeloLinhas::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : static_cast<int>(cabecalhos_.size());
}

QVariant ModeloLinhas::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || indice.row() >= rowCount() || indice.column() >= columnCount()) return {};
    const Linha& l = linhas_[static_cast<std::size_t>(indice.row())];
    switch (papel) {
        case Qt::DisplayRole:
            return indice.column() < l.valores.size() ? l.valores[indice.column()] : QString();
        case Qt::TextAlignmentRole: {
            const auto c = static_cast<std::size_t>(indice.column());
            const Qt::Alignment a = c < alinhamentos_.size() ? alinhamentos_[c] : Qt::AlignCenter;
            return QVariant::fromValue(a | Qt::AlignVCenter);
        }
        case Qt::ForegroundRole:
            if (l.cor) return *l.cor;
            return {};
        default:
            return {};
    }
}

QVariant ModeloLinhas::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || secao < 0 || secao >= cabecalhos_.size()) return {};
    if (papel == Qt::DisplayRole) return cabecalhos_[secao];
    if (papel == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

QTableView* nova_tabela_linhas(QWidget* pai, const QStringList& cabecalhos, const std::vector<int>& larguras,
                               int linhas_visiveis, std::vector<Qt::Alignment> alinhamentos) {
    auto* t = new QTableView(pai);
    auto* m = new ModeloLinhas(cabecalhos, std::move(alinhamentos), t);
    t->setModel(m);
    estilizar_tabela(t);
    t->setWordWrap(false);
    t->horizontalHeader()->setStretchLastSection(true);
    for (std::size_t i = 0; i < larguras.size(); ++i) t->setColumnWidth(static_cast<int>(i), larguras[i]);
    colunas_com_sobra(t);
    const int altura = t->horizontalHeader()->sizeHint().height() + linhas_visiveis * 31 + 4;
    t->setMinimumHeight(altura);
    return t;
}

ModeloLinhas* modelo_de(QTableView* tabela) {
    return tabela ? qobject_cast<ModeloLinhas*>(tabela->model()) : nullptr;
}

std::vector<int> linhas_selecionadas(QTableView* tabela) {
    std::vector<int> r;
    if (!tabela || !tabela->selectionModel()) return r;
    for (const QModelIndex& i : tabela->selectionModel()->selectedRows()) r.push_back(i.row());
    std::sort(r.begin(), r.end());
    return r;
}

}  // namespace quillora
