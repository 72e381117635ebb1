#include "shared/TablaResultados.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Reads a length written by PutLength; advances p.
std::size_t GetLength(const char*& p) {
    std::size_t value = 0;
    int shift = 0;
    for (;;) {
        auto byte = static_cast<unsigned char>(*p++);
        value |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return value;
        shift += 7;
    }
}

std::size_t LengthSize(std::size_t n) {
    std::size_t size = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++size;
    }
    return size;
}

}  // namespace

void TablaResultados::ClearRows() {
    chunks_.clear();
    chunkSize_.clear();
    chunkUsed_.clear();
    rowPos_.clear();
    rowPos_.shrink_to_fit();
    textBytes_ = 0;
}

void TablaResultados::Reserve(std::size_t bytes, bool carryLastRow) {
    if (!chunks_.empty() && chunkUsed_.back() + bytes <= chunkSize_.back()) return;
    // A row never spans two chunks: the row being filled moves to the new chunk with it.
    std::size_t rowBytes = 0;
    if (carryLastRow) rowBytes = chunkUsed_.back() - rowPos_.back().offset;
    std::size_t size = std::max(kChunk, rowBytes + bytes);
    std::unique_ptr<char[]> chunk(new char[size]);  // not zeroed: pages count once written
    if (carryLastRow) {
        std::memcpy(chunk.get(), chunks_.back().get() + rowPos_.back().offset, rowBytes);
        chunkUsed_.back() = rowPos_.back().offset;
        rowPos_.back() = {static_cast<std::uint32_t>(chunks_.size()), 0};
    }
    chunks_.push_back(std::move(chunk));
    chunkSize_.push_back(size);
    chunkUsed_.push_back(rowBytes);
}

void TablaResultados::Put(std::string_view text) {
    Reserve(text.size() + 10, true);
    char* p = chunks_.back().get() + chunkUsed_.back();
    std::size_t n = text.size();
    while (n >= 0x80) {
        *p++ = static_cast<char>((n & 0x7f) | 0x80);
        n >>= 7;
    }
    *p++ = static_cast<char>(n);
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    chunkUsed_.back() += LengthSize(text.size()) + text.size();
    textBytes_ += text.size();
}

void TablaResultados::AddRow(std::string_view caption) {
    Reserve(caption.size() + 10, false);
    rowPos_.push_back({static_cast<std::uint32_t>(chunks_.size() - 1),
                       static_cast<std::uint32_t>(chunkUsed_.back())});
    Put(caption);
}

void TablaResultados::AddSubItem(std::string_view text) {
    if (rowPos_.empty()) throw std::logic_error("AddSubItem without a row");
    Put(text);
}

std::string_view TablaResultados::RowBytes(std::size_t row) const {
    const Pos& pos = rowPos_.at(row);
    std::size_t end;
    if (row + 1 < rowPos_.size() && rowPos_[row + 1].chunk == pos.chunk)
        end = rowPos_[row + 1].offset;
    else
        end = chunkUsed_[pos.chunk];
    return {chunks_[pos.chunk].get() + pos.offset, end - pos.offset};
}

std::string_view TablaResultados::Caption(std::size_t row) const {
    std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    std::size_t n = GetLength(p);
    return {p, n};
}

int TablaResultados::SubItemCount(std::size_t row) const {
    std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    int cells = 0;
    while (p < end) {
        p += GetLength(p);
        ++cells;
    }
    return cells - 1;
}

std::string_view TablaResultados::SubItem(std::size_t row, int index) const {
    std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    if (index >= 0) {
        for (int cell = 0; p < end; ++cell) {
            std::size_t n = GetLength(p);
            if (cell == index + 1) return {p, n};
            p += n;
        }
    }
    throw std::out_of_range("list row " + std::to_string(row) + " has no sub-item " + std::to_string(index));
}

std::string_view TablaResultados::Cell(std::size_t row, int column) const {
    std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (int cell = 0; p < end && column >= 0; ++cell) {
        std::size_t n = GetLength(p);
        if (cell == column) return {p, n};
        p += n;
    }
    return {};
}

std::uint64_t TablaResultados::MemoryBytes() const {
    std::uint64_t total = rowPos_.capacity() * sizeof(Pos);
    for (std::size_t size : chunkSize_) total += size;
    return total;
}
