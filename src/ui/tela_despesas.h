// Telas das despesas: a lista de dívidas com filtros, cores de urgência e prévia do mês que vem;
// o formulário de despesa (compra no cartão, parcelas, valor já pago); o popup de pagamento
// integral ou parcial; e a visão mês a mês das próximas faturas dos cartões. Todas leem e gravam
// pela loja da janela principal. Só na thread da interface.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QDialog;

namespace quillora {

class QuilloraApp;

// Draws the expenses screen in the window's content area.
void mostrar_tela_despesas(QuilloraApp& app);

// Opens the expense form: edits the expense did, or adds a new one without it. Returns the
// popup (object name "popup_despesa"), or null when the expense no longer exists.
QDialog* popup_despesa(QuilloraApp& app, std::optional<std::int64_t> did = std::nullopt);

// Opens the pay popup of the expense; depois runs after a successful payment. Returns the popup
// ("popup_quitar"), or null when the expense no longer exists.
QDialog* popup_quitar(QuilloraApp& app, std::int64_t did, std::function<void()> depois = {});

// Opens the month-by-month view of the cards' open invoices ("popup_faturas").
QDialog* popup_proximas_faturas(QuilloraApp& app);

// Returns the month label of a date YYYY-MM-DD ("Janeiro 2027"); "" for an unreadable date.
QString mes_ano_br(const QString& data_iso);

}  // namespace quillora
