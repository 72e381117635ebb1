/*
 * Thin objects over an engine: a connection holds it, queries run statements on it and show rows
 * as fields, and catalogues share it for reading. Opening or running goes through ReconnectIfLost,
 * then the lazily made statement, then the engine call under a Running mark; a result goes to
 * Activate and LoadFields, an error to AfterFailure. Connection and queries point at each other: a
 * query lists itself on construction, and closing or destroying the connection releases the
 * queries before the engine. Cancel is the entry meant for another thread, so its state is the
 * atomic flag and the running mark.
 */
#include "platform/db/Ado.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/db/Engine.h"

namespace ado {

// An empty line still gets its break: the lines "a", "" and "b" give "a\n\nb". An empty list gives
// empty text.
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
    // Shared with the catalogues handed out, which may be read on another thread.
    std::shared_ptr<db::Engine> engine;
    // Not owned. A query adds itself in its constructor and removes itself in its destructor, so
    // no pointer here outlives its query.
    std::vector<TADOQuery*> queries;  // the queries bound to this connection
    bool backslashAtConnect = false;
};

TADOConnection::TADOConnection() : impl_(std::make_unique<Impl>()) {}

TADOConnection::~TADOConnection() noexcept {
    // Queries still alive lose their statements and their connection; the engine closes its
    // connection as it goes.
    for (TADOQuery* q : impl_->queries) q->Detach();
    impl_->queries.clear();
}

void TADOConnection::Open() {
    if (Connected()) return;
    // A negative timeout counts as 0: cast directly, -1 would become a huge unsigned wait. If the
    // engine's Open raises, the assignment doesn't happen and the connection stays closed.
    impl_->engine = db::Engine::Open(TranslateConnectionString(connectionString_),
                                     static_cast<unsigned>(std::max(ConnectionTimeout, 0)));
    // Both values start from the same reading on each open. Afterwards only BackslashEscapes is
    // meant to follow the session; backslashAtConnect keeps the initial state.
    impl_->backslashAtConnect = BackslashEscapes = impl_->engine->BackslashEscapesAtConnect();
}

bool TADOConnection::BackslashEscapesAtConnect() const {
    return impl_->backslashAtConnect;
}

void TADOConnection::Close() {
    if (!Connected()) return;
    // Results and statements go before the connection they were made on. If the engine then
    // refuses to close, the queries are already closed, but they stay bound and make a new
    // statement on their next use.
    for (TADOQuery* q : impl_->queries) q->ReleaseNoThrow();
    impl_->engine->Close();
    // Reached only when Close did not raise, so a refused close leaves Connected() true.
    // Catalogues handed out earlier keep the engine object alive, though its connection is closed.
    impl_->engine.reset();
}

bool TADOConnection::Connected() const {
    return impl_->engine != nullptr;
}

std::string TADOConnection::DbmsName() const {
    return impl_->engine ? impl_->engine->Name() : std::string();
}

db::TransactionState TADOConnection::Transaction() const {
    return impl_->engine ? impl_->engine->Transaction() : db::TransactionState::None;
}

std::string TADOConnection::Server() const {
    return impl_->engine ? impl_->engine->Server() : std::string();
}

bool TADOConnection::Lost() const {
    return impl_->engine && impl_->engine->Lost();
}

// The catalogue gets its own share of the engine, so it can be read without touching this object.
// Taken from a closed connection it holds a null engine, and its reading methods raise DbError.
Catalog TADOConnection::GetCatalog() const {
    return Catalog(impl_->engine);
}

std::vector<db::CatalogTable> Catalog::Tables() const {
    if (!engine_) throw DbError("La conexión no está abierta.");
    return engine_->Tables();
}

std::vector<db::CatalogColumn> Catalog::Columns(const std::string& schema, const std::string& table) const {
    if (!engine_) throw DbError("La conexión no está abierta.");
    return engine_->Columns(schema, table);
}

std::vector<db::SchemaObject> Catalog::Objects() const {
    if (!engine_) throw DbError("La conexión no está abierta.");
    return engine_->Objects();
}

db::TableDetail Catalog::Detail(const std::string& schema, const std::string& table) const {
    if (!engine_) throw DbError("La conexión no está abierta.");
    return engine_->Detail(schema, table);
}

std::string Catalog::Definition(const db::SchemaObject& object) const {
    if (!engine_) throw DbError("La conexión no está abierta.");
    return engine_->Definition(object);
}

// ---------------------------------------------------------------------------------------------
// TADOQuery

