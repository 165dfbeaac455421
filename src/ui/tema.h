// Tema visual do programa: a paleta de cores por nome, as paletas das séries dos gráficos, as
// fontes "Segoe UI" e o estilo das tabelas. Toda tela pega cores e fontes daqui; nenhuma repete
// um código de cor por conta própria. Só na thread da interface.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <array>
#include <string_view>

class QWidget;
class QApplication;

namespace quillora {

inline constexpr std::string_view COR_FUNDO = "#08111f";
inline constexpr std::string_view COR_MENU = "#060b14";
inline constexpr std::string_view COR_CARD = "#101a2b";
inline constexpr std::string_view COR_CARD_2 = "#16233a";
inline constexpr std::string_view COR_BORDA = "#3d3320";
inline constexpr std::string_view COR_DOURADO = "#d4af37";
inline constexpr std::string_view COR_DOURADO_CLARO = "#f5d76e";
inline constexpr std::string_view COR_TEXTO = "#fff7df";
inline constexpr std::string_view COR_TEXTO_FRACO = "#d6c9a4";
inline constexpr std::string_view COR_VERDE = "#22c55e";
inline constexpr std::string_view COR_VERMELHO = "#ef4444";
inline constexpr std::string_view COR_AMARELO = "#facc15";
inline constexpr std::string_view COR_AZUL = "#38bdf8";
inline constexpr std::string_view COR_ROXO = "#a78bfa";
inline constexpr std::string_view COR_CINZA = "#64748b";
inline constexpr std::string_view COR_LARANJA = "#fb923c";
inline constexpr std::string_view COR_TABELA = "#f8fafc";
inline constexpr std::string_view COR_HOVER = "#1e2f4d";
inline constexpr std::string_view COR_ATIVO = "#25395f";
inline constexpr std::string_view COR_CARD_PREMIUM = "#121f33";

// Cores fixas fora da paleta, cada uma com seu uso.
inline constexpr std::string_view COR_PRETO = "#000";                // texto sobre dourado
inline constexpr std::string_view COR_TEXTO_ESCURO = "#0f172a";      // texto sobre fundos claros
inline constexpr std::string_view COR_TEXTO_ATIVO = "#06101d";       // texto de botão dourado ativo, iniciais
inline constexpr std::string_view COR_TEXTO_HOVER = "#07101f";       // texto de botão com o mouse em cima
inline constexpr std::string_view COR_RODAPE = "#94a3b8";            // nome do arquivo no rodapé do menu
inline constexpr std::string_view COR_CABECALHO_TABELA = "#cbd5e1";  // títulos das colunas
inline constexpr std::string_view COR_VERDE_PRESSIONADO = "#86efac";

using Paleta = std::array<std::string_view, 8>;

inline constexpr Paleta PALETA_SALDOS{"#22c55e", "#16a34a", "#4ade80", "#10b981",
                                      "#34d399", "#15803d", "#059669", "#86efac"};
inline constexpr Paleta PALETA_LIMITES{"#f5d76e", "#d4af37", "#cbd5e1", "#94a3b8",
                                       "#fde68a", "#e5e7eb", "#facc15", "#64748b"};
inline constexpr Paleta PALETA_LIVRES{"#fde68a", "#f5d76e", "#cbd5e1", "#94a3b8",
                                      "#fef08a", "#e2e8f0", "#facc15", "#64748b"};
inline constexpr Paleta PALETA_DIVIDAS{"#ef4444", "#f97316", "#fb7185", "#dc2626",
                                       "#f59e0b", "#b91c1c", "#ea580c", "#991b1b"};

inline constexpr std::string_view FAMILIA_FONTE = "Segoe UI";

// Returns the colour at position n modulo 8 of the palette.
std::string_view cor_da_paleta(const Paleta& paleta, std::size_t n);

// Returns the colour text as a QString ("#rrggbb").
QString qcor(std::string_view cor);

// Returns the colour as a QColor.
QColor qcolor(std::string_view cor);

// Returns the theme font at a point size.
QFont fonte(int pontos, bool negrito = false, bool sublinhado = false);

// Registers the substitutes of "Segoe UI" (DejaVu Sans, Liberation Sans, Noto Sans, Arial) so
// that machines without it show a close sans-serif; safe to call more than once.
void registrar_fontes();

// Returns the program's style sheet: dark defaults for inputs, combos, scroll areas and text
// boxes, and the light table style (rows 31 px, headings bold on #cbd5e1, selection COR_AZUL).
QString folha_estilo();

// Applies the fonts and the style sheet to the whole application (called once per window that
// opens first: the login window and the main window).
void aplicar_tema(QApplication& app);

// Sets the background and text colour of a plain widget (frame or label) through its own
// style sheet and remembers them in the properties "q_fundo" and "q_texto" (read by tests).
void pintar(QWidget* w, std::string_view fundo, std::string_view texto = {}, std::string_view borda = {});

// Colours of a flat button in its three states.
struct CoresBotao {
    std::string_view fundo;
    std::string_view texto;
    std::string_view fundo_pressionado;
    std::string_view texto_pressionado;
};

// Sets a flat button's colours at rest and pressed (style sheet plus the properties "q_fundo",
// "q_texto").
// extra holds further style rules for the resting state (for example "text-align: left;").
void pintar_botao(QWidget* botao, const CoresBotao& cores, std::string_view padding = "10px 18px",
                  std::string_view extra = {});

}  // namespace quillora
