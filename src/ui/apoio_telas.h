// Pequenas peças comuns às telas de despesas e de cartões: textos de dinheiro e de números
// guardados, rótulos coloridos, a tabela padrão com o modelo de linhas e a leitura da seleção.
#pragma once

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/valores.h"
#include "ui/fabrica.h"
#include "ui/modelo_linhas_cores.h"
#include "ui/tema.h"

namespace quillora::apoio {

inline QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string s(const QString& t) {
    return t.toStdString();
}
inline QString qd(double v) {
    return q(dinheiro(v));
}

// A stored number as plain text, the way the forms show it for editing ("5000.0", "12.5").
inline QString texto_numero(double v) {
    if (!std::isfinite(v)) return QStringLiteral("0.0");
    QString t = QString::number(v, 'f', QLocale::FloatingPointShortest);
    if (!t.contains(QLatin1Char('.'))) t += QStringLiteral(".0");
    return t;
}

// A number with two decimals and a decimal comma, no group separator ("1010,00").
inline QString texto_virgula(double v) {
    return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Sets a label's text and colour over the popup background.
inline void linha(QLabel* l, const QString& texto, std::string_view cor, std::string_view fundo = COR_CARD) {
    l->setText(texto);
    pintar(l, fundo, cor);
}

inline QLabel* rotulo(QWidget* pai, const QString& texto, int pontos, bool negrito, std::string_view cor,
                      std::string_view fundo = COR_CARD) {
    auto* l = new QLabel(texto, pai);
    l->setFont(fonte(pontos, negrito));
    pintar(l, fundo, cor);
    return l;
}

// A light table over the model, whole-row selection, headings centred, fixed widths.
inline QTableView* tabela(QWidget* pai, ModeloLinhasCores* modelo, const std::vector<int>& larguras) {
    auto* t = new QTableView(pai);
    t->setModel(modelo);
    estilizar_tabela(t);
    t->setWordWrap(false);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    for (std::size_t i = 0; i < larguras.size(); ++i) t->setColumnWidth(static_cast<int>(i), larguras[i]);
    colunas_com_sobra(t);
    return t;
}

// Selected row numbers in ascending order.
inline std::vector<int> linhas_selecionadas(QTableView* t) {
    std::vector<int> r;
    if (!t->selectionModel()) return r;
    for (const QModelIndex& i : t->selectionModel()->selectedRows()) r.push_back(i.row());
    std::sort(r.begin(), r.end());
    return r;
}

inline QStringList lista(const std::vector<std::string>& v, const QStringList& antes = {}) {
    QStringList r = antes;
    for (const auto& x : v) r << q(x);
    return r;
}

// Replaces a combo's options keeping (or setting) the edit text.
inline void trocar_opcoes(QComboBox* c, const QStringList& opcoes, const QString& texto) {
    const QSignalBlocker b(c);
    c->clear();
    c->addItems(opcoes);
    if (c->isEditable()) {
        c->setEditText(texto);
    } else {
        const int i = c->findText(texto);
        c->setCurrentIndex(i >= 0 ? i : 0);
    }
}

}  // namespace quillora::apoio
