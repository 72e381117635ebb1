// The schema panel on a SQLite database: the objects, columns and types it shows against
// SQLite's own catalogue, a table's indexes, the filter, a name put at the editor's cursor,
// "Ver filas", "Contar filas" and "Ver definición", a new read after a schema change, the
// emptying at disconnect, and F8 with its place in the settings file.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <map>
#include <set>

#include "Apoyo.h"
#include "ApoyoPanel.h"
#include "app/ui/esquema/PanelEsquema.h"
#include "settings/Funciones.h"

namespace {

// Rows of a query on a SQLite file, each as its values' texts.
std::vector<std::vector<std::string>> Filas(const QString& archivo, const std::string& sql) {
    return panel::FilasDeConsulta(comun::CadenaSqlite(archivo.toStdString()), sql);
}

}  // namespace

class EsquemaVentana : public VentanaPrueba {
protected:
    std::optional<VariableDeEntorno> config;
    QString base;

    void SetUp() override {
        // The panel's choices go to a settings file of the test's own.
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));
        VentanaPrueba::SetUp();
        base = Ruta("esquema.db");
        EjecutarEnSqlite(base, {"create table clientes (id integer primary key, nombre text not null, "
                                "importe numeric(10,2))",
                                "create index ix_clientes_nombre on clientes (nombre)",
                                "create table \"Mis Datos\" (dato text)",
                                "create view v_clientes as select id, nombre from clientes",
                                "create trigger tr_clientes after insert on clientes begin select 1; end",
                                "insert into clientes values (1, 'Ana', 10.5)",
                                "insert into clientes values (2, 'José', NULL)"});
    }
    void TearDown() override {
        VentanaPrueba::TearDown();
        config.reset();
    }

    PanelEsquema& Panel() { return *frm->Esquema(); }
    void ConectarYLeer() {
        Conectar(base);
        ASSERT_EQ(frm->ImagenConexion(), 2);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !Panel().Leyendo() && Panel().Modelo().rowCount() > 0; }, 10000));
    }
    // The texts of the visible rows under a folder (by the folder's text's first word).
    QStringList Visibles(const QString& carpeta) {
        FiltroEsquema& f = Panel().Filtrado();
        for (int i = 0; i < f.rowCount(); ++i) {
            const QModelIndex c = f.index(i, 0);
            if (!c.data().toString().startsWith(carpeta + " (")) continue;
            QStringList textos;
            for (int j = 0; j < f.rowCount(c); ++j) textos.push_back(f.index(j, 0, c).data().toString());
            return textos;
        }
        return {};
    }
    QModelIndex IndiceArbol(const QString& nombre) {
        QStandardItem* item = Panel().ItemDe(nombre);
        return item ? Panel().Filtrado().mapFromSource(item->index()) : QModelIndex();
    }
    // Expands a table and waits for its columns and indexes; the texts of what is under it.
    QStringList Detalle(const QString& nombre) {
        const QModelIndex i = IndiceArbol(nombre);
        EXPECT_TRUE(i.isValid()) << nombre.toStdString();
        if (!i.isValid()) return {};
        Panel().Arbol()->expand(i);
        QStandardItem* item = Panel().ItemDe(nombre);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return item->rowCount() > 0 && item->child(0)->text() != "Leyendo..."; }, 10000));
        QStringList textos;
        for (int j = 0; j < item->rowCount(); ++j) textos.push_back(item->child(j)->text());
        return textos;
    }
};

