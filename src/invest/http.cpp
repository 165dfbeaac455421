/*
 * Performs HTTPS GET requests through libcurl, bounded in time and size, and turns the bytes into
 * JSON or text. http_get_bytes does the whole transfer with a new handle for each call;
 * http_get_json and http_get_text call it and then repair or convert the encoding. Failures come
 * out as ErroRede or ErroCertificado with a message for the user. The state shared between threads
 * is the one-time libcurl start-up and the interruption counter, which InterrupcaoDosPedidos
 * raises and lowers and which both blocks new requests and aborts running ones.
 */
#include "invest/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/caminhos.h"
#include "core/configuracao.h"
#include "core/texto.h"

namespace quillora {

namespace {

constexpr std::string_view USER_AGENT = "Mozilla/5.0 Quillora/1.0";
// Ends in an open phrase because http_get_bytes appends libcurl's own error text to it.
constexpr std::string_view MENSAGEM_TLS =
    "Falha de certificado SSL ao acessar a internet. Instale ou atualize o pacote de certificados CA do "
    "sistema (ou o arquivo indicado em ca_bundle nas configurações) e tente novamente. Detalhe técnico: ";

// What a failed connection means, in Portuguese: the library's own text is in English and goes
// only into the technical detail at the end of the message.
std::string motivo_da_conexao(CURLcode r) {
    switch (r) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "o endereço não foi encontrado (o computador está sem internet?)";
        case CURLE_COULDNT_CONNECT:
            return "não consegui conectar ao servidor";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return "a conexão caiu no meio da resposta";
        case CURLE_GOT_NOTHING:
            return "o servidor fechou a conexão sem responder";
        // Also reached when a redirect points to another protocol, since the transfer allows https
        // only.
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return "o endereço não é um https válido";
        default:
            return fmt::format("a conexão falhou (código {})", static_cast<int>(r));
    }
}

// The global start-up must finish before any handle is created, and older libcurl versions do not
// allow it to run concurrently. call_once makes simultaneous first requests wait for the one that
// runs it.
void iniciar_curl() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Receives the response during the transfer. limite must be set before the request starts, since
// the default of 0 refuses the first byte.
struct Corpo {
    std::string dados;
    std::size_t limite = 0;
    bool estourou = false;
};

// Conta os bytes realmente recebidos; o tamanho declarado pelo servidor não é confiável.
size_t escrever(char* ptr, size_t tamanho, size_t n, void* usuario) {
    auto* corpo = static_cast<Corpo*>(usuario);
    const size_t total = tamanho * n;
    // A chunk that would pass the limit is discarded whole: with a limit of 10 and 8 bytes stored,
    // 2 more are accepted and 3 are refused. Returning fewer bytes than offered makes libcurl fail
    // with a generic write error, so estourou records the real reason.
    if (corpo->dados.size() + total > corpo->limite) {
        corpo->estourou = true;
        return 0;  // interrompe a transferência
    }
    corpo->dados.append(ptr, total);
    return total;
}

// Separates certificate and TLS set-up failures, which the user may solve by updating the CA
// certificates, from ordinary network errors.
bool erro_de_tls(CURLcode c) {
    switch (c) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return true;
        default:
            return false;
    }
}

// Quantas interrupções estão de pé: o teste é barato e vale para as threads internas das
// operações que buscam em paralelo, que não sabem quem as pediu.
std::atomic<int> interrupcoes{0};

bool pedidos_interrompidos() {
    return interrupcoes.load() > 0;
}

constexpr std::string_view MENSAGEM_INTERROMPIDO = "Busca online interrompida: a janela que a pediu foi fechada.";

// Chamada pela libcurl durante o pedido (também parado, esperando o servidor, cerca de uma vez
// por segundo); um valor diferente de zero aborta a transferência.
int conferir_interrupcao(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return pedidos_interrompidos() ? 1 : 0;
}

// These deleters let unique_ptr release the libcurl objects on every exit from http_get_bytes,
// including its many throws.
struct LiberaCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// A counter, not a flag, lets interruptions overlap: with two objects alive it is 2, destroying
// one leaves 1, and requests stay blocked until it returns to 0. The effect covers the whole
// process, not just the thread that created the object.
InterrupcaoDosPedidos::InterrupcaoDosPedidos() {
    ++interrupcoes;
}

