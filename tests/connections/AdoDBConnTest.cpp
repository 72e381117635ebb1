// AdoDBConn against real SQLite files, reached through a private ODBC configuration that
// names the SQLite driver and a data source.
#include <gtest/gtest.h>

#include "connections/WebDBObj.h"
#include "platform_db/TestDb.h"

namespace {

using testdb::PrivateOdbc;

// Exercises AdoDBConn from construction through choosing a connection string, connecting and
// querying to releasing its connection, including attempts that fail. The helpers below make a
// SQLite file and run SQL through one of the object's own queries, so the tests reach the database
// as its callers do. Registering the environment in a namespace-scope initializer puts the private
// ODBC configuration in place before the first test runs; googletest owns and deletes the object.
// Tests that need a database name their own file in the private folder, so no table carries over
// between them.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateOdbc);

// The string of a SQLite file through the driver name of the private configuration (the file
// made when missing).
std::string DriverString(const std::string& file) {
    // Called only for its side effect of making the file. The string it returns is dropped because
    // it names a different driver entry.
    comun::CadenaSqlite(file);
    return std::string("DRIVER={") + PrivateOdbc::kDriver + "};DATABASE=" + file + ";";
}

void Exec(ado::TADOQuery& q, const std::string& sql) {
    // The query may still be open from an earlier Scalar, so it is closed before its SQL is
    // replaced.
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(sql);
    q.ExecSQL();
}

// Returns the first field of the row the query opens on, and leaves the query open; the next Exec
// or Scalar on it closes it.
std::string Scalar(ado::TADOQuery& q, const std::string& sql) {
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(sql);
    q.Open();
    return q.Fields(0).AsString();
}

TEST(AdoDBConn, MadeClosedWithFourQueriesOnItsConnection) {
    AdoDBConn c;
    ASSERT_NE(c._conexionADO, nullptr);
    EXPECT_FALSE(c._conexionADO->LoginPrompt);
    EXPECT_FALSE(c._conexionADO->Connected());
    for (const auto* q : {c._query1.get(), c._query2.get(), c._query3.get(), c._query4.get()}) {
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->Connection(), c._conexionADO.get());
        EXPECT_FALSE(q->Active());
    }
    EXPECT_EQ(c._cadena, "");
}

TEST(AdoDBConn, ChoosesTheConnectionString) {
    const std::string db = PrivateOdbc::Dir().file("elegida.db");
    struct Case {
        const char* name;
        std::string usuario, password, origen, catalogo, cadena;
        std::string expected;
        bool opens;
    };
    // The password picks the form. With "ana" and "central" but no password, neither appears in
    // the expected string; with "pw" and no user, the long form appears with an empty User ID. The
    // password holding a semicolon must come out in braces, or its tail would read as a second
    // Data Source naming one that exists.
    const Case cases[] = {
        {"nothing given", "", "", "", "", "",
         "Provider=MSDASQL.1;Persist Security Info=False;Data Source=", false},
        {"password without user", "", "pw", "", "", "",
         "Provider=MSDASQL.1;Password=pw;Persist Security Info=True;User ID=;Data Source=;Initial Catalog=",
         false},
        {"data source only", "ana", "", PrivateOdbc::kDsn, "central", "",
         std::string("Provider=MSDASQL.1;Persist Security Info=False;Data Source=") + PrivateOdbc::kDsn,
         true},
        {"password form", "ana", "pw", PrivateOdbc::kDsn, db, "",
         std::string("Provider=MSDASQL.1;Password=pw;Persist Security Info=True;User ID=ana;Data Source=") +
             PrivateOdbc::kDsn + ";Initial Catalog=" + db,
         true},
        {"string given wins over the fields", "ana", "pw", PrivateOdbc::kDsn, "c", DriverString(db),
         DriverString(db), true},
        {"a password holding ; stays a password", "ana", std::string("x;Data Source=") + PrivateOdbc::kDsn,
         "NoExisteEsteOrigen", "", "",
         std::string("Provider=MSDASQL.1;Password={x;Data Source=") + PrivateOdbc::kDsn +
             "};Persist Security Info=True;User ID=ana;Data Source=NoExisteEsteOrigen;Initial Catalog=",
         false},
        {"unknown data source", "", "", "NoExisteEsteOrigen", "", "",
         "Provider=MSDASQL.1;Persist Security Info=False;Data Source=NoExisteEsteOrigen", false},
        {"provider without a counterpart", "", "", "", "", "Provider=SQLOLEDB.1;Data Source=srv",
         "Provider=SQLOLEDB.1;Data Source=srv", false},
    };
    for (const auto& k : cases) {
        AdoDBConn c;
        c._usuario = k.usuario;
        c._password = k.password;
        c._origenDatos = k.origen;
        c._catalogo = k.catalogo;
        // Starts as the opposite of what is expected, so a Conectar that throws also fails the
        // comparison below.
        bool result = !k.opens;
        EXPECT_NO_THROW(result = c.Conectar(k.cadena)) << k.name;
        EXPECT_EQ(result, k.opens) << k.name;
        EXPECT_EQ(c._conexionADO->Connected(), k.opens) << k.name;
        EXPECT_EQ(c._cadena, k.expected) << k.name;
        EXPECT_EQ(c._conexionADO->ConnectionString(), k.expected) << k.name;
    }
}

