// Modelo de tabela só de leitura para as telas de saldos e movimentações: cabeçalhos fixos,
// linhas de texto já formatadas, um id escondido por linha, a cor do texto de cada linha e o
// alinhamento de cada coluna. Com ele a QTableView só pede o que está à vista, então milhares de
// linhas continuam leves. Só na thread da interface.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class QTableView;
class QWidget;

namespace quillora {

class ModeloLinhas final : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Linha {
        std::int64_t id = 0;
        QStringList valores;
        std::optional<QColor> cor;  // cor do texto; nada usa a do estilo da tabela
    };

    // alinhamentos: um por coluna (o que faltar fica centralizado).
    ModeloLinhas(QStringList cabecalhos, std::vector<Qt::Alignment> alinhamentos, QObject* pai = nullptr);

    // Replaces every row at once (one reset, so the view redraws once).
    void definir(std::vector<Linha> linhas);
    const Linha& linha(int i) const { return linhas_.at(static_cast<std::size_t>(i)); }

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

private:
    QStringList cabecalhos_;
    std::vector<Qt::Alignment> alinhamentos_;
    std::vector<Linha> linhas_;
};

// Returns a styled table view over a new ModeloLinhas (column widths in pixels, visible height
// of linhas_visiveis rows); the model is a child of the view.
QTableView* nova_tabela_linhas(QWidget* pai, const QStringList& cabecalhos, const std::vector<int>& larguras,
                               int linhas_visiveis, std::vector<Qt::Alignment> alinhamentos = {});

// Returns the model of a table made by nova_tabela_linhas.
ModeloLinhas* modelo_de(QTableView* tabela);

// Returns the selected rows of the table in ascending order.
std::vector<int> linhas_selecionadas(QTableView* tabela);

}  // namespace quillora
