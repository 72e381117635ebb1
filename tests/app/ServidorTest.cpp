// The server and alias connections, with "SQL Server" and the data sources served by the
// SQLite driver in a private ODBC configuration, so that the success roads run here.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Apoyo.h"
#include "connections/CadenasConexion.h"
#include "connections/DBobj.h"
#include "connections/ui/FormDatosConexion.h"
#include "platform_db/TestDb.h"
#include "settings/Funciones.h"

using ServidorTest = VentanaPrueba;

// Dialog answers are queued in dialogos.servidores and a click on ToolButton4 takes one. The
// driver name "SQL Server" is mapped by the ODBC configuration in main to the SQLite driver, so
// the Database value can be the path of a file made here.
TEST_F(ServidorTest, ConnectsWithTheStringOfTheDialogAndRecordsItWithoutPassword) {
    const QString base = Ruta("ventas.db");
    EjecutarEnSqlite(base, {"create table ventas (id integer)", "insert into ventas values (7)"});
    // The semicolon in the password is deliberate: it would end the attribute early, so the
    // connection string checked below has to carry that value in braces.
    dialogos.servidores.push_back(DatosServidor{"srv01", base, "ana", "s;cr"});
    frm->ToolButton4->click();
    ASSERT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(frm->windowTitle(), "Trevanta - Conectado.");
    EXPECT_EQ(frm->cadenaConexion, "Driver={SQL Server};Server=srv01;Database=" + base.toStdString() +
                                       ";Uid=ana;Pwd={s;cr};Language=us_english;AutoTranslate=No;");
    // The password came with the server dialog's answer, so the separate password question must
    // not have been asked.
    EXPECT_EQ(dialogos.preguntasPassword, 0);
    // The recorded line keeps the Pwd attribute in its place with an empty value and ends in CR
    // LF; the braces go away together with the value that needed them.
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

// Values holding the attribute syntax itself: the recorded entry keeps every attribute but
// the password, and choosing it later opens the same database as the same user.
TEST_F(ServidorTest, TheRecordedEntryKeepsEveryValueButThePassword) {
    const QString base = Ruta("ventas.db");
    EjecutarEnSqlite(base, {"create table ventas (id integer)", "insert into ventas values (7)"});
    // Each row puts attribute syntax, or nothing, in a different value. In the second, the text
    // "Pwd=" appears first inside the user name, so blanking the password by searching for that
    // text would cut the wrong attribute. The non-empty passwords share one marker word that no
    // other value contains.
    const DatosServidor casos[] = {
        {"Pwd=", base, "ana", "s3creto"},
        {"srv", base, "x;Pwd=y", "s3creto"},
        {"srv", base, "ana", "a;Language=us_english;AutoTranslate=No;Pwd=s3creto"},
        {"srv", base, "Uid=ana;Pwd=", "}{s3creto"},
        {"srv", base, "ana", ""},
    };
    // Each round must end disconnected, because ToolButton4 closes an open connection instead of
    // asking for a server; the next round's first click relies on that.
    for (const DatosServidor& c : casos) {
        const std::string caso = c.servidor.toStdString() + " / " + c.usuario.toStdString();
        dialogos.servidores.push_back(c);
        frm->ToolButton4->click();
        ASSERT_EQ(frm->ImagenConexion(), 2) << caso;
        frm->ToolButton4->click();  // disconnect

        // Reading the list back from disk checks what was written, not what is held in memory. The
        // newest entry is expected first. The third and fifth cases differ in their password alone
        // and so record the same text, yet the fifth must still come out at position 0.
        frm->cargarRecientes();
        const QString entrada = frm->listaRecientes.value(0);
        const std::vector<std::pair<std::string, std::string>> esperados = {
            {"DRIVER", "SQL Server"},
            {"SERVER", c.servidor.toStdString()},
            {"DATABASE", base.toStdString()},
            {"UID", c.usuario.toStdString()},
            {"PWD", ""},
            {"LANGUAGE", "us_english"},
            {"AUTOTRANSLATE", "No"}};
        // The attributes come back as pairs with upper-case names and unwrapped values. Comparing
        // vectors also fixes their order, and the empty PWD pair must be present rather than
        // dropped.
        EXPECT_EQ(ado::ConnectionAttributes(entrada.toStdString()), esperados) << caso;
        // The file accumulates entries over the rounds, so this search also covers the passwords
        // of the earlier cases.
        if (!c.password.isEmpty()) {
            EXPECT_FALSE(LeerArchivo(frm->RutaRecientes()).contains("s3creto")) << caso;
        }

        // Chosen again, the entry asks for the password in the server dialog, filled with
        // the rest, and connects with what the dialog gives.
        dialogos.servidoresOfrecidos.clear();
        // The answer must be queued before the menu entry is triggered, since the dialog is asked
        // for during the trigger.
        dialogos.servidores.push_back(c);
        frm->recientes->actions().value(0)->trigger();
        ASSERT_EQ(frm->ImagenConexion(), 2) << caso;
        ASSERT_EQ(dialogos.servidoresOfrecidos.size(), 1u) << caso;
        const DatosServidor& ofrecidos = dialogos.servidoresOfrecidos[0];
        // Qt compares a null QString equal to an empty one, so either form of a missing password
        // passes here.
        EXPECT_EQ((QStringList{ofrecidos.servidor, ofrecidos.base, ofrecidos.usuario, ofrecidos.password}),
                  (QStringList{c.servidor, c.base, c.usuario, QString()}))
            << caso;
        // The open connection's string does hold the password; it is left out of the recorded
        // entry alone.
        EXPECT_EQ(frm->cadenaConexion, CadenaServidor(c.servidor.toStdString(), c.base.toStdString(),
                                                      c.usuario.toStdString(), c.password.toStdString()));
        Escribir("select id from ventas");
        frm->btnBusca->click();
        EXPECT_EQ(Celda(0, 0), "7") << caso;
        frm->ToolButton4->click();
    }
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

// A value pasted with a line break never reaches the recent list as two entries: the
// dialog's fields refuse it, and an entry that is not one line is not recorded.
TEST_F(ServidorTest, LineBreaksStayOutOfTheRecentList) {
    // The dialog is built directly and not shown: pasting into its fields works without an event
    // loop.
    TfrmDatosConexion dialogo;
    for (QLineEdit* campo : {dialogo.edtServer, dialogo.edtBase, dialogo.edtuser, dialogo.edtPass}) {
        // The three texts cover a line feed in the middle, a trailing CR LF and a lone carriage
        // return.
        for (const char* pegado : {"srv\nDriver={SQLite3};Database=/tmp/otra.db", "srv\r\n", "a\rb"}) {
            QGuiApplication::clipboard()->setText(pegado);
            // With the old text selected, an accepted paste would replace it. Finding "ok"
            // afterwards shows that the whole paste was refused, not trimmed: "srv\r\n" does not
            // become "srv".
            campo->setText("ok");
            campo->selectAll();
            campo->paste();
            EXPECT_EQ(campo->text(), "ok") << campo->objectName().toStdString() << " " << pegado;
        }
        // The counterpart: a one-line text must still go in, otherwise a field that refused any
        // paste would pass the checks above.
        QGuiApplication::clipboard()->setText("srv01");
        campo->clear();
        campo->paste();
        EXPECT_EQ(campo->text(), "srv01");
    }

    frm->agregarReciente("/datos/a.mdb");
    // Split at its line feed, this text would load as two entries, the second one opening a
    // different database.
    frm->agregarReciente("Driver={SQL Server};Server=s\nDriver={SQLite3};Database=/tmp/otra.db;Uid=u;Pwd=p;");
    frm->agregarReciente("/datos/b\n.mdb");
    EXPECT_EQ(frm->listaRecientes, QStringList{"/datos/a.mdb"});
    // The first comparison checks the list in memory; after this reload, the same comparison
    // checks the file.
    frm->cargarRecientes();
    EXPECT_EQ(frm->listaRecientes, QStringList{"/datos/a.mdb"});
}

// A server entry of the recent list: the dialog asks for the password the entry was recorded
// without; a cancel makes no attempt and leaves the open connection as it was.
TEST_F(ServidorTest, ARecentServerEntryAsksForItsPasswordBeforeConnecting) {
    const QString base = Ruta("ventas.db"), otra = Ruta("otra.db");
    EjecutarEnSqlite(base, {"create table ventas (id integer)"});
    EjecutarEnSqlite(otra, {"create table otra (id integer)"});
    // The full string is handed over with its password; removing it is left to agregarReciente, as
    // the empty password offered below and the last search of the file confirm.
    frm->agregarReciente(CadenaServidor("srv01", base.toStdString(), "ana", "s3creto"));
    // Opening this database after recording the server entry puts it at position 0 and moves the
    // server entry to position 1.
    Conectar(otra);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    frm->cargarRecientes();  // the server entry second

    // An empty optional plays the user cancelling the dialog.
    dialogos.servidores.push_back(std::nullopt);
    frm->recientes->actions().value(1)->trigger();
    ASSERT_EQ(dialogos.servidoresOfrecidos.size(), 1u);
    EXPECT_EQ(dialogos.servidoresOfrecidos[0].servidor, "srv01");
    EXPECT_EQ(dialogos.servidoresOfrecidos[0].base, base);
    EXPECT_EQ(dialogos.servidoresOfrecidos[0].usuario, "ana");
    EXPECT_EQ(dialogos.servidoresOfrecidos[0].password, "");
    // State and string together show that the earlier connection is still the one in use, not
    // closed and opened anew on the server entry.
    EXPECT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(frm->cadenaConexion, CadenaPorExtension(otra.toStdString(), ""));

    dialogos.servidores.push_back(DatosServidor{"srv01", base, "ana", "s3creto"});
    // Position 1 again: the cancelled attempt did not reorder the menu.
    frm->recientes->actions().value(1)->trigger();
    ASSERT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(frm->cadenaConexion, CadenaServidor("srv01", base.toStdString(), "ana", "s3creto"));
    // The table ventas exists in the server entry's file and not in the other one, so a result of
    // 0 rather than an error tells which database is open.
    Escribir("select count(*) from ventas");
    frm->btnBusca->click();
    EXPECT_EQ(Celda(0, 0), "0");
    EXPECT_FALSE(LeerArchivo(frm->RutaRecientes()).contains("s3creto"));
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

// The real dialog, filled from a recent entry: the fields hold its values and the focus waits
// in the password.
TEST(FormDatosConexion, FilledFromAnEntryTheFocusIsInThePassword) {
    DialogosQt dialogos;
    // PedirDatosServidor blocks in the dialog's own event loop, so the checks are queued
    // beforehand and run once that loop starts. The Return key at the end closes the dialog and
    // lets the call return.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TfrmDatosConexion*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->edtServer->text(), "srv01");
        EXPECT_EQ(d->edtBase->text(), "ventas");
        EXPECT_EQ(d->edtuser->text(), "ana");
        EXPECT_EQ(d->edtPass->text(), "");
        EXPECT_EQ(d->focusWidget(), d->edtPass);
        // Keys go to whichever field has the focus, so the password read back at the end also
        // depends on the focus being right.
        QTest::keyClicks(d->focusWidget(), "clave");
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    });
    // The structure works both ways: its values fill the dialog, and the accepted ones are written
    // back into it.
    DatosServidor datos{"srv01", "ventas", "ana", {}};
    ASSERT_TRUE(dialogos.PedirDatosServidor(nullptr, datos));
    EXPECT_EQ(datos.servidor, "srv01");
    EXPECT_EQ(datos.usuario, "ana");
    EXPECT_EQ(datos.password, "clave");
}

TEST(FormDatosConexion, StartsEmptyEnterConnectsEscapeCancels) {
    DialogosQt dialogos;
    // The second round uses the same DialogosQt, so its empty fields show that nothing typed in
    // the first one is carried over.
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
            EXPECT_EQ(d->edtPass->displayText(), "*****");  // as the password prompt masks
            QTest::keyClick(d->edtPass, Qt::Key_Return);
        });
        DatosServidor datos;
        ASSERT_TRUE(dialogos.PedirDatosServidor(nullptr, datos));
        EXPECT_EQ(datos.servidor, "srv");
        EXPECT_EQ(datos.password, "clave");
    }
    // Escape must make the call return false, which callers take as a cancel.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TfrmDatosConexion*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        QTest::keyClick(d->edtServer, Qt::Key_Escape);
    });
    DatosServidor datos;
    EXPECT_FALSE(dialogos.PedirDatosServidor(nullptr, datos));
}

