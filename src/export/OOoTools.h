// The connection to the office suite the Calc writer uses, and the few building blocks it
// needs: the suite's service manager and desktop, an empty property array, structs by name
// and colours. It speaks to the suite only through the automation registry, so a recording
// registry sees every call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Automation.h"

namespace oootools {

// The automation program identifier of the suite.
inline constexpr const char* kServiceManager = "com.sun.star.ServiceManager";
inline constexpr const char* kDesktop = "com.sun.star.frame.Desktop";

// Makes sure the suite's service manager and desktop are held. When a connection is held and
// still answers, nothing is done; one that no longer answers is dropped and made again. The
// hourglass shows while connecting and the arrow cursor is set at the end, also on failure.
// Raises automation::AutomationError: the registry's error, "OpenOffice connection is
// impossible", or "Impossible to create service : " + the service name.
void Conectar();

// Whether a service manager and a desktop are held.
bool Conectado();
// The held service manager and desktop (null when not connected).
automation::ObjectPtr ServiceManager();
automation::ObjectPtr Escritorio();

// An array of property values with no elements.
automation::Variant PropiedadesVacias();

// A new default-filled instance of the UNO struct with that full name, made through the
// service manager. "Unknown structure name : " + name when the suite has no such struct.
automation::ObjectPtr CrearEstructura(const std::string& nombre);

// The suite's colour value: red * 65536 + green * 256 + blue, each 0 to 255.
std::int32_t ComponerColor(int rojo, int verde, int azul);

// Lets go of the service manager and the desktop. With cerrarOffice the suite is asked to
// end first; without it the suite and its documents stay open.
void Desconectar(bool cerrarOffice);

// After a call failed as calls on an office that is shutting down fail (the user closed it):
// lets go of the connection as Desconectar(false) does, and has the office unit drop that
// office, give it a few seconds to end by itself, and start a new one for the next Conectar.
void DejarOfficeQueSeCierra();

}  // namespace oootools
