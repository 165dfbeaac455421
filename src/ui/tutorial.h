// Os tutoriais: janelas modais de passos (título e texto) com "Voltar", "Pular" e
// "Avançar"/"Finalizar". O inicial troca as telas da janela principal a cada passo; os
// contextuais só explicam a tela em que aparecem. Cada um é lembrado numa configuração da loja da
// família, gravada por quem o abre. Só na thread da interface.
#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace quillora {

struct Caminhos;

struct PassoTutorial {
    QString titulo;
    QString texto;
    // What the main window shows while the step is on view (empty: nothing changes).
    std::function<void()> tela = {};
};

struct OpcoesTutorial {
    QString titulo_janela;
    QSize tamanho{650, 330};
    int pontos_titulo = 20;
    int largura_texto = 590;
    QString dica;
    // Runs once when the tutorial ends: "Finalizar" on the last step, "Pular" or closing the window.
    std::function<void()> ao_concluir = {};
};

// Returns the heading of step i (counted from 0) of n: "2/6 • Início".
QString titulo_do_passo(int i, int n, const QString& titulo);

// Opens the tutorial over dono (modal; deleted when closed) and shows its first step; returns it.
QDialog* abrir_tutorial(QWidget* dono, std::vector<PassoTutorial> passos, OpcoesTutorial opcoes,
                        const Caminhos* caminhos = nullptr);

}  // namespace quillora
