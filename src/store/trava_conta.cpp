// Trava de conta aberta sobre as travas de arquivo do sistema: fcntl (F_SETLK, sem esperar) no
// POSIX e LockFileEx no Windows. As duas somem com o processo.
//
// No POSIX a trava de fcntl é do processo inteiro e cai quando QUALQUER descritor do arquivo é
// fechado pelo processo. Por isso cada arquivo de trava é aberto uma só vez por processo, num
// registro com contagem de donos protegido por um mutex: um segundo pedido no mesmo processo só
// soma um dono, e o descritor fecha quando o último sai.
#include "store/trava_conta.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <map>
#include <mutex>
#include <system_error>

#include "core/caminhos.h"
#include "core/erros.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace quillora {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
using Alca = HANDLE;
const Alca SEM_ALCA = INVALID_HANDLE_VALUE;
#else
using Alca = int;
constexpr Alca SEM_ALCA = -1;
#endif

struct TravaDoProcesso {
    Alca alca = SEM_ALCA;
    int donos = 0;
};

std::mutex& mutex_registro() {
    static std::mutex m;
    return m;
}

std::map<std::string, TravaDoProcesso>& registro() {
    static std::map<std::string, TravaDoProcesso> r;
    return r;
}

// A mesma loja pedida por caminhos diferentes (relativo, com "..") cai na mesma chave.
std::string chave_de(const fs::path& arquivo) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(arquivo, ec), ec);
    if (ec) p = fs::absolute(arquivo, ec).lexically_normal();
    return texto_utf8(p);
}

enum class Resultado { travada, ocupada, sem_trava };

// Abre o arquivo de trava e tenta travá-lo sem esperar.
Resultado travar_arquivo(const fs::path& arquivo, Alca& alca) {
#ifdef _WIN32
    // Sem herança para processos filhos: a trava é só deste processo.
    alca = CreateFileW(arquivo.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (alca == INVALID_HANDLE_VALUE) return Resultado::sem_trava;
    OVERLAPPED ov{};
    if (!LockFileEx(alca, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
        const DWORD erro = GetLastError();
        CloseHandle(alca);
        alca = INVALID_HANDLE_VALUE;
        return erro == ERROR_LOCK_VIOLATION || erro == ERROR_IO_PENDING ? Resultado::ocupada : Resultado::sem_trava;
    }
    return Resultado::travada;
#else
    // O_CLOEXEC: um programa aberto a partir daqui (um arquivo exportado, o navegador) não herda o
    // descritor. 0600: o arquivo de trava é só do dono da pasta.
    alca = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (alca < 0) return Resultado::sem_trava;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (::fcntl(alca, F_SETLK, &fl) == -1) {
        const int erro = errno;
        ::close(alca);
        alca = -1;
        return erro == EACCES || erro == EAGAIN ? Resultado::ocupada : Resultado::sem_trava;
    }
    return Resultado::travada;
#endif
}

void soltar_arquivo(Alca alca) {
    if (alca == SEM_ALCA) return;
#ifdef _WIN32
    OVERLAPPED ov{};
    UnlockFileEx(alca, 0, 1, 0, &ov);
    CloseHandle(alca);
#else
    ::close(alca);  // fechar solta a trava de fcntl
#endif
}

}  // namespace

bool erro_de_banco_ocupado(const std::exception& e) {
    const auto* s = dynamic_cast<const SQLite::Exception*>(&e);
    if (!s) return false;
    const int primario = s->getErrorCode() & 0xff;
    return primario == SQLITE_BUSY || primario == SQLITE_LOCKED;
}

std::string mensagem_para_pessoa(const std::exception& e) {
    if (erro_de_banco_ocupado(e)) return std::string(MENSAGEM_BANCO_EM_USO);
    return e.what();
}

fs::path TravaConta::arquivo_da_trava(const fs::path& banco) {
    fs::path p = banco;
    p += ".trava";
    return p;
}

std::unique_ptr<TravaConta> TravaConta::adquirir(const fs::path& banco) {
    const fs::path arquivo = arquivo_da_trava(banco);
    std::string chave = chave_de(arquivo);
    std::lock_guard<std::mutex> trava(mutex_registro());
    auto& reg = registro();
    if (auto it = reg.find(chave); it != reg.end()) {
        ++it->second.donos;
        return std::unique_ptr<TravaConta>(new TravaConta(std::move(chave), arquivo));
    }
    Alca alca = SEM_ALCA;
    if (travar_arquivo(arquivo, alca) == Resultado::ocupada) throw ErroValidacao(std::string(MENSAGEM_CONTA_JA_ABERTA));
    reg.emplace(chave, TravaDoProcesso{alca, 1});
    return std::unique_ptr<TravaConta>(new TravaConta(std::move(chave), arquivo));
}

TravaConta::TravaConta(std::string chave, fs::path arquivo) : chave_(std::move(chave)), arquivo_(std::move(arquivo)) {}

TravaConta::~TravaConta() {
    std::lock_guard<std::mutex> trava(mutex_registro());
    auto& reg = registro();
    auto it = reg.find(chave_);
    if (it == reg.end()) return;
    if (--it->second.donos > 0) return;
    soltar_arquivo(it->second.alca);
    reg.erase(it);
}

}  // namespace quillora
