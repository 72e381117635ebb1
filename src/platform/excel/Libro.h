// The in-memory workbook of the spreadsheet server and its writing as .xlsx.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/excel/Excel.h"
#include "shared/AlmacenTextos.h"

namespace excel {

inline constexpr std::uint32_t kFilasMax = 1048576;
inline constexpr std::uint32_t kColumnasMax = 16384;
// The most characters a cell holds.
inline constexpr std::size_t kTextoMax = 32767;

// The formatting of one cell. Colours are 0xRRGGBB.
struct Formato {
    bool negrita = false;
    std::optional<std::uint32_t> colorFuente;
    double tamanio = 0.0;  // 0: the default size
    std::optional<std::uint32_t> colorFondo;
    int borde = 0;  // libxlsxwriter border style on all four sides; 0 none
    std::string numero;

    auto operator<=>(const Formato&) const = default;
    bool operator==(const Formato&) const = default;
};

class Libro;

// The bytes of a sheet's log of writes, appended at the end and read back in order. They
// gather in a buffer of kBloque bytes; a full buffer goes to a scratch file of the log's own
// (in $TMPDIR, or /tmp, with no name in any folder), so that a big sheet costs the process
// about two buffers rather than a second copy of every text beside the caller's, as the .xlsx
// library keeps a sheet's rows in scratch files until it writes the package. A small sheet
// never leaves the buffer.
class Bitacora {
public:
    static constexpr std::size_t kBloque = std::size_t{64} << 10;

    Bitacora() = default;
    ~Bitacora();
    Bitacora(const Bitacora&) = delete;
    Bitacora& operator=(const Bitacora&) = delete;

    // Room for n more bytes at the end; the caller writes at most n there and then calls Usar
    // with how many it wrote. The buffer goes to the file first when it cannot take them:
    // AutomationError when that fails (no room on the disk...), and then nothing is appended.
    char* Reservar(std::size_t n);
    void Usar(std::size_t n) { usado_ += n; }

    // Reads the log from its start. Siguiente makes the next `n` bytes (fewer only at the end)
    // lie one after the other from Actual(), moving what was read before: antesDeMover, when
    // set, runs first, while views into earlier bytes are still valid. AutomationError when
    // the file cannot be read.
    class Lector {
    public:
        explicit Lector(const Bitacora& bitacora);
        const char* Actual() const { return datos_ + inicio_; }
        std::size_t Asegurar(std::size_t n);
        void Avanzar(std::size_t n) { inicio_ += n; }
        bool Fin() const { return inicio_ == fin_ && pendientes_ == 0; }
        std::function<void()> antesDeMover;

    private:
        const Bitacora& bitacora_;
        const char* datos_ = nullptr;
        std::size_t inicio_ = 0, fin_ = 0;
        std::uint64_t leidos_ = 0;      // bytes of the log taken into the window so far
        std::uint64_t pendientes_ = 0;  // bytes of the log not yet taken
        std::vector<char> ventana_;
    };

private:
    // Appends the buffer to the file (made the first time): AutomationError on failure.
    void Volcar();

    std::unique_ptr<char[]> buffer_;
    std::size_t capacidad_ = 0;
    std::size_t usado_ = 0;
    int archivo_ = -1;
    std::uint64_t enArchivo_ = 0;  // bytes the file holds
    std::string carpeta_;          // where the file is, for messages
};

// One worksheet: its values as a log of writes (the last write to a cell wins), the formats
// of the cells that have one, and the column widths.
class Hoja {
public:
    explicit Hoja(std::string nombre) : nombre_(std::move(nombre)) {}
    const std::string& Nombre() const { return nombre_; }
    void PonerNombre(std::string nombre) { nombre_ = std::move(nombre); }

    // fila and columna count from 0 and lie within the sheet.
    void Escribir(std::uint32_t fila, std::uint32_t columna, Tipo tipo, std::string_view texto);
    // The last value written to the cell, if any (a linear search: for reading back).
    std::optional<std::pair<Tipo, std::string>> Valor(std::uint32_t fila, std::uint32_t columna) const;

    std::uint32_t FormatoDe(std::uint32_t fila, std::uint32_t columna) const;
    void PonerFormato(std::uint32_t fila, std::uint32_t columna, std::uint32_t formato);

    void PonerAncho(std::uint32_t columna, double ancho) { anchos_[columna] = ancho; }
    std::optional<double> Ancho(std::uint32_t columna) const;

    // Calls escribir(fila, columna, tipo, texto, formato) for every cell with a value or a
    // format, in row order and within a row in column order.
    using Visita = std::function<void(std::uint32_t fila, std::uint32_t columna, Tipo tipo,
                                      std::string_view texto, std::uint32_t formato)>;
    void Recorrer(const Visita& escribir) const;

    const std::map<std::uint32_t, double>& Anchos() const { return anchos_; }

private:
    static std::uint64_t Clave(std::uint32_t fila, std::uint32_t columna) {
        return (std::uint64_t{fila} << 14) | columna;
    }
    std::string nombre_;
    Bitacora valores_;
    bool ordenada_ = true;  // every write at or after the one before it
    std::uint64_t ultima_ = 0;
    bool vacia_ = true;
    std::unordered_map<std::uint64_t, std::uint32_t> formatos_;
    std::map<std::uint32_t, double> anchos_;
};

class Libro {
public:
    explicit Libro(std::string nombre);
    const std::string& Nombre() const { return nombre_; }
    std::size_t CantidadHojas() const { return hojas_.size(); }
    Hoja& HojaN(std::size_t i) { return *hojas_.at(i); }
    // A new worksheet at position `donde` (0 first; the end by default), named "Hoja" and
    // the lowest number above the sheets' count that no sheet has.
    Hoja& AgregarHoja(std::size_t donde = SIZE_MAX);
    // The position of the sheet (by identity), or CantidadHojas() when it is not here.
    std::size_t PosicionDe(const Hoja& hoja) const;
    // Why `nombre` cannot name the sheet at `posicion` (the spreadsheet's rules: 1 to 31
    // characters, none of : \ / ? * [ ], no apostrophe at either end, no other sheet of the
    // same name in any letter case); empty when it can.
    std::string NombreInvalido(const std::string& nombre, std::size_t posicion) const;

    const Formato& FormatoN(std::uint32_t id) const { return formatos_.at(id); }
    std::uint32_t Registrar(const Formato& f);

    // Writes the workbook to `archivo` (libxlsxwriter, its scratch files in `carpetaTemporal`).
    // AutomationError on failure.
    void Guardar(const std::string& archivo, const std::string& carpetaTemporal) const;

private:
    std::string nombre_;
    std::vector<std::unique_ptr<Hoja>> hojas_;
    std::vector<Formato> formatos_;  // 0 is the default format
    std::map<Formato, std::uint32_t> indice_;
};

}  // namespace excel
