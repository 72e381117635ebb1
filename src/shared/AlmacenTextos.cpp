#include "shared/AlmacenTextos.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/files/SafeFile.h"

std::uint64_t AlmacenTextos::Identidad::Nueva() noexcept {
    static std::atomic<std::uint64_t> ultima{0};
    return ultima.fetch_add(1, std::memory_order_relaxed) + 1;
}

AlmacenTextos::AlmacenTextos(Forma forma)
    : forma_(forma), posicionesPorBloque_(forma.trozo / sizeof(std::uint32_t)) {}

namespace {

std::atomic<std::uint64_t> gPresupuesto{0};
std::atomic<std::uint64_t> gEnMemoria{0};

// A store this big, once freed, leaves the allocator holding free memory worth giving back
// (the engine's and the list's own allocations made while it filled).
constexpr std::uint64_t kGrandeParaDevolver = std::uint64_t{64} << 20;

std::string CarpetaTemporal() {
    const char* base = std::getenv("TMPDIR");
    return base && base[0] ? base : "/tmp";
}

// A failed reservation or mapping of the scratch file, in the user's words.
[[noreturn]] void FalloArchivo(const std::string& carpeta, int causa) {
    if (files::IsNoSpace(causa))
        throw std::runtime_error("No hay espacio en " + carpeta +
                                 " para guardar más filas del resultado; la lista no está completa.");
    throw std::runtime_error("No se pudieron guardar más filas del resultado en " + carpeta + ": " +
                             files::ErrorText(causa) + "; la lista no está completa.");
}

}  // namespace

void AlmacenTextos::PonerPresupuesto(std::uint64_t bytes) noexcept {
    gPresupuesto.store(bytes, std::memory_order_relaxed);
}

std::uint64_t AlmacenTextos::Presupuesto() noexcept {
    if (const std::uint64_t puesto = gPresupuesto.load(std::memory_order_relaxed)) return puesto;
    const long paginas = sysconf(_SC_PHYS_PAGES), pagina = sysconf(_SC_PAGESIZE);
    if (paginas <= 0 || pagina <= 0) return std::uint64_t{1} << 30;
    return static_cast<std::uint64_t>(paginas) * static_cast<std::uint64_t>(pagina) / 4;
}

std::uint64_t AlmacenTextos::EnMemoria() noexcept {
    return gEnMemoria.load(std::memory_order_relaxed);
}

AlmacenTextos::Descriptor& AlmacenTextos::Descriptor::operator=(Descriptor&& otro) noexcept {
    if (this != &otro) {
        if (fd >= 0) ::close(fd);
        fd = otro.fd;
        otro.fd = -1;
    }
    return *this;
}

AlmacenTextos::Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

AlmacenTextos::~AlmacenTextos() {
    const bool grande = BytesMemoria() + bytesArchivo_.Leer() >= kGrandeParaDevolver;
    trozos_.clear();
    bloquesPosicion_.clear();
    if (grande) malloc_trim(0);
}

namespace {

// Blocks of small pages given back by stores, kept for the next store instead of unmapped.
// A result's first row needs a chunk and a block of positions: mapping them anew cost more
// than the rest of its first screenful (each call into the memory system, and then a page
// fault for each page first written, costs microseconds on a virtual machine). A block
// kept has its first pages already in memory; the rest of it is given back to the system
// (MADV_DONTNEED: read again, those pages are zero, as a new mapping's would be).
class Reserva {
public:
    struct Guardado {
        char* p = nullptr;
        std::size_t size = 0;
    };
    // A kept block of exactly `size` bytes, or null.
    char* Tomar(std::size_t size) noexcept {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < cuantos_; ++i) {
            if (bloques_[i].size != size) continue;
            char* p = bloques_[i].p;
            for (std::size_t j = i + 1; j < cuantos_; ++j) bloques_[j - 1] = bloques_[j];
            --cuantos_;
            return p;
        }
        return nullptr;
    }
    // Keeps the block (its pages past the first given back first, while it is still the
    // caller's alone); returns the block kept longest when there was no room for both, for
    // the caller to unmap.
    Guardado Guardar(char* p, std::size_t size) noexcept {
        if (size > kResidente) madvise(p + kResidente, size - kResidente, MADV_DONTNEED);
        const std::lock_guard<std::mutex> lock(mutex_);
        Guardado fuera;
        if (cuantos_ == kBloques) {
            fuera = bloques_[0];
            for (std::size_t j = 1; j < cuantos_; ++j) bloques_[j - 1] = bloques_[j];
            --cuantos_;
        }
        bloques_[cuantos_++] = {p, size};
        return fuera;
    }

private:
    // Two results' worth (a chunk and a block of positions each): the blocks of the result
    // before the one shown, freed once the next one is listed, serve the one after. What
    // stays in memory of each is its first pages.
    static constexpr std::size_t kBloques = 4;
    static constexpr std::size_t kResidente = std::size_t{64} << 10;
    std::mutex mutex_;
    std::array<Guardado, kBloques> bloques_{};
    std::size_t cuantos_ = 0;
};

