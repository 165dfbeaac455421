// Lotes de investimento: inclusão, edição, exclusão, aplicação a partir de um saldo, ordem de
// exibição, valor bruto e líquido, recálculo das estimativas, posição agregada de RDB, cotações,
// grupos por ativo, totais e somas por conta. (O que fala com a internet fica em banco_mercado.cpp.)
//
// A inclusão pode buscar a cotação da data quando falta preço: essa busca roda antes de pegar a
// trava da loja, nunca com ela.
#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>

#include "core/configuracao.h"
#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "invest/cotacoes.h"
#include "invest/regras.h"
#include "invest/tesouro.h"
#include "store/banco.h"
#include "store/investimentos_interno.h"

namespace quillora {

using namespace interno;

// ---------------------------------------------------------------------------------------------
// Peças internas
// ---------------------------------------------------------------------------------------------

namespace interno {

// The application date wins when it has text. Otherwise the first ten characters of criado_em
// stand in, so "2024-03-05T10:20:00" gives "2024-03-05". A shorter criado_em is taken whole, and
// an empty one yields an empty date.
std::string data_do_lote(const Investimento& row) {
    if (row.data_aplicacao && !aparar(*row.data_aplicacao).empty()) return aparar(*row.data_aplicacao);
    return row.criado_em.substr(0, std::min<size_t>(10, row.criado_em.size()));
}

// A blank type reads as a yearly rate. Together with the fallback in rentabilidade_valor_do_lote,
// a lot with neither field filled is valued at taxa_anual percent a year.
std::string rentabilidade_tipo_do_lote(const Investimento& row) {
    if (row.rentabilidade_tipo && !aparar(*row.rentabilidade_tipo).empty()) return aparar(*row.rentabilidade_tipo);
    return "% ao ano";
}

// Zero counts as not filled in, so a stored 0 also falls back to taxa_anual. The result is still 0
// when both are 0.
double rentabilidade_valor_do_lote(const Investimento& row) {
    if (row.rentabilidade_valor && *row.rentabilidade_valor != 0) return *row.rentabilidade_valor;
    return row.taxa_anual;
}

// Code that identifies the asset: the ticker, or the name when the ticker is blank. Both are
// trimmed and upper-cased, so " petr4" and "PETR4" give the same code.
std::string codigo_do_lote(const Investimento& row) {
    const std::string t = maiusculas(aparar(row.ticker));
    return t.empty() ? maiusculas(aparar(row.nome)) : t;
}

}  // namespace interno

namespace {

// First sort key of listar_investimentos. The names must match exactly, except Tesouro, which goes
// by prefix so that each title variant shares place 2. Any other type gets 9 and goes last.
int posicao_do_tipo(const std::string& tipo) {
    if (tipo == "CDB") return 1;
    if (comeca_com(tipo, "Tesouro")) return 2;
    if (tipo == "FII") return 3;
    if (tipo == "Ação BR") return 4;
    if (tipo == "BDR") return 5;
    if (tipo == "ETF") return 6;
    if (tipo == "Ação exterior") return 7;
    if (tipo == "Cripto") return 8;
    return 9;
}

// Turns NaN and infinities into 0. Without this a NaN would slip past the checks for negative
// values, since every ordered comparison with NaN is false.
double finito(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// Dados já normalizados de um lote a gravar.
struct LoteNormalizado {
    std::string tipo;
    std::string nome;
    // Trimmed and upper-cased; never blank for variable income, because normalizar_lote refuses
    // such a lot.
    std::string ticker;
    double quantidade = 0;
    double preco_medio = 0;
    // The amount given or, when that is not above zero, quantity times price. It can remain 0 on
    // an edit, since the fixed income check applies to inclusion alone.
    double valor_aplicado = 0;
    double taxa_anual = 0;
    std::string vencimento;
    std::string data_aplicacao;
    std::string rentabilidade_tipo;
    double rentabilidade_valor = 0;
    std::string observacao;
    std::string conta_vinculada;
};

// Normaliza e valida um lote; pode buscar a cotação da data (sem trava da loja).
LoteNormalizado normalizar_lote(const DadosInvestimento& d, bool inclusao, const Configuracao& config) {
    LoteNormalizado n;
    n.tipo = normalizar_tipo_investimento(d.tipo);
    n.nome = aparar(d.nome);
    n.ticker = maiusculas(aparar(d.ticker));
    n.vencimento = aparar(d.vencimento);
    n.conta_vinculada = aparar(d.conta_vinculada);
    n.data_aplicacao = aparar(d.data_aplicacao);
    // A blank date becomes today. This has to happen before the quote search below, which asks for
    // the price on this date.
    if (n.data_aplicacao.empty()) n.data_aplicacao = hoje_iso();
    n.quantidade = finito(d.quantidade);
    n.preco_medio = finito(d.preco_medio);
    n.valor_aplicado = finito(d.valor_aplicado);
    n.taxa_anual = finito(d.taxa_anual);
    // taxa_anual replaces the rate only when the rate is absent. An explicit 0 is kept here,
    // though rentabilidade_valor_do_lote later reads it as not filled in.
    n.rentabilidade_valor = finito(d.rentabilidade_valor.value_or(d.taxa_anual));
    n.observacao = d.observacao;
    if (n.nome.empty()) throw ErroValidacao("Informe o nome do investimento.");
    if (n.quantidade < 0 || n.preco_medio < 0 || n.valor_aplicado < 0)
        throw ErroValidacao("Quantidade, preço médio e valor aplicado não podem ser negativos.");
    // Each part is checked before any multiplication; the product gets its own check near the end.
    for (double v : {n.quantidade, n.preco_medio, n.valor_aplicado}) exigir_valor_no_limite(v);

    const bool fixa = eh_renda_fixa(n.tipo);
    const bool variavel = eh_renda_variavel(n.tipo);
    std::string rent = aparar(d.rentabilidade_tipo);
    // The default for a blank type depends on the operation: a new CDB starts as "% do CDI", while
    // an edited one becomes "% ao ano". The corrections that follow still apply to whatever is
    // picked here.
    if (rent.empty()) {
        if (inclusao) {
            rent = n.tipo == "CDB"                 ? "% do CDI"
                   : comeca_com(n.tipo, "Tesouro") ? "Tesouro Direto online"
                   : variavel                      ? "Cotação online"
                                                   : "Manual";
        } else {
            rent = variavel ? "Cotação online" : "% ao ano";
        }
    }
    // A CDB accepts just these four types, and any other text falls back to "% do CDI".
    if (n.tipo == "CDB" && rent != "% do CDI" && rent != "% ao ano" && rent != "% ao mês" && rent != "Manual")
        rent = "% do CDI";
    // For Tesouro and for variable income the type is fixed, so what the caller sent is
    // overwritten, not rejected.
    if (comeca_com(n.tipo, "Tesouro")) rent = "Tesouro Direto online";
    if (variavel) rent = "Cotação online";
    n.rentabilidade_tipo = rent;

    if (variavel && n.ticker.empty())
        throw ErroValidacao("Para bolsa/cripto, informe o ticker/código. Ex: PETR4, MXRF11, AAPL34, AAPL, BTC.");
    // A given amount has priority over the product. With no amount, 10 units at 25.50 give 255.
    if (!(n.valor_aplicado > 0) && n.quantidade > 0 && n.preco_medio > 0)
        n.valor_aplicado = n.quantidade * n.preco_medio;
    // The one path that goes to the internet: variable income with a quantity but neither amount
    // nor price. Callers that already hold the store lock must therefore pass a positive amount,
    // as aplicar_investimento_de_saldo does.
    if (variavel && n.quantidade > 0 && !(n.valor_aplicado > 0) && !(n.preco_medio > 0)) {
        auto cot = obter_cotacao_yahoo_data(config, n.ticker, n.tipo, n.data_aplicacao);
        // When the date has no price, the current quote is used in its place. If that fails too,
        // the lot is refused instead of being stored with no value.
        if (!cot.preco) cot = obter_cotacao_yahoo(config, n.ticker, n.tipo);
        if (!cot.preco || !(*cot.preco > 0))
            throw ErroValidacao(
                "Informe o valor aplicado ou o preço médio. Não consegui buscar cotação para essa data "
                "automaticamente.");
        n.preco_medio = *cot.preco;
        n.valor_aplicado = n.quantidade * *cot.preco;
    }
    if (inclusao && fixa && !(n.valor_aplicado > 0))
        throw ErroValidacao("Informe o valor aplicado em renda fixa/Tesouro.");
    // Quantidade vezes preço pode passar do limite mesmo com as duas partes dentro dele.
    exigir_valor_no_limite(n.valor_aplicado);
    // The tax notice fills the note only when the user left it blank.
    if (aparar(n.observacao).empty()) n.observacao = aviso_tributario_investimento(n.tipo);
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Leitura e valor dos lotes
// ---------------------------------------------------------------------------------------------

std::vector<Investimento> Banco::ler_investimentos(std::string_view where, std::string_view valor) {
    // Does not take the lock itself; the callers here hold it.
    std::vector<Investimento> v;
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_INVESTIMENTO + " FROM investimentos " +
                                   std::string(where) + " ORDER BY id");
    // A filter must contain exactly one placeholder, because a value is bound whenever the filter
    // is not empty. The filter becomes part of the SQL text, so it should be a fixed string, with
    // the variable part going through valor.
    if (!where.empty()) st.bind(1, std::string(valor));
    while (st.executeStep()) v.push_back(ler_investimento(st));
    return v;
}

// Takes the lock even when called by methods that already hold it, such as adicionar_investimento,
// so this relies on travar accepting nested use by the same thread.
std::optional<Investimento> Banco::obter_investimento(std::int64_t iid) {
    auto trava = travar();
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_INVESTIMENTO + " FROM investimentos WHERE id = ?");
    st.bind(1, iid);
    if (!st.executeStep()) return std::nullopt;
    return ler_investimento(st);
}

// Builds the sort keys once per lot, sorts pairs of key and index, and only then moves the lots
// into place. This avoids upper-casing texts and deriving dates again at each comparison.
std::vector<Investimento> Banco::listar_investimentos() {
    auto trava = travar();
    auto lotes = ler_investimentos();
    struct Chave {
        int posicao;
        std::string ticker, nome, vencimento, data;
        std::int64_t id;
    };
    std::vector<std::pair<Chave, size_t>> chaves;
    chaves.reserve(lotes.size());
    for (size_t i = 0; i < lotes.size(); ++i) {
        const auto& r = lotes[i];
        chaves.push_back(
            {{posicao_do_tipo(r.tipo), maiusculas(r.ticker), maiusculas(r.nome), r.vencimento, data_do_lote(r), r.id},
             i});
    }
    // The id closes the key, so two lots alike in everything else still have a defined order even
    // though std::sort is not stable.
    std::sort(chaves.begin(), chaves.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.posicao, a.first.ticker, a.first.nome, a.first.vencimento, a.first.data, a.first.id) <
               std::tie(b.first.posicao, b.first.ticker, b.first.nome, b.first.vencimento, b.first.data, b.first.id);
    });
    std::vector<Investimento> ordenados;
    ordenados.reserve(lotes.size());
    // Each index appears once in the keys, so no lot is moved from twice.
    for (const auto& [k, i] : chaves) ordenados.push_back(std::move(lotes[i]));
    return ordenados;
}

