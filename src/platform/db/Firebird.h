// InterBase/Firebird databases through the Firebird client library, for the connection
// strings that name the InterBase ODBC driver when no ODBC driver of that name is installed.
// Every statement runs in a transaction of its own that is committed when the statement ends
// (autocommit); values are read as text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace fb {

// The ODBC driver name whose connection strings this backend serves.
inline constexpr const char* kInterBaseDriver = "INTERSOLV InterBase ODBC Driver (*.gdb)";

// Whether the program was built with the Firebird client.
bool Available();

// One attached database. Attach raises ado::DbError with Firebird's text; Detach raises and
// stays attached on failure.
class Connection {
public:
    Connection();
    ~Connection() noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // database: "host:path" or a path; the connection character set is UTF8. timeoutSeconds:
    // how long to wait for the server (0: the client's own default).
    void Attach(const std::string& database, const std::string& user, const std::string& password,
                unsigned timeoutSeconds = 0);
    void Detach();
    bool attached() const;

    // Runs one statement in a transaction of its own, committed at once (rolled back when the
    // statement fails). A result set it gives is discarded. Returns the rows it inserted,
    // updated or deleted, or -1 for a statement that changes no rows (a definition).
    long long Execute(const std::string& sql);

    // Asks the server to stop the request running on this attachment; it fails with
    // Firebird's text. Safe from another thread while a statement runs; nothing when idle.
    void Cancel() noexcept;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// The result set of one statement, read one record at a time with every value as text.
class Cursor {
public:
    struct Cell {
        const char* data = nullptr;
        std::size_t size = 0;
        bool null = true;
    };

    // Runs sql, which must give a result set, in a transaction of its own and reads the
    // first record. Raises ado::DbError; a statement without a result set is refused before
    // it runs.
    Cursor(Connection& connection, const std::string& sql);
    // Closes the statement and commits its transaction.
    ~Cursor() noexcept;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    std::size_t columnCount() const;
    const std::string& columnName(std::size_t i) const;
    bool eof() const;
    // Moves to the next record; at the end eof() turns true and the cells keep the last record.
    void Next();
    // The current record's cells, one per column; valid until the next move.
    const std::vector<Cell>& cells() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace fb
