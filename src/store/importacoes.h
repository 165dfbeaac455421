// Registros dos lotes de importação: a linha da tabela importacoes (um lote por arquivo de banco
// confirmado), o resumo do que um lote gravou e o saldo da conta acertado pelo extrato. As
// operações ficam na seção de importação de store/banco.h.
#pragma once

#include <cstdint>
#include <string>

namespace quillora {

// Um lote de importação (tabela importacoes).
struct Importacao {
    std::int64_t id = 0;
    std::string fonte;
    std::string arquivo_nome;
    int quantidade_despesas = 0;  // inseridas mais as estimadas que viraram reais
    int quantidade_movimentacoes = 0;
    int quantidade_duplicadas = 0;
    int quantidade_investimentos = 0;
    std::string executado_em;
    std::string executado_por;
    bool desfeito = false;
};

// O que a gravação de um lote escreveu.
struct ResumoGravacao {
    std::int64_t importacao_id = 0;
    int quantidade_despesas = 0;       // despesas inseridas
    int quantidade_movimentacoes = 0;  // movimentações inseridas
    int quantidade_reconciliadas = 0;  // parcelas estimadas trocadas pelas reais do arquivo
    int quantidade_estimadas = 0;      // parcelas anteriores e posteriores projetadas
    int quantidade_investimentos = 0;  // investimentos criados
};

// O saldo de uma conta acertado pelos lotes de um extrato.
struct SaldoDoExtrato {
    double anterior = 0.0;
    double variacao = 0.0;  // movimentações da conta nos lotes menos as compras no débito pagas
    double novo = 0.0;      // nunca abaixo de zero
};

}  // namespace quillora
