// Cliente HTTPS dos serviços de mercado: só GET, só https, verificação de certificado sempre
// ligada (contra o pacote de certificados configurado ou o repositório do sistema), tempo limite
// por pedido e corpo da resposta limitado em bytes recebidos.
//
// Cada pedido usa seu próprio handle, então pode ser chamado de várias threads ao mesmo tempo (o
// trabalhador online busca cotações em paralelo); o único estado comum é o pedido de interrupção
// de quem fecha a janela (InterrupcaoDosPedidos).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include "invest/json.h"

namespace quillora {

struct Configuracao;

// Falha de um pedido (tempo esgotado, status HTTP, corpo ilegível); what() é o texto mostrado.
class ErroRede : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Falha de TLS (certificado não confiável, pacote ausente...); what() começa pela mensagem fixa.
class ErroCertificado : public ErroRede {
public:
    using ErroRede::ErroRede;
};

// Configuração TLS de um pedido: o pacote de certificados a usar, ou vazio para o do sistema.
struct ContextoTls {
    std::string ca_bundle;
};

// Returns the TLS settings: the configured CA bundle when that file exists, else the system store.
ContextoTls ssl_contexto_seguro(const Configuracao& config);

// Returns "https://" + host + caminho (the host may carry ":port").
std::string url_https(std::string_view host, std::string_view caminho);
// Returns the text percent-encoded, keeping letters, digits, "-._~" and "/".
std::string codificar_url(std::string_view texto);
// Returns the host part of an address ("" when it has none).
std::string host_da_url(std::string_view url);

// Limites do corpo: o JSON dos serviços tem poucos KB; o CSV completo do Tesouro passa de 10 MB.
inline constexpr std::size_t LIMITE_JSON_BYTES = std::size_t{8} << 20;
inline constexpr std::size_t LIMITE_TEXTO_BYTES = std::size_t{64} << 20;

// While one of these lives, every request of the process stops: one already on the network fails
// within about a second, and a new one fails at once, both with ErroRede. Whoever closes a window
// whose background task is still waiting on slow servers uses it so that the wait for the task ends
// now instead of after each request's time-out. Any thread.
class InterrupcaoDosPedidos {
public:
    InterrupcaoDosPedidos();
    ~InterrupcaoDosPedidos();
    InterrupcaoDosPedidos(const InterrupcaoDosPedidos&) = delete;
    InterrupcaoDosPedidos& operator=(const InterrupcaoDosPedidos&) = delete;
};

// Returns the raw body of a GET; raises ErroCertificado on a TLS failure and ErroRede on any
// other failure (time-out, HTTP status 400 or above, body over the limit, requests stopped).
std::string http_get_bytes(const Configuracao& config, const std::string& url, std::string_view accept, int timeout_s,
                           std::size_t limite_bytes);

// Returns the parsed JSON of a GET (invalid UTF-8 bytes dropped); raises as http_get_bytes and
// ErroRede when the body is not JSON.
nlohmann::json http_get_json(const Configuracao& config, const std::string& url, int timeout_s = 12);

// Returns the body of a GET as UTF-8 text (BOM removed; Latin-1 when not valid UTF-8); raises as
// http_get_bytes.
std::string http_get_text(const Configuracao& config, const std::string& url, int timeout_s = 18);

// Returns the bytes as UTF-8 text: a leading BOM removed; Latin-1 when they are not valid UTF-8.
std::string decodificar_texto(std::string bytes);

// Returns the text with every invalid UTF-8 sequence removed.
std::string descartar_utf8_invalido(std::string_view bytes);

}  // namespace quillora
