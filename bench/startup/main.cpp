// Time from starting the program to its main window being shown, beside the same measure
// for a bare Qt window (a QMainWindow with a title only). Each start is a new process.
// Beside the wall-clock time, each start reports the processor time it used until then, of
// the window's thread and of the whole process: steadier figures on a busy machine.
#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include "../comun/Medidas.h"
#include "app/ui/ventana/Programa.h"
#include "app/ui/ventana/Unit1.h"

namespace {

// Says "shown" on standard output at the window's first paint, with the processor time the
// window's thread and the whole process used until then, then closes the window.
class AlMostrar : public QObject {
public:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Paint && !avisado_) {
            avisado_ = true;
            timespec hilo{}, proceso{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &hilo);
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &proceso);
            std::fprintf(stdout, "shown %.6f %.6f\n", hilo.tv_sec + hilo.tv_nsec * 1e-9,
                         proceso.tv_sec + proceso.tv_nsec * 1e-9);
            std::fflush(stdout);
            // For counting instructions up to this point (valgrind --tool=callgrind): end here.
            if (qEnvironmentVariableIsSet("TV_BENCH_HASTA_MOSTRAR")) std::_Exit(0);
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

struct Medida {
    double pared = 0, cpuHilo = 0, cpuProceso = 0;
};

Medida Medir(const char* programa, const char* modo) {
    QProcess proceso;
    proceso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double t0 = bench::Ahora();
    proceso.start(programa, {modo});
    if (!proceso.waitForReadyRead(30000)) {
        std::cerr << modo << ": the window was not shown\n";
        std::exit(1);
    }
    Medida m;
    m.pared = bench::Ahora() - t0;
    proceso.waitForFinished(30000);
    const QList<QByteArray> campos = proceso.readAllStandardOutput().simplified().split(' ');
    if (campos.size() >= 3) {
        m.cpuHilo = campos[1].toDouble();
        m.cpuProceso = campos[2].toDouble();
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "ours") == 0) return Hijo(argc, argv, true);
    if (argc > 1 && std::strcmp(argv[1], "bare") == 0) return Hijo(argc, argv, false);
    const int vueltas = argc > 1 ? std::atoi(argv[1]) : 15;
    std::vector<Medida> nuestro, desnudo;
    Medir(argv[0], "bare");  // warms the file cache for both
    Medir(argv[0], "ours");
    for (int i = 0; i < vueltas; ++i) {
        desnudo.push_back(Medir(argv[0], "bare"));
        nuestro.push_back(Medir(argv[0], "ours"));
    }
    auto mediana = [](const std::vector<Medida>& medidas, double Medida::*campo) {
        std::vector<double> v;
        for (const Medida& m : medidas) v.push_back(m.*campo);
        return bench::Mediana(v);
    };
    const double t = mediana(nuestro, &Medida::pared), r = mediana(desnudo, &Medida::pared);
    const double th = mediana(nuestro, &Medida::cpuHilo), rh = mediana(desnudo, &Medida::cpuHilo);
    const double tp = mediana(nuestro, &Medida::cpuProceso), rp = mediana(desnudo, &Medida::cpuProceso);
    std::cout << "platform:                       " << qgetenv("QT_QPA_PLATFORM").toStdString() << "\n"
              << "Trevanta window shown (median): " << t * 1000 << " ms\n"
              << "bare Qt window shown (median):  " << r * 1000 << " ms\n"
              << "processor time until shown (median), window's thread: Trevanta " << th * 1000
              << " ms, bare " << rh * 1000 << " ms, ratio " << th / rh << "\n"
              << "processor time until shown (median), whole process:   Trevanta " << tp * 1000
              << " ms, bare " << rp * 1000 << " ms, ratio " << tp / rp << "\n"
              << "startup ratio " << t / r << std::endl;
    return 0;
}
