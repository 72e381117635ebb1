// Test support: one headless LibreOffice per test program, on a private profile folder, ended
// by its process id when the program ends; and helpers to read a document back over UNO.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/automation/Automation.h"

namespace prueba {

// Whether LibreOffice can run here; tests that need it skip otherwise.
bool HayOffice();

#define REQUIERE_OFFICE()                                                       \
    do {                                                                        \
        if (!::prueba::HayOffice()) GTEST_SKIP() << "soffice is not installed"; \
    } while (0)

// The office unit's settings for tests (headless, private profile, the program's own entry
// in the registry); put back by Restaurar.
void AjustesDePrueba();

// The office's service manager and desktop, made through the registry as the writer does.
struct Suite {
    Suite();
    automation::ObjectPtr servicios;
    automation::ObjectPtr escritorio;
};

// The document the suite shows at the moment (the one an export just made).
automation::ObjectPtr DocumentoActual();
// A cell of the first sheet of a document.
automation::ObjectPtr CeldaDe(const automation::ObjectPtr& documento, int columna, int fila);
// Closes a document without saving.
void Cerrar(const automation::ObjectPtr& documento);

}  // namespace prueba
