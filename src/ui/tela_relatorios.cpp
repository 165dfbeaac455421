// A tela de relatórios guarda, enquanto está à mostra, os campos do recibo (que sobrevivem à troca
// de modo), o período, a conta e o modo atual. Trocar de modo só refaz o corpo; sair da tela
// descarta o formulário. Todo arquivo gerado entra no histórico da loja.
//
// As planilhas podem levar segundos numa loja grande: cada uma é escrita numa thread de trabalho
// atrás da janela de progresso (que segura a entrada, então a tela não usa a loja enquanto isso) e
// o gerador escreve num temporário ao lado do destino, de modo que cancelar não deixa arquivo.
#include "ui/tela_relatorios.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/caminhos.h"
#include "core/erros.h"
#include "core/registro_falhas.h"
#include "core/relogio.h"
#include "core/valores.h"
#include "reports/dados_relatorio.h"
#include "reports/extenso.h"
#include "reports/planilhas.h"
#include "reports/recibo.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/modelo_linhas.h"
#include "ui/quillora_app.h"
#include "ui/teclado.h"
#include "ui/trabalho_em_fundo.h"

namespace quillora {

namespace {

using apoio::q;
using apoio::s;
using relatorios::TipoPlanilha;

const QString TODAS = QStringLiteral("Todas");

// Um campo do recibo: o nome sob o qual o valor fica guardado, o rótulo, a largura em caracteres e
// o lugar na grade (linha e coluna do formulário).
struct CampoRecibo {
    const char* nome;
    const char* rotulo;
    int largura;
    int linha;
    int coluna;
    bool dinheiro = false;
};

const CampoRecibo CAMPOS_RECIBO[] = {
    {"empresa", "Empresa / razão social", 40, 0, 0},
    {"empresa_doc", "CNPJ/CPF empresa", 24, 0, 1},
    {"referente", "Referente", 36, 0, 2},
    {"valor", "Valor bruto", 18, 1, 0, true},
    {"desconto", "Desconto", 18, 1, 1, true},
    {"valor_extenso", "Valor por extenso (opcional)", 36, 1, 2},
    {"conta", "Conta / banco / forma de recebimento", 42, 2, 0},
    {"favorecido", "Recebedor", 30, 2, 1},
    {"favorecido_doc", "CPF/CNPJ recebedor", 26, 2, 2},
    {"recibo", "Nº recibo", 14, 3, 0},
    {"talao", "Nº talão", 14, 3, 1},
    {"documento", "Documento", 20, 4, 0},
    {"orgao", "Órgão emissor", 20, 4, 1},
    {"localidade", "Localidade", 26, 4, 2},
    {"observacao", "Observação", 60, 5, 0},
};

// Um botão de planilha: o gerador, os textos do diálogo, do histórico e do aviso de pronto, e o
// cartão que o modo mostra.
struct Planilha {
    const char* modo;
    TipoPlanilha tipo;
    const char* titulo_dialogo;
    const char* titulo_historico;
    const char* mensagem;
    const char* titulo_cartao;
    const char* texto_cartao;
    const char* botao;
    std::string_view cor;
};

const Planilha PLANILHAS[] = {
    {"dividas", TipoPlanilha::dividas, "Salvar relatório de dívidas (Excel)", "Dívidas pagas/abertas (Excel)",
     "Relatório de dívidas salvo:", "Dívidas (Excel)",
     "Gera uma planilha com as dívidas em aberto (venceram dentro do período) numa aba e as que foram pagas dentro "
     "do período em outra -- com status colorido e filtro por conta.",
     "Gerar relatório de dívidas", COR_VERMELHO},
    {"investimentos", TipoPlanilha::investimentos, "Salvar relatório de investimentos (Excel)",
     "Investimentos, saldos e proventos (Excel)", "Relatório de investimentos salvo:", "Investimentos (Excel)",
     "Gera uma planilha com as posições atuais, as transações de aplicação/resgate no período, os proventos "
     "recebidos no período e o saldo em conta -- com filtro por conta.",
     "Gerar relatório de investimentos", COR_DOURADO},
    {"faturas", TipoPlanilha::faturas, "Salvar relatório de faturas (Excel)", "Faturas por mês (Excel)",
     "Relatório de faturas salvo:", "Faturas (Excel)",
     "Gera uma planilha com o total de cada fatura de cartão, mês a mês, dentro do período escolhido -- inclusive "
     "parcelas futuras já projetadas -- com status (paga/parcial/pendente) e filtro por conta.",
     "Gerar relatório de faturas", COR_VERDE},
    {"excel", TipoPlanilha::geral, "Salvar planilha Excel", "Exportação Excel geral",
     "Planilha Excel salva:", "Exportar para Excel",
     "Gera uma planilha .xlsx com despesas, saldos, investimentos e movimentações do período escolhido, de todas as "
     "contas (ou só uma, se filtrar) -- bem organizada, com aba de resumo, status colorido e a coluna \"Criado "
     "por\" em cada aba.",
     "Exportar Excel", COR_AZUL},
};

const std::pair<const char*, const char*> MODOS[] = {
    {"recibo", "1. Recibo PDF"}, {"dividas", "2. Dívidas"},      {"investimentos", "3. Investimentos e saldo"},
    {"faturas", "4. Faturas"},   {"excel", "5. Exportar Excel"},
};

constexpr int COLUNA_CAMINHO = 5;

// "dd/mm/aaaa HH:MM" do momento ISO.
QString data_hora_br(std::string_view iso) {
    if (iso.size() < 16) return q(iso);
    return q(iso.substr(8, 2)) + QLatin1Char('/') + q(iso.substr(5, 2)) + QLatin1Char('/') + q(iso.substr(0, 4)) +
           QLatin1Char(' ') + q(iso.substr(11, 5));
}

// O destino escolhido com a extensão do tipo quando a pessoa não a digitou.
std::string com_extensao(std::string caminho, const char* extensao) {
    const QString c = q(caminho);
    if (!c.endsWith(QLatin1String(extensao), Qt::CaseInsensitive)) caminho += extensao;
    return caminho;
}

// A sugestão do diálogo de salvar: o nome dentro da pasta de relatórios desta execução (a pasta só
// é criada aqui, quando um diálogo vai abrir nela).
std::string na_pasta_de_relatorios(QuilloraApp& app, const std::string& nome) {
    return texto_utf8(app.ambiente().caminhos.pasta_relatorios() / caminho_utf8(nome));
}

struct Periodo {
    std::string inicio;
    std::string fim;
    std::string rotulo;
};

class TelaRelatorios final : public QObject {
public:
    TelaRelatorios(QuilloraApp& app, QWidget* raiz) : QObject(raiz), app_(app), raiz_(raiz) {
        campos_["desconto"] = QStringLiteral("0");
        campos_["vias"] = QStringLiteral("2");
        const std::string agora = agora_iso();
        campos_["data"] = data_hora_br(agora);
    }

