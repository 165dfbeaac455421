// Troca uma variável de ambiente durante um teste e devolve o valor antigo ao sair do escopo.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quillora::teste {

inline void definir_variavel(const std::string& nome, const std::optional<std::string>& valor) {
#ifdef _WIN32
    _putenv_s(nome.c_str(), valor ? valor->c_str() : "");
#else
    if (valor)
        setenv(nome.c_str(), valor->c_str(), 1);
    else
        unsetenv(nome.c_str());
#endif
}

class VariavelTemporaria {
public:
    VariavelTemporaria(std::string nome, const std::optional<std::string>& valor) : nome_(std::move(nome)) {
        if (const char* v = std::getenv(nome_.c_str())) antigo_ = v;
        definir_variavel(nome_, valor);
    }
    ~VariavelTemporaria() { definir_variavel(nome_, antigo_); }
    VariavelTemporaria(const VariavelTemporaria&) = delete;
    VariavelTemporaria& operator=(const VariavelTemporaria&) = delete;

private:
    std::string nome_;
    std::optional<std::string> antigo_;
};

}  // namespace quillora::teste
