// Test support: a private scratch folder with the settings folder pointed into it, and a
// message/cursor handler that records what the program shows.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comun/Entorno.h"
#include "comun/Mensajes.h"
#include "shared/Interfaz.h"

namespace prueba {

// Sets an environment variable for its lifetime and puts the old value back.
using Variable = comun::VariableDeEntorno;

// A new folder under the system's temporary folder, removed with its content at the end.
class Carpeta {
public:
    Carpeta() {
        std::string plantilla = (std::filesystem::temp_directory_path() / "tv-prueba-XXXXXX").string();
        if (!::mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp failed");
        ruta_ = plantilla;
    }
    ~Carpeta() {
        std::error_code ec;
        std::filesystem::permissions(ruta_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(ruta_, ec);
    }
    Carpeta(const Carpeta&) = delete;
    Carpeta& operator=(const Carpeta&) = delete;
    const std::filesystem::path& Ruta() const { return ruta_; }
    std::string operator/(const std::string& nombre) const { return (ruta_ / nombre).string(); }

private:
    std::filesystem::path ruta_;
};

// HOME and XDG_CONFIG_HOME inside a scratch folder, so the real settings file is never touched.
class ConfiguracionPrivada {
public:
    ConfiguracionPrivada() : home_("HOME", carpeta_ / "home"), xdg_("XDG_CONFIG_HOME", carpeta_ / "config") {
        std::filesystem::create_directories(carpeta_ / "home");
    }
    std::string Config() const { return carpeta_ / "config"; }
    const Carpeta& Raiz() const { return carpeta_; }

private:
    Carpeta carpeta_;
    Variable home_;
    Variable xdg_;
};

inline std::string LeerTexto(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void EscribirTexto(const std::string& ruta, const std::string& texto) {
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f << texto;
}

// Records the message boxes and cursor changes instead of showing them; installed for its
// lifetime. `registro`, when given, receives one line per event too (to check the order of
// events against other logs).
using Mensajes = comun::InstalarMensajes;

}  // namespace prueba
