// A tela das despesas: filtros, prévia do mês que vem, a tabela em ordem de urgência e as ações
// sobre as linhas escolhidas. Cada recarga (ao abrir a tela, em cada filtro e depois de cada ação)
// pede a lista à loja, que devolve a mesma enquanto nada mudou: então os filtros só escolhem entre
// as linhas já lidas, e o que outro programa gravou aparece na recarga seguinte. A loja entrega só
// as colunas que a tela usa, com os textos num bloco só, e o valor e o texto de cada célula só são
// montados quando a tabela os pede.
#include "ui/tela_despesas.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/layout_fluido.h"
#include "ui/quillora_app.h"
#include "ui/teclado.h"

namespace quillora {

using namespace apoio;

QString mes_ano_br(const QString& data_iso) {
    const auto d = ler_data_iso(s(data_iso));
    if (!d) return {};
    const auto mes = static_cast<unsigned>(d->month());
    return QStringLiteral("%1 %2").arg(q(MESES_PT_RELATORIO[mes - 1])).arg(static_cast<int>(d->year()));
}

namespace {

const char* const PROPRIEDADE_TIPO = "q_tipo_boleto_despesas";

struct Cores {
    const char* fundo;
    const char* texto;
};
constexpr Cores COR_PAGA{"#bbf7d0", "#14532d"};
constexpr Cores COR_ATRASADA{"#fecaca", "#7f1d1d"};
constexpr Cores COR_10_DIAS{"#fef3c7", "#713f12"};
constexpr Cores COR_20_DIAS{"#bfdbfe", "#1e3a8a"};
constexpr Cores COR_LONGE{"#f8fafc", "#0f172a"};

// Columns of the table (the model keeps them in this order).
enum ColunaDespesa {
    C_ID,
    C_NOME,
    C_CATEGORIA,
    C_TOTAL,
    C_PAGO,
    C_JUROS,
    C_A_PAGAR,
    C_VENCIMENTO,
    C_PAGAMENTO,
    C_SITUACAO,
    C_CONTA,
    C_CARTAO,
};

// A stored date as a QDate when it reads as one (kept inside the cell, no text per row); other
// text stays as it is, and the column shows it unchanged.
QVariant valor_data(std::string_view texto) {
    if (texto.empty()) return {};
    if (const auto d = ler_data_iso(texto))
        return QDate(static_cast<int>(d->year()), static_cast<int>(static_cast<unsigned>(d->month())),
                     static_cast<int>(static_cast<unsigned>(d->day())));
    return q(texto);
}

// Where the character that starts at byte i ends, read as SQLite reads UTF-8: a lead byte takes
// the continuation bytes after it, and any other byte is a character by itself.
std::size_t depois_do_caractere(std::string_view t, std::size_t i) {
    const auto lider = static_cast<unsigned char>(t[i++]);
    if (lider >= 0xC0)
        while (i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) ++i;
    return i;
}

bool mesmo_caractere(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > 1) return a == b;
    const auto baixa = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return baixa(a[0]) == baixa(b[0]);
}

// The search of the screen matches names the way the store's search always did (nome LIKE
// padrao, padrao being '%texto%'): letters A to Z in either case, any other character only as
// itself, '%' for any run of characters and '_' for exactly one character, however many bytes
// it takes in UTF-8 (an emoji is one character, as for SQLite). Works on the stored UTF-8
// directly: no text is built per row.
bool nome_corresponde(std::string_view nome, std::string_view padrao) {
    constexpr std::size_t NENHUMA = std::string_view::npos;
    // Casamento guloso com volta atrás até o último '%'.
    std::size_t t = 0, p = 0, estrela = NENHUMA, marca = 0;
    while (t < nome.size()) {
        if (p < padrao.size() && padrao[p] == '%') {
            estrela = p++;
            marca = t;
            continue;
        }
        if (p < padrao.size()) {
            const std::size_t fim_t = depois_do_caractere(nome, t), fim_p = depois_do_caractere(padrao, p);
            if (padrao[p] == '_' || mesmo_caractere(nome.substr(t, fim_t - t), padrao.substr(p, fim_p - p))) {
                t = fim_t;
                p = fim_p;
                continue;
            }
        }
        if (estrela == NENHUMA) return false;
        p = estrela + 1;
        marca = depois_do_caractere(nome, marca);
        t = marca;
    }
    while (p < padrao.size() && padrao[p] == '%') ++p;
    return p == padrao.size();
}

// As despesas lidas, como a tabela as mostra. A loja entrega os textos de todas num bloco só; o
// texto de cada célula, a situação e as cores de uma linha só são montados quando a tabela os pede
// (as linhas à vista), então duzentas mil despesas custam a leitura e pouco mais.
class FonteDespesas final : public FonteLinhas {
public:
    FonteDespesas(std::shared_ptr<const ListaDespesasLeve> lista,
                  std::map<std::string, std::string, std::less<>> conta_do_cartao, std::string hoje_txt,
                  std::string mes_seguinte)
        : guardada_(std::move(lista)),
          lista_(*guardada_),
          conta_do_cartao_(std::move(conta_do_cartao)),
          hoje_txt_(std::move(hoje_txt)) {
        previas_.reserve(lista_.linhas.size());
        for (const auto& l : lista_.linhas) {
            const bool do_mes = !l.vencimento.nulo && lista_.texto(l.status) != "Quitada" &&
                                lista_.texto(l.vencimento).substr(0, 7) == mes_seguinte;
            previas_.push_back(do_mes ? std::max(0.0, l.valor_total - l.valor_pago) : 0.0);
        }
    }

