// O banco de usuários preso por outra janela além da espera: a abertura diz, em português, que ele
// está em uso; solto, abre normalmente.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "comum/pasta_temp.h"
#include "core/caminhos.h"
#include "core/erros.h"
#include "store/trava_conta.h"
#include "users/auth_manager.h"

namespace quillora {

TEST(UsuariosOcupado, OutraJanelaSegurandoOBancoDeUsuariosDaMensagemEmPortugues) {
    teste::PastaTemp pasta{"ql_usuarios_ocupado"};
    const Caminhos c = Caminhos::em(pasta / "app", pasta / "dados");
    { AuthManager primeiro(c, ParametrosHash{1000}); }
    SQLite::Database outra(texto_utf8(c.users_db), SQLite::OPEN_READWRITE);
    outra.exec("BEGIN EXCLUSIVE");
    try {
        AuthManager auth(c, ParametrosHash{1000});
        ADD_FAILURE() << "abriu com o banco preso";
    } catch (const ErroValidacao& e) {
        EXPECT_EQ(e.what(), MENSAGEM_BANCO_EM_USO);
    }
    outra.exec("ROLLBACK");
    EXPECT_NO_THROW(AuthManager(c, ParametrosHash{1000}));
}

}  // namespace quillora
