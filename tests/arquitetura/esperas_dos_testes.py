#!/usr/bin/env python3
"""Confere que os testes de Qt sob o GoogleTest podem falhar e não dependem do relógio.

- Os QTRY_*, QVERIFY, QCOMPARE e QFAIL do Qt Test não reprovam um teste do GoogleTest: quem os usa
  precisa incluir "comum/espera_qt.h" (direto ou por "teste_comum_ui.h"), que os troca por versões
  que reprovam.
- Esperas fixas (QTest::qWait, QTest::qSleep) e passes soltos do laço de eventos (processEvents) são
  recusados: o teste espera a condição que importa. Um processEvents só basta quando a máquina está
  folgada; ocupada, o que ele devia entregar ainda não chegou e o teste reprova sem defeito.

Uso: esperas_dos_testes.py [PASTA]   (padrão: a pasta tests/ deste repositório)
Sai com 1 e diz arquivo:linha de cada problema.
"""

import os
import re
import sys

EXTENSOES = (".h", ".hpp", ".cpp", ".cc")
MACROS_QT = re.compile(r"\bQ(TRY_[A-Z0-9_]+|VERIFY2?|COMPARE|FAIL)\s*\(")
ESPERA_FIXA = re.compile(r"\bQTest::q(Wait|Sleep)\s*\(")
PASSE_SOLTO = re.compile(r"\bprocessEvents\s*\(")
INCLUI_ESPERA = re.compile(r'^\s*#\s*include\s*"(comum/espera_qt\.h|teste_comum_ui\.h)"', re.M)
# O próprio cabeçalho das esperas define as macros.
ISENTOS = {"comum/espera_qt.h"}


def sem_comentarios(linha):
    return linha.split("//", 1)[0]


def verificar(raiz):
    problemas = []
    for base, dirs, arquivos in os.walk(raiz):
        dirs.sort()
        for nome in sorted(arquivos):
            if not nome.endswith(EXTENSOES):
                continue
            caminho = os.path.join(base, nome)
            rel = os.path.relpath(caminho, raiz).replace("\\", "/")
            if rel in ISENTOS:
                continue
            with open(caminho, encoding="utf-8", errors="replace") as f:
                texto = f.read()
            inclui = INCLUI_ESPERA.search(texto) is not None
            for n, linha in enumerate(texto.splitlines(), 1):
                codigo = sem_comentarios(linha)
                m = MACROS_QT.search(codigo)
                if m and not inclui:
                    problemas.append(f"{rel}:{n}: Q{m.group(1)} sem \"comum/espera_qt.h\": "
                                     "a falha não chegaria ao GoogleTest")
                m = ESPERA_FIXA.search(codigo)
                if m:
                    problemas.append(f"{rel}:{n}: espera fixa QTest::q{m.group(1)}; "
                                     "espere a condição com QTRY_VERIFY / QTRY_COMPARE")
                if PASSE_SOLTO.search(codigo):
                    problemas.append(f"{rel}:{n}: processEvents solto; "
                                     "espere a condição com QTRY_VERIFY / QTRY_COMPARE")
    return problemas


def main(argv):
    raiz = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    raiz = os.path.abspath(raiz)
    problemas = verificar(raiz)
    for p in problemas:
        print(p)
    if problemas:
        print(f"{len(problemas)} problema(s) nas esperas dos testes em {raiz}")
        return 1
    print(f"esperas dos testes em ordem em {raiz}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
