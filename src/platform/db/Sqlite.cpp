#include "platform/db/Sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/db/DbError.h"
#include "platform/db/FileDrivers.h"
#include "platform/db/Odbc.h"

namespace sqlite {

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A yes/no setting as the ODBC driver reads it: yes when it starts with Y, T or a digit 1-9.
bool On(const std::string& value) {
    return !value.empty() && std::strchr("Yy123456789Tt", value[0]) != nullptr;
}

// The driver's keywords this engine does as the driver does. StepAPI, NoTXN, NoCreat, BigInt,
// NoWCHAR and OEMCP change nothing here: rows are always stepped, the connection is always in
// autocommit (the user's own BEGIN and COMMIT go to SQLite as written), a file is never created,
// and every value is read as UTF-8 text (the types the driver reports and its Windows code page
// do not change a value's text).
constexpr const char* kHonoured[] = {"DATABASE",   "TIMEOUT",   "STEPAPI", "SYNCPRAGMA", "NOTXN",
                                     "SHORTNAMES", "LONGNAMES", "NOCREAT", "FKSUPPORT",  "JOURNALMODE",
                                     "BIGINT",     "NOWCHAR",   "OEMCP",   "JDCONV",     "PWD"};
// Keywords that name or describe the driver or the data source: nothing to do for them. The
// driver takes no user name.
constexpr const char* kOdbcOnly[] = {"DSN", "DRIVER", "DESCRIPTION", "SETUP", "USAGECOUNT", "UID"};

bool In(const std::string& keyword, const auto& list) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* k) { return keyword == k; });
}

db::DbError ErrorOf(sqlite3* db, int rc, const char* call) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (message.empty()) message = std::string("SQLite no dio detalles del error (") + call + ").";
    return db::DbError(message, "HY000", rc, call);
}

// ---------------------------------------------------------------------------------------------
// Opening a file

// The busy timeout as the driver takes it: milliseconds, 100000 when not given or not a whole
// number, 1000000 when out of 1..1000000.
int BusyMilliseconds(const std::string& text) {
    long ms = 100000;
    if (!text.empty()) {
        char* end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 0);
        if (end && *end == '\0' && end != text.c_str()) ms = v;
    }
    if (ms < 1 || ms > 1000000) ms = 1000000;
    return static_cast<int>(ms);
}

// A pragma's value as the driver puts it into its statement (cut to `width` characters), when
// it is a plain word; nothing otherwise (the driver's statement would then fail, and it goes on).
std::string PragmaWord(const std::string& value, std::size_t width) {
    const std::string word = value.substr(0, width);
    if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        }))
        return {};
    return word;
}

// What a connection shares with its statements: the library's handle, and the stop asked by a
// cancel, seen by the progress and busy handlers of the statement that is running.
struct Session {
    sqlite3* db = nullptr;
    int busyMilliseconds = 100000;
    std::atomic<bool> stop{false};
    std::chrono::steady_clock::time_point busySince;
};

// Waits for a lock as the driver does (10 ms at a time, up to the timeout), and not at all
// once a cancel has come.
int OnBusy(void* data, int count) {
    auto* session = static_cast<Session*>(data);
    if (session->stop.load(std::memory_order_relaxed)) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) session->busySince = now;
    if (now - session->busySince > std::chrono::milliseconds(session->busyMilliseconds)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 1;
}

// Every so many steps of the virtual machine: a nonzero answer stops the statement running.
int OnProgress(void* data) {
    return static_cast<Session*>(data)->stop.load(std::memory_order_relaxed) ? 1 : 0;
}

