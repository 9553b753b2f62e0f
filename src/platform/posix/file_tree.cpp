/*
 * Tells what stands at a path without following a link there, and deletes a whole tree. The
 * deletion picks its call by that first look and walks directories depth first through open
 * descriptors. Single steps may fail without stopping it; a last look at the path decides the
 * result.
 */
#include "platform/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

PathKind KindOfStatus(const struct stat& status) {
    if (S_ISLNK(status.st_mode)) {
        return PathKind::kLink;
    }
    if (S_ISDIR(status.st_mode)) {
        return PathKind::kDirectory;
    }
    return S_ISREG(status.st_mode) ? PathKind::kFile : PathKind::kOther;
}

// Empties the directory `name` in `parent` and removes it. Each level is opened with O_NOFOLLOW
// relative to the one above, so a link swapped in during the walk is removed, never entered.
void RemoveDirectoryAt(int parent, const char* name) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        std::unique_ptr<DIR, int (*)(DIR*)> entries(fdopendir(fd), closedir);
        // Once fdopendir succeeds, closedir closes fd too; only after a failure must it be closed
        // here.
        if (!entries) {
            close(fd);
        } else {
            // The names are gathered before the first removal, because readdir may or may not
            // report entries that change while it reads.
            std::vector<std::string> names;
            while (const dirent* entry = readdir(entries.get())) {
                const std::string child = entry->d_name;
                if (child != "." && child != "..") {
                    names.push_back(child);
                }
            }
            for (const std::string& child : names) {
                struct stat status;
                if (fstatat(dirfd(entries.get()), child.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
                if (KindOfStatus(status) == PathKind::kDirectory) {
                    RemoveDirectoryAt(dirfd(entries.get()), child.c_str());
                } else {
                    unlinkat(dirfd(entries.get()), child.c_str(), 0);
                }
            }
        }
    }
    // Reached even when the open failed, so an empty directory without read permission can still
    // go; one with entries left stays.
    unlinkat(parent, name, AT_REMOVEDIR);
}

// A trailing "/" would make lstat and unlink follow a link to a directory.
std::string WithoutTrailingSeparators(std::string path) {
    // "data//" becomes "data", while "/" keeps its only character and does not turn into an empty
    // path.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

PathKind KindOf(const std::string& path) {
    struct stat status;
    if (lstat(WithoutTrailingSeparators(path).c_str(), &status) != 0) {
        return PathKind::kNothing;
    }
    return KindOfStatus(status);
}

bool RemoveTree(const std::string& path) {
    const std::string name = WithoutTrailingSeparators(path);
    switch (KindOf(name)) {
        case PathKind::kNothing:
            return true;
        case PathKind::kDirectory:
            RemoveDirectoryAt(AT_FDCWD, name.c_str());
            break;
        default:
            // Removes a link itself, not its target.
            unlink(name.c_str());
            break;
    }
    return KindOf(name) == PathKind::kNothing;
}
