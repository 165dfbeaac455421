# Avisos rígidos só para o nosso código; bibliotecas de terceiros entram como SYSTEM.
function(quillora_avisos alvo)
  if(MSVC)
    target_compile_options(${alvo} PRIVATE /W4 /utf-8 /permissive-)
    if(QUILLORA_WERROR)
      target_compile_options(${alvo} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${alvo} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
                                           -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
    if(QUILLORA_WERROR)
      target_compile_options(${alvo} PRIVATE -Werror)
    endif()
    # O g++ 12 acusa, com otimização, sobreposição de memória e ponteiro nulo que não existem
    # dentro do próprio std::string (falsos positivos conhecidos de -Wrestrict e
    # -Wnull-dereference nessa versão); os avisos não dizem nada do nosso código.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${alvo} PRIVATE -Wno-restrict -Wno-null-dereference)
    endif()
  endif()
endfunction()

# Biblioteca estática de uma pasta de src/, com avisos e a raiz src/ no caminho de inclusão.
function(quillora_biblioteca alvo)
  add_library(${alvo} STATIC ${ARGN})
  target_include_directories(${alvo} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  quillora_avisos(${alvo})
endfunction()
