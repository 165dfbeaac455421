#include "store/direcao_movimentacao.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "core/texto.h"
#include "core/valores.h"
#include "store/contas.h"

namespace quillora {

DirecaoMovimentacao direcao_movimentacao(const Movimentacao& mv, const std::set<std::string>& contas) {
    using D = DirecaoMovimentacao;
    // Os tipos que o próprio programa grava, sempre com valor positivo.
    static const std::pair<std::string_view, D> conhecidos[] = {
        {"Entrada de saldo", D::Entrada},
        {"Pagamento programado", D::Entrada},
        {"Provento recebido", D::Entrada},
        {"Transferência entre contas", D::EntreContas},
        {"Transferência de proventos", D::EntreContas},
        // Aplicar e resgatar trocam dinheiro entre uma conta e um investimento da própria casa.
        {"Aplicação em investimento", D::EntreContas},
        {"Resgate de investimento", D::EntreContas},
        {"Retirada em dinheiro", D::Saida},
        {"Retirada de proventos", D::Saida},
        {"Saída de saldo", D::Saida},
        {"Pagamento de despesa", D::Saida},
    };
    for (const auto& [tipo, d] : conhecidos)
        if (mv.tipo == tipo) return d;
    // Linhas importadas (de extrato ou de planilha) guardam o sinal: dinheiro que sai é negativo.
    if (mv.valor < 0) return D::Saida;
    const std::string chave = normalizar_texto_busca(mv.tipo);
    if (chave.starts_with("importacao")) return D::Entrada;
    // Um movimento de uma conta da casa para outra não entra nem sai.
    if (contas.count(aparar(mv.origem)) > 0 && contas.count(aparar(mv.destino)) > 0) return D::EntreContas;
    // Pagar uma conta ou uma despesa tira dinheiro da casa mesmo com o valor guardado positivo.
    if (chave.find("despesa") != std::string::npos || chave.find("quitacao") != std::string::npos ||
        chave.starts_with("pagamento de") || chave.starts_with("saida") || chave.starts_with("retirada"))
        return D::Saida;
    return D::Entrada;
}

double valor_com_direcao(const Movimentacao& mv, DirecaoMovimentacao d) {
    switch (d) {
        case DirecaoMovimentacao::Entrada:
            return std::abs(mv.valor);
        case DirecaoMovimentacao::Saida:
            return -std::abs(mv.valor);
        case DirecaoMovimentacao::EntreContas:
            break;
    }
    return std::abs(mv.valor);
}

}  // namespace quillora
