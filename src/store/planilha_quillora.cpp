// Leituras por período que os relatórios pedem à loja e a releitura da planilha geral exportada
// pelo programa.
//
// A releitura serve para levar os dados de uma família para outra loja (outra conta de login ou
// outra instalação) sem duplicar o que já existe: cada despesa, investimento e movimentação só
// entra quando não há na loja uma igual (mesmos textos e valor a menos de um centavo). Saldos de
// contas que já existem nunca são sobrescritos. A gravação é uma transação só, aberta depois da
// cópia de segurança: ou tudo entra, ou nada.
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/caminhos.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "importadores/xlsx.h"
#include "invest/regras.h"
#include "store/banco.h"
#include "store/banco_interno.h"
#include "store/copias.h"

namespace quillora {

using namespace interno;

// ---------------------------------------------------------------------------------------------
// Leituras por período
// ---------------------------------------------------------------------------------------------

std::vector<LinhaHistorico> Banco::listar_historico(std::string_view inicio_iso, std::string_view fim_iso) {
    auto trava = travar();
    std::vector<LinhaHistorico> linhas;
    const bool lido = passo_opcional("histórico do período", [&] {
        SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_HISTORICO +
                                       " FROM historico WHERE data >= ? AND data <= ? ORDER BY data");
        st.bind(1, std::string(inicio_iso));
        st.bind(2, std::string(fim_iso));
        while (st.executeStep()) linhas.push_back(ler_linha_historico(st));
    });
    if (!lido) return {};
    return linhas;
}

std::optional<std::pair<std::string, std::string>> Banco::datas_extremas_com_dados() {
    auto trava = travar();
    std::optional<std::string> menor;
    std::optional<std::string> maior;
    // Só valores com a data inteira (10 caracteres) contam; um texto curto não vira mês nenhum.
    static constexpr std::pair<const char*, const char*> FONTES[] = {
        {"despesas", "vencimento"}, {"movimentacoes", "data_movimento"}, {"investimentos", "data_aplicacao"}};
    for (const auto& [tabela, coluna] : FONTES) {
        passo_opcional("datas do relatório", [&] {
            const std::string d = fmt::format("substr({}, 1, 10)", coluna);
            SQLite::Statement st(db(), fmt::format("SELECT MIN({0}), MAX({0}) FROM {1} WHERE {2} IS NOT NULL AND "
                                                   "{2} <> '' AND length({0}) = 10",
                                                   d, tabela, coluna));
            if (!st.executeStep() || st.getColumn(0).isNull()) return;
            const std::string mi = st.getColumn(0).getString();
            const std::string ma = st.getColumn(1).getString();
            if (!menor || mi < *menor) menor = mi;
            if (!maior || ma > *maior) maior = ma;
        });
    }
    if (!menor || !maior) return std::nullopt;
    return std::make_pair(*menor, *maior);
}

// ---------------------------------------------------------------------------------------------
// Buscas de semelhantes
// ---------------------------------------------------------------------------------------------

std::optional<Despesa> Banco::despesa_existe_similar(std::string_view nome, std::string_view categoria,
                                                     double valor_total, std::string_view vencimento,
                                                     std::string_view cartao_nome) {
    auto trava = travar();
    Consulta c(db(), std::string("SELECT ") + COLUNAS_DESPESA +
                         " FROM despesas WHERE nome = ?1 AND categoria = ?2 AND COALESCE(vencimento, '') = ?3 "
                         "AND COALESCE(cartao_nome, '') = ?4 ORDER BY id");
    c.bind(1, std::string(nome));
    c.bind(2, std::string(categoria));
    c.bind(3, std::string(vencimento));
    c.bind(4, std::string(cartao_nome));
    while (c.passo())
        if (std::abs(c.numero(3) - valor_total) < 0.01) return ler_despesa(c);
    return std::nullopt;
}

