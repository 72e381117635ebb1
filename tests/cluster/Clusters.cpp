// Clusters under open connections: a Galera node killed, a PostgreSQL primary stopped and a
// standby promoted, a session killed by an administrator, a write conflict between Galera
// nodes; what the runner reports, where the connection goes next and what was kept.
#include "Clusters.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "execution/Ejecutor.h"

using ::testing::HasSubstr;
using ::testing::Not;
using Filas = std::vector<std::vector<std::string>>;
using namespace std::chrono_literals;

namespace clusters {

namespace {

bool Escucha(int puerto) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(puerto));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool si = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return si;
}

void Matar(const std::string& archivoPid, int senal, int puerto) {
    std::ifstream f(archivoPid);
    long pid = 0;
    f >> pid;
    ASSERT_GT(pid, 1) << archivoPid;
    ASSERT_EQ(kill(static_cast<pid_t>(pid), senal), 0) << archivoPid;
    for (int i = 0; i < 300 && Escucha(puerto); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(Escucha(puerto)) << "the server on " << puerto << " is still there";
}

}  // namespace

bool Servicios(const std::string& argumentos) {
    const char* fuente = std::getenv("TV_SOURCE_DIR");
    const std::string orden = std::string(fuente ? fuente : ".") + "/scripts/services " + argumentos + " >&2";
    return std::system(orden.c_str()) == 0;
}

void Restaurar() {
    EXPECT_TRUE(Servicios("cluster")) << "scripts/services cluster did not bring the clusters back";
}

void MatarNodoGalera(int puerto) {
    Sesion s(CadenaGalera(puerto, "trevanta"));
    Matar(s.Valor("select @@pid_file"), SIGKILL, puerto);
}

void DetenerPostgres(int puerto) {
    Sesion s(CadenaPostgres(puerto, "trevanta"));
    Matar(s.Valor("select current_setting('data_directory')") + "/postmaster.pid", SIGINT, puerto);
}

Entorno::Entorno()
    : testdb::PrivateOdbc(
          "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n[MariaDB Unicode]\nDriver=libmaodbc.so\n",
          std::string("[") + kDsnGalera +
              "]\nDriver=MariaDB Unicode\nServer=127.0.0.1,127.0.0.1,127.0.0.1\nPort=13311,13312,13313\n"
              "Database=" +
              Base() + "\nINITSTMT=SET SESSION wsrep_sync_wait = 1\n" + "[" + kDsnPrimario +
              "]\nDriver=PostgreSQL "
              "Unicode\nServername=127.0.0.1,127.0.0.1,127.0.0.1\nPort=15441,15442,15443\n"
              "Database=" +
              Base() + "\nTargetSessionAttrs=read-write\n" + "[" + kDsnStandby +
              "]\nDriver=PostgreSQL "
              "Unicode\nServername=127.0.0.1,127.0.0.1,127.0.0.1\nPort=15441,15442,15443\n"
              "Database=" +
              Base() + "\nPqopt=target_session_attrs=standby\n") {}

void Entorno::SetUp() {
    ASSERT_TRUE(Servicios("cluster")) << "scripts/services cluster could not start the clusters";
    testdb::PrivateOdbc::SetUp();
    try {
        Sesion(CadenaGalera(kGalera[0], "trevanta"))
            .Exec("create database " + Base() + " character set utf8mb4");
        Sesion(CadenaPostgres(kPostgres[0], "trevanta")).Exec("create database " + Base());
    } catch (const std::exception& e) {
        FAIL() << "the clusters cannot be reached: " << e.what();
    }
    // The standbys replay the new database before the tests read it.
    for (int i = 0; i < 100; ++i) {
        try {
            Sesion(CadenaPostgres(kPostgres[1])).Valor("select 1");
            Sesion(CadenaPostgres(kPostgres[2])).Valor("select 1");
            break;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(100ms);
        }
    }
}

void Entorno::TearDown() {
    try {
        Sesion(CadenaGalera(kGalera[0], "trevanta")).Exec("drop database if exists " + Base());
    } catch (...) {
    }
    try {
        Sesion(CadenaPostgres(kPostgres[0], "trevanta"))
            .Exec("drop database if exists " + Base() + " with (force)");
    } catch (...) {
    }
    testdb::PrivateOdbc::TearDown();
}

}  // namespace clusters

