// The full-disk tests. As root they mount small tmpfs file systems; so that no mount can
// outlive the test program, even one that crashes, the program first moves into a mount
// namespace of its own (while it still has one thread, so every later thread shares it):
// its mounts vanish with it. Without the right to do so, the tests limit the file size
// instead (DiscoLleno.h).
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>

#include "disco/DiscoLleno.h"

namespace {

// Whether a tmpfs can be mounted here (a container may forbid it even to root).
bool PuedeMontar() {
    char carpeta[] = "/tmp/tv-montaje-XXXXXX";
    if (!::mkdtemp(carpeta)) return false;
    const bool puede = ::mount("trevanta-prueba", carpeta, "tmpfs", 0, "size=64k") == 0;
    if (puede) ::umount2(carpeta, MNT_DETACH);
    ::rmdir(carpeta);
    return puede;
}

}  // namespace

int main(int argc, char** argv) {
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && PuedeMontar())
        prueba::DiscoLleno::PermitirMontar();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
