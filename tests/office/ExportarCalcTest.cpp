// The Calc writer's calls, recorded: the suite registered as a recording object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/OOoTools.h"
#include "export/PlanillaCalculo.h"
#include "export/Registro.h"
#include "shared/Interfaz.h"

using automation::AutomationError;

namespace {

// Cursor changes and the handling of pending messages go into the same log as the calls.
class Interfaz : public interfaz::Manejador {
public:
    // Installing returns the handler that was in place; it is kept in previo_ and put back by the
    // destructor, so an instance must end before the log it refers to and before any handler
    // installed earlier.
    explicit Interfaz(std::vector<std::string>& log) : log_(log) { previo_ = interfaz::Instalar(this); }
    ~Interfaz() override { interfaz::Instalar(previo_); }
    void ShowMessage(const std::string& t) override { log_.push_back("message " + t); }
    void MostrarError(const std::string& t) override { log_.push_back("error " + t); }
    interfaz::Cursor CursorActual() override { return cursor; }
    // Both the state and the log are updated: tests that compare the whole log see when the cursor
    // changed, while a test that needs just the final shape reads the cursor field.
    void PonerCursor(interfaz::Cursor c) override {
        cursor = c;
        log_.push_back(c == interfaz::Cursor::HourGlass ? "cursor HourGlass"
                       : c == interfaz::Cursor::Arrow   ? "cursor Arrow"
                                                        : "cursor Default");
    }
    void ProcessMessages() override { log_.push_back("process messages"); }
    interfaz::Cursor cursor = interfaz::Cursor::Default;

private:
    // A reference to the recorder's own log, not a copy, so cursor changes and suite calls end up
    // interleaved in the order they happened.
    std::vector<std::string>& log_;
    interfaz::Manejador* previo_;
};

// Runs the writer against a recorder instead of an office. The suite's connection lives outside
// the fixture, in oootools, so it has to be dropped at both ends of a test or one test's recorder
// would be reached from the next.
class EscritorCalc : public ::testing::Test {
protected:
    // Drops a connection left by earlier tests first, since a held one would be reused and the
    // creator registered here would not be asked. The creator captures this and makes the service
    // manager when the registry is asked for it, so it must not be called after the fixture is
    // gone.
    EscritorCalc() {
        oootools::Desconectar(false);
        registro->add(
            kProgIdOffice, [] { return true; }, [this] { return rec.make("ServiceManager"); });
    }
    // Runs before the members are destroyed, so the held objects are released while the recorder
    // that made them still exists.
    ~EscritorCalc() override { oootools::Desconectar(false); }

    // The lines of the log from the first one for a cell on (the connection lines left out).
    std::vector<std::string> Celdas() const {
        // Depends on the first cell starting with a lookup of the document's sheets. Once that
        // line is seen the flag stays set, so everything after it is returned, including the
        // border line calls on the service manager. A log without such a line gives an empty
        // result.
        std::vector<std::string> r;
        bool dentro = false;
        for (const auto& l : rec.log) {
            if (l.rfind("loadComponentFromURL.get Sheets", 0) == 0) dentro = true;
            if (dentro) r.push_back(l);
        }
        return r;
    }