InterrupcaoDosPedidos::~InterrupcaoDosPedidos() {
    --interrupcoes;
}

ContextoTls ssl_contexto_seguro(const Configuracao& config) {
    ContextoTls ctx;
    if (!config.ca_bundle.empty()) {
        std::error_code ec;
        // A configured path that is not an existing regular file is ignored, leaving ca_bundle
        // empty so that libcurl keeps its default certificates. The error_code form keeps a failed
        // file check from throwing.
        if (std::filesystem::is_regular_file(caminho_utf8(config.ca_bundle), ec)) ctx.ca_bundle = config.ca_bundle;
    }
    return ctx;
}

// Joins the parts as they are: caminho must bring its own leading "/" and already be escaped.
std::string url_https(std::string_view host, std::string_view caminho) {
    return "https://" + std::string(host) + std::string(caminho);
}

// Works byte by byte, so a UTF-8 "ç" becomes "%C3%A7". The slash is kept, which suits paths; "?",
// "=" and "&" are escaped, so this must not be applied to a URL that already has its query.
std::string codificar_url(std::string_view texto) {
    std::string saida;
    for (const char ch : texto) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            saida.push_back(ch);
        } else {
            saida += fmt::format("%{:02X}", c);
        }
    }
    return saida;
}

// Keeps what lies between "://" and the first "/", "?" or "#", a port included. Here it only
// serves to name the server in error messages.
std::string host_da_url(std::string_view url) {
    const size_t ini = url.find("://");
    if (ini == std::string_view::npos) return "";
    const std::string_view resto = url.substr(ini + 3);
    return std::string(resto.substr(0, resto.find_first_of("/?#")));
}