TEST_F(EsquemaVentana, ShowsTheObjectsColumnsAndIndexesOfTheCatalogue) {
    EXPECT_TRUE(frm->Esquema()->isHidden());  // nothing to show before a connection
    ConectarYLeer();
    EXPECT_FALSE(frm->Esquema()->isHidden());
    EXPECT_EQ(Panel().Arbol()->accessibleName(), "Esquema");
    EXPECT_EQ(Panel().Filtro()->accessibleName(), "Filtrar");

    // Each object under its kind's folder, as SQLite's own catalogue lists them.
    std::map<std::string, QStringList> porTipo;
    for (const auto& f : Filas(base,
                               "select type, name from sqlite_schema where type in "
                               "('table', 'view', 'trigger') and name not like 'sqlite_%' order by name"))
        porTipo[f[0]].push_back(QString::fromStdString(f[1]));
    const std::pair<const char*, const char*> carpetas[] = {
        {"Tablas", "table"}, {"Vistas", "view"}, {"Disparadores", "trigger"}};
    for (const auto& [carpeta, tipo] : carpetas) {
        QStringList vistos = Visibles(carpeta);
        vistos.sort();
        EXPECT_EQ(vistos, porTipo[tipo]) << carpeta;
    }
    EXPECT_TRUE(Visibles("Rutinas").isEmpty());  // SQLite has none: no folder

    // A table's columns with their types, NOT NULL and the key, as pragma table_xinfo says;
    // then its indexes.
    const QStringList detalle = Detalle("clientes");
    const auto columnas =
        Filas(base, "select name, type, \"notnull\", pk from pragma_table_xinfo('clientes')");
    ASSERT_EQ(detalle.size(), static_cast<qsizetype>(columnas.size()) + 1);
    QStandardItem* clientes = Panel().ItemDe("clientes");
    for (std::size_t i = 0; i < columnas.size(); ++i) {
        const auto& c = columnas[i];
        const QString esperado = QString::fromStdString(c[0] + " " + c[1]);
        EXPECT_TRUE(detalle[static_cast<qsizetype>(i)].startsWith(esperado)) << esperado.toStdString();
        if (c[2] == "1") {
            EXPECT_TRUE(detalle[static_cast<qsizetype>(i)].endsWith(" NOT NULL"));
        }
        QStandardItem* item = clientes->child(static_cast<int>(i));
        EXPECT_EQ(item->data(Qt::AccessibleTextRole).toString(), item->text());
        EXPECT_EQ(item->font().bold(), c[3] != "0") << c[0];
        EXPECT_EQ(item->data(Qt::AccessibleDescriptionRole).toString().isEmpty(), c[3] == "0") << c[0];
    }
    EXPECT_TRUE(detalle[1].endsWith(" NOT NULL"));
    EXPECT_EQ(detalle[2], "importe numeric(10,2)");
    QStandardItem* indices = clientes->child(static_cast<int>(columnas.size()));
    EXPECT_EQ(indices->text(), "Índices (1)");
    ASSERT_EQ(indices->rowCount(), 1);
    EXPECT_EQ(indices->child(0)->text(), "ix_clientes_nombre (nombre)");
    // A view's columns too.
    EXPECT_EQ(Detalle("v_clientes").size(), 2);
}

TEST_F(EsquemaVentana, TheFilterNarrowsTheObjectsAsTheUserTypes) {
    ConectarYLeer();
    struct Caso {
        const char* texto;
        QStringList tablas, vistas;
    };
    const Caso casos[] = {
        {"CLI", {"clientes"}, {"v_clientes"}},  // letter case ignored, anywhere in the name
        {"v_", {}, {"v_clientes"}},
        {"datos", {"Mis Datos"}, {}},
        {"zzz", {}, {}},
        {"", {"clientes", "Mis Datos"}, {"v_clientes"}},
    };
    for (const Caso& c : casos) {
        Panel().Filtro()->clear();
        QTest::keyClicks(Panel().Filtro(), c.texto);
        QStringList tablas = Visibles("Tablas");
        tablas.sort(Qt::CaseInsensitive);
        EXPECT_EQ(tablas, c.tablas) << c.texto;
        EXPECT_EQ(Visibles("Vistas"), c.vistas) << c.texto;
    }
    // Columns already read stay under a table that matches.
    Detalle("clientes");
    QTest::keyClicks(Panel().Filtro(), "client");
    EXPECT_EQ(Panel().Filtrado().rowCount(IndiceArbol("clientes")), 4);
    // Esc empties the filter.
    QTest::keyClick(Panel().Filtro(), Qt::Key_Escape);
    EXPECT_TRUE(Panel().Filtro()->text().isEmpty());
}

