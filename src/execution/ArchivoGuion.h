// A query file read a piece at a time, as the editor would hold it had the file been opened
// there: the one reader of query files, for a file run from the disk (so that it sends what a
// run of the editor's text sends) and for a file loaded into the editor.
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

// How a file's text is given: what the script command sends (the defaults), or what the
// editor is given when it opens the file.
struct OpcionesArchivo {
    std::size_t pieza = std::size_t{4} << 20;
    // Line breaks dropped at the very end of the text: opening the file drops one, running the
    // editor's text another.
    std::size_t saltosFinales = 2;
    // Whether U+2028 ends a line here too (the editor makes it one; its lines do not).
    bool separadorDeLinea = true;
    // Whether the first pass counts the lines (CR LF, CR and LF) for Lineas().
    bool contarLineas = false;
};

// A file's text as the editor holds a file it opened, and as its script command sends it:
// UTF-8 when the whole file is valid UTF-8 (a byte-order mark at its start dropped), otherwise
// each byte a Windows-1252 character; every line break (CR LF, CR, LF, U+2028, U+2029) a line
// feed; the line breaks at the very end dropped as the options say. Whether the file is UTF-8
// is known only from all of it, so Examinar (or the first Leer) reads it through once before
// anything is given. Memory stays within two pieces.
class ArchivoGuion : public FuenteGuion {
public:
    static constexpr std::size_t kPieza = std::size_t{4} << 20;
    explicit ArchivoGuion(std::string ruta, std::size_t pieza = kPieza);
    ArchivoGuion(std::string ruta, const OpcionesArchivo& opciones);
    ~ArchivoGuion() override;
    ArchivoGuion(const ArchivoGuion&) = delete;
    ArchivoGuion& operator=(const ArchivoGuion&) = delete;

    // The first pass through the file; false when `parar` became true meanwhile (it is looked
    // at between blocks). Throws std::runtime_error, as Leer does, when the file cannot be read.
    bool Examinar(const std::atomic<bool>& parar);
    bool Leer(std::string& pieza) override;
    // Whether the last piece has been given.
    bool Terminado() const { return fin_; }
    std::uint64_t Leidos() const override { return leidos_.load(std::memory_order_relaxed); }
    std::uint64_t Total() const override { return total_.load(std::memory_order_relaxed); }
    // The lines the first pass counted (at least 1; a break at the very end makes no line of
    // its own), when the options asked for them.
    std::uint64_t Lineas() const { return lineas_; }
    const std::string& Ruta() const { return ruta_; }

private:
    // Reads up to the piece's size at the file's current place; 0 at its end.
    std::size_t LeerBloque(std::string& bloque);
    [[noreturn]] void Fallo(int error) const;
    // Appends the text of `bloque` to `pieza`; `final`: the file ends with it.
    void Convertir(const std::string& bloque, std::string& pieza, bool final);

    std::string ruta_;
    OpcionesArchivo opciones_;
    std::size_t tamanioPieza_;
    int fd_ = -1;
    bool abierto_ = false;
    bool fin_ = false;
    std::size_t saltar_ = 0;  // bytes of a byte-order mark still to drop
    bool utf8_ = true;
    bool tras_cr_ = false;    // the last byte converted was a CR (an LF right after it is part of its break)
    std::string resto_;       // the start of a line separator cut at the end of the last block
    std::size_t saltos_ = 0;  // line feeds held back: at the end of the text they go
    std::uint64_t lineas_ = 1;
    std::string bloque_;
    std::atomic<std::uint64_t> leidos_{0};
    std::atomic<std::uint64_t> total_{0};
};

// The character a Windows-1252 byte stands for: 0x80 to 0x9F as the code page has them (the
// five it leaves unassigned keep their C1 control character, as Windows itself reads them),
// every other byte Latin-1.
char16_t CaracterCp1252(unsigned char byte);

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
