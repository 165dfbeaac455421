/*
 * Builds the program's styled widgets: screen headers, buttons, form fields with masks and
 * previews, popups, a month calendar and tables that share out their width. Qt parents own what is
 * created, and colours are read back from dynamic properties such as q_fundo and q_texto when
 * hovering repaints a widget. Mouse reactions come from event filters attached to the watched
 * widgets. Many lambdas run long after the call that made them: they hold QPointers to widgets,
 * and several capture the Fabrica itself, which must therefore outlive its widgets. Money text
 * goes through leitura_dinheiro to the preview line under its field.
 */
#include "ui/fabrica.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/valores.h"
#include "ui/apoio_telas.h"
#include "ui/janela.h"
#include "ui/teclado.h"

namespace quillora {

namespace {

using apoio::q;

// Observa entrada, saída e clique do mouse num widget e chama as funções dadas. Filho do
// widget observado, morre com ele; falhas nas funções são ignoradas (efeito visual opcional).
class ObservadorMouse : public QObject {
public:
    // Starts watching as soon as it is built, so callers need not keep the pointer. An empty
    // function simply switches off that reaction.
    ObservadorMouse(QWidget* alvo, std::function<void()> entrou, std::function<void()> saiu,
                    std::function<void()> clicou = {})
        : QObject(alvo), entrou_(std::move(entrou)), saiu_(std::move(saiu)), clicou_(std::move(clicou)) {
        alvo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Exceptions must not travel through Qt's event dispatch, so they end here, and an event
        // whose function threw goes on as not consumed.
        try {
            if (e->type() == QEvent::Enter && entrou_) entrou_();
            if (e->type() == QEvent::Leave && saiu_) saiu_();
            if (e->type() == QEvent::MouseButtonRelease && clicou_ &&
                static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                // Returning true consumes the left-button release: neither the widget nor its
                // parent receives it. On a push button this would stop the clicked signal, which
                // is why botao connects to the signal and passes no clicou.
                clicou_();
                return true;
            }
        } catch (...) {
        }
        return false;
    }

private:
    std::function<void()> entrou_, saiu_, clicou_;
};

// O fundo pintado (pintar) no ancestral mais próximo que tem um, ou COR_CARD quando nenhum tem.
std::string fundo_ao_redor(const QWidget* w) {
    // Begins at the parent, so the widget's own colour is not considered and it must already have
    // its parent. The walk ends at the first window, after checking it, so a popup does not take
    // the colour of the window behind it.
    for (const QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        const QString f = p->property("q_fundo").toString();
        if (!f.isEmpty()) return f.toStdString();
        if (p->isWindow()) break;
    }
    return std::string(COR_CARD);
}

// Cores do botão padrão: em repouso, com o mouse em cima e pressionado (cor de destaque do botão).
void pintar_botao_padrao(QPushButton* b, bool mouse_em_cima) {
    // The accent colour comes from the q_cor property, which must be set before the first
    // painting, as botao does.
    const std::string cor = b->property("q_cor").toString().toStdString();
    if (mouse_em_cima) {
        pintar_botao(b, {cor, COR_TEXTO_HOVER, cor, COR_TEXTO_ESCURO});
    } else {
        // Um botão da cor do cartão em que está some (só o texto solto, sem cara de botão): sobre
        // um cartão COR_CARD_2 ele fica no tom mais escuro.
        const std::string_view repouso = fundo_ao_redor(b) == COR_CARD_2 ? COR_CARD : COR_CARD_2;
        pintar_botao(b, {repouso, COR_TEXTO, cor, COR_TEXTO_ESCURO});
    }
}

// Turns a count of characters into pixels using the widget's current font, so setFont has to come
// first. With an average width of 7, 12 characters give 7 * 12 + 16 = 100.
int largura_caracteres(const QWidget* w, int caracteres) {
    return w->fontMetrics().averageCharWidth() * caracteres + 16;
}

QPushButton* botao_plano(QWidget* parent, const QString& texto, const CoresBotao& cores, std::string_view padding) {
    auto* b = new QPushButton(texto, parent);
    b->setFlat(true);
    // Inside a QDialog a push button is auto-default, and Enter typed in a field would press it.
    // The buttons here act on a click or when they hold the focus.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    pintar_botao(b, cores, padding);
    return b;
}

// Seletor de data modal: mês a mês, semanas começando na segunda-feira.
class SeletorData : public QDialog {
public:
    // Works out the month to show, builds the fixed top row and leaves the day grid to desenhar.
    // The field may be null or hold no date; the picker then opens on the current month.
    SeletorData(QWidget* dono, QLineEdit* campo, std::function<void()> click)
        : QDialog(dono), campo_(campo), click_(std::move(click)) {
        setObjectName(QStringLiteral("seletor_data"));
        setWindowTitle(QStringLiteral("Escolher data"));
        // The picker destroys itself on closing, so it has to be created with new and its pointer
        // must not be used afterwards.
        setAttribute(Qt::WA_DeleteOnClose);
        setModal(true);
        pintar(this, COR_CARD);
        const auto hoje_ = hoje();
        // Today's month is stored first, so a text that fails to parse below leaves a complete
        // year and month behind.
        ano_ = static_cast<int>(hoje_.year());
        mes_ = static_cast<int>(static_cast<unsigned>(hoje_.month()));
        try {
            const std::string iso = data_br_para_iso(campo ? campo->text().toStdString() : std::string());
            if (auto d = ler_data_iso(iso)) {
                ano_ = static_cast<int>(d->year());
                mes_ = static_cast<int>(static_cast<unsigned>(d->month()));
            }
        } catch (...) {
            // Campo sem data válida: fica o mês corrente.
        }
        auto* raiz = new QVBoxLayout(this);
        auto* topo = new QHBoxLayout();
        const CoresBotao cores_nav{COR_CARD_2, COR_TEXTO, COR_HOVER, COR_TEXTO};
        auto* anterior = botao_plano(this, QStringLiteral("◀"), cores_nav, "4px 8px");
        anterior->setObjectName(QStringLiteral("cal_anterior"));
        auto* proximo = botao_plano(this, QStringLiteral("▶"), cores_nav, "4px 8px");
        proximo->setObjectName(QStringLiteral("cal_proximo"));
        mes_rotulo_ = new QLabel(this);
        mes_rotulo_->setObjectName(QStringLiteral("cal_mes"));
        mes_rotulo_->setFont(fonte(11, true));
        mes_rotulo_->setAlignment(Qt::AlignCenter);
        // A fixed minimum width lets the month names change length without moving the arrows.
        mes_rotulo_->setMinimumWidth(largura_caracteres(mes_rotulo_, 16));
        pintar(mes_rotulo_, COR_CARD, COR_DOURADO_CLARO);
        topo->addWidget(anterior);
        topo->addWidget(mes_rotulo_, 1);
        topo->addWidget(proximo);
        raiz->addLayout(topo);
        grade_ = new QGridLayout();
        grade_->setSpacing(2);
        raiz->addLayout(grade_);
        connect(anterior, &QPushButton::clicked, this, [this] { passo(-1); });
        connect(proximo, &QPushButton::clicked, this, [this] { passo(+1); });
        desenhar();
        // The window follows the size its layout asks for, growing or shrinking as a month needs
        // more or fewer week rows.
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }

    // Wraps by resetting to 12 or 1 instead of computing a remainder, so delta is meant to be -1
    // or +1: December 2024 plus one makes month 13, which becomes January 2025.
    void passo(int delta) {
        mes_ += delta;
        if (mes_ < 1) {
            mes_ = 12;
            --ano_;
        } else if (mes_ > 12) {
            mes_ = 1;
            ++ano_;
        }
        desenhar();
    }

private:
    // Rebuilds the whole grid for ano_ and mes_. It depends on mes_ being 1 to 12, both as an
    // index into the month names and to form a valid first day.
    void desenhar() {
        mes_rotulo_->setText(
            QStringLiteral("%1 %2").arg(q(MESES_PT_RELATORIO[static_cast<std::size_t>(mes_ - 1)])).arg(ano_));
        // takeAt detaches the layout item but leaves its widget alive under the dialog, so both
        // are deleted; otherwise old days would stay visible under the new ones.
        while (QLayoutItem* item = grade_->takeAt(0)) {
            // Os botões dos dias nunca são quem chamou (as setas e o dia escolhido não passam por aqui).
            delete item->widget();
            delete item;
        }
        static const char* const dias_semana[] = {"Seg", "Ter", "Qua", "Qui", "Sex", "Sáb", "Dom"};
        for (int c = 0; c < 7; ++c) {
            auto* l = new QLabel(QString::fromUtf8(dias_semana[c]), this);
            l->setFont(fonte(8, true));
            l->setAlignment(Qt::AlignCenter);
            l->setMinimumWidth(largura_caracteres(l, 4));
            pintar(l, COR_CARD, COR_TEXTO_FRACO);
            grade_->addWidget(l, 0, c);
        }
        using namespace std::chrono;
        const year_month_day primeiro{year{ano_}, month{static_cast<unsigned>(mes_)}, day{1}};
        const weekday ds{sys_days{primeiro}};
        const int coluna_inicial = static_cast<int>(ds.iso_encoding()) - 1;  // segunda = 0
        const int ultimo = _ultimo_dia_mes(ano_, mes_);
        const auto h = hoje();
        for (int dia = 1; dia <= ultimo; ++dia) {
            // Position counted from the Monday of the first week. For a month starting on a
            // Wednesday coluna_inicial is 2, so day 1 has position 2 (row 1, column 2) and day 6
            // has position 7 (row 2, column 0). Row 0 holds the weekday names.
            const int pos = coluna_inicial + dia - 1;
            const bool eh_hoje = static_cast<int>(h.year()) == ano_ &&
                                 static_cast<unsigned>(h.month()) == static_cast<unsigned>(mes_) &&
                                 static_cast<unsigned>(h.day()) == static_cast<unsigned>(dia);
            const CoresBotao cores = eh_hoje ? CoresBotao{COR_DOURADO, COR_PRETO, COR_HOVER, COR_TEXTO}
                                             : CoresBotao{COR_CARD_2, COR_TEXTO, COR_HOVER, COR_TEXTO};
            auto* b = botao_plano(this, QString::number(dia), cores, "4px 4px");
            b->setObjectName(QStringLiteral("cal_dia_%1").arg(dia));
            b->setFont(fonte(9));
            b->setMinimumWidth(largura_caracteres(b, 4));
            // The day is captured by value, as the loop variable is gone when the button is
            // clicked.
            connect(b, &QPushButton::clicked, this, [this, dia] { escolher(dia); });
            grade_->addWidget(b, 1 + pos / 7, pos % 7);
        }
    }

    // Writes the date padded with zeros, so day 5 of month 3 gives 05/03/2024. setText does not
    // emit textEdited, so the field's typing mask does not run and the text has to be in its final
    // form here.
    void escolher(int dia) {
        if (click_) click_();
        if (campo_) {
            campo_->setText(QStringLiteral("%1/%2/%3")
                                .arg(dia, 2, 10, QLatin1Char('0'))
                                .arg(mes_, 2, 10, QLatin1Char('0'))
                                .arg(ano_, 4, 10, QLatin1Char('0')));
        }
        // Deletion on close is deferred to the event loop, so the day button whose signal is being
        // handled still exists until this returns.
        close();
    }