namespace {

using namespace clusters;

// Brings the clusters back when a test that broke one ends, however it ends.
struct AlTerminarRestaurar {
    ~AlTerminarRestaurar() { Restaurar(); }
};

std::vector<std::string> Columna(const TablaResultados& t, std::size_t columna) {
    std::vector<std::string> v;
    for (std::size_t f = 0; f < t.RowCount(); ++f)
        v.push_back(columna == 0 ? std::string(t.Caption(f))
                                 : std::string(t.SubItem(f, static_cast<int>(columna) - 1)));
    return v;
}

TEST(Galera, WhatOneNodeWritesAnotherReadsAndTheDataSourceTakesTheFirstNodeOfItsList) {
    Sesion n1(CadenaGalera(kGalera[0]));
    n1.Exec("create table tv_leido (id int primary key, texto varchar(20))");
    n1.Exec("insert into tv_leido values (1, 'uno'), (2, 'dos')");
    // The data source's initial statement makes each read wait for the cluster's writes.
    Sesion n2(CadenaGalera(kGalera[1]));
    EXPECT_EQ(n2.Filas("select id, texto from tv_leido order by id"), (Filas{{"1", "uno"}, {"2", "dos"}}));
    Sesion lista(CadenaFuente(kDsnGalera));
    EXPECT_EQ(lista.conexion.Server(), "127.0.0.1:13311");
    EXPECT_EQ(lista.Valor("select @@wsrep_sync_wait"), "1");
    EXPECT_EQ(lista.Valor("select count(*) from tv_leido"), "2");
}

TEST(Galera, AKilledNodeIsReportedOnceAndTheNextCommandRunsOnTheNextNodeWithoutTheFailedStatement) {
    AlTerminarRestaurar restaurar;
    Sesion s(CadenaFuente(kDsnGalera));
    s.Exec("create table tv_muerto (id int primary key)");
    s.Exec("insert into tv_muerto values (1)");
    s.Exec("begin");
    s.Exec("insert into tv_muerto values (2)");
    MatarNodoGalera(kGalera[0]);

    ejecucion::Ejecutor ejecutor(s.consulta);
    const ejecucion::Desenlace perdida = ejecutor.Sentencia({"insert into tv_muerto values (3)"});
    EXPECT_FALSE(perdida.exito);
    EXPECT_THAT(perdida.error, HasSubstr("Se perdió la conexión con el servidor: "));
    EXPECT_THAT(perdida.error, HasSubstr("La transacción que estaba abierta se perdió."));
    EXPECT_TRUE(s.consulta.ConnectionLost());
    // Made again at once, to the next node of the list.
    EXPECT_FALSE(s.conexion.Lost());
    EXPECT_EQ(s.conexion.Server(), "127.0.0.1:13312");

    const ejecucion::Desenlace siguiente = ejecutor.Seleccion({"select id from tv_muerto order by id"});
    ASSERT_TRUE(siguiente.exito) << siguiente.error;
    // The committed row stands; the open transaction's row went with it; the failed insert
    // was never sent again.
    EXPECT_EQ(Columna(siguiente.tabla, 0), (std::vector<std::string>{"1"}));
    EXPECT_FALSE(s.consulta.ConnectionLost());
}

TEST(Galera, AWriteConflictBetweenNodesUndoesTheLosersTransactionInAStatementAndInAScript) {
    Sesion a(CadenaGalera(kGalera[0])), b(CadenaGalera(kGalera[1]));
    a.Exec("create table tv_conflicto (id int primary key, v varchar(10))");
    a.Exec("insert into tv_conflicto values (1, 'inicio')");
    // A read waits for the cluster's writes (the data source's wsrep_sync_wait): node 2 has
    // the row before it updates it.
    ASSERT_EQ(b.Valor("select v from tv_conflicto where id = 1"), "inicio");
    ejecucion::Ejecutor ejecutor(a.consulta);

    // A statement: the loser's commit.
    a.Exec("begin");
    a.Exec("update tv_conflicto set v = 'a' where id = 1");
    b.Exec("update tv_conflicto set v = 'b' where id = 1");
    const ejecucion::Desenlace commit = ejecutor.Sentencia({"commit"});
    EXPECT_FALSE(commit.exito);
    EXPECT_THAT(commit.error, HasSubstr("Deadlock"));
    EXPECT_THAT(commit.error, HasSubstr("(la transacción se deshizo; repítala)"));
    EXPECT_EQ(a.Valor("select v from tv_conflicto where id = 1"), "b");

    // A script: the statement the conflict meets (the update, or the commit when the winner's
    // write reached node 1 after it) is its error row; the winner's value stands.
    a.Exec("begin");
    a.Exec("update tv_conflicto set v = 'a2' where id = 1");
    b.Exec("update tv_conflicto set v = 'b2' where id = 1");
    const ejecucion::Desenlace guion =
        ejecutor.Script("update tv_conflicto set v = 'a3' where id = 1;\ncommit;\n");
    ASSERT_EQ(guion.tabla.RowCount(), 2u);
    EXPECT_EQ(guion.errores, 1);
    const auto mensajes = Columna(guion.tabla, 1);
    EXPECT_THAT(mensajes, ::testing::Contains(HasSubstr("(la transacción se deshizo; repítala)")));
    EXPECT_EQ(a.Valor("select v from tv_conflicto where id = 1"), "b2");
    EXPECT_EQ(b.Valor("select v from tv_conflicto where id = 1"), "b2");
}

TEST(Galera, AScriptStopsAtALostNodeAndListsTheStatementsAfterItAsNotRun) {
    AlTerminarRestaurar restaurar;
    Sesion s(CadenaFuente(kDsnGalera));
    s.Exec("create table tv_guion (id int primary key)");
    ejecucion::Ejecutor ejecutor(s.consulta);
    // Node 1 is killed while the third statement runs.
    std::thread asesino([&] {
        while (ejecutor.SentenciaActual() < 3) std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(300ms);
        MatarNodoGalera(kGalera[0]);
    });
    const ejecucion::Desenlace d = ejecutor.Script(
        "insert into tv_guion values (1);\ninsert into tv_guion values (2);\nselect sleep(5);\n"
        "insert into tv_guion values (3);\ninsert into tv_guion values (4);\n");
    asesino.join();
    EXPECT_EQ(Columna(d.tabla, 0), (std::vector<std::string>{
                                       "Consulta Ejecutada correctamente", "Consulta Ejecutada correctamente",
                                       "Error", ejecucion::kNoEjecutada, ejecucion::kNoEjecutada}));
    ASSERT_EQ(d.tabla.RowCount(), 5u);
    EXPECT_THAT(std::string(d.tabla.SubItem(2, 0)), HasSubstr("Se perdió la conexión con el servidor"));
    EXPECT_EQ(std::string(d.tabla.SubItem(3, 1)), "4: insert into tv_guion values (3)");
    EXPECT_EQ(d.noEjecutadas, 2);
    EXPECT_EQ(d.sentencias, 3);
    // On the node the connection went to: what ran before the loss, nothing after it.
    EXPECT_EQ(s.conexion.Server(), "127.0.0.1:13312");
    EXPECT_EQ(s.Filas("select id from tv_guion order by id"), (Filas{{"1"}, {"2"}}));
}

// An administrator ends the session (no server stops): the next command reports the loss,
// the one after runs on a new session of the same server.
struct Expulsion {
    const char* nombre;
    std::string fuente;
    const char* quien;  // the session's own id
    std::string (*expulsar)(const std::string& id);
    std::string servidor;  // where the connection is, before and after
    bool transaccion;      // a transaction open when the session is ended
};

void PrintTo(const Expulsion& caso, std::ostream* os) {
    *os << caso.nombre;
}

class Expulsada : public ::testing::TestWithParam<Expulsion> {};

TEST_P(Expulsada, TheNextCommandReportsTheLossAndTheOneAfterRunsOnANewSession) {
    const Expulsion& caso = GetParam();
    Sesion s(caso.fuente);
    EXPECT_EQ(s.conexion.Server(), caso.servidor);
    const std::string id = s.Valor(caso.quien);
    if (caso.transaccion) s.Exec("begin");
    caso.expulsar(id);
    ejecucion::Ejecutor ejecutor(s.consulta);
    const ejecucion::Desenlace perdida = ejecutor.Sentencia({"select 1"});
    EXPECT_FALSE(perdida.exito);
    EXPECT_THAT(perdida.error, HasSubstr("Se perdió la conexión con el servidor: "));
    if (caso.transaccion)
        EXPECT_THAT(perdida.error, HasSubstr("La transacción que estaba abierta se perdió."));
    else
        EXPECT_THAT(perdida.error, Not(HasSubstr("transacción")));
    EXPECT_FALSE(s.conexion.Lost());
    const ejecucion::Desenlace siguiente = ejecutor.Seleccion({caso.quien});
    ASSERT_TRUE(siguiente.exito) << siguiente.error;
    EXPECT_NE(std::string(siguiente.tabla.Caption(0)), id);
    EXPECT_EQ(s.conexion.Server(), caso.servidor);
}

INSTANTIATE_TEST_SUITE_P(
    Clusters, Expulsada,
    ::testing::Values(
        Expulsion{"Galera", CadenaFuente(kDsnGalera), "select connection_id()",
                  [](const std::string& id) {
                      Sesion(CadenaGalera(kGalera[0])).Exec("kill connection " + id);
                      return id;
                  },
                  "127.0.0.1:13311", false},
        Expulsion{"PostgreSQL", CadenaFuente(kDsnPrimario), "select pg_backend_pid()",
                  [](const std::string& id) {
                      Sesion(CadenaPostgres(kPostgres[0])).Valor("select pg_terminate_backend(" + id + ")");
                      return id;
                  },
                  "127.0.0.1:15441 (primario)", true}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(PostgresCluster, TheDataSourceChoosesThePrimaryOrAStandbyAndAStandbyRefusesWrites) {
    Sesion primario(CadenaFuente(kDsnPrimario));
    EXPECT_EQ(primario.conexion.Server(), "127.0.0.1:15441 (primario)");
    primario.Exec("create table tv_pg_leido (id int)");
    // The keyword in a connection string: the list's first server is a standby, skipped.
    Sesion cadena(std::string("DRIVER={PostgreSQL Unicode};Servername=127.0.0.1,127.0.0.1;Port=15442,15441;"
                              "Database=") +
                  Base() + ";UID=" + kUsuario + ";PWD=" + kClave + ";TargetSessionAttrs=primary;");
    EXPECT_EQ(cadena.conexion.Server(), "127.0.0.1:15441 (primario)");

    Sesion standby(CadenaFuente(kDsnStandby));
    EXPECT_THAT(standby.conexion.Server(), ::testing::MatchesRegex(R"(127\.0\.0\.1:1544[23] \(standby\))"));
    // The standby replays the primary's table a moment later; the write is tried once it is there.
    for (int intento = 0;
         intento < 200 && standby.Valor("select coalesce(to_regclass('tv_pg_leido')::text, '')").empty();
         ++intento)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ejecucion::Ejecutor ejecutor(standby.consulta);
    const ejecucion::Desenlace escritura = ejecutor.Sentencia({"insert into tv_pg_leido values (1)"});
    EXPECT_FALSE(escritura.exito);
    EXPECT_THAT(escritura.error, HasSubstr("read-only transaction"));
    const auto error = testdb::ErrorAlCorrer(standby.consulta, false, "insert into tv_pg_leido values (1)");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->sqlState(), "25006");
    EXPECT_FALSE(standby.consulta.ConnectionLost());
}

TEST(PostgresCluster, AStoppedPrimaryIsReportedAndAfterThePromotionTheNextCommandRunsOnTheNewPrimary) {
    AlTerminarRestaurar restaurar;
    Sesion s(CadenaFuente(kDsnPrimario));
    s.Exec("create table tv_failover (id int)");
    s.Exec("insert into tv_failover values (1)");
    DetenerPostgres(kPostgres[0]);

    ejecucion::Ejecutor ejecutor(s.consulta);
    const ejecucion::Desenlace perdida = ejecutor.Sentencia({"insert into tv_failover values (2)"});
    EXPECT_FALSE(perdida.exito);
    EXPECT_THAT(perdida.error, HasSubstr("Se perdió la conexión con el servidor: "));
    EXPECT_TRUE(s.consulta.ConnectionLost());
    // Only standbys answer: no server is what the data source wants, so the connection waits.
    EXPECT_TRUE(s.conexion.Lost());
    const ejecucion::Desenlace sinPrimario = ejecutor.Sentencia({"insert into tv_failover values (3)"});
    EXPECT_FALSE(sinPrimario.exito);
    EXPECT_THAT(sinPrimario.error,
                HasSubstr("No hay conexión con el servidor; no se pudo conectar de nuevo: "));

    // What a failover manager does.
    Sesion(CadenaPostgres(kPostgres[1], "trevanta")).Valor("select pg_promote()");
    const ejecucion::Desenlace siguiente = ejecutor.Seleccion({"select id from tv_failover order by id"});
    ASSERT_TRUE(siguiente.exito) << siguiente.error;
    EXPECT_EQ(Columna(siguiente.tabla, 0), (std::vector<std::string>{"1"}));
    EXPECT_EQ(s.conexion.Server(), "127.0.0.1:15442 (primario)");
    EXPECT_FALSE(s.conexion.Lost());
}

}  // namespace
