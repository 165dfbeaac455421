// Registro importado, conferências de arquivo, limpeza de texto, valores, parcelas e chaves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>

#include "comum/pasta_temp.h"
#include "importadores/apoio.h"
#include "importadores/base.h"

using namespace quillora::importadores;
using quillora::teste::gravar_arquivo;
using quillora::teste::mensagem_de;
using quillora::teste::PastaTemp;

TEST(ValidarArquivo, TamanhoNoLimiteEntraEAcimaRecusa) {
    PastaTemp pasta;
    const auto exato = pasta / "exato.csv";
    gravar_arquivo(exato, "");
    // resize_file grows the empty file to exactly 15728640 bytes, so no large content has to be
    // written. The limit is inclusive.
    std::filesystem::resize_file(exato, 15u * 1048576u);
    EXPECT_NO_THROW(validar_arquivo_generico(exato, {".csv"}));

    const auto grande = pasta / "grande.csv";
    gravar_arquivo(grande, "");
    // 16777216 is 16 times 1048576, which gives the "16.0 MB" in the message: sizes are shown in
    // binary megabytes.
    std::filesystem::resize_file(grande, 16777216u);
    EXPECT_EQ(mensagem_de([&] { validar_arquivo_generico(grande, {".csv"}); }),
              "Arquivo tem 16.0 MB, acima do limite de 15 MB para importação de fatura. Se isso for esperado, avise "
              "antes de forçar.");

    // Um byte acima do limite já é demais, mesmo que o número arredondado pareça 15.0.
    const auto um_a_mais = pasta / "um_a_mais.csv";
    gravar_arquivo(um_a_mais, "");
    std::filesystem::resize_file(um_a_mais, 15u * 1048576u + 1u);
    // 15728641 bytes still print as 15.0, so the decision has to compare bytes and not the rounded
    // figure.
    EXPECT_NE(mensagem_de([&] { validar_arquivo_generico(um_a_mais, {".csv"}); }).find("Arquivo tem 15.0 MB"),
              std::string::npos);
}

TEST(ValidarArquivo, ExtensaoEExistencia) {
    PastaTemp pasta;
    // The extension is compared without regard to case.
    gravar_arquivo(pasta / "FATURA.XLSX", "x");
    EXPECT_NO_THROW(validar_arquivo_generico(pasta / "FATURA.XLSX", {".xlsx"}));

    gravar_arquivo(pasta / "extrato.txt", "x");
    // The accepted extensions go in as .xlsx, .csv and come out as .csv, .xlsx: the message lists
    // them sorted, so its text does not depend on the caller's order.
    EXPECT_EQ(mensagem_de([&] {
                  validar_arquivo_generico(pasta / "extrato.txt", {".xlsx", ".csv"});
              }),
              "Extensão '.txt' não é aceita para este tipo de importação (esperado: .csv, .xlsx).");

    gravar_arquivo(pasta / "sem_extensao", "x");
    EXPECT_EQ(mensagem_de([&] { validar_arquivo_generico(pasta / "sem_extensao", {".csv"}); }),
              "Extensão '' não é aceita para este tipo de importação (esperado: .csv).");

    // The extension is acceptable here, which leaves the missing file as the only possible
    // complaint.
    EXPECT_EQ(mensagem_de([&] { validar_arquivo_generico(pasta / "nao_existe.csv", {".csv"}); }),
              "Arquivo não encontrado.");
    // Uma pasta com nome de planilha não é um arquivo.
    std::filesystem::create_directory(pasta / "pasta.csv");
    EXPECT_EQ(mensagem_de([&] { validar_arquivo_generico(pasta / "pasta.csv", {".csv"}); }), "Arquivo não encontrado.");
}

