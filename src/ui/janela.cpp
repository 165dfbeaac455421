/*
 * Sets a window's icon and fades the window in. fade_in_janela lays the window out, shows it fully
 * transparent and hands over to passo_fade, which sets one opacity and schedules the next step
 * with a timer, so the event loop keeps running in between. The callback travels from step to step
 * in a shared_ptr.
 */
#include "ui/janela.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <memory>

#include "core/caminhos.h"

namespace quillora {

namespace {

QString qcaminho(const std::filesystem::path& p) {
    return QString::fromStdString(texto_utf8(p));
}

void passo_fade(QPointer<QWidget> janela, int i, int passos, int delay,
                std::shared_ptr<std::function<void(double)>> ao_passo) {
    if (!janela) return;
    try {
        // With 14 steps, step 7 gives 0.5; the last step takes 1.0 directly instead of relying on
        // the division.
        const double opacidade = i >= passos ? 1.0 : std::min(1.0, static_cast<double>(i) / passos);
        janela->setWindowOpacity(opacidade);
        if (*ao_passo) (*ao_passo)(opacidade);
        if (i < passos) {
            // The window is the timer's context, so a step still pending when it is destroyed is
            // dropped.
            QTimer::singleShot(delay, janela, [janela, i, passos, delay, ao_passo] {
                passo_fade(janela, i + 1, passos, delay, ao_passo);
            });
        }
    } catch (...) {
        // Falha dentro da animação: a janela já está visível, a animação só para.
    }
}

}  // namespace

void configurar_icone_janela(QWidget* janela, const Caminhos& caminhos) {
    if (!janela) return;
#ifdef _WIN32
    try {
        if (QFile::exists(qcaminho(caminhos.icon_path))) janela->setWindowIcon(QIcon(qcaminho(caminhos.icon_path)));
    } catch (...) {
    }
#endif
    try {
        if (QFile::exists(qcaminho(caminhos.logo_path))) {
            const QIcon icone(qcaminho(caminhos.logo_path));
            janela->setWindowIcon(icone);
            QApplication::setWindowIcon(icone);
        }
    } catch (...) {
    }
}

void fade_in_janela(QWidget* janela, bool zoom, int passos, int delay, std::function<void(double)> ao_passo) {
    if (!janela) return;
    // Keeps the division in passo_fade away from zero.
    passos = std::max(passos, 1);
    try {
        janela->ensurePolished();
        if (janela->layout()) janela->layout()->activate();
        janela->setWindowOpacity(0.0);
        janela->show();
        if (zoom) janela->showMaximized();
    } catch (...) {
        // Without this, a failure after the opacity went to 0 would leave the window invisible.
        janela->setWindowOpacity(1.0);
        janela->show();
        return;
    }
    passo_fade(QPointer<QWidget>(janela), 0, passos, delay,
               std::make_shared<std::function<void(double)>>(std::move(ao_passo)));
}

}  // namespace quillora
