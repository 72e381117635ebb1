#include "shared/TablaResultados.h"

#include <stdexcept>

void TablaResultados::ClearRows() {
    almacen_.Vaciar();
}

void TablaResultados::AddRow(std::string_view caption) {
    almacen_.NuevoRegistro();
    almacen_.Agregar(caption);
}

void TablaResultados::AddSubItem(std::string_view text) {
    if (almacen_.Registros() == 0) throw std::logic_error("AddSubItem without a row");
    almacen_.Agregar(text);
}

std::string_view TablaResultados::Caption(std::size_t row) const {
    const char* p = RowBytes(row).data();
    return AlmacenTextos::LeerTexto(p);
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
        AlmacenTextos::LeerTexto(p);
        ++cells;
    }
    return cells - 1;
}

std::string_view TablaResultados::SubItem(std::size_t row, int index) const {
    const std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    if (index >= 0) {
        for (int cell = 0; p < end; ++cell) {
            const std::string_view text = AlmacenTextos::LeerTexto(p);
            if (cell == index + 1) return text;
        }
    }
    throw std::out_of_range("list row " + std::to_string(row) + " has no sub-item " + std::to_string(index));
}

std::string_view TablaResultados::Cell(std::size_t row, int column) const {
    const std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (int cell = 0; p < end && column >= 0; ++cell) {
        const std::string_view text = AlmacenTextos::LeerTexto(p);
        if (cell == column) return text;
    }
    return {};
}

std::uint64_t TablaResultados::MemoryBytes() const {
    return almacen_.BytesMemoria();
}
