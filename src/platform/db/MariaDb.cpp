#include "platform/db/MariaDb.h"

#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <type_traits>

#include "platform/db/DbError.h"
#include "platform/db/Odbc.h"

namespace mariadb {

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The keywords of the MariaDB ODBC driver this engine knows, each under its one spelling.
struct Keyword {
    const char* name;
    const char* canonical;  // the spelling it is kept under
};
constexpr Keyword kHonoured[] = {
    {"SERVER", "SERVER"},
    {"SERVERNAME", "SERVER"},
    {"PORT", "PORT"},
    {"DATABASE", "DATABASE"},
    {"DB", "DATABASE"},
    {"UID", "UID"},
    {"USER", "UID"},
    {"PWD", "PWD"},
    {"PASSWORD", "PWD"},
    {"SOCKET", "SOCKET"},
    {"TCPIP", "TCPIP"},
    {"CHARSET", "CHARSET"},
    {"INITSTMT", "INITSTMT"},
    {"CONN_TIMEOUT", "CONN_TIMEOUT"},
    {"READ_TIMEOUT", "READ_TIMEOUT"},
    {"WRITE_TIMEOUT", "WRITE_TIMEOUT"},
    {"USE_MYCNF", "USE_MYCNF"},
    {"READMYCNF", "USE_MYCNF"},
    {"COMPRESSED_PROTO", "COMPRESSED_PROTO"},
    {"OPTION", "OPTION"},
    {"OPTIONS", "OPTION"},
    {"PLUGIN_DIR", "PLUGIN_DIR"},
    {"SSLKEY", "SSLKEY"},
    {"SSLCERT", "SSLCERT"},
    {"SSLCA", "SSLCA"},
    {"SSLCAPATH", "SSLCAPATH"},
    {"SSLCIPHER", "SSLCIPHER"},
    {"SSLVERIFY", "SSLVERIFY"},
    {"SSLCRL", "SSLCRL"},
    {"SSLCRLPATH", "SSLCRLPATH"},
    {"TLSPEERFP", "TLSPEERFP"},
    {"SSLFP", "TLSPEERFP"},
    {"TLSPEERFPLIST", "TLSPEERFPLIST"},
    {"SSLFPLIST", "TLSPEERFPLIST"},
    {"TLSVERSION", "TLSVERSION"},
    {"FORCETLS", "FORCETLS"},
    {"SERVERKEY", "SERVERKEY"},
};
// Keywords that name or describe the driver, or only shape how it converts and prepares on
// the ODBC side: nothing to do for them here.
constexpr const char* kOdbcOnly[] = {
    "DSN",         "DRIVER",    "DESCRIPTION", "NO_PROMPT", "TRACE",         "TRACEFILE", "SAVEFILE",
    "FORWARDONLY", "NO_CACHE",  "NO_SCHEMA",   "EDSERVER",  "PREPONCLIENT",  "NO_SSPS",   "SETUP",
    "USAGECOUNT",  "THREADING", "CPTIMEOUT",   "CPREUSE",   "AUTO_RECONNECT"};

// OPTION bits of the ODBC driver that change what the server is asked for.
constexpr unsigned long kOptionFoundRows = 2;
constexpr unsigned long kOptionCompressed = 2048;

const char* Canonical(const std::string& keyword) {
    for (const Keyword& k : kHonoured)
        if (keyword == k.name) return k.canonical;
    return nullptr;
}

bool OdbcOnly(const std::string& keyword) {
    return std::any_of(std::begin(kOdbcOnly), std::end(kOdbcOnly),
                       [&](const char* k) { return keyword == k; });
}

// ---------------------------------------------------------------------------------------------
// The client library

// The library's global state is made once, before any thread opens a connection.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// A deadlock, or a Galera cluster's write conflict between nodes ("WSREP detected
// deadlock/conflict"): the server has rolled the whole transaction back, not only the statement.
constexpr unsigned kDeadlock = 1213;

db::DbError ErrorOf(unsigned errnum, std::string message, const std::string& sqlstate, const char* call) {
    if (message.empty())
        message = std::string("El cliente de MariaDB no dio detalles del error (") + call + ").";
    if (errnum == kDeadlock) message += " (la transacción se deshizo; repítala)";
    return db::DbError(message, sqlstate, static_cast<long>(errnum), call);
}

db::DbError ErrorOf(MYSQL* mysql, const char* call) {
    return ErrorOf(mysql_errno(mysql), mysql_error(mysql), mysql_sqlstate(mysql), call);
}

// Errors that say the connection is gone: the server went away (2006) or was lost during a
// call (2013, 2055), the session was killed (1927) or timed out (4031).
bool GoneError(long errnum) {
    return errnum == 2006 || errnum == 2013 || errnum == 2055 || errnum == 1927 || errnum == 4031;
}

// Whether the session has a transaction open, as the server last said.
bool InTransaction(MYSQL* mysql) {
    unsigned status = 0;
    return mysql && mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0 &&
           (status & SERVER_STATUS_IN_TRANS) != 0;
}

// The servers of a data source: SERVER and PORT may each list several, separated by commas
// (one port for all of them, or one each); they are tried in this order.
struct Address {
    std::string host;
    unsigned port = 0;
};

// One connection of the client library; closed by its destructor.
class Connection {
public:
    Connection() = default;
    ~Connection() noexcept {
        if (mysql_) mysql_close(mysql_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects with the settings to the first of their servers that answers, each given the
    // timeout; raises DbError with the server's text (each server's, when none answered).
    void Connect(const Settings& s, unsigned timeoutSeconds);
    MYSQL* get() const { return mysql_; }
    // The server that answered.
    const Address& server() const { return server_; }
    void Close() noexcept {
        if (mysql_) mysql_close(mysql_);
        mysql_ = nullptr;
    }
    void Swap(Connection& other) noexcept {
        std::swap(mysql_, other.mysql_);
        std::swap(server_, other.server_);
    }

private:
    void ConnectTo(const Settings& s, unsigned timeoutSeconds, const Address& address);
    MYSQL* mysql_ = nullptr;
    Address server_;
};

unsigned UnsignedOf(const std::string& text) {
    try {
        return text.empty() ? 0 : static_cast<unsigned>(std::stoul(text));
    } catch (const std::exception&) {
        return 0;
    }
}

bool On(const std::string& text) {
    const std::string v = Upper(text);
    return !v.empty() && v != "0" && v != "NO" && v != "OFF" && v != "FALSE";
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        std::string part = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        part.erase(0, part.find_first_not_of(" \t"));
        part.erase(part.find_last_not_of(" \t") + 1);
        parts.push_back(std::move(part));
        if (comma == std::string::npos) return parts;
        from = comma + 1;
    }
}

std::vector<Address> Addresses(const Settings& s) {
    const std::vector<std::string> hosts = Split(s.Value("SERVER"));
    const std::vector<std::string> ports = Split(s.Value("PORT"));
    if (ports.size() > 1 && ports.size() != hosts.size())
        throw db::DbError("La lista de puertos (Port) no tiene uno por cada servidor de la lista (Server): " +
                          std::to_string(hosts.size()) + " servidores, " + std::to_string(ports.size()) +
                          " puertos.");
    std::vector<Address> addresses;
    for (std::size_t i = 0; i < hosts.size(); ++i)
        addresses.push_back({hosts[i], UnsignedOf(ports.size() > 1 ? ports[i] : ports[0])});
    return addresses;
}

void Connection::Connect(const Settings& s, unsigned timeoutSeconds) {
    const std::vector<Address> addresses = Addresses(s);
    if (addresses.size() == 1) {
        ConnectTo(s, timeoutSeconds, addresses[0]);
        return;
    }
    std::string failures;
    std::optional<db::DbError> last;
    for (const Address& address : addresses) {
        try {
            ConnectTo(s, timeoutSeconds, address);
            return;
        } catch (const db::DbError& error) {
            // A server that answered and refused the login: the others share its users.
            if (error.sqlState() == "28000" || error.nativeError() == 1045) throw;
            failures += "\n" + address.host + ":" + std::to_string(address.port) + ": " + error.what();
            last = error;
        }
    }
    throw db::DbError("Ninguno de los servidores respondió:" + failures, last ? last->sqlState() : "08001",
                      last ? last->nativeError() : 0, "mysql_real_connect");
}

void Connection::ConnectTo(const Settings& s, unsigned timeoutSeconds, const Address& address) {
    InitLibrary();
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql) throw db::DbError("No se pudo crear la conexión de MariaDB (memoria agotada).");
    struct Guard {
        MYSQL*& m;
        ~Guard() {
            if (m) mysql_close(m);
        }
    } guard{mysql};

