// Ponto de entrada do Quillora. O programa não recebe argumentos.
#include "app/partida.h"

int main(int argc, char** argv) {
    return quillora::executar_programa(argc, argv);
}