namespace {
// Filled in by main before the tests run, because both the ODBC configuration and the fixture
// below need the same path.
QString gBaseVentas;  // the file behind the data source VENTAS
}

class AliasTest : public VentanaPrueba {
protected:
    std::optional<VariableDeEntorno> config;  // the settings file in the test's own folder
    // The data source files outlive a single test, so the tables are created if absent and
    // articulos is emptied first. Without the delete, the row added by one test would break the
    // one-row count after another run of SetUp.
    void SetUp() override {
        VentanaPrueba::SetUp();
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));
        EjecutarEnSqlite(QString::fromStdString(testdb::PrivateOdbc::DsnFile()),
                         {"create table if not exists articulos (codigo text)", "delete from articulos",
                          "insert into articulos values ('A-1')"});
        EjecutarEnSqlite(gBaseVentas, {"create table if not exists ventas (id integer)"});
    }
    void TearDown() override {
        config.reset();
        VentanaPrueba::TearDown();
    }
};

// The second argument is the engine known before the call. A name that matches no kind gives it
// back unchanged: "SQLITE3" returns "" after "" and "ORACLE" after "ORACLE". A name that matches
// two kinds takes the one tested later.
TEST(DBConnMotor, DriverKindsLaterMatchesWin) {
    struct Caso {
        const char* driver;
        const char* antes;
        const char* esperado;
    } casos[] = {
        {"MICROSOFT ACCESS DRIVER", "", "ACCESS"},
        {"MYSQL ODBC 8.0", "", "MYSQL"},
        {"INTERBASE 6", "", "INTERBASE"},
        {"ADAPTIVE SERVER ANYWHERE 9.0", "", "SYBASE"},
        {"IB7 DRIVER", "", "INTERBASE"},
        {"ACCESS OVER SQL SERVER", "", "SQLSERVER"},
        {"STANDARD", "", "PARADOX"},
        {"ORACLE IN XE", "", "ORACLE"},
        {"SQLITE3", "", ""},
        {"SQLITE3", "ORACLE", "ORACLE"},
        {"MARIADB UNICODE", "", "MYSQL"},
        {"MARIADB OVER ORACLE", "", "ORACLE"},
        {"POSTGRESQL UNICODE", "", ""},
    };
    for (const Caso& c : casos) EXPECT_EQ(MotorDeDriver(c.driver, c.antes), c.esperado) << c.driver;
}

