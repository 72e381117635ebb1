// Rows copied as tab-separated text, read back the way a spreadsheet reads such text: a
// field that begins with a double quote runs to the next lone double quote ("" inside is
// one quote) and may hold tabs and line breaks; other fields run to the next tab or line
// break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/TablaResultados.h"
#include "shared/TextoTabulado.h"

namespace {

using Grid = std::vector<std::vector<std::string>>;

// A spreadsheet's reading of tab-separated text (LibreOffice's and Excel's rules).
Grid LeerComoPlanilla(const std::string& texto) {
    Grid filas;
    std::vector<std::string> fila;
    std::string campo;
    std::size_t i = 0;
    bool hayFila = false;
    while (i < texto.size()) {
        hayFila = true;
        if (texto[i] == '"') {
            ++i;
            for (;;) {
                if (i >= texto.size()) break;
                if (texto[i] == '"') {
                    if (i + 1 < texto.size() && texto[i + 1] == '"') {
                        campo += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                campo += texto[i++];
            }
        }
        while (i < texto.size() && texto[i] != '\t' && texto[i] != '\n') campo += texto[i++];
        fila.push_back(campo);
        campo.clear();
        if (i < texto.size() && texto[i] == '\n') {
            filas.push_back(fila);
            fila.clear();
            hayFila = false;
        }
        ++i;
    }
    if (hayFila) filas.push_back(fila);
    return filas;
}

}  // namespace

TEST(TextoTabulado, AwkwardTextsReadBackAsTheGrid) {
    struct Celda {
        std::string texto;
        bool nulo = false;
    };
    const std::vector<std::vector<Celda>> filas = {
        {{"1"}, {"plain"}, {"with\ttab"}},
        {{"2"}, {"two\nlines"}, {"windows\r\nbreak"}},
        {{"3"}, {"say \"hi\""}, {"\"starts quoted"}},
        {{"4"}, {"", true}, {""}},  // NULL, then an empty text: both empty cells
        {{"5"}, {"ñandú € 日本"}, {"trailing tab\t"}},
        {{"", true}, {"\"\""}, {"last"}},
    };
    TablaResultados tabla;
    tabla.AddColumn("ID", 100);
    tabla.AddColumn("NOM\tBRE", 100);
    tabla.AddColumn("DESCRIPCIóN", 100);
    for (const auto& fila : filas) {
        tabla.AddRow(fila[0].texto, fila[0].nulo);
        for (std::size_t c = 1; c < fila.size(); ++c) tabla.AddSubItem(fila[c].texto, fila[c].nulo);
    }
    tabla.AddRow("7");  // a row with its caption only: the other columns copy as empty

    Grid esperado = {{"ID", "NOM\tBRE", "DESCRIPCIóN"}};
    for (const auto& fila : filas) {
        esperado.push_back({});
        for (const Celda& c : fila) esperado.back().push_back(c.texto);
    }
    esperado.push_back({"7", "", ""});

    const TextoTabulado todo(tabla, {{0, tabla.RowCount()}}, nullptr, true);
    const std::string texto = todo.Texto();
    EXPECT_EQ(texto.size(), todo.Tamanio());
    EXPECT_EQ(LeerComoPlanilla(texto), esperado);
    EXPECT_EQ(texto.rfind("ID\t\"NOM\tBRE\"\tDESCRIPCIóN\n1\tplain\t\"with\ttab\"\n", 0), 0u) << texto;

    // Without headers, rows taken in a shown order and from two separate spans.
    const std::vector<std::uint32_t> orden = {6, 5, 4, 3, 2, 1, 0};
    const TextoTabulado parte(tabla, {{0, 2}, {5, 7}}, &orden, false);
    EXPECT_EQ(LeerComoPlanilla(parte.Texto()), (Grid{esperado[7], esperado[6], esperado[2], esperado[1]}));

    EXPECT_EQ(TextoTabulado::Celda("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(TextoTabulado::Celda("ab"), "ab");
    // A table without columns copies nothing.
    TablaResultados vacia;
    vacia.AddRow("x");
    EXPECT_EQ(TextoTabulado(vacia, {{0, 1}}, nullptr, true).Tamanio(), 0u);
}
