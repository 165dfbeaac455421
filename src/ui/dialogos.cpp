/*
 * Puts message boxes, prompts and file choosers on screen through Qt, and offers scripted doubles
 * that show nothing. The Qt prompts and choosers build a modal box on the stack, set its
 * Portuguese texts, run it and turn the result into standard types, with an empty optional or
 * vector for a cancel. The choosers share one remembered folder, written after an accepted choice
 * and read when an open chooser gets no folder. The scripted calls record themselves first and
 * then take the front answer of a queue, so answers must be queued in the order the program asks.
 * Opening files and web addresses has the same split.
 */
#include "ui/dialogos.h"
#include "ui/apoio_telas.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace quillora {

namespace {

using apoio::q;
using apoio::s;

// Os botões da caixa de digitar são desenhados pelo Qt em todo sistema, e sem tradução carregada
// sairiam "OK" e "Cancel": o cancelar é escrito aqui em português. Vem depois do modo e do valor:
// antes, o OK da caixa de número nascia desligado.
void botoes_em_portugues(QInputDialog& caixa, const QString& titulo, const QString& texto) {
    caixa.setWindowTitle(titulo);
    caixa.setLabelText(texto);
    caixa.setOkButtonText(QStringLiteral("OK"));
    caixa.setCancelButtonText(QStringLiteral("Cancelar"));
}

// The static lives as long as the process and starts empty. It is handed out by reference because
// lembrar_pasta assigns through it; there is no lock, so it relies on the interface-thread rule.
QString& ultima_pasta_aberta() {
    static QString pasta;
    return pasta;
}

// O seletor de arquivos nativo (o do Windows) já fala a língua do sistema e ignora estes rótulos;
// o desenhado pelo Qt, usado onde não há um nativo, sairia em inglês sem eles.
void rotulos_em_portugues(QFileDialog& caixa, const QString& aceitar) {
    caixa.setLabelText(QFileDialog::LookIn, QStringLiteral("Procurar em:"));
    caixa.setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo:"));
    caixa.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo de arquivo:"));
    caixa.setLabelText(QFileDialog::Accept, aceitar);
    caixa.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
}

// Sem pasta dada, o seletor abria na pasta do programa (onde ninguém guarda extratos): abre na
// última pasta usada para abrir ou salvar nesta execução, ou na de downloads, onde o arquivo do banco costuma
// cair, ou na pasta do usuário.
QString pasta_para_abrir(const std::string& pedida) {
    // A folder given by the caller wins and is not checked for existence, unlike the two fallbacks
    // below.
    if (!pedida.empty()) return q(pedida);
    const QString& ultima = ultima_pasta_aberta();
    // The remembered folder can vanish between two choosers (a removed drive, a deleted folder),
    // so it is tested again on each use.
    if (!ultima.isEmpty() && QDir(ultima).exists()) return ultima;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QDir(downloads).exists()) return downloads;
    return QDir::homePath();
}

// Keeps the folder of the first path, so "C:/dados/a.csv" stores "C:/dados". An empty list leaves
// the earlier folder in place, which also keeps constFirst away from an empty list.
void lembrar_pasta(const QStringList& escolhidos) {
    if (!escolhidos.isEmpty()) ultima_pasta_aberta() = QFileInfo(escolhidos.constFirst()).absolutePath();
}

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

// Runs the box and compares the clicked button with "Sim" by pointer, so every other way out, such
// as Escape or closing the window, counts as no.
bool DialogosQt::pergunta_sim_nao(QWidget* dono, const std::string& titulo, const std::string& texto) {
    // NoButton keeps Qt from adding its standard buttons, whose texts depend on a loaded
    // translation.
    QMessageBox caixa(QMessageBox::Question, q(titulo), q(texto), QMessageBox::NoButton, dono);
    QPushButton* sim = caixa.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
    QPushButton* nao = caixa.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
    // Enter pressed without reading then answers "Não", the answer that changes nothing.
    caixa.setDefaultButton(nao);
    caixa.exec();
    return caixa.clickedButton() == sim;
}