// Opens the settings' file for reading and writing (for reading only when the file is write
// protected), without creating it and without reading its name as a URI. A failure says
// "connect failed", as the driver said it, with SQLite's reason.
sqlite3* OpenFile(const Settings& settings, Session* session) {
    std::string file = settings.Value("DATABASE");
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        throw db::DbError("connect failed: unable to open database file", "HY000", SQLITE_CANTOPEN,
                          "sqlite3_open_v2");
    {
        // An empty file is an empty database; any other starts with SQLite's header.
        // (A file that cannot be read is left for the library to refuse.)
        std::ifstream in(file, std::ios::binary);
        char header[16] = {};
        in.read(header, sizeof header);
        const std::streamsize n = in.gcount();
        if (n != 0 && (n != sizeof header || std::memcmp(header, "SQLite format 3", sizeof header) != 0))
            throw db::DbError("connect failed: file is not a database", "HY000", SQLITE_NOTADB,
                              "sqlite3_open_v2");
    }
    // A library built to read every name as a URI would still read "file:..." as one.
    if (Upper(file.substr(0, 5)) == "FILE:") file = "./" + file;

    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const db::DbError e = ErrorOf(db, rc, "sqlite3_open_v2");
        sqlite3_close_v2(db);
        throw db::DbError(std::string("connect failed: ") + e.what(), e.sqlState(), e.nativeError(),
                          e.call());
    }
    session->busyMilliseconds = BusyMilliseconds(settings.Value("TIMEOUT"));
    sqlite3_busy_handler(db, OnBusy, session);
    sqlite3_progress_handler(db, 1000, OnProgress, session);
    return db;
}

// The settings the driver makes when it connects: foreign keys, the column names' form, the
// synchronous mode (NORMAL unless set) and the journal mode when set. Failures are let pass,
// as the driver lets them.
void ApplyDriverPragmas(sqlite3* db, const Settings& settings) {
    const auto exec = [db](const std::string& sql) {
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    };
    exec(On(settings.Value("FKSUPPORT")) ? "PRAGMA foreign_keys = on;" : "PRAGMA foreign_keys = off;");
    if (On(settings.Value("SHORTNAMES"))) {
        exec("PRAGMA full_column_names = off;");
        exec("PRAGMA short_column_names = on;");
    } else if (On(settings.Value("LONGNAMES"))) {
        exec("PRAGMA full_column_names = on;");
        exec("PRAGMA short_column_names = off;");
    }
    std::string sync = settings.Value("SYNCPRAGMA");
    if (sync.empty()) sync = "NORMAL";
    if (const std::string word = PragmaWord(sync, 8); !word.empty())
        exec("PRAGMA synchronous = " + word + ";");
    if (const std::string word = PragmaWord(settings.Value("JOURNALMODE"), 16); !word.empty())
        exec("PRAGMA journal_mode = " + word + ";");
}

// ---------------------------------------------------------------------------------------------
// Statement texts

// Where the next word starts: blanks and comments skipped.
const char* SkipBlank(const char* p, const char* end) {
    while (p < end) {
        if (std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
        } else if (*p == '-' && p + 1 < end && p[1] == '-') {
            p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!p) return end;
        } else if (*p == '/' && p + 1 < end && p[1] == '*') {
            const std::string_view rest(p + 2, static_cast<std::size_t>(end - p - 2));
            const std::size_t close = rest.find("*/");
            if (close == std::string_view::npos) return end;
            p += 2 + close + 2;
        } else {
            break;
        }
    }
    return p;
}

// Whether nothing but blanks, comments and semicolons is left.
bool OnlyBlank(const char* p, const char* end) {
    for (;;) {
        p = SkipBlank(p, end);
        if (p < end && *p == ';') {
            ++p;
            continue;
        }
        return p == end;
    }
}

// The first word of a statement, upper-cased.
std::string FirstWord(const char* p, const char* end) {
    p = SkipBlank(p, end);
    const char* start = p;
    while (p < end && std::isalpha(static_cast<unsigned char>(*p))) ++p;
    return Upper(std::string(start, p));
}

// The statements the driver runs with what follows them in the same text; a text of several
// statements that begins with any other is refused whole, as the driver refuses it.
bool RunsWithFollowers(const std::string& word) {
    static const char* const kWords[] = {"ALTER",   "ANALYZE",  "ATTACH",    "BEGIN", "COMMIT",
                                         "CREATE",  "DETACH",   "DROP",      "END",   "REINDEX",
                                         "RELEASE", "ROLLBACK", "SAVEPOINT", "VACUUM"};
    return In(word, kWords);
}

