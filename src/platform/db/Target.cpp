/*
 * Turns an ODBC connection string into a Target. Resolve settles whether DSN or DRIVER leads, lays
 * the string's keywords over the data source's section and looks up the library last, since that
 * needs the driver settled. DataSourceSection reads the section through the installer library. The
 * Target methods then search only what Resolve left in the struct.
 */
#include "platform/db/Target.h"

#include <odbcinst.h>

#include <algorithm>
#include <cctype>

#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"
#include "platform/db/Odbc.h"

namespace db {

namespace {

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// The library's file name in lower case (what follows its last "/").
std::string LibraryFile(const std::string& library) {
    const std::size_t slash = library.rfind('/');
    return Lower(slash == std::string::npos ? library : library.substr(slash + 1));
}

// A name with a slash is already a path and comes back as it is; only a registered name is looked
// up.
std::string LibraryOf(const std::string& driver) {
    if (driver.empty() || driver.find('/') != std::string::npos) return driver;
    std::string library;
    try {
        library = odbc::DriverLibrary(driver);
    } catch (const DbError&) {
        // The driver manager's list cannot be read: the name stands for the library.
    }
    return library.empty() ? driver : library;
}

}  // namespace

// The comparison is exact and Resolve's keywords are upper-cased, so ask in upper case. The
// pointer leads into `keywords` and lasts only until that list changes.
const std::string* Target::Find(std::string_view keyword) const {
    for (const auto& [k, v] : keywords)
        if (k == keyword) return &v;
    return nullptr;
}

std::string Target::Value(std::string_view keyword) const {
    const std::string* v = Find(keyword);
    return v ? *v : std::string();
}

bool Target::LibraryHas(std::string_view part) const {
    return LibraryFile(library).find(Lower(part)) != std::string::npos;
}

bool Target::LibraryStartsWith(std::string_view prefix) const {
    // Searching backwards from position 0 can match only at the very start of the name.
    return LibraryFile(library).rfind(Lower(prefix), 0) == 0;
}

Target Resolve(const std::string& odbcConnectionString) {
    Target target;
    target.connectionString = odbcConnectionString;
    const Keywords attributes = ConnectionAttributes(odbcConnectionString);
    bool dsnFirst = false;
    for (const auto& [keyword, value] : attributes) {
        if (keyword == "DSN" || keyword == "DRIVER") {
            dsnFirst = keyword == "DSN";
            break;
        }
    }
    for (const auto& attribute : attributes) {
        const std::string& keyword = attribute.first;
        if (dsnFirst && keyword == "DRIVER") continue;
        // Erasing before appending moves a repeated keyword to its last place: "A=1;B=2;A=3"
        // leaves B=2, then A=3.
        std::erase_if(target.own, [&](const auto& kv) { return kv.first == keyword; });
        target.own.emplace_back(keyword, attribute.second);
    }
    for (const auto& [keyword, value] : target.own) {
        if (keyword == "DSN") target.dataSource = value;
        if (keyword == "DRIVER") target.driver = value;
    }
    if (!target.dataSource.empty()) {
        for (auto& entry : DataSourceSection(target.dataSource)) {
            const std::string& keyword = entry.first;
            // The section's driver counts only when the string gave none, which includes a DRIVER
            // dropped above for following a DSN.
            if (keyword == "DRIVER" && target.driver.empty()) target.driver = entry.second;
            const bool given = std::any_of(target.own.begin(), target.own.end(),
                                           [&](const auto& kv) { return kv.first == keyword; });
            if (!given) target.keywords.emplace_back(std::move(entry.first), std::move(entry.second));
        }
    }
    target.keywords.insert(target.keywords.end(), target.own.begin(), target.own.end());
    target.library = LibraryOf(target.driver);
    return target;
}

Keywords DataSourceSection(const std::string& dsn) {
    Keywords values;
    std::vector<char> keys(16384);
    // Without a key the installer library answers the section's keys, each ended by a zero
    // byte. "odbc.ini" is the driver manager's name for the user's and the system's data
    // sources together, as the drivers themselves read them. The installer library answers a
    // length, not a return code: none is a probe's no.
    int n = 0;
    if (!odbc::Probe("SQLGetPrivateProfileString", [&]() -> SQLRETURN {
            n = SQLGetPrivateProfileString(dsn.c_str(), nullptr, "", keys.data(),
                                           static_cast<int>(keys.size()), "odbc.ini");
            return n > 0 ? SQL_SUCCESS : SQL_NO_DATA;
        }))
        return values;
    // The answer may fill the buffer, so the closing zero is put at n or at the last byte,
    // whichever comes first.
    keys[std::min<std::size_t>(static_cast<std::size_t>(n), keys.size() - 1)] = 0;
    // Each step skips a key and its zero byte: "UID", "PWD" are read at 0 and 4, and the empty key
    // at 8 ends the walk.
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) && keys[i] != 0;) {
        std::string key(keys.data() + i);
        i += key.size() + 1;
        char value[4096] = {};
        odbc::Probe("SQLGetPrivateProfileString", [&]() -> SQLRETURN {
            return SQLGetPrivateProfileString(dsn.c_str(), key.c_str(), "", value, sizeof value, "odbc.ini") >
                           0
                       ? SQL_SUCCESS
                       : SQL_NO_DATA;
        });
        value[sizeof value - 1] = 0;
        std::string v(value);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
        v.erase(0, std::min(v.size(), v.find_first_not_of(" \t")));
        // Upper-cased only now, because the value was asked for under the key's own spelling.
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        values.emplace_back(key, v);
    }
    return values;
}

}  // namespace db
