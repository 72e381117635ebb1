#include "platform/db/Odbc.h"

#include <odbcinst.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <limits>

namespace odbc {

namespace {

// Bound buffers: a column's display size, at least kMinNumericWidth for values that are not
// character data (numbers, dates: their text must never be cut, which would be an error
// rather than a truncation for some drivers), at most kMaxBoundWidth; longer values are
// re-read whole.
constexpr std::size_t kMaxBoundWidth = 256;
constexpr std::size_t kMinNumericWidth = 64;
constexpr std::size_t kDefaultRowsPerFetch = 512;
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;  // memory for one rowset

std::atomic<std::size_t> gMaxRowsPerFetch{0};
std::atomic<bool> gForceBlock{false};

bool IsBinaryType(SQLSMALLINT type) {
    return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

bool IsCharacterType(SQLSMALLINT type) {
    switch (type) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return true;
        default:
            return false;
    }
}

std::string TrimEnd(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

}  // namespace

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        reset();
        type_ = other.type_;
        handle_ = other.handle_;
        other.handle_ = SQL_NULL_HANDLE;
    }
    return *this;
}

void Handle::reset() noexcept {
    if (handle_ == SQL_NULL_HANDLE) return;
    if (SQLFreeHandle(type_, handle_) == SQL_ERROR && type_ == SQL_HANDLE_STMT) {
        // A statement still busy (waiting for data, say) is cancelled first.
        SQLCancel(handle_);
        SQLFreeHandle(type_, handle_);
    }
    handle_ = SQL_NULL_HANDLE;
}

ado::DbError Diagnose(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc, const char* operation) {
    std::string state;
    std::string message;
    SQLINTEGER native = 0;
    if (handle != SQL_NULL_HANDLE && rc != SQL_INVALID_HANDLE) {
        SQLCHAR sqlState[6] = {};
        std::vector<SQLCHAR> text(8192);
        SQLSMALLINT length = 0;
        const SQLRETURN drc = SQLGetDiagRec(handleType, handle, 1, sqlState, &native, text.data(),
                                            static_cast<SQLSMALLINT>(text.size()), &length);
        if (drc == SQL_SUCCESS || drc == SQL_SUCCESS_WITH_INFO) {
            state = reinterpret_cast<const char*>(sqlState);
            text.back() = 0;
            message = TrimEnd(reinterpret_cast<const char*>(text.data()));
        } else {
            native = 0;
        }
    }
    if (message.empty()) {
        message = std::string("El controlador ODBC no dio detalles del error (") + operation + ", código " +
                  std::to_string(rc) + ").";
    }
    return ado::DbError(message, state, native);
}

Handle Allocate(SQLSMALLINT type, const Handle& parent) {
    SQLHANDLE h = SQL_NULL_HANDLE;
    const SQLRETURN rc = SQLAllocHandle(type, parent ? parent.get() : SQL_NULL_HANDLE, &h);
    if (!SQL_SUCCEEDED(rc)) {
        if (parent) throw Diagnose(parent.type(), parent.get(), rc, "SQLAllocHandle");
        throw ado::DbError("No se pudo crear el entorno ODBC.");
    }
    return Handle(type, h);
}

Handle AllocateEnvironment() {
    Handle env = Allocate(SQL_HANDLE_ENV, Handle());
    Check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), env,
          "SQLSetEnvAttr");
    return env;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// ---------------------------------------------------------------------------------------------
// Connection

Connection::~Connection() noexcept {
    if (connected_) {
        if (!SQL_SUCCEEDED(SQLDisconnect(dbc_.get()))) {
            // A transaction left open is rolled back, as a dropped connection would be.
            SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
            SQLDisconnect(dbc_.get());
        }
    }
    dbc_.reset();
    env_.reset();
}

