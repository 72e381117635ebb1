#include "platform/excel/Libro.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>

#include "platform/excel/Excel.h"
#include "platform/files/SafeFile.h"

namespace excel {
namespace {

// Numbers (rows, columns, lengths) are written as the text store writes lengths.
char* PonerNumero(char* p, std::uint64_t n) {
    return AlmacenTextos::PonerLongitud(p, n);
}

std::uint64_t LeerNumero(const char*& p) {
    return AlmacenTextos::LeerLongitud(p);
}

// One record of a sheet's log. A header byte holds, in its low four bits, the kind and how the
// cell follows the one before (0 row and column written after the header, 1 the next column of
// the same row, 2 the first column of the next row) as place * 5 + kind, and in its high four
// bits the text's length when below 15 (15: the length follows). A list written row by row
// costs one byte per cell beyond its text.
struct Registro {
    std::uint32_t fila;
    std::uint32_t columna;
    Tipo tipo;
    std::string_view texto;
};

constexpr unsigned kExplicita = 0, kSiguienteColumna = 1, kSiguienteFila = 2;

// Decodes the record at p; fila and columna hold the cell of the record before and receive
// this record's cell.
Registro Decodificar(const char*& p, std::uint32_t& fila, std::uint32_t& columna) {
    auto cabecera = static_cast<unsigned char>(*p++);
    Registro r;
    r.tipo = static_cast<Tipo>((cabecera & 15) % 5);
    switch ((cabecera & 15) / 5) {
        case kSiguienteColumna:
            ++columna;
            break;
        case kSiguienteFila:
            ++fila;
            columna = 0;
            break;
        default:
            fila = static_cast<std::uint32_t>(LeerNumero(p));
            columna = static_cast<std::uint32_t>(LeerNumero(p));
    }
    std::size_t n = cabecera >> 4;
    if (n == 15) n = LeerNumero(p);
    r.fila = fila;
    r.columna = columna;
    r.texto = {p, n};
    p += n;
    return r;
}

// The most bytes a record's header, place and length take.
constexpr std::size_t kCabeceraMaxima = 1 + 3 * AlmacenTextos::kMaxLargoLongitud;

// The bytes of the whole record at p (its header, place and length are there).
std::size_t LargoRegistro(const char* p) {
    const char* inicio = p;
    const auto cabecera = static_cast<unsigned char>(*p++);
    if ((cabecera & 15) / 5 == kExplicita) {
        LeerNumero(p);
        LeerNumero(p);
    }
    std::size_t n = cabecera >> 4;
    if (n == 15) n = LeerNumero(p);
    return static_cast<std::size_t>(p - inicio) + n;
}

// Reads the next record of the log into r (its text a view valid until the reader moves);
// false at the end.
bool Siguiente(Bitacora::Lector& lector, Registro& r, std::uint32_t& fila, std::uint32_t& columna) {
    if (lector.Asegurar(kCabeceraMaxima) == 0) return false;
    const std::size_t largo = LargoRegistro(lector.Actual());
    lector.Asegurar(largo);
    const char* p = lector.Actual();
    r = Decodificar(p, fila, columna);
    lector.Avanzar(largo);
    return true;
}

// The base of the private folders and scratch files: $TMPDIR, or /tmp.
std::string CarpetaTemporal() {
    const char* base = std::getenv("TMPDIR");
    return base && base[0] ? base : "/tmp";
}

// A failed write or read of a sheet's scratch file, told in the user's words.
[[noreturn]] void FalloBitacora(const std::string& carpeta, int causa, const char* que) {
    if (files::IsNoSpace(causa))
        throw automation::AutomationError("No hay espacio para la planilla en " + carpeta + ".");
    throw automation::AutomationError(std::string("No se pudo ") + que + " la planilla en " + carpeta + ": " +
                                      files::ErrorText(causa) + ".");
}

}  // namespace

Bitacora::~Bitacora() {
    if (archivo_ >= 0) ::close(archivo_);
}

char* Bitacora::Reservar(std::size_t n) {
    if (usado_ + n > capacidad_) {
        if (usado_ > 0) Volcar();
        if (n > capacidad_) {
            // A record longer than a buffer has one of its own size meanwhile.
            const std::size_t capacidad = std::max(n, kBloque);
            buffer_ = std::make_unique<char[]>(capacidad);
            capacidad_ = capacidad;
        }
    }
    return buffer_.get() + usado_;
}

void Bitacora::Volcar() {
    if (archivo_ < 0) {
        carpeta_ = CarpetaTemporal();
        // A file with no name: it goes away with its descriptor, whatever ends the program.
        archivo_ = ::open(carpeta_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (archivo_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            std::string plantilla = carpeta_ + "/trevanta-XXXXXX";
            archivo_ = ::mkostemp(plantilla.data(), O_CLOEXEC);
            if (archivo_ >= 0) ::unlink(plantilla.c_str());
        }
        if (archivo_ < 0) FalloBitacora(carpeta_, errno, "escribir");
    }
    // Written at its place in the file: after a failure part-way the next try writes the
    // same bytes again, and what lies beyond enArchivo_ is never read.
    std::size_t hecho = 0;
    while (hecho < usado_) {
        const ssize_t n =
            ::pwrite(archivo_, buffer_.get() + hecho, usado_ - hecho, static_cast<off_t>(enArchivo_ + hecho));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) FalloBitacora(carpeta_, n < 0 ? errno : EIO, "escribir");
        hecho += static_cast<std::size_t>(n);
    }
    enArchivo_ += usado_;
    usado_ = 0;
}

Bitacora::Lector::Lector(const Bitacora& bitacora) : bitacora_(bitacora) {
    if (bitacora.archivo_ < 0) {
        // All of it is in the buffer: read there.
        datos_ = bitacora.buffer_.get();
        fin_ = bitacora.usado_;
    } else {
        pendientes_ = bitacora.enArchivo_ + bitacora.usado_;
    }
}

std::size_t Bitacora::Lector::Asegurar(std::size_t n) {
    if (fin_ - inicio_ < n && pendientes_ > 0) {
        if (antesDeMover) antesDeMover();
        const std::size_t quedan = fin_ - inicio_;
        if (ventana_.size() < std::max(n, kBloque)) {
            std::vector<char> mayor(std::max(n, kBloque));
            if (quedan > 0) std::memcpy(mayor.data(), datos_ + inicio_, quedan);
            ventana_.swap(mayor);
        } else if (quedan > 0) {
            std::memmove(ventana_.data(), datos_ + inicio_, quedan);
        }
        datos_ = ventana_.data();
        inicio_ = 0;
        fin_ = quedan;
        // The file's bytes first, then the buffer's.
        while (fin_ < ventana_.size() && pendientes_ > 0) {
            const std::size_t cabe = std::min<std::uint64_t>(ventana_.size() - fin_, pendientes_);
            if (leidos_ < bitacora_.enArchivo_) {
                const std::size_t pedir = std::min<std::uint64_t>(cabe, bitacora_.enArchivo_ - leidos_);
                const ssize_t r =
                    ::pread(bitacora_.archivo_, ventana_.data() + fin_, pedir, static_cast<off_t>(leidos_));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) FalloBitacora(bitacora_.carpeta_, r < 0 ? errno : EIO, "leer");
                fin_ += static_cast<std::size_t>(r);
                leidos_ += static_cast<std::uint64_t>(r);
                pendientes_ -= static_cast<std::uint64_t>(r);
            } else {
                std::memcpy(ventana_.data() + fin_,
                            bitacora_.buffer_.get() + (leidos_ - bitacora_.enArchivo_), cabe);
                fin_ += cabe;
                leidos_ += cabe;
                pendientes_ -= cabe;
            }
        }
    }
    return std::min(n, fin_ - inicio_);
}

