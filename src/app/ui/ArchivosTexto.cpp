/*
 * Splits text into lines and moves lists of lines to and from UTF-8 files. Reading loads and
 * decodes the whole file before splitting it; writing builds the complete content first and
 * commits it only if every byte was accepted.
 */
#include "app/ui/ArchivosTexto.h"

#include <QFile>
#include <QSaveFile>

QStringList Lineas(const QString& texto) {
    QStringList lineas;
    qsizetype inicio = 0;
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texto[i];
        if (c == '\r' || c == '\n' || c == QChar::ParagraphSeparator) {
            lineas.append(texto.mid(inicio, i - inicio));
            // Takes the LF of a CR LF pair with its CR, so "a\r\nb" gives "a" and "b" with no
            // empty line between.
            if (c == '\r' && i + 1 < n && texto[i + 1] == '\n') ++i;
            inicio = i + 1;
        }
    }
    if (inicio < n) lineas.append(texto.mid(inicio));
    return lineas;
}

std::optional<QStringList> LeerLineas(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = archivo.readAll();
    if (archivo.error() != QFileDevice::NoError) return std::nullopt;
    return Lineas(QString::fromUtf8(bytes));
}

bool EscribirLineas(const QString& ruta, const QStringList& lineas) {
    QByteArray contenido;
    for (const QString& linea : lineas) contenido += linea.toUtf8() + "\r\n";
    QSaveFile archivo(ruta);
    return archivo.open(QIODevice::WriteOnly) && archivo.write(contenido) == contenido.size() && archivo.commit();
}
