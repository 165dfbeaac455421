// Uma lista grande de despesas é lida em partes, cada uma numa conexão e numa thread. O resultado
// tem de ser o mesmo da leitura numa conexão só, linha a linha e campo a campo: na primeira lista
// (com status guardados desatualizados), depois de uma mudança por outra conexão e por esta, com
// filtro, e na lista leve da tela.
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <unistd.h>
#endif

#include "store/loja_teste.h"

namespace quillora {
namespace {

namespace fs = std::filesystem;

constexpr int DESPESAS = 24000;  // acima do mínimo para duas partes

#if defined(__linux__)
// Prende a thread atual a um núcleo enquanto existe: a loja então lê numa conexão só.
class UmNucleo {
public:
    UmNucleo() {
        sched_getaffinity(0, sizeof(antes_), &antes_);
        cpu_set_t um;
        CPU_ZERO(&um);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &antes_)) {
                CPU_SET(c, &um);
                break;
            }
        sched_setaffinity(0, sizeof(um), &um);
    }
    ~UmNucleo() { sched_setaffinity(0, sizeof(antes_), &antes_); }
    UmNucleo(const UmNucleo&) = delete;
    UmNucleo& operator=(const UmNucleo&) = delete;

private:
    cpu_set_t antes_{};
};

int nucleos_da_thread() {
    cpu_set_t s;
    CPU_ZERO(&s);
    sched_getaffinity(0, sizeof(s), &s);
    return CPU_COUNT(&s);
}

// Quantos descritores deste processo apontam para o arquivo: um por conexão aberta nele.
int conexoes_abertas(const fs::path& arquivo) {
    int n = 0;
    std::error_code ec;
    const auto alvo = fs::canonical(arquivo, ec);
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code ec2;
        if (fs::read_symlink(e.path(), ec2) == alvo) ++n;
    }
    return n;
}
#endif

// A primeira diferença entre duas listas completas, ou "" quando são iguais.
std::string diferenca(const std::vector<Despesa>& a, const std::vector<Despesa>& b) {
    if (a.size() != b.size()) return "tamanhos " + std::to_string(a.size()) + " e " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Despesa &x = a[i], &y = b[i];
        const bool iguais =
            x.id == y.id && x.nome == y.nome && x.categoria == y.categoria && x.valor_total == y.valor_total &&
            x.valor_pago == y.valor_pago && x.vencimento == y.vencimento && x.status == y.status &&
            x.prioridade == y.prioridade && x.juros_dia == y.juros_dia && x.cartao_nome == y.cartao_nome &&
            x.permanente == y.permanente && x.data_pagamento == y.data_pagamento && x.parcelado == y.parcelado &&
            x.parcelas_total == y.parcelas_total && x.parcela_atual == y.parcela_atual &&
            x.grupo_parcelamento == y.grupo_parcelamento && x.juros_parcelado_mes == y.juros_parcelado_mes &&
            x.criado_em == y.criado_em && x.atualizado_em == y.atualizado_em && x.estimado == y.estimado &&
            x.conta_vinculada == y.conta_vinculada && x.criado_por == y.criado_por &&
            x.atualizado_por == y.atualizado_por && x.origem_import_id == y.origem_import_id &&
            x.importacao_id == y.importacao_id && x.linha_digitavel == y.linha_digitavel;
        if (!iguais)
            return "posição " + std::to_string(i) + ": ids " + std::to_string(x.id) + " e " + std::to_string(y.id);
    }
    return "";
}

std::string diferenca(const ListaDespesasLeve& a, const ListaDespesasLeve& b) {
    if (a.linhas.size() != b.linhas.size())
        return "tamanhos " + std::to_string(a.linhas.size()) + " e " + std::to_string(b.linhas.size());
    if (a.hoje_dia != b.hoje_dia) return "dias diferentes";
    auto texto = [](const ListaDespesasLeve& l, const ListaDespesasLeve::Texto& t) -> std::optional<std::string> {
        if (t.nulo) return std::nullopt;
        return std::string(l.texto(t));
    };
    for (std::size_t i = 0; i < a.linhas.size(); ++i) {
        const auto &x = a.linhas[i], &y = b.linhas[i];
        bool iguais = x.id == y.id && x.valor_total == y.valor_total && x.valor_pago == y.valor_pago &&
                      x.juros_dia == y.juros_dia;
        using T = ListaDespesasLeve::Texto ListaDespesasLeve::Linha::*;
        for (T campo : {&ListaDespesasLeve::Linha::nome, &ListaDespesasLeve::Linha::categoria,
                        &ListaDespesasLeve::Linha::vencimento, &ListaDespesasLeve::Linha::status,
                        &ListaDespesasLeve::Linha::cartao_nome, &ListaDespesasLeve::Linha::data_pagamento,
                        &ListaDespesasLeve::Linha::atualizado_em, &ListaDespesasLeve::Linha::conta_vinculada})
            iguais = iguais && texto(a, x.*campo) == texto(b, y.*campo);
        if (!iguais)
            return "posição " + std::to_string(i) + ": ids " + std::to_string(x.id) + " e " + std::to_string(y.id);
    }
    return "";
}

