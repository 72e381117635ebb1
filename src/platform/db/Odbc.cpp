#include "platform/db/Odbc.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/db/AccessFile.h"
#include "platform/db/AccessQuery.h"
#include "platform/db/FileDrivers.h"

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
    const auto free = [this] { return SQLFreeHandle(type_, handle_); };
    if (Release("SQLFreeHandle", free) == SQL_ERROR && type_ == SQL_HANDLE_STMT) {
        // A statement still busy (waiting for data, say) is cancelled first.
        Release("SQLCancel", [this] { return SQLCancel(handle_); });
        Release("SQLFreeHandle", free);
    }
    handle_ = SQL_NULL_HANDLE;
}

bool Tracing() {
    static const bool on = [] {
        const char* value = std::getenv("TREVANTA_ODBC_TRACE");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return on;
}

void TraceCall(const char* name, SQLRETURN rc, double seconds) noexcept {
    const char* code = nullptr;
    switch (rc) {
        case SQL_SUCCESS:
            code = "SQL_SUCCESS";
            break;
        case SQL_SUCCESS_WITH_INFO:
            code = "SQL_SUCCESS_WITH_INFO";
            break;
        case SQL_NO_DATA:
            code = "SQL_NO_DATA";
            break;
        case SQL_ERROR:
            code = "SQL_ERROR";
            break;
        case SQL_INVALID_HANDLE:
            code = "SQL_INVALID_HANDLE";
            break;
        case SQL_STILL_EXECUTING:
            code = "SQL_STILL_EXECUTING";
            break;
        case SQL_NEED_DATA:
            code = "SQL_NEED_DATA";
            break;
        default:
            break;
    }
    // One write per line, so that lines of calls on several threads do not mix.
    if (code)
        std::fprintf(stderr, "odbc: %s -> %s (%.6f s)\n", name, code, seconds);
    else
        std::fprintf(stderr, "odbc: %s -> %d (%.6f s)\n", name, static_cast<int>(rc), seconds);
}

db::DbError Diagnose(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc, const char* operation) {
    std::string state;
    std::string message;
    SQLINTEGER native = 0;
    if (handle != SQL_NULL_HANDLE && rc != SQL_INVALID_HANDLE) {
        SQLCHAR sqlState[6] = {};
        std::vector<SQLCHAR> text(8192);
        SQLSMALLINT length = 0;
        const SQLRETURN drc = Run("SQLGetDiagRec", [&] {
            return SQLGetDiagRec(handleType, handle, 1, sqlState, &native, text.data(),
                                 static_cast<SQLSMALLINT>(text.size()), &length);
        });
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
    return db::DbError(message, state, native, operation);
}

Handle Allocate(SQLSMALLINT type, const Handle& parent) {
    SQLHANDLE h = SQL_NULL_HANDLE;
    const auto allocate = [&] { return SQLAllocHandle(type, parent ? parent.get() : SQL_NULL_HANDLE, &h); };
    if (parent)
        Call(parent, "SQLAllocHandle", allocate);
    else if (!Probe("SQLAllocHandle", allocate))  // an environment has no handle to diagnose
        throw db::DbError("No se pudo crear el entorno ODBC.");
    return Handle(type, h);
}

Handle AllocateEnvironment() {
    Handle env = Allocate(SQL_HANDLE_ENV, Handle());
    Call(env, "SQLSetEnvAttr", [&] {
        return SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    });
    return env;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// ---------------------------------------------------------------------------------------------
// Connection

Connection::~Connection() noexcept {
    if (connected_) {
        const auto disconnect = [this] { return SQLDisconnect(dbc_.get()); };
        if (!SQL_SUCCEEDED(Release("SQLDisconnect", disconnect))) {
            // A transaction left open is rolled back, as a dropped connection would be.
            Release("SQLEndTran", [this] { return SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK); });
            Release("SQLDisconnect", disconnect);
        }
    }
    dbc_.reset();
    env_.reset();
}

void Connection::Connect(const std::string& odbcConnectionString, unsigned loginTimeoutSeconds) {
    if (connected_) return;
    if (odbcConnectionString.size() > static_cast<std::size_t>(std::numeric_limits<SQLSMALLINT>::max()))
        throw db::DbError("La cadena de conexión es demasiado larga.");

    Handle env = AllocateEnvironment();
    Handle dbc = Allocate(SQL_HANDLE_DBC, env);
    if (loginTimeoutSeconds > 0) {
        // A driver that does not know the attribute keeps its own timeout.
        Probe("SQLSetConnectAttr", [&] {
            return SQLSetConnectAttr(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT,
                                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)),
                                     0);
        });
    }

    std::string in = odbcConnectionString;  // the API takes a non-const buffer
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    Call(dbc, "SQLDriverConnect", [&] {
        return SQLDriverConnect(dbc.get(), nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                static_cast<SQLSMALLINT>(in.size()), out,
                                static_cast<SQLSMALLINT>(sizeof out), &outLength, SQL_DRIVER_NOPROMPT);
    });

    Capabilities caps;
    SQLUINTEGER gd = 0;
    // What the driver can do: a driver that does not answer a question lacks the feature.
    if (Probe("SQLGetInfo",
              [&] { return SQLGetInfo(dbc.get(), SQL_GETDATA_EXTENSIONS, &gd, sizeof gd, nullptr); }))
        caps.getDataExtensions = gd;
    SQLUSMALLINT supported = SQL_FALSE;
    if (Probe("SQLGetFunctions", [&] { return SQLGetFunctions(dbc.get(), SQL_API_SQLSETPOS, &supported); }))
        caps.setPos = supported == SQL_TRUE;
    supported = SQL_FALSE;
    if (Probe("SQLGetFunctions",
              [&] { return SQLGetFunctions(dbc.get(), SQL_API_SQLMORERESULTS, &supported); }))
        caps.moreResults = supported == SQL_TRUE;
    // MariaDB's Connector/ODBC hands binary values to a character buffer as raw bytes.
    SQLCHAR driverName[256] = {};
    if (Probe("SQLGetInfo", [&] {
            return SQLGetInfo(dbc.get(), SQL_DRIVER_NAME, driverName, sizeof driverName, nullptr);
        })) {
        std::string nombre(reinterpret_cast<const char*>(driverName));
        for (char& c : nombre) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        caps.rawBinaryAsText = caps.moreResultsNeedColumns = nombre.find("maodbc") != std::string::npos;
    }

    // The name as far as its terminating zero: some drivers (MDB Tools) leave the length unset.
    std::string dbms(256, '\0');
    if (Probe("SQLGetInfo", [&] {
            return SQLGetInfo(dbc.get(), SQL_DBMS_NAME, dbms.data(), static_cast<SQLSMALLINT>(dbms.size()),
                              nullptr);
        }))
        dbms.resize(std::strlen(dbms.c_str()));
    else
        dbms.clear();
    // MDB Tools answers a cancel with success and goes on; it names itself as the DBMS.
    caps.cancel = !SameName(dbms, "MDBTOOLS");
    caps.deferredSteps = SameName(dbms, "SQLite");

    env_ = std::move(env);
    dbc_ = std::move(dbc);
    caps_ = caps;
    dbmsName_ = std::move(dbms);
    connected_ = true;
}

