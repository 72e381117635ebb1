#include "execution/ArchivoGuion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/automation/Text.h"

namespace ejecucion {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five the code page leaves unassigned keep their C1
// control character, as Windows itself reads them. Every other byte is Latin-1.
constexpr char16_t kCp1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char16_t CaracterCp1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kCp1252[byte - 0x80] : static_cast<char16_t>(byte);
}

namespace {

void AgregarUtf8(char16_t c, std::string& salida) {
    if (c < 0x80) {
        salida.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        salida.push_back(static_cast<char>(0xC0 | (c >> 6)));
        salida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        salida.push_back(static_cast<char>(0xE0 | (c >> 12)));
        salida.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        salida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Bytes the conversion must look at: line breaks, the first byte of U+2028 and U+2029 in
// UTF-8; in Windows-1252 text, every byte from 0x80 up too.
struct Especiales {
    bool utf8[256] = {};
    bool cp1252[256] = {};
    constexpr Especiales() {
        for (int c = 0; c < 256; ++c) {
            utf8[c] = c == '\n' || c == '\r' || c == 0xE2;
            cp1252[c] = c == '\n' || c == '\r' || c >= 0x80;
        }
    }
};
constexpr Especiales kEspeciales;

// Why a file could not be read, for the user, after a colon.
std::string Motivo(int error) {
    switch (error) {
        case ENOENT:
            return "el archivo ya no existe";
        case EACCES:
        case EPERM:
            return "no hay permiso para leerlo";
        case EISDIR:
            return "es una carpeta, no un archivo";
        case EIO:
            return "error de entrada/salida del disco";
        case 0:
            return "el archivo se acortó mientras se ejecutaba";
        default:
            return std::strerror(error);
    }
}

}  // namespace

void ValidadorUtf8::Agregar(const char* datos, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(datos);
    std::size_t i = 0;
    while (valido && i < n) {
        if (pendientes == 0) {
            // Plain ASCII eight bytes at a time.
            while (i + 8 <= n) {
                std::uint64_t ocho;
                std::memcpy(&ocho, p + i, 8);
                if (ocho & 0x8080808080808080ULL) break;
                i += 8;
            }
            if (i >= n) break;
            const unsigned char c = p[i++];
            if (c < 0x80) continue;
            automation::Utf8Lead lead;
            valido = automation::utf8Lead(c, lead);
            pendientes = lead.following;
            minimo = lead.low;
            maximo = lead.high;
            continue;
        }
        const unsigned char c = p[i++];
        if (c < minimo || c > maximo) {
            valido = false;
            break;
        }
        minimo = 0x80;
        maximo = 0xBF;
        --pendientes;
    }
}

ArchivoGuion::ArchivoGuion(std::string ruta, std::size_t pieza)
    : ArchivoGuion(std::move(ruta), OpcionesArchivo{.pieza = pieza}) {}

ArchivoGuion::ArchivoGuion(std::string ruta, const OpcionesArchivo& opciones)
    : ruta_(std::move(ruta)), opciones_(opciones), tamanioPieza_(std::max<std::size_t>(opciones.pieza, 1)) {}

ArchivoGuion::~ArchivoGuion() {
    if (fd_ >= 0) ::close(fd_);
}

void ArchivoGuion::Fallo(int error) const {
    throw std::runtime_error("No se pudo leer el archivo " + ruta_ + ": " + Motivo(error) + ".");
}

std::size_t ArchivoGuion::LeerBloque(std::string& bloque) {
    const std::size_t antes = bloque.size();
    bloque.resize(antes + tamanioPieza_);
    std::size_t leidos = 0;
    while (leidos < tamanioPieza_) {
        const ssize_t n = ::read(fd_, bloque.data() + antes + leidos, tamanioPieza_ - leidos);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fallo(errno);
        }
        if (n == 0) break;
        leidos += static_cast<std::size_t>(n);
    }
    bloque.resize(antes + leidos);
    return leidos;
}

bool ArchivoGuion::Examinar(const std::atomic<bool>& parar) {
    if (abierto_) return true;
    if (fd_ >= 0) ::close(fd_);  // a first pass stopped or failed before starts again
    fd_ = ::open(ruta_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) Fallo(errno);
    struct stat datos {};
    if (::fstat(fd_, &datos) != 0) Fallo(errno);
    if (S_ISDIR(datos.st_mode)) Fallo(EISDIR);
    total_.store(static_cast<std::uint64_t>(datos.st_size), std::memory_order_relaxed);
    // Once through: whether the whole file is UTF-8 decides how each of its bytes reads.
    ValidadorUtf8 validador;
    const std::size_t pieza = tamanioPieza_;
    tamanioPieza_ = std::max<std::size_t>(pieza, std::size_t{1} << 16);
    std::string bloque;
    std::uint64_t vistos = 0;
    std::uint64_t saltos = 0;
    bool bom = false;
    bool crAlFinal = false;  // the last block ended with a CR: an LF that starts this one is its pair
    char ultimo = 0;
    for (;;) {
        if (parar.load(std::memory_order_relaxed)) {
            tamanioPieza_ = pieza;
            return false;
        }
        bloque.clear();
        const std::size_t n = LeerBloque(bloque);
        if (n == 0) break;
        if (vistos == 0) bom = n >= 3 && bloque.compare(0, 3, "\xEF\xBB\xBF") == 0;
        vistos += n;
        if (validador.valido) validador.Agregar(bloque.data(), n);
        if (opciones_.contarLineas) {
            // Lines end at LF, at CR LF and at a lone CR (a pair cut by the block counted once):
            // every LF and CR, less the LFs that follow a CR.
            const char* p = bloque.data();
            saltos += static_cast<std::uint64_t>(std::count(p, p + n, '\n'));
            if (crAlFinal && p[0] == '\n') --saltos;
            for (const char* cr = static_cast<const char*>(std::memchr(p, '\r', n)); cr != nullptr;
                 cr = static_cast<const char*>(
                     std::memchr(cr + 1, '\r', static_cast<std::size_t>(p + n - cr - 1)))) {
                if (cr + 1 == p + n) break;
                if (cr[1] != '\n') ++saltos;
            }
            // A CR that ends the block is a break of its own, whatever follows it.
            crAlFinal = p[n - 1] == '\r';
            if (crAlFinal) ++saltos;
            ultimo = p[n - 1];
        }
    }
    tamanioPieza_ = pieza;
    if (::lseek(fd_, 0, SEEK_SET) != 0) Fallo(errno);
    utf8_ = validador.Completo();
    if (utf8_ && bom) saltar_ = 3;
    // A break at the very end makes no line of its own.
    const bool saltoAlFinal = ultimo == '\n' || ultimo == '\r';
    lineas_ = std::max<std::uint64_t>(1, saltos + (saltoAlFinal ? 0 : 1));
    abierto_ = true;
    return true;
}

void ArchivoGuion::Convertir(const std::string& bloque, std::string& pieza, bool final) {
    const auto* p = reinterpret_cast<const unsigned char*>(bloque.data());
    const std::size_t n = bloque.size();
    const bool* especial = utf8_ ? kEspeciales.utf8 : kEspeciales.cp1252;
    std::size_t i = std::min(saltar_, n);
    saltar_ -= i;
    const auto salto = [&] { ++saltos_; };
    const auto soltarSaltos = [&] {
        if (saltos_ > 0) pieza.append(saltos_, '\n');
        saltos_ = 0;
    };
    while (i < n) {
        const std::size_t inicio = i;
        while (i < n && !especial[p[i]]) ++i;
        if (i > inicio) {
            tras_cr_ = false;
            soltarSaltos();
            pieza.append(bloque, inicio, i - inicio);
            if (i >= n) break;
        }
        const unsigned char c = p[i];
        if (c == '\n') {
            if (!tras_cr_) salto();
            tras_cr_ = false;
            ++i;
            continue;
        }
        tras_cr_ = false;
        if (c == '\r') {
            salto();
            tras_cr_ = true;
            ++i;
            continue;
        }
        if (!utf8_) {
            soltarSaltos();
            AgregarUtf8(CaracterCp1252(c), pieza);
            ++i;
            continue;
        }
        // 0xE2: U+2028 and U+2029 are line breaks in the editor; a block that ends inside one
        // leaves its start for the next block.
        if (!final && i + 2 >= n && (i + 1 >= n || p[i + 1] == 0x80)) {
            resto_.assign(bloque, i, n - i);
            break;
        }
        if (i + 2 < n && p[i + 1] == 0x80 &&
            (p[i + 2] == 0xA9 || (p[i + 2] == 0xA8 && opciones_.separadorDeLinea))) {
            salto();
            i += 3;
            continue;
        }
        soltarSaltos();
        pieza.push_back(static_cast<char>(c));
        ++i;
    }
    if (final) {
        // The breaks at the very end go, as many as asked.
        saltos_ -= std::min<std::size_t>(saltos_, opciones_.saltosFinales);
        soltarSaltos();
    }
}

bool ArchivoGuion::Leer(std::string& pieza) {
    pieza.clear();
    if (fin_) return false;
    if (!abierto_) {
        const std::atomic<bool> seguir{false};
        Examinar(seguir);
    }
    for (;;) {
        bloque_.assign(resto_);
        resto_.clear();
        const std::size_t n = LeerBloque(bloque_);
        leidos_.fetch_add(n, std::memory_order_relaxed);
        if (n == 0) {
            // A file that got shorter since the run began has lost what was to be run: its
            // last statement would go cut.
            if (leidos_.load(std::memory_order_relaxed) < total_.load(std::memory_order_relaxed)) Fallo(0);
            fin_ = true;
            Convertir(bloque_, pieza, true);
            return !pieza.empty();
        }
        Convertir(bloque_, pieza, false);
        if (!pieza.empty()) return true;
    }
}

}  // namespace ejecucion
