// The texts of the result list, stored compactly: a row's texts lie one after the other
// in a chunked byte store, each behind its length as a variable-length number, and the
// table keeps one position per row. No object per cell, so a million-row result costs
// little more than its text. Whether the engine gave NULL is one bit per cell, kept in the
// number before the text (length * 2 + 1 for NULL); a NULL cell's text is empty.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    std::size_t RowCount() const { return rows_; }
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
    std::uint64_t TextBytes() const { return textBytes_; }
    // Bytes the store holds in all (text chunks and indexes), for memory figures.
    std::uint64_t MemoryBytes() const;

private:
    // A chunk is the size of one huge page of the memory system. From the second chunk on
    // (a big result) chunks ask for huge pages, so that filling one costs one page fault
    // rather than 512: a million-row result spent as long in faults as in copying its text.
    // A small result keeps small pages and stays small.
    static constexpr std::size_t kChunk = std::size_t{2} << 20;
    struct LiberarBloque {
        std::size_t size = 0;
        void operator()(char* p) const noexcept;
    };
    using Bloque = std::unique_ptr<char[], LiberarBloque>;
    static Bloque NuevoBloque(std::size_t size, bool paginasGrandes);
    // The bytes of a row: its cells, each a length and the text.
    std::string_view RowBytes(std::size_t row) const;
    void Reserve(std::size_t bytes, bool carryLastRow);
    void Put(std::string_view text, bool nulo);

    std::vector<Columna> columns_;
    std::vector<Bloque> chunks_;
    std::vector<std::size_t> chunkSize_;
    std::vector<std::size_t> chunkUsed_;
    // Where each row starts in its chunk, in blocks that never move once written (no copy
    // as the list grows). Rows fill the chunks in order, so a row's chunk is found from the
    // first row of each chunk.
    static constexpr std::size_t kOffsetsPerBlock = kChunk / sizeof(std::uint32_t);
    std::uint32_t& RowOffset(std::size_t row) const {
        return reinterpret_cast<std::uint32_t*>(offsetBlocks_[row / kOffsetsPerBlock].get())[row % kOffsetsPerBlock];
    }
    std::size_t RowChunk(std::size_t row) const;
    void PushRowOffset(std::uint32_t offset);
    std::vector<Bloque> offsetBlocks_;
    std::vector<std::size_t> chunkFirstRow_;
    std::size_t rows_ = 0;
    std::uint64_t textBytes_ = 0;
};
