// A property of a fuzz target that must hold for every input: when it does not, the input
// is told and the run aborts, so the fuzzer keeps it as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

#define COMPROBAR(condicion)                                                                      \
    do {                                                                                          \
        if (!(condicion)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condicion); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)
