/*
 * Decides which cells and characters fit the spreadsheet and words the Spanish note about what did
 * not. Cabe and Texto gather the losses together with the limits that caused them, and Continuada
 * adds the sheets a long list went on into. Aviso turns that state into lines, so it has to come
 * after the cells are written; Avisar shows the result.
 */
#include "export/Recortes.h"

#include "export/PlanillaCalculo.h"
#include "platform/automation/Text.h"
#include "shared/Interfaz.h"

namespace {

// Packs sheet and position into one set key, the sheet in the upper 32 bits: sheet 1, row 5 gives
// 0x100000005. Going through uint32_t keeps a negative position from sign-extending over the
// sheet's half.
std::uint64_t Clave(std::int32_t hoja, std::int32_t lugar) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(hoja)) << 32) |
           static_cast<std::uint32_t>(lugar);
}

}  // namespace

std::string NumeroConPuntos(std::uint64_t n) {
    std::string cifras = std::to_string(n);
    std::string r;
    for (std::size_t i = 0; i < cifras.size(); ++i) {
        // A dot goes in where the digits left are a multiple of three: 1048576 gets one at i = 1
        // (six left) and at i = 4 (three left).
        if (i > 0 && (cifras.size() - i) % 3 == 0) r += '.';
        r += cifras[i];
    }
    return r;
}

// Both limits are tested, so a cell beyond both counts under its row and its column. The sets keep
// one key per row or column, however many of its cells fall outside. With filas = 100, row 99 fits
// and row 100 does not.
bool Recortes::Cabe(const TCelda& c, std::int64_t filas, std::int64_t columnas) {
    bool cabe = true;
    if (c.fila >= filas) {
        filasFuera_.insert(Clave(c.hoja, c.fila));
        limiteFilas_ = filas;
        cabe = false;
    }
    if (c.columna >= columnas) {
        columnasFuera_.insert(Clave(c.hoja, c.columna));
        limiteColumnas_ = columnas;
        cabe = false;
    }
    return cabe;
}

std::string Recortes::Texto(std::string_view texto, std::size_t maximo) {
    std::string r = automation::toValidUtf8(texto);
    // A text has no more UTF-16 units than bytes: only a longer one is counted.
    if (maximo != 0 && r.size() > maximo && automation::utf16Length(r) > maximo) {
        // The limit counts UTF-16 units while resize takes bytes, so utf16Prefix supplies the byte
        // length of the prefix that fits.
        r.resize(automation::utf16Prefix(r, maximo));
        ++textosCortados_;
        limiteTexto_ = maximo;
    }
    return r;
}

std::string Recortes::Aviso() const {
    std::string aviso;
    auto linea = [&](const std::string& texto) {
        if (!aviso.empty()) aviso += '\n';
        aviso += texto;
    };
    if (hojasLista_ > 1)
        linea("La lista no cabe en una hoja, que admite " +
              NumeroConPuntos(static_cast<std::uint64_t>(filasHojaLista_)) +
              " filas contando la de títulos: siguió en " +
              NumeroConPuntos(static_cast<std::uint64_t>(hojasLista_)) +
              " hojas del mismo libro, cada una con la fila de títulos.");
    if (const std::size_t n = FilasFuera())
        linea("La hoja admite " + NumeroConPuntos(static_cast<std::uint64_t>(limiteFilas_)) +
              " filas, contando la de títulos: " +
              (n == 1 ? "quedó fuera 1 fila" : "quedaron fuera " + NumeroConPuntos(n) + " filas") +
              " de la lista.");
    if (const std::size_t n = ColumnasFuera())
        linea("La hoja admite " + NumeroConPuntos(static_cast<std::uint64_t>(limiteColumnas_)) +
              " columnas: " +
              (n == 1 ? "quedó fuera 1 columna" : "quedaron fuera " + NumeroConPuntos(n) + " columnas") +
              " de la lista.");
    if (const std::size_t n = TextosCortados())
        linea(std::string(n == 1 ? "1 texto tenía" : NumeroConPuntos(n) + " textos tenían") + " más de " +
              NumeroConPuntos(limiteTexto_) + " caracteres, lo más que admite una celda, y " +
              (n == 1 ? "se cortó" : "se cortaron") + " a ese largo.");
    return aviso;
}

void Recortes::Avisar() const {
    const std::string aviso = Aviso();
    if (!aviso.empty()) interfaz::Actual().ShowMessage(aviso);
}
