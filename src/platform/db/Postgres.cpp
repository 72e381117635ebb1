#include "platform/db/Postgres.h"

#include <libpq-fe.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/Odbc.h"
#include "platform/db/Target.h"

namespace pg {

namespace {

// ---------------------------------------------------------------------------------------------
// Where the connection goes: psqlODBC's keywords, from the connection string over the data
// source's section, turned into libpq's keyword/value pairs.

using Params = std::vector<std::pair<std::string, std::string>>;

// psqlODBC's rollback level 1 (the driver rolls the whole transaction back) or 2 (a savepoint
// around each statement), the last digit of "7.4-2"; 0 is the server's own behaviour.
bool SetsItsOwnRollbackLevel(const std::string& protocol) {
    const std::size_t dash = protocol.rfind('-');
    return dash != std::string::npos && dash + 1 < protocol.size() && protocol[dash + 1] != '0';
}

// The settings a psqlODBC connection string and its data source give, by libpq keyword; the
// statements the driver runs at connect (ConnSettings). False when the string is not for
// psqlODBC or sets a rollback level of its own.
struct Settings {
    Params params;
    std::string connSettings;
};

std::optional<Settings> SettingsOf(const db::Target& to, unsigned timeoutSeconds) {
    // Each libpq keyword with the psqlODBC keywords that set it, the first spelling winning.
    struct Key {
        const char* libpq;
        std::vector<const char*> odbc;
    };
    static const Key kKeys[] = {
        {"host", {"SERVERNAME", "SERVER"}},
        {"port", {"PORT"}},
        {"dbname", {"DATABASE"}},
        {"user", {"UID", "USERNAME", "USER"}},
        {"password", {"PWD", "PASSWORD"}},
        {"sslmode", {"SSLMODE"}},
        // Which of the servers of a host list is wanted: read-write, read-only, primary,
        // standby, prefer-standby or any (libpq checks the value).
        {"target_session_attrs", {"TARGETSESSIONATTRS", "TARGET_SESSION_ATTRS"}},
    };
    // The string's keywords over the data source's section (see db::Target).
    const auto lookup = [&to](const char* keyword) -> std::optional<std::string> {
        if (const std::string* v = to.Find(keyword)) return *v;
        return {};
    };

    if (!to.LibraryHas("psqlodbc")) return {};
    for (const char* keyword : {"PROTOCOL", "A1"})
        if (const auto protocol = lookup(keyword); protocol && SetsItsOwnRollbackLevel(*protocol)) return {};

    Settings target;
    Params& p = target.params;
    // libpq options the data source gives as they stand (psqlODBC's Pqopt, "key=value ...");
    // the keywords below win over them.
    if (const auto pqopt = lookup("PQOPT"); pqopt && !pqopt->empty()) {
        char* error = nullptr;
        PQconninfoOption* options = PQconninfoParse(pqopt->c_str(), &error);
        if (!options) {
            const std::string text = error ? error : "";
            PQfreemem(error);
            throw db::DbError("Las opciones de libpq (Pqopt) de la conexión no son válidas: " + text);
        }
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (o->val) p.emplace_back(o->keyword, o->val);
        PQconninfoFree(options);
    }
    for (const Key& key : kKeys) {
        for (const char* keyword : key.odbc) {
            if (auto value = lookup(keyword); value && !value->empty()) {
                p.emplace_back(key.libpq, *value);
                break;
            }
        }
    }
    // A data source marked read-only: every transaction of the session is.
    if (const auto readOnly = lookup("READONLY"); readOnly && *readOnly == "1")
        p.emplace_back("options", "-c default_transaction_read_only=on");
    if (timeoutSeconds > 0) p.emplace_back("connect_timeout", std::to_string(timeoutSeconds));
    // The program reads and writes UTF-8, as psqlODBC's Unicode driver does.
    p.emplace_back("client_encoding", "UTF8");
    target.connSettings = lookup("CONNSETTINGS").value_or("");
    return target;
}

// ---------------------------------------------------------------------------------------------
// Errors

std::string TrimEnd(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// A connection that did not open: libpq gives no SQLSTATE, so a refused password is told
// by what libpq says.
db::DbError ConnectError(PGconn* conn) {
    const std::string text = conn ? TrimEnd(PQerrorMessage(conn)) : "No hay memoria para la conexión.";
    std::string state = "08001";
    if (text.find("password authentication failed") != std::string::npos)
        state = "28P01";
    else if ((conn && PQconnectionNeedsPassword(conn)) ||
             text.find("no password supplied") != std::string::npos)
        state = "28000";
    return db::DbError(text, state, 0, "PQconnectdbParams");
}

// A statement's error as psql writes it ("ERROR:  ...", DETAIL, HINT, CONTEXT), with the
// place the server gives as "at character N" (counted from 1 in the statement's text).
db::DbError ResultError(const PGresult* result, PGconn* conn, const char* call) {
    const auto field = [result](int code) -> std::string {
        const char* v = result ? PQresultErrorField(result, code) : nullptr;
        return v ? v : "";
    };
    const std::string primary = field(PG_DIAG_MESSAGE_PRIMARY);
    std::string text;
    if (primary.empty()) {
        text = TrimEnd(result ? PQresultErrorMessage(result) : "");
        if (text.empty() && conn) text = TrimEnd(PQerrorMessage(conn));
        if (text.empty()) text = "El servidor PostgreSQL no dio detalles del error.";
    } else {
        const std::string severity = field(PG_DIAG_SEVERITY);
        text = (severity.empty() ? "ERROR" : severity) + ":  " + primary;
        if (const std::string position = field(PG_DIAG_STATEMENT_POSITION); !position.empty())
            text += " at character " + position;
        for (const auto& [code, label] :
             {std::pair{PG_DIAG_MESSAGE_DETAIL, "DETAIL"}, std::pair{PG_DIAG_MESSAGE_HINT, "HINT"},
              std::pair{PG_DIAG_CONTEXT, "CONTEXT"}}) {
            if (const std::string v = field(code); !v.empty()) text += std::string("\n") + label + ":  " + v;
        }
    }
    std::string state = field(PG_DIAG_SQLSTATE);
    if (state.empty() && conn && PQstatus(conn) == CONNECTION_BAD) state = "08006";
    return db::DbError(text, state, 0, call);
}

// ---------------------------------------------------------------------------------------------
// Results

struct ResultDeleter {
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

bool IsError(const PGresult* r) {
    const ExecStatusType s = PQresultStatus(r);
    return s == PGRES_FATAL_ERROR || s == PGRES_BAD_RESPONSE || s == PGRES_NONFATAL_ERROR;
}

// The next result of the query on the connection, or null after the last. COPY's data has
// no place here: COPY ... TO STDOUT is read through, COPY ... FROM STDIN is ended at once
// with a message (the server then fails the statement with it), so that the connection never
// waits for data that cannot come.
Result GetResult(PGconn* conn) {
    for (;;) {
        Result r{PQgetResult(conn)};
        if (!r) return r;
        const ExecStatusType status = PQresultStatus(r.get());
        if (status == PGRES_COPY_IN) {
            PQputCopyEnd(conn,
                         "COPY FROM STDIN no está disponible: los datos no pueden venir de este programa");
        } else if (status == PGRES_COPY_OUT) {
            char* data = nullptr;
            while (PQgetCopyData(conn, &data, 0) > 0) PQfreemem(data);
        } else {
            return r;
        }
    }
}

class PgCursor;

// The connection a statement runs on, shared by the engine, its statements and their cursors.
// libpq allows one query at a time on a connection: `mutex` is held for every exchange, and a
// cursor still receiving its rows (`streaming`) reads the rest of them before another query
// is sent.
struct Link {
    PGconn* conn = nullptr;
    PGcancel* cancel = nullptr;
    std::mutex mutex;
    PgCursor* streaming = nullptr;
    // Whether a transaction was open when the query on the link was sent; and whether a call
    // found the connection gone (nothing is sent on it until the engine connects again).
    bool inTransaction = false;
    std::atomic<bool> lost{false};

    std::mutex serverMutex;  // guards `server`, read by the window while a query may run
    std::string server;      // the server that answered, "host:port (role)"

    ~Link() { Finish(); }
    void Finish() noexcept {
        if (cancel) PQfreeCancel(cancel);
        cancel = nullptr;
        if (conn) PQfinish(conn);
        conn = nullptr;
    }
};

// Where the link is connected: libpq's host and port, and the role the server reports (a
// standby says in_hot_standby = on, and off once it is promoted). The link's mutex is held.
void Describe(Link& link) {
    std::string text;
    if (link.conn && PQstatus(link.conn) == CONNECTION_OK) {
        text = std::string(PQhost(link.conn)) + ":" + PQport(link.conn);
        if (const char* standby = PQparameterStatus(link.conn, "in_hot_standby"))
            text += std::string(standby) == "on" ? " (standby)" : " (primario)";
    }
    const std::lock_guard lock(link.serverMutex);
    link.server = std::move(text);
}

// The error of a call on the link as it reaches the caller: when the call found the
// connection gone, the link is marked lost and the error says so (the link's mutex held).
db::DbError Checked(Link& link, const db::DbError& error) {
    if (!link.conn || PQstatus(link.conn) != CONNECTION_BAD) return error;
    link.lost = true;
    return db::DbError(db::LostConnectionText(error.what(), link.inTransaction),
                       error.sqlState().empty() ? "08006" : error.sqlState(), error.nativeError(),
                       error.call());
}

// One value of a row of a result.
db::Cell CellOf(const PGresult* r, int row, int column) {
    if (PQgetisnull(r, row, column)) return db::Cell{};
    return db::Cell{PQgetvalue(r, row, column), static_cast<std::size_t>(PQgetlength(r, row, column)), false};
}

// Reads every result left of the query on the connection (the mutex held), so that it is
// ready for the next one; the first error met is raised once they are read.
void DrainAfter(Link& link, std::optional<db::DbError> error) {
    while (Result r = GetResult(link.conn)) {
        if (IsError(r.get()) && !error) error = ResultError(r.get(), link.conn, "PQgetResult");
    }
    if (error) throw *error;
}

// A result set read one row at a time in libpq's single-row mode: memory holds one row, not
// the result. When another query needs the connection before the cursor has read its rows,
// the rest is received into the cursor first.
class PgCursor : public db::Cursor {
public:
    // Stands on `first`: the query's first row (the link's mutex held, the rest of the
    // query still to come), or the end of a result without rows (the query read through).
    PgCursor(std::shared_ptr<Link> link, Result first) : link_(std::move(link)) {
        const int n = PQnfields(first.get());
        for (int i = 0; i < n; ++i) names_.emplace_back(PQfname(first.get(), i));
        cells_.assign(names_.size(), db::Cell{});
        if (PQresultStatus(first.get()) == PGRES_SINGLE_TUPLE) {
            link_->streaming = this;
            Take(std::move(first));
        } else {
            eof_ = true;
        }
    }

    ~PgCursor() override {
        try {
            const std::lock_guard lock(link_->mutex);
            if (link_->streaming == this) {
                link_->streaming = nullptr;
                // A result left half read is stopped on the server, as psql stops one on
                // Ctrl+C, rather than received to its end (it may have no end in sight).
                if (link_->conn && link_->cancel) {
                    char error[256];
                    PQcancel(link_->cancel, error, sizeof error);
                }
                if (link_->conn) DrainAfter(*link_, std::nullopt);
            }
        } catch (...) {
            // The query's later errors (the cancel's among them) do not matter to a cursor
            // that goes.
        }
    }

    std::size_t columnCount() const override { return names_.size(); }
    const std::string& columnName(std::size_t i) const override { return names_.at(i); }
    bool eof() const override { return eof_; }
    const std::vector<db::Cell>& cells() const override { return cells_; }

    void Next() override {
        try {
            NextRow();
        } catch (const db::DbError& error) {
            const std::lock_guard lock(link_->mutex);
            throw Checked(*link_, error);
        }
    }

    // Receives every result left of the query into the cursor (the link's mutex held), so
    // that another query may be sent.
    void ReceiveRest() {
        while (Result r = GetResult(link_->conn)) pending_.push_back(std::move(r));
        link_->streaming = nullptr;
    }

private:
    void NextRow() {
        if (eof_) return;
        Result r = NextResult();
        if (!r) {
            eof_ = true;
            return;
        }
        switch (PQresultStatus(r.get())) {
            case PGRES_SINGLE_TUPLE:
                Take(std::move(r));
                return;
            case PGRES_TUPLES_OK:
                // The end of the result: the rest of the query is read, its errors raised.
                eof_ = true;
                FinishQuery(std::nullopt);
                return;
            default:
                eof_ = true;
                FinishQuery(IsError(r.get())
                                ? std::optional(ResultError(r.get(), ConnOrNull(), "PQgetResult"))
                                : std::nullopt);
                return;
        }
    }

    PGconn* ConnOrNull() const { return link_->conn; }

    void Take(Result row) {
        for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i] = CellOf(row.get(), 0, static_cast<int>(i));
        row_ = std::move(row);  // the previous row goes after its cells were replaced
    }

    // pending_ is filled by another statement's thread with the link's mutex held: it is read
    // with the mutex held too.
    Result NextResult() {
        const std::lock_guard lock(link_->mutex);
        if (!pending_.empty()) {
            Result r = std::move(pending_.front());
            pending_.pop_front();
            return r;
        }
        if (link_->streaming != this || !link_->conn) return nullptr;
        Result r = GetResult(link_->conn);
        if (!r) link_->streaming = nullptr;
        return r;
    }

    // Reads what is left of the query after the cursor's result; raises the first error.
    void FinishQuery(std::optional<db::DbError> error) {
        const std::lock_guard lock(link_->mutex);
        while (!pending_.empty()) {
            if (IsError(pending_.front().get()) && !error)
                error = ResultError(pending_.front().get(), nullptr, "PQgetResult");
            pending_.pop_front();
        }
        if (link_->streaming == this) {
            link_->streaming = nullptr;
            if (link_->conn) DrainAfter(*link_, std::move(error));
        } else if (error) {
            throw *error;
        }
    }

    std::shared_ptr<Link> link_;
    std::vector<std::string> names_;
    std::vector<db::Cell> cells_;
    Result row_;                  // the current row
    std::deque<Result> pending_;  // received for the cursor while another query needed the link
    bool eof_ = false;
};

class PgStatement : public db::Statement {
public:
    explicit PgStatement(std::shared_ptr<Link> link) : link_(std::move(link)) {}

    // Each call holds the link's mutex for its whole length, its mark inside it: while the
    // engine closes the link (under that mutex) no call is marked, so no Cancel reaches it.
    long long Execute(const std::string& sql) override {
        const std::lock_guard lock(link_->mutex);
        return Call([&] {
            Send(sql);
            return ReadThrough(nullptr);
        });
    }

    db::Outcome Run(const std::string& sql) override {
        const std::lock_guard lock(link_->mutex);
        return Call([&]() -> db::Outcome {
            Send(sql);
            Result first = GetResult(link_->conn);
            const ExecStatusType status = first ? PQresultStatus(first.get()) : PGRES_EMPTY_QUERY;
            if ((status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) && PQnfields(first.get()) > 0) {
                // A result without rows: the rest of the query is read now, its errors raised.
                if (status == PGRES_TUPLES_OK) DrainAfter(*link_, std::nullopt);
                return {std::make_unique<PgCursor>(link_, std::move(first)), -1};
            }
            return {nullptr, ReadThrough(std::move(first))};
        });
    }

    std::unique_ptr<db::Cursor> Open(const std::string& sql) override {
        const std::lock_guard lock(link_->mutex);
        return Call([&]() -> std::unique_ptr<db::Cursor> {
            Send(sql);
            Result first = GetResult(link_->conn);
            if (!first) throw db::DbError("La consulta no devolvió un conjunto de resultados.");
            const ExecStatusType status = PQresultStatus(first.get());
            if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
                std::optional<db::DbError> error;
                if (IsError(first.get())) error = ResultError(first.get(), link_->conn, "PQgetResult");
                DrainAfter(*link_, std::move(error));
                throw db::DbError("La consulta no devolvió un conjunto de resultados.");
            }
            // A result without rows: the rest of the query is read now, its errors raised.
            if (status == PGRES_TUPLES_OK) DrainAfter(*link_, std::nullopt);
            return std::make_unique<PgCursor>(link_, std::move(first));
        });
    }

    void Cancel() noexcept override {
        running_.IfRunning([this](bool) {
            if (!link_->cancel) return;
            char error[256];
            PQcancel(link_->cancel, error, sizeof error);
        });
    }

private:
    // One call on the link (its mutex held), marked for Cancel: a connection found gone is
    // reported as such, and the role the server reports afterwards is kept (a standby promoted
    // meanwhile says so).
    template <class F>
    auto Call(F&& call) -> std::invoke_result_t<F&> {
        try {
            auto result = running_.Run(true, call);
            Describe(*link_);
            return result;
        } catch (const db::DbError& error) {
            throw Checked(*link_, error);
        }
    }

    // Reads every result of the query (the link's mutex held), from `first` when it has been
    // received already; the first result's count is the statement's (a row count for a query,
    // whose rows are dropped here one at a time). The first error is raised once all are read.
    long long ReadThrough(Result first) {
        long long count = -1, rows = 0;
        bool counted = false;
        std::optional<db::DbError> error;
        const auto take = [&](const Result& r) {
            const ExecStatusType status = PQresultStatus(r.get());
            if (IsError(r.get())) {
                if (!error) error = ResultError(r.get(), link_->conn, "PQgetResult");
                counted = true;
            } else if (status == PGRES_SINGLE_TUPLE) {
                if (!counted) ++rows;
            } else if (!counted) {
                const std::string tuples = PQcmdTuples(r.get());
                count = !tuples.empty() ? std::stoll(tuples) : status == PGRES_TUPLES_OK ? rows : -1;
                counted = true;
            }
        };
        if (first) take(first);
        while (Result r = GetResult(link_->conn)) take(r);
        if (error) throw *error;
        return count;
    }

    // Sends the text as it stands (the simple query protocol), its rows to come one at a time.
    // The link's mutex is held.
    void Send(const std::string& sql) {
        if (!link_->conn) throw db::DbError("La conexión no está abierta.");
        if (link_->lost) throw db::DbError("No hay conexión con el servidor.", "08003");
        if (sql.find('\0') != std::string::npos)
            throw db::DbError("El texto SQL tiene un carácter nulo, que PostgreSQL no admite.");
        if (link_->streaming) link_->streaming->ReceiveRest();
        const PGTransactionStatusType transaction = PQtransactionStatus(link_->conn);
        link_->inTransaction = transaction == PQTRANS_INTRANS || transaction == PQTRANS_INERROR;
        if (!PQsendQuery(link_->conn, sql.c_str())) throw ResultError(nullptr, link_->conn, "PQsendQuery");
        PQsetSingleRowMode(link_->conn);
    }

    std::shared_ptr<Link> link_;
    // Whether the statement is inside a call on the link, for Cancel.
    db::RunningCall<bool> running_;
};

// ---------------------------------------------------------------------------------------------
// The engine

PGconn* Connect(const Params& params) {
    std::vector<const char*> keywords, values;
    for (const auto& [k, v] : params) {
        keywords.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname 0: a database name is only a name, never read as connection settings.
    PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        db::DbError error = ConnectError(conn);
        if (conn) PQfinish(conn);
        throw error;
    }
    // Notices (RAISE NOTICE, "table does not exist, skipping") are not errors: they are dropped.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return conn;
}

// A query of the catalogue, its values as text; parameters go apart from the text.
Result CatalogQuery(PGconn* conn, const char* sql, const std::vector<std::string>& args) {
    std::vector<const char*> values;
    for (const std::string& a : args) values.push_back(a.c_str());
    Result r{PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                          nullptr, 0)};
    if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) throw ResultError(r.get(), conn, "PQexecParams");
    return r;
}

