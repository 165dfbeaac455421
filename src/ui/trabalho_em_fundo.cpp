#include "ui/trabalho_em_fundo.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>
#include <memory>
#include <utility>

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

// Dono da thread: filho da janela principal, para que fechar a janela (que apaga os filhos antes
// da loja) espere o trabalho parar antes de a loja sumir.
class Execucao final : public QObject {
public:
    Execucao(QObject* pai, std::function<void(std::exception_ptr)> fim) : QObject(pai), fim_(std::move(fim)) {}
    ~Execucao() override {
        andamento_.cancelar();
        if (thread_.joinable()) thread_.join();
        if (janela_) janela_->deleteLater();
    }

    void comecar(std::function<void(Andamento&)> trabalho) {
        thread_ = std::thread([this, t = std::move(trabalho)] {
            try {
                t(andamento_);
            } catch (...) {
                erro_ = std::current_exception();
            }
            terminou_.store(true);
        });
    }

    Andamento andamento_;
    QPointer<QDialog> janela_;
    QPointer<QLabel> texto_;
    QPointer<QProgressBar> barra_;
    QPointer<QTimer> relogio_;

    // Called by the window's timer on the GUI thread.
    void conferir() {
        const std::string t = andamento_.texto();
        if (texto_ && !t.empty() && !andamento_.cancelado()) texto_->setText(apoio::q(t));
        if (barra_) {
            const std::size_t total = andamento_.total();
            if (total == 0) {
                barra_->setRange(0, 0);
            } else {
                // A barra é de int: arquivos enormes são mostrados em proporção.
                constexpr std::size_t teto = 1000000;
                const std::size_t feitos = std::min(andamento_.feitos(), total);
                barra_->setRange(0, static_cast<int>(std::min(total, teto)));
                barra_->setValue(static_cast<int>(total > teto ? feitos * teto / total : feitos));
            }
        }
        if (!terminou_.load() || !thread_.joinable()) return;
        thread_.join();
        // Uma mensagem aberta pelo fim roda o seu próprio laço de eventos: o relógio não volta aqui.
        if (relogio_) relogio_->stop();
        auto fim = std::move(fim_);
        const std::exception_ptr erro = erro_;
        if (janela_) {
            janela_->hide();
            janela_->deleteLater();
        }
        deleteLater();
        if (fim) fim(erro);
    }

private:
    std::function<void(std::exception_ptr)> fim_;
    std::thread thread_;
    std::atomic<bool> terminou_{false};
    std::exception_ptr erro_;
};

}  // namespace

QDialog* executar_com_progresso(QuilloraApp& app, const QString& titulo, std::function<void(Andamento&)> trabalho,
                                std::function<void(std::exception_ptr)> fim) {
    auto* execucao = new Execucao(&app, std::move(fim));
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
    QPushButton* cancelar = app.fabrica().botao(
        janela, QStringLiteral("Cancelar"),
        [execucao, texto] {
            execucao->andamento_.cancelar();
            texto->setText(QStringLiteral("Cancelando..."));
        },
        COR_CINZA);
    cancelar->setObjectName(QStringLiteral("progresso_cancelar"));
    linha->addWidget(cancelar);
    corpo->addLayout(linha);
    // Fechar a janelinha pelo "x" ou pelo Esc é o mesmo que cancelar; ela some quando o trabalho
    // para de fato.
    QObject::connect(janela, &QDialog::rejected, janela, [execucao, janela, texto] {
        execucao->andamento_.cancelar();
        texto->setText(QStringLiteral("Cancelando..."));
        QTimer::singleShot(0, janela, [janela] { janela->show(); });
    });
    execucao->janela_ = janela;
    execucao->texto_ = texto;
    execucao->barra_ = barra;
    auto* relogio = new QTimer(execucao);
    relogio->setInterval(40);
    execucao->relogio_ = relogio;
    QObject::connect(relogio, &QTimer::timeout, execucao, [execucao] { execucao->conferir(); });
    execucao->comecar(std::move(trabalho));
    relogio->start();
    janela->show();
    return janela;
}

}  // namespace quillora
