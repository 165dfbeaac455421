// Cartões, limites compartilhados e faturas.
//
// O limite pertence à conta, não ao cartão: todos os cartões ligados à mesma conta dividem um só
// limite, e o gasto em qualquer um deles diminui o disponível de todos. Não há tabela de faturas:
// uma fatura é o conjunto das despesas de um cartão com o mesmo vencimento.
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "store/banco.h"
#include "store/banco_interno.h"

namespace quillora {

using namespace interno;

// Keeps the cards and derives how much of a limit is used from the open expenses, without storing
// that figure. calcular_gastos_cartoes scans the expenses once and groups the debt by card name;
// limite_cartao_de combines it with the card list to get limit, used and available per account,
// for the validation of expenses and for resumo_cartoes. The limit is stored on the card rows, so
// saving a card copies it to the others of the account through _sincronizar_limite_da_conta.
// Expenses point to cards by name, which is why a rename updates them too.
std::vector<Cartao> Banco::listar_cartoes() {
    auto trava = travar();
    std::vector<Cartao> lista;
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CARTAO + " FROM cartoes ORDER BY id");
    while (st.executeStep()) lista.push_back(ler_cartao(st));
    return lista;
}

// Takes no lock, so the caller must hold it. Adds up what is still owed on expenses not 'Quitada':
// dividas_abertas takes them all, while dividas_cartao and por_cartao take those with a card name.
Banco::GastosCartoes Banco::calcular_gastos_cartoes(std::optional<std::int64_t> ignorar_despesa_id) {
    GastosCartoes g;
    const auto hoje_dia = dia_hoje();
    Consulta st(db(),
                "SELECT id, cartao_nome, valor_total, valor_pago, vencimento, juros_dia FROM despesas "
                "WHERE status <> 'Quitada'");
    while (st.passo()) {
        // When an expense is being edited, its old amount must not compete with the new one for
        // the same limit.
        if (ignorar_despesa_id && st.inteiro(0) == *ignorar_despesa_id) continue;
        // The debt comes from figuras_rapidas, which also receives the due date, the daily
        // interest and today, rather than from total minus paid.
        const double a_pagar = figuras_rapidas(st.numero(2), st.numero(3), st.vista(4), st.numero(5), hoje_dia).a_pagar;
        g.dividas_abertas += a_pagar;
        const std::string_view nome = st.vista(1);
        if (!nome.empty()) {
            g.dividas_cartao += a_pagar;
            // Searching with the view avoids building a string per row; a copy is made when a card
            // first appears, as the map must own its key.
            auto it = g.por_cartao.find(nome);
            if (it == g.por_cartao.end()) it = g.por_cartao.emplace(std::string(nome), 0.0).first;
            it->second += a_pagar;
        }
    }
    return g;
}

// Counts a shared limit once per account and adds the cards without an account one by one. Cards
// of 5000 and 5000 in one account plus an unlinked one of 1000 give 6000, not 11000.
double Banco::limite_total_compartilhado() {
    auto trava = travar();
    const auto cartoes = listar_cartoes();
    std::map<std::string, double, std::less<>> por_conta;
    double sem_conta = 0.0;
    for (const auto& c : cartoes) {
        const std::string conta = aparar(c.banco_vinculado);
        if (conta.empty()) {
            sem_conta += c.limite_total;
        } else {
            auto [it, novo] = por_conta.try_emplace(conta, c.limite_total);
            // If the cards of an account disagree, the highest limit stands, the same rule as in
            // limite_da_conta and limite_cartao_de.
            if (!novo) it->second = std::max(it->second, c.limite_total);
        }
    }
    double total = sem_conta;
    for (const auto& [conta, limite] : por_conta) total += limite;
    return total;
}

namespace {

// Accepts ASCII digits alone and keeps leading zeros, which is why the digits are handled as text.
bool quatro_digitos(std::string_view t) {
    return t.size() == 4 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Dados de um cartão digitado, já conferidos (conta resolvida, dígitos e dias válidos).
struct CartaoNormalizado {
    // nome may still be empty here, and the caller then generates one; digitos is either empty or
    // exactly four digits.
    std::string nome, conta, digitos, tipo, fechamento, vencimento;
};

}  // namespace

std::optional<Cartao> Banco::obter_cartao(std::int64_t cid) {
    auto trava = travar();
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CARTAO + " FROM cartoes WHERE id = ?");
    st.bind(1, cid);
    if (!st.executeStep()) return std::nullopt;
    return ler_cartao(st);
}

