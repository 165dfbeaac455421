#include "ui/apoio_telas.h"

#include <QLayout>

#include "core/caminhos.h"
#include "core/erros.h"
#include "core/registro_falhas.h"
#include "store/trava_conta.h"
#include "ui/dialogos.h"
#include "ui/quillora_app.h"

namespace quillora {

namespace {

const std::filesystem::path& log_da_janela(QuilloraApp& app) {
    return app.ambiente().caminhos.migration_log;
}

}  // namespace

std::string mensagem_falha_inesperada(std::string_view acao, std::string_view falha,
                                      const std::string& nome_arquivo_log) {
    std::string m =
        falha.empty() ? "Não foi possível " + std::string(acao) + ". Nada foi gravado." : std::string(falha);
    if (!nome_arquivo_log.empty())
        m += "\nO detalhe técnico foi anotado no registro de falhas (" + nome_arquivo_log + ", na pasta de dados).";
    return m;
}

std::string texto_da_falha(QuilloraApp& app, std::string_view acao, std::exception_ptr e, std::string_view falha) {
    return texto_da_falha(log_da_janela(app), acao, std::move(e), falha);
}

std::string texto_da_falha(const std::filesystem::path& log, std::string_view acao, std::exception_ptr e,
                           std::string_view falha) {
    bool ocupado = false;
    try {
        std::rethrow_exception(e);
    } catch (const ErroValidacao& v) {
        return v.what();
    } catch (const ErroValor& v) {
        return v.what();
    } catch (const std::exception& x) {
        ocupado = erro_de_banco_ocupado(x);
    } catch (...) {
    }
    registrar_falha(log, "tela: " + std::string(acao), descrever_excecao(e));
    // Uma loja presa por outra janela além da espera não é defeito: a pessoa lê o que fazer.
    if (ocupado) return std::string(MENSAGEM_BANCO_EM_USO);
    // Fora das nossas recusas a mensagem vem em inglês (SQLite, sistema de arquivos) e não diz nada à
    // pessoa: ela lê o que não deu certo, e quem investiga lê o detalhe no registro.
    return mensagem_falha_inesperada(acao, falha, log.empty() ? std::string() : texto_utf8(log.filename()));
}

bool tentar_na_tela(QuilloraApp& app, QWidget* dono, const std::function<void()>& f, std::string_view acao,
                    std::string_view falha) {
    std::string mensagem;
    try {
        f();
        return true;
    } catch (...) {
        mensagem = texto_da_falha(app, acao, std::current_exception(), falha);
    }
    app.erro();
    app.dialogos().erro(dono, "Erro", mensagem);
    return false;
}

bool passo_opcional_da_tela(QuilloraApp& app, std::string_view etapa, const std::function<void()>& f) {
    try {
        f();
        return true;
    } catch (const ErroValidacao&) {
        // Uma recusa nossa numa leitura opcional (uma conta que a pessoa ainda está digitando) é
        // esperada e não é falha: nada vai para o registro.
    } catch (const ErroValor&) {
    } catch (...) {
        registrar_falha(log_da_janela(app), "tela: " + std::string(etapa), descrever_excecao(std::current_exception()));
    }
    return false;
}

void esvaziar_layout(QLayout* l) {
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* filho = item->layout()) {
            esvaziar_layout(filho);
        }
        delete item;
    }
}

}  // namespace quillora
