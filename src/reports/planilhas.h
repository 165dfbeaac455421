// As quatro planilhas de relatório: a exportação geral (que a própria loja relê, veja
// Banco::analisar_planilha_quillora), as dívidas, os investimentos e as faturas dos cartões.
//
// Uso pela tela de relatórios:
//   - períodos: _opcoes_mes_ano, _intervalo_meses_com_dados e _mes_ano_para_iso
//     (reports/dados_relatorio.h) dão os meses "Mês Ano" e os limites ISO de cada um;
//   - quem gerou: identidade_texto_relatorio (reports/dados_relatorio.h), passado no pedido;
//   - gerar: monte um PedidoPlanilha e chame a função do relatório; o nome sugerido para o diálogo
//     de salvar vem de nome_sugerido_planilha;
//   - reler a planilha geral: Banco::analisar_planilha_quillora e Banco::gravar_planilha_quillora.
//
// A pasta é escrita num temporário ao lado do destino e só então renomeada por cima dele: uma
// exportação cancelada ou que falhou não deixa arquivo pela metade no caminho escolhido (e um
// arquivo que já estava lá fica como estava).
//
// Threads: as funções de gerar podem rodar numa thread de trabalho (cada leitura da loja segura a
// trava dela); o retorno de progresso é chamado nessa mesma thread.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillora {

class Banco;

namespace relatorios {

// Raised by a generator whose progress callback asked to stop; nothing was written.
class PlanilhaCancelada : public std::runtime_error {
public:
    PlanilhaCancelada() : std::runtime_error("Exportação cancelada.") {}
};

// Called now and then with the part done (0 to 1); returning false cancels the export.
using ProgressoPlanilha = std::function<bool(double fracao)>;

// What to generate.
struct PedidoPlanilha {
    std::filesystem::path caminho;  // destino (um arquivo com esse nome é substituído)
    std::string inicio_iso;         // limites do período, inclusivos
    std::string fim_iso;
    std::string rotulo_periodo{};  // vazio: "dd/mm/aaaa a dd/mm/aaaa"
    std::string conta_filtro{};    // vazio ou "Todas": todas as contas
    std::string identidade{};      // "Gerado por" (identidade_texto_relatorio); vazio: a pessoa da loja
    ProgressoPlanilha progresso{};
};

enum class TipoPlanilha { geral, dividas, investimentos, faturas };

// Each generator writes its workbook at pedido.caminho. Raises ErroValidacao (Portuguese message)
// for bad bounds or a path that cannot be written, PlanilhaCancelada when cancelled; in every
// failure the target path is left as it was.

// General export: "Resumo", "Despesas", "Saldos", "Investimentos", "Por mês", "Movimentações".
void gerar_xlsx_relatorio(Banco& banco, const PedidoPlanilha& pedido);
// Debts: "Resumo", "Dívidas em aberto", "Dívidas pagas".
void gerar_xlsx_dividas(Banco& banco, const PedidoPlanilha& pedido);
// Investments: "Resumo", "Posições", "Transações", "Proventos", "Saldos em conta".
void gerar_xlsx_investimentos(Banco& banco, const PedidoPlanilha& pedido);
// Card invoices: "Resumo", "Faturas por mês".
void gerar_xlsx_faturas(Banco& banco, const PedidoPlanilha& pedido);
// Runs the generator of the type.
void gerar_planilha(TipoPlanilha tipo, Banco& banco, const PedidoPlanilha& pedido);

// Returns the file name the save dialog suggests, e.g.
// "quillora_geral_todas_contas_2026-03-01_a_2026-03-31_1435h.xlsx" (the time is now).
std::string nome_sugerido_planilha(TipoPlanilha tipo, std::string_view conta_filtro, std::string_view inicio_iso,
                                   std::string_view fim_iso);

}  // namespace relatorios
}  // namespace quillora
