// Leitura das linhas do arquivo para os registros da loja (um leitor por tabela) e a consulta
// direta usada nos laços sobre todas as despesas.
#include <sqlite3.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include "core/datas.h"
#include "core/relogio.h"
#include "store/banco_interno.h"

namespace quillora {

namespace interno {

// Turns SQLite rows into the store's records, binds optional text as parameters and converts
// stored dates to day numbers. Consulta owns one prepared statement on the raw SQLite API: the
// constructor prepares it or throws, bind fills its parameters, passo moves it, and the getters
// read the row passo last reached. Expense rows go through Consulta into ler_despesa_em, while the
// other readers take a SQLiteCpp statement that the caller has already stepped onto a row. NULL
// handling is decided column by column, by the getter or helper each reader picks.
Consulta::Consulta(SQLite::Database& db, const std::string& sql) : db_(db.getHandle()) {
    const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr);
    if (rc != SQLITE_OK) throw SQLite::Exception(db_, rc);
}

// Releases the statement but not the connection, which belongs to the SQLite::Database and must
// outlive this object.
Consulta::~Consulta() {
    sqlite3_finalize(st_);
}

// Parameters count from 1, while columns count from 0. Bind everything before the first passo():
// SQLite refuses to bind on a statement already being stepped, and this class has no reset.
void Consulta::bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so callers may pass a temporary such as
    // std::string(nome). An empty string is bound as '' and not as NULL.
    const int rc = sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) throw SQLite::Exception(db_, rc);
}

void Consulta::bind(int i, std::int64_t v) {
    const int rc = sqlite3_bind_int64(st_, i, v);
    if (rc != SQLITE_OK) throw SQLite::Exception(db_, rc);
}

// Stop at the first false: stepping a finished statement again makes SQLite start the query over
// from its first row.
bool Consulta::passo() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SQLite::Exception(db_, rc);
}

// Ask this before reading the column as another type, because SQLite leaves the reported type
// undefined after a conversion.
bool Consulta::nulo(int i) const {
    return sqlite3_column_type(st_, i) == SQLITE_NULL;
}

std::string_view Consulta::vista(int i) const {
    const auto* p = sqlite3_column_text(st_, i);
    if (!p) return {};
    // The length is taken after sqlite3_column_text, since that call may convert the value to
    // UTF-8 text and the byte count has to describe the converted form.
    return {reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st_, i))};
}

std::optional<std::string_view> Consulta::vista_ou_nulo(int i) const {
    const auto* p = sqlite3_column_text(st_, i);
    if (!p) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st_, i)));
}

// Copies the bytes, so unlike vista() the result outlives the next passo(). NULL and '' both come
// out as "".
std::string Consulta::texto(int i) const {
    return std::string(vista(i));
}

std::optional<std::string> Consulta::texto_opcional(int i) const {
    // Para NULL o SQLite devolve ponteiro nulo; um texto vazio vem como "" (não nulo).
    const auto* p = sqlite3_column_text(st_, i);
    if (!p) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st_, i)));
}

// SQLite converts text by its leading numeric part: a stored '12,50' would read as 12.0, and text
// with no such prefix as 0.0.
double Consulta::numero(int i) const {
    return sqlite3_column_double(st_, i);
}

std::int64_t Consulta::inteiro_ou_zero(int i) const {
    return sqlite3_column_int64(st_, i);
}

// The default replaces NULL alone; a stored 0 stays 0.
std::int64_t Consulta::inteiro(int i, std::int64_t padrao) const {
    return nulo(i) ? padrao : sqlite3_column_int64(st_, i);
}

std::optional<std::int64_t> Consulta::inteiro_opcional(int i) const {
    if (nulo(i)) return std::nullopt;
    return sqlite3_column_int64(st_, i);
}

