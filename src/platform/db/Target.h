// Where an ODBC connection string goes, worked out once for every backend: the driver it
// reaches and that driver's library, the data source it names, and the keywords the driver
// reads (the data source's section in odbc.ini under the string's own). This file is the one
// place that reads the data sources' sections.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

using Keywords = std::vector<std::pair<std::string, std::string>>;

// How a connection string is read, as unixODBC's driver manager reads it:
//  - keywords are upper-cased; a keyword given twice counts with its last value (at its last
//    place);
//  - of DSN and DRIVER, the one written first says how the driver is found: a DRIVER written
//    after a DSN is dropped; a DSN written after a DRIVER still names the section the driver
//    reads;
//  - the data source's section is read whenever a DSN is named, and the string's keywords go
//    over it.
struct Target {
    // The connection string as given.
    std::string connectionString;
    // The driver as DRIVER names it (a registered name or a library's path), else as the data
    // source's Driver entry names it; empty when neither does.
    std::string driver;
    // The driver's library: the path DRIVER gives, the library registered under the driver's
    // name, or, when none is registered, the name itself (which the driver manager then loads as
    // a library). Empty without a driver.
    std::string library;
    // The data source the string names (DSN), empty when none.
    std::string dataSource;
    // The string's own keywords, each once, in the order written.
    Keywords own;
    // What the driver reads: the section's keywords the string does not give (in the section's
    // order), then the string's own.
    Keywords keywords;

    // The value of a keyword in `keywords`, or nullptr when it is not there.
    const std::string* Find(std::string_view keyword) const;
    // The same, empty when it is not there.
    std::string Value(std::string_view keyword) const;
    // Whether the library's file name holds `part` (letter case ignored): "psqlodbc", "maodbc".
    bool LibraryHas(std::string_view part) const;
    // Whether the library's file name starts with `prefix` (letter case ignored).
    bool LibraryStartsWith(std::string_view prefix) const;
};

// Reads an ODBC connection string (see Target). The driver manager's list of drivers is read
// for the library; a list that cannot be read leaves the driver's name as its library.
Target Resolve(const std::string& odbcConnectionString);

// The keywords of a data source's section in the user's and the system's odbc.ini, upper-cased,
// with their values (blanks at their ends taken off), in the section's order; empty when there
// is no such data source.
Keywords DataSourceSection(const std::string& dsn);

}  // namespace db
