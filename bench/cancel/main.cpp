// How long a cancel takes to stop a running statement, per engine: the runner of the
// execution commands running a statement that would last minutes on a worker thread, Esc's
// cancel request sent from this thread after 0.3 s, and the time until the run has ended.
// Beside it the same with bare ODBC calls (SQLExecDirect on a thread, SQLCancel from this
// one). Engines whose server is not reachable are skipped. The last line is
// "cancel ratio <slowest engine's median delay / 0.5 s>".
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "../comun/Medidas.h"
#include "execution/Ejecutor.h"
#include "execution/Trabajo.h"
#include "platform/db/Ado.h"

namespace {

using namespace std::chrono_literals;

struct MotorBanco {
    std::string nombre;
    std::string cadena;  // connection string
    std::string larga;   // a statement that runs for minutes
};

constexpr int kVeces = 5;

// Our road: the runner on a worker, cancelled from here. Seconds from the request to the end.
double ConElEjecutor(ado::TADOQuery& consulta, const std::string& sql, bool& cancelado) {
    ejecucion::Ejecutor ejecutor(consulta);
    ejecucion::Desenlace desenlace;
    Trabajo trabajo([&] { desenlace = ejecutor.Sentencia({sql}); });
    std::this_thread::sleep_for(300ms);
    const double t0 = bench::Ahora();
    ejecutor.Cancelar();
    while (!trabajo.Terminado()) std::this_thread::sleep_for(100us);
    const double t = bench::Ahora() - t0;
    trabajo.Esperar();
    cancelado = desenlace.cancelado;
    return t;
}

// The reference: bare ODBC, the statement on a thread, SQLCancel from here.
double ConOdbc(const std::string& cadena, const std::string& sql) {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    bench::Comprobar(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cadena.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                      SQL_DRIVER_NOPROMPT),
                     SQL_HANDLE_DBC, dbc, "connect");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    std::atomic<bool> fin{false};
    std::thread hilo([&] {
        SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        fin = true;
    });
    std::this_thread::sleep_for(300ms);
    const double t0 = bench::Ahora();
    SQLCancel(stmt);
    while (!fin) std::this_thread::sleep_for(100us);
    const double t = bench::Ahora() - t0;
    hilo.join();
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return t;
}

}  // namespace

int main() {
    const std::filesystem::path carpeta = std::filesystem::absolute("build/bench/cancel");
    std::filesystem::create_directories(carpeta);
    std::vector<MotorBanco> motores;
    motores.push_back({"SQLite", "Driver={SQLite3};Database=" + (carpeta / "cancel.db").string() + ";",
                       "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000000) "
                       "select count(*) from c"});
    // The servers scripts/services starts for the tests, on their drivers as Debian registers them.
    motores.push_back(
        {"PostgreSQL",
         "Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=15432;Database=trevanta;UID=sysdba;"
         "PWD=plumbtide;",
         "select pg_sleep(60)"});
    motores.push_back({"MariaDB",
                       "Driver={MariaDB Unicode};Server=127.0.0.1;Port=13306;Database=trevanta;UID=sysdba;"
                       "PWD=plumbtide;",
                       "select sleep(60) from (select 1 union all select 2) t"});

    double peor = 0;
    for (const MotorBanco& motor : motores) {
        ado::TADOConnection conexion;
        conexion.SetConnectionString(motor.cadena);
        try {
            conexion.Open();
        } catch (const std::exception& e) {
            std::cout << motor.nombre << ": not reachable, skipped (" << e.what() << ")\n";
            continue;
        }
        ado::TADOQuery consulta(conexion);
        std::vector<double> nuestro, crudo;
        int cancelados = 0;
        for (int i = 0; i < kVeces; ++i) {
            bool cancelado = false;
            nuestro.push_back(ConElEjecutor(consulta, motor.larga, cancelado));
            cancelados += cancelado ? 1 : 0;
            crudo.push_back(ConOdbc(motor.cadena, motor.larga));
        }
        const double mediana = bench::Mediana(nuestro);
        peor = std::max(peor, mediana);
        std::cout << motor.nombre << ": median delay " << mediana << " s through the runner (" << cancelados
                  << " of " << kVeces << " ended as cancelled)";
        if (!crudo.empty()) std::cout << ", bare ODBC SQLCancel " << bench::Mediana(crudo) << " s";
        std::cout << "\n";
    }
    std::cout << "cancel ratio " << peor / 0.5 << std::endl;
    return 0;
}
