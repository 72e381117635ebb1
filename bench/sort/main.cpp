// Sorting the result list by one column, as a click on its header does, for 1,000,000 rows:
// a column of decimal numbers and a column of texts (in the user's language order), each
// with a few NULLs. The reference is a bare std::stable_sort of the same column's values
// held ready in a vector, compared the same way (numbers as numbers, texts by the collator),
// without the list's store, the NULLs or the order of row numbers. Beside it, the copy of
// every row as tab-separated text (Ctrl+A, Ctrl+C) against reading every byte of every cell
// of the store once.
#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <random>

#include "../comun/Medidas.h"
#include "app/ui/resultados/OrdenResultados.h"
#include "shared/TablaResultados.h"
#include "shared/TextoTabulado.h"

namespace {

constexpr int kVueltas = 5;

template <class F>
double MenorCpu(F&& trabajo) {
    double menor = 1e300;
    for (int i = 0; i < kVueltas; ++i) {
        const double c0 = bench::Cpu();
        trabajo();
        menor = std::min(menor, bench::Cpu() - c0);
    }
    return menor;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::size_t filas = argc > 1 ? static_cast<std::size_t>(std::atoll(argv[1])) : 1000000;
    std::mt19937 azar(12345);
    TablaResultados tabla;
    tabla.AddColumn("PRECIO", 100);
    tabla.AddColumn("NOMBRE", 100);
    const char* nombres[] = {"García", "lópez", "Martínez", "Ñúñez", "álvarez", "Pérez", "ortiz", "Zamora"};
    std::vector<double> precios;
    std::vector<QString> textos;
    for (std::size_t i = 0; i < filas; ++i) {
        const bool nulo = azar() % 100 == 0;
        const std::string precio = std::to_string(azar() % 1000000) + "." + std::to_string(10 + azar() % 90);
        const std::string nombre = std::string(nombres[azar() % 8]) + " " + std::to_string(azar() % 99991);
        tabla.AddRow(nulo ? "" : precio, nulo);
        tabla.AddSubItem(nulo ? "" : nombre, nulo);
        if (!nulo) {
            precios.push_back(std::strtod(precio.c_str(), nullptr));
            textos.push_back(QString::fromStdString(nombre));
        }
    }
    const QCollator collator;  // the user's language
    std::size_t comprobar = 0;

    const double numerosNuestro =
        MenorCpu([&] { comprobar += OrdenarColumna(tabla, 0, false, collator).size(); });
    const double numerosReferencia = MenorCpu([&] {
        std::vector<double> v = precios;
        std::stable_sort(v.begin(), v.end());
        comprobar += v.size();
    });
    const double textosNuestro =
        MenorCpu([&] { comprobar += OrdenarColumna(tabla, 1, false, collator).size(); });
    const double textosReferencia = MenorCpu([&] {
        std::vector<QString> v = textos;
        std::stable_sort(v.begin(), v.end(),
                         [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        comprobar += v.size();
    });
    // The copy of all rows: measured and written once, against one read of every cell.
    std::size_t bytesCopia = 0;
    const double copia = MenorCpu([&] {
        const TextoTabulado texto(tabla, {{0, tabla.RowCount()}}, nullptr, false);
        std::string destino(texto.Tamanio(), '\0');
        texto.Escribir(destino.data());
        bytesCopia = destino.size();
        comprobar += destino.size();
    });
    const double lectura = MenorCpu([&] {
        std::vector<TablaResultados::CeldaLeida> celdas;
        std::size_t bytes = 0;
        for (std::size_t r = 0; r < tabla.RowCount(); ++r) {
            tabla.Celdas(r, celdas);
            for (const auto& c : celdas)
                for (char ch : c.texto) bytes += static_cast<unsigned char>(ch);
        }
        comprobar += bytes;
    });
    if (comprobar == 0) return 1;

    const double ratioNumeros = numerosNuestro / numerosReferencia;
    const double ratioTextos = textosNuestro / textosReferencia;
    std::cout << "rows: " << filas << " (about 1 % NULL); language order of "
              << QLocale().name().toStdString() << "\n"
              << "CPU seconds, least of " << kVueltas << ":\n"
              << "  numbers column, header click:              " << numerosNuestro << "\n"
              << "  numbers, bare std::stable_sort of doubles: " << numerosReferencia << "\n"
              << "  texts column, header click:                " << textosNuestro << "\n"
              << "  texts, bare std::stable_sort by collator:  " << textosReferencia << "\n"
              << "copy of every row as tab-separated text: " << copia << " s, " << bytesCopia << " bytes for "
              << tabla.TextBytes() << " bytes of text; one read of every byte of every cell: " << lectura
              << " s (copy/read " << copia / lectura << ")\n"
              << "ratio numbers " << ratioNumeros << ", texts " << ratioTextos << "\n"
              << "sort ratio " << std::max(ratioNumeros, ratioTextos) << std::endl;
    return 0;
}
