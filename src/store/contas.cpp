// Contas, saldos, âncoras de saldo, pagamentos programados, transferências, retiradas e o
// registro de movimentações.
//
// Uma conta é identificada pelo seu título único (nome); cartões, despesas, investimentos e
// movimentações apontam para ela por esse texto, e as âncoras pelo id, que nunca muda.
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>

#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "store/banco.h"
#include "store/banco_interno.h"

namespace quillora {

using namespace interno;

// Sorts by holder, then bank, then title. COALESCE lets an account whose bank is NULL sort by its
// own title, and one without a holder sorts as blank text, ahead of the named ones. Other methods
// here build on this order, including resumo_saldos_por_titular.
std::vector<Conta> Banco::listar_saldos() {
    auto trava = travar();
    std::vector<Conta> lista;
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CONTA +
                                   " FROM saldos ORDER BY LOWER(COALESCE(titular_nome, '')), "
                                   "LOWER(COALESCE(banco_nome, nome)), LOWER(nome)");
    while (st.executeStep()) lista.push_back(ler_conta(st));
    return lista;
}

// The match is exact and the name is not trimmed here, so callers with typed text pass it through
// aparar first. One step is enough because titles are unique.
std::optional<Conta> Banco::obter_saldo_por_nome(std::string_view nome) {
    auto trava = travar();
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CONTA + " FROM saldos WHERE nome = ?");
    st.bind(1, std::string(nome));
    if (!st.executeStep()) return std::nullopt;
    return ler_conta(st);
}

std::optional<Conta> Banco::obter_saldo_por_id(std::int64_t sid) {
    auto trava = travar();
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CONTA + " FROM saldos WHERE id = ?");
    st.bind(1, sid);
    if (!st.executeStep()) return std::nullopt;
    return ler_conta(st);
}

// Returns 0.0 both for an account with no money and for a name that does not exist. Use
// conta_existe or obter_saldo_por_nome where that difference matters.
double Banco::saldo_disponivel(std::string_view nome) {
    auto trava = travar();
    auto c = obter_saldo_por_nome(aparar(nome));
    return c ? c->valor : 0.0;
}

