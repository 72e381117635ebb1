// One database engine behind a connection: the operations every backend gives (run a
// statement, open a cursor, cancel, name the engine, read the catalogue), implemented over
// ODBC (Odbc.cpp), over the Firebird client (Firebird.cpp), over MariaDB's client library
// (MariaDb.cpp), over PostgreSQL's libpq (Postgres.cpp) and over SQLite's own library
// (Sqlite.cpp). The backend is chosen once, by Engine::Open (EngineOpen.cpp), from the
// connection string resolved once (Target.h); nothing above this layer asks which one it has.
// Every failure raises db::DbError (DbError.h).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/Schema.h"

namespace db {

// One value of the current record, as text: a view into the cursor's buffers.
struct Cell {
    const char* data = nullptr;
    std::size_t size = 0;
    bool null = true;
};

// The result set of one statement, read one record at a time with every value as text.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual std::size_t columnCount() const = 0;
    // The column's label as the engine reports it (an alias when the query gives one).
    virtual const std::string& columnName(std::size_t i) const = 0;
    // True past the last record.
    virtual bool eof() const = 0;
    // Moves to the next record; at the end eof() turns true, and the cells are not to be read
    // (the ODBC cursor keeps the last record in them, the SQLite one has let it go).
    virtual void Next() = 0;
    // The current record's cells, one per column; valid until the next move.
    virtual const std::vector<Cell>& cells() const = 0;
};

// What one run of a statement gave: its result set, standing on the first record, when it
// gave one; otherwise the rows it inserted, updated or deleted (-1 when the engine does not say).
struct Outcome {
    std::unique_ptr<Cursor> cursor;
    long long rowsAffected = -1;
};

// What a query runs its SQL on. One statement runs one thing at a time; Cancel may come from
// another thread while Execute, Open or Run is inside the engine (the caller makes sure that it
// comes only then).
class Statement {
public:
    virtual ~Statement() = default;
    // Runs SQL text; any result set it gives is read through and dropped. Returns the rows
    // the statement inserted, updated or deleted, or -1 when the engine does not say. Raises
    // db::DbError.
    virtual long long Execute(const std::string& sql) = 0;
    // Runs SQL text that must give a result set and stands on its first record. Raises
    // db::DbError, also when the statement gives no result set.
    virtual std::unique_ptr<Cursor> Open(const std::string& sql) = 0;
    // Runs SQL text once, whatever it is, and says what it gave: a cursor when it gave a result
    // set (a later result set, if any, is read through when the cursor goes), else the rows
    // affected. Raises db::DbError.
    virtual Outcome Run(const std::string& sql) = 0;
    // Asks the engine to stop the call running on this statement; that call then fails with
    // DbError(kCancelledText), the engine's SQLSTATE, code and call kept (see RunningCall).
    virtual void Cancel() noexcept = 0;
};

// What a statement's call is working on, for a Cancel from another thread: marked for the
// length of the call (Mark), and read by the canceller under the same lock (IfRunning), so
// that a cancel never reaches a call that has ended or what it worked on once it has gone. It
// also remembers whether a cancel reached the call marked last, so that the call's failure is
// told as the cancel it was (Run).
template <class T>
class RunningCall {
public:
    class Mark {
    public:
        Mark(RunningCall& owner, T value) : owner_(owner) {
            const std::lock_guard<std::mutex> lock(owner_.mutex_);
            owner_.value_ = value;
            owner_.cancelled_ = false;
        }
        ~Mark() {
            const std::lock_guard<std::mutex> lock(owner_.mutex_);
            owner_.value_ = T{};
        }
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;

    private:
        RunningCall& owner_;
    };

    // Calls cancel(value) when a call is marked; the call cannot end meanwhile.
    template <class F>
    void IfRunning(F&& cancel) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (value_ == T{}) return;
        cancelled_ = true;
        cancel(value_);
    }

    // Runs call() with value marked; a DbError it raises once a cancel has reached it is raised
    // as Cancelled(error), with kCancelledText.
    template <class F>
    decltype(auto) Run(T value, F&& call) {
        try {
            const Mark mark(*this, value);
            return call();
        } catch (const DbError& error) {
            if (CancelReached()) throw Cancelled(error);
            throw;
        }
    }

private:
    bool CancelReached() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_;
    }

    std::mutex mutex_;
    T value_{};
    bool cancelled_ = false;
};

// Whether the statements run on a connection have left a transaction open: none (each
// statement commits as it ends), one open, or one an error has aborted, which only a
// ROLLBACK ends (PostgreSQL).
enum class TransactionState { None, Open, Failed };

// A table or view of the catalogue.
struct CatalogTable {
    std::string schema;  // empty where the engine has none
    std::string name;
    bool view = false;
};

