// Toda tela e todo popup cabem nas telas comuns de notebook (1280x720 e 1366x768; com
// QT_SCALE_FACTOR=1.25 o mesmo executável confere 1366x768 a 125 %), com nomes compridos e
// valores na casa dos bilhões: nenhum texto de rótulo cortado (a não ser abreviado com o texto
// inteiro na dica, ou quebrado em linhas que cabem), nenhum botão espremido e nenhum widget para
// fora da janela. Uma tela nova entra na tabela de aberturas.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QTextDocument>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comum/cobrancas_teste.h"
#include "core/relogio.h"
#include "store/banco.h"
#include "store/planilha_quillora.h"
#include "teste_comum_ui.h"
#include "ui/popup_planilha_quillora.h"
#include "ui/quillora_app.h"
#include "ui/tela_cartoes.h"
#include "ui/tela_despesas.h"
#include "ui/tela_saldos.h"
#include "ui/trabalho_em_fundo.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

const std::string BANCO_LONGO =
    "Banco Cooperativo de Crédito dos Servidores Públicos Municipais " + std::string(236, 'x');
const std::string CONTA_LONGA = "Ana Maria da Conceição - " + BANCO_LONGO;

void semear(Banco& b) {
    b.adicionar_saldo("Ana Maria da Conceição", BANCO_LONGO, "Banco", 12345678901.23);
    b.adicionar_saldo("Beto", "Inter", "Banco", 9876543210.98);
    b.definir_pagamento_programado(CONTA_LONGA, true, 1234567890.12, "2026-04-05",
                                   "Holerite da empresa de engenharia e construção civil");
    b.transferir_saldo(CONTA_LONGA, "Beto - Inter", 1111111111.11);
    b.sacar_em_dinheiro("Beto - Inter", 222222222.22, "viagem");
    b.adicionar_cartao({.nome = "",
                        .limite = 5000000000.0,
                        .fechamento = "3",
                        .vencimento = "10",
                        .banco_vinculado = CONTA_LONGA,
                        .ultimos_digitos = "1234"});
    b.adicionar_despesa({.nome = "Reforma completa da casa de praia com piscina, deck, churrasqueira e jardim",
                         .categoria = "Boleto",
                         .total = 2345678901.23,
                         .venc = "2026-03-20",
                         .conta_vinculada = CONTA_LONGA,
                         .linha_digitavel = linha_boleto(barras_boleto("341", 1500, 9999999999))});
    const std::string cartao = b.listar_cartoes().front().nome;
    b.adicionar_despesa({.nome = "Compra parcelada de eletrodomésticos",
                         .categoria = "Cartão",
                         .total = 1500000000.0,
                         .venc = "2026-04-10",
                         .cartao = cartao});
}

// A janela sobre a loja semeada, com nome longo e nenhum tutorial por abrir.
struct Janela : JanelaSobreLoja {
    Janela()
        : JanelaSobreLoja(
              [](Banco& b) {
                  b.set_config("tutorial_investimentos_v1_07_visto", "1");
                  b.set_config("tutorial_relatorios_v1_07_visto", "1");
                  semear(b);
              },
              {.pessoas = {{"Ana Maria da Conceição", "senha-ana"}}, .novidades_vistas = true}) {
        // A janela se maximiza sozinha ao aparecer; o tamanho da tela testada vem depois disso.
        pronta = esperar_ate([this] { return app->isMaximized() && app->windowOpacity() >= 0.999; });
    }
    bool pronta = false;
};

// What the test looks at: a screen drawn in the main window, or a popup opened over it.
struct Abertura {
    const char* nome;
    // Draws the screen (returns null) or opens the popup (returns it).
    std::function<QWidget*(QuilloraApp&)> abrir;
    // A small window keeps its own size, which must fit the screen; the others fill it.
    bool pequena = false;
};

QWidget* tela(QuilloraApp& app, void (QuilloraApp::*mostrar)()) {
    (app.*mostrar)();
    return nullptr;
}

// The import screen after reading an invoice and a statement: the card rows and the account box.
QWidget* importacao_analisada(QuilloraApp& app) {
    app.mostrar_importar_fatura();
    const char* dados = std::getenv("QUILLORA_DADOS_TESTE");
    if (!dados) {
        ADD_FAILURE() << "QUILLORA_DADOS_TESTE não definida";
        return nullptr;
    }
    const std::string pasta = std::string(dados) + "/importadores/";
    auto& dialogos = dynamic_cast<DialogosRoteirizados&>(app.dialogos());
    dialogos.respostas_arquivos.push_back({pasta + "Nubank_2026-09-08.csv", pasta + "NU_extrato_agosto.csv"});
    app.conteudo()->findChild<QPushButton*>(QStringLiteral("importar_escolher"))->click();
    auto* resumo = app.conteudo()->findChild<QLabel*>(QStringLiteral("importar_resumo"));
    EXPECT_TRUE(esperar_ate([&] { return resumo->text().startsWith(QStringLiteral("2 arquivo(s)")); }));
    return nullptr;
}

