// What the benchmarks measure of their own process, and the plainest read of a file, by the
// system's own calls: the resident set now and at its peak, and a file's bytes in one read().
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kbench {

// A "Vm...:" line of /proc/self/status in bytes; -1 when there is none.
inline long statusBytes(const char *field)
{
    long kilobytes = -1;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, field, length) == 0) {
                kilobytes = std::atol(line + length + 1);
                break;
            }
        }
        std::fclose(f);
    }
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

inline long residentBytes()
{
    return statusBytes("VmRSS:");
}

// The highest resident set since the start or the last resetPeak().
inline long peakResidentBytes()
{
    return statusBytes("VmHWM:");
}

// Starts a new peak of the resident set from the present one; false where the system refuses.
inline bool resetPeak()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return done;
}

// Reads up to `size` bytes of the file `path` into `into`, by read() until the end; returns
// how many came.
inline long long readFile(const char *path, char *into, long long size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    long long done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, static_cast<size_t>(size - done));
        if (got <= 0)
            break;
        done += got;
    }
    ::close(fd);
    return done;
}

} // namespace kbench
