// O formulário de despesa: a linha digitável do boleto (ou o Pix copia e cola), que preenche valor,
// vencimento, nome e categoria; nome, categoria, valores, vencimento (ou data da compra no cartão),
// o cartão com a linha do limite e da fatura em que a compra cai, a estimativa das parcelas, o
// bloco de onde saiu o valor já pago, a recorrência e a conta vinculada.
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "core/boleto.h"
#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"
#include "ui/teclado.h"
#include "ui/tela_cartoes.h"
#include "ui/tela_despesas.h"

namespace quillora {

using namespace apoio;

namespace {

// Número de parcelas digitado: inteiro de 1 a 999; "1,5" vale 1, e um número absurdo é recusado
// em vez de virar um inteiro indefinido.
int ler_parcelas(const QString& texto) {
    // parse_valor throws on text it can't read, so callers see either a number or an exception.
    // Rejecting non-finite values and those above 999 comes before the cast, which has no defined
    // result for a number too large for an int. The max then lifts small values: "12" gives 12,
    // "0" gives 1, and "999,5" is refused because it is above 999.
    const double v = parse_valor(s(texto));
    if (!std::isfinite(v) || v > 999) throw ErroValidacao("Número de parcelas inválido (use de 1 a 999).");
    return std::max(1, static_cast<int>(v));
}

// Compares the normalised form, so the accented "Cartão" of the category list matches the plain
// "cartao" here. The card rules in this form (visibility, automatic choice of a card, purchase
// date, mandatory card) go through this test.
bool eh_cartao(const QString& categoria) {
    return normalizar_texto_busca(s(categoria)) == "cartao";
}

// Holds the widgets of one expense form and the rules between them. montar builds and fills the
// fields, then connects their signals; from there each edit calls the atualizar_ methods that
// depend on that field, and salvar reads the widgets again from scratch. The widgets are the
// working state: the values typed are not mirrored in members, apart from what the boleto line has
// put in the fields. Being a QObject child of the dialog, the form is destroyed with it, which
// also cuts the connections that use it as context.
class FormDespesa final : public QObject {
public:
    FormDespesa(QuilloraApp& app, QDialog* janela, std::optional<Despesa> despesa)
        : QObject(janela), app_(app), janela_(janela), despesa_(std::move(despesa)) {}

    void montar(QVBoxLayout* corpo);

private:
    // An empty despesa_ is what marks a new expense. The answer stays the same for the life of the
    // form, and it changes labels, the invoice preview and the way salvar writes.
    bool adicionando() const { return !despesa_.has_value(); }
    // Empty while adding, since the expense has no id until the store creates it.
    std::optional<std::int64_t> id() const {
        return despesa_ ? std::optional<std::int64_t>(despesa_->id) : std::nullopt;
    }
    // Reads the cards from the store on each call, so a card created while the form is open is
    // found. The match is exact, without normalisation: "azul" does not find a card called "Azul",
    // and the callers then go on without card data or report that it wasn't found.
    std::optional<Cartao> cartao_por_nome(const std::string& nome) {
        for (const Cartao& c : app_.db().listar_cartoes())
            if (c.nome == nome) return c;
        return std::nullopt;
    }
    // Finds a label by the grid cell it was created in, since the form keeps pointers to the
    // fields but not to their labels. The coordinates used by the callers must be the ones montar
    // gives to f.entry and f.combo; moving a field to another row means changing them too. An
    // empty cell gives nullptr.
    QWidget* rotulo_de(int linha, int coluna) {
        QLayoutItem* item = grade_->itemAtPosition(linha, coluna);
        return item ? item->widget() : nullptr;
    }
    void ler_linha(bool preencher);
    void atualizar_categoria();
    void atualizar_pagamento();
    void atualizar_cartoes();
    void atualizar_limite();
    void atualizar_parcelas();
    void atualizar_estimativa();
    void salvar();