// The schemas that hold the user's objects: not the server's own, nor those of TOAST or of
// other sessions' temporary tables.
#define USER_SCHEMA                                                                               \
    "n.nspname not in ('pg_catalog', 'information_schema') and n.nspname not like 'pg\\_toast%' " \
    "and n.nspname not like 'pg\\_temp\\_%'"
// The table or view named $2 in schema $1, or without a schema the one the search path finds
// first, as the common table t (its oid).
#define TABLE_BY_NAME                                           \
    "with t as (select c.oid from pg_catalog.pg_class c "       \
    "join pg_catalog.pg_namespace n on n.oid = c.relnamespace " \
    "where c.relname = $2 and ($1 = '' or n.nspname = $1) "     \
    "and c.relkind in ('r', 'p', 'f', 'v', 'm') "               \
    "order by pg_catalog.pg_table_is_visible(c.oid) desc, n.nspname limit 1) "

class PgEngine : public db::Engine {
public:
    explicit PgEngine(Settings target)
        : params_(std::move(target.params)),
          connSettings_(std::move(target.connSettings)),
          link_(std::make_shared<Link>()) {
        link_->conn = Connect(params_);
        RunConnSettings(link_->conn);
        const char* scs = PQparameterStatus(link_->conn, "standard_conforming_strings");
        backslashEscapes_ = scs && std::string(scs) == "off";
        link_->cancel = PQgetCancel(link_->conn);
        Describe(*link_);
    }

