// A tela de importação guarda, enquanto está à mostra, o que a última análise leu (arquivos,
// lançamentos, avisos, chaves já gravadas, grupos de cartão, conta do extrato) e os lotes da última
// confirmação. Sair da tela descarta tudo isso; os lotes ficam na loja e no histórico.
//
// O formato de cada arquivo é escolhido só pelo registro de importadores: a tela não conhece
// bancos. Ler arquivos e gravar lotes rodam atrás da janela de progresso; enquanto ela está aberta
// a tela não chama a loja.
#include "ui/tela_importar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/caminhos.h"
#include "core/erros.h"
#include "core/texto.h"
#include "importadores/base.h"
#include "importadores/registro.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/importacao_em_fundo.h"
#include "ui/layout_fluido.h"
#include "ui/modelo_linhas.h"
#include "ui/painel_cartoes_importacao.h"
#include "ui/quillora_app.h"
#include "ui/teclado.h"
#include "ui/tela_cartoes.h"
#include "ui/tela_saldos.h"
#include "ui/trabalho_em_fundo.h"

namespace quillora {

namespace {

using apoio::q;
using apoio::qd;
using importadores::Lancamento;

// Used for every row that will not be written, whether its key is already in the store or it
// repeats a row of another file in the same analysis.
const QColor CINZA_JA_IMPORTADO(0x94, 0xa3, 0xb8);
// Caps the label only. With 7 warnings the label reads "Avisos (7)", shows the first six and ends
// in " ...", while the tooltip still carries all seven.
constexpr std::size_t AVISOS_NO_ROTULO = 6;

// Holds the spreadsheet handler in a function-local static, so it exists from the first call
// whatever the initialisation order. It returns a reference because definir_reimportacao_planilha
// swaps the value in place; until a handler is set it is empty, and the button tests for that.
AbrirReimportacaoPlanilha& reimportacao() {
    static AbrirReimportacaoPlanilha f;
    return f;
}

// Tells which rows need a card chosen by the user. construir_grupos_cartao groups by this test and
// confirmar_importacao swaps card names by it, so the two must keep using the same one: a row
// grouped by one rule and written by another would miss its chosen card.
bool eh_de_cartao(const Lancamento& l) {
    return l.tipo == "despesa" || (l.tipo == "movimentacao" && l.abate_fatura);
}

// The other half of the "movimentacao" split: such a row is either a card credit (abate_fatura) or
// a statement line, never both. Investments fall in neither group and are handled by their own
// branches.
bool eh_do_extrato(const Lancamento& l) {
    return l.tipo == "movimentacao" && !l.abate_fatura;
}

// Um arquivo mexe no saldo da conta do extrato quando traz linhas do extrato ou compras no débito
// já pagas. Uma fatura de cartão não: as compras que os créditos dela quitam ao gravar não saíram
// da conta.
bool mexe_no_saldo(const std::vector<Lancamento>& lancamentos) {
    // One matching row is enough, and an empty list gives false. confirmar_importacao calls it on
    // the rows a lot will really write, so a paid debit purchase that was already imported does
    // not mark its file.
    return std::any_of(lancamentos.begin(), lancamentos.end(),
                       [](const Lancamento& l) { return eh_do_extrato(l) || (l.tipo == "despesa" && l.pago); });
}

// O texto de uma falha para uma linha de relatório: a recusa nossa como veio, o resto resumido em
// português (o detalhe vai para o registro de falhas).
std::string mensagem_de(QuilloraApp& app, std::string_view acao, std::exception_ptr e) {
    // Shared by the balance update and the undo, whose failures become lines inside a larger
    // message instead of dialogs of their own.
    return texto_da_falha(app, acao, std::move(e));
}

// A nota de um arquivo que não pôde ser lido: a recusa do importador como veio; qualquer outro erro
// como "erro ao processar", sem texto técnico (o detalhe vai para o registro de falhas).
std::string nota_de_leitura(QuilloraApp& app, const std::string& nome, std::exception_ptr e) {
    // Rethrowing is how the stored exception gets its type back, so that the handlers below can
    // pick the wording. In the last handler, std::current_exception() is that same error again.
    try {
        std::rethrow_exception(e);
    } catch (const importadores::ArquivoInvalido& x) {
        return nome + ": " + x.what();
    } catch (const ErroValor& x) {
        return nome + ": erro ao processar -- " + x.what();
    } catch (const ErroValidacao& x) {
        return nome + ": erro ao processar -- " + x.what();
    } catch (...) {
        return nome + ": erro ao processar -- " +
               texto_da_falha(app, "ler " + nome, std::current_exception(), "não consegui ler este arquivo.");
    }
}

// A nota de um arquivo cujo lote não foi gravado (sem erro: a pessoa cancelou).
std::string nota_de_gravacao(QuilloraApp& app, const std::string& nome, std::exception_ptr e) {
    // A null e is the mark of a cancelled write, so it has to be tested before the pointer is
    // handed on as a real failure.
    if (!e) return nome + ": gravação cancelada, nada dele foi salvo.";
    return nome + ": " +
           texto_da_falha(app, "gravar " + nome, std::move(e),
                          "não consegui gravar este arquivo; nada dele foi salvo.");
}

// State and behaviour of one showing of the screen. An analysis fills arquivos_info_ and
// duplicados_; the table, summary, card groups and account panel are all redrawn from those two;
// confirming turns the new rows into lots and leaves their ids in importacao_ids_ for the undo
// button. It is a QObject so that signal connections and QPointer guards end with it.
class TelaImportar final : public QObject {
public:
    // The frame is the QObject parent, so the object is deleted with the frame and nobody else has
    // to own it. No widget exists until montar runs.
    TelaImportar(QuilloraApp& app, QWidget* raiz) : QObject(raiz), app_(app), raiz_(raiz) {}

    // Must run once, right after construction and before any other method, because it fills the
    // widget pointers they use without testing. If it stops early for lack of importers those
    // pointers stay null, but then no button that could reach the other methods exists either.
    void montar();

    // ---- Operações da tela ----
    // The files and file label before a new choice, given back when its analysis does not finish.
    struct Anteriores {
        std::vector<std::string> arquivos;
        // The full label text, not the elided one on display; restoring the elided form would lose
        // the middle of a long name for good.
        QString rotulo;
    };

    void escolher_arquivos();
    // Called without anteriores when the same files are read again: arquivos_ and the label have
    // not changed then, so there is nothing to give back.
    void analisar_arquivos(std::optional<Anteriores> anteriores = std::nullopt);
    void construir_grupos_cartao();
    void renderizar_painel_extrato();
    void confirmar_importacao();
    void desfazer_ultima();
    void atualizar_lista_importacoes();
    void desfazer_selecionada();
    void excluir_selecionada_completa();

private:
    void aplicar_analise(ResultadoAnalise r);
    // mexem_no_saldo: for each lot given to the writer, whether it moves the statement account's balance.
    void concluir_gravacao(ResultadoGravacao r, const std::optional<Conta>& conta,
                           const std::vector<bool>& mexem_no_saldo);
    void esquecer_lote(std::int64_t id);
    void preencher_tabela();
    void desenhar_resultado();
    std::size_t contar_novos() const;
    // Novo: nem já gravado na loja nem repetido de um arquivo anterior desta análise.
    bool eh_novo(const ArquivoLido& a, const Lancamento& l) const {
        // Both sets are keyed by origem_import_id. Counting, the totals, the grey rows, the
        // balance variation and the written lots all ask this one method, which is what keeps the
        // numbers shown equal to what gets saved.
        return duplicados_.count(l.origem_import_id) == 0 && a.repetidas.count(l.origem_import_id) == 0;
    }
    QWidget* caixa(QWidget* pai, const QString& titulo, const char* nome, QVBoxLayout*& corpo);

