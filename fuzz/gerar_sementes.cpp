// Gera o corpus inicial dos alvos de fuzzing a partir dos arquivos que o próprio programa grava:
// um .dp exportado de verdade, os bancos de usuários (atual e do formato antigo), um banco
// financeiro criado pela loja, arquivos de configurações típicos e linhas de boleto, de conta de
// consumo e de Pix que o leitor aceita.
//
//   gerar_sementes PASTA   cria PASTA/importacao, PASTA/backup_dp, PASTA/descoberta, PASTA/configuracao,
//                          PASTA/cobranca
#include <SQLiteCpp/SQLiteCpp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "core/boleto.h"
#include "core/caminhos.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "store/banco.h"
#include "users/auth_manager.h"
#include "users/backup.h"

namespace {

namespace fs = std::filesystem;
using namespace quillora;

std::string ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void gravar(const fs::path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void sementes_de_backup(const fs::path& saida, const fs::path& trabalho) {
    const Caminhos c = Caminhos::em(trabalho / "app", trabalho / "dados");
    c.criar_pastas();
    // O menor custo de hash que a importação aceita: as sementes passam da conferência dos acessos.
    AuthManager usuarios(c, ParametrosHash{100000});
    const auto conta = usuarios.criar_usuario("Papai", "casa silva", "senha forte 1", "senha forte 1", 3);
    usuarios.adicionar_acesso(conta, "Mamãe", "senha forte 2", "senha forte 2");
    const fs::path banco = c.caminho_banco_usuario("casa silva");
    {
        Banco b(banco);
        b.adicionar_saldo("Conta corrente", "Banco", 1520.75);
    }
    const InfoExportacao info = preparar_exportacao(c, conta);
    const fs::path dp = trabalho / "casa_silva.dp";
    gravar_exportacao(c, info, dp);

    const std::string bytes_dp = ler(dp);
    const std::string manifesto = montar_manifesto_dp(c, conta);
    const std::string bytes_banco = ler(banco);
    for (const char* pasta : {"importacao", "backup_dp"}) gravar(saida / pasta / "exportado.dp", bytes_dp);
    // Forma desmontada do alvo da importação: manifesto, separador, banco.
    const std::string sep = "\n--financeiro.db--\n";
    // O alvo escolhe a pasta de partida (vazia ou com a conta) pela paridade do tamanho: uma
    // semente de cada.
    gravar(saida / "importacao" / "desmontado", manifesto + sep + bytes_banco);
    gravar(saida / "importacao" / "desmontado_par", manifesto + " " + sep + bytes_banco);
    gravar(saida / "importacao" / "outra_conta",
           R"({"formato": "quillora_dp", "versao": 1, "nome_login": "casa nova", "limite_acessos": 2,)"
           R"( "acessos": [{"username": "acesso_0011223344556677", "nome_identificacao": "Vovó", "salt": "s1",)"
           R"( "password_hash": "9f86d081884c7d65", "criado_em": "2025-05-05T05:05:05"}]})" +
               sep + bytes_banco);
    gravar(saida / "backup_dp" / "manifesto.json", manifesto);
    gravar(saida / "descoberta" / "financeiro.db", bytes_banco);
    gravar(saida / "descoberta" / "usuarios.db", ler(c.users_db));
}

void semente_usuarios_antigos(const fs::path& saida, const fs::path& trabalho) {
    const fs::path arquivo = trabalho / "usuarios_antigos.db";
    {
        SQLite::Database db(texto_utf8(arquivo), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(
            "CREATE TABLE usuarios (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE NOT NULL,"
            " display_name TEXT NOT NULL, salt TEXT NOT NULL, password_hash TEXT NOT NULL, db_path TEXT NOT NULL,"
            " criado_em TEXT NOT NULL);"
            "INSERT INTO usuarios (username, display_name, salt, password_hash, db_path, criado_em) VALUES"
            " ('joao', 'João', 'ab12', '9f86d081884c7d65', 'C:\\Quillora\\financeiro_joao.db', '2024-01-01T10:00:00'),"
            " ('ana', 'Ana', 'cd34', '9f86d081884c7d66', 'financeiro_ana.db', '2024-02-01T10:00:00');");
    }
    gravar(saida / "descoberta" / "usuarios_antigos.db", ler(arquivo));
}

void sementes_de_configuracao(const fs::path& saida) {
    const fs::path p = saida / "configuracao";
    gravar(p / "comentada.conf",
           "# Configurações desta instalação do Quillora (chave=valor).\n"
           "site_ajuda=https://ajuda.exemplo/quillora\n"
           "  host_bcb = 127.0.0.1:8443  \n"
           "# servidor de reserva\n"
           "host_yahoo_reserva=query2.exemplo\n"
           "chave_desconhecida=fica\n"
           "ca_bundle=\n"
           "admin_senha_hash=pbkdf2_sha256$600000$00ff$11ee\n");
    gravar(p / "windows.conf", "host_tesouro=tesouro.local\r\nlinha sem igual\r\n\r\nhost_bcb=a=b\r\n");
    gravar(p / "sem_quebra_final.conf", "host_yahoo=q1.local");
}

// O próprio leitor escolhe o dígito (ou o CRC do Pix) que falta: das opções, a única que ele aceita.
std::string aceita_pelo_leitor(std::string codigo, std::size_t pos, std::string_view opcoes, int casas) {
    const auto hoje = std::chrono::year_month_day{std::chrono::sys_days{} + std::chrono::days{20000}};
    long total = 1;
    for (int i = 0; i < casas; ++i) total *= static_cast<long>(opcoes.size());
    for (long n = 0; n < total; ++n) {
        long resto = n;
        for (int i = casas - 1; i >= 0; --i) {
            codigo[pos + static_cast<std::size_t>(i)] = opcoes[static_cast<std::size_t>(resto) % opcoes.size()];
            resto /= static_cast<long>(opcoes.size());
        }
        try {
            ler_cobranca(codigo, hoje);
            return codigo;
        } catch (const ErroValidacao&) {
        }
    }
    throw std::runtime_error("nenhum dígito serviu para " + codigo);
}

void sementes_de_cobranca(const fs::path& saida) {
    const fs::path p = saida / "cobranca";
    const auto hoje = std::chrono::year_month_day{std::chrono::sys_days{} + std::chrono::days{20000}};
    const std::string boleto = aceita_pelo_leitor("34190139600000123451234567890123456789012345", 4, "0123456789", 1);
    gravar(p / "boleto_barras", boleto);
    gravar(p / "boleto_linha", ler_cobranca(boleto, hoje).linha);
    for (const char* conta :
         {"83600000000899000010203040506070809101112131", "82800000001234500010203040506070809101112131"}) {
        const std::string barras = aceita_pelo_leitor(conta, 3, "0123456789", 1);
        gravar(p / ("conta_barras_" + barras.substr(2, 1)), barras);
        gravar(p / ("conta_linha_" + barras.substr(2, 1)), ler_cobranca(barras, hoje).linha);
    }
    const std::string pix =
        "00020101021126380014br.gov.bcb.pix0116maria@exemplo.br5204000053039865406150.905802BR5914Maria da "
        "Silva6008Curitiba62120508PEDIDO426304";
    gravar(p / "pix", aceita_pelo_leitor(pix + "0000", pix.size(), "0123456789ABCDEF", 4));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Uso: gerar_sementes PASTA\n");
        return 2;
    }
    try {
        // Adiante do relógio de verdade: o backup gerado é sempre "mais novo" que o banco local
        // que o alvo da importação monta, e a substituição de uma conta existente é exercitada.
        fixar_relogio("2030-03-10T09:30:00");
        const fs::path saida = argv[1];
        for (const char* pasta : {"importacao", "backup_dp", "descoberta", "configuracao", "cobranca"})
            fs::create_directories(saida / pasta);
        const fs::path trabalho = fs::temp_directory_path() / ("ql_sementes_" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(trabalho, ec);
        fs::create_directories(trabalho);
        sementes_de_backup(saida, trabalho);
        semente_usuarios_antigos(saida, trabalho);
        sementes_de_configuracao(saida);
        sementes_de_cobranca(saida);
        fs::remove_all(trabalho, ec);
        std::printf("Sementes gravadas em %s\n", saida.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Falha ao gerar as sementes: %s\n", e.what());
        return 1;
    }
}
