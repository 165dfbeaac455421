// O recibo é conferido por fora: o PDF gravado é lido pelas ferramentas do poppler (pdfinfo para a
// página, pdftotext para os textos e, com -bbox, para a posição de cada palavra), como qualquer
// leitor de PDF o leria.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <cstdio>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "comum/pasta_temp.h"
#include "comum/relogio_parado.h"
#include "core/erros.h"
#include "core/texto.h"
#include "reports/recibo.h"

using namespace quillora;
namespace fs = std::filesystem;

namespace {

// Roda um programa do PATH com os argumentos e devolve o que ele escreveu na saída padrão (vazio
// quando não rodou ou saiu com erro, o que o teste acusa ao não achar o texto esperado).
std::string saida_de(const std::string& programa, const std::vector<std::string>& args) {
    std::string saida;
    char bloco[4096];
#ifdef _WIN32
    std::string comando = programa;
    for (const auto& a : args) comando += " \"" + a + "\"";
    FILE* p = _popen(comando.c_str(), "rb");
    if (!p) return {};
    for (size_t n; (n = std::fread(bloco, 1, sizeof bloco, p)) > 0;) saida.append(bloco, n);
    EXPECT_EQ(_pclose(p), 0) << programa << " falhou";
#else
    int canos[2];
    if (pipe(canos) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(canos[1], 1);
        close(canos[0]);
        close(canos[1]);
        std::vector<char*> argv{const_cast<char*>(programa.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(programa.c_str(), argv.data());
        _exit(127);
    }
    close(canos[1]);
    for (ssize_t n; (n = read(canos[0], bloco, sizeof bloco)) > 0;) saida.append(bloco, static_cast<size_t>(n));
    close(canos[0]);
    int estado = 0;
    waitpid(pid, &estado, 0);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << programa << " falhou";
#endif
    return saida;
}

std::string texto_do_pdf(const fs::path& pdf) {
    return saida_de("pdftotext", {"-enc", "UTF-8", pdf.string(), "-"});
}

size_t ocorrencias(const std::string& texto, const std::string& trecho) {
    size_t n = 0;
    for (size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
    return n;
}

// Uma palavra com a sua caixa na página, em pontos, com a origem no alto à esquerda.
struct Palavra {
    std::string texto;
    double x_min, y_min, x_max, y_max;
};

std::vector<Palavra> palavras_do_pdf(const fs::path& pdf) {
    const std::string html = saida_de("pdftotext", {"-bbox", "-enc", "UTF-8", pdf.string(), "-"});
    const std::regex re(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<Palavra> saida;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        saida.push_back(
            {m[5].str(), std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str()), std::stod(m[4].str())});
    }
    return saida;
}

std::vector<Palavra> achar(const std::vector<Palavra>& palavras, const std::string& texto) {
    std::vector<Palavra> saida;
    std::copy_if(palavras.begin(), palavras.end(), std::back_inserter(saida),
                 [&](const Palavra& p) { return p.texto == texto; });
    return saida;
}

// Uma empresa de 50 caracteres cujo 35º começa uma palavra que não aparece no recorte.
const std::string EMPRESA_LONGA = "Distribuidora Paulista São João d Xinguara Bebida";

// Uma faixa horizontal da página desenhada pelo pdftoppm a 144 pontos por polegada (2 pixels por
// ponto), em RGB: linhas de pixels de cima para baixo.
struct Faixa {
    int largura = 0;
    int altura = 0;
    std::string rgb;
    bool dourado(int x, int y) const {
        const auto px = [&](int c) {
            return static_cast<unsigned char>(rgb[static_cast<size_t>((y * largura + x) * 3 + c)]);
        };
        return px(0) > 150 && px(1) > 120 && px(2) < 110;
    }
};

Faixa faixa_do_pdf(const fs::path& pdf, int y_pixel, int altura, const fs::path& pasta) {
    const fs::path prefixo = pasta / "faixa";
    saida_de("pdftoppm", {"-r", "144", "-x", "0", "-y", std::to_string(y_pixel), "-W", "1191", "-H",
                          std::to_string(altura), "-singlefile", pdf.string(), prefixo.string()});
    std::ifstream ppm(prefixo.string() + ".ppm", std::ios::binary);
    Faixa f;
    std::string magica;
    int maximo = 0;
    ppm >> magica >> f.largura >> f.altura >> maximo;
    ppm.get();
    f.rgb.assign(std::istreambuf_iterator<char>(ppm), std::istreambuf_iterator<char>());
    EXPECT_EQ(magica, "P6");
    EXPECT_EQ(f.rgb.size(), static_cast<size_t>(f.largura * f.altura * 3));
    return f;
}

// Os trechos dourados seguidos (início e fim, em pixels) de uma linha de pixels da faixa, entre
// x_min e x_max.
std::vector<std::pair<int, int>> trechos_dourados(const Faixa& f, int y, int x_min, int x_max) {
    std::vector<std::pair<int, int>> trechos;
    for (int x = x_min; x < x_max; ++x) {
        if (!f.dourado(x, y)) continue;
        if (!trechos.empty() && trechos.back().second == x) {
            trechos.back().second = x + 1;
        } else {
            trechos.emplace_back(x, x + 1);
        }
    }
    return trechos;
}

DadosRecibo dados_completos() {
    DadosRecibo d;
    d.empresa = EMPRESA_LONGA;
    d.empresa_doc = "12.345.678/0001-90";
    d.recibo = "0042";
    d.talao = "7";
    d.referente = "Distribuição de lucros de agosto";
    d.valor = "1.000,00";
    d.desconto = "250";
    d.conta = "Itaú - conta corrente";
    d.favorecido = "Maria Conceição";
    d.favorecido_doc = "123.456.789-00";
    d.documento = "RG 12.345.678-9";
    d.orgao = "SSP/SP";
    d.localidade = "São Paulo";
    d.data = "01/09/2026 14:30";
    d.observacao = "Pagamento em espécie";
    d.vias = "2";
    d.valor_num = 1000.0;
    d.desconto_num = 250.0;
    d.liquido_num = 750.0;
    return d;
}

}  // namespace

TEST(ReciboPdf, DuasViasNumaPaginaA4ComOsTextosDoRecibo) {
    teste::PastaTemp pasta;
    teste::RelogioParado relogio("2026-09-01T14:35:10");
    const fs::path pdf = pasta / "recibo.pdf";
    gerar_pdf_recibo_lucros(pdf, dados_completos(), "Ana Souza");

    const std::string info = saida_de("pdfinfo", {pdf.string()});
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       595.28 x 841.89 pts (A4)"), std::string::npos) << info;

    const std::string t = texto_do_pdf(pdf);
    EXPECT_EQ(ocorrencias(t, "Via 1"), 1u) << t;
    EXPECT_EQ(ocorrencias(t, "Via 2"), 1u) << t;
    EXPECT_EQ(ocorrencias(t, "COMPROVANTE FINANCEIRO"), 2u);
    // O título leva só os 34 primeiros caracteres da empresa; a caixa da empresa, o nome inteiro.
    const std::string recorte = "RECIBO - Distribuidora Paulista São João d";
    EXPECT_EQ(ocorrencias(t, recorte), 2u) << t;
    EXPECT_EQ(ocorrencias(t, recorte + " Xinguara"), 0u) << t;
    EXPECT_EQ(ocorrencias(t, EMPRESA_LONGA), 2u) << t;
    // Acentos das fontes base, rótulos em maiúsculas, valores em dinheiro e o valor por extenso.
    for (const char* trecho : {"VALOR LÍQUIDO", "ÓRGÃO EMISSOR", "OBSERVAÇÃO", "EMPRESA / RAZÃO SOCIAL", "Nº DO TALÃO",
                               "R$ 1.000,00", "R$ 250,00", "R$ 750,00", "Mil", "Maria Conceição",
                               "Itaú - conta corrente", "ASSINATURA DO RECEBEDOR", "01/09/2026 14:30"}) {
        EXPECT_EQ(ocorrencias(t, trecho), 2u) << trecho << "\n" << t;
    }
    EXPECT_EQ(ocorrencias(t, "Gerado por: Ana Souza em 01/09/2026 14:35"), 1u) << t;

    // Via 1 no pé da via de cima e Via 2 no pé da de baixo (linha de base 12 pontos acima do pé).
    const auto palavras = palavras_do_pdf(pdf);
    std::vector<std::pair<std::string, double>> vias;
    for (size_t i = 0; i + 1 < palavras.size(); ++i) {
        if (palavras[i].texto == "Via") vias.emplace_back(palavras[i + 1].texto, palavras[i].y_max);
    }
    const double topo = 28.0;
    const double altura_via = (841.89 - 56 - 18) / 2;
    ASSERT_EQ(vias.size(), 2u);
    EXPECT_EQ(vias[0].first, "1");
    EXPECT_NEAR(vias[0].second, topo + altura_via - 12, 4.0);
    EXPECT_EQ(vias[1].first, "2");
    EXPECT_NEAR(vias[1].second, 841.89 - topo - 12, 4.0);
    const auto quillora = achar(palavras, "Quillora");
    ASSERT_EQ(quillora.size(), 2u);
    // "Quillora" de 15 pontos com a linha de base 27 pontos abaixo do topo de cada via.
    EXPECT_NEAR(quillora[0].y_max, topo + 27, 4.0);
    EXPECT_NEAR(quillora[1].y_max, topo + altura_via + 18 + 27, 4.0);
    EXPECT_NEAR(quillora[0].x_min, 28 + 18, 1.0);
}

TEST(ReciboPdf, UmaViaOcupaAPaginaInteira) {
    teste::PastaTemp pasta;
    DadosRecibo d = dados_completos();
    d.vias = "1";
    const fs::path pdf = pasta / "recibo.pdf";
    gerar_pdf_recibo_lucros(pdf, d, "Ana");

    const std::string t = texto_do_pdf(pdf);
    EXPECT_EQ(ocorrencias(t, "Via 1"), 1u);
    EXPECT_EQ(ocorrencias(t, "Via 2"), 0u);
    EXPECT_EQ(ocorrencias(t, "COMPROVANTE FINANCEIRO"), 1u);
    const auto palavras = palavras_do_pdf(pdf);
    const auto quillora = achar(palavras, "Quillora");
    ASSERT_EQ(quillora.size(), 1u);
    EXPECT_NEAR(quillora[0].y_max, 28 + 27, 4.0);
    const auto via = achar(palavras, "Via");
    ASSERT_EQ(via.size(), 1u);
    EXPECT_NEAR(via[0].y_max, 841.89 - 28 - 12, 4.0);  // linha de base 12 pontos acima do pé
}

// O picote entre as vias: tracejado dourado de 3 pontos com 5 de vão, de 8 pontos dentro da margem
// esquerda a 8 dentro da direita, 9 pontos abaixo da via de cima; com uma via só, nada ali.
TEST(ReciboPdf, PicoteTracejadoSoEntreDuasVias) {
    teste::PastaTemp pasta;
    const double y_picote = 841.89 - 28 - (841.89 - 56 - 18) / 2 - 9;  // em pontos, de baixo
    const int y_pixel = static_cast<int>((841.89 - y_picote) * 2);     // em pixels, de cima
    const int de = y_pixel - 6;
    for (const char* vias : {"2", "1"}) {
        DadosRecibo d = dados_completos();
        d.vias = vias;
        const fs::path pdf = pasta / "recibo.pdf";
        gerar_pdf_recibo_lucros(pdf, d, "Ana");
        const Faixa f = faixa_do_pdf(pdf, de, 12, pasta.caminho());
        ASSERT_EQ(f.largura, 1191);
        // A linha de pixels com mais dourado, por dentro das bordas das vias (x = 28 pontos).
        std::vector<std::pair<int, int>> trechos;
        for (int y = 0; y < f.altura; ++y) {
            auto t = trechos_dourados(f, y, 64, 1127);
            if (t.size() > trechos.size()) trechos = std::move(t);
        }
        if (std::string(vias) == "1") {
            EXPECT_TRUE(trechos.empty()) << trechos.size();
            continue;
        }
        // 523,28 pontos a cada 8: 66 traços, de x = 36 a x = 559,28 pontos.
        ASSERT_EQ(trechos.size(), 66u);
        EXPECT_NEAR(trechos.front().first, 72, 1);
        EXPECT_NEAR(trechos.back().second, 1118, 2);
        for (size_t i = 0; i + 1 < trechos.size(); ++i) {
            EXPECT_NEAR(trechos[i].second - trechos[i].first, 6, 1) << i;
            EXPECT_NEAR(trechos[i + 1].first - trechos[i].first, 16, 1) << i;
        }
    }
}

TEST(ReciboPdf, TituloCaiParaORecebedorEDepoisParaOTituloPadrao) {
    const struct {
        const char* empresa;
        const char* favorecido;
        const char* titulo;
    } casos[] = {
        {"", "Maria", "RECIBO - Maria"},
        {"  ", "Maria", "RECIBO - Maria"},
        {"", "", "RECIBO DE PAGAMENTO"},
        {"Padaria Pão Doce", "Maria", "RECIBO - Padaria Pão Doce"},
    };
    teste::PastaTemp pasta;
    for (const auto& c : casos) {
        DadosRecibo d = dados_completos();
        d.empresa = c.empresa;
        d.favorecido = c.favorecido;
        d.vias = "1";
        const fs::path pdf = pasta / "recibo.pdf";
        gerar_pdf_recibo_lucros(pdf, d, "Ana");
        EXPECT_EQ(ocorrencias(texto_do_pdf(pdf), c.titulo), 1u) << c.titulo;
    }
}

TEST(ReciboPdf, ValorPorExtensoDigitadoVenceOCalculado) {
    teste::PastaTemp pasta;
    DadosRecibo d = dados_completos();
    d.vias = "1";
    d.valor_num = 1234.0;
    const fs::path pdf = pasta / "recibo.pdf";
    gerar_pdf_recibo_lucros(pdf, d, "Ana");
    EXPECT_EQ(ocorrencias(texto_do_pdf(pdf), "Mil duzentos e trinta e quatro"), 1u);

    d.valor_extenso = "Mil duzentos e trinta e quatro reais";
    gerar_pdf_recibo_lucros(pdf, d, "Ana");
    EXPECT_EQ(ocorrencias(texto_do_pdf(pdf), "Mil duzentos e trinta e quatro reais"), 1u);
}

TEST(ReciboPdf, GravacaoSubstituiSoNoFimENaoDeixaTemporarios) {
    teste::PastaTemp pasta;
    const fs::path pdf = pasta / "recibo.pdf";
    {
        std::ofstream antigo(pdf);
        antigo << "antigo";
    }
    gerar_pdf_recibo_lucros(pdf, dados_completos(), "Ana");
    std::ifstream lido(pdf, std::ios::binary);
    const std::string inicio((std::istreambuf_iterator<char>(lido)), std::istreambuf_iterator<char>());
    EXPECT_EQ(inicio.substr(0, 5), "%PDF-");

    // Uma pasta no lugar do arquivo, ou uma pasta que não existe: erro em português, nada gravado.
    fs::create_directory(pasta / "uma_pasta.pdf");
    const struct {
        fs::path caminho;
        const char* motivo;
    } falhas[] = {
        {pasta / "uma_pasta.pdf", "já existe uma pasta com esse nome."},
        {pasta / "nao_existe" / "recibo.pdf", "a pasta não existe."},
    };
    for (const auto& f : falhas) {
        try {
            gerar_pdf_recibo_lucros(f.caminho, dados_completos(), "Ana");
            ADD_FAILURE() << f.caminho;
        } catch (const ErroValidacao& e) {
            const std::string msg = e.what();
            EXPECT_TRUE(comeca_com(msg, "Não foi possível gravar o recibo em \"")) << msg;
            EXPECT_TRUE(termina_com(msg, f.motivo)) << msg;
        }
    }
    EXPECT_THROW(gerar_pdf_recibo_lucros(fs::path(), dados_completos(), "Ana"), ErroValidacao);

    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta.caminho())) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"recibo.pdf", "uma_pasta.pdf"}));
    EXPECT_TRUE(fs::is_empty(pasta / "uma_pasta.pdf"));
}

