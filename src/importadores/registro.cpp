// Ordem de reconhecimento dos importadores e passagem de vez ao próximo candidato.
#include "importadores/registro.h"

#include <optional>

#include "importadores/generico_tabela.h"
#include "importadores/inter_fatura_csv.h"
#include "importadores/nubank_csv.h"
#include "importadores/nubank_extrato_csv.h"
#include "importadores/ofx.h"
#include "importadores/porto_seguro_xlsx.h"

namespace quillora::importadores {

const std::vector<Adaptador>& adaptadores_dedicados() {
    // Built once on the first call and never changed afterwards, so the pointers that
    // detectar_adaptador and importar_arquivo take into it stay valid while the program runs.
    // Position decides which importer is tried first when several recognise the same file.
    static const std::vector<Adaptador> lista{
        {nubank_csv::FONTE, &nubank_csv::EXTENSOES_PERMITIDAS, &nubank_csv::detectar, &nubank_csv::importar},
        {nubank_extrato_csv::FONTE, &nubank_extrato_csv::EXTENSOES_PERMITIDAS, &nubank_extrato_csv::detectar,
         &nubank_extrato_csv::importar},
        {inter_fatura_csv::FONTE, &inter_fatura_csv::EXTENSOES_PERMITIDAS, &inter_fatura_csv::detectar,
         &inter_fatura_csv::importar},
        {porto_seguro_xlsx::FONTE, &porto_seguro_xlsx::EXTENSOES_PERMITIDAS, &porto_seguro_xlsx::detectar,
         &porto_seguro_xlsx::importar},
        {ofx::FONTE, &ofx::EXTENSOES_PERMITIDAS, &ofx::detectar, &ofx::importar},
    };
    return lista;
}

const Adaptador* adaptador_generico() {
    static const Adaptador generico{generico_tabela::FONTE, &generico_tabela::EXTENSOES_PERMITIDAS,
                                    &generico_tabela::detectar, &generico_tabela::importar};
    return &generico;
}

namespace {

bool reconhece(const Adaptador& a, const std::filesystem::path& caminho) {
    try {
        return a.detectar(caminho);
    } catch (...) {
        return false;  // um teste de reconhecimento que falha vale como "não é meu"
    }
}

}  // namespace

// Stops at the first match, so it can name a different importer from the one whose result
// importar_arquivo returns after falling through.
const Adaptador* detectar_adaptador(const std::filesystem::path& caminho) {
    for (const auto& a : adaptadores_dedicados()) {
        if (reconhece(a, caminho)) return &a;
    }
    return adaptador_generico();
}

// Gathers all the candidates before reading, the generic one last. Example with three candidates:
// the first gives 0 records and 2 warnings, so the second is tried, and 30 records from it are
// returned. If the second refuses the file instead and the generic one gives only warnings, the
// first one's 2 warnings are the answer.
ResultadoImportacao importar_arquivo(const std::filesystem::path& caminho, const Progresso& progresso) {
    std::vector<const Adaptador*> candidatos;
    for (const auto& a : adaptadores_dedicados()) {
        if (reconhece(a, caminho)) candidatos.push_back(&a);
    }
    if (const Adaptador* g = adaptador_generico()) candidatos.push_back(g);
    if (candidatos.empty()) {
        validar_arquivo_generico(caminho, {".csv", ".xlsx"});
        throw ArquivoInvalido("Não reconheci o formato deste arquivo.");
    }

    std::optional<ResultadoImportacao> primeiro;  // o que mostrar se ninguém achar registros
    for (std::size_t i = 0; i < candidatos.size(); ++i) {
        const Adaptador& a = *candidatos[i];
        Leitura leitura;
        try {
            leitura = a.importar(caminho, progresso);
        } catch (const ArquivoInvalido&) {
            // A recusa do primeiro que reconheceu é a resposta; a de um seguinte não apaga os avisos dele.
            if (!primeiro) throw;
            continue;
        }
        ResultadoImportacao resultado{std::move(leitura.lancamentos), std::move(leitura.avisos), a.fonte,
                                      caminho.string()};
        // A reading with neither records nor warnings counts as an answer and is returned at once;
        // the turn passes only when there are warnings and no record.
        const bool so_avisos = resultado.lancamentos.empty() && !resultado.avisos.empty();
        if (!so_avisos) return resultado;
        if (!primeiro) primeiro = std::move(resultado);
    }
    // Always set here: the list holds at least the generic importer, and a pass that neither
    // returns nor throws either fills it or found it filled.
    return std::move(*primeiro);
}

}  // namespace quillora::importadores
