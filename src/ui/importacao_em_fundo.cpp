/*
 * Reads the chosen files and writes their records to the store in two separate passes, reporting
 * progress and watching for cancellation through the same Andamento. ler_arquivos collects records
 * and warnings file by file, asks the store which keys it already holds and then marks keys shared
 * between files; it writes nothing. gravar_lotes takes lots prepared by the caller and writes them
 * one at a time. In both passes an error is kept as an exception_ptr beside the file's name, so
 * the files after it still get their turn.
 */
#include "ui/importacao_em_fundo.h"

#include <algorithm>
#include <map>

#include "core/caminhos.h"
#include "importadores/registro.h"
#include "store/banco.h"
#include "ui/trabalho_em_fundo.h"

namespace quillora {

using importadores::Lancamento;

std::string nome_base(const std::string& caminho) {
    return texto_utf8(caminho_utf8(caminho).filename());
}

// Collects the instalment numbers seen per group in a set, which sorts them and drops repeats. A
// group with instalments 3 and 4 counts once, since 1 is absent; one with 1 and 2 of 10 does not
// count, because later instalments are not looked for.
std::size_t parceladas_sem_anteriores(const std::vector<Lancamento>& lancamentos) {
    std::map<std::string, std::set<int>> presentes;
    for (const Lancamento& l : lancamentos)
        if (l.tipo == "despesa" && l.parcelas_total > 1) presentes[l.grupo_parcelamento].insert(l.parcela_atual);
    std::size_t n = 0;
    for (const auto& [grupo, parcelas] : presentes) {
        // A group enters the map together with its first number, so the set is never empty and
        // rbegin is valid.
        const int maior = *parcelas.rbegin();
        for (int p = 1; p < maior; ++p) {
            if (parcelas.count(p) == 0) {
                ++n;
                // One gap is enough: the result counts purchases, not absent instalments.
                break;
            }
        }
    }
    return n;
}

namespace {

// A loja não tem chave única: duas cópias da mesma fatura escolhidas juntas gravariam cada compra
// duas vezes. Uma linha cuja chave já veio num arquivo anterior desta análise fica de fora; dentro de
// um mesmo arquivo nada muda (duas compras iguais no mesmo dia são duas compras).
void marcar_repetidas(ResultadoAnalise& r) {
    std::map<std::string, std::size_t> primeiro_arquivo;  // chave -> índice do primeiro arquivo que a trouxe
    for (std::size_t i = 0; i < r.lidos.size(); ++i) {
        ArquivoLido& a = r.lidos[i];
        std::size_t novas_repetidas = 0;
        std::vector<std::size_t> de_quais;
        for (const Lancamento& l : a.lancamentos) {
            const auto it = primeiro_arquivo.find(l.origem_import_id);
            if (it == primeiro_arquivo.end()) continue;
            // The key is marked even when the store already has it; only the count for the warning
            // leaves such rows out.
            a.repetidas.insert(l.origem_import_id);
            // As que já estão na loja ficam de fora de qualquer jeito e já dizem isso na tabela.
            if (r.duplicados.count(l.origem_import_id) != 0) continue;
            // Counts rows, not distinct keys: two equal rows that an earlier file also brought add
            // 2.
            ++novas_repetidas;
            if (std::find(de_quais.begin(), de_quais.end(), it->second) == de_quais.end())
                de_quais.push_back(it->second);
        }
        // The file's keys are registered only after all its rows were checked, otherwise equal
        // rows within one file would mark each other. emplace keeps the index of the first file
        // when a key is already there.
        for (const Lancamento& l : a.lancamentos) primeiro_arquivo.emplace(l.origem_import_id, i);
        if (novas_repetidas == 0) continue;
        std::sort(de_quais.begin(), de_quais.end());
        std::string lista;
        for (const std::size_t j : de_quais) lista += (lista.empty() ? "" : ", ") + nome_base(r.lidos[j].caminho);
        a.avisos.push_back(nome_base(a.caminho) + ": " + std::to_string(novas_repetidas) +
                           " lançamento(s) repetido(s) de " + lista +
                           ", escolhido(s) junto: fica(m) de fora para não entrar em dobro.");
    }
}

}  // namespace

ResultadoAnalise ler_arquivos(const std::vector<std::string>& arquivos, Banco& banco, Andamento& andamento) {
    ResultadoAnalise resultado;
    const auto* generico = importadores::adaptador_generico();
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
        const std::string& caminho = arquivos[i];
        const std::string nome = nome_base(caminho);
        andamento.dizer("Lendo " + nome + " (" + std::to_string(i + 1) + " de " + std::to_string(arquivos.size()) +
                        ")...");
        andamento.passo(0, 0);
        try {
            importadores::ResultadoImportacao r =
                importadores::importar_arquivo(caminho_utf8(caminho), andamento.progresso());
            // Only the records are moved out of r, so its source and warnings can still be read
            // below.
            ArquivoLido lido{caminho, r.fonte, std::move(r.lancamentos), {}, {}};
            // O aviso do genérico só cabe quando foi ele quem leu o arquivo.
            if (generico && r.fonte == generico->fonte)
                lido.avisos.push_back(nome +
                                      ": li este arquivo pelo reconhecimento genérico de colunas -- é o caminho "
                                      "normal pra bancos sem leitor próprio. Confira os lançamentos abaixo antes de "
                                      "confirmar.");
            for (const std::string& a : r.avisos) lido.avisos.push_back(nome + ": " + a);
            if (const std::size_t n = parceladas_sem_anteriores(lido.lancamentos); n > 0)
                lido.avisos.push_back(nome + ": " + std::to_string(n) +
                                      " compra(s) parcelada(s) sem as parcelas anteriores no arquivo: as parcelas "
                                      "que faltam serão lançadas como estimadas.");
            resultado.lidos.push_back(std::move(lido));
        } catch (const importadores::ImportacaoCancelada&) {
            // This handler must stay ahead of the catch-all, or a cancel would be listed as a
            // failure of the file.
            resultado.cancelada = true;
            return resultado;
        } catch (...) {
            resultado.falhas.emplace_back(nome, std::current_exception());
        }
        if (andamento.cancelado()) {
            resultado.cancelada = true;
            return resultado;
        }
    }
    std::vector<std::string> chaves;
    for (const ArquivoLido& a : resultado.lidos)
        for (const Lancamento& l : a.lancamentos) chaves.push_back(l.origem_import_id);
    if (!chaves.empty()) {
        andamento.dizer("Procurando o que já foi importado antes...");
        andamento.passo(0, 0);
        resultado.duplicados = banco.verificar_duplicatas_import(chaves);
        // "Cancelar" apertado durante a consulta ainda vale: a tela fica com a análise anterior.
        if (andamento.cancelado()) {
            resultado.cancelada = true;
            return resultado;
        }
    }
    // Needs duplicados already filled in, since the warning count depends on it.
    marcar_repetidas(resultado);
    return resultado;
}

