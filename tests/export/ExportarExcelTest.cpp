/*
 * Checks the Excel writer by the exact sequence of automation calls it makes. Excel is replaced by
 * a recording object, and every get, set and cursor change is appended to one log that is compared
 * line by line, so even a harmless reordering in the writer fails here. The sequence is hourglass,
 * new workbook, the cells in collection order, cursor back, and only then the window made visible.
 * The remaining tests cover loaded lists, an empty collection, a call that fails midway, a missing
 * program and the quoting of texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/PlanillaCalculo.h"
#include "export/Registro.h"
#include "settings/EntornoPrueba.h"
#include "shared/TablaResultados.h"

using automation::AutomationError;

namespace {

// Excel registered as a recording object "app"; message boxes and cursor changes go to the
// same log, so the order of the cursor against the calls is checked too.
class EscritorExcel : public ::testing::Test {
protected:
    EscritorExcel() {
        // The factory runs only when the writer asks for the program, so it may refer to rec
        // although the recorder is used later.
        registro->add(
            kProgIdExcel, [] { return true; }, [this] { return rec.make("app"); });
    }
    prueba::RegistroPrueba registro;
    automation::Recorder rec;
    // Takes the address of the recorder's log, so it must stay declared after rec: members are
    // constructed in declaration order.
    prueba::Mensajes mensajes{&rec.log};
};

// Lets a braced list be passed to EXPECT_EQ. The macro would split a bare list at its commas;
// inside this call's parentheses they are protected.
std::vector<std::string> Lineas(std::initializer_list<std::string> l) {
    return l;
}

}  // namespace

TEST_F(EscritorExcel, EveryFieldMakesItsCallsInOrder) {
    TCeldas celdas;
    {
        TCelda& c = celdas.Agregar();  // every formatting field set
        // There is no formula, so the leading "=" marks plain text and is sent with an apostrophe
        // in front.
        c.valor = "=SUM(A1)";
        c.colorFondo = 0x0000FF;
        c.negrita = true;
        // The log expects the resolved colour 0xD77800, not this system colour code.
        c.colorFuente = 0x8000000D;  // a system colour: the highlight colour
        c.tamanio = 14;
        // All four sides together lead to a single Borders call, with anchoBorde as the weight.
        c.bordeSuperior = c.bordeInferior = c.bordeIzquierdo = c.bordeDerecho = true;
        c.anchoBorde = 4;
        c.formato = "0.00";
        c.anchoColumna = 20.5;
        c.colorBorde = 0xFF;  // not used by this writer
        c.altoFila = 30;      // not used by this writer
    }
    {
        TCelda& c = celdas.Agregar();  // a formula wins over the value
        // Positions count from 0 here and from 1 in Excel, so row 1, column 1 is written to
        // Cells(2,2). A formula is sent as it stands, without an apostrophe.
        c.fila = 1, c.columna = 1, c.valor = "x", c.formula = "=1+1";
    }
    {
        TCelda& c = celdas.Agregar();  // three borders of four: none
        c.fila = 2, c.valor = "a=b";
        c.bordeSuperior = c.bordeInferior = c.bordeDerecho = true, c.anchoBorde = 2;
    }
    {
        TCelda& c = celdas.Agregar();  // day 25 above 12: left alone
        // No month 25 exists, so the day and month are not swapped. The log also shows no
        // NumberFormat call for this cell.
        c.fila = 3, c.valor = "03/25/2024", c.formato = "dd/mm/aaaa";
    }
    {
        TCelda& c = celdas.Agregar();  // day first
        // With both numbers at most 12, the text is written as it is, then again as 04/03/2024,
        // and the number format follows.
        c.fila = 4, c.valor = "03/04/2024", c.formato = "dd/mm/aaaa";
    }
    {
        TCelda& c = celdas.Agregar();  // second sheet; a leading apostrophe is kept
        // Sheet 1 becomes Worksheets(2). The apostrophe is doubled because Excel takes a leading
        // one as a text marker and would not show it.
        c.hoja = 1, c.columna = 2, c.valor = "'quoted";
    }

    celdas.ExportarExcel();

    EXPECT_EQ(rec.log, Lineas({
                           "cursor HourGlass",
                           "app.get Workbooks()",
                           "Workbooks.get Add(I2(-4167))",
                           // cell 1
                           "app.get Workbooks(I4(1))",
                           "Workbooks.get Worksheets(I4(1))",
                           "Worksheets.set Cells(I4(1),I4(1)) = STR(\"'=SUM(A1)\")",
                           "Worksheets.get Cells(I4(1),I4(1))",
                           "Cells.get Interior()",
                           "Interior.set Color() = I4(255)",
                           "Worksheets.get Cells(I4(1),I4(1))",
                           "Cells.get Font()",
                           "Font.set Bold() = BOOL(true)",
                           "Worksheets.get Cells(I4(1),I4(1))",
                           "Cells.get Font()",
                           "Font.set Color() = I4(" + std::to_string(0xD77800) + ")",
                           "Worksheets.get Cells(I4(1),I4(1))",
                           "Cells.get Font()",
                           "Font.set size() = I4(14)",
                           "Worksheets.get Cells(I4(1),I4(1))",
                           "Cells.get Borders()",
                           "Borders.set Weight() = I4(4)",
                           "Worksheets.get Cells(I4(1),I4(1))",
                           "Cells.set NumberFormat() = STR(\"0.00\")",
                           "Worksheets.get Cells()",
                           "Cells.get Columns(I4(1))",
                           "Columns.set ColumnWidth() = R8(20.5)",
                           // cell 2
                           "app.get Workbooks(I4(1))",
                           "Workbooks.get Worksheets(I4(1))",
                           "Worksheets.set Cells(I4(2),I4(2)) = STR(\"=1+1\")",
                           // cell 3
                           "app.get Workbooks(I4(1))",
                           "Workbooks.get Worksheets(I4(1))",
                           "Worksheets.set Cells(I4(3),I4(1)) = STR(\"a=b\")",
                           // cell 4
                           "app.get Workbooks(I4(1))",
                           "Workbooks.get Worksheets(I4(1))",
                           "Worksheets.set Cells(I4(4),I4(1)) = STR(\"03/25/2024\")",
                           // cell 5
                           "app.get Workbooks(I4(1))",
                           "Workbooks.get Worksheets(I4(1))",
                           "Worksheets.set Cells(I4(5),I4(1)) = STR(\"03/04/2024\")",
                           "Worksheets.set Cells(I4(5),I4(1)) = STR(\"04/03/2024\")",
                           "Worksheets.get Cells(I4(5),I4(1))",
                           "Cells.set NumberFormat() = STR(\"dd/mm/aaaa\")",
                           // cell 6
                           "app.get Workbooks(I4(1))",
                           "Workbooks.get Worksheets(I4(2))",
                           "Worksheets.set Cells(I4(1),I4(3)) = STR(\"''quoted\")",
                           "cursor Default",
                           "app.set Visible() = BOOL(true)",
                       }));
    // The date rule rewrites the cell's own value; the "=" text keeps its value.
    EXPECT_EQ(celdas.Celda(4).valor, "04/03/2024");
    // Only the ambiguous date changes in the collection; a second export would therefore start
    // from the swapped text of that cell.
    EXPECT_EQ(celdas.Celda(3).valor, "03/25/2024");
    EXPECT_EQ(celdas.Celda(0).valor, "=SUM(A1)");
}

TEST_F(EscritorExcel, LoadedListWritesOnlyTexts) {
    TablaResultados t;
    t.AddColumn("Id", 50);
    t.AddColumn("Expr", 50);
    t.AddRow("7");
    t.AddSubItem("=SUM(A1)");
    TCeldas celdas;
    celdas.CargarDesdeLista(t);
    // Excel is the only program registered, so the general export ends in the same writer. Loaded
    // cells carry no formatting, which leaves one value call per cell.
    celdas.Exportar();
    EXPECT_EQ(rec.log, Lineas({
                           "cursor HourGlass",
                           "app.get Workbooks()",
                           "Workbooks.get Add(I2(-4167))",
                           "app.get Workbooks(I4(1))",
                           "Workbooks.get Worksheets(I4(1))",
                           "Worksheets.set Cells(I4(1),I4(1)) = STR(\"Id\")",
                           "app.get Workbooks(I4(1))",
                           "Workbooks.get Worksheets(I4(1))",
                           "Worksheets.set Cells(I4(1),I4(2)) = STR(\"Expr\")",
                           "app.get Workbooks(I4(1))",
                           "Workbooks.get Worksheets(I4(1))",
                           "Worksheets.set Cells(I4(2),I4(1)) = STR(\"7\")",
                           "app.get Workbooks(I4(1))",
                           "Workbooks.get Worksheets(I4(1))",
                           "Worksheets.set Cells(I4(2),I4(2)) = STR(\"'=SUM(A1)\")",
                           "cursor Default",
                           "app.set Visible() = BOOL(true)",
                       }));
}

TEST_F(EscritorExcel, EmptyCollectionStillShowsAWorkbook) {
    TCeldas celdas;
    // Without cells the workbook is still created and shown, and no worksheet is requested.
    celdas.Exportar();
    EXPECT_EQ(rec.log, Lineas({"cursor HourGlass", "app.get Workbooks()", "Workbooks.get Add(I2(-4167))",
                               "cursor Default", "app.set Visible() = BOOL(true)"}));
}

TEST_F(EscritorExcel, AFailingCallEndsTheExportWithTheCursorBackAndNothingShown) {
    // The key is the object and member name joined by a dot; the recorder logs the call and then
    // raises this text as the error.
    rec.failures["Workbooks.Worksheets"] = "Subscript out of range";
    TCeldas celdas;
    celdas.Agregar().valor = "a";
    celdas.Agregar().valor = "b";
    try {
        celdas.ExportarExcel();
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_STREQ(e.what(), "Subscript out of range");
    }
    // The first cell's sheet lookup fails, so the second cell is not attempted. The cursor is
    // restored on the way out, and the window is not made visible.
    EXPECT_EQ(rec.log,
              Lineas({"cursor HourGlass", "app.get Workbooks()", "Workbooks.get Add(I2(-4167))",
                      "app.get Workbooks(I4(1))", "Workbooks.get Worksheets(I4(1))", "cursor Default"}));
    EXPECT_EQ(mensajes.cursor, interfaz::Cursor::Default);
}

TEST_F(EscritorExcel, ExcelNotInstalled) {
    registro->clear();
    // Starts from a cursor other than the default, so the test can tell restoring the earlier
    // cursor from merely setting the default one.
    mensajes.cursor = interfaz::Cursor::Arrow;
    TCeldas celdas;
    celdas.Agregar();
    EXPECT_THROW(celdas.Exportar(), AutomationError);
    // The hourglass comes before the attempt to create the program, so the failure has to pass
    // through the code that restores the cursor.
    EXPECT_EQ(rec.log, Lineas({"cursor HourGlass", "cursor Arrow"}));
    EXPECT_EQ(mensajes.cursor, interfaz::Cursor::Arrow);
}

TEST(TextoLiteral, OnlyTextsTheEntryWouldChangeGetAnApostrophe) {
    // Only the first character decides: "=" or an apostrophe gets one more apostrophe. " =1"
    // begins with a blank and "a=b" with a letter, so both pass unchanged, as do signs, "@" and
    // the empty text.
    struct Caso {
        std::string texto, pasado;
    } casos[] = {
        {"=SUM(A1)", "'=SUM(A1)"}, {"=", "'="},  {"'x", "''x"}, {"a=b", "a=b"}, {"12", "12"},
        {"-3.5", "-3.5"},          {"+5", "+5"}, {"@a", "@a"},  {"", ""},       {" =1", " =1"},
    };
    for (const auto& c : casos) EXPECT_EQ(TextoLiteral(c.texto), c.pasado) << c.texto;
}
