// Name completion in the editor: which names are offered where (aliases resolved, quoted
// names), on a provider of names standing in for the catalogue; the list that Ctrl+Space and
// a "." open and that Enter takes a name from; and the names read from an open database's
// catalogue (SQLite, Access) as the window keeps them.
#include <QAbstractItemView>
#include <QAccessible>
#include <QCompleter>
#include <QTest>
#include <QToolButton>

#include "Apoyo.h"
#include "NombresOfrecidos.h"
#include "app/ui/completar/Completador.h"
#include "app/ui/completar/NombresCatalogo.h"
#include "app/ui/editor/EditorSql.h"

namespace {

class ProveedorDePrueba : public ProveedorNombres {
public:
    QStringList Tablas() override { return {"clientes", "ventas", "Mis Datos"}; }
    QStringList Columnas(const QString& tabla) override {
        ++preguntas;
        if (tabla.compare("clientes", Qt::CaseInsensitive) == 0) return {"id", "nombre", "alta"};
        if (tabla.compare("ventas", Qt::CaseInsensitive) == 0) return {"id", "cliente_id", "total"};
        if (tabla == "Mis Datos") return {"dato"};
        return {};
    }
    int preguntas = 0;
};

// The names offered with the cursor at the "|" of `texto`.
QStringList Ofrecidos(const QString& texto) {
    ProveedorDePrueba p;
    QString t = texto;
    const int cursor = static_cast<int>(t.indexOf(u'|'));
    t.remove(cursor, 1);
    return Candidatos(p, t, ContextoEn(t, cursor));
}

}  // namespace

TEST(Completar, NamesOfferedByWhereTheCursorIs) {
    struct Caso {
        const char* texto;
        QStringList esperados;
    };
    const Caso casos[] = {
        {"select * from cl|", {"clientes"}},
        {"select * from |", {"clientes", "Mis Datos", "ventas"}},
        // After "x." the columns of the table x names, through its alias.
        {"select v.| from ventas v", {"cliente_id", "id", "total"}},
        {"select c.n| from clientes as c join ventas v on v.cliente_id = c.id", {"nombre"}},
        {"select v.t| from clientes c join ventas v on v.cliente_id = c.id", {"total"}},
        {"select clientes.| from clientes", {"alta", "id", "nombre"}},
        {"select \"Mis Datos\".| from \"Mis Datos\"", {"dato"}},
        {"select m.| from \"Mis Datos\" m", {"dato"}},
        {"select x.| from clientes c", {}},  // no such table or alias
        // Without a qualifier: the tables and the columns of the tables the statement names.
        {"select a| from clientes where", {"alta"}},
        {"update ventas set to| = 1", {"total"}},
        {"SELECT N| FROM CLIENTES", {"nombre"}},
    };
    for (const Caso& c : casos) EXPECT_EQ(Ofrecidos(c.texto), c.esperados) << c.texto;
}

