// Os gráficos do programa: barras simples, anel (rosca) clicável, a evolução financeira da tela
// inicial (barras pareadas com a linha do resultado líquido) e a linha do histórico. Cada um é
// um widget que se pinta sozinho (QPainter com antialiasing) a partir do último desenho pedido;
// cada desenho novo apaga o anterior e encerra toda animação ainda em curso naquele gráfico, de
// modo que quadros de um desenho velho nunca pintam por cima de um novo. As animações são
// cadeias de temporizador na thread da interface; só ela toca nestes widgets.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QTimer;

namespace quillora {

// One item of a bar or ring chart; cor in #rrggbb (other forms are drawn but never shaded).
struct ItemGrafico {
    QString nome;
    double valor = 0.0;
    QString cor;
};

// One row of the history series, oldest first (data is ISO).
struct PontoEvolucao {
    std::string data;
    double saldo_total = 0.0;
    double divida_total = 0.0;
    double limite_total = 0.0;
    std::optional<double> situacao_liquida;

    // Returns situacao_liquida, or saldo_total minus divida_total when absent.
    double liquido() const { return situacao_liquida ? *situacao_liquida : saldo_total - divida_total; }
};

// Returns the colour with each channel times fator, clamped to 0..255; other forms unchanged.
QString ajustar_cor(const QString& cor, double fator);

// Returns the money text without its "R$ " prefix (1.234,56; -500,00).
QString dinheiro_curto(double valor);

// Returns the items a ring chart draws: positive values only, largest first (ties keep their
// order), and past 7 items the 6 largest plus "Outros menores" (#94a3b8) with the rest.
std::vector<ItemGrafico> itens_do_anel(const std::vector<ItemGrafico>& itens);

// Returns the points of the evolution chart (7 or 12 targeted, the last row always kept).
std::vector<PontoEvolucao> afinar_pontos_evolucao(const std::vector<PontoEvolucao>& linhas, int dias);

// Returns the points of the line chart: at most every k-th row so that about 220 remain, plus
// the last row when the thinning missed it.
std::vector<PontoEvolucao> afinar_pontos_linha(const std::vector<PontoEvolucao>& linhas);

// Common part: title, animation chain and the frame counter read by tests.
class GraficoBase : public QWidget {
    Q_OBJECT
public:
    explicit GraficoBase(QWidget* parent = nullptr);
    ~GraficoBase() override;

    // True while an animation chain of the current drawing is still running.
    bool animando() const;
    // Ends the running animation chain (the current picture stays).
    void parar_animacao();
    // Sound played when the user selects something (may be empty).
    void definir_click(std::function<void()> click) { click_ = std::move(click); }
    const QString& titulo() const { return titulo_; }
    // True when the last drawing had nothing to show ("Sem dados" / "Sem histórico").
    bool sem_dados() const { return !mensagem_vazia_.isEmpty(); }

protected:
    // Width and height to draw with: the real ones once the chart is on screen; before that (not
    // laid out yet) at least the chart's minimum.
    double largura(int minimo) const;
    double altura(int minimo) const;
    // Starts a new drawing: ends the old animation chain.
    void novo_desenho();
    // Schedules passo after ms on the current drawing's chain; a newer drawing cancels it.
    void agendar(int ms, std::function<void()> passo);
    void desenhar_titulo(QPainter& p) const;
    void desenhar_vazio(QPainter& p, QPointF centro) const;
    void tocar_click() const;

    QString titulo_;
    QString mensagem_vazia_;

private:
    QTimer* timer_ = nullptr;
    std::function<void()> proximo_;
    std::function<void()> click_;
};

// Plain bar chart; draws once, no animation.
class GraficoBarras : public GraficoBase {
    Q_OBJECT
public:
    explicit GraficoBarras(QWidget* parent = nullptr);
    void desenhar(const QString& titulo, const std::vector<ItemGrafico>& itens);
    const std::vector<ItemGrafico>& itens() const { return itens_; }
    // Returns the rectangle of bar i at the current size.
    QRectF retangulo_barra(std::size_t i) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<ItemGrafico> itens_;
};

// Clickable ring chart with legend; keeps its selected slice across drawings.
class GraficoPizza : public GraficoBase {
    Q_OBJECT
public:
    explicit GraficoPizza(QWidget* parent = nullptr);
    // Draws the items (see itens_do_anel); with animar, runs the glow from frame 0.
    void desenhar(const QString& titulo, const std::vector<ItemGrafico>& itens, bool animar);
    // Selects slice indice (modulo the count), plays the click, redraws and runs the glow.
    void selecionar(int indice);

