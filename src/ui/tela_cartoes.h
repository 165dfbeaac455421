// Tela dos cartões (tabela com o limite compartilhado da conta e o gráfico de barras animado de
// usado e livre) e o formulário de cartão, que gera o nome do cartão e traz limite e dias de
// fatura dos outros cartões da mesma conta. Só na thread da interface.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

class QuilloraApp;
struct ResumoCartao;

// Draws the cards screen in the window's content area.
void mostrar_tela_cartoes(QuilloraApp& app);

// Values a caller may preset when adding a card (ignored when editing).
struct PreenchimentoCartao {
    std::string banco_vinculado;
    std::string ultimos_digitos;
};

// Receives the saved card's name and its account.
using AposSalvarCartao = std::function<void(const std::string& cartao, const std::string& conta)>;

// Opens the card form: edits card cid, or adds one without it. After a successful save depois
// receives (card, account); without depois the cards screen is redrawn. Returns the popup
// ("popup_cartao"), or null when the card no longer exists.
QDialog* popup_cartao(QuilloraApp& app, std::optional<std::int64_t> cid = std::nullopt,
                      const PreenchimentoCartao& prefill = {}, AposSalvarCartao depois = {});

// The account form and the per-holder summary belong to the balances screen; the card form
// opens them through these hooks ("+ Criar conta" passes a callback that gets the new
// account's name). Until they are set the two buttons say the form is not available. Each setter
// returns the hook it replaced, so whoever swaps one can put the old one back.
using AbrirFormularioConta = std::function<void(QuilloraApp&, std::function<void(const std::string& conta)>)>;
using AbrirResumoContas = std::function<void(QuilloraApp&)>;
AbrirFormularioConta definir_formulario_conta(AbrirFormularioConta abrir);
AbrirResumoContas definir_resumo_contas(AbrirResumoContas abrir);

// The bar picture of the cards screen: used and free limit of the first 8 cards, drawn in 16
// steps of 16 ms.
class BarrasCartoes final : public QWidget {
public:
    explicit BarrasCartoes(QWidget* parent = nullptr);
    // Shows the records (only the first 8 are drawn; the scale uses all of them); contas_ok
    // says, per record, whether its account exists. Starts the animation when animar.
    void desenhar(const std::vector<ResumoCartao>& registros, const std::vector<bool>& contas_ok, bool animar);
    int passo() const { return passo_; }
    int barras() const;
    // Width of the used and the free bar of the drawn card i at the current step.
    std::pair<double, double> larguras(int i) const;
    // The name and account texts drawn for card i.
    QString nome(int i) const;
    QString conta(int i) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Barra {
        QString nome, conta, usado, livre;
        double u = 0.0, a = 0.0;
    };
    std::vector<Barra> barras_;
    int passo_ = 16;
    int token_ = 0;
};

}  // namespace quillora
