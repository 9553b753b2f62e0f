#include "platform/stdio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The open(2) flags of an fopen mode ("r", "wb", "a+", ...); -1 for a mode fopen would not take.
int FlagsOf(const char* mode) {
    const int access = std::strchr(mode, '+') != nullptr ? O_RDWR : -1;
    switch (mode[0]) {
        case 'r':
            return access != -1 ? access : O_RDONLY;
        case 'w':
            return (access != -1 ? access : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a':
            return (access != -1 ? access : O_WRONLY) | O_CREAT | O_APPEND;
        default:
            return -1;
    }
}

}  // namespace

StdioFile OpenStdioFile(const std::string& path, const char* mode) {
    const int flags = FlagsOf(mode);
    struct stat status;
    if (flags == -1) {
        errno = EINVAL;
        return nullptr;
    }
    // Anything but a regular file is not even opened: opening a FIFO waits for a writer, a device may
    // act on being opened. O_NONBLOCK covers one swapped in after this look, and the open file is
    // looked at again before a byte moves.
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : ENXIO;
        return nullptr;
    }
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    const int statusFlags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || statusFlags < 0 ||
        fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = ENXIO;
        return nullptr;
    }
    StdioFile stream(fdopen(fd, mode));
    if (!stream) {
        close(fd);
    }
    return stream;
}

bool SeekStdioFile(std::FILE* file, std::uint64_t offset) {
    return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
           fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}
