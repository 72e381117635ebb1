// A big dump of multi-row INSERTs run from the disk ("Abrir Consulta", "Ejecutar desde el
// disco") on a SQLite file, beside the sqlite3 command line running the same dump on a file of
// its own; then the same on MariaDB beside the mysql command line. Each side runs in a process
// of its own: ours is the window, connected and idle, then running the file; its peak resident
// memory (VmHWM) is taken above what the idle window held, the command line's is its whole peak.
//
// Both SQLite sides sync every commit to the disk as sqlite3 does by default (our connection
// asks for SyncPragma=FULL; the program's own default is NORMAL, as the ODBC driver's).
//
//   bench_bigscript [MB of the SQLite dump, default 64] [MB of the MariaDB dump, default 20; 0: none]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "../comun/Medidas.h"
#include "app/ui/ventana/Unit1.h"
#include "shared/Interfaz.h"

namespace {

constexpr int kFilasPorInsert = 1000;

// A dump of about `megas` MB: a table, then INSERTs of a thousand rows each, one per line.
long long Generar(const std::string& ruta, long long megas) {
    std::ofstream f(ruta, std::ios::binary);
    f << "-- generated dump\nCREATE TABLE t (id integer, nombre varchar(60), valor real, nota "
         "varchar(40));\n";
    long long id = 0, inserts = 0;
    std::string linea;
    while (f.tellp() < megas * (1 << 20)) {
        linea = "INSERT INTO t VALUES ";
        for (int k = 0; k < kFilasPorInsert; ++k, ++id) {
            if (k) linea += ',';
            linea += "(" + std::to_string(id) + ",'cliente número " + std::to_string(id % 9973) +
                     "; it''s'," + std::to_string(id % 1000) + ".25,'nota " + std::to_string(id % 97) + "')";
        }
        linea += ";\n";
        f << linea;
        ++inserts;
    }
    return inserts;
}

struct Medida {
    double segundos = 0;
    double cpu = 0;      // user and system time of the process
    long long pico = 0;  // bytes
    bool ok = false;
};

// Runs a command line with the dump as its standard input; its time and peak memory.
Medida Cliente(const std::string& programa, const std::vector<std::string>& argumentos,
               const std::string& dump) {
    Medida m;
    std::cout.flush();  // what is printed so far is not the child's to print again
    std::fflush(nullptr);
    sync();  // the other side's writes are on the disk before this side starts
    const double t0 = bench::Ahora();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(dump.c_str(), "rb", stdin) || !freopen("/dev/null", "w", stdout)) _exit(127);
        std::vector<char*> args{const_cast<char*>(programa.c_str())};
        for (const std::string& a : argumentos) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(programa.c_str(), args.data());
        _exit(127);
    }
    int estado = 0;
    rusage uso{};
    wait4(pid, &estado, 0, &uso);
    m.segundos = bench::Ahora() - t0;
    m.pico = static_cast<long long>(uso.ru_maxrss) * 1024;
    m.cpu = static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
            static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) * 1e-6;
    m.ok = WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
    return m;
}

// Ours, in a process of its own (this program again, with --ventana): prints its time, its
// peak above the idle window, and the outcome rows.
Medida Nuestro(const std::string& cadena, const std::string& dump, long long sentencias) {
    Medida m;
    std::cout.flush();
    std::fflush(nullptr);
    sync();
    const std::string orden = "'" + std::filesystem::read_symlink("/proc/self/exe").string() +
                              "' --ventana '" + cadena + "' '" + dump + "'";
    FILE* salida = popen(orden.c_str(), "r");
    if (!salida) return m;
    char linea[512] = {};
    std::string texto;
    while (fgets(linea, sizeof linea, salida)) texto += linea;
    const int estado = pclose(salida);
    std::istringstream in(texto);
    long long filas = 0, errores = 0;
    in >> m.segundos >> m.pico >> filas >> errores >> m.cpu;
    m.ok = estado == 0 && filas == sentencias && errores == 0;
    if (!m.ok) std::cerr << "our run: " << texto << " (expected " << sentencias << " rows, no error)\n";
    return m;
}

