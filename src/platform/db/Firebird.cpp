// The engine over the Firebird client library (built when the client is installed; CMake
// builds FirebirdMissing.cpp in its place otherwise).
#include "platform/db/Firebird.h"

#include <ibase.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

#include "platform/db/DbError.h"

namespace fb {

// One attached database. Attach raises db::DbError with Firebird's text; Detach raises and
// stays attached on failure.
class Connection {
public:
    Connection();
    ~Connection() noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Attach(const std::string& database, const std::string& user, const std::string& password,
                unsigned timeoutSeconds = 0);
    void Detach();
    bool attached() const;

    // Runs one statement in a transaction of its own, committed at once (rolled back when the
    // statement fails); while the user's SET TRANSACTION has one open, in that one, which
    // only their COMMIT or ROLLBACK ends. A result set it gives is discarded. Returns the rows it inserted,
    // updated or deleted, or -1 for a statement that changes no rows (a definition).
    long long Execute(const std::string& sql);

    // Prepares one statement once in a transaction of its own and runs it once: a cursor on
    // its first record when it gives a result set (the transaction commits when the cursor
    // goes), else the rows Execute would say, committed at once.
    db::Outcome Run(const std::string& sql);

    // Whether the user's SET TRANSACTION has opened a transaction not yet ended.
    bool inUserTransaction() const;

    // Asks the server to stop the request running on this attachment; it fails with
    // Firebird's text. Safe from another thread while a statement runs; nothing when idle.
    void Cancel() noexcept;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// The result set of one statement, read one record at a time with every value as text.
class Cursor : public db::Cursor {
public:
    using Cell = db::Cell;

    // Runs sql, which must give a result set, in a transaction of its own (in the user's
    // open one when asked to and there is one) and reads the first record. Raises
    // db::DbError; a statement without a result set is refused before it runs.
    Cursor(Connection& connection, const std::string& sql, bool inUserTransaction = false);
    struct Impl;
    // Runs a statement prepared and described (Impl::Describe said it gives a result set) and
    // reads the first record.
    explicit Cursor(std::unique_ptr<Impl> prepared);
    // Closes the statement and commits its transaction.
    ~Cursor() noexcept override;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    std::size_t columnCount() const override;
    const std::string& columnName(std::size_t i) const override;
    bool eof() const override;
    void Next() override;
    const std::vector<Cell>& cells() const override;

private:
    void Start();

