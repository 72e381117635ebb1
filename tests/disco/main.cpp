// The full-disk tests. As root they mount small tmpfs file systems; so that no mount can
// outlive the test program, even one that crashes, the program first moves into a mount
// namespace of its own (while it still has one thread, so every later thread shares it):
// its mounts vanish with it. Without the right to do so, the tests limit the file size
// instead (DiscoLleno.h).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>

#include "disco/DiscoLleno.h"

int main(int argc, char** argv) {
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        prueba::DiscoLleno::PermitirMontar();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
