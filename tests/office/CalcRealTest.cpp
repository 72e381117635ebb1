// The Calc writer against a real, headless LibreOffice: the document read back over UNO.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EntornoOffice.h"
#include "export/OOoTools.h"
#include "export/PlanillaCalculo.h"
#include "export/Registro.h"
#include "platform/office/Office.h"
#include "settings/EntornoPrueba.h"
#include "shared/TablaResultados.h"

using automation::AutomationError;
using automation::ObjectPtr;
using automation::Variant;

namespace {

// What a cell's Type answers (the suite's CellContentType).
enum Contenido { Vacio = 0, Valor = 1, Texto = 2, Formula = 3 };

class CalcReal : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIERE_OFFICE();
        prueba::AjustesDePrueba();
        oootools::Desconectar(false);
    }
    void TearDown() override { oootools::Desconectar(false); }
    prueba::RegistroPrueba registro;
};

TablaResultados Tabla(const std::vector<std::string>& columnas,
                      const std::vector<std::vector<std::string>>& filas) {
    TablaResultados t;
    for (const auto& c : columnas) t.AddColumn(c, 80);
    for (const auto& f : filas) {
        t.AddRow(f.at(0));
        for (std::size_t i = 1; i < f.size(); ++i) t.AddSubItem(f[i]);
    }
    return t;
}

std::optional<int> Entero(const std::string& t) {
    std::size_t i = t.find_first_not_of(' ');
    if (i == std::string::npos) return std::nullopt;
    std::size_t fin = 0;
    try {
        long long n = std::stoll(t.substr(i), &fin);
        if (fin != t.size() - i || t.find_first_not_of("+-0123456789 ") != std::string::npos)
            return std::nullopt;
        if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
        return static_cast<int>(n);
    } catch (...) {
        return std::nullopt;
    }
}

// Waits until no process of the office we started runs any more.
bool SinProceso() {
    for (int i = 0; i < 500 && office::ProcesoIniciado() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return office::ProcesoIniciado() == 0;
}

// Passes every call on to the real object and wraps what comes back; before the call
// numbered `limite` it runs `antes` (so a test can kill the office in the middle).
class Espia : public automation::Object {
public:
    struct Cuenta {
        int llamadas = 0;
        int limite = -1;
        std::function<void()> antes;
    };
    Espia(ObjectPtr real, std::shared_ptr<Cuenta> cuenta)
        : real_(std::move(real)), cuenta_(std::move(cuenta)) {}

    Variant get(const std::string& m, const automation::Args& a) override {
        Contar();
        return Envolver(real_->get(m, Desenvolver(a)));
    }
    void set(const std::string& m, const automation::Args& a, const Variant& v) override {
        Contar();
        real_->set(m, Desenvolver(a), Desenvolver(v));
    }
    Variant call(const std::string& m, const automation::Args& a) override {
        Contar();
        return Envolver(real_->call(m, Desenvolver(a)));
    }

private:
    void Contar() {
        if (++cuenta_->llamadas == cuenta_->limite && cuenta_->antes) cuenta_->antes();
    }
    Variant Envolver(const Variant& v) {
        if (v.type() == Variant::Type::Object && v.toObject())
            return Variant(ObjectPtr(std::make_shared<Espia>(v.toObject(), cuenta_)));
        return v;
    }
    static Variant Desenvolver(const Variant& v) {
        if (v.type() == Variant::Type::Object)
            if (auto* e = dynamic_cast<Espia*>(v.toObject().get())) return Variant(e->real_);
        return v;
    }
    static automation::Args Desenvolver(const automation::Args& a) {
        automation::Args r;
        for (const auto& v : a) r.push_back(Desenvolver(v));
        return r;
    }
    ObjectPtr real_;
    std::shared_ptr<Cuenta> cuenta_;
};

}  // namespace