// Accepting an empty field returns an empty string, while cancelling returns nullopt, so callers
// have to tell the two apart.
std::optional<std::string> DialogosQt::pedir_texto(QWidget* dono, const std::string& titulo, const std::string& texto,
                                                   const std::string& inicial, bool mascarado) {
    QInputDialog caixa(dono);
    caixa.setInputMode(QInputDialog::TextInput);
    // The echo mode changes what is drawn in the field; textValue below still returns the real
    // text.
    caixa.setTextEchoMode(mascarado ? QLineEdit::Password : QLineEdit::Normal);
    caixa.setTextValue(q(inicial));
    botoes_em_portugues(caixa, q(titulo), q(texto));
    if (caixa.exec() != QDialog::Accepted) return std::nullopt;
    return s(caixa.textValue());
}

std::optional<int> DialogosQt::pedir_inteiro(QWidget* dono, const std::string& titulo, const std::string& texto,
                                             int inicial, int minimo, int maximo) {
    QInputDialog caixa(dono);
    caixa.setInputMode(QInputDialog::IntInput);
    // The range goes in before the value because the spin box cuts a value to the range it has at
    // that moment: with its default of 0 to 99, an initial 500 would become 99.
    caixa.setIntRange(minimo, maximo);
    caixa.setIntStep(1);
    caixa.setIntValue(inicial);
    botoes_em_portugues(caixa, q(titulo), q(texto));
    if (caixa.exec() != QDialog::Accepted) return std::nullopt;
    return caixa.intValue();
}

std::optional<std::string> DialogosQt::abrir_arquivo(QWidget* dono, const std::string& titulo,
                                                     const std::string& filtro, const std::string& pasta) {
    QFileDialog caixa(dono, q(titulo), pasta_para_abrir(pasta), q(filtro));
    // ExistingFile limits the choice to one file that is already there. The mode is set before the
    // labels, for the reason given in salvar_arquivo.
    caixa.setFileMode(QFileDialog::ExistingFile);
    rotulos_em_portugues(caixa, QStringLiteral("Abrir"));
    // The second test protects the constFirst below, which needs a list with at least one path.
    if (caixa.exec() != QDialog::Accepted || caixa.selectedFiles().isEmpty()) return std::nullopt;
    lembrar_pasta(caixa.selectedFiles());
    return s(caixa.selectedFiles().constFirst());
}

// Works like abrir_arquivo but accepts several files. A cancel gives an empty vector and leaves
// the remembered folder as it was.
std::vector<std::string> DialogosQt::abrir_arquivos(QWidget* dono, const std::string& titulo, const std::string& filtro,
                                                    const std::string& pasta) {
    QFileDialog caixa(dono, q(titulo), pasta_para_abrir(pasta), q(filtro));
    caixa.setFileMode(QFileDialog::ExistingFiles);
    rotulos_em_portugues(caixa, QStringLiteral("Abrir"));
    std::vector<std::string> r;
    if (caixa.exec() != QDialog::Accepted) return r;
    lembrar_pasta(caixa.selectedFiles());
    for (const QString& a : caixa.selectedFiles()) r.push_back(s(a));
    return r;
}

std::optional<std::string> DialogosQt::salvar_arquivo(QWidget* dono, const std::string& titulo,
                                                      const std::string& filtro, const std::string& sugestao) {
    // The suggestion takes the place of the starting folder: Qt splits a full path into folder and
    // preselected name. The remembered folder is not consulted here, though a successful save
    // updates it.
    QFileDialog caixa(dono, q(titulo), q(sugestao), q(filtro));
    caixa.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user type the name of a file that does not exist yet.
    caixa.setFileMode(QFileDialog::AnyFile);
    // Depois do modo: trocar o modo devolve os botões aos textos padrão.
    rotulos_em_portugues(caixa, QStringLiteral("Salvar"));
    if (caixa.exec() != QDialog::Accepted || caixa.selectedFiles().isEmpty()) return std::nullopt;
    // Quem acabou de salvar um backup e vai abri-lo começa na pasta onde ele ficou.
    lembrar_pasta(caixa.selectedFiles());
    return s(caixa.selectedFiles().constFirst());
}

// ---- Roteirizados ----

