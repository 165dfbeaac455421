// A tela das despesas: filtros, prévia do mês que vem, a tabela em ordem de urgência e as ações
// sobre as linhas escolhidas. A tabela é um modelo de linhas prontas, refeito a cada recarga.
#include "ui/tela_despesas.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <map>

#include "core/datas.h"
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

class TelaDespesas final : public QObject {
public:
    TelaDespesas(QuilloraApp& app, QWidget* pai) : QObject(pai), app_(app) {}

    void montar();
    void carregar();

private:
    void atualizar_filtro_extra();
    std::vector<std::int64_t> ids_selecionados();
    std::optional<std::int64_t> primeiro_selecionado();
    void editar();
    void quitar();
    void copiar();
    void excluir();

    QuilloraApp& app_;
    QLineEdit* busca_ = nullptr;
    QComboBox* grupo_ = nullptr;
    QLabel* rotulo_extra_ = nullptr;
    QComboBox* extra_ = nullptr;
    QComboBox* conta_ = nullptr;
    QLabel* previa_ = nullptr;
    QTableView* tabela_ = nullptr;
    ModeloLinhasCores* modelo_ = nullptr;
};

void TelaDespesas::montar() {
    QWidget* area = app_.conteudo();
    auto* caixa = qobject_cast<QVBoxLayout*>(area->layout());
    Fabrica& f = app_.fabrica();

    auto* filtros = new QWidget(area);
    // Os filtros passam para a linha de baixo numa janela estreita em vez de sair da tela.
    auto* hf = new LayoutFluido(filtros, 6);
    hf->setContentsMargins(24, 0, 24, 0);
    auto texto_filtro = [&](const QString& t) {
        auto* l = rotulo(filtros, t, 10, true, COR_TEXTO, COR_FUNDO);
        hf->addWidget(l);
        return l;
    };
    auto novo_combo = [&](const QStringList& opcoes, const char* nome) {
        auto* c = new QComboBox(filtros);
        c->setObjectName(QString::fromUtf8(nome));
        c->setFont(fonte(10));
        c->addItems(opcoes);
        conter_combo(c, 16);
        hf->addWidget(c);
        return c;
    };
    texto_filtro(QStringLiteral("Buscar:"));
    busca_ = new QLineEdit(filtros);
    busca_->setObjectName(QStringLiteral("filtro_busca"));
    busca_->setFont(fonte(10));
    busca_->setMinimumWidth(busca_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 20);
    hf->addWidget(busca_);
    texto_filtro(QStringLiteral("Grupo:"));
    grupo_ = novo_combo(
        {QStringLiteral("Todas"), QStringLiteral("Cartão"), QStringLiteral("Boleto"), QStringLiteral("Outros")},
        "filtro_grupo");
    rotulo_extra_ = texto_filtro(QStringLiteral("Cartão/tipo:"));
    rotulo_extra_->setObjectName(QStringLiteral("rotulo_filtro_extra"));
    extra_ = novo_combo({QStringLiteral("Todos")}, "filtro_extra");
    texto_filtro(QStringLiteral("Conta:"));
    QStringList contas{QStringLiteral("Todas")};
    for (const Conta& c : app_.db().listar_saldos()) contas << q(c.nome);
    conta_ = novo_combo(contas, "filtro_conta");

    auto* filtrar = f.botao(
        filtros, QStringLiteral("Filtrar"), [this] { carregar(); }, COR_AZUL);
    filtrar->setObjectName(QStringLiteral("botao_filtrar"));
    hf->addWidget(filtrar);
    auto* nova = f.botao(
        filtros, QStringLiteral("+ Nova despesa"), [this] { popup_despesa(app_); }, COR_LARANJA);
    nova->setObjectName(QStringLiteral("botao_nova_despesa"));
    hf->addWidget(nova);
    auto* faturas = f.botao(
        filtros, QStringLiteral("Próximas faturas"), [this] { popup_proximas_faturas(app_); }, COR_AZUL);
    faturas->setObjectName(QStringLiteral("botao_proximas_faturas"));
    hf->addWidget(faturas);
    caixa->addWidget(filtros);

    previa_ = rotulo(area, {}, 11, true, COR_DOURADO_CLARO, COR_FUNDO);
    previa_->setObjectName(QStringLiteral("previa_despesas"));
    previa_->setContentsMargins(24, 4, 24, 4);
    caixa->addWidget(previa_);

    modelo_ = new ModeloLinhasCores(
        {QStringLiteral("ID"), QStringLiteral("Despesa"), QStringLiteral("Categoria"), QStringLiteral("Total"),
         QStringLiteral("Pago"), QStringLiteral("Juros"), QStringLiteral("A pagar"), QStringLiteral("Vencimento"),
         QStringLiteral("Data pagamento"), QStringLiteral("Situação"), QStringLiteral("Conta vinculada"),
         QStringLiteral("Cartão relacionado")},
        this);
    tabela_ = tabela(area, modelo_, {40, 210, 110, 95, 95, 95, 105, 100, 125, 115, 150, 145});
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
    for (QWidget* linha_widgets : {filtros, acoes})
        for (QWidget* w : linha_widgets->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QLineEdit*>(w)) {
                w->ensurePolished();
                w->setMinimumWidth(w->sizeHint().width());
            }

    atualizar_filtro_extra();
    QObject::connect(grupo_, &QComboBox::currentTextChanged, this, [this] {
        atualizar_filtro_extra();
        carregar();
    });
    QObject::connect(extra_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (grupo_->currentText() == QStringLiteral("Boleto")) app_.setProperty(PROPRIEDADE_TIPO, t);
        carregar();
    });
    QObject::connect(conta_, &QComboBox::currentTextChanged, this, [this] { carregar(); });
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

