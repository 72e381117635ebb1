#include "platform/db/Bde.h"

#include <algorithm>

#include "platform/db/Odbc.h"

namespace bde {

TSession& TSession::Default() {
    static TSession session;
    return session;
}

std::string TSession::GetAliasDriverName(const std::string& alias) const {
    odbc::Handle env = odbc::AllocateEnvironment();
    SQLCHAR nombre[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR driver[512];
    SQLSMALLINT largoNombre = 0, largoDriver = 0;
    SQLUSMALLINT direccion = SQL_FETCH_FIRST;
    for (;;) {
        const SQLRETURN rc = SQLDataSources(env.get(), direccion, nombre, sizeof nombre, &largoNombre, driver,
                                           sizeof driver, &largoDriver);
        if (rc == SQL_NO_DATA) break;
        odbc::Check(rc, env, "SQLDataSources");
        direccion = SQL_FETCH_NEXT;
        if (odbc::SameName(reinterpret_cast<char*>(nombre), alias)) return reinterpret_cast<char*>(driver);
    }
    throw ado::DbError("Alias desconocido: " + alias);
}

TDatabase* TSession::FindDatabase(const std::string& name) const {
    for (TDatabase* db : databases_)
        if (odbc::SameName(db->DatabaseName, name)) return db;
    return nullptr;
}

TDatabase::TDatabase() = default;

TDatabase::~TDatabase() noexcept {
    auto& dbs = TSession::Default().databases_;
    dbs.erase(std::remove(dbs.begin(), dbs.end(), this), dbs.end());
}

std::string TDatabase::Param(const std::string& name) const {
    for (const std::string& line : Params) {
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
    if (!registered_) {
        TSession::Default().databases_.push_back(this);
        registered_ = true;
    }
}

bool TDatabase::Connected() const { return connection_.Connected(); }

}  // namespace bde
