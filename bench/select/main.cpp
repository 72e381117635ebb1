// The select command filling the result list with 1,000,000 rows x 5 columns from SQLite
// through ODBC, beside a raw ODBC loop fetching the same query as text into bound buffers.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdlib>
#include <iostream>

#include "../comun/Medidas.h"
#include "shared/Interfaz.h"
#include "app/ui/Unit1.h"
#include "execution/Ejecutor.h"

namespace {

const char* kConsulta = "select id, nombre, cantidad, precio, fecha from datos";

void CrearBase(const QString& archivo, long long filas) {
    if (QFile::exists(archivo)) return;
    const QString sql = QString(
        "create table datos (id integer, nombre text, cantidad integer, precio real, fecha text);"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
        "insert into datos select i, 'cliente número ' || (i % 9973), i % 1000, (i % 10000) / 100.0, "
        "date('2000-01-01', '+' || (i % 9000) || ' days') from n;").arg(filas);
    const QString tmp = archivo + ".tmp";
    QFile::remove(tmp);
    const std::string orden = "sqlite3 '" + tmp.toStdString() + "' \"" + sql.toStdString() + "\"";
    if (std::system(orden.c_str()) != 0 || !QFile::rename(tmp, archivo)) {
        std::cerr << "could not make the benchmark database with the sqlite3 program\n";
        std::exit(1);
    }
}

class Silencio : public interfaz::Manejador {
public:
    void ShowMessage(const std::string& t) override { std::cerr << "message: " << t << '\n'; }
    void MostrarError(const std::string& t) override { std::cerr << "error: " << t << '\n'; }
    interfaz::Cursor CursorActual() override { return interfaz::Cursor::Default; }
    void PonerCursor(interfaz::Cursor) override {}
    void ProcessMessages() override {}
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Silencio silencio;
    interfaz::Instalar(&silencio);
    const long long filas = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const QString carpeta = QDir::current().absoluteFilePath("build/bench/select");
    QDir().mkpath(carpeta);
    const QString base = carpeta + QString("/datos-%1.db").arg(filas);
    CrearBase(base, filas);
    // StepAPI: the driver reads row by row instead of holding the whole result, so the
    // resident growth is the list's own.
    const std::string cadena = "Driver={SQLite3};Database=" + base.toStdString() + ";StepAPI=1;";
    QTemporaryDir historial;

    TfrmMain frm;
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

    // The same rows read by the runner on this thread: what the command costs without the
    // worker thread and the window's wait.
    auto sinHilo = [&] {
        ejecucion::Ejecutor ejecutor(*frm.conexion->_query1);
        const double t0 = bench::Ahora(), c0 = bench::Cpu();
        const ejecucion::Desenlace d = ejecutor.Seleccion({kConsulta});
        const double t = bench::Ahora() - t0;
        if (d.tabla.RowCount() != static_cast<std::size_t>(filas)) std::cerr << "runner read " << d.tabla.RowCount() << " rows\n";
        return std::pair{t, bench::Cpu() - c0};
    };

    long long crecimiento = 0;
    std::vector<double> tNuestro, cNuestro, tReferencia, cReferencia, tSinHilo, cSinHilo;
    auto anotar = [](std::pair<double, double> medida, std::vector<double>& t, std::vector<double>& c) {
        t.push_back(medida.first);
        c.push_back(medida.second);
    };
    anotar(nuestro(&crecimiento), tNuestro, cNuestro);
    anotar(referencia(), tReferencia, cReferencia);
    const std::size_t filasLista = frm.Resultados().Tabla().RowCount();
    anotar(sinHilo(), tSinHilo, cSinHilo);
    for (int i = 0; i < 2; ++i) {
        anotar(referencia(), tReferencia, cReferencia);
        anotar(nuestro(nullptr), tNuestro, cNuestro);
        anotar(sinHilo(), tSinHilo, cSinHilo);
    }
    const double t = bench::Mediana(tNuestro), r = bench::Mediana(tReferencia);
    const double c = bench::Mediana(cNuestro), cr = bench::Mediana(cReferencia);
    std::cout << "rows in the list:            " << filasLista << "\n"
              << "select command, wall / CPU (median of 3): " << t << " s / " << c << " s\n"
              << "raw ODBC, bound buffers, wall / CPU:      " << r << " s / " << cr << " s\n"
              << "runner on this thread, no window, wall / CPU: " << bench::Mediana(tSinHilo) << " s / "
              << bench::Mediana(cSinHilo) << " s\n"
              << "CPU ratio against raw ODBC: " << c / cr << " (the runner alone: " << bench::Mediana(cSinHilo) / cr
              << ")\n"
              << "wall-clock ratio:             " << t / r << "\n"
              << "text bytes of the result:     " << bytesTexto << "\n"
              << "resident growth, first fill:  " << crecimiento << " bytes ("
              << static_cast<double>(crecimiento) / static_cast<double>(bytesTexto) << " x the text)\n"
              << "list store:                   " << frm.Resultados().Tabla().MemoryBytes() << " bytes\n"
              << "select memory " << static_cast<double>(crecimiento) / static_cast<double>(bytesTexto) << "\n"
              << "select ratio " << c / cr << std::endl;
    interfaz::Instalar(nullptr);
    return 0;
}
