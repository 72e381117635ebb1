#include "shared/AlmacenTextos.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

AlmacenTextos::AlmacenTextos(Forma forma)
    : forma_(forma), posicionesPorBloque_(forma.trozo / sizeof(std::uint32_t)) {}

AlmacenTextos::Bloque AlmacenTextos::NuevoBloque(std::size_t size, bool paginasGrandes) const {
    // Mapped on a chunk-size boundary (a huge page's, for the big form); the pages stay
    // unwritten, and so not resident, until the text reaches them. Whole pages, so that what
    // is unmapped is exactly what was mapped.
    const auto pagina = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    size = (size + pagina - 1) / pagina * pagina;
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
    if (paginasGrandes) madvise(alineado, size, MADV_HUGEPAGE);
    return Bloque(alineado, LiberarBloque{size});
}

void AlmacenTextos::LiberarBloque::operator()(char* p) const noexcept {
    if (p) munmap(p, size);
}

void AlmacenTextos::Vaciar() {
    trozos_.clear();
    tamanio_.clear();
    usado_.clear();
    bloquesPosicion_.clear();
    primerRegistro_.clear();
    registros_ = 0;
    bytesTexto_ = 0;
}

void AlmacenTextos::NuevoRegistro() {
    if (trozos_.empty()) {
        trozos_.push_back(NuevoBloque(forma_.trozo, false));
        tamanio_.push_back(forma_.trozo);
        usado_.push_back(0);
        primerRegistro_.push_back(0);
    }
    ++registros_;
    if (!forma_.indexada) {
        inicioUltimo_ = static_cast<std::uint32_t>(usado_.back());
        return;
    }
    if (registros_ - 1 == bloquesPosicion_.size() * posicionesPorBloque_)
        bloquesPosicion_.push_back(
            NuevoBloque(forma_.trozo, forma_.paginasGrandes && !bloquesPosicion_.empty()));
    Posicion(registros_ - 1) = static_cast<std::uint32_t>(usado_.back());
}

char* AlmacenTextos::ReservarEnTrozoNuevo(std::size_t n) {
    if (registros_ == 0) throw std::logic_error("AlmacenTextos: no record to append to");
    // The record being written moves to the new chunk with what it holds so far.
    std::uint32_t& ultimo = InicioUltimo();
    const std::size_t bytesRegistro = usado_.back() - ultimo;
    const std::size_t size = std::max(forma_.trozo, bytesRegistro + n);
    Bloque trozo = NuevoBloque(size, forma_.paginasGrandes);
    if (bytesRegistro) std::memcpy(trozo.get(), trozos_.back().get() + ultimo, bytesRegistro);
    usado_.back() = ultimo;
    ultimo = 0;
    primerRegistro_.push_back(registros_ - 1);
    trozos_.push_back(std::move(trozo));
    tamanio_.push_back(size);
    usado_.push_back(bytesRegistro);
    return Fin();
}

std::size_t AlmacenTextos::TrozoDe(std::size_t registro) const {
    // The last chunk whose first record is at or before this one: a chunk left empty when
    // its only record moved on shares its first record with the next one and is passed over.
    const auto despues = std::upper_bound(primerRegistro_.begin(), primerRegistro_.end(), registro);
    return static_cast<std::size_t>(despues - primerRegistro_.begin()) - 1;
}

std::string_view AlmacenTextos::Registro(std::size_t i) const {
    if (!forma_.indexada) throw std::logic_error("AlmacenTextos: this store keeps no record positions");
    if (i >= registros_) throw std::out_of_range("record " + std::to_string(i) + " out of range");
    const std::size_t trozo = TrozoDe(i);
    const std::uint32_t inicio = Posicion(i);
    const bool siguienteEnTrozo =
        i + 1 < registros_ && (trozo + 1 == trozos_.size() || i + 1 < primerRegistro_[trozo + 1]);
    const std::size_t fin = siguienteEnTrozo ? Posicion(i + 1) : usado_[trozo];
    return {trozos_[trozo].get() + inicio, fin - inicio};
}

std::uint64_t AlmacenTextos::BytesMemoria() const {
    std::uint64_t total =
        bloquesPosicion_.size() * forma_.trozo + primerRegistro_.capacity() * sizeof(std::size_t);
    for (const std::size_t t : tamanio_) total += t;
    return total;
}