struct Finalize {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, Finalize>;

// A statement that SQLite could not prepare, with the place it names, as the PostgreSQL engine
// gives the server's: " at character N", counted in characters from 1 from the start of the
// text that was sent (`start`; SQLite counts bytes from `p`, where this statement began).
db::DbError PrepareError(sqlite3* db, int rc, const char* start, const char* p, const char* end) {
    db::DbError error = ErrorOf(db, rc, "sqlite3_prepare_v2");
    const int offset = sqlite3_error_offset(db);
    if (offset < 0 || offset > end - p) return error;
    long long characters = 0;
    for (const char* c = start; c < p + offset; ++c)
        if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++characters;
    return db::DbError(std::string(error.what()) + " at character " + std::to_string(characters + 1),
                       error.sqlState(), error.nativeError(), "sqlite3_prepare_v2");
}

// Prepares the next statement of the text from p (p moves past it); null when only blanks and
// comments are left. `start` is where the whole text begins.
Stmt PrepareNext(sqlite3* db, const char* start, const char*& p, const char* end) {
    while (p < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, p, static_cast<int>(end - p), &raw, &tail);
        Stmt stmt(raw);
        if (rc != SQLITE_OK) throw PrepareError(db, rc, start, p, end);
        p = tail && tail > p ? tail : end;
        if (stmt) return stmt;
    }
    return nullptr;
}

// The rows a statement changed, as the ODBC path reports them: INSERT, UPDATE, DELETE and
// REPLACE (also behind WITH) their count; PRAGMA -1 (the driver does not say); anything else
// (CREATE, BEGIN, ...) 0. A statement that gave rows says -1 unless it changed the database.
long long Changed(sqlite3* db, sqlite3_stmt* stmt, bool gaveRows) {
    const char* sql = sqlite3_sql(stmt);
    const std::string word = sql ? FirstWord(sql, sql + std::strlen(sql)) : std::string();
    const bool changes =
        (word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE" || word == "WITH") &&
        !sqlite3_stmt_readonly(stmt);
    if (changes) return sqlite3_changes64(db);
    if (gaveRows || word == "PRAGMA") return -1;
    return 0;
}

// Steps a statement to its end, its rows dropped; returns the rows it changed.
long long RunThrough(sqlite3* db, sqlite3_stmt* stmt) {
    const bool gaveRows = sqlite3_column_count(stmt) > 0;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) continue;
        if (rc == SQLITE_DONE) break;
        throw ErrorOf(db, rc, "sqlite3_step");
    }
    return Changed(db, stmt, gaveRows);
}

// The driver runs nothing with a parameter marker it was given no value for.
void CheckNoParameters(sqlite3_stmt* stmt) {
    if (sqlite3_bind_parameter_count(stmt) > 0)
        throw db::DbError("unbound parameters in query", "HY000", SQLITE_MISUSE,
                          "sqlite3_bind_parameter_count");
}

// ---------------------------------------------------------------------------------------------
// Reading rows

// The result set of one statement, stepped a row at a time. The cells point straight at the
// library's values of the current row (no copy); a blob shows as the driver shows it, X'...'
// with upper-case hexadecimal digits. Past the last row the cells are NULL: the library has
// let the last row's values go.
class Cursor : public db::Cursor {
public:
    Cursor(sqlite3* db, Stmt stmt) : db_(db), stmt_(std::move(stmt)) {
        const int n = sqlite3_column_count(stmt_.get());
        names_.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const char* name = sqlite3_column_name(stmt_.get(), i);
            names_.emplace_back(name ? name : "");
        }
        cells_.assign(names_.size(), db::Cell{});
        blobs_.resize(names_.size());
        eof_ = !Step();
    }

    std::size_t columnCount() const override { return names_.size(); }
    const std::string& columnName(std::size_t i) const override { return names_[i]; }
    bool eof() const override { return eof_; }
    void Next() override {
        if (eof_) return;
        eof_ = !Step();
    }
    const std::vector<db::Cell>& cells() const override { return cells_; }

