// O popup de pagamento de uma despesa: paga tudo ou uma parte, do saldo de uma conta ou com o
// limite de um cartão, e mostra antes quanto sobra na conta (ou no limite) e no que fica aberto.
#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "core/texto.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"
#include "ui/tela_despesas.h"

namespace quillora {

using namespace apoio;

namespace {

// Lets the user pay one expense in full or in part and previews the effect. popup_quitar loads the
// expense, and montar computes the amount due into fig_, creates the fields and connects them. A
// change of value, payment form, account or card runs previa, which only refreshes the two hint
// lines and the state of the rate field. confirmar_pagamento reads the fields again and hands them
// to quitar_despesa. Both tell partial from full payment through parcial, so fig_ must be filled
// before either runs.
class PopupQuitar final : public QObject {
public:
    // The expense and the callback are taken by value and moved in, so the dialog works on its own
    // copies. The dialog is the QObject parent and deletes this object.
    PopupQuitar(QuilloraApp& app, QDialog* janela, Despesa d, std::function<void()> depois)
        : QObject(janela), app_(app), janela_(janela), despesa_(std::move(d)), depois_(std::move(depois)) {}

    void montar(QVBoxLayout* corpo) {
        Fabrica& f = app_.fabrica();
        Banco& db = app_.db();
        // Computed once, at opening. The preview and the confirmation measure against this amount
        // and do not recompute it.
        fig_ = Banco::calcular_despesa(despesa_);
        auto* resumo =
            rotulo(janela_,
                   QStringLiteral("Valor original: %1 | Pago: %2 | Juros atual: %3 | Precisa pagar: %4")
                       .arg(qd(despesa_.valor_total), qd(despesa_.valor_pago), qd(fig_.juros), qd(fig_.a_pagar)),
                   12, true, COR_DOURADO_CLARO);
        resumo->setObjectName(QStringLiteral("resumo_quitar"));
        corpo->addWidget(resumo);
        auto* area = new QWidget(janela_);
        // A layout built with a widget as parent installs itself there and belongs to it, so the
        // pointer need not be kept.
        new QGridLayout(area);
        corpo->addWidget(area);
        QStringList formas;
        for (std::string_view t : FORMAS_PAGAMENTO) formas << q(t);
        std::vector<std::string> contas;
        for (const Conta& c : db.listar_saldos()) contas.push_back(c.nome);
        std::vector<std::string> cartoes;
        for (const Cartao& c : db.listar_cartoes()) cartoes.push_back(c.nome);

        valor_ = f.entry_dinheiro(area, QStringLiteral("Valor pago"), 0, 0);
        valor_->setObjectName(QStringLiteral("campo_valor_pago"));
        // Starting with the full amount due makes the dialog open as a full payment, with the rate
        // field disabled by the first preview.
        valor_->setText(texto_virgula(fig_.a_pagar));
        forma_ = f.combo(area, QStringLiteral("Forma de pagamento"), formas, 0, 1);
        forma_->setObjectName(QStringLiteral("campo_forma"));
        forma_->setCurrentText(QStringLiteral("Saldo em conta"));
        conta_ = f.combo(area, QStringLiteral("Conta para pagar"), lista(contas, {QString()}), 0, 2, 22, true);
        conta_->setObjectName(QStringLiteral("campo_conta"));
        // Set as edit text, which the user can type over; it is blank when there are no accounts.
        conta_->setEditText(q(conta_inicial(db, contas)));
        cartao_ = f.combo(area, QStringLiteral("Cartão para usar limite"), lista(cartoes), 2, 0);
        cartao_->setObjectName(QStringLiteral("campo_cartao"));
        rotativo_ = f.entry(area,
                            de_cartao() ? QStringLiteral("Juros do rotativo contratados (% ao mês)")
                                        : QStringLiteral("Juros de atraso do que ficar em aberto (% ao mês)"),
                            2, 1);
        rotativo_->setObjectName(QStringLiteral("campo_rotativo"));
        // The expense carries a daily rate while the field asks for a monthly one, hence the
        // factor of 30: 0.1 a day appears as 3.
        rotativo_->setText(texto_virgula(Banco::juros_dia_despesa(despesa_) * 30.0));

        // This text is a placeholder that the previa call at the end of montar replaces.
        restante_ = rotulo(janela_, QStringLiteral("Saldo restante atualizado: informe o valor."), 12, true, COR_TEXTO);
        restante_->setObjectName(QStringLiteral("linha_restante"));
        corpo->addWidget(restante_);
        auto* nota = rotulo(janela_,
                            QStringLiteral("Se pagar com limite, o app quita esta despesa e cria uma nova despesa "
                                           "no cartão escolhido."),
                            10, false, COR_TEXTO_FRACO);
        nota->setWordWrap(true);
        corpo->addWidget(nota);
        dica_ = rotulo(janela_, {}, 9, false, COR_TEXTO_FRACO);
        dica_->setObjectName(QStringLiteral("dica_rotativo"));
        dica_->setWordWrap(true);
        corpo->addWidget(dica_);
        auto* confirmar = f.botao(
            janela_, QStringLiteral("Confirmar pagamento"), [this] { confirmar_pagamento(); }, COR_VERDE);
        confirmar->setObjectName(QStringLiteral("botao_confirmar_pagamento"));
        corpo->addWidget(confirmar, 0, Qt::AlignLeft);
        corpo->addStretch(1);

        // Connected after all widgets exist and hold their starting values, so previa never meets
        // a null pointer or a half-filled form. The rate field is left out because the preview
        // does not depend on it.
        connect(valor_, &QLineEdit::textChanged, this, [this] { previa(); });
        connect(forma_, &QComboBox::currentTextChanged, this, [this] { previa(); });
        // The account can be typed as well as picked, so this listens to the edited text, which
        // changes with each keystroke.
        connect(conta_, &QComboBox::editTextChanged, this, [this] { previa(); });
        connect(cartao_, &QComboBox::currentTextChanged, this, [this] { previa(); });
        previa();
    }

private:
    // The half-cent margin absorbs rounding in the doubles: with 100.00 due, 99.99 is partial but
    // 99.996 counts as full. Paying more than is due is also treated as full.
    bool parcial(double valor) const { return valor < fig_.a_pagar - 0.005; }

