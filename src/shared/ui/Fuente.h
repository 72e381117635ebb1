#pragma once

#include <QFont>
#include <QStringList>

// The program's font: a small sans serif of 11 pixels (8 points), the size its windows are
// laid out for.
inline QFont FuentePrograma() {
    QFont fuente(QStringList{"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans", "Sans Serif"});
    fuente.setPixelSize(11);
    return fuente;
}
