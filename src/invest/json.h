// O leitor de JSON, incluído sem o aviso -Wnull-dereference: em -O3 o GCC 12 enxerga um ponteiro
// possivelmente nulo dentro dos iteradores da própria biblioteca (código de terceiros, não nosso).
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#endif
#include <nlohmann/json.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