    // Whether these rows are the ones the store gives now (it hands out the same list while nothing
    // changed) with the same accounts of the cards.
    bool mesma_leitura(const ListaDespesasLeve& lista,
                       const std::map<std::string, std::string, std::less<>>& conta_do_cartao) const {
        return &lista == &lista_ && conta_do_cartao == conta_do_cartao_;
    }

    const ListaDespesasLeve& lista() const { return lista_; }
    // The day (YYYY-MM-DD) the rows' figures were worked out for.
    const std::string& hoje() const { return hoje_txt_; }
    std::size_t quantidade() const override { return lista_.linhas.size(); }
    std::int64_t id(std::size_t k) const override { return lista_.linhas[k].id; }
    QVariant valor(std::size_t k, int coluna) const override;
    CorOpcional cor_texto(std::size_t k) const override { return situacao(k).cores->texto; }
    CorOpcional cor_fundo(std::size_t k) const override { return situacao(k).cores->fundo; }

    // Texts the filters compare, as stored (UTF-8), without building cells.
    std::string_view nome(std::size_t k) const { return texto(k, &ListaDespesasLeve::Linha::nome); }
    std::string_view categoria(std::size_t k) const { return texto(k, &ListaDespesasLeve::Linha::categoria); }
    std::string_view cartao(std::size_t k) const { return texto(k, &ListaDespesasLeve::Linha::cartao_nome); }
    // The account shown: the one of the card, or else the one linked to the expense.
    std::string_view conta(std::size_t k) const {
        const auto& l = lista_.linhas[k];
        if (!l.cartao_nome.nulo) {
            const auto it = conta_do_cartao_.find(lista_.texto(l.cartao_nome));
            if (it != conta_do_cartao_.end() && !it->second.empty()) return it->second;
        }
        return lista_.texto(l.conta_vinculada);
    }
    // The same for the account filter, which goes through every row: worked out for all of them
    // at the first call and kept.
    std::string_view conta_para_filtro(std::size_t k) const {
        if (contas_.size() != lista_.linhas.size()) {
            contas_.clear();
            contas_.reserve(lista_.linhas.size());
            for (std::size_t i = 0; i < lista_.linhas.size(); ++i) contas_.push_back(conta(i));
        }
        return contas_[k];
    }
    // What the row adds to next month's preview (0 when paid or due another month).
    double previa(std::size_t k) const { return previas_[k]; }

private:
    struct CoresQt {
        QColor texto;
        QColor fundo;
    };
    struct Situacao {
        const QString* texto;
        const CoresQt* cores;
        FigurasDespesa figuras;
    };

    std::string_view texto(std::size_t k, ListaDespesasLeve::Texto ListaDespesasLeve::Linha::*campo) const {
        return lista_.texto(lista_.linhas[k].*campo);
    }
    Situacao situacao(std::size_t k) const;
    const QString& dias_em_texto(int dias) const;

