// The runner of the execution commands on real databases, with a second thread asking it to
// stop as a user's Esc does: SQLite through its ODBC driver, Firebird on the local server,
// and the Access driver, which cannot stop a statement.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "execution/Ejecutor.h"
#include "execution/HiloFijo.h"
#include "execution/Trabajo.h"
#include "platform/db/Ado.h"
#include "platform_db/Consultas.h"
#include "platform_db/TestDb.h"
#include "shared/TextoTabulado.h"

#if TV_TEST_FIREBIRD
#include "firebird/FirebirdDb.h"
#endif

namespace {

using namespace std::chrono_literals;
using ejecucion::Desenlace;
using ejecucion::Ejecutor;
using ejecucion::Fase;

// Counts to a billion: minutes of work for SQLite unless it is stopped.
const std::string kLargaSqlite =
    "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000000) select count(*) "
    "from c";

// Runs `corrida` on a worker (as the window does) and asks the runner to stop once `cuando`
// holds, again every 100 ms until the run ends, as the window does. Returns the outcome.
Desenlace CorrerYCancelar(Ejecutor& ejecutor, const std::function<Desenlace()>& corrida,
                          const std::function<bool()>& cuando) {
    Desenlace desenlace;
    Trabajo trabajo([&] { desenlace = corrida(); });
    while (!trabajo.Terminado() && !cuando()) std::this_thread::sleep_for(5ms);
    ejecutor.Cancelar();
    ejecutor.Cancelar();  // a second Esc changes nothing
    for (int i = 0; i < 600 && !trabajo.Terminado(); ++i) {
        std::this_thread::sleep_for(100ms);
        ejecutor.Cancelar();
    }
    trabajo.Esperar();
    return desenlace;
}

class EjecutorSqlite : public ::testing::Test {
protected:
    void SetUp() override {
        conexion.SetConnectionString(testdb::SqliteString(dir.file("prueba.db")));
        conexion.Open();
    }
    std::vector<std::vector<std::string>> Leer(const std::string& sql) {
        ado::TADOQuery q(conexion);
        testdb::OpenSql(q, sql);
        return testdb::ReadAll(q);
    }

    testdb::ScratchDir dir;
    ado::TADOConnection conexion;
    ado::TADOQuery consulta{conexion};
};

TEST_F(EjecutorSqlite, CancelledStatementAndOpenFailWithTheCancelText) {
    // 0: the execute command, 1: the select command, 2: a key run.
    for (const int orden : {0, 1, 2}) {
        Ejecutor ejecutor(consulta);
        ASSERT_TRUE(ejecutor.PuedeCancelar());
        const auto t0 = std::chrono::steady_clock::now();
        const Desenlace d = CorrerYCancelar(
            ejecutor,
            [&] {
                bool sinFilas = false;
                if (orden == 2) return ejecutor.SentenciaOSeleccion(kLargaSqlite, sinFilas);
                return orden == 1 ? ejecutor.Seleccion({kLargaSqlite}) : ejecutor.Sentencia({kLargaSqlite});
            },
            [&] { return std::chrono::steady_clock::now() - t0 > 300ms; });
        EXPECT_FALSE(d.exito) << orden;
        EXPECT_TRUE(d.cancelado) << orden;
        EXPECT_FALSE(d.error.empty());
        EXPECT_EQ(d.error, ado::kCancelledText);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30))
            << "the engine was stopped";
        EXPECT_EQ(d.tabla.ColumnCount(), 0);
        EXPECT_EQ(ejecutor.fase(), Fase::Terminada);
    }
    // The request does not outlive its run: the next runner on the same query works.
    Ejecutor siguiente(consulta);
    const Desenlace d = siguiente.Seleccion({"select 41 + 1 as respuesta"});
    ASSERT_TRUE(d.exito) << d.error;
    EXPECT_FALSE(d.cancelado);
    ASSERT_EQ(d.tabla.RowCount(), 1u);
    EXPECT_EQ(d.tabla.Column(0).caption, "RESPUESTA");
    EXPECT_EQ(d.tabla.Caption(0), "42");
}

