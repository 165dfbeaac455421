// Sacar ou transferir: de um saldo em conta ou do dinheiro de proventos de uma conta, com a
// prévia do que fica na origem.
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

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

// These texts are both what the boxes show and what the code compares to decide the origin and the
// action. Comparing against the constants keeps label and logic together when a wording changes.
const QString PROVENTOS = QStringLiteral("Saldo de proventos");
const QString EM_CONTA = QStringLiteral("Saldo em conta");
const QString TRANSFERIR = QStringLiteral("Transferir para outra conta");
const QString SACAR = QStringLiteral("Sacar em dinheiro");
const QString INVESTIR = QStringLiteral("Investir este saldo");

// Replaces the options only when they differ, and keeps the text in the box. clear() also wipes
// the edit text, so it is saved first and restored afterwards. The restored text may not be among
// the new options: with "B" typed and the list changing from A, B to A, C, the box still says "B",
// and the caller has to correct it.
void trocar_opcoes(QComboBox* c, const QStringList& opcoes) {
    QStringList atuais;
    for (int i = 0; i < c->count(); ++i) atuais << c->itemText(i);
    if (atuais == opcoes) return;
    const QString texto = c->currentText();
    c->clear();
    c->addItems(opcoes);
    c->setEditText(texto);
}

}  // namespace

