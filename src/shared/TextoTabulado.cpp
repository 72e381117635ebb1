/*
 * Turns table rows into tab-separated text by walking them twice with one template, Recorrer. The
 * constructor walks with Medida, which only counts bytes, and Escribir walks again with Escritura,
 * which puts the same cells in the caller's buffer. The table and the order are held by reference
 * and pointer, so both must outlive the object, and its columns, rows and order must stay as
 * measured, or the second walk no longer fits the size.
 */
#include "shared/TextoTabulado.h"

#include <cstring>

namespace {

// The characters that make a cell go in quotes: tab, line feed, carriage return, quote.
constexpr bool EsEspecial(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == '"';
}

// An empty text gives false, so an empty cell is written as nothing at all, not as a pair of
// quotes.
bool NecesitaComillas(std::string_view texto) {
    bool especial = false;
    for (char c : texto) especial |= EsEspecial(static_cast<unsigned char>(c));
    return especial;
}

// Counts the bytes a text takes as a cell.
struct Medida {
    std::size_t bytes = 0;
    // Must count just what Escritura::Texto writes. A quoted cell takes its bytes, two outer
    // quotes and one more for each quote inside: a"b is 3 bytes and takes 6, as "a""b".
    void Texto(std::string_view texto) {
        if (!NecesitaComillas(texto)) {
            bytes += texto.size();
            return;
        }
        bytes += texto.size() + 2;
        for (char c : texto)
            if (c == '"') ++bytes;
    }
    void Caracter(char) { ++bytes; }
};

// Writes the cells into a buffer measured beforehand.
struct Escritura {
    // The next byte to write. It moves on with no check of the end, so the buffer must hold the
    // measured size.
    char* p;
    void Texto(std::string_view texto) {
        if (!NecesitaComillas(texto)) {
            // An empty view may have a null data pointer, which memcpy must not be given even for
            // zero bytes.
            if (!texto.empty()) std::memcpy(p, texto.data(), texto.size());
            p += texto.size();
            return;
        }
        *p++ = '"';
        for (char c : texto) {
            if (c == '"') *p++ = '"';
            *p++ = c;
        }
        *p++ = '"';
    }
    void Caracter(char c) { *p++ = c; }
};

}  // namespace

TextoTabulado::TextoTabulado(const TablaResultados& tabla, std::vector<Tramo> tramos,
                             const std::vector<std::uint32_t>* orden, bool encabezados)
    : tabla_(tabla), tramos_(std::move(tramos)), orden_(orden), encabezados_(encabezados) {
    // Runs after the initializers, since the walk reads all the other members.
    Medida medida;
    Recorrer(medida);
    tamanio_ = medida.bytes;
}

template <class Salida>
void TextoTabulado::Recorrer(Salida&& salida) const {
    const int columnas = tabla_.ColumnCount();
    // Without columns the text is empty, rather than one line break per row.
    if (columnas == 0) return;
    if (encabezados_) {
        for (int c = 0; c < columnas; ++c) {
            if (c) salida.Caracter('\t');
            salida.Texto(tabla_.Column(c).caption);
        }
        salida.Caracter('\n');
    }
    // One buffer for all rows, refilled by Celdas.
    std::vector<TablaResultados::CeldaLeida> celdas;
    for (const Tramo& tramo : tramos_) {
        for (std::size_t r = tramo.desde; r < tramo.hasta; ++r) {
            tabla_.Celdas(orden_ ? (*orden_)[r] : r, celdas);
            for (int c = 0; c < columnas; ++c) {
                if (c) salida.Caracter('\t');
                // The tab is written before this test, so a short row keeps its columns: a lone
                // caption x in a table of three gives x, two tabs and the line break. Cells past
                // the last column are left out.
                if (static_cast<std::size_t>(c) < celdas.size())
                    salida.Texto(celdas[static_cast<std::size_t>(c)].texto);
            }
            salida.Caracter('\n');
        }
    }
}

void TextoTabulado::Escribir(char* destino) const {
    Recorrer(Escritura{destino});
}

std::string TextoTabulado::Texto() const {
    // Escribir adds no terminator; the string already has its own past these bytes.
    std::string texto(tamanio_, '\0');
    Escribir(texto.data());
    return texto;
}

std::string TextoTabulado::Celda(std::string_view texto) {
    Medida medida;
    medida.Texto(texto);
    std::string celda(medida.bytes, '\0');
    Escritura{celda.data()}.Texto(texto);
    return celda;
}
