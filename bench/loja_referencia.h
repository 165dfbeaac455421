// Loja de referência dos benchmarks de interface: uma família com anos de uso (30 contas, 60
// cartões, 20 mil despesas de categorias e contas variadas, ou outro tanto pedido, 5 mil
// movimentações e cinco anos de fotos diárias), gerada uma vez por programa numa pasta
// temporária, com o relógio fixo.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <random>
#include <string>
#include <vector>

#include "comum/pasta_temp.h"
#include "core/caminhos.h"
#include "core/datas.h"
#include "core/relogio.h"
#include "store/banco.h"
#include "ui/ambiente.h"
#include "ui/dialogos.h"

namespace quillora::referencia {

// Builds the folder, database and environment that the interface benchmarks run on. The
// constructor fixes the clock, creates the folders, lets Banco create the file, calls gerar to
// insert the rows by direct SQL, and then fills in the person record that points at that file.
// Dates are counted from one fixed day and amounts come from one seeded generator, so runs with
// the same standard library get the same rows.
inline constexpr const char* AGORA = "2026-03-10T09:30:00";

// Counts through sys_days, so month ends come out right: dia(0) is 2026-03-10 and dia(-10) is
// 2026-02-28. The base day repeats the one in AGORA; change both together.
inline std::string dia(int deslocamento) {
    using namespace std::chrono;
    return formatar_iso(year_month_day(sys_days(year{2026} / 3 / 10) + days(deslocamento)));
}

struct AmbienteReferencia {
    // Declared first so that it is built before the other members and destroyed after them: the
    // database lives inside it.
    teste::PastaTemp pasta;
    DialogosRoteirizados dialogos;
    ServicosSistemaGravados servicos;
    AmbienteInterface amb;
    RegistroPessoa pessoa;

    explicit AmbienteReferencia(const std::string& prefixo, int despesas = 20000) : pasta(prefixo) {
        fixar_relogio(AGORA);
        amb.caminhos = Caminhos::em(pasta.caminho(), pasta / "dados");
        amb.caminhos.criar_pastas();
        // amb keeps the addresses of sibling members, so an instance must stay where it was built;
        // a copy would still point at the first one's dialogos and servicos.
        amb.dialogos = &dialogos;
        amb.servicos = &servicos;
        amb.hash.iteracoes = 1000;
        const auto arquivo = amb.caminhos.caminho_banco_usuario("bench");
        { Banco b(arquivo); }
        // gerar opens the file without the create flag and makes no tables, so Banco must have
        // been opened on it once before this call.
        gerar(arquivo, despesas);
        pessoa.username = "acesso_bench";
        pessoa.display_name = pessoa.nome_identificacao = "Pessoa Bench";
        pessoa.db_path = texto_utf8(arquivo);
        pessoa.conta_id = 1;
        Banco(arquivo).set_config("app_version_instalada", APP_VERSION);
    }

