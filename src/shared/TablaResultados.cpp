#include "shared/TablaResultados.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Reads the number written before a cell's text by Put; advances p. The number is the
// text's length times two, plus one for a NULL.
std::size_t GetNumber(const char*& p) {
    std::size_t value = 0;
    int shift = 0;
    for (;;) {
        auto byte = static_cast<unsigned char>(*p++);
        value |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return value;
        shift += 7;
    }
}

// The length of the cell at p; advances p to its text.
std::size_t GetLength(const char*& p) {
    return GetNumber(p) >> 1;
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

TablaResultados::Bloque TablaResultados::NuevoBloque(std::size_t size, bool paginasGrandes) {
    // Mapped on a huge-page boundary; the pages stay unwritten, and so not resident, until
    // the text reaches them. Whole pages, so that what is unmapped is exactly what was mapped.
    const auto pagina = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    size = (size + pagina - 1) / pagina * pagina;
    const std::size_t largo = size + kChunk;
    void* mapa = mmap(nullptr, largo, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapa == MAP_FAILED) throw std::bad_alloc();
    char* inicio = static_cast<char*>(mapa);
    const auto direccion = reinterpret_cast<std::uintptr_t>(inicio);
    char* alineado = inicio + ((kChunk - direccion % kChunk) % kChunk);
    if (alineado > inicio) munmap(inicio, static_cast<std::size_t>(alineado - inicio));
    char* fin = inicio + largo;
    if (fin > alineado + size) munmap(alineado + size, static_cast<std::size_t>(fin - (alineado + size)));
    if (paginasGrandes) madvise(alineado, size, MADV_HUGEPAGE);
    return Bloque(alineado, LiberarBloque{size});
}

void TablaResultados::LiberarBloque::operator()(char* p) const noexcept {
    if (p) munmap(p, size);
}

void TablaResultados::ClearRows() {
    chunks_.clear();
    chunkSize_.clear();
    chunkUsed_.clear();
    offsetBlocks_.clear();
    chunkFirstRow_.clear();
    rows_ = 0;
    textBytes_ = 0;
}

void TablaResultados::Reserve(std::size_t bytes, bool carryLastRow) {
    if (!chunks_.empty() && chunkUsed_.back() + bytes <= chunkSize_.back()) return;
    // A row never spans two chunks: the row being filled moves to the new chunk with it.
    std::size_t rowBytes = 0;
    if (carryLastRow) rowBytes = chunkUsed_.back() - RowOffset(rows_ - 1);
    std::size_t size = std::max(kChunk, rowBytes + bytes);
    Bloque chunk = NuevoBloque(size, !chunks_.empty());
    if (carryLastRow) {
        std::uint32_t& last = RowOffset(rows_ - 1);
        std::memcpy(chunk.get(), chunks_.back().get() + last, rowBytes);
        chunkUsed_.back() = last;
        last = 0;
    }
    // The new chunk starts with the row carried over, or with the next row added.
    chunkFirstRow_.push_back(carryLastRow ? rows_ - 1 : rows_);
    chunks_.push_back(std::move(chunk));
    chunkSize_.push_back(size);
    chunkUsed_.push_back(rowBytes);
}

void TablaResultados::Put(std::string_view text, bool nulo) {
    Reserve(text.size() + 10, true);
    char* p = chunks_.back().get() + chunkUsed_.back();
    const std::size_t number = (text.size() << 1) | (nulo ? 1u : 0u);
    std::size_t n = number;
    while (n >= 0x80) {
        *p++ = static_cast<char>((n & 0x7f) | 0x80);
        n >>= 7;
    }
    *p++ = static_cast<char>(n);
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    chunkUsed_.back() += LengthSize(number) + text.size();
    textBytes_ += text.size();
}

void TablaResultados::PushRowOffset(std::uint32_t offset) {
    if (rows_ == offsetBlocks_.size() * kOffsetsPerBlock)
        offsetBlocks_.push_back(NuevoBloque(kChunk, !offsetBlocks_.empty()));
    RowOffset(rows_) = offset;
    ++rows_;
}

std::size_t TablaResultados::RowChunk(std::size_t row) const {
    // The last chunk whose first row is at or before the row: a chunk left empty when its
    // only row moved on shares its first row with the next one and is passed over.
    const auto after = std::upper_bound(chunkFirstRow_.begin(), chunkFirstRow_.end(), row);
    return static_cast<std::size_t>(after - chunkFirstRow_.begin()) - 1;
}

void TablaResultados::AddRow(std::string_view caption, bool nulo) {
    Reserve(caption.size() + 10, false);
    PushRowOffset(static_cast<std::uint32_t>(chunkUsed_.back()));
    Put(nulo ? std::string_view{} : caption, nulo);
}

void TablaResultados::AddSubItem(std::string_view text, bool nulo) {
    if (rows_ == 0) throw std::logic_error("AddSubItem without a row");
    Put(nulo ? std::string_view{} : text, nulo);
}

std::string_view TablaResultados::RowBytes(std::size_t row) const {
    if (row >= rows_) throw std::out_of_range("list row " + std::to_string(row) + " out of range");
    const std::size_t chunk = RowChunk(row);
    const std::uint32_t offset = RowOffset(row);
    const bool nextInChunk =
        row + 1 < rows_ && (chunk + 1 == chunks_.size() || row + 1 < chunkFirstRow_[chunk + 1]);
    const std::size_t end = nextInChunk ? RowOffset(row + 1) : chunkUsed_[chunk];
    return {chunks_[chunk].get() + offset, end - offset};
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

bool TablaResultados::IsNull(std::size_t row, int column) const {
    std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (int cell = 0; p < end && column >= 0; ++cell) {
        const std::size_t number = GetNumber(p);
        if (cell == column) return (number & 1) != 0;
        p += number >> 1;
    }
    return false;
}

TablaResultados::CeldaLeida TablaResultados::Leer(std::size_t row, int column) const {
    std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (int cell = 0; p < end && column >= 0; ++cell) {
        const std::size_t number = GetNumber(p);
        if (cell == column) return {{p, number >> 1}, (number & 1) != 0};
        p += number >> 1;
    }
    return {};
}

void TablaResultados::Celdas(std::size_t row, std::vector<CeldaLeida>& celdas) const {
    celdas.clear();
    std::string_view bytes = RowBytes(row);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        const std::size_t number = GetNumber(p);
        const std::size_t n = number >> 1;
        celdas.push_back({{p, n}, (number & 1) != 0});
        p += n;
    }
}

std::uint64_t TablaResultados::MemoryBytes() const {
    std::uint64_t total = offsetBlocks_.size() * kChunk + chunkFirstRow_.capacity() * sizeof(std::size_t);
    for (std::size_t size : chunkSize_) total += size;
    return total;
}