void Connection::Disconnect() {
    if (!connected_) return;
    Call(dbc_, "SQLDisconnect", [this] { return SQLDisconnect(dbc_.get()); });
    connected_ = false;
    dbmsName_.clear();
    dbc_.reset();
    env_.reset();
}

void List(Listing listing, const std::function<bool(std::string_view name, std::string_view detail)>& visit) {
    Handle env = AllocateEnvironment();
    std::vector<SQLCHAR> name(512);
    std::vector<SQLCHAR> detail(8192);
    const char* callName = listing == Listing::Drivers ? "SQLDrivers" : "SQLDataSources";
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLSMALLINT nameLength = 0, detailLength = 0;
        // Zeroed before each entry: the attribute list is read up to its empty string.
        std::fill(detail.begin(), detail.end(), 0);
        const Answer answer = CallOrNoData(env, callName, [&] {
            const auto n = static_cast<SQLSMALLINT>(name.size()),
                       d = static_cast<SQLSMALLINT>(detail.size() - 2);
            return listing == Listing::Drivers ? SQLDrivers(env.get(), direction, name.data(), n, &nameLength,
                                                            detail.data(), d, &detailLength)
                                               : SQLDataSources(env.get(), direction, name.data(), n,
                                                                &nameLength, detail.data(), d, &detailLength);
        });
        if (answer == Answer::NoData) return;
        direction = SQL_FETCH_NEXT;
        name.back() = 0;
        const char* text = reinterpret_cast<const char*>(detail.data());
        const std::string_view detailView =
            listing == Listing::Drivers ? std::string_view(text, detail.size() - 2) : std::string_view(text);
        if (visit(reinterpret_cast<const char*>(name.data()), detailView)) return;
    }
}

bool DriverRegistered(const std::string& name) {
    bool found = false;
    List(Listing::Drivers,
         [&](std::string_view driver, std::string_view) { return found = SameName(driver, name); });
    return found;
}

std::optional<std::string> DataSourceDriver(const std::string& dataSource) {
    std::optional<std::string> driver;
    List(Listing::DataSources, [&](std::string_view source, std::string_view sourceDriver) {
        if (!SameName(source, dataSource)) return false;
        driver = sourceDriver;
        return true;
    });
    return driver;
}

