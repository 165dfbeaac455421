// Texto UTF-8 sobre utf8proc: o mapeamento de caixa e a decomposição vêm das tabelas Unicode
// dela, para que nomes com acento em maiúsculas (ÁGUA, JOÃO) se comparem corretamente.
#include "core/texto.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace quillora {

namespace {

constexpr char32_t kSubstituto = 0xFFFD;

void anexar_utf8(std::string& saida, char32_t cp) {
    utf8proc_uint8_t buf[4];
    // The return value is the number of bytes written, 1 to 4. For a value above 0x10FFFF it is 0,
    // and nothing is appended.
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    saida.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

template <typename F>
std::string mapear(std::string_view texto, F&& f) {
    std::string saida;
    saida.reserve(texto.size());
    // Each code point maps to exactly one other, so f cannot turn one letter into two. Malformed
    // bytes have already become U+FFFD in the decoding.
    for (char32_t cp : decodificar_utf8(texto)) anexar_utf8(saida, f(cp));
    return saida;
}

}  // namespace

std::u32string decodificar_utf8(std::string_view texto) {
    std::u32string cps;
    cps.reserve(texto.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(texto.data());
    auto resta = static_cast<utf8proc_ssize_t>(texto.size());
    while (resta > 0) {
        utf8proc_int32_t cp = 0;
        const auto n = utf8proc_iterate(p, resta, &cp);
        // A malformed sequence costs one byte and yields one U+FFFD, then decoding resumes at the
        // next byte. Without the manual advance the loop would never end.
        if (n <= 0) {
            cps.push_back(kSubstituto);
            ++p;
            --resta;
            continue;
        }
        cps.push_back(static_cast<char32_t>(cp));
        p += n;
        resta -= n;
    }
    return cps;
}

std::string codificar_utf8(std::u32string_view cps) {
    std::string saida;
    saida.reserve(cps.size());
    for (char32_t cp : cps) anexar_utf8(saida, cp);
    return saida;
}

bool utf8_valido(std::string_view texto) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(texto.data());
    auto resta = static_cast<utf8proc_ssize_t>(texto.size());
    while (resta > 0) {
        utf8proc_int32_t cp = 0;
        const auto n = utf8proc_iterate(p, resta, &cp);
        // Unlike decodificar_utf8, this stops at the first malformed sequence. Empty text is
        // valid.
        if (n <= 0) return false;
        p += n;
        resta -= n;
    }
    return true;
}

bool eh_espaco(char32_t cp) {
    // These control characters are listed by hand because their Unicode category is not a
    // separator one, so the category test below would miss them.
    if (cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F) || cp == 0x85) return true;
    if (cp < 0x80) return false;
    if (cp > 0x10FFFF) return false;
    // Separator categories cover spaces beyond ASCII, such as the no-break space U+00A0.
    const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

std::string aparar(std::string_view texto) {
    // Trimming works on code points because a space such as U+00A0 takes two bytes. Text made only
    // of spaces ends with ini equal to fim and gives "".
    const auto cps = decodificar_utf8(texto);
    size_t ini = 0;
    size_t fim = cps.size();
    while (ini < fim && eh_espaco(cps[ini])) ++ini;
    while (fim > ini && eh_espaco(cps[fim - 1])) --fim;
    return codificar_utf8(std::u32string_view(cps).substr(ini, fim - ini));
}

std::string minusculas(std::string_view texto) {
    return mapear(texto, [](char32_t cp) {
        // Values outside Unicode are passed through, so the library tables are asked only about
        // code points in range.
        return cp > 0x10FFFF ? cp : static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
    });
}

std::string maiusculas(std::string_view texto) {
    return mapear(texto, [](char32_t cp) {
        return cp > 0x10FFFF ? cp : static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
    });
}

std::string colapsar_espacos(std::string_view texto) {
    std::u32string saida;
    bool em_espaco = false;
    for (char32_t cp : decodificar_utf8(texto)) {
        if (eh_espaco(cp)) {
            // Only the first space of a run is written, as a plain ' '. Runs at the ends shrink
            // too but are not removed: "  a\t b " becomes " a b ".
            if (!em_espaco) saida.push_back(U' ');
            em_espaco = true;
        } else {
            saida.push_back(cp);
            em_espaco = false;
        }
    }
    return codificar_utf8(saida);
}

std::string remover_acentos_nfkd(std::string_view texto) {
    // The round trip replaces malformed bytes with U+FFFD; otherwise utf8proc_map would refuse the
    // whole text.
    const std::string limpo = codificar_utf8(decodificar_utf8(texto));
    utf8proc_uint8_t* decomposto = nullptr;
    const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(limpo.c_str()),
                                static_cast<utf8proc_ssize_t>(limpo.size()), &decomposto,
                                static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT));
    if (n < 0 || decomposto == nullptr) return limpo;
    // utf8proc allocates the result with malloc, so it must be released with free. The guard does
    // that even if building saida throws.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> guarda(decomposto, &std::free);
    std::u32string saida;
    for (char32_t cp :
         decodificar_utf8(std::string_view(reinterpret_cast<const char*>(decomposto), static_cast<size_t>(n)))) {
        const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
        // Nonspacing marks are the accents split off above; dropping them turns "JOÃO" into
        // "JOAO".
        if (cat == UTF8PROC_CATEGORY_MN) continue;
        saida.push_back(cp);
    }
    return codificar_utf8(saida);
}

