// The counts status panel 2 shows while a run lasts and after it: the rows listed, the rows
// a statement changed, the statements of a script. Numbers carry the user's digit grouping,
// the same in every count, and the noun agrees with the number ("1 fila", "2 filas").
#pragma once

#include <QLocale>
#include <QString>
#include <chrono>
#include <cmath>

namespace recuento {

// A whole number as the user's locale writes it. Qt 6.4 leaves the highest group ungrouped
// when it is the only one short of a locale's minimum grouping digits (Spanish and Polish
// ask for two), so that two million reads "2000.000": that group is cut as the one after it.
// A number of one group and a digit stays as the locale has it ("1834" in Spanish).
inline QString Numero(long long n) {
    const QLocale locale;
    QString texto = locale.toString(n);
    const QString separador = locale.groupSeparator();
    if (n < 0 || separador.isEmpty()) return texto;
    const qsizetype primero = texto.indexOf(separador);
    if (primero < 0) return texto;
    const qsizetype siguiente = texto.indexOf(separador, primero + separador.size());
    const qsizetype grupo = (siguiente < 0 ? texto.size() : siguiente) - primero - separador.size();
    if (grupo <= 0) return texto;
    for (qsizetype corte = primero - grupo; corte > 0; corte -= grupo) texto.insert(corte, separador);
    return texto;
}

// "<n> <singular>" for one, "<n> <plural>" for any other count.
inline QString Contar(long long n, const QString& singular, const QString& plural) {
    return Numero(n) + u' ' + (n == 1 ? singular : plural);
}

// Seconds to the tenth, as the locale writes them ("3,5 s" in Spanish).
inline QString Segundos(std::chrono::nanoseconds duracion) {
    const long long decimas = std::llround(std::chrono::duration<double>(duracion).count() * 10.0);
    const QLocale locale;
    return Numero(decimas / 10) + locale.decimalPoint() + locale.toString(decimas % 10) +
           QStringLiteral(" s");
}

// After a select, and while its rows are read: the rows in the list.
inline QString Filas(long long n) {
    return Contar(n, QStringLiteral("fila"), QStringLiteral("filas"));
}
// After a select: the rows in the list, and the time reading them took once its query had
// opened (the open's own time is panel 1's), when it shows at the tenth of a second.
inline QString FilasEn(long long n, std::chrono::nanoseconds llenado) {
    if (llenado < std::chrono::milliseconds(50)) return Filas(n);
    return Filas(n) + QStringLiteral(" en ") + Segundos(llenado);
}
// After a statement: the rows it changed (only when the driver knows).
inline QString FilasAfectadas(long long n) {
    return Contar(n, QStringLiteral("fila afectada"), QStringLiteral("filas afectadas"));
}
// After a script: its statements and how many failed.
inline QString Sentencias(long long n, long long errores) {
    return Contar(n, QStringLiteral("sentencia"), QStringLiteral("sentencias")) + QStringLiteral(", ") +
           Numero(errores) + QStringLiteral(" con error");
}
// While a script runs: the statement it has reached.
inline QString Sentencia(long long actual, long long total) {
    return QStringLiteral("Sentencia %1 de %2").arg(Numero(actual), Numero(total));
}

// Megabytes (of 1,048,576 bytes) to the tenth, as the locale writes them, rounded up so that
// a file that is not empty never reads as 0 ("0,1" for a few bytes).
inline QString Megas(long long bytes) {
    const long long decimas = (bytes * 10 + (1 << 20) - 1) / (1 << 20);
    const QLocale locale;
    return Numero(decimas / 10) + locale.decimalPoint() + locale.toString(decimas % 10);
}
// While a script runs from a file: the statements run and how much of the file was read
// ("12 sentencias, 3,5 de 164,2 MB").
inline QString Archivo(long long sentencias, long long leidos, long long total) {
    return Contar(sentencias, QStringLiteral("sentencia"), QStringLiteral("sentencias")) +
           QStringLiteral(", ") + Megas(leidos) + QStringLiteral(" de ") + Megas(total) +
           QStringLiteral(" MB");
}

// While an export runs: the list rows written so far.
inline QString Progreso(long long n, long long total) {
    return Numero(n) + QStringLiteral(" de ") + Filas(total);
}

}  // namespace recuento
