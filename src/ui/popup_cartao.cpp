// O formulário de cartão. O nome nunca é digitado: sai da conta, do tipo e dos últimos
// dígitos. Limite e dias de fatura são da conta, então vêm dos outros cartões dela, a menos que
// a pessoa já os tenha digitado.
#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "core/datas.h"
#include "core/erros.h"
#include "core/texto.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"
#include "ui/tela_cartoes.h"
#include "ui/tela_saldos.h"

namespace quillora {

using namespace apoio;

namespace {

// "+ Criar conta" e "Ver contas" abrem o formulário e o resumo da tela de saldos; os ganchos
// continuam trocáveis (definir_formulario_conta / definir_resumo_contas).
AbrirFormularioConta& formulario_conta() {
    // The hook lives in a function-local static, built on the first call and returned by
    // reference, so definir_formulario_conta can swap it in place. By default it opens popup_saldo
    // without an account id, which means a new account.
    static AbrirFormularioConta f = [](QuilloraApp& app, std::function<void(const std::string&)> depois) {
        popup_saldo(app, std::move(depois));
    };
    return f;
}
AbrirResumoContas& resumo_contas() {
    static AbrirResumoContas f = [](QuilloraApp& app) { popup_resumo_contas_por_pessoa(app); };
    return f;
}

// The window is the QObject parent, so Qt deletes this object together with the dialog and nobody
// else may delete it. The widget pointers stay null until montar runs, so montar has to be called
// right after construction, before the other methods.
class FormCartao final : public QObject {
public:
    FormCartao(QuilloraApp& app, QDialog* janela, std::optional<Cartao> cartao, AposSalvarCartao depois)
        : QObject(janela), app_(app), janela_(janela), cartao_(std::move(cartao)), depois_(std::move(depois)) {}

