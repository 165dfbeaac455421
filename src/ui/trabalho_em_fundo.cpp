#include "ui/trabalho_em_fundo.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

#include "invest/http.h"
#include "ui/apoio_telas.h"
#include "ui/quillora_app.h"
#include "ui/tema.h"

namespace quillora {

void Andamento::dizer(std::string texto) {
    const std::lock_guard<std::mutex> trava(mutex_);
    texto_ = std::move(texto);
}

void Andamento::passo(std::size_t feitos, std::size_t total) {
    total_.store(total);
    feitos_.store(feitos);
}

std::string Andamento::texto() const {
    const std::lock_guard<std::mutex> trava(mutex_);
    return texto_;
}

std::function<bool(std::size_t, std::size_t)> Andamento::progresso() {
    return [this](std::size_t feitos, std::size_t total) {
        passo(feitos, total);
        return !cancelado();
    };
}

namespace {

std::atomic<int> ativas{0};
std::atomic<int> recebidas{0};

// A única maneira de rodar uma tarefa: a thread é desta peça, e a peça é filha do dono. Um
// relógio da thread da interface confere o fim (a thread de trabalho não posta nada: nada chega
// a um objeto que já se foi). Sair junto com o dono cancela, interrompe os pedidos à internet e
// espera a thread; o fim então não é chamado. O dono apaga os filhos antes dos seus membros (a
// loja): a thread termina antes de a loja fechar.
class TarefaEmFundo final : public QObject {
public:
    TarefaEmFundo(QObject* dono, std::function<void(Andamento&)> trabalho, std::function<void(std::exception_ptr)> fim)
        : QObject(dono), fim_(std::move(fim)) {
        ++ativas;
        thread_ = std::thread([this, t = std::move(trabalho)] {
            try {
                t(andamento_);
            } catch (...) {
                erro_ = std::current_exception();
            }
            terminou_.store(true);
        });
        relogio_ = new QTimer(this);
        relogio_->setInterval(40);
        QObject::connect(relogio_, &QTimer::timeout, this, [this] { conferir(); });
        relogio_->start();
    }

    ~TarefaEmFundo() override {
        if (!thread_.joinable()) return;
        andamento_.cancelar();
        if (janela_) janela_->deleteLater();
        {
            // A tarefa pode estar esperando um servidor lento: os pedidos param agora, e a espera
            // vai só até a tarefa perceber (no máximo cerca de um segundo por pedido em andamento,
            // mais o que ela ainda grava na loja).
            const InterrupcaoDosPedidos parar;
            thread_.join();
        }
        --ativas;
        ++recebidas;
    }

    TarefaEmFundo(const TarefaEmFundo&) = delete;
    TarefaEmFundo& operator=(const TarefaEmFundo&) = delete;

    Andamento& andamento() { return andamento_; }
    // The window that shows this task: deleted (later) with it when the owner goes first.
    void mostrar_em(QDialog* janela) { janela_ = janela; }
    // Runs a cada_volta on the GUI thread at every check while the task runs.
    void acompanhar(std::function<void()> a_cada_volta) { a_cada_volta_ = std::move(a_cada_volta); }

    // Waits for the task on the calling (GUI) thread and delivers its end now.
    void terminar_agora() {
        if (thread_.joinable()) thread_.join();
        entregar();
    }

private:
    void conferir() {
        if (a_cada_volta_) a_cada_volta_();
        if (!terminou_.load()) return;
        thread_.join();
        entregar();
    }

    void entregar() {
        if (entregue_) return;
        entregue_ = true;
        // Uma mensagem aberta pelo fim roda o seu próprio laço de eventos: o relógio não volta aqui.
        relogio_->stop();
        --ativas;
        ++recebidas;
        auto fim = std::move(fim_);
        const std::exception_ptr erro = erro_;
        deleteLater();
        // Nada desta peça é tocado depois do fim: o dono pode ir embora dentro dele.
        if (fim) fim(erro);
    }

