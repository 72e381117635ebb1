// The script command running 10,000 INSERT statements on SQLite through ODBC, beside the
// same statements executed one by one through raw ODBC.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <iostream>

#include "../comun/Medidas.h"
#include "app/ui/ventana/Unit1.h"
#include "shared/Interfaz.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int sentencias = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir carpeta;
    const std::string nuestra = carpeta.filePath("nuestra.db").toStdString();
    const std::string cruda = carpeta.filePath("cruda.db").toStdString();
    auto cadena = [](const std::string& archivo) {
        return "Driver={SQLite3};Database=" + archivo + ";SyncPragma=off;";
    };
    std::vector<std::string> inserts;
    std::string script;
    for (int i = 0; i < sentencias; ++i) {
        inserts.push_back("insert into t values (" + std::to_string(i) + ", 'texto número " +
                          std::to_string(i) + "', " + std::to_string(i % 97) + ".5)");
        script += inserts.back() + ";\n";
    }
    for (const std::string& archivo : {nuestra, cruda}) {
        bench::OdbcCrudo odbc(cadena(archivo));
        odbc.Ejecutar("create table t (id integer, nombre text, valor real)");
    }

    TfrmMain frm;
    frm.SetCarpetaPrograma(carpeta.path());
    const std::string c = cadena(nuestra);
    frm.ConectarBase(c, c);
    if (frm.ImagenConexion() != 2) {
        std::cerr << "could not connect\n";
        return 1;
    }
    // Fifteen rounds, the two sides taking turns at going first, so that a slow spell of the
    // machine falls on both; the least of each side is the figure (the work without the
    // noise), the median is printed beside it. Most of either side's time is the file
    // system's (a journal made and removed for each statement), which another guest's disk
    // traffic slows by a tenth for seconds at a time: seven rounds were too few for the least
    // to escape it.
    constexpr int kVueltas = 15;
    std::vector<double> tNuestro, tReferencia, cNuestro, cReferencia;
    auto nuestro = [&]() -> bool {
        frm.memSQL->setPlainText(QString::fromStdString(script));
        const double t0 = bench::Ahora(), c0 = bench::Cpu();
        frm.ToolButton2Click();
        tNuestro.push_back(bench::Ahora() - t0);
        cNuestro.push_back(bench::Cpu() - c0);
        const auto& tabla = frm.Resultados().Tabla();
        if (tabla.RowCount() != inserts.size() || tabla.Caption(0) != "Consulta Ejecutada correctamente") {
            std::cerr << "script rows: " << tabla.RowCount() << " first: " << tabla.Caption(0) << '\n';
            return false;
        }
        return true;
    };
    auto referencia = [&] {
        bench::OdbcCrudo odbc(cadena(cruda));
        const double t0 = bench::Ahora(), c0 = bench::Cpu();
        for (const std::string& sql : inserts) odbc.Ejecutar(sql);
        tReferencia.push_back(bench::Ahora() - t0);
        cReferencia.push_back(bench::Cpu() - c0);
    };
    for (int vuelta = 0; vuelta < kVueltas; ++vuelta) {
        if (vuelta % 2 == 1) referencia();
        if (!nuestro()) return 1;
        if (vuelta % 2 == 0) referencia();
    }
    auto menor = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    const double t = menor(tNuestro), r = menor(tReferencia);
    const double cn = menor(cNuestro), cr = menor(cReferencia);
    std::cout << "statements:                    " << sentencias << "\n"
              << "script command, wall / CPU:    " << t << " s / " << cn << " s (least of " << kVueltas
              << "; medians " << bench::Mediana(tNuestro) << " s / " << bench::Mediana(cNuestro) << " s)\n"
              << "raw ODBC one by one, wall / CPU: " << r << " s / " << cr << " s (medians "
              << bench::Mediana(tReferencia) << " s / " << bench::Mediana(cReferencia) << " s)\n"
              << "wall-clock ratio, least:       " << t / r << "\n"
              << "CPU ratio, medians:            " << bench::Mediana(cNuestro) / bench::Mediana(cReferencia)
              << "\n"
              << "script ratio " << cn / cr << std::endl;
    return 0;
}