    // Works in a fixed order: create the widgets, fill in the starting values, connect the
    // signals, then call atualizar_lista_contas once by hand. With the connections made earlier,
    // filling in the account would already trigger refreshes on a half-filled form.
    void montar(QVBoxLayout* corpo, const PreenchimentoCartao& prefill) {
        Fabrica& f = app_.fabrica();
        auto* area = new QWidget(janela_);
        area->setObjectName(QStringLiteral("grade_cartao"));
        auto* grade = new QGridLayout(area);
        corpo->addWidget(area);
        corpo->addStretch(1);
        tipo_ = f.combo(area, QStringLiteral("Tipo do cartão"), {QStringLiteral("Físico"), QStringLiteral("Virtual")},
                        0, 0);
        tipo_->setObjectName(QStringLiteral("campo_tipo"));
        limite_ = f.entry_dinheiro(area, QStringLiteral("Limite da conta (vale pra todos os cartões dela)"), 0, 1);
        limite_->setObjectName(QStringLiteral("campo_limite"));
        fechamento_ = f.entry_dia(area, QStringLiteral("Dia de fechamento da fatura"), 2, 0);
        fechamento_->setObjectName(QStringLiteral("campo_fechamento"));
        vencimento_ = f.entry_dia(area, QStringLiteral("Dia de vencimento da fatura"), 2, 1);
        vencimento_->setObjectName(QStringLiteral("campo_vencimento"));
        conta_ = f.combo(area, QStringLiteral("Conta vinculada obrigatória"), {}, 4, 0, 32, true);
        conta_->setObjectName(QStringLiteral("campo_conta"));
        // The account form keeps its callback for as long as it is open, and this form may be gone
        // by then. The QPointer turns null when that happens, so the callback tests it instead of
        // using a dangling this.
        QPointer<FormCartao> eu(this);
        auto* criar = f.botao(
            area, QStringLiteral("+ Criar conta"),
            [this, eu] {
                // The hook can be replaced by an empty function, and calling an empty
                // std::function throws. It is looked up at click time, so a swap also reaches
                // forms that are already open.
                if (!formulario_conta()) {
                    app_.dialogos().aviso(janela_, "Atenção", "O cadastro de contas não está disponível nesta janela.");
                    return;
                }
                formulario_conta()(app_, [eu](const std::string& nome) {
                    FormCartao* form = eu.data();
                    if (!form) return;
                    trocar_opcoes(form->conta_, lista(form->app_.db().opcoes_contas_para_cartao(nome)), q(nome));
                    // Refreshes by hand so that the status line, the shared limit and the invoice
                    // days follow the account just created, whether or not changing the options
                    // emits a signal.
                    form->atualizar_lista_contas();
                });
            },
            COR_VERDE);
        criar->setObjectName(QStringLiteral("botao_criar_conta"));
        grade->addWidget(criar, 5, 1);
        auto* ver = f.botao(
            area, QStringLiteral("Ver contas"),
            [this] {
                if (resumo_contas()) {
                    resumo_contas()(app_);
                } else {
                    app_.dialogos().aviso(janela_, "Atenção", "O resumo de contas não está disponível nesta janela.");
                }
            },
            COR_AZUL);
        ver->setObjectName(QStringLiteral("botao_ver_contas"));
        grade->addWidget(ver, 5, 2);
        linha_conta_ = rotulo(area, QStringLiteral("Escolha a conta vinculada ao cartão."), 10, false, COR_TEXTO_FRACO);
        linha_conta_->setObjectName(QStringLiteral("linha_conta"));
        linha_conta_->setWordWrap(true);
        grade->addWidget(linha_conta_, 6, 0, 1, 3);
        digitos_ = f.entry(area, QStringLiteral("Últimos 4 dígitos do cartão (opcional)"), 7, 0);
        digitos_->setObjectName(QStringLiteral("campo_digitos"));
        linha_limite_ = rotulo(area, {}, 9, false, COR_TEXTO_FRACO);
        linha_limite_->setObjectName(QStringLiteral("linha_limite"));
        linha_limite_->setWordWrap(true);
        grade->addWidget(linha_limite_, 9, 0, 1, 3);
        auto* salvar_b = f.botao(
            area, QStringLiteral("Salvar cartão"), [this] { salvar(); }, COR_AZUL);
        salvar_b->setObjectName(QStringLiteral("botao_salvar_cartao"));
        grade->addWidget(salvar_b, 10, 0, Qt::AlignLeft);

        QString conta_inicial;
        // When editing, the fields start from the stored card and prefill is ignored. When adding,
        // just the account and the digits come from prefill; limit and days are left to
        // atualizar_lista_contas, which copies them from the account's other cards.
        if (cartao_) {
            const Cartao& c = *cartao_;
            tipo_->setCurrentText(c.tipo.empty() ? QStringLiteral("Físico") : q(c.tipo));
            limite_->setText(texto_numero(c.limite_total));
            fechamento_->setText(q(formatar_dia_texto(c.fechamento.value_or(""))));
            vencimento_->setText(q(formatar_dia_texto(c.vencimento.value_or(""))));
            conta_inicial = q(c.banco_vinculado);
            digitos_->setText(q(c.ultimos_digitos));
        } else {
            tipo_->setCurrentText(QStringLiteral("Físico"));
            conta_inicial = q(prefill.banco_vinculado);
            digitos_->setText(q(prefill.ultimos_digitos));
        }
        // Still before the connections below, so this assignment triggers no refresh; the call at
        // the end of montar does that work once.
        conta_->setEditText(conta_inicial);

        // Só o que a pessoa digita conta como feito à mão; o preenchimento automático usa setText,
        // que não emite textEdited.
        connect(limite_, &QLineEdit::textEdited, this, [this] { limite_a_mao_ = true; });
        connect(fechamento_, &QLineEdit::textEdited, this, [this] { fechamento_a_mao_ = true; });
        connect(vencimento_, &QLineEdit::textEdited, this, [this] { vencimento_a_mao_ = true; });
        connect(conta_, &QComboBox::editTextChanged, this, [this] { atualizar_lista_contas(); });
        // Picking an item that equals the text already in the box does not change the text, so
        // editTextChanged alone would miss that choice.
        connect(conta_, &QComboBox::activated, this, [this] { atualizar_lista_contas(); });
        atualizar_lista_contas();
    }

private:
    // Turns the text in the box into an account and redraws what depends on it: the options, the
    // status line, the note about the limit and, for a new card, the suggested limit and days. It
    // runs on each change of the text, so it has to cope with half-typed names.
    void atualizar_lista_contas() {
        Banco& db = app_.db();
        try {
            const QString texto = conta_->currentText();
            // Rebuilding the options can move the cursor. Saving and restoring its position lets
            // someone go on typing in the middle of a name.
            const int cursor = conta_->lineEdit() ? conta_->lineEdit()->cursorPosition() : 0;
            trocar_opcoes(conta_, lista(db.opcoes_contas_para_cartao(s(texto))), texto);
            if (conta_->lineEdit()) conta_->lineEdit()->setCursorPosition(cursor);
            // An empty result means that the text does not lead to an account yet. That is normal
            // while typing, so it leads to a hint and not to an error.
            const std::string conta = db.resolver_nome_saldo(s(texto));
            if (!conta.empty()) {
                const auto c = db.obter_saldo_por_nome(conta);
                // If the account cannot be read back by its resolved name, the name alone is
                // shown, without holder, bank and balance.
                const std::string t =
                    c ? texto_conta_com_saldo({c->titular_nome, c->banco_nome, c->nome, c->valor}) : conta;
                linha(linha_conta_, texto_quebravel(QStringLiteral("Selecionado: ") + q(t)), COR_DOURADO_CLARO);
            } else if (db.listar_saldos().empty()) {
                linha(linha_conta_,
                      QStringLiteral("Nenhuma conta cadastrada. Crie uma conta antes de salvar o cartão."),
                      COR_VERMELHO);
            } else {
                linha(linha_conta_, QStringLiteral("Digite ou escolha uma conta vinculada."), COR_TEXTO_FRACO);
            }
            // Collects the account's other cards. With cards 3 and 7 in the account, editing 7
            // leaves just 3 here, while adding a new card leaves both. Without an account the list
            // stays empty and the method ends at the general note, with the fields untouched.
            std::vector<Cartao> irmaos;
            if (!conta.empty())
                for (Cartao& c : db.cartoes_da_conta(conta))
                    if (!cartao_ || c.id != cartao_->id) irmaos.push_back(std::move(c));
            if (irmaos.empty()) {
                linha(linha_limite_,
                      QStringLiteral("O limite é da conta, não do cartão: se você criar outros cartões nessa mesma "
                                     "conta, todos vão dividir este limite."),
                      COR_TEXTO_FRACO);
                return;
            }
            const double limite = db.limite_da_conta(conta);
            linha(linha_limite_,
                  QStringLiteral("Esta conta já tem %1 cartão(ões) e um limite de %2, compartilhado entre todos. Mudar "
                                 "o valor aqui muda o limite da conta inteira; gastar em qualquer cartão dela abaixa o "
                                 "disponível de todos. Fechamento e vencimento vieram do outro cartão dessa conta -- "
                                 "ajuste se esse cartão novo tiver datas diferentes.")
                      .arg(irmaos.size())
                      .arg(qd(limite)),
                  COR_DOURADO_CLARO);
            // An existing card keeps the values loaded by montar; from here on the code just
            // suggests values for a new card.
            if (cartao_) return;
            // As long as the person has not typed a limit, choosing another account with cards
            // replaces the suggestion. The days follow the same rule, but are taken from the first
            // card in the list and skipped when it has none, so a blank does not wipe the field.
            if (!limite_a_mao_) limite_->setText(texto_numero(limite));
            const Cartao& primeiro = irmaos.front();
            const std::string fecha = formatar_dia_texto(primeiro.fechamento.value_or(""));
            const std::string vence = formatar_dia_texto(primeiro.vencimento.value_or(""));
            if (!fechamento_a_mao_ && !fecha.empty()) fechamento_->setText(q(fecha));
            if (!vencimento_a_mao_ && !vence.empty()) vencimento_->setText(q(vence));
        } catch (...) {
            // This method runs inside Qt signal handlers, and an exception must not escape through
            // the event loop. The failure therefore becomes text on the account line.
            linha(linha_conta_, q(texto_da_falha(app_, "ler a conta vinculada", std::current_exception())),
                  COR_VERMELHO);
        }
    }

