// The Calc writer: every cell of the collection into a new spreadsheet document of the office
// suite, by late-bound calls on the suite's objects.
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "export/OOoTools.h"
#include "export/PlanillaCalculo.h"
#include "export/Recortes.h"
#include "platform/automation/Automation.h"

namespace {

using automation::AutomationError;
using automation::ObjectPtr;
using automation::Variant;

// A whole number: optional leading blanks, an optional sign, one or more decimal digits and
// nothing after them, within a signed 32-bit integer.
std::optional<std::int32_t> NumeroEntero(const std::string& texto) {
    std::size_t i = 0;
    while (i < texto.size() && texto[i] == ' ') ++i;
    bool negativo = false;
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) negativo = texto[i++] == '-';
    if (i == texto.size()) return std::nullopt;
    std::int64_t valor = 0;
    const std::int64_t limite = negativo
                                    ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                    : std::numeric_limits<std::int32_t>::max();
    for (; i < texto.size(); ++i) {
        char c = texto[i];
        if (c < '0' || c > '9') return std::nullopt;
        valor = valor * 10 + (c - '0');
        if (valor > limite) return std::nullopt;
    }
    return static_cast<std::int32_t>(negativo ? -valor : valor);
}

// The object a call answered; an answer without one is an error of the call.
ObjectPtr Objeto(const Variant& respuesta, const char* miembro) {
    ObjectPtr objeto = respuesta.toObject();
    if (!objeto) throw AutomationError(std::string(miembro) + ": no object was returned");
    return objeto;
}

// A colour as the suite takes it: a system colour resolved to its value first, then the
// cell model's 0x00BBGGRR order turned into the suite's red * 65536 + green * 256 + blue.
std::int32_t ColorDelOffice(TColor color) {
    TColor rgb = ColorARGB(color);
    return oootools::ComponerColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                                   static_cast<int>((rgb >> 16) & 0xFF));
}

// Every version of the suite has held at least this many rows and columns on a sheet; a cell
// beyond them makes the writer ask the sheet for its size.
constexpr std::int32_t kFilasSeguras = 65536;
constexpr std::int32_t kColumnasSeguras = 256;

struct Tamanio {
    std::int64_t filas;
    std::int64_t columnas;
};

Tamanio TamanioDe(const ObjectPtr& hoja) {
    const auto cuenta = [&](const char* miembro) -> std::int64_t {
        return Objeto(hoja->call(miembro), miembro)->call("getCount").toInt();
    };
    return {cuenta("getRows"), cuenta("getColumns")};
}

}  // namespace

