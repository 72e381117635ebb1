// What a data source says about its own login, read through the driver manager, and whether a
// failed connect was the server refusing the login.
#pragma once

#include <string>

#include "platform/db/DbError.h"

namespace bde {

// The user the data source names for itself (its UID, User, Username or UserName entry, as
// the drivers spell it), or the empty text when it names none or there is no such source.
std::string GetAliasUserName(const std::string& alias);

// Whether the error of a failed connect is the server refusing the user's login: a wrong or
// missing password (SQLSTATE 28000, or the PostgreSQL driver's texts for it).
bool IsLoginRefused(const db::DbError& error);

}  // namespace bde