    std::string Server() const override {
        const std::lock_guard lock(link_->serverMutex);
        return link_->server;
    }
    bool Lost() const override { return link_->lost; }

    // As psql resets a lost connection: a new one from the same parameters, so libpq walks the
    // host list again and takes the first server that is what the data source wants. No call
    // is marked meanwhile (each holds the link's mutex), so no Cancel reaches the old one.
    void Reconnect() override {
        PGconn* fresh = Connect(params_);
        try {
            RunConnSettings(fresh);
        } catch (...) {
            PQfinish(fresh);
            throw;
        }
        const std::lock_guard lock(link_->mutex);
        // A cursor still streaming from the old connection has lost the rest of its rows.
        link_->streaming = nullptr;
        link_->Finish();
        link_->conn = fresh;
        link_->cancel = PQgetCancel(fresh);
        link_->inTransaction = false;
        link_->lost = false;
        Describe(*link_);
    }

    ~PgEngine() override { CloseEngine(); }

    std::string Name() const override { return "PostgreSQL"; }
    bool CanCancel() const override { return true; }
    bool BackslashEscapesAtConnect() const override { return backslashEscapes_; }
    std::unique_ptr<db::Statement> NewStatement() override { return std::make_unique<PgStatement>(link_); }
    // libpq keeps the state the server reported with its last answer; a result still being
    // read (PQTRANS_ACTIVE) tells nothing yet.
    db::TransactionState Transaction() const override {
        if (!link_->conn) return db::TransactionState::None;
        switch (PQtransactionStatus(link_->conn)) {
            case PQTRANS_INTRANS:
                return db::TransactionState::Open;
            case PQTRANS_INERROR:
                return db::TransactionState::Failed;
            default:
                return db::TransactionState::None;
        }
    }

protected:
    void CloseEngine() override {
        {
            const std::lock_guard lock(link_->mutex);
            if (link_->streaming) link_->streaming->ReceiveRest();
            link_->Finish();
        }
        const std::lock_guard lock(catalogMutex_);
        if (catalog_) PQfinish(catalog_);
        catalog_ = nullptr;
    }

