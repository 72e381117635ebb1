#include "app/ui/Programa.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <clocale>
#include <thread>

#include <fontconfig/fontconfig.h>

#include "shared/Interfaz.h"
#include "app/ui/Estilo.h"
#include "app/ui/InterfazQt.h"
#include "app/ui/Unit1.h"
#include "export/Servidores.h"

namespace {

// Reading the machine's font configuration is the largest single cost of showing the window,
// and no text is measured before the window is built. It is read on a thread of its own
// while the application object starts and connects to the display; the toolkit then finds it
// read. The reading may be done twice at once without harm, but waiting for it is cheaper.
class LecturaFuentes {
public:
    LecturaFuentes() : hilo_([] { FcInit(); }) {}
    ~LecturaFuentes() { Esperar(); }
    LecturaFuentes(const LecturaFuentes&) = delete;
    LecturaFuentes& operator=(const LecturaFuentes&) = delete;
    void Esperar() {
        if (hilo_.joinable()) hilo_.join();
    }

private:
    std::thread hilo_;
};

}  // namespace

int EjecutarTrevanta(int argc, char** argv, const std::function<void(TfrmMain&)>& alCrear) {
    // The locale the application object sets first, set before the font configuration is
    // read beside it: the reading parses numbers by the locale, which must not change under it.
    std::setlocale(LC_ALL, "");
    LecturaFuentes lecturaFuentes;
    AplicacionTrevanta app(argc, argv);
    QApplication::setApplicationName("trevanta");
    QGuiApplication::setDesktopFileName("trevanta");  // the desktop entry the window belongs to
    // Over the style the desktop or the user chose (the proxy takes the style over).
    QApplication::setStyle(new EstiloTrevanta(QApplication::style()));
    // The interface speaks Spanish, the toolkit's own dialogs (file dialogs, message box
    // buttons) too, whatever the desktop's language.
    QTranslator traduccionQt;
    if (traduccionQt.load("qtbase_es", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&traduccionQt);
    InterfazQt interfazQt;
    interfaz::Instalar(&interfazQt);
    RegistrarServidores();

    int resultado = 0;
    lecturaFuentes.Esperar();
    {
        TfrmMain frmMain;
        if (alCrear) alCrear(frmMain);
        frmMain.show();
        resultado = app.exec();
    }
    interfaz::Instalar(nullptr);
    return resultado;
}
