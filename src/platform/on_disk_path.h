// Where a path below the launcher's directory really leads, links and junctions followed. The
// manifest's spelling of a path is checked elsewhere; this is what stands on the disk, so that a link
// inside the directory cannot carry a write, a new directory or a removal out of it.
#pragma once

#include <string>

class OnDiskDirectory {
  public:
    // `baseDir` is the launcher's directory with its trailing separator; it is resolved once, here.
    explicit OnDiskDirectory(const std::string& baseDir);

    // Follows `relative` (either separator, no ".." component) through every directory on its way
    // that exists, links and junctions resolved. True when each of them lies inside the directory as
    // resolved itself; `onDisk` is then the path relative to it: the directories as they are on the
    // disk, the part that does not exist yet and the last name. The last name is not followed: a link
    // there is what an install replaces. False when a directory on the way leads outside, is not a
    // directory or cannot be resolved, and when the directory itself could not be resolved.
    // POSIX: lstat level by level, realpath where a level is a link. Windows: each existing level
    // opened (FILE_FLAG_BACKUP_SEMANTICS) and named by GetFinalPathNameByHandleW, compared without
    // letter case; the last name too when it exists and is no reparse point (its long name). The
    // names followed are those of the path the write opens, the system's clean-up applied ("sub.\x"
    // is "sub\x"), never the spelling alone.
    bool ResolveBelow(const std::string& relative, std::string& onDisk) const;

  private:
    std::string m_given;  // as given: what the run's writes start from
    std::string m_base;   // resolved, in the platform's own form; empty when it could not be
};
