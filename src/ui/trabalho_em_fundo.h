// Trabalho fora da thread da interface, de um jeito só: a tarefa roda numa thread de trabalho que
// nunca toca em widget (conta o andamento e ouve o pedido de parar pelo Andamento), e o fim é
// chamado na thread da interface. Três janelas usam isso:
//  - executar_com_progresso: ler e gravar importações, gerar relatórios. Janela modal com
//    "Cancelar", que só some quando o trabalho pára de fato.
//  - executar_em_fundo / executar_online_em_thread: as buscas online. Cancelar fecha a janela na
//    hora e larga o resultado; o que a tarefa já gravou fica gravado.
//  - esperar_em_fundo: a espera curta (taxa do Tesouro, cotação do dia) que mostra a sua janelinha
//    sem congelar a janela e devolve o resultado a quem chamou.
//
// A tarefa nunca vive mais que o seu dono (a janela principal): ela é filha dele, e o dono, ao
// sair, cancela a tarefa, interrompe os pedidos à internet ainda em andamento e espera a thread
// terminar antes de a loja e as telas irem embora. Fechar a janela, trocar de pessoa, sair para o
// login ou fechar o programa nunca deixa uma thread usando o que já se foi, e a conta fica livre
// para outra instância assim que a janela some. As operações da loja vindas das duas threads não
// se intercalam: cada operação pública da loja segura a trava dela do começo ao fim.
#pragma once

#include <QSize>
#include <QString>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class QDialog;
class QProgressBar;
class QWidget;

namespace quillora {

class QuilloraApp;

// O que o trabalho conta à janela de progresso e o pedido de parar que vem dela.
class Andamento {
public:
    // Sets the line shown above the bar (any thread).
    void dizer(std::string texto);
    // Sets the bar: feitos of total (total 0 shows a busy bar) (any thread).
    void passo(std::size_t feitos, std::size_t total);
    // True once the person pressed "Cancelar" or the owner window is going away (any thread).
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

// Receives, on the interface thread, the failure of the task (null when it finished), the
// progress window and its bar.
using ConclusaoEmFundo = std::function<void(std::exception_ptr erro, QDialog* janela, QProgressBar* barra)>;

// Opens the progress window titled titulo over dono (500x210, holding all input while open, with
// "Cancelar atualização"; closing it also cancels) and runs tarefa on a worker thread owned by dono.
// When the task ends, concluir runs on the interface thread, unless the window was cancelled: then
// the result is dropped (what the task wrote stays written). When dono goes away first, the
// requests still on the network are stopped, the thread is waited for and concluir is not called.
// Returns the window.
QDialog* executar_em_fundo(QWidget* dono, const QString& titulo, std::function<void()> tarefa,
                           ConclusaoEmFundo concluir);

// The same with a task that returns a value: concluir gets the value (nothing when it failed),
// the failure, the window and the bar.
template <class R>
QDialog* executar_online_em_thread(
    QWidget* dono, const QString& titulo, std::function<R()> tarefa,
    std::function<void(std::optional<R>, std::exception_ptr, QDialog*, QProgressBar*)> concluir) {
    auto resultado = std::make_shared<std::optional<R>>();
    return executar_em_fundo(
        dono, titulo, [resultado, tarefa = std::move(tarefa)] { *resultado = tarefa(); },
        [resultado, concluir = std::move(concluir)](std::exception_ptr erro, QDialog* janela, QProgressBar* barra) {
            concluir(erro ? std::nullopt : std::move(*resultado), erro, janela, barra);
        });
}

// Ends the progress window from a completion: stops the bar and closes the window (this is not
// a cancel).
void encerrar_progresso(QDialog* janela, QProgressBar* barra);

// Runs f on a worker thread while a small modal window (titled titulo, tamanho, over dono) shows
// linha1 (15 pt bold), linha2 and a moving bar; the window keeps drawing and holds all input and
// every close request until f returns (no longer than f's own network time-outs). Rethrows what f
// threw.
void esperar_em_fundo(QWidget* dono, const QString& titulo, const QString& linha1, const QString& linha2, QSize tamanho,
                      const std::function<void()>& f);

// How many background tasks have a thread not yet waited for (tests wait on it).
int tarefas_em_fundo_ativas();
// How many task endings have reached the interface thread, delivered or dropped (tests wait on it).
int conclusoes_em_fundo_recebidas();

}  // namespace quillora
