// LibreOffice as an automation server: "com.sun.star.ServiceManager" over UNO.
//
// CreateServiceManager starts soffice with a private pipe when none of ours answers, bridges
// to it, and hands out the office's service manager as an automation object. Every UNO object
// reached from it answers property reads, property writes and method calls by member name, as
// the office's Invocation service would: a member is looked up in the local type library and
// reached with one typed call on the interface that declares it (or through the object's
// property set), and what no interface declares goes to the office's Invocation service. Where
// a member was found is remembered per kind of object, so an object's first use costs no
// extra calls. Structs are made by name and their members set by name. Nothing here knows the
// program.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/automation/Automation.h"

namespace office {

// How the office is started. The program keeps the defaults; tests change them.
struct Ajustes {
    // The program started: a path, or a name looked up on PATH.
    std::string programa = "soffice";
    // Start without any window (--headless --invisible).
    bool oculto = false;
    // How long a newly started office may take before it answers on its pipe.
    std::chrono::milliseconds espera{60000};
    // A private user profile folder; empty uses the user's normal profile.
    std::string perfil;
    // End the office when this process ends, however it ends (tests: a test that crashes
    // leaves nothing running). The program's office outlives the program.
    bool terminarConEsteProceso = false;
};

Ajustes& Configuracion();

// Whether the configured soffice program exists and can be run.
bool SofficeInstalado();

// The office's service manager as an automation object. Its members:
//   createInstance(name)        the service made by the office, or a null object when the
//                               office knows no such service
//   Bridge_GetStruct(name)      a new default-filled struct of that UNO type, or a null
//                               object when there is no such struct type
// Raises automation::AutomationError("OpenOffice connection is impossible") when the office
// cannot be started or does not answer within the configured wait; what this call started
// is then ended again.
automation::ObjectPtr CreateServiceManager();

// The process id of the soffice this process started and that still runs, 0 when none.
int ProcesoIniciado();

// Ends the soffice this process started (its whole process group, by id) and waits until it
// is gone; drops the bridge. Does nothing when none of ours runs.
void TerminarProceso();

// The office this process started is shutting down (a call on it failed as calls on a closing
// office do): the bridge to it is dropped, and the next service manager waits a few seconds
// for it to end by itself, ends what is left of it, and comes from a new office.
void DejarOfficeQueSeCierra();

// Drops the bridge to the office and every UNO reference this unit holds, leaving the office
// running. Objects handed out earlier fail from then on. Call before the program ends.
void Liberar();

// How many calls went to the office and back since the start, counted on the pipe as the
// replies that came back (for measurements).
std::uint64_t IdasYVueltas();
// How many messages were sent to the office since the start, calls that wait for no reply
// (the releases of remote objects) included (for measurements).
std::uint64_t MensajesEnviados();

}  // namespace office
