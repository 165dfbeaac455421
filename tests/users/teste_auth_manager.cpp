// Loja de usuários sobre arquivos SQLite reais numa pasta temporária. As senhas usam poucas
// iterações (ParametrosHash) para a suíte seguir rápida sob os sanitizadores.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "comum/pasta_temp.h"
#include "core/caminhos.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "users/auth_manager.h"
#include "users/senhas.h"

namespace quillora {
namespace {

constexpr ParametrosHash kRapido{1000};

std::string mensagem_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const ErroValidacao& e) {
        return e.what();
    }
    return "(nenhum erro)";
}

std::string ler_arquivo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

class AuthManagerTeste : public ::testing::Test {
protected:
    AuthManagerTeste() : caminhos(Caminhos::em(pasta.caminho(), pasta / "dados")) { caminhos.criar_pastas(); }
    ~AuthManagerTeste() override { liberar_relogio(); }

    AuthManager abrir() { return AuthManager(caminhos, kRapido); }

    std::string hash_guardado(const std::string& username) {
        SQLite::Database db(texto_utf8(caminhos.users_db));
        SQLite::Statement q(db, "SELECT password_hash FROM acessos WHERE username = ?");
        q.bind(1, username);
        return q.executeStep() ? q.getColumn(0).getString() : "";
    }

    teste::PastaTemp pasta;
    Caminhos caminhos;
};