Reserva& LaReserva() {
    static Reserva* const reserva = new Reserva;  // never destroyed: stores may outlive statics
    return *reserva;
}

}  // namespace

AlmacenTextos::Bloque AlmacenTextos::NuevoBloque(std::size_t size, bool paginasGrandes) const {
    const auto pagina = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    size = (size + pagina - 1) / pagina * pagina;
    if (!paginasGrandes) {
        // Small pages need no boundary beyond the page's: one call, and no unmapping of the
        // slack around an aligned block (each unmapping of a threaded process interrupts the
        // other cores to flush their address caches).
        if (char* guardado = LaReserva().Tomar(size)) return Bloque(guardado, LiberarBloque{size, false});
        void* mapa = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapa == MAP_FAILED) throw std::bad_alloc();
        return Bloque(static_cast<char*>(mapa), LiberarBloque{size, false});
    }
    // A block for huge pages is mapped on a chunk-size boundary (a huge page's); the pages
    // stay unwritten, and so not resident, until the text reaches them. Whole pages, so that
    // what is unmapped is exactly what was mapped.
    const std::size_t alineacion = forma_.trozo;
    const std::size_t largo = size + alineacion;
    void* mapa = mmap(nullptr, largo, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapa == MAP_FAILED) throw std::bad_alloc();
    char* inicio = static_cast<char*>(mapa);
    const auto direccion = reinterpret_cast<std::uintptr_t>(inicio);
    char* alineado = inicio + ((alineacion - direccion % alineacion) % alineacion);
    if (alineado > inicio) munmap(inicio, static_cast<std::size_t>(alineado - inicio));
    char* fin = inicio + largo;
    if (fin > alineado + size) munmap(alineado + size, static_cast<std::size_t>(fin - (alineado + size)));
    madvise(alineado, size, MADV_HUGEPAGE);
    return Bloque(alineado, LiberarBloque{size, true});
}

AlmacenTextos::Bloque AlmacenTextos::NuevoTrozo(std::size_t& size) {
    if (!forma_.desbordable) return NuevoBloque(size, trozos_.empty() ? false : forma_.paginasGrandes);
    CobrarRegistros();
    VolverAlPresupuesto();
    const std::uint64_t antes = gEnMemoria.fetch_add(size, std::memory_order_relaxed);
    if (trozos_.empty() || antes + size <= Presupuesto()) {
        try {
            Bloque bloque = NuevoBloque(size, trozos_.empty() ? false : forma_.paginasGrandes);
            bloque.get_deleter().presupuesto = true;
            return bloque;
        } catch (...) {
            gEnMemoria.fetch_sub(size, std::memory_order_relaxed);
            throw;
        }
    }
    gEnMemoria.fetch_sub(size, std::memory_order_relaxed);
    return TrozoEnArchivo(size);
}

void AlmacenTextos::AbrirArchivo(const std::string& carpeta) {
    if (archivo_.fd >= 0) return;
    // A file with no name: it goes away with its descriptor, whatever ends the program.
    int fd = ::open(carpeta.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string plantilla = carpeta + "/trevanta-XXXXXX";
        fd = ::mkostemp(plantilla.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(plantilla.c_str());
    }
    if (fd < 0) FalloArchivo(carpeta, errno);
    archivo_.fd = fd;
}

AlmacenTextos::Bloque AlmacenTextos::TrozoEnArchivo(std::size_t& size) {
    const std::string carpeta = CarpetaTemporal();
    AbrirArchivo(carpeta);
    const auto pagina = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    size = (std::max(size, kTrozoArchivo) + pagina - 1) / pagina * pagina;
    // The room is taken before the pages are written: a full disk is an error here rather
    // than a bus error on a write through the mapping.
    const int reservado =
        ::posix_fallocate(archivo_.fd, static_cast<off_t>(bytesArchivo_.Leer()), static_cast<off_t>(size));
    if (reservado != 0) FalloArchivo(carpeta, reservado);
    void* mapa = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, archivo_.fd,
                      static_cast<off_t>(bytesArchivo_.Leer()));
    if (mapa == MAP_FAILED) FalloArchivo(carpeta, errno);
    bytesArchivo_.Poner(bytesArchivo_.Leer() + size);
    LiberarBloque liberar{size, false};
    liberar.enArchivo = true;
    return Bloque(static_cast<char*>(mapa), liberar);
}

