// Um processo filho de verdade (o ajudante de trava) para os testes de duas instâncias: iniciar,
// esperar a linha "pronto", matar com SIGKILL, esperar o código de saída. Só POSIX.
#pragma once

#ifndef _WIN32

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillora::teste {

class OutroProcesso {
public:
    // Starts programa with the arguments; its standard input and output are pipes to this process.
    OutroProcesso(const std::string& programa, const std::vector<std::string>& args) {
        int entrada[2], saida[2];
        if (pipe2(entrada, O_CLOEXEC) != 0 || pipe2(saida, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(entrada[0], 0);
            dup2(saida[1], 1);
            close(entrada[0]);
            close(entrada[1]);
            close(saida[0]);
            close(saida[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(programa.c_str()));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(programa.c_str(), argv.data());
            _exit(127);
        }
        close(entrada[0]);
        close(saida[1]);
        escrita_ = entrada[1];
        leitura_ = saida[0];
    }
    ~OutroProcesso() {
        if (escrita_ >= 0) close(escrita_);
        if (leitura_ >= 0) close(leitura_);
        if (pid_ > 0 && !terminou_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    OutroProcesso(const OutroProcesso&) = delete;
    OutroProcesso& operator=(const OutroProcesso&) = delete;

    // Blocks until the child writes a line (returned without the line feed) or closes its output.
    std::string ler_linha() {
        std::string linha;
        char c;
        while (read(leitura_, &c, 1) == 1 && c != '\n') linha += c;
        return linha;
    }
    // Closes the child's input (the holder then leaves on its own).
    void fechar_entrada() {
        if (escrita_ >= 0) close(escrita_);
        escrita_ = -1;
    }
    // Kills the child with SIGKILL (no clean-up of its own runs) and reaps it.
    void matar() {
        kill(pid_, SIGKILL);
        esperar();
    }
    // Waits for the child and returns its exit code (-1 when killed by a signal).
    int esperar() {
        int estado = 0;
        waitpid(pid_, &estado, 0);
        terminou_ = true;
        return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    }
    bool iniciou() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int escrita_ = -1;
    int leitura_ = -1;
    bool terminou_ = false;
};

// Runs programa to the end and returns its exit code.
inline int rodar(const std::string& programa, const std::vector<std::string>& args) {
    OutroProcesso p(programa, args);
    p.fechar_entrada();
    return p.esperar();
}

}  // namespace quillora::teste

#endif  // _WIN32
