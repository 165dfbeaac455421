// Registros das despesas: a linha da tabela despesas, a lista leve que a tela de despesas lê, o que
// se deve de uma despesa hoje e os dados de uma despesa ao adicionar ou editar. As operações ficam
// na seção de despesas de store/banco.h. Colunas sem valor padrão que podem ser NULL viram
// std::optional; colunas com padrão leem NULL como o padrão.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Uma despesa, conta a pagar, compra no cartão ou parcela (tabela despesas).
struct Despesa {
    std::int64_t id = 0;
    std::string nome;
    std::string categoria;
    double valor_total = 0.0;
    double valor_pago = 0.0;
    std::optional<std::string> vencimento;
    std::string status = "Pendente";
    std::string prioridade = "Média";
    double juros_dia = 0.0;
    std::optional<std::string> cartao_nome;
    bool permanente = false;
    std::optional<std::string> data_pagamento;
    bool parcelado = false;
    int parcelas_total = 1;
    int parcela_atual = 1;
    std::optional<std::string> grupo_parcelamento;
    double juros_parcelado_mes = 0.0;
    std::string criado_em;
    std::string atualizado_em;
    bool estimado = false;
    std::string conta_vinculada;
    std::string criado_por;
    std::string atualizado_por;
    std::string origem_import_id;
    std::optional<std::int64_t> importacao_id;
    // Linha digitável do boleto (ou código Pix) de onde a conta veio, para copiar na hora de pagar.
    std::string linha_digitavel;
};

// Todas as despesas em ordem de urgência com só as colunas que a tela de despesas mostra. Os textos
// de todas ficam num só bloco e cada linha guarda onde estão os seus: duzentas mil despesas não
// custam um texto alocado cada uma, como custariam em registros Despesa.
struct ListaDespesasLeve {
    // Onde um texto da linha está em `textos`; nulo para NULL no arquivo.
    struct Texto {
        std::uint32_t inicio = 0;
        std::uint32_t tamanho = 0;
        bool nulo = true;
    };
    struct Linha {
        std::int64_t id = 0;
        double valor_total = 0.0;
        double valor_pago = 0.0;
        double juros_dia = 0.0;
        Texto nome, categoria, vencimento, status, cartao_nome, data_pagamento, atualizado_em, conta_vinculada;
    };
    std::vector<Linha> linhas;  // em ordem de urgência, a mesma de listar_despesas()
    std::string textos;
    std::int32_t hoje_dia = 0;  // o dia da leitura (número do dia), em que a ordem e as contas valem

    // Returns a text of a row (valid while the list lives; "" for NULL).
    std::string_view texto(const Texto& t) const { return std::string_view(textos).substr(t.inicio, t.tamanho); }
};

// O que se deve de uma despesa hoje.
struct FigurasDespesa {
    double base_aberta = 0.0;
    std::optional<int> dias;  // dias até o vencimento (negativo no passado); nada sem data legível
    int dias_atraso = 0;
    double juros_dia = 0.0;
    double juros = 0.0;
    double a_pagar = 0.0;
    std::string status;
};

// Dados de uma despesa ao adicionar ou editar.
struct DadosDespesa {
    std::string nome{};
    std::string categoria{};
    double total = 0.0;
    double pago = 0.0;
    std::string venc{};  // AAAA-MM-DD ou vazio
    std::string status = "Pendente";
    std::string prio = "Média";
    double juros = 0.0;  // juros de atraso em % ao dia
    std::string cartao{};
    bool permanente = false;
    // De onde saiu o valor já pago (só ao adicionar): "Saldo em conta", "Cartão de débito",
    // "Cartão de crédito" ou nada.
    std::optional<std::string> forma_pago{};
    std::optional<std::string> saldo_pago{};
    std::optional<std::string> cartao_pago{};
    bool parcelado = false;
    int parcelas_total = 1;
    int parcela_atual = 1;
    std::string grupo_parcelamento{};
    double juros_parcelado_mes = 0.0;
    std::string conta_vinculada{};
    std::string linha_digitavel{};  // como core/boleto a devolve; vazio sem boleto
};

}  // namespace quillora