AlmacenTextos::Bloque AlmacenTextos::BloquePosiciones() {
    Bloque bloque = NuevoBloque(forma_.trozo, false);
    if (forma_.desbordable) {
        gEnMemoria.fetch_add(bloque.get_deleter().size, std::memory_order_relaxed);
        bloque.get_deleter().presupuesto = true;
    }
    return bloque;
}

AlmacenTextos::Cargo& AlmacenTextos::Cargo::operator=(Cargo&& otro) noexcept {
    if (this != &otro) {
        Soltar();
        bytes = otro.bytes;
        otro.bytes = 0;
    }
    return *this;
}

void AlmacenTextos::Cargo::Sumar(std::uint64_t n) noexcept {
    gEnMemoria.fetch_add(n, std::memory_order_relaxed);
    bytes += n;
}

void AlmacenTextos::Cargo::Soltar() noexcept {
    if (bytes) gEnMemoria.fetch_sub(bytes, std::memory_order_relaxed);
    bytes = 0;
}

void AlmacenTextos::CobrarRegistros() {
    const std::size_t registros = registros_.Leer();
    if (forma_.cargoPorRegistro == 0 || registros <= cobrados_) return;
    cargo_.Sumar(static_cast<std::uint64_t>(registros - cobrados_) * forma_.cargoPorRegistro);
    cobrados_ = registros;
}

void AlmacenTextos::VolverAlPresupuesto() {
    for (; siguienteAMover_ < trozos_.size() && gEnMemoria.load(std::memory_order_relaxed) > Presupuesto();
         ++siguienteAMover_) {
        if (!MoverAlArchivo(siguienteAMover_)) return;
    }
}