TEST_F(AliasTest, AnAliasOpensRunsTheCommandsAndClosesWithTheButtons) {
    dialogos.aliases.push_back(testdb::PrivateOdbc::kDsn);
    frm->ToolButton6->click();
    ASSERT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(frm->PanelTexto(3), "Conectado Correctamente");
    EXPECT_EQ(frm->windowTitle(), "Trevanta - Conectado.");
    // The window holds two kinds of connection, and an alias fills conexionAlias while conexion
    // stays empty.
    EXPECT_FALSE(frm->conexion);
    ASSERT_TRUE(frm->conexionAlias);
    EXPECT_EQ(frm->conexionAlias->_baseDatos->DatabaseName, "ejecuta");
    EXPECT_EQ(frm->conexionAlias->_usuario, "sysdba");
    EXPECT_EQ(frm->conexionAlias->_password, "plumbtide");  // no stored setting
    EXPECT_EQ(frm->conexionAlias->_motor, "");
    EXPECT_FALSE(QFile::exists(frm->RutaRecientes()));  // an alias is not recorded

    Escribir("select codigo from articulos");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "A-1");
    // Two statements go in one text. ToolButton2 runs it as a command, so the grid shows a
    // confirmation in its first cell instead of the rows of the final select.
    Escribir("insert into articulos values ('B-2'); select 1");
    frm->ToolButton2->click();
    EXPECT_EQ(Celda(0, 0), "Consulta Ejecutada correctamente");

    frm->btnConn->click();  // any connection button closes it
    EXPECT_EQ(frm->ImagenConexion(), 0);
    EXPECT_FALSE(frm->conexionAlias);
    EXPECT_EQ(frm->windowTitle(), "Trevanta");

    // The name "ejecuta" is free again: a second attempt works.
    dialogos.aliases.push_back(testdb::PrivateOdbc::kDsn);
    frm->ToolButton6->click();
    EXPECT_EQ(frm->ImagenConexion(), 2);
}

