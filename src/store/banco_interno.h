// Peças internas da loja, compartilhadas pelos arquivos de src/store e por nenhum outro lugar:
// listas de colunas dos SELECTs, leitura de linhas para os registros e pequenos utilitários.
//
// As listas de colunas são fixas e as linhas são lidas por posição: ler por nome custa uma busca
// por coluna e por linha, e a lista de despesas passa de dezenas de milhares de linhas.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "store/banco.h"

namespace quillora::interno {

inline constexpr const char* COLUNAS_CONTA =
    "id, nome, titular_nome, banco_nome, tipo, valor, criado_em, atualizado_em, proximo_pagamento_ativo, "
    "proximo_pagamento_valor, proximo_pagamento_data, proximo_pagamento_descricao, criado_por, atualizado_por";

inline constexpr const char* COLUNAS_DESPESA =
    "id, nome, categoria, valor_total, valor_pago, vencimento, status, prioridade, juros_dia, cartao_nome, "
    "permanente, data_pagamento, parcelado, parcelas_total, parcela_atual, grupo_parcelamento, "
    "juros_parcelado_mes, criado_em, atualizado_em, estimado, conta_vinculada, criado_por, atualizado_por, "
    "origem_import_id, importacao_id";

inline constexpr const char* COLUNAS_CARTAO =
    "id, nome, limite_total, juros_mes, juros_parcelado_mes, fechamento, vencimento, banco_vinculado, "
    "criado_em, atualizado_em, ultimos_digitos, tipo, criado_por, atualizado_por";

inline constexpr const char* COLUNAS_MOVIMENTACAO =
    "id, tipo, descricao, valor, origem, destino, referencia, data_movimento, criado_em, observacao, "
    "criado_por, atualizado_por, origem_import_id, importacao_id";

// Text of a column; NULL gives "".
inline std::string texto(const SQLite::Column& c) {
    return c.isNull() ? std::string() : c.getString();
}
// Text of a column; NULL gives nothing.
inline std::optional<std::string> texto_opcional(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getString();
}
inline double numero(const SQLite::Column& c) {
    return c.isNull() ? 0.0 : c.getDouble();
}
inline std::optional<double> numero_opcional(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getDouble();
}
inline std::int64_t inteiro(const SQLite::Column& c, std::int64_t padrao = 0) {
    return c.isNull() ? padrao : c.getInt64();
}
inline std::optional<std::int64_t> inteiro_opcional(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getInt64();
}
// Value of an optional text, "" when absent.
inline const std::string& ou_vazio(const std::optional<std::string>& v) {
    static const std::string vazio;
    return v ? *v : vazio;
}

// Consulta direta sobre sqlite3_stmt para os caminhos quentes (listas de dezenas de milhares de
// linhas): a coluna do SQLiteCpp copia um ponteiro compartilhado a cada leitura, o que pesa quando
// são 25 colunas por linha. Parâmetros só por bind, como em todo o resto da loja.
class Consulta {
public:
    Consulta(SQLite::Database& db, const std::string& sql);
    ~Consulta();
    Consulta(const Consulta&) = delete;
    Consulta& operator=(const Consulta&) = delete;
    void bind(int i, const std::string& v);
    void bind(int i, std::int64_t v);
    // Advances to the next row; false at the end; raises SQLite::Exception on error.
    bool passo();
    bool nulo(int i) const;
    std::string texto(int i) const;
    std::optional<std::string> texto_opcional(int i) const;
    std::string_view vista(int i) const;        // válida até o próximo passo()
    double numero(int i) const;                 // NULL dá 0.0
    std::int64_t inteiro_ou_zero(int i) const;  // NULL dá 0
    std::int64_t inteiro(int i, std::int64_t padrao = 0) const;
    std::optional<std::int64_t> inteiro_opcional(int i) const;

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

Despesa ler_despesa(const Consulta& c);
void ler_despesa_em(Despesa& destino, const Consulta& c);

Conta ler_conta(SQLite::Statement& st);
Despesa ler_despesa(SQLite::Statement& st);
Cartao ler_cartao(SQLite::Statement& st);
Movimentacao ler_movimentacao(SQLite::Statement& st);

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

}  // namespace quillora