TEST_F(EsquemaVentana, EnterAndDoubleClickPutTheQuotedNameAtTheCursor) {
    frm->show();  // a double click needs the tree laid out on screen
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    ConectarYLeer();
    Escribir("select  from x");
    QTextCursor cursor = frm->memSQL->textCursor();
    cursor.setPosition(7);
    frm->memSQL->setTextCursor(cursor);

    Panel().Arbol()->setCurrentIndex(IndiceArbol("Mis Datos"));
    QTest::keyClick(Panel().Arbol(), Qt::Key_Return);
    EXPECT_EQ(Editor(), "select \"Mis Datos\" from x");  // a name with a blank needs quotes

    Detalle("clientes");
    const QModelIndex importe = Panel().Filtrado().index(2, 0, IndiceArbol("clientes"));
    ASSERT_EQ(importe.data().toString(), "importe numeric(10,2)");
    Panel().Arbol()->scrollTo(importe);
    const QRect donde = Panel().Arbol()->visualRect(importe);
    QTest::mouseClick(Panel().Arbol()->viewport(), Qt::LeftButton, {}, donde.center());
    QTest::mouseDClick(Panel().Arbol()->viewport(), Qt::LeftButton, {}, donde.center());
    EXPECT_EQ(Editor(), "select \"Mis Datos\"importe from x");  // a plain name as it is
}

TEST_F(EsquemaVentana, ViewRowsCountRowsAndViewDefinitionFromTheMenu) {
    ConectarYLeer();
    Escribir("texto del usuario");
    for (QAction* a : {Panel().accionVerFilas, Panel().accionContarFilas, Panel().accionCopiarNombre,
                       Panel().accionVerDefinicion, frm->accionEsquema})
        EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();

    Panel().Arbol()->setCurrentIndex(IndiceArbol("clientes"));
    Panel().accionVerFilas->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frm->EnEjecucion(); }, 10000));
    EXPECT_EQ(Encabezados(),
              (std::vector<std::string>{"ID", "NOMBRE", "IMPORTE"}));  // as the list writes them
    ASSERT_EQ(frm->Resultados().Tabla().RowCount(), 2u);
    EXPECT_EQ(Celda(1, 1), "José");
    EXPECT_EQ(frm->PanelTexto(2), "2 filas");
    EXPECT_EQ(Editor(), "texto del usuario");  // the editor keeps what was typed

    Panel().Arbol()->setCurrentIndex(IndiceArbol("Mis Datos"));
    Panel().accionContarFilas->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frm->EnEjecucion(); }, 10000));
    ASSERT_EQ(frm->Resultados().Tabla().RowCount(), 1u);
    EXPECT_EQ(Celda(0, 0), "0");

    // The definition SQLite keeps, in the cell viewer.
    const std::string guardada = Filas(base, "select sql from sqlite_schema where name = 'v_clientes'")[0][0];
    Panel().Arbol()->setCurrentIndex(IndiceArbol("v_clientes"));
    Panel().accionVerDefinicion->trigger();
    QPlainTextEdit* texto = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "visorCelda" && w->isVisible())
                    texto = w->findChild<QPlainTextEdit*>("textoCelda");
            return texto != nullptr;
        },
        10000));
    EXPECT_EQ(texto->toPlainText().toStdString(), guardada + ";");
    texto->window()->close();
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

TEST_F(EsquemaVentana, ReadAgainAfterASchemaChangeAndEmptiedAtDisconnect) {
    ConectarYLeer();
    Escribir("create table nueva (x integer)");
    frm->btnExec->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Panel().ItemDe("nueva") != nullptr; }, 10000));
    EXPECT_EQ(Visibles("Tablas").size(), 3);

    frm->btnConn->click();  // disconnects
    ASSERT_EQ(frm->ImagenConexion(), 0);
    EXPECT_EQ(Panel().Modelo().rowCount(), 0);
    EXPECT_TRUE(frm->Esquema()->isHidden());
}

