#!/usr/bin/env python3
"""Os verificadores da arquitetura sobre árvores pequenas montadas aqui: cada caso planta um
arquivo e diz se ele é aceito; a falha tem de nomear arquivo e linha."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import esperas_dos_testes  # noqa: E402
import ordem_das_pastas  # noqa: E402

PASTAS = ["app", "core", "importadores", "invest", "reports", "store", "tools", "ui", "users"]


def montar(raiz, arquivos):
    for pasta in PASTAS:
        os.makedirs(os.path.join(raiz, pasta), exist_ok=True)
    for caminho, texto in arquivos.items():
        completo = os.path.join(raiz, caminho)
        os.makedirs(os.path.dirname(completo), exist_ok=True)
        with open(completo, "w", encoding="utf-8") as f:
            f.write(texto)


class OrdemDasPastas(unittest.TestCase):
    def verificar(self, arquivos):
        with tempfile.TemporaryDirectory() as raiz:
            montar(raiz, arquivos)
            return ordem_das_pastas.verificar(raiz)

    def test_inclusoes_aceitas_e_recusadas(self):
        # (arquivo, inclusão, aceita)
        casos = [
            ("core/a.cpp", '"core/b.h"', True),
            ("core/a.cpp", '"b.h"', True),
            ("core/a.cpp", '"store/banco.h"', False),
            ("core/a.h", "<store/banco.h>", False),
            ("core/a.cpp", '"../store/banco.h"', False),
            ("core/a.cpp", "<QWidget>", True),
            ("core/a.cpp", "<QtWidgets/QWidget>", True),
            ("core/a.cpp", "<nlohmann/json.hpp>", True),
            ("invest/a.cpp", '"core/valores.h"', True),
            ("invest/a.cpp", '"importadores/csv.h"', False),
            ("invest/a.cpp", '"store/banco.h"', False),
            ("importadores/a.cpp", '"core/texto.h"', True),
            ("importadores/a.cpp", '"invest/regras.h"', False),
            ("importadores/a.cpp", '"store/banco.h"', False),
            ("store/a.cpp", '"importadores/csv.h"', True),
            ("store/a.cpp", '"invest/regras.h"', True),
            ("store/a.cpp", '"users/auth_manager.h"', False),
            ("users/a.cpp", '"store/banco.h"', True),
            ("users/a.cpp", '"reports/dados.h"', False),
            ("reports/a.cpp", '"users/backup.h"', True),
            ("reports/a.cpp", '"ui/tema.h"', False),
            ("ui/a.cpp", '"reports/dados.h"', True),
            ("ui/ferramentas/a.cpp", '"store/banco.h"', True),
            ("ui/a.cpp", '"app/partida.h"', False),
            ("app/a.cpp", '"ui/janela.h"', True),
            ("app/a.cpp", '"tools/x.h"', False),
            ("tools/a.cpp", '"users/senhas.h"', True),
            ("tools/a.cpp", '"core/caminhos.h"', True),
            ("tools/a.cpp", '"ui/tema.h"', False),
            ("tools/a.cpp", '"app/partida.h"', False),
        ]
        for arquivo, inclusao, aceita in casos:
            with self.subTest(arquivo=arquivo, inclusao=inclusao):
                problemas = self.verificar({arquivo: f"// cabeçalho\n#include {inclusao}\n"})
                if aceita:
                    self.assertEqual(problemas, [])
                else:
                    self.assertEqual(len(problemas), 1, problemas)
                    self.assertTrue(problemas[0].startswith(f"{arquivo}:2: "), problemas[0])

    def test_formas_da_diretiva(self):
        # Espaços depois do # e antes de include também são inclusões de verdade.
        texto = '#include <vector>\n  #  include   "store/banco.h"\n#include "core/erros.h"\n'
        self.assertEqual(len(self.verificar({"core/a.cpp": texto})), 1)
        # Um comentário que cita uma inclusão não é inclusão.
        self.assertEqual(self.verificar({"core/a.cpp": '// #include "store/banco.h"\n'}), [])

    def test_pasta_nova_sem_lugar_na_ordem_e_acusada(self):
        problemas = self.verificar({"graficos3d/a.cpp": '#include "core/erros.h"\n'})
        self.assertEqual(len(problemas), 1)
        self.assertIn("graficos3d", problemas[0])

    def test_linha_de_comando_falha_e_nomeia_cada_inclusao(self):
        with tempfile.TemporaryDirectory() as raiz:
            montar(raiz, {
                "core/ok.cpp": '#include "core/erros.h"\n',
                "core/valores.cpp": '#include <string>\n\n#include "core/valores.h"\n#include "store/banco.h"\n',
                "importadores/csv.cpp": '#include "invest/regras.h"\n',
            })
            r = subprocess.run([sys.executable, ordem_das_pastas.__file__, raiz],
                               capture_output=True, text=True, check=False)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("core/valores.cpp:4: core não pode incluir store/banco.h", r.stdout)
        self.assertIn("importadores/csv.cpp:1: importadores não pode incluir invest/regras.h", r.stdout)
        self.assertNotIn("ok.cpp", r.stdout)

    def test_linha_de_comando_aceita_arvore_em_ordem(self):
        with tempfile.TemporaryDirectory() as raiz:
            montar(raiz, {"store/a.cpp": '#include "importadores/csv.h"\n#include "core/erros.h"\n'})
            r = subprocess.run([sys.executable, ordem_das_pastas.__file__, raiz],
                               capture_output=True, text=True, check=False)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


class EsperasDosTestes(unittest.TestCase):
    def verificar(self, arquivos):
        with tempfile.TemporaryDirectory() as raiz:
            for caminho, texto in arquivos.items():
                completo = os.path.join(raiz, caminho)
                os.makedirs(os.path.dirname(completo), exist_ok=True)
                with open(completo, "w", encoding="utf-8") as f:
                    f.write(texto)
            return esperas_dos_testes.verificar(raiz)

    def test_casos(self):
        com_cabecalho = '#include <QTest>\n#include "comum/espera_qt.h"\n'
        com_comum_ui = '#include "teste_comum_ui.h"\n'
        # (texto do arquivo, problemas esperados)
        casos = [
            ("#include <QTest>\nTEST(A, B) { QTRY_VERIFY(x); }\n", 1),
            ("#include <QTest>\nTEST(A, B) {\n    QCOMPARE(a, b);\n    QVERIFY2(c, \"m\");\n}\n", 2),
            (com_cabecalho + "TEST(A, B) { QTRY_COMPARE(a, 1); QVERIFY(b); }\n", 0),
            (com_comum_ui + "TEST(A, B) { QTRY_VERIFY(x); }\n", 0),
            (com_comum_ui + "TEST(A, B) { QTest::qWait(40); }\n", 1),
            (com_comum_ui + "TEST(A, B) { QTest::qSleep(5); }\n", 1),
            (com_comum_ui + "TEST(A, B) { QCoreApplication::processEvents(); }\n", 1),
            (com_comum_ui + "TEST(A, B) { qApp->processEvents(QEventLoop::AllEvents, 50); }\n", 1),
            ("// QTRY_VERIFY(x) e QTest::qWait(10) só num comentário\n", 0),
            ("TEST(A, B) { QTest::qWaitFor([] { return true; }); }\n", 0),
        ]
        for texto, esperados in casos:
            with self.subTest(texto=texto):
                problemas = self.verificar({"ui/teste_x.cpp": texto})
                self.assertEqual(len(problemas), esperados, problemas)
                for p in problemas:
                    self.assertRegex(p, r"^ui/teste_x\.cpp:\d+: ")

    def test_o_proprio_cabecalho_das_esperas_fica_de_fora(self):
        texto = "#define QTRY_VERIFY(expr) ASSERT_TRUE(expr)\n"
        self.assertEqual(self.verificar({"comum/espera_qt.h": texto}), [])
        self.assertEqual(len(self.verificar({"comum/outro.h": texto})), 1)


if __name__ == "__main__":
    unittest.main()
