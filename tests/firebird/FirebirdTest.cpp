// InterBase/Firebird .gdb files through the ADO stand-in, on the local Firebird server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firebird/FirebirdDb.h"
#include "platform/db/Ado.h"
#include "platform/db/Engine.h"
#include "platform_db/Consultas.h"

namespace {

using ado::DbError;
using ado::TADOConnection;
using ado::TADOQuery;
using testdb::ErrorAlCorrer;
using testdb::Exec;
using testdb::OpenSql;
using testdb::ReadAll;

class FirebirdTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = fbtest::WhyNotAvailable();
        if (!why.empty()) GTEST_SKIP() << why;
        // A name with ";" and "}" travels brace-quoted in the connection string.
        file = dir.Create("prueba;{x}.gdb");
        conn.SetConnectionString(fbtest::GdbString(file, fbtest::SysdbaPassword()));
        conn.Open();
    }

    fbtest::GdbDir dir;
    std::string file;
    TADOConnection conn;
};

TEST_F(FirebirdTest, ValuesOfEveryKindReadAsText) {
    ASSERT_TRUE(conn.Connected());
    EXPECT_EQ(conn.DbmsName(), "Firebird");
    TADOQuery q(conn);
    Exec(q,
         "create table t (id integer not null primary key, nombre varchar(40), codigo char(6), importe "
         "numeric(12,2), "
         "grande numeric(18,4), chico smallint, doble double precision, simple float, fecha date, hora time, "
         "momento timestamp, nota blob sub_type text, datos blob sub_type binary, activo boolean, "
         "bytes char(3) character set octets)");
    Exec(q,
         "insert into t values (1, 'José ñandú €', 'añ', 1234.5, -0.0512, -7, 2.5, 0.25, '2024-02-29', "
         "'13:05:09.1234', '1999-12-31 23:59:58', 'línea uno' || ascii_char(10) || 'línea dos', x'00FF10', "
         "true, "
         "x'616263')");
    Exec(q, "insert into t (id) values (2)");
    Exec(q, "select * from t");  // a result set given to ExecSQL is dropped

    OpenSql(
        q,
        "select id as Clave, nombre, codigo, importe, grande, chico, doble, simple, fecha, hora, momento, "
        "nota, datos, activo, bytes, cast(null as integer) as nada from t order by id");
    ASSERT_EQ(q.FieldCount(), 16);
    EXPECT_EQ(q.Fields(0).DisplayName(), "CLAVE");
    EXPECT_EQ(q.Fields(1).DisplayName(), "NOMBRE");
    EXPECT_EQ(q.Fields(15).DisplayName(), "NADA");
    const auto rows = ReadAll(q);
    const std::vector<std::vector<std::string>> expected = {
        {"1", "José ñandú €", "añ", "1234.50", "-0.0512", "-7", "2.5", "0.25", "2024-02-29", "13:05:09.1234",
         "1999-12-31 23:59:58", "línea uno\nlínea dos", "00FF10", "TRUE", "616263", "<null>"},
        {"2", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
         "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(q.Eof());

    // Expressions, large values and the extremes of the scaled integers.
    OpenSql(q,
            "select count(*), cast(-9223372036854775808 as bigint), cast(0.07 as numeric(18,2)), "
            "cast(-12.5 as numeric(4,1)), 1e300 from rdb$database");
    const auto one = ReadAll(q);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], (std::vector<std::string>{"1", "-9223372036854775808", "0.07", "-12.5", "1e+300"}));
}

