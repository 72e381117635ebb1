// The texts of the result list, stored compactly: a row's texts lie one after the other
// in the compact text store (AlmacenTextos), each behind its length, one record per row. No
// object per cell, so a million-row result costs little more than its text. Whether the
// engine gave NULL is one bit per cell, kept in the number before the text (the store's
// marked texts: length * 2 + 1 for NULL); a NULL cell's text is empty.
//
// One thread may fill the table while others read it: the filling thread sets the columns,
// then adds rows and publishes them (Publicar); another thread, once it has seen the columns
// through some release/acquire pair (a published count is one), reads the columns and the
// rows below Publicadas() while the fill goes on. Published rows never move or change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/AlmacenTextos.h"

class TablaResultados {
public:
    struct Columna {
        std::string caption;
        int width = 0;
    };

    // Columns.
    void ClearColumns() { columns_.clear(); }
    void AddColumn(std::string caption, int width) { columns_.push_back({std::move(caption), width}); }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    const Columna& Column(int index) const { return columns_.at(static_cast<size_t>(index)); }

    // Rows: a row is its caption (the first column's text) and its sub-items.
    void ClearRows();
    void AddRow(std::string_view caption, bool nulo = false);   // appends a row at the end
    void AddSubItem(std::string_view text, bool nulo = false);  // appends to the last row
    // The rows added (for the filling thread, or any thread once the fill has ended).
    std::size_t RowCount() const { return almacen_.Registros(); }
    // Filling thread: the rows added so far become readable from other threads; the last
    // one is complete (add no sub-item to it after this).
    void Publicar() { almacen_.Publicar(); }
    // Any thread: the rows published.
    std::size_t Publicadas() const noexcept { return almacen_.Publicados(); }
    // Filling thread: drops the last row when it is not published (a fill that failed while
    // adding it), so that every row left is whole.
    void DescartarSinPublicar() { almacen_.DescartarSinPublicar(); }
    std::string_view Caption(std::size_t row) const;
    int SubItemCount(std::size_t row) const;
    // Sub-item i of a row; std::out_of_range past the row's sub-items.
    std::string_view SubItem(std::size_t row, int index) const;
    // Column c of a row as shown: 0 the caption, c >= 1 sub-item c - 1, empty when missing.
    std::string_view Cell(std::size_t row, int column) const;
    // Whether column c of a row holds a NULL the engine gave (false when missing).
    bool IsNull(std::size_t row, int column) const;

    // A row's cells in order, each its text and NULL mark; `celdas` is refilled (kept as
    // a buffer by callers that read many rows).
    struct CeldaLeida {
        std::string_view texto;
        bool nulo = false;
    };
    void Celdas(std::size_t row, std::vector<CeldaLeida>& celdas) const;
    // Column c of a row with its NULL mark, read in one pass (empty and not NULL when missing).
    CeldaLeida Leer(std::size_t row, int column) const;

    // Bytes of text held (all captions and sub-items).
    std::uint64_t TextBytes() const { return almacen_.BytesTexto(); }
    // Bytes the store holds in all (text chunks and indexes), for memory figures.
    std::uint64_t MemoryBytes() const;
    // Bytes of rows kept in the store's scratch file (a result beyond the memory budget).
    std::uint64_t BytesEnArchivo() const { return almacen_.BytesArchivo(); }

private:
    // The bytes of a row: its cells, each a length and the text.
    std::string_view RowBytes(std::size_t row) const;

    // Every row a record of the store: its caption, then its sub-items.
    AlmacenTextos almacen_{AlmacenTextos::kGrande};
    std::vector<Columna> columns_;
};
