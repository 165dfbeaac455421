# Confere que as fontes C++ seguem o .clang-format da raiz (clang-format --dry-run --Werror).
# Roda como script: cmake -DCLANG_FORMAT=<programa> -DRAIZ=<raiz do repositório> -P VerificarFormato.cmake
#   PASTAS      pastas de RAIZ varridas (padrão: src tests bench fuzz assets; build/ fica de fora).
#   AUTOTESTE   pasta vazia onde o script planta um arquivo certo e um fora do formato e exige que só
#               o segundo seja acusado (prova que a verificação reprova de fato).
# A lista de arquivos é montada a cada execução: um arquivo novo entra sem reconfigurar o CMake.
cmake_minimum_required(VERSION 3.25)

if(NOT CLANG_FORMAT OR NOT RAIZ)
  message(FATAL_ERROR "uso: cmake -DCLANG_FORMAT=<clang-format> -DRAIZ=<raiz> -P VerificarFormato.cmake")
endif()
set(ESTILO "--style=file:${RAIZ}/.clang-format")

# Devolve em SAIDA os arquivos acusados pelo clang-format (vazio quando todos estão no formato).
function(arquivos_fora_do_formato SAIDA)
  set(fora "")
  # Em lotes, para não estourar o tamanho da linha de comando no Windows.
  list(LENGTH ARGN total)
  set(inicio 0)
  while(inicio LESS total)
    list(SUBLIST ARGN ${inicio} 50 lote)
    execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror "${ESTILO}" ${lote}
                    RESULT_VARIABLE rc ERROR_VARIABLE erros OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
      string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: (error|warning): code should be clang-formatted" linhas "${erros}")
      if(NOT linhas)
        message(FATAL_ERROR "clang-format falhou sem acusar formato (código ${rc}):\n${erros}")
      endif()
      foreach(l IN LISTS linhas)
        string(REGEX REPLACE ":[0-9]+:[0-9]+: (error|warning): code should be clang-formatted$" "" arquivo "${l}")
        list(APPEND fora "${arquivo}")
      endforeach()
    endif()
    math(EXPR inicio "${inicio} + 50")
  endwhile()
  list(REMOVE_DUPLICATES fora)
  set(${SAIDA} "${fora}" PARENT_SCOPE)
endfunction()

if(AUTOTESTE)
  file(REMOVE_RECURSE "${AUTOTESTE}")
  file(WRITE "${AUTOTESTE}/certo.cpp" "int f() {\n    return 1;\n}\n")
  file(WRITE "${AUTOTESTE}/torto.cpp" "int  g( ){return 2;}\n")
  arquivos_fora_do_formato(fora "${AUTOTESTE}/certo.cpp" "${AUTOTESTE}/torto.cpp")
  if(NOT fora STREQUAL "${AUTOTESTE}/torto.cpp")
    message(FATAL_ERROR "a verificação de formato devia acusar só torto.cpp; acusou: '${fora}'")
  endif()
  message(STATUS "verificação de formato acusa o arquivo fora do formato e só ele")
  return()
endif()

if(NOT PASTAS)
  set(PASTAS src tests bench fuzz assets)
endif()
set(fontes "")
foreach(pasta IN LISTS PASTAS)
  file(GLOB_RECURSE achados LIST_DIRECTORIES false
       "${RAIZ}/${pasta}/*.cpp" "${RAIZ}/${pasta}/*.h" "${RAIZ}/${pasta}/*.hpp" "${RAIZ}/${pasta}/*.cc")
  list(APPEND fontes ${achados})
endforeach()
list(SORT fontes)
list(LENGTH fontes quantos)
if(quantos EQUAL 0)
  message(FATAL_ERROR "nenhuma fonte C++ encontrada em ${RAIZ} (${PASTAS})")
endif()

arquivos_fora_do_formato(fora ${fontes})
if(fora)
  list(JOIN fora "\n  " lista)
  message(FATAL_ERROR "Arquivos fora do formato do .clang-format:\n  ${lista}\n"
                      "Formate com: clang-format -i <arquivo>")
endif()
message(STATUS "${quantos} fontes C++ no formato do .clang-format")
