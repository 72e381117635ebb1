// The data-access objects the program is written against (a connection, its queries, their
// fields, a catalogue), over the engine layer (Engine.h), which picks the backend for each
// connection string. Connection strings may be OLE DB strings (Provider=MSDASQL...,
// Provider=Microsoft.ACE.OLEDB...) or ODBC strings; see db::TranslateConnectionString.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"
#include "platform/db/Engine.h"

namespace ado {

// The engine layer's error and connection-string functions under the names the callers of the
// data-access objects know.
using DbError = db::DbError;
using db::ConnectionAttributes;
using db::ConnectionStringWithoutPassword;
using db::kCancelledText;
using db::QuoteConnectionValue;
using db::TranslateConnectionString;

// A list of text lines (the SQL of a query).
class TStrings {
public:
    void Clear() { lines_.clear(); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int i) const { return lines_.at(static_cast<size_t>(i)); }
    // The lines joined by LF, no line break after the last (what the driver receives: the line
    // breaks of the text as the engines' own clients send them).
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

class TADOConnection;

class TField {
public:
    // The column's label as the query reports it.
    const std::string& DisplayName() const { return name_; }
    bool IsNull() const { return null_; }
    // The value as text; a null gives empty text. The view points into the query's fetch
    // buffers and stays valid until the query moves to another record or closes.
    std::string_view Text() const { return value_; }
    std::string AsString() const { return std::string(value_); }

private:
    friend class TADOQuery;
    std::string name_;
    std::string_view value_;
    bool null_ = true;
};

class TADOQuery {
public:
    // A closed query bound to the connection. The connection closes it when it closes and
    // detaches it when it is destroyed first.
    explicit TADOQuery(TADOConnection& connection);
    ~TADOQuery() noexcept;
    TADOQuery(const TADOQuery&) = delete;
    TADOQuery& operator=(const TADOQuery&) = delete;

    TStrings SQL;

    // The connection, or nullptr once that connection has been destroyed.
    TADOConnection* Connection() const { return connection_; }

    // Active := true runs the SQL, which must give a result set, and stands on the first
    // record; Active := false closes it (closing a closed query does nothing). Raises DbError.
    void SetActive(bool active);
    bool Active() const;
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    // Closes the query, then runs the SQL as a statement to its end: every row of every
    // result it gives is read and discarded (an error met on the way is the statement's). A
    // statement that touched no rows is a success. Raises DbError.
    void ExecSQL();
    // Closes the query, then runs the SQL once, whatever it is, and the engine says what it
    // gave: a result set leaves the query open on its first record (as Open does) and gives
    // true; otherwise the rows it changed are kept for RowsAffected (as ExecSQL keeps them)
    // and it gives false. Raises DbError.
    bool ExecuteOrOpen();
    // The rows the last ExecSQL (or ExecuteOrOpen without a result set) inserted, changed or
    // deleted; -1 when the driver does not know (or the statement failed).
    long long RowsAffected() const;

    // Fields of the open result (none while closed).
    int FieldCount() const;
    TField& Fields(int index);  // DbError when out of range
    // True past the last record, and while closed.
    bool Eof() const;
    // Moves to the next record (nothing at the end). Raises DbError on a fetch failure.
    void Next();

    // Asks the engine to stop the statement this query is running (ExecSQL, ExecuteOrOpen, or
    // the open of Active := true); the call then fails with DbError(kCancelledText), the
    // engine's SQLSTATE and code kept. Safe from any other thread. A request made while no
    // statement runs stops the next one before it reaches the engine (DbError with
    // kCancelledText, no SQLSTATE), until ResetCancel.
    void Cancel() noexcept;
    void ResetCancel() noexcept;
    bool CancelRequested() const noexcept;
    // Whether the driver can stop a running statement at all.
    bool CanCancel() const;

    // Whether the last call failed because the connection was gone (or could not be made
    // again before it). Such a call is never run again: as psql does, the connection is made
    // again from the same settings at once, and, if no server answered then, before the next
    // call; the statements already made go on over it.
    bool ConnectionLost() const;

private:
    friend class TADOConnection;
    // Connects again before a call when an earlier one lost the connection; raises DbError
    // (the call is then not made) when no server answers.
    void ReconnectIfLost();
    // After a failed call: when it found the connection gone, notes it and connects again.
    void AfterFailure() noexcept;
    void Detach() noexcept;
    void CloseNoThrow() noexcept;
    void ReleaseNoThrow() noexcept;  // also frees the statement kept for ExecSQL
    void LoadFields() noexcept;
    void Activate(std::unique_ptr<db::Cursor> cursor);
    class Running;

    struct Impl;
    TADOConnection* connection_;
    std::unique_ptr<Impl> impl_;
};

// The catalogue of an open connection (its tables and views, the columns of one of them).
// It may be kept and read on another thread, also while the connection's queries run; once
// the connection has closed, reading it raises DbError. Raises DbError with the engine's text.
class Catalog {
public:
    Catalog() = default;
    std::vector<db::CatalogTable> Tables() const;
    // The columns of a table or view, in its order; empty when there is no such table.
    std::vector<db::CatalogColumn> Columns(const std::string& schema, const std::string& table) const;
    // What a schema view shows: every object, a table's detail, an object's definition (see
    // db::Engine::Objects).
    std::vector<db::SchemaObject> Objects() const;
    db::TableDetail Detail(const std::string& schema, const std::string& table) const;
    std::string Definition(const db::SchemaObject& object) const;
    // Whether it can be read while a statement of the connection runs (true for one that
    // cannot be read at all: it never waits).
    bool BesideStatements() const { return !engine_ || engine_->CatalogBesideStatements(); }

private:
    friend class TADOConnection;
    explicit Catalog(std::shared_ptr<db::Engine> engine) : engine_(std::move(engine)) {}
    std::shared_ptr<db::Engine> engine_;
};

class TADOConnection {
public:
    TADOConnection();
    ~TADOConnection() noexcept;
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    bool LoginPrompt = true;  // never shows anything here; kept for the callers' settings
    // Seconds the driver may wait for a server while connecting; 0 leaves the driver's default.
    int ConnectionTimeout = 15;

    void SetConnectionString(const std::string& s) { connectionString_ = s; }
    const std::string& ConnectionString() const { return connectionString_; }

    // Opens the connection on the translated connection string without any prompt; nothing
    // when already open. Raises DbError with the driver's text.
    void Open();
    // Closes its queries, then the connection; nothing when closed. Raises DbError when the
    // driver refuses (an open transaction, say): the connection then stays open.
    void Close();
    bool Connected() const;
    // The name of the engine on the other end ("PostgreSQL", "MariaDB", "SQLite", "Firebird",
    // ...), as its driver reports it when the connection opens; empty while closed.
    std::string DbmsName() const;
    // The catalogue of the open connection (one that raises DbError while closed).
    Catalog GetCatalog() const;
    // Whether the statements run on the connection have left a transaction open (None while
    // closed); asked between runs.
    db::TransactionState Transaction() const;
    // The server that answered ("host:port", with its role where the engine says); empty
    // when the engine does not tell, or while closed.
    std::string Server() const;
    // Whether the connection was found gone and has not been made again yet.
    bool Lost() const;

    // PostgreSQL: whether standard_conforming_strings was off when the connection opened (a
    // backslash then escapes in every '...' literal); false on other engines.
    bool BackslashEscapesAtConnect() const;
    // The same setting as it stands now, as far as the statements run on the connection tell:
    // the runner of scripts keeps it, so that each script is read as the session now reads it.
    bool BackslashEscapes = false;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    friend class TADOQuery;
    std::string connectionString_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ado
