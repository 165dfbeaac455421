// Ponto de entrada dos testes de interface: uma QApplication na plataforma offscreen para
// todos os testes, com o tema do programa aplicado.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/tema.h"

namespace {

// O offscreen avisa a cada janela que não sabe mudar opacidade ou erguer janelas; esse ruído
// esconderia as mensagens que importam.
QtMessageHandler g_padrao = nullptr;

void filtrar_mensagens(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    if (texto.startsWith(QLatin1String("This plugin does not support"))) return;
    if (texto.startsWith(QLatin1String("QStandardPaths:"))) return;
    if (g_padrao) g_padrao(tipo, contexto, texto);
}

}  // namespace

int main(int argc, char** argv) {
    g_padrao = qInstallMessageHandler(filtrar_mensagens);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quillora::aplicar_tema(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
