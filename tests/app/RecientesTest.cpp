/*
 * Checks the list of recent connections in its three forms: the file at RutaRecientes(),
 * listaRecientes in memory and the menu of the recientes button. Each test makes small SQLite
 * databases and connects to them through the window, then looks at what was recorded, shown or
 * reported. A connection that opens puts its entry at the head of the file; cargarRecientes()
 * reads the file into the list and the menu, so tests that inspect the menu call it first.
 */
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "Apoyo.h"

using RecientesTest = VentanaPrueba;

namespace {
// Splits on CRLF alone, so a bare "\n" would stay inside an entry and fail the comparison. The
// empty piece after the final CRLF is dropped, while empty lines in between are kept as entries;
// an empty file gives an empty list.
QStringList Lineas(const QByteArray& bytes) {
    QStringList lineas = QString::fromUtf8(bytes).split("\r\n");
    if (!lineas.isEmpty() && lineas.back().isEmpty()) lineas.removeLast();
    return lineas;
}
}  // namespace

TEST_F(RecientesTest, ConnectionsAreRecordedNewestFirstFiveAtMost) {
    std::vector<QString> bases;
    // Six databases for five places, so the last connection has to push out b0.db.
    for (int i = 0; i < 6; ++i) {
        bases.push_back(Ruta(QString("b%1.db").arg(i)));
        EjecutarEnSqlite(bases.back(), {"create table t (a integer)"});
    }
    Conectar(bases[0]);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(Lineas(LeerArchivo(frm->RutaRecientes())), QStringList{bases[0]});
    for (int i = 1; i < 6; ++i) {
        frm->btnConn->click();  // disconnect
        Conectar(bases[i]);
    }
    EXPECT_EQ(Lineas(LeerArchivo(frm->RutaRecientes())),
              (QStringList{bases[5], bases[4], bases[3], bases[2], bases[1]}));

    // The same database again stands twice; a failed attempt records nothing.
    frm->btnConn->click();
    Conectar(bases[5]);
    frm->btnConn->click();
    Conectar(Ruta("no-existe.db"));
    // The repeated b5.db takes a place of its own and pushes out b1.db.
    EXPECT_EQ(Lineas(LeerArchivo(frm->RutaRecientes())),
              (QStringList{bases[5], bases[5], bases[4], bases[3], bases[2]}));
}

TEST_F(RecientesTest, AHandEditedFileIsReadWholeAndTheMenuShowsFive) {
    QFile archivo(frm->RutaRecientes());
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write(
        "/a/1.mdb\r\n\r\n/a/3.mdb\n/a/4.mdb\r\n/a/Ventas & "
        "Compras.mdb\r\n/a/6.mdb\r\n/a/7.mdb\r\n/a/8.mdb\r\n");
    archivo.close();
    // Loading again must replace the entries, not add to them: three loads still give 8, not 24.
    for (int vez = 0; vez < 3; ++vez) frm->cargarRecientes();
    EXPECT_EQ(frm->listaRecientes.size(), 8);
    const auto items = frm->recientes->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "/a/1.mdb");
    EXPECT_EQ(items[1]->text(), "");  // an empty line is an entry with an empty caption
    // A menu shows "&" as the mark of a shortcut letter unless doubled.
    EXPECT_EQ(items[4]->text(), "/a/Ventas && Compras.mdb");
    // The path to open comes from the action's data, since the caption has its "&" doubled.
    EXPECT_EQ(items[4]->data().toString(), "/a/Ventas & Compras.mdb");

    const QString base = Ruta("nueva.db");
    EjecutarEnSqlite(base, {"create table t (a integer)"});
    Conectar(base);
    // Recording rewrites the file with the new entry and the first four old ones. The bare "\n"
    // after /a/3.mdb has become CRLF, or Lineas would return it joined to /a/4.mdb.
    EXPECT_EQ(Lineas(LeerArchivo(frm->RutaRecientes())),
              (QStringList{base, "/a/1.mdb", "", "/a/3.mdb", "/a/4.mdb"}));
}

TEST_F(RecientesTest, AServerStringIsRecordedWithoutItsPassword) {
    const QString base = Ruta("srv.db");
    EjecutarEnSqlite(base, {"create table t (a integer)"});
    const std::string cadena = "Driver={SQLite3};Database=" + base.toStdString() +
                               ";Uid=ana;Pwd=s3creto;Language=us_english;AutoTranslate=No;";
    frm->ConectarBase(cadena, cadena);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    const QByteArray contenido = LeerArchivo(frm->RutaRecientes());
    // The whole file is compared: the Pwd key stays with nothing after it, and the other keys keep
    // their text and order.
    EXPECT_EQ(contenido,
              QByteArray::fromStdString("Driver={SQLite3};Database=" + base.toStdString() +
                                        ";Uid=ana;Pwd=;Language=us_english;AutoTranslate=No;\r\n"));
    EXPECT_FALSE(contenido.contains("s3creto"));
    EXPECT_FALSE(frm->listaRecientes.join("").contains("s3creto"));

    // A file path that merely holds "Pwd=" is recorded as it is.
    frm->agregarReciente("/datos/Pwd=2024/a.mdb");
    EXPECT_EQ(frm->listaRecientes.first(), "/datos/Pwd=2024/a.mdb");
}

TEST_F(RecientesTest, AnUnwritableListIsReportedAndTheConnectionStaysOpen) {
    const QString base = Ruta("x.db");
    EjecutarEnSqlite(base, {"create table t (a integer)"});
    // Only the list's folder is missing; x.db lies elsewhere and can still be opened.
    frm->SetCarpetaPrograma(Ruta("no/existe"));
    Conectar(base);
    EXPECT_EQ(frm->ImagenConexion(), 2);
    EXPECT_EQ(frm->PanelTexto(3), "Conectado Correctamente");
    EXPECT_EQ(frm->windowTitle(), "Trevanta");  // the title step is skipped
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_NE(interfazPrueba.mensajes[0].find("recientes"), std::string::npos);
}

TEST_F(RecientesTest, ChoosingAnEntryOpensThatDatabase) {
    const QString a = Ruta("a.db"), b = Ruta("b.db");
    EjecutarEnSqlite(a, {"create table ta (x integer)"});
    EjecutarEnSqlite(b, {"create table tb (y integer)"});
    Conectar(a);
    frm->btnConn->click();
    Conectar(b);
    frm->cargarRecientes();
    const auto items = frm->recientes->actions();
    ASSERT_EQ(items.size(), 2);
    dialogos.passwords.push_back("");
    // The newest entry comes first, so b.db is item 0 and a.db item 1.
    items[1]->trigger();  // a.db, while b.db is open: b is closed first
    ASSERT_EQ(frm->ImagenConexion(), 2);
    // Table ta exists only in a.db, so a select without messages proves which database is open.
    Escribir("select * from ta");
    frm->btnBusca->click();
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"X"}));
}
