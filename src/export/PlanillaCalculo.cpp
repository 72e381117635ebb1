#include "export/PlanillaCalculo.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "export/FechaCorta.h"
#include "platform/automation/Automation.h"
#include "settings/Funciones.h"
#include "shared/AlmacenTextos.h"
#include "shared/TablaResultados.h"

// The cells of one loaded list: positions implied by the grid (sheet `hoja`, rows from
// `fila0`, columns 0 to columnas - 1), texts row by row in the compact text store, one record
// per row. Costs one or two bytes per cell and about one and a half per row beyond the texts.
// A list longer than a sheet of `filasHoja` rows goes on on the sheets after `hoja`, each
// beginning with the header row (the store's first record, read again for each).
struct TCeldas::Rejilla {
    std::int32_t hoja = 0;
    std::int32_t fila0 = 0;
    std::int32_t columnas = 0;
    std::int32_t filasHoja = kFilasPorHoja;

    void NuevaFila() { almacen_.NuevoRegistro(); }
    void Agregar(std::string_view texto) { almacen_.Agregar(texto); }

    // The text of a cell; reading a row's cells in order costs no search.
    std::string_view Texto(std::size_t fila, int columna) const {
        if (!(cursorFila_ == fila && cursorColumna_ == columna && cursor_)) {
            cursor_ = almacen_.Registro(fila).data();
            for (int c = 0; c < columna; ++c) AlmacenTextos::LeerTexto(cursor_);
        }
        const std::string_view texto = AlmacenTextos::LeerTexto(cursor_);
        cursorFila_ = fila;
        cursorColumna_ = columna + 1;
        if (cursorColumna_ == columnas) cursor_ = nullptr;  // the next row is looked up
        return texto;
    }

private:
    // The export's copy of the list shares the list's memory budget: a copy of a result that
    // spilled to a scratch file spills too, rather than holding it all in memory.
    static constexpr AlmacenTextos::Forma kForma{AlmacenTextos::kMediano.trozo, false, true, true, 0};
    AlmacenTextos almacen_{kForma};
    mutable const char* cursor_ = nullptr;
    mutable std::size_t cursorFila_ = 0;
    mutable int cursorColumna_ = 0;
};

namespace {

std::atomic<std::int32_t> filasPorHoja{kFilasPorHoja};

// The desktop's classic system colours (0x00BBGGRR), by index.
constexpr TColor kColoresSistema[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0,
};

}  // namespace

TColor ColorARGB(TColor color) {
    if (!(color & 0x80000000u)) return color;
    std::size_t indice = color & 0xFF;
    return indice < std::size(kColoresSistema) ? kColoresSistema[indice] : 0;
}

std::string TextoLiteral(std::string texto) {
    if (!texto.empty() && (texto.front() == '=' || texto.front() == '\'')) texto.insert(0, 1, '\'');
    return texto;
}

FilasPorHojaDePrueba::FilasPorHojaDePrueba(std::int32_t filas)
    : anterior_(filasPorHoja.exchange(std::max<std::int32_t>(2, filas))) {}

FilasPorHojaDePrueba::~FilasPorHojaDePrueba() {
    filasPorHoja.store(anterior_);
}

std::string NombreContinuacion(const std::string& primera, std::int32_t parte) {
    return primera + " (" + std::to_string(parte) + ")";
}

void TCelda::Limpiar() {
    hoja = columna = fila = 0;
    colorFondo = colorFuente = colorBorde = 0;
    tamanio = anchoBorde = 0;
    negrita = bordeSuperior = bordeInferior = bordeDerecho = bordeIzquierdo = false;
    valor.clear();
    formula.clear();
    anchoColumna = altoFila = 0.0;
}

const ListaProgramas& listaProgramas() {
    static const ListaProgramas lista = [] {
        ListaProgramas l;
        l.emplace_back("0", "Microsoft Excel");
        l.emplace_back("1", "OpenOffice");
        return l;
    }();
    return lista;
}

TCeldas::TCeldas() = default;
TCeldas::~TCeldas() = default;
TCeldas::TCeldas(TCeldas&&) noexcept = default;
TCeldas& TCeldas::operator=(TCeldas&&) noexcept = default;

bool TCeldas::Detener(const TCelda& celda) {
    if (!avance_) return false;
    if (avance_->cancelar.load(std::memory_order_relaxed)) {
        cancelada_ = true;
        return true;
    }
    avance_->fila.store(celda.fila, std::memory_order_relaxed);
    return false;
}

TCeldas::TCeldas(const DialogoSeleccion& dialogo) {
    const std::string guardado = LeerIni("", "PLANILLA", "TIPO");
    if (!guardado.empty()) {
        for (const auto& [nombre, valor] : listaProgramas()) {
            if (nombre == guardado && !valor.empty()) {
                programa = std::stoi(nombre);
                return;
            }
        }
    }
    ElegirPrograma(dialogo);
}

void TCeldas::ElegirPrograma(const DialogoSeleccion& dialogo) {
    const auto& registro = automation::Registry::global();
    const bool excel = registro.known(kProgIdExcel);
    const bool office = registro.known(kProgIdOffice);
    if (excel && !office) {
        programa = 0;
    } else if (office && !excel) {
        programa = 1;
    } else if (excel && office) {
        std::int32_t elegido = programa;
        if (dialogo && dialogo(listaProgramas(), elegido)) programa = elegido;
    }
}

void TCeldas::Exportar() {
    cancelada_ = false;
    switch (programa) {
        case 0:
            ExportarExcel();
            break;
        case 1:
            ExportarCalc();
            break;
        default:
            break;
    }
}