    const auto set = [&](mysql_option option, const void* value) { mysql_optionsv(mysql, option, value); };
    const auto text = [&](mysql_option option, const char* keyword) {
        const std::string v = s.Value(keyword);
        if (!v.empty()) set(option, v.c_str());
    };
    const auto seconds = [&](mysql_option option, unsigned value) {
        if (value > 0) set(option, &value);
    };
    // The option files are read only when the data source asks, as the ODBC driver does.
    if (On(s.Value("USE_MYCNF"))) set(MYSQL_READ_DEFAULT_GROUP, "odbc");
    const std::string charset = s.Value("CHARSET");
    set(MYSQL_SET_CHARSET_NAME, charset.empty() ? "utf8mb4" : charset.c_str());
    seconds(MYSQL_OPT_CONNECT_TIMEOUT,
            timeoutSeconds > 0 ? timeoutSeconds : UnsignedOf(s.Value("CONN_TIMEOUT")));
    seconds(MYSQL_OPT_READ_TIMEOUT, UnsignedOf(s.Value("READ_TIMEOUT")));
    seconds(MYSQL_OPT_WRITE_TIMEOUT, UnsignedOf(s.Value("WRITE_TIMEOUT")));
    if (On(s.Value("TCPIP"))) {
        const unsigned tcp = MYSQL_PROTOCOL_TCP;
        set(MYSQL_OPT_PROTOCOL, &tcp);
    }
    text(MYSQL_INIT_COMMAND, "INITSTMT");
    text(MYSQL_PLUGIN_DIR, "PLUGIN_DIR");
    text(MYSQL_OPT_SSL_KEY, "SSLKEY");
    text(MYSQL_OPT_SSL_CERT, "SSLCERT");
    text(MYSQL_OPT_SSL_CA, "SSLCA");
    text(MYSQL_OPT_SSL_CAPATH, "SSLCAPATH");
    text(MYSQL_OPT_SSL_CIPHER, "SSLCIPHER");
    text(MYSQL_OPT_SSL_CRL, "SSLCRL");
    text(MYSQL_OPT_SSL_CRLPATH, "SSLCRLPATH");
    text(MARIADB_OPT_TLS_PEER_FP, "TLSPEERFP");
    text(MARIADB_OPT_TLS_PEER_FP_LIST, "TLSPEERFPLIST");
    text(MYSQL_SERVER_PUBLIC_KEY, "SERVERKEY");
    if (const std::string v = s.Value("TLSVERSION"); !v.empty()) {
        // The driver takes the versions by name or as bits (1: TLSv1.1, 2: TLSv1.2, 4: TLSv1.3).
        std::string versions = v;
        if (v.find_first_not_of("0123456789") == std::string::npos) {
            const unsigned bits = UnsignedOf(v);
            versions.clear();
            const char* names[] = {"TLSv1.1", "TLSv1.2", "TLSv1.3"};
            for (unsigned i = 0; i < 3; ++i)
                if (bits & (1u << i)) versions += (versions.empty() ? "" : ",") + std::string(names[i]);
        }
        if (!versions.empty()) set(MARIADB_OPT_TLS_VERSION, versions.c_str());
    }
    if (On(s.Value("SSLVERIFY"))) {
        const my_bool yes = 1;
        set(MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &yes);
    }
    if (On(s.Value("FORCETLS"))) {
        const my_bool yes = 1;
        set(MYSQL_OPT_SSL_ENFORCE, &yes);
    }

