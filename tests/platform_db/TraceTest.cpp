// The one path of ODBC calls: the trace switch (TREVANTA_ODBC_TRACE=1) writes every call with
// its return code and time to standard error, and a failed call's error names the call. Its
// own program: the switch is read once per process, at the first call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "comun/Entorno.h"
#include "platform/db/Ado.h"
#include "platform/db/Odbc.h"
#include "platform_db/Consultas.h"
#include "platform_db/TestDb.h"

namespace {

TEST(OdbcTrace, EveryCallIsWrittenWithItsCodeAndTimeAndAFailureNamesItsCall) {
    const comun::VariableDeEntorno traza("TREVANTA_ODBC_TRACE", "1");
    testdb::ScratchDir dir;
    ::testing::internal::CaptureStderr();
    std::string call, state;
    {
        ado::TADOConnection conn;
        conn.SetConnectionString(testdb::SqliteOdbcString(dir.file("t.db")));
        conn.Open();
        ado::TADOQuery q(conn);
        testdb::Exec(q, "create table t (a integer)");
        testdb::Exec(q, "delete from t");  // touches no rows: SQL_NO_DATA, a success
        try {
            testdb::Exec(q, "insert into no_such_table values (1)");
        } catch (const ado::DbError& e) {
            call = e.call();
            state = e.sqlState();
        }
        conn.Close();
    }
    const std::string trace = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(call, "SQLExecDirect");
    EXPECT_EQ(state, "HY000");
    for (const char* line : {R"(odbc: SQLDriverConnect -> SQL_SUCCESS(_WITH_INFO)? \(\d+\.\d{6} s\))",
                             R"(odbc: SQLExecDirect -> SQL_NO_DATA \(\d+\.\d{6} s\))",
                             R"(odbc: SQLExecDirect -> SQL_ERROR \(\d+\.\d{6} s\))",
                             R"(odbc: SQLGetDiagRec -> SQL_SUCCESS \(\d+\.\d{6} s\))",
                             R"(odbc: SQLDisconnect -> SQL_SUCCESS \(\d+\.\d{6} s\))"})
        EXPECT_TRUE(std::regex_search(trace, std::regex(line))) << line << "\nin:\n" << trace;
    // The one diagnostic record read after the error, never a second.
    const auto first = trace.find("SQLExecDirect -> SQL_ERROR");
    ASSERT_NE(first, std::string::npos);
    const std::string after = trace.substr(first);
    const auto diag = after.find("SQLGetDiagRec");
    ASSERT_NE(diag, std::string::npos);
    EXPECT_EQ(after.find("SQLGetDiagRec", diag + 1), std::string::npos);
}

TEST(OdbcListing, DataSourcesAndDriversComeFromTheOneListing) {
    // The private configuration of the system: the SQLite driver is registered under its
    // Debian name by the package itself.
    EXPECT_TRUE(odbc::DriverRegistered("sqlite3"));
    EXPECT_FALSE(odbc::DriverRegistered("No such driver"));
    EXPECT_NE(odbc::DriverLibrary("SQLite3").find("libsqlite3odbc"), std::string::npos);
    EXPECT_FALSE(odbc::DataSourceDriver("No such data source").has_value());
}

}  // namespace
