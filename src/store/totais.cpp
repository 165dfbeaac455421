// Totais, foto diária e série histórica.
//
// A série histórica recalcula as dívidas de cada ponto a partir das despesas de hoje. Para não
// reler nem reinterpretar 20 mil despesas por ponto, as despesas são lidas uma vez e reduzidas a
// números (dias e valores) antes de percorrer os pontos.
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/datas.h"
#include "core/registro_falhas.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "store/banco.h"
#include "store/banco_interno.h"

namespace quillora {

using namespace interno;

double Banco::total_investimentos_para_totais() {
    // O valor líquido (depois dos impostos estimados) de cada lote, como no painel e nos relatórios.
    return total_investimentos_atual();
}

Totais Banco::totais() {
    auto trava = travar();
    Totais t;
    t.saldo = db().execAndGet("SELECT COALESCE(SUM(valor), 0) FROM saldos").getDouble();
    const auto gastos = calcular_gastos_cartoes(std::nullopt);
    t.dividas = gastos.dividas_abertas;
    t.investimentos = total_investimentos_para_totais();
    const auto cartoes = listar_cartoes();
    t.limite_total = limite_total_compartilhado();
    double usado = 0.0;
    for (const auto& c : cartoes) usado += gastos.de(c.nome);
    t.limite_disponivel = t.limite_total - usado;
    t.liquido = t.saldo - t.dividas;
    return t;
}

void Banco::snapshot() {
    auto trava = travar();
    Totais t = totais();
    // Um valor gigantesco gravado antes de existir o limite (ou por outro programa) pode somar
    // infinito, e infinito menos infinito dá NaN, que o SQLite grava como NULL: a foto bateria no
    // NOT NULL e nenhuma abertura da conta passaria daqui. O total estragado entra como zero e o
    // registro de falhas diz qual foi.
    const std::pair<const char*, double*> campos[] = {
        {"saldo", &t.saldo},
        {"dividas", &t.dividas},
        {"investimentos", &t.investimentos},
        {"limite_total", &t.limite_total},
        {"limite_disponivel", &t.limite_disponivel},
        {"liquido", &t.liquido},
    };
    for (const auto& [nome, valor] : campos) {
        if (std::isfinite(*valor)) continue;
        quillora::registrar_falha(log_falhas_.empty() ? caminho_.parent_path() / "quillora_migracao.log" : log_falhas_,
                                  "foto do dia", std::string("total não finito em ") + nome + "; gravado como 0");
        *valor = 0.0;
    }
    Transacao tr(*this);
    SQLite::Statement st(db(),
                         "INSERT INTO historico(data, saldo_total, divida_total, investimento_total, limite_total, "
                         "limite_disponivel, situacao_liquida) VALUES (?, ?, ?, ?, ?, ?, ?) "
                         "ON CONFLICT(data) DO UPDATE SET saldo_total = excluded.saldo_total, "
                         "divida_total = excluded.divida_total, investimento_total = excluded.investimento_total, "
                         "limite_total = excluded.limite_total, limite_disponivel = excluded.limite_disponivel, "
                         "situacao_liquida = excluded.situacao_liquida");
    st.bind(1, hoje_iso());
    st.bind(2, t.saldo);
    st.bind(3, t.dividas);
    st.bind(4, t.investimentos);
    st.bind(5, t.limite_total);
    st.bind(6, t.limite_disponivel);
    st.bind(7, t.liquido);
    st.exec();
    tr.confirmar();
}

namespace {

using std::chrono::year_month_day;

year_month_day data_do_dia(std::int32_t dia) {
    return year_month_day{std::chrono::sys_days{std::chrono::days{dia}}};
}

// Uma despesa reduzida ao que conta para a dívida numa data: dias como números e valores prontos.
struct DividaCompacta {
    std::int32_t inicio;
    std::optional<std::int32_t> pagamento;
    std::optional<std::int32_t> vencimento;
    double aberto;
    double juros_dia;
    bool cartao;
};

double divida_na_data(const DividaCompacta& d, std::int32_t ref) {
    int atraso = 0;
    if (d.vencimento && d.aberto > 0) atraso = std::max(0, ref - *d.vencimento);
    return std::max(0.0, d.aberto + d.aberto * d.juros_dia / 100.0 * atraso);
}

bool conta_na_data(const DividaCompacta& d, std::int32_t ref) {
    if (ref < d.inicio) return false;
    if (d.pagamento && ref >= *d.pagamento) return false;
    return true;
}

}  // namespace

std::optional<std::chrono::year_month_day> Banco::_data_row(const std::optional<std::string>& valor,
                                                            std::optional<std::chrono::year_month_day> fallback) {
    if (!valor) return fallback;
    const std::string t = aparar(*valor);
    if (t.empty()) return fallback;
    // Só AAAA-MM-DD conta; o que vier de um "T" em diante (hora) é ignorado.
    const std::string_view data = std::string_view(t).substr(0, t.find('T'));
    if (data.size() != 10 || data[4] != '-' || data[7] != '-') return fallback;
    auto dia = dia_de(data);
    if (!dia) return fallback;
    return data_do_dia(*dia);
}

double Banco::_calcular_despesa_na_data(const Despesa& despesa, std::chrono::year_month_day data_ref) {
    DividaCompacta c{
        0,    std::nullopt, std::nullopt, std::max(0.0, despesa.valor_total - despesa.valor_pago), despesa.juros_dia,
        false};
    if (auto v = _data_row(despesa.vencimento)) c.vencimento = dia_de(*v);
    return divida_na_data(c, dia_de(data_ref));
}

namespace {

// Lê as despesas uma vez e guarda só as que ainda têm algo em aberto (as outras dão zero em
// qualquer data, porque o valor aberto é o de hoje).
std::vector<DividaCompacta> compactar_dividas(SQLite::Database& db, bool apenas_cartao) {
    const auto hoje_dia = dia_hoje();
    std::vector<DividaCompacta> lista;
    Consulta st(
        db,
        "SELECT valor_total, valor_pago, juros_dia, vencimento, criado_em, data_pagamento, status, "
        "atualizado_em, COALESCE(cartao_nome, '') <> '' FROM despesas WHERE valor_total > COALESCE(valor_pago, 0)");
    while (st.passo()) {
        const double aberto = std::max(0.0, st.numero(0) - st.numero(1));
        if (!(aberto > 0)) continue;
        const bool cartao = st.inteiro(8) != 0;
        if (apenas_cartao && !cartao) continue;
        DividaCompacta d{hoje_dia, std::nullopt, std::nullopt, aberto, st.numero(2), cartao};
        if (auto v = Banco::_data_row(st.texto_opcional(3))) d.vencimento = dia_de(*v);
        std::optional<std::int32_t> criado;
        if (auto c = Banco::_data_row(st.texto_opcional(4))) criado = dia_de(*c);
        if (criado && d.vencimento)
            d.inicio = std::min(*criado, *d.vencimento);
        else if (criado)
            d.inicio = *criado;
        else if (d.vencimento)
            d.inicio = *d.vencimento;
        if (auto p = Banco::_data_row(st.texto_opcional(5))) {
            d.pagamento = dia_de(*p);
        } else if (st.vista(6) == "Quitada") {
            auto a = Banco::_data_row(st.texto_opcional(7));
            d.pagamento = a ? dia_de(*a) : hoje_dia;
        }
        lista.push_back(d);
    }
    return lista;
}

}  // namespace

double Banco::dividas_na_data(std::chrono::year_month_day data_ref, bool apenas_cartao) {
    auto trava = travar();
    const auto ref = dia_de(data_ref);
    double total = 0.0;
    for (const auto& d : compactar_dividas(db(), apenas_cartao))
        if (conta_na_data(d, ref)) total += divida_na_data(d, ref);
    return total;
}

double Banco::saldo_na_data_aproximado(std::chrono::year_month_day) {
    auto trava = travar();
    return db().execAndGet("SELECT COALESCE(SUM(valor), 0) FROM saldos").getDouble();
}

double Banco::limite_total_na_data(std::chrono::year_month_day) {
    return limite_total_compartilhado();
}

double Banco::limite_disponivel_na_data(std::chrono::year_month_day data_ref) {
    auto trava = travar();
    return limite_total_na_data(data_ref) - dividas_na_data(data_ref, true);
}

std::vector<std::pair<std::string, double>> Banco::dividas_agrupadas(std::optional<int> dias) {
    auto trava = travar();
    atualizar_status();
    const auto hoje_dia = dia_hoje();
    std::optional<std::int32_t> inicio;
    if (dias && *dias != 0) inicio = hoje_dia - (std::max(1, *dias) - 1);

    std::map<std::string, std::string, std::less<>> conta_do_cartao;
    for (const auto& c : listar_cartoes()) conta_do_cartao[c.nome] = aparar(c.banco_vinculado);

    std::vector<std::pair<std::string, double>> grupos;
    for (const auto& d : todas_despesas("ORDER BY id")) {
        const auto f = figuras_em(d, hoje_dia);
        if (f.status == "Quitada" || f.a_pagar <= 0) continue;
        if (inicio) {
            auto pag = _data_row(d.data_pagamento);
            if (pag && dia_de(*pag) < *inicio) continue;
            auto criado = _data_row(d.criado_em);
            if (criado && dia_de(*criado) > hoje_dia) continue;
            auto venc = _data_row(d.vencimento);
            std::optional<std::int32_t> mais_cedo;
            if (criado) mais_cedo = dia_de(*criado);
            if (venc) mais_cedo = mais_cedo ? std::min(*mais_cedo, dia_de(*venc)) : dia_de(*venc);
            if (mais_cedo && *mais_cedo > hoje_dia) continue;
        }
        std::string grupo;
        const std::string cartao = ou_vazio(d.cartao_nome);
        if (!cartao.empty()) {
            auto it = conta_do_cartao.find(cartao);
            grupo = "Cartão - " + (it != conta_do_cartao.end() && !it->second.empty() ? it->second : cartao);
        } else {
            grupo = aparar(d.categoria);
            if (grupo.empty()) grupo = "Sem categoria";
        }
        auto it = std::find_if(grupos.begin(), grupos.end(), [&](const auto& g) { return g.first == grupo; });
        if (it == grupos.end())
            grupos.emplace_back(std::move(grupo), f.a_pagar);
        else
            it->second += f.a_pagar;
    }
    std::stable_sort(grupos.begin(), grupos.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return grupos;
}

Banco::EstadoDados Banco::estado_dos_dados() {
    SQLite::Statement v(db(), "PRAGMA data_version");
    v.executeStep();
    return {hoje_iso(), static_cast<long long>(sqlite3_total_changes64(db().getHandle())),
            static_cast<long long>(v.getColumn(0).getInt64())};
}

std::vector<PontoHistorico> Banco::serie_historica(int dias) {
    auto trava = travar();
    // Trocar o período do painel chama a série várias vezes seguidas: se nada mudou desde a última
    // atualização (mesmo dia, nenhuma escrita nesta conexão nem em outra), refazer os status e a
    // foto do dia daria exatamente o mesmo resultado, então a série só lê.
    // Dentro de uma transação maior o estado não é guardado: ela ainda pode ser desfeita.
    if (!frescor_serie_ || *frescor_serie_ != estado_dos_dados()) {
        atualizar_status();
        snapshot();
        if (profundidade_transacao_ == 0) frescor_serie_ = estado_dos_dados();
    }
    const int n = std::max(1, dias);
    const auto hoje_dia = dia_hoje();
    const std::int32_t inicio = hoje_dia - (n - 1);
    const int passo = n <= 370 ? 1 : 7;
    std::vector<std::int32_t> amostras;
    for (std::int32_t d = inicio; d <= hoje_dia; d += passo) amostras.push_back(d);
    if (amostras.empty() || amostras.back() != hoje_dia) amostras.push_back(hoje_dia);

    std::map<std::int32_t, LinhaHistorico> linhas;
    {
        SQLite::Statement st(db(),
                             "SELECT data, saldo_total, investimento_total, limite_disponivel FROM historico "
                             "WHERE date(data) >= date(?)");
        st.bind(1, formatar_iso(data_do_dia(inicio)));
        while (st.executeStep()) {
            const auto dia = dia_de(texto(st.getColumn(0)));
            if (!dia) continue;
            LinhaHistorico l;
            l.data = formatar_iso(data_do_dia(*dia));
            l.saldo_total = numero(st.getColumn(1));
            l.investimento_total = numero_opcional(st.getColumn(2));
            l.limite_disponivel = numero_opcional(st.getColumn(3));
            linhas[*dia] = std::move(l);
        }
    }
    // As dívidas em colunas (uma por campo), para o laço de cada dia amostrado ficar curto: ele
    // roda dívidas x dias (até 365 dias com milhares de despesas abertas). As contas são as mesmas
    // de divida_na_data, na mesma ordem, então o resultado é idêntico bit a bit.
    const auto dividas = compactar_dividas(db(), false);
    const std::size_t n_div = dividas.size();
    std::vector<std::int32_t> d_inicio(n_div), d_fim(n_div), d_venc(n_div);
    std::vector<double> d_aberto(n_div), d_juros(n_div);
    std::vector<unsigned char> d_cartao(n_div);
    // "Nunca" fica longe do fim do int32 para que dia - nunca não transborde.
    constexpr std::int32_t nunca = 1'000'000'000;
    for (std::size_t i = 0; i < n_div; ++i) {
        const auto& d = dividas[i];
        d_inicio[i] = d.inicio;
        d_fim[i] = d.pagamento.value_or(nunca);
        // Sem vencimento não há atraso: um vencimento "nunca" dá atraso zero em qualquer dia.
        d_venc[i] = d.vencimento.value_or(nunca);
        d_aberto[i] = d.aberto;
        d_juros[i] = d.aberto * d.juros_dia / 100.0;
        d_cartao[i] = d.cartao ? 1 : 0;
    }
    std::optional<double> limite_total;
    std::vector<PontoHistorico> pontos;
    for (const auto dia : amostras) {
        auto it = linhas.find(dia);
        if (it == linhas.end()) continue;
        double divida = 0.0, divida_cartao = 0.0;
        for (std::size_t i = 0; i < n_div; ++i) {
            if (dia < d_inicio[i] || dia >= d_fim[i]) continue;
            const int atraso = std::max(0, dia - d_venc[i]);
            const double v = std::max(0.0, d_aberto[i] + d_juros[i] * atraso);
            divida += v;
            if (d_cartao[i]) divida_cartao += v;
        }
        PontoHistorico p;
        p.data = it->second.data;
        p.saldo_total = it->second.saldo_total;
        p.divida_total = divida;
        if (it->second.limite_disponivel) {
            p.limite_total = *it->second.limite_disponivel;
        } else {
            if (!limite_total) limite_total = limite_total_compartilhado();
            p.limite_total = *limite_total - divida_cartao;
        }
        p.investimento_total = it->second.investimento_total.value_or(0.0);
        p.situacao_liquida = p.saldo_total - p.divida_total;
        pontos.push_back(std::move(p));
    }
    return pontos;
}

std::vector<PontoHistorico> Banco::historico_periodo(int dias) {
    return serie_historica(dias);
}

}  // namespace quillora
