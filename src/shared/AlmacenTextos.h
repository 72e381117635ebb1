// A compact store of texts: records (a list row, a sheet's row of cells, a log entry) of
// bytes laid one after the other in large chunks, with one 4-byte position per record. A
// record never spans two chunks, so that it reads as one run of bytes; texts are stored
// behind their length as a variable-length number (which may carry a one-bit mark beside
// the length). No object per text: a million-row result
// costs little more than its text. It knows nothing of who stores what.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

class AlmacenTextos {
public:
    // The size of the chunks, whether big stores ask the memory system for huge pages, and
    // whether each record's position is kept (for Registro); a store read only chunk by
    // chunk, in order, spares those four bytes a record.
    struct Forma {
        std::size_t trozo;
        bool paginasGrandes;
        bool indexada;
    };
    // For results of any size: a chunk is one huge page (2 MB). From the second chunk on
    // (a big result) chunks ask for huge pages, so that filling one costs one page fault
    // rather than 512: a million-row result spent as long in faults as in copying its text.
    // A small store keeps small pages and stays small.
    static constexpr Forma kGrande{std::size_t{2} << 20, true, true};
    // For stores that live briefly beside another (an export's cells).
    static constexpr Forma kMediano{std::size_t{1} << 18, false, true};
    // The same, read only chunk by chunk (a log of writes).
    static constexpr Forma kBitacora{std::size_t{1} << 18, false, false};

    // The most bytes a length takes: 7 bits per byte, for a 64-bit length. This is the
    // headroom a text asks for beyond its own bytes.
    static constexpr std::size_t kMaxLargoLongitud = (64 + 6) / 7;

    explicit AlmacenTextos(Forma forma = kMediano);
    AlmacenTextos(AlmacenTextos&&) noexcept = default;
    AlmacenTextos& operator=(AlmacenTextos&&) noexcept = default;
    AlmacenTextos(const AlmacenTextos&) = delete;
    AlmacenTextos& operator=(const AlmacenTextos&) = delete;

    // Drops every record and frees the chunks.
    void Vaciar();

    // Starts a new record at the end; what follows is appended to it.
    void NuevoRegistro();
    // Appends a text, behind its length, to the last record (std::logic_error without one).
    void Agregar(std::string_view texto) { AgregarTras(texto, texto.size()); }
    // The same with a one-bit mark kept in the number before the text (length * 2 + mark),
    // so that the mark costs no byte of its own; read back with LeerTextoMarcado only.
    void AgregarMarcado(std::string_view texto, bool marca) {
        AgregarTras(texto, (static_cast<std::uint64_t>(texto.size()) << 1) | (marca ? 1u : 0u));
    }
    // Room for n more bytes at the end of the last record, which moves whole to a new chunk
    // when the current one cannot take them (std::logic_error without a record). The caller
    // writes at most n bytes there and then calls Usar with how many it wrote.
    char* Reservar(std::size_t n) {
        if (registros_ == 0 || usado_.back() + n > tamanio_.back()) return ReservarEnTrozoNuevo(n);
        return Fin();
    }
    void Usar(std::size_t n) { usado_.back() += n; }

    std::size_t Registros() const { return registros_; }
    // The bytes of a record (std::out_of_range past the last; std::logic_error in a store
    // that keeps no positions).
    std::string_view Registro(std::size_t i) const;

    // The chunks in order, each as the bytes written into it: the records one after the
    // other (a chunk may be left empty when its only record moved on).
    std::size_t Trozos() const { return trozos_.size(); }
    std::string_view Trozo(std::size_t i) const { return {trozos_[i].get(), usado_[i]}; }

    // Bytes of the texts given to Agregar.
    std::uint64_t BytesTexto() const { return bytesTexto_; }
    // Bytes the store holds in all (chunks and record positions), for memory figures.
    std::uint64_t BytesMemoria() const;

    // Writes n as a variable-length number (7 bits a byte, low bits first, the top bit set on
    // every byte but the last) and returns the byte after it.
    static char* PonerLongitud(char* p, std::uint64_t n) {
        while (n >= 0x80) {
            *p++ = static_cast<char>((n & 0x7f) | 0x80);
            n >>= 7;
        }
        *p++ = static_cast<char>(n);
        return p;
    }
    // Reads a number written by PonerLongitud and moves p past it.
    static std::uint64_t LeerLongitud(const char*& p) {
        std::uint64_t n = 0;
        for (int desplazamiento = 0;; desplazamiento += 7) {
            const auto b = static_cast<unsigned char>(*p++);
            n |= static_cast<std::uint64_t>(b & 0x7f) << desplazamiento;
            if (!(b & 0x80)) return n;
        }
    }
    // The next text of a record's bytes, read from p, which moves past it.
    static std::string_view LeerTexto(const char*& p) {
        const auto n = static_cast<std::size_t>(LeerLongitud(p));
        const std::string_view texto(p, n);
        p += n;
        return texto;
    }

    // The next text of a record written by AgregarMarcado, and its mark.
    static std::string_view LeerTextoMarcado(const char*& p, bool& marca) {
        const std::uint64_t numero = LeerLongitud(p);
        marca = (numero & 1) != 0;
        const std::string_view texto(p, static_cast<std::size_t>(numero >> 1));
        p += texto.size();
        return texto;
    }

private:
    // Appends a text behind a number (its length, or its length and a mark).
    void AgregarTras(std::string_view texto, std::uint64_t numero) {
        char* p = Reservar(texto.size() + kMaxLargoLongitud);
        p = PonerLongitud(p, numero);
        if (!texto.empty()) std::memcpy(p, texto.data(), texto.size());
        Usar(static_cast<std::size_t>(p - Fin()) + texto.size());
        bytesTexto_ += texto.size();
    }

    struct LiberarBloque {
        std::size_t size = 0;
        void operator()(char* p) const noexcept;
    };
    using Bloque = std::unique_ptr<char[], LiberarBloque>;
    Bloque NuevoBloque(std::size_t size, bool paginasGrandes) const;

    char* Fin() { return trozos_.back().get() + usado_.back(); }
    char* ReservarEnTrozoNuevo(std::size_t n);
    std::uint32_t& InicioUltimo() { return forma_.indexada ? Posicion(registros_ - 1) : inicioUltimo_; }
    std::uint32_t& Posicion(std::size_t registro) const {
        return reinterpret_cast<std::uint32_t*>(
            bloquesPosicion_[registro / posicionesPorBloque_].get())[registro % posicionesPorBloque_];
    }
    std::size_t TrozoDe(std::size_t registro) const;

    Forma forma_;
    // Record positions are kept in blocks of a chunk's size that never move once written (no
    // copy as the store grows).
    std::size_t posicionesPorBloque_;
    std::vector<Bloque> trozos_;
    std::vector<std::size_t> tamanio_;
    std::vector<std::size_t> usado_;
    // Where each record starts in its chunk. Records fill the chunks in order, so a record's
    // chunk is found from the first record of each chunk.
    std::vector<Bloque> bloquesPosicion_;
    std::vector<std::size_t> primerRegistro_;
    std::size_t registros_ = 0;
    std::uint32_t inicioUltimo_ = 0;  // where the last record starts, when positions are not kept
    std::uint64_t bytesTexto_ = 0;
};