    std::vector<db::CatalogTable> ReadTables() override {
        const std::lock_guard lock(catalogMutex_);
        Result r = Catalog(
            "select n.nspname, c.relname, c.relkind in ('v', 'm') "
            "from pg_catalog.pg_class c "
            "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
            "where c.relkind in ('r', 'p', 'f', 'v', 'm') "
            "and n.nspname not in ('pg_catalog', 'information_schema') "
            "and n.nspname not like 'pg\\_toast%' and n.nspname not like 'pg\\_temp\\_%' "
            "order by 1, 2",
            {});
        std::vector<db::CatalogTable> tables;
        const int n = PQntuples(r.get());
        tables.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            tables.push_back(
                {PQgetvalue(r.get(), i, 0), PQgetvalue(r.get(), i, 1), *PQgetvalue(r.get(), i, 2) == 't'});
        return tables;
    }

    std::vector<db::CatalogColumn> ReadColumns(const std::string& schema, const std::string& table) override {
        const std::lock_guard lock(catalogMutex_);
        // Without a schema, the table the search path finds first, else the first by schema.
        Result r = Catalog(
            "with t as (select c.oid from pg_catalog.pg_class c "
            "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
            "where c.relname = $2 and ($1 = '' or n.nspname = $1) "
            "and c.relkind in ('r', 'p', 'f', 'v', 'm') "
            "order by pg_catalog.pg_table_is_visible(c.oid) desc, n.nspname limit 1) "
            "select a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod) "
            "from pg_catalog.pg_attribute a join t on a.attrelid = t.oid "
            "where a.attnum > 0 and not a.attisdropped order by a.attnum",
            {schema, table});
        std::vector<db::CatalogColumn> columns;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            columns.push_back({PQgetvalue(r.get(), i, 0), PQgetvalue(r.get(), i, 1)});
        return columns;
    }