TEST_F(CalcReal, AnExportReadsBackWithNumbersAsValuesAndTextsAsTexts) {
    TablaResultados lista =
        Tabla({"Nombre", "Codigo", "Importe", "Nota"}, {
                                                           {"Ana", "007", "3.5", "12/25/2024"},
                                                           {"Luis", "-15", " 12", "12 "},
                                                           {"Eva", "1e5", "2147483648", "$1F"},
                                                           {"0x1F", "", "2147483647", "año ñ €"},
                                                       });
    TCeldas celdas;
    celdas.CargarDesdeLista(lista);
    {
        TCelda& f = celdas.Agregar();
        f.columna = 4, f.fila = 1, f.valor = "x", f.formula = "=1+1";
        TCelda& b = celdas.Agregar();
        b.columna = 4, b.fila = 2, b.valor = "borde", b.bordeIzquierdo = true;
    }

    celdas.ExportarCalc();
    EXPECT_FALSE(oootools::Conectado());

    ObjectPtr doc = prueba::DocumentoActual();
    ASSERT_TRUE(doc);
    // The header row holds the captions.
    const char* cabecera[] = {"Nombre", "Codigo", "Importe", "Nota"};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(prueba::CeldaDe(doc, c, 0)->get("String").toString(), cabecera[c]);
    // Every loaded cell: whole numbers as values, everything else as the same text.
    TCelda celda;
    for (std::size_t i = 0; i + 2 < celdas.Count(); ++i) {
        celdas.Leer(i, celda);
        SCOPED_TRACE("\"" + celda.valor + "\"");
        ObjectPtr leida = prueba::CeldaDe(doc, celda.columna, celda.fila);
        if (auto n = Entero(celda.valor)) {
            EXPECT_EQ(leida->get("Type").toInt(), Valor);
            EXPECT_EQ(leida->get("Value").toDouble(), *n);
        } else {
            EXPECT_EQ(leida->get("Type").toInt(), celda.valor.empty() ? Vacio : Texto);
            EXPECT_EQ(leida->get("String").toString(), celda.valor);
        }
    }
    // Spot checks of the rule.
    EXPECT_EQ(prueba::CeldaDe(doc, 1, 1)->get("Value").toDouble(), 7.0);
    EXPECT_EQ(prueba::CeldaDe(doc, 1, 2)->get("Value").toDouble(), -15.0);
    EXPECT_EQ(prueba::CeldaDe(doc, 2, 2)->get("Value").toDouble(), 12.0);
    EXPECT_EQ(prueba::CeldaDe(doc, 3, 2)->get("Type").toInt(), Texto);
    EXPECT_EQ(prueba::CeldaDe(doc, 3, 4)->get("String").toString(), "año ñ €");

    ObjectPtr formula = prueba::CeldaDe(doc, 4, 1);
    EXPECT_EQ(formula->get("Type").toInt(), Formula);
    EXPECT_EQ(formula->get("Formula").toString(), "=1+1");
    EXPECT_EQ(formula->get("Value").toDouble(), 2.0);

    ObjectPtr conBorde = prueba::CeldaDe(doc, 4, 2);
    ObjectPtr izquierdo = conBorde->get("LeftBorder").toObject();
    EXPECT_GT(izquierdo->get("OuterLineWidth").toInt(), 0);
    EXPECT_EQ(izquierdo->get("Color").toInt(), 0);
    for (const char* otro : {"TopBorder", "BottomBorder", "RightBorder"})
        EXPECT_EQ(conBorde->get(otro).toObject()->get("OuterLineWidth").toInt(), 0) << otro;
    EXPECT_EQ(prueba::CeldaDe(doc, 0, 1)->get("LeftBorder").toObject()->get("OuterLineWidth").toInt(), 0);
    prueba::Cerrar(doc);
}

