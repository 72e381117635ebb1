// Time from starting the program to its main window being shown, beside the same measure
// for a bare Qt window (a QMainWindow with a title only). Each start is a new process.
#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "../comun/Medidas.h"
#include "app/ui/Programa.h"
#include "app/ui/Unit1.h"

namespace {

// Says "shown" on standard output at the window's first paint, then closes it.
class AlMostrar : public QObject {
public:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Paint && !avisado_) {
            avisado_ = true;
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            auto* ventana = static_cast<QWidget*>(objeto);
            QTimer::singleShot(0, ventana, [ventana] { ventana->close(); });
        }
        return false;
    }

private:
    bool avisado_ = false;
};

int Hijo(int argc, char** argv, bool nuestro) {
    AlMostrar alMostrar;
    if (nuestro)
        return EjecutarTrevanta(argc, argv, [&](TfrmMain& frm) { frm.installEventFilter(&alMostrar); });
    QApplication app(argc, argv);
    QMainWindow ventana;
    ventana.setWindowTitle("Trevanta");
    ventana.installEventFilter(&alMostrar);
    ventana.show();
    return app.exec();
}

double Medir(const char* programa, const char* modo) {
    QProcess proceso;
    proceso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double t0 = bench::Ahora();
    proceso.start(programa, {modo});
    if (!proceso.waitForReadyRead(30000)) {
        std::cerr << modo << ": the window was not shown\n";
        std::exit(1);
    }
    const double t = bench::Ahora() - t0;
    proceso.waitForFinished(30000);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "ours") == 0) return Hijo(argc, argv, true);
    if (argc > 1 && std::strcmp(argv[1], "bare") == 0) return Hijo(argc, argv, false);
    const int vueltas = argc > 1 ? std::atoi(argv[1]) : 15;
    std::vector<double> nuestro, desnudo;
    Medir(argv[0], "bare");  // warms the file cache for both
    Medir(argv[0], "ours");
    for (int i = 0; i < vueltas; ++i) {
        desnudo.push_back(Medir(argv[0], "bare"));
        nuestro.push_back(Medir(argv[0], "ours"));
    }
    const double t = bench::Mediana(nuestro), r = bench::Mediana(desnudo);
    std::cout << "platform:                       " << qgetenv("QT_QPA_PLATFORM").toStdString() << "\n"
              << "Trevanta window shown (median): " << t * 1000 << " ms\n"
              << "bare Qt window shown (median):  " << r * 1000 << " ms\n"
              << "startup ratio " << t / r << std::endl;
    return 0;
}
