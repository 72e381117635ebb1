// What a schema view reads of PostgreSQL and MariaDB: objects of every kind, a table's columns
// with their types, NULL and key, its indexes, and the server's own definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Servidores.h"
#include "connections/DBobj.h"

using MotorServidor = servidores::Motor;

namespace {

// One parameterised test builds a small schema over a Sesion, then opens a DBConn as the same user
// and reads that schema back through the connection's ado::Catalog. The DDL and the expected texts
// branch on one flag, pg, wherever the engines differ. Order matters: the objects exist before the
// catalogue is listed, the listed entries are what the definitions are asked for with, and the
// connection is closed last to see the catalogue refuse.
class EsquemaServidor : public ::testing::TestWithParam<const MotorServidor*> {
protected:
    const MotorServidor& motor() const { return *GetParam(); }
};

// Matches on the name alone, ignoring schema and kind, and gives the first hit or null. The
// pointer leads into the caller's vector, so that vector must outlive it unchanged.
const db::SchemaObject* Buscar(const std::vector<db::SchemaObject>& objetos, const std::string& nombre) {
    for (const auto& o : objetos)
        if (o.name == nombre) return &o;
    return nullptr;
}

TEST_P(EsquemaServidor, ObjetosDetalleYDefiniciones) {
    const bool pg = servidores::EsPostgres(motor());
    servidores::Sesion sesion(motor(), servidores::BaseDePrueba());
    // The key is declared as (n, pedido), against the column order, so that a key position cannot
    // be mistaken for a column position: pedido is column 0 but second in the key.
    sesion.Exec(
        "create table esq_linea (pedido integer not null, n integer not null, importe numeric(10,2), "
        "nota varchar(40), primary key (n, pedido))");
    // Again the reverse of the table's order (importe, nota), so index columns listed in table
    // order would fail the comparison below.
    sesion.Exec("create unique index esq_linea_nota on esq_linea (nota, importe)");
    sesion.Exec("create view esq_caras as select pedido, importe from esq_linea where importe > 100");
    sesion.Exec("create sequence esq_numeros");
    // PostgreSQL needs a separate function for the trigger to execute, while MariaDB takes the
    // action inline. So esq_marca exists on one engine only and is left out of the expected
    // objects.
    if (pg) {
        sesion.Exec("create function esq_doble(x integer) returns integer language sql as 'select x * 2'");
        sesion.Exec(
            "create function esq_marca() returns trigger language plpgsql as "
            "$$ begin new.nota := 'x'; return new; end $$");
        sesion.Exec(
            "create trigger esq_alta before insert on esq_linea for each row execute function esq_marca()");
    } else {
        sesion.Exec("create function esq_doble(x integer) returns integer return x * 2");
        sesion.Exec("create trigger esq_alta before insert on esq_linea for each row set new.nota = 'x'");
    }

    DBConn conexion;
    conexion._alias = motor().dsn;
    conexion._usuario = servidores::kUsuario;
    conexion._password = servidores::kClave;
    ASSERT_TRUE(conexion.Conectar(""));
    const ado::Catalog catalogo = conexion.Catalogo();

    const auto objetos = catalogo.Objects();
    const std::vector<std::pair<std::string, db::ObjectKind>> esperados = {
        {"esq_linea", db::ObjectKind::Table},
        {"esq_caras", db::ObjectKind::View},
        {"esq_numeros", db::ObjectKind::Sequence},
        {"esq_doble", db::ObjectKind::Routine},
        {"esq_alta", db::ObjectKind::Trigger}};
    for (const auto& [nombre, clase] : esperados) {
        const db::SchemaObject* o = Buscar(objetos, nombre);
        // An assertion rather than an expectation: the next line and the unguarded Buscar calls
        // further down dereference the result.
        ASSERT_NE(o, nullptr) << nombre;
        EXPECT_EQ(o->kind, clase) << nombre;
    }
    EXPECT_EQ(Buscar(objetos, "esq_alta")->table, "esq_linea");
    for (const auto& o : objetos) {
        EXPECT_NE(o.schema, "pg_catalog") << o.name;
        EXPECT_NE(o.schema, "information_schema") << o.name;
    }

    // PostgreSQL puts unqualified names in public by default; for MariaDB the table is asked for
    // with an empty schema.
    const std::string esquema = pg ? "public" : "";
    const db::TableDetail detalle = catalogo.Detail(esquema, "esq_linea");
    // The checks below index columns 0 to 3, so any other count has to stop the test here.
    ASSERT_EQ(detalle.columns.size(), 4u);
    EXPECT_EQ(detalle.columns[0].name, "pedido");
    EXPECT_FALSE(detalle.columns[0].nullable);
    EXPECT_EQ(detalle.columns[0].key, 2);  // the key is (n, pedido)
    EXPECT_EQ(detalle.columns[1].key, 1);
    // Types are expected in each engine's own spelling, length and precision included, not in that
    // of the create statement: varchar(40) comes back from PostgreSQL as character varying(40).
    EXPECT_EQ(detalle.columns[2].type, pg ? "numeric(10,2)" : "decimal(10,2)");
    EXPECT_TRUE(detalle.columns[2].nullable);
    EXPECT_EQ(detalle.columns[2].key, 0);
    EXPECT_EQ(detalle.columns[3].type, pg ? "character varying(40)" : "varchar(40)");
    // Searched by name, since the primary key may be listed as an index too and no order is
    // assumed.
    const auto nota = std::find_if(detalle.indexes.begin(), detalle.indexes.end(),
                                   [](const auto& i) { return i.name == "esq_linea_nota"; });
    ASSERT_NE(nota, detalle.indexes.end());
    EXPECT_TRUE(nota->unique);
    EXPECT_EQ(nota->columns, (std::vector<std::string>{"nota", "importe"}));

    // The server's own texts.
    const std::string vista = catalogo.Definition(*Buscar(objetos, "esq_caras"));
    // MariaDB writes algorithm and definer clauses between CREATE and VIEW, so its text is matched
    // from VIEW on.
    EXPECT_NE(vista.find(pg ? "CREATE VIEW public.esq_caras AS" : "VIEW `esq_caras` AS"), std::string::npos)
        << vista;
    EXPECT_NE(vista.find("100"), std::string::npos) << vista;
    const std::string funcion = catalogo.Definition(*Buscar(objetos, "esq_doble"));
    EXPECT_NE(funcion.find("esq_doble"), std::string::npos) << funcion;
    EXPECT_NE(funcion.find("x * 2"), std::string::npos) << funcion;
    const std::string tabla = catalogo.Definition(*Buscar(objetos, "esq_linea"));
    EXPECT_NE(tabla.find("CREATE TABLE"), std::string::npos) << tabla;
    EXPECT_NE(tabla.find(pg ? "PRIMARY KEY (n, pedido)" : "PRIMARY KEY (`n`,`pedido`)"), std::string::npos)
        << tabla;
    EXPECT_NE(tabla.find("esq_linea_nota"), std::string::npos) << tabla;
    EXPECT_NE(catalogo.Definition(*Buscar(objetos, "esq_alta")).find("esq_alta"), std::string::npos);
    EXPECT_NE(catalogo.Definition(*Buscar(objetos, "esq_numeros")).find("esq_numeros"), std::string::npos);
    // An entry built by hand for a view that was never created: the catalogue has to throw, not
    // return an empty text.
    EXPECT_THROW(catalogo.Definition({esquema, "esq_no_hay", db::ObjectKind::View, {}, {}}), ado::DbError);

    conexion.Desconectar();
    // The catalogue was taken while connected; once the connection is closed it must report an
    // error instead of an empty list.
    EXPECT_THROW(catalogo.Objects(), ado::DbError);
}

INSTANTIATE_TEST_SUITE_P(Servidores, EsquemaServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });

}  // namespace
