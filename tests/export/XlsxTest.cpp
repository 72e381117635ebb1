#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shared/TablaResultados.h"
#include "export/FechaCorta.h"
#include "export/PlanillaCalculo.h"
#include "export/Registro.h"
#include "export/Servidores.h"
#include "platform/excel/Excel.h"
#include "platform_excel/LeerXlsx.h"
#include "settings/EntornoPrueba.h"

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
