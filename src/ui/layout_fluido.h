// Layout que põe os widgets lado a lado e passa para a linha de baixo quando a largura acaba:
// a fileira de botões de uma tela continua legível numa janela estreita em vez de espremer os
// textos. Só na thread da interface.
#pragma once

#include <QLayout>
#include <QList>

namespace quillora {

class LayoutFluido final : public QLayout {
public:
    explicit LayoutFluido(QWidget* pai = nullptr, int espaco = 8);
    ~LayoutFluido() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int i) const override;
    QLayoutItem* takeAt(int i) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int largura) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& r) override;

private:
    int arrumar(const QRect& r, bool so_medir) const;

    QList<QLayoutItem*> itens_;
    int espaco_;
};

}  // namespace quillora