TEST(AdoDBConn, KeepsTheStringOfTheLastAttempt) {
    AdoDBConn c;
    EXPECT_FALSE(c.Conectar("DSN=NoExisteEsteOrigen"));
    EXPECT_EQ(c._cadena, "DSN=NoExisteEsteOrigen");
    // An empty argument falls back to the fields, here all empty, and the result replaces the
    // string of the failed attempt.
    EXPECT_FALSE(c.Conectar(""));
    EXPECT_EQ(c._cadena, "Provider=MSDASQL.1;Persist Security Info=False;Data Source=");
}

TEST(AdoDBConn, ConnectUseAndDisconnect) {
    const std::string db = PrivateOdbc::Dir().file("uso.db");
    AdoDBConn c;
    ASSERT_TRUE(c.Conectar(DriverString(db)));
    Exec(*c._query1, "create table t(a)");
    Exec(*c._query1, "insert into t values(7)");
    EXPECT_EQ(Scalar(*c._query1, "select a from t"), "7");
    // The row written through _query1 is read through another query, as they share one connection.
    EXPECT_EQ(Scalar(*c._query4, "select count(*) from t"), "1");

    // Both queries are still open from Scalar when the disconnect is asked for.
    c.Desconectar();
    EXPECT_EQ(c._conexionADO, nullptr);
    EXPECT_EQ(c._query1, nullptr);
    EXPECT_EQ(c._query2, nullptr);
    EXPECT_EQ(c._query3, nullptr);
    EXPECT_EQ(c._query4, nullptr);
    // Spent: a further disconnect is an error, a further connect fails quietly.
    EXPECT_THROW(c.Desconectar(), ado::DbError);
    EXPECT_FALSE(c.Conectar(DriverString(db)));
}

TEST(AdoDBConn, DisconnectOnAFreshObjectReleasesIt) {
    AdoDBConn c;
    EXPECT_FALSE(c.Conectar("DSN=NoExisteEsteOrigen"));
    c.Desconectar();  // closing a closed connection does nothing; it is then released
    EXPECT_EQ(c._conexionADO, nullptr);
    EXPECT_EQ(c._query1, nullptr);
}

TEST(AdoDBConn, ARefusedCloseKeepsTheConnectionAndItsQueries) {
    const std::string db = PrivateOdbc::Dir().file("transaccion.db");
    {
        AdoDBConn setup;
        ASSERT_TRUE(setup.Conectar(DriverString(db)));
        // Made and committed on a connection of its own, so the later rollback removes only the
        // row and the final count still finds a table.
        Exec(*setup._query1, "create table t(a)");
        setup.Desconectar();
    }
    {
        // Manual commit (a driver-manager attribute): the insert leaves a transaction open,
        // and the driver refuses to disconnect.
        AdoDBConn c;
        // DriverString ends in a semicolon, so the attribute can be appended directly.
        ASSERT_TRUE(c.Conectar(DriverString(db) + "DMConnAttr=[102]=0"));
        Exec(*c._query1, "insert into t values(1)");
        try {
            c.Desconectar();
            FAIL() << "disconnected with an open transaction";
        } catch (const ado::DbError& e) {
            EXPECT_EQ(e.sqlState(), "25000") << e.what();
        }
        ASSERT_NE(c._conexionADO, nullptr);
        EXPECT_TRUE(c._conexionADO->Connected());
        ASSERT_NE(c._query1, nullptr);
        ASSERT_NE(c._query4, nullptr);
        // The connection sees its own uncommitted row, which shows the query still works after the
        // refusal.
        EXPECT_EQ(Scalar(*c._query1, "select count(*) from t"), "1");
        EXPECT_THROW(c.Desconectar(), ado::DbError);  // pressing again retries, and fails again
        EXPECT_NE(c._conexionADO, nullptr);
    }  // discarded with the transaction open: it is rolled back
    AdoDBConn check;
    ASSERT_TRUE(check.Conectar(DriverString(db)));
    // 1 inside the transaction, 0 from a new connection: the insert was never committed.
    EXPECT_EQ(Scalar(*check._query1, "select count(*) from t"), "0");
}

}  // namespace