// A column of a table or view, in the table's order.
struct CatalogColumn {
    std::string name;
    std::string type;  // the engine's name of the type ("INTEGER", "varchar", ...)
};

// What a call that found the connection gone says: "Se perdió la conexión con el servidor"
// with the engine's reason and, when a transaction was open, that it was lost with it.
std::string LostConnectionText(const std::string& reason, bool inTransaction);

class Engine {
public:
    // Opens the database an ODBC connection string names: through the Firebird client when
    // it names the InterBase driver and no ODBC driver of that name is installed, through
    // MariaDB's client library when it reaches MariaDB's ODBC driver (see
    // mariadb::OpenIfMariaDb), through libpq when it names PostgreSQL's ODBC driver (see
    // pg::OpenIfPostgres), through libsqlite3 when it reaches the SQLite ODBC driver with settings
    // that engine honours (see sqlite::OpenIfSqlite), through ODBC otherwise. timeoutSeconds: how long to
    // wait for a server (0: the driver's own default). Raises db::DbError with the engine's text.
    static std::unique_ptr<Engine> Open(const std::string& odbcConnectionString, unsigned timeoutSeconds);

    virtual ~Engine() = default;

    // Closes the connection; raises db::DbError and stays open when the engine refuses (an
    // open transaction, say). Waits for a catalogue read running on another thread.
    void Close();
    bool connected() const { return connected_; }

    // The engine's name ("PostgreSQL", "MariaDB", "SQLite", "Firebird", ...), as its driver
    // reports it when the connection opens.
    virtual std::string Name() const = 0;
    // Whether the engine can stop a running statement at all.
    virtual bool CanCancel() const = 0;
    // PostgreSQL: whether standard_conforming_strings was off when the connection opened (a
    // backslash then escapes in every '...' literal); false on other engines.
    virtual bool BackslashEscapesAtConnect() const { return false; }
    // Whether the catalogue can be read while a statement of the connection runs; false when
    // the driver mixes the two up, so that each read must wait for its turn.
    virtual bool CatalogBesideStatements() const { return true; }
    // A statement of its own on this connection.
    virtual std::unique_ptr<Statement> NewStatement() = 0;
    // Whether a transaction the statements began is open on the connection, as the engine
    // itself tells; asked between statements, on the thread that runs them or after it has
    // ended. None where the engine cannot tell.
    virtual TransactionState Transaction() const { return TransactionState::None; }

    // The server that answered, as "host:port" with its role where the engine says
    // ("127.0.0.1:5432 (primario)"); empty where the engine does not tell (a file, a driver).
    virtual std::string Server() const { return {}; }
    // Whether a call found the connection gone (the server stopped or was killed, the link cut,
    // an administrator's kill): until Reconnect succeeds, nothing runs on it.
    virtual bool Lost() const { return false; }
    // Makes the connection again from the same settings, to whichever of the data source's
    // servers answers now; the statements already made go on over it. Raises db::DbError
    // with the engine's text (the connection then stays lost).
    virtual void Reconnect();

    // The catalogue, read on a statement of its own, so that it may run on a worker thread
    // beside the statements of the connection's queries (Close waits for it). The user's
    // tables and views, by schema and name; the columns of one of them (by its exact name,
    // or, when no name matches exactly, by the name with letter case ignored). Raise
    // db::DbError.
    std::vector<CatalogTable> Tables();
    std::vector<CatalogColumn> Columns(const std::string& schema, const std::string& table);

    // The same catalogue as a schema view shows it (see Schema.h), read the same way: every
    // object of the user's, the detail of one table or view (by its exact name), and an
    // object's definition as the engine keeps it (for a table without one, a CREATE TABLE made
    // from its detail). Raise ado::DbError.
    std::vector<SchemaObject> Objects();
    TableDetail Detail(const std::string& schema, const std::string& table);
    std::string Definition(const SchemaObject& object);

protected:
    Engine() = default;
    virtual void CloseEngine() = 0;
    virtual std::vector<CatalogTable> ReadTables() = 0;
    virtual std::vector<CatalogColumn> ReadColumns(const std::string& schema, const std::string& table) = 0;
    // By default the tables and views of ReadTables, their columns from ReadColumns (taking
    // NULL, in no key), no indexes, and a table's definition made from that.
    virtual std::vector<SchemaObject> ReadObjects();
    virtual TableDetail ReadDetail(const std::string& schema, const std::string& table);
    virtual std::string ReadDefinition(const SchemaObject& object);

private:
    std::shared_mutex closing_;  // catalogue reads hold it shared, Close alone
    bool connected_ = true;
};

}  // namespace db