// Every one of the 26 positions is written on each call, NULLs included, so a record reused across
// rows keeps none of these values from the previous row.
void ler_despesa_em(Despesa& d, const Consulta& c) {
    // Atribui campo a campo no registro de destino: os textos curtos reaproveitam o espaço que já
    // têm, sem registro temporário nem cópia extra.
    auto atribuir = [&c](std::string& destino, int i) {
        const auto v = c.vista(i);
        destino.assign(v.data(), v.size());
    };
    auto atribuir_opcional = [&c](std::optional<std::string>& destino, int i) {
        // The NULL test comes before vista() because the text read may convert the column. It also
        // keeps NULL (no value) apart from '' (an empty value).
        if (c.nulo(i)) {
            destino.reset();
            return;
        }
        const auto v = c.vista(i);
        if (destino)
            destino->assign(v.data(), v.size());
        else
            destino.emplace(v);
    };
    d.id = c.inteiro_ou_zero(0);
    atribuir(d.nome, 1);
    atribuir(d.categoria, 2);
    d.valor_total = c.numero(3);
    d.valor_pago = c.numero(4);
    atribuir_opcional(d.vencimento, 5);
    atribuir(d.status, 6);
    atribuir(d.prioridade, 7);
    d.juros_dia = c.numero(8);
    atribuir_opcional(d.cartao_nome, 9);
    d.permanente = c.inteiro_ou_zero(10) != 0;
    atribuir_opcional(d.data_pagamento, 11);
    d.parcelado = c.inteiro_ou_zero(12) != 0;
    // NULL counts as a single instalment, 1 of 1, for rows that carry no instalment numbers.
    d.parcelas_total = static_cast<int>(c.inteiro(13, 1));
    d.parcela_atual = static_cast<int>(c.inteiro(14, 1));
    atribuir_opcional(d.grupo_parcelamento, 15);
    d.juros_parcelado_mes = c.numero(16);
    atribuir(d.criado_em, 17);
    atribuir(d.atualizado_em, 18);
    d.estimado = c.inteiro_ou_zero(19) != 0;
    atribuir(d.conta_vinculada, 20);
    atribuir(d.criado_por, 21);
    atribuir(d.atualizado_por, 22);
    atribuir(d.origem_import_id, 23);
    d.importacao_id = c.inteiro_opcional(24);
    atribuir(d.linha_digitavel, 25);
}

// Builds a fresh record for callers that keep or return the row, such as despesa_existe_similar;
// loops over many rows can reuse one record through ler_despesa_em.
Despesa ler_despesa(const Consulta& c) {
    Despesa d;
    ler_despesa_em(d, c);
    return d;
}

Conta ler_conta(SQLite::Statement& st) {
    Conta c;
    c.id = st.getColumn(0).getInt64();
    c.nome = texto(st.getColumn(1));
    c.titular_nome = texto(st.getColumn(2));
    c.banco_nome = texto(st.getColumn(3));
    // Only NULL becomes "Banco"; an empty text is kept as it is.
    c.tipo = st.getColumn(4).isNull() ? std::string("Banco") : st.getColumn(4).getString();
    c.valor = numero(st.getColumn(5));
    c.criado_em = texto(st.getColumn(6));
    c.atualizado_em = texto(st.getColumn(7));
    // Exactly 1 turns this on, so NULL and any other number read as off. The other flags in these
    // readers accept any nonzero value.
    c.proximo_pagamento_ativo = inteiro(st.getColumn(8)) == 1;
    c.proximo_pagamento_valor = numero(st.getColumn(9));
    c.proximo_pagamento_data = texto_opcional(st.getColumn(10));
    c.proximo_pagamento_descricao = texto(st.getColumn(11));
    c.criado_por = texto(st.getColumn(12));
    c.atualizado_por = texto(st.getColumn(13));
    return c;
}

Cartao ler_cartao(SQLite::Statement& st) {
    Cartao c;
    c.id = st.getColumn(0).getInt64();
    c.nome = texto(st.getColumn(1));
    c.limite_total = numero(st.getColumn(2));
    c.juros_mes = numero(st.getColumn(3));
    c.juros_parcelado_mes = numero(st.getColumn(4));
    // The two dates stay optional, so a card without one differs from a card with an empty text;
    // the remaining text columns turn NULL into "".
    c.fechamento = texto_opcional(st.getColumn(5));
    c.vencimento = texto_opcional(st.getColumn(6));
    c.banco_vinculado = texto(st.getColumn(7));
    c.criado_em = texto(st.getColumn(8));
    c.atualizado_em = texto(st.getColumn(9));
    c.ultimos_digitos = texto(st.getColumn(10));
    c.tipo = texto(st.getColumn(11));
    c.criado_por = texto(st.getColumn(12));
    c.atualizado_por = texto(st.getColumn(13));
    return c;
}

