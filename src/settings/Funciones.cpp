#include "settings/Funciones.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/files/SafeFile.h"
#include "shared/Interfaz.h"

namespace {

// A settings file bigger than this is not one of ours: it reads as empty and is not rewritten.
// No write may make a file grow past it either, or every later read of it would give nothing.
constexpr off_t kTamanioMaximo = 1 << 20;
// The byte-order mark an editor may put at the start of a UTF-8 file: not part of the
// first line, and kept when the file is rewritten.
constexpr std::string_view kMarcaOrden = "\xEF\xBB\xBF";

std::string_view SinMarcaOrden(std::string_view contenido) {
    if (contenido.substr(0, kMarcaOrden.size()) == kMarcaOrden) contenido.remove_prefix(kMarcaOrden.size());
    return contenido;
}
// The longest value a read gives, as the profile functions' 200-character buffer allows.
constexpr std::size_t kValorMaximo = 199;

std::string_view Recortar(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

bool IgualesSinMayusculas(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    return true;
}

// The whole file (empty when it does not exist), or nothing when it exists but is not a
// readable settings file: not a regular file, unreadable, too big or binary.
std::optional<std::string> LeerArchivo(const std::string& ruta, bool& existe) {
    existe = false;
    int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        existe = true;
        return std::nullopt;
    }
    existe = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kTamanioMaximo) {
        ::close(fd);
        return std::nullopt;
    }
    std::string contenido;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        contenido.append(buffer, static_cast<std::size_t>(n));
        if (contenido.size() > static_cast<std::size_t>(kTamanioMaximo)) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    // A NUL byte never appears in a text settings file.
    if (contenido.find('\0') != std::string::npos) return std::nullopt;
    return contenido;
}

// One line of the file as written, and what it says.
struct Linea {
    std::string texto;  // without its line break
    std::string salto;  // its line break as written: "\r\n", "\n", or none on a last line
    enum class Tipo { Otra, Seccion, Clave } tipo = Tipo::Otra;
    std::string_view nombre;  // section or key name, trimmed (points into texto)
    std::string_view valor;   // key's value, trimmed (points into texto)
};

void Analizar(Linea& l) {
    std::string_view s = Recortar(l.texto);
    if (!s.empty() && s.front() == '[') {
        std::size_t cierre = s.find(']');
        if (cierre != std::string_view::npos) {
            l.tipo = Linea::Tipo::Seccion;
            l.nombre = Recortar(s.substr(1, cierre - 1));
        }
        return;
    }
    std::size_t igual = s.find('=');
    if (igual == std::string_view::npos) return;
    l.tipo = Linea::Tipo::Clave;
    l.nombre = Recortar(s.substr(0, igual));
    l.valor = Recortar(s.substr(igual + 1));
}

std::vector<Linea> Lineas(std::string_view contenido, bool& crlf) {
    std::vector<Linea> lineas;
    crlf = false;
    std::size_t inicio = 0;
    while (inicio < contenido.size()) {
        std::size_t fin = contenido.find('\n', inicio);
        std::size_t siguiente = fin == std::string::npos ? contenido.size() : fin + 1;
        if (fin == std::string::npos) fin = contenido.size();
        std::size_t corte = fin;
        if (corte > inicio && contenido[corte - 1] == '\r') {
            --corte;
            if (lineas.empty()) crlf = true;
        }
        Linea l;
        l.texto = std::string(contenido.substr(inicio, corte - inicio));
        l.salto = std::string(contenido.substr(corte, siguiente - corte));
        lineas.push_back(std::move(l));
        inicio = siguiente;
    }
    for (Linea& l : lineas) Analizar(l);  // after the vector stops moving its strings
    return lineas;
}

// The value as the profile functions give it: one pair of matching quotes around it dropped.
std::string_view SinComillas(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// At most 199 bytes, not cutting a UTF-8 character in two.
std::string Acotar(std::string_view v) {
    if (v.size() <= kValorMaximo) return std::string(v);
    std::size_t n = kValorMaximo;
    while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) --n;
    return std::string(v.substr(0, n));
}

