// The catalogue of a database reached by alias, on PostgreSQL and MariaDB: the user's tables
// and views, the columns of one, read on another thread while a query stands open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "Servidores.h"
#include "connections/DBobj.h"

using MotorServidor = servidores::Motor;

namespace {

class CatalogoServidor : public ::testing::TestWithParam<const MotorServidor*> {
protected:
    const MotorServidor& motor() const { return *GetParam(); }
};

// Keeps the order the catalogue gave, so the comparisons below check column order as well as
// names.
std::vector<std::string> Nombres(const std::vector<db::CatalogColumn>& columnas) {
    std::vector<std::string> nombres;
    for (const auto& c : columnas) nombres.push_back(c.name);
    return nombres;
}

TEST_P(CatalogoServidor, TablasVistasYColumnas) {
    servidores::Sesion sesion(motor(), servidores::BaseDePrueba());
    sesion.Exec("create table cat_a_b (id integer primary key, nombre varchar(20), alta date)");
    // In a LIKE pattern an underscore matches any one character, so "cat_a_b" taken as a pattern
    // would match "cat_axb" too. Its column "otra" would then show up among those of cat_a_b.
    sesion.Exec("create table cat_axb (otra integer)");
    sesion.Exec("create view cat_vista as select nombre from cat_a_b");

    DBConn conexion;
    conexion._alias = motor().dsn;
    conexion._usuario = servidores::kUsuario;
    conexion._password = servidores::kClave;
    ASSERT_TRUE(conexion.Conectar(""));
    const ado::Catalog catalogo = conexion.Catalogo();

    const auto tablas = catalogo.Tables();
    std::vector<std::string> nuestras;
    // The database may hold other tables, so only names that start with "cat_" are compared, while
    // the check against system schemas covers every entry.
    for (const auto& t : tablas) {
        EXPECT_NE(t.schema, "pg_catalog") << t.name;
        EXPECT_NE(t.schema, "information_schema") << t.name;
        if (t.name.rfind("cat_", 0) == 0) nuestras.push_back(t.name + (t.view ? " (vista)" : ""));
    }
    // Sorted so the comparison does not depend on the order the server lists them in.
    std::sort(nuestras.begin(), nuestras.end());
    EXPECT_EQ(nuestras, (std::vector<std::string>{"cat_a_b", "cat_axb", "cat_vista (vista)"}));

    // PostgreSQL creates unqualified tables in "public" by default; MariaDB has no schema level
    // inside a database, hence the empty name.
    const std::string esquema = servidores::EsPostgres(motor()) ? "public" : "";
    const auto columnas = catalogo.Columns(esquema, "cat_a_b");
    EXPECT_EQ(Nombres(columnas), (std::vector<std::string>{"id", "nombre", "alta"}));
    // Stops here on a wrong count, since columnas[1] is read next.
    ASSERT_EQ(columnas.size(), 3u);
    std::string tipo = columnas[1].type;  // "varchar" on PostgreSQL, "VARCHAR" on MariaDB
    for (char& c : tipo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(tipo.find("char"), std::string::npos) << columnas[1].type;
    EXPECT_EQ(Nombres(catalogo.Columns({}, "cat_vista")), (std::vector<std::string>{"nombre"}));

    // On a worker thread while the connection's first query reads a result.
    testdb::OpenSql(*conexion._query1, "select * from cat_a_b");
    // Written only by the worker and read after join(), so it needs no lock. The query stays open
    // until Close(), which makes the two uses of the connection overlap.
    std::vector<db::CatalogColumn> delTrabajador;
    std::thread trabajador([&] { delTrabajador = catalogo.Columns({}, "cat_axb"); });
    trabajador.join();
    EXPECT_EQ(Nombres(delTrabajador), (std::vector<std::string>{"otra"}));
    conexion._query1->Close();

    conexion.Desconectar();
    // The catalogue object outlives the connection: once disconnected it must throw, not return an
    // old list.
    EXPECT_THROW(catalogo.Tables(), ado::DbError);
}

INSTANTIATE_TEST_SUITE_P(Servidores, CatalogoServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });

}  // namespace