private:
    bool Step() {
        const int rc = sqlite3_step(stmt_.get());
        if (rc == SQLITE_ROW) {
            Load();
            return true;
        }
        std::fill(cells_.begin(), cells_.end(), db::Cell{});
        // After a failure the cursor is at its end too: another step would run the statement
        // again from its start.
        eof_ = true;
        if (rc == SQLITE_DONE) return false;
        throw ErrorOf(db_, rc, "sqlite3_step");
    }

    void Load() {
        static const char kDigits[] = "0123456789ABCDEF";
        sqlite3_stmt* s = stmt_.get();
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            // One call into the statement per cell: each sqlite3_column_* call takes the
            // connection's lock, and a cell read by type, text and length took it three times.
            // The value is read here, on the one thread that uses the statement, before the
            // next step.
            sqlite3_value* v = sqlite3_column_value(s, static_cast<int>(i));
            const int type = sqlite3_value_type(v);
            if (type == SQLITE_NULL) {
                cells_[i] = db::Cell{};
            } else if (type == SQLITE_BLOB) {
                const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(v));
                const auto size = static_cast<std::size_t>(sqlite3_value_bytes(v));
                std::string& text = blobs_[i];
                text.resize(2 * size + 3);
                text[0] = 'X';
                text[1] = '\'';
                for (std::size_t b = 0; b < size; ++b) {
                    text[2 + 2 * b] = kDigits[bytes[b] >> 4];
                    text[3 + 2 * b] = kDigits[bytes[b] & 0x0F];
                }
                text.back() = '\'';
                cells_[i] = db::Cell{text.data(), text.size(), false};
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
                if (!text) throw db::DbError("Memoria agotada al leer un valor de SQLite.");
                cells_[i] = db::Cell{text, static_cast<std::size_t>(sqlite3_value_bytes(v)), false};
            }
        }
    }

    sqlite3* db_;
    Stmt stmt_;
    std::vector<std::string> names_;
    std::vector<db::Cell> cells_;
    std::vector<std::string> blobs_;  // a blob's text per column, reused from row to row
    bool eof_ = true;
};

// ---------------------------------------------------------------------------------------------
// Statements

class Statement : public db::Statement {
public:
    explicit Statement(Session& session) : session_(session) {}

    long long Execute(const std::string& sql) override {
        const ClearStop clear{session_};
        return running_.Run(true, [&]() -> long long {
            Text text(Db(), sql);
            if (!text.first) return -1;
            if (!text.more) CheckNoParameters(text.first.get());
            const long long changed = RunThrough(Db(), text.first.get());
            RunRest(text);
            return changed;
        });
    }

    std::unique_ptr<db::Cursor> Open(const std::string& sql) override {
        const ClearStop clear{session_};
        return running_.Run(true, [&]() -> std::unique_ptr<db::Cursor> {
            Text text(Db(), sql);
            if (text.first && !text.more && sqlite3_column_count(text.first.get()) > 0) {
                CheckNoParameters(text.first.get());
                return std::make_unique<Cursor>(Db(), std::move(text.first));
            }
            if (text.first) {
                RunThrough(Db(), text.first.get());
                RunRest(text);
            }
            throw db::DbError("La consulta no devolvió un conjunto de resultados.");
        });
    }

    db::Outcome Run(const std::string& sql) override {
        const ClearStop clear{session_};
        return running_.Run(true, [&]() -> db::Outcome {
            Text text(Db(), sql);
            if (!text.first) return {nullptr, -1};
            if (!text.more) {
                CheckNoParameters(text.first.get());
                if (sqlite3_column_count(text.first.get()) > 0)
                    return {std::make_unique<Cursor>(Db(), std::move(text.first)), -1};
            }
            const long long changed = RunThrough(Db(), text.first.get());
            RunRest(text);
            return {nullptr, changed};
        });
    }

    void Cancel() noexcept override {
        running_.IfRunning([this](bool) { session_.stop.store(true); });
    }

private:
    // The text's first statement, prepared, and whether others follow it (prepared one by one
    // as each runs, since one may need what an earlier one made).
    struct Text {
        Text(sqlite3* db, const std::string& sql)
            : start(sql.data()), p(sql.data()), end(sql.data() + sql.size()) {
            if (sql.size() > static_cast<std::size_t>(INT_MAX))
                throw db::DbError("El texto SQL es demasiado largo.");
            // An empty text is refused, as the driver refused it; one of blanks or comments runs
            // nothing and succeeds.
            if (sql.empty())
                throw db::DbError("no query prepared", "HY000", SQLITE_MISUSE, "sqlite3_prepare_v2");
            first = PrepareNext(db, start, p, end);
            more = first && !OnlyBlank(p, end);
            if (more && !RunsWithFollowers(FirstWord(start, end)))
                throw db::DbError("only one SQL statement allowed", "HY000", SQLITE_ERROR,
                                  "sqlite3_prepare_v2");
        }
        const char* start;
        const char* p;
        const char* end;
        Stmt first;
        bool more = false;
    };

