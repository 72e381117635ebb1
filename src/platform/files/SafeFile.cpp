/*
 * Puts new content under a file name by way of a temporary file and a rename, and cleans up
 * temporaries that killed writes left. ReplaceFile resolves the path to its real target, clears
 * that target's old temporaries, has a callback fill a new one, then sets mode, syncs, renames and
 * syncs the folder; CommitFile does only the sync and rename steps for a file already written.
 * Errors travel as errno values, and the first one stops the later steps. The functions share no
 * variables, only the naming pattern of the temporaries, which ReplaceFile builds and
 * TemporaryTarget takes apart.
 */
#include "platform/files/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace files {

namespace {

// The process's file-creation mask, read without changing it (umask(2) can only set it,
// and setting it back would race with other threads creating files).
mode_t CurrentUmask() noexcept {
    // Used when /proc cannot be read or its status has no Umask line.
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            // The value is printed in octal, hence %o: "0022" is read as 022, not as 22.
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

// The file a path names: a symbolic link's target (so the link stays a link), else the path.
std::string Target(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        // realpath follows the whole chain of links, so the temporary file is later made in the
        // folder of the final file, not in that of the link.
        if (::realpath(path.c_str(), real)) return real;
    }
    return path;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/a" the text before the slash is empty, so the root is named outright.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string_view TemporaryTarget(std::string_view entry) noexcept {
    // "." + target + "." + the six characters mkstemp puts in place of "XXXXXX".
    constexpr std::size_t kSuffix = 7;
    // The shortest match has 9 characters: the dot, a one-character target and the 7 of the
    // suffix. An accepted name therefore never gives an empty target, which leaves empty free to
    // mean no match.
    if (entry.size() < 2 + kSuffix || entry.front() != '.' || entry[entry.size() - kSuffix] != '.') return {};
    for (const char c : entry.substr(entry.size() - kSuffix + 1)) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) return {};
    }
    // For ".q.sql.Ab12Cd", 13 characters long, this takes 13 - 1 - 7 = 5 from position 1: "q.sql".
    // The view points into `entry` and lives no longer than it.
    return entry.substr(1, entry.size() - 1 - kSuffix);
}

int RemoveLeftovers(const std::string& folder,
                    const std::function<bool(std::string_view target)>& ours) noexcept {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    // Taken once before the scan, so a file written while the scan runs looks new or in the future
    // and is kept.
    const std::time_t now = std::time(nullptr);
    const uid_t me = ::geteuid();
    try {
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            const std::string_view target = TemporaryTarget(name);
            if (target.empty() || !ours(target)) continue;
            struct stat st {};
            // Looked up relative to the open folder and without following links, so a link is
            // judged as a link and fails the regular-file test below.
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // A file changed in the future (a clock set back) is not known to be old.
            if (!S_ISREG(st.st_mode) || st.st_uid != me || st.st_mtime > now ||
                now - st.st_mtime < kLeftoverSeconds)
                continue;
            if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
        }
    } catch (...) {
    }
    ::closedir(dir);
    return removed;
}

int RemoveLeftovers(const std::string& path) noexcept {
    try {
        const std::string target = Target(path);
        const std::string name = BaseName(target);
        return RemoveLeftovers(FolderOf(target), [&name](std::string_view t) { return t == name; });
    } catch (...) {
        return 0;
    }
}

Result WriteAll(int fd, std::string_view data) noexcept {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            // An interrupted write moved nothing; `done` is unchanged and the same bytes are tried
            // again.
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // a write that moves nothing would loop forever
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

Result SyncFolder(const std::string& folder) noexcept {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // errno is saved here because the close below may overwrite it.
    Result result = ::fsync(fd) == 0 ? 0 : errno;
    // Some file systems cannot sync a folder at all; their renames are as safe as they get.
    if (result == EINVAL || result == EROFS) result = 0;
    ::close(fd);
    return result;
}

Result ReplaceFile(const std::string& path, std::string_view data, mode_t newMode) noexcept {
    return ReplaceFile(
        path, [data](int fd) { return WriteAll(fd, data); }, newMode);
}

Result ReplaceFile(const std::string& path, const std::function<Result(int fd)>& write,
                   mode_t newMode) noexcept {
    try {
        const std::string target = Target(path);
        // With newMode 0666 and a mask of 022 this gives 0644. The mask is applied by hand because
        // fchmod, unlike open, ignores it.
        mode_t mode = newMode & ~CurrentUmask() & 07777;
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0) {
            // Refused before anything is created: a rename would put a regular file in place of a
            // device or pipe.
            if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            mode = st.st_mode & 07777;
        }
        const std::string folder = FolderOf(target);
        RemoveLeftovers(target);
        // The same folder means the same file system, which rename needs. TemporaryTarget must
        // change along with this pattern, or leftovers are no longer recognised.
        std::string temp = folder + "/." + BaseName(target) + ".XXXXXX";
        // mkostemp writes the chosen name into `temp` and creates the file readable by its owner
        // only, so the content stays private until fchmod.
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return errno;
        Result result = 0;
        try {
            result = write(fd);
        } catch (...) {
            // Caught here rather than by the outer handler, so that the descriptor is still closed
            // and the temporary file removed.
            result = ENOMEM;
        }
        if (!result && ::fchmod(fd, mode) != 0) result = errno;
        if (!result && ::fsync(fd) != 0) result = errno;
        // close(2) may report a delayed write error of its own (NFS): it counts too.
        if (::close(fd) != 0 && !result && errno != EINTR) result = errno;
        // Comes after the fsync: renamed earlier, a crash could leave the name on content that
        // never reached the disk.
        if (!result && ::rename(temp.c_str(), target.c_str()) != 0) result = errno;
        if (result) {
            ::unlink(temp.c_str());
            return result;
        }
        return SyncFolder(folder);
    } catch (...) {
        return ENOMEM;
    }
}

Result CommitFile(const std::string& written, const std::string& path) noexcept {
    Result result = 0;
    // Opening read-only is enough: fsync flushes the file's data whichever descriptor wrote it.
    const int fd = ::open(written.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result = errno;
    } else {
        if (::fsync(fd) != 0) result = errno;
        ::close(fd);
    }
    // Both names must be on one file system; otherwise rename fails with EXDEV and `written` is
    // removed.
    if (!result && ::rename(written.c_str(), path.c_str()) != 0) result = errno;
    if (result) {
        ::unlink(written.c_str());
        return result;
    }
    try {
        return SyncFolder(FolderOf(path));
    } catch (...) {
        return ENOMEM;
    }
}

bool IsNoSpace(Result error) noexcept {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

std::string ErrorText(Result error) {
    switch (error) {
        case 0:
            return "sin error";
        case ENOSPC:
            return "no queda espacio en el disco";
        case EDQUOT:
            return "se agotó la cuota de disco del usuario";
        case EFBIG:
            return "el archivo supera el tamaño permitido";
        case EACCES:
        case EPERM:
            return "no hay permiso para escribir allí";
        case EROFS:
            return "el disco es de solo lectura";
        case ENOENT:
            return "la carpeta no existe";
        case ENOTDIR:
            return "la ruta no es una carpeta";
        case EISDIR:
            return "es una carpeta, no un archivo";
        case EIO:
            return "error de entrada/salida del disco";
        default:
            // Errors without a case, such as the EINVAL that ReplaceFile gives for a pipe or
            // device, get the system's own text.
            return std::strerror(error);
    }
}

}  // namespace files