    std::shared_ptr<const ListaDespesasLeve> guardada_;  // shared with the store while nothing changes
    const ListaDespesasLeve& lista_;
    std::map<std::string, std::string, std::less<>> conta_do_cartao_;
    std::string hoje_txt_;
    std::vector<double> previas_;
    mutable std::vector<std::string_view> contas_;
    static CoresQt cores_de(const Cores& c) { return {QColor(QLatin1String(c.texto)), QColor(QLatin1String(c.fundo))}; }
    const CoresQt cor_paga_ = cores_de(COR_PAGA), cor_atrasada_ = cores_de(COR_ATRASADA),
                  cor_10_dias_ = cores_de(COR_10_DIAS), cor_20_dias_ = cores_de(COR_20_DIAS),
                  cor_longe_ = cores_de(COR_LONGE);
    const QString paga_ = QStringLiteral("Paga"), longe_ = QStringLiteral("Longe");
    // "Atrasada 3 dia(s)" e "Vence em 3 dia(s)" se repetem de linha em linha: um texto por número.
    mutable std::unordered_map<int, QString> textos_dias_;
};

const QString& FonteDespesas::dias_em_texto(int dias) const {
    auto it = textos_dias_.find(dias);
    if (it == textos_dias_.end())
        it = textos_dias_
                 .emplace(dias, dias < 0 ? QStringLiteral("Atrasada %1 dia(s)").arg(-dias)
                                         : QStringLiteral("Vence em %1 dia(s)").arg(dias))
                 .first;
    return it->second;
}

FonteDespesas::Situacao FonteDespesas::situacao(std::size_t k) const {
    Situacao r{&longe_, &cor_longe_, Banco::calcular_despesa(lista_, lista_.linhas[k])};
    const FigurasDespesa& fig = r.figuras;
    if (fig.status == "Quitada") {
        r.texto = &paga_;
        r.cores = &cor_paga_;
    } else if (fig.dias && *fig.dias < 0) {
        r.texto = &dias_em_texto(*fig.dias);
        r.cores = &cor_atrasada_;
    } else if (fig.dias && *fig.dias <= 20) {
        r.texto = &dias_em_texto(*fig.dias);
        r.cores = *fig.dias <= 10 ? &cor_10_dias_ : &cor_20_dias_;
    }
    return r;
}

QVariant FonteDespesas::valor(std::size_t k, int coluna) const {
    const ListaDespesasLeve::Linha& l = lista_.linhas[k];
    switch (coluna) {
        case C_ID:
            return QVariant::fromValue<qlonglong>(l.id);
        case C_NOME:
            return q(lista_.texto(l.nome));
        case C_CATEGORIA:
            return q(lista_.texto(l.categoria));
        case C_TOTAL:
            return l.valor_total;
        case C_PAGO:
            return l.valor_pago;
        case C_JUROS:
            return situacao(k).figuras.juros;
        case C_A_PAGAR:
            return situacao(k).figuras.a_pagar;
        case C_VENCIMENTO:
            return l.vencimento.nulo ? QVariant() : valor_data(lista_.texto(l.vencimento));
        case C_PAGAMENTO: {
            if (situacao(k).figuras.status != "Quitada") return {};
            std::string_view data = lista_.texto(l.data_pagamento);
            if (data.empty()) data = lista_.texto(l.atualizado_em);
            if (data.empty()) data = hoje_txt_;
            return valor_data(data.substr(0, 10));
        }
        case C_SITUACAO:
            return *situacao(k).texto;
        case C_CONTA:
            return q(conta(k));
        case C_CARTAO:
            return l.cartao_nome.nulo ? QString() : q(lista_.texto(l.cartao_nome));
        default:
            return {};
    }
}

// Where each id is in a list (the rare check of a selection against a newer list).
std::unordered_map<std::int64_t, std::size_t> posicoes(const ListaDespesasLeve& lista) {
    std::unordered_map<std::int64_t, std::size_t> r;
    r.reserve(lista.linhas.size());
    for (std::size_t k = 0; k < lista.linhas.size(); ++k) r.emplace(lista.linhas[k].id, k);
    return r;
}

// Whether two rows are the same expense as far as a person choosing it could tell (what a payment
// or an edit of the amounts changes is left out).
bool mesma_despesa(const ListaDespesasLeve& a, std::size_t ka, const ListaDespesasLeve& b, std::size_t kb) {
    const auto& la = a.linhas[ka];
    const auto& lb = b.linhas[kb];
    using L = ListaDespesasLeve::Linha;
    for (ListaDespesasLeve::Texto L::*campo : {&L::nome, &L::categoria, &L::vencimento, &L::cartao_nome})
        if (a.texto(la.*campo) != b.texto(lb.*campo)) return false;
    return true;
}

class TelaDespesas final : public QObject {
public:
    TelaDespesas(QuilloraApp& app, QWidget* pai) : QObject(pai), app_(app) {}

    void montar();
    // With ler_busca, the search typed in the box is taken (as by "Filtrar"); without it, the one
    // taken last: a reload nobody asked for (a popup closing, a new day) does not apply a search
    // that was only typed.
    void carregar(bool ler_busca = true);

private:
    void filtrar();
    // Applies the filters to the rows shown; with novas, the table takes the rows just read
    // (one reset either way; none when neither the rows nor the filters changed).
    void aplicar_filtros(bool novas);
    void atualizar_filtro_extra();
    // Ids of the selected rows in the table's order (none selected: empty); nothing when they no
    // longer name the expenses shown (the person was told).
    std::optional<std::vector<std::int64_t>> ids_selecionados();
    // The same for ids taken from the rows vistas (the ones shown when they were taken).
    std::optional<std::vector<std::int64_t>> conferidos(std::vector<std::int64_t> ids,
                                                        const std::shared_ptr<const FonteDespesas>& vistas);
    std::optional<std::int64_t> primeiro_selecionado();
    void recarregar_ao_fechar(QDialog* popup);
    // False once another screen took this one's place (its widgets wait to be deleted).
    bool na_janela() const { return tabela_ && tabela_->window() == &app_; }
    void editar();
    void quitar();
    void copiar();
    void copiar_linha();
    void copiar_linha_de(std::int64_t id);
    void menu_da_linha(const QPoint& onde);
    void excluir();

