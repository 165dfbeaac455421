// Uma segunda instância de verdade para os testes de trava: outro processo que abre a mesma loja.
//
//   ajudante_trava segurar <loja>  abre a loja, escreve "pronto" e fica com ela aberta até a
//                                  entrada fechar (ou até ser morto);
//   ajudante_trava tentar <loja>   tenta abrir a loja e sai: 0 abriu, 3 conta já aberta, 4 outro erro.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "core/caminhos.h"
#include "core/erros.h"
#include "store/banco.h"
#include "store/trava_conta.h"

int main(int argc, char** argv) {
    using namespace quillora;
    if (argc != 3) return 2;
    const std::string_view modo = argv[1];
    try {
        Banco banco(caminho_utf8(argv[2]));
        if (modo == "tentar") return 0;
        std::cout << "pronto" << std::endl;
        std::string linha;
        while (std::getline(std::cin, linha)) {
        }
        return 0;
    } catch (const ErroValidacao& e) {
        if (std::string_view(e.what()) == MENSAGEM_CONTA_JA_ABERTA) return 3;
        std::cerr << e.what() << '\n';
        return 4;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 4;
    }
}
