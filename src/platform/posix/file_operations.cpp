#include "platform/file_operations.h"
#include "platform/install_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Owns one file descriptor.
class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // The result of close() counts: a delayed write error may only show there.
    bool Close() {
        if (m_fd < 0) {
            return true;
        }
        int result = close(m_fd);
        m_fd = -1;
        return result == 0;
    }

  private:
    int m_fd;
};

bool WriteAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool CopyContents(int from, int to) {
    char buffer[16384];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!WriteAll(to, buffer, static_cast<size_t>(got))) {
            return false;
        }
    }
}

std::string DirectoryPart(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself durable; a failure here does not undo the install.
void SyncDirectoryOf(const std::string& path) {
    Descriptor directory(open(DirectoryPart(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.IsOpen()) {
        fsync(directory.get());
    }
}

// A file created afresh at `path` with `mode`, which the kernel narrows by the umask (no thread can
// race with that). Whatever stood there, a leftover of a killed run or a second hard link of a file
// elsewhere, is unlinked, never written into; O_EXCL keeps it so should something come back between.
Descriptor CreateAfresh(const std::string& path, mode_t mode) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Descriptor(-1);
    }
    return Descriptor(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 0777));
}

bool WriteStaging(const std::string& source, const std::string& staging, const std::string& target,
                  int permissions) {
    // O_NONBLOCK: the source is refused below when it is no regular file, and a FIFO must not hold the
    // open until then.
    Descriptor in(open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.IsOpen()) {
        return false;
    }
    struct stat sourceStatus;
    struct stat targetStatus;
    if (fstat(in.get(), &sourceStatus) != 0 || !S_ISREG(sourceStatus.st_mode)) {
        return false;
    }
    if (permissions != kKeepPermissions) {
        Descriptor out = CreateAfresh(staging, static_cast<mode_t>(permissions));
        return out.IsOpen() && CopyContents(in.get(), out.get()) && fsync(out.get()) == 0 && out.Close();
    }
    mode_t mode = sourceStatus.st_mode;
    if (stat(target.c_str(), &targetStatus) == 0) {
        mode = targetStatus.st_mode;
    }
    mode &= 0777;

    Descriptor out = CreateAfresh(staging, 0600);
    if (!out.IsOpen()) {
        return false;
    }
    // The mode is set explicitly: the umask narrowed the creation mode.
    return CopyContents(in.get(), out.get()) && fchmod(out.get(), mode) == 0 && fsync(out.get()) == 0 &&
           out.Close();
}

// Busy only where another process holds the file in a way that goes away: a mount or a running
// program's text. Everything else stays as it is however often it is tried.
StepResult ResultOfErrno() {
    return errno == EBUSY || errno == ETXTBSY ? StepResult::kBusy : StepResult::kFailed;
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

StepResult SystemInstallSteps::WriteStaging(const std::string& source, const std::string& staging,
                                            const std::string& target, int permissions) {
    errno = 0;
    return ::WriteStaging(source, staging, target, permissions) ? StepResult::kDone : ResultOfErrno();
}

StepResult SystemInstallSteps::Replace(const std::string& staging, const std::string& target) {
    if (rename(staging.c_str(), target.c_str()) != 0) {
        return ResultOfErrno();
    }
    SyncDirectoryOf(target);
    return StepResult::kDone;
}

StepResult SystemInstallSteps::Create(const std::string& path) {
    errno = 0;
    Descriptor file = CreateAfresh(path, 0666);
    if (!file.IsOpen()) {
        return ResultOfErrno();
    }
    return file.Close() ? StepResult::kDone : StepResult::kFailed;
}

StepResult SystemInstallSteps::Remove(const std::string& path) {
    if (unlink(path.c_str()) == 0 || errno == ENOENT) {
        return StepResult::kDone;
    }
    return ResultOfErrno();
}
