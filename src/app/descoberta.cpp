#include "app/descoberta.h"

namespace quillora {

void preparar_dados_locais(const Caminhos&) {
    // A busca de dados antigos chega junto com o banco de usuários.
}

}  // namespace quillora
