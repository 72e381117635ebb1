// A compact store of texts: records (a list row, a sheet's row of cells, a log entry) of
// bytes laid one after the other in large chunks. A record never spans two chunks, so that it
// reads as one run of bytes; texts are stored behind their length as a variable-length number
// (which may carry a one-bit mark beside the length). No object per text: a million-row
// result costs little more than its text. It knows nothing of who stores what.
//
// A store that finds records by number (Forma::indexada) writes each record behind its own
// length, in the same variable-length number (one byte for a record under 128 bytes), and
// keeps the position of the first record of every group of kGrupo: a record is found from
// its group's first one, or from the start of its chunk when the chunk starts inside the
// group, by skipping fewer than kGrupo whole records. That costs about 1.5 bytes a record
// where a position per record cost 4.
//
// One thread appends; other threads may read the records already published (Publicar) at
// the same time. Nothing a reader reaches moves once written: chunks and blocks of positions
// stay where they were mapped, and the tables that find them grow in segments that are
// never reallocated (ListaEstable). A record's length is written when it is complete (when
// the next one starts or at Publicar), before it is published. The count of published
// records is stored with release by the writer and loaded with acquire by readers, so a
// reader that sees a record sees its bytes, its length and every table entry that leads to
// them.
//
// A store that may spill (Forma::desbordable, the result list's) keeps its chunks in memory
// while the chunks of all such stores together stay within a budget (Presupuesto); past it,
// each further chunk is a region of a scratch file with no name in $TMPDIR (or /tmp), mapped
// shared. A chunk the writer has left is dropped from the process's memory at once: its pages
// stay in the file system's cache, which the kernel writes back and takes back when memory
// is short, and a read maps them in again. Readers see no difference: a record of a spilled
// chunk is the same run of bytes at the same address. The file's room is reserved before a
// chunk is mapped, so a full disk is an exception from the append (a writer that catches it
// drops the record it was writing with DescartarSinPublicar), never a fault on a write.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// An atomic that can be moved with its owner (the move is not atomic: neither side may be
// in use by another thread meanwhile).
template <class T>
class AtomicoMovible {
public:
    AtomicoMovible() = default;
    AtomicoMovible(AtomicoMovible&& otro) noexcept : valor_(otro.valor_.load(std::memory_order_relaxed)) {
        otro.valor_.store(T{}, std::memory_order_relaxed);
    }
    AtomicoMovible& operator=(AtomicoMovible&& otro) noexcept {
        valor_.store(otro.valor_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        otro.valor_.store(T{}, std::memory_order_relaxed);
        return *this;
    }
    T Leer(std::memory_order orden = std::memory_order_relaxed) const noexcept { return valor_.load(orden); }
    void Poner(T valor, std::memory_order orden = std::memory_order_relaxed) noexcept {
        valor_.store(valor, orden);
    }

private:
    std::atomic<T> valor_{};
};

// A list that one thread appends to while others read its first entries: entries live in
// segments of kPrimero, 2 kPrimero, 4 kPrimero... entries, found from a fixed table, so an
// entry never moves once written and no table is reallocated under a reader. A reader reads
// only entries it knows were written before a count it loaded with acquire (this list's
// Tamanio or its owner's). The first kPrimero entries lie one after the other (Primeros).
template <class T, std::size_t kPrimero = 16>
class ListaEstable {
public:
    static constexpr std::size_t kContiguos = kPrimero;
    // The first segment (null while the list is empty): entries 0 to kPrimero - 1 in a row.
    const T* Primeros() const noexcept { return segmentos_[0].get(); }
    std::size_t Tamanio() const noexcept { return tamanio_.Leer(std::memory_order_acquire); }
    const T& operator[](std::size_t i) const noexcept { return Entrada(i); }
    T& operator[](std::size_t i) noexcept { return Entrada(i); }
    // Writer only: the entry is written, then counted (release).
    void Agregar(const T& valor) {
        const std::size_t n = tamanio_.Leer();
        const std::size_t segmento = Segmento(n);
        if (!segmentos_[segmento]) segmentos_[segmento] = std::make_unique<T[]>(kPrimero << segmento);
        Entrada(n) = valor;
        tamanio_.Poner(n + 1, std::memory_order_release);
    }
    const T& Ultimo() const noexcept { return Entrada(tamanio_.Leer() - 1); }
    void Vaciar() noexcept {
        for (auto& s : segmentos_) s.reset();
        tamanio_.Poner(0);
    }
    // Bytes of the segments allocated.
    std::size_t BytesMemoria() const noexcept {
        std::size_t total = 0;
        for (std::size_t s = 0; s < segmentos_.size(); ++s)
            if (segmentos_[s]) total += (kPrimero << s) * sizeof(T);
        return total;
    }

private:
    // Segment s holds entries kPrimero * (2^s - 1) to kPrimero * (2^(s+1) - 1) - 1.
    static std::size_t Segmento(std::size_t i) noexcept {
        return static_cast<std::size_t>(std::bit_width(i / kPrimero + 1)) - 1;
    }
    T& Entrada(std::size_t i) const noexcept {
        const std::size_t s = Segmento(i);
        return segmentos_[s][i - kPrimero * ((std::size_t{1} << s) - 1)];
    }

