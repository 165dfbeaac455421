// A tela "Relatórios" e a releitura da planilha geral sobre lojas reais, com o diálogo de salvar
// respondido com caminhos temporários: período invertido recusado sem registrar nada, cada planilha
// gravada e aberta por um leitor de fora (openpyxl), o recibo conferido pelo texto do PDF
// (pdftotext), o histórico com arquivo sumido e a volta da exportação geral para a mesma loja.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/caminhos.h"
#include "reports/planilhas.h"
#include "store/banco.h"
#include "teste_comum_ui.h"
#include "ui/modelo_linhas.h"
#include "ui/popup_planilha_quillora.h"
#include "ui/quillora_app.h"
#include "ui/tela_relatorios.h"

using namespace quillora;
using namespace quillora::teste;

namespace {

// The output of a command (stdout), or "" when it could not run.
std::string saida_de(const std::string& comando) {
    // Collects standard output alone; what the command prints to stderr does not end up here.
    std::string r;
    if (FILE* p = popen(comando.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.append(buf, n);
        // A non-zero exit status discards what was already read, so partial output of a failed
        // command cannot pass for a result.
        if (pclose(p) != 0) return {};
    }
    return r;
}

// The sheet names as openpyxl (a reader that is not the program's) sees them, one a line; "" when
// it cannot open the file.
std::string abas_pelo_openpyxl(const std::filesystem::path& xlsx) {
    // The shell receives the path in single quotes, so it reaches Python as one argument,
    // sys.argv[1]. print() ends its output with a newline, which the last-sheet check in the
    // spreadsheet test counts on.
    return saida_de(
        "/usr/bin/python3 -c \"import sys, openpyxl; print('\\n'.join(openpyxl.load_workbook(sys.argv[1])"
        ".sheetnames))\" '" +
        xlsx.string() + "'");
}

// Uma família com contas, um cartão, despesas, um investimento e uma transferência em março de 2026.
void familia(Banco& b) {
    // Set while the store is being prepared, before the window exists. The failed-import test does
    // not use this function for its window and sets the same key itself, so a change of key must
    // be made in both places.
    b.set_config("tutorial_relatorios_v1_07_visto", "1");
    // Balances after the whole setup are Ana 500 - 25 = 475 and Bia 200 + 25 = 225; the investment
    // linked to Bia's account takes nothing from it.
    b.adicionar_saldo("Ana", "Nubank", "Banco", 500);
    b.adicionar_saldo("Bia", "Inter", "Banco", 200);
    // Accounts are referred to by the joined name "holder - bank", so "Ana" and "Nubank" above
    // must match "Ana - Nubank" here.
    b.adicionar_cartao(
        {.nome = "Roxinho", .limite = 5000, .banco_vinculado = "Ana - Nubank", .ultimos_digitos = "1234"});
    // Linked to the card by its name, so "Roxinho" has to match the card created above. This and
    // the next expense are the two that the import summary later counts.
    b.adicionar_despesa(
        {.nome = "Mercado", .categoria = "Cartão", .total = 300.5, .venc = "2026-03-15", .cartao = "Roxinho"});
    b.adicionar_despesa({.nome = "Luz", .categoria = "Luz", .total = 90, .venc = "2026-03-20"});
    b.adicionar_investimento(
        {.tipo = "CDB", .nome = "CDB Bia", .valor_aplicado = 1000, .taxa_anual = 10, .conta_vinculada = "Bia - Inter"});
    b.transferir_saldo("Ana - Nubank", "Bia - Inter", 25);
}

// Opens straight on the reports screen over the store that the given function prepares, familia by
// default. The tests answer dialogs by queueing replies beforehand and then read back what was
// recorded.
struct Janela : JanelaSobreLoja {
    explicit Janela(const std::function<void(Banco&)>& preparar = familia)
        : JanelaSobreLoja(preparar, OpcoesJanela{.novidades_vistas = true}) {
        app->mostrar_relatorios();
    }
    // Asked again on each call because the content follows the screen being shown; a widget
    // pointer kept across a screen change may no longer belong to it.
    QWidget* tela() { return app->conteudo(); }
    template <class T>
    T* w(const char* nome) {
        return filho<T>(tela(), nome);
    }
    ModeloLinhas* historico() { return modelo_de(w<QTableView>("relatorios_historico")); }
    // The mode is part of the button's object name: "faturas" clicks relatorios_modo_faturas.
    void modo(const char* m) { w<QPushButton>((std::string("relatorios_modo_") + m).c_str())->click(); }
    // Row 0 is the report registered last.
    void selecionar_historico(int linha) { w<QTableView>("relatorios_historico")->selectRow(linha); }
    // Paths fall inside this window's own temporary folder, so tests do not share files.
    std::filesystem::path arquivo(const std::string& nome) { return t.pasta / nome; }
};

}  // namespace

// Runs the four spreadsheet modes with the start 13 months after the end, to show that the period
// is checked before the save dialog opens.
TEST(TelaRelatorios, PeriodoInvertidoRecusadoSemDialogoNemHistorico) {
    Janela j;
    for (const char* m : {"dividas", "investimentos", "faturas", "excel"}) {
        SCOPED_TRACE(m);
        j.modo(m);
        QTRY_VERIFY(j.w<QWidget>("relatorios_periodo")->isVisible());
        j.w<QComboBox>("relatorios_de")->setCurrentText(QStringLiteral("Setembro 2027"));
        j.w<QComboBox>("relatorios_ate")->setCurrentText(QStringLiteral("Agosto 2026"));
        // A combo box that is not editable ignores setCurrentText when the text is not in its
        // list. Without this check a missing month would leave another period selected and the
        // test would prove nothing.
        ASSERT_EQ(j.w<QComboBox>("relatorios_de")->currentText(), QStringLiteral("Setembro 2027"));
        // Recorded dialogs pile up over the loop, so each round compares against the count just
        // before its click.
        const std::size_t erros = j.t.dialogos.contar("erro");
        j.w<QPushButton>("relatorios_gerar")->click();
        ASSERT_EQ(j.t.dialogos.contar("erro"), erros + 1);
        EXPECT_EQ(j.t.dialogos.ultima().titulo, "Erro");
        EXPECT_EQ(j.t.dialogos.ultima().texto, "O mês inicial não pode ser depois do mês final.");
    }
    EXPECT_EQ(j.t.dialogos.contar("salvar_arquivo"), 0u);
    // Looks at the store as well as the table on screen, so a record written but not yet displayed
    // would be noticed.
    EXPECT_TRUE(j.db().listar_relatorios(80).empty());
    EXPECT_EQ(j.historico()->rowCount(), 0);
}

TEST(TelaRelatorios, CadaBotaoDePlanilhaGravaUmArquivoQueOOpenpyxlAbre) {
    // One row per mode with the texts expected from it. The last field packs two sheet names
    // separated by a newline, since the sheets in between are not checked.
    struct Caso {
        const char* modo;
        const char* dialogo;
        const char* historico;
        const char* mensagem;
        const char* primeira_e_ultima_aba;
    };
    const Caso casos[] = {
        {"dividas", "Salvar relatório de dívidas (Excel)", "Dívidas pagas/abertas (Excel)",
         "Relatório de dívidas salvo:", "Resumo\nDívidas pagas"},
        {"investimentos", "Salvar relatório de investimentos (Excel)", "Investimentos, saldos e proventos (Excel)",
         "Relatório de investimentos salvo:", "Resumo\nSaldos em conta"},
        {"faturas", "Salvar relatório de faturas (Excel)", "Faturas por mês (Excel)",
         "Relatório de faturas salvo:", "Resumo\nFaturas por mês"},
        {"excel", "Salvar planilha Excel", "Exportação Excel geral", "Planilha Excel salva:", "Resumo\nMovimentações"},
    };
    Janela j;
    // Recibo: o período não aparece.
    QTRY_VERIFY(j.w<QWidget>("relatorios_recibo")->isVisible());
    // isVisibleTo asks whether the widget would show if the screen did, so the answer does not
    // depend on the window's own state.
    EXPECT_FALSE(j.w<QWidget>("relatorios_periodo")->isVisibleTo(j.tela()));
    int registrados = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.modo);
        j.modo(c.modo);
        // The same month at both ends means the whole month: the history later shows 01/03/2026 to
        // 31/03/2026.
        j.w<QComboBox>("relatorios_de")->setCurrentText(QStringLiteral("Março 2026"));
        j.w<QComboBox>("relatorios_ate")->setCurrentText(QStringLiteral("Março 2026"));
        // Sem a extensão digitada, o arquivo ganha ".xlsx".
        const auto destino = j.arquivo(std::string(c.modo) + "_relatorio");
        // The reply has to be queued before the click, because the dialog double takes it the
        // moment the save dialog is requested.
        j.t.dialogos.respostas_arquivo.push_back(destino.string());
        const std::size_t infos = j.t.dialogos.contar("informacao");
        j.w<QPushButton>("relatorios_gerar")->click();
        // Waits for either outcome. An error then ends the wait at once and the next line prints
        // its text, instead of a timeout that says nothing.
        QTRY_VERIFY(j.t.dialogos.contar("informacao") == infos + 1 || j.t.dialogos.contar("erro") > 0);
        ASSERT_EQ(j.t.dialogos.contar("erro"), 0u) << j.t.dialogos.ultima().texto;
        const auto gravado = destino.string() + ".xlsx";
        EXPECT_EQ(j.t.dialogos.ultima().titulo, "Pronto");
        EXPECT_EQ(j.t.dialogos.ultima().texto, std::string(c.mensagem) + "\n" + gravado);