    QuilloraApp& app_;
    QLineEdit* busca_ = nullptr;
    QComboBox* grupo_ = nullptr;
    QLabel* rotulo_extra_ = nullptr;
    QComboBox* extra_ = nullptr;
    QComboBox* conta_ = nullptr;
    QLabel* previa_ = nullptr;
    QTableView* tabela_ = nullptr;
    ModeloLinhas* modelo_ = nullptr;
    std::shared_ptr<const FonteDespesas> fonte_;  // the rows read last
    // The filters the table shows the rows with (search trimmed, account, group, card/type).
    using Filtros = std::array<std::string, 4>;
    std::optional<Filtros> filtros_aplicados_;
    std::string busca_aplicada_;  // trimmed
    QString rotulo_mes_seguinte_;
};

void TelaDespesas::montar() {
    QWidget* area = app_.conteudo();
    auto* caixa = qobject_cast<QVBoxLayout*>(area->layout());
    Fabrica& f = app_.fabrica();

    // "Próximas faturas" fica na ponta direita, ao lado dos filtros, que passam para a linha de
    // baixo numa janela estreita em vez de sair da tela.
    auto* topo = new QWidget(area);
    auto* ht = new QHBoxLayout(topo);
    ht->setContentsMargins(24, 0, 24, 0);
    ht->setSpacing(6);
    auto* filtros = new QWidget(topo);
    auto* hf = new LayoutFluido(filtros, 6);
    hf->setContentsMargins(0, 0, 0, 0);
    ht->addWidget(filtros, 1);
    // Cada rótulo vai junto com a sua caixa: quando a linha quebra, um não fica longe da outra.
    auto campo = [&](const QString& t, QWidget* entrada) {
        auto* par = new QWidget(filtros);
        auto* hp = new QHBoxLayout(par);
        hp->setContentsMargins(0, 0, 0, 0);
        hp->setSpacing(6);
        auto* l = rotulo(par, t, 10, true, COR_TEXTO, COR_FUNDO);
        hp->addWidget(l);
        hp->addWidget(entrada);
        hf->addWidget(par);
        return l;
    };
    auto novo_combo = [&](const QStringList& opcoes, const char* nome) {
        auto* c = new QComboBox(filtros);
        c->setObjectName(QString::fromUtf8(nome));
        c->setFont(fonte(10));
        c->addItems(opcoes);
        conter_combo(c, 16);
        return c;
    };
    busca_ = new QLineEdit(filtros);
    busca_->setObjectName(QStringLiteral("filtro_busca"));
    busca_->setFont(fonte(10));
    busca_->setMinimumWidth(busca_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 20);
    campo(QStringLiteral("Buscar:"), busca_);
    grupo_ = novo_combo(
        {QStringLiteral("Todas"), QStringLiteral("Cartão"), QStringLiteral("Boleto"), QStringLiteral("Outros")},
        "filtro_grupo");
    campo(QStringLiteral("Grupo:"), grupo_);
    extra_ = novo_combo({QStringLiteral("Todos")}, "filtro_extra");
    rotulo_extra_ = campo(QStringLiteral("Cartão/tipo:"), extra_);
    rotulo_extra_->setObjectName(QStringLiteral("rotulo_filtro_extra"));
    QStringList contas{QStringLiteral("Todas")};
    for (const Conta& c : app_.db().listar_saldos()) contas << q(c.nome);
    conta_ = novo_combo(contas, "filtro_conta");
    campo(QStringLiteral("Conta:"), conta_);

    auto* botao_filtrar = f.botao(
        filtros, QStringLiteral("Filtrar"), [this] { filtrar(); }, COR_AZUL);
    botao_filtrar->setObjectName(QStringLiteral("botao_filtrar"));
    hf->addWidget(botao_filtrar);
    auto* nova = f.botao(
        filtros, QStringLiteral("+ Nova despesa"), [this] { recarregar_ao_fechar(popup_despesa(app_)); }, COR_LARANJA);
    nova->setObjectName(QStringLiteral("botao_nova_despesa"));
    hf->addWidget(nova);
    auto* faturas = f.botao(
        topo, QStringLiteral("Próximas faturas"), [this] { popup_proximas_faturas(app_); }, COR_AZUL);
    faturas->setObjectName(QStringLiteral("botao_proximas_faturas"));
    ht->addWidget(faturas, 0, Qt::AlignTop);
    caixa->addWidget(topo);

    previa_ = rotulo(area, {}, 11, true, COR_DOURADO_CLARO, COR_FUNDO);
    previa_->setObjectName(QStringLiteral("previa_despesas"));
    previa_->setContentsMargins(24, 4, 24, 4);
    caixa->addWidget(previa_);

    std::vector<Coluna> colunas{{QStringLiteral("ID"), 40, Formato::Inteiro},
                                {QStringLiteral("Despesa"), 210},
                                {QStringLiteral("Categoria"), 110},
                                {QStringLiteral("Total"), 95, Formato::Dinheiro},
                                {QStringLiteral("Pago"), 95, Formato::Dinheiro},
                                {QStringLiteral("Juros"), 95, Formato::Dinheiro},
                                {QStringLiteral("A pagar"), 105, Formato::Dinheiro},
                                {QStringLiteral("Vencimento"), 100, Formato::Data},
                                {QStringLiteral("Data pagamento"), 125, Formato::Data},
                                {QStringLiteral("Situação"), 115},
                                {QStringLiteral("Conta vinculada"), 150},
                                {QStringLiteral("Cartão relacionado"), 145}};
    colunas[C_PAGAMENTO].vazio = QStringLiteral("Ainda não pago");
    for (Coluna& c : colunas) c.dica = true;
    tabela_ = nova_tabela(area, std::move(colunas));
    modelo_ = modelo_de(tabela_);
    tabela_->setObjectName(QStringLiteral("tabela_despesas"));
    tabela_->setColumnHidden(0, true);
    // A tela vive com a tabela: a troca de tela apaga os widgets do conteúdo, e com eles este estado.
    setParent(tabela_);
    auto* moldura = new QWidget(area);
    auto* hm = new QVBoxLayout(moldura);
    hm->setContentsMargins(24, 0, 24, 0);
    hm->addWidget(tabela_);
    caixa->addWidget(moldura, 1);
    QObject::connect(tabela_, &QTableView::doubleClicked, this, [this] { editar(); });
    // Pelo teclado, Enter na tabela faz o que o clique duplo faz.
    anexar_acao_enter(tabela_, [this] { editar(); });
    tabela_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tabela_, &QTableView::customContextMenuRequested, this,
                     [this](const QPoint& onde) { menu_da_linha(onde); });

