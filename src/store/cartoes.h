// Registros dos cartões: a linha da tabela cartoes, o limite e o resumo de um cartão e os dados
// de um cartão ao adicionar ou editar. As operações ficam na seção de cartões de store/banco.h.
// Colunas sem valor padrão que podem ser NULL viram std::optional; colunas com padrão leem NULL
// como o padrão.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// Um cartão de crédito (tabela cartoes).
struct Cartao {
    std::int64_t id = 0;
    std::string nome;
    double limite_total = 0.0;
    double juros_mes = 0.0;
    double juros_parcelado_mes = 0.0;
    std::optional<std::string> fechamento;
    std::optional<std::string> vencimento;
    std::string banco_vinculado;
    std::string criado_em;
    std::string atualizado_em;
    std::string ultimos_digitos;
    std::string tipo = "Físico";
    std::string criado_por;
    std::string atualizado_por;
};

// Limite, uso e disponível de um cartão (da conta, quando o cartão tem conta).
struct LimiteCartao {
    double limite = 0.0;
    double usado = 0.0;
    double disponivel = 0.0;
};

// Resumo de um cartão para as telas.
struct ResumoCartao {
    std::int64_t id = 0;
    std::string nome;
    std::string tipo;
    double limite = 0.0;
    double usado = 0.0;
    double disponivel = 0.0;
    double usado_no_cartao = 0.0;
    double juros = 0.0;
    double juros_parcelado = 0.0;
    std::string fechamento;
    std::string vencimento;
    std::string banco_vinculado;
};

// Dados de um cartão ao adicionar ou editar.
struct DadosCartao {
    std::string nome{};  // vazio: o nome é gerado
    double limite = 0.0;
    double juros = 0.0;
    double juros_parcelado = 0.0;
    std::string fechamento{};
    std::string vencimento{};
    std::string banco_vinculado{};
    std::string ultimos_digitos{};
    std::string tipo = "Físico";
};

}  // namespace quillora
