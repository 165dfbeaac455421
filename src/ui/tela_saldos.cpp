// A tela de contas e saldos, o resumo por titular e os detalhes de uma conta. As tabelas são
// lidas a cada desenho; a falha de uma consulta de movimentações deixa só aquela tabela vazia.
#include "ui/tela_saldos.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/datas.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/layout_fluido.h"
#include "ui/modelo_linhas.h"
#include "ui/teclado.h"

namespace quillora {

namespace {

using apoio::q;
using apoio::qd;

// Enter on a table runs the given action (the main window lets the key through when no
// confirming button is around).
class EnterNaTabela final : public QObject {
public:
    // The table is both parent and watched object, so the filter is deleted along with it; callers
    // create it with new and keep no pointer.
    EnterNaTabela(QTableView* tabela, std::function<void()> acao) : QObject(tabela), acao_(std::move(acao)) {
        tabela->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override {
        if (evento->type() == QEvent::KeyPress) {
            const int tecla = static_cast<QKeyEvent*>(evento)->key();
            // Qt reports the main Enter key and the keypad one as different codes, so both are
            // tested.
            if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
                acao_();
                // Returning true consumes the key press, so the table never handles the same Enter
                // after the action has run.
                return true;
            }
        }
        return QObject::eventFilter(alvo, evento);
    }

private:
    std::function<void()> acao_;
};

// "2026-03-10T09:30:00" -> "2026-03-10 09:30".
QString data_hora_curta(const std::string& criado_em) {
    std::string s = criado_em;
    std::replace(s.begin(), s.end(), 'T', ' ');
    // Sixteen characters reach exactly to the minutes; a shorter text, such as a date alone, is
    // kept whole because substr stops at the end.
    return q(s.substr(0, 16));
}

// The order of the values must follow the titles in colunas_movimento, since cells and columns are
// matched by position only. The amount goes in as a number and the date as stored text; the
// columns do the formatting.
ModeloLinhas::Linha linha_movimento(const Movimentacao& m) {
    return {m.id, {q(m.criado_em), q(m.tipo), q(m.descricao), m.valor, q(m.origem), q(m.destino), q(m.observacao)}};
}

// The columns of a movement table (the date and time kept as stored, shown to the minute).
std::vector<Coluna> colunas_movimento(const std::vector<int>& larguras) {
    const QStringList titulos{QStringLiteral("Data/hora"), QStringLiteral("Tipo"),   QStringLiteral("Descrição"),
                              QStringLiteral("Valor"),     QStringLiteral("Origem"), QStringLiteral("Destino"),
                              QStringLiteral("Detalhes")};
    std::vector<Coluna> c;
    // larguras is read without a bounds check, so a caller must pass at least seven widths, one
    // per title.
    for (int i = 0; i < titulos.size(); ++i) c.push_back({titulos[i], larguras[static_cast<std::size_t>(i)]});
    // Positions 0 and 3 are Data/hora and Valor in the titles above; moving a title means changing
    // these indexes too.
    c[0].formatar = [](const QVariant& v) { return data_hora_curta(v.toString().toStdString()); };
    c[3].formato = Formato::Dinheiro;
    return c;
}

// Builds the one-line notice from accounts with an active, dated payment. An empty result is the
// signal for mostrar_tela_saldos to leave out the whole bar.
QString texto_pagamentos(const std::vector<Conta>& contas) {
    // Holds pointers into contas to avoid copying accounts; they stay valid because contas is not
    // changed while this function runs.
    std::vector<const Conta*> programadas;
    for (const Conta& c : contas) {
        // The order of the tests matters: the optional date is dereferenced only after it is known
        // to hold a value. A date made of blanks counts as no date.
        if (c.proximo_pagamento_ativo && c.proximo_pagamento_data && !aparar(*c.proximo_pagamento_data).empty())
            programadas.push_back(&c);
    }
    if (programadas.empty()) return {};
    // ISO dates sort correctly as plain text, for example "2026-03-10" before "2026-04-02". The
    // stable sort keeps accounts with the same date in the order they were listed.
    std::stable_sort(programadas.begin(), programadas.end(), [](const Conta* a, const Conta* b) {
        return *a->proximo_pagamento_data < *b->proximo_pagamento_data;
    });
    QStringList itens;
    for (const Conta* c : programadas) {
        std::string desc = aparar(c->proximo_pagamento_descricao);
        if (desc.empty()) desc = "Pagamento";
        // All four values go into a single arg call, which replaces the markers in one pass. With
        // chained calls, a description containing "%2" would be filled in by the next value.
        itens << QStringLiteral("%1: %2 em %3 (%4)")
                     .arg(q(desc), qd(c->proximo_pagamento_valor), q(iso_para_br(*c->proximo_pagamento_data)),
                          q(c->nome));
    }
    return QStringLiteral("📅 Próximo pagamento programado: ") + itens.join(QStringLiteral("  •  "));
}

// pintar gives the label a background of its own, so fundo has to match the surface it sits on;
// labels inside a COR_CARD_2 strip must pass that colour or they show as a patch.
QLabel* rotulo(QWidget* pai, const QString& texto, int pontos, bool negrito, std::string_view cor,
               std::string_view fundo = COR_CARD) {
    auto* l = new QLabel(texto, pai);
    l->setFont(fonte(pontos, negrito));
    pintar(l, fundo, cor);
    return l;
}

}  // namespace

// Rebuilds the screen from nothing on each call, which is also how it refreshes after a deletion.
// The accounts are read once and feed both the table and the payments notice. The visual order
// comes from the calls on caixa: buttons, notice, then the panel, even though the panel is created
// first.
void mostrar_tela_saldos(QuilloraApp& app) {
    app.set_menu(QStringLiteral("Saldos"));
    app.limpar();
    QWidget* c = app.conteudo();
    app.fabrica().titulo(c, QStringLiteral("Contas e saldos"),
                         QStringLiteral("Contas por usuário, banco e saldo disponível."));
    // The content area must have a vertical box layout at this point: the cast gives null for any
    // other kind, and caixa is used directly below.
    auto* caixa = qobject_cast<QVBoxLayout*>(c->layout());
    Fabrica& f = app.fabrica();
    QuilloraApp* pa = &app;

    auto* painel = new QFrame(c);
    painel->setObjectName(QStringLiteral("painel_saldos"));
    pintar(painel, COR_CARD, {}, COR_BORDA);
    auto* pl = new QVBoxLayout(painel);
    pl->setContentsMargins(16, 16, 16, 16);

    // Starts empty so that, if the listing fails, the screen can still be drawn with no rows and
    // no payments notice.
    std::vector<Conta> contas;
    passo_opcional_da_tela(app, "listar as contas", [&] { contas = app.db().listar_saldos(); });

    auto* tabela = nova_tabela(painel,
                               {{QStringLiteral("ID"), 55, Formato::Inteiro},
                                {QStringLiteral("Usuário da conta"), 190},
                                {QStringLiteral("Banco"), 210},
                                {QStringLiteral("Conta interna"), 240},
                                {QStringLiteral("Tipo"), 160},
                                {QStringLiteral("Valor"), 140, Formato::Dinheiro}},
                               {9, true});
    tabela->setObjectName(QStringLiteral("tabela_contas"));
    // Nove linhas quando há altura; numa tela de notebook a tabela rola no espaço que sobra.
    tabela->setMinimumHeight(tabela->horizontalHeader()->sizeHint().height() + 3 * 31 + 4);
    std::vector<ModeloLinhas::Linha> linhas;
    for (const Conta& k : contas) {
        // The id appears twice: first as the row's identity, which the actions read, then as the
        // visible ID cell. It is converted to qlonglong because std::int64_t is long on some
        // platforms and QVariant has no constructor for that type. An account without a bank shows
        // its own name under Banco.
        linhas.push_back({k.id,
                          {QVariant::fromValue<qlonglong>(k.id), q(k.titular_nome),
                           q(k.banco_nome.empty() ? k.nome : k.banco_nome), q(k.nome), q(k.tipo), k.valor}});
    }
    modelo_de(tabela)->definir(std::move(linhas));
    // Becomes null when a redraw destroys the table, so a late call to selecionadas returns an
    // empty list instead of touching a dead widget.
    QPointer<QTableView> pt(tabela);

    // O nome (quarta coluna) e o id das linhas selecionadas, na ordem da tabela.
    auto selecionadas = [pt] {
        std::vector<std::pair<std::int64_t, std::string>> r;
        if (!pt) return r;
        for (int i : linhas_selecionadas(pt)) {
            const auto& l = modelo_de(pt)->linha(i);
            // Index 3 is Conta interna, the account's own name. Details and investing look the
            // account up by it, so the Banco cell, which may hold the bank's name, would not do.
            r.emplace_back(l.id, l.valores[3].toString().toStdString());
        }
        return r;
    };
    // avisar separates the ways in: the button warns when nothing is selected, while double-click
    // and Enter stay silent. With several rows selected, the first one in table order is opened.
    auto detalhes = [pa, selecionadas](bool avisar) {
        const auto sel = selecionadas();
        if (sel.empty()) {
            if (avisar) pa->dialogos().aviso(pa, "Atenção", "Selecione uma conta para ver os detalhes.");
            return;
        }
        popup_detalhes_conta(*pa, sel.front().second);
    };
    auto editar = [pa, selecionadas] {
        const auto sel = selecionadas();
        if (sel.empty()) {
            pa->dialogos().aviso(pa, "Atenção", "Selecione uma conta/saldo.");
            return;
        }
        // Editing goes by id, so it does not depend on the name. The empty callback makes the form
        // redraw this screen after a save.
        popup_saldo(*pa, {}, sel.front().first);
    };
    auto excluir = [pa, selecionadas] {
        const auto sel = selecionadas();
        if (sel.empty()) {
            pa->dialogos().aviso(pa, "Atenção", "Selecione um ou mais saldos.");
            return;
        }
        const std::string pergunta = sel.size() == 1
                                         ? std::string("Excluir saldo selecionado?")
                                         : "Excluir " + std::to_string(sel.size()) + " saldos selecionados?";
        if (!pa->dialogos().pergunta_sim_nao(pa, "Confirmar", pergunta)) return;
        // Each account is deleted by its own call, so a failure on the third of five leaves the
        // first two deleted. The message about partial deletion is therefore passed only when
        // several were chosen.
        if (tentar_na_tela(
                *pa, pa,
                [&] {
                    for (const auto& [id, nome] : sel) pa->db().excluir_saldo(id);
                },
                "excluir os saldos",
                sel.size() == 1 ? std::string_view{}
                                : "Não foi possível excluir todos os saldos escolhidos; os que foram excluídos antes "
                                  "da falha não voltam."))
            pa->positivo();
        // Redraws after success and failure alike, so the table shows what really remains. It must
        // stay the last step, because it clears the area holding the table and buttons this action
        // was started from.
        mostrar_tela_saldos(*pa);
    };
    auto investir = [pa, selecionadas] {
        const auto sel = selecionadas();
        if (sel.empty()) {
            pa->dialogos().aviso(pa, "Atenção", "Selecione a conta de onde sairá o investimento.");
            return;
        }
        popup_investir_saldo(*pa, sel.front().second);
    };

    auto* botoes = new QWidget(c);
    pintar(botoes, COR_FUNDO);
    auto* bl = new LayoutFluido(botoes);
    bl->setContentsMargins(24, 0, 24, 8);
    struct Def {
        const char* id;
        const char* texto;
        std::string_view cor;
        std::function<void()> cmd;
    };
    // The commands take no argument, so detalhes is wrapped with true to get the warning; editar,
    // investir and excluir already fit and go in as they are.
    const Def defs[] = {
        {"saldos_adicionar", "+ Adicionar conta/saldo", COR_VERDE, [pa] { popup_saldo(*pa); }},
        {"saldos_transferir", "Sacar/Transferir saldo", COR_DOURADO, [pa] { popup_sacar_transferir_saldo(*pa); }},
        {"saldos_detalhes", "Ver detalhes da conta", COR_AZUL, [detalhes] { detalhes(true); }},
        {"saldos_editar", "Editar conta/saldo", COR_AZUL, editar},
        {"saldos_investir", "Investir saldo selecionado", COR_DOURADO, investir},
        {"saldos_excluir", "Excluir selecionado", COR_VERMELHO, excluir},
    };
    for (const Def& d : defs) {
        QPushButton* b = f.botao(botoes, QString::fromUtf8(d.texto), d.cmd, d.cor);
        b->setObjectName(QString::fromUtf8(d.id));
        bl->addWidget(b);
    }
    caixa->addWidget(botoes);

    const QString pagamentos = texto_pagamentos(contas);
    if (!pagamentos.isEmpty()) {
        auto* barra = new QFrame(c);
        barra->setObjectName(QStringLiteral("barra_pagamentos"));
        pintar(barra, COR_CARD_2, {}, COR_DOURADO);
        auto* h = new QHBoxLayout(barra);
        h->setContentsMargins(12, 8, 12, 8);
        auto* l = rotulo(barra, texto_quebravel(pagamentos), 10, true, COR_DOURADO_CLARO, COR_CARD_2);
        l->setObjectName(QStringLiteral("texto_pagamentos"));
        // Several scheduled payments make one long line; wrapping lets the bar grow in height
        // instead of forcing the window wider.
        l->setWordWrap(true);
        h->addWidget(l);
        auto* envolto = new QWidget(c);
        auto* ev = new QHBoxLayout(envolto);
        // Same side margins as the button row and the panel, so the three blocks line up.
        ev->setContentsMargins(24, 0, 24, 8);
        ev->addWidget(barra);
        caixa->addWidget(envolto);
    }

    // The account table and the history share the panel's height 3 to 2: with 500 pixels to
    // divide, about 300 and 200, as long as both minimum heights are met.
    pl->addWidget(tabela, 3);
    QObject::connect(tabela, &QTableView::doubleClicked, tabela, [detalhes] { detalhes(false); });
    new EnterNaTabela(tabela, [detalhes] { detalhes(false); });
    // Uses the same excluir as the button, so this path asks for the same confirmation.
    anexar_acao_apagar(tabela, excluir);

    auto* grupo = new QGroupBox(QStringLiteral("Histórico do banco: aplicações, resgates e movimentações"), painel);
    grupo->setObjectName(QStringLiteral("grupo_historico_banco"));
    grupo->setFont(fonte(10, true));
    pintar(grupo, COR_CARD, COR_DOURADO_CLARO);
    auto* gl = new QVBoxLayout(grupo);
    auto* historico = nova_tabela(grupo, colunas_movimento({135, 150, 210, 105, 110, 110, 420}), {5, true});
    historico->setObjectName(QStringLiteral("tabela_historico_banco"));
    // Room for the heading, two rows of 31 pixels and 4 pixels over: with a 30-pixel heading, 30 +
    // 62 + 4 = 96. Beyond that the table scrolls.
    historico->setMinimumHeight(historico->horizontalHeader()->sizeHint().height() + 2 * 31 + 4);
    passo_opcional_da_tela(app, "histórico do banco", [&] {
        std::vector<ModeloLinhas::Linha> h;
        for (const Movimentacao& m : app.db().listar_movimentacoes(35)) h.push_back(linha_movimento(m));
        // The model is filled only once the full list is built, so a query that fails halfway
        // never leaves a partial history on screen.
        modelo_de(historico)->definir(std::move(h));
    });
    gl->addWidget(historico);
    pl->addWidget(grupo, 2);

    auto* envolto = new QWidget(c);
    auto* ev = new QVBoxLayout(envolto);
    ev->setContentsMargins(24, 0, 24, 16);
    ev->addWidget(painel);
    // The only block on this screen with a stretch factor, so the panel takes the height left by
    // the buttons and the notice.
    caixa->addWidget(envolto, 1);
}

// Shows each holder as a TOTAL row followed by one row per account. If the query fails, the popup
// is still returned, with an empty table.
QDialog* popup_resumo_contas_por_pessoa(QuilloraApp& app) {
    Popup p = app.fabrica().popup_base(QStringLiteral("Resumo por usuário da conta"));
    p.janela->setObjectName(QStringLiteral("popup_resumo_pessoas"));
    auto* tabela = nova_tabela(p.janela,
                               {{QStringLiteral("Usuário da conta"), 220},
                                {QStringLiteral("Banco"), 230},
                                {QStringLiteral("Tipo"), 160},
                                {QStringLiteral("Saldo"), 130, Formato::Dinheiro}},
                               {14, true});
    tabela->setObjectName(QStringLiteral("tabela_resumo_pessoas"));
    std::vector<ResumoTitular> resumo;
    tentar_na_tela(app, p.janela, [&] { resumo = app.db().resumo_saldos_por_titular(); });
    // Compares normalised names rather than the raw text; holders whose names normalise to the
    // same text keep the order they were read in.
    std::stable_sort(resumo.begin(), resumo.end(), [](const ResumoTitular& a, const ResumoTitular& b) {
        return normalizar_texto_busca(a.titular) < normalizar_texto_busca(b.titular);
    });
    std::vector<ModeloLinhas::Linha> linhas;
    for (const ResumoTitular& r : resumo) {
        // The total comes ready from the query and is not added up here. A holder with two
        // accounts gives three rows, with the name only on the first. The row id is 0 because no
        // action here reads it.
        linhas.push_back({0, {q(r.titular), QStringLiteral("TOTAL"), QString(), r.total}});
        for (const ContaDoTitular& k : r.contas) linhas.push_back({0, {QString(), q(k.banco), q(k.tipo), k.valor}});
    }
    modelo_de(tabela)->definir(std::move(linhas));
    p.corpo->addWidget(tabela, 1);
    return p.janela;
}

// Finds the account by name, then uses the record read: its id for the balance on a date and the
// statement history, its name for the movements. No popup is created until the account is known to
// exist.
QDialog* popup_detalhes_conta(QuilloraApp& app, const std::string& saldo_nome) {
    if (saldo_nome.empty()) return nullptr;
    std::optional<Conta> conta;
    // A failed query and a missing account are separate cases: the first ends here through
    // tentar_na_tela, the second leaves conta empty and gets its own message below.
    if (!tentar_na_tela(app, &app, [&] { conta = app.db().obter_saldo_por_nome(saldo_nome); })) return nullptr;
    if (!conta) {
        app.erro();
        app.dialogos().erro(&app, "Erro", "Conta não encontrada.");
        return nullptr;
    }
    Popup p = app.fabrica().popup_base(QStringLiteral("Detalhes da conta - ") + q(saldo_nome));
    QDialog* janela = p.janela;
    janela->setObjectName(QStringLiteral("popup_detalhes_conta"));
    janela->resize(1120, 680);

    auto* nome = new RotuloValor(q(conta->nome), 22, true, janela, 22);
    pintar(nome, COR_CARD, COR_DOURADO_CLARO);
    p.corpo->addWidget(nome);
    const std::string titular = conta->titular_nome.empty() ? "Sem titular" : conta->titular_nome;
    // Same fallback as the Banco column of the main table, so both places show the same text for
    // an account without a bank.
    const std::string banco = conta->banco_nome.empty() ? conta->nome : conta->banco_nome;
    const std::string tipo = conta->tipo.empty() ? "Banco" : conta->tipo;
    auto* linha =
        rotulo(janela,
               texto_quebravel(QStringLiteral("Titular: %1 • Banco/descrição: %2 • Tipo: %3 • Saldo atual: %4")
                                   .arg(q(titular), q(banco), q(tipo), qd(conta->valor))),
               11, true, COR_TEXTO);
    linha->setObjectName(QStringLiteral("linha_conta"));
    linha->setWordWrap(true);
    p.corpo->addWidget(linha);
    p.corpo->addWidget(rotulo(janela,
                              QStringLiteral("Histórico detalhado da conta. Aqui aparecem saldos adicionados, "
                                             "transferências, retiradas, aplicações, resgates e proventos vinculados."),
                              9, false, COR_TEXTO_FRACO));

    auto* faixa = new QFrame(janela);
    pintar(faixa, COR_CARD_2, {}, COR_BORDA);
    auto* fl = new QHBoxLayout(faixa);
    fl->addWidget(
        rotulo(faixa, QStringLiteral("Quanto tinha nessa conta em uma data:"), 10, false, COR_TEXTO, COR_CARD_2));
    auto* data = new QLineEdit(faixa);
    data->setObjectName(QStringLiteral("data_consulta"));
    data->setFont(fonte(10));
    // Twelve zeros wide plus 16 pixels: a date such as 10/03/2026 has ten characters, which leaves
    // two to spare. The font must be set before this, because the metrics come from the field's
    // current font.
    data->setMaximumWidth(data->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12 + 16);
    data->setText(q(iso_para_br(hoje_iso())));
    // textEdited fires only for what the user types, not for setText, so writing the formatted
    // date back does not call this handler again.
    QObject::connect(data, &QLineEdit::textEdited, data, [data](const QString& t) {
        const QString m = QString::fromStdString(formatar_data_texto(t.toStdString()));
        // Text that is already well formed is left alone, which keeps the cursor where it was;
        // after a rewrite it goes to the end so that typing can continue.
        if (m != t) {
            data->setText(m);
            data->end(false);
        }
    });
    fl->addWidget(data);
    auto* resultado = rotulo(faixa, QString(), 10, true, COR_DOURADO_CLARO, COR_CARD_2);
    resultado->setObjectName(QStringLiteral("resultado_consulta"));
    resultado->setWordWrap(true);
    // Copied out of conta because the query button outlives this function; consultar must hold
    // values and pointers to the popup's widgets, never references to locals.
    const std::int64_t sid = conta->id;
    QuilloraApp* pa = &app;
    auto consultar = [pa, sid, data, resultado] {
        std::string iso;
        try {
            iso = data_br_para_iso(data->text().toStdString());
        } catch (const std::exception&) {
            iso.clear();
        }
        // A conversion that throws and one that returns nothing both end here, so an invalid date
        // never reaches the database.
        if (iso.empty()) {
            resultado->setText(QStringLiteral("Data inválida."));
            return;
        }
        tentar_na_tela(
            *pa, resultado->window(),
            [&] {
                // The sources are tried in order: a statement date wins even when a creation date
                // is also present, and the estimate is used only when both are missing. A
                // statement date of 2026-03-10 is shown as "segundo extrato de 10/03/2026". If the
                // query fails, the previous text stays, since the label is set only after it
                // returns.
                const auto [valor, ancora, criada_em] = pa->db().saldo_na_data(sid, iso);
                if (ancora)
                    resultado->setText(
                        QStringLiteral("%1 (segundo extrato de %2)").arg(qd(valor), q(iso_para_br(*ancora))));
                else if (criada_em)
                    resultado->setText(
                        QStringLiteral("%1 (conta criada em %2)").arg(qd(valor), q(iso_para_br(*criada_em))));
                else
                    resultado->setText(
                        qd(valor) +
                        QStringLiteral(" (estimado pelo saldo atual -- sem extrato daquela época importado)"));
            },
            "consultar o saldo na data");
    };
    QPushButton* bc = app.fabrica().botao(faixa, QStringLiteral("Consultar"), consultar, COR_DOURADO);
    bc->setObjectName(QStringLiteral("botao_consultar"));
    fl->addWidget(resultado, 1);
    fl->addWidget(bc);
    p.corpo->addWidget(faixa);
    // Enter na data consulta, como o botão.
    anexar_acao_enter(data, consultar);
    // Runs once at opening, so the popup already shows today's balance. It needs the date filled
    // in and the result label created first.
    consultar();

    std::vector<SaldoHistorico> ancoras;
    passo_opcional_da_tela(app, "evolução do saldo", [&] { ancoras = app.db().listar_saldo_historico(sid); });
    // The group exists only when there is a point to show; a failed query leaves the list empty
    // and hides it in the same way.
    if (!ancoras.empty()) {
        auto* g = new QGroupBox(QStringLiteral("Evolução do saldo (por extratos importados)"), janela);
        g->setObjectName(QStringLiteral("grupo_ancoras"));
        pintar(g, COR_CARD, COR_DOURADO_CLARO);
        auto* gl = new QVBoxLayout(g);
        auto* t = nova_tabela(g,
                              {{QStringLiteral("Data"), 120, Formato::Data},
                               {QStringLiteral("Saldo naquela data"), 160, Formato::Dinheiro},
                               {QStringLiteral("Origem"), 200}},
                              {4, true});
        t->setObjectName(QStringLiteral("tabela_ancoras"));
        std::vector<ModeloLinhas::Linha> linhas;
        for (const SaldoHistorico& a : ancoras)
            linhas.push_back({a.id, {q(a.data), a.valor, a.fonte.empty() ? QStringLiteral("-") : q(a.fonte)}});
        modelo_de(t)->definir(std::move(linhas));
        gl->addWidget(t);
        p.corpo->addWidget(g);
    }

    // The seven widths follow the titles of colunas_movimento; this table has its own set because
    // the popup is wider.
    auto* movs = nova_tabela(janela, colunas_movimento({140, 170, 240, 110, 170, 170, 360}), {18, true});
    movs->setObjectName(QStringLiteral("tabela_movimentos_conta"));
    // A tabela rola: numa tela de 720 linhas ela fica com o espaço que sobra, não com 18 linhas fixas.
    movs->setMinimumHeight(movs->horizontalHeader()->sizeHint().height() + 4 * 31 + 4);
    passo_opcional_da_tela(app, "movimentos da conta", [&] {
        std::vector<ModeloLinhas::Linha> linhas;
        // Movements are looked up by the account name as stored in the record, unlike the balance
        // and the statement history, which use the id.
        for (const Movimentacao& m : app.db().listar_movimentacoes_da_conta(conta->nome))
            linhas.push_back(linha_movimento(m));
        modelo_de(movs)->definir(std::move(linhas));
    });
    // The only widget in the popup given a stretch factor, so extra height goes to the movements.
    p.corpo->addWidget(movs, 1);

    // Guards the close action: if the dialog is already gone, the pointer is null and nothing
    // happens.
    QPointer<QDialog> pj(janela);
    QPushButton* fechar = app.fabrica().botao(
        janela, QStringLiteral("Fechar"),
        [pj] {
            if (pj) pj->close();
        },
        COR_CINZA);
    fechar->setObjectName(QStringLiteral("botao_fechar"));
    p.corpo->addWidget(fechar, 0, Qt::AlignRight);
    return janela;
}

}  // namespace quillora
