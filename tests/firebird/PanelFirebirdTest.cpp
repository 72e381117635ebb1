// The schema panel on a Firebird database, through the window: the tables, views, routines,
// generators and triggers it shows and a table's columns, types, NOT NULL and key against
// the RDB$ tables themselves, the filter, a name put at the cursor in Firebird's quotes and
// run, "Ver filas", and "Ver definición" from the sources the server keeps.
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/Apoyo.h"
#include "app/ApoyoPanel.h"
#include "firebird/FirebirdDb.h"

namespace {

// The rows of a query on the database, each as its values' texts.
std::vector<std::vector<std::string>> Filas(const std::string& archivo, const std::string& sql) {
    return panel::FilasDeConsulta(fbtest::GdbString(archivo, fbtest::SysdbaPassword()), sql);
}

// The first value of each row, sorted, as the panel's folders list them.
QStringList Nombres(const std::vector<std::vector<std::string>>& filas) {
    QStringList nombres;
    for (const auto& f : filas) nombres.push_back(QString::fromStdString(f[0]));
    nombres.sort();
    return nombres;
}

// Each column of the table as declared, and the type the panel must say of it.
struct Columna {
    const char* nombre;
    const char* declarada;
    const char* vista;
};
const Columna kColumnas[] = {
    {"ID", "integer not null", "INTEGER"},
    {"LINEA", "smallint not null", "SMALLINT"},
    {"IMPORTE", "numeric(10,2)", "NUMERIC(10,2)"},
    {"TOTAL", "decimal(18,4)", "DECIMAL(18,4)"},
    {"CORTO", "numeric(4,1)", "NUMERIC(4,1)"},
    {"NOTA", "varchar(40) not null", "VARCHAR(40)"},
    {"CODIGO", "char(3)", "CHAR(3)"},
    {"ALTA", "date", "DATE"},
    {"HORA", "time", "TIME"},
    {"MOMENTO", "timestamp", "TIMESTAMP"},
    {"GRANDE", "bigint", "BIGINT"},
    {"DOBLE", "double precision", "DOUBLE PRECISION"},
    {"PESO", "float", "FLOAT"},
    {"ACTIVO", "boolean", "BOOLEAN"},
    {"TEXTO", "blob sub_type text", "BLOB SUB_TYPE TEXT"},
    {"DATOS", "blob", "BLOB"},
};

}  // namespace

class PanelFirebird : public VentanaPrueba {
protected:
    std::optional<VariableDeEntorno> config;
    void SetUp() override {
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));  // the panel's choices stay the test's
        VentanaPrueba::SetUp();
    }
    void TearDown() override {
        VentanaPrueba::TearDown();
        config.reset();
    }
    PanelEsquema& Panel() { return *frm->Esquema(); }
};

