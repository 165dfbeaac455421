// As próximas faturas dos cartões, mês a mês: o que ainda está aberto em cada cartão, agrupado
// pelo mês do vencimento, com fechamento, situação e o que compõe cada fatura.
#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <map>
#include <set>

#include "core/datas.h"
#include "core/texto.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/quillora_app.h"
#include "ui/tela_despesas.h"

namespace quillora {

using namespace apoio;

namespace {

// Shows the open card expenses of the chosen account as a table with one row per due month.
// popup_proximas_faturas creates the dialog and attaches a QObject to it, and montar lays out the
// widgets once. construir then reads cards and expenses from the store again and replaces the
// rows, first at the end of montar and later whenever the account combo changes. construir writes
// through widget pointers that montar fills in, so it can only run after them.
constexpr const char* COR_PROJETADA = "#94a3b8";

class PopupFaturas final : public QObject {
public:
    // The dialog is the QObject parent, so this object is deleted with it and the caller keeps no
    // pointer. app is held by reference and must outlive the dialog.
    PopupFaturas(QuilloraApp& app, QDialog* janela) : QObject(janela), app_(app), janela_(janela) {}

    void montar(QVBoxLayout* corpo) {
        const std::vector<Cartao> cartoes = app_.db().listar_cartoes();
        // With no cards the method ends here, leaving the combo, label and table pointers null.
        // Nothing reaches construir in that case, because the connect further down is never made.
        if (cartoes.empty()) {
            auto* vazio =
                rotulo(janela_, QStringLiteral("Nenhum cartão cadastrado ainda."), 11, false, COR_TEXTO_FRACO);
            vazio->setObjectName(QStringLiteral("faturas_vazio"));
            corpo->addWidget(vazio);
            corpo->addStretch(1);
            return;
        }
        auto* topo = new QHBoxLayout();
        topo->addWidget(rotulo(janela_, QStringLiteral("Conta:"), 10, true, COR_TEXTO));
        conta_ = new QComboBox(janela_);
        conta_->setObjectName(QStringLiteral("faturas_conta"));
        conta_->setFont(fonte(10));
        // construir compares against this exact text to mean no account filter. It comes first in
        // the list, so the combo starts on it and the first build covers all cards.
        QStringList contas{QStringLiteral("Todas")};
        for (const Conta& c : app_.db().listar_saldos()) contas << q(c.nome);
        conta_->addItems(contas);
        conter_combo(conta_, 30);
        topo->addWidget(conta_);
        topo->addStretch(1);
        corpo->addLayout(topo);
        info_ = rotulo(janela_, {}, 10, true, COR_TEXTO);
        info_->setObjectName(QStringLiteral("faturas_info"));
        info_->setWordWrap(true);
        corpo->addWidget(info_);
        std::vector<Coluna> colunas{{QStringLiteral("Mês"), 90},
                                    {QStringLiteral("Fecha"), 90, Formato::Data},
                                    {QStringLiteral("Vence"), 90, Formato::Data},
                                    {QStringLiteral("Situação"), 120},
                                    {QStringLiteral("Total da fatura"), 120, Formato::Dinheiro},
                                    {QStringLiteral("Itens"), 55, Formato::Inteiro},
                                    {QStringLiteral("O que compõe"), 380, Formato::Texto, Qt::AlignLeft}};
        for (Coluna& c : colunas) {
            c.dica = true;
            c.vazio = QStringLiteral("-");
        }
        tabela_ = nova_tabela(janela_, std::move(colunas));
        modelo_ = modelo_de(tabela_);
        tabela_->setObjectName(QStringLiteral("tabela_faturas"));
        tabela_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Catorze linhas quando a tela tem altura; numa tela baixa a tabela rola com o que sobra.
        tabela_->setMinimumHeight(5 * 31 + 36);
        // 14 * 31 + 36 gives 470 pixels, and the minimum set just above gives 191 for five rows.
        tabela_->setMaximumHeight(14 * 31 + 36);
        corpo->addWidget(tabela_, 1);
        auto* nota = rotulo(janela_,
                            QStringLiteral("Linhas em cinza incluem parcela(s) futura(s) projetada(s) "
                                           "automaticamente -- ainda não confirmadas por uma fatura real desse "
                                           "mês."),
                            8, false, COR_TEXTO_FRACO);
        nota->setWordWrap(true);
        corpo->addWidget(nota);
        corpo->addStretch(1);
        // Connected only after the combo is filled and modelo_ is set. Connected earlier, addItems
        // would fire the signal and construir would use null pointers.
        connect(conta_, &QComboBox::currentTextChanged, this, [this] { construir(); });
        construir();
    }

private:
    // Each return path sets the table's rows, either the real ones or a single message row, so
    // rows of the previously chosen account do not stay on screen.
    void construir() {
        const std::string conta = s(conta_->currentText());
        std::vector<Cartao> alvo;
        for (const Cartao& c : app_.db().listar_cartoes())
            if (conta == "Todas" || aparar(c.banco_vinculado) == conta) alvo.push_back(c);
        // A message still needs seven cells to match the seven columns set up in montar: the text
        // goes in the first and the item count is 0.
        auto linha_unica = [this](const QString& texto) {
            modelo_->definir({{0, {texto, {}, {}, {}, {}, 0, {}}, qcolor(COR_TEXTO_ESCURO)}});
        };
        if (alvo.empty()) {
            info_->setText(QStringLiteral("Nenhum cartão vinculado a essa conta."));
            linha_unica(QStringLiteral("Nenhum cartão vinculado a essa conta."));
            return;
        }
        QStringList partes;
        // The map holds pointers into alvo, so alvo must not change after this point. Its keys
        // also act as the card filter for the expenses below; if two cards share a name, the later
        // one wins.
        std::map<std::string, const Cartao*> por_nome;
        for (const Cartao& c : alvo) {
            por_nome[c.nome] = &c;
            const auto dia = [](const std::optional<std::string>& d) {
                return d && !d->empty() ? q(*d) : QStringLiteral("-");
            };
            partes << QStringLiteral("%1 (fecha %2, vence %3)").arg(q(c.nome), dia(c.fechamento), dia(c.vencimento));
        }
        info_->setText(texto_quebravel(QStringLiteral("%1 cartão(ões):   ").arg(alvo.size()) +
                                       partes.join(QStringLiteral("   |   "))));

        std::vector<Despesa> itens;
        for (Despesa& d : app_.db().listar_despesas("", "Todas", "Todos")) {
            // Settled expenses, those without a card and those on a card outside the chosen
            // account are dropped. This is what lets por_nome.at further down find each name.
            if (d.status == "Quitada" || !d.cartao_nome || !por_nome.contains(*d.cartao_nome)) continue;
            // Only due dates that parse get through, so the sorting and grouping below can
            // dereference them without another check.
            if (!d.vencimento || !ler_data_iso(*d.vencimento)) continue;
            itens.push_back(std::move(d));
        }
        // ISO dates sort by time when compared as text. The sort makes the front of each month's
        // list its earliest due expense, and being stable it keeps the store's order for equal
        // dates.
        std::stable_sort(itens.begin(), itens.end(),
                         [](const Despesa& a, const Despesa& b) { return *a.vencimento < *b.vencimento; });
        std::map<std::string, std::vector<const Despesa*>> meses;
        // The first seven characters of YYYY-MM-DD give YYYY-MM, and the map keeps those keys in
        // chronological order. The lists point into itens, which must stay as it is from here on.
        for (const Despesa& d : itens) meses[formatar_iso(*ler_data_iso(*d.vencimento)).substr(0, 7)].push_back(&d);
        if (meses.empty()) {
            linha_unica(QStringLiteral("Nenhuma fatura em aberto pra essa conta."));
            return;
        }
        std::vector<ModeloLinhas::Linha> linhas;
        for (const auto& [mes, lista_mes] : meses) {
            // The earliest due expense supplies the row's due date, and its card supplies the
            // closing day. The total, count and description come from the whole list.
            const Despesa& primeiro = *lista_mes.front();
            const Cartao& ref = *por_nome.at(*primeiro.cartao_nome);
            const std::string venc = *primeiro.vencimento;
            double total = 0.0;
            bool projetada = false;
            QStringList textos;
            for (const Despesa* d : lista_mes) {
                total += d->valor_total;
                projetada = projetada || d->estimado;
                QString t;
                const Cartao& c = *por_nome.at(*d->cartao_nome);
                // The card's last digits are only prefixed when several cards are in scope, since
                // with one card they would tell nothing apart.
                if (alvo.size() > 1 && !c.ultimos_digitos.empty())
                    t = QStringLiteral("[%1] ").arg(q(c.ultimos_digitos));
                t += q(d->nome);
                if (d->estimado) t += QStringLiteral(" (estimado)");
                textos << t + QStringLiteral(": ") + qd(d->valor_total);
            }
            // At most four expenses are spelled out: with six, four appear followed by the dots,
            // while the total and count still cover all six.
            QString compoe = QStringList(textos.mid(0, 4)).join(QStringLiteral(" | "));
            if (textos.size() > 4) compoe += QStringLiteral(" ...");
            const auto fecha = data_fechamento_da_fatura(venc, ref.fechamento);
            const auto dias = dias_ate(venc);
            QString situacao = QStringLiteral("-");
            // Due today gives 0 days and reads as "Vence em 0d"; only a negative count is overdue.
            // Without a day count the dash stays.
            if (dias) situacao = *dias < 0 ? QStringLiteral("Vencida") : QStringLiteral("Vence em %1d").arg(*dias);
            QColor cor = qcolor(COR_TEXTO_ESCURO);
            if (dias && *dias < 0) cor = qcolor(COR_VERMELHO);
            // Set last on purpose of precedence: one estimated item turns the row grey even when
            // it is overdue, and the situation column still says "Vencida".
            if (projetada) cor = QColor(QLatin1String(COR_PROJETADA));
            // The cells must follow the column order of montar. A missing closing date is passed
            // as an empty QVariant.
            linhas.push_back({0,
                              {mes_ano_br(q(venc)), fecha ? QVariant(q(*fecha)) : QVariant(), q(venc), situacao, total,
                               static_cast<int>(lista_mes.size()), compoe},
                              cor});
        }
        modelo_->definir(std::move(linhas));
    }

    QuilloraApp& app_;
    QDialog* janela_;
    // These four pointers stay null until montar creates the widgets, which belong to the dialog.
    QComboBox* conta_ = nullptr;
    QLabel* info_ = nullptr;
    ModeloLinhas* modelo_ = nullptr;
    QTableView* tabela_ = nullptr;
};

}  // namespace

QDialog* popup_proximas_faturas(QuilloraApp& app) {
    const Popup p = app.fabrica().popup_base(QStringLiteral("Próximas faturas"));
    p.janela->setObjectName(QStringLiteral("popup_faturas"));
    // No delete is needed, as the dialog owns this object through the QObject parent.
    auto* popup = new PopupFaturas(app, p.janela);
    popup->montar(p.corpo);
    return p.janela;
}

}  // namespace quillora
