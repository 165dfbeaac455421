# Bibliotecas externas. No Debian vêm dos pacotes -dev; no Windows, do manifesto vcpkg.json.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(pugixml REQUIRED)
# O pacote de configuração CMake do libzip no Debian exige as ferramentas zipcmp/zipmerge;
# o pkg-config basta e não tem essa exigência.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
find_library(HPDF_LIBRARY NAMES hpdf libhpdf REQUIRED)
find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
add_library(quillora_hpdf INTERFACE)
target_link_libraries(quillora_hpdf INTERFACE ${HPDF_LIBRARY})
target_include_directories(quillora_hpdf SYSTEM INTERFACE ${HPDF_INCLUDE_DIR})

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