TEST_F(EjecutorSqlite, SelectCancelledWhileFillingKeepsTheRowsRead) {
    // The driver reads a row at a time (StepAPI), so the rows come while the list fills.
    ado::TADOConnection porFilas;
    porFilas.SetConnectionString(testdb::SqliteString(dir.file("prueba.db")) + "StepAPI=1;");
    porFilas.Open();
    ado::TADOQuery consulta(porFilas);
    Ejecutor ejecutor(consulta);
    const Desenlace d = CorrerYCancelar(
        ejecutor,
        [&] {
            return ejecutor.Seleccion(
                {"with recursive c(x) as (select 1 union all select x + 1 from c "
                 "where x < 1000000000)",
                 "select x, 'fila ' || x as texto from c"});
        },
        [&] { return ejecutor.Filas() >= 5000; });
    EXPECT_TRUE(d.exito) << d.error;  // the query opened
    EXPECT_TRUE(d.cancelado);
    EXPECT_FALSE(d.llenadoFallido);
    EXPECT_EQ(d.error, ado::kCancelledText);
    EXPECT_FALSE(d.tiempo.empty());
    ASSERT_EQ(d.tabla.ColumnCount(), 2);
    EXPECT_EQ(d.tabla.Column(1).caption, "TEXTO");
    const std::size_t filas = d.tabla.RowCount();
    EXPECT_GE(filas, 5000u);
    EXPECT_LT(filas, 1000000000u);
    EXPECT_EQ(ejecutor.Filas(), filas);
    // Every row read is whole and in order.
    EXPECT_EQ(d.tabla.Caption(filas - 1), std::to_string(filas));
    EXPECT_EQ(d.tabla.SubItem(filas - 1, 0), "fila " + std::to_string(filas));
}

TEST_F(EjecutorSqlite, AnotherThreadReadsAndCopiesTheRowsPublishedWhileTheSelectFills) {
    // The window's part, on this thread: while the runner fills a table on a worker, read the
    // columns once the phase says so, then cells and copies of rows up to the count published.
    // Long texts make the rows span many chunks of the store; ThreadSanitizer checks the rest.
    ado::TADOConnection porFilas;
    porFilas.SetConnectionString(testdb::SqliteString(dir.file("prueba.db")) + "StepAPI=1;");
    porFilas.Open();
    ado::TADOQuery consulta(porFilas);
    Ejecutor ejecutor(consulta);
    constexpr std::size_t kFilas = 60000;
    TablaResultados destino;
    std::vector<std::size_t> avisos;  // written on the worker, read after it has ended
    constexpr std::size_t kPantalla = 30;
    ejecutor.LlenarEn(
        destino, [&](std::size_t publicadas) { avisos.push_back(publicadas); }, kPantalla);
    const auto texto = [](std::size_t x) { return "fila " + std::to_string(x) + std::string(200, 'z'); };
    Desenlace d;
    Trabajo trabajo([&] {
        d = ejecutor.Seleccion({"with recursive c(x) as (select 1 union all select x + 1 from c where x < " +
                                    std::to_string(kFilas) + ")",
                                "select x, 'fila ' || x || replace(hex(zeroblob(100)), '0', 'z') as texto, "
                                "case when x % 3 = 0 then null else x end as n from c"});
    });
    while (!trabajo.Terminado() && ejecutor.fase() != Fase::Llenando) std::this_thread::yield();
    std::size_t vistas = 0, primera = 0, lecturas = 0;
    if (ejecutor.fase() == Fase::Llenando) {
        ASSERT_EQ(destino.ColumnCount(), 3);
        EXPECT_EQ(destino.Column(1).caption, "TEXTO");
    }
    std::vector<TablaResultados::CeldaLeida> celdas;
    while (!trabajo.Terminado()) {
        const std::size_t publicadas = destino.Publicadas();
        ASSERT_GE(publicadas, vistas);
        vistas = publicadas;
        if (publicadas == 0) continue;
        if (primera == 0) primera = publicadas;
        // The newest row and one far back, cell by cell, as the list draws them.
        for (const std::size_t fila : {publicadas - 1, publicadas / 2}) {
            const std::size_t x = fila + 1;
            ASSERT_EQ(destino.Cell(fila, 0), std::to_string(x));
            ASSERT_EQ(destino.Cell(fila, 1), texto(x));
            ASSERT_EQ(destino.IsNull(fila, 2), x % 3 == 0);
            destino.Celdas(fila, celdas);
            ASSERT_EQ(celdas.size(), 3u);
        }
        // The last rows published, copied as the list copies a selection.
        const std::size_t desde = publicadas > 3 ? publicadas - 3 : 0;
        const std::string copia = TextoTabulado(destino, {{desde, publicadas}}, nullptr, false).Texto();
        std::string esperada;
        for (std::size_t fila = desde; fila < publicadas; ++fila) {
            const std::size_t x = fila + 1;
            esperada += std::to_string(x) + "\t" + texto(x) + "\t" + (x % 3 ? std::to_string(x) : "") + "\n";
        }
        ASSERT_EQ(copia, esperada);
        ++lecturas;
    }
    trabajo.Esperar();
    ASSERT_TRUE(d.exito) << d.error;
    EXPECT_FALSE(d.cancelado);
    // The rows went into the table given, not into the outcome's.
    EXPECT_EQ(d.tabla.ColumnCount(), 0);
    EXPECT_EQ(destino.RowCount(), kFilas);
    EXPECT_EQ(destino.Publicadas(), kFilas);
    EXPECT_EQ(destino.Cell(kFilas - 1, 1), texto(kFilas));
    // The reader saw the rows while they came, not only at the end.
    EXPECT_GT(lecturas, 1u);
    EXPECT_LT(primera, kFilas);
    // The worker woke the reader at a screenful, then at twice, four times... that, up to
    // 65,536 rows: a handful of times.
    std::vector<std::size_t> esperados;
    for (std::size_t n = kPantalla; n <= kFilas; n *= 2) esperados.push_back(n);
    EXPECT_EQ(avisos, esperados);
}