TEST_F(CalcReal, AStoppedExportLeavesTheRowsWrittenSoFarInTheDocumentOpenForTheUser) {
    // Rows 1 to 3000 of two columns; another thread asks the export to stop once it writes
    // row 40, as Esc in the window does.
    constexpr int kFilas = 3000;
    TablaResultados lista;
    lista.AddColumn("Id", 80);
    lista.AddColumn("Texto", 80);
    for (int r = 1; r <= kFilas; ++r) {
        lista.AddRow(std::to_string(r));
        lista.AddSubItem("fila " + std::to_string(r));
    }
    TCeldas celdas;
    celdas.CargarDesdeLista(lista);
    TCeldas::Avance avance;
    celdas.SetAvance(&avance);
    std::atomic<bool> terminada{false};
    std::thread vigia([&] {
        while (!terminada.load() && avance.fila.load() < 40)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        avance.cancelar.store(true);
    });
    celdas.ExportarCalc();
    terminada.store(true);
    vigia.join();
    EXPECT_TRUE(celdas.Cancelada());
    EXPECT_FALSE(oootools::Conectado());

    ObjectPtr doc = prueba::DocumentoActual();
    ASSERT_TRUE(doc);
    EXPECT_EQ(prueba::CeldaDe(doc, 1, 0)->get("String").toString(), "Texto");
    // The cells written lie in order, each as the list holds it, up to the first one left
    // empty: from there on the sheet is empty.
    int fila = 1, columna = 0;
    for (; fila <= kFilas; ++fila) {
        ObjectPtr id = prueba::CeldaDe(doc, 0, fila);
        if (id->get("Type").toInt() == Vacio) break;
        ASSERT_EQ(id->get("Value").toDouble(), fila);
        ObjectPtr texto = prueba::CeldaDe(doc, 1, fila);
        if (texto->get("Type").toInt() == Vacio) {
            columna = 1;
            break;
        }
        ASSERT_EQ(texto->get("String").toString(), "fila " + std::to_string(fila));
    }
    EXPECT_GE(fila, 40);
    EXPECT_LT(fila, kFilas);
    for (int r = fila; r < fila + 3; ++r)
        for (int c = r == fila ? columna : 0; c < 2; ++c)
            EXPECT_EQ(prueba::CeldaDe(doc, c, r)->get("Type").toInt(), Vacio) << r << ", " << c;
    prueba::Cerrar(doc);
}

TEST_F(CalcReal, ColoursReadBackAsTheSameColours) {
    // The cell model holds colours as 0x00BBGGRR; the suite answers 0x00RRGGBB.
    TCeldas celdas;
    TCelda& rojo = celdas.Agregar();
    rojo.valor = "rojo", rojo.colorFondo = 0x0000FF;
    TCelda& azul = celdas.Agregar();
    azul.fila = 1, azul.valor = "azul", azul.colorFondo = 0xFF0000;
    TCelda& sistema = celdas.Agregar();  // the window colour, white
    sistema.fila = 2, sistema.valor = "ventana", sistema.colorFondo = 0x80000005;
    TCelda& borde = celdas.Agregar();
    borde.fila = 3, borde.valor = "borde", borde.colorBorde = 0x0000FF, borde.bordeIzquierdo = true;

    celdas.ExportarCalc();

    ObjectPtr doc = prueba::DocumentoActual();
    ASSERT_TRUE(doc);
    EXPECT_EQ(prueba::CeldaDe(doc, 0, 0)->get("CellBackColor").toInt(), 0xFF0000);
    EXPECT_EQ(prueba::CeldaDe(doc, 0, 1)->get("CellBackColor").toInt(), 0x0000FF);
    EXPECT_EQ(prueba::CeldaDe(doc, 0, 2)->get("CellBackColor").toInt(), 0xFFFFFF);
    EXPECT_EQ(prueba::CeldaDe(doc, 0, 3)->get("LeftBorder").toObject()->get("Color").toInt(), 0xFF0000);
    prueba::Cerrar(doc);
}

