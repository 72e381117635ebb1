#include "EntornoOffice.h"

#include <cstdlib>
#include <filesystem>

#include "export/OOoTools.h"
#include "export/PlanillaCalculo.h"
#include "platform/office/Office.h"
#include "settings/EntornoPrueba.h"

namespace prueba {
namespace {

Carpeta* perfil = nullptr;

// Ends what the tests started: the office (by process id) and its profile folder.
class EntornoOffice : public ::testing::Environment {
public:
    void TearDown() override {
        oootools::Desconectar(false);
        office::TerminarProceso();
        delete perfil;
        perfil = nullptr;
    }
};

const auto* const entorno = ::testing::AddGlobalTestEnvironment(new EntornoOffice);

}  // namespace

bool HayOffice() {
    office::Ajustes ajustes;
    std::swap(ajustes, office::Configuracion());
    bool hay = office::SofficeInstalado();
    std::swap(ajustes, office::Configuracion());
    return hay;
}

// A new private profile. It says that this version has run before, so the office skips what
// it does on the first start of a version (its graphics self-test takes seconds here).
void SembrarPerfil(const std::filesystem::path& carpeta) {
    std::filesystem::create_directories(carpeta / "user");
    EscribirTexto((carpeta / "user/registrymodifications.xcu").string(),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                  "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                  "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
                  "oor:op=\"fuse\"><value>99.9</value></prop></item>\n"
                  "</oor:items>\n");
}

void AjustesDePrueba() {
    office::Ajustes& a = office::Configuracion();
    a = office::Ajustes{};
    a.oculto = true;
    a.terminarConEsteProceso = true;
    if (const char* dado = std::getenv("TV_PERFIL_PRUEBA")) {
        // A folder given by a parent test, which removes it.
        SembrarPerfil(dado);
        a.perfil = dado;
    } else {
        if (!perfil) {
            perfil = new Carpeta;
            SembrarPerfil(perfil->Ruta());
        }
        a.perfil = perfil->Ruta().string();
    }
    automation::Registry::global().add(
        kProgIdOffice, [] { return office::SofficeInstalado(); },
        [] { return office::CreateServiceManager(); });
}

Suite::Suite() {
    servicios = automation::Registry::global().create(kProgIdOffice);
    escritorio = servicios->call("createInstance", {oootools::kDesktop}).toObject();
}

automation::ObjectPtr DocumentoActual() {
    Suite suite;
    return suite.escritorio->call("getCurrentComponent").toObject();
}

automation::ObjectPtr CeldaDe(const automation::ObjectPtr& documento, int columna, int fila) {
    auto hoja = documento->get("Sheets").toObject()->call("getByIndex", {std::int32_t(0)}).toObject();
    return hoja->call("getCellByPosition", {std::int32_t(columna), std::int32_t(fila)}).toObject();
}

void Cerrar(const automation::ObjectPtr& documento) {
    if (documento) documento->call("close", {true});
}

}  // namespace prueba
