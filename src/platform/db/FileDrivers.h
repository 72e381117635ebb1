// The drivers that open a database file named in their connection string and read that
// string themselves, the SQLite and MDB Tools drivers: neither knows the braces with which
// the driver manager lets a value hold ";", "{" or "}", so such a file name is handed to
// them as a link with a plain name.
#pragma once

#include <memory>
#include <string>

#include "platform/db/Target.h"

namespace filedb {

enum class FileDriver { Other, Sqlite, Access };

// The kind of driver a target reaches, by its driver's library (libsqlite3odbc and
// libsqliteodbc, libmdbodbc).
FileDriver DriverOf(const db::Target& target);
// Whether the target reaches the SQLite 3 driver's library (libsqlite3odbc), not the SQLite 2
// one that DriverOf counts with it.
bool IsSqlite3Driver(const db::Target& target);

// A symbolic link with a plain name to a file, alone in a new folder that only this user may
// enter. The link and its folder are removed with the object.
class PlainLink {
public:
    // Raises db::DbError when no such link can be made.
    explicit PlainLink(const std::string& target);
    ~PlainLink() noexcept;
    PlainLink(const PlainLink&) = delete;
    PlainLink& operator=(const PlainLink&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

// A connection string as one of these drivers should receive it.
struct Prepared {
    FileDriver driver = FileDriver::Other;
    std::string connectionString;     // what the driver manager is given
    std::string file;                 // the database file as the string names it, braces taken off
    std::unique_ptr<PlainLink> link;  // to keep while the connection is open; null when none
};

// For the SQLite driver, a DATABASE value that the driver would cut or misread goes as a
// link with a plain name; the string is then written again from the target's own keywords
// (each once), the link in the file's place. For MDB Tools, which looks for "DSN" and "DBQ"
// anywhere in the string (inside other values too) and reads no other attribute, the string is
// DRIVER and DBQ alone, the file as a link when its name holds ";", "{", "}", blanks at its
// ends, "DSN" or "DBQ". Only a file the string names itself is looked at: a data source's own
// file is the driver's to read. Other strings are returned unchanged. Raises db::DbError when a
// needed link cannot be made.
Prepared ForDriver(const db::Target& target);

}  // namespace filedb
