// Os dois gráficos da série histórica: a evolução da tela inicial e a linha da tela de gráficos.
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

#include "core/datas.h"
#include "core/valores.h"
#include "ui/graficos.h"
#include "ui/tema.h"

namespace quillora {

namespace {

// Faixa do eixo vertical dos gráficos de histórico: do menor ao maior valor das séries, sempre
// incluindo o zero embaixo e pelo menos 1 em cima (sem pontos, de 0 a 1).
template <typename Pontos, typename Valores>
std::pair<double, double> faixa_do_eixo(const Pontos& pontos, Valores valores) {
    // The first value seeds both extremes, so no limit is taken from the starting zeros until the
    // return line widens the range.
    double maior = 0, menor = 0;
    bool primeiro = true;
    for (const auto& pt : pontos) {
        for (double v : valores(pt)) {
            if (primeiro) {
                maior = menor = v;
                primeiro = false;
            }
            maior = std::max(maior, v);
            menor = std::min(menor, v);
        }
    }
    // The pair is lower, then upper, the order that both std::tie calls unpack. Values from 200 to
    // 500 give 0 to 500; values all equal to -50 give -50 to 1. The lower end is at most 0 and the
    // upper at least 1, so they differ by at least 1.
    return {std::min(0.0, menor), std::max(1.0, maior)};
}

// The anchor names the part of the text that sits on the point; without a horizontal or vertical
// flag the text is centred on it in that direction. The size is measured with the painter's
// current font, so the caller must set the font first.
void texto_ancorado(QPainter& p, QPointF ponto, const QString& texto, Qt::Alignment ancora) {
    const QFontMetricsF fm(p.font());
    const double w = fm.horizontalAdvance(texto);
    const double h = fm.height();
    double x = ponto.x() - w / 2;
    double y = ponto.y() - h / 2;
    if (ancora & Qt::AlignLeft) x = ponto.x();
    if (ancora & Qt::AlignRight) x = ponto.x() - w;
    if (ancora & Qt::AlignTop) y = ponto.y();
    // The anchor is already worked into x and y, so the text is drawn from the left of its own
    // rectangle; the extra pixel leaves room for a fractional width.
    p.drawText(QRectF(x, y, w + 1, h), Qt::AlignLeft | Qt::AlignVCenter, texto);
}

// Caminho suavizado pelos pontos médios, os pontos servindo de controle (a mesma curva das
// linhas "suaves" dos desenhos em tela): passa pelas pontas e arredonda as quinas.
QPainterPath caminho_suave(const std::vector<QPointF>& pts) {
    QPainterPath c;
    if (pts.empty()) return c;
    c.moveTo(pts.front());
    // The loop below needs at least three points to run, so a pair is joined here by a straight
    // line. A single point leaves a path with a start and nothing to stroke.
    if (pts.size() == 2) {
        c.lineTo(pts[1]);
        return c;
    }
    // With four points P0 to P3, the first curve runs to the middle of P1 and P2 with P1 as
    // control, and the second ends on P3 with P2 as control. Inner points merely pull the curve,
    // so it can pass beside the dots drawn on them.
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        const QPointF meio = (pts[i] + pts[i + 1]) / 2.0;
        c.quadTo(pts[i], i + 2 == pts.size() ? pts[i + 1] : meio);
    }
    return c;
}

// Acrescenta a última linha quando o afinamento não terminou nela (pela data).
void garantir_ultima(std::vector<PontoEvolucao>& pts, const std::vector<PontoEvolucao>& linhas) {
    if (!linhas.empty() && (pts.empty() || pts.back().data != linhas.back().data)) pts.push_back(linhas.back());
}

// Keeps rows 0, passo, 2*passo and so on. The step must be at least 1, as a step of 0 would loop
// forever; callers ensure it with std::max.
std::vector<PontoEvolucao> a_cada(const std::vector<PontoEvolucao>& linhas, std::size_t passo) {
    std::vector<PontoEvolucao> r;
    for (std::size_t i = 0; i < linhas.size(); i += passo) r.push_back(linhas[i]);
    return r;
}

QString data_br(const std::string& iso) {
    // Text that does not parse as an ISO date is shown as it came instead of being converted.
    if (ler_data_iso(iso)) return QString::fromStdString(iso_para_br(iso));
    return QString::fromStdString(iso);
}

// Projects p on the line through a and b and clamps the result to the segment, so beyond an end
// the distance is to that end. With a (0,0), b (10,0) and p (13,4), t is 1.3, clamped to 1, and
// the distance is 5.
double distancia_segmento(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double l2 = QPointF::dotProduct(ab, ab);
    // Two equal points give a zero length; t stays 0 and the distance is to a, without dividing by
    // zero.
    double t = l2 > 0 ? QPointF::dotProduct(p - a, ab) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + ab * t;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

QString texto_padrao_evolucao() {
    return QStringLiteral("Clique em uma barra ou ponto para ver os detalhes aqui");
}
QString texto_padrao_linha() {
    return QStringLiteral("Clique em uma linha/legenda para destacar");
}

struct Serie {
    const char* nome;
    std::string_view cor;
};
// The index is the series number used by valor, destacar, serie_em and the legend. Changing the
// order here means changing valor too, or names and colours would go with the wrong numbers.
const Serie SERIES[3] = {{"Saldo", COR_VERDE}, {"Dívidas", COR_VERMELHO}, {"Limite disponível", COR_DOURADO_CLARO}};

}  // namespace

std::vector<PontoEvolucao> afinar_pontos_evolucao(const std::vector<PontoEvolucao>& linhas, int dias) {
    if (linhas.empty()) return {};
    const std::size_t alvo = dias <= 90 ? 7 : 12;
    // The division rounds down, so the target is approximate. For 30 rows and a target of 7 the
    // step is 4: rows 0, 4, up to 28 give 8 points, and the last row makes 9. The lower limit of 1
    // covers series shorter than the target.
    std::vector<PontoEvolucao> pts = a_cada(linhas, std::max<std::size_t>(1, linhas.size() / alvo));
    garantir_ultima(pts, linhas);
    if (pts.size() > 14) {
        pts = a_cada(pts, std::max<std::size_t>(1, pts.size() / 12));
        garantir_ultima(pts, linhas);
    }
    return pts;
}

std::vector<PontoEvolucao> afinar_pontos_linha(const std::vector<PontoEvolucao>& linhas) {
    if (linhas.size() <= 220) return linhas;
    // For 1000 rows the step is 4, which keeps 250 rows ending at index 996, and the last row is
    // then added. Up to 439 rows the step is still 1 and all rows stay.
    std::vector<PontoEvolucao> pts = a_cada(linhas, std::max<std::size_t>(1, linhas.size() / 220));
    garantir_ultima(pts, linhas);
    return pts;
}

// ---- Evolução ----

GraficoEvolucao::GraficoEvolucao(QWidget* parent) : GraficoBase(parent) {
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    setMinimumSize(300, 200);
    info_ = texto_padrao_evolucao();
}

void GraficoEvolucao::desenhar(const std::vector<PontoEvolucao>& linhas, int dias, const QString& rotulo_periodo,
                               bool animar) {
    // Ends the old chain before any state changes, so a pending frame of the previous drawing
    // cannot alter fator_ afterwards.
    novo_desenho();
    titulo_ = QStringLiteral("Evolução financeira");
    dias_ = dias;
    rotulo_ = rotulo_periodo;
    info_ = texto_padrao_evolucao();
    pontos_ = afinar_pontos_evolucao(linhas, dias);
    // An interrupted animation may have left a partial factor; a still drawing needs the full
    // height.
    fator_ = 1.0;
    if (pontos_.empty()) {
        mensagem_vazia_ = QStringLiteral("Sem dados");
        update();
        return;
    }
    // The axis range comes from the thinned points, the ones that are drawn. The net value is
    // included because it can be lower than both bars, for example a balance of 100 with a debt of
    // 400 gives -300.
    std::tie(minv_, maxv_) = faixa_do_eixo(pontos_, [](const auto& pt) {
        return std::array<double, 3>{pt.saldo_total, pt.divida_total, pt.liquido()};
    });
    if (!animar) {
        update();
        return;
    }
    // Quadros 1 a 16, 18 ms entre eles, com as barras e a linha crescendo do valor mais baixo.
    quadro(1);
}

// Each frame schedules the next, with fator_ going from 1/16 to exactly 1.0 in frame 16, where the
// chain stops. The 15 waits of 18 ms add up to about 270 ms.
void GraficoEvolucao::quadro(int f) {
    fator_ = f / 16.0;
    update();
    if (f < 16) agendar(18, [this, f] { quadro(f + 1); });
}

// Computed afresh from the current size on each call, so painting and hit testing share the same
// layout after a resize.
GraficoEvolucao::Area GraficoEvolucao::area() const {
    Area a{};
    a.w = largura(820);
    a.h = altura(315);
    a.left = 78;
    a.right = a.w - 34;
    a.top = 62;
    a.bottom = a.h - 68;
    // Counting at least one group avoids a division by zero when there are no points.
    a.grupo = (a.right - a.left) / std::max<double>(1, static_cast<double>(pontos_.size()));
    // Each bar takes 22% of its group, kept between 10 and 32 pixels. At a width of 820 with 10
    // points, the group is 70.8 wide and the bar about 15.6.
    a.barra = std::max(10.0, std::min(32.0, a.grupo * 0.22));
    return a;
}

double GraficoEvolucao::centro_x(int i) const {
    const Area a = area();
    return a.left + a.grupo * i + a.grupo / 2;
}

// The font, the text and the anchor at 18, 40 must match what paintEvent draws for the label,
// since area_info uses this rectangle to avoid an overlap.
QRectF GraficoEvolucao::area_periodo() const {
    if (rotulo_.isEmpty()) return {};
    const QFontMetricsF fm(fonte(9, true));
    const QString texto = QStringLiteral("Período selecionado: %1").arg(rotulo_);
    return {18, 40 - fm.height() / 2, fm.horizontalAdvance(texto) + 1, fm.height()};
}

QRectF GraficoEvolucao::area_info() const {
    const Area a = area();
    const QFontMetricsF fm(fonte(9, true));
    const double w = fm.horizontalAdvance(info_) + 1;
    // The right edge stays 8 pixels inside the plot and the text is centred 18 pixels above its
    // top. The width follows the current text, so a click on a period can change the position.
    QRectF r(a.right - 8 - w, a.top - 18 - fm.height() / 2, w, fm.height());
    // Num quadro estreito (a janela de 1280 pixels) a dica encostava no "Período selecionado" e as
    // duas se sobrepunham: desce para a linha de baixo, ainda acima do gráfico.
    const QRectF periodo = area_periodo();
    // Fewer than 12 pixels between the two texts counts as a collision. An empty rectangle means
    // no period label, so nothing has to be avoided.
    if (!periodo.isEmpty() && r.left() < periodo.right() + 12) r.moveTop(periodo.bottom());
    return r;
}

std::optional<int> GraficoEvolucao::periodo_em(QPointF ponto) const {
    if (pontos_.empty()) return std::nullopt;
    const Area a = area();
    for (std::size_t i = 0; i < pontos_.size(); ++i) {
        const double cx = centro_x(static_cast<int>(i));
        // The whole column is clickable, not just the painted bars, so a very short bar can still
        // be hit. It covers 84% of the group width, leaving a gap between neighbours, and reaches
        // 28 pixels below the axis to take in the date label.
        const QRectF r(QPointF(cx - a.grupo * 0.42, a.top), QPointF(cx + a.grupo * 0.42, a.bottom + 28));
        if (r.contains(ponto)) return static_cast<int>(i);
    }
    return std::nullopt;
}

void GraficoEvolucao::mostrar_periodo(int i) {
    // An index out of range leaves the current text as it is.
    if (i < 0 || i >= static_cast<int>(pontos_.size())) return;
    const auto& pt = pontos_[static_cast<std::size_t>(i)];
    // The four values go in through a single arg call, which replaces the markers in one pass, so
    // a percent sign inside a value is not taken for another marker.
    info_ = QStringLiteral("%1 • Saldo %2 • Dívidas %3 • Líquido %4")
                .arg(data_br(pt.data), QString::fromStdString(dinheiro(pt.saldo_total)),
                     QString::fromStdString(dinheiro(pt.divida_total)), QString::fromStdString(dinheiro(pt.liquido())));
    update();
}

void GraficoEvolucao::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    desenhar_titulo(p);
    if (!rotulo_.isEmpty()) {
        p.setFont(fonte(9, true));
        p.setPen(qcolor(COR_TEXTO_FRACO));
        texto_ancorado(p, {18, 40}, QStringLiteral("Período selecionado: %1").arg(rotulo_), Qt::AlignLeft);
    }
    if (sem_dados()) {
        desenhar_vazio(p, {430, 170});
        return;
    }
    const Area a = area();
    const double faixa = std::max(1.0, maxv_ - minv_);
    // Growth g moves a value from the bottom of the axis to its real place. With an axis from -100
    // to 300, a value of 100 at g 0.5 is drawn as 0, a quarter of the way up; at g 1 it is halfway
    // up.
    auto y_de = [&](double v, double g) {
        return a.bottom - (a.bottom - a.top) * (minv_ + (v - minv_) * g - minv_) / faixa;
    };
    // The zero line ignores the growth factor, so it stays still during the animation.
    const double y_zero = a.bottom - (a.bottom - a.top) * (0 - minv_) / faixa;
    p.setPen(QPen(QColor("#334155"), 1));
    p.drawLine(QPointF(a.left, a.bottom), QPointF(a.right, a.bottom));
    p.drawLine(QPointF(a.left, a.top), QPointF(a.left, a.bottom));
    QPen tracejado(QColor("#475569"), 1);
    tracejado.setDashPattern({3, 3});
    p.setPen(tracejado);
    p.drawLine(QPointF(a.left, y_zero), QPointF(a.right, y_zero));
    p.setFont(fonte(8));
    // Grid lines and their amounts use full growth, so the scale does not move while the bars
    // grow.
    for (double v : {minv_, (minv_ + maxv_) / 2, maxv_}) {
        const double y = y_de(v, 1.0);
        p.setPen(QPen(QColor("#1f2f49"), 1));
        p.drawLine(QPointF(a.left, y), QPointF(a.right, y));
        p.setPen(qcolor(COR_TEXTO_FRACO));
        texto_ancorado(p, {12, y}, dinheiro_curto(v), Qt::AlignLeft | Qt::AlignVCenter);
    }
    p.setFont(fonte(9, true));
    p.setPen(qcolor(COR_DOURADO_CLARO));
    // This font must be the one area_info measures with, or the text would not fit its rectangle.
    p.drawText(area_info(), Qt::AlignLeft | Qt::AlignVCenter, info_);

