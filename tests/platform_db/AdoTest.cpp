// The ADO stand-in against real drivers: SQLite through the SQLite ODBC driver, and the
// Access fixtures through MDB Tools.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "platform/db/Ado.h"
#include "platform/db/Odbc.h"
#include "platform_db/Consultas.h"
#include "platform_db/TestDb.h"

namespace {

using ado::DbError;
using ado::TADOConnection;
using ado::TADOQuery;
using testdb::ErrorAlCorrer;
using testdb::Exec;
using testdb::OpenSql;
using testdb::ReadAll;

// The hexadecimal digits of a binary value's text, upper-cased, without an X'...' wrapping.
std::string HexDigits(std::string text) {
    // The size test keeps the reads and the cut in range: X'' has three characters and gives an
    // empty string. X'00ff10' has nine, so six are taken from position 2, and the result is 00FF10
    // once upper-cased. Text without the wrapping is only upper-cased.
    if (text.size() >= 3 && (text[0] == 'X' || text[0] == 'x') && text[1] == '\'' && text.back() == '\'')
        text = text.substr(2, text.size() - 3);
    // std::toupper is undefined for negative values, and a plain char may be signed, hence the
    // cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// googletest builds a new fixture object for each test, so every SQLite test starts with its own
// directory, database file and open connection.
class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn.SetConnectionString(testdb::SqliteString(dir.file("prueba.db")));
        conn.Open();
    }

    // Declared before conn so that it is destroyed after it: the connection must let go of its
    // file while the directory object still exists.
    testdb::ScratchDir dir;
    TADOConnection conn;
};

TEST_F(SqliteTest, OpenCloseAndReopen) {
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(conn.DbmsName(), "SQLite");  // the engine's name, for the rules that follow it
    conn.Close();
    EXPECT_FALSE(conn.Connected());
    EXPECT_EQ(conn.DbmsName(), "");
    conn.Close();  // closing a closed connection does nothing
    EXPECT_FALSE(conn.Connected());
    conn.Open();
    EXPECT_TRUE(conn.Connected());
    conn.Open();  // opening an open connection does nothing
    EXPECT_TRUE(conn.Connected());
}

TEST_F(SqliteTest, ReadsNamesValuesNullsAndNonAsciiText) {
    TADOQuery q(conn);
    Exec(q, "create table clientes(id integer, nombre text, saldo real, alta date, nota varchar(20))");
    Exec(q, "insert into clientes values(1, 'Peña', 10.5, '2024-02-29', 'ñandú – 東京')");
    Exec(q, "insert into clientes values(2, NULL, NULL, NULL, '')");
    // The column is declared real, so SQLite stores this -1 as a floating-point number and it
    // reads back as "-1.0" below.
    Exec(q, "insert into clientes values(3, 'Ana', -1, '1999-12-31', NULL)");

    // An alias must keep its letter case, and an expression without one is named by its own text,
    // here "id * 2".
    OpenSql(q, "select id, nombre, saldo, alta as Fecha_alta, nota, id * 2 from clientes order by id");
    EXPECT_TRUE(q.Active());
    ASSERT_EQ(q.FieldCount(), 6);
    EXPECT_EQ(q.Fields(0).DisplayName(), "id");
    EXPECT_EQ(q.Fields(3).DisplayName(), "Fecha_alta");
    EXPECT_EQ(q.Fields(5).DisplayName(), "id * 2");

    const auto rows = ReadAll(q);
    const std::vector<std::vector<std::string>> expected = {
        {"1", "Peña", "10.5", "2024-02-29", "ñandú – 東京", "2"},
        {"2", "<null>", "<null>", "<null>", "", "4"},
        {"3", "Ana", "-1.0", "1999-12-31", "<null>", "6"},
    };
    // Row 2 holds both a NULL and an empty string; ReadAll writes the first as "<null>" and the
    // second as "", so mixing them up would show here.
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(q.Eof());
    q.Next();  // past the end: nothing happens
    EXPECT_TRUE(q.Eof());
    // A NULL field reads as empty text.
    OpenSql(q, "select nombre from clientes where id = 2");
    // Open already stands on the first record, so the field can be read without calling Next.
    EXPECT_TRUE(q.Fields(0).IsNull());
    EXPECT_EQ(q.Fields(0).AsString(), "");
    EXPECT_TRUE(q.Fields(0).Text().empty());
}

