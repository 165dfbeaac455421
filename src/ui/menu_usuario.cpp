// O menu do usuário, aberto pelo cartão do cabeçalho de cada tela: uma janela sem moldura com as
// sete entradas do perfil, posta sob o cartão e sempre inteira dentro da tela. Fecha ao perder o
// foco (um clique fora dela) e antes de rodar a entrada escolhida.
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "ui/quillora_app.h"
#include "ui/teclado.h"
#include "ui/tema.h"

namespace quillora {

namespace {

constexpr int LARGURA_MENU = 260;
constexpr int ALTURA_MENU = 350;

// Janela do menu: some quando deixa de ser a janela ativa (o foco foi para outro lugar).
class JanelaMenu final : public QFrame {
public:
    explicit JanelaMenu(QWidget* dono) : QFrame(dono, Qt::Popup | Qt::FramelessWindowHint) {
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WindowDeactivate && isVisible()) close();
        return QFrame::event(e);
    }
};

// Posição do menu: alinhado à direita do cartão e 6 px abaixo dele; sem cartão, perto do canto
// superior direito da janela; depois trazido para dentro da tela.
QPoint posicao_do_menu(QWidget* janela, QWidget* ancora) {
    QPoint p;
    if (ancora) {
        const QPoint canto = ancora->mapToGlobal(QPoint(ancora->width(), ancora->height()));
        p = QPoint(canto.x() - LARGURA_MENU, canto.y() + 6);
    } else {
        const QRect g = janela->frameGeometry();
        p = QPoint(g.x() + g.width() - 12 - LARGURA_MENU, g.y() + 80);
    }
    QScreen* tela = QGuiApplication::screenAt(p);
    if (!tela) tela = janela->screen();
    if (!tela) return QCursor::pos();
    const QRect area = tela->geometry();
    const int x = std::clamp(p.x() - area.x(), 8, std::max(8, area.width() - 268)) + area.x();
    const int y = std::clamp(p.y() - area.y(), 8, std::max(8, area.height() - 398)) + area.y();
    return {x, y};
}

}  // namespace

QWidget* QuilloraApp::mostrar_menu_usuario(QWidget* ancora) {
    click();
    auto* menu = new JanelaMenu(this);
    menu->setObjectName(QStringLiteral("menu_usuario"));
    menu->setWindowOpacity(0.0);
    menu->setFixedSize(LARGURA_MENU, ALTURA_MENU);
    pintar(menu, COR_CARD, {}, COR_DOURADO);
    auto* caixa = new QVBoxLayout(menu);
    caixa->setContentsMargins(5, 5, 5, 5);
    caixa->setSpacing(4);

    struct Entrada {
        const char* nome;
        QString texto;
        std::string_view fundo;
        std::function<void()> rodar;
    };
    const std::vector<Entrada> entradas{
        {"menu_editar_usuario", QStringLiteral("Editar usuário"), COR_CARD_2, [this] { popup_editar_perfil(); }},
        {"menu_acessos", QStringLiteral("Gerenciar acessos da família"), COR_CARD_2,
         [this] { popup_gerenciar_acessos(); }},
        {"menu_trocar_perfil", QStringLiteral("Trocar de perfil"), COR_CARD_2, [this] { popup_trocar_perfil(); }},
        {"menu_exportar_dp", QStringLiteral("Exportar conta completa (.dp)"), COR_CARD_2,
         [this] { exportar_conta_dp(); }},
        {"menu_importar_dp", QStringLiteral("Importar conta completa (.dp)"), COR_CARD_2,
         [this] { importar_conta_dp(); }},
        {"menu_sair_login", QStringLiteral("Sair para login"), COR_CARD_PREMIUM, [this] { sair_para_login(); }},
        {"menu_sair_app", QStringLiteral("Sair do app"), COR_VERMELHO, [this] { sair_do_app(); }},
    };
    QPointer<JanelaMenu> pm(menu);
    QPushButton* primeiro = nullptr;
    for (const Entrada& e : entradas) {
        auto* b = new QPushButton(e.texto, menu);
        b->setObjectName(QString::fromUtf8(e.nome));
        b->setFlat(true);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(fonte(10, true));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        pintar_botao(b, {e.fundo, COR_TEXTO, COR_HOVER, COR_DOURADO_CLARO}, "6px 10px", "text-align: left;");
        // A entrada roda depois que o menu fechou e o clique terminou: ela pode trocar a janela
        // inteira (sair para o login), e nenhum widget do menu pode estar no meio do seu clique.
        connect(b, &QPushButton::clicked, this, [this, pm, rodar = e.rodar] {
            if (pm) pm->close();
            QTimer::singleShot(0, this, rodar);
        });
        caixa->addWidget(b);
        if (!primeiro) primeiro = b;
    }
    FiltroTeclado::Acoes teclas;
    teclas.escape = [pm] {
        if (pm) pm->close();
    };
    new FiltroTeclado(menu, teclas);

    menu->move(posicao_do_menu(this, ancora));
    // Entrada suave: nove passos de 18 ms, de 0 a 1; aparece já no primeiro.
    for (int i = 0; i <= 8; ++i) {
        QTimer::singleShot(i * 18, menu, [pm, i, primeiro] {
            if (!pm) return;
            pm->setWindowOpacity(i / 8.0);
            if (i == 0) {
                pm->show();
                pm->raise();
                pm->activateWindow();
                if (primeiro) primeiro->setFocus();
            }
        });
    }
    return menu;
}

}  // namespace quillora
