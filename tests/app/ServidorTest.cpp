// The server connection, with "SQL Server" served by the SQLite driver in a private ODBC
// configuration, so that the success road runs here.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Apoyo.h"
#include "connections/ui/FormDatosConexion.h"
#include "platform_db/TestDb.h"

using ServidorTest = VentanaPrueba;

TEST_F(ServidorTest, ConnectsWithTheStringOfTheDialogAndRecordsItWithoutPassword) {
    const QString base = Ruta("ventas.db");
    EjecutarEnSqlite(base, {"create table ventas (id integer)", "insert into ventas values (7)"});
    dialogos.servidores.push_back(DatosServidor{"srv01", base, "ana", "s;cr"});
    frm->ToolButton4->click();
    ASSERT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(frm->windowTitle(), "Trevanta - Conectado.");
    EXPECT_EQ(frm->cadenaConexion, "Driver={SQL Server};Server=srv01;Database=" + base.toStdString() +
                                       ";Uid=ana;Pwd={s;cr};Language=us_english;AutoTranslate=No;");
    EXPECT_EQ(dialogos.preguntasPassword, 0);
    EXPECT_EQ(LeerArchivo(frm->RutaRecientes()),
              QByteArray::fromStdString("Driver={SQL Server};Server=srv01;Database=" + base.toStdString() +
                                        ";Uid=ana;Pwd=;Language=us_english;AutoTranslate=No;\r\n"));
    Escribir("select id from ventas");
    frm->btnBusca->click();
    EXPECT_EQ(Celda(0, 0), "7");

    // Connected: the button disconnects and shows no dialog.
    frm->ToolButton4->click();
    EXPECT_EQ(frm->ImagenConexion(), 0);
    EXPECT_TRUE(dialogos.servidores.empty());
}

TEST_F(ServidorTest, CancelMakesNoAttemptAndEmptyFieldsStillTryOnce) {
    dialogos.servidores.push_back(std::nullopt);
    frm->ToolButton4->click();
    EXPECT_EQ(frm->ImagenConexion(), 0);
    EXPECT_EQ(frm->PanelTexto(3), "");
    EXPECT_EQ(frm->cadenaConexion, "");

    dialogos.servidores.push_back(DatosServidor{});
    frm->ToolButton4->click();
    EXPECT_EQ(frm->cadenaConexion, "Driver={SQL Server};Server=;Database=;Uid=;Pwd=;Language=us_english;AutoTranslate=No;");
}

TEST(FormDatosConexion, StartsEmptyEnterConnectsEscapeCancels) {
    DialogosQt dialogos;
    for (int vez = 0; vez < 2; ++vez) {
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<TfrmDatosConexion*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            EXPECT_EQ(d->windowTitle(), "Datos Conexion");
            for (QLineEdit* e : {d->edtServer, d->edtBase, d->edtuser, d->edtPass}) EXPECT_EQ(e->text(), "");
            EXPECT_EQ(d->edtPass->echoMode(), QLineEdit::Password);
            EXPECT_EQ(d->BitBtn1->text(), "Conectar");
            EXPECT_EQ(d->BitBtn2->text(), "Cancelar");
            QTest::keyClicks(d->edtServer, "srv");
            QTest::keyClicks(d->edtPass, "clave");
            QTest::keyClick(d->edtPass, Qt::Key_Return);
        });
        DatosServidor datos;
        ASSERT_TRUE(dialogos.PedirDatosServidor(nullptr, datos));
        EXPECT_EQ(datos.servidor, "srv");
        EXPECT_EQ(datos.password, "clave");
    }
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TfrmDatosConexion*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        QTest::keyClick(d->edtServer, Qt::Key_Escape);
    });
    DatosServidor datos;
    EXPECT_FALSE(dialogos.PedirDatosServidor(nullptr, datos));
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new testdb::PrivateOdbc("[SQL Server]\nDriver=libsqlite3odbc.so\n[SQLite3]\nDriver=libsqlite3odbc.so\n"));
    return RUN_ALL_TESTS();
}