    auto* acoes = new QWidget(area);
    auto* ha = new QHBoxLayout(acoes);
    ha->setContentsMargins(24, 0, 24, 12);
    struct Acao {
        const char* texto;
        const char* nome;
        std::string_view cor;
        void (TelaDespesas::*cmd)();
    };
    const Acao lista_acoes[] = {
        {"Quitar / pagar parcial", "botao_quitar", COR_VERDE, &TelaDespesas::quitar},
        {"Editar despesa", "botao_editar_despesa", COR_AZUL, &TelaDespesas::editar},
        {"Copiar para próximo mês", "botao_copiar_despesa", COR_ROXO, &TelaDespesas::copiar},
        {"Copiar linha digitável", "botao_copiar_linha", COR_AZUL, &TelaDespesas::copiar_linha},
        {"Excluir selecionada", "botao_excluir_despesa", COR_VERMELHO, &TelaDespesas::excluir},
    };
    for (const Acao& a : lista_acoes) {
        auto* b = f.botao(
            acoes, QString::fromUtf8(a.texto), [this, cmd = a.cmd] { (this->*cmd)(); }, a.cor);
        b->setObjectName(QString::fromUtf8(a.nome));
        ha->addWidget(b);
    }
    ha->addStretch(1);
    caixa->addWidget(acoes);
    anexar_acao_apagar(tabela_, [this] { excluir(); });
    // Enter na busca filtra, como o botão "Filtrar".
    anexar_acao_enter(busca_, [this] { carregar(); });
    // Numa janela estreita as linhas de filtros e de ações não espremem textos e botões até
    // ficarem ilegíveis.
    faturas->ensurePolished();
    faturas->setMinimumWidth(faturas->sizeHint().width());
    for (QWidget* linha_widgets : {filtros, acoes})
        for (QWidget* w : linha_widgets->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QLineEdit*>(w)) {
                w->ensurePolished();
                w->setMinimumWidth(w->sizeHint().width());
            }