    std::unique_ptr<Impl> impl_;
};

namespace {

constexpr unsigned short kDialect = 3;

// The error of a failed call: Firebird's message lines, its SQLSTATE and SQLCODE.
db::DbError ErrorOf(const ISC_STATUS* status) {
    std::string message;
    const ISC_STATUS* p = status;
    char line[1024];
    while (fb_interpret(line, sizeof line, &p) > 0) {
        if (!message.empty()) message += '\n';
        message += line;
    }
    if (message.empty()) message = "Firebird no dio detalles del error.";
    char state[6] = {};
    fb_sqlstate(state, status);
    return db::DbError(message, state, static_cast<long>(isc_sqlcode(status)));
}

bool Failed(const ISC_STATUS* status) {
    return status[0] == 1 && status[1] != 0;
}

void Check(const ISC_STATUS* status) {
    if (Failed(status)) throw ErrorOf(status);
}

// A transaction that commits on request and rolls back when dropped unfinished; or, when
// `user` holds the transaction the user opened (SET TRANSACTION), that one, borrowed: a
// borrowed transaction is ended only by the user's COMMIT or ROLLBACK.
class Transaction {
public:
    explicit Transaction(isc_db_handle* db, isc_tr_handle* user = nullptr) {
        if (user && *user) {
            used_ = user;
            return;
        }
        // Read committed, record versions, waiting on locks: what an autocommit statement expects.
        static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                   isc_tpb_rec_version, isc_tpb_wait};
        ISC_STATUS_ARRAY status;
        isc_start_transaction(status, &handle_, 1, db, static_cast<unsigned short>(sizeof tpb), tpb);
        Check(status);
    }
    ~Transaction() noexcept { Rollback(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    isc_tr_handle* get() { return used_; }
    bool borrowed() const { return used_ != &handle_; }
    void Commit() {
        if (borrowed()) return;
        ISC_STATUS_ARRAY status;
        isc_commit_transaction(status, &handle_);
        Check(status);
        handle_ = 0;
    }
    void Rollback() noexcept {
        if (borrowed() || !handle_) return;
        ISC_STATUS_ARRAY status;
        isc_rollback_transaction(status, &handle_);
        handle_ = 0;
    }

private:
    isc_tr_handle handle_ = 0;
    isc_tr_handle* used_ = &handle_;
};

// A prepared statement; dropped by its destructor.
class Statement {
public:
    Statement(isc_db_handle* db, isc_tr_handle* tr, const std::string& sql) {
        if (sql.size() > static_cast<std::size_t>(std::numeric_limits<unsigned short>::max()))
            throw db::DbError("El texto SQL es demasiado largo.");
        ISC_STATUS_ARRAY status;
        isc_dsql_allocate_statement(status, db, &handle_);
        Check(status);
        // An empty text goes as it is, so that the server answers it.
        isc_dsql_prepare(status, tr, &handle_, static_cast<unsigned short>(sql.size()), sql.c_str(), kDialect,
                         nullptr);
        Check(status);
    }
    ~Statement() noexcept { Drop(); }
    void Drop() noexcept {
        if (!handle_) return;
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, &handle_, DSQL_drop);
        handle_ = 0;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    isc_stmt_handle* get() { return &handle_; }

    int Type() {
        const char item = isc_info_sql_stmt_type;
        char answer[16] = {};
        ISC_STATUS_ARRAY status;
        isc_dsql_sql_info(status, &handle_, 1, &item, sizeof answer, answer);
        Check(status);
        if (answer[0] != isc_info_sql_stmt_type) return 0;
        const short length = static_cast<short>(isc_vax_integer(answer + 1, 2));
        return static_cast<int>(isc_vax_integer(answer + 3, length));
    }

    // The rows the executed statement inserted, updated and deleted, together.
    long long RecordsChanged() {
        const char item = isc_info_sql_records;
        char answer[128] = {};
        ISC_STATUS_ARRAY status;
        isc_dsql_sql_info(status, &handle_, 1, &item, sizeof answer, answer);
        Check(status);
        if (answer[0] != isc_info_sql_records) return -1;
        long long total = 0;
        const char* p = answer + 3;
        const char* end = answer + sizeof answer;
        while (p + 3 <= end && *p != isc_info_end) {
            const char kind = *p;
            const short length = static_cast<short>(isc_vax_integer(p + 1, 2));
            if (length < 0 || p + 3 + length > end) break;
            const long long value = isc_vax_integer(p + 3, length);
            if (kind == isc_info_req_insert_count || kind == isc_info_req_update_count ||
                kind == isc_info_req_delete_count)
                total += value;
            p += 3 + length;
        }
        return total;
    }

private:
    isc_stmt_handle handle_ = 0;
};

struct SqldaDeleter {
    void operator()(XSQLDA* p) const noexcept { std::free(p); }
};
using Sqlda = std::unique_ptr<XSQLDA, SqldaDeleter>;

Sqlda MakeSqlda(short columns) {
    const short n = std::max<short>(columns, 1);
    auto* p = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    if (!p) throw std::bad_alloc();
    p->version = SQLDA_VERSION1;
    p->sqln = n;
    return Sqlda(p);
}

// The decimal text of value * 10^scale.
void AppendScaled(std::string& out, std::int64_t value, int scale) {
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (scale > 0) {
        if (magnitude != 0) digits.append(static_cast<std::size_t>(scale), '0');
    } else if (scale < 0) {
        const std::size_t decimals = static_cast<std::size_t>(-scale);
        if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - decimals, 1, '.');
    }
    if (negative) out += '-';
    out += digits;
}

template <typename T>
void AppendFloat(std::string& out, T value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void AppendDate(std::string& out, const std::tm& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    out += buf;
}

// HH:MM:SS, with the ten-thousandths of a second when there are any.
void AppendTime(std::string& out, ISC_TIME time) {
    std::tm t{};
    isc_decode_sql_time(&time, &t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    out += buf;
    const unsigned fraction = static_cast<unsigned>(time % ISC_TIME_SECONDS_PRECISION);
    if (fraction != 0) {
        std::snprintf(buf, sizeof buf, ".%04u", fraction);
        out += buf;
    }
}

void AppendHex(std::string& out, const char* data, std::size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

constexpr short kOctets = 1;  // the character set of binary strings

}  // namespace

bool Available() {
    return true;
}

// ---------------------------------------------------------------------------------------------
// Connection

struct Connection::Impl {
    isc_db_handle db = 0;
    // The transaction the user's SET TRANSACTION opened, until COMMIT or ROLLBACK ends it;
    // 0 while each statement runs in a transaction of its own.
    isc_tr_handle user = 0;
};

namespace {

bool IsTransactionControl(int type) {
    return type == isc_info_sql_stmt_start_trans || type == isc_info_sql_stmt_commit ||
           type == isc_info_sql_stmt_rollback;
}

// SET TRANSACTION, COMMIT and ROLLBACK (prepared as `st`), run as isql runs them: the first
// opens the user's transaction, in which the statements then run until one of the others
// ends it. Ending a transaction that is not open does nothing: each statement has been
// committed as it ended.
void RunTransactionControl(isc_tr_handle& user, Statement& st, int type) {
    ISC_STATUS_ARRAY status;
    if (type == isc_info_sql_stmt_start_trans) {
        if (user) throw db::DbError("Ya hay una transacción abierta: termínela con COMMIT o ROLLBACK.");
        isc_dsql_execute(status, &user, st.get(), kDialect, nullptr);
        Check(status);
        return;
    }
    if (!user) return;
    isc_dsql_execute(status, &user, st.get(), kDialect, nullptr);
    Check(status);
}

}  // namespace

Connection::Connection() : impl_(std::make_unique<Impl>()) {}

Connection::~Connection() noexcept {
    if (impl_->user) {
        // What the server does with the transactions of an attachment that goes away.
        ISC_STATUS_ARRAY status;
        isc_rollback_transaction(status, &impl_->user);
    }
    if (impl_->db) {
        ISC_STATUS_ARRAY status;
        isc_detach_database(status, &impl_->db);
    }
}

bool Connection::inUserTransaction() const {
    return impl_->user != 0;
}

bool Connection::attached() const {
    return impl_->db != 0;
}

void Connection::Attach(const std::string& database, const std::string& user, const std::string& password,
                        unsigned timeoutSeconds) {
    if (impl_->db) return;
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    const auto add = [&dpb](char item, const std::string& value) {
        if (value.size() > 255) throw db::DbError("Parámetro de conexión demasiado largo.");
        dpb += item;
        dpb += static_cast<char>(value.size());
        dpb += value;
    };
    add(isc_dpb_user_name, user);
    add(isc_dpb_password, password);
    add(isc_dpb_lc_ctype, "UTF8");
    if (timeoutSeconds > 0) {
        dpb += static_cast<char>(isc_dpb_connect_timeout);
        dpb += static_cast<char>(4);
        for (int i = 0; i < 4; ++i) dpb += static_cast<char>((timeoutSeconds >> (8 * i)) & 0xFF);
    }
    if (database.size() > static_cast<std::size_t>(std::numeric_limits<short>::max()))
        throw db::DbError("El nombre de la base de datos es demasiado largo.");

    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_attach_database(status, static_cast<short>(database.size()), database.c_str(), &db,
                        static_cast<short>(dpb.size()), dpb.data());
    if (Failed(status)) {
        if (db) {
            ISC_STATUS_ARRAY ignored;
            isc_detach_database(ignored, &db);
        }
        throw ErrorOf(status);
    }
    impl_->db = db;
}

void Connection::Detach() {
    if (!impl_->db) return;
    ISC_STATUS_ARRAY status;
    isc_detach_database(status, &impl_->db);
    Check(status);
    impl_->db = 0;
}

void Connection::Cancel() noexcept {
    if (!impl_->db) return;
    ISC_STATUS_ARRAY status;
    fb_cancel_operation(status, &impl_->db, fb_cancel_raise);
}

long long Connection::Execute(const std::string& sql) {
    if (!impl_->db) throw db::DbError("La conexión no está abierta.");
    Transaction tr(&impl_->db, &impl_->user);
    long long changed = -1;
    {
        Statement st(&impl_->db, tr.get(), sql);
        if (const int type = st.Type(); IsTransactionControl(type)) {
            RunTransactionControl(impl_->user, st, type);
            return -1;
        }
        ISC_STATUS_ARRAY status;
        isc_dsql_execute(status, tr.get(), st.get(), kDialect, nullptr);
        Check(status);
        const int type = st.Type();
        if (type == isc_info_sql_stmt_insert || type == isc_info_sql_stmt_update ||
            type == isc_info_sql_stmt_delete || type == isc_info_sql_stmt_exec_procedure)
            changed = st.RecordsChanged();
    }
    tr.Commit();
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Cursor

struct Cursor::Impl {
    struct Column {
        std::string name;
        std::vector<std::int64_t> data;  // the value as the server delivers it (aligned)
        short ind = 0;
    };

    isc_db_handle* db;
    Transaction tr;
    Statement st;
    Sqlda out;
    std::vector<Column> columns;
    std::vector<Cell> cells;
    std::vector<std::size_t> ends;  // where each cell's text ends in text
    std::string text;               // the current record's values as text
    std::vector<char> segment;
    bool singleton = false;  // a procedure's output row: no cursor to fetch from
    bool eof = true;

    // In the user's open transaction when `user` holds one, else in one of its own.
    Impl(isc_db_handle* database, isc_tr_handle* user, const std::string& sql)
        : db(database), tr(database, user), st(database, tr.get(), sql), out(MakeSqlda(1)) {}

    // Describes the prepared statement's output; true when it gives a result set (its
    // columns are then set up to receive the records).
    bool Describe();
    // The statement's type as the server reports it (after Describe).
    int type = 0;
    bool Fetch();
    void LoadRow();
    void AppendBlob(ISC_QUAD id, bool asText);
};

bool Cursor::Impl::Describe() {
    ISC_STATUS_ARRAY status;
    isc_dsql_describe(status, st.get(), kDialect, out.get());
    Check(status);
    type = st.Type();
    if (out->sqld <= 0 || (type != isc_info_sql_stmt_select && type != isc_info_sql_stmt_select_for_upd &&
                           type != isc_info_sql_stmt_exec_procedure))
        return false;
    if (out->sqld > out->sqln) {
        out = MakeSqlda(out->sqld);
        isc_dsql_describe(status, st.get(), kDialect, out.get());
        Check(status);
    }

    const std::size_t n = static_cast<std::size_t>(out->sqld);
    columns.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        Column& c = columns[i];
        // The alias is the label a query gives its column; without one it is the column's name.
        const short length = std::clamp<short>(v.aliasname_length, 0, static_cast<short>(sizeof v.aliasname));
        c.name.assign(v.aliasname, static_cast<std::size_t>(length));
        const std::size_t bytes = static_cast<std::size_t>(std::max<short>(v.sqllen, 0)) + sizeof(short);
        c.data.assign(bytes / sizeof(std::int64_t) + 1, 0);
        v.sqldata = reinterpret_cast<ISC_SCHAR*>(c.data.data());
        v.sqlind = &c.ind;
    }
    cells.assign(n, Cell{});
    ends.assign(n, 0);
    return true;
}

Cursor::Cursor(Connection& connection, const std::string& sql, bool inUserTransaction) {
    isc_db_handle* db = &connection.impl().db;
    if (!*db) throw db::DbError("La conexión no está abierta.");
    impl_ = std::make_unique<Impl>(db, inUserTransaction ? &connection.impl().user : nullptr, sql);
    if (!impl_->Describe()) throw db::DbError("La consulta no devolvió un conjunto de resultados.");
    Start();
}

Cursor::Cursor(std::unique_ptr<Impl> prepared) : impl_(std::move(prepared)) {
    Start();
}

void Cursor::Start() {
    Impl& m = *impl_;
    ISC_STATUS_ARRAY status;
    if (m.type == isc_info_sql_stmt_exec_procedure) {
        m.singleton = true;
        isc_dsql_execute2(status, m.tr.get(), m.st.get(), kDialect, nullptr, m.out.get());
        Check(status);
        m.eof = false;
        m.LoadRow();
        return;
    }
    isc_dsql_execute(status, m.tr.get(), m.st.get(), kDialect, nullptr);
    Check(status);
    m.eof = !m.Fetch();
    if (!m.eof) m.LoadRow();
}

Cursor::~Cursor() noexcept {
    if (!impl_) return;
    // The statement goes first, then its transaction is committed (rolled back by the
    // transaction's destructor if that fails).
    impl_->st.Drop();
    try {
        impl_->tr.Commit();
    } catch (...) {
    }
}

std::size_t Cursor::columnCount() const {
    return impl_->columns.size();
}
const std::string& Cursor::columnName(std::size_t i) const {
    return impl_->columns[i].name;
}
bool Cursor::eof() const {
    return impl_->eof;
}
const std::vector<Cursor::Cell>& Cursor::cells() const {
    return impl_->cells;
}

void Cursor::Next() {
    Impl& m = *impl_;
    if (m.eof) return;
    if (m.singleton || !m.Fetch()) {
        m.eof = true;
        return;
    }
    m.LoadRow();
}

bool Cursor::Impl::Fetch() {
    ISC_STATUS_ARRAY status;
    const ISC_STATUS rc = isc_dsql_fetch(status, st.get(), kDialect, out.get());
    if (rc == 100) return false;
    Check(status);
    return true;
}

void Cursor::Impl::AppendBlob(ISC_QUAD id, bool asText) {
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    isc_open_blob2(status, db, tr.get(), &blob, &id, 0, nullptr);
    Check(status);
    struct Closer {
        isc_blob_handle* h;
        ~Closer() {
            ISC_STATUS_ARRAY s;
            isc_close_blob(s, h);
        }
    } closer{&blob};
    if (segment.empty()) segment.resize(32768);
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc =
            isc_get_segment(status, &blob, &got, static_cast<unsigned short>(segment.size()), segment.data());
        if (rc == isc_segstr_eof) break;
        if (rc != 0 && rc != isc_segment) Check(status);
        if (asText)
            text.append(segment.data(), got);
        else
            AppendHex(text, segment.data(), got);
    }
}

void Cursor::Impl::LoadRow() {
    text.clear();
    const std::size_t n = columns.size();
    for (std::size_t i = 0; i < n; ++i) {
        const XSQLVAR& v = out->sqlvar[i];
        const short type = static_cast<short>(v.sqltype & ~1);
        const bool null = ((v.sqltype & 1) != 0 && *v.sqlind < 0) || type == SQL_NULL;
        cells[i].null = null;
        if (!null) {
            const char* data = v.sqldata;
            switch (type) {
                case SQL_TEXT:
                    if ((v.sqlsubtype & 0xFF) == kOctets) {
                        AppendHex(text, data, static_cast<std::size_t>(v.sqllen));
                    } else {
                        // CHAR comes padded with blanks up to its length in bytes (four per
                        // character in UTF8): the blanks are dropped.
                        std::size_t size = static_cast<std::size_t>(v.sqllen);
                        while (size > 0 && data[size - 1] == ' ') --size;
                        text.append(data, size);
                    }
                    break;
                case SQL_VARYING: {
                    short length = 0;
                    std::memcpy(&length, data, sizeof length);
                    const std::size_t size = static_cast<std::size_t>(std::clamp<short>(length, 0, v.sqllen));
                    if ((v.sqlsubtype & 0xFF) == kOctets)
                        AppendHex(text, data + sizeof(short), size);
                    else
                        text.append(data + sizeof(short), size);
                    break;
                }
                case SQL_SHORT: {
                    ISC_SHORT x;
                    std::memcpy(&x, data, sizeof x);
                    AppendScaled(text, x, v.sqlscale);
                    break;
                }
                case SQL_LONG: {
                    ISC_LONG x;
                    std::memcpy(&x, data, sizeof x);
                    AppendScaled(text, x, v.sqlscale);
                    break;
                }
                case SQL_INT64: {
                    ISC_INT64 x;
                    std::memcpy(&x, data, sizeof x);
                    AppendScaled(text, x, v.sqlscale);
                    break;
                }
                case SQL_FLOAT: {
                    float x;
                    std::memcpy(&x, data, sizeof x);
                    AppendFloat(text, x);
                    break;
                }
                case SQL_DOUBLE:
                case SQL_D_FLOAT: {
                    double x;
                    std::memcpy(&x, data, sizeof x);
                    AppendFloat(text, x);
                    break;
                }
                case SQL_TYPE_DATE: {
                    ISC_DATE d;
                    std::memcpy(&d, data, sizeof d);
                    std::tm t{};
                    isc_decode_sql_date(&d, &t);
                    AppendDate(text, t);
                    break;
                }
                case SQL_TYPE_TIME: {
                    ISC_TIME x;
                    std::memcpy(&x, data, sizeof x);
                    AppendTime(text, x);
                    break;
                }
                case SQL_TIMESTAMP: {
                    ISC_TIMESTAMP ts;
                    std::memcpy(&ts, data, sizeof ts);
                    std::tm t{};
                    isc_decode_sql_date(&ts.timestamp_date, &t);
                    AppendDate(text, t);
                    text += ' ';
                    AppendTime(text, ts.timestamp_time);
                    break;
                }
                case SQL_BOOLEAN:
                    text += *reinterpret_cast<const unsigned char*>(data) ? "TRUE" : "FALSE";
                    break;
                case SQL_BLOB: {
                    ISC_QUAD id;
                    std::memcpy(&id, data, sizeof id);
                    AppendBlob(id, v.sqlsubtype == isc_blob_text);
                    break;
                }
                default:
                    // Arrays and types of later servers: no text.
                    break;
            }
        }
        ends[i] = text.size();
    }
    // The text is complete: now the cells can point into it.
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        cells[i].data = cells[i].null ? nullptr : text.data() + start;
        cells[i].size = cells[i].null ? 0 : ends[i] - start;
        start = ends[i];
    }
}

// ---------------------------------------------------------------------------------------------
// Connection::Run, over the cursor's prepared statement

db::Outcome Connection::Run(const std::string& sql) {
    if (!impl_->db) throw db::DbError("La conexión no está abierta.");
    auto prepared = std::make_unique<Cursor::Impl>(&impl_->db, &impl_->user, sql);
    if (prepared->Describe()) return {std::make_unique<Cursor>(std::move(prepared)), -1};
    Cursor::Impl& m = *prepared;
    if (IsTransactionControl(m.type)) {
        RunTransactionControl(impl_->user, m.st, m.type);
        return {nullptr, -1};
    }
    ISC_STATUS_ARRAY status;
    isc_dsql_execute(status, m.tr.get(), m.st.get(), kDialect, nullptr);
    Check(status);
    long long changed = -1;
    if (m.type == isc_info_sql_stmt_insert || m.type == isc_info_sql_stmt_update ||
        m.type == isc_info_sql_stmt_delete || m.type == isc_info_sql_stmt_exec_procedure)
        changed = m.st.RecordsChanged();
    m.st.Drop();
    m.tr.Commit();
    return {nullptr, changed};
}

// ---------------------------------------------------------------------------------------------
// The engine

namespace {

// A string literal of Firebird's SQL: quotes doubled, nothing else is special inside it.
std::string Literal(const std::string& value) {
    std::string out = "'";
    for (const char c : value) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// The name of a column type from RDB$FIELDS (its RDB$FIELD_TYPE and RDB$FIELD_SUB_TYPE).
std::string TypeName(int type, int subType) {
    const bool exact = type == 7 || type == 8 || type == 16 || type == 26;
    if (exact && subType == 1) return "NUMERIC";
    if (exact && subType == 2) return "DECIMAL";
    switch (type) {
        case 7:
            return "SMALLINT";
        case 8:
            return "INTEGER";
        case 10:
            return "FLOAT";
        case 12:
            return "DATE";
        case 13:
            return "TIME";
        case 14:
            return "CHAR";
        case 16:
            return "BIGINT";
        case 23:
            return "BOOLEAN";
        case 24:
        case 25:
            return "DECFLOAT";
        case 26:
            return "INT128";
        case 27:
            return "DOUBLE PRECISION";
        case 28:
            return "TIME WITH TIME ZONE";
        case 29:
            return "TIMESTAMP WITH TIME ZONE";
        case 35:
            return "TIMESTAMP";
        case 37:
            return "VARCHAR";
        case 261:
            return "BLOB";
        default:
            return std::to_string(type);
    }
}

int ToInt(const db::Cell& cell) {
    int value = 0;
    if (!cell.null) std::from_chars(cell.data, cell.data + cell.size, value);
    return value;
}

std::string ToString(const db::Cell& cell) {
    return cell.null ? std::string() : std::string(cell.data, cell.size);
}

class FirebirdStatement : public db::Statement {
public:
    explicit FirebirdStatement(Connection& connection) : connection_(connection) {}
    long long Execute(const std::string& sql) override {
        return running_.Run(true, [&] { return connection_.Execute(sql); });
    }
    db::Outcome Run(const std::string& sql) override {
        return running_.Run(true, [&] { return connection_.Run(sql); });
    }
    std::unique_ptr<db::Cursor> Open(const std::string& sql) override {
        return running_.Run(true, [&] { return std::make_unique<Cursor>(connection_, sql, true); });
    }
    // Firebird cancels the request running on the attachment: asked only while this
    // statement's call runs.
    void Cancel() noexcept override {
        running_.IfRunning([this](bool) { connection_.Cancel(); });
    }

private:
    Connection& connection_;
    // Whether the statement is inside a call, for Cancel.
    db::RunningCall<bool> running_;
};

class FirebirdEngine : public db::Engine {
public:
    FirebirdEngine(const std::string& database, const std::string& user, const std::string& password,
                   unsigned timeoutSeconds) {
        connection_.Attach(database, user, password, timeoutSeconds);
    }
    std::string Name() const override { return "Firebird"; }
    bool CanCancel() const override { return true; }
    std::unique_ptr<db::Statement> NewStatement() override {
        return std::make_unique<FirebirdStatement>(connection_);
    }
    db::TransactionState Transaction() const override {
        return connection_.inUserTransaction() ? db::TransactionState::Open : db::TransactionState::None;
    }

protected:
    void CloseEngine() override { connection_.Detach(); }

    std::vector<db::CatalogTable> ReadTables() override {
        Cursor cursor(connection_,
                      "select rdb$relation_name, rdb$view_blr is not null from rdb$relations "
                      "where coalesce(rdb$system_flag, 0) = 0 order by rdb$relation_name");
        std::vector<db::CatalogTable> tables;
        for (; !cursor.eof(); cursor.Next()) {
            const auto& cells = cursor.cells();
            tables.push_back({{}, ToString(cells[0]), ToString(cells[1]) == "TRUE"});
        }
        return tables;
    }

    std::vector<db::CatalogColumn> ReadColumns(const std::string&, const std::string& table) override {
        Cursor cursor(
            connection_,
            "select rf.rdb$field_name, f.rdb$field_type, f.rdb$field_sub_type "
            "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
            "where rf.rdb$relation_name = " +
                Literal(table) + " order by rf.rdb$field_position");
        std::vector<db::CatalogColumn> columns;
        for (; !cursor.eof(); cursor.Next()) {
            const auto& cells = cursor.cells();
            columns.push_back({ToString(cells[0]), TypeName(ToInt(cells[1]), ToInt(cells[2]))});
        }
        return columns;
    }

    // Tables and views, procedures and functions, generators (Firebird's sequences) and
    // triggers that are the user's (system flag 0: a constraint's own triggers and an
    // identity column's generator are the server's).
    std::vector<db::SchemaObject> ReadObjects() override {
        Cursor cursor(
            connection_,
            "select trim(rdb$relation_name), iif(rdb$view_blr is null, 't', 'v'), '', '' "
            "from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
            "union all select trim(rdb$procedure_name), 'r', '', 'PROCEDURE' from rdb$procedures "
            "where coalesce(rdb$system_flag, 0) = 0 "
            "union all select trim(rdb$function_name), 'r', '', 'FUNCTION' from rdb$functions "
            "where coalesce(rdb$system_flag, 0) = 0 "
            "union all select trim(rdb$generator_name), 's', '', '' from rdb$generators "
            "where coalesce(rdb$system_flag, 0) = 0 "
            "union all select trim(rdb$trigger_name), 'g', trim(rdb$relation_name), '' from rdb$triggers "
            "where coalesce(rdb$system_flag, 0) = 0 order by 1");
        std::vector<db::SchemaObject> objects;
        for (; !cursor.eof(); cursor.Next()) {
            const auto& cells = cursor.cells();
            db::SchemaObject o;
            o.name = ToString(cells[0]);
            o.kind = db::KindOfLetter(ToString(cells[1]).c_str()[0]);
            o.table = ToString(cells[2]);
            o.id = ToString(cells[3]);
            objects.push_back(std::move(o));
        }
        return objects;
    }

    db::TableDetail ReadDetail(const std::string&, const std::string& table) override {
        db::TableDetail detail;
        {
            Cursor cursor(
                connection_,
                "select trim(rf.rdb$field_name), f.rdb$field_type, f.rdb$field_sub_type, "
                "coalesce(f.rdb$character_length, 0), coalesce(f.rdb$field_precision, 0), "
                "coalesce(f.rdb$field_scale, 0), "
                "iif(coalesce(rf.rdb$null_flag, f.rdb$null_flag, 0) = 1, 0, 1), "
                "coalesce((select s.rdb$field_position + 1 from rdb$relation_constraints c "
                "join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name "
                "where c.rdb$relation_name = rf.rdb$relation_name and c.rdb$constraint_type = 'PRIMARY KEY' "
                "and s.rdb$field_name = rf.rdb$field_name), 0) "
                "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                "where rf.rdb$relation_name = " +
                    Literal(table) + " order by rf.rdb$field_position");
            for (; !cursor.eof(); cursor.Next()) {
                const auto& cells = cursor.cells();
                detail.columns.push_back({ToString(cells[0]),
                                          FullTypeName(ToInt(cells[1]), ToInt(cells[2]), ToInt(cells[3]),
                                                       ToInt(cells[4]), ToInt(cells[5])),
                                          ToInt(cells[6]) == 1, ToInt(cells[7])});
            }
        }
        Cursor cursor(connection_,
                      "select trim(i.rdb$index_name), coalesce(i.rdb$unique_flag, 0), "
                      "coalesce(trim(s.rdb$field_name), '<expr>') from rdb$indices i "
                      "left join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
                      "where i.rdb$relation_name = " +
                          Literal(table) + " order by i.rdb$index_name, s.rdb$field_position");
        for (; !cursor.eof(); cursor.Next()) {
            const auto& cells = cursor.cells();
            const std::string name = ToString(cells[0]);
            if (detail.indexes.empty() || detail.indexes.back().name != name)
                detail.indexes.push_back({name, ToInt(cells[1]) == 1, {}});
            detail.indexes.back().columns.push_back(ToString(cells[2]));
        }
        return detail;
    }

    // The sources the server keeps (a view's select, a routine's or a trigger's body) under a
    // CREATE line made from the catalogue; a table's and a generator's made from the catalogue.
    std::string ReadDefinition(const db::SchemaObject& object) override {
        const std::string name = db::DoubleQuoted(object.name);
        const auto first = [this](const std::string& sql) -> std::optional<std::vector<std::string>> {
            Cursor cursor(connection_, sql);
            if (cursor.eof()) return std::nullopt;
            std::vector<std::string> row;
            for (const db::Cell& cell : cursor.cells()) row.push_back(ToString(cell));
            return row;
        };
        std::optional<std::vector<std::string>> row;
        switch (object.kind) {
            case db::ObjectKind::Table:
                return Engine::ReadDefinition(object);
            case db::ObjectKind::View:
                if ((row = first("select rdb$view_source from rdb$relations where rdb$relation_name = " +
                                 Literal(object.name))))
                    return "CREATE VIEW " + name + " AS\n" + Trimmed((*row)[0]) + ";";
                break;
            case db::ObjectKind::Sequence:
                if ((row = first("select rdb$initial_value, rdb$generator_increment from rdb$generators "
                                 "where rdb$generator_name = " +
                                 Literal(object.name))))
                    return "CREATE SEQUENCE " + name + " START WITH " + (*row)[0] + " INCREMENT BY " +
                           (*row)[1] + ";";
                break;
            case db::ObjectKind::Trigger:
                if ((row =
                         first("select rdb$trigger_source, trim(rdb$relation_name), rdb$trigger_type, "
                               "rdb$trigger_sequence, iif(coalesce(rdb$trigger_inactive, 0) = 1, 'INACTIVE', "
                               "'ACTIVE') from rdb$triggers where rdb$trigger_name = " +
                               Literal(object.name)))) {
                    static const char* const kWhen[] = {"",
                                                        "BEFORE INSERT",
                                                        "AFTER INSERT",
                                                        "BEFORE UPDATE",
                                                        "AFTER UPDATE",
                                                        "BEFORE DELETE",
                                                        "AFTER DELETE"};
                    const int type = std::atoi((*row)[2].c_str());
                    std::string head = "CREATE TRIGGER " + name;
                    if (!(*row)[1].empty()) head += " FOR " + db::DoubleQuoted((*row)[1]);
                    head += " " + (*row)[4];
                    if (type >= 1 && type <= 6) head += std::string(" ") + kWhen[type];
                    head += " POSITION " + (*row)[3];
                    return head + "\n" + Trimmed((*row)[0]) + ";";
                }
                break;
            case db::ObjectKind::Routine: {
                const bool procedure = object.id != "FUNCTION";
                if (!(row = first(procedure ? "select rdb$procedure_source from rdb$procedures "
                                              "where rdb$procedure_name = " +
                                                  Literal(object.name)
                                            : "select rdb$function_source from rdb$functions "
                                              "where rdb$function_name = " +
                                                  Literal(object.name))))
                    break;
                std::string head = (procedure ? "CREATE PROCEDURE " : "CREATE FUNCTION ") + name;
                head += RoutineParameters(object.name, procedure);
                return head + "\nAS\n" + Trimmed((*row)[0]) + ";";
            }
        }
        throw db::DbError("No existe el objeto " + object.name + ".");
    }

private:
    static std::string Trimmed(std::string text) {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        std::size_t start = 0;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\n' || text[start] == '\r'))
            ++start;
        return text.substr(start);
    }

    // A type with its length, or its precision and scale ("VARCHAR(40)", "NUMERIC(10,2)").
    static std::string FullTypeName(int type, int subType, int length, int precision, int scale) {
        // A text blob is declared as one; an exact number with a scale is a NUMERIC also where
        // the file does not say so (InterBase's files leave the sub-type 0).
        if (type == 261 && subType == 1) return "BLOB SUB_TYPE TEXT";
        const bool exact = type == 7 || type == 8 || type == 16;
        if (exact && subType == 0 && scale < 0) {
            subType = 1;
            if (precision <= 0) precision = type == 7 ? 4 : type == 8 ? 9 : 18;
        }
        std::string name = TypeName(type, subType);
        if ((name == "VARCHAR" || name == "CHAR") && length > 0)
            return name + "(" + std::to_string(length) + ")";
        if ((name == "NUMERIC" || name == "DECIMAL") && precision > 0)
            return name + "(" + std::to_string(precision) + "," + std::to_string(-scale) + ")";
        return name;
    }

    // " (a INTEGER, ...)" and, for a procedure, " RETURNS (...)"; a function's "RETURNS type".
    std::string RoutineParameters(const std::string& routine, bool procedure) {
        std::string in, out;
        if (procedure) {
            Cursor cursor(
                connection_,
                "select trim(p.rdb$parameter_name), p.rdb$parameter_type, f.rdb$field_type, "
                "f.rdb$field_sub_type, coalesce(f.rdb$character_length, 0), "
                "coalesce(f.rdb$field_precision, 0), coalesce(f.rdb$field_scale, 0) "
                "from rdb$procedure_parameters p join rdb$fields f on f.rdb$field_name = p.rdb$field_source "
                "where p.rdb$procedure_name = " +
                    Literal(routine) + " order by p.rdb$parameter_type, p.rdb$parameter_number");
            for (; !cursor.eof(); cursor.Next()) {
                const auto& c = cursor.cells();
                std::string& list = ToInt(c[1]) == 0 ? in : out;
                list += (list.empty() ? "" : ", ") + db::DoubleQuoted(ToString(c[0])) + " " +
                        FullTypeName(ToInt(c[2]), ToInt(c[3]), ToInt(c[4]), ToInt(c[5]), ToInt(c[6]));
            }
            return (in.empty() ? "" : " (" + in + ")") + (out.empty() ? "" : "\nRETURNS (" + out + ")");
        }
        Cursor cursor(
            connection_,
            "select trim(coalesce(a.rdb$argument_name, '')), a.rdb$argument_position, f.rdb$field_type, "
            "f.rdb$field_sub_type, coalesce(f.rdb$character_length, 0), "
            "coalesce(f.rdb$field_precision, 0), coalesce(f.rdb$field_scale, 0) "
            "from rdb$function_arguments a join rdb$fields f on f.rdb$field_name = a.rdb$field_source "
            "where a.rdb$function_name = " +
                Literal(routine) + " order by a.rdb$argument_position");
        std::string returns;
        for (; !cursor.eof(); cursor.Next()) {
            const auto& c = cursor.cells();
            const std::string type =
                FullTypeName(ToInt(c[2]), ToInt(c[3]), ToInt(c[4]), ToInt(c[5]), ToInt(c[6]));
            if (ToString(c[0]).empty())
                returns = type;
            else
                in += (in.empty() ? "" : ", ") + db::DoubleQuoted(ToString(c[0])) + " " + type;
        }
        return " (" + in + ")" + (returns.empty() ? "" : "\nRETURNS " + returns);
    }

    Connection connection_;
};

}  // namespace

std::unique_ptr<db::Engine> OpenEngine(const std::string& database, const std::string& user,
                                       const std::string& password, unsigned timeoutSeconds) {
    return std::make_unique<FirebirdEngine>(database, user, password, timeoutSeconds);
}

}  // namespace fb
