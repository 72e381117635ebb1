// The export of 2,000 cells (a result list of 200 rows with the header, 10 columns) to a
// headless LibreOffice through the cell model, the Calc writer and our UNO automation server;
// beside it, the same number of bare calls to the office and back (as counted on the pipe),
// made with the typed UNO API on the same connection (a new document, then one property read
// of one cell, repeated). Prints µs per cell and calls per cell, this process's CPU time per
// cell for our export and for the same writes made with typed calls, and last
// "calc ratio <ours/reference>". Beside them, the office's own CPU time per cell, and what one
// call of each kind the writer makes costs: a bare read, a call that makes an office object,
// a write to a cell.
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../comun/Listado.h"
#include "../comun/Medidas.h"
#include "export/PlanillaCalculo.h"
#include "platform/automation/Automation.h"
#include "platform/office/Office.h"
#include "platform/office/Uno.h"
#include "shared/TablaResultados.h"

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

namespace {

constexpr int kFilas = 199;  // plus the header row: 200 rows
constexpr int kColumnas = 10;
constexpr int kVueltas = 5;

// CPU seconds used so far by the office we started (every process of its group).
double CpuOffice() {
    int grupo = office::ProcesoIniciado();
    if (grupo == 0) return 0.0;
    double total = 0.0;
    std::error_code ec;
    for (const auto& entrada : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream stat(entrada.path() / "stat");
        std::string linea;
        if (!std::getline(stat, linea)) continue;
        auto cierre = linea.rfind(')');
        if (cierre == std::string::npos || cierre + 2 > linea.size()) continue;
        // After the name: state, ppid, pgrp, ... utime and stime are the 12th and 13th.
        std::istringstream resto(linea.substr(cierre + 2));
        std::vector<std::string> campos;
        for (std::string campo; campos.size() < 13 && resto >> campo;) campos.push_back(campo);
        if (campos.size() < 13 || std::atoi(campos[2].c_str()) != grupo) continue;
        total += (std::atof(campos[11].c_str()) + std::atof(campos[12].c_str())) /
                 static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return total;
}

// Closes every document the office has open, so each run starts alike.
void CerrarDocumentos() {
    office::ConexionUno conexion;
    auto contexto = conexion.Contexto();
    auto escritorio = css::frame::Desktop::create(contexto);
    auto documentos = escritorio->getComponents()->createEnumeration();
    std::vector<Reference<css::util::XCloseable>> cerrar;
    while (documentos->hasMoreElements()) cerrar.emplace_back(documentos->nextElement(), css::uno::UNO_QUERY);
    for (auto& d : cerrar)
        if (d.is()) d->close(true);
}

// A new spreadsheet document (two calls: the desktop, the document).
Reference<css::sheet::XSpreadsheetDocument> NuevoDocumento(
    const Reference<css::uno::XComponentContext>& contexto) {
    Reference<css::frame::XComponentLoader> cargador(css::frame::Desktop::create(contexto), UNO_QUERY_THROW);
    return Reference<css::sheet::XSpreadsheetDocument>(
        cargador->loadComponentFromURL("private:factory/scalc", "_blank", 0, {}), UNO_QUERY_THROW);
}

// Its first sheet (two calls: its sheets, the sheet).
Reference<css::table::XCellRange> PrimeraHoja(const Reference<css::sheet::XSpreadsheetDocument>& documento) {
    Reference<css::container::XIndexAccess> hojas(documento->getSheets(), UNO_QUERY_THROW);
    return Reference<css::table::XCellRange>(hojas->getByIndex(0), UNO_QUERY_THROW);
}

// The reference: a new document, then `vueltas` - 1 bare property reads of one cell.
double Referencia(std::uint64_t vueltas) {
    office::ConexionUno conexion;
    auto contexto = conexion.Contexto();
    double inicio = bench::Ahora();
    auto documento = NuevoDocumento(contexto);
    auto hoja = PrimeraHoja(documento);
    Reference<css::beans::XPropertySet> celda(hoja->getCellByPosition(0, 0), UNO_QUERY_THROW);
    // Six calls so far: the desktop, the document, its sheets, the sheet, the cell, the query.
    for (std::uint64_t i = 6; i < vueltas; ++i) celda->getPropertyValue("CellBackColor");
    return bench::Ahora() - inicio;
}

// For context only: the writer's operations on the same cells made with typed calls instead
// of calls by name (sheets and sheet fetched per cell, the cell per write). These calls make
// and release an office object each, which the reference's bare reads do not.
double Tipado(const TCeldas& celdas) {
    office::ConexionUno conexion;
    auto contexto = conexion.Contexto();
    double inicio = bench::Ahora();
    auto documento = NuevoDocumento(contexto);
    TCelda c;
    for (std::size_t i = 0; i < celdas.Count(); ++i) {
        celdas.Leer(i, c);
        Reference<css::container::XIndexAccess> hojas(documento->getSheets(), UNO_QUERY_THROW);
        Reference<css::sheet::XSpreadsheet> hoja(hojas->getByIndex(c.hoja), UNO_QUERY_THROW);
        Reference<css::table::XCell> celda = hoja->getCellByPosition(c.columna, c.fila);
        char* fin = nullptr;
        long n = std::strtol(c.valor.c_str(), &fin, 10);
        if (!c.valor.empty() && *fin == 0)
            celda->setValue(static_cast<double>(n));
        else
            Reference<css::text::XTextRange>(celda, UNO_QUERY_THROW)
                ->setString(rtl::OUString(c.valor.data(), c.valor.size(), RTL_TEXTENCODING_UTF8));
    }
    return bench::Ahora() - inicio;
}

// What one call of each kind costs, in µs of wall time and of the office's CPU time, on a new
// document: a bare property read of one cell; getCellByPosition, which makes an office
// object (released again); a value written to one cell.
struct PorLlamada {
    double muro[3];
    double office[3];
};
PorLlamada CostePorLlamada() {
    office::ConexionUno conexion;
    auto contexto = conexion.Contexto();
    auto documento = NuevoDocumento(contexto);
    auto hoja = PrimeraHoja(documento);
    Reference<css::table::XCell> celda = hoja->getCellByPosition(1, 1);
    Reference<css::beans::XPropertySet> propiedades(celda, UNO_QUERY_THROW);
    constexpr int kVeces = 1000;
    PorLlamada r{};
    auto medir = [&](int cual, auto&& llamada) {
        double muro = bench::Ahora(), cpu = CpuOffice();
        for (int i = 0; i < kVeces; ++i) llamada(i);
        r.muro[cual] = (bench::Ahora() - muro) / kVeces * 1e6;
        r.office[cual] = (CpuOffice() - cpu) / kVeces * 1e6;
    };
    medir(0, [&](int) { propiedades->getPropertyValue("CellBackColor"); });
    medir(1, [&](int i) { hoja->getCellByPosition(2, i % 200); });
    medir(2, [&](int i) { celda->setValue(i); });
    return r;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    // A headless office on a private profile that says this version ran before (no first-start
    // self-test), ended at the end.
    fs::path perfil = fs::temp_directory_path() / ("tv-bench-calc-" + std::to_string(getpid()));
    fs::create_directories(perfil / "user");
    std::ofstream(perfil / "user/registrymodifications.xcu")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
           "oor:op=\"fuse\"><value>99.9</value></prop></item>\n</oor:items>\n";
    office::Configuracion().oculto = true;
    office::Configuracion().terminarConEsteProceso = true;
    office::Configuracion().perfil = perfil.string();
    automation::Registry::global().add(
        kProgIdOffice, [] { return office::SofficeInstalado(); },
        [] { return office::CreateServiceManager(); });
    int salida = 0;
    try {
        TablaResultados lista = bench::TablaDeEjemplo(kFilas);
        TCeldas celdas;
        celdas.CargarDesdeLista(lista);
        const double cantidad = static_cast<double>(celdas.Count());
        std::printf("cells: %zu (%d rows x %d columns), office started headless\n", celdas.Count(),
                    kFilas + 1, kColumnas);

        // Warm-up: the office starts, the bridge and the office's introspection caches fill.
        {
            TCeldas pocas;
            pocas.CargarDesdeLista(lista);
            pocas.ExportarCalc();
            CerrarDocumentos();
        }

        std::vector<double> officeNuestros, officeReferencias;
        std::vector<double> nuestros, referencias, tipados, cpuNuestros, cpuTipados;
        std::uint64_t vueltas = 0, enviados = 0, vueltasTipadas = 0;
        for (int i = 0; i < kVueltas; ++i) {
            std::uint64_t antes = office::IdasYVueltas();
            std::uint64_t enviadosAntes = office::MensajesEnviados();
            double inicio = bench::Ahora(), cpu = bench::Cpu(), cpuOffice = CpuOffice();
            celdas.ExportarCalc();
            officeNuestros.push_back(CpuOffice() - cpuOffice);
            nuestros.push_back(bench::Ahora() - inicio);
            cpuNuestros.push_back(bench::Cpu() - cpu);
            vueltas = office::IdasYVueltas() - antes;
            enviados = office::MensajesEnviados() - enviadosAntes;
            CerrarDocumentos();
            cpuOffice = CpuOffice();
            referencias.push_back(Referencia(vueltas));
            officeReferencias.push_back(CpuOffice() - cpuOffice);
            CerrarDocumentos();
            std::uint64_t antesTipado = office::IdasYVueltas();
            double cpuTipado = bench::Cpu();
            tipados.push_back(Tipado(celdas));
            cpuTipados.push_back(bench::Cpu() - cpuTipado);
            vueltasTipadas = office::IdasYVueltas() - antesTipado;
            CerrarDocumentos();
        }
        double nuestro = bench::Mediana(nuestros);
        double referencia = bench::Mediana(referencias);
        std::printf(
            "ours (cell model, Calc writer, UNO server): %.3f s  %.0f us per cell  %.2f round trips per "
            "cell (%.2f messages sent)\n",
            nuestro, nuestro / cantidad * 1e6, vueltas / cantidad, enviados / cantidad);
        std::printf(
            "reference (%llu bare typed round trips):     %.3f s  %.0f us per cell  %.0f us per round trip\n",
            static_cast<unsigned long long>(vueltas), referencia, referencia / cantidad * 1e6,
            referencia / static_cast<double>(vueltas) * 1e6);
        double tipado = bench::Mediana(tipados);
        std::printf(
            "for context, the same writes by typed calls:  %.3f s  %.0f us per cell  %.2f round trips per "
            "cell  "
            "(typed/reference %.2f)\n",
            tipado, tipado / cantidad * 1e6, vueltasTipadas / cantidad, tipado / referencia);
        std::printf("CPU time of this process per cell: ours %.0f us, typed calls %.0f us\n",
                    bench::Mediana(cpuNuestros) / cantidad * 1e6,
                    bench::Mediana(cpuTipados) / cantidad * 1e6);
        std::printf("office CPU time per cell: ours %.0f us, reference %.0f us\n",
                    bench::Mediana(officeNuestros) / cantidad * 1e6,
                    bench::Mediana(officeReferencias) / cantidad * 1e6);
        PorLlamada llamada = CostePorLlamada();
        CerrarDocumentos();
        std::printf(
            "one call (wall / office CPU): bare read %.0f / %.0f us; getCellByPosition %.0f / %.0f us; "
            "a cell's Value written %.0f / %.0f us\n",
            llamada.muro[0], llamada.office[0], llamada.muro[1], llamada.office[1], llamada.muro[2],
            llamada.office[2]);
        std::printf("medians of %d runs each, interleaved\n", kVueltas);
        std::printf("calc ratio %.2f\n", nuestro / referencia);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench calc: %s\n", e.what());
        salida = 1;
    }
    office::TerminarProceso();
    std::error_code ec;
    fs::remove_all(perfil, ec);
    return salida;
}
