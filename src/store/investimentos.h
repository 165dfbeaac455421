// Registros dos investimentos e proventos: o lote (tabela investimentos), os dados de um lote ao
// adicionar ou editar, os grupos por ativo, a estimativa e o resultado de um resgate, o resultado
// da atualização online e o evento de provento (tabela proventos). As operações ficam na seção de
// investimentos de store/banco.h.
// Colunas sem valor padrão que podem ser NULL viram std::optional; colunas com padrão leem NULL
// como o padrão.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

// Um lote de investimento (tabela investimentos).
struct Investimento {
    std::int64_t id = 0;
    std::string tipo;
    std::string nome;
    std::string ticker;
    double quantidade = 0.0;
    double preco_medio = 0.0;
    double valor_aplicado = 0.0;
    double taxa_anual = 0.0;
    std::string vencimento;
    std::optional<std::string> data_aplicacao;
    std::string conta_vinculada;
    double cotacao_atual = 0.0;
    std::optional<std::string> atualizado_em;
    std::string criado_em;
    std::optional<std::string> rentabilidade_tipo;
    std::optional<double> rentabilidade_valor;
    double preco_atual = 0.0;
    double valor_atual = 0.0;
    double rendimento_bruto_estimado = 0.0;
    double rendimento_liquido_estimado = 0.0;
    double imposto_estimado = 0.0;
    double iof_estimado = 0.0;
    std::string observacao;
    std::string fonte_atualizacao;
    std::string classe_tributaria;
    double selic_comparacao = 0.0;
    double taxa_atual = 0.0;
    std::string criado_por;
    std::string atualizado_por;
};

// Dados de um lote ao adicionar ou editar (use inicializadores designados).
struct DadosInvestimento {
    std::string tipo{};
    std::string nome{};
    std::string ticker{};
    double quantidade = 0.0;
    double preco_medio = 0.0;
    double valor_aplicado = 0.0;
    double taxa_anual = 0.0;
    std::string vencimento{};
    std::string data_aplicacao{};                 // vazio: hoje
    std::string rentabilidade_tipo{};             // vazio: o padrão do tipo
    std::optional<double> rentabilidade_valor{};  // nada: taxa_anual
    std::string observacao{};
    std::string conta_vinculada{};
};

// Resultado da atualização online de tudo.
struct ResultadoAtualizacaoOnline {
    int atualizados = 0;
    std::vector<std::string> mensagens;
    std::vector<std::string> erros;
};

// Os lotes de um ativo somados.
struct GrupoInvestimento {
    std::string tipo;
    std::string nome;
    std::string ticker;
    double aplicado = 0.0;
    double atual = 0.0;  // valor líquido
    double quantidade = 0.0;
};

// A parte de um lote tomada num resgate.
struct ParteResgate {
    std::int64_t id = 0;
    Investimento row;
    std::string data;
    double frac = 0.0;
    double qtd_lote = 0.0;
    double aplicado_lote = 0.0;
    double bruto_lote = 0.0;
    double qtd_parte = 0.0;
    double aplicado = 0.0;
    double bruto = 0.0;
    double rendimento = 0.0;
    double liquido = 0.0;
    double ir = 0.0;
    double iof = 0.0;
};

// Estimativa de um resgate pelos lotes mais antigos primeiro.
struct EstimativaResgate {
    double bruto = 0.0;
    double aplicado = 0.0;
    double rendimento = 0.0;
    double ir = 0.0;
    double iof = 0.0;
    double qtd = 0.0;
    double liquido = 0.0;
    double liquido_calculado = 0.0;
    std::vector<ParteResgate> partes;
    double disponivel_bruto = 0.0;
    double disponivel_liquido = 0.0;
    double disponivel_qtd = 0.0;
};

// Resultado de um resgate feito.
struct ResultadoResgate {
    double bruto = 0.0;
    double aplicado = 0.0;
    double liquido = 0.0;
    double rendimento = 0.0;
    double ir = 0.0;
    double iof = 0.0;
    std::vector<std::string> lotes;
};

// Um evento de provento (tabela proventos).
struct Provento {
    std::int64_t id = 0;
    std::string ticker;
    std::string nome;
    std::string data_com;
    std::string data_pagamento;
    double valor = 0.0;
    std::string status;
    std::string fonte;
    std::string conta_destino;
    bool creditado_saldo = false;
    std::string criado_em;
    std::string atualizado_em;
    std::string criado_por;
    std::string atualizado_por;
};

}  // namespace quillora
