// O quadro "Cartões encontrados nesta fatura" da tela de importação: uma linha por grupo de
// linhas de fatura (o cartão como veio no arquivo), com os 4 últimos dígitos, a escolha do cartão
// cadastrado (ou a criação de um novo pelo formulário de cartão) e a situação do grupo. Os dígitos
// só servem para achar ou conferir o cartão; não são gravados com os lançamentos.
#include "ui/painel_cartoes_importacao.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <utility>

#include "importadores/base.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/fabrica.h"
#include "ui/layout_fluido.h"
#include "ui/quillora_app.h"
#include "ui/teclado.h"
#include "ui/tela_cartoes.h"
#include "ui/tema.h"

namespace quillora {

using apoio::q;

namespace {

// This text doubles as a marker: opcoes_cartoes puts it last in each list, and a group whose
// cartao equals it counts as not chosen yet. Compare against this constant, because the choice is
// recognised by its text and not by its position.
const QString CRIAR_CARTAO = QStringLiteral("+ Criar cartão novo...");

}  // namespace

PainelCartoesImportacao::PainelCartoesImportacao(QuilloraApp& app, QWidget* caixa, QVBoxLayout* corpo,
                                                 std::function<void(const std::string&)> conta_do_cartao)
    : QObject(caixa), app_(app), caixa_(caixa), corpo_(corpo), conta_do_cartao_(std::move(conta_do_cartao)) {}

// Starts every group afresh, with no card chosen and nothing resolved. Rows already drawn keep
// their old positions until renderizar runs, which is why their handlers compare i with the size
// of grupos_ first.
void PainelCartoesImportacao::definir(const std::vector<std::string>& chaves) {
    grupos_.clear();
    for (const std::string& chave : chaves) {
        GrupoCartao g;
        g.chave = chave;
        // Um cartão que o arquivo já nomeia pelos 4 últimos dígitos vem com eles preenchidos.
        if (chave.size() == 4 && importadores::eh_ultimos_digitos_validos(chave)) g.digitos = q(chave);
        grupos_.push_back(std::move(g));
    }
}

// Each group is checked even after one has failed, so every row shows its own message. With no
// groups the result is true; vazio() tells that case apart.
bool PainelCartoesImportacao::conferir() {
    bool todos = true;
    for (std::size_t i = 0; i < grupos_.size(); ++i) {
        atualizar_status(i);
        todos = todos && grupos_[i].resolvido.has_value();
    }
    return todos;
}

// The answer comes from the last atualizar_status of the group, so call conferir first when the
// stored cards may have changed. An unknown key and an unresolved group both give nothing.
std::optional<std::string> PainelCartoesImportacao::cartao_de(const std::string& chave) const {
    for (const GrupoCartao& g : grupos_)
        if (g.chave == chave && g.resolvido) return g.resolvido->nome;
    return std::nullopt;
}

std::vector<Cartao> PainelCartoesImportacao::cartoes() {
    std::vector<Cartao> r;
    // The list starts empty, so a read that fills nothing leaves the screen with no registered
    // cards to offer.
    passo_opcional_da_tela(app_, "ler os cartões", [&] { r = app_.db().listar_cartoes(); });
    return r;
}

QStringList PainelCartoesImportacao::opcoes_cartoes() {
    QStringList r;
    for (const Cartao& c : cartoes()) r << q(c.nome);
    r << CRIAR_CARTAO;
    return r;
}

// Rebuilds the rows from grupos_, so typed digits and chosen cards survive a redraw. The new
// widgets are stored back in each group for the status and suggestion methods to update.
void PainelCartoesImportacao::renderizar() {
    esvaziar_layout(corpo_);
    QWidget* pai = caixa_;
    if (grupos_.empty()) {
        auto* vazio =
            apoio::rotulo(pai, QStringLiteral("Nenhum cartão pra revisar ainda -- escolha um arquivo com despesas."), 9,
                          false, COR_TEXTO_FRACO, COR_CARD_2);
        vazio->setObjectName(QStringLiteral("importar_sem_cartoes"));
        corpo_->addWidget(vazio);
        return;
    }
    // Read once before the loop, so all rows offer the same list without a store query for each.
    const QStringList opcoes = opcoes_cartoes();
    for (std::size_t i = 0; i < grupos_.size(); ++i) {
        GrupoCartao& g = grupos_[i];
        auto* linha = new QWidget(pai);
        linha->setObjectName(QStringLiteral("grupo_cartao_%1").arg(i));
        pintar(linha, COR_CARD_2);
        auto* ll = new LayoutFluido(linha, 8);
        ll->setContentsMargins(0, 2, 0, 2);
        const QString como_veio = g.chave.empty() ? QStringLiteral("Cartão não identificado no arquivo")
                                                  : QStringLiteral("Como veio no arquivo: '%1'").arg(q(g.chave));
        auto* rotulo = new RotuloValor(como_veio, 10, true, linha);
        rotulo->setObjectName(QStringLiteral("grupo_rotulo"));
        pintar(rotulo, COR_CARD_2, COR_TEXTO);
        rotulo->setFixedWidth(rotulo->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 34);
        ll->addWidget(rotulo);
        ll->addWidget(apoio::rotulo(linha, QStringLiteral("4 últimos dígitos:"), 9, false, COR_TEXTO, COR_CARD_2));
        auto* digitos = new QLineEdit(g.digitos, linha);
        digitos->setObjectName(QStringLiteral("grupo_digitos"));
        digitos->setFont(fonte(10));
        digitos->setFixedWidth(digitos->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8 + 16);
        ll->addWidget(digitos);
        ll->addWidget(apoio::rotulo(linha, QStringLiteral("Cartão cadastrado:"), 9, false, COR_TEXTO, COR_CARD_2));
        auto* combo = new QComboBox(linha);
        combo->setObjectName(QStringLiteral("grupo_cartao"));
        combo->setFont(fonte(10));
        combo->addItems(opcoes);
        // Index -1 leaves the box with no selection. findText also returns -1 when the remembered
        // card is no longer in the list.
        combo->setCurrentIndex(g.cartao.isEmpty() ? -1 : combo->findText(g.cartao));
        conter_combo(combo, 28);
        ll->addWidget(combo);
        auto* status = apoio::rotulo(linha, QString(), 9, true, COR_VERMELHO, COR_CARD_2);
        status->setObjectName(QStringLiteral("grupo_status"));
        ll->addWidget(status);
        // These are QPointers, so they turn null when the row is destroyed, and later calls test
        // them before touching the widget.
        g.campo_digitos = digitos;
        g.campo_cartao = combo;
        g.status = status;
        corpo_->addWidget(linha);

        // textEdited fires for typing only. The setText in escolher_cartao therefore does not come
        // back here and start another search.
        QObject::connect(digitos, &QLineEdit::textEdited, this, [this, i](const QString& texto) {
            if (i >= grupos_.size()) return;
            grupos_[i].digitos = texto;
            sugerir_por_digitos(i);
        });
        // Enter nos dígitos passa para a escolha do cartão.
        QPointer<QComboBox> pc(combo);
        anexar_acao_enter(digitos, [pc] {
            if (pc) pc->setFocus();
        });
        // activated fires for a choice made by the person, even of the item already selected, so
        // the create option can be picked again after its form was closed without saving.
        QObject::connect(combo, &QComboBox::activated, this, [this, i, combo](int indice) {
            if (i >= grupos_.size()) return;
            escolher_cartao(i, combo->itemText(indice));
        });
        // Runs on the first draw too, so digits filled in by definir can select their card at once
        // and every row gets a status.
        sugerir_por_digitos(i);
    }
}

// Recomputes resolvido and the message in a fixed order: valid digits first, then a chosen card,
// then that card's existence in the store. Only passing all three gives "OK".
void PainelCartoesImportacao::atualizar_status(std::size_t i) {
    GrupoCartao& g = grupos_[i];
    // Cleared first, so the early failures below cannot leave a previous card resolved.
    g.resolvido.reset();
    QString texto;
    std::string_view cor = COR_VERMELHO;
    if (!importadores::eh_ultimos_digitos_validos(g.digitos.trimmed().toStdString())) {
        texto = QStringLiteral("Preencha os 4 últimos dígitos");
    } else if (g.cartao.isEmpty() || g.cartao == CRIAR_CARTAO) {
        texto = QStringLiteral("Escolha o cartão (ou crie um novo)");
    } else {
        // The cards are read again instead of using the names in the box, so one that is no longer
        // stored is noticed here.
        for (const Cartao& c : cartoes()) {
            if (q(c.nome) == g.cartao) {
                g.resolvido = c;
                break;
            }
        }
        if (g.resolvido) {
            texto = QStringLiteral("OK");
            cor = COR_VERDE;
        } else {
            texto = QStringLiteral("Cartão não encontrado -- escolha outro");
        }
    }
    if (g.status) apoio::linha(g.status, texto, cor, COR_CARD_2);
}

// Lets the digits choose the card. A match replaces a different earlier choice, while invalid or
// unmatched digits leave the choice alone; the status is refreshed in every case.
void PainelCartoesImportacao::sugerir_por_digitos(std::size_t i) {
    GrupoCartao& g = grupos_[i];
    const std::string digitos = g.digitos.trimmed().toStdString();
    if (importadores::eh_ultimos_digitos_validos(digitos)) {
        std::optional<Cartao> achado;
        passo_opcional_da_tela(app_, "procurar o cartão pelos dígitos",
                               [&] { achado = app_.db().buscar_cartao_por_digitos(digitos); });
        if (achado && q(achado->nome) != g.cartao) {
            g.cartao = q(achado->nome);
            if (g.campo_cartao) {
                // Keeps the change made by code from sending the box's selection signals.
                const QSignalBlocker b(g.campo_cartao);
                g.campo_cartao->setCurrentIndex(g.campo_cartao->findText(g.cartao));
            }
        }
    }
    atualizar_status(i);
}

// The opposite direction of sugerir_por_digitos: here the card supplies the digits. A card stored
// without digits keeps whatever was typed.
void PainelCartoesImportacao::escolher_cartao(std::size_t i, const QString& nome) {
    GrupoCartao& g = grupos_[i];
    g.cartao = nome;
    if (nome == CRIAR_CARTAO) {
        // The row shows that a card is still needed while the form is open, and stays that way if
        // nothing is saved.
        atualizar_status(i);
        PreenchimentoCartao prefill;
        prefill.ultimos_digitos = g.digitos.trimmed().toStdString();
        // The form's callback may run after this panel is gone, so it goes through a pointer that
        // becomes null.
        QPointer<PainelCartoesImportacao> eu(this);
        popup_cartao(app_, std::nullopt, prefill, [eu, i](const std::string& cartao, const std::string& conta) {
            if (eu) eu->cartao_salvo(i, cartao, conta);
        });
        return;
    }
    for (const Cartao& c : cartoes()) {
        if (q(c.nome) == nome && !c.ultimos_digitos.empty()) {
            g.digitos = q(c.ultimos_digitos);
            if (g.campo_digitos) g.campo_digitos->setText(g.digitos);
            break;
        }
    }
    atualizar_status(i);
}

// Finishes the creation started in escolher_cartao. The position is checked because definir may
// have replaced the groups while the form was open.
void PainelCartoesImportacao::cartao_salvo(std::size_t i, const std::string& cartao, const std::string& conta) {
    if (i >= grupos_.size()) return;
    // O cartão novo aparece em todas as linhas; cada uma mantém a sua escolha.
    const QStringList opcoes = opcoes_cartoes();
    // clear() also drops the selection, so each one is restored from the group's own cartao. Group
    // i still holds the create marker here and gets its card further down.
    for (GrupoCartao& outro : grupos_) {
        if (!outro.campo_cartao) continue;
        const QSignalBlocker b(outro.campo_cartao);
        outro.campo_cartao->clear();
        outro.campo_cartao->addItems(opcoes);
        outro.campo_cartao->setCurrentIndex(outro.cartao.isEmpty() ? -1 : outro.campo_cartao->findText(outro.cartao));
    }
    GrupoCartao& g = grupos_[i];
    QString escolhido = q(cartao);
    const std::string digitos = g.digitos.trimmed().toStdString();
    // The store's match for the typed digits wins over the name the form returned, so the row
    // agrees with what sugerir_por_digitos would pick. Without digits or a match, the saved name
    // stands.
    if (!digitos.empty()) {
        std::optional<Cartao> achado;
        passo_opcional_da_tela(app_, "procurar o cartão pelos dígitos",
                               [&] { achado = app_.db().buscar_cartao_por_digitos(digitos); });
        if (achado) escolhido = q(achado->nome);
    }
    g.cartao = escolhido;
    if (g.campo_cartao) {
        const QSignalBlocker b(g.campo_cartao);
        g.campo_cartao->setCurrentIndex(g.campo_cartao->findText(escolhido));
    }
    // An account is passed on only when the card has one linked and a receiver was given.
    if (!conta.empty() && conta_do_cartao_) conta_do_cartao_(conta);
    atualizar_status(i);
}

}  // namespace quillora
