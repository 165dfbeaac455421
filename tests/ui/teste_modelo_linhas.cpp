// O modelo de tabela das telas: o teste de consistência do próprio Qt sobre linhas, filtros e
// recargas; o texto de cada formato de coluna; os valores crus e os ids pelos papéis próprios, que
// seguem a linha certa quando um filtro esconde outras; as linhas guardadas por uma fonte da tela,
// pedidas só quando a vista precisa; e a seleção lida pela fábrica.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QDate>
#include <QItemSelectionModel>
#include <QTableView>
#include <QWidget>
#include <memory>
#include <stdexcept>

#include "comum/espera_qt.h"
#include "ui/fabrica.h"
#include "ui/modelo_linhas.h"

using namespace quillora;

namespace {

// Collects what the model tester complains about (it reports through Qt's warnings).
struct QueixasDoTester {
    // Static because the handler below is a plain function pointer: a lambda without captures has
    // no object to write to. The list is therefore shared, and two collectors alive at once would
    // mix their messages.
    static inline QStringList queixas;
    QtMessageHandler anterior;
    QueixasDoTester() {
        queixas.clear();
        // While this handler is installed, messages that don't match are dropped instead of being
        // passed on to the previous one. The category pointer can be null, hence the fallback to
        // an empty string before the prefix test.
        anterior = qInstallMessageHandler([](QtMsgType tipo, const QMessageLogContext& ctx, const QString& msg) {
            if (tipo != QtDebugMsg && QByteArray(ctx.category ? ctx.category : "").startsWith("qt.modeltest"))
                queixas << msg;
        });
    }
    ~QueixasDoTester() { qInstallMessageHandler(anterior); }
    QueixasDoTester(const QueixasDoTester&) = delete;
    QueixasDoTester& operator=(const QueixasDoTester&) = delete;
};

// The tests address these columns by position: 0 text, 1 money, 2 date, 3 integer. Column 1 sets
// an alignment; the others leave it out, and for column 0 the roles test expects centred text.
std::vector<Coluna> colunas() {
    return {{QStringLiteral("Nome"), 120},
            {QStringLiteral("Valor"), 90, Formato::Dinheiro, Qt::AlignRight},
            {QStringLiteral("Vencimento"), 90, Formato::Data},
            {QStringLiteral("Parcelas"), 60, Formato::Inteiro}};
}

// The ids 7, 9 and 12 never match the positions 0 to 2, so code that returns a row number in place
// of an id fails. The dates cover a QDate, ISO text and no value at all; the first row alone
// carries colours.
std::vector<ModeloLinhas::Linha> tres_linhas() {
    return {{7, {QStringLiteral("Luz"), 80.5, QDate(2026, 4, 10), 1}, QColor(Qt::red), QColor(Qt::yellow)},
            {9, {QStringLiteral("Água"), 1234.0, QStringLiteral("2026-05-02"), 3}},
            {12, {QStringLiteral("Escola"), -15.25, QVariant(), 10}}};
}

// Three rows kept outside the model; counts the cells asked for.
class FonteContada final : public FonteLinhas {
public:
    mutable int pedidos = 0;
    std::size_t quantidade() const override { return 3; }
    std::int64_t id(std::size_t k) const override { return 100 + static_cast<std::int64_t>(k); }
    // Values follow from the row number: row 1 gives "Linha 1", 10.0, 2 April 2026 and 1. Row 2
    // has no date, which exercises an empty cell. The counter goes up before the switch, so empty
    // cells are counted too.
    QVariant valor(std::size_t k, int coluna) const override {
        ++pedidos;
        switch (coluna) {
            case 0:
                return QStringLiteral("Linha %1").arg(k);
            case 1:
                return 10.0 * static_cast<double>(k);
            case 2:
                return k == 2 ? QVariant() : QVariant(QDate(2026, 4, 1 + static_cast<int>(k)));
            default:
                return QVariant::fromValue<qlonglong>(static_cast<qlonglong>(k));
        }
    }
    CorOpcional cor_texto(std::size_t k) const override { return k == 1 ? CorOpcional(QColor(Qt::red)) : std::nullopt; }
};

}  // namespace