TEST_F(SqliteTest, ValuesLongerThanTheirBuffersArriveWhole) {
    TADOQuery q(conn);
    Exec(q, "create table t(id integer, largo text, corto varchar(5), grande integer, b blob)");
    std::vector<std::string> texts;
    // The lengths sit on both sides of 256, then go far beyond it, so that values ending just
    // before, at and after a buffer's edge are all read, as well as ones that need many pieces.
    for (int n : {0, 1, 255, 256, 257, 1000, 4097, 100000}) {
        std::string s;
        // The letter depends on both position and length, so a lost, repeated or swapped piece
        // changes the text. For n = 255 it starts with 21, 'v', then (7 + 255) % 26 = 2, 'c'. As 7
        // and 26 share no factor, the pattern repeats only every 26 characters.
        for (int i = 0; i < n; ++i) s += static_cast<char>('a' + (i * 7 + n) % 26);
        texts.push_back(s);
        // SQLite does not enforce varchar(5), so ten characters are stored whole. The integer is
        // the largest signed 64-bit value, which would lose its last digits if it were passed
        // through a double.
        Exec(q, "insert into t values(" + std::to_string(texts.size()) + ", '" + s +
                    "', 'abcdefghij', 9223372036854775807, randomblob(" + std::to_string(n) + "))");
    }
    // A multi-byte text longer than the buffer: its pieces must join back exactly.
    std::string accented;
    // In UTF-8 the pair takes 2 + 3 = 5 bytes, 15000 in all, so a cut at a fixed byte count can
    // fall in the middle of a character.
    for (int i = 0; i < 3000; ++i) accented += "ñ€";
    Exec(q, "insert into t values(99, '" + accented + "', 'x', 0, x'00ff10')");

    OpenSql(q, "select id, largo, corto, grande, length(b), hex(b), b from t order by id");
    std::size_t i = 0;
    // Ids run from 1 to 8 in the order of texts, so row i matches texts[i]. The bound on i stops
    // the loop before row 99, which sorts last and is checked on its own below.
    for (; !q.Eof() && i < texts.size(); q.Next(), ++i) {
        EXPECT_EQ(q.Fields(1).AsString(), texts[i]) << "length " << texts[i].size();
        EXPECT_EQ(q.Fields(2).AsString(), "abcdefghij");  // wider than its declared size
        EXPECT_EQ(q.Fields(3).AsString(), "9223372036854775807");
        // A blob comes as the driver's hexadecimal text (X'...' from SQLite), whole.
        const std::string hex = q.Fields(5).AsString();
        // Two digits stand for one byte. The size comes from length(b) and not from the requested
        // length, because SQLite's randomblob gives one byte even when asked for zero.
        EXPECT_EQ(hex.size(), 2 * std::stoul(q.Fields(4).AsString()));
        EXPECT_EQ(HexDigits(q.Fields(6).AsString()), hex);
    }
    // A result that ended early would leave the loop without any failed comparison; this count is
    // what catches it.
    EXPECT_EQ(i, texts.size());
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(1).AsString(), accented);
    // The blob begins with a zero byte, so code that took its raw bytes as a C string would give
    // nothing here.
    EXPECT_EQ(HexDigits(q.Fields(6).AsString()), "00FF10");
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(SqliteTest, HundredsOfColumnsThenFewerColumns) {
    TADOQuery q(conn);
    std::string sql = "select ";
    // Builds "select 3 as c1, 6 as c2, ..." up to "1200 as c400". Each name and value gives away
    // its position, so a shifted column fails the comparison.
    for (int i = 1; i <= 400; ++i)
        sql += (i > 1 ? ", " : "") + std::to_string(i * 3) + " as c" + std::to_string(i);
    OpenSql(q, sql);
    ASSERT_EQ(q.FieldCount(), 400);
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(q.Fields(i).DisplayName(), "c" + std::to_string(i + 1));
        EXPECT_EQ(q.Fields(i).AsString(), std::to_string((i + 1) * 3));
    }
    // The same query object goes from 400 columns to two; names, values or a count left over from
    // the wide result would show in these checks.
    OpenSql(q, "select 'x' as uno, 'y' as dos");
    ASSERT_EQ(q.FieldCount(), 2);
    EXPECT_EQ(q.Fields(0).DisplayName(), "uno");
    EXPECT_EQ(q.Fields(1).AsString(), "y");
    // Valid indexes run from 0 to FieldCount() - 1, so with two columns both 2 and -1 must raise
    // instead of reading outside the fields.
    EXPECT_THROW(q.Fields(2), DbError);
    EXPECT_THROW(q.Fields(-1), DbError);
}

