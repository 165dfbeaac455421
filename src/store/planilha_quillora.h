// Registros da releitura de uma planilha geral exportada pelo próprio programa: o que a análise
// achou no arquivo (sem gravar nada) e o resumo do que a gravação escreveu. As operações ficam na
// seção de relatórios de store/banco.h.
//
// A análise já converte as colunas numéricas: um valor que não é número recusa o arquivo antes de
// qualquer escrita, com a aba, a linha e a coluna na mensagem. Os demais campos ficam como texto
// lido da célula; a gravação decide o que fazer com cada um.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillora {

// Uma conta da aba "Saldos".
struct ContaPlanilha {
    std::string titular;
    std::string banco;
    std::string tipo = "Banco";
    double valor = 0.0;
    std::string nome;  // texto_titulo_conta(titular, banco, tipo)
};

// Uma linha da aba "Despesas".
struct DespesaPlanilha {
    int linha = 0;  // linha da aba, para as mensagens
    std::string nome;
    std::string categoria;
    double valor_total = 0.0;
    double valor_pago = 0.0;
    std::string vencimento;
    std::string status;
    std::string cartao;
    std::string ultimos_digitos;
    std::string parcelado;
    std::string parcela_atual;
    std::string parcelas_total;
    std::string criado_por;
    std::string conta;  // coluna "Conta": "titular - banco" da conta do cartão, ou a conta vinculada
    std::optional<std::string> titular_conta;  // só quando a aba tem a coluna
    std::optional<std::string> banco_conta;
};

// Uma linha da aba "Investimentos".
struct InvestimentoPlanilha {
    int linha = 0;
    std::string nome;
    std::string ticker;
    std::string tipo;
    std::string conta_vinculada;
    double aplicado = 0.0;
};

// Uma linha da aba "Movimentações".
struct MovimentacaoPlanilha {
    int linha = 0;
    std::string data;
    std::string tipo;
    std::string descricao;
    double valor = 0.0;
    std::string origem;
    std::string destino;
    std::string criado_por;
};

// O que a análise achou na planilha.
struct AnalisePlanilha {
    std::vector<ContaPlanilha> saldos_novos;
    std::vector<ContaPlanilha> saldos_existentes;
    std::vector<DespesaPlanilha> despesas;
    std::vector<InvestimentoPlanilha> investimentos;
    std::vector<MovimentacaoPlanilha> movimentacoes;
};

// O que a gravação escreveu e o que pulou por já existir (ou por ser de uma conta desmarcada).
struct ResumoPlanilha {
    int contas_criadas = 0;
    int despesas_novas = 0;
    int despesas_puladas = 0;
    int investimentos_novos = 0;
    int investimentos_pulados = 0;
    int movimentacoes_novas = 0;
    int movimentacoes_puladas = 0;
    int cartoes_criados = 0;
};

}  // namespace quillora