    prueba::RegistroPrueba registro;
    automation::Recorder rec;
    // Must be declared after rec: members are built in declaration order and this one binds to
    // rec.log. Destruction runs the other way, so the handler is uninstalled before the log goes.
    Interfaz ui{rec.log};
};

using Lineas = std::vector<std::string>;

// In the log an object is named after the call that returned it: the desktop appears as
// "createInstance" and the new document as "loadComponentFromURL". The arrow returns once the
// desktop is made, before the document is opened.
const Lineas kConexion = {
    "cursor HourGlass",
    "process messages",
    "ServiceManager.call createInstance(STR(\"com.sun.star.frame.Desktop\"))",
    "cursor Arrow",
    "createInstance.call loadComponentFromURL(STR(\"private:factory/scalc\"),STR(\"_blank\"),I4(0),ARRAY[0])",
};

// The lines of a cell at column 1, row 2 of sheet 0 that gets a text, up to its border line.
Lineas CeldaDeTexto(const std::string& valor) {
    // Each line's receiver is the result of the line before: document, sheets, sheet, cell.
    // Callers that expect something other than a text replace the last line.
    return {
        "loadComponentFromURL.get Sheets()",
        "Sheets.call getByIndex(I4(0))",
        "getByIndex.call getCellByPosition(I4(1),I4(2))",
        "getCellByPosition.set String() = STR(\"" + valor + "\")",
    };
}

// Expected for a cell that sets neither border colour nor border width, even when it has no border
// at all: the structure is prepared first and assigned to the sides afterwards.
const Lineas kLineaPorDefecto = {
    "ServiceManager.call Bridge_GetStruct(STR(\"com.sun.star.table.BorderLine\"))",
    "Bridge_GetStruct.set color() = I4(0)",
    "Bridge_GetStruct.set OuterLineWidth() = I4(1)",
};

// Takes the left side by value, so shared constants such as kConexion can start a chain without
// being changed.
Lineas operator+(Lineas a, const Lineas& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Pins the full order for one cell: content, background, weight, font colour, size, border line,
// four sides, row height, column width. The log is compared whole, so an added, dropped or
// reordered call fails here.
TEST_F(EscritorCalc, EveryFieldMakesItsCallsInOrder) {
    TCeldas celdas;
    {
        TCelda& c = celdas.Agregar();  // every field set; the formula wins over the value
        c.columna = 1, c.fila = 2;
        c.valor = "5";
        c.formula = "=1+1";
        c.colorFondo = 0x0000FF;  // red in the cell model's order (0x00BBGGRR)
        c.negrita = true;
        // Resolved, the bytes are blue D7, green 78 and red 00; swapped into the suite's order
        // they give 0x0078D7, which is the 30935 expected below.
        c.colorFuente = 0x8000000D;  // a system colour (0xD77800 as 0x00BBGGRR), resolved
        c.tamanio = 14;
        c.colorBorde = 0x8000000D;  // the same system colour
        c.anchoBorde = 30;
        c.bordeSuperior = c.bordeInferior = c.bordeIzquierdo = c.bordeDerecho = true;
        // Sizes are multiplied by 200 on the way out: a width of 2.5 is written as 500 and a
        // height of 1.5 as 300, both as doubles.
        c.anchoColumna = 2.5;
        c.altoFila = 1.5;
        c.formato = "0.00";  // not used by this writer
    }
    {
        TCelda& c = celdas.Agregar();  // second sheet; a system background colour is resolved
        c.hoja = 1, c.columna = 0, c.fila = 0;
        c.valor = "x";
        c.colorFondo = 0x80000005;  // the window colour: white
    }

    celdas.ExportarCalc();

    // The sheet is fetched once per cell of the collection, but the cell object is looked up again
    // before each property. A single border structure serves all four sides.
    const Lineas esperadas =
        kConexion +
        Lineas{
            "loadComponentFromURL.get Sheets()",
            "Sheets.call getByIndex(I4(0))",
            "getByIndex.call getCellByPosition(I4(1),I4(2))",
            "getCellByPosition.set Formula() = STR(\"=1+1\")",
            "getByIndex.call getCellByPosition(I4(1),I4(2))",
            "getCellByPosition.set CellBackColor() = I4(16711680)",  // 0xFF0000: red, the suite's order
            "getByIndex.call getCellByPosition(I4(1),I4(2))",
            "getCellByPosition.call getText()",
            "getText.call createTextCursor()",
            "createTextCursor.set CharWeight() = I4(150)",
            "getByIndex.call getCellByPosition(I4(1),I4(2))",
            "getCellByPosition.call getText()",
            "getText.call createTextCursor()",
            "createTextCursor.set CharColor() = I4(30935)",  // 0x0078D7
            "getByIndex.call getCellByPosition(I4(1),I4(2))",
            "getCellByPosition.call getText()",
            "getText.call createTextCursor()",
            "createTextCursor.set CharHeight() = I4(14)",
            "ServiceManager.call Bridge_GetStruct(STR(\"com.sun.star.table.BorderLine\"))",
            "Bridge_GetStruct.set color() = I4(30935)",
            "Bridge_GetStruct.set OuterLineWidth() = I4(30)",
            "getByIndex.call getCellByPosition(I4(1),I4(2))",
            "getCellByPosition.set TopBorder() = OBJ",
            "getByIndex.call getCellByPosition(I4(1),I4(2))",
            "getCellByPosition.set BottomBorder() = OBJ",
            "getByIndex.call getCellByPosition(I4(1),I4(2))",
            "getCellByPosition.set LeftBorder() = OBJ",
            "getByIndex.call getCellByPosition(I4(1),I4(2))",
            "getCellByPosition.set RightBorder() = OBJ",
            "getByIndex.call getRows()",
            "getRows.call getByIndex(I4(2))",
            "getByIndex.set Height() = R8(300)",
            "getByIndex.call getColumns()",
            "getColumns.call getByIndex(I4(1))",
            "getByIndex.set Width() = R8(500)",
            // second cell: the sheet is looked up again
            "loadComponentFromURL.get Sheets()",
            "Sheets.call getByIndex(I4(1))",
            "getByIndex.call getCellByPosition(I4(0),I4(0))",
            "getCellByPosition.set String() = STR(\"x\")",
            "getByIndex.call getCellByPosition(I4(0),I4(0))",
            "getCellByPosition.set CellBackColor() = I4(16777215)",
        } +
        kLineaPorDefecto;
    EXPECT_EQ(rec.log, esperadas);
    EXPECT_FALSE(oootools::Conectado()) << "a finished export lets go of the suite";
}

// A value counts as a number when it is optional leading spaces, one optional sign and decimal
// digits, and fits in 32 signed bits. A trailing space, a tab, a hexadecimal prefix or a decimal
// point makes it text, written unchanged.
TEST_F(EscritorCalc, WholeNumbersGoAsValuesEverythingElseAsText) {
    struct Caso {
        std::string valor;
        std::string escrito;
    };
    // The limits are tested on both sides: 2147483647 is a value and 2147483648 a text. Leading
    // zeros are lost when a code is taken as a number, so "007" arrives as 7.
    const std::vector<Caso> casos = {
        {"007", "Value() = R8(7)"},
        {"-15", "Value() = R8(-15)"},
        {" 12", "Value() = R8(12)"},
        {"  +4", "Value() = R8(4)"},
        {"2147483647", "Value() = R8(2147483647)"},
        {"-2147483648", "Value() = R8(-2147483648)"},
        {"12 ", "String() = STR(\"12 \")"},
        {"3.5", "String() = STR(\"3.5\")"},
        {"1e5", "String() = STR(\"1e5\")"},
        {"2147483648", "String() = STR(\"2147483648\")"},
        {"-2147483649", "String() = STR(\"-2147483649\")"},
        {"99999999999999999999", "String() = STR(\"99999999999999999999\")"},
        {"$1F", "String() = STR(\"$1F\")"},
        {"0x1F", "String() = STR(\"0x1F\")"},
        {"", "String() = STR(\"\")"},
        {" ", "String() = STR(\" \")"},
        {"-", "String() = STR(\"-\")"},
        {"+-1", "String() = STR(\"+-1\")"},
        {"12/25/2024", "String() = STR(\"12/25/2024\")"},
        {"\t12", "String() = STR(\"\t12\")"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE("valor \"" + caso.valor + "\"");
        // A finished export releases the connection, so each case connects anew; clearing the log
        // keeps the previous case's lines out, and Celdas() skips the connection lines.
        rec.log.clear();
        TCeldas celdas;
        TCelda& c = celdas.Agregar();
        c.columna = 1, c.fila = 2, c.valor = caso.valor;
        celdas.ExportarCalc();
        // Used for its three lookup lines; the empty text it writes last is replaced by the case's
        // own assignment, which may target Value instead of String.
        Lineas esperadas = CeldaDeTexto("");
        esperadas.back() = "getCellByPosition.set " + caso.escrito;
        EXPECT_EQ(Celdas(), esperadas + kLineaPorDefecto);
    }
}

TEST_F(EscritorCalc, ColoursReachTheSuiteInItsOwnOrderWithSystemColoursResolved) {
    struct Caso {
        TColor color;
        std::int32_t enElOffice;
    };
    // Conversion swaps the outer bytes and leaves the middle one: 0x123456 has blue 12, green 34
    // and red 56, so it becomes 0x563412. Pure green therefore looks the same in both orders and
    // cannot reveal a missing swap.
    const std::vector<Caso> casos = {
        {0x0000FF, 0xFF0000},    // red
        {0xFF0000, 0x0000FF},    // blue
        {0x00FF00, 0x00FF00},    // green
        {0x123456, 0x563412},    // every byte in its place
        {0xFFFFFF, 0xFFFFFF},    // white
        {0x80000005, 0xFFFFFF},  // the window colour
        {0x8000000D, 0x0078D7},  // the highlight colour, 0xD77800 as the cell model holds it
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.color);
        rec.log.clear();
        TCeldas celdas;
        TCelda& c = celdas.Agregar();
        c.columna = 1, c.fila = 2, c.valor = "a";
        // One colour goes into three fields because background, font and border each reach the
        // suite through a different object; all three must convert alike.
        c.colorFondo = c.colorFuente = c.colorBorde = caso.color;
        celdas.ExportarCalc();
        const std::string valor = "I4(" + std::to_string(caso.enElOffice) + ")";
        const Lineas colores = {
            "getByIndex.call getCellByPosition(I4(1),I4(2))",
            "getCellByPosition.set CellBackColor() = " + valor,
            "getByIndex.call getCellByPosition(I4(1),I4(2))",
            "getCellByPosition.call getText()",
            "getText.call createTextCursor()",
            "createTextCursor.set CharColor() = " + valor,
            "ServiceManager.call Bridge_GetStruct(STR(\"com.sun.star.table.BorderLine\"))",
            "Bridge_GetStruct.set color() = " + valor,
            "Bridge_GetStruct.set OuterLineWidth() = I4(1)",
        };
        EXPECT_EQ(Celdas(), CeldaDeTexto("a") + colores);
    }
}

// One side per round, with no colour or width given. The exact comparison also shows that the
// other three sides receive no assignment.
TEST_F(EscritorCalc, EachBorderAloneGetsTheDefaultLine) {
    const char* nombres[] = {"TopBorder", "BottomBorder", "LeftBorder", "RightBorder"};
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(nombres[b]);
        rec.log.clear();
        TCeldas celdas;
        TCelda& c = celdas.Agregar();
        c.columna = 1, c.fila = 2, c.valor = "a";
        c.bordeSuperior = b == 0;
        c.bordeInferior = b == 1;
        c.bordeIzquierdo = b == 2;
        c.bordeDerecho = b == 3;
        celdas.ExportarCalc();
        const Lineas borde = {"getByIndex.call getCellByPosition(I4(1),I4(2))",
                              std::string("getCellByPosition.set ") + nombres[b] + "() = OBJ"};
        EXPECT_EQ(Celdas(), CeldaDeTexto("a") + kLineaPorDefecto + borde);
    }
}

// With no cells the sheets are not even requested: the log ends at the call that opens the
// document.
TEST_F(EscritorCalc, AnEmptyCollectionOpensAnEmptyDocument) {
    TCeldas celdas;
    celdas.ExportarCalc();
    EXPECT_EQ(rec.log, kConexion);
}

// The failure comes from the registry, before there is any suite object to call. The cursor must
// still go from hourglass back to arrow, or the user would be left with a busy pointer.
TEST_F(EscritorCalc, TheSuiteMissingShowsTheRegistrysErrorAndTheArrow) {
    registro->remove(kProgIdOffice);
    TCeldas celdas;
    celdas.Agregar().valor = "a";
    try {
        celdas.ExportarCalc();
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("com.sun.star.ServiceManager"), std::string::npos) << e.what();
    }
    EXPECT_EQ(rec.log, (Lineas{"cursor HourGlass", "process messages", "cursor Arrow"}));
    EXPECT_FALSE(oootools::Conectado());
}

