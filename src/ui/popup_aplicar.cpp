// Aplicar usando o saldo de uma conta: o popup parte dos valores do formulário da tela, libera só
// os campos do tipo escolhido e grava tudo numa só operação da loja (débito, lote e movimentação
// na mesma transação), então uma recusa deixa o saldo e os lotes como estavam.
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "invest/regras.h"
#include "invest/tesouro.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"
#include "ui/teclado.h"
#include "ui/tela_investimentos_interno.h"
#include "ui/trabalho_em_fundo.h"

namespace quillora {

using namespace apoio;
using namespace invest_ui;

namespace {

using apoio::s;

// Builds the dialog that turns part of an account balance into an investment lot, and stores the
// result. The method fills the fields from the screen's form, then hands three lambdas to Qt: one
// switches fields on and off by type, one keeps ticker and name in step, and one confirms. The
// first two only help while typing. The confirm step reads the widgets afresh, applies its own
// rules by type and ends in a single store call. The two share the type tests and the rate labels,
// so a new type must be handled in both.
QStringList fixas_do_popup(const std::string& tipo) {
    // The comparison is exact, against the normalized type text. A label changed elsewhere but not
    // here falls through to sugestoes_fixas without any error.
    if (tipo == "CDB") return {"CDB Nubank", "CDB Inter", "CDB Caixa", "CDB Banco"};
    if (tipo == "Tesouro Selic / Pós-fixado") return {"Tesouro Selic 2027", "Tesouro Selic 2029"};
    if (tipo == "Tesouro Prefixado / Pré-fixado") return {"Tesouro Prefixado 2029", "Tesouro Prefixado 2032"};
    if (tipo == "Tesouro IPCA+ / Híbrido") return {"Tesouro IPCA+ 2029", "Tesouro IPCA+ 2035"};
    return sugestoes_fixas(tipo);
}

// Turns a parse failure into a validation message that quotes the field's label, so the user knows
// which of several numbers to correct. Exceptions other than ErroValor pass through unchanged.
double numero(const QString& texto, const char* campo) {
    try {
        return parse_valor(s(texto));
    } catch (const ErroValor&) {
        throw ErroValidacao(std::string("Não consegui ler o número em \"") + campo +
                            "\". Digite só o número, por exemplo 1000 ou 1.234,56.");
    }
}

// Same translation as in numero, for dates: the text is trimmed first, and a refused date becomes
// a message with the field's label and the expected format.
std::string data_iso(const QString& texto, const char* campo) {
    try {
        return data_br_para_iso(aparar(s(texto)));
    } catch (const ErroValor&) {
        throw ErroValidacao(std::string("A data em \"") + campo + "\" não é válida. Use dd/mm/aaaa.");
    }
}

}  // namespace

// Returns the dialog, or nullptr when there is nothing to open: the screen is in the middle of an
// edit, the balances could not be listed, or no account has a positive balance. Callers must check
// for null.
QDialog* TelaInvestimentos::aplicar_usando_saldo() {
    if (editando_) {
        app_.dialogos().aviso(&app_, "Atenção",
                              "Para aplicar usando saldo, cancele a edição e lance uma nova aplicação.");
        return nullptr;
    }
    std::vector<Conta> com_saldo;
    if (!tentar_na_tela(
            app_, &app_,
            [&] {
                // Accounts at zero or below are left out, since nothing could be taken from them.
                for (const Conta& c : app_.db().listar_saldos())
                    if (c.valor > 0) com_saldo.push_back(c);
            },
            "listar os saldos"))
        return nullptr;
    // This check also protects contas.front() further down, which needs at least one account in
    // the list.
    if (com_saldo.empty()) {
        app_.dialogos().aviso(&app_, "Atenção", "Cadastre saldo disponível em algum banco antes de investir.");
        return nullptr;
    }
    Fabrica& f = app_.fabrica();
    Popup p = f.popup_base(QStringLiteral("Aplicar usando saldo"));
    QDialog* janela = p.janela;
    janela->setObjectName(QStringLiteral("popup_aplicar_saldo"));
    janela->resize(1120, 620);
    auto* topo =
        rotulo(janela,
               QStringLiteral("Escolha primeiro o tipo. A tela libera apenas os campos necessários para evitar "
                              "erro de cadastro."),
               10, true, COR_DOURADO_CLARO);
    topo->setWordWrap(true);
    p.corpo->addWidget(topo);

    QStringList contas;
    for (const Conta& c : com_saldo) contas << q(c.nome);
    auto* form = new QWidget(janela);
    pintar(form, COR_CARD);
    QComboBox* banco = f.combo(form, QStringLiteral("Banco de origem"), contas, 0, 0, 22, true);
    banco->setObjectName(QStringLiteral("aplicar_banco"));
    banco->setEditText(contas.front());
    QComboBox* tipo = f.combo(form, QStringLiteral("Tipo de investimento"), lista_tipos(), 0, 1);
    tipo->setObjectName(QStringLiteral("aplicar_tipo"));
    // The fields are filled before any signal is connected, so none of these assignments triggers
    // the lambdas below. The explicit call to configurar_por_tipo later makes up for that.
    tipo->setCurrentText(tipo_->currentText());
    QLineEdit* nome = f.entry(form, QStringLiteral("Nome / descrição"), 0, 2);
    nome->setObjectName(QStringLiteral("aplicar_nome"));
    nome->setText(nome_->text().trimmed());
    QComboBox* ticker = f.combo(form, QStringLiteral("Ativo / ticker"), {}, 0, 3, 22, true);
    ticker->setObjectName(QStringLiteral("aplicar_ticker"));
    ticker->setEditText(q(codigo_normalizado(s(ticker_->currentText()))));
    QLineEdit* valor = f.entry_dinheiro(form, QStringLiteral("Valor aplicado"), 2, 0);
    valor->setObjectName(QStringLiteral("aplicar_valor"));
    // An untouched 0 does not pass for an amount: the confirm step refuses a value that is not
    // above zero.
    valor->setText(valor_->text().trimmed().isEmpty() ? QStringLiteral("0") : valor_->text());
    QLineEdit* data = f.entry(form, QStringLiteral("Data da aplicação"), 2, 1, 22, true);
    data->setObjectName(QStringLiteral("aplicar_data"));
    data->setText(data_->text().trimmed().isEmpty() ? q(iso_para_br(hoje_iso())) : data_->text());
    QLineEdit* qtd = f.entry(form, QStringLiteral("Quantidade/cotas"), 2, 2);
    qtd->setObjectName(QStringLiteral("aplicar_quantidade"));
    qtd->setText(qtd_->text().trimmed().isEmpty() ? QStringLiteral("0") : qtd_->text());
    QComboBox* rent = f.combo(form, QStringLiteral("Rentabilidade"), lista_rentabilidades(), 4, 0);
    rent->setObjectName(QStringLiteral("aplicar_rentabilidade"));
    rent->setCurrentText(rent_->currentText().isEmpty() ? QStringLiteral("% do CDI") : rent_->currentText());
    QLineEdit* taxa = f.entry(form, QStringLiteral("Taxa/percentual"), 4, 1);
    taxa->setObjectName(QStringLiteral("aplicar_taxa"));
    taxa->setText(taxa_->text().trimmed().isEmpty() ? QStringLiteral("100") : taxa_->text());
    QLineEdit* venc = f.entry(form, QStringLiteral("Vencimento"), 4, 2, 22, true);
    venc->setObjectName(QStringLiteral("aplicar_vencimento"));
    venc->setText(venc_->text());
    QLineEdit* obs = f.entry(form, QStringLiteral("Observação"), 4, 3);
    obs->setObjectName(QStringLiteral("aplicar_observacao"));
    obs->setText(obs_->text());
    if (auto* g = qobject_cast<QGridLayout*>(form->layout()))
        for (int c = 0; c < 4; ++c) g->setColumnStretch(c, 1);
    p.corpo->addWidget(form);

    auto* caixa_dica = new QFrame(janela);
    pintar(caixa_dica, COR_CARD_2, {}, COR_BORDA);
    auto* vd = new QVBoxLayout(caixa_dica);
    auto* dica = rotulo(caixa_dica, {}, 9, false, COR_TEXTO, COR_CARD_2);
    dica->setObjectName(QStringLiteral("aplicar_dica"));
    dica->setWordWrap(true);
    vd->addWidget(dica);
    p.corpo->addWidget(caixa_dica);

    // The lambdas run after this method has returned, so they capture this pointer and the widget
    // pointers by value. Capturing locals by reference would leave them dangling.
    QuilloraApp* app = &app_;
    // Um campo de data vem numa moldura com o botão do calendário: os dois ligam e desligam juntos.
    auto em_campo = [form](QWidget* w, bool sim) {
        // Qt keeps a child disabled while its parent is, so enabling the field without its frame
        // would have no effect.
        if (w->parentWidget() != form) w->parentWidget()->setEnabled(sim);
        w->setEnabled(sim);
    };
    // Runs once at opening and again on each change of type. It reloads the ticker suggestions,
    // decides which fields accept input, and puts in the rate texts and the hint that go with the
    // type.
    auto configurar_por_tipo = [app, tipo, ticker, qtd, rent, taxa, venc, dica, em_campo] {
        const std::string tp = normalizar_tipo_investimento(s(tipo->currentText()));
        const QStringList sugestoes = sugestoes_ticker(*app, tp, fixas_do_popup(tp));
        trocar_opcoes(ticker, sugestoes, ticker->currentText());
        const bool variavel = eh_renda_variavel(tp);
        em_campo(ticker, variavel);
        em_campo(qtd, variavel);
        // Only a CDB lets the user choose how it yields. For the other types the confirm step
        // stores a fixed label and does not read this combo.
        em_campo(rent, tp == "CDB");
        em_campo(taxa, tp == "CDB" || eh_tesouro(tp));
        em_campo(venc, tp == "CDB" || eh_tesouro(tp));
        if (variavel) {
            // This text and the 0 below are for display: on confirming, a variable-income lot gets
            // its label from a constant and its rate stays at 0.
            rent->setCurrentText(QStringLiteral("Cotação online"));
            taxa->setText(QStringLiteral("0"));
            if (ticker->currentText().trimmed().isEmpty() && !sugestoes.isEmpty())
                ticker->setEditText(sugestoes.front());
            dica->setText(
                QStringLiteral("Bolsa/FII/ETF/BDR/cripto: selecione somente o ticker deste tipo, informe "
                               "quantidade/cotas, valor aplicado e data. O app atualiza por cotação online "
                               "quando possível."));
        } else if (eh_tesouro(tp)) {
            rent->setCurrentText(QStringLiteral("Tesouro Direto online"));
            // O "100" do CDB não passa por taxa contratada de 100% a.a. (sem o título achado, o lote
            // renderia isso em vez de a aplicação pedir a taxa).
            const QString tx = taxa->text().trimmed();
            if (tx.isEmpty() || tx == QStringLiteral("100")) taxa->setText(QStringLiteral("0"));
            dica->setText(
                QStringLiteral("Tesouro: informe o título ou ano, valor e data. O app tenta buscar taxa "
                               "contratada; se não encontrar, digite a taxa manualmente. IOF até 30 dias e "
                               "IR regressivo são estimados."));
        } else if (tp == "CDB") {
            // When the type changes to CDB, the combo may still hold a label from the previous
            // type. One that rentabilidade_de_cdb rejects is replaced, while a valid choice is
            // kept.
            if (!rentabilidade_de_cdb(rent->currentText())) rent->setCurrentText(QStringLiteral("% do CDI"));
            if (taxa->text().trimmed().isEmpty()) taxa->setText(QStringLiteral("100"));
            dica->setText(
                QStringLiteral("CDB: escolha apenas opções de renda fixa. Para 100% do CDI digite 100; para "
                               "114,5% do CDI digite 114,5; para 14,5% ao ano escolha '% ao ano' e digite "
                               "14,5."));
        } else {
            rent->setCurrentText(QStringLiteral("Manual"));
            dica->setText(
                QStringLiteral("Outro/manual: controle pelo valor aplicado e observação. Revise regras "
                               "fiscais antes de declarar."));
        }
    };
    struct Estado {
        // True while the lambda below is writing to the fields. Those writes emit the same signals
        // that call it, and without the flag it would re-enter itself.
        bool normalizando = false;
        std::string nome_automatico;  // o nome que o ticker pôs sozinho (segue o ticker enquanto igual)
    };
    // Each connect stores its own copy of the lambda. The shared pointer makes both copies see the
    // same flag and the same automatic name; a plain captured struct would be duplicated and drift
    // apart.
    auto estado = std::make_shared<Estado>();
    // Runs on each edit of name or ticker, for variable income only. A filled ticker leads and may
    // supply the name; with an empty ticker, a name that looks like a code fills both fields.
    auto normalizar_popup_ativo = [tipo, nome, ticker, estado] {
        if (estado->normalizando || !eh_renda_variavel(normalizar_tipo_investimento(s(tipo->currentText())))) return;
        estado->normalizando = true;
        const std::string tk = aparar(s(ticker->currentText()));
        const std::string n = aparar(s(nome->text()));
        if (!tk.empty()) {
            const std::string novo = codigo_normalizado(tk);
            // Writes only on a real difference, because setting the text moves the cursor to the
            // end and would disturb someone typing in the middle.
            if (q(novo) != ticker->currentText()) ticker->setEditText(q(novo));
            // Say the normalized code is ABCD3 and the name is empty: the name becomes ABCD3 and
            // is remembered. If the ticker changes to ABCD4, the name still equals the remembered
            // one and follows. Once the user types "Reserva", it differs and is left alone.
            // Clearing the name brings the code back.
            if (n.empty() || n == estado->nome_automatico) {
                nome->setText(q(novo));
                estado->nome_automatico = novo;
            }
        } else {
            const std::string codigo = codigo_normalizado(n);
            if (parece_ticker(codigo)) {
                ticker->setEditText(q(codigo));
                nome->setText(q(codigo));
                estado->nome_automatico = codigo;
            }
        }
        estado->normalizando = false;
    };
    // With janela as context object, Qt drops these connections when the dialog is destroyed, so
    // the lambdas do not run on deleted widgets.
    QObject::connect(tipo, &QComboBox::currentTextChanged, janela, configurar_por_tipo);
    QObject::connect(nome, &QLineEdit::textChanged, janela, normalizar_popup_ativo);
    QObject::connect(ticker, &QComboBox::editTextChanged, janela, normalizar_popup_ativo);
    // Must come after the connections: if this first run puts a suggestion in an empty ticker, the
    // change signal carries it on to an empty name.
    configurar_por_tipo();

    // Both pointers turn null if the object is destroyed, which lets the confirm step notice that
    // the dialog or the screen has gone.
    QPointer<QDialog> pj(janela);
    QPointer<TelaInvestimentos> tela(this);
    // Checks everything first, then stores, then refreshes the screen. Any exception thrown on the
    // way skips the store call, because that call is the last step of the guarded block.
    auto confirmar_aplicacao = [app, pj, tela, banco, tipo, nome, ticker, valor, data, qtd, rent, taxa, venc, obs] {
        if (!pj) return;
        // Declared outside the guarded block because the closing message needs the account and the
        // amount.
        std::string conta;
        double v = 0;
        const bool ok = tentar_na_tela(
            *app, pj,
            [&] {
                Banco& b = app->db();
                conta = s(banco->currentText());
                // The account is looked up again by the text in the combo, so a name that matches
                // no account is refused and the balance is the current one, not the one listed at
                // opening.
                const auto origem = b.obter_saldo_por_nome(conta);
                if (!origem) throw ErroValidacao("Banco de origem não encontrado.");
                v = numero(valor->text(), "Valor aplicado");
                // Written as a negation so that NaN is refused too; v <= 0 would let it through.
                // The quantity and rate tests below use the same form.
                if (!(v > 0)) throw ErroValidacao("Digite o valor aplicado para descontar do saldo.");
                // The margin absorbs floating-point residue when the whole balance is used. With
                // 100.00 available, 100.00005 passes and 100.01 is refused.
                if (v > origem->valor + 0.0001)
                    throw ErroValidacao("Saldo insuficiente em " + conta + ". Disponível: " + dinheiro(origem->valor));
                std::string d = data_iso(data->text(), "Data da aplicação");
                if (d.empty()) d = hoje_iso();
                // ISO dates sort as text in calendar order, so a string comparison is enough:
                // "2024-02-10" is greater than "2024-02-09". Today itself is accepted.
                if (d > hoje_iso()) throw ErroValidacao("A data da aplicação não pode ser maior que hoje.");
                // Um campo que o tipo desligou não entra no lote: o que sobrou nele de outro tipo
                // (o ticker de um FII, as cotas digitadas, um vencimento) fica de fora.
                const std::string tp = normalizar_tipo_investimento(s(tipo->currentText()));
                const bool variavel = eh_renda_variavel(tp);
                // The date is parsed only for types that have a maturity, so an invalid leftover
                // in this field cannot block a share or a manual lot.
                std::string vencimento = tp == "CDB" || eh_tesouro(tp) ? data_iso(venc->text(), "Vencimento") : "";
                std::string n = aparar(s(nome->text()));
                std::string c = variavel ? codigo_normalizado(s(ticker->currentText())) : "";
                double quantidade = variavel ? numero(qtd->text(), "Quantidade/cotas") : 0.0;
                std::string rt;
                double tx = 0;
                if (variavel) {
                    // The code falls back to the name, and just below the name falls back to the
                    // code. Filling in either one is enough.
                    if (c.empty()) c = codigo_normalizado(n);
                    if (c.empty()) throw ErroValidacao("Selecione ou digite o ticker/código do ativo.");
                    if (n.empty()) n = c;
                    if (!(quantidade > 0))
                        throw ErroValidacao("Para bolsa/FII/ETF/BDR/cripto, informe a quantidade/cotas.");
                    rt = "Cotação online";
                } else if (tp == "CDB") {
                    if (n.empty()) n = "CDB";
                    // The quantity arrives here as 0 because the field is off for this type. It
                    // becomes 1, so the average price equals the whole amount applied.
                    if (!(quantidade > 0)) quantidade = 1;
                    rt = rentabilidade_de_cdb(rent->currentText()) ? s(rent->currentText()) : "% do CDI";
                    tx = numero(taxa->text(), "Taxa/percentual");
                } else if (eh_tesouro(tp)) {
                    const std::string venc_texto = aparar(s(venc->text()));
                    if (n.empty()) n = venc_texto.empty() ? "Tesouro" : venc_texto;
                    // Zero units makes the average price below come out as 0 as well.
                    quantidade = 0;
                    rt = "Tesouro Direto online";
                    tx = numero(taxa->text(), "Taxa/percentual");
                    std::optional<TituloTesouro> titulo;
                    // The search gets plain strings copied beforehand, so the work passed to
                    // esperar_em_fundo does not read the widgets. The result is used right after
                    // the call, which therefore has to wait for the work to finish.
                    const std::string nome_busca = n;
                    esperar_em_fundo(
                        pj, QStringLiteral("Buscando Tesouro"), QStringLiteral("Buscando título e taxa do Tesouro"),
                        QStringLiteral("Consultando cache/local e internet. Se não encontrar, o app vai "
                                       "pedir a taxa manual."),
                        QSize(520, 180), [&] {
                            // Sem resposta da rede ou do cache, conta como não encontrado.
                            if (!passo_opcional_da_tela(*app, "buscar o título do Tesouro", [&] {
                                    titulo = b.buscar_taxa_tesouro_contratada(tp, nome_busca, venc_texto, d);
                                }))
                                titulo.reset();
                        });
                    if (titulo) {
                        // A rate found above zero wins over the typed one: typed 5 and found 6.2
                        // stores 6.2. Otherwise the typed rate stays.
                        if (titulo->taxa > 0) tx = titulo->taxa;
                        // The opposite priority applies to maturity: a typed date is kept, and the
                        // title's date only fills a gap. If it is not in the Brazilian format, it
                        // is stored as received.
                        if (vencimento.empty()) {
                            try {
                                vencimento = data_br_para_iso(titulo->vencimento);
                            } catch (const ErroValor&) {
                                vencimento = titulo->vencimento;
                            }
                        }
                        // The widget is tested rather than n, because n may already hold the
                        // "Tesouro" or maturity fallback. Other names typed by the user are kept.
                        if (aparar(s(nome->text())).empty() || so_ano(n)) n = titulo->nome + " " + titulo->vencimento;
                    } else if (!(tx > 0)) {
                        throw ErroValidacao(
                            "Não achei automaticamente a taxa contratada desse Tesouro. Digite a taxa manualmente em "
                            "Taxa/percentual.");
                    }
                } else {
                    if (n.empty()) n = tp;
                    if (!(quantidade > 0)) quantidade = 1;
                    rt = "Manual";
                    tx = numero(taxa->text(), "Taxa/percentual");
                }
                // An amount of 1000 over 40 units gives 25. The quantity test avoids dividing by
                // zero for Tesouro.
                const double preco = v > 0 && quantidade > 0 ? v / quantidade : 0.0;
                // Designated initializers must follow the declaration order of the struct's
                // members, so a new field has to go in its matching place. The rate goes into two
                // fields: a CDB at 114,5 stores 114.5 in both.
                const DadosInvestimento dados{.tipo = tp,
                                              .nome = n,
                                              .ticker = c,
                                              .quantidade = quantidade,
                                              .preco_medio = preco,
                                              .valor_aplicado = v,
                                              .taxa_anual = tx,
                                              .vencimento = vencimento,
                                              .data_aplicacao = d,
                                              .rentabilidade_tipo = rt,
                                              .rentabilidade_valor = tx,
                                              .observacao = aparar(s(obs->text())),
                                              .conta_vinculada = conta};
                // The label for the movement is the first non-empty one of code, name and type.
                const std::string ativo = aparar(!c.empty() ? c : (!n.empty() ? n : tp));
                // The balances in the note are computed from the one read above, not read back
                // after the debit: 5000 with 1200 applied is noted as 3800.
                const std::string nota = "Data da aplicação: " + iso_para_br(d) + " | Tipo: " + tp +
                                         " | Valor bruto aplicado: " + dinheiro(v) +
                                         " | Saldo anterior: " + dinheiro(origem->valor) +
                                         " | Saldo após aplicação: " + dinheiro(origem->valor - v);
                b.aplicar_investimento_de_saldo(conta, dados, "Aplicação em " + ativo, ativo, nota);
            },
            "aplicar o investimento");
        // On failure the popup stays open with the typed values, so the user can correct them and
        // confirm again.
        if (!ok) return;
        app->positivo();
        pj->close();
        // The screen's form is cleared and its lists reloaded only if the screen still exists.
        if (tela) {
            tela->limpar_form();
            tela->atualizar_sugestoes();
            tela->carregar();
        }
        // The message is parented to the main window because the popup has just been closed.
        app->dialogos().informacao(app, "Pronto",
                                   "Aplicação registrada e " + dinheiro(v) + " descontado de " + conta + ".");
    };
    QPushButton* confirmar =
        f.botao(janela, QStringLiteral("Confirmar aplicação com saldo"), confirmar_aplicacao, COR_VERDE);
    confirmar->setObjectName(QStringLiteral("aplicar_confirmar"));
    p.corpo->addWidget(confirmar);
    // The stretch takes the spare height, keeping the form and button together at the top.
    p.corpo->addStretch(1);
    return janela;
}

}  // namespace quillora