TEST_F(VentanaPrueba, CtrlSpaceAndADotOfferNamesAndEnterTakesOne) {
    ProveedorDePrueba proveedor;
    auto* editor = static_cast<EditorSql*>(frm->memSQL);
    QCompleter* lista = editor->Completar().Lista();

    // Without a provider nothing is offered.
    Escribir("select * from cl");
    frm->memSQL->moveCursor(QTextCursor::End);
    QTest::keyClick(frm->memSQL, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(lista->popup()->isVisible());

    frm->SetProveedorNombres(&proveedor);
    QTest::keyClick(frm->memSQL, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(lista->popup()->isVisible());
    EXPECT_EQ(lista->completionModel()->rowCount(), 1);
    QTest::keyClick(lista->popup(), Qt::Key_Return);
    EXPECT_EQ(Editor(), "select * from clientes");

    // A "." after an alias offers the table's columns; typing narrows the list.
    Escribir(" from ventas v");
    frm->memSQL->moveCursor(QTextCursor::Start);
    QTest::keyClicks(frm->memSQL, "select v");
    QTest::keyClick(frm->memSQL, Qt::Key_Period, Qt::NoModifier);
    ASSERT_TRUE(lista->popup()->isVisible());
    EXPECT_EQ(lista->completionModel()->rowCount(), 3);
    QTest::keyClick(frm->memSQL, Qt::Key_T);
    EXPECT_EQ(lista->completionModel()->rowCount(), 1);
    QTest::keyClick(lista->popup(), Qt::Key_Return);
    EXPECT_EQ(Editor(), "select v.total from ventas v");

    // A name that is not a plain word goes in quoted.
    Escribir("select * from Mis");
    frm->memSQL->moveCursor(QTextCursor::End);
    QTest::keyClick(frm->memSQL, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(lista->popup()->isVisible());
    QTest::keyClick(lista->popup(), Qt::Key_Return);
    EXPECT_EQ(Editor(), "select * from \"Mis Datos\"");
    frm->SetProveedorNombres(nullptr);
}

TEST(Completar, PrefixLookupOverSortedNames) {
    const IndiceNombres indice({"Zeta", "alfa", "Alfa2", "beta", "alfa", "Árbol", "al_b"});
    struct Caso {
        const char* prefijo;
        QStringList esperados;
    };
    const Caso casos[] = {
        {"", {"al_b", "alfa", "Alfa2", "beta", "Zeta", "Árbol"}},
        {"AL", {"al_b", "alfa", "Alfa2"}},
        {"alfa", {"alfa", "Alfa2"}},
        {"alfa2x", {}},
        {"z", {"Zeta"}},
        {"á", {"Árbol"}},
        {"c", {}},
        {"zz", {}},
    };
    for (const Caso& c : casos) EXPECT_EQ(indice.QueEmpiezan(c.prefijo), c.esperados) << c.prefijo;
}

TEST(Completar, NamesWrittenAsEachEngineReadsThem) {
    struct Caso {
        const char* motor;
        const char* nombre;
        const char* escrito;
    };
    const Caso casos[] = {
        {"PostgreSQL", "clientes", "clientes"},
        {"PostgreSQL", "Clientes", "\"Clientes\""},  // unquoted it would be read as clientes
        {"PostgreSQL", "Mis Datos", "\"Mis Datos\""},
        {"PostgreSQL", "a\"b", "\"a\"\"b\""},
        {"MariaDB", "Clientes", "Clientes"},
        {"MariaDB", "Mis Datos", "`Mis Datos`"},  // "..." would be a string there
        {"MariaDB", "a`b", "`a``b`"},
        {"Firebird", "CLIENTES", "CLIENTES"},
        {"Firebird", "clientes", "\"clientes\""},
        {"SQLite", "Clientes", "Clientes"},
        {"SQLite", "1a", "\"1a\""},
        {"ACCESS", "Order Details", "[Order Details]"},
        {"MDBTOOLS", "Order Details", "[Order Details]"},  // the Access driver here
        {"", "Mis Datos", "\"Mis Datos\""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(NombreEscrito(c.nombre, ReglasDeMotor(c.motor)), c.escrito) << c.motor << " " << c.nombre;
}

TEST(Completar, StatementsThatChangeTheSchema) {
    struct Caso {
        const char* sql;
        bool cambia;
    };
    const Caso casos[] = {
        {"select * from clientes", false},
        {"insert into t values (1); update t set a = 2", false},
        {"CREATE TABLE t (a int)", true},
        {"select 1;\nalter table t add b int", true},
        {"drop view v", true},
        {"rename table a to b", true},
        {"do $$ begin execute 'create table x (a int)'; end $$", true},
        {"attach database 'x.db' as x", true},
        {"use otra", true},
        {"select created, dropped, user_alter from t", false},  // words that only contain one
    };
    for (const Caso& c : casos) EXPECT_EQ(CambiaEsquema(c.sql), c.cambia) << c.sql;
}

TEST(Completar, AReadThatFailsOffersNothingAndSaysNothing) {
    InterfazPrueba registro;
    interfaz::Manejador* previo = interfaz::Instalar(&registro);
    QTemporaryDir carpeta;
    const QString base = carpeta.filePath("cerrada.db");
    EjecutarEnSqlite(base, {"create table clientes (id integer)"});
    ado::TADOConnection conexion;
    conexion.SetConnectionString("Driver={SQLite3};Database=" + base.toStdString() + ";");
    conexion.Open();
    const ado::Catalog catalogo = conexion.GetCatalog();
    conexion.Close();

    for (const ado::Catalog& c : {catalogo, ado::Catalog()}) {
        NombresCatalogo nombres;
        nombres.Leer(c);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !nombres.LeyendoTablas(); }, 10000));
        EXPECT_TRUE(nombres.Tablas().isEmpty());
        EXPECT_TRUE(nombres.Columnas("clientes").isEmpty());
        QTest::qWait(50);
        EXPECT_TRUE(nombres.Columnas("clientes").isEmpty());
    }
    EXPECT_TRUE(registro.mensajes.empty());
    interfaz::Instalar(previo);
}

using CompletarVentana = VentanaPrueba;

TEST_F(CompletarVentana, NamesComeFromTheOpenDatabaseAndFollowItsSchema) {
    const QString base = Ruta("nombres.db");
    EjecutarEnSqlite(base, {"create table clientes (id integer, nombre text, alta text)",
                            "create table \"Mis Datos\" (dato text)",
                            "create view vista_clientes as select nombre from clientes"});
    Conectar(base);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    ASSERT_TRUE(nombres::TablasLeidas(*frm));
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select * from cl|"), QStringList{"clientes"});
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select * from |"),
              (QStringList{"clientes", "Mis Datos", "vista_clientes"}));
    // Columns are read when first asked for; the list opens when they arrive.
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select c| from clientes c", true),
              (QStringList{"alta", "id", "nombre"}));
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select m| from \"Mis Datos\" m", true), QStringList{"dato"});
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select * from Mis|"), QStringList{"Mis Datos"});
    EXPECT_EQ(nombres::Elegir(*frm, "Mis Datos"), "select * from \"Mis Datos\"");

    // A script run with a key that changes the schema: the names are read again.
    Escribir("create table nueva (x integer);\nalter table clientes add column extra text");
    QTest::keyClick(frm->memSQL, Qt::Key_F5);
    ASSERT_EQ(frm->PanelTexto(2), "2 sentencias, 0 con error") << frm->PanelTexto(2).toStdString();
    ASSERT_TRUE(nombres::TablasLeidas(*frm));
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select * from nu|"), QStringList{"nueva"});
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select c| from clientes c", true),
              (QStringList{"alta", "extra", "id", "nombre"}));
    // And through the execute button.
    Escribir("drop table nueva");
    frm->btnExec->click();
    ASSERT_TRUE(nombres::TablasLeidas(*frm));
    EXPECT_TRUE(nombres::Ofrecidos(*frm, "select * from nu|", false, 300).isEmpty());

    // Disconnected: nothing from the database.
    frm->btnConn->click();
    ASSERT_EQ(frm->ImagenConexion(), 0);
    EXPECT_TRUE(nombres::Ofrecidos(*frm, "select * from cl|", false, 300).isEmpty());
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

TEST_F(CompletarVentana, AnEarlierConnectionsNamesNeverLandInTheNextOnes) {
    const QString a = Ruta("a.db"), b = Ruta("b.db");
    EjecutarEnSqlite(a, {"create table tabla_a (x integer)"});
    EjecutarEnSqlite(b, {"create table tabla_b (y integer)"});
    Conectar(a);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    // Each list that arrives, from here on.
    std::vector<QStringList> llegadas;
    QObject::connect(frm->Nombres(), &NombresCatalogo::llegaron, frm.get(),
                     [&] { llegadas.push_back(frm->Nombres()->Tablas()); });
    // Disconnected and connected again at once, with a's read still under way or its
    // result not yet taken.
    frm->btnConn->click();
    ASSERT_EQ(frm->ImagenConexion(), 0);
    Conectar(b);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    ASSERT_TRUE(nombres::TablasLeidas(*frm));
    QTest::qWait(100);
    ASSERT_FALSE(llegadas.empty());
    for (const QStringList& l : llegadas) EXPECT_FALSE(l.contains("tabla_a")) << l.join(",").toStdString();
    EXPECT_EQ(frm->Nombres()->Tablas(), QStringList{"tabla_b"});
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select * from tabla_|"), QStringList{"tabla_b"});
}

TEST_F(CompletarVentana, AccessNamesInBracketsAndReadsThatWaitForTheRuns) {
    const std::string nwind = FixtureAccess("nwind.mdb");
    if (nwind.empty()) GTEST_SKIP() << "../shared/fixtures/access is absent";
    const QString copia = Ruta("nwind.mdb");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(nwind), copia));
    Conectar(copia);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    ASSERT_TRUE(nombres::TablasLeidas(*frm));
    EXPECT_TRUE(nombres::Ofrecidos(*frm, "select * from Cust|").contains("Customers"));
    const QStringList columnas = nombres::Ofrecidos(*frm, "select o| from [Order Details] o", true);
    EXPECT_TRUE(columnas.contains("OrderID") && columnas.contains("ProductID"))
        << columnas.join(",").toStdString();
    ASSERT_TRUE(nombres::Ofrecidos(*frm, "select * from Order|").contains("Order Details"));
    EXPECT_EQ(nombres::Elegir(*frm, "Order Details"), "select * from [Order Details]");
    frm->btnBusca->click();
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    const int filas = frm->Resultados().rowCount();
    EXPECT_GT(filas, 2000);

    // Catalogue reads asked for while statements run: the driver cannot serve both at once,
    // so each waits for its turn, and every run reads the same rows.
    for (int vuelta = 0; vuelta < 6; ++vuelta) {
        frm->Nombres()->Releer();
        for (const QString& t : frm->Nombres()->Tablas()) frm->Nombres()->Columnas(t);
        Escribir("select * from [Order Details]");
        frm->btnBusca->click();
        ASSERT_TRUE(interfazPrueba.mensajes.empty()) << interfazPrueba.mensajes.front();
        ASSERT_EQ(frm->Resultados().rowCount(), filas) << vuelta;
    }
    ASSERT_TRUE(nombres::TablasLeidas(*frm));
    EXPECT_TRUE(nombres::Ofrecidos(*frm, "select * from Cust|").contains("Customers"));
}

