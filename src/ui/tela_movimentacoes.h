// A tela de movimentações: busca, período, totais de entradas e saídas e exclusão de linhas do
// registro (apagar uma movimentação não mexe em saldo nenhum). Só na thread da interface.
#pragma once

#include "store/direcao_movimentacao.h"

namespace quillora {

class QuilloraApp;

// Draws the movements screen in the main window's content area.
void mostrar_tela_movimentacoes(QuilloraApp& app);

}  // namespace quillora