TEST_F(CalcReal, ASheetPastTheDocumentsSheetsFailsAndTheConnectionStaysForTheNextExport) {
    TCeldas celdas;
    celdas.Agregar().valor = "antes";
    TCelda& lejos = celdas.Agregar();
    lejos.hoja = 7, lejos.valor = "x";
    try {
        celdas.ExportarCalc();
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("getByIndex"), std::string::npos) << m;
        EXPECT_NE(m.find("IndexOutOfBoundsException"), std::string::npos) << m;
    }
    EXPECT_TRUE(oootools::Conectado());
    int pid = office::ProcesoIniciado();
    EXPECT_NE(pid, 0);

    ObjectPtr doc = prueba::DocumentoActual();
    EXPECT_EQ(prueba::CeldaDe(doc, 0, 0)->get("String").toString(), "antes")
        << "cells before the failure stay";
    prueba::Cerrar(doc);

    TCeldas otra;
    otra.Agregar().valor = "despues";
    otra.ExportarCalc();
    EXPECT_EQ(office::ProcesoIniciado(), pid);
    doc = prueba::DocumentoActual();
    EXPECT_EQ(prueba::CeldaDe(doc, 0, 0)->get("String").toString(), "despues");
    prueba::Cerrar(doc);
}

TEST_F(CalcReal, AnOfficeKilledInTheMiddleIsReportedAndTheNextExportStartsAnother) {
    // Make sure our office runs, then export through a spy that kills it on the 8th call.
    prueba::Cerrar(prueba::DocumentoActual());
    int pid = office::ProcesoIniciado();
    ASSERT_NE(pid, 0);
    auto cuenta = std::make_shared<Espia::Cuenta>();
    cuenta->limite = 8;
    cuenta->antes = [pid] {
        ::kill(-pid, SIGKILL);
        SinProceso();
    };
    registro->add(
        kProgIdOffice, [] { return true; },
        [cuenta] { return ObjectPtr(std::make_shared<Espia>(office::CreateServiceManager(), cuenta)); });

    TCeldas celdas;
    for (int i = 0; i < 5; ++i) celdas.Agregar().valor = std::to_string(i);
    EXPECT_THROW(celdas.ExportarCalc(), AutomationError);
    EXPECT_GE(cuenta->llamadas, 8);
    EXPECT_TRUE(SinProceso()) << "no process of the killed office is left";

    prueba::AjustesDePrueba();
    TCeldas otra;
    otra.Agregar().valor = "otra vez";
    otra.ExportarCalc();
    EXPECT_NE(office::ProcesoIniciado(), 0);
    EXPECT_NE(office::ProcesoIniciado(), pid);
    ObjectPtr doc = prueba::DocumentoActual();
    EXPECT_EQ(prueba::CeldaDe(doc, 0, 0)->get("String").toString(), "otra vez");
    prueba::Cerrar(doc);
}

// The state letter of a process in /proc ('Z' for a zombie), or 0 when there is no such process.
char EstadoDe(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string linea;
    if (!std::getline(f, linea)) return 0;
    const std::size_t cierre = linea.rfind(')');
    return cierre != std::string::npos && cierre + 2 < linea.size() ? linea[cierre + 2] : 0;
}

