// Pasta temporária única por teste, apagada ao sair do escopo.
#pragma once

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace quillora::teste {

class PastaTemp {
public:
    explicit PastaTemp(const std::string& prefixo = "ql_teste") {
        static std::atomic<unsigned> contador{0};
        std::random_device rd;
        // The random number keeps test processes running at once apart; the counter keeps folders
        // within one process apart even if that number repeats.
        caminho_ = std::filesystem::temp_directory_path() /
                   (prefixo + "_" + std::to_string(rd()) + "_" + std::to_string(contador++));
        std::filesystem::create_directories(caminho_);
    }
    ~PastaTemp() {
        std::error_code ec;
        // With an error_code, a failed removal is not thrown, which in a destructor would end the
        // test program.
        std::filesystem::remove_all(caminho_, ec);
    }
    // A copy would delete the folder while the original still uses it.
    PastaTemp(const PastaTemp&) = delete;
    PastaTemp& operator=(const PastaTemp&) = delete;

    const std::filesystem::path& caminho() const { return caminho_; }
    std::filesystem::path operator/(const std::string& nome) const { return caminho_ / nome; }

private:
    std::filesystem::path caminho_;
};

}  // namespace quillora::teste
