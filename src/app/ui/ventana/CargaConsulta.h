// Loading a query file into the editor without holding the window: the file is read and
// decoded a piece at a time on a worker thread while the window's thread puts each piece in
// the editor, repaints, and takes no input but Esc, which stops the load and leaves the
// editor's text as it was. The whole text is never held twice, as a file nor as a string.
#pragma once

#include <QString>
#include <functional>

class EditorSql;

enum class ResultadoCarga { Cargado, Cancelado, NoLeido };

struct OpcionesCarga {
    // On the window's thread, about ten times a second: the bytes read of the file's total.
    std::function<void(qint64 leidos, qint64 total)> alAvanzar;
    // Given, while the load lasts, what stops it (for a window that closes meanwhile).
    std::function<void(std::function<void()>)> alEmpezar;
};

// Replaces the editor's text by the file's, read as LeerLineas reads it, as one step that
// Ctrl+Z takes back. A file that cannot be read whole, or a load stopped, leaves the text as
// it was.
ResultadoCarga CargarArchivo(EditorSql& editor, const QString& ruta, const OpcionesCarga& opciones = {});

// What status panels 0 and 2 say while a file loads: "Abriendo archivo... (Esc para
// cancelar)" and "x de y MB".
extern const char* const kTextoAbriendo;
QString TextoMegas(qint64 leidos, qint64 total);
