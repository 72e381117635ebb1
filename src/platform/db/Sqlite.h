// SQLite database files through SQLite's own library (libsqlite3), for the connection strings
// that reach the SQLite ODBC driver (its library, libsqlite3odbc, directly or through a data
// source) with settings this engine honours. Statements are prepared and stepped as the sqlite3
// program does; the rows are read straight from the library's own buffers, one step at a time.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/Engine.h"
#include "platform/db/Odbc.h"
#include "platform/db/Target.h"

namespace sqlite {

// What a target sets for the engine: its keywords (the string's over the data source's
// section). `served` is false when the target does not reach the SQLite 3 ODBC driver, names no
// database file, or sets something this engine does not do as the driver does (LoadExt,
// Tracefile, JDConv, a password, any keyword it does not know): the ODBC driver then serves it.
// `unknown` names that keyword.
using Settings = odbc::DriverSettings;
Settings SettingsOf(const db::Target& target);

// Opens the engine over libsqlite3 when the target is one it serves; nullptr otherwise. The
// file must exist and be a SQLite database (or empty); it is never created, and its name is
// never read as a URI. Raises db::DbError with SQLite's text.
std::unique_ptr<db::Engine> OpenIfSqlite(const db::Target& target);

}  // namespace sqlite