// Loops read these rates once and pass them down, so every lot of one calculation is valued with
// the same CDI and SELIC.
Banco::IndicadoresMercado Banco::indicadores_mercado() {
    return {get_indicador("cdi_anual", 0.0), get_indicador("selic_anual", 0.0)};
}

// Gross value of a lot from what is stored, without writing anything. Each kind of asset has its
// own chain of fallbacks, ending in the applied amount or in an estimate based on it.
double Banco::valor_bruto_com(const Investimento& row, const IndicadoresMercado& ind) {
    if (eh_renda_variavel(row.tipo)) {
        // preco_atual comes first and cotacao_atual covers for it when it is not positive. With 10
        // units and a price of 32 the value is 320; without a quantity or price, the last stored
        // value is used.
        const double preco = row.preco_atual > 0 ? row.preco_atual : row.cotacao_atual > 0 ? row.cotacao_atual : 0.0;
        if (row.quantidade > 0 && preco > 0) return row.quantidade * preco;
        return row.valor_atual > 0 ? row.valor_atual : row.valor_aplicado;
    }
    if (eh_renda_fixa(row.tipo)) {
        // A stored value wins over a new estimate, so the figure is only as recent as the last
        // recalcular_com. The estimate serves lots with no positive stored value.
        if (row.valor_atual > 0) return row.valor_atual;
        return estimar_valor_renda_fixa(row.valor_aplicado, data_do_lote(row), rentabilidade_tipo_do_lote(row),
                                        rentabilidade_valor_do_lote(row), ind.cdi, ind.selic)
            .valor_bruto;
    }
    return row.valor_atual > 0 ? row.valor_atual : row.valor_aplicado;
}

