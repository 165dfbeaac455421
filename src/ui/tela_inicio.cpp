// O painel inicial e a tela de gráficos, as operações de gráfico da janela principal e a abertura
// de cada tela pelo menu. Nada aqui grava na loja: tudo é lido a cada desenho.
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "core/relogio.h"
#include "core/valores.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/popup_planilha_quillora.h"
#include "ui/quillora_app.h"
#include "ui/tela_cartoes.h"
#include "ui/tela_despesas.h"
#include "ui/tela_importar.h"
#include "ui/tela_investimentos.h"
#include "ui/tela_movimentacoes.h"
#include "ui/tela_relatorios.h"
#include "ui/tela_saldos.h"

namespace quillora {

namespace {

using apoio::qd;

// The mask stands in for each amount and also works as the state of the Mostrar button: the click
// handler compares the label's full text with this constant to choose between revealing and
// hiding. The value label must therefore start with exactly this text.
const QString OCULTO = QStringLiteral("••••••••");

// Título de um cartão do painel: quebra em até duas linhas ao lado do botão Mostrar ("Investimentos
// totais" abreviado virava "Investiment…"); numa janela estreita a letra encolhe até 8 pontos para
// cada palavra caber inteira, e só quando nem assim cabe (a tela a 125 %) ele sai numa linha
// abreviada, com o texto inteiro na dica. Não pede largura mínima: o botão ao lado nunca fica
// espremido.
class TituloCartao final : public QLabel {
public:
    // inteiro_ keeps the title as given, because text() may later hold the shortened version. All
    // measuring below goes by inteiro_, so a title that was cut once can still be restored.
    TituloCartao(const QString& texto, QWidget* pai) : QLabel(texto, pai), inteiro_(texto) {
        setFont(fonte(10));
        setWordWrap(true);
        // Two lines are reserved even for a title that needs one. Both size hints return this
        // height, which is what keeps the amounts of neighbouring cards level.
        setMinimumHeight(2 * QFontMetrics(font()).lineSpacing());
    }
    QSize minimumSizeHint() const override { return {0, minimumHeight()}; }
    // Medido pelo texto inteiro na letra cheia, não pelo que está à vista: senão o cartão abreviado
    // pedia menos largura ao layout, recebia menos e nunca voltava ao texto inteiro.
    QSize sizeHint() const override {
        // The wish is the widest single word, not the whole title, since word wrap breaks at
        // spaces: "Investimentos totais" asks for the width of "Investimentos" and puts "totais"
        // on the second line. The margins are added because resizeEvent measures against
        // contentsRect, which leaves them out.
        return {maior_palavra(QFontMetrics(fonte(10))) + contentsMargins().left() + contentsMargins().right(),
                minimumHeight()};
    }

protected:
    // Refits the title from scratch on each resize: first the letter size, then whole or shortened
    // text, then the tooltip. Since nothing depends on the previous fit, a card that grows again
    // gets its full title back.
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        const int largura = contentsRect().width();
        // The search goes down from 10 to 8. A longest word that fits at 9 but not at 10 stops the
        // loop at 9; one that fits at none of the sizes leaves it at 8 with cabe false.
        int pontos = 10;
        while (pontos > 8 && maior_palavra(QFontMetrics(fonte(pontos))) > largura) --pontos;
        const QFont f = fonte(pontos);
        // Measured once more because the loop ends in two ways, the word fits or the floor of 8
        // was reached, and the value of pontos alone does not tell them apart.
        const bool cabe = maior_palavra(QFontMetrics(f)) <= largura;
        // Font and text are set only when they differ. Both setters ask for a new layout, and
        // calling them on each pass could bring further resize events from inside this one.
        if (font() != f) setFont(f);
        const QString texto = cabe ? inteiro_ : QFontMetrics(f).elidedText(inteiro_, Qt::ElideRight, largura);
        if (texto != text()) setText(texto);
        // The empty string also clears a tooltip left over from a narrower size, once the whole
        // title is readable again.
        setToolTip(cabe ? QString() : inteiro_);
    }

private:
    // Width of the widest word of the full title in the given metrics, or 0 for an empty title.
    // The metrics come as a parameter so that sizeHint and resizeEvent can try a letter size
    // without applying it to the label.
    int maior_palavra(const QFontMetrics& fm) const {
        int maior = 0;
        for (const QString& palavra : inteiro_.split(QLatin1Char(' ')))
            maior = std::max(maior, fm.horizontalAdvance(palavra));
        return maior;
    }