    QuilloraApp& app_;
    // Parent of the form and of its widgets. It is also the window salvar hands to tentar_na_tela
    // and closes after a successful save.
    QDialog* janela_;
    // The expense as it was when the dialog opened. Edits don't touch it; salvar takes from here
    // the values the form has no field for, such as status and prioridade.
    std::optional<Despesa> despesa_;
    // Set by montar before the first rotulo_de call, which dereferences it without a test.
    QGridLayout* grade_ = nullptr;
    QLineEdit* linha_ = nullptr;
    QLabel* resumo_linha_ = nullptr;
    QString nome_sugerido_;  // o último nome que a linha pôs no campo
    // O valor e o vencimento que a última linha lida pôs nos campos, e o que eles tinham antes.
    struct PostoPelaLinha {
        // The exact text written in the field. Comparing it with the current text tells whether
        // the person has changed the field since.
        QString posto;
        // The text to put back when a later line has no value of its own for this field.
        QString antes;
        // While false, posto is ignored and the next call takes the field's current text as antes.
        bool ativo = false;
    };
    void por_da_linha(QLineEdit* campo, const std::optional<QString>& novo, PostoPelaLinha& p);
    PostoPelaLinha total_da_linha_;
    PostoPelaLinha venc_da_linha_;
    QLineEdit* nome_ = nullptr;
    QComboBox* categoria_ = nullptr;
    QLineEdit* total_ = nullptr;
    QLineEdit* pago_ = nullptr;
    QLineEdit* venc_ = nullptr;
    QComboBox* cartao_ = nullptr;
    QLineEdit* juros_ = nullptr;
    QLabel* limite_ = nullptr;
    QLabel* dica_ = nullptr;
    // Created just for a new expense, so it remains null while editing and has to be tested before
    // use.
    QLabel* titulo_pagamento_ = nullptr;
    QComboBox* forma_ = nullptr;
    QComboBox* conta_usada_ = nullptr;
    QComboBox* cartao_usado_ = nullptr;
    QCheckBox* parcelado_ = nullptr;
    QLineEdit* parcelas_ = nullptr;
    QLabel* estimativa_ = nullptr;
    QCheckBox* permanente_ = nullptr;
    QComboBox* conta_vinculada_ = nullptr;
};

void FormDespesa::montar(QVBoxLayout* corpo) {
    Fabrica& f = app_.fabrica();
    Banco& db = app_.db();

    // A linha do boleto vem primeiro: colada ali, ela preenche o resto do formulário. Rótulo, campo
    // e o que a linha traz (ou o que há de errado nela) dividem uma linha só, para o formulário
    // continuar cabendo numa tela baixa.
    auto* topo = new QWidget(janela_);
    topo->setObjectName(QStringLiteral("moldura_linha_boleto"));
    auto* ht = new QHBoxLayout(topo);
    ht->setContentsMargins(0, 0, 0, 0);
    auto* rotulo_linha = rotulo(topo, QStringLiteral("Linha digitável ou código de barras"), 9, false, COR_TEXTO_FRACO);
    ht->addWidget(rotulo_linha);
    linha_ = new QLineEdit(topo);
    linha_->setObjectName(QStringLiteral("campo_linha_digitavel"));
    linha_->setFont(fonte(10));
    linha_->setPlaceholderText(QStringLiteral("Cole a linha do boleto, o código de barras ou o Pix copia e cola"));
    rotulo_linha->setBuddy(linha_);
    ht->addWidget(linha_, 3);
    resumo_linha_ = rotulo(topo, {}, 9, true, COR_TEXTO_FRACO);
    resumo_linha_->setObjectName(QStringLiteral("resumo_linha_digitavel"));
    resumo_linha_->setWordWrap(true);
    // With the horizontal policy set to Ignored, a long message doesn't widen the dialog: the
    // label takes the width the layout gives it and wraps the text.
    resumo_linha_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ht->addWidget(resumo_linha_, 2);
    // O campo fica fora da grade do botão de salvar: Enter nele salva do mesmo jeito.
    anexar_acao_enter(linha_, [this] { salvar(); });
    corpo->addWidget(topo);

    auto* area = new QWidget(janela_);
    area->setObjectName(QStringLiteral("grade_despesa"));
    grade_ = new QGridLayout(area);
    {
        // A linha de cima começa e termina onde a grade começa e termina.
        int esquerda = 0, cima = 0, direita = 0, baixo = 0;
        grade_->getContentsMargins(&esquerda, &cima, &direita, &baixo);
        ht->setContentsMargins(esquerda, 0, direita, 0);
    }
    corpo->addWidget(area);
    corpo->addStretch(1);

    // The names are read once here for the first filling of the combos. The related card list is
    // rebuilt later by atualizar_cartoes; the account lists and the list of cards used for payment
    // keep what was read now.
    QStringList tipos;
    for (std::string_view t : TIPOS_DESPESA) tipos << q(t);
    std::vector<std::string> nomes_cartoes;
    for (const Cartao& c : db.listar_cartoes()) nomes_cartoes.push_back(c.nome);
    std::vector<std::string> nomes_contas;
    for (const Conta& c : db.listar_saldos()) nomes_contas.push_back(c.nome);
    QStringList formas;
    for (std::string_view t : FORMAS_PAGAMENTO) formas << q(t);

    nome_ = f.entry(area, QStringLiteral("Nome"), 0, 0, 34);
    nome_->setObjectName(QStringLiteral("campo_nome"));
    categoria_ = f.combo(area, QStringLiteral("Categoria"), tipos, 0, 1);
    categoria_->setObjectName(QStringLiteral("campo_categoria"));
    total_ = f.entry_dinheiro(area, QStringLiteral("Valor total"), 0, 2);
    total_->setObjectName(QStringLiteral("campo_total"));
    pago_ = f.entry_dinheiro(area, QStringLiteral("Valor já pago"), 2, 0);
    pago_->setObjectName(QStringLiteral("campo_pago"));
    venc_ = f.entry(area, QStringLiteral("Vencimento"), 2, 1, 22, true);
    venc_->setObjectName(QStringLiteral("campo_vencimento"));
    // The extra blank entry lets the expense have no card. The text can also be typed freely,
    // which is why atualizar_cartoes ranks the options by it and salvar trims it before use.
    cartao_ = f.combo(area, QStringLiteral("Cartão relacionado obrigatório se categoria for Cartão"),
                      lista(nomes_cartoes, {QString()}), 2, 2, 22, true);
    cartao_->setObjectName(QStringLiteral("campo_cartao"));
    juros_ = f.entry(area, QStringLiteral("Juros ao dia % (sem cartão)"), 4, 0, 14);
    juros_->setObjectName(QStringLiteral("campo_juros"));
    limite_ = rotulo(area, QStringLiteral("Escolha um cartão para ver o limite disponível."), 9, true, COR_TEXTO_FRACO);
    limite_->setObjectName(QStringLiteral("linha_limite"));
    limite_->setWordWrap(true);
    limite_->setMaximumWidth(620);
    grade_->addWidget(limite_, 5, 1);
    // The callback given to popup_cartao may run after this form has been closed. QPointer becomes
    // null when the form is destroyed, so the callback can leave without touching dead widgets;
    // capturing plain this there would not give that protection.
    QPointer<FormDespesa> eu(this);
    auto* criar = f.botao(
        area, QStringLiteral("+ Criar cartão"),
        [this, eu] {
            popup_cartao(app_, std::nullopt, {}, [eu](const std::string& cartao, const std::string&) {
                FormDespesa* form = eu.data();
                if (!form) return;
                // Changing the text already triggers atualizar_cartoes through editTextChanged,
                // but Qt emits nothing when the text stays the same. If the person had typed the
                // name before creating the card, the explicit call below is what brings the new
                // card into the list and its limit into the line.
                form->cartao_->setEditText(q(cartao));
                form->atualizar_cartoes();
            });
            // Reads the cards again half a second after popup_cartao returns, whether or not the
            // callback has run. With this as the context object, Qt drops the call if the form is
            // destroyed before the time is up.
            QTimer::singleShot(500, this, [this] { atualizar_cartoes(); });
        },
        COR_VERDE);
    criar->setObjectName(QStringLiteral("botao_criar_cartao"));
    grade_->addWidget(criar, 5, 2);
    dica_ = rotulo(area,
                   QStringLiteral("Sem cartão: usa o juros ao dia. Com cartão: usa juros mensal da fatura; se for "
                                  "parcelado, usa juros parcelado/mês."),
                   9, true, COR_AZUL);
    grade_->addWidget(dica_, 6, 0, 1, 3);
    // The heading belongs to new expenses, so titulo_pagamento_ stays null on edit and
    // atualizar_pagamento checks it.
    if (adicionando()) {
        titulo_pagamento_ =
            rotulo(area, QStringLiteral("Pagamento parcial / valor já pago"), 10, true, COR_DOURADO_CLARO);
        titulo_pagamento_->setObjectName(QStringLiteral("titulo_pagamento"));
        grade_->addWidget(titulo_pagamento_, 7, 0, 1, 3);
    }
    forma_ = f.combo(area, QStringLiteral("Como foi pago o valor já pago?"), formas, 8, 0);
    forma_->setObjectName(QStringLiteral("campo_forma_pago"));
    conta_usada_ = f.combo(area, QStringLiteral("Conta usada"), lista(nomes_contas, {QString()}), 8, 1, 22, true);
    conta_usada_->setObjectName(QStringLiteral("campo_conta_usada"));
    cartao_usado_ = f.combo(area, QStringLiteral("Cartão usado"), lista(nomes_cartoes), 8, 2);
    cartao_usado_->setObjectName(QStringLiteral("campo_cartao_usado"));

    auto* moldura = new QGroupBox(QStringLiteral("Parcelamento"), area);
    moldura->setFont(fonte(10, true));
    moldura->setStyleSheet(QStringLiteral("QGroupBox { color: %1; }").arg(qcor(COR_TEXTO)));
    auto* gp = new QGridLayout(moldura);
    parcelado_ = new QCheckBox(QStringLiteral("Despesa parcelada (com ou sem cartão)"), moldura);
    parcelado_->setObjectName(QStringLiteral("campo_parcelado"));
    gp->addWidget(parcelado_, 1, 0);
    parcelas_ = f.entry(moldura, QStringLiteral("Quantidade de parcelas"), 0, 1, 12);
    parcelas_->setObjectName(QStringLiteral("campo_parcelas"));
    estimativa_ = rotulo(moldura, {}, 9, true, COR_DOURADO_CLARO);
    estimativa_->setObjectName(QStringLiteral("linha_estimativa"));
    estimativa_->setWordWrap(true);
    gp->addWidget(estimativa_, 2, 0, 1, 3);
    grade_->addWidget(moldura, 10, 0, 1, 3);
    permanente_ = new QCheckBox(QStringLiteral("Despesa permanente / recorrente"), area);
    permanente_->setObjectName(QStringLiteral("campo_permanente"));
    grade_->addWidget(permanente_, 11, 0, 1, 3);
    conta_vinculada_ = f.combo(area, QStringLiteral("Conta vinculada (opcional -- de qual conta é essa dívida)"),
                               lista(nomes_contas, {QString()}), 12, 0, 22, true);
    conta_vinculada_->setObjectName(QStringLiteral("campo_conta_vinculada"));
    auto* salvar_b = f.botao(
        area, QStringLiteral("Salvar despesa"), [this] { salvar(); }, COR_LARANJA);
    salvar_b->setObjectName(QStringLiteral("botao_salvar_despesa"));
    grade_->addWidget(salvar_b, 14, 0, Qt::AlignLeft);

    // Valores iniciais.
    if (despesa_) {
        const Despesa& d = *despesa_;
        nome_->setText(q(d.nome));
        // A stored category outside TIPOS_DESPESA is shown as "Boleto". Since salvar takes the
        // category from the combo, saving the form then writes "Boleto" in its place.
        const bool conhecida =
            std::find(TIPOS_DESPESA.begin(), TIPOS_DESPESA.end(), std::string_view(d.categoria)) != TIPOS_DESPESA.end();
        categoria_->setCurrentText(conhecida ? q(d.categoria) : QStringLiteral("Boleto"));
        total_->setText(texto_numero(d.valor_total));
        pago_->setText(texto_numero(d.valor_pago));
        venc_->setText(q(iso_para_br(d.vencimento.value_or(""))));
        // The daily interest comes from the store's own calculation over the whole expense, not
        // from a field copied straight into the form.
        juros_->setText(texto_numero(Banco::juros_dia_despesa(d)));
        cartao_->setEditText(q(d.cartao_nome.value_or("")));
        permanente_->setChecked(d.permanente);
        parcelado_->setChecked(d.parcelado);
        parcelas_->setText(QString::number(d.parcelas_total));
        conta_vinculada_->setEditText(q(d.conta_vinculada));
        linha_->setText(q(d.linha_digitavel));
        // Just the summary is wanted here: with false, the saved name, category, amount and due
        // date stay as loaded, even where the line says something else. Passing true would replace
        // values the person may have corrected by hand before saving.
        ler_linha(false);
    } else {
        categoria_->setCurrentText(QStringLiteral("Boleto"));
        pago_->setText(QStringLiteral("0"));
        venc_->setText(q(iso_para_br(hoje_iso())));
        juros_->setText(QStringLiteral("0"));
        cartao_->setEditText({});
        parcelas_->setText(QStringLiteral("1"));
        conta_vinculada_->setEditText({});
    }
    forma_->setCurrentText(QStringLiteral("Saldo em conta"));
    // Suggests the first account of the list; with no accounts the field starts empty, and ou_nada
    // turns that into no account on saving.
    conta_usada_->setEditText(nomes_contas.empty() ? QString() : q(nomes_contas.front()));

    // The fields were filled before any signal was connected, so nothing has reacted to them yet
    // and these calls bring the form into a consistent state once. atualizar_cartoes ends in
    // atualizar_limite, which needs no call of its own. atualizar_parcelas is left out on purpose
    // of order: it would set the checkbox from the number and override the saved parcelado.
    atualizar_categoria();
    atualizar_pagamento();
    atualizar_cartoes();
    atualizar_estimativa();

    // Connected after the initial setText, so that opening a saved expense doesn't run the version
    // that fills the fields.
    connect(linha_, &QLineEdit::textChanged, this, [this] { ler_linha(true); });
    // The expense name serves as the search term for cards while the card field is empty, so a new
    // name can change their order.
    connect(nome_, &QLineEdit::textChanged, this, [this] { atualizar_cartoes(); });
    connect(categoria_, &QComboBox::currentTextChanged, this, [this] {
        atualizar_categoria();
        atualizar_cartoes();
    });
    // The total enters both the limit line, refreshed at the end of atualizar_cartoes, and the
    // installment estimate.
    connect(total_, &QLineEdit::textChanged, this, [this] {
        atualizar_cartoes();
        atualizar_estimativa();
    });
    // The amount paid changes which payment fields are visible and how much is charged to the
    // limit. The estimate works from the total alone, so it isn't redone.
    connect(pago_, &QLineEdit::textChanged, this, [this] {
        atualizar_pagamento();
        atualizar_cartoes();
    });
    connect(cartao_, &QComboBox::editTextChanged, this, [this] {
        atualizar_cartoes();
        atualizar_estimativa();
    });
    // For a new expense with a card this date is the purchase date, which decides the invoice
    // named in the limit line; nothing else shown depends on it.
    connect(venc_, &QLineEdit::textChanged, this, [this] { atualizar_limite(); });
    connect(forma_, &QComboBox::currentTextChanged, this, [this] { atualizar_pagamento(); });
    // The order matters: the estimate reads the checkbox that atualizar_parcelas has just set, and
    // that change is made with signals blocked, so it would not refresh the estimate by itself.
    connect(parcelas_, &QLineEdit::textChanged, this, [this] {
        atualizar_parcelas();
        atualizar_estimativa();
    });
    connect(parcelado_, &QCheckBox::toggled, this, [this] { atualizar_estimativa(); });
}

// Lê a linha do campo e diz o que ela traz; com preencher, põe valor, vencimento, nome e categoria
// nos campos (todos continuam editáveis). Um nome digitado pela pessoa fica; só um campo vazio ou
// com o nome sugerido por uma linha anterior recebe o novo. Uma linha que não confere não mexe em
// nada: a mensagem diz o que está errado.
void FormDespesa::ler_linha(bool preencher) {
    // An emptied field just clears the summary. Whatever an earlier line put in the other fields
    // stays there, and its record stays active, so the next line can still recognise and replace
    // it.
    if (aparar(s(linha_->text())).empty()) {
        resumo_linha_->clear();
        return;
    }
    try {
        // Throws when the line can't be accepted. Since this comes before the first setText, a
        // refused line leaves the other fields as they were.
        const Cobranca c = ler_cobranca(s(linha_->text()), hoje());
        QStringList partes;
        // The amount comes in whole cents and is divided by 100: 12345 becomes 123.45. An absent
        // amount is an empty optional and gets a message of its own rather than appearing as zero.
        if (c.valor_centavos)
            partes << QStringLiteral("valor %1").arg(qd(static_cast<double>(*c.valor_centavos) / 100.0));
        else
            partes << QStringLiteral("sem valor na linha (digite o valor total)");
        if (c.vencimento)
            partes << QStringLiteral("vence %1").arg(q(iso_para_br(formatar_iso(*c.vencimento))));
        else if (c.tipo != TipoCobranca::pix)
            partes << QStringLiteral("sem vencimento na linha (confira a data)");
        QString titulo = q(c.nome_sugerido);
        if (c.tipo == TipoCobranca::pix && !c.cidade.empty()) titulo += QStringLiteral(" (%1)").arg(q(c.cidade));
        linha(resumo_linha_, titulo + QStringLiteral(": ") + partes.join(QStringLiteral(", ")) + QLatin1Char('.'),
              COR_VERDE);
        // The summary above is shown in both modes; from here on the form's fields are written.
        if (!preencher) return;
        const QString atual = nome_->text().trimmed();
        // The comparison uses the previous suggestion, so nome_sugerido_ may be updated just after
        // it. If the last line suggested "Loja A" and the field still says "Loja A", the new
        // suggestion replaces it; if the person changed it to "Presente", that stays.
        if (atual.isEmpty() || atual == nome_sugerido_) nome_->setText(q(c.nome_sugerido));
        nome_sugerido_ = q(c.nome_sugerido);
        categoria_->setCurrentText(q(c.categoria));
        por_da_linha(total_,
                     c.valor_centavos
                         ? std::optional<QString>(texto_virgula(static_cast<double>(*c.valor_centavos) / 100.0))
                         : std::nullopt,
                     total_da_linha_);
        // Written in the day-first format the field uses, because salvar and atualizar_limite read
        // it back through data_br_para_iso.
        por_da_linha(venc_,
                     c.vencimento ? std::optional<QString>(q(iso_para_br(formatar_iso(*c.vencimento)))) : std::nullopt,
                     venc_da_linha_);
    } catch (...) {
        // Enquanto os números ainda estão sendo digitados a mensagem só conta quantos há.
        const bool digitando = linha_incompleta(s(linha_->text()));
        linha(resumo_linha_, q(texto_da_falha(app_, "ler a linha digitável", std::current_exception())),
              digitando ? COR_TEXTO_FRACO : COR_VERMELHO);
    }
}

// Uma linha sem valor (ou sem vencimento) não deixa no campo o que uma linha anterior pôs ali: a
// pessoa que cola outro boleto, ou digita a linha e passa pelos 44 números que por acaso formam um
// código de barras, não pode salvar o valor de outra cobrança. O campo volta ao que tinha antes da
// linha; o que a pessoa digitou depois fica.
void FormDespesa::por_da_linha(QLineEdit* campo, const std::optional<QString>& novo, PostoPelaLinha& p) {
    // True while the field still has exactly what the last line wrote. Only then may it be
    // restored; any other text counts as the person's and becomes the new antes. Example: the
    // total is "10", a line puts "150,00" and the next has no amount: the field returns to "10".
    // Had the person typed "200" in between, "200" would stay. Two lines with amounts in a row
    // keep the first antes, "10", not the amount of the first line.
    const bool ainda_da_linha = p.ativo && campo->text() == p.posto;
    if (!ainda_da_linha) p.antes = campo->text();
    if (novo) {
        // setText emits textChanged, so the limit and the estimate follow the new value without a
        // call here.
        campo->setText(*novo);
        p.posto = *novo;
        p.ativo = true;
        return;
    }
    if (ainda_da_linha) campo->setText(p.antes);
    p.ativo = false;
}

void FormDespesa::atualizar_categoria() {
    // Hides what doesn't apply to a card expense: daily interest, its hint and the linked account,
    // with their labels. Hiding doesn't clear them: salvar still reads these fields, so their
    // contents must remain readable.
    const bool cartao = eh_cartao(categoria_->currentText());
    for (QWidget* w : {static_cast<QWidget*>(juros_), rotulo_de(4, 0), static_cast<QWidget*>(dica_),
                       static_cast<QWidget*>(conta_vinculada_), rotulo_de(12, 0)})
        if (w) w->setVisible(!cartao);
    // For a new card expense the field takes the purchase date, which salvar turns into the
    // invoice's due date. On edit it already holds a due date, so the label stays "Vencimento".
    if (auto* r = qobject_cast<QLabel*>(rotulo_de(2, 1)))
        r->setText(adicionando() && cartao ? QStringLiteral("Data da compra") : QStringLiteral("Vencimento"));
}

void FormDespesa::atualizar_pagamento() {
    bool mostrar = false;
    try {
        // Text that can't be read yet counts as nothing paid, and the payment fields stay hidden
        // until the number makes sense. Zero hides them too.
        mostrar = parse_valor(s(pago_->text())) > 0;
    } catch (const std::exception&) {
        mostrar = false;
    }
    // The choice in forma_ shows either the account or the card, not both; any form other than
    // "Saldo em conta" leads to the card. The labels are looked up on row 8, where montar placed
    // the three combos.
    const bool conta = forma_->currentText() == QStringLiteral("Saldo em conta");
    if (titulo_pagamento_) titulo_pagamento_->setVisible(mostrar);
    for (QWidget* w : {static_cast<QWidget*>(forma_), rotulo_de(8, 0)}) w->setVisible(mostrar);
    for (QWidget* w : {static_cast<QWidget*>(conta_usada_), rotulo_de(8, 1)}) w->setVisible(mostrar && conta);
    for (QWidget* w : {static_cast<QWidget*>(cartao_usado_), rotulo_de(8, 2)}) w->setVisible(mostrar && !conta);
}

// Cartões em ordem de parecença com o que foi digitado no campo (ou com o nome da despesa).
void FormDespesa::atualizar_cartoes() {
    const QString digitado = cartao_->currentText();
    // What was typed in the card field takes precedence; the expense name is used when that field
    // has nothing to search for.
    std::string termo = normalizar_texto_busca(s(digitado));
    if (termo.empty()) termo = normalizar_texto_busca(s(nome_->text()));
    struct Opcao {
        int rank;
        std::string chave;
        std::string nome;
    };
    std::vector<Opcao> opcoes;
    for (const Cartao& c : app_.db().listar_cartoes()) {
        std::string chave = normalizar_texto_busca(c.nome);
        int rank = 99;
        // 0 is a name starting with the term, 1 a name containing it, 2 the rest. With the term
        // "azul", the keys "azul", "loja azul" and "verde" get 0, 1 and 2. With no term, all keep
        // 99 and the order is alphabetical by key. Cards that don't match stay in the list, so the
        // person can still choose them.
        if (!termo.empty()) rank = chave.starts_with(termo) ? 0 : chave.find(termo) != std::string::npos ? 1 : 2;
        opcoes.push_back({rank, std::move(chave), c.nome});
    }
    std::stable_sort(opcoes.begin(), opcoes.end(), [](const Opcao& a, const Opcao& b) {
        return std::tie(a.rank, a.chave) < std::tie(b.rank, b.chave);
    });
    // The blank first entry is put back on each rebuild, so that "no card" remains a choice.
    QStringList itens{QString()};
    for (const Opcao& o : opcoes) itens << q(o.nome);
    QString texto = digitado;
    // With the card category and an empty field, the best-ranked card is filled in. Clearing the
    // field by hand under that category therefore brings a card back at once; to have none, the
    // category has to change first.
    if (eh_cartao(categoria_->currentText()) && aparar(s(texto)).empty() && !opcoes.empty())
        texto = q(opcoes.front().nome);
    // Replacing the options also rewrites the text, which would move the cursor while someone
    // types in the middle of a name. It is restored when the text is the same; for a name filled
    // in here the old position means nothing.
    const int cursor = cartao_->lineEdit() ? cartao_->lineEdit()->cursorPosition() : 0;
    trocar_opcoes(cartao_, itens, texto);
    if (cartao_->lineEdit() && texto == digitado) cartao_->lineEdit()->setCursorPosition(cursor);
    atualizar_limite();
    // O cartão posto sozinho (sinais bloqueados) muda a taxa da estimativa das parcelas.
    if (texto != digitado) atualizar_estimativa();
}

void FormDespesa::atualizar_limite() {
    const std::string nome = aparar(s(cartao_->currentText()));
    if (nome.empty()) {
        if (eh_cartao(categoria_->currentText())) {
            linha(limite_,
                  QStringLiteral("Categoria Cartão: escolha um cartão relacionado ou clique em '+ Criar cartão'."),
                  COR_VERMELHO);
        } else {
            linha(limite_, QStringLiteral("Escolha um cartão para ver o limite disponível."), COR_TEXTO_FRACO);
        }
        return;
    }
    try {
        // The amount still to be charged to the card, with a floor of zero: total 300 and paid 100
        // give 200, while paying more than the total gives 0 instead of freeing limit.
        const double aberto = std::max(0.0, parse_valor(s(total_->text())) - parse_valor(s(pago_->text())));
        const auto cartao = cartao_por_nome(nome);
        if (!cartao) throw ErroValidacao("Cartão não encontrado.");
        // The id tells the store which expense is being edited, and is empty for a new one. The
        // next line subtracts the open amount in full, so the two calls have to refer to the same
        // expense.
        const LimiteCartao lim = app_.db().limite_cartao(nome, id());
        const double depois = lim.disponivel - aberto;
        QString texto;
        // Just a new expense has a purchase date in the field, so the invoice is previewed only
        // then. An unreadable date throws and ends in the message below; when no invoice can be
        // worked out, the text starts directly with the limit.
        if (adicionando()) {
            const std::string data = data_br_para_iso(s(venc_->text()));
            if (const auto fatura =
                    calcular_vencimento_fatura_para_compra(data, cartao->fechamento, cartao->vencimento))
                texto = QStringLiteral("Cai na fatura que vence %1 | ").arg(q(iso_para_br(*fatura)));
        }
        texto += QStringLiteral("Limite livre: %1 | A lançar: %2 | Após salvar: %3")
                     .arg(qd(lim.disponivel), qd(aberto), qd(depois));
        // Using the limit to the last cent is still green: with 200 free and 200 to charge, the
        // result is 0. Below zero it turns red, but this line doesn't prevent saving.
        linha(limite_, texto, depois >= 0 ? COR_VERDE : COR_VERMELHO);
    } catch (...) {
        // Um valor ainda ilegível é normal enquanto se digita; uma falha inesperada vai para o
        // registro. A linha só diz que o limite não saiu.
        texto_da_falha(app_, "calcular o limite do cartão", std::current_exception());
        linha(limite_, QStringLiteral("Não consegui calcular o limite deste cartão."), COR_VERMELHO);
    }
}

void FormDespesa::atualizar_parcelas() {
    bool marcar = false;
    try {
        marcar = ler_parcelas(parcelas_->text()) > 1;
    } catch (const std::exception&) {
        marcar = false;
    }
    // Without the blocker, the change would emit toggled and run the estimate here as well; the
    // caller already runs it right after. The box follows the number: "3" ticks it, "1" or
    // unreadable text clears it. It can still be changed by hand until the number is edited again.
    const QSignalBlocker b(parcelado_);
    parcelado_->setChecked(marcar);
}

void FormDespesa::atualizar_estimativa() {
    try {
        const int n = ler_parcelas(parcelas_->text());
        // No card, or a name that isn't found, leaves the rate at zero and the total is simply
        // divided.
        double taxa = 0.0;
        if (const auto c = cartao_por_nome(aparar(s(cartao_->currentText())))) taxa = c->juros_parcelado_mes;
        const double total = parse_valor(s(total_->text()));
        if (parcelado_->isChecked() && n > 1) {
            // Compounds the monthly rate over n - 1 months, leaving the first installment's month
            // without interest. Total 1000 in 10 installments at 2% gives 1000 x 1.02^9, about
            // 1195.09, or about 119.51 each. This is a preview: salvar sends the store the total
            // without this interest.
            const double com_juros = total * std::pow(1.0 + taxa / 100.0, n - 1);
            estimativa_->setText(
                QStringLiteral("Estimativa: %1x de %2 | Total com juros: %3 | Juros parcelado: %4% a.m.")
                    .arg(n)
                    .arg(qd(com_juros / n), qd(com_juros), QString::number(taxa, 'f', 2)));
        } else {
            estimativa_->setText(
                QStringLiteral("Marque parcelado pra dividir o valor total automaticamente entre as parcelas."));
        }
    } catch (...) {
        // Valores ainda ilegíveis apagam a estimativa; uma falha inesperada da loja vai também para o
        // registro.
        texto_da_falha(app_, "estimar as parcelas", std::current_exception());
        estimativa_->clear();
    }
}

void FormDespesa::salvar() {
    Banco& db = app_.db();
    // The steps inside report a problem by throwing, and the false that comes back keeps the
    // dialog open with everything typed. The fields are all read before a branch calls the store
    // to write, so unreadable text stops the save with nothing recorded.
    const bool ok = tentar_na_tela(
        app_, janela_,
        [&] {
            std::string venc = data_br_para_iso(s(venc_->text()));
            const double total = parse_valor(s(total_->text()));
            const double pago = parse_valor(s(pago_->text()));
            const int parcelas = ler_parcelas(parcelas_->text());
            const std::string cartao = aparar(s(cartao_->currentText()));
            const std::string conta_vinculada = aparar(s(conta_vinculada_->currentText()));
            const std::string categoria = s(categoria_->currentText());
            const std::string nome = s(nome_->text());
            // Uma linha que não confere não é guardada pela metade: a pessoa corrige ou apaga.
            const std::string linha_digitavel =
                aparar(s(linha_->text())).empty() ? std::string() : ler_cobranca(s(linha_->text()), hoje()).linha;
            if (eh_cartao(categoria_->currentText()) && cartao.empty())
                throw ErroValidacao(
                    "Categoria Cartão exige um cartão relacionado. Escolha um cartão ou clique em '+ Criar cartão'.");
            // A typed name that matches no card leaves this empty: the date isn't moved to an
            // invoice and the monthly rate goes as zero, but the name itself is still sent to the
            // store.
            const auto dados_cartao = cartao.empty() ? std::nullopt : cartao_por_nome(cartao);
            // Restricted to new expenses because an existing one already carries the invoice's due
            // date; converting it again would treat that date as a purchase and could push it to a
            // later invoice.
            if (adicionando() && eh_cartao(categoria_->currentText()) && dados_cartao) {
                // A data digitada é a da compra; a despesa vence com a fatura em que ela cai.
                if (const auto fatura = calcular_vencimento_fatura_para_compra(venc, dados_cartao->fechamento,
                                                                               dados_cartao->vencimento))
                    venc = *fatura;
            }
            // Both conditions are needed, as the box can be ticked by hand with the number at 1;
            // that case is saved as a single expense. An existing expense never enters here, so
            // editing doesn't create a second series.
            if (adicionando() && parcelado_->isChecked() && parcelas > 1) {
                // A loja grava a série inteira ou nada; conferir a compra inteira contra o limite aqui
                // só dá a mesma mensagem antes das outras verificações da série.
                if (!cartao.empty()) db.validar_limite_para_despesa(total, pago, cartao);
                db.adicionar_despesa_parcelada_cartao(nome, categoria.empty() ? "Cartão" : categoria, total, pago, venc,
                                                      "Média", cartao, parcelas, permanente_->isChecked(),
                                                      conta_vinculada, linha_digitavel);
            } else if (despesa_) {
                const double juros = parse_valor(s(juros_->text()));
                // The form has no fields for status, prioridade, parcela_atual and the installment
                // group, so they are passed on from the loaded expense; omitting them would lose
                // what was stored. The monthly installment rate is instead taken from the card as
                // it is now, or zero without one.
                db.atualizar_despesa(despesa_->id,
                                     {.nome = nome,
                                      .categoria = categoria,
                                      .total = total,
                                      .pago = pago,
                                      .venc = venc,
                                      .status = despesa_->status,
                                      .prio = despesa_->prioridade,
                                      .juros = juros,
                                      .cartao = cartao,
                                      .permanente = permanente_->isChecked(),
                                      .parcelado = parcelado_->isChecked(),
                                      .parcelas_total = parcelas,
                                      .parcela_atual = despesa_->parcela_atual,
                                      .grupo_parcelamento = despesa_->grupo_parcelamento.value_or(""),
                                      .juros_parcelado_mes = dados_cartao ? dados_cartao->juros_parcelado_mes : 0.0,
                                      .conta_vinculada = conta_vinculada,
                                      .linha_digitavel = linha_digitavel});
            } else {
                const double juros = parse_valor(s(juros_->text()));
                // Turns blank text into an absent value, so the store can tell "not informed" from
                // a name.
                auto ou_nada = [](const QString& t) {
                    const std::string v = aparar(s(t));
                    return v.empty() ? std::nullopt : std::optional<std::string>(v);
                };
                db.adicionar_despesa({.nome = nome,
                                      .categoria = categoria,
                                      .total = total,
                                      .pago = pago,
                                      .venc = venc,
                                      .status = "Pendente",
                                      .prio = "Média",
                                      .juros = juros,
                                      .cartao = cartao,
                                      .permanente = permanente_->isChecked(),
                                      .forma_pago = ou_nada(forma_->currentText()),
                                      .saldo_pago = ou_nada(conta_usada_->currentText()),
                                      .cartao_pago = ou_nada(cartao_usado_->currentText()),
                                      .conta_vinculada = conta_vinculada,
                                      .linha_digitavel = linha_digitavel});
            }
        },
        "salvar a despesa");
    // After a failure neither the success signal nor the closing happens. On success the list is
    // shown again after the window closes, so it includes what was just saved.
    if (!ok) return;
    app_.positivo();
    janela_->close();
    app_.mostrar_despesas();
}

}  // namespace

// Without an id it opens an empty form; with one, the expense is loaded first and a missing record
// gives an error message and nullptr, before any window is created. Callers must allow for that
// null.
QDialog* popup_despesa(QuilloraApp& app, std::optional<std::int64_t> did) {
    std::optional<Despesa> despesa;
    if (did) {
        despesa = app.db().obter_despesa(*did);
        if (!despesa) {
            app.erro();
            app.dialogos().erro(&app, "Erro", "Despesa não encontrada.");
            return nullptr;
        }
    }
    const Popup p =
        app.fabrica().popup_base(despesa ? QStringLiteral("Editar despesa") : QStringLiteral("Adicionar despesa"));
    p.janela->setObjectName(QStringLiteral("popup_despesa"));
    // The raw pointer isn't kept because the dialog, as QObject parent, owns the form and deletes
    // it. montar has to be called after construction, since the constructor creates no widgets.
    auto* form = new FormDespesa(app, p.janela, std::move(despesa));
    form->montar(p.corpo);
    return p.janela;
}

}  // namespace quillora