TEST_F(EjecutorSqlite, ScriptCancelledMidWayKeepsWhatRanAndRunsNothingAfter) {
    Ejecutor ejecutor(consulta);
    const std::string script = "create table t (x integer);\r\ninsert into t values (1);\r\n" + kLargaSqlite +
                               ";\r\ninsert into t values (2);\r\ncreate table despues (y integer)";
    const auto t0 = std::chrono::steady_clock::now();
    const Desenlace d = CorrerYCancelar(
        ejecutor, [&] { return ejecutor.Script(script); },
        [&] { return ejecutor.SentenciaActual() == 3 && std::chrono::steady_clock::now() - t0 > 300ms; });
    EXPECT_TRUE(d.cancelado);
    EXPECT_EQ(ejecutor.TotalSentencias(), 5);
    ASSERT_EQ(d.tabla.RowCount(), 3u);
    EXPECT_EQ(d.tabla.Caption(0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(d.tabla.Caption(1), "Consulta Ejecutada correctamente");
    EXPECT_EQ(d.tabla.Caption(2), "Error");
    EXPECT_FALSE(std::string(d.tabla.SubItem(2, 0)).empty());
    // The committed work of the earlier statements stays; the later ones never ran.
    EXPECT_EQ(Leer("select x from t"), (std::vector<std::vector<std::string>>{{"1"}}));
    EXPECT_TRUE(Leer("select name from sqlite_master where name = 'despues'").empty());
}

TEST_F(EjecutorSqlite, CancelBeforeOrAfterARun) {
    // Asked for before the statement reaches the driver: it never runs.
    {
        Ejecutor ejecutor(consulta);
        ejecutor.Cancelar();
        const Desenlace d = ejecutor.Script("create table a (x integer); create table b (x integer)");
        EXPECT_TRUE(d.cancelado);
        ASSERT_EQ(d.tabla.RowCount(), 1u);
        EXPECT_EQ(d.tabla.Caption(0), "Error");
        EXPECT_EQ(d.tabla.SubItem(0, 0), ado::kCancelledText);
        EXPECT_TRUE(Leer("select name from sqlite_master where name in ('a', 'b')").empty());
    }
    // Asked for when the run has just ended: the outcome stands.
    {
        Ejecutor ejecutor(consulta);
        const Desenlace d = ejecutor.Sentencia({"create table c (x integer)"});
        ejecutor.Cancelar();
        EXPECT_TRUE(d.exito) << d.error;
        EXPECT_FALSE(d.cancelado);
        EXPECT_EQ(d.tiempo, "00:00:00");
    }
    Ejecutor despues(consulta);
    EXPECT_TRUE(despues.Sentencia({"insert into c values (1)"}).exito);
}

TEST_F(EjecutorSqlite, FillErrorKeepsTheRowsReadAndSaysSo) {
    // Read a row at a time, the second record fails as it is computed (integer overflow).
    ado::TADOConnection porFilas;
    porFilas.SetConnectionString(testdb::SqliteString(dir.file("prueba.db")) + "StepAPI=1;");
    porFilas.Open();
    ado::TADOQuery consulta(porFilas);
    Ejecutor ejecutor(consulta);
    const Desenlace d =
        ejecutor.Seleccion({"with v(x) as (values (1), (2), (3)) select x, case when x = 2 then "
                            "abs(-9223372036854775807 - 1) end from v"});
    EXPECT_TRUE(d.exito) << d.error;
    EXPECT_TRUE(d.llenadoFallido);
    EXPECT_FALSE(d.cancelado);
    EXPECT_NE(d.error.find("overflow"), std::string::npos) << d.error;
    ASSERT_EQ(d.tabla.RowCount(), 1u);
    EXPECT_EQ(d.tabla.Caption(0), "1");
}

// A statement that returns rows, given to the execute command or in a script, is run to its
// end (its rows read and dropped): an error met on a later row is its outcome. The line breaks
// of a statement of several lines reach the engine as line feeds.
TEST_F(EjecutorSqlite, AStatementThatReturnsRowsRunsToItsEndAndLinesArriveWithLineFeeds) {
    testdb::Exec(consulta, "create table t (x integer, nota text)");
    testdb::Exec(consulta, "insert into t values (1, null), (-9223372036854775807 - 1, null)");
    {
        Ejecutor ejecutor(consulta);
        const Desenlace d = ejecutor.Sentencia({"select abs(x)", "from t order by x desc"});
        EXPECT_FALSE(d.exito);
        EXPECT_NE(d.error.find("integer overflow"), std::string::npos) << d.error;
    }
    {
        Ejecutor ejecutor(consulta);
        const Desenlace d = ejecutor.Script("select abs(x) from t order by x desc;\nselect count(*) from t;");
        ASSERT_EQ(d.tabla.RowCount(), 2u);
        EXPECT_EQ(d.tabla.Cell(0, 0), "Error");
        EXPECT_NE(d.tabla.Cell(0, 1).find("integer overflow"), std::string::npos);
        EXPECT_EQ(d.tabla.Cell(1, 0), "Consulta Ejecutada correctamente");
    }
    {
        Ejecutor ejecutor(consulta);
        EXPECT_TRUE(ejecutor.Sentencia({"update t set nota = 'uno", "dos' where x = 1"}).exito);
        EXPECT_TRUE(ejecutor.Script("update t set nota = 'tres\ncuatro'\nwhere x < 0;").exito);
    }
    EXPECT_EQ(Leer("select nota, length(nota) from t order by x desc"),
              (std::vector<std::vector<std::string>>{{"uno\ndos", "7"}, {"tres\ncuatro", "11"}}));
}

// The window opens SQLite files with the driver stepping through rows (StepAPI): statements
// the driver takes for queries by their first word but that give no rows (PRAGMA name = value,
// WITH ... INSERT / DELETE) run all the same, given to the execute command, in a script and
// to a key run; a key run fills the list only when the statement gave rows.
TEST_F(EjecutorSqlite, StatementsWithoutRowsRunOnceThroughEveryCommand) {
    ado::TADOConnection porFilas;
    porFilas.SetConnectionString(testdb::SqliteString(dir.file("prueba.db")) + "StepAPI=1;");
    porFilas.Open();
    ado::TADOQuery consulta(porFilas);
    testdb::Exec(consulta, "create table t (x integer)");
    const auto valor = [&](const std::string& sql) { return Leer(sql).at(0).at(0); };

    EXPECT_TRUE(Ejecutor(consulta).Sentencia({"pragma user_version = 3"}).exito);
    EXPECT_EQ(valor("pragma user_version"), "3");
    EXPECT_TRUE(
        Ejecutor(consulta).Sentencia({"with v(n) as (select 1)", "insert into t select n from v"}).exito);
    EXPECT_EQ(valor("select count(*) from t"), "1");

    const Desenlace guion = Ejecutor(consulta).Script(
        "pragma user_version = 4;\nwith v(n) as (select 2) insert into t select n from v;\n"
        "with v(n) as (select 1) delete from t where x in (select n from v);");
    EXPECT_EQ(guion.errores, 0);
    EXPECT_EQ(valor("pragma user_version"), "4");
    EXPECT_EQ(valor("select group_concat(x) from t"), "2");

    struct Caso {
        const char* sentencia;
        bool filas;
        const char* comprobar;
        const char* esperado;
    };
    const Caso casos[] = {
        {"pragma user_version = 5", false, "pragma user_version", "5"},
        {"with v(n) as (select 3) insert into t select n from v", false, "select count(*) from t", "2"},
        {"with v(n) as (select 10) select n * 2 from v", true, nullptr, nullptr},
        {"/* un comentario */ pragma user_version", true, nullptr, nullptr},
        {"insert into t values (4)", false, "select sum(x) from t", "9"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sentencia);
        Ejecutor ejecutor(consulta);
        bool sinFilas = false;
        const Desenlace d = ejecutor.SentenciaOSeleccion(c.sentencia, sinFilas);
        ASSERT_TRUE(d.exito) << d.error;
        EXPECT_EQ(sinFilas, !c.filas);
        EXPECT_EQ(d.tabla.RowCount(), c.filas ? 1u : 0u);
        if (c.comprobar) {
            EXPECT_EQ(valor(c.comprobar), c.esperado);
        }
    }
    Ejecutor ejecutor(consulta);
    bool sinFilas = false;
    const Desenlace d =
        ejecutor.SentenciaOSeleccion("with v(n) as (select 10) select n * 2 as doble from v", sinFilas);
    ASSERT_EQ(d.tabla.RowCount(), 1u);
    EXPECT_EQ(d.tabla.Column(0).caption, "DOBLE");
    EXPECT_EQ(d.tabla.Caption(0), "20");
    // A failing statement is reported as the command its first word suggests.
    EXPECT_FALSE(ejecutor.SentenciaOSeleccion("select * from no_hay", sinFilas).exito);
    EXPECT_FALSE(sinFilas);
    EXPECT_FALSE(ejecutor.SentenciaOSeleccion("insert into no_hay values (1)", sinFilas).exito);
    EXPECT_TRUE(sinFilas);
}

// Tasks handed over at once run at once, each on a thread of its own (a task waiting for
// another never waits behind it); a task handed over after others have ended runs on a
// thread already there: no thread is started for it.
TEST(Trabajo, TasksRunAtOnceAndLaterOnesOnTheThreadsAlreadyThere) {
    const auto hilosDelProceso = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entrada : std::filesystem::directory_iterator("/proc/self/task"))
            ++n;
        return n;
    };
    std::promise<void> segundo;
    std::future<void> senal = segundo.get_future();
    bool esperoBien = false;
    std::thread::id a, b;
    {
        Trabajo primero([&] {
            a = std::this_thread::get_id();
            esperoBien = senal.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        });
        Trabajo otro([&] {
            b = std::this_thread::get_id();
            segundo.set_value();
        });
        otro.Esperar();
        primero.Esperar();
    }
    EXPECT_TRUE(esperoBien);
    EXPECT_NE(a, b);
    const std::size_t antes = hilosDelProceso();
    for (int i = 0; i < 20; ++i) {
        std::size_t durante = 0;
        std::thread::id c;
        Trabajo t([&] {
            c = std::this_thread::get_id();
            durante = hilosDelProceso();
        });
        t.Esperar();
        EXPECT_EQ(durante, antes) << "task " << i << " ran on a thread started for it";
        EXPECT_NE(c, std::this_thread::get_id());
    }
}