    QuilloraApp& app_;
    QWidget* raiz_;

    // Estado da análise.
    std::vector<std::string> arquivos_;
    // The files read by the last analysis with their rows as the importer gave them. Confirmation
    // works on copies, so a cancelled or failed write can be tried again from here.
    std::vector<ArquivoLido> arquivos_info_;
    std::vector<std::string> avisos_;
    // Keys found in the store, as of the analysis and then refreshed at the start of each
    // confirmation. Keys repeated between files are not here but in each file's repetidas.
    std::set<std::string> duplicados_;
    // This flag and the next are recomputed by construir_grupos_cartao and decide whether the
    // account box is shown and drawn.
    bool tem_investimento_ = false;
    bool tem_extrato_ = false;
    // Mirrors the text of the account combo and outlives it: each redraw of the panel builds a new
    // combo and fills it from here. A new analysis clears it.
    QString conta_extrato_;
    // Kept outside the checkbox because the checkbox is rebuilt with the panel. Unlike the account
    // name, the choice carries over to the next analysis.
    bool atualizar_saldo_extrato_ = true;
    // Store ids of the lots written by the last confirmation, used by the "Desfazer última
    // importação" button. Lots undone or deleted through the history are taken out by
    // esquecer_lote.
    std::vector<std::int64_t> importacao_ids_;