    // Reads and checks the fields, then writes the card, all inside tentar_na_tela; any exception
    // ends the step before success is reported. nome and conta are declared outside the lambda
    // because the callback needs them afterwards.
    void salvar() {
        Banco& db = app_.db();
        std::string nome;
        std::string conta;
        const bool ok = tentar_na_tela(
            app_, janela_,
            [&] {
                // The account is resolved again from the current text, so what is saved matches
                // the box at the moment of the click and not an earlier refresh.
                conta = db.resolver_nome_saldo(s(conta_->currentText()));
                if (conta.empty())
                    throw ErroValidacao(
                        "Escolha uma conta vinculada para o cartão. Se ainda não tiver, clique em '+ Criar conta'.");
                const double limite = parse_valor(s(limite_->text()));
                const std::string digitos = aparar(s(digitos_->text()));
                const std::string tipo = s(tipo_->currentText());
                // The form has no fields for interest, so an edited card carries its two rates
                // over; without that the record would be sent with 0. A new card starts with 0.0
                // in both.
                DadosCartao dados{.nome = {},
                                  .limite = limite,
                                  .juros = cartao_ ? cartao_->juros_mes : 0.0,
                                  .juros_parcelado = cartao_ ? cartao_->juros_parcelado_mes : 0.0,
                                  .fechamento = s(fechamento_->text()),
                                  .vencimento = s(vencimento_->text()),
                                  .banco_vinculado = conta,
                                  .ultimos_digitos = digitos,
                                  .tipo = tipo};
                if (cartao_) {
                    db.atualizar_cartao(cartao_->id, dados);
                    // On an edit dados.nome is left empty, so the name for the callback is read
                    // back from the store after the update. If the card is no longer found, the
                    // callback gets an empty name.
                    const auto salvo = db.obter_cartao(cartao_->id);
                    nome = salvo ? salvo->nome : std::string();
                } else {
                    // The name has to be generated before the insert, because the same string goes
                    // into the record and to the callback.
                    dados.nome = db.gerar_nome_cartao(conta, tipo, digitos);
                    nome = dados.nome;
                    db.adicionar_cartao(dados);
                }
            },
            "salvar o cartão");
        // On failure the method stops here without closing the window, so the person can correct
        // the fields and try again.
        if (!ok) return;
        app_.positivo();
        janela_->close();
        if (depois_) {
            depois_(nome, conta);
        } else {
            app_.mostrar_cartoes();
        }
    }

