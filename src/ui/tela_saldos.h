// A tela de contas e saldos e os seus popups: formulário de conta (com sugestões de titular e
// banco e a prévia do título), sacar/transferir (saldo em conta ou proventos), investir um saldo
// numa só transação, resumo por titular e os detalhes de uma conta com o saldo numa data.
// Todas as funções desenham sobre a janela principal dada. Só na thread da interface.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"

class QDialog;
class QWidget;

namespace quillora {

// Draws the balances screen in the main window's content area.
void mostrar_tela_saldos(QuilloraApp& app);

// Opens the account form: with sid it edits that account, without it adds one. After a save it
// calls callback with the saved account name when one was given, otherwise redraws the
// balances screen. Returns the popup.
QDialog* popup_saldo(QuilloraApp& app, std::function<void(const std::string&)> callback = {},
                     std::optional<std::int64_t> sid = std::nullopt);

// Opens the per-holder summary; returns the popup.
QDialog* popup_resumo_contas_por_pessoa(QuilloraApp& app);

// Opens the withdraw/transfer popup; returns null (after a warning) when there is no account.
QDialog* popup_sacar_transferir_saldo(QuilloraApp& app);

// Opens the invest popup for the named account; returns null when the account is missing.
QDialog* popup_investir_saldo(QuilloraApp& app, const std::string& nome_conta);

// Opens the details of the named account; null for an empty name or a missing account.
QDialog* popup_detalhes_conta(QuilloraApp& app, const std::string& saldo_nome);

}  // namespace quillora