Movimentacao ler_movimentacao(SQLite::Statement& st) {
    Movimentacao m;
    m.id = st.getColumn(0).getInt64();
    m.tipo = texto(st.getColumn(1));
    m.descricao = texto(st.getColumn(2));
    m.valor = numero(st.getColumn(3));
    m.origem = texto(st.getColumn(4));
    m.destino = texto(st.getColumn(5));
    m.referencia = texto(st.getColumn(6));
    m.data_movimento = texto(st.getColumn(7));
    m.criado_em = texto(st.getColumn(8));
    m.observacao = texto(st.getColumn(9));
    m.criado_por = texto(st.getColumn(10));
    m.atualizado_por = texto(st.getColumn(11));
    m.origem_import_id = texto(st.getColumn(12));
    // NULL gives no value instead of 0, so a movement without an import batch is not mistaken for
    // one pointing at batch 0.
    m.importacao_id = inteiro_opcional(st.getColumn(13));
    return m;
}

Investimento ler_investimento(SQLite::Statement& st) {
    Investimento r;
    // The counter moves one column per statement, so the order of these lines is the column order,
    // from id at 0 to atualizado_por at 28. Adding, removing or moving a line shifts every field
    // after it.
    int i = 0;
    r.id = inteiro(st.getColumn(i++));
    r.tipo = texto(st.getColumn(i++));
    r.nome = texto(st.getColumn(i++));
    r.ticker = texto(st.getColumn(i++));
    r.quantidade = numero(st.getColumn(i++));
    r.preco_medio = numero(st.getColumn(i++));
    r.valor_aplicado = numero(st.getColumn(i++));
    r.taxa_anual = numero(st.getColumn(i++));
    r.vencimento = texto(st.getColumn(i++));
    // Kept optional because data_do_lote falls back to the date part of criado_em when it is
    // absent. rentabilidade_tipo and rentabilidade_valor below stay optional for similar
    // fallbacks.
    r.data_aplicacao = texto_opcional(st.getColumn(i++));
    r.conta_vinculada = texto(st.getColumn(i++));
    r.cotacao_atual = numero(st.getColumn(i++));
    r.atualizado_em = texto_opcional(st.getColumn(i++));
    r.criado_em = texto(st.getColumn(i++));
    r.rentabilidade_tipo = texto_opcional(st.getColumn(i++));
    r.rentabilidade_valor = numero_opcional(st.getColumn(i++));
    r.preco_atual = numero(st.getColumn(i++));
    r.valor_atual = numero(st.getColumn(i++));
    r.rendimento_bruto_estimado = numero(st.getColumn(i++));
    r.rendimento_liquido_estimado = numero(st.getColumn(i++));
    r.imposto_estimado = numero(st.getColumn(i++));
    r.iof_estimado = numero(st.getColumn(i++));
    r.observacao = texto(st.getColumn(i++));
    r.fonte_atualizacao = texto(st.getColumn(i++));
    r.classe_tributaria = texto(st.getColumn(i++));
    r.selic_comparacao = numero(st.getColumn(i++));
    r.taxa_atual = numero(st.getColumn(i++));
    r.criado_por = texto(st.getColumn(i++));
    r.atualizado_por = texto(st.getColumn(i++));
    return r;
}

SaldoHistorico ler_saldo_historico(SQLite::Statement& st) {
    SaldoHistorico h;
    h.id = st.getColumn(0).getInt64();
    h.saldo_id = st.getColumn(1).getInt64();
    h.data = texto(st.getColumn(2));
    h.valor = numero(st.getColumn(3));
    h.fonte = texto(st.getColumn(4));
    h.criado_em = texto(st.getColumn(5));
    return h;
}

RelatorioGerado ler_relatorio(SQLite::Statement& st) {
    RelatorioGerado r;
    r.id = st.getColumn(0).getInt64();
    r.tipo = texto(st.getColumn(1));
    r.caminho = texto(st.getColumn(2));
    r.periodo_inicio = texto_opcional(st.getColumn(3));
    r.periodo_fim = texto_opcional(st.getColumn(4));
    r.criado_em = texto(st.getColumn(5));
    return r;
}

LinhaHistorico ler_linha_historico(SQLite::Statement& st) {
    LinhaHistorico l;
    l.data = texto(st.getColumn(0));
    l.saldo_total = numero(st.getColumn(1));
    l.divida_total = numero(st.getColumn(2));
    // These three totals can be absent from a day's row, and no value must stay distinct from a
    // real 0. The other totals read NULL as 0.
    l.investimento_total = numero_opcional(st.getColumn(3));
    l.limite_total = numero_opcional(st.getColumn(4));
    l.limite_disponivel = numero_opcional(st.getColumn(5));
    l.situacao_liquida = numero(st.getColumn(6));
    return l;
}