TEST(Senhas, FormasDoHashEVetoresConhecidos) {
    // PBKDF2-HMAC-SHA256("password", "salt", 1) e SHA-256("abc") de referência.
    EXPECT_EQ(hash_senha("password", "salt", 1),
              "pbkdf2_sha256$1$120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    EXPECT_EQ(hash_senha_antigo("c", "ab"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    const std::string salt = gerar_salt();
    EXPECT_EQ(salt.size(), 32u);
    EXPECT_EQ(salt.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(salt, gerar_salt());

    const std::string atual = hash_senha("segredo", salt, 1000);
    auto v = verificar_senha("segredo", salt, atual, 1000);
    EXPECT_TRUE(v.confere);
    EXPECT_FALSE(v.precisa_rehash);
    v = verificar_senha("segredo", salt, atual, 2000);  // poucas iterações: refazer
    EXPECT_TRUE(v.confere);
    EXPECT_TRUE(v.precisa_rehash);
    EXPECT_FALSE(verificar_senha("Segredo", salt, atual, 1000).confere);

    v = verificar_senha("segredo", salt, hash_senha_antigo("segredo", salt), 1000);
    EXPECT_TRUE(v.confere);
    EXPECT_TRUE(v.precisa_rehash);
    EXPECT_FALSE(verificar_senha("outra", salt, hash_senha_antigo("segredo", salt)).confere);

    // Corpo malformado com o prefixo atual nunca confere.
    const std::string chave = atual.substr(atual.rfind('$') + 1);
    for (const std::string& ruim :
         std::vector<std::string>{"pbkdf2_sha256$abc$" + chave, "pbkdf2_sha256$1000", "pbkdf2_sha256$$" + chave,
                                  "pbkdf2_sha256$0$" + chave, "pbkdf2_sha256$-5$" + chave, "pbkdf2_sha256$1000$",
                                  "pbkdf2_sha256$1000$" + chave + "00", std::string("pbkdf2_sha256$")}) {
        EXPECT_FALSE(verificar_senha("segredo", salt, ruim, 1000).confere) << ruim;
    }
}

TEST_F(AuthManagerTeste, MigraFormatoAntigoDeUmaPessoaPorLogin) {
    const std::string salt_ana = gerar_salt();
    const std::string salt_beto = gerar_salt();
    {
        // Loja das versões antigas: só a tabela usuarios, ainda sem a coluna da foto.
        SQLite::Database db(texto_utf8(caminhos.users_db), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(
            "CREATE TABLE usuarios (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE "
            "NOT NULL, display_name TEXT NOT NULL, salt TEXT NOT NULL, password_hash TEXT NOT "
            "NULL, db_path TEXT NOT NULL, criado_em TEXT NOT NULL)");
        SQLite::Statement ins(db,
                              "INSERT INTO usuarios (username, display_name, salt, password_hash,"
                              " db_path, criado_em) VALUES (?,?,?,?,?,?)");
        const std::tuple<std::string, std::string, std::string, std::string> linhas[] = {
            {"ana", "Ana Souza", salt_ana, hash_senha_antigo("ana123", salt_ana)},
            {"beto", "Beto", salt_beto, hash_senha_antigo("beto456", salt_beto)}};
        for (const auto& [u, nome, salt, hash] : linhas) {
            ins.reset();
            ins.bind(1, u);
            ins.bind(2, nome);
            ins.bind(3, salt);
            ins.bind(4, hash);
            ins.bind(5, "/antigo/financeiro_" + u + ".db");
            ins.bind(6, "2024-01-0" + std::string(u == "ana" ? "1" : "2") + "T10:00:00");
            ins.exec();
        }
    }
    {
        AuthManager auth = abrir();
        const auto contas = auth.listar_contas();
        ASSERT_EQ(contas.size(), 2u);
        EXPECT_EQ(contas[0].nome_login, "ana");
        EXPECT_EQ(contas[0].db_path, "/antigo/financeiro_ana.db");
        EXPECT_EQ(contas[0].limite_acessos, 5);
        EXPECT_EQ(contas[0].qtd_acessos, 1);
        EXPECT_EQ(contas[1].nome_login, "beto");

        const RegistroPessoa ana = auth.login_por_senha("ana", "ana123");
        EXPECT_EQ(ana.username, "ana");
        EXPECT_EQ(ana.display_name, "Ana Souza");
        EXPECT_EQ(ana.nome_identificacao, "Ana Souza");
        // O caminho gravado fica fora da pasta de dados: o registro aponta o banco padrão da conta.
        EXPECT_EQ(ana.db_path, texto_utf8(caminhos.caminho_banco_usuario("ana")));
        EXPECT_EQ(ana.nome_login, "ana");
        EXPECT_EQ(ana.profile_photo, "");
        EXPECT_EQ(ana.criado_em, "2024-01-01T10:00:00");
        EXPECT_EQ(auth.login_por_senha("BETO", "beto456").username, "beto");
    }
    // O login trocou os hashes antigos pela forma atual, com o mesmo sal.
    for (const auto& [u, salt, senha] :
         {std::tuple{"ana", salt_ana, "ana123"}, std::tuple{"beto", salt_beto, "beto456"}}) {
        const std::string h = hash_guardado(u);
        EXPECT_EQ(h, hash_senha(senha, salt, kRapido.iteracoes)) << u;
    }
    // Abrir de novo não migra nada novo, e as senhas seguem valendo.
    AuthManager auth = abrir();
    EXPECT_EQ(auth.listar_contas().size(), 2u);
    EXPECT_EQ(auth.login_por_senha("ana", "ana123").username, "ana");
    EXPECT_EQ(mensagem_de([&] { auth.login_por_senha("ana", "beto456"); }), "Senha incorreta.");
}

TEST_F(AuthManagerTeste, MigracaoDeixaSemNomeQuemColideEEntraPelaChaveInterna) {
    AuthManager(caminhos, kRapido).criar_usuario("Família Ana", "ANA", "casa1", "casa1");
    {
        SQLite::Database db(texto_utf8(caminhos.users_db), SQLite::OPEN_READWRITE);
        const std::string salt = gerar_salt();
        SQLite::Statement ins(db,
                              "INSERT INTO usuarios (username, display_name, salt, password_hash,"
                              " db_path, criado_em) VALUES ('ana', 'Ana', ?, ?, '/x.db', "
                              "'2020-01-01T00:00:00')");
        ins.bind(1, salt);
        ins.bind(2, hash_senha_antigo("velha", salt));
        ins.exec();
    }
    AuthManager auth = abrir();
    const auto contas = auth.listar_contas();
    ASSERT_EQ(contas.size(), 2u);
    EXPECT_EQ(contas[0].nome_login, "");  // "ana" já é de outra conta
    // Pelo nome da conta vale a família; a pessoa antiga, que ficou sem nome de login, ainda entra
    // pela janela de login digitando o próprio nome antigo e a senha antiga.
    EXPECT_EQ(auth.login_por_senha("ana", "velha").username, "ana");
    EXPECT_EQ(mensagem_de([&] { auth.login_por_senha("ana", "errada"); }), "Senha incorreta.");
    EXPECT_EQ(auth.login("Ana ", "velha").username, "ana");
    EXPECT_EQ(auth.login_por_senha("ana", "casa1").nome_identificacao, "Família Ana");
}

TEST_F(AuthManagerTeste, CriarContaValidaNaOrdemComAsMensagens) {
    AuthManager auth = abrir();
    const auto id = auth.criar_usuario("  Pai  ", "  CASA SILVA ", "abcd", "abcd", 3);
    const auto contas = auth.listar_contas();
    ASSERT_EQ(contas.size(), 1u);
    EXPECT_EQ(contas[0].id, id);
    EXPECT_EQ(contas[0].nome_login, "casa silva");
    EXPECT_EQ(contas[0].limite_acessos, 3);
    EXPECT_EQ(contas[0].db_path, texto_utf8(caminhos.caminho_banco_usuario("casa silva")));
    const auto p = auth.login_por_senha(" Casa Silva", "abcd");
    EXPECT_EQ(p.nome_identificacao, "Pai");
    EXPECT_EQ(p.conta_id, id);
    EXPECT_EQ(p.limite_acessos, 3);
    EXPECT_EQ(p.username.rfind("acesso_", 0), 0u);
    EXPECT_EQ(p.username.size(), 7u + 16u);

    struct Caso {
        const char *nome, *login, *senha, *confirmar;
        int limite;
        const char* msg;
    };
    const Caso casos[] = {
        {"  ", "ab", "1", "2", 0, "Digite o nome de exibição."},
        {"X", " ab ", "1", "2", 0, "O nome da conta precisa ter pelo menos 3 caracteres."},
        {"X", "abc", "123", "123", 0, "A senha precisa ter pelo menos 4 caracteres."},
        {"X", "abc", "1234", "1235", 0, "As senhas não coincidem."},
        {"X", "abc", "1234", "1234", 0, "O número de acessos da conta precisa ser entre 1 e 10."},
        {"X", "abc", "1234", "1234", 11, "O número de acessos da conta precisa ser entre 1 e 10."},
        {"X", "CASA SILVA", "1234", "1234", 5, "Esse nome de conta já existe."},
        // Outro nome que cai no mesmo arquivo de banco (financeiro_casa_silva.db).
        {"X", "casa_silva", "1234", "1234", 5, "Esse nome de conta já existe."},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(mensagem_de([&] { auth.criar_usuario(c.nome, c.login, c.senha, c.confirmar, c.limite); }), c.msg)
            << c.login << " " << c.limite;
    }
    // A senha nunca é aparada; "ção" tem três caracteres, não cinco bytes.
    EXPECT_EQ(mensagem_de([&] { auth.criar_usuario("X", "ção", " 12", " 12"); }),
              "A senha precisa ter pelo menos 4 caracteres.");
    EXPECT_EQ(auth.listar_contas().size(), 1u);
    // Limite digitado que não é número conta como 5.
    const auto outra = auth.criar_usuario("Y", "ção", " 12 ", " 12 ", std::string_view("dez"));
    EXPECT_EQ(auth.login_por_senha("ção", " 12 ").conta_id, outra);
    EXPECT_EQ(auth.login_por_senha("ção", " 12 ").limite_acessos, 5);
    EXPECT_EQ(mensagem_de([&] { auth.login_por_senha("ção", "12"); }), "Senha incorreta.");

    EXPECT_EQ(mensagem_de([&] { auth.login_por_senha("  ", "x"); }), "Preencha o nome da conta e a senha.");
    EXPECT_EQ(mensagem_de([&] { auth.login_por_senha("casa silva", ""); }), "Preencha o nome da conta e a senha.");
    EXPECT_EQ(mensagem_de([&] { auth.login_por_senha("ninguem", "x"); }), "Usuário não encontrado.");
}

TEST_F(AuthManagerTeste, DuasPessoasSeDistinguemPelaSenha) {
    AuthManager auth = abrir();
    const auto conta = auth.criar_usuario("Papai", "familia", "senha-pai", "senha-pai");
    auth.adicionar_acesso(conta, "  Mamãe ", "senha-mae", "senha-mae");

    const auto mae = auth.login_por_senha("Familia", "senha-mae");
    EXPECT_EQ(mae.nome_identificacao, "Mamãe");
    const auto pai = auth.login_por_senha("familia", "senha-pai");
    EXPECT_EQ(pai.nome_identificacao, "Papai");
    EXPECT_NE(pai.username, mae.username);
    EXPECT_EQ(auth.validar_senha(mae.username, "senha-mae").id, mae.id);
    EXPECT_EQ(mensagem_de([&] { auth.validar_senha(mae.username, "senha-pai"); }), "Senha incorreta.");
    EXPECT_EQ(mensagem_de([&] { auth.validar_senha("acesso_0000", "x"); }), "Usuário não encontrado.");

    // Dar ao pai a senha da mãe é recusado por todos os caminhos.
    const std::string em_uso = "Essa senha já está em uso por outro acesso desta conta. Escolha uma senha diferente.";
    EXPECT_EQ(mensagem_de([&] { auth.adicionar_acesso(conta, "Filho", "senha-mae", "senha-mae"); }), em_uso);
    EXPECT_EQ(mensagem_de([&] { auth.redefinir_admin(pai.username, "senha-mae", "senha-mae"); }), em_uso);
    auth.pedir_recuperacao_por_identificacao("familia", "papai");
    std::string codigo;
    {
        SQLite::Database db(texto_utf8(caminhos.users_db));
        codigo = db.execAndGet("SELECT codigo FROM recuperacao").getString();
    }
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(codigo, "senha-mae", "senha-mae"); }), em_uso);
    // A própria senha de volta não conta como "em uso" (só os outros acessos).
    auth.redefinir_admin(pai.username, "senha-pai", "senha-pai");
    EXPECT_EQ(auth.login_por_senha("familia", "senha-pai").id, pai.id);
    // O código não foi gasto pela tentativa recusada.
    auth.redefinir(codigo, "nova-pai", "nova-pai");
    EXPECT_EQ(auth.login_por_senha("familia", "nova-pai").id, pai.id);

    EXPECT_EQ(mensagem_de([&] { auth.redefinir_admin(pai.username, "abc", "abc"); }),
              "A nova senha precisa ter pelo menos 4 caracteres.");
    EXPECT_EQ(mensagem_de([&] { auth.redefinir_admin(pai.username, "abcd", "abce"); }), "As senhas não coincidem.");
    EXPECT_EQ(mensagem_de([&] { auth.redefinir_admin("ninguem", "abcd", "abcd"); }), "Usuário não encontrado.");
}

