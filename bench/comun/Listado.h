// The list the export benchmarks send to a spreadsheet: ten columns of typical texts
// (numbers, names, amounts, dates, codes, e-mail addresses).
#pragma once

#include <cstdio>
#include <string>

#include "shared/TablaResultados.h"

namespace bench {

// Fills a table whose cells are computed from the row index alone, so the same `filas` gives the
// same content; zero or less leaves only the headings. Each row is one AddRow and nine AddSubItem
// calls, which must follow the order of the headings.
inline TablaResultados TablaDeEjemplo(int filas) {
    static const char* ciudades[] = {"Madrid", "Buenos Aires", "Montevideo", "Lima", "Santiago", "Bogotá"};
    TablaResultados t;
    for (const char* c : {"Id", "Cliente", "Ciudad", "Importe", "Fecha", "Codigo", "Cantidad", "Descripcion",
                          "Correo", "Activo"})
        t.AddColumn(c, 80);
    char buf[128];
    for (int r = 0; r < filas; ++r) {
        t.AddRow(std::to_string(r + 1));
        std::snprintf(buf, sizeof buf, "Cliente %06d", r * 7 % 100000);
        t.AddSubItem(buf);
        t.AddSubItem(ciudades[r % 6]);
        // The product is computed in int, which limits r to about 58 million.
        std::snprintf(buf, sizeof buf, "%d.%02d", (r * 37) % 20000, r % 100);
        t.AddSubItem(buf);
        // The second number stops at 28, so every month has that day: r = 30 gives 07/03/2005.
        std::snprintf(buf, sizeof buf, "%02d/%02d/20%02d", r % 12 + 1, r % 28 + 1, r % 25);
        t.AddSubItem(buf);
        std::snprintf(buf, sizeof buf, "A-%05d", r % 99999);
        t.AddSubItem(buf);
        t.AddSubItem(std::to_string(r % 250));
        std::snprintf(buf, sizeof buf, "Pedido %d de %s", r, ciudades[(r + 3) % 6]);
        t.AddSubItem(buf);
        std::snprintf(buf, sizeof buf, "cliente%d@ejemplo.com", r);
        t.AddSubItem(buf);
        t.AddSubItem(r % 3 ? "S" : "N");
    }
    return t;
}

}  // namespace bench
