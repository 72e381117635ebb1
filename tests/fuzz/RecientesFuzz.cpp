// The reader of the program's text files (the recent list, the history and query files) on
// any bytes: every byte gives text, no line holds a line break, and what is written back
// reads as the same lines.
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Comprobar.h"
#include "app/ui/ventana/ArchivosTexto.h"

namespace {

QString Archivo() {
    static const QString ruta = [] {
        std::string plantilla =
            (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/tv-rec-XXXXXX");
        if (!::mkdtemp(plantilla.data())) std::abort();
        static const std::string carpeta = plantilla;
        std::atexit([] { std::filesystem::remove_all(carpeta); });  // the scratch folder goes at exit
        return QString::fromStdString(plantilla + "/TVRecientes.tvq");
    }();
    return ruta;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString texto = TextoDeArchivo(bytes);
    // Not UTF-8: one character per byte, none of them lost.
    COMPROBAR(!texto.contains(QChar::ReplacementCharacter) || bytes.contains("\xEF\xBF\xBD"));

    const QString ruta = Archivo();
    {
        QFile f(ruta);
        COMPROBAR(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        COMPROBAR(f.write(bytes) == bytes.size());
    }
    const auto lineas = LeerLineas(ruta);
    COMPROBAR(lineas.has_value());
    COMPROBAR(*lineas == Lineas(texto));
    for (const QString& linea : *lineas)
        COMPROBAR(!linea.contains('\r') && !linea.contains('\n') &&
                  !linea.contains(QChar::ParagraphSeparator));

    COMPROBAR(EscribirLineas(ruta, *lineas));
    const auto otraVez = LeerLineas(ruta);
    COMPROBAR(otraVez.has_value() && *otraVez == *lineas);
    return 0;
}