Importacao ler_importacao(SQLite::Statement& st) {
    Importacao i;
    i.id = st.getColumn(0).getInt64();
    i.fonte = texto(st.getColumn(1));
    i.arquivo_nome = texto(st.getColumn(2));
    i.quantidade_despesas = static_cast<int>(inteiro(st.getColumn(3)));
    i.quantidade_movimentacoes = static_cast<int>(inteiro(st.getColumn(4)));
    i.quantidade_duplicadas = static_cast<int>(inteiro(st.getColumn(5)));
    i.executado_em = texto(st.getColumn(6));
    i.executado_por = texto(st.getColumn(7));
    i.desfeito = inteiro(st.getColumn(8)) != 0;
    // Read from position 9, after desfeito, because the column list ends with it and not beside
    // the other counts.
    i.quantidade_investimentos = static_cast<int>(inteiro(st.getColumn(9)));
    return i;
}

Provento ler_provento(SQLite::Statement& st) {
    Provento p;
    p.id = inteiro(st.getColumn(0));
    p.ticker = texto(st.getColumn(1));
    p.nome = texto(st.getColumn(2));
    p.data_com = texto(st.getColumn(3));
    p.data_pagamento = texto(st.getColumn(4));
    p.valor = numero(st.getColumn(5));
    p.status = texto(st.getColumn(6));
    p.fonte = texto(st.getColumn(7));
    p.conta_destino = texto(st.getColumn(8));
    // NULL reads as not yet credited to the balance.
    p.creditado_saldo = inteiro(st.getColumn(9)) != 0;
    p.criado_em = texto(st.getColumn(10));
    p.atualizado_em = texto(st.getColumn(11));
    p.criado_por = texto(st.getColumn(12));
    p.atualizado_por = texto(st.getColumn(13));
    return p;
}

TituloTesouro ler_titulo_tesouro(SQLite::Statement& st) {
    TituloTesouro t;
    t.nome = texto(st.getColumn(0));
    t.vencimento = texto(st.getColumn(1));
    t.taxa = numero(st.getColumn(2));
    t.preco = numero(st.getColumn(3));
    t.data_base = texto(st.getColumn(4));
    t.fonte = texto(st.getColumn(5));
    t.atualizado_em = texto(st.getColumn(6));
    return t;
}

// Absent text is bound as NULL explicitly, because SQLite keeps old bindings across a reset and a
// reused statement would otherwise write the previous row's value. A present but empty text is
// stored as ''.
void ligar(SQLite::Statement& st, int indice, const std::optional<std::string>& v) {
    if (v)
        st.bind(indice, *v);
    else
        st.bind(indice);
}

// Unlike ligar, empty text becomes NULL here. The view is copied to a string before binding.
void ligar_ou_nulo(SQLite::Statement& st, int indice, std::string_view v) {
    if (v.empty())
        st.bind(indice);
    else
        st.bind(indice, std::string(v));
}

// Gives the day number of a date text, ignoring any time part, or nothing when it cannot be read
// as a date.
std::optional<std::int32_t> dia_de(std::string_view t) {
    // Caminho rápido para a forma guardada AAAA-MM-DD (com ou sem hora depois): a série histórica
    // e os totais leem dezenas de milhares de datas.
    if (t.size() >= 10 && t[4] == '-' && t[7] == '-' && (t.size() == 10 || t[10] == 'T' || t[10] == ' ')) {
        auto dig = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
        if (dig(0) && dig(1) && dig(2) && dig(3) && dig(5) && dig(6) && dig(8) && dig(9)) {
            // For "2024-03-15T08:00" this gives a = 2024, m = 3 and d = 15.
            const int a = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
            const unsigned m = static_cast<unsigned>((t[5] - '0') * 10 + (t[6] - '0'));
            const unsigned d = static_cast<unsigned>((t[8] - '0') * 10 + (t[9] - '0'));
            const std::chrono::year_month_day ymd{std::chrono::year{a}, std::chrono::month{m}, std::chrono::day{d}};
            // Well-formed text naming an impossible day, such as "2024-02-30", ends here with
            // nothing and never reaches ler_data_iso.
            if (!ymd.ok()) return std::nullopt;
            return dia_de(ymd);
        }
    }
    // Other shapes, and text with a non-digit where a digit belongs, are left to ler_data_iso.
    auto d = ler_data_iso(t);
    if (!d) return std::nullopt;
    return dia_de(*d);
}

// Uses the same day numbering as the stored dates, so the two can be compared or subtracted
// directly.
std::int32_t dia_hoje() {
    return dia_de(hoje());
}

}  // namespace interno

}  // namespace quillora
