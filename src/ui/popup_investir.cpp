// Investir o saldo de uma conta: o débito, o lote e a movimentação vão numa só transação da
// loja, então qualquer recusa deixa o saldo como estava.
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <set>
#include <stdexcept>

#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "invest/regras.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/teclado.h"
#include "ui/tela_investimentos_interno.h"
#include "ui/tela_saldos.h"

namespace quillora {

namespace {

using apoio::q;
using apoio::qd;
using apoio::s;
using invest_ui::sem_sa;

// Offers a form that turns part of an account's balance into an investment. popup_investir_saldo
// looks up the account, lays out the fields and gives their pointers to a save lambda, which on
// click reads the texts, checks them against the current balance and calls
// aplicar_investimento_de_saldo. A failed check throws ErroValidacao inside tentar_na_tela, so the
// lambda stops before closing and the typed values remain. codigos_sugeridos feeds the ticker
// combo with fixed codes merged with those already stored, in a set that sorts them and drops
// duplicates.
QStringList codigos_sugeridos(QuilloraApp& app) {
    std::set<std::string> r{"MXRF11", "PETR4", "VALE3", "IVVB11", "AAPL34", "M1TA34", "BTC"};
    // Sem os lotes, ficam só as sugestões fixas.
    passo_opcional_da_tela(app, "sugerir códigos de ativos", [&] {
        for (const Investimento& i : app.db().listar_investimentos()) {
            // The name stands in when an investment has no ticker. Uppercasing before the insert
            // makes "petr4" and "PETR4" a single suggestion.
            const std::string c = aparar(i.ticker).empty() ? aparar(i.nome) : aparar(i.ticker);
            if (!c.empty()) r.insert(maiusculas(c));
        }
    });
    QStringList l;
    for (const auto& c : r) l << q(c);
    return l;
}

}  // namespace

// Returns null, after telling the user, when the account cannot be read or does not exist; callers
// must expect that.
QDialog* popup_investir_saldo(QuilloraApp& app, const std::string& nome_conta) {
    std::optional<Conta> conta;
    // Two different failures are kept apart: false means the read itself failed, while an empty
    // conta after a successful read means there is no such account.
    if (!tentar_na_tela(app, &app, [&] { conta = app.db().obter_saldo_por_nome(nome_conta); })) return nullptr;
    if (!conta) {
        app.erro();
        app.dialogos().erro(&app, "Erro", "Saldo selecionado não encontrado.");
        return nullptr;
    }
    Popup p = app.fabrica().popup_base(QStringLiteral("Investir saldo selecionado"));
    QDialog* janela = p.janela;
    janela->setObjectName(QStringLiteral("popup_investir"));
    Fabrica& f = app.fabrica();

    // The available amount is the one read at opening. Saving does not rely on it and reads the
    // balance again.
    auto* origem = new RotuloValor(QStringLiteral("Origem: %1 | Disponível: %2").arg(q(conta->nome), qd(conta->valor)),
                                   11, true, janela, 11, Qt::ElideMiddle);
    origem->setObjectName(QStringLiteral("investir_origem"));
    pintar(origem, COR_CARD, COR_DOURADO_CLARO);
    p.corpo->addWidget(origem);

    QStringList tipos;
    for (const auto tp : TIPOS_INVESTIMENTO) tipos << q(std::string(tp));
    QStringList rentab;
    for (const auto r : RENTABILIDADE_TIPOS) rentab << q(std::string(r));
    auto* form = new QWidget(janela);
    pintar(form, COR_CARD);
    QComboBox* tipo = f.combo(form, QStringLiteral("Tipo"), tipos, 0, 0);
    tipo->setObjectName(QStringLiteral("investir_tipo"));
    tipo->setCurrentText(QStringLiteral("CDB"));
    QLineEdit* nome = f.entry(form, QStringLiteral("Nome"), 0, 1);
    nome->setObjectName(QStringLiteral("investir_nome"));
    QComboBox* codigo = f.combo(form, QStringLiteral("Ticker/código"), codigos_sugeridos(app), 0, 2, 22, true);
    codigo->setObjectName(QStringLiteral("investir_codigo"));
    // Clears the text so that no suggested code counts as the chosen ticker until the user picks
    // or types one.
    codigo->setEditText(QString());
    QLineEdit* valor = f.entry_dinheiro(form, QStringLiteral("Valor a investir"), 2, 0);
    valor->setObjectName(QStringLiteral("investir_valor"));
    // Left at 0, this field is refused on saving, so the user has to enter an amount. The quantity
    // below may stay at 0.
    valor->setText(QStringLiteral("0"));
    QLineEdit* data = f.entry(form, QStringLiteral("Data da aplicação"), 2, 1, 22, true);
    data->setObjectName(QStringLiteral("investir_data"));
    data->setText(q(iso_para_br(hoje_iso())));
    QLineEdit* qtd = f.entry(form, QStringLiteral("Quantidade/cotas"), 2, 2);
    qtd->setObjectName(QStringLiteral("investir_quantidade"));
    qtd->setText(QStringLiteral("0"));
    QComboBox* rent = f.combo(form, QStringLiteral("Rentabilidade"), rentab, 4, 0);
    rent->setObjectName(QStringLiteral("investir_rentabilidade"));
    rent->setCurrentText(QStringLiteral("% do CDI"));
    QLineEdit* taxa = f.entry(form, QStringLiteral("Taxa/percentual"), 4, 1);
    taxa->setObjectName(QStringLiteral("investir_taxa"));
    taxa->setText(QStringLiteral("100"));
    QLineEdit* venc = f.entry(form, QStringLiteral("Vencimento"), 4, 2, 22, true);
    venc->setObjectName(QStringLiteral("investir_vencimento"));
    // The three field columns share the width equally. The cast gives null if the form has some
    // other layout, and the stretch is then skipped.
    if (auto* g = qobject_cast<QGridLayout*>(form->layout())) {
        for (int i = 0; i < 3; ++i) g->setColumnStretch(i, 1);
    }
    p.corpo->addWidget(form);
    auto* dica =
        new QLabel(QStringLiteral("O valor será descontado do saldo e lançado em Investimentos. Para CDB: 100 = "
                                  "100% CDI. Para Tesouro, use o tipo correto e o ano no nome/vencimento."),
                   janela);
    dica->setFont(fonte(9));
    dica->setWordWrap(true);
    pintar(dica, COR_CARD, COR_TEXTO_FRACO);
    p.corpo->addWidget(dica);

    QuilloraApp* pa = &app;
    // The field pointers captured below are plain and die with the dialog. This guarded pointer
    // becomes null at that moment, so testing it first tells whether the fields still exist.
    QPointer<QDialog> pj(janela);
    // Copied as a string because conta is a local that is gone by the time the button is clicked.
    const std::string conta_nome = conta->nome;
    auto salvar = [pa, pj, conta_nome, tipo, nome, codigo, valor, data, qtd, rent, taxa, venc] {
        if (!pj) return;
        const bool ok = tentar_na_tela(
            *pa, pj,
            [&] {
                Banco& b = pa->db();
                const double v = parse_valor(s(valor->text()));
                if (v <= 0) throw ErroValidacao("Valor precisa ser maior que zero.");
                // The balance may have changed while the form was open, and the account may have
                // been removed, so both are checked again at the moment of saving.
                const auto atual = b.obter_saldo_por_nome(conta_nome);
                if (!atual) throw ErroValidacao("Saldo selecionado não encontrado.");
                // Investing the whole balance is allowed: with 500.00 available, 500.00 passes and
                // 500.01 is refused.
                if (v > atual->valor) throw ErroValidacao("Saldo insuficiente. Disponível: " + dinheiro(atual->valor));
                std::string d = data_br_para_iso(aparar(s(data->text())));
                // A conversion that yields an empty text means today.
                if (d.empty()) d = hoje_iso();
                // Both sides are ISO text, where string order equals date order, so no parsing is
                // needed to reject a future date.
                if (d > hoje_iso()) throw ErroValidacao("A data da aplicação não pode ser maior que hoje.");
                const std::string tp = normalizar_tipo_investimento(s(tipo->currentText()));
                std::string n = aparar(s(nome->text()));
                // The code is trimmed and uppercased before sem_sa, and the name gets the same
                // treatment below, so a ticker ends up in one form whichever field it came from.
                std::string c = sem_sa(maiusculas(aparar(s(codigo->currentText()))));
                // For these types a ticker is mandatory, and the name and code fields can fill in
                // for each other. Other types skip the block and may leave the code empty.
                if (eh_renda_variavel(tp)) {
                    static const QRegularExpression forma(QStringLiteral("^[A-Za-z]{2,6}[0-9]{1,3}[A-Za-z]?$"));
                    const std::string nome_sem_sa = sem_sa(maiusculas(n));
                    // A name shaped like a ticker serves as the code: "petr4" becomes PETR4, four
                    // letters and one digit, and matches. A name without digits does not match and
                    // leads to the error below.
                    if (c.empty() && forma.match(q(nome_sem_sa)).hasMatch()) c = nome_sem_sa;
                    // Runs after the name has had its chance to supply the code, so a lone code
                    // also becomes the name.
                    if (!c.empty() && n.empty()) n = c;
                    if (c.empty())
                        throw ErroValidacao(
                            "Informe ou selecione o ticker/código do ativo. Ex.: MXRF11, PETR4, IVVB11, AAPL34.");
                }
                const double quantidade = parse_valor(s(qtd->text()));
                const double tx = parse_valor(s(taxa->text()));
                const std::string vencimento = data_br_para_iso(aparar(s(venc->text())));
                std::string rt = s(rent->currentText());
                // For Treasury and variable-income types the choice in the combo is replaced by a
                // fixed text; for the others it is kept as selected.
                if (eh_tesouro(tp))
                    rt = "Tesouro Direto online";
                else if (eh_renda_variavel(tp))
                    rt = "Cotação online";
                // The average price is derived from the amount: 1000 over 40 units gives 25, and a
                // quantity of 0 gives 0.0 instead of a division by zero. The single typed rate
                // fills both taxa_anual and rentabilidade_valor. Designated initializers must stay
                // in the order in which the struct declares its fields.
                DadosInvestimento dados{.tipo = tp,
                                        .nome = n,
                                        .ticker = c,
                                        .quantidade = quantidade,
                                        .preco_medio = quantidade > 0 ? v / quantidade : 0.0,
                                        .valor_aplicado = v,
                                        .taxa_anual = tx,
                                        .vencimento = vencimento,
                                        .data_aplicacao = d,
                                        .rentabilidade_tipo = rt,
                                        .rentabilidade_valor = tx,
                                        .observacao = "Investido a partir do saldo " + conta_nome + ".",
                                        .conta_vinculada = conta_nome};
                // The name is preferred and the code is the fallback; the same text is used in the
                // description and as the separate argument after it.
                const std::string rotulo = n.empty() ? c : n;
                // The only write in the lambda, placed after all checks, so a refused input never
                // reaches it.
                b.aplicar_investimento_de_saldo(conta_nome, dados, "Aplicação em " + rotulo, rotulo,
                                                "Valor saiu do saldo e foi lançado em investimentos.");
            },
            "aplicar o investimento");
        // A failure ends here with the dialog still open, ready for a correction and another
        // click.
        if (!ok) return;
        pa->positivo();
        pj->close();
        // Redrawn after the write so that the screen shows the reduced balance. The message that
        // follows uses the main window as parent because the dialog has been closed.
        mostrar_tela_saldos(*pa);
        pa->dialogos().informacao(pa, "Pronto", "Saldo investido e lançado em investimentos.");
    };
    QPushButton* bs = f.botao(janela, QStringLiteral("Investir este saldo"), salvar, COR_VERDE);
    bs->setObjectName(QStringLiteral("investir_salvar"));
    // "Investir" não é uma das palavras de salvar: o Enter do formulário aperta este botão.
    marcar_botao_principal(bs);
    p.corpo->addWidget(bs, 0, Qt::AlignLeft);
    p.corpo->addStretch(1);
    return janela;
}

}  // namespace quillora
