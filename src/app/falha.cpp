/*
 * Turns an exception that escaped startup into a text report, saves it in the first writable place
 * and tells the user. capturar_falha_partida drives the sequence: build the report, write it, then
 * show a dialog or fall back to standard output. On glibc, a replacement __cxa_throw records the
 * call stack in thread-local storage at each throw, and the report reads it later. The report must
 * therefore be built on the thread that threw, before another throw there overwrites the stack.
 */
#include "app/falha.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <typeinfo>

#include "core/caminhos.h"
#include "core/relogio.h"

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#endif

#if defined(__GLIBC__)
#include <dlfcn.h>
#include <execinfo.h>

// Guarda a pilha de chamadas de cada exceção lançada nesta thread, para que o relatório de uma
// falha na partida diga por onde o erro passou (quando ela é capturada, a pilha já se desfez).
namespace {
// Deeper stacks are cut here: the 64 innermost frames are kept, so the outermost callers are the
// ones lost.
constexpr int kMaxQuadros = 64;
thread_local void* g_quadros[kMaxQuadros];
// Zero means nothing has been thrown on this thread yet, and pilha_ultima_excecao then returns an
// empty string.
thread_local int g_num_quadros = 0;
}  // namespace

namespace __cxxabiv1 {
// Takes the place of the C++ runtime's function of the same name, which every throw expression
// calls. It must hand over to the real one, or no exception would propagate. Rethrowing through
// std::rethrow_exception does not pass here, so descrever can walk the chain without losing the
// recorded stack.
extern "C" void __cxa_throw(void* objeto, std::type_info* tipo, void (*destrutor)(void*)) {
    g_num_quadros = backtrace(g_quadros, kMaxQuadros);
    using Original = void (*)(void*, std::type_info*, void (*)(void*));
    // RTLD_NEXT finds the next definition after this one; a plain lookup could return this
    // function and recurse forever.
    static const Original original = reinterpret_cast<Original>(dlsym(RTLD_NEXT, "__cxa_throw"));
    original(objeto, tipo, destrutor);
    __builtin_unreachable();
}
}  // namespace __cxxabiv1
#endif

namespace quillora {

namespace fs = std::filesystem;

namespace {

std::string nome_tipo(const std::type_info& tipo) {
#if defined(__GNUG__)
    int status = 0;
    // The demangler allocates its result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> nome(abi::__cxa_demangle(tipo.name(), nullptr, nullptr, &status),
                                                     &std::free);
    if (status == 0 && nome) {
        // std::throw_with_nested embrulha o tipo original; o relatório mostra o de quem lançou.
        std::string texto = nome.get();
        const std::string embrulho = "std::_Nested_exception<";
        // For "std::_Nested_exception<std::runtime_error>", 42 characters, the prefix takes 23 and
        // the final '>' one, leaving the 18 of "std::runtime_error".
        if (texto.rfind(embrulho, 0) == 0 && texto.back() == '>')
            texto = texto.substr(embrulho.size(), texto.size() - embrulho.size() - 1);
        return texto;
    }
#endif
    return tipo.name();
}

// Rethrows the error to learn its type, writes one line and recurses into the nested cause,
// indenting two more spaces per level. An exception outside std::exception ends the chain, as it
// has no cause to query.
void descrever(const std::exception_ptr& erro, std::ostringstream& out, int nivel) {
    try {
        std::rethrow_exception(erro);
    } catch (const std::exception& e) {
        out << std::string(static_cast<size_t>(nivel) * 2, ' ') << nome_tipo(typeid(e)) << ": " << e.what() << '\n';
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            out << std::string(static_cast<size_t>(nivel) * 2, ' ') << "causado por:\n";
            descrever(std::current_exception(), out, nivel + 1);
        }
    } catch (...) {
        out << std::string(static_cast<size_t>(nivel) * 2, ' ') << "erro desconhecido (não é std::exception)\n";
    }
}

// Replaces any earlier report. A failure to create the folder is ignored because opening the file
// then decides the outcome.
bool gravar(const fs::path& arquivo, const std::string& texto) {
    std::error_code ec;
    fs::create_directories(arquivo.parent_path(), ec);
    std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f << texto;
    // Flushing before the test brings out errors, such as a full disk, that buffered output would
    // still hide.
    f.flush();
    return static_cast<bool>(f);
}

}  // namespace

