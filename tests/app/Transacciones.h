// The open transaction on every engine, through the window: after a run the status bar shows
// it; a disconnect, a connection elsewhere and the window's close ask whether to commit or
// roll it back, and each answer leaves the data as it says, read back through a second
// connection of the test's own.
#pragma once

#include <QToolButton>
#include <functional>
#include <string>

#include "app/Apoyo.h"

namespace transacciones {

// What the scenario needs of one engine. The table has one integer column x and starts empty.
struct Motor {
    std::function<void()> conectar;  // connects the window (ASSERTs it connected)
    std::string comenzar;            // the statement that opens a transaction
    std::string tabla;
    std::function<long long()> contar;  // rows of the table, read through a second connection
    std::string otraBase, otraCadena;   // another database to connect to (a SQLite file)
};

inline void Correr(TfrmMain& frm, const std::string& sql) {
    frm.memSQL->setPlainText(QString::fromStdString(sql));
    frm.btnExec->click();
    ASSERT_EQ(frm.PanelTexto(0), "Consulta Ejecutada correctamente") << sql;
}

inline bool Marca(const TfrmMain& frm, const char* texto) {
    return !frm.sbTransaccion->isHidden() && frm.sbTransaccion->text() == texto &&
           frm.sbTransaccion->accessibleDescription() == texto;
}

// Opens a transaction and inserts x; the mark shows it and the second connection does not see it.
inline void Abrir(TfrmMain& frm, const Motor& m, int x) {
    Correr(frm, m.comenzar);
    Correr(frm, "insert into " + m.tabla + " values (" + std::to_string(x) + ")");
    EXPECT_TRUE(Marca(frm, "transacción abierta")) << frm.sbTransaccion->text().toStdString();
}

// The whole scenario; `frm` is the test's window, `dialogos` its answers.
inline void Recorrer(std::unique_ptr<TfrmMain>& frm, DialogosPrueba& dialogos, const Motor& m) {
    using R = RespuestaTransaccion;
    m.conectar();
    EXPECT_TRUE(frm->sbTransaccion->isHidden());
    Correr(*frm, "insert into " + m.tabla + " values (0)");  // autocommit: nothing to ask about
    EXPECT_TRUE(frm->sbTransaccion->isHidden());
    EXPECT_EQ(m.contar(), 1);

    // Disconnect: Cancelar keeps the connection and its transaction; Deshacer rolls it back.
    Abrir(*frm, m, 1);
    EXPECT_EQ(m.contar(), 1) << "not committed yet";
    dialogos.transacciones = {R::Cancelar};
    frm->btnConn->click();
    EXPECT_EQ(frm->ImagenConexion(), 2);
    EXPECT_TRUE(Marca(*frm, "transacción abierta"));
    dialogos.transacciones = {R::Deshacer};
    frm->btnConn->click();
    EXPECT_EQ(frm->ImagenConexion(), 0);
    EXPECT_TRUE(frm->sbTransaccion->isHidden());
    EXPECT_EQ(m.contar(), 1);

    // Disconnect, Confirmar: committed.
    m.conectar();
    Abrir(*frm, m, 2);
    dialogos.transacciones = {R::Confirmar};
    frm->btnConn->click();
    EXPECT_EQ(frm->ImagenConexion(), 0);
    EXPECT_EQ(m.contar(), 2);

    // A connection elsewhere: Cancelar keeps this one (and its transaction); Confirmar commits
    // and then connects.
    m.conectar();
    Abrir(*frm, m, 3);
    dialogos.transacciones = {R::Cancelar};
    frm->ConectarBase(m.otraBase, m.otraCadena);
    EXPECT_EQ(frm->ImagenConexion(), 2);
    EXPECT_TRUE(Marca(*frm, "transacción abierta")) << "still on the first connection";
    dialogos.transacciones = {R::Confirmar};
    frm->ConectarBase(m.otraBase, m.otraCadena);
    EXPECT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(frm->cadenaConexion, m.otraCadena);
    EXPECT_TRUE(frm->sbTransaccion->isHidden());
    EXPECT_EQ(m.contar(), 3);
    frm->btnConn->click();  // the other database has no transaction: nothing asked

    // The window's close: Cancelar keeps the window; Deshacer rolls back and closes.
    m.conectar();
    Abrir(*frm, m, 4);
    dialogos.transacciones = {R::Cancelar};
    EXPECT_FALSE(frm->close());
    EXPECT_EQ(frm->ImagenConexion(), 2);
    dialogos.transacciones = {R::Deshacer};
    EXPECT_TRUE(frm->close());
    EXPECT_EQ(m.contar(), 3);
    EXPECT_TRUE(dialogos.transacciones.empty());
    for (const bool conError : dialogos.preguntasTransaccion) EXPECT_FALSE(conError);
    EXPECT_EQ(dialogos.preguntasTransaccion.size(), 7u);
}

}  // namespace transacciones