void DialogosRoteirizados::informacao(QWidget*, const std::string& titulo, const std::string& texto) {
    // The message calls have no answer to give, so they record and return at once.
    chamadas.push_back({"informacao", titulo, texto});
}

void DialogosRoteirizados::aviso(QWidget*, const std::string& titulo, const std::string& texto) {
    chamadas.push_back({"aviso", titulo, texto});
}

void DialogosRoteirizados::erro(QWidget*, const std::string& titulo, const std::string& texto) {
    chamadas.push_back({"erro", titulo, texto});
}

// The call is recorded before the queue is looked at, so a question without a queued answer still
// shows up in chamadas.
bool DialogosRoteirizados::pergunta_sim_nao(QWidget*, const std::string& titulo, const std::string& texto) {
    chamadas.push_back({"pergunta", titulo, texto});
    if (respostas_sim_nao.empty()) return false;
    const bool r = respostas_sim_nao.front();
    respostas_sim_nao.pop_front();
    return r;
}

// A queued nullopt scripts a cancel and uses up one entry, just as a text does. The initial value
// and the masking are not recorded.
std::optional<std::string> DialogosRoteirizados::pedir_texto(QWidget*, const std::string& titulo,
                                                             const std::string& texto, const std::string&, bool) {
    chamadas.push_back({"texto", titulo, texto});
    if (respostas_texto.empty()) return std::nullopt;
    auto r = respostas_texto.front();
    respostas_texto.pop_front();
    return r;
}

// A queued 40 with the range 1 to 31 comes back as 31, and a queued nullopt stays a cancel. The
// clamp needs minimo to be no greater than maximo.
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

// The filter is stored in the texto slot of the record. The answers come from the same queue that
// salvar_arquivo uses, so a test mixing both must queue them in call order.
std::optional<std::string> DialogosRoteirizados::abrir_arquivo(QWidget*, const std::string& titulo,
                                                               const std::string& filtro, const std::string&) {
    chamadas.push_back({"abrir_arquivo", titulo, filtro});
    if (respostas_arquivo.empty()) return std::nullopt;
    auto r = respostas_arquivo.front();
    respostas_arquivo.pop_front();
    return r;
}

// Has its own queue, separate from the single-file one; a queued empty vector plays a cancel.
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
    // Grows together with the "salvar_arquivo" records, so the second suggestion belongs to the
    // second save call.
    sugestoes_salvar.push_back(sugestao);
    if (respostas_arquivo.empty()) return std::nullopt;
    auto r = respostas_arquivo.front();
    respostas_arquivo.pop_front();
    return r;
}

// Returns a copy, with three empty strings when nothing was recorded, since back on an empty
// vector is undefined.
DialogosRoteirizados::Chamada DialogosRoteirizados::ultima() const {
    if (chamadas.empty()) return {};
    return chamadas.back();
}

// The kind is compared letter by letter, so a misspelled one gives 0 rather than an error.
std::size_t DialogosRoteirizados::contar(const std::string& tipo) const {
    return static_cast<std::size_t>(
        std::count_if(chamadas.begin(), chamadas.end(), [&](const Chamada& c) { return c.tipo == tipo; }));
}

// ---- Serviços do sistema ----

bool ServicosSistemaQt::abrir_arquivo(const std::string& caminho) {
    // fromLocalFile treats the text as a path, so a drive letter or a "#" in a file name is not
    // parsed as part of an address.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(q(caminho)));
}

bool ServicosSistemaQt::abrir_endereco(const std::string& endereco) {
    // Só endereços da web: o endereço vem de uma configuração, nunca de um arquivo aberto.
    const QUrl url(q(endereco));
    // QUrl stores the scheme in lower case, so "HTTPS" passes too. Text without a scheme, or with
    // one such as "file", returns false before the desktop is asked.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return false;
    return QDesktopServices::openUrl(url);
}

// The request is stored even when resultado is false, so a test can play a failure and still see
// what was asked.
bool ServicosSistemaGravados::abrir_arquivo(const std::string& caminho) {
    arquivos_abertos.push_back(caminho);
    return resultado;
}

bool ServicosSistemaGravados::abrir_endereco(const std::string& endereco) {
    enderecos_abertos.push_back(endereco);
    return resultado;
}

}  // namespace quillora