    QString inteiro_;
};

// Turns name and value pairs into chart items, taking the colour from the position in the list.
// The order of the input therefore decides the colours: if a query returns its rows in another
// order, the same name gets another colour. An empty list gives an empty chart list.
std::vector<ItemGrafico> itens_com_paleta(const std::vector<std::pair<std::string, double>>& pares,
                                          const Paleta& paleta) {
    std::vector<ItemGrafico> r;
    for (std::size_t i = 0; i < pares.size(); ++i)
        r.push_back({QString::fromStdString(pares[i].first), pares[i].second, qcor(cor_da_paleta(paleta, i))});
    return r;
}

// Puts a chart inside a bordered frame and makes the frame its parent. Charts created without a
// parent depend on this call for their ownership. The caller still has to place the returned frame
// in a layout, and sets height limits on the frame, not on the chart.
QFrame* moldura(QWidget* parent, QWidget* grafico) {
    auto* f = new QFrame(parent);
    pintar(f, COR_CARD, {}, COR_BORDA);
    auto* l = new QVBoxLayout(f);
    // One pixel on each side keeps the chart from covering the border painted on the frame.
    l->setContentsMargins(1, 1, 1, 1);
    grafico->setParent(f);
    l->addWidget(grafico);
    return f;
}

// The labels in button order. Each text is also the key that dias_do_periodo compares and a part
// of the button's object name, so a label changed here must be changed there too; otherwise it
// falls to the 30-day default.
const char* const PERIODOS[] = {"Mês atual", "1 mês", "3 meses", "6 meses", "1 ano", "5 anos"};

}  // namespace

// Converts a button label to a number of days with fixed lengths: a month counts 30, so "3 meses"
// is 90, and a year counts 365, so "5 anos" is 5 x 365 = 1825 with leap days left out.
int dias_do_periodo(const QString& rotulo) {
    // The day of the month is the number of days the month has had so far, today included: on the
    // 12th the period is 12 days, on the 1st it is 1.
    if (rotulo == QStringLiteral("Mês atual")) return static_cast<int>(static_cast<unsigned>(hoje().day()));
    if (rotulo == QStringLiteral("1 mês")) return 30;
    if (rotulo == QStringLiteral("3 meses")) return 90;
    if (rotulo == QStringLiteral("6 meses")) return 180;
    if (rotulo == QStringLiteral("1 ano")) return 365;
    if (rotulo == QStringLiteral("5 anos")) return 1825;
    return 30;
}

// Copies the store's history into the chart's point type. The braces fill the fields by position,
// so the order here has to follow the declaration of PontoEvolucao. Both the evolution chart and
// the history line get their data through this method.
std::vector<PontoEvolucao> QuilloraApp::serie(int dias) {
    std::vector<PontoEvolucao> r;
    for (const auto& p : db_->serie_historica(dias))
        r.push_back({p.data, p.saldo_total, p.divida_total, p.limite_total, p.situacao_liquida});
    return r;
}

// ---- Operações de gráfico ----

void QuilloraApp::grafico_barras_animado(GraficoBarras* canvas, const QString& titulo,
                                         const std::vector<ItemGrafico>& itens) {
    if (canvas) canvas->desenhar(titulo, itens);
}

void QuilloraApp::grafico_pizza_animado(GraficoPizza* canvas, const QString& titulo,
                                        const std::vector<ItemGrafico>& itens) {
    // Callers pass the result of findChild directly, which is null when no widget has that name.
    // The draw is then skipped without an error.
    if (!canvas) return;
    // The handler holds a pointer to the main window, so the chart must not outlive it; being a
    // child of the window's content area takes care of that.
    canvas->definir_click([this] { click(); });
    // animar_graficos_ is read at the moment of the call. periodo_inicio and periodo_graficos set
    // it just before drawing, which is how a single draw gets or loses its animation.
    canvas->desenhar(titulo, itens, animar_graficos_);
}