// Um erro da biblioteca de PDF (aqui, um texto além do tamanho que ela aceita numa linha) chega
// em português e não toca o arquivo que já estava no caminho.
TEST(ReciboPdf, ErroDaBibliotecaViraMensagemEPreservaOArquivoAnterior) {
    teste::PastaTemp pasta;
    const fs::path pdf = pasta / "recibo.pdf";
    {
        std::ofstream antigo(pdf);
        antigo << "antigo";
    }
    try {
        gerar_pdf_recibo_lucros(pdf, dados_completos(), std::string(70000, 'a'));
        ADD_FAILURE() << "sem erro";
    } catch (const ErroValidacao& e) {
        const std::string msg = e.what();
        EXPECT_TRUE(comeca_com(msg, "Não foi possível montar o recibo em PDF (erro 0x")) << msg;
        EXPECT_TRUE(termina_com(msg, "Nenhum arquivo foi gravado.")) << msg;
    }
    std::ifstream lido(pdf);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lido), std::istreambuf_iterator<char>()), "antigo");
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta.caminho()), fs::directory_iterator()), 1);
}

TEST(ReciboPdf, ViasDoTexto) {
    const struct {
        const char* vias;
        int esperado;
    } casos[] = {{"1", 1}, {" 1 ", 1}, {"01", 1}, {"2", 2}, {"", 2}, {"3", 2}, {"um", 2}, {"1a", 2}};
    for (const auto& c : casos) EXPECT_EQ(vias_do_recibo(c.vias), c.esperado) << c.vias;
}

