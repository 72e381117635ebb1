// Driver names and data sources of a private ODBC configuration (its own program: unixODBC
// reads the configuration folder once per process).
#include <gtest/gtest.h>

#include "platform/db/Ado.h"
#include "platform_db/TestDb.h"

namespace {

using testdb::PrivateOdbc;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateOdbc);

void Exec(ado::TADOQuery& q, const std::string& sql) {
    q.SQL.Clear();
    q.SQL.Add(sql);
    q.ExecSQL();
}

TEST(AdoPrivateConfiguration, DriverNamesAndDataSources) {
    const std::string db = PrivateOdbc::Dir().file("propia.db");
    comun::CadenaSqlite(db);  // the file made: the program opens only files that are there
    {
        // A driver name registered only in this configuration.
        ado::TADOConnection conn;
        conn.SetConnectionString(std::string("Driver={") + PrivateOdbc::kDriver + "};Database=" + db + ";");
        conn.Open();
        ado::TADOQuery q(conn);
        Exec(q, "create table t(a)");
        Exec(q, "insert into t values('desde el controlador')");
    }
    {
        // The ODBC bridge's Data Source is a data source name; Initial Catalog reaches the
        // driver as DATABASE, which for SQLite is the file.
        ado::TADOConnection conn;
        conn.SetConnectionString(
            std::string("Provider=MSDASQL.1;Password=x;Persist Security Info=True;User ID=u;") +
            "Data Source=" + PrivateOdbc::kDsn + ";Initial Catalog=" + db);
        conn.Open();
        ado::TADOQuery q(conn);
        q.SQL.Add("select a from t");
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString(), "desde el controlador");
    }
    {
        ado::TADOConnection conn;
        conn.SetConnectionString(std::string("Provider=MSDASQL.1;Persist Security Info=False;Data Source=") +
                                 PrivateOdbc::kDsn);
        conn.Open();
        EXPECT_TRUE(conn.Connected());
    }
    {
        // The system's driver names are unknown here.
        ado::TADOConnection conn;
        conn.SetConnectionString(testdb::SqliteString(PrivateOdbc::Dir().file("otra.db")));
        try {
            conn.Open();
            FAIL() << "opened through an unregistered driver name";
        } catch (const ado::DbError& e) {
            EXPECT_NE(std::string(e.what()).find("SQLite3"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
