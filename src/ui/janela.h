// Serviços de janela usados por toda janela do programa: ícone e entrada suave (fade-in).
// Só na thread da interface.
#pragma once

#include <functional>

class QWidget;

namespace quillora {

struct Caminhos;

// Sets the program icon on a top-level window (the .ico on Windows, then the logo, which also
// becomes the default icon of later windows); each step ignores its own failure.
void configurar_icone_janela(QWidget* janela, const Caminhos& caminhos);

// Shows a window built hidden, raising its opacity from 0 to exactly 1 in passos + 1 steps,
// delay ms apart (maximised when zoom). ao_passo, when given, sees every opacity set.
void fade_in_janela(QWidget* janela, bool zoom = false, int passos = 14, int delay = 18,
                    std::function<void(double)> ao_passo = {});

}  // namespace quillora