    // Widgets.
    RotuloValor* rotulo_arquivo_ = nullptr;
    QLabel* resumo_ = nullptr;
    QLabel* avisos_rotulo_ = nullptr;
    QTableView* tabela_ = nullptr;
    QWidget* caixa_cartoes_ = nullptr;
    PainelCartoesImportacao* cartoes_ = nullptr;
    QWidget* caixa_conta_ = nullptr;
    QVBoxLayout* corpo_conta_ = nullptr;
    QTableView* historico_ = nullptr;
    QPushButton* confirmar_ = nullptr;
    QPushButton* desfazer_ = nullptr;
    // Guarded because the combo is replaced whenever the account panel is redrawn, while callbacks
    // of the card panel and of the account popup may arrive when there is none.
    QPointer<QComboBox> combo_conta_;
};

// Builds a titled frame and hands back two things: the frame, to show, hide or place, and through
// corpo the inner layout where the caller puts its content. Emptying corpo therefore leaves the
// title in place.
QWidget* TelaImportar::caixa(QWidget* pai, const QString& titulo, const char* nome, QVBoxLayout*& corpo) {
    auto* f = new QFrame(pai);
    f->setObjectName(QString::fromUtf8(nome));
    pintar(f, COR_CARD_2, {}, COR_BORDA);
    auto* l = new QVBoxLayout(f);
    l->setContentsMargins(12, 10, 12, 10);
    auto* t = apoio::rotulo(f, titulo, 11, true, COR_DOURADO_CLARO, COR_CARD_2);
    l->addWidget(t);
    corpo = new QVBoxLayout();
    l->addLayout(corpo);
    return f;
}

void TelaImportar::montar() {
    Fabrica& fab = app_.fabrica();
    auto* raiz = new QVBoxLayout(raiz_);
    raiz->setContentsMargins(12, 10, 12, 10);

    // Without the generic importer and with no dedicated one, no file could be read, so the screen
    // shows only the message and builds nothing else. Either kind alone is enough to go on.
    if (importadores::adaptador_generico() == nullptr && importadores::adaptadores_dedicados().empty()) {
        auto* falta = apoio::rotulo(
            raiz_,
            QStringLiteral("Módulo de importação não encontrado (pasta importadores/ ausente ao lado do programa)."),
            11, true, COR_VERMELHO);
        falta->setObjectName(QStringLiteral("importar_sem_modulo"));
        raiz->addWidget(falta);
        raiz->addStretch(1);
        return;
    }

    // Linha de cima: escolher, o arquivo escolhido, a dica e a reimportação da planilha.
    auto* topo = new QWidget(raiz_);
    pintar(topo, COR_CARD);
    auto* fl = new LayoutFluido(topo, 10);
    fl->setContentsMargins(0, 0, 0, 6);
    QPushButton* escolher = fab.botao(
        topo, QStringLiteral("Escolher arquivo(s)"), [this] { escolher_arquivos(); }, COR_DOURADO);
    escolher->setObjectName(QStringLiteral("importar_escolher"));
    fl->addWidget(escolher);
    rotulo_arquivo_ =
        new RotuloValor(QStringLiteral("Nenhum arquivo selecionado."), 10, true, topo, 8, Qt::ElideMiddle);
    rotulo_arquivo_->setObjectName(QStringLiteral("importar_arquivo"));
    rotulo_arquivo_->setMaximumWidth(380);
    pintar(rotulo_arquivo_, COR_CARD, COR_TEXTO);
    fl->addWidget(rotulo_arquivo_);
    fl->addWidget(apoio::rotulo(topo,
                                QStringLiteral("O formato é reconhecido sozinho (CSV ou Excel, de qualquer banco)."), 9,
                                false, COR_TEXTO_FRACO));
    QPushButton* planilha = fab.botao(
        topo, QStringLiteral("Importar planilha Quillora (.xlsx)"),
        [this] {
            // Tested on the click, not while building the screen, so a handler set after the
            // screen is drawn is still found.
            if (!reimportacao()) {
                app_.dialogos().aviso(&app_, "Atenção",
                                      "A importação da planilha Quillora ainda não está disponível nesta versão.");
                return;
            }
            reimportacao()(app_);
        },
        COR_AZUL);
    planilha->setObjectName(QStringLiteral("importar_planilha"));
    fl->addWidget(planilha);
    raiz->addWidget(topo);

    // A área que rola: resumo, avisos, lançamentos, cartões, conta e histórico.
    auto* rolagem = new QScrollArea(raiz_);
    rolagem->setObjectName(QStringLiteral("importar_rolagem"));
    rolagem->setWidgetResizable(true);
    rolagem->setFrameShape(QFrame::NoFrame);
    rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* dentro = new QWidget(rolagem);
    pintar(dentro, COR_CARD);
    auto* dl = new QVBoxLayout(dentro);
    dl->setContentsMargins(0, 0, 8, 0);
    dl->setSpacing(8);
    resumo_ = apoio::rotulo(dentro, QStringLiteral("Escolha um arquivo para começar."), 10, true, COR_TEXTO_FRACO);
    resumo_->setObjectName(QStringLiteral("importar_resumo"));
    resumo_->setWordWrap(true);
    dl->addWidget(resumo_);
    avisos_rotulo_ = apoio::rotulo(dentro, QString(), 9, false, COR_AMARELO);
    avisos_rotulo_->setObjectName(QStringLiteral("importar_avisos"));
    avisos_rotulo_->setWordWrap(true);
    avisos_rotulo_->setMaximumWidth(1100);
    dl->addWidget(avisos_rotulo_);
    tabela_ =
        // Larguras que cabem lado a lado numa tela de 1280: a descrição cede (o texto inteiro fica
        // na dica) para que tipo e situação apareçam sem cortes.
        nova_tabela(dentro, {{QStringLiteral("Data"), 90, Formato::Data},
                             {QStringLiteral("Descrição"), 205, Formato::Texto, Qt::AlignLeft | Qt::AlignVCenter, true},
                             {QStringLiteral("Valor"), 110, Formato::Dinheiro},
                             {QStringLiteral("Cartão"), 80, Formato::Texto, Qt::AlignCenter, true},
                             {QStringLiteral("Parcela"), 65},
                             {QStringLiteral("Tipo"), 165},
                             {QStringLiteral("Status"), 215}});
    tabela_->setObjectName(QStringLiteral("importar_tabela"));
    tabela_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The table keeps a fixed height and scrolls by itself, so a long file does not push the
    // cards, account and history boxes far down the outer scroll area.
    tabela_->setFixedHeight(320);
    dl->addWidget(tabela_);

    QVBoxLayout* corpo_cartoes = nullptr;
    caixa_cartoes_ =
        caixa(dentro, QStringLiteral("Cartões encontrados nesta fatura"), "importar_caixa_cartoes", corpo_cartoes);
    cartoes_ = new PainelCartoesImportacao(app_, caixa_cartoes_, corpo_cartoes, [this](const std::string& conta) {
        // A conta do cartão recém-criado vira a conta do extrato se nenhuma foi escolhida ainda.
        if (!aparar(conta_extrato_.toStdString()).empty()) return;
        // The member is set before the combo because the panel may not be drawn yet; in that case
        // renderizar_painel_extrato later fills its combo from this value.
        conta_extrato_ = q(conta);
        if (combo_conta_) combo_conta_->setEditText(conta_extrato_);
    });
    dl->addWidget(caixa_cartoes_);
    caixa_conta_ = caixa(dentro, QStringLiteral("Conta deste extrato"), "importar_caixa_conta", corpo_conta_);
    // Stays hidden until an analysis brings statement lines or investments; an invoice with only
    // card rows does not need an account.
    caixa_conta_->hide();
    dl->addWidget(caixa_conta_);

    QVBoxLayout* corpo_hist = nullptr;
    QWidget* caixa_hist =
        caixa(dentro, QStringLiteral("Importações anteriores"), "importar_caixa_historico", corpo_hist);
    // The column order matters beyond the display: excluir_selecionada_completa reads the undone
    // flag from column 5, the last one. Moving or adding columns before it means changing that
    // index too.
    historico_ = nova_tabela(caixa_hist,
                             {{QStringLiteral("Quando"), 140},
                              {QStringLiteral("Formato do arquivo"), 140},
                              {QStringLiteral("Arquivo"), 220, Formato::Texto, Qt::AlignCenter, true},
                              {QStringLiteral("Despesas"), 80, Formato::Inteiro},
                              {QStringLiteral("Movimentações"), 110, Formato::Inteiro},
                              // O valor guardado é se o lote foi desfeito; a palavra é só o que se vê.
                              {QStringLiteral("Status"),
                               120,
                               Formato::Texto,
                               Qt::AlignCenter,
                               false,
                               {},
                               [](const QVariant& desfeito) {
                                   return desfeito.toBool() ? QStringLiteral("Desfeita") : QStringLiteral("Ativa");
                               }}},
                             {4, false});
    historico_->setObjectName(QStringLiteral("importar_historico"));
    // Ties the table's delete action to the same method as the red button, so both routes ask the
    // same question before anything is removed.
    anexar_acao_apagar(historico_, [this] { excluir_selecionada_completa(); });
    corpo_hist->addWidget(historico_);
    auto* botoes_hist = new QHBoxLayout();
    QPushButton* excluir = fab.botao(
        caixa_hist, QStringLiteral("Excluir importação (some da lista)"), [this] { excluir_selecionada_completa(); },
        COR_VERMELHO);
    excluir->setObjectName(QStringLiteral("importar_excluir"));
    QPushButton* so_desfazer = fab.botao(
        caixa_hist, QStringLiteral("Só desfazer (mantém no histórico)"), [this] { desfazer_selecionada(); }, COR_CINZA);
    so_desfazer->setObjectName(QStringLiteral("importar_so_desfazer"));
    botoes_hist->addWidget(excluir);
    botoes_hist->addWidget(so_desfazer);
    botoes_hist->addStretch(1);
    corpo_hist->addLayout(botoes_hist);
    dl->addWidget(caixa_hist);
    dl->addStretch(1);
    rolagem->setWidget(dentro);
    raiz->addWidget(rolagem, 1);

    // Linha de baixo.
    auto* baixo = new QWidget(raiz_);
    pintar(baixo, COR_CARD);
    auto* bl = new LayoutFluido(baixo, 10);
    bl->setContentsMargins(0, 8, 0, 0);
    confirmar_ = fab.botao(
        baixo, QStringLiteral("Confirmar importação"), [this] { confirmar_importacao(); }, COR_VERDE);
    confirmar_->setObjectName(QStringLiteral("importar_confirmar"));
    // aplicar_analise turns this on only when there is at least one new row, and a successful
    // write turns it off again.
    confirmar_->setEnabled(false);
    desfazer_ = fab.botao(
        baixo, QStringLiteral("Desfazer última importação"), [this] { desfazer_ultima(); }, COR_VERMELHO);
    desfazer_->setObjectName(QStringLiteral("importar_desfazer"));
    // Starts off because a fresh screen has no last confirmation of its own. Lots from earlier
    // visits are undone through the history table.
    desfazer_->setEnabled(false);
    QPushButton* de_novo = fab.botao(
        baixo, QStringLiteral("Analisar de novo"), [this] { analisar_arquivos(); }, COR_AZUL);
    de_novo->setObjectName(QStringLiteral("importar_analisar"));
    bl->addWidget(confirmar_);
    bl->addWidget(desfazer_);
    bl->addWidget(de_novo);
    raiz->addWidget(baixo);

    cartoes_->renderizar();
    atualizar_lista_importacoes();
}

// ---- Escolha e análise ----

void TelaImportar::escolher_arquivos() {
    std::vector<std::string> escolhidos = app_.dialogos().abrir_arquivos(
        &app_, "Escolher fatura(s) -- pode selecionar vários de uma vez (ex.: extratos de meses diferentes)",
        // O primeiro filtro junta todos os formatos reconhecidos, para o extrato OFX aparecer
        // sem a pessoa precisar trocar de filtro; os filtros de sempre continuam na lista.
        "CSV, Excel ou OFX (*.csv *.xlsx *.ofx *.qfx);;CSV ou Excel (*.csv *.xlsx);;"
        "Extrato OFX (*.ofx *.qfx);;Todos os arquivos (*.*)");
    // An empty list means no choice was made, and leaving before anything is changed keeps the
    // current analysis and label as they are.
    if (escolhidos.empty()) return;
    // Se a análise dos novos não chegar ao fim (cancelada ou com erro), a tela continua mostrando a
    // análise anterior: o nome e os arquivos voltam a ser os dela, para que "Analisar de novo" e o
    // rótulo digam a mesma coisa que a tabela.
    Anteriores anteriores{arquivos_, rotulo_arquivo_->texto_inteiro()};
    // Must come after anteriores is filled, which copies the old list. From here on only arquivos_
    // may be read, since escolhidos has been moved from.
    arquivos_ = std::move(escolhidos);
    if (arquivos_.size() == 1)
        rotulo_arquivo_->definir_texto(q(nome_base(arquivos_.front())));
    else
        rotulo_arquivo_->definir_texto(QStringLiteral("%1 arquivos selecionados").arg(arquivos_.size()));
    analisar_arquivos(std::move(anteriores));
}

// Starts the reading and returns; the outcome arrives in the second lambda. An error or a cancel
// goes back to the earlier files and label, and only a finished result reaches aplicar_analise, so
// the table never shows half an analysis.
void TelaImportar::analisar_arquivos(std::optional<Anteriores> anteriores) {
    if (arquivos_.empty()) return;
    // The worker gets its own copy, because arquivos_ belongs to the interface thread and to an
    // object that may be gone before the work ends.
    const std::vector<std::string> arquivos = arquivos_;
    // Taken here so that the worker lambda captures only the store pointer and never touches app_
    // or this from the other thread.
    Banco* banco = &app_.db();
    // Shared by the two lambdas: the worker fills it and the final callback reads it, both after
    // this function has returned, so a local variable would not live long enough.
    auto resultado = std::make_shared<ResultadoAnalise>();
    QPointer<TelaImportar> eu(this);
    // A análise roda fora da thread da interface; a tela não toca na loja até ela voltar.
    executar_com_progresso(
        app_, QStringLiteral("Lendo os arquivos..."),
        [arquivos, banco, resultado](Andamento& andamento) { *resultado = ler_arquivos(arquivos, *banco, andamento); },
        [this, eu, resultado, anteriores = std::move(anteriores)](std::exception_ptr erro) {
            // Has to come before any use of a member, even app_: if the screen was left meanwhile
            // this object is deleted, and the result is simply dropped.
            if (!eu) return;
            // Does nothing on a repeated analysis, which passed no anteriores and changed neither
            // the list nor the label.
            const auto voltar = [&] {
                if (!anteriores) return;
                arquivos_ = anteriores->arquivos;
                rotulo_arquivo_->definir_texto(anteriores->rotulo);
            };
            if (erro) {
                voltar();
                // Rethrown inside tentar_na_tela so that a failure from the worker is reported the
                // same way as one raised directly on the screen.
                tentar_na_tela(
                    app_, &app_, [&] { std::rethrow_exception(erro); }, "analisar os arquivos");
                return;
            }
            // Cancelada: a tela fica como estava antes da análise.
            if (resultado->cancelada) {
                // A cancelled result may hold only some of the files, so it is discarded whole
                // instead of being applied.
                voltar();
                return;
            }
            aplicar_analise(std::move(*resultado));
        });
}

// Reports the unreadable files first, then goes on with the rest: with three files and one
// failure, the warning names one and the analysis covers two. The argument is taken by value so
// that its lists can be moved into the members.
void TelaImportar::aplicar_analise(ResultadoAnalise r) {
    if (!r.falhas.empty()) {
        std::string texto = "Os seguintes arquivos foram ignorados:\n";
        for (const auto& [nome, e] : r.falhas) texto += "\n" + nota_de_leitura(app_, nome, e);
        app_.dialogos().aviso(&app_, "Alguns arquivos não puderam ser lidos", texto);
    }
    // Nothing could be read, so the old analysis is cleared as well. arquivos_ is kept, which lets
    // "Analisar de novo" try the same files again, and the undo button keeps its state because the
    // last confirmation still stands.
    if (r.lidos.empty()) {
        modelo_de(tabela_)->definir({});
        resumo_->setText(QStringLiteral("Nenhum arquivo pôde ser reconhecido -- escolha manualmente o formato acima."));
        avisos_rotulo_->clear();
        avisos_rotulo_->setToolTip(QString());
        confirmar_->setEnabled(false);
        arquivos_info_.clear();
        avisos_.clear();
        duplicados_.clear();
        // Runs after arquivos_info_ is emptied: with no rows it clears both account flags and
        // hides the card and account boxes.
        construir_grupos_cartao();
        return;
    }
    arquivos_info_ = std::move(r.lidos);
    duplicados_ = std::move(r.duplicados);
    avisos_.clear();
    for (const ArquivoLido& a : arquivos_info_) avisos_.insert(avisos_.end(), a.avisos.begin(), a.avisos.end());
    // The new files may belong to another account, so the earlier choice is dropped before the
    // panel is drawn; otherwise their balance could be added to the wrong one.
    conta_extrato_.clear();
    // Must precede desenhar_resultado, which draws the account panel only if the flags computed
    // here ask for it.
    construir_grupos_cartao();
    desenhar_resultado();
    confirmar_->setEnabled(contar_novos() > 0);
    // The undo button covers the confirmation just made; once another analysis is on screen,
    // earlier lots are undone through the history table.
    desfazer_->setEnabled(false);
}

// Counts rows, not files. Zero keeps the confirm button off.
std::size_t TelaImportar::contar_novos() const {
    std::size_t novos = 0;
    for (const ArquivoLido& a : arquivos_info_)
        for (const Lancamento& l : a.lancamentos) novos += eh_novo(a, l) ? 1 : 0;
    return novos;
}

// Redraws everything that depends on which rows are new. Besides the analysis,
// confirmar_importacao calls it when the store's keys have changed, so it works only from the
// members and can be repeated.
void TelaImportar::desenhar_resultado() {
    preencher_tabela();
    std::size_t lancamentos = 0;
    double total = 0.0;
    for (const ArquivoLido& a : arquivos_info_) {
        for (const Lancamento& l : a.lancamentos) {
            ++lancamentos;
            // Only new expenses enter the sum; statement lines and investments count as rows but
            // not here. New expenses of 100 and 50 beside an already imported one of 30 give 150.
            if (eh_novo(a, l) && l.tipo == "despesa") total += l.valor;
        }
    }
    // The fourth number is the count of distinct stored keys and leaves out rows repeated between
    // files, so the parts need not add up: 10 rows with 2 stored and 1 repeated show 7 new and 2
    // already imported.
    resumo_->setText(QStringLiteral("%1 arquivo(s) analisado(s)  |  %2 lançamento(s) encontrado(s)  |  %3 novo(s)  |  "
                                    "%4 já importado(s) antes (serão ignorados)  |  Soma dos novos (despesas): %5")
                         .arg(arquivos_info_.size())
                         .arg(lancamentos)
                         .arg(contar_novos())
                         .arg(duplicados_.size())
                         .arg(qd(total)));
    // O rótulo mostra os primeiros avisos; a dica traz todos, um por linha.
    QStringList todos;
    for (const std::string& a : avisos_) todos << q(a);
    avisos_rotulo_->setToolTip(todos.join(QLatin1Char('\n')));
    if (avisos_.empty()) {
        avisos_rotulo_->clear();
    } else {
        // mid accepts a length beyond the end, so four warnings simply give four.
        const QStringList primeiros = todos.mid(0, static_cast<qsizetype>(AVISOS_NO_ROTULO));
        avisos_rotulo_->setText(QStringLiteral("Avisos (%1): %2%3")
                                    .arg(avisos_.size())
                                    .arg(texto_quebravel(primeiros.join(QStringLiteral(" | "))))
                                    .arg(avisos_.size() > AVISOS_NO_ROTULO ? QStringLiteral(" ...") : QString()));
    }
    // The variation depends on which rows are new, so the panel is rebuilt too. The account name
    // and the checkbox come back from the members, which is why a redraw during confirmation does
    // not lose the user's choice.
    if (tem_extrato_ || tem_investimento_) renderizar_painel_extrato();
}

void TelaImportar::preencher_tabela() {
    std::vector<ModeloLinhas::Linha> linhas;
    // A running number that is unique within this table only; it is not a store id, as these rows
    // are not saved yet.
    std::int64_t id = 0;
    for (const ArquivoLido& a : arquivos_info_) {
        for (const Lancamento& l : a.lancamentos) {
            const bool novo = eh_novo(a, l);
            // The store is checked first, so a row both stored and repeated in another file is
            // shown as already imported, the reason that would hold even if the other file were
            // removed.
            const QString situacao = novo ? QStringLiteral("Novo")
                                     : duplicados_.count(l.origem_import_id) != 0
                                         ? QStringLiteral("Já importado antes (será ignorado)")
                                         : QStringLiteral("Em outro arquivo (será ignorado)");
            // Installment 3 of 10 shows "3/10". Either sign is enough, the flag or a total above
            // 1; anything else shows "-".
            const QString parcela = l.parcelado || l.parcelas_total > 1
                                        ? QStringLiteral("%1/%2").arg(l.parcela_atual).arg(l.parcelas_total)
                                        : QStringLiteral("-");
            linhas.push_back(
                {id++,
                 {q(l.data), q(l.descricao), l.valor, l.cartao_nome.empty() ? QStringLiteral("-") : q(l.cartao_nome),
                  parcela, l.tipo == "despesa" ? QStringLiteral("Despesa") : QStringLiteral("Pagamento/Movimentação"),
                  situacao},
                 novo ? CorOpcional() : CorOpcional(CINZA_JA_IMPORTADO)});
        }
    }
    modelo_de(tabela_)->definir(std::move(linhas));
}

// ---- Cartões ----

void TelaImportar::construir_grupos_cartao() {
    // Collects each distinct card name in order of first appearance, which a vector searched by
    // hand keeps and a set would not. Names are the ones written in the file, an empty one forming
    // its own group, and confirmation later looks the chosen card up by that same name. Rows
    // already imported take part too.
    std::vector<std::string> chaves;
    tem_investimento_ = false;
    tem_extrato_ = false;
    for (const ArquivoLido& a : arquivos_info_) {
        for (const Lancamento& l : a.lancamentos) {
            if (eh_de_cartao(l)) {
                if (std::find(chaves.begin(), chaves.end(), l.cartao_nome) == chaves.end())
                    chaves.push_back(l.cartao_nome);
            } else if (l.tipo == "investimento") {
                tem_investimento_ = true;
            } else {
                // Catches whatever is neither a card row nor an investment, in practice the
                // movements that do not reduce an invoice.
                tem_extrato_ = true;
            }
        }
    }
    // The groups are replaced before vazio() is asked, so the box is shown or hidden by the new
    // analysis and not by the previous one.
    cartoes_->definir(chaves);
    if (!cartoes_->vazio()) {
        caixa_cartoes_->show();
        cartoes_->renderizar();
    } else {
        caixa_cartoes_->hide();
    }
    if (tem_extrato_ || tem_investimento_) {
        caixa_conta_->show();
    } else {
        caixa_conta_->hide();
    }
}

// ---- Conta do extrato ----

void TelaImportar::renderizar_painel_extrato() {
    // The panel is rebuilt from nothing on each call; without this, a second draw would stack
    // another row, total and checkbox under the first.
    esvaziar_layout(corpo_conta_);
    QWidget* pai = caixa_conta_;
    // Movements carry their sign while paid expenses are positive and are subtracted. New lines of
    // +1000 and -200 with a debit purchase of 50 give 1000 - 200 - 50 = 750. The figure is only
    // shown here; the store works out the balance itself after the write.
    double variacao = 0.0;
    for (const ArquivoLido& a : arquivos_info_) {
        for (const Lancamento& l : a.lancamentos) {
            if (!eh_novo(a, l)) continue;
            // Só o que mexe no dinheiro da conta, o mesmo que a confirmação soma ao saldo: as linhas
            // do extrato e as compras no débito já pagas. Os créditos de uma fatura (pagamento
            // recebido, estorno) abatem o que se deve no cartão; o pagamento em si sai da conta
            // como linha do extrato, e somá-los aqui contaria duas vezes.
            if (eh_do_extrato(l)) variacao += l.valor;
            if (l.tipo == "despesa" && l.pago) variacao -= l.valor;
        }
    }
    auto* linha = new QWidget(pai);
    pintar(linha, COR_CARD_2);
    auto* ll = new LayoutFluido(linha, 8);
    ll->setContentsMargins(0, 2, 0, 2);
    ll->addWidget(
        apoio::rotulo(linha, QStringLiteral("De qual conta é este extrato:"), 10, false, COR_TEXTO, COR_CARD_2));
    auto* combo = new QComboBox(linha);
    combo->setObjectName(QStringLiteral("importar_conta"));
    combo->setEditable(true);
    combo->setFont(fonte(10));
    std::vector<std::string> contas;
    // A failure here leaves the list empty but the panel usable, since the combo is editable and a
    // name can still be typed.
    passo_opcional_da_tela(app_, "ler as contas", [&] { contas = app_.db().opcoes_contas_para_cartao(); });
    apoio::trocar_opcoes(combo, apoio::lista(contas), conta_extrato_);
    conter_combo(combo, 30);
    ll->addWidget(combo);
    combo_conta_ = combo;
    // Connected only after the options are filled and the remembered name is set, so that filling
    // the combo cannot overwrite conta_extrato_ with some passing text.
    QObject::connect(combo, &QComboBox::editTextChanged, this, [this](const QString& t) { conta_extrato_ = t; });
    // Enter completa o nome digitado com a conta que a confirmação usaria (e não abre o cadastro
    // de conta ao lado).
    QPointer<QComboBox> pc(combo);
    anexar_acao_enter(combo, [this, pc] {
        if (!pc) return;
        std::string nome;
        // Uses the same trimming and lookup as the confirmation. When nothing matches, or the
        // lookup fails, nome stays empty and the typed text is left alone.
        passo_opcional_da_tela(app_, "procurar a conta digitada",
                               [&] { nome = app_.db().resolver_nome_saldo(aparar(pc->currentText().toStdString())); });
        if (!nome.empty()) pc->setEditText(q(nome));
    });
    QPointer<TelaImportar> eu(this);
    QPushButton* criar = app_.fabrica().botao(
        linha, QStringLiteral("+ Criar conta"),
        [this, eu] {
            // The popup reports back after this function is over, when the screen may have been
            // left or the panel redrawn; hence the test of both the screen and its current combo.
            // The options are read again so that the new account is among them.
            popup_saldo(app_, [eu](const std::string& nome) {
                if (!eu || !eu->combo_conta_) return;
                std::vector<std::string> opcoes;
                passo_opcional_da_tela(eu->app_, "ler as contas",
                                       [&] { opcoes = eu->app_.db().opcoes_contas_para_cartao(); });
                eu->conta_extrato_ = q(nome);
                apoio::trocar_opcoes(eu->combo_conta_, apoio::lista(opcoes), eu->conta_extrato_);
            });
        },
        COR_VERDE);
    criar->setObjectName(QStringLiteral("importar_criar_conta"));
    ll->addWidget(criar);
    corpo_conta_->addWidget(linha);

    auto* info = apoio::rotulo(
        pai,
        QStringLiteral("Variação de saldo nos lançamentos novos (soma de entradas e saídas): %1").arg(qd(variacao)), 10,
        true, COR_TEXTO, COR_CARD_2);
    info->setObjectName(QStringLiteral("importar_variacao"));
    info->setWordWrap(true);
    corpo_conta_->addWidget(info);
    auto* marca = new QCheckBox(
        QStringLiteral("Atualizar o saldo dessa conta ao confirmar (soma a variação acima ao saldo atual)"), pai);
    marca->setObjectName(QStringLiteral("importar_atualizar_saldo"));
    marca->setFont(fonte(10));
    pintar(marca, COR_CARD_2, COR_TEXTO);
    // Set before the signal is connected, so restoring the remembered state is not taken for a
    // click.
    marca->setChecked(atualizar_saldo_extrato_);
    QObject::connect(marca, &QCheckBox::toggled, this, [this](bool ligado) { atualizar_saldo_extrato_ = ligado; });
    corpo_conta_->addWidget(marca);
}

// ---- Confirmação ----

void TelaImportar::confirmar_importacao() {
    Dialogos& d = app_.dialogos();
    // As chaves são conferidas de novo com a loja: o que já foi gravado depois da análise nunca é
    // gravado duas vezes, e a tabela passa a mostrá-lo em cinza.
    std::vector<std::string> chaves;
    for (const ArquivoLido& a : arquivos_info_)
        for (const Lancamento& l : a.lancamentos) chaves.push_back(l.origem_import_id);
    std::set<std::string> agora;
    // If the check fails the confirmation stops here, because going on with old keys could write
    // rows a second time.
    if (!tentar_na_tela(
            app_, &app_, [&] { agora = app_.db().verificar_duplicatas_import(chaves); },
            "conferir o que já foi importado"))
        return;
    // Redraws only when the store has changed since the last look. eh_novo reads duplicados_, so
    // all the counting and filtering below already follows the fresh keys.
    if (agora != duplicados_) {
        duplicados_ = std::move(agora);
        desenhar_resultado();
    }
    std::size_t novos = 0;
    // Only statement lines and investments require an account. With expenses alone conta stays
    // empty, and concluir_gravacao then leaves every balance untouched.
    bool precisa_conta = false;
    for (const ArquivoLido& a : arquivos_info_) {
        for (const Lancamento& l : a.lancamentos) {
            if (!eh_novo(a, l)) continue;
            ++novos;
            if (eh_do_extrato(l) || l.tipo == "investimento") precisa_conta = true;
        }
    }
    if (novos == 0) {
        d.informacao(&app_, "Nada para importar", "Todos os lançamentos já tinham sido importados antes.");
        return;
    }
    // Cada linha de cartão é conferida de novo: o cartão pode ter sido apagado ou renomeado noutra tela.
    if (!cartoes_->conferir()) {
        app_.erro();
        d.aviso(&app_, "Cartões pendentes",
                "Preencha os últimos 4 dígitos e escolha (ou crie) o cartão de cada linha de despesa em "
                "\"Cartões encontrados nesta fatura\" antes de confirmar.");
        return;
    }
    std::optional<Conta> conta;
    if (precisa_conta) {
        std::string nome;
        if (!tentar_na_tela(
                app_, &app_,
                [&] {
                    // The combo holds free text, so it is trimmed and resolved to a stored account
                    // name first. A blank or unknown name leaves conta empty and leads to the
                    // warning below; a store failure has been reported by then and returns
                    // earlier.
                    nome = app_.db().resolver_nome_saldo(aparar(conta_extrato_.toStdString()));
                    if (!nome.empty()) conta = app_.db().obter_saldo_por_nome(nome);
                },
                "procurar a conta do extrato"))
            return;
        if (!conta) {
            app_.erro();
            d.aviso(&app_, "Conta pendente",
                    "Escolha (ou crie) a conta desse extrato em \"Conta deste extrato\" antes de confirmar.");
            return;
        }
    }
    if (!d.pergunta_sim_nao(&app_, "Confirmar importação",
                            "Vai gravar " + std::to_string(novos) + " lançamento(s) novo(s), de " +
                                std::to_string(arquivos_info_.size()) +
                                " arquivo(s). Dá pra desfazer logo em seguida se algo estiver errado. Continuar?"))
        return;

    // O que cada arquivo grava: só os novos, com o cartão escolhido e a conta do extrato.
    std::vector<LoteArquivo> lotes;
    for (const ArquivoLido& a : arquivos_info_) {
        LoteArquivo lote{a.fonte, nome_base(a.caminho), {}};
        for (const Lancamento& original : a.lancamentos) {
            if (!eh_novo(a, original)) continue;
            // Works on a copy: the analysis keeps the file's own card name, which is the key
            // cartao_de needs, both now and if the write has to be repeated.
            Lancamento l = original;
            if (eh_de_cartao(l)) {
                // Replaces the name from the file with the card chosen for its group; if the panel
                // gives none, the file's name stays.
                if (const auto cartao = cartoes_->cartao_de(original.cartao_nome)) l.cartao_nome = *cartao;
            } else if (eh_do_extrato(l) && conta) {
                // The sign decides the direction: +500 goes from "Externo" to the account and -80
                // from the account to "Externo", with zero treated as money coming in. valor
                // itself keeps its sign.
                if (l.valor >= 0) {
                    l.origem = "Externo";
                    l.destino = conta->nome;
                } else {
                    l.origem = conta->nome;
                    l.destino = "Externo";
                }
            } else if (l.tipo == "investimento" && conta) {
                l.conta_vinculada = conta->nome;
            }
            lote.lancamentos.push_back(std::move(l));
        }
        // A file with nothing new makes no lot, so positions in lotes can differ from those in
        // arquivos_info_: with three files and the second fully imported, the third file is lot 1.
        if (!lote.lancamentos.empty()) lotes.push_back(std::move(lote));
    }
    // Runs parallel to lotes, not to the files, and has to be filled before lotes is moved into
    // the worker lambda below.
    std::vector<bool> mexem_no_saldo;
    for (const LoteArquivo& lote : lotes) mexem_no_saldo.push_back(mexe_no_saldo(lote.lancamentos));

    Banco* banco = &app_.db();
    // As in the analysis, this is shared between the worker that writes it and the callback that
    // reads it later.
    auto resultado = std::make_shared<ResultadoGravacao>();
    QPointer<TelaImportar> eu(this);
    executar_com_progresso(
        app_, QStringLiteral("Gravando a importação..."),
        [lotes = std::move(lotes), banco, resultado](Andamento& andamento) {
            *resultado = gravar_lotes(lotes, *banco, andamento);
        },
        [this, eu, resultado, conta, mexem_no_saldo = std::move(mexem_no_saldo)](std::exception_ptr erro) {
            // If the screen is gone there is nowhere to show a summary; any lots already written
            // remain in the store and the history.
            if (!eu) return;
            if (erro) {
                tentar_na_tela(
                    app_, &app_, [&] { std::rethrow_exception(erro); }, "gravar a importação");
                return;
            }
            concluir_gravacao(std::move(*resultado), conta, mexem_no_saldo);
        });
}

// Turns the writer's result into one message and the new undo state. With no lot written it only
// reports the cancel or the failure. If at least one lot was written it goes on even after a
// failure or a cancel, since those rows are in the store and must be undoable.
void TelaImportar::concluir_gravacao(ResultadoGravacao r, const std::optional<Conta>& conta,
                                     const std::vector<bool>& mexem_no_saldo) {
    Dialogos& d = app_.dialogos();
    std::vector<std::string> falhas;
    for (const auto& [nome, e] : r.falhas) falhas.push_back(nota_de_gravacao(app_, nome, e));
    if (r.lotes.empty() && r.cancelada) {
        d.informacao(&app_, "Importação cancelada", "Nada foi gravado.");
        return;
    }
    if (r.lotes.empty()) {
        std::string texto = "Não consegui gravar nenhum dos arquivos.\n";
        for (const std::string& f : falhas) texto += "\n" + f;
        app_.erro();
        d.erro(&app_, "Erro ao gravar", texto);
        return;
    }
    // Cleared only after the two early exits, so a confirmation that wrote nothing leaves the
    // previous one's undo list intact.
    importacao_ids_.clear();
    int despesas = 0;
    int movimentacoes = 0;
    int investimentos = 0;
    int estimadas = 0;
    int reconciliadas = 0;
    for (const ResumoGravacao& lote : r.lotes) {
        importacao_ids_.push_back(lote.importacao_id);
        despesas += lote.quantidade_despesas;
        movimentacoes += lote.quantidade_movimentacoes;
        investimentos += lote.quantidade_investimentos;
        estimadas += lote.quantidade_estimadas;
        reconciliadas += lote.quantidade_reconciliadas;
    }
    std::vector<std::string> paragrafos;
    paragrafos.push_back(std::to_string(despesas) + " despesa(s) e " + std::to_string(movimentacoes) +
                         " movimentação(ões) gravadas, de " + std::to_string(r.lotes.size()) + " arquivo(s).");
    if (!falhas.empty()) {
        std::string p = "Alguns arquivos NÃO foram gravados:";
        for (const std::string& f : falhas) p += "\n" + f;
        paragrafos.push_back(p);
    }
    if (investimentos > 0)
        paragrafos.push_back(std::to_string(investimentos) +
                             " investimento(s) criado(s)/atualizado(s) automaticamente na aba Investimentos.");
    if (estimadas > 0)
        paragrafos.push_back(std::to_string(estimadas) +
                             " parcela(s) futura(s) foram projetadas automaticamente (datas mensais a partir da "
                             "parcela da fatura).");
    if (reconciliadas > 0)
        paragrafos.push_back(std::to_string(reconciliadas) +
                             " parcela(s) que já estavam projetadas foram atualizadas com os dados reais.");
    // conta is set only when new rows needed an account, so an invoice alone never changes a
    // balance, whatever the checkbox says.
    if (conta && atualizar_saldo_extrato_) {
        // Só os lotes dos extratos: o saldo soma o que eles gravaram na conta e tira as compras pagas
        // deles; um lote de fatura gravado junto ficaria com as compras quitadas pelos próprios
        // estornos contadas como saídas da conta.
        std::vector<std::int64_t> do_extrato;
        // r.indices[i] is the position that written lot i had in the list given to the writer. If
        // the middle one of three failed, indices {0, 2} make the second written lot read flag 2,
        // where using i itself would read the failed lot's flag. The size tests keep every access
        // within range.
        for (std::size_t i = 0; i < r.lotes.size() && i < r.indices.size(); ++i)
            if (r.indices[i] < mexem_no_saldo.size() && mexem_no_saldo[r.indices[i]])
                do_extrato.push_back(r.lotes[i].importacao_id);
        // The lots are already saved at this point, so a failure in the balance becomes a
        // paragraph of the summary and does not stop the rest, above all the step that enables
        // undo.
        try {
            const SaldoDoExtrato s = app_.db().atualizar_saldo_pelo_extrato(conta->nome, do_extrato);
            paragrafos.push_back("Saldo de \"" + conta->nome + "\" atualizado para " + dinheiro(s.novo) + ".");
        } catch (...) {
            paragrafos.push_back("Não consegui atualizar o saldo da conta automaticamente: " +
                                 mensagem_de(app_, "atualizar o saldo da conta", std::current_exception()));
        }
    }
    paragrafos.push_back(
        "Se algo estiver errado, use \"Desfazer última importação\" logo abaixo (desfaz todos os arquivos desta "
        "confirmação).");
    std::string texto;
    for (const std::string& p : paragrafos) texto += (texto.empty() ? "" : "\n\n") + p;
    app_.positivo();
    d.informacao(&app_, "Importação concluída", texto);
    // The analysed rows are in the store now; confirming takes a new analysis with something new
    // in it. The table itself is not redrawn here.
    confirmar_->setEnabled(false);
    desfazer_->setEnabled(true);
    atualizar_lista_importacoes();
}

// ---- Desfazer e histórico ----

// Um lote da última confirmação desfeito ou apagado pelo histórico sai da lista de "Desfazer última
// importação": os outros lotes dela continuam desfazíveis, e o botão não tenta desfazer de novo o
// que já foi desfeito.
void TelaImportar::esquecer_lote(std::int64_t id) {
    // An id that is not in the list changes nothing, so the history actions can call this for any
    // lot, including those of older confirmations.
    importacao_ids_.erase(std::remove(importacao_ids_.begin(), importacao_ids_.end(), id), importacao_ids_.end());
    if (importacao_ids_.empty()) desfazer_->setEnabled(false);
}

// Undoes the lots of the last confirmation one at a time, so a failure in one does not keep the
// others from being undone. The errors are gathered and shown together at the end.
void TelaImportar::desfazer_ultima() {
    if (importacao_ids_.empty()) return;
    Dialogos& d = app_.dialogos();
    std::string pergunta = importacao_ids_.size() == 1
                               ? "Isso remove todos os lançamentos gravados pela última confirmação."
                               : "Isso remove todos os lançamentos gravados pelos " +
                                     std::to_string(importacao_ids_.size()) + " arquivo(s) da última confirmação.";
    pergunta += " Se atualizou uma parcela futura que já estava projetada, ela também será removida. Continuar?";
    if (!d.pergunta_sim_nao(&app_, "Desfazer importação", pergunta)) return;
    std::vector<std::string> erros;
    for (const std::int64_t id : importacao_ids_) {
        try {
            app_.db().desfazer_importacao(id);
        } catch (...) {
            // Read inside the handler, the only place where std::current_exception() still gives
            // this error.
            erros.push_back(mensagem_de(app_, "desfazer a importação", std::current_exception()));
        }
    }
    if (!erros.empty()) {
        std::string texto;
        for (const std::string& e : erros) texto += (texto.empty() ? "" : "\n") + e;
        app_.erro();
        d.erro(&app_, "Erro", texto);
    } else {
        app_.positivo();
        d.informacao(&app_, "Desfeito", "Importação(ões) desfeita(s) -- os lançamentos foram removidos.");
    }
    // Emptied even after an error, so the button does not go over lots already undone; one that
    // failed has to be handled through the history.
    importacao_ids_.clear();
    desfazer_->setEnabled(false);
    atualizar_lista_importacoes();
}

// Shows up to ten lots. Called after each action that writes, undoes or deletes one; if the
// reading fails, the rows already on screen stay.
void TelaImportar::atualizar_lista_importacoes() {
    std::vector<Importacao> lotes;
    if (!tentar_na_tela(
            app_, &app_, [&] { lotes = app_.db().listar_importacoes(10); }, "ler o histórico de importações"))
        return;
    std::vector<ModeloLinhas::Linha> linhas;
    for (const Importacao& l : lotes) {
        std::string quando = l.executado_em;
        // Turns the stored time into a readable one cut at the minute: "2027-01-05T14:30:09"
        // becomes "2027-01-05 14:30" after the cut to 16 characters. A shorter text is shown
        // whole, as substr from 0 does not throw.
        std::replace(quando.begin(), quando.end(), 'T', ' ');
        // The row id is the lot's store id, which both history actions use to know what to undo.
        // The last value stays a boolean so that it can be read back from the model.
        linhas.push_back({l.id,
                          {q(quando.substr(0, 16)), q(l.fonte), q(l.arquivo_nome), l.quantidade_despesas,
                           l.quantidade_movimentacoes, l.desfeito}});
    }
    modelo_de(historico_)->definir(std::move(linhas));
}

void TelaImportar::desfazer_selecionada() {
    Dialogos& d = app_.dialogos();
    // Only the first selected lot is undone, even if the list were to hold more than one.
    const std::vector<std::int64_t> ids = ids_selecionados(historico_);
    if (ids.empty()) {
        d.aviso(&app_, "Atenção", "Selecione uma importação na lista.");
        return;
    }
    if (!d.pergunta_sim_nao(
            &app_, "Desfazer importação",
            "Isso remove os lançamentos gravados por essa importação, mas MANTÉM a linha no histórico "
            "(marcada como \"Desfeita\"). Se essa importação atualizou uma parcela futura que já estava "
            "projetada, ela também será removida. Continuar?"))
        return;
    if (tentar_na_tela(
            app_, &app_, [&] { app_.db().desfazer_importacao(ids.front()); }, "desfazer a importação")) {
        // Only after a successful undo: a lot that failed stays in the last confirmation's list
        // and can still be undone from there. The history is read again in either case.
        esquecer_lote(ids.front());
        app_.positivo();
        d.informacao(&app_, "Desfeito", "Importação desfeita -- os lançamentos foram removidos.");
    }
    atualizar_lista_importacoes();
}

void TelaImportar::excluir_selecionada_completa() {
    Dialogos& d = app_.dialogos();
    const std::vector<int> linhas = linhas_selecionadas(historico_);
    if (linhas.empty()) {
        d.aviso(&app_, "Atenção", "Selecione uma importação na lista.");
        return;
    }
    ModeloLinhas* m = modelo_de(historico_);
    const std::int64_t id = m->id(linhas.front());
    // The id and this flag are copied before the question opens, so the action keeps to the lot
    // the user saw. Column 5 holds the raw flag, not the displayed word.
    const bool desfeita = m->valor(linhas.front(), 5).toBool();
    std::string pergunta = "Isso remove essa importação da lista de histórico";
    if (!desfeita) pergunta += " e apaga os lançamentos (despesas/movimentações) que ela gravou";
    pergunta += ". Continuar?";
    if (!d.pergunta_sim_nao(&app_, "Excluir importação", pergunta)) return;
    // Tracks whether the lot's rows are gone, which is not the same as the whole action
    // succeeding. If the undo works and the removal from the history then fails, this is true and
    // the lot still leaves the last confirmation's list.
    bool desfez = desfeita;
    if (tentar_na_tela(
            app_, &app_,
            [&] {
                // An undone lot skips straight to the removal. Otherwise the undo goes first: if
                // it throws, the history line stays and the user can try again, whereas removing
                // the line first would leave rows with no entry to undo them from.
                if (!desfeita) app_.db().desfazer_importacao(id);
                desfez = true;
                app_.db().excluir_importacao_historico(id);
            },
            "excluir a importação"))
        app_.positivo();
    if (desfez) esquecer_lote(id);
    atualizar_lista_importacoes();
}

}  // namespace

// Returns the handler that was set before, so a caller can put it back later. Setting an empty one
// makes the button show its "not available" notice again.
AbrirReimportacaoPlanilha definir_reimportacao_planilha(AbrirReimportacaoPlanilha abrir) {
    return std::exchange(reimportacao(), std::move(abrir));
}

void mostrar_tela_importar(QuilloraApp& app) {
    app.set_menu(QStringLiteral("Importar fatura"));
    // Clears the previous screen before the new one is built in the same content area; when that
    // screen was this one, its analysis goes with it.
    app.limpar();
    QWidget* c = app.conteudo();
    app.fabrica().titulo(c, QStringLiteral("Importar fatura"),
                         QStringLiteral("Leia um extrato (CSV/Excel) e confira cada lançamento antes de gravar. Nada é "
                                        "salvo sem sua confirmação, e dá pra desfazer depois."));
    // Relies on the content area having a QVBoxLayout: with another kind of layout the cast gives
    // null and the addWidget below would fail.
    auto* caixa = qobject_cast<QVBoxLayout*>(c->layout());
    auto* envolto = new QWidget(c);
    pintar(envolto, COR_FUNDO);
    auto* el = new QVBoxLayout(envolto);
    el->setContentsMargins(24, 0, 24, 12);
    auto* moldura = new QFrame(envolto);
    moldura->setObjectName(QStringLiteral("tela_importar"));
    pintar(moldura, COR_CARD, {}, COR_BORDA);
    el->addWidget(moldura);
    caixa->addWidget(envolto, 1);
    // Not a leak: moldura is the parent and deletes it. This is also what makes the analysis last
    // exactly as long as the frame is on screen.
    auto* tela = new TelaImportar(app, moldura);
    tela->setObjectName(QStringLiteral("estado_importar"));
    tela->montar();
}

}  // namespace quillora