    std::vector<db::SchemaObject> ReadObjects() override {
        const std::lock_guard lock(catalogMutex_);
        // Routines that belong to an extension are the extension's, not the user's.
        Result r = CatalogQuery(
            CatalogConnection(),
            "select n.nspname, c.relname, case when c.relkind in ('v', 'm') then 'v' "
            "when c.relkind = 'S' then 's' else 't' end, '', '' "
            "from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
            "where c.relkind in ('r', 'p', 'f', 'v', 'm', 'S') and " USER_SCHEMA
            " union all "
            "select n.nspname, p.proname, 'r', '', p.oid::text "
            "from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on n.oid = p.pronamespace "
            "where p.prokind in ('f', 'p') and " USER_SCHEMA
            " and not exists (select 1 from pg_catalog.pg_depend d where d.classid = "
            "'pg_catalog.pg_proc'::regclass "
            "and d.objid = p.oid and d.deptype = 'e') "
            "union all "
            "select n.nspname, t.tgname, 'g', c.relname, t.oid::text "
            "from pg_catalog.pg_trigger t join pg_catalog.pg_class c on c.oid = t.tgrelid "
            "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
            "where not t.tgisinternal and " USER_SCHEMA " order by 1, 2",
            {});
        std::vector<db::SchemaObject> objects;
        const int n = PQntuples(r.get());
        objects.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            db::SchemaObject o;
            o.schema = PQgetvalue(r.get(), i, 0);
            o.name = PQgetvalue(r.get(), i, 1);
            o.kind = db::KindOfLetter(*PQgetvalue(r.get(), i, 2));
            o.table = PQgetvalue(r.get(), i, 3);
            o.id = PQgetvalue(r.get(), i, 4);
            objects.push_back(std::move(o));
        }
        return objects;
    }

    db::TableDetail ReadDetail(const std::string& schema, const std::string& table) override {
        const std::lock_guard lock(catalogMutex_);
        PGconn* conn = CatalogConnection();
        db::TableDetail detail;
        Result columns = CatalogQuery(
            conn,
            TABLE_BY_NAME
            "select a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), not a.attnotnull, "
            "coalesce((select k.n from pg_catalog.pg_index i, unnest(i.indkey::int2[]) with ordinality "
            "k(att, n) "
            "where i.indrelid = t.oid and i.indisprimary and k.att = a.attnum), 0) "
            "from pg_catalog.pg_attribute a join t on a.attrelid = t.oid "
            "where a.attnum > 0 and not a.attisdropped order by a.attnum",
            {schema, table});
        for (int i = 0; i < PQntuples(columns.get()); ++i)
            detail.columns.push_back({PQgetvalue(columns.get(), i, 0), PQgetvalue(columns.get(), i, 1),
                                      *PQgetvalue(columns.get(), i, 2) == 't',
                                      std::atoi(PQgetvalue(columns.get(), i, 3))});
        // Each key column or expression of an index as the server writes it, apart by a unit
        // separator (an expression may hold commas).
        Result indexes =
            CatalogQuery(conn,
                         TABLE_BY_NAME
                         "select ic.relname, i.indisunique, (select "
                         "string_agg(pg_catalog.pg_get_indexdef(i.indexrelid, k, true), "
                         "E'\\x1f' order by k) from generate_series(1, i.indnkeyatts) k) "
                         "from pg_catalog.pg_index i join t on i.indrelid = t.oid "
                         "join pg_catalog.pg_class ic on ic.oid = i.indexrelid order by ic.relname",
                         {schema, table});
        for (int i = 0; i < PQntuples(indexes.get()); ++i) {
            db::SchemaIndex index{
                PQgetvalue(indexes.get(), i, 0), *PQgetvalue(indexes.get(), i, 1) == 't', {}};
            const std::string keys = PQgetvalue(indexes.get(), i, 2);
            for (std::size_t at = 0; at <= keys.size() && !keys.empty();) {
                const std::size_t end = std::min(keys.find('\x1f', at), keys.size());
                index.columns.push_back(keys.substr(at, end - at));
                at = end + 1;
            }
            detail.indexes.push_back(std::move(index));
        }
        return detail;
    }

    // The server's own text for views, routines and triggers; a sequence's and a table's made
    // from the catalogue (columns with their defaults, constraints, then the indexes that no
    // constraint made).
    std::string ReadDefinition(const db::SchemaObject& object) override {
        const std::lock_guard lock(catalogMutex_);
        PGconn* conn = CatalogConnection();
        const char* sql = nullptr;
        // Routines and triggers by their oid, the rest by schema and name.
        std::vector<std::string> args{object.schema, object.name};
        const std::vector<std::string> byId{object.id.empty() ? std::string("0") : object.id};
        switch (object.kind) {
            case db::ObjectKind::Routine:
                sql = "select pg_catalog.pg_get_functiondef($1::oid)";
                args = byId;
                break;
            case db::ObjectKind::Trigger:
                sql = "select pg_catalog.pg_get_triggerdef($1::oid, true) || ';'";
                args = byId;
                break;
            case db::ObjectKind::Sequence:
                sql =
                    "select format('CREATE SEQUENCE %I.%I AS %s INCREMENT BY %s MINVALUE %s MAXVALUE %s "
                    "START WITH %s CACHE %s%s;', schemaname, sequencename, data_type, increment_by, "
                    "min_value, max_value, start_value, cache_size, case when cycle then ' CYCLE' else '' "
                    "end) "
                    "from pg_catalog.pg_sequences where ($1 = '' or schemaname = $1) and sequencename = $2 "
                    "limit 1";
                break;
            case db::ObjectKind::View:
                sql = TABLE_BY_NAME
                    "select 'CREATE ' || case when c.relkind = 'm' then 'MATERIALIZED ' else '' end || 'VIEW "
                    "' "
                    "|| pg_catalog.quote_ident(n.nspname) || '.' || pg_catalog.quote_ident(c.relname) || ' "
                    "AS' "
                    "|| E'\\n' || pg_catalog.pg_get_viewdef(c.oid, true) "
                    "from t join pg_catalog.pg_class c on c.oid = t.oid "
                    "join pg_catalog.pg_namespace n on n.oid = c.relnamespace";
                break;
            case db::ObjectKind::Table:
                sql = TABLE_BY_NAME
                    "select 'CREATE TABLE ' || pg_catalog.quote_ident(n.nspname) || '.' "
                    "|| pg_catalog.quote_ident(c.relname) || ' (' || E'\\n    ' || array_to_string("
                    "array(select pg_catalog.quote_ident(a.attname) || ' ' || "
                    "pg_catalog.format_type(a.atttypid, a.atttypmod) "
                    "|| case a.attidentity when 'a' then ' GENERATED ALWAYS AS IDENTITY' "
                    "when 'd' then ' GENERATED BY DEFAULT AS IDENTITY' else '' end "
                    "|| case when a.attgenerated = 's' then ' GENERATED ALWAYS AS (' || "
                    "pg_catalog.pg_get_expr(d.adbin, d.adrelid) || ') STORED' "
                    "else coalesce(' DEFAULT ' || pg_catalog.pg_get_expr(d.adbin, d.adrelid), '') end "
                    "|| case when a.attnotnull then ' NOT NULL' else '' end "
                    "from pg_catalog.pg_attribute a left join pg_catalog.pg_attrdef d "
                    "on d.adrelid = a.attrelid and d.adnum = a.attnum "
                    "where a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped order by a.attnum) "
                    "|| array(select 'CONSTRAINT ' || pg_catalog.quote_ident(k.conname) || ' ' || "
                    "pg_catalog.pg_get_constraintdef(k.oid, true) from pg_catalog.pg_constraint k "
                    "where k.conrelid = c.oid order by k.contype desc, k.conname), E',\\n    ') || E'\\n);' "
                    "|| coalesce(E'\\n' || (select string_agg(pg_catalog.pg_get_indexdef(i.indexrelid) || "
                    "';', "
                    "E'\\n' order by i.indexrelid) from pg_catalog.pg_index i where i.indrelid = c.oid "
                    "and not exists (select 1 from pg_catalog.pg_constraint k where k.conindid = "
                    "i.indexrelid)), '') "
                    "from t join pg_catalog.pg_class c on c.oid = t.oid "
                    "join pg_catalog.pg_namespace n on n.oid = c.relnamespace";
                break;
        }
        Result r = CatalogQuery(conn, sql, args);
        if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0))
            throw db::DbError("No existe el objeto " + object.name + ".");
        return PQgetvalue(r.get(), 0, 0);
    }