namespace {

// The lists among the application's accessible children, as a screen reader walks them.
std::vector<QAccessibleInterface*> ListasAccesibles() {
    std::vector<QAccessibleInterface*> listas;
    QAccessibleInterface* aplicacion = QAccessible::queryAccessibleInterface(qApp);
    if (!aplicacion) return listas;
    for (int i = 0; i < aplicacion->childCount(); ++i) {
        QAccessibleInterface* ventana = aplicacion->child(i);
        if (ventana && ventana->role() == QAccessible::List && !ventana->state().invisible)
            listas.push_back(ventana);
    }
    return listas;
}

}  // namespace

// While the completion list is open, the application shows screen readers a list whose items
// are the names offered, the one the list stands on selected and focused; closed, it is gone.
TEST_F(VentanaPrueba, TheCompletionListIsAListOfNamesForScreenReaders) {
    ProveedorDePrueba proveedor;
    frm->SetProveedorNombres(&proveedor);
    frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    QCompleter* lista = static_cast<EditorSql*>(frm->memSQL)->Completar().Lista();
    EXPECT_TRUE(ListasAccesibles().empty());

    Escribir("select  from ventas");
    QTextCursor c = frm->memSQL->textCursor();
    c.setPosition(7);
    frm->memSQL->setTextCursor(c);
    QTest::keyClick(frm->memSQL, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(lista->popup()->isVisible());

    const std::vector<QAccessibleInterface*> listas = ListasAccesibles();
    ASSERT_EQ(listas.size(), 1u) << "the open list is not among the application's windows";
    QAccessibleInterface* accesible = listas[0];
    EXPECT_EQ(accesible->text(QAccessible::Name), "Nombres");
    const QStringList esperados{"cliente_id", "clientes", "id", "Mis Datos", "total", "ventas"};
    ASSERT_EQ(accesible->childCount(), esperados.size());
    // Which names a screen reader finds selected and focused.
    const auto actuales = [&] {
        QStringList nombres;
        for (int i = 0; i < accesible->childCount(); ++i) {
            QAccessibleInterface* item = accesible->child(i);
            EXPECT_EQ(item->role(), QAccessible::ListItem);
            EXPECT_EQ(item->text(QAccessible::Name), esperados[i]);
            if (item->state().selected && item->state().focused) nombres << item->text(QAccessible::Name);
        }
        return nombres;
    };
    EXPECT_EQ(actuales(), QStringList{"cliente_id"});
    QTest::keyClick(lista->popup(), Qt::Key_Down);
    QTest::keyClick(lista->popup(), Qt::Key_Down);
    EXPECT_EQ(actuales(), QStringList{"id"});

    QTest::keyClick(lista->popup(), Qt::Key_Escape);
    EXPECT_FALSE(lista->popup()->isVisible());
    EXPECT_TRUE(ListasAccesibles().empty());
    EXPECT_EQ(Editor(), "select  from ventas");
}