    auto barra = [&](double x0, double x1, double v, const char* cor, const char* cor_brilho) {
        const double yv = y_de(v, fator_);
        // Sorting the two heights keeps the rectangle valid for values below zero. With a negative
        // axis minimum, early frames also place positive bars below the zero line, until the
        // growth carries them past it.
        const QRectF r(QPointF(x0, std::min(yv, y_zero)), QPointF(x1, std::max(yv, y_zero)));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(cor));
        p.drawRect(r);
        p.setBrush(QColor(cor_brilho));
        // The lighter strip is 8 pixels high at the top of the bar, cut to the bar's height when
        // that is smaller.
        p.drawRect(QRectF(r.topLeft(), QPointF(r.right(), std::min(r.top() + 8, r.bottom()))));
    };
    std::vector<QPointF> linha;
    for (std::size_t i = 0; i < pontos_.size(); ++i) {
        const auto& pt = pontos_[i];
        const double cx = centro_x(static_cast<int>(i));
        // The balance bar ends 3 pixels left of the centre and the debt bar starts 3 pixels right
        // of it, leaving 6 pixels between them.
        barra(cx - a.barra - 3, cx - 3, pt.saldo_total, "#22c55e", "#86efac");
        barra(cx + 3, cx + 3 + a.barra, pt.divida_total, "#ef4444", "#fca5a5");
        QString rotulo;
        // The date 2024-03-05 becomes 05/03 for periods up to 90 days and 03/24 for longer ones,
        // where the year tells equal months apart.
        if (auto d = ler_data_iso(pt.data)) {
            const unsigned dia = static_cast<unsigned>(d->day()), mes = static_cast<unsigned>(d->month());
            const int ano = static_cast<int>(d->year());
            rotulo =
                dias_ <= 90
                    ? QStringLiteral("%1/%2").arg(dia, 2, 10, QLatin1Char('0')).arg(mes, 2, 10, QLatin1Char('0'))
                    : QStringLiteral("%1/%2").arg(mes, 2, 10, QLatin1Char('0')).arg(ano % 100, 2, 10, QLatin1Char('0'));
        } else {
            // A date that cannot be parsed still gets a label, made of its first five characters.
            rotulo = QString::fromStdString(pt.data).left(5);
        }
        p.setFont(fonte(8));
        p.setPen(qcolor(COR_TEXTO_FRACO));
        texto_ancorado(p, {cx, a.bottom + 18}, rotulo, Qt::AlignHCenter | Qt::AlignTop);
        linha.emplace_back(cx, y_de(pt.liquido(), fator_));
    }
    // The line is painted after the bars so that it lies over them. The brush is cleared because
    // the path would otherwise be filled with the last bar colour.
    p.setBrush(Qt::NoBrush);
    if (linha.size() >= 2) {
        p.setPen(QPen(qcolor(COR_DOURADO_CLARO), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(caminho_suave(linha));
    }
    p.setPen(QPen(QColor("#ffffff"), 1));
    p.setBrush(qcolor(COR_DOURADO_CLARO));
    for (const QPointF& pt : linha) p.drawEllipse(pt, 5, 5);
    const std::pair<const char*, QColor> legenda[] = {
        {"Saldo", QColor("#22c55e")}, {"Dívidas", QColor("#ef4444")}, {"Resultado líquido", qcolor(COR_DOURADO_CLARO)}};
    double x = a.left;
    p.setFont(fonte(9, true));
    for (const auto& [nome, cor] : legenda) {
        p.setPen(Qt::NoPen);
        p.setBrush(cor);
        p.drawRect(QRectF(x, a.h - 30, 14, 14));
        p.setPen(qcolor(COR_TEXTO));
        // The square is 14 pixels high and starts at h - 30, so h - 23 is its middle and the name
        // is centred beside it.
        texto_ancorado(p, {x + 20, a.h - 23}, QString::fromUtf8(nome), Qt::AlignLeft | Qt::AlignVCenter);
        x += 155;
    }
}

void GraficoEvolucao::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // A press outside the columns plays no sound and keeps the text already shown.
    if (auto i = periodo_em(e->position())) {
        tocar_click();
        mostrar_periodo(*i);
    }
}