void TCeldas::ExportarCalc() {
    // An office the user has just closed may still answer while it shuts down: the desktop or
    // the new document is disposed under the first calls (DisposedException, or the new
    // document's first sheet missing). Until a cell is written, a failure from opening the
    // document on (or a disposed object anywhere) is taken for that: the office is left to
    // end, and the export is made once more in a new one.
    bool abriendo = true, escrito = false;
    const auto exportar = [&] {
        // A suite that cannot be reached or made is reported as it stands.
        abriendo = false;
        oootools::Conectar();
        abriendo = true;
        Variant propiedades = oootools::PropiedadesVacias();
        ObjectPtr documento = Objeto(
            oootools::Escritorio()->call("loadComponentFromURL",
                                         {"private:factory/scalc", "_blank", std::int32_t(0), propiedades}),
            "loadComponentFromURL");

        // Cells beyond the sheet are left out, so that everything that fits arrives; the user is
        // told what did not once the document is filled.
        Recortes recortes;
        std::map<std::int32_t, Tamanio> tamanios;
        // The sheets the document has, counted when a list goes on past its first sheet: the
        // sheets it goes on into are made, after the one before, as their first cells come.
        std::optional<std::int32_t> hojasDocumento;
        TCelda c;
        for (std::size_t i = 0; i < Count(); ++i) {
            Leer(i, c);
            // A stopped export leaves the document with the cells written so far.
            if (Detener(c)) break;
            ObjectPtr hojas = Objeto(documento->get("Sheets"), "Sheets");
            if (c.hoja > 0 && (!hojasDocumento || c.hoja >= *hojasDocumento) && ContinuacionDe(c.hoja)) {
                if (!hojasDocumento)
                    hojasDocumento = static_cast<std::int32_t>(hojas->call("getCount").toInt());
                while (c.hoja >= *hojasDocumento) {
                    const std::optional<Continuacion> sigue = ContinuacionDe(*hojasDocumento);
                    if (!sigue) break;  // not a sheet of a list: getByIndex below says it is not there
                    const std::string primera =
                        Objeto(hojas->call("getByIndex", {sigue->primera}), "getByIndex")
                            ->call("getName")
                            .toString();
                    hojas->call("insertNewByName", {NombreContinuacion(primera, sigue->parte),
                                                    static_cast<std::int16_t>(*hojasDocumento)});
                    ++*hojasDocumento;
                }
            }
            if (c.hoja != 0) abriendo = false;
            ObjectPtr hoja = Objeto(hojas->call("getByIndex", {c.hoja}), "getByIndex");
            abriendo = false;
            if (c.fila >= kFilasSeguras || c.columna >= kColumnasSeguras) {
                auto it = tamanios.find(c.hoja);
                if (it == tamanios.end()) it = tamanios.emplace(c.hoja, TamanioDe(hoja)).first;
                if (!recortes.Cabe(c, it->second.filas, it->second.columnas)) continue;
            }
            // Every operation on the cell fetches the cell again.
            auto celda = [&] {
                return Objeto(hoja->call("getCellByPosition", {c.columna, c.fila}), "getCellByPosition");
            };
            auto cursor = [&] {
                ObjectPtr texto = Objeto(celda()->call("getText"), "getText");
                return Objeto(texto->call("createTextCursor"), "createTextCursor");
            };

            if (!c.formula.empty()) {
                celda()->set("Formula", recortes.Texto(c.formula));
            } else if (auto numero = NumeroEntero(c.valor)) {
                celda()->set("Value", static_cast<double>(*numero));
            } else {
                celda()->set("String", recortes.Texto(c.valor));
            }
            escrito = true;
            if (c.colorFondo != 0) celda()->set("CellBackColor", ColorDelOffice(c.colorFondo));
            if (c.negrita) cursor()->set("CharWeight", std::int32_t(150));
            if (c.colorFuente != 0) cursor()->set("CharColor", ColorDelOffice(c.colorFuente));
            if (c.tamanio != 0) cursor()->set("CharHeight", c.tamanio);

            ObjectPtr linea = oootools::CrearEstructura("com.sun.star.table.BorderLine");
            linea->set("color",
                       c.colorBorde != 0 ? ColorDelOffice(c.colorBorde) : oootools::ComponerColor(0, 0, 0));
            linea->set("OuterLineWidth", c.anchoBorde != 0 ? c.anchoBorde : std::int32_t(1));
            Variant borde(linea);
            if (c.bordeSuperior) celda()->set("TopBorder", borde);
            if (c.bordeInferior) celda()->set("BottomBorder", borde);
            if (c.bordeIzquierdo) celda()->set("LeftBorder", borde);
            if (c.bordeDerecho) celda()->set("RightBorder", borde);

            if (c.altoFila != 0.0) {
                ObjectPtr filas = Objeto(hoja->call("getRows"), "getRows");
                Objeto(filas->call("getByIndex", {c.fila}), "getByIndex")->set("Height", c.altoFila * 200.0);
            }
            if (c.anchoColumna != 0.0) {
                ObjectPtr columnas = Objeto(hoja->call("getColumns"), "getColumns");
                Objeto(columnas->call("getByIndex", {c.columna}), "getByIndex")
                    ->set("Width", c.anchoColumna * 200.0);
            }
        }
        oootools::Desconectar(false);
        if (HojasDeLista() > 1 && !cancelada_) recortes.Continuada(HojasDeLista(), FilasDeHoja());
        recortes.Avisar();
    };

    try {
        exportar();
        return;
    } catch (const AutomationError& e) {
        const std::string mensaje = e.what();
        const bool cerrandose =
            !escrito && (abriendo || mensaje.find("DisposedException") != std::string::npos);
        if (!cerrandose) throw;
        oootools::DejarOfficeQueSeCierra();
    }
    abriendo = true;
    escrito = false;
    try {
        exportar();
    } catch (const AutomationError& e) {
        const std::string mensaje = e.what();
        if (escrito || (!abriendo && mensaje.find("DisposedException") == std::string::npos)) throw;
        throw AutomationError(
            "No se pudo abrir un documento nuevo en LibreOffice: se estaba cerrando y tampoco respondió al "
            "intentarlo otra vez. No se exportó nada; vuelva a intentarlo cuando LibreOffice termine de "
            "cerrarse. (" +
            mensaje + ")");
    }
}
