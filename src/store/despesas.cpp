// Despesas e pagamentos: o que se deve de cada despesa, a atualização dos status, a ordem de
// urgência, adicionar (com a origem do que já foi pago), parcelar, editar, recorrência, copiar,
// excluir e pagar com saldo ou cartão.
//
// Os juros de atraso são simples, contados desde o primeiro vencimento sobre o que ainda está
// aberto; um pagamento parcial incorpora ao total os juros vencidos até o dia.
#include <SQLiteCpp/SQLiteCpp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <tuple>
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "store/banco.h"
#include "store/banco_interno.h"
#include "store/trava_conta.h"

namespace quillora {

using namespace interno;

namespace interno {

namespace {

// Sem vencimento (NULL ou vazio) a despesa não tem dias contados.
FigurasDespesa figuras_de(double total, double pago, std::string_view vencimento, double juros_dia,
                          std::int32_t hoje_dia) {
    FigurasDespesa f;
    f.base_aberta = std::max(0.0, total - pago);
    if (!vencimento.empty()) {
        if (auto dv = dia_de(vencimento)) f.dias = *dv - hoje_dia;
    }
    f.dias_atraso = (f.dias && *f.dias < 0 && f.base_aberta > 0) ? -*f.dias : 0;
    f.juros_dia = juros_dia;
    f.juros = f.base_aberta * f.juros_dia / 100.0 * f.dias_atraso;
    f.a_pagar = std::max(0.0, f.base_aberta + f.juros);
    if (f.a_pagar <= 0)
        f.status = "Quitada";
    else if (f.dias && *f.dias < 0)
        f.status = "Atrasada";
    else if (pago > 0)
        f.status = "Parcial";
    else
        f.status = "Pendente";
    return f;
}

}  // namespace

FigurasDespesa figuras_em(const Despesa& d, std::int32_t hoje_dia) {
    return figuras_de(d.valor_total, d.valor_pago, d.vencimento ? std::string_view(*d.vencimento) : std::string_view(),
                      d.juros_dia, hoje_dia);
}

FigurasRapidas figuras_rapidas(double total, double pago, std::string_view vencimento, double juros_dia,
                               std::int32_t hoje_dia) {
    FigurasRapidas f;
    const double base = std::max(0.0, total - pago);
    if (!vencimento.empty())
        if (auto dv = dia_de(vencimento)) f.dias = *dv - hoje_dia;
    const int atraso = (f.dias && *f.dias < 0 && base > 0) ? -*f.dias : 0;
    f.a_pagar = std::max(0.0, base + base * juros_dia / 100.0 * atraso);
    return f;
}

}  // namespace interno

double Banco::juros_dia_despesa(const Despesa& despesa) {
    return despesa.juros_dia;
}

FigurasDespesa Banco::calcular_despesa(const Despesa& despesa) {
    return figuras_em(despesa, dia_hoje());
}

FigurasDespesa Banco::calcular_despesa(const ListaDespesasLeve& lista, const ListaDespesasLeve::Linha& linha) {
    return figuras_de(linha.valor_total, linha.valor_pago, lista.texto(linha.vencimento), linha.juros_dia,
                      lista.hoje_dia);
}

std::string Banco::status_calculado(double total, double pago, std::string_view venc, std::string_view) {
    if (total - pago <= 0) return "Quitada";
    if (!venc.empty()) {
        if (auto dv = dia_de(venc); dv && *dv < dia_hoje()) return "Atrasada";
    }
    if (pago > 0) return "Parcial";
    return "Pendente";
}

std::optional<Despesa> Banco::obter_despesa(std::int64_t did) {
    auto trava = travar();
    Consulta st(db(), std::string("SELECT ") + COLUNAS_DESPESA + " FROM despesas WHERE id = ?");
    st.bind(1, did);
    if (!st.passo()) return std::nullopt;
    return ler_despesa(st);
}

std::vector<Despesa> Banco::todas_despesas(std::string_view where) {
    std::vector<Despesa> lista;
    Consulta st(db(), std::string("SELECT ") + COLUNAS_DESPESA + " FROM despesas " + std::string(where));
    while (st.passo()) lista.push_back(ler_despesa(st));
    return lista;
}

namespace {

bool eh_categoria_cartao(std::string_view categoria) {
    static const std::string chave = normalizar_texto_busca("Cartão");
    return normalizar_texto_busca(categoria) == chave;
}

// NaN é "Valor inválido."; infinito ou acima do limite, a mensagem do limite.
void exigir_finito(double v) {
    exigir_valor_no_limite(v);
}

// Vencimento digitado: vazio é permitido; um texto que não é data seria guardado e nunca mais lido.
void validar_vencimento(std::string_view venc) {
    if (!venc.empty() && !ler_data_iso(venc)) throw ErroValidacao("Data de vencimento inválida.");
}

// O que passa do total não seria de nenhuma despesa: sairia da conta e sumiria.
void exigir_pago_ate_o_total(double total, double pago) {
    if (pago > total) throw ErroValidacao("O valor já pago não pode ser maior que o valor total.");
}

// Movimentação de uma conta que pagou (toda ou em parte) uma despesa: o dinheiro sai da família.
constexpr const char* TIPO_PAGAMENTO_DESPESA = "Pagamento de despesa";
constexpr const char* DESTINO_FORA = "Fora do aplicativo";

std::string chave_grupo_aleatoria() {
    unsigned char bytes[6];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("Falha do gerador de números aleatórios.");
    static const char* hex = "0123456789abcdef";
    std::string chave;
    for (unsigned char b : bytes) {
        chave.push_back(hex[b >> 4]);
        chave.push_back(hex[b & 0x0F]);
    }
    return chave;
}

// Campos normalizados de uma despesa digitada, com as verificações comuns a adicionar e editar.
struct DespesaNormalizada {
    std::string nome, cartao, conta_vinculada;
    std::string venc;  // sempre AAAA-MM-DD (ou vazio): as faturas comparam vencimentos como texto
};

std::string vencimento_canonico(std::string_view venc) {
    if (venc.empty()) return {};
    const auto d = ler_data_iso(venc);
    return d ? formatar_iso(*d) : std::string(venc);
}

DespesaNormalizada normalizar_despesa(const DadosDespesa& d) {
    DespesaNormalizada n{aparar(d.nome), aparar(d.cartao), aparar(d.conta_vinculada), {}};
    if (eh_categoria_cartao(d.categoria) && n.cartao.empty())
        throw ErroValidacao(
            "Categoria Cartão exige um cartão relacionado. Escolha um cartão ou crie um novo antes de salvar.");
    if (n.nome.empty()) throw ErroValidacao("Digite o nome.");
    exigir_finito(d.total);
    exigir_finito(d.pago);
    exigir_finito(d.juros);
    if (d.total < 0) throw ErroValidacao("O valor total deve ser positivo.");
    if (d.total == 0) throw ErroValidacao("Digite o valor total.");
    if (d.pago < 0) throw ErroValidacao("O valor já pago não pode ser negativo.");
    exigir_pago_ate_o_total(d.total, d.pago);
    validar_vencimento(d.venc);
    n.venc = vencimento_canonico(d.venc);
    if (!n.cartao.empty()) n.conta_vinculada.clear();
    return n;
}

}  // namespace

std::int64_t Banco::inserir_despesa(const Despesa& d) {
    SQLite::Statement st(
        db(),
        "INSERT INTO despesas(nome, categoria, valor_total, valor_pago, vencimento, status, prioridade, "
        "juros_dia, cartao_nome, permanente, data_pagamento, parcelado, parcelas_total, parcela_atual, "
        "grupo_parcelamento, juros_parcelado_mes, criado_em, atualizado_em, estimado, conta_vinculada, "
        "criado_por, atualizado_por, origem_import_id, importacao_id, linha_digitavel) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, d.nome);
    st.bind(2, d.categoria);
    st.bind(3, d.valor_total);
    st.bind(4, d.valor_pago);
    ligar(st, 5, d.vencimento);
    st.bind(6, d.status);
    st.bind(7, d.prioridade);
    st.bind(8, d.juros_dia);
    ligar(st, 9, d.cartao_nome);
    st.bind(10, d.permanente ? 1 : 0);
    ligar(st, 11, d.data_pagamento);
    st.bind(12, d.parcelado ? 1 : 0);
    st.bind(13, d.parcelas_total);
    st.bind(14, d.parcela_atual);
    ligar(st, 15, d.grupo_parcelamento);
    st.bind(16, d.juros_parcelado_mes);
    st.bind(17, d.criado_em);
    st.bind(18, d.atualizado_em);
    st.bind(19, d.estimado ? 1 : 0);
    st.bind(20, d.conta_vinculada);
    st.bind(21, d.criado_por);
    st.bind(22, d.atualizado_por);
    st.bind(23, d.origem_import_id);
    if (d.importacao_id)
        st.bind(24, *d.importacao_id);
    else
        st.bind(24);
    st.bind(25, d.linha_digitavel);
    st.exec();
    return db().getLastInsertRowid();
}

void Banco::atualizar_status() {
    auto trava = travar();
    // Telas e totais pedem a atualização a cada leitura; sem escrita nem troca de dia desde a
    // última vez, o resultado seria o mesmo. Só se guarda o estado fora de transações maiores
    // (que ainda podem ser desfeitas) e quando a atualização terminou sem erro.
    if (frescor_status_ && *frescor_status_ == estado_dos_dados()) return;
    const auto hoje_dia = dia_hoje();
    struct MarcarFresco {
        Banco& banco;
        std::int32_t dia;  // o dia dos status calculados, que pode não ser mais hoje no fim
        int excecoes = std::uncaught_exceptions();
        ~MarcarFresco() {
            if (std::uncaught_exceptions() == excecoes && banco.profundidade_transacao_ == 0) {
                if (!banco.passo_opcional("frescor dos status",
                                          [this] { banco.frescor_status_ = banco.estado_dos_dados_no_dia(dia); }))
                    banco.frescor_status_.reset();
            }
        }
    } marcar{*this, hoje_dia};
    struct Mudanca {
        std::int64_t id;
        bool quitada;
        bool permanente;
    };
    std::vector<Mudanca> mudancas;
    {
        Consulta st(db(),
                    "SELECT id, valor_total, valor_pago, vencimento, juros_dia, status, permanente FROM despesas "
                    "WHERE status <> 'Quitada'");
        while (st.passo()) {
            const auto f = figuras_rapidas(st.numero(1), st.numero(2), st.vista(3), st.numero(4), hoje_dia);
            const bool permanente = st.inteiro(6) != 0;
            if (f.a_pagar <= 0)
                mudancas.push_back({st.inteiro(0), true, permanente});
            else if (f.dias && *f.dias < 0 && st.vista(5) != "Atrasada")
                mudancas.push_back({st.inteiro(0), false, permanente});
        }
    }
    if (mudancas.empty()) return;
    Transacao t(*this);
    const std::string agora = agora_iso();
    SQLite::Statement quitar(db(),
                             "UPDATE despesas SET status = 'Quitada', data_pagamento = CASE WHEN "
                             "COALESCE(data_pagamento, '') <> '' THEN data_pagamento ELSE ? END, atualizado_em = ? "
                             "WHERE id = ?");
    SQLite::Statement atrasar(db(), "UPDATE despesas SET status = 'Atrasada', atualizado_em = ? WHERE id = ?");
    for (const auto& m : mudancas) {
        if (m.quitada) {
            quitar.bind(1, hoje_iso());
            quitar.bind(2, agora);
            quitar.bind(3, m.id);
            quitar.exec();
            quitar.reset();
            if (m.permanente) gerar_proxima_ocorrencia_recorrente(m.id);
        } else {
            atrasar.bind(1, agora);
            atrasar.bind(2, m.id);
            atrasar.exec();
            atrasar.reset();
        }
    }
    snapshot_apos_mudanca();
    t.confirmar();
}

namespace {

// Quantas linhas adiante da que está sendo lida o registro de destino é pedido à memória.
constexpr size_t ADIANTE = 8;

// Traz para o cache as linhas de um registro que vai ser escrito em breve; só uma dica, sem efeito
// no resultado.
void antecipar_escrita(const Despesa* d) {
    const char* p = reinterpret_cast<const char*>(d);
    for (size_t b = 0; b < sizeof(Despesa); b += 64) {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(p + b, 1);
#elif defined(_M_X64) || defined(_M_IX86)
        _mm_prefetch(p + b, _MM_HINT_T0);
#else
        (void)p;
#endif
    }
}

// Chave da ordem de urgência de uma despesa: atrasadas, as que vencem em até 10 dias, as outras
// em aberto e as quitadas; em cada grupo, pelo dia do vencimento (sem vencimento legível no fim) e
// pelo id.
struct ChaveUrgencia {
    int grupo;
    std::int32_t venc;
    std::int64_t id;
    size_t linha;  // posição da linha na ordem dos ids

    static ChaveUrgencia de(const FigurasRapidas& f, std::int32_t hoje_dia, std::int64_t id, size_t linha) {
        int grupo = 2;
        if (f.a_pagar <= 0)
            grupo = 3;
        else if (f.dias && *f.dias < 0)
            grupo = 0;
        else if (f.dias && *f.dias <= 10)
            grupo = 1;
        const std::int32_t venc = f.dias ? hoje_dia + *f.dias : std::numeric_limits<std::int32_t>::max();
        return {grupo, venc, id, linha};
    }
    bool operator<(const ChaveUrgencia& b) const { return std::tie(grupo, venc, id) < std::tie(b.grupo, b.venc, b.id); }
};

// O status guardado que a atualização dos status mudaria.
bool status_desatualizado(std::string_view guardado, const FigurasRapidas& f) {
    return guardado != "Quitada" && (f.a_pagar <= 0 || (f.dias && *f.dias < 0 && guardado != "Atrasada"));
}

}  // namespace

struct Banco::OrdemDoEstado {
    EstadoDados estado;
    std::vector<size_t> posicao;    // posição final de cada linha lida na ordem dos ids
    std::vector<std::int64_t> ids;  // o id de cada linha, na ordem dos ids
};

namespace {

// Menos linhas que isto por parte não compensam abrir threads e conexões (10 mil leem em ~15 ms).
constexpr size_t LINHAS_POR_PARTE = 10000;
constexpr unsigned MAX_PARTES = 4;

// Núcleos que este processo pode usar (no Linux, os da máscara de afinidade, que pode ser menor que
// os da máquina).
unsigned nucleos_disponiveis() {
#if defined(__linux__)
    cpu_set_t conjunto;
    CPU_ZERO(&conjunto);
    if (sched_getaffinity(0, sizeof(conjunto), &conjunto) == 0) return static_cast<unsigned>(CPU_COUNT(&conjunto));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// Lê as linhas [inicio, fim) da ordem dos ids, já com a consulta pronta até os ids da parte, cada
// uma para o seu lugar. Devolve false se as linhas não forem exatamente as esperadas (a tabela
// mudou entre a leitura da ordem e esta).
bool ler_parte(Consulta& st, const std::vector<std::int64_t>& ids, const std::vector<size_t>& posicao, size_t inicio,
               size_t fim, Despesa* lista) {
    size_t linha = inicio;
    while (st.passo()) {
        if (linha >= fim || st.inteiro_ou_zero(0) != ids[linha]) return false;
        // As linhas chegam na ordem dos ids e vão para lugares espalhados pelo vetor (em 200 mil
        // despesas, mais de 100 MB): pedir ao processador o registro de algumas linhas adiante
        // esconde a espera pela memória de cada escrita.
        if (linha + ADIANTE < fim) antecipar_escrita(&lista[posicao[linha + ADIANTE]]);
        ler_despesa_em(lista[posicao[linha]], st);
        ++linha;
    }
    return linha == fim;
}

}  // namespace

unsigned Banco::partes_de_leitura(std::size_t linhas) {
    const unsigned partes =
        std::min({MAX_PARTES, nucleos_disponiveis(), static_cast<unsigned>(linhas / LINHAS_POR_PARTE)});
    if (partes < 2) return 1;
    sqlite3* principal = db().getHandle();
    // Com mudanças desta conexão ainda não confirmadas as outras conexões leriam o arquivo sem
    // elas; num arquivo em WAL cada leitor pode ver uma versão diferente. Nos dois casos, uma só.
    if (sqlite3_txn_state(principal, "main") == SQLITE_TXN_WRITE) return 1;
    const char* arquivo = sqlite3_db_filename(principal, "main");
    if (arquivo == nullptr || *arquivo == '\0') return 1;
    if (minusculas(db().execAndGet("PRAGMA journal_mode").getString()) == "wal") return 1;
    if (!leitores_) leitores_ = std::make_unique<LeitoresParalelos>();
    if (leitores_->indisponivel) return 1;
    if (leitores_->conexoes.size() < partes - 1) {
        const bool abertas = passo_opcional("conexões de leitura das despesas", [&] {
            while (leitores_->conexoes.size() < partes - 1) {
                // Sem espera: se outra conexão está no meio de uma confirmação, a principal (que já tem
                // a trava compartilhada) lê tudo sozinha em vez de a lista parar esperando.
                auto c = std::make_unique<SQLite::Database>(arquivo, SQLite::OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
                c->setBusyTimeout(0);
                leitores_->conexoes.push_back(std::move(c));
            }
        });
        if (!abertas) {
            leitores_->indisponivel = true;
            leitores_->conexoes.clear();
            return 1;
        }
    }
    // A principal segura a trava compartilhada do arquivo desde a sua primeira leitura nesta
    // transação (o chamador está numa): enquanto isso ninguém confirma escrita, e as outras
    // conexões leem o mesmo estado que ela.
    if (sqlite3_get_autocommit(principal)) return 1;
    Consulta trava(db(), "SELECT id FROM despesas LIMIT 1");
    trava.passo();
    return partes;
}

bool Banco::ler_em_partes(unsigned partes, const std::function<bool(SQLite::Database&, unsigned)>& ler) {
    if (partes < 2 || !leitores_ || leitores_->conexoes.size() < partes - 1) return false;
    struct Resultado {
        bool certo = false;
        std::exception_ptr erro;
    };
    std::vector<Resultado> resultados(partes);
    auto rodar = [&](SQLite::Database& conexao, unsigned p) {
        try {
            resultados[p].certo = ler(conexao, p);
        } catch (...) {
            resultados[p].erro = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(partes - 1);
        for (unsigned p = 1; p < partes; ++p) threads.emplace_back(rodar, std::ref(*leitores_->conexoes[p - 1]), p);
        rodar(db(), 0);
    }  // as threads terminam aqui, antes de qualquer saída
    bool certo = true;
    for (const auto& r : resultados) {
        if (r.erro) {
            certo = false;
            // Arquivo ocupado por outra conexão é passageiro e esperado; o resto vai para o registro,
            // e as conexões extras são reabertas na próxima lista.
            bool ocupado = false;
            try {
                std::rethrow_exception(r.erro);
            } catch (const std::exception& e) {
                ocupado = erro_de_banco_ocupado(e);
            } catch (...) {
            }
            if (!ocupado) {
                registrar_falha("leitura das despesas em partes", descrever_excecao(r.erro));
                leitores_->conexoes.clear();
            }
        } else if (!r.certo) {
            certo = false;
        }
    }
    return certo;
}

std::vector<Despesa> Banco::listar_despesas(std::string_view busca, std::string_view categoria,
                                            std::string_view status) {
    auto trava = travar();
    // Na lista completa (a tela principal) a conferência dos status vem junto com a 1ª leitura
    // abaixo, que já passa por todas as linhas; só quando algo mudou a atualização roda de fato.
    const bool lista_completa = busca.empty() && categoria == "Todas" && status == "Todos";
    // As duas leituras abaixo veem o mesmo estado do arquivo.
    Transacao leitura(*this);
    if (!lista_completa) atualizar_status();
    std::string condicoes = " FROM despesas WHERE 1 = 1";
    std::vector<std::pair<int, std::string>> textos;
    if (!busca.empty()) {
        condicoes += " AND nome LIKE ?1";
        textos.emplace_back(1, "%" + std::string(busca) + "%");
    }
    if (categoria != "Todas") {
        condicoes += " AND categoria = ?2";
        textos.emplace_back(2, std::string(categoria));
    }
    if (status != "Todos") {
        condicoes += " AND status = ?3";
        textos.emplace_back(3, std::string(status));
    }
    const std::string filtro = condicoes + " ORDER BY id";
    auto ligar_filtro = [&](Consulta& st) {
        for (const auto& [i, t] : textos) st.bind(i, t);
    };

    // 1ª leitura, só números: a chave de urgência (grupo, dia do vencimento, id) de cada linha. A
    // data guardada AAAA-MM-DD ordena como o dia; sem vencimento (ou ilegível) vai para o fim do
    // grupo, como 9999-12-31.
    const auto hoje_dia = dia_hoje();
    std::vector<ChaveUrgencia> chaves;
    // Returns false when a stored status is out of date (only checked when conferir is true).
    auto ler_chaves = [&](bool conferir) {
        chaves.clear();
        Consulta st(db(), "SELECT id, valor_total, valor_pago, vencimento, juros_dia, status" + filtro);
        ligar_filtro(st);
        while (st.passo()) {
            const auto f = figuras_rapidas(st.numero(1), st.numero(2), st.vista(3), st.numero(4), hoje_dia);
            if (conferir && status_desatualizado(st.vista(5), f)) return false;
            chaves.push_back(ChaveUrgencia::de(f, hoje_dia, st.inteiro(0), chaves.size()));
        }
        return true;
    };
    // A ordem da lista completa só muda com os dados ou com o dia: quando nada mudou desde a
    // última lista (a mesma regra da série histórica), a 1ª leitura não precisa ser refeita. Só
    // se guarda fora de transações maiores que a desta leitura, que ainda podem ser desfeitas.
    std::shared_ptr<const OrdemDoEstado> ordem;
    if (lista_completa && cache_ordem_ && cache_ordem_->estado == estado_dos_dados()) ordem = cache_ordem_;
    if (!ordem) {
        if (!ler_chaves(lista_completa)) {
            atualizar_status();
            ler_chaves(false);
        }
        auto nova = std::make_shared<OrdemDoEstado>();
        nova->ids.resize(chaves.size());
        for (const auto& c : chaves) nova->ids[c.linha] = c.id;
        std::sort(chaves.begin(), chaves.end());
        nova->posicao.resize(chaves.size());
        for (size_t pos = 0; pos < chaves.size(); ++pos) nova->posicao[chaves[pos].linha] = pos;
        if (lista_completa && profundidade_transacao_ == 1) {
            nova->estado = estado_dos_dados_no_dia(hoje_dia);
            cache_ordem_ = nova;
        }
        ordem = std::move(nova);
    }
    const std::vector<size_t>& posicao = ordem->posicao;

    // 2ª leitura, completa: cada linha vai direto para o seu lugar, sem reordenar os registros
    // depois. Uma lista grande é lida em partes ao mesmo tempo, uma por núcleo; se isso não der
    // (poucas linhas, um núcleo, mudança em andamento), numa conexão só.
    std::vector<Despesa> lista(posicao.size());
    const std::string sql = std::string("SELECT ") + COLUNAS_DESPESA + condicoes;
    const unsigned partes = partes_de_leitura(posicao.size());
    const auto& ids = ordem->ids;
    auto ler_uma_parte = [&](SQLite::Database& conexao, unsigned p) {
        const size_t n = ids.size(), inicio = n * p / partes, fim = n * (p + 1) / partes;
        Consulta st(conexao, sql + " AND id BETWEEN ?4 AND ?5 ORDER BY id");
        ligar_filtro(st);
        st.bind(4, ids[inicio]);
        st.bind(5, ids[fim - 1]);
        return ler_parte(st, ids, posicao, inicio, fim, lista.data());
    };
    if (!ler_em_partes(partes, ler_uma_parte)) {
        Consulta st(db(), sql + " ORDER BY id");
        ligar_filtro(st);
        size_t linha = 0;
        while (st.passo() && linha < posicao.size()) {
            if (linha + ADIANTE < posicao.size()) antecipar_escrita(&lista[posicao[linha + ADIANTE]]);
            ler_despesa_em(lista[posicao[linha]], st);
            ++linha;
        }
    }
    leitura.confirmar();
    return lista;
}

namespace {

// Um pedaço da lista leve, lido por uma conexão: as linhas de um trecho de ids com os seus textos
// num bloco próprio (os inícios contam a partir do começo deste bloco).
struct PedacoLeve {
    std::vector<ListaDespesasLeve::Linha> lidas;
    std::vector<ChaveUrgencia> chaves;  // só quando a ordem de urgência precisa ser calculada
    std::string textos;
    bool desatualizado = false;  // achou um status guardado que a atualização mudaria
};

// Lê as linhas de st (as colunas da lista leve) para o pedaço. Com conferir, para na primeira
// linha cujo status guardado está desatualizado.
void ler_pedaco_leve(Consulta& st, PedacoLeve& pedaco, bool com_chaves, bool conferir, std::int32_t hoje_dia,
                     std::size_t previstas) {
    pedaco = PedacoLeve{};
    pedaco.lidas.reserve(previstas);
    if (com_chaves) pedaco.chaves.reserve(previstas);
    pedaco.textos.reserve(previstas * 96);
    // Um texto NULL vem como ponteiro nulo (um vazio, como ""): basta pedir o texto, sem
    // perguntar antes o tipo da coluna.
    auto guardar = [&](int coluna) {
        ListaDespesasLeve::Texto t;
        const auto v = st.vista_ou_nulo(coluna);
        if (!v) return t;
        if (pedaco.textos.size() + v->size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("textos das despesas além de 4 GB");
        t.inicio = static_cast<std::uint32_t>(pedaco.textos.size());
        t.tamanho = static_cast<std::uint32_t>(v->size());
        t.nulo = false;
        pedaco.textos.append(*v);
        return t;
    };
    auto vista = [&](const ListaDespesasLeve::Texto& t) {
        return std::string_view(pedaco.textos).substr(t.inicio, t.tamanho);
    };
    while (st.passo()) {
        ListaDespesasLeve::Linha& l = pedaco.lidas.emplace_back();
        l.id = st.inteiro_ou_zero(0);
        l.valor_total = st.numero(1);
        l.valor_pago = st.numero(2);
        l.juros_dia = st.numero(4);
        l.vencimento = guardar(3);
        l.status = guardar(5);
        if (com_chaves) {
            const auto f = figuras_rapidas(l.valor_total, l.valor_pago, vista(l.vencimento), l.juros_dia, hoje_dia);
            if (conferir && status_desatualizado(vista(l.status), f)) {
                pedaco.desatualizado = true;
                return;
            }
            pedaco.chaves.push_back(ChaveUrgencia::de(f, hoje_dia, l.id, pedaco.chaves.size()));
        }
        l.nome = guardar(6);
        l.categoria = guardar(7);
        l.cartao_nome = guardar(8);
        l.data_pagamento = guardar(9);
        l.atualizado_em = guardar(10);
        l.conta_vinculada = guardar(11);
    }
}

}  // namespace

std::shared_ptr<const ListaDespesasLeve> Banco::listar_despesas_leve() {
    auto trava = travar();
    Transacao leitura(*this);
    if (cache_leve_ && cache_leve_->first == estado_dos_dados()) {
        leitura.confirmar();
        return cache_leve_->second;
    }
    cache_leve_.reset();  // a lista antiga não serve mais: o espaço volta antes da nova leitura
    auto nova_lista = std::make_shared<ListaDespesasLeve>();
    ListaDespesasLeve& lista = *nova_lista;
    lista.hoje_dia = dia_hoje();
    // Os ids são renumerados sem buracos: o maior dá o tamanho, os vetores crescem uma vez só e
    // os trechos de ids de cada pedaço saem do mesmo número.
    std::int64_t maior_id = 0;
    {
        Consulta st(db(), "SELECT COALESCE(MAX(id), 0) FROM despesas");
        if (st.passo()) maior_id = std::max<std::int64_t>(0, st.inteiro_ou_zero(0));
    }
    const auto previstas = static_cast<std::size_t>(maior_id);
    // Com a ordem de urgência guardada ainda valendo (nada mudou desde a última lista) basta ler;
    // sem ela, as chaves saem da mesma leitura, que confere também os status guardados.
    std::shared_ptr<const OrdemDoEstado> ordem;
    if (cache_ordem_ && cache_ordem_->estado == estado_dos_dados()) ordem = cache_ordem_;
    constexpr const char* SQL_LEVE =
        "SELECT id, valor_total, valor_pago, vencimento, juros_dia, status, nome, categoria, cartao_nome, "
        "data_pagamento, atualizado_em, conta_vinculada FROM despesas";
    std::vector<PedacoLeve> pedacos;
    // Returns false when a stored status is out of date (only checked when conferir is true).
    auto ler = [&](bool conferir) {
        // Depois de uma atualização dos status a transação tem escritas: aí só a conexão principal
        // as vê, e partes_de_leitura devolve 1.
        const unsigned partes = partes_de_leitura(previstas);
        pedacos.assign(partes, {});
        auto ler_pedaco = [&](SQLite::Database& conexao, unsigned p) {
            const std::int64_t de = maior_id * p / partes, ate = maior_id * (p + 1) / partes;
            // O primeiro pedaço não tem limite de baixo e o último não tem limite de cima: toda linha
            // cai em exatamente um.
            const bool primeiro = p == 0, ultimo = p + 1 == partes;
            std::string sql = std::string(SQL_LEVE) + " WHERE 1 = 1";
            if (!primeiro) sql += " AND id > ?1";
            if (!ultimo) sql += " AND id <= ?2";
            Consulta st(conexao, sql + " ORDER BY id");
            if (!primeiro) st.bind(1, de);
            if (!ultimo) st.bind(2, ate);
            ler_pedaco_leve(st, pedacos[p], !ordem, conferir, lista.hoje_dia, previstas / partes + 16);
            return true;
        };
        if (!ler_em_partes(partes, ler_pedaco)) {
            pedacos.assign(1, {});
            Consulta st(db(), std::string(SQL_LEVE) + " ORDER BY id");
            ler_pedaco_leve(st, pedacos[0], !ordem, conferir, lista.hoje_dia, previstas);
        }
        return std::none_of(pedacos.begin(), pedacos.end(), [](const PedacoLeve& p) { return p.desatualizado; });
    };
    auto total_lidas = [&] {
        std::size_t n = 0;
        for (const auto& p : pedacos) n += p.lidas.size();
        return n;
    };
    bool atualizados = ler(!ordem);
    if (ordem && ordem->posicao.size() != total_lidas()) {
        ordem.reset();  // não deveria acontecer com o mesmo estado; a ordem é refeita
        atualizados = ler(true);
    }
    if (!atualizados) {
        atualizar_status();
        ler(false);
    }
    const std::size_t n = total_lidas();
    if (!ordem) {
        std::vector<ChaveUrgencia> chaves;
        chaves.reserve(n);
        for (const auto& p : pedacos) {
            const std::size_t antes = chaves.size();
            for (auto c : p.chaves) {
                c.linha += antes;
                chaves.push_back(c);
            }
        }
        auto nova = std::make_shared<OrdemDoEstado>();
        nova->ids.resize(chaves.size());
        for (const auto& c : chaves) nova->ids[c.linha] = c.id;
        std::sort(chaves.begin(), chaves.end());
        nova->posicao.resize(chaves.size());
        for (size_t pos = 0; pos < chaves.size(); ++pos) nova->posicao[chaves[pos].linha] = pos;
        if (profundidade_transacao_ == 1) {
            nova->estado = estado_dos_dados_no_dia(lista.hoje_dia);
            cache_ordem_ = nova;
        }
        ordem = std::move(nova);
    }
    // Os pedaços se juntam na ordem dos ids: os textos num bloco só, cada linha no seu lugar da
    // ordem de urgência com os inícios dos textos deslocados para o bloco novo.
    if (pedacos.size() == 1) {
        lista.textos = std::move(pedacos[0].textos);
    } else {
        std::size_t tamanho = 0;
        for (const auto& p : pedacos) tamanho += p.textos.size();
        if (tamanho > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("textos das despesas além de 4 GB");
        lista.textos.reserve(tamanho);
    }
    lista.linhas.resize(n);
    std::size_t linha = 0;
    for (auto& p : pedacos) {
        const auto deslocamento = static_cast<std::uint32_t>(pedacos.size() == 1 ? 0 : lista.textos.size());
        if (pedacos.size() > 1) lista.textos.append(p.textos);
        for (auto l : p.lidas) {
            for (auto* t : {&l.nome, &l.categoria, &l.vencimento, &l.status, &l.cartao_nome, &l.data_pagamento,
                            &l.atualizado_em, &l.conta_vinculada})
                t->inicio += deslocamento;
            lista.linhas[ordem->posicao[linha++]] = l;
        }
        p = PedacoLeve{};
    }
    // Como a ordem, só se guarda fora de transações maiores, que ainda podem ser desfeitas.
    if (profundidade_transacao_ == 1) cache_leve_.emplace(estado_dos_dados_no_dia(lista.hoje_dia), nova_lista);
    leitura.confirmar();
    return nova_lista;
}

std::int64_t Banco::lancar_pagamento_no_cartao(std::string_view nome_despesa, std::string_view categoria, double valor,
                                               const Cartao& cartao, std::string_view prioridade) {
    std::string venc;
    try {
        venc = data_fatura_por_dia(ou_vazio(cartao.vencimento));
    } catch (const ErroValidacao&) {
        venc = hoje_iso();  // dia de vencimento ilegível guardado por uma versão antiga
    }
    const std::string agora = agora_iso();
    Despesa d;
    d.nome = std::string(nome_despesa);
    d.categoria = std::string(categoria);
    d.valor_total = valor;
    d.valor_pago = 0;
    d.vencimento = venc;
    d.status = "Pendente";
    d.prioridade = std::string(prioridade);
    d.cartao_nome = cartao.nome;
    d.criado_em = d.atualizado_em = agora;
    d.criado_por = d.atualizado_por = usuario_atual_;
    return inserir_despesa(d);
}

void Banco::registrar_saida_pagamento(std::string_view nome, double valor, std::optional<std::string> forma,
                                      std::optional<std::string> saldo_nome, std::optional<std::string> cartao_nome,
                                      std::string_view prioridade) {
    auto trava = travar();
    if (!(valor > 0) || !forma || forma->empty()) return;
    if (*forma == "Saldo em conta") {
        const std::string conta = aparar(saldo_nome.value_or(""));
        if (conta.empty()) throw ErroValidacao("Escolha de qual saldo saiu o valor já pago.");
        const auto c = obter_saldo_por_nome(conta);
        if (!c) throw ErroValidacao("Saldo não encontrado.");
        if (c->valor < valor) throw ErroValidacao("Saldo insuficiente para registrar o valor já pago.");
        SQLite::Statement st(db(), "UPDATE saldos SET valor = COALESCE(valor, 0) - ?, atualizado_em = ? WHERE id = ?");
        st.bind(1, valor);
        st.bind(2, agora_iso());
        st.bind(3, c->id);
        st.exec();
        registrar_movimentacao(TIPO_PAGAMENTO_DESPESA, nome, valor, c->nome, DESTINO_FORA, "",
                               "Valor já pago informado no cadastro da despesa.");
    } else if (*forma == "Cartão de débito") {
        const std::string nome_cartao = aparar(cartao_nome.value_or(""));
        if (nome_cartao.empty()) throw ErroValidacao("Escolha qual cartão de débito foi usado.");
        const auto cartao = obter_cartao_por_nome(nome_cartao);
        if (!cartao) throw ErroValidacao("Cartão não encontrado.");
        const std::string conta = aparar(cartao->banco_vinculado);
        if (conta.empty())
            throw ErroValidacao("Esse cartão não tem banco vinculado. Vincule o cartão a um banco para usar débito.");
        const auto c = obter_saldo_por_nome(conta);
        if (!c) throw ErroValidacao("Banco vinculado ao cartão não foi encontrado nos saldos.");
        if (c->valor < valor) throw ErroValidacao("Saldo insuficiente no banco vinculado ao cartão de débito.");
        SQLite::Statement st(db(), "UPDATE saldos SET valor = COALESCE(valor, 0) - ?, atualizado_em = ? WHERE id = ?");
        st.bind(1, valor);
        st.bind(2, agora_iso());
        st.bind(3, c->id);
        st.exec();
        registrar_movimentacao(
            TIPO_PAGAMENTO_DESPESA, nome, valor, c->nome, DESTINO_FORA, "",
            "Valor já pago no cartão de débito " + cartao->nome + ", informado no cadastro da despesa.");
    } else if (*forma == "Cartão de crédito") {
        const std::string nome_cartao = aparar(cartao_nome.value_or(""));
        if (nome_cartao.empty()) throw ErroValidacao("Escolha qual cartão de crédito pagou o valor já pago.");
        validar_limite_para_despesa(valor, 0, nome_cartao);
        const auto cartao = obter_cartao_por_nome(nome_cartao);
        if (!cartao) throw ErroValidacao("Cartão não encontrado.");
        lancar_pagamento_no_cartao("Pagamento no cartão - " + std::string(nome), "Cartão", valor, *cartao, prioridade);
    }
}

std::int64_t Banco::adicionar_despesa(const DadosDespesa& dados) {
    auto trava = travar();
    const auto n = normalizar_despesa(dados);
    validar_limite_para_despesa(dados.total, dados.pago, n.cartao);
    const std::string status = status_calculado(dados.total, dados.pago, n.venc);

    Transacao t(*this);
    registrar_saida_pagamento(n.nome, dados.pago, dados.forma_pago, dados.saldo_pago, dados.cartao_pago, dados.prio);
    const std::string agora = agora_iso();
    Despesa d;
    d.nome = n.nome;
    d.categoria = dados.categoria;
    d.valor_total = dados.total;
    d.valor_pago = dados.pago;
    if (!n.venc.empty()) d.vencimento = n.venc;
    d.status = status;
    d.prioridade = dados.prio;
    d.juros_dia = dados.juros;
    if (!n.cartao.empty()) d.cartao_nome = n.cartao;
    d.permanente = dados.permanente;
    if (status == "Quitada") d.data_pagamento = hoje_iso();
    d.parcelado = dados.parcelado;
    d.parcelas_total = dados.parcelas_total <= 0 ? 1 : dados.parcelas_total;
    d.parcela_atual = dados.parcela_atual <= 0 ? 1 : dados.parcela_atual;
    d.grupo_parcelamento = dados.grupo_parcelamento;
    d.juros_parcelado_mes = dados.juros_parcelado_mes;
    d.conta_vinculada = n.conta_vinculada;
    d.criado_em = d.atualizado_em = agora;
    d.criado_por = d.atualizado_por = usuario_atual_;
    d.linha_digitavel = aparar(dados.linha_digitavel);
    const auto id = inserir_despesa(d);
    snapshot_apos_mudanca();
    t.confirmar();
    return id;
}

std::vector<std::int64_t> Banco::adicionar_despesa_parcelada_cartao(
    std::string_view nome_txt, std::string_view categoria, double total, double pago, std::string_view venc,
    std::string_view prio, std::string_view cartao_txt, int parcelas, bool permanente,
    std::string_view conta_vinculada_txt, std::string_view linha_digitavel) {
    auto trava = travar();
    const std::string nome = aparar(nome_txt);
    const std::string cartao = aparar(cartao_txt);
    const std::string conta_vinculada = aparar(conta_vinculada_txt);
    if (eh_categoria_cartao(categoria) && cartao.empty())
        throw ErroValidacao("Para parcelar uma despesa de categoria Cartão, escolha um cartão relacionado.");
    const int n = parcelas <= 0 ? 1 : parcelas;
    if (n < 2) {
        return {adicionar_despesa({.nome = nome,
                                   .categoria = std::string(categoria),
                                   .total = total,
                                   .pago = pago,
                                   .venc = std::string(venc),
                                   .status = "Pendente",
                                   .prio = std::string(prio),
                                   .juros = 0,
                                   .cartao = cartao,
                                   .permanente = permanente,
                                   .conta_vinculada = conta_vinculada,
                                   .linha_digitavel = std::string(linha_digitavel)})};
    }
    const std::string categoria_parcela = categoria.empty() ? std::string("Cartão") : std::string(categoria);
    if (eh_categoria_cartao(categoria_parcela) && cartao.empty())
        throw ErroValidacao("Para parcelar uma despesa de categoria Cartão, escolha um cartão relacionado.");
    if (!cartao.empty() && !obter_cartao_por_nome(cartao)) throw ErroValidacao("Cartão não encontrado.");
    // Tudo é conferido antes da primeira linha: a série entra inteira ou não entra.
    if (nome.empty()) throw ErroValidacao("Digite o nome.");
    exigir_finito(total);
    exigir_finito(pago);
    if (total < 0) throw ErroValidacao("O valor total deve ser positivo.");
    if (total == 0) throw ErroValidacao("Digite o valor total.");
    if (pago < 0) throw ErroValidacao("O valor já pago não pode ser negativo.");
    exigir_pago_ate_o_total(total, pago);
    validar_vencimento(venc);
    // Cada vencimento é um mês depois do anterior (já ajustado ao fim do mês).
    std::vector<std::string> vencimentos{vencimento_canonico(venc)};
    for (int k = 2; k <= n; ++k) {
        const std::string& anterior = vencimentos.back();
        if (anterior.empty()) {
            vencimentos.emplace_back();
            continue;
        }
        try {
            vencimentos.push_back(somar_um_mes(anterior));
        } catch (const ErroValor&) {
            throw ErroValidacao("As parcelas passariam do ano 9999. Escolha um vencimento anterior ou menos parcelas.");
        }
    }
    // A compra inteira precisa caber no limite, não só as primeiras parcelas.
    validar_limite_para_despesa(total, pago, cartao);

    const double valor_parcela = total / n;
    const std::string grupo = chave_grupo_aleatoria();
    const std::string agora = agora_iso();
    double pago_restante = pago;
    std::vector<std::int64_t> ids;
    Transacao t(*this);
    for (int k = 1; k <= n; ++k) {
        double pago_parcela = 0;
        if (pago_restante > 0) {
            pago_parcela = std::min(valor_parcela, pago_restante);
            pago_restante = std::max(0.0, pago_restante - pago_parcela);
        }
        const std::string& vencimento = vencimentos[static_cast<size_t>(k - 1)];
        Despesa d;
        d.nome = nome + " (" + std::to_string(k) + "/" + std::to_string(n) + ")";
        d.categoria = categoria_parcela;
        d.valor_total = valor_parcela;
        d.valor_pago = pago_parcela;
        if (!vencimento.empty()) d.vencimento = vencimento;
        d.status = status_calculado(valor_parcela, pago_parcela, vencimento);
        d.prioridade = std::string(prio);
        d.juros_dia = 0;
        if (!cartao.empty()) d.cartao_nome = cartao;
        d.permanente = permanente;
        if (d.status == "Quitada") d.data_pagamento = hoje_iso();
        d.parcelado = true;
        d.parcelas_total = n;
        d.parcela_atual = k;
        d.grupo_parcelamento = grupo;
        d.juros_parcelado_mes = 0;
        d.conta_vinculada = cartao.empty() ? conta_vinculada : std::string();
        // O boleto colado é o da primeira parcela (é dele o vencimento da série); cada parcela
        // seguinte terá o seu.
        if (k == 1) d.linha_digitavel = aparar(linha_digitavel);
        d.criado_em = d.atualizado_em = agora;
        d.criado_por = d.atualizado_por = usuario_atual_;
        ids.push_back(inserir_despesa(d));
    }
    snapshot_apos_mudanca();
    t.confirmar();
    return ids;
}

void Banco::atualizar_despesa(std::int64_t did, const DadosDespesa& dados) {
    auto trava = travar();
    const auto n = normalizar_despesa(dados);
    const auto antiga = obter_despesa(did);
    if (!antiga) throw ErroValidacao("Despesa não encontrada.");
    validar_limite_para_despesa(dados.total, dados.pago, n.cartao, did);
    const std::string status = status_calculado(dados.total, dados.pago, n.venc);
    std::optional<std::string> data_pagamento = antiga->data_pagamento;
    if (data_pagamento && data_pagamento->empty()) data_pagamento.reset();
    if (status == "Quitada") {
        if (!data_pagamento) data_pagamento = hoje_iso();
    } else {
        data_pagamento.reset();
    }

    Transacao t(*this);
    SQLite::Statement st(
        db(),
        "UPDATE despesas SET nome = ?, categoria = ?, valor_total = ?, valor_pago = ?, vencimento = ?, "
        "status = ?, prioridade = ?, juros_dia = ?, cartao_nome = ?, permanente = ?, "
        "data_pagamento = ?, parcelado = ?, parcelas_total = ?, parcela_atual = ?, "
        "grupo_parcelamento = ?, juros_parcelado_mes = ?, conta_vinculada = ?, atualizado_em = ?, "
        "atualizado_por = ?, linha_digitavel = ? WHERE id = ?");
    st.bind(1, n.nome);
    st.bind(2, dados.categoria);
    st.bind(3, dados.total);
    st.bind(4, dados.pago);
    ligar_ou_nulo(st, 5, n.venc);
    st.bind(6, status);
    st.bind(7, dados.prio);
    st.bind(8, dados.juros);
    ligar_ou_nulo(st, 9, n.cartao);
    st.bind(10, dados.permanente ? 1 : 0);
    ligar(st, 11, data_pagamento);
    st.bind(12, dados.parcelado ? 1 : 0);
    st.bind(13, dados.parcelas_total <= 0 ? 1 : dados.parcelas_total);
    st.bind(14, dados.parcela_atual <= 0 ? 1 : dados.parcela_atual);
    ligar_ou_nulo(st, 15, dados.grupo_parcelamento);
    st.bind(16, dados.juros_parcelado_mes);
    st.bind(17, n.conta_vinculada);
    st.bind(18, agora_iso());
    st.bind(19, usuario_atual_);
    st.bind(20, aparar(dados.linha_digitavel));
    st.bind(21, did);
    st.exec();
    // A próxima ocorrência entra na mesma transação: se ela falhar, a edição também volta.
    if (antiga->status != "Quitada" && status == "Quitada" && dados.permanente)
        gerar_proxima_ocorrencia_recorrente(did);
    snapshot_apos_mudanca();
    t.confirmar();
}

void Banco::gerar_proxima_ocorrencia_recorrente(std::int64_t did) {
    auto trava = travar();
    const auto d = obter_despesa(did);
    if (!d || !d->permanente || !d->vencimento || d->vencimento->empty()) return;
    std::string proxima;
    try {
        proxima = proximo_vencimento_recorrente(*d->vencimento);
    } catch (const ErroValor&) {
        return;  // vencimento ilegível: não há próximo mês a calcular
    }
    {
        SQLite::Statement st(
            db(),
            "SELECT 1 FROM despesas WHERE nome = ? AND categoria = ? AND COALESCE(cartao_nome, '') = ? "
            "AND COALESCE(conta_vinculada, '') = ? AND permanente = 1 AND vencimento = ? LIMIT 1");
        st.bind(1, d->nome);
        st.bind(2, d->categoria);
        st.bind(3, ou_vazio(d->cartao_nome));
        st.bind(4, d->conta_vinculada);
        st.bind(5, proxima);
        if (st.executeStep()) return;
    }
    Transacao t(*this);
    const std::string agora = agora_iso();
    Despesa nova;
    nova.nome = d->nome;
    nova.categoria = d->categoria;
    nova.valor_total = d->valor_total;
    nova.valor_pago = 0;
    nova.vencimento = proxima;
    nova.status = "Pendente";
    nova.prioridade = d->prioridade;
    nova.juros_dia = 0;
    nova.cartao_nome = d->cartao_nome;
    nova.conta_vinculada = d->conta_vinculada;
    nova.permanente = true;
    nova.criado_em = nova.atualizado_em = agora;
    nova.criado_por = nova.atualizado_por = usuario_atual_;
    inserir_despesa(nova);
    snapshot_apos_mudanca();
    t.confirmar();
}

void Banco::excluir_despesa(std::int64_t did) {
    auto trava = travar();
    // Exclusão e renumeração andam juntas: ninguém deve ver os ids com um buraco no meio.
    Transacao t(*this);
    SQLite::Statement st(db(), "DELETE FROM despesas WHERE id = ?");
    st.bind(1, did);
    st.exec();
    renumerar("despesas");
    snapshot_apos_mudanca();
    t.confirmar();
}

std::int64_t Banco::copiar_despesa(std::int64_t did, bool proximo_mes) {
    auto trava = travar();
    const auto d = obter_despesa(did);
    if (!d) throw ErroValidacao("Despesa não encontrada.");
    std::string venc = ou_vazio(d->vencimento);
    if (proximo_mes && !venc.empty()) {
        try {
            venc = somar_um_mes(venc);
        } catch (const ErroValor&) {
            if (ler_data_iso(venc)) throw ErroValidacao("O mês seguinte passaria do ano 9999: a cópia não foi criada.");
            throw ErroValidacao("Data de vencimento inválida.");
        }
    }
    return adicionar_despesa({.nome = d->nome,
                              .categoria = d->categoria,
                              .total = d->valor_total,
                              .pago = 0,
                              .venc = venc,
                              .status = "Pendente",
                              .prio = d->prioridade,
                              .juros = d->juros_dia,
                              .cartao = ou_vazio(d->cartao_nome),
                              .permanente = d->permanente});
}

std::string Banco::quitar_despesa(std::int64_t did, double valor, std::string_view forma,
                                  std::optional<std::string> saldo_nome, std::optional<std::string> cartao_nome,
                                  std::optional<double> juros_mes_contratado) {
    auto trava = travar();
    const auto d = obter_despesa(did);
    if (!d) throw ErroValidacao("Despesa não encontrada.");
    const auto f = calcular_despesa(*d);
    const double total_com_juros = d->valor_total + f.juros;
    const double restante = std::max(0.0, total_com_juros - d->valor_pago);
    if (!std::isnan(valor)) exigir_valor_no_limite(valor);
    const double pagamento = std::isfinite(valor) ? std::min(valor, restante) : 0.0;
    if (!(pagamento > 0)) throw ErroValidacao("Valor inválido.");

    std::optional<Conta> conta;
    std::optional<Cartao> cartao;
    if (forma == "Saldo em conta") {
        const std::string nome_conta = aparar(saldo_nome.value_or(""));
        if (!nome_conta.empty()) {
            conta = obter_saldo_por_nome(nome_conta);
            if (!conta) throw ErroValidacao("Saldo não encontrado.");
            if (conta->valor < pagamento) throw ErroValidacao("Saldo insuficiente.");
        }
    } else {
        const std::string nome_cartao = aparar(cartao_nome.value_or(""));
        if (nome_cartao.empty()) throw ErroValidacao("Escolha o cartão.");
        validar_limite_para_despesa(pagamento, 0, nome_cartao);
        cartao = obter_cartao_por_nome(nome_cartao);
        if (!cartao) throw ErroValidacao("Cartão não encontrado.");
    }

    // Pagar o que resta grava exatamente o total: somar o restante ao já pago em ponto flutuante
    // pode ficar um fio abaixo do total e deixar a despesa "Parcial" para sempre. Os juros do dia
    // não caem em centavos redondos (100,333) e o formulário propõe o valor com dois decimais
    // (100,33): menos de meio centavo em aberto, que nenhuma tela mostra, não mantém a despesa aberta
    // rendendo juros. A conta paga o que foi digitado.
    constexpr double MEIO_CENTAVO = 0.005;
    const bool paga_tudo = pagamento >= restante - MEIO_CENTAVO;
    const double novo_pago = paga_tudo ? total_com_juros : d->valor_pago + pagamento;
    const bool quitada = paga_tudo || novo_pago >= total_com_juros;
    double juros_dia = d->juros_dia;
    if (quitada)
        juros_dia = 0;
    else if (juros_mes_contratado)
        juros_dia = std::max(0.0, std::isfinite(*juros_mes_contratado) ? *juros_mes_contratado : 0.0) / 30.0;

    // Uma despesa recorrente quitada abre o mês seguinte; no fim do calendário ele não existe, e
    // o pagamento vale assim mesmo (quem paga precisa saber que não há próxima).
    std::string aviso;
    if (quitada && d->permanente && d->vencimento && ler_data_iso(*d->vencimento)) {
        try {
            proximo_vencimento_recorrente(*d->vencimento);
        } catch (const ErroValor&) {
            aviso =
                "Pagamento registrado. A próxima ocorrência desta despesa recorrente venceria depois do ano 9999 "
                "e não foi criada.";
        }
    }

    Transacao t(*this);
    if (conta) {
        SQLite::Statement st(db(), "UPDATE saldos SET valor = COALESCE(valor, 0) - ?, atualizado_em = ? WHERE id = ?");
        st.bind(1, pagamento);
        st.bind(2, agora_iso());
        st.bind(3, conta->id);
        st.exec();
        registrar_movimentacao(TIPO_PAGAMENTO_DESPESA, d->nome, pagamento, conta->nome, DESTINO_FORA, "",
                               quitada
                                   ? std::string("Pagamento que quitou a despesa.")
                                   : "Pagamento parcial; ainda faltam " + dinheiro(total_com_juros - novo_pago) + ".");
    }
    if (cartao)
        lancar_pagamento_no_cartao("Pagamento no cartão - " + d->nome, "Diversos", pagamento, *cartao, d->prioridade);
    {
        SQLite::Statement st(db(),
                             "UPDATE despesas SET valor_total = ?, valor_pago = ?, status = ?, data_pagamento = ?, "
                             "juros_dia = ?, atualizado_em = ?, atualizado_por = ? WHERE id = ?");
        st.bind(1, total_com_juros);
        st.bind(2, novo_pago);
        st.bind(3, quitada ? "Quitada" : "Parcial");
        if (quitada)
            st.bind(4, hoje_iso());
        else
            st.bind(4);
        st.bind(5, juros_dia);
        st.bind(6, agora_iso());
        st.bind(7, usuario_atual_);
        st.bind(8, did);
        st.exec();
    }
    if (quitada && d->permanente) gerar_proxima_ocorrencia_recorrente(did);
    snapshot_apos_mudanca();
    t.confirmar();
    return aviso;
}

}  // namespace quillora
