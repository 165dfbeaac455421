// Base dos testes da loja: uma loja nova numa pasta temporária, com o relógio fixado.
#pragma once

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <string>

#include "comum/pasta_temp.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "store/banco.h"

namespace quillora::teste {

class LojaTeste : public ::testing::Test {
protected:
    // Dia fixo dos testes; quem precisa de outro dia chama mudar_dia().
    static constexpr const char* AGORA = "2026-03-10T09:30:00";

    void SetUp() override {
        fixar_relogio(AGORA);
        banco = std::make_unique<Banco>(arquivo());
        banco->definir_usuario_atual("Ana");
    }
    void TearDown() override {
        banco.reset();
        liberar_relogio();
    }
    std::filesystem::path arquivo() const { return pasta / "financeiro_teste.db"; }
    // Reabre a loja (roda de novo a sequência de abertura).
    void reabrir() {
        banco.reset();
        banco = std::make_unique<Banco>(arquivo());
        banco->definir_usuario_atual("Ana");
    }
    // Executa SQL direto no arquivo (para montar situações e conferir o que ficou gravado).
    void sql(const std::string& comando) {
        SQLite::Database db(arquivo().string(), SQLite::OPEN_READWRITE);
        db.exec(comando);
    }
    double numero(const std::string& consulta) {
        SQLite::Database db(arquivo().string());
        return db.execAndGet(consulta).getDouble();
    }
    std::string texto(const std::string& consulta) {
        SQLite::Database db(arquivo().string());
        auto c = db.execAndGet(consulta);
        return c.isNull() ? std::string("<NULL>") : c.getString();
    }
    int contar(const std::string& tabela) { return static_cast<int>(numero("SELECT count(*) FROM " + tabela)); }
    // Mensagem de uma ErroValidacao lançada por f, ou "" quando nada foi lançado.
    template <typename F>
    static std::string erro(F&& f) {
        try {
            f();
        } catch (const ErroValidacao& e) {
            return e.what();
        }
        return "";
    }

    PastaTemp pasta;
    std::unique_ptr<Banco> banco;
};

}  // namespace quillora::teste
