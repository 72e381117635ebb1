// Stopping a run on the servers: the runner's cancel reaches PostgreSQL and MariaDB through
// their drivers (the server stops the statement), a script stops at the statement that was
// running, and a connection the server drops during a run stops it there, not in a hang.
#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <thread>

#include "Servidores.h"
#include "execution/Ejecutor.h"
#include "execution/Trabajo.h"

using MotorServidor = servidores::Motor;
using namespace std::chrono_literals;

namespace {

class CancelarServidor : public ::testing::TestWithParam<const MotorServidor*> {
protected:
    void SetUp() override { servidores::VaciarBase(*GetParam()); }
    bool Postgres() const { return servidores::EsPostgres(*GetParam()); }
    // A statement that waits a minute on the server, and one that fails when it is stopped.
    std::string Espera() const {
        return Postgres() ? "select pg_sleep(60)" : "select sleep(60) from (select 1 union all select 2) t";
    }
};

// Runs `corrida` on a worker and, once `cuando` holds, either cancels it or does `accion`.
ejecucion::Desenlace Correr(const std::function<ejecucion::Desenlace()>& corrida,
                            const std::function<bool()>& cuando, const std::function<void()>& accion) {
    ejecucion::Desenlace desenlace;
    Trabajo trabajo([&] { desenlace = corrida(); });
    while (!trabajo.Terminado() && !cuando()) std::this_thread::sleep_for(5ms);
    accion();
    trabajo.Esperar();
    return desenlace;
}

}  // namespace

TEST_P(CancelarServidor, ALongStatementAndAScriptAreStoppedOnTheServer) {
    servidores::Sesion sesion(*GetParam(), servidores::BaseDePrueba());
    ado::TADOQuery consulta(sesion.conexion());
    {
        ejecucion::Ejecutor ejecutor(consulta);
        ASSERT_TRUE(ejecutor.PuedeCancelar());
        const auto t0 = std::chrono::steady_clock::now();
        const auto d = Correr([&] { return ejecutor.Sentencia({Espera()}); },
                              [&] { return std::chrono::steady_clock::now() - t0 > 500ms; },
                              [&] { ejecutor.Cancelar(); });
        EXPECT_FALSE(d.exito);
        EXPECT_TRUE(d.cancelado);
        EXPECT_FALSE(d.error.empty());
        EXPECT_EQ(d.error, ado::kCancelledText);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s) << "stopped long before the minute";
    }
    {
        ejecucion::Ejecutor ejecutor(consulta);
        const std::string guion = "create table t (x integer);\ninsert into t values (1);\n" + Espera() +
                                  ";\ninsert into t values (2)";
        const auto t0 = std::chrono::steady_clock::now();
        const auto d = Correr(
            [&] { return ejecutor.Script(guion); },
            [&] { return ejecutor.SentenciaActual() == 3 && std::chrono::steady_clock::now() - t0 > 500ms; },
            [&] { ejecutor.Cancelar(); });
        EXPECT_TRUE(d.cancelado);
        ASSERT_EQ(d.tabla.RowCount(), 3u);
        EXPECT_EQ(d.tabla.Caption(1), "Consulta Ejecutada correctamente");
        EXPECT_EQ(d.tabla.Caption(2), "Error");
    }
    // The committed row of the script stays; the statement after the cancel never ran.
    EXPECT_EQ(sesion.Filas("select x from t"), (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_P(CancelarServidor, AConnectionTheServerDropsDuringARunStopsTheScriptAndIsMadeAgain) {
    servidores::Sesion sesion(*GetParam(), servidores::BaseDePrueba());
    const std::string id = sesion.Valor(Postgres() ? "select pg_backend_pid()" : "select connection_id()");
    servidores::Sesion otra(*GetParam(), servidores::BaseDePrueba());
    ado::TADOQuery consulta(sesion.conexion());
    ejecucion::Ejecutor ejecutor(consulta);
    const auto t0 = std::chrono::steady_clock::now();
    const auto d = Correr([&] { return ejecutor.Script(Espera() + ";\nselect 1"); },
                          [&] { return std::chrono::steady_clock::now() - t0 > 500ms; },
                          [&] {
                              if (Postgres())
                                  otra.Valor("select pg_terminate_backend(" + id + ")");
                              else
                                  otra.Exec("kill " + id);
                          });
    EXPECT_FALSE(d.cancelado);
    ASSERT_EQ(d.tabla.RowCount(), 2u);
    EXPECT_EQ(d.tabla.Caption(0), "Error");
    EXPECT_THAT(std::string(d.tabla.SubItem(0, 0)),
                ::testing::HasSubstr("Se perdió la conexión con el servidor: "));
    // The statement after the loss would run on another session: it is listed, not run.
    EXPECT_EQ(d.tabla.Caption(1), ejecucion::kNoEjecutada) << d.tabla.SubItem(1, 0);
    // The connection was made again at once, to the same server.
    EXPECT_FALSE(sesion.conexion().Lost());
    EXPECT_EQ(ejecutor.Sentencia({"select 1"}).error, "");
}

// Every server engine ends a cancelled statement in the one cancel text, the server's SQLSTATE
// kept: PostgreSQL and MariaDB through their client libraries and through their ODBC drivers
// (psqlODBC keeps a string that sets its own rollback level; Connector/ODBC one with a keyword
// the client library does not honour).
TEST(CancelarMotores, EveryServerEngineEndsACancelInTheCancelText) {
    using servidores::CadenaDirecta;
    using servidores::kMariaDb;
    using servidores::kPostgres;
    const std::string base = servidores::BaseDePrueba();
    const std::string esperaPg = "select pg_sleep(60)";
    // A sleep the server stops gives its value; over two rows the stop is an error.
    const std::string esperaMaria = "select sleep(60) from (select 1 union all select 2) t";
    const struct {
        const char* motor;
        std::string cadena, espera;
    } motores[] = {
        {"PostgreSQL through libpq", CadenaDirecta(kPostgres, base), esperaPg},
        {"PostgreSQL through psqlODBC", CadenaDirecta(kPostgres, base) + "Protocol=7.4-2;", esperaPg},
        {"MariaDB through its client library", CadenaDirecta(kMariaDb, base), esperaMaria},
        {"MariaDB through Connector/ODBC", CadenaDirecta(kMariaDb, base) + "NAMEDPIPE=0;", esperaMaria},
    };
    for (const auto& m : motores) {
        SCOPED_TRACE(m.motor);
        ado::TADOConnection conexion;
        conexion.SetConnectionString(m.cadena);
        conexion.Open();
        ado::TADOQuery consulta(conexion);
        ASSERT_TRUE(consulta.CanCancel());
        for (const bool abrir : {false, true}) {
            const testdb::Cancelada c = testdb::CancelarAlCorrer(consulta, abrir, m.espera);
            ASSERT_TRUE(c.error);
            EXPECT_EQ(std::string(c.error->what()), ado::kCancelledText) << abrir;
            EXPECT_FALSE(c.error->sqlState().empty()) << "the server's own state kept";
            EXPECT_LT(c.tiempo, 30s) << "stopped long before the minute";
        }
        // The connection goes on.
        testdb::OpenSql(consulta, "select 42");
        EXPECT_EQ(consulta.Fields(0).AsString(), "42");
    }
}

INSTANTIATE_TEST_SUITE_P(Servidores, CancelarServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });
