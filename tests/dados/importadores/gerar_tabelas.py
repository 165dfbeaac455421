#!/usr/bin/env python3
"""Gera as tabelas de exemplo do importador genérico (rodar nesta pasta com o python3 do sistema, que tem o python3-openpyxl: /usr/bin/python3 gerar_tabelas.py).

Imitam extratos e faturas exportados por bancos sem importador próprio: linhas de título antes do
cabeçalho, "SALDO ANTERIOR" e saldo do dia, colunas separadas de débito e crédito, "1.234,56",
Windows-1252 com cabeçalhos acentuados, marca de ordem de bytes, CRLF, anos de dois dígitos, datas
com hora, parcela e final do cartão na descrição. A planilha é escrita pelo python3-openpyxl, com a
tabela na segunda aba. Os bytes gravados são os que os testes leem; mudar aqui exige mudar os testes.
"""
import datetime

EXTRATO_1252 = "\r\n".join([
    "Banco Exemplo S.A.;;;;;",
    "Extrato de conta corrente - agência 0001 conta 12345-6;;;;;",
    "Período: 01/08/2026 a 31/08/2026;;;;;",
    "",
    "Data Lançamento;Histórico;Documento;Débito;Crédito;Saldo",
    "31/07/2026;SALDO ANTERIOR;;;;2.000,00",
    "01/08/2026;TARIFA PACOTE SERVIÇOS;000000;32,90;;1.967,10",
    "01/08/2026;IOF;000000;1,23;;1.965,87",
    "02/08/26;PIX RECEBIDO JOÃO;884421;;1.234,56;3.200,43",
    "02/08/26;SALDO DO DIA;;;;3.200,43",
    "03/08/2026 10:15;PADARIA CENTRAL;551200;12,50;;3.187,93",
    "03/08/2026 10:15;PADARIA CENTRAL;551201;12,50;;3.175,43",
    "31/02/2026;DATA IMPOSSÍVEL;551202;5,00;;3.170,43",
    "04/08/2026;DEPÓSITO EM DINHEIRO;551203;;1.234;4.404,43",
    "05/08/2026;VALOR ABSURDO;551204;1.000.000.000.000,00;;0,00",
    "06/08/2026;SEM VALOR;551205;;;4.404,43",
    "Os lançamentos acima estão sujeitos a confirmação.;;;;;",
    "",
]).encode("cp1252")

FATURA_BOM = ("\ufeff" + "\r\n".join([
    "Fatura do cartão - vencimento 10/09/2026",
    "",
    "Data,Descrição,Parcela,Valor",
    '05/08/2026,APP TRANSPORTE final 4321,,"R$ 18,90"',
    '05/08/2026,APP TRANSPORTE final 4321,,"R$ 18,90"',
    '06/08/2026,LOJA CENTRO,2 de 3,"R$ 89,90"',
    '07/08/2026,MERCADO BOM PREÇO - Parcela 1/4,,"1.234,56"',
    '08/08/2026,PAGAMENTO RECEBIDO,,"-R$ 1.250,00"',
    '09/08/2026,COMPRA ESTORNADA LOJA X,,"R$ -45,00"',
    '10/08/2026,AJUSTE A FAVOR,,"10,00-"',
    '11/08/2026,OUTRO AJUSTE,,"(10,00)"',
    '12/08/2026,ANUIDADE,,"R$ 20,00"',
    '13/08/2026,LIVRARIA,5/3,"R$ 40,00"',
    '29/02/2026,ANO NÃO BISSEXTO,,"R$ 1,00"',
    '14/08/2026,VALOR ESTRANHO,,"12a"',
    'Total da fatura,,,"R$ 1.234,56"',
    "",
]) ).encode("utf-8")

# Extrato sem colunas de débito, crédito ou saldo: só os sinais dizem que é conta, não cartão.
EXTRATO_SEM_SALDO = "\n".join([
    "data;lancamento;valor",
    "01/08/2026;PADARIA CENTRAL;-12,50",
    "02/08/2026;FARMACIA;-30,00",
    "03/08/2026;SALARIO EMPRESA X;3.000,00",
    "04/08/2026;POSTO DE GASOLINA;-150,00",
    "",
]).encode("utf-8")


def gravar(nome, dados):
    with open(nome, "wb") as f:
        f.write(dados)


def planilha():
    import openpyxl

    wb = openpyxl.Workbook()
    capa = wb.active
    capa.title = "Capa"
    capa["A1"] = "Relatório de movimentações"
    capa["A3"] = "Cliente"
    capa["B3"] = "Maria Souza"
    capa["A4"] = "Gerado em"
    capa["B4"] = datetime.datetime(2026, 9, 1, 8, 30)

    aba = wb.create_sheet("Lançamentos")
    aba.append(["Banco Exemplo - movimentações"])
    aba.append([])
    aba.append(["Data", "Descrição", "Valor (R$)", "Cartão"])
    aba.append([datetime.date(2026, 8, 1), "SUPERMERCADO", 250.4, "Final 9876"])
    aba.append([datetime.datetime(2026, 8, 2, 14, 30), "Pix enviado Ana", -80, None])
    aba.append(["05/08/26", "Rendimento poupança", "1.234,56", None])
    aba.append([None, None, None, None])
    aba.append([datetime.date(2026, 8, 6), "Subtotal", 1405.0, None])
    aba.append([datetime.date(2026, 8, 7), "FARMACIA", 1e13, None])
    for linha in aba.iter_rows(min_row=4, max_col=1):
        for c in linha:
            if isinstance(c.value, datetime.datetime):
                c.number_format = "dd/mm/yyyy hh:mm"
            elif isinstance(c.value, datetime.date):
                c.number_format = "dd/mm/yyyy"
    wb.save("tabela_segunda_aba.xlsx")


if __name__ == "__main__":
    gravar("extrato_banco_1252.csv", EXTRATO_1252)
    gravar("fatura_generica_bom.csv", FATURA_BOM)
    gravar("extrato_sem_saldo.csv", EXTRATO_SEM_SALDO)
    planilha()
