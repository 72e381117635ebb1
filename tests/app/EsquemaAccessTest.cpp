// The schema panel on the Access fixtures, through the window and the Access driver: the
// tables and saved queries against the file's own catalogue (MSysObjects), a table's columns
// as the driver reads them, the filter, a name put at the cursor in Access's brackets and
// run, "Ver filas", and "Ver definición" of a table and of saved queries (their text made
// from MSysQueries).
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "Apoyo.h"
#include "ApoyoPanel.h"

namespace {

// The rows of a query on an Access file, each as its values' texts.
std::vector<std::vector<std::string>> FilasAccess(const std::string& archivo, const std::string& sql) {
    return panel::FilasDeConsulta("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + archivo + ";", sql);
}

// The tables and the queries that read rows, as Access's own catalogue lists them: user
// tables are type 1 without flags; queries type 5, Access's hidden ones named "~...", the
// action queries flagged 32 to 96.
std::pair<QStringList, QStringList> Catalogo(const std::string& archivo) {
    QStringList tablas, consultas;
    for (const auto& f : FilasAccess(archivo, "select Name, Type, Flags from MSysObjects")) {
        const QString nombre = QString::fromStdString(f[0]);
        const int flags = std::atoi(f[2].c_str()) & 0xF0;
        if (f[1] == "1" && f[2] == "0") tablas.push_back(nombre);
        if (f[1] == "5" && !nombre.startsWith('~') && (flags < 32 || flags > 96)) consultas.push_back(nombre);
    }
    tablas.sort();
    consultas.sort();
    return {tablas, consultas};
}

}  // namespace

class EsquemaAccess : public VentanaPrueba {
protected:
    std::optional<VariableDeEntorno> config;
    void SetUp() override {
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));
        VentanaPrueba::SetUp();
    }
    void TearDown() override {
        VentanaPrueba::TearDown();
        config.reset();
    }
    PanelEsquema& Panel() { return *frm->Esquema(); }
    void Abrir(const std::string& archivo) {
        Conectar(QString::fromStdString(archivo), "");
        ASSERT_EQ(frm->ImagenConexion(), 2);
        ASSERT_TRUE(panel::Leido(Panel()));
    }
};

