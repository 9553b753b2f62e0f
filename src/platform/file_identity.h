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