    const unsigned long options = UnsignedOf(s.Value("OPTION"));
    // Several statements in one text and the several results of a procedure, as mysql asks.
    unsigned long flags = CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS;
    if (options & kOptionFoundRows) flags |= CLIENT_FOUND_ROWS;
    if ((options & kOptionCompressed) || On(s.Value("COMPRESSED_PROTO"))) flags |= CLIENT_COMPRESS;

    const std::string user = s.Value("UID"), password = s.Value("PWD"), database = s.Value("DATABASE"),
                      socket = s.Value("SOCKET");
    const auto orNull = [](const std::string& v) { return v.empty() ? nullptr : v.c_str(); };
    if (!mysql_real_connect(mysql, orNull(address.host), orNull(user), orNull(password), orNull(database),
                            address.port, orNull(socket), flags))
        throw ErrorOf(mysql, "mysql_real_connect");
    if (mysql_) mysql_close(mysql_);
    mysql_ = mysql;
    mysql = nullptr;
    server_ = address;
    // The port the library used when the data source left it to its default.
    unsigned port = 0;
    if (server_.port == 0 && mariadb_get_infov(mysql_, MARIADB_CONNECTION_PORT, &port) == 0)
        server_.port = port;
}

// ---------------------------------------------------------------------------------------------
// Reading results

bool IsBinary(const MYSQL_FIELD& f) {
    switch (f.type) {
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_STRING:
            return f.charsetnr == 63;  // the binary character set
        case MYSQL_TYPE_GEOMETRY:
            return true;
        default:
            return false;
    }
}

// How a column's values are shown: as the server sends them, as hexadecimal digits (bytes
// rather than text, as the other engines show them), or a bit(1) as the digit 0 or 1 (as a
// boolean is shown, not as its raw byte).
enum class Shown { Text, Hex, Bit };

Shown ShownAs(const MYSQL_FIELD& f) {
    if (f.type == MYSQL_TYPE_BIT) return f.length == 1 ? Shown::Bit : Shown::Hex;
    return IsBinary(f) ? Shown::Hex : Shown::Text;
}

// The text of a value that is not shown as the server sends it.
void AppendShown(std::string& out, Shown shown, const char* data, std::size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    if (shown == Shown::Bit) {
        out += std::any_of(data, data + size, [](char b) { return b != 0; }) ? '1' : '0';
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + 2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        out[at + 2 * i] = kDigits[b >> 4];
        out[at + 2 * i + 1] = kDigits[b & 0x0F];
    }
}

// Reads every result left on the connection after the current one: the rows of each are read
// and dropped. Returns the error of a statement that failed on the way (errno 0 when none).
struct Leftover {
    unsigned errnum = 0;
    std::string message, sqlstate;
};
Leftover DrainResults(MYSQL* mysql) {
    while (mysql_more_results(mysql)) {
        if (mysql_next_result(mysql) > 0)
            return {mysql_errno(mysql), mysql_error(mysql), mysql_sqlstate(mysql)};
        if (MYSQL_RES* res = mysql_use_result(mysql)) {
            while (mysql_fetch_row(res)) {
            }
            const unsigned err = mysql_errno(mysql);
            Leftover left{err, mysql_error(mysql), mysql_sqlstate(mysql)};
            mysql_free_result(res);
            if (err) return left;
        }
    }
    return {};
}

// Stops the statement running on a connection as the mysql client does on Ctrl+C: KILL QUERY
// for its thread, sent over a short connection of its own.
void KillQuery(const Settings& settings, unsigned long threadId) noexcept {
    try {
        // The data source's initial statement is for the user's sessions, not for this one.
        Settings own = settings;
        std::erase_if(own.values, [](const auto& kv) { return kv.first == "INITSTMT"; });
        Connection side;
        side.Connect(own, 5);
        const std::string sql = "KILL QUERY " + std::to_string(threadId);
        if (mysql_real_query(side.get(), sql.data(), sql.size()) == 0) DrainResults(side.get());
    } catch (...) {
    }
}

class Session;

// The result set of one statement, streamed from the server a record at a time. While it
// streams it holds the connection; when another statement needs the connection first, the
// rest of its records are read into memory (Spill) and it goes on from there.
class Cursor : public db::Cursor {
public:
    Cursor(Session& session, MYSQL_RES* res);
    ~Cursor() override;

