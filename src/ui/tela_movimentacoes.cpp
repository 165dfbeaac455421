/*
 * Builds the movements screen in the window's content area: a filter row, a totals line, a table
 * and two buttons. The work runs through one closure, carregar, which reads the filters as they
 * stand at that moment, queries the database, gives each movement a direction and a signed value,
 * then writes the totals and the rows. The checkbox, the search button, Enter, the refresh button
 * and a finished deletion all end in it, so the table and the totals change together. The closures
 * share no state beyond the widgets they capture, which is why they are defined after those
 * widgets exist.
 */
#include "ui/tela_movimentacoes.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "core/datas.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/layout_fluido.h"
#include "ui/modelo_linhas.h"
#include "ui/teclado.h"
#include "ui/tela_saldos.h"

namespace quillora {

namespace {

using apoio::q;
using apoio::qd;

// Row colours chosen in carregar: green for a positive value, red for the rest, blue for a
// transfer between own accounts.
const QColor VERDE_MOV(0x16, 0x65, 0x34);
const QColor VERMELHO_MOV(0x99, 0x1b, 0x1b);
const QColor AZUL_MOV(0x1e, 0x3a, 0x8a);

QLineEdit* campo_data(QWidget* pai, const char* id, const QString& texto) {
    auto* e = new QLineEdit(texto, pai);
    e->setObjectName(QString::fromUtf8(id));
    e->setFont(fonte(10));
    // Eleven digit widths plus 16 pixels leave room for the ten characters of dd/mm/aaaa at the
    // font just set, so setFont has to come first.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 11 + 16);
    return e;
}

QLabel* rotulo(QWidget* pai, const QString& texto, int pontos, bool negrito, std::string_view cor) {
    auto* l = new QLabel(texto, pai);
    l->setFont(fonte(pontos, negrito));
    pintar(l, COR_FUNDO, cor);
    return l;
}

}  // namespace

void mostrar_tela_movimentacoes(QuilloraApp& app) {
    app.set_menu(QStringLiteral("Movimentações"));
    app.limpar();
    QWidget* c = app.conteudo();
    app.fabrica().titulo(c, QStringLiteral("Movimentações"),
                         QStringLiteral("Pix, débito, resgates/aplicações e outras movimentações -- inclusive tudo "
                                        "que veio de um extrato importado."));
    // The content area must carry a QVBoxLayout: the cast gives null for another kind, and the
    // sections below are added through caixa in their order on screen.
    auto* caixa = qobject_cast<QVBoxLayout*>(c->layout());
    QuilloraApp* pa = &app;

    auto* filtros = new QWidget(c);
    pintar(filtros, COR_FUNDO);
    auto* fl = new LayoutFluido(filtros, 6);
    fl->setContentsMargins(24, 0, 24, 6);
    auto* busca = new QLineEdit(filtros);
    busca->setObjectName(QStringLiteral("mov_busca"));
    busca->setFont(fonte(10));
    busca->setFixedWidth(busca->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24 + 16);
    fl->addWidget(busca);
    fl->addWidget(
        rotulo(filtros, QStringLiteral("(busca por descrição/tipo/origem/destino)"), 8, false, COR_TEXTO_FRACO));
    auto* todo = new QCheckBox(QStringLiteral("Todo o período"), filtros);
    todo->setObjectName(QStringLiteral("mov_todo_periodo"));
    todo->setFont(fonte(10));
    pintar(todo, COR_FUNDO, COR_TEXTO);
    // Checked before toggled is connected further down, so this starts no load while the table
    // does not exist yet.
    todo->setChecked(true);
    fl->addWidget(todo);
    const auto h = hoje();
    // The period starts out as the current month up to today: on 17/05/2024 the fields show
    // 01/05/2024 and 17/05/2024. They count only while the checkbox is off.
    const std::string primeiro = formatar_iso(std::chrono::year_month_day(h.year(), h.month(), std::chrono::day{1}));
    fl->addWidget(rotulo(filtros, QStringLiteral("De:"), 10, false, COR_TEXTO));
    QLineEdit* de = campo_data(filtros, "mov_de", q(iso_para_br(primeiro)));
    fl->addWidget(de);
    fl->addWidget(rotulo(filtros, QStringLiteral("Até:"), 10, false, COR_TEXTO));
    QLineEdit* ate = campo_data(filtros, "mov_ate", q(iso_para_br(hoje_iso())));
    fl->addWidget(ate);
    auto* buscar = new QPushButton(QStringLiteral("Buscar"), filtros);
    buscar->setObjectName(QStringLiteral("mov_buscar"));
    buscar->setFont(fonte(9, true));
    buscar->setCursor(Qt::PointingHandCursor);
    pintar_botao(buscar, {COR_DOURADO, "#000000", COR_DOURADO_CLARO, "#000000"}, "6px 14px");
    fl->addWidget(buscar);
    caixa->addWidget(filtros);

    auto* resumo = rotulo(c, QString(), 10, true, COR_TEXTO);
    resumo->setObjectName(QStringLiteral("mov_resumo"));
    resumo->setWordWrap(true);
    resumo->setContentsMargins(24, 0, 24, 6);
    caixa->addWidget(resumo);

    // The order of these columns is the order of the values in each row built by carregar; a
    // column added or moved here needs the same change there.
    auto* tabela = nova_tabela(c,
                               {{QStringLiteral("Data"), 110, Formato::Data},
                                {QStringLiteral("Tipo"), 190},
                                {QStringLiteral("Descrição"), 320, Formato::Texto, Qt::AlignLeft},
                                {QStringLiteral("Valor"), 100, Formato::Dinheiro},
                                {QStringLiteral("Origem"), 110},
                                {QStringLiteral("Destino"), 110},
                                {QStringLiteral("Por"), 90}},
                               {12, true});
    tabela->setObjectName(QStringLiteral("tabela_movimentacoes"));
    tabela->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A tabela rola: numa tela baixa ela fica com a altura que sobra.
    tabela->setMinimumHeight(tabela->horizontalHeader()->sizeHint().height() + 4 * 31 + 4);
    auto* envolto = new QWidget(c);
    auto* ev = new QVBoxLayout(envolto);
    ev->setContentsMargins(24, 0, 24, 0);
    ev->addWidget(tabela);
    caixa->addWidget(envolto, 1);

    // The QPointer turns null once the table is destroyed, so a late call returns before it
    // reaches the widgets captured as plain pointers.
    QPointer<QTableView> pt(tabela);
    auto carregar = [pa, pt, busca, todo, de, ate, resumo] {
        if (!pt) return;
        ModeloLinhas* m = modelo_de(pt);
        // Emptied before anything can fail, so a bad date or a failed read does not leave the rows
        // of an earlier search on show.
        m->definir({});
        // Both stay empty when the whole period is wanted, and the query then gets no date bounds.
        std::optional<std::string> inicio;
        std::optional<std::string> fim;
        if (!todo->isChecked()) {
            try {
                inicio = data_br_para_iso(aparar(de->text().toStdString()));
                fim = data_br_para_iso(aparar(ate->text().toStdString()));
            } catch (const std::exception&) {
                // Uma data de período ilegível: a tabela fica vazia e a linha diz o porquê.
                resumo->setText(QStringLiteral("Data do período inválida. Use dd/mm/aaaa."));
                return;
            }
        }
        std::vector<Movimentacao> movs;
        std::set<std::string> contas;
        // Movements and account names are read under the same guard, because the rows cannot be
        // classified without the names. On failure the totals line is cleared too, or old sums
        // would stand above an empty table.
        if (!tentar_na_tela(
                *pa, pa,
                [&] {
                    movs = pa->db().listar_movimentacoes(2000, aparar(busca->text().toStdString()), inicio, fim);
                    for (const Conta& conta : pa->db().listar_saldos()) contas.insert(conta.nome);
                },
                "ler as movimentações")) {
            resumo->clear();
            return;
        }
        double entradas = 0.0;
        double saidas = 0.0;
        double entre_contas = 0.0;
        std::vector<ModeloLinhas::Linha> linhas;
        linhas.reserve(movs.size());
        for (const Movimentacao& mv : movs) {
            const DirecaoMovimentacao d = direcao_movimentacao(mv, contas);
            // The value carries its sign from here on. Values of 100 and -30 plus a transfer of 50
            // between own accounts give entries 100, exits -30, net 70 and 50 apart; the net is
            // therefore a sum, not a subtraction.
            const double v = valor_com_direcao(mv, d);
            QColor cor = AZUL_MOV;
            // Tested before the sign, otherwise a transfer between own accounts would be counted
            // as an entry or an exit. A value of zero falls to the last branch: the row is red and
            // the total does not change.
            if (d == DirecaoMovimentacao::EntreContas) {
                entre_contas += v;
            } else if (v > 0) {
                entradas += v;
                cor = VERDE_MOV;
            } else {
                saidas += v;
                cor = VERMELHO_MOV;
            }
            // Without a movement date the creation time stands in. Only the first ten characters
            // are kept, so "2024-05-17 10:30:00" becomes "2024-05-17"; a shorter or empty text
            // passes through unchanged.
            const std::string& base = mv.data_movimento.empty() ? mv.criado_em : mv.data_movimento;
            linhas.push_back(
                {mv.id,
                 {q(base.substr(0, 10)), q(mv.tipo), q(mv.descricao), v, q(mv.origem), q(mv.destino), q(mv.criado_por)},
                 cor});
        }
        // Entre contas da casa o dinheiro não entra nem sai: fica fora do líquido, contado à parte.
        resumo->setText(
            QStringLiteral("%1 movimentação(ões)  |  Entradas: %2  |  Saídas: %3  |  Líquido: %4  |  "
                           "Entre contas próprias: %5")
                .arg(QString::number(movs.size()), qd(entradas), qd(saidas), qd(entradas + saidas), qd(entre_contas)));
        m->definir(std::move(linhas));
    };

    auto periodo = [de, ate, todo] {
        de->setEnabled(!todo->isChecked());
        ate->setEnabled(!todo->isChecked());
    };
    // Called by hand because the checkbox was set before its signal was connected; the date fields
    // thus start disabled.
    periodo();
    QObject::connect(todo, &QCheckBox::toggled, todo, [periodo, carregar] {
        periodo();
        carregar();
    });
    for (QLineEdit* e : {de, ate}) {
        // textEdited fires for typing but not for setText, so writing the formatted date back does
        // not call this again. The cursor then goes to the end, even after an edit in the middle
        // of the text.
        QObject::connect(e, &QLineEdit::textEdited, e, [e, todo](const QString& texto) {
            const QString m = QString::fromStdString(formatar_data_texto(texto.toStdString()));
            if (m != texto) {
                e->setText(m);
                e->end(false);
            }
            if (todo->isChecked()) todo->setChecked(false);
        });
    }
    QObject::connect(buscar, &QPushButton::clicked, buscar, [pa, carregar] {
        pa->click();
        carregar();
    });
    // Enter na busca ou numa data do período roda a busca, como o botão.
    for (QLineEdit* e : {busca, de, ate}) anexar_acao_enter(e, carregar);

    // Serves both the button and the delete key, so both ask for confirmation. An empty selection,
    // a refusal or a failed deletion returns before the reload and leaves the rows and the totals
    // as they were.
    auto excluir = [pa, pt, carregar] {
        if (!pt) return;
        const std::vector<std::int64_t> ids = ids_selecionados(pt);
        if (ids.empty()) {
            pa->dialogos().aviso(pa, "Atenção", "Selecione uma movimentação.");
            return;
        }
        if (!pa->dialogos().pergunta_sim_nao(
                pa, "Confirmar", "Excluir " + std::to_string(ids.size()) + " movimentação(ões) selecionada(s)?"))
            return;
        if (!tentar_na_tela(
                *pa, pa, [&] { pa->db().excluir_movimentacoes(ids); }, "excluir as movimentações"))
            return;
        pa->positivo();
        carregar();
    };
    anexar_acao_apagar(tabela, excluir);

    auto* botoes = new QWidget(c);
    pintar(botoes, COR_FUNDO);
    auto* bl = new QHBoxLayout(botoes);
    bl->setContentsMargins(24, 8, 24, 16);
    QPushButton* atualizar = app.fabrica().botao(botoes, QStringLiteral("Atualizar"), carregar, COR_CARD_2);
    atualizar->setObjectName(QStringLiteral("mov_atualizar"));
    QPushButton* apagar = app.fabrica().botao(botoes, QStringLiteral("Excluir selecionada(s)"), excluir, COR_VERMELHO);
    apagar->setObjectName(QStringLiteral("mov_excluir"));
    bl->addWidget(atualizar);
    bl->addWidget(apagar);
    bl->addStretch(1);
    caixa->addWidget(botoes);

    // First fill, with the whole period and an empty search. It comes last, once the widgets and
    // connections are in place.
    carregar();
}

}  // namespace quillora