TEST_F(FirebirdTest, StatementsAreCommittedAtOnceAndFailuresRolledBack) {
    TADOQuery q(conn);
    Exec(q, "create table t (id integer not null primary key, v varchar(10))");
    Exec(q, "insert into t values (1, 'uno')");
    // Another connection sees the row: every statement commits.
    TADOConnection other;
    other.SetConnectionString(fbtest::GdbString(file, fbtest::SysdbaPassword()));
    other.Open();
    TADOQuery q2(other);
    OpenSql(q2, "select v from t");
    EXPECT_EQ(ReadAll(q2), (std::vector<std::vector<std::string>>{{"uno"}}));
    q2.Close();

    // A statement that fails leaves nothing behind and the connection usable.
    try {
        Exec(q, "insert into t values (1, 'otra')");
        FAIL() << "duplicate key accepted";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("PRIMARY or UNIQUE KEY"), std::string::npos) << e.what();
        EXPECT_EQ(e.sqlState(), "23000");
    }
    try {
        Exec(q, "update t set v = 'demasiado largo para diez' where id = 1");
        FAIL() << "overlong value accepted";
    } catch (const DbError&) {
    }
    OpenSql(q2, "select id, v from t");
    EXPECT_EQ(ReadAll(q2), (std::vector<std::vector<std::string>>{{"1", "uno"}}));
    q2.Close();

    // An open query keeps its rows while another statement runs; closing the connection closes it.
    OpenSql(q, "select id from t");
    TADOQuery q3(conn);
    Exec(q3, "insert into t values (2, 'dos')");
    EXPECT_TRUE(q.Active());
    EXPECT_EQ(q.Fields(0).AsString(), "1");
    conn.Close();
    EXPECT_FALSE(conn.Connected());
    EXPECT_FALSE(q.Active());
    conn.Open();
    OpenSql(q, "select count(*) from t");
    EXPECT_EQ(q.Fields(0).AsString(), "2");
}

// One run of each statement through the engine: prepared once, it gives a cursor or the rows
// it changed as its type says, and runs once (a generator steps once, a RETURNING inserts once).
TEST_F(FirebirdTest, ARunSaysWhetherTheStatementGaveRowsAndRunsItOnce) {
    auto engine = db::Engine::Open(fbtest::GdbString(file, fbtest::SysdbaPassword()), 0);
    auto statement = engine->NewStatement();
    const auto first = [&engine](const std::string& sql) {
        auto cursor = engine->NewStatement()->Open(sql);
        return cursor->eof() ? std::string("<none>")
                             : std::string(cursor->cells()[0].data, cursor->cells()[0].size);
    };
    const std::string count = "select count(*) || ':' || coalesce(sum(n), 0) from t";
    struct Caso {
        const char* sql;
        bool rows;
        const char* value;  // a cursor's first value, or the rows it changed
        std::string check;  // a query over what the statement left behind
        const char* expected;
    };
    const Caso casos[] = {
        {"create table t (n integer)", false, "-1",
         "select count(*) from rdb$relations where rdb$relation_name = 'T'", "1"},
        {"create sequence g", false, "-1", "", ""},
        {"select gen_id(g, 1) from rdb$database", true, "1", "select gen_id(g, 0) from rdb$database", "1"},
        {"insert into t values (1)", false, "1", count, "1:1"},
        {"insert into t values (20) returning n * 2", true, "40", count, "2:21"},
        {"execute block returns (x integer) as begin x = gen_id(g, 1); suspend; end", true, "2",
         "select gen_id(g, 0) from rdb$database", "2"},
        {"execute block as begin insert into t values (300); end", false, "1", count, "3:321"},
        {"update t set n = n + 1 where n < 100", false, "2", count, "3:323"},
        {"delete from t where n > 100", false, "1", count, "2:23"},
        {"drop table t", false, "-1", "select count(*) from rdb$relations where rdb$relation_name = 'T'",
         "0"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sql);
        db::Outcome outcome = statement->Run(c.sql);
        ASSERT_EQ(outcome.cursor != nullptr, c.rows);
        if (c.rows) {
            ASSERT_FALSE(outcome.cursor->eof());
            EXPECT_EQ(std::string(outcome.cursor->cells()[0].data, outcome.cursor->cells()[0].size), c.value);
        } else {
            EXPECT_EQ(std::to_string(outcome.rowsAffected), c.value);
        }
        outcome.cursor.reset();
        if (!c.check.empty()) {
            EXPECT_EQ(first(c.check), c.expected);
        }
    }
    // A failure is raised with Firebird's text before anything runs.
    try {
        statement->Run("select * from no_such_table");
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos) << e.what();
    }
}

TEST_F(FirebirdTest, ErrorsCarryFirebirdsText) {
    TADOQuery q(conn);
    Exec(q, "create table t (id integer)");
    struct Caso {
        bool open;
        std::string sql, fragment;
    };
    const Caso casos[] = {
        {false, "selec 1 from rdb$database", "Token unknown"},
        {true, "select * from no_existe", "NO_EXISTE"},
        {false, "", "Unexpected end of command"},
        // Open on a statement without a result set is refused before it runs.
        {true, "insert into t values (1)", "La consulta no devolvió un conjunto de resultados."},
    };
    for (const Caso& c : casos) {
        if (auto e = ErrorAlCorrer(q, c.open, c.sql)) {
            EXPECT_NE(std::string(e->what()).find(c.fragment), std::string::npos)
                << c.sql << " -> " << e->what();
        }
        EXPECT_FALSE(q.Active());
    }
    OpenSql(q, "select count(*) from t");
    EXPECT_EQ(q.Fields(0).AsString(), "0");
}