    std::array<std::unique_ptr<T[]>, 48> segmentos_;
    AtomicoMovible<std::size_t> tamanio_;
};

class AlmacenTextos {
public:
    // The size of the chunks, whether big stores ask the memory system for huge pages, and
    // whether records are found by number (Registro); a store read only chunk by chunk, in
    // order, spares each record's length and the positions of groups.
    struct Forma {
        std::size_t trozo;
        bool paginasGrandes;
        bool indexada;
        bool desbordable;  // chunks past the budget go to a scratch file
        // Bytes a record costs its owner elsewhere in memory for as long as the store
        // lives (a list view's row), counted against the budget with the chunks.
        std::size_t cargoPorRegistro;
    };
    // For results of any size: a chunk is one huge page (2 MB). From the second chunk on
    // (a big result) chunks ask for huge pages, so that filling one costs one page fault
    // rather than 512: a million-row result spent as long in faults as in copying its text.
    // A small store keeps small pages and stays small.
    // Its chunks count against the budget and spill past it, and so does what a list
    // showing it keeps per row: Qt's header view holds 8 bytes a section, one section a row
    // (400 MB for 50 million rows). As that cost grows past the budget, chunks already
    // written move to the scratch file.
    static constexpr Forma kGrande{std::size_t{2} << 20, true, true, true, 8};
    // For stores that live briefly beside another (an export's cells).
    static constexpr Forma kMediano{std::size_t{1} << 18, false, true, false, 0};
    // The same, read only chunk by chunk (a log of writes).
    static constexpr Forma kBitacora{std::size_t{1} << 18, false, false, false, 0};

    // The most bytes a length takes: 7 bits per byte, for a 64-bit length. This is the
    // headroom a text asks for beyond its own bytes.
    static constexpr std::size_t kMaxLargoLongitud = (64 + 6) / 7;
    // Records per kept position. Eight: a position costs half a byte a record, and finding a
    // record skips at most seven others, each by one length read (a list row of a few
    // columns is some tens of bytes, so the skip stays within a few cache lines). Sixteen
    // would spare a quarter byte more a record for twice the skipping.
    static constexpr std::size_t kGrupo = 8;

    // The bytes of chunks that stores which may spill keep in memory, all together, before
    // further chunks go to a scratch file (their blocks of positions and the cost their
    // owners keep per record count too; when those push the total past the budget, chunks
    // already written move to the file, all but a store's first). Zero (the start) means a quarter of the
    // machine's memory. Any thread; it counts for chunks made from then on.
    static void PonerPresupuesto(std::uint64_t bytes) noexcept;
    static std::uint64_t Presupuesto() noexcept;
    // The bytes of chunks of such stores in memory now, all together.
    static std::uint64_t EnMemoria() noexcept;
    // The size of a spilled chunk: bigger than one in memory, so that a result of many
    // gigabytes needs few mappings.
    static constexpr std::size_t kTrozoArchivo = std::size_t{16} << 20;

