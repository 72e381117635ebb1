// SQLite files through SQLite's own library: what a run gives and that it runs once, values as
// the ODBC driver showed them, a cancel from another thread, a long result read without
// holding it, which files open, and which strings stay on the ODBC driver.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Ado.h"
#include "platform/db/Engine.h"
#include "platform/db/Odbc.h"
#include "platform/db/Sqlite.h"
#include "platform_db/TestDb.h"

namespace {

// The private configuration knows the SQLite driver under the program's own name too.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testdb::PrivateOdbc(
    "[SQLite3]\nDriver=libsqlite3odbc.so\n",
    std::string("[SQLITE_LOADEXT]\nDriver=") + testdb::PrivateOdbc::kDriver + "\nDatabase=" +
        std::filesystem::temp_directory_path().string() + "/trevanta-sqlite-loadext.db\nLoadExt=\n" +
        "[SQLITE_OPTIONS]\nDriver=" + testdb::PrivateOdbc::kDriver +
        "\nTimeout=2000\nFKSupport=1\nSyncPragma=FULL\nStepAPI=1\n"));

std::string Text(const db::Cell& cell) {
    return cell.null ? "<null>" : std::string(cell.data, cell.size);
}

// The first value of the first record of sql, on a statement of its own.
std::string FirstValue(db::Engine& engine, const std::string& sql) {
    auto cursor = engine.NewStatement()->Open(sql);
    return cursor->eof() ? "<none>" : Text(cursor->cells()[0]);
}

std::unique_ptr<db::Engine> OpenFile(const std::string& file, const std::string& options = "") {
    return db::Engine::Open(testdb::SqliteString(file) + options, 0);
}