TEST_F(EscritorCalc, ADesktopThatCannotBeMadeIsReportedByName) {
    // A null object is a successful answer, not a failed call, so the writer has to check the
    // result itself and raise an error naming the service.
    rec.answers["ServiceManager.createInstance"] = automation::Variant(automation::ObjectPtr());
    TCeldas celdas;
    try {
        celdas.ExportarCalc();
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_STREQ(e.what(), "Impossible to create service : com.sun.star.frame.Desktop");
    }
    EXPECT_EQ(ui.cursor, interfaz::Cursor::Arrow);
    EXPECT_FALSE(oootools::Conectado()) << "nothing half-made is held";
}

// A plain text cell is enough to reach this error, since the border structure is requested for
// cells without borders too. By then the text has already been written.
TEST_F(EscritorCalc, ABorderLineThatCannotBeMadeIsReportedByName) {
    rec.answers["ServiceManager.Bridge_GetStruct"] = automation::Variant(automation::ObjectPtr());
    TCeldas celdas;
    celdas.Agregar().valor = "a";
    try {
        celdas.ExportarCalc();
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_STREQ(e.what(), "Unknown structure name : com.sun.star.table.BorderLine");
    }
}

TEST_F(EscritorCalc, AFailedExportKeepsTheConnectionAndTheNextOneReusesIt) {
    // Failures are keyed by receiver and method, with the receiver named as in the log. The text
    // given here becomes the error's message, which the writer passes on unchanged.
    rec.failures["Sheets.getByIndex"] = "Index out of range";
    TCeldas celdas;
    celdas.Agregar().hoja = 3;
    try {
        celdas.ExportarCalc();
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_STREQ(e.what(), "Index out of range");
    }
    EXPECT_TRUE(oootools::Conectado());

    // Cleared so that the probe on the held connection, getCurrentComponent, succeeds and the
    // second export goes straight to opening its document.
    rec.failures.clear();
    rec.log.clear();
    TCeldas vacia;
    vacia.ExportarCalc();
    // The held connection answers: no cursor, no new service manager.
    EXPECT_EQ(rec.log,
              (Lineas{
                  "createInstance.call getCurrentComponent()",
                  "createInstance.call "
                  "loadComponentFromURL(STR(\"private:factory/scalc\"),STR(\"_blank\"),I4(0),ARRAY[0])",
              }));
}

