// A loja financeira de uma família: um arquivo SQLite com contas, despesas, cartões,
// investimentos, histórico diário e configurações.
//
// Cada operação pública valida primeiro e não grava nada quando uma verificação falha; depois
// grava dentro de uma transação e confirma antes de voltar. Ao fim de cada mudança completa a
// foto do dia (tabela historico) é refeita.
//
// Threads: uma conexão por loja, que pode ser usada de outra thread além da que a abriu. Cada
// operação pública segura o mutex (recursivo) da loja do começo ao fim, então a thread da tela e
// a thread de atualização online nunca se intercalam dentro de uma operação.
//
// Os registros de cada área (linhas das tabelas, registros calculados, argumentos das operações)
// ficam no cabeçalho da área, incluído aqui: store/contas.h, store/despesas.h, store/cartoes.h,
// store/totais.h, store/investimentos.h, store/relatorios_gerados.h, store/importacoes.h e
// store/planilha_quillora.h. A classe não se divide entre
// arquivos; suas operações seguem a mesma ordem de áreas, uma seção por área.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "importadores/base.h"
#include "store/cartoes.h"
#include "store/contas.h"
#include "store/despesas.h"
#include "store/importacoes.h"
#include "store/investimentos.h"
#include "store/planilha_quillora.h"
#include "store/relatorios_gerados.h"
#include "store/totais.h"

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace quillora {

class TravaConta;
enum class MotivoCopia : int;

class Banco {
public:
    // =========================================================================================
    // Conexão, esquema, migrações, configurações, renumeração, relatórios, indicadores
    // =========================================================================================

    // Opens (creating when missing) the store and runs the opening sequence; raises
    // ErroValidacao when the file is not a SQLite database or is read-only (file untouched).
    explicit Banco(const std::filesystem::path& db_path);
    ~Banco();
    Banco(const Banco&) = delete;
    Banco& operator=(const Banco&) = delete;

    // Returns the path of the store file.
    const std::filesystem::path& caminho() const { return caminho_; }
    // Writes a copy of the store into the backups folder beside it before a risky operation (an
    // import batch, say) and keeps the newest 5 such copies; returns its path. Call it outside any
    // transaction; raises ErroValidacao when the copy cannot be written.
    std::filesystem::path copiar_antes_de(MotivoCopia motivo);
    // Returns the name of the person using the store (empty right after opening).
    std::string usuario_atual() const;
    // Sets the name written into criado_por / atualizado_por from now on.
    void definir_usuario_atual(std::string nome);

    // Creates the missing tables and runs the opening sequence (migrations, scheduled payments,
    // snapshot); SQLite errors propagate.
    void criar();
    // Brings an older file up to the current schema; safe to run any number of times.
    void migrar();
    // Returns the column names of a table in table order (empty for a missing table).
    std::vector<std::string> cols(std::string_view tabela);
    // Compacts the ids of despesas, cartoes or investimentos to 1..n in their order and resets
    // the table's counter; raises ErroValidacao for any other table.
    void renumerar(std::string_view tabela);

    // Returns the stored text of a setting, or padrao when the key has no row.
    std::string get_config(std::string_view chave, std::string_view padrao = "");
    // Stores the text under the key (insert or replace) and commits.
    void set_config(std::string_view chave, std::string_view valor);
    // Stores the decimal text of the number under the key and commits.
    void set_config(std::string_view chave, long long valor);

    // Records a generated report file; returns its id.
    std::int64_t registrar_relatorio(std::string_view tipo, std::string_view caminho,
                                     std::optional<std::string> inicio = std::nullopt,
                                     std::optional<std::string> fim = std::nullopt);
    // Returns the newest report entries (highest id first), at most limite (<= 0 means 80).
    std::vector<RelatorioGerado> listar_relatorios(int limite = 80);
    // Deletes one report entry (the file on disk is left alone).
    void excluir_relatorio(std::int64_t relatorio_id);

    // Stores a market indicator (number, text, time stamp now) and commits.
    void set_indicador(std::string_view chave, double valor = 0.0, std::string_view texto = "");
    // Returns the stored number (NULL gives 0.0), or padrao when missing or unreadable; never raises.
    double get_indicador(std::string_view chave, double padrao = 0.0);
    // Returns the stored text (NULL gives ""), or padrao when missing or unreadable; never raises.
    std::string get_indicador_texto(std::string_view chave, std::string_view padrao = "");

    // =========================================================================================
    // Contas, saldos, âncoras, pagamentos programados, transferências e movimentações
    // =========================================================================================

    // Returns every account ordered by holder, bank (name when NULL), name (ASCII-folded).
    std::vector<Conta> listar_saldos();
    // Returns every account ranked for a typed search (matches first, none dropped).
    std::vector<Conta> listar_saldos_ordenados(std::string_view busca = "");
    // Returns the account names in the order of listar_saldos_ordenados(busca).
    std::vector<std::string> opcoes_contas_para_cartao(std::string_view busca = "");
    // Returns whether an account with exactly this name exists (false for "").
    bool conta_existe(std::string_view nome);
    // Returns the stored account name best matching typed text ("" for empty text or no accounts).
    std::string resolver_nome_saldo(std::string_view texto);
    // Returns the account with this exact name, or nothing.
    std::optional<Conta> obter_saldo_por_nome(std::string_view nome);
    // Returns the account with this id, or nothing.
    std::optional<Conta> obter_saldo_por_id(std::int64_t sid);
    // Returns the balance of the account named by the trimmed text, or 0.0.
    double saldo_disponivel(std::string_view nome);
    // Returns the balances per holder ("Sem titular" for none), in first-seen order.
    std::vector<ResumoTitular> resumo_saldos_por_titular();
    // Returns the distinct non-blank holders, ASCII-folded order; empty on any failure.
    std::vector<std::string> listar_titulares_contas();
    // Returns the distinct non-blank banks, ASCII-folded order; empty on any failure.
    std::vector<std::string> listar_bancos_contas();
    // Returns the banks of one holder's accounts (all banks when none or holder empty).
    std::vector<std::string> listar_bancos_por_titular(std::string_view titular_nome = "");

    // Adds an account or adds money to the existing one of the same title; returns its id;
    // raises ErroValidacao for a missing bank, a negative value or an empty name.
    std::int64_t adicionar_saldo(std::string_view titular_nome, std::string_view banco_nome, std::string_view tipo,
                                 double valor);
    // Older form: the name is taken as the bank, no holder.
    std::int64_t adicionar_saldo(std::string_view nome, std::string_view tipo = "Banco", double valor = 0.0);
    // Edits an account and sets its balance (a changed balance is logged as an adjustment:
    // "Entrada de saldo" up, "Saída de saldo" down); raises ErroValidacao for bad input, a
    // missing account or a title already used by another account.
    void atualizar_saldo(std::int64_t sid, std::string_view titular_nome, std::string_view banco_nome,
                         std::string_view tipo, double valor_atual);
    // Deletes an account row (references to it stay as they are).
    void excluir_saldo(std::int64_t sid);
    // Building block (no commit, no snapshot, no movement): adds valor to the named account,
    // creating it when missing; raises ErroValidacao for an empty name or valor <= 0.
    void somar_saldo(std::string_view nome, double valor, std::string_view tipo_padrao = "Banco");
    // Moves money between two accounts and logs it; raises ErroValidacao for bad input or
    // insufficient balance.
    void transferir_saldo(std::string_view origem, std::string_view destino, double valor,
                          std::string_view observacao = "");
    // Takes cash out of an account (money leaves the program); raises ErroValidacao as transfers.
    void sacar_em_dinheiro(std::string_view origem, double valor, std::string_view observacao = "");

    // Writes a balance anchor (replacing one on the same date) and moves the balance to the
    // latest-dated anchor; no snapshot.
    void registrar_saldo_historico(std::int64_t saldo_id, std::string_view data_iso, double valor,
                                   std::string_view fonte = "");
    // Returns the balance and anchor date of the latest anchor not after the date; without one,
    // 0.0 and the account's creation date when the date comes before the account was created
    // (and no statement shows it existed earlier), otherwise the current balance (0.0 for a
    // missing account).
    SaldoNaData saldo_na_data(std::int64_t saldo_id, std::string_view data_iso);
    // Returns the anchors of the account, oldest date first.
    std::vector<SaldoHistorico> listar_saldo_historico(std::int64_t saldo_id);

    // Credits every scheduled incoming payment whose date has come (one occurrence per account).
    void verificar_proximos_pagamentos();
    // Saves the account form's scheduled payment: active with amount > 0 and a date stores all four
    // fields, otherwise only switches it off (the rest stays); raises ErroValidacao for a missing
    // account or an unreadable date.
    void definir_pagamento_programado(std::string_view nome_conta, bool ativo, double valor, std::string_view data_iso,
                                      std::string_view descricao);

    // Building block (no commit): appends a movement dated today; failures are swallowed.
    void registrar_movimentacao(std::string_view tipo, std::string_view descricao, double valor = 0.0,
                                std::string_view origem = "", std::string_view destino = "",
                                std::string_view referencia = "", std::string_view observacao = "");
    // Returns movements filtered by text and dates, newest first, at most limite (<= 0 means 120).
    std::vector<Movimentacao> listar_movimentacoes(int limite = 120, std::string_view filtro = "",
                                                   std::optional<std::string> inicio_iso = std::nullopt,
                                                   std::optional<std::string> fim_iso = std::nullopt);
    // Deletes one movement (balances untouched).
    void excluir_movimentacao(std::int64_t mid);
    // Deletes the movements; returns how many rows went (0 and no change for an empty list).
    int excluir_movimentacoes(const std::vector<std::int64_t>& ids);
    // Returns the investment-related movements, newest first, at most limite (<= 0 means 120).
    std::vector<Movimentacao> listar_movimentacoes_investimentos(int limite = 120);

    // Returns every movement of the account: origin or destination equal to the name, or the
    // name inside the description or details (taken literally, % and _ included); newest
    // criado_em first, then highest id; no limit.
    std::vector<Movimentacao> listar_movimentacoes_da_conta(std::string_view nome);

    // =========================================================================================
    // Despesas e pagamentos
    // =========================================================================================

    // Returns the expense, or nothing.
    std::optional<Despesa> obter_despesa(std::int64_t did);
    // Returns the stored daily interest in percent (NULL as 0).
    static double juros_dia_despesa(const Despesa& despesa);
    // Returns what is owed on the expense today (open base, days, interest, amount, status).
    static FigurasDespesa calcular_despesa(const Despesa& despesa);
    // Returns the status from amounts and due date only (interest ignored; status unused).
    static std::string status_calculado(double total, double pago, std::string_view venc, std::string_view status = "");
    // Returns what is owed on a row of the light list, counted on the day the list was read.
    static FigurasDespesa calcular_despesa(const ListaDespesasLeve& lista, const ListaDespesasLeve::Linha& linha);
    // Refreshes the stored statuses (paid ones to "Quitada", past ones to "Atrasada").
    void atualizar_status();
    // Refreshes the statuses and returns the matching expenses in urgency order.
    std::vector<Despesa> listar_despesas(std::string_view busca = "", std::string_view categoria = "Todas",
                                         std::string_view status = "Todos");
    // Refreshes the statuses and returns every expense in the order of listar_despesas(), with only
    // the columns the expenses screen shows and one block for all their texts (one read, no
    // allocation per expense). While nothing changes (data, day) the same list is returned.
    std::shared_ptr<const ListaDespesasLeve> listar_despesas_leve();
    // Building block (no commit): takes the already-paid part of a new expense from an account
    // (logging "Pagamento de despesa") or a card; raises ErroValidacao when the source is
    // missing or short of money or limit.
    void registrar_saida_pagamento(std::string_view nome, double valor, std::optional<std::string> forma,
                                   std::optional<std::string> saldo_nome, std::optional<std::string> cartao_nome,
                                   std::string_view prioridade = "Média");
    // Adds one expense; returns its id; raises ErroValidacao for bad input (a paid part above the
    // total included), card limit or source.
    std::int64_t adicionar_despesa(const DadosDespesa& dados);
    // Adds an expense split into monthly instalments, all of them or none (one transaction);
    // returns the ids; raises ErroValidacao for bad input, a paid part above the total, a series
    // past the year 9999 or a card limit that does not hold the whole purchase.
    std::vector<std::int64_t> adicionar_despesa_parcelada_cartao(std::string_view nome, std::string_view categoria,
                                                                 double total, double pago, std::string_view venc,
                                                                 std::string_view prio, std::string_view cartao,
                                                                 int parcelas, bool permanente = false,
                                                                 std::string_view conta_vinculada = "",
                                                                 std::string_view linha_digitavel = "");
    // Edits an expense (no money moves); raises ErroValidacao for bad input (a paid part above
    // the total included) or card limit.
    void atualizar_despesa(std::int64_t did, const DadosDespesa& dados);
    // Creates the next monthly occurrence of a recurring expense unless it already exists.
    void gerar_proxima_ocorrencia_recorrente(std::int64_t did);
    // Deletes an expense and renumbers the expense ids (nothing paid is given back).
    void excluir_despesa(std::int64_t did);
    // Copies an expense (to the next month by default); returns the new id; raises
    // ErroValidacao "Despesa não encontrada." or the card limit message.
    std::int64_t copiar_despesa(std::int64_t did, bool proximo_mes = true);
    // Pays an expense in full or in part from an account (logging "Pagamento de despesa") or by
    // charging a card; returns a notice for the person ("" normally; set when a recurring
    // expense has no next month to open); raises ErroValidacao for a missing expense, a bad
    // amount, a short account or card limit.
    std::string quitar_despesa(std::int64_t did, double valor, std::string_view forma = "Saldo em conta",
                               std::optional<std::string> saldo_nome = std::nullopt,
                               std::optional<std::string> cartao_nome = std::nullopt,
                               std::optional<double> juros_mes_contratado = std::nullopt);

    // =========================================================================================
    // Cartões, limites compartilhados e faturas
    // =========================================================================================

    // Returns every card in id order.
    std::vector<Cartao> listar_cartoes();
    // Returns the card, or nothing.
    std::optional<Cartao> obter_cartao(std::int64_t cid);
    // Returns the cards linked to the account (trimmed name), in id order.
    std::vector<Cartao> cartoes_da_conta(std::string_view banco_vinculado);
    // Returns the generated unique card name ("Conta - Tipo 0113", then " (2)", ...).
    std::string gerar_nome_cartao(std::string_view banco_vinculado, std::string_view tipo = "Físico",
                                  std::string_view ultimos_digitos = "",
                                  std::optional<std::int64_t> ignorar_id = std::nullopt);
    // Returns a card with these last digits, or nothing (nothing for empty digits).
    std::optional<Cartao> buscar_cartao_por_digitos(std::string_view ultimos_digitos);
    // Returns the open amount to pay on the card (optionally leaving one expense out).
    double gasto_cartao(std::string_view nome, std::optional<std::int64_t> ignorar_despesa_id = std::nullopt);
    // Returns the open amount to pay on all cards of the account.
    double gasto_conta_cartoes(std::string_view banco_vinculado,
                               std::optional<std::int64_t> ignorar_despesa_id = std::nullopt);
    // Returns the shared limit of the account (largest among its cards; 0 without cards).
    double limite_da_conta(std::string_view banco_vinculado);
    // Returns one limit per account plus the limits of cards without an account.
    double limite_total_compartilhado();
    // Returns (account, limit) per account with cards, highest first, then "Sem conta vinculada".
    std::vector<std::pair<std::string, double>> limite_por_conta();
    // Returns (limit, used, available) of the card; raises ErroValidacao "Cartão não encontrado.".
    LimiteCartao limite_cartao(std::string_view nome, std::optional<std::int64_t> ignorar_despesa_id = std::nullopt);
    // Checks that a card charge fits the available limit; raises ErroValidacao otherwise.
    void validar_limite_para_despesa(double total, double pago, std::string_view cartao,
                                     std::optional<std::int64_t> ignorar_despesa_id = std::nullopt);
    // Building block (commits, no snapshot): writes the limit onto every card of the account.
    void _sincronizar_limite_da_conta(std::string_view banco_vinculado, double limite);
    // Applies an invoice payment or refund to the card's open expenses (no snapshot).
    void aplicar_credito_fatura(std::string_view cartao_nome, double valor_credito, std::string_view data_iso,
                                std::string_view vencimento_fatura = "", bool eh_pagamento = true);
    // Returns one summary per card in id order.
    std::vector<ResumoCartao> resumo_cartoes();
    // Adds a card (or updates the card of the same name); returns its id after renumbering;
    // raises ErroValidacao for a missing account, bad digits or bad days.
    std::int64_t adicionar_cartao(const DadosCartao& dados);
    // Edits a card; raises ErroValidacao for bad input, a missing card or a limit below the account's use.
    void atualizar_cartao(std::int64_t cid, const DadosCartao& dados);
    // Deletes a card and renumbers card ids; raises ErroValidacao when it has open expenses.
    void excluir_cartao(std::int64_t cid);

    // =========================================================================================
    // Totais, foto diária e histórico
    // =========================================================================================

    // Returns the current totals (balances, debts, investments, card limits, net).
    Totais totais();
    // Writes today's row of historico from totais() and commits.
    void snapshot();
    // Returns the date held in a stored text (time stamps count by their date), or fallback.
    static std::optional<std::chrono::year_month_day> _data_row(
        const std::optional<std::string>& valor, std::optional<std::chrono::year_month_day> fallback = std::nullopt);
    // Returns what the expense would be owed on data_ref with its present amounts.
    static double _calcular_despesa_na_data(const Despesa& despesa, std::chrono::year_month_day data_ref);
    // Returns the total debts on a date (only card expenses with apenas_cartao).
    double dividas_na_data(std::chrono::year_month_day data_ref, bool apenas_cartao = false);
    // Returns the open debts grouped for the debts chart, largest first.
    std::vector<std::pair<std::string, double>> dividas_agrupadas(std::optional<int> dias = std::nullopt);
    // Returns the current sum of balances (the date is not used).
    double saldo_na_data_aproximado(std::chrono::year_month_day data_ref);
    // Returns the current total card limit (the date is not used).
    double limite_total_na_data(std::chrono::year_month_day data_ref);
    // Returns the total limit minus the card debts on the date.
    double limite_disponivel_na_data(std::chrono::year_month_day data_ref);
    // Returns the history points of the last dias days (weekly beyond 370 days), oldest first.
    std::vector<PontoHistorico> serie_historica(int dias);
    // Same as serie_historica.
    std::vector<PontoHistorico> historico_periodo(int dias);

    // =========================================================================================
    // Investimentos, resgate, cotações e proventos (registros em store/investimentos.h)
    // =========================================================================================

    // Configuracao (core/configuracao.h) e TituloTesouro (invest/tesouro.h) entram aqui pelo
    // especificador elaborado "struct X", que os declara no espaço quillora sem incluir nada.

    // Sets the market-data settings (hosts, CA bundle) used by the online operations.
    void definir_configuracao_mercado(const struct Configuracao& config);
    // Returns a copy of the market-data settings in use.
    Configuracao configuracao_mercado() const;
    // Sets the file that receives failures of optional steps (default: the migration log next to
    // the store).
    void definir_log_falhas(const std::filesystem::path& arquivo);
    // Returns the failure log file: the one set by definir_log_falhas, else the migration log next
    // to the store (readers built over the store, such as the reports, log their fallbacks there).
    std::filesystem::path arquivo_log_falhas() const;

    // Adds a lot and recalculates it; returns its id; raises ErroValidacao for an empty name, a
    // stock without ticker, a fixed income without amount, or no amount and no quote found.
    // May fetch a quote on the caller's thread (outside the store lock).
    std::int64_t adicionar_investimento(const DadosInvestimento& dados);
    // Invests money from a balance as one transaction: debits the account, adds the lot linked to
    // it and logs "Aplicação em investimento" (description, destination and note from the caller,
    // whose screens word their own checks first); returns the new lot id; raises ErroValidacao
    // "Banco de origem não encontrado.", "Saldo insuficiente em {conta}. Disponível: ..." or the
    // adding messages, and then changes nothing.
    std::int64_t aplicar_investimento_de_saldo(std::string_view conta, const DadosInvestimento& dados,
                                               std::string_view descricao, std::string_view destino,
                                               std::string_view observacao_movimento);
    // Edits a lot in place (quotes and creation kept) and recalculates it; raises as adding
    // (a fixed income may be set to amount 0) and "Investimento não encontrado." for a bad id.
    void atualizar_investimento(std::int64_t iid, const DadosInvestimento& dados);
    // Deletes a lot and renumbers the lot ids.
    void excluir_investimento(std::int64_t iid);
    // Returns the lot, or nothing.
    std::optional<Investimento> obter_investimento(std::int64_t iid);
    // Returns every lot in display order (type rank, ticker, name, maturity, date, id).
    std::vector<Investimento> listar_investimentos();
    // Returns the gross value of a lot (quote, stored value or growth estimate).
    double investimento_valor_bruto(const Investimento& row);
    // Returns the net (after estimated taxes) value of a lot.
    double investimento_valor_atual(const Investimento& row);
    // Building block (no commit): writes the estimates of a lot; false for "other" types.
    bool recalcular_investimento(const Investimento& row);
    // Recalculates every lot in one transaction (what the investments screen does before listing);
    // returns how many had estimates written; a lot that fails is skipped.
    int recalcular_todos_investimentos();
    // Applies an aggregate RDB application (+) or redemption (-) of the account.
    void ajustar_investimento_rdb(std::string_view conta, double valor, std::string_view data_iso);
    // Stores a quote on a lot (BDR scale corrected) and its estimates; nothing for a bad id.
    void atualizar_cotacao_investimento(std::int64_t iid, double cotacao, std::string_view fonte = "");
    // Fetches indicators, Tesouro prices and every quote (concurrently, at most 8 at a time) and
    // applies them in display order; never raises. Safe off the GUI thread.
    ResultadoAtualizacaoOnline atualizar_investimentos_online();
    // Returns the lots grouped by asset in the order of their first lot (optionally one type).
    std::vector<GrupoInvestimento> investimentos_agrupados(std::optional<std::string> tipo = std::nullopt);
    // Returns the net value of the portfolio.
    double total_investimentos_atual();
    // Returns (account, net value) per linked account, largest first.
    std::vector<std::pair<std::string, double>> investimentos_por_conta();
    // Returns the lots of one asset (exact name, ticker ignoring case), oldest first.
    std::vector<Investimento> aplicacoes_investimento(std::string_view tipo, std::string_view ticker,
                                                      std::string_view nome);
    // Returns the lots of one asset (upper-case ticker or name), oldest first.
    std::vector<Investimento> lotes_investimento_fifo(std::string_view tipo, std::string_view ticker = "",
                                                      std::string_view nome = "");

    // Returns what redeeming a net amount (or a quantity) would take from the asset's lots,
    // oldest first; writes nothing; raises ErroValidacao with the redemption messages.
    EstimativaResgate estimar_resgate_investimento_fifo(std::int64_t iid_base, double valor_resgate = 0.0,
                                                        double qtd_resgate = 0.0);
    // Redeems into the account (created when missing), all or nothing; raises ErroValidacao.
    ResultadoResgate resgatar_investimento_fifo(std::int64_t iid_base, double valor_resgate = 0.0,
                                                double qtd_resgate = 0.0, std::string_view saldo_destino = "",
                                                std::string_view observacao = "");

    // Fetches the Selic and CDI and stores them; returns the messages; never raises.
    std::vector<std::string> atualizar_indicadores_online();
    // Replaces the Tesouro cache with the titles (nothing for an empty list); returns the count.
    int salvar_tesouro_cache(const std::vector<struct TituloTesouro>& titulos);
    // Fetches the latest Tesouro titles and caches them; returns the count; raises ErroRede.
    int buscar_tesouro_online_e_salvar();
    // Returns the cached titles in name, maturity order.
    std::vector<TituloTesouro> listar_tesouro_cache();
    // Returns the cached title matching a Tesouro lot, or nothing.
    std::optional<TituloTesouro> _tesouro_cache_para_investimento(const Investimento& row);
    // Returns the published title best matching the application date, or nothing.
    std::optional<TituloTesouro> buscar_taxa_tesouro_contratada(std::string_view tipo, std::string_view nome,
                                                                std::string_view vencimento,
                                                                std::string_view data_aplicacao);

    // Records a distribution event once and credits the holding accounts when it is due.
    void registrar_provento(std::string_view ticker, std::string_view nome, std::string_view data_com,
                            std::string_view data_pagamento, double valor, std::string_view status = "Previsto",
                            std::string_view fonte = "online");
    // Returns the events, latest payment first, at most limite; empty on failure.
    std::vector<Provento> listar_proventos(int limite = 200);
    // Returns the estimated total received (events due by today times eligible quantities).
    double total_proventos_recebidos();
    // Returns the distribution money of the account (never below 0).
    double saldo_proventos_conta(std::string_view conta);
    // Returns (account, distribution money) for the accounts with money above 0.0001.
    std::vector<std::pair<std::string, double>> contas_com_proventos_recebidos();
    // Moves distribution money between accounts; raises ErroValidacao.
    void transferir_proventos(std::string_view origem, std::string_view destino, double valor,
                              std::string_view observacao = "");
    // Takes distribution money out in cash; raises ErroValidacao.
    void sacar_proventos_em_dinheiro(std::string_view origem, double valor, std::string_view observacao = "");
    // Fetches five years of dividend events and registers them; returns how many were passed on;
    // raises ErroRede when both hosts fail.
    int buscar_proventos_online(std::string_view ticker, std::string_view nome = "", std::string_view tipo = "FII");

    // =========================================================================================
    // Importação: lotes de arquivos de banco, duplicatas, parcelas e saldo pelo extrato
    // =========================================================================================

    // Returns the keys of the list already stored in despesas or movimentacoes (empty keys
    // ignored); answers for any number of keys.
    std::set<std::string> verificar_duplicatas_import(const std::vector<std::string>& origem_import_ids);
    // Returns the expense (real or projected) of the series with that instalment number, or
    // nothing (nothing for an empty group key).
    std::optional<Despesa> buscar_parcela_por_grupo(std::string_view grupo_parcelamento, int parcela_atual);
    // Returns the first investment with the same name, type, ticker (missing = empty), application
    // date and an amount invested within 0.01, or nothing.
    std::optional<Investimento> investimento_existe_similar(std::string_view nome, std::string_view tipo,
                                                            std::string_view ticker, double valor_aplicado,
                                                            std::string_view data_aplicacao);
    // Writes one file's new records as one batch, all or nothing, after a copy of the store;
    // returns what was written. Raises ErroValidacao naming the record for an unreadable date, an
    // amount that is not a number or above the bound, or implausible instalments (nothing written);
    // any failure midway undoes the whole batch and propagates. progresso is called between
    // records; returning false raises importadores::ImportacaoCancelada and leaves nothing behind.
    ResumoGravacao gravar_importacao(const std::vector<importadores::Lancamento>& lancamentos, std::string_view fonte,
                                     std::string_view arquivo_nome, const importadores::Progresso& progresso = {});
    // Deletes every expense and movement of the batch and marks it undone; raises ErroValidacao
    // "Importação não encontrada." or "Essa importação já foi desfeita antes.".
    void desfazer_importacao(std::int64_t importacao_id);
    // Returns the last limite batches, newest first (<= 0 means 10).
    std::vector<Importacao> listar_importacoes(int limite = 10);
    // Deletes the batch record and keeps its rows as ordinary rows; raises ErroValidacao
    // "Importação não encontrada.".
    void excluir_importacao_historico(std::int64_t importacao_id);
    // Sets the account's balance from what the statement batches wrote, in one transaction: the
    // batches' movements that name the account plus, for every debit purchase they stored as paid,
    // a "Pagamento de despesa" movement from the account (tied to its batch); the balance itself
    // adds no second movement, so the account's history still adds up (only the part that keeps it
    // from going below zero is logged, as an adjustment). Call it once per batch. Raises
    // ErroValidacao for a missing account or batch, or an undone batch.
    SaldoDoExtrato atualizar_saldo_pelo_extrato(std::string_view conta, const std::vector<std::int64_t>& importacoes);

    // =========================================================================================
    // Relatórios: leituras por período e releitura da planilha geral exportada
    // =========================================================================================

    // Returns the daily snapshots dated within the bounds (inclusive, ISO), by date; empty when
    // the read fails.
    std::vector<LinhaHistorico> listar_historico(std::string_view inicio_iso, std::string_view fim_iso);
    // Returns the smallest and the largest date (YYYY-MM-DD) among the expenses' due dates, the
    // movement dates and the application dates, or nothing when none is stored; a failing read is
    // skipped.
    std::optional<std::pair<std::string, std::string>> datas_extremas_com_dados();
    // Returns the first expense with the same name, category, due date and card (missing = empty)
    // and a total within 0.01, or nothing.
    std::optional<Despesa> despesa_existe_similar(std::string_view nome, std::string_view categoria, double valor_total,
                                                  std::string_view vencimento, std::string_view cartao_nome);
    // Returns the first movement with the same description, date and type (missing = empty) and
    // an amount within 0.01, or nothing.
    std::optional<Movimentacao> movimentacao_existe_similar(std::string_view descricao, double valor,
                                                            std::string_view data_movimento, std::string_view tipo);
    // Reads a general export workbook; writes nothing. Raises ErroValidacao when the file cannot be
    // opened as a workbook or a number column holds something that is not a number.
    AnalisePlanilha analisar_planilha_quillora(const std::filesystem::path& caminho);
    // Writes what the analysis found, all or nothing, after a copy of the store: new accounts
    // (except the skipped names, compared trimmed and lower-cased), then expenses, investments and
    // movements not already present; returns the counts. Any failure midway undoes everything and
    // propagates.
    ResumoPlanilha gravar_planilha_quillora(const AnalisePlanilha& dados, const std::set<std::string>& contas_puladas);

private:
    struct IndicadoresMercado {
        double cdi = 0.0;
        double selic = 0.0;
    };
    IndicadoresMercado indicadores_mercado();
    double valor_bruto_com(const Investimento& row, const IndicadoresMercado& ind);
    double valor_liquido_com(const Investimento& row, const IndicadoresMercado& ind);
    bool recalcular_com(const Investimento& row, const IndicadoresMercado& ind,
                        const std::vector<TituloTesouro>& cache_tesouro);
    std::vector<Investimento> ler_investimentos(std::string_view where = "", std::string_view valor = "");
    ParteResgate parte_resgate(const Investimento& row, double frac, const IndicadoresMercado& ind);

    // shared_ptr: o destrutor da loja (em outro arquivo) não precisa ver a Configuracao completa,
    // e as operações online copiam o ponteiro sob a trava e usam a cópia fora dela.
    std::shared_ptr<const Configuracao> config_mercado_;
    std::filesystem::path log_falhas_;

    // ---- Peças compartilhadas pelos arquivos da loja ----
    using Trava = std::unique_lock<std::recursive_mutex>;
    // Returns a lock on the store mutex; every public operation takes one first.
    [[nodiscard]] Trava travar() const { return Trava(mutex_); }

    // Transação RAII aninhável (SAVEPOINT): a mais externa confirma de verdade; sem confirmar(),
    // o destrutor desfaz tudo o que foi escrito desde a abertura.
    class Transacao {
    public:
        explicit Transacao(Banco& banco);
        ~Transacao();
        Transacao(const Transacao&) = delete;
        Transacao& operator=(const Transacao&) = delete;
        // Makes the writes permanent (or part of the enclosing transaction).
        void confirmar();

    private:
        Banco& banco_;
        bool ativa_ = true;
    };

    // Refreshes today's snapshot after a complete change; inside an enclosing transaction it is
    // deferred to the moment the outermost one confirms.
    void snapshot_apos_mudanca();

    // Returns the connection (for statements of the other store files).
    SQLite::Database& db() { return *db_; }

    // Runs an optional step (movement log, an estimate, a read with a fallback); when it throws,
    // the failure goes to the failure log under etapa and false is returned, and the caller goes on
    // without the step. Every swallowed failure in the store passes here. Defined in
    // store/banco_interno.h.
    template <class F>
    bool passo_opcional(std::string_view etapa, F&& f) noexcept;
    // Appends a failure to the failure log under etapa; never throws.
    void registrar_falha(std::string_view etapa, std::string_view detalhe) noexcept;
    // Table creation and column addition used by criar/migrar.
    void criar_tabelas();
    void adicionar_coluna_se_faltar(std::string_view tabela, std::string_view coluna, std::string_view definicao);

    // Value that totais() uses for investments; the single place to change how lots are valued.
    double total_investimentos_para_totais();

    // Per-card open amount to pay, computed in one pass over the open expenses.
    struct GastosCartoes;
    GastosCartoes calcular_gastos_cartoes(std::optional<std::int64_t> ignorar_despesa_id);
    // The three limit figures of a card from the per-card spending already computed.
    LimiteCartao limite_cartao_de(const Cartao& cartao, const std::vector<Cartao>& cartoes,
                                  const GastosCartoes& gastos);
    std::optional<Cartao> obter_cartao_por_nome(std::string_view nome);
    // Adds a "Pagamento no cartão - ..." expense to a card (no commit, no snapshot).
    std::int64_t lancar_pagamento_no_cartao(std::string_view nome_despesa, std::string_view categoria, double valor,
                                            const Cartao& cartao, std::string_view prioridade);
    std::int64_t inserir_despesa(const Despesa& d);
    std::vector<Despesa> todas_despesas(std::string_view where = "");

    std::filesystem::path caminho_;
    // Declarada antes da conexão para sair depois dela: a trava só cai com o arquivo já fechado.
    std::unique_ptr<TravaConta> trava_conta_;
    std::unique_ptr<SQLite::Database> db_;
    mutable std::recursive_mutex mutex_;
    std::string usuario_atual_;
    int profundidade_transacao_ = 0;
    bool snapshot_pendente_ = false;
    // Estado em que status e foto do dia foram atualizados pela última vez pela série histórica:
    // o dia, as escritas desta conexão e a versão dos dados vista de outras conexões.
    using EstadoDados = std::tuple<std::string, long long, long long>;
    std::optional<EstadoDados> frescor_serie_;
    // O mesmo para os status das despesas (que só dependem dos dados e do dia).
    std::optional<EstadoDados> frescor_status_;
    // As dívidas abertas reduzidas a números, guardadas pela série histórica com o estado dos
    // dados em que foram lidas (definido em totais.cpp).
    struct DividasDoEstado;
    std::shared_ptr<const DividasDoEstado> cache_dividas_;
    // A ordem de urgência da lista completa de despesas, com o estado em que foi calculada
    // (definido em despesas.cpp).
    struct OrdemDoEstado;
    std::shared_ptr<const OrdemDoEstado> cache_ordem_;
    // Conexões só de leitura ao mesmo arquivo, abertas na primeira lista grande de despesas: cada
    // uma lê uma parte da tabela numa thread enquanto a principal lê a sua (definido em
    // despesas.cpp). Só são usadas com o mutex da loja seguro, uma thread por conexão.
    struct LeitoresParalelos;
    std::unique_ptr<LeitoresParalelos> leitores_;
    // How many parts a read of about `linhas` rows of the expenses can be split into, one per core
    // and each on its own connection (1: read on the main connection only). Above 1 the extra
    // connections are open and the main one holds the file's shared lock, so every part sees the
    // state the main connection sees.
    unsigned partes_de_leitura(std::size_t linhas);
    // Runs ler(conexao, p) for each part p < partes at the same time: part 0 on the main connection in
    // this thread, the others on the extra connections. Returns false when a part failed (logged) or
    // returned false; the caller then reads everything on the main connection.
    bool ler_em_partes(unsigned partes, const std::function<bool(SQLite::Database&, unsigned)>& ler);
    // A última lista leve de despesas (a da tela), com o estado em que foi lida: reabrir a tela
    // sem mudança nenhuma não relê as linhas.
    std::optional<std::pair<EstadoDados, std::shared_ptr<const ListaDespesasLeve>>> cache_leve_;
    // As despesas com algo a pagar já com o grupo do gráfico de dívidas, guardadas do mesmo jeito
    // (definido em totais.cpp).
    // Os totais de agora, com o estado em que foram somados: o painel os pede a cada troca de
    // período.
    std::optional<std::pair<EstadoDados, Totais>> cache_totais_;
    struct AgrupadasDoEstado;
    std::shared_ptr<const AgrupadasDoEstado> cache_agrupadas_;
    std::shared_ptr<const AgrupadasDoEstado> ler_dividas_para_agrupar(std::int32_t hoje_dia, const EstadoDados& estado);
    // Returns the day, this connection's change count and the data version seen from others.
    EstadoDados estado_dos_dados();
    // The same state, but with the given day (the one a read computed its figures for) in place of
    // today: a read that crossed midnight is kept under the old day and redone on the next call.
    EstadoDados estado_dos_dados_no_dia(std::int32_t dia);
};

}  // namespace quillora
