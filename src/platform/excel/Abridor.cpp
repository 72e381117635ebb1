/*
 * Hands a written workbook to the desktop's default program through xdg-open. The program is
 * looked up on the path, then started from a grandchild process, while the caller waits only until
 * the start has succeeded or failed. A pipe carries the error number back from either child, and
 * every failure reaches the caller as an AutomationError naming the workbook.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/excel/Excel.h"

namespace excel {
namespace {

// The full path of a program found on $PATH, or empty.
std::string BuscarEnPath(const char* programa) {
    const char* path = std::getenv("PATH");
    std::string lista = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t inicio = 0;
    // The bound is inclusive so that an empty entry after a final ":" is tried too; an empty entry
    // means the current directory.
    while (inicio <= lista.size()) {
        std::size_t fin = lista.find(':', inicio);
        if (fin == std::string::npos) fin = lista.size();
        std::string dir = fin > inicio ? lista.substr(inicio, fin - inicio) : std::string(1, '.');
        std::string ruta = dir + "/" + programa;
        struct stat st {};
        if (::stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(ruta.c_str(), X_OK) == 0)
            return ruta;
        inicio = fin + 1;
    }
    return {};
}

}  // namespace

void AbrirConProgramaPredeterminado(const std::string& archivo) {
    const std::string programa = BuscarEnPath("xdg-open");
    if (programa.empty())
        throw automation::AutomationError("The workbook was written to " + archivo +
                                          " but there is no program to open it (xdg-open was not found)");
    // Everything the children need is made before forking.
    const char* argv[] = {programa.c_str(), archivo.c_str(), nullptr};
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0)
        throw automation::AutomationError("The program to open " + archivo +
                                          " could not be started: " + std::strerror(errno));

    // Two forks: the opener runs in its own session, is not our child, and outlives us; the
    // pipe reports whether it could be started (it closes unread on a successful exec).
    pid_t hijo = ::fork();
    if (hijo < 0) {
        // Kept before the closes, which may change errno.
        int e = errno;
        ::close(tubo[0]);
        ::close(tubo[1]);
        throw automation::AutomationError("The program to open " + archivo +
                                          " could not be started: " + std::strerror(e));
    }
    if (hijo == 0) {
        ::close(tubo[0]);
        ::setsid();
        pid_t nieto = ::fork();
        if (nieto < 0) {
            int e = errno;
            (void)!::write(tubo[1], &e, sizeof e);
            ::_exit(1);
        }
        // The middle process ends at once, so the wait below is short and the opener passes to the
        // system to be reaped.
        if (nieto > 0) ::_exit(0);
        int nulo = ::open("/dev/null", O_RDWR);
        if (nulo >= 0) {
            ::dup2(nulo, 0);
            ::dup2(nulo, 1);
            ::dup2(nulo, 2);
        }
        ::execv(argv[0], const_cast<char* const*>(argv));
        int e = errno;
        (void)!::write(tubo[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(tubo[1]);
    int estado = 0;
    while (::waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    // Our own write end must be closed by now: the read ends with 0 bytes only when no process
    // holds one open.
    while ((n = ::read(tubo[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(tubo[0]);
    // A whole int is the errno of a failed fork or exec; nothing read means that the opener
    // started.
    if (n == static_cast<ssize_t>(sizeof error))
        throw automation::AutomationError("The program to open " + archivo + " (" + programa +
                                          ") could not be started: " + std::strerror(error));
}

}  // namespace excel