void Hoja::Escribir(std::uint32_t fila, std::uint32_t columna, Tipo tipo, std::string_view texto) {
    std::uint64_t clave = Clave(fila, columna);
    unsigned lugar = kExplicita;
    if (!vacia_) {
        auto filaAnterior = static_cast<std::uint32_t>(ultima_ >> 14);
        auto columnaAnterior = static_cast<std::uint32_t>(ultima_ & 0x3fff);
        if (fila == filaAnterior && columna == columnaAnterior + 1)
            lugar = kSiguienteColumna;
        else if (fila == filaAnterior + 1 && columna == 0)
            lugar = kSiguienteFila;
    }
    // One record per write: its header byte, its place when not implied, its length when
    // the header cannot hold it, and the text. Room is made first: when the log cannot take
    // the record, nothing about the sheet changes.
    char* inicio = valores_.Reservar(kCabeceraMaxima + texto.size());
    char* p = inicio;
    const bool corto = texto.size() < 15;
    *p++ = static_cast<char>((lugar * 5 + static_cast<unsigned>(tipo)) | ((corto ? texto.size() : 15) << 4));
    if (lugar == kExplicita) {
        p = PonerNumero(p, fila);
        p = PonerNumero(p, columna);
    }
    if (!corto) p = PonerNumero(p, texto.size());
    if (!texto.empty()) std::memcpy(p, texto.data(), texto.size());
    p += texto.size();
    valores_.Usar(static_cast<std::size_t>(p - inicio));
    if (!vacia_ && clave < ultima_) ordenada_ = false;
    vacia_ = false;
    ultima_ = clave;
}