    QuilloraApp& app_;
    QDialog* janela_;
    // Empty means a new card. This one value decides where the fields start, whether suggestions
    // are applied and whether salvar updates or inserts.
    std::optional<Cartao> cartao_;
    AposSalvarCartao depois_;
    QComboBox* tipo_ = nullptr;
    QLineEdit* limite_ = nullptr;
    QLineEdit* fechamento_ = nullptr;
    QLineEdit* vencimento_ = nullptr;
    QComboBox* conta_ = nullptr;
    QLabel* linha_conta_ = nullptr;
    QLineEdit* digitos_ = nullptr;
    QLabel* linha_limite_ = nullptr;
    // Each flag covers its own field and is not reset while the form lives. Typing a limit, for
    // example, still lets both days be suggested.
    bool limite_a_mao_ = false;
    bool fechamento_a_mao_ = false;
    bool vencimento_a_mao_ = false;
};

}  // namespace

// Returns the previous hook, so a caller can put it back later. An empty function is accepted; the
// button then shows a notice.
AbrirFormularioConta definir_formulario_conta(AbrirFormularioConta abrir) {
    return std::exchange(formulario_conta(), std::move(abrir));
}

AbrirResumoContas definir_resumo_contas(AbrirResumoContas abrir) {
    return std::exchange(resumo_contas(), std::move(abrir));
}

// Without cid the form adds a card, and with cid it edits that one. Returns the window, or nullptr
// when the card does not exist; that check comes before the window is created, so no empty popup
// is left behind.
QDialog* popup_cartao(QuilloraApp& app, std::optional<std::int64_t> cid, const PreenchimentoCartao& prefill,
                      AposSalvarCartao depois) {
    std::optional<Cartao> cartao;
    if (cid) {
        cartao = app.db().obter_cartao(*cid);
        if (!cartao) {
            app.erro();
            app.dialogos().erro(&app, "Erro", "Cartão não encontrado.");
            return nullptr;
        }
    }
    const Popup p =
        app.fabrica().popup_base(cartao ? QStringLiteral("Editar cartão") : QStringLiteral("Adicionar cartão"));
    p.janela->setObjectName(QStringLiteral("popup_cartao"));
    // The card is moved into the form here, which is why the title above had to be chosen first.
    // The raw pointer does not leak, since the window is the form's parent.
    auto* form = new FormCartao(app, p.janela, std::move(cartao), std::move(depois));
    form->montar(p.corpo, prefill);
    return p.janela;
}

}  // namespace quillora
