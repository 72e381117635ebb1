// Texts that come from a database, a file or the user are shown as they stand: never read as
// markup, and on one line where the place shown has room for one line only.
#pragma once

#include <QString>
#include <QStringList>

// The lines of a text (ended by CR LF, LF or a lone CR) joined by " - " into one line. Blank
// lines and the blanks around each line are dropped; a line after the first that begins with
// a dash of its own (as a server's continuation lines do) loses it, since the joint has one.
inline QString EnUnaLinea(const QString& texto) {
    QString normal = texto;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    QStringList partes;
    for (const QString& linea : normal.split(QChar('\n'))) {
        QString parte = linea.trimmed();
        if (!partes.isEmpty() && parte.startsWith(QChar('-'))) parte = parte.mid(1).trimmed();
        if (!parte.isEmpty()) partes.append(parte);
    }
    return partes.join(QStringLiteral(" - "));
}

// A text as a tool tip that shows it as it stands: every line, and the blanks within a line
// (a server may point at a place in the statement with a line of blanks and a caret). A tool
// tip reads a text that looks like markup as markup, so the text goes in escaped. Line breaks
// at its end are dropped; a text of blanks only gives no tip.
inline QString TipTextoPlano(const QString& texto) {
    QString normal = texto;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    while (normal.endsWith(QChar('\n'))) normal.chop(1);
    if (normal.trimmed().isEmpty()) return {};
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + normal.toHtmlEscaped() +
           QStringLiteral("</p>");
}