std::optional<std::pair<Tipo, std::string>> Hoja::Valor(std::uint32_t fila, std::uint32_t columna) const {
    std::optional<std::pair<Tipo, std::string>> valor;
    std::uint32_t f = 0, c = 0;
    Bitacora::Lector lector(valores_);
    Registro r;
    while (Siguiente(lector, r, f, c))
        if (r.fila == fila && r.columna == columna) valor.emplace(r.tipo, std::string(r.texto));
    if (valor && valor->first == Tipo::Vacia) valor.reset();
    return valor;
}

std::uint32_t Hoja::FormatoDe(std::uint32_t fila, std::uint32_t columna) const {
    auto it = formatos_.find(Clave(fila, columna));
    return it == formatos_.end() ? 0 : it->second;
}

void Hoja::PonerFormato(std::uint32_t fila, std::uint32_t columna, std::uint32_t formato) {
    formatos_[Clave(fila, columna)] = formato;
}

std::optional<double> Hoja::Ancho(std::uint32_t columna) const {
    auto it = anchos_.find(columna);
    if (it == anchos_.end()) return std::nullopt;
    return it->second;
}

void Hoja::Recorrer(const Visita& escribir) const {
    // The cells that have a format, in order; merged with the values as they come.
    std::vector<std::uint64_t> conFormato;
    conFormato.reserve(formatos_.size());
    for (const auto& [clave, id] : formatos_)
        if (id != 0) conFormato.push_back(clave);
    std::sort(conFormato.begin(), conFormato.end());
    std::size_t siguiente = 0;

    auto emitir = [&](std::uint64_t clave, const Registro* r) {
        while (siguiente < conFormato.size() && conFormato[siguiente] < clave) {
            std::uint64_t k = conFormato[siguiente++];
            escribir(static_cast<std::uint32_t>(k >> 14), static_cast<std::uint32_t>(k & 0x3fff), Tipo::Vacia,
                     {}, formatos_.at(k));
        }
        std::uint32_t formato = 0;
        if (siguiente < conFormato.size() && conFormato[siguiente] == clave)
            formato = formatos_.at(conFormato[siguiente++]);
        if (r) escribir(r->fila, r->columna, r->tipo, r->texto, formato);
    };

    // The last write to a cell wins: a record is emitted once the next one names another cell.
    std::optional<Registro> pendiente;
    auto tomar = [&](const Registro& r) {
        if (pendiente && (pendiente->fila != r.fila || pendiente->columna != r.columna))
            emitir(Clave(pendiente->fila, pendiente->columna), &*pendiente);
        pendiente = r;
    };

    std::uint32_t f = 0, c = 0;
    Bitacora::Lector lector(valores_);
    // What the pending record's text may point into, kept until it is emitted.
    std::string resguardo, todo;
    if (ordenada_) {
        // The pending record's text must outlive the reader's moves: it is copied first.
        lector.antesDeMover = [&] {
            if (pendiente && pendiente->texto.data() != resguardo.data()) {
                resguardo.assign(pendiente->texto);
                pendiente->texto = resguardo;
            }
        };
        Registro r;
        while (Siguiente(lector, r, f, c)) tomar(r);
    } else {
        // Written out of order: the whole log is read, the records' places sorted by cell,
        // keeping the order of writes.
        while (const std::size_t n = lector.Asegurar(Bitacora::kBloque)) {
            todo.append(lector.Actual(), n);
            lector.Avanzar(n);
        }
        struct Lugar {
            std::uint64_t clave;
            const char* p;
        };
        std::vector<Lugar> lugares;
        const char* p = todo.data();
        const char* fin = p + todo.size();
        while (p < fin) {
            const char* inicio = p;
            Registro r = Decodificar(p, f, c);
            lugares.push_back({Clave(r.fila, r.columna), inicio});
        }
        std::stable_sort(lugares.begin(), lugares.end(),
                         [](const Lugar& a, const Lugar& b) { return a.clave < b.clave; });
        for (const Lugar& l : lugares) {
            const char* q = l.p;
            // The place is known: decode from it as from the cell before in any case.
            std::uint32_t fila = static_cast<std::uint32_t>(l.clave >> 14);
            std::uint32_t columna = static_cast<std::uint32_t>(l.clave & 0x3fff);
            std::uint32_t antesFila = fila, antesColumna = columna - 1;
            Registro r = Decodificar(q, antesFila, antesColumna);
            r.fila = fila;
            r.columna = columna;
            tomar(r);
        }
    }
    if (pendiente) emitir(Clave(pendiente->fila, pendiente->columna), &*pendiente);
    emitir(~std::uint64_t{0}, nullptr);
}

