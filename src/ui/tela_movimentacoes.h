// A tela de movimentações: busca, período, totais de entradas e saídas e exclusão de linhas do
// registro (apagar uma movimentação não mexe em saldo nenhum). Só na thread da interface.
#pragma once

#include <set>
#include <string>

namespace quillora {

class QuilloraApp;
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

// Draws the movements screen in the main window's content area.
void mostrar_tela_movimentacoes(QuilloraApp& app);

}  // namespace quillora