TCelda& TCeldas::Agregar() {
    if (tramos_.empty() || tramos_.back().rejilla) {
        Tramo t;
        t.inicio = cantidad_;
        tramos_.push_back(std::move(t));
    }
    auto celda = std::make_unique<TCelda>();
    celda->Limpiar();
    TCelda& ref = *celda;
    detalle_.emplace(cantidad_, std::move(celda));
    ++tramos_.back().cantidad;
    ++cantidad_;
    return ref;
}

const TCeldas::Tramo& TCeldas::TramoDe(std::size_t indice) const {
    if (indice >= cantidad_)
        throw std::out_of_range("List index out of bounds (" + std::to_string(indice) + ")");
    auto it = std::upper_bound(tramos_.begin(), tramos_.end(), indice,
                               [](std::size_t i, const Tramo& t) { return i < t.inicio; });
    return *(it - 1);
}

void TCeldas::DesdeRejilla(const Tramo& tramo, std::size_t indice, TCelda& destino) const {
    const Rejilla& r = *tramo.rejilla;
    std::size_t k = indice - tramo.inicio;
    // The row among all sheets' rows, then its sheet and its row there; a sheet's first row
    // is the header (the store's first record), its others the list's rows that follow on.
    const std::size_t filaTotal = k / static_cast<std::size_t>(r.columnas);
    auto columna = static_cast<int>(k % static_cast<std::size_t>(r.columnas));
    const auto porHoja = static_cast<std::size_t>(r.filasHoja);
    const std::size_t hoja = filaTotal / porHoja, enHoja = filaTotal % porHoja;
    const std::size_t registro = enHoja == 0 ? 0 : 1 + hoja * (porHoja - 1) + (enHoja - 1);
    destino.Limpiar();
    destino.formato.clear();
    destino.hoja = r.hoja + static_cast<std::int32_t>(hoja);
    destino.fila = r.fila0 + static_cast<std::int32_t>(enHoja);
    destino.columna = columna;
    destino.valor.assign(r.Texto(registro, columna));
}

TCelda& TCeldas::Detallar(std::size_t indice) const {
    auto it = detalle_.find(indice);
    if (it != detalle_.end()) return *it->second;
    const Tramo& tramo = TramoDe(indice);
    auto celda = std::make_unique<TCelda>();
    DesdeRejilla(tramo, indice, *celda);
    TCelda& ref = *celda;
    detalle_.emplace(indice, std::move(celda));
    return ref;
}

TCelda& TCeldas::Celda(std::size_t indice) {
    return Detallar(indice);
}

const TCelda& TCeldas::Celda(std::size_t indice) const {
    return Detallar(indice);
}

void TCeldas::Leer(std::size_t indice, TCelda& destino) const {
    if (!detalle_.empty()) {
        auto it = detalle_.find(indice);
        if (it != detalle_.end()) {
            destino = *it->second;
            return;
        }
    }
    DesdeRejilla(TramoDe(indice), indice, destino);
}

void TCeldas::CargarDesdeLista(const TablaResultados& lista, const std::vector<std::uint32_t>* orden) {
    const int columnas = lista.ColumnCount();
    if (columnas <= 0) return;
    const std::size_t filas = lista.RowCount();
    const FormatoFechaCorta formatoFecha = FormatoFechaSistema();
    const int anio = AnioActual();

    auto rejilla = std::make_unique<Rejilla>();
    rejilla->columnas = columnas;
    rejilla->filasHoja = filasPorHoja.load();
    // Header row: the column captions.
    rejilla->NuevaFila();
    for (int c = 0; c < columnas; ++c) rejilla->Agregar(lista.Column(c).caption);
    // One row per list row: the caption as it stands, the sub-items with dates rewritten.
    // A row's texts are read in one pass over it.
    std::vector<TablaResultados::CeldaLeida> celdasFila;
    for (std::size_t fila = 0; fila < filas; ++fila) {
        const std::size_t r = orden ? (*orden)[fila] : fila;
        lista.Celdas(r, celdasFila);
        const auto enFila = static_cast<int>(celdasFila.size());  // the caption and the sub-items
        rejilla->NuevaFila();
        rejilla->Agregar(enFila > 0 ? celdasFila[0].texto : std::string_view());
        for (int c = 1; c < columnas; ++c) {
            std::string_view texto =
                c < enFila ? celdasFila[static_cast<std::size_t>(c)].texto : std::string_view();
            std::optional<std::string> fecha;
            if (!texto.empty() && texto.find(formatoFecha.separador) != std::string_view::npos)
                fecha = ReescribirFecha(texto, formatoFecha, anio);
            rejilla->Agregar(fecha ? std::string_view(*fecha) : texto);
        }
    }

    // Each sheet holds the header and up to filasHoja - 1 of the list's rows.
    const auto porHoja = static_cast<std::size_t>(rejilla->filasHoja) - 1;
    const std::size_t hojas = filas == 0 ? 1 : (filas + porHoja - 1) / porHoja;
    for (std::size_t h = 1; h < hojas; ++h)
        continuaciones_[rejilla->hoja + static_cast<std::int32_t>(h)] =
            Continuacion{rejilla->hoja, static_cast<std::int32_t>(h + 1)};
    hojasDeLista_ = std::max(hojasDeLista_, static_cast<std::int32_t>(hojas));
    filasDeHoja_ = rejilla->filasHoja;

    const std::size_t celdas = (filas + hojas) * static_cast<std::size_t>(columnas);
    Tramo tramo;
    tramo.inicio = cantidad_;
    tramo.cantidad = celdas;
    tramo.rejilla = std::move(rejilla);
    tramos_.push_back(std::move(tramo));
    cantidad_ += celdas;
}

std::optional<TCeldas::Continuacion> TCeldas::ContinuacionDe(std::int32_t hoja) const {
    auto it = continuaciones_.find(hoja);
    if (it == continuaciones_.end()) return std::nullopt;
    return it->second;
}
