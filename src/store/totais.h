// Registros dos totais: a posição da família agora, a foto diária (tabela historico) e os pontos
// da série histórica. As operações ficam na seção de totais de store/banco.h.
#pragma once

#include <optional>
#include <string>

namespace quillora {

// A posição da família agora.
struct Totais {
    double saldo = 0.0;
    double dividas = 0.0;
    double investimentos = 0.0;
    double limite_total = 0.0;
    double limite_disponivel = 0.0;
    double liquido = 0.0;
};

// Uma foto diária dos totais (tabela historico).
struct LinhaHistorico {
    std::string data;
    double saldo_total = 0.0;
    double divida_total = 0.0;
    std::optional<double> investimento_total;
    std::optional<double> limite_total;
    std::optional<double> limite_disponivel;
    double situacao_liquida = 0.0;
};

// Um ponto da série histórica. limite_total guarda o limite DISPONÍVEL do dia.
struct PontoHistorico {
    std::string data;
    double saldo_total = 0.0;
    double divida_total = 0.0;
    double limite_total = 0.0;
    double investimento_total = 0.0;
    double situacao_liquida = 0.0;
};

}  // namespace quillora
