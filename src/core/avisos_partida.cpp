/*
 * Keeps start-up notices in a text file between the moment they are recorded and the moment they
 * are collected. Recording appends one escaped line; collecting parses the lines back in file
 * order and then deletes the file. Escaping keeps tabs and line breaks inside a notice from being
 * taken for separators.
 */
#include "core/avisos_partida.h"

#include <fstream>
#include <system_error>

#include "core/caminhos.h"

namespace quillora {

namespace fs = std::filesystem;

namespace {

// Uma linha por aviso: título, tabulação, texto; quebras de linha e barras viram escapes.
std::string escapar(const std::string& s) {
    std::string r;
    for (char ch : s) {
        if (ch == '\\') {
            r += "\\\\";
        } else if (ch == '\n') {
            r += "\\n";
        } else if (ch == '\t') {
            r += "\\t";
        } else if (ch != '\r') {
            r += ch;
        }
    }
    return r;
}

std::string desescapar(const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            // Reading both characters together keeps an escaped backslash followed by "n" from
            // becoming a line break. A lone backslash at the end stays as it is.
            const char c = s[++i];
            r += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            r += s[i];
        }
    }
    return r;
}

fs::path arquivo_avisos(const Caminhos& c) {
    return c.data_dir / NOME_ARQUIVO_AVISOS;
}

}  // namespace

void registrar_aviso_partida(const Caminhos& caminhos, const AvisoPartida& aviso) noexcept {
    try {
        std::error_code ec;
        fs::create_directories(caminhos.data_dir, ec);
        std::ofstream f(arquivo_avisos(caminhos), std::ios::binary | std::ios::app);
        f << escapar(aviso.titulo) << '\t' << escapar(aviso.texto) << '\n';
    } catch (...) {
    }
}

std::vector<AvisoPartida> retirar_avisos_partida(const Caminhos& caminhos) {
    std::vector<AvisoPartida> avisos;
    const fs::path arquivo = arquivo_avisos(caminhos);
    std::error_code ec;
    // Um arquivo enorme não é nosso: não é lido, só removido.
    const auto tamanho = fs::file_size(arquivo, ec);
    // A missing file also lands here, the usual case when no notice is pending.
    if (ec) return avisos;
    if (tamanho <= 256 * 1024) {
        std::ifstream f(arquivo, std::ios::binary);
        // At most 20 notices are returned; later ones are lost when the file is removed. Lines
        // without a tab are skipped and do not count.
        for (std::string linha; std::getline(f, linha) && avisos.size() < 20;) {
            const auto tab = linha.find('\t');
            if (tab == std::string::npos) continue;
            avisos.push_back({desescapar(linha.substr(0, tab)), desescapar(linha.substr(tab + 1))});
        }
    }
    // The stream is already closed by its scope, which matters on Windows, where an open file may
    // refuse removal.
    fs::remove(arquivo, ec);
    return avisos;
}

}  // namespace quillora
