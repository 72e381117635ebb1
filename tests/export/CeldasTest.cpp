/*
 * Checks the cell collection behind the spreadsheet export: resetting a cell, adding cells,
 * loading a result table, and rewriting short dates month first. A table loads as one header row
 * followed by its data rows, column by column, so the tests compute a cell's index from its row
 * and column. Loading appends to what the collection already holds. The date tests depend on a
 * process-wide short date format, which is either fixed for the length of a test or released so
 * that the locale decides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comun/Entorno.h"
#include "export/FechaCorta.h"
#include "export/PlanillaCalculo.h"
#include "shared/TablaResultados.h"

namespace {

struct Fila {
    std::string caption;
    std::vector<std::string> subItems;
};

// Builds a table in the order the loader reads it: columns first, then each row's caption, then
// its sub-items. AddSubItem names no row, so it has to follow the AddRow it belongs to.
TablaResultados Tabla(const std::vector<std::string>& columnas, const std::vector<Fila>& filas) {
    TablaResultados t;
    for (const auto& c : columnas) t.AddColumn(c, 80);
    for (const auto& f : filas) {
        t.AddRow(f.caption);
        for (const auto& s : f.subItems) t.AddSubItem(s);
    }
    return t;
}

// Fixes a day-first short date format with "/" for the test's lifetime.
struct DiaPrimero {
    DiaPrimero() { FijarFormatoFecha(FormatoFechaCorta{FormatoFechaCorta::Orden::DiaMesAnio, '/'}); }
    // Releasing the fixed format here keeps it from leaking into later tests, even when an
    // assertion ends the test early.
    ~DiaPrimero() { FijarFormatoFecha(std::nullopt); }
};

}  // namespace

TEST(TCelda, LimpiarResetsAllButTheNumberFormat) {
    TCelda c;
    // Each field gets a value other than its empty one, so a field that the reset forgets shows up
    // below.
    c.hoja = c.columna = c.fila = 3;
    c.colorFondo = c.colorFuente = c.colorBorde = 0xFF;
    c.valor = c.formula = "x";
    c.tamanio = c.anchoBorde = 9;
    c.negrita = c.bordeSuperior = c.bordeInferior = c.bordeDerecho = c.bordeIzquierdo = true;
    c.anchoColumna = c.altoFila = 1.5;
    c.formato = "0.00";
    c.Limpiar();
    TCelda vacia;
    vacia.formato = "0.00";
    EXPECT_EQ(c.hoja + c.columna + c.fila + c.tamanio + c.anchoBorde, 0);
    EXPECT_EQ(c.colorFondo | c.colorFuente | c.colorBorde, 0u);
    EXPECT_TRUE(c.valor.empty() && c.formula.empty());
    EXPECT_FALSE(c.negrita || c.bordeSuperior || c.bordeInferior || c.bordeDerecho || c.bordeIzquierdo);
    EXPECT_EQ(c.anchoColumna, 0.0);
    EXPECT_EQ(c.altoFila, 0.0);
    // The number format is the one field that outlives the reset; code that reuses a cell for
    // other content has to clear it separately.
    EXPECT_EQ(c.formato, "0.00");
}

TEST(TCeldas, NewCollectionAndAgregar) {
    TCeldas celdas;
    EXPECT_EQ(celdas.programa, 0);
    EXPECT_EQ(celdas.Count(), 0u);
    TCelda& a = celdas.Agregar();
    a.valor = "a";
    a.formato = "0%";
    a.negrita = true;
    TCelda& b = celdas.Agregar();
    b.valor = "b";
    EXPECT_EQ(celdas.Count(), 2u);
    // References stay valid as cells are added and lists loaded.
    TablaResultados t = Tabla({"X"}, {{"1", {}}});
    // One column and one row load as two cells, the header "X" at index 2 and "1" at index 3,
    // behind the two cells added by hand.
    celdas.CargarDesdeLista(t);
    for (int i = 0; i < 100; ++i) celdas.Agregar();
    // Comparing addresses shows that growth does not move existing cells. Callers hold the
    // reference from Agregar while adding more, so storage that relocates its elements would break
    // them.
    EXPECT_EQ(&celdas.Celda(0), &a);
    EXPECT_EQ(&celdas.Celda(1), &b);
    EXPECT_EQ(celdas.Celda(0).formato, "0%");
    EXPECT_TRUE(celdas.Celda(0).negrita);
    EXPECT_EQ(celdas.Count(), 2u + 2u + 100u);
    EXPECT_EQ(celdas.Celda(2).valor, "X");
    EXPECT_EQ(celdas.Celda(3).valor, "1");
    EXPECT_EQ(celdas.Celda(3).fila, 1);
    EXPECT_TRUE(celdas.Celda(50).valor.empty());
    // 2 + 2 + 100 cells make 103 the last valid index.
    EXPECT_THROW(celdas.Celda(104), std::out_of_range);
}

TEST(TCeldas, LoadedCellsChangedThroughCeldaKeepTheChange) {
    TablaResultados t = Tabla({"A", "B"}, {{"1", {"2"}}, {"3", {"4"}}});
    TCeldas celdas;
    celdas.CargarDesdeLista(t);
    // With two columns, index 3 is row 1, column 1: two header cells, then "1" at index 2 and "2"
    // at index 3.
    TCelda& c = celdas.Celda(3);
    EXPECT_EQ(c.valor, "2");
    c.valor = "changed";
    c.negrita = true;
    TCelda leida;
    // The target starts with leftover content because one cell object may serve for several reads.
    leida.formato = "stale";
    celdas.Leer(3, leida);
    EXPECT_EQ(leida.valor, "changed");
    EXPECT_TRUE(leida.negrita);
    celdas.Leer(4, leida);
    EXPECT_EQ(leida.valor, "3");
    EXPECT_FALSE(leida.negrita);
    // Reading an untouched loaded cell must also empty the number format, which Limpiar alone
    // would leave in place.
    EXPECT_EQ(leida.formato, "");
    EXPECT_EQ(&celdas.Celda(3), &c);
}

TEST(CargarDesdeLista, CellCountsAndPositions) {
    struct Caso {
        std::vector<std::string> columnas;
        std::vector<Fila> filas;
        std::vector<std::vector<std::string>> esperado;  // by sheet row
    } casos[] = {
        {{}, {{"a", {"b"}}, {"c", {}}}, {}},  // no columns: no cells, rows or not
        {{"Id", "Nombre"}, {}, {{"Id", "Nombre"}}},
        {{"Id", "Nombre"},
         {{"1", {"Ana"}}, {"2", {"Luis"}}, {"3", {"Eva"}}},
         {{"Id", "Nombre"}, {"1", "Ana"}, {"2", "Luis"}, {"3", "Eva"}}},
        // Missing sub-items read as empty texts; extra ones are not loaded.
        {{"A", "B", "C"},
         {{"only caption", {}}, {"x", {"y"}}, {"p", {"q", "r", "s"}}},
         {{"A", "B", "C"}, {"only caption", "", ""}, {"x", "y", ""}, {"p", "q", "r"}}},
    };
    for (const Caso& caso : casos) {
        TablaResultados t = Tabla(caso.columnas, caso.filas);
        TCeldas celdas;
        celdas.CargarDesdeLista(t);
        // Every row fills all columns, so the count is rows times columns: the last case has 4
        // rows of 3 columns and gives 12 cells, although its first data row has no sub-items.
        std::size_t esperadas = caso.esperado.size() * caso.columnas.size();
        // A fatal check, since the loop below indexes cells by this count.
        ASSERT_EQ(celdas.Count(), esperadas);
        std::size_t i = 0;
        for (std::size_t f = 0; f < caso.esperado.size(); ++f) {
            for (std::size_t c = 0; c < caso.columnas.size(); ++c, ++i) {
                const TCelda& celda = celdas.Celda(i);
                EXPECT_EQ(celda.hoja, 0);
                EXPECT_EQ(celda.fila, static_cast<int>(f));
                EXPECT_EQ(celda.columna, static_cast<int>(c));
                EXPECT_EQ(celda.valor, caso.esperado[f][c]);
                EXPECT_TRUE(celda.formula.empty() && celda.formato.empty() && !celda.negrita &&
                            celda.colorFondo == 0 && celda.anchoColumna == 0.0);
            }
        }
    }
}

TEST(CargarDesdeLista, KeepsTheCellsAlreadyThere) {
    TCeldas celdas;
    celdas.Agregar().valor = "first";
    TablaResultados t = Tabla({"A"}, {{"1", {}}});
    celdas.CargarDesdeLista(t);
    ASSERT_EQ(celdas.Count(), 3u);
    EXPECT_EQ(celdas.Celda(0).valor, "first");
    EXPECT_EQ(celdas.Celda(1).valor, "A");
    EXPECT_EQ(celdas.Celda(2).valor, "1");
}

TEST(CargarDesdeLista, RewritesDatesOfTheSubItemsMonthFirst) {
    DiaPrimero formato;
    // A date without a year takes the current one, so the expected text has to be built at run
    // time.
    const std::string anio = std::to_string(AnioActual());
    struct Caso {
        std::string texto;
        std::string esperado;
    } casos[] = {
        {"25/12/2024", "12/25/2024"},
        {"5/1/2024", "01/05/2024"},
        {"3/4", "04/03/" + anio},
        {" 5 / 1 / 2024 ", "01/05/2024"},  // blanks between the parts and at the end
        {"25/12/2024/", "12/25/2024"},     // one more separator at the end
        {"29/02/2024", "02/29/2024"},
        {"1/1/0099", "01/01/0099"},    // four digits: the year as written
        {"31/02/2024", "31/02/2024"},  // not a calendar date
        {"29/02/2023", "29/02/2023"},
        {"2024-12-25", "2024-12-25"},              // another separator
        {"25/12/2024 10:30", "25/12/2024 10:30"},  // a time part
        {"12", "12"},
        {"3.5", "3.5"},
        {"3/4/", "3/4/"},
        {"25/12/2024x", "25/12/2024x"},
        {"25//2024", "25//2024"},
        {"0/1/2024", "0/1/2024"},
        {"1/13/2024", "1/13/2024"},
        {"1/1/12345", "1/1/12345"},
        {"", ""},
    };
    std::vector<Fila> filas;
    // The same text goes into the caption and the sub-item, which shows in one pass that only the
    // sub-item is rewritten.
    for (const Caso& c : casos) filas.push_back({c.texto, {c.texto}});
    TablaResultados t = Tabla({"Caption", "Sub"}, filas);
    TCeldas celdas;
    celdas.CargarDesdeLista(t);
    // The two header cells come first, so row i has its caption at 2 + 2i and its sub-item at 3 +
    // 2i; row 1 is at 4 and 5.
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        EXPECT_EQ(celdas.Celda(2 + 2 * i).valor, casos[i].texto) << "the caption column is never rewritten";
        EXPECT_EQ(celdas.Celda(3 + 2 * i).valor, casos[i].esperado) << casos[i].texto;
    }
}

TEST(FechaCorta, TwoDigitYearsFallWithinFiftyYearsOfNow) {
    const FormatoFechaCorta f{FormatoFechaCorta::Orden::DiaMesAnio, '/'};
    // Passing the year makes the window fixed: for 2026 it runs from 1976 to 2075. So 76 falls in
    // 1976, exactly fifty years back, while 75 becomes 2075. A single digit is treated the same
    // way, 5 giving 2005.
    EXPECT_EQ(ReescribirFecha("1/2/24", f, 2026), "02/01/2024");
    EXPECT_EQ(ReescribirFecha("1/2/76", f, 2026), "02/01/1976");
    EXPECT_EQ(ReescribirFecha("1/2/75", f, 2026), "02/01/2075");
    EXPECT_EQ(ReescribirFecha("1/2/5", f, 2026), "02/01/2005");
    EXPECT_EQ(ReescribirFecha("1/2/024", f, 2026), "02/01/0024");  // three digits: as written
}

TEST(FechaCorta, OrderAndSeparatorOfTheFormat) {
    using O = FormatoFechaCorta::Orden;
    // The result keeps the format's separator and pads month and day to two digits; only the order
    // changes. A text with a separator other than the format's yields no value, which differs from
    // a date that is already month first and comes back unchanged.
    struct Caso {
        const char* patron;
        O orden;
        char separador;
        const char* texto;
        std::optional<std::string> esperado;
    } casos[] = {
        {"%d/%m/%Y", O::DiaMesAnio, '/', "24/12/2024", "12/24/2024"},
        {"%m/%d/%y", O::MesDiaAnio, '/', "12/24/2024", "12/24/2024"},
        {"%D", O::MesDiaAnio, '/', "1/2/2024", "01/02/2024"},
        {"%d.%m.%Y", O::DiaMesAnio, '.', "24.12.2024", "12.24.2024"},
        {"%Y-%m-%d", O::AnioMesDia, '-', "2024-12-24", "12-24-2024"},
        {"%F", O::AnioMesDia, '-', "2024-12-24", "12-24-2024"},
        {"%Y-%m-%d", O::AnioMesDia, '-', "12-24", "12-24-2026"},  // two numbers: month, day
        {"%e/%m/%y", O::DiaMesAnio, '/', "24/12/2024", "12/24/2024"},
        {"%d.%m.%Y", O::DiaMesAnio, '.', "24/12/2024", std::nullopt},
    };
    for (const Caso& c : casos) {
        FormatoFechaCorta f = FormatoDesdePatron(c.patron);
        EXPECT_EQ(f.orden, c.orden) << c.patron;
        EXPECT_EQ(f.separador, c.separador) << c.patron;
        EXPECT_EQ(ReescribirFecha(c.texto, f, 2026), c.esperado) << c.patron << " " << c.texto;
    }
}

TEST(FechaCorta, SystemFormatComesFromTheLocale) {
    // Drops any fixed format first, so that the locale set below is what counts.
    FijarFormatoFecha(std::nullopt);
    FormatoFechaCorta f;
    {
        // The variable object lives just for this block, and the format is copied out before the
        // block ends.
        const comun::VariableDeEntorno c("LC_ALL", "C");
        f = FormatoFechaSistema();  // C: %m/%d/%y
    }
    EXPECT_EQ(f.orden, FormatoFechaCorta::Orden::MesDiaAnio);
    EXPECT_EQ(f.separador, '/');
}
