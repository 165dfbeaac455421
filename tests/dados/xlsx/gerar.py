#!/usr/bin/python3
"""Gera as planilhas de teste do leitor de xlsx. Roda uma vez; os .xlsx ficam no repositório.

    /usr/bin/python3 tests/dados/xlsx/gerar.py          (precisa de python3-openpyxl e, para o
                                                        arquivo do LibreOffice, de soffice)

- openpyxl_extrato.xlsx: escrito pelo openpyxl; a tabela está na segunda aba, com datas em
  formatos próprios, data e hora, booleanos, células vazias e uma linha esparsa.
- libreoffice_fatura.xlsx: uma planilha ODF plana convertida pelo LibreOffice; traz fórmulas com
  o resultado guardado, datas, booleano e textos compartilhados.
- manual_variado.xlsx: montado byte a byte para o que os dois programas não escrevem: textos em
  linha e com trechos formatados, prefixo de namespace, linhas e células sem referência,
  erro, resultado de fórmula em texto, partes em caminhos fora do padrão.
- manual_1904.xlsx: o sistema de datas de 1904 e os seriais em torno do 29/02/1900 inexistente.
- hostis: caminho que sobe para fora do pacote, membro que mente o tamanho, entidade declarada.
"""
import datetime
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile

import openpyxl

AQUI = os.path.dirname(os.path.abspath(__file__))


def openpyxl_extrato():
    wb = openpyxl.Workbook()
    capa = wb.active
    capa.title = "Capa"
    capa["A1"] = "Banco Exemplo S.A."
    capa["A2"] = "Extrato gerado em 05/09/2026"
    ws = wb.create_sheet("Lançamentos")
    ws.append(["Data", "Descrição", "Valor", "Conciliado", "Data e hora"])
    linhas = [
        (datetime.date(2026, 8, 10), "Mercado Pão & Cia", -152.37, True, datetime.datetime(2026, 8, 10, 14, 30, 5)),
        (datetime.date(2026, 8, 11), "PIX recebido — João", 1200.0, False, datetime.datetime(2026, 8, 11, 0, 0, 0)),
        (datetime.date(2026, 8, 12), None, 0.1, None, None),
    ]
    for i, (d, desc, v, b, dh) in enumerate(linhas, start=2):
        ws.cell(row=i, column=1, value=d).number_format = "dd/mm/yyyy"
        if desc is not None:
            ws.cell(row=i, column=2, value=desc)
        ws.cell(row=i, column=3, value=v).number_format = '#,##0.00 "R$"'
        if b is not None:
            ws.cell(row=i, column=4, value=b)
        if dh is not None:
            ws.cell(row=i, column=5, value=dh).number_format = "dd/mm/yyyy hh:mm:ss"
    # Linha esparsa: só as colunas B e E, três linhas abaixo.
    ws["B8"] = "linha esparsa"
    ws["E8"] = 42
    # Formato de data com texto entre aspas e colchetes: ainda é data.
    ws["A9"] = datetime.date(2026, 12, 31)
    ws["A9"].number_format = '[$-416]d" de "mmmm" de "yyyy'
    # Formato monetário com "R$" entre colchetes: não é data.
    ws["C9"] = 45000
    ws["C9"].number_format = '[$R$-416] #,##0.00'
    wb.save(os.path.join(AQUI, "openpyxl_extrato.xlsx"))


FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <number:date-style style:name="N1"><number:day number:style="long"/><number:text>/</number:text>
   <number:month number:style="long"/><number:text>/</number:text><number:year number:style="long"/></number:date-style>
  <style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="Resumo">
   <table:table-row><table:table-cell office:value-type="string"><text:p>Fatura do cartão</text:p></table:table-cell></table:table-row>
  </table:table>
  <table:table table:name="Por Fatura">
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>Data</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Descrição</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Valor</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Dobro</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Ok</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="2026-09-05"><text:p>05/09/2026</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>anuidade</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="35.5"><text:p>35,5</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[.C2]*2" office:value-type="float" office:value="71"><text:p>71</text:p></table:table-cell>
    <table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>VERDADEIRO</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="2026-09-06"><text:p>06/09/2026</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>anuidade</text:p></table:table-cell>
    <table:table-cell/>
    <table:table-cell table:formula="of:=[.B3]&amp;&quot; extra&quot;" office:value-type="string" office:string-value="anuidade extra"><text:p>anuidade extra</text:p></table:table-cell>
   </table:table-row>
  </table:table>
 </office:spreadsheet></office:body>
