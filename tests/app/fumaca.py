#!/usr/bin/env python3
"""Teste de fumaça: abre o executável real sob Xvfb com pastas temporárias.

1. A primeira partida mostra a janela e cria as pastas de dados.
2. A segunda partida não cria nem altera nada.
3. Um banco de usuários impossível de abrir (no lugar do arquivo há uma pasta) faz a janela de
   login falhar ao ser montada: fica o arquivo de erro e aparece o diálogo.
4. Uma pasta de dados impossível de criar para a partida com o diálogo, sem abrir a janela.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

TITULO = "Quillora - Controle Financeiro Offline"
TITULO_ERRO = "Erro ao abrir o Quillora"


def iniciar_xvfb():
    leitura, escrita = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(escrita), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=(escrita,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(escrita)
    numero = b""
    while not numero.endswith(b"\n"):
        pedaco = os.read(leitura, 16)
        if not pedaco:
            break
        numero += pedaco
    os.close(leitura)
    return proc, ":" + numero.decode().strip()


def janelas(display):
    saida = subprocess.run(["xwininfo", "-root", "-tree"], env={**os.environ, "DISPLAY": display},
                           capture_output=True, text=True).stdout
    return saida


def esperar_janela(display, titulo, proc, limite=90):
    fim = time.time() + limite
    while time.time() < fim:
        if f'"{titulo}"' in janelas(display):
            return True
        if proc.poll() is not None:
            return False
        time.sleep(0.3)
    return False


def fotografia(pasta):
    itens = {}
    for raiz, dirs, arquivos in os.walk(pasta):
        for nome in dirs + arquivos:
            if nome == "quillora_migracao.log":
                continue  # cada partida acrescenta linhas ao log de migração
            caminho = os.path.join(raiz, nome)
            st = os.stat(caminho)
            itens[os.path.relpath(caminho, pasta)] = (st.st_mtime_ns, st.st_size)
    return itens


def rodar(exe, ambiente, display, titulo):
    proc = subprocess.Popen([exe], env={**ambiente, "DISPLAY": display}, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    viu = esperar_janela(display, titulo, proc)
    proc.terminate()
    try:
        saida, _ = proc.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        saida, _ = proc.communicate()
    return viu, saida


def main():
    exe = sys.argv[1]
    falhas = []
    xvfb, display = iniciar_xvfb()
    tmp = tempfile.mkdtemp(prefix="ql_fumaca_")
    try:
        appdata = os.path.join(tmp, "appdata")
        home = os.path.join(tmp, "home")
        # O programa fica nove pastas abaixo de tmp: a busca de dados antigos olha as oito
        # pastas-pai do programa, e assim não sai da árvore temporária do teste.
        pasta_app = os.path.join(tmp, *"12345678", "programa")
        for p in (appdata, home, pasta_app):
            os.makedirs(p)
        ambiente = {k: v for k, v in os.environ.items() if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY")}
        ambiente.update({"APPDATA": appdata, "HOME": home, "QUILLORA_PASTA_APP": pasta_app})

        viu, saida = rodar(exe, ambiente, display, TITULO)
        if not viu:
            falhas.append("a janela principal não apareceu na primeira partida:\n" + saida)
        dados = os.path.join(appdata, "Quillora")
        for sub in ("", "recuperacao_senha", "perfis"):
            if not os.path.isdir(os.path.join(dados, sub)):
                falhas.append(f"pasta não criada: {os.path.join(dados, sub)}")
        antes = fotografia(appdata)

        viu, saida = rodar(exe, ambiente, display, TITULO)
        if not viu:
            falhas.append("a janela principal não apareceu na segunda partida:\n" + saida)
        depois = fotografia(appdata)
        if antes != depois:
            falhas.append(f"a segunda partida mudou a pasta de dados: {set(antes.items()) ^ set(depois.items())}")

        # Falha de verdade: outra pasta de dados, com uma pasta no lugar de usuarios.db.
        appdata_falha = os.path.join(tmp, "appdata_falha")
        os.makedirs(os.path.join(appdata_falha, "Quillora", "usuarios.db"))
        ambiente_falha = {**ambiente, "APPDATA": appdata_falha}
        viu, saida = rodar(exe, ambiente_falha, display, TITULO_ERRO)
        if not viu:
            falhas.append("o diálogo de erro não apareceu:\n" + saida)
        arquivo_erro = os.path.join(pasta_app, "erro_quillora.txt")
        if not os.path.isfile(arquivo_erro):
            log = os.path.join(appdata_falha, "Quillora", "quillora_migracao.log")
            conteudo = open(log, encoding="utf-8").read() if os.path.isfile(log) else "(sem log)"
            falhas.append("o arquivo de erro não foi gravado na pasta do programa; pasta: "
                          f"{os.listdir(pasta_app)}; log:\n{conteudo}\njanelas:\n{janelas(display)}")
        else:
            with open(arquivo_erro, encoding="utf-8") as f:
                texto = f.read()
            if "usuarios.db" not in texto or "Pilha de chamadas" not in texto:
                falhas.append("o arquivo de erro não traz a causa:\n" + texto)

        # APPDATA apontando para um arquivo: a pasta de dados não pode ser criada.
        bloqueio = os.path.join(tmp, "arquivo_no_lugar_da_pasta")
        with open(bloqueio, "w") as f:
            f.write("x")
        ambiente_sem_pasta = {**ambiente, "APPDATA": bloqueio}
        viu, saida = rodar(exe, ambiente_sem_pasta, display, TITULO_ERRO)
        if not viu:
            falhas.append("sem pasta de dados, o diálogo de erro não apareceu:\n" + saida)
        if f'"{TITULO}"' in janelas(display):
            falhas.append("sem pasta de dados, a janela do programa abriu mesmo assim")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(tmp, ignore_errors=True)

    for f in falhas:
        print("FALHA:", f)
    if not falhas:
        print("fumaça: janela vista duas vezes, pastas criadas e estáveis, falhas capturadas")
    return 1 if falhas else 0


if __name__ == "__main__":
    sys.exit(main())
