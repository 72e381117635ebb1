// The PostgreSQL server the benchmarks use (started by scripts/services): how libpq and the
// program reach it, and a statement run on it through libpq that throws on failure.
#pragma once

#include <libpq-fe.h>

#include <stdexcept>
#include <string>

namespace bench {

inline const char* const kConninfoPostgres =
    "host=127.0.0.1 port=15432 dbname=trevanta user=sysdba password=plumbtide";
inline const std::string kCadenaPostgres =
    "Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=15432;Database=trevanta;UID=sysdba;PWD=plumbtide;";

inline void Exec(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const bool bien = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string error = PQresultErrorMessage(r);
    PQclear(r);
    if (!bien) throw std::runtime_error(sql.substr(0, 60) + ": " + error);
}

}  // namespace bench
