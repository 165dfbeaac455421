#!/usr/bin/env python3
"""Servidor HTTPS local para os testes e benchmarks de dados de mercado.

Gera, na pasta de trabalho, uma autoridade certificadora de teste, o certificado do servidor
(127.0.0.1 e localhost) assinado por ela e uma segunda autoridade que não assinou nada (para o
teste de certificado não confiável). Escuta em 127.0.0.1 numa porta livre, grava a porta em
<pasta>/porta e responde conforme <pasta>/rotas.json, relido a cada pedido:

  [{"host": "localhost", "caminho": "/v8/finance/chart/", "consulta": "range=5d",
    "status": 200, "arquivo": "yahoo_preco.json" | "corpo": "...", "atraso_ms": 0}]

A primeira rota que casa (host opcional, prefixo do caminho, trecho opcional da consulta) vale;
sem rota, 404. "{{BASE}}" no corpo vira https://<Host do pedido>. Cada pedido é anotado em
<pasta>/pedidos.log (uma linha JSON).
"""
import argparse
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def gerar_certificados(pasta):
    if os.path.exists(os.path.join(pasta, "servidor.pem")):
        return
    for nome in ("ca", "outra_ca"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", f"/CN=Teste {nome}",
                "-keyout", f"{nome}.key", "-out", f"{nome}.pem", cwd=pasta)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "servidor.key",
            "-out", "servidor.csr", cwd=pasta)
    with open(os.path.join(pasta, "ext.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl("x509", "-req", "-in", "servidor.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", "ext.cnf", "-out", "servidor.pem", cwd=pasta)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pasta", required=True)
    ap.add_argument("--dados", required=True)
    ap.add_argument("--atraso-ms", type=int, default=0)
    args = ap.parse_args()
    pasta = args.pasta
    gerar_certificados(pasta)
    trava = threading.Lock()

    class Tratador(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def do_GET(self):
            partes = urllib.parse.urlsplit(self.path)
            host = self.headers.get("Host", "")
            with trava:
                with open(os.path.join(pasta, "pedidos.log"), "a", encoding="utf-8") as f:
                    f.write(json.dumps({"host": host, "caminho": partes.path, "consulta": partes.query,
                                        "user_agent": self.headers.get("User-Agent", ""),
                                        "accept": self.headers.get("Accept", "")}) + "\n")
            try:
                with open(os.path.join(pasta, "rotas.json"), encoding="utf-8") as f:
                    rotas = json.load(f)
            except (OSError, ValueError):
                rotas = []
            nome_host = host.rsplit(":", 1)[0]
            for r in rotas:
                if "host" in r and r["host"] != nome_host:
                    continue
                if not partes.path.startswith(r.get("caminho", "")):
                    continue
                if r.get("consulta", "") not in partes.query:
                    continue
                atraso = r.get("atraso_ms", 0) + args.atraso_ms
                if atraso:
                    time.sleep(atraso / 1000.0)
                if "arquivo" in r:
                    with open(os.path.join(args.dados, r["arquivo"]), "rb") as f:
                        corpo = f.read()
                else:
                    corpo = r.get("corpo", "").encode("utf-8")
                corpo = corpo.replace(b"{{BASE}}", ("https://" + host).encode("ascii"))
                self.responder(r.get("status", 200), corpo, r.get("tipo", "application/json"))
                return
            if args.atraso_ms:
                time.sleep(args.atraso_ms / 1000.0)
            self.responder(404, b'{"erro": "sem rota"}', "application/json")

        def responder(self, status, corpo, tipo):
            try:
                self.send_response(status)
                self.send_header("Content-Type", tipo)
                self.send_header("Content-Length", str(len(corpo)))
                self.end_headers()
                self.wfile.write(corpo)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass

    servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Tratador)
    servidor.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(pasta, "servidor.pem"), os.path.join(pasta, "servidor.key"))
    servidor.socket = ctx.wrap_socket(servidor.socket, server_side=True)
    porta = servidor.server_address[1]
    temp = os.path.join(pasta, "porta.tmp")
    with open(temp, "w") as f:
        f.write(str(porta))
    os.replace(temp, os.path.join(pasta, "porta"))
    try:
        servidor.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
