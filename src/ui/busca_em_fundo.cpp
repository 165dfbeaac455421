#include "ui/busca_em_fundo.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <mutex>
#include <thread>

#include "ui/apoio_telas.h"
#include "ui/tema.h"

namespace quillora {

namespace {

std::atomic<int> ativas{0};
std::atomic<int> recebidas{0};

// O destino das chamadas enfileiradas das threads de trabalho: um objeto da thread da interface,
// filho da aplicação. Quem posta segura o mutex, e o destrutor também: nenhuma thread posta para
// um objeto que está sendo destruído (na saída do programa a tarefa termina sem entregar nada).
// O mutex nunca é destruído: uma tarefa ainda rodando na saída do programa pode tocá-lo depois
// dos destrutores estáticos.
std::mutex& mutex_receptor = *new std::mutex;
QObject* receptor = nullptr;

class Receptor final : public QObject {
public:
    explicit Receptor(QObject* pai) : QObject(pai) {}
    ~Receptor() override {
        const std::lock_guard<std::mutex> t(mutex_receptor);
        receptor = nullptr;
    }
};

// Called on the interface thread before any worker starts.
void garantir_receptor() {
    const std::lock_guard<std::mutex> t(mutex_receptor);
    if (!receptor) receptor = new Receptor(QCoreApplication::instance());
}

// Called on a worker thread: queues passo on the interface thread (dropped when the program is
// already closing).
void postar(std::function<void()> passo) {
    const std::lock_guard<std::mutex> t(mutex_receptor);
    if (receptor) QMetaObject::invokeMethod(receptor, std::move(passo), Qt::QueuedConnection);
}

// Holds back every close request while a short wait runs on a nested event loop: the keyboard
// and the mouse are already excluded there, but a window-system close (the X of the main window)
// is not user input, and closing the window would destroy the screen whose action is still on
// the stack below the wait.
class SegurarFechamento final : public QObject {
public:
    SegurarFechamento() { QCoreApplication::instance()->installEventFilter(this); }
    ~SegurarFechamento() override { QCoreApplication::instance()->removeEventFilter(this); }
    SegurarFechamento(const SegurarFechamento&) = delete;
    SegurarFechamento& operator=(const SegurarFechamento&) = delete;

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override {
        if (evento->type() == QEvent::Close && alvo->isWidgetType()) {
            evento->ignore();
            return true;
        }
        return QObject::eventFilter(alvo, evento);
    }
};

QProgressBar* barra_movel(QWidget* pai) {
    auto* barra = new QProgressBar(pai);
    barra->setObjectName(QStringLiteral("barra_progresso"));
    barra->setRange(0, 0);  // indeterminada: anda sozinha enquanto o laço de eventos gira
    barra->setTextVisible(false);
    barra->setFixedHeight(14);
    return barra;
}

}  // namespace

QDialog* executar_em_fundo(QWidget* dono, const QString& titulo, std::function<void()> tarefa,
                           ConclusaoEmFundo concluir) {
    garantir_receptor();
    auto cancelado = std::make_shared<std::atomic<bool>>(false);

    auto* janela = new QDialog(dono);
    janela->setObjectName(QStringLiteral("progresso_online"));
    janela->setAttribute(Qt::WA_DeleteOnClose);
    janela->setWindowTitle(titulo);
    janela->setWindowModality(Qt::ApplicationModal);
    janela->setFixedSize(500, 210);
    pintar(janela, COR_CARD);
    auto* v = new QVBoxLayout(janela);
    v->setContentsMargins(20, 18, 20, 18);
    auto* t = apoio::rotulo(janela, titulo, 15, true, COR_DOURADO_CLARO);
    t->setObjectName(QStringLiteral("progresso_titulo"));
    v->addWidget(t);
    auto* explica =
        apoio::rotulo(janela,
                      QStringLiteral("Buscando dados online em segundo plano. Você pode cancelar a espera sem "
                                     "fechar o app."),
                      10, false, COR_TEXTO_FRACO);
    explica->setWordWrap(true);
    v->addWidget(explica);
    QProgressBar* barra = barra_movel(janela);
    v->addWidget(barra);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar atualização"), janela);
    cancelar->setObjectName(QStringLiteral("progresso_cancelar"));
    pintar_botao(cancelar, {COR_VERMELHO, COR_TEXTO, COR_HOVER, COR_TEXTO});
    cancelar->setFont(fonte(10, true));
    v->addWidget(cancelar);

    // Cancelar (o botão, o Escape ou fechar a janela) só larga a espera: a tarefa segue até o fim e
    // o que ela gravar fica gravado, mas o resultado não é mostrado.
    QPointer<QDialog> pj(janela);
    QObject::connect(janela, &QDialog::rejected, janela, [cancelado, pj, barra] {
        cancelado->store(true);
        barra->setRange(0, 1);
        if (pj) pj->close();
    });
    QObject::connect(cancelar, &QPushButton::clicked, janela, [pj] {
        if (pj) pj->reject();
    });
    janela->show();

    ++ativas;
    std::thread([tarefa = std::move(tarefa), concluir = std::move(concluir), cancelado, pj, barra]() mutable {
        std::exception_ptr erro;
        try {
            tarefa();
        } catch (...) {
            erro = std::current_exception();
        }
        // A contagem cai antes de a entrega ser postada: quem já viu a entrega chegar vê a tarefa
        // terminada.
        --ativas;
        postar([concluir = std::move(concluir), cancelado, pj, barra, erro] {
            ++recebidas;
            if (cancelado->load() || !pj) return;
            concluir(erro, pj, barra);
        });
    }).detach();
    return janela;
}

void encerrar_progresso(QDialog* janela, QProgressBar* barra) {
    if (barra) barra->setRange(0, 1);
    if (!janela) return;
    janela->accept();
    janela->deleteLater();
}

void esperar_em_fundo(QWidget* dono, const QString& titulo, const QString& linha1, const QString& linha2, QSize tamanho,
                      const std::function<void()>& f) {
    QDialog janela(dono);
    janela.setObjectName(QStringLiteral("janela_espera"));
    janela.setWindowTitle(titulo);
    janela.setWindowModality(Qt::ApplicationModal);
    janela.setFixedSize(tamanho);
    pintar(&janela, COR_CARD);
    auto* v = new QVBoxLayout(&janela);
    v->setContentsMargins(20, 18, 20, 18);
    v->addWidget(apoio::rotulo(&janela, linha1, 15, true, COR_DOURADO_CLARO));
    auto* l2 = apoio::rotulo(&janela, linha2, 10, false, COR_TEXTO_FRACO);
    l2->setWordWrap(true);
    v->addWidget(l2);
    v->addWidget(barra_movel(&janela));
    // Fechar a janelinha não interrompe a busca (ela acaba no tempo limite da rede).
    janela.setEnabled(true);
    janela.show();

    QEventLoop laco;
    const SegurarFechamento segurar;
    std::exception_ptr erro;
    std::atomic<bool> pronto{false};
    std::thread trabalho([&] {
        try {
            f();
        } catch (...) {
            erro = std::current_exception();
        }
        pronto.store(true);
        QMetaObject::invokeMethod(&laco, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Só entradas de usuário ficam de fora: a barra anda e a janela se redesenha.
    if (!pronto.load()) laco.exec(QEventLoop::ExcludeUserInputEvents);
    trabalho.join();
    janela.hide();
    if (erro) std::rethrow_exception(erro);
}

int tarefas_em_fundo_ativas() {
    return ativas.load();
}

int conclusoes_em_fundo_recebidas() {
    return recebidas.load();
}

}  // namespace quillora
