// The user a data source names for itself, read through the driver manager from a private
// ODBC configuration, in each spelling the drivers use; and which connect errors are a
// refused login.
#include <gtest/gtest.h>

#include "platform/db/AliasLogin.h"
#include "platform_db/TestDb.h"

namespace {

// The variable exists only so that the registration runs during static initialization, before the
// tests start. googletest takes ownership of the environment and deletes it, so nothing here may
// do so.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testdb::PrivateOdbc({},
                            "[CON_UID]\nDriver=SQLite3\nUID=ana\n"
                            "[CON_USER]\nDriver=SQLite3\nUser = luis \n"
                            "[CON_USERNAME]\nDriver=SQLite3\nUsername=marta\n"
                            "[Con_UserName_Mayus]\nDriver=SQLite3\nUSERNAME=pablo\n"
                            "[SIN_USUARIO]\nDriver=SQLite3\nDatabase=/tmp/x.db\n"
                            "[USUARIO_VACIO]\nDriver=SQLite3\nUID=\n"));

TEST(AliasLogin, TheDataSourcesOwnUserInEachSpelling) {
    // The section is found in any letter case ("con_uid" finds CON_UID), and blanks around the
    // value are dropped (" luis " gives "luis"). No user, an empty user, an unknown alias and an
    // empty alias all give the same empty text.
    const struct {
        const char* alias;
        const char* usuario;
    } casos[] = {
        {"CON_UID", "ana"},
        {"CON_USER", "luis"},
        {"CON_USERNAME", "marta"},
        {"con_uid", "ana"},
        {"Con_UserName_Mayus", "pablo"},
        {"SIN_USUARIO", ""},
        {"USUARIO_VACIO", ""},
        {"NO_EXISTE", ""},
        {"", ""},
    };
    for (const auto& c : casos) EXPECT_EQ(bde::GetAliasUserName(c.alias), c.usuario) << c.alias;
}

TEST(AliasLogin, WhichConnectErrorsAreARefusedLogin) {
    // Neither half decides alone: 08001 covers both a missing password and a refused connection,
    // and "Access denied" under 37000 concerns a database, not the login.
    const struct {
        const char* estado;
        const char* texto;
        bool rechazado;
    } casos[] = {
        {"28000", "Access denied for user 'ana'@'localhost' (using password: NO)", true},
        {"08001", "connection to server failed: fe_sendauth: no password supplied", true},
        {"08001", "connection to server failed: FATAL:  password authentication failed for user \"ana\"",
         true},
        {"08001", "connection to server at \"127.0.0.1\", port 1 failed: Connection refused", false},
        {"37000", "Access denied for user 'ana'@'localhost' to database 'ventas'", false},
        {"IM002", "Data source name not found", false},
    };
    // The error takes its text first and its state second, the reverse of the order in the table.
    for (const auto& c : casos)
        EXPECT_EQ(bde::IsLoginRefused(ado::DbError(c.texto, c.estado)), c.rechazado) << c.texto;
}

}  // namespace