std::string DriverLibrary(const std::string& name) {
    std::string library;
    List(Listing::Drivers, [&](std::string_view driver, std::string_view attributes) {
        if (!SameName(driver, name)) return false;
        // "keyword=value" pairs, each ended by a zero byte, the list by an empty one.
        while (!attributes.empty() && attributes.front() != 0) {
            const std::string_view pair = attributes.substr(0, attributes.find('\0'));
            if (pair.size() > 7 && SameName(pair.substr(0, 7), "Driver=")) {
                library = pair.substr(7);
                break;
            }
            attributes.remove_prefix(std::min(attributes.size(), pair.size() + 1));
        }
        return true;
    });
    return library;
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
    if (!connection.connected()) throw db::DbError("La conexión no está abierta.");
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<SQLINTEGER>::max()))
        throw db::DbError("El texto SQL es demasiado largo.");
    if (!stmt) stmt = Allocate(SQL_HANDLE_STMT, connection.dbc());
    std::string text = sql;  // the API takes a non-const buffer
    // An empty text goes as a terminated string: the driver manager refuses a zero length
    // itself, and the driver's own answer is the more useful one.
    const SQLINTEGER length = text.empty() ? SQL_NTS : static_cast<SQLINTEGER>(text.size());
    try {
        // SQL_NO_DATA: a searched statement that touched no rows, a success.
        static_cast<void>(CallOrNoData(stmt, "SQLExecDirect", [&] {
            return SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(text.data()), length);
        }));
    } catch (const db::DbError& error) {
        if (error.sqlState() == "07002" && SameName(connection.dbmsName(), "PostgreSQL")) {
            // psqlODBC takes every "?" outside literals, names and comments for a parameter
            // marker and has no option to send it as it stands: jsonb's ?, ?| and ?& never
            // reach the server. The functions behind those operators do.
            throw db::DbError(
                std::string(error.what()) +
                    "\nEl controlador ODBC de PostgreSQL toma cada «?» por un parámetro: en lugar "
                    "de los operadores ?, ?| y ?& de jsonb use jsonb_exists(a, b), "
                    "jsonb_exists_any(a, b) y jsonb_exists_all(a, b).",
                error.sqlState(), error.nativeError(), error.call());
        }
        if (error.nativeError() == 2014 && DialectIsMySql(connection.dbmsName())) {
            // MariaDB's Connector/ODBC 3.1 sends a statement it does not take for a query by
            // the text protocol and never reads the rows it returns: the connection is stuck.
            throw db::DbError(
                std::string(error.what()) +
                    "\nUna sentencia anterior devolvió filas que el controlador ODBC de MariaDB no "
                    "lee (VALUES, OPTIMIZE TABLE, XA RECOVER, un SELECT dentro de /*! */...): la "
                    "conexión no puede seguir; vuelva a conectar.",
                error.sqlState(), error.nativeError(), error.call());
        }
        throw;
    }
}

