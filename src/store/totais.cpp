// Totais, foto diária e série histórica.
//
// A série histórica recalcula as dívidas de cada ponto a partir das despesas de hoje. Para não
// reler nem reinterpretar 20 mil despesas por ponto, as despesas são lidas uma vez e reduzidas a
// números (dias e valores) antes de percorrer os pontos.
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>

#include "core/datas.h"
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
    const Totais t = totais();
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

}  // namespace quillora
