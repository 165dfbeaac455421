// Resgate de um ativo pelos lotes mais antigos primeiro: a estimativa (que não grava nada e roda a
// cada tecla do diálogo de resgate) e o resgate em si, tudo ou nada até a confirmação.
//
// Como IR e IOF são proporcionais ao rendimento, o líquido de uma fração de lote é a fração do
// líquido do lote inteiro; por isso o modo por valor cai exatamente no valor pedido.
#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/datas.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/valores.h"
#include "invest/regras.h"
#include "store/banco.h"
#include "store/investimentos_interno.h"

namespace quillora {

using namespace interno;

// Splits a redemption over the lots of an asset and applies that split to the database.
// parte_resgate works out one lot at a fraction from 0 to 1; estimar_resgate_investimento_fifo
// uses it on whole lots to find what is available, then on the fraction taken from a lot.
// resgatar_investimento_fifo repeats the estimate under its own lock, then reduces or deletes
// lots, credits the destination and logs the movement in one transaction. The lot ids in the
// estimate hold until renumerar runs, so that call comes after the commit, followed by a
// recalculation of the remaining lots.
ParteResgate Banco::parte_resgate(const Investimento& row, double frac, const IndicadoresMercado& ind) {
    // A trava já está com quem chamou. Os indicadores (valor bruto da renda fixa) são lidos uma vez
    // por estimativa: relê-los a cada lote custava mais que todo o resto do cálculo.
    ParteResgate p;
    p.id = row.id;
    p.row = row;
    p.data = data_do_lote(row);
    p.frac = frac;
    p.qtd_lote = std::max(0.0, row.quantidade);
    p.aplicado_lote = std::max(0.0, row.valor_aplicado);
    p.bruto_lote = std::max(0.0, valor_bruto_com(row, ind));
    // With no gross value known, the lot is taken at its applied value, so the yield comes out as
    // zero instead of a total loss.
    if (p.bruto_lote == 0) p.bruto_lote = p.aplicado_lote;
    // Quantity, capital and gross shrink by the same fraction: a lot of 10 units, 1000 applied and
    // 1200 gross at 0.25 gives 2.5, 250 and 300, a yield of 50.
    p.qtd_parte = p.qtd_lote * frac;
    p.aplicado = p.aplicado_lote * frac;
    p.bruto = p.bruto_lote * frac;
    // Fixed income also needs the application date for its taxes; the other types are taxed by
    // type.
    const auto est = eh_renda_fixa(row.tipo) ? calcular_impostos_renda_fixa(p.aplicado, p.bruto, p.data)
                                             : calcular_impostos_renda_variavel(row.tipo, p.aplicado, p.bruto);
    p.liquido = est.valor_liquido;
    p.ir = est.ir;
    p.iof = est.iof;
    // A loss is reported as zero yield, though liquido still comes from the real amounts.
    p.rendimento = std::max(0.0, p.bruto - p.aplicado);
    return p;
}

// Redeems by quantity when qtd_resgate is positive, even if a value is given too; otherwise by net
// value. It throws ErroValidacao when the asset, the request or the available amount does not
// allow it.
EstimativaResgate Banco::estimar_resgate_investimento_fifo(std::int64_t iid_base, double valor_resgate,
                                                           double qtd_resgate) {
    auto trava = travar();
    const auto base = obter_investimento(iid_base);
    if (!base) throw ErroValidacao("Investimento não encontrado.");
    const std::string tipo = normalizar_tipo_investimento(base->tipo);
    if (codigo_do_lote(*base).empty()) throw ErroValidacao("Não consegui identificar o ativo para resgate.");
    // NaN or infinity is treated as not given, so it ends in the validation message below instead
    // of entering the sums.
    if (!std::isfinite(valor_resgate)) valor_resgate = 0;
    if (!std::isfinite(qtd_resgate)) qtd_resgate = 0;
    const bool por_qtd = qtd_resgate > 0;
    if (!por_qtd && !(valor_resgate > 0)) throw ErroValidacao("Digite o valor líquido desejado ou a quantidade/cotas.");
    const auto lotes = lotes_investimento_fifo(tipo, base->ticker, base->nome);
    if (lotes.empty()) throw ErroValidacao("Não encontrei lotes/aplicações deste ativo.");

    const auto ind = indicadores_mercado();
    EstimativaResgate e;
    std::vector<ParteResgate> inteiros;
    inteiros.reserve(lotes.size());
    for (const auto& l : lotes) {
        // Whole lots are computed once, for the totals on offer and for reuse in the loop below.
        inteiros.push_back(parte_resgate(l, 1.0, ind));
        e.disponivel_liquido += std::max(0.0, inteiros.back().liquido);
        e.disponivel_bruto += std::max(0.0, inteiros.back().bruto);
        e.disponivel_qtd += std::max(0.0, inteiros.back().qtd_parte);
    }
    // The tolerance lets a request for everything through when summing the lots leaves a tiny
    // rounding difference.
    if (por_qtd && qtd_resgate > e.disponivel_qtd + 0.00000001)
        throw ErroValidacao(fmt::format("Quantidade insuficiente. Disponível: {:.8f}", e.disponivel_qtd));
    if (!por_qtd && valor_resgate > e.disponivel_liquido + 0.01)
        throw ErroValidacao("Valor insuficiente no ativo. Disponível líquido estimado: " +
                            dinheiro(e.disponivel_liquido));

    double resto = por_qtd ? qtd_resgate : valor_resgate;
    for (size_t i = 0; i < lotes.size(); ++i) {
        // A remainder this small is rounding, and opening another lot for it would add a
        // meaningless part.
        if (por_qtd ? resto <= 0.00000001 : resto <= 0.01) break;
        const ParteResgate& inteiro = inteiros[i];
        double frac = 0;
        if (por_qtd) {
            // Skipping empty lots also avoids a division by zero; the value mode does the same for
            // lots with no net amount.
            if (inteiro.qtd_lote == 0) continue;
            const double q = std::min(resto, inteiro.qtd_lote);
            frac = q / inteiro.qtd_lote;
            resto -= q;
        } else {
            if (!(inteiro.liquido > 0)) continue;
            const double n = std::min(resto, inteiro.liquido);
            // With lots worth 300 and 500 net and a request of 450, the first gives 300 / 300 = 1
            // and leaves 150, and the second gives 150 / 500 = 0.3.
            frac = n / inteiro.liquido;
            resto -= n;
        }
        // A number divided by itself is exactly 1.0, so the comparison is reliable and a fully
        // used lot needs no second calculation.
        ParteResgate p = frac == 1.0 ? inteiro : parte_resgate(lotes[i], frac, ind);
        e.bruto += p.bruto;
        e.aplicado += p.aplicado;
        e.rendimento += p.rendimento;
        e.ir += p.ir;
        e.iof += p.iof;
        e.qtd += p.qtd_parte;
        e.liquido_calculado += p.liquido;
        e.partes.push_back(std::move(p));
    }
    if (por_qtd && resto > 0.000001) throw ErroValidacao("Não foi possível completar a quantidade solicitada.");
    if (!por_qtd && resto > 0.03) throw ErroValidacao("Não foi possível completar o valor líquido solicitado.");
    e.liquido = e.liquido_calculado;
    // Taxes computed on the parts may shift the sum by cents. Within 0.08 the requested value
    // wins, so 449.97 becomes 450; liquido_calculado keeps the raw sum.
    if (!por_qtd && std::abs(e.liquido_calculado - valor_resgate) <= 0.08) e.liquido = valor_resgate;
    return e;
}

namespace {

// Tira espaços e barras das pontas (uma observação vazia não deixa " | " no começo).
std::string aparar_barras(std::string_view s) {
    // Comparing single bytes works in UTF-8, where a space or bar byte is never part of an
    // accented letter.
    size_t ini = 0;
    size_t fim = s.size();
    while (ini < fim && (s[ini] == ' ' || s[ini] == '|')) ++ini;
    while (fim > ini && (s[fim - 1] == ' ' || s[fim - 1] == '|')) --fim;
    return aparar(s.substr(ini, fim - ini));
}

}  // namespace

// Applies the estimate to the database. An exception before the confirmation undoes the lots, the
// credit and the movement together.
ResultadoResgate Banco::resgatar_investimento_fifo(std::int64_t iid_base, double valor_resgate, double qtd_resgate,
                                                   std::string_view saldo_destino, std::string_view observacao) {
    auto trava = travar();
    const auto base = obter_investimento(iid_base);
    if (!base) throw ErroValidacao("Investimento não encontrado.");
    const EstimativaResgate est = estimar_resgate_investimento_fifo(iid_base, valor_resgate, qtd_resgate);
    if (est.partes.empty()) throw ErroValidacao("Não foi possível calcular os lotes do resgate.");
    const bool por_qtd = qtd_resgate > 0;
    const std::string destino = aparar(saldo_destino);
    // Positional initialization: the order of the values must follow the fields of
    // ResultadoResgate.
    ResultadoResgate r{est.bruto, est.aplicado, est.liquido, est.rendimento, est.ir, est.iof, {}};
    {
        Transacao tr(*this);
        const auto ind = indicadores_mercado();
        for (const auto& p : est.partes) {
            const auto atual = obter_investimento(p.id);
            if (!atual) throw ErroValidacao("Investimento não encontrado.");
            // The lot is valued whole again, so the part can be subtracted from its totals.
            const ParteResgate lote = parte_resgate(*atual, 1.0, ind);
            const double capital = std::max(0.0, lote.aplicado_lote - p.aplicado);
            const double qtd = std::max(0.0, lote.qtd_lote - p.qtd_parte);
            // Capital and quantity fall by the same fraction, so the average price holds: 10 units
            // for 1000, less 4, leaves 6 for 600, still 100 each.
            const double preco_medio = qtd > 0 ? capital / qtd : 0.0;
            const double bruto = std::max(0.0, lote.bruto_lote - p.bruto);
            // A lot goes away when its capital is down to a cent or its quantity has run out. One
            // that never had a quantity is judged by capital alone, otherwise any partial
            // redemption would delete it.
            const bool apagar = capital <= 0.01 || (lote.qtd_lote > 0 && qtd <= 0.00000001);
            if (apagar) {
                SQLite::Statement st(db(), "DELETE FROM investimentos WHERE id = ?");
                st.bind(1, p.id);
                st.exec();
            } else {
                SQLite::Statement st(db(),
                                     "UPDATE investimentos SET quantidade = ?, preco_medio = ?, valor_aplicado = ?, "
                                     "valor_atual = ?, atualizado_em = ? WHERE id = ?");
                st.bind(1, qtd);
                st.bind(2, preco_medio);
                st.bind(3, capital);
                st.bind(4, bruto);
                st.bind(5, agora_iso());
                st.bind(6, p.id);
                st.exec();
            }
        }
        // The lots have already been changed at this point; throwing leaves the transaction
        // unconfirmed, which restores them.
        if (destino.empty()) throw ErroValidacao("Escolha o banco de destino.");
        if (!(est.liquido > 0)) throw ErroValidacao("Valor líquido precisa ser maior que zero.");
        somar_saldo(destino, est.liquido);

        for (const auto& p : est.partes)
            r.lotes.push_back(fmt::format("#{} {} bruto {} capital {} rendimento {} IR {} IOF {} líquido {}", p.id,
                                          iso_para_br(p.data), dinheiro(p.bruto), dinheiro(p.aplicado),
                                          dinheiro(p.rendimento), dinheiro(p.ir), dinheiro(p.iof),
                                          dinheiro(p.liquido)));
        const std::string detalhe =
            "Líquido solicitado: " + (por_qtd ? std::string("por quantidade") : dinheiro(valor_resgate)) +
            " | Bruto necessário: " + dinheiro(est.bruto) + " | Capital/aplicado consumido: " + dinheiro(est.aplicado) +
            " | Rendimento tributável estimado: " + dinheiro(est.rendimento) + " | IR estimado: " + dinheiro(est.ir) +
            " | IOF estimado: " + dinheiro(est.iof) + " | Líquido creditado: " + dinheiro(est.liquido) +
            " | Destino: " + destino;
        std::string lotes_txt;
        // The note lists at most 12 lots to keep its text short; r.lotes returns them all.
        for (size_t i = 0; i < r.lotes.size() && i < 12; ++i) {
            if (i) lotes_txt += "; ";
            lotes_txt += r.lotes[i];
        }
        const std::string ativo = aparar(base->ticker).empty() ? base->nome : base->ticker;
        const std::string nota = aparar_barras(std::string(observacao) + " | " + detalhe + " | Lotes: " + lotes_txt);
        registrar_movimentacao("Resgate de investimento", "Resgate FIFO de " + ativo, est.liquido, ativo, destino,
                               std::to_string(base->id), nota);
        tr.confirmar();
    }
    // Deleted lots leave gaps in the ids. After this call the ids in est.partes may point to other
    // lots, so nothing below uses them.
    renumerar("investimentos");
    {
        // A second transaction, so that the recalculation reads the new ids and cannot touch the
        // redemption already committed.
        Transacao tr(*this);
        const auto ind = indicadores_mercado();
        const auto cache = listar_tesouro_cache();
        // Uma estimativa que não fecha não desfaz o resgate já confirmado.
        for (const auto& l : ler_investimentos())
            passo_opcional(fmt::format("recálculo do lote {} depois do resgate", l.id),
                           [&] { recalcular_com(l, ind, cache); });
        tr.confirmar();
    }
    snapshot_apos_mudanca();
    return r;
}

}  // namespace quillora
