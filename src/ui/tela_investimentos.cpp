// A tela de investimentos: o formulário de lote com dicas e campos por tipo, as posições agrupadas
// por ativo, os indicadores, os proventos, as movimentações recentes, os gráficos da carteira, o
// histórico de um ativo, o termo da busca online e a ajuda.
#include "ui/tela_investimentos.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "core/datas.h"
#include "core/erros.h"
#include "core/registro_falhas.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "invest/http.h"
#include "invest/regras.h"
#include "invest/tesouro.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/graficos.h"
#include "ui/layout_fluido.h"
#include "ui/quillora_app.h"
#include "ui/teclado.h"
#include "ui/tela_investimentos_interno.h"
#include "ui/trabalho_em_fundo.h"

namespace quillora {

using namespace apoio;

namespace invest_ui {

// Removes each ".SA", wherever it stands, and searches from the start again after each cut:
// "PETR4.SA.SA" ends as "PETR4". Each pass shortens the text, so the loop ends. The comparison is
// case-sensitive, which is why codigo_normalizado changes the text to capitals first.
std::string sem_sa(std::string codigo) {
    for (auto pos = codigo.find(".SA"); pos != std::string::npos; pos = codigo.find(".SA")) codigo.erase(pos, 3);
    return codigo;
}

// Gives the one form in which codes are compared, grouped and stored. The second trim matters
// because cutting the suffix can uncover a space: " petr4 .sa" becomes "PETR4 .SA", then "PETR4 ",
// then "PETR4". A text with nothing but spaces or the suffix gives an empty code.
std::string codigo_normalizado(std::string_view texto) {
    return aparar(sem_sa(maiusculas(aparar(texto))));
}

// Recognises the shape of an exchange code: two to six letters, one to three digits and perhaps
// one more letter. "PETR4" and "MXRF11" pass; "AAPL" and "BTC" do not, since they have no digit.
// It checks the shape alone, not whether the asset exists.
bool parece_ticker(const std::string& texto) {
    static const QRegularExpression forma(QStringLiteral("^[A-Za-z]{2,6}[0-9]{1,3}[A-Za-z]?$"));
    return forma.match(q(texto)).hasMatch();
}

// True for a text that is nothing but a year from 2000 to 2099, with spaces around it ignored.
// "2029" passes and "Tesouro 2029" does not. salvar uses this to tell a name that merely points to
// a maturity from one the person chose.
bool so_ano(const std::string& texto) {
    static const QRegularExpression ano(QStringLiteral("^20[0-9]{2}$"));
    return ano.match(q(aparar(texto))).hasMatch();
}

// Expects a type already normalised, since the comparison is exact. Types without an exchange
// code, such as CDB, get an empty list.
QStringList sugestoes_fixas(const std::string& tipo) {
    if (tipo == "FII") return {"MXRF11", "HGLG11", "KNRI11", "XPML11", "VISC11"};
    if (tipo == "ETF") return {"IVVB11", "BOVA11", "SMAL11", "HASH11", "GOLD11"};
    if (tipo == "BDR") return {"AAPL34", "M1TA34", "MSFT34", "AMZO34", "TSLA34"};
    if (tipo == "Ação BR") return {"PETR4", "VALE3", "ITUB4", "BBDC4", "BBAS3", "WEGE3"};
    if (tipo == "Ação exterior") return {"AAPL", "MSFT", "NVDA", "TSLA", "META"};
    if (tipo == "Cripto") return {"BTC", "ETH", "SOL", "BNB"};
    return {};
}

QStringList sugestoes_ticker(QuilloraApp& app, const std::string& tipo, const QStringList& fixas) {
    // The set removes duplicates and sorts in one go, so a code that is both a fixed suggestion
    // and already in the portfolio appears once.
    std::set<QString> r(fixas.begin(), fixas.end());
    // Sem os lotes, ficam só as sugestões fixas.
    passo_opcional_da_tela(app, "sugerir códigos de ativos", [&] {
        for (const Investimento& i : app.db().listar_investimentos()) {
            if (normalizar_tipo_investimento(i.tipo) != tipo) continue;
            // A lot with a blank ticker offers its name instead, in the same normal form as the
            // codes, so the two sources cannot add the same asset twice with different spelling.
            const std::string c = codigo_normalizado(aparar(i.ticker).empty() ? i.nome : i.ticker);
            if (!c.empty()) r.insert(q(c));
        }
    });
    return QStringList(r.begin(), r.end());
}

QStringList lista_tipos() {
    QStringList l;
    for (const auto t : TIPOS_INVESTIMENTO) l << q(t);
    return l;
}

QStringList lista_rentabilidades() {
    QStringList l;
    for (const auto r : RENTABILIDADE_TIPOS) l << q(r);
    return l;
}

// The kinds of return a CDB may keep when the person changes the type. Any other choice, such as
// "Tesouro Direto online" left by a Treasury title, is replaced by "% do CDI" in atualizar_dica.
bool rentabilidade_de_cdb(const QString& r) {
    return r == QStringLiteral("% do CDI") || r == QStringLiteral("% ao ano") || r == QStringLiteral("% ao mês") ||
           r == QStringLiteral("Manual");
}

}  // namespace invest_ui

using namespace invest_ui;

namespace {

using apoio::s;

// Gives the place of a type in the table's sort order: "CDB" is 0, "FII" is 4, "Cripto" is 9. A
// type not in the list gets 10, the size of the list, and so comes after all the known ones.
int ordem_do_tipo(const std::string& tipo) {
    static const std::vector<std::string> ordem{"CDB",
                                                "Tesouro Selic / Pós-fixado",
                                                "Tesouro Prefixado / Pré-fixado",
                                                "Tesouro IPCA+ / Híbrido",
                                                "FII",
                                                "Ação BR",
                                                "BDR",
                                                "ETF",
                                                "Ação exterior",
                                                "Cripto"};
    const auto it = std::find(ordem.begin(), ordem.end(), tipo);
    return it == ordem.end() ? static_cast<int>(ordem.size()) : static_cast<int>(it - ordem.begin());
}

// Row background by type. The Treasury test comes first so that its varieties share one colour
// without being named here; a type that matches nothing, CDB included, takes the last one. The
// colours are light because carregar pairs them with a dark text.
const char* fundo_do_tipo(const std::string& tipo) {
    if (eh_tesouro(tipo)) return "#f7e7a8";
    if (tipo == "FII") return "#dffaf0";
    if (tipo == "Ação BR" || tipo == "Ação exterior") return "#e6f0ff";
    if (tipo == "BDR") return "#eaf7ff";
    if (tipo == "ETF") return "#f0e8ff";
    if (tipo == "Cripto") return "#fff0e6";
    return "#fff7d1";
}

// A known type keeps its own colour whatever its share of the portfolio or its place in the chart.
// The position is used just for a type that has no entry in this table.
QString cor_do_tipo(const std::string& tipo, std::size_t posicao) {
    static const std::vector<std::pair<std::string, const char*>> cores{{"CDB", "#4de1c1"},
                                                                        {"Tesouro Selic / Pós-fixado", "#7dd3fc"},
                                                                        {"Tesouro Prefixado / Pré-fixado", "#38bdf8"},
                                                                        {"Tesouro IPCA+ / Híbrido", "#60a5fa"},
                                                                        {"FII", "#86efac"},
                                                                        {"Ação BR", "#facc15"},
                                                                        {"Ação exterior", "#f59e0b"},
                                                                        {"BDR", "#a7f3d0"},
                                                                        {"ETF", "#fb923c"},
                                                                        {"Cripto", "#f472b6"},
                                                                        {"Outro", "#94a3b8"}};
    for (const auto& [nome, cor] : cores)
        if (nome == tipo) return QString::fromLatin1(cor);
    return qcor(cor_da_paleta(PALETA_LIMITES, posicao));
}

// A percentage with two decimals and a decimal point, as the table shows rates.
QString pct(double v) {
    // NaN and infinities are shown as "0.00%" so that a division that went wrong does not put
    // "nan%" in a cell.
    return QString::number(std::isfinite(v) ? v : 0.0, 'f', 2) + QLatin1Char('%');
}

// A quantity with up to 8 significant digits and never in exponent form: 0.00005 BTC reads
// "0.00005", not "5e-05".
QString quantidade_texto(double v) {
    // Zero and non-finite values leave here because the next line takes a logarithm, and the
    // result for zero, minus infinity, cannot be converted to int.
    if (!std::isfinite(v) || v == 0.0) return QStringLiteral("0");
    // Counts the digits before the decimal point, going to zero and below for small numbers:
    // 1234.5 gives 4, 0.5 gives 0, and 0.00005 gives -4.
    const int inteiros = static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
    // The decimals fill what is left of the 8 digits. 1234.5 gets 4 and becomes "1234.5000";
    // 0.00005 gets 8 + 4 = 12 and becomes "0.000050000000". A number of nine or more whole digits
    // would ask for less than none, so the clamp holds it at 0.
    QString texto = QString::number(v, 'f', std::clamp(8 - inteiros, 0, 15));
    // Zeros are cut only after a decimal point was found. Without this test 100000000, written
    // with no decimals, would lose its own zeros and read "1".
    if (texto.contains(QLatin1Char('.'))) {
        while (texto.endsWith(QLatin1Char('0'))) texto.chop(1);
        if (texto.endsWith(QLatin1Char('.'))) texto.chop(1);
    }
    // A tiny negative value can round to nothing at 15 decimals; after trimming, what is left is
    // "-0", which is shown as plain zero.
    return texto == QStringLiteral("-0") ? QStringLiteral("0") : texto;
}

// A stored number as the form shows it for editing: no trailing ".0" noise for whole numbers.
QString numero_form(double v) {
    if (!std::isfinite(v)) return QStringLiteral("0");
    // The shortest form uses the fewest digits that still identify the same double, so 0.1 is
    // shown as "0.1" without a tail of rounding digits, and 1000 as "1000".
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// Reads a form number and turns a parsing failure into a validation error that names the field, so
// the person knows which box to correct. The field name passed here is the label text. Other kinds
// of exception go through unchanged.
double ler_numero(const QString& texto, const char* campo) {
    try {
        return parse_valor(s(texto));
    } catch (const ErroValor&) {
        throw ErroValidacao(std::string("Não consegui ler o número em \"") + campo +
                            "\". Digite só o número, por exemplo 1000 ou 1.234,56.");
    }
}

// The same service as ler_numero, for dates: the result is the stored form, year first. The
// example in the message is today's date, so it is valid on whatever day it is shown. salvar takes
// an empty result to mean that the field was left blank.
std::string ler_data(const QString& texto, const char* campo) {
    try {
        return data_br_para_iso(aparar(s(texto)));
    } catch (const ErroValor&) {
        throw ErroValidacao(std::string("A data em \"") + campo + "\" não é válida. Use dd/mm/aaaa, por exemplo " +
                            iso_para_br(hoje_iso()) + ".");
    }
}

// The published maturity (dd/mm/yyyy) as the stored date; a text that is not a date stays as it is.
std::string vencimento_do_titulo(const std::string& publicado) {
    try {
        return data_br_para_iso(publicado);
    } catch (const ErroValor&) {
        return publicado;
    }
}

// A bordered box that already has a vertical layout. Callers add through layout() or cast it to
// QVBoxLayout, so changing the kind of layout here breaks them.
QFrame* caixa(QWidget* pai, std::string_view fundo) {
    auto* f = new QFrame(pai);
    pintar(f, fundo, {}, COR_BORDA);
    auto* v = new QVBoxLayout(f);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(6);
    return f;
}

// One table row while it is being added up: the lots that share type, code and, outside variable
// income, maturity. The first lot lends the row its id, name, ticker and maturity; the amounts are
// sums over all its lots.
struct Grupo {
    std::vector<std::int64_t> ids;
    Investimento primeiro;
    // Sets, so that an account or a date repeated over several lots counts once. The dates are in
    // year-first text, which makes the first element the earliest one; the sort in carregar
    // depends on this.
    std::set<std::string> contas;
    std::set<std::string> datas;
    double qtd = 0, aplicado = 0, bruto = 0, liquido = 0, ir = 0, iof = 0;
    // Running sums for the average rate, weighted by the amount applied. The division waits until
    // the group is complete.
    double taxa_peso = 0, peso = 0;
};

}  // namespace

void mostrar_tela_investimentos(QuilloraApp& app) {
    app.set_menu(QStringLiteral("Investimentos"));
    app.limpar();
    // The object is created without a parent. montar hands it over to the scrolled widget, and
    // from then on it lives and ends with the screen.
    auto* tela = new TelaInvestimentos(app);
    tela->montar();
}

// ---- Termo e ajuda ----

bool QuilloraApp::aceitar_termo_investimentos() {
    // Returns whether online search is allowed. A stored "1" answers at once; anything else asks
    // the person and stores the reply. If the setting cannot be read, the result is false and no
    // question appears.
    bool aceito = false;
    if (!tentar_na_tela(
            *this, this, [&] { aceito = db_->get_config("investimentos_termo_aceito", "0") == "1"; },
            "ler o termo de investimentos"))
        return false;
    if (aceito) return true;
    const std::string texto =
        "A aba Investimentos pode acessar a internet somente quando você clicar em atualizar.\n\n"
        "O que é buscado:\n"
        "• Selic e CDI no Banco Central;\n"
        "• títulos e taxas do Tesouro Direto no Tesouro Transparente;\n"
        "• ações, FIIs, ETFs, BDRs, ações do exterior e cripto pela cotação online.\n\n"
        "Aviso importante:\n"
        "• isto não é recomendação de investimento;\n"
        "• cotações e taxas podem falhar, atrasar ou mudar;\n"
        "• imposto de renda, IOF, DARF e declaração precisam ser conferidos por você ou por um contador, "
        "com o informe oficial da corretora.\n\n"
        "Você aceita liberar a busca online nesta aba?";
    const bool sim = dialogos().pergunta_sim_nao(this, "Termo de investimentos", texto);
    // A refusal is stored as "0", which is also the default, so the question returns the next time
    // consent is needed. If storing fails, the answer just given still counts for this call.
    tentar_na_tela(
        *this, this, [&] { db_->set_config("investimentos_termo_aceito", sim ? "1" : "0"); },
        "guardar a resposta do termo");
    return sim;
}

void QuilloraApp::mostrar_ajuda_investimentos() {
    click();
    dialogos().informacao(
        this, "Ajuda de investimentos",
        "Como preencher:\n\n"
        "CDB: escolha \"% do CDI\" e digite 100 para render 100% do CDI, ou 114,5 para 114,5%. Para uma taxa fixa "
        "de 14,5% ao ano, escolha \"% ao ano\" e digite 14,5.\n\n"
        "Tesouro: escolha o tipo do título (Selic, Prefixado ou IPCA+). O botão \"Buscar Tesouro/Selic/CDI\" guarda "
        "os títulos e as taxas para o app usar.\n\n"
        "Bolsa BR, FII, ETF e BDR: digite o ticker sem \".SA\", por exemplo PETR4 ou MXRF11.\n\n"
        "Ação exterior: digite o ticker de fora, por exemplo AAPL ou MSFT.\n\n"
        "Impostos: a renda fixa é estimada com IR regressivo e IOF. Na renda variável o imposto depende das vendas, "
        "das notas de corretagem, do DARF e dos informes; confira antes de declarar.");
}

// ---- Montagem ----

void TelaInvestimentos::montar() {
    // Builds the screen once per object. The order matters: first the widgets, then the
    // connections between them, then the content handed to the scroll area, and at the end the
    // first fill of form and tables.
    QWidget* area = app_.conteudo();
    auto* raiz = qobject_cast<QVBoxLayout*>(area->layout());
    Fabrica& f = app_.fabrica();
    f.titulo(area, QStringLiteral("Investimentos • BETA"),
             QStringLiteral("CDB, Tesouro, ações, FIIs, ETFs, BDRs, cripto e controle para relatórios. Em testes: "
                            "revise relatórios e dados fiscais antes de usar oficialmente."));

    // Tudo o que vem abaixo do título rola: o formulário, as tabelas e os gráficos não cabem de uma
    // vez numa tela de notebook.
    auto* rolagem = new QScrollArea(area);
    rolagem->setObjectName(QStringLiteral("rolagem_investimentos"));
    rolagem->setWidgetResizable(true);
    rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rolagem->setFrameShape(QFrame::NoFrame);
    auto* corpo = new QWidget(rolagem);
    corpo->setObjectName(QStringLiteral("tela_investimentos"));
    pintar(corpo, COR_FUNDO);
    auto* vc = new QVBoxLayout(corpo);
    vc->setContentsMargins(24, 0, 24, 12);
    vc->setSpacing(8);
    raiz->addWidget(rolagem, 1);
    // Ties this object to the widgets it controls, so it disappears with them when another screen
    // replaces this one. Its connections end there too, and the QPointer held by a running online
    // search becomes null.
    setParent(corpo);

    banner_ = new QLabel(corpo);
    banner_->setObjectName(QStringLiteral("banner_sem_taxa"));
    banner_->setFont(fonte(9, true));
    banner_->setWordWrap(true);
    banner_->setContentsMargins(10, 6, 10, 6);
    pintar(banner_, COR_AMARELO, "#3b2f00");
    banner_->hide();
    vc->addWidget(banner_);

    app_.definir_animar_graficos(false);
    // Asked on opening, but a refusal does not stop the screen from being built: the answer is
    // kept, and the online buttons ask again through consentimento_online.
    consentimento_ = app_.aceitar_termo_investimentos();

    QFrame* card = caixa(corpo, COR_CARD);
    card->setObjectName(QStringLiteral("card_investimentos"));
    auto* vcard = qobject_cast<QVBoxLayout*>(card->layout());
    vc->addWidget(card, 1);

    auto* cab = new QHBoxLayout();
    cab->addWidget(rotulo(card, QStringLiteral("Carteira de investimentos"), 15, true, COR_DOURADO_CLARO), 1);
    auto* ajuda = f.botao(
        card, QStringLiteral("?"), [this] { app_.mostrar_ajuda_investimentos(); }, COR_AZUL);
    ajuda->setObjectName(QStringLiteral("botao_ajuda_investimentos"));
    cab->addWidget(ajuda);
    vcard->addLayout(cab);

    QFrame* ind = caixa(card, COR_CARD_2);
    indicadores_ = rotulo(ind, {}, 10, true, COR_DOURADO_CLARO, COR_CARD_2);
    indicadores_->setObjectName(QStringLiteral("linha_indicadores"));
    indicadores_->setWordWrap(true);
    ind->layout()->addWidget(indicadores_);
    auto* nota = rotulo(ind, QStringLiteral("Valores online ficam em cache local. Use informes oficiais para IR."), 9,
                        false, COR_TEXTO_FRACO, COR_CARD_2);
    nota->setWordWrap(true);
    ind->layout()->addWidget(nota);
    vcard->addWidget(ind);

    auto* modos = new QHBoxLayout();
    modo_op_ = f.botao(
        card, QStringLiteral("Aplicar, resgatar e histórico"), [this] { mostrar_modo_investimentos(false); },
        COR_DOURADO);
    modo_op_->setObjectName(QStringLiteral("modo_operacoes"));
    modo_graf_ = f.botao(
        card, QStringLiteral("Gráficos da carteira"), [this] { mostrar_modo_investimentos(true); }, COR_AZUL);
    modo_graf_->setObjectName(QStringLiteral("modo_graficos"));
    modos->addWidget(modo_op_);
    modos->addWidget(modo_graf_);
    modos->addStretch(1);
    vcard->addLayout(modos);

    auto* linha_filtro = new QWidget(card);
    pintar(linha_filtro, COR_CARD);
    // The first entry is not an account. carregar compares the selected text with "Todas" to know
    // that no filter applies, so the two texts must stay equal.
    QStringList contas{QStringLiteral("Todas")};
    std::vector<std::string> nomes_contas;
    // Read once and used twice, for the filter and for the account box of the form. If the read
    // fails, the filter offers just "Todas", and an account can still be typed in the form.
    passo_opcional_da_tela(app_, "listar as contas", [&] {
        for (const Conta& c : app_.db().listar_saldos()) nomes_contas.push_back(c.nome);
    });
    for (const auto& n : nomes_contas) contas << q(n);
    auto* hf = new QHBoxLayout(linha_filtro);
    hf->setContentsMargins(0, 0, 0, 0);
    hf->addWidget(rotulo(linha_filtro, QStringLiteral("Filtrar por conta:"), 10, true, COR_TEXTO));
    filtro_ = new QComboBox(linha_filtro);
    filtro_->setObjectName(QStringLiteral("filtro_conta"));
    filtro_->addItems(contas);
    conter_combo(filtro_, 30);
    hf->addWidget(filtro_);
    hf->addStretch(1);
    vcard->addWidget(linha_filtro);

    // Modo gráficos.
    area_graf_ = new QWidget(card);
    area_graf_->setObjectName(QStringLiteral("area_graficos"));
    pintar(area_graf_, COR_CARD);
    auto* gg = new QGridLayout(area_graf_);
    gg->setContentsMargins(0, 0, 0, 0);
    auto anel = [&](const char* nome) {
        auto* g = new GraficoPizza(area_graf_);
        g->setObjectName(QString::fromLatin1(nome));
        g->setFixedHeight(220);
        g->setMinimumWidth(120);
        return g;
    };
    g_tipo_ = anel("grafico_total_tipo");
    g_fixa_ = anel("grafico_renda_fixa");
    g_bolsa_ = anel("grafico_bolsa");
    g_aplicado_ = new GraficoBarras(area_graf_);
    g_aplicado_->setObjectName(QStringLiteral("grafico_aplicado_atual"));
    g_aplicado_->setFixedHeight(220);
    g_aplicado_->setMinimumWidth(120);
    g_proventos_ = anel("grafico_proventos_conta");
    gg->addWidget(g_tipo_, 0, 0);
    gg->addWidget(g_fixa_, 0, 1);
    gg->addWidget(g_bolsa_, 0, 2);
    gg->addWidget(g_aplicado_, 0, 3);
    gg->addWidget(g_proventos_, 1, 0, 1, 4);
    for (int c = 0; c < 4; ++c) gg->setColumnStretch(c, 1);
    vcard->addWidget(area_graf_);

    // Modo operações.
    area_op_ = new QWidget(card);
    area_op_->setObjectName(QStringLiteral("area_operacoes"));
    pintar(area_op_, COR_CARD);
    auto* vo = new QVBoxLayout(area_op_);
    vo->setContentsMargins(0, 0, 0, 0);
    vo->addWidget(rotulo(area_op_, QStringLiteral("Adicionar / editar investimento"), 12, true, COR_DOURADO_CLARO));

    form_ = new QWidget(area_op_);
    form_->setObjectName(QStringLiteral("form_investimento"));
    pintar(form_, COR_CARD);
    // The rows go in steps of two because the label takes the row given and the field the one
    // below it: 0 and 1, 2 and 3, 4 and 5. That leaves row 6 for the hint and row 7 for the
    // buttons.
    tipo_ = f.combo(form_, QStringLiteral("Tipo"), lista_tipos(), 0, 0, 12);
    tipo_->setObjectName(QStringLiteral("inv_tipo"));
    nome_ = f.entry(form_, QStringLiteral("Nome"), 0, 1, 12);
    nome_->setObjectName(QStringLiteral("inv_nome"));
    ticker_ = f.combo(form_, QStringLiteral("Ticker/código"), {}, 0, 2, 12, true);
    ticker_->setObjectName(QStringLiteral("inv_ticker"));
    data_ = f.entry(form_, QStringLiteral("Data da aplicação"), 0, 3, 12, true);
    data_->setObjectName(QStringLiteral("inv_data"));
    qtd_ = f.entry(form_, QStringLiteral("Quantidade/cotas"), 0, 4, 12);
    qtd_->setObjectName(QStringLiteral("inv_quantidade"));
    valor_ = f.entry_dinheiro(form_, QStringLiteral("Valor aplicado"), 2, 0, 12);
    valor_->setObjectName(QStringLiteral("inv_valor"));
    rent_ = f.combo(form_, QStringLiteral("Tipo de rentabilidade"), lista_rentabilidades(), 2, 1, 12);
    rent_->setObjectName(QStringLiteral("inv_rentabilidade"));
    taxa_ = f.entry(form_, QStringLiteral("Taxa/percentual"), 2, 2, 12);
    taxa_->setObjectName(QStringLiteral("inv_taxa"));
    venc_ = f.entry(form_, QStringLiteral("Vencimento"), 2, 3, 12, true);
    venc_->setObjectName(QStringLiteral("inv_vencimento"));
    obs_ = f.entry(form_, QStringLiteral("Observação"), 2, 4, 12);
    obs_->setObjectName(QStringLiteral("inv_observacao"));
    conta_ = f.combo(form_, QStringLiteral("Conta vinculada / origem"), lista(nomes_contas), 4, 0, 12, true);
    conta_->setObjectName(QStringLiteral("inv_conta"));
    auto* grade = qobject_cast<QGridLayout*>(form_->layout());
    // Repeats the grid positions passed to the calls above, to find each field's label. When a
    // field moves, both places must change; otherwise atualizar_dica would write its text on the
    // label of another field.
    const std::vector<std::tuple<QWidget*, int, int>> lugares{
        {tipo_, 0, 0}, {nome_, 0, 1}, {ticker_, 0, 2}, {data_, 0, 3}, {qtd_, 0, 4},  {valor_, 2, 0},
        {rent_, 2, 1}, {taxa_, 2, 2}, {venc_, 2, 3},   {obs_, 2, 4},  {conta_, 4, 0}};
    for (const auto& [campo, r, c] : lugares) {
        if (QLayoutItem* it = grade->itemAtPosition(r, c)) {
            // The cast gives null if the cell holds something other than a label, which is why the
            // code that uses this map tests the pointer first.
            rotulos_[campo] = qobject_cast<QLabel*>(it->widget());
            // O rótulo ocupa a largura da coluna: alinhado à esquerda, o item ficava com a largura
            // sugerida do QLabel com quebra (bem menor que a coluna) e "Tipo de rentabilidade"
            // quebrava sem precisar, com a linha de cima cortada.
            it->setAlignment({});
        }
    }
    // Os rótulos longos de alguns tipos ("Valor aplicado (opcional se buscar cotação)") quebram em
    // duas linhas em vez de alargar a coluna; o texto fica junto do campo, embaixo.
    for (auto& [campo, rot] : rotulos_)
        if (rot) {
            rot->setWordWrap(true);
            rot->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        }
    dica_ = rotulo(form_, {}, 9, false, COR_TEXTO_FRACO);
    dica_->setObjectName(QStringLiteral("dica_investimento"));
    dica_->setWordWrap(true);
    // The hint covers the five columns, so its long texts wrap over the full width of the form and
    // do not widen one column.
    grade->addWidget(dica_, 6, 0, 1, 5);
    for (int c = 0; c < 5; ++c) grade->setColumnStretch(c, 1);

    // Os botões ficam na grade do formulário: o Enter num campo aperta "Salvar".
    struct Acao {
        const char* texto;
        const char* nome;
        std::string_view cor;
        std::function<void()> cmd;
    };
    const std::vector<Acao> acoes{
        {"Salvar", "botao_salvar_investimento", COR_VERDE, [this] { salvar(); }},
        {"Aplicar usando saldo da conta", "botao_aplicar_saldo", COR_DOURADO, [this] { aplicar_usando_saldo(); }},
        {"Editar selecionado", "botao_editar_investimento", COR_AZUL, [this] { editar(); }},
        {"Cancelar edição", "botao_cancelar_edicao", COR_CINZA, [this] { limpar_form(); }},
        {"Ver histórico do ativo", "botao_historico_ativo", COR_DOURADO, [this] { ver_aplicacoes(); }},
        {"Resgatar selecionado", "botao_resgatar", COR_VERDE, [this] { resgatar(); }},
        {"Buscar Tesouro/Selic/CDI", "botao_buscar_tesouro", COR_DOURADO, [this] { buscar_tesouro(); }},
        {"Atualizar tudo online", "botao_atualizar_online", COR_AZUL, [this] { atualizar_online(); }},
        {"Excluir selecionado", "botao_excluir_investimento", COR_VERMELHO, [this] { excluir(); }},
    };
    // Nove botões de texto longo não cabem cinco por linha numa tela de notebook: a fileira quebra
    // onde a largura acaba em vez de cortar os textos.
    auto* fileira = new LayoutFluido(nullptr, 8);
    for (const Acao& a : acoes) {
        auto* b = f.botao(form_, QString::fromUtf8(a.texto), a.cmd, a.cor);
        b->setObjectName(QString::fromLatin1(a.nome));
        fileira->addWidget(b);
    }
    // The flow layout was created without a parent; adding it to the grid passes its ownership on,
    // and the buttons are already children of form_.
    grade->addLayout(fileira, 7, 0, 1, 5);
    vo->addWidget(form_);

    // Sixteen columns, in the same order as the cells that carregar puts together. A column
    // inserted here needs a cell at the same place there. Money columns receive raw numbers and
    // the maturity a year-first date; the other texts arrive already formatted.
    std::vector<Coluna> cols{{QStringLiteral("ID"), 40, Formato::Inteiro},
                             {QStringLiteral("Tipo"), 150},
                             {QStringLiteral("Nome"), 170},
                             {QStringLiteral("Ticker"), 80},
                             {QStringLiteral("Conta"), 150},
                             {QStringLiteral("Data aplicação"), 110},
                             {QStringLiteral("Qtd"), 80},
                             {QStringLiteral("Aplicado"), 120, Formato::Dinheiro},
                             {QStringLiteral("Valor bruto"), 120, Formato::Dinheiro},
                             {QStringLiteral("Valor líquido"), 120, Formato::Dinheiro},
                             {QStringLiteral("Resultado líquido"), 130, Formato::Dinheiro},
                             {QStringLiteral("Rentab. %"), 80},
                             {QStringLiteral("Taxa contrat./IR"), 120},
                             {QStringLiteral("IR est."), 100, Formato::Dinheiro},
                             {QStringLiteral("IOF est."), 100, Formato::Dinheiro},
                             {QStringLiteral("Vencimento"), 100, Formato::Data}};
    for (Coluna& c : cols) c.dica = true;
    posicoes_ = nova_tabela(area_op_, std::move(cols), {.linhas_visiveis = 6});
    posicoes_->setObjectName(QStringLiteral("tabela_investimentos"));
    // The id stays in the model but out of sight, because the visible row is known by the id of
    // its first lot.
    posicoes_->setColumnHidden(0, true);
    colunas_com_sobra(posicoes_);
    vo->addWidget(posicoes_);
    resumo_ = rotulo(area_op_, {}, 10, true, COR_TEXTO_FRACO);
    resumo_->setObjectName(QStringLiteral("resumo_investimentos"));
    resumo_->setWordWrap(true);
    vo->addWidget(resumo_);

    QFrame* cp = caixa(area_op_, COR_CARD_2);
    cp->layout()->addWidget(rotulo(cp, QStringLiteral("Proventos / rendimentos informados pela fonte"), 10, true,
                                   COR_DOURADO_CLARO, COR_CARD_2));
    proventos_ = nova_tabela(cp,
                             {{QStringLiteral("Ticker"), 110},
                              {QStringLiteral("Pagamento"), 110, Formato::Data},
                              {QStringLiteral("Valor por cota"), 130, Formato::Dinheiro},
                              {QStringLiteral("Status"), 120},
                              {QStringLiteral("Fonte"), 160}},
                             {.linhas_visiveis = 3, .esticar_ultima = true});
    proventos_->setObjectName(QStringLiteral("tabela_proventos"));
    cp->layout()->addWidget(proventos_);
    vo->addWidget(cp);

    QFrame* cm = caixa(area_op_, COR_CARD_2);
    cm->layout()->addWidget(
        rotulo(cm, QStringLiteral("Resumo rápido de aplicações e resgates"), 10, true, COR_DOURADO_CLARO, COR_CARD_2));
    std::vector<Coluna> cmov{{QStringLiteral("Data/hora"), 130},
                             {QStringLiteral("Movimento"), 170},
                             {QStringLiteral("Ativo/descrição"), 200},
                             {QStringLiteral("Valor líquido"), 120, Formato::Dinheiro},
                             {QStringLiteral("Origem"), 140},
                             {QStringLiteral("Destino"), 140},
                             {QStringLiteral("Detalhes fiscais/contábeis"), 260}};
    for (Coluna& c : cmov) c.dica = true;
    movimentos_ = nova_tabela(cm, std::move(cmov), {.linhas_visiveis = 3, .esticar_ultima = true});
    movimentos_->setObjectName(QStringLiteral("tabela_mov_investimentos"));
    cm->layout()->addWidget(movimentos_);
    vo->addWidget(cm);
    vcard->addWidget(area_op_);

    // The delete action and the double click lead to the same methods as the buttons, so
    // confirmation and messages are the same by each path.
    anexar_acao_apagar(posicoes_, [this] { excluir(); });
    connect(posicoes_, &QTableView::doubleClicked, this, [this] { editar(); });
    // Connected only now, after the box got its items: filling it changes the current text, and
    // carregar would have run while the tables did not exist yet.
    connect(filtro_, &QComboBox::currentTextChanged, this, [this] { carregar(); });
    // The suggestions come first and the hint after, because atualizar_dica may empty the ticker
    // box for types that do not use one, and that has to be the last word.
    connect(tipo_, &QComboBox::currentTextChanged, this, [this] {
        atualizar_sugestoes();
        atualizar_dica();
    });
    connect(nome_, &QLineEdit::textChanged, this, [this] { normalizar_campos_ativo(); });
    connect(ticker_, &QComboBox::editTextChanged, this, [this] { normalizar_campos_ativo(); });

    // Só agora: um widget posto na área de rolagem antes de ter os filhos não mostra os que vêm depois.
    rolagem->setWidget(corpo);
    // The form gets its defaults before the tables are read, so it is ready even if the list
    // cannot be loaded. The mode is set last and decides which of the two areas is visible.
    limpar_form();
    carregar();
    mostrar_modo_investimentos(false);

    // O tutorial da tela aparece um instante depois de ela estar desenhada. Agendado só agora, com o
    // termo já respondido: a pergunta do termo roda o laço de eventos, e o tutorial não pode abrir
    // por cima dela. Se a pessoa já foi para outra tela, o temporizador sai junto com esta e nada abre.
    QTimer::singleShot(450, this, [this] { app_.mostrar_tutorial_investimentos_contextual(); });
}

QLabel* TelaInvestimentos::rotulo_de(QWidget* campo) const {
    // Gives null for a widget without a known label, and callers test for it before changing the
    // text.
    const auto it = rotulos_.find(campo);
    return it == rotulos_.end() ? nullptr : it->second;
}

void TelaInvestimentos::mostrar_modo_investimentos(bool graficos) {
    const CoresBotao ativo{COR_DOURADO, COR_PRETO, COR_DOURADO_CLARO, COR_PRETO};
    const CoresBotao inativo{COR_CARD_2, COR_TEXTO, COR_HOVER, COR_TEXTO};
    pintar_botao(modo_op_, graficos ? inativo : ativo);
    pintar_botao(modo_graf_, graficos ? ativo : inativo);
    // Changing mode just shows one area and hides the other. Both stay filled, because carregar
    // updates the tables and the charts whichever of them is visible.
    area_op_->setVisible(!graficos);
    area_graf_->setVisible(graficos);
}

bool TelaInvestimentos::consentimento_online() {
    // A yes lasts for the life of this screen and is not asked again. A no is not held against the
    // person: the next online button puts the question once more.
    if (consentimento_) return true;
    consentimento_ = app_.aceitar_termo_investimentos();
    return consentimento_;
}

// ---- Formulário ----

void TelaInvestimentos::atualizar_sugestoes() {
    const std::string tipo = normalizar_tipo_investimento(s(tipo_->currentText()));
    // The text in the box goes along with the new options, so that changing the list does not
    // depend on what had been typed. The type is normalised first because both suggestion
    // functions compare it exactly.
    trocar_opcoes(ticker_, sugestoes_ticker(app_, tipo, sugestoes_fixas(tipo)), ticker_->currentText());
}

void TelaInvestimentos::normalizar_campos_ativo() {
    // Writing to either box below fires the signals that call this method, so without the flag it
    // would call itself. limpar_form, editar and salvar raise the same flag when they fill fields
    // that must not be treated as typing.
    if (normalizando_) return;
    const std::string tipo = normalizar_tipo_investimento(s(tipo_->currentText()));
    // Only variable income has codes to tidy. The name of a CDB that happens to resemble a ticker
    // stays as it was typed.
    if (!eh_renda_variavel(tipo)) return;
    normalizando_ = true;
    const std::string ticker = aparar(s(ticker_->currentText()));
    const std::string nome = aparar(s(nome_->text()));
    if (!ticker.empty()) {
        const std::string novo = codigo_normalizado(ticker);
        // Written only when it differs, because setting the text sends the cursor to the end.
        // Someone correcting the middle of a code that is already in normal form keeps their
        // place.
        if (q(novo) != ticker_->currentText()) ticker_->setEditText(q(novo));
        // O nome acompanha o ticker enquanto é só o que o próprio ticker pôs ali: digitar "MXRF11"
        // letra por letra não deixa o nome parado em "M".
        if (nome.empty() || nome == nome_automatico_) {
            // Typing "M" puts "M" in the name and remembers it; at "MX" the name still equals the
            // remembered text, so it becomes "MX". Once the person writes a name of their own, the
            // two differ and the ticker no longer changes it.
            nome_->setText(q(novo));
            nome_automatico_ = novo;
        }
    } else {
        const std::string codigo = codigo_normalizado(nome);
        if (parece_ticker(codigo)) {
            ticker_->setEditText(q(codigo));
            nome_->setText(q(codigo));
            nome_automatico_ = codigo;
        }
    }
    normalizando_ = false;
}

void TelaInvestimentos::atualizar_dica() {
    const std::string tipo = normalizar_tipo_investimento(s(tipo_->currentText()));
    // Each call first puts all labels and fields back to the standard state, and each branch then
    // states just its differences. Without this, "não usado" on a label or a disabled box would
    // remain after going from a CDB to a FII.
    const std::vector<std::pair<QWidget*, QString>> padrao{{nome_, QStringLiteral("Nome")},
                                                           {ticker_, QStringLiteral("Ticker/código")},
                                                           {data_, QStringLiteral("Data da aplicação")},
                                                           {qtd_, QStringLiteral("Quantidade/cotas")},
                                                           {valor_, QStringLiteral("Valor aplicado")},
                                                           {rent_, QStringLiteral("Tipo de rentabilidade")},
                                                           {taxa_, QStringLiteral("Taxa/percentual")},
                                                           {venc_, QStringLiteral("Vencimento")}};
    for (const auto& [campo, texto] : padrao)
        if (QLabel* l = rotulo_de(campo)) l->setText(texto);
    // Switches a field on or off. A field whose parent is not the form itself is taken to be
    // inside a frame, so the frame is switched with it; a field placed directly in the form is its
    // own target.
    auto ligar = [this](QWidget* campo, bool sim) {
        // Um campo de data vem numa moldura com o botão do calendário: os dois vão juntos.
        QWidget* alvo = campo->parentWidget() != form_ ? campo->parentWidget() : campo;
        alvo->setEnabled(sim);
        campo->setEnabled(sim);
    };
    for (QWidget* c :
         std::initializer_list<QWidget*>{nome_, data_, valor_, obs_, conta_, ticker_, qtd_, rent_, taxa_, venc_})
        ligar(c, true);
    auto nomear = [this](QWidget* campo, const char* texto) {
        if (QLabel* l = rotulo_de(campo)) l->setText(QString::fromUtf8(texto));
    };
    // Defaults are written only for a new lot. While a lot is being edited, its stored values stay
    // in the boxes, even those that the current type does not use.
    const bool novo = !editando_;
    if (tipo == "CDB") {
        nomear(nome_, "Nome do CDB");
        nomear(ticker_, "Ticker/código (não usado)");
        nomear(qtd_, "Quantidade/cotas (não usado)");
        ligar(ticker_, false);
        ligar(qtd_, false);
        if (novo) {
            ticker_->setEditText({});
            qtd_->setText(QStringLiteral("0"));
            // A choice that suits a CDB is kept, so someone who picked "% ao ano" does not lose
            // it. The 100 below fills only an empty rate and goes with "% do CDI", meaning the
            // full CDI.
            if (!rentabilidade_de_cdb(rent_->currentText())) rent_->setCurrentText(QStringLiteral("% do CDI"));
            if (aparar(s(taxa_->text())).empty()) taxa_->setText(QStringLiteral("100"));
        }
        dica_->setText(
            QStringLiteral("CDB: informe nome, valor aplicado, conta de origem e rentabilidade. Ex.: 100 = 100% CDI; "
                           "114,5 = 114,5% CDI; se for taxa fixa, escolha '% ao ano'. Não precisa ticker nem cotas."));
    } else if (eh_tesouro(tipo)) {
        nomear(nome_, "Nome/ano do título");
        nomear(ticker_, "Ticker/código (não usado)");
        nomear(qtd_, "Quantidade/cotas (não usado)");
        nomear(taxa_, "Taxa contratada % a.a.");
        nomear(venc_, "Vencimento/ano");
        ligar(ticker_, false);
        ligar(qtd_, false);
        ligar(rent_, false);
        // The box is not editable, so Qt selects the entry with exactly this text and does nothing
        // if there is none. The text must therefore be among RENTABILIDADE_TIPOS, and salvar
        // writes the same one.
        rent_->setCurrentText(QStringLiteral("Tesouro Direto online"));
        if (novo) {
            ticker_->setEditText({});
            qtd_->setText(QStringLiteral("0"));
            // O "100" que sobra do CDB (100% do CDI) não vira uma taxa contratada de 100% a.a.: sem o
            // título achado, o lote seria gravado rendendo 100% ao ano em vez de pedir a taxa.
            const QString tx = taxa_->text().trimmed();
            if (tx.isEmpty() || tx == QStringLiteral("100")) taxa_->setText(QStringLiteral("0"));
        }
        dica_->setText(QStringLiteral(
            "Tesouro: informe valor aplicado e a conta de origem. Use o nome/vencimento com o ano, ex.: 2029. O app "
            "tenta localizar a taxa na data de aplicação; se não achar, digite a taxa manualmente."));
    } else if (eh_renda_variavel(tipo)) {
        nomear(nome_, "Nome do ativo");
        nomear(ticker_, "Ticker/código obrigatório");
        nomear(qtd_, "Quantidade/cotas obrigatória");
        nomear(valor_, "Valor aplicado (opcional se buscar cotação)");
        nomear(rent_, "Rentabilidade");
        nomear(taxa_, "Cotação online");
        nomear(venc_, "Vencimento (não usado)");
        ligar(rent_, false);
        ligar(taxa_, false);
        ligar(venc_, false);
        // As with Treasury titles, the choice is made for the person and the box is locked. The
        // text has to exist among the options, or the previous selection would remain.
        rent_->setCurrentText(QStringLiteral("Cotação online"));
        const QString tx = taxa_->text().trimmed();
        if (novo && (tx.isEmpty() || tx == QStringLiteral("100") || tx == QStringLiteral("0")))
            taxa_->setText(QStringLiteral("0"));
        if (tipo == "Ação exterior")
            dica_->setText(
                QStringLiteral("Ação exterior: informe ticker, data e quantidade. O app tenta cotação online "
                               "e converte quando possível. Ex.: AAPL, MSFT, NVDA."));
        else if (tipo == "Cripto")
            dica_->setText(QStringLiteral(
                "Cripto: informe código, data e quantidade. O app tenta buscar cotação online. Ex.: BTC, ETH, SOL."));
        else
            dica_->setText(QStringLiteral(
                "Bolsa/B3: informe ticker, data e quantidade/cotas. O valor aplicado pode ficar vazio/0: o app tenta "
                "buscar a cotação da data. Ex.: HGLG11, PETR4, IVVB11, AAPL34."));
    } else {
        // Types that fit none of the groups above keep all the fields enabled, as set at the start
        // of the method. Three labels change, and no default is written into the boxes.
        nomear(nome_, "Nome do investimento");
        nomear(ticker_, "Ticker/código (opcional)");
        nomear(qtd_, "Quantidade (opcional)");
        dica_->setText(
            QStringLiteral("Controle manual: preencha o que fizer sentido para o investimento. Use "
                           "observação para detalhes de corretora, contrato ou estratégia."));
    }
}

void TelaInvestimentos::limpar_form() {
    // Must come before atualizar_dica at the end, which looks at editando_ to decide whether
    // defaults may be written. This is also what "Cancelar edição" relies on to leave edit mode.
    editando_.reset();
    {
        // With the signal blocked, the change of type does not refresh the hint while the fields
        // are half cleared. The two calls at the end do it once, and are needed anyway: no signal
        // comes when the type was already CDB.
        const QSignalBlocker b(tipo_);
        tipo_->setCurrentText(QStringLiteral("CDB"));
    }
    // Keeps the emptying of name and ticker from being read as typing. The remembered automatic
    // name is cleared as well, so the next ticker starts with no link to the previous lot.
    normalizando_ = true;
    nome_->clear();
    ticker_->setEditText({});
    nome_automatico_.clear();
    normalizando_ = false;
    data_->setText(q(iso_para_br(hoje_iso())));
    qtd_->setText(QStringLiteral("0"));
    valor_->setText(QStringLiteral("0"));
    rent_->setCurrentText(QStringLiteral("% do CDI"));
    taxa_->setText(QStringLiteral("100"));
    venc_->clear();
    obs_->clear();
    // Offers the first account of the list, or an empty box when there are none, in which case
    // salvar asks for one.
    conta_->setEditText(conta_->count() > 0 ? conta_->itemText(0) : QString());
    atualizar_sugestoes();
    atualizar_dica();
}

// Translates the id of a table row to the ids of the lots it sums up, using the map that carregar
// rebuilds. An id missing from the map is returned alone, so a caller gets at least one lot.
std::vector<std::int64_t> TelaInvestimentos::lotes_da_linha(std::int64_t id) const {
    const auto it = grupos_.find(id);
    return it == grupos_.end() ? std::vector<std::int64_t>{id} : it->second;
}

// For actions that deal with one asset: with several rows selected, the first id returned is used.
// excluir reads the whole selection instead.
std::optional<std::int64_t> TelaInvestimentos::linha_selecionada() const {
    const auto ids = ids_selecionados(posicoes_);
    if (ids.empty()) return std::nullopt;
    return ids.front();
}

void TelaInvestimentos::salvar() {
    QuilloraApp& app = app_;
    std::string mensagem;
    // Reading, checking and storing run as a single step. Each failed check throws, which ends the
    // step before anything is stored, and ok turns false. The order of the checks decides which
    // message the person sees first.
    const bool ok = tentar_na_tela(
        app, &app,
        [&] {
            Banco& b = app.db();
            // Na renda variável o vencimento fica desligado ("não usado"): um texto que sobrou dele de
            // outro tipo não trava o salvamento com um erro num campo que não se pode corrigir.
            const bool sem_vencimento = eh_renda_variavel(normalizar_tipo_investimento(s(tipo_->currentText())));
            const std::string vencimento = sem_vencimento ? std::string() : ler_data(venc_->text(), "Vencimento");
            // Noted before a blank date is replaced by today. Fixed income accepts that
            // replacement; variable income refuses it further down, because the quote to be
            // searched depends on the day of the purchase.
            const bool data_vazia = aparar(s(data_->text())).empty();
            std::string data = ler_data(data_->text(), "Data da aplicação");
            if (data.empty()) data = hoje_iso();
            // Both dates are text with the year first and months and days in two digits, so
            // comparing them as strings follows the calendar.
            if (data > hoje_iso()) throw ErroValidacao("A data da aplicação não pode ser maior que hoje.");
            double quantidade = ler_numero(qtd_->text(), "Quantidade/cotas");
            const double valor = ler_numero(valor_->text(), "Valor aplicado");
            // The average price per unit: 10 units for 1000 give 100. With the amount left empty
            // or at 0, the price is 0, the division is avoided, and the quote is looked up when
            // the lot is added.
            double preco = quantidade > 0 && valor > 0 ? valor / quantidade : 0.0;
            // Run once more before name and ticker are read, so the stored values have the same
            // form the boxes show, whichever path filled them.
            normalizar_campos_ativo();
            const std::string tipo = normalizar_tipo_investimento(s(tipo_->currentText()));
            std::string nome = aparar(s(nome_->text()));
            std::string ticker = codigo_normalizado(s(ticker_->currentText()));
            if (eh_renda_variavel(tipo)) {
                // A missing code is taken from the name, and a missing name from the code, in this
                // order. Only when both boxes are blank is the ticker still empty at the check
                // below.
                if (ticker.empty()) ticker = codigo_normalizado(nome);
                if (nome.empty()) nome = ticker;
                if (ticker.empty())
                    throw ErroValidacao(
                        "Informe ou selecione o ticker/código do ativo. Ex.: MXRF11, PETR4, IVVB11, AAPL34.");
                if (data_vazia) throw ErroValidacao("Informe a data da aplicação.");
                // Written as a negation so that NaN is refused along with zero and negative
                // quantities.
                if (!(quantidade > 0))
                    throw ErroValidacao(
                        "Para FII, ações, ETF, BDR ou cripto, informe a quantidade/cotas. O valor aplicado pode ficar "
                        "vazio para o app tentar buscar a cotação.");
            } else {
                // Outside variable income, code, quantity and price are dropped whatever the boxes
                // hold, so a leftover from another type does not reach the store.
                ticker.clear();
                quantidade = 0;
                preco = 0;
            }
            std::string rent = s(rent_->currentText());
            double taxa = ler_numero(taxa_->text(), "Taxa/percentual");
            const std::string obs = s(obs_->text());
            const std::string conta = aparar(s(conta_->currentText()));
            if (conta.empty())
                throw ErroValidacao(
                    "Escolha a conta vinculada/origem do investimento. Isso deixa relatórios e proventos corretos.");
            std::string venc = vencimento;
            if (eh_tesouro(tipo)) {
                rent = "Tesouro Direto online";
                std::optional<TituloTesouro> titulo;
                // The texts are copied here because the search runs behind a waiting window, and
                // Qt allows widgets to be read only from the interface thread. The lambda refers
                // to local variables, and titulo is read right after the wait ends.
                const std::string nome_campo = s(nome_->text());
                const std::string venc_texto = s(venc_->text());
                esperar_em_fundo(
                    &app, QStringLiteral("Buscando Tesouro"), QStringLiteral("Buscando título e taxa do Tesouro"),
                    QStringLiteral("Consultando cache/local e internet. Se não encontrar, digite a taxa manualmente."),
                    QSize(540, 180), [&] {
                        // Sem resposta da rede ou do cache, conta como não encontrado.
                        if (!passo_opcional_da_tela(app, "buscar o título do Tesouro", [&] {
                                titulo = b.buscar_taxa_tesouro_contratada(tipo, nome_campo, venc_texto, data);
                            }))
                            titulo.reset();
                    });
                if (titulo) {
                    // What the search found completes the form without overruling the person
                    // everywhere: a published rate above 0 replaces the typed one, but a maturity
                    // already typed is kept, and the published one fills only an empty field.
                    if (titulo->taxa > 0) taxa = titulo->taxa;
                    if (venc.empty()) venc = vencimento_do_titulo(titulo->vencimento);
                    // A name that is empty or just a year, such as "2029", was only a search key,
                    // so it gives way to the title's name followed by its maturity. A name the
                    // person chose is kept.
                    if (nome.empty() || so_ano(nome)) {
                        nome = titulo->nome + " " + titulo->vencimento;
                        // The flag tells normalizar_campos_ativo that the program is writing the
                        // name, as in the other places that fill it.
                        normalizando_ = true;
                        nome_->setText(q(nome));
                        normalizando_ = false;
                    }
                } else if (!(taxa > 0)) {
                    // Reached when no title was found and no rate above 0 was typed. A typed rate
                    // of, say, 11.5 avoids this and is stored as it is, which is what makes it
                    // possible to add a Treasury title without a network.
                    throw ErroValidacao(
                        "Não achei automaticamente a taxa contratada desse Tesouro na data informada. Digite a taxa "
                        "manualmente em 'Taxa/percentual' e salve novamente.");
                }
            }
            // The rate goes into two fields, taxa_anual and rentabilidade_valor. carregar puts a
            // fixed-income lot in its warning only when both are without a value, so the two
            // should be written together.
            const DadosInvestimento dados{.tipo = tipo,
                                          .nome = nome,
                                          .ticker = ticker,
                                          .quantidade = quantidade,
                                          .preco_medio = preco,
                                          .valor_aplicado = valor,
                                          .taxa_anual = taxa,
                                          .vencimento = venc,
                                          .data_aplicacao = data,
                                          .rentabilidade_tipo = rent,
                                          .rentabilidade_valor = taxa,
                                          .observacao = obs,
                                          .conta_vinculada = conta};
            // Editing replaces exactly the lot whose id was kept by editar. When the table row
            // sums several lots, the others stay as they are.
            if (editando_) {
                b.atualizar_investimento(*editando_, dados);
                mensagem = "Investimento atualizado.";
            } else if (eh_renda_variavel(tipo) && !(valor > 0)) {
                // Sem valor, a inclusão busca a cotação da data: a janelinha mostra a espera.
                esperar_em_fundo(&app, QStringLiteral("Buscando cotação"), QStringLiteral("Buscando cotação da data"),
                                 QStringLiteral("Consultando a cotação online do dia da aplicação."), QSize(540, 180),
                                 [&] {
                                     try {
                                         b.adicionar_investimento(dados);
                                     } catch (const ErroRede& e) {
                                         // A falha da rede chega à pessoa com as palavras dela.
                                         throw ErroValidacao(e.what());
                                     }
                                 });
                mensagem = "Investimento salvo.";
            } else {
                b.adicionar_investimento(dados);
                mensagem = "Investimento salvo.";
            }
        },
        "salvar o investimento");
    // After a failure the method stops here, and the boxes keep what was typed, so the person can
    // correct one field and try again.
    if (!ok) return;
    // The form is cleared, which also leaves edit mode, and the lists are read again before the
    // message opens, so the new lot is already visible behind it.
    limpar_form();
    carregar();
    app.positivo();
    app.dialogos().informacao(&app, "Pronto", mensagem);
}

void TelaInvestimentos::editar() {
    const auto id = linha_selecionada();
    if (!id) {
        app_.dialogos().aviso(&app_, "Atenção", "Selecione um investimento.");
        return;
    }
    // The lot is read from the store and not from the table, whose row may hold sums of several
    // lots. For a grouped row the id is that of its first lot, and that one is opened.
    std::optional<Investimento> lote;
    if (!tentar_na_tela(
            app_, &app_, [&] { lote = app_.db().obter_investimento(*id); }, "abrir o investimento"))
        return;
    if (!lote) {
        app_.erro();
        app_.dialogos().erro(&app_, "Erro", "Investimento não encontrado.");
        return;
    }
    // Set before atualizar_dica runs at the end. With an edit in progress that method leaves the
    // stored rate, quantity and ticker alone instead of writing its defaults over them.
    editando_ = lote->id;
    normalizando_ = true;
    {
        // The type changes without its signal, so suggestions and hint are not refreshed while the
        // boxes still hold the previous lot. Both are called by hand at the right moment.
        const QSignalBlocker b(tipo_);
        tipo_->setCurrentText(q(normalizar_tipo_investimento(lote->tipo)));
    }
    // The list of codes is changed before the ticker is written, so the lot's own code is the last
    // thing put in the box.
    atualizar_sugestoes();
    nome_->setText(q(lote->nome));
    ticker_->setEditText(q(lote->ticker));
    normalizando_ = false;
    qtd_->setText(numero_form(lote->quantidade));
    valor_->setText(numero_form(lote->valor_aplicado));
    // A lot with no stored kind of return opens as "% ao ano". On the next lines a missing return
    // value falls back to the annual rate; a stored 0 is not missing and is shown as 0.
    const std::string rt = lote->rentabilidade_tipo.value_or("");
    rent_->setCurrentText(q(rt.empty() ? "% ao ano" : rt));
    taxa_->setText(numero_form(lote->rentabilidade_valor.value_or(lote->taxa_anual)));
    venc_->setText(q(iso_para_br(lote->vencimento)));
    data_->setText(q(iso_para_br(lote->data_aplicacao.value_or(""))));
    obs_->setText(q(lote->observacao));
    conta_->setEditText(q(lote->conta_vinculada));
    atualizar_dica();
}

void TelaInvestimentos::excluir() {
    const auto ids = ids_selecionados(posicoes_);
    if (ids.empty()) {
        app_.dialogos().aviso(&app_, "Atenção", "Selecione um investimento.");
        return;
    }
    std::vector<std::int64_t> lotes;
    // Each selected row is expanded to its lots, so a row that reads "(3 lotes)" adds three ids.
    // The question that follows counts lots, not rows, so the person sees the real number of
    // deletions.
    for (const auto id : ids)
        for (const auto l : lotes_da_linha(id)) lotes.push_back(l);
    std::sort(lotes.begin(), lotes.end(), std::greater<>());
    // unique removes only neighbours that are equal, so it depends on the sort just above. A lot
    // listed twice would otherwise be deleted twice, and after renumbering the second time could
    // hit another lot.
    lotes.erase(std::unique(lotes.begin(), lotes.end()), lotes.end());
    if (!app_.dialogos().pergunta_sim_nao(
            &app_, "Confirmar", "Excluir " + std::to_string(lotes.size()) + " lote(s)/aplicação(ões) selecionado(s)?"))
        return;
    // Do maior id para o menor: cada exclusão renumera os ids acima dela, e os que faltam ficam
    // abaixo, intactos.
    tentar_na_tela(
        app_, &app_,
        [&] {
            for (const auto id : lotes) app_.db().excluir_investimento(id);
        },
        "excluir os investimentos", "A exclusão parou no meio: confira a lista antes de tentar de novo.");
    // Both run even if the deletion stopped halfway. The list must show what is really left, and
    // the form must not keep an id in edit mode that was deleted or renumbered.
    limpar_form();
    carregar();
}

// ---- Listas ----

void TelaInvestimentos::carregar() {
    Banco& b = app_.db();
    const QString filtro = filtro_->currentText();
    std::vector<Investimento> lotes;
    // An optional step: if the recalculation fails, the lots are still listed with the values
    // already stored. Listing them is the part that cannot be skipped, and a failure there leaves
    // the tables as they were.
    passo_opcional_da_tela(app_, "recalcular os investimentos", [&] { b.recalcular_todos_investimentos(); });
    if (!tentar_na_tela(
            app_, &app_, [&] { lotes = b.listar_investimentos(); }, "listar os investimentos"))
        return;

    // O banner olha todos os lotes, com ou sem filtro.
    std::vector<std::string> sem_taxa;
    for (const Investimento& i : lotes) {
        const std::string tp = normalizar_tipo_investimento(i.tipo);
        // A fixed-income lot counts as having no rate when the return value is absent or 0 and the
        // annual rate is 0 as well. One of the two being filled is enough to keep it out of the
        // warning.
        if (eh_renda_fixa(tp) && !(i.rentabilidade_valor.value_or(0.0) != 0.0) && i.taxa_anual == 0.0)
            sem_taxa.push_back(i.nome);
    }
    std::sort(sem_taxa.begin(), sem_taxa.end());
    if (sem_taxa.empty()) {
        banner_->hide();
    } else {
        std::string nomes;
        // At most four names, in alphabetical order, and a count for the others: six lots read "A,
        // B, C, D e mais 2".
        for (std::size_t i = 0; i < sem_taxa.size() && i < 4; ++i) nomes += (i ? ", " : "") + sem_taxa[i];
        if (sem_taxa.size() > 4) nomes += " e mais " + std::to_string(sem_taxa.size() - 4);
        banner_->setText(
            q("Defina a rentabilidade destes investimentos de renda fixa para eles renderem "
              "automaticamente (estão com 0%): " +
              nomes + ".  →  selecione e clique em \"Editar\"."));
        banner_->show();
    }

    // The key is type, code and maturity. Two purchases of PETR4 fall into one row even when they
    // are in different accounts, while two CDBs with the same name and different maturities stay
    // apart.
    std::map<std::tuple<std::string, std::string, std::string>, Grupo> grupos;
    for (const Investimento& i : lotes) {
        // The filter acts before grouping, so sums, totals and the lots behind each row cover the
        // chosen account only. Deleting a row under a filter therefore leaves the lots of the same
        // asset in other accounts.
        if (filtro != QStringLiteral("Todas") && q(i.conta_vinculada) != filtro) continue;
        const std::string tp = normalizar_tipo_investimento(i.tipo);
        std::string codigo = codigo_normalizado(i.ticker);
        if (codigo.empty()) codigo = codigo_normalizado(i.nome);
        // Variable income has no maturity, so a text left in that field must not split one asset
        // into two rows.
        const std::string chave_venc = eh_renda_variavel(tp) ? std::string() : aparar(i.vencimento);
        Grupo& g = grupos[{tp, codigo, chave_venc}];
        // The first lot in the order of the store becomes the face of the group; its id identifies
        // the row from here on.
        if (g.ids.empty()) g.primeiro = i;
        g.ids.push_back(i.id);
        if (!aparar(i.conta_vinculada).empty()) g.contas.insert(aparar(i.conta_vinculada));
        if (i.data_aplicacao && !aparar(*i.data_aplicacao).empty())
            g.datas.insert(aparar(*i.data_aplicacao).substr(0, 10));
        // Both values start at the amount applied. If valuing a lot fails, they are set back
        // together further down, because the gross value may already have changed when the net one
        // failed, and the row would mix two bases.
        double bruto = i.valor_aplicado, liquido = i.valor_aplicado;
        if (!passo_opcional_da_tela(app_, "valor do investimento " + std::to_string(i.id), [&] {
                bruto = b.investimento_valor_bruto(i);
                liquido = b.investimento_valor_atual(i);
            }))
            bruto = liquido = i.valor_aplicado;
        g.qtd += i.quantidade;
        g.aplicado += i.valor_aplicado;
        g.bruto += bruto;
        g.liquido += liquido;
        g.ir += i.imposto_estimado;
        g.iof += i.iof_estimado;
        const double rv = i.rentabilidade_valor.value_or(0.0);
        // Fixed income shows the contracted figure when there is one above 0, for instance 100 for
        // "% do CDI". The other types, and fixed income without it, show the stored current rate.
        const double taxa = eh_renda_fixa(tp) && rv > 0 ? rv : i.taxa_atual;
        // A lot with amount 0 still weighs 1, so its rate enters the average and the sum of
        // weights is not zero. For 1000 at 100 and 3000 at 110, the average is (100000 + 330000) /
        // 4000 = 107.5.
        const double peso = std::max(i.valor_aplicado, 1.0);
        g.taxa_peso += taxa * peso;
        g.peso += peso;
    }
    // Pointers to the groups are sorted instead of copies. They stay valid because the map gets no
    // more changes after this point, and a std::map does not move its elements.
    std::vector<Grupo*> ordem;
    for (auto& [chave, g] : grupos) ordem.push_back(&g);
    // Orders by place of the type, then name in capitals, then maturity text. The dates decide
    // only when all three are equal, and two groups without dates count as equal, as std::sort
    // requires.
    std::sort(ordem.begin(), ordem.end(), [](const Grupo* a, const Grupo* c) {
        const std::string ta = normalizar_tipo_investimento(a->primeiro.tipo);
        const std::string tc = normalizar_tipo_investimento(c->primeiro.tipo);
        const auto ka = std::make_tuple(ordem_do_tipo(ta), maiusculas(a->primeiro.nome), a->primeiro.vencimento);
        const auto kc = std::make_tuple(ordem_do_tipo(tc), maiusculas(c->primeiro.nome), c->primeiro.vencimento);
        if (ka != kc) return ka < kc;
        // When just one of the two groups has dates, that one comes first. After the next line
        // both have at least one, so taking the first element of each set is allowed.
        if (a->datas.empty() != c->datas.empty()) return c->datas.empty();
        if (a->datas.empty()) return false;
        return *a->datas.begin() < *c->datas.begin();
    });

    // Rebuilt together with the rows, since lotes_da_linha must answer for the rows now on screen.
    // Ids from an earlier load may belong to other lots after a deletion.
    grupos_.clear();
    std::vector<ModeloLinhas::Linha> linhas;
    double t_aplicado = 0, t_bruto = 0, t_liquido = 0, t_ir = 0, t_iof = 0;
    for (const Grupo* g : ordem) {
        const Investimento& p = g->primeiro;
        const std::string tp = normalizar_tipo_investimento(p.tipo);
        grupos_[p.id] = g->ids;
        QString nome = q(p.nome);
        if (g->ids.size() > 1) nome += QStringLiteral(" (%1 lotes)").arg(g->ids.size());
        QString contas;
        for (const auto& c : g->contas) contas += (contas.isEmpty() ? QString() : QStringLiteral(", ")) + q(c);
        // Takes the place of the account names when no lot of the group has one, and so tells the
        // person what is missing.
        if (contas.isEmpty()) contas = QStringLiteral("Vincular conta");
        QString data;
        // One distinct date is shown as it is, and several become a count such as "3 aplicações".
        // What is counted is dates, not lots: two purchases on the same day still show that day.
        if (g->datas.size() == 1)
            data = q(iso_para_br(*g->datas.begin()));
        else if (g->datas.size() > 1)
            data = QStringLiteral("%1 aplicações").arg(g->datas.size());
        const double resultado = g->liquido - g->aplicado;
        // The net result over the amount applied: 1000 applied and 1080 net give 80, or 8.00%.
        // With nothing applied the rate is 0 rather than a division by zero.
        const double rentab = g->aplicado > 0 ? resultado / g->aplicado * 100.0 : 0.0;
        const double taxa = g->peso > 0 ? g->taxa_peso / g->peso : 0.0;
        // The cells follow the column order set in montar. The row's id is the first lot's, the
        // same key used in grupos_, and an empty maturity goes in as an empty value so that it is
        // not formatted as a date.
        ModeloLinhas::Linha l{
            p.id,
            {QVariant::fromValue<qlonglong>(p.id), q(tp), nome, q(p.ticker), contas, data, quantidade_texto(g->qtd),
             g->aplicado, g->bruto, g->liquido, resultado, pct(rentab), pct(taxa), g->ir, g->iof,
             p.vencimento.empty() ? QVariant() : QVariant(q(p.vencimento))}};
        l.fundo = QColor(QLatin1String(fundo_do_tipo(tp)));
        // The constant is a string view, which carries its own length, so the length is passed
        // along instead of relying on a closing zero character.
        l.texto = QColor(QLatin1String(COR_TEXTO_ESCURO.data(), static_cast<qsizetype>(COR_TEXTO_ESCURO.size())));
        linhas.push_back(std::move(l));
        t_aplicado += g->aplicado;
        t_bruto += g->bruto;
        t_liquido += g->liquido;
        t_ir += g->ir;
        t_iof += g->iof;
    }
    modelo_de(posicoes_)->definir(std::move(linhas));

    const QString tesouro = q(b.get_indicador_texto("tesouro_selic_taxa"));
    // The three values go in with a single arg call, which replaces all the marks in one pass; a
    // percent sign inside the Treasury text cannot be mistaken for another mark.
    indicadores_->setText(QStringLiteral("Selic: %1% a.a. | CDI: %2% a.a. | Tesouro Selic: %3")
                              .arg(QString::number(b.get_indicador("selic_anual"), 'f', 2),
                                   QString::number(b.get_indicador("cdi_anual"), 'f', 2),
                                   tesouro.trimmed().isEmpty() ? QStringLiteral("não buscado") : tesouro));
    resumo_->setText(
        QStringLiteral("Aplicado: %1 | Bruto: %2 | Líquido estimado: %3 | Resultado líquido: %4 | IR: %5 | "
                       "IOF: %6")
            .arg(qd(t_aplicado), qd(t_bruto), qd(t_liquido), qd(t_liquido - t_aplicado), qd(t_ir), qd(t_iof)));

    // The charts make their own queries and are not given the account filter, so they show the
    // whole portfolio even when the table above is filtered.
    atualizar_graficos();

    std::vector<ModeloLinhas::Linha> provs;
    // If reading fails midway, the rows already collected are thrown away. An empty table is
    // preferred to one that ends early without saying so. The movements below follow the same
    // rule.
    if (!passo_opcional_da_tela(app_, "listar os proventos", [&] {
            for (const Provento& p : b.listar_proventos(80))
                provs.push_back({p.id,
                                 {q(p.ticker), p.data_pagamento.empty() ? QVariant() : QVariant(q(p.data_pagamento)),
                                  p.valor, q(p.status), q(p.fonte)}});
        }))
        provs.clear();
    modelo_de(proventos_)->definir(std::move(provs));
    std::vector<ModeloLinhas::Linha> movs;
    if (!passo_opcional_da_tela(app_, "listar as movimentações de investimentos", [&] {
            for (const Movimentacao& m : b.listar_movimentacoes_investimentos(80)) {
                // Sixteen characters keep the date, hours and minutes and drop the seconds. The T
                // between date and time then becomes a space: "aaaa-mm-ddThh:mm:ss" reads
                // "aaaa-mm-dd hh:mm".
                QString quando = q(m.criado_em).left(16);
                quando.replace(QLatin1Char('T'), QLatin1Char(' '));
                movs.push_back(
                    {m.id, {quando, q(m.tipo), q(m.descricao), m.valor, q(m.origem), q(m.destino), q(m.observacao)}});
            }
        }))
        movs.clear();
    modelo_de(movimentos_)->definir(std::move(movs));
}

void TelaInvestimentos::atualizar_graficos() {
    std::vector<GrupoInvestimento> grupos;
    std::vector<std::pair<std::string, double>> proventos;
    // Both queries are optional. Whatever could not be read stays empty, and the charts are still
    // drawn, so a failure replaces old figures instead of leaving them on screen as if they were
    // current.
    passo_opcional_da_tela(app_, "desenhar os gráficos da carteira", [&] {
        grupos = app_.db().investimentos_agrupados();
        proventos = app_.db().contas_com_proventos_recebidos();
    });
    std::vector<std::pair<std::string, double>> por_tipo;
    std::vector<ItemGrafico> fixa, bolsa;
    double aplicado = 0, atual = 0;
    for (const GrupoInvestimento& g : grupos) {
        const std::string tp = normalizar_tipo_investimento(g.tipo);
        // Adds up the groups of one type. A plain vector is searched instead of a map so that
        // types keep the order in which they first appear, which then settles ties in the sort
        // below.
        auto it = std::find_if(por_tipo.begin(), por_tipo.end(), [&](const auto& p) { return p.first == tp; });
        if (it == por_tipo.end())
            por_tipo.emplace_back(tp, g.atual);
        else
            it->second += g.atual;
        // Fixed income goes to one ring and everything else to the other. The size of each list
        // before the insertion serves as the colour index, so each ring counts its colours from 0.
        if (eh_renda_fixa(tp))
            fixa.push_back({q(g.nome), g.atual, qcor(cor_da_paleta(PALETA_LIVRES, fixa.size()))});
        else
            bolsa.push_back({q(aparar(g.ticker).empty() ? g.nome : g.ticker), g.atual,
                             qcor(cor_da_paleta(PALETA_DIVIDAS, bolsa.size()))});
        aplicado += g.aplicado;
        atual += g.atual;
    }
    // Largest share first; the stable sort leaves types with equal amounts in the order they were
    // found.
    std::stable_sort(por_tipo.begin(), por_tipo.end(),
                     [](const auto& a, const auto& c) { return a.second > c.second; });
    std::vector<ItemGrafico> itens_tipo;
    for (const auto& [tp, v] : por_tipo) {
        // The fallback colour goes by the type's place in the fixed list, not by its rank in the
        // chart, so it does not change when another type overtakes it. A type missing from the
        // list gets the list's size as position.
        const auto pos = std::find(TIPOS_INVESTIMENTO.begin(), TIPOS_INVESTIMENTO.end(), tp);
        itens_tipo.push_back({q(tp), v, cor_do_tipo(tp, static_cast<std::size_t>(pos - TIPOS_INVESTIMENTO.begin()))});
    }
    g_tipo_->desenhar(QStringLiteral("Total por tipo"), itens_tipo, false);
    g_fixa_->desenhar(QStringLiteral("Renda fixa / Tesouro"), fixa, false);
    g_bolsa_->desenhar(QStringLiteral("Bolsa / cripto"), bolsa, false);
    // The second bar compares itself with the first: green when the current value is at least the
    // amount applied, equality included, and red when it is below.
    g_aplicado_->desenhar(QStringLiteral("Aplicado x Atual"),
                          {{QStringLiteral("Aplicado"), aplicado, qcor(COR_DOURADO_CLARO)},
                           {QStringLiteral("Atual"), atual, qcor(atual >= aplicado ? COR_VERDE : COR_VERMELHO)}});
    std::vector<ItemGrafico> itens_prov;
    for (std::size_t i = 0; i < proventos.size(); ++i)
        itens_prov.push_back({q(proventos[i].first), proventos[i].second, qcor(cor_da_paleta(PALETA_SALDOS, i))});
    g_proventos_->desenhar(QStringLiteral("Proventos disponíveis por conta"), itens_prov, false);
}

void TelaInvestimentos::ver_aplicacoes() {
    const auto id = linha_selecionada();
    if (!id) {
        app_.dialogos().aviso(&app_, "Atenção", "Selecione um investimento.");
        return;
    }
    std::vector<Investimento> lotes;
    std::optional<Investimento> base;
    std::vector<std::array<double, 2>> valores;
    // Everything is read before the window is created, so a failure ends here and no empty window
    // appears. An id that no longer exists is turned into a validation error and takes the same
    // path.
    if (!tentar_na_tela(
            app_, &app_,
            [&] {
                base = app_.db().obter_investimento(*id);
                if (!base) throw ErroValidacao("Investimento não encontrado.");
                // The search goes by type, ticker and name of the chosen lot. The account filter
                // and the row's list of lots are not passed on, so the window may show more lots
                // than the row adds up.
                lotes = app_.db().aplicacoes_investimento(base->tipo, base->ticker, base->nome);
                // Gross and net of each lot are stored at the same index as the lot, and the loop
                // that builds the rows reads both vectors with one counter.
                for (const Investimento& i : lotes)
                    valores.push_back({app_.db().investimento_valor_bruto(i), app_.db().investimento_valor_atual(i)});
            },
            "abrir o histórico do ativo"))
        return;
    const QString ativo = q(aparar(base->ticker).empty() ? base->nome : base->ticker);
    auto* janela = new QDialog(&app_);
    janela->setObjectName(QStringLiteral("historico_ativo"));
    // The window is opened without waiting for it, so nobody is left to delete it when this method
    // returns; this attribute makes it delete itself on closing.
    janela->setAttribute(Qt::WA_DeleteOnClose);
    janela->setWindowTitle(QStringLiteral("Histórico - ") + ativo);
    janela->resize(980, 500);
    pintar(janela, COR_CARD);
    auto* v = new QVBoxLayout(janela);
    v->addWidget(rotulo(janela, QStringLiteral("Histórico de aplicações: ") + ativo, 18, true, COR_DOURADO_CLARO));
    std::vector<Coluna> cols{{QStringLiteral("Data"), 100, Formato::Data},
                             {QStringLiteral("Qtd"), 80},
                             {QStringLiteral("Valor aplicado"), 120, Formato::Dinheiro},
                             {QStringLiteral("Valor bruto"), 120, Formato::Dinheiro},
                             {QStringLiteral("Valor líquido"), 120, Formato::Dinheiro},
                             {QStringLiteral("Rentab. %"), 80},
                             {QStringLiteral("IR est."), 100, Formato::Dinheiro},
                             {QStringLiteral("IOF est."), 100, Formato::Dinheiro},
                             {QStringLiteral("Aviso"), 200}};
    for (Coluna& c : cols) c.dica = true;
    QTableView* tabela = nova_tabela(janela, std::move(cols), {.esticar_ultima = true});
    tabela->setObjectName(QStringLiteral("tabela_historico_ativo"));
    std::vector<ModeloLinhas::Linha> linhas;
    for (std::size_t k = 0; k < lotes.size(); ++k) {
        const Investimento& i = lotes[k];
        const double liquido = valores[k][1];
        // The same net return as in the main table, but for a single lot, with 0 when no amount
        // was applied.
        const double rentab = i.valor_aplicado > 0 ? (liquido - i.valor_aplicado) / i.valor_aplicado * 100.0 : 0.0;
        linhas.push_back({i.id,
                          {i.data_aplicacao ? QVariant(q(*i.data_aplicacao).left(10)) : QVariant(),
                           quantidade_texto(i.quantidade), i.valor_aplicado, valores[k][0], liquido, pct(rentab),
                           i.imposto_estimado, i.iof_estimado, q(i.observacao)}});
    }
    modelo_de(tabela)->definir(std::move(linhas));
    v->addWidget(tabela, 1);
    FiltroTeclado::Acoes acoes;
    // The Escape action keeps a guarded pointer: if the window has already been deleted, it
    // becomes null and the key does nothing.
    QPointer<QDialog> pj(janela);
    acoes.escape = [pj] {
        if (pj) pj->close();
    };
    new FiltroTeclado(janela, acoes);
    janela->show();
}

// ---- Botões online ----

namespace {

// What the background work brings back to the interface: the messages about the indicators and the
// number of titles stored. It holds plain values only, so it can pass from one thread to the
// other.
struct ResultadoTesouro {
    std::vector<std::string> mensagens;
    int titulos = 0;
};

// Joins the store's own result with the count of dividends, which is added up separately in the
// loop of atualizar_online.
struct ResultadoOnline {
    ResultadoAtualizacaoOnline r;
    int proventos = 0;
};

// The text shown when an online task failed as a whole: a network failure says what happened in
// its own words; anything else is summarised (and logged), without claiming that nothing was saved,
// because what had already arrived may be stored.
std::string texto_falha_online(QuilloraApp& app, std::string_view acao, std::exception_ptr erro) {
    // Throwing the saved exception again is how its type is found out. The pointer must not be
    // null, and both callers come here only after testing it.
    try {
        std::rethrow_exception(erro);
    } catch (const ErroRede& e) {
        return e.what();
    } catch (...) {
        return texto_da_falha(app, acao, std::current_exception(),
                              "A busca online parou no meio; o que já tinha chegado pode ter sido guardado.");
    }
}

std::string juntar(const std::vector<std::string>& v, std::size_t max) {
    // Joins at most max texts with a line break between them and none at the end. With three texts
    // and a maximum of 2, the third is left out with no sign of it; an empty list gives an empty
    // string.
    std::string s;
    for (std::size_t i = 0; i < v.size() && i < max; ++i) s += (i ? "\n" : "") + v[i];
    return s;
}

}  // namespace

// Returns the progress window, or null when the person did not accept the online search, in which
// case nothing is started.
QDialog* TelaInvestimentos::buscar_tesouro() {
    if (!consentimento_online()) return nullptr;
    // The work holds its own share of the store, so the store stays alive until the search ends.
    // The background function captures nothing else, neither the screen nor the main window,
    // because it must not touch widgets.
    std::shared_ptr<Banco> banco = app_.db_compartilhado();
    // The person may go to another screen during the search. The guarded pointer is then null at
    // the end, the reload is skipped, and the result is still shown over the main window.
    QPointer<TelaInvestimentos> tela(this);
    QuilloraApp* app = &app_;
    return executar_online_em_thread<ResultadoTesouro>(
        app, QStringLiteral("Buscando Tesouro/Selic/CDI"),
        [banco] {
            ResultadoTesouro r;
            // Indicators first, titles second. If the second call throws, the first one's messages
            // are lost and the person sees the failure text, which is why that text says that part
            // of the data may have been stored.
            r.mensagens = banco->atualizar_indicadores_online();
            r.titulos = banco->buscar_tesouro_online_e_salvar();
            return r;
        },
        [tela, app](std::optional<ResultadoTesouro> r, std::exception_ptr erro, QDialog* janela, QProgressBar* barra) {
            // The progress window is closed first on both paths, so it does not stay behind the
            // message that follows.
            encerrar_progresso(janela, barra);
            // With an error there is no result to read, so this branch has to return before r is
            // used below.
            if (erro) {
                app->erro();
                app->dialogos().erro(app, "Erro", texto_falha_online(*app, "buscar Tesouro/Selic/CDI", erro));
                return;
            }
            if (tela) tela->carregar();
            std::string texto = juntar(r->mensagens, r->mensagens.size());
            if (!texto.empty()) texto += "\n";
            texto += "Títulos do Tesouro salvos em cache: " + std::to_string(r->titulos);
            app->dialogos().informacao(app, "Tesouro/Selic/CDI", texto);
        });
}

QDialog* TelaInvestimentos::atualizar_online() {
    if (!consentimento_online()) return nullptr;
    std::shared_ptr<Banco> banco = app_.db_compartilhado();
    QPointer<TelaInvestimentos> tela(this);
    QuilloraApp* app = &app_;
    return executar_online_em_thread<ResultadoOnline>(
        app, QStringLiteral("Atualizando investimentos online"),
        [banco, log = app_.ambiente().caminhos.migration_log] {
            // The log path was copied into the capture because this function runs in the
            // background and must not reach for the main window. That is also why the optional
            // step below receives the path and not the app.
            ResultadoOnline r;
            // Quotes are updated before the lots are listed, so the dividend search goes through
            // the list as it stands after the update.
            r.r = banco->atualizar_investimentos_online();
            std::set<std::string> vistos;
            for (const Investimento& i : banco->listar_investimentos()) {
                const std::string tp = normalizar_tipo_investimento(i.tipo);
                // Dividends are searched for these four types. Crypto, foreign shares and fixed
                // income are passed over without a request.
                if (tp != "FII" && tp != "Ação BR" && tp != "ETF" && tp != "BDR") continue;
                const std::string tk = aparar(i.ticker);
                // insert reports whether the ticker is new, so an asset bought in three lots is
                // searched once. Without this, the same dividends would be counted three times in
                // the total. Lots with a blank ticker are skipped.
                if (tk.empty() || !vistos.insert(tk).second) continue;
                // Um ativo sem proventos na fonte não derruba a atualização dos outros.
                passo_opcional(log, "proventos online de " + tk,
                               [&] { r.proventos += banco->buscar_proventos_online(tk, i.nome, tp); });
            }
            return r;
        },
        [tela, app](std::optional<ResultadoOnline> r, std::exception_ptr erro, QDialog* janela, QProgressBar* barra) {
            encerrar_progresso(janela, barra);
            if (erro) {
                app->erro();
                app->dialogos().erro(app, "Erro", texto_falha_online(*app, "atualizar os investimentos online", erro));
                return;
            }
            if (tela) tela->carregar();
            std::string texto = "Investimentos atualizados: " + std::to_string(r->r.atualizados) +
                                ". Proventos encontrados/atualizados: " + std::to_string(r->proventos) + ".";
            // The lists are cut at 8 messages and 12 failures so that a large portfolio does not
            // make the window taller than the screen. The totals above them still cover everything
            // that was updated.
            if (!r->r.mensagens.empty()) texto += "\n\n" + juntar(r->r.mensagens, 8);
            if (!r->r.erros.empty()) texto += "\n\nFalhas:\n" + juntar(r->r.erros, 12);
            app->dialogos().informacao(app, "Atualização online", texto);
        });
}

}  // namespace quillora