Libro::Libro(std::string nombre) : nombre_(std::move(nombre)) {
    formatos_.emplace_back();
    indice_.emplace(formatos_.back(), 0);
}

Hoja& Libro::AgregarHoja(std::size_t donde) {
    const auto usado = [this](const std::string& nombre) {
        for (const auto& h : hojas_)
            if (h->Nombre() == nombre) return true;
        return false;
    };
    std::size_t n = hojas_.size() + 1;
    while (usado("Hoja" + std::to_string(n))) ++n;
    donde = std::min(donde, hojas_.size());
    auto it = hojas_.insert(hojas_.begin() + static_cast<std::ptrdiff_t>(donde),
                            std::make_unique<Hoja>("Hoja" + std::to_string(n)));
    return **it;
}

std::size_t Libro::PosicionDe(const Hoja& hoja) const {
    for (std::size_t i = 0; i < hojas_.size(); ++i)
        if (hojas_[i].get() == &hoja) return i;
    return hojas_.size();
}

std::string Libro::NombreInvalido(const std::string& nombre, std::size_t posicion) const {
    std::size_t caracteres = 0;
    for (unsigned char c : nombre)
        if ((c & 0xC0) != 0x80) ++caracteres;
    if (caracteres == 0 || caracteres > 31) return "a worksheet's name has 1 to 31 characters";
    if (nombre.find_first_of(":\\/?*[]") != std::string::npos)
        return "a worksheet's name holds none of : \\ / ? * [ ]";
    if (nombre.front() == '\'' || nombre.back() == '\'')
        return "a worksheet's name neither begins nor ends with an apostrophe";
    const auto minusculas = [](std::string t) {
        for (char& c : t)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return t;
    };
    for (std::size_t i = 0; i < hojas_.size(); ++i)
        if (i != posicion && minusculas(hojas_[i]->Nombre()) == minusculas(nombre))
            return "that name is already taken by another sheet";
    return {};
}

std::uint32_t Libro::Registrar(const Formato& f) {
    auto it = indice_.find(f);
    if (it != indice_.end()) return it->second;
    auto id = static_cast<std::uint32_t>(formatos_.size());
    formatos_.push_back(f);
    indice_.emplace(f, id);
    return id;
}