    // The statements after the first, each prepared when the one before has run.
    void RunRest(Text& text) {
        if (!text.more) return;
        while (Stmt next = PrepareNext(Db(), text.start, text.p, text.end)) RunThrough(Db(), next.get());
    }

    sqlite3* Db() const {
        if (!session_.db) throw db::DbError("La conexión no está abierta.");
        return session_.db;
    }

    // A cancel's stop ends with the call: it is cleared once the call's mark is gone (it is
    // made before the mark, so it goes after it), so that no cancel can set it again after.
    struct ClearStop {
        Session& session;
        ~ClearStop() { session.stop.store(false); }
    };

    Session& session_;
    // Whether the statement is inside a call, for Cancel.
    db::RunningCall<bool> running_;
};

// ---------------------------------------------------------------------------------------------
// The engine

class Engine : public db::Engine {
public:
    explicit Engine(Settings settings) : settings_(std::move(settings)) {
        session_.db = OpenFile(settings_, &session_);
        ApplyDriverPragmas(session_.db, settings_);
    }
    ~Engine() override {
        sqlite3_close_v2(session_.db);
        sqlite3_close_v2(catalog_);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    std::string Name() const override { return "SQLite"; }
    bool CanCancel() const override { return true; }
    std::unique_ptr<db::Statement> NewStatement() override { return std::make_unique<Statement>(session_); }
    // Outside a BEGIN the library is in autocommit mode; an error that rolls the
    // transaction back puts it there again.
    db::TransactionState Transaction() const override {
        return session_.db && !sqlite3_get_autocommit(session_.db) ? db::TransactionState::Open
                                                                   : db::TransactionState::None;
    }

protected:
    void CloseEngine() override {
        // A cursor still open keeps the library's connection until it goes (close_v2).
        sqlite3_close_v2(session_.db);
        session_.db = nullptr;
        const std::lock_guard<std::mutex> lock(catalogMutex_);
        sqlite3_close_v2(catalog_);
        catalog_ = nullptr;
    }

    // The tables and views of the file, as the driver lists them (sqlite_master's order).
    std::vector<db::CatalogTable> ReadTables() override {
        std::vector<db::CatalogTable> tables;
        const std::lock_guard<std::mutex> lock(catalogMutex_);
        Query("select tbl_name, type from sqlite_master where type = 'table' or type = 'view'", {},
              [&](sqlite3_stmt* s) {
                  tables.push_back({{}, Column(s, 0), Column(s, 1) == "view"});
              });
        return tables;
    }

    // The columns of a table or view of that exact name, with their declared types.
    std::vector<db::CatalogColumn> ReadColumns(const std::string& schema, const std::string& table) override {
        std::vector<db::CatalogColumn> columns;
        if (!schema.empty()) return columns;  // the file has no schemas
        const std::lock_guard<std::mutex> lock(catalogMutex_);
        bool found = false;
        Query("select 1 from sqlite_master where (type = 'table' or type = 'view') and tbl_name = ?1", table,
              [&](sqlite3_stmt*) { found = true; });
        if (!found) return columns;
        Query("select name, type from pragma_table_info(?1)", table, [&](sqlite3_stmt* s) {
            columns.push_back({Column(s, 0), Column(s, 1)});
        });
        return columns;
    }

    // Tables, views and triggers of the main database (SQLite has no routines or sequences),
    // the library's own tables left out.
    std::vector<db::SchemaObject> ReadObjects() override {
        std::vector<db::SchemaObject> objects;
        const std::lock_guard<std::mutex> lock(catalogMutex_);
        Query(
            "select type, name, tbl_name from sqlite_schema where type in ('table', 'view', 'trigger') "
            "and name not like 'sqlite\\_%' escape '\\' order by name",
            {}, [&](sqlite3_stmt* s) {
                const std::string type = Column(s, 0);
                db::SchemaObject o;
                o.name = Column(s, 1);
                o.kind = type == "view"      ? db::ObjectKind::View
                         : type == "trigger" ? db::ObjectKind::Trigger
                                             : db::ObjectKind::Table;
                if (o.kind == db::ObjectKind::Trigger) o.table = Column(s, 2);
                objects.push_back(std::move(o));
            });
        return objects;
    }

    // Columns from table_xinfo (generated columns too, the hidden columns of virtual tables
    // not), indexes from index_list and index_xinfo (key columns only; an expression shows as
    // the library names it, "<expr>").
    db::TableDetail ReadDetail(const std::string& schema, const std::string& table) override {
        db::TableDetail detail;
        if (!schema.empty()) return detail;
        const std::lock_guard<std::mutex> lock(catalogMutex_);
        Query("select name, type, \"notnull\", pk from pragma_table_xinfo(?1) where hidden <> 1", table,
              [&](sqlite3_stmt* s) {
                  detail.columns.push_back(
                      {Column(s, 0), Column(s, 1), sqlite3_column_int(s, 2) == 0, sqlite3_column_int(s, 3)});
              });
        std::vector<std::pair<std::string, bool>> indexes;
        Query("select name, \"unique\" from pragma_index_list(?1) order by seq desc", table,
              [&](sqlite3_stmt* s) { indexes.emplace_back(Column(s, 0), sqlite3_column_int(s, 1) != 0); });
        for (auto& [name, unique] : indexes) {
            db::SchemaIndex index{name, unique, {}};
            Query("select coalesce(name, '<expr>') from pragma_index_xinfo(?1) where key = 1 order by seqno",
                  name, [&](sqlite3_stmt* s) { index.columns.push_back(Column(s, 0)); });
            detail.indexes.push_back(std::move(index));
        }
        return detail;
    }

    // The text the file keeps for the object (its CREATE statement as it was written), and for
    // a table the CREATE INDEX statements of its indexes after it.
    std::string ReadDefinition(const db::SchemaObject& object) override {
        std::string text;
        const std::lock_guard<std::mutex> lock(catalogMutex_);
        Query("select sql from sqlite_schema where name = ?1 and sql is not null", object.name,
              [&](sqlite3_stmt* s) { text = Column(s, 0) + ";"; });
        if (text.empty()) throw db::DbError("No existe el objeto " + object.name + ".");
        if (object.kind == db::ObjectKind::Table)
            Query(
                "select sql from sqlite_schema where type = 'index' and tbl_name = ?1 and sql is not null "
                "order by name",
                object.name, [&](sqlite3_stmt* s) { text += "\n" + Column(s, 0) + ";"; });
        return text;
    }

private:
    static std::string Column(sqlite3_stmt* s, int i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
    }

    // Runs a catalogue query on the catalogue's own connection (opened on first use, the lock
    // held), so that it may run on another thread while a query steps on the engine's.
    template <typename Row>
    void Query(const char* sql, const std::string& parameter, Row row) {
        if (!catalog_) catalog_ = OpenFile(settings_, &catalogSession_);
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(catalog_, sql, -1, &raw, nullptr);
        Stmt stmt(raw);
        if (rc != SQLITE_OK) throw ErrorOf(catalog_, rc, "sqlite3_prepare_v2");
        if (sqlite3_bind_parameter_count(raw) > 0)
            sqlite3_bind_text(raw, 1, parameter.data(), static_cast<int>(parameter.size()), SQLITE_TRANSIENT);
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) row(raw);
        if (rc != SQLITE_DONE) throw ErrorOf(catalog_, rc, "sqlite3_step");
    }

