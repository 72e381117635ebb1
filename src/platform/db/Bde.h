// The named-database objects: a session of databases reached through ODBC data sources
// (the data source name is the alias), and queries on them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/Ado.h"

namespace bde {

class TDatabase;

// Databases open under unique names, and the driver behind each data source.
class TSession {
public:
    // The one session, named "Default".
    static TSession& Default();
    // The driver name configured for a data source; DbError when there is no such source.
    std::string GetAliasDriverName(const std::string& alias) const;
    // The data sources the driver manager knows (the user's and the system's), each with its
    // driver's name, in the driver manager's order; a name given twice is listed once.
    struct Alias {
        std::string name;
        std::string driver;
    };
    std::vector<Alias> GetAliasNames() const;
    // The open database of that name (case ignored), or none.
    TDatabase* FindDatabase(const std::string& name) const;

private:
    friend class TDatabase;
    std::vector<TDatabase*> databases_;
};

class TDatabase {
public:
    TDatabase();
    ~TDatabase() noexcept;
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    // Parameter lines "NAME=value": USER NAME and PASSWORD are sent when connecting.
    std::vector<std::string> Params;
    bool LoginPrompt = true;  // never shows anything here
    std::string SessionName = "Default";
    std::string AliasName;
    std::string DatabaseName;
    std::string Name;

    // Connected := true opens the data source AliasName (DbError on failure, or when another
    // database of the session holds DatabaseName); false closes it.
    void SetConnected(bool connected);
    bool Connected() const;

    ado::TADOConnection& Connection() { return connection_; }

private:
    std::string Param(const std::string& name) const;
    ado::TADOConnection connection_;
    bool registered_ = false;
};

// A query on a database.
class TQuery : public ado::TADOQuery {
public:
    explicit TQuery(TDatabase& database) : ado::TADOQuery(database.Connection()) {}
};

}  // namespace bde