TEST_F(SqliteTest, EmptyResultHasFieldsAndNoRecords) {
    TADOQuery q(conn);
    Exec(q, "create table t(a integer, b text)");
    // The condition is false for every row, so the result has columns but no records: the query is
    // active and at its end at once. Only Close takes the fields away.
    OpenSql(q, "select a, b from t where 0");
    EXPECT_TRUE(q.Active());
    EXPECT_EQ(q.FieldCount(), 2);
    EXPECT_TRUE(q.Eof());
    q.Close();
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.FieldCount(), 0);
    EXPECT_TRUE(q.Eof());
}

TEST_F(SqliteTest, OpenRequiresAResultSet) {
    TADOQuery q(conn);
    Exec(q, "create table t(a integer)");
    // None of these gives columns. ADD_FAILURE, unlike FAIL, does not leave the test, so the
    // remaining statements are still tried after one goes wrong.
    for (const char* sql : {"insert into t values(1)", "update t set a = 2 where 0", "create table u(b)"}) {
        try {
            OpenSql(q, sql);
            ADD_FAILURE() << "no error for " << sql;
        } catch (const DbError& e) {
            EXPECT_STREQ(e.what(), "La consulta no devolvió un conjunto de resultados.") << sql;
        }
        EXPECT_FALSE(q.Active());
    }
    // The query is usable again afterwards.
    OpenSql(q, "select count(*) from t");
    // The count is 1 because the insert above did run: Open raises for the lack of a result set,
    // but the statement's effect stays in the table.
    EXPECT_EQ(q.Fields(0).AsString(), "1");
}

TEST_F(SqliteTest, ErrorsCarryTheDriversText) {
    TADOQuery q(conn);
    Exec(q, "create table t(a integer primary key)");
    Exec(q, "insert into t values(1)");
    // The flag picks the road, true for Open and false for ExecSQL; the fragment is the part of
    // the engine's message that must survive in the error.
    struct Case {
        bool open;
        const char* sql;
        const char* fragment;
    };
    const Case cases[] = {
        {true, "selec * from t", "syntax error"},
        {true, "select * from no_existe", "no such table"},
        {false, "insert into t values(1)", "UNIQUE constraint failed"},
        {false, "drop table no_existe", "no such table"},
    };
    for (const auto& c : cases) {
        // ErrorAlCorrer records the test failure itself when the statement runs, so an empty
        // result needs no else branch here.
        if (auto e = ErrorAlCorrer(q, c.open, c.sql)) {
            EXPECT_NE(std::string(e->what()).find(c.fragment), std::string::npos) << e->what();
            EXPECT_FALSE(e->sqlState().empty()) << c.sql;
        }
        EXPECT_FALSE(q.Active());
    }
}

