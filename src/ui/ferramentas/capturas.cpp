// Capturas de tela para conferir o visual sem abrir o programa: a janela de login e o painel
// inicial sobre uma loja semeada com contas, cartões, despesas e dois meses de histórico. Tudo
// fica numa pasta temporária; só as imagens vão para a pasta de saída.
//
//   build/release/src/ui/quillora_capturas [pasta_de_saida] [LARGURAxALTURA]
//   (padrão: /tmp/quillora_capturas e 1440x900; sob o xvfb-run, use o tamanho da tela virtual)
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

#include "core/caminhos.h"
#include "core/datas.h"
#include "core/relogio.h"
#include "store/banco.h"
#include "ui/ambiente.h"
#include "ui/dialogos.h"
#include "ui/login_window.h"
#include "ui/quillora_app.h"
#include "ui/tela_despesas.h"
#include "ui/tela_saldos.h"
#include "ui/tema.h"

using namespace quillora;

namespace {

// Runs a nested event loop for the given milliseconds, so timers, paints and transitions go on
// while the caller waits. A plain sleep would freeze them, and the next grab would show a stale
// window.
void esperar(int ms) {
    QEventLoop laco;
    QTimer::singleShot(ms, &laco, &QEventLoop::quit);
    laco.exec();
}

// Fills the person's store in two passes: accounts, card and expenses through Banco, then the
// history rows through a second SQLite connection, since they carry past dates and chosen totals.
// The second connection opens while the first is still alive.
void semear(const std::filesystem::path& arquivo) {
    Banco b(arquivo);
    b.adicionar_saldo("Ana", "Nubank", "Banco", 3250.40);
    b.adicionar_saldo("Beto", "Inter", "Banco", 1820.00);
    b.adicionar_saldo("Ana", "", "Dinheiro físico", 240.00);
    b.adicionar_cartao({.nome = "",
                        .limite = 6000,
                        .fechamento = "3",
                        .vencimento = "10",
                        .banco_vinculado = "Ana - Nubank",
                        .ultimos_digitos = "1234"});
    // Due dates are relative to today, so whatever the day of the run there is one expense due in
    // a month, one due today and one overdue by a month.
    b.adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 212.35, .venc = somar_um_mes(hoje_iso())});
    b.adicionar_despesa({.nome = "Internet", .categoria = "Internet", .total = 119.90, .venc = hoje_iso()});
    b.adicionar_despesa({.nome = "IPTU", .categoria = "IPTU", .total = 890.00, .venc = subtrair_um_mes(hoje_iso())});
    SQLite::Database db(texto_utf8(arquivo), SQLite::OPEN_READWRITE);
    SQLite::Statement foto(db,
                           "INSERT OR REPLACE INTO historico(data, saldo_total, divida_total, investimento_total, "
                           "limite_total, limite_disponivel, situacao_liquida) VALUES (?, ?, ?, 0, 6000, ?, ?)");
    // The fixed seed gives the same noise on every run with the same standard library; the dates
    // still move with the current day.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ruido(-300.0, 300.0);
    const auto hoje_dia = std::chrono::sys_days(hoje());
    // Goes from 60 days ago to yesterday and writes no row for today. Before the noise, the
    // balance falls from 5280 (4200 + 60 * 18) to 4218, while the debt climbs from 900 to 1254
    // (900 + 59 * 6).
    for (int i = 60; i >= 1; --i) {
        const double saldo = 4200.0 + i * 18 + ruido(rng);
        const double divida = 900.0 + (60 - i) * 6 + ruido(rng) / 3;
        foto.bind(1, formatar_iso(std::chrono::year_month_day(hoje_dia - std::chrono::days(i))));
        foto.bind(2, saldo);
        foto.bind(3, divida);
        // Half of the debt counts against the 6000 limit: a debt of 1254 leaves 5373 available.
        foto.bind(4, 6000.0 - divida / 2);
        foto.bind(5, saldo - divida);
        foto.exec();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so
        // without this the second day would fail.
        foto.reset();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is built, because Qt picks the platform plugin there. A value
    // already in the environment wins, which is how a run under a virtual screen keeps its own
    // platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    aplicar_tema(app);
    const QString saida = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/quillora_capturas");
    QSize tamanho(1440, 900);
    if (argc > 2) {
        // Expects a lowercase x: "1280x720" gives 1280 by 720. Text that does not split into two
        // parts keeps the default size.
        const QStringList partes = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        if (partes.size() == 2) tamanho = QSize(partes[0].toInt(), partes[1].toInt());
    }
    QDir().mkpath(saida);
    const auto temporaria = std::filesystem::temp_directory_path() / "quillora_capturas_dados";
    // Leftovers of an interrupted run go first, so the account below is created in an empty
    // folder. Nothing happens when the folder does not exist.
    std::filesystem::remove_all(temporaria);
    try {
        // The dialogs and services are declared before the environment and the windows, which hold
        // pointers to them, so they are destroyed last.
        DialogosRoteirizados dialogos;
        ServicosSistemaGravados servicos;
        AmbienteInterface amb;
        // Logo e fundo de verdade, da pasta do programa, quando existirem.
        amb.caminhos = Caminhos::em(pasta_do_app(), temporaria);
        amb.caminhos.criar_pastas();
        amb.dialogos = &dialogos;
        amb.servicos = &servicos;
        // A low iteration count keeps the account creation and login below quick; these accounts
        // exist just in the temporary folder.
        amb.hash.iteracoes = 1000;
        {
            LoginWindow login(amb, false);
            login.resize(1280, 800);
            login.show();
            esperar(300);
            login.setWindowOpacity(1.0);
            // A tela offscreen é pequena: a janela maximizada volta ao tamanho da captura.
            login.setWindowState(Qt::WindowNoState);
            login.resize(1280, 800);
            // Lets the resize and the new layout be processed before the window is grabbed.
            esperar(50);
            login.grab().save(saida + QStringLiteral("/login.png"));
        }
        {
            AuthManager auth(amb.caminhos, amb.hash);
            const auto conta = auth.criar_usuario("Ana Lima", "casa", "senha-ana", "senha-ana", 3);
            auth.adicionar_acesso(conta, "Beto", "senha-beto", "senha-beto");
            // Logging in through the normal path yields the record whose db_path the seeding, the
            // settings and the main window below all share.
            const RegistroPessoa pessoa = auth.login_por_senha("casa", "senha-ana");
            semear(caminho_utf8(pessoa.db_path));
            // The temporary Banco closes its store at the end of this statement, and the version
            // is already recorded when the main window opens the same file.
            Banco(caminho_utf8(pessoa.db_path)).set_config("app_version_instalada", APP_VERSION);
            QuilloraApp janela(pessoa, amb);
            janela.resize(tamanho);
            janela.show();
            // The longest wait, for the first opening of the window; the screens after it get 200
            // or 300 ms.
            esperar(1500);
            janela.setWindowState(Qt::WindowNoState);
            janela.resize(tamanho);
            esperar(50);
            janela.grab().save(saida + QStringLiteral("/painel.png"));
            janela.mostrar_graficos();
            esperar(200);
            janela.grab().save(saida + QStringLiteral("/graficos.png"));
            janela.mostrar_despesas();
            esperar(200);
            janela.grab().save(saida + QStringLiteral("/despesas.png"));
            janela.mostrar_investimentos();
            esperar(300);
            janela.grab().save(saida + QStringLiteral("/investimentos.png"));
            janela.mostrar_importar_fatura();
            esperar(200);
            janela.grab().save(saida + QStringLiteral("/importar.png"));
            janela.mostrar_relatorios();
            esperar(300);
            janela.grab().save(saida + QStringLiteral("/relatorios.png"));
            // Os formulários abrem maximizados; a captura os traz ao tamanho pedido.
            auto capturar_popup = [&](QDialog* p, const QString& nome) {
                // A form that did not open is skipped without an error, so its image is simply
                // absent from the output.
                if (!p) return;
                esperar(400);
                p->setWindowState(Qt::WindowNoState);
                p->resize(tamanho);
                esperar(100);
                p->grab().save(saida + QStringLiteral("/") + nome + QStringLiteral(".png"));
                // Closed before returning, so that one form does not stay open over the next.
                p->close();
                esperar(50);
            };
            // O formulário de despesa com um total digitado no formato que confunde: a prévia avisa.
            QDialog* despesa = popup_despesa(janela);
            // Both lookups tolerate null: with no dialog or no such field the text is left alone
            // and the capture goes on.
            if (auto* total = despesa ? despesa->findChild<QLineEdit*>(QStringLiteral("campo_total")) : nullptr)
                total->setText(QStringLiteral("5.000"));
            capturar_popup(despesa, QStringLiteral("form_despesa"));
            capturar_popup(popup_saldo(janela), QStringLiteral("form_conta"));
            // A tela de relatórios em cada um dos cinco modos (o tutorial dela já visto).
            Banco(caminho_utf8(pessoa.db_path)).set_config("tutorial_relatorios_v1_07_visto", "1");
            janela.mostrar_relatorios();
            for (const char* modo : {"recibo", "dividas", "investimentos", "faturas", "excel"}) {
                const QString m = QString::fromUtf8(modo);
                // The buttons are found by object name, for example "relatorios_modo_recibo". If
                // one is not found, the image shows whatever mode was on screen.
                if (auto* b = janela.findChild<QPushButton*>(QStringLiteral("relatorios_modo_") + m)) b->click();
                esperar(200);
                janela.grab().save(saida + QStringLiteral("/relatorios_") + m + QStringLiteral(".png"));
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "Falha ao gerar as capturas: " << e.what() << "\n";
        // By now the stack has unwound and the windows and stores opened in the block are
        // destroyed, so their files can go. Images saved before the failure stay in the output
        // folder.
        std::filesystem::remove_all(temporaria);
        return 1;
    }
    std::filesystem::remove_all(temporaria);
    std::cout << "Capturas em " << saida.toStdString() << "\n";
    return 0;
}
