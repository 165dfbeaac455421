// Leitor de xlsx: pacote ZIP (libzip), XML das partes (pugixml), tipos de célula e datas.
//
// A aba e os textos compartilhados são lidos em fluxo: o membro é inflado em blocos, e o XML
// é entregue ao pugixml em fragmentos de algumas linhas (ou textos) por vez. Assim a memória do
// DOM fica limitada ao fragmento, não ao membro inteiro, e a leitura para assim que a aba passa
// do limite de linhas. As partes pequenas (pasta, relações, estilos) são lidas inteiras, ainda
// assim contadas pelos bytes inflados.
#include "importadores/xlsx.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <stdexcept>
#include <utility>

#include "importadores/zip_seguro.h"

namespace quillora {

namespace {

// Flags of every parse: the predefined and numeric entities only (pugixml never reads a DTD or
// expands a declared entity), and a text made only of blanks kept when it is an element's only
// content (<t xml:space="preserve"> </t> is a real space).
constexpr unsigned FLAGS_XML = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;

constexpr std::size_t BLOCO_INFLADO = 256 * 1024;
constexpr std::size_t FRAGMENTO_XML = 1024 * 1024;
// One row or one shared string, as XML. A real one is far smaller (16,384 cells, or 32,767
// characters of text); the bound keeps the DOM of a single hostile item from growing with the
// whole member.
constexpr std::size_t ITEM_MAXIMO = 4 * 1024 * 1024;
constexpr std::size_t COLUNAS_MAXIMAS = 16384;     // XFD, the last column a workbook can have
constexpr std::size_t LINHAS_POSSIVEIS = 1048576;  // the last row a workbook can have
constexpr double ULTIMO_DIA = 2958465.0;           // 9999-12-31, in days since 1899-12-30

std::string em_mb(std::uint64_t bytes) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return b;
}

std::string_view nome_local(const char* nome) {
    std::string_view n(nome);
    const auto p = n.rfind(':');
    return p == std::string_view::npos ? n : n.substr(p + 1);
}

pugi::xml_node filho(pugi::xml_node no, std::string_view local) {
    for (pugi::xml_node f = no.first_child(); f; f = f.next_sibling())
        if (f.type() == pugi::node_element && nome_local(f.name()) == local) return f;
    return {};
}

// Attribute of a relationship id, whatever prefix the writer gave the namespace ("r:id").
const char* atributo_id_relacao(pugi::xml_node no) {
    for (pugi::xml_attribute a = no.first_attribute(); a; a = a.next_attribute()) {
        std::string_view n(a.name());
        if (n.size() > 3 && n.substr(n.size() - 3) == ":id") return a.value();
    }
    return "";
}

std::string_view aparar(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

template <class T>
bool ler_inteiro(std::string_view s, T& saida) {
    s = aparar(s);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), saida);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ler_real(std::string_view s, double& saida) {
    s = aparar(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), saida);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(saida);
}

int valor_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void anexar_utf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Appends a cell text, undoing the _xHHHH_ escapes workbooks use for characters XML cannot
// carry (a line break written by Excel arrives as _x000D_; a literal "_x" is written _x005F_x).
void anexar_texto_ooxml(std::string& destino, std::string_view t) {
    if (t.find("_x") == std::string_view::npos) {
        destino.append(t);
        return;
    }
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] == '_' && i + 6 < t.size() && t[i + 1] == 'x' && t[i + 6] == '_') {
            unsigned cp = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const int h = valor_hex(t[i + k]);
                if (h < 0) {
                    ok = false;
                    break;
                }
                cp = cp * 16 + static_cast<unsigned>(h);
            }
            if (ok && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                anexar_utf8(destino, cp);
                i += 7;
                continue;
            }
        }
        destino += t[i++];
    }
}

// Text of a shared or inline string: its own <t>, or the <t> of each rich-text run. Phonetic
// runs (<rPh>) are a reading aid, not part of the text.
void texto_de_item(pugi::xml_node item, std::string& destino) {
    for (pugi::xml_node f = item.first_child(); f; f = f.next_sibling()) {
        if (f.type() != pugi::node_element) continue;
        const auto n = nome_local(f.name());
        if (n == "t") {
            anexar_texto_ooxml(destino, f.text().get());
        } else if (n == "r") {
            if (pugi::xml_node t = filho(f, "t")) anexar_texto_ooxml(destino, t.text().get());
        }
    }
}

