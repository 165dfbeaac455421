// Apoio dos testes de relatórios: uma loja nova numa pasta temporária com o relógio fixado, e a
// leitura de uma planilha pelo openpyxl (tests/reports/descrever_planilha.py), um leitor que não é
// o do programa.
#pragma once

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "comum/pasta_temp.h"
#include "comum/relogio_parado.h"
#include "core/erros.h"
#include "core/relogio.h"
#include "store/banco.h"

namespace quillora::teste {

using Json = nlohmann::json;

// The workbook as openpyxl reads it (see descrever_planilha.py); fails the test when it cannot.
inline Json descrever_planilha(const std::filesystem::path& xlsx) {
    const char* dados = std::getenv("QUILLORA_DADOS_TESTE");
    EXPECT_NE(dados, nullptr) << "QUILLORA_DADOS_TESTE não definido";
    if (!dados) return {};
    const auto script = std::filesystem::path(dados).parent_path() / "reports" / "descrever_planilha.py";
    const std::string comando = "/usr/bin/python3 '" + script.string() + "' '" + xlsx.string() + "'";
    std::string saida;
    if (FILE* p = popen(comando.c_str(), "r")) {
        char buf[65536];
        std::size_t n = 0;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
        const int rc = pclose(p);
        EXPECT_EQ(rc, 0) << "openpyxl não abriu " << xlsx;
    }
    return Json::parse(saida, nullptr, false);
}

// The sheet of that name in a description, or null.
inline const Json* aba(const Json& pasta, const std::string& nome) {
    for (const auto& a : pasta["abas"])
        if (a["nome"] == nome) return &a;
    return nullptr;
}

// The cell at 1-based row and column, or null when it has neither value nor style.
inline const Json* celula(const Json& aba_json, int linha, int coluna) {
    for (const auto& c : aba_json["celulas"])
        if (c["linha"] == linha && c["coluna"] == coluna) return &c;
    return nullptr;
}

// The value of a cell as text ("" when empty or missing).
inline std::string valor(const Json& aba_json, int linha, int coluna) {
    const Json* c = celula(aba_json, linha, coluna);
    if (!c || (*c)["valor"].is_null()) return "";
    if ((*c)["valor"].is_string()) return (*c)["valor"].get<std::string>();
    return (*c)["valor"].dump();
}

// The number of data rows of a table sheet: rows after the heading with a value in column A,
// the total row and the empty-sheet notice left out.
inline int linhas_de_dados(const Json& aba_json) {
    int n = 0;
    for (const auto& c : aba_json["celulas"])
        if (c["coluna"] == 1 && c["linha"] > 1 && !c["valor"].is_null() && c["valor"] != "TOTAL" &&
            c["valor"] != "Nada neste período.")
            ++n;
    return n;
}

// The width of a column as written (the library adds a fraction to what was asked).
inline int largura(const Json& aba_json, int coluna) {
    const auto& l = aba_json["larguras"];
    const std::string k = std::to_string(coluna);
    if (!l.contains(k)) return -1;
    return static_cast<int>(std::floor(l[k].get<double>()));
}

class LojaRelatorio : public ::testing::Test {
protected:
    static constexpr const char* AGORA = "2026-03-10T09:30:00";

    void SetUp() override {
        fixar_relogio(AGORA);
        banco = std::make_unique<Banco>(pasta / "financeiro_teste.db");
        banco->definir_usuario_atual("Ana");
    }
    void TearDown() override {
        banco.reset();
        liberar_relogio();
    }
    // Runs SQL straight on the store file (to set up dates the forms would not take).
    void sql(const std::string& comando) {
        SQLite::Database db((pasta / "financeiro_teste.db").string(), SQLite::OPEN_READWRITE);
        db.exec(comando);
    }
    int contar(const std::string& tabela) {
        SQLite::Database db((pasta / "financeiro_teste.db").string());
        return db.execAndGet("SELECT count(*) FROM " + tabela).getInt();
    }

    PastaTemp pasta{"ql_relatorios"};
    std::unique_ptr<Banco> banco;
};

}  // namespace quillora::teste