TEST_F(SqliteTest, ExecSqlRunsStatements) {
    TADOQuery q(conn);
    q.SQL.Add("create table t(a integer,");
    q.SQL.Add("  b text)");
    // The lines are joined with a line feed between them and none after the last, which lets one
    // statement be built over several Add calls.
    EXPECT_EQ(q.SQL.Text(), "create table t(a integer,\n  b text)");
    q.ExecSQL();
    Exec(q, "insert into t values(1, 'uno')");
    Exec(q, "update t set b = 'dos' where a = 99");  // touches nothing: still a success
    Exec(q, "select * from t");                      // a result set is discarded
    EXPECT_FALSE(q.Active());
    Exec(q, "delete from t where a = 42");
    OpenSql(q, "select a, b from t");
    // The update and the delete look for values that no row holds, so the one inserted row must
    // come back unchanged.
    EXPECT_EQ(ReadAll(q), (std::vector<std::vector<std::string>>{{"1", "uno"}}));
}

TEST_F(SqliteTest, EmptySqlIsPassedToTheDriver) {
    TADOQuery q(conn);
    try {
        // No line was ever added to SQL, so an empty text goes to the driver. The wording of its
        // complaint is left open; only an error with some text is required, on both roads.
        q.ExecSQL();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }
}

TEST_F(SqliteTest, ClosingTheConnectionClosesItsQueries) {
    TADOQuery q(conn);
    OpenSql(q, "select 1");
    ASSERT_TRUE(q.Active());
    // Closing the connection also closes the query's result, but its SQL text stays. That is why
    // the Open after reconnecting runs "select 1" again without setting it anew.
    conn.Close();
    EXPECT_FALSE(q.Active());
    EXPECT_TRUE(q.Eof());
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "La conexión no está abierta.");
    }
    conn.Open();
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "1");
}

TEST(AdoQuery, OutlivingItsConnectionIsHarmless) {
    testdb::ScratchDir dir;
    // Held by pointer so that the connection can be destroyed while the query is still alive, the
    // reverse of the usual order for locals.
    auto conn = std::make_unique<TADOConnection>();
    conn->SetConnectionString(testdb::SqliteString(dir.file("a.db")));
    conn->Open();
    TADOQuery q(*conn);
    OpenSql(q, "select 1");
    conn.reset();
    // The query must forget its connection when that is destroyed; a pointer left behind would
    // make the Open and ExecSQL below use freed memory instead of raising DbError.
    EXPECT_EQ(q.Connection(), nullptr);
    EXPECT_FALSE(q.Active());
    EXPECT_THROW(q.Open(), DbError);
    EXPECT_THROW(q.ExecSQL(), DbError);
}

// A statement a cancel stopped ends in the one cancel text on both SQLite engines (its own
// library, and its ODBC driver), the engine's code kept; a select stopped before its first row
// too; a cancel asked for before the statement stops it before it reaches the engine (no
// SQLSTATE); and the query runs again once the request is reset.
TEST(AdoQuery, ACancelledStatementEndsInTheCancelTextOnEitherSqliteEngine) {
    // The recursion has no limit and count(*) gives no row until it ends, so this statement never
    // finishes by itself and only a cancel can stop it.
    const char* const larga =
        "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c";
    testdb::ScratchDir dir;
    const struct {
        const char* motor;
        std::string cadena;
    } motores[] = {
        {"libsqlite3", testdb::SqliteString(dir.file("cancelar.db"))},
        {"SQLite ODBC driver", testdb::SqliteOdbcString(dir.file("cancelar.db"))},
    };
    for (const auto& m : motores) {
        SCOPED_TRACE(m.motor);
        TADOConnection conn;
        conn.SetConnectionString(m.cadena);
        conn.Open();
        TADOQuery q(conn);
        ASSERT_TRUE(q.CanCancel());
        for (const bool abrir : {false, true}) {
            // The helper runs the statement on another thread, waits 300 ms so that the engine is
            // at work, then repeats the cancel until the call returns. It also resets the request
            // before and after, so the two passes do not affect each other.
            const testdb::Cancelada c =
                testdb::CancelarAlCorrer(q, abrir, larga, std::chrono::milliseconds(300));
            // An ASSERT, because the lines below dereference the error.
            ASSERT_TRUE(c.error);
            EXPECT_EQ(std::string(c.error->what()), ado::kCancelledText) << abrir;
            EXPECT_FALSE(c.error->sqlState().empty()) << "the engine was reached and stopped";
            EXPECT_LT(c.tiempo, std::chrono::seconds(30));
        }
        // Nothing is running now, so the request stays pending. ErrorAlCorrer does not reset it,
        // unlike CancelarAlCorrer, and the next statement therefore meets it before it starts.
        q.Cancel();
        const auto antes = ErrorAlCorrer(q, false, "select 1");
        ASSERT_TRUE(antes);
        EXPECT_EQ(std::string(antes->what()), ado::kCancelledText);
        EXPECT_TRUE(antes->sqlState().empty()) << "stopped before the engine";
        // Without this the request would still stand and the next Open would end in the cancel
        // text too.
        q.ResetCancel();
        OpenSql(q, "select 41 + 1");
        EXPECT_EQ(q.Fields(0).AsString(), "42");
    }
}

