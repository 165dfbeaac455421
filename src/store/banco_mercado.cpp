// Operações da loja que falam com os serviços de mercado: configuração dos servidores, atualização
// online de tudo (indicadores, Tesouro e cotações da carteira) e os caches de indicadores e de
// títulos do Tesouro.
//
// Nenhum pedido à internet roda com a trava da loja: cada operação busca primeiro, sem trava, e
// só então trava para gravar. Assim a tela continua livre enquanto o trabalhador online espera.
#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "core/configuracao.h"
#include "core/erros.h"
#include "core/registro_falhas.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "invest/cotacoes.h"
#include "invest/http.h"
#include "invest/regras.h"
#include "invest/tesouro.h"
#include "store/banco.h"
#include "store/investimentos_interno.h"

namespace quillora {

using namespace interno;

namespace {

// Whether e carries a text written for the person (a refusal of ours or a network failure, in
// Portuguese); anything else (SQLite, the file system) speaks English.
bool texto_para_pessoa(const std::exception& e) {
    return dynamic_cast<const ErroValidacao*>(&e) || dynamic_cast<const ErroValor*>(&e) ||
           dynamic_cast<const ErroRede*>(&e);
}

}  // namespace
// ---------------------------------------------------------------------------------------------
// Configuração dos serviços de mercado
// ---------------------------------------------------------------------------------------------

void Banco::definir_configuracao_mercado(const Configuracao& config) {
    auto trava = travar();
    config_mercado_ = std::make_shared<const Configuracao>(config);
}

Configuracao Banco::configuracao_mercado() const {
    auto trava = travar();
    return config_mercado_ ? *config_mercado_ : Configuracao{};
}

void Banco::definir_log_falhas(const std::filesystem::path& arquivo) {
    auto trava = travar();
    log_falhas_ = arquivo;
}

std::filesystem::path Banco::arquivo_log_falhas() const {
    auto trava = travar();
    return log_falhas_.empty() ? caminho_.parent_path() / "quillora_migracao.log" : log_falhas_;
}

void Banco::registrar_falha(std::string_view etapa, std::string_view detalhe) noexcept {
    try {
        quillora::registrar_falha(arquivo_log_falhas(), etapa, detalhe);
    } catch (...) {
        // Sem memória nem para montar o caminho: o registro é o último recurso e não tem a quem avisar.
    }
}

// ---------------------------------------------------------------------------------------------
// Atualização online de tudo
// ---------------------------------------------------------------------------------------------

ResultadoAtualizacaoOnline Banco::atualizar_investimentos_online() {
    ResultadoAtualizacaoOnline r;
    // O texto de uma falha na lista de erros que a pessoa lê: o nosso como veio; o de fora vai para
    // o registro de falhas e a lista diz só que a falha foi inesperada.
    // Chamado também pelos trabalhadores da busca, que não pegam a trava da loja: o caminho do
    // registro é lido antes.
    const std::filesystem::path log = arquivo_log_falhas();
    auto texto_do_erro = [&log](std::string_view etapa, const std::exception& e) {
        if (texto_para_pessoa(e)) return std::string(e.what());
        quillora::registrar_falha(log, "atualização online: " + std::string(etapa),
                                  descrever_excecao(std::current_exception()));
        return std::string("falha inesperada (o detalhe foi anotado no registro de falhas)");
    };
    const Configuracao config = configuracao_mercado();
    std::vector<Investimento> lotes;
    {
        auto trava = travar();
        lotes = listar_investimentos();
    }
    // Tudo o que vem da internet é buscado antes, em paralelo e sem a trava da loja: no máximo 8
    // pedidos de uma vez (indicadores e Tesouro ocupam um trabalhador cada; as cotações, um por
    // ativo distinto). Depois os resultados são aplicados na ordem em que uma execução em série os
    // aplicaria, para que mensagens e erros saiam iguais.
    std::vector<std::pair<std::string, std::string>> ativos;  // (ticker, tipo) sem repetição
    std::map<std::pair<std::string, std::string>, size_t> indice;
    for (const auto& l : lotes) {
        if (!eh_renda_variavel(l.tipo) || aparar(l.ticker).empty()) continue;
        const auto chave = std::make_pair(l.ticker, normalizar_tipo_investimento(l.tipo));
        if (indice.emplace(chave, ativos.size()).second) ativos.push_back(chave);
    }
    ResultadoIndicadores indicadores;
    std::vector<TituloTesouro> titulos;
    std::string erro_tesouro;
    std::vector<ResultadoCotacao> cotacoes(ativos.size());
    {
        const size_t total_tarefas = ativos.size() + 2;
        auto tarefa = [&](size_t i) {
            if (i == 0) {
                indicadores = buscar_indicadores_online(config);
            } else if (i == 1) {
                try {
                    titulos = buscar_titulos_tesouro_direto(config, true);
                } catch (const std::exception& e) {
                    erro_tesouro = texto_do_erro("Tesouro Direto", e);
                    if (erro_tesouro.empty()) erro_tesouro = "falha desconhecida";
                }
            } else {
                const auto& [ticker, tipo] = ativos[i - 2];
                try {
                    cotacoes[i - 2] = obter_cotacao_yahoo(config, ticker, tipo);
                } catch (const std::exception& e) {
                    cotacoes[i - 2] = {std::nullopt, texto_do_erro("cotação de " + ticker, e)};
                }
            }
        };
        std::atomic<size_t> proximo{0};
        auto trabalhar = [&] {
            for (size_t i = proximo++; i < total_tarefas; i = proximo++) tarefa(i);
        };
        const size_t n = std::min<size_t>(8, total_tarefas);
        std::vector<std::thread> threads;
        threads.reserve(n);
        for (size_t t = 0; t < n; ++t) threads.emplace_back(trabalhar);
        for (auto& t : threads) t.join();
    }

    try {
        auto trava = travar();
        Transacao tr(*this);
        for (const auto& ind : indicadores.indicadores) set_indicador(ind.chave, ind.valor, ind.texto);
        tr.confirmar();
        for (auto& m : indicadores.mensagens) r.mensagens.push_back(std::move(m));
    } catch (const std::exception& e) {
        r.erros.push_back("Indicadores: " + texto_do_erro("indicadores", e));
    }
    if (!erro_tesouro.empty()) {
        r.erros.push_back("Tesouro Direto: " + erro_tesouro);
    } else {
        try {
            const int qtd_t = salvar_tesouro_cache(titulos);
            r.mensagens.push_back(fmt::format("Tesouro Direto: {} títulos em cache", qtd_t));
        } catch (const std::exception& e) {
            r.erros.push_back("Tesouro Direto: " + texto_do_erro("cache do Tesouro", e));
        }
    }

    // A aplicação não vai à internet: uma transação externa junta as escritas (cada lote tem a sua
    // interna, e a falha de um não desfaz os outros) e adia a foto do dia para o fim.
    // Os lotes são relidos aqui, já com a trava: se algo mudou durante os pedidos (ids refeitos
    // depois de uma exclusão), cada cotação ainda vai para o lote do seu ativo.
    auto trava = travar();
    Transacao externa(*this);
    lotes = listar_investimentos();
    for (const auto& l : lotes) {
        try {
            if (eh_renda_variavel(l.tipo)) {
                if (aparar(l.ticker).empty()) {
                    r.erros.push_back(l.nome + ": ticker vazio");
                    continue;
                }
                const auto it = indice.find({l.ticker, normalizar_tipo_investimento(l.tipo)});
                static const ResultadoCotacao nenhuma;
                const auto& cot = it != indice.end() ? cotacoes[it->second] : nenhuma;
                if (cot.preco && *cot.preco != 0) {
                    atualizar_cotacao_investimento(l.id, *cot.preco, cot.texto);
                    ++r.atualizados;
                } else {
                    r.erros.push_back(l.ticker + ": sem cotação encontrada");
                }
            } else {
                Transacao tr(*this);
                const auto atual = obter_investimento(l.id);
                if (atual && recalcular_investimento(*atual)) ++r.atualizados;
                tr.confirmar();
            }
        } catch (const std::exception& e) {
            r.erros.push_back(l.nome + ": " + texto_do_erro("lote " + std::to_string(l.id), e));
        }
    }
    try {
        externa.confirmar();
        snapshot();
    } catch (const std::exception& e) {
        r.erros.push_back(texto_do_erro("gravar a atualização", e));
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Indicadores e cache do Tesouro
// ---------------------------------------------------------------------------------------------

std::vector<std::string> Banco::atualizar_indicadores_online() {
    const Configuracao config = configuracao_mercado();
    auto r = buscar_indicadores_online(config);  // rede, sem trava
    auto trava = travar();
    Transacao tr(*this);
    for (const auto& ind : r.indicadores) set_indicador(ind.chave, ind.valor, ind.texto);
    tr.confirmar();
    return std::move(r.mensagens);
}

int Banco::salvar_tesouro_cache(const std::vector<TituloTesouro>& titulos) {
    if (titulos.empty()) return 0;
    auto trava = travar();
    Transacao tr(*this);
    db().exec("DELETE FROM tesouro_titulos");
    SQLite::Statement st(db(),
                         "INSERT INTO tesouro_titulos(nome, vencimento, taxa, preco, data_base, fonte, atualizado_em) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)");
    const std::string agora = agora_iso();
    for (const auto& t : titulos) {
        st.bind(1, t.nome);
        st.bind(2, t.vencimento);
        st.bind(3, t.taxa);
        st.bind(4, t.preco);
        st.bind(5, t.data_base);
        st.bind(6, t.fonte);
        st.bind(7, agora);
        st.exec();
        st.reset();
    }
    for (const auto& t : titulos) {
        if (maiusculas(t.nome).find("SELIC") == std::string::npos) continue;
        set_indicador("tesouro_selic_taxa", t.taxa, t.nome + " " + t.vencimento + " - " + t.data_base);
        set_indicador("tesouro_selic_preco", t.preco, t.fonte);
        break;
    }
    tr.confirmar();
    return static_cast<int>(titulos.size());
}

int Banco::buscar_tesouro_online_e_salvar() {
    const auto titulos = buscar_titulos_tesouro_direto(configuracao_mercado(), true);  // rede, sem trava
    return salvar_tesouro_cache(titulos);
}

std::vector<TituloTesouro> Banco::listar_tesouro_cache() {
    auto trava = travar();
    std::vector<TituloTesouro> v;
    SQLite::Statement st(db(), std::string("SELECT ") + interno::COLUNAS_TITULO_TESOURO +
                                   " FROM tesouro_titulos ORDER BY nome, vencimento, id");
    while (st.executeStep()) v.push_back(interno::ler_titulo_tesouro(st));
    return v;
}

std::optional<TituloTesouro> Banco::_tesouro_cache_para_investimento(const Investimento& row) {
    if (!eh_tesouro(row.tipo)) return std::nullopt;
    return escolher_titulo_cache(row.tipo, row.nome, row.vencimento, listar_tesouro_cache());
}

std::optional<TituloTesouro> Banco::buscar_taxa_tesouro_contratada(std::string_view tipo, std::string_view nome,
                                                                   std::string_view vencimento,
                                                                   std::string_view data_aplicacao) {
    return quillora::buscar_taxa_tesouro_contratada(configuracao_mercado(), tipo, nome, vencimento, data_aplicacao);
}

}  // namespace quillora