// The days parameter has no name because the two slices are the totals as they stand now. The
// period reaches only the title, so "3 meses" and "1 ano" draw the same values under different
// headings.
void QuilloraApp::grafico_pizza_saldo_divida_periodo(GraficoPizza* canvas, int, const QString& rotulo_periodo) {
    const Totais t = db_->totais();
    grafico_pizza_animado(canvas, QStringLiteral("Saldo x dívida - %1").arg(rotulo_periodo),
                          {{QStringLiteral("Saldo em conta"), t.saldo, qcor(COR_VERDE)},
                           {QStringLiteral("Dívidas abertas"), t.dividas, qcor(COR_VERMELHO)}});
}

void QuilloraApp::grafico_barras_inicio(GraficoEvolucao* canvas, int dias, const QString& rotulo_periodo) {
    if (!canvas) return;
    canvas->definir_click([this] { click(); });
    canvas->desenhar(serie(dias), dias, rotulo_periodo, animar_graficos_);
}

void QuilloraApp::grafico_linha_historico(GraficoLinha* canvas, int dias) {
    if (!canvas) return;
    canvas->definir_click([this] { click(); });
    canvas->desenhar(serie(dias), animar_graficos_);
}

// ---- Painel inicial ----

void QuilloraApp::mostrar_inicio() {
    set_menu(QStringLiteral("Início"));
    // The old content has to go before anything new is built: the charts are found later by object
    // name under conteudo_, and a second widget with the same name could be found in place of the
    // new one.
    limpar();
    fabrica_.titulo(conteudo_, QStringLiteral("Painel Quillora"),
                    QStringLiteral("Resumo do saldo, dívidas e limite disponível dos cartões."));
    // The rest of the method adds its blocks through this pointer, so the content area must have a
    // vertical box layout; with another kind the cast gives null.
    auto* caixa = qobject_cast<QVBoxLayout*>(conteudo_->layout());
    const Totais t = db_->totais();
    const double proventos = db_->total_proventos_recebidos();

    // One row of the card table. The id goes into the object names of the card, its button, its
    // amount and its detail line, so two rows must not share one.
    struct Resumo {
        const char* id;
        QString titulo;
        double valor;
        std::string_view cor;
        QString detalhe;
    };
    // The order here is the order on screen from left to right. The net position is the one card
    // whose colour depends on its value: zero or more is green, below zero is red.
    const Resumo cartoes[] = {
        {"saldo_total", QStringLiteral("Saldo total"), t.saldo, COR_VERDE,
         QStringLiteral("Soma de todas as contas da família • Proventos %1").arg(qd(proventos))},
        {"limite_total", QStringLiteral("Limite total"), t.limite_total, COR_DOURADO_CLARO,
         QStringLiteral("Disponível %1").arg(qd(t.limite_disponivel))},
        {"investimentos_totais", QStringLiteral("Investimentos totais"), t.investimentos, COR_ROXO,
         QStringLiteral("Valor atual de todas as aplicações")},
        {"dividas_totais", QStringLiteral("Dívidas totais"), t.dividas, COR_VERMELHO,
         QStringLiteral("Soma de pendências e parcelas de todos os cartões")},
        {"situacao_liquida", QStringLiteral("Situação líquida total"), t.liquido,
         t.liquido >= 0 ? COR_VERDE : COR_VERMELHO,
         QStringLiteral("Saldo - dívidas (investimentos e limite não entram aqui)")},
    };
    auto* linha = new QWidget(conteudo_);
    linha->setObjectName(QStringLiteral("linha_cartoes"));
    auto* hl = new QHBoxLayout(linha);
    hl->setContentsMargins(24, 0, 24, 0);
    hl->setSpacing(12);
    for (const auto& c : cartoes) {
        auto* card = new QFrame(linha);
        card->setObjectName(QStringLiteral("card_%1").arg(QLatin1String(c.id)));
        card->setMinimumHeight(112);
        pintar(card, COR_CARD, {}, COR_BORDA);
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(14, 8, 14, 8);
        v->setSpacing(2);
        auto* cabeca = new QWidget(card);
        pintar(cabeca, COR_CARD);
        auto* ch = new QHBoxLayout(cabeca);
        ch->setContentsMargins(0, 0, 0, 0);
        // A altura de duas linhas do título vale para todos: os valores ficam na mesma altura.
        auto* titulo = new TituloCartao(c.titulo, cabeca);
        titulo->setObjectName(QStringLiteral("titulo_card"));
        pintar(titulo, COR_CARD, COR_TEXTO_FRACO);
        auto* olho = new QPushButton(QStringLiteral("Mostrar"), cabeca);
        olho->setObjectName(QStringLiteral("mostrar_%1").arg(QLatin1String(c.id)));
        olho->setFlat(true);
        olho->setAutoDefault(false);
        olho->setCursor(Qt::PointingHandCursor);
        olho->setFont(fonte(9, true));
        pintar_botao(olho, {COR_CARD_2, COR_DOURADO_CLARO, COR_DOURADO, COR_PRETO}, "3px 10px");
        // The title has all the stretch, so spare width goes to it and the button keeps its own
        // size. The top alignment holds the button at the first line of a two-line title.
        ch->addWidget(titulo, 1);
        ch->addWidget(olho, 0, Qt::AlignTop);
        // Um valor na casa dos bilhões não cabe em 19 pontos num cartão de 1/5 da tela: a fonte
        // encolhe em vez de cortar dígitos.
        auto* valor = new RotuloValor(OCULTO, 19, true, card);
        valor->setObjectName(QStringLiteral("valor_%1").arg(QLatin1String(c.id)));
        pintar(valor, COR_CARD, c.cor);
        auto* detalhe = new QLabel(c.detalhe, card);
        detalhe->setObjectName(QStringLiteral("detalhe_%1").arg(QLatin1String(c.id)));
        detalhe->setFont(fonte(8));
        detalhe->setWordWrap(true);
        pintar(detalhe, COR_CARD, "#8ea0bd");
        v->addWidget(cabeca);
        v->addWidget(valor);
        v->addWidget(detalhe);
        v->addStretch(1);
        // The text is formatted now and captured by value, because c refers to an array local to
        // this method, which no longer exists when the button is clicked.
        const QString texto_valor = qd(c.valor);
        // The button is the context of the connection, so the handler goes away together with the
        // card it changes. Each handler touches just its own card.
        connect(olho, &QPushButton::clicked, olho, [this, olho, valor, texto_valor] {
            click();
            // The state is read from the label instead of from a separate flag that would have to
            // be kept in step. With the mask in place, mostrar is true, the amount appears and the
            // button turns to "Ocultar"; the next click finds the amount and reverses both.
            const bool mostrar = valor->texto_inteiro() == OCULTO;
            valor->definir_texto(mostrar ? texto_valor : OCULTO);
            olho->setText(mostrar ? QStringLiteral("Ocultar") : QStringLiteral("Mostrar"));
        });
        // The list holds the inner widgets painted with the card's background. The button is left
        // out because it has hover colours of its own.
        Fabrica::aplicar_hover_card(card, {cabeca, titulo, valor, detalhe});
        hl->addWidget(card, 1);
    }
    caixa->addWidget(linha);

    // Ações rápidas.
    auto* acoes = new QWidget(conteudo_);
    auto* ha = new QHBoxLayout(acoes);
    ha->setContentsMargins(24, 0, 24, 0);
    struct Acao {
        const char* texto;
        std::string_view cor;
        std::function<void()> cmd;
    };
    const Acao lista[] = {
        {"+ Adicionar saldo", COR_VERDE, [this] { popup_saldo(*this); }},
        {"+ Adicionar despesa", COR_LARANJA, [this] { popup_despesa(*this); }},
        {"+ Adicionar cartão", COR_AZUL, [this] { popup_cartao(*this); }},
        {"Detalhes dos cartões", COR_ROXO, [this] { mostrar_cartoes(); }},
    };
    for (const auto& a : lista) {
        auto* b = fabrica_.botao(acoes, QString::fromUtf8(a.texto), a.cmd, a.cor);
        // The whole text, plus sign included, becomes part of the object name: the first button is
        // called "acao_+ Adicionar saldo". Rewording a button renames the widget as well.
        b->setObjectName(QStringLiteral("acao_%1").arg(QString::fromUtf8(a.texto)));
        ha->addWidget(b);
    }
    ha->addStretch(1);
    caixa->addWidget(acoes);

    // Painel dos gráficos com os botões de período.
    auto* painel = new QFrame(conteudo_);
    painel->setObjectName(QStringLiteral("painel_graficos"));
    pintar(painel, COR_CARD, {}, COR_BORDA);
    auto* vp = new QVBoxLayout(painel);
    vp->setContentsMargins(14, 10, 14, 10);
    auto* topo = new QHBoxLayout();
    auto* titulo_painel =
        new RotuloValor(QStringLiteral("Receitas, despesas e resultado por período"), 12, true, painel, 9);
    pintar(titulo_painel, COR_CARD, COR_TEXTO);
    topo->addWidget(titulo_painel, 1);
    // Both this panel and the charts screen fill periodos_. It is emptied first so that
    // ativar_botao_periodo does not go over buttons of a screen that was already cleared.
    periodos_.clear();
    for (const char* p : PERIODOS) {
        const QString rotulo = QString::fromUtf8(p);
        // The days are worked out at the click, not when the button is made, so "Mês atual"
        // follows the calendar if the window stays open overnight. The false draws the change of
        // period without animation.
        auto* b = fabrica_.botao(
            painel, rotulo, [this, rotulo] { periodo_inicio(rotulo, dias_do_periodo(rotulo), false); }, COR_DOURADO);
        b->setObjectName(QStringLiteral("periodo_%1").arg(rotulo));
        periodos_.emplace_back(rotulo, b);
        topo->addWidget(b);
    }
    vp->addLayout(topo);
    auto* graficos = new QHBoxLayout();
    auto* evolucao = new GraficoEvolucao(painel);
    evolucao->setObjectName(QStringLiteral("grafico_evolucao"));
    // 315 px quando a tela tem altura; numa tela de notebook os gráficos encolhem em vez de sair dela.
    evolucao->setMinimumHeight(200);
    evolucao->setMaximumHeight(315);
    auto* anel = new GraficoPizza();
    anel->setObjectName(QStringLiteral("grafico_saldo_divida"));
    QFrame* moldura_anel = moldura(painel, anel);
    // 360 px é a largura pedida; como no resto do painel, a divisão 3 : 1 pode alargá-lo.
    moldura_anel->setMinimumWidth(360);
    // The frame's limits are the neighbouring chart's 200 and 315 plus the one-pixel margin above
    // and below: 202 and 317. This lets both charts in the row have the same height inside.
    moldura_anel->setMinimumHeight(202);
    moldura_anel->setMaximumHeight(317);
    graficos->addWidget(evolucao, 3);
    graficos->addWidget(moldura_anel, 1);
    vp->addLayout(graficos, 1);
    caixa->addWidget(painel, 1);

    // The first draw comes last because periodo_inicio looks the charts up by name under
    // conteudo_, so they must already be in place. This call follows the animation setting, unlike
    // the period buttons.
    periodo_inicio(QStringLiteral("Mês atual"), dias_do_periodo(QStringLiteral("Mês atual")), animar_graficos_);
}

