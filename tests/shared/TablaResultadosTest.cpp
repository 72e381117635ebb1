// The list store read back against the rows written, across the edges of its chunks: rows
// that straddle a chunk's end move whole to the next chunk, a text bigger than a chunk gets
// a chunk of its own, and a chunk may be left empty when its only row moves on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/TablaResultados.h"

namespace {

using Filas = std::vector<std::vector<std::string>>;

void Escribir(TablaResultados& tabla, const Filas& filas) {
    for (const auto& fila : filas) {
        tabla.AddRow(fila.at(0));
        for (std::size_t i = 1; i < fila.size(); ++i) tabla.AddSubItem(fila[i]);
    }
}

void ComprobarIgual(const TablaResultados& tabla, const Filas& filas) {
    ASSERT_EQ(tabla.RowCount(), filas.size());
    std::uint64_t bytes = 0;
    for (std::size_t r = 0; r < filas.size(); ++r) {
        const auto& fila = filas[r];
        ASSERT_EQ(tabla.Caption(r), fila[0]) << "row " << r;
        ASSERT_EQ(tabla.SubItemCount(r), static_cast<int>(fila.size()) - 1) << "row " << r;
        for (std::size_t i = 0; i < fila.size(); ++i) {
            ASSERT_EQ(tabla.Cell(r, static_cast<int>(i)), fila[i]) << "row " << r << " cell " << i;
            if (i > 0) {
                ASSERT_EQ(tabla.SubItem(r, static_cast<int>(i) - 1), fila[i]);
            }
            bytes += fila[i].size();
        }
        EXPECT_TRUE(tabla.Cell(r, static_cast<int>(fila.size())).empty());
        EXPECT_THROW(tabla.SubItem(r, static_cast<int>(fila.size()) - 1), std::out_of_range);
    }
    EXPECT_EQ(tabla.TextBytes(), bytes);
    EXPECT_THROW(tabla.Caption(filas.size()), std::out_of_range);
}

std::string Texto(std::size_t largo, char letra) {
    return std::string(largo, letra);
}

}  // namespace

TEST(TablaResultados, ReadsBackWhatWasWrittenAcrossChunkEdges) {
    const std::size_t mega = std::size_t{1} << 20;
    struct Caso {
        const char* nombre;
        Filas filas;
    };
    std::vector<Caso> casos;

    Filas muchas;  // many small rows: many chunks and more than one block of row positions
    for (int i = 0; i < 600000; ++i)
        muchas.push_back({std::to_string(i), "cliente " + std::to_string(i % 97), "", std::to_string(i * 7)});
    casos.push_back({"many small rows", std::move(muchas)});

    Filas partidas;  // rows whose later cells cross a chunk's end, so the row moves
    for (int i = 0; i < 40; ++i)
        partidas.push_back({"fila " + std::to_string(i), Texto(300000, 'a' + i % 26), Texto(200, 'z')});
    casos.push_back({"rows carried to the next chunk", std::move(partidas)});

    // A row alone in its chunk that outgrows it leaves that chunk empty; a text larger than
    // a chunk; empty texts and long lengths (several bytes of length) between them.
    casos.push_back({"texts bigger than a chunk",
                     {{"", ""},
                      {Texto(5 * mega, 'x')},
                      {"a", Texto(3 * mega, 'y'), Texto(3 * mega, 'w')},
                      {Texto(200, 'b'), "", Texto(20000, 'c')},
                      {"último"}}});

    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        TablaResultados tabla;
        Escribir(tabla, caso.filas);
        ComprobarIgual(tabla, caso.filas);
        // Emptied and filled again, the store holds the new rows only.
        tabla.ClearRows();
        EXPECT_EQ(tabla.RowCount(), 0u);
        EXPECT_EQ(tabla.TextBytes(), 0u);
        const Filas otra = {{"uno", "dos"}, {"tres"}};
        Escribir(tabla, otra);
        ComprobarIgual(tabla, otra);
    }
}

TEST(TablaResultados, AMovedTableKeepsItsRowsAndASubItemNeedsARow) {
    TablaResultados tabla;
    EXPECT_THROW(tabla.AddSubItem("sin fila"), std::logic_error);
    const Filas filas = {{"1", "uno"}, {"2", "dos"}};
    Escribir(tabla, filas);
    TablaResultados movida = std::move(tabla);
    ComprobarIgual(movida, filas);
}

// A NULL is a mark beside an empty text; an empty text is not NULL. The mark shares the
// number before the text with its length, so lengths at the edges of that number's bytes
// (63/64, 8191/8192) and rows carried across chunks keep both.
TEST(TablaResultados, NullMarksAreKeptApartFromEmptyTexts) {
    TablaResultados tabla;
    std::vector<std::vector<std::pair<std::string, bool>>> filas;
    const std::size_t largos[] = {0, 1, 63, 64, 127, 128, 8191, 8192, 300000};
    for (int r = 0; r < 400; ++r) {
        std::vector<std::pair<std::string, bool>> fila;
        for (int c = 0; c < 5; ++c) {
            const bool nulo = (r + c) % 4 == 0;
            const std::size_t largo = largos[static_cast<std::size_t>(r * 5 + c) % std::size(largos)];
            fila.push_back({nulo ? std::string() : Texto(largo, static_cast<char>('a' + c)), nulo});
        }
        filas.push_back(fila);
        tabla.AddRow(fila[0].first, fila[0].second);
        for (int c = 1; c < 5; ++c) tabla.AddSubItem(fila[c].first, fila[c].second);
    }
    // A NULL given with a text keeps no text.
    tabla.AddRow("ignorado", true);
    tabla.AddSubItem("", false);

    std::uint64_t bytes = 0;
    std::vector<TablaResultados::CeldaLeida> celdas;
    for (std::size_t r = 0; r < filas.size(); ++r) {
        tabla.Celdas(r, celdas);
        ASSERT_EQ(celdas.size(), 5u);
        for (int c = 0; c < 5; ++c) {
            const auto& [texto, nulo] = filas[r][static_cast<std::size_t>(c)];
            ASSERT_EQ(tabla.Cell(r, c), texto) << r << "," << c;
            ASSERT_EQ(tabla.IsNull(r, c), nulo) << r << "," << c;
            ASSERT_EQ(celdas[static_cast<std::size_t>(c)].texto, texto);
            ASSERT_EQ(celdas[static_cast<std::size_t>(c)].nulo, nulo);
            bytes += texto.size();
        }
        EXPECT_FALSE(tabla.IsNull(r, 5));  // a missing cell is no NULL
    }
    EXPECT_EQ(tabla.Caption(400), "");
    EXPECT_TRUE(tabla.IsNull(400, 0));
    EXPECT_FALSE(tabla.IsNull(400, 1));
    EXPECT_EQ(tabla.TextBytes(), bytes);
}