class ListaEmPartes : public teste::LojaTeste {
protected:
    // Despesas de todo tipo, escritas direto no arquivo como uma importação grande deixaria: vencidas
    // com status ainda "Pendente" (a primeira lista tem de atualizá-las), quitadas, parciais, sem
    // vencimento, de cartão, com acento, textos vazios e NULL.
    void povoar() {
        sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(DESPESAS) +
            ") INSERT INTO despesas(nome, categoria, valor_total, valor_pago, vencimento, status, prioridade, "
            "juros_dia, cartao_nome, permanente, data_pagamento, parcelado, parcelas_total, parcela_atual, "
            "grupo_parcelamento, criado_em, atualizado_em, conta_vinculada, criado_por, origem_import_id, "
            "linha_digitavel) SELECT "
            "CASE i % 5 WHEN 0 THEN 'Conta de luz ' || i WHEN 1 THEN 'Padaria São João' ELSE 'Compra ' || i END, "
            "CASE WHEN i % 3 = 0 THEN 'Cartão' WHEN i % 3 = 1 THEN 'Boleto' ELSE '' END, "
            "10 + (i % 997) * 1.25, CASE WHEN i % 4 = 0 THEN 10 + (i % 997) * 1.25 WHEN i % 4 = 1 THEN 5 ELSE 0 END, "
            "CASE WHEN i % 17 = 0 THEN NULL WHEN i % 19 = 0 THEN '' "
            "ELSE date('2026-03-10', ((i * 7919) % 1500 - 1200) || ' days') END, "
            "CASE WHEN i % 4 = 0 THEN 'Quitada' ELSE 'Pendente' END, 'Média', "
            "CASE WHEN i % 6 = 0 THEN 0.33 ELSE 0 END, "
            "CASE WHEN i % 3 = 0 THEN 'Roxinho' END, 0, "
            "CASE WHEN i % 4 = 0 THEN '2026-01-05' END, i % 10 = 0, CASE WHEN i % 10 = 0 THEN 10 ELSE 1 END, "
            "CASE WHEN i % 10 = 0 THEN 1 + i % 10 ELSE 1 END, CASE WHEN i % 10 = 0 THEN 'g' || (i / 10) END, "
            "'2026-01-01 10:00:00', '2026-01-0' || (1 + i % 9) || ' 12:34:56', "
            "CASE WHEN i % 3 = 1 THEN 'Ana - Nubank' ELSE '' END, 'Ana', "
            "CASE WHEN i % 7 = 0 THEN 'imp-' || i ELSE '' END, '' FROM n");
    }
};

TEST_F(ListaEmPartes, DaOMesmoQueUmaConexaoSo) {
#if !defined(__linux__)
    GTEST_SKIP() << "a afinidade de núcleos só é presa aqui no Linux";
#else
    if (nucleos_da_thread() < 2) GTEST_SKIP() << "um núcleo só: não há partes para comparar";
    povoar();
    const fs::path copia = pasta / "referencia.db";
    fs::copy_file(arquivo(), copia);
    std::unique_ptr<Banco> referencia;
    auto de_uma_so = [&](auto&& ler) {
        UmNucleo um;
        return ler(*referencia);
    };
    {
        UmNucleo um;
        referencia = std::make_unique<Banco>(copia);
        referencia->definir_usuario_atual("Ana");
    }
    auto completa = [](Banco& b) { return b.listar_despesas(); };
    auto leve = [](Banco& b) { return b.listar_despesas_leve(); };
    auto conferir = [&](const char* quando) {
        SCOPED_TRACE(quando);
        const auto leve_ref = de_uma_so(leve);
        const auto leve_partes = banco->listar_despesas_leve();
        EXPECT_EQ(diferenca(*leve_partes, *leve_ref), "");
        EXPECT_EQ(diferenca(banco->listar_despesas(), de_uma_so(completa)), "");
        // A primeira lista atualizou os status: nenhuma vencida ficou "Pendente".
        for (const auto& l : leve_partes->linhas)
            if (leve_partes->texto(l.status) == "Pendente" && !l.vencimento.nulo &&
                leve_partes->texto(l.vencimento) < "2026-03-10" && !leve_partes->texto(l.vencimento).empty() &&
                l.valor_pago < l.valor_total) {
                ADD_FAILURE() << "despesa " << l.id << " vencida ainda Pendente";
                break;
            }
    };

    conferir("primeira lista, com status desatualizados");
    // Outra conexão muda um vencimento e esta acrescenta uma despesa: as duas leituras são refeitas, agora
    // sem nada a atualizar (o caminho em partes do começo ao fim).
    for (const fs::path& f : {arquivo(), copia}) {
        SQLite::Database db(f.string(), SQLite::OPEN_READWRITE);
        db.exec("UPDATE despesas SET vencimento = '2026-03-09' WHERE id = 12001");
    }
    conferir("depois de outra conexão mudar");
    EXPECT_GE(conexoes_abertas(arquivo()), 2) << "a lista grande não foi lida em partes";
    const DadosDespesa nova{.nome = "Escola", .categoria = "Boleto", .total = 700, .venc = "2026-03-12"};
    banco->adicionar_despesa(nova);
    de_uma_so([&](Banco& b) { return b.adicionar_despesa(nova); });
    conferir("depois de uma despesa nova por esta conexão");
    conferir("sem mudança, da ordem guardada");
    EXPECT_EQ(diferenca(banco->listar_despesas("", "Boleto"),
                        de_uma_so([](Banco& b) { return b.listar_despesas("", "Boleto"); })),
              "");
    EXPECT_EQ(diferenca(banco->listar_despesas("Padaria", "Todas", "Quitada"),
                        de_uma_so([](Banco& b) { return b.listar_despesas("Padaria", "Todas", "Quitada"); })),
              "");
#endif
}

}  // namespace
}  // namespace quillora
