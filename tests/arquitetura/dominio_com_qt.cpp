// Este arquivo NÃO pode compilar: as pastas de domínio não enxergam o Qt Widgets.
// O teste "dominio_sem_qt_widgets" tenta compilá-lo com as opções da loja e espera a falha.
#include <QWidget>

#include "store/banco.h"

int funcao_que_nao_deve_compilar() {
    return sizeof(QWidget) > 0 ? 1 : 0;
}
