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
#include <string_view>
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

// The lines of a file, each with its break as written (the last may have none), without a
// byte-order mark at the start.
std::vector<std::string> LineasConSalto(std::string_view s) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    std::vector<std::string> lineas;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t salto = s.find('\n', i);
        const std::size_t fin = salto == std::string_view::npos ? s.size() : salto + 1;
        lineas.emplace_back(s.substr(i, fin - i));
        i = fin;
    }
    return lineas;
}

std::string_view SinBlancos(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Whether a line is one of key TIPO (in any section): the lines a write of that key may change.
bool LineaDeTipo(std::string_view linea) {
    if (!linea.empty() && linea.back() == '\n') linea.remove_suffix(1);
    if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    linea = SinBlancos(linea);
    if (linea.empty() || linea.front() == '[') return false;
    const std::size_t igual = linea.find('=');
    if (igual == std::string_view::npos) return false;
    std::string nombre(SinBlancos(linea.substr(0, igual)));
    for (char& c : nombre)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return nombre == "TIPO";
}

// Every line but those of key TIPO keeps every byte through a write: the writer may only add a
// section [PLANILLA] at the end, and a break after a last line that had none.
bool LineasIntactas(const std::string& antes, const std::string& despues) {
    auto a = LineasConSalto(antes), d = LineasConSalto(despues);
    std::erase_if(a, LineaDeTipo);
    std::erase_if(d, LineaDeTipo);
    if (d.size() == a.size() + 1 && (d.back() == "[PLANILLA]\n" || d.back() == "[PLANILLA]\r\n"))
        d.pop_back();
    if (a.size() != d.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == d[i]) continue;
        const bool ultimaSinSalto = i + 1 == a.size() && a[i].back() != '\n';
        if (!ultimaSinSalto || (d[i] != a[i] + "\n" && d[i] != a[i] + "\r\n")) return false;
    }
    return true;
}

bool ConMarca(std::string_view s) {
    return s.substr(0, 3) == "\xEF\xBB\xBF";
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
        COMPROBAR(LineasIntactas(contenido, escrito));
        COMPROBAR(ConMarca(contenido) == ConMarca(escrito));
        EscribirIni(ruta, "PLANILLA", "TIPO", "1");
        COMPROBAR(Leer(ruta) == escrito);
    }
    return 0;
}