namespace {

// SQLite LOWER: só as letras A a Z mudam de caixa.
std::string lower_ascii(std::string_view t) {
    std::string r(t);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// NaN é "Valor inválido."; infinito ou acima do limite, a mensagem do limite.
void exigir_finito(double v) {
    exigir_valor_no_limite(v);
}

// Uma conta nunca passa do limite de valor: somas acima dele deixam de ser exatas no centavo.
void exigir_saldo_resultante_no_limite(double saldo_atual, double delta) {
    // Looks at the sum and not at delta alone: two amounts that are each within the limit can
    // still add up to one above it.
    if (!valor_dentro_do_limite(saldo_atual + delta)) throw ErroValidacao(std::string(MENSAGEM_VALOR_ACIMA_DO_LIMITE));
}

std::string mensagem_saldo_insuficiente(const std::string& origem, double saldo) {
    return "Saldo insuficiente em " + origem + ". Disponível: " + dinheiro(saldo);
}

// Textos únicos por chave de comparação, na ordem de LOWER, mantendo o primeiro de cada chave.
std::vector<std::string> distintos_por_chave(std::vector<std::string> valores, bool ordenar) {
    // Blank texts are dropped and the rest trimmed before any comparison, so a name with stray
    // spaces does not become a second option.
    std::vector<std::string> limpos;
    for (auto& v : valores) {
        std::string a = aparar(v);
        if (!a.empty()) limpos.push_back(std::move(a));
    }
    // Sorting must come before the duplicates are removed, and must be stable. With "ana" from the
    // older account and "Ana" from a newer one, both compare equal here, "ana" stays in front, and
    // it is the spelling kept if their search keys match.
    if (ordenar)
        std::stable_sort(limpos.begin(), limpos.end(),
                         [](const std::string& a, const std::string& b) { return lower_ascii(a) < lower_ascii(b); });
    std::vector<std::string> saida;
    std::set<std::string> vistos;
    // insert reports false in second when the key was already seen, which skips later spellings of
    // the same name.
    for (auto& v : limpos)
        if (vistos.insert(normalizar_texto_busca(v)).second) saida.push_back(std::move(v));
    return saida;
}

}  // namespace

// Ranks accounts for a search without filtering: every account comes back, with the ones that do
// not match at the end. Each account gets a group number from how well it matches, then the order
// inside a group is holder, bank and title, compared by search key.
std::vector<Conta> Banco::listar_saldos_ordenados(std::string_view busca) {
    auto trava = travar();
    auto contas = listar_saldos();
    const std::string termo = normalizar_texto_busca(busca);
    struct Chave {
        int grupo;
        std::string t, b, n;
    };
    // Keys are sorted next to the index of their account, so the accounts themselves stay in place
    // until the order is known.
    std::vector<std::pair<Chave, size_t>> chaves;
    chaves.reserve(contas.size());
    for (size_t i = 0; i < contas.size(); ++i) {
        const auto& c = contas[i];
        Chave k{0, normalizar_texto_busca(c.titular_nome), normalizar_texto_busca(c.banco_nome),
                normalizar_texto_busca(c.nome)};
        // Without a search term all accounts stay in group 0 and the order is purely holder, bank
        // and title.
        if (!termo.empty()) {
            // The first test that passes decides, so a holder prefix beats a bank prefix, which
            // beats a title prefix. The joined text allows a match across fields: with holder
            // "ana" and bank "azul", the term "na azul" is a prefix of neither but is found in
            // "ana azul", giving group 3.
            if (comeca_com(k.t, termo))
                k.grupo = 0;
            else if (comeca_com(k.b, termo))
                k.grupo = 1;
            else if (comeca_com(k.n, termo))
                k.grupo = 2;
            else if ((k.t + " " + k.b + " " + k.n).find(termo) != std::string::npos)
                k.grupo = 3;
            else
                k.grupo = 4;
        }
        chaves.emplace_back(std::move(k), i);
    }
    std::stable_sort(chaves.begin(), chaves.end(), [](const auto& x, const auto& y) {
        return std::tie(x.first.grupo, x.first.t, x.first.b, x.first.n) <
               std::tie(y.first.grupo, y.first.t, y.first.b, y.first.n);
    });
    std::vector<Conta> saida;
    saida.reserve(contas.size());
    // Each index occurs once in chaves, so no account is moved from twice. The contents of contas
    // must not be used after this loop.
    for (const auto& [k, i] : chaves) saida.push_back(std::move(contas[i]));
    return saida;
}

// The list is ordered by relevance and still holds all accounts, so a search that matches nothing
// does not leave the card form without options.
std::vector<std::string> Banco::opcoes_contas_para_cartao(std::string_view busca) {
    auto trava = travar();
    std::vector<std::string> nomes;
    for (auto& c : listar_saldos_ordenados(busca)) nomes.push_back(std::move(c.nome));
    return nomes;
}

// Compares the text as given, with no trimming, and an empty name is answered without a query.
bool Banco::conta_existe(std::string_view nome) {
    auto trava = travar();
    if (nome.empty()) return false;
    return obter_saldo_por_nome(nome).has_value();
}

// Turns typed text into an account title. An equal title by search key wins; otherwise the best
// ranked account is taken. Since the ranking does not filter, a non-empty result does not prove
// that the text matched anything. Empty text or an empty table gives an empty string.
std::string Banco::resolver_nome_saldo(std::string_view texto_digitado) {
    auto trava = travar();
    const std::string t = aparar(texto_digitado);
    if (t.empty()) return {};
    const auto ranking = listar_saldos_ordenados(t);
    if (ranking.empty()) return {};
    const std::string chave = normalizar_texto_busca(t);
    // The whole ranking is scanned because an exact title may not come first: for "ana", an
    // account held by "ana" is in group 0, while one merely titled "ana" is in group 2, yet the
    // second is the one that was typed.
    for (const auto& c : ranking)
        if (normalizar_texto_busca(c.nome) == chave) return c.nome;
    return ranking.front().nome;
}

// Groups appear in the order in which listar_saldos first shows their holder. Holders are grouped
// by exact trimmed text, so spellings that differ in case or accents get separate totals.
std::vector<ResumoTitular> Banco::resumo_saldos_por_titular() {
    auto trava = travar();
    std::vector<ResumoTitular> resumo;
    for (const auto& c : listar_saldos()) {
        std::string titular = aparar(c.titular_nome);
        if (titular.empty()) titular = "Sem titular";
        auto it = std::find_if(resumo.begin(), resumo.end(), [&](const auto& r) { return r.titular == titular; });
        if (it == resumo.end()) {
            resumo.push_back(ResumoTitular{titular, 0.0, {}});
            // push_back may reallocate the vector and invalidate its iterators, so the iterator is
            // taken again and points to the group just added.
            it = std::prev(resumo.end());
        }
        // Accounts created by somar_saldo have a blank bank, so the title stands in for it and the
        // line still has a label.
        const std::string banco = aparar(c.banco_nome).empty() ? c.nome : c.banco_nome;
        it->total += c.valor;
        it->contas.push_back(ContaDoTitular{banco, c.valor, c.tipo});
    }
    return resumo;
}

std::vector<std::string> Banco::listar_titulares_contas() {
    auto trava = travar();
    std::vector<std::string> titulares;
    // The names go to a local list first and titulares is assigned at the end, so a read that
    // fails halfway gives an empty list and not a partial one. ORDER BY id makes the oldest
    // account's spelling the one that survives among equal ones.
    passo_opcional("lista de titulares", [&] {
        std::vector<std::string> v;
        SQLite::Statement st(db(), "SELECT titular_nome FROM saldos WHERE titular_nome IS NOT NULL ORDER BY id");
        while (st.executeStep()) v.push_back(st.getColumn(0).getString());
        titulares = distintos_por_chave(std::move(v), true);
    });
    return titulares;
}

// Works like listar_titulares_contas, with the bank column: a failed read gives an empty list, and
// repeated names collapse to one.
std::vector<std::string> Banco::listar_bancos_contas() {
    auto trava = travar();
    std::vector<std::string> bancos;
    passo_opcional("lista de bancos", [&] {
        std::vector<std::string> v;
        SQLite::Statement st(db(), "SELECT banco_nome FROM saldos WHERE banco_nome IS NOT NULL ORDER BY id");
        while (st.executeStep()) v.push_back(st.getColumn(0).getString());
        bancos = distintos_por_chave(std::move(v), true);
    });
    return bancos;
}

// Suggests the banks of one holder and falls back to the banks of all accounts when the holder is
// blank, the read fails or the holder has no bank recorded. Callers therefore cannot tell from the
// result whether the holder exists.
std::vector<std::string> Banco::listar_bancos_por_titular(std::string_view titular_nome) {
    auto trava = travar();
    const std::string titular = aparar(titular_nome);
    if (titular.empty()) return listar_bancos_contas();
    std::vector<std::string> v;
    const bool lido = passo_opcional("lista de bancos do titular", [&] {
        SQLite::Statement st(db(),
                             "SELECT banco_nome FROM saldos WHERE banco_nome IS NOT NULL AND "
                             "LOWER(COALESCE(titular_nome, '')) = LOWER(?) ORDER BY id");
        st.bind(1, titular);
        while (st.executeStep()) v.push_back(st.getColumn(0).getString());
    });
    // After a failure v may hold part of the rows, so it is discarded.
    if (!lido) return listar_bancos_contas();
    // No sorting here: the banks keep the order of the account ids, oldest first.
    auto bancos = distintos_por_chave(std::move(v), false);
    if (bancos.empty()) return listar_bancos_contas();
    return bancos;
}

// Short form without a holder: nome takes the place of the bank, and the full version builds the
// title from it and the type.
std::int64_t Banco::adicionar_saldo(std::string_view nome, std::string_view tipo, double valor) {
    return adicionar_saldo("", nome, tipo.empty() ? std::string_view("Banco") : tipo, valor);
}

// Creates an account or, when the title built from holder, bank and type already exists, adds the
// amount to that account. Either way it returns the id of the account that received the money.
// Validation comes before the transaction, so refused input writes nothing.
std::int64_t Banco::adicionar_saldo(std::string_view titular_nome, std::string_view banco_nome,
                                    std::string_view tipo_txt, double valor) {
    auto trava = travar();
    const std::string titular = aparar(titular_nome);
    std::string banco = aparar(banco_nome);
    std::string tipo = aparar(tipo_txt);
    if (tipo.empty()) tipo = "Banco";
    // Must come before the negative check: NaN < 0 is false, so a NaN would get past that test.
    exigir_finito(valor);
    // A missing bank is accepted just for physical cash types, which receive a default name; the
    // title needs it, so this is settled before texto_titulo_conta.
    if (banco.empty()) {
        if (!tipo_dinheiro_fisico(tipo)) throw ErroValidacao("Digite ou escolha o banco da conta.");
        banco = banco_padrao_por_tipo(tipo);
    }
    if (valor < 0) throw ErroValidacao("O saldo inicial não pode ser negativo.");
    const std::string nome = texto_titulo_conta(titular, banco, tipo);
    if (nome.empty()) throw ErroValidacao("Digite o nome do usuário da conta ou o banco.");

    // The balance, its movement record and the snapshot belong to one transaction, and confirmar
    // is the last step, so an exception on the way leaves without confirming.
    Transacao t(*this);
    std::int64_t id = 0;
    const std::string agora = agora_iso();
    if (auto existente = obter_saldo_por_nome(nome)) {
        id = existente->id;
        // The amount is added, not replaced: 100 in the account plus 50 informed gives 150. A NULL
        // balance counts as zero, since NULL plus a number would stay NULL.
        SQLite::Statement st(db(),
                             "UPDATE saldos SET titular_nome = ?, banco_nome = ?, tipo = ?, "
                             "valor = COALESCE(valor, 0) + ?, atualizado_em = ? WHERE id = ?");
        st.bind(1, titular);
        st.bind(2, banco);
        st.bind(3, tipo);
        st.bind(4, valor);
        st.bind(5, agora);
        st.bind(6, id);
        st.exec();
        if (valor > 0)
            registrar_movimentacao("Entrada de saldo", "Saldo adicionado em " + nome, valor, "Adição manual", nome, "",
                                   "Saldo somado à conta " + nome + ".");
    } else {
        SQLite::Statement st(db(),
                             "INSERT INTO saldos(nome, titular_nome, banco_nome, tipo, valor, criado_em, "
                             "atualizado_em, criado_por, atualizado_por) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, nome);
        st.bind(2, titular);
        st.bind(3, banco);
        st.bind(4, tipo);
        st.bind(5, valor);
        st.bind(6, agora);
        st.bind(7, agora);
        st.bind(8, usuario_atual_);
        st.bind(9, usuario_atual_);
        st.exec();
        // The id has to be read right after the INSERT. registrar_movimentacao inserts into
        // another table on the same connection, and afterwards getLastInsertRowid would return the
        // id of that movement.
        id = db().getLastInsertRowid();
        // An account opened with zero gets no movement, because no money came in.
        if (valor > 0)
            registrar_movimentacao("Entrada de saldo", "Saldo inicial de " + nome, valor, "Cadastro inicial", nome, "",
                                   "Saldo inicial informado no cadastro da conta " + nome + ".");
    }
    snapshot_apos_mudanca();
    t.confirmar();
    return id;
}

// Rewrites an account with an absolute balance, unlike adicionar_saldo, which adds. The title is
// rebuilt from holder, bank and type, so changing any of them may rename the account and require
// the texts that point to it to follow.
void Banco::atualizar_saldo(std::int64_t sid, std::string_view titular_nome, std::string_view banco_nome,
                            std::string_view tipo_txt, double valor_atual) {
    auto trava = travar();
    const std::string titular = aparar(titular_nome);
    std::string banco = aparar(banco_nome);
    std::string tipo = aparar(tipo_txt);
    if (tipo.empty()) tipo = "Banco";
    exigir_finito(valor_atual);
    if (banco.empty()) {
        if (!tipo_dinheiro_fisico(tipo)) throw ErroValidacao("Digite ou escolha o banco da conta.");
        banco = banco_padrao_por_tipo(tipo);
    }
    if (valor_atual < 0) throw ErroValidacao("O saldo atual não pode ser negativo.");
    const std::string nome = texto_titulo_conta(titular, banco, tipo);
    // The row is read before the UPDATE because its old balance gives the difference to record and
    // its old title finds the cards and expenses to rename.
    const auto atual = obter_saldo_por_id(sid);
    if (!atual) throw ErroValidacao("Conta/saldo não encontrado.");
    // Finding the same id is normal when the title did not change; a different id means the new
    // title belongs to another account.
    if (auto outra = obter_saldo_por_nome(nome); outra && outra->id != sid)
        throw ErroValidacao("Já existe uma conta com esse usuário e banco.");

    Transacao t(*this);
    // Corrigir o saldo à mão também é dinheiro que entra ou sai: sem o registro, a história da
    // conta deixaria de somar o saldo que ela mostra.
    if (const double diferenca = valor_atual - atual->valor; diferenca != 0) {
        const std::string obs = "Saldo da conta " + nome + " corrigido de " + dinheiro(atual->valor) + " para " +
                                dinheiro(valor_atual) + ".";
        // The recorded amount is positive in both cases, and the type and the two ends tell the
        // direction. From 100 to 130 it is an entry of 30; from 100 to 80 the difference is -20
        // and it is an exit of 20.
        if (diferenca > 0)
            registrar_movimentacao("Entrada de saldo", "Saldo ajustado em " + nome, diferenca, "Ajuste manual", nome,
                                   "", obs);
        else
            registrar_movimentacao("Saída de saldo", "Saldo ajustado em " + nome, -diferenca, nome, "Ajuste manual", "",
                                   obs);
    }
    {
        SQLite::Statement st(db(),
                             "UPDATE saldos SET nome = ?, titular_nome = ?, banco_nome = ?, tipo = ?, valor = ?, "
                             "atualizado_em = ? WHERE id = ?");
        st.bind(1, nome);
        st.bind(2, titular);
        st.bind(3, banco);
        st.bind(4, tipo);
        st.bind(5, valor_atual);
        st.bind(6, agora_iso());
        st.bind(7, sid);
        st.exec();
    }
    if (nome != atual->nome) {
        // Cartões e despesas de cartão seguem a conta renomeada; os demais textos guardam o nome antigo.
        SQLite::Statement c(db(), "UPDATE cartoes SET banco_vinculado = ? WHERE banco_vinculado = ?");
        c.bind(1, nome);
        c.bind(2, atual->nome);
        c.exec();
        // Despesas antigas que guardam o nome da conta no lugar do cartão seguem a conta; quando um
        // cartão tem exatamente esse nome, a despesa é dele e não pode ficar apontando para o vazio.
        SQLite::Statement d(db(),
                            "UPDATE despesas SET cartao_nome = ? WHERE cartao_nome = ? AND "
                            "NOT EXISTS (SELECT 1 FROM cartoes WHERE nome = ?)");
        // The old title is bound twice: once to find the expenses and once to check that no card
        // bears that same name.
        d.bind(1, nome);
        d.bind(2, atual->nome);
        d.bind(3, atual->nome);
        d.exec();
    }
    snapshot_apos_mudanca();
    t.confirmar();
}

// Removes just the account row and records no movement. Titles already written in other tables are
// not touched by this method, and an id that does not exist deletes nothing without raising an
// error.
void Banco::excluir_saldo(std::int64_t sid) {
    auto trava = travar();
    Transacao t(*this);
    SQLite::Statement st(db(), "DELETE FROM saldos WHERE id = ?");
    st.bind(1, sid);
    st.exec();
    snapshot_apos_mudanca();
    t.confirmar();
}

// Credits an account by title and creates it when it does not exist, with blank holder and bank
// and the type given by the caller. It opens no transaction, records no movement and takes no
// snapshot, so a caller that needs these must provide them around the call.
void Banco::somar_saldo(std::string_view nome_txt, double valor, std::string_view tipo_padrao) {
    auto trava = travar();
    const std::string nome = aparar(nome_txt);
    if (nome.empty()) throw ErroValidacao("Escolha o banco de destino.");
    // Written as !(valor > 0) so that NaN is refused too, since comparisons with NaN are false.
    // Infinity passes that test and is caught by isfinite.
    if (!(valor > 0) || !std::isfinite(valor)) throw ErroValidacao("Valor líquido precisa ser maior que zero.");
    exigir_valor_no_limite(valor);
    const std::string agora = agora_iso();
    if (auto c = obter_saldo_por_nome(nome)) {
        // Needed just in this branch: a new account starts with valor itself, which was already
        // checked against the limit.
        exigir_saldo_resultante_no_limite(c->valor, valor);
        SQLite::Statement st(db(), "UPDATE saldos SET valor = COALESCE(valor, 0) + ?, atualizado_em = ? WHERE id = ?");
        st.bind(1, valor);
        st.bind(2, agora);
        st.bind(3, c->id);
        st.exec();
    } else {
        SQLite::Statement st(
            db(),
            "INSERT INTO saldos(nome, titular_nome, banco_nome, tipo, valor, criado_em, atualizado_em) "
            "VALUES (?, '', '', ?, ?, ?, ?)");
        st.bind(1, nome);
        st.bind(2, std::string(tipo_padrao));
        st.bind(3, valor);
        st.bind(4, agora);
        st.bind(5, agora);
        st.exec();
    }
}

// Moves money between two existing accounts. Both balances, the movement and the snapshot share
// one transaction, so the total held across the accounts stays the same. All checks use balances
// read under the same lock that covers the updates.
void Banco::transferir_saldo(std::string_view origem_txt, std::string_view destino_txt, double valor,
                             std::string_view observacao) {
    auto trava = travar();
    const std::string origem = aparar(origem_txt);
    const std::string destino = aparar(destino_txt);
    if (origem.empty()) throw ErroValidacao("Escolha a conta de origem.");
    if (destino.empty()) throw ErroValidacao("Escolha a conta de destino.");
    // Compared by search key, which is looser than the exact lookups below, so two spellings of
    // one name are refused before any account is read.
    if (normalizar_texto_busca(origem) == normalizar_texto_busca(destino))
        throw ErroValidacao("Não é possível transferir para a mesma conta.");
    if (!(valor > 0) || !std::isfinite(valor)) throw ErroValidacao("Valor precisa ser maior que zero.");
    const auto o = obter_saldo_por_nome(origem);
    if (!o) throw ErroValidacao("Conta de origem não encontrada.");
    const auto d = obter_saldo_por_nome(destino);
    if (!d) throw ErroValidacao("Conta de destino não encontrada.");
    // The tolerance absorbs binary rounding. A balance made of 0.70 + 0.10 is stored as
    // 0.7999999999999999, and without the margin a transfer of 0.80 would be refused; 0.81 still
    // is.
    if (valor > o->valor + 0.0001) throw ErroValidacao(mensagem_saldo_insuficiente(origem, o->valor));
    exigir_valor_no_limite(valor);
    // The destination alone is checked because the origin goes down.
    exigir_saldo_resultante_no_limite(d->valor, valor);

    Transacao t(*this);
    const std::string agora = agora_iso();
    SQLite::Statement st(db(), "UPDATE saldos SET valor = COALESCE(valor, 0) + ?, atualizado_em = ? WHERE id = ?");
    // One statement serves both sides with opposite signs: moving 30 from an account with 200 to
    // one with 50 leaves 170 and 80.
    for (auto [id, delta] : {std::pair{o->id, -valor}, std::pair{d->id, valor}}) {
        st.bind(1, delta);
        st.bind(2, agora);
        st.bind(3, id);
        st.exec();
        // SQLite refuses new values on a statement that has run until it is reset, so the second
        // side depends on this call.
        st.reset();
    }
    // A observação vai como foi digitada; só uma observação em branco ganha o texto com a data.
    std::string obs(observacao);
    if (aparar(obs).empty()) {
        const auto m = agora_local();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d às %02d:%02d", m.dia, m.mes, m.ano, m.hora, m.minuto);
        obs = std::string("Transferência realizada em ") + buf;
    }
    registrar_movimentacao("Transferência entre contas", "Transferência de " + origem + " para " + destino, valor,
                           origem, destino, "", obs);
    snapshot_apos_mudanca();
    t.confirmar();
}

// Takes money out of the accounts altogether: one balance goes down and none goes up, and the
// movement names a destination outside the application. To move cash into another account of the
// application, transferir_saldo is the method that credits both sides.
void Banco::sacar_em_dinheiro(std::string_view origem_txt, double valor, std::string_view observacao) {
    auto trava = travar();
    const std::string origem = aparar(origem_txt);
    if (origem.empty()) throw ErroValidacao("Escolha a conta de origem.");
    if (!(valor > 0) || !std::isfinite(valor)) throw ErroValidacao("Valor precisa ser maior que zero.");
    const auto o = obter_saldo_por_nome(origem);
    if (!o) throw ErroValidacao("Conta de origem não encontrada.");
    // Same rounding margin as in transferir_saldo, so the whole displayed balance can be
    // withdrawn.
    if (valor > o->valor + 0.0001) throw ErroValidacao(mensagem_saldo_insuficiente(origem, o->valor));
    exigir_valor_no_limite(valor);

    Transacao t(*this);
    SQLite::Statement st(db(), "UPDATE saldos SET valor = COALESCE(valor, 0) - ?, atualizado_em = ? WHERE id = ?");
    st.bind(1, valor);
    st.bind(2, agora_iso());
    st.bind(3, o->id);
    st.exec();
    const std::string obs = aparar(observacao);
    registrar_movimentacao(
        "Retirada em dinheiro", "Retirada em dinheiro de " + origem, valor, origem, "Fora do aplicativo", "",
        "Retirada da conta em dinheiro para: " + (obs.empty() ? std::string("sem observação") : obs));
    snapshot_apos_mudanca();
    t.confirmar();
}

// Stores a known balance for a day, an anchor, and then brings the current balance into line with
// the most recent anchor. It records no movement and takes no snapshot.
void Banco::registrar_saldo_historico(std::int64_t saldo_id, std::string_view data_iso, double valor,
                                      std::string_view fonte) {
    auto trava = travar();
    // Sem conta ou sem data legível a âncora nunca seria lida de volta; melhor recusar do que
    // guardar uma linha órfã.
    if (!obter_saldo_por_id(saldo_id)) throw ErroValidacao("Conta/saldo não encontrado.");
    const auto data = ler_data_iso(data_iso);
    if (!data) throw ErroValidacao("Data do saldo inválida.");
    exigir_finito(valor);
    // The date is rewritten in one format because the conflict on account and date compares text;
    // two spellings of one day would otherwise become two anchors.
    const std::string data_txt = formatar_iso(*data);

    Transacao t(*this);
    {
        // There is one anchor per account and day. Saving the same day again replaces the value
        // and the source, while the row keeps its id and its criado_em.
        SQLite::Statement st(
            db(),
            "INSERT INTO saldo_historico(saldo_id, data, valor, fonte, criado_em) VALUES (?, ?, ?, ?, ?) "
            "ON CONFLICT(saldo_id, data) DO UPDATE SET valor = excluded.valor, fonte = excluded.fonte");
        st.bind(1, saldo_id);
        st.bind(2, data_txt);
        st.bind(3, valor);
        st.bind(4, std::string(fonte));
        st.bind(5, agora_iso());
        st.exec();
    }
    {
        // The latest date wins, not the latest saved. With an anchor of 100 on day 10, saving 80
        // for day 5 leaves the balance at 100. The subquery always finds a row, because the anchor
        // was inserted just above.
        SQLite::Statement st(db(),
                             "UPDATE saldos SET valor = (SELECT valor FROM saldo_historico WHERE saldo_id = ? "
                             "ORDER BY date(data) DESC, id DESC LIMIT 1), atualizado_em = ? WHERE id = ?");
        st.bind(1, saldo_id);
        st.bind(2, agora_iso());
        st.bind(3, saldo_id);
        st.exec();
    }
    t.confirmar();
}

// Answers from the best source available: the last anchor up to the date, then zero for a time
// before the account was registered, and finally the current balance. The two optional dates in
// the result tell the caller which case applied.
SaldoNaData Banco::saldo_na_data(std::int64_t saldo_id, std::string_view data_iso) {
    auto trava = travar();
    {
        // With anchors of 80 on day 5 and 100 on day 10, asking for day 7 gives 80 together with
        // the date of day 5.
        SQLite::Statement st(db(),
                             "SELECT valor, data FROM saldo_historico WHERE saldo_id = ? AND date(data) <= date(?) "
                             "ORDER BY date(data) DESC, id DESC LIMIT 1");
        st.bind(1, saldo_id);
        st.bind(2, std::string(data_iso));
        if (st.executeStep()) return {numero(st.getColumn(0)), texto(st.getColumn(1)), std::nullopt};
    }
    const auto c = obter_saldo_por_id(saldo_id);
    if (!c) return {};
    // Antes de ser cadastrada a conta não tinha nada aqui, a menos que um extrato importado mostre
    // que ela já existia no banco antes disso (então o saldo daquela época é só desconhecido).
    const auto pedida = ler_data_iso(data_iso);
    const auto criada = ler_data_iso(c->criado_em);
    // The comparison is strict, so the registration day itself already gets the current balance.
    // If either date cannot be read, this step is skipped.
    if (pedida && criada && *pedida < *criada) {
        // No anchor exists up to the requested date, so one found here lies between it and the
        // registration. For an account registered on day 20 and a request for day 8, an anchor on
        // day 12 leads to the current balance; without one the result is 0.0 with the registration
        // date.
        SQLite::Statement st(db(), "SELECT 1 FROM saldo_historico WHERE saldo_id = ? AND date(data) < date(?) LIMIT 1");
        st.bind(1, saldo_id);
        st.bind(2, formatar_iso(*criada));
        if (!st.executeStep()) return {0.0, std::nullopt, formatar_iso(*criada)};
    }
    // Both dates stay empty to show that this is the current balance and not one recorded for the
    // requested day.
    return {c->valor, std::nullopt, std::nullopt};
}

// Oldest first, the reverse of the lookups that need the latest anchor.
std::vector<SaldoHistorico> Banco::listar_saldo_historico(std::int64_t saldo_id) {
    auto trava = travar();
    std::vector<SaldoHistorico> lista;
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_SALDO_HISTORICO +
                                   " FROM saldo_historico WHERE saldo_id = ? ORDER BY date(data), id");
    st.bind(1, saldo_id);
    while (st.executeStep()) lista.push_back(ler_saldo_historico(st));
    return lista;
}

// Writes a line in the history and changes no balance; the caller updates the money itself. The
// amount is stored as received, so callers pass it positive and express the direction through the
// type, origin and destination.
void Banco::registrar_movimentacao(std::string_view tipo, std::string_view descricao, double valor,
                                   std::string_view origem, std::string_view destino, std::string_view referencia,
                                   std::string_view observacao) {
    auto trava = travar();
    // O registro é informativo: uma falha aqui nunca impede a mudança de dinheiro que ele acompanha.
    passo_opcional("registro de movimentação", [&] {
        SQLite::Statement st(
            db(),
            "INSERT INTO movimentacoes(tipo, descricao, valor, origem, destino, referencia, "
            "data_movimento, criado_em, observacao, criado_por) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, std::string(tipo));
        st.bind(2, std::string(descricao));
        st.bind(3, valor);
        st.bind(4, std::string(origem));
        st.bind(5, std::string(destino));
        st.bind(6, std::string(referencia));
        st.bind(7, hoje_iso());
        st.bind(8, agora_iso());
        st.bind(9, std::string(observacao));
        st.bind(10, usuario_atual_);
        st.exec();
    });
}

// Turns the scheduled credit of an account on or off. The credit itself is made later by
// verificar_proximos_pagamentos.
void Banco::definir_pagamento_programado(std::string_view nome_conta, bool ativo, double valor,
                                         std::string_view data_iso, std::string_view descricao) {
    auto trava = travar();
    const auto conta = obter_saldo_por_nome(nome_conta);
    if (!conta) throw ErroValidacao("Conta/saldo não encontrado.");
    const std::string data = aparar(data_iso);
    // Asking to activate with no date, or with an amount that is zero, negative or not finite,
    // switches the schedule off instead of raising an error. A date that is present but unreadable
    // does raise one.
    const bool programar = ativo && std::isfinite(valor) && valor > 0 && !data.empty();
    std::string data_txt;
    if (programar) {
        exigir_valor_no_limite(valor);
        const auto d = ler_data_iso(data);
        if (!d) throw ErroValidacao("Data do próximo pagamento inválida.");
        data_txt = formatar_iso(*d);
    }
    Transacao t(*this);
    if (programar) {
        std::string desc = aparar(descricao);
        if (desc.empty()) desc = "Pagamento programado";
        SQLite::Statement st(db(),
                             "UPDATE saldos SET proximo_pagamento_ativo = 1, proximo_pagamento_valor = ?, "
                             "proximo_pagamento_data = ?, proximo_pagamento_descricao = ? WHERE id = ?");
        st.bind(1, valor);
        st.bind(2, data_txt);
        st.bind(3, desc);
        st.bind(4, conta->id);
        st.exec();
    } else {
        // Just the flag changes: amount, date and description stay in the row.
        SQLite::Statement st(db(), "UPDATE saldos SET proximo_pagamento_ativo = 0 WHERE id = ?");
        st.bind(1, conta->id);
        st.exec();
    }
    t.confirmar();
}

// Credits the scheduled payments that are due and moves each one to its next date. The new date is
// written in the same UPDATE as the credit, which keeps a second call from paying the same due
// date again.
void Banco::verificar_proximos_pagamentos() {
    auto trava = travar();
    std::vector<Conta> devidas;
    {
        // The due accounts are read into memory first, so the query is finished before the loop
        // updates the table it reads. Dates are compared as text, which works because
        // year-month-day order is also calendar order.
        SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_CONTA +
                                       " FROM saldos WHERE proximo_pagamento_ativo = 1 AND "
                                       "COALESCE(proximo_pagamento_data, '') <> '' AND proximo_pagamento_data <= ? "
                                       "ORDER BY id");
        st.bind(1, hoje_iso());
        while (st.executeStep()) devidas.push_back(ler_conta(st));
    }
    // Nothing due means no transaction and no snapshot.
    if (devidas.empty()) return;
    Transacao t(*this);
    SQLite::Statement up(db(),
                         "UPDATE saldos SET valor = COALESCE(valor, 0) + ?, proximo_pagamento_data = ?, "
                         "proximo_pagamento_ativo = ?, atualizado_em = ? WHERE id = ?");
    for (const auto& c : devidas) {
        const double valor = c.proximo_pagamento_valor;
        if (valor <= 0) continue;
        // Um valor fora do limite gravado por outro programa não entra no saldo: a soma deixaria
        // de ser exata (ou viraria infinito) e toda abertura seguinte herdaria o estrago.
        if (!valor_dentro_do_limite(valor) || !valor_dentro_do_limite(c.valor + valor)) continue;
        // Starts as the current date because that is what gets stored when there is no following
        // month.
        std::string proxima = *c.proximo_pagamento_data;
        bool continua = true;
        try {
            proxima = proximo_vencimento_recorrente(*c.proximo_pagamento_data);
        } catch (const ErroValor&) {
            // Data ilegível guardada por outro programa: não há como saber o próximo mês.
            if (!ler_data_iso(*c.proximo_pagamento_data)) continue;
            // Dezembro de 9999: este crédito entra, mas não há mês seguinte para programar.
            continua = false;
        }
        // When continua is false the date stays in the past and the zero flag is what stops the
        // next call from crediting it again.
        up.bind(1, valor);
        up.bind(2, proxima);
        up.bind(3, continua ? 1 : 0);
        up.bind(4, agora_iso());
        up.bind(5, c.id);
        up.exec();
        up.reset();
        const std::string d = aparar(c.proximo_pagamento_descricao);
        // The label serves as both description and origin of the movement, since the money does
        // not come from another account.
        const std::string rotulo = d.empty() ? std::string("Pagamento programado") : d;
        registrar_movimentacao("Pagamento programado", rotulo + " -- " + c.nome, valor, rotulo, c.nome, "",
                               "Creditado automaticamente (próximo pagamento programado).");
    }
    snapshot_apos_mudanca();
    t.confirmar();
}

}  // namespace quillora

