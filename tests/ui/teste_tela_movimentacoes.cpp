// Tela de movimentações sobre uma loja real: período (todo ou do mês), busca, totais com as
// cores de entrada e saída, data ilegível e exclusão que não mexe em saldo.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "core/relogio.h"
#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/quillora_app.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

// Writes straight to the table with SQL instead of going through Banco, so a test picks sign, date
// and author freely. No balance moves: Ana's 1000 drops only by the later transfer, although rows
// of -150 and -80.5 name her account.
void inserir(SQLite::Database& db, const char* tipo, const char* desc, double valor, const char* origem,
             const char* data_mov, const char* por) {
    // Eight columns but seven placeholders: destino is a literal empty string, so data_movimento
    // is parameter 5, not 6.
    SQLite::Statement st(db,
                         "INSERT INTO movimentacoes (tipo, descricao, valor, origem, destino, data_movimento, "
                         "criado_em, criado_por) VALUES (?, ?, ?, ?, '', ?, ?, ?)");
    st.bind(1, tipo);
    st.bind(2, desc);
    st.bind(3, valor);
    st.bind(4, origem);
    st.bind(5, data_mov);
    // The creation time is derived from the movement date, e.g. 2026-03-05 becomes
    // 2026-03-05T12:00:00. SQLiteCpp's bind copies the text, so the temporary string may go away
    // before exec().
    st.bind(6, std::string(data_mov) + "T12:00:00");
    st.bind(7, por);
    st.exec();
}

// The base prepares the two accounts without opening the window; the constructor body then fills
// the store and opens it last, so the first load already finds the final four movements.
struct TelaMovs : JanelaSobreLoja {
    TelaMovs()
        : JanelaSobreLoja(
              [](Banco& b) {
                  b.adicionar_saldo("Ana", "Nubank", "Banco", 1000.0);
                  b.adicionar_saldo("Beto", "Inter", "Banco", 0.0);
              },
              {.novidades_vistas = true, .abrir = false}) {
        {
            // Emptying the table first makes the count exact: three rows inserted here plus one
            // transfer. The block closes this raw connection before Banco opens the same file.
            SQLite::Database db(pessoa.db_path, SQLite::OPEN_READWRITE);
            db.exec("DELETE FROM movimentacoes");
            inserir(db, "Pix enviado", "PIX para Maria", -150.0, "Ana - Nubank", "2026-03-05", "Ana Lima");
            inserir(db, "Débito", "Mercado", -80.5, "Ana - Nubank", "2026-02-20", "");
            inserir(db, "Pix recebido", "pix de João", 300.0, "Beto - Inter", "2026-03-01", "");
        }
        {
            Banco b(caminho_utf8(pessoa.db_path));
            // Goes through Banco because this one must change balances: Ana 1000 - 200 = 800 and
            // Beto 0 + 200 = 200, the figures the deletion test checks.
            b.transferir_saldo("Ana - Nubank", "Beto - Inter", 200.0);
        }
        abrir();
        app->mostrar_movimentacoes();
    }
    QWidget* c() { return app->conteudo(); }
    QTableView* tabela() { return filho<QTableView>(c(), "tabela_movimentacoes"); }
    QString resumo() { return filho<QLabel>(c(), "mov_resumo")->text(); }
    // Reads the display text in model order, so one comparison against a list checks both the
    // filter and the sorting.
    QStringList coluna(int col) {
        QStringList r;
        for (int i = 0; i < tabela()->model()->rowCount(); ++i) r << tabela()->model()->index(i, col).data().toString();
        return r;
    }
};

}  // namespace

