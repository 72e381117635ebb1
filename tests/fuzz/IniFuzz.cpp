// The settings file reader and writer on any file content: reading never fails; a write
// either reports its failure and leaves the file as it was, or is read back as written
// while the other values of the file read as before.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Comprobar.h"
#include "settings/Funciones.h"
#include "shared/Interfaz.h"

namespace {

class Errores : public interfaz::Manejador {
public:
    int cuantos = 0;
    void ShowMessage(const std::string&) override {}
    void MostrarError(const std::string&) override { ++cuantos; }
    interfaz::Cursor CursorActual() override { return interfaz::Cursor::Default; }
    void PonerCursor(interfaz::Cursor) override {}
    void ProcessMessages() override {}
};

std::string Archivo() {
    static const std::string ruta = [] {
        std::string plantilla =
            (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/tv-ini-XXXXXX");
        if (!::mkdtemp(plantilla.data())) std::abort();
        static const std::string carpeta = plantilla;
        std::atexit([] { std::filesystem::remove_all(carpeta); });  // the scratch folder goes at exit
        return plantilla + "/t.ini";
    }();
    return ruta;
}

std::string Leer(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The values a write to PLANILLA/TIPO must not change.
const std::vector<std::pair<std::string, std::string>> kOtras = {
    {"PLANILLA", "OTRA"}, {"ALIAS", "PASSWORD"}, {"A", "k"}, {"", "TIPO"}, {"planilla ", "tipo2"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Errores errores;
    static interfaz::Manejador* instalado = interfaz::Instalar(&errores);
    (void)instalado;
    const std::string ruta = Archivo();
    {
        std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string contenido = Leer(ruta);
    std::vector<std::string> antes;
    for (const auto& [seccion, clave] : kOtras) antes.push_back(LeerIni(ruta, seccion, clave));
    const std::string previo = LeerIni(ruta, "PLANILLA", "TIPO");
    COMPROBAR(previo.size() <= 199);

    const int fallos = errores.cuantos;
    EscribirIni(ruta, "PLANILLA", "TIPO", "1");
    if (errores.cuantos != fallos) {
        COMPROBAR(Leer(ruta) == contenido);
    } else {
        COMPROBAR(LeerIni(ruta, "PLANILLA", "TIPO") == "1");
        for (std::size_t i = 0; i < kOtras.size(); ++i)
            COMPROBAR(LeerIni(ruta, kOtras[i].first, kOtras[i].second) == antes[i]);
        // A second write of the same value leaves the file as the first one made it.
        const std::string escrito = Leer(ruta);
        EscribirIni(ruta, "PLANILLA", "TIPO", "1");
        COMPROBAR(Leer(ruta) == escrito);
    }
    return 0;
}