std::string http_get_bytes(const Configuracao& config, const std::string& url, std::string_view accept, int timeout_s,
                           std::size_t limite_bytes) {
    // Checked before any work so that a loop of requests stops at once, without opening a new
    // connection each time.
    if (pedidos_interrompidos()) throw ErroRede(std::string(MENSAGEM_INTERROMPIDO));
    iniciar_curl();
    std::unique_ptr<CURL, LiberaCurl> curl(curl_easy_init());
    if (!curl) throw ErroRede("Não consegui preparar a conexão com a internet.");
    const std::string host = host_da_url(url);
    const ContextoTls tls = ssl_contexto_seguro(config);

    Corpo corpo;
    corpo.limite = limite_bytes;
    // Starts zeroed because its first byte later tells whether libcurl wrote a detailed message;
    // if not, the generic text for the code is used.
    char detalhe[CURL_ERROR_SIZE] = {0};
    const std::string cabecalho_accept = "Accept: " + std::string(accept);
    // libcurl stores the pointer to this list without copying it, so the list must live until the
    // transfer ends.
    std::unique_ptr<curl_slist, LiberaLista> cabecalhos(curl_slist_append(nullptr, cabecalho_accept.c_str()));
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for timeouts, which is not sound in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Só https, inclusive em redirecionamentos: endereços vindos das respostas não podem levar a
    // outro protocolo.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name, in addition to the chain check
    // above.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!tls.ca_bundle.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, tls.ca_bundle.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(USER_AGENT).c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    // The total time includes connecting, so both share one limit. timeout_s must be positive,
    // since libcurl reads a total of 0 as no limit.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_s) * 1000L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_s) * 1000L);
    // Refuses early when the server declares too large a size; escrever covers undeclared or false
    // sizes.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limite_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, escrever);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &corpo);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalhe);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, conferir_interrupcao);
    // libcurl calls the progress function only when this is off. Without it, an interruption would
    // not abort a transfer already running.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    const CURLcode r = curl_easy_perform(c);
    if (r != CURLE_OK) {
        const std::string texto = detalhe[0] ? std::string(detalhe) : std::string(curl_easy_strerror(r));
        // The causes are tested from the most specific to the general one, so interruption, TLS,
        // timeout and size get their own messages before the generic network failure.
        if (r == CURLE_ABORTED_BY_CALLBACK && pedidos_interrompidos())
            throw ErroRede(std::string(MENSAGEM_INTERROMPIDO));
        if (erro_de_tls(r)) throw ErroCertificado(std::string(MENSAGEM_TLS) + texto);
        if (r == CURLE_OPERATION_TIMEDOUT)
            throw ErroRede(fmt::format("Tempo esgotado ({} s) ao acessar {}.", timeout_s, host));
        if (corpo.estourou || r == CURLE_FILESIZE_EXCEEDED)
            throw ErroRede(fmt::format("Resposta grande demais de {} (limite de {} MB).", host, limite_bytes >> 20));
        throw ErroRede(
            fmt::format("Falha de rede ao acessar {}: {} (detalhe técnico: {}).", host, motivo_da_conexao(r), texto));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // libcurl reports success for any complete HTTP exchange, error pages included, so the status
    // must be checked separately.
    if (status >= 400) throw ErroRede(fmt::format("O serviço {} respondeu HTTP {}.", host, status));
    // The explicit move is needed because a member of a local object is not moved automatically on
    // return; without it the whole body would be copied.
    return std::move(corpo.dados);
}

// Copies valid UTF-8 sequences and drops the bytes that belong to none. The lead byte gives the
// number of continuation bytes n, the first bits of the code point and the smallest code point
// that length may encode. For E2 82 AC, n is 2 and cp goes from 2 to 0x82 to 0x20AC, the euro
// sign.
std::string descartar_utf8_invalido(std::string_view b) {
    std::string saida;
    saida.reserve(b.size());
    size_t i = 0;
    while (i < b.size()) {
        const auto c = static_cast<unsigned char>(b[i]);
        size_t n = 0;
        unsigned minimo = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            saida.push_back(b[i]);
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1Fu;
            minimo = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0Fu;
            minimo = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07u;
            minimo = 0x10000;
        } else {
            // Stray continuation bytes and leads that can never start a valid sequence (C0, C1, F5
            // and above) are skipped one at a time.
            ++i;
            continue;
        }
        // i + n is the index of the last byte needed, so a sequence cut off by the end of the text
        // is rejected before it is read.
        bool ok = i + n < b.size();
        size_t k = 1;
        if (ok) {
            for (; k <= n; ++k) {
                const auto d = static_cast<unsigned char>(b[i + k]);
                if ((d & 0xC0u) != 0x80u) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (d & 0x3Fu);
            }
        }
        // Rejects overlong forms, such as E0 80 80, which decodes to 0 although three bytes start
        // at 0x800, as well as surrogates and values above the Unicode maximum.
        if (ok && (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            saida.append(b.substr(i, n + 1));
            i += n + 1;
        } else {
            // In C3 41, for example, C3 is dropped and the letter "A" survives.
            ++i;  // descarta só o byte inicial; os seguintes são examinados de novo
        }
    }
    return saida;
}

nlohmann::json http_get_json(const Configuracao& config, const std::string& url, int timeout_s) {
    const std::string bruto =
        http_get_bytes(config, url, "application/json,text/plain,*/*", timeout_s, LIMITE_JSON_BYTES);
    try {
        // The parser rejects invalid UTF-8 inside strings, so cleaning first keeps one bad byte
        // from losing the whole answer. Parser errors become ErroRede, giving callers the same
        // error type as a failed request.
        return nlohmann::json::parse(descartar_utf8_invalido(bruto));
    } catch (const nlohmann::json::exception&) {
        throw ErroRede(fmt::format("Resposta inválida de {}: não é JSON.", host_da_url(url)));
    }
}

std::string decodificar_texto(std::string bruto) {
    // The byte order mark is removed first; as valid UTF-8 it would pass the next check and stay
    // glued to the first field of the text.
    if (bruto.size() >= 3 && bruto.compare(0, 3, "\xEF\xBB\xBF") == 0) bruto.erase(0, 3);
    if (utf8_valido(bruto)) return bruto;
    // Text that is not valid UTF-8 is taken as Latin-1 as a whole, so a lone byte E7 becomes "ç".
    // Nothing is discarded, unlike in the JSON path.
    return latin1_para_utf8(bruto);
}

std::string http_get_text(const Configuracao& config, const std::string& url, int timeout_s) {
    return decodificar_texto(http_get_bytes(config, url, "text/csv,text/plain,*/*", timeout_s, LIMITE_TEXTO_BYTES));
}

}  // namespace quillora