// Net value: the gross value less the taxes of its class. Fixed income needs the application date
// for this, variable income needs the type, and a type in neither class returns the gross value
// unchanged.
double Banco::valor_liquido_com(const Investimento& row, const IndicadoresMercado& ind) {
    const double bruto = valor_bruto_com(row, ind);
    if (eh_renda_fixa(row.tipo))
        return calcular_impostos_renda_fixa(row.valor_aplicado, bruto, data_do_lote(row)).valor_liquido;
    if (eh_renda_variavel(row.tipo))
        return calcular_impostos_renda_variavel(row.tipo, row.valor_aplicado, bruto).valor_liquido;
    return bruto;
}

double Banco::investimento_valor_bruto(const Investimento& row) {
    auto trava = travar();
    return valor_bruto_com(row, indicadores_mercado());
}

// Despite the neutral name, this is the value after taxes; investimento_valor_bruto gives the one
// before them.
double Banco::investimento_valor_atual(const Investimento& row) {
    auto trava = travar();
    return valor_liquido_com(row, indicadores_mercado());
}

// ---------------------------------------------------------------------------------------------
// Recálculo
// ---------------------------------------------------------------------------------------------

bool Banco::recalcular_investimento(const Investimento& row) {
    auto trava = travar();
    return recalcular_com(row, indicadores_mercado(), listar_tesouro_cache());
}

