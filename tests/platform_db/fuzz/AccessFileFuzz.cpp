// Fuzz target: any bytes as an Access file, through the check made before the Access driver
// opens a file. It must answer (whole or not) without crashing, hanging or reading past what
// it was given. The reading runs in a child process: inputs that crash the Access library or
// make it allocate without end (two kept in the corpus) must come back as a refusal. The
// child's time limit is made shorter than the fuzzer's own time-out.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/db/AccessFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A file in memory, reached by path as the check expects.
    const int fd = memfd_create("access-fuzz", 0);
    if (fd < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    [[maybe_unused]] static const accessfile::Limits previous = accessfile::SetLimits({5, 256ull << 20});
    if (written == size) accessfile::ProblemOf("/proc/self/fd/" + std::to_string(fd));
    close(fd);
    return 0;
}
