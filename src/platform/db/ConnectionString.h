// ODBC connection strings: OLE DB strings turned into ODBC ones, their keyword=value attributes
// read, passwords taken out for showing and storing, and values quoted.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace db {

// Turns an OLE DB connection string into the ODBC string the driver manager takes:
// Provider=MSDASQL[.n] is the ODBC bridge (Data Source -> DSN, User ID -> UID,
// Password -> PWD, Initial Catalog -> DATABASE, Persist Security Info dropped, the rest
// passed on); Provider=Microsoft.ACE.OLEDB.n / Microsoft.Jet.OLEDB.n becomes the Access ODBC
// driver on Data Source (DBQ) with Jet OLEDB:Database Password (PWD); a string without
// Provider is ODBC as it stands. Keywords are sent upper-cased (some drivers only know DBQ,
// not Dbq); values and {braced} values are kept as they are. An empty data source name is
// sent as DEFAULT, the default data source. Another provider raises DbError.
std::string TranslateConnectionString(const std::string& connectionString);

// The keyword=value attributes of an ODBC connection string, in order: keywords trimmed and
// upper-cased, values without their braces ("}}" read as "}") or, unbraced, trimmed. A keyword
// given twice is listed twice (see db::Resolve for which value counts).
std::vector<std::pair<std::string, std::string>> ConnectionAttributes(const std::string& connectionString);

// The connection string with the value of every password attribute (PWD, Password,
// Jet OLEDB:Database Password; any letter case) emptied, attributes read by the rules above
// (a {braced} value may hold ";" and "Pwd="); everything else stays exactly as written.
std::string ConnectionStringWithoutPassword(const std::string& connectionString);

// Wraps a value for an ODBC connection string: unchanged when plain; in braces with
// every "}" doubled when it holds ";", "{", "}" or starts or ends with a blank.
std::string QuoteConnectionValue(const std::string& value);

}  // namespace db
