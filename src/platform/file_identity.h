// What a path stands for on the disk, beyond its bytes: which file it names, and whether it is a link.
// Two paths name one file when their identities are equal: a hard link, or another letter case (or a
// short name) on a file system that ignores case.
#pragma once

#include <cstdint>
#include <string>

struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;

    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && index == other.index;
    }
};

// The identity of the regular file at `path`, links followed; false when there is none (a directory,
// nothing at all) or it cannot be asked.
// POSIX: stat's device and inode. Windows: GetFileInformationByHandle's volume serial and file index.
bool IdentifyFile(const std::string& path, FileIdentity& identity);

// Whether `path` itself, not followed, is a symbolic link (on Windows any reparse point: a symbolic
// link or a junction). False when nothing is there.
bool IsLink(const std::string& path);

// What a regular file looks like from outside, without reading it: enough to tell that it is no longer
// what it was when it was last digested. Times are nanoseconds since 1970-01-01 UTC at the precision
// the file system keeps; `changed` moves with every write, rename, link count or permission change.
struct FileStamp {
    uint64_t size = 0;
    int64_t modified = 0;
    int64_t changed = 0;
    FileIdentity identity;

    bool operator==(const FileStamp& other) const {
        return size == other.size && modified == other.modified && changed == other.changed &&
               identity == other.identity;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of the entry at `path` itself, not followed; false unless it is a regular file (a link, a
// directory, a FIFO, a device, nothing) or when it cannot be asked.
// POSIX: lstat (st_mtim, st_ctim, st_dev, st_ino). Windows: CreateFileW with no data access and
// FILE_FLAG_OPEN_REPARSE_POINT, GetFileInformationByHandle (size, volume serial, file index) and
// GetFileInformationByHandleEx(FileBasicInfo) (LastWriteTime, ChangeTime).
bool StampFile(const std::string& path, FileStamp& stamp);