struct TADOQuery::Impl {
    std::unique_ptr<db::Statement> statement;  // made on first use, kept until the connection closes
    std::unique_ptr<db::Cursor> cursor;        // the open result
    std::vector<TField> fields;
    bool active = false;
    long long rowsAffected = -1;  // of the last ExecSQL; -1 when the driver does not say

    // The statement inside an engine call, for Cancel from another thread.
    db::RunningCall<db::Statement*> running;
    // Set from another thread while the query's own thread reads it, hence atomic. It stays set
    // across calls until ResetCancel.
    std::atomic<bool> cancelRequested{false};
    bool connectionLost = false;  // the last call failed because the connection was gone

    // Gives the kept statement, or makes one when there is none yet or ReleaseNoThrow has freed
    // it. Callers check connection_ for null first, since this takes a reference.
    db::Statement& Statement(TADOConnection& connection) {
        if (!connection.impl().engine) throw DbError("La conexión no está abierta.");
        if (!statement) statement = connection.impl().engine->NewStatement();
        return *statement;
    }
};

// Marks an engine call of the query for its whole length; refuses to start one once a cancel
// has been asked for. The request is read after the mark is made, and Cancel marks the request
// before it looks for the mark: a cancel either finds the call or stops it here.
class TADOQuery::Running {
public:
    // The mark is a member already built when the body throws, so its destructor still runs and no
    // stale mark is left behind for a later Cancel.
    Running(Impl& impl, db::Statement& statement) : mark_(impl.running, &statement) {
        if (impl.cancelRequested) throw DbError(kCancelledText);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    db::RunningCall<db::Statement*>::Mark mark_;
};

TADOQuery::TADOQuery(TADOConnection& connection) : connection_(&connection), impl_(std::make_unique<Impl>()) {
    connection.impl_->queries.push_back(this);
}

TADOQuery::~TADOQuery() noexcept {
    CloseNoThrow();
    // Null after Detach: the connection is gone, and so is the list this query would have to
    // leave.
    if (connection_) {
        auto& qs = connection_->impl_->queries;
        qs.erase(std::remove(qs.begin(), qs.end(), this), qs.end());
    }
}

void TADOQuery::ReleaseNoThrow() noexcept {
    // The cursor goes first, because it works on the statement freed on the next line.
    CloseNoThrow();
    impl_->statement.reset();
}

void TADOQuery::Detach() noexcept {
    ReleaseNoThrow();
    connection_ = nullptr;
}

void TADOQuery::CloseNoThrow() noexcept {
    impl_->active = false;
    // The fields hold views into the cursor's buffers, so they are dropped before the cursor. The
    // row count and the lost-connection mark are left alone and can still be read after closing.
    impl_->fields.clear();
    impl_->cursor.reset();  // closes the result and frees its statement
}

bool TADOQuery::Active() const {
    return impl_->active;
}

void TADOQuery::SetActive(bool active) {
    if (!active) {
        CloseNoThrow();
        return;
    }
    // An open query is left on its current record; SQL changed meanwhile takes effect only after a
    // Close.
    if (impl_->active) return;
    if (!connection_) throw DbError("La consulta no tiene conexión.");
    ReconnectIfLost();
    db::Statement& statement = impl_->Statement(*connection_);
    std::unique_ptr<db::Cursor> cursor;
    try {
        // The mark lives only inside the try block. It is gone before the handler runs, so a
        // Cancel cannot reach the statement while AfterFailure is connecting again.
        const Running running(*impl_, statement);
        cursor = statement.Open(SQL.Text());
    } catch (const DbError&) {
        AfterFailure();
        throw;
    }
    Activate(std::move(cursor));
}

// Takes over a fresh cursor and shows its first record. The field list must have its full size
// before LoadFields fills it, and active is set last, so an exception while reading the column
// names leaves the query inactive.
void TADOQuery::Activate(std::unique_ptr<db::Cursor> cursor) {
    impl_->cursor = std::move(cursor);
    const std::size_t n = impl_->cursor->columnCount();
    impl_->fields.assign(n, TField{});
    for (std::size_t i = 0; i < n; ++i) impl_->fields[i].name_ = impl_->cursor->columnName(i);
    LoadFields();
    impl_->active = true;
}

bool TADOQuery::ExecuteOrOpen() {
    CloseNoThrow();
    // Cleared before anything can fail, so an error or a result set leaves -1 rather than the
    // count of an earlier run.
    impl_->rowsAffected = -1;
    if (!connection_) throw DbError("La consulta no tiene conexión.");
    ReconnectIfLost();
    db::Statement& statement = impl_->Statement(*connection_);
    db::Outcome outcome;
    try {
        const Running running(*impl_, statement);
        outcome = statement.Run(SQL.Text());
    } catch (const DbError&) {
        AfterFailure();
        throw;
    }
    // The presence of a cursor decides: without one the statement only has a row count, even if
    // that count is 0.
    if (!outcome.cursor) {
        impl_->rowsAffected = outcome.rowsAffected;
        return false;
    }
    Activate(std::move(outcome.cursor));
    return true;
}

void TADOQuery::ExecSQL() {
    CloseNoThrow();
    impl_->rowsAffected = -1;
    if (!connection_) throw DbError("La consulta no tiene conexión.");
    ReconnectIfLost();
    db::Statement& statement = impl_->Statement(*connection_);
    try {
        const Running running(*impl_, statement);
        impl_->rowsAffected = statement.Execute(SQL.Text());
    } catch (const DbError&) {
        AfterFailure();
        throw;
    }
}

// Runs before each statement and clears the previous call's mark. A null engine passes through
// here, and Statement() then raises the "not open" error. When reconnecting fails, the error keeps
// the driver's SQLSTATE, or takes 08001 (unable to connect) if it has none.
void TADOQuery::ReconnectIfLost() {
    impl_->connectionLost = false;
    const std::shared_ptr<db::Engine>& engine = connection_->impl().engine;
    if (!engine || !engine->Lost()) return;
    try {
        engine->Reconnect();
    } catch (const DbError& error) {
        impl_->connectionLost = true;
        throw DbError(
            std::string("No hay conexión con el servidor; no se pudo conectar de nuevo: ") + error.what(),
            error.sqlState().empty() ? "08001" : error.sqlState(), error.nativeError(), error.call());
    }
}

void TADOQuery::AfterFailure() noexcept {
    if (!connection_) return;
    const std::shared_ptr<db::Engine>& engine = connection_->impl().engine;
    // An ordinary failure, such as a syntax error, leaves the connection alive and ends here with
    // connectionLost unchanged.
    if (!engine || !engine->Lost()) return;
    // Stays true even if the reconnection below succeeds: it describes the call that failed, not
    // the present state of the connection.
    impl_->connectionLost = true;
    try {
        engine->Reconnect();
    } catch (...) {
        // No server answers yet: the next call tries again before it runs.
    }
}

bool TADOQuery::ConnectionLost() const {
    return impl_->connectionLost;
}

long long TADOQuery::RowsAffected() const {
    return impl_->rowsAffected;
}

int TADOQuery::FieldCount() const {
    return static_cast<int>(impl_->fields.size());
}

TField& TADOQuery::Fields(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= impl_->fields.size())
        throw DbError("Índice de campo fuera de rango: " + std::to_string(index));
    // The reference holds until the query closes or opens again, as both rebuild the list. Next
    // only rewrites the fields in place.
    return impl_->fields[static_cast<std::size_t>(index)];
}

