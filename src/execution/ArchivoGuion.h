// A query file run from the disk: its text given a piece at a time, as the editor would hold
// it had the file been opened there, so that a file run sends what a run of the editor's text
// sends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ejecucion {

// A script's text given a piece at a time.
class FuenteGuion {
public:
    virtual ~FuenteGuion() = default;
    // The next piece of the text into `pieza` (replacing what it held); false at the end.
    // Throws std::runtime_error, with a text for the user, when the text cannot be read.
    virtual bool Leer(std::string& pieza) = 0;
    // Bytes of the source read so far (any thread), and in all.
    virtual std::uint64_t Leidos() const = 0;
    virtual std::uint64_t Total() const = 0;
};

// The file's text as the editor holds a file it opened, and as its script command sends it:
// UTF-8 when the whole file is valid UTF-8 (a byte-order mark at its start dropped), otherwise
// each byte a Windows-1252 character; every line break (CR LF, CR, LF, U+2028, U+2029) a line
// feed; the line breaks at the very end dropped, as opening the file and running the editor's
// text drop one each. Whether the file is UTF-8 is known only from all of it, so the first
// Leer reads it through once before it gives anything. Memory stays within two pieces.
class ArchivoGuion : public FuenteGuion {
public:
    static constexpr std::size_t kPieza = std::size_t{4} << 20;
    explicit ArchivoGuion(std::string ruta, std::size_t pieza = kPieza);
    ~ArchivoGuion() override;
    ArchivoGuion(const ArchivoGuion&) = delete;
    ArchivoGuion& operator=(const ArchivoGuion&) = delete;

    bool Leer(std::string& pieza) override;
    std::uint64_t Leidos() const override { return leidos_.load(std::memory_order_relaxed); }
    std::uint64_t Total() const override { return total_.load(std::memory_order_relaxed); }
    const std::string& Ruta() const { return ruta_; }

private:
    void Abrir();
    // Reads up to the piece's size at the file's current place; 0 at its end.
    std::size_t LeerBloque(std::string& bloque);
    [[noreturn]] void Fallo(int error) const;
    // Appends the text of `bloque` to `pieza`; `final`: the file ends with it.
    void Convertir(const std::string& bloque, std::string& pieza, bool final);

    std::string ruta_;
    std::size_t tamanioPieza_;
    int fd_ = -1;
    bool abierto_ = false;
    bool fin_ = false;
    std::size_t saltar_ = 0;  // bytes of a byte-order mark still to drop
    bool utf8_ = true;
    bool principio_ = true;   // nothing converted yet (a byte-order mark may come)
    bool tras_cr_ = false;    // the last byte converted was a CR (an LF right after it is part of its break)
    std::string resto_;       // the start of a line separator cut at the end of the last block
    std::size_t saltos_ = 0;  // line feeds held back: at the end of the text they go
    std::string bloque_;
    std::atomic<std::uint64_t> leidos_{0};
    std::atomic<std::uint64_t> total_{0};
};

// Whether the bytes, continuing a text whose previous bytes left `pendientes` bytes of a
// character still to come (0 at the start) with `minimo`/`maximo` bounds on the next one, are
// valid UTF-8 so far; for reading a file block by block.
struct ValidadorUtf8 {
    int pendientes = 0;
    unsigned char minimo = 0x80, maximo = 0xBF;
    bool valido = true;
    void Agregar(const char* datos, std::size_t n);
    bool Completo() const { return valido && pendientes == 0; }
};

}  // namespace ejecucion