namespace {

// libxlsxwriter takes 0 for "no colour"; black is its own constant.
lxw_color_t ColorLxw(std::uint32_t rgb) {
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

// The descriptors the process has open.
std::set<int> Descriptores() {
    std::set<int> abiertos;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        const int propio = ::dirfd(d);
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            const int fd = std::atoi(e->d_name);
            if (fd != propio) abiertos.insert(fd);
        }
        ::closedir(d);
    }
    return abiertos;
}

// libxlsxwriter leaves its scratch files open when writing the package fails part-way (the
// sheet's row file among them, deleted but holding its disk space). Every descriptor opened
// since `antes` on a file in `carpeta` is the writer's, and the writer has let go of it.
void CerrarAbandonados(const std::set<int>& antes, const std::string& carpeta) {
    const std::string prefijo = carpeta + "/";
    for (const int fd : Descriptores()) {
        if (antes.count(fd)) continue;
        char destino[4096];
        const std::string enlace = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(enlace.c_str(), destino, sizeof destino - 1);
        if (n <= 0) continue;
        if (std::string_view(destino, static_cast<std::size_t>(n)).substr(0, prefijo.size()) == prefijo)
            ::close(fd);
    }
}

// Whether the folder's file system has (almost) no room left.
bool SinEspacio(const std::string& carpeta) {
    struct statvfs st {};
    return ::statvfs(carpeta.c_str(), &st) == 0 &&
           static_cast<unsigned long long>(st.f_bavail) * st.f_frsize < 65536;
}

// A failed write of the workbook, told in the user's words.
[[noreturn]] void Fallo(const std::string& carpeta, int causa, const std::string& detalle) {
    const std::string base = files::FolderOf(carpeta);
    if (files::IsNoSpace(causa) || SinEspacio(carpeta))
        throw automation::AutomationError("No hay espacio para la planilla en " + base + ".");
    throw automation::AutomationError("No se pudo escribir la planilla en " + base + ": " +
                                      (causa ? files::ErrorText(causa) : detalle) + ".");
}

}  // namespace

