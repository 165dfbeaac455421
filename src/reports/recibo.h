// O recibo de pagamento em PDF: uma página A4 com uma ou duas vias, desenhada com as fontes
// Helvetica e Helvetica-Bold que todo leitor de PDF já tem (nenhuma fonte vai embutida no arquivo).
//
// Essas fontes só conhecem o alfabeto do Windows ocidental (WinAnsi, o CP1252): os textos, em
// UTF-8 no programa, são convertidos para ele ao desenhar e medir; uma letra de fora dele sai sem o
// acento ("ř" como "r") e, sem equivalente, como "?". Cada chamada monta o seu próprio documento;
// funções seguras para qualquer thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Os dados de um recibo como a tela de relatórios os reúne: textos já aparados, os valores em
// número e a data de geração "dd/mm/aaaa HH:MM".
struct DadosRecibo {
    std::string empresa;         // quem paga
    std::string empresa_doc;     // CNPJ ou CPF de quem paga
    std::string recibo;          // número do recibo
    std::string talao;           // número do talão
    std::string referente;       // a que se refere o pagamento
    std::string valor;           // valor bruto como foi digitado
    std::string valor_extenso;   // por extenso como foi digitado; vazio: o recibo escreve o do bruto
    std::string desconto;        // desconto como foi digitado
    std::string conta;           // conta, banco ou forma de recebimento
    std::string favorecido;      // quem recebe
    std::string favorecido_doc;  // CPF ou CNPJ de quem recebe
    std::string documento;
    std::string orgao;  // órgão emissor do documento
    std::string localidade;
    std::string data;
    std::string observacao;
    std::string vias;  // "1" ou "2"; vazio conta como 2
    double valor_num = 0.0;
    double desconto_num = 0.0;
    double liquido_num = 0.0;  // o maior entre 0 e bruto menos desconto
};

// Writes the receipt PDF at caminho through a temporary file beside it and a rename, so that a
// failure leaves no partial file and any file already at caminho untouched. nome_gerador is the
// identity printed in the page footer ("Gerado por: ...").
// Raises ErroValidacao with a Portuguese message when the PDF cannot be built or the file cannot
// be written.
void gerar_pdf_recibo_lucros(const std::filesystem::path& caminho, const DadosRecibo& dados,
                             std::string_view nome_gerador);

// Returns the number of copies a receipt gets from its "vias" text: 1 for "1", 2 otherwise
// (empty included).
int vias_do_recibo(std::string_view vias);

// Returns the lines a text (UTF-8) takes when laid out in width max_w, as the receipt draws them:
// words split at white space and placed greedily; a word too wide on its own is cut, character
// by character (keeping at least one), until it with "..." fits, and gets "..."; at most
// max_linhas lines (at least one, empty for an empty text), the last one cut and ending in "..."
// when the text had more. medir gives the width of a UTF-8 text in the same unit as max_w.
std::vector<std::string> quebrar_linhas_recibo(std::string_view texto, double max_w,
                                               const std::function<double(std::string_view)>& medir, int max_linhas);

// Returns the text (UTF-8), composed (NFC), in the Windows western code page (CP1252) that the PDF
// fonts use: a character outside it becomes its compatibility form without accents when that form
// is in the code page ("ř" gives "r", "ﬁ" gives "fi"), else "?"; invisible format characters
// (zero-width space, direction marks, BOM) and stray combining marks are dropped; control
// characters become blanks.
std::string utf8_para_cp1252(std::string_view texto);

}  // namespace quillora