</office:document>
"""


def libreoffice_fatura():
    if not shutil.which("soffice"):
        print("soffice ausente: libreoffice_fatura.xlsx não foi refeito")
        return
    with tempfile.TemporaryDirectory() as tmp:
        fonte = os.path.join(tmp, "libreoffice_fatura.fods")
        with open(fonte, "w", encoding="utf-8") as f:
            f.write(FODS)
        perfil = "file://" + os.path.join(tmp, "perfil")
        subprocess.run(["soffice", "-env:UserInstallation=" + perfil, "--headless", "--convert-to", "xlsx",
                        "--outdir", tmp, fonte], check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(tmp, "libreoffice_fatura.xlsx"), AQUI)


CT = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
      'content-types"><Default Extension="xml" ContentType="application/xml"/></Types>')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def rels(itens):
    corpo = "".join('<Relationship Id="%s" Type="%s" Target="%s"/>' % i for i in itens)
    return ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
            'package/2006/relationships">' + corpo + "</Relationships>")


def manual(nome, membros):
    with zipfile.ZipFile(os.path.join(AQUI, nome), "w", zipfile.ZIP_DEFLATED) as z:
        for n, conteudo in membros:
            z.writestr(n, conteudo)


def manual_variado():
    # Pasta de trabalho num caminho fora do padrão, com prefixo "x:" e abas apontadas por caminhos
    # relativos com "." e "..".
    pasta = ('<?xml version="1.0" encoding="UTF-8"?><x:workbook xmlns:x="http://schemas.openxmlformats.org/'
             'spreadsheetml/2006/main" xmlns:rel="%s"><x:sheets>'
             '<x:sheet name="Notas &amp; avisos" sheetId="1" rel:id="rA"/>'
             '<x:sheet name="Dados" sheetId="2" rel:id="rB"/>'
             '</x:sheets></x:workbook>' % REL)
    textos = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/'
              '2006/main" count="3" uniqueCount="3">'
              '<si><t>simples</t></si>'
              '<si><r><rPr><b/></rPr><t>nega</t></r><r><t xml:space="preserve">do </t></r><r><t>junto</t></r>'
              '<rPh sb="0" eb="1"><t>FONETICA</t></rPh></si>'
              '<si><t>quebra_x000D_linha e _x005F_x000D_ literal</t></si>'
              '</sst>')
    estilos = ('<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/'
               'spreadsheetml/2006/main"><numFmts count="2">'
               '<numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd"/>'
               '<numFmt numFmtId="165" formatCode="&quot;dia&quot; 0"/></numFmts>'
               '<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/>'
               '<xf numFmtId="20"/></cellXfs></styleSheet>')
    aba_notas = ('<?xml version="1.0" encoding="UTF-8"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/'
                 'spreadsheetml/2006/main"><x:sheetData><x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c>'
                 '</x:row></x:sheetData></x:worksheet>')
    aba_dados = ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/'
                 'spreadsheetml/2006/main"><dimension ref="A1:D9"/><sheetData>'
                 # Linha 1 sem atributo r e células sem referência: A, B, C, D.
                 '<row><c t="inlineStr"><is><t>em linha</t></is></c>'
                 '<c t="inlineStr"><is><r><t>ri</t></r><r><rPr><i/></rPr><t>co</t></r></is></c>'
                 '<c t="s"><v>1</v></c><c t="s"><v>2</v></c></row>'
                 # Linha 2 (sem r, vem depois da 1): erro, fórmula de texto, booleano, fórmula sem valor.
                 '<row><c t="e"><f>1/0</f><v>#DIV/0!</v></c><c t="str"><f>A1&amp;"!"</f><v>em linha!</v></c>'
                 '<c t="b"><v>0</v></c><c><f>SUM(Z1:Z9)</f></c></row>'
                 # Linha 5: datas por formato embutido e próprio, número com "dia" entre aspas, hora.
                 '<row r="5"><c r="A5" s="1"><v>46270</v></c><c r="B5" s="2"><v>46270.75</v></c>'
                 '<c r="C5" s="3"><v>7</v></c><c r="D5" s="4"><v>0.6041666666666666</v></c></row>'
                 # Linha 7: só D, com estilo vazio antes; a linha 6 não existe.
                 '<row r="7"><c r="A7" s="1"/><c r="D7"><v>-1.5E-3</v></c></row>'
                 # Linha 9: uma data ISO gravada como texto tipado e um número negativo.
                 '<row r="9"><c r="A9" t="d"><v>2026-02-28T08:15:00</v></c><c r="B9"><v>-10</v></c></row>'
                 '</sheetData><mergeCells count="0"/></worksheet>')
    manual("manual_variado.xlsx", [
        ("[Content_Types].xml", CT),
        ("_rels/.rels", rels([("r1", REL + "/officeDocument", "/livro/pasta.xml")])),
        ("livro/pasta.xml", pasta),
        ("livro/_rels/pasta.xml.rels", rels([
            ("rA", REL + "/worksheet", "./abas/notas.xml"),
            ("rB", REL + "/worksheet", "abas/../abas/dados.xml"),
            ("rS", REL + "/sharedStrings", "textos.xml"),
            ("rE", REL + "/styles", "estilos.xml"),
        ])),
        ("livro/abas/notas.xml", aba_notas),
        ("livro/abas/dados.xml", aba_dados),
        ("livro/textos.xml", textos),
        ("livro/estilos.xml", estilos),
    ])


def livro_padrao(nome, aba, textos=None, pasta_extra="", rels_extra=None, estilos=None):
    pasta = ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/'
             'spreadsheetml/2006/main" xmlns:r="%s">%s<sheets><sheet name="Planilha1" sheetId="1" r:id="rId1"/>'
             '</sheets></workbook>' % (REL, pasta_extra))
    itens = [("rId1", REL + "/worksheet", "worksheets/sheet1.xml")] + (rels_extra or [])
    membros = [
        ("[Content_Types].xml", CT),
        ("_rels/.rels", rels([("r1", REL + "/officeDocument", "xl/workbook.xml")])),
        ("xl/workbook.xml", pasta),
        ("xl/_rels/workbook.xml.rels", rels(itens)),
        ("xl/worksheets/sheet1.xml", aba),
    ]
    if textos is not None:
        membros.append(("xl/sharedStrings.xml", textos))
    if estilos is not None:
        membros.append(("xl/styles.xml", estilos))
    manual(nome, membros)


def manual_1904():
    estilos = ('<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
               '<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>')
    aba = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
           '<row r="1"><c r="A1" s="1"><v>0</v></c><c r="B1" s="1"><v>44808</v></c></row>'
           '</sheetData></worksheet>')
    livro_padrao("manual_1904.xlsx", aba, pasta_extra='<workbookPr date1904="1"/>', estilos=estilos)
    aba = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
           '<row r="1"><c r="A1" s="1"><v>1</v></c><c r="B1" s="1"><v>59</v></c><c r="C1" s="1"><v>60</v></c>'
           '<c r="D1" s="1"><v>61</v></c><c r="E1" s="1"><v>2958465</v></c><c r="F1" s="1"><v>2958466</v></c>'
           '<c r="G1" s="1"><v>-3</v></c></row></sheetData></worksheet>')
    livro_padrao("manual_1900_bordas.xlsx", aba, estilos=estilos)


def hostis():
    aba = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
           '<row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>')
    # A tabela de textos é apontada por um caminho que sobe acima da raiz do pacote.
    livro_padrao("hostil_fuga.xlsx", aba, textos="<sst/>",
                 rels_extra=[("rS", REL + "/sharedStrings", "../../../etc/passwd")])
    # Uma entidade declarada no DTD não pode ser expandida.
    textos = ('<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY e "EXPANDIDO"><!ENTITY f SYSTEM "file:///etc/passwd">]>'
              '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>a&e;&f;b</t></si></sst>')
    livro_padrao("hostil_entidade.xlsx", aba, textos=textos)
    # A aba infla 4 MB, mas o ZIP declara 100 bytes descomprimidos.
    linha = '<row><c t="inlineStr"><is><t>%s</t></is></c></row>' % ("x" * 200)
    aba_grande = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' +
                  linha * (4 * 1024 * 1024 // len(linha)) + '</sheetData></worksheet>')
    nome = os.path.join(AQUI, "hostil_tamanho_mentido.xlsx")
    livro_padrao("hostil_tamanho_mentido.xlsx", aba_grande)
    mentir_tamanho(nome, "xl/worksheets/sheet1.xml", 100)


def mentir_tamanho(caminho, membro, declarado):
    """Troca o tamanho descomprimido do membro no cabeçalho local e no diretório central."""
    with open(caminho, "rb") as f:
        dados = bytearray(f.read())
    with zipfile.ZipFile(caminho) as z:
        info = z.getinfo(membro)
    local = info.header_offset
    assert dados[local:local + 4] == b"PK\x03\x04"
    struct.pack_into("<I", dados, local + 22, declarado)
    central = dados.find(b"PK\x01\x02")
    while central >= 0:
        tam_nome = struct.unpack_from("<H", dados, central + 28)[0]
        if dados[central + 46:central + 46 + tam_nome] == membro.encode():
            struct.pack_into("<I", dados, central + 24, declarado)
        central = dados.find(b"PK\x01\x02", central + 4)
    with open(caminho, "wb") as f:
        f.write(dados)


if __name__ == "__main__":
    openpyxl_extrato()
    libreoffice_fatura()
    manual_variado()
    manual_1904()
    hostis()
