// Formulário de conta/saldo: tipo, titular (com as pessoas da conta de login), banco sugerido
// pelo titular, prévia do título e o pagamento programado.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "core/datas.h"
#include "core/erros.h"
#include "core/texto.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/tela_saldos.h"

namespace quillora {

namespace {

using apoio::q;
using apoio::qd;

using apoio::s;

// The stored number as plain text, the way the form shows it (1500.0, 12.5).
QString numero_simples(double v) {
    // std::to_chars writes the shortest text that reads back as the same double and ignores the
    // locale, so the separator is a point. It adds no terminator, hence the string is built from
    // the two pointers.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // A whole number such as 1500 comes out as "1500" and becomes "1500.0", while "12.5" already
    // has its point and stays. inf and nan contain neither sign, so they are tested separately.
    if (s.find_first_of(".e") == std::string::npos && s.find("inf") == std::string::npos &&
        s.find("nan") == std::string::npos)
        s += ".0";
    return q(s);
}

// Replaces the options of an editable combo and keeps what was typed in it.
void trocar_opcoes(QComboBox* c, const std::vector<std::string>& opcoes) {
    // The text must be read before clear, which also empties the edit field of an editable combo.
    const QString atual = c->currentText();
    // Without the blocker, clear and addItem would emit text changes, and the account summary
    // would be redrawn with an empty or wrong bank halfway through.
    const QSignalBlocker bloqueio(c);
    c->clear();
    for (const auto& o : opcoes) c->addItem(q(o));
    // Adding the first item to an empty combo selects it and writes its text into the field, so
    // the typed text is put back last.
    c->setEditText(atual);
}

}  // namespace

// Builds the whole form in one function. Two lambdas keep it up to date, sugestoes for the bank
// list and atualizar_resumo for the preview line, and a third, salvar, writes the account. Returns
// nullptr if a read fails or sid has no account; otherwise returns the window.
QDialog* popup_saldo(QuilloraApp& app, std::function<void(const std::string&)> callback,
                     std::optional<std::int64_t> sid) {
    std::optional<Conta> conta;
    if (sid) {
        if (!tentar_na_tela(app, &app, [&] { conta = app.db().obter_saldo_por_id(*sid); })) return nullptr;
        // The read itself worked but found no account. This is a separate case from a failed read,
        // which has already returned above.
        if (!conta) {
            app.erro();
            app.dialogos().erro(&app, "Erro", "Conta/saldo não encontrado.");
            return nullptr;
        }
    }
    const bool editando = conta.has_value();
    // As leituras da loja vêm antes de montar a janela: uma falha aqui mostra o erro e não deixa
    // um popup pela metade.
    std::vector<std::string> titulares_contas, bancos_contas;
    if (!tentar_na_tela(app, &app, [&] {
            titulares_contas = app.db().listar_titulares_contas();
            bancos_contas = app.db().listar_bancos_contas();
        }))
        return nullptr;
    Popup p = app.fabrica().popup_base(editando ? QStringLiteral("Editar conta / saldo")
                                                : QStringLiteral("Adicionar conta / saldo"));
    QDialog* janela = p.janela;
    janela->setObjectName(QStringLiteral("popup_saldo"));
    Fabrica& f = app.fabrica();

    // Titulares: os das contas e as pessoas da conta de login, sem repetir, pela chave de busca.
    std::map<std::string, std::string> por_chave;
    // emplace keeps the first entry for a key, so when two names share a search key the spelling
    // used in the accounts wins over the one from the login people. The map also sorts the list by
    // that key.
    for (const auto& n : titulares_contas) por_chave.emplace(normalizar_texto_busca(n), n);
    for (const auto& n : app.nomes_pessoas_da_conta()) por_chave.emplace(normalizar_texto_busca(n), n);
    QStringList titulares;
    for (const auto& [chave, nome] : por_chave) titulares << q(nome);
    QStringList bancos;
    for (const auto& b : bancos_contas) bancos << q(b);
    QStringList tipos;
    for (const auto tp : TIPOS_CONTA) tipos << q(std::string(tp));
    // Uma conta de outro tipo (vinda de uma planilha, por exemplo) mantém o seu tipo na caixa.
    if (editando && !tipos.contains(q(conta->tipo)) && !conta->tipo.empty()) tipos << q(conta->tipo);

    auto* form = new QWidget(janela);
    pintar(form, COR_CARD);
    auto* grade = new QGridLayout(form);
    grade->setContentsMargins(0, 8, 0, 8);
    for (int i = 0; i < 4; ++i) grade->setColumnStretch(i, 1);
    QComboBox* tipo = f.combo(form, QStringLiteral("Tipo da conta"), tipos, 0, 0);
    tipo->setObjectName(QStringLiteral("conta_tipo"));
    QComboBox* titular = f.combo(form, QStringLiteral("Usuário da conta"), titulares, 0, 1, 22, true);
    titular->setObjectName(QStringLiteral("conta_titular"));
    QComboBox* banco = f.combo(form, QStringLiteral("Banco / descrição"), bancos, 0, 2, 22, true);
    banco->setObjectName(QStringLiteral("conta_banco"));
    QLineEdit* saldo = f.entry_dinheiro(
        form, editando ? QStringLiteral("Saldo atual") : QStringLiteral("Saldo inicial/adicionar"), 0, 3);
    saldo->setObjectName(QStringLiteral("conta_saldo"));

    // O título de uma conta de nome comprido é abreviado no meio: o valor do fim fica inteiro.
    auto* resumo = new RotuloValor({}, 10, true, form, 10, Qt::ElideMiddle);
    resumo->setObjectName(QStringLiteral("conta_resumo"));
    pintar(resumo, COR_CARD, COR_DOURADO_CLARO);
    grade->addWidget(resumo, 2, 0, 1, 4);
    auto* dica = new QLabel(QStringLiteral("Fluxo: escolha o tipo, selecione ou digite o usuário da conta, depois "
                                           "informe o banco/descrição e o saldo."),
                            form);
    dica->setFont(fonte(9));
    pintar(dica, COR_CARD, COR_TEXTO_FRACO);
    grade->addWidget(dica, 3, 0, 1, 4);
    auto* programar =
        new QCheckBox(QStringLiteral("Programar próximo pagamento (ex.: holerite) -- credita sozinho no dia"), form);
    programar->setObjectName(QStringLiteral("conta_programar"));
    programar->setFont(fonte(9, true));
    pintar(programar, COR_CARD, COR_TEXTO);
    grade->addWidget(programar, 4, 0, 1, 4);
    QLineEdit* pag_valor = f.entry_dinheiro(form, QStringLiteral("Valor do pagamento"), 5, 0);
    pag_valor->setObjectName(QStringLiteral("conta_pagamento_valor"));
    QLineEdit* pag_data = f.entry(form, QStringLiteral("Data do próximo pagamento"), 5, 1, 22, true);
    pag_data->setObjectName(QStringLiteral("conta_pagamento_data"));
    QLineEdit* pag_desc = f.entry(form, QStringLiteral("Descrição"), 5, 2);
    pag_desc->setObjectName(QStringLiteral("conta_pagamento_descricao"));
    p.corpo->addWidget(form);

    // The starting values are set before any signal is connected, so none of them triggers a
    // handler. The first refresh is made by hand further down.
    if (editando) {
        tipo->setCurrentText(q(conta->tipo.empty() ? std::string("Banco") : conta->tipo));
        titular->setEditText(q(conta->titular_nome));
        // An account without a bank name shows its own name here, so the field does not open
        // blank.
        banco->setEditText(q(conta->banco_nome.empty() ? conta->nome : conta->banco_nome));
        saldo->setText(numero_simples(conta->valor));
        programar->setChecked(conta->proximo_pagamento_ativo);
        // A stored payment of 0 leaves the field blank instead of showing a number.
        if (conta->proximo_pagamento_valor != 0) pag_valor->setText(numero_simples(conta->proximo_pagamento_valor));
        pag_data->setText(q(iso_para_br(conta->proximo_pagamento_data.value_or(""))));
        pag_desc->setText(conta->proximo_pagamento_descricao.empty() ? QStringLiteral("Holerite")
                                                                     : q(conta->proximo_pagamento_descricao));
    } else {
        tipo->setCurrentText(QStringLiteral("Banco"));
        titular->setEditText(QString());
        banco->setEditText(QString());
        saldo->setText(QStringLiteral("0"));
        pag_desc->setText(QStringLiteral("Holerite"));
    }

    // The lambdas outlive this function, so they copy a pointer to the app instead of capturing
    // the local reference. The app has to outlive the window.
    QuilloraApp* pa = &app;
    // Rebuilds the bank options for the current holder and type, and returns them so that the
    // caller can decide whether to change the bank text. With no holder typed it offers the banks
    // of all accounts.
    auto sugestoes = [pa, titular, banco, tipo] {
        const std::string dono = aparar(s(titular->currentText()));
        // Starts empty and is filled inside the optional step, so the code below also works
        // without a query result.
        std::vector<std::string> lista;
        passo_opcional_da_tela(*pa, "sugerir bancos", [&] {
            lista = dono.empty() ? pa->db().listar_bancos_contas() : pa->db().listar_bancos_por_titular(dono);
        });
        // For physical cash the type's own label goes first. Entries with the same search key are
        // removed beforehand, so a list of X, cash, Y becomes cash, X, Y and not one with cash
        // twice.
        if (tipo_dinheiro_fisico(s(tipo->currentText()))) {
            const std::string chave = normalizar_texto_busca(TIPO_DINHEIRO_FISICO);
            std::erase_if(lista, [&](const std::string& b) { return normalizar_texto_busca(b) == chave; });
            lista.insert(lista.begin(), std::string(TIPO_DINHEIRO_FISICO));
        }
        trocar_opcoes(banco, lista);
        return lista;
    };
    // Redraws the preview from the fields and writes nothing to the store. With no title to show,
    // the line is cleared.
    auto atualizar_resumo = [titular, banco, tipo, saldo, resumo] {
        const std::string tp = s(tipo->currentText());
        std::string bc = aparar(s(banco->currentText()));
        if (bc.empty() && tipo_dinheiro_fisico(tp)) bc = std::string(TIPO_DINHEIRO_FISICO);
        const std::string titulo = texto_titulo_conta(aparar(s(titular->currentText())), bc, tp);
        if (titulo.empty()) {
            resumo->definir_texto({});
            return;
        }
        QString valor;
        try {
            // This runs at each keystroke, when a half-typed amount is normal. A parsing failure
            // therefore becomes a short text in the preview instead of an error window.
            valor = qd(parse_valor(s(saldo->text())));
        } catch (const ErroValidacao&) {
            valor = QStringLiteral("valor acima do limite");
        } catch (const std::exception&) {
            valor = QStringLiteral("valor inválido");
        }
        // The three texts go in through a single arg call, which replaces the markers in one pass.
        // With chained calls, a title containing "%2" would be mistaken for a marker.
        resumo->definir_texto(QStringLiteral("%1 • %2 • %3").arg(q(titulo), q(tp), valor));
    };
    sugestoes();
    atualizar_resumo();

    // Typing a holder refreshes the bank options but leaves the bank text alone, since the name
    // may still be incomplete.
    QObject::connect(titular->lineEdit(), &QLineEdit::textEdited, janela, [sugestoes] { sugestoes(); });
    // Picking a holder from the list is a finished choice, so the bank may change too. If the
    // holder's banks are A and B, a field with B stays, while a blank or C becomes A.
    QObject::connect(titular, &QComboBox::activated, janela, [sugestoes, banco] {
        const auto lista = sugestoes();
        // Also guards the front() call below, which is invalid on an empty list.
        if (lista.empty()) return;
        const std::string atual = normalizar_texto_busca(s(banco->currentText()));
        const bool entre = std::any_of(lista.begin(), lista.end(),
                                       [&](const std::string& b) { return normalizar_texto_busca(b) == atual; });
        if (atual.empty() || !entre) banco->setEditText(q(lista.front()));
    });
    QObject::connect(tipo, &QComboBox::currentTextChanged, janela, [sugestoes, banco, tipo] {
        sugestoes();
        // The cash label fills just a blank bank field; a description already typed survives the
        // change of type.
        if (tipo_dinheiro_fisico(s(tipo->currentText())) && aparar(s(banco->currentText())).empty())
            banco->setEditText(q(std::string(TIPO_DINHEIRO_FISICO)));
    });
    QObject::connect(titular, &QComboBox::currentTextChanged, janela, atualizar_resumo);
    QObject::connect(banco, &QComboBox::currentTextChanged, janela, atualizar_resumo);
    QObject::connect(banco, &QComboBox::activated, janela, atualizar_resumo);
    // Connected after the handler that may fill in the bank. Qt calls slots in connection order,
    // so the summary is drawn with the final bank.
    QObject::connect(tipo, &QComboBox::currentTextChanged, janela, atualizar_resumo);
    QObject::connect(saldo, &QLineEdit::textChanged, janela, atualizar_resumo);

    QPointer<QDialog> pj(janela);
    // Captures by copy, because the click comes after this function has returned. sid is
    // dereferenced just when editando is true, and that implies an id was given.
    auto salvar = [pa, pj, sid, editando, callback, tipo, titular, banco, saldo, programar, pag_valor, pag_data,
                   pag_desc] {
        if (!pj) return;
        Banco& b = pa->db();
        const std::string tp = s(tipo->currentText());
        const std::string dono = aparar(s(titular->currentText()));
        const std::string bc = aparar(s(banco->currentText()));
        std::string nome;
        const bool ok = tentar_na_tela(
            *pa, pj,
            [&] {
                const double valor = parse_valor(s(saldo->text()));
                // O pagamento programado é lido antes de gravar a conta: um valor ou uma data
                // ilegível não deixa a conta gravada pela metade.
                const bool ativo = programar->isChecked();
                // With the box unchecked these stay at 0 and empty, and the payment fields are not
                // parsed, so leftover text in them cannot block saving.
                double v_pag = 0.0;
                std::string d_pag;
                if (ativo) {
                    v_pag = parse_valor(s(pag_valor->text()));
                    d_pag = data_br_para_iso(aparar(s(pag_data->text())));
                }
                if (editando)
                    b.atualizar_saldo(*sid, dono, bc, tp, valor);
                else
                    b.adicionar_saldo(dono, bc, tp, valor);
                // The payment below is attached by this name, so it is built by the same function
                // as the preview title. It is also what the callback receives.
                nome = texto_titulo_conta(dono, bc, tp);
                // Needs the box checked, a value above 0 and a date. Checked with a value of 0
                // gives false: an edit then passes false on to the store, while an addition skips
                // the call.
                const bool programado = ativo && v_pag > 0 && !d_pag.empty();
                // Adicionar dinheiro a uma conta que já existe passa pelo mesmo formulário, que não
                // mostra o pagamento dela: sem um pagamento novo, o que estava programado continua.
                // Uma conta nova já nasce sem pagamento programado.
                if (editando || programado)
                    b.definir_pagamento_programado(nome, programado, v_pag, d_pag, s(pag_desc->text()));
            },
            "salvar a conta");
        if (!ok) return;
        pa->positivo();
        pj->close();
        // A given callback takes the place of opening the balances screen. The card form uses it
        // to select the new account while its own window stays open.
        if (callback)
            callback(nome);
        else
            mostrar_tela_saldos(*pa);
    };
    QPushButton* bs = f.botao(janela, editando ? QStringLiteral("Salvar alterações") : QStringLiteral("Salvar conta"),
                              salvar, COR_VERDE);
    bs->setObjectName(QStringLiteral("conta_salvar"));
    p.corpo->addWidget(bs, 0, Qt::AlignLeft);
    p.corpo->addStretch(1);
    return janela;
}

}  // namespace quillora