// Marks the chosen button, draws the two charts of the panel and leaves the animation setting as
// it was. Expects the panel built by mostrar_inicio to be on screen.
void QuilloraApp::periodo_inicio(const QString& rotulo, int dias, bool animar) {
    Fabrica::ativar_botao_periodo(periodos_, rotulo);
    // The flag is borrowed for this draw. With the setting at true, a button passes false, the
    // charts appear at once, and true is put back so that the next visit to the panel animates
    // again.
    const bool antes = animar_graficos_;
    animar_graficos_ = animar;
    tentar_na_tela(
        *this, this,
        [&] {
            grafico_barras_inicio(conteudo_->findChild<GraficoEvolucao*>(QStringLiteral("grafico_evolucao")), dias,
                                  rotulo);
            grafico_pizza_saldo_divida_periodo(
                conteudo_->findChild<GraficoPizza*>(QStringLiteral("grafico_saldo_divida")), dias, rotulo);
        },
        "desenhar os gráficos do período");
    animar_graficos_ = antes;
}

// ---- Tela de gráficos ----

void QuilloraApp::mostrar_graficos() {
    set_menu(QStringLiteral("Gráficos"));
    limpar();
    fabrica_.titulo(conteudo_, QStringLiteral("Gráficos Quillora"),
                    QStringLiteral("Gráficos de saldos, cartões, dívidas e evolução financeira por período."));
    auto* caixa = qobject_cast<QVBoxLayout*>(conteudo_->layout());
    auto* topo = new QWidget(conteudo_);
    auto* ht = new QHBoxLayout(topo);
    ht->setContentsMargins(24, 0, 24, 0);
    auto* rotulo = new QLabel(QStringLiteral("Período: 1 mês"), topo);
    rotulo->setObjectName(QStringLiteral("rotulo_periodo"));
    rotulo->setFont(fonte(10, true));
    pintar(rotulo, COR_FUNDO, COR_DOURADO_CLARO);
    // Kept in a member because periodo_graficos rewrites this text at each change of period. The
    // text given above is just a start, replaced by the first draw at the end of this method.
    rotulo_periodo_ = rotulo;
    ht->addWidget(rotulo);
    periodos_.clear();
    for (const char* p : PERIODOS) {
        const QString r = QString::fromUtf8(p);
        // This screen starts at one month, so five of the six shared labels become buttons.
        if (r == QStringLiteral("Mês atual")) continue;
        auto* b = fabrica_.botao(
            topo, r, [this, r] { periodo_graficos(r, dias_do_periodo(r), false); }, COR_DOURADO);
        b->setObjectName(QStringLiteral("periodo_%1").arg(r));
        periodos_.emplace_back(r, b);
        ht->addWidget(b);
    }
    ht->addStretch(1);
    caixa->addWidget(topo);

    auto* grade_w = new QWidget(conteudo_);
    auto* grade = new QGridLayout(grade_w);
    grade->setContentsMargins(24, 0, 24, 0);
    grade->setSpacing(12);
    // Makes a ring with the name by which periodo_graficos will find it. It has no parent yet;
    // moldura gives it one further down.
    auto anel = [&](const char* nome) {
        auto* g = new GraficoPizza();
        g->setObjectName(QString::fromUtf8(nome));
        return g;
    };
    GraficoPizza* saldos = anel("anel_saldos");
    GraficoPizza* limites = anel("anel_limites");
    GraficoPizza* investimentos = anel("anel_investimentos");
    GraficoPizza* dividas = anel("anel_dividas");
    auto* linha = new GraficoLinha();
    linha->setObjectName(QStringLiteral("linha_historico"));
    QFrame* m1 = moldura(grade_w, saldos);
    QFrame* m2 = moldura(grade_w, limites);
    QFrame* m3 = moldura(grade_w, investimentos);
    QFrame* m4 = moldura(grade_w, linha);
    QFrame* m5 = moldura(grade_w, dividas);
    // 280 e 400 px quando há altura; numa tela baixa as molduras encolhem até o mínimo dos gráficos.
    for (QFrame* m : {m1, m2, m3}) {
        m->setMinimumHeight(162);
        m->setMaximumHeight(280);
    }
    // The lower row gets a minimum but no maximum, so height that the capped upper row cannot use
    // can go to it.
    for (QFrame* m : {m4, m5}) m->setMinimumHeight(202);
    grade->addWidget(m1, 0, 0);
    grade->addWidget(m2, 0, 1);
    grade->addWidget(m3, 0, 2);
    grade->addWidget(m4, 1, 0, 1, 2);
    grade->addWidget(m5, 1, 2);
    for (int c = 0; c < 3; ++c) grade->setColumnStretch(c, 1);
    // These stretches are proportions, not pixels. With 680 px to share, the rows get 280 and 400;
    // with 1020 px the upper row's share would be 420, but its frames stop at 280.
    grade->setRowStretch(0, 280);
    grade->setRowStretch(1, 400);
    caixa->addWidget(grade_w, 1);

    // The 30 must agree with what dias_do_periodo gives for "1 mês", so that opening the screen
    // and clicking that button show the same span.
    periodo_graficos(QStringLiteral("1 mês"), 30, animar_graficos_);
}