bool TADOQuery::Eof() const {
    if (!impl_->active) return true;
    return impl_->cursor->eof();
}

void TADOQuery::Next() {
    if (!impl_->active) throw DbError("La consulta no está abierta.");
    try {
        impl_->cursor->Next();
    } catch (const DbError&) {
        AfterFailure();
        throw;
    }
    // The views taken for the previous record no longer hold once the cursor has moved, so they
    // are taken again.
    LoadFields();
}

void TADOQuery::Cancel() noexcept {
    // Stays set even when the cancel finds a running call, so later statements are refused too
    // until ResetCancel.
    impl_->cancelRequested = true;
    impl_->running.IfRunning([](db::Statement* statement) { statement->Cancel(); });
}

void TADOQuery::ResetCancel() noexcept {
    impl_->cancelRequested = false;
}

bool TADOQuery::CancelRequested() const noexcept {
    return impl_->cancelRequested;
}

bool TADOQuery::CanCancel() const {
    if (!connection_ || !connection_->impl_->engine) return false;
    return connection_->impl_->engine->CanCancel();
}

// Points the fields at the cursor's current cells without copying. The smaller of the two counts
// bounds the loop, and fields beyond it are left as they were. A null cell and an empty string
// both give an empty view; only null_ tells them apart.
void TADOQuery::LoadFields() noexcept {
    const std::vector<db::Cell>& cells = impl_->cursor->cells();
    const std::size_t n = std::min(cells.size(), impl_->fields.size());
    for (std::size_t i = 0; i < n; ++i) {
        TField& f = impl_->fields[i];
        f.null_ = cells[i].null;
        f.value_ = f.null_ ? std::string_view{} : std::string_view(cells[i].data, cells[i].size);
    }
}

}  // namespace ado
