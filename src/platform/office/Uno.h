// The office unit for code compiled against the UNO API (measurements): the remote component
// context of the office the unit is connected to.
#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <memory>

namespace office {

// Keeps the unit's connection to the office open while it lives. Connects as
// CreateServiceManager does; AutomationError when that fails.
class ConexionUno {
public:
    ConexionUno();
    com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext> Contexto() const;

private:
    std::shared_ptr<void> puente_;
};

}  // namespace office
