#include "platform/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_tree.h"

namespace {

// A second name elsewhere would carry a write, or the truncation of a new write, out to that name.
bool IsOwn(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

// A descriptor of the file at `path` itself, when it is the launcher's own; -1 otherwise.
int OpenIfOwn(const std::string& path, int flags) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !IsOwn(status)) {
        return -1;
    }
    // O_NONBLOCK: a FIFO swapped in after the look must not hold the open.
    const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat opened;
    const int statusFlags = fcntl(fd, F_GETFL);
    if (fstat(fd, &opened) != 0 || !IsOwn(opened) || statusFlags < 0 ||
        fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int CreateOwn(const std::string& path) {
    int fd = OpenIfOwn(path, O_WRONLY);
    if (fd >= 0) {
        if (ftruncate(fd, 0) == 0) {
            return fd;
        }
        close(fd);
        return -1;
    }
    RemoveTree(path);
    // O_EXCL: whatever came back in between is not written into.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace

std::FILE* OpenOwnFile(const std::string& path, OwnFileAccess access) {
    int fd = -1;
    const char* mode = "rb";
    switch (access) {
        case OwnFileAccess::kRead:
            fd = OpenIfOwn(path, O_RDONLY);
            break;
        case OwnFileAccess::kCreate:
            fd = CreateOwn(path);
            mode = "wb";
            break;
        case OwnFileAccess::kAppend:
            fd = OpenIfOwn(path, O_WRONLY | O_APPEND);
            mode = "ab";
            break;
    }
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, mode);
    if (stream == nullptr) {
        close(fd);
    }
    return stream;
}

bool OwnFileSize(const std::string& path, std::uint64_t& size) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !IsOwn(status)) {
        return false;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}
