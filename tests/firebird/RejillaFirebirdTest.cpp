// The grid on a Firebird database: a NULL kept apart from an empty text, and the rows a
// statement changed in status panel 2, as the server counts them.
#include <QToolButton>

#include "app/Apoyo.h"
#include "app/ui/resultados/ModeloResultados.h"
#include "firebird/FirebirdDb.h"

using RejillaFirebirdTest = VentanaPrueba;

// The fixture's window runs each statement in turn on one connection, so the rows and counts
// checked later depend on the statements before them.
TEST_F(RejillaFirebirdTest, NullIsNotAnEmptyTextAndPanelTwoCounts) {
    const std::string why = fbtest::WhyNotAvailable();
    // GTEST_SKIP returns from the test body, so nothing below runs without a server.
    if (!why.empty()) GTEST_SKIP() << why;
    fbtest::GdbDir dir;
    const std::string file = dir.Create("rejilla.gdb");
    Conectar(QString::fromStdString(file), QString::fromStdString(fbtest::SysdbaPassword()));
    ASSERT_EQ(frm->ImagenConexion(), 2);

    auto ejecutar = [&](const char* sql) {
        Escribir(sql);
        frm->btnExec->click();
        EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente") << sql;
    };
    ejecutar("create table t (id integer, texto varchar(20))");
    EXPECT_EQ(frm->PanelTexto(2), "");  // a definition changes no rows
    ejecutar("insert into t values (1, NULL)");
    EXPECT_EQ(frm->PanelTexto(2), "1 fila afectada");
    ejecutar("insert into t values (2, '')");
    ejecutar("insert into t values (3, 'x')");
    // Ids 2 and 3 match: '' becomes 'y' and 'x' becomes 'xy', while row 1 keeps its NULL.
    ejecutar("update t set texto = texto || 'y' where id >= 2");
    EXPECT_EQ(frm->PanelTexto(2), "2 filas afectadas");
    // A delete that matches nothing still shows a count of 0, unlike the empty panel after a
    // definition.
    ejecutar("delete from t where id = 99");
    EXPECT_EQ(frm->PanelTexto(2), "0 filas afectadas");

    Escribir("select id, texto from t order by id");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 3);
    EXPECT_EQ(frm->PanelTexto(2), "3 filas");
    const TablaResultados& t = frm->Resultados().Tabla();
    EXPECT_TRUE(t.IsNull(0, 1));
    EXPECT_FALSE(t.IsNull(1, 1));
    // NULL shows as an empty cell, so only IsNull and the accessible text tell it apart.
    EXPECT_EQ(Celda(0, 1), "");
    EXPECT_EQ(Celda(1, 1), "y");
    EXPECT_EQ(frm->Resultados().data(frm->Resultados().index(0, 1), Qt::AccessibleTextRole).toString(),
              "NULL");

    // Only the middle statement fails, as no table nope exists, yet all three are counted.
    Escribir("delete from t where id = 1;\ndelete from nope;\ninsert into t values (5, 'z')");
    frm->ToolButton2->click();
    EXPECT_EQ(frm->PanelTexto(2), "3 sentencias, 1 con error");
    frm->btnConn->click();
}