TEST_F(AuthManagerTeste, DezPessoasPrimeiraEmOrdemDeIdVenceERehashSegue) {
    AuthManager auth = abrir();
    const auto conta = auth.criar_usuario("P0", "grande", "senha-0", "senha-0", 10);
    for (int i = 1; i < 10; ++i) {
        const std::string s = "senha-" + std::to_string(i);
        auth.adicionar_acesso(conta, "P" + std::to_string(i), s, s);
    }
    for (int i = 9; i >= 0; --i)
        EXPECT_EQ(auth.login_por_senha("grande", "senha-" + std::to_string(i)).nome_identificacao,
                  "P" + std::to_string(i));
    EXPECT_EQ(mensagem_de([&] { auth.login_por_senha("grande", "senha-10"); }), "Senha incorreta.");

    // Dados antigos podem ter duas pessoas com a mesma senha: vence a de menor id, e só o hash
    // dela é refeito.
    const auto pessoas = auth.listar_acessos(conta);
    ASSERT_EQ(pessoas.size(), 10u);
    std::string salt3, salt7;
    {
        SQLite::Database db(texto_utf8(caminhos.users_db), SQLite::OPEN_READWRITE);
        for (int i : {3, 7}) {
            const std::string salt = gerar_salt();
            (i == 3 ? salt3 : salt7) = salt;
            SQLite::Statement u(db, "UPDATE acessos SET salt = ?, password_hash = ? WHERE id = ?");
            u.bind(1, salt);
            u.bind(2, hash_senha_antigo("repetida", salt));
            u.bind(3, pessoas[static_cast<std::size_t>(i)].id);
            u.exec();
        }
    }
    for (int vez = 0; vez < 3; ++vez) EXPECT_EQ(auth.login_por_senha("grande", "repetida").nome_identificacao, "P3");
    EXPECT_EQ(hash_guardado(pessoas[3].username), hash_senha("repetida", salt3, 1000));
    EXPECT_EQ(hash_guardado(pessoas[7].username), hash_senha_antigo("repetida", salt7));
}