std::optional<Movimentacao> Banco::movimentacao_existe_similar(std::string_view descricao, double valor,
                                                               std::string_view data_movimento, std::string_view tipo) {
    auto trava = travar();
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_MOVIMENTACAO +
                                   " FROM movimentacoes WHERE descricao = ? AND data_movimento = ? AND "
                                   "COALESCE(tipo, '') = ? AND abs(COALESCE(valor, 0) - ?) < 0.01 ORDER BY id LIMIT 1");
    st.bind(1, std::string(descricao));
    st.bind(2, std::string(data_movimento));
    st.bind(3, std::string(tipo));
    st.bind(4, valor);
    if (!st.executeStep()) return std::nullopt;
    return ler_movimentacao(st);
}

// ---------------------------------------------------------------------------------------------
// Análise da planilha
// ---------------------------------------------------------------------------------------------

namespace {

// Uma aba lida como a exporta o programa: a linha 1 dá os títulos; cada linha seguinte com algum
// valor é uma linha de dados, menos a linha de total e o aviso de aba vazia.
class AbaLida {
public:
    AbaLida() = default;
    AbaLida(PlanilhaXlsx planilha, std::string nome_mostrado)
        : planilha_(std::move(planilha)), nome_(std::move(nome_mostrado)) {
        if (planilha_.linhas.empty()) return;
        const auto& titulos = planilha_.linhas[0];
        // Um título repetido fica com a última coluna.
        for (std::size_t c = 0; c < titulos.size(); ++c) colunas_[aparar(texto_celula(titulos[c]))] = c;
        for (std::size_t l = 1; l < planilha_.linhas.size(); ++l) {
            const auto& linha = planilha_.linhas[l];
            const bool vazia = std::all_of(linha.begin(), linha.end(), [](const CelulaXlsx& c) {
                return c.tipo == TipoCelula::vazia || (c.tipo == TipoCelula::texto && aparar(c.texto).empty());
            });
            if (vazia) continue;
            const std::string primeira = linha.empty() ? std::string() : aparar(texto_celula(linha[0]));
            if (primeira == "TOTAL" || primeira == "Nada neste período.") continue;
            dados_.push_back(l);
        }
    }

    const std::vector<std::size_t>& linhas() const { return dados_; }

    // Text of the cell under the heading in sheet row index l (0-based); "" when missing.
    std::string texto(std::size_t l, const std::string& titulo) const {
        const CelulaXlsx* c = celula(l, titulo);
        return c ? texto_celula(*c) : std::string();
    }
    bool tem_coluna(const std::string& titulo) const { return colunas_.count(titulo) > 0; }

    // Number of the cell; empty is 0; raises ErroValidacao naming sheet, row and column when the
    // cell holds something else.
    double numero(std::size_t l, const std::string& titulo) const {
        const CelulaXlsx* c = celula(l, titulo);
        if (!c || c->tipo == TipoCelula::vazia) return 0.0;
        double v = 0.0;
        if (c->tipo == TipoCelula::numero) {
            v = c->numero;
        } else if (c->tipo == TipoCelula::texto && aparar(c->texto).empty()) {
            return 0.0;
        } else {
            const std::string bruto = texto_celula(*c);
            try {
                if (c->tipo != TipoCelula::texto) throw ErroValor(bruto);
                v = parse_valor(std::string_view(bruto));
            } catch (const ErroValor&) {
                throw ErroValidacao(fmt::format(
                    "Na aba \"{}\", linha {}, a coluna \"{}\" tem \"{}\", que não é um número. Nada foi importado.",
                    nome_, l + 1, titulo, bruto));
            }
        }
        if (!valor_dentro_do_limite(v))
            throw ErroValidacao(fmt::format("Na aba \"{}\", linha {}, coluna \"{}\": {} Nada foi importado.", nome_,
                                            l + 1, titulo, MENSAGEM_VALOR_ACIMA_DO_LIMITE));
        return v;
    }

private:
    const CelulaXlsx* celula(std::size_t l, const std::string& titulo) const {
        const auto it = colunas_.find(titulo);
        if (it == colunas_.end()) return nullptr;
        const auto& linha = planilha_.linhas[l];
        if (it->second >= linha.size()) return nullptr;
        return &linha[it->second];
    }