TEST(ReciboPdf, TextoVaiParaOAlfabetoDasFontesBase) {
    const struct {
        const char* utf8;
        std::string cp1252;
    } casos[] = {
        {"VALOR LÍQUIDO", "VALOR L\xCDQUIDO"},
        {"ação", "a\xE7\xE3o"},
        {"Nº 5 € “x” – ok…", "N\xBA 5 \x80 \x93x\x94 \x96 ok\x85"},
        {"seta → e emoji 🙂", "seta ? e emoji ?"},
        {"linha\nquebra\tcom tab", "linha quebra com tab"},
        // Acento escrito à parte (como o macOS e muitos PDFs colam) é a letra acentuada do CP1252.
        {"Jose\xCC\x81 Conceic\xCC\xA7"
         "a\xCC\x83o",
         "Jos\xE9 Concei\xE7\xE3o"},
        // Fora do CP1252: a letra sem o acento, a forma simples da ligadura, "?" sem equivalente.
        {"Dvořák, ﬁm, Łódź",
         "Dvor\xE1k, fim, ?\xF3"
         "dz"},
        // Formatação invisível colada de páginas some em vez de virar "?".
        {"Ana\u200B Maria\uFEFF\u200E", "Ana Maria"},
    };
    for (const auto& c : casos) EXPECT_EQ(utf8_para_cp1252(c.utf8), c.cp1252) << c.utf8;
}