int Ventana(const std::string& cadena, const std::string& dump) {
    int argc = 1;
    char nombre[] = "bench_bigscript";
    char* argv[] = {nombre, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    TfrmMain frm;
    frm.SetCarpetaPrograma(carpeta.path());
    frm.ConectarBase(cadena, cadena);
    if (frm.ImagenConexion() != 2) {
        std::cerr << "could not connect: " << frm.PanelTextoEntero(3).toStdString() << '\n';
        return 1;
    }
    frm.show();
    app.processEvents();
    const long long inactiva = bench::Residente();
    const double t0 = bench::Ahora(), c0 = bench::Cpu();
    frm.EjecutarArchivo(QString::fromStdString(dump), static_cast<qint64>(std::filesystem::file_size(dump)));
    const double t = bench::Ahora() - t0, cpu = bench::Cpu() - c0;
    const TablaResultados& tabla = frm.Resultados().Tabla();
    long long errores = 0;
    for (std::size_t i = 0; i < tabla.RowCount(); ++i)
        if (tabla.Caption(i) != "Consulta Ejecutada correctamente") {
            if (errores++ == 0) std::cerr << tabla.Cell(i, 1) << '\n';
        }
    std::cout << t << ' ' << bench::PicoResidente() - inactiva << ' ' << tabla.RowCount() << ' ' << errores
              << ' ' << cpu << '\n';
    return 0;
}

void Informe(const char* motor, long long megas, const Medida& nuestra, const Medida& suya,
             const char* cliente) {
    std::cout << motor << " dump:                 " << megas << " MB\n"
              << "  ours from the disk:        " << nuestra.segundos << " s (CPU " << nuestra.cpu
              << " s), peak " << nuestra.pico / 1048576.0 << " MB above the idle window\n"
              << "  " << cliente << ":" << std::string(26 - std::string(cliente).size(), ' ') << suya.segundos
              << " s (CPU " << suya.cpu << " s), peak " << suya.pico / 1048576.0 << " MB\n"
              << "  time ratio:                " << nuestra.segundos / suya.segundos << '\n';
}

std::string Mysql(const std::string& sql) {
    return "mysql --no-defaults -h 127.0.0.1 -P 13306 -u sysdba -pplumbtide -e \"" + sql + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--ventana") return Ventana(argv[2], argv[3]);
    const long long megasSqlite = argc > 1 ? std::atoll(argv[1]) : 64;
    const long long megasMariaDb = argc > 2 ? std::atoll(argv[2]) : 20;
    const std::filesystem::path carpeta =
        std::filesystem::temp_directory_path() / ("bench-bigscript-" + std::to_string(getpid()));
    std::filesystem::create_directories(carpeta);
    int resultado = 0;
    double ratio = 0;

    // SQLite: each side on a new file, the command line first (its file then gets no help
    // from pages ours left in the cache).
    {
        const std::string dump = (carpeta / "volcado.sql").string();
        const long long sentencias = Generar(dump, megasSqlite) + 1;
        const std::string suya = (carpeta / "suya.db").string(), nuestra = (carpeta / "nuestra.db").string();
        std::ofstream(nuestra).close();  // an empty file is an empty database
        const Medida cli = Cliente("sqlite3", {suya}, dump);
        const Medida m =
            Nuestro("Driver={SQLite3};Database=" + nuestra + ";SyncPragma=FULL;", dump, sentencias);
        if (!cli.ok || !m.ok) resultado = 1;
        Informe("SQLite", megasSqlite, m, cli, "sqlite3");
        std::cout << "  peak ratio (ours above idle / sqlite3): " << static_cast<double>(m.pico) / cli.pico
                  << '\n';
        ratio = m.segundos / cli.segundos;
        std::filesystem::remove(dump);
    }

    if (megasMariaDb > 0) {
        const std::string dump = (carpeta / "volcado_mariadb.sql").string();
        const long long sentencias = Generar(dump, megasMariaDb) + 1;
        for (const char* base : {"bench_bigscript_cli", "bench_bigscript_nuestra"})
            std::system(
                Mysql(std::string("drop database if exists ") + base + "; create database " + base).c_str());
        const Medida cli = Cliente("mysql",
                                   {"--no-defaults", "-h", "127.0.0.1", "-P", "13306", "-u", "sysdba",
                                    "-pplumbtide", "bench_bigscript_cli"},
                                   dump);
        const Medida m = Nuestro(
            "DRIVER={MariaDB "
            "Unicode};Server=127.0.0.1;Port=13306;Database=bench_bigscript_nuestra;UID=sysdba;"
            "PWD=plumbtide;",
            dump, sentencias);
        if (!cli.ok || !m.ok) resultado = 1;
        Informe("MariaDB", megasMariaDb, m, cli, "mysql");
        std::system(
            Mysql("drop database bench_bigscript_cli; drop database bench_bigscript_nuestra").c_str());
        std::filesystem::remove(dump);
    }
    std::filesystem::remove_all(carpeta);
    std::cout << "bigscript ratio " << ratio << '\n';
    return resultado;
}