bool AlmacenTextos::MoverAlArchivo(std::size_t i) {
    Bloque& trozo = trozos_[i];
    LiberarBloque& liberar = trozo.get_deleter();
    if (!liberar.presupuesto || liberar.enArchivo) return true;
    try {
        AbrirArchivo(CarpetaTemporal());
    } catch (const std::runtime_error&) {
        return false;  // no file to spill to: the next chunk says why, if it needs one
    }
    const auto desde = static_cast<off_t>(bytesArchivo_.Leer());
    if (::posix_fallocate(archivo_.fd, desde, static_cast<off_t>(liberar.size)) != 0) return false;
    // The bytes written so far go to the file (the rest of the region reads as zeros, as
    // the chunk's unwritten room did).
    for (std::size_t escrito = 0; escrito < usado_[i];) {
        const ssize_t n = ::pwrite(archivo_.fd, trozo.get() + escrito, usado_[i] - escrito,
                                   desde + static_cast<off_t>(escrito));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        escrito += static_cast<std::size_t>(n);
    }
    // The file's region replaces the chunk's pages at the same address in one call: a reader
    // on another thread finds the same bytes there before and after (a fault meanwhile waits
    // for the mapping to be in place).
    void* mapa =
        mmap(trozo.get(), liberar.size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, archivo_.fd, desde);
    if (mapa == MAP_FAILED) {
        // The kernel may have dropped the old pages before failing: the chunk comes back
        // from the file into fresh memory at its address, or the program cannot go on.
        const int causa = errno;
        mapa = mmap(trozo.get(), liberar.size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (mapa == MAP_FAILED ||
            ::pread(archivo_.fd, trozo.get(), usado_[i], desde) != static_cast<ssize_t>(usado_[i])) {
            std::fprintf(stderr, "A chunk of the result could not move to the scratch file: %s\n",
                         std::strerror(causa));
            std::abort();
        }
        return false;
    }
    bytesArchivo_.Poner(bytesArchivo_.Leer() + liberar.size);
    gEnMemoria.fetch_sub(liberar.size, std::memory_order_relaxed);
    liberar.presupuesto = false;
    liberar.enArchivo = true;
    liberar.paginasGrandes = false;
    return true;
}

void AlmacenTextos::LiberarBloque::operator()(char* p) const noexcept {
    if (!p) return;
    if (presupuesto) gEnMemoria.fetch_sub(size, std::memory_order_relaxed);
    if (paginasGrandes || enArchivo) {
        munmap(p, size);
        return;
    }
    const auto fuera = LaReserva().Guardar(p, size);
    if (fuera.p) munmap(fuera.p, fuera.size);
}

void AlmacenTextos::Vaciar() {
    const bool grande = BytesMemoria() + bytesArchivo_.Leer() >= kGrandeParaDevolver;
    trozos_.clear();
    tamanio_.clear();
    usado_.clear();
    bloquesPosicion_.clear();
    indiceTrozos_.Vaciar();
    indiceBloques_.Vaciar();
    registros_.Poner(0);
    publicados_.Poner(0);
    inicioUltimo_ = 0;
    ultimoAbierto_ = false;
    bytesTexto_ = 0;
    archivo_ = Descriptor();
    bytesArchivo_.Poner(0);
    cargo_.Soltar();
    cobrados_ = 0;
    siguienteAMover_ = 1;
    identidad_.valor = Identidad::Nueva();  // what threads kept of the old records is void
    if (grande) malloc_trim(0);
}

void AlmacenTextos::DescartarSinPublicar() {
    const std::size_t registros = registros_.Leer();
    if (registros == 0 || registros == publicados_.Leer()) return;
    if (registros - publicados_.Leer() > 1)
        throw std::logic_error("AlmacenTextos: more than one record is not published");
    // The record starts at inicioUltimo_ of the last chunk (it moved there whole if it moved);
    // a chunk it moved to keeps it as its first record's place, which the next record takes.
    usado_.back() = inicioUltimo_;
    ultimoAbierto_ = false;
    registros_.Poner(registros - 1);
}

void AlmacenTextos::NuevoRegistro() {
    const std::size_t registros = registros_.Leer();
    if (trozos_.empty()) {
        std::size_t size = forma_.trozo;
        trozos_.push_back(NuevoTrozo(size));
        tamanio_.push_back(size);
        usado_.push_back(0);
        indiceTrozos_.Agregar({trozos_.back().get(), 0});
    }
    if (ultimoAbierto_) CerrarUltimo();
    // The owner's cost is counted every so many records, not only as chunks are made: a
    // chunk of the scratch file holds hundreds of thousands of rows.
    if (forma_.cargoPorRegistro != 0 && registros % kRegistrosPorCobro == 0 && registros != 0) {
        CobrarRegistros();
        VolverAlPresupuesto();
    }
    inicioUltimo_ = static_cast<std::uint32_t>(usado_.back());
    registros_.Poner(registros + 1);
    if (!forma_.indexada) return;
    // One byte for the length, written when the record is complete; when it does not fit,
    // the record (empty yet) starts the next chunk.
    *Reservar(1) = 0;
    Usar(1);
    ultimoAbierto_ = true;
    if (registros % kGrupo == 0) {
        const std::size_t grupo = registros / kGrupo;
        // Positions are a small fraction of the text (half a byte a record), so their blocks
        // keep small pages: a huge page would hold mostly unwritten room.
        if (grupo == bloquesPosicion_.size() * posicionesPorBloque_) {
            bloquesPosicion_.push_back(BloquePosiciones());
            indiceBloques_.Agregar(reinterpret_cast<std::uint32_t*>(bloquesPosicion_.back().get()));
        }
        InicioDeGrupo(grupo) = inicioUltimo_;
    }
}

void AlmacenTextos::CerrarUltimo() {
    ultimoAbierto_ = false;
    const std::size_t largo = usado_.back() - inicioUltimo_ - 1;
    char cabeza[kMaxLargoLongitud];
    const auto bytesLargo = static_cast<std::size_t>(PonerLongitud(cabeza, largo) - cabeza);
    if (bytesLargo > 1) {
        // A record of 128 bytes or more: its bytes move on to make room for the length. The
        // record is not published yet, so no reader sees them move.
        Reservar(bytesLargo - 1);
        char* inicio = trozos_.back().get() + inicioUltimo_;
        std::memmove(inicio + bytesLargo, inicio + 1, largo);
        Usar(bytesLargo - 1);
    }
    std::memcpy(trozos_.back().get() + inicioUltimo_, cabeza, bytesLargo);
}

void AlmacenTextos::Publicar() {
    const std::size_t registros = registros_.Leer();
    if (publicados_.Leer() == registros) return;
    if (ultimoAbierto_) CerrarUltimo();
    publicados_.Poner(registros, std::memory_order_release);
}

char* AlmacenTextos::ReservarEnTrozoNuevo(std::size_t n) {
    const std::size_t registros = registros_.Leer();
    if (registros == 0) throw std::logic_error("AlmacenTextos: no record to append to");
    // The record being written moves to the new chunk with what it holds so far.
    const std::size_t bytesRegistro = usado_.back() - inicioUltimo_;
    // A record of an indexed store that fills a chunk of its own gets room for its whole
    // length too, so that completing it does not move it again.
    const std::size_t cabeza = forma_.indexada ? kMaxLargoLongitud : 0;
    std::size_t size = std::max(forma_.trozo, bytesRegistro + n + cabeza);
    Bloque trozo = NuevoTrozo(size);
    if (bytesRegistro) std::memcpy(trozo.get(), trozos_.back().get() + inicioUltimo_, bytesRegistro);
    usado_.back() = inicioUltimo_;
    // A chunk of the scratch file the writer leaves is complete: its pages leave the
    // process's memory now (they stay in the file, and a read maps them in again), so that
    // a spilling fill holds one chunk of the file at a time.
    const LiberarBloque& anterior = trozos_.back().get_deleter();
    if (anterior.enArchivo) madvise(trozos_.back().get(), anterior.size, MADV_DONTNEED);
    inicioUltimo_ = 0;
    indiceTrozos_.Agregar({trozo.get(), registros - 1});
    trozos_.push_back(std::move(trozo));
    tamanio_.push_back(size);
    usado_.push_back(bytesRegistro);
    return Fin();
}

const AlmacenTextos::TrozoLeido& AlmacenTextos::TrozoDe(std::size_t registro) const {
    // The last chunk whose first record is at or before this one: a chunk left empty when
    // its only record moved on shares its first record with the next one and is passed over.
    const std::size_t trozos = indiceTrozos_.Tamanio();
    const auto antes = [](std::size_t r, const TrozoLeido& t) { return r < t.primerRegistro; };
    if (trozos <= indiceTrozos_.kContiguos) {
        const TrozoLeido* primeros = indiceTrozos_.Primeros();
        return *(std::upper_bound(primeros, primeros + trozos, registro, antes) - 1);
    }
    std::size_t desde = 0, hasta = trozos;
    while (desde < hasta) {
        const std::size_t medio = desde + (hasta - desde) / 2;
        if (indiceTrozos_[medio].primerRegistro <= registro)
            desde = medio + 1;
        else
            hasta = medio;
    }
    return indiceTrozos_[desde - 1];
}

std::string_view AlmacenTextos::Registro(std::size_t i) const {
    if (!forma_.indexada) throw std::logic_error("AlmacenTextos: this store is not indexed");
    const std::size_t registros = registros_.Leer();
    if (i >= registros) throw std::out_of_range("record " + std::to_string(i) + " out of range");
    const TrozoLeido& leido = TrozoDe(i);
    // The last record, still open to appends, has no length yet and ends where the last
    // chunk is filled to: only the writer reads it (a reader reads published records, whose
    // lengths are written).
    const bool completo = i + 1 < registros || i < publicados_.Leer(std::memory_order_acquire);
    if (!completo) return {leido.datos + inicioUltimo_ + 1, usado_.back() - inicioUltimo_ - 1};
    // Records read in order (a copy, an export, a sort's keys) start where the one before
    // ended, when this thread read that one last and it lies in the same chunk. A complete
    // record never moves, and Vaciar gives the store a new identity, so the end kept points
    // into this store's chunks as long as it can match.
    thread_local struct {
        std::uint64_t almacen = 0;
        std::size_t registro = 0;
        const char* fin = nullptr;
    } ultimo;
    const char* p;
    if (ultimo.almacen == identidad_.valor && ultimo.registro + 1 == i && leido.primerRegistro < i) {
        p = ultimo.fin;
    } else {
        // From the group's first record, or from the chunk's first when the chunk starts
        // inside the group (the group's first record lies in an earlier chunk, or moved to
        // this one).
        const std::size_t primero = i - i % kGrupo;
        std::size_t registro = leido.primerRegistro;
        p = leido.datos;
        if (registro < primero) {
            registro = primero;
            p += InicioDeGrupo(primero / kGrupo);
        }
        for (; registro < i; ++registro) {
            const auto largo = static_cast<std::size_t>(LeerLongitud(p));
            p += largo;
        }
    }
    const std::string_view bytes = LeerTexto(p);
    ultimo = {identidad_.valor, i, bytes.data() + bytes.size()};
    return bytes;
}

std::uint64_t AlmacenTextos::BytesMemoria() const {
    std::uint64_t total =
        bloquesPosicion_.size() * forma_.trozo + indiceTrozos_.BytesMemoria() + indiceBloques_.BytesMemoria();
    for (const Bloque& t : trozos_)
        if (!t.get_deleter().enArchivo) total += t.get_deleter().size;
    return total;
}
