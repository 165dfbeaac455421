// Dados de mercado contra um servidor HTTPS local de verdade: pedidos (caminhos, consultas,
// cabeçalhos), leitura das três fontes, servidor de reserva, tempo esgotado, erros HTTP, JSON
// inválido, certificado não confiável e os CSV do Tesouro.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/configuracao.h"
#include "core/relogio.h"
#include "invest/cotacoes.h"
#include "invest/http.h"
#include "invest/tesouro.h"
#include "servidor_teste.h"

namespace quillora {
namespace {

using nlohmann::json;
using teste::ServidorHttps;

// The tests share one HTTPS server, started once for the suite because each start launches a
// Python process. What keeps them apart is srv().rotas(), which replaces the routes and deletes
// the request log: a test must call it before counting or indexing pedidos(). The clock, by
// contrast, is fixed and released around each test.
class Mercado : public ::testing::Test {
protected:
    static void SetUpTestSuite() { servidor_ = std::make_unique<ServidorHttps>(); }
    // Resetting the pointer runs the server's destructor, which ends the Python process and waits
    // for it. Left to static destruction, that would happen only at program exit.
    static void TearDownTestSuite() { servidor_.reset(); }
    void SetUp() override { fixar_relogio("2026-03-10T09:30:00"); }
    void TearDown() override { liberar_relogio(); }

    static const ServidorHttps& srv() { return *servidor_; }
    // This builds a new Configuracao on each call, so a test can change its copy without affecting
    // the others.
    static Configuracao cfg() { return servidor_->configuracao(); }
    // Shorthand for a route answered from a data file. Routes that need a host, a delay or an
    // inline body are written out by hand in the tests.
    static json rota(std::string caminho, std::string arquivo, int status = 200) {
        return {{"caminho", std::move(caminho)}, {"arquivo", std::move(arquivo)}, {"status", status}};
    }

