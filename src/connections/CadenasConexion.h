// Connection strings for database files.
#pragma once

#include <string>

// The string for a database file by its extension (case ignored): ".gdb" the InterBase
// driver on localhost, ".mdb"/".accdb" the Access driver, ".db"/".sqlite"/".sqlite3" the
// SQLite driver reading row by row; empty for any other extension. The file name and
// password are brace-quoted when they could otherwise end or change an attribute of the
// string.
std::string CadenaPorExtension(const std::string& archivo, const std::string& password);

// The second string tried for a file whose first one failed: the Access OLE DB provider.
std::string CadenaOleDb(const std::string& archivo, const std::string& password);

// Whether a database file can be tried at all: it must exist, and a SQLite file must be
// one (the SQLite driver opens any file and would only fail at the first query).
bool ArchivoDeBase(const std::string& archivo);

// The string for a SQL Server database: server, database, user and password, each
// brace-quoted when it could otherwise end or change an attribute of the string.
std::string CadenaServidor(const std::string& servidor, const std::string& base, const std::string& usuario,
                           const std::string& password);