// Reads the rates and the Tesouro cache once for all lots and writes every update in a single
// transaction. Returns how many lots were updated.
int Banco::recalcular_todos_investimentos() {
    auto trava = travar();
    const auto ind = indicadores_mercado();
    const auto cache = listar_tesouro_cache();
    int n = 0;
    Transacao tr(*this);
    // Um lote com dados estranhos não impede o recálculo dos outros.
    for (const auto& l : ler_investimentos())
        passo_opcional(fmt::format("recálculo do lote {}", l.id), [&] {
            // The count goes up only after the update has run. A lot that throws, or whose type is
            // neither fixed nor variable income, is left out of it.
            if (recalcular_com(l, ind, cache)) ++n;
        });
    tr.confirmar();
    return n;
}

// Computes and stores the estimates of one lot, based on the row it receives. The caller must
// therefore read the row again after changing it, as the inclusion and edit methods do. It opens
// no transaction of its own.
bool Banco::recalcular_com(const Investimento& row, const IndicadoresMercado& ind,
                           const std::vector<TituloTesouro>& cache) {
    const std::string tipo = normalizar_tipo_investimento(row.tipo);
    const std::string data = data_do_lote(row);
    const std::string rent_tipo = rentabilidade_tipo_do_lote(row);
    const double rent_valor = rentabilidade_valor_do_lote(row);
    const double aplicado = row.valor_aplicado;
    if (eh_renda_fixa(tipo)) {
        std::string nota;
        double preco_tesouro = 0;
        EstimativaImpostos est;
        double taxa_usada = 0;
        bool estimada = false;
        std::optional<TituloTesouro> titulo;
        // Only Tesouro lots look for a title in the cache. Without a match they are estimated from
        // their rate, like the rest of fixed income.
        if (comeca_com(tipo, "Tesouro")) titulo = escolher_titulo_cache(tipo, row.nome, row.vencimento, cache);
        if (titulo) {
            preco_tesouro = titulo->preco;
            const double taxa_mercado = titulo->taxa;
            // With quantity and price known, the value comes from the market: 0.5 of a title at
            // 14000 is 7000, whatever the contracted rate says. The taxes are then worked out on
            // that value.
            if (row.quantidade > 0 && titulo->preco > 0) {
                est = calcular_impostos_renda_fixa(aplicado, row.quantidade * titulo->preco, data);
                taxa_usada = taxa_mercado;
            } else {
                // Without a quantity the title price cannot be applied, so the amount grows at the
                // contracted yearly rate, or at the title's market rate when none was recorded.
                est = estimar_valor_renda_fixa(aplicado, data, "% ao ano", rent_valor != 0 ? rent_valor : taxa_mercado,
                                               ind.cdi, ind.selic);
                taxa_usada = est.taxa_anual_usada.value_or(0);
                estimada = est.taxa_e_estimada.value_or(false);
            }
            nota = fmt::format(" Tesouro atual em cache: {} {}. Taxa contratada: {:.2f}% a.a.", titulo->nome,
                               titulo->vencimento, rent_valor);
        } else {
            // The estimate starts from the applied amount and date each time, not from the stored
            // valor_atual, so running it repeatedly does not compound the yield.
            est = estimar_valor_renda_fixa(aplicado, data, rent_tipo, rent_valor, ind.cdi, ind.selic);
            taxa_usada = est.taxa_anual_usada.value_or(0);
            estimada = est.taxa_e_estimada.value_or(false);
        }
        // A zero estimate is taken as no result and replaced by the applied amount, so the lot
        // does not drop to nothing on screen.
        const double bruto = est.valor_bruto != 0 ? est.valor_bruto : aplicado;
        const double liquido = est.valor_liquido != 0 ? est.valor_liquido : aplicado;
        if (estimada)
            nota += fmt::format(
                " ATENÇÃO: este investimento está sem rentabilidade cadastrada, então o valor está sendo estimado "
                "pela SELIC ({:.2f}% a.a.) só para não ficar parado. Edite e informe a taxa real (ex.: 100% do CDI) "
                "para o cálculo ficar correto.",
                taxa_usada);
        SQLite::Statement st(
            db(),
            "UPDATE investimentos SET valor_atual = ?, preco_atual = ?, rendimento_bruto_estimado = ?, "
            "rendimento_liquido_estimado = ?, imposto_estimado = ?, iof_estimado = ?, taxa_atual = ?, "
            "selic_comparacao = ?, classe_tributaria = ?, observacao = ?, atualizado_em = ? "
            "WHERE id = ?");
        st.bind(1, bruto);
        // Stays 0 when no cached title was found, which includes every CDB.
        st.bind(2, preco_tesouro);
        // The yields stop at zero. With 1000 applied and 950 gross, the yield is stored as 0 while
        // valor_atual still shows 950.
        st.bind(3, std::max(0.0, bruto - aplicado));
        st.bind(4, std::max(0.0, liquido - aplicado));
        st.bind(5, est.ir);
        st.bind(6, est.iof);
        st.bind(7, taxa_usada);
        // Difference in percentage points: a rate of 12 against a SELIC of 10.5 gives 1.5, and a
        // lower rate gives a negative number.
        st.bind(8, taxa_usada - ind.selic);
        st.bind(9, tributacao_padrao_por_tipo(tipo));
        st.bind(10, aparar(aviso_tributario_investimento(tipo) + nota));
        st.bind(11, agora_iso());
        st.bind(12, row.id);
        st.exec();
        return true;
    }
    if (eh_renda_variavel(tipo)) {
        // Prices are not changed here: the value comes from the quote already stored in the row,
        // which atualizar_cotacao_investimento writes.
        const double bruto = valor_bruto_com(row, ind);
        const auto est = calcular_impostos_renda_variavel(tipo, aplicado, bruto);
        SQLite::Statement st(db(),
                             "UPDATE investimentos SET valor_atual = ?, rendimento_bruto_estimado = ?, "
                             "rendimento_liquido_estimado = ?, imposto_estimado = ?, iof_estimado = 0, taxa_atual = ?, "
                             "selic_comparacao = 0, classe_tributaria = ?, observacao = ?, atualizado_em = ? "
                             "WHERE id = ?");
        st.bind(1, bruto);
        st.bind(2, est.rendimento_bruto);
        st.bind(3, est.rendimento_liquido);
        st.bind(4, est.ir);
        // For variable income taxa_atual holds the tax percentage, whereas the fixed income branch
        // stores the yearly rate used. Code that reads the column has to look at the type first.
        st.bind(5, est.ir_percentual);
        st.bind(6, tributacao_padrao_por_tipo(tipo));
        st.bind(7, aviso_tributario_investimento(tipo));
        st.bind(8, agora_iso());
        st.bind(9, row.id);
        st.exec();
        return true;
    }
    // Other types have no estimate; nothing is written and the stored value stays.
    return false;
}

