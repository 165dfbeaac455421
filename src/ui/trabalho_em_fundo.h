// Trabalho demorado (ler vários arquivos grandes, gravar lotes de importação) feito numa thread à
// parte atrás de uma janela de progresso modal com "Cancelar": a janela principal continua
// respondendo e a pessoa vê o andamento.
//
// Threads: o trabalho roda fora da thread da interface e nunca toca em widgets; só escreve no
// Andamento (atômicos e um texto protegido). A thread da interface lê o Andamento num temporizador
// e, quando o trabalho acaba, chama o fim nela mesma. Enquanto a janela de progresso segura a
// entrada, a tela não usa a loja; a loja serializa cada operação com o seu próprio mutex.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class QDialog;
class QLabel;
class QProgressBar;
class QTimer;

namespace quillora {

class QuilloraApp;

// O que o trabalho conta à janela de progresso e o pedido de parar que vem dela.
class Andamento {
public:
    // Sets the line shown above the bar (any thread).
    void dizer(std::string texto);
    // Sets the bar: feitos of total (total 0 shows a busy bar) (any thread).
    void passo(std::size_t feitos, std::size_t total);
    // True once the person pressed "Cancelar" (any thread).
    bool cancelado() const { return cancelado_.load(); }
    // Returns a progress callback for the importers and the store that reports into this and
    // answers false once cancelled.
    std::function<bool(std::size_t, std::size_t)> progresso();

    // Read by the window.
    std::string texto() const;
    std::size_t feitos() const { return feitos_.load(); }
    std::size_t total() const { return total_.load(); }
    void cancelar() { cancelado_.store(true); }

private:
    std::atomic<bool> cancelado_{false};
    std::atomic<std::size_t> feitos_{0};
    std::atomic<std::size_t> total_{0};
    mutable std::mutex mutex_;
    std::string texto_;
};

// Runs trabalho on a worker thread behind a modal progress window titled titulo over the main
// window; then, on the GUI thread, calls fim with the exception trabalho raised (null when it
// finished). The window is "popup_progresso" with "progresso_texto", "progresso_barra" and
// "progresso_cancelar". Closing the main window cancels and waits for the worker; fim is then not
// called. Returns the window.
QDialog* executar_com_progresso(QuilloraApp& app, const QString& titulo, std::function<void(Andamento&)> trabalho,
                                std::function<void(std::exception_ptr)> fim);

}  // namespace quillora