// The counterpart of periodo_inicio for this screen: marks the button, updates the period label,
// lends the animation flag to one draw and gives it back.
void QuilloraApp::periodo_graficos(const QString& rotulo, int dias, bool animar) {
    Fabrica::ativar_botao_periodo(periodos_, rotulo);
    if (rotulo_periodo_) rotulo_periodo_->setText(QStringLiteral("Período: %1").arg(rotulo));
    const bool antes = animar_graficos_;
    animar_graficos_ = animar;
    tentar_na_tela(
        *this, this,
        [&] {
            // The names must match those set in mostrar_graficos. A name that finds nothing gives
            // null, and the drawing method then skips that chart without a message.
            auto achar = [this](const char* nome) {
                return conteudo_->findChild<GraficoPizza*>(QString::fromUtf8(nome));
            };
            // The accounts are reduced to name and value pairs, the form in which the other three
            // ring queries already return their rows.
            std::vector<std::pair<std::string, double>> saldos;
            for (const auto& c : db_->listar_saldos()) saldos.emplace_back(c.nome, c.valor);
            grafico_pizza_animado(achar("anel_saldos"), QStringLiteral("Saldo por conta/local"),
                                  itens_com_paleta(saldos, PALETA_SALDOS));
            grafico_pizza_animado(achar("anel_limites"), QStringLiteral("Limite por conta"),
                                  itens_com_paleta(db_->limite_por_conta(), PALETA_LIMITES));
            grafico_pizza_animado(achar("anel_investimentos"), QStringLiteral("Investimentos por conta"),
                                  itens_com_paleta(db_->investimentos_por_conta(), PALETA_SALDOS));
            // Of the four rings, this is the one that receives the days; with the history line
            // below it, it is what changes from period to period. The other rings are read again
            // but take no period.
            grafico_pizza_animado(achar("anel_dividas"), QStringLiteral("Dívidas por conta"),
                                  itens_com_paleta(db_->dividas_agrupadas(dias), PALETA_DIVIDAS));
            grafico_linha_historico(conteudo_->findChild<GraficoLinha*>(QStringLiteral("linha_historico")), dias);
        },
        "desenhar os gráficos do período");
    animar_graficos_ = antes;
}

void QuilloraApp::mostrar_saldos() {
    mostrar_tela_saldos(*this);
}
void QuilloraApp::mostrar_despesas() {
    mostrar_tela_despesas(*this);
}
void QuilloraApp::mostrar_cartoes() {
    mostrar_tela_cartoes(*this);
}
void QuilloraApp::mostrar_movimentacoes() {
    mostrar_tela_movimentacoes(*this);
}
void QuilloraApp::mostrar_importar_fatura() {
    // The hook is set each time just before the screen is drawn, so its workbook button has
    // something to open. Setting it again puts an equal function in place, and the returned
    // previous hook is not needed.
    definir_reimportacao_planilha([](QuilloraApp& app) { popup_importar_planilha_quillora(app); });
    mostrar_tela_importar(*this);
}
void QuilloraApp::mostrar_relatorios() {
    mostrar_tela_relatorios(*this);
}
void QuilloraApp::mostrar_investimentos() {
    mostrar_tela_investimentos(*this);
}

}  // namespace quillora
