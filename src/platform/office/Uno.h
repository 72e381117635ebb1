// The office unit for code compiled against the UNO API (measurements): the remote
// component context of the office the unit is connected to.
#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

namespace office {

// Connects as CreateServiceManager does; AutomationError when that fails.
com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext> ContextoRemoto();

}  // namespace office
