// Janelas de orientação: a ajuda (aberta pela janela de login e pela janela principal) e as
// notas da atualização. São modais sobre a janela que as abre e não bloqueiam quem chama: a
// função devolve a janela já aberta. Só na thread da interface.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace quillora {

class Dialogos;
class ServicosSistema;
struct Caminhos;
struct CopiaSeguranca;

// What the owner of the help window offers to "Repetir tutorial". Over the login window both
// stay empty, so the button only closes the window.
struct AcoesAjuda {
    // Writes "0" to tutorial_1_0_final_visto of the owner's store; may raise.
    std::function<void()> zerar_tutorial;
    // Opens the initial tutorial (scheduled 150 ms after the help window closes).
    std::function<void()> mostrar_tutorial;
    // The owner's financial store, whose safety copies the help lists (empty over the login).
    std::filesystem::path banco{};
};

// Returns the help section on the safety copies of a store: what is kept and where, then one
// line per copy (date, kind, size), newest first.
QString texto_copias_seguranca(const std::vector<CopiaSeguranca>& copias, const std::filesystem::path& pasta);

// Returns the help text shown in the help window.
QString texto_ajuda();

// Returns the notes of this version.
QString texto_notas_atualizacao();

// Opens the help window over dono; returns it.
QDialog* abrir_janela_ajuda(QWidget* dono, Dialogos& dialogos, ServicosSistema& servicos, const std::string& site_ajuda,
                            AcoesAjuda acoes, const Caminhos* caminhos = nullptr);

// Opens the release-notes window centred over dono; automatico tells it came from the start-up
// check (then versao_anterior, when not empty, shows in the subtitle). Returns the window, or
// null when it could not be built (an information dialog then says so).
QDialog* abrir_notas_atualizacao(QWidget* dono, Dialogos& dialogos, bool automatico, const std::string& versao_anterior,
                                 const Caminhos* caminhos = nullptr);

}  // namespace quillora
