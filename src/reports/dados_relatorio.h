// Os dados que todo relatório do programa tira da loja para um período, o texto de quem gerou o
// relatório e os meses no formato "Mês Ano" que a tela de relatórios oferece.
//
// Tudo aqui só lê a loja. A janela principal delega a estas funções; as planilhas e o recibo as
// usam do mesmo jeito, para que os números de um relatório batam com os do outro.
//
// Threads: as funções que recebem a loja podem rodar fora da thread da tela (cada operação da
// loja segura a trava dela); as demais são puras.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/banco.h"

namespace quillora {

class AuthManager;
struct RegistroPessoa;

namespace relatorios {

// Uma despesa com o que se deve dela hoje.
struct DespesaComFiguras {
    Despesa row;
    FigurasDespesa figuras;
};

// Os números de um lote de investimento para os relatórios.
struct CalculoInvestimento {
    Investimento row;
    double aplicado = 0.0;
    double bruto = 0.0;
    double liquido = 0.0;
    double resultado = 0.0;  // liquido - aplicado
    double rent = 0.0;       // resultado / aplicado * 100; 0 sem valor aplicado
    double ir = 0.0;
    double iof = 0.0;
};

// Um provento com a quantidade que dava direito a ele e o total recebido.
struct ProventoCalculado {
    Provento row;
    double quantidade = 0.0;
    double valor_por_cota = 0.0;
    double total = 0.0;
};

// Os totais da loja com as somas que os relatórios acrescentam.
struct TotaisRelatorio : Totais {
    double saldo_mais_proventos = 0.0;
    double proventos_recebidos = 0.0;
    double proventos_periodo = 0.0;
    double invest_aplicado = 0.0;
    double invest_bruto = 0.0;
    double invest_liquido = 0.0;
    double invest_resultado = 0.0;
    double invest_ir = 0.0;
    double invest_iof = 0.0;
    double pago_periodo = 0.0;
    double dividas_abertas_total = 0.0;
};

// Os dados de um período (limites inclusivos).
struct DadosRelatorio {
    std::vector<Despesa> despesas;                    // todas, na ordem de listar_despesas
    std::vector<DespesaComFiguras> despesas_periodo;  // data de referência no período
    std::vector<DespesaComFiguras> abertas;           // todas as não quitadas, de qualquer data
    std::vector<DespesaComFiguras> pagas_periodo;     // quitadas no período
    std::vector<Conta> saldos;
    std::vector<ResumoCartao> cartoes;
    std::vector<Investimento> investimentos;
    std::vector<CalculoInvestimento> invest_calc;  // na ordem de investimentos
    std::vector<ProventoCalculado> proventos;      // do período, por data e ticker
    std::vector<Movimentacao> mov_inv;             // de investimento, do período, mais novas primeiro
    std::vector<LinhaHistorico> historico;         // fotos diárias do período, por data
    TotaisRelatorio totais;
};

// Returns the first 10 characters of the first non-empty value among the given ones ("" when all
// are empty): the date part of an ISO date or time stamp.
std::string _data_ref_row(std::initializer_list<std::string_view> valores);

// Returns (quantity, amount per unit, total) of a distribution: the units of the ticker held on
// its date (payment date, else record date, else today) times its amount per unit.
ProventoCalculado _calcular_total_provento_linha(const Provento& provento,
                                                 const std::vector<Investimento>& investimentos);
// Same, reading every investment of the store.
ProventoCalculado _calcular_total_provento_linha(const Provento& provento, Banco& banco);

// Returns the distributions whose date (payment, else record date, else creation) lies within
// the bounds, by that date and then ticker, each with its quantity and total; empty when the read
// fails.
std::vector<ProventoCalculado> proventos_do_periodo(Banco& banco, std::string_view inicio_iso, std::string_view fim_iso,
                                                    const std::vector<Investimento>& investimentos);

// Returns the investment movements (type or description containing "investimento", "Aplicação"
// or "Resgate") dated within the bounds, newest first.
std::vector<Movimentacao> movimentacoes_de_investimento(Banco& banco, std::string_view inicio_iso,
                                                        std::string_view fim_iso);

// Returns the period data (both bounds inclusive, ISO dates); only reads the store.
DadosRelatorio _dados_relatorio_financeiro(Banco& banco, std::string_view inicio_iso, std::string_view fim_iso);

// Returns who produced a report: "{nome}, usuário {conta}" or "{nome}, usuário família" without
// an account name; "usuário" stands for the name when there is none. pessoa is the logged-in
// person (may be null); auth, when given, supplies the account's login name the record lacks.
std::string identidade_texto_relatorio(const RegistroPessoa* pessoa, Banco& banco, AuthManager* auth = nullptr);

// Returns the month label ("Março 2026") of the date in the first 10 characters, or "".
std::string _mes_ano_br(std::string_view data_iso);

// Returns the month labels from meses_passado months before the current month to meses_futuro
// months after it, in calendar order (55 labels with the defaults).
std::vector<std::string> _opcoes_mes_ano(int meses_passado = 36, int meses_futuro = 18);

// Returns the labels of the first and the last month with stored data (due dates, movements,
// applications); the current month twice when there is none.
std::pair<std::string, std::string> _intervalo_meses_com_dados(Banco& banco);

// Returns the first and the last day (ISO) of a month label; raises ErroValidacao "Mês inválido:
// {texto}." when the text is not a month label.
std::pair<std::string, std::string> _mes_ano_para_iso(std::string_view texto);

}  // namespace relatorios
}  // namespace quillora
