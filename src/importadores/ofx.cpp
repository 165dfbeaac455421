// Importador de extratos e faturas em OFX (1.x SGML e 2.x XML).
#include "importadores/ofx.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/texto.h"
#include "core/valores.h"
#include "importadores/generico_tabela.h"
#include "importadores/texto_arquivo.h"

namespace quillora::importadores::ofx {

namespace {

// As marcas que o leitor conhece. As agregadas abrem e fecham um bloco; as de campo carregam o
// texto que vem logo depois delas (no SGML elas nunca se fecham; no XML o fechamento é ignorado).
// Qualquer outra marca é um campo que não interessa, e o texto dela é descartado: assim um bloco
// desconhecido nunca desloca os campos dos blocos que importam.
enum class Marca : unsigned char {
    outra,
    // agregadas
    ofx,
    signon,
    sonrs,
    status,
    fi,
    bankmsgs,
    ccmsgs,
    stmttrnrs,
    ccstmttrnrs,
    stmtrs,
    ccstmtrs,
    bankacctfrom,
    ccacctfrom,
    bankacctto,
    ccacctto,
    banktranlist,
    stmttrn,
    payee,
    ledgerbal,
    availbal,
    ballist,
    bal,
    currency,
    origcurrency,
    // campos
    trntype,
    dtposted,
    dtuser,
    trnamt,
    fitid,
    checknum,
    name,
    memo,
    acctid,
    balamt,
    dtasof,
    curdef,
};

bool eh_agregada(Marca m) {
    return m >= Marca::ofx && m <= Marca::origcurrency;
}

struct NomeMarca {
    std::string_view nome;
    Marca marca;
};

constexpr NomeMarca NOMES_MARCAS[] = {
    {"OFX", Marca::ofx},
    {"SIGNONMSGSRSV1", Marca::signon},
    {"SONRS", Marca::sonrs},
    {"STATUS", Marca::status},
    {"FI", Marca::fi},
    {"BANKMSGSRSV1", Marca::bankmsgs},
    {"CREDITCARDMSGSRSV1", Marca::ccmsgs},
    {"STMTTRNRS", Marca::stmttrnrs},
    {"CCSTMTTRNRS", Marca::ccstmttrnrs},
    {"STMTRS", Marca::stmtrs},
    {"CCSTMTRS", Marca::ccstmtrs},
    {"BANKACCTFROM", Marca::bankacctfrom},
    {"CCACCTFROM", Marca::ccacctfrom},
    {"BANKACCTTO", Marca::bankacctto},
    {"CCACCTTO", Marca::ccacctto},
    {"BANKTRANLIST", Marca::banktranlist},
    {"STMTTRN", Marca::stmttrn},
    {"PAYEE", Marca::payee},
    {"LEDGERBAL", Marca::ledgerbal},
    {"AVAILBAL", Marca::availbal},
    {"BALLIST", Marca::ballist},
    {"BAL", Marca::bal},
    {"CURRENCY", Marca::currency},
    {"ORIGCURRENCY", Marca::origcurrency},
    {"TRNTYPE", Marca::trntype},
    {"DTPOSTED", Marca::dtposted},
    {"DTUSER", Marca::dtuser},
    {"TRNAMT", Marca::trnamt},
    {"FITID", Marca::fitid},
    {"CHECKNUM", Marca::checknum},
    {"NAME", Marca::name},
    {"MEMO", Marca::memo},
    {"ACCTID", Marca::acctid},
    {"BALAMT", Marca::balamt},
    {"DTASOF", Marca::dtasof},
    {"CURDEF", Marca::curdef},
};
constexpr std::size_t MAIOR_NOME = 18;

// Um arquivo tem centenas de milhares de marcas: cada nome é procurado só entre os conhecidos do
// mesmo tamanho e da mesma letra inicial (nunca mais de dois).
struct IndiceMarcas {
    static constexpr std::size_t POR_CASA = 4;
    std::array<std::array<std::array<std::int8_t, POR_CASA>, 26>, MAIOR_NOME + 1> casas{};
    IndiceMarcas() {
        for (auto& por_tamanho : casas)
            for (auto& casa : por_tamanho) casa.fill(-1);
        for (std::size_t i = 0; i < std::size(NOMES_MARCAS); ++i) {
            const std::string_view n = NOMES_MARCAS[i].nome;
            auto& casa = casas[n.size()][static_cast<std::size_t>(n[0] - 'A')];
            *std::find(casa.begin(), casa.end(), -1) = static_cast<std::int8_t>(i);
        }
    }
};

Marca marca_de(std::string_view nome) {
    if (nome.empty() || nome.size() > MAIOR_NOME) return Marca::outra;
    char maiusculo[MAIOR_NOME];
    for (std::size_t i = 0; i < nome.size(); ++i) {
        const char c = nome[i];
        maiusculo[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (maiusculo[0] < 'A' || maiusculo[0] > 'Z') return Marca::outra;
    static const IndiceMarcas indice;
    const std::string_view procurado(maiusculo, nome.size());
    for (const std::int8_t i : indice.casas[nome.size()][static_cast<std::size_t>(maiusculo[0] - 'A')]) {
        if (i < 0) break;
        if (NOMES_MARCAS[static_cast<std::size_t>(i)].nome == procurado)
            return NOMES_MARCAS[static_cast<std::size_t>(i)].marca;
    }
    return Marca::outra;
}

bool espaco_ascii(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view aparar_ascii(std::string_view t) {
    while (!t.empty() && espaco_ascii(t.front())) t.remove_prefix(1);
    while (!t.empty() && espaco_ascii(t.back())) t.remove_suffix(1);
    return t;
}

bool comeca_sem_caixa(std::string_view t, std::string_view prefixo) {
    if (t.size() < prefixo.size()) return false;
    for (std::size_t i = 0; i < prefixo.size(); ++i) {
        const char a = t[i] >= 'a' && t[i] <= 'z' ? static_cast<char>(t[i] - 'a' + 'A') : t[i];
        if (a != prefixo[i]) return false;
    }
    return true;
}

void anexar_codigo(std::string& s, char32_t cp) {
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// O código de uma referência "&#233;" ou "&#xE9;" (sem o "&#" e o ";"), ou nada.
std::optional<char32_t> referencia_numerica(std::string_view r) {
    int base = 10;
    if (!r.empty() && (r[0] == 'x' || r[0] == 'X')) base = 16, r.remove_prefix(1);
    if (r.empty() || r.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    const auto [fim, ec] = std::from_chars(r.data(), r.data() + r.size(), v, base);
    if (ec != std::errc() || fim != r.data() + r.size()) return std::nullopt;
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(v);
}

// Troca as entidades do XML e as referências numéricas pelos caracteres. Qualquer outra "&nome;"
// fica como está: nada declarado no arquivo (nem fora dele) é expandido.
std::string decodificar_entidades(std::string_view t) {
    std::string s;
    s.reserve(t.size());
    std::size_t i = 0;
    while (i < t.size()) {
        const std::size_t amp = t.find('&', i);
        if (amp == std::string_view::npos) break;
        s.append(t.substr(i, amp - i));
        // Nenhuma entidade conhecida passa de dez caracteres: o ";" é procurado só até ali, e um
        // texto cheio de "&" soltos continua sendo lido em tempo linear.
        const std::size_t achado = t.substr(amp + 1, 10).find(';');
        const std::size_t pv = achado == std::string_view::npos ? achado : amp + 1 + achado;
        if (pv == std::string_view::npos) {
            s.push_back('&');
            i = amp + 1;
            continue;
        }
        const std::string_view nome = t.substr(amp + 1, pv - amp - 1);
        std::optional<char32_t> cp;
        if (nome == "amp") cp = U'&';
        if (nome == "lt") cp = U'<';
        if (nome == "gt") cp = U'>';
        if (nome == "quot") cp = U'"';
        if (nome == "apos") cp = U'\'';
        if (nome == "nbsp") cp = U' ';  // espaço comum: o sem quebra some na limpeza e colaria as palavras
        if (!nome.empty() && nome[0] == '#') cp = referencia_numerica(nome.substr(1));
        if (!cp) {
            s.push_back('&');
            i = amp + 1;
            continue;
        }
        anexar_codigo(s, *cp);
        i = pv + 1;
    }
    s.append(t.substr(i));
    return s;
}

// O valor de um campo: aparado e, só quando há entidade, decodificado numa cópia guardada no documento.
std::string_view valor_do_texto(std::string_view bruto, std::deque<std::string>& decodificados) {
    const std::string_view t = aparar_ascii(bruto);
    if (t.find('&') == std::string_view::npos) return t;
    return aparar_ascii(decodificados.emplace_back(decodificar_entidades(t)));
}

// Leitor de um texto OFX em uma passada, sem árvore: uma pilha das agregadas abertas diz a que
// bloco pertence cada campo. Agregada que o SGML esqueceu de fechar é fechada pela próxima do mesmo
// nome ou pelo fechamento de um bloco de fora; como nenhuma agregada do formato contém outra do
// mesmo nome, a pilha nunca passa do número de agregadas conhecidas.
class Leitor {
public:
    explicit Leitor(std::string_view texto) : t_(texto) {}

    DocumentoOfx ler() {
        const std::size_t inicio = t_.find_first_not_of(" \t\r\n\f\v");
        cabecalho_sgml_ = inicio != std::string_view::npos && comeca_sem_caixa(t_.substr(inicio), "OFXHEADER");
        std::size_t pos = 0;
        const std::size_t n = t_.size();
        while (pos < n) {
            const std::size_t lt = proxima_marcacao(pos);
            const std::size_t fim_texto = lt == std::string_view::npos ? n : lt;
            const std::string_view texto = t_.substr(pos, fim_texto - pos);
            if (pendente_) {
                atribuir(*pendente_, texto);
                pendente_.reset();
            }
            // Sem o cabeçalho SGML, só declarações e espaços vêm antes de <OFX>: bytes de outro
            // formato com um "<OFX>" perdido no meio não passam por extrato.
            if (!elemento_visto_ && !cabecalho_sgml_ && !aparar_ascii(texto).empty()) recusar_formato();
            if (lt == std::string_view::npos) break;
            pos = ler_marcacao(lt);
        }
        if (!elemento_visto_ && !cabecalho_sgml_) recusar_formato();
        while (!pilha_.empty()) fechar_topo();
        return std::move(doc_);
    }

private:
    [[noreturn]] static void recusar_formato() {
        throw ArquivoInvalido(
            "Este arquivo não parece ser um extrato OFX: não encontrei o cabeçalho OFXHEADER nem o elemento <OFX> no "
            "começo dele. Confira se é mesmo o arquivo exportado pelo banco.");
    }

    // Número da linha em que fica a posição; conta só o trecho desde a última pergunta, que é sempre
    // mais atrás no texto.
    std::size_t linha_em(std::size_t pos) {
        linha_ += static_cast<std::size_t>(std::count(t_.begin() + static_cast<std::ptrdiff_t>(contado_ate_),
                                                      t_.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
        contado_ate_ = pos;
        return linha_;
    }

    // Posição do próximo "<" que abre uma marcação ("<" seguido de letra, "/", "!" ou "?"); um "<"
    // solto no meio de um texto continua sendo texto.
    std::size_t proxima_marcacao(std::size_t pos) const {
        while (true) {
            const std::size_t lt = t_.find('<', pos);
            if (lt == std::string_view::npos || lt + 1 >= t_.size()) return std::string_view::npos;
            const char c = t_[lt + 1];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/' || c == '!' || c == '?') return lt;
            pos = lt + 1;
        }
    }

    // Pula até depois de `fim`; sem ele, até o fim do texto.
    std::size_t pular_ate(std::size_t de, std::string_view fim) {
        const std::size_t p = t_.find(fim, de);
        const std::size_t ate = p == std::string_view::npos ? t_.size() : p + fim.size();
        return ate;
    }

    // Lê a marcação que começa em `lt` e devolve a posição logo depois dela.
    std::size_t ler_marcacao(std::size_t lt) {
        if (t_[lt + 1] == '!' || t_[lt + 1] == '?') return ler_declaracao(lt);
        return ler_marca(lt);
    }

    // Comentário, CDATA, declaração ou instrução de processamento.
    std::size_t ler_declaracao(std::size_t lt) {
        const std::string_view resto = t_.substr(lt);
        if (resto.starts_with("<!--")) return pular_ate(lt + 4, "-->");
        if (resto.starts_with("<![CDATA[")) {
            // Texto literal; vale como o valor do campo aberto, se houver.
            const std::size_t ini = lt + 9;
            const std::size_t p = t_.find("]]>", ini);
            const std::size_t fim = p == std::string_view::npos ? t_.size() : p;
            if (ultimo_campo_) atribuir(*ultimo_campo_, t_.substr(ini, fim - ini), /*literal=*/true);
            return p == std::string_view::npos ? t_.size() : p + 3;
        }
        if (resto.starts_with("<!")) {
            // Declaração (DOCTYPE e afins): pulada sem ler nada dela, colchetes equilibrados.
            int colchetes = 0;
            std::size_t i = lt + 2;
            for (; i < t_.size(); ++i) {
                const char c = t_[i];
                if (c == '[') ++colchetes;
                if (c == ']' && colchetes > 0) --colchetes;
                if (c == '>' && colchetes == 0) break;
            }
            const std::size_t ate = i < t_.size() ? i + 1 : t_.size();
            return ate;
        }
        return pular_ate(lt + 2, "?>");
    }

    // Marca comum. Um "<" antes do ">" (marca quebrada) encerra esta marca ali mesmo.
    std::size_t ler_marca(std::size_t lt) {
        inicio_da_marca_ = lt;
        std::size_t gt = lt + 1;
        while (gt < t_.size() && t_[gt] != '>' && t_[gt] != '<') ++gt;
        const bool quebrada = gt == t_.size() || t_[gt] == '<';
        std::string_view conteudo = t_.substr(lt + 1, gt - lt - 1);
        const std::size_t depois = quebrada ? gt : gt + 1;

        bool fechamento = false;
        if (!conteudo.empty() && conteudo.front() == '/') fechamento = true, conteudo.remove_prefix(1);
        bool vazia = false;
        if (!conteudo.empty() && conteudo.back() == '/') vazia = true, conteudo.remove_suffix(1);
        conteudo = aparar_ascii(conteudo);
        std::size_t fim_nome = 0;
        while (fim_nome < conteudo.size() && !espaco_ascii(conteudo[fim_nome])) ++fim_nome;
        const Marca m = marca_de(conteudo.substr(0, fim_nome));

        if (!elemento_visto_) {
            elemento_visto_ = true;
            if (!cabecalho_sgml_ && (fechamento || m != Marca::ofx)) recusar_formato();
        }
        ultimo_campo_.reset();
        if (fechamento) {
            if (eh_agregada(m)) fechar_ate(m);
            return depois;
        }
        if (eh_agregada(m)) {
            abrir(m);
            if (vazia) fechar_ate(m);
            return depois;
        }
        if (vazia) {
            atribuir(m, {});
        } else {
            pendente_ = m;
            ultimo_campo_ = m;
        }
        return depois;
    }

    void abrir(Marca m) {
        if (std::find(pilha_.begin(), pilha_.end(), m) != pilha_.end()) fechar_ate(m);
        pilha_.push_back(m);
        if (m == Marca::stmtrs || m == Marca::ccstmtrs) {
            extrato_.emplace();
            extrato_->cartao = m == Marca::ccstmtrs;
        }
        if (m == Marca::stmttrn) {
            transacao_.emplace();
            transacao_->linha = linha_em(inicio_da_marca_);
        }
    }

    void fechar_ate(Marca m) {
        if (std::find(pilha_.begin(), pilha_.end(), m) == pilha_.end()) return;  // fechamento sem abertura
        while (!pilha_.empty()) {
            const Marca topo = pilha_.back();
            fechar_topo();
            if (topo == m) break;
        }
    }

    void fechar_topo() {
        const Marca topo = pilha_.back();
        pilha_.pop_back();
        if (topo == Marca::stmttrn && transacao_) {
            if (extrato_) {
                if (total_ < LINHAS_MAXIMAS) {
                    extrato_->transacoes.push_back(std::move(*transacao_));
                    ++total_;
                } else {
                    doc_.truncado = true;
                }
            }
            transacao_.reset();
        }
        if ((topo == Marca::stmtrs || topo == Marca::ccstmtrs) && extrato_) {
            doc_.extratos.push_back(std::move(*extrato_));
            extrato_.reset();
        }
    }

    void atribuir(Marca m, std::string_view bruto, bool literal = false) {
        if (m == Marca::outra || pilha_.empty()) return;
        auto valor = [&] { return literal ? aparar_ascii(bruto) : valor_do_texto(bruto, doc_.decodificados); };
        const Marca bloco = pilha_.back();
        if (bloco == Marca::stmttrn && transacao_) {
            TransacaoOfx& tr = *transacao_;
            switch (m) {
                case Marca::trntype:
                    tr.tipo = valor();
                    break;
                case Marca::dtposted:
                    tr.data = valor();
                    break;
                case Marca::dtuser:
                    tr.data_usuario = valor();
                    break;
                case Marca::trnamt:
                    tr.valor = valor();
                    break;
                case Marca::fitid:
                    tr.fitid = valor();
                    break;
                case Marca::checknum:
                    tr.numero_cheque = valor();
                    break;
                case Marca::name:
                    tr.nome = valor();
                    break;
                case Marca::memo:
                    tr.memo = valor();
                    break;
                default:
                    break;
            }
        } else if (bloco == Marca::payee && m == Marca::name && transacao_ && transacao_->nome.empty()) {
            transacao_->nome = valor();  // o favorecido vale como nome quando a transação não tem NAME
        } else if ((bloco == Marca::bankacctfrom || bloco == Marca::ccacctfrom) && m == Marca::acctid && extrato_) {
            extrato_->conta = valor();
        } else if (bloco == Marca::ledgerbal && extrato_) {
            if (m == Marca::balamt) extrato_->saldo_valor = valor();
            if (m == Marca::dtasof) extrato_->saldo_data = valor();
        } else if ((bloco == Marca::stmtrs || bloco == Marca::ccstmtrs) && m == Marca::curdef && extrato_) {
            extrato_->moeda = valor();
        }
    }

    std::string_view t_;
    std::size_t linha_ = 1;
    std::size_t contado_ate_ = 0;
    std::size_t inicio_da_marca_ = 0;  // posição do "<" da marca sendo lida
    bool cabecalho_sgml_ = false;
    bool elemento_visto_ = false;
    std::vector<Marca> pilha_;
    std::optional<Marca> pendente_;      // campo aberto esperando o texto que vem depois dele
    std::optional<Marca> ultimo_campo_;  // o mesmo, para um CDATA logo depois da marca
    std::optional<ExtratoOfx> extrato_;
    std::optional<TransacaoOfx> transacao_;
    std::size_t total_ = 0;
    DocumentoOfx doc_;
};

// ---------------------------------------------------------------------------------------------
// Dos campos do arquivo aos registros

// Texto só ASCII não tem o que decodificar. Olha oito bytes de cada vez: vale para o arquivo inteiro.
bool so_ascii(std::string_view t) {
    std::uint64_t alto = 0;
    std::size_t i = 0;
    for (; i + 8 <= t.size(); i += 8) {
        std::uint64_t bloco;
        std::memcpy(&bloco, t.data() + i, 8);
        alto |= bloco;
    }
    for (; i < t.size(); ++i) alto |= static_cast<unsigned char>(t[i]);
    return (alto & 0x8080808080808080ULL) == 0;
}

// Tamanho da sequência UTF-8 válida que começa em `i` (byte não ASCII), ou 0 quando ela não é válida.
std::size_t sequencia_utf8(std::string_view b, std::size_t i) {
    const auto c = static_cast<unsigned char>(b[i]);
    std::size_t extra = 0;
    char32_t cp = 0, minimo = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1, minimo = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, minimo = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, minimo = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + extra >= b.size()) return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto d = static_cast<unsigned char>(b[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return extra + 1;
}

// O texto do arquivo em UTF-8. O CHARSET do cabeçalho não é confiável (há bancos que declaram 1252 e
// gravam UTF-8, e o contrário): vale o que os bytes são. Texto em Windows-1252 com acento quase nunca
// forma sequências UTF-8 válidas; um arquivo UTF-8 pode ter algumas quebradas, porque os bancos cortam
// o NAME em 32 bytes sem olhar se partiram um "ç" ao meio. Quando as sequências válidas são a maioria,
// o arquivo é UTF-8 e só os bytes quebrados saem; senão é Windows-1252, que cobre o Latin-1.
std::string decodificar_ofx(std::string texto) {
    if (so_ascii(texto)) return texto;
    if (texto.size() >= 2 &&
        (static_cast<unsigned char>(texto[0]) == 0xFF || static_cast<unsigned char>(texto[0]) == 0xFE))
        return decodificar(texto, Codificacao::utf8_ou_windows1252);  // UTF-16 com marca
    std::string_view b = texto;
    if (b.starts_with("\xEF\xBB\xBF")) b.remove_prefix(3);
    std::size_t validas = 0, quebradas = 0;
    for (std::size_t i = 0; i < b.size();) {
        if (static_cast<unsigned char>(b[i]) < 0x80) {
            ++i;
        } else if (const std::size_t n = sequencia_utf8(b, i); n > 0) {
            ++validas, i += n;
        } else {
            ++quebradas, ++i;
        }
    }
    if (quebradas == 0) return std::string(b);
    if (validas <= quebradas) return windows1252_para_utf8(b);
    std::string s;
    s.reserve(b.size());
    for (std::size_t i = 0; i < b.size();) {
        if (static_cast<unsigned char>(b[i]) < 0x80) {
            s.push_back(b[i++]);
        } else if (const std::size_t n = sequencia_utf8(b, i); n > 0) {
            s.append(b.substr(i, n)), i += n;
        } else {
            ++i;
        }
    }
    return s;
}

// Quantos caracteres (não bytes) o texto UTF-8 tem.
std::size_t caracteres(std::string_view t) {
    return static_cast<std::size_t>(
        std::count_if(t.begin(), t.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Os bancos alinham o MEMO com espaços ("COMPRA     PADARIA"); a descrição fica com um só.
std::string limpar_descricao(std::string_view t) {
    if (t.empty()) return {};
    if (!so_ascii(t)) return sanitizar_texto(colapsar_espacos(t));
    if (t.find("  ") == std::string_view::npos && t.find('\t') == std::string_view::npos) return sanitizar_texto(t);
    std::string s;
    s.reserve(t.size());
    for (char c : t) {
        const bool espaco = c == ' ' || c == '\t';
        if (espaco && !s.empty() && s.back() == ' ') continue;
        s.push_back(espaco ? ' ' : c);
    }
    return sanitizar_texto(s);
}

// A descrição como as palavras-chave a comparam. Quase todo MEMO é ASCII, e aí a decomposição
// Unicode não muda nada: basta a caixa baixa e um espaço só entre as palavras.
void normalizar_em(std::string_view t, std::string& s) {
    if (!so_ascii(t)) {
        s = normalizar_comparacao(t);
        return;
    }
    s.clear();
    for (char c : t) {
        if (espaco_ascii(c)) {
            if (!s.empty() && s.back() != ' ') s.push_back(' ');
            continue;
        }
        s.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (!s.empty() && s.back() == ' ') s.pop_back();
}

// "SALDO ANTERIOR", "Saldo do dia", "S A L D O": a descrição começa pela palavra saldo.
bool eh_linha_de_saldo(std::string_view descricao, std::string& normalizada) {
    // O campo chega aparado: sem "s" na frente, nem precisa normalizar.
    if (descricao.empty() || (descricao[0] != 's' && descricao[0] != 'S')) return false;
    normalizar_em(descricao, normalizada);
    for (std::string_view palavra : {"saldo", "s a l d o"}) {
        if (normalizada.starts_with(palavra) &&
            (normalizada.size() == palavra.size() ||
             !std::isalnum(static_cast<unsigned char>(normalizada[palavra.size()]))))
            return true;
    }
    return false;
}

// O ACCTID da fatura é o número do cartão, inteiro ou mascarado ("5162********4321",
// "5162 XXXX XXXX 4321", "4321"), mas há bancos que mandam ali o código interno da conta
// ("5a2f7c1e-...-5678"): um texto com outras letras além do X da máscara não é número de cartão.
bool parece_numero_de_cartao(std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '*' || c == 'x' || c == 'X' || c == ' ' || c == '-' || c == '.' ||
               static_cast<unsigned char>(c) >= 0x80;  // o "•" das máscaras, em UTF-8
    });
}

// Os quatro dígitos do fim do número do cartão; os do fim de um código de conta não são o final de
// cartão nenhum.
std::string ultimos_digitos(std::string_view conta) {
    const std::string_view t = aparar_ascii(conta);
    if (t.size() < 4 || !parece_numero_de_cartao(t)) return {};
    const std::string_view fim = t.substr(t.size() - 4);
    if (!std::all_of(fim.begin(), fim.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
    return std::string(fim);
}

// O número do cartão com só os quatro últimos dígitos à vista ("4111111111119876" vira
// "************9876"), quando o banco o mandou inteiro; já mascarado, curto ou código de conta, fica
// como veio.
std::string mascarar_cartao(std::string_view conta) {
    std::string s(aparar_ascii(conta));
    if (!parece_numero_de_cartao(s)) return s;
    const auto digitos =
        static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }));
    if (digitos < 12) return s;
    std::size_t restam = 4;  // os últimos quatro ficam
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        if (*it < '0' || *it > '9') continue;
        if (restam > 0) {
            --restam;
        } else {
            *it = '*';
        }
    }
    return s;
}

// Nas faturas a palavra "PARC" faz as vezes do separador ("LOJA PARC 03/10", "LOJA PARCELA 2 DE 6"
// viram "LOJA - PARC 03/10"), e há bancos que escrevem só "LOJA 03/10": o par de números com dois
// dígitos cada no fim do nome também é parcela. Sem uma coisa nem outra, um número como "24/7" no fim
// do nome não é parcela, e extrair_parcela continua exigindo o separador.
void separar_parcela(std::string& d) {
    auto digito = [&](std::size_t i) { return d[i] >= '0' && d[i] <= '9'; };
    if (d.empty() || !digito(d.size() - 1)) return;
    const std::size_t n = d.size();
    if (n >= 7 && d[n - 3] == '/' && digito(n - 1) && digito(n - 2) && digito(n - 4) && digito(n - 5) &&
        (d[n - 6] == ' ' || d[n - 6] == '\t')) {
        std::size_t fim_nome = n - 6;
        while (fim_nome > 0 && (d[fim_nome - 1] == ' ' || d[fim_nome - 1] == '\t')) --fim_nome;
        // Com separador ("LOJA - 03/10") ou a palavra ("PARC 03/10"), quem decide é o que vem abaixo.
        const char antes = fim_nome > 0 ? d[fim_nome - 1] : '\0';
        if (fim_nome > 0 && antes != '-' && antes != '|' && !(antes >= '0' && antes <= '9') &&
            !(fim_nome >= 4 && minusculas(d.substr(fim_nome - 4, 4)) == "parc")) {
            d = d.substr(0, fim_nome) + " - " + d.substr(n - 5);
            return;
        }
    }
    const bool tem_parc = std::search(d.begin(), d.end(), std::begin("parc"), std::end("parc") - 1, [](char a, char b) {
                              return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
                          }) != d.end();
    if (!tem_parc) return;
    static const RE2 PARC("(?i)^(.*[^\\s\\-|])\\s+(parc(?:ela)?\\.?\\s*\\d{1,3}\\s*(?:/|\\s+de\\s+)\\s*\\d{1,3}\\s*)$");
    std::string antes, sufixo;
    if (RE2::FullMatch(d, PARC, &antes, &sufixo)) d = antes + " - " + sufixo;
}

// Classe pelo TRNTYPE quando nenhuma palavra-chave explicou uma linha de extrato: as mesmas classes
// do importador genérico, só quando o sinal combina com o tipo.
using generico_tabela::Classe;
const Classe TARIFA{"Tarifa/mensalidade", "despesa", true};
const Classe SAQUE{"Saque", "despesa", true};
const Classe DEBITO_AUTOMATICO{"Débito automático", "despesa", true};
const Classe COMPRA_NO_DEBITO{"Compra no débito", "despesa", true};
const Classe RENDIMENTO{"Rendimento", "movimentacao", false};
const Classe CREDITO_EM_CONTA{"Crédito em conta", "movimentacao", false};
const Classe TRANSFERENCIA_ENVIADA{"Transferência enviada", "movimentacao", false};
const Classe TRANSFERENCIA_RECEBIDA{"Transferência recebida", "movimentacao", false};
const Classe CREDITO_ESTORNO{"Crédito/estorno", "movimentacao", false};
const Classe NAO_IDENTIFICADO_ENTRADA{"Lançamento não identificado", "movimentacao", false};
const Classe NAO_IDENTIFICADO_SAIDA{"Lançamento não identificado", "despesa", false};

const Classe* classe_pelo_tipo(std::string_view tipo, double valor) {
    const std::string_view t = aparar_ascii(tipo);
    auto e = [&](std::string_view nome) { return t.size() == nome.size() && comeca_sem_caixa(t, nome); };
    const bool saida = valor < 0;
    if ((e("FEE") || e("SRVCHG")) && saida) return &TARIFA;
    if ((e("ATM") || e("CASH")) && saida) return &SAQUE;
    if (e("DIRECTDEBIT") && saida) return &DEBITO_AUTOMATICO;
    if (e("POS") && saida) return &COMPRA_NO_DEBITO;
    if ((e("INT") || e("DIV")) && !saida) return &RENDIMENTO;
    if ((e("DEP") || e("DIRECTDEP")) && !saida) return &CREDITO_EM_CONTA;
    if (e("XFER")) return saida ? &TRANSFERENCIA_ENVIADA : &TRANSFERENCIA_RECEBIDA;
    return nullptr;
}

// O TRNTYPE é o tipo dado (em maiúsculas), sem olhar a caixa do arquivo.
bool eh_tipo(std::string_view tipo, std::string_view nome) {
    const std::string_view t = aparar_ascii(tipo);
    return t.size() == nome.size() && comeca_sem_caixa(t, nome);
}

// A direção que o TRNTYPE já diz por si (−1 saída, +1 entrada, 0 nenhuma), para o arquivo que grava
// sem o sinal do formato. Na fatura, juros (INT) são cobrados e pagamento (PAYMENT) é o que entra; no extrato,
// o contrário.
int direcao_pelo_tipo(std::string_view tipo, bool cartao) {
    if (eh_tipo(tipo, "DEBIT")) return -1;
    if (eh_tipo(tipo, "CREDIT")) return 1;
    for (std::string_view saida : {"FEE", "SRVCHG", "ATM", "CASH", "POS", "CHECK", "DIRECTDEBIT"})
        if (eh_tipo(tipo, saida)) return -1;
    if (cartao) {
        if (eh_tipo(tipo, "INT")) return -1;
        if (eh_tipo(tipo, "PAYMENT")) return 1;
        return 0;
    }
    if (eh_tipo(tipo, "PAYMENT")) return -1;
    for (std::string_view entrada : {"INT", "DIV", "DEP", "DIRECTDEP"})
        if (eh_tipo(tipo, entrada)) return 1;
    return 0;
}

// Só o número de um cheque vai para a descrição: vários bancos repetem no CHECKNUM de toda transação
// o número do documento (às vezes só zeros), que não diz nada a quem lê o extrato.
bool eh_cheque(std::string_view tipo, std::string_view numero, std::string_view descricao, std::string& normalizada) {
    if (numero.empty() || numero.find_first_not_of('0') == std::string_view::npos) return false;
    if (eh_tipo(tipo, "CHECK")) return true;
    normalizar_em(descricao, normalizada);
    return normalizada.find("cheque") != std::string::npos;
}

std::string data_br(std::string_view iso) {
    return fmt::format("{}/{}/{}", iso.substr(8, 2), iso.substr(5, 2), iso.substr(0, 4));
}

// Uma transação que passou pelas conferências, pronta para virar registro.
struct Lida {
    const TransacaoOfx* origem;
    std::size_t indice;  // posição da transação no arquivo
    std::string data;
    double valor;
};

}  // namespace

DataOfx _ler_data(std::string_view texto) {
    const std::string_view t = aparar_ascii(texto);
    if (t.size() < 8 || !std::all_of(t.begin(), t.begin() + 8, [](char c) { return c >= '0' && c <= '9'; })) return {};
    // Depois do dia só pode vir a hora (dígitos, fração), a zona entre colchetes ou nada.
    if (t.size() > 8) {
        const char c = t[8];
        if (!((c >= '0' && c <= '9') || c == '.' || c == '[' || c == ' ')) return {};
    }
    auto num = [&](std::size_t ini, std::size_t n) {
        int v = 0;
        for (std::size_t i = ini; i < ini + n; ++i) v = v * 10 + (t[i] - '0');
        return v;
    };
    // O dia como o banco o escreveu é o dia local da transação: a zona ("[-3:BRT]") só diria como
    // levá-lo a UTC, o que mudaria de dia as compras da noite.
    return {data_iso_valida(num(0, 4), num(4, 2), num(6, 2)).value_or(""), true};
}

ValorLido _ler_valor(std::string_view texto) {
    std::string_view t = aparar_ascii(texto);
    if (t.empty()) return {EstadoValor::vazio, 0.0};
    bool negativo = false;
    if (t.front() == '-' || t.front() == '+') {
        negativo = t.front() == '-';
        t.remove_prefix(1);
        t = aparar_ascii(t);
    }
    const std::size_t ponto = t.rfind('.');
    const std::size_t virgula = t.rfind(',');
    std::size_t decimal = std::string_view::npos;
    if (ponto != std::string_view::npos && virgula != std::string_view::npos) {
        decimal = std::max(ponto, virgula);
    } else if (ponto != std::string_view::npos) {
        decimal = ponto;
    } else {
        decimal = virgula;
    }
    const char marca_decimal = decimal == std::string_view::npos ? '\0' : t[decimal];
    std::string numero;
    numero.reserve(t.size());
    bool digito = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            numero.push_back(c);
            digito = true;
        } else if (i == decimal) {
            numero.push_back('.');
        } else if ((c == '.' || c == ',') && c != marca_decimal && i < decimal) {
            // separador de milhar antes do decimal ("1.234,56")
        } else {
            return {EstadoValor::ilegivel, 0.0};
        }
    }
    if (!digito) return {EstadoValor::ilegivel, 0.0};
    double v = 0.0;
    const auto [fim, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Fora da faixa do double: grande demais se a parte inteira tem algum dígito além do zero,
        // senão pequeno demais para ser dinheiro (zero).
        const std::string_view inteira = std::string_view(numero).substr(0, numero.find('.'));
        if (inteira.find_first_not_of('0') == std::string_view::npos) return {EstadoValor::lido, 0.0};
        return {EstadoValor::acima_do_limite, negativo ? -HUGE_VAL : HUGE_VAL};
    }
    if (ec != std::errc() || fim != numero.data() + numero.size() || !std::isfinite(v))
        return {EstadoValor::ilegivel, 0.0};
    if (negativo && v != 0.0) v = -v;
    if (std::fabs(v) > VALOR_MAXIMO_IMPORTADO) return {EstadoValor::acima_do_limite, v};
    return {EstadoValor::lido, v};
}

DocumentoOfx _ler_documento(std::string_view texto) {
    return Leitor(texto).ler();
}

bool detectar(const std::filesystem::path& caminho) {
    const std::string nome = minusculas(caminho.filename().string());
    return termina_com(nome, ".ofx") || termina_com(nome, ".qfx");
}

Leitura importar(const std::filesystem::path& caminho, const Progresso& progresso) {
    validar_arquivo_generico(caminho, EXTENSOES_PERMITIDAS);
    const std::string texto = decodificar_ofx(ler_bytes(caminho));
    const DocumentoOfx doc = _ler_documento(texto);
    if (doc.extratos.empty()) {
        throw ArquivoInvalido(
            "Este arquivo OFX não traz extrato de conta nem fatura de cartão (BANKMSGSRSV1 ou CREDITCARDMSGSRSV1). "
            "Extratos de investimento e arquivos só de cadastro não são importados.");
    }

    // A chave do banco só identifica uma transação quando aparece uma vez na mesma conta do arquivo.
    // Cada transação guarda onde está a contagem do seu FITID (os nós do mapa não mudam de lugar).
    std::unordered_map<std::string_view, std::unordered_map<std::string_view, int>> vezes_do_fitid;  // conta → FITID
    std::vector<const int*> vezes;  // por transação, na ordem do arquivo; nada quando o FITID é vazio
    std::size_t total = 0;
    for (const auto& e : doc.extratos) total += e.transacoes.size();
    vezes.reserve(total);
    for (const auto& e : doc.extratos) {
        auto& da_conta = vezes_do_fitid[e.conta];
        da_conta.reserve(da_conta.size() + e.transacoes.size());
        for (const auto& tr : e.transacoes) {
            if (tr.fitid.empty()) {
                vezes.push_back(nullptr);
            } else {
                int& n = da_conta[tr.fitid];
                ++n;
                vezes.push_back(&n);
            }
        }
    }

    Leitura saida;
    saida.lancamentos.reserve(total);
    AvisoProgresso aviso_progresso(progresso, total);
    std::size_t feitos = 0;
    std::size_t sem_fitid_unico = 0;
    std::size_t nao_classificados = 0;
    // Um extrato repete os mesmos estabelecimentos o mês inteiro: cada descrição é classificada uma vez.
    std::unordered_map<std::string, std::optional<generico_tabela::Classe>> classes;
    std::string normalizada;  // reaproveitada de uma descrição para a outra
    auto classificar = [&](std::string_view desc) -> const generico_tabela::Classe* {
        normalizar_em(desc, normalizada);
        auto it = classes.find(normalizada);
        if (it == classes.end()) it = classes.emplace(normalizada, generico_tabela::_classificar(normalizada)).first;
        return it->second ? &*it->second : nullptr;
    };
    std::string id;  // conta e FITID, reaproveitado
    for (const ExtratoOfx& extrato : doc.extratos) {
        std::vector<Lida> lidas;
        lidas.reserve(extrato.transacoes.size());
        for (const TransacaoOfx& tr : extrato.transacoes) {
            const std::size_t indice = feitos++;
            aviso_progresso.passo(indice);
            const std::size_t n = tr.linha;
            // Alguns bancos põem o saldo do dia (ou o anterior) como se fosse uma transação: não é
            // dinheiro que entrou nem saiu.
            if (eh_linha_de_saldo(tr.memo, normalizada) || eh_linha_de_saldo(tr.nome, normalizada)) {
                saida.avisos.push_back(fmt::format("Linha {}: linha de saldo do banco ('{}'), ignorada.", n,
                                                   sanitizar_texto(tr.memo.empty() ? tr.nome : tr.memo, 40)));
                continue;
            }
            const std::string_view data_bruta = tr.data.empty() ? tr.data_usuario : tr.data;
            if (data_bruta.empty()) {
                saida.avisos.push_back(fmt::format("Linha {}: transação sem data (DTPOSTED), ignorada.", n));
                continue;
            }
            const DataOfx data = _ler_data(data_bruta);
            if (data.iso.empty()) {
                const std::string bruta = sanitizar_texto(data_bruta, 40);
                saida.avisos.push_back(
                    data.forma_valida ? fmt::format("Linha {}: data '{}' não existe no calendário, ignorada.", n, bruta)
                                      : fmt::format("Linha {}: data '{}' não reconhecida, ignorada.", n, bruta));
                continue;
            }
            const ValorLido valor = _ler_valor(tr.valor);
            if (valor.estado == EstadoValor::vazio) {
                saida.avisos.push_back(fmt::format("Linha {}: transação sem valor (TRNAMT), ignorada.", n));
                continue;
            }
            if (valor.estado == EstadoValor::ilegivel) {
                saida.avisos.push_back(
                    fmt::format("Linha {}: valor '{}' não reconhecido, ignorada.", n, sanitizar_texto(tr.valor, 40)));
                continue;
            }
            if (valor.estado == EstadoValor::acima_do_limite) {
                saida.avisos.push_back(
                    fmt::format("Linha {}: valor '{}' acima do limite de R$ 999.999.999.999,99, ignorada.", n,
                                sanitizar_texto(tr.valor, 40)));
                continue;
            }
            if (valor.valor == 0.0) {
                saida.avisos.push_back(fmt::format("Linha {}: transação de valor zero, ignorada.", n));
                continue;
            }
            lidas.push_back(Lida{&tr, indice, data.iso, valor.valor});
        }

        // O número do cartão não fica por extenso na chave gravada nem nos avisos.
        const std::string conta = extrato.cartao ? mascarar_cartao(extrato.conta) : std::string(extrato.conta);

        // No formato, negativo é dinheiro que sai (ou compra, na fatura). Há bancos que gravam tudo
        // positivo e dizem a direção só pelo TRNTYPE, e faturas com o sinal trocado (compras
        // positivas, pagamento negativo). O sinal do arquivo só é deixado de lado quando o arquivo
        // inteiro o desmente: nenhum valor negativo e algum tipo de saída (tudo positivo), ou os tipos
        // de saída positivos e os de entrada negativos (sinal trocado; sem tipo de entrada, os de
        // saída precisam ser a maioria das linhas e nunca negativos). Um banco que marca toda linha
        // como DEBIT, com o sinal certo, não tem o extrato virado do avesso.
        std::size_t saida_pos = 0, saida_neg = 0, entrada_pos = 0, entrada_neg = 0, sem_direcao = 0;
        bool tem_negativo = false;
        for (const Lida& l : lidas) {
            if (l.valor < 0) tem_negativo = true;
            const int direcao = direcao_pelo_tipo(l.origem->tipo, extrato.cartao);
            if (direcao < 0) ++(l.valor > 0 ? saida_pos : saida_neg);
            if (direcao > 0) ++(l.valor > 0 ? entrada_pos : entrada_neg);
            if (direcao == 0) ++sem_direcao;
        }
        const bool tudo_positivo = !tem_negativo && saida_pos > 0;
        const bool trocado = tem_negativo && saida_pos > saida_neg &&
                             (entrada_neg > entrada_pos ||
                              (entrada_pos + entrada_neg == 0 && saida_neg == 0 && saida_pos > sem_direcao));
        if (tudo_positivo || trocado) {
            for (Lida& l : lidas) {
                const int direcao = direcao_pelo_tipo(l.origem->tipo, extrato.cartao);
                if (direcao != 0) {
                    l.valor = direcao * std::fabs(l.valor);
                } else if (trocado) {
                    l.valor = -l.valor;
                }
            }
            saida.avisos.push_back(fmt::format(
                "O {} da conta {} traz os valores sem o sinal do formato: a direção de cada lançamento veio do tipo "
                "(DEBIT saída, CREDIT entrada). Confira os lançamentos antes de confirmar.",
                extrato.cartao ? "extrato do cartão" : "extrato", sanitizar_texto(conta, 40)));
        } else if (extrato.cartao && !tem_negativo && sem_direcao == lidas.size() && lidas.size() >= 2) {
            // Fatura toda positiva e sem tipo que diga a direção: lida como o formato mandaria, cada
            // compra do mês viraria um crédito abatendo a fatura. Só o que a descrição diz ser
            // pagamento ou estorno fica como crédito; o resto é compra.
            for (Lida& l : lidas) {
                const generico_tabela::Classe* c = classificar(l.origem->memo);
                if (!c) c = classificar(l.origem->nome);
                const bool credito = c && (c->categoria == "Pagamento de fatura" || c->categoria == "Crédito/estorno");
                if (!credito) l.valor = -l.valor;
            }
            saida.avisos.push_back(fmt::format(
                "A fatura do cartão {} traz todos os valores positivos e sem o tipo de cada lançamento: pagamentos "
                "e estornos (pela descrição) entraram como créditos e o resto como compras. Confira os lançamentos "
                "antes de confirmar.",
                sanitizar_texto(conta, 40)));
        }

        const std::string cartao = extrato.cartao ? ultimos_digitos(extrato.conta) : std::string();
        for (Lida& l : lidas) {
            const TransacaoOfx& tr = *l.origem;
            std::string nome = limpar_descricao(tr.nome);
            std::string memo = limpar_descricao(tr.memo);
            // O que disser mais: muitos bancos cortam o NAME em 32 caracteres e põem o texto inteiro
            // no MEMO; outros deixam o MEMO com um código curto e o estabelecimento no NAME.
            const bool pelo_memo = caracteres(memo) >= caracteres(nome);
            std::string descricao = std::move(pelo_memo ? memo : nome);
            const std::string& outra = pelo_memo ? nome : memo;
            if (descricao.empty()) descricao = "Lançamento";
            const std::string_view cheque = aparar_ascii(tr.numero_cheque);
            if (eh_cheque(tr.tipo, cheque, descricao, normalizada) && descricao.find(cheque) == std::string::npos)
                descricao = sanitizar_texto(fmt::format("{} (cheque {})", descricao, cheque));
            // A palavra-chave pode estar só no campo que não virou a descrição ("PIX ENVIADO" no NAME).
            auto classe_das_palavras = [&]() -> const generico_tabela::Classe* {
                const generico_tabela::Classe* c = classificar(descricao);
                return c || outra.empty() ? c : classificar(outra);
            };

            std::string chave;
            if (vezes[l.indice] && *vezes[l.indice] == 1) {
                id.assign(conta).append(":").append(tr.fitid);
                chave = chave_por_identificador(FONTE, id);
            } else {
                ++sem_fitid_unico;
            }

            if (extrato.cartao) {
                if (l.valor < 0) {
                    // O separador posto para a leitura da parcela não fica na descrição que não é parcela.
                    std::string separada = descricao;
                    separar_parcela(separada);
                    auto parcela = extrair_parcela(separada);
                    if (std::get<2>(parcela) < 2) parcela = extrair_parcela(descricao);
                    auto [titulo, atual, total_parcelas] = std::move(parcela);
                    saida.lancamentos.emplace_back(CamposLancamento{.tipo = "despesa",
                                                                    .descricao = std::move(titulo),
                                                                    .valor = -l.valor,
                                                                    .data = std::move(l.data),
                                                                    .fonte = FONTE,
                                                                    .categoria = "Cartão",
                                                                    .cartao_nome = cartao,
                                                                    .parcelado = total_parcelas > 1,
                                                                    .parcela_atual = atual,
                                                                    .parcelas_total = total_parcelas,
                                                                    .origem_import_id = std::move(chave)});
                } else {
                    // Crédito dentro da fatura: pagamento recebido ou estorno, com o sinal do arquivo.
                    const generico_tabela::Classe* c = classe_das_palavras();
                    const bool estorno = c && c->categoria == "Crédito/estorno";
                    saida.lancamentos.emplace_back(
                        CamposLancamento{.tipo = "movimentacao",
                                         .descricao = std::move(descricao),
                                         .valor = l.valor,
                                         .data = std::move(l.data),
                                         .fonte = FONTE,
                                         .categoria = estorno ? "Crédito/estorno" : "Pagamento de fatura",
                                         .cartao_nome = cartao,
                                         .origem_import_id = std::move(chave),
                                         .abate_fatura = true});
                }
                continue;
            }

            const generico_tabela::Classe* classe = classe_das_palavras();
            if (!classe) classe = classe_pelo_tipo(tr.tipo, l.valor);
            const bool identificada = classe != nullptr;
            if (!classe) {
                ++nao_classificados;
                classe = l.valor > 0 ? &NAO_IDENTIFICADO_ENTRADA : &NAO_IDENTIFICADO_SAIDA;
            } else if (classe->tipo == "despesa" && l.valor > 0) {
                // Dinheiro que entrou ("ESTORNO TARIFA") é crédito, diga a palavra o que disser.
                classe = &CREDITO_ESTORNO;
            }
            if (classe->tipo == "despesa") {
                // No extrato tudo já aconteceu: a saída é despesa paga.
                saida.lancamentos.emplace_back(CamposLancamento{.tipo = "despesa",
                                                                .descricao = std::move(descricao),
                                                                .valor = -l.valor,
                                                                .data = std::move(l.data),
                                                                .fonte = FONTE,
                                                                .categoria = identificada ? "Cartão" : "Diversos",
                                                                .origem_import_id = std::move(chave),
                                                                .pago = true});
            } else {
                saida.lancamentos.emplace_back(CamposLancamento{.tipo = "movimentacao",
                                                                .descricao = std::move(descricao),
                                                                .valor = l.valor,
                                                                .data = std::move(l.data),
                                                                .fonte = FONTE,
                                                                .categoria = classe->categoria,
                                                                .origem_import_id = std::move(chave)});
            }
        }

        const std::string moeda(aparar_ascii(extrato.moeda));
        if (!moeda.empty() && !comeca_sem_caixa(moeda, "BRL")) {
            saida.avisos.push_back(
                fmt::format("O extrato da conta {} está em {}: os valores entram como estão, em reais.",
                            sanitizar_texto(conta, 40), sanitizar_texto(moeda, 10)));
        }
        const ValorLido saldo = _ler_valor(extrato.saldo_valor);
        const DataOfx data_saldo = _ler_data(extrato.saldo_data);
        if (saldo.estado == EstadoValor::lido && !data_saldo.iso.empty()) {
            saida.avisos.push_back(
                fmt::format("Saldo final do extrato em {}: {}.", data_br(data_saldo.iso), dinheiro(saldo.valor)));
        }
    }
    marcar_ocorrencias(saida.lancamentos);

    if (doc.truncado) saida.avisos.emplace_back("Arquivo truncado em 50.000 lançamentos por segurança.");
    if (sem_fitid_unico > 0) {
        saida.avisos.push_back(fmt::format(
            "{} lançamento(s) sem FITID único no arquivo (vazio ou repetido): a conferência de duplicatas deles foi "
            "feita por data, descrição e valor.",
            sem_fitid_unico));
    }
    if (nao_classificados > 0) {
        saida.avisos.push_back(fmt::format(
            "{} lançamento(s) do extrato entraram sem categoria automática -- a descrição não bate palavra-chave "
            "nenhuma. Eles entram como despesa paga em 'Diversos' (ou movimentação, se o valor era crédito). Dá pra "
            "confirmar assim mesmo e categorizar depois.",
            nao_classificados));
    }
    if (saida.lancamentos.empty()) saida.avisos.emplace_back("Não encontrei nenhum lançamento neste arquivo OFX.");
    aviso_progresso.fim();
    return saida;
}

}  // namespace quillora::importadores::ofx
