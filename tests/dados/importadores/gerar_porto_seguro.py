#!/usr/bin/python3
"""Gera as planilhas de exemplo da fatura Porto Seguro (rodar nesta pasta:
/usr/bin/python3 gerar_porto_seguro.py, que precisa do python3-openpyxl do Debian).

Escritas pelo python3-openpyxl, como o banco entrega: a aba "Por cartão" (os mesmos lançamentos
agrupados por cartão, que não deve ser lida) antes da "Por Fatura"; na "Por Fatura", linhas de
título no topo, um bloco por mês aberto pela linha "Total" com o vencimento, o pagamento logo
abaixo dele, os subtotais de cada cartão (o titular e um adicional), parcelas nas colunas D e E e
linhas em branco entre os meses. Os bytes gravados são os que os testes leem; mudar aqui exige
mudar os testes.

- porto_seguro_fatura.xlsx: a fatura de dois meses, com os defeitos que um arquivo real traz
  (data em texto, data que não existe, linha sem data, valor absurdo, parcela "5/3").
- porto_seguro_resumo.xlsx: abas "Capa", "Resumo por fatura 2026" e "Por Fatura": vale a primeira
  que tem "por fatura" no nome.
- porto_seguro_por_cartao.xlsx: só a aba "Por cartão".
"""
import datetime
import os

import openpyxl

AQUI = os.path.dirname(os.path.abspath(__file__))
D = datetime.date
DATA = "dd/mm/yyyy"
DINHEIRO = "#,##0.00"


def escrever(ws, linhas):
    """Cada linha é uma tupla (A, B, C, D, E); None deixa a célula vazia."""
    for n, valores in enumerate(linhas, start=1):
        for col, v in enumerate(valores, start=1):
            if v is None:
                continue
            cel = ws.cell(row=n, column=col, value=v)
            if isinstance(v, datetime.date):
                cel.number_format = DATA
            elif col == 3 and isinstance(v, (int, float)):
                cel.number_format = DINHEIRO


POR_FATURA = [
    ("Porto Seguro Cartões", None, None, None, None),
    ("Cliente: MARIA S SILVA", None, None, None, None),
    ("Emitido em 05/09/2026", None, None, None, None),
    (None, None, None, None, None),
    (D(2026, 8, 5), "Total", 450.00, "Parcela", "Quantidade"),  # linha 5
    (D(2026, 7, 28), "Pagamento", -1200.00, None, None),
    (None, "Subtotal - Cartão 1234", 450.00, None, None),
    (D(2026, 7, 10), "POSTO 24/7", 150.00, None, None),
    (D(2026, 7, 12), "LOJA DE MOVEIS", 300.00, 2, 10),
    (None, None, None, None, None),  # linha 10
    (D(2026, 9, 5), "Total", 1103.90, "Parcela", "Quantidade"),
    (D(2026, 8, 27), "PAGAMENTO", -450.00, None, None),
    (None, "Subtotal - cartão 1234", 407.80, None, None),
    (D(2026, 8, 10), "anuidade", 35.00, None, None),
    (D(2026, 8, 12), "LOJA DE MOVEIS", 300.00, 3, 10),  # linha 15
    (D(2026, 8, 15), "APP TRANSPORTE", 18.90, None, None),
    (D(2026, 8, 15), "APP TRANSPORTE", 18.90, None, None),
    (D(2026, 8, 16), "COMPRA ESTORNADA LOJA X", -45.00, None, None),
    (None, "Subtotal - CARTÃO 5678", 141.10, None, None),
    (D(2026, 8, 18), "FARMACIA POPULAR", 42.10, None, None),  # linha 20
    ("21/08/26", "PADARIA DO BAIRRO", "R$ 12,50", None, None),
    ("31/02/2026", "DATA IMPOSSIVEL", 10.00, None, None),
    (None, "SEM DATA", 5.00, None, None),
    (D(2026, 8, 22), "VALOR ABSURDO", 10000000000000.00, None, None),
    (D(2026, 8, 23), "CURSO ONLINE", 99.00, 5, 3),  # linha 25
    (D(2026, 8, 24), "LIVRARIA", "abc", None, None),
]

# Os mesmos lançamentos de agosto, agrupados por cartão: ler esta aba duplicaria tudo.
POR_CARTAO = [
    ("Porto Seguro Cartões", None, None, None, None),
    (None, "Cartão 1234", None, None, None),
    (D(2026, 8, 10), "anuidade", 35.00, None, None),
    (D(2026, 8, 12), "LOJA DE MOVEIS", 300.00, 3, 10),
    (None, "Cartão 5678", None, None, None),
    (D(2026, 8, 18), "FARMACIA POPULAR", 42.10, None, None),
]


def fatura():
    wb = openpyxl.Workbook()
    escrever(wb.active, POR_CARTAO)
    wb.active.title = "Por cartão"
    escrever(wb.create_sheet("Por Fatura"), POR_FATURA)
    wb.save(os.path.join(AQUI, "porto_seguro_fatura.xlsx"))


def resumo():
    wb = openpyxl.Workbook()
    wb.active.title = "Capa"
    wb.active["A1"] = "Resumo das faturas"
    escrever(
        wb.create_sheet("Resumo por fatura 2026"),
        [
            (D(2026, 10, 5), "Total", 80.00, "Parcela", "Quantidade"),
            (None, "Subtotal - cartão 4321", 80.00, None, None),
            (D(2026, 9, 20), "MERCADO", 80.00, None, None),
        ],
    )
    escrever(wb.create_sheet("Por Fatura"), [(D(2026, 9, 21), "NAO DEVE SER LIDA", 1.00, None, None)])
    wb.save(os.path.join(AQUI, "porto_seguro_resumo.xlsx"))


def por_cartao():
    wb = openpyxl.Workbook()
    escrever(wb.active, POR_CARTAO)
    wb.active.title = "Por cartão"
    wb.save(os.path.join(AQUI, "porto_seguro_por_cartao.xlsx"))


if __name__ == "__main__":
    fatura()
    resumo()
    por_cartao()
