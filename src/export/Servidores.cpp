/*
 * Enters the spreadsheet servers in the global automation registry, each as a presence probe and a
 * factory. The Calc entry is compiled in only when the office header is found.
 */
#include "export/Servidores.h"

#include "export/PlanillaCalculo.h"
#include "platform/automation/Automation.h"
#include "platform/excel/Excel.h"

#if __has_include("platform/office/Office.h")
#include "platform/office/Office.h"
#define TREVANTA_CON_OFFICE 1
#endif

void RegistrarServidores() {
    auto& registro = automation::Registry::global();
    registro.add(
        kProgIdExcel, [] { return true; }, [] { return excel::CrearAplicacion(); });
#ifdef TREVANTA_CON_OFFICE
    registro.add(
        kProgIdOffice, [] { return office::SofficeInstalado(); },
        [] { return office::CreateServiceManager(); });
#endif
}
