// When an ODBC driver is registered under the InterBase driver's name, its connection strings
// go to that driver as any other (here the SQLite driver stands in for it).
#include <gtest/gtest.h>

#include "platform/db/Ado.h"
#include "platform_db/TestDb.h"

namespace {

using testdb::PrivateOdbc;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new PrivateOdbc("[INTERSOLV InterBase ODBC Driver (*.gdb)]\nDriver=libsqlite3odbc.so\n"));

TEST(RegisteredInterBaseDriver, ConnectionGoesThroughOdbc) {
    const std::string db = PrivateOdbc::Dir().file("sqlite-como-gdb.gdb");
    ado::TADOConnection conn;
    // A SQLite file and sqlite_version(): only the ODBC driver can have answered.
    conn.SetConnectionString("Driver={INTERSOLV InterBase ODBC Driver (*.gdb)};Server=localhost;Database=" +
                             db + ";Uid=sysdba;Pwd=x;");
    conn.Open();
    ado::TADOQuery q(conn);
    q.SQL.Add("create table t(a)");
    q.ExecSQL();
    q.SQL.Clear();
    q.SQL.Add("select sqlite_version() as v");
    q.Open();
    EXPECT_FALSE(q.Fields(0).AsString().empty());
    EXPECT_EQ(q.Fields(0).DisplayName(), "v");
}

}  // namespace
