#include <gtest/gtest.h>

#include "Clusters.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // No ODBC call may come before the private configuration is set.
    ::testing::AddGlobalTestEnvironment(new clusters::Entorno);
    return RUN_ALL_TESTS();
}
