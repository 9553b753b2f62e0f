/*
 * Tells files apart by device and inode, and records size and times so that later changes show.
 * IdentifyFile follows a link to the file behind it, while StampFile refuses one, as lstat reports
 * the link itself.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    identity.volume = static_cast<uint64_t>(status.st_dev);
    identity.index = static_cast<uint64_t>(status.st_ino);
    return true;
}

bool IsLink(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

namespace {

int64_t Nanoseconds(const struct timespec& time) {
    // 2 s and 5 ns give 2000000005.
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

bool StampFile(const std::string& path, FileStamp& stamp) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    stamp.size = static_cast<uint64_t>(status.st_size);
    stamp.modified = Nanoseconds(status.st_mtim);
    // A program can set st_mtim back, but cannot set st_ctim directly.
    stamp.changed = Nanoseconds(status.st_ctim);
    stamp.identity.volume = static_cast<uint64_t>(status.st_dev);
    stamp.identity.index = static_cast<uint64_t>(status.st_ino);
    return true;
}
