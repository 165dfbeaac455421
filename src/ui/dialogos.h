// Serviço de diálogos e serviços do sistema.
//
// Toda caixa de mensagem, pergunta, pedido de texto ou número e escolha de arquivo do programa
// passa por um Dialogos; abrir um arquivo com o programa padrão ou um endereço no navegador passa
// por um ServicosSistema. O programa usa as versões Qt; os testes instalam as roteirizadas, que
// respondem o que o teste mandou e guardam tudo o que foi mostrado. Só na thread da interface.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace quillora {

class Dialogos {
public:
    virtual ~Dialogos() = default;

    // Shows an information message and returns when it is closed.
    virtual void informacao(QWidget* dono, const std::string& titulo, const std::string& texto) = 0;
    // Shows a warning message.
    virtual void aviso(QWidget* dono, const std::string& titulo, const std::string& texto) = 0;
    // Shows an error message.
    virtual void erro(QWidget* dono, const std::string& titulo, const std::string& texto) = 0;
    // Returns true when the user answers yes.
    virtual bool pergunta_sim_nao(QWidget* dono, const std::string& titulo, const std::string& texto) = 0;
    // Returns the typed text, or nothing when cancelled; with mascarado the input hides what is typed.
    virtual std::optional<std::string> pedir_texto(QWidget* dono, const std::string& titulo, const std::string& texto,
                                                   const std::string& inicial = {}, bool mascarado = false) = 0;
    // Returns the typed integer (within minimo..maximo), or nothing when cancelled.
    virtual std::optional<int> pedir_inteiro(QWidget* dono, const std::string& titulo, const std::string& texto,
                                             int inicial, int minimo, int maximo) = 0;
    // Returns the chosen file (UTF-8 path), or nothing. filtro in Qt form ("Planilhas (*.xlsx)").
    virtual std::optional<std::string> abrir_arquivo(QWidget* dono, const std::string& titulo,
                                                     const std::string& filtro, const std::string& pasta = {}) = 0;
    // Returns the chosen files, empty when cancelled.
    virtual std::vector<std::string> abrir_arquivos(QWidget* dono, const std::string& titulo, const std::string& filtro,
                                                    const std::string& pasta = {}) = 0;
    // Returns the chosen destination, or nothing. sugestao is a file name or a full path.
    virtual std::optional<std::string> salvar_arquivo(QWidget* dono, const std::string& titulo,
                                                      const std::string& filtro, const std::string& sugestao = {}) = 0;
};

// The program's dialogs: Qt's standard message boxes, prompts and file choosers.
class DialogosQt final : public Dialogos {
public:
    void informacao(QWidget* dono, const std::string& titulo, const std::string& texto) override;
    void aviso(QWidget* dono, const std::string& titulo, const std::string& texto) override;
    void erro(QWidget* dono, const std::string& titulo, const std::string& texto) override;
    bool pergunta_sim_nao(QWidget* dono, const std::string& titulo, const std::string& texto) override;
    std::optional<std::string> pedir_texto(QWidget* dono, const std::string& titulo, const std::string& texto,
                                           const std::string& inicial, bool mascarado) override;
    std::optional<int> pedir_inteiro(QWidget* dono, const std::string& titulo, const std::string& texto, int inicial,
                                     int minimo, int maximo) override;
    std::optional<std::string> abrir_arquivo(QWidget* dono, const std::string& titulo, const std::string& filtro,
                                             const std::string& pasta) override;
    std::vector<std::string> abrir_arquivos(QWidget* dono, const std::string& titulo, const std::string& filtro,
                                            const std::string& pasta) override;
    std::optional<std::string> salvar_arquivo(QWidget* dono, const std::string& titulo, const std::string& filtro,
                                              const std::string& sugestao) override;
};

// Test dialogs: answers come from queues filled by the test; every call is recorded in order.
// A question, prompt or chooser with no queued answer counts as "No" / cancelled.
class DialogosRoteirizados final : public Dialogos {
public:
    struct Chamada {
        std::string tipo;  // "informacao", "aviso", "erro", "pergunta", "texto", "inteiro",
                           // "abrir_arquivo", "abrir_arquivos", "salvar_arquivo"
        std::string titulo;
        std::string texto;
    };

    std::deque<bool> respostas_sim_nao;
    std::deque<std::optional<std::string>> respostas_texto;
    std::deque<std::optional<int>> respostas_inteiro;
    std::deque<std::optional<std::string>> respostas_arquivo;
    std::deque<std::vector<std::string>> respostas_arquivos;
    std::vector<Chamada> chamadas;
    // The suggested destination of every save chooser, in order.
    std::vector<std::string> sugestoes_salvar;

    void informacao(QWidget* dono, const std::string& titulo, const std::string& texto) override;
    void aviso(QWidget* dono, const std::string& titulo, const std::string& texto) override;
    void erro(QWidget* dono, const std::string& titulo, const std::string& texto) override;
    bool pergunta_sim_nao(QWidget* dono, const std::string& titulo, const std::string& texto) override;
    std::optional<std::string> pedir_texto(QWidget* dono, const std::string& titulo, const std::string& texto,
                                           const std::string& inicial, bool mascarado) override;
    std::optional<int> pedir_inteiro(QWidget* dono, const std::string& titulo, const std::string& texto, int inicial,
                                     int minimo, int maximo) override;
    std::optional<std::string> abrir_arquivo(QWidget* dono, const std::string& titulo, const std::string& filtro,
                                             const std::string& pasta) override;
    std::vector<std::string> abrir_arquivos(QWidget* dono, const std::string& titulo, const std::string& filtro,
                                            const std::string& pasta) override;
    std::optional<std::string> salvar_arquivo(QWidget* dono, const std::string& titulo, const std::string& filtro,
                                              const std::string& sugestao) override;

    // Returns the last recorded call, or an empty one when there is none.
    Chamada ultima() const;
    // Returns how many calls of the kind were recorded.
    std::size_t contar(const std::string& tipo) const;
};

class ServicosSistema {
public:
    virtual ~ServicosSistema() = default;
    // Opens a file with its default program; returns false when that could not be done.
    virtual bool abrir_arquivo(const std::string& caminho) = 0;
    // Opens an address in the default browser; returns false when that could not be done.
    virtual bool abrir_endereco(const std::string& endereco) = 0;
};

// The desktop's services (QDesktopServices).
class ServicosSistemaQt final : public ServicosSistema {
public:
    bool abrir_arquivo(const std::string& caminho) override;
    bool abrir_endereco(const std::string& endereco) override;
};

// Test services: record what was asked and answer with resultado.
class ServicosSistemaGravados final : public ServicosSistema {
public:
    std::vector<std::string> arquivos_abertos;
    std::vector<std::string> enderecos_abertos;
    bool resultado = true;

    bool abrir_arquivo(const std::string& caminho) override;
    bool abrir_endereco(const std::string& endereco) override;
};

}  // namespace quillora