void Connection::Connect(const std::string& odbcConnectionString, unsigned loginTimeoutSeconds) {
    if (connected_) return;
    if (odbcConnectionString.size() > static_cast<std::size_t>(std::numeric_limits<SQLSMALLINT>::max()))
        throw ado::DbError("La cadena de conexión es demasiado larga.");

    Handle env = AllocateEnvironment();
    Handle dbc = Allocate(SQL_HANDLE_DBC, env);
    if (loginTimeoutSeconds > 0) {
        // A driver that does not know the attribute keeps its own timeout.
        SQLSetConnectAttr(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0);
    }

    std::string in = odbcConnectionString;  // the API takes a non-const buffer
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnect(
        dbc.get(), nullptr, reinterpret_cast<SQLCHAR*>(in.data()), static_cast<SQLSMALLINT>(in.size()), out,
        static_cast<SQLSMALLINT>(sizeof out), &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) throw Diagnose(SQL_HANDLE_DBC, dbc.get(), rc, "SQLDriverConnect");

    Capabilities caps;
    SQLUINTEGER gd = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc.get(), SQL_GETDATA_EXTENSIONS, &gd, sizeof gd, nullptr)))
        caps.getDataExtensions = gd;
    SQLUSMALLINT supported = SQL_FALSE;
    if (SQL_SUCCEEDED(SQLGetFunctions(dbc.get(), SQL_API_SQLSETPOS, &supported)))
        caps.setPos = supported == SQL_TRUE;
    supported = SQL_FALSE;
    if (SQL_SUCCEEDED(SQLGetFunctions(dbc.get(), SQL_API_SQLMORERESULTS, &supported)))
        caps.moreResults = supported == SQL_TRUE;
    // MariaDB's Connector/ODBC hands binary values to a character buffer as raw bytes.
    SQLCHAR driverName[256] = {};
    if (SQL_SUCCEEDED(SQLGetInfo(dbc.get(), SQL_DRIVER_NAME, driverName, sizeof driverName, nullptr))) {
        std::string nombre(reinterpret_cast<const char*>(driverName));
        for (char& c : nombre) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        caps.rawBinaryAsText = caps.moreResultsNeedColumns = nombre.find("maodbc") != std::string::npos;
    }

    // The name as far as its terminating zero: some drivers (MDB Tools) leave the length unset.
    std::string dbms(256, '\0');
    if (SQL_SUCCEEDED(SQLGetInfo(dbc.get(), SQL_DBMS_NAME, dbms.data(), static_cast<SQLSMALLINT>(dbms.size()),
                                 nullptr)))
        dbms.resize(std::strlen(dbms.c_str()));
    else
        dbms.clear();
    // MDB Tools answers a cancel with success and goes on; it names itself as the DBMS.
    caps.cancel = !SameName(dbms, "MDBTOOLS");

    env_ = std::move(env);
    dbc_ = std::move(dbc);
    caps_ = caps;
    dbmsName_ = std::move(dbms);
    connected_ = true;
}

void Connection::Disconnect() {
    if (!connected_) return;
    const SQLRETURN rc = SQLDisconnect(dbc_.get());
    if (!SQL_SUCCEEDED(rc)) throw Diagnose(SQL_HANDLE_DBC, dbc_.get(), rc, "SQLDisconnect");
    connected_ = false;
    dbmsName_.clear();
    dbc_.reset();
    env_.reset();
}

bool DriverRegistered(const std::string& name) {
    Handle env = AllocateEnvironment();
    SQLCHAR driver[512];
    SQLCHAR attributes[4096];
    SQLSMALLINT driverLength = 0, attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        const SQLRETURN rc = SQLDrivers(env.get(), direction, driver, sizeof driver, &driverLength, attributes,
                                        sizeof attributes, &attributesLength);
        if (rc == SQL_NO_DATA) return false;
        Check(rc, env, "SQLDrivers");
        direction = SQL_FETCH_NEXT;
        if (SameName(reinterpret_cast<const char*>(driver), name)) return true;
    }
}

std::string DriverLibrary(const std::string& name) {
    Handle env = AllocateEnvironment();
    SQLCHAR driver[512];
    std::vector<SQLCHAR> attributes(8192);
    SQLSMALLINT driverLength = 0, attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        const SQLRETURN rc =
            SQLDrivers(env.get(), direction, driver, sizeof driver, &driverLength, attributes.data(),
                       static_cast<SQLSMALLINT>(attributes.size()), &attributesLength);
        if (rc == SQL_NO_DATA) return {};
        Check(rc, env, "SQLDrivers");
        direction = SQL_FETCH_NEXT;
        if (!SameName(reinterpret_cast<const char*>(driver), name)) continue;
        // "keyword=value" pairs, each ended by a zero byte, the list by an empty one.
        const char* at = reinterpret_cast<const char*>(attributes.data());
        const char* end = at + attributes.size() - 1;
        attributes.back() = 0;
        while (at < end && *at) {
            const std::string_view pair(at);
            if (pair.size() > 7 && SameName(pair.substr(0, 7), "Driver=")) return std::string(pair.substr(7));
            at += pair.size() + 1;
        }
        return {};
    }
}