// A quebra de linhas com uma medida de um ponto por caractere, para que cada caso leia como
// contagem de letras.
TEST(QuebraDeLinhas, CasosDeLarguraELimiteDeLinhas) {
    const auto medir = [](std::string_view s) { return static_cast<double>(decodificar_utf8(s).size()); };
    const struct {
        const char* texto;
        double largura;
        int max_linhas;
        std::vector<std::string> linhas;
    } casos[] = {
        {"", 10, 1, {""}},
        {"  \n\t ", 10, 1, {""}},
        {"abc def", 7, 1, {"abc def"}},
        {"  abc   def  ", 7, 1, {"abc def"}},
        {"abc def", 6, 2, {"abc", "def"}},
        {"ação já", 7, 1, {"ação já"}},  // acentos contam como um caractere
        // Palavra longa num campo de uma linha: cortada até caber com as reticências.
        {"abcdefghij", 6, 1, {"abc..."}},
        {"abcdef", 6, 1, {"abcdef"}},  // cabe exata: não é cortada
        {"abc", 2, 1, {"a..."}},       // fica ao menos uma letra
        {"ver abcdefghijkl fim", 8, 3, {"ver", "abcde...", "fim"}},
        // Texto de várias linhas num campo de uma: a primeira linha termina em "...".
        {"primeira linha\nsegunda", 20, 1, {"primeira linha..."}},
        {"um dois tres quatro", 9, 1, {"um doi..."}},
        {"um dois tres quatro", 9, 2, {"um dois", "tres..."}},
        {"um dois tres", 9, 5, {"um dois", "tres"}},
        // A última linha já cortada não ganha reticências dobradas.
        {"abcdefghij klm", 6, 1, {"abc..."}},
        // O corte não deixa o espaço antes das reticências.
        {"ab cd ef", 6, 1, {"ab..."}},
        {"abc", 10, 0, {"abc"}},  // nenhuma linha pedida conta como uma
        // Acento escrito à parte conta com a sua letra e não se separa dela no corte.
        {"Jose\xCC\x81", 4, 1, {"Jos\xC3\xA9"}},
        {"ac\xCC\xA7"
         "a\xCC\x83o xyz",
         7,
         1,
         {"ação..."}},  // não "aça..."
    };
    for (const auto& c : casos) {
        EXPECT_EQ(quebrar_linhas_recibo(c.texto, c.largura, medir, c.max_linhas), c.linhas)
            << "\"" << c.texto << "\" em " << c.largura;
    }
    // Uma palavra colada enorme e um texto de muitas linhas num campo de uma.
    EXPECT_EQ(quebrar_linhas_recibo(std::string(50000, 'x'), 10, medir, 1), std::vector<std::string>{"xxxxxxx..."});
    std::string muitas;
    for (int i = 0; i < 20000; ++i) muitas += "palavra ";
    EXPECT_EQ(quebrar_linhas_recibo(muitas, 20, medir, 2),
              (std::vector<std::string>{"palavra palavra", "palavra palavra..."}));
}