TEST_F(AliasTest, UnknownAliasFailsAndTheStoredPasswordIsSent) {
    // A failed attempt leaves image 1, neither connected (2) nor closed (0), and reports in the
    // status panel without a message. From that state the next click tries again instead of
    // disconnecting.
    dialogos.aliases.push_back("NO_EXISTE");
    frm->ToolButton6->click();
    EXPECT_EQ(frm->ImagenConexion(), 1);
    EXPECT_EQ(frm->PanelTexto(3), "No Pudo Conectar");
    EXPECT_EQ(frm->windowTitle(), "Trevanta");
    EXPECT_TRUE(interfazPrueba.mensajes.empty());

    // Written when the window already exists and has made one attempt, so the setting has to be
    // read at the time of connecting. XDG_CONFIG_HOME points to the test's folder, which keeps the
    // user's own settings out of it.
    EscribirIni("", "ALIAS", "PASSWORD", "otra-clave");
    dialogos.aliases.push_back("VENTAS");
    frm->ToolButton6->click();
    ASSERT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(frm->conexionAlias->_password, "otra-clave");
    // An Adaptive Server data source: opened again without user name and password.
    EXPECT_EQ(frm->conexionAlias->_motor, "SYBASE");
    // The object still remembers the password it tried, but the parameters of the reopened
    // database carry neither user nor password.
    EXPECT_TRUE(frm->conexionAlias->_baseDatos->Params.empty());
    Escribir("select count(*) from ventas");
    frm->btnBusca->click();
    EXPECT_EQ(Celda(0, 0), "0");
}

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the QApplication is constructed, so this must come before
    // it; offscreen lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The folder is deleted with this object, so it has to live in main until the tests have
    // finished.
    QTemporaryDir carpeta;
    gBaseVentas = carpeta.filePath("ventas.db");  // made by the tests: no ODBC call may come
                                                  // before the private configuration is set
    ::testing::AddGlobalTestEnvironment(new testdb::PrivateOdbc(
        "[SQL Server]\nDriver=libsqlite3odbc.so\n[SQLite3]\nDriver=libsqlite3odbc.so\n"
        "[Adaptive Server Anywhere 9.0]\nDriver=libsqlite3odbc.so\n",
        "[VENTAS]\nDriver=Adaptive Server Anywhere 9.0\nDatabase=" + gBaseVentas.toStdString() + "\n"));
    // GoogleTest sets up the registered environment before the first test and owns the object, so
    // nothing here deletes it.
    return RUN_ALL_TESTS();
}
