#include "platform/db/AliasLogin.h"

#include <odbcinst.h>

namespace bde {

std::string GetAliasUserName(const std::string& alias) {
    if (alias.empty()) return {};
    // "odbc.ini" is the driver manager's name for the user's and the system's data sources
    // together, as the driver itself reads them.
    for (const char* key : {"UID", "User", "Username", "UserName"}) {
        char value[512] = {};
        const int n = SQLGetPrivateProfileString(alias.c_str(), key, "", value, sizeof value, "odbc.ini");
        if (n > 0 && value[0] != '\0') {
            std::string user(value);
            while (!user.empty() && (user.back() == ' ' || user.back() == '\t')) user.pop_back();
            std::size_t start = user.find_first_not_of(" \t");
            if (start != std::string::npos) return user.substr(start);
        }
    }
    return {};
}

bool IsLoginRefused(const ado::DbError& error) {
    if (error.sqlState() == "28000" || error.sqlState() == "28P01") return true;
    // psqlODBC reports every failed connect as 08001, with libpq's text.
    const std::string text = error.what();
    return error.sqlState() == "08001" && (text.find("password authentication failed") != std::string::npos ||
                                           text.find("no password supplied") != std::string::npos);
}

}  // namespace bde
