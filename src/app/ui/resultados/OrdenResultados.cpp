#include "app/ui/resultados/OrdenResultados.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

bool LeerNumero(std::string_view texto, double& valor) {
    if (!texto.empty() && texto.front() == '+') texto.remove_prefix(1);
    if (texto.empty()) return false;
    // Digits must start it (after a minus sign): "inf" and "nan" are words, not numbers.
    const std::size_t inicio = texto.front() == '-' ? 1 : 0;
    if (inicio >= texto.size()) return false;
    const char c = texto[inicio];
    if (!(c >= '0' && c <= '9') && c != '.') return false;
    const char* fin = texto.data() + texto.size();
    const auto [p, error] = std::from_chars(texto.data(), fin, valor);
    return error == std::errc() && p == fin && std::isfinite(valor);
}

namespace {

[[noreturn]] void Demasiado(std::size_t filas) {
    throw OrdenDemasiadoGrande("La lista tiene " + std::to_string(filas) +
                               " filas: es demasiado grande para ordenarla en memoria. Ordénela en la "
                               "consulta (ORDER BY).");
}

// What a text's sort key costs beside the text: the key's own object and its bytes (a
// collation key runs to about twice the text's bytes), measured on Qt's ICU collator.
constexpr std::uint64_t kCosteClave = 96;

}  // namespace

std::vector<std::uint32_t> OrdenarColumna(const TablaResultados& tabla, int columna, bool descendente,
                                          const QCollator& collator, std::uint64_t limite) {
    const std::size_t filas = tabla.RowCount();
    // Row numbers, NULLs apart, and a number beside each row: what any sort takes.
    const std::uint64_t base = std::uint64_t{filas} * (sizeof(std::uint32_t) * 2 + 16);
    if (base > limite) Demasiado(filas);
    std::vector<std::uint32_t> nulos;
    std::vector<std::uint32_t> orden;
    orden.reserve(filas);

    // First pass: NULLs apart, and whether every other value reads as a number.
    std::vector<std::pair<double, std::uint32_t>> numeros;
    numeros.reserve(filas);
    bool todosNumeros = true;
    for (std::size_t r = 0; r < filas; ++r) {
        const auto fila = static_cast<std::uint32_t>(r);
        const TablaResultados::CeldaLeida celda = tabla.Leer(r, columna);
        if (celda.nulo) {
            nulos.push_back(fila);
            continue;
        }
        if (!todosNumeros) continue;
        double valor = 0;
        if (LeerNumero(celda.texto, valor))
            numeros.emplace_back(valor, fila);
        else
            todosNumeros = false;
    }
    orden.insert(orden.end(), nulos.begin(), nulos.end());

    // Equal values keep the engine's order: they compare by row number, so a plain sort is
    // stable, and faster than a merging one.
    if (todosNumeros) {
        if (descendente)
            std::sort(numeros.begin(), numeros.end(), [](const auto& a, const auto& b) {
                return a.first > b.first || (a.first == b.first && a.second < b.second);
            });
        else
            std::sort(numeros.begin(), numeros.end(), [](const auto& a, const auto& b) {
                return a.first < b.first || (a.first == b.first && a.second < b.second);
            });
        for (const auto& par : numeros) orden.push_back(par.second);
        return orden;
    }
    std::vector<std::pair<double, std::uint32_t>>().swap(numeros);

    // Text: one sort key per value, made once, so that each comparison is a comparison of
    // bytes rather than a collation of two texts.
    std::vector<QCollatorSortKey> claves;
    std::vector<std::uint32_t> filasTexto;
    claves.reserve(filas - nulos.size());
    filasTexto.reserve(filas - nulos.size());
    std::uint64_t gasto = std::uint64_t{filas} * (sizeof(std::uint32_t) * 3 + sizeof(QCollatorSortKey));
    for (std::size_t r = 0; r < filas; ++r) {
        const TablaResultados::CeldaLeida celda = tabla.Leer(r, columna);
        if (celda.nulo) continue;
        const std::string_view texto = celda.texto;
        gasto += kCosteClave + 2 * texto.size();
        if (gasto > limite) Demasiado(filas);
        claves.push_back(
            collator.sortKey(QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()))));
        filasTexto.push_back(static_cast<std::uint32_t>(r));
    }
    std::vector<std::uint32_t> posiciones(claves.size());
    for (std::size_t i = 0; i < posiciones.size(); ++i) posiciones[i] = static_cast<std::uint32_t>(i);
    if (descendente)
        std::sort(posiciones.begin(), posiciones.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c = claves[b].compare(claves[a]);
            return c < 0 || (c == 0 && a < b);
        });
    else
        std::sort(posiciones.begin(), posiciones.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c = claves[a].compare(claves[b]);
            return c < 0 || (c == 0 && a < b);
        });
    for (std::uint32_t i : posiciones) orden.push_back(filasTexto[i]);
    return orden;
}
