// The cell collection handed from the export command to the spreadsheet writers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TablaResultados;

// The platform's colour: 0x00BBGGRR; the top bit set names a system colour (index in the
// low byte). 0 means no colour.
using TColor = std::uint32_t;

// A colour as RGB in the 0x00BBGGRR order: a system colour is replaced by its value
// (the desktop's classic defaults); an ordinary colour is returned unchanged.
TColor ColorARGB(TColor color);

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

// The automation program identifiers of the two spreadsheet programs.
inline constexpr const char* kProgIdExcel = "Excel.Application";
inline constexpr const char* kProgIdOffice = "com.sun.star.ServiceManager";

// The rows a worksheet holds, the header row included: 1,048,576 in both spreadsheet programs.
// A list longer than that goes on into further sheets, each with the header row again.
inline constexpr std::int32_t kFilasPorHoja = 1048576;

// For tests only: while one lives, lists loaded into cells take sheets of `filas` rows (the
// header row included, at least 2), so that a short list goes on into further sheets.
class FilasPorHojaDePrueba {
public:
    explicit FilasPorHojaDePrueba(std::int32_t filas);
    ~FilasPorHojaDePrueba();
    FilasPorHojaDePrueba(const FilasPorHojaDePrueba&) = delete;
    FilasPorHojaDePrueba& operator=(const FilasPorHojaDePrueba&) = delete;

private:
    std::int32_t anterior_;
};

// The name of the sheet that holds part `parte` (2 for the second...) of a list that begins
// on the sheet named `primera`: "Hoja1 (2)".
std::string NombreContinuacion(const std::string& primera, std::int32_t parte);

// The cells in insertion order. Cells loaded from a result list are kept compactly (their
// texts one after the other, their positions implied by the grid they form); a cell becomes a
// full TCelda object the first time it is reached through Agregar or Celda, and stays one, so
// references from Agregar and Celda stay valid as long as the collection. Writers that only
// read go through Leer, which copies a cell into the caller's TCelda without that cost.
class TCeldas {
public:
    // An empty collection whose programa is 0.
    TCeldas();
    // An empty collection made for an export: programa is settled from the stored choice
    // or by looking the programs up (asking through the dialog when both are there).
    explicit TCeldas(const DialogoSeleccion& dialogo);
    ~TCeldas();
    TCeldas(TCeldas&&) noexcept;
    TCeldas& operator=(TCeldas&&) noexcept;
    TCeldas(const TCeldas&) = delete;
    TCeldas& operator=(const TCeldas&) = delete;

    std::int32_t programa = 0;

    TCelda& Agregar();
    // The cell at 0-based position indice; std::out_of_range past the end.
    TCelda& Celda(std::size_t indice);
    const TCelda& Celda(std::size_t indice) const;
    std::size_t Count() const { return cantidad_; }
    // Copies the cell at position indice into destino (reusing its strings' storage).
    void Leer(std::size_t indice, TCelda& destino) const;

    // One cell per header and per list cell, header row first (dates rewritten). The rows
    // go in the order the list shows them: list row r is the table's row (*orden)[r], or r
    // when there is no order. A list longer than a sheet (kFilasPorHoja rows with the header)
    // goes on into the sheets after the first, each beginning with the header row again.
    void CargarDesdeLista(const TablaResultados& lista, const std::vector<std::uint32_t>* orden = nullptr);

    // A sheet that holds the continuation of a list too long for one sheet: the sheet where
    // the list begins and which part of it this sheet holds (2 for the second sheet, ...).
    // A writer makes such a sheet, after the one before it, when it first reaches one of its
    // cells; any other sheet must be in the workbook already.
    struct Continuacion {
        std::int32_t primera = 0;
        std::int32_t parte = 0;
    };
    std::optional<Continuacion> ContinuacionDe(std::int32_t hoja) const;
    // How many sheets the longest list loaded takes (1 when none goes on past its first).
    std::int32_t HojasDeLista() const { return hojasDeLista_; }
    // The rows of each of those sheets, the header row included.
    std::int32_t FilasDeHoja() const { return filasDeHoja_; }

    void ElegirPrograma(const DialogoSeleccion& dialogo);
    // Runs the writer that programa names: 0 ExportarExcel, 1 ExportarCalc.
    void Exportar();
    void ExportarExcel();
    void ExportarCalc();

    // How far a writer has got, and a request to stop it, shared with another thread: the
    // writer stores the sheet row of the cell it writes and looks at `cancelar` before each
    // cell. A stopped Excel export shows no workbook (none is written); a stopped Calc export
    // leaves the document with what was written, open for the user.
    struct Avance {
        std::atomic<std::int32_t> fila{0};
        std::atomic<bool> cancelar{false};
    };
    void SetAvance(Avance* avance) { avance_ = avance; }
    // Whether the last export was stopped by the request.
    bool Cancelada() const { return cancelada_; }

private:
    // True (and the export marked stopped) when a stop was asked for; otherwise notes the row.
    bool Detener(const TCelda& celda);
    struct Rejilla;
    // A run of consecutive cells: either a grid loaded from a list (rejilla set) or cells
    // added one by one (held in detalle_).
    struct Tramo {
        std::size_t inicio = 0;
        std::size_t cantidad = 0;
        std::unique_ptr<Rejilla> rejilla;
    };
    const Tramo& TramoDe(std::size_t indice) const;
    TCelda& Detallar(std::size_t indice) const;
    void DesdeRejilla(const Tramo& tramo, std::size_t indice, TCelda& destino) const;

    std::vector<Tramo> tramos_;
    std::size_t cantidad_ = 0;
    // The cells that are full objects, by position.
    mutable std::unordered_map<std::size_t, std::unique_ptr<TCelda>> detalle_;
    Avance* avance_ = nullptr;
    bool cancelada_ = false;
    std::unordered_map<std::int32_t, Continuacion> continuaciones_;
    std::int32_t hojasDeLista_ = 1;
    std::int32_t filasDeHoja_ = kFilasPorHoja;
};

// Whether a text written to the Excel server would be taken for something other than the
// same literal text (a formula, or a leading apostrophe that the entry drops), and the text
// to pass so that it arrives unchanged: such a text gets a leading apostrophe.
std::string TextoLiteral(std::string texto);