    atualizar_filtro_extra();
    QObject::connect(grupo_, &QComboBox::currentTextChanged, this, [this] {
        atualizar_filtro_extra();
        filtrar();
    });
    QObject::connect(extra_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (grupo_->currentText() == QStringLiteral("Boleto")) app_.setProperty(PROPRIEDADE_TIPO, t);
        filtrar();
    });
    QObject::connect(conta_, &QComboBox::currentTextChanged, this, [this] { filtrar(); });
    // Janela aberta de um dia para o outro: os dias até cada vencimento, as atrasadas, a ordem e o
    // mês da prévia passam a ser os do dia novo sem esperar um clique.
    auto* relogio = new QTimer(this);
    relogio->setObjectName(QStringLiteral("relogio_despesas"));
    relogio->setInterval(60 * 1000);
    QObject::connect(relogio, &QTimer::timeout, this, [this] {
        if (na_janela() && fonte_ && fonte_->hoje() != hoje_iso()) carregar(false);
    });
    relogio->start();
    carregar();
}

// Options of the extra filter for the chosen group (signals held: the caller reloads once).
void TelaDespesas::atualizar_filtro_extra() {
    const QString grupo = grupo_->currentText();
    const QString atual = extra_->currentText();
    if (grupo == QStringLiteral("Cartão")) {
        rotulo_extra_->setText(QStringLiteral("Cartão:"));
        QStringList opcoes{QStringLiteral("Todos")};
        for (const Cartao& c : app_.db().listar_cartoes()) opcoes << q(c.nome);
        trocar_opcoes(extra_, opcoes, opcoes.contains(atual) ? atual : QStringLiteral("Todos"));
        extra_->setEnabled(true);
    } else if (grupo == QStringLiteral("Boleto")) {
        rotulo_extra_->setText(QStringLiteral("Tipo:"));
        QStringList opcoes{QStringLiteral("Todos")};
        for (std::string_view t : TIPOS_DESPESA)
            if (t != "Cartão" && t != "Diversos") opcoes << q(t);
        QString lembrado = app_.property(PROPRIEDADE_TIPO).toString();
        if (!opcoes.contains(lembrado)) lembrado = QStringLiteral("Todos");
        app_.setProperty(PROPRIEDADE_TIPO, lembrado);
        trocar_opcoes(extra_, opcoes, lembrado);
        extra_->setEnabled(true);
    } else {
        rotulo_extra_->setText(QStringLiteral("Cartão/tipo:"));
        trocar_opcoes(extra_, {QStringLiteral("Todos")}, QStringLiteral("Todos"));
        extra_->setEnabled(false);
    }
}

// Reads the store again and shows what it holds now, with the filters chosen. The store keeps
// the list it gave last while nothing was written (by this window or by another program on the
// same file) and the day is the same: then the rows shown are already right, and a reload only
// filters again, or does nothing at all (keeping the selection) when the filters did not change.
void TelaDespesas::carregar(bool ler_busca) {
    if (ler_busca) busca_aplicada_ = aparar(s(busca_->text()));
    Banco& db = app_.db();
    std::shared_ptr<const FonteDespesas> fonte;
    const bool ok = tentar_na_tela(
        app_, &app_,
        [&] {
            std::map<std::string, std::string, std::less<>> conta_do_cartao;
            for (const Cartao& c : db.listar_cartoes()) conta_do_cartao[c.nome] = aparar(c.banco_vinculado);
            auto lista = db.listar_despesas_leve();
            if (fonte_ && fonte_->mesma_leitura(*lista, conta_do_cartao)) return;
            // O dia em que a loja fez as contas da lista (numa leitura que passa da meia-noite, o
            // de antes): a prévia e a data de pagamento que falta seguem as mesmas contas.
            const std::string hoje_txt =
                formatar_iso(std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{lista->hoje_dia}}});
            rotulo_mes_seguinte_ = mes_ano_br(q(somar_um_mes(hoje_txt)));
            fonte = std::make_shared<FonteDespesas>(std::move(lista), std::move(conta_do_cartao), hoje_txt,
                                                    somar_um_mes(hoje_txt).substr(0, 7));
        },
        "ler as despesas");
    if (!ok) return;
    if (!fonte) {
        aplicar_filtros(false);
        return;
    }
    fonte_ = fonte;
    aplicar_filtros(true);
}

// Shows the rows that pass the search, account, group and card/type filters, and sums next
// month's preview over the rows that pass the search and the account (the group does not narrow
// the preview).
void TelaDespesas::filtrar() {
    carregar();
}

