#include "platform/db/AliasLogin.h"

#include "platform/db/Target.h"

namespace bde {

std::string GetAliasUserName(const std::string& alias) {
    if (alias.empty()) return {};
    // The section's keys are upper-cased: Username and UserName are one key.
    const db::Keywords section = db::DataSourceSection(alias);
    for (const char* key : {"UID", "USER", "USERNAME"}) {
        for (const auto& [keyword, value] : section)
            if (keyword == key && !value.empty()) return value;
    }
    return {};
}

bool IsLoginRefused(const db::DbError& error) {
    if (error.sqlState() == "28000" || error.sqlState() == "28P01") return true;
    // psqlODBC reports every failed connect as 08001, with libpq's text.
    const std::string text = error.what();
    return error.sqlState() == "08001" && (text.find("password authentication failed") != std::string::npos ||
                                           text.find("no password supplied") != std::string::npos);
}

}  // namespace bde