    static inline std::unique_ptr<ServidorHttps> servidor_;
};

TEST_F(Mercado, SerieDoBancoCentralEIndicadores) {
    // The route paths are prefixes: the request checked below goes on with "dados/ultimos/1" after
    // the series number.
    srv().rotas(json::array(
        {rota("/dados/serie/bcdata.sgs.1178/", "bcb_1178.json"), rota("/dados/serie/bcdata.sgs.12/", "bcb_12.json")}));
    const auto [selic, data] = bcb_ultimo_valor(cfg(), 1178);
    EXPECT_DOUBLE_EQ(*selic, 14.90);
    EXPECT_EQ(data, "09/03/2026");
    // Index 0 is this first call, since rotas() has just cleared the log. It must be read before
    // the next search adds more requests.
    const auto p = srv().pedidos().at(0);
    EXPECT_EQ(p["caminho"], "/dados/serie/bcdata.sgs.1178/dados/ultimos/1");
    EXPECT_EQ(p["consulta"], "formato=json");
    EXPECT_EQ(p["user_agent"], "Mozilla/5.0 Quillora/1.0");
    EXPECT_EQ(p["accept"], "application/json,text/plain,*/*");

    const auto r = buscar_indicadores_online(cfg());
    ASSERT_EQ(r.indicadores.size(), 2u);
    EXPECT_EQ(r.indicadores[0].chave, "selic_anual");
    EXPECT_EQ(r.indicadores[0].texto, "BCB SGS - 09/03/2026");
    EXPECT_EQ(r.indicadores[1].chave, "cdi_anual");
    // The annual CDI is derived from a daily rate, so it is compared with a tolerance: 10.645 to
    // 10.655 passes.
    EXPECT_NEAR(r.indicadores[1].valor, 10.65, 0.005);
    EXPECT_EQ(r.indicadores[1].texto, "BCB SGS 12 - 09/03/2026 | diário 0.0402%");
    EXPECT_EQ(r.mensagens, (std::vector<std::string>{"Selic: 14.90% a.a.", "CDI estimado: 10.65% a.a."}));
}

TEST_F(Mercado, IndicadoresComReservaVaziaEFalhas) {
    // 1178 vazia: tenta 4189 (sem rota, 404). O CDI falha com HTTP 500. Nada lança.
    srv().rotas(json::array({rota("/dados/serie/bcdata.sgs.1178/", "bcb_vazio.json"),
                             rota("/dados/serie/bcdata.sgs.12/", "bcb_12.json", 500)}));
    const auto r = buscar_indicadores_online(cfg());
    EXPECT_TRUE(r.indicadores.empty());
    ASSERT_EQ(r.mensagens.size(), 2u);
    // The message carries the 404 of series 4189, the last one tried, and not the empty answer of
    // 1178.
    EXPECT_EQ(r.mensagens[0], "Selic não atualizada: O serviço " + srv().host() + " respondeu HTTP 404.");
    EXPECT_EQ(r.mensagens[1], "CDI não atualizado: O serviço " + srv().host() + " respondeu HTTP 500.");
    const auto pedidos = srv().pedidos();
    // Three requests: 1178, its fallback 4189, then 12. The Selic failure does not stop the CDI
    // search, and the HTTP 500 is not retried.
    ASSERT_EQ(pedidos.size(), 3u);
    EXPECT_EQ(pedidos[1]["caminho"], "/dados/serie/bcdata.sgs.4189/dados/ultimos/1");
}

TEST_F(Mercado, CotacaoAtualESimbolos) {
    // Spaces are trimmed and letters raised, then the type decides the suffix: .SA for Brazilian
    // shares, -USD for crypto, none for foreign shares. A symbol that already has its suffix or
    // currency pair is kept, and a blank one stays empty instead of becoming ".SA".
    EXPECT_EQ(normalizar_ticker_yahoo(" petr4 ", "Ação BR"), "PETR4.SA");
    EXPECT_EQ(normalizar_ticker_yahoo("PETR4.SA", "Ação"), "PETR4.SA");
    EXPECT_EQ(normalizar_ticker_yahoo("btc", "Cripto"), "BTC-USD");
    EXPECT_EQ(normalizar_ticker_yahoo("ETH-BRL", "Cripto"), "ETH-BRL");
    EXPECT_EQ(normalizar_ticker_yahoo("aapl", "Ação exterior"), "AAPL");
    EXPECT_EQ(normalizar_ticker_yahoo("  ", "FII"), "");

    srv().rotas(json::array({rota("/v8/finance/chart/PETR4.SA", "yahoo_preco.json")}));
    const auto r = obter_cotacao_yahoo(cfg(), "petr4", "Ação BR");
    EXPECT_DOUBLE_EQ(*r.preco, 31.2);  // regularMarketPrice 0 cai para previousClose
    EXPECT_EQ(r.texto, "Yahoo PETR4.SA BRL");
    const auto p = srv().pedidos().at(0);
    EXPECT_EQ(p["consulta"], "range=5d&interval=1d");
    // The Host header shows that the main service was used; the reserve would appear as
    // "localhost" with the same port.
    EXPECT_EQ(p["host"], srv().host());
}

TEST_F(Mercado, CotacaoUsaReservaQuandoPrincipalFalha) {
    srv().rotas(json::array(
        {{{"host", "127.0.0.1"}, {"caminho", "/v8/"}, {"status", 503}, {"corpo", "x"}},
         {{"host", "localhost"}, {"caminho", "/v8/finance/chart/PETR4.SA"}, {"arquivo", "yahoo_preco.json"}}}));
    const auto r = obter_cotacao_yahoo(cfg(), "PETR4", "Ação BR");
    EXPECT_DOUBLE_EQ(*r.preco, 31.2);
    // One request per host: a 503 moves on to the reserve without a second try on the main one.
    EXPECT_EQ(srv().pedidos().size(), 2u);

    // Os dois falham: nada, com os dois erros.
    srv().rotas(json::array({{{"caminho", "/v8/"}, {"status", 503}, {"corpo", "x"}}}));
    // This route names no host, so it answers for both. The two messages are joined by "; " in the
    // order tried, which gives the ".;" in the expected text.
    const auto falha = obter_cotacao_yahoo(cfg(), "PETR4", "Ação BR");
    EXPECT_FALSE(falha.preco);
    EXPECT_EQ(falha.texto, "O serviço " + srv().host() + " respondeu HTTP 503.; O serviço " + srv().host_reserva() +
                               " respondeu HTTP 503.");

    // Respostas sem dados não são erro: texto vazio.
    srv().rotas(json::array({rota("/v8/", "yahoo_sem_dados.json")}));
    const auto vazio = obter_cotacao_yahoo(cfg(), "PETR4", "Ação BR");
    // An empty text with no price means "no data", which a caller can tell from a failure, where
    // the text holds the reasons.
    EXPECT_FALSE(vazio.preco);
    EXPECT_EQ(vazio.texto, "");
}

TEST_F(Mercado, AcaoExteriorConvertidaPeloDolar) {
    // The dollar symbol BRL=X goes into the path percent-encoded, so the route has to be written
    // with %3D to match.
    srv().rotas(json::array(
        {rota("/v8/finance/chart/BRL%3DX", "yahoo_brl_x.json"), rota("/v8/finance/chart/AAPL", "yahoo_usd.json")}));
    const auto r = obter_cotacao_yahoo(cfg(), "aapl", "Ação exterior");
    // 100 USD × 5.0000 = 500. The second half of the test shows the unconverted 100.
    EXPECT_DOUBLE_EQ(*r.preco, 500);
    EXPECT_EQ(r.texto, "Yahoo AAPL convertido por USD/BRL 5.0000");

    // The new list replaces the old one, so BRL=X now has no route. Without a rate the price stays
    // in dollars, and the text says USD so that it is not taken for reais.
    srv().rotas(json::array({rota("/v8/finance/chart/AAPL", "yahoo_usd.json")}));
    const auto sem_dolar = obter_cotacao_yahoo(cfg(), "aapl", "Ação exterior");
    EXPECT_DOUBLE_EQ(*sem_dolar.preco, 100);
    EXPECT_EQ(sem_dolar.texto, "Yahoo AAPL USD");
}

TEST_F(Mercado, FechamentoMaisProximoDaData) {
    srv().rotas(json::array({rota("/v8/finance/chart/PETR4.SA", "yahoo_historico.json"),
                             rota("/v8/finance/chart/BTC-USD", "yahoo_historico_domingo.json")}));
    // Sábado: sexta (1 dia) vence segunda (2 dias).
    const auto r = obter_cotacao_yahoo_data(cfg(), "PETR4", "Ação BR", "2026-03-07");
    EXPECT_DOUBLE_EQ(*r.preco, 32.25);
    EXPECT_EQ(r.texto, "Yahoo histórico PETR4.SA BRL em 06/03/2026");
    const auto q = srv().pedidos().at(0)["consulta"].get<std::string>();
    // For 7 March the window runs from 5 days before (the 2nd) to midnight 6 days after (the
    // 13th), which takes in the whole of the 12th. Local midnight is computed here too, so the
    // expected query follows the machine's time zone.
    const long long p1 = meia_noite_local({std::chrono::year{2026}, std::chrono::March, std::chrono::day{2}});
    const long long p2 = meia_noite_local({std::chrono::year{2026}, std::chrono::March, std::chrono::day{13}});
    EXPECT_EQ(q, "period1=" + std::to_string(p1) + "&period2=" + std::to_string(p2) + "&interval=1d&events=history");
    // Sexta e domingo, ambos a 1 dia: fica o mais antigo.
    const auto d = obter_cotacao_yahoo_data(cfg(), "BTC", "Cripto", "2026-03-07");
    EXPECT_DOUBLE_EQ(*d.preco, 101.0);
    // Data ilegível ou vazia: nada, sem pedido.
    srv().rotas(json::array());
    // Only the ISO form is taken here: "07/03/2026" counts as unreadable. Clearing the routes
    // first also empties the log, so the check below proves that neither call reached the server.
    EXPECT_FALSE(obter_cotacao_yahoo_data(cfg(), "PETR4", "Ação BR", "07/03/2026").preco);
    EXPECT_FALSE(obter_cotacao_yahoo_data(cfg(), "PETR4", "Ação BR", "").preco);
    EXPECT_TRUE(srv().pedidos().empty());
    // Sem fechamentos no principal: tenta a reserva.
    srv().rotas(json::array({{{"host", "127.0.0.1"}, {"caminho", "/v8/"}, {"arquivo", "yahoo_historico_vazio.json"}},
                             rota("/v8/", "yahoo_historico.json")}));
    EXPECT_DOUBLE_EQ(*obter_cotacao_yahoo_data(cfg(), "PETR4", "Ação BR", "2026-03-10").preco, 34.0);
}

TEST_F(Mercado, EventosDeDividendos) {
    srv().rotas(json::array({rota("/v8/finance/chart/MXRF11.SA", "yahoo_dividendos.json")}));
    const auto ev = buscar_dividendos_yahoo(cfg(), "mxrf11", "FII");
    ASSERT_TRUE(ev);
    ASSERT_EQ(ev->size(), 2u);  // valor 0 e evento sem data ficam de fora
    EXPECT_EQ((*ev)[0].data_iso, "2026-02-09");
    EXPECT_DOUBLE_EQ((*ev)[1].valor, 0.1);
    // %7C is the encoded "|", so the request asks for dividends and splits together.
    EXPECT_EQ(srv().pedidos().at(0)["consulta"], "range=5y&interval=1d&events=div%7Csplit");

    // Falha no principal e na reserva: o erro da reserva chega a quem chamou.
    srv().rotas(json::array({{{"caminho", "/v8/"}, {"status", 500}, {"corpo", ""}}}));
    // Unlike the price functions, which turn a failure into text, this one throws. Callers must
    // catch ErroRede.
    EXPECT_THROW(buscar_dividendos_yahoo(cfg(), "MXRF11", "FII"), ErroRede);
    srv().rotas(json::array({rota("/v8/", "yahoo_sem_dados.json")}));
    // A valid answer without data gives no value and no exception, so "nothing found" stays
    // distinct from a network failure.
    EXPECT_FALSE(buscar_dividendos_yahoo(cfg(), "MXRF11", "FII"));
}

TEST_F(Mercado, FalhasDoCliente) {
    srv().rotas(json::array({{{"caminho", "/lento"}, {"atraso_ms", 3000}, {"corpo", "{}"}},
                             {{"caminho", "/invalido"}, {"corpo", "{nao e json"}},
                             {{"caminho", "/utf8"}, {"corpo", "[\"ok\"]"}}}));
    try {
        // The route waits 3000 ms and the limit is 1 s, so the time limit always comes first.
        http_get_json(cfg(), url_https(srv().host(), "/lento"), 1);
        ADD_FAILURE() << "esperava tempo esgotado";
    } catch (const ErroCertificado&) {
        ADD_FAILURE() << "tempo esgotado não é falha de certificado";
    } catch (const ErroRede& e) {
        EXPECT_EQ(std::string(e.what()), "Tempo esgotado (1 s) ao acessar " + srv().host() + ".");
    }
    // The parser's own error must not escape: a body that is not JSON reaches the caller as
    // ErroRede, like the 404 of the unknown path below.
    EXPECT_THROW(http_get_json(cfg(), url_https(srv().host(), "/invalido")), ErroRede);
    EXPECT_THROW(http_get_json(cfg(), url_https(srv().host(), "/nada")), ErroRede);
    EXPECT_EQ(http_get_json(cfg(), url_https(srv().host(), "/utf8")), json::array({"ok"}));
    // Corpo acima do limite: interrompido pelos bytes recebidos, não pelo tamanho declarado.
    try {
        // The body "{nao e json" has 11 bytes against a limit of 4. The 5 before it is the time
        // limit in seconds.
        http_get_bytes(cfg(), url_https(srv().host(), "/invalido"), "*/*", 5, 4);
        ADD_FAILURE() << "esperava corpo grande demais";
    } catch (const ErroRede& e) {
        EXPECT_NE(std::string(e.what()).find("Resposta grande demais"), std::string::npos) << e.what();
    }
    // Só https: outro protocolo é recusado antes de qualquer conexão.
    EXPECT_THROW(http_get_text(cfg(), "http://" + srv().host() + "/utf8"), ErroRede);
    // Servidor que não atende: o motivo vem em português; o texto da biblioteca só como detalhe.
    try {
        http_get_text(cfg(), "https://127.0.0.1:1/nada", 5);
        ADD_FAILURE() << "conectou numa porta fechada";
    } catch (const ErroRede& e) {
        // Just the start is compared, because the technical detail comes from the library and may
        // vary.
        EXPECT_EQ(std::string(e.what()).rfind("Falha de rede ao acessar 127.0.0.1:1: não consegui conectar ao servidor "
                                              "(detalhe técnico: ",
                                              0),
                  0u)
            << e.what();
    }
}

// Quem fecha a janela interrompe os pedidos: o que já espera um servidor lento sai sem esperar o
// tempo limite, um novo nem sai, e depois da interrupção tudo volta ao normal.
TEST_F(Mercado, PedidosInterrompidosNaoEsperamOTempoLimite) {
    // The 30 s delay is longer than the 20 s limit of the request, so without the interruption the
    // thread would end with the time-limit message, not the one expected below.
    srv().rotas(json::array({{{"caminho", "/lento"}, {"atraso_ms", 30000}, {"corpo", "{}"}},
                             {{"caminho", "/utf8"}, {"corpo", "[\"ok\"]"}}}));
    const std::string interrompida = "Busca online interrompida: a janela que a pediu foi fechada.";
    std::string falha;
    // The main thread polls this flag while the other runs, so it is atomic. The plain string
    // falha is read only after join(), which makes the access ordered.
    std::atomic<bool> acabou{false};
    std::thread pedido([&] {
        try {
            http_get_json(cfg(), url_https(srv().host(), "/lento"), 20);
        } catch (const ErroRede& e) {
            falha = e.what();
        }
        // Set on failure too, so the wait loop below ends even if the request never reaches the
        // server.
        acabou = true;
    });
    // A interrupção chega com o pedido já no servidor, esperando a resposta.
    while (srv().pedidos().empty() && !acabou) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        // The interruption lasts as long as this object lives, and the inner block sets that span.
        const InterrupcaoDosPedidos parar;
        // Joining inside the block keeps the interruption in force until the waiting request has
        // left.
        pedido.join();
        EXPECT_EQ(falha, interrompida);
        try {
            // This route answers at once, so the failure can come only from the interruption still
            // being active.
            http_get_json(cfg(), url_https(srv().host(), "/utf8"));
            ADD_FAILURE() << "esperava o pedido recusado";
        } catch (const ErroRede& e) {
            EXPECT_EQ(std::string(e.what()), interrompida);
        }
    }
    // The object has been destroyed, and the same address that was refused now answers.
    EXPECT_EQ(http_get_json(cfg(), url_https(srv().host(), "/utf8")), json::array({"ok"}));
}

TEST_F(Mercado, CertificadoNaoConfiavel) {
    srv().rotas(json::array({rota("/dados/", "bcb_1178.json")}));
    Configuracao c = cfg();
    // The server's certificate is signed by the authority in ca.pem. Trusting a different one
    // makes the handshake fail while the address and the routes stay valid.
    c.ca_bundle = srv().outra_ca().string();
    try {
        bcb_ultimo_valor(c, 1178);
        ADD_FAILURE() << "esperava falha de certificado";
    } catch (const ErroCertificado& e) {
        const std::string msg = e.what();
        // The fixed opening and the presence of a detail are checked separately, since the
        // detail's wording belongs to the library.
        EXPECT_EQ(msg.rfind("Falha de certificado SSL ao acessar a internet.", 0), 0u) << msg;
        EXPECT_NE(msg.find("Detalhe técnico: "), std::string::npos);
    }
    // Nas cotações a falha vira texto, sem lançar.
    const auto r = obter_cotacao_yahoo(c, "PETR4", "Ação BR");
    EXPECT_FALSE(r.preco);
    EXPECT_NE(r.texto.find("Falha de certificado SSL"), std::string::npos);
}

TEST_F(Mercado, TitulosDoTesouro) {
    // One file of the package fails with 500 and another is served, so the search has to go on to
    // the next address after an error.
    srv().rotas(
        json::array({rota("/ckan/api/3/action/package_show", "tesouro_pacote.json"),
                     {{"caminho", "/tesouro/falha.csv"}, {"status", 500}, {"corpo", ""}},
                     {{"caminho", "/tesouro/download/"}, {"arquivo", "tesouro_titulos.csv"}, {"tipo", "text/csv"}}}));
    const auto titulos = buscar_titulos_tesouro_direto(cfg());
    ASSERT_EQ(titulos.size(), 4u);  // só a data mais recente, sem a linha sem nome
    EXPECT_EQ(titulos[0].nome, "Tesouro IPCA+");
    // The list comes out ordered: IPCA+ before Selic, and within Selic the 2027 maturity at index
    // 2.
    EXPECT_EQ(titulos[2].nome, "Tesouro Selic");
    EXPECT_EQ(titulos[2].vencimento, "01/03/2027");
    EXPECT_DOUBLE_EQ(titulos[3].taxa, 0.0512);
    EXPECT_DOUBLE_EQ(titulos[3].preco, 17512.34);
    EXPECT_EQ(titulos[3].fonte, "Tesouro Transparente");
    const auto pedidos = srv().pedidos();
    // The package list, the file that fails and the file that works. Index 2 is therefore the
    // successful CSV download, whose Accept header differs from the JSON one.
    ASSERT_EQ(pedidos.size(), 3u);
    EXPECT_EQ(pedidos[0]["consulta"], "id=taxas-dos-titulos-ofertados-pelo-tesouro-direto");
    EXPECT_EQ(pedidos[2]["accept"], "text/csv,text/plain,*/*");

    // With false the older base dates stay in, and the 4 titles become 6.
    EXPECT_EQ(buscar_titulos_tesouro_direto(cfg(), false).size(), 6u);

    // Prefixado 2031 aplicado em 04/03: a base de 02/03 (2 dias antes) vence a de 06/03.
    const auto t =
        buscar_taxa_tesouro_contratada(cfg(), "Tesouro Prefixado / Pré-fixado", "Prefixado 2031", "", "2026-03-04");
    // Both dates are 2 days from the 4th, so distance alone would not decide: a base on or before
    // the application date scores higher than a later one, as PontuacaoDaTaxaContratada shows.
    ASSERT_TRUE(t);
    EXPECT_DOUBLE_EQ(t->taxa, 13.60);

    // Todos os arquivos falham: erro com o último motivo.
    srv().rotas(json::array(
        {rota("/ckan/", "tesouro_pacote.json"), {{"caminho", "/tesouro/"}, {"status", 500}, {"corpo", ""}}}));
    try {
        buscar_titulos_tesouro_direto(cfg());
        ADD_FAILURE();
    } catch (const ErroRede& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Não consegui buscar Tesouro Direto agora: O serviço " + srv().host() + " respondeu HTTP 500.");
    }
    // With the same failing routes this function returns no value, while the search above throws.
    EXPECT_FALSE(buscar_taxa_tesouro_contratada(cfg(), "Tesouro Selic / Pós-fixado", "", "", "2026-03-04"));
}

TEST_F(Mercado, CsvLatin1EDelimitador) {
    srv().rotas(json::array({{{"caminho", "/latin1.csv"}, {"arquivo", "tesouro_latin1.csv"}},
                             {{"caminho", "/dez.csv"}, {"arquivo", "tesouro_dez_dez.csv"}}}));
    const std::string texto = http_get_text(cfg(), url_https(srv().host(), "/latin1.csv"));
    // "Tipo Título" has 11 characters but 12 bytes in UTF-8, because "í" takes two. The match
    // shows that the Latin-1 body was converted.
    EXPECT_EQ(texto.substr(0, 12), "Tipo Título");
    const auto lat = ler_csv_tesouro(texto);
    ASSERT_EQ(lat.size(), 1u);
    EXPECT_EQ(lat[0].vencimento, "01/01/2029");
    EXPECT_EQ(lat[0].data_base, "2026-03-06");
    EXPECT_DOUBLE_EQ(lat[0].taxa, 12.5);
    EXPECT_DOUBLE_EQ(lat[0].preco, 1234.56);

    const std::string dez = http_get_text(cfg(), url_https(srv().host(), "/dez.csv"));
    EXPECT_EQ(escolher_delimitador(dez), ';');
    const auto t = ler_csv_tesouro(dez);
    ASSERT_EQ(t.size(), 2u);
    // The name contains commas and still comes back whole, which depends on ";" having been chosen
    // as the delimiter.
    EXPECT_EQ(t[1].nome, "Tesouro Renda+, a, b, c, d, e, f, g, h");
    // Two commas against one semicolon: the more frequent one wins.
    EXPECT_EQ(escolher_delimitador("a,b;c,d"), ',');
}

// Builds a title with just the fields that the scoring tests set; the others keep their defaults.
TituloTesouro titulo(std::string nome, std::string venc, std::string base, double taxa, double preco) {
    TituloTesouro t;
    t.nome = std::move(nome);
    t.vencimento = std::move(venc);
    t.data_base = std::move(base);
    t.taxa = taxa;
    t.preco = preco;
    return t;
}

TEST(Respostas, CarimbosForaDaFaixaSaoIgnorados) {
    // Three of the four closings are unusable: two stamps are far outside any calendar range, and
    // the third has a null close. The last, 1772802000, is 13:00 UTC on 6 March 2026 and pairs
    // with 3.0, so stamps and closings must keep their positions when entries are skipped.
    const auto j = json::parse(R"({"chart":{"result":[{"meta":{"currency":"BRL"},
        "timestamp":[1e300, -5e18, 1772802000.5, 1772802000],
        "indicators":{"quote":[{"close":[1.0, 2.0, null, 3.0]}]},
        "events":{"dividends":{"a":{"amount":0.5,"date":1e300},"b":{"amount":0.5,"date":"x"},
                               "c":{"amount":0.5,"date":1772802000}}}}]}})");
    using namespace std::chrono;
    const auto f = ler_fechamento_mais_proximo(j, year_month_day{year{2026}, March, day{6}});
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->fechamento, 3.0);
    const auto d = ler_dividendos(j);
    ASSERT_TRUE(d);
    // Only "c" remains: "a" has a date out of range and "b" has text where a number is expected.
    ASSERT_EQ(d->size(), 1u);
    // The meta block holds a currency but no price, which gives no value instead of zero.
    EXPECT_EQ(ler_bloco_preco(j).first, std::nullopt);
    // In the central bank series, a value that is not a number or a body that is not a list is an
    // error, not an empty result.
    EXPECT_THROW(ler_serie_bcb(json::parse(R"([{"data":"01/01/2026","valor":"abc"}])")), ErroRede);
    EXPECT_THROW(ler_serie_bcb(json::parse(R"({"erro":1})")), ErroRede);
}

