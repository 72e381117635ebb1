// PostgreSQL through the program's engine (libpq, one row at a time): 1,000,000 rows x 5
// columns read as text beside a bare libpq loop in single-row mode reading the same query and
// beside bare psqlODBC fetching it into bound buffers; the resident growth of the read; and the
// catalogue of 10,000 tables beside the same catalogue query through bare libpq. The server is
// the one scripts/services starts for the tests; the work is done in a schema of its own.
#include <libpq-fe.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "../comun/Medidas.h"
#include "../comun/ServidorPostgres.h"
#include "platform/db/Ado.h"

namespace {

const std::string kEsquema = "tv_bench_" + std::to_string(getpid());
const char* const kConninfo = bench::kConninfoPostgres;
const std::string& kCadena = bench::kCadenaPostgres;
using bench::Exec;

// The rows of a query and the bytes of their text, read one row at a time.
long long LibpqCrudo(PGconn* c, const std::string& sql, long long& bytes) {
    PQsendQuery(c, sql.c_str());
    PQsetSingleRowMode(c);
    long long filas = 0;
    while (PGresult* r = PQgetResult(c)) {
        if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
            ++filas;
            for (int i = 0; i < PQnfields(r); ++i) bytes += PQgetlength(r, 0, i);
        }
        PQclear(r);
    }
    return filas;
}

long long Nuestro(ado::TADOQuery& q, const std::string& sql, long long& bytes) {
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(sql);
    q.Open();
    long long filas = 0;
    for (; !q.Eof(); q.Next()) {
        ++filas;
        for (int i = 0; i < q.FieldCount(); ++i)
            bytes += static_cast<long long>(q.Fields(i).AsString().size());
    }
    q.Close();
    return filas;
}

}  // namespace

int main() {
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
        Exec(c,
             "create table " + kEsquema +
                 ".datos as select g as id, 'cliente número ' || (g % 9973) as nombre, g % 1000 as cantidad, "
                 "((g % 10000) / 100.0)::numeric(10,2) as precio, date '2000-01-01' + g % 9000 as fecha "
                 "from generate_series(1, 1000000) g");
        const std::string consulta = "select id, nombre, cantidad, precio, fecha from " + kEsquema + ".datos";

        ado::TADOConnection conexion;
        conexion.SetConnectionString(kCadena);
        conexion.Open();
        ado::TADOQuery q(conexion);
        bench::OdbcCrudo odbc(kCadena);

        std::vector<double> nuestro, crudo, psqlodbc;
        long long bytesN = 0, bytesC = 0, bytesO = 0, crecimiento = 0;
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            const long long antes = bench::Residente();
            double t = bench::Ahora();
            const long long filasN = Nuestro(q, consulta, bytesN);
            nuestro.push_back(bench::Ahora() - t);
            crecimiento = std::max(crecimiento, bench::Residente() - antes);
            t = bench::Ahora();
            const long long filasC = LibpqCrudo(c, consulta, bytesC);
            crudo.push_back(bench::Ahora() - t);
            t = bench::Ahora();
            const long long filasO = odbc.LeerComoTexto(consulta, bytesO);
            psqlodbc.push_back(bench::Ahora() - t);
            if (filasN != 1000000 || filasC != 1000000 || filasO != 1000000)
                throw std::runtime_error("a read did not give every row");
        }
        if (bytesN != bytesC) throw std::runtime_error("the engine's text differs from libpq's");
        std::cout << "1,000,000 rows x 5: engine " << bench::Mediana(nuestro) << " s, bare libpq "
                  << bench::Mediana(crudo) << " s, bare psqlODBC " << bench::Mediana(psqlodbc)
                  << " s; resident growth of the engine's read " << crecimiento / 1024 << " KiB\n";

        // 10,000 tables in the schema: the catalogue through the engine beside the bare query.
        // A thousand a transaction: the server's lock table holds no more at once.
        for (int lote = 0; lote < 10; ++lote)
            Exec(c, "do $$ begin for i in " + std::to_string(lote * 1000 + 1) + ".." +
                        std::to_string(lote * 1000 + 1000) + " loop execute format('create table " +
                        kEsquema + ".t%s (id integer, nombre text)', i); end loop; end $$");
        const ado::Catalog catalogo = conexion.GetCatalog();
        catalogo.Tables();  // the catalogue's own connection opens on the first read
        std::vector<double> tablas, tablasCrudo;
        std::size_t cuantas = 0;
        for (int vuelta = 0; vuelta < 5; ++vuelta) {
            double t = bench::Ahora();
            cuantas = catalogo.Tables().size();
            tablas.push_back(bench::Ahora() - t);
            t = bench::Ahora();
            PGresult* r =
                PQexec(c,
                       "select n.nspname, c.relname, c.relkind in ('v', 'm') from pg_catalog.pg_class c "
                       "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
                       "where c.relkind in ('r', 'p', 'f', 'v', 'm') "
                       "and n.nspname not in ('pg_catalog', 'information_schema') order by 1, 2");
            PQclear(r);
            tablasCrudo.push_back(bench::Ahora() - t);
        }
        std::cout << "catalogue of " << cuantas << " tables: engine " << bench::Mediana(tablas)
                  << " s, bare libpq " << bench::Mediana(tablasCrudo) << " s\n";
        std::cout << "postgres ratio " << bench::Mediana(nuestro) / bench::Mediana(crudo) << std::endl;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        rc = 1;
    }
    for (int lote = 0; lote < 10; ++lote)
        PQclear(
            PQexec(c, ("do $$ begin for i in " + std::to_string(lote * 1000 + 1) + ".." +
                       std::to_string(lote * 1000 + 1000) + " loop execute format('drop table if exists " +
                       kEsquema + ".t%s', i); end loop; end $$")
                          .c_str()));
    PQclear(PQexec(c, ("drop schema if exists " + kEsquema + " cascade").c_str()));
    PQfinish(c);
    return rc;
}
