// Tela de investimentos: formulário de lote, posições agrupadas por ativo com estimativas de
// impostos, indicadores, proventos, movimentações e gráficos da carteira, e as janelas de aplicar
// usando o saldo, resgatar e atualizar online. Só na thread da interface (as buscas online rodam
// numa thread de trabalho, veja ui/trabalho_em_fundo.h).
#pragma once

namespace quillora {

class QuilloraApp;

// Draws the investments screen in the window's content area.
void mostrar_tela_investimentos(QuilloraApp& app);

}  // namespace quillora
