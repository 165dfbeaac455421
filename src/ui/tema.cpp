#include "ui/tema.h"

#include <QApplication>
#include <QWidget>
#include <atomic>

namespace quillora {

namespace {

// Cada widget pintado recebe uma identidade própria para que a folha de estilo dele não vaze
// para os filhos (uma folha sem seletor valeria para todos os widgets de dentro).
QString seletor_proprio(QWidget* w) {
    static std::atomic<unsigned long long> proximo{1};
    QVariant atual = w->property("q_sid");
    if (!atual.isValid()) {
        atual = QString::number(proximo++);
        w->setProperty("q_sid", atual);
    }
    return QStringLiteral("*[q_sid=\"%1\"]").arg(atual.toString());
}

}  // namespace

std::string_view cor_da_paleta(const Paleta& paleta, std::size_t n) {
    return paleta[n % paleta.size()];
}

QString qcor(std::string_view cor) {
    return QString::fromUtf8(cor.data(), static_cast<qsizetype>(cor.size()));
}

QColor qcolor(std::string_view cor) {
    return QColor(qcor(cor));
}

QFont fonte(int pontos, bool negrito, bool sublinhado) {
    QFont f(qcor(FAMILIA_FONTE));
    f.setPointSize(pontos);
    f.setBold(negrito);
    f.setUnderline(sublinhado);
    return f;
}

void registrar_fontes() {
    QFont::insertSubstitutions(qcor(FAMILIA_FONTE), {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                                     QStringLiteral("Noto Sans"), QStringLiteral("Arial")});
}

QString folha_estilo() {
    // Entradas e combos escuros; a tabela é o único bloco claro do programa.
    return QStringLiteral(
               "QLineEdit, QComboBox, QSpinBox { background-color: %1; color: %2; border: 1px solid %3;"
               " padding: 4px 6px; selection-background-color: %4; selection-color: %5; }"
               "QComboBox QAbstractItemView { background-color: %1; color: %2; selection-background-color: %6; }"
               "QTextEdit, QPlainTextEdit { background-color: %1; color: %2; border: 1px solid %3; }"
               "QScrollArea { background: transparent; border: none; }"
               "QCheckBox { color: %2; }"
               "QToolTip { background-color: %7; color: %2; border: 1px solid %3; }"
               "QTableView, QTreeView { background-color: %8; alternate-background-color: %8; color: %9;"
               " gridline-color: #e2e8f0; selection-background-color: %4; selection-color: %9;"
               " border: 1px solid %3; }"
               "QHeaderView::section { background-color: %10; color: %9; font-weight: bold; padding: 4px;"
               " border: none; border-right: 1px solid #e2e8f0; }"
               "QTableCornerButton::section { background-color: %10; border: none; }")
               .arg(qcor(COR_CARD_2), qcor(COR_TEXTO), qcor(COR_BORDA), qcor(COR_AZUL), qcor(COR_TEXTO_ESCURO),
                    qcor(COR_HOVER), qcor(COR_CARD), qcor(COR_TABELA), qcor(COR_TEXTO_ESCURO))
               .arg(qcor(COR_CABECALHO_TABELA)) +
           // Um campo desligado (as datas do período enquanto "Todo o período" está marcado) tinha
           // a mesma cara de um ligado: a pessoa clicava e não conseguia digitar.
           QStringLiteral("QLineEdit:disabled, QComboBox:disabled { background-color: %1; color: %2; }")
               .arg(qcor(COR_CARD), qcor(COR_CINZA));
}

void aplicar_tema(QApplication& app) {
    registrar_fontes();
    app.setFont(fonte(10));
    app.setStyleSheet(folha_estilo());
}

void pintar(QWidget* w, std::string_view fundo, std::string_view texto, std::string_view borda) {
    if (!w) return;
    // Numa caixa de marcar, a cor de fundo da folha de estilo vai também para o quadradinho: escuro
    // sobre o cartão escuro, a caixa desmarcada sumia. Ela fica sem fundo (transparente sobre o pai).
    if (w->inherits("QCheckBox")) fundo = {};
    w->setAttribute(Qt::WA_StyledBackground, true);
    QString regras;
    if (!fundo.empty()) regras += QStringLiteral("background-color: %1;").arg(qcor(fundo));
    if (!texto.empty()) regras += QStringLiteral("color: %1;").arg(qcor(texto));
    if (!borda.empty()) regras += QStringLiteral("border: 1px solid %1;").arg(qcor(borda));
    w->setStyleSheet(QStringLiteral("%1 { %2 }").arg(seletor_proprio(w), regras));
    w->setProperty("q_fundo", qcor(fundo));
    w->setProperty("q_texto", qcor(texto));
    w->setProperty("q_borda", qcor(borda));
}

void pintar_botao(QWidget* botao, const CoresBotao& cores, std::string_view padding, std::string_view extra) {
    if (!botao) return;
    const QString sel = seletor_proprio(botao);
    botao->setStyleSheet(QStringLiteral("%1 { background-color: %2; color: %3; border: none; padding: %4; %8 }"
                                        "%1:pressed { background-color: %5; color: %6; }"
                                        "%1:disabled { color: %7; }")
                             .arg(sel, qcor(cores.fundo), qcor(cores.texto), qcor(padding),
                                  qcor(cores.fundo_pressionado), qcor(cores.texto_pressionado), qcor(COR_CINZA),
                                  qcor(extra)));
    botao->setProperty("q_fundo", qcor(cores.fundo));
    botao->setProperty("q_texto", qcor(cores.texto));
}

}  // namespace quillora