    std::size_t columnCount() const override { return names_.size(); }
    const std::string& columnName(std::size_t i) const override { return names_[i]; }
    bool eof() const override { return eof_; }
    void Next() override;
    const std::vector<db::Cell>& cells() const override { return cells_; }

    // Reads the records left into memory and lets the connection go (the session's lock held).
    void Spill() noexcept;
    // Lets the connection go, the records left read and dropped; the cursor is at its end
    // (the session's lock held).
    void Abandon() noexcept {
        Release();
        spilled_.clear();
        eof_ = true;
    }

private:
    struct Row {
        std::string bytes;
        std::vector<std::size_t> ends;
        std::vector<bool> nulls;
    };

    bool FetchStreamed();  // the session's lock held
    void Release() noexcept;
    void Load(MYSQL_ROW row, const unsigned long* lengths);

    Session& session_;
    MYSQL_RES* res_;  // null once the connection is let go
    std::vector<std::string> names_;
    std::vector<Shown> shown_;
    std::vector<db::Cell> cells_;
    std::string converted_;  // the current record's values not shown as sent
    std::deque<Row> spilled_;
    Row current_;  // the record in use once the cursor reads from memory
    std::unique_ptr<db::DbError> spillError_;
    bool eof_ = false;
};

// The connection every statement of an engine runs on, and the cursor streaming on it.
class Session {
public:
    Connection connection;
    std::mutex mutex;  // one call on the connection at a time
    Cursor* streaming = nullptr;
    const Settings* settings = nullptr;  // for a connection of its own that stops a query
    unsigned long threadId = 0;          // the connection's thread on the server
    // Whether a transaction was open when the current call began; whether a call found the
    // connection gone (nothing is sent on it until the engine connects again).
    bool inTransaction = false;
    std::atomic<bool> lost{false};

    // The error of a call as it reaches the caller: one that says the connection is gone marks
    // the session lost and says so, with the transaction that went with it (the lock held).
    db::DbError Checked(const db::DbError& error) {
        if (!GoneError(error.nativeError())) return error;
        lost = true;
        return db::DbError(db::LostConnectionText(error.what(), inTransaction), error.sqlState(),
                           error.nativeError(), error.call());
    }

    // Lets the connection go from a cursor still streaming, before another statement runs.
    void Claim() {
        if (streaming) streaming->Spill();
        streaming = nullptr;
    }
    MYSQL* Live() {
        if (!connection.get()) throw db::DbError("La conexión no está abierta.");
        if (lost) throw db::DbError("No hay conexión con el servidor.", "08003");
        inTransaction = InTransaction(connection.get());
        return connection.get();
    }
};

Cursor::Cursor(Session& session, MYSQL_RES* res) : session_(session), res_(res) {
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD* fields = mysql_fetch_fields(res);
    for (unsigned i = 0; i < n; ++i) {
        names_.emplace_back(fields[i].name, fields[i].name_length);
        shown_.push_back(ShownAs(fields[i]));
    }
    cells_.assign(n, db::Cell{});
    session_.streaming = this;
    eof_ = !FetchStreamed();
}

Cursor::~Cursor() {
    const std::lock_guard<std::mutex> lock(session_.mutex);
    // Closed before its end (a fill the user cancelled): the server is told to stop making
    // rows, as mysql does on Ctrl+C, so that what is left to read is short. A stop that comes
    // once the statement has ended finds the connection idle and changes nothing.
    if (res_ && !eof_ && session_.settings) KillQuery(*session_.settings, session_.threadId);
    Release();
}

void Cursor::Release() noexcept {
    if (!res_) return;
    MYSQL* mysql = session_.connection.get();
    // The rows not read yet are read and dropped by the library, then the results after this one.
    mysql_free_result(res_);
    res_ = nullptr;
    if (mysql) DrainResults(mysql);
    if (session_.streaming == this) session_.streaming = nullptr;
}

void Cursor::Load(MYSQL_ROW row, const unsigned long* lengths) {
    converted_.clear();
    std::size_t reserve = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (shown_[i] != Shown::Text && row[i]) reserve += 2 * lengths[i] + 1;
    converted_.reserve(reserve);  // no reallocation below: the cells point into it
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (!row[i]) {
            cells_[i] = db::Cell{};
        } else if (shown_[i] != Shown::Text) {
            const std::size_t at = converted_.size();
            AppendShown(converted_, shown_[i], row[i], lengths[i]);
            cells_[i] = db::Cell{converted_.data() + at, converted_.size() - at, false};
        } else {
            cells_[i] = db::Cell{row[i], lengths[i], false};
        }
    }
}

