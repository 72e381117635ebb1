// The cell collection handed from the export command to the spreadsheet writers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TablaResultados;

// The platform's colour: 0x00BBGGRR; the top bit set names a system colour (index in the
// low byte). 0 means no colour.
using TColor = std::uint32_t;

class TCelda {
public:
    std::int32_t hoja = 0;
    std::int32_t columna = 0;
    std::int32_t fila = 0;
    TColor colorFondo = 0;
    std::string valor;
    std::int32_t tamanio = 0;
    bool negrita = false;
    TColor colorFuente = 0;
    std::string formula;
    TColor colorBorde = 0;
    std::int32_t anchoBorde = 0;
    bool bordeSuperior = false;
    bool bordeInferior = false;
    bool bordeDerecho = false;
    bool bordeIzquierdo = false;
    double anchoColumna = 0.0;
    double altoFila = 0.0;
    std::string formato;

    // Every number to 0, every flag to false, valor and formula empty; formato untouched.
    void Limpiar();
};

// The module's program list: name (program number as text) = display name.
using ListaProgramas = std::vector<std::pair<std::string, std::string>>;
const ListaProgramas& listaProgramas();

// Asks the user to pick a program (the dialog "Seleccione Salida"), filled from the list.
// Returns true when closed with OK, with programa set to the chosen entry's number.
using DialogoSeleccion = std::function<bool(const ListaProgramas& lista, std::int32_t& programa)>;

class TCeldas {
public:
    // An empty collection whose programa is 0.
    TCeldas();
    // An empty collection made for an export: programa is settled from the stored choice
    // or by looking the programs up (asking through the dialog when both are there).
    explicit TCeldas(const DialogoSeleccion& dialogo);

    std::int32_t programa = 0;

    TCelda& Agregar();
    TCelda& Celda(std::size_t indice);
    const TCelda& Celda(std::size_t indice) const;
    std::size_t Count() const { return celdas_.size(); }

    // One cell per header and per list cell, header row first (dates rewritten).
    void CargarDesdeLista(const TablaResultados& lista);

    void ElegirPrograma(const DialogoSeleccion& dialogo);
    // Runs the writer that programa names: 0 ExportarExcel, 1 ExportarCalc.
    void Exportar();
    void ExportarExcel();
    void ExportarCalc();

private:
    std::vector<std::unique_ptr<TCelda>> celdas_;
};