TEST(ModeloLinhas, PassaNoTesteDeConsistenciaDoQtComRecargasEFiltros) {
    QueixasDoTester q;
    ModeloLinhas m(colunas());
    // Warning mode sends a broken model rule through Qt's logging, where the collector picks it
    // up, instead of aborting the process. Most changes below have no check of their own because
    // the tester listens to the model's signals.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    m.definir(tres_linhas());
    m.filtrar([](const ModeloLinhas::Linha& l) { return l.id != 9; });
    m.definir({});
    m.definir(tres_linhas());
    m.filtrar([](const ModeloLinhas::Linha&) { return false; });
    m.filtrar({});
    // Células além das dadas na linha (uma linha curta) ficam vazias, não quebram.
    m.definir({{1, {QStringLiteral("só o nome")}}});
    EXPECT_EQ(m.texto(0, 1), QString());
    // Linhas de uma fonte da tela, filtradas pelo número, e a volta às linhas guardadas.
    m.definir_fonte(std::make_shared<FonteContada>());
    // Filters of both kinds run over the source here: by number, which rejects row 1, then by
    // whole row, where id 102 is source row 2.
    m.filtrar_por_numero([](std::size_t k) { return k != 1; });
    m.filtrar([](const ModeloLinhas::Linha& l) { return l.id == 102; });
    m.definir(tres_linhas());
    EXPECT_TRUE(q.queixas.isEmpty()) << q.queixas.join(QLatin1Char('\n')).toStdString();
}

// Uma lista enorme guardada pela tela: nada é montado ao trocar as linhas ou o filtro, e cada
// pedido (texto, valor cru, id, cor, a linha inteira) chega à linha certa da fonte.
TEST(ModeloLinhas, FonteDaTelaSoEntregaCelulasQuandoPedidas) {
    ModeloLinhas m(colunas());
    auto fonte = std::make_shared<FonteContada>();
    // With source row 0 hidden, shown row 0 is source row 1 (id 101) and shown row 1 is source row
    // 2 (id 102). A lookup that skips this mapping returns the wrong row in the checks below.
    m.definir_fonte(fonte, [](std::size_t k) { return k != 0; });
    m.filtrar_por_numero([](std::size_t k) { return k != 0; });
    EXPECT_EQ(fonte->pedidos, 0) << "nenhuma célula antes de a vista pedir";
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.total(), 3u);
    EXPECT_TRUE(m.todas().empty());
    EXPECT_EQ(m.id(0), 101);
    EXPECT_EQ(m.index(1, 0).data(PapelId).toLongLong(), 102);
    EXPECT_EQ(m.texto(0, 1), QStringLiteral("R$ 10,00"));
    EXPECT_EQ(m.index(0, 2).data(Qt::DisplayRole).toString(), QStringLiteral("02/04/2026"));
    EXPECT_EQ(m.texto(1, 2), QString()) << "célula sem valor";
    EXPECT_EQ(m.valor(1, 1).toDouble(), 20.0);
    EXPECT_EQ(m.index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_FALSE(m.index(1, 0).data(Qt::ForegroundRole).isValid());
    // Two rows are shown, so row 2 is one past the end. Reading a value there gives an invalid
    // QVariant, but asking for its id throws, since any number returned would look like a real id.
    EXPECT_FALSE(m.valor(2, 0).isValid()) << "fora das linhas mostradas";
    EXPECT_THROW(m.id(2), std::out_of_range);
    const ModeloLinhas::Linha l = m.linha(0);
    EXPECT_EQ(l.id, 101);
    ASSERT_EQ(l.valores.size(), 4u);
    EXPECT_EQ(l.valores[0].toString(), QStringLiteral("Linha 1"));
    EXPECT_EQ(l.texto.cor(), QColor(Qt::red));

    m.filtrar_por_numero({});
    EXPECT_EQ(m.rowCount(), 3);
    m.definir(tres_linhas());
    EXPECT_EQ(m.id(0), 7) << "linhas dadas de novo substituem a fonte";
}

