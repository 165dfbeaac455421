// Base comum dos gráficos, o gráfico de barras e o anel clicável.
#include "ui/graficos.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/valores.h"
#include "ui/tema.h"

namespace quillora {

namespace {

constexpr double kPi = std::numbers::pi;

// Measures the text with the painter's current font, so the font must be set before the call. Each
// axis starts centred on the point and a side flag overrides it: a text 40 wide at x = 100 starts
// at 80 when centred, at 100 with AlignLeft and at 60 with AlignRight.
void texto_em(QPainter& p, QPointF ponto, const QString& texto, Qt::Alignment ancora) {
    // Âncora como nos desenhos em tela: o ponto é o lado (ou o centro) indicado do texto.
    const QFontMetricsF fm(p.font());
    const double w = fm.horizontalAdvance(texto);
    const double h = fm.height();
    double x = ponto.x() - w / 2;
    double y = ponto.y() - h / 2;
    if (ancora & Qt::AlignLeft) x = ponto.x();
    if (ancora & Qt::AlignRight) x = ponto.x() - w;
    if (ancora & Qt::AlignTop) y = ponto.y();
    if (ancora & Qt::AlignBottom) y = ponto.y() - h;
    // The extra pixel of width leaves slack for rounding in the measured advance.
    p.drawText(QRectF(x, y, w + 1, h), Qt::AlignLeft | Qt::AlignVCenter, texto);
}

// Takes a fraction, not a percentage: 0.1234 with one decimal gives "12.3%", with a point whatever
// the locale.
QString porcentagem(double fracao, int casas) {
    return QString::number(fracao * 100.0, 'f', casas) + QLatin1Char('%');
}

}  // namespace

// Multiplies each colour channel by the factor, drops the decimals and clamps to 0..255; above 1
// lightens, below 1 darkens. "#94a3b8" at 0.88 becomes "#828fa1". Text that is not in the
// "#rrggbb" form comes back unchanged.
QString ajustar_cor(const QString& cor, double fator) {
    if (cor.size() != 7 || !cor.startsWith(QLatin1Char('#'))) return cor;
    bool ok = false;
    const uint v = cor.mid(1).toUInt(&ok, 16);
    if (!ok) return cor;
    auto canal = [fator](uint c) { return std::clamp(static_cast<int>(c * fator), 0, 255); };
    // Padding to two digits keeps the result at seven characters: a channel of 5 is written "05".
    return QStringLiteral("#%1%2%3")
        .arg(canal((v >> 16) & 0xff), 2, 16, QLatin1Char('0'))
        .arg(canal((v >> 8) & 0xff), 2, 16, QLatin1Char('0'))
        .arg(canal(v & 0xff), 2, 16, QLatin1Char('0'));
}

QString dinheiro_curto(double valor) {
    QString t = QString::fromStdString(dinheiro(valor));
    t.remove(QStringLiteral("R$ "));
    return t;
}

// Prepares the slices: drops zero, negative and non-finite values, sorts from largest to smallest
// (ties keep their input order) and limits the list to seven entries. Indices used by the ring
// refer to this list, not to the caller's.
std::vector<ItemGrafico> itens_do_anel(const std::vector<ItemGrafico>& itens) {
    std::vector<ItemGrafico> r;
    for (const auto& i : itens) {
        if (std::isfinite(i.valor) && i.valor > 0) r.push_back(i);
    }
    std::stable_sort(r.begin(), r.end(), [](const ItemGrafico& a, const ItemGrafico& b) { return a.valor > b.valor; });
    // Seven items stay as they are. With nine, the six largest remain and the other three are
    // summed into one last entry, which may be larger than those before it.
    if (r.size() > 7) {
        double resto = 0;
        for (std::size_t i = 6; i < r.size(); ++i) resto += r[i].valor;
        r.resize(6);
        r.push_back({QStringLiteral("Outros menores"), resto, QStringLiteral("#94a3b8")});
    }
    return r;
}

// ---- Base ----

GraficoBase::GraficoBase(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    // Single shot: an animation goes on just because each step schedules the next, so a step that
    // schedules nothing ends it.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        // The step is moved out before it runs, because it may call agendar and replace proximo_
        // while it is still executing. The explicit reset is needed since a moved-from
        // std::function has no guaranteed state.
        auto passo = std::move(proximo_);
        proximo_ = {};
        try {
            if (passo) passo();
        } catch (...) {
            // Animação é enfeite: uma falha só encerra a cadeia.
            parar_animacao();
        }
    });
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

