// Test support: the program's automation registry replaced for a test and put back after.
#pragma once

#include "platform/automation/Automation.h"

namespace prueba {

class RegistroPrueba {
public:
    RegistroPrueba() : guardado_(automation::Registry::global()) { automation::Registry::global().clear(); }
    ~RegistroPrueba() { automation::Registry::global() = guardado_; }
    RegistroPrueba(const RegistroPrueba&) = delete;
    RegistroPrueba& operator=(const RegistroPrueba&) = delete;
    automation::Registry& operator*() { return automation::Registry::global(); }
    automation::Registry* operator->() { return &automation::Registry::global(); }

private:
    automation::Registry guardado_;
};

}  // namespace prueba
