// A tela "Importar fatura": escolher um ou vários arquivos de banco, reconhecer o formato de cada
// um sozinho, revisar cada lançamento lido (os já importados em cinza), dizer o cartão de cada grupo
// de linhas de fatura e a conta das linhas de extrato, gravar um lote por arquivo só depois da
// confirmação, e desfazer ou apagar os lotes do histórico. Ler os arquivos e gravar os lotes rodam
// atrás de uma janela de progresso; o resto, na thread da interface.
#pragma once

#include <functional>

class QDialog;

namespace quillora {

class QuilloraApp;

// Draws the import screen in the main window's content area.
void mostrar_tela_importar(QuilloraApp& app);

// The button "Importar planilha Quillora (.xlsx)" opens the re-import of the program's own
// workbook through this hook; until it is set the button says the re-import is not available.
// Returns the hook it replaced.
using AbrirReimportacaoPlanilha = std::function<void(QuilloraApp&)>;
AbrirReimportacaoPlanilha definir_reimportacao_planilha(AbrirReimportacaoPlanilha abrir);

}  // namespace quillora
