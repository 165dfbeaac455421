// quillora-admin: define ou troca a senha de administrador desta instalação.
//
// O programa em si não recebe argumentos; a senha do painel de administração é uma configuração
// da instalação, guardada só como hash salgado no arquivo de configurações ao lado do programa.
// Esta ferramenta pede a senha nova duas vezes sem mostrá-la na tela e grava o hash.
//
//   quillora-admin                  pergunta no terminal e grava em quillora.conf do programa
//   quillora-admin --arquivo CAMINHO  grava em outro arquivo de configurações
//   quillora-admin --senha-stdin    lê senha e confirmação, uma por linha, da entrada padrão
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "core/caminhos.h"
#include "core/configuracao.h"
#include "core/erros.h"
#include "users/senhas.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#include <csignal>
#endif

namespace {

using namespace quillora;

bool ler_linha(std::string& linha) {
    if (!std::getline(std::cin, linha)) return false;
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    return true;
}

#ifdef _WIN32

// No console do Windows, lê em UTF-16 (ReadConsoleW) para não perder acentos na página ANSI.
std::optional<std::string> ler_senha_escondida(const char* pergunta) {
    std::cout << pergunta << std::flush;
    HANDLE entrada = GetStdHandle(STD_INPUT_HANDLE);
    DWORD modo = 0;
    if (entrada == INVALID_HANDLE_VALUE || !GetConsoleMode(entrada, &modo)) {
        std::string linha;
        if (!ler_linha(linha)) return std::nullopt;
        return linha;
    }
    SetConsoleMode(entrada, modo & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::wstring texto;
    wchar_t buf[256];
    bool fim = false;
    while (!fim) {
        DWORD lidos = 0;
        if (!ReadConsoleW(entrada, buf, 256, &lidos, nullptr) || lidos == 0) break;
        for (DWORD i = 0; i < lidos; ++i) {
            if (buf[i] == L'\n') {
                fim = true;
                break;
            }
            if (buf[i] != L'\r') texto.push_back(buf[i]);
        }
    }
    SetConsoleMode(entrada, modo);
    std::cout << "\n";
    if (!fim && texto.empty()) return std::nullopt;
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), utf8.data(), n, nullptr, nullptr);
    SecureZeroMemory(texto.data(), texto.size() * sizeof(wchar_t));
    return utf8;
}

#else

termios g_termios_original{};
volatile std::sig_atomic_t g_eco_desligado = 0;

// Ctrl+C com o eco desligado deixaria o terminal "mudo": devolve o modo antes de sair.
extern "C" void restaurar_terminal(int sinal) {
    if (g_eco_desligado) tcsetattr(STDIN_FILENO, TCSANOW, &g_termios_original);
    std::signal(sinal, SIG_DFL);
    std::raise(sinal);
}

std::optional<std::string> ler_senha_escondida(const char* pergunta) {
    std::cout << pergunta << std::flush;
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_termios_original) == 0;
    if (terminal) {
        termios sem_eco = g_termios_original;
        sem_eco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        std::signal(SIGINT, restaurar_terminal);
        std::signal(SIGTERM, restaurar_terminal);
        g_eco_desligado = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &sem_eco);
    }
    std::string linha;
    const bool ok = ler_linha(linha);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_termios_original);
        g_eco_desligado = 0;
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::cout << "\n";
    }
    if (!ok) return std::nullopt;
    return linha;
}

#endif

void uso() {
    std::cout << "Uso: quillora-admin [--arquivo CAMINHO] [--senha-stdin]\n"
                 "Define a senha de administrador desta instalação do Quillora.\n"
                 "  --arquivo CAMINHO  arquivo de configurações a gravar (padrão: quillora.conf"
                 " na pasta do programa)\n"
                 "  --senha-stdin      lê a senha e a confirmação, uma por linha, da entrada"
                 " padrão\n";
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
    std::optional<std::filesystem::path> arquivo;
    bool da_entrada = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--arquivo" && i + 1 < argc) {
            arquivo = caminho_utf8(argv[++i]);
        } else if (arg == "--senha-stdin") {
            da_entrada = true;
        } else if (arg == "--ajuda" || arg == "-h" || arg == "--help") {
            uso();
            return 0;
        } else {
            std::cerr << "Argumento desconhecido: " << arg << "\n";
            uso();
            return 2;
        }
    }
    try {
        const std::filesystem::path destino = arquivo ? *arquivo : arquivo_configuracao(pasta_do_app());
        std::optional<std::string> senha, confirmar;
        if (da_entrada) {
            std::string a, b;
            if (ler_linha(a) && ler_linha(b)) {
                senha = a;
                confirmar = b;
            }
        } else {
            senha = ler_senha_escondida("Nova senha de administrador: ");
            if (senha) confirmar = ler_senha_escondida("Confirme a nova senha: ");
        }
        if (!senha || !confirmar) {
            std::cerr << "Nenhuma senha lida; nada foi alterado.\n";
            return 1;
        }
        gravar_senha_admin(destino, *senha, *confirmar);
        std::cout << "Senha de administrador gravada em " << texto_utf8(destino) << "\n";
        return 0;
    } catch (const ErroValidacao& e) {
        std::cerr << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "Erro: " << e.what() << "\n";
        return 1;
    }
}
