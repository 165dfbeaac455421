// Tempo de login numa conta de n pessoas com o custo de hash de produção.
//
// Cada pessoa é conferida com um PBKDF2 de 600.000 iterações; as conferências rodam em paralelo,
// então uma conta de até "núcleos" pessoas deve entrar em cerca de um hash. A senha usada é a
// da última pessoa, o pior caso (todas precisam ser conferidas).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "comum/pasta_temp.h"
#include "core/caminhos.h"
#include "users/auth_manager.h"
#include "users/senhas.h"

namespace {

using namespace quillora;

struct ContaPronta {
    teste::PastaTemp pasta{"ql_bench_login"};
    Caminhos caminhos = Caminhos::em(pasta.caminho(), pasta / "dados");
    std::unique_ptr<AuthManager> auth;
};

ContaPronta& conta_com(int n) {
    static std::map<int, std::unique_ptr<ContaPronta>> contas;
    auto& c = contas[n];
    if (!c) {
        c = std::make_unique<ContaPronta>();
        c->caminhos.criar_pastas();
        c->auth = std::make_unique<AuthManager>(c->caminhos);
        const auto id = c->auth->criar_usuario("Pessoa 0", "familia", "senha-0", "senha-0", 10);
        for (int i = 1; i < n; ++i) {
            const std::string s = "senha-" + std::to_string(i);
            c->auth->adicionar_acesso(id, "Pessoa " + std::to_string(i), s, s);
        }
    }
    return *c;
}

void BM_hash_unico(benchmark::State& state) {
    const std::string salt = gerar_salt();
    for (auto _ : state) benchmark::DoNotOptimize(hash_senha("senha-0", salt));
}
BENCHMARK(BM_hash_unico)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_login_por_senha(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ContaPronta& c = conta_com(n);
    const std::string senha = "senha-" + std::to_string(n - 1);
    for (auto _ : state) benchmark::DoNotOptimize(c.auth->login_por_senha("familia", senha));
    state.counters["pessoas"] = n;
}
BENCHMARK(BM_login_por_senha)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