// Takes no lock of its own; the callers here already hold it. Names are unique, as ON
// CONFLICT(nome) in adicionar_cartao requires, so one row is enough.
std::optional<Cartao> Banco::obter_cartao_por_nome(std::string_view nome) {
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CARTAO + " FROM cartoes WHERE nome = ?");
    st.bind(1, std::string(nome));
    if (!st.executeStep()) return std::nullopt;
    return ler_cartao(st);
}

std::vector<Cartao> Banco::cartoes_da_conta(std::string_view banco_vinculado) {
    auto trava = travar();
    const std::string conta = aparar(banco_vinculado);
    // Cards without an account do not form a group, so a blank name returns nothing rather than
    // all the unlinked cards.
    if (conta.empty()) return {};
    std::vector<Cartao> lista;
    SQLite::Statement st(
        db(), std::string("SELECT ") + COLUNAS_CARTAO + " FROM cartoes WHERE banco_vinculado = ? ORDER BY id");
    st.bind(1, conta);
    while (st.executeStep()) lista.push_back(ler_cartao(st));
    return lista;
}

// Builds "account - type digits" and adds (2), (3) and so on until the name is free: if "X -
// Físico 0113" is taken, it tries "X - Físico 0113 (2)". ignorar_id lets a card being edited keep
// its own name. The loop ends because the table has a finite number of names.
std::string Banco::gerar_nome_cartao(std::string_view banco_vinculado, std::string_view tipo_txt,
                                     std::string_view ultimos_digitos, std::optional<std::int64_t> ignorar_id) {
    auto trava = travar();
    const std::string conta = aparar(banco_vinculado);
    const std::string digitos = aparar(ultimos_digitos);
    std::string tipo = aparar(tipo_txt);
    if (tipo.empty()) tipo = "Físico";
    std::string base = conta.empty() ? tipo : conta + " - " + tipo;
    if (!digitos.empty()) base += " " + digitos;
    SQLite::Statement st(db(), "SELECT id FROM cartoes WHERE nome = ?");
    for (int i = 1;; ++i) {
        const std::string candidato = i == 1 ? base : base + " (" + std::to_string(i) + ")";
        st.bind(1, candidato);
        bool livre = true;
        while (st.executeStep())
            if (!ignorar_id || st.getColumn(0).getInt64() != *ignorar_id) livre = false;
        // The statement is reused for the next candidate and must be reset before the new bind.
        st.reset();
        if (livre) return candidato;
    }
}

std::optional<Cartao> Banco::buscar_cartao_por_digitos(std::string_view ultimos_digitos) {
    auto trava = travar();
    const std::string digitos = aparar(ultimos_digitos);
    // Cards may be saved without digits, and an empty search would match one of them.
    if (digitos.empty()) return std::nullopt;
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CARTAO + " FROM cartoes WHERE ultimos_digitos = ?");
    st.bind(1, digitos);
    if (!st.executeStep()) return std::nullopt;
    return ler_cartao(st);
}

double Banco::gasto_cartao(std::string_view nome, std::optional<std::int64_t> ignorar_despesa_id) {
    auto trava = travar();
    return calcular_gastos_cartoes(ignorar_despesa_id).de(nome);
}

// Scans the expenses once for the whole account instead of calling gasto_cartao per card, which
// would repeat the scan.
double Banco::gasto_conta_cartoes(std::string_view banco_vinculado, std::optional<std::int64_t> ignorar_despesa_id) {
    auto trava = travar();
    const auto cartoes = cartoes_da_conta(banco_vinculado);
    if (cartoes.empty()) return 0.0;
    const auto gastos = calcular_gastos_cartoes(ignorar_despesa_id);
    double total = 0.0;
    for (const auto& c : cartoes) total += gastos.de(c.nome);
    return total;
}

double Banco::limite_da_conta(std::string_view banco_vinculado) {
    auto trava = travar();
    double limite = 0.0;
    for (const auto& c : cartoes_da_conta(banco_vinculado)) limite = std::max(limite, c.limite_total);
    return limite;
}

