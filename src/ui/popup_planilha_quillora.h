// A releitura de uma planilha geral exportada pelo próprio programa, aberta pelo botão
// "Importar planilha Quillora (.xlsx)" da tela de importação: escolher o arquivo, ver o resumo do
// que ele traz, decidir conta a conta (das que já existem aqui) se os dados dela entram, e gravar
// tudo ou nada. Ler e gravar rodam atrás da janela de progresso. Só na thread da interface.
#pragma once

#include <string>

class QDialog;

namespace quillora {

class QuilloraApp;
struct AnalisePlanilha;

// Asks for the workbook and reads it behind the progress window; when the reading ends, opens the
// popup "Importar planilha Quillora" (abrir_popup_planilha_quillora). A cancelled choice does
// nothing; a file that cannot be read shows "Erro" and opens nothing.
void popup_importar_planilha_quillora(QuilloraApp& app);

// Opens the popup for what the reading of the file nome_arquivo (base name) found: the summary,
// one ticked box per account that already exists here and "Confirmar importação", which writes all
// or nothing; a failed write shows "Erro" and keeps the popup open. Returns the popup.
QDialog* abrir_popup_planilha_quillora(QuilloraApp& app, const std::string& nome_arquivo, AnalisePlanilha analise);

}  // namespace quillora