TEST_F(AuthManagerTeste, LimiteDePessoasDaConta) {
    AuthManager auth = abrir();
    const auto conta = auth.criar_usuario("A", "limites", "pessoa-a", "pessoa-a", 2);
    auth.adicionar_acesso(conta, "B", "pessoa-b", "pessoa-b");
    EXPECT_EQ(mensagem_de([&] { auth.adicionar_acesso(conta, "C", "pessoa-c", "pessoa-c"); }),
              "Essa conta já atingiu o limite de 2 acessos.");
    auth.alterar_limite_acessos(conta, 3);
    auth.adicionar_acesso(conta, "C", "pessoa-c", "pessoa-c");
    EXPECT_EQ(auth.listar_acessos(conta).size(), 3u);
    EXPECT_EQ(auth.login_por_senha("limites", "pessoa-c").limite_acessos, 3);

    const std::pair<std::string, std::string> limites[] = {
        {"2", "Não é possível reduzir abaixo dos 3 acessos que já existem nessa conta."},
        {"0", "O limite precisa ser entre 1 e 10."},
        {"11", "O limite precisa ser entre 1 e 10."},
        {"três", "Limite inválido."},
        {"", "Limite inválido."},
    };
    for (const auto& [texto, msg] : limites)
        EXPECT_EQ(mensagem_de([&, t = texto] { auth.alterar_limite_acessos(conta, t); }), msg) << texto;
    EXPECT_EQ(mensagem_de([&] { auth.alterar_limite_acessos(999, 4); }), "Conta não encontrada.");

    const std::pair<std::function<void()>, std::string> adicionar[] = {
        {[&] { auth.adicionar_acesso(conta, " ", "x", "y"); },
         "Digite o nome de identificação do acesso (ex.: Papai, Mamãe...)."},
        {[&] { auth.adicionar_acesso(conta, "D", "abc", "abc"); }, "A senha precisa ter pelo menos 4 caracteres."},
        {[&] { auth.adicionar_acesso(conta, "D", "abcd", "abce"); }, "As senhas não coincidem."},
        {[&] { auth.adicionar_acesso(999, "D", "abcd", "abcd"); }, "Conta não encontrada."},
    };
    for (const auto& [f, msg] : adicionar) EXPECT_EQ(mensagem_de(f), msg);

    // Remover: desconhecido, o último da conta; a conta sem ninguém aparece com 0 pessoas.
    const auto pessoas = auth.listar_acessos(conta);
    auth.remover_acesso(pessoas[2].id);
    auth.remover_acesso(pessoas[1].id);
    EXPECT_EQ(mensagem_de([&] { auth.remover_acesso(pessoas[0].id); }),
              "Não é possível remover o último acesso da conta.");
    EXPECT_EQ(mensagem_de([&] { auth.remover_acesso(pessoas[1].id); }), "Acesso não encontrado.");
    EXPECT_EQ(mensagem_de([&] { auth.login_por_senha("limites", "pessoa-b"); }), "Senha incorreta.");
    {
        SQLite::Database db(texto_utf8(caminhos.users_db), SQLite::OPEN_READWRITE);
        db.exec(
            "INSERT INTO contas (db_path, limite_acessos, nome_login, criado_em) VALUES "
            "('/vazia.db', 5, 'aaa vazia', '2025-01-01T00:00:00')");
    }
    const auto contas = auth.listar_contas();
    ASSERT_EQ(contas.size(), 2u);
    EXPECT_EQ(contas[0].nome_login, "aaa vazia");
    EXPECT_EQ(contas[0].qtd_acessos, 0);
    EXPECT_EQ(contas[1].qtd_acessos, 1);
}

TEST_F(AuthManagerTeste, CodigoDeRecuperacaoUsadoDuasVezesOuVencido) {
    fixar_relogio("2026-03-10T09:30:00");
    AuthManager auth = abrir();
    const auto conta = auth.criar_usuario("Papai", "Casa Nova", "pai-1234", "pai-1234");
    auth.adicionar_acesso(conta, "Mamãe", "mae-1234", "mae-1234");

    const auto arquivo = auth.pedir_recuperacao_por_identificacao(" CASA nova ", " MAMãe ");
    EXPECT_EQ(arquivo, caminhos.recovery_dir / "recuperar_casa_nova_mam_e.txt");
    const std::string texto = ler_arquivo(arquivo);
    const std::string prefixo = "QUILLORA - RECUPERAÇÃO DE SENHA\n" + std::string(42, '=') +
                                "\n\nNome da conta: CASA nova\nNome de identificação: Mamãe\nCódigo de recuperação: ";
    ASSERT_EQ(texto.rfind(prefixo, 0), 0u) << texto;
    const std::string codigo = texto.substr(prefixo.size(), 8);
    EXPECT_EQ(texto.size(), prefixo.size() + 9);
    EXPECT_EQ(codigo.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    EXPECT_EQ(mensagem_de([&] { auth.redefinir(codigo, "abc", "abc"); }),
              "A nova senha precisa ter pelo menos 4 caracteres.");
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(codigo, "abcd", "abce"); }), "As senhas não coincidem.");
    EXPECT_EQ(mensagem_de([&] { auth.redefinir("00000000", "abcd", "abcd"); }), "Código inválido ou já usado.");

    // Trinta minutos depois ainda vale; digitado em minúsculas e com espaços também.
    fixar_relogio("2026-03-10T10:00:00");
    auth.redefinir("  " + minusculas(codigo) + " ", "mae-nova", "mae-nova");
    EXPECT_EQ(auth.login_por_senha("casa nova", "mae-nova").nome_identificacao, "Mamãe");
    EXPECT_EQ(mensagem_de([&] { auth.login_por_senha("casa nova", "mae-1234"); }), "Senha incorreta.");
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(codigo, "mae-outra", "mae-outra"); }), "Código inválido ou já usado.");

    // Um código de mais de trinta minutos está vencido e não muda nada.
    const auto arquivo2 = auth.pedir_recuperacao_por_identificacao("casa nova", "papai");
    std::string cod_pai;
    {
        SQLite::Database db(texto_utf8(caminhos.users_db));
        cod_pai = db.execAndGet("SELECT codigo FROM recuperacao WHERE usado = 0").getString();
    }
    EXPECT_NE(ler_arquivo(arquivo2).find("Código de recuperação: " + cod_pai + "\n"), std::string::npos);
    fixar_relogio("2026-03-10T10:30:01");
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(cod_pai, "pai-nova", "pai-nova"); }),
              "Código expirado. Peça um novo -- ele vale por 30 minutos.");
    EXPECT_EQ(auth.login_por_senha("casa nova", "pai-1234").nome_identificacao, "Papai");

    // Um horário de emissão ilegível conta como vencido.
    {
        SQLite::Database db(texto_utf8(caminhos.users_db), SQLite::OPEN_READWRITE);
        db.exec("UPDATE recuperacao SET criado_em = 'ontem' WHERE usado = 0");
    }
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(cod_pai, "pai-nova", "pai-nova"); }),
              "Código expirado. Peça um novo -- ele vale por 30 minutos.");

    EXPECT_EQ(mensagem_de([&] { auth.pedir_recuperacao_por_identificacao("outra", "Papai"); }),
              "Não encontrei essa conta.");
    EXPECT_EQ(mensagem_de([&] { auth.pedir_recuperacao_por_identificacao("casa nova", "Vovó"); }),
              "Não encontrei esse nome de identificação nesta conta.");
    // Só A-Z são comparados sem caixa: "MAMÃE" não é "Mamãe".
    EXPECT_EQ(mensagem_de([&] { auth.pedir_recuperacao_por_identificacao("casa nova", "MAMÃE"); }),
              "Não encontrei esse nome de identificação nesta conta.");

    // O código de quem foi removido some junto; um código de pessoa que sumiu é recusado.
    fixar_relogio("2026-03-10T11:00:00");
    const auto arq_mae = auth.pedir_recuperacao_por_identificacao("casa nova", "mamãe");
    const std::string cod_mae = ler_arquivo(arq_mae).substr(prefixo.size(), 8);
    {
        SQLite::Database db(texto_utf8(caminhos.users_db), SQLite::OPEN_READWRITE);
        db.exec("UPDATE acessos SET username = 'sumiu' WHERE nome_identificacao = 'Mamãe'");
    }
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(cod_mae, "qualquer", "qualquer"); }), "Esse acesso não existe mais.");
}