    explicit AlmacenTextos(Forma forma = kMediano);
    // Moves are for the owner's thread alone, with no reader left on either store.
    AlmacenTextos(AlmacenTextos&&) noexcept = default;
    AlmacenTextos& operator=(AlmacenTextos&&) noexcept = default;
    AlmacenTextos(const AlmacenTextos&) = delete;
    AlmacenTextos& operator=(const AlmacenTextos&) = delete;
    // Frees the chunks; after a big store, the allocator's free memory goes back too.
    ~AlmacenTextos();

    // Drops every record and frees the chunks.
    void Vaciar();
    // Writer: drops the last record when it is not published (a fill that failed while
    // writing it, a full disk say), so that the records left are whole ones.
    void DescartarSinPublicar();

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
        if (registros_.Leer() == 0 || usado_.back() + n > tamanio_.back()) return ReservarEnTrozoNuevo(n);
        return Fin();
    }
    void Usar(std::size_t n) { usado_.back() += n; }

    // The records written, as the writing thread counts them.
    std::size_t Registros() const { return registros_.Leer(); }
    // The bytes of a record (std::out_of_range past the last; std::logic_error in a store
    // not indexed). Another thread than the writer's may read the records below
    // Publicados() while the writer goes on.
    std::string_view Registro(std::size_t i) const;

    // Writer: every record written so far becomes readable from other threads; the last one
    // is complete (nothing more is appended to it: what follows starts a new record).
    void Publicar();
    // Any thread: how many records are published (a reader reads only those).
    std::size_t Publicados() const noexcept { return publicados_.Leer(std::memory_order_acquire); }

    // The chunks in order, each as the bytes written into it: the records one after the
    // other, each behind its length in an indexed store (read each with LeerTexto), bare in
    // one that is not; a chunk may be left empty when its only record moved on. In an indexed
    // store the last record's length is written once it is complete.
    std::size_t Trozos() const { return trozos_.size(); }
    std::string_view Trozo(std::size_t i) const { return {trozos_[i].get(), usado_[i]}; }

