// OLE DB to ODBC connection strings and ODBC value quoting.
#include <gtest/gtest.h>

#include "platform/db/Ado.h"

namespace {

// Shared by the translation table and the quoting table below: the text given and the exact text
// that must come out.
struct TranslateCase {
    const char* input;
    const char* expected;
};

TEST(TranslateConnectionString, TableOfStrings) {
    // With a provider, known keywords are renamed in place and keep their order: Password, User
    // ID, Data Source, Initial Catalog become PWD, UID, DSN, DATABASE. Provider and Persist
    // Security Info disappear, and so does a trailing ";". For the Access engine Data Source
    // becomes DBQ, while Mode and the engine type are dropped. Without a provider a trailing ";"
    // stays.
    const TranslateCase cases[] = {
        // The OLE DB provider for ODBC, in the two forms the connection object builds.
        {"Provider=MSDASQL.1;Persist Security Info=False;Data Source=VENTAS", "DSN=VENTAS"},
        {"Provider=MSDASQL.1;Password=secreto;Persist Security Info=True;User ID=ana;Data Source=VENTAS;"
         "Initial Catalog=central",
         "PWD=secreto;UID=ana;DSN=VENTAS;DATABASE=central"},
        // An empty data source name is the default data source.
        {"Provider=MSDASQL.1;Persist Security Info=False;Data Source=", "DSN=DEFAULT"},
        {"Provider=MSDASQL.1;Password=pw;Persist Security Info=True;User ID=;Data Source=;Initial Catalog=",
         "PWD=pw;UID=;DSN=DEFAULT;DATABASE="},
        {"DSN=;UID=u", "DSN=DEFAULT;UID=u"},
        {"provider=msdasql;data source=x;user id=u", "DSN=x;UID=u"},
        {"Provider=MSDASQL.1;Data Source=D;Connect Timeout=5", "DSN=D;CONNECT TIMEOUT=5"},
        // Braced values keep their braces and may hold ";" and "}}".
        {"Provider=MSDASQL.1;Password={p;w}}x};Data Source=D", "PWD={p;w}}x};DSN=D"},
        // The Access engine becomes the Access ODBC driver on the same file.
        {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/datos/base.accdb;Jet OLEDB:Database Password=pw;",
         "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=/datos/base.accdb;PWD=pw"},
        {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/mis datos/a.mdb;Jet OLEDB:Database Password=;",
         "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=/mis datos/a.mdb;PWD="},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Mode=Share Deny None;Jet OLEDB:Engine Type=5",
         "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=a.mdb"},
        // No provider: ODBC as it stands, keywords upper-cased, values untouched.
        {"Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq=/x/Neptuno.mdb;Uid=Admin;Pwd=;",
         "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=/x/Neptuno.mdb;UID=Admin;PWD=;"},
        {"Driver={INTERSOLV InterBase ODBC Driver "
         "(*.gdb)};Server=localhost;Database=localhost:/d/x.gdb;Uid=sysdba;"
         "Pwd=masterkey;",
         "DRIVER={INTERSOLV InterBase ODBC Driver "
         "(*.gdb)};SERVER=localhost;DATABASE=localhost:/d/x.gdb;UID=sysdba;"
         "PWD=masterkey;"},
        {"Driver={SQLite3};Database={a;b}}c=d.db};Timeout=100",
         "DRIVER={SQLite3};DATABASE={a;b}}c=d.db};TIMEOUT=100"},
        {"dsn=a;pwd=x=y", "DSN=a;PWD=x=y"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ado::TranslateConnectionString(c.input), c.expected) << "input: " << c.input;
}

TEST(TranslateConnectionString, UnknownProviderIsAnError) {
    try {
        // An unsupported provider must raise and not pass through as ODBC keywords; its name has
        // to be in the message so that the user can tell which one was meant.
        ado::TranslateConnectionString("Provider=SQLOLEDB.1;Data Source=servidor;Initial Catalog=c");
        FAIL() << "no error";
    } catch (const ado::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("SQLOLEDB.1"), std::string::npos) << e.what();
    }
}

TEST(QuoteConnectionValue, TableOfValues) {
    // Braces are added for a ";", a "}", a leading "{" or a blank at either end; blanks inside
    // need none. Within braces only "}" is doubled, so "a}b" becomes "{a}}b}" while "{x" becomes
    // "{{x}".
    const TranslateCase cases[] = {
        {"", ""},         {"plain", "plain"},   {"/mis datos/a b.mdb", "/mis datos/a b.mdb"},
        {"a;b", "{a;b}"}, {"a}b", "{a}}b}"},    {"{x", "{{x}"},
        {"}", "{}}}"},    {" lead", "{ lead}"}, {"trail ", "{trail }"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ado::QuoteConnectionValue(c.input), c.expected) << "value: " << c.input;
}

TEST(QuoteConnectionValue, QuotedValueStaysOneValueThroughTranslation) {
    // Holds a separator, a closing brace, a blank and an opening brace at once. Quoted it is
    // "{p;w}}d {x}"; a parser that stopped at the first ";" or at the doubled brace would split
    // it.
    const std::string value = "p;w}d {x";
    const std::string s = "DSN=d;PWD=" + ado::QuoteConnectionValue(value) + ";UID=u";
    // The keywords are already upper-case and the data source has a name, so translation has
    // nothing to change and must return the string as it was.
    EXPECT_EQ(ado::TranslateConnectionString(s), s);
    const std::string ole =
        "Provider=MSDASQL.1;Password=" + ado::QuoteConnectionValue(value) + ";Data Source=d";
    // The keyword is renamed but the quoted value is carried over byte for byte; quoting it a
    // second time would change the password.
    EXPECT_EQ(ado::TranslateConnectionString(ole), "PWD=" + ado::QuoteConnectionValue(value) + ";DSN=d");
}

}  // namespace