// O código escrito no arquivo de recuperação da pessoa.
std::string codigo_do_arquivo(const std::filesystem::path& arquivo) {
    const std::string texto = ler_arquivo(arquivo);
    const std::string marca = "Código de recuperação: ";
    const auto pos = texto.find(marca);
    return pos == std::string::npos ? std::string() : texto.substr(pos + marca.size(), 8);
}

// Um código que nunca foi emitido (outro que não os dados).
std::string codigo_errado(const std::vector<std::string>& emitidos, int n) {
    for (int i = n;; ++i) {
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(0x1000 + i));
        if (std::find(emitidos.begin(), emitidos.end(), buf) == emitidos.end()) return buf;
    }
}

#ifndef _WIN32
TEST_F(AuthManagerTeste, LojaEArquivoDoCodigoSaoPrivadosAoUsuario) {
    auto modo = [](const std::filesystem::path& p) {
        return static_cast<unsigned>(std::filesystem::status(p).permissions() & std::filesystem::perms::mask);
    };
    auto auth = abrir();
    auth.criar_usuario("Papai", "casa", "pai-1234", "pai-1234");
    EXPECT_EQ(modo(caminhos.users_db), 0600u);
    // Um arquivo de código antigo, aberto a todos, é trocado por um privado.
    const auto arquivo = caminhos.recovery_dir / "recuperar_casa_papai.txt";
    std::ofstream(arquivo) << "antigo";
    std::filesystem::permissions(arquivo, std::filesystem::perms::all, std::filesystem::perm_options::replace);
    ASSERT_EQ(auth.pedir_recuperacao_por_identificacao("casa", "Papai"), arquivo);
    EXPECT_EQ(modo(arquivo), 0600u);
    EXPECT_EQ(codigo_do_arquivo(arquivo).size(), 8u);
}
#endif

TEST_F(AuthManagerTeste, CodigoEmitidoNoFuturoNaoVale) {
    auto auth = abrir();
    auth.criar_usuario("Papai", "casa", "pai-1234", "pai-1234");
    fixar_relogio("2026-03-10T10:00:00");
    const std::string codigo = codigo_do_arquivo(auth.pedir_recuperacao_por_identificacao("casa", "Papai"));
    // O relógio voltou uma hora (ou a linha foi plantada com uma data adiante).
    fixar_relogio("2026-03-10T09:00:00");
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(codigo, "pai-nova", "pai-nova"); }),
              "Código expirado. Peça um novo -- ele vale por 30 minutos.");
    EXPECT_EQ(auth.login_por_senha("casa", "pai-1234").nome_identificacao, "Papai");
    // De volta à hora certa, o mesmo código serve.
    fixar_relogio("2026-03-10T10:05:00");
    auth.redefinir(codigo, "pai-nova", "pai-nova");
    EXPECT_EQ(auth.login_por_senha("casa", "pai-nova").nome_identificacao, "Papai");
}

