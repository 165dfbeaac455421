// Para o relógio do programa num instante enquanto o objeto vive e o devolve ao real na saída do
// escopo, também quando uma verificação encerra o teste no meio: um teste que falha não deixa o
// relógio parado para o próximo.
#pragma once

#include <string>

#include "core/relogio.h"

namespace quillora::teste {

class RelogioParado {
public:
    explicit RelogioParado(const std::string& momento_iso) { fixar_relogio(momento_iso); }
    ~RelogioParado() { liberar_relogio(); }
    RelogioParado(const RelogioParado&) = delete;
    RelogioParado& operator=(const RelogioParado&) = delete;

    // Leva o relógio parado a outro instante.
    void mover(const std::string& momento_iso) { fixar_relogio(momento_iso); }
};

}  // namespace quillora::teste
