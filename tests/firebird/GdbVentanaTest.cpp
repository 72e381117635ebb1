// A .gdb file opened through the window's connect button, on the local Firebird server.
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include "app/Apoyo.h"
#include "firebird/FirebirdDb.h"

using GdbVentanaTest = VentanaPrueba;

TEST_F(GdbVentanaTest, ConnectsWithThePasswordAndListsASelect) {
    const std::string why = fbtest::WhyNotAvailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fbtest::GdbDir dir;
    const std::string file = dir.Create(
        "ventas.gdb", {"create table clientes (id integer, nombre varchar(20))",
                       "insert into clientes values (1, 'Ana')", "insert into clientes values (2, 'José')"});

    Conectar(QString::fromStdString(file), "equivocada");
    EXPECT_EQ(frm->ImagenConexion(), 1);
    EXPECT_EQ(frm->PanelTexto(3), "No Pudo Conectar");

    Conectar(QString::fromStdString(file), QString::fromStdString(fbtest::SysdbaPassword()));
    ASSERT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(frm->PanelTexto(3), "Conectado Correctamente");
    Escribir("select id, nombre as Cliente from clientes order by id");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 2);
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"ID", "CLIENTE"}));
    EXPECT_EQ(Celda(1, 0), "2");
    EXPECT_EQ(Celda(1, 1), "José");

    // Firebird's error texts run over several lines; panel 0 shows all of them on its one
    // line, and the whole text as its tool tip.
    Escribir("select * from nope");
    frm->btnExec->click();
    const QString panel = frm->PanelTexto(0);
    EXPECT_FALSE(panel.contains('\n')) << panel.toStdString();
    EXPECT_TRUE(panel.startsWith("Dynamic SQL Error")) << panel.toStdString();
    EXPECT_TRUE(panel.contains("Table unknown - NOPE")) << panel.toStdString();
    const QString tip = TextoVisto(Panel(0)->toolTip());
    EXPECT_TRUE(tip.contains("\nTable unknown\nNOPE\n")) << tip.toStdString();

    // In a script's outcome row the cell keeps the whole text, and its tool tip shows it all.
    Escribir("select * from nope");
    frm->ToolButton2->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "Error");
    const QModelIndex mensaje = frm->Resultados().index(0, 1);
    const QString tipCelda = TextoVisto(frm->Resultados().data(mensaje, Qt::ToolTipRole).toString());
    EXPECT_TRUE(tipCelda.contains("\nTable unknown\nNOPE")) << tipCelda.toStdString();
    EXPECT_FALSE(frm->Resultados().data(frm->Resultados().index(0, 0), Qt::ToolTipRole).isValid());

    frm->btnConn->click();
    EXPECT_EQ(frm->ImagenConexion(), 0);
}

// A statement run with a key that fails puts the cursor where Firebird's text says the error
// is ("line N, column M"), counted from where the statement starts in the editor.
TEST_F(GdbVentanaTest, AKeyRunsErrorIsMarkedWhereFirebirdSaysItIs) {
    const std::string why = fbtest::WhyNotAvailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fbtest::GdbDir dir;
    const std::string file = dir.Create("teclas.gdb");
    Conectar(QString::fromStdString(file), QString::fromStdString(fbtest::SysdbaPassword()));
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Escribir(
        "select 1 from rdb$database;\nselect 1 as a,\n  2 fro tabla_mala from rdb$database;\nselect 3 from "
        "rdb$database");
    QTextCursor c = frm->memSQL->textCursor();
    c.setPosition(static_cast<int>(Editor().indexOf("fro ")));
    frm->memSQL->setTextCursor(c);
    QTest::keyClick(frm->memSQL, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    std::printf("Firebird error text: %s\n", interfazPrueba.mensajes[0].c_str());
    EXPECT_EQ(frm->memSQL->textCursor().position(), Editor().indexOf("tabla_mala"))
        << interfazPrueba.mensajes[0];

    // A statement that gives no rows runs once as a statement; one that gives rows fills the list.
    interfazPrueba.mensajes.clear();
    Escribir("create table t (id integer);\ninsert into t values (7);\nselect id from t");
    for (const char* trozo : {"create", "insert", "select"}) {
        QTextCursor k = frm->memSQL->textCursor();
        k.setPosition(static_cast<int>(Editor().indexOf(trozo)));
        frm->memSQL->setTextCursor(k);
        QTest::keyClick(frm->memSQL, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente") << trozo;
    }
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "7");
}