TEST_F(PanelFirebird, ObjectsColumnsFilterInsertRowsAndDefinitions) {
    const std::string why = fbtest::WhyNotAvailable();
    if (!why.empty()) GTEST_SKIP() << why;
    std::string tabla = "create table PANEL_PEDIDO (";
    for (const Columna& c : kColumnas) tabla += std::string(c.nombre) + " " + c.declarada + ", ";
    tabla += "constraint PANEL_PK primary key (LINEA, ID))";
    fbtest::GdbDir dir;
    const std::string archivo = dir.Create(
        "panel.gdb",
        {tabla.c_str(), "create index PANEL_IX_NOTA on PANEL_PEDIDO (NOTA)",
         "create table \"Panel Datos\" (\"dato\" integer)", "insert into \"Panel Datos\" values (7)",
         "insert into PANEL_PEDIDO (ID, LINEA, IMPORTE, NOTA) values (1, 1, 10.5, 'Ana')",
         "create view PANEL_CAROS as select ID, IMPORTE from PANEL_PEDIDO where IMPORTE > 100",
         "create sequence PANEL_NUMEROS",
         "create procedure PANEL_DOBLE (X integer) returns (Y integer) as begin Y = X * 2; suspend; end",
         "create function PANEL_TRIPLE (X integer) returns integer as begin return X * 3; end",
         "create trigger PANEL_ALTA for PANEL_PEDIDO before insert position 0 as begin "
         "new.NOTA = coalesce(new.NOTA, 'x'); end"});

    Conectar(QString::fromStdString(archivo), QString::fromStdString(fbtest::SysdbaPassword()));
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    ASSERT_TRUE(panel::Leido(Panel()));
    EXPECT_FALSE(frm->Esquema()->isHidden());

    // Each folder holds what the RDB$ tables list as the user's (system flag 0).
    const std::pair<const char*, const char*> carpetas[] = {
        {"Tablas",
         "select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
         "and rdb$view_blr is null"},
        {"Vistas",
         "select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
         "and rdb$view_blr is not null"},
        {"Rutinas",
         "select trim(rdb$procedure_name) from rdb$procedures where coalesce(rdb$system_flag, 0) = 0 "
         "union all select trim(rdb$function_name) from rdb$functions where coalesce(rdb$system_flag, 0) = "
         "0"},
        {"Secuencias",
         "select trim(rdb$generator_name) from rdb$generators where coalesce(rdb$system_flag, 0) = 0"},
        {"Disparadores",
         "select trim(rdb$trigger_name) from rdb$triggers where coalesce(rdb$system_flag, 0) = 0"},
    };
    for (const auto& [carpeta, sql] : carpetas) {
        const QStringList esperados = Nombres(Filas(archivo, sql));
        EXPECT_FALSE(esperados.isEmpty()) << carpeta;
        EXPECT_EQ(panel::Carpeta(Panel(), carpeta), esperados) << carpeta;
    }

    // The columns in the table's order, NOT NULL and the key as RDB$RELATION_FIELDS and the
    // primary key's index segments say, each with the type it was declared with.
    const auto campos = Filas(archivo,
                              "select trim(rf.rdb$field_name), coalesce(rf.rdb$null_flag, 0), "
                              "(select count(*) from rdb$relation_constraints c join rdb$index_segments s "
                              "on s.rdb$index_name = c.rdb$index_name where c.rdb$relation_name = "
                              "rf.rdb$relation_name and c.rdb$constraint_type = 'PRIMARY KEY' "
                              "and s.rdb$field_name = rf.rdb$field_name) "
                              "from rdb$relation_fields rf where rf.rdb$relation_name = 'PANEL_PEDIDO' "
                              "order by rf.rdb$field_position");
    ASSERT_EQ(campos.size(), std::size(kColumnas));
    QStandardItem* pedido = panel::Abierto(Panel(), "PANEL_PEDIDO");
    ASSERT_NE(pedido, nullptr);
    ASSERT_EQ(pedido->rowCount(), static_cast<int>(campos.size()) + 1);  // the columns, then the indexes
    for (std::size_t i = 0; i < campos.size(); ++i) {
        const auto& f = campos[i];
        const Columna* c = nullptr;
        for (const Columna& k : kColumnas)
            if (f[0] == k.nombre) c = &k;
        ASSERT_NE(c, nullptr) << f[0];
        QStandardItem* item = pedido->child(static_cast<int>(i));
        EXPECT_EQ(item->text().toStdString(), f[0] + " " + c->vista + (f[1] == "1" ? " NOT NULL" : ""));
        EXPECT_EQ(item->font().bold(), f[2] != "0") << f[0];
        EXPECT_EQ(item->data(Qt::AccessibleTextRole).toString(), item->text());
    }
    QStandardItem* indices = pedido->child(static_cast<int>(campos.size()));
    QStringList vistos;
    for (int j = 0; j < indices->rowCount(); ++j) vistos.push_back(indices->child(j)->text());
    EXPECT_TRUE(vistos.contains("PANEL_IX_NOTA (NOTA)")) << vistos.join(", ").toStdString();
    EXPECT_TRUE(vistos.contains("PANEL_PK UNIQUE (LINEA, ID)")) << vistos.join(", ").toStdString();
    // A view's columns too.
    QStandardItem* caros = panel::Abierto(Panel(), "PANEL_CAROS");
    ASSERT_NE(caros, nullptr);
    EXPECT_EQ(caros->child(1)->text(), "IMPORTE NUMERIC(10,2)");

    // The filter keeps what holds the text, letter case ignored.
    QTest::keyClicks(Panel().Filtro(), "datos");
    EXPECT_EQ(Panel().Filtrado().rowCount(Panel().Filtrado().index(0, 0)), 1);
    EXPECT_TRUE(panel::Indice(Panel(), "Panel Datos").isValid());
    EXPECT_FALSE(panel::Indice(Panel(), "PANEL_PEDIDO").isValid());

    // Enter puts names at the cursor as Firebird reads them back: a table with a blank and a
    // lower-case column in double quotes; and what was put in runs.
    QStandardItem* datos = panel::Abierto(Panel(), "Panel Datos");
    ASSERT_NE(datos, nullptr);
    Escribir("select  from ");
    QTextCursor cursor = frm->memSQL->textCursor();
    cursor.setPosition(7);
    frm->memSQL->setTextCursor(cursor);
    Panel().Arbol()->setCurrentIndex(Panel().Filtrado().mapFromSource(datos->child(0)->index()));
    QTest::keyClick(Panel().Arbol(), Qt::Key_Return);
    frm->memSQL->moveCursor(QTextCursor::End);
    Panel().Arbol()->setCurrentIndex(panel::Indice(Panel(), "Panel Datos"));
    QTest::keyClick(Panel().Arbol(), Qt::Key_Return);
    EXPECT_EQ(Editor(), "select \"dato\" from \"Panel Datos\"");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "7");
    QTest::keyClick(Panel().Filtro(), Qt::Key_Escape);
    Escribir("select  from x");
    cursor.setPosition(7);
    frm->memSQL->setTextCursor(cursor);
    Panel().Arbol()->setCurrentIndex(panel::Indice(Panel(), "PANEL_PEDIDO"));
    QTest::keyClick(Panel().Arbol(), Qt::Key_Return);
    EXPECT_EQ(Editor(), "select PANEL_PEDIDO from x");  // Firebird's own upper case needs none

    // "Ver filas" fills the list; the editor keeps its text.
    Escribir("mi texto");
    Panel().Arbol()->setCurrentIndex(panel::Indice(Panel(), "PANEL_PEDIDO"));
    Panel().accionVerFilas->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frm->EnEjecucion(); }, 20000));
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Encabezados().at(0), "ID");
    EXPECT_EQ(Celda(0, 5), "Ana");
    EXPECT_EQ(Editor(), "mi texto");

    // "Ver definición": the sources Firebird keeps, under the CREATE line made from the catalogue.
    const std::string fuenteVista = Filas(archivo,
                                          "select rdb$view_source from rdb$relations "
                                          "where rdb$relation_name = 'PANEL_CAROS'")[0][0];
    const QString vista = panel::Definicion(Panel(), "PANEL_CAROS");
    EXPECT_TRUE(vista.startsWith("CREATE VIEW \"PANEL_CAROS\" AS\n")) << vista.toStdString();
    EXPECT_TRUE(vista.contains(QString::fromStdString(fuenteVista).trimmed())) << vista.toStdString();
    struct Fuente {
        const char* objeto;
        const char* cabecera;
        const char* consulta;
    };
    const Fuente fuentes[] = {
        {"PANEL_DOBLE", "CREATE PROCEDURE \"PANEL_DOBLE\" (\"X\" INTEGER)\nRETURNS (\"Y\" INTEGER)\nAS\n",
         "select rdb$procedure_source from rdb$procedures where rdb$procedure_name = 'PANEL_DOBLE'"},
        {"PANEL_TRIPLE", "CREATE FUNCTION \"PANEL_TRIPLE\" (\"X\" INTEGER)\nRETURNS INTEGER\nAS\n",
         "select rdb$function_source from rdb$functions where rdb$function_name = 'PANEL_TRIPLE'"},
        {"PANEL_ALTA", "CREATE TRIGGER \"PANEL_ALTA\" FOR \"PANEL_PEDIDO\" ACTIVE BEFORE INSERT POSITION 0\n",
         "select rdb$trigger_source from rdb$triggers where rdb$trigger_name = 'PANEL_ALTA'"},
    };
    for (const Fuente& f : fuentes) {
        const QString texto = panel::Definicion(Panel(), f.objeto);
        const QString guardada = QString::fromStdString(Filas(archivo, f.consulta)[0][0]).trimmed();
        EXPECT_FALSE(guardada.isEmpty()) << f.objeto;
        EXPECT_EQ(texto, QString::fromUtf8(f.cabecera) + guardada + ";") << f.objeto;
    }
    EXPECT_EQ(panel::Definicion(Panel(), "PANEL_NUMEROS"),
              "CREATE SEQUENCE \"PANEL_NUMEROS\" START WITH 0 INCREMENT BY 1;");
    const QString tablaVista = panel::Definicion(Panel(), "PANEL_PEDIDO");
    EXPECT_TRUE(tablaVista.contains("\"IMPORTE\" NUMERIC(10,2),")) << tablaVista.toStdString();
    EXPECT_TRUE(tablaVista.contains("PRIMARY KEY (\"LINEA\", \"ID\")")) << tablaVista.toStdString();
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}
