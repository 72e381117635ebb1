#include <gtest/gtest.h>

#include <QApplication>

#include "Servidores.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No secret store of the user's own session is asked or changed by these tests: the
    // tests of the secret store run in a program of their own, on a store they start.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/trevanta-tests-no-bus");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // No ODBC call may come before the private configuration is set.
    ::testing::AddGlobalTestEnvironment(new servidores::Entorno);
    return RUN_ALL_TESTS();
}
