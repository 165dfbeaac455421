// A trava de uma conta aberta: enquanto uma janela do Quillora tem a loja financeira de uma conta
// aberta, o processo segura uma trava do sistema operacional num arquivo ao lado da loja
// ("financeiro_x.db.trava"). Um segundo processo que tenta abrir a mesma conta é recusado com uma
// mensagem clara, em vez de duas janelas gravarem a mesma loja às cegas.
//
// A trava é do processo, não da janela: dentro de um processo cada loja tem uma só trava do
// sistema, contada por quem a pediu (a loja aberta e o fluxo de janelas, que a segura durante a
// troca de pessoa, quando a janela principal e a sua loja são refeitas). Ela é solta quando o
// último dono sai, e o sistema a solta sozinho quando o processo termina, mesmo num travamento ou
// kill -9: nunca sobra trava velha. O arquivo da trava fica na pasta e não guarda nada.
//
// Aqui também fica a tradução do "database is locked" do SQLite: com a espera de alguns segundos
// de cada conexão, ele só chega quando outra janela segura o banco de verdade.
//
// Threads: tudo pode ser chamado de qualquer thread.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quillora {

inline constexpr std::string_view MENSAGEM_BANCO_EM_USO =
    "O banco de dados está em uso por outra janela do Quillora. Feche-a e tente de novo.";

// Returns true when e is a SQLite error of a store held by another connection past the wait
// (busy or locked).
bool erro_de_banco_ocupado(const std::exception& e);

// Returns what a person reads for a failure: MENSAGEM_BANCO_EM_USO for a store held elsewhere,
// otherwise e.what().
std::string mensagem_para_pessoa(const std::exception& e);

inline constexpr std::string_view MENSAGEM_CONTA_JA_ABERTA =
    "Esta conta já está aberta em outra janela do Quillora. Feche aquela janela e tente de novo.";

class TravaConta {
public:
    // Returns a hold on this process's lock of the store at banco, taking the lock when the
    // process does not hold it yet; raises ErroValidacao(MENSAGEM_CONTA_JA_ABERTA) when another
    // process holds it. Where the lock file cannot be made or the file system has no locks, the
    // hold guards nothing (the store's own checks still apply).
    static std::unique_ptr<TravaConta> adquirir(const std::filesystem::path& banco);

    // Returns the path of the lock file of a store (the store's path plus ".trava").
    static std::filesystem::path arquivo_da_trava(const std::filesystem::path& banco);

    // Drops this hold; the last hold of the process releases the lock.
    ~TravaConta();
    TravaConta(const TravaConta&) = delete;
    TravaConta& operator=(const TravaConta&) = delete;

    // Returns the lock file.
    const std::filesystem::path& arquivo() const { return arquivo_; }

private:
    TravaConta(std::string chave, std::filesystem::path arquivo);

    std::string chave_;
    std::filesystem::path arquivo_;
};

}  // namespace quillora
