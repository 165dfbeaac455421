// Trabalho fora da thread da interface: a busca online que roda atrás de uma janela de progresso
// cancelável e devolve o resultado à thread da interface por uma chamada enfileirada, e a espera
// curta (taxa do Tesouro, cotação do dia) que mostra a sua janelinha sem congelar a janela.
//
// A tarefa nunca toca em widget; quem recebe o resultado (finalizar) roda na thread da interface.
// A thread da tarefa não segura o programa aberto na saída. As operações da loja vindas das duas
// threads não se intercalam: cada operação pública da loja segura a trava dela do começo ao fim.
#pragma once

#include <QSize>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QDialog;
class QProgressBar;
class QWidget;

namespace quillora {

// Receives, on the interface thread, the failure of the task (null when it finished), the
// progress window and its bar.
using ConclusaoEmFundo = std::function<void(std::exception_ptr erro, QDialog* janela, QProgressBar* barra)>;

// Opens the progress window titled titulo over dono (500x210, holding all input while open, with
// "Cancelar atualização"; closing it also cancels) and runs tarefa on a detached worker thread.
// When the task ends, a queued call on the interface thread runs concluir, unless the window was
// cancelled: then the result is dropped (what the task wrote stays written). Returns the window.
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
// linha1 (15 pt bold), linha2 and a moving bar; the window keeps drawing and holds all input until
// f returns (no longer than f's own network time-outs). Rethrows what f threw.
void esperar_em_fundo(QWidget* dono, const QString& titulo, const QString& linha1, const QString& linha2, QSize tamanho,
                      const std::function<void()>& f);

// How many background tasks are still running (tests wait on it).
int tarefas_em_fundo_ativas();
// How many task endings have reached the interface thread, delivered or dropped (tests wait on it).
int conclusoes_em_fundo_recebidas();

}  // namespace quillora