// ---- Package --------------------------------------------------------------------------------

struct FechaZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FechaMembro {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Streams one member, block by block, counting the bytes the inflater really produces. The
// function receives each block and answers false to stop early.
void inflar(zip_t* z, zip_uint64_t indice, const std::string& nome, std::uint64_t limite,
            const std::function<bool(const char*, std::size_t)>& bloco) {
    std::unique_ptr<zip_file_t, FechaMembro> f(zip_fopen_index(z, indice, 0));
    if (!f) throw ErroXlsx("Não consegui abrir '" + nome + "' dentro do arquivo (membro corrompido ou cifrado).");
    std::string buf(BLOCO_INFLADO, '\0');
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), buf.data(), buf.size());
        if (n < 0) throw ErroXlsx("O conteúdo de '" + nome + "' está corrompido dentro do arquivo.");
        if (n == 0) return;
        total += static_cast<std::uint64_t>(n);
        if (total > limite)
            throw ErroXlsx("O conteúdo de '" + nome + "' passa de " + em_mb(limite) +
                           " MB descomprimido -- recusado por segurança.");
        if (!bloco(buf.data(), static_cast<std::size_t>(n))) return;
    }
}

// Normalises a part name taken from inside the package: "." and ".." resolved, "/" at the start
// meaning the package root. Anything that could leave the package (a climb above the root, a
// scheme or drive, a backslash) is refused: these names are only ever looked up in the ZIP
// directory, but a file that writes them is not a workbook to trust.
std::string normalizar_parte(const std::string& base_dir, std::string_view alvo) {
    if (alvo.empty() || alvo.find('\\') != std::string_view::npos || alvo.find(':') != std::string_view::npos ||
        alvo.find('\0') != std::string_view::npos)
        throw ErroXlsx("O arquivo aponta para um caminho inválido dentro do pacote.");
    std::string caminho = alvo.front() == '/' ? std::string(alvo) : base_dir + std::string(alvo);
    std::vector<std::string> partes;
    std::size_t i = 0;
    while (i <= caminho.size()) {
        const std::size_t j = std::min(caminho.find('/', i), caminho.size());
        std::string seg = caminho.substr(i, j - i);
        i = j + 1;
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            if (partes.empty()) throw ErroXlsx("O arquivo aponta para um caminho fora do pacote -- recusado.");
            partes.pop_back();
            continue;
        }
        partes.push_back(std::move(seg));
    }
    std::string r;
    for (const auto& p : partes) r += (r.empty() ? "" : "/") + p;
    if (r.empty()) throw ErroXlsx("O arquivo aponta para um caminho inválido dentro do pacote.");
    return r;
}

std::string pasta_de(const std::string& parte) {
    const auto p = parte.rfind('/');
    return p == std::string::npos ? std::string() : parte.substr(0, p + 1);
}

struct Relacao {
    std::string tipo;
    std::string alvo;  // normalised part name; empty for an external target
};

// ---- Number formats ---------------------------------------------------------------------------

enum class Formato : std::uint8_t { geral, data, hora, data_hora };

Formato formato_embutido(unsigned id) {
    if (id >= 14 && id <= 17) return Formato::data;
    if (id >= 18 && id <= 21) return Formato::hora;
    if (id == 22) return Formato::data_hora;
    if (id >= 27 && id <= 36) return Formato::data;
    if (id >= 45 && id <= 47) return Formato::hora;
    if (id >= 50 && id <= 58) return Formato::data;
    return Formato::geral;
}

// A custom format is a date or time when it uses d, m, y, h or s outside quoted text, escaped
// characters, fill/space markers and bracketed sections ([Red], [$-416]); bracketed elapsed
// time ([h], [mm], [ss]) counts as time. An "m" is minutes next to hours or seconds, else month.
Formato classificar_formato(std::string_view f) {
    bool data = false, hora = false, mes = false;
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '"') {
            const auto fim = f.find('"', i + 1);
            if (fim == std::string_view::npos) break;
            i = fim;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const auto fim = f.find(']', i + 1);
            if (fim == std::string_view::npos) break;
            const auto dentro = f.substr(i + 1, fim - i - 1);
            if (!dentro.empty() && dentro.find_first_not_of("hHmMsS") == std::string_view::npos) hora = true;
            i = fim;
        } else {
            switch (c) {
                case 'd':
                case 'D':
                case 'y':
                case 'Y':
                    data = true;
                    break;
                case 'h':
                case 'H':
                case 's':
                case 'S':
                    hora = true;
                    break;
                case 'm':
                case 'M':
                    mes = true;
                    break;
                default:
                    break;
            }
        }
    }
    if (mes && !hora) data = true;
    if (data && hora) return Formato::data_hora;
    if (data) return Formato::data;
    if (hora) return Formato::hora;
    return Formato::geral;
}