// ---------------------------------------------------------------------------------------------
// Inclusão, edição, exclusão
// ---------------------------------------------------------------------------------------------

std::int64_t Banco::adicionar_investimento(const DadosInvestimento& dados) {
    const Configuracao config = configuracao_mercado();
    // A validação pode buscar a cotação da data na internet: fora da trava.
    const LoteNormalizado n = normalizar_lote(dados, true, config);
    auto trava = travar();
    std::int64_t novo = 0;
    {
        // Insertion and first recalculation succeed or fail together. This transaction may also
        // open inside the one in aplicar_investimento_de_saldo, so Transacao has to support
        // nesting.
        Transacao tr(*this);
        SQLite::Statement st(
            db(),
            "INSERT INTO investimentos(tipo, nome, ticker, quantidade, preco_medio, valor_aplicado, taxa_anual, "
            "vencimento, data_aplicacao, conta_vinculada, cotacao_atual, preco_atual, valor_atual, "
            "rentabilidade_tipo, rentabilidade_valor, classe_tributaria, observacao, fonte_atualizacao, criado_em, "
            "atualizado_em, criado_por, atualizado_por) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, '', ?, ?, ?, ?)");
        const std::string agora = agora_iso();
        const std::string usuario = usuario_atual();
        st.bind(1, n.tipo);
        st.bind(2, n.nome);
        st.bind(3, n.ticker);
        st.bind(4, n.quantidade);
        st.bind(5, n.preco_medio);
        st.bind(6, n.valor_aplicado);
        st.bind(7, n.taxa_anual);
        st.bind(8, n.vencimento);
        st.bind(9, n.data_aplicacao);
        st.bind(10, n.conta_vinculada);
        // valor_atual starts as the applied amount, so a lot has a value even if the recalculation
        // does not cover its type.
        st.bind(11, n.valor_aplicado);
        st.bind(12, n.rentabilidade_tipo);
        st.bind(13, n.rentabilidade_valor);
        st.bind(14, tributacao_padrao_por_tipo(n.tipo));
        st.bind(15, n.observacao);
        st.bind(16, agora);
        st.bind(17, agora);
        st.bind(18, usuario);
        st.bind(19, usuario);
        st.exec();
        // Must be read right after the insert, since another insert on the same connection would
        // replace it.
        novo = db().getLastInsertRowid();
        // Reads the stored row back because the recalculation needs the new id and the values as
        // saved.
        if (const auto row = obter_investimento(novo)) recalcular_investimento(*row);
        tr.confirmar();
    }
    snapshot_apos_mudanca();
    return novo;
}

