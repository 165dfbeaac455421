// A tela dos cartões: a tabela com o limite compartilhado da conta de cada cartão e o gráfico de
// barras de usado e livre, animado em 16 passos.
#include "ui/tela_cartoes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"
#include "ui/teclado.h"

namespace quillora {

using namespace apoio;

namespace {

// Cards past the eighth get no bar, yet their limits still count in the scale that desenhar works
// out.
constexpr int MAX_BARRAS = 8;
// The header starts passo_ at the same 16, so a widget that was never animated counts as fully
// grown; change both together.
constexpr int PASSOS = 16;
constexpr const char* FUNDO_SEM_CONTA = "#fff0d6";

// Counts UTF-16 units and adds no ellipsis; a text already within n comes back whole.
QString cortar(const QString& t, int n) {
    return t.left(n);
}

}  // namespace

// ---- Gráfico de barras ----

BarrasCartoes::BarrasCartoes(QWidget* parent) : QWidget(parent) {
    setFixedHeight(170);
    // One card fits in this width: its bars start at 28 and 160 more pixels end at 188.
    setMinimumWidth(200);
}

// Texts and full-size widths are worked out here once, so each repaint only scales them by the
// current step. The records are not kept: a change in the data shows only after another call.
void BarrasCartoes::desenhar(const std::vector<ResumoCartao>& registros, const std::vector<bool>& contas_ok,
                             bool animar) {
    // Starting at 1.0 keeps the divisions below away from zero when there are no records or no
    // card has a limit.
    double m = 1.0;
    for (const ResumoCartao& r : registros) m = std::max(m, r.limite);
    barras_.clear();
    for (std::size_t i = 0; i < registros.size() && i < MAX_BARRAS; ++i) {
        const ResumoCartao& r = registros[i];
        // A contas_ok shorter than the records is accepted: the cards it does not reach count as
        // having no account.
        const bool ok = i < contas_ok.size() && contas_ok[i];
        // With a largest limit of 4000, a card with 1000 used and 3000 free gets 40 and 120
        // pixels, which together fill the 160. Negative amounts get a bar of width zero, while the
        // texts still show the real figure.
        barras_.push_back(
            {cortar(q(r.nome), 14),
             QStringLiteral("Conta: ") + (ok ? cortar(q(r.banco_vinculado), 18) : QStringLiteral("Vincular conta")),
             QStringLiteral("Usado ") + qd(r.usado), QStringLiteral("Livre ") + qd(r.disponivel),
             160.0 * std::max(0.0, r.usado) / m, 160.0 * std::max(0.0, r.disponivel) / m});
    }
    // Raised before the animar test so that a still drawing also cancels the steps left over from
    // an earlier animation.
    const int token = ++token_;
    if (!animar) {
        passo_ = PASSOS;
        update();
        return;
    }
    passo_ = 0;
    // O temporizador tem este widget como contexto: não dispara depois que ele some.
    for (int p = 1; p <= PASSOS; ++p) {
        // All 16 timers are queued at once, due from 16 to 256 ms. Each sets its own step number
        // instead of adding one, so the final width does not depend on how many ran before.
        QTimer::singleShot(16 * p, this, [this, token, p] {
            // A newer desenhar has taken over; without this check the old timers would move the
            // new bars back and forth.
            if (token_ != token) return;
            passo_ = p;
            update();
        });
    }
    update();
}

int BarrasCartoes::barras() const {
    return static_cast<int>(barras_.size());
}

std::pair<double, double> BarrasCartoes::larguras(int i) const {
    if (i < 0 || i >= barras()) return {0.0, 0.0};
    // The cast avoids integer division, which would give 0 until the last step. At step 4 the
    // factor is 0.25, so a bar of 40 is drawn 10 wide.
    const double f = static_cast<double>(passo_) / PASSOS;
    const Barra& b = barras_[static_cast<std::size_t>(i)];
    return {b.u * f, b.a * f};
}

QString BarrasCartoes::nome(int i) const {
    return i >= 0 && i < barras() ? barras_[static_cast<std::size_t>(i)].nome : QString();
}

QString BarrasCartoes::conta(int i) const {
    return i >= 0 && i < barras() ? barras_[static_cast<std::size_t>(i)].conta : QString();
}

void BarrasCartoes::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), qcolor(COR_CARD));
    p.setPen(qcolor(COR_BORDA));
    // The outline is drawn one pixel beyond the rectangle's width and height, so without the
    // shrink its right and bottom sides would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    for (int i = 0; i < barras(); ++i) {
        const Barra& b = barras_[static_cast<std::size_t>(i)];
        // Columns start at 28, 233, 438 and so on, whatever the widget's width; those past the
        // right edge are clipped.
        const double x = 28 + 205 * i;
        const auto [u, a] = larguras(i);
        // Here y is the middle of the text, while drawText wants the baseline. With an ascent of
        // 12 and a descent of 4 the baseline lands 4 below y, and the text spans 8 above to 8
        // below. The metrics have to be read after the font is set.
        auto texto = [&](double y, const QString& t, int pontos, bool negrito, std::string_view cor) {
            p.setFont(fonte(pontos, negrito));
            p.setPen(qcolor(cor));
            const QFontMetrics fm(p.font());
            p.drawText(QPointF(x, y + fm.ascent() / 2.0 - fm.descent() / 2.0), t);
        };
        texto(24, b.nome, 9, true, COR_TEXTO);
        texto(39, b.conta, 8, false, COR_TEXTO_FRACO);
        p.setPen(Qt::NoPen);
        p.fillRect(QRectF(x, 58, u, 27), qcolor(COR_VERMELHO));
        // The free bar starts where the used one ends at this step, so the two grow as one strip
        // without a gap.
        p.fillRect(QRectF(x + u, 58, a, 27), qcolor(COR_VERDE));
        texto(106, b.usado, 8, false, COR_TEXTO_FRACO);
        texto(126, b.livre, 8, true, COR_AZUL);
    }
}