        const std::string abas = abas_pelo_openpyxl(gravado);
        // "Resumo" plus the newline is 7 characters, so substr(0, 7) is the first line and
        // substr(7) the name of the last sheet. Including the newline rules out a first sheet
        // whose name merely begins with "Resumo".
        EXPECT_TRUE(abas.starts_with(std::string(c.primeira_e_ultima_aba).substr(0, 7))) << abas;
        const std::string ultima = std::string(c.primeira_e_ultima_aba).substr(7);
        // The added newline is the one Python's print() leaves at the end.
        EXPECT_TRUE(abas.ends_with(ultima + "\n")) << abas;

        ++registrados;
        // One new entry per round, and the newest comes first, which is why the checks below read
        // row 0.
        ASSERT_EQ(j.historico()->rowCount(), registrados);
        // valor() gives the stored value and texto() the formatted one, hence the dates below in
        // day/month/year.
        EXPECT_EQ(j.historico()->valor(0, 1).toString().toStdString(), c.historico);
        EXPECT_EQ(j.historico()->texto(0, 3), QStringLiteral("01/03/2026"));
        EXPECT_EQ(j.historico()->texto(0, 4), QStringLiteral("31/03/2026"));
        EXPECT_EQ(j.historico()->valor(0, 5).toString().toStdString(), gravado);
    }
    // Cada diálogo de salvar teve o seu título e o filtro do Excel.
    std::vector<std::string> titulos;
    for (const auto& ch : j.t.dialogos.chamadas)
        if (ch.tipo == "salvar_arquivo") {
            titulos.push_back(ch.titulo);
            EXPECT_EQ(ch.texto, "Excel (*.xlsx)");
        }
    // Must stop the test on a mismatch, since the loop below indexes four titles in the same order
    // as casos.
    ASSERT_EQ(titulos.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(titulos[i], casos[i].dialogo);
    // Os diálogos abrem na pasta de relatórios desta execução (nunca nos Documentos de quem roda os
    // testes), com o nome do tipo, das contas e do período.
    const char* const prefixos[] = {"dividas", "investimentos", "faturas", "quillora_geral"};
    ASSERT_EQ(j.t.dialogos.sugestoes_salvar.size(), 4u);
    // The name joins a prefix, the accounts, the period and the time, with 09:30 written as 0930h.
    // The general export uses "quillora_geral", not its mode name.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(j.t.dialogos.sugestoes_salvar[i],
                  (j.t.pasta / "dados" / "relatorios" /
                   (std::string(prefixos[i]) + "_todas_contas_2026-03-01_a_2026-03-31_0930h.xlsx"))
                      .string());
    // Counts one success per file generated; the test with unwritable destinations expects it to
    // stay at 0.
    EXPECT_EQ(j.sucessos, 4);

    // Enter numa escolha do período abre o mesmo diálogo; cancelá-lo não gera nem registra nada.
    auto* conta = j.w<QComboBox>("relatorios_conta");
    // A janela de progresso que acabou de fechar levou a ativação consigo.
    j.app->activateWindow();
    QTRY_VERIFY(j.app->isActiveWindow());
    // Enter acts on the focused widget, and focus needs an active window, so both are waited for
    // before the key is sent.
    conta->setFocus();
    QTRY_VERIFY(conta->hasFocus());
    // The four queued paths have been used up, and a save dialog without a reply counts as
    // cancelled.
    QTest::keyClick(conta, Qt::Key_Return);
    EXPECT_EQ(j.t.dialogos.ultima().tipo, "salvar_arquivo");
    // The title belongs to the last mode chosen in the loop, "excel", which is still selected.
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Salvar planilha Excel");
    EXPECT_EQ(j.historico()->rowCount(), 4);
}

