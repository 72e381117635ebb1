// Database files through the drivers that read them directly: Access files that are not
// whole are refused instead of read short, and file names the drivers cannot take in a
// connection string still open.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "comun/Entorno.h"
#include "platform/db/AccessFile.h"
#include "platform/db/Ado.h"
#include "platform_db/Consultas.h"
#include "platform_db/TestDb.h"

namespace {

namespace fs = std::filesystem;
using ado::DbError;
using ado::TADOConnection;
using ado::TADOQuery;
using testdb::Exec;
using testdb::OpenSql;
using testdb::ReadAll;

std::string AccessString(const std::string& file) {
    return "Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq=" + ado::QuoteConnectionValue(file) +
           ";Uid=Admin;Pwd=;";
}

std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using Rows = std::vector<std::vector<std::string>>;

// Every row of every table named, read through the Access driver from the file.
std::map<std::string, Rows> ReadTables(TADOConnection& conn, const std::vector<std::string>& tables) {
    std::map<std::string, Rows> out;
    TADOQuery q(conn);
    for (const std::string& table : tables) {
        OpenSql(q, "select * from [" + table + "]");
        out[table] = ReadAll(q);
    }
    return out;
}

TEST(AccessFiles, FilesThatAreNoAccessDatabaseAreRefused) {
    TV_REQUIRE_ACCESS_FIXTURES(dir);
    testdb::ScratchDir scratch;
    const std::string nwind = ReadFile(dir + "/nwind.mdb");
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty.mdb", ""},
        {"text.mdb", "esto no es una base de datos\n"},
        {"zeros.accdb", std::string(8192, '\0')},
        {"sqlite.mdb", "SQLite format 3" + std::string(4096 - 15, '\0')},
        {"first-page-only.mdb", nwind.substr(0, 4096)},
    };
    for (const Case& c : cases) {
        const std::string file = scratch.file(c.name);
        WriteFile(file, c.bytes);
        TADOConnection conn;
        conn.SetConnectionString(AccessString(file));
        EXPECT_THROW(conn.Open(), DbError) << c.name;
        EXPECT_FALSE(conn.Connected()) << c.name;
    }
}

// A copy cut short is either refused when it is opened or reads exactly what the whole file
// holds: never fewer rows or emptied values without an error.
TEST(AccessFiles, CopiesCutShortAreRefusedOrReadWhole) {
    TV_REQUIRE_ACCESS_FIXTURES(dir);
    testdb::ScratchDir scratch;
    struct Fixture {
        std::string file;
        std::vector<std::string> tables;
    };
    const Fixture fixtures[] = {
        {"nwind.mdb",
         {"Orders", "Order Details", "Customers", "Employees", "Products", "Categories", "Shippers",
          "Suppliers"}},
        {"ASampleDatabase.accdb", {"Asset Items"}},
        {"DateTestDatabase.mdb", {"DateTest"}},
    };
    for (const Fixture& f : fixtures) {
        const std::string whole = ReadFile(dir + "/" + f.file);
        std::map<std::string, Rows> expected;
        {
            TADOConnection conn;
            conn.SetConnectionString(AccessString(dir + "/" + f.file));
            conn.Open();
            expected = ReadTables(conn, f.tables);
        }
        const std::size_t page = 4096;
        const std::size_t pages = whole.size() / page;
        // Page boundaries across the file (each one for the small files), the last page
        // gone, and a cut inside a page.
        std::vector<std::size_t> cuts;
        const std::size_t step = std::max<std::size_t>(1, pages / 40);
        for (std::size_t p = 1; p < pages; p += step) cuts.push_back(p * page);
        cuts.push_back((pages - 1) * page);
        cuts.push_back(whole.size() - 100);
        // Cut inside the catalog's long values: the Access library read it without end.
        if (f.file == "nwind.mdb") cuts.push_back(1507328);
        int refused = 0;
        for (std::size_t cut : cuts) {
            const std::string copy = scratch.file("cut-" + std::to_string(cut) + "-" + f.file);
            WriteFile(copy, whole.substr(0, cut));
            TADOConnection conn;
            conn.SetConnectionString(AccessString(copy));
            try {
                conn.Open();
            } catch (const DbError& e) {
                EXPECT_FALSE(conn.Connected());
                EXPECT_FALSE(std::string(e.what()).empty());
                ++refused;
                continue;
            }
            std::map<std::string, Rows> got;
            try {
                got = ReadTables(conn, f.tables);
            } catch (const DbError&) {
                continue;  // an error is an answer too; only a quiet short read is wrong
            }
            EXPECT_EQ(got, expected) << f.file << " cut at " << cut << " of " << whole.size() << " bytes";
        }
        EXPECT_GT(refused, 0) << f.file;
    }
}

TEST(AccessFiles, TheOrdersTableOfACopyCutAtOneMegabyteIsNotReadShort) {
    TV_REQUIRE_ACCESS_FIXTURES(dir);
    testdb::ScratchDir scratch;
    const std::string copy = scratch.file("nwind-1mb.mdb");
    WriteFile(copy, ReadFile(dir + "/nwind.mdb").substr(0, 1 << 20));
    TADOConnection conn;
    conn.SetConnectionString(AccessString(copy));
    try {
        conn.Open();
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("incompleto"), std::string::npos) << e.what();
        return;
    }
    TADOQuery q(conn);
    OpenSql(q, "select * from Orders");
    EXPECT_EQ(ReadAll(q).size(), 830u) << "the cut copy opened and read Orders short";
}

