// A folder on a file system with no room left, as a user meets one.
//
// As root (in the test program's own mount namespace), the folder is a small tmpfs: a filler
// file takes all its room but `libre` bytes, and writes fail with ENOSPC. Otherwise the
// process's file size limit (RLIMIT_FSIZE, with SIGXFSZ ignored) is set to `libre` bytes, so
// that writes past that size fail with EFBIG. Either way files written before Llenar() keep
// their content, and Vaciar() (or the end of the object) gives the room back.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/EntornoPrueba.h"

namespace prueba {

class DiscoLleno {
public:
    static void PermitirMontar() { Montable() = true; }
    static bool ConTmpfs() { return Montable(); }

    DiscoLleno() : ruta_(carpeta_.Ruta() / "disco") {
        std::filesystem::create_directory(ruta_);
        if (ConTmpfs()) {
            if (::mount("trevanta-prueba", ruta_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                        "size=512k,mode=0700") != 0)
                throw std::runtime_error("mounting a tmpfs failed");
            montado_ = true;
        }
    }
    ~DiscoLleno() {
        Vaciar();
        if (montado_) ::umount2(ruta_.c_str(), MNT_DETACH);
    }
    DiscoLleno(const DiscoLleno&) = delete;
    DiscoLleno& operator=(const DiscoLleno&) = delete;

    const std::filesystem::path& Ruta() const { return ruta_; }
    std::string operator/(const std::string& nombre) const { return (ruta_ / nombre).string(); }

    // Takes all the room but `libre` bytes (a multiple of 4096).
    void Llenar(std::size_t libre = 0) {
        if (!ConTmpfs()) {
            std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &limite_);
            rlimit nuevo = limite_;
            nuevo.rlim_cur = libre;
            if (::setrlimit(RLIMIT_FSIZE, &nuevo) != 0) throw std::runtime_error("setrlimit failed");
            limitado_ = true;
            return;
        }
        const std::string relleno = (ruta_ / ".relleno").string();
        const int fd = ::open(relleno.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("the filler file cannot be made");
        static const char bloque[4096] = {};
        off_t escrito = 0;
        for (;;) {
            const ssize_t n = ::write(fd, bloque, sizeof bloque);
            if (n <= 0) break;
            escrito += n;
        }
        if (libre)
            ::ftruncate(fd, escrito > static_cast<off_t>(libre) ? escrito - static_cast<off_t>(libre) : 0);
        ::close(fd);
    }
    void Vaciar() {
        if (limitado_) {
            ::setrlimit(RLIMIT_FSIZE, &limite_);
            limitado_ = false;
        }
        std::error_code ec;
        std::filesystem::remove(ruta_ / ".relleno", ec);
    }

    // The names in the folder, but the filler.
    std::vector<std::string> Nombres() const {
        std::vector<std::string> nombres;
        for (const auto& e : std::filesystem::directory_iterator(ruta_))
            if (e.path().filename() != ".relleno") nombres.push_back(e.path().filename().string());
        std::sort(nombres.begin(), nombres.end());
        return nombres;
    }

private:
    static bool& Montable() {
        static bool montable = false;
        return montable;
    }
    Carpeta carpeta_;
    std::filesystem::path ruta_;
    bool montado_ = false;
    bool limitado_ = false;
    rlimit limite_{};
};

}  // namespace prueba