// The progress window of a long import, until the test closes it.
QWidget* progresso_importacao(QuilloraApp& app) {
    return executar_com_progresso(
        app, QStringLiteral("Lendo os arquivos..."),
        [](Andamento& a) {
            a.dizer("Lendo Fatura_do_cartao_de_credito_da_familia_inteira_de_agosto_de_2026.csv (1 de 12)...");
            a.passo(40, 100);
            while (!a.cancelado()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        },
        [](std::exception_ptr) {});
}

// The reports screen in one of its workbook modes (the period box shown).
QWidget* relatorios_no_modo(QuilloraApp& app) {
    app.mostrar_relatorios();
    app.conteudo()->findChild<QPushButton*>(QStringLiteral("relatorios_modo_investimentos"))->click();
    return nullptr;
}

// The re-import popup of a workbook with a long file name and accounts that already exist.
QWidget* popup_planilha(QuilloraApp& app) {
    AnalisePlanilha a;
    a.saldos_novos.push_back({.titular = "Beto", .banco = "Inter", .nome = "Beto - Inter"});
    for (int i = 0; i < 3; ++i)
        a.saldos_existentes.push_back({.titular = "Ana", .banco = BANCO_LONGO, .nome = CONTA_LONGA});
    a.despesas.resize(1234);
    return abrir_popup_planilha_quillora(
        app, "quillora_geral_todas_contas_2023-03-01_a_2027-09-30_1435h_copia_da_familia_inteira.xlsx", a);
}

std::int64_t id_conta_longa(QuilloraApp& app) {
    return app.db().obter_saldo_por_nome(CONTA_LONGA)->id;
}

// The investments screen with a lot of a long name in the billions, its first row selected, and the
// button pressed; returns the window the button opened (a child of the main window).
QWidget* da_tela_de_investimentos(QuilloraApp& app, const char* botao, const char* janela) {
    app.db().set_config("investimentos_termo_aceito", "1");
    app.db().adicionar_investimento({.tipo = "FII",
                                     .nome = "Fundo Imobiliário de Galpões Logísticos e Lajes Corporativas",
                                     .ticker = "HGLG11",
                                     .quantidade = 1000000,
                                     .valor_aplicado = 1234567890.12,
                                     .data_aplicacao = "2026-01-05",
                                     .conta_vinculada = CONTA_LONGA});
    app.mostrar_investimentos();
    auto* tabela = app.conteudo()->findChild<QTableView*>(QStringLiteral("tabela_investimentos"));
    if (tabela) tabela->selectRow(0);
    if (auto* b = app.conteudo()->findChild<QPushButton*>(QString::fromLatin1(botao))) b->click();
    return app.findChild<QDialog*>(QString::fromLatin1(janela));
}

// The progress window of an online update over a task that waits for the window to go.
QWidget* progresso_online(QuilloraApp& app) {
    auto fim = std::make_shared<std::atomic<bool>>(false);
    QDialog* d = executar_em_fundo(
        &app, QStringLiteral("Atualizando investimentos online"),
        [fim] {
            while (!fim->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [](std::exception_ptr, QDialog*, QProgressBar*) {});
    QObject::connect(d, &QObject::destroyed, [fim] { fim->store(true); });
    return d;
}

const std::vector<Abertura>& aberturas() {
    static const std::vector<Abertura> lista = {
        {"Início",
         [](QuilloraApp& app) -> QWidget* {
             app.mostrar_inicio();
             // Os valores aparecem (os bilhões são o que precisa caber).
             for (QPushButton* b : app.conteudo()->findChildren<QPushButton*>())
                 if (b->objectName().startsWith(QLatin1String("mostrar_"))) b->click();
             return nullptr;
         }},
        {"Saldos", [](QuilloraApp& app) { return tela(app, &QuilloraApp::mostrar_saldos); }},
        {"Despesas", [](QuilloraApp& app) { return tela(app, &QuilloraApp::mostrar_despesas); }},
        {"Cartões", [](QuilloraApp& app) { return tela(app, &QuilloraApp::mostrar_cartoes); }},
        {"Movimentações", [](QuilloraApp& app) { return tela(app, &QuilloraApp::mostrar_movimentacoes); }},
        {"Gráficos", [](QuilloraApp& app) { return tela(app, &QuilloraApp::mostrar_graficos); }},
        {"Importar fatura", [](QuilloraApp& app) { return tela(app, &QuilloraApp::mostrar_importar_fatura); }},
        {"Importar fatura com arquivos lidos", importacao_analisada},
        {"Progresso da importação", progresso_importacao, true},
        {"Relatórios", [](QuilloraApp& app) { return tela(app, &QuilloraApp::mostrar_relatorios); }},
        {"Relatórios com período", relatorios_no_modo},
        {"Importar planilha Quillora", popup_planilha},
        {"Investimentos", [](QuilloraApp& app) { return tela(app, &QuilloraApp::mostrar_investimentos); }},
        {"Investimentos em gráficos",
         [](QuilloraApp& app) -> QWidget* {
             app.mostrar_investimentos();
             app.conteudo()->findChild<QPushButton*>(QStringLiteral("modo_graficos"))->click();
             return nullptr;
         }},
        {"Adicionar conta", [](QuilloraApp& app) -> QWidget* { return popup_saldo(app); }},
        {"Editar conta", [](QuilloraApp& app) -> QWidget* { return popup_saldo(app, {}, id_conta_longa(app)); }},
        {"Sacar/transferir", [](QuilloraApp& app) -> QWidget* { return popup_sacar_transferir_saldo(app); }},
        {"Investir saldo", [](QuilloraApp& app) -> QWidget* { return popup_investir_saldo(app, CONTA_LONGA); }},
        {"Detalhes da conta", [](QuilloraApp& app) -> QWidget* { return popup_detalhes_conta(app, CONTA_LONGA); }},
        {"Resumo por pessoa", [](QuilloraApp& app) -> QWidget* { return popup_resumo_contas_por_pessoa(app); }},
        {"Adicionar despesa", [](QuilloraApp& app) -> QWidget* { return popup_despesa(app); }},
        {"Editar despesa", [](QuilloraApp& app) -> QWidget* { return popup_despesa(app, 1); }},
        {"Despesa com linha que não confere",
         [](QuilloraApp& app) -> QWidget* {
             QDialog* p = popup_despesa(app);
             // A mensagem mais comprida do leitor, ao lado do campo.
             p->findChild<QLineEdit*>(QStringLiteral("campo_linha_digitavel"))->setText(QString(46, QLatin1Char('1')));
             return p;
         }},
        {"Quitar despesa", [](QuilloraApp& app) -> QWidget* { return popup_quitar(app, 1); }},
        {"Próximas faturas", [](QuilloraApp& app) -> QWidget* { return popup_proximas_faturas(app); }},
        {"Adicionar cartão", [](QuilloraApp& app) -> QWidget* { return popup_cartao(app); }},
        {"Editar cartão", [](QuilloraApp& app) -> QWidget* { return popup_cartao(app, 1); }},
        {"Menu do usuário", [](QuilloraApp& app) -> QWidget* { return app.mostrar_menu_usuario(nullptr); }, true},
        {"Editar usuário", [](QuilloraApp& app) -> QWidget* { return app.popup_editar_perfil(); }},
        {"Acessos da família", [](QuilloraApp& app) -> QWidget* { return app.popup_gerenciar_acessos(); }},
        {"Trocar de perfil",
         [](QuilloraApp& app) -> QWidget* {
             // Outras pessoas na conta, uma de nome comprido: os cartões quebram o nome em linhas.
             AuthManager auth(app.ambiente().caminhos, app.ambiente().hash);
             auth.adicionar_acesso(app.user().conta_id, "Maria Eduarda Vasconcelos de Albuquerque Cavalcanti",
                                   "senha-maria", "senha-maria");
             auth.adicionar_acesso(app.user().conta_id, "Beto", "senha-beto", "senha-beto");
             return app.popup_trocar_perfil();
         }},
        {"Adicionar acesso",
         [](QuilloraApp& app) -> QWidget* {
             QDialog* p = app.popup_gerenciar_acessos();
             p->findChild<QPushButton*>(QStringLiteral("acessos_adicionar"))->click();
             return p->findChild<QDialog*>(QStringLiteral("janela_adicionar_acesso"));
         },
         true},
        {"Tutorial inicial",
         [](QuilloraApp& app) -> QWidget* {
             app.db().set_config("tutorial_1_0_final_visto", "0");
             return app.mostrar_tutorial_inicial();
         },
         true},
        {"Tutorial de investimentos",
         [](QuilloraApp& app) -> QWidget* {
             app.db().set_config("tutorial_investimentos_v1_07_visto", "0");
             return app.mostrar_tutorial_investimentos_contextual();
         },
         true},
        {"Tutorial de relatórios",
         [](QuilloraApp& app) -> QWidget* {
             app.db().set_config("tutorial_relatorios_v1_07_visto", "0");
             return app.mostrar_tutorial_relatorios_contextual();
         },
         true},
        {"Notas da versão", [](QuilloraApp& app) -> QWidget* { return app.mostrar_notas_atualizacao(false); }},
        {"Ajuda", [](QuilloraApp& app) -> QWidget* { return app.ajuda_uso(); }, true},
        {"Seletor de data", [](QuilloraApp& app) -> QWidget* { return app.fabrica().abrir_calendario(nullptr); }, true},
        {"Aplicar usando saldo",
         [](QuilloraApp& app) { return da_tela_de_investimentos(app, "botao_aplicar_saldo", "popup_aplicar_saldo"); }},
        {"Resgatar investimento",
         [](QuilloraApp& app) { return da_tela_de_investimentos(app, "botao_resgatar", "popup_resgatar"); }},
        {"Histórico do ativo",
         [](QuilloraApp& app) { return da_tela_de_investimentos(app, "botao_historico_ativo", "historico_ativo"); },
         true},
        {"Progresso da busca online", progresso_online, true},
    };
    return lista;
}

QString descrever(const QWidget* w) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromUtf8(w->metaObject()->className()), w->objectName());
}

// Inside a scrolling area a widget may extend past what is shown: the area scrolls.
bool dentro_de_rolagem(const QWidget* w, const QWidget* janela) {
    for (const QWidget* p = w->parentWidget(); p && p != janela; p = p->parentWidget()) {
        if (auto* a = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); a && a->viewport() == p) return true;
    }
    return false;
}