Handle ExecDirect(const Connection& connection, const std::string& sql) {
    Handle stmt;
    ExecDirect(connection, stmt, sql);
    return stmt;
}

namespace {

bool DialectIsMySql(const std::string& dbms) {
    std::string lower = dbms;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("mariadb") != std::string::npos || lower.find("mysql") != std::string::npos;
}

}  // namespace

void ExecDirect(const Connection& connection, Handle& stmt, const std::string& sql) {
    if (!connection.connected()) throw ado::DbError("La conexión no está abierta.");
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<SQLINTEGER>::max()))
        throw ado::DbError("El texto SQL es demasiado largo.");
    if (!stmt) stmt = Allocate(SQL_HANDLE_STMT, connection.dbc());
    std::string text = sql;  // the API takes a non-const buffer
    // An empty text goes as a terminated string: the driver manager refuses a zero length
    // itself, and the driver's own answer is the more useful one.
    const SQLINTEGER length = text.empty() ? SQL_NTS : static_cast<SQLINTEGER>(text.size());
    const SQLRETURN rc = SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(text.data()), length);
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
    ado::DbError error = Diagnose(SQL_HANDLE_STMT, stmt.get(), rc, "SQLExecDirect");
    if (error.sqlState() == "07002" && SameName(connection.dbmsName(), "PostgreSQL")) {
        // psqlODBC takes every "?" outside literals, names and comments for a parameter
        // marker and has no option to send it as it stands: jsonb's ?, ?| and ?& never reach
        // the server. The functions behind those operators do.
        throw ado::DbError(
            std::string(error.what()) +
                "\nEl controlador ODBC de PostgreSQL toma cada «?» por un parámetro: en lugar de "
                "los operadores ?, ?| y ?& de jsonb use jsonb_exists(a, b), "
                "jsonb_exists_any(a, b) y jsonb_exists_all(a, b).",
            error.sqlState(), error.nativeError());
    }
    if (error.nativeError() == 2014 && DialectIsMySql(connection.dbmsName())) {
        // MariaDB's Connector/ODBC 3.1 sends a statement it does not take for a query by the
        // text protocol and never reads the rows it returns: the connection is stuck.
        throw ado::DbError(
            std::string(error.what()) +
                "\nUna sentencia anterior devolvió filas que el controlador ODBC de MariaDB no "
                "lee (VALUES, OPTIMIZE TABLE, XA RECOVER, un SELECT dentro de /*! */...): la "
                "conexión no puede seguir; vuelva a conectar.",
            error.sqlState(), error.nativeError());
    }
    throw error;
}

void ConsumeResults(const Connection& connection, const Handle& stmt) {
    const Capabilities& caps = connection.capabilities();
    for (;;) {
        SQLSMALLINT columns = 0;
        Check(SQLNumResultCols(stmt.get(), &columns), stmt, "SQLNumResultCols");
        if (columns > 0) {
            while (Check(SQLFetch(stmt.get()), stmt, "SQLFetch") != SQL_NO_DATA) {
            }
        }
        if (!caps.moreResults) return;
        // MariaDB's driver is asked for a further result only after one with columns (it
        // may crash when asked after a statement without any; see Capabilities).
        if (caps.moreResultsNeedColumns && columns <= 0) return;
        if (Check(SQLMoreResults(stmt.get()), stmt, "SQLMoreResults") == SQL_NO_DATA) return;
    }
}

namespace {

// A value of a data source's section in the ODBC configuration (user and system), or empty.
std::string DataSourceValue(const std::string& dsn, const char* key) {
    char value[1024] = {};
    if (SQLGetPrivateProfileString(dsn.c_str(), key, "", value, sizeof value, "odbc.ini") <= 0) return {};
    value[sizeof value - 1] = 0;
    return value;
}

}  // namespace

