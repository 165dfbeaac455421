// Peças internas da loja, compartilhadas pelos arquivos de src/store e por nenhum outro lugar:
// ligação de parâmetros, datas como número de dia e as contas rápidas das despesas. A leitura das
// linhas para os registros fica em store/linhas.h.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/registro_falhas.h"
#include "store/banco.h"
#include "store/linhas.h"

namespace quillora::interno {

// Binds an optional text (nothing as NULL).
void ligar(SQLite::Statement& st, int indice, const std::optional<std::string>& v);
// Binds a text that is NULL when empty.
void ligar_ou_nulo(SQLite::Statement& st, int indice, std::string_view v);

// Day number of a stored date text (time stamps by their date part), or nothing.
std::optional<std::int32_t> dia_de(std::string_view texto);
// Day number of today by the program clock.
std::int32_t dia_hoje();
inline std::int32_t dia_de(std::chrono::year_month_day d) {
    return static_cast<std::int32_t>(std::chrono::sys_days(d).time_since_epoch().count());
}

// The figures of an expense computed against a given today (avoids reading the clock per row).
FigurasDespesa figuras_em(const Despesa& d, std::int32_t hoje);

// Só o que as somas e a ordem precisam, sem textos: para os laços sobre todas as despesas.
struct FigurasRapidas {
    std::optional<std::int32_t> dias;
    double a_pagar = 0.0;
};
FigurasRapidas figuras_rapidas(double total, double pago, std::string_view vencimento, double juros_dia,
                               std::int32_t hoje);

}  // namespace quillora::interno

namespace quillora {

template <class F>
bool Banco::passo_opcional(std::string_view etapa, F&& f) noexcept {
    return quillora::passo_opcional(arquivo_log_falhas(), etapa, std::forward<F>(f));
}

// Gasto em aberto por cartão (a_pagar das despesas não quitadas), num só passe.
struct Banco::GastosCartoes {
    std::map<std::string, double, std::less<>> por_cartao;
    double dividas_abertas = 0.0;  // a_pagar de todas as despesas não quitadas, com ou sem cartão
    double dividas_cartao = 0.0;   // a_pagar das não quitadas com cartao_nome preenchido
    double de(std::string_view nome) const {
        auto it = por_cartao.find(nome);
        return it == por_cartao.end() ? 0.0 : it->second;
    }
};

// As conexões só de leitura da lista de despesas em partes; vazias até a primeira lista grande.
// indisponivel fica verdadeiro quando abrir uma delas falhou: a lista segue numa conexão só.
struct Banco::LeitoresParalelos {
    std::vector<std::unique_ptr<SQLite::Database>> conexoes;
    bool indisponivel = false;
};

}  // namespace quillora
