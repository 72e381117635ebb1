#include "platform/db/Ado.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <optional>

#include "platform/db/AccessFile.h"
#include "platform/db/FileDrivers.h"
#include "platform/db/Firebird.h"
#include "platform/db/Odbc.h"

namespace ado {

namespace {

// Copies the current record's cells into the fields: views into the reader's buffers.
template <typename Cells>
void CopyCells(std::vector<TField>& fields, const Cells& cells, auto setter) noexcept {
    const std::size_t n = std::min(cells.size(), fields.size());
    for (std::size_t i = 0; i < n; ++i) setter(fields[i], cells[i].null, cells[i].data, cells[i].size);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The Firebird database a connection string names through the InterBase ODBC driver, when
// this layer serves that driver itself (no ODBC driver of the name is installed).
struct FirebirdTarget {
    std::string database, user, password;
};

std::optional<FirebirdTarget> FirebirdTargetOf(const std::string& odbcConnectionString) {
    FirebirdTarget target;
    bool interbase = false;
    for (const auto& [keyword, value] : ConnectionAttributes(odbcConnectionString)) {
        if (keyword == "DRIVER")
            interbase = EqualsNoCase(value, fb::kInterBaseDriver);
        else if (keyword == "DATABASE")
            target.database = value;
        else if (keyword == "UID")
            target.user = value;
        else if (keyword == "PWD")
            target.password = value;
    }
    if (!interbase || !fb::Available() || odbc::DriverRegistered(fb::kInterBaseDriver)) return std::nullopt;
    return target;
}

}  // namespace

std::string TStrings::Text() const {
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines_[i];
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// TADOConnection

struct TADOConnection::Impl {
    // A link to the database file under a plain name, for a driver that cannot take the
    // file's own name; declared first, so that it goes after the connection.
    std::unique_ptr<filedb::PlainLink> link;
    odbc::Connection connection;
    std::unique_ptr<fb::Connection> firebird;  // set while a Firebird database is attached
    std::vector<TADOQuery*> queries;           // the queries bound to this connection
    bool backslashAtConnect = false;
};

TADOConnection::TADOConnection() : impl_(std::make_unique<Impl>()) {}

TADOConnection::~TADOConnection() noexcept {
    // Queries still alive lose their statements and their connection; the connection itself
    // is closed by odbc::Connection's destructor.
    for (TADOQuery* q : impl_->queries) q->Detach();
    impl_->queries.clear();
}

void TADOConnection::Open() {
    if (Connected()) return;
    const std::string odbcString = TranslateConnectionString(connectionString_);
    if (const auto target = FirebirdTargetOf(odbcString)) {
        auto firebird = std::make_unique<fb::Connection>();
        firebird->Attach(target->database, target->user, target->password,
                         static_cast<unsigned>(std::max(ConnectionTimeout, 0)));
        impl_->firebird = std::move(firebird);
        return;
    }
    filedb::Prepared prepared = filedb::ForDriver(odbcString);
    if (prepared.driver == filedb::FileDriver::Access && !prepared.file.empty()) {
        // The driver would open any file, and read a short one as if it were whole.
        if (const std::string problem = accessfile::ProblemOf(prepared.file); !problem.empty())
            throw DbError(problem);
    }
    impl_->connection.Connect(odbc::WithClientSemantics(prepared.connectionString),
                              static_cast<unsigned>(std::max(ConnectionTimeout, 0)));
    impl_->link = std::move(prepared.link);
    impl_->backslashAtConnect = BackslashEscapes = odbc::BackslashEscapesInLiterals(impl_->connection);
}

bool TADOConnection::BackslashEscapesAtConnect() const {
    return impl_->backslashAtConnect;
}

void TADOConnection::Close() {
    if (!Connected()) return;
    for (TADOQuery* q : impl_->queries) q->ReleaseNoThrow();
    if (impl_->firebird) {
        impl_->firebird->Detach();
        impl_->firebird.reset();
        return;
    }
    impl_->connection.Disconnect();
    impl_->link.reset();
}

bool TADOConnection::Connected() const {
    return impl_->firebird != nullptr || impl_->connection.connected();
}

std::string TADOConnection::DbmsName() const {
    if (impl_->firebird) return "Firebird";
    return impl_->connection.dbmsName();
}

// ---------------------------------------------------------------------------------------------
// TADOQuery

struct TADOQuery::Impl {
    odbc::Handle stmt;
    odbc::Handle execStmt;  // kept between statements: one allocation for a whole script
    odbc::ResultSet result;
    std::unique_ptr<fb::Cursor> firebird;  // the open result on a Firebird connection
    std::vector<TField> fields;
    bool active = false;

    // The statement inside a driver call, for Cancel from another thread; the mutex keeps
    // a cancel from reaching a statement that has left its call.
    std::mutex callMutex;
    SQLHSTMT running = SQL_NULL_HSTMT;
    fb::Connection* runningFirebird = nullptr;
    std::atomic<bool> cancelRequested{false};
};

// Marks a driver call of the query for its whole length; refuses to start one once a cancel
// has been asked for.
class TADOQuery::Running {
public:
    Running(Impl& impl, SQLHSTMT stmt, fb::Connection* firebird) : impl_(impl) {
        const std::lock_guard<std::mutex> lock(impl_.callMutex);
        if (impl_.cancelRequested) throw DbError(kCancelledText);
        impl_.running = stmt;
        impl_.runningFirebird = firebird;
    }
    ~Running() {
        const std::lock_guard<std::mutex> lock(impl_.callMutex);
        impl_.running = SQL_NULL_HSTMT;
        impl_.runningFirebird = nullptr;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    Impl& impl_;
};

TADOQuery::TADOQuery(TADOConnection& connection) : connection_(&connection), impl_(std::make_unique<Impl>()) {
    connection.impl_->queries.push_back(this);
}

TADOQuery::~TADOQuery() noexcept {
    CloseNoThrow();
    if (connection_) {
        auto& qs = connection_->impl_->queries;
        qs.erase(std::remove(qs.begin(), qs.end(), this), qs.end());
    }
}

void TADOQuery::ReleaseNoThrow() noexcept {
    CloseNoThrow();
    impl_->execStmt.reset();
}

void TADOQuery::Detach() noexcept {
    ReleaseNoThrow();
    connection_ = nullptr;
}

void TADOQuery::CloseNoThrow() noexcept {
    impl_->active = false;
    impl_->fields.clear();
    impl_->result.Reset();
    impl_->stmt.reset();
    impl_->firebird.reset();  // closes the statement and commits its transaction  // closes the cursor and frees the statement
}

bool TADOQuery::Active() const {
    return impl_->active;
}

void TADOQuery::SetActive(bool active) {
    if (!active) {
        CloseNoThrow();
        return;
    }
    if (impl_->active) return;
    if (!connection_) throw DbError("La consulta no tiene conexión.");

    if (fb::Connection* database = connection_->impl_->firebird.get()) {
        {
            const Running running(*impl_, SQL_NULL_HSTMT, database);
            impl_->firebird = std::make_unique<fb::Cursor>(*database, SQL.Text());
        }
        const std::size_t n = impl_->firebird->columnCount();
        impl_->fields.assign(n, TField{});
        for (std::size_t i = 0; i < n; ++i) impl_->fields[i].name_ = impl_->firebird->columnName(i);
        LoadFields();
        impl_->active = true;
        return;
    }

    const odbc::Connection& conn = connection_->impl_->connection;
    if (!conn.connected()) throw DbError("La conexión no está abierta.");
    odbc::Handle stmt = odbc::Allocate(SQL_HANDLE_STMT, conn.dbc());
    {
        const Running running(*impl_, stmt.get(), nullptr);
        odbc::ExecDirect(conn, stmt, SQL.Text());
    }
    SQLSMALLINT columns = 0;
    odbc::Check(SQLNumResultCols(stmt.get(), &columns), stmt, "SQLNumResultCols");
    if (columns <= 0) throw DbError("La consulta no devolvió un conjunto de resultados.");

    impl_->stmt = std::move(stmt);
    try {
        {
            // The first fetch may wait for the server too.
            const Running running(*impl_, impl_->stmt.get(), nullptr);
            impl_->result.Open(impl_->stmt, conn.capabilities());
        }
        const std::size_t n = impl_->result.columnCount();
        impl_->fields.assign(n, TField{});
        for (std::size_t i = 0; i < n; ++i) impl_->fields[i].name_ = impl_->result.columnName(i);
        LoadFields();
        impl_->active = true;
    } catch (...) {
        CloseNoThrow();
        throw;
    }
}

void TADOQuery::ExecSQL() {
    CloseNoThrow();
    if (!connection_) throw DbError("La consulta no tiene conexión.");
    if (fb::Connection* database = connection_->impl_->firebird.get()) {
        const Running running(*impl_, SQL_NULL_HSTMT, database);
        database->Execute(SQL.Text());
        return;
    }
    const odbc::Connection& conn = connection_->impl_->connection;
    if (!conn.connected()) throw DbError("La conexión no está abierta.");
    odbc::Handle& stmt = impl_->execStmt;
    if (!stmt) stmt = odbc::Allocate(SQL_HANDLE_STMT, conn.dbc());
    // The cursor closes on every road, after the call has left the driver; the handle stays
    // for the next statement.
    struct Cierre {
        SQLHSTMT h;
        ~Cierre() { SQLFreeStmt(h, SQL_CLOSE); }
    } cierre{stmt.get()};
    const Running running(*impl_, stmt.get(), nullptr);
    odbc::ExecDirect(conn, stmt, SQL.Text());
    odbc::ConsumeResults(conn, stmt);
}

int TADOQuery::FieldCount() const {
    return static_cast<int>(impl_->fields.size());
}

TField& TADOQuery::Fields(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= impl_->fields.size())
        throw DbError("Índice de campo fuera de rango: " + std::to_string(index));
    return impl_->fields[static_cast<std::size_t>(index)];
}

bool TADOQuery::Eof() const {
    if (!impl_->active) return true;
    return impl_->firebird ? impl_->firebird->eof() : impl_->result.eof();
}

void TADOQuery::Next() {
    if (!impl_->active) throw DbError("La consulta no está abierta.");
    if (impl_->firebird)
        impl_->firebird->Next();
    else
        impl_->result.Next();
    LoadFields();
}

void TADOQuery::Cancel() noexcept {
    const std::lock_guard<std::mutex> lock(impl_->callMutex);
    impl_->cancelRequested = true;
    if (impl_->running != SQL_NULL_HSTMT) SQLCancel(impl_->running);
    if (impl_->runningFirebird) impl_->runningFirebird->Cancel();
}

void TADOQuery::ResetCancel() noexcept {
    impl_->cancelRequested = false;
}

bool TADOQuery::CancelRequested() const noexcept {
    return impl_->cancelRequested;
}

bool TADOQuery::CanCancel() const {
    if (!connection_) return false;
    if (connection_->impl_->firebird) return true;
    return connection_->impl_->connection.capabilities().cancel;
}

void TADOQuery::LoadFields() noexcept {
    const auto set = [](TField& f, bool null, const char* data, std::size_t size) {
        f.null_ = null;
        f.value_ = null ? std::string_view{} : std::string_view(data, size);
    };
    if (impl_->firebird)
        CopyCells(impl_->fields, impl_->firebird->cells(), set);
    else
        CopyCells(impl_->fields, impl_->result.cells(), set);
}

}  // namespace ado
