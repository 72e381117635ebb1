#include "app/ui/Programa.h"

#include <QLibraryInfo>
#include <QTranslator>

#include "shared/Interfaz.h"
#include "app/ui/InterfazQt.h"
#include "app/ui/Unit1.h"
#include "export/Servidores.h"

int EjecutarTrevanta(int argc, char** argv, const std::function<void(TfrmMain&)>& alCrear) {
    AplicacionTrevanta app(argc, argv);
    QApplication::setApplicationName("trevanta");
    QGuiApplication::setDesktopFileName("trevanta");  // the desktop entry the window belongs to
    // The interface speaks Spanish, the toolkit's own dialogs (file dialogs, message box
    // buttons) too, whatever the desktop's language.
    QTranslator traduccionQt;
    if (traduccionQt.load("qtbase_es", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&traduccionQt);
    InterfazQt interfazQt;
    interfaz::Instalar(&interfazQt);
    RegistrarServidores();

    int resultado = 0;
    {
        TfrmMain frmMain;
        if (alCrear) alCrear(frmMain);
        frmMain.show();
        resultado = app.exec();
    }
    interfaz::Instalar(nullptr);
    return resultado;
}
