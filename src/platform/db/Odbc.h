// The pieces of the unixODBC C API that the backends share: handles with one owner,
// the checked call that turns a failure into DbError, a connection, and a result-set reader
// that fetches every column as text.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/Engine.h"
#include "platform/db/Target.h"

namespace odbc {

// One ODBC handle of the given kind; freed by its destructor.
class Handle {
public:
    Handle() = default;
    Handle(SQLSMALLINT type, SQLHANDLE handle) : type_(type), handle_(handle) {}
    ~Handle() noexcept { reset(); }
    Handle(Handle&& other) noexcept : type_(other.type_), handle_(other.handle_) {
        other.handle_ = SQL_NULL_HANDLE;
    }
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    SQLHANDLE get() const { return handle_; }
    SQLSMALLINT type() const { return type_; }
    explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }
    void reset() noexcept;

private:
    SQLSMALLINT type_ = 0;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The error for a failed call: SQLSTATE, native code and message of the first diagnostic
// record of the handle, and the call's name. Only that record is read: some driver and
// driver-manager pairs crash when asked for more.
db::DbError Diagnose(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc, const char* operation);

// ---------------------------------------------------------------------------------------------
// The one path of every ODBC call. Each call is made inside one of the functions below, named
// for its error and its trace: with TREVANTA_ODBC_TRACE=1 in the environment every call is
// written to standard error with its return code and the time it took.
//
//   Call          success, or success with information (returned, for the callers that look);
//                 any other code, SQL_NO_DATA too, raises the handle's diagnostic.
//   CallOrNoData  the same, but SQL_NO_DATA is an answer the caller sees: the end of a fetch
//                 or of a list, a statement that touched no rows, no more results.
//   Probe         a call whose failure is itself the answer (an attribute or a function the
//                 driver may lack): true on success; nothing is raised.
//   Release       a call on a road that may not raise (freeing, cancelling, closing after a
//                 failure): its code is returned and nothing is raised.

// The diagnostics of a call: the handle it was made on.
struct On {
    SQLSMALLINT type;
    SQLHANDLE handle;
    On(SQLSMALLINT t, SQLHANDLE h) : type(t), handle(h) {}
    On(const Handle& h) : type(h.type()), handle(h.get()) {}  // NOLINT: implicit on purpose
    static On Stmt(SQLHSTMT h) { return On(SQL_HANDLE_STMT, h); }
};

enum class Answer { Success, Info, NoData };

// Whether TREVANTA_ODBC_TRACE asks for the trace (read once).
bool Tracing();
void TraceCall(const char* name, SQLRETURN rc, double seconds) noexcept;

template <typename F>
SQLRETURN Run(const char* name, F&& call) {
    if (!Tracing()) return call();
    const auto start = std::chrono::steady_clock::now();
    const SQLRETURN rc = call();
    TraceCall(name, rc, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return rc;
}

template <typename F>
Answer Call(On on, const char* name, F&& call) {
    const SQLRETURN rc = Run(name, call);
    if (rc == SQL_SUCCESS) return Answer::Success;
    if (rc == SQL_SUCCESS_WITH_INFO) return Answer::Info;
    throw Diagnose(on.type, on.handle, rc, name);
}

template <typename F>
[[nodiscard]] Answer CallOrNoData(On on, const char* name, F&& call) {
    const SQLRETURN rc = Run(name, call);
    if (rc == SQL_SUCCESS) return Answer::Success;
    if (rc == SQL_SUCCESS_WITH_INFO) return Answer::Info;
    if (rc == SQL_NO_DATA) return Answer::NoData;
    throw Diagnose(on.type, on.handle, rc, name);
}

template <typename F>
bool Probe(const char* name, F&& call) {
    return SQL_SUCCEEDED(Run(name, call));
}

template <typename F>
SQLRETURN Release(const char* name, F&& call) noexcept {
    try {
        return Run(name, call);
    } catch (...) {
        return SQL_ERROR;
    }
}

Handle Allocate(SQLSMALLINT type, const Handle& parent);

// A new environment handle set to ODBC 3.
Handle AllocateEnvironment();

// Whether two names are the same, letter case aside (data source and driver names).
bool SameName(std::string_view a, std::string_view b);

// What the connected driver can do beyond plain SQLFetch + SQLGetData.
struct Capabilities {
    SQLUINTEGER getDataExtensions = 0;  // SQL_GD_* bits
    bool setPos = false;
    bool moreResults = false;
    // Whether SQLCancel stops a statement that is running (MDB Tools answers success and
    // goes on).
    bool cancel = true;
    // The driver hands binary values to a character buffer as their raw bytes instead of
    // hexadecimal digits (MariaDB's Connector/ODBC): such values are read as binary and
    // written as hexadecimal here.
    bool rawBinaryAsText = false;
    // SQLMoreResults may crash the driver after a statement without a result set whose text
    // holds semicolons (MariaDB's Connector/ODBC 3.1 on CREATE TRIGGER ... BEGIN ... END):
    // later results are then not read.
    bool moreResultsNeedColumns = false;
    // The SQLite driver reading rows as SQLite steps through them (StepAPI=1): a statement it
    // takes for a query by its first word (SELECT, PRAGMA, WITH, EXPLAIN) is only prepared
    // when executed and steps at its first fetch, so one without columns (PRAGMA name =
    // value, WITH ... INSERT) would never run. Such a statement tells itself by a cursor row
    // count of -1 and is run by RunDeferred.
    bool deferredSteps = false;
};

// One environment and one connection on it. Connect raises DbError and leaves nothing
// allocated on failure; Disconnect raises DbError and stays connected on failure.
class Connection {
public:
    Connection() = default;
    ~Connection() noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // loginTimeoutSeconds: how long the driver may wait for the server while connecting
    // (0: the driver's own default).
    void Connect(const std::string& odbcConnectionString, unsigned loginTimeoutSeconds = 0);
    void Disconnect();
    bool connected() const { return connected_; }
    const Handle& dbc() const { return dbc_; }
    const Capabilities& capabilities() const { return caps_; }
    // The engine's name as the driver reports it (SQL_DBMS_NAME), read when the connection
    // opened; empty when the driver does not say.
    const std::string& dbmsName() const { return dbmsName_; }

private:
    Handle env_;
    Handle dbc_;
    bool connected_ = false;
    Capabilities caps_;
    std::string dbmsName_;
};

// The entries of one of the driver manager's lists, in its order, until visit returns true:
// the drivers (name, and their attributes as "keyword=value" strings each ended by a zero
// byte) or the data sources (name, and their driver's name).
enum class Listing { Drivers, DataSources };
void List(Listing listing, const std::function<bool(std::string_view name, std::string_view detail)>& visit);

// Whether the driver manager knows a driver of that name (case ignored).
bool DriverRegistered(const std::string& name);
// The driver's name configured for a data source (case ignored), or nothing when there is
// no such data source.
std::optional<std::string> DataSourceDriver(const std::string& dataSource);
// The library registered for the driver of that name (its "Driver" attribute), or empty.
std::string DriverLibrary(const std::string& name);

// What a connection string and its data source's section set for an engine that serves, with
// a client library of its own, the strings reaching one ODBC driver: the target's keywords (see
// db::Target), later spellings over earlier ones. `served` is false when
// the ODBC driver is to serve the string; `unknown` names the first keyword the engine cannot
// honour.
struct DriverSettings {
    bool served = false;
    std::string unknown;
    std::vector<std::pair<std::string, std::string>> values;
    // The value of a keyword (empty when it is not set).
    std::string Value(const char* keyword) const;
    // Sets a keyword, over its earlier value.
    void Put(const std::string& keyword, const std::string& value);
    // Notes a keyword the engine cannot honour (the first one is kept).
    void Refuse(const std::string& keyword) {
        if (unknown.empty()) unknown = keyword;
    }
};

// Runs SQL text on a fresh statement of the connection. An empty text is passed on as it is,
// so that the driver answers it.
Handle ExecDirect(const Connection& connection, const std::string& sql);
// The same on a statement handle the caller keeps (allocated on first use).
void ExecDirect(const Connection& connection, Handle& stmt, const std::string& sql);

// After ExecDirect on a statement that gave no columns: when the driver only prepared it
// (Capabilities::deferredSteps), runs it now, whole, through a static cursor, which the driver
// runs as it is executed; the statement had not begun, so it runs once. True when it did:
// the driver then does not say how many rows it changed.
bool RunDeferred(const Connection& connection, Handle& stmt, const std::string& sql);

// Reads whatever an executed statement gives, to its end: every row of every result set is
// fetched and dropped (so that the driver and the server are done with the statement before
// the next one is sent, and an error raised while the rows are made is seen), result after
// result until the driver has none left. Raises DbError.
void ConsumeResults(const Connection& connection, const Handle& stmt);

// The connection string (as FileDrivers prepared it) with what makes the driver treat
// statements as the engine's own client does, where the driver needs an option for it:
// psqlODBC gets rollback level 0 ("Protocol=7.4-0": no savepoint of its own around each
// statement inside a transaction, so that an error leaves the transaction aborted as under
// psql) unless the target's keywords set a protocol of their own. Other strings are returned as
// they are.
std::string WithClientSemantics(const db::Target& target, const std::string& odbcConnectionString);

// PostgreSQL: whether the session reads a backslash in '...' literals as an escape
// (standard_conforming_strings off). False on other engines, and when the server does not say.
bool BackslashEscapesInLiterals(const Connection& connection);

// Reads the result set of an executed statement, one record at a time, every column as text
// (SQL_C_CHAR). Short columns are bound: many rows per fetch when the driver can re-read a
// value inside a rowset (SQL_GD_BLOCK), one row per fetch otherwise. A value longer than its
// bound buffer is read again whole with SQLGetData. Drivers that cannot read bound columns
// with SQLGetData get every column through SQLGetData.
class ResultSet : public db::Cursor {
public:
    using Cell = db::Cell;

    ResultSet() = default;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    // Describes the columns of the statement's current result and reads the first record.
    // The statement must have a result (at least one column).
    void Open(const Handle& stmt, const Capabilities& caps);
    void Reset() noexcept;

    std::size_t columnCount() const override { return columns_.size(); }
    const std::string& columnName(std::size_t i) const override { return columns_[i].name; }
    bool eof() const override { return eof_; }
    // Moves to the next record; at the end eof() turns true and the cells keep the last record.
    void Next() override;
    // The current record's cells, one per column; valid until the next move.
    const std::vector<Cell>& cells() const override { return cells_; }

    // How many rows the last fetch asked for (1 unless block fetch is in use).
    std::size_t rowsPerFetch() const { return rowsPerFetch_; }
    bool boundColumns() const { return bound_; }

    // Upper bound on rows per fetch; 0 restores the default. For tests and measurements.
    static void SetMaxRowsPerFetch(std::size_t rows);
    // Uses several rows per fetch also when the driver cannot re-read values inside a rowset
    // (only safe when no value outgrows its buffer). For tests that exercise block fetch on
    // drivers without SQL_GD_BLOCK.
    static void ForceBlockFetch(bool force);

private:
    struct Column {
        std::string name;
        SQLSMALLINT type = 0;
        std::size_t width = 0;    // bytes per row in buf, terminating zero included
        std::vector<char> buf;    // rowsPerFetch_ * width
        std::vector<SQLLEN> ind;  // rowsPerFetch_
        std::vector<char> whole;  // a value read with SQLGetData
        bool hexHere = false;     // a binary value read as bytes and turned into hex here
    };

    void Describe();
    void Bind();
    bool Fetch();
    void LoadRow();

    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    Capabilities caps_;
    std::vector<Column> columns_;
    std::vector<Cell> cells_;
    std::vector<SQLUSMALLINT> rowStatus_;
    SQLULEN rowsFetched_ = 0;
    std::size_t rowsPerFetch_ = 1;
    std::size_t row_ = 0;
    bool bound_ = false;
    bool eof_ = true;
};

// Reads column `column` of the current row with SQLGetData in pieces until it is whole
// (`binary`: a binary column, whose hex pieces may end one character short). Returns false
// for NULL. buf grows as needed; size receives the value's length.
bool ReadWhole(SQLHSTMT stmt, SQLUSMALLINT column, bool binary, std::vector<char>& buf, std::size_t& size);

// Reads column `column` of the current row as binary data with SQLGetData and writes it into
// buf as upper-case hexadecimal digits. Returns false for NULL; size receives the text's length.
bool ReadBinaryAsHex(SQLHSTMT stmt, SQLUSMALLINT column, std::vector<char>& buf, std::size_t& size);

// Opens the engine over ODBC on the target's connection string (the SQLite and MDB Tools
// drivers get it as FileDrivers prepares it; an Access file is checked before the driver reads
// it).
std::unique_ptr<db::Engine> OpenEngine(const db::Target& target, unsigned loginTimeoutSeconds);

}  // namespace odbc