TEST(TelaRelatorios, ReciboDeMilMenosDuzentosECinquentaComValorPorExtenso) {
    Janela j;
    // Sem valor bruto: recusado antes do diálogo.
    j.w<QPushButton>("relatorios_gerar_recibo")->click();
    EXPECT_EQ(j.t.dialogos.ultima().tipo, "erro");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Informe um valor bruto maior que zero para gerar o recibo.");

    teclar(j.w<QLineEdit>("relatorios_valor"), QStringLiteral("1.000,00"));
    // The preview separates "R$" from the amount with a non-breaking space (U+00A0); it is swapped
    // for a plain space so the literal can match.
    EXPECT_EQ(previa_dinheiro(j.w<QLineEdit>("relatorios_valor"))->text().replace(QChar(0xA0), QLatin1Char(' ')),
              QStringLiteral("= R$ 1.000,00"));
    // Cleared first so that the typed digits do not join text already in the field.
    j.w<QLineEdit>("relatorios_desconto")->clear();
    teclar(j.w<QLineEdit>("relatorios_desconto"), QStringLiteral("250"));
    teclar(j.w<QLineEdit>("relatorios_referente"), QStringLiteral("Aluguel de março"));
    // Os campos sobrevivem à troca de modo.
    j.modo("faturas");
    j.modo("recibo");
    EXPECT_EQ(j.w<QLineEdit>("relatorios_valor")->text(), QStringLiteral("1.000,00"));
    EXPECT_EQ(j.w<QLineEdit>("relatorios_referente")->text(), QStringLiteral("Aluguel de março"));

    const auto destino = j.arquivo("recibo.pdf");
    j.t.dialogos.respostas_arquivo.push_back(destino.string());
    // Enter num campo do formulário gera o recibo.
    QLineEdit* desconto = j.w<QLineEdit>("relatorios_desconto");
    desconto->setFocus();
    QTRY_VERIFY(desconto->hasFocus());
    QTest::keyClick(desconto, Qt::Key_Return);
    // Waits for the closing message, because the receipt may not be ready when the key press
    // returns.
    QTRY_COMPARE(j.t.dialogos.ultima().titulo, std::string("Pronto"));
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Recibo salvo com sucesso:\n" + destino.string());
    // The last recorded call is the "Pronto" message, so the save dialog is the one before it.
    const auto dialogo = j.t.dialogos.chamadas[j.t.dialogos.chamadas.size() - 2];
    EXPECT_EQ(dialogo.tipo, "salvar_arquivo");
    EXPECT_EQ(dialogo.titulo, "Salvar recibo PDF");
    EXPECT_EQ(dialogo.texto, "PDF (*.pdf)");
    // Exactly one suggestion although two attempts were made: the one without a value never
    // reached the save dialog.
    ASSERT_EQ(j.t.dialogos.sugestoes_salvar.size(), 1u);
    // With neither company nor payee filled in, the middle of the name falls back to "quillora".
    EXPECT_EQ(j.t.dialogos.sugestoes_salvar[0],
              (j.t.pasta / "dados" / "relatorios" / "recibo_quillora_2026-03-10_0930h.pdf").string());

    // The final "-" makes pdftotext write to standard output, where saida_de can read it; -layout
    // keeps the text arranged as on the page.
    const std::string texto = saida_de("pdftotext -layout '" + destino.string() + "' -");
    // Net amount: 1000 - 250 = 750. The gross amount and its wording in Portuguese are looked for
    // next.
    EXPECT_NE(texto.find("R$ 750,00"), std::string::npos) << texto;
    EXPECT_NE(texto.find("R$ 1.000,00"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Mil"), std::string::npos) << texto;

    // Sem empresa nem recebedor, o histórico diz só "Recibo", com hoje nas duas datas.
    ASSERT_EQ(j.historico()->rowCount(), 1);
    EXPECT_EQ(j.historico()->valor(0, 1).toString(), QStringLiteral("Recibo"));
    EXPECT_EQ(j.historico()->texto(0, 3), QStringLiteral("10/03/2026"));
    // This column carries date and time, unlike the period columns, which show the date alone.
    EXPECT_EQ(j.historico()->texto(0, 2), QStringLiteral("10/03/2026 09:30"));
}

// Every destination lies in a folder that does not exist, so the failure comes from the writing
// itself, after the dialog has been answered.
TEST(TelaRelatorios, DestinoQueNaoAceitaEscritaMostraErroENaoRegistra) {
    Janela j;
    const auto sem_pasta = j.arquivo("pasta_que_nao_existe");
    // A valid amount is needed here, otherwise the receipt would be refused for its value before
    // any attempt to write.
    teclar(j.w<QLineEdit>("relatorios_valor"), QStringLiteral("100"));
    const char* const modos[] = {"recibo", "dividas", "excel"};
    for (const char* m : modos) {
        SCOPED_TRACE(m);
        j.modo(m);
        // The receipt has its own button and extension; the other modes share relatorios_gerar and
        // .xlsx.
        const bool recibo = std::string(m) == "recibo";
        const auto destino = sem_pasta / (std::string(m) + (recibo ? ".pdf" : ".xlsx"));
        j.t.dialogos.respostas_arquivo.push_back(destino.string());
        const std::size_t erros = j.t.dialogos.contar("erro");
        j.w<QPushButton>(recibo ? "relatorios_gerar_recibo" : "relatorios_gerar")->click();
        // Waits rather than checking at once, since the error may arrive after click() returns.
        QTRY_VERIFY(j.t.dialogos.contar("erro") == erros + 1);
        EXPECT_EQ(j.t.dialogos.ultima().titulo, "Erro");
        EXPECT_FALSE(std::filesystem::exists(destino));
    }
    EXPECT_EQ(j.t.dialogos.contar("informacao"), 0u);
    // A report enters the history after its file is written, so a failed write must leave no entry
    // behind.
    EXPECT_TRUE(j.db().listar_relatorios(80).empty());
    EXPECT_EQ(j.sucessos, 0);
}

TEST(TelaRelatorios, NomeSugeridoDoRecibo) {
    struct Caso {
        const char* empresa;
        const char* favorecido;
        const char* esperado;
    };
    const Caso casos[] = {
        {"", "", "recibo_quillora_2026-09-01_1435h.pdf"},
        {"Padaria", "Ana", "recibo_padaria_2026-09-01_1435h.pdf"},
        {"", "Ana", "recibo_ana_2026-09-01_1435h.pdf"},
    };
    // The company comes first, then the payee, then "quillora". The chosen name is lowercased and
    // the seconds are dropped: 14:35:09 becomes 1435h.
    for (const Caso& c : casos)
        EXPECT_EQ(nome_sugerido_recibo(c.empresa, c.favorecido, "2026-09-01T14:35:09"), c.esperado) << c.empresa;
}

TEST(TelaRelatorios, HistoricoComArquivoSumidoAbrirRemoverEExcluir) {
    Janela j;
    const auto sumido = j.arquivo("sumido.pdf");
    const auto presente = j.arquivo("presente.pdf");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before it is registered.
    std::ofstream(presente) << "pdf";
    // Registered first, so it ends up in row 1, below the file that exists. No file is ever
    // created at this path.
    j.db().registrar_relatorio("Recibo - Sumido", sumido.string(), "2026-03-10", "2026-03-10");
    j.db().registrar_relatorio("Recibo - Presente", presente.string(), "2026-03-10", "2026-03-10");
    j.modo("dividas");  // o histórico é relido a cada relatório; aqui, ao redesenhar a tela
    // The two records went straight into the store behind the screen's back; drawing the screen
    // again is what makes the table read them.
    j.app->mostrar_relatorios();
    ASSERT_EQ(j.historico()->rowCount(), 2);
    ASSERT_EQ(j.historico()->valor(1, 1).toString(), QStringLiteral("Recibo - Sumido"));
    EXPECT_EQ(j.historico()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("INÍCIO"));

    // Nada selecionado: remover avisa; abrir não faz nada.
    j.w<QPushButton>("relatorios_remover")->click();
    EXPECT_EQ(j.t.dialogos.ultima().tipo, "aviso");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Selecione um PDF no histórico primeiro.");
    // Compares the number of recorded dialogs of any kind, so it would catch a message of whatever
    // type.
    const std::size_t chamadas = j.t.dialogos.chamadas.size();
    j.w<QPushButton>("relatorios_abrir")->click();
    EXPECT_EQ(j.t.dialogos.chamadas.size(), chamadas);

    // O arquivo existe: vai para o programa padrão.
    j.selecionar_historico(0);
    j.w<QPushButton>("relatorios_abrir")->click();
    EXPECT_EQ(j.t.servicos.arquivos_abertos, std::vector<std::string>{presente.string()});

    // O arquivo sumiu: a entrada continua e abrir explica.
    j.selecionar_historico(1);
    j.w<QPushButton>("relatorios_abrir")->click();
    // Still the single file opened before: the missing path was not handed to the system.
    EXPECT_EQ(j.t.servicos.arquivos_abertos.size(), 1u);
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Erro");
    // Checks the beginning alone, as what follows the blank line is the reason for the failure.
    EXPECT_TRUE(j.t.dialogos.ultima().texto.starts_with("Não consegui abrir o arquivo:\n" + sumido.string() + "\n\n"))
        << j.t.dialogos.ultima().texto;

    // Responder "Não" não tira nada.
    j.w<QPushButton>("relatorios_excluir")->click();
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Confirmar exclusão");
    EXPECT_EQ(j.t.dialogos.ultima().texto,
              "Apagar este registro do histórico e tentar excluir o arquivo PDF do computador?\n\nArquivo:\n" +
                  sumido.string());
    EXPECT_EQ(j.historico()->rowCount(), 2);

    // "Excluir arquivo e histórico" com o arquivo já sumido tira a entrada e diz que deu certo.
    j.t.dialogos.respostas_sim_nao.push_back(true);
    // Asks again about the same selected row, this time with a "Yes" waiting in the queue.
    j.w<QPushButton>("relatorios_excluir")->click();
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Pronto");
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Relatório removido com sucesso.");
    ASSERT_EQ(j.historico()->rowCount(), 1);
    // The table and the store must agree that one entry is left.
    EXPECT_EQ(j.db().listar_relatorios(80).size(), 1u);

    // "Remover do histórico" deixa o arquivo no disco.
    j.selecionar_historico(0);
    j.t.dialogos.respostas_sim_nao.push_back(true);
    j.w<QPushButton>("relatorios_remover")->click();
    // Another message follows the confirmation, so the question is the second to last call.
    EXPECT_EQ(j.t.dialogos.chamadas[j.t.dialogos.chamadas.size() - 2].texto,
              "Remover este item apenas do histórico? O arquivo PDF continuará salvo no computador.");
    EXPECT_EQ(j.historico()->rowCount(), 0);
    // The counterpart of the deletion above: the history entry is gone but the file is untouched.
    EXPECT_TRUE(std::filesystem::exists(presente));
}

TEST(TelaRelatorios, ExcluirApagaOArquivoMasNuncaUmaPasta) {
    Janela j;
    const auto arquivo = j.arquivo("recibo_velho.pdf");
    const auto pasta = j.arquivo("virou_pasta.pdf");
    std::ofstream(arquivo) << "pdf";
    // Left empty on purpose: std::filesystem::remove deletes an empty directory without complaint,
    // so this is the case where a plain remove would go wrong.
    std::filesystem::create_directory(pasta);
    // The folder is registered first and the file second, so the file is row 0 and the folder row
    // 1.
    j.db().registrar_relatorio("Recibo", pasta.string(), "2026-03-10", "2026-03-10");
    j.db().registrar_relatorio("Recibo", arquivo.string(), "2026-03-10", "2026-03-10");
    j.app->mostrar_relatorios();
    ASSERT_EQ(j.historico()->rowCount(), 2);

    j.selecionar_historico(0);
    j.t.dialogos.respostas_sim_nao.push_back(true);
    j.w<QPushButton>("relatorios_excluir")->click();
    EXPECT_EQ(j.t.dialogos.ultima().texto, "Relatório removido com sucesso.");
    EXPECT_FALSE(std::filesystem::exists(arquivo));

    // Row 0 again, but now it is the folder, which moved up when the file's entry went away.
    j.selecionar_historico(0);
    j.t.dialogos.respostas_sim_nao.push_back(true);
    j.w<QPushButton>("relatorios_excluir")->click();
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Histórico removido");
    // The text after "Motivo: " is left out of the comparison and only the fixed part is checked.
    EXPECT_TRUE(
        j.t.dialogos.ultima().texto.starts_with("O registro foi removido, mas não consegui apagar o PDF.\n\nMotivo: "));
    EXPECT_TRUE(std::filesystem::is_directory(pasta));
    // The entry leaves the history even when the deletion on disk is refused.
    EXPECT_EQ(j.historico()->rowCount(), 0);
}

TEST(TelaRelatorios, DadosAntigosEstendemAListaDeMeses) {
    // Keeps the usual family and adds one expense from November 2021, older than the normal start
    // of the list.
    Janela j([](Banco& b) {
        familia(b);
        b.adicionar_despesa({.nome = "Antiga", .categoria = "Luz", .total = 10, .venc = "2021-11-05"});
    });
    auto* de = j.w<QComboBox>("relatorios_de");
    auto* ate = j.w<QComboBox>("relatorios_ate");
    // Março de 2026 menos 36 meses é março de 2023; novembro de 2021 entra antes, em ordem.
    EXPECT_EQ(de->itemText(0), QStringLiteral("Novembro 2021"));
    // The months between November 2021 and March 2023 are not filled in; the old month is simply
    // put in front.
    EXPECT_EQ(de->itemText(1), QStringLiteral("Março 2023"));
    // The start defaults to the oldest month listed and the end to the current one, so the initial
    // period covers the old data.
    EXPECT_EQ(de->currentText(), QStringLiteral("Novembro 2021"));
    EXPECT_EQ(ate->currentText(), QStringLiteral("Março 2026"));
    EXPECT_EQ(ate->count(), de->count());
    // March 2023 to March 2026 is 37 months, 18 more reach September 2027, and the added November
    // 2021 makes 56.
    EXPECT_EQ(de->count(), 56);
    auto* conta = j.w<QComboBox>("relatorios_conta");
    // "Todas" plus the two accounts created by familia.
    ASSERT_EQ(conta->count(), 3);
    EXPECT_EQ(conta->itemText(0), QStringLiteral("Todas"));
}

TEST(TelaRelatorios, AjudaAbreComOsCincoDocumentos) {
    Janela j;
    j.w<QPushButton>("relatorios_ajuda")->click();
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Ajuda dos relatórios");
    EXPECT_TRUE(j.t.dialogos.ultima().texto.starts_with("A área de Relatórios tem 5 documentos."));
    EXPECT_NE(j.t.dialogos.ultima().texto.find("Agosto 2026 até Setembro 2027"), std::string::npos);
}

namespace {

// Exports the general workbook of the window's store for March 2026.
std::filesystem::path exportar_geral(Banco& b, const std::filesystem::path& destino) {
    // Calls the generator directly, without the screen or its dialogs, so nothing here depends on
    // the window. The fixed period covers March 2026, the month of familia's expenses.
    relatorios::gerar_xlsx_relatorio(b, {.caminho = destino, .inicio_iso = "2026-03-01", .fim_iso = "2026-03-31"});
    return destino;
}

// Opens a connection of its own, read-only by SQLiteCpp's default, so it sees what was committed
// and not the window's pending work. A table name cannot be a bound parameter, hence the
// concatenation.
int contar(const std::string& db, const char* tabela) {
    SQLite::Database d(db);
    return d.execAndGet(std::string("SELECT count(*) FROM ") + tabela).getInt();
}

// Presses "Importar planilha Quillora (.xlsx)" on the import screen answering with the file and
// waits for the popup.
QDialog* abrir_reimportacao(Janela& j, const std::filesystem::path& arquivo) {
    j.app->mostrar_importar_fatura();
    // Queued before the click, because the file dialog asks for its reply while the click is being
    // handled.
    j.t.dialogos.respostas_arquivo.push_back(arquivo.string());
    filho<QPushButton>(j.app->conteudo(), "importar_planilha")->click();
    // ASSERT macros need a function returning void, so this records the failure and goes on. The
    // pointer may then be null, and callers must ASSERT it before use.
    EXPECT_TRUE(esperar_ate([] { return dialogo_aberto("popup_planilha_quillora") != nullptr; }));
    return dialogo_aberto("popup_planilha_quillora");
}

// Counts taken before and after an import are matched by position in this list; index 0 is saldos.
const char* const TABELAS[] = {"saldos", "cartoes", "despesas", "investimentos", "movimentacoes"};

}  // namespace

// Imports a store's own export back into it. The window shares that store, so accounts, expenses,
// investments and movements should all be recognised as already present.
TEST(ReimportarPlanilha, ExportacaoGeralDeVoltaParaAMesmaLojaNaoCriaNada) {
    Janela j;
    const auto arquivo = exportar_geral(j.db(), j.arquivo("geral.xlsx"));
    std::vector<int> antes;
    // Taken after the export and before the popup, as the baseline for the comparison at the end.
    for (const char* t : TABELAS) antes.push_back(contar(j.pessoa.db_path, t));

    QDialog* p = abrir_reimportacao(j, arquivo);
    ASSERT_TRUE(p);
    EXPECT_EQ(j.t.dialogos.chamadas.back().titulo, "Escolher planilha Quillora (.xlsx)");
    EXPECT_EQ(j.t.dialogos.chamadas.back().texto, "Excel (*.xlsx);;Todos os arquivos (*.*)");
    EXPECT_EQ(filho<QLabel>(p, "planilha_arquivo")->text(), QStringLiteral("Arquivo: geral.xlsx"));
    // Two accounts, two expenses and one investment come from familia. The comparison stops just
    // before the number of movements.
    EXPECT_TRUE(filho<QLabel>(p, "planilha_resumo")
                    ->text()
                    .startsWith(QStringLiteral("0 conta(s) nova(s) serão criadas automaticamente.\n"
                                               "2 conta(s) já existem aqui (revise abaixo).\n"
                                               "2 despesa(s), 1 investimento(s) e ")));
    // The checkboxes share one object name, one for each account that already exists here, so they
    // are fetched as a list.
    const auto caixas = p->findChildren<QCheckBox*>(QStringLiteral("planilha_conta"));
    ASSERT_EQ(caixas.size(), 2);
    EXPECT_EQ(caixas[0]->text(), QStringLiteral("Ana - Nubank"));
    EXPECT_TRUE(caixas[0]->isChecked());

    QTest::mouseClick(filho<QPushButton>(p, "planilha_confirmar"), Qt::LeftButton);
    QTRY_COMPARE(j.t.dialogos.ultima().titulo, std::string("Importação concluída"));
    const std::string& texto = j.t.dialogos.ultima().texto;
    // The counts mirror the preview: the two expenses and the investment that were offered are now
    // reported as skipped.
    EXPECT_TRUE(
        texto.starts_with("0 conta(s) e 0 cartão(ões) criado(s).\n"
                          "0 despesa(s) nova(s) (2 já existiam ou foram puladas).\n"
                          "0 investimento(s) novo(s) (1 já existiam ou foram pulados).\n"
                          "0 movimentação(ões) nova(s) ("))
        << texto;
    // The popup may still be closing when the message has been recorded, so its disappearance is
    // waited for.
    QTRY_VERIFY(!dialogo_aberto("popup_planilha_quillora"));
    for (std::size_t i = 0; i < std::size(TABELAS); ++i)
        EXPECT_EQ(contar(j.pessoa.db_path, TABELAS[i]), antes[i]) << TABELAS[i];
}

// Makes the import fail halfway, checks that the store is unchanged, then retries in the same
// popup with one account unticked.
TEST(ReimportarPlanilha, FalhaAoGravarDeixaOPopupAbertoEALojaComoEstava) {
    // A planilha vem de outra loja; a desta janela já tem só a conta da Ana, com outro saldo.
    PastaTemp outra("ql_outra");
    const auto arquivo = outra / "geral.xlsx";
    {
        // transferir_saldo takes no date, so the clock is held in March 2026, the month
        // exportar_geral covers. Declared before the Banco, it also outlives it.
        RelogioParado relogio("2026-03-10T09:30:00");
        // The block closes this other store before the window opens; from here on the workbook
        // alone connects the two.
        Banco b(outra / "financeiro_outra.db");
        familia(b);
        exportar_geral(b, arquivo);
    }
    Janela j([](Banco& b) {
        b.set_config("tutorial_relatorios_v1_07_visto", "1");
        // 77 differs from the 475 recorded in the workbook, so an overwritten balance would show.
        b.adicionar_saldo("Ana", "Nubank", "Banco", 77);
    });
    QDialog* p = abrir_reimportacao(j, arquivo);
    ASSERT_TRUE(p);
    const auto caixas = p->findChildren<QCheckBox*>(QStringLiteral("planilha_conta"));
    // Bia's account does not exist here, so it is to be created and gets no checkbox; Ana's is the
    // one to review.
    ASSERT_EQ(caixas.size(), 1);
    std::vector<int> antes;
    for (const char* t : TABELAS) antes.push_back(contar(j.pessoa.db_path, t));
    {
        SQLite::Database raw(j.pessoa.db_path, SQLite::OPEN_READWRITE);
        // The trigger lives in the database file, so the window's own connection obeys it too. The
        // WHEN clause limits it to imported rows. ABORT undoes just the failing statement, so
        // whatever the import wrote earlier disappears only if its transaction is rolled back.
        raw.exec(
            "CREATE TRIGGER falha_forjada BEFORE INSERT ON movimentacoes WHEN NEW.observacao = 'Importado de "
            "planilha Quillora' BEGIN SELECT RAISE(ABORT, 'disk write refused by test trigger'); END");
    }
    QTest::mouseClick(filho<QPushButton>(p, "planilha_confirmar"), Qt::LeftButton);
    QTRY_VERIFY(j.t.dialogos.contar("erro") == 1u);
    EXPECT_EQ(j.t.dialogos.ultima().titulo, "Erro");
    EXPECT_TRUE(j.t.dialogos.ultima().texto.starts_with("Não foi possível importar a planilha. Nada foi gravado."))
        << j.t.dialogos.ultima().texto;
    // The popup must survive the failure, because the retry below uses it and its checkbox again.
    EXPECT_TRUE(p->isVisible());
    // Confirms the baseline: one account, which shows that saldos did not also gain Bia's.
    EXPECT_EQ(antes[0], 1);
    for (std::size_t i = 0; i < std::size(TABELAS); ++i)
        EXPECT_EQ(contar(j.pessoa.db_path, TABELAS[i]), antes[i]) << TABELAS[i];

    // Sem a falha, a nova tentativa pelo mesmo popup grava; a conta da Ana desmarcada fica de fora
    // e o saldo dela não muda.
    {
        SQLite::Database raw(j.pessoa.db_path, SQLite::OPEN_READWRITE);
        raw.exec("DROP TRIGGER falha_forjada");
    }
    // The pointer from the first attempt is still valid, since the popup was never closed.
    caixas[0]->setChecked(false);
    QTest::mouseClick(filho<QPushButton>(p, "planilha_confirmar"), Qt::LeftButton);
    QTRY_COMPARE(j.t.dialogos.ultima().titulo, std::string("Importação concluída"));
    // The created account is Bia's. No card is created: the single one in the workbook is linked
    // to Ana's account, now unticked.
    EXPECT_TRUE(j.t.dialogos.ultima().texto.starts_with("1 conta(s) e 0 cartão(ões) criado(s).\n"))
        << j.t.dialogos.ultima().texto;
    QTRY_VERIFY(!dialogo_aberto("popup_planilha_quillora"));
    // Keeps its own 77 instead of taking 475 from the workbook.
    EXPECT_DOUBLE_EQ(j.db().obter_saldo_por_nome("Ana - Nubank")->valor, 77.0);
    // The balance arrives as exported, after the transfer: 200 + 25 = 225. The imported transfer
    // does not add another 25.
    EXPECT_DOUBLE_EQ(j.db().obter_saldo_por_nome("Bia - Inter")->valor, 225.0);
}

TEST(ReimportarPlanilha, ArquivoQueNaoEPlanilhaMostraErroESemPopup) {
    Janela j;
    const auto ruim = j.arquivo("ruim.xlsx");
    // An .xlsx file is a zip container, so plain text under that extension already fails when it
    // is opened.
    std::ofstream(ruim) << "isto não é um zip";
    j.app->mostrar_importar_fatura();
    j.t.dialogos.respostas_arquivo.push_back(ruim.string());
    filho<QPushButton>(j.app->conteudo(), "importar_planilha")->click();
    QTRY_VERIFY(j.t.dialogos.contar("erro") == 1u);
    EXPECT_TRUE(j.t.dialogos.ultima().texto.starts_with("Não consegui abrir essa planilha"))
        << j.t.dialogos.ultima().texto;
    // The file is read before any popup is shown, so the error message is all the user gets.
    EXPECT_EQ(dialogo_aberto("popup_planilha_quillora"), nullptr);
}

TEST(TelaRelatorios, ValorDoReciboQueNaoENumeroMostraErroSemDialogoDeSalvar) {
    Janela j;
    struct Caso {
        const char* valor;
        const char* desconto;
    };
    // In turn: a value that is not a number, a discount that is not one, a value too large to
    // accept, and a negative discount. Just the field at fault varies; the other holds a valid
    // entry.
    const Caso casos[] = {{"abc", "0"}, {"100", "dez"}, {"999999999999999999", "0"}, {"100", "-50"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        // setText skips key-by-key input and any validator, so the raw text reaches the check made
        // when the button is pressed.
        j.w<QLineEdit>("relatorios_valor")->setText(QString::fromUtf8(c.valor));
        j.w<QLineEdit>("relatorios_desconto")->setText(QString::fromUtf8(c.desconto));
        const std::size_t erros = j.t.dialogos.contar("erro");
        j.w<QPushButton>("relatorios_gerar_recibo")->click();
        // No waiting here: the refusal must already have happened when click() returns.
        ASSERT_EQ(j.t.dialogos.contar("erro"), erros + 1);
        EXPECT_EQ(j.t.dialogos.ultima().titulo, "Erro");
        // The wording may differ between cases, so it is enough that there is some text.
        EXPECT_FALSE(j.t.dialogos.ultima().texto.empty());
    }
    // Neither a save dialog nor a history entry in the four rounds, so the values are checked
    // before anything else happens.
    EXPECT_EQ(j.t.dialogos.contar("salvar_arquivo"), 0u);
    EXPECT_TRUE(j.db().listar_relatorios(80).empty());
}