std::string CarpetaDe(const std::string& ruta) {
    std::size_t barra = ruta.rfind('/');
    if (barra == std::string::npos) return ".";
    if (barra == 0) return "/";
    return ruta.substr(0, barra);
}

bool CrearCarpetas(const std::string& carpeta) {
    struct stat st {};
    if (::stat(carpeta.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string padre = CarpetaDe(carpeta);
    if (padre != carpeta && !CrearCarpetas(padre)) return false;
    return ::mkdir(carpeta.c_str(), 0700) == 0 || errno == EEXIST;
}

bool TieneSaltoONulo(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

// The new content of the file with key `clave` of section `seccion` set to `dato`, or nothing
// when the names or the value cannot be stored in a profile file as given.
std::optional<std::string> ConClave(const std::string& contenido, std::string_view seccion,
                                    std::string_view clave, const std::string& dato) {
    seccion = Recortar(seccion);
    clave = Recortar(clave);
    if (seccion.empty() || clave.empty() || TieneSaltoONulo(seccion) || TieneSaltoONulo(clave) ||
        TieneSaltoONulo(dato) || seccion.find(']') != seccion.npos || clave.find('=') != clave.npos ||
        clave.front() == '[')
        return std::nullopt;

    bool crlf = false;
    const std::string_view cuerpo = SinMarcaOrden(contenido);
    std::vector<Linea> lineas = Lineas(cuerpo, crlf);
    std::string nueva = std::string(clave) + "=" + dato;

    // Each output line with its break: the break it was read with, so that a line not
    // changed keeps every byte (a CR before the CR LF included); none for a line made here,
    // which gets the file's own kind of break.
    struct Salida {
        std::string texto;
        std::optional<std::string> salto;
    };
    std::vector<Salida> salida;
    salida.reserve(lineas.size() + 2);
    bool seccionVista = false;  // the first section of that name is the one written
    bool enSeccion = false;
    bool escrita = false;
    std::size_t ultimaDeSeccion = 0;  // index in salida after the section's last non-blank line
    for (const Linea& l : lineas) {
        if (l.tipo == Linea::Tipo::Seccion) {
            if (enSeccion && !escrita) {
                salida.insert(salida.begin() + static_cast<std::ptrdiff_t>(ultimaDeSeccion),
                              Salida{nueva, {}});
                escrita = true;
            }
            enSeccion = !seccionVista && IgualesSinMayusculas(l.nombre, seccion);
            if (enSeccion) seccionVista = true;
            salida.push_back({l.texto, l.salto});
            if (enSeccion) ultimaDeSeccion = salida.size();
            continue;
        }
        if (enSeccion && l.tipo == Linea::Tipo::Clave && IgualesSinMayusculas(l.nombre, clave)) {
            if (!escrita) salida.push_back({nueva, l.salto});  // later copies of the key are dropped
            escrita = true;
            ultimaDeSeccion = salida.size();
            continue;
        }
        salida.push_back({l.texto, l.salto});
        if (enSeccion && !Recortar(l.texto).empty()) ultimaDeSeccion = salida.size();
    }
    if (enSeccion && !escrita) {
        salida.insert(salida.begin() + static_cast<std::ptrdiff_t>(ultimaDeSeccion), Salida{nueva, {}});
        escrita = true;
    }
    if (!escrita) {
        salida.push_back({"[" + std::string(seccion) + "]", {}});
        salida.push_back({nueva, {}});
    }
    const char* salto = crlf ? "\r\n" : "\n";
    std::string resultado(contenido.substr(0, contenido.size() - cuerpo.size()));
    for (std::size_t i = 0; i < salida.size(); ++i) {
        resultado += salida[i].texto;
        // A last line read without a break keeps none, unless a line now follows it; one
        // ended by a lone CR keeps it, and a line that follows it gets the LF that makes the
        // pair a break (the CR stays out of the value, as it was).
        const std::optional<std::string>& suyo = salida[i].salto;
        if (!suyo || (suyo->empty() && i + 1 < salida.size()))
            resultado += salto;
        else if (i + 1 < salida.size() && suyo->back() != '\n')
            resultado += *suyo + "\n";
        else
            resultado += *suyo;
    }
    return resultado;
}

std::string RutaPrograma() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "trevanta";
    std::string ruta(buffer, static_cast<std::size_t>(n));
    const std::string borrado = " (deleted)";
    if (ruta.size() > borrado.size() &&
        ruta.compare(ruta.size() - borrado.size(), borrado.size(), borrado) == 0)
        ruta.resize(ruta.size() - borrado.size());
    return ruta;
}

}  // namespace

std::string DirectorioWindows() {
    std::string dir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string casa = home && home[0] ? home : "";
        if (casa.empty()) {
            struct passwd pw {};
            struct passwd* res = nullptr;
            std::vector<char> buf(16384);
            if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir)
                casa = res->pw_dir;
        }
        if (casa.empty()) casa = "/tmp";
        dir = casa + (casa.back() == '/' ? "" : "/") + ".config";
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string ArchivoIniDe(const std::string& rutaPrograma) {
    std::size_t barra = rutaPrograma.rfind('/');
    std::string nombre = barra == std::string::npos ? rutaPrograma : rutaPrograma.substr(barra + 1);
    std::size_t punto = nombre.rfind('.');
    if (punto != std::string::npos) nombre.resize(punto);
    std::string dir = DirectorioWindows();
    return dir + (dir == "/" ? "" : "/") + nombre + ".ini";
}

std::string ArchivoIniSistema() {
    return ArchivoIniDe(RutaPrograma());
}

std::string LeerIni(const std::string& rutaIni, const std::string& seccion, const std::string& clave) {
    const std::string ruta = rutaIni.empty() ? ArchivoIniSistema() : rutaIni;
    bool existe = false;
    std::optional<std::string> contenido = LeerArchivo(ruta, existe);
    if (!contenido) return {};
    std::string_view buscada = Recortar(seccion);
    std::string_view claveBuscada = Recortar(clave);
    bool crlf = false;
    std::vector<Linea> lineas = Lineas(SinMarcaOrden(*contenido), crlf);
    bool enSeccion = false;
    bool seccionVista = false;
    for (const Linea& l : lineas) {
        if (l.tipo == Linea::Tipo::Seccion) {
            if (seccionVista) break;  // only the first section of that name counts
            enSeccion = IgualesSinMayusculas(l.nombre, buscada);
            seccionVista = enSeccion;
        } else if (enSeccion && l.tipo == Linea::Tipo::Clave &&
                   IgualesSinMayusculas(l.nombre, claveBuscada)) {
            std::string valor = Acotar(SinComillas(l.valor));
            return valor == "%" ? std::string() : valor;
        }
    }
    return {};
}

void EscribirIni(const std::string& rutaIni, const std::string& seccion, const std::string& clave,
                 const std::string& dato) {
    const std::string ruta = rutaIni.empty() ? ArchivoIniSistema() : rutaIni;
    bool ok = false;
    if (rutaIni.empty()) CrearCarpetas(CarpetaDe(ruta));
    bool existe = false;
    std::optional<std::string> contenido = LeerArchivo(ruta, existe);
    if (contenido) {
        std::optional<std::string> nuevo = ConClave(*contenido, seccion, clave, dato);
        ok = nuevo && nuevo->size() <= static_cast<std::size_t>(kTamanioMaximo) &&
             files::ReplaceFile(ruta, *nuevo, 0600) == 0;
    }
    if (!ok)
        MostrarError("No se pudo escribir en " + ruta + "\rGrupo: " + seccion + "\rClave: " + clave +
                     "\rValor: " + dato);
}

bool HacerPrivadoIni(const std::string& rutaIni) {
    const std::string ruta = rutaIni.empty() ? ArchivoIniSistema() : rutaIni;
    // The mode is changed through the file opened and looked at, so that what is changed is
    // what was found to be a regular file. O_NONBLOCK: a FIFO under that name does not hold
    // the open up.
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A file its owner cannot read (mode 0200) is still ours to change.
        struct stat st {};
        return errno == EACCES && ::stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               ::chmod(ruta.c_str(), 0600) == 0;
    }
    struct stat st {};
    const bool hecho = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return hecho;
}

void MostrarError(const std::string& mensaje) {
    interfaz::Actual().MostrarError(mensaje);
}