    void montar();
    void mostrar_modo(const QString& modo);

    Periodo periodo_mes_iso() const;
    std::string conta_relatorio_filtro() const;
    DadosRecibo dados_recibo();
    void registrar(const std::string& tipo, const std::string& caminho, const std::string& inicio,
                   const std::string& fim);
    void carregar_historico();
    void abrir_pdf_historico();
    void apagar_pdf_historico(bool apagar_arquivo);
    void gerar_recibo();
    void gerar(const Planilha& p);

private:
    void render_recibo();
    void render_card_relatorio(const Planilha& p);
    void guardar_campos();
    QWidget* caixa_periodo(QWidget* pai);
    QWidget* caixa_historico(QWidget* pai);

    QuilloraApp& app_;
    QWidget* raiz_;

    // Estado da tela.
    std::map<std::string, QString> campos_;
    QString modo_ = QStringLiteral("recibo");

    // Widgets.
    QComboBox* de_ = nullptr;
    QComboBox* ate_ = nullptr;
    QComboBox* conta_ = nullptr;
    QWidget* periodo_ = nullptr;
    std::vector<std::pair<QString, QPushButton*>> botoes_modo_;
    QWidget* corpo_ = nullptr;
    QVBoxLayout* corpo_layout_ = nullptr;
    std::map<std::string, QPointer<QLineEdit>> entradas_;
    QPointer<QComboBox> vias_;
    QTableView* historico_ = nullptr;
};

QWidget* TelaRelatorios::caixa_periodo(QWidget* pai) {
    Fabrica& fab = app_.fabrica();
    auto* f = new QFrame(pai);
    f->setObjectName(QStringLiteral("relatorios_periodo"));
    pintar(f, COR_CARD_2, {}, COR_BORDA);
    auto* g = new QGridLayout(f);
    g->setContentsMargins(12, 10, 12, 10);
    g->setHorizontalSpacing(12);

    // Os meses oferecidos vão de três anos atrás a um ano e meio à frente; uma loja com dados mais
    // antigos ganha o primeiro e o último mês deles, para que o relatório alcance tudo.
    std::vector<std::string> meses = relatorios::_opcoes_mes_ano();
    std::pair<std::string, std::string> extremos{meses.front(), meses.back()};
    passo_opcional_da_tela(app_, "ler os meses com dados",
                           [&] { extremos = relatorios::_intervalo_meses_com_dados(app_.db()); });
    const auto tem = [&](const std::string& m) { return std::find(meses.begin(), meses.end(), m) != meses.end(); };
    if (!tem(extremos.first) || !tem(extremos.second)) {
        for (const auto& m : {extremos.first, extremos.second})
            if (!tem(m)) meses.push_back(m);
        std::stable_sort(meses.begin(), meses.end(), [](const std::string& a, const std::string& b) {
            return relatorios::_mes_ano_para_iso(a).first < relatorios::_mes_ano_para_iso(b).first;
        });
    }
    const QStringList opcoes = apoio::lista(meses);
    de_ = fab.combo(f, QStringLiteral("De (mês)"), opcoes, 0, 0, 20);
    de_->setObjectName(QStringLiteral("relatorios_de"));
    de_->setCurrentIndex(std::max(0, de_->findText(q(extremos.first))));
    ate_ = fab.combo(f, QStringLiteral("Até (mês)"), opcoes, 0, 1, 20);
    ate_->setObjectName(QStringLiteral("relatorios_ate"));
    ate_->setCurrentIndex(std::max(0, ate_->findText(q(extremos.second))));

    QStringList contas{TODAS};
    passo_opcional_da_tela(app_, "listar as contas", [&] {
        for (const Conta& c : app_.db().listar_saldos()) contas << q(c.nome);
    });
    conta_ = fab.combo(f, QStringLiteral("Conta"), contas, 0, 2, 26);
    conta_->setObjectName(QStringLiteral("relatorios_conta"));

    // Enter numa escolha do período gera o relatório do modo à mostra, como o botão dele.
    for (QComboBox* c : {de_, ate_, conta_})
        anexar_acao_enter(c, [this] {
            for (const Planilha& p : PLANILHAS)
                if (modo_ == QLatin1String(p.modo)) gerar(p);
        });

    auto* nota = apoio::rotulo(f,
                               QStringLiteral("\"Conta\" filtra o relatório pra mostrar só essa conta; deixe em "
                                              "\"Todas\" pra ver tudo, bem separado por conta dentro da planilha."),
                               9, false, COR_TEXTO_FRACO, COR_CARD_2);
    nota->setWordWrap(true);
    nota->setMaximumWidth(460);
    g->addWidget(nota, 0, 3, 2, 2);
    g->setColumnStretch(3, 1);
    return f;
}

QWidget* TelaRelatorios::caixa_historico(QWidget* pai) {
    Fabrica& fab = app_.fabrica();
    auto* f = new QFrame(pai);
    f->setObjectName(QStringLiteral("relatorios_caixa_historico"));
    pintar(f, COR_CARD_2, {}, COR_BORDA);
    auto* l = new QVBoxLayout(f);
    l->setContentsMargins(12, 10, 12, 10);
    l->addWidget(
        apoio::rotulo(f, QStringLiteral("Histórico de PDFs gerados"), 11, true, COR_DOURADO_CLARO, COR_CARD_2));
    historico_ = nova_tabela(f,
                             {{.titulo = QStringLiteral("ID"), .largura = 50, .formato = Formato::Inteiro},
                              {.titulo = QStringLiteral("TIPO"), .largura = 190, .dica = true},
                              {.titulo = QStringLiteral("GERADO"), .largura = 130},
                              {.titulo = QStringLiteral("INÍCIO"), .largura = 90, .formato = Formato::Data},
                              {.titulo = QStringLiteral("FIM"), .largura = 90, .formato = Formato::Data},
                              {.titulo = QStringLiteral("CAMINHO"),
                               .largura = 520,
                               .alinhamento = Qt::AlignLeft | Qt::AlignVCenter,
                               .dica = true}},
                             {.linhas_visiveis = 4, .esticar_ultima = true});
    historico_->setObjectName(QStringLiteral("relatorios_historico"));
    colunas_com_sobra(historico_);
    QObject::connect(historico_, &QTableView::doubleClicked, this, [this] { abrir_pdf_historico(); });
    anexar_acao_apagar(historico_, [this] { apagar_pdf_historico(false); });
    l->addWidget(historico_);

    auto* botoes = new QHBoxLayout();
    const std::tuple<const char*, const char*, std::string_view, std::function<void()>> acoes[] = {
        {"relatorios_abrir", "Abrir arquivo selecionado", COR_AZUL, [this] { abrir_pdf_historico(); }},
        {"relatorios_remover", "Remover do histórico", COR_CINZA, [this] { apagar_pdf_historico(false); }},
        {"relatorios_excluir", "Excluir arquivo e histórico", COR_VERMELHO, [this] { apagar_pdf_historico(true); }},
    };
    for (const auto& [nome, texto, cor, cmd] : acoes) {
        QPushButton* b = fab.botao(f, QString::fromUtf8(texto), cmd, cor);
        b->setObjectName(QString::fromUtf8(nome));
        botoes->addWidget(b);
    }
    botoes->addStretch(1);
    l->addLayout(botoes);
    return f;
}

void TelaRelatorios::montar() {
    Fabrica& fab = app_.fabrica();
    auto* raiz = new QVBoxLayout(raiz_);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto* rolagem = new QScrollArea(raiz_);
    rolagem->setObjectName(QStringLiteral("relatorios_rolagem"));
    rolagem->setWidgetResizable(true);
    rolagem->setFrameShape(QFrame::NoFrame);
    rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* dentro = new QWidget(rolagem);
    pintar(dentro, COR_FUNDO);
    auto* dl = new QVBoxLayout(dentro);
    dl->setContentsMargins(24, 0, 24, 12);
    rolagem->setWidget(dentro);
    raiz->addWidget(rolagem);

    auto* painel = new QFrame(dentro);
    painel->setObjectName(QStringLiteral("tela_relatorios"));
    pintar(painel, COR_CARD, {}, COR_BORDA);
    dl->addWidget(painel);
    dl->addStretch(1);
    auto* pl = new QVBoxLayout(painel);
    pl->setContentsMargins(16, 12, 16, 12);
    pl->setSpacing(10);

    auto* topo = new QHBoxLayout();
    topo->addWidget(apoio::rotulo(painel, QStringLiteral("Central de relatórios"), 15, true, COR_DOURADO_CLARO));
    topo->addStretch(1);
    QPushButton* ajuda = fab.botao(painel, QStringLiteral("?"), [this] { mostrar_ajuda_relatorios(app_); });
    ajuda->setObjectName(QStringLiteral("relatorios_ajuda"));
    ajuda->setProperty("q_ativo", true);  // as cores são as do botão de ajuda, não as do passar do mouse
    ajuda->setFont(fonte(12, true));
    pintar_botao(ajuda, {COR_CARD_2, COR_DOURADO_CLARO, COR_DOURADO, COR_PRETO}, "4px 12px");
    topo->addWidget(ajuda);
    pl->addLayout(topo);

    periodo_ = caixa_periodo(painel);
    pl->addWidget(periodo_);

    auto* modos = new QGridLayout();
    modos->setHorizontalSpacing(8);
    int coluna = 0;
    for (const auto& [modo, texto] : MODOS) {
        const QString m = QString::fromUtf8(modo);
        QPushButton* b = fab.botao(painel, QString::fromUtf8(texto), [this, m] { mostrar_modo(m); });
        b->setObjectName(QStringLiteral("relatorios_modo_") + m);
        b->setProperty("q_ativo", true);
        modos->addWidget(b, 0, coluna);
        modos->setColumnStretch(coluna++, 1);
        botoes_modo_.emplace_back(m, b);
    }
    pl->addLayout(modos);

    corpo_ = new QWidget(painel);
    corpo_->setObjectName(QStringLiteral("relatorios_corpo"));
    pintar(corpo_, COR_CARD);
    corpo_layout_ = new QVBoxLayout(corpo_);
    corpo_layout_->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(corpo_);

    pl->addWidget(caixa_historico(painel));

    mostrar_modo(QStringLiteral("recibo"));
    carregar_historico();
}

void TelaRelatorios::guardar_campos() {
    for (const auto& [nome, e] : entradas_)
        if (e) campos_[nome] = e->text();
    if (vias_) campos_["vias"] = vias_->currentText();
}

void TelaRelatorios::mostrar_modo(const QString& modo) {
    guardar_campos();
    modo_ = modo;
    entradas_.clear();
    vias_ = nullptr;
    while (QLayoutItem* item = corpo_layout_->takeAt(0)) {
        // Só os botões de modo chamam a troca, e eles ficam fora do corpo: apagar já é seguro, e
        // nenhum campo antigo de mesmo nome sobra para ser achado depois.
        delete item->widget();
        delete item;
    }
    for (const auto& [m, b] : botoes_modo_) {
        const bool ativo = m == modo;
        b->setFont(fonte(10, true));
        pintar_botao(b,
                     {ativo ? COR_ATIVO : COR_CARD_2, ativo ? COR_DOURADO_CLARO : COR_TEXTO, COR_DOURADO, COR_PRETO});
    }
    periodo_->setVisible(modo != QLatin1String("recibo"));
    if (modo == QLatin1String("recibo")) {
        render_recibo();
        return;
    }
    for (const Planilha& p : PLANILHAS)
        if (modo == QLatin1String(p.modo)) render_card_relatorio(p);
}

void TelaRelatorios::render_card_relatorio(const Planilha& p) {
    auto* f = new QFrame(corpo_);
    f->setObjectName(QStringLiteral("relatorios_cartao"));
    pintar(f, COR_CARD_2, {}, COR_BORDA);
    auto* l = new QVBoxLayout(f);
    l->setContentsMargins(16, 12, 16, 12);
    l->setSpacing(8);
    auto* titulo = apoio::rotulo(f, QString::fromUtf8(p.titulo_cartao), 16, true, COR_DOURADO_CLARO, COR_CARD_2);
    titulo->setObjectName(QStringLiteral("relatorios_cartao_titulo"));
    l->addWidget(titulo);
    auto* texto = apoio::rotulo(f, QString::fromUtf8(p.texto_cartao), 10, false, COR_TEXTO, COR_CARD_2);
    texto->setWordWrap(true);
    texto->setMaximumWidth(850);
    l->addWidget(texto);
    const Planilha* pp = &p;
    QPushButton* b = app_.fabrica().botao(
        f, QString::fromUtf8(p.botao), [this, pp] { gerar(*pp); }, p.cor);
    b->setObjectName(QStringLiteral("relatorios_gerar"));
    marcar_botao_principal(b);
    l->addWidget(b);
    corpo_layout_->addWidget(f);
}

void TelaRelatorios::render_recibo() {
    Fabrica& fab = app_.fabrica();
    auto* f = new QFrame(corpo_);
    f->setObjectName(QStringLiteral("relatorios_recibo"));
    pintar(f, COR_CARD_2, {}, COR_BORDA);
    auto* l = new QVBoxLayout(f);
    l->setContentsMargins(16, 12, 16, 12);
    l->addWidget(apoio::rotulo(f, QStringLiteral("Recibo PDF"), 16, true, COR_DOURADO_CLARO, COR_CARD_2));
    l->addWidget(apoio::rotulo(f,
                               QStringLiteral("Preencha somente os campos necessários. O PDF sai formatado em padrão "
                                              "Quillora."),
                               9, false, COR_TEXTO_FRACO, COR_CARD_2));
    // Os campos e o botão ficam no mesmo widget: o Enter num campo acha o "Gerar" ao lado dele.
    auto* form = new QWidget(f);
    pintar(form, COR_CARD);
    auto* g = new QGridLayout(form);
    g->setContentsMargins(8, 8, 8, 8);
    g->setHorizontalSpacing(12);
    for (const CampoRecibo& c : CAMPOS_RECIBO) {
        const QString rotulo = QString::fromUtf8(c.rotulo);
        QLineEdit* e = c.dinheiro ? fab.entry_dinheiro(form, rotulo, c.linha * 2, c.coluna, c.largura)
                                  : fab.entry(form, rotulo, c.linha * 2, c.coluna, c.largura);
        e->setObjectName(QStringLiteral("relatorios_") + QString::fromUtf8(c.nome));
        e->setText(campos_[c.nome]);
        // A largura em caracteres é a que o campo ganha com espaço; numa tela de notebook ele
        // pode encolher até a metade, em vez de o formulário passar da rolagem e ser cortado.
        e->setMinimumWidth(e->minimumWidth() / 2);
        entradas_[c.nome] = e;
    }
    // A observação, sozinha na última linha, usa as três colunas: os 60 caracteres dela não
    // alargam a primeira coluna inteira.
    if (QLineEdit* obs = entradas_["observacao"]) {
        g->removeWidget(obs);
        g->addWidget(obs, 11, 0, 1, 3);
    }
    for (int coluna = 0; coluna < 3; ++coluna) g->setColumnStretch(coluna, 1);
    vias_ = fab.combo(form, QStringLiteral("Vias"), {QStringLiteral("1"), QStringLiteral("2")}, 6, 2, 8);
    vias_->setObjectName(QStringLiteral("relatorios_vias"));
    vias_->setCurrentIndex(campos_["vias"] == QLatin1String("1") ? 0 : 1);
    QPushButton* gerar = fab.botao(
        form, QStringLiteral("Gerar recibo PDF"), [this] { gerar_recibo(); }, COR_DOURADO);
    gerar->setObjectName(QStringLiteral("relatorios_gerar_recibo"));
    marcar_botao_principal(gerar);
    g->addWidget(gerar, 12, 0, 1, 3);
    l->addWidget(form);
    corpo_layout_->addWidget(f);
}

Periodo TelaRelatorios::periodo_mes_iso() const {
    const auto [inicio, fim_de] = relatorios::_mes_ano_para_iso(s(de_->currentText()));
    const auto [inicio_ate, fim] = relatorios::_mes_ano_para_iso(s(ate_->currentText()));
    if (inicio > fim) throw ErroValidacao("O mês inicial não pode ser depois do mês final.");
    std::string rotulo = s(de_->currentText());
    if (de_->currentText() != ate_->currentText()) rotulo += " a " + s(ate_->currentText());
    return {inicio, fim, rotulo};
}

std::string TelaRelatorios::conta_relatorio_filtro() const {
    const QString c = conta_->currentText().trimmed();
    return c == TODAS ? std::string() : s(c);
}

DadosRecibo TelaRelatorios::dados_recibo() {
    guardar_campos();
    const auto campo = [this](const char* nome) { return s(campos_[nome].trimmed()); };
    DadosRecibo d;
    d.empresa = campo("empresa");
    d.empresa_doc = campo("empresa_doc");
    d.recibo = campo("recibo");
    d.talao = campo("talao");
    d.referente = campo("referente");
    d.valor = campo("valor");
    d.valor_extenso = campo("valor_extenso");
    d.desconto = campo("desconto");
    d.conta = campo("conta");
    d.favorecido = campo("favorecido");
    d.favorecido_doc = campo("favorecido_doc");
    d.documento = campo("documento");
    d.orgao = campo("orgao");
    d.localidade = campo("localidade");
    d.observacao = campo("observacao");
    d.vias = campo("vias");
    // A data do recibo é sempre a da geração, não a da abertura da tela.
    d.data = s(data_hora_br(agora_iso()));
    d.valor_num = parse_valor(d.valor);
    d.desconto_num = parse_valor(d.desconto);
    d.liquido_num = std::max(0.0, d.valor_num - d.desconto_num);
    if (d.valor_num > 0 && d.valor_extenso.empty()) {
        const QString extenso = q(numero_por_extenso_reais(d.valor_num));
        d.valor_extenso = s(extenso.left(1).toUpper() + extenso.mid(1).toLower());
    }
    return d;
}

void TelaRelatorios::registrar(const std::string& tipo, const std::string& caminho, const std::string& inicio,
                               const std::string& fim) {
    // O arquivo já está salvo: uma falha do histórico não desfaz nada nem assusta a pessoa.
    passo_opcional_da_tela(app_, "registrar o relatório no histórico",
                           [&] { app_.db().registrar_relatorio(tipo, caminho, inicio, fim); });
    carregar_historico();
}

void TelaRelatorios::carregar_historico() {
    std::vector<RelatorioGerado> lista;
    if (!passo_opcional_da_tela(app_, "ler o histórico de relatórios",
                                [&] { lista = app_.db().listar_relatorios(80); }))
        return;
    std::vector<ModeloLinhas::Linha> linhas;
    linhas.reserve(lista.size());
    for (const RelatorioGerado& r : lista) {
        linhas.push_back({r.id,
                          {QVariant::fromValue<qlonglong>(r.id), q(r.tipo), data_hora_br(r.criado_em),
                           r.periodo_inicio ? QVariant(q(*r.periodo_inicio)) : QVariant(),
                           r.periodo_fim ? QVariant(q(*r.periodo_fim)) : QVariant(), q(r.caminho)}});
    }
    modelo_de(historico_)->definir(std::move(linhas));
}

void TelaRelatorios::abrir_pdf_historico() {
    const std::vector<int> sel = linhas_selecionadas(historico_);
    if (sel.empty()) return;
    const std::string caminho = s(modelo_de(historico_)->valor(sel.front(), COLUNA_CAMINHO).toString());
    std::error_code ec;
    const bool existe = std::filesystem::is_regular_file(caminho_utf8(caminho), ec);
    // Um arquivo movido por fora do programa nem chega ao sistema: o motivo fica claro.
    if (existe && app_.ambiente().servicos->abrir_arquivo(caminho)) return;
    const std::string motivo = existe ? "O sistema não achou um programa para abrir esse tipo de arquivo."
                                      : "O arquivo não existe mais nesse caminho (foi movido ou apagado).";
    app_.erro();
    app_.dialogos().erro(&app_, "Erro", "Não consegui abrir o arquivo:\n" + caminho + "\n\n" + motivo);
}

void TelaRelatorios::apagar_pdf_historico(bool apagar_arquivo) {
    Dialogos& d = app_.dialogos();
    const std::vector<int> sel = linhas_selecionadas(historico_);
    if (sel.empty()) {
        d.aviso(&app_, "Selecione um relatório", "Selecione um PDF no histórico primeiro.");
        return;
    }
    ModeloLinhas* m = modelo_de(historico_);
    const std::int64_t id = m->id(sel.front());
    const std::string caminho = s(m->valor(sel.front(), COLUNA_CAMINHO).toString());
    const std::string pergunta =
        apagar_arquivo
            ? "Apagar este registro do histórico e tentar excluir o arquivo PDF do computador?\n\nArquivo:\n" + caminho
            : "Remover este item apenas do histórico? O arquivo PDF continuará salvo no computador.";
    if (!d.pergunta_sim_nao(&app_, "Confirmar exclusão", pergunta)) return;

    std::string erro_arquivo;
    if (apagar_arquivo && !caminho.empty()) {
        const std::filesystem::path p = caminho_utf8(caminho);
        std::error_code ec;
        const auto estado = std::filesystem::symlink_status(p, ec);
        if (std::filesystem::exists(estado)) {
            // Só um arquivo comum (ou um atalho, que some sozinho) é apagado: um caminho que virou
            // pasta nunca é removido por aqui.
            if (std::filesystem::is_directory(estado)) {
                erro_arquivo = "o caminho é uma pasta, não um arquivo.";
            } else if (!std::filesystem::remove(p, ec) || ec) {
                registrar_falha(app_.ambiente().caminhos.migration_log, "tela: apagar o arquivo do relatório",
                                caminho + ": " + ec.message());
                erro_arquivo = "o sistema não deixou apagar o arquivo (sem permissão ou aberto em outro programa).";
            }
        }
    }
    if (!tentar_na_tela(
            app_, &app_, [&] { app_.db().excluir_relatorio(id); }, "remover o relatório do histórico"))
        return;
    carregar_historico();
    app_.positivo();
    if (!erro_arquivo.empty()) {
        d.aviso(&app_, "Histórico removido",
                "O registro foi removido, mas não consegui apagar o PDF.\n\nMotivo: " + erro_arquivo);
    } else {
        d.informacao(&app_, "Pronto", "Relatório removido com sucesso.");
    }
}

void TelaRelatorios::gerar_recibo() {
    tentar_na_tela(
        app_, &app_,
        [&] {
            const DadosRecibo dados = dados_recibo();
            if (!(dados.valor_num > 0))
                throw ErroValidacao("Informe um valor bruto maior que zero para gerar o recibo.");
            // Um desconto negativo faria o líquido passar do bruto: o recibo declararia um valor
            // que ninguém recebeu.
            if (dados.desconto_num < 0)
                throw ErroValidacao("O desconto não pode ser negativo. Deixe 0 quando não houver desconto.");
            const std::string nome = nome_sugerido_recibo(dados.empresa, dados.favorecido, agora_iso());
            const auto escolhido = app_.dialogos().salvar_arquivo(&app_, "Salvar recibo PDF", "PDF (*.pdf)",
                                                                  na_pasta_de_relatorios(app_, nome));
            if (!escolhido || escolhido->empty()) return;
            const std::string caminho = com_extensao(*escolhido, ".pdf");
            gerar_pdf_recibo_lucros(caminho_utf8(caminho), dados,
                                    relatorios::identidade_texto_relatorio(&app_.user(), app_.db(), app_.auth()));
            QString tipo = QStringLiteral("Recibo");
            if (!dados.empresa.empty()) {
                tipo += QStringLiteral(" - ") + q(dados.empresa);
            } else if (!dados.favorecido.empty()) {
                tipo += QStringLiteral(" - ") + q(dados.favorecido);
            }
            const std::string hoje = hoje_iso();
            registrar(s(tipo.left(80)), caminho, hoje, hoje);
            app_.positivo();
            app_.dialogos().informacao(&app_, "Pronto", "Recibo salvo com sucesso:\n" + caminho);
        },
        "gerar o recibo");
}

void TelaRelatorios::gerar(const Planilha& p) {
    Periodo periodo;
    std::string filtro;
    std::optional<std::string> escolhido;
    std::string identidade;
    const bool pronto = tentar_na_tela(
        app_, &app_,
        [&] {
            periodo = periodo_mes_iso();
            filtro = conta_relatorio_filtro();
            escolhido = app_.dialogos().salvar_arquivo(
                &app_, p.titulo_dialogo, "Excel (*.xlsx)",
                na_pasta_de_relatorios(
                    app_, relatorios::nome_sugerido_planilha(p.tipo, filtro, periodo.inicio, periodo.fim)));
            if (escolhido && !escolhido->empty())
                identidade = relatorios::identidade_texto_relatorio(&app_.user(), app_.db(), app_.auth());
        },
        "gerar a planilha");
    if (!pronto || !escolhido || escolhido->empty()) return;

    relatorios::PedidoPlanilha pedido{.caminho = caminho_utf8(com_extensao(*escolhido, ".xlsx")),
                                      .inicio_iso = periodo.inicio,
                                      .fim_iso = periodo.fim,
                                      .rotulo_periodo = periodo.rotulo,
                                      .conta_filtro = filtro,
                                      .identidade = identidade};
    const std::string caminho = texto_utf8(pedido.caminho);
    Banco* banco = &app_.db();
    QPointer<QWidget> raiz(raiz_);
    const Planilha* pp = &p;
    executar_com_progresso(
        app_, QStringLiteral("Gerando a planilha..."),
        [banco, pedido, tipo = p.tipo](Andamento& a) mutable {
            a.dizer("Gerando a planilha...");
            pedido.progresso = [&a](double fracao) {
                a.passo(static_cast<std::size_t>(std::clamp(fracao, 0.0, 1.0) * 1000.0), 1000);
                return !a.cancelado();
            };
            relatorios::gerar_planilha(tipo, *banco, pedido);
        },
        [this, raiz, pp, caminho, periodo](std::exception_ptr e) {
            if (!raiz) return;
            if (e) {
                try {
                    std::rethrow_exception(e);
                } catch (const relatorios::PlanilhaCancelada&) {
                    return;  // a pessoa pediu para parar: nada foi escrito nem registrado
                } catch (...) {
                }
                tentar_na_tela(
                    app_, &app_, [&] { std::rethrow_exception(e); }, "gerar a planilha");
                return;
            }
            registrar(pp->titulo_historico, caminho, periodo.inicio, periodo.fim);
            app_.positivo();
            app_.dialogos().informacao(&app_, "Pronto", std::string(pp->mensagem) + "\n" + caminho);
        });
}

}  // namespace

std::string nome_sugerido_recibo(std::string_view empresa, std::string_view favorecido, std::string_view agora_iso) {
    const std::string_view base = !empresa.empty() ? empresa : favorecido;
    const std::string referencia = base.empty() ? std::string("quillora") : limpar_nome_arquivo(base);
    std::string hora;
    if (agora_iso.size() >= 16) hora = std::string(agora_iso.substr(11, 2)) + std::string(agora_iso.substr(14, 2));
    return "recibo_" + referencia + "_" +
           std::string(agora_iso.substr(0, std::min<std::size_t>(10, agora_iso.size()))) + "_" + hora + "h.pdf";
}

void mostrar_ajuda_relatorios(QuilloraApp& app) {
    app.dialogos().informacao(
        &app, "Ajuda dos relatórios",
        "A área de Relatórios tem 5 documentos. Só o primeiro sai em PDF; os outros saem como planilhas .xlsx já "
        "formatadas, prontas para abrir no Excel.\n\n"
        "1. Recibo PDF: um recibo com os dados da empresa e do recebedor, o valor bruto, o desconto, o valor "
        "líquido e o espaço para a assinatura.\n\n"
        "2. Dívidas: uma aba com as dívidas em aberto e outra com as dívidas pagas no período.\n\n"
        "3. Investimentos e saldo: as posições, as transações de aplicação e resgate, os proventos recebidos e os "
        "saldos das contas.\n\n"
        "4. Faturas: o total de cada cartão mês a mês, contando as parcelas futuras já projetadas.\n\n"
        "5. Exportar Excel: a exportação geral com despesas, saldos, investimentos e movimentações.\n\n"
        "Do segundo documento em diante, o período é escolhido por mês (por exemplo, Agosto 2026 até Setembro "
        "2027) e dá para filtrar uma conta só ou deixar em \"Todas\".\n\n"
        "Os relatórios ajudam a organizar a vida financeira. Para o imposto de renda, use os informes oficiais "
        "dos bancos, as notas de corretagem e consulte um contador.");
}

void mostrar_tela_relatorios(QuilloraApp& app) {
    app.set_menu(QStringLiteral("Relatórios"));
    app.limpar();
    QWidget* c = app.conteudo();
    app.fabrica().titulo(c, QStringLiteral("Relatórios • BETA"),
                         QStringLiteral("Recibo em PDF; dívidas, investimentos, faturas e exportação geral em Excel, "
                                        "por período de mês a mês e por conta."));
    auto* caixa = qobject_cast<QVBoxLayout*>(c->layout());
    auto* raiz = new QWidget(c);
    raiz->setObjectName(QStringLiteral("relatorios_raiz"));
    pintar(raiz, COR_FUNDO);
    caixa->addWidget(raiz, 1);
    auto* tela = new TelaRelatorios(app, raiz);
    tela->montar();
    // O tutorial da tela vem logo depois de ela aparecer; se não abrir, a tela segue sem ele.
    // A troca de tela tira a raiz da janela antes de apagá-la: fora da janela, não há tutorial.
    QPointer<QuilloraApp> pa(&app);
    QTimer::singleShot(450, raiz, [pa, raiz] {
        if (!pa || raiz->parentWidget() == nullptr) return;
        passo_opcional_da_tela(*pa, "abrir o tutorial de relatórios",
                               [pa] { pa->mostrar_tutorial_relatorios_contextual(); });
    });
}

}  // namespace quillora