TEST(Tesouro, RecursosCandidatos) {
    // The planilha passes because its address contains "Download", PRECO.CSV by its ending and the
    // last by its format, in any letter case. The PDF has none of these marks, and the fourth has
    // no address.
    const auto pacote = json::parse(R"({"result":{"resources":[
        {"format":"PDF","url":"https://x/dicionario.pdf"},
        {"format":"XLSX","url":"https://x/Download/planilha"},
        {"format":"","url":"https://x/PRECO.CSV"},
        {"format":"csv","url":""},
        {"format":"text/CSV","url":"https://x/a"}]}})");
    EXPECT_EQ(recursos_candidatos_tesouro(pacote),
              (std::vector<std::string>{"https://x/Download/planilha", "https://x/PRECO.CSV", "https://x/a"}));
    // Nenhum com cara de CSV: todos os que têm endereço.
    const auto sem_csv = json::parse(R"({"result":{"resources":[{"format":"PDF","url":"https://x/d.pdf"},
        {"format":"ZIP","url":"https://x/e.zip"}]}})");
    EXPECT_EQ(recursos_candidatos_tesouro(sem_csv).size(), 2u);
    // A list in place of the expected object gives no candidates and does not throw.
    EXPECT_TRUE(recursos_candidatos_tesouro(json::parse("[1,2]")).empty());
}