void GraficoEvolucao::mouseMoveEvent(QMouseEvent* e) {
    setCursor(periodo_em(e->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// ---- Linha do histórico ----

GraficoLinha::GraficoLinha(QWidget* parent) : GraficoBase(parent) {
    setMouseTracking(true);
    setMinimumSize(300, 200);
    info_ = texto_padrao_linha();
}

void GraficoLinha::desenhar(const std::vector<PontoEvolucao>& linhas, bool animar) {
    novo_desenho();
    titulo_ = QStringLiteral("Evolução financeira");
    // Unlike the slice of the ring chart, the highlight does not survive a new drawing.
    destacada_.reset();
    info_ = texto_padrao_linha();
    pontos_ = afinar_pontos_linha(linhas);
    animar_ = animar;
    frame_ = 0;
    progresso_ = 1.0;
    if (pontos_.empty()) {
        mensagem_vazia_ = QStringLiteral("Sem histórico");
        update();
        return;
    }
    std::tie(minv_, maxv_) = faixa_do_eixo(pontos_, [](const auto& pt) {
        return std::array<double, 3>{pt.saldo_total, pt.divida_total, pt.limite_total};
    });
    if (!animar) {
        update();
        return;
    }
    // Revelação em 18 quadros (16 ms) e depois 9 quadros de onda (45 ms) com tudo à mostra.
    revelar(1);
}

// Progress goes from 1/18 to 1.0 while the frame number also moves the wave. The last frame hands
// over to onda, so both stages form a single chain that one parar_animacao call ends.
void GraficoLinha::revelar(int n) {
    frame_ = n;
    progresso_ = n / 18.0;
    update();
    if (n < 18) {
        agendar(16, [this, n] { revelar(n + 1); });
    } else {
        agendar(45, [this] { onda(0); });
    }
}

// The frame number restarts at 0 and runs to 8. After the last frame animar_ is still true, so the
// resting picture keeps the small wave until a new drawing or a highlight clears it.
void GraficoLinha::onda(int f) {
    frame_ = f;
    progresso_ = 1.0;
    update();
    if (f < 8) agendar(45, [this, f] { onda(f + 1); });
}

void GraficoLinha::destacar(int serie) {
    // The check for no points protects the call to back() and the index size() - 1 below.
    if (serie < 0 || serie > 2 || pontos_.empty()) return;
    // This comes before the state changes because a pending revelar or onda step would overwrite
    // frame_ and progresso_.
    parar_animacao();
    tocar_click();
    destacada_ = serie;
    const auto& ultima = pontos_.back();
    info_ = QStringLiteral("%1: %2 em %3")
                .arg(QString::fromUtf8(SERIES[serie].nome),
                     QString::fromStdString(dinheiro(valor(serie, pontos_.size() - 1))), data_br(ultima.data));
    // Redesenho parado: progresso completo, quadro 0, sem onda.
    animar_ = false;
    frame_ = 0;
    progresso_ = 1.0;
    update();
}

GraficoLinha::Area GraficoLinha::area() const {
    Area a{};
    a.w = largura(820);
    a.h = altura(340);
    a.left = 70;
    a.right = a.w - 34;
    a.top = 55;
    a.bottom = a.h - 62;
    return a;
}

// Neither argument is checked: i must be a valid index, and a series other than 0 or 1 reads the
// limit.
double GraficoLinha::valor(int serie, std::size_t i) const {
    const auto& pt = pontos_[i];
    return serie == 0 ? pt.saldo_total : serie == 1 ? pt.divida_total : pt.limite_total;
}

QPointF GraficoLinha::posicao(int serie, int i) const {
    const Area a = area();
    const double n = static_cast<double>(pontos_.size());
    // Points are spread over n - 1 equal intervals, so the first and last touch the plot's edges.
    // At a width of 820, five points lie 179 pixels apart and point 2 is at x 428. A single point
    // goes to the left edge, avoiding 0/0.
    const double x = pontos_.size() <= 1 ? a.left : a.left + (a.right - a.left) * i / (n - 1);
    const double y = a.bottom - (a.bottom - a.top) * (valor(serie, static_cast<std::size_t>(i)) - minv_) /
                                    std::max(1.0, maxv_ - minv_);
    return {x, y};
}

QRectF GraficoLinha::retangulo_legenda(int serie) const {
    const Area a = area();
    // Entries are 130 pixels wide and start 135 apart, so their click areas do not overlap.
    const double x = a.left + 135.0 * serie;
    return QRectF(x, a.h - 30, 130, 16);
}

std::optional<int> GraficoLinha::serie_em(QPointF ponto) const {
    if (pontos_.empty()) return std::nullopt;
    // The legend is tested first and wins over any line nearby.
    for (int s = 0; s < 3; ++s) {
        if (retangulo_legenda(s).contains(ponto)) return s;
    }
    // Linha ou ponto: a série mais próxima dentro de 6 px.
    std::optional<int> melhor;
    // Holds both the reach and the best distance so far. As the test uses <=, exactly 6 pixels
    // still counts, and at equal distances the later series wins, which is also the one painted on
    // top.
    double menor = 6.0;
    for (int s = 0; s < 3; ++s) {
        const int n = static_cast<int>(pontos_.size());
        for (int i = 0; i < n; ++i) {
            const QPointF a = posicao(s, i);
            // Segments are straight and at full progress, so the smoothing and the wave, at most
            // 1.35 pixels, are ignored here. The last point has no following segment and is
            // measured on its own, which also covers a series of one point.
            const double d = i + 1 < n ? distancia_segmento(ponto, a, posicao(s, i + 1))
                                       : std::hypot(ponto.x() - a.x(), ponto.y() - a.y());
            if (d <= menor) {
                menor = d;
                melhor = s;
            }
        }
    }
    return melhor;
}

void GraficoLinha::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    desenhar_titulo(p);
    if (sem_dados()) {
        desenhar_vazio(p, {420, 160});
        return;
    }
    const Area a = area();
    p.setPen(QPen(QColor("#334155"), 1));
    p.drawLine(QPointF(a.left, a.bottom), QPointF(a.right, a.bottom));
    p.drawLine(QPointF(a.left, a.top), QPointF(a.left, a.bottom));
    p.setFont(fonte(8));
    const double faixa = std::max(1.0, maxv_ - minv_);
    for (double v : {minv_, (minv_ + maxv_) / 2, maxv_}) {
        const double y = a.bottom - (a.bottom - a.top) * (v - minv_) / faixa;
        p.setPen(QPen(QColor("#1f2f49"), 1));
        p.drawLine(QPointF(a.left, y), QPointF(a.right, y));
        p.setPen(qcolor(COR_TEXTO_FRACO));
        texto_ancorado(p, {12, y}, dinheiro_curto(v), Qt::AlignLeft | Qt::AlignVCenter);
    }
    p.setFont(fonte(9, true));
    p.setPen(qcolor(COR_DOURADO_CLARO));
    texto_ancorado(p, {a.right - 6, a.top - 18}, info_, Qt::AlignRight | Qt::AlignVCenter);

    const int n = static_cast<int>(pontos_.size());
    // While revealing, the count is the rounded-down share of the points: 100 points at 1/18 show
    // 5. A short series starts with 1 point, which draws no line yet. Full progress takes n
    // directly, so rounding cannot drop the last point.
    const int mostrados = progresso_ >= 1.0 ? n : std::max(1, static_cast<int>(n * progresso_));
    for (int s = 0; s < 3; ++s) {
        const bool em_destaque = destacada_ && *destacada_ == s;
        const bool normal = !destacada_ || em_destaque;
        QString cor = qcor(SERIES[s].cor);
        if (!normal) {
            const QString apagada = ajustar_cor(cor, 0.4);
            // ajustar_cor returns colours that are not in #rrggbb form unchanged; a fixed grey
            // then keeps the series visibly dimmed.
            cor = apagada == cor ? QStringLiteral("#334155") : apagada;
        }
        const bool onda = animar_ && normal;
        std::vector<QPointF> pts;
        for (int i = 0; i < mostrados; ++i) {
            QPointF pt = posicao(s, i);
            // Point index and frame number set the phase, so the ripple travels along the line
            // from frame to frame. It changes the drawn copy alone; posicao stays unshifted for
            // hit testing.
            if (onda) pt.ry() += std::sin(i * 0.55 + frame_ * 0.35) * 1.35;
            pts.push_back(pt);
        }
        if (pts.size() >= 2) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(cor), em_destaque ? 5 : 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(caminho_suave(pts));
            // Limits the dots on long series. With 100 points shown, every third one gets a dot;
            // the last point shown gets one whatever its index, so the line ends in a dot during
            // the reveal too.
            const int cada = std::max(1, mostrados / 28);
            const double raio = em_destaque ? 4 : 3;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(cor));
            for (int i = 0; i < mostrados; ++i) {
                if (i % cada == 0 || i == mostrados - 1) p.drawEllipse(pts[static_cast<std::size_t>(i)], raio, raio);
            }
        }
        const QRectF leg = retangulo_legenda(s);
        p.setPen(em_destaque ? QPen(QColor("#000000"), 1) : QPen(Qt::NoPen));
        p.setBrush(QColor(cor));
        p.drawRect(QRectF(leg.left(), a.h - 30, 14, 14));
        p.setPen(qcolor(COR_TEXTO));
        p.setFont(fonte(9, true));
        texto_ancorado(p, {leg.left() + 20, a.h - 23}, QString::fromUtf8(SERIES[s].nome),
                       Qt::AlignLeft | Qt::AlignVCenter);
    }
    p.setFont(fonte(8));
    p.setPen(qcolor(COR_TEXTO_FRACO));
    // These are the dates of the first and last points, each aligned inwards from its edge of the
    // plot so the text stays within it.
    texto_ancorado(p, {a.left, a.bottom + 18}, data_br(pontos_.front().data), Qt::AlignLeft | Qt::AlignTop);
    texto_ancorado(p, {a.right, a.bottom + 18}, data_br(pontos_.back().data), Qt::AlignRight | Qt::AlignTop);
}

void GraficoLinha::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // destacar plays the click itself, so no sound is requested here.
    if (auto s = serie_em(e->position())) destacar(*s);
}

void GraficoLinha::mouseMoveEvent(QMouseEvent* e) {
    // Each move outside the legend measures the distance to all segments of the three series, so
    // the cost grows with the number of points kept.
    setCursor(serie_em(e->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace quillora
