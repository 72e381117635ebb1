// The factory of the engine layer, the one place that knows every backend: the connection
// string is resolved once (db::Resolve) and each backend in turn is offered the result.
#include "platform/db/Engine.h"
#include "platform/db/Firebird.h"
#include "platform/db/MariaDb.h"
#include "platform/db/Odbc.h"
#include "platform/db/Postgres.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Target.h"

namespace db {

std::unique_ptr<Engine> Engine::Open(const std::string& odbcConnectionString, unsigned timeoutSeconds) {
    const Target target = Resolve(odbcConnectionString);
    // The InterBase driver's strings, when this layer serves that driver itself (no ODBC driver
    // of the name is installed).
    if (odbc::SameName(target.driver, fb::kInterBaseDriver) && fb::Available() &&
        !odbc::DriverRegistered(fb::kInterBaseDriver))
        return fb::OpenEngine(target.Value("DATABASE"), target.Value("UID"), target.Value("PWD"),
                              timeoutSeconds);
    if (auto e = mariadb::OpenIfMariaDb(target, timeoutSeconds)) return e;
    if (auto e = pg::OpenIfPostgres(target, timeoutSeconds)) return e;
    if (auto e = sqlite::OpenIfSqlite(target)) return e;
    return odbc::OpenEngine(target, timeoutSeconds);
}

}  // namespace db