TEST(Tesouro, NumerosEDatas) {
    // With a comma present, points are thousands separators: "1.234,56" gives 1234.56. Without one
    // the point is decimal, so "12.5" stays 12.5. Empty or unreadable text gives 0, which callers
    // cannot tell from a real zero.
    const struct {
        const char* texto;
        double valor;
    } casos[] = {{"1.234,56", 1234.56}, {"6,12%", 6.12}, {"R$ 15.000,00", 15000}, {"12.5", 12.5}, {"", 0}, {"abc", 0},
                 {" 13,45 ", 13.45}};
    for (const auto& c : casos) EXPECT_DOUBLE_EQ(_numero_tesouro(c.texto), c.valor) << c.texto;
    using namespace std::chrono;
    const year_month_day esperado{year{2026}, March, day{6}};
    for (const char* d : {"06/03/2026", "2026-03-06", "06-03-2026", "2026/03/06", "06/03/2026 10:00"})
        EXPECT_EQ(_data_tesouro_para_date(d), esperado) << d;
    // The form is right but the day does not exist, so the calendar is checked as well. The next
    // case fails for lacking two-digit day and month.
    EXPECT_FALSE(_data_tesouro_para_date("31/02/2026"));
    EXPECT_FALSE(_data_tesouro_para_date("6/3/2026"));
}

