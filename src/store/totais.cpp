// Totais, foto diária e série histórica.
//
// A série histórica recalcula as dívidas de cada ponto a partir das despesas de hoje. Para não
// reler nem reinterpretar 20 mil despesas por ponto, as despesas são lidas uma vez e reduzidas a
// números (dias e valores) antes de percorrer os pontos.
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "core/datas.h"
#include "core/registro_falhas.h"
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
    // Sem escrita nem troca de dia desde a última soma (a mesma regra da série histórica), a soma
    // daria o mesmo; dentro de uma transação maior nada se guarda, porque ela pode ser desfeita.
    const EstadoDados estado = estado_dos_dados();
    if (cache_totais_ && cache_totais_->first == estado) return cache_totais_->second;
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
    if (profundidade_transacao_ == 0)
        cache_totais_.emplace(estado, t);
    else
        cache_totais_.reset();
    return t;
}

void Banco::snapshot() {
    auto trava = travar();
    Totais t = totais();
    // Um valor gigantesco gravado antes de existir o limite (ou por outro programa) pode somar
    // infinito, e infinito menos infinito dá NaN, que o SQLite grava como NULL: a foto bateria no
    // NOT NULL e nenhuma abertura da conta passaria daqui. O total estragado entra como zero e o
    // registro de falhas diz qual foi.
    const std::pair<const char*, double*> campos[] = {
        {"saldo", &t.saldo},
        {"dividas", &t.dividas},
        {"investimentos", &t.investimentos},
        {"limite_total", &t.limite_total},
        {"limite_disponivel", &t.limite_disponivel},
        {"liquido", &t.liquido},
    };
    for (const auto& [nome, valor] : campos) {
        if (std::isfinite(*valor)) continue;
        registrar_falha("foto do dia", std::string("total não finito em ") + nome + "; gravado como 0");
        *valor = 0.0;
    }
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

namespace {

using std::chrono::year_month_day;

year_month_day data_do_dia(std::int32_t dia) {
    return year_month_day{std::chrono::sys_days{std::chrono::days{dia}}};
}

// Uma despesa reduzida ao que conta para a dívida numa data: dias como números e valores prontos.
struct DividaCompacta {
    std::int32_t inicio;
    std::optional<std::int32_t> pagamento;
    std::optional<std::int32_t> vencimento;
    double aberto;
    double juros_dia;
    bool cartao;
};

double divida_na_data(const DividaCompacta& d, std::int32_t ref) {
    int atraso = 0;
    if (d.vencimento && d.aberto > 0) atraso = std::max(0, ref - *d.vencimento);
    return std::max(0.0, d.aberto + d.aberto * d.juros_dia / 100.0 * atraso);
}

bool conta_na_data(const DividaCompacta& d, std::int32_t ref) {
    if (ref < d.inicio) return false;
    if (d.pagamento && ref >= *d.pagamento) return false;
    return true;
}

}  // namespace

namespace {

// O dia de uma data guardada (carimbos de hora contam pelo dia), ou nada. É a regra de _data_row
// sobre o texto da coluna como ele está no arquivo: a série lê dezenas de milhares de datas, e
// quase todas são ASCII sem espaço nas pontas, que aparar devolveria iguais; só as outras passam
// pela decodificação de UTF-8.
std::optional<std::int32_t> dia_guardado(std::string_view bruto) {
    const bool ja_aparado = std::all_of(bruto.begin(), bruto.end(), [](char c) { return c > ' ' && c < 0x7F; });
    std::string aparado;
    std::string_view t = bruto;
    if (!ja_aparado) {
        aparado = aparar(bruto);
        t = aparado;
    }
    if (t.empty()) return std::nullopt;
    // Só AAAA-MM-DD conta; o que vier de um "T" em diante (hora) é ignorado.
    const std::string_view data = t.substr(0, t.find('T'));
    if (data.size() != 10 || data[4] != '-' || data[7] != '-') return std::nullopt;
    return dia_de(data);
}

}  // namespace

struct Banco::DividasDoEstado {
    EstadoDados estado;
    std::vector<DividaCompacta> dividas;
};

std::optional<std::chrono::year_month_day> Banco::_data_row(const std::optional<std::string>& valor,
                                                            std::optional<std::chrono::year_month_day> fallback) {
    if (!valor) return fallback;
    const auto dia = dia_guardado(*valor);
    if (!dia) return fallback;
    return data_do_dia(*dia);
}

double Banco::_calcular_despesa_na_data(const Despesa& despesa, std::chrono::year_month_day data_ref) {
    DividaCompacta c{
        0,    std::nullopt, std::nullopt, std::max(0.0, despesa.valor_total - despesa.valor_pago), despesa.juros_dia,
        false};
    if (auto v = _data_row(despesa.vencimento)) c.vencimento = dia_de(*v);
    return divida_na_data(c, dia_de(data_ref));
}

namespace {

// Lê as despesas uma vez e guarda só as que ainda têm algo em aberto (as outras dão zero em
// qualquer data, porque o valor aberto é o de hoje).
std::vector<DividaCompacta> compactar_dividas(SQLite::Database& db, bool apenas_cartao) {
    const auto hoje_dia = dia_hoje();
    std::vector<DividaCompacta> lista;
    Consulta st(
        db,
        "SELECT valor_total, valor_pago, juros_dia, vencimento, criado_em, data_pagamento, status, "
        "atualizado_em, COALESCE(cartao_nome, '') <> '' FROM despesas WHERE valor_total > COALESCE(valor_pago, 0)");
    while (st.passo()) {
        const double aberto = std::max(0.0, st.numero(0) - st.numero(1));
        if (!(aberto > 0)) continue;
        const bool cartao = st.inteiro(8) != 0;
        if (apenas_cartao && !cartao) continue;
        // NULL e texto vazio dão a mesma coisa (nenhum dia), então a vista basta.
        DividaCompacta d{hoje_dia, std::nullopt, dia_guardado(st.vista(3)), aberto, st.numero(2), cartao};
        const std::optional<std::int32_t> criado = dia_guardado(st.vista(4));
        if (criado && d.vencimento)
            d.inicio = std::min(*criado, *d.vencimento);
        else if (criado)
            d.inicio = *criado;
        else if (d.vencimento)
            d.inicio = *d.vencimento;
        if (auto p = dia_guardado(st.vista(5))) {
            d.pagamento = p;
        } else if (st.vista(6) == "Quitada") {
            d.pagamento = dia_guardado(st.vista(7)).value_or(hoje_dia);
        }
        lista.push_back(d);
    }
    return lista;
}

// As dívidas abertas de cada dia amostrado, somadas por varredura em vez de dívida por dia: o
// painel pede 365 dias sobre dezenas de milhares de dívidas abertas, e o laço de cada dia por
// todas elas era o que mais pesava. Cada dívida conta o valor aberto nos dias em que existe
// (início <= dia < pagamento) e, depois do vencimento, os juros por dia de atraso; isso vira
// somas acumuladas (valor, juros por dia e juros vezes vencimento) que entram e saem em índices
// de amostra. Os dias são contados a partir de hoje para as multiplicações ficarem pequenas. Uma
// dívida com juros negativos pode ser cortada em zero (o máximo de divida_na_data), o que a soma
// acumulada não representa: essas poucas vão pela conta dia a dia.
struct SomasPorAmostra {
    std::vector<double> total, cartao;
};

SomasPorAmostra somar_dividas_por_amostra(const std::vector<DividaCompacta>& dividas,
                                          const std::vector<std::int32_t>& amostras, std::int32_t hoje) {
    const std::size_t m = amostras.size();
    SomasPorAmostra r{std::vector<double>(m, 0.0), std::vector<double>(m, 0.0)};
    // Diferenças por índice de amostra (m + 1 para a saída depois da última).
    struct Diferencas {
        std::vector<double> aberto, juros, juros_venc;
        explicit Diferencas(std::size_t n) : aberto(n, 0.0), juros(n, 0.0), juros_venc(n, 0.0) {}
    };
    Diferencas todas(m + 1), cartao(m + 1);
    auto indice = [&](std::int64_t dia) {
        return static_cast<std::size_t>(std::lower_bound(amostras.begin(), amostras.end(), dia) - amostras.begin());
    };
    std::vector<const DividaCompacta*> dia_a_dia;
    for (const auto& d : dividas) {
        const double juros = d.aberto * d.juros_dia / 100.0;
        if (!(juros >= 0) || !std::isfinite(d.aberto) || !std::isfinite(juros)) {
            dia_a_dia.push_back(&d);
            continue;
        }
        const std::size_t de = indice(d.inicio);
        const std::size_t ate = d.pagamento ? indice(*d.pagamento) : m;
        if (de >= ate) continue;
        for (Diferencas* alvo : {&todas, d.cartao ? &cartao : nullptr}) {
            if (!alvo) continue;
            alvo->aberto[de] += d.aberto;
            alvo->aberto[ate] -= d.aberto;
            if (!d.vencimento) continue;
            // Atraso a partir do primeiro dia depois do vencimento.
            const std::size_t atraso = std::max(de, indice(static_cast<std::int64_t>(*d.vencimento) + 1));
            if (atraso >= ate) continue;
            const double venc = static_cast<double>(*d.vencimento - hoje);
            alvo->juros[atraso] += juros;
            alvo->juros[ate] -= juros;
            alvo->juros_venc[atraso] += juros * venc;
            alvo->juros_venc[ate] -= juros * venc;
        }
    }
    auto acumular = [&](const Diferencas& dif, std::vector<double>& saida) {
        double aberto = 0.0, juros = 0.0, juros_venc = 0.0;
        for (std::size_t k = 0; k < m; ++k) {
            aberto += dif.aberto[k];
            juros += dif.juros[k];
            juros_venc += dif.juros_venc[k];
            saida[k] = aberto + juros * static_cast<double>(amostras[k] - hoje) - juros_venc;
        }
    };
    acumular(todas, r.total);
    acumular(cartao, r.cartao);
    for (const auto* d : dia_a_dia)
        for (std::size_t k = 0; k < m; ++k) {
            if (!conta_na_data(*d, amostras[k])) continue;
            const double v = divida_na_data(*d, amostras[k]);
            r.total[k] += v;
            if (d->cartao) r.cartao[k] += v;
        }
    return r;
}

}  // namespace

double Banco::dividas_na_data(std::chrono::year_month_day data_ref, bool apenas_cartao) {
    auto trava = travar();
    const auto ref = dia_de(data_ref);
    double total = 0.0;
    for (const auto& d : compactar_dividas(db(), apenas_cartao))
        if (conta_na_data(d, ref)) total += divida_na_data(d, ref);
    return total;
}

double Banco::saldo_na_data_aproximado(std::chrono::year_month_day) {
    auto trava = travar();
    return db().execAndGet("SELECT COALESCE(SUM(valor), 0) FROM saldos").getDouble();
}

double Banco::limite_total_na_data(std::chrono::year_month_day) {
    return limite_total_compartilhado();
}

double Banco::limite_disponivel_na_data(std::chrono::year_month_day data_ref) {
    auto trava = travar();
    return limite_total_na_data(data_ref) - dividas_na_data(data_ref, true);
}

struct Banco::AgrupadasDoEstado {
    struct Linha {
        double a_pagar;
        std::optional<std::int32_t> pagamento, criado, vencimento;
        std::uint32_t grupo;
    };
    EstadoDados estado;
    std::vector<Linha> linhas;        // as despesas com algo a pagar, na ordem dos ids
    std::vector<std::string> grupos;  // nomes dos grupos, na ordem em que aparecem nas linhas
};

std::shared_ptr<const Banco::AgrupadasDoEstado> Banco::ler_dividas_para_agrupar(std::int32_t hoje_dia,
                                                                                const EstadoDados& estado) {
    auto novo = std::make_shared<AgrupadasDoEstado>();
    novo->estado = estado;
    std::map<std::string, std::string, std::less<>> conta_do_cartao;
    for (const auto& c : listar_cartoes()) conta_do_cartao[c.nome] = aparar(c.banco_vinculado);
    // Só as colunas que a conta usa, lidas direto da consulta: com centenas de milhares de
    // despesas, montar o registro inteiro de cada uma custava mais que a leitura. O nome do grupo
    // de cada cartão e de cada categoria é montado uma vez.
    std::map<std::string, std::uint32_t, std::less<>> indice_do_grupo;
    std::map<std::string, std::uint32_t, std::less<>> grupo_do_cartao, grupo_da_categoria;
    auto indice = [&](std::string grupo) {
        auto [it, inserido] =
            indice_do_grupo.emplace(std::move(grupo), static_cast<std::uint32_t>(novo->grupos.size()));
        if (inserido) novo->grupos.push_back(it->first);
        return it->second;
    };
    Consulta st(db(),
                "SELECT valor_total, valor_pago, vencimento, juros_dia, cartao_nome, categoria, data_pagamento, "
                "criado_em FROM despesas ORDER BY id");
    while (st.passo()) {
        const auto f = figuras_rapidas(st.numero(0), st.numero(1), st.vista(2), st.numero(3), hoje_dia);
        if (f.a_pagar <= 0) continue;
        AgrupadasDoEstado::Linha l{f.a_pagar, dia_guardado(st.vista(6)), dia_guardado(st.vista(7)),
                                   dia_guardado(st.vista(2)), 0};
        const std::string_view cartao = st.vista(4);
        if (!cartao.empty()) {
            auto it = grupo_do_cartao.find(cartao);
            if (it == grupo_do_cartao.end()) {
                auto c = conta_do_cartao.find(cartao);
                const std::string nome =
                    c != conta_do_cartao.end() && !c->second.empty() ? c->second : std::string(cartao);
                it = grupo_do_cartao.emplace(std::string(cartao), indice("Cartão - " + nome)).first;
            }
            l.grupo = it->second;
        } else {
            const std::string_view categoria = st.vista(5);
            auto it = grupo_da_categoria.find(categoria);
            if (it == grupo_da_categoria.end()) {
                std::string nome = aparar(categoria);
                if (nome.empty()) nome = "Sem categoria";
                it = grupo_da_categoria.emplace(std::string(categoria), indice(std::move(nome))).first;
            }
            l.grupo = it->second;
        }
        novo->linhas.push_back(l);
    }
    return novo;
}

std::vector<std::pair<std::string, double>> Banco::dividas_agrupadas(std::optional<int> dias) {
    auto trava = travar();
    atualizar_status();
    const auto hoje_dia = dia_hoje();
    std::optional<std::int32_t> inicio;
    if (dias && *dias != 0) inicio = hoje_dia - (std::max(1, *dias) - 1);

    // Cada troca de período do painel pede outro recorte das mesmas dívidas: a leitura fica
    // guardada com o estado dos dados (como na série histórica) e só o recorte é refeito.
    const EstadoDados estado = estado_dos_dados();
    std::shared_ptr<const AgrupadasDoEstado> base = cache_agrupadas_;
    if (!base || base->estado != estado) {
        base = ler_dividas_para_agrupar(hoje_dia, estado);
        if (profundidade_transacao_ == 0)
            cache_agrupadas_ = base;
        else
            cache_agrupadas_.reset();
    }
    // Os grupos saem na ordem em que aparecem no recorte, e as somas seguem a ordem dos ids.
    std::vector<double> soma(base->grupos.size(), 0.0);
    std::vector<unsigned char> visto(base->grupos.size(), 0);
    std::vector<std::uint32_t> ordem;
    for (const auto& l : base->linhas) {
        if (inicio) {
            if (l.pagamento && *l.pagamento < *inicio) continue;
            if (l.criado && *l.criado > hoje_dia) continue;
            std::optional<std::int32_t> mais_cedo = l.criado;
            if (l.vencimento) mais_cedo = mais_cedo ? std::min(*mais_cedo, *l.vencimento) : *l.vencimento;
            if (mais_cedo && *mais_cedo > hoje_dia) continue;
        }
        if (!visto[l.grupo]) {
            visto[l.grupo] = 1;
            ordem.push_back(l.grupo);
        }
        soma[l.grupo] += l.a_pagar;
    }
    std::vector<std::pair<std::string, double>> grupos;
    grupos.reserve(ordem.size());
    for (const auto g : ordem) grupos.emplace_back(base->grupos[g], soma[g]);
    std::stable_sort(grupos.begin(), grupos.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return grupos;
}

Banco::EstadoDados Banco::estado_dos_dados() {
    SQLite::Statement v(db(), "PRAGMA data_version");
    v.executeStep();
    return {hoje_iso(), static_cast<long long>(sqlite3_total_changes64(db().getHandle())),
            static_cast<long long>(v.getColumn(0).getInt64())};
}

Banco::EstadoDados Banco::estado_dos_dados_no_dia(std::int32_t dia) {
    EstadoDados e = estado_dos_dados();
    std::get<0>(e) = formatar_iso(std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{dia}}});
    return e;
}

