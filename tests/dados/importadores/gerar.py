#!/usr/bin/env python3
"""Gera os arquivos de exemplo dos importadores (rodar nesta pasta: python3 gerar.py).

Imitam o que os bancos exportam de verdade: marca de ordem de bytes, CRLF, Windows-1252 com
cabeçalhos acentuados, anos de dois dígitos, parcelas e finais de cartão nas descrições, linhas de
título e de total. Os bytes gravados são os que os testes leem; mudar aqui exige mudar os testes.
"""

NUBANK_FATURA = """date,title,amount
2026-08-01,Padaria Central,"12,50"
2026-08-03,Loja Centro - Parcela 2/3,"89,90"
2026-08-05,APP Transporte,"18,90"
2026-08-05,APP Transporte,"18,90"
2026-08-10,Pagamento recebido,"- 1.250,00"
2026-08-12,COMPRA ESTORNADA Loja X,"-45,00"
2026-08-15,Estorno de tarifa,"-9,90"

2026-08-18,iFood - NuPay - 3/3,"33,00"
2026-08-20,Mercado Bom Preço,"1.234"
2026-02-30,Data impossível,"10,00"
23/08/2026,Data no formato brasileiro,"5,00"
2026-08-23,Assinatura grátis,"0,00"
,Sem data,"1,00"
2026-08-22,Valor absurdo,"1.000.000.000.000,00"
"""

NUBANK_EXTRATO = """Data,Valor,Identificador,Descrição
01/08/2026,1500.25,66a1f0c2-0001,Crédito em conta
02/08/2026,-27.50,66a1f0c2-0002,Compra no débito - PADARIA 12
02/08/2026,-27.50,66a1f0c2-0003,Compra no débito - PADARIA 12
03/08/2026,-1000.00,66a1f0c2-0004,Aplicação RDB
04/08/26,-50.00,66a1f0c2-0005,Transferência enviada pelo Pix - Ana Souza - •••.123.456-•• - BCO XYZ (0001)
05/08/2026,12.00,66a1f0c2-0006,Ajuste misterioso do banco
31/02/2026,-5.00,66a1f0c2-0007,Compra no débito - DATA IMPOSSIVEL
06/08/2026,"-1.500,00",66a1f0c2-0008,Pagamento de fatura
07/08/2026,200.00,66a1f0c2-0009,"Transferência recebida
pelo Pix - Bruno"
"""

CAB_INTER = '"Descricao","Data","Cartao","Lançamento","Categoria","Tipo","Valor"'
NUM = "5300 **** **** 9876"


def linha_inter(data, desc, tipo, valor, cat=""):
    return f'"","{data}","{NUM}","{desc}","{cat}","{tipo}","{valor}"'


INTER = "\n".join([
    CAB_INTER,
    '"Cartão Principal","•••• •••• •••• 4321","","","","",""',
    '"Vencimento","15/09","","","","",""',
    '"","","","","","",""',
    linha_inter("26/08/2026", "APP*Transporte", "Compra à vista", "-R$ 25,90", "TRANSPORTE"),
    linha_inter("20/08/2026", "LOJA   ONLINE.COM", "Parcela 1/3", "-R$ 60,00", "COMPRAS"),
    linha_inter("10/08/2026", "PAGAMENTO FATURA", "Compra à vista", "R$ 1.200,00"),
    linha_inter("11/08/2026", "ESTORNO LOJA X", "Compra à vista", "R$ 45,00"),
    linha_inter("30/02/2026", "DATA RUIM", "Compra à vista", "-R$ 1,00"),
    linha_inter("12/08/26", "MERCADO", "Compra à vista", "-R$ 1.234"),
    linha_inter("13/08/2026", "TV 50", "Parcela 5/3", "-R$ 100,00"),
    linha_inter("14/08/2026", "---", "Compra à vista", "-R$ 5,00"),
    linha_inter("15/08/2026", "IOF", "Compra à vista", "R$ 0,00"),
    '"Total","","","","","","-R$ 1.234,56"',
]) + "\n"

# Fatura de dezembro que vence em janeiro, em Windows-1252 com CRLF (travessão só existe no 1252).
INTER_1252 = "\r\n".join([
    CAB_INTER,
    '"Cartão Principal","**** **** **** 8765","","","","",""',
    '"Vencimento","05/01","","","","",""',
    linha_inter("20/12/2026", "PADARIA SÃO JOÃO – CENTRO", "Compra à vista", "-R$ 32,10"),
    linha_inter("02/12/2026", "AÇOUGUE", "Parcela 2/4", "-R$ 80,00"),
]) + "\r\n"

# A mesma fatura Inter salva de novo por uma planilha, sem aspas: o cabeçalho passa a parecer o do
# extrato Nubank (tem Data, Valor e Descricao).
INTER_SEM_ASPAS = "\n".join([
    "Descricao,Data,Cartao,Lançamento,Categoria,Tipo,Valor",
    "Cartão Principal,•••• •••• •••• 4321,,,,,",
    "Vencimento,15/09,,,,,",
    ",26/08/2026,5300 **** **** 9876,APP*Transporte,TRANSPORTE,Compra à vista,-R$ 25",
    ",20/08/2026,5300 **** **** 9876,LOJA ONLINE,COMPRAS,Parcela 1/3,-R$ 60",
]) + "\n"

# Extrato só de compras no débito: tudo vira despesa paga, nada é movimentação da conta.
NUBANK_EXTRATO_SO_DEBITO = """Data,Valor,Identificador,Descrição
01/08/2026,-27.50,77b2e0d1-0001,Compra no débito - PADARIA 12
03/08/2026,-120.00,77b2e0d1-0002,Compra no débito - MERCADO BOM
05/08/2026,-15.90,77b2e0d1-0003,Compra no débito - FARMACIA
"""


def gravar(nome, dados):
    with open(nome, "wb") as f:
        f.write(dados)


gravar("Nubank_2026-09-08.csv", NUBANK_FATURA.encode("utf-8"))
gravar("NU_extrato_agosto.csv", b"\xef\xbb\xbf" + NUBANK_EXTRATO.replace("\n", "\r\n").encode("utf-8"))
gravar("NU_extrato_so_debito.csv", NUBANK_EXTRATO_SO_DEBITO.encode("utf-8"))
gravar("NU_extrato_utf16.csv", NUBANK_EXTRATO.encode("utf-16"))  # com marca, little-endian
gravar("fatura_inter_agosto.csv", INTER.encode("utf-8"))
gravar("fatura_inter_dezembro_1252.csv", INTER_1252.encode("cp1252"))
gravar("fatura_inter_sem_aspas.csv", INTER_SEM_ASPAS.encode("utf-8"))

# ZIP mínimo com as partes de uma planilha, semente do alvo de fuzzing do ZIP.
import io
import zipfile

buf = io.BytesIO()
MEMBROS = [
    ("[Content_Types].xml", '<?xml version="1.0"?><Types/>'),
    ("xl/workbook.xml", "<workbook><sheets/></workbook>"),
    ("xl/_rels/workbook.xml.rels", '<Relationships><Relationship Target="worksheets/sheet1.xml"/></Relationships>'),
    ("xl/worksheets/sheet1.xml", "<worksheet>" + "<row/>" * 200 + "</worksheet>"),
]
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
    for nome, texto in MEMBROS:  # data fixa: o arquivo gerado é sempre o mesmo
        z.writestr(zipfile.ZipInfo(nome, date_time=(2026, 1, 1, 0, 0, 0)), texto, zipfile.ZIP_DEFLATED)
gravar("zip_minimo.zip", buf.getvalue())