// Lists one limit per account, highest first. The unlinked cards are summed into a single entry
// that goes last whatever its size, because it is appended after the sort.
std::vector<std::pair<std::string, double>> Banco::limite_por_conta() {
    auto trava = travar();
    std::vector<std::pair<std::string, double>> contas;
    double sem_conta = 0.0;
    for (const auto& c : listar_cartoes()) {
        const std::string conta = aparar(c.banco_vinculado);
        if (conta.empty()) {
            sem_conta += c.limite_total;
            continue;
        }
        auto it = std::find_if(contas.begin(), contas.end(), [&](const auto& p) { return p.first == conta; });
        if (it == contas.end())
            contas.emplace_back(conta, c.limite_total);
        else
            it->second = std::max(it->second, c.limite_total);
    }
    // The stable sort keeps accounts with equal limits in the order of their first card, so the
    // list does not jump between calls.
    std::stable_sort(contas.begin(), contas.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (sem_conta != 0.0) contas.emplace_back("Sem conta vinculada", sem_conta);
    return contas;
}

// Works on lists already loaded, so resumo_cartoes can call it per card without new queries. In an
// account with a limit of 5000 and cards owing 1200 and 800, any of them gets used 2000 and
// available 3000. disponivel goes negative when the debt passes the limit.
LimiteCartao Banco::limite_cartao_de(const Cartao& cartao, const std::vector<Cartao>& cartoes,
                                     const GastosCartoes& gastos) {
    LimiteCartao l;
    const std::string conta = aparar(cartao.banco_vinculado);
    if (conta.empty()) {
        l.limite = cartao.limite_total;
        l.usado = gastos.de(cartao.nome);
    } else {
        for (const auto& c : cartoes) {
            if (aparar(c.banco_vinculado) != conta) continue;
            l.limite = std::max(l.limite, c.limite_total);
            l.usado += gastos.de(c.nome);
        }
    }
    l.disponivel = l.limite - l.usado;
    return l;
}

LimiteCartao Banco::limite_cartao(std::string_view nome, std::optional<std::int64_t> ignorar_despesa_id) {
    auto trava = travar();
    const auto cartao = obter_cartao_por_nome(nome);
    if (!cartao) throw ErroValidacao("Cartão não encontrado.");
    return limite_cartao_de(*cartao, listar_cartoes(), calcular_gastos_cartoes(ignorar_despesa_id));
}

// Throws when what remains to be paid does not fit in the available limit; an exact fit passes. An
// expense without a card has no limit to check.
void Banco::validar_limite_para_despesa(double total, double pago, std::string_view cartao_txt,
                                        std::optional<std::int64_t> ignorar_despesa_id) {
    auto trava = travar();
    const std::string nome = aparar(cartao_txt);
    if (nome.empty()) return;
    const auto cartao = obter_cartao_por_nome(nome);
    if (!cartao) throw ErroValidacao("Cartão não encontrado.");
    const auto cartoes = listar_cartoes();
    const auto l = limite_cartao_de(*cartao, cartoes, calcular_gastos_cartoes(ignorar_despesa_id));
    // The part already paid takes no limit: a total of 500 with 200 paid needs 300.
    const double necessario = std::max(0.0, total - pago);
    if (!(necessario > l.disponivel)) return;
    const std::string conta = aparar(cartao->banco_vinculado);
    // The count includes the chosen card, so n > 1 means the limit really is shared and the
    // message should name the account.
    const auto n = std::count_if(cartoes.begin(), cartoes.end(),
                                 [&](const Cartao& c) { return !conta.empty() && aparar(c.banco_vinculado) == conta; });
    std::string primeira = n > 1 ? "Limite insuficiente na conta " + conta + " -- ele é compartilhado pelos " +
                                       std::to_string(n) + " cartões dela."
                                 : "Limite insuficiente no cartão " + nome + ".";
    throw ErroValidacao(primeira + "\nDisponível: " + dinheiro(l.disponivel) + "\nNecessário: " + dinheiro(necessario));
}

// Writes the same limit to all the cards of the account. The readers take the highest one, so
// lowering it on a single card from 5000 to 3000 would have no effect while another still held
// 5000.
void Banco::_sincronizar_limite_da_conta(std::string_view banco_vinculado, double limite) {
    auto trava = travar();
    const std::string conta = aparar(banco_vinculado);
    if (conta.empty()) return;
    Transacao t(*this);
    SQLite::Statement st(db(), "UPDATE cartoes SET limite_total = ?, atualizado_em = ? WHERE banco_vinculado = ?");
    st.bind(1, std::isfinite(limite) ? limite : 0.0);
    st.bind(2, agora_iso());
    st.bind(3, conta);
    st.exec();
    t.confirmar();
}

// Spreads a card credit over the open expenses in an order that depends on its kind, then pays
// them off one after another until it runs out. The sign of valor_credito is ignored. With nothing
// eligible, it returns without writing.
void Banco::aplicar_credito_fatura(std::string_view cartao_txt, double valor_credito, std::string_view data_iso,
                                   std::string_view vencimento_fatura_txt, bool eh_pagamento) {
    auto trava = travar();
    const std::string cartao = aparar(cartao_txt);
    const double credito = std::isfinite(valor_credito) ? std::abs(valor_credito) : 0.0;
    if (cartao.empty() || credito <= 0) return;
    const std::string vencimento_fatura = aparar(vencimento_fatura_txt);

    std::vector<Despesa> abertas;
    {
        // The oldest due date comes first, and expenses without one come before them all. The
        // block closes this query before the updates start.
        Consulta st(db(), std::string("SELECT ") + COLUNAS_DESPESA +
                              " FROM despesas WHERE cartao_nome = ? AND status <> 'Quitada' "
                              "ORDER BY COALESCE(vencimento, ''), id");
        st.bind(1, cartao);
        while (st.passo()) abertas.push_back(ler_despesa(st));
    }
    // Holds pointers into abertas, which therefore must not grow or be reordered from here on.
    std::vector<const Despesa*> escolhidas;
    if (vencimento_fatura.empty()) {
        // With no invoice given, the credit goes to all open expenses, oldest first.
        for (const auto& d : abertas) escolhidas.push_back(&d);
    } else if (eh_pagamento) {
        // Um pagamento numa fatura quita faturas anteriores: sem nada vencendo antes, não reduz nada.
        for (const auto& d : abertas)
            if (ou_vazio(d.vencimento) < vencimento_fatura) escolhidas.push_back(&d);
        // Once something earlier exists, the given invoice and later ones join the end of the
        // queue and receive what the older ones leave over.
        if (!escolhidas.empty())
            for (const auto& d : abertas)
                if (ou_vazio(d.vencimento) >= vencimento_fatura) escolhidas.push_back(&d);
    } else {
        // Um estorno abate a própria fatura primeiro, depois as anteriores; nunca as seguintes.
        for (const auto& d : abertas)
            if (ou_vazio(d.vencimento) == vencimento_fatura) escolhidas.push_back(&d);
        for (const auto& d : abertas)
            if (ou_vazio(d.vencimento) < vencimento_fatura) escolhidas.push_back(&d);
    }
    if (escolhidas.empty()) return;

    Transacao t(*this);
    SQLite::Statement st(db(),
                         "UPDATE despesas SET valor_pago = ?, status = ?, data_pagamento = ?, atualizado_em = ?, "
                         "atualizado_por = ? WHERE id = ?");
    double restante = credito;
    for (const Despesa* d : escolhidas) {
        // Less than half a cent is rounding residue, not credit worth applying.
        if (restante <= 0.005) break;
        const double aberto = std::max(0.0, d->valor_total - d->valor_pago);
        if (aberto <= 0.005) continue;
        // A credit of 150 over expenses of 100 and 80 pays the first in full, then puts 50 in the
        // second, which stays open with 30.
        const double reduz = std::min(aberto, restante);
        // Crédito que cobre o aberto quita exatamente o total (sem resto de ponto flutuante).
        const double novo_pago = reduz >= aberto ? d->valor_total : d->valor_pago + reduz;
        restante -= reduz;
        const std::string status = status_calculado(d->valor_total, novo_pago, ou_vazio(d->vencimento), d->status);
        st.bind(1, novo_pago);
        st.bind(2, status);
        // The payment date is written when the expense is fully paid; a partial credit keeps the
        // date it had.
        if (status == "Quitada")
            st.bind(3, std::string(data_iso));
        else
            ligar(st, 3, d->data_pagamento);
        st.bind(4, agora_iso());
        st.bind(5, usuario_atual_);
        st.bind(6, d->id);
        st.exec();
        st.reset();
    }
    t.confirmar();
}

// Cards of one account show the same limit, used and available figures; usado_no_cartao is the
// share of that card alone. The cards and the expenses are read once for the whole summary.
std::vector<ResumoCartao> Banco::resumo_cartoes() {
    auto trava = travar();
    const auto cartoes = listar_cartoes();
    const auto gastos = calcular_gastos_cartoes(std::nullopt);
    std::vector<ResumoCartao> resumo;
    resumo.reserve(cartoes.size());
    for (const auto& c : cartoes) {
        const auto l = limite_cartao_de(c, cartoes, gastos);
        ResumoCartao r;
        r.id = c.id;
        r.nome = c.nome;
        r.tipo = c.tipo.empty() ? std::string("Físico") : c.tipo;
        r.limite = l.limite;
        r.usado = l.usado;
        r.disponivel = l.disponivel;
        r.usado_no_cartao = gastos.de(c.nome);
        r.juros = c.juros_mes;
        r.juros_parcelado = c.juros_parcelado_mes;
        r.fechamento = formatar_dia_texto(ou_vazio(c.fechamento));
        r.vencimento = formatar_dia_texto(ou_vazio(c.vencimento));
        r.banco_vinculado = c.banco_vinculado;
        resumo.push_back(std::move(r));
    }
    return resumo;
}

namespace {

// Validates a typed card before anything is written, throwing on the first problem. It queries the
// accounts through banco, so the callers take the lock first.
CartaoNormalizado normalizar_cartao(Banco& banco, const DadosCartao& d) {
    CartaoNormalizado n;
    n.nome = aparar(d.nome);
    n.digitos = aparar(d.ultimos_digitos);
    n.conta = banco.resolver_nome_saldo(d.banco_vinculado);
    n.tipo = aparar(d.tipo);
    if (n.tipo.empty()) n.tipo = "Físico";
    if (n.conta.empty())
        throw ErroValidacao(
            "Escolha uma conta vinculada para o cartão. Se ainda não tiver conta, clique em '+ Criar conta'.");
    if (!n.digitos.empty() && !quatro_digitos(n.digitos))
        throw ErroValidacao("Os últimos dígitos do cartão devem ser 4 números (ex.: 0113).");
    n.fechamento = validar_dia_fatura(d.fechamento, "Fechamento da fatura");
    n.vencimento = validar_dia_fatura(d.vencimento, "Vencimento da fatura");
    // This must come before the negative test: NaN < 0 is false and would get through.
    if (!std::isfinite(d.limite) || !std::isfinite(d.juros) || !std::isfinite(d.juros_parcelado))
        throw ErroValidacao("Valor inválido.");
    if (d.limite < 0) throw ErroValidacao("O limite do cartão não pode ser negativo.");
    exigir_valor_no_limite(d.limite);
    return n;
}

}  // namespace

// Inserts the card, or updates the existing one when the name is already taken, keeping its
// criado_em and criado_por. A generated name does not hit an existing card, because
// gerar_nome_cartao skips names in use. Returns the final id.
std::int64_t Banco::adicionar_cartao(const DadosCartao& dados) {
    auto trava = travar();
    auto n = normalizar_cartao(*this, dados);
    if (n.nome.empty()) n.nome = gerar_nome_cartao(n.conta, n.tipo, n.digitos);

    Transacao t(*this);
    const std::string agora = agora_iso();
    {
        SQLite::Statement st(
            db(),
            "INSERT INTO cartoes(nome, limite_total, juros_mes, juros_parcelado_mes, fechamento, "
            "vencimento, banco_vinculado, criado_em, atualizado_em, ultimos_digitos, tipo, criado_por, "
            "atualizado_por) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(nome) DO UPDATE SET limite_total = excluded.limite_total, "
            "juros_mes = excluded.juros_mes, juros_parcelado_mes = excluded.juros_parcelado_mes, "
            "fechamento = excluded.fechamento, vencimento = excluded.vencimento, "
            "banco_vinculado = excluded.banco_vinculado, ultimos_digitos = excluded.ultimos_digitos, "
            "tipo = excluded.tipo, atualizado_em = excluded.atualizado_em, "
            "atualizado_por = excluded.atualizado_por");
        st.bind(1, n.nome);
        st.bind(2, dados.limite);
        st.bind(3, dados.juros);
        st.bind(4, dados.juros_parcelado);
        st.bind(5, n.fechamento);
        st.bind(6, n.vencimento);
        st.bind(7, n.conta);
        st.bind(8, agora);
        st.bind(9, agora);
        st.bind(10, n.digitos);
        st.bind(11, n.tipo);
        st.bind(12, usuario_atual_);
        st.bind(13, usuario_atual_);
        st.exec();
    }
    // The new limit becomes that of the whole account, including cards registered before.
    _sincronizar_limite_da_conta(n.conta, dados.limite);
    renumerar("cartoes");
    // The id is looked up by name after renumerar, since the one given at insertion may have
    // changed.
    const auto id = obter_cartao_por_nome(n.nome)->id;
    snapshot_apos_mudanca();
    t.confirmar();
    return id;
}

// Saves the edited card, carries a new name over to its expenses and spreads the limit to the
// account. All checks run before the transaction, so a refusal writes nothing.
void Banco::atualizar_cartao(std::int64_t cid, const DadosCartao& dados) {
    auto trava = travar();
    auto n = normalizar_cartao(*this, dados);
    // Passing cid keeps the card from colliding with its own current name and gaining a "(2)".
    if (n.nome.empty()) n.nome = gerar_nome_cartao(n.conta, n.tipo, n.digitos, cid);
    const auto atual = obter_cartao(cid);
    // Um id que já não existe (a lista mudou e os ids foram renumerados) não pode mexer no limite
    // dos outros cartões da conta como se a edição tivesse dado certo.
    if (!atual) throw ErroValidacao("Cartão não encontrado.");
    const double usado = gasto_conta_cartoes(n.conta);
    if (dados.limite < usado)
        throw ErroValidacao("Os cartões dessa conta já têm " + dinheiro(usado) +
                            " em uso. O limite compartilhado não pode ficar menor que isso.");
    // Finding the card itself under this name is normal when the name did not change; a different
    // id means another card owns it.
    if (auto outro = obter_cartao_por_nome(n.nome); outro && outro->id != cid)
        throw ErroValidacao("Já existe um cartão com esse nome.");

    Transacao t(*this);
    {
        SQLite::Statement st(db(),
                             "UPDATE cartoes SET nome = ?, limite_total = ?, juros_mes = ?, juros_parcelado_mes = ?, "
                             "fechamento = ?, vencimento = ?, banco_vinculado = ?, ultimos_digitos = ?, tipo = ?, "
                             "atualizado_em = ?, atualizado_por = ? WHERE id = ?");
        st.bind(1, n.nome);
        st.bind(2, dados.limite);
        st.bind(3, dados.juros);
        st.bind(4, dados.juros_parcelado);
        st.bind(5, n.fechamento);
        st.bind(6, n.vencimento);
        st.bind(7, n.conta);
        st.bind(8, n.digitos);
        st.bind(9, n.tipo);
        st.bind(10, agora_iso());
        st.bind(11, usuario_atual_);
        st.bind(12, cid);
        st.exec();
    }
    // Expenses are tied to the card by name. Without this update they would keep the old one, and
    // the card would appear to have no debt. atual was read before the UPDATE, so it still holds
    // the old name.
    if (atual->nome != n.nome) {
        SQLite::Statement st(db(), "UPDATE despesas SET cartao_nome = ? WHERE cartao_nome = ?");
        st.bind(1, n.nome);
        st.bind(2, atual->nome);
        st.exec();
    }
    _sincronizar_limite_da_conta(n.conta, dados.limite);
    snapshot_apos_mudanca();
    t.confirmar();
}

// Refuses to delete a card that still owes something, since that debt would no longer count
// against any limit. An id that does not exist deletes nothing and raises no error.
void Banco::excluir_cartao(std::int64_t cid) {
    auto trava = travar();
    const auto cartao = obter_cartao(cid);
    if (cartao && gasto_cartao(cartao->nome) > 0)
        throw ErroValidacao("Esse cartão tem despesas abertas. Quite ou edite as despesas antes de excluir.");
    Transacao t(*this);
    SQLite::Statement st(db(), "DELETE FROM cartoes WHERE id = ?");
    st.bind(1, cid);
    st.exec();
    // The remaining cards may get new ids, so lists loaded earlier must be read again before an id
    // is reused.
    renumerar("cartoes");
    snapshot_apos_mudanca();
    t.confirmar();
}

}  // namespace quillora
