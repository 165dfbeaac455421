// Servidor HTTPS local de verdade para testar os dados de mercado: sobe servidor_https.py numa
// porta livre de 127.0.0.1 com certificado assinado por uma autoridade criada na hora, e devolve
// uma Configuracao que aponta todos os serviços para ele (o servidor de reserva das cotações é o
// mesmo servidor pelo nome "localhost", para as rotas distinguirem os dois).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include "invest/json.h"

#include "comum/pasta_temp.h"
#include "core/configuracao.h"

extern char** environ;

namespace quillora::teste {

class ServidorHttps {
public:
    explicit ServidorHttps(int atraso_ms = 0) : pasta_("ql_https") {
        const std::string script = caminho_script();
        const std::string dados = caminho_dados();
        const std::string dir = pasta_.caminho().string();
        const std::string atraso = std::to_string(atraso_ms);
        std::vector<std::string> args{"python3", script, "--pasta", dir, "--dados", dados, "--atraso-ms", atraso};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("não consegui iniciar python3");
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(pasta_ / "porta")) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("servidor de teste terminou antes de abrir a porta");
            }
            if (std::chrono::steady_clock::now() > limite) throw std::runtime_error("servidor de teste não abriu");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream f(pasta_ / "porta");
        f >> porta_;
    }
    ~ServidorHttps() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    ServidorHttps(const ServidorHttps&) = delete;
    ServidorHttps& operator=(const ServidorHttps&) = delete;

    int porta() const { return porta_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(porta_); }
    std::string host_reserva() const { return "localhost:" + std::to_string(porta_); }
    std::filesystem::path ca() const { return pasta_ / "ca.pem"; }
    std::filesystem::path outra_ca() const { return pasta_ / "outra_ca.pem"; }

    Configuracao configuracao() const {
        Configuracao c;
        c.host_bcb = host();
        c.host_yahoo = host();
        c.host_yahoo_reserva = host_reserva();
        c.host_tesouro = host();
        c.ca_bundle = ca().string();
        return c;
    }

    // Troca as rotas (lidas pelo servidor a cada pedido) e zera o registro de pedidos.
    void rotas(const nlohmann::json& r) const {
        const auto tmp = pasta_ / "rotas.tmp";
        {
            std::ofstream f(tmp);
            f << r.dump();
        }
        std::filesystem::rename(tmp, pasta_ / "rotas.json");
        std::error_code ec;
        std::filesystem::remove(pasta_ / "pedidos.log", ec);
    }

    // Pedidos recebidos desde a última troca de rotas, em ordem de chegada.
    std::vector<nlohmann::json> pedidos() const {
        std::vector<nlohmann::json> v;
        std::ifstream f(pasta_ / "pedidos.log");
        std::string linha;
        while (std::getline(f, linha))
            if (!linha.empty()) v.push_back(nlohmann::json::parse(linha));
        return v;
    }

    // O script e as respostas prontas: pelas definições de compilação (benchmarks) ou pela pasta
    // de dados dos testes (QUILLORA_DADOS_TESTE, posta pelo CTest em todo executável de teste).
    static std::string caminho_script() {
#ifdef QUILLORA_SCRIPT_SERVIDOR
        return QUILLORA_SCRIPT_SERVIDOR;
#else
        return (pasta_dados_teste() / ".." / "invest" / "servidor_https.py").string();
#endif
    }
    static std::string caminho_dados() {
#ifdef QUILLORA_DADOS_INVEST
        return QUILLORA_DADOS_INVEST;
#else
        return (pasta_dados_teste() / "invest").string();
#endif
    }

private:
    static std::filesystem::path pasta_dados_teste() {
        const char* d = std::getenv("QUILLORA_DADOS_TESTE");
        if (!d) throw std::runtime_error("QUILLORA_DADOS_TESTE não definida");
        return d;
    }

    PastaTemp pasta_;
    pid_t pid_ = -1;
    int porta_ = 0;
};

}  // namespace quillora::teste
