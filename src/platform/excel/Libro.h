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

// One worksheet: its values as a log of writes (the last write to a cell wins), the formats
// of the cells that have one, and the column widths.
class Hoja {
public:
    explicit Hoja(std::string nombre) : nombre_(std::move(nombre)) {}
    const std::string& Nombre() const { return nombre_; }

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
    AlmacenTextos valores_{AlmacenTextos::kBitacora};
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
    Hoja& AgregarHoja();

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