// ---- Streaming over repeated elements -----------------------------------------------------------

bool fim_de_nome(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

// Feeds pugixml the children named `item` of the first element named `conteiner` of a member,
// a fragment of whole items at a time. The callback answers false to stop the whole read.
class FluxoItens {
public:
    FluxoItens(std::string conteiner, std::string item, std::string rotulo, std::function<bool(pugi::xml_node)> tratar)
        : conteiner_(std::move(conteiner)),
          item_(std::move(item)),
          rotulo_(std::move(rotulo)),
          tratar_(std::move(tratar)) {}

    // Returns false once the read is over (end of the container or stopped by the callback).
    bool receber(const char* dados, std::size_t n) {
        if (acabou_) return false;
        buf_.append(dados, n);
        if (!dentro_ && !achar_conteiner()) return true;
        if (acabou_) return false;
        if (buf_.size() >= FRAGMENTO_XML) consumir(false);
        return !acabou_;
    }

    // Called after the last block of the member.
    void terminar() {
        if (acabou_) return;
        if (!dentro_) {
            // A part without the container (a chart sheet, an empty string table) holds nothing.
            acabou_ = true;
            return;
        }
        consumir(true);
        if (!acabou_) throw ErroXlsx(rotulo_ + " está incompleto ou corrompido (XML inválido).");
    }

private:
    // Finds the container's start tag; keeps the prefix its writer used (x:sheetData).
    bool achar_conteiner() {
        while (true) {
            // What was scanned before the container is dropped: it holds nothing the reader uses.
            const auto lt = buf_.find('<', busca_);
            if (lt == std::string::npos) {
                buf_.clear();
                busca_ = 0;
                return false;
            }
            std::size_t fim = lt + 1;
            while (fim < buf_.size() && !fim_de_nome(buf_[fim])) ++fim;
            if (fim >= buf_.size()) {
                if (fim - lt > 64 * 1024) throw ErroXlsx(rotulo_ + " está corrompido (XML inválido).");
                buf_.erase(0, lt);
                busca_ = 0;
                return false;
            }
            const std::string_view nome(buf_.data() + lt + 1, fim - lt - 1);
            const auto dois = nome.rfind(':');
            const auto local = dois == std::string_view::npos ? nome : nome.substr(dois + 1);
            if (local != conteiner_) {
                busca_ = fim;
                continue;
            }
            // End of the start tag, quotes respected.
            char aspas = 0;
            std::size_t k = fim;
            for (; k < buf_.size(); ++k) {
                const char c = buf_[k];
                if (aspas) {
                    if (c == aspas) aspas = 0;
                } else if (c == '"' || c == '\'') {
                    aspas = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (k >= buf_.size()) {
                if (k - lt > 64 * 1024) throw ErroXlsx(rotulo_ + " está corrompido (XML inválido).");
                buf_.erase(0, lt);
                busca_ = 0;
                return false;
            }
            prefixo_ = dois == std::string_view::npos ? std::string() : std::string(nome.substr(0, dois + 1));
            marca_item_ = "<" + prefixo_ + item_;
            marca_fim_ = "</" + prefixo_ + conteiner_;
            dentro_ = true;
            if (buf_[k - 1] == '/') acabou_ = true;  // <sheetData/>
            buf_.erase(0, k + 1);
            return true;
        }
    }

    // Start of the last item of the buffer at or after `desde` (never position 0: the item there
    // may still be open), or 0 when there is none.
    std::size_t ultima_marca_item(std::size_t desde) const {
        std::size_t p = buf_.size();
        while (p > desde && p > 0) {
            p = buf_.rfind(marca_item_, p - 1);
            if (p == std::string::npos || p < desde || p == 0) return 0;
            const std::size_t depois = p + marca_item_.size();
            if (depois < buf_.size() && fim_de_nome(buf_[depois])) return p;
        }
        return 0;
    }

    // Parses the whole items at the front of the buffer. The scan resumes where the previous one
    // stopped (less a marker's length), so one huge item costs linear time, not quadratic.
    void consumir(bool final) {
        const std::size_t recuo = std::max(marca_fim_.size(), marca_item_.size()) + 1;
        const std::size_t desde = varrido_ > recuo ? varrido_ - recuo : 0;
        std::size_t corte;
        const auto fim = buf_.find(marca_fim_, desde);
        if (fim != std::string::npos) {
            corte = fim;
            acabou_ = true;
        } else if (final) {
            return;  // the container never closes: corrupt
        } else {
            corte = ultima_marca_item(desde);
            if (corte == 0) {  // one item larger than a fragment: wait for its end
                if (buf_.size() > ITEM_MAXIMO)
                    throw ErroXlsx(rotulo_ + " tem uma linha ou um texto com mais de " + em_mb(ITEM_MAXIMO) +
                                   " MB -- recusado por segurança.");
                varrido_ = buf_.size();
                return;
            }
        }
        analisar(corte);
        buf_.erase(0, corte);
        varrido_ = buf_.size();
    }

    void analisar(std::size_t n) {
        if (n == 0) return;
        pugi::xml_document doc;
        const auto r = doc.load_buffer_inplace(buf_.data(), n, FLAGS_XML | pugi::parse_fragment, pugi::encoding_utf8);
        if (!r) throw ErroXlsx(rotulo_ + " está corrompido (XML inválido).");
        for (pugi::xml_node f = doc.first_child(); f; f = f.next_sibling()) {
            if (f.type() != pugi::node_element || nome_local(f.name()) != item_) continue;
            if (!tratar_(f)) {
                acabou_ = true;
                return;
            }
        }
    }

    std::string conteiner_, item_, rotulo_;
    std::function<bool(pugi::xml_node)> tratar_;
    std::string buf_, prefixo_, marca_item_, marca_fim_;
    std::size_t busca_ = 0;
    std::size_t varrido_ = 0;
    bool dentro_ = false;
    bool acabou_ = false;
};

struct TextosCompartilhados {
    std::string pool;
    std::vector<std::size_t> inicio{0};  // string i is pool[inicio[i], inicio[i + 1])

    std::size_t quantidade() const { return inicio.size() - 1; }
    std::string_view operator[](std::size_t i) const { return {pool.data() + inicio[i], inicio[i + 1] - inicio[i]}; }
};

// Days since 1899-12-30 of a serial in the workbook's system, or a negative value when the serial
// is no real day: the 1900 system counts a 29 February 1900 that never was (serial 60), so the
// serials before it are one day early.
double dias_canonicos(double serial, bool sistema_1904) {
    double dias;
    if (sistema_1904) {
        dias = serial + 1462.0;
    } else if (serial < 1.0) {
        return -1.0;
    } else if (serial < 60.0) {
        dias = serial + 1.0;
    } else if (serial < 61.0) {
        return -1.0;
    } else {
        dias = serial;
    }
    return dias <= ULTIMO_DIA + 0.99999 ? dias : -1.0;
}

// Column of a cell reference ("C7" gives 3), or 0 when the text is no reference.
std::size_t coluna_da_referencia(std::string_view ref) {
    std::size_t col = 0, i = 0;
    for (; i < ref.size() && i < 4; ++i) {
        char c = ref[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        col = col * 26 + static_cast<std::size_t>(c - 'A' + 1);
    }
    if (i == 0 || col > COLUNAS_MAXIMAS) return 0;
    for (std::size_t k = i; k < ref.size(); ++k)
        if (ref[k] < '0' || ref[k] > '9') return 0;
    return col;
}

void segundos_em_hms(long long s, char* b, std::size_t n) {
    std::snprintf(b, n, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

}  // namespace

// ---- Workbook -----------------------------------------------------------------------------------

struct LeitorXlsx::Interno {
    std::unique_ptr<zip_t, FechaZip> zip;
    LimitesXlsx limites;
    bool sistema_1904 = false;
    std::vector<std::string> partes_abas;  // part of each sheet; empty when it has none
    std::map<std::string, Relacao> relacoes;
    std::string parte_estilos, parte_textos;
    bool estilos_lidos = false;
    std::vector<Formato> formatos;  // by cellXfs index
    std::shared_ptr<TextosCompartilhados> textos;

    // Index of a member by part name (part names are case-insensitive), or -1 when absent.
    zip_int64_t localizar(const std::string& parte) const {
        return zip_name_locate(zip.get(), parte.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    }

    // Whole small part, bounded; "" when it is absent.
    std::string ler_parte(const std::string& parte) const {
        const auto i = localizar(parte);
        if (i < 0) return {};
        std::string s;
        inflar(zip.get(), static_cast<zip_uint64_t>(i), parte, limites.bytes_outros, [&](const char* d, std::size_t n) {
            s.append(d, n);
            return true;
        });
        return s;
    }

    void carregar_xml(pugi::xml_document& doc, std::string& texto, const std::string& parte) const {
        const auto r = doc.load_buffer_inplace(texto.data(), texto.size(), FLAGS_XML, pugi::encoding_utf8);
        if (!r) throw ErroXlsx("O arquivo está corrompido ('" + parte + "' não é XML válido).");
    }

    std::map<std::string, Relacao> ler_relacoes(const std::string& parte_origem) const {
        const std::string dir = pasta_de(parte_origem);
        const std::string parte_rels = dir + "_rels/" + parte_origem.substr(dir.size()) + ".rels";
        std::map<std::string, Relacao> r;
        std::string texto = ler_parte(parte_rels);
        if (texto.empty()) return r;
        pugi::xml_document doc;
        carregar_xml(doc, texto, parte_rels);
        for (pugi::xml_node rel = filho(doc, "Relationships").first_child(); rel; rel = rel.next_sibling()) {
            if (rel.type() != pugi::node_element || nome_local(rel.name()) != "Relationship") continue;
            Relacao x;
            x.tipo = rel.attribute("Type").value();
            if (std::string_view(rel.attribute("TargetMode").value()) != "External")
                x.alvo = normalizar_parte(dir, rel.attribute("Target").value());
            r[rel.attribute("Id").value()] = std::move(x);
        }
        return r;
    }

    void ler_estilos() {
        estilos_lidos = true;
        std::string texto = ler_parte(parte_estilos);
        if (texto.empty()) return;
        pugi::xml_document doc;
        carregar_xml(doc, texto, parte_estilos);
        const pugi::xml_node raiz = filho(doc, "styleSheet");
        std::map<unsigned, Formato> proprios;
        for (pugi::xml_node f = filho(raiz, "numFmts").first_child(); f; f = f.next_sibling()) {
            unsigned id = 0;
            if (f.type() == pugi::node_element && ler_inteiro(f.attribute("numFmtId").value(), id))
                proprios[id] = classificar_formato(f.attribute("formatCode").value());
        }
        for (pugi::xml_node xf = filho(raiz, "cellXfs").first_child(); xf; xf = xf.next_sibling()) {
            if (xf.type() != pugi::node_element || nome_local(xf.name()) != "xf") continue;
            unsigned id = 0;
            Formato fm = Formato::geral;
            if (ler_inteiro(xf.attribute("numFmtId").value(), id)) {
                const auto p = proprios.find(id);
                fm = p != proprios.end() ? p->second : formato_embutido(id);
            }
            formatos.push_back(fm);
        }
    }

    void ler_textos() {
        textos = std::make_shared<TextosCompartilhados>();
        const auto i = parte_textos.empty() ? -1 : localizar(parte_textos);
        if (i < 0) return;
        TextosCompartilhados& t = *textos;
        FluxoItens fluxo("sst", "si", "A tabela de textos da planilha", [&t](pugi::xml_node si) {
            texto_de_item(si, t.pool);
            t.inicio.push_back(t.pool.size());
            return true;
        });
        inflar(zip.get(), static_cast<zip_uint64_t>(i), parte_textos, limites.bytes_textos,
               [&](const char* d, std::size_t n) { return fluxo.receber(d, n); });
        fluxo.terminar();
    }
};

namespace {

using Interno = LeitorXlsx::Interno;

// Fills one sheet from its rows, as pugixml hands them over.
class MontaAba {
public:
    MontaAba(PlanilhaXlsx& p, const Interno& d) : p_(p), d_(d) {}

    bool linha(pugi::xml_node row) {
        std::size_t numero = anterior_ + 1;
        const char* r = row.attribute("r").value();
        if (*r && (!ler_inteiro(std::string_view(r), numero) || numero == 0 || numero > LINHAS_POSSIVEIS))
            throw ErroXlsx("A aba '" + p_.nome + "' está corrompida (número de linha inválido).");
        anterior_ = numero;
        if (numero > d_.limites.linhas) {
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element && nome_local(c.name()) == "c" &&
                    valor(c).tipo != TipoCelula::vazia) {
                    p_.truncada = true;
                    return false;
                }
            return true;
        }
        if (p_.linhas.size() < numero) p_.linhas.resize(numero);
        std::size_t coluna = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || nome_local(c.name()) != "c") continue;
            const char* ref = c.attribute("r").value();
            if (*ref) {
                coluna = coluna_da_referencia(ref);
                if (coluna == 0)
                    throw ErroXlsx("A aba '" + p_.nome + "' está corrompida (referência de célula '" +
                                   std::string(ref).substr(0, 20) + "' inválida).");
            } else if (++coluna > COLUNAS_MAXIMAS) {
                throw ErroXlsx("A aba '" + p_.nome + "' está corrompida (colunas demais numa linha).");
            }
            const CelulaXlsx v = valor(c);
            auto& cels = p_.linhas[numero - 1];
            if (v.tipo == TipoCelula::vazia) {
                if (coluna <= cels.size()) cels[coluna - 1] = v;
                continue;
            }
            if (cels.size() < coluna) {
                celulas_ += coluna - cels.size();
                if (celulas_ > d_.limites.celulas)
                    throw ErroXlsx("A aba '" + p_.nome + "' tem células demais para ser lida com segurança.");
                cels.resize(coluna);
            }
            cels[coluna - 1] = v;
        }
        return true;
    }

private:
    std::string_view guardar(std::string s) {
        p_.textos_proprios.push_back(std::move(s));
        return p_.textos_proprios.back();
    }

    Formato formato(pugi::xml_node c) const {
        std::size_t s = 0;
        const char* a = c.attribute("s").value();
        if (!*a || !ler_inteiro(std::string_view(a), s) || s >= d_.formatos.size()) return Formato::geral;
        return d_.formatos[s];
    }

    CelulaXlsx numero_ou_data(double x, Formato f) const {
        CelulaXlsx r;
        r.tipo = TipoCelula::numero;
        r.numero = x;
        if (f == Formato::hora) {
            if (x >= 0.0) r.tipo = TipoCelula::hora;
        } else if (f != Formato::geral) {
            const double dias = dias_canonicos(x, d_.sistema_1904);
            if (dias >= 0.0) {
                r.tipo = f == Formato::data ? TipoCelula::data : TipoCelula::data_hora;
                r.numero = dias;
            } else if (f == Formato::data_hora && x >= 0.0 && x < 1.0 && !d_.sistema_1904) {
                r.tipo = TipoCelula::hora;  // a time of day with no day, under a date-time format
            }
        }
        return r;
    }

    // ISO text of a "d" cell (2026-09-05 or 2026-09-05T14:30:00).
    CelulaXlsx data_em_texto(std::string_view t) {
        CelulaXlsx r;
        int a = 0, m = 0, dia = 0, h = 0, mi = 0, s = 0;
        const std::string z(aparar(t).substr(0, 40));
        const int lidos = std::sscanf(z.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &a, &m, &dia, &h, &mi, &s);
        const std::chrono::year_month_day ymd{std::chrono::year(a), std::chrono::month(static_cast<unsigned>(m)),
                                              std::chrono::day(static_cast<unsigned>(dia))};
        if (lidos >= 3 && a >= 1900 && a <= 9999 && ymd.ok() && h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 &&
            s < 60) {
            const auto desde_1970 = std::chrono::sys_days(ymd).time_since_epoch().count();
            r.numero = static_cast<double>(desde_1970 + 25569) + (h * 3600 + mi * 60 + s) / 86400.0;
            r.tipo = lidos > 3 ? TipoCelula::data_hora : TipoCelula::data;
            return r;
        }
        r.tipo = TipoCelula::texto;
        r.texto = guardar(std::string(t));
        return r;
    }

    CelulaXlsx valor(pugi::xml_node c) {
        CelulaXlsx r;
        const std::string_view t = c.attribute("t").value();
        if (t == "inlineStr") {
            std::string s;
            if (pugi::xml_node is = filho(c, "is")) texto_de_item(is, s);
            if (!s.empty()) {
                r.tipo = TipoCelula::texto;
                r.texto = guardar(std::move(s));
            }
            return r;
        }
        const pugi::xml_node v = filho(c, "v");
        if (!v) return r;  // no stored value (a formula never calculated, a styled blank)
        const std::string_view texto = v.text().get();
        if (t == "s") {
            std::size_t i = 0;
            if (!ler_inteiro(texto, i) || i >= d_.textos->quantidade())
                throw ErroXlsx("A aba '" + p_.nome + "' está corrompida (texto compartilhado inexistente).");
            r.texto = (*d_.textos)[i];
            if (!r.texto.empty()) r.tipo = TipoCelula::texto;
            return r;
        }
        if (t == "str") {
            std::string s;
            anexar_texto_ooxml(s, texto);
            if (!s.empty()) {
                r.tipo = TipoCelula::texto;
                r.texto = guardar(std::move(s));
            }
            return r;
        }
        if (t == "b") {
            const auto b = aparar(texto);
            r.tipo = TipoCelula::booleano;
            r.numero = (b == "1" || b == "true" || b == "TRUE") ? 1.0 : 0.0;
            return r;
        }
        if (t == "e") {
            r.tipo = TipoCelula::erro;
            r.texto = guardar(std::string(aparar(texto)));
            return r;
        }
        if (t == "d") return data_em_texto(texto);
        double x = 0.0;
        if (aparar(texto).empty()) return r;
        if (!ler_real(texto, x)) {  // an unreadable number stays visible as the text it was
            r.tipo = TipoCelula::texto;
            r.texto = guardar(std::string(texto));
            return r;
        }
        return numero_ou_data(x, formato(c));
    }

    PlanilhaXlsx& p_;
    const Interno& d_;
    std::size_t anterior_ = 0;
    std::size_t celulas_ = 0;
};

}  // namespace

LeitorXlsx::LeitorXlsx(const std::string& caminho, LimitesXlsx limites) : d_(std::make_unique<Interno>()) {
    d_->limites = limites;
    int erro = 0;
    d_->zip.reset(zip_open(caminho.c_str(), ZIP_RDONLY, &erro));
    if (!d_->zip) {
        if (erro == ZIP_ER_NOENT || erro == ZIP_ER_OPEN || erro == ZIP_ER_READ)
            throw ErroXlsx("Não consegui ler o arquivo: " + importadores::motivo_zip(erro));
        throw ErroXlsx("O arquivo não é um .xlsx válido (o pacote ZIP não pôde ser lido).");
    }
    // The main part is named by the package's own relationships; old writers omit them.
    std::string parte_pasta = "xl/workbook.xml";
    for (const auto& [id, rel] : d_->ler_relacoes("")) {
        const std::string_view tipo = rel.tipo;
        if (tipo.size() >= 15 && tipo.substr(tipo.size() - 15) == "/officeDocument" && !rel.alvo.empty()) {
            parte_pasta = rel.alvo;
            break;
        }
    }
    std::string texto = d_->ler_parte(parte_pasta);
    if (texto.empty()) throw ErroXlsx("O arquivo não é uma planilha xlsx (não encontrei a pasta de trabalho).");
    pugi::xml_document doc;
    d_->carregar_xml(doc, texto, parte_pasta);
    const pugi::xml_node raiz = filho(doc, "workbook");
    if (!raiz) throw ErroXlsx("O arquivo não é uma planilha xlsx (não encontrei a pasta de trabalho).");
    const std::string_view d1904 = filho(raiz, "workbookPr").attribute("date1904").value();
    d_->sistema_1904 = d1904 == "1" || d1904 == "true";

    d_->relacoes = d_->ler_relacoes(parte_pasta);
    const std::string dir = pasta_de(parte_pasta);
    d_->parte_estilos = dir + "styles.xml";
    d_->parte_textos = dir + "sharedStrings.xml";
    for (const auto& [id, rel] : d_->relacoes) {
        const std::string_view tipo = rel.tipo;
        if (tipo.ends_with("/styles") && !rel.alvo.empty()) d_->parte_estilos = rel.alvo;
        if (tipo.ends_with("/sharedStrings") && !rel.alvo.empty()) d_->parte_textos = rel.alvo;
    }
    for (pugi::xml_node s = filho(raiz, "sheets").first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || nome_local(s.name()) != "sheet") continue;
        nomes_.emplace_back(s.attribute("name").value());
        const auto rel = d_->relacoes.find(atributo_id_relacao(s));
        d_->partes_abas.push_back(rel != d_->relacoes.end() ? rel->second.alvo : std::string());
    }
}

LeitorXlsx::~LeitorXlsx() = default;

PlanilhaXlsx LeitorXlsx::ler_aba(std::size_t indice) {
    PlanilhaXlsx p;
    p.nome = nomes_.at(indice);
    const std::string& parte = d_->partes_abas[indice];
    const auto i = parte.empty() ? -1 : d_->localizar(parte);
    if (i < 0) throw ErroXlsx("A aba '" + p.nome + "' não foi encontrada dentro do arquivo.");
    if (!d_->estilos_lidos) d_->ler_estilos();
    if (!d_->textos) d_->ler_textos();
    p.textos_compartilhados = d_->textos;

    MontaAba monta(p, *d_);
    FluxoItens fluxo("sheetData", "row", "A aba '" + p.nome + "'",
                     [&monta](pugi::xml_node r) { return monta.linha(r); });
    inflar(d_->zip.get(), static_cast<zip_uint64_t>(i), parte, d_->limites.bytes_planilha,
           [&](const char* dados, std::size_t n) { return fluxo.receber(dados, n); });
    fluxo.terminar();
    while (!p.linhas.empty() && p.linhas.back().empty()) p.linhas.pop_back();
    return p;
}

std::vector<std::string> listar_abas_xlsx(const std::string& caminho) {
    return LeitorXlsx(caminho).abas();
}

// ---- Cell text ----------------------------------------------------------------------------------

namespace {

// Splits days since 1899-12-30 into the date and the second of the day, rounded to the second.
std::pair<std::chrono::year_month_day, long long> dia_e_segundo(double dias) {
    const long long total = std::llround(dias * 86400.0);
    const long long dia = total / 86400;
    const long long seg = total % 86400;
    const std::chrono::sys_days d{std::chrono::days(dia - 25569)};
    return {std::chrono::year_month_day(d), seg};
}

std::string iso(std::chrono::year_month_day ymd) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return b;
}

}  // namespace

std::string data_iso(const CelulaXlsx& c) {
    if (c.tipo != TipoCelula::data && c.tipo != TipoCelula::data_hora) return {};
    // A date-only cell keeps its day even when the stored serial carries a fraction.
    const double dias = c.tipo == TipoCelula::data ? std::floor(c.numero + 1e-9) : c.numero;
    return iso(dia_e_segundo(dias).first);
}

std::string data_hora_iso(const CelulaXlsx& c) {
    char b[32];
    if (c.tipo == TipoCelula::hora) {
        segundos_em_hms(std::llround(c.numero * 86400.0), b, sizeof b);
        return b;
    }
    if (c.tipo != TipoCelula::data && c.tipo != TipoCelula::data_hora) return {};
    const auto [ymd, seg] = dia_e_segundo(c.numero);
    segundos_em_hms(seg, b, sizeof b);
    return iso(ymd) + "T" + b;
}

std::string texto_celula(const CelulaXlsx& c) {
    switch (c.tipo) {
        case TipoCelula::vazia:
            return {};
        case TipoCelula::texto:
        case TipoCelula::erro:
            return std::string(c.texto);
        case TipoCelula::booleano:
            return c.numero != 0.0 ? "VERDADEIRO" : "FALSO";
        case TipoCelula::data:
            return data_iso(c);
        case TipoCelula::data_hora:
        case TipoCelula::hora:
            return data_hora_iso(c);
        case TipoCelula::numero: {
            char b[64];
            const auto r = std::to_chars(b, b + sizeof b, c.numero);
            return std::string(b, r.ptr);
        }
    }
    return {};
}

}  // namespace quillora
