#include <optional>
#include <string>
#include <utility>

#include "export/PlanillaCalculo.h"
#include "export/Recortes.h"
#include "platform/automation/Automation.h"
#include "platform/excel/Excel.h"
#include "shared/Interfaz.h"

namespace {

using automation::Args;
using automation::ObjectPtr;
using automation::Variant;

ObjectPtr Objeto(Variant&& v, const char* miembro) {
    ObjectPtr o = std::move(v).toObject();
    if (!o) throw automation::AutomationError(std::string(miembro) + " gave no object");
    return o;
}

// The number that characters 4 and 5 of a date text spell: leading blanks skipped, then the
// leading digits; no digits give 0.
int NumeroEn(const std::string& texto, std::size_t desde, std::size_t cuantos) {
    std::string parte = desde < texto.size() ? texto.substr(desde, cuantos) : std::string();
    std::size_t i = 0;
    while (i < parte.size() && parte[i] == ' ') ++i;
    int n = 0;
    for (; i < parte.size() && parte[i] >= '0' && parte[i] <= '9'; ++i) n = n * 10 + (parte[i] - '0');
    return n;
}

std::string Subcadena(const std::string& texto, std::size_t desde, std::size_t cuantos) {
    return desde < texto.size() ? texto.substr(desde, cuantos) : std::string();
}

// A worksheet's rows and columns, and the characters a cell holds (UTF-16 units).
constexpr std::int64_t kFilasHoja = 1048576;
constexpr std::int64_t kColumnasHoja = 16384;
constexpr std::size_t kCaracteresCelda = 32767;

}  // namespace

void TCeldas::ExportarExcel() {
    ObjectPtr excel;
    // Cells beyond the sheet are left out and texts beyond a cell's length are cut, so that
    // everything that fits arrives; the user is told what did not once the workbook is open.
    Recortes recortes;
    {
        interfaz::CursorEspera espera;
        excel = automation::Registry::global().create(kProgIdExcel);
        Objeto(excel->get("Workbooks"), "Workbooks")->get("Add", {Variant(std::int16_t{-4167})});

        // The member names and arguments every cell passes, made once: the calls are the same,
        // without building their names and argument lists anew for each cell.
        static const std::string kWorkbooks = "Workbooks", kWorksheets = "Worksheets", kCells = "Cells";
        const Args primerLibro{Variant(std::int32_t{1})};
        Args numeroHoja{Variant()};
        Args lugar{Variant(), Variant()};
        // The workbook starts with one sheet; the sheets a long list goes on into are added
        // after it as their first cells come.
        std::int32_t hojasLibro = 1;
        TCelda c;
        for (std::size_t i = 0; i < Count(); ++i) {
            Leer(i, c);
            if (Detener(c)) break;
            if (!recortes.Cabe(c, kFilasHoja, kColumnasHoja)) continue;
            ObjectPtr libro = Objeto(excel->get(kWorkbooks, primerLibro), "Workbooks");
            while (c.hoja >= hojasLibro) {
                const std::optional<Continuacion> sigue = ContinuacionDe(hojasLibro);
                if (!sigue) break;  // not a sheet of a list: Worksheets below says it is not there
                ObjectPtr anterior =
                    Objeto(libro->get(kWorksheets, {Variant(std::int32_t{hojasLibro})}), "Worksheets");
                const std::string primera =
                    Objeto(libro->get(kWorksheets, {Variant(std::int32_t{sigue->primera + 1})}), "Worksheets")
                        ->get("Name")
                        .toString();
                ObjectPtr nueva = Objeto(Objeto(libro->get(kWorksheets), "Worksheets")
                                             ->call("Add", {Variant(), Variant(anterior)}),
                                         "Add");
                nueva->set("Name", Variant(NombreContinuacion(primera, sigue->parte)));
                ++hojasLibro;
            }
            numeroHoja[0] = Variant(std::int32_t{c.hoja + 1});
            ObjectPtr hoja = Objeto(libro->get(kWorksheets, numeroHoja), "Worksheets");
            lugar[0] = Variant(std::int32_t{c.fila + 1});
            lugar[1] = Variant(std::int32_t{c.columna + 1});
            auto rango = [&] { return Objeto(hoja->get(kCells, lugar), "Cells"); };

            // Texts go in as literal texts: one the spreadsheet would take for a formula (or
            // whose leading apostrophe it would drop) is passed behind an apostrophe.
            if (c.formula.empty())
                hoja->set(kCells, lugar, Variant(TextoLiteral(recortes.Texto(c.valor, kCaracteresCelda))));
            else
                hoja->set(kCells, lugar, Variant(recortes.Texto(c.formula)));
            if (c.colorFondo != 0)
                Objeto(rango()->get("Interior"), "Interior")
                    ->set("Color", Variant(static_cast<std::int32_t>(ColorARGB(c.colorFondo))));
            if (c.negrita) Objeto(rango()->get("Font"), "Font")->set("Bold", Variant(true));
            if (c.colorFuente != 0)
                Objeto(rango()->get("Font"), "Font")
                    ->set("Color", Variant(static_cast<std::int32_t>(ColorARGB(c.colorFuente))));
            if (c.tamanio != 0)
                Objeto(rango()->get("Font"), "Font")->set("size", Variant(std::int32_t{c.tamanio}));
            if (c.bordeSuperior && c.bordeInferior && c.bordeIzquierdo && c.bordeDerecho)
                Objeto(rango()->get("Borders"), "Borders")
                    ->set("Weight", Variant(std::int32_t{c.anchoBorde}));
            if (!c.formato.empty()) {
                if (c.formato != "dd/mm/aaaa") {
                    rango()->set("NumberFormat", Variant(recortes.Texto(c.formato)));
                } else if (NumeroEn(c.valor, 3, 2) <= 12) {
                    // valor is month first ("MM/dd/yyyy"): it goes in day first.
                    std::string diaPrimero = Subcadena(c.valor, 3, 2) + "/" + Subcadena(c.valor, 0, 2) + "/" +
                                             Subcadena(c.valor, 6, 4);
                    Celda(i).valor = diaPrimero;
                    hoja->set("Cells", lugar,
                              Variant(TextoLiteral(recortes.Texto(diaPrimero, kCaracteresCelda))));
                    rango()->set("NumberFormat", Variant(std::string("dd/mm/aaaa")));
                }
            }
            if (c.anchoColumna != 0.0)
                Objeto(Objeto(hoja->get("Cells"), "Cells")
                           ->get("Columns", {Variant(std::int32_t{c.columna + 1})}),
                       "Columns")
                    ->set("ColumnWidth", Variant(c.anchoColumna));
        }
        if (HojasDeLista() > 1) recortes.Continuada(HojasDeLista(), FilasDeHoja());
    }
    // A stopped export shows nothing: the workbook, held in memory until now, goes unwritten.
    if (cancelada_) return;
    {
        // Now the workbook is written (most of a big export's time): a stop asked meanwhile
        // gives it up too, unwritten and unopened.
        const excel::Detencion detencion(
            [this] { return avance_ && avance_->cancelar.load(std::memory_order_relaxed); });
        try {
            excel->set("Visible", Variant(true));
        } catch (const excel::EscrituraDetenida&) {
            cancelada_ = true;
            return;
        }
    }
    recortes.Avisar();
}
