// O estado da tela de investimentos enquanto ela está à mostra, dividido entre os arquivos da
// tela (tela_investimentos.cpp), da aplicação com saldo (popup_aplicar.cpp) e do resgate
// (popup_resgatar.cpp). Só na thread da interface.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace quillora {

class QuilloraApp;
class GraficoBarras;
class GraficoPizza;
class ModeloLinhas;

namespace invest_ui {

// The code without the ".SA" of the Brazilian exchange.
std::string sem_sa(std::string codigo);
// Upper case, trimmed, without ".SA".
std::string codigo_normalizado(std::string_view texto);
// True for a name like PETR4, mxrf11 or ABCD3F: two to six letters, one to three digits and an
// optional letter (the whole text).
bool parece_ticker(const std::string& texto);
// True when the text is just a year 20nn.
bool so_ano(const std::string& texto);
// The fixed suggestions of the screen form for a type.
QStringList sugestoes_fixas(const std::string& tipo);
// The codes (ticker, else name) of the saved lots of the type plus the fixed list, sorted, no
// repeats.
QStringList sugestoes_ticker(QuilloraApp& app, const std::string& tipo, const QStringList& fixas);
// The texts of the type and yield choices.
QStringList lista_tipos();
QStringList lista_rentabilidades();
// True for the four yield kinds a CDB may keep.
bool rentabilidade_de_cdb(const QString& r);

}  // namespace invest_ui

class TelaInvestimentos final : public QObject {
public:
    explicit TelaInvestimentos(QuilloraApp& app) : app_(app) {}

    void montar();
    void carregar();
    void salvar();
    void editar();
    void excluir();
    void limpar_form();
    void atualizar_dica();
    void atualizar_sugestoes();
    void ver_aplicacoes();
    void atualizar_graficos();
    void mostrar_modo_investimentos(bool graficos);
    // The answer given at opening, or the question again when it was no.
    bool consentimento_online();

    // popup_aplicar.cpp
    QDialog* aplicar_usando_saldo();
    // popup_resgatar.cpp
    QDialog* resgatar();
    // Online buttons.
    QDialog* buscar_tesouro();
    QDialog* atualizar_online();

private:
    void normalizar_campos_ativo();
    QLabel* rotulo_de(QWidget* campo) const;
    // The lot ids grouped by the row whose first lot is id.
    std::vector<std::int64_t> lotes_da_linha(std::int64_t id) const;
    std::optional<std::int64_t> linha_selecionada() const;

    QuilloraApp& app_;
    std::optional<std::int64_t> editando_;
    bool consentimento_ = false;
    bool normalizando_ = false;
    // The name the ticker filled in by itself (it keeps following the ticker while unchanged).
    std::string nome_automatico_;

    QWidget* form_ = nullptr;
    QComboBox* tipo_ = nullptr;
    QLineEdit* nome_ = nullptr;
    QComboBox* ticker_ = nullptr;
    QLineEdit* data_ = nullptr;
    QLineEdit* qtd_ = nullptr;
    QLineEdit* valor_ = nullptr;
    QComboBox* rent_ = nullptr;
    QLineEdit* taxa_ = nullptr;
    QLineEdit* venc_ = nullptr;
    QLineEdit* obs_ = nullptr;
    QComboBox* conta_ = nullptr;
    QLabel* dica_ = nullptr;
    std::map<QWidget*, QLabel*> rotulos_;

    QLabel* banner_ = nullptr;
    QLabel* indicadores_ = nullptr;
    QLabel* resumo_ = nullptr;
    QComboBox* filtro_ = nullptr;
    QPushButton* modo_op_ = nullptr;
    QPushButton* modo_graf_ = nullptr;
    QWidget* area_op_ = nullptr;
    QWidget* area_graf_ = nullptr;
    QTableView* posicoes_ = nullptr;
    QTableView* proventos_ = nullptr;
    QTableView* movimentos_ = nullptr;
    GraficoPizza* g_tipo_ = nullptr;
    GraficoPizza* g_fixa_ = nullptr;
    GraficoPizza* g_bolsa_ = nullptr;
    GraficoBarras* g_aplicado_ = nullptr;
    GraficoPizza* g_proventos_ = nullptr;
    std::map<std::int64_t, std::vector<std::int64_t>> grupos_;
};

}  // namespace quillora
