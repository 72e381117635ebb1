/*
 * Drives a spreadsheet server through its automation objects, by member name with get, set and
 * call, and checks both the values read back and the .xlsx it writes. The Servidor fixture makes
 * an application with one workbook and swaps the desktop's opener for one that records paths. A
 * test fills cells through hoja, shows the application, usually with Mostrar, and reads the file
 * with prueba::LeerHoja or prueba::Miembro. Setting Visible is what writes and opens the workbook,
 * so whatever the file should hold must be set before it. Two tests need no fixture: the rules for
 * typed text and the start of the real opener.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/excel/Excel.h"
#include "platform_excel/LeerXlsx.h"
#include "settings/EntornoPrueba.h"

using automation::Args;
using automation::AutomationError;
using automation::ObjectPtr;
using automation::Variant;
namespace fs = std::filesystem;

namespace {

Variant I4(std::int32_t v) {
    return Variant(v);
}

// An application with one new workbook, its files written under a private TMPDIR and
// handed to a recording opener instead of the desktop.
class Servidor : public ::testing::Test {
protected:
    Servidor() : tmpdir_("TMPDIR", temporal.Ruta().string()) {
        // The recorder keeps this fixture's address, so the destructor has to take it out before
        // abiertos goes away.
        excel::FijarAbridor([this](const std::string& archivo) { abiertos.push_back(archivo); });
        app = excel::CrearAplicacion();
        app->get("Workbooks").toObject()->get("Add", {Variant(std::int16_t{-4167})});
        hoja = app->get("Workbooks", {I4(1)}).toObject()->get("Worksheets", {I4(1)}).toObject();
    }
    ~Servidor() override { excel::FijarAbridor(nullptr); }

    ObjectPtr Celda(int fila, int columna) { return hoja->get("Cells", {I4(fila), I4(columna)}).toObject(); }
    // Shows the application, which writes the workbook, and gives the path handed to the opener.
    // It throws unless exactly one path is recorded, so a test that shows a second application
    // must clear abiertos first.
    std::string Mostrar() {
        app->set("Visible", Variant(true));
        if (abiertos.size() != 1) throw std::runtime_error("expected one file opened");
        return abiertos[0];
    }

    // The order of these members matters: the folder must exist before tmpdir_ points TMPDIR at
    // it, and, as members are destroyed in reverse, the application is let go before the recorder,
    // the variable and the folder.
    prueba::Carpeta temporal;
    prueba::Variable tmpdir_;
    std::vector<std::string> abiertos;
    ObjectPtr app;
    ObjectPtr hoja;
};

}  // namespace

// Each row gives a typed text, the kind of cell it makes and the text kept. One leading apostrophe
// forces text and is dropped, so "''x" keeps "'x". A number is taken only in plain form: an
// optional minus, no needless leading zero, digits on both sides of a point, and a value a double
// can hold (1e400 is past it). Anything else stays text, so codes and dates are not altered.
TEST(Teclear, TypedEntryRules) {
    using excel::Tipo;
    struct Caso {
        std::string escrito;
        Tipo tipo;
        std::string texto;
    } casos[] = {
        {"", Tipo::Vacia, ""},
        {"abc", Tipo::Texto, "abc"},
        {"'=SUM(A1)", Tipo::Texto, "=SUM(A1)"},
        {"''x", Tipo::Texto, "'x"},
        {"'", Tipo::Texto, ""},
        {"'12", Tipo::Texto, "12"},
        {"=1+1", Tipo::Formula, "=1+1"},
        {"=", Tipo::Texto, "="},
        {"12", Tipo::Numero, "12"},
        {"-3.25", Tipo::Numero, "-3.25"},
        {"0", Tipo::Numero, "0"},
        {"0.5", Tipo::Numero, "0.5"},
        {"1234.50", Tipo::Numero, "1234.50"},
        {"1.5E-05", Tipo::Numero, "1.5E-05"},
        {"123456789012345", Tipo::Numero, "123456789012345"},
        {"1234567890123456", Tipo::Texto, "1234567890123456"},  // more digits than a cell keeps
        {"0.000000000000000001", Tipo::Numero, "0.000000000000000001"},
        {"0012", Tipo::Texto, "0012"},  // leading zeros: a code
        {"+5", Tipo::Texto, "+5"},
        {"-", Tipo::Texto, "-"},
        {".5", Tipo::Texto, ".5"},
        {"5.", Tipo::Texto, "5."},
        {" 5", Tipo::Texto, " 5"},
        {"1,5", Tipo::Texto, "1,5"},
        {"1e400", Tipo::Texto, "1e400"},
        {"1e5000", Tipo::Texto, "1e5000"},
        {"inf", Tipo::Texto, "inf"},
        {"0x10", Tipo::Texto, "0x10"},
        {"12/25/2024", Tipo::Texto, "12/25/2024"},
        {"@a", Tipo::Texto, "@a"},
        {"-abc", Tipo::Texto, "-abc"},
    };
    for (const auto& c : casos) {
        excel::Entrada e = excel::Teclear(c.escrito);
        EXPECT_EQ(e.tipo, c.tipo) << c.escrito;
        // A number's text is kept as typed, "1234.50" with its last zero, and a formula's with its
        // "=".
        EXPECT_EQ(e.texto, c.texto) << c.escrito;
    }
}

// Wrong indexes, unknown members and values out of range must come back as AutomationError, and
// none of these failures may show the application or open a file.
TEST_F(Servidor, ObjectsAndTheirErrors) {
    auto libros = app->get("Workbooks").toObject();
    EXPECT_EQ(libros->get("Count").toInt(), 1);
    auto libro = app->get("Workbooks", {I4(1)}).toObject();
    EXPECT_EQ(libro->get("Name").toString(), "Libro1");
    // Sheets are found by name whatever the letter case.
    EXPECT_EQ(libro->get("Worksheets", {Variant("hoja1")}).toObject()->get("Name").toString(), "Hoja1");
    EXPECT_THROW(libro->get("Worksheets", {I4(2)}), AutomationError);  // one sheet only
    EXPECT_THROW(libro->get("Worksheets", {I4(0)}), AutomationError);
    EXPECT_THROW(app->get("Workbooks", {I4(2)}), AutomationError);
    EXPECT_THROW(libros->get("Add", {Variant(std::int16_t{-4109})}), AutomationError);
    EXPECT_THROW(app->get("Nonexistent"), AutomationError);
    // Rows and columns count from 1. The next two lines go one past the last column, 16,384, and
    // one past the last row, 1,048,576.
    EXPECT_THROW(hoja->set("Cells", {I4(0), I4(1)}, Variant("x")), AutomationError);
    EXPECT_THROW(hoja->set("Cells", {I4(1), I4(16385)}, Variant("x")), AutomationError);
    EXPECT_THROW(hoja->set("Cells", {I4(1048577), I4(1)}, Variant("x")), AutomationError);
    EXPECT_THROW(Celda(1, 1)->get("Borders").toObject()->set("Weight", I4(3)), AutomationError);
    EXPECT_THROW(Celda(1, 1)->get("Interior").toObject()->set("Color", I4(-1)), AutomationError);
    EXPECT_THROW(Celda(1, 1)->get("Font").toObject()->set("size", I4(0)), AutomationError);
    // One character over the 32,767 a cell holds.
    EXPECT_THROW(hoja->set("Cells", {I4(1), I4(1)}, Variant(std::string(32768, 'x'))), AutomationError);
    EXPECT_FALSE(app->get("Visible").toBool());
    EXPECT_TRUE(abiertos.empty());
}

// Worksheets are added before or after a sheet of the workbook, or at the end, named "HojaN"
// with a number no sheet has; a name follows the spreadsheet's rules; the file holds the
// sheets in that order with their names and cells.
TEST_F(Servidor, WorksheetsAreAddedWhereAskedAndNamedByTheSpreadsheetsRules) {
    auto libro = app->get("Workbooks", {I4(1)}).toObject();
    auto hojas = libro->get("Worksheets").toObject();
    hoja->set("Name", Variant("Datos"));
    // Without arguments the sheet goes at the end. Its name is Hoja2 although the first sheet, now
    // called Datos, has left Hoja1 free.
    auto alFinal = hojas->call("Add").toObject();
    EXPECT_EQ(alFinal->get("Name").toString(), "Hoja2");
    // The first argument is the sheet to go before, giving Hoja3, Datos, Hoja2.
    auto antes = hojas->call("Add", {Variant(hoja)}).toObject();
    EXPECT_EQ(antes->get("Name").toString(), "Hoja3");
    // An empty first argument leaves the place to the second, the sheet to go after, so this one
    // lands between Datos and Hoja2.
    auto despues = hojas->call("Add", {Variant(), Variant(hoja)}).toObject();
    despues->set("Name", Variant("Datos (2)"));
    EXPECT_EQ(hojas->get("Count").toInt(), 4);
    const std::vector<std::string> orden = {"Hoja3", "Datos", "Datos (2)", "Hoja2"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(libro->get("Worksheets", {I4(i + 1)}).toObject()->get("Name").toString(), orden[i]);

    // In turn: empty, another sheet's name in a different case, three with characters a name may
    // not hold, an apostrophe at either end, and 32 characters, one too many.
    for (const char* malo :
         {"", "datos", "a:b", "a/b", "a[1]", "'a", "a'", "1234567890123456789012345678901x"}) {
        SCOPED_TRACE(malo);
        EXPECT_THROW(alFinal->set("Name", Variant(malo)), AutomationError);
    }
    EXPECT_NO_THROW(alFinal->set("Name", Variant("hoja2")));  // its own name in another case
    // Its two ñ make it 33 bytes long, so the limit has to be counted in characters.
    EXPECT_NO_THROW(alFinal->set("Name", Variant("Año ñ 1234567890123456789012345")));  // 31 characters
    // Before and after cannot both be given, and on the next line a number is no substitute for
    // the sheet object.
    EXPECT_THROW(hojas->call("Add", {Variant(hoja), Variant(hoja)}), AutomationError);
    EXPECT_THROW(hojas->call("Add", {I4(1)}), AutomationError);

    hoja->set("Cells", {I4(1), I4(1)}, Variant("en Datos"));
    despues->set("Cells", {I4(2), I4(1)}, Variant("en Datos (2)"));
    const std::string archivo = Mostrar();
    // The sheet files are numbered by position, not by age: Datos is the oldest sheet but stands
    // second, so its cells are in sheet2.xml.
    EXPECT_EQ(prueba::LeerHoja(archivo, 2)["A1"].valor, "en Datos");
    EXPECT_EQ(prueba::LeerHoja(archivo, 3)["A2"].valor, "en Datos (2)");
    const std::string libroXml = prueba::Miembro(archivo, "xl/workbook.xml");
    std::size_t desde = 0;
    for (const std::string nombre : {"Hoja3", "Datos", "Datos (2)", "Año ñ 1234567890123456789012345"}) {
        const std::size_t p = libroXml.find("<sheet name=\"" + nombre + "\"", desde);
        EXPECT_NE(p, std::string::npos) << nombre;
        // Each search starts where the last name was found, so a name out of order is reported as
        // missing. After a miss the start stays put and the remaining names are still checked.
        desde = p == std::string::npos ? desde : p;
    }
}

// Covers reading back: typed numbers come as numbers, a formula as its own text and not its
// result, and a cell emptied with "" like one never written.
TEST_F(Servidor, CellsKeepWhatWasTyped) {
    hoja->set("Cells", {I4(1), I4(1)}, Variant("12.5"));
    hoja->set("Cells", {I4(1), I4(2)}, Variant("'=x"));
    hoja->set("Cells", {I4(1), I4(3)}, Variant("=1+1"));
    hoja->set("Cells", {I4(1), I4(4)}, I4(7));
    hoja->set("Cells", {I4(1), I4(5)}, Variant("gone"));
    hoja->set("Cells", {I4(1), I4(5)}, Variant(""));
    // Member names as any letter case.
    EXPECT_EQ(hoja->get("CELLS", {I4(1), I4(1)}).toObject()->get("value").toDouble(), 12.5);
    EXPECT_EQ(Celda(1, 2)->get("Value").toString(), "=x");
    EXPECT_EQ(Celda(1, 3)->get("Value").toString(), "=1+1");
    EXPECT_EQ(Celda(1, 4)->get("Value").toDouble(), 7.0);
    EXPECT_TRUE(Celda(1, 5)->get("Value").isEmpty());
    EXPECT_TRUE(Celda(9, 9)->get("Value").isEmpty());
}

// A text must be UTF-8 (bytes that are not would leave the sheet's XML unreadable), and a cell
// holds 32,767 characters counted in UTF-16 units, not bytes; a refused text writes nothing.
TEST_F(Servidor, TextsMustBeUtf8AndFitACellCountedInCharacters) {
    auto repetir = [](const std::string& s, std::size_t n) {
        std::string r;
        for (std::size_t i = 0; i < n; ++i) r += s;
        return r;
    };
    // One é is two bytes and one UTF-16 unit; one emoji is four bytes and two units. So 16,383
    // emoji and an "a" make 32,767 units and fit, while 16,384 emoji make 32,768 and do not.
    const std::string e = "\xC3\xA9", emoji = "\xF0\x9F\x98\x80";
    const struct {
        std::string texto;
        bool aceptado;
    } casos[] = {
        {"caf\xE9", false},
        {"\xC3", false},
        {"\xED\xA0\x80", false},  // a surrogate
        {repetir(e, 20000), true},
        {repetir(e, 32767), true},
        {repetir(e, 32768), false},
        {"'" + repetir(e, 32767), true},  // the apostrophe of a literal is not kept
        {repetir(emoji, 16383) + "a", true},
        {repetir(emoji, 16384), false},
    };
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        // Every case has a row of its own, so a refused text can be seen to leave its cell empty.
        const auto fila = static_cast<std::int32_t>(i + 1);
        if (casos[i].aceptado) {
            hoja->set("Cells", {I4(fila), I4(1)}, Variant(casos[i].texto));
            const std::string kept = casos[i].texto[0] == '\'' ? casos[i].texto.substr(1) : casos[i].texto;
            EXPECT_EQ(Celda(fila, 1)->get("Value").toString(), kept) << i;
        } else {
            EXPECT_THROW(hoja->set("Cells", {I4(fila), I4(1)}, Variant(casos[i].texto)), AutomationError)
                << i;
            EXPECT_TRUE(Celda(fila, 1)->get("Value").isEmpty()) << i;
        }
    }
    // A number format must be UTF-8 as well, not only a cell's text.
    EXPECT_THROW(Celda(1, 2)->set("NumberFormat", Variant("0.0\xE9")), AutomationError);
}

// The file goes in a new folder directly under TMPDIR that only its owner can enter, and showing
// an application already visible opens nothing more.
TEST_F(Servidor, VisibleWritesTheWorkbookInAPrivateFolderOnce) {
    hoja->set("Cells", {I4(1), I4(1)}, Variant("x"));
    const fs::path archivo = Mostrar();
    EXPECT_TRUE(app->get("Visible").toBool());
    EXPECT_EQ(archivo.filename(), "Libro1.xlsx");
    EXPECT_EQ(archivo.parent_path().parent_path(), temporal.Ruta());
    struct stat st {};
    ASSERT_EQ(::stat(archivo.parent_path().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Only the workbook is left in the folder (the writer's scratch files are gone).
    EXPECT_EQ(std::distance(fs::directory_iterator(archivo.parent_path()), fs::directory_iterator()), 1);
    app->set("Visible", Variant(true));
    EXPECT_EQ(abiertos.size(), 1u);
}

// Writes come out of row order, one cell is overwritten, one is emptied and one only formatted.
TEST_F(Servidor, OrderOfWritesDoesNotMatterAndTheLastWriteWins) {
    hoja->set("Cells", {I4(3), I4(2)}, Variant("c"));
    hoja->set("Cells", {I4(1), I4(1)}, Variant("a"));
    hoja->set("Cells", {I4(1), I4(1)}, Variant("a2"));
    hoja->set("Cells", {I4(2), I4(5)}, Variant("b"));
    hoja->set("Cells", {I4(3), I4(1)}, Variant("d"));
    hoja->set("Cells", {I4(2), I4(5)}, Variant(""));
    Celda(2, 3)->get("Font").toObject()->set("Bold", Variant(true));  // formatted, no value
    auto leida = prueba::LeerHoja(Mostrar());
    // A1, C2, A3 and B3. E2 was written and then emptied, so it must not appear at all.
    ASSERT_EQ(leida.size(), 4u);
    EXPECT_EQ(leida["A1"].valor, "a2");
    EXPECT_EQ(leida["A3"].valor, "d");
    EXPECT_EQ(leida["B3"].valor, "c");
    EXPECT_EQ(leida["C2"].tipo, "blank");
    // Style 0 is what a cell without an s attribute reads as, so the bold format did reach the
    // file.
    EXPECT_NE(leida["C2"].estilo, 0);
}

// A sheet whose writes go well past the server's buffer (its log then lives in a scratch file
// with no name): every cell reads back and reaches the file as last written, in order of rows
// or not, with a text longer than the buffer among them, a cell written twice across a buffer's
// edge, and texts short and long (the length kept in the record's header byte or after it).
// Nothing is left in the temporary folder but the workbook's own, nor any descriptor open.
TEST_F(Servidor, ASheetBeyondTheServersBufferKeepsEveryWrite) {
    // Makes a text that can be worked out again from its position. Every third row gets a tail of
    // fila % 40 letters and "<&>", which varies the length and needs escaping in the XML: row 3,
    // column 1 is "f3c1xxx<&>".
    auto texto = [](int fila, int columna) {
        std::string t = "f" + std::to_string(fila) + "c" + std::to_string(columna);
        return fila % 3 ? t : t + std::string(static_cast<std::size_t>(fila % 40), 'x') + "<&>";
    };
    std::string largo;  // 98,301 bytes in 32,767 characters: more than the buffer holds
    for (int i = 0; i < 32767; ++i) largo += "\xE2\x82\xAC";
    constexpr int kFilas = 6000, kColumnas = 3;
    const int filaLarga = 2500, filaDoble = 4000;

    struct Caso {
        const char* orden;
        bool ascendente;
    } casos[] = {{"rows in order", true}, {"rows from the last", false}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.orden);
        // Both passes share the fixture's recorder, and each expects to find exactly one path in
        // it.
        abiertos.clear();
        auto descriptores = [] {
            // The count includes the descriptor that lists the folder, but it does so in both
            // counts, so they can be compared.
            return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
        };
        // Taken before the pass makes its application and compared after the block has released
        // it, so a scratch file left open would show as a difference.
        const auto antes = descriptores();
        {
            ObjectPtr app2 = excel::CrearAplicacion();
            app2->get("Workbooks").toObject()->get("Add", {Variant(std::int16_t{-4167})});
            ObjectPtr h = app2->get("Workbooks", {I4(1)}).toObject()->get("Worksheets", {I4(1)}).toObject();
            for (int i = 0; i < kFilas; ++i) {
                const int fila = caso.ascendente ? i + 1 : kFilas - i;
                for (int c = 1; c <= kColumnas; ++c) {
                    // Written just before the final value of the same cell; "antes" must then be
                    // found neither on reading back nor in the file.
                    if (fila == filaDoble && c == 2) h->set("Cells", {I4(fila), I4(c)}, Variant("antes"));
                    h->set("Cells", {I4(fila), I4(c)},
                           Variant(fila == filaLarga && c == 2 ? largo : texto(fila, c)));
                }
            }
            auto valor = [&](int fila, int columna) {
                return h->get("Cells", {I4(fila), I4(columna)}).toObject()->get("Value").toString();
            };
            // Read while the application is still hidden, so these values come from the server's
            // own store and not from the finished workbook.
            EXPECT_EQ(valor(1, 1), texto(1, 1));
            EXPECT_EQ(valor(filaLarga, 2), largo);
            EXPECT_EQ(valor(filaDoble, 2), texto(filaDoble, 2));
            EXPECT_EQ(valor(kFilas, kColumnas), texto(kFilas, kColumnas));

            app2->set("Visible", Variant(true));
            ASSERT_EQ(abiertos.size(), 1u);
            const std::string xml = prueba::Miembro(abiertos[0], "xl/worksheets/sheet1.xml");
            std::size_t celdas = 0, desde = 0;
            for (int fila = 1; fila <= kFilas; ++fila) {
                for (int c = 1; c <= kColumnas; ++c, ++celdas) {
                    const std::string ref =
                        std::string(1, static_cast<char>('A' + c - 1)) + std::to_string(fila);
                    // Searching on from the previous cell makes the file's order part of the
                    // check: row by row and left to right, even when the rows were written from
                    // 6,000 down to 1. It also spares a search from the start for each of the
                    // 18,000 cells.
                    const std::size_t en = xml.find("<c r=\"" + ref + "\"", desde);
                    ASSERT_NE(en, std::string::npos) << ref;
                    // Skips the three characters of "<t>" to reach the text, which runs up to the
                    // next "</t>".
                    const std::size_t inicio = xml.find("<t>", en) + 3;
                    const std::string esperado = fila == filaLarga && c == 2 ? largo : texto(fila, c);
                    ASSERT_EQ(prueba::DesescaparXml(xml.substr(inicio, xml.find("</t>", inicio) - inicio)),
                              esperado)
                        << ref;
                    desde = en;
                }
            }
            EXPECT_EQ(xml.find("antes"), std::string::npos);
            EXPECT_EQ(celdas, std::size_t{kFilas * kColumnas});
            std::vector<std::string> nombres;
            for (const auto& e : fs::directory_iterator(temporal.Ruta()))
                if (e.path() != fs::path(abiertos[0]).parent_path()) nombres.push_back(e.path().filename());
            // front() is reached only when the check fails, and then there is at least one name.
            EXPECT_TRUE(nombres.empty()) << nombres.front();
            // Cleared away so that the next pass does not take this workbook's folder for a
            // leftover.
            fs::remove_all(fs::path(abiertos[0]).parent_path());
        }
        EXPECT_EQ(descriptores(), antes);
    }
}

// Formats set through the cell's objects must read back and also turn up in the styles and the
// sheet's XML.
TEST_F(Servidor, FormattingReachesTheFile) {
    auto c = Celda(2, 2);
    hoja->set("Cells", {I4(2), I4(2)}, Variant("5"));
    c->get("Interior").toObject()->set("Color", I4(0x0000FF));  // red, as 0x00BBGGRR
    c->get("Font").toObject()->set("Bold", Variant(true));
    // Blue comes first in the number: 0xD77800 is blue D7, green 78, red 00, which the file writes
    // as FF0078D7, opaque and with red first.
    c->get("font").toObject()->set("COLOR", I4(0xD77800));
    c->get("Font").toObject()->set("size", I4(14));
    // This weight must appear as "thick" borders in the styles.
    c->get("Borders").toObject()->set("Weight", I4(4));
    c->set("NumberFormat", Variant("#,##0.000"));
    hoja->get("Cells").toObject()->get("Columns", {I4(2)}).toObject()->set("ColumnWidth", Variant(20.5));
    EXPECT_TRUE(c->get("Font").toObject()->get("Bold").toBool());
    EXPECT_EQ(c->get("Interior").toObject()->get("Color").toInt(), 0x0000FF);
    EXPECT_EQ(c->get("NumberFormat").toString(), "#,##0.000");

    const std::string archivo = Mostrar();
    auto leida = prueba::LeerHoja(archivo);
    EXPECT_EQ(leida["B2"].tipo, "number");
    EXPECT_NE(leida["B2"].estilo, 0);
    const std::string estilos = prueba::Miembro(archivo, "xl/styles.xml");
    for (const char* parte :
         {"<b/>", "<sz val=\"14\"/>", "<color rgb=\"FF0078D7\"/>", "<fgColor rgb=\"FFFF0000\"/>",
          "<left style=\"thick\">", "<top style=\"thick\">", "formatCode=\"#,##0.000\""})
        EXPECT_NE(estilos.find(parte), std::string::npos) << parte;
    const std::string xml = prueba::Miembro(archivo, "xl/worksheets/sheet1.xml");
    // The file's width is a little more than the 20.5 asked for, and only its first digits are
    // compared.
    EXPECT_NE(xml.find("<col min=\"2\" max=\"2\" width=\"21.2"), std::string::npos) << xml;
}

// A failure to write and a failure to open both reach the caller as AutomationError. After a
// failed write nothing has been opened and the application is still hidden.
TEST_F(Servidor, FailuresWhenShowing) {
    hoja->set("Cells", {I4(1), I4(1)}, Variant("x"));
    {
        prueba::EscribirTexto(temporal / "file", "x");
        // A regular file in the place of the temporary folder: no folder can be made under it.
        prueba::Variable malo("TMPDIR", temporal / "file");  // not a folder
        EXPECT_THROW(app->set("Visible", Variant(true)), AutomationError);
        EXPECT_TRUE(abiertos.empty());
        EXPECT_FALSE(app->get("Visible").toBool());
    }
    excel::FijarAbridor([](const std::string&) { throw AutomationError("no opener"); });
    EXPECT_THROW(app->set("Visible", Variant(true)), AutomationError);
}

// A stop asked while the workbook is written gives it up: nothing written, left behind or
// opened, and the application stays hidden; the same workbook is written whole once no stop
// is asked, and a stop asked only once the last cell is past changes nothing.
TEST_F(Servidor, AStopAskedWhileTheWorkbookIsWrittenGivesItUp) {
    for (int fila = 1; fila <= 3000; ++fila)
        for (int columna = 1; columna <= 4; ++columna)
            hoja->set("Cells", {I4(fila), I4(columna)}, Variant("celda " + std::to_string(fila)));
    int preguntas = 0;
    {
        // Says no to the first question and yes to the second, so the writing stops about two
        // thirds of the way through its 12,000 cells.
        const excel::Detencion detencion([&] { return ++preguntas >= 2; });
        EXPECT_THROW(app->set("Visible", Variant(true)), excel::EscrituraDetenida);
    }
    // Once told to stop, the writer does not ask again.
    EXPECT_EQ(preguntas, 2);
    EXPECT_TRUE(abiertos.empty());
    EXPECT_FALSE(app->get("Visible").toBool());
    // Not even the workbook's folder may remain under TMPDIR.
    EXPECT_EQ(std::distance(fs::directory_iterator(temporal.Ruta()), fs::directory_iterator()), 0);
    {
        // 12,000 cells: asked at the 4,096th and the 8,192nd, never after the last.
        preguntas = 0;
        // Would stop at a third question, but that would come at cell 12,288 and there are only
        // 12,000.
        const excel::Detencion detencion([&] { return ++preguntas > 2; });
        const fs::path archivo = Mostrar();
        EXPECT_EQ(preguntas, 2);
        EXPECT_TRUE(fs::exists(archivo));
    }
    // With both Detencion objects out of scope, no stop is asked any more.
    EXPECT_FALSE(excel::Detencion::Pedida());
}

// Puts a small script in the place of xdg-open and checks that it gets the path, that it is no
// child of this process, and that a missing program is reported.
TEST(AbrirConProgramaPredeterminado, StartsXdgOpenDetached) {
    prueba::Carpeta carpeta;
    fs::create_directories(carpeta.Ruta() / "bin");
    const std::string marca = carpeta / "opened";
    // The script writes under another name and then renames, so the wait below cannot see the mark
    // before its text is complete.
    prueba::EscribirTexto(carpeta / "bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + marca +
                                                        ".tmp'\nmv '" + marca + ".tmp' '" + marca + "'\n");
    fs::permissions(carpeta.Ruta() / "bin/xdg-open", fs::perms::owner_all);
    prueba::Variable path("PATH", (carpeta / "bin") + ":/usr/bin:/bin");

    excel::AbrirConProgramaPredeterminado("/some/Libro1.xlsx");
    // Nothing of ours is left to reap: the opener is not our child.
    errno = 0;
    // With no children at all, waitpid fails with ECHILD. A child still running would give 0, and
    // an ended one its process number.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The opener runs on its own, so its mark is waited for, up to 500 times 10 ms, or 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(marca); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(prueba::LeerTexto(marca), "/some/Libro1.xlsx");

    // Although the opener is started detached, failing to find it must still reach the caller, in
    // an error that names the program.
    prueba::Variable sinPrograma("PATH", carpeta / "nothing-here");
    try {
        excel::AbrirConProgramaPredeterminado("/some/Libro1.xlsx");
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("xdg-open"), std::string::npos) << e.what();
    }
}

// A spreadsheet program reads the file as written: LibreOffice converts it to CSV.
TEST_F(Servidor, LibreOfficeReadsTheWorkbook) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    // Picked for what a CSV shows: the apostrophe keeps =SUM(A1) as text, a comma and quotes need
    // quoting, ñandú tests the encoding, and 1e3 comes out as 1000 because it was stored as a
    // number.
    const std::vector<std::vector<std::string>> filas = {{"Id", "Texto", "Importe"},
                                                         {"1", "'=SUM(A1)", "1234.5"},
                                                         {"2", "a,b \"c\"", "-3"},
                                                         {"3", "ñandú", "1e3"}};
    for (std::size_t f = 0; f < filas.size(); ++f)
        for (std::size_t c = 0; c < filas[f].size(); ++c)
            hoja->set("Cells", {I4(static_cast<int>(f + 1)), I4(static_cast<int>(c + 1))},
                      Variant(filas[f][c]));
    const std::string archivo = Mostrar();
    const std::string salida = temporal / "csv";
    // The profile folder lies in the test's own folder, so the user's settings play no part. If
    // the time limit runs out, timeout ends with a status other than 0 and the check below fails.
    const std::string orden =
        "timeout 120 soffice -env:UserInstallation=file://" + (temporal / "perfil") +
        " --headless --convert-to csv:\"Text - txt - csv (StarCalc)\":44,34,76 --outdir '" + salida + "' '" +
        archivo + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(orden.c_str()), 0);
    // The converter names its output after the workbook, hence Libro1.csv.
    EXPECT_EQ(prueba::LeerTexto(salida + "/Libro1.csv"),
              "Id,Texto,Importe\n1,=SUM(A1),1234.5\n2,\"a,b \"\"c\"\"\",-3\n3,ñandú,1000\n");
}