TEST(AdoConnection, FailedOpensRaiseTheDriversText) {
    testdb::ScratchDir dir;
    struct Case {
        std::string connectionString;
        std::string fragment;
    };
    // The failures come from different stages: an unknown driver, a missing data source, a file
    // that cannot be opened, and a provider that the translation itself rejects by name. The empty
    // string and the empty Data Source must both end as a data source not found.
    const Case cases[] = {
        {"DRIVER={Controlador Que No Existe};", "Controlador Que No Existe"},
        {"DSN=Trevanta_Sin_Origen", "Data source name not found"},
        {"Provider=MSDASQL.1;Persist Security Info=False;Data Source=", "Data source name not found"},
        {"", "Data source name not found"},
        {testdb::SqliteString(dir.file("no/existe/x.db")), "connect failed"},
        {"Provider=SQLOLEDB.1;Data Source=srv", "SQLOLEDB.1"},
    };
    for (const auto& c : cases) {
        TADOConnection conn;
        conn.SetConnectionString(c.connectionString);
        try {
            conn.Open();
            ADD_FAILURE() << "opened " << c.connectionString;
        } catch (const DbError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos)
                << c.connectionString << " -> " << e.what();
        }
        EXPECT_FALSE(conn.Connected());
    }
}

TEST(AdoConnection, CloseRefusedWithAnOpenTransactionKeepsTheConnection) {
    testdb::ScratchDir dir;
    const std::string db = dir.file("tx.db");
    {
        // Its own scope closes this connection before the next one opens the file, so the table is
        // already in place and nothing of the setup is still open.
        TADOConnection setup;
        setup.SetConnectionString(testdb::SqliteString(db));
        setup.Open();
        TADOQuery q(setup);
        Exec(q, "create table t(a)");
    }
    {
        // Manual commit, set through the driver manager: the insert opens a transaction.
        TADOConnection conn;
        conn.SetConnectionString(testdb::SqliteString(db) + "DMConnAttr=[102]=0");
        conn.Open();
        TADOQuery q(conn);
        Exec(q, "insert into t values(1)");
        try {
            conn.Close();
            FAIL() << "closed with an open transaction";
        } catch (const DbError& e) {
            // 25000 is the SQLSTATE for an invalid transaction state: the disconnect is refused
            // while the insert is neither committed nor rolled back.
            EXPECT_EQ(e.sqlState(), "25000") << e.what();
            EXPECT_NE(std::string(e.what()).find("transaction"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(conn.Connected());
        // Still usable after the refused close.
        OpenSql(q, "select count(*) from t");
        // The connection sees its own uncommitted insert, so 1 shows that the refused close left
        // the transaction as it was.
        EXPECT_EQ(q.Fields(0).AsString(), "1");
    }  // destroyed with the transaction open: rolled back
    TADOConnection check;
    check.SetConnectionString(testdb::SqliteString(db));
    check.Open();
    TADOQuery q(check);
    OpenSql(q, "select count(*) from t");
    // A new connection sees only what was committed. Zero here, after the 1 above, proves that
    // destroying the connection dropped the insert.
    EXPECT_EQ(q.Fields(0).AsString(), "0");
}

// Block fetch where the driver cannot re-read inside a rowset is forced here, on values
// that fit their buffers, to check the rowset bookkeeping against the plain road.
TEST(OdbcResultSet, BlockFetchGivesTheSameRecordsAsRowByRow) {
    testdb::ScratchDir dir;
    TADOConnection conn;
    conn.SetConnectionString(testdb::SqliteString(dir.file("b.db")));
    conn.Open();
    TADOQuery q(conn);
    Exec(q, "create table t(a integer, b varchar(20))");
    // Makes rows 1 to 100, with b NULL at each multiple of 9 (9, 18, ... 99, eleven rows), so that
    // NULLs fall at different places within the rowsets.
    Exec(q,
         "with recursive c(x) as (select 1 union all select x + 1 from c where x < 100) "
         "insert into t select x, case when x % 9 = 0 then null else 'fila ' || x end from c");

    OpenSql(q, "select a, b from t order by a");
    const auto plain = ReadAll(q);
    ASSERT_EQ(plain.size(), 100u);

    odbc::Connection raw;
    raw.Connect(testdb::SqliteString(dir.file("b.db")));
    // These two settings are static and must be made before the result opens. They outlast this
    // test, so both the normal way out and the catch below put them back.
    odbc::ResultSet::ForceBlockFetch(true);
    // Seven does not divide 100: there are 14 full rowsets, 98 rows, and a last one of two. A
    // reader that took the last rowset as full would give extra or stale records.
    odbc::ResultSet::SetMaxRowsPerFetch(7);
    std::vector<std::vector<std::string>> blocks;
    std::size_t rowsPerFetch = 0;
    try {
        odbc::Handle stmt = odbc::ExecDirect(raw, "select a, b from t order by a");
        odbc::ResultSet rs;
        rs.Open(stmt, raw.capabilities());
        rowsPerFetch = rs.rowsPerFetch();
        for (; !rs.eof(); rs.Next()) {
            std::vector<std::string> row;
            // A cell is a pointer and a size, copied into a string before Next moves on. NULL
            // becomes "<null>" as in ReadAll, so that both lists can be compared directly.
            for (const auto& cell : rs.cells())
                row.push_back(cell.null ? std::string("<null>") : std::string(cell.data, cell.size));
            blocks.push_back(row);
        }
    } catch (...) {
        odbc::ResultSet::ForceBlockFetch(false);
        odbc::ResultSet::SetMaxRowsPerFetch(0);
        throw;
    }
    odbc::ResultSet::ForceBlockFetch(false);
    odbc::ResultSet::SetMaxRowsPerFetch(0);
    // Shows that blocks of seven were really in use; had the result fallen back to single rows,
    // the comparison below would pass without testing anything.
    EXPECT_EQ(rowsPerFetch, 7u);
    EXPECT_EQ(blocks, plain);
}

// ---------------------------------------------------------------------------------------------
// Access files through MDB Tools

std::string AccessString(const std::string& file) {
    // Mixed-case keywords as the connect dialog writes them.
    return "Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq=" + file + ";Uid=Admin;Pwd=;";
}

TEST(AdoAccess, ReadsTablesOfMdbAndAccdbFiles) {
    // The macro declares dir, the folder of the fixture files, which the cases below build their
    // paths from.
    TV_REQUIRE_ACCESS_FIXTURES(dir);
    struct Case {
        std::string file;
        std::string sql;
        std::size_t rows;
        std::string firstField;
    };
    const Case cases[] = {
        {dir + "/nwind.mdb", "select * from Customers", 91, "CustomerID"},
        {dir + "/ASampleDatabase.accdb", "select * from [Asset Items]", 65, "Asset No"},
        {dir + "/nwind.mdb", "select * from Employees", 9, "EmployeeID"},
    };
    for (const auto& c : cases) {
        TADOConnection conn;
        conn.SetConnectionString(AccessString(c.file));
        conn.Open();
        TADOQuery q(conn);
        OpenSql(q, c.sql);
        // Read before ReadAll, which runs the query to its end.
        EXPECT_EQ(q.Fields(0).DisplayName(), c.firstField);
        EXPECT_EQ(ReadAll(q).size(), c.rows) << c.file << ": " << c.sql;
    }
}

TEST(AdoAccess, TheAccessEngineStringOpensTheFile) {
    TV_REQUIRE_ACCESS_FIXTURES(dir);
    TADOConnection conn;
    // An OLE DB string for the Access engine, which Open has to turn into one for the Access ODBC
    // driver on the same file; the password keyword is present but empty.
    conn.SetConnectionString("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + dir +
                             "/nwind.mdb;Jet OLEDB:Database Password=;");
    conn.Open();
    TADOQuery q(conn);
    OpenSql(q, "select CustomerID, Address from Customers where CustomerID = 'ANATR'");
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsString(), "ANATR");
    EXPECT_EQ(q.Fields(1).AsString(), "Avda. de la Constitución 2222");  // UTF-8 text
}

// Memo values longer than any first buffer, read in pieces, against one read into a buffer
// large enough for the whole value.
TEST(AdoAccess, LongMemoValuesArriveWhole) {
    TV_REQUIRE_ACCESS_FIXTURES(dir);
    const std::string cs = AccessString(dir + "/nwind.mdb");
    const std::string sql = "select EmployeeID, Notes from Employees";

    std::vector<std::string> expected;
    {
        odbc::Connection raw;
        // This connection sits below the ADO layer, so the string is translated here by hand.
        raw.Connect(ado::TranslateConnectionString(cs));
        odbc::Handle stmt = odbc::ExecDirect(raw, sql);
        // One mebibyte, 1048576 bytes, so that a single SQLGetData call can take a whole memo and
        // its terminator.
        std::vector<char> buf(1 << 20);
        while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) {
            SQLLEN ind = 0;
            ASSERT_TRUE(SQL_SUCCEEDED(
                SQLGetData(stmt.get(), 2, SQL_C_CHAR, buf.data(), static_cast<SQLLEN>(buf.size()), &ind)));
            // The NULL mark is tested first, as the driver need not write to the buffer for a
            // NULL, and it would still hold the previous row's text.
            expected.push_back(ind == SQL_NULL_DATA ? std::string("<null>") : std::string(buf.data()));
        }
    }
    // Two empty lists would compare equal, so the reference must have rows before it can prove
    // anything.
    ASSERT_FALSE(expected.empty());

    TADOConnection conn;
    conn.SetConnectionString(cs);
    conn.Open();
    TADOQuery q(conn);
    OpenSql(q, sql);
    std::vector<std::string> got;
    std::size_t longest = 0;
    for (const auto& row : ReadAll(q)) {
        got.push_back(row[1]);
        longest = std::max(longest, row[1].size());
    }
    EXPECT_EQ(got, expected);
    EXPECT_GT(longest, 256u) << "the fixture should hold memo values longer than one buffer";
}

TEST(AdoAccess, ErrorsAndMissingFiles) {
    TV_REQUIRE_ACCESS_FIXTURES(dir);
    {
        TADOConnection conn;
        conn.SetConnectionString(AccessString(dir + "/no_existe.mdb"));
        EXPECT_THROW(conn.Open(), DbError);
        EXPECT_FALSE(conn.Connected());
    }
    TADOConnection conn;
    conn.SetConnectionString(AccessString(dir + "/nwind.mdb"));
    conn.Open();
    TADOQuery q(conn);
    // The text of this error is left to the driver. What matters is that the same query object
    // then runs a valid statement, and gets the 91 customers.
    q.SQL.Add("select * from TablaQueNoExiste");
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    OpenSql(q, "select count(*) from Customers");
    EXPECT_EQ(q.Fields(0).AsString(), "91");
}

}  // namespace