// Damaged files that make the Access library itself crash (a catalog whose usage map is
// empty: SIGSEGV) or allocate without end (a table definition whose next page is itself and
// that counts two billion indexes) are refused with a message; the test's own process goes
// on, and the child that read them has been reaped. The limits are made small so that the
// runaway reading ends within seconds; the crash needs no limit.
TEST(AccessFiles, FilesThatCrashOrExhaustTheAccessLibraryAreRefusedAndTheProgramGoesOn) {
    struct Case {
        const char* file;
        const char* words;
    };
    const Case cases[] = {
        {"tests/platform_db/fuzz/access/catalog-map-empty.accdb", "fallo de la biblioteca"},
        {"tests/platform_db/fuzz/access/indices-looping-definition.accdb", "dañado"},
    };
    const accessfile::Limits previous = accessfile::SetLimits({4, 64ull << 20});
    for (const Case& c : cases) {
        ASSERT_TRUE(fs::is_regular_file(c.file)) << c.file;
        TADOConnection conn;
        conn.SetConnectionString(AccessString(fs::absolute(c.file).string()));
        try {
            conn.Open();
            ADD_FAILURE() << c.file << " opened";
        } catch (const DbError& e) {
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << c.file << ": " << e.what();
        }
        EXPECT_FALSE(conn.Connected()) << c.file;
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child left unreaped after " << c.file;
    }
    accessfile::SetLimits(previous);

    // Whole files still pass the check under the default limits.
    TV_REQUIRE_ACCESS_FIXTURES(dir);
    for (const char* whole : {"nwind.mdb", "ASampleDatabase.accdb", "DateTestDatabase.mdb"})
        EXPECT_EQ(accessfile::ProblemOf(dir + "/" + whole), "") << whole;
}

// Sets XDG_RUNTIME_DIR, where the links for file names go, for one test.
class RuntimeDir : public comun::VariableDeEntorno {
public:
    explicit RuntimeDir(const std::string& dir) : comun::VariableDeEntorno("XDG_RUNTIME_DIR", dir) {}
};

std::size_t Entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// File names that need braces in a connection string: the SQLite driver writes to the file
// itself (journal included) and the Access driver reads it; the private link the drivers get
// instead goes when the connection closes.
TEST(FileNames, SqliteAndAccessFilesWhoseNamesNeedBracesOpenAndTheirLinksGo) {
    testdb::ScratchDir scratch;
    testdb::ScratchDir runtime;
    RuntimeDir env(runtime.path().string());
    for (const char* name : {"a;b.db", "a{b.db", "a}b.db", "{ab}.db", "x.db "}) {
        const std::string file = scratch.file(name);
        {
            TADOConnection conn;
            // LoadExt (loading nothing) keeps the string on the ODBC driver, which gets the link.
            conn.SetConnectionString("Driver={SQLite3};Database=" + ado::QuoteConnectionValue(file) +
                                     ";LoadExt=;");
            ASSERT_NO_THROW(conn.Open()) << name;
            EXPECT_EQ(Entries(runtime.path()), 1u) << name;
            TADOQuery q(conn);
            Exec(q, "create table t (a integer)");
            Exec(q, "insert into t values (7)");
            q.Close();
            conn.Close();
            EXPECT_EQ(Entries(runtime.path()), 0u) << name;
        }
        // What was written is in the file itself, read back under a plain name.
        const std::string plain = scratch.file("plain.db");
        fs::rename(file, plain);
        TADOConnection conn;
        conn.SetConnectionString(testdb::SqliteString(plain));
        conn.Open();
        TADOQuery q(conn);
        OpenSql(q, "select a from t");
        EXPECT_EQ(ReadAll(q), Rows{{"7"}}) << name;
        q.Close();
        conn.Close();
        fs::remove(plain);
    }

    TV_REQUIRE_ACCESS_FIXTURES(dir);
    for (const char* name : {"a;b.mdb", "a{b.mdb", "a}b.mdb", "dsn dbq.mdb"}) {
        const std::string file = scratch.file(name);
        fs::copy_file(dir + "/nwind.mdb", file);
        {
            TADOConnection conn;
            // A password holding what MDB Tools looks for is no keyword for it either.
            conn.SetConnectionString(AccessString(file) + "Pwd={x;DSN=otra};");
            ASSERT_NO_THROW(conn.Open()) << name;
            TADOQuery q(conn);
            OpenSql(q, "select count(*) from Customers");
            EXPECT_EQ(q.Fields(0).AsString(), "91") << name;
        }
        EXPECT_EQ(Entries(runtime.path()), 0u) << name << ": the link outlived its connection";
    }

    // A file that is not there: the attempt fails and leaves no link behind.
    TADOConnection conn;
    conn.SetConnectionString(AccessString(scratch.file("no;existe.mdb")));
    EXPECT_THROW(conn.Open(), DbError);
    EXPECT_EQ(Entries(runtime.path()), 0u);
}

}  // namespace
