// Despesas e pagamentos: o que se deve de cada despesa, a atualização dos status, a ordem de
// urgência, adicionar (com a origem do que já foi pago), parcelar, editar, recorrência, copiar,
// excluir e pagar com saldo ou cartão.
//
// Os juros de atraso são simples, contados desde o primeiro vencimento sobre o que ainda está
// aberto; um pagamento parcial incorpora ao total os juros vencidos até o dia.
#include <SQLiteCpp/SQLiteCpp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "store/banco.h"
#include "store/banco_interno.h"

namespace quillora {

using namespace interno;

namespace interno {

FigurasDespesa figuras_em(const Despesa& d, std::int32_t hoje_dia) {
    FigurasDespesa f;
    f.base_aberta = std::max(0.0, d.valor_total - d.valor_pago);
    if (d.vencimento && !d.vencimento->empty()) {
        if (auto dv = dia_de(*d.vencimento)) f.dias = *dv - hoje_dia;
    }
    f.dias_atraso = (f.dias && *f.dias < 0 && f.base_aberta > 0) ? -*f.dias : 0;
    f.juros_dia = d.juros_dia;
    f.juros = f.base_aberta * f.juros_dia / 100.0 * f.dias_atraso;
    f.a_pagar = std::max(0.0, f.base_aberta + f.juros);
    if (f.a_pagar <= 0)
        f.status = "Quitada";
    else if (f.dias && *f.dias < 0)
        f.status = "Atrasada";
    else if (d.valor_pago > 0)
        f.status = "Parcial";
    else
        f.status = "Pendente";
    return f;
}

}  // namespace interno

double Banco::juros_dia_despesa(const Despesa& despesa) {
    return despesa.juros_dia;
}

FigurasDespesa Banco::calcular_despesa(const Despesa& despesa) {
    return figuras_em(despesa, dia_hoje());
}

std::string Banco::status_calculado(double total, double pago, std::string_view venc, std::string_view) {
    if (total - pago <= 0) return "Quitada";
    if (!venc.empty()) {
        if (auto dv = dia_de(venc); dv && *dv < dia_hoje()) return "Atrasada";
    }
    if (pago > 0) return "Parcial";
    return "Pendente";
}

std::optional<Despesa> Banco::obter_despesa(std::int64_t did) {
    auto trava = travar();
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_DESPESA + " FROM despesas WHERE id = ?");
    st.bind(1, did);
    if (!st.executeStep()) return std::nullopt;
    return ler_despesa(st);
}

std::vector<Despesa> Banco::todas_despesas(std::string_view where) {
    std::vector<Despesa> lista;
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_DESPESA + " FROM despesas " + std::string(where));
    while (st.executeStep()) lista.push_back(ler_despesa(st));
    return lista;
}

}  // namespace quillora