TEST(Trabajo, AnErrorOnTheWorkerReachesTheCallerAsAnError) {
    bool avisado = false;
    {
        Trabajo t([] { throw std::invalid_argument("mal"); }, [&] { avisado = true; });
        try {
            t.Esperar();
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "mal");
        }
    }
    EXPECT_TRUE(avisado);
    Trabajo raro([] { throw 7; });
    try {
        raro.Esperar();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error desconocido.");
    }
}

// The exports' thread: every task on the one same thread, in turn, also when two threads hand
// it tasks at once; a task's error reaches the one who handed it.
TEST(TrabajoHiloFijo, TasksRunOneAtATimeOnTheSameThread) {
    HiloFijo hilo;
    std::thread::id primero;
    hilo.Ejecutar([&] { primero = std::this_thread::get_id(); });
    EXPECT_NE(primero, std::this_thread::get_id());
    int dentro = 0, maximo = 0, hechas = 0;
    bool mismoHilo = true;
    auto tarea = [&] {
        mismoHilo = mismoHilo && std::this_thread::get_id() == primero;
        maximo = std::max(maximo, ++dentro);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --dentro;
        ++hechas;
    };
    std::thread otro([&] {
        for (int i = 0; i < 20; ++i) hilo.Ejecutar(tarea);
    });
    for (int i = 0; i < 20; ++i) hilo.Ejecutar(tarea);
    otro.join();
    EXPECT_EQ(hechas, 40);
    EXPECT_EQ(maximo, 1);
    EXPECT_TRUE(mismoHilo);
    EXPECT_THROW(hilo.Ejecutar([] { throw std::invalid_argument("mal"); }), std::invalid_argument);
    hilo.Ejecutar([&] { ++hechas; });  // the thread goes on after an error
    EXPECT_EQ(hechas, 41);
}