TEST(Tesouro, PontuacaoDoCache) {
    const std::vector<TituloTesouro> cache{titulo("Tesouro Selic", "01/03/2027", "06/03/2026", 0.03, 17801.10),
                                           titulo("Tesouro Selic", "01/03/2029", "06/03/2026", 0.05, 17512.34)};
    const std::string tipo = "Tesouro Selic / Pós-fixado";
    // The type agrees but the year does not (2027 against 2029), which leaves 25, below the
    // minimum of 70 needed to be chosen.
    EXPECT_EQ(pontuar_titulo_cache(tipo, "Tesouro Selic 2029", "01/03/2029", cache[0]), 25);
    EXPECT_EQ(pontuar_titulo_cache(tipo, "Tesouro Selic 2029", "01/03/2029", cache[1]), 198);
    // The maturity is compared as text: the ISO form of the same day loses 48 points (198 − 150),
    // though the year still agrees.
    EXPECT_EQ(pontuar_titulo_cache(tipo, "Tesouro Selic 2029", "2029-03-01", cache[1]), 150);
    EXPECT_EQ(escolher_titulo_cache(tipo, "Tesouro Selic 2029", "01/03/2029", cache)->vencimento, "01/03/2029");
    // Sem ano: só o tipo (80) já passa do mínimo de 70; o primeiro em ordem vence o empate.
    EXPECT_EQ(escolher_titulo_cache(tipo, "Minha reserva", "", cache)->vencimento, "01/03/2027");
    // The cache holds only Selic titles, so none reaches the minimum and the result is empty, not
    // the least bad match.
    EXPECT_FALSE(escolher_titulo_cache("Tesouro IPCA+ / Híbrido", "IPCA", "", cache));
    EXPECT_FALSE(escolher_titulo_cache("CDB", "Tesouro Selic", "", cache));
    // The year may be glued to letters and may come from any text in the list. Below, 2100 and
    // 3019 show that other four-digit numbers are not taken as years.
    EXPECT_EQ(_ano_no_texto({"TESOURO SELIC", "X2029Y"}), "2029");
    EXPECT_EQ(_ano_no_texto({"IPCA 2100", "3019"}), "");
}

