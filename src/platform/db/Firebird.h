// InterBase/Firebird databases through the Firebird client library, for the connection
// strings that name the InterBase ODBC driver when no ODBC driver of that name is installed.
// Every statement runs in a transaction of its own that is committed when the statement ends
// (autocommit); values are read as text.
#pragma once

#include <memory>
#include <string>

#include "platform/db/Engine.h"

namespace fb {

// The ODBC driver name whose connection strings this backend serves.
inline constexpr const char* kInterBaseDriver = "INTERSOLV InterBase ODBC Driver (*.gdb)";

// Whether the program was built with the Firebird client.
bool Available();

// Attaches the database ("host:path" or a path) with the connection character set UTF8.
// timeoutSeconds: how long to wait for the server (0: the client's own default). Raises
// db::DbError with Firebird's text.
std::unique_ptr<db::Engine> OpenEngine(const std::string& database, const std::string& user,
                                       const std::string& password, unsigned timeoutSeconds);

}  // namespace fb
