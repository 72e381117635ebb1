// Registers the automation servers of this build in the program's registry.
#pragma once

// "Excel.Application": our spreadsheet server (always known). "com.sun.star.ServiceManager":
// LibreOffice, known when its soffice program is installed. Call once at start; calling
// again puts the entries back as they were.
void RegistrarServidores();
