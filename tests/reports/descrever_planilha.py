#!/usr/bin/python3
"""Descreve uma planilha xlsx em JSON, lida pelo openpyxl (um leitor que não é o do programa).

Uso: descrever_planilha.py ARQUIVO.xlsx

Sai um objeto {"abas": [...]} com, por aba: nome, painel congelado, larguras das colunas
usadas, altura da linha 1 e as células com valor ou estilo (valor, tipo, formato numérico,
preenchimento, fonte e borda). Os testes de src/reports comparam o que precisam.
"""
import json
import sys
import warnings

import openpyxl
from openpyxl.utils import get_column_letter


def cor(c):
    if c is None or c.rgb is None or not isinstance(c.rgb, str):
        return None
    return c.rgb[-6:].upper()


def celula(c):
    v = c.value
    tipo = "vazia" if v is None else ("numero" if isinstance(v, (int, float)) and not isinstance(v, bool) else "texto")
    preenchimento = None
    if c.fill is not None and c.fill.fill_type == "solid":
        preenchimento = cor(c.fill.fgColor)
    f = c.font
    return {
        "linha": c.row,
        "coluna": c.column,
        "valor": v if tipo != "texto" else str(v),
        "tipo": tipo,
        "formato": c.number_format,
        "fundo": preenchimento,
        "negrito": bool(f.b),
        "italico": bool(f.i),
        "tamanho": float(f.sz) if f.sz is not None else None,
        "cor": cor(f.color),
        "borda": c.border.left.style if c.border is not None and c.border.left is not None else None,
        "cor_borda": cor(c.border.left.color) if c.border is not None and c.border.left is not None else None,
        "centro": c.alignment.horizontal == "center" and c.alignment.vertical == "center",
        "quebra": bool(c.alignment.wrap_text),
    }


def main():
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # um aviso do leitor é um defeito do arquivo
        wb = openpyxl.load_workbook(sys.argv[1])
    abas = []
    for ws in wb.worksheets:
        celulas = []
        for linha in ws.iter_rows():
            for c in linha:
                if c.value is not None or c.has_style:
                    celulas.append(celula(c))
        larguras = {}
        for i in range(1, ws.max_column + 1):
            d = ws.column_dimensions.get(get_column_letter(i))
            if d is not None and d.width is not None:
                larguras[str(i)] = d.width
        altura = ws.row_dimensions[1].height if 1 in ws.row_dimensions else None
        abas.append({
            "nome": ws.title,
            "congelado": ws.freeze_panes,
            "larguras": larguras,
            "altura_linha1": altura,
            "max_linha": ws.max_row,
            "celulas": celulas,
        })
    json.dump({"abas": abas}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
