#include "platform/office/Proceso.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace office::detalle {

// How the started process ended, written once by the thread that waits for it.
struct Proceso::Final {
    std::atomic<bool> terminado{false};
    std::atomic<bool> fallo{false};
};

bool Proceso::Iniciar(const std::string& programa, const std::vector<std::string>& argumentos,
                      const std::vector<std::string>& sinVariables) {
    std::vector<std::string> textos;
    textos.push_back(programa);
    textos.insert(textos.end(), argumentos.begin(), argumentos.end());
    std::vector<char*> argv;
    for (auto& t : textos) argv.push_back(t.data());
    argv.push_back(nullptr);

    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        bool quitar = std::any_of(sinVariables.begin(), sinVariables.end(), [&](const std::string& n) {
            return std::strncmp(*e, n.c_str(), n.size()) == 0 && (*e)[n.size()] == '=';
        });
        if (!quitar) envp.push_back(*e);
    }
    envp.push_back(nullptr);

    posix_spawnattr_t atributos;
    posix_spawn_file_actions_t acciones;
    posix_spawnattr_init(&atributos);
    posix_spawn_file_actions_init(&acciones);
    // A group of its own: the office's launcher starts the office proper as its child.
    posix_spawnattr_setpgroup(&atributos, 0);
    sigset_t porDefecto;
    sigemptyset(&porDefecto);
    sigaddset(&porDefecto, SIGPIPE);
    posix_spawnattr_setsigdefault(&atributos, &porDefecto);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&acciones, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

    pid_t pid = 0;
    int error = posix_spawnp(&pid, programa.c_str(), &acciones, &atributos, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
    if (error != 0) return false;
    pid_ = pid;
    terminado_ = false;
    fallo_ = false;
    // The launcher ends when the office ends (a user may close it at any time); waited for
    // here, it is reaped at once instead of staying a zombie until the next look.
    auto final = std::make_shared<Final>();
    final_ = final;
    std::thread([pid, final] {
        int estado = 0;
        pid_t r;
        while ((r = waitpid(pid, &estado, 0)) < 0 && errno == EINTR) {
        }
        final->fallo = r < 0 || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0;
        final->terminado = true;
    }).detach();
    return true;
}

bool Proceso::Corre() {
    if (terminado_) return false;
    if (!final_ || !final_->terminado) return true;
    terminado_ = true;
    fallo_ = final_->fallo;
    return false;
}

bool Proceso::GrupoVivo() const {
    if (pid_ <= 0) return false;
    // A process of the group counts while it is not a zombie waiting for its parent.
    DIR* dir = opendir("/proc");
    if (!dir) return kill(-pid_, 0) == 0;
    bool vivo = false;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
        std::string linea;
        if (!std::getline(f, linea)) continue;
        auto cierre = linea.rfind(')');
        if (cierre == std::string::npos) continue;
        std::istringstream resto(linea.substr(cierre + 1));
        char estado = 0;
        long padre = 0, grupo = 0;
        if (!(resto >> estado >> padre >> grupo)) continue;
        if (grupo == pid_ && estado != 'Z' && estado != 'X') {
            vivo = true;
            break;
        }
    }
    closedir(dir);
    return vivo;
}

void Proceso::Terminar() {
    if (pid_ <= 0) return;
    if (!GrupoVivo()) {
        // Nothing of it is left (its launcher has been reaped, or is about to be): its id may
        // belong to someone else by now and is not signalled.
        for (int i = 0; i < 250 && final_ && !final_->terminado; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Corre();
        pid_ = 0;
        terminado_ = true;
        return;
    }
    auto esperar = [this](std::chrono::milliseconds plazo) {
        auto fin = std::chrono::steady_clock::now() + plazo;
        while (true) {
            Corre();
            if (!GrupoVivo()) return true;
            if (std::chrono::steady_clock::now() >= fin) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    kill(-pid_, SIGTERM);
    if (!esperar(std::chrono::seconds(10))) {
        kill(-pid_, SIGKILL);
        esperar(std::chrono::seconds(5));
    }
    // The group is gone; its launcher, a zombie for an instant, is reaped by its thread now.
    for (int i = 0; i < 250 && final_ && !final_->terminado; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Corre();
    pid_ = 0;
    terminado_ = true;
}

}  // namespace office::detalle
