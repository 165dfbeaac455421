// Duas instâncias do programa sobre uma loja, banco ocupado por outra conexão e pasta sem gravação.
// A segunda instância é um processo de verdade (o ajudante de trava), que também é morto com
// SIGKILL para mostrar que a trava não sobrevive ao processo.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "comum/outro_processo.h"
#include "comum/pasta_temp.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "store/banco.h"
#include "store/trava_conta.h"

using namespace quillora;
using namespace quillora::teste;
namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
const std::string AJUDANTE = QUILLORA_AJUDANTE_TRAVA;

// Código de saída do ajudante ao tentar abrir a loja: 0 abriu, 3 conta já aberta.
int outro_processo_tenta(const fs::path& loja) {
    return rodar(AJUDANTE, {"tentar", loja.string()});
}
#endif

std::string erro_ao_abrir(const fs::path& loja) {
    try {
        Banco b(loja);
    } catch (const ErroValidacao& e) {
        return e.what();
    }
    return "";
}

class Concorrencia : public ::testing::Test {
protected:
    void SetUp() override { fixar_relogio("2026-03-10T09:30:00"); }
    void TearDown() override { liberar_relogio(); }
    fs::path loja() const { return pasta / "financeiro_casa.db"; }
    PastaTemp pasta;
};

}  // namespace

#ifndef _WIN32
TEST_F(Concorrencia, SegundaInstanciaOuveQueAContaEstaAbertaEKillMenosNoveSoltaATrava) {
    { Banco b(loja()); }  // loja existente, com dados
    {
        Banco b(loja());
        b.adicionar_saldo("Ana", "Nubank", "Banco", 100.0);
    }
    OutroProcesso dono(AJUDANTE, {"segurar", loja().string()});
    ASSERT_TRUE(dono.iniciou());
    ASSERT_EQ(dono.ler_linha(), "pronto");
    EXPECT_TRUE(fs::exists(TravaConta::arquivo_da_trava(loja())));

    EXPECT_EQ(erro_ao_abrir(loja()), MENSAGEM_CONTA_JA_ABERTA);

    // Morto sem chance de limpar nada: o sistema solta a trava com o processo, e o arquivo de
    // trava que ficou na pasta não impede a próxima abertura.
    dono.matar();
    EXPECT_TRUE(fs::exists(TravaConta::arquivo_da_trava(loja())));
    Banco b(loja());
    EXPECT_EQ(b.listar_saldos().size(), 1u);
}

TEST_F(Concorrencia, DentroDoProcessoATravaEContadaESoCaiComOUltimoDono) {
    auto a = std::make_unique<Banco>(loja());
    EXPECT_EQ(outro_processo_tenta(loja()), 3);

    // Uma segunda loja no mesmo processo (a janela nova da troca de pessoa) divide a trava.
    auto b = std::make_unique<Banco>(loja());
    // O fluxo de janelas também segura a sua parte, separada das lojas.
    auto fluxo = TravaConta::adquirir(loja());
    a.reset();
    b.reset();
    EXPECT_EQ(outro_processo_tenta(loja()), 3) << "com o fluxo segurando, a conta continua travada";
    fluxo.reset();
    EXPECT_EQ(outro_processo_tenta(loja()), 0);

    // Caminhos diferentes para a mesma loja dão na mesma trava.
    fs::create_directories(pasta / "sub");
    auto c = std::make_unique<Banco>(pasta / "sub" / ".." / "financeiro_casa.db");
    EXPECT_EQ(outro_processo_tenta(loja()), 3);
    Banco d(loja());
    c.reset();
    EXPECT_EQ(outro_processo_tenta(loja()), 3);
}

#endif  // _WIN32

TEST_F(Concorrencia, OutraConexaoSegurandoOBancoAlemDaEsperaDaMensagemEmPortugues) {
    { Banco b(loja()); }
    SQLite::Database outra(loja().string(), SQLite::OPEN_READWRITE);
    outra.exec("BEGIN EXCLUSIVE");
    EXPECT_EQ(erro_ao_abrir(loja()), MENSAGEM_BANCO_EM_USO);
    outra.exec("ROLLBACK");
    EXPECT_EQ(erro_ao_abrir(loja()), "");
}

TEST_F(Concorrencia, OutraConexaoQueSoltaOBancoLogoNaoAtrapalhaAAbertura) {
    { Banco b(loja()); }
    SQLite::Database outra(loja().string(), SQLite::OPEN_READWRITE);
    outra.exec("BEGIN EXCLUSIVE");
    // Quem segura solta o banco pouco depois; a abertura espera em vez de falhar na hora.
    std::thread soltar([&outra] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        outra.exec("ROLLBACK");
    });
    std::string erro;
    try {
        Banco b(loja());
    } catch (const std::exception& e) {
        erro = e.what();
    }
    soltar.join();
    EXPECT_EQ(erro, "");
}

TEST_F(Concorrencia, ErroDeBancoOcupadoViraMensagemParaAPessoa) {
    const SQLite::Exception ocupado("database is locked", SQLITE_BUSY);
    const SQLite::Exception travado("database table is locked", SQLITE_LOCKED);
    const SQLite::Exception outro("disk I/O error", SQLITE_IOERR);
    EXPECT_EQ(mensagem_para_pessoa(ocupado), MENSAGEM_BANCO_EM_USO);
    EXPECT_EQ(mensagem_para_pessoa(travado), MENSAGEM_BANCO_EM_USO);
    EXPECT_EQ(mensagem_para_pessoa(outro), "disk I/O error");
    EXPECT_EQ(mensagem_para_pessoa(ErroValidacao("Digite o nome.")), "Digite o nome.");
}

#ifndef _WIN32
TEST_F(Concorrencia, PastaSomenteLeituraERecusadaNaAberturaSemTocarNoArquivo) {
    // Os testes rodam como administrador, que grava mesmo sem permissão; a pasta sem nenhum bit de
    // gravação é recusada assim mesmo, como o arquivo somente leitura já era.
    const fs::path somente = pasta / "somente_leitura";
    fs::create_directories(somente);
    const fs::path existente = somente / "financeiro_casa.db";
    {
        Banco b(existente);
        b.adicionar_saldo("Ana", "Nubank", "Banco", 50.0);
    }
    fs::remove(TravaConta::arquivo_da_trava(existente));
    const auto antes = fs::last_write_time(existente);
    fs::permissions(somente, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const struct {
        fs::path loja;
        bool existia;
    } casos[] = {{existente, true}, {somente / "financeiro_nova.db", false}};
    for (const auto& c : casos) {
        const std::string erro = erro_ao_abrir(c.loja);
        EXPECT_NE(erro.find("somente para leitura"), std::string::npos) << erro;
        EXPECT_NE(erro.find(somente.string()), std::string::npos) << erro;
        EXPECT_EQ(fs::exists(c.loja), c.existia);
    }
    EXPECT_EQ(fs::last_write_time(existente), antes);
    EXPECT_FALSE(fs::exists(TravaConta::arquivo_da_trava(existente))) << "nada foi criado na pasta";
    EXPECT_FALSE(fs::exists(somente / "backups"));
    fs::permissions(somente, fs::perms::owner_all);
    EXPECT_EQ(erro_ao_abrir(existente), "");
}
#endif  // _WIN32