    // Uma compra no cartão fala de fatura e rotativo; uma conta comum (luz, boleto) fala de juros
    // de atraso, que é o que a taxa vira para o que ficar em aberto.
    // Uma fatura lançada como boleto ("Fatura Nubank") também é dívida de cartão.
    bool de_cartao() const {
        // The category and the name are compared in normalized form. A filled card name is enough
        // by itself, whatever the category says.
        return normalizar_texto_busca(despesa_.categoria) == "cartao" ||
               !aparar(despesa_.cartao_nome.value_or("")).empty() ||
               normalizar_texto_busca(despesa_.nome).find("fatura") != std::string::npos;
    }

    // A conta em que o pagamento começa: a conta vinculada da despesa, senão a do cartão dela,
    // senão a primeira; só uma conta que existe.
    std::string conta_inicial(Banco& db, const std::vector<std::string>& contas) const {
        auto existe = [&](const std::string& n) { return std::find(contas.begin(), contas.end(), n) != contas.end(); };
        const std::string vinculada = aparar(despesa_.conta_vinculada);
        // The existence test matters: a linked account that is no longer in the list is passed
        // over, and the search goes on to the card's account.
        if (!vinculada.empty() && existe(vinculada)) return vinculada;
        if (const std::string cartao = aparar(despesa_.cartao_nome.value_or("")); !cartao.empty()) {
            for (const Cartao& c : db.listar_cartoes())
                if (c.nome == cartao && existe(c.banco_vinculado)) return c.banco_vinculado;
        }
        return contas.empty() ? std::string() : contas.front();
    }

    // Works in two parts, the remaining balance or limit first and the partial-payment hint after
    // it. An unreadable value ends the method before both, leaving the hint and the rate field as
    // they were.
    void previa() {
        double valor = 0.0;
        try {
            valor = parse_valor(s(valor_->text()));
        } catch (const std::exception&) {
            linha(restante_, QStringLiteral("Saldo restante atualizado: valor inválido."), COR_VERMELHO);
            return;
        }
        try {
            // Must match the option text exactly. Any other form of payment is previewed against
            // the limit of the selected card.
            if (forma_->currentText() == QStringLiteral("Saldo em conta")) {
                const std::string nome = aparar(s(conta_->currentText()));
                // A blank or unknown account counts as a balance of zero, so a value of 50 shows
                // 50 negative in red.
                double saldo = 0.0;
                if (!nome.empty())
                    if (const auto c = app_.db().obter_saldo_por_nome(nome)) saldo = c->valor;
                // A remainder of exactly zero still counts as enough and is shown in green.
                const double sobra = saldo - valor;
                linha(restante_, QStringLiteral("Saldo restante atualizado: ") + qd(sobra),
                      sobra >= 0 ? COR_VERDE : COR_VERMELHO);
            } else {
                const double sobra = app_.db().limite_cartao(s(cartao_->currentText())).disponivel - valor;
                linha(restante_, QStringLiteral("Limite restante atualizado: ") + qd(sobra),
                      sobra >= 0 ? COR_VERDE : COR_VERMELHO);
            }
        } catch (...) {
            // The failure is turned into text on this line instead of leaving the slot, and the
            // method goes on, since the hint below needs only the value and fig_.
            linha(restante_, q(texto_da_falha(app_, "calcular o restante", std::current_exception())), COR_VERMELHO);
        }
        if (parcial(valor)) {
            rotativo_->setEnabled(true);
            // With 300 due and 120 typed, the hint announces 180 left open. The wording follows
            // de_cartao, as does the label of the rate field.
            linha(dica_,
                  (de_cartao()
                       ? QStringLiteral("Pagamento parcial: vão sobrar %1 em aberto. Informe acima a taxa de rotativo "
                                        "que o banco cobrou nessa fatura -- é ela que vai render juros daqui pra "
                                        "frente. Deixe 0 se o banco não cobrou nada.")
                       : QStringLiteral("Pagamento parcial: vão sobrar %1 em aberto. Informe acima os juros de atraso "
                                        "ao mês que essa conta cobra sobre o que fica em aberto. Deixe 0 se não "
                                        "houver juros."))
                      .arg(qd(fig_.a_pagar - valor)),
                  COR_DOURADO_CLARO);
        } else {
            // Disabling keeps the text, so a rate already typed is there again if the value goes
            // back to a partial one.
            rotativo_->setEnabled(false);
            linha(
                dica_,
                de_cartao()
                    ? QStringLiteral("Pagamento integral: não fica saldo em aberto, então não entra juros de rotativo.")
                    : QStringLiteral("Pagamento integral: não fica saldo em aberto, então não entram mais juros."),
                COR_TEXTO_FRACO);
        }
    }

