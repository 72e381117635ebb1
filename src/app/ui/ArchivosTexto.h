// Text files as the program writes and reads them: lines, each followed by CR LF, in UTF-8.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The lines of a text: CR LF, a lone CR and a lone LF each end a line; a break at the very
// end adds no empty line.
QStringList Lineas(const QString& texto);

// The lines of a file, or nothing when it cannot be read.
std::optional<QStringList> LeerLineas(const QString& ruta);

// Writes the lines, each followed by CR LF, replacing the file's whole content; the old
// content stays whole if the write fails part-way. False when it could not be written.
bool EscribirLineas(const QString& ruta, const QStringList& lineas);
