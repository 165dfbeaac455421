// Desenho do recibo com a libharu. As medidas são pontos de PDF com a origem no canto inferior
// esquerdo da página; cada via é desenhada num retângulo (x, y, largura, altura) e tudo dentro
// dela é posto a partir desse retângulo, de modo que uma via sozinha ou duas por página saem do
// mesmo código.
//
// A libharu avisa os erros por uma função de retorno chamada de dentro do seu código C; lançar
// uma exceção C++ dali atravessaria quadros C. Por isso a função só anota o primeiro erro, e este
// arquivo confere a anotação depois de cada etapa e lança o erro em português no lado C++.
//
// O PDF é montado inteiro na memória e só então gravado, por um temporário ao lado do destino e
// uma renomeação: o caminho vai pelo std::filesystem (no Windows, nomes com acentos funcionam),
// e um erro no meio não deixa arquivo pela metade.
#include "reports/recibo.h"

#include <hpdf.h>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>

#include "core/arquivos.h"
#include "core/caminhos.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "reports/extenso.h"

namespace quillora {

namespace fs = std::filesystem;

namespace {

// Cores do recibo (RGB).
constexpr std::uint32_t COR_FUNDO_PAGINA = 0x08111f;
constexpr std::uint32_t COR_VIA = 0x101a2b;
constexpr std::uint32_t COR_CAMPO = 0x16233a;
constexpr std::uint32_t COR_BORDA_CAMPO = 0x263856;
constexpr std::uint32_t COR_CABECALHO = 0x060b14;
constexpr std::uint32_t COR_CAIXA_LIQUIDO = 0x07101f;
constexpr std::uint32_t COR_OURO = 0xd4af37;
constexpr std::uint32_t COR_OURO_CLARO = 0xf5d76e;
constexpr std::uint32_t COR_VERDE = 0x22c55e;
constexpr std::uint32_t COR_TEXTO = 0xfff7df;
constexpr std::uint32_t COR_TEXTO_APAGADO = 0xd6c9a4;
constexpr std::uint32_t COR_RODAPE = 0x94a3b8;

// A4 em pontos.
constexpr double LARGURA_PAGINA = 595.28;
constexpr double ALTURA_PAGINA = 841.89;
constexpr double MARGEM = 28.0;
constexpr double VAO_ENTRE_VIAS = 18.0;

constexpr std::string_view RETICENCIAS = "...";

// A libharu 2.4 passou o padrão do tracejado de inteiros para números reais; a 2.3 do Debian
// ainda recebe inteiros e o vcpkg do Windows traz a 2.4.
#if HPDF_MAJOR_VERSION > 2 || (HPDF_MAJOR_VERSION == 2 && HPDF_MINOR_VERSION >= 4)
using PassoTracejado = HPDF_REAL;
#else
using PassoTracejado = HPDF_UINT16;
#endif

// Os caracteres de 0x80 a 0x9F do CP1252 (0 onde o código não tem caractere); de 0xA0 a 0xFF o
// CP1252 coincide com o Latin-1.
constexpr std::array<char32_t, 32> CP1252_80_9F{0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char byte_cp1252(char32_t cp) {
    if (cp < 0x20 || cp == 0x7F) return ' ';
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(static_cast<unsigned char>(cp));
    for (size_t i = 0; i < CP1252_80_9F.size(); ++i) {
        if (CP1252_80_9F[i] != 0 && CP1252_80_9F[i] == cp) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Caracteres de formatação sem desenho (espaço de largura zero, marcas de direção do texto, BOM),
// que chegam colados de páginas e de PDFs: não têm o que mostrar e sairiam como "?" no meio do nome.
bool invisivel(char32_t cp) {
    return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) || cp == 0x2060 || cp == 0xFEFF;
}

// O caractere nas fontes base: ele mesmo quando o CP1252 o tem; senão a sua forma sem acento e de
// compatibilidade ("ř" dá "r", "ﬁ" dá "fi"), para que um nome estrangeiro continue legível; "?"
// quando nem essa forma cabe. Uma marca de acento solta, sem letra composta que a contenha, some.
std::string bytes_cp1252(char32_t cp) {
    if (invisivel(cp)) return {};
    const char direto = byte_cp1252(cp);
    if (direto != '?' || cp == U'?') return std::string(1, direto);
    std::string saida;
    for (const char32_t base : decodificar_utf8(remover_acentos_nfkd(codificar_utf8(std::u32string(1, cp))))) {
        const char b = byte_cp1252(base);
        if (b == '?' && base != U'?') return "?";
        saida += b;
    }
    return saida;
}

// O texto sem os espaços do fim (o corte de uma linha não deve deixar "de ..." com o espaço).
std::u32string sem_espacos_no_fim(std::u32string s) {
    while (!s.empty() && eh_espaco(s.back())) s.pop_back();
    return s;
}

// O maior tamanho em [minimo, maximo] para o qual cabe(tamanho) vale, ou minimo quando nenhum vale.
// Cortar letras do fim só estreita o texto, então "cabe" é verdade até um ponto e falsa depois: a
// busca binária dá o mesmo corte que tirar uma letra de cada vez, sem medir o texto inteiro a cada
// letra (uma palavra colada de milhares de caracteres não trava o recibo).
size_t maior_prefixo(size_t minimo, size_t maximo, const std::function<bool(size_t)>& cabe) {
    size_t lo = minimo;
    size_t hi = maximo;
    while (lo < hi) {
        const size_t meio = lo + (hi - lo + 1) / 2;
        if (cabe(meio)) {
            lo = meio;
        } else {
            hi = meio - 1;
        }
    }
    return lo;
}

// ---- Documento e erros da libharu ----

struct EstadoErro {
    HPDF_STATUS erro = HPDF_OK;
    HPDF_STATUS detalhe = 0;
};

void HPDF_STDCALL anotar_erro(HPDF_STATUS erro, HPDF_STATUS detalhe, void* dados) {
    auto* estado = static_cast<EstadoErro*>(dados);
    if (estado->erro == HPDF_OK) {
        estado->erro = erro;
        estado->detalhe = detalhe;
    }
}

class Documento {
public:
    Documento() : pdf_(HPDF_New(anotar_erro, &estado_)) {
        if (!pdf_)
            throw ErroValidacao("Não foi possível montar o recibo em PDF: falta memória. Nenhum arquivo foi gravado.");
    }
    ~Documento() { HPDF_Free(pdf_); }
    Documento(const Documento&) = delete;
    Documento& operator=(const Documento&) = delete;

    HPDF_Doc pdf() const { return pdf_; }

    // Lança o primeiro erro que a biblioteca anotou até aqui, se houve algum.
    void conferir() const {
        if (estado_.erro == HPDF_OK) return;
        throw ErroValidacao(
            fmt::format("Não foi possível montar o recibo em PDF (erro 0x{:04X}, detalhe {}, da biblioteca de PDF). "
                        "Nenhum arquivo foi gravado.",
                        static_cast<unsigned>(estado_.erro), static_cast<unsigned>(estado_.detalhe)));
    }

private:
    EstadoErro estado_;  // antes de pdf_: a biblioteca guarda o endereço dele
    HPDF_Doc pdf_;
};

// ---- Primitivas de desenho ----

struct Tela {
    HPDF_Page pagina;
    HPDF_Font normal;
    HPDF_Font negrito;

    static HPDF_REAL r(double v) { return static_cast<HPDF_REAL>(v); }
    static HPDF_REAL canal(std::uint32_t cor, int deslocamento) {
        return static_cast<HPDF_REAL>((cor >> deslocamento) & 0xFF) / 255.0f;
    }

    void preenchimento(std::uint32_t cor) const {
        HPDF_Page_SetRGBFill(pagina, canal(cor, 16), canal(cor, 8), canal(cor, 0));
    }
    void traco(std::uint32_t cor, double espessura = 1.0) const {
        HPDF_Page_SetRGBStroke(pagina, canal(cor, 16), canal(cor, 8), canal(cor, 0));
        HPDF_Page_SetLineWidth(pagina, r(espessura));
    }

    // O caminho de um retângulo de cantos arredondados (arcos aproximados por curvas de Bézier).
    void caminho_arredondado(double x, double y, double w, double h, double raio) const {
        constexpr double kappa = 0.5522847498;  // fração do raio para os pontos de controle
        const double k = raio * kappa;
        HPDF_Page_MoveTo(pagina, r(x + raio), r(y));
        HPDF_Page_LineTo(pagina, r(x + w - raio), r(y));
        HPDF_Page_CurveTo(pagina, r(x + w - raio + k), r(y), r(x + w), r(y + raio - k), r(x + w), r(y + raio));
        HPDF_Page_LineTo(pagina, r(x + w), r(y + h - raio));
        HPDF_Page_CurveTo(pagina, r(x + w), r(y + h - raio + k), r(x + w - raio + k), r(y + h), r(x + w - raio),
                          r(y + h));
        HPDF_Page_LineTo(pagina, r(x + raio), r(y + h));
        HPDF_Page_CurveTo(pagina, r(x + raio - k), r(y + h), r(x), r(y + h - raio + k), r(x), r(y + h - raio));
        HPDF_Page_LineTo(pagina, r(x), r(y + raio));
        HPDF_Page_CurveTo(pagina, r(x), r(y + raio - k), r(x + raio - k), r(y), r(x + raio), r(y));
    }

    // Um retângulo de cantos arredondados, preenchido e, quando há cor de borda, contornado.
    void retangulo_arredondado(double x, double y, double w, double h, double raio, std::uint32_t fundo,
                               std::optional<std::uint32_t> borda) const {
        preenchimento(fundo);
        if (borda) traco(*borda);
        caminho_arredondado(x, y, w, h, raio);
        if (borda) {
            HPDF_Page_ClosePathFillStroke(pagina);
        } else {
            HPDF_Page_ClosePath(pagina);
            HPDF_Page_Fill(pagina);
        }
    }

    // Só o contorno de um retângulo de cantos arredondados.
    void borda_arredondada(double x, double y, double w, double h, double raio, std::uint32_t cor) const {
        traco(cor);
        caminho_arredondado(x, y, w, h, raio);
        HPDF_Page_ClosePathStroke(pagina);
    }

    void linha(double x1, double y1, double x2, double y2, std::uint32_t cor) const {
        traco(cor);
        HPDF_Page_MoveTo(pagina, r(x1), r(y1));
        HPDF_Page_LineTo(pagina, r(x2), r(y2));
        HPDF_Page_Stroke(pagina);
    }

    // Largura, em pontos, de um texto UTF-8 na fonte e no tamanho dados.
    static double largura(std::string_view texto, HPDF_Font fonte, double tamanho) {
        const std::string bytes = utf8_para_cp1252(texto);
        if (bytes.empty()) return 0.0;
        const HPDF_TextWidth tw = HPDF_Font_TextWidth(fonte, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                                                      static_cast<HPDF_UINT>(bytes.size()));
        return static_cast<double>(tw.width) * tamanho / 1000.0;
    }

    void texto(double x, double y, std::string_view txt, HPDF_Font fonte, double tamanho, std::uint32_t cor) const {
        const std::string bytes = utf8_para_cp1252(txt);
        if (bytes.empty()) return;
        preenchimento(cor);
        HPDF_Page_BeginText(pagina);
        HPDF_Page_SetFontAndSize(pagina, fonte, r(tamanho));
        HPDF_Page_TextOut(pagina, r(x), r(y), bytes.c_str());
        HPDF_Page_EndText(pagina);
    }

    // O texto com a borda direita em x.
    void texto_direita(double x, double y, std::string_view txt, HPDF_Font fonte, double tamanho,
                       std::uint32_t cor) const {
        texto(x - largura(txt, fonte, tamanho), y, txt, fonte, tamanho, cor);
    }

    void draw_wrapped(std::string_view txt, double tx, double ty, double max_w, HPDF_Font fonte, double tamanho,
                      std::uint32_t cor, double entrelinha, int max_linhas) const {
        const auto medir = [fonte, tamanho](std::string_view s) { return largura(s, fonte, tamanho); };
        const std::vector<std::string> linhas = quebrar_linhas_recibo(txt, max_w, medir, max_linhas);
        for (size_t i = 0; i < linhas.size(); ++i) {
            texto(tx, ty - static_cast<double>(i) * entrelinha, linhas[i], fonte, tamanho, cor);
        }
    }

    // Uma caixa de campo: o rótulo em maiúsculas no alto e o valor quebrado na largura da caixa.
    void label_val(std::string_view lbl, std::string_view val, double bx, double by, double bw, double bh = 34,
                   bool big = false, int max_lines = 1) const {
        retangulo_arredondado(bx, by, bw, bh, 5, COR_CAMPO, COR_BORDA_CAMPO);
        texto(bx + 8, by + bh - 11, maiusculas(lbl), normal, 6.2, COR_TEXTO_APAGADO);
        draw_wrapped(val, bx + 8, by + bh - 23, bw - 16, big ? negrito : normal, big ? 10 : 8, COR_TEXTO, 8.5,
                     max_lines);
    }
};

// Os primeiros n caracteres (não bytes) de um texto UTF-8.
std::string primeiros_caracteres(std::string_view texto, size_t n) {
    std::u32string cps = decodificar_utf8(compor_nfc(texto));
    if (cps.size() > n) cps.resize(n);
    return codificar_utf8(cps);
}

std::string titulo_do_recibo(const DadosRecibo& dados) {
    const std::string empresa = aparar(dados.empresa);
    const std::string favorecido = aparar(dados.favorecido);
    const std::string& quem = !empresa.empty() ? empresa : favorecido;
    if (quem.empty()) return "RECIBO DE PAGAMENTO";
    // Um corte que termina em espaço o tira: o título é alinhado à direita e o espaço invisível
    // o deslocaria para fora do alinhamento com a linha de baixo.
    return "RECIBO - " + aparar(primeiros_caracteres(quem, 34));
}

std::string extenso_do_recibo(const DadosRecibo& dados) {
    const std::string digitado = aparar(dados.valor_extenso);
    if (!digitado.empty()) return digitado;
    std::u32string cps = decodificar_utf8(numero_por_extenso_reais(dados.valor_num));
    if (!cps.empty()) cps.front() = decodificar_utf8(maiusculas(codificar_utf8(cps.substr(0, 1)))).front();
    return codificar_utf8(cps);
}

void desenhar_recibo_lucros(const Tela& c, double x, double y, double w, double h, const DadosRecibo& dados, int via) {
    const double topo = y + h;
    const double left = x + 18;
    const double u = w - 36;
    const double k = (u - 16) / 3;
    const double col1 = left;
    const double col2 = left + k + 8;
    const double col3 = left + 2 * k + 16;
    const double dupla = 2 * k + 8;

    // A via e a faixa do cabeçalho.
    c.retangulo_arredondado(x, y, w, h, 9, COR_VIA, COR_OURO);
    c.retangulo_arredondado(x, topo - 48, w, 48, 9, COR_CABECALHO, std::nullopt);
    // A faixa cobre a metade de dentro da borda dourada no alto e nos lados; a borda é traçada de
    // novo por cima para ter a mesma espessura em toda a volta da via.
    c.borda_arredondada(x, y, w, h, 9, COR_OURO);
    c.texto(x + 18, topo - 27, "Quillora", c.negrito, 15, COR_OURO_CLARO);
    c.texto_direita(x + w - 18, topo - 24, titulo_do_recibo(dados), c.negrito, 11, COR_OURO_CLARO);
    c.texto_direita(x + w - 18, topo - 39, "COMPROVANTE FINANCEIRO", c.negrito, 7.5, COR_OURO_CLARO);
    c.linha(x + 18, topo - 42, x + w - 18, topo - 42, COR_OURO);

    // As linhas de caixas descem a partir de um cursor; cada linha põe as caixas com a base em
    // cursor - altura e desce a altura mais 6 de respiro.
    double cursor = topo - 56;
    const auto linha_de_caixas = [&cursor](double altura, const auto& desenhar) {
        desenhar(cursor - altura, altura);
        cursor -= altura + 6;
    };

    linha_de_caixas(34, [&](double by, double bh) {
        c.label_val("Empresa / razão social", dados.empresa, col1, by, dupla, bh, true);
        c.label_val("CNPJ / CPF empresa", dados.empresa_doc, col3, by, k, bh);
    });
    linha_de_caixas(30, [&](double by, double bh) {
        c.label_val("Nº do recibo", dados.recibo, col1, by, k, bh);
        c.label_val("Nº do talão", dados.talao, col2, by, k, bh);
        c.label_val("Data", dados.data, col3, by, k, bh);
    });
    linha_de_caixas(34, [&](double by, double bh) {
        c.label_val("Referente", dados.referente, col1, by, dupla, bh);
        c.label_val("Valor bruto", dinheiro(dados.valor_num), col3, by, k, bh, true);
    });
    linha_de_caixas(34, [&](double by, double bh) {
        c.label_val("Valor por extenso", extenso_do_recibo(dados), col1, by, dupla, bh);
        c.label_val("Descontos", dinheiro(dados.desconto_num), col3, by, k, bh);
    });
    linha_de_caixas(34, [&](double by, double bh) {
        c.label_val("Conta / banco / forma de recebimento", dados.conta, col1, by, dupla, bh);
        c.retangulo_arredondado(col3, by, k, bh, 5, COR_CAIXA_LIQUIDO, COR_OURO);
        c.texto(col3 + 8, by + 23, "VALOR LÍQUIDO", c.normal, 6.2, COR_TEXTO_APAGADO);
        c.texto_direita(col3 + k - 8, by + 9, dinheiro(dados.liquido_num), c.negrito, 11, COR_VERDE);
    });
    linha_de_caixas(34, [&](double by, double bh) {
        c.label_val("Recebedor / nome completo", dados.favorecido, col1, by, dupla, bh, true);
        c.label_val("CPF / CNPJ recebedor", dados.favorecido_doc, col3, by, k, bh);
    });
    linha_de_caixas(28, [&](double by, double bh) {
        c.label_val("Documento", dados.documento, col1, by, k, bh);
        c.label_val("Órgão emissor", dados.orgao, col2, by, k, bh);
        c.label_val("Localidade", dados.localidade, col3, by, k, bh);
    });
    linha_de_caixas(26, [&](double by, double bh) {
        c.retangulo_arredondado(left, by, u, bh, 5, COR_CAMPO, COR_BORDA_CAMPO);
        c.texto(left + 8, by + 16, "OBSERVAÇÃO", c.normal, 6.2, COR_TEXTO_APAGADO);
        c.draw_wrapped(dados.observacao, left + 8, by + 6, u - 16, c.normal, 7.5, COR_TEXTO, 8.5, 1);
    });

    // Assinatura e número da via.
    c.linha(left, y + 24, left + 0.52 * w, y + 24, COR_OURO);
    c.texto(left, y + 12, "ASSINATURA DO RECEBEDOR", c.normal, 6.2, COR_TEXTO_APAGADO);
    c.texto_direita(x + w - 18, y + 12, fmt::format("Via {}", via), c.negrito, 8, COR_OURO_CLARO);
}

// O caminho do temporário ao lado do destino (na mesma pasta, para que a renomeação não mude de
// disco). O nome é curto e não repete o do destino, que pode já estar no limite de tamanho do
// sistema; o sufixo aleatório evita que duas gravações simultâneas, ou o resto de uma gravação
// interrompida, disputem o mesmo nome.
fs::path caminho_temporario(const fs::path& destino) {
    static std::atomic<unsigned> contador{0};
    std::random_device rd;
    const std::string nome = fmt::format(".quillora_recibo_{:08x}_{}.tmp", rd(), contador.fetch_add(1));
    return destino.parent_path() / nome;
}

std::string falha_ao_gravar(const fs::path& caminho, std::string_view motivo) {
    return fmt::format("Não foi possível gravar o recibo em \"{}\": {}", texto_utf8(caminho), motivo);
}

void gravar_com_troca(const fs::path& caminho, const std::vector<HPDF_BYTE>& bytes) {
    const fs::path pasta = caminho.parent_path().empty() ? fs::path(".") : caminho.parent_path();
    std::error_code ec;
    if (!fs::is_directory(pasta, ec)) throw ErroValidacao(falha_ao_gravar(caminho, "a pasta não existe."));
    if (fs::is_directory(caminho, ec)) {
        throw ErroValidacao(falha_ao_gravar(caminho, "já existe uma pasta com esse nome."));
    }
    const fs::path temporario = caminho_temporario(caminho);
    try {
        {
            std::ofstream saida(temporario, std::ios::binary | std::ios::trunc);
            if (!saida) throw ErroValidacao(falha_ao_gravar(caminho, "a pasta não aceita gravação."));
            saida.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            saida.close();
            if (!saida) throw ErroValidacao(falha_ao_gravar(caminho, "o disco recusou a gravação (está cheio?)."));
        }
        try {
            renomear_duravel(temporario, caminho);
        } catch (const fs::filesystem_error&) {
            throw ErroValidacao(falha_ao_gravar(
                caminho, "o arquivo pode estar aberto em outro programa, ou a pasta não aceita gravação."));
        }
    } catch (...) {
        fs::remove(temporario, ec);
        throw;
    }
}

}  // namespace

int vias_do_recibo(std::string_view vias) {
    const std::string t = aparar(vias);
    int n = 0;
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), n);
    return erro == std::errc() && fim == t.data() + t.size() && n == 1 ? 1 : 2;
}

std::string utf8_para_cp1252(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    // Composto antes: um "é" escrito como "e" mais o acento (texto colado do macOS ou de um PDF)
    // é um caractere só do CP1252, não um "e" seguido de "?". Texto só em ASCII já está composto,
    // e é o caso de quase toda medida feita na quebra de linhas.
    const bool ascii =
        std::all_of(texto.begin(), texto.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    const std::string composto = ascii ? std::string() : compor_nfc(texto);
    for (const char32_t cp : decodificar_utf8(ascii ? texto : std::string_view(composto))) {
        saida += bytes_cp1252(cp);
    }
    return saida;
}

std::vector<std::string> quebrar_linhas_recibo(std::string_view texto, double max_w,
                                               const std::function<double(std::string_view)>& medir, int max_linhas) {
    const auto cabe = [&](const std::u32string& s) { return medir(codificar_utf8(s)) <= max_w; };
    const std::u32string reticencias(RETICENCIAS.begin(), RETICENCIAS.end());

    std::vector<std::u32string> palavras;
    std::u32string atual;
    // Composto antes de contar e cortar letras: o corte não separa uma letra do seu acento.
    for (const char32_t cp : decodificar_utf8(compor_nfc(texto))) {
        if (eh_espaco(cp)) {
            if (!atual.empty()) palavras.push_back(std::move(atual));
            atual.clear();
        } else {
            atual += cp;
        }
    }
    if (!atual.empty()) palavras.push_back(std::move(atual));

    const size_t limite = static_cast<size_t>(std::max(1, max_linhas));
    std::vector<std::u32string> linhas;
    std::u32string linha;
    for (std::u32string& palavra : palavras) {
        std::u32string junto = linha.empty() ? palavra : linha + U' ' + palavra;
        if (cabe(junto)) {
            linha = std::move(junto);
            continue;
        }
        if (!linha.empty()) linhas.push_back(std::move(linha));
        if (linhas.size() > limite) break;  // já se sabe que sobra texto; o resto não é desenhado
        // Uma palavra que nem sozinha cabe perde letras do fim até caber com as reticências.
        if (!cabe(palavra)) {
            const size_t n = maior_prefixo(1, palavra.size(),
                                           [&](size_t tam) { return cabe(palavra.substr(0, tam) + reticencias); });
            palavra = palavra.substr(0, n) + reticencias;
        }
        linha = std::move(palavra);
    }
    if (!linha.empty() && linhas.size() <= limite) linhas.push_back(std::move(linha));
    if (linhas.empty()) linhas.emplace_back();

    if (linhas.size() > limite) {
        linhas.resize(limite);
        // A última linha mostrada avisa que o texto continua: perde letras até caber com "...".
        // Reticências que ela já tinha (de uma palavra cortada) saem antes, para não dobrar.
        std::u32string ultima = std::move(linhas.back());
        if (ultima.size() >= reticencias.size() &&
            ultima.compare(ultima.size() - reticencias.size(), reticencias.size(), reticencias) == 0) {
            ultima.resize(ultima.size() - reticencias.size());
        }
        const size_t n = maior_prefixo(0, ultima.size(), [&](size_t tam) {
            return cabe(sem_espacos_no_fim(ultima.substr(0, tam)) + reticencias);
        });
        linhas.back() = sem_espacos_no_fim(ultima.substr(0, n)) + reticencias;
    }

    std::vector<std::string> saida;
    saida.reserve(linhas.size());
    for (const std::u32string& l : linhas) saida.push_back(codificar_utf8(l));
    return saida;
}

void gerar_pdf_recibo_lucros(const fs::path& caminho, const DadosRecibo& dados, std::string_view nome_gerador) {
    if (caminho.empty()) throw ErroValidacao("Escolha onde salvar o recibo.");

    Documento doc;
    HPDF_Doc pdf = doc.pdf();
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, "Quillora");
    HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, "Recibo");
    const Tela c{HPDF_AddPage(pdf), HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding"),
                 HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding")};
    doc.conferir();
    HPDF_Page_SetWidth(c.pagina, Tela::r(LARGURA_PAGINA));
    HPDF_Page_SetHeight(c.pagina, Tela::r(ALTURA_PAGINA));

    c.preenchimento(COR_FUNDO_PAGINA);
    HPDF_Page_Rectangle(c.pagina, 0, 0, Tela::r(LARGURA_PAGINA), Tela::r(ALTURA_PAGINA));
    HPDF_Page_Fill(c.pagina);

    const double largura_via = LARGURA_PAGINA - 2 * MARGEM;
    if (vias_do_recibo(dados.vias) == 1) {
        desenhar_recibo_lucros(c, MARGEM, MARGEM, largura_via, ALTURA_PAGINA - 2 * MARGEM, dados, 1);
    } else {
        const double altura_via = (ALTURA_PAGINA - 2 * MARGEM - VAO_ENTRE_VIAS) / 2;
        const double base_primeira = ALTURA_PAGINA - MARGEM - altura_via;
        desenhar_recibo_lucros(c, MARGEM, base_primeira, largura_via, altura_via, dados, 1);
        // O picote: tracejado dourado no meio do vão entre as vias.
        const PassoTracejado tracejado[] = {3, 5};
        HPDF_Page_SetDash(c.pagina, tracejado, 2, 0);
        c.linha(MARGEM + 8, base_primeira - 9, LARGURA_PAGINA - MARGEM - 8, base_primeira - 9, COR_OURO);
        HPDF_Page_SetDash(c.pagina, nullptr, 0, 0);
        desenhar_recibo_lucros(c, MARGEM, MARGEM, largura_via, altura_via, dados, 2);
    }

    const MomentoLocal agora = agora_local();
    c.texto(28, 10,
            fmt::format("Gerado por: {} em {:02}/{:02}/{:04} {:02}:{:02}", nome_gerador, agora.dia, agora.mes,
                        agora.ano, agora.hora, agora.minuto),
            c.normal, 6.5, COR_RODAPE);
    doc.conferir();

    HPDF_SaveToStream(pdf);
    doc.conferir();
    HPDF_UINT32 tamanho = HPDF_GetStreamSize(pdf);
    std::vector<HPDF_BYTE> bytes(tamanho);
    if (tamanho > 0) HPDF_GetContents(pdf, bytes.data(), &tamanho);
    doc.conferir();
    bytes.resize(tamanho);
    gravar_com_troca(caminho, bytes);
}

}  // namespace quillora
