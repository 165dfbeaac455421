// A tela "Relatórios": o recibo em PDF e as quatro planilhas (dívidas, investimentos, faturas e a
// exportação geral) por um período de meses inteiros e, se a pessoa quiser, uma só conta, mais o
// histórico dos arquivos gerados, com abrir, tirar do histórico e apagar o arquivo. As planilhas
// são escritas atrás de uma janela de progresso que pode cancelar; o recibo, que é uma página,
// sai na thread da interface. Só na thread da interface.
#pragma once

#include <string>
#include <string_view>

namespace quillora {

class QuilloraApp;

// Draws the reports screen in the main window's content area (starts in the receipt mode).
void mostrar_tela_relatorios(QuilloraApp& app);

// Shows the help dialog "Ajuda dos relatórios".
void mostrar_ajuda_relatorios(QuilloraApp& app);

// Returns the file name the receipt's save dialog suggests: "recibo_", the file-safe company name
// (else the receiver's, else "quillora"), "_", the date, "_", hours and minutes, "h.pdf";
// agora_iso is the moment as YYYY-MM-DDTHH:MM:SS.
std::string nome_sugerido_recibo(std::string_view empresa, std::string_view favorecido, std::string_view agora_iso);

}  // namespace quillora