// The first export fails on purpose, because a successful one would leave no connection to test.
TEST_F(EscritorCalc, AHeldConnectionThatNoLongerAnswersIsMadeAgain) {
    rec.failures["Sheets.getByIndex"] = "Index out of range";
    TCeldas celdas;
    celdas.Agregar();
    EXPECT_THROW(celdas.ExportarCalc(), AutomationError);

    // Replaces the whole map: the sheet lookup works again and just the probe fails. That error is
    // swallowed, and the complete connection sequence follows, hourglass included.
    rec.failures = {{"createInstance.getCurrentComponent", "The connection is gone"}};
    rec.log.clear();
    TCeldas vacia;
    vacia.ExportarCalc();
    EXPECT_EQ(rec.log, (Lineas{"createInstance.call getCurrentComponent()"}) + kConexion);
}

// A suite that fails as a closing one does while the document is opened (a disposed object,
// or the new document without its first sheet) is left, and the export is made once more
// on a new connection; when that fails too the user reads why in Spanish. A failure once a
// cell is written, or on a sheet the document never had, is not taken for a closing suite.
TEST_F(EscritorCalc, AClosingSuiteIsLeftAndTheExportMadeOnceMoreThenSaidInSpanish) {
    // The second and third cases raise the same error and differ in the sheet alone: failing on
    // sheet 0 of a new document is retried, failing on sheet 2 is not. The last case fails while
    // writing a cell, where a retry would open a second document beside a partly filled one.
    const struct {
        const char* llamada;
        const char* fallo;
        std::int32_t hoja;
        bool otraVez;
    } casos[] = {
        {"createInstance.loadComponentFromURL",
         "loadComponentFromURL: com.sun.star.lang.DisposedException: Binary URP bridge disposed during call",
         0, true},
        {"Sheets.getByIndex", "getByIndex: com.sun.star.lang.IndexOutOfBoundsException", 0, true},
        {"Sheets.getByIndex", "getByIndex: com.sun.star.lang.IndexOutOfBoundsException", 2, false},
        {"getCellByPosition.String", "String: com.sun.star.uno.RuntimeException", 0, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.llamada + std::string(" ") + std::to_string(caso.hoja));
        // The previous case leaves its connection held. Without dropping it, the first attempt
        // would reuse that desktop and the count of connections below would come out one short.
        oootools::Desconectar(false);
        rec.log.clear();
        // The failure stays in place for both attempts, so a retried case fails twice and ends in
        // the Spanish message, with the original error in parentheses.
        rec.failures = {{caso.llamada, caso.fallo}};
        TCeldas celdas;
        TCelda& celda = celdas.Agregar();
        celda.hoja = caso.hoja, celda.valor = "a";
        try {
            celdas.ExportarCalc();
            FAIL() << "no error";
        } catch (const AutomationError& e) {
            if (caso.otraVez)
                EXPECT_EQ(
                    std::string(e.what()),
                    std::string("No se pudo abrir un documento nuevo en LibreOffice: se estaba cerrando y "
                                "tampoco respondió al intentarlo otra vez. No se exportó nada; vuelva a "
                                "intentarlo cuando LibreOffice termine de cerrarse. (") +
                        caso.fallo + ")");
            else
                EXPECT_STREQ(e.what(), caso.fallo);
        }
        // Each connection asks for the desktop once, so these lines count attempts at connecting:
        // two when the export was retried, one otherwise.
        int conexiones = 0;
        for (const auto& l : rec.log)
            if (l.find("createInstance(STR(\"com.sun.star.frame.Desktop\"))") != std::string::npos)
                ++conexiones;
        EXPECT_EQ(conexiones, caso.otraVez ? 2 : 1);
        EXPECT_TRUE(oootools::Conectado()) << "a failed export keeps its connection";
    }
}

// The arguments are red, green and blue, with red in the high byte: (1, 2, 3) gives 65536 + 512 +
// 3 = 66051.
TEST(OOoTools, ComposesTheSuitesColourValue) {
    EXPECT_EQ(oootools::ComponerColor(0, 0, 0), 0);
    EXPECT_EQ(oootools::ComponerColor(255, 0, 0), 0xFF0000);
    EXPECT_EQ(oootools::ComponerColor(1, 2, 3), 65536 + 2 * 256 + 3);
    EXPECT_EQ(oootools::ComponerColor(255, 255, 255), 0xFFFFFF);
    // This is the empty property list that the log shows as ARRAY[0] when a document is opened.
    EXPECT_EQ(oootools::PropiedadesVacias().toArray().size(), 0u);
}
