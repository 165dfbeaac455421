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

namespace quillora {

namespace fs = std::filesystem;

namespace {

std::string nome_tipo(const std::type_info& tipo) {
#if defined(__GNUG__)
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> nome(abi::__cxa_demangle(tipo.name(), nullptr, nullptr, &status),
                                                     &std::free);
    if (status == 0 && nome) {
        // std::throw_with_nested embrulha o tipo original; o relatório mostra o de quem lançou.
        std::string texto = nome.get();
        const std::string embrulho = "std::_Nested_exception<";
        if (texto.rfind(embrulho, 0) == 0 && texto.back() == '>')
            texto = texto.substr(embrulho.size(), texto.size() - embrulho.size() - 1);
        return texto;
    }
#endif
    return tipo.name();
}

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

bool gravar(const fs::path& arquivo, const std::string& texto) {
    std::error_code ec;
    fs::create_directories(arquivo.parent_path(), ec);
    std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f << texto;
    f.flush();
    return static_cast<bool>(f);
}

}  // namespace

std::string relatorio_erro(const std::exception_ptr& erro) {
    std::ostringstream out;
    out << "Quillora " << APP_VERSION << " - erro ao iniciar em " << agora_iso() << "\n\n";
    out << "Erro (do mais externo para a causa):\n";
    if (erro) descrever(erro, out, 1);
    return out.str();
}

fs::path gravar_arquivo_erro(const Caminhos& caminhos, const std::string& relatorio) {
    std::error_code ec;
    const fs::path candidatos[] = {caminhos.arquivo_erro, caminhos.data_dir / caminho_utf8(NOME_ARQUIVO_ERRO),
                                   fs::temp_directory_path(ec) / caminho_utf8(NOME_ARQUIVO_ERRO)};
    for (const auto& c : candidatos) {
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
    fs::path arquivo = gravar_arquivo_erro(caminhos, relatorio);
    if (arquivo.empty()) arquivo = caminhos.arquivo_erro;
    bool mostrado = false;
    if (pode_mostrar_dialogo && qApp) {
        try {
            QMessageBox::critical(nullptr, QStringLiteral("Erro ao abrir o Quillora"),
                                  QString::fromStdString(texto_dialogo_erro(arquivo)));
            mostrado = true;
        } catch (...) {
            mostrado = false;
        }
    }
    if (!mostrado) std::cout << "Erro ao abrir. Veja: " << texto_utf8(arquivo) << std::endl;
}

}  // namespace quillora