    PlanilhaXlsx planilha_;
    std::string nome_;
    std::map<std::string, std::size_t> colunas_;
    std::vector<std::size_t> dados_;
};

// Linhas de dados que uma aba pode ter: uma exportação geral de uma loja grande cabe com folga.
constexpr std::size_t MAX_LINHAS_ABA = 200'000;

constexpr std::string_view ABAS_LIDAS[] = {"Saldos", "Despesas", "Investimentos", "Movimentações"};

// Returns whether the workbook has a sheet whose trimmed name equals nome ignoring case.
bool tem_aba(const LeitorXlsx& leitor, std::string_view nome) {
    const std::string procurado = minusculas(nome);
    return std::any_of(leitor.abas().begin(), leitor.abas().end(),
                       [&](const std::string& a) { return minusculas(aparar(a)) == procurado; });
}

// Returns the sheet whose trimmed name equals nome ignoring case, or an empty sheet.
AbaLida ler_aba_planilha(LeitorXlsx& leitor, std::string_view nome) {
    const std::string procurado = minusculas(nome);
    const auto& abas = leitor.abas();
    for (std::size_t i = 0; i < abas.size(); ++i) {
        if (minusculas(aparar(abas[i])) != procurado) continue;
        PlanilhaXlsx p = leitor.ler_aba(i);
        if (p.truncada)
            throw ErroValidacao(
                fmt::format("A aba \"{}\" passa de {} mil linhas, mais do que dá para importar de uma vez. "
                            "Divida a planilha e importe as partes. Nada foi importado.",
                            std::string(nome), MAX_LINHAS_ABA / 1000));
        return AbaLida(std::move(p), std::string(nome));
    }
    return {};
}

std::string chave_minuscula(std::string_view nome) {
    return minusculas(aparar(nome));
}

// Reads an instalment number: a whole number from 1 to 9999 ("2", or "2.0" from a number cell
// written by another program); nothing for anything else.
std::optional<int> ler_parcela(std::string_view texto) {
    const std::string t = aparar(texto);
    double v = 0.0;
    const char* fim = t.data() + t.size();
    auto [p, ec] = std::from_chars(t.data(), fim, v);
    if (ec != std::errc() || p != fim || !(v >= 1 && v <= 9999) || v != std::floor(v)) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

AnalisePlanilha Banco::analisar_planilha_quillora(const std::filesystem::path& caminho) {
    AnalisePlanilha r;
    try {
        // Uma exportação geral de uma loja grande passa das 50 mil linhas do padrão de um banco;
        // o teto de células continua limitando a memória de um arquivo hostil (uns 200 MB por aba,
        // lida uma de cada vez).
        LimitesXlsx limites;
        limites.linhas = MAX_LINHAS_ABA + 1;  // mais a linha de títulos
        limites.celulas = 4'000'000;
        LeitorXlsx leitor(texto_utf8(caminho), limites);
        // Uma pasta sem nenhuma das abas é outra planilha qualquer (escolhida por engano): dizer
        // que ela não tem nada para importar seria pior do que recusar.
        if (std::none_of(std::begin(ABAS_LIDAS), std::end(ABAS_LIDAS),
                         [&](std::string_view nome) { return tem_aba(leitor, nome); }))
            throw ErroValidacao(
                "Essa planilha não parece uma exportação geral do Quillora: não tem nenhuma das abas "
                "\"Saldos\", \"Despesas\", \"Investimentos\" e \"Movimentações\". Nada foi importado.");

        // Uma aba de cada vez: as células lidas de uma aba saem da memória antes da próxima (quatro
        // abas no teto de células somariam perto de 2 GB num arquivo de 1 MB).
        {
            const AbaLida saldos = ler_aba_planilha(leitor, "Saldos");
            auto trava = travar();  // só as contas consultam a loja
            for (const auto l : saldos.linhas()) {
                ContaPlanilha c;
                c.titular = aparar(saldos.texto(l, "Titular"));
                c.banco = aparar(saldos.texto(l, "Banco"));
                c.tipo = aparar(saldos.texto(l, "Tipo"));
                if (c.tipo.empty()) c.tipo = "Banco";
                if (c.banco.empty()) continue;
                c.valor = saldos.numero(l, "Valor");
                c.nome = texto_titulo_conta(c.titular, c.banco, c.tipo);
                (conta_existe(c.nome) ? r.saldos_existentes : r.saldos_novos).push_back(std::move(c));
            }
        }
        {
            const AbaLida despesas = ler_aba_planilha(leitor, "Despesas");
            const bool com_titular = despesas.tem_coluna("Titular da conta");
            const bool com_banco = despesas.tem_coluna("Banco da conta");
            for (const auto l : despesas.linhas()) {
                DespesaPlanilha d;
                d.linha = static_cast<int>(l + 1);
                d.nome = despesas.texto(l, "Nome");
                d.categoria = despesas.texto(l, "Categoria");
                d.valor_total = despesas.numero(l, "Valor total");
                d.valor_pago = despesas.numero(l, "Valor pago");
                d.vencimento = despesas.texto(l, "Vencimento");
                d.status = despesas.texto(l, "Status");
                d.cartao = despesas.texto(l, "Cartão");
                d.ultimos_digitos = despesas.texto(l, "Últimos dígitos");
                d.parcelado = despesas.texto(l, "Parcelado");
                d.parcela_atual = despesas.texto(l, "Parcela atual");
                d.parcelas_total = despesas.texto(l, "Parcelas total");
                d.criado_por = despesas.texto(l, "Criado por");
                d.conta = despesas.texto(l, "Conta");
                if (com_titular) d.titular_conta = despesas.texto(l, "Titular da conta");
                if (com_banco) d.banco_conta = despesas.texto(l, "Banco da conta");
                r.despesas.push_back(std::move(d));
            }
        }
        {
            const AbaLida investimentos = ler_aba_planilha(leitor, "Investimentos");
            for (const auto l : investimentos.linhas()) {
                InvestimentoPlanilha i;
                i.linha = static_cast<int>(l + 1);
                i.nome = investimentos.texto(l, "Nome");
                i.ticker = investimentos.texto(l, "Ticker");
                i.tipo = investimentos.texto(l, "Tipo");
                i.conta_vinculada = investimentos.texto(l, "Conta vinculada");
                i.aplicado = investimentos.numero(l, "Aplicado");
                r.investimentos.push_back(std::move(i));
            }
        }
        {
            const AbaLida movimentacoes = ler_aba_planilha(leitor, "Movimentações");
            for (const auto l : movimentacoes.linhas()) {
                MovimentacaoPlanilha m;
                m.linha = static_cast<int>(l + 1);
                m.data = movimentacoes.texto(l, "Data");
                m.tipo = movimentacoes.texto(l, "Tipo");
                m.descricao = movimentacoes.texto(l, "Descrição");
                m.valor = movimentacoes.numero(l, "Valor");
                m.origem = movimentacoes.texto(l, "Origem");
                m.destino = movimentacoes.texto(l, "Destino");
                m.criado_por = movimentacoes.texto(l, "Criado por");
                r.movimentacoes.push_back(std::move(m));
            }
        }
    } catch (const ErroXlsx& e) {
        throw ErroValidacao(
            fmt::format("Não consegui abrir essa planilha (arquivo corrompido ou inválido?): {}", e.what()));
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Gravação
// ---------------------------------------------------------------------------------------------

namespace {

// Textos que identificam uma despesa ou movimentação igual; o valor se compara à parte, a menos de
// um centavo. O separador não aparece em texto digitado.
std::string chave(std::initializer_list<std::string_view> partes) {
    std::string k;
    for (const auto p : partes) {
        k.append(p);
        k.push_back('\x1f');
    }
    return k;
}

// Índice em memória dos semelhantes: a loja e o que esta gravação já inseriu. Uma planilha de
// dezenas de milhares de linhas faria, com uma consulta por linha, uma varredura da tabela inteira
// para cada uma.
class Semelhantes {
public:
    bool tem(const std::string& k, double valor) const {
        const auto it = valores_.find(k);
        if (it == valores_.end()) return false;
        return std::any_of(it->second.begin(), it->second.end(),
                           [valor](double v) { return std::abs(v - valor) < 0.01; });
    }
    void incluir(std::string k, double valor) { valores_[std::move(k)].push_back(valor); }

private:
    std::unordered_map<std::string, std::vector<double>> valores_;
};

}  // namespace

ResumoPlanilha Banco::gravar_planilha_quillora(const AnalisePlanilha& dados,
                                               const std::set<std::string>& contas_puladas) {
    auto trava = travar();
    std::set<std::string> puladas;
    for (const auto& n : contas_puladas) puladas.insert(chave_minuscula(n));
    const auto pulada = [&](std::string_view nome) { return puladas.count(chave_minuscula(nome)) > 0; };

    copiar_antes_de(MotivoCopia::importacao);
    const std::string agora = agora_iso();
    const std::string hoje = hoje_iso();
    const std::string usuario = usuario_atual_;
    ResumoPlanilha r;

    Transacao t(*this);

    // 1. Contas novas (as que já existem aqui nunca são tocadas).
    for (const auto& c : dados.saldos_novos) {
        if (pulada(c.nome) || conta_existe(c.nome)) continue;
        try {
            adicionar_saldo(c.titular, c.banco, c.tipo, c.valor);
            ++r.contas_criadas;
        } catch (const ErroValidacao&) {
            // Uma conta que a loja recusa (saldo negativo, por exemplo) fica de fora; a adição
            // desfez o que tinha começado.
        }
    }

    // 2. Despesas.
    Semelhantes despesas_aqui;
    {
        Consulta c(db(),
                   "SELECT nome, categoria, COALESCE(vencimento, ''), COALESCE(cartao_nome, ''), "
                   "valor_total FROM despesas");
        while (c.passo()) despesas_aqui.incluir(chave({c.vista(0), c.vista(1), c.vista(2), c.vista(3)}), c.numero(4));
    }
    for (const auto& d : dados.despesas) {
        const std::string titular = aparar(d.titular_conta.value_or(""));
        const std::string banco = aparar(d.banco_conta.value_or(""));
        const std::string conta = banco.empty() ? std::string() : texto_titulo_conta(titular, banco, "Banco");
        // Sem as colunas de titular e banco, a coluna "Conta" (titular - banco) diz de que conta
        // a despesa é: desmarcar a conta também pula as despesas dela.
        const bool da_pulada = !conta.empty() ? pulada(conta) : (!aparar(d.conta).empty() && pulada(d.conta));
        if (da_pulada) {
            ++r.despesas_puladas;
            continue;
        }
        const std::string nome = d.nome;
        const std::string vencimento = aparar(d.vencimento);
        if (aparar(nome).empty() || vencimento.empty()) continue;
        const std::string categoria = d.categoria.empty() ? std::string("Cartão") : d.categoria;
        const std::string cartao = d.cartao;
        const std::string k = chave({nome, categoria, vencimento, cartao});
        // Uma categoria vazia vira "Cartão" ao entrar, mas a despesa que a exportou pode estar
        // guardada com ela vazia: a releitura na própria loja não pode duplicá-la.
        if (despesas_aqui.tem(k, d.valor_total) ||
            (d.categoria.empty() && despesas_aqui.tem(chave({nome, "", vencimento, cartao}), d.valor_total))) {
            ++r.despesas_puladas;
            continue;
        }
        const std::string digitos = aparar(d.ultimos_digitos);
        if (!aparar(cartao).empty() && !conta.empty()) {
            std::optional<Cartao> existente =
                digitos.empty() ? obter_cartao_por_nome(cartao) : buscar_cartao_por_digitos(digitos);
            if (!existente && conta_existe(conta)) {
                try {
                    adicionar_cartao({.nome = cartao, .banco_vinculado = conta, .ultimos_digitos = digitos});
                    ++r.cartoes_criados;
                } catch (const ErroValidacao&) {
                    // Cartão recusado (dígitos fora do formato, por exemplo): a despesa entra mesmo
                    // assim, com o nome do cartão como veio.
                }
            }
        }
        Despesa n;
        n.nome = nome;
        n.categoria = categoria;
        n.valor_total = d.valor_total;
        n.valor_pago = d.valor_pago;
        n.vencimento = vencimento;
        n.status = d.status.empty() ? std::string("Pendente") : d.status;
        n.prioridade = "Média";
        n.juros_dia = 0.0;
        if (!cartao.empty()) n.cartao_nome = cartao;
        n.permanente = false;
        n.parcelado = chave_minuscula(d.parcelado) == "sim";
        const auto atual = ler_parcela(d.parcela_atual);
        const auto total = ler_parcela(d.parcelas_total);
        n.parcela_atual = atual && total ? *atual : 1;
        n.parcelas_total = atual && total ? *total : 1;
        n.juros_parcelado_mes = 0.0;
        n.criado_em = agora;
        n.atualizado_em = agora;
        n.criado_por = aparar(d.criado_por).empty() ? usuario : d.criado_por;
        n.atualizado_por = n.criado_por;
        n.estimado = false;
        inserir_despesa(n);
        despesas_aqui.incluir(k, d.valor_total);
        ++r.despesas_novas;
    }

    // 3. Investimentos: a planilha não traz a data de aplicação, que vira a de hoje.
    for (const auto& i : dados.investimentos) {
        const std::string conta = aparar(i.conta_vinculada);
        if (!conta.empty() && pulada(conta)) {
            ++r.investimentos_pulados;
            continue;
        }
        if (aparar(i.nome).empty()) continue;
        const std::string tipo = aparar(i.tipo).empty() ? std::string("Outro") : i.tipo;
        if (investimento_existe_similar(i.nome, tipo, i.ticker, i.aplicado, hoje) ||
            (aparar(i.tipo).empty() && investimento_existe_similar(i.nome, i.tipo, i.ticker, i.aplicado, hoje))) {
            ++r.investimentos_pulados;
            continue;
        }
        // Sem valor aplicado, a inclusão de renda variável buscaria a cotação na internet; uma
        // releitura de arquivo não sai da máquina, e a linha fica de fora.
        if (!(i.aplicado > 0) && eh_renda_variavel(tipo)) {
            ++r.investimentos_pulados;
            continue;
        }
        try {
            adicionar_investimento({.tipo = tipo,
                                    .nome = i.nome,
                                    .ticker = i.ticker,
                                    .quantidade = 1.0,
                                    .preco_medio = i.aplicado,
                                    .valor_aplicado = i.aplicado,
                                    .taxa_anual = 0.0,
                                    .data_aplicacao = hoje,
                                    .conta_vinculada = conta});
            ++r.investimentos_novos;
        } catch (const ErroValidacao&) {
            ++r.investimentos_pulados;
        } catch (const ErroValor&) {
            ++r.investimentos_pulados;
        }
    }

    // 4. Movimentações (não se filtram pelas contas desmarcadas).
    Semelhantes movimentos_aqui;
    {
        Consulta c(db(),
                   "SELECT descricao, data_movimento, COALESCE(tipo, ''), COALESCE(valor, 0) "
                   "FROM movimentacoes");
        while (c.passo()) movimentos_aqui.incluir(chave({c.vista(0), c.vista(1), c.vista(2)}), c.numero(3));
    }
    SQLite::Statement ins(db(),
                          "INSERT INTO movimentacoes(tipo, descricao, valor, origem, destino, referencia, "
                          "data_movimento, criado_em, observacao, criado_por) VALUES (?, ?, ?, ?, ?, '', ?, ?, "
                          "'Importado de planilha Quillora', ?)");
    for (const auto& m : dados.movimentacoes) {
        const std::string data = aparar(m.data);
        if (aparar(m.descricao).empty() || data.empty()) continue;
        const std::string tipo = m.tipo.empty() ? std::string("Movimentação") : m.tipo;
        const std::string k = chave({m.descricao, data, tipo});
        if (movimentos_aqui.tem(k, m.valor) ||
            (m.tipo.empty() && movimentos_aqui.tem(chave({m.descricao, data, ""}), m.valor))) {
            ++r.movimentacoes_puladas;
            continue;
        }
        ins.reset();
        ins.bind(1, tipo);
        ins.bind(2, m.descricao);
        ins.bind(3, m.valor);
        ins.bind(4, m.origem);
        ins.bind(5, m.destino);
        ins.bind(6, data);
        ins.bind(7, agora);
        ins.bind(8, aparar(m.criado_por).empty() ? usuario : m.criado_por);
        ins.exec();
        movimentos_aqui.incluir(k, m.valor);
        ++r.movimentacoes_novas;
    }

    snapshot_apos_mudanca();
    t.confirmar();
    return r;
}

}  // namespace quillora