// The user closes the office (File > Exit: the desktop's terminate) after an export. Its
// launcher, our child, is reaped as soon as it ends (no zombie until the next export), and the
// next export starts a new office and opens its document there.
TEST_F(CalcReal, AnOfficeTheUserClosedIsReapedAndTheNextExportStartsAnother) {
    auto exportar = [](const std::string& valor) {
        TCeldas celdas;
        celdas.Agregar().valor = valor;
        celdas.ExportarCalc();
        ObjectPtr doc = prueba::DocumentoActual();
        ASSERT_TRUE(doc);
        EXPECT_EQ(prueba::CeldaDe(doc, 0, 0)->get("String").toString(), valor);
        prueba::Cerrar(doc);
    };

    exportar("primera");
    const int primera = office::ProcesoIniciado();
    ASSERT_NE(primera, 0);
    {
        prueba::Suite suite;
        try {
            suite.escritorio->call("terminate");
        } catch (const AutomationError&) {
            // the office may be gone before it answers
        }
    }
    // Its processes end; the launcher is not left a zombie of ours meanwhile.
    char estado = 'Z';
    for (int i = 0; i < 500 && (estado = EstadoDe(primera)) != 0 && estado != 'X'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(estado == 0 || estado == 'X') << "the launcher of the closed office is left as " << estado;

    exportar("despues");
    EXPECT_NE(office::ProcesoIniciado(), 0);
    EXPECT_NE(office::ProcesoIniciado(), primera);
}

// Bytes that are not UTF-8 in a list text ("café" in Latin-1 and a cut "€") reach the
// document as the list shows them: one replacement character per byte that begins no
// character (the office's own decoding would give one per broken sequence).
TEST_F(CalcReal, ATextThatIsNotUtf8ArrivesAsTheListShowsIt) {
    TCeldas celdas;
    celdas.CargarDesdeLista(
        Tabla({"Id", "Nombre"}, {{"1", "uno"}, {"2", "caf\xE9 \xE2\x82!"}, {"3", "tres"}}));
    celdas.ExportarCalc();
    ObjectPtr doc = prueba::DocumentoActual();
    ASSERT_TRUE(doc);
    EXPECT_EQ(prueba::CeldaDe(doc, 1, 2)->get("String").toString(),
              "caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD!");
    EXPECT_EQ(prueba::CeldaDe(doc, 1, 3)->get("String").toString(), "tres");
    prueba::Cerrar(doc);
}

// Cells beyond the rows or columns of a sheet are left out, the cells that fit (also those
// after them) arrive, and once the document is filled the user reads what was left out.
TEST_F(CalcReal, CellsBeyondTheSheetAreLeftOutAndTheUserIsTold) {
    prueba::Mensajes mensajes;
    std::int32_t filas = 0, columnas = 0;
    {
        prueba::Suite suite;
        ObjectPtr vacio = suite.escritorio
                              ->call("loadComponentFromURL", {"private:factory/scalc", "_blank",
                                                              std::int32_t(0), oootools::PropiedadesVacias()})
                              .toObject();
        ObjectPtr hoja = vacio->get("Sheets").toObject()->call("getByIndex", {std::int32_t(0)}).toObject();
        filas = hoja->call("getRows").toObject()->call("getCount").toInt();
        columnas = hoja->call("getColumns").toObject()->call("getCount").toInt();
        prueba::Cerrar(vacio);
    }
    ASSERT_EQ(filas, 1048576);
    ASSERT_TRUE(columnas == 1024 || columnas == 16384) << columnas;

    TCeldas celdas;
    auto poner = [&](std::int32_t columna, std::int32_t fila, const char* valor) {
        TCelda& c = celdas.Agregar();
        c.columna = columna, c.fila = fila, c.valor = valor;
    };
    poner(0, 0, "titulo");
    poner(columnas - 1, 1, "ultima columna");
    poner(columnas, 1, "fuera");
    poner(columnas + 5, 2, "fuera");
    poner(0, filas - 1, "ultima fila");
    poner(0, filas, "fuera");
    poner(1, 2, "sigue");
    celdas.ExportarCalc();

    ObjectPtr doc = prueba::DocumentoActual();
    ASSERT_TRUE(doc);
    EXPECT_EQ(prueba::CeldaDe(doc, 0, 0)->get("String").toString(), "titulo");
    EXPECT_EQ(prueba::CeldaDe(doc, columnas - 1, 1)->get("String").toString(), "ultima columna");
    EXPECT_EQ(prueba::CeldaDe(doc, 0, filas - 1)->get("String").toString(), "ultima fila");
    EXPECT_EQ(prueba::CeldaDe(doc, 1, 2)->get("String").toString(), "sigue");
    prueba::Cerrar(doc);
    const std::string columnasTexto = columnas == 1024 ? "1.024" : "16.384";
    EXPECT_EQ(mensajes.mensajes,
              std::vector<std::string>{
                  "La hoja admite 1.048.576 filas, contando la de títulos: quedó fuera 1 fila de "
                  "la lista.\nLa hoja admite " +
                  columnasTexto + " columnas: quedaron fuera 2 columnas de la lista."});
}

// A list longer than a sheet goes on into further sheets of the same document, named after
// the first with the part's number, each beginning with the header row; the user is told.
// Sheets of 10 rows (header included) keep the list small.
TEST_F(CalcReal, AListLongerThanASheetGoesOnIntoFurtherSheetsEachWithTheHeader) {
    const FilasPorHojaDePrueba diez(10);
    prueba::Mensajes mensajes;
    std::vector<std::vector<std::string>> filas;
    for (int r = 1; r <= 23; ++r) filas.push_back({std::to_string(r), "fila " + std::to_string(r)});
    TCeldas celdas;
    celdas.CargarDesdeLista(Tabla({"Id", "Texto"}, filas));
    celdas.ExportarCalc();

    ObjectPtr doc = prueba::DocumentoActual();
    ASSERT_TRUE(doc);
    ObjectPtr hojas = doc->get("Sheets").toObject();
    ASSERT_EQ(hojas->call("getCount").toInt(), 3);
    const auto hoja = [&](int n) { return hojas->call("getByIndex", {std::int32_t(n)}).toObject(); };
    const std::string primera = hoja(0)->call("getName").toString();
    EXPECT_EQ(hoja(1)->call("getName").toString(), primera + " (2)");
    EXPECT_EQ(hoja(2)->call("getName").toString(), primera + " (3)");
    int siguiente = 1;
    for (int h = 0; h < 3; ++h) {
        SCOPED_TRACE(h);
        const auto celda = [&](int c, int f) {
            return hoja(h)->call("getCellByPosition", {std::int32_t(c), std::int32_t(f)}).toObject();
        };
        EXPECT_EQ(celda(0, 0)->get("String").toString(), "Id");
        EXPECT_EQ(celda(1, 0)->get("String").toString(), "Texto");
        const int enHoja = h < 2 ? 9 : 5;
        for (int f = 1; f <= enHoja; ++f, ++siguiente) {
            EXPECT_EQ(celda(0, f)->get("Value").toDouble(), siguiente) << f;
            EXPECT_EQ(celda(1, f)->get("String").toString(), "fila " + std::to_string(siguiente)) << f;
        }
        EXPECT_EQ(celda(0, enHoja + 1)->get("Type").toInt(), Vacio);
    }
    EXPECT_EQ(siguiente, 24);
    prueba::Cerrar(doc);
    EXPECT_EQ(
        mensajes.mensajes,
        std::vector<std::string>{"La lista no cabe en una hoja, que admite 10 filas contando la de títulos: "
                                 "siguió en 3 hojas del mismo libro, cada una con la fila de títulos."});
}

// The user closes the office (the desktop's terminate) and exports again at once, while that
// office is still shutting down: the export does not fail on the closing office's disposed
// objects but opens its document in a new office. Done a few times, since the closing office
// answers for a moment only.
TEST_F(CalcReal, AnExportRightAfterTheUserClosedTheOfficeOpensInANewOne) {
    const auto exportar = [](const std::string& valor) {
        TCeldas celdas;
        celdas.Agregar().valor = valor;
        celdas.ExportarCalc();
        ObjectPtr doc = prueba::DocumentoActual();
        ASSERT_TRUE(doc);
        EXPECT_EQ(prueba::CeldaDe(doc, 0, 0)->get("String").toString(), valor);
    };
    exportar("primera");
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        SCOPED_TRACE(vuelta);
        const int antes = office::ProcesoIniciado();
        ASSERT_NE(antes, 0);
        {
            prueba::Suite suite;
            try {
                suite.escritorio->call("terminate");
            } catch (const AutomationError&) {
                // the office may be gone before it answers
            }
        }
        ASSERT_NO_THROW(exportar("otra " + std::to_string(vuelta)));
        EXPECT_NE(office::ProcesoIniciado(), 0);
        EXPECT_NE(office::ProcesoIniciado(), antes);
    }
    prueba::Cerrar(prueba::DocumentoActual());
}
