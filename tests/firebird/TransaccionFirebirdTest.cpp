// An open transaction on Firebird through the window (the scenario of Transacciones.h): SET
// TRANSACTION opens one that the statements then run in, as in isql, until COMMIT or ROLLBACK;
// read back through a second attachment.
#include <QToolButton>

#include "app/Apoyo.h"
#include "app/Transacciones.h"
#include "firebird/FirebirdDb.h"

using TransaccionFirebirdTest = VentanaPrueba;

TEST_F(TransaccionFirebirdTest, AnOpenTransactionShowsAndIsAskedAboutBeforeTheSessionEnds) {
    const std::string why = fbtest::WhyNotAvailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fbtest::GdbDir dir;
    const std::string file = dir.Create("tx.gdb", {"create table tx (x integer)"});
    const std::string password = fbtest::SysdbaPassword();
    const QString otra = Ruta("otra.db");
    EjecutarEnSqlite(otra, {"create table o (x integer)"});

    ado::TADOConnection segunda;
    segunda.SetConnectionString(fbtest::GdbString(file, password));
    segunda.Open();
    ado::TADOQuery consulta(segunda);

    transacciones::Motor m;
    m.conectar = [&] {
        Conectar(QString::fromStdString(file), QString::fromStdString(password));
        ASSERT_EQ(frm->ImagenConexion(), 2);
    };
    m.comenzar = "set transaction";
    m.tabla = "tx";
    m.contar = [&] {
        consulta.SQL.Clear();
        consulta.SQL.Add("select count(*) from tx");
        consulta.Open();
        const long long n = std::stoll(consulta.Fields(0).AsString());
        consulta.Close();
        return n;
    };
    m.otraBase = otra.toStdString();
    m.otraCadena = "Driver={SQLite3};Database=" + otra.toStdString() + ";";
    transacciones::Recorrer(frm, dialogos, m);

    // COMMIT and ROLLBACK typed by the user end it too; without one open they do nothing.
    frm = std::make_unique<TfrmMain>();
    frm->SetCarpetaPrograma(carpeta.path());
    frm->SetDialogos(&dialogos);
    m.conectar();
    transacciones::Abrir(*frm, m, 5);
    transacciones::Correr(*frm, "commit");
    EXPECT_TRUE(frm->sbTransaccion->isHidden());
    EXPECT_EQ(m.contar(), 4);
    transacciones::Abrir(*frm, m, 6);
    transacciones::Correr(*frm, "rollback");
    EXPECT_TRUE(frm->sbTransaccion->isHidden());
    transacciones::Correr(*frm, "rollback");
    EXPECT_EQ(m.contar(), 4);
    frm->btnConn->click();
    EXPECT_EQ(frm->ImagenConexion(), 0);
}