int largura_texto(const QLabel* l, const QString& texto) {
    int maior = 0;
    for (const QString& linha : texto.split(QLatin1Char('\n')))
        maior = std::max(maior, l->fontMetrics().horizontalAdvance(linha));
    return maior;
}

// True when no widget of the window still waits to be shown by its layout (neither shown nor
// hidden on purpose).
bool tudo_mostrado(QWidget* janela) {
    for (QWidget* w : janela->findChildren<QWidget*>()) {
        if (w->isWindow()) continue;
        if (w->testAttribute(Qt::WA_WState_Hidden) && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return false;
    }
    return true;
}

// Returns one line per fault of the window's widgets.
QStringList problemas(QWidget* janela) {
    QStringList r;
    const QRect area = janela->rect();
    for (QWidget* w : janela->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(janela)) continue;
        // Uma rolagem sem a barra horizontal não mostra o que passa da largura dela: fica cortado.
        if (auto* a = qobject_cast<QScrollArea*>(w); a && a->widget() &&
                                                     a->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                                                     a->widget()->width() > a->viewport()->width())
            r << QStringLiteral("%1 corta %2 px na largura (sem barra horizontal)")
                     .arg(descrever(a))
                     .arg(a->widget()->width() - a->viewport()->width());
        if (dentro_de_rolagem(w, janela)) continue;
        const QRect g(w->mapTo(janela, QPoint(0, 0)), w->size());
        if (!area.contains(g))
            r << QStringLiteral("%1 passa da janela: %2,%3 %4x%5")
                     .arg(descrever(w))
                     .arg(g.x())
                     .arg(g.y())
                     .arg(g.width())
                     .arg(g.height());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            const QString texto = l->text();
            if (texto.isEmpty() || Qt::mightBeRichText(texto)) continue;
            const QRect cr = l->contentsRect();
            if (l->wordWrap()) {
                if (l->heightForWidth(l->width()) > l->height() + 1)
                    r << QStringLiteral("%1 quebrado não cabe na altura: \"%2\"").arg(descrever(l), texto.left(60));
                continue;
            }
            // Abreviado com o texto inteiro na dica: o rótulo de valor desenha a abreviação, ou o
            // próprio texto traz as reticências.
            const auto* valor = dynamic_cast<const RotuloValor*>(l);
            const bool abreviado = valor ? valor->abreviado() && valor->toolTip() == texto
                                         : texto.contains(QChar(0x2026)) && !l->toolTip().isEmpty();
            if (!abreviado && largura_texto(l, texto) > cr.width())
                r << QStringLiteral("%1 cortado (%2 de %3 px): \"%4\"")
                         .arg(descrever(l))
                         .arg(cr.width())
                         .arg(largura_texto(l, texto))
                         .arg(texto.left(60));
        } else if (auto* t = qobject_cast<QTableView*>(w)) {
            // Nenhuma célula à vista abreviada (um valor perderia dígitos) e nenhuma largura sobrando.
            const QAbstractItemModel* m = t->model();
            int soma = 0;
            for (int c = 0; c < m->columnCount(); ++c) {
                if (t->isColumnHidden(c)) continue;
                soma += t->columnWidth(c);
                for (int row = 0; row < std::min(m->rowCount(), 30); ++row) {
                    const QModelIndex i = m->index(row, c);
                    if (t->sizeHintForIndex(i).width() > t->columnWidth(c))
                        r << QStringLiteral("%1 célula abreviada: \"%2\"").arg(descrever(t), i.data().toString());
                }
            }
            if (soma > 0 && soma < t->viewport()->width() - 2)
                r << QStringLiteral("%1 com %2 px sobrando").arg(descrever(t)).arg(t->viewport()->width() - soma);
        } else if (qobject_cast<QPushButton*>(w) || qobject_cast<QCheckBox*>(w)) {
            if (w->width() < w->minimumSizeHint().width())
                r << QStringLiteral("%1 espremido: \"%2\"")
                         .arg(descrever(w), static_cast<QAbstractButton*>(w)->text().left(60));
        }
    }
    return r;
}

