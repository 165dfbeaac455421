// Ordem da partida: recursos opcionais, constantes, caminhos, pastas, descoberta de dados
// antigos, identificador do Windows e, por fim, a primeira janela com seu laço de eventos.
// Qualquer erro que escape da janela (inclusive de um tratador de eventos) vira o arquivo de
// erro e o diálogo que diz onde ele está.
#include "app/partida.h"

#include <QApplication>
#include <QEventLoop>
#include <QImageReader>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "app/descoberta.h"
#include "app/falha.h"
#include "core/caminhos.h"
#include "core/configuracao.h"
#include "ui/fluxo.h"
#include "ui/janela.h"
#include "ui/login_window.h"
#include "ui/quillora_app.h"

#ifdef _WIN32
#include <shobjidl.h>
#include <windows.h>
#endif

namespace quillora {

namespace {

// Aplicação que guarda o primeiro erro escapado de um tratador de eventos e encerra o laço,
// em vez de deixar a exceção atravessar o Qt (o que derrubaria o processo sem relatório).
class AplicacaoQuillora : public QApplication {
public:
    AplicacaoQuillora(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* alvo, QEvent* evento) override {
        try {
            return QApplication::notify(alvo, evento);
        } catch (...) {
            if (!erro_) erro_ = std::current_exception();
            exit(1);
            return false;
        }
    }

    std::exception_ptr erro() const { return erro_; }

private:
    std::exception_ptr erro_;
};

// Recursos opcionais: cada um pode faltar; quem precisa dele verifica aqui.
struct RecursosOpcionais {
    bool imagens = false;
    bool webp = false;
};

RecursosOpcionais sondar_recursos() {
    RecursosOpcionais r;
    const auto formatos = QImageReader::supportedImageFormats();
    r.imagens = formatos.contains("png");
    r.webp = formatos.contains("webp");
    return r;
}

bool tem_tela_grafica() {
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    const char* plataforma = std::getenv("QT_QPA_PLATFORM");
    if (plataforma && *plataforma) return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
#endif
}

// A busca por dados antigos pode levar até alguns segundos (ela varre pastas e discos quando a
// pasta de dados parece vazia). Roda numa thread de trabalho; se passar de meio segundo, uma
// janelinha de espera diz o que está acontecendo. A janela de login só abre depois dela.
void executar_descoberta_com_progresso(const Caminhos& caminhos) {
    QProgressDialog espera(QStringLiteral("Procurando dados de versões anteriores do Quillora…"), QString(), 0, 0);
    espera.setObjectName(QStringLiteral("espera_descoberta"));
    espera.setWindowTitle(QString::fromUtf8(APP_TITLE.data(), static_cast<int>(APP_TITLE.size())));
    espera.setCancelButton(nullptr);
    espera.setWindowModality(Qt::ApplicationModal);
    espera.setMinimumDuration(0);
    espera.setAutoClose(false);
    espera.setAutoReset(false);
    espera.hide();
    // A thread só começa depois que a janelinha existe: montar o primeiro widget inicia a conexão
    // de acessibilidade do Qt, e com o ASan essa partida concorrendo com a varredura de pastas
    // chegou a travar o processo.
    std::atomic<bool> pronto{false};
    std::thread trabalho([&caminhos, &pronto] {
        try {
            preparar_dados_locais(caminhos);
        } catch (...) {
        }
        pronto = true;
    });
    QEventLoop laco;
    QTimer vigia;
    int esperas = 0;
    QObject::connect(&vigia, &QTimer::timeout, &laco, [&] {
        if (pronto) {
            laco.quit();
            return;
        }
        if (++esperas == 10) {
            configurar_icone_janela(&espera, caminhos);
            espera.show();
        }
    });
    vigia.start(50);
    if (!pronto) laco.exec();
    trabalho.join();
    espera.hide();
}

}  // namespace

void configurar_app_id_windows() {
#ifdef _WIN32
    try {
        SetCurrentProcessExplicitAppUserModelID(L"Veltrano.Quillora");
    } catch (...) {
    }
#endif
}

int executar_programa(int argc, char** argv) {
    if (!tem_tela_grafica()) {
        std::cerr << "O Quillora precisa de uma tela gráfica, e nenhuma foi encontrada (DISPLAY vazio).\n"
                     "Para abrir sem monitor, use um destes caminhos:\n"
                     "  xvfb-run -a ./build/release/src/app/quillora      (tela virtual Xvfb)\n"
                     "  QT_QPA_PLATFORM=vnc ./build/release/src/app/quillora  (acesse por VNC na porta 5900)\n";
        return 2;
    }

    AplicacaoQuillora app(argc, argv);
    // O Qt adota o locale do sistema; números em texto (SQLite, JSON, CSV) seguem sempre o "C".
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    QApplication::setApplicationVersion(QString::fromUtf8(APP_VERSION.data(), static_cast<int>(APP_VERSION.size())));

    // 1. Recursos opcionais.
    [[maybe_unused]] const RecursosOpcionais recursos = sondar_recursos();

    // 3. Caminhos e 4. pastas: sem pasta de dados o programa não continua.
    Caminhos caminhos;
    try {
        caminhos = Caminhos::calcular();
    } catch (...) {
        capturar_falha_partida(
            Caminhos::em(std::filesystem::temp_directory_path(), std::filesystem::temp_directory_path()),
            std::current_exception(), true);
        return 1;
    }
    try {
        caminhos.criar_pastas();
    } catch (const std::exception& e) {
        QMessageBox::critical(
            nullptr, QStringLiteral("Erro ao abrir o Quillora"),
            QStringLiteral("Não foi possível criar a pasta de dados do Quillora:\n%1\n\n%2\n\n"
                           "Verifique as permissões dessa pasta e abra o programa de novo.")
                .arg(QString::fromStdString(texto_utf8(caminhos.data_dir)), QString::fromLocal8Bit(e.what())));
        return 1;
    }

    // 5. Dados de versões anteriores (nunca interrompe a partida).
    executar_descoberta_com_progresso(caminhos);

    // 6. Identificador do Windows.
    configurar_app_id_windows();

    // 7. Primeira janela e laço de eventos, com captura de falhas.
    int codigo = 0;
    try {
        const Configuracao config =
            Configuracao::carregar(arquivo_configuracao(caminhos.base_dir), caminhos.migration_log);
        // Uma falha ao montar a janela principal depois do login é mostrada pela própria interface,
        // que volta ao login; aqui ela só ganha o arquivo de erro.
        auto registrar = [&caminhos](std::exception_ptr erro) { gravar_arquivo_erro(caminhos, relatorio_erro(erro)); };
        codigo = executar_interface(caminhos, config, registrar);
        if (app.erro()) std::rethrow_exception(app.erro());
    } catch (...) {
        capturar_falha_partida(caminhos, std::current_exception(), true);
        return 1;
    }
    return codigo;
}

}  // namespace quillora
