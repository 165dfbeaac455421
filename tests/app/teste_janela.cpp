#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <vector>

#include "comum/espera_qt.h"
#include "ui/janela.h"

namespace {

QApplication& app() {
    static int argc = 1;
    static char nome[] = "testes_app";
    static char* argv[] = {nome, nullptr};
    // Nunca destruída: destruir um QApplication estático na saída do processo derruba o Qt.
    static QApplication* instancia = new QApplication(argc, argv);
    return *instancia;
}

}  // namespace

TEST(JanelaFadeIn, QuatorzePassosDaoQuinzeOpacidadesAteUmExato) {
    app();
    QWidget janela;
    std::vector<double> vistos;
    quillora::fade_in_janela(&janela, false, 14, 1, [&](double o) { vistos.push_back(o); });
    QTRY_VERIFY(vistos.size() >= 15u);
    ASSERT_EQ(vistos.size(), 15u);
    EXPECT_EQ(vistos.front(), 0.0);
    EXPECT_EQ(vistos.back(), 1.0);
    for (size_t i = 1; i < vistos.size(); ++i) EXPECT_GT(vistos[i], vistos[i - 1]);
    EXPECT_TRUE(janela.isVisible());
}

TEST(JanelaFadeIn, JanelaDestruidaNoMeioEncerraAAnimacao) {
    app();
    int passos = 0;
    {
        auto* janela = new QWidget;
        quillora::fade_in_janela(janela, false, 14, 5, [&](double) { ++passos; });
        delete janela;
    }
    // Uma janela viva com a mesma animação, começada depois: quando ela termina os seus passos, um
    // passo da janela destruída já teria chegado.
    QWidget testemunha;
    int passos_testemunha = 0;
    quillora::fade_in_janela(&testemunha, false, 14, 5, [&](double) { ++passos_testemunha; });
    QTRY_COMPARE(passos_testemunha, 15);
    EXPECT_EQ(passos, 1);
}
