// A Firebird script with a trigger, procedures, a function and an execute block, with and
// without SET TERM, run on the local server: through the window's script command, and
// statement by statement through a connection with the splitting rules of Firebird.
#include <QToolButton>

#include "app/Apoyo.h"
#include "execution/Guiones.h"
#include "firebird/FirebirdDb.h"
#include "platform_db/Consultas.h"

namespace {

// Semicolons are placed where a splitter could cut wrongly: inside the literal 'alta; vigilada',
// inside both kinds of comment, and inside bodies. The trigger and procedure end at ^ under SET
// TERM; the function and the block come after ; is restored, so their ends must be found from
// BEGIN and END. The data feeds the checks: saldo 500 is over 100 and gets 'alta; vigilada', 50
// gets 'normal', and the loop inserts 1, 2 and 3, which sum to 6.
const char* const kGuion =
    "-- Firebird; como en isql, con SET TERM\n"
    "CREATE TABLE cuenta (id INTEGER NOT NULL PRIMARY KEY, saldo INTEGER, nota VARCHAR(40));\n"
    "CREATE TABLE movimiento (cuenta_id INTEGER, importe INTEGER);\n"
    "SET TERM ^ ;\n"
    "CREATE OR ALTER TRIGGER cuenta_bi FOR cuenta ACTIVE BEFORE INSERT POSITION 0 AS\n"
    "BEGIN\n"
    "  IF (NEW.saldo IS NULL) THEN NEW.saldo = 0;\n"
    "  NEW.nota = CASE WHEN NEW.saldo > 100 THEN 'alta; vigilada' ELSE 'normal' END;\n"
    "END^\n"
    "CREATE OR ALTER PROCEDURE mover (c INTEGER, i INTEGER) RETURNS (nuevo INTEGER) AS\n"
    "DECLARE VARIABLE previo INTEGER;\n"
    "BEGIN\n"
    "  SELECT saldo FROM cuenta WHERE id = :c INTO :previo;\n"
    "  nuevo = previo + i; /* solo calcula; no guarda */\n"
    "  SUSPEND;\n"
    "END^\n"
    "SET TERM ; ^\n"
    "INSERT INTO cuenta (id, saldo) VALUES (1, 50);\n"
    "INSERT INTO cuenta (id, saldo) VALUES (2, 500);\n"
    "-- sin SET TERM: los cuerpos llevan sus propios punto y coma\n"
    "CREATE OR ALTER FUNCTION doble (x INTEGER) RETURNS INTEGER AS\n"
    "BEGIN\n"
    "  RETURN x * 2; -- el doble; nada más\n"
    "END;\n"
    "EXECUTE BLOCK AS\n"
    "DECLARE VARIABLE k INTEGER = 0;\n"
    "BEGIN\n"
    "  WHILE (k < 3) DO\n"
    "  BEGIN\n"
    "    k = k + 1;\n"
    "    INSERT INTO movimiento VALUES (2, :k);\n"
    "  END\n"
    "END;\n";
// Two tables, the trigger, the procedure, two inserts, the function and the block. The two SET
// TERM lines give no result of their own, so they are not counted. Change this together with
// kGuion.
constexpr int kSentencias = 8;

// The checks on what the script made: each query and the rows it must give.
const std::pair<const char*, std::vector<std::vector<std::string>>> kComprobaciones[] = {
    {"select id, saldo, trim(nota) from cuenta order by id",
     {{"1", "50", "normal"}, {"2", "500", "alta; vigilada"}}},
    {"select nuevo from mover(1, 25)", {{"75"}}},
    {"select doble(21) from rdb$database", {{"42"}}},
    {"select count(*), sum(importe) from movimiento", {{"3", "6"}}},
};

}  // namespace

using GuionFirebirdTest = VentanaPrueba;

TEST_F(GuionFirebirdTest, ScriptWithRoutinesThroughTheScriptCommand) {
    const std::string why = fbtest::WhyNotAvailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fbtest::GdbDir dir;
    const std::string file = dir.Create("guion.gdb");
    Conectar(QString::fromStdString(file), QString::fromStdString(fbtest::SysdbaPassword()));
    ASSERT_EQ(frm->ImagenConexion(), 2);

    Escribir(QString::fromUtf8(kGuion));
    frm->ToolButton2->click();
    // Fatal, because the loop below reads a cell in each of these rows.
    ASSERT_EQ(frm->Resultados().rowCount(), kSentencias);
    for (int fila = 0; fila < kSentencias; ++fila)
        EXPECT_EQ(Celda(static_cast<std::size_t>(fila), 0), "Consulta Ejecutada correctamente")
            << fila << ": " << Celda(static_cast<std::size_t>(fila), 1);

    // A success text does not prove that a body was stored whole, so the routines are now used.
    // mover(1, 25) gives 50 + 25 = 75 and updates nothing, so the checks don't depend on their
    // order.
    for (const auto& [consulta, filas] : kComprobaciones) {
        Escribir(consulta);
        frm->btnBusca->click();
        std::vector<std::vector<std::string>> leidas;
        const TablaResultados& tabla = frm->Resultados().Tabla();
        for (std::size_t f = 0; f < static_cast<std::size_t>(frm->Resultados().rowCount()); ++f) {
            std::vector<std::string> fila;
            for (int c = 0; c < tabla.ColumnCount(); ++c) fila.push_back(Celda(f, c));
            leidas.push_back(std::move(fila));
        }
        // Comparing whole tables also catches a missing or extra row or column.
        EXPECT_EQ(leidas, filas) << consulta;
    }
}

TEST(GuionFirebird, ScriptWithRoutinesStatementByStatement) {
    const std::string why = fbtest::WhyNotAvailable();
    if (!why.empty()) GTEST_SKIP() << why;
    // Declared before the connection, so it is destroyed after it; the query, declared last, goes
    // first.
    fbtest::GdbDir dir;
    ado::TADOConnection conexion;
    conexion.SetConnectionString(fbtest::GdbString(dir.Create("guion.gdb"), fbtest::SysdbaPassword()));
    conexion.Open();
    ado::TADOQuery q(conexion);
    // The whole script goes in as one text, and the same query object then serves the checks.
    const auto resultados = guiones::Correr(q, kGuion);
    ASSERT_EQ(resultados.size(), static_cast<std::size_t>(kSentencias));
    // An empty error means the statement ran; on failure its own text is printed.
    for (const auto& r : resultados) EXPECT_EQ(r.error, "") << r.sentencia;
    for (const auto& [consulta, filas] : kComprobaciones) {
        testdb::OpenSql(q, consulta);
        EXPECT_EQ(testdb::ReadAll(q), filas) << consulta;
    }
}