std::string WithClientSemantics(const std::string& odbcConnectionString) {
    std::string driver, dsn;
    for (const auto& [keyword, value] : ado::ConnectionAttributes(odbcConnectionString)) {
        if (keyword == "DRIVER")
            driver = value;
        else if (keyword == "DSN")
            dsn = value;
        else if (keyword == "PROTOCOL" || keyword == "A1")  // the user's own rollback level
            return odbcConnectionString;
    }
    if (driver.empty() && !dsn.empty()) {
        if (!DataSourceValue(dsn, "Protocol").empty()) return odbcConnectionString;
        driver = DataSourceValue(dsn, "Driver");
    }
    if (driver.empty()) return odbcConnectionString;
    const std::string library = driver.find('/') != std::string::npos ? driver : DriverLibrary(driver);
    const std::size_t slash = library.rfind('/');
    if (library.find("psqlodbc", slash == std::string::npos ? 0 : slash) == std::string::npos)
        return odbcConnectionString;
    std::string result = odbcConnectionString;
    if (!result.empty() && result.back() != ';') result += ';';
    return result + "Protocol=7.4-0;";
}

bool BackslashEscapesInLiterals(const Connection& connection) {
    if (!SameName(connection.dbmsName(), "PostgreSQL")) return false;
    try {
        Handle stmt = ExecDirect(connection, "show standard_conforming_strings");
        char value[16] = {};
        SQLLEN length = 0;
        if (!SQL_SUCCEEDED(SQLFetch(stmt.get())) ||
            !SQL_SUCCEEDED(SQLGetData(stmt.get(), 1, SQL_C_CHAR, value, sizeof value, &length)))
            return false;
        return SameName(value, "off");
    } catch (const ado::DbError&) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading values

bool ReadWhole(SQLHSTMT stmt, SQLUSMALLINT column, bool binary, std::vector<char>& buf, std::size_t& size) {
    size = 0;
    if (buf.size() < kMaxBoundWidth) buf.resize(kMaxBoundWidth);
    for (;;) {
        if (buf.size() - size < 2) buf.resize(buf.size() * 2);
        const std::size_t room = buf.size() - size;
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(
            stmt, column, SQL_C_CHAR, buf.data() + size,
            static_cast<SQLLEN>(std::min<std::size_t>(room, std::numeric_limits<SQLLEN>::max())), &ind);
        if (rc == SQL_NO_DATA) return true;  // every piece has been read
        Check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData");
        if (ind == SQL_NULL_DATA) return size != 0;
        const bool cut = ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) >= room;
        if (!cut) {
            size += static_cast<std::size_t>(ind);
            return true;
        }
        // A piece: the buffer holds what fitted, terminated. Binary data shown as hex may
        // leave one character unused, so the length of such a piece is measured.
        const std::size_t got = binary ? strnlen(buf.data() + size, room - 1) : room - 1;
        size += got;
        if (rc == SQL_SUCCESS || got == 0) return true;  // complete, or a driver that makes no progress
        std::size_t want = buf.size() * 2;
        if (ind != SQL_NO_TOTAL) {
            const std::size_t rest = static_cast<std::size_t>(ind) - got;
            want = std::max(want, size + rest + 1);
        }
        buf.resize(want);
    }
}