GraficoBase::~GraficoBase() = default;

// True while a step is waiting for its time; the timer is already inactive when the step itself
// runs, until it schedules another.
bool GraficoBase::animando() const {
    return timer_->isActive();
}

// Drops the pending step as well as the timer, which releases whatever the step had captured.
void GraficoBase::parar_animacao() {
    timer_->stop();
    proximo_ = {};
}

// A visible widget uses its real width, at least 1. A hidden one may not have been laid out yet,
// so it gets at least the given minimum: 100 px hidden with a minimum of 420 counts as 420.
double GraficoBase::largura(int minimo) const {
    return isVisible() ? std::max(width(), 1) : std::max(width(), minimo);
}

double GraficoBase::altura(int minimo) const {
    return isVisible() ? std::max(height(), 1) : std::max(height(), minimo);
}

// Called first by both desenhar methods, so that no step of the previous chart runs over new data
// and an old empty message does not linger.
void GraficoBase::novo_desenho() {
    parar_animacao();
    mensagem_vazia_.clear();
}

// Holds one pending step: a new call replaces the waiting one and restarts the countdown.
void GraficoBase::agendar(int ms, std::function<void()> passo) {
    proximo_ = std::move(passo);
    timer_->start(ms);
}

void GraficoBase::desenhar_titulo(QPainter& p) const {
    p.setFont(fonte(12, true));
    p.setPen(qcolor(COR_TEXTO));
    texto_em(p, {18, 18}, titulo_, Qt::AlignLeft | Qt::AlignVCenter);
}

void GraficoBase::desenhar_vazio(QPainter& p, QPointF centro) const {
    p.setFont(fonte(12, true));
    p.setPen(qcolor(COR_TEXTO_FRACO));
    texto_em(p, centro, mensagem_vazia_, Qt::AlignCenter);
}

// A failing callback is swallowed here, so the selection that triggered it still completes.
void GraficoBase::tocar_click() const {
    try {
        if (click_) click_();
    } catch (...) {
    }
}

// ---- Barras ----

GraficoBarras::GraficoBarras(QWidget* parent) : GraficoBase(parent) {
    setMinimumSize(200, 160);
}

// Works on a copy, in which non-finite values become 0. An empty list, or one with nothing but
// zeros, leads to the empty message; negative values count by their size.
void GraficoBarras::desenhar(const QString& titulo, const std::vector<ItemGrafico>& itens) {
    novo_desenho();
    titulo_ = titulo;
    itens_ = itens;
    double maior = 0;
    for (auto& i : itens_) {
        if (!std::isfinite(i.valor)) i.valor = 0;
        maior = std::max(maior, std::abs(i.valor));
    }
    if (itens_.empty() || !(maior > 0)) mensagem_vazia_ = QStringLiteral("Sem dados");
    update();
}

// Computes the bar from the widget's current size, so it follows resizes. At 420 by 220 with four
// items each slot is 85 wide, the bar 40.8, and the first is centred at x = 94.5. An index out of
// range or an all-zero chart gives an empty rectangle.
QRectF GraficoBarras::retangulo_barra(std::size_t i) const {
    const double w = largura(420), h = altura(220);
    const double left = 52, right = w - 28, top = 54, bottom = h - 48;
    double maior = 0;
    for (const auto& it : itens_) maior = std::max(maior, std::abs(it.valor));
    if (!(maior > 0) || i >= itens_.size()) return {};
    // The 18% of headroom leaves room for the value above the tallest bar: of 118 px of plot
    // height it takes 100.
    const double maxv = maior * 1.18;
    const double gap = (right - left) / std::max<double>(1, static_cast<double>(itens_.size()));
    const double bw = std::min(82.0, std::max(34.0, gap * 0.48));
    const double cx = left + gap * static_cast<double>(i) + gap / 2;
    // The height uses the absolute value, so a negative item also rises from the baseline; its
    // label keeps the sign.
    const double alt = (bottom - top) * std::abs(itens_[i].valor) / maxv;
    return QRectF(QPointF(cx - bw / 2, bottom - alt), QPointF(cx + bw / 2, bottom));
}

