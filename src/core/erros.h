// Exceções compartilhadas pelo programa inteiro.
//
// ErroValidacao carrega a mensagem completa, em português, que a tela mostra sem alterar;
// ErroValor sinaliza um texto digitado que não pôde ser lido (cada formulário troca pela
// sua própria mensagem).
#pragma once

#include <stdexcept>
#include <string>

namespace quillora {

// Entrada recusada por uma operação de loja ou de regra; what() é a mensagem para o usuário.
class ErroValidacao : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Texto digitado (valor, data, dia) que não pôde ser interpretado.
class ErroValor : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

}  // namespace quillora