// ---- Tela ----

namespace {

// Holds the state behind the screen's buttons and table. It is created without a parent and montar
// hands it to the table, which then deletes it; the application object must outlive it.
class TelaCartoes final : public QObject {
public:
    explicit TelaCartoes(QuilloraApp& app) : app_(app) {}

    void montar() {
        QWidget* area = app_.conteudo();
        // The content area must already carry a QVBoxLayout, since the cast gives null for any
        // other kind.
        auto* caixa = qobject_cast<QVBoxLayout*>(area->layout());
        Fabrica& f = app_.fabrica();
        auto* botoes = new QWidget(area);
        auto* hb = new QHBoxLayout(botoes);
        hb->setContentsMargins(24, 0, 24, 0);
        struct Acao {
            const char* texto;
            const char* nome;
            std::string_view cor;
            void (TelaCartoes::*cmd)();
        };
        const Acao acoes[] = {
            {"+ Adicionar cartão", "botao_adicionar_cartao", COR_AZUL, &TelaCartoes::adicionar},
            {"Editar cartão", "botao_editar_cartao", COR_AZUL, &TelaCartoes::editar},
            {"Excluir selecionado", "botao_excluir_cartao", COR_VERMELHO, &TelaCartoes::excluir},
        };
        for (const Acao& a : acoes) {
            // The member pointer is copied into the lambda because acoes is a local array, gone by
            // the time a button is clicked.
            auto* b = f.botao(
                botoes, QString::fromUtf8(a.texto), [this, cmd = a.cmd] { (this->*cmd)(); }, a.cor);
            b->setObjectName(QString::fromUtf8(a.nome));
            hb->addWidget(b);
        }
        hb->addStretch(1);
        caixa->addWidget(botoes);

        const auto dia_do_mes = [](const QVariant& d) { return QStringLiteral("Dia ") + d.toString(); };
        std::vector<Coluna> colunas{{QStringLiteral("ID"), 45, Formato::Inteiro},
                                    {QStringLiteral("Cartão"), 165},
                                    {QStringLiteral("Tipo"), 70},
                                    {QStringLiteral("Conta vinculada"), 150},
                                    {QStringLiteral("Limite da conta"), 115, Formato::Dinheiro},
                                    {QStringLiteral("Usado neste cartão"), 130, Formato::Dinheiro},
                                    {QStringLiteral("Usado na conta"), 120, Formato::Dinheiro},
                                    {QStringLiteral("Disponível"), 115, Formato::Dinheiro},
                                    {QStringLiteral("Fecha fatura"), 115},
                                    {QStringLiteral("Vence fatura"), 115}};
        // Sem conta que exista, a célula da conta fica sem valor e convida a vincular uma.
        colunas[3].vazio = QStringLiteral("Vincular conta");
        // Positions count from zero, so 8 and 9 are the closing and due days. A column inserted
        // earlier shifts these indexes, the 3 above and the order of the cells built below.
        colunas[8].formatar = colunas[9].formatar = dia_do_mes;
        for (Coluna& c : colunas) c.dica = true;
        tabela_ = nova_tabela(area, std::move(colunas));
        modelo_ = modelo_de(tabela_);
        tabela_->setObjectName(QStringLiteral("tabela_cartoes"));
        // From here the table owns this object, so the pointers and the lambdas below last as long
        // as the table does.
        setParent(tabela_);
        auto* moldura = new QWidget(area);
        auto* vm = new QVBoxLayout(moldura);
        vm->setContentsMargins(24, 0, 24, 0);
        vm->addWidget(tabela_, 1);
        barras_ = new BarrasCartoes(moldura);
        barras_->setObjectName(QStringLiteral("barras_cartoes"));
        vm->addWidget(barras_);
        caixa->addWidget(moldura, 1);
        anexar_acao_apagar(tabela_, [this] { excluir(); });
        connect(tabela_, &QTableView::doubleClicked, this, [this] { editar(); });

        std::vector<ModeloLinhas::Linha> linhas;
        std::vector<bool> contas_ok;
        tentar_na_tela(
            app_, &app_,
            [&] {
                const std::vector<ResumoCartao> resumo = app_.db().resumo_cartoes();
                for (const ResumoCartao& r : resumo) {
                    // The empty name is tested first, which spares a database query for cards with
                    // no account. A name whose account no longer exists gives the same result as
                    // no name.
                    const bool ok = !r.banco_vinculado.empty() && app_.db().conta_existe(r.banco_vinculado);
                    contas_ok.push_back(ok);
                    auto dia = [](const std::string& d) { return d.empty() ? QVariant() : QVariant(q(d)); };
                    // Cells follow the order of colunas. The figure r.usado is the account's
                    // total, also used by the bars, while r.usado_no_cartao is this card's share.
                    ModeloLinhas::Linha l{
                        r.id,
                        {QVariant::fromValue<qlonglong>(r.id), q(r.nome), q(r.tipo),
                         ok ? QVariant(q(r.banco_vinculado)) : QVariant(), r.limite, r.usado_no_cartao, r.usado,
                         r.disponivel, dia(r.fechamento), dia(r.vencimento)}};
                    // Both colours are set together: the pale background needs the dark text.
                    if (!ok) {
                        l.fundo = QColor(QLatin1String(FUNDO_SEM_CONTA));
                        l.texto = qcolor(COR_TEXTO_ESCURO);
                    }
                    linhas.push_back(std::move(l));
                }
                // Table and bars are filled only after every card was read, so an exception during
                // the reading leaves both untouched.
                modelo_->definir(std::move(linhas));
                barras_->desenhar(resumo, contas_ok, true);
            },
            "ler os cartões");
    }

private:
    std::vector<std::int64_t> ids() { return ids_selecionados(tabela_); }
    void adicionar() { popup_cartao(app_); }
    void editar() {
        const auto sel = ids();
        if (sel.empty()) {
            app_.dialogos().aviso(&app_, "Atenção", "Selecione um cartão.");
            return;
        }
        // With several rows selected, only the first is edited.
        popup_cartao(app_, sel.front());
    }
    void excluir() {
        std::vector<std::int64_t> sel = ids();
        if (sel.empty()) {
            app_.dialogos().aviso(&app_, "Atenção", "Selecione um ou mais cartões.");
            return;
        }
        const std::string pergunta =
            sel.size() == 1 ? std::string("Excluir cartão? A numeração será reorganizada.")
                            : "Excluir " + std::to_string(sel.size()) + " cartões? A numeração será reorganizada.";
        if (!app_.dialogos().pergunta_sim_nao(&app_, "Confirmar", pergunta)) return;
        // Do maior id para o menor: cada exclusão renumera os cartões seguintes.
        std::sort(sel.rbegin(), sel.rend());
        const bool ok = tentar_na_tela(
            app_, &app_,
            [&] {
                // With 2 and 5 chosen, 5 goes first; deleting 2 first would turn 5 into 4 and the
                // second call would miss its card. An exception ends the loop, leaving the smaller
                // ids undeleted.
                for (std::int64_t id : sel) app_.db().excluir_cartao(id);
            },
            "excluir os cartões",
            sel.size() == 1 ? std::string_view{}
                            : "Não foi possível excluir todos os cartões escolhidos; os que foram excluídos antes da "
                              "falha não voltam.");
        if (!ok) return;
        // Keep this last: the object belongs to the table, so its members must not be used once
        // the screen is rebuilt.
        app_.mostrar_cartoes();
    }

    QuilloraApp& app_;
    // Null until montar runs; the widgets belong to their Qt parents and are not deleted here.
    ModeloLinhas* modelo_ = nullptr;
    QTableView* tabela_ = nullptr;
    BarrasCartoes* barras_ = nullptr;
};

}  // namespace

void mostrar_tela_cartoes(QuilloraApp& app) {
    app.set_menu(QStringLiteral("Cartões"));
    app.limpar();
    app.fabrica().titulo(app.conteudo(), QStringLiteral("Cartões"),
                         QStringLiteral("O limite é da CONTA e vale para todos os cartões dela: gastar em um abaixa "
                                        "o disponível de todos."));
    // Created only after limpar, so the new widgets go into an emptied area. No pointer is kept,
    // because montar passes the object to the table.
    auto* tela = new TelaCartoes(app);
    tela->setObjectName(QStringLiteral("tela_cartoes"));
    tela->montar();
}

}  // namespace quillora
