// Operações online da loja contra o servidor HTTPS local: indicadores, cache do Tesouro,
// atualização de tudo (mensagens e erros na ordem de exibição), cotação da data ao incluir uma
// ação sem preço e proventos buscados na fonte.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "invest/http.h"
#include "invest/servidor_teste.h"
#include "invest/tesouro.h"
#include "store/banco.h"
#include "store/loja_teste.h"

namespace quillora {
namespace {

using nlohmann::json;

// Fixture for the online operations: one local HTTPS server is shared by the whole suite, while
// each test points its own store at it. Routes belong to the server, not to the store, so a test
// that goes online sets them first and does not inherit those of the test before.
class Online : public teste::LojaTeste {
protected:
    // The server starts once for all the tests of the suite and is released in the matching
    // teardown, which saves a start per test.
    static void SetUpTestSuite() { servidor_ = std::make_unique<teste::ServidorHttps>(); }
    static void TearDownTestSuite() { servidor_.reset(); }
    void SetUp() override {
        // The base setup runs first because the next line already uses banco.
        LojaTeste::SetUp();
        banco->definir_configuracao_mercado(servidor_->configuracao());
    }
    // Describes an answer read from a sample file. consulta limits the route to requests with that
    // text in the query, so one path can answer differently to a price request and a dividend
    // request.
    static json rota(std::string caminho, std::string arquivo, std::string consulta = "") {
        return {{"caminho", std::move(caminho)}, {"arquivo", std::move(arquivo)}, {"consulta", std::move(consulta)}};
    }
    static json rotas_completas() {
        // json::array is spelled out because nlohmann may turn a braced list into an object or an
        // array depending on its contents.
        return json::array({rota("/dados/serie/bcdata.sgs.1178/", "bcb_1178.json"),
                            rota("/dados/serie/bcdata.sgs.12/", "bcb_12.json"),
                            rota("/ckan/api/3/action/package_show", "tesouro_pacote.json"),
                            {{"caminho", "/tesouro/falha.csv"}, {"status", 500}, {"corpo", ""}},
                            rota("/tesouro/download/", "tesouro_titulos.csv"),
                            rota("/v8/finance/chart/PETR4.SA", "yahoo_preco.json"),
                            rota("/v8/finance/chart/MXRF11.SA", "yahoo_dividendos.json", "events=div")});
    }
    // A static inline member is defined right here, and the pointer lets the suite hooks decide
    // when the server is created and destroyed.
    static inline std::unique_ptr<teste::ServidorHttps> servidor_;
};

TEST_F(Online, AtualizaTudoNaOrdemDeExibicao) {
    // In these routes MXRF11 answers only dividend requests, so its price lookup finds nothing.
    // One Tesouro file answers 500, yet four titles are still expected from the download that
    // works.
    servidor_->rotas(rotas_completas());
    banco->adicionar_investimento({.tipo = "Ação BR",
                                   .nome = "Petro",
                                   .ticker = "PETR4",
                                   .quantidade = 10,
                                   .preco_medio = 30,
                                   .data_aplicacao = "2026-01-02"});
    // A second lot of the same ticker: both must receive the quote, each with its own quantity.
    banco->adicionar_investimento({.tipo = "Ação BR",
                                   .nome = "Petro 2",
                                   .ticker = "PETR4",
                                   .quantidade = 5,
                                   .preco_medio = 28,
                                   .data_aplicacao = "2026-02-02"});
    banco->adicionar_investimento({.tipo = "FII",
                                   .nome = "Maxi",
                                   .ticker = "MXRF11",
                                   .quantidade = 100,
                                   .preco_medio = 10,
                                   .data_aplicacao = "2026-01-02"});
    banco->adicionar_investimento(
        {.tipo = "Ação BR", .nome = "Sem código", .ticker = "X", .quantidade = 1, .preco_medio = 1});
    // Adding a stock without a ticker is refused, so the lot goes in with "X" and the ticker is
    // erased directly in the table.
    sql("UPDATE investimentos SET ticker = '' WHERE nome = 'Sem código'");
    // Quantity and applied amount do not match the cached price on purpose: the current value must
    // come from the title, not from the 8000.
    banco->adicionar_investimento({.tipo = "Tesouro Selic / Pós-fixado",
                                   .nome = "Tesouro Selic 2029",
                                   .quantidade = 0.5,
                                   .valor_aplicado = 8000,
                                   .vencimento = "01/03/2029",
                                   .data_aplicacao = "2025-03-10"});
    banco->adicionar_investimento(
        {.tipo = "CDB", .nome = "CDB", .valor_aplicado = 1000, .taxa_anual = 100, .data_aplicacao = "2025-03-10"});

    const auto r = banco->atualizar_investimentos_online();
    EXPECT_EQ(r.mensagens, (std::vector<std::string>{"Selic: 14.90% a.a.", "CDI estimado: 10.65% a.a.",
                                                     "Tesouro Direto: 4 títulos em cache"}));
    // A lot that fails leaves one line in the list and does not stop the others: four of the six
    // lots are still updated.
    EXPECT_EQ(r.erros, (std::vector<std::string>{"MXRF11: sem cotação encontrada", "Sem código: ticker vazio"}));
    EXPECT_EQ(r.atualizados, 4);  // CDB, Tesouro e os dois lotes de PETR4

    EXPECT_DOUBLE_EQ(banco->get_indicador("selic_anual"), 14.9);
    // The CDI is an estimate shown with two decimals, so the stored number is compared within half
    // a hundredth.
    EXPECT_NEAR(banco->get_indicador("cdi_anual"), 10.65, 0.005);
    EXPECT_DOUBLE_EQ(banco->get_indicador("tesouro_selic_taxa"), 0.0301);
    // The indicator's text keeps which title the rate came from and its base date. This is the
    // 2027 title, while the lot below matches the 2029 one, so the two rates differ: 0.0301 and
    // 0.0512.
    EXPECT_EQ(banco->get_indicador_texto("tesouro_selic_taxa"), "Tesouro Selic 01/03/2027 - 06/03/2026");
    EXPECT_EQ(banco->get_indicador_texto("tesouro_selic_preco"), "Tesouro Transparente");
    EXPECT_EQ(contar("tesouro_titulos"), 4);

    const auto petr = banco->aplicacoes_investimento("Ação BR", "PETR4", "");
    ASSERT_EQ(petr.size(), 2u);
    EXPECT_DOUBLE_EQ(petr[0].cotacao_atual, 31.2);
    // The second lot is worth 5 × 31.20 = 156.00, worked out from its own quantity.
    EXPECT_DOUBLE_EQ(petr[1].valor_atual, 5 * 31.2);
    EXPECT_EQ(petr[0].fonte_atualizacao, "Yahoo PETR4.SA BRL");
    // Tesouro: preço do título do cache vezes a quantidade.
    const auto t = banco->lotes_investimento_fifo("Tesouro Selic / Pós-fixado", "", "Tesouro Selic 2029").at(0);
    EXPECT_DOUBLE_EQ(t.preco_atual, 17512.34);
    // Half a title at 17512.34 gives 8756.17.
    EXPECT_DOUBLE_EQ(t.valor_atual, 0.5 * 17512.34);
    EXPECT_DOUBLE_EQ(t.taxa_atual, 0.0512);
    // The contracted rate appears as 0.00% because the lot was added without taxa_anual.
    EXPECT_NE(t.observacao.find(" Tesouro atual em cache: Tesouro Selic 01/03/2029. Taxa contratada: 0.00% a.a."),
              std::string::npos)
        << t.observacao;
    // Com CDI de 10,65 % o CDB de um ano chega a 1106,50.
    EXPECT_NEAR(banco->lotes_investimento_fifo("CDB", "", "CDB").at(0).valor_atual, 1106.50, 0.01);
}

TEST_F(Online, FalhasViramMensagensEMantemCache) {
    TituloTesouro antigo;
    antigo.nome = "Tesouro Selic";
    antigo.vencimento = "01/03/2029";
    antigo.data_base = "01/01/2026";
    EXPECT_EQ(banco->salvar_tesouro_cache({antigo}), 1);
    // Saving an empty list stores nothing and must not clear the cache; the title saved above is
    // still counted at the end.
    EXPECT_EQ(banco->salvar_tesouro_cache({}), 0);
    // A route for "/" catches every path, so all the services answer 503 at once.
    servidor_->rotas(json::array({{{"caminho", "/"}, {"status", 503}, {"corpo", ""}}}));
    const auto r = banco->atualizar_investimentos_online();
    ASSERT_EQ(r.mensagens.size(), 2u);
    // rfind with position 0 tests only the beginning of the text; the rest depends on the network
    // error.
    EXPECT_EQ(r.mensagens[0].rfind("Selic não atualizada: ", 0), 0u);
    ASSERT_EQ(r.erros.size(), 1u);
    // The Tesouro failure goes to the errors, while the indicator failures stay among the
    // messages.
    EXPECT_EQ(r.erros[0], "Tesouro Direto: O serviço " + servidor_->host() + " respondeu HTTP 503.");
    // The old title survives the failed download, so lots can still be matched against it.
    EXPECT_EQ(banco->listar_tesouro_cache().size(), 1u);
}

TEST_F(Online, FalhaDaLojaNumLoteNaoChegaEmInglesAListaDeErros) {
    // O recálculo do CDB esbarra num gatilho que recusa a escrita: a lista que a pessoa lê diz que a
    // falha foi inesperada; o texto do SQLite vai para o registro de falhas.
    const auto log = pasta / "falhas.log";
    banco->definir_log_falhas(log);
    // The lot goes in before the trigger exists, so that only the later recalculation runs into
    // it.
    banco->adicionar_investimento(
        {.tipo = "CDB", .nome = "CDB X", .valor_aplicado = 1000, .taxa_anual = 100, .data_aplicacao = "2025-03-10"});
    // The trigger fires on updates of this one column and makes SQLite abort the write with a text
    // that is easy to look for in the log.
    sql("CREATE TRIGGER sem_estimativa BEFORE UPDATE OF rendimento_bruto_estimado ON investimentos "
        "BEGIN SELECT RAISE(ABORT, 'estimativa recusada'); END");
    servidor_->rotas(json::array({{{"caminho", "/"}, {"status", 503}, {"corpo", ""}}}));
    const auto r = banco->atualizar_investimentos_online();
    EXPECT_EQ(r.erros,
              (std::vector<std::string>{"Tesouro Direto: O serviço " + servidor_->host() + " respondeu HTTP 503.",
                                        "CDB X: falha inesperada (o detalhe foi anotado no registro de falhas)"}));
    // A lot whose write failed is not counted as updated.
    EXPECT_EQ(r.atualizados, 0);
    std::ifstream f(log);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    const std::string registro((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The log has to name the lot and keep the SQLite text, because the list shown to the person
    // leaves both out.
    EXPECT_NE(registro.find("atualização online: lote 1: "), std::string::npos) << registro;
    EXPECT_NE(registro.find("estimativa recusada"), std::string::npos) << registro;
}

TEST_F(Online, IndicadoresETesouroBuscadosSozinhos) {
    servidor_->rotas(rotas_completas());
    EXPECT_EQ(banco->atualizar_indicadores_online(),
              (std::vector<std::string>{"Selic: 14.90% a.a.", "CDI estimado: 10.65% a.a."}));
    EXPECT_DOUBLE_EQ(banco->get_indicador("selic_anual"), 14.9);
    // Returns the number of titles saved, the same count that is then read from the cache.
    EXPECT_EQ(banco->buscar_tesouro_online_e_salvar(), 4);
    EXPECT_EQ(banco->listar_tesouro_cache().size(), 4u);

    // Fora do ar: o Tesouro avisa com ErroRede e o cache fica; os indicadores guardados ficam.
    servidor_->rotas(json::array({{{"caminho", "/"}, {"status", 503}, {"corpo", ""}}}));
    // Called directly, the Tesouro download throws and the caller has to handle it. The full
    // update turns the same failure into a line in its errors.
    EXPECT_THROW(banco->buscar_tesouro_online_e_salvar(), ErroRede);
    EXPECT_EQ(banco->listar_tesouro_cache().size(), 4u);
    const auto mensagens = banco->atualizar_indicadores_online();
    // ASSERT stops the test here if the list is empty; going on would read mensagens[0] out of
    // range.
    ASSERT_FALSE(mensagens.empty());
    EXPECT_EQ(mensagens[0].rfind("Selic não atualizada: ", 0), 0u) << mensagens[0];
    EXPECT_DOUBLE_EQ(banco->get_indicador("selic_anual"), 14.9);
}

TEST_F(Online, CacheDoTesouroEscolheOTituloDoLote) {
    TituloTesouro a;
    a.nome = "Tesouro Selic";
    a.vencimento = "01/03/2027";
    a.preco = 17801.10;
    // b starts as a copy of a, so the two titles differ just in maturity and price, and the choice
    // depends on how the maturity is matched.
    TituloTesouro b = a;
    b.vencimento = "01/03/2029";
    b.preco = 17512.34;
    banco->salvar_tesouro_cache({b, a});
    Investimento lote;
    lote.tipo = "Tesouro Selic / Pós-fixado";
    lote.nome = "Tesouro Selic 2029";
    lote.vencimento = "01/03/2029";
    EXPECT_EQ(pontuar_titulo_cache(lote.tipo, lote.nome, lote.vencimento, a), 25);
    // The same lot scores 198 against the title with its maturity and 25 against the other, so the
    // higher score selects 2029.
    EXPECT_EQ(pontuar_titulo_cache(lote.tipo, lote.nome, lote.vencimento, b), 198);
    EXPECT_EQ(banco->_tesouro_cache_para_investimento(lote)->vencimento, "01/03/2029");
    // The name and the maturity still match b; changing the type alone is enough for no title to
    // be returned.
    lote.tipo = "CDB";
    EXPECT_FALSE(banco->_tesouro_cache_para_investimento(lote));
}

TEST_F(Online, IncluirAcaoSemPrecoBuscaCotacaoDaData) {
    // The route requires period1, so it answers the request for a date window and not the one for
    // the current price.
    servidor_->rotas(json::array({rota("/v8/finance/chart/PETR4.SA", "yahoo_historico.json", "period1")}));
    // 2026-03-07 is a Saturday, without trading, so the price must come from another session in
    // the window: 32.25, and 10 × 32.25 = 322.50 applied.
    const auto id = banco->adicionar_investimento(
        {.tipo = "Ação BR", .nome = "Petro", .ticker = "PETR4", .quantidade = 10, .data_aplicacao = "2026-03-07"});
    EXPECT_DOUBLE_EQ(banco->obter_investimento(id)->preco_medio, 32.25);
    EXPECT_DOUBLE_EQ(banco->obter_investimento(id)->valor_aplicado, 322.5);
    // Sem fechamento na janela: usa a cotação atual.
    servidor_->rotas(json::array({rota("/v8/finance/chart/PETR4.SA", "yahoo_historico_vazio.json", "period1"),
                                  rota("/v8/finance/chart/PETR4.SA", "yahoo_preco.json", "range=5d")}));
    const auto id2 = banco->adicionar_investimento(
        {.tipo = "Ação BR", .nome = "Petro", .ticker = "PETR4", .quantidade = 10, .data_aplicacao = "2026-03-07"});
    // 31.20 comes from the range=5d route, which proves the second request was made after the
    // empty history.
    EXPECT_DOUBLE_EQ(banco->obter_investimento(id2)->preco_medio, 31.2);
    // Nenhuma fonte responde: a mensagem pede o valor.
    servidor_->rotas(json::array());
    EXPECT_EQ(erro([&] {
                  banco->adicionar_investimento({.tipo = "Ação BR", .nome = "P", .ticker = "PETR4", .quantidade = 1});
              }),
              "Informe o valor aplicado ou o preço médio. Não consegui buscar cotação para essa data automaticamente.");
    // The two earlier lots remain and the refused one left no row.
    EXPECT_EQ(contar("investimentos"), 2);
}

TEST_F(Online, ProventosDaFonte) {
    servidor_->rotas(rotas_completas());
    // Account A starts at zero, so its final balance is exactly what the dividends credited.
    banco->adicionar_saldo("A", "Banco", 0);
    banco->adicionar_investimento({.tipo = "FII",
                                   .nome = "Maxi",
                                   .ticker = "MXRF11",
                                   .quantidade = 100,
                                   .preco_medio = 10,
                                   .data_aplicacao = "2026-02-20",
                                   .conta_vinculada = "A"});
    // The ticker is accepted with spaces and in lowercase. The result counts the events found,
    // including the one paid before the lot was bought.
    EXPECT_EQ(banco->buscar_proventos_online(" mxrf11 "), 2);
    EXPECT_EQ(contar("proventos"), 2);
    EXPECT_EQ(texto("SELECT fonte FROM proventos WHERE data_pagamento = '2026-03-09'"), "Yahoo Finance");
    // The name stored is the ticker, not the lot's name, "Maxi".
    EXPECT_EQ(texto("SELECT nome FROM proventos WHERE data_pagamento = '2026-03-09'"), "MXRF11");
    // Só o de março (lote comprado em 20/02) foi creditado.
    EXPECT_NEAR(banco->obter_saldo_por_nome("A")->valor, 10, 1e-9);
    EXPECT_EQ(banco->buscar_proventos_online("MXRF11"), 2);  // já registrados: contam, não repetem
    EXPECT_EQ(contar("proventos"), 2);
}

}  // namespace
}  // namespace quillora

namespace quillora {
namespace {

using nlohmann::json;

// Uses a server of its own instead of the shared one, because the test depends on a delayed
// answer.
class OnlineConcorrente : public teste::LojaTeste {};

// A atualização online não segura a trava da loja enquanto espera a rede: a tela lê e grava
// normalmente no meio dela.
TEST_F(OnlineConcorrente, LojaLivreDuranteOsPedidos) {
    teste::ServidorHttps servidor;
    // The 1.5 s delay opens the window in which the main thread uses the store while the quote is
    // still pending.
    servidor.rotas(json::array({{{"caminho", "/v8/"}, {"arquivo", "yahoo_preco.json"}, {"atraso_ms", 1500}}}));
    banco->definir_configuracao_mercado(servidor.configuracao());
    banco->adicionar_investimento(
        {.tipo = "FII", .nome = "Maxi", .ticker = "MXRF11", .quantidade = 10, .preco_medio = 10});
    banco->adicionar_investimento({.tipo = "Ação BR",
                                   .nome = "Petro",
                                   .ticker = "PETR4",
                                   .quantidade = 10,
                                   .preco_medio = 30,
                                   .data_aplicacao = "2026-01-02"});
    // terminou is read while the thread runs, so it has to be atomic. r needs no protection
    // because it is read only after the join.
    std::atomic<bool> terminou{false};
    ResultadoAtualizacaoOnline r;
    std::thread trabalhador([&] {
        r = banco->atualizar_investimentos_online();
        terminou = true;
    });
    // Espera o pedido da cotação chegar ao servidor (ele responde só depois de 1,5 s).
    auto pediu_cotacao = [&] {
        // Looks at the requests the server has already received, so the test goes on when the wait
        // has really begun instead of trusting a fixed pause.
        const auto pedidos = servidor.pedidos();
        return std::any_of(pedidos.begin(), pedidos.end(),
                           [](const json& p) { return p["caminho"].get<std::string>().rfind("/v8/", 0) == 0; });
    };
    while (!pediu_cotacao()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the update held the lock during the request, this write would have to wait for the
    // answer.
    banco->adicionar_saldo("Conta", "Banco", 10);
    banco->excluir_investimento(1);  // os ids mudam no meio: PETR4 passa a ser o lote 1
    EXPECT_EQ(banco->listar_investimentos().size(), 1u);
    // Still false here means that the write, the deletion and the reading all finished before the
    // update did. It is an EXPECT because an ASSERT would leave the test with the thread not
    // joined, and its destructor would end the program.
    EXPECT_FALSE(terminou.load());
    trabalhador.join();
    // One update and no error for MXRF11: the lot deleted midway is simply left out.
    EXPECT_EQ(r.atualizados, 1);
    ASSERT_EQ(r.erros.size(), 1u);  // só o Tesouro, que não tem rota
    EXPECT_EQ(r.erros[0].rfind("Tesouro Direto: ", 0), 0u);
    const auto petr = banco->obter_investimento(1).value();
    EXPECT_EQ(petr.ticker, "PETR4");
    // PETR4 was lot 2 when the update began and is lot 1 now. The quote must follow the lot, not
    // the id it had at the start.
    EXPECT_DOUBLE_EQ(petr.cotacao_atual, 31.2);
}

}  // namespace
}  // namespace quillora
