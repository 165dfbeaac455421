// Nomes dos registros de investimentos e proventos no espaço quillora. Os registros são
// declarados dentro de Banco (a seção de investimentos de store/banco.h); aqui ficam os apelidos
// para quem prefere Investimento a Banco::Investimento.
#pragma once

#include "core/configuracao.h"
#include "invest/tesouro.h"
#include "store/banco.h"

namespace quillora {

using Investimento = Banco::Investimento;
using DadosInvestimento = Banco::DadosInvestimento;
using ResultadoAtualizacaoOnline = Banco::ResultadoAtualizacaoOnline;
using GrupoInvestimento = Banco::GrupoInvestimento;
using ParteResgate = Banco::ParteResgate;
using EstimativaResgate = Banco::EstimativaResgate;
using ResultadoResgate = Banco::ResultadoResgate;
using Provento = Banco::Provento;

}  // namespace quillora
