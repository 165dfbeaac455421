// As duas entradas de backup do menu do usuário: exportar a conta inteira num arquivo .dp e
// restaurar uma conta de um .dp. A leitura, as conferências e a troca segura da loja ficam em
// users/backup; aqui ficam os diálogos, as perguntas e as mensagens, na ordem em que a pessoa os vê.
#include <filesystem>
#include <optional>
#include <string>

#include "core/caminhos.h"
#include "ui/apoio_telas.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"
#include "users/backup.h"

namespace quillora {

namespace {

std::string filtro_dp() {
    return std::string(TIPO_ARQUIVO_DP) + " (" + std::string(PADRAO_ARQUIVO_DP) + ")";
}

}  // namespace

void QuilloraApp::exportar_conta_dp() {
    InfoExportacao info;
    if (!tentar_na_tela(
            *this, this, [&] { info = preparar_exportacao(ambiente_.caminhos, user_); },
            "preparar a exportação da conta"))
        return;
    const auto escolhido = dialogos().salvar_arquivo(this, std::string(TITULO_DIALOGO_EXPORTAR_DP), filtro_dp(),
                                                     texto_utf8(info.pasta_sugerida / info.nome_arquivo_sugerido));
    if (!escolhido || escolhido->empty()) return;
    std::filesystem::path destino = caminho_utf8(*escolhido);
    // Sem extensão, o arquivo ganha a do backup (o diálogo de salvar nem sempre a põe).
    if (destino.extension().empty()) destino += ".dp";
    if (!dialogos().pergunta_sim_nao(this, std::string(TITULO_CONFIRMAR_EXPORTACAO_DP),
                                     std::string(TEXTO_CONFIRMAR_EXPORTACAO_DP)))
        return;
    // A loja aberta confirma cada mudança na hora: o arquivo em disco já está completo.
    if (!tentar_na_tela(
            *this, this, [&] { gravar_exportacao(ambiente_.caminhos, info, destino); }, "exportar a conta",
            "Não foi possível exportar a conta."))
        return;
    positivo();
    dialogos().informacao(this, "Pronto", mensagem_exportacao_pronta(destino));
}

void QuilloraApp::importar_conta_dp() {
    const auto escolhido = dialogos().abrir_arquivo(this, std::string(TITULO_DIALOGO_IMPORTAR_DP), filtro_dp());
    if (!escolhido || escolhido->empty()) return;
    AnaliseBackup analise;
    if (!tentar_na_tela(
            *this, this, [&] { analise = analisar_backup_dp(ambiente_.caminhos, caminho_utf8(*escolhido), user_); },
            "ler o backup"))
        return;
    switch (analise.situacao) {
        case SituacaoBackup::mesma_conta:
        case SituacaoBackup::destino_de_outra_conta:
            erro();
            dialogos().erro(this, analise.titulo.empty() ? "Erro" : analise.titulo, analise.mensagem);
            return;
        case SituacaoBackup::nada_a_atualizar:
            dialogos().informacao(this, analise.titulo, analise.mensagem);
            return;
        case SituacaoBackup::precisa_confirmar:
            if (!dialogos().pergunta_sim_nao(this, analise.titulo, analise.mensagem)) return;
            break;
        case SituacaoBackup::pronto_para_importar:
            break;
    }
    std::string pronto;
    if (!tentar_na_tela(
            *this, this, [&] { pronto = aplicar_importacao(ambiente_.caminhos, analise, user_); }, "importar a conta"))
        return;
    positivo();
    dialogos().informacao(this, "Pronto", pronto);
}

}  // namespace quillora
