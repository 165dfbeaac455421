#!/usr/bin/env python3
"""Confere a ordem das pastas de src/ lendo cada #include "pasta/..." das fontes.

As bibliotecas exportam a raiz src/ inteira no caminho de inclusão, então o compilador aceitaria
core incluindo store/banco.h; é este script que recusa. Cada pasta só inclui a si mesma e as que
estão à sua direita em

    app -> ui -> reports -> users -> store -> invest -> core
                                       └──> importadores -> core

e as ferramentas de linha de comando (tools) ficam ao lado de users, sem Qt nem telas.

Uso: ordem_das_pastas.py [RAIZ]   (padrão: a pasta src/ ao lado de tests/)
Sai com 1 e diz arquivo:linha de cada inclusão fora da ordem.
"""

import os
import re
import sys

# Pastas que cada pasta pode incluir além dela mesma.
PERMITIDAS = {
    "core": set(),
    "invest": {"core"},
    "importadores": {"core"},
    "store": {"invest", "importadores", "core"},
    "users": {"store", "invest", "importadores", "core"},
    "reports": {"users", "store", "invest", "importadores", "core"},
    "ui": {"reports", "users", "store", "invest", "importadores", "core"},
    "app": {"ui", "reports", "users", "store", "invest", "importadores", "core"},
    "tools": {"users", "store", "invest", "importadores", "core"},
}

EXTENSOES = (".h", ".hpp", ".cpp", ".cc", ".cxx", ".inl", ".ipp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def pasta_incluida(raiz, arquivo, alvo, aspas):
    """Pasta de src/ que a inclusão alcança, ou None quando ela sai de src/ (Qt, std, ...)."""
    partes = alvo.replace("\\", "/").split("/")
    if ".." in partes or (aspas and len(partes) == 1):
        # Relativa ao próprio arquivo: "banco_interno.h" ou "../store/banco.h".
        destino = os.path.normpath(os.path.join(os.path.dirname(arquivo), alvo))
        rel = os.path.relpath(destino, raiz)
        if rel.startswith(".."):
            return None
        return rel.replace("\\", "/").split("/")[0]
    if len(partes) > 1 and os.path.isdir(os.path.join(raiz, partes[0])):
        return partes[0]
    return None


def verificar(raiz):
    """Devolve a lista de problemas ("arquivo:linha: mensagem"), vazia quando a ordem é seguida."""
    problemas = []
    for pasta in sorted(os.listdir(raiz)):
        caminho_pasta = os.path.join(raiz, pasta)
        if not os.path.isdir(caminho_pasta):
            continue
        if pasta not in PERMITIDAS:
            problemas.append(f"{pasta}/: pasta sem lugar na ordem das pastas; "
                             "acrescente-a em tests/arquitetura/ordem_das_pastas.py")
            continue
        for base, dirs, arquivos in os.walk(caminho_pasta):
            dirs.sort()
            for nome in sorted(arquivos):
                if not nome.endswith(EXTENSOES):
                    continue
                arquivo = os.path.join(base, nome)
                rel = os.path.relpath(arquivo, raiz).replace("\\", "/")
                with open(arquivo, encoding="utf-8", errors="replace") as f:
                    for n, linha in enumerate(f, 1):
                        m = INCLUDE.match(linha)
                        if not m:
                            continue
                        alvo = pasta_incluida(raiz, arquivo, m.group(2), m.group(1) == '"')
                        if alvo is None or alvo == pasta:
                            continue
                        if alvo not in PERMITIDAS.get(pasta, set()):
                            permitidas = ", ".join(sorted(PERMITIDAS[pasta])) or "nenhuma outra"
                            problemas.append(f"{rel}:{n}: {pasta} não pode incluir {m.group(2)} "
                                             f"(pastas permitidas a {pasta}: {permitidas})")
    return problemas


def main(argv):
    raiz = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    raiz = os.path.abspath(raiz)
    if not os.path.isdir(raiz):
        print(f"pasta não encontrada: {raiz}", file=sys.stderr)
        return 2
    problemas = verificar(raiz)
    for p in problemas:
        print(p)
    if problemas:
        print(f"{len(problemas)} inclusão(ões) fora da ordem das pastas em {raiz}")
        return 1
    print(f"ordem das pastas seguida em {raiz}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