    const std::vector<ItemGrafico>& itens() const { return itens_; }
    int selecionado() const { return selecionado_; }
    double total() const { return total_; }
    // Current glow frame (0 to 11), or -1 without glow.
    int frame_brilho() const { return frame_brilho_; }

    struct Geometria {
        QPointF centro;
        double raio_externo = 0;
        double raio_interno = 0;
        QRectF caixa;
        double x_legenda = 0;
        double w = 0, h = 0;
    };
    Geometria geometria() const;
    // Returns the slice under the point (ring hit test), or nothing.
    std::optional<int> fatia_em(QPointF ponto) const;
    // Returns the legend row under the point, or nothing.
    std::optional<int> linha_legenda_em(QPointF ponto) const;
    // Returns the detail line shown under the chart.
    QString texto_detalhe() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void brilho(int frame);

    std::vector<ItemGrafico> itens_;
    double total_ = 0;
    int selecionado_ = 0;
    int frame_brilho_ = -1;
};

// The home screen's evolution chart: paired balance/debt bars per date and the net line.
class GraficoEvolucao : public GraficoBase {
    Q_OBJECT
public:
    explicit GraficoEvolucao(QWidget* parent = nullptr);
    void desenhar(const std::vector<PontoEvolucao>& linhas, int dias, const QString& rotulo_periodo, bool animar);

    const std::vector<PontoEvolucao>& pontos() const { return pontos_; }
    double fator() const { return fator_; }
    const QString& texto_info() const { return info_; }
    // Returns the period whose elements lie under the point, or nothing.
    std::optional<int> periodo_em(QPointF ponto) const;
    // Shows the details of period i in the information text.
    void mostrar_periodo(int i);
    // Returns the centre x of point i at the current size.
    double centro_x(int i) const;
    // Returns where the period label is drawn at the current size (empty without a label).
    QRectF area_periodo() const;
    // Returns where the information text is drawn: right-aligned above the plot, one line lower
    // when it would run into the period label.
    QRectF area_info() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    struct Area {
        double w, h, left, right, top, bottom, grupo, barra;
    };
    Area area() const;
    void quadro(int f);

    std::vector<PontoEvolucao> pontos_;
    int dias_ = 30;
    QString rotulo_;
    QString info_;
    double fator_ = 1.0;
    double maxv_ = 1, minv_ = 0;
};

// History line chart with three series; a click on a line, dot or legend entry highlights it.
class GraficoLinha : public GraficoBase {
    Q_OBJECT
public:
    explicit GraficoLinha(QWidget* parent = nullptr);
    void desenhar(const std::vector<PontoEvolucao>& linhas, bool animar);
    // Highlights series s (0 Saldo, 1 Dívidas, 2 Limite disponível) and redraws still.
    void destacar(int serie);

    const std::vector<PontoEvolucao>& pontos() const { return pontos_; }
    std::optional<int> serie_destacada() const { return destacada_; }
    const QString& texto_info() const { return info_; }
    int frame() const { return frame_; }
    double progresso() const { return progresso_; }
    // Returns the series whose line, dot or legend entry lies under the point, or nothing.
    std::optional<int> serie_em(QPointF ponto) const;
    // Returns the screen position of point i of series s at full progress, without wave.
    QPointF posicao(int serie, int i) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    struct Area {
        double w, h, left, right, top, bottom;
    };
    Area area() const;
    double valor(int serie, std::size_t i) const;
    void revelar(int n);
    void onda(int f);
    QRectF retangulo_legenda(int serie) const;

    std::vector<PontoEvolucao> pontos_;
    std::optional<int> destacada_;
    QString info_;
    int frame_ = 0;
    double progresso_ = 1.0;
    bool animar_ = false;
    double maxv_ = 1, minv_ = 0;
};

}  // namespace quillora