TEST_F(AuthManagerTeste, SoOsTresCodigosMaisNovosDeCadaPessoaValem) {
    fixar_relogio("2026-03-10T10:00:00");
    auto auth = abrir();
    const auto conta = auth.criar_usuario("Papai", "casa", "pai-1234", "pai-1234");
    auth.adicionar_acesso(conta, "Mamãe", "mae-1234", "mae-1234");
    const std::string da_mae = codigo_do_arquivo(auth.pedir_recuperacao_por_identificacao("casa", "Mamãe"));
    std::vector<std::string> do_pai;
    for (int i = 0; i < 6; ++i)
        do_pai.push_back(codigo_do_arquivo(auth.pedir_recuperacao_por_identificacao("casa", "Papai")));
    {
        SQLite::Database db(texto_utf8(caminhos.users_db));
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM recuperacao r JOIN acessos a ON a.username = r.username"
                                " WHERE a.nome_identificacao = 'Papai' AND r.usado = 0")
                      .getInt(),
                  3);
    }
    // Os três primeiros do pai deixaram de valer; o da mãe, de outra pessoa, continua.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mensagem_de([&] { auth.redefinir(do_pai[i], "pai-nova", "pai-nova"); }),
                  "Código inválido ou já usado.")
            << i;
    auth.redefinir(do_pai[3], "pai-nova", "pai-nova");
    auth.redefinir(da_mae, "mae-nova", "mae-nova");
    EXPECT_EQ(auth.login_por_senha("casa", "pai-nova").nome_identificacao, "Papai");
    EXPECT_EQ(auth.login_por_senha("casa", "mae-nova").nome_identificacao, "Mamãe");
    // Uma loja antiga com muitos códigos vivos: só os três mais novos da pessoa entram na conta.
    {
        SQLite::Database db(texto_utf8(caminhos.users_db), SQLite::OPEN_READWRITE);
        db.exec(
            "INSERT INTO recuperacao (username, codigo, usado, criado_em) SELECT username, 'AAAA0001', 0,"
            " '2026-03-10T10:00:00' FROM acessos WHERE nome_identificacao = 'Mamãe'");
        for (int i = 0; i < 3; ++i)
            db.exec("INSERT INTO recuperacao (username, codigo, usado, criado_em) SELECT username, 'BBBB000" +
                    std::to_string(i) + "', 0, '2026-03-10T10:00:00' FROM acessos WHERE nome_identificacao = 'Mamãe'");
    }
    EXPECT_EQ(mensagem_de([&] { auth.redefinir("AAAA0001", "mae-outra", "mae-outra"); }),
              "Código inválido ou já usado.");
}

TEST_F(AuthManagerTeste, CincoCodigosErradosSeguidosFazemAPessoaEsperar) {
    fixar_relogio("2026-03-10T10:00:00");
    std::string do_pai, da_mae;
    {
        auto auth = abrir();
        const auto conta = auth.criar_usuario("Papai", "casa", "pai-1234", "pai-1234");
        auth.adicionar_acesso(conta, "Mamãe", "mae-1234", "mae-1234");
        do_pai = codigo_do_arquivo(auth.pedir_recuperacao_por_identificacao("casa", "Papai"));
        da_mae = codigo_do_arquivo(auth.pedir_recuperacao_por_identificacao("casa", "Mamãe"));
    }
    const std::string espera = "Muitas tentativas com código errado. Aguarde 30 segundos e tente de novo.";
    {
        auto auth = abrir();
        // Quatro erros avisam só do código; o quinto já diz da espera. O código de outra pessoa,
        // digitado com o nome do pai, também é um código errado para ele.
        const std::vector<std::string> tentativas = {
            codigo_errado({do_pai, da_mae}, 1), da_mae, codigo_errado({do_pai, da_mae}, 2),
            codigo_errado({do_pai, da_mae}, 3), codigo_errado({do_pai, da_mae}, 4)};
        for (std::size_t i = 0; i < tentativas.size(); ++i)
            EXPECT_EQ(mensagem_de([&] { auth.redefinir(tentativas[i], "pai-nova", "pai-nova", " CASA ", "papai"); }),
                      i + 1 < tentativas.size() ? "Código inválido ou já usado." : espera)
                << i;
        // Na espera nem o código certo passa, nem sem dizer de quem ele é.
        fixar_relogio("2026-03-10T10:00:29");
        EXPECT_EQ(mensagem_de([&] { auth.redefinir(do_pai, "pai-nova", "pai-nova", "casa", "Papai"); }), espera);
        EXPECT_EQ(mensagem_de([&] { auth.redefinir(do_pai, "pai-nova", "pai-nova"); }), espera);
        // A mãe não espera pelos erros do pai.
        auth.redefinir(da_mae, "mae-nova", "mae-nova", "casa", "Mamãe");
    }
    // A contagem fica na loja: fechar e abrir o programa não zera a espera.
    auto auth = abrir();
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(do_pai, "pai-nova", "pai-nova", "casa", "Papai"); }), espera);
    // Passados 30 segundos do último erro há uma tentativa; errar de novo faz esperar outra vez.
    fixar_relogio("2026-03-10T10:00:30");
    EXPECT_EQ(mensagem_de([&] { auth.redefinir("00000000", "pai-nova", "pai-nova", "casa", "Papai"); }), espera);
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(do_pai, "pai-nova", "pai-nova", "casa", "Papai"); }), espera);
    fixar_relogio("2026-03-10T10:01:00");
    auth.redefinir(do_pai, "pai-nova", "pai-nova", "casa", "Papai");
    EXPECT_EQ(auth.login_por_senha("casa", "pai-nova").nome_identificacao, "Papai");
    // Depois do acerto a contagem recomeça do zero.
    EXPECT_EQ(mensagem_de([&] { auth.redefinir("00000000", "pai-outra", "pai-outra", "casa", "Papai"); }),
              "Código inválido ou já usado.");
    // Conta ou nome que não existem dizem isso, sem contar erro de código.
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(do_pai, "pai-outra", "pai-outra", "outra", "Papai"); }),
              "Não encontrei essa conta.");
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(do_pai, "pai-outra", "pai-outra", "casa", "Vovó"); }),
              "Não encontrei esse nome de identificação nesta conta.");
}