bool RunDeferred(const Connection& connection, Handle& stmt, const std::string& sql) {
    if (!connection.capabilities().deferredSteps) return false;
    SQLLEN cursorRows = 0;
    if (!Probe("SQLGetDiagField",
               [&] {
                   return SQLGetDiagField(SQL_HANDLE_STMT, stmt.get(), 0, SQL_DIAG_CURSOR_ROW_COUNT,
                                          &cursorRows, 0, nullptr);
               }) ||
        cursorRows != -1)
        return false;
    Release("SQLFreeStmt", [&] { return SQLFreeStmt(stmt.get(), SQL_CLOSE); });
    Call(stmt, "SQLSetStmtAttr", [&] {
        return SQLSetStmtAttr(stmt.get(), SQL_ATTR_CURSOR_TYPE,
                              reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
    });
    // The handle reads forward again for the statements after this one, on every road.
    struct Forward {
        SQLHSTMT h;
        ~Forward() {
            Release("SQLSetStmtAttr", [this] {
                return SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE,
                                      reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
            });
        }
    } forward{stmt.get()};
    ExecDirect(connection, stmt, sql);
    return true;
}

void ConsumeResults(const Connection& connection, const Handle& stmt) {
    const Capabilities& caps = connection.capabilities();
    for (;;) {
        SQLSMALLINT columns = 0;
        Call(stmt, "SQLNumResultCols", [&] { return SQLNumResultCols(stmt.get(), &columns); });
        if (columns > 0) {
            while (CallOrNoData(stmt, "SQLFetch", [&] { return SQLFetch(stmt.get()); }) != Answer::NoData) {
            }
        }
        if (!caps.moreResults) return;
        // MariaDB's driver is asked for a further result only after one with columns (it
        // may crash when asked after a statement without any; see Capabilities).
        if (caps.moreResultsNeedColumns && columns <= 0) return;
        if (CallOrNoData(stmt, "SQLMoreResults", [&] { return SQLMoreResults(stmt.get()); }) ==
            Answer::NoData)
            return;
    }
}

std::string DriverSettings::Value(const char* keyword) const {
    for (const auto& [k, v] : values)
        if (k == keyword) return v;
    return {};
}

void DriverSettings::Put(const std::string& keyword, const std::string& value) {
    for (auto& [k, v] : values) {
        if (k == keyword) {
            v = value;
            return;
        }
    }
    values.emplace_back(keyword, value);
}

std::string WithClientSemantics(const db::Target& target, const std::string& odbcConnectionString) {
    // The user's own rollback level.
    if (target.Find("PROTOCOL") || target.Find("A1") || !target.LibraryHas("psqlodbc"))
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
        // A server that does not say reads literals as the standard does.
        if (!Probe("SQLFetch", [&] { return SQLFetch(stmt.get()); }) || !Probe("SQLGetData", [&] {
                return SQLGetData(stmt.get(), 1, SQL_C_CHAR, value, sizeof value, &length);
            }))
            return false;
        return SameName(value, "off");
    } catch (const db::DbError&) {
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
        const Answer answer = CallOrNoData(On::Stmt(stmt), "SQLGetData", [&] {
            return SQLGetData(
                stmt, column, SQL_C_CHAR, buf.data() + size,
                static_cast<SQLLEN>(std::min<std::size_t>(room, std::numeric_limits<SQLLEN>::max())), &ind);
        });
        if (answer == Answer::NoData) return true;  // every piece has been read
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
        if (answer == Answer::Success || got == 0)
            return true;  // complete, or a driver that makes no progress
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
        const Answer answer = CallOrNoData(On::Stmt(stmt), "SQLGetData", [&] {
            return SQLGetData(
                stmt, column, SQL_C_BINARY, bytes.data() + have,
                static_cast<SQLLEN>(std::min<std::size_t>(room, std::numeric_limits<SQLLEN>::max())), &ind);
        });
        if (answer == Answer::NoData) break;  // every piece has been read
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
        if (answer == Answer::Success) break;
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
    Call(On::Stmt(stmt_), "SQLNumResultCols", [&] { return SQLNumResultCols(stmt_, &count); });
    columns_.resize(static_cast<std::size_t>(std::max<SQLSMALLINT>(count, 0)));
    std::vector<SQLCHAR> name(256);
    for (SQLUSMALLINT i = 1; i <= columns_.size(); ++i) {
        Column& col = columns_[i - 1];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        const auto describe = [&] {
            return SQLDescribeCol(stmt_, i, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLength,
                                  &type, &size, &digits, &nullable);
        };
        Call(On::Stmt(stmt_), "SQLDescribeCol", describe);
        if (static_cast<std::size_t>(nameLength) >= name.size()) {
            name.resize(static_cast<std::size_t>(nameLength) + 1);
            Call(On::Stmt(stmt_), "SQLDescribeCol", describe);
        }
        col.name.assign(reinterpret_cast<const char*>(name.data()),
                        std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)),
                                              name.size() - 1));
        col.type = type;
        col.hexHere = caps_.rawBinaryAsText && IsBinaryType(type);

        // The label (an alias or title) is the name to show when the driver has one.
        SQLSMALLINT labelLength = 0;
        const auto label = [&] {
            return SQLColAttribute(stmt_, i, SQL_DESC_LABEL, name.data(),
                                   static_cast<SQLSMALLINT>(name.size()), &labelLength, nullptr);
        };
        if (Probe("SQLColAttribute", label) && labelLength > 0) {
            if (static_cast<std::size_t>(labelLength) >= name.size()) {
                name.resize(static_cast<std::size_t>(labelLength) + 1);
                if (!Probe("SQLColAttribute", label)) labelLength = 0;
            }
            if (labelLength > 0)
                col.name.assign(
                    reinterpret_cast<const char*>(name.data()),
                    std::min<std::size_t>(static_cast<std::size_t>(labelLength), name.size() - 1));
        }

        SQLLEN display = 0;
        if (!Probe("SQLColAttribute", [&] {
                return SQLColAttribute(stmt_, i, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display);
            }))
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
            const auto set = [this](SQLINTEGER attribute, SQLPOINTER value) {
                return Probe("SQLSetStmtAttr", [&] { return SQLSetStmtAttr(stmt_, attribute, value, 0); });
            };
            SQLULEN granted = 1;
            if (set(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows)) &&
                Probe("SQLGetStmtAttr",
                      [&] { return SQLGetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr); }) &&
                granted > 1 && granted <= rows) {
                rowStatus_.assign(granted, SQL_ROW_SUCCESS);
                if (set(SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_) &&
                    set(SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data())) {
                    rowsPerFetch_ = granted;
                } else {
                    rowStatus_.clear();
                    set(SQL_ATTR_ROWS_FETCHED_PTR, nullptr);
                    set(SQL_ATTR_ROW_STATUS_PTR, nullptr);
                }
            }
            if (rowsPerFetch_ == 1) set(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}));
        }
    }

    for (SQLUSMALLINT i = 1; i <= columns_.size(); ++i) {
        Column& col = columns_[i - 1];
        col.buf.assign(rowsPerFetch_ * col.width, 0);
        col.ind.assign(rowsPerFetch_, SQL_NULL_DATA);
        Call(On::Stmt(stmt_), "SQLBindCol", [&] {
            return SQLBindCol(stmt_, i, SQL_C_CHAR, col.buf.data(), static_cast<SQLLEN>(col.width),
                              col.ind.data());
        });
    }
}