    // Repeats none of the preview's results: the fields are read anew, and a value that cannot be
    // parsed is reported by tentar_na_tela instead of on the preview line.
    void confirmar_pagamento() {
        // Declared outside the lambda because the store's message is shown only after
        // tentar_na_tela has returned.
        std::string aviso;
        const bool ok = tentar_na_tela(
            app_, janela_,
            [&] {
                const double valor = parse_valor(s(valor_->text()));
                // Stays empty for a full payment. The disabled rate field is then not even parsed,
                // so bad text left in it cannot block the payment.
                std::optional<double> taxa;
                if (parcial(valor)) taxa = parse_valor(s(rotativo_->text()));
                const std::string conta = aparar(s(conta_->currentText()));
                const std::string cartao = aparar(s(cartao_->currentText()));
                // Blank names become nullopt, so the store can tell "none given" from a name.
                // Account and card are both passed whatever the form; the form argument goes along
                // with them.
                aviso =
                    app_.db().quitar_despesa(despesa_.id, valor, s(forma_->currentText()),
                                             conta.empty() ? std::nullopt : std::optional<std::string>(conta),
                                             cartao.empty() ? std::nullopt : std::optional<std::string>(cartao), taxa);
            },
            "registrar o pagamento");
        // After a failure the dialog stays open with its values, and depois_ does not run.
        if (!ok) return;
        app_.positivo();
        // Shown before closing because the dialog is the parent of the message.
        if (!aviso.empty()) app_.dialogos().informacao(janela_, "Pronto", aviso);
        janela_->close();
        // Runs last, once the payment is recorded and the dialog closed, so the caller can refresh
        // what it shows. It may be empty, and calling an empty std::function would throw.
        if (depois_) depois_();
    }

    QuilloraApp& app_;
    QDialog* janela_;
    // A copy taken at opening; the confirmation uses only its id, and the store receives the rest
    // from the fields.
    Despesa despesa_;
    std::function<void()> depois_;
    FigurasDespesa fig_;
    QLineEdit* valor_ = nullptr;
    QComboBox* forma_ = nullptr;
    QComboBox* conta_ = nullptr;
    QComboBox* cartao_ = nullptr;
    QLineEdit* rotativo_ = nullptr;
    QLabel* restante_ = nullptr;
    QLabel* dica_ = nullptr;
};

}  // namespace

// Returns null, after an error message, when the id matches no expense. Otherwise the dialog is
// returned with its handler attached, and depois is called only after a successful payment.
QDialog* popup_quitar(QuilloraApp& app, std::int64_t did, std::function<void()> depois) {
    auto d = app.db().obter_despesa(did);
    if (!d) {
        app.erro();
        app.dialogos().erro(&app, "Erro", "Despesa não encontrada.");
        return nullptr;
    }
    const Popup p = app.fabrica().popup_base(QStringLiteral("Quitar / pagar parcial"));
    p.janela->setObjectName(QStringLiteral("popup_quitar"));
    // d is moved from here and must not be read afterwards.
    auto* popup = new PopupQuitar(app, p.janela, std::move(*d), std::move(depois));
    popup->montar(p.corpo);
    return p.janela;
}

}  // namespace quillora
