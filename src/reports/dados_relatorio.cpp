// Os dados de um período para os relatórios, o texto de quem gerou e os rótulos de mês.
#include "reports/dados_relatorio.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "core/datas.h"
#include "core/erros.h"
#include "core/registro_falhas.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "users/auth_manager.h"

namespace quillora::relatorios {

namespace {

// Uma leitura que o relatório dispensa (ele sai com a parte vazia ou com o valor de reserva): a
// falha vai para o registro de falhas da loja, como os passos opcionais da própria loja.
template <class F>
bool leitura_opcional(Banco& banco, std::string_view etapa, F&& f) noexcept {
    // Callers test the returned bool: false means the read failed, and each one then puts its own
    // fallback in place.
    return passo_opcional(banco.arquivo_log_falhas(), "relatório: " + std::string(etapa), std::forward<F>(f));
}

std::string primeiros_10(std::string_view s) {
    return std::string(s.substr(0, 10));
}

// Letras de A a Z sem distinção de caixa; as demais (acentuadas) comparam exatas.
std::string minusculas_ascii(std::string_view s) {
    // Works byte by byte, so the UTF-8 bytes of accented letters pass through unchanged:
    // "Aplicação" becomes "aplicação" and matches the word list.
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool eh_de_investimento(const Movimentacao& m) {
    static constexpr std::string_view PALAVRAS[] = {"investimento", "aplicação", "resgate"};
    for (const std::string* campo : {&m.tipo, &m.descricao}) {
        const std::string t = minusculas_ascii(*campo);
        for (const auto p : PALAVRAS)
            if (t.find(p) != std::string::npos) return true;
    }
    return false;
}

// Needs a valid date, because the month indexes the table directly: month 3 reads index 2. The
// four-digit year gives labels that _mes_ano_para_iso can read back.
std::string rotulo(std::chrono::year_month_day d) {
    return fmt::format("{} {:04d}", MESES_PT_RELATORIO[static_cast<unsigned>(d.month()) - 1],
                       static_cast<int>(d.year()));
}

std::string data_do_provento(const Provento& p) {
    return _data_ref_row({p.data_pagamento, p.data_com, p.criado_em});
}

// Compares texts, not dates. This orders correctly only because ISO dates put year, month and day
// at fixed widths, so the bounds must be full yyyy-mm-dd too. A row without a date belongs to no
// period.
bool no_periodo(std::string_view data, std::string_view inicio, std::string_view fim) {
    return !data.empty() && data >= inicio && data <= fim;
}

}  // namespace

// The order of the list is the priority. The result is a copy, so callers may pass views of
// temporaries such as those made by value_or.
std::string _data_ref_row(std::initializer_list<std::string_view> valores) {
    for (const auto v : valores)
        if (!v.empty()) return primeiros_10(v);
    return {};
}

// Sums the units of the lots whose ticker matches and whose application date is not after the
// event, then multiplies by the amount per unit. With no matching lot, quantity and total stay 0.
ProventoCalculado _calcular_total_provento_linha(const Provento& provento,
                                                 const std::vector<Investimento>& investimentos) {
    ProventoCalculado r;
    r.row = provento;
    r.valor_por_cota = provento.valor;
    const std::string ticker = maiusculas(aparar(provento.ticker));
    const std::string hoje = hoje_iso();
    // The creation date is left out here, unlike in data_do_provento: a distribution with only
    // that date is placed in a period by it, but its units are counted as of today.
    std::string data_evento = _data_ref_row({provento.data_pagamento, provento.data_com});
    if (data_evento.empty()) data_evento = hoje;
    const auto evento = ler_data_iso(data_evento);
    for (const auto& inv : investimentos) {
        // A lot without a ticker is matched by its name. Both sides are trimmed and upper-cased so
        // that typing differences don't lose units.
        const std::string chave = maiusculas(aparar(inv.ticker.empty() ? inv.nome : inv.ticker));
        if (chave != ticker) continue;
        std::string aplicacao = _data_ref_row({inv.data_aplicacao.value_or(""), inv.criado_em});
        // An undated lot counts as applied today, so it adds nothing to a distribution dated in
        // the past.
        if (aplicacao.empty()) aplicacao = hoje;
        const auto aplicada = ler_data_iso(aplicacao);
        // Uma data ilegível não tira o lote da conta: melhor contar a mais do que sumir com cotas.
        if (evento && aplicada && *aplicada > *evento) continue;
        // Only later lots were skipped, so one applied on the event date itself counts.
        r.quantidade += inv.quantidade;
    }
    // For example, lots of 10 and 5 units at 0.50 each give a quantity of 15 and a total of 7.50.
    r.total = r.quantidade * r.valor_por_cota;
    return r;
}

// Each call lists all investments again; a loop over distributions should load the list once and
// use the other overload.
ProventoCalculado _calcular_total_provento_linha(const Provento& provento, Banco& banco) {
    return _calcular_total_provento_linha(provento, banco.listar_investimentos());
}

std::vector<ProventoCalculado> proventos_do_periodo(Banco& banco, std::string_view inicio_iso, std::string_view fim_iso,
                                                    const std::vector<Investimento>& investimentos) {
    std::vector<Provento> todos;
    if (!leitura_opcional(banco, "proventos do período",
                          [&] { todos = banco.listar_proventos(std::numeric_limits<int>::max()); }))
        return {};
    std::vector<std::pair<std::string, Provento>> doPeriodo;
    for (auto& p : todos) {
        // The date must be taken before the row is moved from. Keeping it beside the row also
        // spares working it out again in each sort comparison.
        std::string data = data_do_provento(p);
        if (no_periodo(data, inicio_iso, fim_iso)) doPeriodo.emplace_back(std::move(data), std::move(p));
    }
    // The sort is stable, so rows with equal date and ticker keep the order in which the store
    // listed them.
    std::stable_sort(doPeriodo.begin(), doPeriodo.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.ticker < b.second.ticker;
    });
    std::vector<ProventoCalculado> r;
    r.reserve(doPeriodo.size());
    for (const auto& [data, p] : doPeriodo) r.push_back(_calcular_total_provento_linha(p, investimentos));
    return r;
}

std::vector<Movimentacao> movimentacoes_de_investimento(Banco& banco, std::string_view inicio_iso,
                                                        std::string_view fim_iso) {
    std::vector<Movimentacao> todas;
    if (!leitura_opcional(banco, "movimentações de investimento do período", [&] {
            todas = banco.listar_movimentacoes(std::numeric_limits<int>::max(), "", std::string(inicio_iso),
                                               std::string(fim_iso));
        }))
        return {};
    std::vector<Movimentacao> r;
    // The store has already applied the date bounds; this pass filters by words only and keeps the
    // store's order.
    for (auto& m : todas)
        if (eh_de_investimento(m)) r.push_back(std::move(m));
    return r;
}

// The reads made directly here are not wrapped, so an exception from one reaches the caller and
// there is no report. Those made through leitura_opcional fall back to an empty or substitute
// value. Investments are loaded before the distributions, which need them to count units.
DadosRelatorio _dados_relatorio_financeiro(Banco& banco, std::string_view inicio_iso, std::string_view fim_iso) {
    DadosRelatorio d;
    d.despesas = banco.listar_despesas();
    d.saldos = banco.listar_saldos();
    d.cartoes = banco.resumo_cartoes();
    d.investimentos = banco.listar_investimentos();
    d.proventos = proventos_do_periodo(banco, inicio_iso, fim_iso, d.investimentos);
    d.mov_inv = movimentacoes_de_investimento(banco, inicio_iso, fim_iso);
    d.historico = banco.listar_historico(inicio_iso, fim_iso);

    TotaisRelatorio& t = d.totais;
    for (const auto& row : d.despesas) {
        DespesaComFiguras par{row, Banco::calcular_despesa(row)};
        // An unpaid expense normally falls in the period of its due date, a paid one in that of
        // its payment. The two later dates only serve rows that have neither.
        const std::string referencia = _data_ref_row(
            {row.data_pagamento.value_or(""), row.vencimento.value_or(""), row.criado_em, row.atualizado_em});
        // A settled expense without a payment date is taken as paid when it was last updated. The
        // due date is not considered, so the same row can be in despesas_periodo and not in
        // pagas_periodo.
        const std::string pagamento = _data_ref_row({row.data_pagamento.value_or(""), row.atualizado_em});
        const bool quitada = par.figuras.status == "Quitada";
        if (!quitada) {
            t.dividas_abertas_total += par.figuras.a_pagar;
            // Copied, not moved, because the period checks below still read par; only the last use
            // moves it.
            d.abertas.push_back(par);
        }
        if (no_periodo(referencia, inicio_iso, fim_iso)) d.despesas_periodo.push_back(par);
        if (quitada && no_periodo(pagamento, inicio_iso, fim_iso)) {
            // A settled row with no paid amount counts at its full value: total 100 and paid 0
            // adds 100, while paid 95 adds 95.
            t.pago_periodo += row.valor_pago != 0.0 ? row.valor_pago : row.valor_total;
            d.pagas_periodo.push_back(std::move(par));
        }
    }
    for (const auto& p : d.proventos) t.proventos_periodo += p.total;

    d.invest_calc.reserve(d.investimentos.size());
    for (const auto& row : d.investimentos) {
        CalculoInvestimento c;
        c.row = row;
        c.aplicado = row.valor_aplicado;
        // The fallbacks chain: gross falls back to the applied amount, then net to gross. If both
        // reads fail, the lot shows a result of 0 instead of a total loss.
        if (!leitura_opcional(banco, fmt::format("valor bruto do lote {}", row.id),
                              [&] { c.bruto = banco.investimento_valor_bruto(row); }))
            c.bruto = c.aplicado;
        if (!leitura_opcional(banco, fmt::format("valor líquido do lote {}", row.id),
                              [&] { c.liquido = banco.investimento_valor_atual(row); }))
            c.liquido = c.bruto;
        c.ir = row.imposto_estimado;
        c.iof = row.iof_estimado;
        c.resultado = c.liquido - c.aplicado;
        // Applied 1000 and net 1100 give a result of 100 and a return of 10 percent. The test
        // avoids dividing by zero.
        c.rent = c.aplicado != 0.0 ? c.resultado / c.aplicado * 100.0 : 0.0;
        t.invest_aplicado += c.aplicado;
        t.invest_bruto += c.bruto;
        t.invest_liquido += c.liquido;
        t.invest_ir += c.ir;
        t.invest_iof += c.iof;
        d.invest_calc.push_back(std::move(c));
    }
    t.invest_resultado = t.invest_liquido - t.invest_aplicado;

    // Assigns only the base part of the object, so the sums already gathered in the derived fields
    // survive.
    static_cast<Totais&>(t) = banco.totais();
    if (!leitura_opcional(banco, "proventos recebidos",
                          [&] { t.proventos_recebidos = banco.total_proventos_recebidos(); }))
        t.proventos_recebidos = 0.0;
    double saldos = 0.0;
    for (const auto& c : d.saldos) saldos += c.valor;
    // Uses all distributions received, not just those of the period.
    t.saldo_mais_proventos = saldos + t.proventos_recebidos;
    return d;
}

std::string identidade_texto_relatorio(const RegistroPessoa* pessoa, Banco& banco, AuthManager* auth) {
    std::string nome = pessoa ? aparar(pessoa->display_name) : std::string();
    if (nome.empty()) nome = aparar(banco.usuario_atual());
    if (nome.empty()) return "usuário";
    std::string conta = pessoa ? aparar(pessoa->nome_login) : std::string();
    // The accounts are listed only when the person's record lacks a login name, and the match is
    // by account id.
    if (conta.empty() && pessoa && auth) {
        if (!leitura_opcional(banco, "nome da conta de quem gerou", [&] {
                for (const auto& c : auth->listar_contas())
                    if (c.id == pessoa->conta_id) conta = aparar(c.nome_login);
            }))
            conta.clear();
    }
    return fmt::format("{}, usuário {}", nome, conta.empty() ? std::string("família") : conta);
}

std::string _mes_ano_br(std::string_view data_iso) {
    const auto d = ler_data_iso(data_iso.substr(0, 10));
    return d ? rotulo(*d) : std::string();
}

std::vector<std::string> _opcoes_mes_ano(int meses_passado, int meses_futuro) {
    using namespace std::chrono;
    const year_month_day dia = hoje();
    // Dropping the day lets month arithmetic carry across years without landing on a day that
    // doesn't exist, such as 31 February. From January 2026, an offset of -1 gives December 2025.
    const year_month atual = dia.year() / dia.month();
    std::vector<std::string> r;
    for (int i = -meses_passado; i <= meses_futuro; ++i) {
        const year_month m = atual + months(i);
        // Keeps to the years that _mes_ano_para_iso accepts, so each label offered can be
        // converted back.
        if (!m.ok() || m.year() < year(1) || m.year() > year(9999)) continue;
        r.push_back(rotulo(m / 1));
    }
    return r;
}

std::pair<std::string, std::string> _intervalo_meses_com_dados(Banco& banco) {
    const std::string padrao = rotulo(hoje());
    std::optional<std::pair<std::string, std::string>> extremos;
    if (!leitura_opcional(banco, "meses com dados", [&] { extremos = banco.datas_extremas_com_dados(); }))
        extremos.reset();
    // Covers both a failed read and a store without dates. Below, an end whose date can't be read
    // is replaced on its own.
    if (!extremos) return {padrao, padrao};
    std::string primeiro = _mes_ano_br(extremos->first);
    std::string ultimo = _mes_ano_br(extremos->second);
    if (primeiro.empty()) primeiro = padrao;
    if (ultimo.empty()) ultimo = padrao;
    return {primeiro, ultimo};
}

std::pair<std::string, std::string> _mes_ano_para_iso(std::string_view texto) {
    const auto invalido = [&] { return ErroValidacao(fmt::format("Mês inválido: {}.", std::string(texto))); };
    // Splits at the last space, so the year is whatever follows it. A trailing space leaves an
    // empty year, which the number check rejects.
    const auto espaco = texto.rfind(' ');
    if (espaco == std::string_view::npos) throw invalido();
    const auto nome = texto.substr(0, espaco);
    const auto ano_txt = texto.substr(espaco + 1);
    // The name must equal a table entry exactly, including case and accents.
    const auto it = std::find(MESES_PT_RELATORIO.begin(), MESES_PT_RELATORIO.end(), nome);
    if (it == MESES_PT_RELATORIO.end()) throw invalido();
    int ano = 0;
    const auto [p, ec] = std::from_chars(ano_txt.data(), ano_txt.data() + ano_txt.size(), ano);
    // Checking the end pointer rejects trailing characters: "2026x" parses as 2026 but stops
    // before the x.
    if (ec != std::errc() || p != ano_txt.data() + ano_txt.size() || ano < 1 || ano > 9999) throw invalido();
    const int mes = static_cast<int>(it - MESES_PT_RELATORIO.begin()) + 1;
    // "Março 2026" is found at index 2, so the month is 3 and the result is 2026-03-01 and
    // 2026-03-31.
    return {fmt::format("{:04d}-{:02d}-01", ano, mes),
            fmt::format("{:04d}-{:02d}-{:02d}", ano, mes, _ultimo_dia_mes(ano, mes))};
}

}  // namespace quillora::relatorios
