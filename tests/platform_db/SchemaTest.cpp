// What a schema view reads of a SQLite file and an Access file: objects of every kind the
// engine has, a table's columns with type, NULL and key, its indexes, and definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/Ado.h"
#include "platform_db/Consultas.h"
#include "platform_db/TestDb.h"

namespace {

using testdb::Exec;

// Gives the first object whose name matches exactly, case included, or nullptr when none does. The
// pointer goes into the caller's vector, so it holds only while that vector lives unchanged.
const db::SchemaObject* Find(const std::vector<db::SchemaObject>& objects, const std::string& name) {
    for (const auto& o : objects)
        if (o.name == name) return &o;
    return nullptr;
}

TEST(Schema, SqliteObjectsColumnsIndexesAndDefinitions) {
    testdb::ScratchDir dir;
    ado::TADOConnection conn;
    conn.SetConnectionString(testdb::SqliteString(dir.file("e.db")));
    conn.Open();
    ado::TADOQuery q(conn);
    // The key names n before pedido, the reverse of the column order, so a key position mistaken
    // for a column position shows up in the checks below.
    Exec(q,
         "create table linea (pedido integer not null, n integer not null, importe numeric(10,2), "
         "nota text, primary key (n, pedido))");
    Exec(q, "create unique index linea_nota on linea (nota, importe)");
    // An index on an expression has no column name to report, which the detail has to cope with.
    Exec(q, "create index linea_expr on linea (importe * 2)");
    Exec(q, "create view caras as select * from linea where importe > 100");
    Exec(q, "create trigger linea_alta after insert on linea begin select 1; end");

    const ado::Catalog catalog = conn.GetCatalog();
    const auto objects = catalog.Objects();
    // ASSERT rather than EXPECT before each dereference: it ends the test on a null pointer, where
    // EXPECT would go on and read through it.
    ASSERT_NE(Find(objects, "linea"), nullptr);
    EXPECT_EQ(Find(objects, "linea")->kind, db::ObjectKind::Table);
    ASSERT_NE(Find(objects, "caras"), nullptr);
    EXPECT_EQ(Find(objects, "caras")->kind, db::ObjectKind::View);
    ASSERT_NE(Find(objects, "linea_alta"), nullptr);
    EXPECT_EQ(Find(objects, "linea_alta")->kind, db::ObjectKind::Trigger);
    EXPECT_EQ(Find(objects, "linea_alta")->table, "linea");
    // Indexes are under their table, and the library's own objects are not the user's.
    EXPECT_EQ(Find(objects, "linea_nota"), nullptr);
    // SQLite makes an index of its own, named with the prefix sqlite_, for this two-column primary
    // key, so there is something to leave out here. rfind with position 0 matches only at the
    // start of the name.
    EXPECT_TRUE(std::none_of(objects.begin(), objects.end(),
                             [](const auto& o) { return o.name.rfind("sqlite_", 0) == 0; }));

    const db::TableDetail detail = catalog.Detail({}, "linea");
    ASSERT_EQ(detail.columns.size(), 4u);
    EXPECT_EQ(detail.columns[0].name, "pedido");
    EXPECT_FALSE(detail.columns[0].nullable);
    // key is the column's place in the primary key counted from 1, and 0 outside it: pedido comes
    // second, so 2, and n first, so 1.
    EXPECT_EQ(detail.columns[0].key, 2);  // the key is (n, pedido)
    EXPECT_EQ(detail.columns[1].key, 1);
    EXPECT_EQ(detail.columns[2].type, "numeric(10,2)");
    EXPECT_TRUE(detail.columns[2].nullable);
    EXPECT_EQ(detail.columns[2].key, 0);
    // Looked up by name, so the order in which the indexes are listed does not matter.
    const auto index = std::find_if(detail.indexes.begin(), detail.indexes.end(),
                                    [](const auto& i) { return i.name == "linea_nota"; });
    ASSERT_NE(index, detail.indexes.end());
    EXPECT_TRUE(index->unique);
    EXPECT_EQ(index->columns, (std::vector<std::string>{"nota", "importe"}));
    const auto expr = std::find_if(detail.indexes.begin(), detail.indexes.end(),
                                   [](const auto& i) { return i.name == "linea_expr"; });
    ASSERT_NE(expr, detail.indexes.end());
    EXPECT_FALSE(expr->unique);
    EXPECT_EQ(expr->columns, (std::vector<std::string>{"<expr>"}));

    // Definitions as the file keeps them; a table's with its indexes.
    const std::string table = catalog.Definition(*Find(objects, "linea"));
    // SQLite stores the opening words in capitals and the rest as typed, hence CREATE TABLE here
    // although the statement was written in lower case.
    EXPECT_EQ(table.rfind("CREATE TABLE linea (pedido integer not null", 0), 0u) << table;
    EXPECT_NE(table.find("\nCREATE UNIQUE INDEX linea_nota on linea (nota, importe);"), std::string::npos)
        << table;
    EXPECT_EQ(catalog.Definition(*Find(objects, "caras")),
              "CREATE VIEW caras as select * from linea where importe > 100;");
    EXPECT_NE(catalog.Definition(*Find(objects, "linea_alta")).find("after insert on linea"),
              std::string::npos);
    // A table that does not exist raises an error instead of giving an empty definition.
    EXPECT_THROW(catalog.Definition({{}, "no_hay", db::ObjectKind::Table, {}, {}}), ado::DbError);

    // The catalog object outlives the open connection: asked afterwards, it must raise an error,
    // not give an empty list.
    conn.Close();
    EXPECT_THROW(catalog.Objects(), ado::DbError);
}

TEST(Schema, AccessTablesWithColumnsAndADefinitionMadeFromThem) {
    TV_REQUIRE_ACCESS_FIXTURES(fixtures);
    ado::TADOConnection conn;
    // The fixture is opened in place, without a scratch copy, because this test only reads.
    conn.SetConnectionString("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + fixtures + "/nwind.mdb;");
    conn.Open();
    const ado::Catalog catalog = conn.GetCatalog();
    const auto objects = catalog.Objects();
    // Points into objects, which therefore has to stay alive until the definition is asked for
    // below.
    const db::SchemaObject* customers = Find(objects, "Customers");
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->kind, db::ObjectKind::Table);
    const db::TableDetail detail = catalog.Detail({}, "Customers");
    ASSERT_FALSE(detail.columns.empty());
    EXPECT_EQ(detail.columns.front().name, "CustomerID");
    EXPECT_EQ(detail.columns.front().type, "TEXT");
    EXPECT_TRUE(detail.columns.front().nullable);  // the driver cannot tell, so nothing is claimed
    // The driver keeps no text of a table: one is made from its columns, in Access's brackets.
    const std::string definition = catalog.Definition(*customers);
    // The expected text stops after the first column's name, so the type written there is left
    // unchecked.
    EXPECT_EQ(definition.rfind("CREATE TABLE [Customers] (\n    [CustomerID] ", 0), 0u) << definition;
    EXPECT_NE(definition.find("[CompanyName]"), std::string::npos);
}

}  // namespace
