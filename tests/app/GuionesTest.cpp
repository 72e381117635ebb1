// A SQLite schema script with triggers, CASE, comments holding semicolons and a transaction,
// run on the real engine: through the window's script command, and statement by statement
// through a connection with the splitting rules of SQLite.
#include <QToolButton>

#include "Apoyo.h"
#include "execution/Guiones.h"
#include "platform_db/Consultas.h"
#include "platform_db/TestDb.h"

namespace {

// One script gathers the places where a semicolon or an END must not be taken for the end of a
// statement: line and block comments, quoted texts, trigger bodies, a CASE inside a body and
// another in a WHEN clause ahead of the BEGIN. The BEGIN TRANSACTION after them opens no body, so
// the statements behind it still have to be split one by one.
const char* const kEsquema =
    "-- Esquema de prueba; los comentarios llevan punto y coma\n"
    "--DROP TABLE actor;\n"
    "CREATE TABLE actor (id INTEGER PRIMARY KEY, nombre TEXT NOT NULL);\n"
    "/* Bitácora; una fila por alta */\n"
    "CREATE TABLE bitacora (actor_id INTEGER, nota TEXT);\n"
    "CREATE TABLE resumen (n INTEGER);\n"
    "INSERT INTO resumen VALUES (0);\n"
    "CREATE TRIGGER actor_alta AFTER INSERT ON actor\n"
    "BEGIN\n"
    "  UPDATE resumen SET n = n + 1;\n"
    "  INSERT INTO bitacora VALUES (new.id,\n"
    "    CASE WHEN new.nombre LIKE 'A%' THEN 'empieza por A; bien' ELSE 'otra' END);\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS actor_sin_borrar BEFORE DELETE ON actor\n"
    "WHEN CASE old.id WHEN 1 THEN 1 ELSE 0 END\n"
    "BEGIN\n"
    "  SELECT RAISE(ABORT, 'no se borra; es el primero');\n"
    "END;\n"
    "BEGIN TRANSACTION;\n"
    "INSERT INTO actor (id, nombre) VALUES (1, 'Ana');\n"
    "INSERT INTO actor (id, nombre) VALUES (2, 'Bruno; hijo');\n"
    "COMMIT;\n"
    "-- fin; nada más\n";
// Three tables, the insert into resumen, two triggers, BEGIN, two inserts into actor and COMMIT
// make ten. Comments give no outcome of their own, not even the one after COMMIT.
constexpr int kSentenciasEsquema = 10;

// A transaction that makes a trigger and rolls back: nothing of it may stay (a cut body's
// END, which SQLite takes as COMMIT, would keep the first half).
const char* const kDeshecho =
    "BEGIN TRANSACTION;\n"
    "CREATE TRIGGER actor_dos AFTER INSERT ON actor BEGIN\n"
    "  INSERT INTO bitacora VALUES (new.id, 'dos');\n"
    "  INSERT INTO bitacora VALUES (new.id, 'tres');\n"
    "END;\n"
    "INSERT INTO actor (id, nombre) VALUES (3, 'Carmen');\n"
    "ROLLBACK;\n";
// BEGIN, the whole trigger, the insert and ROLLBACK. A body cut at its inner semicolons would
// raise this count.
constexpr int kSentenciasDeshecho = 4;

}  // namespace

using GuionesTest = VentanaPrueba;

TEST_F(GuionesTest, SqliteSchemaWithTriggersThroughTheScriptCommand) {
    ConectarSqlite();
    // The order matters: the second script's trigger and insert need the tables the first one
    // leaves in the same database.
    for (const auto& [guion, cuantas] :
         {std::pair{kEsquema, kSentenciasEsquema}, std::pair{kDeshecho, kSentenciasDeshecho}}) {
        Escribir(QString::fromUtf8(guion));
        frm->ToolButton2->click();
        // Stops here on a wrong count, since the loop below reads rows by index.
        ASSERT_EQ(frm->Resultados().rowCount(), cuantas);
        for (int fila = 0; fila < cuantas; ++fila)
            EXPECT_EQ(Celda(static_cast<std::size_t>(fila), 0), "Consulta Ejecutada correctamente")
                << fila << ": " << Celda(static_cast<std::size_t>(fila), 1);
    }

    // The triggers fire; the rolled-back one and its row are gone.
    Escribir("select r.n, b.actor_id, b.nota from resumen r, bitacora b order by b.actor_id");
    frm->btnBusca->click();
    // resumen has a single row, so the join gives one row per entry of bitacora: Ana's and
    // Bruno's. Carmen's insert fires the triggers too, so without the rollback n would be 3 and
    // more rows would be listed.
    ASSERT_EQ(frm->Resultados().rowCount(), 2);
    EXPECT_EQ(Celda(0, 0), "2");
    EXPECT_EQ(Celda(0, 2), "empieza por A; bien");
    EXPECT_EQ(Celda(1, 1), "2");
    EXPECT_EQ(Celda(1, 2), "otra");
    Escribir("select name from sqlite_master where type = 'trigger' order by name");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 2);
    EXPECT_EQ(Celda(0, 0), "actor_alta");
    EXPECT_EQ(Celda(1, 0), "actor_sin_borrar");
    // For id 1 the trigger's CASE gives 1, so RAISE aborts the delete and its text reaches panel
    // 0.
    Escribir("delete from actor where id = 1");
    frm->btnExec->click();
    EXPECT_NE(frm->PanelTexto(0).toStdString().find("no se borra; es el primero"), std::string::npos)
        << frm->PanelTexto(0).toStdString();
}

TEST(GuionesSqlite, SchemaWithTriggersStatementByStatement) {
    testdb::ScratchDir carpeta;
    ado::TADOConnection conexion;
    conexion.SetConnectionString(testdb::SqliteString(carpeta.file("guion.db")));
    conexion.Open();
    ado::TADOQuery q(conexion);
    for (const auto& [guion, cuantas] :
         {std::pair{kEsquema, kSentenciasEsquema}, std::pair{kDeshecho, kSentenciasDeshecho}}) {
        // Gives one result per statement, in which an empty error means success; the failing
        // statement is printed beside its error.
        const auto resultados = guiones::Correr(q, guion);
        ASSERT_EQ(resultados.size(), static_cast<std::size_t>(cuantas));
        for (const auto& r : resultados) EXPECT_EQ(r.error, "") << r.sentencia;
    }
    // Both entries of bitacora fall into the one group n = 2, and min picks 'empieza por A; bien'
    // because it sorts before 'otra'.
    testdb::OpenSql(q, "select r.n, count(*), min(b.nota) from resumen r, bitacora b group by r.n");
    EXPECT_EQ(testdb::ReadAll(q), (std::vector<std::vector<std::string>>{{"2", "2", "empieza por A; bien"}}));
    testdb::OpenSql(q, "select count(*) from sqlite_master where type = 'trigger'");
    EXPECT_EQ(testdb::ReadAll(q), (std::vector<std::vector<std::string>>{{"2"}}));
    q.Close();
    const auto error = testdb::ErrorAlCorrer(q, false, "delete from actor where id = 1");
    // The error is dereferenced next, so a delete that went through must stop the test here.
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(std::string(error->what()).find("no se borra"), std::string::npos) << error->what();
}
