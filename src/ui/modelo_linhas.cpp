#include "ui/modelo_linhas.h"

#include <QBrush>
#include <QDate>
#include <stdexcept>
#include <string>

#include "core/datas.h"
#include "core/valores.h"

namespace quillora {

QString formatar_celula(const Coluna& coluna, const QVariant& valor) {
    if (!valor.isValid()) return coluna.vazio;
    if (coluna.formatar) return coluna.formatar(valor);
    switch (coluna.formato) {
        case Formato::Dinheiro:
            return QString::fromStdString(dinheiro(valor.toDouble()));
        case Formato::Data: {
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
        case Formato::Inteiro:
            return QString::number(valor.toLongLong());
        case Formato::Texto:
            break;
    }
    return valor.toString();
}

ModeloLinhas::ModeloLinhas(std::vector<Coluna> colunas, QObject* pai)
    : QAbstractTableModel(pai), colunas_(std::move(colunas)) {}

void ModeloLinhas::definir(std::vector<Linha> linhas, const std::function<bool(const Linha&)>& mostrar) {
    beginResetModel();
    linhas_ = std::move(linhas);
    escolher(mostrar);
    endResetModel();
}

void ModeloLinhas::filtrar(const std::function<bool(const Linha&)>& mostrar) {
    beginResetModel();
    escolher(mostrar);
    endResetModel();
}

void ModeloLinhas::escolher(const std::function<bool(const Linha&)>& mostrar) {
    mostradas_.clear();
    filtrado_ = static_cast<bool>(mostrar);
    if (filtrado_) {
        for (std::size_t i = 0; i < linhas_.size(); ++i)
            if (mostrar(linhas_[i])) mostradas_.push_back(static_cast<int>(i));
    }
    mostradas_.shrink_to_fit();
}

const ModeloLinhas::Linha* ModeloLinhas::linha_mostrada(int i) const {
    if (i < 0 || i >= rowCount()) return nullptr;
    const auto k = static_cast<std::size_t>(filtrado_ ? mostradas_[static_cast<std::size_t>(i)] : i);
    return &linhas_[k];
}

const ModeloLinhas::Linha& ModeloLinhas::linha(int i) const {
    const Linha* l = linha_mostrada(i);
    if (!l) throw std::out_of_range("linha fora da tabela");
    return *l;
}

QVariant ModeloLinhas::valor(int i, int coluna) const {
    const Linha* l = linha_mostrada(i);
    if (!l || coluna < 0 || coluna >= columnCount()) return {};
    const auto c = static_cast<std::size_t>(coluna);
    return c < l->valores.size() ? l->valores[c] : QVariant();
}

QString ModeloLinhas::texto(int i, int coluna) const {
    if (!linha_mostrada(i) || coluna < 0 || coluna >= columnCount()) return {};
    return formatar_celula(colunas_[static_cast<std::size_t>(coluna)], valor(i, coluna));
}

int ModeloLinhas::rowCount(const QModelIndex& pai) const {
    if (pai.isValid()) return 0;
    return static_cast<int>(filtrado_ ? mostradas_.size() : linhas_.size());
}

int ModeloLinhas::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : static_cast<int>(colunas_.size());
}

QVariant ModeloLinhas::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || indice.model() != this) return {};
    const Linha* l = linha_mostrada(indice.row());
    if (!l || indice.column() >= columnCount()) return {};
    const Coluna& c = colunas_[static_cast<std::size_t>(indice.column())];
    switch (papel) {
        case Qt::DisplayRole:
            return texto(indice.row(), indice.column());
        case Qt::ToolTipRole:
            if (c.dica) return texto(indice.row(), indice.column());
            return {};
        case PapelValor:
            return valor(indice.row(), indice.column());
        case PapelId:
            return QVariant::fromValue<qlonglong>(l->id);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(c.alinhamento | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            return l->texto ? QVariant(QBrush(l->texto.cor())) : QVariant();
        case Qt::BackgroundRole:
            return l->fundo ? QVariant(QBrush(l->fundo.cor())) : QVariant();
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
    QHash<int, QByteArray> r = QAbstractTableModel::roleNames();
    r.insert(PapelValor, QByteArrayLiteral("valor"));
    r.insert(PapelId, QByteArrayLiteral("id"));
    return r;
}

}  // namespace quillora
