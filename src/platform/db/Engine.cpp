/*
 * Guards the calls that every backend shares: catalogue reads and closing check the connection
 * under one lock, then pass the work to the backend's virtual methods. Reads hold the lock shared
 * and may overlap; closing holds it alone. A backend without its own reconnection gets an error.
 */
#include "platform/db/Engine.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>

#include "platform/db/DbError.h"

namespace db {

namespace {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 can be,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string LostConnectionText(const std::string& reason, bool inTransaction) {
    std::string text = "Se perdió la conexión con el servidor";
    if (!reason.empty()) text += ": " + reason;
    // The server rolls back what a session left open when that session goes.
    if (inTransaction) text += "\nLa transacción que estaba abierta se perdió.";
    return text;
}

void Engine::Reconnect() {
    throw DbError("Esta base de datos no permite conectar de nuevo.");
}

void Engine::Close() {
    const std::unique_lock lock(closing_);
    if (!connected_) return;
    // If this throws, connected_ stays true and Close can be called again.
    CloseEngine();
    connected_ = false;
}

std::vector<CatalogTable> Engine::Tables() {
    const std::shared_lock lock(closing_);
    if (!connected_) throw DbError("La conexión no está abierta.");
    return ReadTables();
}

std::vector<CatalogColumn> Engine::Columns(const std::string& schema, const std::string& table) {
    const std::shared_lock lock(closing_);
    if (!connected_) throw DbError("La conexión no está abierta.");
    std::vector<CatalogColumn> columns = ReadColumns(schema, table);
    // ReadTables is called below, not Tables, because this thread already holds closing_ and must
    // not lock it twice.
    if (!columns.empty()) return columns;
    // A name typed in another letter case: the catalogue's own spelling is looked up.
    for (const CatalogTable& t : ReadTables()) {
        // The first match wins: "CLIENTES" with an empty schema finds "Clientes" in whichever
        // schema is listed first.
        if (t.name != table && SameName(t.name, table) && (schema.empty() || SameName(t.schema, schema)))
            return ReadColumns(t.schema, t.name);
    }
    return columns;
}

}  // namespace db
