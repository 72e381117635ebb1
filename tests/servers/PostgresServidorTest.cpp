// PostgreSQL reached through its own client library for the strings that name its ODBC
// driver: the settings a connection takes (the string over the data source), a refused
// password, one connection shared by queries whose rows are still coming, errors in the middle
// of a result and notices.
#include "Servidores.h"
#include "platform/db/AliasLogin.h"
#include "platform/db/Engine.h"

namespace {

using Filas = std::vector<std::vector<std::string>>;

std::string Credenciales() {
    return std::string(";UID=") + servidores::kUsuario + ";PWD=" + servidores::kClave + ";";
}

class PostgresServidor : public ::testing::Test {
protected:
    void SetUp() override { servidores::VaciarBase(servidores::kPostgres); }

    void Abrir(const std::string& cadena) {
        conexion.SetConnectionString(cadena);
        conexion.Open();
    }
    Filas Leer(ado::TADOQuery& q, const std::string& sql) {
        testdb::OpenSql(q, sql);
        Filas filas = testdb::ReadAll(q);
        q.Close();
        return filas;
    }

    ado::TADOConnection conexion;
};

TEST_F(PostgresServidor, TheStringsSettingsWinOverTheDataSourcesAndThePsqlOdbcKeysAreHonoured) {
    // The data source names this program's database; the string names another, and sets
    // libpq options (Pqopt), statements run at connect (ConnSettings) and a read-only session.
    Abrir("DSN=" + std::string(servidores::kPostgres.dsn) +
          ";Database=trevanta;Pqopt={application_name=tv_pqopt};ConnSettings={SET work_mem = '7MB'};"
          "ReadOnly=1" +
          Credenciales());
    EXPECT_EQ(conexion.DbmsName(), "PostgreSQL");
    ado::TADOQuery q(conexion);
    EXPECT_EQ(
        Leer(q,
             "select current_database(), current_setting('application_name'), current_setting('work_mem'), "
             "current_setting('default_transaction_read_only'), current_setting('extra_float_digits')"),
        (Filas{{"trevanta", "tv_pqopt", "7MB", "on", "1"}}));
    const auto error = testdb::ErrorAlCorrer(q, false, "create table tv_solo_lectura (id int)");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->sqlState(), "25006") << error->what();
}

TEST_F(PostgresServidor, ADataSourceThatSetsTheDriversOwnRollbackLevelStaysOnTheDriver) {
    // psqlODBC sets extra_float_digits to 2 when it connects; libpq leaves the server's 1.
    Abrir("DSN=" + std::string(servidores::kDsnNivelPropio) + Credenciales());
    ado::TADOQuery q(conexion);
    EXPECT_EQ(Leer(q, "show extra_float_digits"), (Filas{{"2"}}));
}

TEST_F(PostgresServidor, AWrongPasswordIsARefusedLoginWithoutThePassword) {
    const std::string mala = "no-es-esta-" + servidores::BaseDePrueba();
    conexion.SetConnectionString(std::string("Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=") +
                                 std::to_string(servidores::kPostgres.puerto) +
                                 ";Database=trevanta;UID=" + servidores::kUsuario + ";PWD=" + mala + ";");
    try {
        conexion.Open();
        FAIL() << "connected with a wrong password";
    } catch (const ado::DbError& e) {
        EXPECT_EQ(e.sqlState(), "28P01") << e.what();
        EXPECT_TRUE(bde::IsLoginRefused(e));
        EXPECT_NE(std::string(e.what()).find("password authentication failed"), std::string::npos)
            << e.what();
        EXPECT_EQ(std::string(e.what()).find(mala), std::string::npos) << e.what();
    }
    EXPECT_FALSE(conexion.Connected());
}

TEST_F(PostgresServidor, AQueryWhoseRowsAreStillComingLetsAnotherStatementRunAndKeepsItsRows) {
    Abrir(servidores::CadenaDirecta(servidores::kPostgres, servidores::BaseDePrueba()));
    ado::TADOQuery lista(conexion), otra(conexion);
    testdb::Exec(otra, "create table tv_llenado (n int)");
    testdb::OpenSql(lista, "select g, repeat('x', 100) from generate_series(1, 50000) g");
    ASSERT_FALSE(lista.Eof());
    EXPECT_EQ(lista.Fields(0).AsString(), "1");
    lista.Next();
    // Another statement on the same connection while the list has read two rows.
    testdb::Exec(otra, "insert into tv_llenado select generate_series(1, 3)");
    EXPECT_EQ(otra.RowsAffected(), 3);
    EXPECT_EQ(Leer(otra, "select count(*) from tv_llenado"), (Filas{{"3"}}));
    long long n = 2, suma = 3;
    for (lista.Next(); !lista.Eof(); lista.Next()) {
        ++n;
        suma += std::stoll(lista.Fields(0).AsString());
    }
    EXPECT_EQ(n, 50000);
    EXPECT_EQ(suma, 50000LL * 50001 / 2);
    // A query left half read, whose rows would come for hours, stops on the server when it
    // closes: the connection goes on at once.
    testdb::OpenSql(lista, "select generate_series(1, 2000000000)");
    ASSERT_FALSE(lista.Eof());
    lista.Close();
    EXPECT_EQ(Leer(otra, "select 'sigue'"), (Filas{{"sigue"}}));
}