// Spreadsheets may run text starting with =, +, @ or - as a formula; a leading apostrophe keeps it
// as text. A minus followed by a number, with or without a space, stays as it is because it is an
// amount. Control characters other than TAB are deleted, not replaced by a space, so
// "PADARIA\nCENTRAL" closes up. Literals are split after a hex escape because a following B or b
// would be read as part of it.
TEST(SanitizarTexto, Casos) {
    const std::string longo(400, 'a');
    const std::tuple<std::string, std::string> casos[] = {
        {"=SOMA(A1)", "'=SOMA(A1)"},
        {"+5511999", "'+5511999"},
        {"@usuario", "'@usuario"},
        {"-12,50", "-12,50"},
        {"- 3.000,00", "- 3.000,00"},
        {"-abc", "'-abc"},
        {"-", "'-"},
        {"  PADARIA\nCENTRAL  ", "PADARIACENTRAL"},
        {"A\xC2\xA0"
         "B",
         "AB"},            // espaço sem quebra sai
        {"x\ty", "x\ty"},  // TAB fica
        {"Caf\xC3\xA9 \xE2\x80\x93 \xE2\x82\xAC", "Café – €"},
        {"a\xE2\x80\x8B"
         "b",
         "ab"},  // formato (Cf) sai
        {"\xC3\xA7\xC3\xA3o", "ção"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [entrada, esperado] : casos) EXPECT_EQ(sanitizar_texto(entrada), esperado) << entrada;
    // Without a second argument the text is cut at 300 characters.
    EXPECT_EQ(sanitizar_texto(longo), std::string(300, 'a'));
    // O apóstrofo conta no limite; o corte é por caractere, nunca no meio de um acento.
    EXPECT_EQ(sanitizar_texto("=abc", 3), "'=a");
    // The text is six bytes long; a limit of 2 keeps two whole letters, which are four bytes.
    EXPECT_EQ(sanitizar_texto("ééé", 2), "éé");
}

// Exactly four ASCII digits once outer blanks are removed. The last refused case uses full-width
// digits, which are digits in Unicode but not here.
TEST(UltimosDigitos, Casos) {
    EXPECT_TRUE(eh_ultimos_digitos_validos("4321"));
    EXPECT_TRUE(eh_ultimos_digitos_validos(" 0001 "));
    for (const char* t : {"", "432", "43210", "Nubank", "12a4", "４３２１"})
        EXPECT_FALSE(eh_ultimos_digitos_validos(t)) << t;
}

// Unlike parse_valor, this reader takes a dot followed by groups of three digits as a thousands
// mark: "1.234" is 1234 and "1.234.567" is 1234567. "12.5" and "0.123" do not fit that grouping
// and stay decimal. A minus may stand before or after "R$", at the end, or as parentheses, and the
// Unicode minus sign counts too. Repeated signs do not cancel, so "--5" is -5.
TEST(ValorBrl, FormasDeTextoESinal) {
    const std::tuple<std::string, double> casos[] = {
        {"250,40", 250.40},
        {"- 1.250,03", -1250.03},
        {"R$ 12,50", 12.50},
        {"-R$ 12,50", -12.50},
        {"R$ -10,00", -10.0},
        {"10,00-", -10.0},
        {"(10,00)", -10.0},
        {"(R$ 1.234,56)", -1234.56},
        {"1.234,56", 1234.56},
        {"1,5", 1.5},
        {"--5", -5.0},
        {"1.234", 1234.0},
        {"1.234.567", 1234567.0},
        {"12.5", 12.5},
        {"12.50", 12.5},
        {"0.123", 0.123},
        {"\xE2\x88\x92"
         "7,00",
         -7.0},
        {"R$\xC2\xA0"
         "3,00",
         3.0},
        {"999.999.999.999,99", 999999999999.99},
        {"+5", 5.0},
    };
    for (const auto& [texto, esperado] : casos) {
        const ValorLido v = ler_valor_brl(texto);
        EXPECT_EQ(v.estado, EstadoValor::lido) << texto;
        EXPECT_DOUBLE_EQ(v.valor, esperado) << texto;
        EXPECT_DOUBLE_EQ(parse_valor_brl(texto), esperado) << texto;
    }
    // A value that is already a number passes straight through; no text rules apply.
    EXPECT_DOUBLE_EQ(parse_valor_brl(1060.0), 1060.0);
    // Zero com sinal é zero: nada de despesa de "-0,00".
    for (const char* t : {"-0,00", "(0,00)", "0,00-", "R$ -0,00"}) {
        // The sign bit is inspected because -0.0 compares equal to 0.0, so an equality check could
        // not tell them apart.
        EXPECT_FALSE(std::signbit(ler_valor_brl(t).valor)) << t;
    }
}

// ler_valor_brl separates empty, unreadable and too large, while parse_valor_brl turns them all
// into 0.0. Code that must tell a real zero from a bad cell needs the former. Exponents are
// refused here, although parse_valor accepts "1e3".
TEST(ValorBrl, IlegivelVazioEAcimaDoLimite) {
    EXPECT_EQ(ler_valor_brl("").estado, EstadoValor::vazio);
    EXPECT_EQ(ler_valor_brl(" R$ ").estado, EstadoValor::vazio);
    for (const char* t : {"abc", "1e5", "inf", "nan", "1.2.3", "12,", "-", "()", "1..2", "0x10", "12a"}) {
        EXPECT_EQ(ler_valor_brl(t).estado, EstadoValor::ilegivel) << t;
        EXPECT_DOUBLE_EQ(parse_valor_brl(t), 0.0) << t;
    }
    // 400 digits exceed what a double can hold. The result must still be "above the limit", not
    // "unreadable", even though the conversion itself overflows.
    const std::string quatrocentos_noves(400, '9');
    for (const std::string& t : {std::string("1.000.000.000.000,00"), std::string("-1.000.000.000.000,00"),
                                 std::string("99999999999999999999999999"), quatrocentos_noves}) {
        EXPECT_EQ(ler_valor_brl(t).estado, EstadoValor::acima_do_limite) << t;
        EXPECT_DOUBLE_EQ(parse_valor_brl(t), 0.0);
    }
}

// A suffix counts only at the end of the title, after a dash or a bar, with a total of at least 2
// and a current number from 1 to that total. "Posto 24/7" has no separator and "X - 24/7" has 24
// above 7, so both stay whole and report 1 of 1. Just the last piece is removed: "iFood - NuPay -
// 3/3" keeps its inner dash.
TEST(ExtrairParcela, Formas) {
    const std::tuple<std::string, std::string, int, int> casos[] = {
        {"Loja - Parcela 3/10", "Loja", 3, 10},
        {"Loja - 3/10", "Loja", 3, 10},
        {"Loja - 3 de 10", "Loja", 3, 10},
        {"Loja - Parc. 3/10", "Loja", 3, 10},
        {"Loja - parc 3/10", "Loja", 3, 10},
        {"Loja - P3/10", "Loja", 3, 10},
        {"Loja - p. 3 / 10", "Loja", 3, 10},
        {"Loja | 3/10", "Loja", 3, 10},
        {"LOJA - PARCELA 12/12 ", "LOJA", 12, 12},
        {"iFood - NuPay - 3/3", "iFood - NuPay", 3, 3},
        {"TV – parcela 2 de 12", "TV", 2, 12},
        {"Compra - 0/5", "Compra - 0/5", 1, 1},
        {"Curso - 1/1", "Curso - 1/1", 1, 1},
        {"Loja - 5/3", "Loja - 5/3", 1, 1},
        {"Posto 24/7", "Posto 24/7", 1, 1},
        {"X - 24/7", "X - 24/7", 1, 1},
        {"Loja - 1234/2000", "Loja - 1234/2000", 1, 1},
        {"Loja - 3/10 extra", "Loja - 3/10 extra", 1, 1},
        {" - 2/4", "- 2/4", 2, 4},  // nada antes do sufixo: o título fica inteiro
        {"", "", 1, 1},
    };
    for (const auto& [titulo, esperado, atual, total] : casos) {
        const auto [t, a, n] = extrair_parcela(titulo);
        EXPECT_EQ(t, esperado) << titulo;
        EXPECT_EQ(a, atual) << titulo;
        EXPECT_EQ(n, total) << titulo;
    }
}

// The key is a digest of normalised text, so two spellings agree only if they become identical
// before hashing. The fixed key at the end also guards the field order, the separator and the
// two-decimal format: altering one of them changes every key.
TEST(Chaves, OrigemImportId) {
    const auto base = gerar_origem_import_id("nubank_csv", "", "Padaria Central", "2026-08-05", 12.5, 1, 1);
    EXPECT_EQ(base.size(), 24u);
    EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Caixa e espaços internos não contam; um centavo conta; o acento maiúsculo vira minúsculo.
    EXPECT_EQ(gerar_origem_import_id(" NUBANK_CSV ", "", "  PADARIA   central ", "2026-08-05", 12.5, 1, 1), base);
    // The next three each change one field, amount, total and card, to show that none of them is
    // left out of the key.
    EXPECT_NE(gerar_origem_import_id("nubank_csv", "", "Padaria Central", "2026-08-05", 12.51, 1, 1), base);
    EXPECT_NE(gerar_origem_import_id("nubank_csv", "", "Padaria Central", "2026-08-05", 12.5, 1, 2), base);
    EXPECT_NE(gerar_origem_import_id("nubank_csv", "4321", "Padaria Central", "2026-08-05", 12.5, 1, 1), base);
    EXPECT_EQ(gerar_origem_import_id("f", "", "AÇAÍ", "2026-01-01", 1, 1, 1),
              gerar_origem_import_id("f", "", "açaí", "2026-01-01", 1, 1, 1));
    // Texto com acento ou espaço Unicode dá a mesma chave que a forma simples equivalente.
    EXPECT_EQ(gerar_origem_import_id("f", "", "Padaria\xC2\xA0 Central", "2026-01-01", 1, 1, 1),
              gerar_origem_import_id("f", "", "padaria central", "2026-01-01", 1, 1, 1));
    // Starts with an em space, which must be trimmed like an ordinary one, and has an accented
    // capital that must be lowered.
    EXPECT_EQ(gerar_origem_import_id("f", "", "\xE2\x80\x83\xC3\x81GUA  Mineral ", "2026-01-01", 1, 1, 1),
              gerar_origem_import_id("f", "", "água mineral", "2026-01-01", 1, 1, 1));
    // The group key normalises blanks as the import key does: a TAB equals a space.
    EXPECT_EQ(gerar_grupo_parcelamento_estavel("f", "", "TV\tSALA", 3),
              gerar_grupo_parcelamento_estavel("f", "", "tv sala", 3));
    // Duas casas com o arredondamento do valor binário: 0,125 é 0.12; 2,675 é 2.67 (o binário fica abaixo).
    EXPECT_EQ(gerar_origem_import_id("f", "", "x", "2026-01-01", 0.125, 1, 1),
              gerar_origem_import_id("f", "", "x", "2026-01-01", 0.12, 1, 1));
    // 2.675 formats as 2.67 because its binary value lies just under the tie, so both calls hash
    // the same text.
    EXPECT_EQ(gerar_origem_import_id("f", "", "x", "2026-01-01", 2.675, 1, 1),
              gerar_origem_import_id("f", "", "x", "2026-01-01", 2.67, 1, 1));
    // Zero negativo e zero são o mesmo valor.
    EXPECT_EQ(gerar_origem_import_id("f", "", "x", "2026-01-01", -0.0, 1, 1),
              gerar_origem_import_id("f", "", "x", "2026-01-01", 0.0, 1, 1));
    // Chave conhecida: SHA-256 de "nubank_csv||padaria central|2026-08-05|12.50|1|1".
    EXPECT_EQ(base, "6b32618378acdac95b6cc23b");
}

TEST(Chaves, GrupoIgnoraDataEParcelaAtual) {
    const auto g = gerar_grupo_parcelamento_estavel("inter_fatura_csv", "4321", "TV Loja", 10);
    EXPECT_EQ(g.size(), 12u);
    // Source, card and description are all normalised: case, the blank before "4321" and the
    // repeated inner spaces make no difference.
    EXPECT_EQ(gerar_grupo_parcelamento_estavel("INTER_FATURA_CSV", " 4321", "tv   loja", 10), g);
    // The total belongs to the key, so the same purchase split in 12 rather than 10 is another
    // group.
    EXPECT_NE(gerar_grupo_parcelamento_estavel("inter_fatura_csv", "4321", "TV Loja", 12), g);

    // Neither key is given, so the constructor fills both. The two records differ only in date and
    // current instalment, as the same purchase would on consecutive statements.
    Lancamento parcela3({.tipo = "despesa",
                         .descricao = "TV Loja",
                         .valor = 100,
                         .data = "2026-08-05",
                         .fonte = "inter_fatura_csv",
                         .cartao_nome = "4321",
                         .parcelado = true,
                         .parcela_atual = 3,
                         .parcelas_total = 10});
    Lancamento parcela4({.tipo = "despesa",
                         .descricao = "TV Loja",
                         .valor = 100,
                         .data = "2026-09-05",
                         .fonte = "inter_fatura_csv",
                         .cartao_nome = "4321",
                         .parcelado = true,
                         .parcela_atual = 4,
                         .parcelas_total = 10});
    EXPECT_EQ(parcela3.grupo_parcelamento, g);
    EXPECT_EQ(parcela4.grupo_parcelamento, g);
    // The import key does take in date and current instalment, so instalments of one group remain
    // separate entries.
    EXPECT_NE(parcela3.origem_import_id, parcela4.origem_import_id);
}

TEST(Lancamento, CompletaNaConstrucaoSemSobrescrever) {
    Lancamento simples({.tipo = "despesa",
                        .descricao = "Curso",
                        .valor = 50,
                        .data = "2026-08-01",
                        .fonte = "nubank_csv",
                        .parcela_atual = 1,
                        .parcelas_total = 6});
    // No category was given, so the constructor supplies this default.
    EXPECT_EQ(simples.categoria, "Cartão");
    EXPECT_TRUE(simples.grupo_parcelamento.empty());  // não parcelado: sem grupo, mesmo com total 6
    // The total of 6 enters the import key even though the record is not marked as an instalment.
    EXPECT_EQ(simples.origem_import_id, gerar_origem_import_id("nubank_csv", "", "Curso", "2026-08-01", 50, 1, 6));

    // Keys already set by the importer must survive construction, including the group key, which
    // the constructor would otherwise compute for an instalment purchase.
    Lancamento com_chave({.tipo = "movimentacao",
                          .descricao = "Pix",
                          .valor = -1,
                          .data = "2026-08-01",
                          .fonte = "f",
                          .parcelado = true,
                          .parcelas_total = 2,
                          .grupo_parcelamento = "g",
                          .origem_import_id = "f:abc"});
    EXPECT_EQ(com_chave.origem_import_id, "f:abc");
    EXPECT_EQ(com_chave.grupo_parcelamento, "g");

    // Trocar o cartão depois (como a tela faz) não muda as chaves.
    Lancamento l({.tipo = "despesa",
                  .descricao = "Loja",
                  .valor = 10,
                  .data = "2026-08-01",
                  .fonte = "f",
                  .cartao_nome = "4321",
                  .parcelado = true,
                  .parcelas_total = 3});
    // The keys are computed once, from the card name present at construction. Recomputing them
    // after the rename would give another key for the same entry, since the card is one of the
    // hashed fields.
    const auto chave = l.origem_import_id;
    l.cartao_nome = "Meu cartão";
    EXPECT_EQ(l.origem_import_id, chave);
}

// Identical lines hash to the same key, so two real rides on one day would look like a single
// entry. Numbering the repeats keeps them apart.
TEST(Chaves, OcorrenciasDeLinhasIguaisNoMesmoArquivo) {
    auto corrida = [] {
        return Lancamento({.tipo = "despesa",
                           .descricao = "APP Transporte",
                           .valor = 18.9,
                           .data = "2026-08-05",
                           .fonte = "nubank_csv"});
    };
    std::vector<Lancamento> ls{
        corrida(), corrida(),
        Lancamento({.tipo = "despesa", .descricao = "Outra", .valor = 1, .data = "2026-08-05", .fonte = "nubank_csv"}),
        corrida()};
    // Copied before the call because marcar_ocorrencias rewrites the keys in place.
    const std::string simples = ls[0].origem_import_id;
    marcar_ocorrencias(ls);
    EXPECT_EQ(ls[0].origem_import_id, simples);  // a primeira guarda a chave de sempre
    EXPECT_EQ(ls[1].origem_import_id, simples + "#2");
    // The number counts equal keys, not positions: index 3 is the third ride, and the different
    // entry in between is skipped.
    EXPECT_EQ(ls[3].origem_import_id, simples + "#3");
    EXPECT_EQ(ls[2].origem_import_id.find('#'), std::string::npos);
}

// A short identifier stays readable behind its source prefix. The long ones differ only in
// character 301, so cutting them to the maximum length alone would make them equal; the shortened
// key must still depend on the whole text.
TEST(Chaves, IdentificadorDoArquivoTemTamanhoLimitado) {
    EXPECT_EQ(chave_por_identificador("nubank_extrato_csv", "6512a1b2-0001"), "nubank_extrato_csv:6512a1b2-0001");
    const std::string comum(300, 'a');
    const auto a = chave_por_identificador("f", comum + "1");
    const auto b = chave_por_identificador("f", comum + "2");
    EXPECT_LE(a.size(), TAMANHO_MAXIMO_CHAVE);
    EXPECT_NE(a, b);  // começo igual, fim diferente: chaves diferentes
    // rfind with position 0 tests only the start: the source prefix must survive the shortening.
    EXPECT_EQ(a.rfind("f:", 0), 0u);
}

// Two-digit years turn at 69: 68 gives 2068 and 69 gives 1969. Day and month may have one digit,
// but the year needs two or four, so "1/1/026" is refused.
TEST(Datas, CalendarioEAnoDeDoisDigitos) {
    EXPECT_EQ(ler_data_dia_mes_ano("05/08/2026"), "2026-08-05");
    EXPECT_EQ(ler_data_dia_mes_ano("5/8/2026"), "2026-08-05");
    EXPECT_EQ(ler_data_dia_mes_ano("05/08/26"), "2026-08-05");
    EXPECT_EQ(ler_data_dia_mes_ano("01/01/68"), "2068-01-01");
    EXPECT_EQ(ler_data_dia_mes_ano("01/01/69"), "1969-01-01");
    EXPECT_EQ(ler_data_dia_mes_ano("29/02/2028"), "2028-02-29");
    // Impossible dates yield no value instead of rolling over: "31/02/2026" must not become a day
    // in March. 2026 is not a leap year, while 2028 above is.
    for (const char* t : {"31/02/2026", "29/02/2026", "00/01/2026", "01/13/2026", "01/01/0000", "1/1/026", "01-01-2026",
                          "01/01/2026/1", "aa/bb/cccc", ""}) {
        EXPECT_FALSE(ler_data_dia_mes_ano(t).has_value()) << t;
    }
}
