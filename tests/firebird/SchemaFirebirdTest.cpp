// What a schema view reads of a Firebird database: tables, views, procedures, functions,
// generators and triggers; a table's columns with their types, NULL and key; its indexes;
// and definitions from the sources the server keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firebird/FirebirdDb.h"
#include "platform_db/Consultas.h"

namespace {

// Gives the first object with exactly this name, whatever its kind, or null when there is none.
// The pointer leads into the caller's vector, so it holds only while that vector lives unchanged.
const db::SchemaObject* Find(const std::vector<db::SchemaObject>& objects, const std::string& name) {
    for (const auto& o : objects)
        if (o.name == name) return &o;
    return nullptr;
}

// Builds one object of each kind in a new database, then checks the catalog in three steps: the
// list of objects, the detail of the table, and the definition text of each object picked from
// that list.
TEST(SchemaFirebird, ObjectsDetailAndDefinitions) {
    const std::string why = fbtest::WhyNotAvailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fbtest::GdbDir dir;
    // Firebird stores unquoted names in upper case, which is why the lookups below use upper case.
    // The table comes first because the index, view and trigger refer to it. Its key names LINEA
    // before ID, the reverse of the column order, so that the two orders can be told apart.
    const std::string file = dir.Create(
        "esquema.gdb",
        {"create table PEDIDO (ID integer not null, LINEA integer not null, IMPORTE numeric(10,2), "
         "NOTA varchar(40), constraint PK_PEDIDO primary key (LINEA, ID))",
         "create unique index PEDIDO_NOTA on PEDIDO (NOTA)",
         "create view CAROS as select ID, IMPORTE from PEDIDO where IMPORTE > 100", "create sequence NUMEROS",
         "create procedure DOBLE (X integer) returns (Y integer) as begin Y = X * 2; suspend; end",
         "create function TRIPLE (X integer) returns integer as begin return X * 3; end",
         "create trigger PEDIDO_ALTA for PEDIDO before insert position 0 as begin new.NOTA = 'x'; end"});
    ado::TADOConnection conn;
    conn.SetConnectionString(fbtest::GdbString(file, fbtest::SysdbaPassword()));
    conn.Open();
    const ado::Catalog catalog = conn.GetCatalog();

    const auto objects = catalog.Objects();
    const std::vector<std::pair<std::string, db::ObjectKind>> expected = {
        {"PEDIDO", db::ObjectKind::Table},     {"CAROS", db::ObjectKind::View},
        {"NUMEROS", db::ObjectKind::Sequence}, {"DOBLE", db::ObjectKind::Routine},
        {"TRIPLE", db::ObjectKind::Routine},   {"PEDIDO_ALTA", db::ObjectKind::Trigger}};
    for (const auto& [name, kind] : expected) {
        const db::SchemaObject* o = Find(objects, name);
        // Stops the test on a missing object, so the later uses of Find can dereference its
        // result.
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(o->kind, kind) << name;
    }
    EXPECT_EQ(Find(objects, "PEDIDO_ALTA")->table, "PEDIDO");
    // The server's own tables and a constraint's own triggers are not listed.
    EXPECT_TRUE(std::none_of(objects.begin(), objects.end(),
                             [](const auto& o) { return o.name.rfind("RDB$", 0) == 0; }));

    const db::TableDetail detail = catalog.Detail({}, "PEDIDO");
    ASSERT_EQ(detail.columns.size(), 4u);
    EXPECT_EQ(detail.columns[0].name, "ID");
    EXPECT_FALSE(detail.columns[0].nullable);
    // key is the column's place in the primary key, counted from 1: LINEA is 1 and ID is 2,
    // although ID is the first column.
    EXPECT_EQ(detail.columns[0].key, 2);
    EXPECT_EQ(detail.columns[1].key, 1);
    EXPECT_EQ(detail.columns[2].type, "NUMERIC(10,2)");
    EXPECT_TRUE(detail.columns[2].nullable);
    EXPECT_EQ(detail.columns[3].type, "VARCHAR(40)");
    // Looked up by name, so the check does not depend on the order of the indexes or on which
    // others are listed.
    const auto nota = std::find_if(detail.indexes.begin(), detail.indexes.end(),
                                   [](const auto& i) { return i.name == "PEDIDO_NOTA"; });
    ASSERT_NE(nota, detail.indexes.end());
    EXPECT_TRUE(nota->unique);
    EXPECT_EQ(nota->columns, (std::vector<std::string>{"NOTA"}));

    const std::string view = catalog.Definition(*Find(objects, "CAROS"));
    // rfind from position 0 can match only at the start, so this checks the prefix and allows text
    // after it.
    EXPECT_EQ(view.rfind("CREATE VIEW \"CAROS\" AS\nselect ID, IMPORTE from PEDIDO where IMPORTE > 100", 0),
              0u)
        << view;
    const std::string procedure = catalog.Definition(*Find(objects, "DOBLE"));
    // Names come back quoted and types in upper case, while the body checked next keeps its source
    // text.
    EXPECT_NE(procedure.find("CREATE PROCEDURE \"DOBLE\" (\"X\" INTEGER)\nRETURNS (\"Y\" INTEGER)"),
              std::string::npos)
        << procedure;
    EXPECT_NE(procedure.find("Y = X * 2"), std::string::npos) << procedure;
    EXPECT_NE(catalog.Definition(*Find(objects, "TRIPLE")).find("return X * 3"), std::string::npos);
    const std::string trigger = catalog.Definition(*Find(objects, "PEDIDO_ALTA"));
    EXPECT_NE(trigger.find("FOR \"PEDIDO\" ACTIVE BEFORE INSERT POSITION 0"), std::string::npos) << trigger;
    const std::string table = catalog.Definition(*Find(objects, "PEDIDO"));
    // The key must follow its own order, not that of the columns.
    EXPECT_NE(table.find("PRIMARY KEY (\"LINEA\", \"ID\")"), std::string::npos) << table;
    EXPECT_NE(table.find("CREATE UNIQUE INDEX \"PEDIDO_NOTA\""), std::string::npos) << table;
}

}  // namespace