    std::function<void(std::exception_ptr)> fim_;
    std::function<void()> a_cada_volta_;
    Andamento andamento_;
    std::thread thread_;
    std::atomic<bool> terminou_{false};
    std::exception_ptr erro_;
    QTimer* relogio_ = nullptr;
    QPointer<QDialog> janela_;
    bool entregue_ = false;
};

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

QDialog* executar_com_progresso(QuilloraApp& app, const QString& titulo, std::function<void(Andamento&)> trabalho,
                                std::function<void(std::exception_ptr)> fim) {
    auto* janela = new QDialog(&app);
    janela->setObjectName(QStringLiteral("popup_progresso"));
    janela->setWindowTitle(titulo);
    janela->setWindowModality(Qt::ApplicationModal);
    pintar(janela, COR_CARD);
    janela->setMinimumWidth(460);
    auto* corpo = new QVBoxLayout(janela);
    corpo->setContentsMargins(20, 20, 20, 20);
    auto* texto = apoio::rotulo(janela, titulo, 10, true, COR_TEXTO);
    texto->setObjectName(QStringLiteral("progresso_texto"));
    texto->setWordWrap(true);
    corpo->addWidget(texto);
    auto* barra = new QProgressBar(janela);
    barra->setObjectName(QStringLiteral("progresso_barra"));
    barra->setRange(0, 0);
    corpo->addWidget(barra);
    auto* linha = new QHBoxLayout();
    linha->addStretch(1);

    QPointer<QDialog> pj(janela);
    auto* tarefa = new TarefaEmFundo(&app, std::move(trabalho), [pj, fim = std::move(fim)](std::exception_ptr erro) {
        if (pj) {
            pj->hide();
            pj->deleteLater();
        }
        if (fim) fim(erro);
    });
    tarefa->mostrar_em(janela);
    Andamento* andamento = &tarefa->andamento();
    // O relógio da tarefa lê o andamento e leva à janela; a janela só existe enquanto a tarefa
    // roda (ela some no fim ou junto com a tarefa), então o andamento lido aqui ainda existe.
    QPointer<QLabel> pt(texto);
    QPointer<QProgressBar> pb(barra);
    tarefa->acompanhar([andamento, pt, pb] {
        const std::string t = andamento->texto();
        if (pt && !t.empty() && !andamento->cancelado()) pt->setText(apoio::q(t));
        if (!pb) return;
        const std::size_t total = andamento->total();
        if (total == 0) {
            pb->setRange(0, 0);
            return;
        }
        // A barra é de int: arquivos enormes são mostrados em proporção.
        constexpr std::size_t teto = 1000000;
        const std::size_t feitos = std::min(andamento->feitos(), total);
        pb->setRange(0, static_cast<int>(std::min(total, teto)));
        pb->setValue(static_cast<int>(total > teto ? feitos * teto / total : feitos));
    });

    QPointer<TarefaEmFundo> pta(tarefa);
    auto cancelar_tarefa = [pta, texto] {
        if (pta) pta->andamento().cancelar();
        texto->setText(QStringLiteral("Cancelando..."));
    };
    QPushButton* cancelar = app.fabrica().botao(janela, QStringLiteral("Cancelar"), cancelar_tarefa, COR_CINZA);
    cancelar->setObjectName(QStringLiteral("progresso_cancelar"));
    linha->addWidget(cancelar);
    corpo->addLayout(linha);
    // Fechar a janelinha pelo "x" ou pelo Esc é o mesmo que cancelar; ela some quando o trabalho
    // para de fato.
    QObject::connect(janela, &QDialog::rejected, janela, [cancelar_tarefa, janela] {
        cancelar_tarefa();
        QTimer::singleShot(0, janela, [janela] { janela->show(); });
    });
    janela->show();
    return janela;
}

QDialog* executar_em_fundo(QWidget* dono, const QString& titulo, std::function<void()> tarefa,
                           ConclusaoEmFundo concluir) {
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

    // A tarefa é do dono, não da janela: cancelada, a janela some e a tarefa segue viva até o fim,
    // mas nunca depois do dono.
    QPointer<QProgressBar> pb(barra);
    auto* execucao = new TarefaEmFundo(
        dono, [tarefa = std::move(tarefa)](Andamento&) { tarefa(); },
        [concluir = std::move(concluir), cancelado, pj, pb](std::exception_ptr erro) {
            if (cancelado->load() || !pj) return;
            concluir(erro, pj, pb);
        });
    execucao->mostrar_em(janela);
    janela->show();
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
    bool pronto = false;
    // A tarefa é filha da janelinha, que vive nesta pilha: ela termina antes de sair daqui.
    QPointer<TarefaEmFundo> tarefa = new TarefaEmFundo(
        &janela, [&f](Andamento&) { f(); },
        [&](std::exception_ptr e) {
            erro = e;
            pronto = true;
            laco.quit();
        });
    // Só entradas de usuário ficam de fora: a barra anda e a janela se redesenha.
    if (!pronto) laco.exec(QEventLoop::ExcludeUserInputEvents);
    // O laço pode sair antes (o programa pediu para encerrar todos os laços): a tarefa ainda usa o
    // que está nesta pilha, então a espera vai até ela acabar.
    if (!pronto && tarefa) tarefa->terminar_agora();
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
