// The schema panel on a PostgreSQL database of 10,000 tables with 10 columns each: the time
// from the connection's opening to the panel showing the tables, beside the same catalogue
// read through bare libpq; the longest the window's timer waited meanwhile (the window must
// keep running while the panel reads), with the window thread's own processor time between
// two ticks (on a busy machine a wait may be mostly other programs' turn); and the window's
// time to handle a key typed in the filter, beside a plain walk over the names doing the
// same narrowing. The server is the one scripts/services starts for the tests; the work is
// done in a schema of its own.
#include <libpq-fe.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "../comun/Medidas.h"
#include "../comun/ServidorPostgres.h"
#include "app/ui/esquema/PanelEsquema.h"
#include "app/ui/ventana/Unit1.h"

namespace {

const std::string kEsquema = "tv_esquema_" + std::to_string(getpid());
const char* const kConninfo = bench::kConninfoPostgres;
const std::string& kCadena = bench::kCadenaPostgres;
using bench::Exec;

// A thousand tables a transaction: the server's lock table holds no more at once.
void PorLotes(PGconn* c, const std::string& sentencia) {
    for (int lote = 0; lote < 10; ++lote)
        Exec(c, "do $$ begin for i in " + std::to_string(lote * 1000 + 1) + ".." +
                    std::to_string(lote * 1000 + 1000) + " loop execute format('" + sentencia +
                    "', i); end loop; end $$");
}

// The key typed into the filter, handled as the window handles it: the event and what it
// leaves to do (the tree's new layout and paint).
double Tecla(QLineEdit* filtro, Qt::Key tecla, const QString& texto) {
    const double t = bench::Ahora();
    QKeyEvent baja(QEvent::KeyPress, tecla, Qt::NoModifier, texto);
    QApplication::sendEvent(filtro, &baja);
    QKeyEvent sube(QEvent::KeyRelease, tecla, Qt::NoModifier, texto);
    QApplication::sendEvent(filtro, &sube);
    QApplication::processEvents();
    return bench::Ahora() - t;
}

// Processor time the calling thread has used, in seconds.
double TiempoHilo() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("DISPLAY").isEmpty() && qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir carpeta;
    // The window's recent list and settings go to a folder of the benchmark's own.
    setenv("XDG_CONFIG_HOME", carpeta.filePath("config").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);

    PGconn* c = PQconnectdb(kConninfo);
    if (PQstatus(c) != CONNECTION_OK) {
        std::cerr << "PostgreSQL not reachable (scripts/services start): " << PQerrorMessage(c);
        return 1;
    }
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    int rc = 0;
    try {
        Exec(c, "create schema " + kEsquema);
        std::string columnas = "id integer primary key";
        for (int i = 1; i < 10; ++i) columnas += ", c" + std::to_string(i) + " numeric(10,2)";
        PorLotes(c, "create table " + kEsquema + ".t%s (" + columnas + ")");

        TfrmMain frm;
        frm.SetCarpetaPrograma(carpeta.path());
        frm.show();
        std::vector<double> mostrar, crudo, esperas, trabajos;
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            // The reference: the same objects through bare libpq.
            double t = bench::Ahora();
            PGresult* r = PQexec(c,
                                 "select n.nspname, c.relname, c.relkind from pg_catalog.pg_class c "
                                 "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
                                 "where c.relkind in ('r', 'p', 'f', 'v', 'm', 'S') "
                                 "and n.nspname not in ('pg_catalog', 'information_schema') order by 1, 2");
            if (PQntuples(r) < 10000) throw std::runtime_error("the reference did not see the tables");
            PQclear(r);
            crudo.push_back(bench::Ahora() - t);

            frm.ConectarBase(kCadena, kCadena);
            if (!frm.Conectada()) throw std::runtime_error("the window did not connect");
            t = bench::Ahora();
            PanelEsquema* panel = frm.Esquema();
            // The window's timer keeps firing while the panel reads: the longest wait between
            // two of its ticks.
            double ultimo = t, peor = 0, ultimoHilo = TiempoHilo(), peorHilo = 0;
            QTimer reloj;
            QObject::connect(&reloj, &QTimer::timeout, [&] {
                const double ahora = bench::Ahora(), hilo = TiempoHilo();
                peor = std::max(peor, ahora - ultimo);
                peorHilo = std::max(peorHilo, hilo - ultimoHilo);
                ultimo = ahora;
                ultimoHilo = hilo;
            });
            reloj.start(5);
            QEventLoop bucle;
            QObject::connect(panel, &PanelEsquema::llegaron, &bucle, &QEventLoop::quit);
            if (panel->Leyendo()) bucle.exec();
            QApplication::processEvents();  // the tree laid out and painted
            mostrar.push_back(bench::Ahora() - t);
            esperas.push_back(peor);
            trabajos.push_back(peorHilo);
            if (panel->Objetos().size() < 10000)
                throw std::runtime_error("the panel did not show the tables");
            if (vuelta < 2) frm.DesconectarBase();
        }
        std::cout << "10,000 tables x 10 columns: panel shows them " << bench::Mediana(mostrar)
                  << " s after the connection, bare libpq reads them in " << bench::Mediana(crudo)
                  << " s; the window's timer waited at most " << bench::Mediana(esperas) * 1000
                  << " ms, the window's thread working at most " << bench::Mediana(trabajos) * 1000
                  << " ms of processor time between two ticks\n";

        // Keys in the filter: "t1", "t12", "t123", then back, with the tables' folder open.
        QLineEdit* filtro = frm.Esquema()->Filtro();
        filtro->setFocus();
        std::vector<double> teclas;
        const std::pair<Qt::Key, QString> escritas[] = {{Qt::Key_T, "t"},        {Qt::Key_1, "1"},
                                                        {Qt::Key_2, "2"},        {Qt::Key_3, "3"},
                                                        {Qt::Key_Backspace, ""}, {Qt::Key_Backspace, ""},
                                                        {Qt::Key_Backspace, ""}, {Qt::Key_Backspace, ""}};
        for (int vuelta = 0; vuelta < 5; ++vuelta)
            for (const auto& [tecla, texto] : escritas) teclas.push_back(Tecla(filtro, tecla, texto));
        // The reference: the same narrowing as one walk over the names.
        QStringList nombres;
        for (const db::SchemaObject& o : frm.Esquema()->Objetos())
            nombres.push_back(QString::fromStdString(o.schema + "." + o.name));
        std::vector<double> recorridos;
        long long hallados = 0;
        for (int vuelta = 0; vuelta < 5; ++vuelta)
            for (const char* texto : {"t", "t1", "t12", "t123", "t12", "t1", "t", ""}) {
                const double t = bench::Ahora();
                hallados += nombres.filter(QString(texto), Qt::CaseInsensitive).size();
                recorridos.push_back(bench::Ahora() - t);
            }
        const double peorTecla = *std::max_element(teclas.begin(), teclas.end());
        std::cout << "a key in the filter: median " << bench::Mediana(teclas) * 1000 << " ms, worst "
                  << peorTecla * 1000 << " ms; a plain walk over the names "
                  << bench::Mediana(recorridos) * 1000 << " ms (" << hallados << " found)\n";
        std::cout << "esquema ratio " << bench::Mediana(mostrar) / bench::Mediana(crudo) << std::endl;
        frm.DesconectarBase();
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        rc = 1;
    }
    PorLotes(c, "drop table if exists " + kEsquema + ".t%s");
    PQclear(PQexec(c, ("drop schema if exists " + kEsquema + " cascade").c_str()));
    PQfinish(c);
    return rc;
}