namespace quillora {

// Builds the query from the filters that were filled in. Parameters have fixed numbers, so an
// absent clause does not shift the others, and ?1 serves five columns with a single bind.
std::vector<Movimentacao> Banco::listar_movimentacoes(int limite, std::string_view filtro,
                                                      std::optional<std::string> inicio_iso,
                                                      std::optional<std::string> fim_iso) {
    auto trava = travar();
    // Zero and negative values must not reach LIMIT: SQLite reads a negative limit as no limit and
    // zero as no rows.
    if (limite <= 0) limite = 120;
    std::string sql = std::string("SELECT ") + COLUNAS_MOVIMENTACAO + " FROM movimentacoes WHERE 1 = 1";
    const std::string padrao = "%" + std::string(filtro) + "%";
    if (!filtro.empty())
        sql += " AND (tipo LIKE ?1 OR descricao LIKE ?1 OR origem LIKE ?1 OR destino LIKE ?1 OR observacao LIKE ?1)";
    // Rows without a movement date use the creation date. date() drops the time, so both ends of
    // the period include the whole day.
    const char* data_mov = "date(COALESCE(data_movimento, criado_em))";
    if (inicio_iso && !inicio_iso->empty()) sql += std::string(" AND ") + data_mov + " >= date(?2)";
    if (fim_iso && !fim_iso->empty()) sql += std::string(" AND ") + data_mov + " <= date(?3)";
    sql += std::string(" ORDER BY ") + data_mov + " DESC, criado_em DESC, id DESC LIMIT ?4";
    SQLite::Statement st(db(), sql);
    // These conditions must mirror the ones that added the clauses. A clause left without its
    // value would compare with NULL and return no rows.
    if (!filtro.empty()) st.bind(1, padrao);
    if (inicio_iso && !inicio_iso->empty()) st.bind(2, *inicio_iso);
    if (fim_iso && !fim_iso->empty()) st.bind(3, *fim_iso);
    st.bind(4, limite);
    std::vector<Movimentacao> lista;
    while (st.executeStep()) lista.push_back(ler_movimentacao(st));
    return lista;
}

// Deletes the history line alone; the balances changed by that movement stay as they are.
void Banco::excluir_movimentacao(std::int64_t mid) {
    auto trava = travar();
    Transacao t(*this);
    SQLite::Statement st(db(), "DELETE FROM movimentacoes WHERE id = ?");
    st.bind(1, mid);
    st.exec();
    snapshot_apos_mudanca();
    t.confirmar();
}

// Returns how many rows were really deleted, so ids that do not exist or are repeated do not raise
// the count. All blocks share one transaction.
int Banco::excluir_movimentacoes(const std::vector<std::int64_t>& ids) {
    auto trava = travar();
    if (ids.empty()) return 0;
    int total = 0;
    Transacao t(*this);
    // Em blocos, para não passar do número de parâmetros que o SQLite aceita num comando.
    constexpr size_t BLOCO = 500;
    // With 1200 ids the blocks have 500, 500 and 200 items; min cuts the last one at the end of
    // the list.
    for (size_t i = 0; i < ids.size(); i += BLOCO) {
        const size_t fim = std::min(ids.size(), i + BLOCO);
        std::string sql = "DELETE FROM movimentacoes WHERE id IN (";
        for (size_t j = i; j < fim; ++j) sql += (j == i ? "?" : ", ?");
        sql += ")";
        SQLite::Statement st(db(), sql);
        // Parameter numbers start at 1 in each statement: in the second block, j = 500 and i = 500
        // give parameter 1.
        for (size_t j = i; j < fim; ++j) st.bind(static_cast<int>(j - i + 1), ids[j]);
        total += st.exec();
    }
    snapshot_apos_mudanca();
    t.confirmar();
    return total;
}

// Investment movements are recognised by words in the type or description, so a new kind of record
// must contain one of them to appear here. LIKE ignores case just for A to Z: "aplicação" matches,
// but "APLICAÇÃO" does not.
std::vector<Movimentacao> Banco::listar_movimentacoes_investimentos(int limite) {
    auto trava = travar();
    if (limite <= 0) limite = 120;
    SQLite::Statement st(db(), std::string("SELECT ") + COLUNAS_MOVIMENTACAO +
                                   " FROM movimentacoes WHERE tipo LIKE '%investimento%' OR descricao LIKE "
                                   "'%investimento%' OR tipo LIKE '%Aplicação%' OR descricao LIKE '%Aplicação%' OR "
                                   "tipo LIKE '%Resgate%' OR descricao LIKE '%Resgate%' "
                                   "ORDER BY criado_em DESC, id DESC LIMIT ?");
    st.bind(1, limite);
    std::vector<Movimentacao> lista;
    while (st.executeStep()) lista.push_back(ler_movimentacao(st));
    return lista;
}

}  // namespace quillora
