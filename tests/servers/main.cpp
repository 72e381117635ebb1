#include <gtest/gtest.h>

#include <QApplication>

#include "Servidores.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // No ODBC call may come before the private configuration is set.
    ::testing::AddGlobalTestEnvironment(new servidores::Entorno);
    return RUN_ALL_TESTS();
}
