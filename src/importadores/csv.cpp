// Leitura de CSV campo a campo, sem cópias intermediárias por linha.
#include "importadores/csv.h"

#include <algorithm>
#include <map>

namespace quillora::importadores {

std::vector<RegistroCsv> ler_csv(std::string_view texto, char separador) {
    std::vector<RegistroCsv> registros;
    RegistroCsv atual;
    std::string campo;
    const std::size_t n = texto.size();
    std::size_t i = 0;
    bool linha_tem_conteudo = false;

    auto fechar_registro = [&] {
        if (linha_tem_conteudo) {
            atual.push_back(std::move(campo));
            registros.push_back(std::move(atual));
        } else {
            registros.emplace_back();
        }
        atual.clear();
        campo.clear();
        linha_tem_conteudo = false;
    };

    while (i < n) {
        const char c = texto[i];
        if (c == '"' && campo.empty()) {
            // Campo entre aspas: vai até a aspa que fecha; o que vier depois dela, antes do
            // separador, é anexado como texto.
            linha_tem_conteudo = true;
            ++i;
            while (i < n) {
                const char d = texto[i];
                if (d == '"') {
                    if (i + 1 < n && texto[i + 1] == '"') {
                        campo.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (d == '\r' || d == '\n') {
                    // Quebra dentro do campo: um espaço só, mesmo para CRLF.
                    if (d == '\r' && i + 1 < n && texto[i + 1] == '\n') ++i;
                    ++i;
                    if (campo.empty() || campo.back() != ' ') campo.push_back(' ');
                    continue;
                }
                campo.push_back(d);
                ++i;
            }
            continue;
        }
        if (c == separador) {
            linha_tem_conteudo = true;
            atual.push_back(std::move(campo));
            campo.clear();
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && texto[i + 1] == '\n') ++i;
            ++i;
            fechar_registro();
            continue;
        }
        linha_tem_conteudo = true;
        // Trecho comum até o próximo caractere especial, de uma vez.
        std::size_t j = i + 1;
        while (j < n && texto[j] != separador && texto[j] != '\r' && texto[j] != '\n' && texto[j] != '"') ++j;
        campo.append(texto.data() + i, j - i);
        i = j;
        // Aspa no meio de um campo sem aspas é texto.
        if (i < n && texto[i] == '"') {
            campo.push_back('"');
            ++i;
        }
    }
    if (linha_tem_conteudo) fechar_registro();
    return registros;
}

char detectar_separador(std::string_view amostra) {
    // A amostra pode terminar no meio de uma linha: essa última fica de fora quando há outras.
    std::string_view texto = amostra;
    const auto ultima_quebra = texto.find_last_of("\r\n");
    if (ultima_quebra != std::string_view::npos && ultima_quebra + 1 < texto.size()) {
        texto = texto.substr(0, ultima_quebra + 1);
    }
    static constexpr char CANDIDATOS[] = {',', ';', '\t', '|'};
    int melhor_pontos = 0;
    int empatados = 0;
    char melhor = 0;
    for (char sep : CANDIDATOS) {
        // Quantos campos cada linha tem com este separador; vale a contagem mais frequente (acima de
        // um campo), pesada pelo número de linhas que a repetem: linhas de título antes do
        // cabeçalho não atrapalham, e uma vírgula decimal solta não vence o separador de verdade.
        std::map<std::size_t, int> frequencia;
        for (const auto& registro : ler_csv(texto, sep)) {
            if (registro.size() > 1) ++frequencia[registro.size()];
        }
        int pontos = 0;
        for (const auto& [campos, vezes] : frequencia) pontos = std::max(pontos, vezes);
        if (pontos > melhor_pontos) {
            melhor_pontos = pontos;
            melhor = sep;
            empatados = 1;
        } else if (pontos == melhor_pontos && pontos > 0) {
            ++empatados;
        }
    }
    if (melhor_pontos > 0 && empatados == 1) return melhor;
    const auto pv = std::count(amostra.begin(), amostra.end(), ';');
    const auto vg = std::count(amostra.begin(), amostra.end(), ',');
    return pv > vg ? ';' : ',';
}

}  // namespace quillora::importadores
