// Cartões, limites compartilhados e faturas.
//
// O limite pertence à conta, não ao cartão: todos os cartões ligados à mesma conta dividem um só
// limite, e o gasto em qualquer um deles diminui o disponível de todos. Não há tabela de faturas:
// uma fatura é o conjunto das despesas de um cartão com o mesmo vencimento.
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "store/banco.h"
#include "store/banco_interno.h"

namespace quillora {

using namespace interno;

std::vector<Cartao> Banco::listar_cartoes() {
    auto trava = travar();
    std::vector<Cartao> lista;
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CARTAO + " FROM cartoes ORDER BY id");
    while (st.executeStep()) lista.push_back(ler_cartao(st));
    return lista;
}

Banco::GastosCartoes Banco::calcular_gastos_cartoes(std::optional<std::int64_t> ignorar_despesa_id) {
    GastosCartoes g;
    const auto hoje_dia = dia_hoje();
    SQLite::Statement st(db(),
                         "SELECT id, cartao_nome, valor_total, valor_pago, vencimento, juros_dia FROM despesas "
                         "WHERE status <> 'Quitada'");
    Despesa d;
    while (st.executeStep()) {
        if (ignorar_despesa_id && st.getColumn(0).getInt64() == *ignorar_despesa_id) continue;
        d.valor_total = numero(st.getColumn(2));
        d.valor_pago = numero(st.getColumn(3));
        d.vencimento = texto_opcional(st.getColumn(4));
        d.juros_dia = numero(st.getColumn(5));
        const double a_pagar = figuras_em(d, hoje_dia).a_pagar;
        g.dividas_abertas += a_pagar;
        const auto cartao = st.getColumn(1);
        if (!cartao.isNull()) {
            std::string nome = cartao.getString();
            if (!nome.empty()) {
                g.dividas_cartao += a_pagar;
                g.por_cartao[nome] += a_pagar;
            }
        }
    }
    return g;
}

double Banco::limite_total_compartilhado() {
    auto trava = travar();
    const auto cartoes = listar_cartoes();
    std::map<std::string, double, std::less<>> por_conta;
    double sem_conta = 0.0;
    for (const auto& c : cartoes) {
        const std::string conta = aparar(c.banco_vinculado);
        if (conta.empty()) {
            sem_conta += c.limite_total;
        } else {
            auto [it, novo] = por_conta.try_emplace(conta, c.limite_total);
            if (!novo) it->second = std::max(it->second, c.limite_total);
        }
    }
    double total = sem_conta;
    for (const auto& [conta, limite] : por_conta) total += limite;
    return total;
}

}  // namespace quillora
