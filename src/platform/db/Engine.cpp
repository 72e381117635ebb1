#include "platform/db/Engine.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/db/Ado.h"
#include "platform/db/Firebird.h"
#include "platform/db/MariaDb.h"
#include "platform/db/Odbc.h"
#include "platform/db/Postgres.h"
#include "platform/db/Sqlite.h"

namespace db {

namespace {

// The Firebird database a connection string names through the InterBase ODBC driver, when
// this layer serves that driver itself (no ODBC driver of the name is installed).
struct FirebirdTarget {
    bool interbase = false;
    std::string database, user, password;
};

FirebirdTarget FirebirdTargetOf(const std::string& odbcConnectionString) {
    FirebirdTarget target;
    for (const auto& [keyword, value] : ado::ConnectionAttributes(odbcConnectionString)) {
        if (keyword == "DRIVER")
            target.interbase = odbc::SameName(value, fb::kInterBaseDriver);
        else if (keyword == "DATABASE")
            target.database = value;
        else if (keyword == "UID")
            target.user = value;
        else if (keyword == "PWD")
            target.password = value;
    }
    target.interbase = target.interbase && fb::Available() && !odbc::DriverRegistered(fb::kInterBaseDriver);
    return target;
}

}  // namespace

std::unique_ptr<Engine> Engine::Open(const std::string& odbcConnectionString, unsigned timeoutSeconds) {
    if (const FirebirdTarget target = FirebirdTargetOf(odbcConnectionString); target.interbase)
        return fb::OpenEngine(target.database, target.user, target.password, timeoutSeconds);
    if (auto e = mariadb::OpenIfMariaDb(odbcConnectionString, timeoutSeconds)) return e;
    if (auto e = pg::OpenIfPostgres(odbcConnectionString, timeoutSeconds)) return e;
    if (auto e = sqlite::OpenIfSqlite(odbcConnectionString)) return e;
    return odbc::OpenEngine(odbcConnectionString, timeoutSeconds);
}

std::string LostConnectionText(const std::string& reason, bool inTransaction) {
    std::string text = "Se perdió la conexión con el servidor";
    if (!reason.empty()) text += ": " + reason;
    // The server rolls back what a session left open when that session goes.
    if (inTransaction) text += "\nLa transacción que estaba abierta se perdió.";
    return text;
}

void Engine::Reconnect() {
    throw ado::DbError("Esta base de datos no permite conectar de nuevo.");
}

void Engine::Close() {
    const std::unique_lock lock(closing_);
    if (!connected_) return;
    CloseEngine();
    connected_ = false;
}

std::vector<CatalogTable> Engine::Tables() {
    const std::shared_lock lock(closing_);
    if (!connected_) throw ado::DbError("La conexión no está abierta.");
    return ReadTables();
}

std::vector<CatalogColumn> Engine::Columns(const std::string& schema, const std::string& table) {
    const std::shared_lock lock(closing_);
    if (!connected_) throw ado::DbError("La conexión no está abierta.");
    std::vector<CatalogColumn> columns = ReadColumns(schema, table);
    if (!columns.empty()) return columns;
    // A name typed in another letter case: the catalogue's own spelling is looked up.
    for (const CatalogTable& t : ReadTables()) {
        if (t.name != table && odbc::SameName(t.name, table) &&
            (schema.empty() || odbc::SameName(t.schema, schema)))
            return ReadColumns(t.schema, t.name);
    }
    return columns;
}

}  // namespace db
