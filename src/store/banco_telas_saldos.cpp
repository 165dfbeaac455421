// Consultas que só as telas de saldos usam.
#include <SQLiteCpp/SQLiteCpp.h>

#include <string>

#include "store/banco.h"
#include "store/banco_interno.h"

namespace quillora {

namespace {

// The name goes inside a LIKE pattern: its own % and _ must stand for themselves.
std::string padrao_literal(std::string_view texto) {
    std::string r = "%";
    for (const char c : texto) {
        if (c == '%' || c == '_' || c == '\\') r += '\\';
        r += c;
    }
    r += '%';
    return r;
}

}  // namespace

std::vector<Movimentacao> Banco::listar_movimentacoes_da_conta(std::string_view nome) {
    auto trava = travar();
    std::vector<Movimentacao> lista;
    if (nome.empty()) return lista;
    SQLite::Statement st(db(), std::string("SELECT ") + interno::COLUNAS_MOVIMENTACAO +
                                   " FROM movimentacoes WHERE origem = ?1 OR destino = ?1 OR descricao LIKE ?2 "
                                   "ESCAPE '\\' OR observacao LIKE ?2 ESCAPE '\\' ORDER BY criado_em DESC, id DESC");
    st.bind(1, std::string(nome));
    st.bind(2, padrao_literal(nome));
    while (st.executeStep()) lista.push_back(interno::ler_movimentacao(st));
    return lista;
}

}  // namespace quillora
