// A lost connection made again: the program's engine beside libpq doing what psql does (the
// failed query, then PQreset), both on the PostgreSQL cluster of scripts/services cluster
// through the same host list asked for the primary. Each round an administrator ends the
// session (pg_terminate_backend) while it is idle; what is timed is the next command, from the
// moment it is sent until the connection stands again on the primary: the failure found, the
// new connection made (and, for the program, its report). The server answers throughout, so
// what is measured is the reconnect itself.
#include <libpq-fe.h>

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../comun/Medidas.h"
#include "platform/db/Ado.h"

namespace {

const char* kHosts =
    "host=127.0.0.1,127.0.0.1,127.0.0.1 port=15441,15442,15443 dbname=trevanta user=sysdba "
    "password=plumbtide target_session_attrs=read-write";
const std::string kCadena =
    "Driver={PostgreSQL Unicode};Servername=127.0.0.1,127.0.0.1,127.0.0.1;Port=15441,15442,15443;"
    "Database=trevanta;UID=sysdba;PWD=plumbtide;TargetSessionAttrs=read-write;";
constexpr int kRondas = 40;

std::string Valor(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        const std::string error = PQresultErrorMessage(r);
        PQclear(r);
        throw std::runtime_error(sql + ": " + error);
    }
    std::string v = PQgetvalue(r, 0, 0);
    PQclear(r);
    return v;
}

PGconn* Conectar() {
    PGconn* c = PQconnectdb(kHosts);
    if (PQstatus(c) != CONNECTION_OK)
        throw std::runtime_error(std::string("the cluster does not answer (scripts/services cluster): ") +
                                 PQerrorMessage(c));
    return c;
}

// Ends a session as an administrator does, and waits until it has gone.
void Expulsar(PGconn* admin, const std::string& pid) {
    Valor(admin, "select pg_terminate_backend(" + pid + ", 5000)");
}

}  // namespace

int main() {
    try {
        PGconn* admin = Conectar();
        std::vector<double> nuestro, psql;

        ado::TADOConnection conexion;
        conexion.SetConnectionString(kCadena);
        conexion.Open();
        ado::TADOQuery q(conexion);
        PGconn* crudo = Conectar();

        for (int i = 0; i < kRondas; ++i) {
            // The program: the statement fails with the loss, and the connection is made again.
            q.SQL.Clear();
            q.SQL.Add("select pg_backend_pid()");
            q.Open();
            const std::string pid = q.Fields(0).AsString();
            q.Close();
            Expulsar(admin, pid);
            q.SQL.Clear();
            q.SQL.Add("select 1");
            double t0 = bench::Ahora();
            bool fallo = false;
            try {
                q.ExecSQL();
            } catch (const ado::DbError&) {
                fallo = true;
            }
            double t1 = bench::Ahora();
            if (!fallo || !q.ConnectionLost() || conexion.Lost())
                throw std::runtime_error("the program did not report the loss and connect again");
            nuestro.push_back(t1 - t0);

            // psql: the query fails, PQstatus says the connection is bad, PQreset.
            Expulsar(admin, Valor(crudo, "select pg_backend_pid()"));
            t0 = bench::Ahora();
            PGresult* r = PQexec(crudo, "select 1");
            const bool fallida = PQresultStatus(r) != PGRES_TUPLES_OK;
            PQclear(r);
            if (fallida && PQstatus(crudo) == CONNECTION_BAD) PQreset(crudo);
            t1 = bench::Ahora();
            if (!fallida || PQstatus(crudo) != CONNECTION_OK)
                throw std::runtime_error("libpq did not lose the connection and reset it");
            psql.push_back(t1 - t0);
        }
        PQfinish(crudo);
        PQfinish(admin);
        const double a = bench::Mediana(nuestro), b = bench::Mediana(psql);
        std::cout << "lost connection made again, median of " << kRondas << " rounds: program " << a * 1000
                  << " ms, libpq as psql resets " << b * 1000 << " ms\n";
        std::cout << "reconexion ratio " << a / b << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "bench_reconexion: " << e.what() << std::endl;
        return 1;
    }
}