private:
    // The catalogue is read on a connection of its own (opened at the first read), so that
    // it may run on another thread beside the statements' queries. catalogMutex_ is held.
    PGconn* CatalogConnection() {
        if (catalog_ && PQstatus(catalog_) != CONNECTION_OK) {
            PQfinish(catalog_);
            catalog_ = nullptr;
        }
        if (!catalog_) catalog_ = Connect(params_);
        return catalog_;
    }

    // A query of the catalogue on its connection; one that finds the connection gone (the
    // server went away since the last read) is sent once more on a new one.
    Result Catalog(const char* sql, const std::vector<std::string>& args) {
        try {
            return CatalogQuery(CatalogConnection(), sql, args);
        } catch (const db::DbError&) {
            if (!catalog_ || PQstatus(catalog_) != CONNECTION_BAD) throw;
        }
        return CatalogQuery(CatalogConnection(), sql, args);
    }

    // The statements the data source runs at connect, as psqlODBC runs them.
    void RunConnSettings(PGconn* conn) {
        if (connSettings_.empty()) return;
        Result r{PQexec(conn, connSettings_.c_str())};
        if (!r || IsError(r.get())) throw ResultError(r.get(), conn, "PQexec");
    }

    Params params_;  // kept for the catalogue's connection and for connecting again
    std::string connSettings_;
    std::shared_ptr<Link> link_;
    bool backslashEscapes_ = false;
    std::mutex catalogMutex_;
    PGconn* catalog_ = nullptr;
};

}  // namespace

std::unique_ptr<db::Engine> OpenIfPostgres(const db::Target& to, unsigned timeoutSeconds) {
    std::optional<Settings> target = SettingsOf(to, timeoutSeconds);
    if (!target) return nullptr;
    return std::make_unique<PgEngine>(std::move(*target));
}

}  // namespace pg
