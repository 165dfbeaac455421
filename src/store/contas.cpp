// Contas, saldos, âncoras de saldo, pagamentos programados, transferências, retiradas e o
// registro de movimentações.
//
// Uma conta é identificada pelo seu título único (nome); cartões, despesas, investimentos e
// movimentações apontam para ela por esse texto, e as âncoras pelo id, que nunca muda.
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cstdio>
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

std::vector<Conta> Banco::listar_saldos() {
    auto trava = travar();
    std::vector<Conta> lista;
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CONTA +
                                   " FROM saldos ORDER BY LOWER(COALESCE(titular_nome, '')), "
                                   "LOWER(COALESCE(banco_nome, nome)), LOWER(nome)");
    while (st.executeStep()) lista.push_back(ler_conta(st));
    return lista;
}

std::optional<Conta> Banco::obter_saldo_por_nome(std::string_view nome) {
    auto trava = travar();
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CONTA + " FROM saldos WHERE nome = ?");
    st.bind(1, std::string(nome));
    if (!st.executeStep()) return std::nullopt;
    return ler_conta(st);
}

std::optional<Conta> Banco::obter_saldo_por_id(std::int64_t sid) {
    auto trava = travar();
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CONTA + " FROM saldos WHERE id = ?");
    st.bind(1, sid);
    if (!st.executeStep()) return std::nullopt;
    return ler_conta(st);
}

double Banco::saldo_disponivel(std::string_view nome) {
    auto trava = travar();
    auto c = obter_saldo_por_nome(aparar(nome));
    return c ? c->valor : 0.0;
}

void Banco::registrar_movimentacao(std::string_view tipo, std::string_view descricao, double valor,
                                   std::string_view origem, std::string_view destino, std::string_view referencia,
                                   std::string_view observacao) {
    auto trava = travar();
    try {
        SQLite::Statement st(
            db(),
            "INSERT INTO movimentacoes(tipo, descricao, valor, origem, destino, referencia, "
            "data_movimento, criado_em, observacao, criado_por) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, std::string(tipo));
        st.bind(2, std::string(descricao));
        st.bind(3, valor);
        st.bind(4, std::string(origem));
        st.bind(5, std::string(destino));
        st.bind(6, std::string(referencia));
        st.bind(7, hoje_iso());
        st.bind(8, agora_iso());
        st.bind(9, std::string(observacao));
        st.bind(10, usuario_atual_);
        st.exec();
    } catch (const std::exception&) {
        // O registro é informativo: uma falha aqui nunca impede a mudança de dinheiro que ele acompanha.
    }
}

void Banco::verificar_proximos_pagamentos() {
    auto trava = travar();
    std::vector<Conta> devidas;
    {
        SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CONTA +
                                       " FROM saldos WHERE proximo_pagamento_ativo = 1 AND "
                                       "COALESCE(proximo_pagamento_data, '') <> '' AND proximo_pagamento_data <= ? "
                                       "ORDER BY id");
        st.bind(1, hoje_iso());
        while (st.executeStep()) devidas.push_back(ler_conta(st));
    }
    if (devidas.empty()) return;
    Transacao t(*this);
    SQLite::Statement up(db(),
                         "UPDATE saldos SET valor = COALESCE(valor, 0) + ?, proximo_pagamento_data = ?, "
                         "atualizado_em = ? WHERE id = ?");
    for (const auto& c : devidas) {
        const double valor = c.proximo_pagamento_valor;
        if (valor <= 0) continue;
        std::string proxima;
        try {
            proxima = proximo_vencimento_recorrente(*c.proximo_pagamento_data);
        } catch (const ErroValor&) {
            continue;  // data ilegível guardada por outro programa: não há como saber o próximo mês
        }
        up.bind(1, valor);
        up.bind(2, proxima);
        up.bind(3, agora_iso());
        up.bind(4, c.id);
        up.exec();
        up.reset();
        const std::string d = aparar(c.proximo_pagamento_descricao);
        const std::string rotulo = d.empty() ? std::string("Pagamento programado") : d;
        registrar_movimentacao("Pagamento programado", rotulo + " -- " + c.nome, valor, rotulo, c.nome, "",
                               "Creditado automaticamente (próximo pagamento programado).");
    }
    t.confirmar();
    snapshot_apos_mudanca();
}

}  // namespace quillora