// The screen sizes to check, in logical pixels of this run's scale.
std::vector<QSize> tamanhos() {
    const qreal escala = QGuiApplication::primaryScreen()->devicePixelRatio();
    std::vector<QSize> fisicos;
    if (escala > 1.0)
        fisicos = {{1366, 768}};
    else
        fisicos = {{1280, 720}, {1366, 768}};
    std::vector<QSize> r;
    for (const QSize& s : fisicos)
        r.emplace_back(static_cast<int>(s.width() / escala), static_cast<int>(s.height() / escala));
    return r;
}

}  // namespace

TEST(CabeNaTela, TodaTelaEPopupCabemComNomesLongosEBilhoes) {
    for (const QSize& tamanho : tamanhos()) {
        for (const Abertura& a : aberturas()) {
            SCOPED_TRACE(QStringLiteral("%1 em %2x%3")
                             .arg(QString::fromUtf8(a.nome))
                             .arg(tamanho.width())
                             .arg(tamanho.height())
                             .toStdString());
            Janela j;
            ASSERT_TRUE(j.pronta) << "a janela principal não terminou de aparecer";
            // Numa tela deste tamanho o mínimo da janela fica limitado por ela (como no construtor);
            // a tela do offscreen tem outro tamanho.
            j.app->setMinimumSize(j.app->minimumSize().boundedTo(tamanho));
            j.app->setWindowState(Qt::WindowNoState);
            j.app->resize(tamanho);
            QWidget* popup = a.abrir(*j.app);
            QWidget* alvo = popup ? popup : j.app.get();
            // Cada abertura continua mesmo quando outra falhou: a espera devolve se a condição veio.
            if (popup) {
                if (!esperar_ate([&] { return popup->isVisible(); })) {
                    ADD_FAILURE() << "o popup não abriu";
                    continue;
                }
                if (a.pequena) {
                    EXPECT_LE(popup->width(), tamanho.width());
                    EXPECT_LE(popup->height(), tamanho.height());
                } else {
                    popup->setWindowState(Qt::WindowNoState);
                    popup->resize(tamanho);
                }
            }
            if (!a.pequena && !esperar_ate([&] { return alvo->size() == tamanho; })) {
                ADD_FAILURE() << "a janela ficou em " << alvo->width() << "x" << alvo->height() << "; pede "
                              << alvo->minimumSizeHint().width() << "x" << alvo->minimumSizeHint().height();
                continue;
            }
            if (alvo->layout()) alvo->layout()->activate();
            // Os widgets postos num layout já à mostra aparecem no laço de eventos seguinte.
            EXPECT_TRUE(esperar_ate([&] { return tudo_mostrado(alvo); })) << "widgets que nunca apareceram";
            const QStringList erros = problemas(alvo);
            EXPECT_TRUE(erros.isEmpty()) << erros.join(QLatin1Char('\n')).toStdString();
        }
    }
}