// Returns nullptr when the accounts cannot be read or there are none. The list read here only
// fills the first state of the form; the callbacks query the store again, so they see accounts and
// balances as they are at that moment.
QDialog* popup_sacar_transferir_saldo(QuilloraApp& app) {
    std::vector<Conta> contas;
    if (!tentar_na_tela(app, &app, [&] { contas = app.db().listar_saldos(); })) return nullptr;
    // Also protects nomes.front() further down, which needs at least one account.
    if (contas.empty()) {
        app.dialogos().aviso(&app, "Atenção", "Cadastre uma conta/saldo antes de sacar ou transferir.");
        return nullptr;
    }
    Popup p = app.fabrica().popup_base(QStringLiteral("Sacar / transferir saldo"));
    QDialog* janela = p.janela;
    janela->setObjectName(QStringLiteral("popup_transferir"));
    janela->resize(900, 580);
    Fabrica& f = app.fabrica();

    auto* cabeca = new QLabel(QStringLiteral("Sacar ou transferir saldo"), janela);
    cabeca->setFont(fonte(22, true));
    pintar(cabeca, COR_CARD, COR_DOURADO_CLARO);
    p.corpo->addWidget(cabeca);
    auto* dica =
        new QLabel(QStringLiteral("Escolha a origem e a ação. Se escolher proventos, o app usa somente o saldo "
                                  "de proventos registrado naquela conta."),
                   janela);
    dica->setFont(fonte(10));
    dica->setWordWrap(true);
    pintar(dica, COR_CARD, COR_TEXTO_FRACO);
    p.corpo->addWidget(dica);

    QStringList nomes;
    for (const Conta& c : contas) nomes << q(c.nome);
    auto* form = new QWidget(janela);
    pintar(form, COR_CARD);
    QComboBox* tipo = f.combo(form, QStringLiteral("Origem do saldo"), {EM_CONTA, PROVENTOS}, 0, 0);
    tipo->setObjectName(QStringLiteral("transf_origem_tipo"));
    QComboBox* origem = f.combo(form, QStringLiteral("Conta de origem"), nomes, 0, 1, 22, true);
    origem->setObjectName(QStringLiteral("transf_origem"));
    origem->setEditText(nomes.front());
    QComboBox* acao = f.combo(form, QStringLiteral("Ação"), {TRANSFERIR, SACAR, INVESTIR}, 0, 2);
    acao->setObjectName(QStringLiteral("transf_acao"));
    // Starts without options because the valid destinations depend on the origin; the first run of
    // atualizar fills them in.
    QComboBox* destino = f.combo(form, QStringLiteral("Transferir para"), {}, 2, 0, 22, true);
    destino->setObjectName(QStringLiteral("transf_destino"));
    destino->setEditText(QString());
    QLineEdit* valor = f.entry_dinheiro(form, QStringLiteral("Valor"), 2, 1);
    valor->setObjectName(QStringLiteral("transf_valor"));
    // With zero as the starting value, the first preview shows the whole balance as what remains.
    valor->setText(QStringLiteral("0"));
    QLineEdit* obs = f.entry(form, QStringLiteral("Observação / destino do dinheiro"), 2, 2);
    obs->setObjectName(QStringLiteral("transf_observacao"));
    if (auto* g = qobject_cast<QGridLayout*>(form->layout())) {
        for (int i = 0; i < 3; ++i) g->setColumnStretch(i, 1);
    }
    p.corpo->addWidget(form);

    auto* previa = new QLabel(janela);
    previa->setObjectName(QStringLiteral("transf_previa"));
    previa->setFont(fonte(10, true));
    previa->setWordWrap(true);
    previa->setMaximumWidth(800);
    previa->setContentsMargins(10, 10, 10, 10);
    pintar(previa, COR_CARD_2, COR_TEXTO, COR_BORDA);
    p.corpo->addWidget(previa);

    QuilloraApp* pa = &app;
    // Trocar as opções das caixas dispara os próprios sinais; a prévia não se chama de novo.
    auto ocupado = std::make_shared<bool>(false);
    // Brings the boxes into agreement with each other and then rewrites the preview. Each
    // connection below stores its own copy of this lambda; the shared_ptr makes all copies look at
    // the same flag, which a plain captured bool would not do.
    auto atualizar = [pa, ocupado, tipo, origem, acao, destino, valor, previa] {
        // Once the flag is set, each way out has to clear it again, or later changes would no
        // longer update the preview. A new early return needs the same reset.
        if (*ocupado) return;
        *ocupado = true;
        const bool proventos = tipo->currentText() == PROVENTOS;
        QStringList origens;
        // Holds every account even when the origin is the earnings balance, since earnings may go
        // to an account that has none of its own. Only origens is narrowed to the accounts with
        // earnings.
        std::vector<std::string> todas;
        if (!passo_opcional_da_tela(*pa, "listar as contas de origem", [&] {
                for (const Conta& c : pa->db().listar_saldos()) todas.push_back(c.nome);
                if (proventos) {
                    for (const auto& [nome, v] : pa->db().contas_com_proventos_recebidos()) origens << q(nome);
                } else {
                    for (const auto& n : todas) origens << q(n);
                }
            }))
            origens.clear();
        // A failed reading also lands here, because origens was cleared. Both boxes are emptied so
        // that no account from the previous origin type stays selected.
        if (origens.isEmpty()) {
            origem->clear();
            origem->setEditText(QString());
            destino->clear();
            destino->setEditText(QString());
            previa->setText(
                QStringLiteral("Nenhuma conta possui saldo de proventos disponível. Proventos recebidos "
                               "aparecem aqui quando forem creditados em uma conta vinculada ao "
                               "investimento."));
            pintar(previa, COR_CARD_2, COR_AMARELO, COR_BORDA);
            *ocupado = false;
            return;
        }
        // Options first, text second: trocar_opcoes preserves the old text, so the next line has
        // to replace it when the new list lacks it. If "B" has no earnings, switching to earnings
        // moves the box to the first account that does.
        trocar_opcoes(origem, origens);
        if (!origens.contains(origem->currentText())) origem->setEditText(origens.front());
        const std::string o = s(origem->currentText());
        const std::string chave = normalizar_texto_busca(o);
        QStringList destinos;
        for (const auto& n : todas) {
            // Compares search keys instead of raw names, so another spelling of the origin is not
            // offered as its own destination.
            if (normalizar_texto_busca(n) != chave) destinos << q(n);
        }
        trocar_opcoes(destino, destinos);
        const QString a = acao->currentText();
        if (a == TRANSFERIR) {
            // The destination matters only for a transfer. For the other actions the box is
            // disabled but keeps its text, which comes back into use if the person returns to
            // transferring.
            destino->setEnabled(true);
            // O destino "contém a origem" pela chave de busca (ana - nubank é a mesma conta).
            if (!destinos.isEmpty() && (destino->currentText().isEmpty() ||
                                        normalizar_texto_busca(destino->currentText().toStdString()) == chave))
                destino->setEditText(destinos.front());
        } else {
            destino->setEnabled(false);
        }
        double disponivel = 0.0;
        // A failed reading counts as zero available, so any positive value then appears as above
        // the balance instead of being compared with a stale figure.
        if (!passo_opcional_da_tela(*pa, "ler o saldo disponível", [&] {
                disponivel = proventos ? pa->db().saldo_proventos_conta(o) : pa->db().saldo_disponivel(o);
            }))
            disponivel = 0.0;
        double v = 0.0;
        try {
            v = parse_valor(s(valor->text()));
        } catch (const std::exception&) {
            // Half-typed text counts as zero here so that typing is not interrupted. The
            // confirmation parses the same field again, and there an unreadable value stops the
            // operation.
            v = 0.0;
        }
        const double resta = disponivel - v;
        const QString k = tipo->currentText();
        const QString l = proventos ? QStringLiteral("Proventos disponíveis") : QStringLiteral("Saldo disponível");
        // The multi-argument form of arg() replaces all the placeholders in one pass, so an
        // account name that happens to contain something like %2 is not expanded again.
        QString texto;
        if (a == TRANSFERIR)
            texto = QStringLiteral("%1 • Origem: %2 • Destino: %3 • %4: %5 • Após transferência: %6")
                        .arg(k, q(o), destino->currentText(), l, qd(disponivel), qd(resta));
        else if (a == SACAR)
            texto = QStringLiteral("%1 • Retirada em dinheiro de %2 • %3: %4 • Após retirada: %5")
                        .arg(k, q(o), l, qd(disponivel), qd(resta));
        else
            texto = QStringLiteral(
                        "%1 • Para investir, escolha a conta %2 na área de Investimentos > Aplicar usando "
                        "saldo da conta. %3: %4")
                        .arg(k, q(o), l, qd(disponivel));
        // The small tolerance absorbs floating point residue: 0.3 minus 0.1 + 0.2 gives about
        // -0.00000000000000006 and raises no warning, while one cent too much gives -0.01 and
        // does. This only colours the preview; it does not block the confirmation.
        const bool acima = resta < -0.0001;
        if (acima) texto += QStringLiteral("\nValor acima do disponível para esta origem.");
        previa->setText(texto_quebravel(texto));
        pintar(previa, COR_CARD_2, acima ? COR_VERMELHO : COR_TEXTO, COR_BORDA);
        *ocupado = false;
    };
    // Runs before the connections exist, so filling the boxes for the first time triggers no
    // callbacks.
    atualizar();
    QObject::connect(tipo, &QComboBox::currentTextChanged, janela, atualizar);
    // As contas digitadas são conferidas ao escolher da lista ou ao sair da caixa: conferir a cada
    // letra trocaria o texto pela primeira conta antes de a pessoa terminar de digitar.
    for (QComboBox* caixa : {origem, destino}) {
        // activated is emitted when the person picks an entry, not when the code changes the box,
        // unlike currentTextChanged.
        QObject::connect(caixa, &QComboBox::activated, janela, atualizar);
        // lineEdit() is null on a combo box that is not editable, so both of these have to stay
        // editable.
        QObject::connect(caixa->lineEdit(), &QLineEdit::editingFinished, janela, atualizar);
    }
    QObject::connect(acao, &QComboBox::currentTextChanged, janela, atualizar);
    QObject::connect(valor, &QLineEdit::textChanged, janela, atualizar);

    QPointer<QDialog> pj(janela);
    // Works from the fields as they are at the click, not from the preview. Validation and the
    // store call share one guarded step, and the success text is set only after the store call
    // returns, so a failure never leads to a success message.
    auto confirmar = [pa, pj, tipo, origem, acao, destino, valor, obs] {
        if (!pj) return;
        const bool proventos = tipo->currentText() == PROVENTOS;
        const QString a = acao->currentText();
        const std::string o = aparar(s(origem->currentText()));
        const std::string d = aparar(s(destino->currentText()));
        const std::string ob = aparar(s(obs->text()));
        std::string mensagem;
        bool investir = false;
        const bool ok = tentar_na_tela(
            *pa, pj,
            [&] {
                // Parsed before the action is examined, so unreadable text is refused even when
                // investing, which makes no use of the number.
                const double v = parse_valor(s(valor->text()));
                if (o.empty()) throw ErroValidacao("Escolha uma conta de origem válida.");
                // Zero is accepted for investing because that choice moves no money here.
                if (v <= 0 && a != INVESTIR) throw ErroValidacao("Valor precisa ser maior que zero.");
                Banco& b = pa->db();
                if (a == TRANSFERIR) {
                    // The origin type selects the store operation: earnings have their own
                    // transfer and withdrawal calls, separate from those of the account balance.
                    // Swapping them would take the money from the wrong balance.
                    if (proventos) {
                        b.transferir_proventos(o, d, v, ob);
                        mensagem =
                            "Transferência de proventos concluída: " + dinheiro(v) + " de " + o + " para " + d + ".";
                    } else {
                        b.transferir_saldo(o, d, v, ob);
                        mensagem = "Transferência concluída: " + dinheiro(v) + " de " + o + " para " + d + ".";
                    }
                } else if (a == SACAR) {
                    if (proventos) {
                        b.sacar_proventos_em_dinheiro(o, v, ob);
                        mensagem = "Retirada de proventos registrada: " + dinheiro(v) + " de " + o + ".";
                    } else {
                        b.sacar_em_dinheiro(o, v, ob);
                        mensagem = "Retirada registrada: " + dinheiro(v) + " de " + o + ".";
                    }
                } else {
                    // Nothing is recorded for this choice. The flag postpones the change of screen
                    // until the guarded step has ended and the popup is closed.
                    investir = true;
                }
            },
            "registrar a movimentação");
        // On failure the popup stays open with the typed data, ready to be corrected.
        if (!ok) return;
        pj->close();
        if (investir) {
            // Only takes the person to the investments screen and explains the next step. It
            // returns before the success sound and message, since no movement was made.
            pa->mostrar_investimentos();
            pa->dialogos().informacao(pa, "Investir saldo",
                                      "Na tela de Investimentos, clique em 'Aplicar usando saldo da conta' e "
                                      "selecione a conta/provento de origem.");
            return;
        }
        pa->positivo();
        // Comes after the store call, so the balances screen is opened with the movement already
        // recorded.
        mostrar_tela_saldos(*pa);
        pa->dialogos().informacao(pa, "Pronto", mensagem);
    };
    QPushButton* bc = f.botao(janela, QStringLiteral("Confirmar operação"), confirmar, COR_VERDE);
    bc->setObjectName(QStringLiteral("transf_confirmar"));
    p.corpo->addWidget(bc, 0, Qt::AlignLeft);
    p.corpo->addStretch(1);
    return janela;
}

}  // namespace quillora