    Settings settings_;
    Session session_;
    std::mutex catalogMutex_;
    Session catalogSession_;
    sqlite3* catalog_ = nullptr;
};

}  // namespace

Settings SettingsOf(const db::Target& target) {
    Settings settings;
    if (!filedb::IsSqlite3Driver(target)) return settings;
    // The section's keywords first, then the string's over them (see db::Target): with DRIVER
    // the driver manager goes to that driver, and the SQLite driver then still reads the
    // section for what the string leaves unset.
    for (const auto& [keyword, value] : target.keywords) {
        if (In(keyword, kOdbcOnly)) continue;
        // A password, the Julian day conversion and a trace file are the driver's own doing.
        const bool honoured = In(keyword, kHonoured) && !(keyword == "PWD" && !value.empty()) &&
                              !(keyword == "JDCONV" && On(value));
        if (honoured)
            settings.Put(keyword, value);
        else
            settings.Refuse(keyword);
    }
    settings.served = settings.unknown.empty() && !settings.Value("DATABASE").empty();
    return settings;
}

std::unique_ptr<db::Engine> OpenIfSqlite(const db::Target& target) {
    Settings settings = SettingsOf(target);
    if (!settings.served) return nullptr;
    return std::make_unique<Engine>(std::move(settings));
}

}  // namespace sqlite