TEST_F(EsquemaAccess, TablesQueriesAndColumnsAgainstTheFilesOwnCatalogue) {
    struct Caso {
        const char* archivo;
        const char* tabla;
        // The table's columns with the types the driver gives them (it gives no length, no
        // NULL and no key: nothing is claimed of those).
        QStringList columnas;
    };
    const Caso casos[] = {
        {"nwind.mdb",
         "Products",
         {"ProductID LONGINT", "ProductName TEXT", "SupplierID LONGINT", "CategoryID LONGINT",
          "QuantityPerUnit TEXT", "UnitPrice MONEY", "UnitsInStock INT", "UnitsOnOrder INT",
          "ReorderLevel INT", "Discontinued BOOL"}},
        {"ASampleDatabase.accdb", "Asset Items", {}},
        {"DateTestDatabase.mdb", "DateTest", {}},
    };
    for (const Caso& c : casos) {
        const std::string archivo = FixtureAccess(c.archivo);
        if (archivo.empty()) GTEST_SKIP() << "../shared/fixtures/access is absent";
        Abrir(archivo);
        const auto [tablas, consultas] = Catalogo(archivo);
        EXPECT_FALSE(tablas.isEmpty()) << c.archivo;
        EXPECT_EQ(panel::Carpeta(Panel(), "Tablas").join(" | ").toStdString(),
                  tablas.join(" | ").toStdString())
            << c.archivo;
        EXPECT_EQ(panel::Carpeta(Panel(), "Vistas").join(" | ").toStdString(),
                  consultas.join(" | ").toStdString())
            << c.archivo;

        // The columns in the order a select of the table gives them.
        QStandardItem* tabla = panel::Abierto(Panel(), c.tabla);
        ASSERT_NE(tabla, nullptr) << c.tabla;
        ado::TADOConnection conexion;
        conexion.SetConnectionString("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + archivo + ";");
        conexion.Open();
        ado::TADOQuery consulta(conexion);
        consulta.SQL.Add("select * from [" + std::string(c.tabla) + "]");
        consulta.Open();
        ASSERT_EQ(tabla->rowCount(), consulta.FieldCount()) << c.tabla;  // no indexes: the driver cannot say
        for (int i = 0; i < consulta.FieldCount(); ++i) {
            QStandardItem* item = tabla->child(i);
            const QString nombre = QString::fromStdString(consulta.Fields(i).DisplayName());
            EXPECT_TRUE(item->text().startsWith(nombre + " ")) << item->text().toStdString();
            EXPECT_FALSE(item->text().endsWith(" NOT NULL")) << item->text().toStdString();
            EXPECT_FALSE(item->font().bold());
            EXPECT_EQ(item->data(Qt::AccessibleTextRole).toString(), item->text());
            if (!c.columnas.isEmpty()) {
                EXPECT_EQ(item->text(), c.columnas.value(i));
            }
        }
        frm->btnConn->click();
        ASSERT_EQ(frm->ImagenConexion(), 0);
    }
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

TEST_F(EsquemaAccess, FilterInsertRowsAndDefinitions) {
    const std::string archivo = FixtureAccess("nwind.mdb");
    if (archivo.empty()) GTEST_SKIP() << "../shared/fixtures/access is absent";
    Abrir(archivo);
    const auto [tablas, consultas] = Catalogo(archivo);

    // The filter keeps the tables and queries whose name holds the text, letter case ignored.
    for (const char* texto : {"ORDER", "sales by", "zzz"}) {
        Panel().Filtro()->clear();
        QTest::keyClicks(Panel().Filtro(), texto);
        for (const QStringList* lista : {&tablas, &consultas})
            for (const QString& nombre : *lista)
                EXPECT_EQ(panel::Indice(Panel(), nombre).isValid(),
                          nombre.contains(texto, Qt::CaseInsensitive))
                    << texto << ": " << nombre.toStdString();
    }
    QTest::keyClick(Panel().Filtro(), Qt::Key_Escape);

    // Enter puts a column and a table at the cursor, a name with a blank in brackets; it runs.
    QStandardItem* detalles = panel::Abierto(Panel(), "Order Details");
    ASSERT_NE(detalles, nullptr);
    Escribir("select  from ");
    QTextCursor cursor = frm->memSQL->textCursor();
    cursor.setPosition(7);
    frm->memSQL->setTextCursor(cursor);
    Panel().Arbol()->setCurrentIndex(Panel().Filtrado().mapFromSource(detalles->child(0)->index()));
    QTest::keyClick(Panel().Arbol(), Qt::Key_Return);
    frm->memSQL->moveCursor(QTextCursor::End);
    Panel().Arbol()->setCurrentIndex(panel::Indice(Panel(), "Order Details"));
    QTest::keyClick(Panel().Arbol(), Qt::Key_Return);
    EXPECT_EQ(Editor(), "select OrderID from [Order Details]");
    frm->btnBusca->click();
    const auto cuenta = FilasAccess(archivo, "select count(*) from [Order Details]");
    EXPECT_EQ(frm->Resultados().rowCount(), std::stoi(cuenta.at(0).at(0)));

    // "Ver filas" fills the list as the select command does; the editor keeps its text.
    Escribir("mi texto");
    Panel().Arbol()->setCurrentIndex(panel::Indice(Panel(), "Shippers"));
    Panel().accionVerFilas->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frm->EnEjecucion(); }, 20000));
    ASSERT_EQ(frm->Resultados().rowCount(), 3);
    EXPECT_EQ(Encabezados().at(1), "COMPANYNAME");
    EXPECT_EQ(Editor(), "mi texto");

    // MDB Tools cannot run a saved query: "Ver filas" on one says so, and the list stays.
    Panel().Arbol()->setCurrentIndex(panel::Indice(Panel(), "Invoices"));
    Panel().accionVerFilas->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !interfazPrueba.mensajes.empty(); }, 20000));
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_EQ(
        interfazPrueba.mensajes[0],
        "El controlador de la base no puede leer las filas de Invoices: no ejecuta consultas guardadas.");
    EXPECT_EQ(frm->Resultados().rowCount(), 3);
    interfazPrueba.mensajes.clear();

    // "Ver definición": a table's made from its columns in Access's brackets; a saved query's
    // text made from the parts the file keeps of it.
    EXPECT_TRUE(
        panel::Definicion(Panel(), "Shippers")
            .startsWith("CREATE TABLE [Shippers] (\n    [ShipperID] LONGINT,\n    [CompanyName] TEXT"));
    struct Consulta {
        const char* archivo;
        const char* nombre;
        const char* texto;
    };
    const Consulta guardadas[] = {
        {"nwind.mdb", "Current Product List",
         "SELECT [Product List].ProductID, [Product List].ProductName\nFROM Products AS [Product List]\n"
         "WHERE ((([Product List].Discontinued)=No))\nORDER BY [Product List].ProductName;"},
        {"nwind.mdb", "Ten Most Expensive Products",
         "SELECT DISTINCTROW TOP 10 Products.ProductName AS TenMostExpensiveProducts, Products.UnitPrice\n"
         "FROM Products\nORDER BY Products.UnitPrice DESC;"},
        {"nwind.mdb", "Customers and Suppliers by City",
         "SELECT City, CompanyName, ContactName, \"Customers\" AS [Relationship] \nFROM Customers\n\n"
         "UNION SELECT City, CompanyName, ContactName, \"Suppliers\"\nFROM Suppliers\nORDER BY City, "
         "CompanyName;"},
        {"nwind.mdb", "Products by Category",
         "SELECT DISTINCTROW Categories.CategoryName, Products.ProductName, Products.QuantityPerUnit, "
         "Products.UnitsInStock, Products.Discontinued\nFROM Categories INNER JOIN Products ON "
         "Categories.CategoryID = Products.CategoryID\nWHERE (((Products.Discontinued)<>Yes))\n"
         "ORDER BY Categories.CategoryName, Products.ProductName;"},
        {"ASampleDatabase.accdb", "qryCostsSummedByOwner",
         "SELECT [Asset Items].[Owner], [Asset Items].[Asset Category], Sum([Asset Items].[Cost]) AS "
         "SumOfCost\n"
         "FROM [Asset Items]\nGROUP BY [Asset Items].[Owner], [Asset Items].[Asset Category];"},
    };
    for (const Consulta& c : guardadas) {
        if (std::string(c.archivo) != "nwind.mdb") {
            frm->btnConn->click();
            Abrir(FixtureAccess(c.archivo));
        }
        EXPECT_EQ(panel::Definicion(Panel(), c.nombre).toStdString(), c.texto) << c.nombre;
    }
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}