bool ReadBinaryAsHex(SQLHSTMT stmt, SQLUSMALLINT column, std::vector<char>& buf, std::size_t& size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::vector<unsigned char> bytes(kMaxBoundWidth);
    std::size_t have = 0;
    bool present = true;
    for (;;) {
        if (bytes.size() == have) bytes.resize(bytes.size() * 2);
        const std::size_t room = bytes.size() - have;
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(
            stmt, column, SQL_C_BINARY, bytes.data() + have,
            static_cast<SQLLEN>(std::min<std::size_t>(room, std::numeric_limits<SQLLEN>::max())), &ind);
        if (rc == SQL_NO_DATA) break;  // every piece has been read
        Check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData");
        if (ind == SQL_NULL_DATA) {
            present = have != 0;
            break;
        }
        if (ind != SQL_NO_TOTAL && static_cast<std::size_t>(ind) <= room) {
            have += static_cast<std::size_t>(ind);
            break;
        }
        // A piece that filled the buffer: more follows.
        have += room;
        if (rc == SQL_SUCCESS) break;
        if (ind != SQL_NO_TOTAL)
            bytes.resize(std::max(bytes.size() * 2, have + static_cast<std::size_t>(ind)));
    }
    size = 2 * have;
    if (buf.size() < size + 1) buf.resize(size + 1);
    for (std::size_t i = 0; i < have; ++i) {
        buf[2 * i] = kDigits[bytes[i] >> 4];
        buf[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    buf[size] = 0;
    return present;
}

// ---------------------------------------------------------------------------------------------
// ResultSet

void ResultSet::SetMaxRowsPerFetch(std::size_t rows) {
    gMaxRowsPerFetch = rows;
}

void ResultSet::ForceBlockFetch(bool force) {
    gForceBlock = force;
}

void ResultSet::Reset() noexcept {
    stmt_ = SQL_NULL_HSTMT;
    columns_.clear();
    cells_.clear();
    rowStatus_.clear();
    rowsFetched_ = 0;
    rowsPerFetch_ = 1;
    row_ = 0;
    bound_ = false;
    eof_ = true;
}

void ResultSet::Open(const Handle& stmt, const Capabilities& caps) {
    Reset();
    stmt_ = stmt.get();
    caps_ = caps;
    Describe();
    Bind();
    cells_.assign(columns_.size(), Cell{});
    eof_ = !Fetch();
    if (!eof_) LoadRow();
}

void ResultSet::Describe() {
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(stmt_, &count), SQL_HANDLE_STMT, stmt_, "SQLNumResultCols");
    columns_.resize(static_cast<std::size_t>(std::max<SQLSMALLINT>(count, 0)));
    std::vector<SQLCHAR> name(256);
    for (SQLUSMALLINT i = 1; i <= columns_.size(); ++i) {
        Column& col = columns_[i - 1];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        Check(SQLDescribeCol(stmt_, i, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLength, &type,
                             &size, &digits, &nullable),
              SQL_HANDLE_STMT, stmt_, "SQLDescribeCol");
        if (static_cast<std::size_t>(nameLength) >= name.size()) {
            name.resize(static_cast<std::size_t>(nameLength) + 1);
            Check(SQLDescribeCol(stmt_, i, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLength,
                                 &type, &size, &digits, &nullable),
                  SQL_HANDLE_STMT, stmt_, "SQLDescribeCol");
        }
        col.name.assign(reinterpret_cast<const char*>(name.data()),
                        std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)),
                                              name.size() - 1));
        col.type = type;
        col.hexHere = caps_.rawBinaryAsText && IsBinaryType(type);

        // The label (an alias or title) is the name to show when the driver has one.
        SQLSMALLINT labelLength = 0;
        if (SQL_SUCCEEDED(SQLColAttribute(stmt_, i, SQL_DESC_LABEL, name.data(),
                                          static_cast<SQLSMALLINT>(name.size()), &labelLength, nullptr)) &&
            labelLength > 0) {
            if (static_cast<std::size_t>(labelLength) >= name.size()) {
                name.resize(static_cast<std::size_t>(labelLength) + 1);
                if (!SQL_SUCCEEDED(SQLColAttribute(stmt_, i, SQL_DESC_LABEL, name.data(),
                                                   static_cast<SQLSMALLINT>(name.size()), &labelLength,
                                                   nullptr)))
                    labelLength = 0;
            }
            if (labelLength > 0)
                col.name.assign(
                    reinterpret_cast<const char*>(name.data()),
                    std::min<std::size_t>(static_cast<std::size_t>(labelLength), name.size() - 1));
        }

        SQLLEN display = 0;
        if (!SQL_SUCCEEDED(SQLColAttribute(stmt_, i, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display)))
            display = static_cast<SQLLEN>(size);
        std::size_t width = display > 0 ? static_cast<std::size_t>(display) : kMaxBoundWidth;
        if (!IsCharacterType(type)) width = std::max(width, kMinNumericWidth);
        col.width = std::min(width, kMaxBoundWidth) + 1;
    }
}

