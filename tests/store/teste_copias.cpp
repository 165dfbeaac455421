// Cópias de segurança em backups/: a diária da primeira abertura do dia, a de antes de atualizar o
// esquema e a de antes de uma operação, com os nomes, a poda e a lista que a ajuda mostra.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>
#include <iterator>
#include <set>

#include "loja_teste.h"
#include "store/copias.h"

using namespace quillora;
using namespace quillora::teste;
namespace fs = std::filesystem;

namespace {

class Copias : public LojaTeste {
protected:
    fs::path backups() const { return pasta / "backups"; }
    std::set<std::string> nomes() const {
        std::set<std::string> n;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(backups(), ec)) n.insert(e.path().filename().string());
        return n;
    }
    static double numero_em(const fs::path& arquivo, const std::string& consulta) {
        SQLite::Database db(arquivo.string(), SQLite::OPEN_READONLY);
        return db.execAndGet(consulta).getDouble();
    }
#ifndef _WIN32
    static unsigned modo(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
#endif
};

}  // namespace

TEST_F(Copias, PrimeiraAberturaDoDiaCopiaALojaComoEstavaEUmaPorDia) {
    // A loja acabou de nascer vazia: não há o que proteger.
    EXPECT_FALSE(fs::exists(backups()));
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 250.0);
    reabrir();
    EXPECT_EQ(nomes(), std::set<std::string>{"financeiro_teste_diaria_2026-03-10.db"});
    const fs::path copia = backups() / "financeiro_teste_diaria_2026-03-10.db";
    EXPECT_DOUBLE_EQ(numero_em(copia, "SELECT SUM(valor) FROM saldos"), 250.0);
#ifndef _WIN32
    EXPECT_EQ(modo(backups()), 0700u);
    EXPECT_EQ(modo(copia), 0600u);
#endif

    // Mais mudanças e outra abertura no mesmo dia: a cópia do dia continua a da primeira abertura.
    banco->adicionar_saldo("Bia", "Inter", "Banco", 1.0);
    reabrir();
    EXPECT_EQ(nomes().size(), 1u);
    EXPECT_DOUBLE_EQ(numero_em(copia, "SELECT SUM(valor) FROM saldos"), 250.0);

    // Uma cópia interrompida no meio deixou o parcial; a próxima cópia o leva embora.
    {
        std::ofstream f(backups() / "financeiro_teste_diaria_2026-03-09.db.parcial");
        f << "metade";
    }
    // Nove dias seguidos: ficam as sete mais novas.
    for (int dia = 11; dia <= 19; ++dia) {
        fixar_relogio("2026-03-" + std::to_string(dia) + "T08:00:00");
        reabrir();
    }
    const auto n = nomes();
    EXPECT_EQ(n.size(), 7u);
    EXPECT_EQ(*n.begin(), "financeiro_teste_diaria_2026-03-13.db");
    EXPECT_EQ(*n.rbegin(), "financeiro_teste_diaria_2026-03-19.db");
}

TEST_F(Copias, LojaAntigaGanhaCopiaAntesDaAtualizacaoDoEsquema) {
    banco.reset();
    fs::remove(arquivo());
    {
        SQLite::Database antiga(arquivo().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        antiga.exec(
            "CREATE TABLE saldos (id INTEGER PRIMARY KEY AUTOINCREMENT, nome TEXT UNIQUE NOT NULL, valor REAL, "
            "criado_em TEXT NOT NULL, atualizado_em TEXT NOT NULL)");
        antiga.exec("INSERT INTO saldos (nome, valor, criado_em, atualizado_em) VALUES ('Caixa', 80, '', '')");
    }
    reabrir();
    std::vector<fs::path> antes;
    for (const auto& c : listar_copias(arquivo(), backups()))
        if (!c.diaria) antes.push_back(c.arquivo);
    ASSERT_EQ(antes.size(), 1u);
    EXPECT_EQ(antes[0].filename().string(), "financeiro_teste_antes-migracao_20260310-093000.db");
    // A cópia guarda a loja de antes da atualização: sem as colunas novas, com os dados.
    EXPECT_DOUBLE_EQ(numero_em(antes[0], "SELECT count(*) FROM pragma_table_info('saldos') WHERE name = 'tipo'"), 0);
    EXPECT_DOUBLE_EQ(numero_em(antes[0], "SELECT valor FROM saldos"), 80.0);
    EXPECT_EQ(texto("SELECT tipo FROM saldos"), "Banco") << "a loja em si foi atualizada";

    // Já atualizada, a próxima abertura não faz outra.
    fixar_relogio("2026-03-10T10:00:00");
    reabrir();
    int de_operacao = 0;
    for (const auto& c : listar_copias(arquivo(), backups())) de_operacao += c.diaria ? 0 : 1;
    EXPECT_EQ(de_operacao, 1);
}

TEST_F(Copias, CopiaAntesDeOperacaoFicaNasCincoMaisNovasEMesmoSegundoNaoSobrescreve) {
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 1.0);
    std::vector<fs::path> feitas;
    for (int i = 0; i < 7; ++i) {
        banco->somar_saldo("Ana - Nubank", 1.0);  // cada cópia guarda um saldo diferente
        feitas.push_back(banco->copiar_antes_de(MotivoCopia::importacao));
    }
    EXPECT_EQ(feitas[0].filename().string(), "financeiro_teste_antes-importacao_20260310-093000.db");
    EXPECT_EQ(feitas[1].filename().string(), "financeiro_teste_antes-importacao_20260310-093000-2.db");
    const auto lista = listar_copias(arquivo(), backups());
    ASSERT_EQ(lista.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lista[static_cast<size_t>(i)].arquivo, feitas[static_cast<size_t>(6 - i)]);
    EXPECT_DOUBLE_EQ(numero_em(lista[0].arquivo, "SELECT valor FROM saldos"), 8.0);
    EXPECT_EQ(lista[0].motivo, "antes de uma importação");
    EXPECT_EQ(lista[0].quando, "2026-03-10 09:30:00");
    EXPECT_GT(lista[0].bytes, 0u);
}

