// O trabalho pesado da tela de importação, feito fora da thread da interface: ler os arquivos
// escolhidos pelo registro de importadores (com os avisos de cada um) e gravar um lote por
// arquivo. Nada aqui toca em widgets; as falhas voltam como exceções guardadas para que a tela
// monte o texto em português e anote o detalhe no registro de falhas.
//
// Threads: cada função roda inteira numa só thread e usa a loja só pelas operações públicas, que
// seguram o mutex da loja; quem chama não usa a loja enquanto ela roda.
#pragma once

#include <cstddef>
#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "importadores/base.h"
#include "store/importacoes.h"

namespace quillora {

class Andamento;
class Banco;

// O que a leitura de um arquivo deu.
struct ArquivoLido {
    std::string caminho;
    std::string fonte;
    std::vector<importadores::Lancamento> lancamentos;
    std::vector<std::string> avisos;  // cada um já com "nome do arquivo: " na frente
    // Chaves que já vieram num arquivo anterior da mesma análise (a mesma fatura escolhida duas
    // vezes): essas linhas ficam de fora da gravação como as já importadas.
    std::set<std::string> repetidas;
};

// O resultado da análise dos arquivos escolhidos.
struct ResultadoAnalise {
    std::vector<ArquivoLido> lidos;
    std::vector<std::pair<std::string, std::exception_ptr>> falhas;  // nome do arquivo e o erro
    std::set<std::string> duplicados;                                // chaves já gravadas na loja
    bool cancelada = false;
};

// Os registros novos de um arquivo, prontos para gravar.
struct LoteArquivo {
    std::string fonte;
    std::string arquivo_nome;
    std::vector<importadores::Lancamento> lancamentos;
};

// O resultado da gravação dos lotes.
struct ResultadoGravacao {
    std::vector<ResumoGravacao> lotes;
    std::vector<std::size_t> indices;                                // de qual lote da lista veio cada resumo de lotes
    std::vector<std::pair<std::string, std::exception_ptr>> falhas;  // erro nulo: gravação cancelada
    bool cancelada = false;
};

// Returns the base name of a UTF-8 path.
std::string nome_base(const std::string& caminho);

// Returns how many instalment purchases of the records lack some earlier instalment (numbers 1 to
// the highest one present minus one) in the same records.
std::size_t parceladas_sem_anteriores(const std::vector<importadores::Lancamento>& lancamentos);

// Reads every file through the importer registry, in order, going on after a file that fails; adds
// the generic-reading notice before the warnings of a file the generic importer read and the
// missing-instalments warning after them; then asks the store which keys are already stored and
// marks, in each file, the keys an earlier file of the same analysis already brought (with a warning
// in that file naming the earlier ones). Stops (cancelada) when the person cancels.
ResultadoAnalise ler_arquivos(const std::vector<std::string>& arquivos, Banco& banco, Andamento& andamento);

// Writes one batch per lot, in order; a lot that fails is noted and the next follows; after a cancel
// the remaining lots are noted as cancelled (nothing of them written).
ResultadoGravacao gravar_lotes(const std::vector<LoteArquivo>& lotes, Banco& banco, Andamento& andamento);

}  // namespace quillora
