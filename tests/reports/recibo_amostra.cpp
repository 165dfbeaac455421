// Grava dois recibos de amostra (uma e duas vias) numa pasta, para conferir o desenho a olho:
// docs/recibo.md diz como transformá-los em imagem.
#include <exception>
#include <filesystem>
#include <iostream>

#include "core/caminhos.h"
#include "reports/recibo.h"

int main(int argc, char** argv) {
    using namespace quillora;
    const std::filesystem::path pasta =
        argc > 1 ? caminho_utf8(argv[1]) : std::filesystem::path("/tmp/quillora_recibo");
    DadosRecibo d;
    d.empresa = "Distribuidora Paulista de Alimentos e Bebidas Ltda";
    d.empresa_doc = "12.345.678/0001-90";
    d.recibo = "0042";
    d.talao = "7";
    d.referente = "Distribuição de lucros de agosto de 2026, conforme ata da reunião dos sócios realizada em 28/08";
    d.valor = "1.234,56";
    d.desconto = "234,56";
    d.conta = "Itaú - conta corrente 12345-6";
    d.favorecido = "Maria Conceição da Silva";
    d.favorecido_doc = "123.456.789-00";
    d.documento = "RG 12.345.678-9";
    d.orgao = "SSP/SP";
    d.localidade = "São Paulo";
    d.data = "01/09/2026 14:30";
    d.observacao = "Pagamento em espécie, entregue em mãos ao recebedor na sede da empresa";
    d.valor_num = 1234.56;
    d.desconto_num = 234.56;
    d.liquido_num = 1000.0;
    try {
        std::filesystem::create_directories(pasta);
        d.vias = "1";
        gerar_pdf_recibo_lucros(pasta / "recibo_uma_via.pdf", d, "Ana Souza");
        d.vias = "2";
        gerar_pdf_recibo_lucros(pasta / "recibo_duas_vias.pdf", d, "Ana Souza");

        // Todos os campos no limite: textos longos, palavras coladas, caracteres de fora das
        // fontes base e o maior valor que o programa aceita, para ver se algo vaza das caixas.
        const std::string longo = "Palavra " + std::string(300, 'W') + " e texto comprido que continua";
        for (std::string* campo :
             {&d.empresa, &d.empresa_doc, &d.recibo, &d.talao, &d.referente, &d.conta, &d.favorecido, &d.favorecido_doc,
              &d.documento, &d.orgao, &d.localidade, &d.data, &d.observacao}) {
            *campo = longo;
        }
        d.empresa = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
        d.favorecido = "Zoë 🙂 Ñandú → Łódź Straße";
        d.valor_num = 999999999999.99;
        d.desconto_num = 888888888888.88;
        d.liquido_num = 111111111111.11;
        gerar_pdf_recibo_lucros(pasta / "recibo_textos_longos.pdf", d, longo);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    for (const char* nome : {"recibo_uma_via.pdf", "recibo_duas_vias.pdf", "recibo_textos_longos.pdf"}) {
        std::cout << texto_utf8(pasta / nome) << "\n";
    }
    return 0;
}
