// O quadro dos cartões da tela de importação: um grupo por cartão como veio no arquivo, resolvido
// quando tem 4 dígitos e um cartão cadastrado escolhido. Só na thread da interface.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/cartoes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace quillora {

class QuilloraApp;

class PainelCartoesImportacao final : public QObject {
public:
    // Draws into corpo, the layout of the box caixa; conta_do_cartao receives the linked account of
    // a card created from a row.
    PainelCartoesImportacao(QuilloraApp& app, QWidget* caixa, QVBoxLayout* corpo,
                            std::function<void(const std::string& conta)> conta_do_cartao);

    // Replaces the groups by the card keys, in order of first appearance (not drawn yet).
    void definir(const std::vector<std::string>& chaves);
    // Draws one row per group, or the "nothing to review" text.
    void renderizar();
    bool vazio() const { return grupos_.empty(); }
    // Checks every group again against the store's cards; returns true when all are resolved.
    bool conferir();
    // Returns the name of the card a key's group resolved to, or nothing.
    std::optional<std::string> cartao_de(const std::string& chave) const;

private:
    struct GrupoCartao {
        std::string chave;
        QString digitos;
        QString cartao;
        std::optional<Cartao> resolvido;
        QPointer<QLineEdit> campo_digitos;
        QPointer<QComboBox> campo_cartao;
        QPointer<QLabel> status;
    };

    void atualizar_status(std::size_t i);
    void sugerir_por_digitos(std::size_t i);
    void escolher_cartao(std::size_t i, const QString& nome);
    void cartao_salvo(std::size_t i, const std::string& cartao, const std::string& conta);
    QStringList opcoes_cartoes();
    std::vector<Cartao> cartoes();

    QuilloraApp& app_;
    QWidget* caixa_;
    QVBoxLayout* corpo_;
    std::function<void(const std::string&)> conta_do_cartao_;
    std::vector<GrupoCartao> grupos_;
};

}  // namespace quillora