std::string compor_nfc(std::string_view texto) {
    // Cleaned first for the same reason as in remover_acentos_nfkd; if the mapping still fails,
    // this cleaned text is returned uncomposed.
    const std::string limpo = codificar_utf8(decodificar_utf8(texto));
    utf8proc_uint8_t* composto = nullptr;
    const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(limpo.c_str()),
                                static_cast<utf8proc_ssize_t>(limpo.size()), &composto,
                                static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    if (n < 0 || composto == nullptr) return limpo;
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> guarda(composto, &std::free);
    return std::string(reinterpret_cast<const char*>(composto), static_cast<size_t>(n));
}

std::string latin1_para_utf8(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size() + texto.size() / 4);
    // Latin-1 byte values equal their Unicode code points, so 0xE9 becomes "é" in two bytes. The
    // loop variable must be unsigned, or bytes from 0x80 up would turn into huge values.
    for (unsigned char c : texto) anexar_utf8(saida, static_cast<char32_t>(c));
    return saida;
}

std::vector<std::string> dividir(std::string_view texto, std::string_view sep) {
    std::vector<std::string> partes;
    // An empty separator would match at ini without advancing, and the loop below would never end.
    if (sep.empty()) {
        partes.emplace_back(texto);
        return partes;
    }
    size_t ini = 0;
    while (true) {
        const size_t pos = texto.find(sep, ini);
        if (pos == std::string_view::npos) {
            // The rest is added even when empty, so "a,,b" gives three parts, "a," gives two and
            // "" gives one empty part.
            partes.emplace_back(texto.substr(ini));
            break;
        }
        partes.emplace_back(texto.substr(ini, pos - ini));
        ini = pos + sep.size();
    }
    return partes;
}

std::string substituir_tudo(std::string_view texto, std::string_view de, std::string_view para) {
    if (de.empty()) return std::string(texto);
    std::string saida;
    size_t ini = 0;
    while (true) {
        const size_t pos = texto.find(de, ini);
        if (pos == std::string_view::npos) break;
        saida.append(texto.substr(ini, pos - ini));
        saida.append(para);
        // The search resumes after the match in the source, so inserted text is not searched
        // again: replacing "aa" with "a" in "aaa" gives "aa".
        ini = pos + de.size();
    }
    saida.append(texto.substr(ini));
    return saida;
}

bool comeca_com(std::string_view texto, std::string_view prefixo) {
    // substr stops at the end of a shorter text, so a prefix longer than the text simply compares
    // unequal.
    return texto.substr(0, prefixo.size()) == prefixo;
}

bool termina_com(std::string_view texto, std::string_view sufixo) {
    // The size test must come first: the unsigned subtraction would wrap for a longer suffix, and
    // substr would throw.
    return texto.size() >= sufixo.size() && texto.substr(texto.size() - sufixo.size()) == sufixo;
}

}  // namespace quillora