std::string pilha_ultima_excecao() {
#if defined(__GLIBC__)
    if (g_num_quadros <= 0) return {};
    std::ostringstream out;
    std::unique_ptr<char*, decltype(&std::free)> nomes(backtrace_symbols(g_quadros, g_num_quadros), &std::free);
    // Frame 0 is the __cxa_throw replacement itself, so the listing starts at its caller.
    for (int i = 1; i < g_num_quadros; ++i) {
        std::string linha = nomes ? nomes.get()[i] : "?";
        // Desfaz o "mangling" do nome da função, quando houver: modulo(_ZN...+0x12) [0x...].
        const auto abre = linha.find('(');
        const auto mais = linha.find('+', abre == std::string::npos ? 0 : abre);
        // Requires a non-empty symbol: "app(+0x12)" stays as it is, while in "app(_Z3foov+0x12)"
        // positions 4 to 10 become "foo()".
        if (abre != std::string::npos && mais != std::string::npos && mais > abre + 1) {
            const std::string simbolo = linha.substr(abre + 1, mais - abre - 1);
            int status = 0;
            std::unique_ptr<char, decltype(&std::free)> limpo(
                abi::__cxa_demangle(simbolo.c_str(), nullptr, nullptr, &status), &std::free);
            if (status == 0 && limpo) linha = linha.substr(0, abre + 1) + limpo.get() + linha.substr(mais);
        }
        out << "  " << linha << '\n';
    }
    return out.str();
#else
    return {};
#endif
}

std::string relatorio_erro(const std::exception_ptr& erro) {
    std::ostringstream out;
    out << "Quillora " << APP_VERSION << " - erro ao iniciar em " << agora_iso() << "\n\n";
    out << "Erro (do mais externo para a causa):\n";
    if (erro) descrever(erro, out, 1);
    const std::string pilha = pilha_ultima_excecao();
    if (!pilha.empty()) out << "\nPilha de chamadas do último lançamento (mais recente primeiro):\n" << pilha;
    return out.str();
}

fs::path gravar_arquivo_erro(const Caminhos& caminhos, const std::string& relatorio) {
    std::error_code ec;
    const fs::path candidatos[] = {caminhos.arquivo_erro, caminhos.data_dir / caminho_utf8(NOME_ARQUIVO_ERRO),
                                   fs::temp_directory_path(ec) / caminho_utf8(NOME_ARQUIVO_ERRO)};
    for (const auto& c : candidatos) {
        // A failed temp_directory_path yields an empty path, which joined to the name leaves the
        // bare file name; skipping it avoids writing into the current folder.
        if (c.empty() || c == caminho_utf8(NOME_ARQUIVO_ERRO)) continue;
        if (gravar(c, relatorio)) return c;
    }
    return {};
}

std::string texto_dialogo_erro(const fs::path& arquivo) {
    return "O app encontrou um erro ao iniciar.\n\nDetalhes salvos em:\n" + texto_utf8(arquivo);
}

void capturar_falha_partida(const Caminhos& caminhos, const std::exception_ptr& erro, bool pode_mostrar_dialogo) {
    const std::string relatorio = relatorio_erro(erro);
    const fs::path arquivo = gravar_arquivo_erro(caminhos, relatorio);
    // Sem nenhum lugar gravável, o diálogo não pode apontar um arquivo que não existe: mostra o
    // começo do relatório e o escreve inteiro na saída padrão.
    const std::string texto = arquivo.empty()
                                  ? "O app encontrou um erro ao iniciar.\n\nNão foi possível salvar os detalhes em "
                                    "arquivo. Resumo:\n" +
                                        relatorio.substr(0, 1500)
                                  : texto_dialogo_erro(arquivo);
    if (arquivo.empty()) std::cout << relatorio << std::endl;
    bool mostrado = false;
    // qApp is null until a QApplication exists, and a message box cannot be created without one.
    if (pode_mostrar_dialogo && qApp) {
        try {
            QMessageBox::critical(nullptr, QStringLiteral("Erro ao abrir o Quillora"), QString::fromStdString(texto));
            mostrado = true;
        } catch (...) {
            mostrado = false;
        }
    }
    if (!mostrado)
        std::cout << "Erro ao abrir. Veja: " << texto_utf8(arquivo.empty() ? caminhos.arquivo_erro : arquivo)
                  << std::endl;
}

}  // namespace quillora
