// Extratos e faturas OFX de meses que se sobrepõem, lidos pelo registro dos importadores e gravados
// em lotes como a tela faz: o segundo mês só grava o que é novo, e desfazer o lote devolve a loja.
#include <fstream>
#include <string>
#include <vector>

#include "importadores/registro.h"
#include "loja_teste.h"

namespace quillora::teste {
namespace {

using importadores::Lancamento;

class ImportacaoOfx : public LojaTeste {
protected:
    std::filesystem::path gravar(const std::string& nome, const std::string& texto) {
        const auto caminho = pasta / nome;
        std::ofstream(caminho, std::ios::binary) << texto;
        return caminho;
    }
    // O que a tela faz com um arquivo confirmado: só os registros cujas chaves a loja ainda não tem.
    ResumoGravacao importar_novos(const std::filesystem::path& caminho, std::size_t& ja_importados) {
        const auto r = importadores::importar_arquivo(caminho);
        EXPECT_EQ(r.fonte, "ofx");
        std::vector<std::string> chaves;
        for (const auto& l : r.lancamentos) chaves.push_back(l.origem_import_id);
        const auto existentes = banco->verificar_duplicatas_import(chaves);
        std::vector<Lancamento> novos;
        for (const auto& l : r.lancamentos)
            if (!existentes.contains(l.origem_import_id)) novos.push_back(l);
        ja_importados = r.lancamentos.size() - novos.size();
        return banco->gravar_importacao(novos, r.fonte, caminho.filename().string());
    }
};

std::string extrato(const std::string& transacoes) {
    return "OFXHEADER:100\nDATA:OFXSGML\nCHARSET:1252\n\n<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<STMTRS>\n<BANKACCTFROM>\n"
           "<ACCTID>98765-4\n</BANKACCTFROM>\n<BANKTRANLIST>\n" +
           transacoes + "</BANKTRANLIST>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
}

std::string trn(const std::string& data, const std::string& valor, const std::string& fitid, const std::string& memo) {
    return "<STMTTRN>\n<DTPOSTED>" + data + "120000[-3:BRT]\n<TRNAMT>" + valor + "\n<FITID>" + fitid + "\n<MEMO>" +
           memo + "\n</STMTTRN>\n";
}

TEST_F(ImportacaoOfx, MesSeguinteSobrepostoSoGravaOQueENovo) {
    // Julho até o dia 31; agosto começa em 25/07 e repete quatro linhas, uma delas sem FITID (a
    // tarifa), que se acha pela chave calculada de data, descrição e valor.
    const auto julho = gravar("julho.ofx", extrato(trn("20260710", "-45,90", "J1", "PADARIA CENTRAL") +
                                                   trn("20260715", "3000.00", "J2", "PIX RECEBIDO SALARIO") +
                                                   trn("20260725", "-120.00", "J3", "PIX ENVIADO ALUGUEL") +
                                                   trn("20260728", "-60.00", "J4", "MERCADO BOM PRECO") +
                                                   trn("20260731", "-32.50", "", "TARIFA PACOTE")));
    const auto agosto = gravar("agosto.ofx", extrato(trn("20260725", "-120.00", "J3", "PIX ENVIADO ALUGUEL") +
                                                     trn("20260728", "-60.00", "J4", "MERCADO BOM PRECO") +
                                                     trn("20260731", "-32.50", "", "TARIFA PACOTE") +
                                                     trn("20260803", "-18.90", "A1", "APP TRANSPORTE") +
                                                     trn("20260805", "250.00", "A2", "PIX RECEBIDO ANA")));
    std::size_t repetidos = 0;
    const auto r1 = importar_novos(julho, repetidos);
    EXPECT_EQ(repetidos, 0u);
    EXPECT_EQ(r1.quantidade_despesas + r1.quantidade_movimentacoes, 5);

    const auto r2 = importar_novos(agosto, repetidos);
    EXPECT_EQ(repetidos, 3u);
    EXPECT_EQ(r2.quantidade_despesas, 1);       // APP TRANSPORTE
    EXPECT_EQ(r2.quantidade_movimentacoes, 1);  // PIX RECEBIDO ANA
    EXPECT_EQ(contar("despesas WHERE nome = 'TARIFA PACOTE'"), 1);
    EXPECT_EQ(contar("movimentacoes WHERE descricao = 'PIX ENVIADO ALUGUEL'"), 1);

    // Agosto de novo: nada a gravar. Desfeito o lote de agosto, as linhas dele voltam a ser novas.
    const auto r3 = importar_novos(agosto, repetidos);
    EXPECT_EQ(repetidos, 5u);
    EXPECT_EQ(r3.quantidade_despesas + r3.quantidade_movimentacoes, 0);
    banco->desfazer_importacao(r2.importacao_id);
    EXPECT_EQ(contar("despesas WHERE nome = 'APP TRANSPORTE'"), 0);
    importar_novos(agosto, repetidos);
    EXPECT_EQ(repetidos, 3u);
}

TEST_F(ImportacaoOfx, ParcelaDaFaturaSeguinteTomaOLugarDaProjetada) {
    // O FITID muda de uma fatura para a outra; é o grupo da compra que liga as parcelas.
    auto fatura = [&](const std::string& nome, const std::string& data, const std::string& parcela,
                      const std::string& fitid) {
        return gravar(nome,
                      "OFXHEADER:100\n<OFX><CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CCACCTFROM>"
                      "<ACCTID>5162********4321</CCACCTFROM><BANKTRANLIST>"
                      "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>" +
                          data + "<TRNAMT>-100.00<FITID>" + fitid + "<MEMO>GELADEIRA PARC " + parcela +
                          "</STMTTRN></BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>");
    };
    std::size_t repetidos = 0;
    const auto r1 = importar_novos(fatura("set.ofx", "20260905", "01/03", "S1"), repetidos);
    EXPECT_EQ(r1.quantidade_despesas, 1);
    EXPECT_EQ(r1.quantidade_estimadas, 2);
    const auto r2 = importar_novos(fatura("out.ofx", "20261005", "02/03", "O1"), repetidos);
    EXPECT_EQ(repetidos, 0u);
    EXPECT_EQ(r2.quantidade_reconciliadas, 1);
    EXPECT_EQ(r2.quantidade_despesas, 0);
    EXPECT_EQ(contar("despesas WHERE nome = 'GELADEIRA'"), 3);
    EXPECT_EQ(contar("despesas WHERE nome = 'GELADEIRA' AND estimado = 1"), 1);
}

}  // namespace
}  // namespace quillora::teste
