// A stand-in for the spreadsheet program's automation server ("Excel.Application"): it keeps
// the workbooks (a big sheet's cells in a scratch file of its own, with no name, in $TMPDIR)
// and, when made visible, writes each as an .xlsx file in a new private temporary folder and
// opens it with the desktop's default program.
//
// Objects and members (names compare without regard to letter case):
//   Application: Workbooks, Workbooks(n), Visible, Quit
//   Workbooks:   Add([template]) (a workbook of one worksheet), Count, Item(n)
//   Workbook:    Worksheets(n | name), Name
//   Worksheet:   Cells(r, c) := value, Cells(r, c) (one cell), Cells (all cells), Name
//   Range:       Value, Interior, Font, Borders, NumberFormat, Columns(n), ColumnWidth
//   Interior:    Color;  Font: Bold, Color, Size;  Borders: Weight
//
// A text written to a cell is entered as typed text: empty clears the cell; a leading
// apostrophe marks literal text and is dropped; "=" followed by anything is a formula; a
// plain decimal number (optional "-", no leading zeros, optional fraction and exponent, at
// most 15 significant digits) is a number; anything else is that text. A text must be valid
// UTF-8 and a cell holds at most 32,767 characters (UTF-16 units); either failing raises an
// error and writes nothing. Colours are 0x00BBGGRR.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/automation/Automation.h"

namespace excel {

// A new application object, not visible, with no workbook.
automation::ObjectPtr CrearAplicacion();

// Opens a written workbook file for the user. The default starts `xdg-open` detached.
using Abridor = std::function<void(const std::string& archivo)>;
// Replaces the opener (tests); an empty function restores the default.
void FijarAbridor(Abridor abridor);
// The default opener: starts `xdg-open archivo` in its own session and returns at once;
// AutomationError when no such program can be started.
void AbrirConProgramaPredeterminado(const std::string& archivo);

// While one lives on a thread, a workbook that thread writes (when the application is made
// visible) is given up as soon as `detener` answers true: the file is not written, nothing is
// opened, and the call raises EscrituraDetenida. For a client whose user may stop a long write.
class Detencion {
public:
    explicit Detencion(std::function<bool()> detener);
    ~Detencion();
    Detencion(const Detencion&) = delete;
    Detencion& operator=(const Detencion&) = delete;
    // Whether the thread's present test asks to stop (false without one).
    static bool Pedida();

private:
    std::function<bool()> anterior_;
};

// What a write given up through Detencion raises.
class EscrituraDetenida : public automation::AutomationError {
public:
    using automation::AutomationError::AutomationError;
};

// How the server enters a typed text.
enum class Tipo : unsigned char { Vacia, Texto, Numero, Formula, Logico };
struct Entrada {
    Tipo tipo;
    std::string_view texto;  // the text kept (without the apostrophe of a literal)
};
Entrada Teclear(std::string_view escrito);

}  // namespace excel
