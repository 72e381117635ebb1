#include "platform/db/Ado.h"

#include <algorithm>

#include "platform/db/Odbc.h"

namespace ado {

std::string TStrings::Text() const {
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines_[i];
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// TADOConnection

struct TADOConnection::Impl {
    odbc::Connection connection;
    std::vector<TADOQuery*> queries;  // the queries bound to this connection
};

TADOConnection::TADOConnection() : impl_(std::make_unique<Impl>()) {}

TADOConnection::~TADOConnection() noexcept {
    // Queries still alive lose their statements and their connection; the connection itself
    // is closed by odbc::Connection's destructor.
    for (TADOQuery* q : impl_->queries) q->Detach();
    impl_->queries.clear();
}

void TADOConnection::Open() {
    if (impl_->connection.connected()) return;
    impl_->connection.Connect(TranslateConnectionString(connectionString_));
}

void TADOConnection::Close() {
    if (!impl_->connection.connected()) return;
    for (TADOQuery* q : impl_->queries) q->ReleaseNoThrow();
    impl_->connection.Disconnect();
}

bool TADOConnection::Connected() const {
    return impl_->connection.connected();
}

// ---------------------------------------------------------------------------------------------
// TADOQuery

struct TADOQuery::Impl {
    odbc::Handle stmt;
    odbc::Handle execStmt;  // kept between statements: one allocation for a whole script
    odbc::ResultSet result;
    std::vector<TField> fields;
    bool active = false;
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
    impl_->stmt.reset();  // closes the cursor and frees the statement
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

    const odbc::Connection& conn = connection_->impl_->connection;
    odbc::Handle stmt = odbc::ExecDirect(conn, SQL.Text());
    SQLSMALLINT columns = 0;
    odbc::Check(SQLNumResultCols(stmt.get(), &columns), stmt, "SQLNumResultCols");
    if (columns <= 0) throw DbError("La consulta no devolvió un conjunto de resultados.");

    impl_->stmt = std::move(stmt);
    try {
        impl_->result.Open(impl_->stmt, conn.capabilities());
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
    const odbc::Connection& conn = connection_->impl_->connection;
    odbc::Handle& stmt = impl_->execStmt;
    odbc::ExecDirect(conn, stmt, SQL.Text());
    // The cursor closes on every road; the handle stays for the next statement.
    struct Cierre {
        SQLHSTMT h;
        ~Cierre() { SQLFreeStmt(h, SQL_CLOSE); }
    } cierre{stmt.get()};
    // Later results of a batch may carry errors of their own: read through them.
    if (conn.capabilities().moreResults) {
        while (odbc::Check(SQLMoreResults(stmt.get()), stmt, "SQLMoreResults") != SQL_NO_DATA) {
        }
    }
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
    return !impl_->active || impl_->result.eof();
}

void TADOQuery::Next() {
    if (!impl_->active) throw DbError("La consulta no está abierta.");
    impl_->result.Next();
    LoadFields();
}

void TADOQuery::LoadFields() noexcept {
    const auto& cells = impl_->result.cells();
    const std::size_t n = std::min(cells.size(), impl_->fields.size());
    for (std::size_t i = 0; i < n; ++i) {
        TField& f = impl_->fields[i];
        f.null_ = cells[i].null;
        f.value_ = cells[i].null ? std::string_view{} : std::string_view(cells[i].data, cells[i].size);
    }
}

}  // namespace ado