    // Becomes null if the form destroys the field while the picker is open.
    QPointer<QLineEdit> campo_;
    std::function<void()> click_;
    QLabel* mes_rotulo_ = nullptr;
    QGridLayout* grade_ = nullptr;
    int ano_ = 2000;
    int mes_ = 1;
};

// Ao abrir, o foco sai do "Voltar" (o primeiro da ordem de tabulação) e vai para o primeiro campo
// ou botão do conteúdo: com o foco no "Voltar", o Enter ou o espaço logo ao abrir fechavam o popup
// sem salvar nada. Um foco que quem montou o popup já escolheu fica onde está.
void focar_conteudo(QDialog* popup, QWidget* voltar) {
    QWidget* atual = popup->focusWidget();
    if (atual && atual != voltar) return;
    // The focus chain is a ring, so the walk stops when it is back at "Voltar". If nothing
    // suitable is found, the focus is left as it was.
    for (QWidget* w = voltar->nextInFocusChain(); w && w != voltar; w = w->nextInFocusChain()) {
        // isVisible is false for children of a window not yet shown, so this has to run after the
        // popup appears, as popup_base arranges.
        if (w->window() != popup || !w->isVisible() || !w->isEnabled()) continue;
        if (!(w->focusPolicy() & Qt::TabFocus)) continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

}  // namespace

// Takes the first of the display name and the user name that is not blank; a name made of spaces
// counts as empty because it is trimmed first.
QString nome_do_cartao(const CartaoUsuario& u) {
    for (const std::string& s : {u.display_name, u.username}) {
        const QString t = QString::fromStdString(s).trimmed();
        if (!t.isEmpty()) return t;
    }
    return QStringLiteral("Usuário");
}

// Uses the first letter of the first two words, so "conta da casa" gives "CD". Repeated spaces
// create no empty words, and a blank name gives "U".
QString iniciais_do_nome(const QString& nome) {
    const QStringList partes = nome.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString r;
    for (int i = 0; i < partes.size() && i < 2; ++i) r += partes[i].left(1).toUpper();
    return r.isEmpty() ? QStringLiteral("U") : r;
}

Fabrica::Fabrica(QWidget* janela, const Caminhos* caminhos, std::function<void()> click)
    : janela_(janela), caminhos_(caminhos), click_(std::move(click)) {}

// Headers copy the name and photo when titulo builds them, so headers already on screen keep the
// old ones. The click function is read at the moment of the click and changes for them as well.
void Fabrica::definir_usuario(CartaoUsuario usuario, std::function<void(QWidget*)> ao_clicar_cartao) {
    usuario_ = std::move(usuario);
    ao_clicar_cartao_ = std::move(ao_clicar_cartao);
}

// Exceptions stop here so that the command botao runs right after the sound is still carried out.
void Fabrica::click() const {
    try {
        if (click_) click_();
    } catch (...) {
        // Som é opcional.
    }
}

// Expects an area with no layout or with a vertical box layout, which is reused. The returned
// header belongs to the area.
QWidget* Fabrica::titulo(QWidget* area, const QString& texto, const QString& subtitulo) {
    auto* caixa = qobject_cast<QVBoxLayout*>(area->layout());
    if (!caixa) caixa = new QVBoxLayout(area);
    auto* linha = new QWidget(area);
    linha->setObjectName(QStringLiteral("cabecalho_tela"));
    pintar(linha, COR_FUNDO);
    auto* h = new QHBoxLayout(linha);
    h->setContentsMargins(24, 18, 24, 8);
    auto* esquerda = new QVBoxLayout();
    auto* t = new QLabel(texto, linha);
    t->setObjectName(QStringLiteral("titulo_tela"));
    t->setFont(fonte(24, true));
    pintar(t, COR_FUNDO, COR_TEXTO);
    esquerda->addWidget(t);
    if (!subtitulo.isEmpty()) {
        auto* s = new QLabel(subtitulo, linha);
        s->setObjectName(QStringLiteral("subtitulo_tela"));
        s->setFont(fonte(11));
        s->setWordWrap(true);
        pintar(s, COR_FUNDO, COR_TEXTO_FRACO);
        esquerda->addWidget(s);
    }
    h->addLayout(esquerda, 1);

    // Cartão do usuário: foto ou iniciais, nome e o convite para abrir o menu.
    auto* cartao = new QFrame(linha);
    cartao->setObjectName(QStringLiteral("cartao_usuario"));
    cartao->setCursor(Qt::PointingHandCursor);
    pintar(cartao, COR_CARD_PREMIUM, {}, COR_BORDA);
    auto* ch = new QHBoxLayout(cartao);
    ch->setContentsMargins(10, 6, 12, 6);
    const QString nome = nome_do_cartao(usuario_);
    auto* avatar = new QLabel(cartao);
    avatar->setObjectName(QStringLiteral("avatar_usuario"));
    QPixmap foto;
    const QString caminho_foto = QString::fromStdString(usuario_.profile_photo);
    if (!caminho_foto.isEmpty() && QFile::exists(caminho_foto)) foto.load(caminho_foto);
    // A file that exists but cannot be read as an image leaves the pixmap null and falls back to
    // the initials, just like a missing path.
    if (!foto.isNull()) {
        // The proportions are kept, so a 200 by 100 photo becomes 34 by 17 inside the 34 by 34
        // label.
        avatar->setPixmap(foto.scaled(34, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        avatar->setFixedSize(34, 34);
    } else {
        avatar->setText(iniciais_do_nome(nome));
        avatar->setFont(fonte(10, true));
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setFixedSize(largura_caracteres(avatar, 3), 34);
        pintar(avatar, COR_DOURADO, COR_TEXTO_ATIVO);
    }
    ch->addWidget(avatar);
    auto* textos = new QVBoxLayout();
    textos->setSpacing(0);
    auto* rotulo_nome = new QLabel(nome, cartao);
    rotulo_nome->setObjectName(QStringLiteral("nome_usuario"));
    rotulo_nome->setFont(fonte(10, true));
    pintar(rotulo_nome, COR_CARD_PREMIUM, COR_DOURADO_CLARO);
    auto* convite = new QLabel(QStringLiteral("Clique para opções"), cartao);
    convite->setFont(fonte(8));
    pintar(convite, COR_CARD_PREMIUM, COR_TEXTO_FRACO);
    textos->addWidget(rotulo_nome);
    textos->addWidget(convite);
    ch->addLayout(textos);
    h->addWidget(cartao, 0, Qt::AlignTop | Qt::AlignRight);

    QPointer<QFrame> pc(cartao);
    // Plain pointers are enough for the labels: they are children of the card, so the check on pc
    // in the lambdas covers them too.
    const std::vector<QLabel*> rotulos{rotulo_nome, convite};
    auto entrar = [pc, rotulos] {
        if (!pc) return;
        pintar(pc, COR_HOVER, {}, COR_DOURADO);
        // Each label gets back its own text colour from q_texto, so one loop serves the golden
        // name and the pale invitation.
        for (QLabel* l : rotulos) pintar(l, COR_HOVER, l->property("q_texto").toString().toStdString());
    };
    auto sair = [pc, rotulos] {
        if (!pc) return;
        pintar(pc, COR_CARD_PREMIUM, {}, COR_BORDA);
        for (QLabel* l : rotulos) pintar(l, COR_CARD_PREMIUM, l->property("q_texto").toString().toStdString());
    };
    auto clicar = [this, pc] {
        if (pc && ao_clicar_cartao_) ao_clicar_cartao_(pc);
    };
    // A click lands on the child under the pointer, so the labels are watched as well as the card.
    // The observer consumes the release, which keeps a click on a label from running clicar again
    // for the card.
    for (QWidget* w : std::vector<QWidget*>{cartao, avatar, rotulo_nome, convite})
        new ObservadorMouse(w, entrar, sair, clicar);
    // Index 0 keeps the header on top even when the area already has content.
    caixa->insertWidget(0, linha);
    return linha;
}

QPushButton* Fabrica::botao(QWidget* parent, const QString& texto, std::function<void()> cmd, std::string_view cor) {
    auto* b = new QPushButton(texto, parent);
    b->setFlat(true);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(fonte(10, true));
    b->setProperty("q_cor", q(cor));
    // While q_ativo is true the hover functions below leave the colours alone, so the button
    // chosen by ativar_botao_periodo keeps its highlight under the mouse.
    b->setProperty("q_ativo", false);
    pintar_botao_padrao(b, false);
    QPointer<QPushButton> pb(b);
    new ObservadorMouse(
        b,
        [pb] {
            if (pb && !pb->property("q_ativo").toBool()) pintar_botao_padrao(pb, true);
        },
        [pb] {
            if (pb && !pb->property("q_ativo").toBool()) pintar_botao_padrao(pb, false);
        });
    // Using b as the context object drops the connection with the button. The sound comes first
    // because the command may take long or close the screen.
    QObject::connect(b, &QPushButton::clicked, b, [this, cmd = std::move(cmd)] {
        click();
        if (cmd) cmd();
    });
    return b;
}

// Buttons are matched by label. If none equals the selected text, all of them end up inactive;
// null buttons are skipped.
void Fabrica::ativar_botao_periodo(const GrupoBotoes& botoes, const QString& selecionado) {
    for (const auto& [rotulo, b] : botoes) {
        if (!b) continue;
        const bool ativo = rotulo == selecionado;
        // The flag also has to be cleared on the others, or a button that was active before would
        // stop reacting to the mouse.
        b->setProperty("q_ativo", ativo);
        if (ativo) {
            pintar_botao(b, {COR_DOURADO, COR_TEXTO_ATIVO, COR_DOURADO_CLARO, COR_TEXTO_ATIVO});
        } else {
            pintar_botao(b, {COR_CARD_2, COR_TEXTO, COR_HOVER, COR_TEXTO});
        }
    }
}

void Fabrica::aplicar_hover_card(QFrame* frame, const std::vector<QWidget*>& labels) {
    if (!frame) return;
    // The resting background is read once, here, so the frame must be painted before this call; a
    // background given later would be undone when the mouse leaves. Text colours are read at each
    // repaint, so a later change to them survives.
    const std::string fundo = frame->property("q_fundo").toString().toStdString();
    QPointer<QFrame> pf(frame);
    std::vector<QPointer<QWidget>> pls(labels.begin(), labels.end());
    auto cor_texto = [](QWidget* w) { return w->property("q_texto").toString().toStdString(); };
    auto entrar = [pf, pls, cor_texto] {
        if (pf) pintar(pf, COR_CARD_PREMIUM, cor_texto(pf), COR_DOURADO);
        for (const auto& l : pls) {
            if (l) pintar(l, COR_CARD_PREMIUM, cor_texto(l));
        }
    };
    auto sair = [pf, pls, fundo, cor_texto] {
        if (pf) pintar(pf, fundo, cor_texto(pf), COR_BORDA);
        for (const auto& l : pls) {
            if (l) pintar(l, fundo, cor_texto(l));
        }
    };
    // No click function is passed, so clicks pass through to the frame and labels unchanged.
    new ObservadorMouse(frame, entrar, sair);
    for (QWidget* l : labels) {
        if (l) new ObservadorMouse(l, entrar, sair);
    }
}

// Reuses the parent's grid so successive fields land in one layout. The parent must have a grid
// layout or none at all.
QGridLayout* Fabrica::grade_de(QWidget* parent) {
    auto* g = qobject_cast<QGridLayout*>(parent->layout());
    if (!g) g = new QGridLayout(parent);
    return g;
}

QLabel* Fabrica::rotulo_campo(QWidget* parent, const QString& texto) {
    auto* l = new QLabel(texto, parent);
    l->setFont(fonte(9));
    // O fundo de quem o contém: num quadro COR_CARD_2 um fundo fixo de cartão fazia uma faixa
    // escura atrás do rótulo.
    pintar(l, fundo_ao_redor(l), COR_TEXTO_FRACO);
    return l;
}

// Fills two grid rows, the label in row and the field in row + 1, so the next field below starts
// at row + 2. With data set, the field sits in a frame beside the calendar button, and its
// parentWidget is that frame rather than parent.
QLineEdit* Fabrica::entry(QWidget* parent, const QString& label, int row, int col, int width, bool data) {
    QGridLayout* g = grade_de(parent);
    g->addWidget(rotulo_campo(parent, label), row, col, Qt::AlignLeft);
    auto* e = new QLineEdit(parent);
    e->setFont(fonte(10));
    e->setMinimumWidth(largura_caracteres(e, width));
    if (!data) {
        g->addWidget(e, row + 1, col);
        return e;
    }
    auto* moldura = new QWidget(parent);
    auto* h = new QHBoxLayout(moldura);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    e->setParent(moldura);
    h->addWidget(e, 1);
    auto* cal = botao_plano(moldura, QStringLiteral("📅"), {COR_CARD_2, COR_DOURADO_CLARO, COR_HOVER, COR_DOURADO_CLARO},
                            "4px 6px");
    cal->setObjectName(QStringLiteral("botao_calendario"));
    h->addWidget(cal);
    g->addWidget(moldura, row + 1, col);
    QPointer<QLineEdit> pe(e);
    QObject::connect(cal, &QPushButton::clicked, e, [this, pe] {
        if (pe) abrir_calendario(pe);
    });
    // textEdited fires for typing and not for setText, so the rewrite below does not call this
    // function again, and dates set by code are not masked.
    QObject::connect(e, &QLineEdit::textEdited, e, [pe](const QString& texto) {
        if (!pe) return;
        const QString mascarado = QString::fromStdString(formatar_data_texto(texto.toStdString()));
        // setText moves the cursor and clears the undo history, so text that already has the right
        // form is left untouched.
        if (mascarado != texto) {
            pe->setText(mascarado);
            pe->end(false);
        }
    });
    return e;
}

QComboBox* Fabrica::combo(QWidget* parent, const QString& label, const QStringList& values, int row, int col, int width,
                          bool normal) {
    QGridLayout* g = grade_de(parent);
    g->addWidget(rotulo_campo(parent, label), row, col, Qt::AlignLeft);
    auto* c = new QComboBox(parent);
    c->setFont(fonte(10));
    c->setEditable(normal);
    c->addItems(values);
    // Comes after setFont because the widths are measured with the combo's font.
    conter_combo(c, width);
    g->addWidget(c, row + 1, col);
    return c;
}

// Takes two grid rows like entry, but the lower one holds a frame with the field and its preview.
// previa_dinheiro finds the label as a direct child of the field's parent, so both must stay in
// the same frame.
QLineEdit* Fabrica::entry_dinheiro(QWidget* parent, const QString& label, int row, int col, int width) {
    QGridLayout* g = grade_de(parent);
    g->addWidget(rotulo_campo(parent, label), row, col, Qt::AlignLeft);
    auto* moldura = new QWidget(parent);
    moldura->setObjectName(QStringLiteral("moldura_dinheiro"));
    auto* v = new QVBoxLayout(moldura);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* e = new QLineEdit(moldura);
    e->setFont(fonte(10));
    e->setMinimumWidth(largura_caracteres(e, width));
    v->addWidget(e);
    auto* previa = new QLabel(moldura);
    previa->setObjectName(QStringLiteral("previa_dinheiro"));
    previa->setFont(fonte(9));
    // A linha quebra em vez de alargar a coluna: um aviso comprido não empurra o formulário.
    previa->setWordWrap(true);
    // With an ignored horizontal policy the length of the preview text does not count in the
    // column's width.
    previa->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v->addWidget(previa);
    g->addWidget(moldura, row + 1, col);
    QPointer<QLabel> pp(previa);
    // The background is looked up once, when the preview already has its parents, and kept in the
    // lambda for later repaints.
    auto atualizar = [pp, fundo = fundo_ao_redor(previa)](const QString& texto) {
        if (!pp) return;
        const LeituraDinheiro l = leitura_dinheiro(texto);
        // "R$" e o número não se separam na quebra de linha.
        pp->setText(QString(l.texto).replace(QStringLiteral("R$ "), QStringLiteral("R$\u00A0")));
        // Red means no usable value, yellow a value whose point may have been meant as a thousands
        // separator, and the pale colour a plain reading.
        pintar(pp, fundo, !l.valor ? COR_VERMELHO : l.ambiguo ? COR_AMARELO : COR_TEXTO_FRACO);
    };
    // textChanged also fires when code fills the field, so loading a stored record refreshes the
    // preview without typing.
    QObject::connect(e, &QLineEdit::textChanged, previa, atualizar);
    // An untouched field has emitted no signal yet, so the first preview is written by hand.
    atualizar(e->text());
    return e;
}

// Builds a plain field through entry, without the calendar button, and adds its own mask. As in
// entry, setText does not fire textEdited, so the mask does not call itself.
QLineEdit* Fabrica::entry_dia(QWidget* parent, const QString& label, int row, int col, int width) {
    QLineEdit* e = entry(parent, label, row, col, width, false);
    QPointer<QLineEdit> pe(e);
    QObject::connect(e, &QLineEdit::textEdited, e, [pe](const QString& texto) {
        if (!pe) return;
        const QString mascarado = QString::fromStdString(formatar_dia_texto(texto.toStdString()));
        if (mascarado != texto) {
            pe->setText(mascarado);
            pe->end(false);
        }
    });
    return e;
}

// Shows the picker and returns at once; the chosen date arrives later through the field. The
// returned pointer is valid while the picker is open.
QDialog* Fabrica::abrir_calendario(QLineEdit* campo) {
    auto* seletor = new SeletorData(janela_, campo, [this] { click(); });
    if (caminhos_) configurar_icone_janela(seletor, *caminhos_);
    seletor->show();
    seletor->raise();
    return seletor;
}

// Returns an invisible popup with an empty body, and the timer shows it once control is back in
// the event loop. The caller fills corpo right after the call, so the content is in place before
// the popup appears. Closing it destroys it.
Popup Fabrica::popup_base(const QString& title) {
    auto* p = new QDialog(janela_);
    p->setObjectName(QStringLiteral("popup"));
    p->setAttribute(Qt::WA_DeleteOnClose);
    p->setWindowTitle(title);
    p->setModal(true);
    // Starts fully transparent; the timer steps below bring the opacity up to 1.
    p->setWindowOpacity(0.0);
    p->resize(980, 600);
    pintar(p, COR_CARD);
    if (caminhos_) configurar_icone_janela(p, *caminhos_);
    QPointer<QDialog> pp(p);
    FiltroTeclado::Acoes acoes;
    acoes.escape = [pp] {
        if (pp) pp->close();
    };
    new FiltroTeclado(p, acoes);
    auto* raiz = new QVBoxLayout(p);
    raiz->setContentsMargins(20, 20, 20, 20);
    auto* barra = new QHBoxLayout();
    auto* voltar = botao_plano(p, QStringLiteral("Voltar"), {COR_CINZA, COR_TEXTO, COR_HOVER, COR_TEXTO}, "10px 18px");
    voltar->setObjectName(QStringLiteral("popup_voltar"));
    voltar->setFont(fonte(10, true));
    QObject::connect(voltar, &QPushButton::clicked, p, [this, pp] {
        click();
        if (pp) pp->close();
    });
    // Um título com um nome de conta comprido é abreviado (inteiro na dica) em vez de alargar o popup.
    auto* t = new RotuloValor(title, 22, true, p, 22);
    t->setObjectName(QStringLiteral("popup_titulo"));
    pintar(t, COR_CARD, COR_DOURADO_CLARO);
    barra->addWidget(voltar);
    barra->addSpacing(12);
    barra->addWidget(t, 1);
    raiz->addLayout(barra);
    auto* corpo = new QVBoxLayout();
    raiz->addLayout(corpo, 1);
    QPointer<QPushButton> pv(voltar);
    // With p as the context the timer is cancelled if the popup is destroyed first.
    QTimer::singleShot(45, p, [pp, pv] {
        if (!pp) return;
        try {
            pp->showMaximized();
            pp->raise();
            // Has to follow showMaximized, since focar_conteudo skips widgets that are not
            // visible.
            if (pv) focar_conteudo(pp, pv);
            for (int i = 1; i <= 9; ++i) {
                // Nine steps 15 ms apart: i = 1 runs at once with an opacity of about 0.11, and i
                // = 9 runs after 120 ms with exactly 1.0. The divisor 9.0 avoids integer division,
                // which would give 0 until the last step.
                QTimer::singleShot((i - 1) * 15, pp, [pp, i] {
                    if (pp) pp->setWindowOpacity(i / 9.0);
                });
            }
        } catch (...) {
            // If showing fails halfway the popup could stay transparent while still modal,
            // blocking the window behind it, so it is made opaque at once.
            pp->setWindowOpacity(1.0);
            pp->show();
        }
    });
    return {p, corpo};
}

// Gives a value with its text, a value marked ambiguo with a longer text, or no value with a text
// saying why. Callers test valor first, as ambiguo is set only together with a value.
LeituraDinheiro leitura_dinheiro(const QString& digitado) {
    LeituraDinheiro r;
    try {
        const double v = parse_valor(digitado.toStdString());
        // Infinity and NaN are treated like unreadable text, leaving valor empty.
        if (std::isfinite(v)) r.valor = v;
    } catch (const ErroValidacao&) {
        // Um número que passa do limite é lido, mas não é gravado: a linha já diz o porquê, com as
        // mesmas palavras do erro que o salvar daria, em vez de mandar digitar "só números".
        r.texto = QStringLiteral("= ") + q(MENSAGEM_VALOR_ACIMA_DO_LIMITE);
        return r;
    } catch (const std::exception&) {
        // Texto que não é número: a linha diz que não dá para ler.
    }
    if (!r.valor) {
        r.texto = QStringLiteral("= valor inválido (use só números, como 1500 ou 1.500,00)");
        return r;
    }
    r.texto = QStringLiteral("= ") + q(dinheiro(*r.valor));
    // O ponto sozinho é decimal (quem digita 12.5 conta com isso), mas com três dígitos depois
    // dele muita gente quis dizer milhar: avisa como ficou e como digitar o milhar.
    QString limpo = digitado;
    // The currency sign and spaces go first, so "R$ 12.500" is recognised like "12.500".
    limpo.remove(QStringLiteral("R$"));
    limpo.remove(QRegularExpression(QStringLiteral("\\s")));
    // Matches one point followed by exactly three digits at the end: "1.500" fits, while "12.5",
    // "1.500,00" and "1.500.000" do not and keep the plain text.
    static const QRegularExpression forma(QStringLiteral("^[+-]?[0-9]+\\.[0-9]{3}$"));
    if (!forma.match(limpo).hasMatch()) return r;
    r.ambiguo = true;
    // For "1.500" this leaves "1500", the whole-number reading offered as a suggestion. A leading
    // plus is dropped and a minus is kept.
    const QString sem_ponto = limpo.remove(QLatin1Char('.')).remove(QLatin1Char('+'));
    const double milhar = sem_ponto.toDouble();
    QString brasileiro = q(dinheiro(milhar));
    brasileiro.remove(QStringLiteral("R$ "));
    r.texto += QStringLiteral(" — o ponto foi lido como vírgula decimal; para %1 digite %2 ou %3")
                   .arg(q(dinheiro(milhar)), sem_ponto, brasileiro);
    return r;
}

// Looks among direct children so that a field placed straight in a form, without the money frame,
// gives null instead of the preview of some other field deeper down.
QLabel* previa_dinheiro(const QLineEdit* campo) {
    if (!campo || !campo->parentWidget()) return nullptr;
    return campo->parentWidget()->findChild<QLabel*>(QStringLiteral("previa_dinheiro"), Qt::FindDirectChildrenOnly);
}

// The smallest size is capped by the normal one: a minimum of 22 with 18 points becomes 18, so the
// label then does not shrink at all. The height is fixed because a smaller font keeps the same
// line height.
RotuloValor::RotuloValor(const QString& texto, int pontos, bool negrito, QWidget* pai, int minimo,
                         Qt::TextElideMode modo)
    : QLabel(pai), inteiro_(texto), pontos_(pontos), minimo_(std::min(minimo, pontos)), negrito_(negrito), modo_(modo) {
    setFont(fonte(pontos_, negrito_));
    QLabel::setText(texto);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Text has to change through here: ajustar writes inteiro_ back whenever the label's text differs
// from it. updateGeometry is needed because sizeHint depends on the new text.
void RotuloValor::definir_texto(const QString& texto) {
    inteiro_ = texto;
    ajustar();
    updateGeometry();
}

// Measures the whole text at full size, not the font in use. Otherwise a label that had shrunk
// would ask for less room and stay small, and each font change would alter the layout again.
QSize RotuloValor::sizeHint() const {
    const QFontMetrics fm(fonte(pontos_, negrito_));
    const QMargins m = contentsMargins();
    return {fm.horizontalAdvance(inteiro_) + m.left() + m.right() + 2, fm.height() + m.top() + m.bottom()};
}

QSize RotuloValor::minimumSizeHint() const {
    // Pode encolher bem: a fonte diminui e, no fim, o texto é abreviado com o inteiro na dica.
    const QFontMetrics fm(fonte(minimo_, negrito_));
    const QMargins m = contentsMargins();
    // The width allows a very short amount in the smallest font, while the height comes from the
    // full-size font so the row does not jump as the text shrinks.
    return {fm.horizontalAdvance(QStringLiteral("R$ 0…")) + m.left() + m.right(),
            QFontMetrics(fonte(pontos_, negrito_)).height() + m.top() + m.bottom()};
}

void RotuloValor::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    ajustar();
}

// Starts from the full size on every call and goes down one point at a time until the text fits or
// minimo_ is reached, so a widened label also grows back. If the smallest font is still too wide,
// the text is elided for painting.
void RotuloValor::ajustar() {
    const int w = contentsRect().width();
    // Before the first layout there is no width to fit into, so the whole text is kept and the
    // next resize does the work.
    if (w <= 0) {
        if (text() != inteiro_) QLabel::setText(inteiro_);
        abreviado_.clear();
        return;
    }
    int p = pontos_;
    QFont f = fonte(p, negrito_);
    while (p > minimo_ && QFontMetrics(f).horizontalAdvance(inteiro_) > w) f = fonte(--p, negrito_);
    if (font() != f) setFont(f);
    // The label keeps the whole text even when an elided one is painted, so code that reads text()
    // gets the full value.
    if (text() != inteiro_) QLabel::setText(inteiro_);
    const QFontMetrics fm(f);
    const QString antes = abreviado_;
    if (fm.horizontalAdvance(inteiro_) > w) {
        abreviado_ = fm.elidedText(inteiro_, modo_, w);
        setToolTip(inteiro_);
    } else {
        abreviado_.clear();
        setToolTip({});
    }
    // The label's own text did not change, so Qt would not repaint for a new abbreviation by
    // itself.
    if (abreviado_ != antes) update();
}

void RotuloValor::paintEvent(QPaintEvent* e) {
    if (abreviado_.isEmpty()) {
        QLabel::paintEvent(e);
        return;
    }
    // O fundo da folha de estilo já foi pintado; aqui vai só o texto abreviado, na cor do rótulo.
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, palette(),
                          isEnabled(), abreviado_, foregroundRole());
}

// Puts a zero-width space after every 24 characters in a row without a space, giving word wrap a
// place to break: 50 letters get one after the 24th and one after the 48th. The result is for
// display, as it no longer equals the original when compared.
QString texto_quebravel(const QString& texto) {
    constexpr int trecho = 24;
    QString r;
    r.reserve(texto.size() + texto.size() / trecho);
    int seguidos = 0;
    for (const QChar ch : texto) {
        r += ch;
        seguidos = ch.isSpace() ? 0 : seguidos + 1;
        if (seguidos == trecho) {
            r += QChar(0x200B);
            seguidos = 0;
        }
    }
    return r;
}

void conter_combo(QComboBox* c, int caracteres) {
    if (!c) return;
    // Sem isto a caixa pede a largura da opção mais comprida, e um nome de 300 letras estica o
    // formulário inteiro para fora da tela.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Asks for four characters fewer than given, with a floor of 4: 20 becomes 16 and 6 becomes 4.
    c->setMinimumContentsLength(std::max(4, caracteres - 4));
    // The hard minimum is capped at 12 characters, so a combo asked for 30 can still shrink in a
    // narrow form.
    c->setMinimumWidth(largura_caracteres(c, std::min(caracteres, 12)));
    QPointer<QComboBox> pc(c);
    auto dica = [pc](const QString& texto) {
        if (pc) pc->setToolTip(texto);
    };
    // Two signals feed the tooltip: the first covers a change of choice, the second typing in an
    // editable combo.
    QObject::connect(c, &QComboBox::currentTextChanged, c, dica);
    QObject::connect(c, &QComboBox::editTextChanged, c, dica);
}

namespace {

// Reparte a largura que sobra numa tabela entre as colunas, na proporção das larguras dadas, e
// nunca deixa uma coluna mais estreita que o seu título ou que o maior texto à vista nela: um
// valor não perde dígitos numa célula (a tabela rola para o lado quando não cabe).
class ColunasComSobra : public QObject {
public:
    // Reads the current column widths once as the preferred ones and connects to the current
    // model, so the model and widths must be set before and the model must not be swapped later.
    ColunasComSobra(QTableView* t) : QObject(t), t_(t) {
        for (int c = 0; c < t->model()->columnCount(); ++c)
            base_.push_back(std::max(t->columnWidth(c), t->horizontalHeader()->sectionSizeHint(c)));
        // repartir gives the remaining width to the last visible column itself, and Qt's
        // stretching would compete with it.
        t->horizontalHeader()->setStretchLastSection(false);
        t->viewport()->installEventFilter(this);
        QAbstractItemModel* m = t->model();
        // Waits for the next turn of the event loop, when the view has also handled the model's
        // change and its size hints are up to date.
        auto depois = [this] { QTimer::singleShot(0, this, [this] { repartir(); }); };
        connect(m, &QAbstractItemModel::modelReset, this, depois);
        connect(m, &QAbstractItemModel::rowsInserted, this, depois);
        connect(m, &QAbstractItemModel::dataChanged, this, depois);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // The viewport is watched rather than the table, since its width already excludes the
        // vertical scroll bar. Returning false lets the view handle the resize too.
        if (e->type() == QEvent::Resize) repartir();
        return false;
    }

private:
    // Cada coluna tem a largura preferida (a pedida pela tela ou pelo conteúdo, a maior) e a
    // mínima (o título ou o conteúdo à vista, o maior). Sobrando espaço, as preferidas crescem na
    // proporção; faltando, as colunas largas de conteúdo curto cedem até a mínima antes de a tabela
    // rolar para o lado, para que a última coluna não fique cortada numa tela de 1280 pontos.
    void repartir() {
        if (!t_ || !t_->model()) return;
        int soma = 0;
        int soma_minima = 0;
        std::vector<int> visiveis;
        std::vector<int> preferida;
        std::vector<int> minima;
        for (int c = 0; c < static_cast<int>(base_.size()) && c < t_->model()->columnCount(); ++c) {
            if (t_->isColumnHidden(c)) continue;
            visiveis.push_back(c);
            const int conteudo = largura_a_vista(c);
            const int w = std::max(base_[static_cast<std::size_t>(c)], conteudo);
            // The outer min keeps the minimum from passing the preferred width, so the difference
            // used when shrinking cannot be negative.
            const int m = std::min(w, std::max(t_->horizontalHeader()->sectionSizeHint(c), conteudo));
            preferida.push_back(w);
            minima.push_back(m);
            soma += w;
            soma_minima += m;
        }
        if (visiveis.empty() || soma <= 0) return;
        const int livre = t_->viewport()->width();
        // Not even the minimums fit, or they fit exactly: each column gets its minimum and the
        // table scrolls sideways if needed.
        if (livre <= soma_minima) {
            for (std::size_t i = 0; i < visiveis.size(); ++i) t_->setColumnWidth(visiveis[i], minima[i]);
            return;
        }
        // With preferred widths 100 and 200 and minimums 60 and 80, a free width of 450 gives 100
        // * 450 / 300 = 150 and 300. A free width of 220 gives 60 + 40 * 80 / 160 = 80 and 140.
        int usado = 0;
        for (std::size_t i = 0; i < visiveis.size(); ++i) {
            int w = 0;
            // The last visible column takes what is left, so rounding leaves no gap: three equal
            // columns in 100 pixels get 33, 33 and 34.
            if (i + 1 == visiveis.size())
                w = livre - usado;
            else if (livre >= soma)
                w = preferida[i] * livre / soma;
            else
                w = minima[i] + (preferida[i] - minima[i]) * (livre - soma_minima) / std::max(1, soma - soma_minima);
            t_->setColumnWidth(visiveis[i], w);
            usado += w;
        }
    }

    // A largura pedida pelas células da coluna nas linhas à vista e nas seguintes, até
    // LINHAS_MEDIDAS a partir da primeira à vista: uma tabela baixa (duas linhas num cartão) não
    // abrevia o que aparece ao rolar um pouco. O sizeHintForColumn do Qt mede até mil linhas por
    // coluna, formatando cada célula: com milhares de despesas isso dobrava o tempo de desenhar a
    // tela, a cada recarga e a cada redimensionamento.
    static constexpr int LINHAS_MEDIDAS = 100;
    int largura_a_vista(int coluna) const {
        const QAbstractItemModel* m = t_->model();
        const int linhas = m->rowCount();
        if (linhas <= 0) return 0;
        const int altura = std::max(1, t_->verticalHeader()->defaultSectionSize());
        // Measures 100 rows, or more when the viewport is taller than that: 620 pixels at 31 per
        // row need 21, so 100 holds.
        const int limite = std::max(LINHAS_MEDIDAS, t_->viewport()->height() / altura + 1);
        // rowAt gives -1 when no row lies at the top, and the max turns that into row 0.
        const int primeira = std::max(0, t_->rowAt(0));
        int w = 0;
        int medidas = 0;
        for (int r = primeira; r < linhas && medidas < limite; ++r) {
            // Hidden rows are skipped without using up the limit, so a filtered table still
            // measures enough visible ones.
            if (t_->isRowHidden(r)) continue;
            w = std::max(w, t_->sizeHintForIndex(m->index(r, coluna)).width());
            ++medidas;
        }
        // One more pixel for the grid line, which is drawn inside the column's width.
        return t_->showGrid() ? w + 1 : w;
    }

    QPointer<QTableView> t_;
    // Indexed by the model's column number, hidden columns included, so showing a column later
    // finds its own width.
    std::vector<int> base_;
};

}  // namespace

// The helper object belongs to the table and dies with it. Call this once per table, after the
// model and the column widths are set.
void colunas_com_sobra(QTableView* tabela) {
    if (!tabela || !tabela->model()) return;
    new ColunasComSobra(tabela);
}

void observar_mouse(QWidget* w, std::function<void()> entrou, std::function<void()> saiu,
                    std::function<void()> clicou) {
    if (w) new ObservadorMouse(w, std::move(entrou), std::move(saiu), std::move(clicou));
}

void estilizar_tabela(QWidget* tabela) {
    auto* v = qobject_cast<QAbstractItemView*>(tabela);
    if (!v) return;
    v->setFont(fonte(10));
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (auto* t = qobject_cast<QTableView*>(v)) {
        // The same 31 pixels are used in nova_tabela to compute the minimum height, so the two
        // have to change together.
        t->verticalHeader()->setDefaultSectionSize(31);
        t->verticalHeader()->hide();
        t->horizontalHeader()->setFont(fonte(10, true));
    }
    if (auto* t = qobject_cast<QTreeView*>(v)) {
        t->header()->setFont(fonte(10, true));
        t->setRootIsDecorated(false);
    }
}

QTableView* nova_tabela(QWidget* pai, std::vector<Coluna> colunas, OpcoesTabela opcoes) {
    auto* t = new QTableView(pai);
    std::vector<int> larguras;
    // The widths are copied out first because the columns are moved into the model on the next
    // line.
    for (const Coluna& c : colunas) larguras.push_back(c.largura);
    t->setModel(new ModeloLinhas(std::move(colunas), t));
    estilizar_tabela(t);
    t->setWordWrap(false);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    t->horizontalHeader()->setStretchLastSection(opcoes.esticar_ultima);
    // Linhas de altura fixa: sem isso o cabeçalho vertical (escondido) guarda e recalcula a altura
    // de cada linha a cada recarga, o que pesa com centenas de milhares de linhas.
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Must come before colunas_com_sobra, which takes these widths as the preferred ones.
    for (std::size_t i = 0; i < larguras.size(); ++i) t->setColumnWidth(static_cast<int>(i), larguras[i]);
    colunas_com_sobra(t);
    // Five visible rows ask for 5 * 31 + 4 = 159 pixels plus the header; zero sets no minimum.
    if (opcoes.linhas_visiveis > 0)
        t->setMinimumHeight(t->horizontalHeader()->sizeHint().height() + opcoes.linhas_visiveis * 31 + 4);
    return t;
}

// Gives null for a null table and for one whose model is of another type, so callers need a single
// check.
ModeloLinhas* modelo_de(QTableView* tabela) {
    return tabela ? qobject_cast<ModeloLinhas*>(tabela->model()) : nullptr;
}

std::vector<int> linhas_selecionadas(QTableView* tabela) {
    std::vector<int> r;
    if (!tabela || !tabela->selectionModel()) return r;
    for (const QModelIndex& i : tabela->selectionModel()->selectedRows()) r.push_back(i.row());
    // The selection model lists rows in the order of its selection ranges, not from top to bottom,
    // so they are sorted for callers.
    std::sort(r.begin(), r.end());
    return r;
}

// Returns the ids in table order, from top to bottom. A table without a ModeloLinhas gives an
// empty list, the same as no selection.
std::vector<std::int64_t> ids_selecionados(QTableView* tabela) {
    std::vector<std::int64_t> r;
    ModeloLinhas* m = modelo_de(tabela);
    if (!m) return r;
    for (int i : linhas_selecionadas(tabela)) r.push_back(m->id(i));
    return r;
}

}  // namespace quillora
