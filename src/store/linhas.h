// Leitura das linhas das tabelas para os registros da loja: um leitor por tabela, com a lista de
// colunas do seu SELECT ao lado, e cada leitura dessa tabela em src/store passa por ele. Interno a
// src/store.
//
// As listas de colunas são fixas e as linhas são lidas por posição: ler por nome custa uma busca
// por coluna e por linha, e a lista de despesas passa de dezenas de milhares de linhas. Por isso a
// lista e o leitor andam juntos, e um teste confere cada lista com as colunas que a loja cria.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "invest/tesouro.h"
#include "store/banco.h"

namespace quillora::interno {

// ---- Colunas ----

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
    // O texto sem cópia, ou nada para NULL (um texto vazio vem como ""); válido até o próximo passo().
    std::optional<std::string_view> vista_ou_nulo(int i) const;

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// ---- Um leitor por tabela ----
// Cada leitor lê a linha corrente de um SELECT que começa pela sua lista de colunas, nessa ordem.

// saldos
inline constexpr const char* COLUNAS_CONTA =
    "id, nome, titular_nome, banco_nome, tipo, valor, criado_em, atualizado_em, proximo_pagamento_ativo, "
    "proximo_pagamento_valor, proximo_pagamento_data, proximo_pagamento_descricao, criado_por, atualizado_por";
Conta ler_conta(SQLite::Statement& st);

// despesas: lida pela consulta direta, que as listas grandes usam. ler_despesa_em reaproveita o
// espaço dos textos de um registro já existente.
inline constexpr const char* COLUNAS_DESPESA =
    "id, nome, categoria, valor_total, valor_pago, vencimento, status, prioridade, juros_dia, cartao_nome, "
    "permanente, data_pagamento, parcelado, parcelas_total, parcela_atual, grupo_parcelamento, "
    "juros_parcelado_mes, criado_em, atualizado_em, estimado, conta_vinculada, criado_por, atualizado_por, "
    "origem_import_id, importacao_id, linha_digitavel";
void ler_despesa_em(Despesa& destino, const Consulta& c);
Despesa ler_despesa(const Consulta& c);

// cartoes
inline constexpr const char* COLUNAS_CARTAO =
    "id, nome, limite_total, juros_mes, juros_parcelado_mes, fechamento, vencimento, banco_vinculado, "
    "criado_em, atualizado_em, ultimos_digitos, tipo, criado_por, atualizado_por";
Cartao ler_cartao(SQLite::Statement& st);

// movimentacoes
inline constexpr const char* COLUNAS_MOVIMENTACAO =
    "id, tipo, descricao, valor, origem, destino, referencia, data_movimento, criado_em, observacao, "
    "criado_por, atualizado_por, origem_import_id, importacao_id";
Movimentacao ler_movimentacao(SQLite::Statement& st);

// saldo_historico
inline constexpr const char* COLUNAS_SALDO_HISTORICO = "id, saldo_id, data, valor, fonte, criado_em";
SaldoHistorico ler_saldo_historico(SQLite::Statement& st);

// relatorios_gerados
inline constexpr const char* COLUNAS_RELATORIO = "id, tipo, caminho, periodo_inicio, periodo_fim, criado_em";
RelatorioGerado ler_relatorio(SQLite::Statement& st);

// historico (a foto de cada dia)
inline constexpr const char* COLUNAS_HISTORICO =
    "data, saldo_total, divida_total, investimento_total, limite_total, limite_disponivel, situacao_liquida";
LinhaHistorico ler_linha_historico(SQLite::Statement& st);

// importacoes (os lotes de arquivos importados)
inline constexpr const char* COLUNAS_IMPORTACAO =
    "id, fonte, arquivo_nome, quantidade_despesas, quantidade_movimentacoes, quantidade_duplicadas, executado_em, "
    "executado_por, desfeito, quantidade_investimentos";
Importacao ler_importacao(SQLite::Statement& st);

// investimentos
inline constexpr const char* COLUNAS_INVESTIMENTO =
    "id, tipo, nome, ticker, quantidade, preco_medio, valor_aplicado, taxa_anual, vencimento, data_aplicacao, "
    "conta_vinculada, cotacao_atual, atualizado_em, criado_em, rentabilidade_tipo, rentabilidade_valor, "
    "preco_atual, valor_atual, rendimento_bruto_estimado, rendimento_liquido_estimado, imposto_estimado, "
    "iof_estimado, observacao, fonte_atualizacao, classe_tributaria, selic_comparacao, taxa_atual, criado_por, "
    "atualizado_por";
Investimento ler_investimento(SQLite::Statement& st);

// proventos
inline constexpr const char* COLUNAS_PROVENTO =
    "id, ticker, nome, data_com, data_pagamento, valor, status, fonte, conta_destino, creditado_saldo, "
    "criado_em, atualizado_em, criado_por, atualizado_por";
Provento ler_provento(SQLite::Statement& st);

// tesouro_titulos (o título guardado não carrega o id da linha)
inline constexpr const char* COLUNAS_TITULO_TESOURO = "nome, vencimento, taxa, preco, data_base, fonte, atualizado_em";
TituloTesouro ler_titulo_tesouro(SQLite::Statement& st);

// Cada tabela lida por um leitor, a lista de colunas dele e as colunas da tabela que o registro não
// carrega (separadas por vírgula): o que o teste de esquema confere.
struct LeitorDeTabela {
    std::string_view tabela;
    std::string_view colunas;
    std::string_view fora_do_registro;
};
inline constexpr LeitorDeTabela LEITORES_DE_TABELA[] = {
    {"saldos", COLUNAS_CONTA, ""},
    {"despesas", COLUNAS_DESPESA, ""},
    {"cartoes", COLUNAS_CARTAO, ""},
    {"movimentacoes", COLUNAS_MOVIMENTACAO, ""},
    {"saldo_historico", COLUNAS_SALDO_HISTORICO, ""},
    {"relatorios_gerados", COLUNAS_RELATORIO, ""},
    {"historico", COLUNAS_HISTORICO, ""},
    {"importacoes", COLUNAS_IMPORTACAO, ""},
    {"investimentos", COLUNAS_INVESTIMENTO, ""},
    {"proventos", COLUNAS_PROVENTO, ""},
    {"tesouro_titulos", COLUNAS_TITULO_TESOURO, "id"},
};

}  // namespace quillora::interno
