#include "app/ui/Programa.h"

#include "app/Interfaz.h"
#include "app/ui/InterfazQt.h"
#include "app/ui/Unit1.h"
#include "export/Servidores.h"

int EjecutarTrevanta(int argc, char** argv, const std::function<void(TfrmMain&)>& alCrear) {
    AplicacionTrevanta app(argc, argv);
    QApplication::setApplicationName("trevanta");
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