void TelaDespesas::aplicar_filtros(bool novas) {
    if (!fonte_) return;
    const std::string& busca = busca_aplicada_;
    const std::string padrao = "%" + busca + "%";
    const QString filtro_conta = conta_->currentText();
    const bool com_conta = filtro_conta != QStringLiteral("Todas");
    const std::string conta = s(filtro_conta);
    const std::string grupo = s(grupo_->currentText());
    const std::string extra = s(extra_->currentText());
    const bool todos_extra = extra == "Todos";
    // Os mesmos filtros sobre as mesmas linhas mostram o mesmo: a tabela fica como está, com a
    // seleção e a rolagem.
    Filtros escolhidos{busca, conta, grupo, extra};
    if (!novas && filtros_aplicados_ == escolhidos) return;
    filtros_aplicados_ = std::move(escolhidos);
    const FonteDespesas& f = *fonte_;
    double previa = 0.0;
    const auto mostrar = [&](std::size_t k) {
        if (com_conta && f.conta_para_filtro(k) != conta) return false;
        if (!busca.empty() && !nome_corresponde(f.nome(k), padrao)) return false;
        previa += f.previa(k);
        const std::string_view categoria = f.categoria(k);
        if (grupo == "Cartão") {
            if (categoria != "Cartão") return false;
            if (!todos_extra && f.cartao(k) != extra) return false;
        } else if (grupo == "Boleto") {
            if (categoria == "Cartão" || categoria == "Diversos") return false;
            if (!todos_extra && categoria != extra) return false;
        } else if (grupo == "Outros") {
            if (categoria != "Diversos") return false;
        }
        return true;
    };
    // Sem filtro nenhum a tabela mostra tudo sem guardar um índice por linha.
    const bool sem_filtro = !com_conta && busca.empty() && grupo == "Todas";
    std::function<bool(std::size_t)> escolha;
    if (sem_filtro) {
        for (std::size_t k = 0; k < f.quantidade(); ++k) previa += f.previa(k);
    } else {
        escolha = mostrar;
    }
    if (novas)
        modelo_->definir_fonte(fonte_, escolha);
    else
        modelo_->filtrar_por_numero(escolha);
    QString texto = QStringLiteral("Prévia de gastos de ") + rotulo_mes_seguinte_;
    if (com_conta) texto += QStringLiteral(" (%1)").arg(filtro_conta);
    previa_->setText(texto + QStringLiteral(": ") + qd(previa));
}

// Deleting an expense renumbers the ones after it, so an id shown before another program wrote in
// the same file may now name another expense. Before acting, the selected ids are checked against
// what the store holds now: while nothing changed they are the ones shown; otherwise each must
// still name the same expense (name, category, due date and card). When one does not, the list is
// shown again and the person chooses again: nothing is paid, edited or deleted on a guess.
std::optional<std::vector<std::int64_t>> TelaDespesas::ids_selecionados() {
    return conferidos(quillora::ids_selecionados(tabela_), fonte_);
}

std::optional<std::vector<std::int64_t>> TelaDespesas::conferidos(std::vector<std::int64_t> ids,
                                                                  const std::shared_ptr<const FonteDespesas>& vistas) {
    if (ids.empty() || !vistas) return ids;
    const ListaDespesasLeve& antes = vistas->lista();
    bool iguais = true;
    const bool ok = tentar_na_tela(
        app_, &app_,
        [&] {
            const auto agora = app_.db().listar_despesas_leve();
            if (&*agora == &antes) return;
            const auto posicao_antes = posicoes(antes);
            const auto posicao_agora = posicoes(*agora);
            for (const std::int64_t id : ids) {
                const auto a = posicao_antes.find(id);
                const auto b = posicao_agora.find(id);
                if (a == posicao_antes.end() || b == posicao_agora.end() ||
                    !mesma_despesa(antes, a->second, *agora, b->second)) {
                    iguais = false;
                    return;
                }
            }
        },
        "conferir as despesas escolhidas");
    if (!ok) return std::nullopt;
    if (!iguais) {
        carregar(false);
        app_.dialogos().aviso(&app_, "Atenção",
                              "A lista de despesas mudou desde que foi mostrada (outra janela gravou nela). Confira "
                              "as despesas escolhidas e tente de novo.");
        return std::nullopt;
    }
    return ids;
}

std::optional<std::int64_t> TelaDespesas::primeiro_selecionado() {
    const auto ids = ids_selecionados();
    if (!ids) return std::nullopt;
    if (ids->empty()) {
        app_.dialogos().aviso(&app_, "Atenção", "Selecione uma despesa.");
        return std::nullopt;
    }
    return ids->front();
}

// A popup that closes without finishing (cancelled, or refused after writing part of its work, as
// instalments stored before a failing one) still leaves the list as the store holds it now.
// Runs once the popup is gone: a form that saved has already drawn a new screen in place of this
// one, which then has nothing to show.
void TelaDespesas::recarregar_ao_fechar(QDialog* popup) {
    if (!popup) return;
    QObject::connect(popup, &QDialog::finished, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (na_janela()) carregar(false);
        });
    });
}