std::int64_t Banco::aplicar_investimento_de_saldo(std::string_view conta_txt, const DadosInvestimento& dados,
                                                  std::string_view descricao, std::string_view destino,
                                                  std::string_view observacao_movimento) {
    // The lock is held from the balance check to the debit, so another thread using the store
    // cannot spend the same money in between.
    auto trava = travar();
    const std::string conta = std::string(conta_txt);
    const auto origem = obter_saldo_por_nome(conta);
    if (!origem) throw ErroValidacao("Banco de origem não encontrado.");
    const double valor = finito(dados.valor_aplicado);
    if (!(valor > 0)) throw ErroValidacao("Valor precisa ser maior que zero.");
    // The small margin absorbs floating point rounding. With 100 in the account, 100.00005 passes
    // and 100.01 is refused.
    if (valor > origem->valor + 0.0001)
        throw ErroValidacao("Saldo insuficiente em " + conta + ". Disponível: " + dinheiro(origem->valor));
    std::int64_t novo = 0;
    {
        // O valor é dado, então a inclusão não vai à internet: pode rodar com a trava e dentro da
        // transação, que desfaz o débito se a inclusão recusar os dados.
        Transacao tr(*this);
        SQLite::Statement st(db(), "UPDATE saldos SET valor = valor - ?, atualizado_em = ? WHERE nome = ?");
        st.bind(1, valor);
        st.bind(2, agora_iso());
        st.bind(3, conta);
        st.exec();
        DadosInvestimento d = dados;
        // The source account replaces any linked account in the data, so the lot always points to
        // where the money came from.
        d.conta_vinculada = conta;
        novo = adicionar_investimento(d);
        // Recorded before the commit, so that the debit, the lot and the movement are stored
        // together or not at all.
        registrar_movimentacao("Aplicação em investimento", descricao, valor, conta, destino, "", observacao_movimento);
        tr.confirmar();
    }
    snapshot_apos_mudanca();
    return novo;
}

// Validates before taking the lock, since the price search may go to the internet, and checks that
// the lot exists only once the lock is held. Stored quotes and the update source are not part of
// the edit.
void Banco::atualizar_investimento(std::int64_t iid, const DadosInvestimento& dados) {
    const Configuracao config = configuracao_mercado();
    const LoteNormalizado n = normalizar_lote(dados, false, config);
    auto trava = travar();
    if (!obter_investimento(iid)) throw ErroValidacao("Investimento não encontrado.");
    {
        Transacao tr(*this);
        SQLite::Statement st(
            db(),
            "UPDATE investimentos SET tipo = ?, nome = ?, ticker = ?, quantidade = ?, preco_medio = ?, "
            "valor_aplicado = ?, taxa_anual = ?, vencimento = ?, data_aplicacao = ?, "
            "conta_vinculada = ?, rentabilidade_tipo = ?, rentabilidade_valor = ?, "
            "classe_tributaria = ?, observacao = ?, atualizado_em = ?, atualizado_por = ? WHERE id = ?");
        st.bind(1, n.tipo);
        st.bind(2, n.nome);
        st.bind(3, n.ticker);
        st.bind(4, n.quantidade);
        st.bind(5, n.preco_medio);
        st.bind(6, n.valor_aplicado);
        st.bind(7, n.taxa_anual);
        st.bind(8, n.vencimento);
        st.bind(9, n.data_aplicacao);
        st.bind(10, n.conta_vinculada);
        st.bind(11, n.rentabilidade_tipo);
        st.bind(12, n.rentabilidade_valor);
        st.bind(13, tributacao_padrao_por_tipo(n.tipo));
        st.bind(14, n.observacao);
        st.bind(15, agora_iso());
        st.bind(16, usuario_atual());
        st.bind(17, iid);
        st.exec();
        // The recalculation combines the new data with the stored price: at a price of 30,
        // changing the quantity from 10 to 12 takes the value from 300 to 360.
        if (const auto row = obter_investimento(iid)) recalcular_investimento(*row);
        tr.confirmar();
    }
    snapshot_apos_mudanca();
}

// An id that does not exist deletes nothing and raises no error. The renumbering starts after the
// deletion is committed, still under the same lock.
void Banco::excluir_investimento(std::int64_t iid) {
    auto trava = travar();
    {
        Transacao tr(*this);
        SQLite::Statement st(db(), "DELETE FROM investimentos WHERE id = ?");
        st.bind(1, iid);
        st.exec();
        tr.confirmar();
    }
    renumerar("investimentos");
    snapshot_apos_mudanca();
}

// ---------------------------------------------------------------------------------------------
// RDB agregado e cotações
// ---------------------------------------------------------------------------------------------