TEST(EjecutorAccess, TheAccessDriverCannotStopAStatement) {
    TV_REQUIRE_ACCESS_FIXTURES(dir);
    ado::TADOConnection conexion;
    conexion.SetConnectionString("Driver={MDBTools};DBQ=" + dir + "/nwind.mdb;");
    conexion.Open();
    ado::TADOQuery consulta(conexion);
    Ejecutor ejecutor(consulta);
    EXPECT_FALSE(ejecutor.PuedeCancelar());
    const Desenlace d = ejecutor.Seleccion({"select * from Customers"});
    EXPECT_TRUE(d.exito) << d.error;
    EXPECT_GT(d.tabla.RowCount(), 0u);
}

#if TV_TEST_FIREBIRD
TEST(EjecutorFirebird, CancelStopsTheServersRequestAndTheAttachmentGoesOn) {
    const std::string why = fbtest::WhyNotAvailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fbtest::GdbDir dir;
    const std::string file = dir.Create("cancelar.gdb");
    ado::TADOConnection conexion;
    conexion.SetConnectionString(fbtest::GdbString(file, fbtest::SysdbaPassword()));
    conexion.Open();
    ado::TADOQuery consulta(conexion);
    const std::string larga =
        "execute block as declare i bigint = 0; begin while (i < 10000000000) do i = i + 1; end";
    // The block is a quoted statement (its piece begins with the double quote), so that its
    // semicolons stay in it.
    const std::string script =
        "create table t (x integer);\ninsert into t values (1);\"" + larga + "\";\ninsert into t values (2)";
    Ejecutor ejecutor(consulta);
    ASSERT_TRUE(ejecutor.PuedeCancelar());
    const auto t0 = std::chrono::steady_clock::now();
    const Desenlace d = CorrerYCancelar(
        ejecutor, [&] { return ejecutor.Script(script); },
        [&] { return ejecutor.SentenciaActual() == 3 && std::chrono::steady_clock::now() - t0 > 300ms; });
    EXPECT_TRUE(d.cancelado);
    ASSERT_EQ(d.tabla.RowCount(), 3u);
    EXPECT_EQ(d.tabla.Caption(1), "Consulta Ejecutada correctamente");
    EXPECT_EQ(d.tabla.Caption(2), "Error");
    EXPECT_NE(std::string(d.tabla.SubItem(2, 0)).find("cancel"), std::string::npos) << d.tabla.SubItem(2, 0);

    Ejecutor despues(consulta);
    const Desenlace leido = despues.Seleccion({"select x from t"});
    ASSERT_TRUE(leido.exito) << leido.error;
    ASSERT_EQ(leido.tabla.RowCount(), 1u);
    EXPECT_EQ(leido.tabla.Caption(0), "1");
}
#endif

}  // namespace
