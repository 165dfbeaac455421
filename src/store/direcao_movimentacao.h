// Para que lado uma movimentação do registro levou o dinheiro da casa. A tela de movimentações e
// os totais por mês das planilhas usam a mesma regra, para os números baterem entre si.
#pragma once

#include <set>
#include <string>

namespace quillora {

struct Movimentacao;

// Which way a movement moved the household's money. The program's own movements are stored with
// positive amounts whatever their direction, so the type (and, for types it does not know, the
// sign and which side is one of the household's accounts) says it.
enum class DirecaoMovimentacao { Entrada, Saida, EntreContas };

// Returns the direction of mv; contas holds the names of the household's accounts.
DirecaoMovimentacao direcao_movimentacao(const Movimentacao& mv, const std::set<std::string>& contas);

// Returns the amount as the household sees it: positive for an entry, negative for an exit, the
// stored magnitude for a move between its own accounts.
double valor_com_direcao(const Movimentacao& mv, DirecaoMovimentacao d);

}  // namespace quillora