    static void gerar(const std::filesystem::path& arquivo, int n_despesas = 20000) {
        SQLite::Database db(arquivo.string(), SQLite::OPEN_READWRITE);
        // Covers the inserts below; an exception before the commit rolls them all back.
        SQLite::Transaction t(db);
        // Draws are consumed in order, so adding, removing or moving one, or passing another
        // n_despesas, changes the values that follow.
        std::mt19937 rng(42);
        auto sorteio = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
        std::vector<std::string> contas, cartoes;
        SQLite::Statement conta(db,
                                "INSERT INTO saldos(nome, titular_nome, banco_nome, tipo, valor, criado_em, "
                                "atualizado_em) VALUES (?, ?, ?, 'Banco', ?, ?, ?)");
        SQLite::Statement cartao(db,
                                 "INSERT INTO cartoes(nome, limite_total, fechamento, vencimento, banco_vinculado, "
                                 "criado_em, atualizado_em, tipo) VALUES (?, 50000, '3', '10', ?, ?, ?, ?)");
        for (int i = 0; i < 30; ++i) {
            const std::string titular = "Pessoa " + std::to_string(i % 6);
            contas.push_back(titular + " - Banco " + std::to_string(i));
            conta.bind(1, contas.back());
            conta.bind(2, titular);
            conta.bind(3, "Banco " + std::to_string(i));
            conta.bind(4, 1000.0 * (i + 1));
            conta.bind(5, AGORA);
            conta.bind(6, AGORA);
            conta.exec();
            conta.reset();
            // Two cards for each of the 30 accounts give the 60 names that sorteio(0, 59) indexes
            // below.
            for (const char* tipo : {"Físico", "Virtual"}) {
                cartoes.push_back(contas.back() + " - " + tipo);
                cartao.bind(1, cartoes.back());
                cartao.bind(2, contas.back());
                cartao.bind(3, AGORA);
                cartao.bind(4, AGORA);
                cartao.bind(5, tipo);
                cartao.exec();
                cartao.reset();
            }
        }
        SQLite::Statement despesa(db,
                                  "INSERT INTO despesas(nome, categoria, valor_total, valor_pago, vencimento, status, "
                                  "prioridade, juros_dia, cartao_nome, conta_vinculada, criado_em, atualizado_em) "
                                  "VALUES (?, ?, ?, ?, ?, ?, 'Média', ?, ?, ?, ?, ?)");
        const char* categorias[] = {"Boleto", "Luz", "Água", "Internet", "Diversos"};
        for (int i = 0; i < n_despesas; ++i) {
            // Example: 7 is neither card nor paid, takes categorias[2], Água, and, being odd, gets
            // a drawn account; 12 is a paid card expense.
            const bool no_cartao = i % 3 == 0;
            const bool paga = i % 4 == 0;
            const double total = 20.0 + sorteio(0, 200000) / 100.0;
            despesa.bind(1, "Despesa " + std::to_string(i));
            despesa.bind(2, no_cartao ? "Cartão" : categorias[i % 5]);
            despesa.bind(3, total);
            despesa.bind(4, paga ? total : 0.0);
            despesa.bind(5, dia(sorteio(-1500, 120)));
            despesa.bind(6, paga ? "Quitada" : "Pendente");
            despesa.bind(7, no_cartao ? 0.0 : 0.033);
            if (no_cartao) {
                despesa.bind(8, cartoes[static_cast<std::size_t>(sorteio(0, 59))]);
                despesa.bind(9, "");
            } else {
                // Binds NULL. reset keeps earlier bindings, so without this the row would inherit
                // the card of the last card expense.
                despesa.bind(8);
                despesa.bind(9, i % 2 ? contas[static_cast<std::size_t>(sorteio(0, 29))] : std::string());
            }
            despesa.bind(10, AGORA);
            despesa.bind(11, AGORA);
            despesa.exec();
            despesa.reset();
        }
        SQLite::Statement mov(db,
                              "INSERT INTO movimentacoes(tipo, descricao, valor, data_movimento, criado_em) "
                              "VALUES ('Transferência', ?, ?, ?, ?)");
        for (int i = 0; i < 5000; ++i) {
            mov.bind(1, "Movimento " + std::to_string(i));
            mov.bind(2, sorteio(1, 100000) / 100.0);
            mov.bind(3, dia(-sorteio(0, 1800)));
            mov.bind(4, AGORA);
            mov.exec();
            mov.reset();
        }
        SQLite::Statement foto(db,
                               "INSERT OR REPLACE INTO historico(data, saldo_total, divida_total, investimento_total, "
                               "limite_total, limite_disponivel, situacao_liquida) VALUES (?, ?, ?, 0, 3000000, ?, ?)");
        // Runs from the oldest day up to yesterday, 1825 = 5 x 365 rows, with none for the day of
        // AGORA.
        for (int i = 1825; i >= 1; --i) {
            const double saldo = 400000.0 + sorteio(-50000, 50000);
            const double divida = 200000.0 + sorteio(-40000, 40000);
            foto.bind(1, dia(-i));
            foto.bind(2, saldo);
            foto.bind(3, divida);
            // 3000000 is the 60 cards at 50000 each. A divida of 210000 leaves 2790000 free, and
            // with a saldo of 390000 the net is 180000.
            foto.bind(4, 3000000.0 - divida);
            foto.bind(5, saldo - divida);
            foto.exec();
            foto.reset();
        }
        t.commit();
    }
};

}  // namespace quillora::referencia