TEST_F(AuthManagerTeste, CodigosErradosSemDizerDeQuemTambemTemEspera) {
    fixar_relogio("2026-03-10T10:00:00");
    std::string codigo;
    {
        auto auth = abrir();
        auth.criar_usuario("Papai", "casa", "pai-1234", "pai-1234");
        codigo = codigo_do_arquivo(auth.pedir_recuperacao_por_identificacao("casa", "Papai"));
    }
    // Uma loja gravada antes da contagem de erros (sem a tabela dela) abre e passa a contar.
    {
        SQLite::Database db(texto_utf8(caminhos.users_db), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE recuperacao_tentativas");
    }
    auto auth = abrir();
    const std::string espera = "Muitas tentativas com código errado. Aguarde 30 segundos e tente de novo.";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mensagem_de([&] { auth.redefinir(codigo_errado({codigo}, i), "pai-nova", "pai-nova"); }),
                  i < 4 ? "Código inválido ou já usado." : espera)
            << i;
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(codigo, "pai-nova", "pai-nova"); }), espera);
    // O relógio atrasou depois do erro: a espera recomeça da hora nova em vez de durar até o
    // relógio alcançar o erro; passada ela, o código (agora "do futuro") é recusado como vencido.
    fixar_relogio("2026-03-10T09:00:00");
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(codigo, "pai-nova", "pai-nova"); }), espera);
    fixar_relogio("2026-03-10T09:00:30");
    EXPECT_EQ(mensagem_de([&] { auth.redefinir(codigo, "pai-nova", "pai-nova"); }),
              "Código expirado. Peça um novo -- ele vale por 30 minutos.");
    // Quem diz de quem é o código responde só pelos próprios erros.
    fixar_relogio("2026-03-10T10:00:05");
    auth.redefinir(codigo, "pai-nova", "pai-nova", "casa", "Papai");
    EXPECT_EQ(auth.login_por_senha("casa", "pai-nova").nome_identificacao, "Papai");
}

TEST_F(AuthManagerTeste, PerfilRenomearEExcluirConta) {
    AuthManager auth = abrir();
    const auto c1 = auth.criar_usuario("Ana", "silva", "ana-1234", "ana-1234");
    const auto c2 = auth.criar_usuario("Beto", "souza", "beto-1234", "beto-1234");
    const auto ana = auth.login_por_senha("silva", "ana-1234");

    auto p = auth.atualizar_perfil(ana.username, std::string("  Ana Maria "), std::nullopt);
    EXPECT_EQ(p.display_name, "Ana Maria");
    EXPECT_EQ(p.profile_photo, "");
    p = auth.atualizar_perfil(ana.username, std::nullopt, std::string("/fotos/ana.png"));
    EXPECT_EQ(p.display_name, "Ana Maria");
    EXPECT_EQ(p.profile_photo, "/fotos/ana.png");
    EXPECT_EQ(auth.obter_usuario(ana.username)->profile_photo, "/fotos/ana.png");
    EXPECT_FALSE(auth.obter_usuario("ninguem").has_value());
    EXPECT_EQ(mensagem_de([&] { auth.atualizar_perfil(ana.username, std::string(" "), {}); }),
              "Digite o nome de exibição.");
    EXPECT_EQ(mensagem_de([&] { auth.atualizar_perfil("ninguem", std::string("X"), {}); }), "Usuário não encontrado.");

    // Renomear mantém o caso, o banco e as senhas; outra instância vê a mudança na hora.
    EXPECT_EQ(auth.renomear_conta_login(c1, "  Casa Silva  "), "Casa Silva");
    AuthManager outra = abrir();
    const auto depois = outra.login_por_senha("CASA SILVA", "ana-1234");
    EXPECT_EQ(depois.nome_login, "Casa Silva");
    EXPECT_EQ(depois.db_path, ana.db_path);
    EXPECT_EQ(mensagem_de([&] { auth.renomear_conta_login(c2, "casa silva"); }),
              "Já existe outra conta com o nome de login \"casa silva\".");
    EXPECT_EQ(mensagem_de([&] { auth.renomear_conta_login(c2, " ab "); }),
              "O nome da conta precisa ter pelo menos 3 caracteres.");
    EXPECT_EQ(mensagem_de([&] { auth.renomear_conta_login(999, "qualquer"); }), "Conta não encontrada.");
    EXPECT_EQ(auth.renomear_conta_login(c1, "casa silva"), "casa silva");  // a própria conta

    // Excluir com o banco: pessoas, códigos e arquivo somem; o nome fica livre de novo.
    const std::filesystem::path banco = caminho_utf8(depois.db_path);
    std::ofstream(banco) << "dados";
    std::ofstream(banco.string() + "-wal") << "wal";
    auth.pedir_recuperacao_por_identificacao("casa silva", "ana maria");
    EXPECT_EQ(auth.excluir_conta_admin(c1, true), banco);
    EXPECT_FALSE(std::filesystem::exists(banco));
    EXPECT_FALSE(std::filesystem::exists(banco.string() + "-wal"));
    {
        SQLite::Database db(texto_utf8(caminhos.users_db));
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM recuperacao").getInt(), 0);
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM acessos").getInt(), 1);
    }
    EXPECT_EQ(mensagem_de([&] { auth.login_por_senha("casa silva", "ana-1234"); }), "Usuário não encontrado.");
    EXPECT_EQ(mensagem_de([&] { auth.excluir_conta_admin(c1); }), "Conta não encontrada.");

    // Sem apagar o banco, o arquivo fica e uma conta nova do mesmo nome o reaproveita.
    const std::filesystem::path banco2 = caminhos.caminho_banco_usuario("souza");
    std::ofstream(banco2) << "dados";
    EXPECT_EQ(auth.excluir_conta_admin(c2), banco2);
    EXPECT_TRUE(std::filesystem::exists(banco2));
    const auto c3 = auth.criar_usuario("Beto", "souza", "beto-1234", "beto-1234");
    EXPECT_EQ(auth.login_por_senha("souza", "beto-1234").conta_id, c3);
    EXPECT_EQ(auth.login_por_senha("souza", "beto-1234").db_path, texto_utf8(banco2));
}

}  // namespace
}  // namespace quillora

namespace quillora {
namespace {

// Um db_path gravado no banco de usuários só vale quando é um financeiro_*.db direto na pasta de
// dados; qualquer outro (um documento plantado, o próprio banco de usuários, uma subpasta) dá lugar
// ao banco padrão da conta, que é o que se abre e o que se apaga com "Excluir conta com o banco".
TEST_F(AuthManagerTeste, CaminhoDeBancoForaDaPastaDeDadosNaoEUsado) {
    namespace fs = std::filesystem;
    const fs::path documento = pasta / "Documentos" / "declaracao.db";
    fs::create_directories(documento.parent_path());
    const std::vector<std::pair<fs::path, bool>> casos = {
        {caminhos.data_dir / "financeiro_casa.db", true},
        {caminhos.data_dir / "FINANCEIRO_Outra.DB", true},
        {documento, false},
        {caminhos.users_db, false},
        {caminhos.data_dir / "sub" / "financeiro_casa.db", false},
        {caminhos.data_dir / ".." / "financeiro_casa.db", false},
        {"financeiro_casa.db", false},  // relativo: depende da pasta atual
    };
    const fs::path padrao = caminhos.caminho_banco_usuario("casa");
    for (const auto& [gravado, vale] : casos) {
        SCOPED_TRACE(texto_utf8(gravado));
        EXPECT_EQ(banco_na_pasta_de_dados(caminhos, gravado), vale);
        EXPECT_EQ(banco_da_conta(caminhos, texto_utf8(gravado), "casa"), vale ? gravado : padrao);
    }
    EXPECT_TRUE(banco_da_conta(caminhos, texto_utf8(documento), "").empty());

    // Uma conta plantada apontando o documento e o banco de usuários: o login abre o padrão, e
    // excluir com o banco não apaga nem o documento nem o banco de usuários.
    std::int64_t id = 0;
    {
        AuthManager auth = abrir();
        id = auth.criar_usuario("Ana", "casa", "ana-1234", "ana-1234");
    }
    std::ofstream(documento) << "meu documento";
    for (const fs::path& plantado : {documento, caminhos.users_db}) {
        SCOPED_TRACE(texto_utf8(plantado));
        {
            SQLite::Database db(texto_utf8(caminhos.users_db), SQLite::OPEN_READWRITE);
            SQLite::Statement q(db, "UPDATE contas SET db_path = ? WHERE id = ?");
            q.bind(1, texto_utf8(plantado));
            q.bind(2, id);
            q.exec();
        }
        AuthManager auth = abrir();
        EXPECT_EQ(auth.login_por_senha("casa", "ana-1234").db_path, texto_utf8(padrao));
    }
    std::ofstream(padrao) << "dados da casa";
    AuthManager auth = abrir();
    EXPECT_EQ(auth.excluir_conta_admin(id, true), padrao);
    EXPECT_FALSE(fs::exists(padrao));
    EXPECT_TRUE(fs::exists(documento));
    EXPECT_TRUE(fs::exists(caminhos.users_db));
}

// Uma conta cujo caminho gravado ficou fora da pasta de dados abre o banco padrão do nome dela:
// uma conta nova cujo nome cai no mesmo arquivo não pode ser criada em cima dele.
TEST_F(AuthManagerTeste, ContaNovaNaoTomaOBancoQueOutraContaUsa) {
    AuthManager auth = abrir();
    const auto casa = auth.criar_usuario("Ana", "casa", "ana-1234", "ana-1234");
    {
        SQLite::Database db(texto_utf8(caminhos.users_db), SQLite::OPEN_READWRITE);
        SQLite::Statement q(db, "UPDATE contas SET db_path = ? WHERE id = ?");
        q.bind(1, texto_utf8(pasta / "pasta_antiga" / "financeiro_casa.db"));
        q.bind(2, casa);
        q.exec();
    }
    EXPECT_EQ(mensagem_de([&] { auth.criar_usuario("Beto", "Casa!", "beto-1234", "beto-1234"); }),
              "Esse nome de conta já existe.");
    EXPECT_EQ(auth.listar_contas().size(), 1U);
    // Um nome que cai em outro arquivo continua livre.
    auth.criar_usuario("Beto", "casa2", "beto-1234", "beto-1234");
    EXPECT_EQ(auth.listar_contas().size(), 2U);
}

// O banco padrão que ainda é o de outra conta (renomeada) não é apagado junto.
TEST_F(AuthManagerTeste, ExcluirNaoApagaBancoDeOutraConta) {
    namespace fs = std::filesystem;
    AuthManager auth = abrir();
    const auto antiga = auth.criar_usuario("Ana", "casa", "ana-1234", "ana-1234");
    auth.renomear_conta_login(antiga, "antiga");
    const fs::path banco = caminhos.caminho_banco_usuario("casa");
    std::ofstream(banco) << "dados da antiga";
    // Uma segunda conta "casa" cujo caminho gravado foi plantado fora da pasta de dados.
    {
        SQLite::Database db(texto_utf8(caminhos.users_db), SQLite::OPEN_READWRITE);
        db.exec(
            "INSERT INTO contas (db_path, limite_acessos, nome_login, criado_em) VALUES ('/tmp/x.db', 5, 'casa', "
            "'2026-01-01T00:00:00')");
    }
    const auto plantada = auth.listar_contas();
    std::int64_t id = 0;
    for (const auto& c : plantada)
        if (c.nome_login == "casa") id = c.id;
    ASSERT_NE(id, 0);
    auth.excluir_conta_admin(id, true);
    EXPECT_TRUE(fs::exists(banco));
}

}  // namespace
}  // namespace quillora