TEST_F(PostgresServidor, AnErrorInTheMiddleOfARowsOrAfterTheFirstResultIsRaisedAndTheConnectionGoesOn) {
    Abrir(servidores::CadenaDirecta(servidores::kPostgres, servidores::BaseDePrueba()));
    ado::TADOQuery q(conexion);
    testdb::OpenSql(q, "select 10 / (3 - g) from generate_series(1, 5) g");
    std::vector<std::string> leidos;
    bool error = false;
    try {
        for (; !q.Eof(); q.Next()) leidos.push_back(q.Fields(0).AsString());
    } catch (const ado::DbError& e) {
        error = true;
        EXPECT_EQ(e.sqlState(), "22012") << e.what();
    }
    EXPECT_TRUE(error);
    EXPECT_EQ(leidos, (std::vector<std::string>{"5", "10"}));
    q.Close();
    // A statement whose first result has no rows and whose second fails; the server's notices
    // are no errors.
    const auto fallo = testdb::ErrorAlCorrer(q, true, "select 1 where false; select 1 / 0");
    ASSERT_TRUE(fallo.has_value());
    EXPECT_EQ(fallo->sqlState(), "22012") << fallo->what();
    testdb::Exec(q, "do $$ begin raise notice 'aviso; sigue'; end $$");
    testdb::Exec(q, "drop table if exists tv_no_existe");
    // The server's own text, with the place of the error as the editor reads it.
    const auto sintaxis = testdb::ErrorAlCorrer(q, true, "select 1,\n  from x");
    ASSERT_TRUE(sintaxis.has_value());
    EXPECT_EQ(std::string(sintaxis->what()), "ERROR:  syntax error at or near \"from\" at character 13");
    EXPECT_EQ(sintaxis->sqlState(), "42601");
    EXPECT_EQ(Leer(q, "select null, '', 'NULL'"), (Filas{{"<null>", "", "NULL"}}));
}

// One run of any statement: the first result says whether it gave rows (a cursor on the
// first row, a query with no rows among them) or a count.
TEST_F(PostgresServidor, ARunGivesACursorForRowsAndACountOtherwise) {
    const auto motor =
        db::Engine::Open(servidores::CadenaDirecta(servidores::kPostgres, servidores::BaseDePrueba()), 10);
    const auto sentencia = motor->NewStatement();
    EXPECT_EQ(sentencia->Run("create table tv_run (n int)").rowsAffected, -1);
    db::Outcome insercion = sentencia->Run("insert into tv_run select generate_series(1, 4)");
    EXPECT_EQ(insercion.cursor, nullptr);
    EXPECT_EQ(insercion.rowsAffected, 4);
    // The count is the first statement's; the query after it is read through.
    EXPECT_EQ(sentencia->Run("update tv_run set n = n + 10 where n > 2; select * from tv_run").rowsAffected,
              2);
    {
        db::Outcome consulta = sentencia->Run("select n, null as vacio from tv_run order by n");
        ASSERT_NE(consulta.cursor, nullptr);
        ASSERT_EQ(consulta.cursor->columnCount(), 2u);
        EXPECT_EQ(consulta.cursor->columnName(1), "vacio");
        std::vector<std::string> valores;
        for (; !consulta.cursor->eof(); consulta.cursor->Next()) {
            const db::Cell& c = consulta.cursor->cells()[0];
            valores.emplace_back(c.data, c.size);
            EXPECT_TRUE(consulta.cursor->cells()[1].null);
        }
        EXPECT_EQ(valores, (std::vector<std::string>{"1", "2", "13", "14"}));
    }
    db::Outcome vacia = sentencia->Run("select n from tv_run where false");
    ASSERT_NE(vacia.cursor, nullptr);
    EXPECT_TRUE(vacia.cursor->eof());
    vacia.cursor.reset();
    EXPECT_THROW(sentencia->Run("select n from tv_run where false; select 1 / 0"), ado::DbError);
    EXPECT_EQ(sentencia->Run("drop table tv_run").rowsAffected, -1);
    motor->Close();
}

}  // namespace
