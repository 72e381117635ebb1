/*
 * Keeps a result list as one store record per row, the caption being cell 0 and the sub-items
 * following it. AddRow opens a record and AddSubItem extends the last one, so a row is filled
 * before the next starts. Readers fetch a row's bytes through RowBytes and walk its cells from the
 * front, so reaching a cell costs a read of every cell before it. The texts returned are views
 * into the store, and ClearRows ends them.
 */
#include "shared/TablaResultados.h"

#include <stdexcept>

void TablaResultados::ClearRows() {
    almacen_.Vaciar();
}

void TablaResultados::AddRow(std::string_view caption, bool nulo) {
    almacen_.NuevoRegistro();
    // A NULL cell is an empty text with the mark set (number 1), distinct from an empty string
    // (number 0).
    almacen_.AgregarMarcado(nulo ? std::string_view{} : caption, nulo);
}

void TablaResultados::AddSubItem(std::string_view text, bool nulo) {
    if (almacen_.Registros() == 0) throw std::logic_error("AddSubItem without a row");
    almacen_.AgregarMarcado(nulo ? std::string_view{} : text, nulo);
}

namespace {

// The next cell of a row's bytes, with its NULL mark; p moves past it.
TablaResultados::CeldaLeida Siguiente(const char*& p) {
    TablaResultados::CeldaLeida celda;
    celda.texto = AlmacenTextos::LeerTextoMarcado(p, celda.nulo);
    return celda;
}

}  // namespace

std::string_view TablaResultados::Caption(std::size_t row) const {
    const char* p = RowBytes(row).data();
    return Siguiente(p).texto;
}

std::string_view TablaResultados::RowBytes(std::size_t row) const {
    if (row >= almacen_.Registros())
        throw std::out_of_range("list row " + std::to_string(row) + " out of range");
    return almacen_.Registro(row);
}

int TablaResultados::SubItemCount(std::size_t row) const {
    const std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    int cells = 0;
    while (p < end) {
        Siguiente(p);
        ++cells;
    }
    // The caption is not a sub-item: three cells give 2.
    return cells - 1;
}

std::string_view TablaResultados::SubItem(std::size_t row, int index) const {
    const std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    if (index >= 0) {
        for (int cell = 0; p < end; ++cell) {
            const std::string_view text = Siguiente(p).texto;
            // Sub-item 0 is cell 1, after the caption.
            if (cell == index + 1) return text;
        }
    }
    throw std::out_of_range("list row " + std::to_string(row) + " has no sub-item " + std::to_string(index));
}

std::string_view TablaResultados::Cell(std::size_t row, int column) const {
    return Leer(row, column).texto;
}

bool TablaResultados::IsNull(std::size_t row, int column) const {
    return Leer(row, column).nulo;
}

TablaResultados::CeldaLeida TablaResultados::Leer(std::size_t row, int column) const {
    const std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (int cell = 0; p < end && column >= 0; ++cell) {
        const CeldaLeida celda = Siguiente(p);
        if (cell == column) return celda;
    }
    // A negative column or one past the row's end yields a default cell, where SubItem throws; a
    // bad row still throws in RowBytes.
    return {};
}

void TablaResultados::Celdas(std::size_t row, std::vector<CeldaLeida>& celdas) const {
    // Clearing first leaves the list empty if RowBytes throws, and lets a caller reuse one vector
    // across rows.
    celdas.clear();
    const std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) celdas.push_back(Siguiente(p));
}

std::uint64_t TablaResultados::MemoryBytes() const {
    return almacen_.BytesMemoria();
}
