// The counts status panel 2 shows after a run: the rows listed, the rows a statement
// changed, the statements of a script. Numbers carry the user's digit grouping.
#pragma once

#include <QLocale>
#include <QString>

namespace recuento {

inline QString Numero(long long n) {
    return QLocale().toString(n);
}
// After a select: the rows in the list.
inline QString Filas(long long n) {
    return QStringLiteral("%1 filas").arg(Numero(n));
}
// After a statement: the rows it changed (only when the driver knows).
inline QString FilasAfectadas(long long n) {
    return QStringLiteral("%1 filas afectadas").arg(Numero(n));
}
// After a script: its statements and how many failed.
inline QString Sentencias(long long n, long long errores) {
    return QStringLiteral("%1 sentencias, %2 con error").arg(Numero(n), Numero(errores));
}

// While an export runs: the list rows written so far.
inline QString Progreso(long long n, long long total) {
    return QStringLiteral("%1 de %2 filas").arg(Numero(n), Numero(total));
}

}  // namespace recuento
