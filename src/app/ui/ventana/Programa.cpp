#include "app/ui/ventana/Programa.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTranslator>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <memory>
#include <thread>

#include "app/ui/ventana/Estilo.h"
#include "app/ui/ventana/InterfazQt.h"
#include "app/ui/ventana/Unit1.h"
#include "export/Servidores.h"
#include "platform/files/SafeFile.h"
#include "settings/Funciones.h"
#include "shared/Interfaz.h"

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

// The end of the program asked for by a signal (SIGTERM from the session or `kill`, SIGINT
// from Ctrl+C in a terminal, SIGHUP when the terminal goes): the window is closed as by the
// user, so that a run is cancelled and the history is handled as at any close. The handler
// only writes a byte to a pipe; the window's thread reads it in its event loop. After the
// first signal the default action is back, so a second one ends the program at once.
constexpr int kSenales[] = {SIGTERM, SIGINT, SIGHUP};
int tuberiaSenales[2] = {-1, -1};

extern "C" void AlRecibirSenal(int) {
    const int error = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t escrito = ::write(tuberiaSenales[1], &byte, 1);
    errno = error;
}

class CierrePorSenal {
public:
    explicit CierrePorSenal(TfrmMain& frm) {
        if (::pipe2(tuberiaSenales, O_CLOEXEC | O_NONBLOCK) != 0) return;
        notificador_ = std::make_unique<QSocketNotifier>(tuberiaSenales[0], QSocketNotifier::Read);
        QObject::connect(notificador_.get(), &QSocketNotifier::activated, [this, &frm] {
            char bytes[64];
            while (::read(tuberiaSenales[0], bytes, sizeof bytes) > 0) {
            }
            Restaurar();
            frm.CerrarDesdeFuera();
        });
        struct sigaction accion {};
        accion.sa_handler = AlRecibirSenal;
        sigemptyset(&accion.sa_mask);
        accion.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kSenales); ++i)
            instaladas_[i] = ::sigaction(kSenales[i], &accion, &previas_[i]) == 0;
    }
    ~CierrePorSenal() {
        Restaurar();
        notificador_.reset();
        for (int& fd : tuberiaSenales) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
    CierrePorSenal(const CierrePorSenal&) = delete;
    CierrePorSenal& operator=(const CierrePorSenal&) = delete;

private:
    void Restaurar() {
        for (std::size_t i = 0; i < std::size(kSenales); ++i)
            if (instaladas_[i]) ::sigaction(kSenales[i], &previas_[i], nullptr);
        instaladas_ = {};
    }

    std::unique_ptr<QSocketNotifier> notificador_;
    struct sigaction previas_[std::size(kSenales)]{};
    std::array<bool, std::size(kSenales)> instaladas_{};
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
        // The history folder is taken at start: slots left by a session that did not close
        // are put away before this one writes any.
        frmMain.Historial();
        frmMain.RecuperarDiario();
        // What a killed write of the settings file left beside it goes as well.
        files::RemoveLeftovers(ArchivoIniSistema());
        CierrePorSenal cierrePorSenal(frmMain);
        frmMain.show();
        resultado = app.exec();
    }
    interfaz::Instalar(nullptr);
    return resultado;
}
