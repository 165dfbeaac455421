// Janela de ajuda e janela de notas da atualização.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/caminhos.h"
#include "core/erros.h"
#include "teste_comum_ui.h"
#include "ui/ajuda.h"
#include "ui/dialogos.h"

using namespace quillora;

// Drives the help window and the update notes window by clicking their buttons, found by object
// name, and watching what comes out. Scripted dialogs and recorded system services stand in for
// real message boxes and the browser, so each test reads its outcome from them. Windows are held
// in a `QPointer`, which turns null once the window is destroyed; that is how closing is detected,
// after the event loop has had time to run.
TEST(Ajuda, BotoesDaJanelaDeAjuda) {
    QWidget dono;
    DialogosRoteirizados dialogos;
    ServicosSistemaGravados servicos;
    int zerou = 0, mostrou = 0;
    // The last argument holds two callbacks: the first does the work on the click, the second runs
    // later to show the tutorial. Both capture local counters by reference, so those must outlive
    // the window.
    QPointer<QDialog> j =
        abrir_janela_ajuda(&dono, dialogos, servicos, "https://ajuda.exemplo", {[&] { ++zerou; }, [&] { ++mostrou; }});
    ASSERT_TRUE(j);
    EXPECT_EQ(j->windowTitle(), QStringLiteral("Ajuda - Quillora"));
    EXPECT_TRUE(j->findChild<QTextEdit*>(QStringLiteral("texto_ajuda"))
                    ->toPlainText()
                    .startsWith(QStringLiteral("O Quillora é um controle financeiro offline para Windows.")));
    QTest::mouseClick(j->findChild<QPushButton*>(QStringLiteral("ajuda_site")), Qt::LeftButton);
    // Asserted before indexing, since an empty list would make the next line read out of bounds.
    ASSERT_EQ(servicos.enderecos_abertos.size(), 1u);
    EXPECT_EQ(servicos.enderecos_abertos[0], "https://ajuda.exemplo");
    QTest::mouseClick(j->findChild<QPushButton*>(QStringLiteral("ajuda_repetir_tutorial")), Qt::LeftButton);
    // The first callback has already run when the click returns, whereas closing and the second
    // callback need the event loop, hence the waiting checks below.
    EXPECT_EQ(zerou, 1);
    QTRY_VERIFY(j.isNull());
    QTRY_COMPARE(mostrou, 1);
}

TEST(Ajuda, RepetirTutorialSobreOLoginSoFechaEFalhaViraErro) {
    QWidget dono;
    DialogosRoteirizados dialogos;
    ServicosSistemaGravados servicos;
    // With no callbacks there is nothing to repeat: the click should just close the window,
    // without raising any dialog.
    QPointer<QDialog> j = abrir_janela_ajuda(&dono, dialogos, servicos, "", {});
    QTest::mouseClick(j->findChild<QPushButton*>(QStringLiteral("ajuda_repetir_tutorial")), Qt::LeftButton);
    QTRY_VERIFY(j.isNull());
    EXPECT_TRUE(dialogos.chamadas.empty());

    // Uma falha que não é recusa nossa não aparece crua (em inglês, por exemplo): a pessoa lê o que
    // falhou, e o detalhe vai para o registro de falhas da pasta de dados.
    teste::PastaTemp pasta;
    const Caminhos caminhos = Caminhos::em(pasta.caminho(), pasta / "dados");
    // The first callback throws, so the window must catch it, show an error and stay open. Passing
    // the paths is what lets the detail reach the log in the temporary folder.
    j = abrir_janela_ajuda(&dono, dialogos, servicos, "", {[] { throw std::runtime_error("database is locked"); }, {}},
                           &caminhos);
    QTest::mouseClick(j->findChild<QPushButton*>(QStringLiteral("ajuda_repetir_tutorial")), Qt::LeftButton);
    // Stops here if no error was recorded, because the checks below read the last dialog.
    ASSERT_EQ(dialogos.contar("erro"), 1u);
    EXPECT_EQ(dialogos.ultima().titulo, "Erro");
    EXPECT_EQ(dialogos.ultima().texto,
              "Não consegui abrir o tutorial novamente:\nErro inesperado; nada foi alterado.\nO detalhe técnico foi "
              "anotado no registro de falhas (quillora_migracao.log, na pasta de dados).");
    std::ifstream f(caminhos.migration_log, std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_NE(log.find("database is locked"), std::string::npos) << log;
    EXPECT_FALSE(j.isNull()) << "a janela continua aberta depois do erro";
    // Closed by hand because the failed click left it open, and `j` is about to point to another
    // window.
    j->close();

    // Uma recusa nossa aparece como é.
    j = abrir_janela_ajuda(&dono, dialogos, servicos, "", {[] { throw ErroValidacao("Conta sem tutorial."); }, {}},
                           &caminhos);
    QTest::mouseClick(j->findChild<QPushButton*>(QStringLiteral("ajuda_repetir_tutorial")), Qt::LeftButton);
    // The same recorder is reused, so the count carries on from the earlier error and reaches 2.
    ASSERT_EQ(dialogos.contar("erro"), 2u);
    EXPECT_EQ(dialogos.ultima().texto, "Não consegui abrir o tutorial novamente:\nConta sem tutorial.");
    j->close();
}

TEST(Ajuda, NotasDaAtualizacaoComSeloEVersaoAnterior) {
    teste::PastaTemp pasta;
    // Paths point into an empty temporary folder, so no logo file can be found and the badge has
    // to be drawn.
    const Caminhos caminhos = Caminhos::em(pasta.caminho(), pasta / "dados");
    QWidget dono;
    dono.resize(1200, 800);
    DialogosRoteirizados dialogos;
    // The flag says an update was just installed, and only then does the subtitle mention the
    // previous version.
    QPointer<QDialog> j = abrir_notas_atualizacao(&dono, dialogos, true, "1.7.0", &caminhos);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->findChild<QLabel*>(QStringLiteral("notas_subtitulo"))->text(),
              QStringLiteral("Atualização instalada com sucesso • versão anterior: 1.7.0"));
    EXPECT_TRUE(j->findChild<QLabel*>(QStringLiteral("notas_logo"))->property("q_emblema").toBool())
        << "sem logo.png aparece o selo com as iniciais";
    EXPECT_TRUE(j->findChild<QTextEdit*>(QStringLiteral("texto_notas"))
                    ->toPlainText()
                    .startsWith(QStringLiteral("O que mudou nesta versão:")));
    QTest::mouseClick(j->findChild<QPushButton*>(QStringLiteral("notas_fechar")), Qt::LeftButton);
    QTRY_VERIFY(j.isNull());

    // The previous version is passed again, but without the flag the subtitle must leave it out.
    j = abrir_notas_atualizacao(&dono, dialogos, false, "1.7.0", &caminhos);
    EXPECT_EQ(j->findChild<QLabel*>(QStringLiteral("notas_subtitulo"))->text(), QStringLiteral("Notas da versão"));
    j->close();
}