void TelaDespesas::carregar() {
    Banco& db = app_.db();
    try {
        std::map<std::string, std::string> conta_do_cartao;
        for (const Cartao& c : db.listar_cartoes()) conta_do_cartao[c.nome] = aparar(c.banco_vinculado);
        const std::vector<Despesa> despesas = db.listar_despesas(aparar(s(busca_->text())), "Todas", "Todos");
        const std::string hoje_txt = hoje_iso();
        const std::string mes_seguinte = somar_um_mes(hoje_txt).substr(0, 7);
        const std::string filtro_conta = s(conta_->currentText());
        const bool com_conta = filtro_conta != "Todas";
        const std::string grupo = s(grupo_->currentText());
        const std::string extra = s(extra_->currentText());
        double previa = 0.0;

        std::vector<ModeloLinhasCores::Linha> linhas;
        linhas.reserve(despesas.size());
        for (const Despesa& d : despesas) {
            std::string conta;
            if (d.cartao_nome) {
                const auto it = conta_do_cartao.find(*d.cartao_nome);
                if (it != conta_do_cartao.end()) conta = it->second;
            }
            if (conta.empty()) conta = d.conta_vinculada;
            if (com_conta && conta != filtro_conta) continue;

            if (d.status != "Quitada" && d.vencimento && d.vencimento->substr(0, 7) == mes_seguinte)
                previa += std::max(0.0, d.valor_total - d.valor_pago);

            const std::string cartao = d.cartao_nome.value_or("");
            if (grupo == "Cartão") {
                if (d.categoria != "Cartão") continue;
                if (extra != "Todos" && cartao != extra) continue;
            } else if (grupo == "Boleto") {
                if (d.categoria == "Cartão" || d.categoria == "Diversos") continue;
                if (extra != "Todos" && d.categoria != extra) continue;
            } else if (grupo == "Outros") {
                if (d.categoria != "Diversos") continue;
            }

            const FigurasDespesa fig = Banco::calcular_despesa(d);
            QString situacao;
            Cores cor = COR_LONGE;
            const bool paga = fig.status == "Quitada";
            if (paga) {
                situacao = QStringLiteral("Paga");
                cor = COR_PAGA;
            } else if (fig.dias && *fig.dias < 0) {
                situacao = QStringLiteral("Atrasada %1 dia(s)").arg(-*fig.dias);
                cor = COR_ATRASADA;
            } else if (fig.dias && *fig.dias <= 20) {
                situacao = QStringLiteral("Vence em %1 dia(s)").arg(*fig.dias);
                cor = *fig.dias <= 10 ? COR_10_DIAS : COR_20_DIAS;
            } else {
                situacao = QStringLiteral("Longe");
            }
            QString pagamento = QStringLiteral("Ainda não pago");
            if (paga) {
                std::string data = d.data_pagamento.value_or("");
                if (data.empty()) data = d.atualizado_em;
                if (data.empty()) data = hoje_txt;
                pagamento = q(iso_para_br(data.substr(0, 10)));
            }
            linhas.push_back(
                {{QString::number(d.id), q(d.nome), q(d.categoria), qd(d.valor_total), qd(d.valor_pago), qd(fig.juros),
                  qd(fig.a_pagar), q(iso_para_br(d.vencimento.value_or(""))), pagamento, situacao, q(conta), q(cartao)},
                 QColor(QLatin1String(cor.fundo)),
                 QColor(QLatin1String(cor.texto))});
        }
        modelo_->definir(std::move(linhas));
        QString texto = QStringLiteral("Prévia de gastos de ") + mes_ano_br(q(somar_um_mes(hoje_txt)));
        if (com_conta) texto += QStringLiteral(" (%1)").arg(q(filtro_conta));
        previa_->setText(texto + QStringLiteral(": ") + qd(previa));
    } catch (const std::exception& e) {
        app_.erro();
        app_.dialogos().erro(&app_, "Erro", e.what());
    }
}

std::vector<std::int64_t> TelaDespesas::ids_selecionados() {
    std::vector<std::int64_t> ids;
    for (int r : linhas_selecionadas(tabela_)) ids.push_back(modelo_->celula(r, 0).toLongLong());
    return ids;
}

std::optional<std::int64_t> TelaDespesas::primeiro_selecionado() {
    const auto ids = ids_selecionados();
    if (ids.empty()) {
        app_.dialogos().aviso(&app_, "Atenção", "Selecione uma despesa.");
        return std::nullopt;
    }
    return ids.front();
}

void TelaDespesas::editar() {
    if (const auto id = primeiro_selecionado()) popup_despesa(app_, *id);
}

void TelaDespesas::quitar() {
    if (const auto id = primeiro_selecionado()) {
        QPointer<TelaDespesas> eu(this);
        popup_quitar(app_, *id, [eu] {
            if (TelaDespesas* tela = eu.data()) tela->carregar();
        });
    }
}

void TelaDespesas::copiar() {
    const auto id = primeiro_selecionado();
    if (!id) return;
    try {
        app_.db().copiar_despesa(*id, true);
    } catch (const std::exception& e) {
        app_.erro();
        app_.dialogos().erro(&app_, "Erro", e.what());
        return;
    }
    carregar();
}

void TelaDespesas::excluir() {
    std::vector<std::int64_t> ids = ids_selecionados();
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
    try {
        for (std::int64_t id : ids) app_.db().excluir_despesa(id);
    } catch (const std::exception& e) {
        app_.erro();
        app_.dialogos().erro(&app_, "Erro", e.what());
    }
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
