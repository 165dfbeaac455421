// Alvo de fuzzing da importação inteira de um backup .dp, pela mesma entrada que a tela usa:
// análise (ZIP, membros, manifesto), extração do banco para a pasta de dados, conferência do
// banco, gravação das pessoas no banco de usuários, troca do arquivo e, quando a importação dá
// certo, a abertura do banco importado como o programa faria no login.
//
// A entrada é um .dp pronto (começa com "PK") ou, para que as mutações cheguem ao manifesto e
// ao banco sem esbarrar na compressão e no CRC do ZIP, o texto do manifesto, a linha
// SEPARADOR e os bytes do banco, que o alvo empacota num .dp. Cada entrada roda numa pasta de
// dados nova, apagada ao fim; metade delas já tem a conta "casa silva" com seu banco, para que a
// substituição de uma conta existente também seja exercitada. Da análise e da importação só
// pode sair ErroValidacao; qualquer outra exceção, ou um sanitizador, é falha.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/caminhos.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "store/banco.h"
#include "users/auth_manager.h"
#include "users/backup.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view SEPARADOR = "\n--financeiro.db--\n";

const fs::path& raiz() {
    static const fs::path p = fs::temp_directory_path() / ("ql_fuzz_importacao_" + std::to_string(getpid()));
    return p;
}

void gravar(const fs::path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Empacota manifesto e banco num .dp sem compressão; false quando o libzip recusa.
bool empacotar(const fs::path& destino, std::string_view manifesto, std::string_view banco) {
    int erro = 0;
    zip_t* z = zip_open(destino.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) return false;
    const std::pair<const char*, std::string_view> membros[] = {{"manifest.json", manifesto}, {"financeiro.db", banco}};
    for (const auto& [nome, conteudo] : membros) {
        zip_source_t* s = zip_source_buffer(z, conteudo.data(), conteudo.size(), 0);
        if (!s) break;
        const zip_int64_t i = zip_file_add(z, nome, s, ZIP_FL_ENC_UTF_8);
        if (i < 0) {
            zip_source_free(s);
            break;
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        return false;
    }
    return true;
}

void importar_no_lugar(const quillora::Caminhos& caminhos, const fs::path& arquivo) {
    const quillora::LimitesBackup limites{64 * 1024, 8 * 1024 * 1024};
    quillora::AnaliseBackup analise;
    try {
        analise = quillora::analisar_backup_dp(caminhos, arquivo, "", std::nullopt, limites);
    } catch (const quillora::ErroValidacao&) {
        return;
    }
    if (analise.situacao != quillora::SituacaoBackup::pronto_para_importar &&
        analise.situacao != quillora::SituacaoBackup::precisa_confirmar)
        return;
    try {
        quillora::aplicar_importacao(caminhos, analise, std::nullopt, limites);
    } catch (const quillora::ErroValidacao&) {
        return;
    }
    // O banco importado abre como no login (esquema, migrações, fotografia do dia).
    try {
        quillora::Banco banco(analise.destino);
    } catch (const quillora::ErroValidacao&) {
    }
    quillora::AuthManager usuarios(caminhos, quillora::ParametrosHash{1000});
    usuarios.listar_contas();
}

// Pastas de dados de partida, montadas uma vez: só o banco de usuários vazio, ou com a conta
// "casa silva" e seu banco financeiro. Cada entrada começa de uma cópia delas.
const fs::path& modelo(bool com_conta) {
    static const fs::path vazio = raiz().string() + "_modelo_vazio";
    static const fs::path com = raiz().string() + "_modelo_conta";
    return com_conta ? com : vazio;
}

// Montadas no lugar da pasta de trabalho (os caminhos gravados no banco de usuários são os dela)
// e guardadas ao lado.
void montar_modelos() {
    for (const bool com_conta : {false, true}) {
        std::error_code ec;
        fs::remove_all(modelo(com_conta), ec);
        fs::remove_all(raiz(), ec);
        const quillora::Caminhos c = quillora::Caminhos::em(raiz() / "app", raiz() / "dados");
        c.criar_pastas();
        {
            quillora::AuthManager usuarios(c, quillora::ParametrosHash{1000});
            if (com_conta) {
                usuarios.criar_usuario("Papai", "casa silva", "senha forte 1", "senha forte 1", 3);
                quillora::Banco local(c.caminho_banco_usuario("casa silva"));
            }
        }
        fs::rename(c.data_dir, modelo(com_conta));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillora::fixar_relogio("2030-03-10T10:00:00");
    montar_modelos();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
    std::error_code ec;
    fs::remove_all(raiz(), ec);
    const quillora::Caminhos caminhos = quillora::Caminhos::em(raiz() / "app", raiz() / "dados");
    fs::create_directories(raiz());
    fs::copy(modelo(tamanho % 2 == 1), caminhos.data_dir, fs::copy_options::recursive);
    const fs::path arquivo = raiz() / "entrada.dp";
    if (bytes.substr(0, 2) == "PK") {
        gravar(arquivo, bytes);
    } else {
        const std::size_t sep = bytes.find(SEPARADOR);
        const std::string_view manifesto = bytes.substr(0, sep);
        const std::string_view banco =
            sep == std::string_view::npos ? std::string_view{} : bytes.substr(sep + SEPARADOR.size());
        if (!empacotar(arquivo, manifesto, banco)) return 0;
    }
    importar_no_lugar(caminhos, arquivo);
    fs::remove_all(raiz(), ec);
    return 0;
}
