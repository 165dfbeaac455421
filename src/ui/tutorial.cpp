/*
 * Shows step-by-step tutorial windows over the main window and remembers in the store's
 * configuration which ones were already seen. The initial tour and the two contextual tutorials
 * check their marker, look for a tutorial still open, build a list of steps and hand it to
 * abrir_tutorial, which builds and shows the modal dialog. The dialog's button handlers share one
 * EstadoTutorial, so moving between steps and finishing work on the same position and flag.
 * Finishing runs the ao_concluir supplied by the caller, which writes the marker. A null return
 * means there was nothing to show.
 */
#include "ui/tutorial.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "core/caminhos.h"
#include "core/registro_falhas.h"
#include "core/texto.h"
#include "store/banco.h"
#include "ui/apoio_telas.h"
#include "ui/janela.h"
#include "ui/quillora_app.h"
#include "ui/teclado.h"
#include "ui/tema.h"

namespace quillora {

namespace {

using apoio::q;

QPushButton* botao_tutorial(QWidget* dono, const char* nome, const QString& texto, std::string_view fundo,
                            std::string_view cor) {
    auto* b = new QPushButton(texto, dono);
    b->setObjectName(QString::fromUtf8(nome));
    b->setFlat(true);
    // Push buttons inside a QDialog are auto-default, so Enter could press one merely because it
    // is there; turning that off leaves the choice to marcar_botao_principal and the focus set at
    // the end of abrir_tutorial.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(fonte(10, true));
    pintar_botao(b, {fundo, cor, COR_HOVER, COR_TEXTO});
    return b;
}

// Estado de uma janela de tutorial aberta: o passo à vista e se já terminou.
struct EstadoTutorial {
    std::vector<PassoTutorial> passos;
    // Zero-based, and written only by the mostrar lambda, which clamps it to the list.
    int atual = 0;
    // Set before ao_concluir runs and before the window closes, so the closing signal that follows
    // finds the work already done.
    bool concluido = false;
    // May be empty; runs at most once per window.
    std::function<void()> ao_concluir;
};

}  // namespace

// Takes a zero-based index: i = 0, n = 6 and "Bem-vindo" give "1/6 • Bem-vindo". The title is
// filled in last, so a "%1" inside it is not taken for a placeholder.
QString titulo_do_passo(int i, int n, const QString& titulo) {
    return QStringLiteral("%1/%2 • %3").arg(i + 1).arg(n).arg(titulo);
}

// Returns as soon as the window is shown, without waiting for the person to finish, so the outcome
// arrives only through ao_concluir. The dialog deletes itself on close, so a caller that keeps the
// pointer must guard it. A null caminhos means no icon and an empty log path; a null dono leaves
// the placement to Qt.
QDialog* abrir_tutorial(QWidget* dono, std::vector<PassoTutorial> passos, OpcoesTutorial opcoes,
                        const Caminhos* caminhos) {
    auto* j = new QDialog(dono);
    j->setObjectName(QStringLiteral("janela_tutorial"));
    j->setAttribute(Qt::WA_DeleteOnClose);
    j->setModal(true);
    // Montada escondida e transparente: aparece já pronta, sem piscar pela metade.
    j->setWindowOpacity(0.0);
    j->setWindowTitle(opcoes.titulo_janela);
    j->resize(opcoes.tamanho);
    pintar(j, COR_CARD);
    if (caminhos) configurar_icone_janela(j, *caminhos);
    auto* raiz = new QVBoxLayout(j);
    raiz->setContentsMargins(24, 20, 24, 18);
    raiz->setSpacing(10);
    auto* cabeca = new QLabel(j);
    cabeca->setObjectName(QStringLiteral("tutorial_titulo"));
    cabeca->setFont(fonte(opcoes.pontos_titulo, true));
    pintar(cabeca, COR_CARD, COR_DOURADO_CLARO);
    raiz->addWidget(cabeca);
    auto* corpo = new QLabel(j);
    corpo->setObjectName(QStringLiteral("tutorial_texto"));
    corpo->setFont(fonte(11));
    corpo->setWordWrap(true);
    corpo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    corpo->setMaximumWidth(opcoes.largura_texto);
    pintar(corpo, COR_CARD, COR_TEXTO);
    // The text takes all the spare height, which keeps the hint and the buttons at the bottom
    // whatever the length of the step.
    raiz->addWidget(corpo, 1);
    auto* dica = new QLabel(opcoes.dica, j);
    dica->setObjectName(QStringLiteral("tutorial_dica"));
    dica->setFont(fonte(9, true));
    dica->setWordWrap(true);
    pintar(dica, COR_CARD, COR_TEXTO_FRACO);
    raiz->addWidget(dica);
    auto* linha = new QHBoxLayout();
    auto* voltar = botao_tutorial(j, "tutorial_voltar", QStringLiteral("Voltar"), COR_CARD_2, COR_TEXTO);
    auto* pular = botao_tutorial(j, "tutorial_pular", QStringLiteral("Pular"), COR_CINZA, COR_TEXTO);
    auto* avancar = botao_tutorial(j, "tutorial_avancar", QStringLiteral("Avançar"), COR_DOURADO, COR_PRETO);
    marcar_botao_principal(avancar);
    for (QPushButton* b : {voltar, pular, avancar}) linha->addWidget(b, 1);
    raiz->addLayout(linha);

    // Shared ownership because the handlers below outlive this function: each copies the pointer,
    // so all see the same step and the same finished flag.
    auto estado = std::make_shared<EstadoTutorial>();
    estado->passos = std::move(passos);
    estado->ao_concluir = std::move(opcoes.ao_concluir);
    QPointer<QDialog> pj(j);
    // Os passos opcionais (a tela de fundo, o que roda ao terminar) deixam a falha no registro.
    const std::filesystem::path log = caminhos ? caminhos->migration_log : std::filesystem::path();
    // Captures the log path by value, since it runs again on later clicks, after this function has
    // returned.
    auto mostrar = [estado, cabeca, corpo, voltar, avancar, log](int i) {
        const int n = static_cast<int>(estado->passos.size());
        if (n == 0) return;
        // An index outside the list lands on the nearest step: with n = 6, asking for 6 shows step
        // 5. The empty list has already returned above, as clamp needs an upper bound that is not
        // below zero.
        estado->atual = std::clamp(i, 0, n - 1);
        const PassoTutorial& p = estado->passos[static_cast<std::size_t>(estado->atual)];
        // A tela de fundo é só ilustração: o passo aparece mesmo sem ela.
        if (p.tela) passo_opcional(log, "tutorial: tela de fundo do passo", p.tela);
        cabeca->setText(titulo_do_passo(estado->atual, n, p.titulo));
        corpo->setText(p.texto);
        voltar->setEnabled(estado->atual > 0);
        // Set on each call so that going back from the last step restores "Avançar"; a tutorial
        // with a single step opens with "Finalizar".
        avancar->setText(estado->atual == n - 1 ? QStringLiteral("Finalizar") : QStringLiteral("Avançar"));
    };
    // Terminar (pelo fim, por "Pular" ou fechando a janela) grava e fecha uma vez só.
    auto concluir = [estado, pj, log] {
        // Closing the dialog emits finished, which is connected to this same lambda. After
        // "Pular", the second entry stops here and ao_concluir is not run again.
        if (estado->concluido) return;
        estado->concluido = true;
        if (estado->ao_concluir) passo_opcional(log, "tutorial: conclusão", estado->ao_concluir);
        // When the person closed the window, QDialog has already hidden it before emitting
        // finished, so there is nothing left to close. The pointer is checked because ao_concluir
        // ran just before.
        if (pj && pj->isVisible()) pj->close();
    };
    QObject::connect(j, &QDialog::finished, j, concluir);
    QObject::connect(voltar, &QPushButton::clicked, j, [estado, mostrar] {
        if (estado->atual > 0) mostrar(estado->atual - 1);
    });
    QObject::connect(pular, &QPushButton::clicked, j, concluir);
    QObject::connect(avancar, &QPushButton::clicked, j, [estado, mostrar, concluir] {
        // With 6 steps, atual = 4 moves on to step 5, and atual = 5 gives 6 >= 6 and finishes. An
        // empty list finishes on the first click.
        if (estado->atual + 1 >= static_cast<int>(estado->passos.size()))
            concluir();
        else
            mostrar(estado->atual + 1);
    });
    FiltroTeclado::Acoes teclas;
    // Esc goes through close() and therefore finished, so leaving early also counts as having seen
    // the tutorial.
    teclas.escape = [pj] {
        if (pj) pj->close();
    };
    new FiltroTeclado(j, teclas);

    mostrar(0);
    // Applies the layout now, with the first step's text in place, so the width and height used
    // for centring below are current.
    j->layout()->activate();
    if (dono) {
        const QRect g = dono->frameGeometry();
        // Centres over the owner's frame: an owner at x = 100 and 1200 wide with a 700 wide dialog
        // gives 100 + 250 = 350. If the dialog is the larger one, the offset stays at 0 and it
        // aligns with the owner's left or top edge.
        j->move(g.x() + std::max(0, (g.width() - j->width()) / 2), g.y() + std::max(0, (g.height() - j->height()) / 2));
    }
    j->show();
    j->setWindowOpacity(1.0);
    j->raise();
    avancar->setFocus();
    return j;
}

// ---- Os tutoriais da janela principal ----

QDialog* QuilloraApp::mostrar_tutorial_inicial() {
    // Sem conseguir ler, o tutorial aparece: mostrar de novo é melhor que nunca mostrar.
    bool visto = false;
    passo_opcional_da_tela(*this, "ler se o tutorial já foi visto",
                           [&] { visto = db_->get_config("tutorial_1_0_final_visto", "0") == "1"; });
    if (visto) return nullptr;
    // The search uses the object name shared by all tutorial windows, so a contextual tutorial
    // found open is returned too. The visibility test skips a closed dialog still waiting for its
    // deletion.
    if (auto* aberto = findChild<QDialog*>(QStringLiteral("janela_tutorial")); aberto && aberto->isVisible())
        return aberto;
    // A name left empty by aparar falls through to the next choice: display name, username, then a
    // generic word.
    std::string nome = aparar(user_.display_name);
    if (nome.empty()) nome = aparar(user_.username);
    if (nome.empty()) nome = "usuário";
    // Cada passo mostra a sua tela, sem o som de clique nem a faixa do menu.
    auto tela = [this](void (QuilloraApp::*mostrar)()) { return [this, mostrar] { (this->*mostrar)(); }; };
    // The first step's screen is opened inside abrir_tutorial, before the dialog appears.
    std::vector<PassoTutorial> passos{
        {QStringLiteral("Bem-vindo"),
         QStringLiteral("Bem-vindo ao Quillora, %1! Este passeio rápido mostra as telas principais do programa. "
                        "Investimentos e Relatórios têm tutoriais próprios, que aparecem na primeira vez que você "
                        "abrir cada um.")
             .arg(QString::fromStdString(nome)),
         tela(&QuilloraApp::mostrar_inicio)},
        {QStringLiteral("Início"),
         QStringLiteral("Este é o painel principal. Ele resume saldo, limite, investimentos, dívidas e a situação "
                        "líquida da família. O botão do olho mostra ou esconde os valores."),
         tela(&QuilloraApp::mostrar_inicio)},
        {QStringLiteral("Contas e saldos"),
         QStringLiteral("Cadastre saldos por pessoa e por banco. Aqui também ficam transferências, saques e os "
                        "recebimentos agendados."),
         tela(&QuilloraApp::mostrar_saldos)},
        {QStringLiteral("Cartões"),
         QStringLiteral("Todo cartão novo precisa de conta vinculada. Cartões da mesma conta dividem o mesmo limite, "
                        "e os dias de fechamento e vencimento decidem a fatura de cada compra."),
         tela(&QuilloraApp::mostrar_cartoes)},
        {QStringLiteral("Despesas"),
         QStringLiteral("Registre boletos, cartão e outros gastos. Parcelas, despesas mensais, pagamentos parciais "
                        "e juros por atraso são calculados para você."),
         tela(&QuilloraApp::mostrar_despesas)},
        {QStringLiteral("Gráficos"),
         QStringLiteral("Veja saldos, limites, dívidas e evolução financeira. Escolha o período nos botões do topo."),
         tela(&QuilloraApp::mostrar_graficos)},
    };
    OpcoesTutorial opcoes;
    opcoes.titulo_janela = QStringLiteral("Tutorial Quillora %1").arg(q(APP_VERSION));
    opcoes.dica = QStringLiteral("O tutorial vai trocar as abas automaticamente. Clique em Avançar.");
    QPointer<QuilloraApp> eu(this);
    opcoes.ao_concluir = [eu] {
        if (!eu) return;
        passo_opcional_da_tela(*eu, "lembrar o tutorial visto",
                               [&] { eu->db_->set_config("tutorial_1_0_final_visto", "1"); });
        // ao_concluir runs before the dialog is closed; the timer postpones the screen change
        // until control is back in the event loop, with the tutorial already gone.
        QTimer::singleShot(120, eu, [eu] {
            if (eu) passo_opcional_da_tela(*eu, "voltar ao início depois do tutorial", [&] { eu->mostrar_inicio(); });
        });
    };
    return abrir_tutorial(this, std::move(passos), std::move(opcoes), &ambiente_.caminhos);
}

// chave is the configuration key that holds the seen marker, and any value other than "1" counts
// as not seen. Each key is independent, so finishing one tutorial leaves the others pending.
QDialog* QuilloraApp::mostrar_tutorial_contextual(const std::string& chave, const QString& titulo_janela,
                                                  const std::vector<std::pair<QString, QString>>& passos) {
    // Sem conseguir ler a marca, o tutorial contextual fica para a próxima vez.
    bool visto = true;
    passo_opcional_da_tela(*this, "ler se o tutorial já foi visto",
                           [&] { visto = db_->get_config(chave, "0") == "1"; });
    if (visto) return nullptr;
    // A tela agenda o tutorial a cada vez que é desenhada: desenhada duas vezes seguidas, o
    // segundo pedido encontra o primeiro ainda aberto e não empilha outra janela igual.
    for (QDialog* aberto : findChildren<QDialog*>(QStringLiteral("janela_tutorial")))
        if (aberto->isVisible() && aberto->windowTitle() == titulo_janela) return aberto;
    std::vector<PassoTutorial> lista;
    // The steps carry no tela, so the screen behind stays as it is while the person advances.
    for (const auto& [titulo, texto] : passos) lista.push_back({titulo, texto});
    OpcoesTutorial opcoes;
    // The title also identifies the window in the search above, so each tutorial needs its own,
    // the same on every call.
    opcoes.titulo_janela = titulo_janela;
    opcoes.tamanho = QSize(700, 360);
    opcoes.pontos_titulo = 19;
    // Fits the window: 700 minus the two 24 pixel side margins leaves 652.
    opcoes.largura_texto = 640;
    opcoes.dica = QStringLiteral("Este tutorial aparece só uma vez. Você pode rever pela Ajuda.");
    QPointer<QuilloraApp> eu(this);
    // Copies chave because the callback runs long after the caller's string is gone.
    opcoes.ao_concluir = [eu, chave] {
        if (eu) passo_opcional_da_tela(*eu, "lembrar o tutorial visto", [&] { eu->db_->set_config(chave, "1"); });
    };
    return abrir_tutorial(this, std::move(lista), std::move(opcoes), &ambiente_.caminhos);
}

// The key is stored data: changing its text makes the tutorial appear again for people who have
// already finished it.
QDialog* QuilloraApp::mostrar_tutorial_investimentos_contextual() {
    return mostrar_tutorial_contextual(
        "tutorial_investimentos_v1_07_visto",
        QStringLiteral("Tutorial de Investimentos - Quillora %1").arg(q(APP_VERSION)),
        {
            {QStringLiteral("Aplicar"),
             QStringLiteral("Ao aplicar, escolha o tipo. Renda fixa (CDB, LCI, LCA, Tesouro) mostra os campos de taxa "
                            "e vencimento; FII, ações, ETF, BDR e cripto pedem ticker, data e quantidade.")},
            {QStringLiteral("Conta de origem"),
             QStringLiteral("Todo investimento precisa de uma conta vinculada: é de onde o dinheiro saiu, para onde "
                            "voltam os resgates e onde caem os proventos.")},
            {QStringLiteral("Renda variável"),
             QStringLiteral("Na renda variável você pode deixar o valor em branco: o Quillora busca a cotação da data "
                            "para estimar quanto foi aplicado.")},
            {QStringLiteral("Gráficos"),
             QStringLiteral("A aba de gráficos da carteira mostra a composição, a renda fixa, a renda variável, o "
                            "resultado e os proventos por conta.")},
            {QStringLiteral("Atenção"),
             QStringLiteral("Os impostos mostrados são estimativas de apoio. Confira sempre com os informes oficiais "
                            "antes de usar os valores.")},
        });
}

// Uses its own key and title, so it is remembered separately from the investments tutorial.
QDialog* QuilloraApp::mostrar_tutorial_relatorios_contextual() {
    return mostrar_tutorial_contextual(
        "tutorial_relatorios_v1_07_visto", QStringLiteral("Tutorial de Relatórios - Quillora %1").arg(q(APP_VERSION)),
        {
            {QStringLiteral("Período por mês"),
             QStringLiteral("Escolha o primeiro e o último mês do relatório, por exemplo \"Agosto 2026 até Setembro "
                            "2027\".")},
            {QStringLiteral("Conta"),
             QStringLiteral("Filtre por uma conta ou deixe \"Todas\" para ver a família inteira.")},
            {QStringLiteral("Recibo"),
             QStringLiteral("O recibo de rendimentos em PDF tem campos próprios e não usa o período de meses.")},
            {QStringLiteral("Exportar Excel"),
             QStringLiteral(
                 "A exportação para Excel é o relatório geral: uma planilha com tudo do período escolhido.")},
        });
}

}  // namespace quillora
