// As quatro planilhas de relatório. Cada uma junta os dados da loja, monta as tabelas e entrega à
// PastaEstilizada, que escreve num temporário ao lado do destino; só a pasta completa é renomeada
// por cima do caminho escolhido.
//
// Os títulos das abas e das colunas da exportação geral são um formato de arquivo: a releitura
// (store/planilha_quillora.cpp) os procura pelo nome. Mudar um deles quebra a volta.
#include "reports/planilhas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/arquivos.h"
#include "core/caminhos.h"
#include "core/datas.h"
#include "core/erros.h"
#include "core/registro_falhas.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "reports/dados_relatorio.h"
#include "reports/planilha_estilizada.h"
#include "store/banco.h"
#include "store/direcao_movimentacao.h"

namespace quillora::relatorios {

namespace {

using Extras = std::vector<std::pair<std::string, std::string>>;

// Informa o andamento ao chamador e para a exportação quando ele pede.
class Andamento {
public:
    // Keeps a reference and not a copy, so the request that holds the callback must outlive this
    // object.
    explicit Andamento(const ProgressoPlanilha& p) : p_(p) {}
    void informar(double fracao) const {
        // A false return from the callback means stop, and the exception is what unwinds the
        // export. With no callback there is nothing to ask and the export cannot be cancelled this
        // way.
        if (p_ && !p_(std::clamp(fracao, 0.0, 1.0))) throw PlanilhaCancelada();
    }
    // Reports the end; the file is already in place, so a late "stop" changes nothing.
    void concluir() const {
        if (p_) p_(1.0);
    }
    // Returns a per-row callback that reports between de and ate over total rows.
    std::function<void(std::size_t)> faixa(double de, double ate, std::size_t total) const {
        // An empty function tells nova_aba_estilizada to skip the reporting altogether.
        if (!p_) return {};
        // The lambda captures this, so it must be used while the Andamento is alive. From 0.3 to
        // 0.9 over 1000 rows, a call with 500 reports 0.3 + 0.6 * 0.5 = 0.6; a total of zero goes
        // straight to the end of the range.
        return [this, de, ate, total](std::size_t feitas) {
            informar(de + (ate - de) * (total ? static_cast<double>(feitas) / static_cast<double>(total) : 1.0));
        };
    }

private:
    const ProgressoPlanilha& p_;
};

// An empty or blank filter and the exact word "Todas" both mean every account. The comparison is
// case-sensitive, so "todas" is taken as an account name.
bool sem_filtro(std::string_view filtro) {
    const std::string f = aparar(filtro);
    return f.empty() || f == "Todas";
}

// Reduces both ways of saying "no filter" to the empty string, which is what the filter tests in
// the reports rely on.
std::string filtro_de(const PedidoPlanilha& p) {
    return sem_filtro(p.conta_filtro) ? std::string() : aparar(p.conta_filtro);
}

std::string rotulo_de(const PedidoPlanilha& p) {
    // A blank label falls back to the two dates in Brazilian form, joined by " a ".
    if (!aparar(p.rotulo_periodo).empty()) return p.rotulo_periodo;
    return iso_para_br(p.inicio_iso) + " a " + iso_para_br(p.fim_iso);
}

// Who made it: what the screen passed, else the store's current person.
std::string identidade_de(const PedidoPlanilha& p, Banco& banco) {
    if (!aparar(p.identidade).empty()) return p.identidade;
    return identidade_texto_relatorio(nullptr, banco);
}

// Each report calls this before reading the store, so a bad request costs nothing and creates no
// file.
void conferir_periodo(const PedidoPlanilha& p) {
    if (p.caminho.empty()) throw ErroValidacao("Escolha onde salvar a planilha.");
    const auto i = ler_data_iso(p.inicio_iso);
    const auto f = ler_data_iso(p.fim_iso);
    // The length test matters as much as the parsing: no_periodo compares dates as text, which
    // gives calendar order only when both limits have the full ten-character form.
    if (!i || !f || p.inicio_iso.size() != 10 || p.fim_iso.size() != 10)
        throw ErroValidacao("Período inválido: informe as datas de início e de fim.");
    // Equal dates pass, so a period of a single day is valid.
    if (*f < *i) throw ErroValidacao("Período inválido: o início vem depois do fim.");
}

// Cuts by bytes, which suits ISO dates, and returns the whole text when it is shorter than n.
std::string primeiros(std::string_view s, std::size_t n) {
    return std::string(s.substr(0, n));
}

// Both ends are included, and an empty date is outside any period. A value with a time attached
// sorts after the bare date, so "2024-05-31 10:00" would miss a period ending on "2024-05-31"; due
// dates are cut to ten characters before they get here.
bool no_periodo(std::string_view data, const PedidoPlanilha& p) {
    return !data.empty() && data >= p.inicio_iso && data <= p.fim_iso;
}

// Rounds to two decimals, halves away from zero: 12.346 becomes 1234.6, then 1235, then 12.35.
double arredondar2(double v) {
    return std::round(v * 100.0) / 100.0;
}

// Escreve a pasta num temporário ao lado do destino e o renomeia por cima dele só no fim.
template <class F>
void gravar_pasta(const PedidoPlanilha& pedido, const Andamento& andamento, F&& montar) {
    const std::filesystem::path destino = pedido.caminho;
    std::random_device rd;
    // The file sits in the destination's own folder so that the final rename does not have to
    // cross file systems. The random suffix keeps two exports to the same destination apart;
    // "a.xlsx" becomes something like ".a.xlsx.0a1b2c3d.parcial".
    const std::filesystem::path temp =
        destino.parent_path() / caminho_utf8(fmt::format(".{}.{:08x}.parcial", texto_utf8(destino.filename()), rd()));
    const std::string nao_gravou = fmt::format(
        "Não consegui gravar a planilha em {}. Confira se a pasta existe e aceita gravação.", texto_utf8(destino));
    {
        // Tries the folder before any sheet is built, so that a missing or read-only one gives
        // this clear message. The inner block closes the stream again before the library opens the
        // same path.
        std::ofstream teste(temp, std::ios::binary | std::ios::trunc);
        if (!teste) throw ErroValidacao(nao_gravou);
    }
    try {
        // Declared inside the try so that, on an exception, the workbook is destroyed before the
        // handlers below try to remove its file.
        PastaEstilizada pasta(temp);
        montar(pasta);
        // The last point at which the caller can cancel: after it come the close and the rename.
        andamento.informar(0.95);
        // Must come before the rename, since the close is what writes the finished workbook to the
        // temporary path.
        pasta.fechar();
        renomear_duravel(temp, destino);
    } catch (const std::filesystem::filesystem_error&) {
        // The error_code form of remove does not throw for a failed removal, so the message for
        // the user is not replaced by a cleanup error.
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw ErroValidacao(nao_gravou);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        // Cancellation and validation errors reach the caller unchanged, once the temporary file
        // has been dealt with.
        throw;
    }
    // Stays outside the try: the rename is done, so an exception from the callback at this point
    // must not be handled as a failed write.
    andamento.concluir();
}

// O cartão e a conta dele: titular, banco, últimos dígitos e o nome da conta.
struct CartaoConta {
    std::string titular;
    std::string banco;
    std::string ultimos_digitos;
    std::string conta;
};

// Resolves the account of each card once, so the reports can look it up per expense without going
// back to the store. The key is the card's name.
std::unordered_map<std::string, CartaoConta> _mapa_cartao_conta(Banco& banco) {
    std::unordered_map<std::string, CartaoConta> mapa;
    for (const auto& c : banco.listar_cartoes()) {
        CartaoConta cc;
        cc.ultimos_digitos = c.ultimos_digitos;
        // When no account has that name, the card still enters the map with its last digits and
        // the other fields empty, so callers must test conta before relying on it.
        if (const auto conta = banco.obter_saldo_por_nome(c.banco_vinculado)) {
            cc.titular = conta->titular_nome;
            cc.banco = conta->banco_nome;
            cc.conta = conta->nome;
        }
        // emplace keeps the first entry if two cards share a name.
        mapa.emplace(c.nome, std::move(cc));
    }
    return mapa;
}

// Returns null both for an expense without a card and for a card that is not in the map. The
// pointer refers to an element of mapa, so the map must outlive it.
const CartaoConta* cartao_de(const std::unordered_map<std::string, CartaoConta>& mapa, const Despesa& d) {
    if (!d.cartao_nome || d.cartao_nome->empty()) return nullptr;
    const auto it = mapa.find(*d.cartao_nome);
    return it == mapa.end() ? nullptr : &it->second;
}

std::string filtro_extra_chave(const std::string& filtro) {
    return filtro.empty() ? "Todas" : filtro;
}

// Colunas de movimentações, da exportação geral e das transações de investimento.
const std::vector<std::string> COLUNAS_MOVIMENTOS{"Data",  "Mês",    "Tipo",    "Descrição",
                                                  "Valor", "Origem", "Destino", "Criado por"};

// The order must match COLUNAS_MOVIMENTOS. The value sits at index 4, the column that the sheets
// using this row declare as money.
LinhaTabela linha_movimento(const Movimentacao& m) {
    return {m.data_movimento, _mes_ano_br(m.data_movimento), m.tipo, m.descricao, m.valor, m.origem, m.destino,
            m.criado_por};
}

// A transfer belongs to the filtered account whether it is the origin or the destination.
bool da_conta(const Movimentacao& m, const std::string& filtro) {
    return filtro.empty() || m.origem == filtro || m.destino == filtro;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Exportação geral
// ---------------------------------------------------------------------------------------------

void gerar_xlsx_relatorio(Banco& banco, const PedidoPlanilha& pedido) {
    conferir_periodo(pedido);
    const Andamento andamento(pedido.progresso);
    andamento.informar(0.0);
    const std::string filtro = filtro_de(pedido);
    const DadosRelatorio dados = _dados_relatorio_financeiro(banco, pedido.inicio_iso, pedido.fim_iso);
    const auto mapa = _mapa_cartao_conta(banco);
    andamento.informar(0.15);

    // Despesas: as abertas (de qualquer data) e as do período que ainda não entraram.
    struct Selecionada {
        // Points into dados, which must stay alive and unchanged until the rows have been built.
        const DespesaComFiguras* d;
        std::string conta;
    };
    std::vector<Selecionada> selecionadas;
    std::set<std::int64_t> ids;
    const auto selecionar = [&](const DespesaComFiguras& d) {
        // An expense can be in both lists; its id lets it in once, and since the open ones are
        // visited first, theirs is the entry that is kept.
        if (!ids.insert(d.row.id).second) return;
        const CartaoConta* cc = cartao_de(mapa, d.row);
        // The card's account comes before the one stored on the expense, and this resolved name is
        // what the filter and the sort use.
        std::string conta = cc && !cc->conta.empty() ? cc->conta : d.row.conta_vinculada;
        if (!filtro.empty() && conta != filtro) return;
        selecionadas.push_back({&d, std::move(conta)});
    };
    for (const auto& d : dados.abertas) selecionar(d);
    for (const auto& d : dados.despesas_periodo) selecionar(d);
    // Orders by account and then by due date. ISO dates sort correctly as text, and an expense
    // without a due date comes first within its account.
    std::stable_sort(selecionadas.begin(), selecionadas.end(), [](const Selecionada& a, const Selecionada& b) {
        if (a.conta != b.conta) return a.conta < b.conta;
        return a.d->row.vencimento.value_or("") < b.d->row.vencimento.value_or("");
    });

    // Columns count from 0: 3 and 4 are the total and paid values, and 7 is the status that gets
    // coloured. Inserting a column means shifting these numbers too.
    TabelaAba despesas{
        .nome = "Despesas",
        .cabecalhos = {"ID", "Nome", "Categoria", "Valor total", "Valor pago", "Vencimento", "Mês", "Status", "Conta",
                       "Cartão", "Últimos dígitos", "Parcelado", "Parcela atual", "Parcelas total", "Criado por"},
        .colunas_moeda = {3, 4},
        .coluna_status = 7};
    despesas.linhas.reserve(selecionadas.size());
    for (const auto& s : selecionadas) {
        const Despesa& r = s.d->row;
        const CartaoConta* cc = cartao_de(mapa, r);
        const std::string venc = r.vencimento.value_or("");
        // The text shown combines holder and bank from the card, with the stored account name as
        // fallback, so it can differ from the account name that ordered the row.
        std::string conta_texto = cc ? montar_nome_conta(cc->titular, cc->banco) : std::string();
        if (conta_texto.empty()) conta_texto = r.conta_vinculada;
        // The values must follow the order of the headings above. The instalment numbers are
        // turned into int64_t explicitly to choose the integer alternative of ValorCelula.
        despesas.linhas.push_back({r.id, r.nome, r.categoria, r.valor_total, r.valor_pago, venc, _mes_ano_br(venc),
                                   r.status, std::move(conta_texto), r.cartao_nome.value_or(""),
                                   cc ? cc->ultimos_digitos : std::string(), std::string(r.parcelado ? "Sim" : "Não"),
                                   std::int64_t{r.parcela_atual}, std::int64_t{r.parcelas_total}, r.criado_por});
    }

    TabelaAba saldos{.nome = "Saldos",
                     .cabecalhos = {"ID", "Titular", "Banco", "Tipo", "Valor", "Criado por"},
                     .colunas_moeda = {4}};
    for (const auto& c : dados.saldos)
        if (filtro.empty() || c.nome == filtro)
            saldos.linhas.push_back({c.id, c.titular_nome, c.banco_nome, c.tipo, c.valor, c.criado_por});

    TabelaAba investimentos{.nome = "Investimentos",
                            .cabecalhos = {"Nome", "Ticker", "Tipo", "Conta vinculada", "Aplicado", "Bruto", "Líquido",
                                           "Resultado", "Rentabilidade %", "Criado por"},
                            .colunas_moeda = {4, 5, 6, 7}};
    // The percentage is rounded here because its column is not a money column: it gets no
    // two-decimal format and takes no part in the total row.
    for (const auto& c : dados.invest_calc)
        if (filtro.empty() || c.row.conta_vinculada == filtro)
            investimentos.linhas.push_back({c.row.nome, c.row.ticker, c.row.tipo, c.row.conta_vinculada, c.aplicado,
                                            c.bruto, c.liquido, c.resultado, arredondar2(c.rent), c.row.criado_por});

    // Movimentações do período (as da conta, com filtro), da mais antiga para a mais nova.
    std::vector<Movimentacao> movimentos = banco.listar_movimentacoes(50000, "", pedido.inicio_iso, pedido.fim_iso);
    // A transaction stays if either of its ends is the filtered account.
    if (!filtro.empty()) std::erase_if(movimentos, [&](const Movimentacao& m) { return !da_conta(m, filtro); });
    // The sort is stable, so transactions with the same date keep the order in which the store
    // returned them.
    std::stable_sort(movimentos.begin(), movimentos.end(),
                     [](const Movimentacao& a, const Movimentacao& b) { return a.data_movimento < b.data_movimento; });

    struct Mes {
        double entradas = 0, saidas = 0, pagas = 0, aberto = 0;
    };
    // Keyed by "YYYY-MM", whose text order is calendar order, so going through the map gives the
    // months from oldest to newest.
    std::map<std::string, Mes> meses;
    // Groups the expenses by the month they fall due, not the month they were paid. As the open
    // ones are selected from any date, months outside the period can show up.
    for (const auto& s : selecionadas) {
        const std::string venc = s.d->row.vencimento.value_or("");
        // Without at least "YYYY-MM" there is no month to add to, so an expense with no due date
        // is left out of this sheet.
        if (venc.size() < 7) continue;
        Mes& m = meses[primeiros(venc, 7)];
        m.pagas += s.d->row.valor_pago;
        // An overpaid expense counts as zero: 100 due with 130 paid adds 0, not -30, so it does
        // not hide what is open elsewhere in the month.
        m.aberto += std::max(0.0, s.d->row.valor_total - s.d->row.valor_pago);
    }
    // As movimentações do próprio programa ficam guardadas com valor positivo para qualquer lado
    // (pagar uma conta é positivo): pelo sinal, um pagamento virava entrada. Entradas e saídas vêm
    // da direção da movimentação, a mesma da tela de movimentações; uma transferência entre contas
    // da casa não entra nem sai.
    std::set<std::string> contas_da_casa;
    // Takes all the accounts, regardless of the filter; otherwise a transfer to another account of
    // the house would look like money leaving it.
    for (const auto& c : banco.listar_saldos()) contas_da_casa.insert(c.nome);
    for (const auto& mv : movimentos) {
        if (mv.data_movimento.size() < 7) continue;
        const DirecaoMovimentacao dir = direcao_movimentacao(mv, contas_da_casa);
        if (dir == DirecaoMovimentacao::EntreContas) continue;
        // Reached after transfers are skipped, so a month with nothing but transfers does not
        // create a row of zeros.
        Mes& m = meses[primeiros(mv.data_movimento, 7)];
        // The sign now carries the direction. A value of -50 adds 50 to saidas, which is kept
        // positive so that the difference can be a plain subtraction.
        const double v = valor_com_direcao(mv, dir);
        if (v >= 0)
            m.entradas += v;
        else
            m.saidas += -v;
    }
    TabelaAba por_mes{
        .nome = "Por mês",
        .cabecalhos = {"Mês", "Entradas", "Saídas", "Diferença do mês", "Despesas pagas", "Despesas em aberto"},
        .colunas_moeda = {1, 2, 3, 4, 5}};
    for (const auto& [ym, m] : meses) {
        // The day is added because the label function is given a full date. If it returns nothing,
        // the "YYYY-MM" key itself is shown.
        std::string rot = _mes_ano_br(ym + "-01");
        por_mes.linhas.push_back(
            {rot.empty() ? ym : rot, m.entradas, m.saidas, m.entradas - m.saidas, m.pagas, m.aberto});
    }

    TabelaAba tab_mov{.nome = "Movimentações", .cabecalhos = COLUNAS_MOVIMENTOS, .colunas_moeda = {4}};
    tab_mov.linhas.reserve(movimentos.size());
    for (const auto& m : movimentos) tab_mov.linhas.push_back(linha_movimento(m));
    andamento.informar(0.3);

    // Weighs the progress by rows, so a long sheet takes a larger share of the bar than a short
    // one.
    const std::size_t total = despesas.linhas.size() + saldos.linhas.size() + investimentos.linhas.size() +
                              por_mes.linhas.size() + tab_mov.linhas.size();
    gravar_pasta(pedido, andamento, [&](PastaEstilizada& pasta) {
        pasta.escrever_resumo("Relatório geral exportado", rotulo_de(pedido), identidade_de(pedido, banco),
                              {filtro.empty() ? std::pair<std::string, std::string>{"Contas incluídas", "Todas"}
                                              : std::pair<std::string, std::string>{"Conta filtrada", filtro}});
        std::size_t antes = 0;
        // The order of this list is the order of the tabs after the summary.
        for (TabelaAba* t : {&despesas, &saldos, &investimentos, &por_mes, &tab_mov}) {
            // The sheets share the stretch from 0.3 to 0.9. With 100 rows in total and 40 in the
            // first sheet, it runs from 0.3 to 0.54 and the next one starts at 0.54. When there
            // are no rows at all, the tests on total avoid dividing by zero.
            const double de = 0.3 + 0.6 * (total ? static_cast<double>(antes) / static_cast<double>(total) : 0.0);
            antes += t->linhas.size();
            const double ate = 0.3 + 0.6 * (total ? static_cast<double>(antes) / static_cast<double>(total) : 1.0);
            pasta.nova_aba_estilizada(*t, andamento.faixa(de, ate, t->linhas.size()));
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Dívidas
// ---------------------------------------------------------------------------------------------

void gerar_xlsx_dividas(Banco& banco, const PedidoPlanilha& pedido) {
    conferir_periodo(pedido);
    const Andamento andamento(pedido.progresso);
    andamento.informar(0.0);
    const std::string filtro = filtro_de(pedido);
    const auto mapa = _mapa_cartao_conta(banco);
    struct Divida {
        Despesa row;
        FigurasDespesa fig;
        std::string conta;
        std::string pagamento;
    };
    std::vector<Divida> abertas;
    std::vector<Divida> pagas;
    for (auto& row : banco.listar_despesas()) {
        const CartaoConta* cc = cartao_de(mapa, row);
        // Here the account comes from the card alone, so an expense without a known card has an
        // empty account and drops out as soon as a filter is set.
        Divida d{row, Banco::calcular_despesa(row), cc ? cc->conta : std::string(), {}};
        if (!filtro.empty() && d.conta != filtro) continue;
        d.pagamento = _data_ref_row({row.data_pagamento.value_or(""), row.atualizado_em});
        // The split uses the status calculated from the figures, not the stored one. A settled
        // debt is tested against the period by its payment reference date, and the others by their
        // due date.
        if (d.fig.status == "Quitada") {
            if (no_periodo(d.pagamento, pedido)) pagas.push_back(std::move(d));
        } else if (no_periodo(primeiros(row.vencimento.value_or(""), 10), pedido)) {
            abertas.push_back(std::move(d));
        }
    }
    std::stable_sort(abertas.begin(), abertas.end(), [](const Divida& a, const Divida& b) {
        if (a.conta != b.conta) return a.conta < b.conta;
        return a.row.vencimento.value_or("") < b.row.vencimento.value_or("");
    });
    // Same grouping by account as the open debts, but ordered by payment date, the one that
    // brought these rows into the period.
    std::stable_sort(pagas.begin(), pagas.end(), [](const Divida& a, const Divida& b) {
        if (a.conta != b.conta) return a.conta < b.conta;
        return a.pagamento < b.pagamento;
    });
    andamento.informar(0.3);

    const std::vector<std::string> colunas{"ID",         "Nome",    "Categoria",  "Conta", "Cartão", "Valor total",
                                           "Valor pago", "A pagar", "Vencimento", "Mês",   "Status", "Criado por"};
    double total_aberto = 0.0;
    double total_pago = 0.0;
    // Both sheets go through this one builder so that their columns stay identical. Indexes 5, 6
    // and 7 are the money columns and 10 is the calculated status.
    const auto tabela = [&](std::string nome, const std::vector<Divida>& lista) {
        TabelaAba t{.nome = std::move(nome), .cabecalhos = colunas, .colunas_moeda = {5, 6, 7}, .coluna_status = 10};
        for (const auto& d : lista) {
            const std::string venc = d.row.vencimento.value_or("");
            t.linhas.push_back({d.row.id, d.row.nome, d.row.categoria, d.conta, d.row.cartao_nome.value_or(""),
                                d.row.valor_total, d.row.valor_pago, d.fig.a_pagar, venc, _mes_ano_br(venc),
                                d.fig.status, d.row.criado_por});
        }
        return t;
    };
    // The totals are summed from the lists already filtered, so the summary covers the same debts
    // as the two sheets.
    for (const auto& d : abertas) total_aberto += d.fig.a_pagar;
    for (const auto& d : pagas) total_pago += d.row.valor_pago;
    const TabelaAba t_abertas = tabela("Dívidas em aberto", abertas);
    const TabelaAba t_pagas = tabela("Dívidas pagas", pagas);
    gravar_pasta(pedido, andamento, [&](PastaEstilizada& pasta) {
        pasta.escrever_resumo("Relatório de dívidas", rotulo_de(pedido), identidade_de(pedido, banco),
                              {{"Conta filtrada", filtro_extra_chave(filtro)},
                               {"Total em aberto no período", dinheiro(total_aberto)},
                               {"Total pago no período", dinheiro(total_pago)}});
        const std::size_t total = t_abertas.linhas.size() + t_pagas.linhas.size();
        // The first sheet's share follows its number of rows: 30 open and 10 paid debts give 0.3 +
        // 0.6 * 0.75 = 0.75. With both lists empty the middle is 0.6.
        const double meio = 0.3 + 0.6 * (total ? static_cast<double>(t_abertas.linhas.size()) / total : 0.5);
        pasta.nova_aba_estilizada(t_abertas, andamento.faixa(0.3, meio, t_abertas.linhas.size()));
        pasta.nova_aba_estilizada(t_pagas, andamento.faixa(meio, 0.9, t_pagas.linhas.size()));
    });
}

// ---------------------------------------------------------------------------------------------
// Investimentos
// ---------------------------------------------------------------------------------------------

void gerar_xlsx_investimentos(Banco& banco, const PedidoPlanilha& pedido) {
    conferir_periodo(pedido);
    const Andamento andamento(pedido.progresso);
    andamento.informar(0.0);
    const std::string filtro = filtro_de(pedido);
    // Read once and shared by the positions, the income lookup and the ticker match further down.
    const std::vector<Investimento> todos = banco.listar_investimentos();

    // Positions show the current state, so the period does not filter them; just the account does.
    TabelaAba posicoes{.nome = "Posições",
                       .cabecalhos = {"Nome", "Ticker", "Tipo", "Conta vinculada", "Data aplicação", "Aplicado",
                                      "Líquido atual", "Resultado", "Rentabilidade %", "Criado por"},
                       .colunas_moeda = {5, 6, 7}};
    double soma_aplicado = 0.0;
    double soma_liquido = 0.0;
    for (const auto& inv : todos) {
        if (!filtro.empty() && inv.conta_vinculada != filtro) continue;
        const double aplicado = inv.valor_aplicado;
        double liquido = aplicado;
        // A lot whose current value cannot be worked out must not stop the report. It falls back
        // to the applied amount, so its result and return show as zero.
        if (!passo_opcional(banco.arquivo_log_falhas(), fmt::format("relatório: valor líquido do lote {}", inv.id),
                            [&] { liquido = banco.investimento_valor_atual(inv); }))
            liquido = aplicado;
        soma_aplicado += aplicado;
        soma_liquido += liquido;
        // A zero applied amount gives 0 instead of a division by zero. Otherwise 200 applied and
        // 230 net give 30 / 200 * 100 = 15.
        const double rent = aplicado != 0.0 ? arredondar2((liquido - aplicado) / aplicado * 100.0) : 0.0;
        posicoes.linhas.push_back({inv.nome, inv.ticker, inv.tipo, inv.conta_vinculada, inv.data_aplicacao.value_or(""),
                                   aplicado, liquido, liquido - aplicado, rent, inv.criado_por});
    }

    std::vector<Movimentacao> transacoes = movimentacoes_de_investimento(banco, pedido.inicio_iso, pedido.fim_iso);
    std::erase_if(transacoes, [&](const Movimentacao& m) { return !da_conta(m, filtro); });
    // Da mais antiga para a mais nova; no mesmo dia fica a ordem da loja (a mais recente primeiro),
    // como na exportação geral.
    std::stable_sort(transacoes.begin(), transacoes.end(), [](const Movimentacao& a, const Movimentacao& b) {
        return _data_ref_row({a.data_movimento, a.criado_em}) < _data_ref_row({b.data_movimento, b.criado_em});
    });
    TabelaAba tab_trans{.nome = "Transações", .cabecalhos = COLUNAS_MOVIMENTOS, .colunas_moeda = {4}};
    for (const auto& m : transacoes) tab_trans.linhas.push_back(linha_movimento(m));

    TabelaAba tab_prov{
        .nome = "Proventos",
        .cabecalhos = {"Data", "Ticker", "Tipo", "Quantidade", "Valor por cota", "Total recebido", "Criado por"},
        .colunas_moeda = {4, 5}};
    for (const auto& p : proventos_do_periodo(banco, pedido.inicio_iso, pedido.fim_iso, todos)) {
        const std::string ticker = maiusculas(aparar(p.row.ticker));
        if (!filtro.empty()) {
            // The account of an income entry is found through its ticker, compared trimmed and in
            // capitals. The first lot with that ticker decides, and an entry whose ticker matches
            // no lot is left out when there is a filter.
            const auto it = std::find_if(todos.begin(), todos.end(),
                                         [&](const Investimento& i) { return maiusculas(aparar(i.ticker)) == ticker; });
            if (it == todos.end() || it->conta_vinculada != filtro) continue;
        }
        // A tabela de proventos não tem coluna de tipo: a coluna sai vazia, como nas versões antigas.
        tab_prov.linhas.push_back({_data_ref_row({p.row.data_pagamento, p.row.data_com, p.row.criado_em}), ticker,
                                   std::string(), p.quantidade, p.valor_por_cota, p.total, p.row.criado_por});
    }

    TabelaAba tab_saldos{.nome = "Saldos em conta",
                         .cabecalhos = {"Titular", "Banco", "Tipo", "Saldo", "Criado por"},
                         .colunas_moeda = {3}};
    for (const auto& c : banco.listar_saldos())
        if (filtro.empty() || c.nome == filtro)
            tab_saldos.linhas.push_back({c.titular_nome, c.banco_nome, c.tipo, c.valor, c.criado_por});
    andamento.informar(0.3);

    gravar_pasta(pedido, andamento, [&](PastaEstilizada& pasta) {
        pasta.escrever_resumo("Relatório de investimentos", rotulo_de(pedido), identidade_de(pedido, banco),
                              {{"Conta filtrada", filtro_extra_chave(filtro)},
                               {"Total aplicado (posições atuais)", dinheiro(soma_aplicado)},
                               {"Total líquido atual", dinheiro(soma_liquido)}});
        // These sheets are written without a row callback, so a request to stop is noticed between
        // them, at 0.5, 0.7 and then 0.95.
        pasta.nova_aba_estilizada(posicoes);
        andamento.informar(0.5);
        pasta.nova_aba_estilizada(tab_trans);
        andamento.informar(0.7);
        pasta.nova_aba_estilizada(tab_prov);
        pasta.nova_aba_estilizada(tab_saldos);
    });
}

// ---------------------------------------------------------------------------------------------
// Faturas
// ---------------------------------------------------------------------------------------------

void gerar_xlsx_faturas(Banco& banco, const PedidoPlanilha& pedido) {
    conferir_periodo(pedido);
    const Andamento andamento(pedido.progresso);
    andamento.informar(0.0);
    const std::string filtro = filtro_de(pedido);
    const auto mapa = _mapa_cartao_conta(banco);

    struct Mes {
        double total = 0, pago = 0;
        std::int64_t itens = 0;
        bool estimado = false;
    };
    // (conta, cartão, mês) em ordem: a chave do mapa já é a ordem das linhas.
    std::map<std::tuple<std::string, std::string, std::string>, Mes> faturas;
    // Holds just the cards that pass the filter, so it serves both as the account lookup and as
    // the filter for the expenses below.
    std::unordered_map<std::string, std::string> conta_do_cartao;
    for (const auto& c : banco.listar_cartoes()) {
        const auto it = mapa.find(c.nome);
        const std::string conta = it == mapa.end() ? std::string() : it->second.conta;
        if (!filtro.empty() && conta != filtro) continue;
        conta_do_cartao.emplace(c.nome, conta);
    }
    for (const auto& d : banco.listar_despesas()) {
        if (!d.cartao_nome) continue;
        const auto it = conta_do_cartao.find(*d.cartao_nome);
        // Skips expenses whose card is not registered or belongs to another account.
        if (it == conta_do_cartao.end()) continue;
        const std::string venc = d.vencimento.value_or("");
        if (!no_periodo(primeiros(venc, 10), pedido) || venc.size() < 7) continue;
        // The first expense of a card in a month creates a zeroed entry, and later ones add to it.
        // Grouping by due date is what turns separate expenses into a monthly bill.
        Mes& m = faturas[{it->second, *d.cartao_nome, primeiros(venc, 7)}];
        m.total += d.valor_total;
        m.pago += d.valor_pago;
        ++m.itens;
        // One estimated item is enough to mark the whole bill as estimated.
        m.estimado = m.estimado || d.estimado;
    }
    TabelaAba tab{.nome = "Faturas por mês",
                  .cabecalhos = {"Conta", "Cartão", "Mês", "Total da fatura", "Pago", "Em aberto", "Itens", "Status"},
                  .colunas_moeda = {3, 4, 5},
                  .coluna_status = 7};
    for (const auto& [k, m] : faturas) {
        const auto& [conta, cartao, ym] = k;
        const double aberto = std::max(0.0, m.total - m.pago);
        // The tests run in order, with half a cent of tolerance for rounding in the sums. For a
        // bill of 300, 299.998 paid gives "Paga", 100 paid gives "Parcial", and nothing paid gives
        // "Estimada" or "Pendente" depending on the items. These words must match the ones in the
        // status colour table.
        const char* status = aberto <= 0.005  ? "Paga"
                             : m.pago > 0.005 ? "Parcial"
                             : m.estimado     ? "Estimada"
                                              : "Pendente";
        std::string rot = _mes_ano_br(ym + "-01");
        tab.linhas.push_back(
            {conta, cartao, rot.empty() ? ym : rot, m.total, m.pago, aberto, m.itens, std::string(status)});
    }
    andamento.informar(0.3);
    gravar_pasta(pedido, andamento, [&](PastaEstilizada& pasta) {
        pasta.escrever_resumo("Relatório de faturas", rotulo_de(pedido), identidade_de(pedido, banco),
                              {{"Conta filtrada", filtro_extra_chave(filtro)}});
        pasta.nova_aba_estilizada(tab, andamento.faixa(0.3, 0.9, tab.linhas.size()));
    });
}

// Each report throws on failure or cancellation, so a normal return means that the file is in
// place.
void gerar_planilha(TipoPlanilha tipo, Banco& banco, const PedidoPlanilha& pedido) {
    switch (tipo) {
        case TipoPlanilha::geral:
            return gerar_xlsx_relatorio(banco, pedido);
        case TipoPlanilha::dividas:
            return gerar_xlsx_dividas(banco, pedido);
        case TipoPlanilha::investimentos:
            return gerar_xlsx_investimentos(banco, pedido);
        case TipoPlanilha::faturas:
            return gerar_xlsx_faturas(banco, pedido);
    }
}

std::string nome_sugerido_planilha(TipoPlanilha tipo, std::string_view conta_filtro, std::string_view inicio_iso,
                                   std::string_view fim_iso) {
    // The account name is typed text, so it goes through the file name cleaner; without a filter a
    // fixed word takes its place.
    const std::string sufixo =
        sem_filtro(conta_filtro) ? std::string("todas_contas") : limpar_nome_arquivo(conta_filtro);
    const MomentoLocal m = agora_local();
    const char* prefixo = "quillora_geral";
    switch (tipo) {
        case TipoPlanilha::geral:
            prefixo = "quillora_geral";
            break;
        case TipoPlanilha::dividas:
            prefixo = "dividas";
            break;
        case TipoPlanilha::investimentos:
            prefixo = "investimentos";
            break;
        case TipoPlanilha::faturas:
            prefixo = "faturas";
            break;
    }
    // Debts with no filter for May 2024, asked for at 14:05, give
    // "dividas_todas_contas_2024-05-01_a_2024-05-31_1405h.xlsx". The time stops at the minute, so
    // two identical requests within the same minute suggest the same name.
    return fmt::format("{}_{}_{}_a_{}_{:02d}{:02d}h.xlsx", prefixo, sufixo, std::string(inicio_iso),
                       std::string(fim_iso), m.hora, m.minuto);
}

}  // namespace quillora::relatorios
