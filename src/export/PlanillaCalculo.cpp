#include "export/PlanillaCalculo.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "shared/TablaResultados.h"
#include "export/FechaCorta.h"
#include "platform/automation/Automation.h"
#include "settings/Funciones.h"

// The cells of one loaded list: positions implied by the grid (sheet `hoja`, rows from
// `fila0`, columns 0 to columnas - 1), texts row by row in chunks, each text behind its length
// as a variable-length number; a row never spans two chunks. Costs one or two bytes per cell
// and four per row beyond the texts.
struct TCeldas::Rejilla {
    static constexpr std::size_t kTrozo = std::size_t{1} << 18;

    std::int32_t hoja = 0;
    std::int32_t fila0 = 0;
    std::int32_t columnas = 0;

    void Reservar(std::size_t filas) { inicioFila_.reserve(filas); }
    void NuevaFila() {
        inicioFila_.push_back(0);  // placed by the first text
        textosEnFila_ = 0;
    }
    void Agregar(std::string_view texto) {
        const std::size_t necesario = texto.size() + 10;
        if (trozos_.empty() || usado_ + necesario > tamanio_.back()) {
            // The row moves to the new chunk with its texts so far.
            std::size_t fila = 0;
            if (textosEnFila_ > 0) fila = usado_ - inicioFila_.back();
            std::size_t tamanio = std::max(kTrozo, fila + necesario);
            std::unique_ptr<char[]> trozo(new char[tamanio]);  // pages count once written
            if (fila) std::memcpy(trozo.get(), trozos_.back().get() + inicioFila_.back(), fila);
            trozos_.push_back(std::move(trozo));
            tamanio_.push_back(tamanio);
            primeraFila_.push_back(inicioFila_.size() - 1);
            usado_ = fila;
            inicioFila_.back() = 0;
        }
        if (textosEnFila_ == 0) inicioFila_.back() = static_cast<std::uint32_t>(usado_);
        char* p = trozos_.back().get() + usado_;
        std::size_t n = texto.size();
        while (n >= 0x80) {
            *p++ = static_cast<char>((n & 0x7f) | 0x80);
            n >>= 7;
        }
        *p++ = static_cast<char>(n);
        if (!texto.empty()) std::memcpy(p, texto.data(), texto.size());
        usado_ = static_cast<std::size_t>(p - trozos_.back().get()) + texto.size();
        ++textosEnFila_;
    }

    // The text of a cell; reading the cells in order costs no search.
    std::string_view Texto(std::size_t fila, int columna) const {
        if (!(cursorFila_ == fila && cursorColumna_ == columna && cursor_)) {
            auto it = std::upper_bound(primeraFila_.begin(), primeraFila_.end(), fila);
            const std::size_t trozo = static_cast<std::size_t>(it - primeraFila_.begin()) - 1;
            cursor_ = trozos_[trozo].get() + inicioFila_[fila];
            for (int c = 0; c < columna; ++c) cursor_ += Longitud(cursor_);
        }
        const char* p = cursor_;
        std::size_t n = Longitud(p);
        std::string_view texto(p, n);
        cursor_ = p + n;
        cursorFila_ = fila;
        cursorColumna_ = columna + 1;
        if (cursorColumna_ == columnas) {
            // The next row lies right after, unless it starts a chunk.
            ++cursorFila_;
            cursorColumna_ = 0;
            if (std::binary_search(primeraFila_.begin(), primeraFila_.end(), cursorFila_)) cursor_ = nullptr;
        }
        return texto;
    }

private:
    // Reads a length and moves p past it.
    static std::size_t Longitud(const char*& p) {
        std::size_t n = 0;
        int desplazamiento = 0;
        for (;;) {
            auto b = static_cast<unsigned char>(*p++);
            n |= static_cast<std::size_t>(b & 0x7f) << desplazamiento;
            if (!(b & 0x80)) return n;
            desplazamiento += 7;
        }
    }

    std::vector<std::unique_ptr<char[]>> trozos_;
    std::vector<std::size_t> tamanio_;
    std::vector<std::size_t> primeraFila_;   // the first row of each chunk
    std::vector<std::uint32_t> inicioFila_;  // where each row starts in its chunk
    std::size_t usado_ = 0;                  // bytes used in the last chunk
    int textosEnFila_ = 0;
    mutable const char* cursor_ = nullptr;
    mutable std::size_t cursorFila_ = 0;
    mutable int cursorColumna_ = 0;
};

namespace {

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
    std::size_t fila = k / static_cast<std::size_t>(r.columnas);
    auto columna = static_cast<int>(k % static_cast<std::size_t>(r.columnas));
    destino.Limpiar();
    destino.formato.clear();
    destino.hoja = r.hoja;
    destino.fila = r.fila0 + static_cast<std::int32_t>(fila);
    destino.columna = columna;
    destino.valor.assign(r.Texto(fila, columna));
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
    rejilla->Reservar(filas + 1);
    // Header row: the column captions.
    rejilla->NuevaFila();
    for (int c = 0; c < columnas; ++c) rejilla->Agregar(lista.Column(c).caption);
    // One row per list row: the caption as it stands, the sub-items with dates rewritten.
    for (std::size_t fila = 0; fila < filas; ++fila) {
        const std::size_t r = orden ? (*orden)[fila] : fila;
        rejilla->NuevaFila();
        rejilla->Agregar(lista.Caption(r));
        const int subItems = lista.SubItemCount(r);
        for (int c = 1; c < columnas; ++c) {
            std::string_view texto = c - 1 < subItems ? lista.SubItem(r, c - 1) : std::string_view();
            std::optional<std::string> fecha;
            if (!texto.empty() && texto.find(formatoFecha.separador) != std::string_view::npos)
                fecha = ReescribirFecha(texto, formatoFecha, anio);
            rejilla->Agregar(fecha ? std::string_view(*fecha) : texto);
        }
    }

    Tramo tramo;
    tramo.inicio = cantidad_;
    tramo.cantidad = (filas + 1) * static_cast<std::size_t>(columnas);
    tramo.rejilla = std::move(rejilla);
    tramos_.push_back(std::move(tramo));
    cantidad_ += (filas + 1) * static_cast<std::size_t>(columnas);
}