void GraficoBarras::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = largura(420), h = altura(220);
    desenhar_titulo(p);
    if (sem_dados()) {
        desenhar_vazio(p, {w / 2, h / 2});
        return;
    }
    // These margins, the size minimums and the 1.18 below must match retangulo_barra, or the bars
    // would no longer agree with the axis and its values.
    const double left = 52, right = w - 28, top = 54, bottom = h - 48;
    double maior = 0;
    for (const auto& it : itens_) maior = std::max(maior, std::abs(it.valor));
    const double maxv = maior * 1.18;
    p.setPen(QPen(QColor("#334155"), 1));
    p.drawLine(QPointF(left, bottom), QPointF(right, bottom));
    p.drawLine(QPointF(left, top), QPointF(left, bottom));
    p.setFont(fonte(8));
    // Grid lines at zero, half and full scale; with a height of 220 they fall at y = 172, 113 and
    // 54.
    for (double v : {0.0, maxv / 2, maxv}) {
        const double y = bottom - (bottom - top) * v / maxv;
        p.setPen(QPen(QColor("#1f2f49"), 1));
        p.drawLine(QPointF(left, y), QPointF(right, y));
        p.setPen(qcolor(COR_TEXTO_FRACO));
        texto_em(p, {8, y}, dinheiro_curto(v), Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (std::size_t i = 0; i < itens_.size(); ++i) {
        const QRectF r = retangulo_barra(i);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#020617"));
        p.drawRect(r.translated(2, 2));
        p.setBrush(QColor(itens_[i].cor));
        p.drawRect(r);
        // The highlight covers the top 10 px and stops at the baseline, so it does not spill below
        // a shorter bar.
        QRectF brilho(r.topLeft(), QPointF(r.right(), std::min(r.top() + 10, bottom)));
        p.setBrush(QBrush(Qt::white, Qt::Dense4Pattern));
        p.drawRect(brilho);
        p.setBrush(Qt::NoBrush);
        p.setFont(fonte(8, true));
        p.setPen(qcolor(COR_TEXTO));
        texto_em(p, {r.center().x(), r.top() - 12}, dinheiro_curto(itens_[i].valor), Qt::AlignCenter);
        p.setFont(fonte(8));
        p.setPen(qcolor(COR_TEXTO_FRACO));
        texto_em(p, {r.center().x(), bottom + 18}, itens_[i].nome.left(16), Qt::AlignHCenter | Qt::AlignTop);
    }
}

// ---- Anel ----

GraficoPizza::GraficoPizza(QWidget* parent) : GraficoBase(parent) {
    // Without tracking, Qt sends move events just while a button is held, and the hand cursor
    // would not appear on hover.
    setMouseTracking(true);
    setMinimumSize(200, 160);
}

// Rebuilds the slices and their total, then redraws, with the glow if asked. The selection is kept
// by position, not by item: after new data the same index may be another item, and an index that
// no longer fits falls back to 0.
void GraficoPizza::desenhar(const QString& titulo, const std::vector<ItemGrafico>& itens, bool animar) {
    novo_desenho();
    // Stopping the timer does not clear the frame number; without this a glow cut short would stay
    // painted.
    frame_brilho_ = -1;
    titulo_ = titulo;
    itens_ = itens_do_anel(itens);
    total_ = 0;
    for (const auto& i : itens_) total_ += i.valor;
    if (!(total_ > 0)) {
        itens_.clear();
        mensagem_vazia_ = QStringLiteral("Sem dados");
        update();
        return;
    }
    if (selecionado_ < 0 || selecionado_ >= static_cast<int>(itens_.size())) selecionado_ = 0;
    update();
    if (animar) brilho(0);
}

// Wraps any index into the list, so callers may step past either end: with five items, -1 selects
// 4 and 7 selects 2. An empty chart ignores the call. A glow in progress restarts from its first
// frame.
void GraficoPizza::selecionar(int indice) {
    if (itens_.empty()) return;
    try {
        const int n = static_cast<int>(itens_.size());
        selecionado_ = ((indice % n) + n) % n;
        tocar_click();
        parar_animacao();
        update();
        brilho(0);
    } catch (...) {
    }
}

// Draws frames 0 to 11, one every 28 ms, each scheduling the next. The call for frame 12, about
// 336 ms after the start, sets -1, which paintEvent takes as no glow.
void GraficoPizza::brilho(int frame) {
    if (frame >= 12) {
        frame_brilho_ = -1;
        update();
        return;
    }
    frame_brilho_ = frame;
    update();
    agendar(28, [this, frame] { brilho(frame + 1); });
}

// Single source of the ring and legend positions for both painting and hit testing, so clicks land
// on what is drawn.
GraficoPizza::Geometria GraficoPizza::geometria() const {
    Geometria g;
    g.w = largura(390);
    g.h = altura(220);
    // O anel encolhe antes de a legenda passar por cima dele: numa moldura estreita (um terço de
    // uma tela de notebook) a legenda fica com ao menos 150 px ao lado do anel.
    constexpr double legenda_minima = 150.0;
    // The ring takes the tightest of the limits by height, by width, by the 205 cap and by the
    // room the legend needs, but at least 80. At 390 by 220 these are 142, 156, 205 and 192, so
    // the size is 142.
    const int size =
        std::max(80, static_cast<int>(std::min({g.h - 78, g.w * 0.4, 205.0, g.w - 28.0 - 20.0 - legenda_minima})));
    g.caixa = QRectF(28, 48, size, size);
    g.centro = g.caixa.center();
    g.raio_externo = size / 2.0;
    g.raio_interno = size * 0.48 / 2.0;
    // Prefers 52% of the width, pulls left to leave 225 px for the legend, and in the end keeps 20
    // px clear of the ring. A width of 390 gives 190, by that last rule; 800 by 400 gives 416.
    g.x_legenda = static_cast<int>(
        std::max(g.caixa.right() + 20, std::min(g.w - 225, std::max(g.caixa.right() + 30, g.w * 0.52))));
    return g;
}

// Finds the slice under a point. The hole does not count, but 10 px beyond the outer edge do,
// which makes the rim easier to hit.
std::optional<int> GraficoPizza::fatia_em(QPointF ponto) const {
    if (itens_.empty() || !(total_ > 0)) return std::nullopt;
    const Geometria g = geometria();
    const double dx = ponto.x() - g.centro.x(), dy = ponto.y() - g.centro.y();
    const double d = std::hypot(dx, dy);
    if (d < g.raio_interno || d > g.raio_externo + 10) return std::nullopt;
    // Screen y grows downwards, so atan2 already runs clockwise, from three o'clock. Adding 90
    // moves zero to noon, where the slices start, and 360 with fmod keeps the result in 0..360: a
    // point straight to the left gives 180 + 90 + 360 = 630, hence 270.
    const double angulo = std::fmod(std::atan2(dy, dx) * 180.0 / kPi + 90.0 + 360.0, 360.0);
    double inicio = 0;
    for (std::size_t i = 0; i < itens_.size(); ++i) {
        const double extensao = 360.0 * itens_[i].valor / total_;
        if (angulo >= inicio && angulo < inicio + extensao) return static_cast<int>(i);
        inicio += extensao;
    }
    // Reached when rounding leaves the sum of the extents just short of 360 and the angle falls in
    // that gap, right beside the start of the first slice.
    return 0;
}

std::optional<int> GraficoPizza::linha_legenda_em(QPointF ponto) const {
    if (itens_.empty()) return std::nullopt;
    const Geometria g = geometria();
    for (std::size_t i = 0; i < itens_.size(); ++i) {
        // The same start and 23 px step as the legend in paintEvent; both must change together.
        // Each row is 23 px tall, so neighbours meet without a dead strip: the third one spans y =
        // 92 to 115.
        const double y = 58 + 23.0 * static_cast<double>(i);
        const QRectF linha(QPointF(g.x_legenda - 8, y - 12), QPointF(g.w - 12, y + 11));
        if (linha.contains(ponto)) return static_cast<int>(i);
    }
    return std::nullopt;
}

QString GraficoPizza::texto_detalhe() const {
    if (itens_.empty() || selecionado_ >= static_cast<int>(itens_.size())) return {};
    const auto& it = itens_[static_cast<std::size_t>(selecionado_)];
    return QStringLiteral("%1: %2 • %3")
        .arg(it.nome, QString::fromStdString(dinheiro(it.valor)), porcentagem(it.valor / total_, 2));
}

void GraficoPizza::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Geometria g = geometria();
    if (sem_dados() || itens_.empty()) {
        desenhar_titulo(p);
        desenhar_vazio(p, {g.w / 2, g.h / 2});
        return;
    }
    const int sel = selecionado_ < static_cast<int>(itens_.size()) ? selecionado_ : 0;
    // Sombra deslocada sob o anel.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#020617"));
    p.drawEllipse(g.caixa.translated(5, 7));
    // Fatias, no sentido horário a partir do meio-dia (no Qt os ângulos crescem no anti-horário).
    double inicio = 0;
    double inicio_sel = 0, extensao_sel = 0;
    for (std::size_t i = 0; i < itens_.size(); ++i) {
        const double extensao = 360.0 * itens_[i].valor / total_;
        const bool eh_sel = static_cast<int>(i) == sel;
        // The selected slice is slightly lightened and the others darkened, so it stands out
        // before the arc is drawn.
        p.setBrush(QColor(ajustar_cor(itens_[i].cor, eh_sel ? 1.08 : 0.88)));
        p.setPen(QPen(qcolor(COR_CARD), 1.0));
        // A full-circle pie would still show its radius line, so a single item is drawn as a plain
        // ellipse.
        if (itens_.size() == 1) {
            p.drawEllipse(g.caixa);
        } else {
            // Qt counts angles in sixteenths of a degree from three o'clock, and a negative span
            // runs clockwise. A first slice of one quarter starts at 90 * 16 = 1440 and spans
            // -1440.
            p.drawPie(g.caixa, static_cast<int>(std::lround((90.0 - inicio) * 16)),
                      -static_cast<int>(std::lround(extensao * 16)));
        }
        if (eh_sel) {
            inicio_sel = inicio;
            extensao_sel = extensao;
        }
        inicio += extensao;
    }
    // Arco claro na borda externa da fatia escolhida.
    p.setBrush(Qt::NoBrush);
    p.setPen(
        QPen(QColor(ajustar_cor(itens_[static_cast<std::size_t>(sel)].cor, 1.45)), 4.0, Qt::SolidLine, Qt::FlatCap));
    // Drawn after the loop so that no neighbouring slice covers it. The 2 px inset is half the pen
    // width, which keeps the stroke inside the ring's edge.
    p.drawArc(g.caixa.adjusted(2, 2, -2, -2), static_cast<int>(std::lround((90.0 - inicio_sel) * 16)),
              -static_cast<int>(std::lround(extensao_sel * 16)));
    // Furo central com o contorno fino.
    const QRectF furo(g.centro.x() - g.raio_interno, g.centro.y() - g.raio_interno, 2 * g.raio_interno,
                      2 * g.raio_interno);
    p.setPen(Qt::NoPen);
    p.setBrush(qcolor(COR_CARD));
    // The slices reach the centre; this disc in the card colour is what turns them into a ring, so
    // it must come after them.
    p.drawEllipse(furo);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor("#24344f"), 2.0));
    p.drawEllipse(furo.adjusted(1.5, 1.5, -1.5, -1.5));
    // Brilho da animação.
    if (frame_brilho_ >= 0) {
        // The circle grows from 2 px outside the ring at frame 0 to 19.6 px at frame 11, turning
        // from gold to white at frame 6.
        const double cresce = 2 + 1.6 * frame_brilho_;
        p.setPen(QPen(frame_brilho_ <= 5 ? qcolor(COR_DOURADO_CLARO) : QColor("#ffffff"), 1.0));
        p.drawEllipse(g.caixa.adjusted(-cresce, -cresce, cresce, cresce));
    }
    desenhar_titulo(p);
    // Centro: participação, valor e o convite ao clique.
    const auto& it = itens_[static_cast<std::size_t>(sel)];
    // Os textos do centro diminuem até caber no furo do anel (valores de bilhões, anel pequeno).
    const double furo_util = 2.0 * g.raio_interno - 6.0;
    // Shrinks the font one point at a time until the text fits or the minimum is reached, and
    // leaves it set on the painter, where texto_em measures with it. A ring of size 142 leaves
    // about 62 px for the text.
    auto fonte_que_cabe = [&p, furo_util](const QString& texto, int pontos, int minimo) {
        QFont f = fonte(pontos, true);
        while (pontos > minimo && QFontMetrics(f).horizontalAdvance(texto) > furo_util) f = fonte(--pontos, true);
        p.setFont(f);
    };
    const QString parte = porcentagem(it.valor / total_, 1);
    const QString valor = QString::fromStdString(dinheiro(it.valor));
    fonte_que_cabe(parte, 13, 8);
    p.setPen(QColor(ajustar_cor(it.cor, 1.25)));
    texto_em(p, {g.centro.x(), g.centro.y() - 16}, parte, Qt::AlignCenter);
    fonte_que_cabe(valor, 8, 5);
    p.setPen(qcolor(COR_DOURADO_CLARO));
    texto_em(p, {g.centro.x(), g.centro.y() + 4}, valor, Qt::AlignCenter);
    p.setFont(fonte(7, true));
    p.setPen(qcolor(COR_TEXTO_FRACO));
    texto_em(p, {g.centro.x(), g.centro.y() + 21}, QStringLiteral("clique"), Qt::AlignCenter);
    // Legenda.
    for (std::size_t i = 0; i < itens_.size(); ++i) {
        const double y = 58 + 23.0 * static_cast<double>(i);
        if (static_cast<int>(i) == sel) {
            p.setPen(QPen(QColor("#36527d"), 1));
            p.setBrush(QColor("#1b2b46"));
            p.drawRect(QRectF(QPointF(g.x_legenda - 8, y - 12), QPointF(g.w - 12, y + 13)));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(itens_[i].cor));
        p.drawEllipse(QRectF(g.x_legenda, y - 6.5, 13, 13));
        p.setFont(fonte(8, true));
        p.setPen(qcolor(COR_TEXTO));
        // O nome cabe entre a bolinha e a porcentagem; o que passar vira reticências.
        const int espaco_nome = std::max(20, static_cast<int>(g.w - 18 - 58 - (g.x_legenda + 20)));
        // The name is first cut to 24 characters, then elided to the room left after 58 px are
        // reserved for the percentage: at a width of 390, 104 px.
        texto_em(p, {g.x_legenda + 20, y},
                 p.fontMetrics().elidedText(itens_[i].nome.left(24), Qt::ElideRight, espaco_nome),
                 Qt::AlignLeft | Qt::AlignVCenter);
        p.setPen(qcolor(COR_DOURADO_CLARO));
        texto_em(p, {g.w - 18, y}, porcentagem(itens_[i].valor / total_, 2), Qt::AlignRight | Qt::AlignVCenter);
    }
    p.setFont(fonte(9, true));
    p.setPen(qcolor(COR_DOURADO_CLARO));
    texto_em(p, {g.w / 2, g.h - 17}, texto_detalhe(), Qt::AlignCenter);
}

// The ring is tested before the legend, so where the two areas overlap the slice wins. A click
// outside both changes nothing.
void GraficoPizza::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    std::optional<int> alvo = fatia_em(e->position());
    if (!alvo) alvo = linha_legenda_em(e->position());
    if (alvo) selecionar(*alvo);
}

void GraficoPizza::mouseMoveEvent(QMouseEvent* e) {
    // Uses the same tests as the click, so the hand shows exactly where a left click would select
    // something.
    const bool sobre = fatia_em(e->position()).has_value() || linha_legenda_em(e->position()).has_value();
    setCursor(sobre ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void GraficoPizza::leaveEvent(QEvent*) {
    setCursor(Qt::ArrowCursor);
}

}  // namespace quillora
