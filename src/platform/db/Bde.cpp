/*
 * Gives ODBC data sources the shape of named databases kept by one process-wide session.
 * Connecting a database checks its name against the session, builds a DSN string from its alias
 * and parameter lines, opens the ADO connection and only then registers itself. The session holds
 * plain pointers, which the databases remove in their destructors.
 */
#include "platform/db/Bde.h"

#include <algorithm>
#include <optional>

#include "platform/db/Odbc.h"

namespace bde {

TSession& TSession::Default() {
    static TSession session;
    return session;
}

std::string TSession::GetAliasDriverName(const std::string& alias) const {
    std::optional<std::string> driver = odbc::DataSourceDriver(alias);
    if (!driver) throw ado::DbError("Alias desconocido: " + alias);
    return *driver;
}

std::vector<TSession::Alias> TSession::GetAliasNames() const {
    std::vector<Alias> aliases;
    odbc::List(odbc::Listing::DataSources, [&](std::string_view name, std::string_view driver) {
        // A user's data source hides the system's of the same name; the driver manager lists both.
        for (const Alias& a : aliases)
            if (odbc::SameName(a.name, name)) return false;
        // The first entry of a name wins, compared by odbc::SameName.
        aliases.push_back({std::string(name), std::string(driver)});
        return false;
    });
    return aliases;
}

TDatabase* TSession::FindDatabase(const std::string& name) const {
    for (TDatabase* db : databases_)
        if (odbc::SameName(db->DatabaseName, name)) return db;
    return nullptr;
}

TDatabase::TDatabase() = default;

TDatabase::~TDatabase() noexcept {
    auto& dbs = TSession::Default().databases_;
    // Harmless for a database that was not registered: remove finds nothing and the erased range
    // is empty.
    dbs.erase(std::remove(dbs.begin(), dbs.end(), this), dbs.end());
}

std::string TDatabase::Param(const std::string& name) const {
    for (const std::string& line : Params) {
        // Splits at the first "=", so "PASSWORD=a=b" gives "a=b". The first matching line wins,
        // and a missing parameter reads the same as an empty one.
        const auto igual = line.find('=');
        if (igual != std::string::npos && odbc::SameName(line.substr(0, igual), name))
            return line.substr(igual + 1);
    }
    return {};
}

void TDatabase::SetConnected(bool connected) {
    if (!connected) {
        connection_.Close();
        return;
    }
    if (connection_.Connected()) return;
    if (!registered_) {
        if (TSession::Default().FindDatabase(DatabaseName))
            throw ado::DbError("Ya hay una base abierta con el nombre " + DatabaseName);
    }
    // The alias is the data source name; user and password come from the parameter lines.
    std::string cadena = "DSN=" + ado::QuoteConnectionValue(AliasName) + ";";
    const std::string usuario = Param("USER NAME"), password = Param("PASSWORD");
    if (!usuario.empty()) cadena += "UID=" + ado::QuoteConnectionValue(usuario) + ";";
    if (!password.empty()) cadena += "PWD=" + ado::QuoteConnectionValue(password) + ";";
    connection_.SetConnectionString(cadena);
    connection_.Open();
    // Done after Open, so a failed connect does not take the name. It happens once and lasts until
    // destruction, so reopening skips the name check, which would otherwise find this very object.
    if (!registered_) {
        TSession::Default().databases_.push_back(this);
        registered_ = true;
    }
}

bool TDatabase::Connected() const {
    return connection_.Connected();
}

}  // namespace bde
