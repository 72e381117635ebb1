// One run of a statement through the engine, whatever the statement is: a cursor when it gave
// rows, the rows it changed when it gave none, and the statement run once either way. SQLite
// through its ODBC driver, and an Access file through MDB Tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/Ado.h"
#include "platform/db/Engine.h"
#include "platform_db/TestDb.h"

namespace {

// The first value of the first record sql gives, read on a statement of its own.
std::string FirstValue(db::Engine& engine, const std::string& sql) {
    auto cursor = engine.NewStatement()->Open(sql);
    if (cursor->eof() || cursor->columnCount() == 0) return "<none>";
    const db::Cell& cell = cursor->cells()[0];
    return cell.null ? "<null>" : std::string(cell.data, cell.size);
}

struct Case {
    const char* sql;
    bool rows;             // whether it gives a cursor
    std::string first;     // a cursor's first value, or the rows it changed ("*": whatever)
    const char* check;     // a query over what the statement left behind
    std::string expected;  // its first value: the side effect happened once
};

void RunCases(db::Engine& engine, const std::vector<Case>& cases) {
    auto statement = engine.NewStatement();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        db::Outcome outcome;
        try {
            outcome = statement->Run(c.sql);
        } catch (const ado::DbError& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ASSERT_EQ(outcome.cursor != nullptr, c.rows);
        if (c.rows) {
            ASSERT_FALSE(outcome.cursor->eof());
            const db::Cell& cell = outcome.cursor->cells()[0];
            EXPECT_EQ(cell.null ? "<null>" : std::string(cell.data, cell.size), c.first);
            EXPECT_EQ(outcome.rowsAffected, -1);
        } else if (c.first != "*") {
            EXPECT_EQ(std::to_string(outcome.rowsAffected), c.first);
        }
        outcome.cursor.reset();
        if (c.check) {
            EXPECT_EQ(FirstValue(engine, c.check), c.expected);
        }
    }
}

// Also with the driver handing rows over as SQLite steps through them (StepAPI, as the window
// opens SQLite files): the driver then only prepares what it takes for a query by its first
// word, PRAGMA name = value and WITH ... INSERT among them, and such a statement must still run.
TEST(EngineRun, SqliteSaysWhetherEachStatementGaveRowsAndRunsItOnce) {
    for (const char* options : {"", "StepAPI=1;"}) {
        SCOPED_TRACE(options);
        testdb::ScratchDir dir;
        auto engine = db::Engine::Open(testdb::SqliteString(dir.file("correr.db")) + options, 0);
        const char* count = "select count(*) || ':' || coalesce(sum(id), 0) from t";
        RunCases(*engine,
                 {
                     {"create table t (id integer)", false, "0",
                      "select count(*) from sqlite_master where name = 't'", "1"},
                     {"insert into t values (1), (2)", false, "2", count, "2:3"},
                     {"select id from t order by id desc", true, "2", count, "2:3"},
                     {"  -- a comment first\nselect 5", true, "5", nullptr, ""},
                     {"with x(n) as (select 10) select n + 1 from x", true, "11", nullptr, ""},
                     {"with x(n) as (select 7) insert into t select n from x", false, "*", count, "3:10"},
                     {"pragma table_info(t)", true, "0", nullptr, ""},
                     {"pragma user_version = 3", false, "*", "pragma user_version", "3"},
                     {"pragma journal_mode = wal", true, "wal", "pragma journal_mode", "wal"},
                     {"with x(n) as (select 1) update t set id = id + 100 where id < 3", false, "*", count,
                      "3:210"},
                     {"with x(n) as (select 7) delete from t where id = 7", false, "*", count, "2:203"},
                     {"update t set id = id - 100", false, "2", count, "2:3"},
                     {"drop table t", false, "0", "select count(*) from sqlite_master", "0"},
                 });
    }
}

TEST(EngineRun, AFailureRaisesTheEngineTextAndTheStatementRunsOn) {
    testdb::ScratchDir dir;
    auto engine = db::Engine::Open(testdb::SqliteString(dir.file("correr.db")), 0);
    auto statement = engine->NewStatement();
    try {
        statement->Run("select * from no_such_table");
        ADD_FAILURE() << "no error";
    } catch (const ado::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos) << e.what();
    }
    const db::Outcome outcome = statement->Run("select 1");
    ASSERT_TRUE(outcome.cursor);
    EXPECT_EQ(std::string(outcome.cursor->cells()[0].data, outcome.cursor->cells()[0].size), "1");
}

TEST(EngineRun, AnAccessQueryGivesItsRows) {
    TV_REQUIRE_ACCESS_FIXTURES(fixtures);
    testdb::ScratchDir dir;
    const std::string copy = dir.file("nwind.mdb");
    std::filesystem::copy_file(fixtures + "/nwind.mdb", copy);
    auto engine = db::Engine::Open(
        "Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq=" + ado::QuoteConnectionValue(copy) + ";", 0);
    const db::Outcome outcome = engine->NewStatement()->Run("select count(*) from Customers");
    ASSERT_TRUE(outcome.cursor);
    ASSERT_FALSE(outcome.cursor->eof());
    EXPECT_EQ(std::string(outcome.cursor->cells()[0].data, outcome.cursor->cells()[0].size), "91");
}

}  // namespace