// The steps share one window and build on each other: the checkbox, dates and search text left by
// one step are the starting point of the next.
TEST(TelaMovimentacoes, PeriodoBuscaETotais) {
    TelaMovs s;
    EXPECT_EQ(filho<QLabel>(s.c(), "titulo_tela")->text(), QStringLiteral("Movimentações"));
    auto* todo = filho<QCheckBox>(s.c(), "mov_todo_periodo");
    auto* de = filho<QLineEdit>(s.c(), "mov_de");
    auto* ate = filho<QLineEdit>(s.c(), "mov_ate");
    // With the whole period chosen the date fields are disabled but already filled, ready for when
    // the box is unticked.
    EXPECT_TRUE(todo->isChecked());
    EXPECT_FALSE(de->isEnabled());
    EXPECT_FALSE(ate->isEnabled());
    EXPECT_EQ(de->text(), QStringLiteral("01/03/2026"));
    EXPECT_EQ(ate->text(), QStringLiteral("10/03/2026"));

    // Tudo, da data mais nova para a mais velha; o Pix importado negativo é saída e vermelho; a
    // transferência entre as contas da casa não é entrada nem saída: conta à parte, em azul.
    EXPECT_EQ(s.coluna(2), (QStringList{"Transferência de Ana - Nubank para Beto - Inter", "PIX para Maria",
                                        "pix de João", "Mercado"}));
    // Outgoing is -150 - 80.5 = -230.5 and net is 300 - 230.5 = 69.5. The 200 transferred enters
    // neither sum.
    EXPECT_EQ(s.resumo(), QStringLiteral("4 movimentação(ões)  |  Entradas: R$ 300,00  |  Saídas: R$ -230,50  |  "
                                         "Líquido: R$ 69,50  |  Entre contas próprias: R$ 200,00"));
    QAbstractItemModel* m = s.tabela()->model();
    EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("05/03/2026"));
    EXPECT_EQ(m->index(1, 3).data().toString(), QStringLiteral("R$ -150,00"));
    EXPECT_EQ(m->index(1, 6).data().toString(), QStringLiteral("Ana Lima"));
    // The row numbers rely on the order checked above: 0 is the transfer, 1 the outgoing PIX, 2
    // the incoming one.
    EXPECT_EQ(m->index(1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#991b1b")));
    EXPECT_EQ(m->index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#1e3a8a")));
    EXPECT_EQ(m->index(2, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#166534")));
    // The mask drops the vertical flags, so just the horizontal alignment is compared.
    EXPECT_EQ(m->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);

    // Desligada, a data não tem a cara de um campo que aceita digitação.
    auto fundo = [de] { return de->grab().toImage().pixelColor(3, de->height() / 2); };
    // Must be sampled before the box is unticked; afterwards the field is enabled and there would
    // be nothing to compare against.
    const QColor desligado = fundo();
    // Desmarcar recarrega com o mês atual até hoje.
    todo->setChecked(false);
    EXPECT_TRUE(de->isEnabled());
    EXPECT_NE(fundo(), desligado);
    // 1 to 10 March leaves out Mercado, dated 20 February, so 4 - 1 = 3 rows.
    EXPECT_EQ(s.coluna(2).size(), 3);
    EXPECT_FALSE(s.coluna(2).contains(QStringLiteral("Mercado")));
    // "Até:" vazio: tudo a partir de "De:".
    ate->clear();
    de->clear();
    // Eight digits are typed without slashes; the mask supplies them.
    teclar(de, QStringLiteral("20022026"));
    EXPECT_EQ(de->text(), QStringLiteral("20/02/2026")) << "a máscara de data";
    filho<QPushButton>(s.c(), "mov_buscar")->click();
    // Mercado falls exactly on the start date, so this also shows that the lower bound is
    // inclusive.
    EXPECT_EQ(s.coluna(2).size(), 4);

    // Marcar de novo lista tudo; desmarcar volta ao período digitado.
    todo->setChecked(true);
    EXPECT_EQ(s.coluna(2).size(), 4);
    todo->setChecked(false);
    ate->setText(QStringLiteral("04/03/2026"));
    filho<QPushButton>(s.c(), "mov_buscar")->click();
    // The 5 March PIX and the transfer sorted above it fall after the new end date.
    EXPECT_EQ(s.coluna(2), (QStringList{"pix de João", "Mercado"}));

    // Data ilegível: tabela vazia e o aviso na linha de resumo.
    de->setText(QStringLiteral("32/13/2026"));
    // The digits fit the mask, yet there is no day 32 or month 13, so the refusal comes when the
    // list is reloaded.
    filho<QPushButton>(s.c(), "mov_atualizar")->click();
    EXPECT_EQ(s.tabela()->model()->rowCount(), 0);
    EXPECT_EQ(s.resumo(), QStringLiteral("Data do período inválida. Use dd/mm/aaaa."));

    // Busca: só digitar não recarrega; "Buscar" filtra sem diferenciar maiúsculas.
    todo->setChecked(true);
    filho<QLineEdit>(s.c(), "mov_busca")->setText(QStringLiteral("pix"));
    // Still four rows: ticking the box brought the list back despite the unreadable date, and the
    // new text has not been applied.
    EXPECT_EQ(s.coluna(2).size(), 4);
    filho<QPushButton>(s.c(), "mov_buscar")->click();
    EXPECT_EQ(s.coluna(2), (QStringList{"PIX para Maria", "pix de João"}));
}

TEST(TelaMovimentacoes, ExcluirSelecionadasNaoMexeNosSaldos) {
    TelaMovs s;
    QTableView* t = s.tabela();
    filho<QPushButton>(s.c(), "mov_excluir")->click();
    EXPECT_EQ(s.t.dialogos.ultima().tipo, "aviso");
    EXPECT_EQ(s.t.dialogos.ultima().texto, "Selecione uma movimentação.");

    // Picks two rows that are not adjacent, the transfer (0) and Mercado (3). Select adds to what
    // is there, hence the clearing first, and Rows widens a single cell to its whole row.
    auto selecionar = [&] {
        t->clearSelection();
        for (int r : {0, 3})
            t->selectionModel()->select(t->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    selecionar();
    t->setFocus();
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_EQ(s.t.dialogos.ultima().texto, "Excluir 2 movimentação(ões) selecionada(s)?");
    // No answer was queued, and the dialog double then replies "No".
    EXPECT_EQ(s.app->db().listar_movimentacoes(100).size(), 4u) << "\"Não\" não apaga";
    s.t.dialogos.respostas_sim_nao.push_back(true);
    selecionar();
    QTest::keyClick(t, Qt::Key_Delete);
    const auto restam = s.app->db().listar_movimentacoes(100);
    ASSERT_EQ(restam.size(), 2u);
    EXPECT_EQ(restam[0].descricao, "PIX para Maria");
    EXPECT_EQ(restam[1].descricao, "pix de João");
    EXPECT_EQ(s.coluna(2), (QStringList{"PIX para Maria", "pix de João"})) << "a tabela recarregou";
    // The transfer's own row is gone, yet its effect stays; undoing it would give 1000 and 0.
    EXPECT_DOUBLE_EQ(s.app->db().saldo_disponivel("Ana - Nubank"), 800.0);
    EXPECT_DOUBLE_EQ(s.app->db().saldo_disponivel("Beto - Inter"), 200.0);
}
