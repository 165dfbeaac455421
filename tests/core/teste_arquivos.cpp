// Renomeação durável: o arquivo novo toma o lugar do antigo inteiro, e uma falha não toca no destino.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "comum/pasta_temp.h"
#include "core/arquivos.h"
#include "core/avisos_partida.h"
#include "core/caminhos.h"

namespace quillora {
namespace {

namespace fs = std::filesystem;

std::string ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(RenomearDuravel, SubstituiInteiroEFalhaSemTocarNoDestino) {
    teste::PastaTemp pasta("ql_arquivos");
    const fs::path destino = pasta / "financeiro_casa.db";
    std::ofstream(destino, std::ios::binary) << "antigo";
    const fs::path temp = pasta / "financeiro_casa.db.copiando_00000000";
    std::ofstream(temp, std::ios::binary) << std::string(100000, 'n');
    renomear_duravel(temp, destino);
    EXPECT_EQ(ler(destino), std::string(100000, 'n'));
    EXPECT_FALSE(fs::exists(temp));
    // Origem ausente: erro, destino intacto.
    EXPECT_THROW(renomear_duravel(pasta / "nao_existe", destino), fs::filesystem_error);
    EXPECT_EQ(ler(destino).size(), 100000U);
    EXPECT_THROW(sincronizar_arquivo(pasta / "nao_existe"), fs::filesystem_error);
}

// A trava de um temporário: enquanto alguém a segura, outra tentativa falha; solta, fica livre.
TEST(TravaArquivo, SoUmDonoPorVezEArquivoAusenteNaoTrava) {
    teste::PastaTemp pasta("ql_trava");
    const fs::path arquivo = pasta / "financeiro.db.importando_0123456789ab";
    std::ofstream(arquivo) << "x";
    auto dono = TravaArquivo::tentar(arquivo);
    ASSERT_TRUE(dono);
    EXPECT_FALSE(TravaArquivo::tentar(arquivo));
    // O dono continua lendo e escrevendo o arquivo normalmente.
    std::ofstream(arquivo, std::ios::app) << "y";
    EXPECT_EQ(ler(arquivo), "xy");
    dono.reset();
    EXPECT_TRUE(TravaArquivo::tentar(arquivo));
    EXPECT_FALSE(TravaArquivo::tentar(pasta / "nao_existe"));
}

// Avisos com quebras de linha, tabulações e barras voltam iguais, na ordem, e uma vez só.
TEST(AvisosPartida, VoltamIguaisNaOrdemEUmaVez) {
    teste::PastaTemp pasta("ql_avisos");
    const Caminhos c = Caminhos::em(pasta.caminho(), pasta / "dados");
    EXPECT_TRUE(retirar_avisos_partida(c).empty());
    const AvisoPartida a{"Título\tcom tab", "Linha 1\nC:\\Users\\ana\\usuarios.db\n\\n literal"};
    const AvisoPartida b{"Outro", ""};
    registrar_aviso_partida(c, a);
    registrar_aviso_partida(c, b);
    const auto lidos = retirar_avisos_partida(c);
    ASSERT_EQ(lidos.size(), 2U);
    EXPECT_EQ(lidos[0].titulo, a.titulo);
    EXPECT_EQ(lidos[0].texto, a.texto);
    EXPECT_EQ(lidos[1].titulo, b.titulo);
    EXPECT_TRUE(retirar_avisos_partida(c).empty());
}

}  // namespace
}  // namespace quillora
