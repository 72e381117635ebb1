// The schema panel on a server's database, through the window: on PostgreSQL and MariaDB the
// tables, views and routines it shows, a table's columns and types against the server's own
// catalogue, the filter, a quoted name put into the editor and run, "Ver filas" and "Ver
// definición".
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "Servidores.h"
#include "app/Apoyo.h"
#include "app/ui/esquema/PanelEsquema.h"

using MotorServidor = servidores::Motor;

namespace {

// Runs one scenario per server along two paths: a direct session builds the objects and later
// reads the catalogue, while the window connects through its alias button and shows them in the
// panel. Each test starts from an emptied database. The panel and the queries it starts finish
// after the triggering call returns, so the test waits on conditions before it reads a model. The
// steps depend on order: connect, expand the table, filter, clear the filter, then use the
// actions.
class PanelServidor : public VentanaPrueba, public ::testing::WithParamInterface<const MotorServidor*> {
protected:
    std::optional<VariableDeEntorno> config;

    const MotorServidor& motor() const { return *GetParam(); }
    bool pg() const { return servidores::EsPostgres(motor()); }
    // The name is wrapped as it stands, without doubling quotes inside it, so it must not contain
    // the engine's own quote character.
    QString Citado(const QString& nombre) const { return pg() ? "\"" + nombre + "\"" : "`" + nombre + "`"; }

    void SetUp() override {
        VentanaPrueba::SetUp();
        servidores::VaciarBase(motor());
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));  // no stored alias password
        servidores::Sesion s(motor(), servidores::BaseDePrueba());
        // The three columns cover the cases compared later: a key, a NOT NULL text, and a nullable
        // number with precision and scale.
        s.Exec(
            "create table pnl_clientes (id integer primary key, nombre varchar(20) not null, "
            "importe numeric(10,2))");
        s.Exec("create index pnl_ix_nombre on pnl_clientes (nombre)");
        // The space and capitals make the name unusable without quotes.
        s.Exec("create table " + Citado("Pnl Datos").toStdString() + " (dato integer)");
        s.Exec("insert into " + Citado("Pnl Datos").toStdString() + " values (7)");
        s.Exec("create view pnl_v as select id, nombre from pnl_clientes where importe > 100");
        s.Exec(pg() ? "create function pnl_doble(x integer) returns integer language sql as 'select x * 2'"
                    : "create function pnl_doble(x integer) returns integer return x * 2");
        s.Exec("insert into pnl_clientes values (1, 'Ana', 10.50)");
    }
    void TearDown() override {
        config.reset();
        VentanaPrueba::TearDown();
    }

    PanelEsquema& Panel() { return *frm->Esquema(); }
    // ItemDe answers in the source model, while the tree shows the filter's proxy, so the index
    // has to be mapped. An unknown name, or one the filter hides, gives an invalid index.
    QModelIndex IndiceArbol(const QString& nombre) {
        QStandardItem* item = Panel().ItemDe(nombre);
        return item ? Panel().Filtrado().mapFromSource(item->index()) : QModelIndex();
    }
    // Returns the texts under the top-level folder whose text starts with the prefix and " (".
    // Sorting makes the result independent of the server's order; a missing folder and an empty
    // one both give an empty list.
    QStringList Carpeta(const QString& prefijo) {
        for (int i = 0; i < Panel().Modelo().rowCount(); ++i) {
            QStandardItem* c = Panel().Modelo().item(i);
            if (!c->text().startsWith(prefijo + " (")) continue;
            QStringList textos;
            for (int j = 0; j < c->rowCount(); ++j) textos.push_back(c->child(j)->text());
            textos.sort(Qt::CaseInsensitive);
            return textos;
        }
        return {};
    }
};

}  // namespace

