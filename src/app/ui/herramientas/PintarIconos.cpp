// Build tool: draws the tool bar pictures from their SVG sources once, at build time, into
// bitmaps the program takes as they are when it starts (no drawing, no image decoding).
//   pintar_iconos OUT_DIR QRC_FILE PICTURE.svg...
// For each NN-name.svg it writes NN-name.argb (48 x 48) and NN-name@2x.argb (96 x 96, for
// screens with two device pixels per point): the pixels row by row, each a 32-bit
// premultiplied ARGB value in this machine's byte order; and QRC_FILE listing them under
// ":/icons".
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>
#include <cstdio>

namespace {

bool Pintar(QSvgRenderer& dibujo, int lado, const QString& destino) {
    QImage imagen(lado, lado, QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::transparent);
    QPainter pintor(&imagen);
    pintor.setRenderHint(QPainter::Antialiasing);
    dibujo.render(&pintor, QRectF(0, 0, lado, lado));
    pintor.end();
    QFile archivo(destino);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const auto bytes = static_cast<qint64>(imagen.sizeInBytes());
    return imagen.bytesPerLine() == lado * 4 &&
           archivo.write(reinterpret_cast<const char*>(imagen.constBits()), bytes) == bytes;
}

}  // namespace

int main(int argc, char** argv) {
    // No display is needed to draw into images.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: pintar_iconos OUT_DIR QRC_FILE PICTURE.svg...\n");
        return 2;
    }
    const QDir salida(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(salida.path())) return 1;
    QString qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/icons\">\n";
    for (int i = 3; i < argc; ++i) {
        const QFileInfo fuente(QString::fromLocal8Bit(argv[i]));
        QSvgRenderer dibujo(fuente.filePath());
        if (!dibujo.isValid()) {
            std::fprintf(stderr, "pintar_iconos: %s is no valid SVG\n", argv[i]);
            return 1;
        }
        const QString base = fuente.completeBaseName();
        for (const auto& [lado, sufijo] : {std::pair{48, QString()}, std::pair{96, QString("@2x")}}) {
            const QString nombre = base + sufijo + ".argb";
            if (!Pintar(dibujo, lado, salida.filePath(nombre))) {
                std::fprintf(stderr, "pintar_iconos: cannot write %s\n", qPrintable(salida.filePath(nombre)));
                return 1;
            }
            qrc += QString("        <file alias=\"%1\">%2</file>\n").arg(nombre, salida.filePath(nombre));
        }
    }
    qrc += "    </qresource>\n</RCC>\n";
    QFile archivo(QString::fromLocal8Bit(argv[2]));
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    archivo.write(qrc.toUtf8());
    return 0;
}