void Banco::ajustar_investimento_rdb(std::string_view conta_txt, double valor, std::string_view data_iso) {
    auto trava = travar();
    const std::string conta = aparar(conta_txt);
    // This name and the linked account together are the key of the aggregated position. Changing
    // the format would make the search miss existing lots and create new ones.
    const std::string nome = "RDB - " + conta;
    // The value is a signed change: positive adds capital, negative withdraws it.
    valor = finito(valor);
    std::optional<Investimento> existente;
    {
        // A NULL account is compared as empty text. If several lots match, the one with the lowest
        // id takes the change.
        SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_INVESTIMENTO +
                                       " FROM investimentos WHERE nome = ? AND COALESCE(conta_vinculada, '') = ? "
                                       "ORDER BY id LIMIT 1");
        st.bind(1, nome);
        st.bind(2, conta);
        if (st.executeStep()) existente = ler_investimento(st);
    }
    if (existente) {
        Transacao tr(*this);
        // Capital stops at zero: withdrawing 800 from 500 leaves 0, and the lot remains in the
        // table. The average price repeats the capital because lots created here have quantity 1.
        const double capital = std::max(0.0, existente->valor_aplicado + valor);
        SQLite::Statement st(
            db(), "UPDATE investimentos SET valor_aplicado = ?, preco_medio = ?, atualizado_em = ? WHERE id = ?");
        st.bind(1, capital);
        st.bind(2, capital);
        st.bind(3, agora_iso());
        st.bind(4, existente->id);
        st.exec();
        if (const auto row = obter_investimento(existente->id)) recalcular_investimento(*row);
        tr.confirmar();
        snapshot_apos_mudanca();
        return;
    }
    // With no lot yet, a withdrawal or a zero change has nothing to act on.
    if (!(valor > 0)) return;
    // Runs with the lock held without going online, since the type is CDB and the amount is
    // positive. The blank yield type becomes "% do CDI" during normalization, and a blank date
    // becomes today.
    adicionar_investimento({.tipo = "CDB",
                            .nome = nome,
                            .quantidade = 1,
                            .preco_medio = valor,
                            .valor_aplicado = valor,
                            .data_aplicacao = std::string(data_iso),
                            .conta_vinculada = conta});
}

void Banco::atualizar_cotacao_investimento(std::int64_t iid, double cotacao, std::string_view fonte) {
    auto trava = travar();
    const auto row = obter_investimento(iid);
    // A lot that no longer exists is skipped silently, so a quote that arrives late does no harm.
    if (!row) return;
    const std::string tipo = normalizar_tipo_investimento(row->tipo);
    std::string nota;
    if (tipo == "BDR") {
        auto [ajustada, texto_nota] =
            ajustar_cotacao_bdr_suspeita(cotacao, row->preco_medio, row->valor_aplicado, row->quantidade);
        // The note is kept only when the adjustment really changed the quote. From here on, the
        // adjusted figure is the one used and stored.
        if (ajustada != cotacao) nota = texto_nota;
        cotacao = ajustada;
    }
    // With 4 units at 50 the value is 200. Without a quantity, the quote itself is taken as the
    // value of the whole position.
    const double bruto = row->quantidade > 0 && cotacao > 0 ? row->quantidade * cotacao : cotacao;
    const auto est = calcular_impostos_renda_variavel(tipo, row->valor_aplicado, bruto);
    {
        Transacao tr(*this);
        SQLite::Statement st(db(),
                             "UPDATE investimentos SET cotacao_atual = ?, preco_atual = ?, valor_atual = ?, "
                             "rendimento_bruto_estimado = ?, rendimento_liquido_estimado = ?, imposto_estimado = ?, "
                             "iof_estimado = 0, taxa_atual = ?, classe_tributaria = ?, observacao = ?, "
                             "fonte_atualizacao = ?, atualizado_em = ? WHERE id = ?");
        st.bind(1, cotacao);
        // Both price columns receive the same number; valor_bruto_com looks at preco_atual first.
        st.bind(2, cotacao);
        st.bind(3, bruto);
        st.bind(4, est.rendimento_bruto);
        st.bind(5, est.rendimento_liquido);
        st.bind(6, est.ir);
        st.bind(7, est.ir_percentual);
        st.bind(8, tributacao_padrao_por_tipo(tipo));
        st.bind(9, aparar(aviso_tributario_investimento(tipo) + " " + nota));
        st.bind(10, std::string(fonte));
        st.bind(11, agora_iso());
        st.bind(12, iid);
        st.exec();
        tr.confirmar();
    }
    snapshot_apos_mudanca();
}

// ---------------------------------------------------------------------------------------------
// Grupos, totais e lotes de um ativo
// ---------------------------------------------------------------------------------------------

