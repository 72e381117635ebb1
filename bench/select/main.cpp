// The select command filling the result list with 1,000,000 rows x 5 columns from SQLite,
// beside two references reading the same query as text: a raw ODBC loop fetching into bound
// buffers a block of rows at a time, on the program's own connection string (the figure the
// select ratio is taken against), and a bare libsqlite3 loop (prepare, step, the text of every
// cell), what the program's SQLite engine itself is built on. The resident growth of one
// fill is also measured for 1,000,000 and 5,000,000 rows, each in a process of its own, and
// what stays resident once a one-row select has replaced that result.
//
// Options, for running it big by hand: --filas N (rows; 1,000,000 unless given), --presupuesto
// MB (the memory the list keeps its rows in before they spill to a scratch file; unset, the
// program's default), --vueltas K (rounds of each side; 7, and 21 for the first screenful).
// The peak resident memory of the process is printed beside the budget. For example
//   scripts/bench select --filas 50000000 --presupuesto 512 --vueltas 1
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>

#include "../comun/Medidas.h"
#include "app/ui/ventana/Unit1.h"
#include "connections/CadenasConexion.h"
#include "execution/Ejecutor.h"
#include "shared/AlmacenTextos.h"
#include "shared/Interfaz.h"
#include "shared/TablaResultados.h"