    // Bytes of the texts given to Agregar.
    std::uint64_t BytesTexto() const { return bytesTexto_; }
    // Bytes the store holds in memory (chunks and positions of groups), for memory figures.
    std::uint64_t BytesMemoria() const;
    // Bytes of chunks in the scratch file.
    std::uint64_t BytesArchivo() const { return bytesArchivo_.Leer(); }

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
        bool paginasGrandes = false;
        bool enArchivo = false;    // a region of the scratch file: unmapped
        bool presupuesto = false;  // counted against the budget
        void operator()(char* p) const noexcept;
    };
    using Bloque = std::unique_ptr<char[], LiberarBloque>;
    Bloque NuevoBloque(std::size_t size, bool paginasGrandes) const;
    // A chunk of at least `size` bytes (the size it got in `size`): in memory within the
    // budget, else in the scratch file. The first chunk of a store is always in memory.
    Bloque NuevoTrozo(std::size_t& size);
    Bloque TrozoEnArchivo(std::size_t& size);
    // A block of positions of groups: in memory, counted against the budget in a store
    // that may spill.
    Bloque BloquePosiciones();
    // The scratch file, opened on first need (std::runtime_error in the user's words).
    void AbrirArchivo(const std::string& carpeta);
    // How often the owner's cost per record is counted.
    static constexpr std::size_t kRegistrosPorCobro = 1024;
    // Counts the owner's cost of the records written since the last count.
    void CobrarRegistros();
    // While the stores' memory is past the budget, this store's chunks in memory (all but
    // its first) move to the scratch file, oldest first.
    void VolverAlPresupuesto();
    // Moves chunk i's bytes to a region of the scratch file mapped at the same address, so
    // that readers find the same bytes where they were; false when the file cannot take it
    // (the chunk then stays in memory).
    bool MoverAlArchivo(std::size_t i);

    // Bytes counted against the budget besides chunks and blocks (the owner's cost per
    // record), given back when the store is emptied or goes; a move leaves the source none.
    struct Cargo {
        std::uint64_t bytes = 0;
        Cargo() = default;
        Cargo(Cargo&& otro) noexcept : bytes(otro.bytes) { otro.bytes = 0; }
        Cargo& operator=(Cargo&& otro) noexcept;
        ~Cargo() { Soltar(); }
        void Sumar(std::uint64_t n) noexcept;
        void Soltar() noexcept;
    };

    // The scratch file's descriptor, closed with its owner.
    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        Descriptor(Descriptor&& otro) noexcept : fd(otro.fd) { otro.fd = -1; }
        Descriptor& operator=(Descriptor&& otro) noexcept;
        ~Descriptor();
    };

    char* Fin() { return trozos_.back().get() + usado_.back(); }
    char* ReservarEnTrozoNuevo(std::size_t n);
    // Indexed store: writes the last record's length before it (its first byte was left for
    // it), moving the record's bytes on when the length takes more than that byte.
    void CerrarUltimo();
    // Where the first record of a group starts in its chunk (written as that record starts).
    std::uint32_t& InicioDeGrupo(std::size_t grupo) const {
        return indiceBloques_[grupo / posicionesPorBloque_][grupo % posicionesPorBloque_];
    }
    // What a reader needs of a chunk, fixed once the chunk is made.
    struct TrozoLeido {
        const char* datos = nullptr;
        std::size_t primerRegistro = 0;  // the first record it holds
    };
    const TrozoLeido& TrozoDe(std::size_t registro) const;

    // Which store this is, for the record each thread read last (Registro): a number no
    // other store, nor this one after Vaciar or a move, has had, so that what a thread kept
    // of one store's records is never taken for another's.
    struct Identidad {
        static std::uint64_t Nueva() noexcept;
        std::uint64_t valor = Nueva();
        Identidad() = default;
        Identidad(Identidad&& otra) noexcept { otra.valor = Nueva(); }
        Identidad& operator=(Identidad&& otra) noexcept {
            valor = Nueva();
            otra.valor = Nueva();
            return *this;
        }
    };

    Forma forma_;
    // Positions of groups are kept in blocks of a chunk's size that never move once written
    // (no copy as the store grows).
    std::size_t posicionesPorBloque_;
    // The writer's own: the chunks and blocks it owns, and how full each chunk is.
    std::vector<Bloque> trozos_;
    std::vector<std::size_t> tamanio_;
    std::vector<std::size_t> usado_;
    std::vector<Bloque> bloquesPosicion_;
    // What readers find records by. Records fill the chunks in order, so a record's chunk is
    // found from the first record of each chunk; in it, the record is reached from its
    // group's first record, or from the chunk's start (its first record) when that is later.
    // The first 512 chunks (1 GB of a big store's) are searched as one array.
    ListaEstable<TrozoLeido, 512> indiceTrozos_;
    ListaEstable<std::uint32_t*> indiceBloques_;
    AtomicoMovible<std::size_t> registros_;
    AtomicoMovible<std::size_t> publicados_;
    std::uint32_t inicioUltimo_ = 0;  // where the last record starts in the last chunk
    bool ultimoAbierto_ = false;      // indexed: the last record's length is not written yet
    std::uint64_t bytesTexto_ = 0;
    Descriptor archivo_;
    AtomicoMovible<std::uint64_t> bytesArchivo_;  // how far the scratch file is reserved
    Cargo cargo_;
    std::size_t cobrados_ = 0;         // records whose cost is in cargo_
    std::size_t siguienteAMover_ = 1;  // chunks before it are in the file or are the first
    Identidad identidad_;
};
