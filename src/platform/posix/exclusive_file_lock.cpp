#include "platform/exclusive_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

ExclusiveFileLock::~ExclusiveFileLock() {
    Release();
}

ExclusiveFileLock::Result ExclusiveFileLock::TryLock(const std::string& path) {
    Release();
    // flock, not fcntl locks: an fcntl lock is dropped when any descriptor of the file in this process
    // is closed, and two descriptors of one process would not exclude each other.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return Result::kUnavailable;
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? Result::kBusy : Result::kUnavailable;
    }
    m_handle = fd;
    return Result::kLocked;
}

void ExclusiveFileLock::Release() {
    if (m_handle == kNoHandle) {
        return;
    }
    // Closing the only descriptor of the open file releases the lock.
    close(static_cast<int>(m_handle));
    m_handle = kNoHandle;
}