bool Cursor::FetchStreamed() {
    MYSQL_ROW row = mysql_fetch_row(res_);
    if (row) {
        Load(row, mysql_fetch_lengths(res_));
        return true;
    }
    MYSQL* mysql = session_.connection.get();
    const unsigned err = mysql_errno(mysql);
    db::DbError error = ErrorOf(mysql, "mysql_fetch_row");
    Release();
    if (err) throw error;
    return false;
}

void Cursor::Spill() noexcept {
    if (!res_) return;
    try {
        const std::size_t n = cells_.size();
        // The current record's cells may point into the library's row buffer: kept first.
        Row keep;
        for (std::size_t i = 0; i < n && !eof_; ++i) {
            keep.nulls.push_back(cells_[i].null);
            if (!cells_[i].null) keep.bytes.append(cells_[i].data, cells_[i].size);
            keep.ends.push_back(keep.bytes.size());
        }
        while (MYSQL_ROW row = mysql_fetch_row(res_)) {
            const unsigned long* lengths = mysql_fetch_lengths(res_);
            Row r;
            for (std::size_t i = 0; i < n; ++i) {
                r.nulls.push_back(row[i] == nullptr);
                if (row[i] && shown_[i] != Shown::Text)
                    AppendShown(r.bytes, shown_[i], row[i], lengths[i]);
                else if (row[i])
                    r.bytes.append(row[i], lengths[i]);
                r.ends.push_back(r.bytes.size());
            }
            spilled_.push_back(std::move(r));
        }
        MYSQL* mysql = session_.connection.get();
        if (mysql_errno(mysql))
            spillError_ = std::make_unique<db::DbError>(ErrorOf(mysql, "mysql_fetch_row"));
        if (!eof_) {
            current_ = std::move(keep);
            std::size_t start = 0;
            for (std::size_t i = 0; i < n; ++i) {
                cells_[i] = current_.nulls[i]
                                ? db::Cell{}
                                : db::Cell{current_.bytes.data() + start, current_.ends[i] - start, false};
                start = current_.ends[i];
            }
        }
    } catch (...) {
        spillError_ = std::make_unique<db::DbError>("Memoria agotada al guardar las filas de la consulta.");
    }
    Release();
}

void Cursor::Next() {
    if (eof_) return;
    {
        const std::lock_guard<std::mutex> lock(session_.mutex);
        if (res_) {
            try {
                eof_ = !FetchStreamed();
            } catch (const db::DbError& error) {
                throw session_.Checked(error);
            }
            return;
        }
    }
    if (spilled_.empty()) {
        eof_ = true;
        if (spillError_) {
            const db::DbError error = *spillError_;
            spillError_.reset();
            throw error;
        }
        return;
    }
    current_ = std::move(spilled_.front());
    spilled_.pop_front();
    std::size_t start = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cells_[i] = current_.nulls[i]
                        ? db::Cell{}
                        : db::Cell{current_.bytes.data() + start, current_.ends[i] - start, false};
        start = current_.ends[i];
    }
}

// ---------------------------------------------------------------------------------------------
// Statements

class Statement : public db::Statement {
public:
    explicit Statement(Session& session) : session_(session) {}

    long long Execute(const std::string& sql) override {
        const std::lock_guard<std::mutex> lock(session_.mutex);
        session_.Claim();
        MYSQL* mysql = session_.Live();
        return Call([&] {
            Send(mysql, sql);
            return ReadEvery(mysql);
        });
    }

    db::Outcome Run(const std::string& sql) override {
        const std::lock_guard<std::mutex> lock(session_.mutex);
        session_.Claim();
        MYSQL* mysql = session_.Live();
        return Call([&]() -> db::Outcome {
            Send(mysql, sql);
            // The first result decides: rows give a cursor (what follows is read when it goes).
            if (MYSQL_RES* res = mysql_use_result(mysql))
                return {std::make_unique<Cursor>(session_, res), -1};
            if (mysql_field_count(mysql) != 0) throw ErrorOf(mysql, "mysql_use_result");
            const auto changed = static_cast<long long>(mysql_affected_rows(mysql));
            const int more = mysql_next_result(mysql);
            if (more > 0) throw ErrorOf(mysql, "mysql_next_result");
            if (more == 0) ReadEvery(mysql);
            return {nullptr, changed};
        });
    }

