// PostgreSQL through its own client library (libpq), for the connection strings that name the
// PostgreSQL ODBC driver (psqlODBC), directly or through a data source. Every statement goes to
// the server as psql sends it (the simple query protocol, the text as written), so the server
// alone decides what it means and how a transaction goes; values are read as libpq's text.
#pragma once

#include <memory>
#include <string>

#include "platform/db/Engine.h"
#include "platform/db/Target.h"

namespace pg {

// The engine over libpq when the target reaches psqlODBC (its driver's library is psqlODBC's);
// nullptr otherwise, and for targets that set the driver's own rollback level (Protocol, A1),
// which stay with the ODBC driver. The settings are the target's keywords (the string's over
// the data source's section). timeoutSeconds: how long to wait for the server (0: libpq's own
// default). Raises db::DbError with libpq's text (SQLSTATE 28P01 / 28000 for a refused
// password).
std::unique_ptr<db::Engine> OpenIfPostgres(const db::Target& target, unsigned timeoutSeconds);

}  // namespace pg
