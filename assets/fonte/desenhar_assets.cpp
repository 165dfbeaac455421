// Desenha os recursos visuais do Quillora (logo, fundo e ícone) de forma reproduzível.
// Uso: desenhar_assets <pasta de saída>. Rode com QT_QPA_PLATFORM=offscreen.
// As cores são as da paleta do programa; nada aqui depende de imagens externas.
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>

namespace {

const QColor kFundo("#08111f");
const QColor kCard("#101a2b");
const QColor kDourado("#d4af37");
const QColor kDouradoClaro("#f5d76e");
const QColor kMenu("#060b14");

// Monograma: um "Q" estilizado como pena (quill) dentro de um anel dourado.
void desenhar_logo(QPainter& p, int lado) {
    p.setRenderHint(QPainter::Antialiasing);
    const double s = lado / 512.0;
    p.scale(s, s);
    QRadialGradient brilho(256, 220, 260);
    brilho.setColorAt(0, QColor("#16233a"));
    brilho.setColorAt(1, kMenu);
    p.setPen(Qt::NoPen);
    p.setBrush(brilho);
    p.drawEllipse(QPointF(256, 256), 240, 240);

    QPen anel(kDourado, 18);
    p.setPen(anel);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(256, 256), 214, 214);

    // Corpo do Q.
    QPen traco(kDouradoClaro, 34, Qt::SolidLine, Qt::RoundCap);
    p.setPen(traco);
    p.drawArc(QRectF(136, 136, 240, 240), -20 * 16, 300 * 16);

    // Cauda do Q em forma de pena.
    QPainterPath pena;
    pena.moveTo(288, 296);
    pena.cubicTo(350, 318, 392, 362, 424, 424);
    pena.cubicTo(360, 402, 318, 360, 288, 296);
    p.setPen(Qt::NoPen);
    QLinearGradient ouro(300, 300, 420, 430);
    ouro.setColorAt(0, kDouradoClaro);
    ouro.setColorAt(1, kDourado);
    p.setBrush(ouro);
    p.drawPath(pena);
    p.setPen(QPen(kMenu, 4));
    p.drawLine(QPointF(300, 308), QPointF(416, 420));

    // Moeda no centro, com um friso.
    p.setPen(Qt::NoPen);
    p.setBrush(kDourado);
    p.drawEllipse(QPointF(256, 256), 40, 40);
    p.setPen(QPen(kMenu, 6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(256, 256), 26, 26);
}

void desenhar_fundo(QPainter& p, int w, int h) {
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient grad(0, 0, w, h);
    grad.setColorAt(0, kMenu);
    grad.setColorAt(0.55, kFundo);
    grad.setColorAt(1, kCard);
    p.fillRect(0, 0, w, h, grad);
    // Linhas suaves de "gráfico" ao fundo, com semente fixa para sair sempre igual.
    QRandomGenerator gerador(20260305);
    for (int linha = 0; linha < 5; ++linha) {
        QPainterPath caminho;
        double y = h * (0.45 + 0.09 * linha);
        caminho.moveTo(0, y);
        for (int x = 0; x <= w; x += 40) {
            y += (gerador.bounded(60) - 30) * 0.9;
            caminho.lineTo(x, y);
        }
        QColor cor = kDourado;
        cor.setAlphaF(0.05 + 0.03 * linha);
        p.setPen(QPen(cor, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(caminho);
    }
    QRadialGradient luz(w * 0.78, h * 0.22, w * 0.45);
    QColor dourado = kDouradoClaro;
    dourado.setAlphaF(0.10);
    luz.setColorAt(0, dourado);
    luz.setColorAt(1, Qt::transparent);
    p.fillRect(0, 0, w, h, luz);
}

bool gravar(const QImage& img, const QString& caminho, const char* formato) {
    QImageWriter w(caminho, formato);
    if (!w.write(img)) {
        std::fprintf(stderr, "falha ao gravar %s: %s\n", qPrintable(caminho), qPrintable(w.errorString()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: desenhar_assets <pasta>\n");
        return 2;
    }
    const QString pasta = QString::fromLocal8Bit(argv[1]);
    bool ok = true;

    QImage logo(512, 512, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    {
        QPainter p(&logo);
        desenhar_logo(p, 512);
    }
    ok &= gravar(logo.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation), pasta + "/logo.png", "png");

    QImage fundo(1600, 900, QImage::Format_RGB32);
    {
        QPainter p(&fundo);
        desenhar_fundo(p, fundo.width(), fundo.height());
    }
    ok &= gravar(fundo, pasta + "/background.png", "png");

    ok &= gravar(logo.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation), pasta + "/icone_ql.ico", "ico");
    return ok ? 0 : 1;
}
