// A lista ordenada dos importadores e a escolha do importador de um arquivo.
//
// Cada importador dedicado é perguntado, nesta ordem, se reconhece o arquivo: Nubank cartão, Nubank
// extrato, Inter fatura, Porto Seguro fatura, OFX (e os que vierem depois deles). O genérico nunca se
// oferece: ele só lê o que nenhum dedicado reconheceu. Um importador que reconhece o arquivo mas
// não tira dele nenhum registro, só avisos, passa a vez ao próximo candidato (a fatura Inter salva
// de novo sem aspas parece um extrato Nubank e só ela lê direito). Seguro para qualquer thread.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "importadores/base.h"

namespace quillora::importadores {

// As operações de um importador.
struct Adaptador {
    const char* fonte;
    const std::set<std::string>* extensoes_permitidas;
    bool (*detectar)(const std::filesystem::path&);
    Leitura (*importar)(const std::filesystem::path&, const Progresso&);
};

// Returns the dedicated importers in recognition order.
const std::vector<Adaptador>& adaptadores_dedicados();

// Returns the generic table importer, the last resort.
const Adaptador* adaptador_generico();

// Returns the first dedicated importer whose detectar answers true (a detectar that throws counts as
// false), else the generic one (which may be nullptr).
const Adaptador* detectar_adaptador(const std::filesystem::path& caminho);

// Returns the file's records read by the importer that recognises it, falling through to the next
// candidate (and finally the generic one) while an importer gives warnings and no record. Raises
// ArquivoInvalido when the file cannot be used (the first candidate's refusal) and
// ImportacaoCancelada when `progresso` says stop.
ResultadoImportacao importar_arquivo(const std::filesystem::path& caminho, const Progresso& progresso = {});

}  // namespace quillora::importadores