    std::unique_ptr<db::Cursor> Open(const std::string& sql) override {
        const std::lock_guard<std::mutex> lock(session_.mutex);
        session_.Claim();
        MYSQL* mysql = session_.Live();
        return Call([&]() -> std::unique_ptr<db::Cursor> {
            Send(mysql, sql);
            MYSQL_RES* res = mysql_use_result(mysql);
            if (!res) {
                if (mysql_field_count(mysql) != 0) throw ErrorOf(mysql, "mysql_use_result");
                // What the text gives after a statement without rows is read all the same.
                const Leftover left = DrainResults(mysql);
                if (left.errnum) throw ErrorOf(left.errnum, left.message, left.sqlstate, "mysql_next_result");
                throw db::DbError("La consulta no devolvió un conjunto de resultados.");
            }
            return std::make_unique<Cursor>(session_, res);
        });
    }

    void Cancel() noexcept override {
        // The kill goes to the server the session is on (the data source may list several).
        running_.IfRunning([this](bool) { KillQuery(*session_.settings, session_.threadId); });
    }

private:
    // One call on the session's connection (its lock held), marked for Cancel; a connection
    // found gone is reported as such.
    template <class F>
    auto Call(F&& call) -> std::invoke_result_t<F&> {
        try {
            return running_.Run(true, call);
        } catch (const db::DbError& error) {
            throw session_.Checked(error);
        }
    }

    // Reads the current result and every one after it, rows read and dropped: an error met on
    // the way is the statement's. The first result's count of rows changed, -1 when it gave rows.
    static long long ReadEvery(MYSQL* mysql) {
        long long changed = -1;
        for (bool first = true;; first = false) {
            if (MYSQL_RES* res = mysql_use_result(mysql)) {
                while (mysql_fetch_row(res)) {
                }
                const unsigned err = mysql_errno(mysql);
                db::DbError error = ErrorOf(mysql, "mysql_fetch_row");
                mysql_free_result(res);
                if (err) {
                    DrainResults(mysql);
                    throw error;
                }
            } else if (mysql_field_count(mysql) != 0) {
                throw ErrorOf(mysql, "mysql_use_result");
            } else if (first) {
                changed = static_cast<long long>(mysql_affected_rows(mysql));
            }
            const int more = mysql_next_result(mysql);
            if (more < 0) return changed;
            if (more > 0) throw ErrorOf(mysql, "mysql_next_result");
        }
    }

    static void Send(MYSQL* mysql, const std::string& sql) {
        if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) throw ErrorOf(mysql, "mysql_real_query");
    }

    Session& session_;
    // Whether the statement is inside a call on the connection, for Cancel.
    db::RunningCall<bool> running_;
};

// ---------------------------------------------------------------------------------------------
// The engine

class Engine : public db::Engine {
public:
    Engine(Settings settings, unsigned timeoutSeconds)
        : settings_(std::move(settings)), timeoutSeconds_(timeoutSeconds) {
        session_.connection.Connect(settings_, timeoutSeconds_);
        MYSQL* mysql = session_.connection.get();
        Connected();
        const char* type = nullptr;
        if (mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_TYPE, &type) == 0 && type) name_ = type;
        if (name_.empty()) name_ = std::strstr(mysql_get_server_info(mysql), "MariaDB") ? "MariaDB" : "MySQL";
    }

    std::string Name() const override { return name_; }
    bool CanCancel() const override { return true; }
    std::unique_ptr<db::Statement> NewStatement() override { return std::make_unique<Statement>(session_); }

    std::string Server() const override {
        const std::lock_guard<std::mutex> lock(serverMutex_);
        return server_;
    }
    bool Lost() const override { return session_.lost; }

    // A new session from the same settings, to the first of the data source's servers that
    // answers now (the client library's own reconnect is never used: it would hide the loss).
    void Reconnect() override {
        Connection fresh;
        fresh.Connect(settings_, timeoutSeconds_);
        const std::lock_guard<std::mutex> lock(session_.mutex);
        // A cursor still streaming from the old session has lost the rest of its rows.
        if (session_.streaming) session_.streaming->Abandon();
        session_.connection.Swap(fresh);
        session_.lost = false;
        session_.inTransaction = false;
        Connected();
    }
    // The server's status flags as its last answer carried them.
    db::TransactionState Transaction() const override {
        MYSQL* mysql = session_.connection.get();
        unsigned int status = 0;
        if (!mysql || mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0)
            return db::TransactionState::None;
        return (status & SERVER_STATUS_IN_TRANS) ? db::TransactionState::Open : db::TransactionState::None;
    }

