// Registros das contas: a conta (tabela saldos), as âncoras de saldo numa data (saldo_historico),
// as movimentações registradas (movimentacoes) e o resumo por titular. As operações ficam na
// seção de contas de store/banco.h.
// Colunas sem valor padrão que podem ser NULL viram std::optional; colunas com padrão leem NULL
// como o padrão.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

// Uma conta (tabela saldos).
struct Conta {
    std::int64_t id = 0;
    std::string nome;
    std::string titular_nome;
    std::string banco_nome;
    std::string tipo = "Banco";
    double valor = 0.0;
    std::string criado_em;
    std::string atualizado_em;
    bool proximo_pagamento_ativo = false;
    double proximo_pagamento_valor = 0.0;
    std::optional<std::string> proximo_pagamento_data;
    std::string proximo_pagamento_descricao;
    std::string criado_por;
    std::string atualizado_por;
};

// Um saldo conhecido de uma conta numa data (tabela saldo_historico).
struct SaldoHistorico {
    std::int64_t id = 0;
    std::int64_t saldo_id = 0;
    std::string data;
    double valor = 0.0;
    std::string fonte;
    std::string criado_em;
};

// Quanto uma conta tinha numa data.
struct SaldoNaData {
    double valor = 0.0;
    std::optional<std::string> ancora;     // data do extrato que deu o valor (AAAA-MM-DD)
    std::optional<std::string> criada_em;  // só quando a data pedida é anterior à criação da conta
};

// Uma movimentação de dinheiro registrada (tabela movimentacoes).
struct Movimentacao {
    std::int64_t id = 0;
    std::string tipo;
    std::string descricao;
    double valor = 0.0;
    std::string origem;
    std::string destino;
    std::string referencia;
    std::string data_movimento;
    std::string criado_em;
    std::string observacao;
    std::string criado_por;
    std::string atualizado_por;
    std::string origem_import_id;
    std::optional<std::int64_t> importacao_id;
};

// Uma conta no resumo por titular.
struct ContaDoTitular {
    std::string banco;
    double valor = 0.0;
    std::string tipo;
};

// Saldo de um titular e suas contas.
struct ResumoTitular {
    std::string titular;
    double total = 0.0;
    std::vector<ContaDoTitular> contas;
};

}  // namespace quillora