void TelaDespesas::editar() {
    if (const auto id = primeiro_selecionado()) recarregar_ao_fechar(popup_despesa(app_, *id));
}

void TelaDespesas::quitar() {
    if (const auto id = primeiro_selecionado()) {
        QPointer<TelaDespesas> eu(this);
        recarregar_ao_fechar(popup_quitar(app_, *id, [eu] {
            if (TelaDespesas* tela = eu.data()) tela->carregar();
        }));
    }
}

void TelaDespesas::copiar() {
    const auto id = primeiro_selecionado();
    if (!id) return;
    if (!tentar_na_tela(
            app_, &app_, [&] { app_.db().copiar_despesa(*id, true); }, "copiar a despesa"))
        return;
    carregar();
}

// Na hora de pagar a pessoa cola a linha no aplicativo do banco.
void TelaDespesas::copiar_linha() {
    if (const auto id = primeiro_selecionado()) copiar_linha_de(*id);
}

void TelaDespesas::copiar_linha_de(std::int64_t id) {
    std::string linha_guardada;
    if (!tentar_na_tela(
            app_, &app_,
            [&] {
                const auto d = app_.db().obter_despesa(id);
                if (!d) throw ErroValidacao("Despesa não encontrada.");
                linha_guardada = d->linha_digitavel;
            },
            "copiar a linha digitável"))
        return;
    if (linha_guardada.empty()) {
        app_.dialogos().aviso(&app_, "Atenção", "Esta despesa não tem linha digitável guardada.");
        return;
    }
    QApplication::clipboard()->setText(q(linha_guardada));
    app_.positivo();
}

// O menu do botão direito vale para a linha sob o cursor, que passa a ser a selecionada a menos que
// já faça parte da seleção; fora das linhas (ou pela tecla de menu, longe delas), para a primeira
// selecionada.
void TelaDespesas::menu_da_linha(const QPoint& onde) {
    const QModelIndex i = tabela_->indexAt(onde);
    std::optional<std::int64_t> sob_o_cursor;
    if (i.isValid()) {
        if (!tabela_->selectionModel()->isRowSelected(i.row(), i.parent())) tabela_->selectRow(i.row());
        sob_o_cursor = modelo_->id(i.row());
    }
    auto* menu = new QMenu(tabela_);
    menu->setObjectName(QStringLiteral("menu_despesa"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copiar_l = menu->addAction(QStringLiteral("Copiar linha digitável"));
    copiar_l->setObjectName(QStringLiteral("acao_copiar_linha"));
    QObject::connect(copiar_l, &QAction::triggered, this, [this, sob_o_cursor, vistas = fonte_] {
        if (!sob_o_cursor)
            copiar_linha();
        else if (const auto ids = conferidos({*sob_o_cursor}, vistas))
            copiar_linha_de(ids->front());
    });
    menu->popup(tabela_->viewport()->mapToGlobal(onde));
}

void TelaDespesas::excluir() {
    const auto escolhidos = ids_selecionados();
    if (!escolhidos) return;
    std::vector<std::int64_t> ids = *escolhidos;
    if (ids.empty()) {
        app_.dialogos().aviso(&app_, "Atenção", "Selecione uma ou mais despesas.");
        return;
    }
    const std::string pergunta =
        ids.size() == 1 ? std::string("Excluir despesa? A numeração será reorganizada.")
                        : "Excluir " + std::to_string(ids.size()) + " despesas? A numeração será reorganizada.";
    if (!app_.dialogos().pergunta_sim_nao(&app_, "Confirmar", pergunta)) return;
    // Cada exclusão renumera as despesas: apagando do maior id para o menor, os ids que faltam
    // continuam apontando para as mesmas despesas.
    std::sort(ids.rbegin(), ids.rend());
    tentar_na_tela(
        app_, &app_,
        [&] {
            for (std::int64_t id : ids) app_.db().excluir_despesa(id);
        },
        "excluir as despesas",
        ids.size() == 1 ? std::string_view{}
                        : "Não foi possível excluir todas as despesas escolhidas; a lista mostra as que ficaram.");
    carregar();
}

}  // namespace

void mostrar_tela_despesas(QuilloraApp& app) {
    app.set_menu(QStringLiteral("Despesas"));
    app.limpar();
    app.fabrica().titulo(app.conteudo(), QStringLiteral("Despesas e dívidas"),
                         QStringLiteral("Atrasadas primeiro, juros calculado e saldo real a pagar."));
    auto* tela = new TelaDespesas(app, app.conteudo());
    tela->setObjectName(QStringLiteral("tela_despesas"));
    tela->montar();
}

}  // namespace quillora