namespace {

const char* kConsulta = "select id, nombre, cantidad, precio, fecha from datos";

void CrearBase(const QString& archivo, long long filas) {
    if (QFile::exists(archivo)) return;
    const QString sql =
        QString(
            "create table datos (id integer, nombre text, cantidad integer, precio real, fecha text);"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
            "insert into datos select i, 'cliente número ' || (i % 9973), i % 1000, (i % 10000) / 100.0, "
            "date('2000-01-01', '+' || (i % 9000) || ' days') from n;")
            .arg(filas);
    const QString tmp = archivo + ".tmp";
    QFile::remove(tmp);
    const std::string orden = "sqlite3 '" + tmp.toStdString() + "' \"" + sql.toStdString() + "\"";
    if (std::system(orden.c_str()) != 0 || !QFile::rename(tmp, archivo)) {
        std::cerr << "could not make the benchmark database with the sqlite3 program\n";
        std::exit(1);
    }
}

// The query read with libsqlite3 alone: prepared, stepped to its end, the text of every cell
// taken (sqlite3_column_text and its length) and its bytes summed. Returns the rows.
long long LeerConSqlite(const std::string& archivo, long long& bytes) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(archivo.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::cerr << "libsqlite3 could not open " << archivo << '\n';
        std::exit(1);
    }
    sqlite3_stmt* stmt = nullptr;
    long long filas = 0;
    if (sqlite3_prepare_v2(db, kConsulta, -1, &stmt, nullptr) == SQLITE_OK) {
        const int columnas = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++filas;
            for (int c = 0; c < columnas; ++c) {
                if (sqlite3_column_text(stmt, c)) bytes += sqlite3_column_bytes(stmt, c);
            }
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return filas;
}

class Silencio : public interfaz::Manejador {
public:
    // Called with the hourglass as the window hands the run to its worker: the start of the
    // select itself (the editor's text is already on disk by then).
    std::function<void()> alEsperar;
    void ShowMessage(const std::string& t) override { std::cerr << "message: " << t << '\n'; }
    void MostrarError(const std::string& t) override { std::cerr << "error: " << t << '\n'; }
    interfaz::Cursor CursorActual() override { return interfaz::Cursor::Default; }
    void PonerCursor(interfaz::Cursor cursor) override {
        if (cursor == interfaz::Cursor::HourGlass && alEsperar) alEsperar();
    }
    void ProcessMessages() override {}
};

QString BaseDe(long long filas) {
    const QString carpeta = QDir::current().absoluteFilePath("build/bench/select");
    QDir().mkpath(carpeta);
    const QString base = carpeta + QString("/datos-%1.db").arg(filas);
    CrearBase(base, filas);
    return base;
}

// One select of `filas` rows through the window, in this process: prints the resident
// growth of the fill and the bytes of text the list holds.
int MedirCrecimiento(long long filas) {
    const std::string base = BaseDe(filas).toStdString();
    const std::string cadena = CadenaPorExtension(base, "");
    QTemporaryDir historial;
    TfrmMain frm;
    frm.SetCarpetaPrograma(historial.path());
    frm.ConectarBase(cadena, cadena);
    if (frm.ImagenConexion() != 2) {
        std::cerr << "could not connect to " << base << '\n';
        return 1;
    }
    frm.memSQL->setPlainText(kConsulta);
    const long long antes = bench::Residente();
    frm.btnBuscaClick();
    const long long crecimiento = bench::Residente() - antes;
    const std::size_t texto = frm.Resultados().Tabla().TextBytes(),
                      leidas = frm.Resultados().Tabla().RowCount();
    // The result replaced by one row, as a user's next query does; the old rows are freed
    // once the window is back in its loop.
    frm.memSQL->setPlainText("select 1");
    frm.btnBuscaClick();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const long long despues = bench::Residente() - antes;
    std::cout << crecimiento << ' ' << texto << ' ' << leidas << ' ' << despues << std::endl;
    return 0;
}

// The resident growth of one fill of `filas` rows, measured in a fresh process so that no
// memory freed by an earlier fill is reused: growth and text bytes, or false.
bool CrecimientoEnProcesoNuevo(const char* programa, long long filas, long long& crecimiento,
                               long long& texto, long long& despues) {
    QProcess hijo;
    hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hijo.start(programa, {"--crecimiento", QString::number(filas)});
    if (!hijo.waitForFinished(-1) || hijo.exitCode() != 0) return false;
    long long leidas = 0;
    std::istringstream salida(hijo.readAllStandardOutput().toStdString());
    return static_cast<bool>(salida >> crecimiento >> texto >> leidas >> despues) && leidas == filas &&
           texto > 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Silencio silencio;
    interfaz::Instalar(&silencio);
    if (argc > 2 && std::strcmp(argv[1], "--crecimiento") == 0) return MedirCrecimiento(std::atoll(argv[2]));
    long long filas = 1000000, presupuesto = 0;
    int vueltas = 7, vueltasPantalla = 21;
    for (int i = 1; i < argc; ++i) {
        const bool conValor = i + 1 < argc;
        if (std::strcmp(argv[i], "--filas") == 0 && conValor)
            filas = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--presupuesto") == 0 && conValor)
            presupuesto = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--vueltas") == 0 && conValor)
            vueltas = vueltasPantalla = std::max(1, std::atoi(argv[++i]));
        else if (std::atoll(argv[i]) > 0)
            filas = std::atoll(argv[i]);
        else {
            std::cerr << "usage: bench_select [--filas N] [--presupuesto MB] [--vueltas K]\n";
            return 2;
        }
    }
    const QString base = BaseDe(filas);
    // The program's own string for a SQLite file, as the connect button builds it.
    const std::string cadena = CadenaPorExtension(base.toStdString(), "");
    QTemporaryDir historial;

    TfrmMain frm;
    // The window has read the budget from the settings file; the option stands in for it.
    if (presupuesto > 0) AlmacenTextos::PonerPresupuesto(static_cast<std::uint64_t>(presupuesto) << 20);
    frm.SetCarpetaPrograma(historial.path());
    frm.ConectarBase(cadena, cadena);
    if (frm.ImagenConexion() != 2) {
        std::cerr << "could not connect to " << base.toStdString() << '\n';
        return 1;
    }

    auto nuestro = [&](long long* crecimiento) {
        frm.Resultados().BeginUpdate();
        frm.Resultados().Editar().ClearRows();
        frm.Resultados().Editar().ClearColumns();
        frm.Resultados().EndUpdate();
        const long long antes = bench::Residente();
        frm.memSQL->setPlainText(kConsulta);
        const double t0 = bench::Ahora(), c0 = bench::Cpu();
        frm.btnBuscaClick();
        const double t = bench::Ahora() - t0;
        if (crecimiento) *crecimiento = bench::Residente() - antes;
        return std::pair{t, bench::Cpu() - c0};
    };
    long long bytesTexto = 0;
    auto referencia = [&] {
        bench::OdbcCrudo odbc(cadena);
        long long bytes = 0;
        const double t0 = bench::Ahora(), c0 = bench::Cpu();
        const long long leidas = odbc.LeerComoTexto(kConsulta, bytes);
        const double t = bench::Ahora() - t0;
        if (leidas != filas) std::cerr << "reference read " << leidas << " rows\n";
        bytesTexto = bytes;
        return std::pair{t, bench::Cpu() - c0};
    };

    auto libreria = [&] {
        long long bytes = 0;
        const double t0 = bench::Ahora(), c0 = bench::Cpu();
        const long long leidas = LeerConSqlite(base.toStdString(), bytes);
        const double t = bench::Ahora() - t0;
        if (leidas != filas) std::cerr << "libsqlite3 loop read " << leidas << " rows\n";
        if (bytesTexto != 0 && bytes != bytesTexto)
            std::cerr << "libsqlite3 loop read " << bytes << " bytes of text, raw ODBC " << bytesTexto
                      << '\n';
        return std::pair{t, bench::Cpu() - c0};
    };

    // The same rows read by the runner on this thread: what the command costs without the
    // worker thread and the window's wait.
    auto sinHilo = [&] {
        ejecucion::Ejecutor ejecutor(*frm.conexion->_query1);
        const double t0 = bench::Ahora(), c0 = bench::Cpu();
        const ejecucion::Desenlace d = ejecutor.Seleccion({kConsulta});
        const double t = bench::Ahora() - t0;
        if (d.tabla.RowCount() != static_cast<std::size_t>(filas))
            std::cerr << "runner read " << d.tabla.RowCount() << " rows\n";
        return std::pair{t, bench::Cpu() - c0};
    };

    long long crecimiento = 0;
    std::vector<double> tNuestro, cNuestro, tReferencia, cReferencia, tSinHilo, cSinHilo, tLibreria,
        cLibreria;
    auto anotar = [](std::pair<double, double> medida, std::vector<double>& t, std::vector<double>& c) {
        t.push_back(medida.first);
        c.push_back(medida.second);
    };
    anotar(nuestro(&crecimiento), tNuestro, cNuestro);
    anotar(referencia(), tReferencia, cReferencia);
    anotar(libreria(), tLibreria, cLibreria);
    const std::size_t filasLista = frm.Resultados().Tabla().RowCount();
    anotar(sinHilo(), tSinHilo, cSinHilo);
    // Seven rounds unless told, each side once per round. On a shared machine another guest's work
    // slows a run by up to half again, for seconds at a time and on either side; it only
    // ever adds time. The least time of each side is the figure least disturbed, and the
    // select ratio is taken from those; the medians are printed beside them.
    for (int i = 1; i < vueltas; ++i) {
        anotar(referencia(), tReferencia, cReferencia);
        anotar(nuestro(nullptr), tNuestro, cNuestro);
        anotar(libreria(), tLibreria, cLibreria);
        anotar(sinHilo(), tSinHilo, cSinHilo);
    }
    auto menor = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    const double c = menor(cNuestro), cr = menor(cReferencia), cs = menor(cSinHilo), cl = menor(cLibreria);
    const double t = menor(tNuestro), r = menor(tReferencia);
    const double cm = bench::Mediana(cNuestro), crm = bench::Mediana(cReferencia),
                 csm = bench::Mediana(cSinHilo), clm = bench::Mediana(cLibreria);
    std::cout << "rows in the list:            " << filasLista << "\n"
              << "CPU seconds, least / median of " << vueltas << ":\n"
              << "  select command:               " << c << " / " << cm << "\n"
              << "  raw ODBC, bound buffers:      " << cr << " / " << crm << "\n"
              << "  bare libsqlite3 loop:         " << cl << " / " << clm << "\n"
              << "  runner on this thread, no window: " << cs << " / " << csm << "\n"
              << "CPU ratio against raw ODBC, least: " << c / cr << " (the runner alone: " << cs / cr
              << "); medians: " << cm / crm << " (" << csm / crm << ")\n"
              << "CPU ratio against bare libsqlite3, least: " << c / cl << " (the runner alone: " << cs / cl
              << "); medians: " << cm / clm << " (" << csm / clm << ")\n"
              << "wall-clock ratio, least:      " << t / r << " (against libsqlite3: " << t / menor(tLibreria)
              << ")\n"
              << "text bytes of the result:     " << bytesTexto << "\n"
              << "resident growth, first fill:  " << crecimiento << " bytes ("
              << static_cast<double>(crecimiento) / static_cast<double>(bytesTexto) << " x the text)\n"
              << "list store:                   " << frm.Resultados().Tabla().MemoryBytes()
              << " bytes in memory, " << frm.Resultados().Tabla().BytesEnArchivo()
              << " in its scratch file (budget " << (AlmacenTextos::Presupuesto() >> 20) << " MB)\n"
              << "peak resident memory:         " << (bench::PicoResidente() >> 20) << " MB\n"
              << "select memory " << static_cast<double>(crecimiento) / static_cast<double>(bytesTexto)
              << "\n";
    // The first screenful: from the select command's start to the list holding a screen of
    // rows as the window shows it (the window on screen), against the raw ODBC loop reading the
    // first 50 rows of the same query. Medians of 21 runs, each side once per run.
    frm.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    QTableView* vista = frm.lvResultados;
    const int pantalla =
        std::max(1, vista->viewport()->height() / std::max(1, vista->verticalHeader()->defaultSectionSize()));
    double t0Pantalla = 0, t0Comando = 0, tPantalla = -1;
    silencio.alEsperar = [&] { t0Pantalla = bench::Ahora(); };
    const auto conexionFilas = QObject::connect(&frm.Resultados(), &QAbstractItemModel::rowsInserted, [&] {
        if (tPantalla < 0 && frm.Resultados().rowCount() >= pantalla) tPantalla = bench::Ahora() - t0Pantalla;
    });
    std::vector<double> tPrimeras, tComando, tCrudas, tRunner;
    // Each of these runs lasts a fraction of a millisecond, where one wake-up of a sleeping
    // core of a virtual machine can take a tenth of one: more rounds than above, for medians
    // that hold from one run of the benchmark to the next.
    for (int i = 0; i < vueltasPantalla; ++i) {
        {
            // The runner alone on this thread, to the count that gives a screenful.
            ejecucion::Ejecutor ejecutor(*frm.conexion->_query1);
            TablaResultados destino;
            double t = -1;
            const double t0 = bench::Ahora();
            ejecutor.LlenarEn(destino, [&](std::size_t n) {
                if (t < 0 && n >= static_cast<std::size_t>(pantalla)) {
                    t = bench::Ahora() - t0;
                    ejecutor.Cancelar();
                }
            });
            ejecutor.Seleccion({kConsulta});
            tRunner.push_back(t);
            // Stopped at a screenful, the runner's query still holds the database's read
            // lock; it is closed here, as a whole fill leaves it, so that the select timed
            // next does not pay for releasing a lock it did not take.
            frm.conexion->_query1->Close();
        }
        {
            bench::OdbcCrudo odbc(cadena);
            tCrudas.push_back(odbc.SegundosPrimeras(kConsulta, 50));
        }
        frm.memSQL->setPlainText(kConsulta);
        tPantalla = -1;
        t0Comando = t0Pantalla = bench::Ahora();
        frm.btnBuscaClick();
        if (tPantalla < 0) {
            std::cerr << "the list never held a screen of rows during the fill\n";
            return 1;
        }
        tPrimeras.push_back(tPantalla);
        tComando.push_back(tPantalla + t0Pantalla - t0Comando);
    }
    QObject::disconnect(conexionFilas);
    silencio.alEsperar = nullptr;
    const double primera = bench::Mediana(tPrimeras), cruda = bench::Mediana(tCrudas);
    std::cout << "first screenful (" << pantalla << " rows) from the select's start, median of "
              << vueltasPantalla << ": " << primera * 1000 << " ms; least " << menor(tPrimeras) * 1000
              << " ms\n"
              << "  the same from the button (the editor's text first written to disk): "
              << bench::Mediana(tComando) * 1000 << " ms\n"
              << "raw ODBC, first 50 rows, median: " << cruda * 1000 << " ms; least " << menor(tCrudas) * 1000
              << " ms\n"
              << "  the runner alone on this thread, to the wake-up that holds a screenful: "
              << bench::Mediana(tRunner) * 1000 << " ms\n"
              << "first screenful ratio " << primera / cruda << "\n";
    frm.hide();
    // One fill each of 1,000,000 and 5,000,000 rows, each in a new process.
    for (const long long n : {1000000LL, 5000000LL}) {
        long long crece = 0, texto = 0, despues = 0;
        if (!CrecimientoEnProcesoNuevo(argv[0], n, crece, texto, despues)) {
            std::cerr << "could not measure the fill of " << n << " rows\n";
            return 1;
        }
        std::cout << "resident growth, " << n << " rows: " << crece << " bytes for " << texto
                  << " bytes of text (" << static_cast<double>(crece) / static_cast<double>(texto)
                  << " x); once a one-row select replaced it: " << despues << " bytes\n";
    }
    // Both ratios; the select ratio, against raw ODBC, stays the last line.
    std::cout << "select ratio against libsqlite3 " << c / cl << "\n";
    std::cout << "select ratio " << c / cr << std::endl;
    interfaz::Instalar(nullptr);
    return 0;
}