void Libro::Guardar(const std::string& archivo, const std::string& carpetaTemporal) const {
    lxw_workbook_options opciones{};
    opciones.constant_memory = LXW_TRUE;  // rows go to scratch files as they are written
    std::string carpeta = carpetaTemporal;
    opciones.tmpdir = carpeta.data();
    // The library writes the package to a name of its own; only a package written whole and
    // synced to disk takes the workbook's name.
    const std::string escrito = archivo + ".parcial";
    const std::set<int> antes = Descriptores();
    errno = 0;
    lxw_workbook* libro = workbook_new_opt(escrito.c_str(), &opciones);
    if (!libro) Fallo(carpeta, errno, "the writer could not start");

    std::vector<lxw_format*> formatos(formatos_.size(), nullptr);
    auto formatoLxw = [&](std::uint32_t id) -> lxw_format* {
        if (id == 0) return nullptr;
        if (formatos[id]) return formatos[id];
        const Formato& f = formatos_[id];
        lxw_format* x = workbook_add_format(libro);
        if (f.negrita) format_set_bold(x);
        if (f.colorFuente) format_set_font_color(x, ColorLxw(*f.colorFuente));
        if (f.tamanio > 0) format_set_font_size(x, f.tamanio);
        if (f.colorFondo) {
            format_set_pattern(x, LXW_PATTERN_SOLID);
            format_set_bg_color(x, ColorLxw(*f.colorFondo));
        }
        if (f.borde) format_set_border(x, static_cast<std::uint8_t>(f.borde));
        if (!f.numero.empty()) format_set_num_format(x, f.numero.c_str());
        formatos[id] = x;
        return x;
    };

    lxw_error error = LXW_NO_ERROR;
    int causa = 0;  // the errno of a failed file operation
    std::string celdaFallida;
    std::exception_ptr lectura;  // a sheet's log that could not be read
    bool detenida = false;       // given up at the user's request (Detencion)
    std::size_t celdasEscritas = 0;
    std::vector<lxw_worksheet*> hojasLxw;
    for (const auto& hoja : hojas_) {
        errno = 0;
        lxw_worksheet* ws = workbook_add_worksheet(libro, hoja->Nombre().c_str());
        if (!ws) {
            causa = errno;
            error = LXW_ERROR_MEMORY_MALLOC_FAILED;
            break;
        }
        hojasLxw.push_back(ws);
        for (const auto& [columna, ancho] : hoja->Anchos())
            worksheet_set_column(ws, static_cast<lxw_col_t>(columna), static_cast<lxw_col_t>(columna), ancho,
                                 nullptr);
        std::string texto;
        try {
            hoja->Recorrer([&](std::uint32_t fila, std::uint32_t columna, Tipo tipo, std::string_view valor,
                               std::uint32_t formato) {
                if (error != LXW_NO_ERROR) return;
                // A user who stops the export is heard every few thousand cells.
                if (++celdasEscritas % 4096 == 0 && Detencion::Pedida()) {
                    detenida = true;
                    error = LXW_ERROR_PARAMETER_VALIDATION;
                    return;
                }
                auto col = static_cast<lxw_col_t>(columna);
                lxw_format* f = formatoLxw(formato);
                lxw_error e = LXW_NO_ERROR;
                switch (tipo) {
                    case Tipo::Vacia:
                        if (f) e = worksheet_write_blank(ws, fila, col, f);
                        break;
                    case Tipo::Texto:
                        texto.assign(valor);
                        e = worksheet_write_string(ws, fila, col, texto.c_str(), f);
                        break;
                    case Tipo::Numero: {
                        double numero = 0.0;
                        std::from_chars(valor.data(), valor.data() + valor.size(), numero);
                        e = worksheet_write_number(ws, fila, col, numero, f);
                        break;
                    }
                    case Tipo::Formula:
                        texto.assign(valor);
                        e = worksheet_write_formula(ws, fila, col, texto.c_str(), f);
                        break;
                    case Tipo::Logico:
                        e = worksheet_write_boolean(ws, fila, col, valor == "1", f);
                        break;
                }
                if (e != LXW_NO_ERROR) {
                    error = e;
                    celdaFallida = hoja->Nombre() + " row " + std::to_string(fila + 1) + " column " +
                                   std::to_string(columna + 1);
                }
            });
        } catch (...) {
            // The sheet's scratch file could not be read: the workbook is not written.
            lectura = std::current_exception();
            error = LXW_ERROR_CREATING_TMPFILE;
        }
        if (error != LXW_NO_ERROR) break;
    }
    // The rows went to the sheets' scratch files through stdio, which reports nothing when a
    // write fails: a flush and the stream's error flag tell whether every row reached them.
    for (lxw_worksheet* ws : hojasLxw) {
        if (error != LXW_NO_ERROR) break;
        errno = 0;
        if (ws->optimize_tmpfile &&
            (std::fflush(ws->optimize_tmpfile) != 0 || std::ferror(ws->optimize_tmpfile))) {
            causa = errno ? errno : EIO;
            error = LXW_ERROR_CREATING_TMPFILE;
        }
    }
    errno = 0;
    const lxw_error cierre = workbook_close(libro);
    if (cierre != LXW_NO_ERROR && !causa) causa = errno;
    CerrarAbandonados(antes, carpeta);
    if (error != LXW_NO_ERROR || cierre != LXW_NO_ERROR) {
        ::unlink(escrito.c_str());
        if (detenida) throw EscrituraDetenida("La escritura del libro se detuvo.");
        if (lectura) std::rethrow_exception(lectura);
        const lxw_error primero = error != LXW_NO_ERROR ? error : cierre;
        Fallo(carpeta, causa,
              std::string(lxw_strerror(primero)) + (celdaFallida.empty() ? "" : " (" + celdaFallida + ")"));
    }
    if (const files::Result r = files::CommitFile(escrito, archivo)) Fallo(carpeta, r, files::ErrorText(r));
}

}  // namespace excel
