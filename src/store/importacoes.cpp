// Lotes de importação: o que um arquivo de banco confirmado grava na loja (despesas, parcelas
// projetadas, movimentações, investimentos, créditos de fatura), a busca das chaves já gravadas,
// desfazer um lote, o histórico de lotes e o saldo da conta acertado pelo extrato.
//
// Um lote é tudo ou nada: uma transação só, aberta depois da cópia de segurança. Qualquer falha no
// meio (ou o cancelamento pedido pelo retorno de progresso) desfaz linhas, créditos de fatura,
// ajustes de RDB, investimentos e o próprio registro do lote.
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "invest/regras.h"
#include "store/banco.h"
#include "store/banco_interno.h"
#include "store/copias.h"

namespace quillora {

using namespace interno;
using importadores::Lancamento;

namespace {

// Chaves por consulta na busca de duplicatas: bem abaixo do limite de parâmetros de qualquer
// SQLite (999 nas versões antigas), e grande o bastante para poucas idas ao banco.
constexpr std::size_t CHAVES_POR_CONSULTA = 500;
// Séries mais longas que isso não são parcelas de compra (30 anos de prestações mensais).
constexpr int PARCELAS_MAXIMAS = 360;

std::string em_parametros(std::size_t n) {
    std::string s;
    s.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
    return s;
}

// Whether the text is a real calendar date written AAAA-MM-DD (the form the store keeps).
bool data_do_registro(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (t[i] < '0' || t[i] > '9') return false;
    auto num = [&](std::size_t i, std::size_t n) {
        int v = 0;
        for (std::size_t k = i; k < i + n; ++k) v = v * 10 + (t[k] - '0');
        return v;
    };
    const int ano = num(0, 4), mes = num(5, 2), dia = num(8, 2);
    return ano >= 1 && mes >= 1 && mes <= 12 && dia >= 1 && dia <= _ultimo_dia_mes(ano, mes);
}

std::string rotulo(std::size_t indice, const Lancamento& l) {
    return "Lançamento " + std::to_string(indice + 1) + " (\"" + l.descricao + "\")";
}

// Confere um arquivo inteiro antes de qualquer escrita: o que a loja não aceitaria num registro
// recusa o lote com o registro nomeado, em vez de gravar metade ou guardar um valor que as somas
// não representam.
void conferir_lancamentos(const std::vector<Lancamento>& lancamentos) {
    for (std::size_t i = 0; i < lancamentos.size(); ++i) {
        const Lancamento& l = lancamentos[i];
        if (std::isnan(l.valor)) throw ErroValidacao(rotulo(i, l) + ": valor inválido.");
        if (!valor_dentro_do_limite(l.valor))
            throw ErroValidacao(rotulo(i, l) + ": " + std::string(MENSAGEM_VALOR_ACIMA_DO_LIMITE));
        if (!data_do_registro(l.data)) throw ErroValidacao(rotulo(i, l) + ": data inválida \"" + l.data + "\".");
        if (!l.vencimento_fatura.empty() && !data_do_registro(l.vencimento_fatura))
            throw ErroValidacao(rotulo(i, l) + ": vencimento inválido \"" + l.vencimento_fatura + "\".");
        if (l.tipo == "despesa" && l.parcelado &&
            (l.parcelas_total < 1 || l.parcelas_total > PARCELAS_MAXIMAS || l.parcela_atual < 1 ||
             l.parcela_atual > l.parcelas_total))
            throw ErroValidacao(rotulo(i, l) + ": parcela " + std::to_string(l.parcela_atual) + "/" +
                                std::to_string(l.parcelas_total) + " inválida.");
    }
}

// Situação de uma despesa ainda sem nada pago, como status_calculado a dá, comparando as datas
// (já conferidas, AAAA-MM-DD) como texto: uma leitura do relógio por lote, não por linha.
std::string situacao_sem_pagamento(double total, const std::string& vencimento, const std::string& hoje) {
    if (total <= 0) return "Quitada";
    return vencimento < hoje ? "Atrasada" : "Pendente";
}

// Um comando preparado uma vez e reaproveitado a cada registro do lote. Quem o reaproveita liga
// de novo todos os parâmetros antes do passo seguinte, então não há ligação velha a apagar.
void refazer(SQLite::Statement& st) {
    st.reset();
}

void ligar_texto_ou_nulo(SQLite::Statement& st, int i, const std::optional<std::string>& v) {
    if (v)
        st.bind(i, *v);
    else
        st.bind(i);
}

// Crédito de fatura guardado para depois de todas as despesas do lote.
struct CreditoPendente {
    std::string cartao;
    double valor = 0.0;
    std::string data;
    std::string vencimento;
    bool pagamento = true;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Buscas
// ---------------------------------------------------------------------------------------------

std::set<std::string> Banco::verificar_duplicatas_import(const std::vector<std::string>& origem_import_ids) {
    auto trava = travar();
    // Cada chave uma vez só, sem as vazias; as vistas apontam para a lista de quem chamou.
    std::unordered_set<std::string_view> procuradas;
    std::vector<const std::string*> chaves;
    procuradas.reserve(origem_import_ids.size());
    for (const auto& c : origem_import_ids)
        if (!c.empty() && procuradas.insert(c).second) chaves.push_back(&c);
    std::set<std::string> achadas;
    if (chaves.empty()) return achadas;

    for (const char* tabela : {"despesas", "movimentacoes"}) {
        // O nome da tabela é um dos dois fixos acima; as chaves vão só por parâmetro.
        const std::string t(tabela);
        // Com tantas chaves quanto linhas na tabela (um arquivo inteiro contra uma loja do mesmo
        // tamanho), ler o índice das chaves importadas de ponta a ponta custa menos que procurar
        // cada chave nele; com poucas chaves, a procura por blocos ganha.
        const auto linhas = db().execAndGet("SELECT COALESCE(max(rowid), 0) FROM " + t).getInt64();
        if (static_cast<std::int64_t>(procuradas.size()) * 4 >= linhas) {
            Consulta st(db(), "SELECT origem_import_id FROM " + t + " WHERE origem_import_id <> ''");
            while (st.passo())
                if (const auto chave = st.vista(0); procuradas.count(chave)) achadas.emplace(chave);
            continue;
        }
        const std::string base =
            "SELECT origem_import_id FROM " + t + " WHERE origem_import_id <> '' AND origem_import_id IN (";
        std::optional<SQLite::Statement> cheia;
        for (std::size_t inicio = 0; inicio < chaves.size(); inicio += CHAVES_POR_CONSULTA) {
            const std::size_t n = std::min(CHAVES_POR_CONSULTA, chaves.size() - inicio);
            std::optional<SQLite::Statement> parcial;
            SQLite::Statement* st = nullptr;
            if (n == CHAVES_POR_CONSULTA) {
                if (!cheia) cheia.emplace(db(), base + em_parametros(n) + ")");
                st = &*cheia;
                refazer(*st);
            } else {
                parcial.emplace(db(), base + em_parametros(n) + ")");
                st = &*parcial;
            }
            for (std::size_t k = 0; k < n; ++k) st->bindNoCopy(static_cast<int>(k + 1), *chaves[inicio + k]);
            while (st->executeStep()) achadas.insert(st->getColumn(0).getString());
        }
    }
    return achadas;
}

std::optional<Despesa> Banco::buscar_parcela_por_grupo(std::string_view grupo_parcelamento, int parcela_atual) {
    auto trava = travar();
    if (grupo_parcelamento.empty()) return std::nullopt;
    Consulta st(db(), std::string("SELECT ") + COLUNAS_DESPESA +
                          " FROM despesas WHERE grupo_parcelamento = ? AND grupo_parcelamento <> '' AND "
                          "parcela_atual = ? ORDER BY id LIMIT 1");
    st.bind(1, std::string(grupo_parcelamento));
    st.bind(2, static_cast<std::int64_t>(parcela_atual));
    if (!st.passo()) return std::nullopt;
    return ler_despesa(st);
}

std::optional<Investimento> Banco::investimento_existe_similar(std::string_view nome, std::string_view tipo,
                                                               std::string_view ticker, double valor_aplicado,
                                                               std::string_view data_aplicacao) {
    auto trava = travar();
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_INVESTIMENTO +
                                   " FROM investimentos WHERE nome = ? AND tipo = ? AND COALESCE(ticker, '') = ? "
                                   "AND abs(COALESCE(valor_aplicado, 0) - ?) < 0.01 AND "
                                   "COALESCE(data_aplicacao, '') = ? ORDER BY id LIMIT 1");
    st.bind(1, std::string(nome));
    st.bind(2, std::string(tipo));
    st.bind(3, std::string(ticker));
    st.bind(4, valor_aplicado);
    st.bind(5, std::string(data_aplicacao));
    if (!st.executeStep()) return std::nullopt;
    return ler_investimento(st);
}

// ---------------------------------------------------------------------------------------------
// Gravação de um lote
// ---------------------------------------------------------------------------------------------

ResumoGravacao Banco::gravar_importacao(const std::vector<Lancamento>& lancamentos, std::string_view fonte,
                                        std::string_view arquivo_nome, const importadores::Progresso& progresso) {
    auto trava = travar();
    conferir_lancamentos(lancamentos);
    // A cópia sai antes da transação: um arquivo do mês errado se desfaz pelo lote, e um lote que
    // desse errado de um jeito que ninguém previu ainda tem a loja de antes ao lado.
    copiar_antes_de(MotivoCopia::importacao);

    const std::string agora = agora_iso();
    const std::string hoje = hoje_iso();
    const std::string usuario = usuario_atual_;
    // O lote guarda só o nome do arquivo: a pasta de quem importou não vai para a loja.
    if (const auto barra = arquivo_nome.find_last_of("/\\"); barra != std::string_view::npos)
        arquivo_nome.remove_prefix(barra + 1);
    const std::string observacao = "Importado de " + std::string(arquivo_nome);
    ResumoGravacao resumo;
    importadores::AvisoProgresso aviso(progresso, lancamentos.size());

    Transacao t(*this);
    {
        SQLite::Statement st(db(),
                             "INSERT INTO importacoes(fonte, arquivo_nome, quantidade_despesas, "
                             "quantidade_movimentacoes, quantidade_duplicadas, quantidade_investimentos, "
                             "executado_em, executado_por, desfeito) VALUES (?, ?, 0, 0, 0, 0, ?, ?, 0)");
        st.bind(1, std::string(fonte));
        st.bind(2, std::string(arquivo_nome));
        st.bind(3, agora);
        st.bind(4, usuario);
        st.exec();
        resumo.importacao_id = db().getLastInsertRowid();
    }
    const std::int64_t lote = resumo.importacao_id;

    SQLite::Statement busca_parcela(db(),
                                    "SELECT id, estimado FROM despesas WHERE grupo_parcelamento = ? AND "
                                    "grupo_parcelamento <> '' AND parcela_atual = ? ORDER BY id LIMIT 1");
    SQLite::Statement existe_parcela(db(),
                                     "SELECT 1 FROM despesas WHERE grupo_parcelamento = ? AND "
                                     "grupo_parcelamento <> '' AND parcela_atual = ? LIMIT 1");
    SQLite::Statement reconciliar(
        db(),
        "UPDATE despesas SET nome = ?, categoria = ?, valor_total = ?, valor_pago = ?, vencimento = ?, status = ?, "
        "cartao_nome = ?, data_pagamento = ?, estimado = 0, origem_import_id = ?, importacao_id = ?, "
        "atualizado_em = ?, atualizado_por = ? WHERE id = ?");
    SQLite::Statement inserir(
        db(),
        "INSERT INTO despesas(nome, categoria, valor_total, valor_pago, vencimento, status, prioridade, juros_dia, "
        "cartao_nome, permanente, data_pagamento, parcelado, parcelas_total, parcela_atual, grupo_parcelamento, "
        "juros_parcelado_mes, criado_em, atualizado_em, estimado, conta_vinculada, criado_por, atualizado_por, "
        "origem_import_id, importacao_id) "
        "VALUES (?, ?, ?, ?, ?, ?, 'Média', 0, ?, 0, ?, ?, ?, ?, ?, 0, ?, ?, ?, '', ?, ?, ?, ?)");
    SQLite::Statement valor_das_estimadas(db(),
                                          "UPDATE despesas SET valor_total = ?, atualizado_em = ? WHERE "
                                          "grupo_parcelamento = ? AND grupo_parcelamento <> '' AND estimado = 1 AND "
                                          "status <> 'Quitada' AND parcela_atual <> ?");
    SQLite::Statement inserir_mov(db(),
                                  "INSERT INTO movimentacoes(tipo, descricao, valor, origem, destino, referencia, "
                                  "data_movimento, criado_em, observacao, criado_por, atualizado_por, "
                                  "origem_import_id, importacao_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?)");

    auto inserir_despesa_do_lote = [&](const std::string& nome, const std::string& categoria, double total, double pago,
                                       const std::string& vencimento, const std::string& status,
                                       const std::string& cartao, const std::optional<std::string>& data_pagamento,
                                       bool parcelado, int total_parcelas, int parcela, const std::string& grupo,
                                       bool estimado, const std::string& chave) {
        refazer(inserir);
        inserir.bindNoCopy(1, nome);
        inserir.bindNoCopy(2, categoria);
        inserir.bind(3, total);
        inserir.bind(4, pago);
        inserir.bindNoCopy(5, vencimento);
        inserir.bindNoCopy(6, status);
        inserir.bindNoCopy(7, cartao);
        ligar_texto_ou_nulo(inserir, 8, data_pagamento);
        inserir.bind(9, parcelado ? 1 : 0);
        inserir.bind(10, total_parcelas);
        inserir.bind(11, parcela);
        inserir.bindNoCopy(12, grupo);
        inserir.bindNoCopy(13, agora);
        inserir.bindNoCopy(14, agora);
        inserir.bind(15, estimado ? 1 : 0);
        inserir.bindNoCopy(16, usuario);
        inserir.bindNoCopy(17, usuario);
        inserir.bindNoCopy(18, chave);
        inserir.bind(19, lote);
        inserir.exec();
    };
    auto grupo_tem_parcela = [&](const std::string& grupo, int n) {
        refazer(existe_parcela);
        existe_parcela.bind(1, grupo);
        existe_parcela.bind(2, n);
        return existe_parcela.executeStep();
    };

    std::vector<CreditoPendente> creditos;
    int inseridas = 0;
    for (std::size_t i = 0; i < lancamentos.size(); ++i) {
        aviso.passo(i);
        const Lancamento& l = lancamentos[i];
        if (l.tipo == "investimento") {
            const std::string tipo =
                normalizar_tipo_investimento(l.tipo_investimento.empty() ? "Outro" : l.tipo_investimento);
            if (investimento_existe_similar(l.descricao, tipo, "", l.valor, l.data)) continue;
            try {
                adicionar_investimento({.tipo = tipo,
                                        .nome = l.descricao,
                                        .valor_aplicado = l.valor,
                                        .data_aplicacao = l.data,
                                        .observacao = observacao,
                                        .conta_vinculada = l.conta_vinculada});
                ++resumo.quantidade_investimentos;
            } catch (const ErroValidacao&) {
                // Um investimento que a loja recusa (tipo que pede ticker, por exemplo) fica de fora
                // sem derrubar o arquivo; a adição desfez o que tinha começado.
            } catch (const ErroValor&) {
            }
            continue;
        }
        if (l.tipo == "despesa") {
            const std::string vencimento = l.vencimento_fatura.empty() ? l.data : l.vencimento_fatura;
            const std::string categoria = l.categoria.empty() ? "Cartão" : l.categoria;
            std::string status;
            double pago = 0.0;
            std::optional<std::string> data_pagamento;
            if (l.pago) {
                status = "Quitada";
                pago = l.valor;
                data_pagamento = l.data;
            } else {
                status = situacao_sem_pagamento(l.valor, vencimento, hoje);
            }
            const bool em_serie = l.parcelado && !l.grupo_parcelamento.empty();
            std::optional<std::int64_t> estimada;
            if (em_serie) {
                refazer(busca_parcela);
                busca_parcela.bind(1, l.grupo_parcelamento);
                busca_parcela.bind(2, l.parcela_atual);
                if (busca_parcela.executeStep() && inteiro(busca_parcela.getColumn(1)) == 1)
                    estimada = busca_parcela.getColumn(0).getInt64();
            }
            if (estimada) {
                refazer(reconciliar);
                reconciliar.bind(1, l.descricao);
                reconciliar.bind(2, categoria);
                reconciliar.bind(3, l.valor);
                reconciliar.bind(4, pago);
                reconciliar.bind(5, vencimento);
                reconciliar.bind(6, status);
                reconciliar.bind(7, l.cartao_nome);
                ligar_texto_ou_nulo(reconciliar, 8, data_pagamento);
                reconciliar.bind(9, l.origem_import_id);
                reconciliar.bind(10, lote);
                reconciliar.bind(11, agora);
                reconciliar.bind(12, usuario);
                reconciliar.bind(13, *estimada);
                reconciliar.exec();
                ++resumo.quantidade_reconciliadas;
            } else {
                inserir_despesa_do_lote(l.descricao, categoria, l.valor, pago, vencimento, status, l.cartao_nome,
                                        data_pagamento, l.parcelado, l.parcelado ? l.parcelas_total : 1,
                                        l.parcelado ? l.parcela_atual : 1, l.grupo_parcelamento, false,
                                        l.origem_import_id);
                ++inseridas;
            }
            if (em_serie) {
                // A parcela real mais recente diz quanto se espera das estimadas ainda em aberto.
                refazer(valor_das_estimadas);
                valor_das_estimadas.bind(1, l.valor);
                valor_das_estimadas.bind(2, agora);
                valor_das_estimadas.bind(3, l.grupo_parcelamento);
                valor_das_estimadas.bind(4, l.parcela_atual);
                valor_das_estimadas.exec();

                std::string d = vencimento;
                for (int n = l.parcela_atual - 1; n >= 1; --n) {
                    d = subtrair_um_mes(d);
                    if (grupo_tem_parcela(l.grupo_parcelamento, n)) continue;
                    const bool passada = d < hoje;
                    inserir_despesa_do_lote(l.descricao, categoria, l.valor, passada ? l.valor : 0.0, d,
                                            passada ? "Quitada" : situacao_sem_pagamento(l.valor, d, hoje),
                                            l.cartao_nome, passada ? std::optional<std::string>(d) : std::nullopt, true,
                                            l.parcelas_total, n, l.grupo_parcelamento, true,
                                            l.origem_import_id + "_ant" + std::to_string(n));
                    ++resumo.quantidade_estimadas;
                }
                d = vencimento;
                for (int n = l.parcela_atual + 1; n <= l.parcelas_total; ++n) {
                    // Cada passo soma um mês ao anterior: um dia cortado por um mês curto fica cortado.
                    d = somar_um_mes(d);
                    if (grupo_tem_parcela(l.grupo_parcelamento, n)) continue;
                    inserir_despesa_do_lote(l.descricao, categoria, l.valor, 0.0, d,
                                            situacao_sem_pagamento(l.valor, d, hoje), l.cartao_nome, std::nullopt, true,
                                            l.parcelas_total, n, l.grupo_parcelamento, true,
                                            l.origem_import_id + "_est" + std::to_string(n));
                    ++resumo.quantidade_estimadas;
                }
            }
            continue;
        }
        // Movimentação: guardada como veio, com sinal; o saldo das contas fica para quem confirma.
        refazer(inserir_mov);
        const std::string tipo_mov =
            "Importação - " + (l.categoria.empty() ? std::string("Pagamento de fatura") : l.categoria);
        inserir_mov.bindNoCopy(1, tipo_mov);
        inserir_mov.bindNoCopy(2, l.descricao);
        inserir_mov.bind(3, l.valor);
        inserir_mov.bindNoCopy(4, l.origem);
        inserir_mov.bindNoCopy(5, l.destino);
        inserir_mov.bindNoCopy(6, l.fonte);
        inserir_mov.bindNoCopy(7, l.data);
        inserir_mov.bindNoCopy(8, agora);
        inserir_mov.bindNoCopy(9, observacao);
        inserir_mov.bindNoCopy(10, usuario);
        inserir_mov.bindNoCopy(11, l.origem_import_id);
        inserir_mov.bind(12, lote);
        inserir_mov.exec();
        ++resumo.quantidade_movimentacoes;
        if (l.categoria == "Aplicação RDB" || l.categoria == "Resgate RDB") {
            const bool aplicacao = l.categoria == "Aplicação RDB";
            const std::string conta = aparar(aplicacao ? l.origem : l.destino);
            if (!conta.empty() && conta != "Externo")
                ajustar_investimento_rdb(conta, aplicacao ? std::abs(l.valor) : -std::abs(l.valor), l.data);
        }
        if (l.abate_fatura && !l.cartao_nome.empty())
            creditos.push_back({l.cartao_nome, l.valor, l.data, l.vencimento_fatura, l.categoria != "Crédito/estorno"});
    }
    // Depois de todas as despesas: um pagamento ou estorno do arquivo quita compras do mesmo arquivo.
    for (const auto& c : creditos) aplicar_credito_fatura(c.cartao, c.valor, c.data, c.vencimento, c.pagamento);
    resumo.quantidade_despesas = inseridas;
    {
        SQLite::Statement st(db(),
                             "UPDATE importacoes SET quantidade_despesas = ?, quantidade_movimentacoes = ?, "
                             "quantidade_investimentos = ? WHERE id = ?");
        st.bind(1, inseridas + resumo.quantidade_reconciliadas);
        st.bind(2, resumo.quantidade_movimentacoes);
        st.bind(3, resumo.quantidade_investimentos);
        st.bind(4, lote);
        st.exec();
    }
    // Cancelar no último instante ainda não deixa nada.
    aviso.fim();
    snapshot_apos_mudanca();
    t.confirmar();
    return resumo;
}

// ---------------------------------------------------------------------------------------------
// Desfazer, histórico
// ---------------------------------------------------------------------------------------------

namespace {

std::optional<bool> lote_desfeito(SQLite::Database& db, std::int64_t id) {
    SQLite::Statement st(db, "SELECT desfeito FROM importacoes WHERE id = ?");
    st.bind(1, id);
    if (!st.executeStep()) return std::nullopt;
    return inteiro(st.getColumn(0)) != 0;
}

}  // namespace

void Banco::desfazer_importacao(std::int64_t importacao_id) {
    auto trava = travar();
    const auto desfeito = lote_desfeito(db(), importacao_id);
    if (!desfeito) throw ErroValidacao("Importação não encontrada.");
    if (*desfeito) throw ErroValidacao("Essa importação já foi desfeita antes.");
    Transacao t(*this);
    for (const char* tabela : {"despesas", "movimentacoes"}) {
        SQLite::Statement st(db(), std::string("DELETE FROM ") + tabela + " WHERE importacao_id = ?");
        st.bind(1, importacao_id);
        st.exec();
    }
    SQLite::Statement st(db(), "UPDATE importacoes SET desfeito = 1 WHERE id = ?");
    st.bind(1, importacao_id);
    st.exec();
    snapshot_apos_mudanca();
    t.confirmar();
}

std::vector<Importacao> Banco::listar_importacoes(int limite) {
    auto trava = travar();
    if (limite <= 0) limite = 10;
    std::vector<Importacao> lista;
    SQLite::Statement st(db(),
                         std::string("SELECT ") + COLUNAS_IMPORTACAO + " FROM importacoes ORDER BY id DESC LIMIT ?");
    st.bind(1, limite);
    while (st.executeStep()) lista.push_back(ler_importacao(st));
    return lista;
}

void Banco::excluir_importacao_historico(std::int64_t importacao_id) {
    auto trava = travar();
    if (!lote_desfeito(db(), importacao_id)) throw ErroValidacao("Importação não encontrada.");
    Transacao t(*this);
    for (const char* tabela : {"despesas", "movimentacoes"}) {
        SQLite::Statement st(db(),
                             std::string("UPDATE ") + tabela + " SET importacao_id = NULL WHERE importacao_id = ?");
        st.bind(1, importacao_id);
        st.exec();
    }
    SQLite::Statement st(db(), "DELETE FROM importacoes WHERE id = ?");
    st.bind(1, importacao_id);
    st.exec();
    snapshot_apos_mudanca();
    t.confirmar();
}

// ---------------------------------------------------------------------------------------------
// Saldo pela importação do extrato
// ---------------------------------------------------------------------------------------------

SaldoDoExtrato Banco::atualizar_saldo_pelo_extrato(std::string_view conta_txt, const std::vector<std::int64_t>& lotes) {
    // O mesmo lote duas vezes na lista conta uma.
    std::vector<std::int64_t> importacoes(lotes);
    std::sort(importacoes.begin(), importacoes.end());
    importacoes.erase(std::unique(importacoes.begin(), importacoes.end()), importacoes.end());
    auto trava = travar();
    const std::string conta = aparar(conta_txt);
    const auto atual = obter_saldo_por_nome(conta);
    if (!atual) throw ErroValidacao("Conta/saldo não encontrado.");
    for (const auto id : importacoes) {
        const auto desfeito = lote_desfeito(db(), id);
        if (!desfeito) throw ErroValidacao("Importação não encontrada.");
        if (*desfeito) throw ErroValidacao("Essa importação já foi desfeita antes.");
    }
    SaldoDoExtrato r;
    r.anterior = atual->valor;
    const std::string agora = agora_iso();
    Transacao t(*this);
    for (const auto id : importacoes) {
        {
            // As linhas do extrato já carregam o sinal do dinheiro da conta.
            SQLite::Statement st(db(),
                                 "SELECT COALESCE(sum(valor), 0) FROM movimentacoes WHERE importacao_id = ? AND "
                                 "(origem = ? OR destino = ?)");
            st.bind(1, id);
            st.bind(2, conta);
            st.bind(3, conta);
            st.executeStep();
            r.variacao += numero(st.getColumn(0));
        }
        // Uma compra no débito do extrato saiu desta conta: fica escrita como os demais pagamentos,
        // para que a história da conta some o saldo que ela mostra.
        SQLite::Statement compras(db(),
                                  "SELECT nome, valor_pago, data_pagamento, origem_import_id FROM despesas WHERE "
                                  "importacao_id = ? AND estimado = 0 AND valor_pago > 0 AND "
                                  "data_pagamento IS NOT NULL ORDER BY id");
        compras.bind(1, id);
        SQLite::Statement mov(db(),
                              "INSERT INTO movimentacoes(tipo, descricao, valor, origem, destino, referencia, "
                              "data_movimento, criado_em, observacao, criado_por, atualizado_por, origem_import_id, "
                              "importacao_id) VALUES ('Pagamento de despesa', ?, ?, ?, 'Fora do aplicativo', '', ?, "
                              "?, 'Compra no débito do extrato importado.', ?, '', ?, ?)");
        while (compras.executeStep()) {
            const double valor = numero(compras.getColumn(1));
            r.variacao -= valor;
            refazer(mov);
            mov.bind(1, texto(compras.getColumn(0)));
            mov.bind(2, valor);
            mov.bind(3, conta);
            mov.bind(4, texto(compras.getColumn(2)));
            mov.bind(5, agora);
            mov.bind(6, usuario_atual_);
            mov.bind(7, texto(compras.getColumn(3)) + "_pag");
            mov.bind(8, id);
            mov.exec();
        }
    }
    const double bruto = r.anterior + r.variacao;
    r.novo = std::max(0.0, bruto);
    if (r.novo != bruto) {
        // O saldo não fica negativo: o que falta para zero é um ajuste, e como ajuste fica escrito.
        registrar_movimentacao("Entrada de saldo", "Saldo ajustado em " + conta, r.novo - bruto, "Ajuste manual", conta,
                               "", "Saldo da conta " + conta + " não pode ficar negativo depois do extrato importado.");
    }
    SQLite::Statement st(db(), "UPDATE saldos SET valor = ?, atualizado_em = ?, atualizado_por = ? WHERE id = ?");
    st.bind(1, r.novo);
    st.bind(2, agora);
    st.bind(3, usuario_atual_);
    st.bind(4, atual->id);
    st.exec();
    snapshot_apos_mudanca();
    t.confirmar();
    return r;
}

}  // namespace quillora
