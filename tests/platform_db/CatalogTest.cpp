// The catalogue of a connection (tables, views, the columns of one table) on SQLite files
// and Access files, read on the connection's own thread and on another one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Ado.h"
#include "platform_db/Consultas.h"
#include "platform_db/TestDb.h"

namespace {

using testdb::Exec;

std::vector<std::string> Names(const std::vector<db::CatalogColumn>& columns) {
    std::vector<std::string> names;
    for (const auto& c : columns) names.push_back(c.name);
    return names;
}

const db::CatalogTable* Find(const std::vector<db::CatalogTable>& tables, const std::string& name) {
    for (const auto& t : tables)
        if (t.name == name) return &t;
    return nullptr;
}

TEST(Catalog, SqliteTablesViewsAndColumnsInTheirOrder) {
    testdb::ScratchDir dir;
    ado::TADOConnection conn;
    conn.SetConnectionString(testdb::SqliteString(dir.file("c.db")));
    conn.Open();
    ado::TADOQuery q(conn);
    // "a_b" and "axb": "_" is a wildcard of the catalogue's search patterns.
    Exec(q, "create table a_b (id integer primary key, nombre varchar(20), precio numeric(10,2))");
    Exec(q, "create table axb (otra text)");
    Exec(q, "create view v_ab as select nombre from a_b");

    const ado::Catalog catalog = conn.GetCatalog();
    const auto tables = catalog.Tables();
    ASSERT_NE(Find(tables, "a_b"), nullptr);
    ASSERT_NE(Find(tables, "axb"), nullptr);
    ASSERT_NE(Find(tables, "v_ab"), nullptr);
    EXPECT_FALSE(Find(tables, "a_b")->view);
    EXPECT_TRUE(Find(tables, "v_ab")->view);

    const auto columns = catalog.Columns({}, "a_b");
    EXPECT_EQ(Names(columns), (std::vector<std::string>{"id", "nombre", "precio"}));
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[1].type, "varchar(20)");  // as the SQLite driver reports it
    EXPECT_EQ(Names(catalog.Columns({}, "v_ab")), (std::vector<std::string>{"nombre"}));
    // Another letter case finds the table; an unknown name gives no columns.
    EXPECT_EQ(Names(catalog.Columns({}, "A_B")).size(), 3u);
    EXPECT_TRUE(catalog.Columns({}, "no_hay").empty());

    // On another thread, while a query of the connection stands on an open result.
    testdb::OpenSql(q, "select * from a_b");
    std::vector<db::CatalogColumn> fromWorker;
    std::thread worker([&] { fromWorker = catalog.Columns({}, "axb"); });
    worker.join();
    EXPECT_EQ(Names(fromWorker), (std::vector<std::string>{"otra"}));
    q.Close();

    // Once the connection has closed, a catalogue kept from it raises.
    conn.Close();
    EXPECT_THROW(catalog.Tables(), ado::DbError);
    EXPECT_THROW(conn.GetCatalog().Tables(), ado::DbError);
}

TEST(Catalog, AccessFilesListTheirTablesAndColumns) {
    TV_REQUIRE_ACCESS_FIXTURES(fixtures);
    ado::TADOConnection conn;
    conn.SetConnectionString("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + fixtures + "/nwind.mdb;");
    conn.Open();
    const ado::Catalog catalog = conn.GetCatalog();
    const auto tables = catalog.Tables();
    ASSERT_NE(Find(tables, "Customers"), nullptr);
    ASSERT_NE(Find(tables, "Orders"), nullptr);
    // Access's own system tables are not the user's.
    EXPECT_EQ(std::count_if(tables.begin(), tables.end(),
                            [](const auto& t) { return t.name.rfind("MSys", 0) == 0; }),
              0);
    const auto columns = Names(catalog.Columns({}, "Customers"));
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front(), "CustomerID");
    EXPECT_NE(std::find(columns.begin(), columns.end(), "CompanyName"), columns.end());
}

}  // namespace