ResultadoGravacao gravar_lotes(const std::vector<LoteArquivo>& lotes, Banco& banco, Andamento& andamento) {
    ResultadoGravacao resultado;
    for (std::size_t i = 0; i < lotes.size(); ++i) {
        const LoteArquivo& lote = lotes[i];
        if (andamento.cancelado()) {
            resultado.falhas.emplace_back(lote.arquivo_nome, nullptr);
            resultado.cancelada = true;
            // Goes on instead of returning, so that each remaining lot gets its own entry with a
            // null error.
            continue;
        }
        andamento.dizer("Gravando " + lote.arquivo_nome + " (" + std::to_string(i + 1) + " de " +
                        std::to_string(lotes.size()) + ")...");
        andamento.passo(0, lote.lancamentos.size());
        try {
            resultado.lotes.push_back(
                banco.gravar_importacao(lote.lancamentos, lote.fonte, lote.arquivo_nome, andamento.progresso()));
            // Reached only when the write returned, which keeps indices parallel to lotes: if lot
            // 1 of 0, 1 and 2 fails, indices holds 0 and 2.
            resultado.indices.push_back(i);
        } catch (const importadores::ImportacaoCancelada&) {
            resultado.falhas.emplace_back(lote.arquivo_nome, nullptr);
            resultado.cancelada = true;
        } catch (...) {
            resultado.falhas.emplace_back(lote.arquivo_nome, std::current_exception());
        }
    }
    return resultado;
}

}  // namespace quillora
