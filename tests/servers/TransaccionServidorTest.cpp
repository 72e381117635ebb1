// An open transaction on PostgreSQL and MariaDB through the alias button (the scenario of
// Transacciones.h), read back through a second connection; and PostgreSQL's transaction
// aborted by an error, which can only be rolled back.
#include "Servidores.h"
#include "app/Transacciones.h"

namespace {

// Unlike a fixture that connects in its SetUp, this one leaves connecting to each test, so the
// table can be made by another session first.
class TransaccionServidor : public servidores::VentanaServidor {};

}  // namespace

TEST_P(TransaccionServidor, AnOpenTransactionShowsAndIsAskedAboutBeforeTheSessionEnds) {
    // A connection of its own, so its counts show what the window's session has committed, not the
    // rows of a transaction still open there.
    servidores::Sesion segunda(motor(), servidores::BaseDePrueba());
    segunda.Exec("create table tv_tx (x int)");
    const QString otra = Ruta("otra.db");
    EjecutarEnSqlite(otra, {"create table o (x integer)"});
    transacciones::Motor m;
    // The lambdas capture by reference, which holds because Recorrer uses them while this test's
    // locals are alive.
    m.conectar = [&] { Conectar(); };
    m.comenzar = servidores::EsPostgres(motor()) ? "begin" : "start transaction";
    m.tabla = "tv_tx";
    m.contar = [&] { return std::stoll(segunda.Valor("select count(*) from tv_tx")); };
    m.otraBase = otra.toStdString();
    m.otraCadena = "Driver={SQLite3};Database=" + otra.toStdString() + ";";
    transacciones::Recorrer(frm, dialogos, m);
}

TEST_P(TransaccionServidor, ATransactionAbortedByAnErrorCanOnlyBeRolledBack) {
    if (!servidores::EsPostgres(motor()))
        GTEST_SKIP() << "MariaDB keeps the transaction going after an error";
    servidores::Sesion segunda(motor(), servidores::BaseDePrueba());
    segunda.Exec("create table tv_tx (x int)");
    Conectar();
    transacciones::Correr(*frm, "begin");
    transacciones::Correr(*frm, "insert into tv_tx values (1)");
    // PostgreSQL raises an error on division by zero, and that aborts the whole transaction, with
    // the row inserted just before.
    Escribir("select 1 / 0");
    frm->btnExec->click();
    EXPECT_TRUE(transacciones::Marca(*frm, "transacción con error: haga ROLLBACK"))
        << frm->sbTransaccion->text().toStdString();
    // The answer has to be queued before the click, because the click is what brings up the
    // question.
    dialogos.transacciones = {RespuestaTransaccion::Deshacer};
    frm->btnConn->click();
    EXPECT_EQ(frm->ImagenConexion(), 0);
    EXPECT_EQ(dialogos.preguntasTransaccion, std::vector<bool>{true});
    // The inserted row is gone, but the table can still be counted because the second session
    // created it outside the transaction.
    EXPECT_EQ(segunda.Valor("select count(*) from tv_tx"), "0");
}

INSTANTIATE_TEST_SUITE_P(Servidores, TransaccionServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });
