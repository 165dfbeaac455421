// Modelo de tabela só de leitura para as telas de listas grandes: linhas de texto já prontas,
// com fundo e cor de texto por linha e alinhamento por coluna. A tabela (QTableView) só pinta
// as linhas visíveis, então vinte mil despesas continuam leves. Só na thread da interface.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <optional>
#include <vector>

namespace quillora {

class ModeloLinhasCores final : public QAbstractTableModel {
public:
    struct Linha {
        QStringList celulas;
        std::optional<QColor> fundo;
        std::optional<QColor> texto;
    };

    explicit ModeloLinhasCores(QStringList cabecalhos, QObject* parent = nullptr);

    // Replaces every row at once (one reset, no per-row signals).
    void definir(std::vector<Linha> linhas);
    const std::vector<Linha>& linhas() const { return linhas_; }
    // Returns the text of a cell, or "" outside the table.
    QString celula(int linha, int coluna) const;
    // Sets the alignment of a column's values (centred by default).
    void alinhar(int coluna, Qt::Alignment alinhamento);

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

private:
    QStringList cabecalhos_;
    std::vector<Linha> linhas_;
    std::vector<Qt::Alignment> alinhamentos_;
};

}  // namespace quillora
