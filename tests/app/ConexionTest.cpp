/*
 * Checks how the main window connects to a database: which connection string a file or server
 * yields, what the window shows afterwards, and what the password and alias dialogs return. Tests
 * on the fixture put answers into dialogos, press a button and read the outcome back from frm,
 * where the indicator is 2 when connected, 1 after a failed attempt and 0 when disconnected. The
 * dialog tests open real modal dialogs instead, driven by a timer set before the call that blocks.
 * SQLite databases are made on the spot, while tests that open real Access files need the shared
 * fixtures and skip without them.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <tuple>

#include "Apoyo.h"
#include "connections/CadenasConexion.h"
#include "connections/WebDBObj.h"
#include "connections/ui/FormPass.h"
#include "connections/ui/FormPassServidor.h"

using ConexionTest = VentanaPrueba;

// The extension alone picks the driver, and the password goes where that driver's string has room
// for it: SQLite's has none, so "ignored" leaves no trace. An extension with no driver gives an
// empty string, and so does a dot that belongs to a folder, as in "/d.mdb/sin_extension".
TEST(CadenasConexion, ByExtensionWhateverItsCase) {
    struct Caso {
        std::string archivo, password, esperada;
    };
    // To trace the quoting by hand: "p}" has its brace doubled to "p}}" and is then wrapped,
    // giving "{p}}}". A leading blank is enough to need the wrapping too, as " pw" shows, while a
    // plain "pw" stays bare.
    const Caso casos[] = {
        {"/d/Ventas.MDB", "",
         "Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq=/d/Ventas.MDB;Uid=Admin;Pwd=;"},
        {"/d/a.Accdb", "x",
         "Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq=/d/a.Accdb;Uid=Admin;Pwd=x;"},
        {"/d/x.gdb", "pw",
         "Driver={INTERSOLV InterBase ODBC Driver (*.gdb)};Server=localhost;Database=localhost:/d/x.gdb;"
         "Uid=sysdba;Pwd=pw;"},
        {"/d/X.GdB", "",
         "Driver={INTERSOLV InterBase ODBC Driver (*.gdb)};Server=localhost;Database=localhost:/d/X.GdB;"
         "Uid=sysdba;Pwd=;"},
        {"/d/demo.Sqlite3", "ignored", "Driver={SQLite3};Database=/d/demo.Sqlite3;StepAPI=1;"},
        {"/d/demo.db", "", "Driver={SQLite3};Database=/d/demo.db;StepAPI=1;"},
        {"/d/notas.txt", "", ""},
        {"/d.mdb/sin_extension", "", ""},
        // A value that could end the attribute is wrapped in braces, "}" doubled, so a typed
        // password cannot add an attribute (such as another driver library to load).
        {"/d/a.mdb", "a;DRIVER=/tmp/x.so",
         "Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq=/d/a.mdb;"
         "Uid=Admin;Pwd={a;DRIVER=/tmp/x.so};"},
        {"/d/a}b;.mdb", "p}",
         "Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq={/d/a}}b;.mdb};"
         "Uid=Admin;Pwd={p}}};"},
        {"/d/a.mdb", " pw",
         "Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq=/d/a.mdb;Uid=Admin;Pwd={ pw};"},
    };
    for (const Caso& c : casos) EXPECT_EQ(CadenaPorExtension(c.archivo, c.password), c.esperada) << c.archivo;
    // The OLE DB string follows the same quoting rule: "pw" goes in bare and "p;w" in braces,
    // since its ";" would otherwise end the password early.
    EXPECT_EQ(CadenaOleDb("/d/a.mdb", "pw"),
              "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/d/a.mdb;Jet OLEDB:Database Password=pw;");
    EXPECT_EQ(CadenaOleDb("/d/a.mdb", "p;w"),
              "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/d/a.mdb;Jet OLEDB:Database Password={p;w};");
}

// The program's SQLite string has the driver hand over each row as SQLite steps to it, not
// hold the whole result first: a query whose 1500th row fails opens, and its first 1499
// rows are read before the error.
TEST(CadenasConexion, SqliteFilesAreReadRowByRow) {
    // Declared before the connection, so it is destroyed after it: the folder is removed once the
    // database is no longer in use.
    QTemporaryDir carpeta;
    const QString base = carpeta.filePath("pasos.db");
    // Rows 1 to 2000 hold v = -i, so abs(v) gives back i, except that row 1500 holds the smallest
    // 64-bit integer, whose absolute value does not fit. Storing it is fine; the error comes when
    // the query computes abs for that row.
    EjecutarEnSqlite(base,
                     {"create table n (i integer, v integer)",
                      "with recursive s(i) as (select 1 union all select i + 1 from s where i < 2000) "
                      "insert into n select i, case when i = 1500 then -9223372036854775807 - 1 else -i end "
                      "from s"});
    AdoDBConn conexion;
    ASSERT_TRUE(conexion.Conectar(CadenaPorExtension(base.toStdString(), "")));
    ado::TADOQuery& q = *conexion._query1;
    q.SQL.Add("select i, abs(v) from n");  // abs of the smallest integer overflows
    // Opening must succeed although the query contains a failing row; a driver that fetched
    // everything up front would meet row 1500 here and throw.
    ASSERT_NO_THROW(q.Open()) << "the driver ran the whole query before handing over a row";
    std::size_t filas = 0;
    // Leaving the loop by reaching the end would fail the test as well: the error has to surface
    // while rows are being read.
    EXPECT_THROW(
        while (!q.Eof()) {
            // filas counts the rows already read, so the current one is number filas + 1: on the
            // first pass v is -1 and the text expected is "1".
            EXPECT_EQ(q.Fields(1).AsString(), std::to_string(filas + 1));
            // Counted before Next(), so a row that was read still counts when the step to the
            // following one throws. That makes 1499 the total when row 1500 fails.
            ++filas;
            q.Next();
        },
        ado::DbError);
    EXPECT_EQ(filas, 1499u);
}

TEST_F(ConexionTest, ConnectsToSqliteFileAndDisconnects) {
    const QString base = Ruta("demo.db");
    EjecutarEnSqlite(base, {"create table t (a integer)"});
    Conectar(base, "");
    EXPECT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(frm->PanelTexto(3), "Conectado Correctamente");
    EXPECT_EQ(frm->windowTitle(), "Trevanta - Conectado.");
    EXPECT_TRUE(frm->conexion);
    // The password is asked for even with a SQLite file, although the string checked next has no
    // place for it.
    EXPECT_EQ(dialogos.preguntasPassword, 1);
    EXPECT_EQ(frm->cadenaConexion, "Driver={SQLite3};Database=" + base.toStdString() + ";StepAPI=1;");

    frm->btnConn->click();  // connected: the button disconnects
    EXPECT_EQ(frm->ImagenConexion(), 0);
    EXPECT_EQ(frm->PanelTexto(3), "");
    EXPECT_EQ(frm->windowTitle(), "Trevanta");
    EXPECT_FALSE(frm->conexion);
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

TEST_F(ConexionTest, OpensTheAccessFixturesThroughTheAccessDriver) {
    // The two formats, .mdb and .accdb, go through the same driver string. A missing fixture ends
    // the whole test as skipped, not just this pass.
    for (const char* nombre : {"nwind.mdb", "ASampleDatabase.accdb"}) {
        const std::string archivo = FixtureAccess(nombre);
        if (archivo.empty()) GTEST_SKIP() << "../shared/fixtures/access is absent";
        Conectar(QString::fromStdString(archivo), "");
        ASSERT_EQ(frm->ImagenConexion(), 2) << nombre;
        EXPECT_EQ(frm->windowTitle(), "Trevanta - Conectado.");
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // string begins with this prefix.
        EXPECT_EQ(frm->cadenaConexion.rfind("Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq=", 0), 0u);
        // The brackets are needed because the table name contains a blank.
        Escribir(std::string(nombre) == "nwind.mdb" ? "select * from Customers"
                                                    : "select * from [Asset Items]");
        frm->btnBusca->click();
        EXPECT_EQ(frm->Resultados().rowCount(), std::string(nombre) == "nwind.mdb" ? 91 : 65) << nombre;
        // The same button connects and disconnects, so each pass has to end disconnected for the
        // next file to be opened.
        frm->btnConn->click();
        EXPECT_EQ(frm->ImagenConexion(), 0);
    }
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

TEST_F(ConexionTest, FailedAttemptsShowOnlyNoPudoConectarAndTheNextOneWorks) {
    // Plain text under a database extension: the file exists and can be read, so the failure has
    // to come from its content.
    QFile texto(Ruta("texto.mdb"));
    ASSERT_TRUE(texto.open(QIODevice::WriteOnly));
    texto.write("esto no es una base de datos\n");
    texto.close();
    QFile::copy(Ruta("texto.mdb"), Ruta("texto.db"));
    QFile::copy(Ruta("texto.mdb"), Ruta("notas.txt"));
    // Three kinds of failure: files that do not exist, files whose content is not a database, and
    // an extension for which CadenaPorExtension returns an empty string. All of them must leave
    // the window in the same state.
    const QString casos[] = {Ruta("no-existe.mdb"), Ruta("no-existe.db"), Ruta("texto.mdb"), Ruta("texto.db"),
                             Ruta("notas.txt")};
    for (const QString& archivo : casos) {
        // There is no disconnecting between attempts: a failed one leaves nothing open, and the
        // next starts straight from indicator 1.
        Conectar(archivo, "secreto");
        EXPECT_EQ(frm->ImagenConexion(), 1) << archivo.toStdString();
        EXPECT_EQ(frm->PanelTexto(3), "No Pudo Conectar");
        EXPECT_EQ(frm->windowTitle(), "Trevanta");
        EXPECT_FALSE(frm->conexion);
    }
    EXPECT_FALSE(QFile::exists(Ruta("no-existe.db"))) << "a missing SQLite file must not be created";
    EXPECT_TRUE(interfazPrueba.mensajes.empty());

    // Indicator 1 acts like 0: the button tries again.
    const QString base = Ruta("bien.db");
    EjecutarEnSqlite(base, {"create table t (a integer)"});
    Conectar(base);
    EXPECT_EQ(frm->ImagenConexion(), 2);
}

TEST_F(ConexionTest, CancelledOpenDialogIsAFailedAttemptWithoutPassword) {
    // An empty optional stands for a dialog closed without choosing a file.
    dialogos.archivos.push_back(std::nullopt);
    frm->btnConn->click();
    // Cancelling here counts as a failure and shows indicator 1, unlike cancelling the server
    // dialog, which leaves it at 0. No password is asked for, because that question comes after a
    // file has been chosen.
    EXPECT_EQ(frm->ImagenConexion(), 1);
    EXPECT_EQ(frm->PanelTexto(3), "No Pudo Conectar");
    EXPECT_EQ(frm->windowTitle(), "Trevanta");
    EXPECT_EQ(dialogos.preguntasPassword, 0);
}

TEST_F(ConexionTest, SecondTryWithTheOleDbStringWhenTheFirstFails) {
    // An Access file named .gdb: the InterBase string fails on it, the Access provider opens it.
    const std::string nwind = FixtureAccess("nwind.mdb");
    if (nwind.empty()) GTEST_SKIP() << "../shared/fixtures/access is absent";
    // The copy's extension is what sends it down the InterBase road first; its content is still an
    // Access database.
    const QString copia = Ruta("ventas.gdb");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(nwind), copia));
    Conectar(copia, "");
    ASSERT_EQ(frm->ImagenConexion(), 2);
    // cadenaConexion ends up holding the string that worked, not the first one tried, so it shows
    // which road was taken.
    EXPECT_EQ(frm->cadenaConexion, "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + copia.toStdString() +
                                       ";Jet OLEDB:Database Password=;");
    EXPECT_EQ(frm->windowTitle(), "Trevanta - Conectado.");
    EXPECT_EQ(frm->PanelTexto(3), "Conectado Correctamente");
}

TEST_F(ConexionTest, ServerRoadUsesTheStringAsItIsWithoutPasswordOrSecondTry) {
    const QString base = Ruta("srv.db");
    EjecutarEnSqlite(base, {"create table t (a integer)"});
    // Without the StepAPI attribute that CadenaPorExtension adds: this road takes the string
    // exactly as given.
    const std::string cadena = "Driver={SQLite3};Database=" + base.toStdString() + ";";
    frm->ConectarBase(cadena, cadena);
    EXPECT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(dialogos.preguntasPassword, 0);
    // Back to disconnected, so that the bad string below is tried from a clean start and its
    // indicator of 1 is its own result.
    frm->DesconectarBase();

    const std::string mala = "Driver={Controlador Inexistente};Server=x;";
    frm->ConectarBase(mala, mala);
    EXPECT_EQ(frm->ImagenConexion(), 1);
    // The failed string stays in cadenaConexion. A second try would have replaced it, as happens
    // with the .gdb file in the test above.
    EXPECT_EQ(frm->cadenaConexion, mala);  // no second string tried
}

TEST(TfrmPassTest, TypedPasswordIsMaskedAndEnterClosesTheDialog) {
    DialogosQt dialogos;
    bool visto = false;
    // PedirPassword blocks in the dialog's own event loop, so the checks are queued beforehand and
    // run once that loop turns, when the dialog is the active modal widget. Setting the timer
    // after the call would be too late.
    QTimer::singleShot(0, [&] {
        auto* frmPass = qobject_cast<TfrmPass*>(QApplication::activeModalWidget());
        ASSERT_TRUE(frmPass);
        // Set past the ASSERT, which returns from the lambda alone, so that the test body can tell
        // that the checks really ran.
        visto = true;
        EXPECT_EQ(frmPass->windowTitle(), "Password");
        EXPECT_EQ(frmPass->Label1->text(), "Password:");
        EXPECT_FALSE(frmPass->edtAlias->isVisible());
        EXPECT_EQ(frmPass->focusWidget(), frmPass->EdtPass);
        QTest::keyClicks(frmPass->EdtPass, "se;cr}et");
        // Eight characters typed, eight asterisks shown. The ";" and "}" among them must come back
        // unchanged, since quoting belongs to the building of the string and not to the dialog.
        EXPECT_EQ(frmPass->EdtPass->displayText(), "********");
        QTest::keyClick(frmPass->EdtPass, Qt::Key_Return);
    });
    EXPECT_EQ(dialogos.PedirPassword(nullptr), "se;cr}et");
    EXPECT_TRUE(visto);

    // However it is closed, what was typed is the password.
    QTimer::singleShot(0, [] {
        auto* frmPass = qobject_cast<TfrmPass*>(QApplication::activeModalWidget());
        ASSERT_TRUE(frmPass);
        // Escape returns "otra" here just as Enter would; the server password dialog tested below
        // treats Escape as a cancel instead.
        QTest::keyClicks(frmPass->EdtPass, "otra");
        QTest::keyClick(frmPass->EdtPass, Qt::Key_Escape);
    });
    EXPECT_EQ(dialogos.PedirPassword(nullptr), "otra");
}

TEST(TfrmPassServidorTest, AsksForTheOwnUsersPasswordMaskedAndWhetherToKeepIt) {
    DialogosQt dialogos;
    QString password;
    bool guardar = false;
    QTimer::singleShot(0, [] {
        auto* frm = qobject_cast<TfrmPassServidor*>(QApplication::activeModalWidget());
        ASSERT_TRUE(frm);
        EXPECT_EQ(frm->windowTitle(), "Password");
        // The names are shown as text, even one that looks like markup.
        EXPECT_EQ(TextoVisto(frm->lblUsuario).toStdString(),
                  "El servidor rechazó el acceso de <b>ana</b> (VENTAS).");
        // The focus starts in the password field, so typing works at once, and the box for keeping
        // the password starts unticked: keeping it takes a deliberate click.
        EXPECT_EQ(frm->focusWidget(), frm->edtPass);
        EXPECT_FALSE(frm->chkGuardar->isChecked());
        QTest::keyClicks(frm->edtPass, "se;cr}et");
        EXPECT_EQ(frm->edtPass->displayText(), "********");
        frm->chkGuardar->click();
        QTest::keyClick(frm->edtPass, Qt::Key_Return);
    });
    // The answer comes back in three parts: the return value says whether the dialog was accepted,
    // and password and guardar are filled through references. The label shows the user first and
    // the server name in parentheses, the reverse of the argument order.
    ASSERT_TRUE(dialogos.PedirPasswordServidor(nullptr, "VENTAS", "<b>ana</b>", password, guardar));
    EXPECT_EQ(password, "se;cr}et");
    EXPECT_TRUE(guardar);

    // Escape cancels: no password.
    QTimer::singleShot(0, [] {
        auto* frm = qobject_cast<TfrmPassServidor*>(QApplication::activeModalWidget());
        ASSERT_TRUE(frm);
        QTest::keyClicks(frm->edtPass, "otra");
        QTest::keyClick(frm->edtPass, Qt::Key_Escape);
    });
    // Text was typed before Escape, yet the call returns false; callers must look at that result
    // before they use password or guardar.
    EXPECT_FALSE(dialogos.PedirPasswordServidor(nullptr, "VENTAS", "ana", password, guardar));
}

TEST_F(ConexionTest, ServerDialogCancelMakesNoAttemptAndEmptyFieldsStillTryOnce) {
    // A cancelled server dialog leaves everything untouched: no string is built, and the indicator
    // and panel stay as they were at the start.
    dialogos.servidores.push_back(std::nullopt);
    frm->ToolButton4->click();
    EXPECT_EQ(frm->ImagenConexion(), 0);
    EXPECT_EQ(frm->PanelTexto(3), "");
    EXPECT_EQ(frm->cadenaConexion, "");

    // Accepting the dialog with blank fields is different from cancelling it: a string with empty
    // values is still built and tried once, which ends in indicator 1.
    dialogos.servidores.push_back(DatosServidor{});
    frm->ToolButton4->click();
    EXPECT_EQ(frm->cadenaConexion,
              "Driver={SQL Server};Server=;Database=;Uid=;Pwd=;Language=us_english;AutoTranslate=No;");
    EXPECT_EQ(frm->ImagenConexion(), 1);
}

TEST_F(ConexionTest, AnUnreachableSqlServerIsAFailedAttempt) {
    // FreeTDS under the name "SQL Server": nothing listens on this port.
    dialogos.servidores.push_back(DatosServidor{"127.0.0.1,1", "ventas", "sa", "s3creto-9"});
    frm->ToolButton4->click();
    EXPECT_EQ(frm->ImagenConexion(), 1);
    EXPECT_EQ(frm->PanelTexto(3), "No Pudo Conectar");
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

// The panel says only "No Pudo Conectar"; its tool tip and accessible description say why:
// the driver's reason, or why a file got no try at all. Never the password.
TEST_F(ConexionTest, AFailedConnectionSaysWhyInThePanelsTipAndDescription) {
    const QString vacio = Ruta("vacio.mdb");
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement. The result exists with zero bytes, so the reason given must be its content and
    // not a missing file.
    QFile(vacio).open(QIODevice::WriteOnly);
    QFile texto(Ruta("texto.db"));
    ASSERT_TRUE(texto.open(QIODevice::WriteOnly));
    texto.write("esto no es una base de datos\n");
    texto.close();
    // Each case carries its own action because the failures come by two roads, the server button
    // and the file dialog.
    struct Caso {
        std::function<void()> intentar;
        QString motivo;  // a part of what the tip says after "No Pudo Conectar"
    };
    const Caso casos[] = {
        {[&] {
             dialogos.servidores.push_back(DatosServidor{"127.0.0.1,1", "ventas", "sa", "s3creto-9"});
             frm->ToolButton4->click();
         },
         "[FreeTDS]"},
        {[&] { Conectar(Ruta("no-existe.mdb"), "s3creto-9"); },
         "No se encontró el archivo " + Ruta("no-existe.mdb")},
        {[&] { Conectar(Ruta("texto.db"), "s3creto-9"); }, "no es una base de datos de SQLite"},
        {[&] { Conectar(vacio, "s3creto-9"); }, "no es una base de datos de Access"},
    };
    // The cases share one window, so each attempt must also replace the reason left by the one
    // before it.
    for (const Caso& caso : casos) {
        caso.intentar();
        EXPECT_EQ(frm->ImagenConexion(), 1);
        EXPECT_EQ(frm->PanelTexto(3), "No Pudo Conectar");
        QLabel* panel = Panel(3);
        // The tip is reduced to its visible text before comparing, while the description is
        // compared as it stands; both have to carry the same heading and reason.
        for (const QString& dicho : {TextoVisto(panel->toolTip()), panel->accessibleDescription()}) {
            EXPECT_TRUE(dicho.startsWith("No Pudo Conectar\n")) << dicho.toStdString();
            EXPECT_TRUE(dicho.contains(caso.motivo)) << dicho.toStdString();
            // Every case passes "s3creto-9", and looking for just its beginning also catches a
            // password that was cut short in the message.
            EXPECT_FALSE(dicho.contains("s3creto")) << dicho.toStdString();
        }
    }
    // A connection that opens takes the reason away.
    const QString base = Ruta("bien.db");
    EjecutarEnSqlite(base, {"create table t (a integer)"});
    Conectar(base);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(Panel(3)->accessibleDescription(), "Conectado Correctamente");
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

TEST(TfrmPassTest, AliasModeAsksForTheAliasInThePasswordsPlace) {
    DialogosQt dialogos;
    QTimer::singleShot(0, [] {
        auto* frmPass = qobject_cast<TfrmPass*>(QApplication::activeModalWidget());
        ASSERT_TRUE(frmPass);
        EXPECT_EQ(frmPass->windowTitle(), "Password");
        EXPECT_EQ(frmPass->Label1->text(), "Alias: ");
        EXPECT_TRUE(frmPass->edtAlias->isVisible());
        EXPECT_FALSE(frmPass->EdtPass->isVisible());
        EXPECT_EQ(frmPass->focusWidget(), frmPass->edtAlias);
        // The alias field takes the exact place of the hidden password field, so the dialog keeps
        // its layout in both modes.
        EXPECT_EQ(frmPass->edtAlias->geometry(), frmPass->EdtPass->geometry());
        QTest::keyClicks(frmPass->edtAlias, " VENTAS ");
        QTest::keyClick(frmPass->edtAlias, Qt::Key_Return);
    });
    EXPECT_EQ(dialogos.PedirAlias(nullptr), " VENTAS ");  // taken as typed, blanks included
}

// Files that are no Access database, or copies of one cut short, fail like any other file:
// nothing is recorded as recent and no message box shows.
TEST_F(ConexionTest, AccessFilesThatAreNotWholeDoNotConnect) {
    const std::string nwind = FixtureAccess("nwind.mdb");
    if (nwind.empty()) GTEST_SKIP() << "../shared/fixtures/access is absent";
    // Read whole into memory, so that each damaged copy is a prefix of a real database with a
    // valid beginning.
    const QByteArray entero = LeerArchivo(QString::fromStdString(nwind));
    // The cuts go from nothing at all, through 1 << 20 = 1048576 bytes, to a file that lacks just
    // its final 4096. That last one has everything but its end, so looking at the start of the
    // file is not enough to reject it.
    const std::pair<QString, QByteArray> casos[] = {
        {"vacio.mdb", {}},
        {"cortado-1mb.mdb", entero.left(1 << 20)},
        {"sin-ultima-pagina.mdb", entero.left(entero.size() - 4096)},
        {"cortado.accdb",
         LeerArchivo(QString::fromStdString(FixtureAccess("ASampleDatabase.accdb"))).left(65536)},
    };
    for (const auto& [nombre, bytes] : casos) {
        QFile f(Ruta(nombre));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        Conectar(Ruta(nombre));
        EXPECT_EQ(frm->ImagenConexion(), 1) << nombre.toStdString();
        EXPECT_EQ(frm->PanelTexto(3), "No Pudo Conectar") << nombre.toStdString();
        EXPECT_FALSE(frm->conexion);
    }
    // One look after the loop covers all the cases, since any attempt that had been recorded would
    // have left the file behind.
    EXPECT_FALSE(QFile::exists(Ruta("TVRecientes.tvq")));
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

// ";", "{" and "}" are legal in Linux file names: SQLite and Access files named so open,
// answer queries and are recorded under their own names.
TEST_F(ConexionTest, FilesWhoseNamesHoldSemicolonsOrBracesOpen) {
    const std::string nwind = FixtureAccess("nwind.mdb");
    for (const char* caracter : {";", "{", "}"}) {
        // The blank after %1 also keeps the marker apart from the digits: "%12024" would be read
        // as marker %12. With ";" the name becomes "ventas; 2024.db".
        const QString sqlite = Ruta(QString("ventas%1 2024.db").arg(caracter));
        // Built under a plain name and renamed afterwards, so that making the database does not
        // depend on how the special character is quoted. The rename also frees plano.db for the
        // next pass, where creating table t again would otherwise fail.
        EjecutarEnSqlite(Ruta("plano.db"), {"create table t (a integer)", "insert into t values (1)",
                                            "insert into t values (2)"});
        ASSERT_TRUE(QFile::rename(Ruta("plano.db"), sqlite));
        QString access;
        if (!nwind.empty()) {
            access = Ruta(QString("neptuno%1.mdb").arg(caracter));
            ASSERT_TRUE(QFile::copy(QString::fromStdString(nwind), access));
        }
        // Both tuples must have the same type to form one list, so the Access entry is present
        // even without the fixture, with an empty path that the loop skips.
        for (const auto& [archivo, consulta, filas] :
             {std::tuple{sqlite, "select * from t", 2}, std::tuple{access, "select * from Customers", 91}}) {
            if (archivo.isEmpty()) continue;
            // The password holds special characters as well, so for Access both the path and the
            // password need quoting in the same string.
            Conectar(archivo, "cla;ve}");
            ASSERT_EQ(frm->ImagenConexion(), 2) << archivo.toStdString();
            Escribir(consulta);
            frm->btnBusca->click();
            EXPECT_EQ(frm->Resultados().rowCount(), filas) << archivo.toStdString();
            // The file just opened must be the first line of the list, written in UTF-8 with its
            // real name, not the quoted form used in the connection string.
            EXPECT_TRUE(LeerArchivo(Ruta("TVRecientes.tvq")).startsWith(archivo.toUtf8() + "\r\n"));
            frm->btnConn->click();
            EXPECT_EQ(frm->ImagenConexion(), 0);
        }
    }
    // Reported as skipped only after the SQLite files have been checked, so a run without the
    // fixture still tests that half and shows that the other was left out.
    if (nwind.empty())
        GTEST_SKIP() << "../shared/fixtures/access is absent: only the SQLite files were tried";
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}
