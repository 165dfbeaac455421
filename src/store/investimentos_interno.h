// Peças internas dos arquivos de investimentos da loja (lotes, resgate, proventos).
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>

#include "core/configuracao.h"
#include "invest/tesouro.h"
#include "store/banco_interno.h"
#include "store/investimentos.h"

namespace quillora::interno {

// Application date of a lot: data_aplicacao, or the date part of criado_em where absent.
std::string data_do_lote(const Investimento& row);
// Yield kind of a lot ("% ao ano" where absent).
std::string rentabilidade_tipo_do_lote(const Investimento& row);
// Yield number of a lot (taxa_anual where absent or 0).
double rentabilidade_valor_do_lote(const Investimento& row);
// Asset code of a lot: trimmed upper-case ticker, else trimmed upper-case name.
std::string codigo_do_lote(const Investimento& row);

}  // namespace quillora::interno
