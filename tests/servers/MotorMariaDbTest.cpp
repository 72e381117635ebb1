// MariaDB through its own client library: which connection strings it serves and with what
// settings, values as the ODBC driver listed them, statements that give rows without being a
// SELECT, and queries that share the connection.
#include <gtest/gtest.h>

#include "Servidores.h"
#include "execution/Guiones.h"
#include "platform/db/MariaDb.h"
#include "platform/db/Odbc.h"

namespace {

using Filas = std::vector<std::vector<std::string>>;

std::string Direct(const std::string& base = servidores::BaseDePrueba()) {
    return servidores::CadenaDirecta(servidores::kMariaDb, base);
}

// Every cell of a query on an engine, NULL written as "<null>".
Filas Leer(db::Engine& engine, const std::string& sql) {
    auto statement = engine.NewStatement();
    auto cursor = statement->Open(sql);
    Filas filas;
    for (; !cursor->eof(); cursor->Next()) {
        std::vector<std::string> fila;
        for (const db::Cell& c : cursor->cells())
            fila.push_back(c.null ? "<null>" : std::string(c.data, c.size));
        filas.push_back(fila);
    }
    return filas;
}

TEST(AjustesMariaDb, TheDriversStringsAreServedWithTheStringsValuesOverTheDataSources) {
    const std::string dsn = servidores::kMariaDb.dsn;
    struct Caso {
        std::string cadena;
        bool servida;
        std::string servidor, usuario, clave, base;
    } casos[] = {
        {"DRIVER={MariaDB Unicode};Server=10.1.2.3;UID=ana;PWD={a;b};Database=x", true, "10.1.2.3", "ana",
         "a;b", "x"},
        // The driver named by its library, and other spellings of the keywords.
        {"Driver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so;SERVERNAME=h;User=u;Password=p;DB=d", true, "h",
         "u", "p", "d"},
        // The data source's section, and the string over it.
        {"DSN=" + dsn, true, "127.0.0.1", "", "", servidores::BaseDePrueba()},
        {"DSN=" + dsn + ";Database=otra;UID=sysdba", true, "127.0.0.1", "sysdba", "", "otra"},
        {"DSN=" + servidores::FuentePropia(servidores::kMariaDb) + ";PWD=z", true, "127.0.0.1",
         servidores::UsuarioPropio(), "z", servidores::BaseDePrueba()},
        // Keywords that only shape the ODBC side are no reason to leave it to the driver.
        {"DRIVER={MariaDB Unicode};Server=h;OPTION=3;NO_PROMPT=1;Description=x", true, "h", "", "", ""},
        // Another driver, a missing data source, and a keyword this engine cannot honour.
        {"DRIVER={PostgreSQL Unicode};Servername=h", false, "", "", "", ""},
        {"DSN=NO_EXISTE_" + servidores::BaseDePrueba(), false, "", "", "", ""},
        {"DRIVER={MariaDB Unicode};Server=h;NAMEDPIPE=1", false, "", "", "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cadena);
        const mariadb::Settings s = mariadb::SettingsOf(db::Resolve(c.cadena));
        EXPECT_EQ(s.served, c.servida) << s.unknown;
        if (!c.servida) continue;
        EXPECT_EQ(s.Value("SERVER"), c.servidor);
        EXPECT_EQ(s.Value("UID"), c.usuario);
        EXPECT_EQ(s.Value("PWD"), c.clave);
        EXPECT_EQ(s.Value("DATABASE"), c.base);
    }
    EXPECT_EQ(mariadb::SettingsOf(db::Resolve("DRIVER={MariaDB Unicode};Server=h;NAMEDPIPE=1")).unknown,
              "NAMEDPIPE");
}

TEST(AjustesMariaDb, ARefusedLoginIsSqlState28000WithTheServersText) {
    try {
        mariadb::OpenIfMariaDb(
            db::Resolve("DSN=" + std::string(servidores::kMariaDb.dsn) + ";UID=sysdba;PWD=no-es-esta"), 5);
        ADD_FAILURE() << "the login was not refused";
    } catch (const ado::DbError& e) {
        EXPECT_EQ(e.sqlState(), "28000");
        EXPECT_EQ(e.nativeError(), 1045);
        EXPECT_NE(std::string(e.what()).find("Access denied for user 'sysdba'"), std::string::npos)
            << e.what();
    }
}

// What the string sets reaches the session; TLS asked of a server without it is refused.
TEST(AjustesMariaDb, TheStringsSettingsReachTheSession) {
    struct Caso {
        const char* ajustes;
        const char* consulta;
        const char* valor;
    } casos[] = {
        {"", "select concat(@@character_set_client, ' ', @@character_set_results)", "utf8mb4 utf8mb4"},
        {"CHARSET=latin1", "select @@character_set_client", "latin1"},
        {"INITSTMT={set @inicio = 'hecho; sí'}", "select @inicio", "hecho; sí"},
        {"Database=mysql", "select database()", "mysql"},
        {"TCPIP=1;Server=localhost",
         "select count(*) from information_schema.processlist where id = connection_id() "
         "and host like 'localhost:%'",
         "1"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ajustes);
        const std::unique_ptr<db::Engine> engine = db::Engine::Open(Direct() + c.ajustes, 5);
        EXPECT_EQ(Leer(*engine, c.consulta), (Filas{{c.valor}}));
    }
    try {
        db::Engine::Open(Direct() + "SSLVERIFY=1", 5);
        ADD_FAILURE() << "a server without TLS was accepted";
    } catch (const ado::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("SSL"), std::string::npos) << e.what();
    }
}

// The same table read through the ODBC driver and through the client library: every value the
// same text, every NULL a NULL.
TEST(ValoresMariaDb, EveryTypeReadsAsTheOdbcDriverListedIt) {
    servidores::VaciarBase(servidores::kMariaDb);
    {
        servidores::Sesion s(servidores::kMariaDb, servidores::BaseDePrueba());
        s.Exec("set sql_mode = ''");
        s.Exec(
            "create table tipos (i int, tu tinyint unsigned, bi bigint, f float, d double, dc decimal(20,6), "
            "b1 bit(1), b9 bit(9), y year, dt date, tm time(3), ts datetime(6), z datetime, "
            "c char(4), v varchar(40), t text, e enum('uno','dos'), st set('a','b'), j json, "
            "bn binary(3), vb varbinary(8), bl blob, g point, i6 inet6, u uuid)");
        s.Exec(
            "insert into tipos values (-5, 255, -9223372036854775808, 1.5, 0.1, -12345678.123456, b'1', "
            "b'100000001', 2024, '2024-02-29', '-838:59:59.5', '2024-07-01 10:20:30.000001', '0000-00-00 "
            "00:00:00', "
            "'ab', 'ñandú € 😀', 'línea\\nsegunda', 'dos', 'a,b', '{\"a\": 1}', 'a', x'000a', x'ff00', "
            "point(1, 2), '::1', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')");
        s.Exec(
            "insert into tipos values (0, 0, 0, 1e30, 2.5e-7, 0, b'0', b'0', 0, null, null, null, null, "
            "'', '', '', '', '', null, '', '', '', null, null, null)");
        s.Exec("insert into tipos (i) values (null)");
    }
    const std::string sql = "select * from tipos order by i is null, i";
    const std::unique_ptr<db::Engine> odbc = odbc::OpenEngine(db::Resolve(Direct()), 5);
    const std::unique_ptr<db::Engine> nativo = db::Engine::Open(Direct(), 5);
    ASSERT_EQ(nativo->Name(), odbc->Name());
    const Filas esperadas = Leer(*odbc, sql), obtenidas = Leer(*nativo, sql);
    ASSERT_EQ(obtenidas.size(), 3u);
    ASSERT_EQ(esperadas.size(), 3u);
    constexpr std::size_t kBit1 = 6;
    for (std::size_t f = 0; f < esperadas.size(); ++f) {
        for (std::size_t c = 0; c < esperadas[f].size(); ++c) {
            if (c == kBit1) continue;
            EXPECT_EQ(obtenidas[f].at(c), esperadas[f][c]) << "row " << f << ", column " << c;
        }
    }
    // The driver handed a bit(1) to the list as its raw byte, a control character: it reads
    // as the digit, as a boolean does.
    EXPECT_EQ(obtenidas[0][kBit1], "1");
    EXPECT_EQ(obtenidas[1][kBit1], "0");
    EXPECT_EQ(obtenidas[2][kBit1], "<null>");
    // Text as it is; bytes as hexadecimal digits, a binary(3) with its padding.
    EXPECT_EQ(obtenidas[0][14], "ñandú € 😀");
    EXPECT_EQ(obtenidas[0][19], "610000");
    EXPECT_EQ(obtenidas[0][7], "0101");  // bit(9)
}

// Statements that give rows although the ODBC driver did not take them for queries: each result
// is read, and the statements after them run.
TEST(FilasMariaDb, StatementsThatGiveRowsWithoutASelectLeaveTheConnectionInStep) {
    servidores::VaciarBase(servidores::kMariaDb);
    servidores::Sesion s(servidores::kMariaDb, servidores::BaseDePrueba());
    ado::TADOQuery q(s.conexion());
    const auto resultados = guiones::Correr(q,
                                            "create table t (x int);\n"
                                            "values (5);\n"
                                            "/*!50503 select 1 */;\n"
                                            "optimize table t;\n"
                                            "xa recover;\n"
                                            "execute immediate 'select 1';\n"
                                            "execute immediate 'create table u (y int)';\n"
                                            "insert into u values (7), (8);\n"
                                            "insert into t select y from u;");
    ASSERT_EQ(resultados.size(), 9u);
    for (const auto& r : resultados) EXPECT_EQ(r.error, "") << r.sentencia;
    EXPECT_EQ(s.Filas("select x from t order by x"), (Filas{{"7"}, {"8"}}));

    // The same as queries of the list.
    struct Caso {
        const char* sql;
        Filas filas;
    } casos[] = {
        {"values (5), (6)", {{"5"}, {"6"}}},
        {"/*!50503 select 'dentro' */", {{"dentro"}}},
        {"execute immediate 'select 2 + 2'", {{"4"}}},
        {"select x from t order by x; select 'otra'", {{"7"}, {"8"}}},
    };
    for (const Caso& c : casos) EXPECT_EQ(s.Filas(c.sql), c.filas) << c.sql;
    EXPECT_EQ(s.Valor("select count(*) from u"), "2");
}

TEST(FilasMariaDb, ExecuteCountsTheFirstResultsRowsAndReadsEveryResult) {
    servidores::VaciarBase(servidores::kMariaDb);
    const std::unique_ptr<db::Engine> engine = db::Engine::Open(Direct(), 5);
    auto st = engine->NewStatement();
    st->Execute("create table c (x int)");
    st->Execute("create procedure dos() begin select x from c; select count(*) from c; end");
    struct Caso {
        const char* sql;
        long long filas;
    } casos[] = {
        {"insert into c values (1), (2), (3)", 3},
        {"update c set x = x + 1 where x > 1; select 1", 2},
        {"select * from c", -1},
        {"call dos()", -1},
        {"delete from c where x = 99", 0},
    };
    for (const Caso& c : casos) EXPECT_EQ(st->Execute(c.sql), c.filas) << c.sql;
    // An error in a later statement of the text is the statement's, and the connection goes on.
    EXPECT_THROW(st->Execute("select 1; select * from no_existe; select 2"), ado::DbError);
    EXPECT_EQ(Leer(*engine, "select count(*) from c"), (Filas{{"3"}}));
}

// One run of any statement: its first result decides between a cursor and a count, and what
// the statement gives after it is read all the same.
TEST(FilasMariaDb, RunGivesACursorForRowsAndTheCountOtherwise) {
    servidores::VaciarBase(servidores::kMariaDb);
    const std::unique_ptr<db::Engine> engine = db::Engine::Open(Direct(), 5);
    auto st = engine->NewStatement();
    struct Caso {
        const char* sql;
        Filas filas;  // empty: no cursor
        long long cambiadas;
    } casos[] = {
        {"create table r (x int)", {}, 0},
        {"insert into r values (1), (2), (3)", {}, 3},
        {"values (5)", {{"5"}}, -1},
        {"xa recover", {}, -1},  // a result set without records is still a cursor
        {"execute immediate 'select x from r where x > 2'", {{"3"}}, -1},
        {"create procedure p() begin select x from r order by x; select 'segundo'; end", {}, 0},
        {"call p()", {{"1"}, {"2"}, {"3"}}, -1},
        {"delete from r where x = 1; select 'tras'", {}, 1},
        {"select count(*) from r", {{"2"}}, -1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sql);
        db::Outcome o = st->Run(c.sql);
        const bool esperaCursor = c.filas.size() > 0 || std::string(c.sql) == "xa recover";
        ASSERT_EQ(o.cursor != nullptr, esperaCursor);
        EXPECT_EQ(o.rowsAffected, c.cambiadas);
        Filas filas;
        for (; o.cursor && !o.cursor->eof(); o.cursor->Next())
            filas.push_back({std::string(o.cursor->cells()[0].data, o.cursor->cells()[0].size)});
        EXPECT_EQ(filas, c.filas);
    }
    EXPECT_THROW(st->Run("select * from no_existe"), ado::DbError);
    EXPECT_THROW(st->Run("insert into r values (9); insert into no_existe values (1)"), ado::DbError);
    EXPECT_EQ(Leer(*engine, "select group_concat(x order by x) from r"), (Filas{{"2,3,9"}}));
}

// A query that streams its rows shares the connection with the other queries of the window: a
// statement run while it is open leaves it whole.
TEST(FilasMariaDb, AQueryStillReadingKeepsItsRowsWhenAnotherRunsOnTheConnection) {
    servidores::VaciarBase(servidores::kMariaDb);
    const std::unique_ptr<db::Engine> engine = db::Engine::Open(Direct(), 5);
    auto a = engine->NewStatement(), b = engine->NewStatement();
    auto larga = a->Open("select seq, repeat('x', seq % 7), if(seq % 5 = 0, null, seq) from seq_1_to_2000");
    for (int i = 0; i < 3; ++i) larga->Next();
    ASSERT_EQ(std::string(larga->cells()[0].data, larga->cells()[0].size), "4");
    b->Execute("create table otra (x int)");
    EXPECT_EQ(b->Execute("insert into otra values (1)"), 1);
    EXPECT_EQ(Leer(*engine, "select count(*) from otra"), (Filas{{"1"}}));
    // The record it stood on, then the rest.
    long long n = 4;
    for (; !larga->eof(); larga->Next(), ++n) {
        const auto& c = larga->cells();
        ASSERT_EQ(std::string(c[0].data, c[0].size), std::to_string(n));
        ASSERT_EQ(c[1].size, static_cast<std::size_t>(n % 7));
        ASSERT_EQ(c[2].null, n % 5 == 0);
    }
    EXPECT_EQ(n, 2001);
}

// A query closed before its end (a cancelled fill) is stopped on the server instead of read to
// its end: the connection has sent a small part of the rows when the next statement runs.
TEST(FilasMariaDb, AQueryClosedBeforeItsEndIsStoppedOnTheServer) {
    const std::unique_ptr<db::Engine> engine = db::Engine::Open(Direct(), 5);
    auto st = engine->NewStatement();
    const auto enviados = [&] {
        return std::stoll(Leer(*engine,
                               "select variable_value from information_schema.session_status "
                               "where variable_name = 'BYTES_SENT'")
                              .at(0)
                              .at(0));
    };
    const long long antes = enviados();
    {
        // 20,000 rows of 100 characters, each made after a pause of 0.5 ms: 2 MB in 10 s.
        auto lenta = st->Open("select seq, repeat('x', 100) from seq_1_to_20000 where sleep(0.0005) = 0");
        lenta->Next();
        ASSERT_FALSE(lenta->eof());
    }
    EXPECT_EQ(Leer(*engine, "select 'sigue'"), (Filas{{"sigue"}}));
    EXPECT_LT(enviados() - antes, 500000);
}

}  // namespace