TEST_F(EsquemaVentana, F8HidesAndShowsThePanelAndTheChoiceIsKept) {
    ConectarYLeer();
    frm->accionEsquema->trigger();
    EXPECT_TRUE(frm->Esquema()->isHidden());
    EXPECT_EQ(LeerIni({}, "ESQUEMA", "VISIBLE"), "0");
    frm->btnConn->click();
    Conectar(base);
    EXPECT_TRUE(frm->Esquema()->isHidden());  // hidden by the user: stays hidden

    // A new window takes the choice from the settings file.
    TfrmMain otra;
    EXPECT_FALSE(otra.EsquemaElegido());
    frm->accionEsquema->trigger();
    EXPECT_FALSE(frm->Esquema()->isHidden());
    EXPECT_EQ(LeerIni({}, "ESQUEMA", "VISIBLE"), "1");
}

// A big catalogue goes into the tree by parts, over several turns of the event loop (here a
// few objects a turn): whatever the user does between two parts, the tree ends whole and right.
TEST_F(EsquemaVentana, AFillByPartsEndsWholeWhateverTheUserDoesMeanwhile) {
    std::vector<std::string> sentencias{"begin"};
    for (int i = 0; i < 40; ++i)
        sentencias.push_back("create table t" + std::to_string(100 + i) + " (x integer)");
    sentencias.push_back("commit");
    EjecutarEnSqlite(base, sentencias);
    Panel().SetObjetosPorVuelta(7);
    const auto Tablas = [&] {
        QStringList nombres;
        for (const auto& f : Filas(base, "select name from sqlite_schema where type = 'table'"))
            nombres.push_back(QString::fromStdString(f[0]));
        nombres.sort(Qt::CaseInsensitive);
        return nombres;
    };
    // Runs `entretanto` at the turn after the first part came in; whether the fill was then
    // halfway.
    const auto Conectando = [&](std::function<void()> entretanto) {
        bool enMedio = false, visto = false;
        const auto conexion = QObject::connect(
            &Panel().Modelo(), &QAbstractItemModel::rowsInserted, frm.get(),
            [&](const QModelIndex& padre, int, int) {
                if (visto || !padre.isValid()) return;
                visto = true;
                QTimer::singleShot(0, frm.get(), [&] {
                    enMedio = Panel().Leyendo() && Panel().Modelo().item(0)->rowCount() < Tablas().size();
                    entretanto();
                });
            });
        Conectar(base);
        EXPECT_EQ(frm->ImagenConexion(), 2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return visto && !Panel().Leyendo(); }, 10000));
        QObject::disconnect(conexion);
        return enMedio;
    };
    struct Caso {
        const char* que;
        std::function<void()> entretanto;
        std::function<QStringList(const QStringList&)> vistas;  // of the catalogue's tables
    };
    const auto todas = [](const QStringList& t) { return t; };
    const Caso casos[] = {
        {"nothing", [] {}, todas},
        {"a filter typed", [&] { QTest::keyClicks(Panel().Filtro(), "T12"); },
         [](const QStringList& t) { return t.filter("t12"); }},
        {"a table made",
         [&] {
             Escribir("create table nueva (x integer)");
             frm->btnExec->click();
         },
         todas},
    };
    for (const Caso& c : casos) {
        EXPECT_TRUE(Conectando(c.entretanto)) << c.que;
        QStringList vistas = Visibles("Tablas");
        vistas.sort(Qt::CaseInsensitive);
        EXPECT_EQ(vistas.join(' ').toStdString(), c.vistas(Tablas()).join(' ').toStdString()) << c.que;
        EXPECT_TRUE(Panel().Arbol()->isExpanded(Panel().Filtrado().index(0, 0)))
            << c.que;  // the tables' folder
        EXPECT_EQ(Panel().Modelo().item(0)->text(), QString("Tablas (%1)").arg(Tablas().size())) << c.que;
        Panel().Filtro()->clear();
        frm->btnConn->click();
        ASSERT_EQ(frm->ImagenConexion(), 0);
    }

    // A disconnection halfway leaves the tree empty, and nothing comes into it afterwards.
    EXPECT_TRUE(Conectando([&] { frm->btnConn->click(); }));
    EXPECT_EQ(frm->ImagenConexion(), 0);
    QTest::qWait(200);
    EXPECT_EQ(Panel().Modelo().rowCount(), 0);
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}
