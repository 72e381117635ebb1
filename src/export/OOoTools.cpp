/*
 * Holds one shared connection to the office suite, a service manager and the desktop made from it,
 * and hands both out to callers. Conectar fills the pair and has to come before CrearEstructura,
 * which does not connect by itself; Desconectar and DejarOfficeQueSeCierra empty it. A service or
 * struct that cannot be made surfaces as an AutomationError carrying its name.
 */
#include "export/OOoTools.h"

#include "shared/Interfaz.h"

#if __has_include("platform/office/Office.h")
#include "platform/office/Office.h"
#define TREVANTA_CON_OFFICE 1
#endif

namespace oootools {
namespace {

using automation::AutomationError;
using automation::ObjectPtr;

ObjectPtr serviceManager;
ObjectPtr escritorio;

void Soltar() {
    escritorio.reset();
    serviceManager.reset();
}

// The arrow cursor when the connection attempt ends, whichever way it ends.
struct CursorAlTerminar {
    ~CursorAlTerminar() { interfaz::Actual().PonerCursor(interfaz::Cursor::Arrow); }
};

ObjectPtr CrearServicio(const ObjectPtr& servicios, const std::string& nombre) {
    ObjectPtr servicio;
    try {
        // A call that raises and a result that is not an object end alike: `servicio` stays null
        // and the error below is thrown.
        automation::Variant v = servicios->call("createInstance", {nombre});
        if (v.type() == automation::Variant::Type::Object) servicio = v.toObject();
    } catch (const AutomationError&) {
    }
    if (!servicio) throw AutomationError("Impossible to create service : " + nombre);
    return servicio;
}

// Whether the held connection still answers a call.
bool Responde() {
    try {
        escritorio->call("getCurrentComponent");
        return true;
    } catch (const AutomationError&) {
        return false;
    }
}

}  // namespace

void Conectar() {
    if (Conectado()) {
        if (Responde()) return;
        Soltar();
    }
    CursorAlTerminar cursor;
    interfaz::Actual().PonerCursor(interfaz::Cursor::HourGlass);
    interfaz::Actual().ProcessMessages();
    ObjectPtr servicios = automation::Registry::global().create(kServiceManager);
    if (!servicios) throw AutomationError("OpenOffice connection is impossible");
    // Both objects are made in locals first: if the desktop cannot be created, the shared pair
    // stays empty and Conectado stays false.
    ObjectPtr desktop = CrearServicio(servicios, kDesktop);
    serviceManager = std::move(servicios);
    escritorio = std::move(desktop);
}

bool Conectado() {
    return serviceManager && escritorio;
}

ObjectPtr ServiceManager() {
    return serviceManager;
}

ObjectPtr Escritorio() {
    return escritorio;
}

automation::Variant PropiedadesVacias() {
    return automation::Variant::Array({});
}

ObjectPtr CrearEstructura(const std::string& nombre) {
    if (!serviceManager) throw AutomationError("OpenOffice connection is impossible");
    ObjectPtr estructura;
    try {
        automation::Variant v = serviceManager->call("Bridge_GetStruct", {nombre});
        if (v.type() == automation::Variant::Type::Object) estructura = v.toObject();
    } catch (const AutomationError&) {
    }
    if (!estructura) throw AutomationError("Unknown structure name : " + nombre);
    return estructura;
}

std::int32_t ComponerColor(int rojo, int verde, int azul) {
    // Red is the high byte, the reverse of the 0x00BBGGRR order in PlanillaCalculo.cpp: 255, 128,
    // 0 gives 16744448.
    return rojo * 65536 + verde * 256 + azul;
}

void Desconectar(bool cerrarOffice) {
    if (cerrarOffice && escritorio) {
        try {
            // An AutomationError here is swallowed so that Soltar below still runs and the pair is
            // emptied.
            escritorio->call("terminate");
        } catch (const AutomationError&) {
        }
    }
    Soltar();
}

void DejarOfficeQueSeCierra() {
    // Both references are released before the office unit is called, so the next Conectar finds
    // nothing held and connects anew.
    Soltar();
#ifdef TREVANTA_CON_OFFICE
    office::DejarOfficeQueSeCierra();
#endif
}

}  // namespace oootools
