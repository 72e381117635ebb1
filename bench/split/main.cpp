// Splitting a large script into statements, beside a plain pass over the same bytes.
//
// Builds scripts of 5 MB and 10 MB (INSERT statements with string literals holding
// semicolons and doubled quotes, line and block comments, quoted names, tabs), and a 10 MB
// script that mixes those with routine bodies (triggers with CASE, MySQL procedures under
// DELIMITER, Firebird procedures under SET TERM with declarations and nested blocks),
// dollar-quoted function bodies and GO lines; splits each several times and keeps the best
// time. Freeing the statements of a run is not timed, for ours nor for the references. The references, in the
// same run: counting the semicolons with std::count (one plain pass over the bytes), and cutting at every
// semicolon into strings with no rules at all (the same copying work). The last line
// compares with the plain pass on the 10 MB script.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "../comun/Guiones.h"
#include "sql/Separador.h"

namespace {

using bench::Guion;
using bench::GuionMixto;

using Reloj = std::chrono::steady_clock;

// The best time of `trabajo` over the runs; `limpiar` runs before each, untimed (it frees
// what the last run made, so that freeing is not counted in any of the figures).
template <typename F, typename G>
double MejorSegundos(int repeticiones, F&& trabajo, G&& limpiar) {
    double mejor = 1e30;
    for (int i = 0; i < repeticiones; ++i) {
        limpiar();
        const auto inicio = Reloj::now();
        trabajo();
        mejor = std::min(mejor, std::chrono::duration<double>(Reloj::now() - inicio).count());
    }
    limpiar();
    return mejor;
}

struct Medida {
    double nuestro = 0, contar = 0, cortar = 0;
};

volatile size_t sumidero = 0;

Medida Medir(const char* nombre, const std::string& guion, size_t esperadas) {
    constexpr int kRepeticiones = 21;  // the best of many: the machine may be busy with other work
    Medida m;

    size_t obtenidas = 0;
    for (const auto& sentencia : SepararSentencias(guion)) obtenidas += !SentenciaVacia(sentencia);
    std::vector<std::string> piezas;
    const auto liberar = [&piezas] { std::vector<std::string>().swap(piezas); };
    m.nuestro = MejorSegundos(
        kRepeticiones, [&] { piezas = SepararSentencias(guion); }, liberar);
    m.contar = MejorSegundos(
        kRepeticiones,
        [&] { sumidero = sumidero + static_cast<size_t>(std::count(guion.begin(), guion.end(), ';')); },
        [] {});
    m.cortar = MejorSegundos(
        kRepeticiones,
        [&] {
            const std::string_view v = guion;
            size_t desde = 0;
            for (size_t p; (p = v.find(';', desde)) != std::string_view::npos; desde = p + 1)
                piezas.emplace_back(v.substr(desde, p - desde));
            piezas.emplace_back(v.substr(desde));
        },
        liberar);

    std::printf("%s script: %.2f MB, %zu statements (%zu found%s)\n", nombre, guion.size() / 1048576.0,
                esperadas, obtenidas, obtenidas == esperadas ? "" : " -- MISMATCH");
    std::printf("  SepararSentencias            %8.2f ms  (%.0f MB/s)\n", m.nuestro * 1e3,
                guion.size() / 1048576.0 / m.nuestro);
    std::printf("  reference: std::count ';'    %8.2f ms\n", m.contar * 1e3);
    std::printf("  reference: cut at every ';'  %8.2f ms\n", m.cortar * 1e3);
    return m;
}

}  // namespace

int main() {
    size_t esperadas5 = 0, esperadas10 = 0;
    const std::string guion5 = Guion(5u << 20, esperadas5);
    const std::string guion10 = Guion(10u << 20, esperadas10);
    // glibc moves its mmap and trim thresholds as large blocks are freed, so that, left
    // alone, one run refaults every page of its result from the kernel and the next does
    // not. Fixed thresholds and one split of the larger script before timing make every
    // timed run (ours and the references alike) start from the same allocator state.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    sumidero = sumidero + SepararSentencias(guion10).size();

    Medir("5 MB", guion5, esperadas5);
    const Medida diez = Medir("10 MB", guion10, esperadas10);
    size_t esperadasMixto = 0, esperadasMixto20 = 0;
    const std::string mixto = GuionMixto(10u << 20, esperadasMixto);
    const std::string mixto20 = GuionMixto(20u << 20, esperadasMixto20);
    const Medida mezcla = Medir("10 MB mixed", mixto, esperadasMixto);
    const Medida mezcla20 = Medir("20 MB mixed", mixto20, esperadasMixto20);
    std::printf("10 MB mixed: %.0f MB/s (%s 500 MB/s); ours / cut at every ';' = %.2f\n",
                mixto.size() / 1048576.0 / mezcla.nuestro,
                mixto.size() / 1048576.0 / mezcla.nuestro >= 500 ? ">=" : "<",
                mezcla.nuestro / mezcla.cortar);
    // Twice the text takes twice the time when splitting is linear. Both mixed scripts are
    // larger than the processor's caches; the 5 MB one is not, so it is not compared.
    const double crecimiento = mezcla20.nuestro / mezcla.nuestro;
    std::printf("growth 20 MB / 10 MB mixed: ours %.2f, cut at every ';' %.2f (%s; 2.00 is linear)\n",
                crecimiento, mezcla20.cortar / mezcla.cortar, crecimiento < 2.6 ? "linear" : "NOT linear");
    std::printf("10 MB: ours / cut at every ';' = %.2f\n", diez.nuestro / diez.cortar);
    std::printf("split ratio %.2f\n", diez.nuestro / diez.contar);
    return 0;
}