TEST(ModeloLinhas, CadaFormatoMostraOValorComoATelaEspera) {
    struct Caso {
        Formato formato;
        QVariant valor;
        const char* esperado;
    };
    // Money puts the minus sign after the currency symbol. Dates accept a QDate or ISO text, drop
    // the time, pad the year to four digits and show unreadable text as it came. 9,000,000,000
    // doesn't fit in 32 bits, so integers must stay 64-bit on the way.
    const Caso casos[] = {
        {Formato::Dinheiro, 1234.5, "R$ 1.234,50"},
        {Formato::Dinheiro, -150.0, "R$ -150,00"},
        {Formato::Data, QDate(2026, 4, 10), "10/04/2026"},
        {Formato::Data, QDate(987, 1, 2), "02/01/0987"},
        {Formato::Data, QStringLiteral("2026-03-05T09:30:00"), "05/03/2026"},
        {Formato::Data, QStringLiteral("amanhã"), "amanhã"},
        {Formato::Inteiro, QVariant::fromValue<qlonglong>(9'000'000'000LL), "9000000000"},
        {Formato::Texto, QStringLiteral("Conta"), "Conta"},
        {Formato::Dinheiro, QVariant(), "nada"},
        {Formato::Data, QVariant(), "nada"},
    };
    for (const Caso& c : casos) {
        Coluna col{QStringLiteral("c"), 10, c.formato};
        col.vazio = QStringLiteral("nada");
        EXPECT_EQ(formatar_celula(col, c.valor), QString::fromUtf8(c.esperado)) << c.valor.toString().toStdString();
    }
    Coluna dia{QStringLiteral("Fecha"), 10};
    // The column's own formatter takes the place of the standard one: "5" becomes "Dia 5". An
    // empty value must not be shown through it, or the cell would hold a bare "Dia ".
    dia.formatar = [](const QVariant& v) { return QStringLiteral("Dia ") + v.toString(); };
    EXPECT_EQ(formatar_celula(dia, QStringLiteral("5")), QStringLiteral("Dia 5"));
    EXPECT_EQ(formatar_celula(dia, QVariant()), QString()) << "sem valor, nem o prefixo";
}

TEST(ModeloLinhas, PapeisDaoValorCruIdCoresEDicaSoOndePedida) {
    std::vector<Coluna> c = colunas();
    c[0].dica = true;
    ModeloLinhas m(std::move(c));
    m.definir(tres_linhas());
    const QModelIndex valor = m.index(1, 1);
    EXPECT_EQ(valor.data(Qt::DisplayRole).toString(), QStringLiteral("R$ 1.234,00"));
    EXPECT_EQ(valor.data(PapelValor).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(valor.data(PapelValor).toDouble(), 1234.0);
    EXPECT_EQ(valor.data(PapelId).toLongLong(), 9);
    EXPECT_EQ(valor.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(m.index(1, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter | Qt::AlignVCenter);
    EXPECT_EQ(m.index(0, 2).data(PapelValor).toDate(), QDate(2026, 4, 10));
    EXPECT_EQ(m.index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Luz"));
    EXPECT_FALSE(m.index(0, 1).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(m.index(0, 3).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_EQ(m.index(0, 3).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::yellow));
    EXPECT_FALSE(m.index(1, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Valor"));
    EXPECT_FALSE(m.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_EQ(m.roleNames().value(PapelValor), QByteArray("valor"));
}

TEST(ModeloLinhas, FiltroMostraParteDasLinhasSemPerderOIdDeCada) {
    ModeloLinhas m(colunas());
    m.definir(tres_linhas());
    std::vector<std::int64_t> vistos;
    // The predicate runs inside this call, since the captured list is checked right after it,
    // before the model is read. Values 80.5 and -15.25 pass the limit of 1000; 1234.0 is hidden.
    m.filtrar([&](const ModeloLinhas::Linha& l) {
        vistos.push_back(l.id);
        return l.valores[1].toDouble() < 1000.0;
    });
    EXPECT_EQ(vistos, (std::vector<std::int64_t>{7, 9, 12})) << "uma vez por linha, na ordem";
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.id(1), 12);
    EXPECT_EQ(m.index(1, 0).data(PapelId).toLongLong(), 12);
    EXPECT_EQ(m.texto(1, 0), QStringLiteral("Escola"));
    EXPECT_EQ(m.valor(1, 1).toDouble(), -15.25);
    EXPECT_EQ(m.todas().size(), 3u) << "o filtro não joga linhas fora";
    EXPECT_FALSE(m.valor(2, 0).isValid()) << "fora das linhas mostradas";
    EXPECT_EQ(m.texto(0, 9), QString());

    m.definir(tres_linhas());
    EXPECT_EQ(m.rowCount(), 3) << "uma recarga mostra tudo de novo";
}

TEST(ModeloLinhas, TabelaDaFabricaDevolveOsIdsDasLinhasEscolhidas) {
    QWidget pai;
    QTableView* t = nova_tabela(&pai, colunas(), {3, true});
    ModeloLinhas* m = modelo_de(t);
    ASSERT_TRUE(m);
    EXPECT_EQ(t->columnWidth(0), 120);
    m->definir(tres_linhas());
    m->filtrar([](const ModeloLinhas::Linha& l) { return l.id != 7; });
    // Selected from the bottom up, yet both lists come back in row order. With id 7 filtered out,
    // shown rows 0 and 1 are ids 9 and 12.
    t->selectionModel()->select(m->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    t->selectionModel()->select(m->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(linhas_selecionadas(t), (std::vector<int>{0, 1}));
    EXPECT_EQ(ids_selecionados(t), (std::vector<std::int64_t>{9, 12}));
    // A plain view has no model of this kind: the lookup gives null and the id list is empty
    // rather than failing.
    QTableView outra;
    EXPECT_EQ(modelo_de(&outra), nullptr);
    EXPECT_TRUE(ids_selecionados(&outra).empty());
}

// A tabela alarga a coluna para o texto mais comprido das linhas à vista, também depois de rolar
// para longe do topo de uma lista grande (a medida não olha só as primeiras linhas).
TEST(ModeloLinhas, ColunaCabeOTextoDasLinhasAVistaDepoisDeRolar) {
    QWidget pai;
    pai.resize(420, 300);
    QTableView* t = nova_tabela(
        &pai, {{.titulo = QStringLiteral("Nome"), .largura = 60}, {.titulo = QStringLiteral("Valor"), .largura = 60}});
    t->resize(420, 300);
    const QString comprido = QStringLiteral("Reforma da casa de praia com piscina");
    const QString mais_comprido = QStringLiteral("Reforma da casa de praia com piscina, deck e jardim");
    std::vector<ModeloLinhas::Linha> linhas;
    for (int i = 0; i < 5000; ++i)
        linhas.push_back({.id = i,
                          .valores = {i == 0      ? comprido
                                      : i == 4000 ? mais_comprido
                                                  : QStringLiteral("Luz"),
                                      QStringLiteral("1")}});
    ModeloLinhas* m = modelo_de(t);
    m->definir(std::move(linhas));
    pai.show();
    // Retried while events run, because the width may be adjusted only after the window is laid
    // out. The size hint is what the cell needs for its text in the current font and style.
    QTRY_VERIFY(t->columnWidth(0) >= t->sizeHintForIndex(m->index(0, 0)).width());
    t->scrollTo(m->index(4000, 0), QAbstractItemView::PositionAtTop);
    // The resize comes with row 4000 already at the top. Its text is longer than row 0's, so a
    // width measured from the first rows would fall short in the check below.
    t->resize(400, 300);
    QTRY_VERIFY(t->columnWidth(0) >= t->sizeHintForIndex(m->index(4000, 0)).width());
}