protected:
    void CloseEngine() override {
        {
            const std::lock_guard<std::mutex> lock(session_.mutex);
            if (session_.streaming) session_.streaming->Abandon();
            session_.connection.Close();
        }
        const std::lock_guard<std::mutex> lock(catalogMutex_);
        catalog_.Close();
    }

    std::vector<db::CatalogTable> ReadTables() override {
        std::vector<db::CatalogTable> tables;
        Catalogue(
            "select table_name, table_type from information_schema.tables where table_schema = database() "
            "and table_type in ('BASE TABLE', 'VIEW', 'SYSTEM VERSIONED') order by table_name",
            [&](MYSQL_ROW row, const unsigned long* lengths) {
                tables.push_back({{}, std::string(row[0], lengths[0]), std::strcmp(row[1], "VIEW") == 0});
            });
        return tables;
    }

    std::vector<db::CatalogColumn> ReadColumns(const std::string& schema, const std::string& table) override {
        std::vector<db::CatalogColumn> columns;
        const std::lock_guard<std::mutex> lock(catalogMutex_);
        MYSQL* mysql = CatalogueConnection();
        const std::string sql =
            "select table_name, column_name, column_type from information_schema.columns "
            "where table_schema = " +
            (schema.empty() ? std::string("database()") : Literal(mysql, schema)) +
            " and table_name = " + Literal(mysql, table) + " order by ordinal_position";
        Query(mysql, sql, [&](MYSQL_ROW row, const unsigned long* lengths) {
            // The comparison above ignores letter case: the exact name is kept.
            if (std::string(row[0], lengths[0]) != table) return;
            columns.push_back({std::string(row[1], lengths[1]), TypeName(std::string(row[2], lengths[2]))});
        });
        return columns;
    }

    // Tables, views and sequences of the database in use, its routines and its triggers.
    std::vector<db::SchemaObject> ReadObjects() override {
        std::vector<db::SchemaObject> objects;
        const auto text = [](MYSQL_ROW row, const unsigned long* lengths, int i) {
            return row[i] ? std::string(row[i], lengths[i]) : std::string();
        };
        Catalogue(
            "select table_name, case table_type when 'VIEW' then 'v' when 'SEQUENCE' then 's' else 't' end, "
            "'', '' "
            "from information_schema.tables where table_schema = database() "
            "and table_type in ('BASE TABLE', 'VIEW', 'SYSTEM VERSIONED', 'SEQUENCE') "
            "union all select routine_name, 'r', '', routine_type "
            "from information_schema.routines where routine_schema = database() "
            "union all select trigger_name, 'g', event_object_table, '' from information_schema.triggers "
            "where trigger_schema = database() order by 1",
            [&](MYSQL_ROW row, const unsigned long* lengths) {
                db::SchemaObject o;
                o.name = text(row, lengths, 0);
                o.kind = db::KindOfLetter(row[1] ? row[1][0] : 't');
                o.id = text(row, lengths, 3);  // a routine's type, which SHOW CREATE needs
                o.table = text(row, lengths, 2);
                objects.push_back(std::move(o));
            });
        return objects;
    }

    db::TableDetail ReadDetail(const std::string& schema, const std::string& table) override {
        db::TableDetail detail;
        const std::lock_guard<std::mutex> lock(catalogMutex_);
        MYSQL* mysql = CatalogueConnection();
        // Both names qualified where the query joins two tables that have both columns.
        const auto where = [&](const std::string& prefix) {
            return prefix +
                   "table_schema = " + (schema.empty() ? std::string("database()") : Literal(mysql, schema)) +
                   " and " + prefix + "table_name = " + Literal(mysql, table);
        };
        // The comparisons ignore letter case: only the rows of the exact name are kept.
        Query(mysql,
              "select c.table_name, c.column_name, c.column_type, c.is_nullable = 'YES', "
              "coalesce(k.ordinal_position, 0) from information_schema.columns c "
              "left join information_schema.key_column_usage k on k.constraint_name = 'PRIMARY' "
              "and k.table_schema = c.table_schema and k.table_name = c.table_name "
              "and k.column_name = c.column_name where " +
                  where("c.") + " order by c.ordinal_position",
              [&](MYSQL_ROW row, const unsigned long* lengths) {
                  if (std::string(row[0], lengths[0]) != table) return;
                  detail.columns.push_back({std::string(row[1], lengths[1]), std::string(row[2], lengths[2]),
                                            row[3][0] == '1', std::atoi(row[4])});
              });
        Query(mysql,
              "select table_name, index_name, non_unique, column_name from "
              "information_schema.statistics where " +
                  where("") + " order by index_name = 'PRIMARY' desc, index_name, seq_in_index",
              [&](MYSQL_ROW row, const unsigned long* lengths) {
                  if (std::string(row[0], lengths[0]) != table) return;
                  const std::string name(row[1], lengths[1]);
                  if (detail.indexes.empty() || detail.indexes.back().name != name)
                      detail.indexes.push_back({name, row[2][0] == '0', {}});
                  detail.indexes.back().columns.push_back(row[3] ? std::string(row[3], lengths[3])
                                                                 : std::string());
              });
        return detail;
    }

    // The server's own text: SHOW CREATE for the object's kind, the name quoted with backquotes.
    std::string ReadDefinition(const db::SchemaObject& object) override {
        std::string kind;
        int column = 1;  // the text's column in SHOW CREATE's answer
        switch (object.kind) {
            case db::ObjectKind::Table:
                kind = "TABLE";
                break;
            case db::ObjectKind::View:
                kind = "VIEW";
                break;
            case db::ObjectKind::Sequence:
                kind = "SEQUENCE";
                break;
            case db::ObjectKind::Routine:
                kind = object.id == "PROCEDURE" ? "PROCEDURE" : "FUNCTION";
                column = 2;
                break;
            case db::ObjectKind::Trigger:
                kind = "TRIGGER";
                column = 2;
                break;
        }
        std::string name = "`";
        for (const char c : object.name) name += c == '`' ? std::string("``") : std::string(1, c);
        name += "`";
        if (!object.schema.empty()) {
            std::string qualified = "`";
            for (const char c : object.schema) qualified += c == '`' ? std::string("``") : std::string(1, c);
            name = qualified + "`." + name;
        }
        std::string text;
        Catalogue("show create " + kind + " " + name, [&](MYSQL_ROW row, const unsigned long* lengths) {
            if (row[column]) text = std::string(row[column], lengths[column]);
        });
        if (text.empty()) throw db::DbError("No existe el objeto " + object.name + ".");
        return text + ";";
    }

