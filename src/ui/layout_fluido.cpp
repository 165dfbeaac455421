/*
 * Places items from left to right and starts a new row when the width runs out. heightForWidth and
 * setGeometry share arrumar, which either only measures or also moves the items, so the height
 * promised to Qt matches the rows really laid out.
 */
#include "ui/layout_fluido.h"

#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace quillora {

LayoutFluido::LayoutFluido(QWidget* pai, int espaco) : QLayout(pai), espaco_(espaco) {}

// The layout owns its items; takeAt hands each one over for deletion until it returns null.
LayoutFluido::~LayoutFluido() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void LayoutFluido::addItem(QLayoutItem* item) {
    itens_.append(item);
}

int LayoutFluido::count() const {
    return static_cast<int>(itens_.size());
}

QLayoutItem* LayoutFluido::itemAt(int i) const {
    return i >= 0 && i < itens_.size() ? itens_.at(i) : nullptr;
}

QLayoutItem* LayoutFluido::takeAt(int i) {
    return i >= 0 && i < itens_.size() ? itens_.takeAt(i) : nullptr;
}

Qt::Orientations LayoutFluido::expandingDirections() const {
    return {};
}

bool LayoutFluido::hasHeightForWidth() const {
    return true;
}

int LayoutFluido::heightForWidth(int largura) const {
    return arrumar(QRect(0, 0, largura, 0), true);
}

QSize LayoutFluido::minimumSize() const {
    QSize s;
    for (const QLayoutItem* item : itens_) s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize LayoutFluido::sizeHint() const {
    int largura = 0;
    int altura = 0;
    for (const QLayoutItem* item : itens_) {
        // The gap is added only once some width has accumulated, so none precedes the first item.
        largura += item->sizeHint().width() + (largura ? espaco_ : 0);
        altura = std::max(altura, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {largura + m.left() + m.right(), altura + m.top() + m.bottom()};
}

void LayoutFluido::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    arrumar(r, false);
}

int LayoutFluido::arrumar(const QRect& r, bool so_medir) const {
    const QMargins m = contentsMargins();
    const QRect area = r.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int altura_linha = 0;
    // Itens da linha em montagem com a sua posição x; cada linha sai centrada na vertical.
    std::vector<std::pair<QLayoutItem*, int>> linha;
    auto fechar_linha = [&] {
        if (!so_medir) {
            for (const auto& [item, px] : linha) {
                const QSize s = item->sizeHint();
                // Centres the item in its row: a 20-high item in a 30-high row moves down 5.
                item->setGeometry(QRect(QPoint(px, y + (altura_linha - s.height()) / 2), s));
            }
        }
        linha.clear();
    };
    for (QLayoutItem* item : itens_) {
        const QSize s = item->sizeHint();
        // QRect::right() is x + width - 1, hence the + 1: in a width of 100, an item ending
        // exactly at 100 still fits. The first test keeps an item wider than the area from leaving
        // an empty row above it.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            fechar_linha();
            x = area.x();
            y += altura_linha + espaco_;
            altura_linha = 0;
        }
        linha.emplace_back(item, x);
        x += s.width() + espaco_;
        altura_linha = std::max(altura_linha, s.height());
    }
    fechar_linha();
    // The last row's height is still to be added, as y only moves on when a row wraps.
    return y + altura_linha - r.y() + m.bottom();
}

}  // namespace quillora