// A statement the server stops on a cancel ends in the one cancel text, Firebird's SQLSTATE
// kept; the attachment goes on.
TEST_F(FirebirdTest, ACancelledStatementEndsInTheCancelText) {
    TADOQuery q(conn);
    // Loops of billions of turns: one that runs when executed, one that runs before its first row.
    const std::string larga =
        "execute block as declare i bigint = 0; begin while (i < 5000000000) do i = i + 1; end";
    const std::string larga1 =
        "execute block returns (n bigint) as begin n = 0; while (n < 5000000000) do n = n + 1; suspend; end";
    for (const bool abrir : {false, true}) {
        const testdb::Cancelada c = testdb::CancelarAlCorrer(q, abrir, abrir ? larga1 : larga);
        ASSERT_TRUE(c.error);
        EXPECT_EQ(std::string(c.error->what()), ado::kCancelledText) << abrir;
        EXPECT_FALSE(c.error->sqlState().empty()) << "Firebird's own state kept";
        EXPECT_LT(c.tiempo, std::chrono::seconds(30));
    }
    OpenSql(q, "select 42 from rdb$database");
    EXPECT_EQ(q.Fields(0).AsString(), "42");
}

TEST_F(FirebirdTest, CatalogListsUserTablesViewsAndColumns) {
    TADOQuery q(conn);
    Exec(q,
         "create table a_b (id integer not null primary key, nombre varchar(20), importe numeric(12,2), "
         "alta timestamp, nota blob sub_type text)");
    Exec(q, "create table \"Mixta\" (x smallint)");
    Exec(q, "create view v_ab as select nombre from a_b");

    const ado::Catalog catalog = conn.GetCatalog();
    std::vector<std::string> tables;
    for (const auto& t : catalog.Tables()) tables.push_back(t.name + (t.view ? " (view)" : ""));
    // Only the user's: the system relations (RDB$..., MON$...) stay out.
    EXPECT_EQ(tables, (std::vector<std::string>{"A_B", "Mixta", "V_AB (view)"}));

    std::vector<std::string> columns;
    for (const auto& c : catalog.Columns({}, "A_B")) columns.push_back(c.name + " " + c.type);
    EXPECT_EQ(columns, (std::vector<std::string>{"ID INTEGER", "NOMBRE VARCHAR", "IMPORTE NUMERIC",
                                                 "ALTA TIMESTAMP", "NOTA BLOB"}));
    // An unquoted name as typed finds the upper-cased table; a quoted mixed-case one its own.
    EXPECT_EQ(catalog.Columns({}, "a_b").size(), 5u);
    ASSERT_EQ(catalog.Columns({}, "Mixta").size(), 1u);
    EXPECT_TRUE(catalog.Columns({}, "NO'HAY").empty());

    conn.Close();
    EXPECT_THROW(catalog.Tables(), DbError);
}

TEST(FirebirdConnect, WrongPasswordMissingFileAndNoServerAreErrors) {
    const std::string why = fbtest::WhyNotAvailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fbtest::GdbDir dir;
    const std::string file = dir.Create("a.gdb");
    struct Caso {
        std::string connectionString, fragment;
    };
    const Caso casos[] = {
        {fbtest::GdbString(file, "no-es-la-clave"), "Your user name and password are not defined"},
        {fbtest::GdbString(file, ""), "Your user name and password are not defined"},
        {fbtest::GdbString(dir.file("no-existe.gdb"), fbtest::SysdbaPassword()), "no-existe.gdb"},
        // The driver's name is matched whatever its case; the database name is taken as given.
        {"DRIVER={intersolv interbase odbc driver (*.gdb)};DATABASE=127.0.0.1/1:" + file +
             ";UID=sysdba;PWD=" + fbtest::SysdbaPassword(),
         "Unable to complete network request"},
    };
    for (const Caso& c : casos) {
        TADOConnection conn;
        conn.SetConnectionString(c.connectionString);
        try {
            conn.Open();
            ADD_FAILURE() << "opened: " << c.connectionString;
        } catch (const DbError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
        EXPECT_FALSE(conn.Connected());
    }
}

}  // namespace