TEST(Tesouro, PontuacaoDaTaxaContratada) {
    using namespace std::chrono;
    const std::vector<TituloTesouro> titulos{titulo("Tesouro Selic", "01/03/2029", "01/03/2026", 0.05, 0),
                                             titulo("Tesouro Selic", "01/03/2029", "05/03/2026", 0.06, 0)};
    const year_month_day alvo{year{2026}, March, day{4}};
    // The base is 3 days before the 4th: 300000 − 3 = 299997, for a total of 301017.
    EXPECT_EQ(pontuar_titulo_contratado("Tesouro Selic / Pós-fixado", "", alvo, titulos[0]), 1000 + 299997 + 20);
    // One day after: 100000 − 1 = 99999, for a total of 101019. The nearer date loses because a
    // base after the application date starts from a much lower figure.
    EXPECT_EQ(pontuar_titulo_contratado("Tesouro Selic / Pós-fixado", "", alvo, titulos[1]), 1000 + 99999 + 20);
    EXPECT_EQ(escolher_titulo_contratado("Tesouro Direto", "Selic", "", "2026-03-04", titulos)->data_base,
              "01/03/2026");
    // A year in the name works as a requirement: both titles mature in 2029, so asking for 2031
    // gives nothing, however good the date score.
    EXPECT_FALSE(escolher_titulo_contratado("Tesouro Direto", "Selic 2031", "", "2026-03-04", titulos));
}

}  // namespace
}  // namespace quillora
