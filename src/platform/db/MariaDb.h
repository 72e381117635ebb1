// MariaDB and MySQL servers through MariaDB's own client library, for the connection strings
// that name the MariaDB ODBC driver (directly, or through a data source that names it). Every
// statement goes by the text protocol as the mysql client sends it, and every result it gives
// is read, so that no statement leaves the connection out of step with the server.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/Engine.h"
#include "platform/db/Odbc.h"
#include "platform/db/Target.h"

namespace mariadb {

// What a target sets for the client library: its keywords (the string's over the data
// source's section), each under one spelling (USER -> UID, PASSWORD -> PWD, DB -> DATABASE,
// ...), a later spelling over an earlier one. `served` is false when the target does not reach
// the MariaDB ODBC driver (its library, libmaodbc), or when it sets a keyword this engine
// cannot honour (the ODBC driver then serves it); `unknown` names that keyword.
using Settings = odbc::DriverSettings;
Settings SettingsOf(const db::Target& target);

// Opens the engine over the client library when the target is one it serves; nullptr
// otherwise. timeoutSeconds: how long to wait for the server (0: the library's default).
// Raises db::DbError with the server's text (SQLSTATE 28000 for a refused login).
std::unique_ptr<db::Engine> OpenIfMariaDb(const db::Target& target, unsigned timeoutSeconds);

}  // namespace mariadb