void ResultSet::Bind() {
    const SQLUINTEGER gd = caps_.getDataExtensions;
    // Binding needs a way to re-read a value that did not fit: SQLGetData on a bound column.
    bound_ = (gd & SQL_GD_BOUND) != 0;
    rowsPerFetch_ = 1;
    // A result holding values turned into hex here is read value by value with SQLGetData.
    for (const Column& c : columns_)
        if (c.hexHere) bound_ = false;
    if (!bound_) return;

    const bool blockReread = (gd & SQL_GD_BLOCK) != 0 && caps_.setPos;
    if (blockReread || gForceBlock) {
        std::size_t rowBytes = 0;
        for (const Column& c : columns_) rowBytes += c.width + sizeof(SQLLEN);
        std::size_t rows = kDefaultRowsPerFetch;
        if (gMaxRowsPerFetch != 0) rows = gMaxRowsPerFetch;
        rows = std::clamp<std::size_t>(kBlockBytes / std::max<std::size_t>(rowBytes, 1), 1, rows);
        if (rows > 1) {
            // The driver may refuse block cursors or change the size: ask, then read back.
            SQLRETURN rc =
                SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
            SQLULEN granted = 1;
            if (SQL_SUCCEEDED(rc) &&
                SQL_SUCCEEDED(SQLGetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) &&
                granted > 1 && granted <= rows) {
                rowStatus_.assign(granted, SQL_ROW_SUCCESS);
                if (SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0)) &&
                    SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0))) {
                    rowsPerFetch_ = granted;
                } else {
                    rowStatus_.clear();
                    SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
                    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
                }
            }
            if (rowsPerFetch_ == 1)
                SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
        }
    }

    for (SQLUSMALLINT i = 1; i <= columns_.size(); ++i) {
        Column& col = columns_[i - 1];
        col.buf.assign(rowsPerFetch_ * col.width, 0);
        col.ind.assign(rowsPerFetch_, SQL_NULL_DATA);
        Check(
            SQLBindCol(stmt_, i, SQL_C_CHAR, col.buf.data(), static_cast<SQLLEN>(col.width), col.ind.data()),
            SQL_HANDLE_STMT, stmt_, "SQLBindCol");
    }
}

bool ResultSet::Fetch() {
    const SQLRETURN rc = Check(SQLFetch(stmt_), SQL_HANDLE_STMT, stmt_, "SQLFetch");
    if (rc == SQL_NO_DATA) return false;
    if (rowsPerFetch_ == 1) rowsFetched_ = 1;
    row_ = 0;
    if (rowsFetched_ == 0) return false;
    if (rowsPerFetch_ > 1 && rc == SQL_SUCCESS_WITH_INFO) {
        for (SQLULEN r = 0; r < rowsFetched_; ++r) {
            if (rowStatus_[r] == SQL_ROW_ERROR) throw Diagnose(SQL_HANDLE_STMT, stmt_, SQL_ERROR, "SQLFetch");
        }
    }
    return true;
}

void ResultSet::LoadRow() {
    const std::size_t n = columns_.size();
    if (!bound_) {
        // Column by column, in order, as every driver allows.
        for (std::size_t c = 0; c < n; ++c) {
            Column& col = columns_[c];
            std::size_t size = 0;
            const auto n = static_cast<SQLUSMALLINT>(c + 1);
            const bool present = col.hexHere ? ReadBinaryAsHex(stmt_, n, col.whole, size)
                                             : ReadWhole(stmt_, n, IsBinaryType(col.type), col.whole, size);
            cells_[c] = present ? Cell{col.whole.data(), size, false} : Cell{};
        }
        return;
    }
    bool positioned = false;
    for (std::size_t c = 0; c < n; ++c) {
        Column& col = columns_[c];
        const SQLLEN ind = col.ind[row_];
        if (ind == SQL_NULL_DATA) {
            cells_[c] = Cell{};
        } else if (ind >= 0 && static_cast<std::size_t>(ind) < col.width) {
            cells_[c] = Cell{col.buf.data() + row_ * col.width, static_cast<std::size_t>(ind), false};
        } else {
            // The value did not fit its buffer: read it again, whole.
            if (rowsPerFetch_ > 1 && !positioned) {
                Check(
                    SQLSetPos(stmt_, static_cast<SQLSETPOSIROW>(row_ + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
                    SQL_HANDLE_STMT, stmt_, "SQLSetPos");
                positioned = true;
            }
            std::size_t size = 0;
            const bool present =
                ReadWhole(stmt_, static_cast<SQLUSMALLINT>(c + 1), IsBinaryType(col.type), col.whole, size);
            cells_[c] = present ? Cell{col.whole.data(), size, false} : Cell{};
        }
    }
}

void ResultSet::Next() {
    if (eof_) return;
    if (row_ + 1 < rowsFetched_) {
        ++row_;
        LoadRow();
        return;
    }
    if (!Fetch()) {
        eof_ = true;
        return;
    }
    LoadRow();
}

}  // namespace odbc