// What the library gives for statements the ODBC driver only prepared (PRAGMA, WITH) or ran
// without their rows (RETURNING): each runs once, says whether it gave rows and what it changed.
TEST(SqliteEngine, ARunSaysWhatItGaveAndRunsOnce) {
    testdb::ScratchDir dir;
    auto engine = OpenFile(dir.file("una.db"));
    auto statement = engine->NewStatement();
    statement->Execute("create table t (id integer primary key, n integer)");
    const char* count = "select count(*) || ':' || coalesce(sum(n), 0) from t";
    struct Case {
        const char* sql;
        bool rows;             // whether it gives a cursor
        std::string first;     // its first value, or the rows it changed
        std::string expected;  // what `count` reads after it
    };
    const Case cases[] = {
        {"insert into t (n) values (5), (6) returning n * 10", true, "50", "2:11"},
        {"with x(v) as (select 7 union all select 8) insert into t (n) select v from x", false, "2", "4:26"},
        {"update t set n = n + 1 where n > 6 returning id", true, "3", "4:28"},
        {"with x(v) as (select 1) delete from t where n = 9", false, "1", "3:19"},
        {"update t set n = n where 0", false, "0", "3:19"},
        {"pragma user_version = 7", false, "-1", "3:19"},
        {"delete from t where n < 0 returning n", true, "<none>", "3:19"},
        {"create table u (x)", false, "0", "3:19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        db::Outcome outcome = statement->Run(c.sql);
        ASSERT_EQ(outcome.cursor != nullptr, c.rows);
        if (c.rows) {
            EXPECT_EQ(outcome.cursor->eof() ? "<none>" : Text(outcome.cursor->cells()[0]), c.first);
            EXPECT_EQ(outcome.rowsAffected, -1);
        } else {
            EXPECT_EQ(std::to_string(outcome.rowsAffected), c.first);
        }
        // The cursor dropped after its first row: the statement ran whole all the same.
        outcome.cursor.reset();
        EXPECT_EQ(FirstValue(*engine, count), c.expected);
    }
    EXPECT_EQ(FirstValue(*engine, "pragma user_version"), "7");
    // A row that fails ends the cursor: nothing is read again from the start.
    auto failing = statement->Open(
        "select case when value = 2 then abs(-9223372036854775808) else value end from json_each('[1, 2, "
        "3]')");
    EXPECT_EQ(Text(failing->cells()[0]), "1");
    EXPECT_THROW(failing->Next(), ado::DbError);
    EXPECT_TRUE(failing->eof());
    failing->Next();
    EXPECT_TRUE(failing->eof());
    failing.reset();
    // Execute reads the rows through and counts the changes of a RETURNING.
    EXPECT_EQ(statement->Execute("insert into t (n) values (1), (2) returning id"), 2);
    EXPECT_EQ(FirstValue(*engine, count), "5:22");
}

// A text of several statements: run one after another when the first is one the driver let
// others follow (CREATE, BEGIN, ...), refused whole otherwise, as the driver refused it.
TEST(SqliteEngine, ATextOfSeveralStatementsRunsOrIsRefusedAsThroughTheDriver) {
    testdb::ScratchDir dir;
    auto engine = OpenFile(dir.file("varias.db"));
    auto statement = engine->NewStatement();
    EXPECT_EQ(statement->Execute("create table w (x); insert into w values (5); insert into w values (6);"),
              0);
    EXPECT_EQ(FirstValue(*engine, "select count(*) from w"), "2");
    for (const char* sql : {"insert into w values (7); insert into w values (8)", "select 1; select 2",
                            "delete from w; drop table w"}) {
        SCOPED_TRACE(sql);
        try {
            statement->Run(sql);
            ADD_FAILURE() << "no error";
        } catch (const ado::DbError& e) {
            EXPECT_EQ(std::string(e.what()), "only one SQL statement allowed");
        }
        EXPECT_EQ(FirstValue(*engine, "select count(*) from w"), "2");  // nothing of it ran
    }
    // A semicolon inside a trailing comment is no second statement.
    db::Outcome outcome = statement->Run("select 'x' -- ; and a comment");
    ASSERT_TRUE(outcome.cursor);
    EXPECT_EQ(Text(outcome.cursor->cells()[0]), "x");
    // A failure part way stops there; what ran before it stays done.
    EXPECT_THROW(
        statement->Execute("create table v (x); insert into v values (1); insert into nada values (2); "
                           "insert into v values (3)"),
        ado::DbError);
    EXPECT_EQ(FirstValue(*engine, "select group_concat(x) from v"), "1");
}

// Every value reads as the ODBC driver handed it to the program (the driver's own engine,
// reached through odbc::OpenEngine on the same file), except a text holding a zero byte, which
// the driver cut there and the library reads whole.
TEST(SqliteEngine, ValuesReadAsTheDriverShowedThem) {
    testdb::ScratchDir dir;
    const std::string file = dir.file("valores.db");
    auto engine = OpenFile(file);
    auto odbcEngine = odbc::OpenEngine(db::Resolve(testdb::SqliteString(file) + "StepAPI=1;"), 0);
    engine->NewStatement()->Execute("create table v (t text, i integer, r real, b blob, n numeric, x)");
    engine->NewStatement()->Execute(
        "insert into v values ('ñandú € 😀', 9223372036854775807, 1.0e19, x'00ff10', '12.50', null), "
        "('', -9223372036854775808, -0.0, x'', 3, ''), (null, 0, 0.1, zeroblob(3), 1e300, x'41'), "
        "('línea\nsegunda', 1, 2.5e-7, null, 'abc', 7.0)");
    const std::string sql =
        "select t, i, r, b, n, x, typeof(x), 1 as alias, t || '' as \"dos palabras\" from v";
    auto ours = engine->NewStatement()->Open(sql);
    auto theirs = odbcEngine->NewStatement()->Open(sql);
    ASSERT_EQ(ours->columnCount(), theirs->columnCount());
    for (std::size_t c = 0; c < ours->columnCount(); ++c)
        EXPECT_EQ(ours->columnName(c), theirs->columnName(c));
    int rows = 0;
    for (; !ours->eof() && !theirs->eof(); ours->Next(), theirs->Next(), ++rows) {
        for (std::size_t c = 0; c < ours->columnCount(); ++c) {
            SCOPED_TRACE("row " + std::to_string(rows) + " column " + ours->columnName(c));
            EXPECT_EQ(Text(ours->cells()[c]), Text(theirs->cells()[c]));
        }
    }
    EXPECT_EQ(rows, 4);
    EXPECT_TRUE(ours->eof() && theirs->eof());

    // NULL, an empty text and an empty blob are three things; a blob shows as X'...'.
    auto cursor = engine->NewStatement()->Open("select null, '', x'', x'00ff10', 'a' || char(0) || 'b'");
    const std::vector<db::Cell>& cells = cursor->cells();
    EXPECT_TRUE(cells[0].null);
    EXPECT_FALSE(cells[1].null);
    EXPECT_EQ(cells[1].size, 0u);
    EXPECT_EQ(Text(cells[2]), "X''");
    EXPECT_EQ(Text(cells[3]), "X'00FF10'");
    EXPECT_EQ(Text(cells[4]), std::string("a\0b", 3));
}

// A cancel from another thread stops a query that would run for ever; the statement then runs
// the next one, and a cancel that comes when nothing runs stops nothing later.
TEST(SqliteEngine, ACancelFromAnotherThreadStopsALongQuery) {
    testdb::ScratchDir dir;
    auto engine = OpenFile(dir.file("cancelar.db"));
    ASSERT_TRUE(engine->CanCancel());
    auto statement = engine->NewStatement();
    statement->Cancel();  // nothing running: nothing to stop, now or later
    EXPECT_EQ(FirstValue(*engine, "select 1"), "1");
    std::atomic<bool> done{false};
    std::string error;
    long code = 0;
    std::thread runner([&] {
        try {
            statement->Run(
                "with recursive c(i) as (select 1 union all select i + 1 from c) select count(*) from c");
        } catch (const ado::DbError& e) {
            error = e.what();
            code = e.nativeError();
        }
        done = true;
    });
    // Cancel only stops a call that is inside the engine: asked again until the run ends.
    while (!done) {
        statement->Cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    runner.join();
    EXPECT_EQ(error, db::kCancelledText);
    EXPECT_EQ(code, SQLITE_INTERRUPT) << "SQLite's own code kept";
    const db::Outcome next = statement->Run("select 2");
    ASSERT_TRUE(next.cursor);
    EXPECT_EQ(Text(next.cursor->cells()[0]), "2");
}

// Resident memory of this process, in bytes.
long long Resident() {
    std::ifstream statm("/proc/self/statm");
    long long total = 0, resident = 0;
    statm >> total >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A million rows read through one cursor, a row at a time: the rows are not held, so what the
// process holds stays flat while more than 50 MB of text go by.
TEST(SqliteEngine, AMillionRowCursorDoesNotHoldItsRows) {
    testdb::ScratchDir dir;
    auto engine = OpenFile(dir.file("millon.db"));
    engine->NewStatement()->Execute(
        "create table m as with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000) "
        "select i, printf('%040d', i) as texto from n");
    auto cursor = engine->NewStatement()->Open("select i, texto from m");
    long long rows = 0, bytes = 0, before = 0;
    for (; !cursor->eof(); cursor->Next()) {
        if (++rows == 10000) before = Resident();
        for (const db::Cell& cell : cursor->cells()) bytes += static_cast<long long>(cell.size);
    }
    EXPECT_EQ(rows, 1000000);
    EXPECT_GT(bytes, 45'000'000);
    EXPECT_LT(Resident() - before, 8'000'000) << "the cursor held what it read";
}

// Which files open: one that is not there is not made, one that is no database is refused, an
// empty file is an empty database, a name that looks like a URI is a file name.
TEST(SqliteEngine, OnlyExistingDatabaseFilesOpen) {
    testdb::ScratchDir dir;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
        return dir.file(name);
    };
    struct Case {
        std::string file;
        const char* error;  // nullptr: it opens
    };
    const Case cases[] = {
        {dir.file("no-esta.db"), "connect failed: unable to open database file"},
        {dir.path().string(), "connect failed: unable to open database file"},
        {write("texto.db", "esto no es una base de datos\n"), "connect failed: file is not a database"},
        {write("corta.db", "SQLite"), "connect failed: file is not a database"},
        {write("vacia.db", ""), nullptr},
        {write("file:uri.db?mode=memory", ""), nullptr},
        {write("a;b}{c.db ", ""), nullptr},  // taken as it is, no link needed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string cs = "DRIVER={SQLite3};DATABASE=" + ado::QuoteConnectionValue(c.file) + ";";
        try {
            auto engine = db::Engine::Open(cs, 0);
            EXPECT_EQ(c.error, nullptr);
            engine->NewStatement()->Execute("create table t (x)");
        } catch (const ado::DbError& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("no-esta.db")));
    // The URI-looking name was a file, and the table went into it.
    auto engine = OpenFile(dir.file("file:uri.db?mode=memory"));
    EXPECT_EQ(FirstValue(*engine, "select count(*) from sqlite_master where name = 't'"), "1");
}

// Which strings the library serves: those reaching the SQLite 3 driver whose every keyword it
// does as the driver does; LoadExt (even empty), a password, JDConv=1 or an unknown keyword
// keep a string on the driver, in the string or in its data source.
TEST(SqliteEngine, StringsWithSettingsTheLibraryDoesNotHonourStayOnTheDriver) {
    const std::string file = testdb::PrivateOdbc::DsnFile();
    const std::string driver =
        std::string("DRIVER={") + testdb::PrivateOdbc::kDriver + "};DATABASE=" + file + ";";
    struct Case {
        std::string cs;
        bool served;
        const char* unknown;
    };
    const Case cases[] = {
        {driver, true, ""},
        {driver +
             "StepAPI=1;Timeout=500;NoTXN=1;ShortNames=1;NoCreat=1;BigInt=1;NoWCHAR=1;OEMCP=1;JDConv=0;PWD=;",
         true, ""},
        {driver + "LoadExt=;", false, "LOADEXT"},
        {driver + "PWD=secreta;", false, "PWD"},
        {driver + "JDConv=1;", false, "JDCONV"},
        {driver + "Tracefile=/tmp/x;", false, "TRACEFILE"},
        {driver + "Desconocida=1;", false, "DESCONOCIDA"},
        {"DRIVER={SQLite3};", false, ""},  // no file named
        {std::string("DSN=") + testdb::PrivateOdbc::kDsn + ";", true, ""},
        {"DSN=SQLITE_LOADEXT;", false, "LOADEXT"},
        {"DSN=SQLITE_OPTIONS;DATABASE=" + file + ";", true, ""},
        {"DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + file + ";", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cs);
        const sqlite::Settings s = sqlite::SettingsOf(db::Resolve(c.cs));
        EXPECT_EQ(s.served, c.served);
        EXPECT_EQ(s.unknown, c.unknown);
    }
    // A data source's options reach the library (its section under the string).
    EXPECT_EQ(sqlite::SettingsOf(db::Resolve("DSN=SQLITE_OPTIONS;DATABASE=" + file + ";")).Value("FKSUPPORT"),
              "1");

    // The data source with LoadExt opens through the driver, which hands no rows of a
    // RETURNING; the plain one through the library, which does.
    std::ofstream(std::filesystem::temp_directory_path() / "trevanta-sqlite-loadext.db").flush();
    std::ofstream(file).flush();
    for (const auto& [cs, library] : {std::pair<std::string, bool>{"DSN=SQLITE_LOADEXT;", false},
                                      {std::string("DSN=") + testdb::PrivateOdbc::kDsn + ";", true}}) {
        SCOPED_TRACE(cs);
        auto engine = db::Engine::Open(cs, 0);
        EXPECT_EQ(engine->Name(), "SQLite");
        auto statement = engine->NewStatement();
        statement->Execute("create table if not exists r (x)");
        EXPECT_EQ(statement->Run("insert into r values (1) returning x").cursor != nullptr, library);
    }
    std::filesystem::remove(std::filesystem::temp_directory_path() / "trevanta-sqlite-loadext.db");
}

// The driver's connect-time settings: foreign keys only with FKSupport, the synchronous mode
// NORMAL unless set, the journal mode when set.
TEST(SqliteEngine, TheDriversConnectSettingsApply) {
    testdb::ScratchDir dir;
    struct Case {
        const char* options;
        const char* pragma;
        const char* expected;
    };
    const Case cases[] = {
        {"", "pragma foreign_keys", "0"},
        {"FKSupport=yes;", "pragma foreign_keys", "1"},
        {"", "pragma synchronous", "1"},
        {"SyncPragma=FULL;", "pragma synchronous", "2"},
        {"SyncPragma=off;", "pragma synchronous", "0"},
        {"SyncPragma={full; drop table t};", "pragma synchronous", "2"},  // no word: SQLite's own default
        {"", "pragma journal_mode", "delete"},
        {"JournalMode=WAL;", "pragma journal_mode", "wal"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + c.pragma);
        const std::string file = dir.file("ajustes" + std::to_string(n++) + ".db");
        auto engine = OpenFile(file, c.options);
        engine->NewStatement()->Execute("create table t (x)");
        EXPECT_EQ(FirstValue(*engine, c.pragma), c.expected);
    }
}

// The catalogue: the file's tables and views in sqlite_master's order, a table's columns with
// their declared types, read on a connection of its own while a cursor steps on the engine's.
TEST(SqliteEngine, TheCatalogueListsTablesViewsAndColumns) {
    testdb::ScratchDir dir;
    auto engine = OpenFile(dir.file("catalogo.db"));
    engine->NewStatement()->Execute(
        "create table \"Con Espacio\" (id integer primary key, nombre varchar(30), sin_tipo)");
    engine->NewStatement()->Execute("create view vista as select nombre from \"Con Espacio\"");
    engine->NewStatement()->Execute("create index i on \"Con Espacio\" (nombre)");
    auto open = engine->NewStatement()->Open("select 1 union all select 2");
    const std::vector<db::CatalogTable> tables = engine->Tables();
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].name, "Con Espacio");
    EXPECT_FALSE(tables[0].view);
    EXPECT_EQ(tables[1].name, "vista");
    EXPECT_TRUE(tables[1].view);
    const std::vector<db::CatalogColumn> columns = engine->Columns("", "con espacio");
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[1].name, "nombre");
    EXPECT_EQ(columns[1].type, "varchar(30)");
    EXPECT_EQ(columns[2].type, "");
    EXPECT_TRUE(engine->Columns("", "no_existe").empty());
    EXPECT_TRUE(engine->Columns("main", "vista").empty());
    open->Next();
    EXPECT_EQ(Text(open->cells()[0]), "2");
}

}  // namespace
