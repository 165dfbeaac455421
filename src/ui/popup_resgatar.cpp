// Resgatar um ativo pelos lotes mais antigos primeiro, com a prévia dos impostos refeita a cada
// tecla no valor líquido ou na quantidade.
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/erros.h"
#include "core/texto.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"
#include "ui/tela_investimentos_interno.h"

namespace quillora {

using namespace apoio;

namespace {

using apoio::s;

// Reads one field through parse_valor and turns an unreadable number into an ErroValidacao that
// quotes the field's label, so the person can tell which of the two number boxes is wrong. Only
// ErroValor is translated; other exceptions pass through unchanged. The preview and the
// confirmation both depend on it.
double numero(const QLineEdit* campo, const char* nome) {
    try {
        return parse_valor(s(campo->text()));
    } catch (const ErroValor&) {
        throw ErroValidacao(std::string("Não consegui ler o número em \"") + nome + "\".");
    }
}

}  // namespace

// Reads everything it needs from the store before creating the window, so each nullptr return (no
// selection, failed reading, no account) leaves no half-built popup behind. The redemption itself
// happens later, in the callback of the confirm button.
QDialog* TelaInvestimentos::resgatar() {
    const auto id = linha_selecionada();
    if (!id) {
        app_.dialogos().aviso(&app_, "Atenção", "Selecione o investimento/ativo que deseja resgatar.");
        return nullptr;
    }
    // Filled inside the guarded step below. A missing lot throws there and the function returns,
    // so from that point on the optional holds a value and can be dereferenced.
    std::optional<Investimento> lote;
    std::vector<std::string> contas;
    double bruto = 0, liquido = 0, quantidade = 0;
    if (!tentar_na_tela(
            app_, &app_,
            [&] {
                Banco& b = app_.db();
                lote = b.obter_investimento(*id);
                if (!lote) throw ErroValidacao("Investimento não encontrado.");
                // The selected row only identifies the asset: the lots are looked up by its type,
                // ticker and name, so the header totals concern the asset and not just the row
                // that was clicked.
                const auto lotes = b.lotes_investimento_fifo(lote->tipo, lote->ticker, lote->nome);
                double soma_qtd = 0;
                for (const Investimento& i : lotes) soma_qtd += i.quantidade;
                try {
                    // A zero net value plus the full quantity asks for the estimate of redeeming
                    // everything. Lots of 10 and 5 units give soma_qtd = 15, and the call
                    // estimates the sale of those 15.
                    const EstimativaResgate e = b.estimar_resgate_investimento_fifo(lote->id, 0.0, soma_qtd);
                    bruto = e.bruto;
                    liquido = e.liquido;
                    quantidade = e.qtd;
                } catch (const ErroValidacao&) {
                    // Lotes sem quantidade não se estimam por cotas (a estimativa recusa): o cabeçalho
                    // mostra o bruto somado. Uma falha da loja chega à pessoa pelo tentar_na_tela.
                    bruto = 0;
                    for (const Investimento& i : lotes) bruto += b.investimento_valor_bruto(i);
                    // Without an estimate there is no tax to subtract, so net equals gross: lots
                    // worth 100 and 50 show 150 in both places.
                    liquido = bruto;
                    quantidade = soma_qtd;
                }
                for (const Conta& c : b.listar_saldos()) contas.push_back(c.nome);
            },
            "abrir o resgate"))
        return nullptr;
    // This check must come before the form is built, because the default destination uses
    // contas.front(), which is undefined on an empty vector.
    if (contas.empty()) {
        app_.dialogos().aviso(&app_, "Atenção", "Cadastre um saldo/banco antes de resgatar o investimento.");
        return nullptr;
    }
    Fabrica& f = app_.fabrica();
    Popup p = f.popup_base(QStringLiteral("Resgatar investimento"));
    QDialog* janela = p.janela;
    janela->setObjectName(QStringLiteral("popup_resgatar"));
    // A ticker that is blank after trimming falls back to the name, so the heading still
    // identifies the asset.
    const std::string ativo = aparar(lote->ticker).empty() ? lote->nome : lote->ticker;
    auto* cab = new RotuloValor(q("Ativo: " + ativo + " • Tipo: " + lote->tipo), 15, true, janela, 10);
    pintar(cab, COR_CARD, COR_DOURADO_CLARO);
    p.corpo->addWidget(cab);
    // The quantity goes through QString::number with eight decimals to keep fractions of a unit
    // visible: 0.5 appears as 0.50000000, with a dot whatever the locale.
    auto* disp = new RotuloValor(q("Disponível bruto estimado: " + dinheiro(bruto) +
                                   " | Líquido estimado: " + dinheiro(liquido) + " | Qtd/cotas: ") +
                                     QString::number(quantidade, 'f', 8),
                                 10, true, janela, 8);
    disp->setObjectName(QStringLiteral("resgatar_disponivel"));
    pintar(disp, COR_CARD, COR_TEXTO_FRACO);
    p.corpo->addWidget(disp);
    auto* fifo = rotulo(janela,
                        QStringLiteral("O resgate usa FIFO: consome primeiro a aplicação mais antiga. Em renda "
                                       "fixa/Tesouro, calcula IOF se tiver menos de 30 dias e IR regressivo sobre o "
                                       "rendimento."),
                        9, false, COR_TEXTO);
    fifo->setWordWrap(true);
    p.corpo->addWidget(fifo);

    auto* form = new QWidget(janela);
    pintar(form, COR_CARD);
    QComboBox* destino = f.combo(form, QStringLiteral("Banco de destino"), lista(contas), 0, 0, 22, true);
    destino->setObjectName(QStringLiteral("resgatar_destino"));
    // The linked account is preselected only when it matches a listed name exactly; otherwise the
    // first account is used. The person can still change it, and the confirmation reads the box
    // again.
    const bool vinculada = std::find(contas.begin(), contas.end(), lote->conta_vinculada) != contas.end();
    destino->setEditText(q(vinculada ? lote->conta_vinculada : contas.front()));
    QLineEdit* valor = f.entry_dinheiro(form, QStringLiteral("Líquido que vai cair na conta (R$)"), 0, 1);
    valor->setObjectName(QStringLiteral("resgatar_valor"));
    QLineEdit* qtd = f.entry(form, QStringLiteral("Ou quantidade/cotas"), 0, 2);
    qtd->setObjectName(QStringLiteral("resgatar_quantidade"));
    QLineEdit* obs = f.entry(form, QStringLiteral("Observação"), 0, 3);
    obs->setObjectName(QStringLiteral("resgatar_observacao"));
    if (auto* g = qobject_cast<QGridLayout*>(form->layout()))
        for (int c = 0; c < 4; ++c) g->setColumnStretch(c, 1);
    p.corpo->addWidget(form);
    auto* previa = rotulo(janela, {}, 10, true, COR_DOURADO_CLARO);
    previa->setObjectName(QStringLiteral("resgatar_previa"));
    previa->setWordWrap(true);
    p.corpo->addWidget(previa);

    // The callbacks outlive this function, so they capture a pointer to the application and a copy
    // of the lot id, never the local optional.
    QuilloraApp* app = &app_;
    const std::int64_t base = lote->id;
    // Runs on each change of either number box and asks the store for a fresh estimate without
    // recording a redemption. Both boxes are parsed first, so an unreadable one replaces the
    // estimate with its error even if the other is fine.
    auto atualizar_preview = [app, base, valor, qtd, previa] {
        try {
            const double v = numero(valor, "Líquido que vai cair na conta (R$)");
            const double qt = numero(qtd, "Ou quantidade/cotas");
            // A number counts as filled in only when it is above zero. With 100 and 2 the person
            // is told to choose one; with 100 and 0 the net value branch runs; with 0 and 2 the
            // quantity branch does.
            if (v > 0 && qt > 0) {
                previa->setText(QStringLiteral("Preencha valor líquido OU quantidade, não os dois ao mesmo tempo."));
            } else if (qt > 0) {
                const EstimativaResgate e = app->db().estimar_resgate_investimento_fifo(base, 0.0, qt);
                previa->setText(q("Estimativa FIFO: bruto " + dinheiro(e.bruto) + " → IR " + dinheiro(e.ir) +
                                  " + IOF " + dinheiro(e.iof) + " → líquido " + dinheiro(e.liquido) + "."));
            } else if (v > 0) {
                const EstimativaResgate e = app->db().estimar_resgate_investimento_fifo(base, v, 0.0);
                // Shows the net amount returned by the estimate, not the typed v, so any
                // difference between the two is visible before confirming.
                previa->setText(q("Para cair líquido " + dinheiro(e.liquido) + ", o app estima consumir bruto " +
                                  dinheiro(e.bruto) + ". Desse bruto, capital/aplicado consumido " +
                                  dinheiro(e.aplicado) + " e rendimento tributável " + dinheiro(e.rendimento) +
                                  ". IR " + dinheiro(e.ir) + " e IOF " + dinheiro(e.iof) +
                                  " são calculados somente sobre rendimento positivo. FIFO por lote."));
            } else {
                previa->setText(QStringLiteral("Digite o valor líquido desejado ou a quantidade para simular."));
            }
        } catch (...) {
            // This runs as a Qt slot, and exceptions must not escape into signal delivery. Any
            // failure ends here as text in the label.
            previa->setText(q(texto_da_falha(*app, "estimar o resgate", std::current_exception())));
        }
    };
    QObject::connect(valor, &QLineEdit::textChanged, janela, atualizar_preview);
    QObject::connect(qtd, &QLineEdit::textChanged, janela, atualizar_preview);
    // Called once by hand so the label has text before the first keystroke.
    atualizar_preview();

    // Both pointers become null if their widget is destroyed, which can happen between building
    // the popup and the click that runs the callback.
    QPointer<QDialog> pj(janela);
    QPointer<TelaInvestimentos> tela(this);
    // Reads and checks the fields again instead of relying on the preview. A validation error, a
    // store failure or a "no" leaves the popup open with its contents.
    auto confirmar = [app, pj, tela, base, destino, valor, qtd, obs] {
        if (!pj) return;
        ResultadoResgate r;
        bool perguntou = false, sim = false;
        const bool ok = tentar_na_tela(
            *app, pj,
            [&] {
                const double v = numero(valor, "Líquido que vai cair na conta (R$)");
                const double qt = numero(qtd, "Ou quantidade/cotas");
                if (v > 0 && qt > 0)
                    throw ErroValidacao("Preencha apenas valor OU quantidade, não os dois ao mesmo tempo.");
                // Reached only after both numbers were parsed and found not to be filled in
                // together, so the question is not asked about input that is about to be refused.
                perguntou = true;
                sim = app->dialogos().pergunta_sim_nao(
                    pj, "Confirmar resgate",
                    "Confirmar resgate usando FIFO e creditar o valor líquido solicitado no saldo escolhido?");
                // A refusal is a normal return, so ok is still true; sim is what tells the code
                // after the step that nothing was redeemed.
                if (!sim) return;
                // r keeps the figures of the redemption actually made, and the closing message
                // uses these instead of the earlier estimate.
                r = app->db().resgatar_investimento_fifo(base, v, qt, s(destino->currentText()), s(obs->text()));
            },
            "resgatar o investimento");
        if (!ok || !perguntou || !sim) return;
        app->positivo();
        pj->close();
        if (tela) {
            // O resgate apaga os lotes zerados e renumera os ids: o lote em edição pode ter mudado de
            // id, e salvar depois gravaria por cima de outro lote. A edição é desfeita.
            if (tela->editando_) tela->limpar_form();
            // The list must be read again because its rows still carry the ids from before the
            // redemption, and the next action picks its lot by the id of the selected row.
            tela->carregar();
        }
        // Parented to the main window, since the popup has already been closed.
        app->dialogos().informacao(app, "Resgate concluído",
                                   "Resgate registrado com sucesso.\n\nBruto: " + dinheiro(r.bruto) +
                                       "\nCapital/aplicado consumido: " + dinheiro(r.aplicado) +
                                       "\nRendimento tributável estimado: " + dinheiro(r.rendimento) +
                                       "\nIR estimado: " + dinheiro(r.ir) + "\nIOF estimado: " + dinheiro(r.iof) +
                                       "\nLíquido creditado: " + dinheiro(r.liquido) +
                                       "\n\nRevise com o informe oficial da corretora/contador antes de declarar.");
    };
    QPushButton* b = f.botao(janela, QStringLiteral("Confirmar resgate"), confirmar, COR_VERDE);
    b->setObjectName(QStringLiteral("resgatar_confirmar"));
    p.corpo->addWidget(b);
    p.corpo->addStretch(1);
    return janela;
}

}  // namespace quillora
