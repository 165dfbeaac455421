// O popup guarda a análise do arquivo até a pessoa confirmar: a gravação recebe exatamente o que o
// resumo mostrou, com as contas desmarcadas de fora. A gravação da loja é tudo ou nada, então uma
// falha deixa o popup aberto para outra tentativa sem nada pela metade na loja.
#include "ui/popup_planilha_quillora.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/caminhos.h"
#include "store/banco.h"
#include "store/planilha_quillora.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/importacao_em_fundo.h"
#include "ui/quillora_app.h"
#include "ui/teclado.h"
#include "ui/trabalho_em_fundo.h"

namespace quillora {

namespace {

using apoio::q;
using apoio::s;

// Imports a spreadsheet in two steps with a confirmation in between.
// popup_importar_planilha_quillora asks for the file and has it analysed,
// abrir_popup_planilha_quillora shows the counts with a check box for each account that already
// exists, and gravar stores the analysis without the unchecked accounts. Both steps go through
// executar_com_progresso, which takes a work callable and a finishing one that receives the
// exception, if there was one. The two share their results through shared_ptr, so the data does
// not depend on the function that started them.
QString n(std::size_t v) {
    return QString::number(static_cast<qulonglong>(v));
}

// The arguments come by value because the lambdas keep their own copies. The dialog is a QPointer,
// as it may be gone by the time the finishing callable runs.
void gravar(QuilloraApp& app, QPointer<QDialog> janela, std::shared_ptr<const AnalisePlanilha> analise,
            std::set<std::string> puladas) {
    auto resumo = std::make_shared<ResumoPlanilha>();
    // Taken out here so that the work callable captures only the store and touches neither the
    // application object nor a widget.
    Banco* banco = &app.db();
    QuilloraApp* pa = &app;
    executar_com_progresso(
        app, QStringLiteral("Gravando os dados da planilha..."),
        [banco, analise, puladas, resumo](Andamento& a) {
            a.dizer("Gravando os dados da planilha...");
            *resumo = banco->gravar_planilha_quillora(*analise, puladas);
        },
        [pa, janela, resumo](std::exception_ptr e) {
            if (e) {
                // Rethrowing inside tentar_na_tela sends a failure of the work step through the
                // same error handling as a direct call. The message belongs to the dialog if it
                // still exists, otherwise to the main window.
                tentar_na_tela(
                    *pa, janela ? static_cast<QWidget*>(janela.data()) : pa, [&] { std::rethrow_exception(e); },
                    "importar a planilha");
                return;
            }
            // Reached only on success, which is why a failed write leaves the dialog and its check
            // boxes as they were.
            if (janela) janela->close();
            pa->positivo();
            const ResumoPlanilha& r = *resumo;
            // Each arg call replaces the lowest-numbered marker still left, so the calls must stay
            // in the order of %1 to %8.
            pa->dialogos().informacao(pa, "Importação concluída",
                                      s(QStringLiteral("%1 conta(s) e %2 cartão(ões) criado(s).\n"
                                                       "%3 despesa(s) nova(s) (%4 já existiam ou foram puladas).\n"
                                                       "%5 investimento(s) novo(s) (%6 já existiam ou foram pulados).\n"
                                                       "%7 movimentação(ões) nova(s) (%8 já existiam).")
                                            .arg(r.contas_criadas)
                                            .arg(r.cartoes_criados)
                                            .arg(r.despesas_novas)
                                            .arg(r.despesas_puladas)
                                            .arg(r.investimentos_novos)
                                            .arg(r.investimentos_pulados)
                                            .arg(r.movimentacoes_novas)
                                            .arg(r.movimentacoes_puladas)));
        });
}

}  // namespace

// Returns the dialog without waiting for an answer. What happens next hangs on the confirm button,
// whose lambda holds the analysis and the check boxes.
QDialog* abrir_popup_planilha_quillora(QuilloraApp& app, const std::string& nome_arquivo, AnalisePlanilha analise) {
    // The analysis becomes const and shared, so the counts on screen and the data written on
    // confirmation come from the same unchanged object.
    auto dados = std::make_shared<const AnalisePlanilha>(std::move(analise));
    Popup p = app.fabrica().popup_base(QStringLiteral("Importar planilha Quillora"));
    p.janela->setObjectName(QStringLiteral("popup_planilha_quillora"));

    auto* rolagem = new QScrollArea(p.janela);
    rolagem->setWidgetResizable(true);
    rolagem->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar, anything too wide would be cut off, so the labels inside wrap and
    // the account names are shortened.
    rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* dentro = new QWidget(rolagem);
    pintar(dentro, COR_CARD);
    auto* l = new QVBoxLayout(dentro);
    l->setContentsMargins(0, 0, 8, 0);
    l->setSpacing(10);
    rolagem->setWidget(dentro);
    p.corpo->addWidget(rolagem, 1);

    auto* arquivo =
        apoio::rotulo(dentro, QStringLiteral("Arquivo: ") + texto_quebravel(q(nome_arquivo)), 11, true, COR_TEXTO);
    arquivo->setObjectName(QStringLiteral("planilha_arquivo"));
    arquivo->setWordWrap(true);
    l->addWidget(arquivo);
    // This form of arg takes all five values in one call and accepts only strings, hence the
    // conversion of the sizes through n.
    auto* resumo = apoio::rotulo(
        dentro,
        QStringLiteral("%1 conta(s) nova(s) serão criadas automaticamente.\n"
                       "%2 conta(s) já existem aqui (revise abaixo).\n"
                       "%3 despesa(s), %4 investimento(s) e %5 movimentação(ões) na planilha -- o que já existir "
                       "igualzinho aqui é ignorado automaticamente, não duplica.")
            .arg(n(dados->saldos_novos.size()), n(dados->saldos_existentes.size()), n(dados->despesas.size()),
                 n(dados->investimentos.size()), n(dados->movimentacoes.size())),
        10, false, COR_TEXTO_FRACO);
    resumo->setObjectName(QStringLiteral("planilha_resumo"));
    resumo->setWordWrap(true);
    resumo->setMaximumWidth(820);
    l->addWidget(resumo);

    // Shared because the confirm lambda reads it long after this function has returned. Each entry
    // pairs an account name with its box, and the QPointer turns null if the box is destroyed.
    auto caixas = std::make_shared<std::vector<std::pair<std::string, QPointer<QCheckBox>>>>();
    // Without repeated accounts the frame is not created and caixas stays empty, so confirming
    // skips nothing.
    if (!dados->saldos_existentes.empty()) {
        auto* f = new QFrame(dentro);
        f->setObjectName(QStringLiteral("planilha_contas_repetidas"));
        pintar(f, COR_CARD_2, {}, COR_BORDA);
        auto* fl = new QVBoxLayout(f);
        fl->setContentsMargins(12, 10, 12, 10);
        auto* titulo = apoio::rotulo(f, QStringLiteral("Contas repetidas -- importar os dados dessa conta também?"), 11,
                                     true, COR_DOURADO_CLARO, COR_CARD_2);
        titulo->setWordWrap(true);
        fl->addWidget(titulo);
        for (const ContaPlanilha& c : dados->saldos_existentes) {
            // A caixa de marcar não quebra linha: um nome de conta comprido sai abreviado no meio
            // (ficam o titular e o fim do banco) e inteiro na dica, sem alargar o popup.
            auto* cb = new QCheckBox(f);
            cb->setObjectName(QStringLiteral("planilha_conta"));
            cb->setFont(fonte(10));
            const QString nome = q(c.nome);
            // Measured with the font of the box itself, so setFont has to come first. Names up to
            // 720 pixels wide come back unchanged.
            const QString curto = cb->fontMetrics().elidedText(nome, Qt::ElideMiddle, 720);
            cb->setText(curto);
            // The tooltip is set only when the name was really shortened.
            if (curto != nome) cb->setToolTip(nome);
            pintar(cb, COR_CARD_2, COR_TEXTO);
            // Boxes start checked, so leaving an account out takes a deliberate click.
            cb->setChecked(true);
            fl->addWidget(cb);
            // Stores the full name, not the shortened one on the box, because gravar passes it on
            // as the account to skip.
            caixas->emplace_back(c.nome, cb);
        }
        auto* nota = apoio::rotulo(f,
                                   QStringLiteral("O saldo atual dessas contas nunca é sobrescrito -- só as "
                                                  "despesas/investimentos vinculados a elas são importados (sem "
                                                  "duplicar)."),
                                   8, false, COR_TEXTO_FRACO, COR_CARD_2);
        nota->setWordWrap(true);
        nota->setMaximumWidth(780);
        fl->addWidget(nota);
        l->addWidget(f);
    }
    l->addStretch(1);

    // The confirm lambda and gravar receive this guarded pointer instead of p.janela, so they can
    // notice that the dialog has been destroyed.
    QPointer<QDialog> janela(p.janela);
    QuilloraApp* pa = &app;
    QPushButton* confirmar = app.fabrica().botao(
        p.janela, QStringLiteral("Confirmar importação"),
        [pa, janela, dados, caixas] {
            std::set<std::string> puladas;
            // Only boxes that still exist and are unchecked put an account in the skip set.
            for (const auto& [nome, cb] : *caixas)
                if (cb && !cb->isChecked()) puladas.insert(nome);
            // dados is copied, not moved, so after a failed write the same button can be pressed
            // again with the analysis intact and the skip set rebuilt from the boxes.
            gravar(*pa, janela, dados, std::move(puladas));
        },
        COR_VERDE);
    confirmar->setObjectName(QStringLiteral("planilha_confirmar"));
    // Makes this the button that Enter presses in the dialog.
    marcar_botao_principal(confirmar);
    p.corpo->addWidget(confirmar);
    return p.janela;
}

// The file choice is the only part that finishes within this call; the confirmation dialog is
// opened later by the finishing callable.
void popup_importar_planilha_quillora(QuilloraApp& app) {
    const auto escolhido = app.dialogos().abrir_arquivo(&app, "Escolher planilha Quillora (.xlsx)",
                                                        "Excel (*.xlsx);;Todos os arquivos (*.*)");
    // Covers both a dismissed file dialog and an empty path; in either case nothing starts.
    if (!escolhido || escolhido->empty()) return;
    const std::string caminho = *escolhido;
    // Not const here, unlike in the dialog: the work callable fills it and the finishing one moves
    // its content out.
    auto analise = std::make_shared<AnalisePlanilha>();
    // Andamento is only at hand in the work callable, so the cancel state is carried to the
    // finishing one through this flag.
    auto cancelada = std::make_shared<bool>(false);
    Banco* banco = &app.db();
    QuilloraApp* pa = &app;
    executar_com_progresso(
        app, QStringLiteral("Lendo a planilha..."),
        [banco, caminho, analise, cancelada](Andamento& a) {
            a.dizer("Lendo " + nome_base(caminho) + "...");
            *analise = banco->analisar_planilha_quillora(caminho_utf8(caminho));
            // A leitura não grava nada: cancelada, o que ela achou é só descartado.
            *cancelada = a.cancelado();
        },
        [pa, caminho, analise, cancelada](std::exception_ptr e) {
            // Checked before the cancel flag: if the analysis throws, the line that sets the flag
            // never runs and it still says false.
            if (e) {
                tentar_na_tela(
                    *pa, pa, [&] { std::rethrow_exception(e); }, "ler a planilha");
                return;
            }
            if (*cancelada) return;
            // The last use of the analysis, so its content can be moved into the dialog instead of
            // copied.
            abrir_popup_planilha_quillora(*pa, nome_base(caminho), std::move(*analise));
        });
}

}  // namespace quillora