TEST_P(PanelServidor, ObjectsColumnsFilterInsertRowsAndDefinition) {
    // The alias is queued before the click, which consumes it while connecting.
    dialogos.aliases.push_back(motor().dsn);
    frm->ToolButton6->click();
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    // Not reading is not enough by itself, since an empty model would also pass before any object
    // arrives.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Panel().Leyendo() && Panel().Modelo().rowCount() > 0; }, 20000));
    EXPECT_FALSE(frm->Esquema()->isHidden());

    EXPECT_EQ(Carpeta("Tablas"), (QStringList{"Pnl Datos", "pnl_clientes"}));
    EXPECT_EQ(Carpeta("Vistas"), QStringList{"pnl_v"});
    EXPECT_TRUE(Carpeta("Rutinas").contains("pnl_doble"));

    // The columns as the server's own catalogue describes them.
    servidores::Sesion s(motor(), servidores::BaseDePrueba());
    // Both queries return name, type and 1 or 0 for NOT NULL, in table order, so row i pairs with
    // child i. On PostgreSQL the conditions leave out system and dropped columns.
    const auto columnas = s.Filas(
        pg() ? "select a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull::int "
               "from pg_attribute a where a.attrelid = 'pnl_clientes'::regclass and a.attnum > 0 "
               "and not a.attisdropped order by a.attnum"
             : "select column_name, column_type, is_nullable = 'NO' from information_schema.columns "
               "where table_schema = database() and table_name = 'pnl_clientes' order by ordinal_position");
    Panel().Arbol()->expand(IndiceArbol("pnl_clientes"));
    QStandardItem* tabla = Panel().ItemDe("pnl_clientes");
    // Expanding starts the load. A single child does not count as loaded, and on a timeout its
    // text is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabla->rowCount() > 1; }, 20000))
        << (tabla->rowCount() ? tabla->child(0)->text().toStdString() : "");
    ASSERT_EQ(tabla->rowCount(), static_cast<int>(columnas.size()) + 1);  // the columns, then the indexes
    for (std::size_t i = 0; i < columnas.size(); ++i) {
        const auto& c = columnas[i];
        // On PostgreSQL, {"nombre", "character varying(20)", "1"} must read "nombre character
        // varying(20) NOT NULL".
        EXPECT_EQ(tabla->child(static_cast<int>(i))->text().toStdString(),
                  c[0] + " " + c[1] + (c[2] == "1" ? " NOT NULL" : ""));
    }
    EXPECT_EQ(tabla->child(2)->text(), pg() ? "importe numeric(10,2)" : "importe decimal(10,2)");
    EXPECT_TRUE(tabla->child(0)->font().bold());  // the key
    // With three columns, the index node is child 3.
    QStandardItem* indices = tabla->child(static_cast<int>(columnas.size()));
    bool hallado = false;
    for (int j = 0; j < indices->rowCount(); ++j)
        hallado |= indices->child(j)->text() == "pnl_ix_nombre (nombre)";
    EXPECT_TRUE(hallado);

    // The filter narrows; Enter puts the name in the engine's own quotes, and it runs.
    QTest::keyClicks(Panel().Filtro(), "datos");
    EXPECT_EQ(Panel().Filtrado().rowCount(Panel().Filtrado().index(0, 0)), 1);
    Escribir("select dato from ");
    // The name goes in at the cursor, so the cursor must stand after "from ".
    frm->memSQL->moveCursor(QTextCursor::End);
    Panel().Arbol()->setCurrentIndex(IndiceArbol("Pnl Datos"));
    QTest::keyClick(Panel().Arbol(), Qt::Key_Return);
    EXPECT_EQ(Editor(), "select dato from " + Citado("Pnl Datos"));
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "7");
    // While "datos" filters the tree, pnl_clientes has no valid proxy index to select below.
    Panel().Filtro()->clear();

    // "Ver filas" fills the list; the editor keeps its text.
    Escribir("mi texto");
    Panel().Arbol()->setCurrentIndex(IndiceArbol("pnl_clientes"));
    Panel().accionVerFilas->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frm->EnEjecucion(); }, 20000));
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 1), "Ana");
    EXPECT_EQ(Editor(), "mi texto");

    // "Ver definición": the server's own text of the view, in the cell viewer.
    Panel().Arbol()->setCurrentIndex(IndiceArbol("pnl_v"));
    Panel().accionVerDefinicion->trigger();
    QPlainTextEdit* texto = nullptr;
    // The viewer is a separate top-level window, so it is looked for by object name until a
    // visible one appears.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "visorCelda" && w->isVisible())
                    texto = w->findChild<QPlainTextEdit*>();
            return texto != nullptr;
        },
        20000));
    const QString definicion = texto->toPlainText();
    EXPECT_TRUE(definicion.contains(pg() ? "CREATE VIEW public.pnl_v AS" : "VIEW `pnl_v` AS"))
        << definicion.toStdString();
    // The 100 comes from the view's condition in SetUp, so the body is checked as well as the
    // heading.
    EXPECT_TRUE(definicion.contains("100")) << definicion.toStdString();
    texto->window()->close();
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

// The engine's nombre becomes the test's suffix, which GoogleTest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Servidores, PanelServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });
