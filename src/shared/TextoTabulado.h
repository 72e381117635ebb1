// Rows of the result list as tab-separated text, the form spreadsheets put on the clipboard
// and read back as a grid: cells joined by tabs, each row ended by a line break. A cell that
// holds a tab, a line break or a double quote is put in double quotes with its quotes
// doubled. The text is measured first and then written into a buffer of exactly that size,
// so a copy of many rows holds its text once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/TablaResultados.h"

class TextoTabulado {
public:
    // Rows [desde, hasta) as the list shows them.
    struct Tramo {
        std::size_t desde = 0;
        std::size_t hasta = 0;
    };

    // The rows of `tramos`, in order; a shown row r is the table's row orden[r], or r when
    // `orden` is null. Every row has the table's columns (a missing sub-item is empty);
    // `encabezados` puts a line of the column captions first.
    TextoTabulado(const TablaResultados& tabla, std::vector<Tramo> tramos,
                  const std::vector<std::uint32_t>* orden, bool encabezados);

    std::size_t Tamanio() const { return tamanio_; }
    // Writes the Tamanio() bytes of the text to `destino`.
    void Escribir(char* destino) const;
    std::string Texto() const;

    // One text as a cell of tab-separated text (quoted when it must be).
    static std::string Celda(std::string_view texto);

private:
    template <class Salida>
    void Recorrer(Salida&& salida) const;

    const TablaResultados& tabla_;
    std::vector<Tramo> tramos_;
    const std::vector<std::uint32_t>* orden_;
    bool encabezados_;
    std::size_t tamanio_ = 0;
};