std::vector<PontoHistorico> Banco::serie_historica(int dias) {
    auto trava = travar();
    // Trocar o período do painel chama a série várias vezes seguidas: se nada mudou desde a última
    // atualização (mesmo dia, nenhuma escrita nesta conexão nem em outra), refazer os status e a
    // foto do dia daria exatamente o mesmo resultado, então a série só lê.
    // Dentro de uma transação maior o estado não é guardado: ela ainda pode ser desfeita.
    if (!frescor_serie_ || *frescor_serie_ != estado_dos_dados()) {
        const auto dia = dia_hoje();
        atualizar_status();
        snapshot();
        if (profundidade_transacao_ == 0) frescor_serie_ = estado_dos_dados_no_dia(dia);
    }
    const int n = std::max(1, dias);
    const auto hoje_dia = dia_hoje();
    const std::int32_t inicio = hoje_dia - (n - 1);
    const int passo = n <= 370 ? 1 : 7;
    std::vector<std::int32_t> amostras;
    for (std::int32_t d = inicio; d <= hoje_dia; d += passo) amostras.push_back(d);
    if (amostras.empty() || amostras.back() != hoje_dia) amostras.push_back(hoje_dia);

    std::shared_ptr<const DividasDoEstado> dividas_da_serie;
    std::map<std::int32_t, LinhaHistorico> linhas;
    {
        SQLite::Statement st(
            db(), std::string("SELECT ") + COLUNAS_HISTORICO + " FROM historico WHERE date(data) >= date(?)");
        st.bind(1, formatar_iso(data_do_dia(inicio)));
        while (st.executeStep()) {
            LinhaHistorico l = ler_linha_historico(st);
            const auto dia = dia_de(l.data);
            if (!dia) continue;
            l.data = formatar_iso(data_do_dia(*dia));
            linhas[*dia] = std::move(l);
        }
    }
    // As dívidas abertas em aberto não mudam de uma troca de período para outra: ficam guardadas
    // com o estado dos dados em que foram lidas (dia, escritas desta conexão, versão vista de
    // outras) e só são relidas quando ele muda. Dentro de uma transação maior não se guarda nada,
    // porque ela ainda pode ser desfeita.
    const EstadoDados estado = estado_dos_dados();
    if (!cache_dividas_ || cache_dividas_->estado != estado) {
        auto novo = std::make_shared<DividasDoEstado>();
        novo->estado = estado;
        novo->dividas = compactar_dividas(db(), false);
        if (profundidade_transacao_ != 0) {
            cache_dividas_.reset();
            dividas_da_serie = std::move(novo);
        } else {
            cache_dividas_ = novo;
            dividas_da_serie = std::move(novo);
        }
    } else {
        dividas_da_serie = cache_dividas_;
    }
    const auto somas = somar_dividas_por_amostra(dividas_da_serie->dividas, amostras, hoje_dia);
    std::optional<double> limite_total;
    std::vector<PontoHistorico> pontos;
    for (std::size_t k = 0; k < amostras.size(); ++k) {
        const auto dia = amostras[k];
        auto it = linhas.find(dia);
        if (it == linhas.end()) continue;
        const double divida = somas.total[k];
        const double divida_cartao = somas.cartao[k];
        PontoHistorico p;
        p.data = it->second.data;
        p.saldo_total = it->second.saldo_total;
        p.divida_total = divida;
        if (it->second.limite_disponivel) {
            p.limite_total = *it->second.limite_disponivel;
        } else {
            if (!limite_total) limite_total = limite_total_compartilhado();
            p.limite_total = *limite_total - divida_cartao;
        }
        p.investimento_total = it->second.investimento_total.value_or(0.0);
        p.situacao_liquida = p.saldo_total - p.divida_total;
        pontos.push_back(std::move(p));
    }
    return pontos;
}

std::vector<PontoHistorico> Banco::historico_periodo(int dias) {
    return serie_historica(dias);
}

}  // namespace quillora