private:
    // The type as the ODBC driver names it: the column's type without its length, in capitals
    // ("VARCHAR", "INT UNSIGNED", "ENUM").
    static std::string TypeName(std::string type) {
        const std::size_t open = type.find('('), close = type.rfind(')');
        if (open != std::string::npos && close != std::string::npos && close > open)
            type.erase(open, close - open + 1);
        return Upper(type);
    }

    static std::string Literal(MYSQL* mysql, const std::string& value) {
        std::string out(2 * value.size() + 1, '\0');
        out.resize(mysql_real_escape_string(mysql, out.data(), value.data(), value.size()));
        return "'" + out + "'";
    }

    // The catalogue's own connection, opened on first use (the lock held): a catalogue read
    // may run on another thread while a query streams on the engine's connection.
    MYSQL* CatalogueConnection() {
        // After the server went away, the catalogue connects again too.
        if (catalog_.get() && mysql_ping(catalog_.get()) != 0) catalog_.Close();
        if (!catalog_.get()) catalog_.Connect(settings_, timeoutSeconds_);
        return catalog_.get();
    }

    template <typename Row>
    void Catalogue(const std::string& sql, Row row) {
        const std::lock_guard<std::mutex> lock(catalogMutex_);
        Query(CatalogueConnection(), sql, row);
    }

    template <typename Row>
    static void Query(MYSQL* mysql, const std::string& sql, Row row) {
        if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) throw ErrorOf(mysql, "mysql_real_query");
        MYSQL_RES* res = mysql_store_result(mysql);
        if (!res) throw ErrorOf(mysql, "mysql_store_result");
        while (MYSQL_ROW r = mysql_fetch_row(res)) {
            try {
                row(r, mysql_fetch_lengths(res));
            } catch (...) {
                mysql_free_result(res);
                throw;
            }
        }
        mysql_free_result(res);
    }

    // Notes where the session now is: its thread (for a stop) and server (for the kill's own
    // connection, which must reach the same server, and for the window).
    void Connected() {
        MYSQL* mysql = session_.connection.get();
        session_.threadId = mysql_thread_id(mysql);
        const Address& address = session_.connection.server();
        killSettings_ = settings_;
        killSettings_.Put("SERVER", address.host);
        killSettings_.Put("PORT", std::to_string(address.port));
        session_.settings = &killSettings_;
        const std::lock_guard<std::mutex> lock(serverMutex_);
        server_ = (address.host.empty() ? std::string("localhost") : address.host) + ":" +
                  std::to_string(address.port);
    }

    Settings settings_;
    Settings killSettings_;
    unsigned timeoutSeconds_;
    Session session_;
    std::string name_;
    mutable std::mutex serverMutex_;
    std::string server_;
    std::mutex catalogMutex_;
    Connection catalog_;
};

}  // namespace

Settings SettingsOf(const db::Target& target) {
    Settings settings;
    if (!target.LibraryHas("maodbc")) return settings;
    // The section's keywords first, then the string's over them (see db::Target).
    for (const auto& [keyword, value] : target.keywords) {
        if (OdbcOnly(keyword)) continue;
        const char* canonical = Canonical(keyword);
        if (canonical)
            settings.Put(canonical, value);
        else
            settings.Refuse(keyword);
    }
    settings.served = settings.unknown.empty();
    return settings;
}

std::unique_ptr<db::Engine> OpenIfMariaDb(const db::Target& target, unsigned timeoutSeconds) {
    Settings settings = SettingsOf(target);
    if (!settings.served) return nullptr;
    return std::make_unique<Engine>(std::move(settings), timeoutSeconds);
}

}  // namespace mariadb
