// Where a connection string goes (db::Resolve), read from a private ODBC configuration (its own
// program: unixODBC reads the configuration folder once per process): the driver and its
// library, the data source, a keyword given twice, DSN against DRIVER, and the section under
// the string.
#include <gtest/gtest.h>

#include "platform/db/Sqlite.h"
#include "platform/db/Target.h"
#include "platform_db/TestDb.h"

namespace {

using testdb::PrivateOdbc;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new PrivateOdbc("[Otro]\nDriver=/usr/lib/otro/libotro.so\n",
                    "[FUENTE]\nDriver=Trevanta Prueba (*.db)\nDatabase=/de/la/fuente.db\nTimeout = 500 \n"
                    "UID=seccion\n"
                    "[OTRA]\nDriver=Otro\n"));

const std::string kDriver = PrivateOdbc::kDriver;

TEST(Target, TheDriverItsLibraryTheDataSourceAndTheKeywords) {
    struct Caso {
        std::string cadena;
        std::string driver, library, dataSource;
        db::Keywords own, keywords;
    };
    const db::Keywords seccion = {
        {"DRIVER", kDriver}, {"DATABASE", "/de/la/fuente.db"}, {"TIMEOUT", "500"}, {"UID", "seccion"}};
    const Caso casos[] = {
        // A keyword given twice counts with its last value, at its last place.
        {"Driver={" + kDriver + "};uid=a;USER=x;UID=b",
         kDriver,
         "libsqlite3odbc.so",
         "",
         {{"DRIVER", kDriver}, {"USER", "x"}, {"UID", "b"}},
         {{"DRIVER", kDriver}, {"USER", "x"}, {"UID", "b"}}},
        // The section under the string: its keywords the string does not give, then the string's.
        {"DSN=FUENTE;Timeout=9",
         kDriver,
         "libsqlite3odbc.so",
         "FUENTE",
         {{"DSN", "FUENTE"}, {"TIMEOUT", "9"}},
         {{"DRIVER", kDriver},
          {"DATABASE", "/de/la/fuente.db"},
          {"UID", "seccion"},
          {"DSN", "FUENTE"},
          {"TIMEOUT", "9"}}},
        // A DRIVER written after the DSN is dropped, as the driver manager drops it.
        {"DSN=FUENTE;DRIVER={Otro}",
         kDriver,
         "libsqlite3odbc.so",
         "FUENTE",
         {{"DSN", "FUENTE"}},
         {seccion[0], seccion[1], seccion[2], seccion[3], {"DSN", "FUENTE"}}},
        // A DSN written after the DRIVER still names the section the driver reads.
        {"DRIVER={Otro};DSN=FUENTE",
         "Otro",
         "/usr/lib/otro/libotro.so",
         "FUENTE",
         {{"DRIVER", "Otro"}, {"DSN", "FUENTE"}},
         {seccion[1], seccion[2], seccion[3], {"DRIVER", "Otro"}, {"DSN", "FUENTE"}}},
        // A library's path, and a name no driver is registered under (loaded as a library).
        {"DRIVER=/usr/lib/x/libmaodbc.so",
         "/usr/lib/x/libmaodbc.so",
         "/usr/lib/x/libmaodbc.so",
         "",
         {{"DRIVER", "/usr/lib/x/libmaodbc.so"}},
         {{"DRIVER", "/usr/lib/x/libmaodbc.so"}}},
        {"DRIVER={libpsqlodbcw.so}",
         "libpsqlodbcw.so",
         "libpsqlodbcw.so",
         "",
         {{"DRIVER", "libpsqlodbcw.so"}},
         {{"DRIVER", "libpsqlodbcw.so"}}},
        // A data source that does not exist: no driver, the string's keywords alone.
        {"DSN=NO_EXISTE;UID=u",
         "",
         "",
         "NO_EXISTE",
         {{"DSN", "NO_EXISTE"}, {"UID", "u"}},
         {{"DSN", "NO_EXISTE"}, {"UID", "u"}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cadena);
        const db::Target t = db::Resolve(c.cadena);
        EXPECT_EQ(t.connectionString, c.cadena);
        EXPECT_EQ(t.driver, c.driver);
        EXPECT_EQ(t.library, c.library);
        EXPECT_EQ(t.dataSource, c.dataSource);
        EXPECT_EQ(t.own, c.own);
        EXPECT_EQ(t.keywords, c.keywords);
    }
    const db::Target t = db::Resolve("DSN=FUENTE;uid=a;UID=b");
    EXPECT_EQ(t.Value("UID"), "b");
    EXPECT_EQ(t.Value("TIMEOUT"), "500");
    EXPECT_EQ(t.Find("PWD"), nullptr);
    EXPECT_TRUE(db::Resolve("DRIVER=/usr/lib/x/libMAODBC.so").LibraryHas("maodbc"));
    EXPECT_FALSE(db::Resolve("DRIVER=/usr/lib/maodbc/libotro.so").LibraryHas("maodbc"))
        << "the file's name only";
}

// The engines take the target as it is: the SQLite engine reads the last of two DATABASE values
// and the section's Timeout under the string's; a DRIVER after the DSN does not take a data
// source of the SQLite driver away from it.
TEST(Target, AnEngineTakesTheResolvedKeywords) {
    const sqlite::Settings dos = sqlite::SettingsOf(
        db::Resolve("DRIVER={" + kDriver + "};DATABASE=/no/esta.db;DATABASE=" + PrivateOdbc::DsnFile()));
    EXPECT_TRUE(dos.served);
    EXPECT_EQ(dos.Value("DATABASE"), PrivateOdbc::DsnFile());
    const sqlite::Settings fuente = sqlite::SettingsOf(db::Resolve("DSN=FUENTE;DRIVER={Otro}"));
    EXPECT_TRUE(fuente.served) << fuente.unknown;
    EXPECT_EQ(fuente.Value("DATABASE"), "/de/la/fuente.db");
    EXPECT_EQ(fuente.Value("TIMEOUT"), "500");
    EXPECT_FALSE(sqlite::SettingsOf(db::Resolve("DRIVER={Otro};DSN=FUENTE")).served);
}

}  // namespace
