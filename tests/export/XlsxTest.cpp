#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "export/FechaCorta.h"
#include "export/PlanillaCalculo.h"
#include "export/Registro.h"
#include "export/Servidores.h"
#include "platform/excel/Excel.h"
#include "platform_excel/LeerXlsx.h"
#include "settings/EntornoPrueba.h"
#include "shared/TablaResultados.h"

// The export of a real result list through our spreadsheet server, read back from the file.
TEST(ExportarAXlsx, TheListArrivesInTheWorkbook) {
    prueba::Carpeta temporal;
    prueba::Variable tmpdir("TMPDIR", temporal.Ruta().string());
    prueba::Mensajes mensajes;
    prueba::RegistroPrueba registro;
    RegistrarServidores();
    ASSERT_TRUE(registro->known(kProgIdExcel));
    std::vector<std::string> abiertos;
    excel::FijarAbridor([&](const std::string& archivo) { abiertos.push_back(archivo); });
    FijarFormatoFecha(FormatoFechaCorta{FormatoFechaCorta::Orden::DiaMesAnio, '/'});

    TablaResultados t;
    for (const char* c : {"Id", "Nombre", "Importe", "Expr", "Fecha", "Codigo"}) t.AddColumn(c, 60);
    const std::vector<std::vector<std::string>> filas = {
        {"1", "Ana", "1234.50", "=SUM(A1)", "25/12/2024", "00123"},
        {"2", "a=b", "-3", "'quoted", "31/02/2024", "12345678901234567890"},
        {"3", "<&>\"", "1e3", "=", "", "+5"},
        {"=1+1", "short row"},
    };
    for (const auto& f : filas) {
        t.AddRow(f[0]);
        for (std::size_t i = 1; i < f.size(); ++i) t.AddSubItem(f[i]);
    }
    TCeldas celdas;
    celdas.CargarDesdeLista(t);
    celdas.Exportar();
    FijarFormatoFecha(std::nullopt);
    excel::FijarAbridor(nullptr);

    ASSERT_EQ(abiertos.size(), 1u);
    const std::filesystem::path archivo = abiertos[0];
    EXPECT_EQ(archivo.filename(), "Libro1.xlsx");
    EXPECT_EQ(archivo.parent_path().parent_path(), temporal.Ruta());
    struct stat st {};
    ASSERT_EQ(::stat(archivo.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(mensajes.cursor, interfaz::Cursor::Default);

    auto hoja = prueba::LeerHoja(archivo.string());
    struct Esperada {
        const char* ref;
        const char* tipo;
        const char* valor;
    } esperadas[] = {
        {"A1", "text", "Id"},        {"B1", "text", "Nombre"},     {"C1", "text", "Importe"},
        {"D1", "text", "Expr"},      {"E1", "text", "Fecha"},      {"F1", "text", "Codigo"},
        {"A2", "number", "1"},       {"B2", "text", "Ana"},        {"C2", "number", "1234.5"},
        {"D2", "text", "=SUM(A1)"},  {"E2", "text", "12/25/2024"}, {"F2", "text", "00123"},
        {"A3", "number", "2"},       {"B3", "text", "a=b"},        {"C3", "number", "-3"},
        {"D3", "text", "'quoted"},   {"E3", "text", "31/02/2024"}, {"F3", "text", "12345678901234567890"},
        {"A4", "number", "3"},       {"B4", "text", "<&>\""},      {"C4", "number", "1000"},
        {"D4", "text", "="},         {"F4", "text", "+5"},         {"A5", "text", "=1+1"},
        {"B5", "text", "short row"},
    };
    for (const auto& e : esperadas) {
        ASSERT_TRUE(hoja.count(e.ref)) << e.ref;
        EXPECT_EQ(hoja[e.ref].tipo, e.tipo) << e.ref;
        EXPECT_EQ(hoja[e.ref].valor, e.valor) << e.ref;
    }
    // Empty texts leave the cell empty; nothing else is in the sheet.
    EXPECT_EQ(hoja.size(), std::size(esperadas));
}

namespace {

// The spreadsheet server registered, its workbooks written under a private TMPDIR and the
// opening of each recorded in the same log as the message boxes (to see their order).
class ExportarXlsx : public ::testing::Test {
protected:
    ExportarXlsx() {
        RegistrarServidores();
        excel::FijarAbridor([this](const std::string& archivo) {
            abiertos.push_back(archivo);
            registro.push_back("open " + archivo);
        });
    }
    ~ExportarXlsx() override { excel::FijarAbridor(nullptr); }

    // Loads the list, exports it to the server and answers the one workbook it opened.
    std::string Exportar(const TablaResultados& lista) {
        TCeldas celdas;
        celdas.CargarDesdeLista(lista);
        celdas.ExportarExcel();
        if (abiertos.size() != 1) throw std::runtime_error("expected one workbook opened");
        return abiertos[0];
    }

    prueba::Carpeta temporal;
    prueba::Variable tmpdir{"TMPDIR", temporal.Ruta().string()};
    std::vector<std::string> registro;
    prueba::Mensajes mensajes{&registro};
    prueba::RegistroPrueba registroProgramas;
    std::vector<std::string> abiertos;
};

// A list of one caption column and one sub-item column.
TablaResultados DosColumnas(const std::vector<std::pair<std::string, std::string>>& filas) {
    TablaResultados t;
    t.AddColumn("Clave", 60);
    t.AddColumn("Valor", 60);
    for (const auto& [clave, valor] : filas) {
        t.AddRow(clave);
        t.AddSubItem(valor);
    }
    return t;
}

std::string Repetir(const std::string& s, std::size_t veces) {
    std::string r;
    r.reserve(s.size() * veces);
    for (std::size_t i = 0; i < veces; ++i) r += s;
    return r;
}

// Where `texto` occurs in `xml` (counted).
std::size_t Ocurrencias(const std::string& xml, const std::string& texto) {
    std::size_t n = 0;
    for (std::size_t p = xml.find(texto); p != std::string::npos; p = xml.find(texto, p + texto.size())) ++n;
    return n;
}

// The text of an inline-string cell of a sheet's XML, found by plain search (texts of tens of
// thousands of characters are beyond the regular expressions of prueba::LeerHoja).
std::optional<std::string> TextoEn(const std::string& xml, const std::string& ref) {
    const std::size_t celda = xml.find("<c r=\"" + ref + "\"");
    if (celda == std::string::npos) return std::nullopt;
    const std::size_t fin = xml.find("</c>", celda);
    const std::size_t t = xml.find("<t", celda);
    if (fin == std::string::npos || t == std::string::npos || t > fin ||
        xml.substr(celda, t - celda).find("t=\"inlineStr\"") == std::string::npos)
        return std::nullopt;
    const std::size_t inicio = xml.find('>', t) + 1;
    return prueba::DesescaparXml(xml.substr(inicio, xml.find("</t>", inicio) - inicio));
}

}  // namespace

// The names of a workbook's sheets, in order, as its workbook part lists them.
std::vector<std::string> NombresDeHojas(const std::string& archivo) {
    const std::string xml = prueba::Miembro(archivo, "xl/workbook.xml");
    std::vector<std::string> nombres;
    for (std::size_t p = xml.find("<sheet name=\""); p != std::string::npos;
         p = xml.find("<sheet name=\"", p + 1)) {
        const std::size_t inicio = p + 13;
        nombres.push_back(prueba::DesescaparXml(xml.substr(inicio, xml.find('"', inicio) - inicio)));
    }
    return nombres;
}

// A list longer than a sheet goes on into further sheets of the same workbook, each beginning
// with the header row, its rows in order with none left out or repeated; the user is told how
// many sheets it took. Sheets of 10 rows (header included) keep the lists small.
TEST_F(ExportarXlsx, AListLongerThanASheetGoesOnIntoFurtherSheetsEachWithTheHeader) {
    const FilasPorHojaDePrueba diez(10);
    const struct {
        int filas;
        std::vector<int> enHoja;  // the list's rows each sheet holds
    } casos[] = {
        {0, {0}}, {9, {9}}, {10, {9, 1}}, {18, {9, 9}}, {23, {9, 9, 5}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.filas);
        abiertos.clear();
        mensajes.mensajes.clear();
        std::vector<std::pair<std::string, std::string>> filas;
        for (int r = 1; r <= caso.filas; ++r)
            filas.emplace_back(std::to_string(r), "fila " + std::to_string(r));
        const std::string archivo = Exportar(DosColumnas(filas));

        std::vector<std::string> nombres = {"Hoja1"};
        for (std::size_t h = 2; h <= caso.enHoja.size(); ++h)
            nombres.push_back("Hoja1 (" + std::to_string(h) + ")");
        EXPECT_EQ(NombresDeHojas(archivo), nombres);
        int siguiente = 1;
        for (std::size_t h = 0; h < caso.enHoja.size(); ++h) {
            SCOPED_TRACE(nombres[h]);
            auto hoja = prueba::LeerHoja(archivo, static_cast<int>(h + 1));
            EXPECT_EQ(hoja["A1"].valor, "Clave");
            EXPECT_EQ(hoja["B1"].valor, "Valor");
            for (int r = 0; r < caso.enHoja[h]; ++r, ++siguiente) {
                const std::string fila = std::to_string(r + 2);
                EXPECT_EQ(hoja["A" + fila].valor, std::to_string(siguiente)) << fila;
                EXPECT_EQ(hoja["B" + fila].valor, "fila " + std::to_string(siguiente)) << fila;
            }
            EXPECT_EQ(hoja.size(), 2u * static_cast<std::size_t>(caso.enHoja[h] + 1)) << "nothing else";
        }
        EXPECT_EQ(siguiente, caso.filas + 1);
        if (caso.enHoja.size() == 1)
            EXPECT_TRUE(mensajes.mensajes.empty());
        else
            EXPECT_EQ(
                mensajes.mensajes,
                std::vector<std::string>{"La lista no cabe en una hoja, que admite 10 filas contando la de "
                                         "títulos: siguió en " +
                                         std::to_string(caso.enHoja.size()) +
                                         " hojas del mismo libro, cada una con la fila de títulos."});
    }
}

// At the spreadsheet's own size: a list of 1,048,577 rows fills the first sheet's 1,048,576
// rows (header and 1,048,575 rows) and goes on with two rows on a second sheet. A list wider
// than a sheet keeps the columns that fit and says what was left out.
TEST_F(ExportarXlsx, AtTheSheetsRealSizeAListGoesOnAndColumnsBeyondItAreLeftOut) {
    struct Caso {
        std::size_t filas;
        int columnas;
        const char* dimension;    // the first sheet's used range as written
        const char* ultimaCelda;  // the last cell of the first sheet
        const char* valorUltima;  // and what it holds
        const char* mensaje;
    } casos[] = {
        {1048577, 1, "A1:A1048576", "A1048576", "1048575",
         "La lista no cabe en una hoja, que admite 1.048.576 filas contando la de títulos: siguió en 2 hojas "
         "del mismo libro, cada una con la fila de títulos."},
        {2, 16390, "A1:XFD3", "XFD3", "216383",
         "La hoja admite 16.384 columnas: quedaron fuera 6 columnas de la lista."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.dimension);
        abiertos.clear();
        registro.clear();
        // Row r holds r + 1 in its first column and (r + 1) * 100000 + c in column c.
        TablaResultados lista;
        for (int c = 0; c < caso.columnas; ++c) lista.AddColumn("C" + std::to_string(c), 40);
        for (std::size_t r = 0; r < caso.filas; ++r) {
            lista.AddRow(std::to_string(r + 1));
            for (int c = 1; c < caso.columnas; ++c) lista.AddSubItem(std::to_string((r + 1) * 100000 + c));
        }
        const std::string archivo = Exportar(lista);

        std::vector<std::string> sucesos;  // the cursor's changes left out
        for (const auto& l : registro)
            if (l.rfind("cursor ", 0) != 0) sucesos.push_back(l);
        EXPECT_EQ(sucesos,
                  (std::vector<std::string>{"open " + archivo, std::string("message ") + caso.mensaje}));

        const std::string xml = prueba::Miembro(archivo, "xl/worksheets/sheet1.xml");
        EXPECT_NE(xml.find(std::string("<dimension ref=\"") + caso.dimension + "\"/>"), std::string::npos);
        EXPECT_EQ(Ocurrencias(xml, "<row "), std::min<std::size_t>(caso.filas + 1, 1048576));
        const std::size_t ultima = xml.find(std::string("<c r=\"") + caso.ultimaCelda + "\"");
        ASSERT_NE(ultima, std::string::npos);
        const std::string celda = xml.substr(ultima, xml.find("</c>", ultima) - ultima);
        EXPECT_NE(celda.find(std::string("<v>") + caso.valorUltima + "</v>"), std::string::npos) << celda;
        if (caso.filas > 1048575) {
            EXPECT_EQ(NombresDeHojas(archivo), (std::vector<std::string>{"Hoja1", "Hoja1 (2)"}));
            auto segunda = prueba::LeerHoja(archivo, 2);
            EXPECT_EQ(segunda.size(), 3u);
            EXPECT_EQ(segunda["A1"].valor, "C0");
            EXPECT_EQ(segunda["A2"].valor, "1048576");
            EXPECT_EQ(segunda["A3"].valor, "1048577");
        } else {
            EXPECT_EQ(NombresDeHojas(archivo), std::vector<std::string>{"Hoja1"});
        }
    }
}

// A cell holds 32,767 characters, counted as the spreadsheet counts them (a character beyond
// U+FFFF counts two): longer texts are cut there, the other cells go on, and the user is told.
TEST_F(ExportarXlsx, TextsAreCountedInCharactersAndCutToWhatACellHolds) {
    const std::string e = "é", emoji = "\xF0\x9F\x98\x80";
    const struct {
        std::string enviado;
        std::string escrito;
    } casos[] = {
        {Repetir(e, 20000), Repetir(e, 20000)},
        {Repetir(e, 32767), Repetir(e, 32767)},
        {Repetir(e, 32768), Repetir(e, 32767)},
        {Repetir(emoji, 16383) + "a", Repetir(emoji, 16383) + "a"},
        {Repetir(emoji, 16384), Repetir(emoji, 16383)},
        {"sigue", "sigue"},
    };
    std::vector<std::pair<std::string, std::string>> filas;
    for (std::size_t i = 0; i < std::size(casos); ++i)
        filas.emplace_back("f" + std::to_string(i), casos[i].enviado);
    const std::string xml = prueba::Miembro(Exportar(DosColumnas(filas)), "xl/worksheets/sheet1.xml");

    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const std::string ref = "B" + std::to_string(i + 2);
        const auto texto = TextoEn(xml, ref);
        ASSERT_TRUE(texto) << ref;
        EXPECT_TRUE(*texto == casos[i].escrito) << ref << " holds " << texto->size() << " bytes";
    }
    EXPECT_EQ(mensajes.mensajes,
              std::vector<std::string>{"2 textos tenían más de 32.767 caracteres, lo más que "
                                       "admite una celda, y se cortaron a ese largo."});
}

// Under a locale whose short dates are "%d.%m.%Y", a decimal number the driver gives with its
// point stays a number; texts with a day, a month and a year are still dates.
TEST_F(ExportarXlsx, DecimalNumbersAreNotDatesWhereDatesUsePoints) {
    FijarFormatoFecha(std::nullopt);
    prueba::Variable idioma("LC_ALL", "de_DE.UTF-8");
    const FormatoFechaCorta formato = FormatoFechaSistema();
    ASSERT_EQ(formato.separador, '.') << "the locale de_DE.UTF-8 is missing (scripts/setup makes it)";
    ASSERT_EQ(formato.orden, FormatoFechaCorta::Orden::DiaMesAnio);

    const struct {
        const char* enviado;
        const char* tipo;
        const char* escrito;
    } casos[] = {
        {"3.5", "number", "3.5"},
        {"12.05", "number", "12.05"},
        {"-0.25", "number", "-0.25"},
        {"31.12", "number", "31.12"},
        {"05.03.2024", "text", "03.05.2024"},
        {"1.2.2024", "text", "02.01.2024"},
        {"31.02.2024", "text", "31.02.2024"},
    };
    std::vector<std::pair<std::string, std::string>> filas;
    for (const auto& c : casos) filas.emplace_back("x", c.enviado);
    auto hoja = prueba::LeerHoja(Exportar(DosColumnas(filas)));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const std::string ref = "B" + std::to_string(i + 2);
        EXPECT_EQ(hoja[ref].tipo, casos[i].tipo) << casos[i].enviado;
        EXPECT_EQ(hoja[ref].valor, casos[i].escrito) << casos[i].enviado;
    }
}
