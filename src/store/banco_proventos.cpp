// Proventos (dividendos, rendimentos de FII): registro único de cada evento, crédito nas contas
// que tinham o ativo na data, lista, total recebido, e o dinheiro de proventos de cada conta,
// que não é guardado: sai do registro de movimentações (entradas menos transferências, retiradas
// e reinvestimentos).
#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/caminhos.h"
#include "core/configuracao.h"
#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "invest/cotacoes.h"
#include "store/banco.h"
#include "store/investimentos_interno.h"

namespace quillora {

using namespace interno;

namespace {

// Turns a payout per unit into money in accounts and tells how much of it is left.
// registrar_provento matches an event against the lots held on its date, adds quantity times value
// to the linked accounts and logs a 'Provento recebido' movement. saldo_proventos_conta sums those
// movements, and transferir_proventos and sacar_proventos_em_dinheiro consult it before they move
// money and log movements of their own. The movement types are thus a contract between the writers
// and the SQL sums: renaming one on a single side changes balances. Methods that query the
// database take the lock themselves and may call one another while holding it.
constexpr double FOLGA = 0.0001;

// Cuts a timestamp down to its day: YYYY-MM-DDTHH:MM keeps YYYY-MM-DD. Shorter text comes back
// whole, because the length is capped at the size of s.
std::string primeiros10(std::string_view s) {
    return std::string(s.substr(0, std::min<size_t>(10, s.size())));
}

// Data de aplicação de um lote para os proventos: hoje quando não há nenhuma.
std::string data_lote_ou_hoje(const Investimento& l) {
    // An undated lot counts as applied today, so aplicado_depois leaves it out of past events but
    // lets it into one dated today.
    const std::string d = primeiros10(data_do_lote(l));
    return d.empty() ? hoje_iso() : d;
}

// true quando a data do lote é posterior ao evento; uma data ilegível não exclui o lote.
bool aplicado_depois(const std::string& data_lote, const std::string& data_evento) {
    // Whole days are compared with a strict >, so a lot applied on the day of the event still
    // earns the payout.
    const auto dl = ler_data_iso(data_lote);
    const auto de = ler_data_iso(data_evento);
    if (!dl || !de) return false;
    return std::chrono::sys_days{*dl} > std::chrono::sys_days{*de};
}

// Today counts as arrived. A date that cannot be parsed falls back to text comparison, which
// follows the calendar as long as the text is in year-month-day form.
bool ate_hoje(const std::string& data) {
    const auto d = ler_data_iso(data);
    if (!d) return data <= hoje_iso();
    return std::chrono::sys_days{*d} <= std::chrono::sys_days{hoje()};
}

}  // namespace

// Stores an event once and, if its date has arrived, credits the accounts first, so that the row
// can record where the money went. A bad value, an empty ticker or a repeated event returns
// silently, with no exception. A failed credit still leaves the event stored, with creditado_saldo
// at 0.
void Banco::registrar_provento(std::string_view ticker_txt, std::string_view nome_txt, std::string_view data_com_txt,
                               std::string_view data_pagamento_txt, double valor, std::string_view status,
                               std::string_view fonte) {
    auto trava = travar();
    const std::string ticker = maiusculas(aparar(ticker_txt));
    const std::string nome = aparar(nome_txt);
    const std::string data_com = aparar(data_com_txt);
    std::string data_pag = aparar(data_pagamento_txt);
    // The fallback to data_com, then to today, must come before the duplicate search, so that the
    // search and the INSERT use the same date.
    if (data_pag.empty()) data_pag = data_com.empty() ? hoje_iso() : data_com;
    // Infinity would pass the > 0 test, hence the separate isfinite.
    if (!std::isfinite(valor) || !(valor > 0) || ticker.empty()) return;
    {
        // Same ticker, same payment date and a value within FOLGA make the same event: 0.50 and
        // 0.50005 match, while 0.50 and 0.51 are two payouts. Without this test, fetching the same
        // events again would credit the accounts twice.
        SQLite::Statement st(db(),
                             "SELECT 1 FROM proventos WHERE ticker = ? AND data_pagamento = ? AND ABS(valor - ?) <= ? "
                             "LIMIT 1");
        st.bind(1, ticker);
        st.bind(2, data_pag);
        st.bind(3, valor);
        st.bind(4, FOLGA);
        if (st.executeStep()) return;
    }
    Transacao tr(*this);
    std::string data_evento = primeiros10(data_pag);
    if (data_evento.empty()) data_evento = primeiros10(data_com);
    if (data_evento.empty()) data_evento = hoje_iso();
    std::set<std::string> contas_encontradas;
    bool creditou = false;
    if (ate_hoje(data_evento)) {
        const bool feito = passo_opcional("crédito do provento " + ticker, [&] {
            Transacao credito(*this);  // um crédito que falha no meio não deixa metade das contas creditadas
            std::map<std::string, double> por_conta;
            for (const auto& l : ler_investimentos()) {
                // A lot may carry the code in ticker or in nome; either one matches, regardless of
                // case.
                if (maiusculas(l.ticker) != ticker && maiusculas(l.nome) != ticker) continue;
                const std::string conta = aparar(l.conta_vinculada);
                if (conta.empty()) continue;
                if (aplicado_depois(data_lote_ou_hoje(l), data_evento)) continue;
                // The account is noted before the quantity is tested, so a lot with zero quantity
                // still puts its account in conta_destino without adding money.
                contas_encontradas.insert(conta);
                // Lots of one account add up to a single credit: 100 and 50 units at 0.80 give 80
                // + 40 = 120, one balance update and one movement.
                if (l.quantidade > 0) por_conta[conta] += l.quantidade * valor;
            }
            for (const auto& [conta, quantia] : por_conta) {
                // An account with no row in saldos is skipped: the UPDATE would change nothing,
                // yet the movement would still raise its payout balance.
                if (!(quantia > 0) || !obter_saldo_por_nome(conta)) continue;
                SQLite::Statement up(db(), "UPDATE saldos SET valor = valor + ?, atualizado_em = ? WHERE nome = ?");
                up.bind(1, quantia);
                up.bind(2, agora_iso());
                up.bind(3, conta);
                up.exec();
                // The ticker goes in as origin and the account as destination, which is the side
                // saldo_proventos_conta adds up as income.
                registrar_movimentacao("Provento recebido", "Provento de " + ticker, quantia, ticker, conta, ticker,
                                       "Provento creditado automaticamente em " + conta + ". Valor por cota/ação: " +
                                           dinheiro(valor) + " | Data: " + iso_para_br(data_pag));
                creditou = true;
            }
            credito.confirmar();
        });
        // creditou may already be true when a later account fails. The inner transaction undoes
        // those credits, so the flag has to go back too.
        if (!feito) creditou = false;
    }
    std::string destinos;
    for (const auto& c : contas_encontradas) destinos += (destinos.empty() ? "" : ", ") + c;
    SQLite::Statement st(db(),
                         "INSERT INTO proventos(ticker, nome, data_com, data_pagamento, valor, status, fonte, "
                         "conta_destino, creditado_saldo, criado_em, atualizado_em, criado_por, atualizado_por) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const std::string agora = agora_iso();
    st.bind(1, ticker);
    st.bind(2, nome);
    st.bind(3, data_com);
    st.bind(4, data_pag);
    st.bind(5, valor);
    st.bind(6, std::string(status));
    st.bind(7, std::string(fonte));
    st.bind(8, destinos);
    st.bind(9, creditou ? 1 : 0);
    st.bind(10, agora);
    st.bind(11, agora);
    st.bind(12, usuario_atual());
    st.bind(13, usuario_atual());
    st.exec();
    tr.confirmar();
    // Storing an event without a credit changes no balance, so it takes no snapshot.
    if (creditou) snapshot_apos_mudanca();
}

std::vector<Provento> Banco::listar_proventos(int limite) {
    auto trava = travar();
    std::vector<Provento> v;
    const bool lido = passo_opcional("lista de proventos", [&] {
        // Events without a payment date are placed by data_com, and the higher id comes first on
        // equal dates.
        SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_PROVENTO +
                                       " FROM proventos "
                                       "ORDER BY COALESCE(NULLIF(data_pagamento, ''), data_com) DESC, id DESC LIMIT ?");
        // SQLite takes a negative LIMIT as no limit; the clamp makes a negative argument return
        // nothing instead of the whole table.
        st.bind(1, std::max(0, limite));
        while (st.executeStep()) v.push_back(ler_provento(st));
    });
    // A read that fails midway may have filled part of v; an empty list is returned rather than a
    // cut one.
    if (!lido) return {};
    return v;
}

// Recomputes the total from the stored events and the lots held now, not from the credited
// movements. An event of 0.50 with 200 eligible units adds 100. When a lot shrinks or disappears,
// its share of past events leaves this total, while saldo_proventos_conta keeps what was logged.
double Banco::total_proventos_recebidos() {
    auto trava = travar();
    double total = 0;
    const bool lido = passo_opcional("total de proventos recebidos", [&] {
        const auto lotes = ler_investimentos();
        SQLite::Statement st(db(), "SELECT ticker, data_com, data_pagamento, valor FROM proventos");
        while (st.executeStep()) {
            const std::string ticker = maiusculas(aparar(texto(st.getColumn(0))));
            const std::string data_com = texto(st.getColumn(1));
            const std::string data_pag = texto(st.getColumn(2));
            const double valor = numero(st.getColumn(3));
            // Follows the same fallback order as registrar_provento, so both give an event the
            // same day.
            std::string data_evento = primeiros10(aparar(data_pag));
            if (data_evento.empty()) data_evento = primeiros10(aparar(data_com));
            if (data_evento.empty()) data_evento = hoje_iso();
            if (!ate_hoje(data_evento) || ticker.empty()) continue;
            double qtd = 0;
            for (const auto& l : lotes)
                if (codigo_do_lote(l) == ticker && !aplicado_depois(data_lote_ou_hoje(l), data_evento))
                    qtd += l.quantidade;
            total += valor * qtd;
        }
    });
    return lido ? total : 0.0;
}

double Banco::saldo_proventos_conta(std::string_view conta_txt) {
    auto trava = travar();
    const std::string conta = aparar(conta_txt);
    if (conta.empty()) return 0.0;
    double saldo = 0.0;
    passo_opcional("saldo de proventos de " + conta, [&] {
        // ?1 is a numbered parameter, so one bind serves both sums. With 100 received, 30
        // transferred out and 20 withdrawn, the result is 100 - 50 = 50. A transfer appears in
        // both sums, as income for its destination and as an outgoing for its origin.
        SQLite::Statement st(
            db(),
            "SELECT COALESCE(SUM(CASE WHEN destino = ?1 AND tipo IN ('Provento recebido', "
            "'Transferência de proventos') THEN valor ELSE 0 END), 0) - COALESCE(SUM(CASE WHEN origem = ?1 AND tipo "
            "IN ('Transferência de proventos', 'Retirada de proventos', 'Investimento com proventos') THEN valor "
            "ELSE 0 END), 0) FROM movimentacoes");
        st.bind(1, conta);
        // Outgoings above income show as 0, not as a negative balance. If the read fails, saldo
        // also stays at 0.
        if (st.executeStep()) saldo = std::max(0.0, numero(st.getColumn(0)));
    });
    return saldo;
}

std::vector<std::pair<std::string, double>> Banco::contas_com_proventos_recebidos() {
    auto trava = travar();
    std::vector<std::pair<std::string, double>> v;
    const bool lido = passo_opcional("contas com proventos", [&] {
        std::set<std::string> nomes;
        // Collects accounts from both sides, since one may have received payouts purely through a
        // transfer. The ticker stored as origin of a 'Provento recebido' stays out, because
        // origins are taken from outgoing types alone.
        SQLite::Statement st(db(),
                             "SELECT destino FROM movimentacoes WHERE tipo IN ('Provento recebido', "
                             "'Transferência de proventos') UNION SELECT origem FROM movimentacoes WHERE tipo IN "
                             "('Transferência de proventos', 'Retirada de proventos', 'Investimento com proventos')");
        while (st.executeStep()) {
            const std::string n = texto(st.getColumn(0));
            if (!aparar(n).empty()) nomes.insert(n);
        }
        for (const auto& n : nomes) {
            const double s = saldo_proventos_conta(n);
            // Rounding residue up to FOLGA does not count as a balance, so spent accounts drop off
            // the list.
            if (s > FOLGA) v.emplace_back(n, s);
        }
    });
    if (!lido) return {};
    return v;
}

// Changes two balances and logs one movement, which lowers the payout balance of the origin and
// raises that of the destination. The checks run before the transaction but under the same lock.
void Banco::transferir_proventos(std::string_view origem_txt, std::string_view destino_txt, double valor,
                                 std::string_view observacao) {
    auto trava = travar();
    const std::string origem = aparar(origem_txt);
    const std::string destino = aparar(destino_txt);
    if (origem.empty()) throw ErroValidacao("Escolha a conta de origem dos proventos.");
    if (destino.empty()) throw ErroValidacao("Escolha a conta de destino.");
    // Compares normalized names, so two spellings that normalize to the same text are refused as
    // one account.
    if (normalizar_texto_busca(origem) == normalizar_texto_busca(destino))
        throw ErroValidacao("Não é possível transferir proventos para a mesma conta.");
    if (!std::isfinite(valor) || !(valor > 0)) throw ErroValidacao("Valor precisa ser maior que zero.");
    exigir_valor_no_limite(valor);
    const double disponivel = saldo_proventos_conta(origem);
    if (valor > disponivel + FOLGA)
        throw ErroValidacao("Saldo de proventos insuficiente em " + origem + ". Disponível: " + dinheiro(disponivel));
    const auto conta_o = obter_saldo_por_nome(origem);
    const auto conta_d = obter_saldo_por_nome(destino);
    if (!conta_o || !conta_d) throw ErroValidacao("Conta de origem ou destino não encontrada.");
    // Payout money may already have been spent from the account by other means. With 100 in
    // payouts and a real balance of 40, a transfer of 60 passes the previous check and stops here.
    if (valor > conta_o->valor + FOLGA)
        throw ErroValidacao("A conta " + origem +
                            " tem proventos registrados, mas o saldo real atual é menor. Disponível na conta: " +
                            dinheiro(conta_o->valor));
    {
        Transacao tr(*this);
        const std::string agora = agora_iso();
        SQLite::Statement up(db(), "UPDATE saldos SET valor = valor + ?, atualizado_em = ? WHERE nome = ?");
        for (const auto& [nome, delta] : {std::pair{origem, -valor}, std::pair{destino, valor}}) {
            up.bind(1, delta);
            up.bind(2, agora);
            up.bind(3, nome);
            up.exec();
            // SQLite does not accept new binds on a statement that has run until it is reset.
            up.reset();
        }
        std::string nota = aparar(observacao);
        if (nota.empty()) {
            const auto m = agora_local();
            nota = fmt::format("Transferência de proventos realizada em {:02d}/{:02d}/{:04d} às {:02d}:{:02d}", m.dia,
                               m.mes, m.ano, m.hora, m.minuto);
        }
        registrar_movimentacao("Transferência de proventos",
                               "Transferência de proventos de " + origem + " para " + destino, valor, origem, destino,
                               "", nota);
        tr.confirmar();
    }
    snapshot_apos_mudanca();
}

// Lowers one balance with no matching credit, since the money leaves the application. It has the
// same two ceilings as a transfer: the payout balance, then the real balance of the account.
void Banco::sacar_proventos_em_dinheiro(std::string_view origem_txt, double valor, std::string_view observacao) {
    auto trava = travar();
    const std::string origem = aparar(origem_txt);
    if (origem.empty()) throw ErroValidacao("Escolha a conta de origem dos proventos.");
    if (!std::isfinite(valor) || !(valor > 0)) throw ErroValidacao("Valor precisa ser maior que zero.");
    exigir_valor_no_limite(valor);
    const double disponivel = saldo_proventos_conta(origem);
    if (valor > disponivel + FOLGA)
        throw ErroValidacao("Saldo de proventos insuficiente em " + origem + ". Disponível: " + dinheiro(disponivel));
    const auto conta = obter_saldo_por_nome(origem);
    if (!conta) throw ErroValidacao("Conta de origem não encontrada.");
    if (valor > conta->valor + FOLGA)
        throw ErroValidacao("A conta " + origem +
                            " tem proventos registrados, mas o saldo real atual é menor. Disponível na conta: " +
                            dinheiro(conta->valor));
    {
        Transacao tr(*this);
        SQLite::Statement up(db(), "UPDATE saldos SET valor = valor - ?, atualizado_em = ? WHERE nome = ?");
        up.bind(1, valor);
        up.bind(2, agora_iso());
        up.bind(3, origem);
        up.exec();
        const std::string nota = aparar(observacao);
        // The type and the origin are what lower the payout balance later; the destination here is
        // descriptive text, not an account.
        registrar_movimentacao("Retirada de proventos", "Retirada em dinheiro de proventos de " + origem, valor, origem,
                               "Fora do aplicativo", "",
                               "Retirada de proventos em dinheiro para: " + (nota.empty() ? "sem observação" : nota));
        tr.confirmar();
    }
    snapshot_apos_mudanca();
}

// Fetches the events for a ticker and hands them one by one to registrar_provento, which takes the
// lock for itself. An empty ticker or a failed fetch gives 0. The result counts events handed
// over, including those already stored.
int Banco::buscar_proventos_online(std::string_view ticker_txt, std::string_view nome_txt, std::string_view tipo) {
    const std::string ticker = maiusculas(aparar(ticker_txt));
    if (ticker.empty()) return 0;
    const auto eventos = buscar_dividendos_yahoo(configuracao_mercado(), ticker, tipo);  // rede, sem trava
    if (!eventos) return 0;
    const std::string nome = aparar(nome_txt).empty() ? ticker : aparar(nome_txt);
    int n = 0;
    for (const auto& ev : *eventos) {
        // The source gives one date per event, used both as data_com and as payment date, so
        // eligibility is judged on that day.
        registrar_provento(ticker, nome, ev.data_iso, ev.data_iso, ev.valor,
                           "Evento por cota/ação informado pela fonte", "Yahoo Finance");
        ++n;
    }
    return n;
}

}  // namespace quillora
