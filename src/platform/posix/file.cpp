/*
 * Wraps one descriptor for reading or writing whole buffers, and gets or sets a file's times and
 * attribute bits by name. Open stores the descriptor and the absolute name that later errors
 * carry; Length, Seek, Read and Write need that descriptor and throw on failure, while Open
 * reports through an optional pointer. CauseOf sorts the errno of each exception made here. The
 * functions that work by name keep no state, and those that look at the disk follow links.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kDirectory = 0x10;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

FileErrorCause CauseOf(int error) {
    switch (error) {
        case ENOENT:
            return FileErrorCause::kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return FileErrorCause::kBadPath;
        case EMFILE:
        case ENFILE:
            return FileErrorCause::kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return FileErrorCause::kAccessDenied;
        case ETXTBSY:
            return FileErrorCause::kSharingViolation;
        case ESPIPE:
        case EOVERFLOW:
            return FileErrorCause::kBadSeek;
        case EIO:
            return FileErrorCause::kHardIo;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileErrorCause::kDiskFull;
        // ENXIO also lands here: Open sets it for a FIFO or a device.
        default:
            return FileErrorCause::kGeneric;
    }
}

FileException ErrorFor(const std::string& name, int error) {
    return FileException(CauseOf(error), error, name);
}

// Relative names resolve against the current directory; "." and ".." are resolved by name only.
std::string AbsolutePath(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path path(name);
    if (path.is_relative()) {
        std::error_code error;
        fs::path current = fs::current_path(error);
        // The current directory may have been removed. The empty result makes Open keep the name
        // as given and GetFileStatus fail.
        if (error) {
            return std::string();
        }
        path = current / path;
    }
    // The disk is not consulted, so the file need not exist: from /srv/app, "../data/x" becomes
    // /srv/data/x.
    return path.lexically_normal().string();
}

std::uint8_t AttributesOf(const struct stat& info) {
    std::uint8_t attributes = 0;
    // Only the owner's bit counts: 0464 is read-only though the group may write, and a directory
    // with mode 0555 gets 0x11.
    if ((info.st_mode & S_IWUSR) == 0) {
        attributes |= kReadOnly;
    }
    if (S_ISDIR(info.st_mode)) {
        attributes |= kDirectory;
    }
    return attributes;
}

// Read-only takes every write permission away; without it the owner may read and write. Hidden, system
// and archive have no POSIX counterpart.
bool ApplyAttributes(const std::string& name, mode_t mode, std::uint32_t attributes) {
    // 0664 becomes 0444 when read-only is asked for, and 0444 becomes 0644 when it is not: the
    // group's write permission does not come back.
    mode_t wanted = (attributes & kReadOnly) != 0 ? (mode & ~kAnyWrite) : (mode | S_IRUSR | S_IWUSR);
    // The mode comes from stat with the file type in its high bits, which the mask drops.
    return chmod(name.c_str(), wanted & 07777) == 0;
}

}  // namespace

File::~File() {
    if (IsOpen()) {
        ::close(static_cast<int>(m_handle));
    }
}

bool File::Open(const std::string& name, Mode mode, FileException* error) {
    // The old descriptor goes first, so a failed opening leaves the object closed, not on its
    // former file.
    if (IsOpen()) {
        ::close(static_cast<int>(m_handle));
        m_handle = kNoHandle;
    }
    std::string fullPath = AbsolutePath(name);
    // A reading opens without waiting: a FIFO is refused below, with every other non-file.
    const int flags =
        O_CLOEXEC | (mode == Mode::kReadDenyWrite ? O_RDONLY | O_NONBLOCK : O_WRONLY | O_CREAT | O_TRUNC);
    int fd;
    do {
        // The kernel gets the name as given: past a link, a ".." resolved by name may lead to
        // another file.
        fd = ::open(name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 && mode == Mode::kReadDenyWrite) {
        // Windows cannot open a directory as a file; a FIFO or a device could wait or never end.
        struct stat info;
        // POSIX lets a directory be opened for reading, so it is turned down here; CauseOf makes
        // kAccessDenied of EISDIR.
        int refusal = fstat(fd, &info) != 0 ? errno : (S_ISDIR(info.st_mode) ? EISDIR : 0);
        if (refusal == 0 && !S_ISREG(info.st_mode)) {
            refusal = ENXIO;
        }
        // O_NONBLOCK was wanted for the opening alone; it is cleared once the file is known to be
        // regular, and the other status flags are kept.
        const int statusFlags = refusal == 0 ? fcntl(fd, F_GETFL) : 0;
        if (refusal == 0 && (statusFlags < 0 || fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0)) {
            refusal = errno;
        }
        if (refusal != 0) {
            ::close(fd);
            fd = -1;
            // Set after the close, which may itself change errno; the error below is made from it.
            errno = refusal;
        }
    }
    if (fd < 0) {
        if (error != nullptr) {
            *error = ErrorFor(name, errno);
        }
        return false;
    }
    m_handle = fd;
    m_fullPath = fullPath.empty() ? name : std::move(fullPath);
    return true;
}

std::uint64_t File::Length() const {
    struct stat info;
    if (fstat(static_cast<int>(m_handle), &info) != 0) {
        throw ErrorFor(m_fullPath, errno);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

void File::Seek(std::uint64_t position) {
    // off_t is signed, so a larger position would turn negative in the cast. A position past the
    // end is accepted, and a Read there returns 0.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        throw ErrorFor(m_fullPath, EOVERFLOW);
    }
    if (lseek(static_cast<int>(m_handle), static_cast<off_t>(position), SEEK_SET) < 0) {
        throw ErrorFor(m_fullPath, errno);
    }
}

// Short reads are continued, so a result below count means the end of the file: with 100 bytes
// left and a count of 150, read gives 100, then 0, and 100 is returned.
std::size_t File::Read(void* buffer, std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        ssize_t n = ::read(static_cast<int>(m_handle), bytes + total, count - total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw ErrorFor(m_fullPath, errno);
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    return total;
}

void File::Write(const void* buffer, std::size_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        ssize_t n = ::write(static_cast<int>(m_handle), bytes + total, count - total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes sets no errno and could repeat forever, so it is reported as a full
        // disk.
        if (n <= 0) {
            throw ErrorFor(m_fullPath, n < 0 ? errno : ENOSPC);
        }
        total += static_cast<std::size_t>(n);
    }
}

void File::Close() {
    if (!IsOpen()) {
        return;
    }
    const int fd = static_cast<int>(m_handle);
    // Cleared before the close, so that after a throw the destructor does not close the same
    // number again, which may by then belong to another file.
    m_handle = kNoHandle;
    // After EINTR the descriptor is gone on Linux all the same.
    if (::close(fd) != 0 && errno != EINTR) {
        throw ErrorFor(m_fullPath, errno);
    }
}

bool GetFileStatus(const std::string& name, FileStatus& status) {
    struct stat info;
    if (stat(name.c_str(), &info) != 0) {
        return false;
    }
    std::string fullName = AbsolutePath(name);
    // The status is filled only past this point, so a false leaves the caller's untouched.
    if (fullName.empty()) {
        return false;
    }
    status.fullName = std::move(fullName);
    status.lastWriteTime = info.st_mtime;
    status.creationTime = info.st_mtime;  // no creation time here
    status.lastAccessTime = info.st_atime != 0 ? info.st_atime : info.st_mtime;
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.attributes = AttributesOf(info);
    return true;
}

void SetFileStatus(const std::string& name, const FileStatus& status) {
    struct stat info;
    if (stat(name.c_str(), &info) != 0) {
        throw ErrorFor(name, errno);
    }
    const std::uint8_t current = AttributesOf(info);
    const bool changeAttributes = status.attributes != current;
    const bool readOnly = (current & kReadOnly) != 0;
    // A file that is read-only at entry gets its attributes before its times, a writable one after
    // them. A throw midway leaves the earlier step in place.
    if (changeAttributes && readOnly && !ApplyAttributes(name, info.st_mode, status.attributes)) {
        throw ErrorFor(name, errno);
    }
    // A write time of 0 leaves both times alone, whatever lastAccessTime holds.
    if (status.lastWriteTime != 0) {
        struct timespec times[2];
        times[0].tv_sec = status.lastAccessTime;
        // UTIME_OMIT makes the kernel keep the access time and ignore tv_sec.
        times[0].tv_nsec = status.lastAccessTime != 0 ? 0 : UTIME_OMIT;
        times[1].tv_sec = status.lastWriteTime;
        times[1].tv_nsec = 0;
        if (utimensat(AT_FDCWD, name.c_str(), times, 0) != 0) {
            throw ErrorFor(name, errno);
        }
    }
    if (changeAttributes && !readOnly && !ApplyAttributes(name, info.st_mode, status.attributes)) {
        throw ErrorFor(name, errno);
    }
}

bool ApplyFileAttributes(const std::string& name, std::uint32_t attributes) {
    struct stat info;
    return stat(name.c_str(), &info) == 0 && ApplyAttributes(name, info.st_mode, attributes);
}

// Device and inode together name a file, so two hard links, or a link and its target, are the
// same. A missing path gives false, even against itself.
bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat a;
    struct stat b;
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool SplitPath(const std::string& path, std::string& drive, std::string& directory) {
    // No drives here, and UTF-8 has no lead bytes that could hide a separator.
    drive.clear();
    const std::size_t last = path.find_last_of("/\\");
    // The separator stays: "data/a.txt" gives "data/", and a bare "a.txt" gives an empty
    // directory.
    directory = last == std::string::npos ? std::string() : path.substr(0, last + 1);
    return true;
}