std::vector<GrupoInvestimento> Banco::investimentos_agrupados(std::optional<std::string> tipo) {
    // Adds up lots of the same type and code. Groups appear in the order of their first lot by id,
    // and the map only keeps the position of each group in the vector.
    auto trava = travar();
    const auto ind = indicadores_mercado();
    const auto lotes =
        tipo ? ler_investimentos("WHERE tipo = ?", normalizar_tipo_investimento(*tipo)) : ler_investimentos();
    std::vector<GrupoInvestimento> grupos;
    std::map<std::pair<std::string, std::string>, size_t> indice;
    for (const auto& l : lotes) {
        const std::string t = maiusculas(aparar(l.ticker));
        // The ticker is normalized but the name is not, so lots without a ticker join only when
        // their names are identical, including letter case.
        const auto chave = std::make_pair(l.tipo, t.empty() ? l.nome : t);
        auto [it, novo] = indice.emplace(chave, grupos.size());
        // The name and ticker shown come from the first lot of the group; later lots only add to
        // the sums.
        if (novo) grupos.push_back({l.tipo, l.nome, l.ticker, 0, 0, 0});
        // Taken after the insertion, because push_back can reallocate the vector and invalidate
        // earlier references.
        auto& g = grupos[it->second];
        g.aplicado += l.valor_aplicado;
        // The current value is net of taxes, while the applied amount beside it is the capital put
        // in.
        g.atual += valor_liquido_com(l, ind);
        g.quantidade += l.quantidade;
    }
    return grupos;
}

double Banco::total_investimentos_atual() {
    auto trava = travar();
    const auto ind = indicadores_mercado();
    double total = 0;
    for (const auto& l : ler_investimentos()) {
        double v = l.valor_aplicado;  // sem estimativa, conta o que foi aplicado
        // The assignment happens only if the valuation finishes, so a failing lot keeps the
        // applied amount set above and the total still includes it.
        passo_opcional(fmt::format("valor do lote {}", l.id), [&] { v = valor_liquido_com(l, ind); });
        total += v;
    }
    return total;
}

std::vector<std::pair<std::string, double>> Banco::investimentos_por_conta() {
    auto trava = travar();
    const auto ind = indicadores_mercado();
    std::vector<std::pair<std::string, double>> contas;
    std::map<std::string, size_t> indice;
    for (const auto& l : listar_investimentos()) {
        double v = l.valor_aplicado;  // sem estimativa, conta o que foi aplicado
        passo_opcional(fmt::format("valor do lote {}", l.id), [&] { v = valor_liquido_com(l, ind); });
        std::string conta = aparar(l.conta_vinculada);
        if (conta.empty()) conta = "Sem conta vinculada";
        auto [it, novo] = indice.emplace(conta, contas.size());
        if (novo) contas.emplace_back(conta, 0.0);
        contas[it->second].second += v;
    }
    // Largest amount first. The stable sort leaves accounts with equal totals in the order in
    // which listar_investimentos first showed them.
    std::stable_sort(contas.begin(), contas.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return contas;
}

namespace {

// Oldest lot first, by the same date rule as the rest of the store, with the id deciding between
// lots of the same day. Dates are compared as text, which follows the calendar for ISO dates.
void ordenar_mais_antigos(std::vector<Investimento>& lotes) {
    std::stable_sort(lotes.begin(), lotes.end(), [](const Investimento& a, const Investimento& b) {
        // The dates need named variables because std::tie keeps references and data_do_lote
        // returns a temporary.
        const std::string da = data_do_lote(a);
        const std::string db = data_do_lote(b);
        return std::tie(da, a.id) < std::tie(db, b.id);
    });
}

}  // namespace

std::vector<Investimento> Banco::lotes_investimento_fifo(std::string_view tipo, std::string_view ticker,
                                                         std::string_view nome) {
    auto trava = travar();
    const std::string t = maiusculas(aparar(ticker));
    const std::string n = maiusculas(aparar(nome));
    std::vector<Investimento> lotes;
    for (auto& l : ler_investimentos("WHERE tipo = ?", normalizar_tipo_investimento(tipo))) {
        // The name is used only when no ticker was given. Letter case is ignored for both, but the
        // stored text is not trimmed, unlike the text searched for.
        const bool casa = !t.empty() ? maiusculas(l.ticker) == t : maiusculas(l.nome) == n;
        if (casa) lotes.push_back(std::move(l));
    }
    ordenar_mais_antigos(lotes);
    return lotes;
}

std::vector<Investimento> Banco::aplicacoes_investimento(std::string_view tipo, std::string_view ticker,
                                                         std::string_view nome) {
    auto trava = travar();
    const std::string t = minusculas(ticker);
    std::vector<Investimento> lotes;
    for (auto& l : ler_investimentos("WHERE tipo = ?", normalizar_tipo_investimento(tipo))) {
        // Stricter than lotes_investimento_fifo: the searched ticker is not trimmed, so one made
        // of spaces still counts as given, and the name must match exactly. "cdb banco" does not
        // find "CDB Banco" here, but does there.
        const bool casa = !ticker.empty() ? minusculas(l.ticker) == t : l.nome == nome;
        if (casa) lotes.push_back(std::move(l));
    }
    ordenar_mais_antigos(lotes);
    return lotes;
}

}  // namespace quillora