bool ResultSet::Fetch() {
    const Answer answer = CallOrNoData(On::Stmt(stmt_), "SQLFetch", [this] { return SQLFetch(stmt_); });
    if (answer == Answer::NoData) return false;
    if (rowsPerFetch_ == 1) rowsFetched_ = 1;
    row_ = 0;
    if (rowsFetched_ == 0) return false;
    if (rowsPerFetch_ > 1 && answer == Answer::Info) {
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
                Call(On::Stmt(stmt_), "SQLSetPos", [this] {
                    return SQLSetPos(stmt_, static_cast<SQLSETPOSIROW>(row_ + 1), SQL_POSITION,
                                     SQL_LOCK_NO_CHANGE);
                });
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

// ---------------------------------------------------------------------------------------------
// The engine over ODBC

namespace {

// A result set that owns the statement it reads.
class OwnedResultSet : public ResultSet {
public:
    explicit OwnedResultSet(Handle stmt) : stmt_(std::move(stmt)) {}
    Handle& stmt() { return stmt_; }

private:
    Handle stmt_;
};

// The result set a run gave, on the statement it owns. When it goes, the results the
// statement gives after it are read through, as Execute reads them (so that the driver and
// the server are done with the statement).
class RunResultSet : public OwnedResultSet {
public:
    RunResultSet(Handle stmt, const Capabilities& caps) : OwnedResultSet(std::move(stmt)), caps_(caps) {}
    ~RunResultSet() noexcept override {
        if (!caps_.moreResults) return;
        const SQLHSTMT h = stmt().get();
        // The columns bound for the first result are not the later results' columns.
        Release("SQLFreeStmt", [h] { return SQLFreeStmt(h, SQL_UNBIND); });
        Release("SQLSetStmtAttr", [h] {
            return SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        });
        while (SQL_SUCCEEDED(Release("SQLMoreResults", [h] { return SQLMoreResults(h); }))) {
            SQLSMALLINT columns = 0;
            if (!SQL_SUCCEEDED(Release("SQLNumResultCols", [&] { return SQLNumResultCols(h, &columns); })))
                return;
            if (columns > 0) {
                while (SQL_SUCCEEDED(Release("SQLFetch", [h] { return SQLFetch(h); }))) {
                }
            } else if (caps_.moreResultsNeedColumns) {
                return;
            }
        }
    }

private:
    Capabilities caps_;
};

class OdbcStatement : public db::Statement {
public:
    explicit OdbcStatement(const Connection& connection) : connection_(connection) {}

    long long Execute(const std::string& sql) override {
        if (!connection_.connected()) throw db::DbError("La conexión no está abierta.");
        // One handle kept between statements: one allocation for a whole script.
        if (!execStmt_) execStmt_ = Allocate(SQL_HANDLE_STMT, connection_.dbc());
        // The cursor closes on every road, after the call has left the driver.
        struct Closer {
            SQLHSTMT h;
            ~Closer() {
                Release("SQLFreeStmt", [this] { return SQLFreeStmt(h, SQL_CLOSE); });
            }
        } closer{execStmt_.get()};
        return running_.Run(execStmt_.get(), [&]() -> long long {
            ExecDirect(connection_, execStmt_, sql);
            SQLSMALLINT columns = 0;
            Call(execStmt_, "SQLNumResultCols", [&] { return SQLNumResultCols(execStmt_.get(), &columns); });
            if (columns <= 0 && RunDeferred(connection_, execStmt_, sql)) return -1;
            // The rows the statement changed, when the driver knows (the first result's count),
            // read before the results are consumed.
            SQLLEN count = -1;
            const long long changed =
                Probe("SQLRowCount", [&] { return SQLRowCount(execStmt_.get(), &count); }) ? count : -1;
            // Every row of every result is read: an error met on the way is the statement's.
            ConsumeResults(connection_, execStmt_);
            return changed;
        });
    }

    std::unique_ptr<db::Cursor> Open(const std::string& sql) override {
        if (!connection_.connected()) throw db::DbError("La conexión no está abierta.");
        auto cursor = std::make_unique<OwnedResultSet>(Allocate(SQL_HANDLE_STMT, connection_.dbc()));
        running_.Run(cursor->stmt().get(), [&] {
            ExecDirect(connection_, cursor->stmt(), sql);
            SQLSMALLINT columns = 0;
            Call(cursor->stmt(), "SQLNumResultCols",
                 [&] { return SQLNumResultCols(cursor->stmt().get(), &columns); });
            if (columns <= 0) throw db::DbError("La consulta no devolvió un conjunto de resultados.");
            // The first fetch may wait for the server too.
            cursor->Open(cursor->stmt(), connection_.capabilities());
        });
        return cursor;
    }

    db::Outcome Run(const std::string& sql) override {
        if (!connection_.connected()) throw db::DbError("La conexión no está abierta.");
        // The kept handle runs it; when it gives a result set, the handle goes with the cursor.
        if (!execStmt_) execStmt_ = Allocate(SQL_HANDLE_STMT, connection_.dbc());
        struct Closer {
            const Handle& h;
            ~Closer() {
                if (h) Release("SQLFreeStmt", [this] { return SQLFreeStmt(h.get(), SQL_CLOSE); });
            }
        } closer{execStmt_};
        // Declared outside the marked call, so that on a failure it goes after the mark.
        std::unique_ptr<RunResultSet> cursor;
        return running_.Run(execStmt_.get(), [&]() -> db::Outcome {
            ExecDirect(connection_, execStmt_, sql);
            SQLSMALLINT columns = 0;
            Call(execStmt_, "SQLNumResultCols", [&] { return SQLNumResultCols(execStmt_.get(), &columns); });
            if (columns > 0) {
                cursor = std::make_unique<RunResultSet>(std::move(execStmt_), connection_.capabilities());
                cursor->Open(cursor->stmt(), connection_.capabilities());
                return {std::move(cursor), -1};
            }
            if (RunDeferred(connection_, execStmt_, sql)) return {nullptr, -1};
            SQLLEN count = -1;
            const long long changed =
                Probe("SQLRowCount", [&] { return SQLRowCount(execStmt_.get(), &count); }) ? count : -1;
            ConsumeResults(connection_, execStmt_);
            return {nullptr, changed};
        });
    }

    void Cancel() noexcept override {
        running_.IfRunning([](SQLHSTMT h) { Release("SQLCancel", [h] { return SQLCancel(h); }); });
    }

private:
    const Connection& connection_;
    Handle execStmt_;
    // The handle inside a driver call, for Cancel; cleared before the handle can go.
    db::RunningCall<SQLHSTMT> running_;
};

// The value of a cell as a string (empty for NULL).
std::string Text(const db::Cell& cell) {
    return cell.null ? std::string() : std::string(cell.data, cell.size);
}

class OdbcEngine : public db::Engine {
public:
    OdbcEngine(const db::Target& target, unsigned loginTimeoutSeconds) {
        filedb::Prepared prepared = filedb::ForDriver(target);
        if (prepared.driver == filedb::FileDriver::Access && !prepared.file.empty()) {
            // The driver would open any file, and read a short one as if it were whole.
            if (const std::string problem = accessfile::ProblemOf(prepared.file); !problem.empty())
                throw db::DbError(problem);
        }
        connection_.Connect(WithClientSemantics(target, prepared.connectionString), loginTimeoutSeconds);
        link_ = std::move(prepared.link);
        backslashEscapes_ = BackslashEscapesInLiterals(connection_);
    }

    std::string Name() const override { return connection_.dbmsName(); }
    bool CanCancel() const override { return connection_.capabilities().cancel; }
    bool BackslashEscapesAtConnect() const override { return backslashEscapes_; }
    // The Access driver here (MDB Tools) mixes up the pages of a catalogue read and a
    // statement read at the same time.
    bool CatalogBesideStatements() const override { return !MdbTools(); }
    std::unique_ptr<db::Statement> NewStatement() override {
        return std::make_unique<OdbcStatement>(connection_);
    }
    // ODBC tells only whether the connection commits each statement itself; with
    // autocommit off, the statements run since the last commit are a transaction.
    db::TransactionState Transaction() const override {
        if (!connection_.dbc()) return db::TransactionState::None;
        SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
        const SQLRETURN rc =
            SQLGetConnectAttr(connection_.dbc().get(), SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);
        if (!SQL_SUCCEEDED(rc)) return db::TransactionState::None;
        return autocommit == SQL_AUTOCOMMIT_OFF ? db::TransactionState::Open : db::TransactionState::None;
    }

protected:
    void CloseEngine() override {
        connection_.Disconnect();
        link_.reset();
    }

    std::vector<db::CatalogTable> ReadTables() override {
        Handle stmt = Allocate(SQL_HANDLE_STMT, connection_.dbc());
        SQLCHAR types[] = "TABLE,VIEW";
        Call(stmt, "SQLTables",
             [&] { return SQLTables(stmt.get(), nullptr, 0, nullptr, 0, nullptr, 0, types, SQL_NTS); });
        std::vector<db::CatalogTable> tables;
        ReadCatalogue(stmt, [&tables](const std::vector<db::Cell>& cells) {
            // TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS. The type is checked
            // here too: MDB Tools answers every table, its system tables among them.
            const std::string type = Text(cells[3]);
            if (!SameName(type, "TABLE") && !SameName(type, "VIEW")) return;
            tables.push_back({Text(cells[1]), Text(cells[2]), SameName(type, "VIEW")});
        });
        return tables;
    }

    std::vector<db::CatalogColumn> ReadColumns(const std::string& schema, const std::string& table) override {
        std::vector<db::CatalogColumn> columns;
        ReadColumnRows(schema, table, [&](const std::vector<db::Cell>& cells) {
            columns.push_back({Text(cells[3]), Text(cells[5])});
        });
        return columns;
    }

    // The tables and views SQLTables lists. On an Access file the driver lists the saved
    // queries as views, Access's hidden ones ("~sq_...", a form's or report's own) among
    // them, and cannot tell a query that reads rows from an action query: they are read from
    // the file's own catalogue instead, MSysObjects (type 5), a query that reads rows as a
    // view and an action query (delete, update, append, make-table, data definition) as a
    // routine. A file whose catalogue cannot be read keeps the driver's list without the
    // hidden ones.
    std::vector<db::SchemaObject> ReadObjects() override {
        std::vector<db::SchemaObject> objects = Engine::ReadObjects();
        if (!MdbTools()) return objects;
        const auto hidden = [](const std::string& name) { return name.empty() || name[0] == '~'; };
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [&](const db::SchemaObject& o) {
                                         return o.kind != db::ObjectKind::Table && hidden(o.name);
                                     }),
                      objects.end());
        std::vector<db::SchemaObject> queries;
        try {
            for (const auto& row : Rows("select Name, Flags, Id from MSysObjects where Type = 5")) {
                if (hidden(row[0]) || !Integer(row[2])) continue;
                const int kind = std::atoi(row[1].c_str()) & 0xF0;
                db::SchemaObject o;
                o.name = row[0];
                o.kind = kind >= 32 && kind <= 96 ? db::ObjectKind::Routine : db::ObjectKind::View;
                o.id = row[2];
                o.rowsReadable = false;  // the driver runs no saved query
                queries.push_back(std::move(o));
            }
        } catch (const db::DbError&) {
            for (db::SchemaObject& o : objects) o.rowsReadable = o.kind == db::ObjectKind::Table;
            return objects;
        }
        objects.erase(
            std::remove_if(objects.begin(), objects.end(),
                           [](const db::SchemaObject& o) { return o.kind != db::ObjectKind::Table; }),
            objects.end());
        objects.insert(objects.end(), queries.begin(), queries.end());
        return objects;
    }

    // from SQLPrimaryKeys and indexes from SQLStatistics; a driver that fails these gives a
    // table without key or indexes rather than an error. MDB Tools answers both and then
    // crashes fetching their rows: it is not asked.
    db::TableDetail ReadDetail(const std::string& schema, const std::string& table) override {
        db::TableDetail detail;
        ReadColumnRows(schema, table, [&](const std::vector<db::Cell>& cells) {
            // ..., COLUMN_SIZE (6), BUFFER_LENGTH, DECIMAL_DIGITS (8), NUM_PREC_RADIX, NULLABLE (10)
            std::string type = Text(cells[5]);
            const std::string size = cells.size() > 6 ? Text(cells[6]) : std::string();
            const std::string digits = cells.size() > 8 ? Text(cells[8]) : std::string();
            const std::string upper = Upper(type);
            const bool characters = upper.find("CHAR") != std::string::npos;
            if (!size.empty() && (characters || upper == "NUMERIC" || upper == "DECIMAL"))
                type += "(" + size + (digits.empty() || characters ? "" : "," + digits) + ")";
            // MDB Tools says "no nulls" of every column, whatever the file holds: unknown, so
            // nothing is claimed.
            const bool nullable = cells.size() <= 10 || Text(cells[10]) != "0" || MdbTools();
            detail.columns.push_back({Text(cells[3]), type, nullable, 0});
        });
        if (MdbTools()) return detail;
        try {
            Handle stmt = Allocate(SQL_HANDLE_STMT, connection_.dbc());
            std::string s = schema, t = table;
            Call(stmt, "SQLPrimaryKeys", [&] {
                return SQLPrimaryKeys(
                    stmt.get(), nullptr, 0, s.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(s.data()),
                    s.empty() ? 0 : static_cast<SQLSMALLINT>(s.size()), reinterpret_cast<SQLCHAR*>(t.data()),
                    static_cast<SQLSMALLINT>(t.size()));
            });
            ReadCatalogue(stmt, [&](const std::vector<db::Cell>& cells) {
                // TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, KEY_SEQ, PK_NAME
                for (db::SchemaColumn& c : detail.columns)
                    if (c.name == Text(cells[3])) c.key = std::atoi(Text(cells[4]).c_str());
            });
        } catch (const db::DbError&) {
        }
        try {
            Handle stmt = Allocate(SQL_HANDLE_STMT, connection_.dbc());
            std::string s = schema, t = table;
            Call(stmt, "SQLStatistics", [&] {
                return SQLStatistics(
                    stmt.get(), nullptr, 0, s.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(s.data()),
                    s.empty() ? 0 : static_cast<SQLSMALLINT>(s.size()), reinterpret_cast<SQLCHAR*>(t.data()),
                    static_cast<SQLSMALLINT>(t.size()), SQL_INDEX_ALL, SQL_QUICK);
            });
            ReadCatalogue(stmt, [&](const std::vector<db::Cell>& cells) {
                // ..., NON_UNIQUE (3), INDEX_QUALIFIER, INDEX_NAME (5), TYPE (6), ORDINAL_POSITION,
                // COLUMN_NAME (8)
                if (Text(cells[6]) == "0" || Text(cells[5]).empty()) return;  // the table's statistics row
                const std::string name = Text(cells[5]);
                if (detail.indexes.empty() || detail.indexes.back().name != name)
                    detail.indexes.push_back({name, Text(cells[3]) == "0", {}});
                detail.indexes.back().columns.push_back(Text(cells[8]));
            });
        } catch (const db::DbError&) {
            detail.indexes.clear();
        }
        return detail;
    }

    // A table's definition made from its detail, names in the driver's own quotes.
    // An Access query's text is made from the parts the file keeps of it (MSysQueries).
    std::string ReadDefinition(const db::SchemaObject& object) override {
        if (MdbTools() && object.kind != db::ObjectKind::Table && Integer(object.id)) {
            const std::string text = accessquery::Text(
                Rows("select Attribute, Expression, Flag, Name1, Name2 from MSysQueries where ObjectId = " +
                     object.id));
            if (text.empty()) throw db::DbError("El motor no da la definición de este objeto.");
            return text;
        }
        if (object.kind != db::ObjectKind::Table)
            throw db::DbError("El motor no da la definición de este objeto.");
        const db::TableDetail detail = ReadDetail(object.schema, object.name);
        if (detail.columns.empty()) throw db::DbError("No existe la tabla " + object.name + ".");
        return db::DefinitionFromDetail(object.schema, object.name, detail,
                                        MdbTools() ? &Bracketed : &db::DoubleQuoted);
    }

private:
    // The rows of a query on a statement of its own, each as its values' texts.
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        Handle stmt;
        ExecDirect(connection_, stmt, sql);
        std::vector<std::vector<std::string>> rows;
        ReadCatalogue(stmt, [&rows](const std::vector<db::Cell>& cells) {
            std::vector<std::string> row;
            for (const db::Cell& cell : cells) row.push_back(Text(cell));
            rows.push_back(std::move(row));
        });
        return rows;
    }
    // Whether a text is a whole number as the catalogue writes one, so that it can stand in SQL.
    static bool Integer(const std::string& text) {
        std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
        if (i == text.size()) return false;
        for (; i < text.size(); ++i)
            if (text[i] < '0' || text[i] > '9') return false;
        return true;
    }
    bool MdbTools() const { return Upper(connection_.dbmsName()).find("MDBTOOLS") != std::string::npos; }
    static std::string Bracketed(const std::string& name) { return "[" + name + "]"; }
    static std::string Upper(std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

    // Runs SQLColumns for the table of that exact name and hands each of its rows to `row`.
    // The schema and table arguments are search patterns: "_" and "%" in the name are escaped
    // where the driver says how, and the rows are kept only for the exact name.
    template <typename Row>
    void ReadColumnRows(const std::string& schema, const std::string& table, Row row) {
        Handle stmt = Allocate(SQL_HANDLE_STMT, connection_.dbc());
        std::string escape;
        {
            SQLCHAR text[8] = {};
            SQLSMALLINT length = 0;
            if (Probe("SQLGetInfo", [&] {
                    return SQLGetInfo(connection_.dbc().get(), SQL_SEARCH_PATTERN_ESCAPE, text, sizeof text,
                                      &length);
                }))
                escape = reinterpret_cast<const char*>(text);
        }
        const auto pattern = [&escape](const std::string& name) {
            if (escape.empty()) return name;
            std::string out;
            for (const char c : name) {
                if (c == '_' || c == '%' || escape.find(c) == 0) out += escape;
                out += c;
            }
            return out;
        };
        std::string schemaPattern = pattern(schema), tablePattern = pattern(table);
        if (tablePattern.size() > static_cast<std::size_t>(std::numeric_limits<SQLSMALLINT>::max()) ||
            schemaPattern.size() > static_cast<std::size_t>(std::numeric_limits<SQLSMALLINT>::max()))
            throw db::DbError("El nombre de la tabla es demasiado largo.");
        Call(stmt, "SQLColumns", [&] {
            return SQLColumns(stmt.get(), nullptr, 0,
                              schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(schemaPattern.data()),
                              schema.empty() ? 0 : static_cast<SQLSMALLINT>(schemaPattern.size()),
                              reinterpret_cast<SQLCHAR*>(tablePattern.data()),
                              static_cast<SQLSMALLINT>(tablePattern.size()), nullptr, 0);
        });
        ReadCatalogue(stmt, [&](const std::vector<db::Cell>& cells) {
            // TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, DATA_TYPE, TYPE_NAME, ...
            if (Text(cells[2]) != table || (!schema.empty() && Text(cells[1]) != schema)) return;
            row(cells);
        });
    }

    template <typename Row>
    void ReadCatalogue(const Handle& stmt, Row row) {
        ResultSet result;
        result.Open(stmt, connection_.capabilities());
        for (; !result.eof(); result.Next()) row(result.cells());
    }

    // A link to the database file under a plain name, for a driver that cannot take the
    // file's own name; declared first, so that it goes after the connection.
    std::unique_ptr<filedb::PlainLink> link_;
    Connection connection_;
    bool backslashEscapes_ = false;
};

}  // namespace

std::unique_ptr<db::Engine> OpenEngine(const db::Target& target, unsigned loginTimeoutSeconds) {
    return std::make_unique<OdbcEngine>(target, loginTimeoutSeconds);
}

}  // namespace odbc
