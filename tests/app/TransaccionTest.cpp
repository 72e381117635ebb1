// An open transaction on a SQLite file, through the window (the scenario of Transacciones.h),
// and the question itself as the program shows it.
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "Transacciones.h"
#include "app/Apoyo.h"

namespace {

using TransaccionTest = VentanaPrueba;

// Counts through a connection of its own, so rows the window has inserted but not committed are
// not in the result. The query lives in an inner block so that it is destroyed before the
// connection is closed.
long long ContarSqlite(const QString& base, const std::string& tabla) {
    ado::TADOConnection conexion;
    conexion.SetConnectionString(comun::CadenaSqlite(base.toStdString()));
    conexion.Open();
    long long n = -1;
    {
        ado::TADOQuery consulta(conexion);
        consulta.SQL.Add("select count(*) from " + tabla);
        consulta.Open();
        n = std::stoll(consulta.Fields(0).AsString());
    }
    conexion.Close();
    return n;
}

// The buttons of the question shown now, once it shows, and then `tecla` pressed on it.
struct Respuesta {
    QStringList botones;
    // Stays false when no message box was active as the timer fired; check it before trusting
    // `botones`.
    bool vista = false;
};
// Call it before the question is asked: the question blocks its caller, and the timer fires from
// the event loop that runs meanwhile. `r` is held by reference and must live until then.
void ResponderConTecla(Respuesta& r, int tecla) {
    QTimer::singleShot(50, [&r, tecla] {
        auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!caja) return;
        r.vista = true;
        for (QAbstractButton* b : caja->buttons()) r.botones.append(b->text());
        // Sorted because the order of a message box's buttons depends on the platform; the
        // expected lists are alphabetical for the same reason.
        r.botones.sort();
        QKeyEvent pulsada(QEvent::KeyPress, tecla, Qt::NoModifier);
        QApplication::sendEvent(caja, &pulsada);
    });
}

}  // namespace

TEST_F(TransaccionTest, SqliteOpenTransactionShowsAndIsAskedAboutBeforeTheSessionEnds) {
    const QString base = Ruta("tx.db"), otra = Ruta("otra.db");
    EjecutarEnSqlite(base, {"create table tx (x integer)"});
    EjecutarEnSqlite(otra, {"create table o (x integer)"});
    transacciones::Motor m;
    // A failed ASSERT returns from this lambda only, not from the scenario that calls it.
    m.conectar = [&] {
        Conectar(base);
        ASSERT_EQ(frm->ImagenConexion(), 2);
    };
    m.comenzar = "begin";
    m.tabla = "tx";
    m.contar = [&] { return ContarSqlite(base, "tx"); };
    m.otraBase = otra.toStdString();
    // The scenario compares the window's `cadenaConexion` with this same text after the change of
    // database.
    m.otraCadena = "Driver={SQLite3};Database=" + otra.toStdString() + ";";
    transacciones::Recorrer(frm, dialogos, m);
}

// The recent list is a road to another database too: the question comes first.
TEST_F(TransaccionTest, TheRecentListAsksBeforeLeavingAnOpenTransaction) {
    const QString base = Ruta("tx.db");
    EjecutarEnSqlite(base, {"create table tx (x integer)"});
    Conectar(base);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    frm->cargarRecientes();
    transacciones::Correr(*frm, "begin");
    transacciones::Correr(*frm, "insert into tx values (1)");
    dialogos.transacciones = {RespuestaTransaccion::Cancelar};
    frm->CargoRecienteExecute(base);
    EXPECT_EQ(frm->ImagenConexion(), 2);
    EXPECT_TRUE(transacciones::Marca(*frm, "transacción abierta"));
    dialogos.transacciones = {RespuestaTransaccion::Confirmar};
    // Queued for the second attempt, the one that goes on to connect.
    dialogos.passwords.push_back({});
    frm->CargoRecienteExecute(base);
    EXPECT_EQ(frm->ImagenConexion(), 2);
    EXPECT_TRUE(frm->sbTransaccion->isHidden());
    // One row proves the commit: the table started empty, and a rollback before reconnecting to
    // the same file would leave 0.
    EXPECT_EQ(ContarSqlite(base, "tx"), 1);
    EXPECT_EQ(dialogos.preguntasTransaccion.size(), 2u);
}

// The real question: Esc is Cancelar; a transaction in error offers no Confirmar.
TEST(PreguntaTransaccion, EscCancelsAndATransactionInErrorCanOnlyBeRolledBack) {
    DialogosQt dialogos;
    Respuesta abierta;
    ResponderConTecla(abierta, Qt::Key_Escape);
    EXPECT_EQ(dialogos.PreguntarTransaccion(nullptr, false), RespuestaTransaccion::Cancelar);
    ASSERT_TRUE(abierta.vista);
    EXPECT_EQ(abierta.botones, (QStringList{"Cancelar", "Confirmar", "Deshacer"}));

    // A fresh record, since `botones` is appended to and would still hold the first question's
    // three texts.
    Respuesta conError;
    ResponderConTecla(conError, Qt::Key_Escape);
    EXPECT_EQ(dialogos.PreguntarTransaccion(nullptr, true), RespuestaTransaccion::Cancelar);
    ASSERT_TRUE(conError.vista);
    EXPECT_EQ(conError.botones, (QStringList{"Cancelar", "Deshacer"}));
}