TEST_F(Copias, CopiaDeUmArquivoEmUsoGuardaSoOQueFoiConfirmado) {
    banco->adicionar_saldo("Ana", "Nubank", "Banco", 10.0);
    banco.reset();
    // Outra conexão está no meio de uma gravação: a cópia não pode pegar metade dela.
    SQLite::Database outra(arquivo().string(), SQLite::OPEN_READWRITE);
    outra.exec("BEGIN");
    outra.exec("UPDATE saldos SET valor = 999");
    const fs::path copia = copiar_antes_de(arquivo(), backups(), MotivoCopia::restauracao);
    outra.exec("COMMIT");
    EXPECT_EQ(copia.filename().string(), "financeiro_teste_antes-restauracao_20260310-093000.db");
    EXPECT_DOUBLE_EQ(numero_em(copia, "SELECT valor FROM saldos"), 10.0);
    EXPECT_FALSE(fs::exists(copia.string() + ".parcial"));
}

TEST_F(Copias, ArquivoQueNaoEBancoECopiadoByteAByteEArquivoAusenteNaoGeraCopia) {
    banco.reset();
    const fs::path estragado = pasta / "financeiro_estragado.db";
    {
        std::ofstream f(estragado, std::ios::binary);
        f << "restos de um banco que ninguém mais lê";
    }
    const fs::path copia = copiar_antes_de(estragado, backups(), MotivoCopia::restauracao);
    std::ifstream lido(copia, std::ios::binary);
    std::string conteudo((std::istreambuf_iterator<char>(lido)), std::istreambuf_iterator<char>());
    EXPECT_EQ(conteudo, "restos de um banco que ninguém mais lê");
    EXPECT_TRUE(copiar_antes_de(pasta / "financeiro_nada.db", backups(), MotivoCopia::restauracao).empty());
}

TEST_F(Copias, ListaSoAsCopiasDestaLojaDaMaisNovaParaAMaisVelha) {
    fs::create_directories(backups());
    for (const char* nome :
         {"financeiro_teste_diaria_2026-03-08.db", "financeiro_teste_diaria_2026-03-09.db",
          "financeiro_teste_antes-restauracao_20260309-181500.db",
          // de outras lojas (uma delas com nome que começa igual) e lixo
          "financeiro_teste_b_diaria_2026-03-09.db", "financeiro_outra_diaria_2026-03-09.db",
          "financeiro_teste_diaria_2026-3-9.db", "financeiro_teste_diaria_2026-03-09.db.parcial", "notas.txt"}) {
        std::ofstream f(backups() / nome);
        f << "x";
    }
    const auto lista = listar_copias(arquivo(), backups());
    std::vector<std::string> vistos;
    for (const auto& c : lista) vistos.push_back(c.arquivo.filename().string());
    EXPECT_EQ(vistos, (std::vector<std::string>{"financeiro_teste_antes-restauracao_20260309-181500.db",
                                                "financeiro_teste_diaria_2026-03-09.db",
                                                "financeiro_teste_diaria_2026-03-08.db"}));
    EXPECT_EQ(lista[0].motivo, "antes da restauração de um backup");
    EXPECT_EQ(lista[1].motivo, "diária");
    EXPECT_EQ(lista[1].quando, "2026-03-09");
}
