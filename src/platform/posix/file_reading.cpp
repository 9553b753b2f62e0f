#include "platform/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

ReadOnlyFile::ReadOnlyFile(const char* path) : m_handle(-1) {
    // O_NONBLOCK: a FIFO must not hold the open; it is refused below with every other non-file.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return;
    }
    m_handle = fd;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (m_handle >= 0) {
        close(static_cast<int>(m_handle));
    }
}

bool ReadOnlyFile::IsOpen() const {
    return m_handle >= 0;
}

bool ReadOnlyFile::Size(uint32_t& size) const {
    struct stat info;
    if (m_handle < 0 || fstat(static_cast<int>(m_handle), &info) != 0) {
        return false;
    }
    // 0xFFFFFFFF is the failure value of the 32-bit size query on Windows; refuse it here too.
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) >= UINT32_MAX) {
        return false;
    }
    size = static_cast<uint32_t>(info.st_size);
    return true;
}

bool ReadOnlyFile::ReadFromStart(void* buffer, uint32_t length) const {
    if (m_handle < 0) {
        return false;
    }
    // One read delivers a regular file whole up to about 2 GiB; continue for the rest, and after a
    // signal, so that the caller's single request is served completely.
    char* next = static_cast<char*>(buffer);
    uint64_t remaining = length;
    off_t offset = 0;
    while (remaining > 0) {
        ssize_t got = pread(static_cast<int>(m_handle), next, static_cast<size_t>(remaining), offset);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        next += got;
        remaining -= static_cast<uint64_t>(got);
        offset += got;
    }
    return true;
}
