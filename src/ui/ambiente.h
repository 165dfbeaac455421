// O que toda janela do programa recebe de quem a abriu: pastas, configurações da instalação,
// os serviços de diálogo e do sistema, o custo do hash das senhas novas e quem grava o arquivo
// de erro. O programa monta um na partida; os testes montam o seu com diálogos roteirizados e
// pastas temporárias. Quem monta mantém os serviços vivos enquanto as janelas existirem.
#pragma once

#include <exception>
#include <functional>

#include "core/caminhos.h"
#include "core/configuracao.h"
#include "users/auth_manager.h"

namespace quillora {

class Dialogos;
class ServicosSistema;

struct AmbienteInterface {
    Caminhos caminhos;
    Configuracao config;
    Dialogos* dialogos = nullptr;
    ServicosSistema* servicos = nullptr;
    ParametrosHash hash;
    // Writes the error file for a failure that was shown to the user and survived (may be empty).
    std::function<void(std::exception_ptr)> registrar_falha;
};

}  // namespace quillora
