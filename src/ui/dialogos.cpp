#include "ui/dialogos.h"
#include "ui/apoio_telas.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

namespace quillora {

namespace {

using apoio::q;
using apoio::s;

}  // namespace

void DialogosQt::informacao(QWidget* dono, const std::string& titulo, const std::string& texto) {
    QMessageBox::information(dono, q(titulo), q(texto));
}

void DialogosQt::aviso(QWidget* dono, const std::string& titulo, const std::string& texto) {
    QMessageBox::warning(dono, q(titulo), q(texto));
}

void DialogosQt::erro(QWidget* dono, const std::string& titulo, const std::string& texto) {
    QMessageBox::critical(dono, q(titulo), q(texto));
}

bool DialogosQt::pergunta_sim_nao(QWidget* dono, const std::string& titulo, const std::string& texto) {
    QMessageBox caixa(QMessageBox::Question, q(titulo), q(texto), QMessageBox::NoButton, dono);
    QPushButton* sim = caixa.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
    QPushButton* nao = caixa.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
    caixa.setDefaultButton(nao);
    caixa.exec();
    return caixa.clickedButton() == sim;
}

std::optional<std::string> DialogosQt::pedir_texto(QWidget* dono, const std::string& titulo, const std::string& texto,
                                                   const std::string& inicial, bool mascarado) {
    bool ok = false;
    const QString r = QInputDialog::getText(dono, q(titulo), q(texto),
                                            mascarado ? QLineEdit::Password : QLineEdit::Normal, q(inicial), &ok);
    if (!ok) return std::nullopt;
    return s(r);
}

std::optional<int> DialogosQt::pedir_inteiro(QWidget* dono, const std::string& titulo, const std::string& texto,
                                             int inicial, int minimo, int maximo) {
    bool ok = false;
    const int r = QInputDialog::getInt(dono, q(titulo), q(texto), inicial, minimo, maximo, 1, &ok);
    if (!ok) return std::nullopt;
    return r;
}

std::optional<std::string> DialogosQt::abrir_arquivo(QWidget* dono, const std::string& titulo,
                                                     const std::string& filtro, const std::string& pasta) {
    const QString r = QFileDialog::getOpenFileName(dono, q(titulo), q(pasta), q(filtro));
    if (r.isEmpty()) return std::nullopt;
    return s(r);
}

std::vector<std::string> DialogosQt::abrir_arquivos(QWidget* dono, const std::string& titulo, const std::string& filtro,
                                                    const std::string& pasta) {
    std::vector<std::string> r;
    for (const QString& a : QFileDialog::getOpenFileNames(dono, q(titulo), q(pasta), q(filtro))) r.push_back(s(a));
    return r;
}

std::optional<std::string> DialogosQt::salvar_arquivo(QWidget* dono, const std::string& titulo,
                                                      const std::string& filtro, const std::string& sugestao) {
    const QString r = QFileDialog::getSaveFileName(dono, q(titulo), q(sugestao), q(filtro));
    if (r.isEmpty()) return std::nullopt;
    return s(r);
}

// ---- Roteirizados ----

void DialogosRoteirizados::informacao(QWidget*, const std::string& titulo, const std::string& texto) {
    chamadas.push_back({"informacao", titulo, texto});
}

void DialogosRoteirizados::aviso(QWidget*, const std::string& titulo, const std::string& texto) {
    chamadas.push_back({"aviso", titulo, texto});
}

void DialogosRoteirizados::erro(QWidget*, const std::string& titulo, const std::string& texto) {
    chamadas.push_back({"erro", titulo, texto});
}

bool DialogosRoteirizados::pergunta_sim_nao(QWidget*, const std::string& titulo, const std::string& texto) {
    chamadas.push_back({"pergunta", titulo, texto});
    if (respostas_sim_nao.empty()) return false;
    const bool r = respostas_sim_nao.front();
    respostas_sim_nao.pop_front();
    return r;
}

std::optional<std::string> DialogosRoteirizados::pedir_texto(QWidget*, const std::string& titulo,
                                                             const std::string& texto, const std::string&, bool) {
    chamadas.push_back({"texto", titulo, texto});
    if (respostas_texto.empty()) return std::nullopt;
    auto r = respostas_texto.front();
    respostas_texto.pop_front();
    return r;
}

std::optional<int> DialogosRoteirizados::pedir_inteiro(QWidget*, const std::string& titulo, const std::string& texto,
                                                       int, int minimo, int maximo) {
    chamadas.push_back({"inteiro", titulo, texto});
    if (respostas_inteiro.empty()) return std::nullopt;
    auto r = respostas_inteiro.front();
    respostas_inteiro.pop_front();
    // O diálogo real não deixa sair do intervalo; o roteiro também não.
    if (r) r = std::clamp(*r, minimo, maximo);
    return r;
}

std::optional<std::string> DialogosRoteirizados::abrir_arquivo(QWidget*, const std::string& titulo,
                                                               const std::string& filtro, const std::string&) {
    chamadas.push_back({"abrir_arquivo", titulo, filtro});
    if (respostas_arquivo.empty()) return std::nullopt;
    auto r = respostas_arquivo.front();
    respostas_arquivo.pop_front();
    return r;
}

std::vector<std::string> DialogosRoteirizados::abrir_arquivos(QWidget*, const std::string& titulo,
                                                              const std::string& filtro, const std::string&) {
    chamadas.push_back({"abrir_arquivos", titulo, filtro});
    if (respostas_arquivos.empty()) return {};
    auto r = respostas_arquivos.front();
    respostas_arquivos.pop_front();
    return r;
}

std::optional<std::string> DialogosRoteirizados::salvar_arquivo(QWidget*, const std::string& titulo,
                                                                const std::string& filtro,
                                                                const std::string& sugestao) {
    chamadas.push_back({"salvar_arquivo", titulo, filtro});
    sugestoes_salvar.push_back(sugestao);
    if (respostas_arquivo.empty()) return std::nullopt;
    auto r = respostas_arquivo.front();
    respostas_arquivo.pop_front();
    return r;
}

DialogosRoteirizados::Chamada DialogosRoteirizados::ultima() const {
    if (chamadas.empty()) return {};
    return chamadas.back();
}

std::size_t DialogosRoteirizados::contar(const std::string& tipo) const {
    return static_cast<std::size_t>(
        std::count_if(chamadas.begin(), chamadas.end(), [&](const Chamada& c) { return c.tipo == tipo; }));
}

// ---- Serviços do sistema ----

bool ServicosSistemaQt::abrir_arquivo(const std::string& caminho) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(q(caminho)));
}

bool ServicosSistemaQt::abrir_endereco(const std::string& endereco) {
    // Só endereços da web: o endereço vem de uma configuração, nunca de um arquivo aberto.
    const QUrl url(q(endereco));
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return false;
    return QDesktopServices::openUrl(url);
}

bool ServicosSistemaGravados::abrir_arquivo(const std::string& caminho) {
    arquivos_abertos.push_back(caminho);
    return resultado;
}

bool ServicosSistemaGravados::abrir_endereco(const std::string& endereco) {
    enderecos_abertos.push_back(endereco);
    return resultado;
}

}  // namespace quillora
